#pragma once

#include "features/modules/empresa/ui/roles_ui_catalog.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// One screen of the selector: a rounded tile with a radio mark and the label.
class ModuleRadioRow : public QWidget
{
    Q_OBJECT
public:
    ModuleRadioRow(const QString &label, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    const QString &label() const { return m_label; }
    // None: the tile does not react.
    void setOnTap(std::function<void()> onTap);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    bool m_selected = false;
    std::function<void()> m_onTap;
};

// The screens a role grants, one block per menu section with a search. It
// never keeps the selection: each change goes to the callback, and the
// caller passes the new set back in.
class ModulosAccessSelector : public QWidget
{
    Q_OBJECT
public:
    using OnChange = std::function<void(const QStringList &)>;

    ModulosAccessSelector(QList<QJsonObject> catalogo, QStringList selected, OnChange onChange, bool readOnly,
                          QWidget *parent = nullptr);

    void setSelected(const QStringList &selected);
    void setReadOnly(bool readOnly);
    void setQuery(const QString &text);

    const QString &query() const { return m_query; }
    QString countText() const;
    QLineEdit *searchField() const { return m_search; }
    // The sections on show, in order, and what they hold.
    QStringList visibleSections() const;
    QList<ModuleRadioRow *> visibleRows(const QString &seccion) const;
    QPushButton *sectionButton(const QString &seccion) const;

    static bool matches(const QString &query, const ModuloNavItem &item, const QString &label);

private:
    struct Block
    {
        QString seccion;
        QWidget *view = nullptr;
        QPushButton *toggle = nullptr;
        QList<ModuloNavItem> items;
        QList<ModuleRadioRow *> rows;
    };

    void toggle(const QString &id);
    void toggleSection(const Block &block, bool select);
    QList<ModuloNavItem> matching(const Block &block) const;
    void refresh();

    QList<ModuloNavItem> m_items;
    QList<Block> m_blocks;
    QStringList m_selected;
    OnChange m_onChange;
    bool m_readOnly;
    QString m_query;
    QLabel *m_count;
    QLineEdit *m_search;
};
