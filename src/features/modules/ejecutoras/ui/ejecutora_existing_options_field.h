#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class KorvanLabeledField;
class QFrame;
class QLineEdit;
class QListWidget;

// A text field that offers the values already registered while it has focus:
// a floating list under it (or above it when there is no room below) with at
// most twelve options whose folded text holds the folded typed text. Picking
// one writes it upper-cased; any other text may still be typed.
class EjecutoraExistingOptionsField : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxShown = 12;
    static constexpr int rowHeight = 52;

    EjecutoraExistingOptionsField(QLineEdit *input, const QString &label, const QString &icon, QWidget *parent = nullptr);
    ~EjecutoraExistingOptionsField() override;

    QLineEdit *input() const { return m_input; }
    // The options offered (already cleaned, one per folded text, sorted).
    void setOptions(QStringList options);
    const QStringList &options() const { return m_options; }

    bool listOpen() const;
    // The options of the open list, in order; empty when closed.
    QStringList shownOptions() const;
    QListWidget *listView() const { return m_list; }
    // The list's place in its window's coordinates.
    QRect listGeometry() const;
    // Writes an option into the field as a pick does, and closes the list.
    void pick(const QString &option);

    // The first options (at most twelve) holding the typed text, folded.
    static QStringList matching(const QStringList &options, const QString &typed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void close();
    void place(int count);
    static void applyTheme(QFrame *popup);

    QLineEdit *m_input;
    KorvanLabeledField *m_field;
    QStringList m_options;
    QPointer<QFrame> m_popup;
    QListWidget *m_list = nullptr;
    bool m_justPicked = false;
};
