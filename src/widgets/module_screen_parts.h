#pragma once

#include "theme/korvan_text_style.h"

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class CircularProgressIndicator;
class ElidedTextLabel;
class QHBoxLayout;

// The title row at the top of a module screen: a round badge with the module's
// icon, the title on one line and, last, an optional slot for the help
// assistant's button. Hidden (a 0 × 0 box without insets) when the shell
// preferences hide module titles; the caller forwards changes of that
// preference to setShowModuleScreenTitle.
class ModuleScreenTitle : public QWidget
{
    Q_OBJECT
public:
    // `wrapped`: the row sits inside the screen-title insets of the theme.
    ModuleScreenTitle(const QString &icon, const QString &title, bool showModuleScreenTitle, bool wrapped,
                      QWidget *assistantButton = nullptr, QWidget *parent = nullptr);

    void setShowModuleScreenTitle(bool show);
    bool showsModuleScreenTitle() const { return m_show; }
    // Shows or hides the assistant slot and its leading gap.
    void setShowAssistantButton(bool show);

    QWidget *badge() const { return m_badge; }
    ElidedTextLabel *titleLabel() const { return m_title; }
    QWidget *assistantButton() const { return m_assistant; }

    // Re-applies the width-dependent insets; runs on every resize of the window.
    void relayout();

private:
    bool m_show;
    bool m_wrapped;
    bool m_showAssistant = true;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QWidget *m_badge;
    ElidedTextLabel *m_title;
    QWidget *m_assistant;
};

// The extended floating action button that creates a record. While loading it
// is disabled and a spinner replaces the icon.
class ModuleCreateFab : public QPushButton
{
    Q_OBJECT
public:
    ModuleCreateFab(const QString &label, const QString &icon = QStringLiteral("add"), QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    CircularProgressIndicator *spinner() const { return m_spinner; }
    QString iconName() const { return m_icon; }
    void setIconName(const QString &icon)
    {
        m_icon = icon;
        update();
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect iconRect() const;

    QString m_icon;
    bool m_loading = false;
    CircularProgressIndicator *m_spinner;
};

// The round badge of an empty state: the icon at 44 with 28 all round.
class ModuleEmptyStateCircularIcon : public QWidget
{
    Q_OBJECT
public:
    explicit ModuleEmptyStateCircularIcon(const QString &icon, QWidget *parent = nullptr);
    QString iconName() const { return m_icon; }
    QSize sizeHint() const override { return {100, 100}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
};

// Builders for the recurring pieces of a module screen. Colours and styles are
// computed anew from the theme in effect at `context`; the views built are
// created as children of `parent`.
class KorvanModuleViews
{
public:
    KorvanModuleViews() = delete;

    static ModuleScreenTitle *moduleDataScreenTitle(QWidget *parent, const QString &icon, const QString &title,
                                                    bool showModuleScreenTitle, QWidget *assistantButton = nullptr);
    static ModuleScreenTitle *moduleScreenTitleSection(QWidget *parent, const QString &icon, const QString &title,
                                                       bool showModuleScreenTitle, QWidget *assistantButton = nullptr);
    // The button runs `action` on click unless it is loading.
    static ModuleCreateFab *moduleCreateFab(QWidget *parent, const QString &label, std::function<void()> action,
                                            const QString &icon = QStringLiteral("add"), bool loading = false);

    static ModuleEmptyStateCircularIcon *moduleEmptyStateCircularIcon(QWidget *parent, const QString &icon);
    static ModuleEmptyStateCircularIcon *moduleEmptyStateCircularIconForModule(QWidget *parent, const QString &moduleId);
    static QColor moduleEmptyStateCircularIconColor(const QWidget *context);
    static QColor moduleEmptyStateCircularIconFill(const QWidget *context);
    static QColor moduleEmptyStateIconColor(const QWidget *context);
    static KorvanTextStyle moduleEmptyStateTitleStyle(const QWidget *context, const QColor &color = {});
    static KorvanTextStyle moduleEmptyStateBodyStyle(const QWidget *context);

    // Bottom inset of the title row: 16 from a 720 wide window, else 6.
    static int moduleScreenTitleRowBottomInset(const QWidget *context);
    static KorvanTextStyle moduleScreenTitleStyle(const QWidget *context);
};
