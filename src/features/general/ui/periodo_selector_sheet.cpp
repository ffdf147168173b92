#include "features/general/ui/periodo_selector_sheet.h"

#include "features/general/ui/periodo_wheel.h"

#include "core/time/clock.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QCheckBox>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace {

using korvan_color::withAlpha;

// Position i holds month i + 1. The month wheel shows the list in this order and its handler adds
// 1 to the index, so the order must stay that of the calendar.
const QStringList &monthNames()
{
    static const QStringList names{
        QStringLiteral("Enero"),   QStringLiteral("Febrero"),   QStringLiteral("Marzo"),     QStringLiteral("Abril"),
        QStringLiteral("Mayo"),    QStringLiteral("Junio"),     QStringLiteral("Julio"),     QStringLiteral("Agosto"),
        QStringLiteral("Septiembre"), QStringLiteral("Octubre"), QStringLiteral("Noviembre"), QStringLiteral("Diciembre")};
    return names;
}

// The app clock's instant turned into a local date, so near midnight the month follows the user's
// time zone rather than UTC.
QDate today()
{
    return appClock().nowUtc().toLocalTime().date();
}

// Takes one optional sign followed by digits and nothing else: "07" gives 7, while "", "-", " 7"
// and "7a" give nothing. The digit loop settles the form, which leaves toInt() to refuse only
// numbers too large for an int.
std::optional<int> strictInt(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const int start = (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+')) ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (int i = start; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Keeps the first occurrence of each month and the order of the list. The constructor relies on it
// to tell one month given twice from two months.
QStringList distinct(const QStringList &list)
{
    QStringList out;
    for (const QString &m : list)
        if (!out.contains(m))
            out.append(m);
    return out;
}

// The box behind both wheels: a highlight band one item high across the
// selected row and a 1 px divider between the wheels. Keeps the "+" button on
// the month wheel's trailing edge.
class WheelBox : public QWidget
{
public:
    WheelBox(int itemHeight, int addInset, QWidget *parent)
        : QWidget(parent)
        , m_itemHeight(itemHeight)
        , m_addInset(addInset)
    {
        followKorvanTheme(this, [this] { update(); });
    }

    // Filled in by buildWheels() once the wheels exist; until then they are null, so painting and
    // placeAdd() check them. `add` stays null when a single month is chosen.
    QWidget *year = nullptr;
    QWidget *month = nullptr;
    QWidget *add = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        placeAdd();
    }
    bool event(QEvent *e) override
    {
        // The move waits for the next turn of the event loop, so it reads the month wheel's
        // geometry after this event has been dealt with. With the box as the timer's context, the
        // call is dropped if the box is destroyed first.
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { placeAdd(); });
        return QWidget::event(e);
    }

    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData theme = KorvanTheme::of(this);
        const KorvanColorScheme &s = theme.scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred vertically: in a box 160 high with 42 px items the band runs from 59 to 101, and
        // in a compact one, 112 high with 32 px items, from 40 to 72.
        const QRectF band(0, (height() - m_itemHeight) / 2.0, width(), m_itemHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(s.primary, theme.dark ? 0.18 : 0.10));
        p.drawRoundedRect(band.adjusted(2, 0, -2, 0), 12, 12);
        if (year && month) {
            // QRect::right() is the last pixel inside the rectangle. With the year wheel ending at
            // pixel 99 and the month wheel starting at 101, this gives 100.5, the middle of the
            // free pixel column, so the antialiased 1 px line is not smeared over two columns.
            const double x = (year->geometry().right() + month->geometry().left()) / 2.0 + 0.5;
            p.setPen(QPen(withAlpha(s.outlineVariant, 0.8), 1));
            p.drawLine(QPointF(x, 8), QPointF(x, height() - 8));
        }
    }

private:
    void placeAdd()
    {
        if (!add || !month)
            return;
        const QSize size = add->size();
        const QRect m = month->geometry();
        // The + 1 turns the last inner pixel into the real right edge before the inset and the
        // button's own width are taken off. The button is not in the layout, so nothing else
        // positions it.
        add->move(m.right() + 1 - m_addInset - size.width(), (height() - size.height()) / 2);
        add->raise();
    }

    int m_itemHeight;
    int m_addInset;
};

} // namespace

