#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QCalendarWidget;
class QLabel;
class QPushButton;

struct KorvanDatePickerOptions
{
    QDate initial;
    QDate first;
    QDate last;
    // Shown above the calendar when not empty.
    QString helpText;
    QString confirmLabel = QStringLiteral("Aceptar");
};

// A modal calendar over the window of its context: a month grid limited to
// [first, last], "Cancelar" and a confirm button. Escape and closing the
// window cancel it. The initial date is moved into the range.
class KorvanDatePicker : public QDialog
{
    Q_OBJECT
public:
    KorvanDatePicker(QWidget *context, const KorvanDatePickerOptions &options);

    QCalendarWidget *calendar() const { return m_calendar; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *helpLabel() const { return m_help; }
    QDate selectedDate() const;

    // "YYYY-MM-DD": the year in four digits, month and day in two, zero-padded.
    static QString isoText(const QDate &date);
    // A text "YYYY-MM-DD" as a date; none for anything else.
    static std::optional<QDate> fromIsoText(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void place();

    QCalendarWidget *m_calendar;
    QLabel *m_help;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

// Opens the picker and waits for it without a nested event loop: the picked
// date, or none when it was cancelled or went away with its window.
QCoro::Task<std::optional<QDate>> pickKorvanDate(QWidget *context, KorvanDatePickerOptions options);
