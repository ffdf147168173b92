/*
 * Reads, shows and edits an optional date in a text field with a calendar. Typed text stays apart
 * from the stored value, marked by m_typing, until Enter, a press outside or a focus change sends
 * it through commitManualText, which stores it, clears the value or restores the old text. The
 * calendar runs as a coroutine from startPicker and stores its result directly, while m_picking
 * holds off a second calendar and the commit on focus loss. The changed signal reports what either
 * path accepts; setValue stays silent.
 */
#include "features/modules/servicios/ui/servicio_sheet_date_field.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/dia_mes_anio.h"
#include "core/time/clock.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/module_sheet_fields.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// 1,825 days.
constexpr qint64 kPickerAheadSeconds = 157680000;

// Blanks and one "+" around a part are allowed; the shared reader wants bare digits.
QString bareDatePart(const QString &part)
{
    QString out = part.trimmed();
    if (out.startsWith(QLatin1Char('+')))
        out = out.mid(1).trimmed();
    return out;
}

QToolButton *dateFieldTrailingButton()
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("abrirCalendario"));
    button->setToolTip(QStringLiteral("Abrir calendario"));
    button->setAccessibleName(QStringLiteral("Abrir calendario"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(20, 20));
    // As the button takes no focus, a click on it does not pull focus from the text and commit a
    // half-typed date before the calendar opens.
    button->setFocusPolicy(Qt::NoFocus);
    followKorvanTheme(button, [button] {
        button->setIcon(MaterialIcons::icon(QStringLiteral("calendar_month_outlined"),
                                            KorvanTheme::of(button).scheme.onSurfaceVariant));
    });
    return button;
}

} // namespace

std::optional<QDate> parseSheetNullableDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Mixed separators such as "5-2/2024" still give three parts. A leading minus counts as a
    // separator too, so "-5/2/2024" gives four parts and no date.
    QStringList parts = QString(trimmed).replace(QLatin1Char('-'), QLatin1Char('/')).split(QLatin1Char('/'));
    if (parts.size() != 3)
        return std::nullopt;
    for (QString &part : parts)
        part = bareDatePart(part);
    return parseDiaMesAnio(parts.join(QLatin1Char('/')));
}

QDate clampDateForMaterialPicker(const QDate &first, const QDate &last, const QDate &date)
{
    if (date < first)
        return first;
    if (date > last)
        return last;
    return date;
}

QString sheetNullableDateText(const std::optional<QDate> &date)
{
    if (!date || !date->isValid())
        return {};
    return KorvanDatePicker::isoText(*date);
}

SheetNullableDateFormField::SheetNullableDateFormField(const QString &label, std::optional<QDate> value, bool enabled,
                                                       bool unSoloIcono, Formatter formatter, QWidget *parent)
    : QWidget(parent)
    , m_formatter(std::move(formatter))
    , m_value(value)
    , m_enabled(enabled)
    , m_edit(new QLineEdit)
{
    m_edit->setObjectName(QStringLiteral("fechaTexto"));
    m_edit->setText(m_formatter(m_value));
    if (!unSoloIcono)
        m_trailing = dateFieldTrailingButton();
    ModuleMasterSheetInputOptions options;
    options.isDense = true;
    options.contentPadding = QMargins(12, 10, 12, 10);
    options.prefixIcon = QStringLiteral("calendar_month_outlined");
    options.suffixIcon = m_trailing;
    m_decorated = moduleMasterSheetInputDecoration(m_edit, label, options);
    m_leading = m_edit->findChild<QLabel *>(QStringLiteral("fieldPrefix"));
    if (m_leading) {
        m_leading->setCursor(Qt::PointingHandCursor);
        m_leading->installEventFilter(this);
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_decorated);
    setFocusProxy(m_edit);

    // textEdited fires for the user's edits only, so the setText in showText does not mark the
    // field as being typed in.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (m_enabled)
            m_typing = true;
    });
    connect(m_edit, &QLineEdit::returnPressed, this, &SheetNullableDateFormField::commitManualText);
    if (m_trailing)
        connect(m_trailing, &QToolButton::clicked, this, &SheetNullableDateFormField::startPicker);
    m_edit->installEventFilter(this);
    applyEnabled();
}

SheetNullableDateFormField::~SheetNullableDateFormField()
{
    // The field may go while its text has the focus and the application filter is still installed;
    // removing one that is not installed does nothing.
    qApp->removeEventFilter(this);
}

void SheetNullableDateFormField::setValue(std::optional<QDate> value)
{
    // Emits nothing, so a form can hand back the value it just heard through changed without a
    // loop. During typing the value is still replaced, and a later revertToValue shows the new
    // one.
    if (value == m_value)
        return;
    m_value = value;
    if (!m_typing)
        showText(m_formatter(m_value));
}

void SheetNullableDateFormField::setFieldEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    applyEnabled();
}