// Newest year first, so the first entry is also the upper limit that seedRuedaDesdeMes() checks
// against. A clock behind minimumLastYear does not shorten the wheel at that end.
QList<int> PeriodoSelectorSheet::yearsOnWheel()
{
    const int last = std::max(minimumLastYear, today().year());
    QList<int> years;
    for (int y = last; y >= firstYear; --y)
        years.append(y);
    return years;
}

// `config` is moved from in the initialiser list, so the body reads m_config only.
PeriodoSelectorSheet::PeriodoSelectorSheet(PeriodoSelectorSheetConfig config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_years(yearsOnWheel())
    , m_vistaAcumulada(m_config.vistaAcumulada)
{
    bool scrollAfterFirstFrame = false;
    if (m_config.multiMes) {
        // Two or more different months become pending chips, while a single one only positions the
        // wheels. So opening with {"2026-02"} and turning the wheel to March applies March alone,
        // instead of adding it to February.
        const QStringList initial = distinct(m_config.mesesIniciales.value_or(QStringList()));
        if (initial.size() >= 2)
            m_pending = initial;
        if (initial.size() == 1)
            seedRuedaDesdeMes(initial.first());
        else if (initial.isEmpty())
            seedRuedaDesdeMes(std::nullopt);
        else
            seedRuedaDesdeMes(*std::max_element(initial.cbegin(), initial.cend()));
        // The newest month is the one the wheels stand on, and the strip is scrolled to its chip.
        // The largest text is the newest month because "yyyy-MM" is padded with zeros.
        if (m_pending.size() > 1) {
            m_lastAdded = *std::max_element(m_pending.cbegin(), m_pending.cend());
            scrollAfterFirstFrame = true;
        }
    } else {
        seedRuedaDesdeMes(m_config.mesInicial);
    }

    const bool c = m_config.compacto;
    setMinimumWidth(320);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(c ? 12 : 16, c ? 10 : 14, c ? 12 : 16, c ? 12 : 16);
    column->setSpacing(c ? 8 : 12);
    buildHeader(column);
    buildWheels(column);
    buildChipStrip(column);
    buildButtons(column);

    // Needs the strip and "+" to have been built. In single-month mode both calls return at once,
    // as neither widget exists.
    rebuildChips();
    refreshAddButton();
    followKorvanTheme(this, [this] { applyTheme(); });
    if (scrollAfterFirstFrame)
        scrollChipIntoView();
}

// Starts from the current month and then replaces year and month independently, each only if it
// parses and is in range. "2026-00" therefore sets the year to 2026 and leaves today's month. A
// seed of six characters or fewer, such as "2026-3", is ignored altogether.
void PeriodoSelectorSheet::seedRuedaDesdeMes(const std::optional<QString> &seed)
{
    const QDate now = today();
    m_selectedYear = now.year();
    m_selectedMonth = now.month();
    if (!seed || seed->size() <= 6 || !seed->contains(QLatin1Char('-')))
        return;
    const QStringList parts = seed->split(QLatin1Char('-'));
    const std::optional<int> year = strictInt(parts.value(0));
    const std::optional<int> month = strictInt(parts.value(1));
    if (year && *year >= firstYear && *year <= m_years.first())
        m_selectedYear = *year;
    if (month && *month >= 1 && *month <= 12)
        m_selectedMonth = *month;
}

// The zero padding makes text order equal to calendar order: March 2026 is "2026-03", which sorts
// before "2026-11". Sorting the chips and finding the newest month both depend on it.
QString PeriodoSelectorSheet::mesRueda() const
{
    return QString::number(m_selectedYear) + QLatin1Char('-') + QStringLiteral("%1").arg(m_selectedMonth, 2, 10, QLatin1Char('0'));
}

// Sorts a copy for display. m_pending itself keeps the order in which months were added, and
// aplicar() passes it on in that order.
QStringList PeriodoSelectorSheet::pendingSorted() const
{
    QStringList sorted = m_pending;
    sorted.sort();
    return sorted;
}

void PeriodoSelectorSheet::buildHeader(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_title = new QLabel(QStringLiteral("Seleccionar periodo"), this);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    // The switch and the close button share the same place, so the header has one or the other.
    // The pointers of the variant not built are not set here, and applyTheme() checks the label
    // before using it.
    if (m_config.showVistaAcumuladaToggle) {
        auto *box = new QWidget(this);
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        m_acumuladoLabel = new QLabel(QStringLiteral("Acumulado"), box);
        m_acumuladoSwitch = new QCheckBox(box);
        setKorvanStyleVariant(m_acumuladoSwitch, KorvanStyleVariant::switchToggle);
        m_acumuladoSwitch->setAccessibleName(QStringLiteral("Acumulado"));
        // Set before the signal is connected, so showing the initial state does not call
        // onVistaAcumuladaChanged.
        m_acumuladoSwitch->setChecked(m_vistaAcumulada);
        col->addWidget(m_acumuladoLabel, 0, Qt::AlignRight);
        col->addWidget(m_acumuladoSwitch, 0, Qt::AlignRight);
        connect(m_acumuladoSwitch, &QCheckBox::toggled, this, [this](bool on) {
            // The field comes first because applyTheme() picks the label's colour from it, and the
            // caller hears of the change last, when the sheet already shows it.
            m_vistaAcumulada = on;
            applyTheme();
            if (m_config.onVistaAcumuladaChanged)
                m_config.onVistaAcumuladaChanged(on);
        });
        row->addWidget(box, 0, Qt::AlignRight | Qt::AlignVCenter);
    } else {
        m_closeButton = new QToolButton(this);
        m_closeButton->setAutoRaise(true);
        m_closeButton->setToolTip(QStringLiteral("Cerrar"));
        m_closeButton->setAccessibleName(QStringLiteral("Cerrar"));
        m_closeButton->setIcon(MaterialIcons::icon(QStringLiteral("close"), QPalette::WindowText));
        m_closeButton->setIconSize(QSize(20, 20));
        connect(m_closeButton, &QToolButton::clicked, this, [this] {
            if (m_config.onCerrar)
                m_config.onCerrar();
        });
        row->addWidget(m_closeButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    column->addLayout(row);
}

void PeriodoSelectorSheet::buildWheels(QVBoxLayout *column)
{
    const bool c = m_config.compacto;
    const int itemHeight = c ? 32 : 42;
    auto *box = new WheelBox(itemHeight, c ? 4 : 8, this);
    m_wheelBox = box;
    box->setFixedHeight(c ? 112 : 160);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // The single pixel between the wheels is where WheelBox draws its divider.
    row->setSpacing(1);

    QStringList yearTexts;
    for (int y : m_years)
        yearTexts.append(QString::number(y));
    m_yearWheel = new PeriodoWheel(yearTexts, itemHeight, c, box);
    m_yearWheel->setAccessibleName(QStringLiteral("Año"));
    m_monthWheel = new PeriodoWheel(monthNames(), itemHeight, c, box);
    m_monthWheel->setAccessibleName(QStringLiteral("Mes"));
    row->addWidget(m_yearWheel, 2);
    row->addWidget(m_monthWheel, 3);
    box->year = m_yearWheel;
    box->month = m_monthWheel;

    // A year off the wheel (a clock before 2018) starts it at its first entry.
    const int yearIndex = m_years.indexOf(m_selectedYear);
    if (yearIndex < 0)
        m_selectedYear = m_years.first();
    // Both wheels are positioned before their signals are connected, so the handlers below run
    // only for later changes. The index comes from m_selectedYear, and the fallback above keeps
    // that field equal to the row shown.
    m_yearWheel->setCurrentIndex(std::max(0, yearIndex));
    m_monthWheel->setCurrentIndex(std::clamp(m_selectedMonth - 1, 0, 11));

    connect(m_yearWheel, &PeriodoWheel::currentIndexChanged, this, [this](int i) {
        // An index outside the list leaves the year as it was.
        m_selectedYear = m_years.value(i, m_selectedYear);
        // Whether "+" is enabled depends on the month under the wheels, so it has to be checked
        // again on each turn of either one.
        refreshAddButton();
    });
    connect(m_monthWheel, &PeriodoWheel::currentIndexChanged, this, [this](int i) {
        m_selectedMonth = i + 1;
        refreshAddButton();
    });

    if (m_config.multiMes) {
        m_addButton = new QToolButton(box);
        const int size = c ? 26 : 30;
        m_addButton->setFixedSize(size, size);
        m_addButton->setIconSize(QSize(size - 10, size - 10));
        m_addButton->setAccessibleName(QStringLiteral("Agregar mes"));
        connect(m_addButton, &QToolButton::clicked, this, [this] { agregarMesRueda(); });
        box->add = m_addButton;
    }
    column->addWidget(box);
}

// In single-month mode no strip is made and m_chipStrip stays null, which is what rebuildChips(),
// scrollChipIntoView() and eventFilter() test for.
void PeriodoSelectorSheet::buildChipStrip(QVBoxLayout *column)
{
    if (!m_config.multiMes)
        return;
    const bool c = m_config.compacto;
    m_chipStrip = new QScrollArea(this);
    m_chipStrip->setFixedHeight(c ? 30 : 32);
    m_chipStrip->setFrameShape(QFrame::NoFrame);
    m_chipStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipStrip->setWidgetResizable(true);
    m_chipStrip->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_chipStrip->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_chipStrip);
    m_chipRow = new QHBoxLayout(content);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(c ? 4 : 6);
    m_chipRow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_chipStrip->setWidget(content);
    // Wheel events reach the viewport, not the scroll area, so the filter goes there. Qt calls the
    // filter installed last first, so this one sees the event ahead of the scroll area's own.
    m_chipStrip->viewport()->installEventFilter(this);
    // Dragging with mouse, touch or pen scrolls the strip, stopping at its ends.
    QScroller::grabGesture(m_chipStrip->viewport(), QScroller::LeftMouseButtonGesture);
    QScrollerProperties props = QScroller::scroller(m_chipStrip->viewport())->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    // scrollerProperties() returned a copy, so the changed policies take effect only once they are
    // set back.
    QScroller::scroller(m_chipStrip->viewport())->setScrollerProperties(props);

    // One animation is reused for every scroll, so a new target or a turn of the mouse wheel can
    // stop the one in progress.
    m_chipScroll = new QVariantAnimation(this);
    m_chipScroll->setDuration(chipScrollDurationMs);
    m_chipScroll->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_chipScroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_chipStrip->horizontalScrollBar()->setValue(v.toInt()); });
    column->addWidget(m_chipStrip);
}

