/*
 * Ties a screen's month filter and floating buttons to its host widget. A click on the period
 * button opens the picker, and the choice passes through the save hooks into the store's scope,
 * unless a screen overrides where it is kept. A resize places the floating buttons, restyles the
 * period button and then calls the screen's own hook. The period button does not subscribe to the
 * store here, so refresh() has to be called when the months change.
 */
#include "features/modules/finanzas/ui/month_list_screen.h"

#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_buttons.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>
#include <functional>

PeriodoFiltroButton::PeriodoFiltroButton(FinanzasPeriodoStore *store, QString scope, Look look, QWidget *parent)
    : PeriodoBoton(parent)
    , m_store(store)
    , m_scope(std::move(scope))
    , m_look(std::move(look))
{
    setKorvanStyleVariant(this, KorvanStyleVariant::outlinedButton);
}

MesesSeleccion PeriodoFiltroButton::meses() const
{
    // A screen's own source wins outright: even when it answers with no selection, the store is
    // not consulted.
    if (m_look.source)
        return m_look.source();
    return m_store ? m_store->mesesMultiYyyyMmPara(m_scope) : std::nullopt;
}

void PeriodoFiltroButton::refresh()
{
    const MesesSeleccion selected = meses();
    // No selection and an empty list both count as all months here, which gives the text the
    // weaker colour.
    const bool todos = !selected || selected->isEmpty();
    const bool compact = !KorvanTheme::windowWidthAtLeast(this, m_look.compactBelowWidth);
    const KorvanThemeData t = KorvanTheme::of(this);
    const QColor iconColor = m_look.tone == IconTone::primary ? t.scheme.primary : t.scheme.onSurfaceVariant;
    // Once a ring exists this branch stays in use, so the call that ends loading also brings the
    // icon back and enables the button. A button that has never loaded keeps whatever enabled
    // state its owner gave it.
    if (m_cargando || m_anillo) {
        if (!m_anillo)
            m_anillo = new CircularProgressIndicator(20, 2, this);
        showBusyRingOverIcon(this, m_anillo, m_cargando, MaterialIcons::icon(m_look.icon, iconColor), 20, iconColor);
        setEnabled(!m_cargando);
    } else {
        setIcon(MaterialIcons::icon(m_look.icon, iconColor));
        setIconSize(QSize(20, 20));
    }
    // Both sizes are used twice: in the stylesheet and to place the ring at the end. Vertically
    // the ring starts at (48 - 20) / 2 = 14 px, or at 16 px in the compact look.
    const int height = compact ? 52 : 48;
    const int relleno = compact ? 8 : 16;
    // The 1 px border above and below is added outside the content height, hence height - 2: 48
    // gives 46. The selector uses objectName(), so the name must be set before the first
    // refresh().
    setStyleSheet(QStringLiteral("QPushButton#%1 { text-align: left; border-radius: 12px; padding: 0 %2px;"
                                 " min-height: %3px; max-height: %3px; border: 1px solid %4; color: %5; }")
                      .arg(objectName())
                      .arg(relleno)
                      .arg(height - 2)
                      .arg(korvan_color::cssColor(korvan_color::withAlpha(t.scheme.outline, 0.5)))
                      .arg(korvan_color::cssColor(todos ? t.scheme.onSurfaceVariant : t.scheme.onSurface)));
    setRelleno(relleno);
    // A compact button shares the search row only while a row set with setRow() is alive; without
    // one it falls back to the fixed width of the bar.
    if (m_look.flexible)
        setFlexible();
    else if (compact && m_row)
        setCompartida(m_row);
    else
        setAnchoFijo(KorvanTheme::periodFilterBarButtonWidth(this));
    setMeses(selected);
    // The label is left-aligned: the ring stands where the icon starts.
    if (m_anillo && m_cargando)
        m_anillo->move(relleno + 1, (height - 20) / 2);
}

void PeriodoFiltroButton::setCargando(bool cargando)
{
    if (cargando == m_cargando)
        return;
    m_cargando = cargando;
    refresh();
}

MonthListChrome::MonthListChrome(QWidget *host, FinanzasPeriodoStore *store, QString scope)
    : m_host(host)
    , m_store(store)
    , m_scope(std::move(scope))
    , m_picker([host](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> chosen) {
        showKorvanPeriodoPickerMultiDialog(host, anchor, meses, std::move(chosen));
    })
{
}

// The watcher's callback runs placeFab() on this object. The host's child buttons are destroyed
// later, so a watcher left behind could still call into members that are gone.
MonthListChrome::~MonthListChrome()
{
    // The host's children outlive this part of it.
    delete m_fabWatch;
}

MesesSeleccion MonthListChrome::mesesFiltro() const
{
    return m_store ? m_store->mesesMultiYyyyMmPara(m_scope) : std::nullopt;
}

