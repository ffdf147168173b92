/*
 * Shows the filter bar of the concepts list: six drop-downs, a search field and a clear-all
 * button, arranged in a compact or a wide layout. The controller holds the filter values; a choice
 * or typed text is written to it, and sync then rebuilds the drop-downs whose signature no longer
 * matches. relayout picks the layout from the window width and ends in sync, which moves
 * drop-downs to the hosts of that layout. Each layout has its own search field, and the two are
 * kept equal so that the text survives a switch. The search panel and the clear-all button lie
 * outside the layouts and are positioned by hand in placeOverlays.
 */
#include "features/modules/economicos/ui/economicos_filter_header.h"

#include "features/general/ui/expandable_search_toolbar.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/fixed_height_keeper.h"
#include "widgets/module_sheet_fields.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using HeaderLevel = EconomicosFilterHeader::Level;
using korvan_color::cssColor;

// Indexed by Level, the upper three for the wide first row and the rest for the second. The 0
// means no fixed width: that drop-down takes the space left over.
constexpr int kWideWidths[6] = {158, 140, 140, 168, 188, 0};
constexpr int kMinWideWidth = 96;

// Indexed by Level as well, so the order here must follow the enum.
const QString kFilterNames[6] = {QStringLiteral("Área"),  QStringLiteral("Transacción"), QStringLiteral("Frecuencia"),
                           QStringLiteral("Grupo"), QStringLiteral("Genérica"),    QStringLiteral("Específica")};

// A place in a row that holds one drop-down; it keeps its width (wide layout)
// or takes an equal share (compact).
class FilterHost : public QWidget
{
public:
    FilterHost()
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // A width of 0 stands for "no width of its own"; the size hints below then fall back to 120
    // preferred and 0 minimum.
    void setWidth(int width) { m_width = width; updateGeometry(); }
    QSize sizeHint() const override { return {m_width > 0 ? m_width : 120, m_height}; }
    // A host of 158 may shrink to 96 when the row is tight. With width 0 the minimum is 0, so
    // compact hosts can be squeezed to equal shares.
    QSize minimumSizeHint() const override { return {m_width > 0 ? std::min(m_width, kMinWideWidth) : 0, m_height}; }
    void setRowHeight(int height) { m_height = height; setFixedHeight(height); }

private:
    int m_width = 0;
    int m_height = 46;
};

// The number serves as a menu index and as part of a signature, so the filter enums must count
// from 0 in the order of menuTexts.
template <typename E>
int indexOfEnum(E value)
{
    return int(value);
}

QStringList menuTexts(HeaderLevel level)
{
    // The position of each text is its enum value: makeDropdown selects by that index and casts
    // the chosen index back. Reordering the texts alone would set the wrong filter.
    switch (level) {
    case HeaderLevel::ambito:
        return {QStringLiteral("Todos"), QStringLiteral("Operación"), QStringLiteral("Administración")};
    case HeaderLevel::transaccion:
        return {QStringLiteral("Todos"), QStringLiteral("Ingreso"), QStringLiteral("Gasto")};
    case HeaderLevel::frecuencia:
        return {QStringLiteral("Todos"), QStringLiteral("Recurrente"), QStringLiteral("Eventual")};
    default:
        // The three lower levels have no fixed menu; their options come from the controller.
        return {};
    }
}

QToolButton *iconButton(const QString &icon, const QString &tooltip, int iconSize)
{
    // Created without a parent, so whoever calls this must put the button in a layout or give it a
    // parent, as the constructor does.
    auto *b = new QToolButton;
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setIconSize(QSize(iconSize, iconSize));
    b->setCursor(Qt::PointingHandCursor);
    followKorvanTheme(b, [b, icon] { b->setIcon(MaterialIcons::icon(icon, KorvanTheme::of(b).scheme.onSurfaceVariant)); });
    return b;
}

} // namespace

