#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class KorvanLabeledField;
class QLabel;
class QLineEdit;
class QToolButton;

// A typed optional date: "2024-2-5" (year first) or "5/2/2024", "5-2-2024"
// (day first; blanks and a "+" around the parts are allowed). A two-digit year
// is 20yy and "2024/02/05" is year first, as the shared day/month/year reader
// reads them; a day the month does not have (31/04/2024) gives none, never a
// date rolled over into the next month.
std::optional<QDate> parseSheetNullableDate(const QString &text);

// `first` when the date is before it, `last` when after it, else the date.
QDate clampDateForMaterialPicker(const QDate &first, const QDate &last, const QDate &date);

// "YYYY-MM-DD", zero-padded; none is the empty text.
QString sheetNullableDateText(const std::optional<QDate> &date);

// An optional date typed or picked from a calendar (1 January 2020 to 1,825
// days ahead). The text is committed on Enter, on a press outside the field
// and on Tab away with a typed text; a text that reads as no date brings back the
// current value's text and reports nothing. `changed` tells every accepted
// change (a cleared text is none).
class SheetNullableDateFormField : public QWidget
{
    Q_OBJECT
public:
    using Formatter = std::function<QString(const std::optional<QDate> &)>;

    SheetNullableDateFormField(const QString &label, std::optional<QDate> value, bool enabled = true,
                               bool unSoloIcono = false, Formatter formatter = sheetNullableDateText,
                               QWidget *parent = nullptr);
    ~SheetNullableDateFormField() override;

    std::optional<QDate> value() const { return m_value; }
    // A new value from the form. While the user types, the typed text stays.
    void setValue(std::optional<QDate> value);
    bool fieldEnabled() const { return m_enabled; }
    // Read-only, without hint, trailing button or calendar when false.
    void setFieldEnabled(bool enabled);
    bool typing() const { return m_typing; }

    QLineEdit *lineEdit() const { return m_edit; }
    // The leading calendar icon and the trailing calendar button (absent with `unSoloIcono`).
    QLabel *leadingIcon() const { return m_leading; }
    QToolButton *calendarButton() const { return m_trailing; }

    void commitManualText();
    void revertToValue();
    QCoro::Task<void> openDatePicker();

    // The calendar's range on the application clock's day.
    static QDate firstPickerDate();
    static QDate lastPickerDate();

signals:
    void changed(std::optional<QDate> value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showText(const QString &text);
    void applyEnabled();
    void startPicker();

    Formatter m_formatter;
    std::optional<QDate> m_value;
    bool m_enabled;
    bool m_typing = false;
    bool m_picking = false;
    bool m_pressOutsideSeen = false;
    QLineEdit *m_edit;
    KorvanLabeledField *m_decorated = nullptr;
    QLabel *m_leading = nullptr;
    QToolButton *m_trailing = nullptr;
};

// The sheet's date field: enabled only when `enabled` and the sheet is not
// busy; `onChange` hears every accepted change.
SheetNullableDateFormField *dateFieldNullable(const QString &label, std::function<void(std::optional<QDate>)> onChange,
                                              std::optional<QDate> value, bool guardando, bool enabled = true,
                                              bool unSoloIcono = false, QWidget *parent = nullptr);
