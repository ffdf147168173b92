#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <functional>

// A modal layer over the whole window of its context: the screen dimmed by a
// barrier and one panel placed where the caller says. Tapping the barrier or
// pressing Escape dismisses it (rejected). With a backdrop blur, the panel's
// translucent surface shows a blurred picture of the screen behind it.
class ModalPanelRoute : public QDialog
{
    Q_OBJECT
public:
    // The panel's place in window coordinates, computed again when the window resizes.
    using PanelPlacement = std::function<QRect(const QSize &windowSize)>;

    ModalPanelRoute(QWidget *context, QWidget *panel, PanelPlacement placement);

    QWidget *panel() const { return m_panel; }
    QWidget *contextWidget() const { return m_context; }
    // Blurs what lies behind the panel inside a rounded rectangle of this radius.
    void setBackdropBlur(double cornerRadius);
    // The panel comes in over `durationMs`, fading in and sliding down from a
    // twentieth of its height above its place; 0 shows it at once.
    void setEntranceDurationMs(int durationMs);
    // The panel comes in sliding down from above its place (the default) or
    // in from the right by a quarter of its width.
    enum class EntranceSlide { fromAbove, fromRight };
    void setEntranceSlide(EntranceSlide slide);
    // The layer's tint over the screen; barrierColor() unless set.
    void setBarrierTint(const QColor &color);
    // How strongly the backdrop is blurred.
    void setBlurSigma(double sigma);
    // Places the panel again whenever `anchor` or one of its parents moves
    // or resizes (the placement reads the anchor), and hides the panel while
    // the anchor is not shown.
    void followAnchor(QWidget *anchor);
    // A panel that only its own buttons close: a tap outside never
    // dismisses it, and Escape does not while `holds` says so (a save
    // under way). None: the barrier and Escape dismiss as usual.
    void setDismissOnlyByPanel(std::function<bool()> holds);
    // Sizes and places the layer and the panel for the window as it is now.
    void relayout();

    static QColor barrierColor();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void captureBackdrop();
    void startEntrance();

    QPointer<QWidget> m_context;
    QWidget *m_panel;
    QPointer<QWidget> m_anchor;
    QList<QPointer<QWidget>> m_anchorChain;
    EntranceSlide m_slide = EntranceSlide::fromAbove;
    QColor m_barrier = barrierColor();
    double m_blurSigma = 18;
    PanelPlacement m_placement;
    bool m_soloPanel = false;
    std::function<bool()> m_retiene;
    QRect m_panelRect;
    double m_blurRadius = 0;
    QImage m_backdrop;
    int m_entranceMs = 0;
    double m_entranceProgress = 1;
};