EconomicosFilterHeader::EconomicosFilterHeader(EconomicosController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_box(new QFrame(this))
    , m_boxLayout(new QVBoxLayout(m_box))
    , m_compactRow(new QWidget)
    , m_compactRowLayout(new QHBoxLayout(m_compactRow))
    , m_searchButton(iconButton(QStringLiteral("search"), QStringLiteral("Buscar"), 20))
    , m_wideRow(new QWidget)
    , m_secondRow(new QWidget)
    , m_secondRowLayout(new QHBoxLayout(m_secondRow))
    , m_searchPanel(new QFrame(m_box))
    , m_compactSearch(new QLineEdit)
    , m_searchClose(iconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), 20))
    , m_clearAll(iconButton(QStringLiteral("close"), QStringLiteral("Limpiar filtros"), 20))
{
    setObjectName(QStringLiteral("economicosFilterHeader"));
    auto *outer = new QVBoxLayout(this);
    // The margins come from the theme, so they are set again whenever the theme binding runs and
    // not just once here.
    followKorvanTheme(this, [this, outer] { outer->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this)); });
    outer->addWidget(m_box);
    moduleDataListFilterBarDecoration(m_box);
    m_boxLayout->setContentsMargins(12, 6, 12, 6);
    // All three rows stay in the box for good. relayout shows either the compact or the wide first
    // row; the second row serves both layouts.
    m_boxLayout->addWidget(m_compactRow);
    m_boxLayout->addWidget(m_wideRow);
    m_boxLayout->addWidget(m_secondRow);

    // Compact first row.
    m_compactRowLayout->setContentsMargins(0, 0, 0, 0);
    m_searchButton->setObjectName(QStringLiteral("economicosSearchButton"));
    followKorvanTheme(m_searchButton, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_searchButton);
        m_searchButton->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 12px; background: transparent; }")
                                          .arg(cssColor(t.scheme.outlineVariant)));
    });
    connect(m_searchButton, &QToolButton::clicked, this, [this] { setSearchExpanded(true); });
    m_compactRowLayout->addWidget(m_searchButton);
    // The hosts are made once and stay; what sync replaces is the drop-down inside them. Upper
    // levels have one host per layout because the two first rows are separate widgets.
    for (auto &host : m_compactHosts) {
        host = new FilterHost;
        m_compactRowLayout->addWidget(host, 1);
    }

    // Wide first row: the search toolbar with the three upper drop-downs as its actions.
    auto *wideLayout = new QHBoxLayout(m_wideRow);
    wideLayout->setContentsMargins(0, 0, 0, 0);
    ExpandableSearchToolbarSettings settings;
    // The toolbar is given the field to use, and wideSearchField gets it back from the toolbar, so
    // no separate pointer is kept.
    settings.controller = new QLineEdit;
    // The callback reaches the field through m_toolbar, which is assigned further down; that works
    // because the callback is meant for later edits, when the toolbar exists.
    settings.onChanged = [this](const QString &text) { syncSearch(text, wideSearchField()); };
    settings.onSearchSubmit = [this] { sync(); };
    settings.hintText = searchHint;
    for (auto &host : m_wideHosts) {
        host = new FilterHost;
        settings.actions << host;
    }
    // The same limit that relayout uses, so the toolbar and the header agree on where the wide
    // layout starts.
    settings.compactBreakpoint = wideFrom;
    settings.barHeight = KorvanTheme::filterLabeledControlHeight(this) - 6;
    settings.actionsGap = 8;
    settings.padding = QMargins();
    settings.framed = false;
    settings.hideActionsWhileFocused = true;
    m_toolbar = new ExpandableSearchToolbar(settings);
    wideLayout->addWidget(m_toolbar);

    // Second row.
    m_secondRowLayout->setContentsMargins(0, 0, 0, 0);
    for (auto &host : m_secondHosts) {
        host = new FilterHost;
        m_secondRowLayout->addWidget(host);
    }

    // The compact search panel over the first row.
    m_searchPanel->setObjectName(QStringLiteral("economicosSearchPanel"));
    // The panel is a child of the box but not in its layout, so it can cover the compact row
    // without pushing the other rows down.
    auto *panelLayout = new QHBoxLayout(m_searchPanel);
    panelLayout->setContentsMargins(8, 0, 4, 0);
    auto *searchIcon = new QLabel;
    followKorvanTheme(searchIcon, [searchIcon] {
        searchIcon->setPixmap(MaterialIcons::icon(QStringLiteral("search"), KorvanTheme::of(searchIcon).scheme.onSurfaceVariant)
                                  .pixmap(20, 20));
    });
    panelLayout->addWidget(searchIcon);
    m_compactSearch->setObjectName(QStringLiteral("economicosCompactSearch"));
    m_compactSearch->setPlaceholderText(searchHint);
    m_compactSearch->setFrame(false);
    m_compactSearch->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    panelLayout->addWidget(m_compactSearch, 1);
    m_searchClose->setObjectName(QStringLiteral("economicosSearchClose"));
    m_searchClose->setAutoRaise(true);
    panelLayout->addWidget(m_searchClose);
    followKorvanTheme(m_searchPanel, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_searchPanel);
        m_searchPanel->setStyleSheet(QStringLiteral("QFrame#economicosSearchPanel { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                         .arg(cssColor(t.scheme.surfaceContainerHigh), cssColor(t.scheme.outlineVariant)));
    });
    // Starts hidden; setSearchExpanded and relayout decide when it shows.
    m_searchPanel->hide();
    // textEdited fires for typing but not for setText, so copying text in from the wide field does
    // not come back here as a new edit.
    connect(m_compactSearch, &QLineEdit::textEdited, this, [this](const QString &text) { syncSearch(text, m_compactSearch); });
    // Neither Enter nor "Cerrar" clears the text: the search stays applied.
    connect(m_compactSearch, &QLineEdit::returnPressed, this, [this] { setSearchExpanded(false); });
    connect(m_searchClose, &QToolButton::clicked, this, [this] {
        m_compactSearch->clearFocus();
        setSearchExpanded(false);
    });

    // Clear-all over the box's top end corner.
    m_clearAll->setParent(this);
    m_clearAll->setObjectName(QStringLiteral("economicosClearAll"));
    m_clearAll->setFixedSize(36, 36);
    followKorvanTheme(m_clearAll, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_clearAll);
        m_clearAll->setStyleSheet(QStringLiteral("QToolButton { border-radius: 18px; background: %1; border: none; }")
                                      .arg(cssColor(t.scheme.surfaceContainerHighest)));
    });
    auto *shadow = new QGraphicsDropShadowEffect(m_clearAll);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 70));
    m_clearAll->setGraphicsEffect(shadow);
    connect(m_clearAll, &QToolButton::clicked, this, &EconomicosFilterHeader::clearAll);

    // Changes made elsewhere reach the bar this way. A choice made in the bar may lead to sync
    // twice; the second run finds equal signatures and builds nothing.
    connect(&m_controller, &RegisterController::changed, this, &EconomicosFilterHeader::sync);
    // Sizes the hosts and, through sync, puts the first drop-downs into them.
    relayout();
}

