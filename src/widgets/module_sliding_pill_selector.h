#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// One option of the sliding selector; a blank label makes it icon-only.
struct SlidingPillOption
{
    QString icon;
    QString label;
};

// A row of options over a track with a gradient pill behind the selected one.
// It keeps no selection of its own: taps call the selection action with the
// option's index, and the caller gives the new index back with setSelectedIndex.
class ModuleSlidingPillSelector : public QWidget
{
    Q_OBJECT
public:
    static constexpr int trackHeight = 50;
    static constexpr int iconOnlyWidth = 50;
    static constexpr int trackRadius = 14;
    static constexpr int pillInset = 4;
    static constexpr int pillRadius = 10;
    static constexpr int pillDurationMs = 300;
    static constexpr int optionDurationMs = 220;
    static constexpr int labelledIconSize = 15;
    static constexpr int labelledIconGap = 5;

    // The options must not be empty.
    ModuleSlidingPillSelector(const QList<SlidingPillOption> &options, std::function<void(int)> onSelect,
                              int selectedIndex, int iconOnlyIconSize = 18, QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    // The pill's slide and the options' fade, in place of their defaults.
    void setAnimationDuration(int ms);
    // In windows narrower than this the options keep their widths but only
    // the selected one shows its label; the others show their icon alone.
    void setLabelOnlyWhenSelectedBelow(int windowWidth);
    // The given index clamped to the options.
    int selectedIndex() const { return m_selected; }
    int iconOnlyIconSize() const { return m_iconOnlyIconSize; }

    // The option widths for a track `width` wide.
    static QList<double> optionWidths(const QList<SlidingPillOption> &options, double width);
    // Where the pill sits for `selected` on a track `width` wide.
    static QRectF pillRect(const QList<SlidingPillOption> &options, int selected, double width);
    // Where the pill is drawn now (moving while its animation runs).
    QRectF currentPillRect() const;
    QVariantAnimation *pillAnimation() const { return m_pillAnimation; }
    // The option's tap area, for focus and tests.
    QWidget *optionWidget(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutOptions();

    QList<SlidingPillOption> m_options;
    std::function<void(int)> m_onSelect;
    int m_selected;
    int m_iconOnlyIconSize;
    QList<QWidget *> m_optionWidgets;
    QVariantAnimation *m_pillAnimation;
    QRectF m_pillFrom;
    int m_labelOnlyWhenSelectedBelow = 0;
};
