#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;
class QVariantAnimation;

// What tells the four kinds of feedback apart.
struct MirethToastKind
{
    QString iconName;
    QColor color;
    int durationMs = 2000;
    bool dismissible = false;

    static MirethToastKind error();
    static MirethToastKind warning();
    static MirethToastKind success();
    static MirethToastKind info();
};

// The floating glass card near the bottom of the main window. Only its own
// rectangle takes input; it never takes the keyboard focus.
class MirethFloatingToast : public QWidget
{
    Q_OBJECT
public:
    MirethFloatingToast(QWidget *overlay, const MirethToastKind &kind, const QString &message);

    const QString &message() const { return m_message; }
    const MirethToastKind &kind() const { return m_kind; }
    bool dismissing() const { return m_dismissing; }
    QToolButton *closeButton() const { return m_close; }
    // The automatic close, as set when the card started.
    int autoCloseMs() const;

    // Fades in, slides up and starts the automatic close.
    void start();
    // Plays the closing animation, then emits dismissed(); once only.
    void dismiss();

    // The card's width in a window of `windowWidth` for content that would
    // like `preferredWidth`.
    static int cardWidth(int windowWidth, int preferredWidth);

signals:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    void captureBackdrop();

    MirethToastKind m_kind;
    QString m_message;
    QPointer<QWidget> m_overlay;
    QLabel *m_text;
    QToolButton *m_close = nullptr;
    QTimer *m_timer;
    QVariantAnimation *m_animation;
    qreal m_progress = 0; // 0 hidden … 1 in place
    bool m_dismissing = false;
    QImage m_backdrop;
};

// The fallback when no overlay can be reached: a floating bar at the bottom
// of the messenger window, with "Cerrar" for the kinds that can be closed.
class MirethSnackBar : public QWidget
{
    Q_OBJECT
public:
    MirethSnackBar(QWidget *window, const MirethToastKind &kind, const QString &message);

    QToolButton *closeAction() const { return m_close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_window;
    QToolButton *m_close = nullptr;
};