void PeriodoSelectorSheet::buildButtons(QVBoxLayout *column)
{
    const int height = m_config.compacto ? 36 : 40;
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(m_config.compacto ? 8 : 10);
    if (m_config.permitirTodos) {
        m_todosButton = new QPushButton(QStringLiteral("Todos"), this);
        setKorvanStyleVariant(m_todosButton, KorvanStyleVariant::outlinedButton);
        m_todosButton->setFixedHeight(height);
        connect(m_todosButton, &QPushButton::clicked, this, [this] { todos(); });
        // Without stretch this button keeps its natural width, and "Aplicar" takes the rest of the
        // row, or all of it when this one is left out.
        row->addWidget(m_todosButton, 0);
    }
    m_applyButton = new QPushButton(QStringLiteral("Aplicar"), this);
    setKorvanStyleVariant(m_applyButton, KorvanStyleVariant::filledButton);
    m_applyButton->setFixedHeight(height);
    m_applyButton->setDefault(true);
    connect(m_applyButton, &QPushButton::clicked, this, [this] { aplicar(); });
    row->addWidget(m_applyButton, 1);
    column->addLayout(row);
}

// A month already pending is not added twice, but it still becomes the last added, so the strip
// scrolls to its chip.
void PeriodoSelectorSheet::agregarMesRueda()
{
    const QString mes = mesRueda();
    if (!m_pending.contains(mes))
        m_pending.append(mes);
    m_lastAdded = mes;
    rebuildChips();
    refreshAddButton();
    scrollChipIntoView();
}