QLineEdit *EconomicosFilterHeader::wideSearchField() const
{
    return m_toolbar->controller();
}

QString EconomicosFilterHeader::searchText() const
{
    // Either field would do, since syncSearch and clearAll change both; the compact one stands for
    // the pair in both layouts.
    return m_compactSearch->text();
}

bool EconomicosFilterHeader::hasAnyFilterActive(const QString &searchText) const
{
    // A text filter that is unset, empty or just spaces counts as inactive, and the search text is
    // trimmed in the same way.
    const auto blank = [](const std::optional<QString> &t) { return !t || t->trimmed().isEmpty(); };
    return !searchText.trimmed().isEmpty() || m_controller.filtroAmbito() != EconomicosListaAmbitoFiltro::todos
        || m_controller.filtroTransaccion() != EconomicosListaTransaccionFiltro::todos
        || m_controller.filtroFrecuencia() != EconomicosListaFrecuenciaFiltro::todos || !blank(m_controller.filtroGrupo())
        || !blank(m_controller.filtroGenerica()) || !blank(m_controller.filtroEspecifica());
}

QWidget *EconomicosFilterHeader::hostFor(Level level) const
{
    // The second row's hosts are numbered from 0, so grupo is subtracted: específica, level 5,
    // gives 5 − 3 = 2. These hosts are the same in both layouts.
    if (level >= Level::grupo)
        return m_secondHosts.at(level - Level::grupo);
    return m_compact ? m_compactHosts.at(level) : m_wideHosts.at(level);
}

