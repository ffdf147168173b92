#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class AnchoredOptionList;
class KorvanLabeledField;
class QPlainTextEdit;
class QStandardItemModel;
class QStyledItemDelegate;

// The catalogue entries offered for a cargo text: the first 50, in catalogue
// order, whose lower-cased text holds the trimmed, lower-cased text (any
// entry when it is empty). With `limitOnlyWhenEmpty` a typed text gets every
// entry that holds it.
QStringList materialDescripcionMatches(const QStringList &catalogo, const QString &text,
                                       bool limitOnlyWhenEmpty = false);

// The multi-line cargo description ("Material") with the organisation's
// catalogue: while it has the focus, the matching entries float under the
// field (over it when there is more room above); picking one replaces the
// whole text. `changed` follows every change of text or focus and every pick.
class MaterialDescripcionCatalogoOverlayField : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString labelText;
        QString hintText;
        bool prefixIconInventory = false;
        int maxLines = 4;
        // One line (maxLines 1 too): Enter adds no line and picks nothing.
        int minLines = 2;
        // Every match of a typed text, the first 50 only for an empty one.
        bool limitOnlyWhenEmpty = false;
        // When set: the hint over an empty catalogue, and over the plain field after a failed load.
        QString hintTextCatalogoVacio;
        QString hintTextSinCatalogo;
        int listMaxHeight = 280;
        // Lines of a suggestion row before its ellipsis; 0 shows the whole entry.
        int optionMaxLines = 3;
        // Enter takes the highlighted suggestion (the first until Up or Down
        // moves it); otherwise a one-line field ignores Enter.
        bool enterPicksHighlighted = false;
        // Whether the keyboard may capitalise the start of a sentence.
        bool sentenceCapitalization = true;
        // When set, the options offered for the typed text (the catalogue is
        // not read): for fields whose owner ranks its own suggestions.
        std::function<QStringList(const QString &)> matcher;
    };

    MaterialDescripcionCatalogoOverlayField(const Options &options, QStringList catalogo, const QString &text = {},
                                            QWidget *parent = nullptr);
    ~MaterialDescripcionCatalogoOverlayField() override;

    QString text() const;
    void setText(const QString &text);
    QPlainTextEdit *editor() const { return m_edit; }
    const QStringList &catalogo() const { return m_catalogo; }
    // A new list: placed again after this round of events while the field has the focus.
    void setCatalogo(const QStringList &catalogo);
    // The list while it is open; none otherwise.
    AnchoredOptionList *openList() const;
    QStringList shownValues() const;
    void pick(const QString &entry);
    // The owner's options changed without a change of text: placed again
    // while the field has the focus.
    void refreshOptions();
    // The row Enter takes while the list is open (with `enterPicksHighlighted`); -1 otherwise.
    int highlightedRow() const;

signals:
    // An option was taken (before `changed`).
    void picked(const QString &entry);
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textOrFocusChanged();
    void updateOverlay();
    void closeList();
    void fitHeight();
    void moveHighlight(int step);

    Options m_options;
    QStringList m_catalogo;
    QPlainTextEdit *m_edit;
    KorvanLabeledField *m_decorated;
    QStandardItemModel *m_model;
    QStyledItemDelegate *m_delegate;
    int m_highlighted = -1;
    QPointer<AnchoredOptionList> m_list;
    QTimer m_placeTimer;
    bool m_skipNextChange = false;
};

// The bare cargo editor of these fields, with room for the inventory icon
// when asked; materialDescripcionFormField() gives it its look.
QPlainTextEdit *materialDescripcionEditor(bool prefixIconInventory);

// The plain multi-line cargo field (no suggestions) in the same look.
KorvanLabeledField *materialDescripcionFormField(QPlainTextEdit *editor,
                                                 const MaterialDescripcionCatalogoOverlayField::Options &options);
