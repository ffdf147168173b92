/*
 * Shows attached files as tiles with a pick area below them, and turns clicks into calls to
 * functions supplied by the owner. Configuration flows downwards: setConfig gives each entry to a
 * tile and the pick state to the picker, which hands a label and a tap action to its drop zone.
 * Thumbnails are decoded in a detached coroutine, whose result is dropped if newer bytes have
 * arrived or the widget is gone. The busy flag travels the same way and blocks opening, removing
 * and picking alike.
 */
#include "features/finance/ui/finanzas_adjunto_field.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/io/file_worker.h"
#include "features/general/media/ui/media_image.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/finanzas_sheet_style.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/sheet_layout_parts.h"
#include "widgets/themed_icon_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using korvan_color::cssColor;
using korvan_color::withAlpha;

namespace {

const QString kAdjuntoTag = QStringLiteral("[FinanzasAdjuntoField]");
constexpr double kAdjuntoThumbRadius = 10;
constexpr double kAdjuntoTileRadius = 12;
constexpr double kAdjuntoZoneRadius = 14;

QColor adjuntoPdfGreen()
{
    return korvan_color::argb(0xFF22C55E);
}

// Hover and press overlays where Material would show a ripple.
void paintAdjuntoOverlay(QPainter &painter, const QAbstractButton *button, const QRectF &box, double radius)
{
    const QColor primary = KorvanTheme::of(button).scheme.primary;
    // A press wins over hover: a held button gets 0.12 even though the pointer is also over it.
    // With neither, strength stays 0 and nothing is painted.
    double strength = 0;
    if (button->isDown())
        strength = 0.12;
    else if (button->underMouse())
        strength = 0.06;
    if (strength <= 0)
        return;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, withAlpha(primary, strength));
}

// The row of a tile that opens its document: tappable only while openable.
class FinanzasAdjuntoTileRow : public QAbstractButton
{
public:
    explicit FinanzasAdjuntoTileRow(QWidget *parent)
        : QAbstractButton(parent)
    {
        // Makes Qt repaint the row when the pointer enters or leaves; the hover overlay depends on
        // underMouse() at paint time and would otherwise appear or vanish late.
        setAttribute(Qt::WA_Hover);
        // Buttons keep their size hint as a minimum; the name wraps instead.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setTappable(false);
    }

    // Cursor, focus policy and repaint change together with the flag, so a row that cannot open
    // also drops out of the tab order and loses its overlay.
    void setTappable(bool tappable)
    {
        m_tappable = tappable;
        setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
        update();
    }
    bool tappable() const { return m_tappable; }

    // The layout is installed after construction by the tile, so it can still be null here; the
    // invalid QSize then tells Qt there is no recommendation.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_tappable)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAdjuntoOverlay(painter, this, QRectF(rect()), kAdjuntoThumbRadius);
    }
    // An ignored press goes on to the parent widget, and the button never enters its down state,
    // so no click follows from it.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (m_tappable)
            QAbstractButton::mousePressEvent(event);
        else
            event->ignore();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_tappable)
            QAbstractButton::keyPressEvent(event);
        else
            event->ignore();
    }

private:
    bool m_tappable = false;
};

} // namespace

// ---- FinanzasAdjuntoThumbnail

FinanzasAdjuntoThumbnail::FinanzasAdjuntoThumbnail(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(kSide, kSide);
}

// Replaces the picture source. The old image is cleared at once, so the placeholder shows while
// the new bytes are decoded. Missing or empty bytes start no decoding and report settled
// immediately.
void FinanzasAdjuntoThumbnail::setBytes(const std::optional<QByteArray> &bytes)
{
    // Presence is compared first, so two missing values count as equal without being dereferenced.
    // Shared buffers are recognised before the contents are compared byte by byte. A new thumbnail
    // given no bytes therefore returns here and emits nothing.
    const bool same = bytes.has_value() == m_bytes.has_value() && (!bytes || bytes->isSharedWith(*m_bytes) || *bytes == *m_bytes);
    if (same)
        return;
    m_bytes = bytes;
    // Makes any decode still running stale: it carries the earlier number and finds a mismatch
    // when it resumes. This must happen before the early return below too, or an old picture could
    // appear after its bytes were removed.
    ++m_generation;
    m_image = QImage();
    update();
    if (!m_bytes || m_bytes->isEmpty()) {
        m_decoding = false;
        emit settled();
        return;
    }
    // Set before the start, because the coroutine itself clears the flag when it ends.
    m_decoding = true;
    startDetached(decode(*m_bytes, m_generation), kAdjuntoTag);
}

