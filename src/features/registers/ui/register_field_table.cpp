/*
 * Turns row descriptions into line editors with labelled fields and reaches them by key through a
 * hash of positions in the entry list. Texts and messages live in the widgets themselves, so the
 * getters read what is on screen and no copy has to be kept in step. Checks run over the list in
 * row order.
 */
#include "features/registers/ui/register_field_table.h"

#include "widgets/module_sheet_fields.h"

#include <QLineEdit>
#include <QVBoxLayout>

QWidget *registerSectionBody(const QList<QWidget *> &rows, int spacing)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Adding a row to the layout makes the body its parent; the body itself has no parent until
    // the caller places it.
    for (QWidget *row : rows)
        layout->addWidget(row);
    return body;
}

RegisterFieldTable::RegisterFieldTable(const QList<RegisterFieldRow> &rows, QObject *parent)
    : QObject(parent)
{
    for (const RegisterFieldRow &row : rows) {
        auto *edit = new QLineEdit;
        edit->setInputMethodHints(row.keyboard);
        KorvanLabeledField *field = moduleMasterSheetInputDecoration(
            edit, row.label, {.hintText = row.hint, .prefixIcon = row.icon, .suffixIcon = row.suffix});
        // textEdited fires for the user's typing but not for QLineEdit::setText, so a value filled
        // in by code leaves the message standing.
        connect(edit, &QLineEdit::textEdited, this, [field] { field->setErrorText(QString()); });
        // The size before the append is the new entry's position: 0 for the first row, 1 for the
        // second. Keys must be unique, since a repeated one would lead to the later row only.
        m_index.insert(row.key, m_entries.size());
        m_entries.append({row, edit, field});
    }
}

std::function<std::optional<QString>(const QString &)> RegisterFieldTable::required(const QString &message)
{
    // Only an empty text is refused; spaces count as blank because check() trims before calling.
    return [message](const QString &text) { return text.isEmpty() ? std::optional<QString>(message) : std::nullopt; };
}

const RegisterFieldTable::Entry &RegisterFieldTable::at(const QString &key) const
{
    // The key must come from the constructor's rows; an unknown one gives -1 and trips the
    // assertion in debug builds.
    const qsizetype i = m_index.value(key, -1);
    Q_ASSERT_X(i >= 0, "RegisterFieldTable", "no row with that key");
    return m_entries.at(i);
}

QLineEdit *RegisterFieldTable::edit(const QString &key) const
{
    return at(key).edit;
}

KorvanLabeledField *RegisterFieldTable::field(const QString &key) const
{
    return at(key).field;
}

QString RegisterFieldTable::text(const QString &key) const
{
    return at(key).edit->text().trimmed();
}

std::optional<QString> RegisterFieldTable::value(const QString &key) const
{
    const QString t = text(key);
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

void RegisterFieldTable::setText(const QString &key, const std::optional<QString> &text)
{
    at(key).edit->setText(text.value_or(QString()));
}

std::optional<QString> RegisterFieldTable::message(const QString &key) const
{
    const QString text = at(key).field->errorText();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void RegisterFieldTable::setMessage(const QString &key, const std::optional<QString> &message)
{
    at(key).field->setErrorText(message.value_or(QString()));
}

bool RegisterFieldTable::check()
{
    bool passed = true;
    for (const Entry &entry : std::as_const(m_entries)) {
        // A row without a check keeps any message given through setMessage(), and that message
        // does not make the result false.
        if (!entry.row.check)
            continue;
        const std::optional<QString> message = entry.row.check(entry.edit->text().trimmed());
        entry.field->setErrorText(message.value_or(QString()));
        // No early exit, so every failing field shows its message at once, and a passing check
        // clears an old one. If the first row fails and the second passes, the result stays false.
        passed = passed && !message;
    }
    return passed;
}
