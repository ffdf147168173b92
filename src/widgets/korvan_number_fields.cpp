/*
 * Builds number inputs whose typing is limited by a pattern and whose text is interpreted by a
 * reader function. The base class holds the edit, the rule and the reader; each subclass passes in
 * a new QLineEdit with its reader and then installs its validator. reading() parses the current
 * text anew on each call, check() also shows the error, and value() parses without applying the
 * rule.
 */
#include "widgets/korvan_number_fields.h"
#include "widgets/korvan_number_field_looks.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// Keystrokes stay within what the reader may read, so a slip of the hand is
// refused at once; texts still being typed ("1,25", "S", "-") are let through
// and judged on saving.
QValidator *validatorFor(const QString &pattern, QObject *parent)
{
    // The validator is parented to the edit it serves, so it is deleted together with it.
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

// Blanks, a sign, "S/" or "$", digits, "," and ".": parseMonto's alphabet.
const QString kMontoPattern = QStringLiteral("^\\s*-?\\s*(?:S/|\\$)?\\s*-?[0-9.,]*\\s*$");
// At most one separator is accepted: "12,5" can be typed, "1,250.5" cannot.
const QString kCantidadPattern = QStringLiteral("^\\s*-?[0-9]*[.,]?[0-9]*\\s*$");
// Digits and blanks only, so neither a sign nor a decimal point can be typed.
const QString kEnteroPattern = QStringLiteral("^\\s*[0-9]*\\s*$");

ModuleMasterSheetInputOptions lookOf(const KorvanNumberFieldOptions &options)
{
    ModuleMasterSheetInputOptions look;
    look.hintText = options.hintText;
    look.prefixIcon = options.prefixIcon;
    look.prefixText = options.prefixText;
    look.suffixIcon = options.suffixIcon;
    return look;
}

} // namespace

KorvanNumberField::KorvanNumberField(QLineEdit *edit, const KorvanNumberFieldOptions &options, Reader reader,
                                     QWidget *parent)
    : KorvanLabeledField(edit, parent)
    , m_edit(edit)
    , m_rule(options.rule)
    , m_reader(reader)
{
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    applyModuleMasterSheetInputLook(this, m_edit, options.label, lookOf(options));
    // Looked up after the look is applied, because that step supplies the label. Without a prefix
    // the pointer stays null, and setPrefixText() and fitPrefix() return early.
    m_prefix = m_edit->findChild<QLabel *>(QStringLiteral("fieldPrefix"), Qt::FindDirectChildrenOnly);
    // textEdited is emitted for the user's edits, not for setText(), so a text set from code
    // leaves a shown error in place.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (!errorText().isEmpty())
            setErrorText(QString());
    });
}

NumberFieldReading KorvanNumberField::reading() const
{
    return m_reader(m_edit->text(), m_rule);
}

NumberFieldReading KorvanNumberField::check()
{
    const NumberFieldReading read = reading();
    const QString shown = read.error.value_or(QString());
    if (errorText() != shown)
        setErrorText(shown);
    return read;
}

void KorvanNumberField::setPrefixText(const QString &text)
{
    if (!m_prefix)
        return;
    m_prefix->setText(text);
    fitPrefix();
}

void KorvanNumberField::fitPrefix()
{
    if (!m_prefix)
        return;
    m_prefix->adjustSize();
    // A prefix hidden to make room leaves the whole field to the text.
    const int left = m_prefix->isHidden() ? 0 : m_prefix->sizeHint().width() + 4;
    // Only the left margin is computed here: a visible prefix 20 wide gives 24. The right margin
    // is read back and kept as it was.
    m_edit->setTextMargins(left, 0, m_edit->textMargins().right(), 0);
}

KorvanMoneyField::KorvanMoneyField(const KorvanNumberFieldOptions &options, QWidget *parent)
    : KorvanNumberField(new QLineEdit, options, readMontoField, parent)
{
    edit()->setValidator(validatorFor(kMontoPattern, edit()));
}

std::optional<Decimal> KorvanMoneyField::value() const
{
    return parseMonto(edit()->text());
}

KorvanQuantityField::KorvanQuantityField(const KorvanNumberFieldOptions &options, QWidget *parent)
    : KorvanNumberField(new QLineEdit, options, readCantidadField, parent)
{
    const bool whole = options.rule.wholeNumber;
    edit()->setValidator(validatorFor(whole ? kEnteroPattern : kCantidadPattern, edit()));
    // Replaces the hint the base constructor has already set, so this must stay in the body.
    if (whole)
        edit()->setInputMethodHints(Qt::ImhDigitsOnly);
}

std::optional<Decimal> KorvanQuantityField::value() const
{
    return parseCantidad(edit()->text());
}

void setKorvanMoneyFieldInline(KorvanMoneyField *field)
{
    field->labelView()->hide();
    field->errorView()->hide();
    QLineEdit *edit = field->edit();
    edit->setFrame(false);
    edit->setTextMargins(0, 0, 0, 0);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
}