// The bytes are taken by value so that the coroutine owns them while suspended, even if m_bytes is
// replaced meanwhile.
QCoro::Task<void> FinanzasAdjuntoThumbnail::decode(QByteArray bytes, quint64 generation)
{
    const AliveGuard alive(this);
    // Decoded at the pixels the tile shows, so a full photo is never kept whole.
    const double ratio = std::max(1.0, devicePixelRatioF());
    // Rounded up so that the image is not smaller than the tile on a fractional screen scale: at
    // ratio 1.5 the side is 78 pixels, at 1.1 it is 57.2 and becomes 58.
    const int side = int(std::ceil(kSide * ratio));
    // Captures the bytes and the size but not the widget, since the work runs away from it and the
    // widget may be destroyed in the meantime.
    std::function<std::optional<QImage>()> work = [bytes, side]() {
        return decodeCoverThumbnail(bytes, QSize(side, side));
    };
    std::optional<QImage> image;
    try {
        image = co_await runFileWork<std::optional<QImage>>(std::move(work));
    } catch (...) {
        image.reset(); // no picture: the placeholder stays
    }
    // Alive is tested first, because m_generation may be read only while the widget exists. If
    // bytes A start as generation 1 and B as 2, A's end leaves here without clearing m_decoding or
    // emitting settled; B's end does both.
    if (!alive || generation != m_generation)
        co_return;
    m_decoding = false;
    if (image) {
        // Ties pixels to logical units: 78 pixels at ratio 1.5 measure 52, the side of the tile.
        image->setDevicePixelRatio(ratio);
        m_image = std::move(*image);
    }
    update();
    emit settled();
}

void FinanzasAdjuntoThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, kSide, kSide);
    QPainterPath shape;
    shape.addRoundedRect(box, kAdjuntoThumbRadius, kAdjuntoThumbRadius);
    if (!m_image.isNull()) {
        // The clip gives the picture the same rounded corners as the placeholder background.
        painter.setClipPath(shape);
        painter.drawImage(box, m_image);
        return;
    }
    painter.fillPath(shape, withAlpha(KorvanTheme::of(this).scheme.primary, 0.10));
    // The centre is (26, 26), so the icon's square runs from 13 to 39 on both axes.
    const QRectF icon(box.center() - QPointF(13, 13), QSizeF(26, 26));
    MaterialIcons::paint(&painter, icon, QStringLiteral("picture_as_pdf"), adjuntoPdfGreen());
}

// ---- FinanzasAdjuntoTile

FinanzasAdjuntoTile::FinanzasAdjuntoTile(const FinanzasAdjuntoEntry &entry, bool busy, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 8, 4, 8);
    outer->setSpacing(4);

    auto *row = new FinanzasAdjuntoTileRow(this);
    m_row = row;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 6, 0);
    rowLayout->setSpacing(0);
    m_thumbnail = new FinanzasAdjuntoThumbnail(row);
    m_name = new FinanzasClampedText(
        QString(),
        [](const QWidget *context) {
            const KorvanThemeData t = KorvanTheme::of(context);
            return t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface);
        },
        2, Qt::AlignLeft, row);
    m_openIcon = new ThemedIconView(
        QStringLiteral("open_in_new"), 18, [](const QWidget *context) { return KorvanTheme::of(context).scheme.primary; },
        row);
    rowLayout->addWidget(m_thumbnail, 0, Qt::AlignVCenter);
    rowLayout->addSpacing(12);
    rowLayout->addWidget(m_name, 1, Qt::AlignVCenter);
    rowLayout->addSpacing(8);
    rowLayout->addWidget(m_openIcon, 0, Qt::AlignVCenter);
    outer->addWidget(row, 1);

    m_remove = new QToolButton(this);
    m_remove->setObjectName(QStringLiteral("finanzasAdjuntoQuitar"));
    m_remove->setToolTip(QStringLiteral("Quitar"));
    m_remove->setAccessibleName(QStringLiteral("Quitar"));
    m_remove->setIconSize(QSize(18, 18));
    m_remove->setFixedSize(32, 32);
    m_remove->setCursor(Qt::PointingHandCursor);
    outer->addWidget(m_remove, 0, Qt::AlignVCenter);

    // Checked again here because a programmatic click() emits clicked without passing through the
    // row's press handlers.
    connect(row, &QAbstractButton::clicked, this, [this] {
        if (!openable())
            return;
        // A copy: the owner may rebuild the field (and this tile) from the call.
        const std::function<void()> open = m_entry.onOpen;
        open();
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_busy || !m_entry.onRemove)
            return;
        const std::function<void()> remove = m_entry.onRemove;
        remove();
    });
    // Comes after all children are built, since setEntry writes to each of them.
    setEntry(entry, busy);
    followKorvanTheme(this, [this] { applyTheme(); });
}

