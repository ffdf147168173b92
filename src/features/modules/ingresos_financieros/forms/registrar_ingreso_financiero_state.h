#pragma once

#include "core/formatting/number_field_rule.h"
#include "features/finance/models/billetera_digital.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/general/form_state.h"
#include "features/modules/cobros/models/cobro.h"
#include "features/modules/cobros/models/ingreso_administrativo.h"
#include "features/modules/economicos/models/economico_item.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What the income sheet opens with; fixed for its life.
struct RegistrarIngresoFinancieroInputs
{
    QList<CuentaBancaria> cuentas;
    CuentaBancaria cuentaInicial;
    // Run once after a successful save.
    std::function<void()> onGuardado;
    // The draft to edit, or the income to show; none for a new income.
    std::optional<Cobro> cobroBorrador;
    std::optional<QString> conceptoInicial;
    std::optional<QString> subtipoInicial;
    std::optional<QString> montoInicial;
    // Written as the income's ledger instead of the one of the chosen account.
    std::optional<qint64> idInstrumentoLibro;
    // Shows the income type as a fixed line.
    bool naturalezaFija = false;
};

// A base method or a wallet platform, as the method rows show it.
struct MetodoIngresoOpcion
{
    QString id;
    QString etiqueta;
    QString icono;
};

// The data half of the income sheet: the nature, method, receiving account and
// wallet kept consistent, the amount, date, reference and voucher, and what a
// save sends. No widgets; the sheet reads and drives it.
class RegistrarIngresoFinancieroState
{
public:
    enum class Etapa { nuevo, borrador, soloLectura };
    enum class Campo { monto };
    // The footer's actions, in order.
    enum class Accion { cancelar, guardarBorrador, guardar, confirmar, confirmado };

    static constexpr int kMaxFavoritas = 4;
    static const QString kSinCajaChica;

    RegistrarIngresoFinancieroState(RegistrarIngresoFinancieroInputs inputs, QDate hoy);

    const RegistrarIngresoFinancieroInputs &inputs() const { return m_in; }
    Etapa etapa() const { return m_etapa; }
    bool soloLectura() const { return m_etapa == Etapa::soloLectura; }
    QString titulo() const;
    QList<Accion> acciones() const;

    // Nature.
    const QString &naturaleza() const { return m_naturaleza; }
    OpcionTipoIngresoAdministrativo opcionNaturaleza() const;
    // The locked line's title ("Préstamo obtenido").
    QString naturalezaFijaTitulo() const;
    void elegirNaturaleza(const QString &id);
    // The concept and subtype written: the prefilled ones while the nature is locked.
    QString conceptoEscrito() const;
    QString subtipoEscrito() const;
    // For the economic selector; none when empty.
    std::optional<QString> subtipoParaSelector() const;

    // Method.
    const QString &metodo() const { return m_metodo; }
    static QList<MetodoIngresoOpcion> metodosBase();
    static MetodoIngresoOpcion metodoDePlataforma(const QString &plataforma);
    bool esEfectivo() const { return m_metodo == QLatin1String("efectivo"); }
    bool esMedioDigital() const;
    void elegirMetodo(const QString &id);
    bool ofreceBilleteras() const;

    // Wallets.
    bool cargandoBilleteras() const { return m_cargandoBilleteras; }
    void empezarCargaBilleteras() { m_cargandoBilleteras = true; }
    void aplicarBilleteras(const QList<BilleteraDigital> &billeteras);
    void fallaCargaBilleteras() { m_cargandoBilleteras = false; }
    const QList<BilleteraDigital> &billeteras() const { return m_billeteras; }
    const std::optional<BilleteraDigital> &billeteraSeleccionada() const { return m_billeteraSeleccionada; }
    // The favourites in alphabetical order, as the wallet row shows them.
    QStringList favoritasOrdenadas() const;
    const QStringList &favoritas() const { return m_favoritas; }
    // Every platform once, in alphabetical order: the chooser's lines.
    QStringList plataformas() const;
    // The chooser's tick: a fifth is ignored.
    static QStringList marcarFavorita(QStringList copia, const QString &plataforma, bool marcada);
    void aplicarFavoritas(const QStringList &favoritas);
    // The wallet row's text when it shows no platform.
    QString textoSinBilleteras() const;

