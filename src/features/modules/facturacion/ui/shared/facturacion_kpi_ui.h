#pragma once

#include "features/general/facet_engine.h"
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "widgets/financial_kpi_theme.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QBoxLayout;
class QMenu;

// The neutral slice of billing donuts: outline-variant at 0.5 (dark) or 0.42 (light).
QColor facturacionKpiDonutGray(const QWidget *context);

// The metric tile and the donut card of the finance KPI theme, arguments unchanged.
// The tile keeps its title, value and detail as the properties "kpiTitulo",
// "kpiValor" and "kpiDetalle", for facturacionKpiMetricaTexto.
KorvanSurface *facturacionKpiGlassMetric(QWidget *context, bool compact, const QString &icon, const QColor &color,
                                         const QString &title, const QString &value, double width, double height,
                                         bool destacado = false, const QString &detail = {});
FinancialKpiDonutFilterCard *facturacionKpiDonutFilter(QWidget *context, FinancialKpiDonutFilterCardFields fields);

// One entry of a donut's menu: its value as data, checked when selected, the
// label cut with an ellipsis when asked.
QAction *facturacionKpiPopupMenuItem(QMenu *menu, const QString &label, bool selected, const QVariant &value,
                                     bool ellipsis = false);

// A facet's card as donut fields: with no figures, "—" at 0 % over the
// neutral ring (never "Sin datos", which would read as a figure).
FinancialKpiDonutFilterCardFields facturacionKpiDonutFields(const facets::FacetCard &card, bool compact, double width,
                                                            double height, bool ellipsis,
                                                            std::function<void(const QVariant &)> onSelected);

// The metric cards one gap apart, then, after twice the gap, the filter
// cards one gap apart. The gaps are fixed-width spacers.
QList<QWidget *> facturacionKpiRowChildren(const QList<QWidget *> &filtros, const QList<QWidget *> &metricas, int gap);

// The "Cliente" donut; the callback gets none for "Todos".
FinancialKpiDonutFilterCard *buildFacturacionClienteKpiDonut(
    bool compact, QWidget *context, const FacturacionConteoClientes &conteos, const std::optional<QString> &seleccionado,
    const QHash<QString, QString> &nombres, std::function<void(const std::optional<QString> &)> onCliente, double width,
    double height);

// ["Estado SUNAT", "Tipo"] over the listed documents' states and kinds.
QList<FinancialKpiDonutFilterCard *> buildSunatTipoEstadoFiltroKpiChildren(
    bool compact, QWidget *context, const QStringList &estados, const std::optional<QString> &estadoSeleccionado,
    const std::optional<FactDocumentType> &tipoSeleccionado,
    std::function<void(const std::optional<QString> &)> onEstado, double width, double height,
    std::function<void(const std::optional<FactDocumentType> &)> onTipo,
    const QList<std::optional<FactDocumentType>> &tipos);

// The fields of the "Cliente" donut, for a card updated in place.
FinancialKpiDonutFilterCardFields facturacionClienteKpiDonutFields(
    bool compact, QWidget *context, const FacturacionConteoClientes &conteos, const std::optional<QString> &seleccionado,
    const QHash<QString, QString> &nombres, std::function<void(const std::optional<QString> &)> onCliente, double width,
    double height);

// The card that switches a list between its views; the callback gets the view number.
FinancialKpiDonutFilterCard *facturacionKpiVistaListadoCard(bool compact, QWidget *context,
                                                            const FacturacionKpiVistaEntrada &entrada, double width,
                                                            double height, std::function<void(int)> onVista);
// Its fields, for a card updated in place.
FinancialKpiDonutFilterCardFields facturacionKpiVistaListadoFields(bool compact, QWidget *context,
                                                                   const FacturacionKpiVistaEntrada &entrada,
                                                                   double width, double height,
                                                                   std::function<void(int)> onVista);

// The billing strips' name for the finance KPI card sizes.
using FacturacionKpiMedidas = FinancialKpiCardSizes;
inline FacturacionKpiMedidas facturacionKpiMedidas(double anchoVentana)
{
    return FinancialKpiTheme::cardSizes(int(anchoVentana));
}

// The KPI strip of billing lists: the cards in one sideways-scrolling row,
// the clear-filters button over it while filters are active, inside the
// module toolbar insets.
class FacturacionKpiToolbar : public QWidget
{
    Q_OBJECT
public:
    FacturacionKpiToolbar(const QList<QWidget *> &cards, bool filtrosActivos, std::function<void()> onLimpiarFiltros,
                          QWidget *parent = nullptr);

    FinancialKpiRow *row() const { return m_row; }
    FinancialKpiRowWithClearOverlay *overlay() const { return m_overlay; }
    void setFiltrosActivos(bool activos);
    bool filtrosActivos() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The insets follow the window width (narrower top below 720).
    void seguirInsets();

    FinancialKpiRow *m_row;
    FinancialKpiRowWithClearOverlay *m_overlay;
};

// Puts a fresh strip in `layout` in place of `anterior`. The old strip may be the one whose menu chose, so it goes
// once the event is over.
FacturacionKpiToolbar *reemplazarFacturacionKpiToolbar(FacturacionKpiToolbar *anterior, QBoxLayout *layout,
                                                       const QList<QWidget *> &cards, bool filtrosActivos,
                                                       std::function<void()> onLimpiarFiltros,
                                                       const QString &objectName, QWidget *parent);

// The last step of a billing list's strip rebuild: the "Cliente" donut after
// `filtros`, then the metrics and filters in a fresh strip in place of
// `anterior`. The callbacks run only while `parent` lives: a donut's choice
// arrives after its menu has closed.
struct FacturacionKpiTira
{
    QList<QWidget *> metricas;
    QList<QWidget *> filtros;
    FacturacionClienteKpiStats clientes;
    std::optional<QString> cliente;
    std::function<void(const std::optional<QString> &)> onCliente;
    bool filtrosActivos = false;
    std::function<void()> onLimpiarFiltros;
    QString objectName;
};
FacturacionKpiToolbar *reemplazarFacturacionKpiTira(FacturacionKpiToolbar *anterior, QBoxLayout *layout,
                                                    const FacturacionKpiMedidas &medidas, FacturacionKpiTira tira,
                                                    QWidget *parent);

// What the strip's metric tile titled `titulo` keeps under `propiedad`
// ("kpiValor", "kpiDetalle"); empty without a strip or such a tile.
QString facturacionKpiMetricaTexto(const FacturacionKpiToolbar *tira, const QString &titulo, const char *propiedad);