// Forgetting m_lastAdded makes a scroll still waiting for this month end without moving. Once the
// last chip is gone the strip hides and aplicar() goes back to the month under the wheels.
// Removing the month the wheels stand on enables "+" again.
void PeriodoSelectorSheet::quitarMes(const QString &mes)
{
    m_pending.removeAll(mes);
    if (m_lastAdded == mes)
        m_lastAdded.reset();
    rebuildChips();
    refreshAddButton();
}

// The cross is the only tool button in a chip, so a search by type finds it. Null when the month
// has no chip.
QToolButton *PeriodoSelectorSheet::chipCloseButton(const QString &mes) const
{
    QWidget *chip = chipFor(mes);
    return chip ? chip->findChild<QToolButton *>() : nullptr;
}

// Throws all chips away and makes them again from the sorted months, so a month added late still
// lands in its calendar place.
void PeriodoSelectorSheet::rebuildChips()
{
    if (!m_chipStrip)
        return;
    // A chip already destroyed with its parent reads as null through the QPointer, and deleting
    // null does nothing.
    for (const QPointer<QWidget> &chip : std::as_const(m_chips))
        delete chip.data();
    m_chips.clear();
    const bool c = m_config.compacto;
    for (const QString &mes : pendingSorted()) {
        auto *chip = new QFrame(m_chipStrip->widget());
        chip->setObjectName(QStringLiteral("periodoMesChip"));
        chip->setFixedHeight(c ? 26 : 28);
        auto *layout = new QHBoxLayout(chip);
        layout->setContentsMargins(10, 0, 4, 0);
        layout->setSpacing(2);
        auto *label = new QLabel(formatMesChipLabel(mes), chip);
        auto *close = new QToolButton(chip);
        close->setAutoRaise(true);
        close->setIconSize(QSize(14, 14));
        close->setFixedSize(20, 20);
        close->setAccessibleName(QStringLiteral("Quitar ") + formatMesChipLabel(mes));
        // The month is captured by value because the list being looped over is a temporary that
        // ends with the loop.
        connect(close, &QToolButton::clicked, this, [this, mes] { quitarMes(mes); });
        layout->addWidget(label);
        layout->addWidget(close);
        m_chipRow->addWidget(chip);
        m_chips.insert(mes, chip);
    }
    m_chipStrip->setVisible(!m_pending.isEmpty());
    // New chips have neither colours nor a cross icon until this pass, as applyTheme() sets both
    // from m_chips.
    applyTheme();
}