// Applies an entry to the existing widgets, for the first time as well as on reuse. The thumbnail
// compares the bytes itself, so repeating an entry costs no new decode.
void FinanzasAdjuntoTile::setEntry(const FinanzasAdjuntoEntry &entry, bool busy)
{
    m_entry = entry;
    m_busy = busy;
    m_thumbnail->setBytes(entry.thumbnailBytes);
    m_name->setText(displayedName());
    m_row->setAccessibleName(displayedName());
    const bool open = openable();
    // The cast holds because the constructor assigns m_row a FinanzasAdjuntoTileRow; the header
    // knows it just as a QAbstractButton.
    static_cast<FinanzasAdjuntoTileRow *>(m_row)->setTappable(open);
    m_openIcon->setVisible(open);
    // A missing action hides the button, while busy merely disables it, so the row keeps its width
    // during an upload.
    m_remove->setVisible(bool(entry.onRemove));
    m_remove->setEnabled(!busy);
}

bool FinanzasAdjuntoTile::openable() const
{
    return m_entry.onOpen && !m_busy;
}

QString FinanzasAdjuntoTile::displayedName() const
{
    // Trimming serves the blank test alone: a name of three spaces becomes "Adjunto", but " a.pdf"
    // is returned with its leading space.
    const QString name = m_entry.nombre.trimmed();
    return name.isEmpty() ? QStringLiteral("Adjunto") : m_entry.nombre;
}

QToolButton *FinanzasAdjuntoTile::removeButton() const
{
    // The button object exists in either case and is merely hidden, so the answer comes from the
    // entry and not from the pointer.
    return m_entry.onRemove ? m_remove : nullptr;
}

void FinanzasAdjuntoTile::applyTheme()
{
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    // The icon and the style sheet have the colours written into them, so both are rebuilt
    // whenever the theme changes.
    m_remove->setIcon(MaterialIcons::icon(QStringLiteral("close"), s.onSurfaceVariant));
    m_remove->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 16px; padding: 0px; }"
                                           "QToolButton:hover { background: %1; }"
                                           "QToolButton:pressed { background: %2; }")
                                .arg(cssColor(withAlpha(s.onSurfaceVariant, 0.08)), cssColor(withAlpha(s.onSurfaceVariant, 0.12))));
    update();
}

void FinanzasAdjuntoTile::paintEvent(QPaintEvent *)
{
    const QColor primary = KorvanTheme::of(this).scheme.primary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the 1-wide pen on each side, which keeps the whole stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(primary, 0.18), 1));
    painter.setBrush(withAlpha(primary, 0.05));
    painter.drawRoundedRect(box, kAdjuntoTileRadius, kAdjuntoTileRadius);
}

// ---- FinanzasAdjuntoDropZone

FinanzasAdjuntoDropZone::FinanzasAdjuntoDropZone(const QString &icon, const QString &label,
                                                 std::function<void()> onTap, bool busy, QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 18, 16, 18);
    column->setSpacing(10);
    m_icon = new ThemedIconView(icon, 32, &KorvanTheme::brandIconColor, this);
    m_spinner = new CircularProgressIndicator(22, 2.5, this);
    m_text = new QLabel(this);
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setWordWrap(true);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_text);
    // tappable() is tested at the click for the same reason as in the tile, and the action is
    // copied because it may lead to setState, which replaces m_onTap while it runs.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!tappable())
            return;
        const std::function<void()> tap = m_onTap;
        tap();
    });
    setState(label, std::move(onTap), busy);
    followKorvanTheme(this, [this] { refresh(); });
}

