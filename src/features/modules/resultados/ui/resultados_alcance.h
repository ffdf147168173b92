#pragma once

#include "features/general/periodo_filtro_utils.h"

#include <QString>

class FinanzasPeriodoStore;
class PermissionsNotifier;

// What both results screens read of the login the same way.

// The scope's months in the store; none for all months (an empty set
// included) or without a store.
MesesSeleccion mesesDeResultados(const FinanzasPeriodoStore *store, const QString &scope);
// The rights' signature: "cargando" until they are known (and without a notifier).
QString firmaAlcanceDe(const PermissionsNotifier *permisos);

#include "features/modules/finanzas/ui/month_list_screen.h"

#include <QList>
#include <QPair>

#include <functional>
#include <optional>

class ExpandableSearchToolbar;
struct ExpandableSearchToolbarSettings;
class ElidedComboBox;
class QVBoxLayout;
class QWidget;
class ShellVariantNotifier;

// The month button's look on these toolbars: a share of the row beside the drop-down.
PeriodoFiltroButton::Look resultadosPeriodoLook();

// The title block of a results screen (empty when the shell hides titles).
QWidget *resultadosTitulo(QWidget *host, ShellVariantNotifier *shellVariant, const QString &icon, const QString &title);

// The toolbar both results screens open with, in the toolbar block `barra`:
// the search, then the unit drop-down and the month button side by side.
struct ResultadosBarra
{
    QVBoxLayout *columna = nullptr;
    QWidget *acciones = nullptr;
    ExpandableSearchToolbar *toolbar = nullptr;
};
ResultadosBarra resultadosBarra(QWidget *barra, ElidedComboBox *selector, PeriodoFiltroButton *periodo,
                                const QString &hintExpandido, std::function<void(const QString &)> onBusqueda,
                                std::function<void(std::optional<qint64>)> onUnidad,
                                // A record list makes its own search toolbar (its search field and keys).
                                const std::function<ExpandableSearchToolbar *(ExpandableSearchToolbarSettings, QWidget *)>
                                    &crearToolbar = {});
// The drop-down's entries: "Todas" (narrow) or "Todas las ejecutoras", then
// the units, the selected one current; its height and the row's width by the window.
void llenarSelectorResultados(ElidedComboBox *selector, QWidget *acciones, const QList<QPair<qint64, QString>> &unidades,
                              const std::optional<qint64> &seleccion);