void PeriodoSelectorSheet::refreshAddButton()
{
    if (!m_addButton)
        return;
    const bool pending = m_pending.contains(mesRueda());
    // Must come before applyTheme(), which reads the enabled state to choose between the "add" and
    // "check" icons and their colours.
    m_addButton->setEnabled(!pending);
    m_addButton->setToolTip(pending ? QString() : QStringLiteral("Agregar mes"));
    applyTheme();
}

// Brings the chip of m_lastAdded to the middle of the strip. With no usable chip geometry and
// nothing to scroll yet, it tries again on the next turn of the event loop until attemptsLeft runs
// out.
void PeriodoSelectorSheet::scrollChipIntoView(int attemptsLeft)
{
    if (!m_lastAdded || !m_chipStrip)
        return;
    // After the next frame, once the chip row has its geometry.
    QTimer::singleShot(0, this, [this, attemptsLeft] {
        // Checked again because the month may have been removed between asking for the scroll and
        // this call.
        if (!m_lastAdded || !m_chipStrip)
            return;
        QScrollBar *bar = m_chipStrip->horizontalScrollBar();
        // Forces the pending layout, so the chip positions read below are current.
        if (QWidget *content = m_chipStrip->widget())
            content->layout()->activate();
        QWidget *chip = chipFor(*m_lastAdded);
        int target = -1;
        if (chip && chip->width() > 0 && chip->isVisibleTo(m_chipStrip)) {
            // A chip centred at x = 300 in a viewport 200 wide gives 200, which puts the chip in
            // the middle. Chips near either end give values outside the bar's range, and the clamp
            // below brings them back to it.
            target = chip->geometry().center().x() - m_chipStrip->viewport()->width() / 2;
        } else if (bar->maximum() > 0) {
            // The chip has no usable geometry but the strip can scroll, so its place is estimated
            // from its position in sorted order, at chipIndexWidth per chip.
            const int index = pendingSorted().indexOf(*m_lastAdded);
            if (index < 0)
                return;
            target = index * chipIndexWidth;
        } else {
            if (attemptsLeft > 0)
                scrollChipIntoView(attemptsLeft - 1);
            return;
        }
        target = std::clamp(target, bar->minimum(), bar->maximum());
        // Start and end are replaced only after stopping, and the start is the bar's present
        // value, so a scroll interrupted halfway continues from where it is.
        m_chipScroll->stop();
        m_chipScroll->setStartValue(bar->value());
        m_chipScroll->setEndValue(target);
        m_chipScroll->start();
    });
}