QComboBox *EconomicosFilterHeader::dropdown(Level level) const
{
    // Looked up on each call because sync replaces the shell; a stored pointer could outlive its
    // drop-down. Gives null while the slot is empty.
    QWidget *shell = m_slots.at(level).shell;
    return shell ? shell->findChild<QComboBox *>() : nullptr;
}

QWidget *EconomicosFilterHeader::dropdownShell(Level level) const
{
    return m_slots.at(level).shell;
}

bool EconomicosFilterHeader::showsFloatingName(Level level) const
{
    QWidget *shell = m_slots.at(level).shell;
    auto *name = shell ? shell->findChild<QLabel *>(QStringLiteral("economicosFloatingName")) : nullptr;
    // isHidden asks whether the label itself was hidden. isVisible would also be false while the
    // window is not shown yet.
    return name && !name->isHidden();
}

QString EconomicosFilterHeader::signatureOf(Level level) const
{
    // An unset filter is written as "_" to set it apart from an empty text.
    const auto text = [](const std::optional<QString> &t) { return t ? *t : QStringLiteral("_"); };
    // The layout letter makes every signature change on a switch between compact and wide, so each
    // drop-down is built anew for its new place.
    const QString mode = m_compact ? QStringLiteral("c") : QStringLiteral("w");
    switch (level) {
    case HeaderLevel::ambito:
        return mode + QString::number(indexOfEnum(m_controller.filtroAmbito()));
    case HeaderLevel::transaccion:
        return mode + QString::number(indexOfEnum(m_controller.filtroTransaccion()));
    case HeaderLevel::frecuencia:
        return mode + QString::number(indexOfEnum(m_controller.filtroFrecuencia()));
    case Level::grupo:
        // The options belong to the signature too, since they can change while the held value does
        // not. With X held and X and Y on offer in compact mode, the parts are "cgrupo_X", "X" and
        // "Y", joined by the control character 0x1f so that neighbouring names do not run
        // together.
        return mode + QStringLiteral("grupo_") + text(m_controller.filtroGrupo()) + QChar(0x1f)
            + m_controller.gruposDisponibles().join(QChar(0x1f));
    case Level::generica:
        return mode + QStringLiteral("generica_") + text(m_controller.filtroGenerica()) + QChar(0x1f)
            + m_controller.genericasDisponibles().join(QChar(0x1f));
    case Level::especifica:
        return mode + QStringLiteral("especifica_") + text(m_controller.filtroEspecifica()) + QChar(0x1f)
            + m_controller.especificasDisponibles().join(QChar(0x1f));
    }
    return {};
}

