#pragma once

#include "features/modules/navigation/domain/module_catalog.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ShellNavButton;
class ShellTween;

// What the classic shell hands its menu on each change.
struct ClassicShellMenuModel
{
    // Already filtered by the user's rights.
    QList<ModuleSection> sections;
    int currentIndex = 0;
    // Most recent first.
    QList<int> recentIndexes;
    // Title of the section shown expanded ("" for none).
    QString expandedSection;

    bool operator==(const ClassicShellMenuModel &other) const;
};

// The classic shell's menu: the logo and the user, a button back to Inicio,
// the recently opened modules, the sections with their modules, the settings
// entry and the logout entry. The same content serves the side panel and the
// drawer; it keeps no state of its own beyond what the shell hands it.
class ClassicShellMenu : public QWidget
{
    Q_OBJECT
public:
    enum class Frame { drawer, sidePanel };

    ClassicShellMenu(Frame frame, QString userLabel, std::function<void(int)> onSelect,
                     std::function<void()> onLogout, std::function<void(const QString &)> onSectionExpanded,
                     QWidget *parent = nullptr);

    void setModel(const ClassicShellMenuModel &model);
    const ClassicShellMenuModel &model() const { return m_model; }
    Frame frame() const { return m_frame; }

    // The classic shell's icon of a module, everywhere it draws one: document
    // modules carry a small badge at their bottom-left corner.
    static void paintModuleIcon(QPainter &painter, const QRectF &rect, const ModuleItem &item, bool selected,
                                const QColor &color, const QWidget *context);
    static bool isDocumentModule(const QString &id);
    // The quick access entries: recent modules in order, Inicio and repeats skipped, at most 4.
    static QList<int> quickAccessIndexes(const QList<int> &recentIndexes);

    // What the menu offers, for tests and keyboard users.
    QStringList sectionHeaders() const;
    QList<ShellNavButton *> sectionModuleEntries() const;
    QList<ShellNavButton *> quickAccessEntries() const;
    ShellNavButton *homeButton() const { return m_home; }
    ShellNavButton *settingsEntry() const { return m_settings; }
    QPushButton *logoutButton() const { return m_logout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildSections();
    void rebuildQuickAccess();
    void updateSelection();
    void fixTabOrder();
    void applyCompactMode();
    void select(int index);

    Frame m_frame;
    QString m_userLabel;
    std::function<void(int)> m_onSelect;
    std::function<void()> m_onLogout;
    std::function<void(const QString &)> m_onSectionExpanded;
    ClassicShellMenuModel m_model;
    bool m_hasModel = false;
    bool m_compact = false;

    QWidget *m_header;
    ShellNavButton *m_home;
    QWidget *m_quickAccess;
    QWidget *m_sectionsHost;
    QVBoxLayout *m_sectionsLayout;
    QScrollArea *m_sectionsScroll;
    ShellNavButton *m_settings;
    QWidget *m_settingsDividerBelow;
    QWidget *m_settingsDividerAbove;
    QPushButton *m_logout;
};

// The drawer frame: slides the menu in over the shell from the left edge,
// over a scrim that closes it when tapped (Esc closes it too).
class ClassicShellDrawer : public QWidget
{
    Q_OBJECT
public:
    ClassicShellDrawer(ClassicShellMenu *menu, QWidget *parent);

    ClassicShellMenu *menu() const { return m_menu; }
    void open();
    void close();
    bool isOpen() const { return m_open; }

    static constexpr int drawerWidth = 320;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    ClassicShellMenu *m_menu;
    ShellTween *m_slide;
    bool m_open = false;
};
