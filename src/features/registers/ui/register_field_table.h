#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class KorvanLabeledField;
class QLineEdit;
class QWidget;

// A section's body: its rows one under the other, `spacing` apart.
QWidget *registerSectionBody(const QList<QWidget *> &rows, int spacing = 16);

// One text field of a register sheet, as a row of its field table.
struct RegisterFieldRow
{
    QString key;
    QString label;
    QString icon; // Material icon in front of the text
    QString hint = {};
    Qt::InputMethodHints keyboard = Qt::ImhNone;
    // The save's check of the trimmed text: the message to show under the
    // field, none when it passes. No check: always passes.
    std::function<std::optional<QString>(const QString &)> check = {};
    QWidget *suffix = nullptr; // inside the box at its end (a lookup button)
};

// The labelled master-sheet fields that a table of rows describes, reached by
// key: their editors, texts, the messages under them and the save's checks.
// A message goes as soon as the user edits its field. The form places the
// fields in its sections.
class RegisterFieldTable : public QObject
{
    Q_OBJECT
public:
    RegisterFieldTable(const QList<RegisterFieldRow> &rows, QObject *parent);

    // A row's check that refuses a blank text with `message`.
    static std::function<std::optional<QString>(const QString &)> required(const QString &message);

    QLineEdit *edit(const QString &key) const;
    KorvanLabeledField *field(const QString &key) const;

    // The text trimmed; and as an optional value, a blank one as none.
    QString text(const QString &key) const;
    std::optional<QString> value(const QString &key) const;
    void setText(const QString &key, const std::optional<QString> &text);

    std::optional<QString> message(const QString &key) const;
    void setMessage(const QString &key, const std::optional<QString> &message);
    // Runs every row's check and shows each message under its field; true
    // when all passed.
    bool check();

private:
    struct Entry
    {
        RegisterFieldRow row;
        QLineEdit *edit;
        KorvanLabeledField *field;
    };

    const Entry &at(const QString &key) const;

    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};