// All three values are stored before refresh, which derives the label, cursor and focus policy
// from them together.
void FinanzasAdjuntoDropZone::setState(const QString &label, std::function<void()> onTap, bool busy)
{
    m_label = label;
    m_onTap = std::move(onTap);
    m_busy = busy;
    refresh();
}

QString FinanzasAdjuntoDropZone::displayedLabel() const
{
    return m_busy ? QStringLiteral("Subiendo…") : m_label;
}

void FinanzasAdjuntoDropZone::refresh()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    m_icon->setVisible(!m_busy);
    m_spinner->setVisible(m_busy);
    m_spinner->setColor(t.scheme.primary);
    m_text->setText(displayedLabel());
    t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(m_text);
    const bool tap = tappable();
    setCursor(tap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tap ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(displayedLabel());
    // Swapping the 32 icon for the 22 spinner, or changing the label, can alter the size hint; the
    // surrounding layout has to ask for it again.
    updateGeometry();
    update();
}

QSize FinanzasAdjuntoDropZone::sizeHint() const
{
    return layout()->sizeHint();
}

void FinanzasAdjuntoDropZone::mousePressEvent(QMouseEvent *event)
{
    if (tappable())
        QAbstractButton::mousePressEvent(event);
    else
        event->ignore();
}

void FinanzasAdjuntoDropZone::keyPressEvent(QKeyEvent *event)
{
    if (tappable())
        QAbstractButton::keyPressEvent(event);
    else
        event->ignore();
}

void FinanzasAdjuntoDropZone::paintEvent(QPaintEvent *)
{
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the 1.5 pen, so the dashed edge is not cut off at the widget's border.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(box, kAdjuntoZoneRadius, kAdjuntoZoneRadius);
    painter.fillPath(shape, withAlpha(s.primary, 0.04));
    if (tappable())
        paintAdjuntoOverlay(painter, this, box, kAdjuntoZoneRadius);
    QPen edge(withAlpha(s.primary, 0.35), 1.5);
    edge.setStyle(Qt::DashLine);
    // Qt counts dashes in pen widths: 4 and 3 at width 1.5 give dashes of 6 and gaps of 4.5.
    edge.setDashPattern({4, 3});
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// ---- FinanzasAdjuntoPicker

FinanzasAdjuntoPicker::FinanzasAdjuntoPicker(std::function<QCoro::Task<void>()> onPick, bool busy, bool enabled,
                                             bool allowImages, const std::optional<QString> &label, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Starts with no label and no action; the setState call below supplies both.
    m_zone = new FinanzasAdjuntoDropZone(QStringLiteral("upload_file"), QString(), {}, busy, this);
    layout->addWidget(m_zone);
    setState(std::move(onPick), busy, enabled, allowImages, label);
}

QString FinanzasAdjuntoPicker::labelFor(bool allowImages, const std::optional<QString> &label)
{
    // A label that is present wins even when it is empty; the defaults apply just when none was
    // given.
    if (label)
        return *label;
    return allowImages ? QStringLiteral("PDF / imagen") : QStringLiteral("PDF");
}

void FinanzasAdjuntoPicker::setState(std::function<QCoro::Task<void>()> onPick, bool busy, bool enabled,
                                     bool allowImages, const std::optional<QString> &label)
{
    m_onPick = std::move(onPick);
    m_busy = busy;
    m_enabled = enabled;
    // Left empty unless the picker is active and has an action, and an empty function is what
    // makes the zone untappable. Busy is passed separately, so the spinner shows even when picking
    // is disabled.
    std::function<void()> tap;
    if (active() && m_onPick)
        tap = [this] { pick(); };
    m_zone->setState(labelFor(allowImages, label), std::move(tap), busy);
}

void FinanzasAdjuntoPicker::pick()
{
    // A copy: the owner rebuilds the field (busy) from inside its flow.
    const std::function<QCoro::Task<void>()> onPick = m_onPick;
    if (onPick)
        startDetached(onPick(), kAdjuntoTag);
}

// ---- FinanzasAdjuntoField

FinanzasAdjuntoField::FinanzasAdjuntoField(FinanzasAdjuntoFieldConfig config, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("finanzasAdjuntoLabel"));
    m_caption->setWordWrap(true);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("finanzasAdjuntoHint"));
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(0, 4, 0, 0);
    // The gaps are widgets rather than layout spacing, so that setConfig can hide each one
    // together with the part it separates.
    m_captionGap = fixedGap(8, this);
    m_tilesBox = new QWidget(this);
    m_tileColumn = new QVBoxLayout(m_tilesBox);
    m_tileColumn->setContentsMargins(0, 0, 0, 0);
    m_tileColumn->setSpacing(8);
    m_pickerGap = fixedGap(10, this);
    m_picker = new FinanzasAdjuntoPicker({}, false, false, true, std::nullopt, this);
    m_empty = new QLabel(QStringLiteral("Sin adjunto"), this);
    m_empty->setObjectName(QStringLiteral("finanzasAdjuntoVacio"));
    for (QWidget *w : {static_cast<QWidget *>(m_caption), static_cast<QWidget *>(m_hint), m_captionGap, m_tilesBox,
                       m_pickerGap, static_cast<QWidget *>(m_picker), static_cast<QWidget *>(m_empty)})
        column->addWidget(w);
    // Needs every child above, since it sets their texts and visibility; the picker created inert
    // gets its real state here.
    setConfig(std::move(config));
    followKorvanTheme(this, [this] { applyTheme(); });
}

