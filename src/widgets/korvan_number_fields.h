#pragma once

#include "core/formatting/number_field_rule.h"
#include "widgets/module_sheet_fields.h"

#include <optional>

class QLabel;
class QLineEdit;

struct KorvanNumberFieldOptions
{
    QString label;
    NumberFieldRule rule;
    QString hintText;
    QString prefixIcon; // a Material icon in front, or
    QString prefixText; // a text in front (the money field's currency prefix)
    QWidget *suffixIcon = nullptr;
};

// A master-data sheet field for a number, with its reading rule: the text is
// read only by the core reader the subclass names and checked by the rule, and
// the typed text stays as typed when it cannot be read (the user fixes it).
// The error line clears on the next edit.
class KorvanNumberField : public KorvanLabeledField
{
    Q_OBJECT
public:
    QLineEdit *edit() const { return m_edit; }
    const NumberFieldRule &rule() const { return m_rule; }

    // The text read and checked by the rule; nothing shown.
    NumberFieldReading reading() const;
    // The same reading, with its text shown under the field (or the line
    // cleared when the text passes).
    NumberFieldReading check();

    // The label in front of the text (icon or currency); none without one.
    QLabel *prefixView() const { return m_prefix; }
    void setPrefixText(const QString &text);
    // Keeps the typing clear of the prefix after its text, look or visibility changed.
    void fitPrefix();

protected:
    using Reader = NumberFieldReading (*)(QStringView, const NumberFieldRule &);
    KorvanNumberField(QLineEdit *edit, const KorvanNumberFieldOptions &options, Reader reader, QWidget *parent);

private:
    QLineEdit *m_edit;
    QLabel *m_prefix = nullptr;
    NumberFieldRule m_rule;
    Reader m_reader;
};

// An amount: parseMonto's texts ("1,250", "179,49", "S/ 12") may be typed,
// and the currency prefix stands in front.
class KorvanMoneyField : public KorvanNumberField
{
    Q_OBJECT
public:
    explicit KorvanMoneyField(const KorvanNumberFieldOptions &options, QWidget *parent = nullptr);

    // parseMonto of the text: none for a blank or unreadable text, whatever the rule.
    std::optional<Decimal> value() const;
    void setCurrencyPrefix(const QString &prefix) { setPrefixText(prefix); }
};

// A quantity (a weight, a number of bags), read by parseCantidad: "." or ","
// as the decimal point, or digits only where the rule takes whole numbers.
class KorvanQuantityField : public KorvanNumberField
{
    Q_OBJECT
public:
    explicit KorvanQuantityField(const KorvanNumberFieldOptions &options, QWidget *parent = nullptr);

    // parseCantidad of the text: none for a blank or unreadable text, whatever the rule.
    std::optional<Decimal> value() const;
};