void SheetNullableDateFormField::applyEnabled()
{
    // A read-only line edit still takes focus and clicks, which is why startPicker and
    // commitManualText check m_enabled themselves.
    m_edit->setReadOnly(!m_enabled);
    m_edit->setPlaceholderText(m_enabled ? QStringLiteral("dd/mm/aaaa") : QString());
    if (m_trailing)
        m_trailing->setVisible(m_enabled);
    if (m_leading)
        m_leading->setCursor(m_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The trailing button's room is kept only while it shows.
    const QMargins margins = m_edit->textMargins();
    // The 28-pixel button gives a right margin of 32; the other three sides keep their current
    // margins.
    m_edit->setTextMargins(margins.left(), margins.top(), m_trailing && m_enabled ? m_trailing->width() + 4 : 0,
                           margins.bottom());
}

void SheetNullableDateFormField::showText(const QString &text)
{
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void SheetNullableDateFormField::commitManualText()
{
    if (!m_enabled)
        return;
    // With the default formatter "5/2/2024" is stored and rewritten as "2024-02-05". The state is
    // updated before changed goes out, so a listener that calls setValue with the same date
    // returns at once. The calendar's range is not applied here, and Enter on an unchanged date
    // reports it again.
    const std::optional<QDate> parsed = parseSheetNullableDate(m_edit->text());
    if (parsed) {
        m_typing = false;
        m_value = parsed;
        showText(m_formatter(parsed));
        emit changed(parsed);
        return;
    }
    if (m_edit->text().trimmed().isEmpty()) {
        m_typing = false;
        m_value.reset();
        emit changed(std::nullopt);
        return;
    }
    revertToValue();
}

void SheetNullableDateFormField::revertToValue()
{
    showText(m_formatter(m_value));
    m_typing = false;
}

QDate SheetNullableDateFormField::firstPickerDate()
{
    return QDate(2020, 1, 1);
}

QDate SheetNullableDateFormField::lastPickerDate()
{
    // Adds a fixed number of days, not calendar years: from 1 January 2024 the last date is 30
    // December 2028, because two leap days fall in between.
    return appClock().nowUtc().toLocalTime().addSecs(kPickerAheadSeconds).date();
}

void SheetNullableDateFormField::startPicker()
{
    // The task runs at once up to its first wait, so m_picking is already set if the same click
    // leads here a second time.
    if (!m_enabled || m_picking)
        return;
    startDetached(openDatePicker(), QStringLiteral("[SheetNullableDateFormField]"));
}

QCoro::Task<void> SheetNullableDateFormField::openDatePicker()
{
    if (!m_enabled || m_picking)
        co_return;
    const AliveGuard alive(this);
    // Set before clearFocus, which delivers FocusOut right away; the event filter would otherwise
    // commit the half-typed text, as that focus reason is not one it exempts.
    m_picking = true;
    // Leaving the text for the calendar is no commit.
    m_edit->clearFocus();
    KorvanDatePickerOptions options;
    options.first = firstPickerDate();
    options.last = lastPickerDate();
    const QDate today = appClock().nowUtc().toLocalTime().date();
    // A stored 15 June 2019 lies before the range, so the calendar opens on 1 January 2020.
    options.initial = clampDateForMaterialPicker(options.first, options.last, m_value.value_or(today));
    const std::optional<QDate> picked = co_await pickKorvanDate(this, options);
    // The field may be destroyed while the calendar is open, so no member is touched before this
    // test.
    if (!alive)
        co_return;
    m_picking = false;
    if (!picked || !m_enabled)
        co_return;
    m_typing = false;
    m_value = picked;
    showText(m_formatter(picked));
    emit changed(picked);
}

bool SheetNullableDateFormField::eventFilter(QObject *watched, QEvent *event)
{
    // While the text has the focus the application's presses are watched: a
    // press anywhere outside the field is a tap outside. The filter sees a
    // press again for each parent it is passed on to, so it is judged by
    // where it happened.
    if (event->type() == QEvent::MouseButtonPress && m_edit->hasFocus() && !m_picking) {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        // The native window object gets the press too, but it is no QWidget and is skipped.
        // Presses in another window, such as a dialog above the sheet, do not count as outside.
        const auto *target = qobject_cast<QWidget *>(watched);
        if (target && target->window() == window() && !rect().contains(mapFromGlobal(global))) {
            if (!m_pressOutsideSeen) {
                m_pressOutsideSeen = true;
                commitManualText();
            }
        }
    }
    if (event->type() == QEvent::MouseButtonRelease)
        m_pressOutsideSeen = false;
    if (watched == m_leading && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            startPicker();
        return m_enabled;
    }
    if (watched == m_edit) {
        // While the text has the focus its events pass here twice, through the application filter
        // and through its own. m_picking then stops a second calendar, and m_typing, cleared by
        // the first commit, stops a second commit.
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                startPicker();
            break;
        case QEvent::FocusIn:
            qApp->installEventFilter(this);
            break;
        case QEvent::FocusOut: {
            qApp->removeEventFilter(this);
            // Tab to another control with a typed text: as a tap outside. A
            // window switch or the calendar opening leaves the text as it is.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (m_typing && !m_picking && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                commitManualText();
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

SheetNullableDateFormField *dateFieldNullable(const QString &label, std::function<void(std::optional<QDate>)> onChange,
                                              std::optional<QDate> value, bool guardando, bool enabled,
                                              bool unSoloIcono, QWidget *parent)
{
    // The busy state is read once, here; later changes have to go through setFieldEnabled.
    auto *field = new SheetNullableDateFormField(label, value, enabled && !guardando, unSoloIcono,
                                                 sheetNullableDateText, parent);
    if (onChange)
        QObject::connect(field, &SheetNullableDateFormField::changed, field, std::move(onChange));
    return field;
}