QWidget *EconomicosFilterHeader::makeDropdown(Level level, bool compact, int height)
{
    // Builds one drop-down from the controller's present state and returns it without a parent;
    // sync puts it into a host. It is not updated afterwards: when the state changes, a new one
    // takes its place.
    auto *shell = new QWidget;
    shell->setObjectName(QStringLiteral("economicosFilter_") + QString::number(level));
    auto *box = new QComboBox;
    // The width hint depends on a minimum of four characters and not on the longest entry, so a
    // long group name does not widen the row; the open list elides it.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(4);
    box->view()->setTextElideMode(Qt::ElideRight);

    QStringList options;
    std::optional<QString> held;
    int heldIndex = -1;
    // Relies on the enum order: the levels up to frecuencia have fixed menus, while those after it
    // take their options from the controller.
    if (level <= Level::frecuencia) {
        options = menuTexts(level);
        const int value = level == Level::ambito        ? indexOfEnum(m_controller.filtroAmbito())
                          : level == Level::transaccion ? indexOfEnum(m_controller.filtroTransaccion())
                                                        : indexOfEnum(m_controller.filtroFrecuencia());
        if (value != 0) {
            heldIndex = value;
            held = options.at(value);
        }
        for (const QString &o : options)
            box->addItem(o);
    } else {
        const QStringList available = level == Level::grupo      ? m_controller.gruposDisponibles()
                                      : level == Level::generica ? m_controller.genericasDisponibles()
                                                                 : m_controller.especificasDisponibles();
        held = level == Level::grupo      ? m_controller.filtroGrupo()
               : level == Level::generica ? m_controller.filtroGenerica()
                                          : m_controller.filtroEspecifica();
        box->addItem(QStringLiteral("Todos"), todosSentinel);
        for (const QString &o : available)
            box->addItem(o, o);
        if (held)
            heldIndex = box->findData(*held);
        // A held text no longer offered shows the name over an empty field.
        if (available.isEmpty())
            box->setEnabled(false);
    }
    // Needed even for -1, because a combo box selects its first entry by itself when items are
    // added.
    box->setCurrentIndex(heldIndex);

    KorvanLabeledField *decorated = filterLabeledDropdownDecoration(box, false, kFilterNames[level]);
    followKorvanTheme(box, [box, height] {
        keepFixedHeight(box, height);
        const KorvanThemeData t = KorvanTheme::of(box);
        box->view()->setStyleSheet(QStringLiteral("QAbstractItemView { background: %1; border-radius: 12px; }")
                                       .arg(cssColor(t.scheme.surfaceContainerHigh)));
        box->setFont(t.text.bodyMedium.font(box));
    });
    auto *layout = new QVBoxLayout(shell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(decorated);
    // Fixed to the same height as the host row, so that the floating name is drawn inside the
    // shell and adds no height of its own.
    shell->setFixedHeight(height);

    // The name floats over the top border while a value is held.
    auto *name = new QLabel(kFilterNames[level], shell);
    name->setObjectName(QStringLiteral("economicosFloatingName"));
    followKorvanTheme(name, [name] {
        const KorvanThemeData t = KorvanTheme::of(name);
        t.text.labelSmall.withWeight(500).withColor(t.scheme.onSurfaceVariant).applyTo(name);
        name->setStyleSheet(QStringLiteral("QLabel { background: %1; padding: 0px 3px; }")
                                .arg(cssColor(t.scheme.surfaceContainerLow)));
    });
    // The label is in no layout, so it has to size and place itself. raise keeps it above the
    // decorated field, whose border it covers with its own background.
    name->adjustSize();
    name->move(10, 0);
    // Goes by the held value and not by the selected index, so a filter whose text is no longer
    // offered still shows that it is active.
    name->setVisible(held.has_value());
    name->raise();
    if (!box->isEnabled()) {
        // The effect is set on the shell, so the field and its name fade together.
        auto *dim = new QGraphicsOpacityEffect(shell);
        dim->setOpacity(0.6);
        shell->setGraphicsEffect(dim);
    }

    Q_UNUSED(compact);
    // activated reports a choice made by the user and not a setCurrentIndex from code, so building
    // a drop-down does not write to the controller.
    connect(box, &QComboBox::activated, this, [this, level, box](int index) {
        switch (level) {
        case Level::ambito:
            // The index is cast straight to the enum, which is right just as long as menuTexts
            // keeps the enum's order. Index 1 is Operación.
            m_controller.setFiltroAmbitoYReset(EconomicosListaAmbitoFiltro(index));
            break;
        case Level::transaccion:
            m_controller.setFiltroTransaccion(EconomicosListaTransaccionFiltro(index));
            break;
        case Level::frecuencia:
            m_controller.setFiltroFrecuenciaYReset(EconomicosListaFrecuenciaFiltro(index));
            break;
        default: {
            const QString value = box->itemData(index).toString();
            const std::optional<QString> text = value == todosSentinel ? std::nullopt : std::optional<QString>(value);
            if (level == Level::grupo)
                m_controller.setFiltroGrupo(text);
            else if (level == Level::generica)
                m_controller.setFiltroGenerica(text);
            else
                m_controller.setFiltroEspecifica(text);
        }
        }
        // A choice that changed nothing the controller holds leaves the field as it was.
        sync();
    });
    return shell;
}

// Brings the bar in line with the controller. It can be called at any time and as often as needed,
// because a drop-down that still matches is left alone, along with any open list or focus it has.
void EconomicosFilterHeader::sync()
{
    for (int i = 0; i < 6; ++i) {
        const Level level = Level(i);
        Slot &slot = m_slots[i];
        const QString signature = signatureOf(level);
        QWidget *host = hostFor(level);
        // The parent is checked as well as the signature: an upper drop-down belongs in a
        // different host after a switch of layout.
        if (slot.shell && slot.signature == signature && slot.shell->parentWidget() == host)
            continue;
        if (slot.shell) {
            // Later: the drop-down's own signal may be running.
            slot.shell->hide();
            // The old shell stays a child of its host until the event loop deletes it, so it is
            // hidden first and does not show beside the new one.
            slot.shell->deleteLater();
        }
        slot.shell = makeDropdown(level, m_compact, m_controlHeight);
        // Stored together with the new shell; without it the next sync would build the drop-down
        // again.
        slot.signature = signature;
        host->layout()->addWidget(slot.shell);
    }
    const QString text = searchText();
    // Decided on every run, outside the loop, because typing changes the search text without
    // touching any drop-down's signature.
    m_clearAll->setVisible(hasAnyFilterActive(text));
    placeOverlays();
}

void EconomicosFilterHeader::syncSearch(const QString &text, QLineEdit *from)
{
    // The field being typed in is left out, since setText would move its cursor to the end. The
    // other one is brought up to date so that a switch of layout shows the same text.
    for (QLineEdit *field : {m_compactSearch, wideSearchField()}) {
        if (field != from && field->text() != text) {
            // Blocks the field's signals during the copy, so that it is not taken for a new search
            // entry.
            const QSignalBlocker block(field);
            field->setText(text);
        }
    }
    // The fields are equal by now. If the controller reports the change at once, sync already
    // reads the new text from searchText.
    m_controller.setSearch(text);
    sync();
}

void EconomicosFilterHeader::clearAll()
{
    // The fields are emptied before the controller's filters: a changed signal from clearFiltros
    // runs sync, which would otherwise still find the old text and keep the clear-all button up.
    for (QLineEdit *field : {m_compactSearch, wideSearchField()}) {
        const QSignalBlocker block(field);
        field->clear();
    }
    m_controller.clearFiltros();
    m_compactSearch->clearFocus();
    setSearchExpanded(false);
    // Run explicitly so that the button also goes away when the controller had nothing to change,
    // for example after a search text of spaces.
    sync();
}

void EconomicosFilterHeader::setSearchExpanded(bool expanded)
{
    // The wish is stored even in the wide layout, where the panel stays hidden; relayout reads it
    // when the header turns compact again.
    m_searchExpanded = expanded;
    m_searchPanel->setVisible(expanded && m_compact);
    placeOverlays();
    if (expanded && m_compact) {
        const QPointer<EconomicosFilterHeader> self(this);
        // The focus waits for the next turn of the event loop, when the panel has been shown. By
        // then it may have been closed again, hence the second look at its visibility.
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible() && self->m_searchPanel->isVisible())
                self->m_compactSearch->setFocus(Qt::OtherFocusReason);
        });
    }
}