PeriodoFiltroButton *MonthListChrome::createPeriodoButton(const QString &objectName, PeriodoFiltroButton::Look look,
                                                          QWidget *parent)
{
    // The chrome keeps a plain pointer to the last button made, so that button has to live as long
    // as refreshPeriodoButton() or the picker may be used.
    m_periodoButton = new PeriodoFiltroButton(m_store, m_scope, std::move(look), parent);
    m_periodoButton->setObjectName(objectName);
    QObject::connect(m_periodoButton, &QPushButton::clicked, m_host, [this] { abrirPeriodo(); });
    return m_periodoButton;
}

void MonthListChrome::refreshPeriodoButton()
{
    if (m_periodoButton)
        m_periodoButton->refresh();
}

QWidget *MonthListChrome::periodoAnchor() const
{
    return m_periodoButton;
}

MonthListChrome::PeriodoPicker MonthListChrome::pickerDeUnMes()
{
    // The single-month dialog starts from the first selected month, or from an empty string when
    // there is none. Closing it without a value calls nothing, so the stored months stay as they
    // are. The anchor must not be null.
    return [](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
        showKorvanPeriodoPickerDialog(anchor->window(), anchor, meses ? meses->value(0) : QString(),
                                      [elegido = std::move(elegido)](const std::optional<QString> &valor) {
                                          if (valor)
                                              elegido(MesesSeleccion(QStringList{*valor}));
                                      },
                                      false);
    };
}

void MonthListChrome::abrirPeriodo()
{
    if (!m_picker)
        return;
    QWidget *anchor = periodoAnchor();
    // The chrome is part of its host: the host alive, it is too.
    const QPointer<QWidget> host(m_host);
    m_picker(anchor ? anchor : m_host, mesesFiltro(), [this, host](const MesesSeleccion &meses) {
        if (!host)
            return;
        // This hook runs before the save is tried, so it is called even when guardarPeriodo() then
        // answers false; periodoElegido() follows a successful save only.
        periodoPorGuardar(meses);
        if (guardarPeriodo(meses))
            periodoElegido(meses);
    });
}

bool MonthListChrome::guardarPeriodo(const MesesSeleccion &meses)
{
    if (!m_store)
        return false;
    m_store->setMesesMultiPara(m_scope, meses);
    return true;
}

namespace {

// Places the floating buttons again when one of them is shown or hidden.
class FabWatch final : public QObject
{
public:
    FabWatch(QObject *parent, std::function<void()> place)
        : QObject(parent)
        , m_place(std::move(place))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // These two events report a button's own show or hide, as opposed to the whole screen
        // appearing, so the room kept in the lists follows the button.
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            m_place();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_place;
};

} // namespace

void MonthListChrome::setFabs(QList<QWidget *> fabs)
{
    m_fabs = std::move(fabs);
    // Deleting the old watcher also takes its filter off the previous buttons, so calling this
    // again does not leave two watchers placing them.
    delete m_fabWatch;
    m_fabWatch = new FabWatch(m_host, [this] { placeFab(); });
    for (QWidget *fab : std::as_const(m_fabs))
        fab->installEventFilter(m_fabWatch);
    placeFab();
}

void MonthListChrome::placeFab()
{
    int room = 0;
    for (QWidget *fab : std::as_const(m_fabs)) {
        const QSize size = fab->sizeHint();
        fab->setGeometry(m_host->width() - size.width() - 16, m_host->height() - size.height() - 16, size.width(),
                         size.height());
        fab->raise();
        // Before the screen is first shown its buttons are hidden without being told to.
        if (!(fab->isHidden() && fab->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            room = std::max(room, size.height() + 16);
    }
    // Each outermost list of the screen; a list inside another's list area has its room from that one.
    QList<RecordListScreen *> lists = m_host->findChildren<RecordListScreen *>();
    // findChildren() does not return the object it is called on, so a host that is itself a record
    // list is added by hand.
    if (auto *own = qobject_cast<RecordListScreen *>(m_host))
        lists.prepend(own);
    for (RecordListScreen *list : std::as_const(lists)) {
        bool inner = false;
        for (QWidget *up = list->parentWidget(); up && !inner; up = up == m_host ? nullptr : up->parentWidget()) {
            auto *outer = qobject_cast<RecordListScreen *>(up);
            inner = outer && outer->listArea()->isAncestorOf(list);
        }
        if (!inner)
            list->setFloatingButtonRoom(room);
    }
}

void MonthListChrome::followWidth()
{
    // The order matters to subclasses: widthChanged() comes last and finds the buttons placed and
    // the period button already refreshed.
    placeFab();
    refreshPeriodoButton();
    widthChanged();
}

void MonthListChrome::setPeriodoPickerUnMes()
{
    setPeriodoPicker(pickerDeUnMes());
}
