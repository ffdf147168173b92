/*
 * Builds the top of a results screen, title block and toolbar, and reads the login's months and
 * rights in the form such a screen needs. resultadosBarra creates the row and wires the controls;
 * llenarSelectorResultados then fills the drop-down and can run again on the same widgets, since
 * it clears them first. The two share one convention: the first entry carries no data, which the
 * tap handler turns into an empty optional, meaning no single unit.
 */
#include "features/modules/resultados/ui/resultados_alcance.h"

#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/resultados/domain/rentabilidad_vista_reglas.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_theme.h"
#include "widgets/module_screen_parts.h"

#include <QBoxLayout>
#include "widgets/elided_combo_box.h"

#include <QComboBox>

MesesSeleccion mesesDeResultados(const FinanzasPeriodoStore *store, const QString &scope)
{
    if (!store)
        return std::nullopt;
    MesesSeleccion m = store->mesesMultiYyyyMmPara(scope);
    if (m && m->isEmpty())
        return std::nullopt;
    return m;
}

QString firmaAlcanceDe(const PermissionsNotifier *permisos)
{
    if (!permisos)
        return firmaAlcanceEjecutoras(false, std::nullopt);
    const UserPermissions &p = permisos->permissions();
    return firmaAlcanceEjecutoras(p.loaded, p.ejecutorasPermitidas);
}

QWidget *resultadosTitulo(QWidget *host, ShellVariantNotifier *shellVariant, const QString &icon, const QString &title)
{
    auto *wrap = new QWidget(host);
    auto *tl = new QVBoxLayout(wrap);
    tl->setContentsMargins(KorvanTheme::moduleScreenTitleWrapPadding(host));
    ModuleScreenTitle *titulo = KorvanModuleViews::moduleDataScreenTitle(
        wrap, icon, title, shellVariant && shellVariant->showModuleScreenTitle());
    tl->addWidget(titulo);
    followModuleScreenTitle(shellVariant, titulo);
    return wrap;
}

PeriodoFiltroButton::Look resultadosPeriodoLook()
{
    PeriodoFiltroButton::Look look{QStringLiteral("calendar_month"), PeriodoFiltroButton::IconTone::primary, 720};
    look.flexible = true;
    return look;
}

ResultadosBarra resultadosBarra(QWidget *barra, ElidedComboBox *selector, PeriodoFiltroButton *periodo,
                                const QString &hintExpandido, std::function<void(const QString &)> onBusqueda,
                                std::function<void(std::optional<qint64>)> onUnidad,
                                const std::function<ExpandableSearchToolbar *(ExpandableSearchToolbarSettings, QWidget *)>
                                    &crearToolbar)
{
    ResultadosBarra out;
    out.columna = new QVBoxLayout(barra);
    out.columna->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(barra));
    selector->setFixedHeight(48);
    // Its labels elide: the width is the row's to share, never pushed by a long name.
    selector->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The Ignored policy drops the size hint, so this floor is what keeps the drop-down from
    // shrinking away in a tight row.
    selector->setMinimumWidth(96);
    // A tap opens it; the focus ring stays for the keyboard.
    selector->setFocusPolicy(Qt::TabFocus);
    // Qt emits activated for a choice by the user, not for setCurrentIndex, so refilling the list
    // does not call onUnidad.
    QObject::connect(selector, &QComboBox::activated, selector, [selector, onUnidad = std::move(onUnidad)](int index) {
        const QVariant id = selector->itemData(index);
        onUnidad(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
    });
    out.acciones = new QWidget(barra);
    auto *al = new QHBoxLayout(out.acciones);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(8);
    al->addWidget(selector, 1);
    al->addWidget(periodo, 1);

    ExpandableSearchToolbarSettings s;
    s.hintText = QStringLiteral("Buscar...");
    s.expandedHintText = hintExpandido;
    s.actions = {out.acciones};
    // The same 720 is tested in llenarSelectorResultados, where the drop-down's text, height and
    // gaps turn compact.
    s.compactBreakpoint = 720;
    s.barHeight = 48;
    s.actionsGap = 8;
    s.onChanged = std::move(onBusqueda);
    // The settings already hold the finished action row. One branch moves them away, so nothing
    // after this line may read s.
    out.toolbar = crearToolbar ? crearToolbar(std::move(s), barra) : new ExpandableSearchToolbar(s, barra);
    out.columna->addWidget(out.toolbar);
    return out;
}

void llenarSelectorResultados(ElidedComboBox *selector, QWidget *acciones, const QList<QPair<qint64, QString>> &unidades,
                              const std::optional<qint64> &seleccion)
{
    const bool compacto = !KorvanTheme::windowWidthAtLeast(selector, 720);
    // Clearing and adding entries moves the current index; blocking keeps listeners from seeing
    // those passing values.
    selector->blockSignals(true);
    selector->clear();
    selector->addItem(compacto ? QStringLiteral("Todas") : QStringLiteral("Todas las ejecutoras"));
    for (const auto &u : unidades)
        selector->addItem(u.second, QVariant::fromValue(u.first));
    // With units 7 and 9 the entries are 0 (no data), 1 and 2, so a selection of 9 gives index 2.
    // A selection of 5 gives -1, and the next line shows entry 0 instead.
    const int idx = seleccion ? selector->findData(QVariant::fromValue(*seleccion)) : 0;
    selector->setCurrentIndex(idx < 0 ? 0 : idx);
    selector->setFixedHeight(compacto ? 52 : 48);
    selector->setTextInsets(compacto ? 12 : 16, 36);
    acciones->layout()->setSpacing(compacto ? 10 : 8);
    // Two equal controls: room for "Todas las ejecutoras" and the month on wide windows.
    acciones->setMinimumWidth(compacto ? 250 : 480);
    selector->blockSignals(false);
}
