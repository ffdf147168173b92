#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The look every settings page shares: section titles, grouped cards of rows,
// one row, and the user's header.

// A section's title in upper case, in the primary colour.
class AjustesSectionTitle : public QLabel
{
    Q_OBJECT
public:
    explicit AjustesSectionTitle(const QString &title, QWidget *parent = nullptr);
    const QString &title() const { return m_title; }

private:
    QString m_title;
};

// A rounded card holding rows one under the other, a thin divider between them.
class AjustesSettingsGroup : public QWidget
{
    Q_OBJECT
public:
    explicit AjustesSettingsGroup(const QList<QWidget *> &children = {}, QWidget *parent = nullptr);
    void addRow(QWidget *row);
    QList<QWidget *> rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
    QList<QWidget *> m_rows;
};

// One row: an icon in a small box, the title over the subtitle, and at the
// end `trailing` or a chevron; the whole row is the button.
class AjustesSettingsTile : public QAbstractButton
{
    Q_OBJECT
public:
    AjustesSettingsTile(const QString &icon, const QString &title, const QString &subtitle,
                        std::function<void()> onTap, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString &subtitle);
    // Replaces the trailing view (none: the chevron); the old one is deleted.
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_trailing = nullptr;
    QLabel *m_chevron;
    QWidget *m_trailingBox;
};

// The signed-in user: a circle with the initial, the name over a second line.
class AjustesUserHeader : public QAbstractButton
{
    Q_OBJECT
public:
    AjustesUserHeader(const QString &title, const QString &subtitle = QString(), std::function<void()> onTap = {},
                      QWidget *parent = nullptr);

    // The texts drawn: trimmed, "Usuario" and "Cuenta" when blank.
    const QString &titleShown() const { return m_title; }
    const QString &subtitleShown() const { return m_subtitle; }
    const QString &initialShown() const { return m_initial; }
    // The operator's header: a smaller circle and no chevron.
    void setCompact(int radius, int initialSize, bool chevron);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_subtitle;
    QString m_initial;
    int m_radius = 30;
    int m_initialSize = 24;
    bool m_chevron = true;
};

// A country's flag from the built-in pictures, rounded; a neutral box for a
// code that has none.
class AjustesCountryFlag : public QWidget
{
    Q_OBJECT
public:
    AjustesCountryFlag(const QString &code, QSize size, int radius, QWidget *parent = nullptr);
    void setCode(const QString &code);
    // Whether a picture exists for the code (trimmed, any case).
    static bool hasFlag(const QString &code);
    bool showsFlag() const { return hasFlag(m_code); }

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_code;
    QSize m_size;
    int m_radius;
};

// The outlined "Cerrar sesión" button in the error colour.
QAbstractButton *ajustesLogoutButton(QWidget *parent);
// The product's name and, below, a line that `setVersion` fills.
QLabel *ajustesProductName(QWidget *parent);
QLabel *ajustesVersionLine(QWidget *parent);

// The choice row of the theme and style selectors: equal boxes in a rounded
// frame, the selected one filled.
class AjustesChoiceRow : public QWidget
{
    Q_OBJECT
public:
    struct Choice
    {
        QString icon; // may be empty when `preview` is given
        QString label;
        QWidget *preview = nullptr;
        QString objectName;
    };
    AjustesChoiceRow(const QList<Choice> &choices, std::function<void(int)> onChoose, QWidget *parent = nullptr);
    void setSelected(int index);
    int selected() const { return m_selected; }
    QAbstractButton *button(int index) const { return m_buttons.value(index); }
    // Label letter spacing and size of the labels.
    void setLabelStyle(double size, double letterSpacing);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QAbstractButton *> m_buttons;
    int m_selected = -1;
};

// A switch row: icon, title over subtitle, a switch at the end. The row and
// the switch both run `onToggle`, which ignores the switch's own position.
class AjustesSwitchRow : public QAbstractButton
{
    Q_OBJECT
public:
    AjustesSwitchRow(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    void setValue(bool on);
    bool value() const;
    // None: the row is disabled and drawn faded.
    void setOnToggle(std::function<void()> onToggle);
    void setSubtitle(const QString &subtitle);
    QAbstractButton *toggle() const { return m_switch; }
    QString title() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QAbstractButton *m_switch;
    std::function<void()> m_onToggle;
};

// A colour at an opacity.
QColor ajustesAlpha(QColor color, double alpha);
// A small muted note that wraps.
QLabel *ajustesNota(const QString &text, QWidget *parent);

// A scrolling page with a 16 px inset; the returned column takes the content.
QVBoxLayout *ajustesScrollPage(QWidget *page, const QString &objectName);