FinanzasAdjuntoPicker *FinanzasAdjuntoField::picker() const
{
    // m_picker exists even when it is hidden, so callers must go by this result. Asking for a
    // picker without supplying onPick counts as having none.
    return m_config.showPicker && m_config.onPick ? m_picker : nullptr;
}

void FinanzasAdjuntoField::setConfig(FinanzasAdjuntoFieldConfig config)
{
    m_config = std::move(config);
    const QString label = m_config.label.value_or(QString());
    const QString hint = m_config.hint.value_or(QString());
    const bool hasLabel = !label.trimmed().isEmpty();
    // A hint belongs to its caption: with a blank label it stays hidden even if it has text.
    const bool hasHint = hasLabel && !hint.trimmed().isEmpty();
    m_caption->setText(label);
    m_caption->setVisible(hasLabel);
    m_hint->setText(hint);
    m_hint->setVisible(hasHint);
    m_captionGap->setVisible(hasLabel);

    const bool hasPicker = picker() != nullptr;
    const qsizetype n = m_config.entries.size();
    // Tiles are reused by position; removed ones go after the current event,
    // since the click that removed an entry may still be running in one.
    while (m_tiles.size() > n) {
        // Taken from the end: with three tiles and two entries the third tile goes, and the first
        // two receive the new entries below.
        FinanzasAdjuntoTile *tile = m_tiles.takeLast();
        tile->hide();
        m_tileColumn->removeWidget(tile);
        tile->deleteLater();
    }
    for (qsizetype i = 0; i < n; ++i) {
        // A copy, so that dropping onRemove for a read-only field leaves m_config as the owner
        // gave it.
        FinanzasAdjuntoEntry entry = m_config.entries.at(i);
        if (!m_config.editable)
            entry.onRemove = nullptr;
        // Matching is by position, not by file. If A is removed from A and B, the first tile takes
        // over B and decodes its bytes if they differ from A's.
        if (i < m_tiles.size()) {
            m_tiles.at(i)->setEntry(entry, m_config.busy);
        } else {
            auto *tile = new FinanzasAdjuntoTile(entry, m_config.busy, m_tilesBox);
            m_tileColumn->addWidget(tile);
            m_tiles << tile;
        }
    }
    // With two entries and a picker, the tiles, the gap and the picker show. With no entries, the
    // picker shows alone, or "Sin adjunto" if there is no picker.
    m_tilesBox->setVisible(n > 0);
    m_pickerGap->setVisible(n > 0 && hasPicker);
    m_picker->setState(m_config.onPick, m_config.busy, m_config.editable, m_config.allowImages, m_config.pickerLabel);
    m_picker->setVisible(hasPicker);
    m_empty->setVisible(n == 0 && !hasPicker);
}

void FinanzasAdjuntoField::applyTheme()
{
    // Styles just the field's own labels; the tiles and the drop zone follow the theme themselves.
    const KorvanThemeData t = KorvanTheme::of(this);
    FinanzasSheetStyle::voucherCaptionStyle(this).applyTo(m_caption);
    t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_hint);
    KorvanTheme::cardMetaStyle(this).applyTo(m_empty);
}
