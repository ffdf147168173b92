#pragma once

#include <QWidget>

#include <functional>

class ModuleMasterSheetSaveButton;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// The body of a master-data sheet: its title, numbered sections (header and
// panel), the cancel-and-save footer and, for an edit, the small bin action.
// The saving mark disables all of them and turns the save button busy; the
// sheet is opened with `savingChanged` as openSheet's saving signal, so it is
// not dismissed meanwhile.
class RegisterSheetFrame : public QWidget
{
    Q_OBJECT
public:
    ModuleMasterSheetSaveButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Null unless added.
    QPushButton *trashButton() const { return m_trash; }
    bool saving() const { return m_saving; }

signals:
    void savingChanged(bool saving);

protected:
    explicit RegisterSheetFrame(const QString &title, QWidget *parent = nullptr);

    // Sections stand 24 apart, the first 12 below the title. Returns the
    // section's box (header and panel), for forms that show or hide it.
    QWidget *addSection(const QString &icon, const QString &title, QWidget *content);
    // A block of the form's own between the title (or the last section) and what follows (a banner).
    void addBlock(QWidget *content, int spaceBefore = 0);
    // Returns the footer row.
    QWidget *addFooter(std::function<void()> cancel, std::function<void()> save);
    // A view at the end of the title row, 12 after the title (none removes it).
    void setTitleTrailing(QWidget *trailing);
    QPushButton *addTrashButton(std::function<void()> trash);
    virtual void setSaving(bool saving);

private:
    QVBoxLayout *m_column;
    QHBoxLayout *m_titleRow;
    QWidget *m_titleTrailing = nullptr;
    bool m_firstSection = true;
    bool m_saving = false;
    std::function<void()> m_saveAction;
    ModuleMasterSheetSaveButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_trash = nullptr;
};