bool PeriodoSelectorSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Turns wheel movement over the chips into sideways scrolling, so an ordinary vertical wheel
    // works too.
    if (m_chipStrip && watched == m_chipStrip->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // Pixel deltas are used as they come when the device reports them. Otherwise the angle is
        // halved: a usual notch of 120 moves the strip 60 px.
        int dx = !pixels.isNull() ? pixels.x() : angle.x() / 2;
        int dy = !pixels.isNull() ? pixels.y() : angle.y() / 2;
        // Qt's deltas are positive when the content should move right or down.
        onChipsPointerScroll(-(dx != 0 ? dx : dy));
        // Consumes the event, so the scroll area does not handle the same turn a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PeriodoSelectorSheet::onChipsPointerScroll(int delta)
{
    QScrollBar *bar = m_chipStrip->horizontalScrollBar();
    // A running animation would set the bar again on its next step and undo the user's scroll.
    m_chipScroll->stop();
    bar->setValue(std::clamp(bar->value() + delta, bar->minimum(), bar->maximum()));
}

// A single-month sheet reports the wheels' month. A multi-month one always reports a list, of one
// entry when nothing was added with "+", and once there are chips the wheels' month counts only if
// it is among them.
void PeriodoSelectorSheet::aplicar()
{
    if (!m_config.multiMes) {
        if (m_config.onMesSeleccionado)
            m_config.onMesSeleccionado(mesRueda());
        return;
    }
    if (!m_config.onMesesAplicados)
        return;
    // Only the months added with "+" count once there are any.
    if (m_pending.isEmpty())
        m_config.onMesesAplicados(QStringList{mesRueda()});
    else
        m_config.onMesesAplicados(m_pending);
}

void PeriodoSelectorSheet::todos()
{
    if (m_config.multiMes) {
        if (m_config.onMesesAplicados)
            m_config.onMesesAplicados(std::nullopt);
        return;
    }
    if (!m_config.onMesSeleccionado)
        return;
    // Keeps the year on the wheel as month zero, for example "2026-00". Given back as mesInicial,
    // it restores that year, since seedRuedaDesdeMes() rejects only the month part.
    if (m_config.todosCodificaAnio)
        m_config.onMesSeleccionado(QString::number(m_selectedYear) + QStringLiteral("-00"));
    else
        m_config.onMesSeleccionado(std::nullopt);
}

// Runs on theme changes and also after chips, "+" or the switch change, so it must be repeatable.
// It also runs during construction and with widgets that some configurations leave out, hence the
// null checks.
void PeriodoSelectorSheet::applyTheme()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const KorvanColorScheme &s = theme.scheme;
    const bool c = m_config.compacto;
    if (m_title)
        theme.text.titleMedium.withSize(c ? 15 : 16).withWeight(700).withColor(s.onSurface).applyTo(m_title);
    if (m_acumuladoLabel)
        theme.text.labelSmall.withWeight(600)
            .withColor(m_vistaAcumulada ? s.primary : s.onSurfaceVariant)
            .applyTo(m_acumuladoLabel);
    if (m_addButton) {
        const bool enabled = m_addButton->isEnabled();
        const QColor fill = enabled ? s.primaryContainer : withAlpha(s.onSurface, 0.08);
        const QColor fg = enabled ? s.onPrimaryContainer : withAlpha(s.onSurfaceVariant, 0.7);
        m_addButton->setIcon(MaterialIcons::icon(enabled ? QStringLiteral("add") : QStringLiteral("check"), fg));
        // Half the width as radius makes the button a circle: 13 px for the compact 26, 15 for 30.
        // The hover colour is worked out beforehand, by laying 8 % of the icon colour over the
        // fill.
        m_addButton->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: none; border-radius: %2px; }"
                                                  "QToolButton:hover { background-color: %3; }")
                                       .arg(korvan_color::cssColor(fill))
                                       .arg(m_addButton->width() / 2)
                                       .arg(korvan_color::cssColor(korvan_color::compositeOver(withAlpha(fg, 0.08), fill))));
    }
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        QWidget *chip = it.value();
        if (!chip)
            continue;
        // The selector names the chip's object because QLabel is a QFrame too: a plain QFrame rule
        // would also draw the border around the label inside.
        chip->setStyleSheet(QStringLiteral("QFrame#periodoMesChip { background-color: %1; border: 1px solid %2;"
                                           " border-radius: %3px; }")
                                .arg(korvan_color::cssColor(withAlpha(s.primaryContainer, theme.dark ? 0.55 : 0.7)))
                                .arg(korvan_color::cssColor(withAlpha(s.primary, 0.35)))
                                .arg(chip->height() / 2));
        if (auto *label = chip->findChild<QLabel *>())
            theme.text.labelMedium.withWeight(600).withColor(s.onPrimaryContainer).applyTo(label);
        // The icon is made with a fixed colour, so a theme change needs a new one.
        if (auto *close = chip->findChild<QToolButton *>())
            close->setIcon(MaterialIcons::icon(QStringLiteral("close"), s.onPrimaryContainer));
    }
}
