/*
 * Builds a frameless modal calendar dialog in the colours of the current theme and offers it as a
 * coroutine that yields the chosen date. pickKorvanDate creates the dialog, which deletes itself
 * on close, and suspends until it finishes; the confirm button or activating a day accepts it, and
 * only then is the date read from the calendar. The constructor clamps the starting date and
 * registers a theme callback that restyles the calendar, and showing the dialog centres it over
 * its parent window. Two static helpers convert dates to and from ISO text.
 */
#include "widgets/korvan_date_picker.h"

#include "core/ui/dialog_wait.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString calendarStyleSheet(const KorvanColorScheme &s)
{
    using korvan_color::cssColor;
    // All six colours go into one arg() call, so the placeholders follow the argument order: %1 is
    // onSurface, %2 surfaceContainerHigh, %3 primary, %4 outline, %5 onSurface at 0.08 alpha for
    // hover, and %6 onPrimary. Inserting a colour in the middle shifts the numbers after it.
    return QStringLiteral(
               "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: %2; }"
               "QCalendarWidget QToolButton { color: %1; background: transparent; border: none; padding: 6px;"
               " font-weight: 600; }"
               "QCalendarWidget QToolButton:hover { background: %5; border-radius: 10px; }"
               "QCalendarWidget QMenu { background: %2; color: %1; }"
               "QCalendarWidget QSpinBox { background: %2; color: %1; border: 1px solid %4; border-radius: 8px; }"
               "QCalendarWidget QTableView { background-color: %2; border: none; color: %1;"
               " selection-background-color: %3; selection-color: %6; outline: 0; }"
               // The application's item padding and selected look are for lists, not a day grid.
               "QCalendarWidget QTableView::item { padding: 0; background: transparent; border: none; }"
               "QCalendarWidget QTableView::item:hover:!selected { background: %5; border-radius: 10px; }"
               "QCalendarWidget QTableView::item:selected { background: %3; color: %6; border-radius: 10px; }")
        .arg(cssColor(s.onSurface), cssColor(s.surfaceContainerHigh), cssColor(s.primary), cssColor(s.outline),
             cssColor(korvan_color::withAlpha(s.onSurface, 0.08)), cssColor(s.onPrimary));
}

} // namespace

