#pragma once

#include "theme/korvan_text_style.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

// One flow a stage can be completed by, as its chooser offers it.
struct ServicioFlowChoiceSegment
{
    QString value;
    QString label;
    QString icon;
};

// One row of flow segments, single choice. None selected is allowed (no flow
// chosen yet); picking a segment reports its mode, picking the selected one
// again changes nothing. Disabled while the sheet is busy.
class ServicioFlowChoiceSegmentedButton : public QWidget
{
    Q_OBJECT
public:
    explicit ServicioFlowChoiceSegmentedButton(QList<ServicioFlowChoiceSegment> segments, QWidget *parent = nullptr);

    void setSelected(const std::optional<QString> &mode);
    std::optional<QString> selected() const { return m_selected; }
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    const QList<ServicioFlowChoiceSegment> &segments() const { return m_segments; }
    QPushButton *segmentButton(const QString &mode) const;
    // Square corners: the grid rounds its own outline. Without a top border
    // the row shares the border of the row above.
    void setSquareCorners(bool square, bool sinBordeSuperior = false);
    // Narrow rows: less padding and no icons, so the labels fit.
    void setCompacto(bool compacto);

signals:
    void chosen(const QString &mode);

private:
    void showSelection();
    void applyLook();

    QList<ServicioFlowChoiceSegment> m_segments;
    QList<QPushButton *> m_buttons;
    std::optional<QString> m_selected;
    bool m_busy = false;
    bool m_square = false;
    bool m_sinBordeSuperior = false;
    bool m_compacto = false;
};

// Two rows of segments that share the selection and the action, drawn as one
// two-by-two grid: the lower row draws no top border, so the rows' borders
// meet in one line, and the whole is clipped to a rounded rectangle.
class ServicioFlowChoiceGrid2x2 : public QWidget
{
    Q_OBJECT
public:
    ServicioFlowChoiceGrid2x2(QList<ServicioFlowChoiceSegment> upper, QList<ServicioFlowChoiceSegment> lower,
                              QWidget *parent = nullptr);

    void setSelected(const std::optional<QString> &mode);
    std::optional<QString> selected() const { return m_upper->selected(); }
    void setBusy(bool busy);
    ServicioFlowChoiceSegmentedButton *upperRow() const { return m_upper; }
    ServicioFlowChoiceSegmentedButton *lowerRow() const { return m_lower; }
    QPushButton *segmentButton(const QString &mode) const;

signals:
    void chosen(const QString &mode);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ServicioFlowChoiceSegmentedButton *m_upper;
    ServicioFlowChoiceSegmentedButton *m_lower;
};

// The label style of the segments: the theme's large label, weight 600.
KorvanTextStyle serviciosFlowChoiceSegmentLabelStyle(const QWidget *context);

// One chooser row; `action` is called with each new choice.
ServicioFlowChoiceSegmentedButton *serviciosFlowChoiceSegmentedButton(const std::optional<QString> &selected,
                                                                      QWidget *context,
                                                                      std::function<void(const QString &)> action,
                                                                      QList<ServicioFlowChoiceSegment> segments);

// Two chooser rows as one grid (the carrier's guide's four flows).
ServicioFlowChoiceGrid2x2 *serviciosFlowChoiceSegmentedGrid2x2(QList<ServicioFlowChoiceSegment> lower,
                                                               const std::optional<QString> &selected,
                                                               QWidget *context,
                                                               std::function<void(const QString &)> action,
                                                               QList<ServicioFlowChoiceSegment> upper);