void EconomicosFilterHeader::relayout()
{
    const bool compact = !KorvanTheme::windowWidthAtLeast(this, wideFrom);
    const int height = KorvanTheme::filterLabeledControlHeight(this) - 6;
    // relayout runs on each resize, so it stops here unless the layout or the control height has
    // changed. m_laidOut lets the first call through even if the members already hold the same
    // values.
    if (m_laidOut && compact == m_compact && height == m_controlHeight)
        return;
    m_laidOut = true;
    // Both members must be set before the sync at the end, which uses them to choose hosts and to
    // build the drop-downs.
    m_compact = compact;
    m_controlHeight = height;
    const int gap = compact ? 10 : 8;
    m_boxLayout->setSpacing(gap);
    m_compactRowLayout->setSpacing(gap);
    m_secondRowLayout->setSpacing(gap);
    m_compactRow->setVisible(compact);
    m_wideRow->setVisible(!compact);
    m_searchButton->setFixedSize(height, height);
    // One pass handles position i of each row: the compact and wide hosts of upper level i, and
    // the second-row host of level 3 + i.
    for (int i = 0; i < 3; ++i) {
        static_cast<FilterHost *>(m_compactHosts[i])->setRowHeight(height);
        auto *wide = static_cast<FilterHost *>(m_wideHosts[i]);
        wide->setRowHeight(height);
        wide->setWidth(kWideWidths[i]);
        wide->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *second = static_cast<FilterHost *>(m_secondHosts[i]);
        second->setRowHeight(height);
        // In the wide layout the widths are 168, 188 and 0; in compact all three are 0 and the
        // stretch alone shares out the row.
        second->setWidth(compact ? 0 : kWideWidths[3 + i]);
        // Compact: equal shares; wide: 168, 188 and the rest.
        second->setSizePolicy(compact || i == 2 ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The stretch factors are 1, 1, 1 in compact and 0, 0, 1 in wide, so there the last
        // drop-down takes what the others leave.
        m_secondRowLayout->setStretch(i, compact || i == 2 ? 1 : 0);
        // Ignored makes the layout disregard the width hint, so the drop-downs share the row
        // equally, whatever their contents.
        static_cast<FilterHost *>(m_compactHosts[i])->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // Hides the panel without resetting m_searchExpanded, so a search left open in compact comes
    // back when the window narrows again.
    if (!compact)
        m_searchPanel->hide();
    else
        m_searchPanel->setVisible(m_searchExpanded);
    sync();
}

void EconomicosFilterHeader::placeOverlays()
{
    if (m_searchPanel->isVisible()) {
        // Panel and compact row are both children of the box, so the row's geometry can be used as
        // it is, with no mapping.
        m_searchPanel->setGeometry(m_compactRow->geometry());
        m_searchPanel->raise();
    }
    const QRect box = m_box->geometry();
    // Puts the button's centre 4 px in and 4 px down from the box's top right corner. With the 36
    // px button and a right edge at 399, x is 399 − 18 − 4 = 377. A box top at 8 would give 8 − 18
    // + 4 = −6, which is raised to 0 so the button is not cut off at the top.
    m_clearAll->move(box.right() - m_clearAll->width() / 2 - 4, std::max(0, box.top() - m_clearAll->height() / 2 + 4));
    m_clearAll->raise();
}

void EconomicosFilterHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
    // Called here as well because relayout returns early when just the width has changed, and the
    // overlays still have to follow the box.
    placeOverlays();
}

bool EconomicosFilterHeader::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The window, and with it the width that decides the layout, may not be final while the header
    // is being built. Waiting one turn of the event loop lets the layouts settle before they are
    // measured.
    if (event->type() == QEvent::Show)
        QTimer::singleShot(0, this, [self = QPointer<EconomicosFilterHeader>(this)] {
            if (self) {
                self->relayout();
                self->placeOverlays();
            }
        });
    return handled;
}