KorvanDatePicker::KorvanDatePicker(QWidget *context, const KorvanDatePickerOptions &options)
    : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_calendar(new QCalendarWidget)
    , m_help(new QLabel(options.helpText))
    , m_cancel(new QPushButton(QStringLiteral("Cancelar")))
    , m_confirm(new QPushButton(options.confirmLabel))
{
    setObjectName(QStringLiteral("KorvanDatePicker"));
    setModal(true);
    // The window has no frame and leaves a margin around its surface; translucency lets what lies
    // behind show through there instead of an opaque rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(options.helpText.isEmpty() ? QStringLiteral("Elegir fecha") : options.helpText);

    m_calendar->setLocale(QLocale(QLocale::Spanish, QLocale::Peru));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    // QCalendarWidget ignores this call when either end is invalid, so a range takes effect only
    // with both dates given.
    m_calendar->setDateRange(options.first, options.last);
    // An invalid initial date starts at the first one, then each valid bound is applied: with a
    // range of 10 to 20 March, 25 March becomes 20 March and 2 March becomes 10 March.
    QDate initial = options.initial.isValid() ? options.initial : options.first;
    if (options.first.isValid() && initial < options.first)
        initial = options.first;
    if (options.last.isValid() && initial > options.last)
        initial = options.last;
    m_calendar->setSelectedDate(initial);
    m_calendar->setMinimumSize(300, 260);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_help->setWordWrap(true);
    m_help->setVisible(!options.helpText.isEmpty());
    column->addWidget(m_help);
    column->addWidget(m_calendar, 1);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("datePickerCancel"));
    m_confirm->setObjectName(QStringLiteral("datePickerConfirm"));
    setKorvanStyleVariant(m_cancel, KorvanStyleVariant::textButton);
    setKorvanStyleVariant(m_confirm, KorvanStyleVariant::filledButton);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    // Enter confirms the selected day when no other button has taken the default role.
    m_confirm->setDefault(true);

    auto *surface = new KorvanSurface(body, QMargins(24, 20, 24, 16), &korvanDialogSurfaceLook);
    auto *outer = new QVBoxLayout(this);
    // Room for the surface's shadow.
    outer->setContentsMargins(16, 12, 16, 24);
    outer->addWidget(surface);

    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        t.text.labelLarge.withColor(t.scheme.onSurfaceVariant).applyTo(m_help);
        m_calendar->setStyleSheet(calendarStyleSheet(t.scheme));
        if (auto *days = m_calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"))) {
            // Days of the months around this one are drawn in the disabled text colour,
            // which the style sheet's text colour would otherwise cover.
            days->ensurePolished();
            // Copied after the style sheet is set and the view polished, so the copy holds the
            // sheet's colours and just the disabled text entry is replaced.
            QPalette palette = days->palette();
            palette.setColor(QPalette::Disabled, QPalette::Text, korvan_color::withAlpha(t.scheme.onSurface, 0.38));
            days->setPalette(palette);
        }
        // These object names are internal to QCalendarWidget, so each lookup is checked for null;
        // if a name is not found, that arrow keeps its stock icon.
        const std::pair<const char *, const char *> arrows[] = {{"qt_calendar_prevmonth", "chevron_left"},
                                                                {"qt_calendar_nextmonth", "chevron_right"}};
        for (const auto &[name, icon] : arrows)
            if (auto *button = m_calendar->findChild<QToolButton *>(QLatin1String(name)))
                button->setIcon(MaterialIcons::icon(QLatin1String(icon), t.scheme.onSurface));
        // QCalendarWidget paints Saturday and Sunday in red by default; these formats give them
        // the same colour as the other days.
        QTextCharFormat weekend;
        weekend.setForeground(t.scheme.onSurface);
        m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
        m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
        QTextCharFormat header;
        header.setForeground(t.scheme.onSurfaceVariant);
        m_calendar->setHeaderTextFormat(header);
    });

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    // A double click picks the day at once.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
}

QDate KorvanDatePicker::selectedDate() const
{
    return m_calendar->selectedDate();
}

QString KorvanDatePicker::isoText(const QDate &date)
{
    // Width 4 or 2, base 10 and a '0' fill give the padding: 5 March 2024 becomes 2024-03-05.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QDate> KorvanDatePicker::fromIsoText(const QString &text)
{
    // Qt's ISO parser can read a date off the front of a longer text such as 2024-03-05T10:00, so
    // the length is checked before parsing.
    if (text.size() != 10)
        return std::nullopt;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // A text of the right length can still name no real day: 2024-02-30 gives an invalid date and
    // so returns none.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void KorvanDatePicker::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    place();
}

void KorvanDatePicker::place()
{
    adjustSize();
    const QWidget *host = parentWidget();
    if (!host)
        return;
    // The parent is a top-level window, so its geometry is in screen coordinates, as move()
    // expects for a dialog. A 360x440 picker over a 1000x800 window at (100, 50) has the centre
    // (599, 449) and goes to (419, 229). The size is cut to the window's, so the picker does not
    // outgrow it.
    const QRect frame = host->geometry();
    const QSize size = sizeHint().boundedTo(frame.size());
    resize(size);
    move(frame.center() - QPoint(size.width() / 2, size.height() / 2));
}

QCoro::Task<std::optional<QDate>> pickKorvanDate(QWidget *context, KorvanDatePickerOptions options)
{
    auto *picker = new KorvanDatePicker(context, options);
    // Nothing here deletes the picker explicitly; closing does, also when there is no parent
    // window to own it.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<KorvanDatePicker> asked(picker);
    // Resumed inside finished(): the picker still exists when it answered;
    // none when it goes with its window.
    const int code = co_await askDialog(picker, QDialog::Rejected);
    // The pointer is tested as well as the code, since the picker may have been destroyed along
    // with its window during the wait.
    if (code != QDialog::Accepted || !asked)
        co_return std::nullopt;
    co_return asked->selectedDate();
}
