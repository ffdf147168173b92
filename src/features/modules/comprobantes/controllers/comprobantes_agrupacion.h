#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/pago.h"
#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"
#include "features/modules/comprobantes/models/comprobantes_listado_item.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class ComprobantesListadoModel;

// The listing cut into groups (by payment operation or by expediente), their
// order and their headers. Orders are strict: equal dates and equal titles
// fall back to the group key, so the same data always give the same order.
namespace comprobantes_agrupacion {

inline const QString kSinPago = QStringLiteral("__sin_pago__");
inline const QString kSinPagoSuelto = QStringLiteral("__sin_pago_suelto__:");
inline const QString kSinExpediente = QStringLiteral("__exp_sin__");

struct Grupo
{
    QString clave;
    QList<ComprobantesListadoItem> filas;
    bool operator==(const Grupo &) const = default;
};

// Wide screens by payment: rows of a payment seen once stay flat.
struct ParticionPago
{
    QList<ComprobantesListadoItem> planas;
    QList<Grupo> grupos;
};

// An expediente's rows split by payment (newest first) and those without one.
struct ParticionExpediente
{
    QList<Grupo> porPago;
    QList<ComprobantesListadoItem> sinPago;
};

bool agrupacionPorPagoEfectiva(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas);
bool agrupacionPorExpedienteEfectiva(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas);

// A row's payment group: "pago:<id>", else a group of its own.
QString claveGrupoPago(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item);
// "exp:<expediente>" or "__exp_sin__".
QString claveGrupoExpediente(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item);
// The latest date of the rows; the epoch's start without any.
QDateTime maxFecha(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas);

// Each build cuts and sorts every row once; `ComprobantesAgrupacion` keeps them.
QList<Grupo> construirGruposPago(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas);
ParticionPago construirParticionPago(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas);
QList<Grupo> construirGruposExpediente(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas);
ParticionExpediente particionExpedientePorPago(const ComprobantesListadoModel &m,
                                               const QList<ComprobantesListadoItem> &filas);
// The smallest service id of the group's expenses; 0 without one.
qint64 ordenCreacionServicio(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas);

// A payment sub-group inside an expediente: its expansion key ("<group>::pago:7")
// and its title ("Pago-7", the sub-group key when it names no payment).
QString claveExpansionSubgrupo(const QString &claveGrupo, const QString &claveSubgrupo);
QString tituloSubgrupoPago(const QString &claveSubgrupo);
// Flips exactly one key; keys of groups no longer listed stay, so a group
// that comes back keeps its state.
void alternarExpansion(QSet<QString> &expandidos, const QString &clave);

// --- Headers -----------------------------------------------------------------
QString tituloExpediente(const QString &clave);
QString tituloGrupoPago(const ComprobantesListadoModel &m, const QString &clave,
                        const QList<ComprobantesListadoItem> &filas);
// "Pago-7 · <economic item>" or "Pago-7"; a key that names no payment unchanged.
QString etiquetaPagoDesdeClave(const ComprobantesListadoModel &m, const QString &clave);
// One day's date, "Varias fechas" or "—".
QString fechaResumen(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas);
// The one currency of the rows, "PEN" when they hold several.
QString monedaGrupo(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas);
// A row's type: the expense's kind, else the voucher's "tipo", else "—".
QString etiquetaTipo(const ComprobantesListadoItem &item);
// The rows' shared type, or "Mixto".
QString tipoGrupo(const QList<ComprobantesListadoItem> &filas);

// One expense a voucher of the group justifies.
struct LineaGasto
{
    QJsonObject comprobante;
    qint64 idGasto = 0;
    ComprobantesListadoItem item;
};
QList<qint64> idsGastoLineasRendicion(const QJsonObject &comprobante);
// Each voucher's expense once, in row order. `conComprobanteDeFila`: a row
// without a current voucher map stands for its own voucher (the fiscal views).
QList<LineaGasto> lineasGasto(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas,
                              bool conComprobanteDeFila = false);
Decimal montoGastoEnComprobante(const ComprobantesListadoModel &m, const QJsonObject &comprobante, qint64 idGasto);
// Justified per currency, "PEN" first, then in code order; never summed
// across currencies.
QList<std::pair<QString, Decimal>> rendidoPorMoneda(const ComprobantesListadoModel &m,
                                                    const QList<ComprobantesListadoItem> &filas);
// One amount per currency joined with " · ".
QString textoMontoCabecera(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas);

// The treasury voucher PDF of a payment.
struct VoucherPago
{
    QString idArchivo;
    std::optional<QString> nombre;
    bool operator==(const VoucherPago &) const = default;
};
std::optional<VoucherPago> voucherCabecera(const ComprobantesListadoModel &m, const Pago *pago,
                                           const QList<ComprobantesListadoItem> &filas);
// The name the voucher is saved under: the given one (else "voucher") ending
// in ".pdf"; reduced to a safe base name where it is saved.
QString nombreArchivoVoucher(const std::optional<QString> &nombre);
// The voucher as the documents hub takes it; `cargar` fetches its bytes.
comprobantes_textos::DocumentoFila documentoVoucherPago(const VoucherPago &voucher,
                                                        comprobantes_textos::CargadorDocumento cargar);
inline const QString kTituloHubVoucher = QStringLiteral("Documentos del pago");
inline const QString kSubtituloHubVoucher = QStringLiteral("Voucher de tesorería");

struct CabeceraGrupo
{
    QString expansionKey;
    bool expandida = false;
    QString titulo;
    QString tipo;
    QString sublinea;
    QString monto;
    int conteo = 0;
    std::optional<VoucherPago> voucher;
    QString tooltipAvatar;
};
CabeceraGrupo cabecera(const ComprobantesListadoModel &m, const QString &clave, const QList<ComprobantesListadoItem> &filas,
                       bool porExpediente, const QSet<QString> &expandidos,
                       const std::optional<QString> &expansionKey = std::nullopt,
                       const std::optional<QString> &tituloOverride = std::nullopt);

} // namespace comprobantes_agrupacion

// The groups of one listing, cut once per listing: the same rows over the same
// loaded data and state tab give the kept groups; anything else cuts again.
// What it returns stays valid until it is asked about other rows.
class ComprobantesAgrupacion
{
public:
    explicit ComprobantesAgrupacion(const ComprobantesListadoModel &model) : m_model(model) {}

    const QList<comprobantes_agrupacion::Grupo> &gruposPago(const QList<ComprobantesListadoItem> &filas) const;
    const comprobantes_agrupacion::ParticionPago &particionPago(const QList<ComprobantesListadoItem> &filas) const;
    const QList<comprobantes_agrupacion::Grupo> &gruposExpediente(const QList<ComprobantesListadoItem> &filas) const;
    // How many times rows were cut (one per kind and listing).
    int construcciones() const { return m_construcciones; }

private:
    struct Memo
    {
        QList<ComprobantesListadoItem> filas;
        quint64 generacion = 0;
        int estado = -1;
        std::optional<QList<comprobantes_agrupacion::Grupo>> pago;
        std::optional<comprobantes_agrupacion::ParticionPago> particion;
        std::optional<QList<comprobantes_agrupacion::Grupo>> expediente;
    };
    Memo &memo(const QList<ComprobantesListadoItem> &filas) const;

    const ComprobantesListadoModel &m_model;
    mutable std::optional<Memo> m_memo;
    mutable int m_construcciones = 0;
};
