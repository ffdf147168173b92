#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class ComprobantesListadoModel;

// The selection band of the vouchers listing without its widgets: when it
// shows, its action button's labels and what pressing it leads to, the
// payment operations counted and the amount still to justify per currency,
// and the texts of the voucher panel's rows.
namespace comprobantes_banda {

// Rendido (tab 3) shows the band for a voucher or an expense ticked; every
// other tab for an expense ticked.
bool bandaVisible(int estadoKpi, bool hayGastosSeleccionados, bool hayComprobantesSeleccionados);

struct Boton
{
    // "check_circle_outline" to confirm drafts, else "receipt".
    QString icono;
    QString etiqueta;
    // Below 420 wide.
    QString etiquetaAngosta;

    QString paraAncho(int ancho) const { return ancho < 420 ? etiquetaAngosta : etiqueta; }
};
inline constexpr int kAnchoAngosto = 420;
// `confirmar`: the Rendido tab with drafts in the selection; `operaciones`:
// the payment operations of the selection.
Boton boton(bool confirmar, int operaciones);
// Under the amount: none without expenses, "Borrador" to confirm, else "Por rendir".
std::optional<QString> subtituloMonto(bool sinGastos, bool confirmar);
// "comp_sel|" n "|" amount "|" rows: the band is rebuilt when any changes.
QString claveBanda(int operaciones, const QString &monto, int filas);
// Scaled down, never up, to fit the width.
double escalaBanda(double anchoBanda, double anchoDisponible);

// What pressing the button leads to.
enum class Accion {
    nada,
    // Rendido: the draft opens at once, or the panel of drafts (confirmation).
    confirmarEnRendido,
    // Parcial: the panel of the vouchers registered for the selection.
    panelRegistrados,
    // The new-voucher sheet.
    nuevoComprobante,
    // Todos / Por rendir with nothing left to justify: the panel of the
    // drafts linked to the selection, so the button never does nothing.
    panelBorradoresVinculados,
};
Accion accionBoton(int estadoKpi, bool sinGastos, bool haySaldo, bool hayBorradoresVinculados);

// The panel's rows: type (default "factura") and serie-number.
QString etiquetaDocBorrador(const QJsonObject &comprobante);
// The total in its currency, and " · " and the issue date when it has one.
QString subtituloFilaBorrador(const QJsonObject &comprobante);


// --- Opening a draft --------------------------------------------------------
// The context the voucher sheet opens in: "Parcial" (tab 2), "Rendido" (tab 3), else a new one.
enum class ContextoRegistro { alta, parcial, rendido };
ContextoRegistro contextoPorPestana(int estadoKpi);

inline const QString kTituloBorradores = QStringLiteral("Comprobantes en borrador");
inline const QString kSubtituloElegirConfirmar = QStringLiteral("Elige cuál confirmar");
inline const QString kTituloRegistrados = QStringLiteral("Comprobantes registrados");
inline const QString kSinBorradoresParaConfirmar =
    QStringLiteral("No hay comprobantes en borrador para confirmar en la selección.");
inline const QString kSinIdentificador = QStringLiteral("Comprobante sin identificador.");
inline const QString kErrorSinGastosBorrador =
    QStringLiteral("No se pudieron cargar los gastos vinculados a este borrador.");
inline const QString kSeleccionaGastos = QStringLiteral("Selecciona uno o más gastos para rendir el comprobante");

// "Confirmar" in Rendido: one draft (and no exception to offer) opens at
// once; several, or an exception to offer, show the panel; with no draft
// ticked, the drafts linked to the selection stand in.
struct AperturaRendido
{
    enum class Tipo { abrir, panel, aviso };
    Tipo tipo = Tipo::aviso;
    // abrir: the draft.
    QJsonObject borrador;
    // panel: its rows and whether it offers "Aplicar excepción".
    QList<QJsonObject> filas;
    bool mostrarExcepcion = false;
    // aviso: the warning.
    QString texto;
};
AperturaRendido aperturaEnRendido(const QList<QJsonObject> &borradoresSeleccion, bool puedeExcepcion,
                                  const QList<QJsonObject> &borradoresVinculados);

// A row opened for editing: only a draft, and only with a voucher id.
struct AperturaBorrador
{
    enum class Tipo { nada, sinIdentificador, abrir };
    Tipo tipo = Tipo::nada;
    qint64 idComprobante = 0;
};
AperturaBorrador aperturaBorrador(const QJsonObject &comprobante);

// A voucher chosen in the panel: a draft is edited, a confirmed one
// consulted read-only, anything else shows its documents.
enum class EleccionPanel { editarBorrador, consultarConfirmado, documentos };
EleccionPanel eleccionPanel(const QJsonObject &comprobante);

} // namespace comprobantes_banda

// The band's figures over the loaded listing.
class ComprobantesBandaSeleccion
{
public:
    explicit ComprobantesBandaSeleccion(const ComprobantesListadoModel &model) : m_model(model) {}

    // Distinct payment operations ("pago:…", or "gasto:…" for an expense without one).
    int conteoOperacionesPago(const QList<GastoPendiente> &gastos) const;
    QString claveOperacionPago(const GastoPendiente &gasto) const;
    // Still to justify, per currency in the order they first contribute:
    // each fiscal key once, each row's amount in whole cents, rows of 0 left out.
    QList<std::pair<QString, Decimal>> porRendirPorMoneda(const QList<GastoPendiente> &gastos) const;
    // Those amounts joined by " · "; nothing to justify shows each currency at 0.
    QString textoPorRendir(const QList<GastoPendiente> &gastos) const;
    // ("—", 0) for an empty selection.
    std::pair<QString, int> resumen(const QList<GastoPendiente> &gastos) const;

private:
    QList<GastoPendiente> deduplicados(const QList<GastoPendiente> &gastos) const;

    const ComprobantesListadoModel &m_model;
};
