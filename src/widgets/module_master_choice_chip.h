#pragma once

#include "theme/korvan_text_style.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class CircularProgressIndicator;

// Sizes of the chip or tile form.
struct ModuleMasterChoiceChipMetrics
{
    bool tile = false;
    bool small = false; // tiles of 80 or less
    double side = 0;    // tile side; 0 for the chip form
    QMargins padding;
    int iconSize = 0;
    int gap = 0;         // chip: between icon and label; tile: below the icon
    int labelBoxHeight = 0; // tile only
    double labelSize = 0;   // tile only; the chip takes labelLarge as it is
};

struct ModuleMasterChoiceChipFields
{
    QString label;
    QString icon; // Material icon name
    bool selected = false;
    std::function<void()> onTap;
    bool enabled = true;
    std::optional<QColor> iconColor;
    bool loading = false;
    bool tile = false;
    std::optional<double> tileSize;
};

// A large choice chip (or square tile) with an icon and a label, used as a
// radio option in master-data and catalogue sheets. Taps run `onTap` only
// while enabled (the widget's enabled state); the caller decides which option
// is selected.
class ModuleMasterChoiceChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ModuleMasterChoiceChip(ModuleMasterChoiceChipFields fields, QWidget *parent = nullptr);

    const ModuleMasterChoiceChipFields &fields() const { return m_fields; }
    void setSelected(bool selected);
    void setLoading(bool loading);

    static ModuleMasterChoiceChipMetrics metrics(bool tile, std::optional<double> tileSize);
    ModuleMasterChoiceChipMetrics metrics() const { return metrics(m_fields.tile, m_fields.tileSize); }

    QColor iconColorInUse() const;
    QColor labelColor() const;
    QColor fillColor() const;
    QColor borderColor() const;
    double borderWidth() const { return m_fields.selected ? 1.5 : 1.0; }
    double opacity() const { return m_fields.enabled ? 1.0 : 0.72; }
    KorvanTextStyle labelStyle() const;
    // The label's scale in the tile form (1, or less when it does not fit its box).
    double tileLabelScale() const;
    QRect iconSlot() const;
    CircularProgressIndicator *spinner() const { return m_spinner; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyState();
    QRectF tileLabelBox() const;

    ModuleMasterChoiceChipFields m_fields;
    CircularProgressIndicator *m_spinner;
    bool m_hovered = false;
};