    // Receiving account.
    const CuentaBancaria &cuentaSeleccionada() const { return m_cuenta; }
    const QString &moneda() const { return m_moneda; }
    QList<CuentaBancaria> cuentasPermitidas() const;
    void elegirCuenta(qint64 idCuenta);
    qint64 idCuentaReceptora() const;
    // A wallet method's locked field: its label and text.
    QString cuentaBloqueadaEtiqueta() const;
    QString cuentaBloqueadaTexto() const;
    // No allowed account: the notice; none otherwise.
    std::optional<QString> avisoSinCuentas() const;
    QString cuentaSelectorEtiqueta() const;
    static QString etiquetaCuenta(const CuentaBancaria &cuenta);

    // Amount, date, reference, classification.
    const QString &montoTexto() const { return m_montoTexto; }
    void setMontoTexto(const QString &texto) { m_montoTexto = texto; }
    static const NumberFieldRule &reglaMonto();
    QDate fecha() const { return m_fecha; }
    void setFecha(QDate fecha) { m_fecha = fecha; }
    const QString &referencia() const { return m_referencia; }
    void setReferencia(const QString &texto) { m_referencia = texto; }
    const std::optional<EconomicoItem> &economico() const { return m_economico; }
    void setEconomico(std::optional<EconomicoItem> item) { m_economico = std::move(item); }

    // Voucher.
    const std::optional<QString> &nombrePdfVoucher() const { return m_nombrePdf; }
    const std::optional<QString> &voucherFileId() const { return m_fileId; }
    // The warning for picked bytes that are no PDF; none when they may go up.
    static std::optional<QString> problemaVoucher(const QByteArray &bytes);
    void voucherSubido(const QString &fileId, const QString &nombre);
    void quitarVoucher();
    bool subiendoVoucher() const { return m_subiendo; }
    void setSubiendoVoucher(bool on) { m_subiendo = on; }
    // "ingreso_voucher_<id or nuevo>_<file id>".
    QString idDocumentoVoucher() const;

    // Save.
    FormBusy &busy() { return m_busy; }
    const FormBusy &busy() const { return m_busy; }
    // What a save sends, or the warning that stops it.
    struct Envio
    {
        IngresoFinancieroNuevo ingreso;
        std::optional<IngresoFinancieroCambio> cambio;
    };
    std::variant<QString, Envio> preparar(bool confirmarMontoAlto = false) const;
    QString textoExito(bool confirmar) const;

private:
    void aplicarBorrador(const Cobro &c);
    void ensureMetodoPermitido();
    void ensureCuentaPermitida();
    void sincronizarBilleteraConMedio();
    void alinearCuentaConBilletera();
    void tomarCuenta(const CuentaBancaria &c);

    RegistrarIngresoFinancieroInputs m_in;
    Etapa m_etapa = Etapa::nuevo;
    QString m_naturaleza = QStringLiteral("prestamo");
    QString m_metodo = QStringLiteral("transferencia");
    CuentaBancaria m_cuenta;
    QString m_moneda = QStringLiteral("PEN");
    QList<BilleteraDigital> m_billeteras;
    QStringList m_favoritas;
    std::optional<BilleteraDigital> m_billeteraSeleccionada;
    bool m_cargandoBilleteras = false;
    QString m_montoTexto;
    QDate m_fecha;
    QString m_referencia;
    std::optional<EconomicoItem> m_economico;
    std::optional<QString> m_nombrePdf;
    std::optional<QString> m_fileId;
    // The draft had a voucher that was removed.
    bool m_limpiarVoucher = false;
    bool m_subiendo = false;
    FormBusy m_busy;
};
