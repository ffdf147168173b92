#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A fixed choice of the advanced options' lists.
struct FacturacionEmisionAvanzadoOpcion
{
    QString codigo;
    QString etiqueta;
    friend bool operator==(const FacturacionEmisionAvanzadoOpcion &, const FacturacionEmisionAvanzadoOpcion &) = default;
};

// The rarely used SUNAT data of a direct voucher, apart from its panel. A
// plain object: the panel writes it and calls the wizard back, which redraws.
// The texts are the fields' texts as typed; they are read only here.
class EmitirComprobanteAvanzadoController
{
public:
    static const QList<FacturacionEmisionAvanzadoOpcion> &tiposOperacion();
    static const QList<FacturacionEmisionAvanzadoOpcion> &regimenesPercepcion();
    static const QList<FacturacionEmisionAvanzadoOpcion> &tiposDocAnticipo();
    static const QList<FacturacionEmisionAvanzadoOpcion> &tiposDescuento();
    static const QList<FacturacionEmisionAvanzadoOpcion> &codigosLeyenda();
    static const QStringList &metodosPago();

    // The regime's percentage as its field shows it: "0.5" for "03", "1", "2".
    static QString porcentajeDefaultTexto(const QString &regimen);
    // The largest amount an advanced field takes.
    static constexpr Decimal kMaximoImporte = Decimal::fromInteger(100'000'000'000);
    // The typed amount through the one amount reader; none for blank,
    // unreadable or beyond kMaximoImporte.
    static std::optional<Decimal> parse(const QString &texto);

    bool panelAbierto = false;
    QString codLocal;
    QString tipoOperacionElegida = QStringLiteral("0101");
    bool conFechaVencimiento = false;
    std::optional<QDate> fechaVencimiento;
    bool conPercepcion = false;
    QString regimenPercepcion = QStringLiteral("01");
    QString basePercepcion;
    QString pctPercepcion = QStringLiteral("2");
    bool conAnticipo = false;
    QString tipoDocAnticipo = QStringLiteral("02");
    QString serieAnticipo;
    QString correlativoAnticipo;
    QString montoAnticipo;
    bool conDescuentoGlobal = false;
    QString tipoDescuento = QStringLiteral("02");
    QString montoDescuento;
    QString baseDescuento;
    bool conLeyenda = false;
    QString codigoLeyenda = QStringLiteral("1000");
    QString textoLeyenda;
    bool conPagoAlEmitir = false;
    QString metodoPago = QStringLiteral("Efectivo");
    QString montoPago;
    QString referenciaPago;
    bool detraccionBoleta = false;

    // Switching the perception on, or another regime, puts the regime's
    // percentage in place of a typed one.
    void setConPercepcion(bool on);
    void setRegimenPercepcion(const QString &regimen);
    // Switching the due date on starts it at the issue date when none is set.
    void setConFechaVencimiento(bool on, QDate fechaEmision);

    std::optional<QString> validar(bool aplicaDetraccion, Decimal total) const;
    QString tipoOperacion(bool aplicaDetraccion) const;
    std::optional<QString> fechaVencimientoIso(const std::optional<QString> &fechaUltimaCuota, bool esCredito) const;
    // The extra keys of the voucher body, in their order.
    QList<std::pair<QString, OrderedJsonValue>> extrasPayload(bool aplicaDetraccion) const;
    // The perception amount: base × percentage / 100 to cents.
    Decimal montoPercepcion() const;

private:
    Decimal porcentajePercepcion() const;
};
