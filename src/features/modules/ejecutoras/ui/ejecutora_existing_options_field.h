#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class AnchoredOptionList;
class KorvanLabeledField;
class QLineEdit;
class QListView;
class QStandardItemModel;
class QStyledItemDelegate;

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
    // The open list's rows; none when closed.
    QListView *listView() const;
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
    void ensureList();
    void applyRowStyle();

    QLineEdit *m_input;
    KorvanLabeledField *m_field;
    QStringList m_options;
    QStandardItemModel *m_model;
    QStyledItemDelegate *m_delegate;
    QPointer<AnchoredOptionList> m_list;
    bool m_justPicked = false;
};
