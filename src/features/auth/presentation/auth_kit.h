#pragma once

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;
class CircularProgressIndicator;
class QPropertyAnimation;

// The visual kit of the sign-in and password-recovery pages.

// A full-window page: the content centred in a vertical scroll view, at most
// `maxWidth` wide, with an optional back chip in the top-left corner.
class AuthBg : public QWidget
{
    Q_OBJECT
public:
    AuthBg(QWidget *content, bool showBack, int maxWidth = 420, int padding = 24, QWidget *parent = nullptr);

signals:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_backChip = nullptr;
};

// An elevated card with rounded corners (24 px) and a soft shadow.
class AuthCard : public QFrame
{
    Q_OBJECT
public:
    AuthCard(QWidget *child, int padding, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The filled 56 px button of these pages; while loading it is disabled and
// shows a progress indicator instead of its label.
class AuthPrimaryButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(qreal labelOpacity READ labelOpacity WRITE setLabelOpacity)
public:
    explicit AuthPrimaryButton(const QString &label, QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool loading() const { return m_loading; }
    qreal labelOpacity() const { return m_labelOpacity; }
    void setLabelOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_loading = false;
    qreal m_labelOpacity = 1.0;
    QPropertyAnimation *m_fade = nullptr;
    CircularProgressIndicator *m_spinner;
};

// A labelled one-line field with a leading icon and, for passwords, an eye
// button that shows or hides the text.
class AuthTextField : public QWidget
{
    Q_OBJECT
public:
    AuthTextField(const QString &label, const QString &iconName, const QString &hint = {}, bool password = false,
                  QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString &text) { m_edit->setText(text); }
    void setFieldEnabled(bool enabled);
    bool textVisible() const { return m_textVisible; }
    void setTextVisible(bool visible);
    // The eye button can be disabled on its own (while a request runs).
    void setEyeEnabled(bool enabled);
    QAction *eyeAction() const { return m_eye; }

private:
    void refreshStyle();

    QLabel *m_label;
    QLineEdit *m_edit;
    QAction *m_eye = nullptr;
    bool m_textVisible = false;
};

// The error box under the form: hidden while there is no error text.
class AuthErrorBox : public QLabel
{
    Q_OBJECT
public:
    explicit AuthErrorBox(QWidget *parent = nullptr);
    void setError(const QString &text);
    void clearError() { setError(QString()); }
};

// The checks a new password shares on the registration and reset pages, in
// order: the message to show, or none when every field passes.
std::optional<QString> newPasswordProblem(const QStringList &requiredTexts, const QString &password,
                                          const QString &confirmation);

// A flat text button in the primary (or given) colour.
QPushButton *makeAuthTextButton(const QString &text, QWidget *parent = nullptr, bool secondaryColour = false);
// A centred title in the headline-small style, weight 800.
QLabel *makeAuthTitle(const QString &text);
// A centred secondary text of 14 px.
QLabel *makeAuthSubtitle(const QString &text);
// A glyph of the icon set at the given size in the primary colour.
QLabel *makeAuthIcon(const QString &iconName, int size, QWidget *parent = nullptr);

// The sign-in's two tabs, painted: each takes an equal share of the card's
// width, so both labels stay whole in a phone window (Qt's tab bar sizes
// tabs by their padded hints and scrolls them there), and nothing is laid
// out through the style sheet on the way to the first frame.
class AuthTabBar : public QWidget
{
    Q_OBJECT
public:
    explicit AuthTabBar(QWidget *parent = nullptr);

    void addTab(const QString &iconName, const QString &text);
    int count() const { return int(m_tabs.size()); }
    QString tabText(int index) const;
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // The area of tab `index`, for tests and pointer hits.
    QRect tabRect(int index) const;
    // The label as drawn at the current width (elided only when even the
    // tight spacing leaves too little room).
    QString shownTabText(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Tab
    {
        QString iconName;
        QString text;
    };
    struct TabLayout
    {
        QRectF icon;
        QRect label;
        QString text;
    };
    TabLayout layoutTab(int index) const;
    int tabAt(const QPoint &pos) const;
    QFont labelFont(bool selected) const;

    QList<Tab> m_tabs;
    int m_current = -1;
    int m_hovered = -1;
};

