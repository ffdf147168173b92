#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class AnchoredOptionList;
class KorvanLabeledField;
class QAbstractItemDelegate;
class QLineEdit;
class QStandardItemModel;

// One value offered by a creatable field, with where it comes from.
struct EcoAutocompleteOption
{
    QString value;
    bool inCatalogue = false; // among the built-in catalogue's values of the context
    bool saved = false;       // already used by the organisation's concepts of the context

    bool operator==(const EcoAutocompleteOption &) const = default;
};

// A one-line text field that offers matching values in a floating list
// anchored to it. A pick only writes the value into the line edit (caret at
// the end); callers learn of it through the line edit's textChanged, as of
// typed text. Any text may be kept, among the options or not. A caller that
// wants a fresh field (list closed) for a new context makes a new one.
class OverlayAutocompleteField : public QWidget
{
    Q_OBJECT
public:
    ~OverlayAutocompleteField() override;

    QLineEdit *lineEdit() const { return m_edit; }
    KorvanLabeledField *decoratedField() const { return m_decorated; }
    bool fieldEnabled() const { return m_enabled; }
    // The list while it is open (for hosts and tests); none otherwise.
    AnchoredOptionList *openList() const;
    // The values the list shows for the current text and focus.
    QStringList shownValues() const;

protected:
    struct Shown
    {
        QString value;
        int kind = 0;
    };

    OverlayAutocompleteField(const QString &labelText, const QString &icon, int rowHeight, int minHeight,
                             double shadowOpacity, QWidget *parent);

    virtual QList<Shown> matches() const = 0;
    virtual QString optionsSignature() const = 0;
    virtual QAbstractItemDelegate *makeDelegate() = 0;
    // Enter: whether it closes the list and moves the focus out.
    virtual bool enterLeavesField() const = 0;
    virtual void applyEnabled(bool enabled) = 0;

    // Called by the kinds when their options change.
    void optionsReplaced(const QString &previousSignature);
    void setEnabledState(bool enabled);
    void removeList();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureList();
    void schedulePlacement();
    void place();
    void pick(int row);

    QLineEdit *m_edit;
    KorvanLabeledField *m_decorated;
    QStandardItemModel *m_model;
    QAbstractItemDelegate *m_delegate = nullptr;
    QPointer<AnchoredOptionList> m_list;
    QTimer m_placeTimer;
    int m_rowHeight;
    int m_minHeight;
    double m_shadowOpacity;
    bool m_enabled = true;
    bool m_picking = false;
};

// The group field: plain text options matched by foldKey (accents count), in
// the caller's order. Disabled, it is read-only (it still takes the focus) and
// keeps its list closed. Enter always closes the list and leaves the field.
class OverlayStringAutocomplete : public OverlayAutocompleteField
{
    Q_OBJECT
public:
    explicit OverlayStringAutocomplete(const QString &labelText, const QString &icon = QStringLiteral("folder_outlined"),
                                       QWidget *parent = nullptr);

    void setOptions(const QStringList &options);
    const QStringList &options() const { return m_options; }
    void setFieldEnabled(bool enabled) { setEnabledState(enabled); }

protected:
    QList<Shown> matches() const override;
    QString optionsSignature() const override;
    QAbstractItemDelegate *makeDelegate() override;
    bool enterLeavesField() const override { return true; }
    void applyEnabled(bool enabled) override;

private:
    QStringList m_options;
};

// The genérica and específica fields: options that also say where they come
// from, matched accent-insensitively, saved values first. Disabled, the field
// takes no input and never shows its list. Enter with a text leaves the field.
class OverlayCreatableAutocomplete : public OverlayAutocompleteField
{
    Q_OBJECT
public:
    enum Kind { savedKind = 0, catalogueKind = 1, newKind = 2 };

    OverlayCreatableAutocomplete(const QString &labelText, const QString &icon, QWidget *parent = nullptr);

    void setOptions(const QList<EcoAutocompleteOption> &options);
    const QList<EcoAutocompleteOption> &options() const { return m_options; }
    void setFieldEnabled(bool enabled) { setEnabledState(enabled); }

protected:
    QList<Shown> matches() const override;
    QString optionsSignature() const override;
    QAbstractItemDelegate *makeDelegate() override;
    bool enterLeavesField() const override;
    void applyEnabled(bool enabled) override;

private:
    QList<EcoAutocompleteOption> m_options;
};
