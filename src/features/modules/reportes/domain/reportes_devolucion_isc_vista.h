#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/reportes/domain/reportes_accion_rendicion.h"
#include "features/modules/reportes/models/devolucion_isc_reporte.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The ISC refund screen's rules without widgets: quarters, tabs, KPIs, the
// norm chip and the macro pre-check, and the line view's columns and cells
// (the subsidy screen swaps in its own tables).

namespace devolucion_isc_vista {

using Money = std::function<QString(Decimal)>;

// "2026Q2" → "Abr–Jun 2026"; a key that is no quarter unchanged.
QString labelTrimestre(const QString &key);
// "Ene–Mar" … "Oct–Dic".
QString labelQuarter(int quarter);

// The quarter picker's offer, from the UTC clock.
struct TrimestreOferta
{
    QList<int> anios; // newest first
    int anioInicial = 0;
    int anioActual = 0;
    int trimestreActual = 0;
    // 1 up to the current quarter in the current year, else 1 to 4.
    QList<int> quarters(int anio) const;
};
TrimestreOferta ofertaTrimestres(const QDateTime &ahora, const QString &trimestre);

// "pendiente" → "Por rendir", "diesel" → "Diésel", …; empty → "Por rendir".
QString productoLabel(const QString &key);
// The line's executing units, trimmed, each once, the line's own first.
QStringList ejecutorasDeLinea(const SubsidioDieselLinea &linea);
// The texts the search looks in.
QStringList textosBusqueda(const SubsidioDieselLinea &linea);

enum class Tab { todos, pendientes, rendidas };
bool pasaTab(const SubsidioDieselLinea &linea, Tab tab);
bool pasaEjecutora(const SubsidioDieselLinea &linea, const std::optional<QString> &key);
QString textoVacio(Tab tab);

// The KPI row's texts. A value present but not a number shows "—".
struct KpiFila
{
    QString facturas;
    QString pendientes;
    QString cobertura;
    QString grifos;
    QString galones;
    QString devolucion;
    // The tab donut.
    int sharePct = 0;
    std::optional<qint64> rendidas; // slices, when facturas > 0
    std::optional<qint64> pendientesN;
};
KpiFila kpiFila(const QVariantMap &kpis, Tab tab, const Money &money);

// The norm band's text.
QString normaChipIsc(const DevolucionIscBeneficioMeta &beneficio, const std::optional<DevolucionIscFiltro> &filtro);
// "2026-05-29…" → "29/05/2026"; shorter texts unchanged.
QString dmy(const QString &text);

// The macro pre-check card.
bool ocultarEnAviso(const DevolucionIscMacroProblema &p);
struct Preflight
{
    QList<DevolucionIscMacroProblema> bloques;
    QList<DevolucionIscMacroProblema> avisos;
    quint32 color = 0;
    QString icon;
    QString titulo;
    QString resumen;
    bool hayVisibles() const { return !bloques.isEmpty() || !avisos.isEmpty(); }
};
Preflight preflight(const DevolucionIscPreflightMacro &p);
QString ref(const DevolucionIscMacroProblema &p);
QString lineaProblema(const DevolucionIscMacroProblema &p, bool bloqueo);

// After the pack was saved: the message and whether it is a success.
struct Aviso
{
    bool exito = false;
    QString texto;
};
Aviso avisoPackGuardado(const QVariantMap &kpis, bool macroIncluida);
QString avisoBloqueantes(qint64 n);

// ---- The line view ----

struct Columna
{
    QString id;
    QString label;
    int width = 0;
    bool numeric = false;
};

// The table's row key: "f:" idSireRow ":" idComprobante ":" position.
QString keyOf(const SubsidioDieselLinea &linea, int posicion);

// What the line view draws, as the refund screen fills it; the subsidy
// screen fills its own.
struct LineasReglas
{
    QList<Columna> columnas;
    QList<Columna> columnasItem;
    std::function<QString(const SubsidioDieselLinea &, const QString &id)> cell;
    std::function<QString(const SubsidioDieselLinea &, const SubsidioDieselItem &, const QString &id)> itemCell;
    std::function<QString(const SubsidioDieselLinea &)> placaTabla;
    std::function<QString(const SubsidioDieselLinea &)> placaCard;
    std::function<QString(const SubsidioDieselLinea &)> montoCard;
    std::function<QString(const SubsidioDieselLinea &)> productoChip;
    int tableWidth() const;
};
LineasReglas reglasIsc(Money money);

// The row's background: none for transparent.
enum class Tinte { ninguno, expandido, sinRendir, faltaConfirmar, alterna };
Tinte rowTint(bool expandido, const ReportesAccionRendicion &accion, int posicion);
// The voucher panel's count pill.
int pillConteo(const SubsidioDieselLinea &linea);
// The voucher PDF's file name.
QString nombrePdfCpe(const SubsidioDieselLinea &linea);
// "12.50" or "—".
QString galonesTexto(const std::optional<Decimal> &g);
QString galonesItem(const SubsidioDieselItem &item);

} // namespace devolucion_isc_vista
