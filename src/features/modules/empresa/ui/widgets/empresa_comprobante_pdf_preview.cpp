/*
 * Builds the voucher PDF settings group: a control panel with type chips, format segments, section
 * tiles, an inline editor and a save button, next to a live preview. Taps run one way: a control
 * calls its callback, which writes to the shared EmpresaComprobantePdfState, and the state's
 * changed signal makes the group's rebuild push a fresh snapshot back into the controls and the
 * preview. The preview panel turns that snapshot into a request input and keeps or replaces its
 * view by cache key. The options bar and the workspace choose their arrangement from their own
 * width in resizeEvent, each with its own threshold.
 */
#include "features/modules/empresa/ui/widgets/empresa_comprobante_pdf_preview.h"

#include "core/ui/mireth_feedback.h"
#include "features/modules/empresa/models/empresa_comprobante_pdf_preview_request.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_master_choice_chip.h"

#include <QButtonGroup>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

// Both a new preview view and an update of the current one get their input here, so the request
// body and the labels come from one snapshot and cannot disagree.
ComprobantePdfPreviewInput comprobantePdfPreviewInput(const EmpresaComprobantePdfPreviewSnapshot &snapshot)
{
    ComprobantePdfPreviewInput input;
    input.body = toPreviewRequestBody(snapshot);
    input.tipoLabel = previewTipoEtiqueta(snapshot.tipo);
    input.formatoLabel = previewFormatoEtiqueta(snapshot.formato);
    input.compact = previewFormatoEsTicket(snapshot.formato);
    return input;
}

namespace {

// Replaces the colour's alpha (0 to 1) rather than scaling it. The colour is taken by value, so
// the scheme it came from stays as it was.
QColor comprobanteAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Wraps a row so that it fills the available width while it fits and scrolls sideways when it does
// not. There is no vertical bar, so the caller must fix a height that shows the whole row. Give
// the content its layout before calling this.
QScrollArea *sidewaysScroll(QWidget *parent, QWidget *content)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the content widget, which is a child of the viewport, itself a
    // child of the area. The panel behind the row then shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The area takes ownership of the content here, which is why the callers create their rows
    // without a parent.
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// --- Selectors ---------------------------------------------------------------

EmpresaComprobantePreviewSelectors::EmpresaComprobantePreviewSelectors(
    std::function<void(EmpresaComprobantePreviewTipo)> onTipo,
    std::function<void(EmpresaComprobantePreviewFormato)> onFormato, QWidget *parent)
    : QWidget(parent), m_onTipo(std::move(onTipo)), m_onFormato(std::move(onFormato))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(KorvanPanels::serviciosSectionHeader(this, QStringLiteral("receipt_long_outlined"),
                                                           QStringLiteral("Tipo de comprobante"), true, true));

    // The chips, centred, scrolling sideways when they do not fit.
    auto *chipRow = new QWidget;
    auto *chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    chipLayout->addStretch(1);
    // Chips are appended in the order of empresaComprobantePreviewTipos(). setSnapshot and
    // tipoChip use a position in that list as the index into m_chips, so no type may be skipped
    // here.
    for (EmpresaComprobantePreviewTipo tipo : empresaComprobantePreviewTipos()) {
        ModuleMasterChoiceChipFields fields;
        fields.label = previewTipoEtiqueta(tipo);
        fields.icon = previewTipoIcono(tipo);
        fields.tile = true;
        fields.tileSize = 76;
        // The type is captured by value because the loop variable is gone by the time the chip is
        // tapped.
        fields.onTap = [this, tipo] {
            if (m_onTipo)
                m_onTipo(tipo);
        };
        auto *chip = new ModuleMasterChoiceChip(fields, chipRow);
        // The same 76 is used for the tile size above and for the height of the scroll strip
        // below; change them together.
        chip->setFixedSize(76, 76);
        chipLayout->addWidget(chip);
        m_chips.append(chip);
    }
    chipLayout->addStretch(1);
    QScrollArea *chipScroll = sidewaysScroll(this, chipRow);
    // Room for the sideways bar under the 76-high strip, so it never covers the chips.
    chipScroll->setFixedHeight(76 + chipScroll->horizontalScrollBar()->sizeHint().height());
    column->addWidget(chipScroll);
    column->addSpacing(4);

    column->addWidget(KorvanPanels::serviciosSectionHeader(this, QStringLiteral("print_outlined"),
                                                           QStringLiteral("Formato de impresión"), true, true));
    // The segments sit at the right end; the box scrolls when they are wider.
    auto *segmentRow = new QWidget;
    auto *segmentLayout = new QHBoxLayout(segmentRow);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    segmentLayout->addStretch(1);
    m_segmentGroup = new QButtonGroup(this);
    m_segmentGroup->setExclusive(true);
    const QList<EmpresaComprobantePreviewFormato> &formatos = empresaComprobantePreviewFormatos();
    for (int i = 0; i < formatos.size(); ++i) {
        auto *segment = new QPushButton(previewFormatoEtiqueta(formatos[i]), segmentRow);
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        setKorvanStyleVariant(segment, KorvanStyleVariant::segment);
        // The position tells the style which corners of the strip a segment has. With three
        // formats, indexes 0, 1 and 2 give first, middle and last.
        setKorvanSegmentPosition(segment, i == 0 ? "first" : i == formatos.size() - 1 ? "last" : "middle");
        // The button id is the index in the list of formats. The click handler and setSnapshot
        // both translate through it.
        m_segmentGroup->addButton(segment, i);
        segmentLayout->addWidget(segment);
        m_segments.append(segment);
    }
    // idClicked answers clicks only, not setChecked, so setSnapshot can check a segment without
    // calling onFormato and looping back into the state.
    connect(m_segmentGroup, &QButtonGroup::idClicked, this, [this](int id) {
        const QList<EmpresaComprobantePreviewFormato> &all = empresaComprobantePreviewFormatos();
        // An exclusive group never empties itself, so a click always names a format.
        if (id >= 0 && id < all.size() && m_onFormato)
            m_onFormato(all[id]);
    });
    QScrollArea *segmentScroll = sidewaysScroll(this, segmentRow);
    segmentScroll->setFixedHeight(segmentRow->sizeHint().height() + 4);
    column->addWidget(segmentScroll);
}

// Brings the chips and the segments in line with the snapshot. It runs at every rebuild of the
// group, so it must give the same result when nothing has changed.
void EmpresaComprobantePreviewSelectors::setSnapshot(const EmpresaComprobantePdfPreviewSnapshot &snapshot)
{
    const QList<EmpresaComprobantePreviewTipo> &tipos = empresaComprobantePreviewTipos();
    for (int i = 0; i < tipos.size(); ++i)
        m_chips[i]->setSelected(tipos[i] == snapshot.tipo);
    // A format outside the list gives -1, for which the group has no button, and the checked
    // segment stays as it was.
    const int index = int(empresaComprobantePreviewFormatos().indexOf(snapshot.formato));
    if (QAbstractButton *button = m_segmentGroup->button(index))
        button->setChecked(true);
}

ModuleMasterChoiceChip *EmpresaComprobantePreviewSelectors::tipoChip(EmpresaComprobantePreviewTipo tipo) const
{
    // An unlisted type gives index -1, and value() then returns a null pointer instead of failing.
    return m_chips.value(int(empresaComprobantePreviewTipos().indexOf(tipo)));
}

QPushButton *EmpresaComprobantePreviewSelectors::formatoSegment(EmpresaComprobantePreviewFormato formato) const
{
    // Null for a format that is not in the list, by the same route as tipoChip.
    return m_segments.value(int(empresaComprobantePreviewFormatos().indexOf(formato)));
}

// --- Tile --------------------------------------------------------------------

ComprobantePdfOpcionSquareTile::ComprobantePdfOpcionSquareTile(ComprobantePdfSection section, QWidget *parent)
    : QAbstractButton(parent), m_section(section)
{
    setCursor(Qt::PointingHandCursor);
    setText(comprobantePdfSectionLabel(section));
    // The painted label may be cut short, so the tooltip carries the full text.
    setToolTip(text());
    // 84 of body, a gap of 6 and a bar of 2 make 92. paintEvent draws to these numbers, and the
    // bar's row uses the same height.
    setFixedHeight(92);
}

// The options bar calls this for each tile at every refresh, so an unchanged state returns before
// asking for a repaint.
void ComprobantePdfOpcionSquareTile::setState(bool shown, bool open, bool square)
{
    if (m_shown == shown && m_open == open && m_square == square)
        return;
    m_shown = shown;
    m_open = open;
    m_square = square;
    update();
}

// Draws the whole tile by hand: the body with its border, a tint while pressed, the icon and label
// as one centred block, and the bar below. Shown drives the border, fill and text weight, while
// open drives only the bar, so a section can be open and hidden at once.
void ComprobantePdfOpcionSquareTile::paintEvent(QPaintEvent *)
{
    const KorvanColorScheme scheme = KorvanTheme::of(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Body: a full-width box 84 high; a square tile keeps its body square.
    QRectF body(0, 0, width(), 84);
    if (m_square) {
        const double side = std::min(body.width(), body.height());
        // A tile 92 wide gets a side of min(92, 84) = 84 and starts at x = 46 − 42 = 4, centred
        // above its full-width bar.
        body = QRectF(body.center().x() - side / 2, 0, side, side);
    }
    const double border = m_shown ? 2.0 : 1.0;
    const QColor fill = m_shown ? comprobanteAlpha(scheme.primaryContainer, 0.42) : scheme.surface;
    const QColor stroke = m_shown ? comprobanteAlpha(scheme.primary, 0.85) : comprobanteAlpha(scheme.outline, 0.55);
    // The pen is centred on the outline, so half its width is taken off each side. With a border
    // of 2 the rectangle shrinks by 1 and the stroke stays inside the body.
    QRectF inner = body.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(stroke, border));
    p.setBrush(fill);
    p.drawRoundedRect(inner, 8, 8);
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(comprobanteAlpha(scheme.primary, 0.10));
        p.drawRoundedRect(inner, 8, 8);
    }

    const QColor muted = comprobanteAlpha(scheme.onSurface, 0.62);
    const QColor iconColor = m_shown ? KorvanTheme::brandIconColor(this) : muted;
    const int iconSize = m_square ? 20 : 18;
    const int gap = m_square ? 6 : 4;
    QFont font = this->font();
    font.setPointSizeF(m_square ? 10 * 0.75 : 10.5 * 0.75);
    font.setPixelSize(m_square ? 10 : 11);
    font.setWeight(m_shown ? QFont::Bold : QFont::Medium);
    const QFontMetrics metrics(font);
    const QRectF textBox = inner.adjusted(6, 0, -6, 0);
    const int lines = m_square ? 1 : 2;
    QString label;
    if (m_square) {
        label = metrics.elidedText(text(), Qt::ElideRight, int(textBox.width()));
    } else {
        label = text();
        // A wide tile has two lines, so the label is cut only to twice the box width. In a box 60
        // wide, a label of 100 stays whole and wraps, while one of 150 is shortened to fit 120.
        if (metrics.horizontalAdvance(label) > textBox.width())
            label = metrics.elidedText(label, Qt::ElideRight, int(textBox.width() * 2));
    }
    // Measured after shortening: a label that fits the box counts as one line, so the block below
    // is centred on what is really drawn.
    const int textHeight = metrics.lineSpacing() * (metrics.horizontalAdvance(label) > textBox.width() ? lines : 1);
    // Centres icon, gap and text together. A square tile has its centre at 42; with icon 20, gap 6
    // and a text height of 12 the block is 38 high and starts at 23.
    const double blockTop = inner.center().y() - (iconSize + gap + textHeight) / 2.0;
    const QRect iconRect(int(inner.center().x() - iconSize / 2.0), int(blockTop), iconSize, iconSize);
    MaterialIcons::icon(comprobantePdfSectionIcon(m_section), iconColor).paint(&p, iconRect);
    p.setFont(font);
    p.setPen(m_shown ? scheme.onSurface : muted);
    const QRectF textRect(textBox.left(), blockTop + iconSize + gap, textBox.width(), textHeight);
    // Only wide tiles wrap. A square tile's label has already been cut to one line.
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | (m_square ? 0 : Qt::TextWordWrap), label);

    // The bar below: brand colour for the open section.
    const QRectF bar(0, 84 + 6, width(), 2);
    p.setPen(Qt::NoPen);
    p.setBrush(m_open ? KorvanTheme::brandIconColor(this) : comprobanteAlpha(scheme.outline, 0.25));
    p.drawRoundedRect(bar, 1, 1);
}

// --- Options bar ------------------------------------------------------------

EmpresaComprobantePdfOpcionesBar::EmpresaComprobantePdfOpcionesBar(std::function<bool(ComprobantePdfSection)> seccionActiva,
                                                                   std::function<void(ComprobantePdfSection)> onTap,
                                                                   QWidget *parent)
    : QWidget(parent), m_seccionActiva(std::move(seccionActiva)), m_onTap(std::move(onTap))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(KorvanPanels::serviciosSectionHeader(this, QStringLiteral("tune_outlined"),
                                                           QStringLiteral("Qué mostrar en el comprobante"), true, true));
    auto *hint = new QLabel(QStringLiteral("Toca para mostrar u ocultar; edita el bloque resaltado."), this);
    hint->setWordWrap(true);
    hint->setObjectName(QStringLiteral("opcionesHint"));
    column->addWidget(hint);
    column->addSpacing(10);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("opcionesFrame"));
    auto *frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(8, 8, 8, 8);
    // The row has no layout: layoutTiles sets the geometry of each tile, and without that call the
    // tiles would keep their initial positions.
    m_row = new QWidget;
    m_row->setFixedHeight(92);
    for (ComprobantePdfSection section : comprobantePdfSections()) {
        auto *tile = new ComprobantePdfOpcionSquareTile(section, m_row);
        connect(tile, &QAbstractButton::clicked, this, [this, section] {
            if (m_onTap)
                m_onTap(section);
        });
        // Kept in the order of comprobantePdfSections(), which tileFor uses for its lookup.
        m_tiles.append(tile);
    }
    m_scroll = sidewaysScroll(m_frame, m_row);
    // Undoes the setting made in sidewaysScroll, because layoutTiles gives the row its exact
    // width.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFixedHeight(92);
    frameLayout->addWidget(m_scroll);
    // The tiles' 92, the inner margins of 8 above and below, and a border of 1 on each edge: 110
    // in all. layoutTiles uses the same sum.
    m_frame->setFixedHeight(92 + 16 + 2);
    column->addWidget(m_frame);

    // The colours are read inside the callback, so each run takes them from the current theme
    // instead of keeping those of construction.
    followKorvanTheme(this, [this, hint] {
        const KorvanColorScheme scheme = KorvanTheme::of(this).scheme;
        const QColor fill = comprobanteAlpha(scheme.onSurface, 0.03);
        const QColor line = comprobanteAlpha(scheme.outline, 0.35);
        // The object name limits the border to this frame. Labels and scroll areas are QFrames
        // too, and a plain QFrame rule would give them the border as well.
        m_frame->setStyleSheet(QStringLiteral("QFrame#opcionesFrame { background: rgba(%1,%2,%3,%4); border: 1px solid rgba(%5,%6,%7,%8); border-radius: 12px; }")
                                   .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alpha())
                                   .arg(line.red()).arg(line.green()).arg(line.blue()).arg(line.alpha()));
        const QColor muted = comprobanteAlpha(scheme.onSurface, 0.62);
        hint->setStyleSheet(QStringLiteral("QLabel { color: rgba(%1,%2,%3,%4); }")
                                .arg(muted.red()).arg(muted.green()).arg(muted.blue()).arg(muted.alpha()));
    });
    // Calls seccionActiva already during construction, so whatever the callback reads must be
    // ready by then. The group's callback reads m_state, which is set in the initialiser list.
    refresh();
}

// The section is not looked at: all tiles are square in a narrow bar and none in a wide one.
bool EmpresaComprobantePdfOpcionesBar::useSquareTileFor(ComprobantePdfSection, bool narrow)
{
    return narrow;
}

ComprobantePdfOpcionSquareTile *EmpresaComprobantePdfOpcionesBar::tileFor(ComprobantePdfSection section) const
{
    return m_tiles.value(int(comprobantePdfSections().indexOf(section)));
}

// Refreshes even when the open section is the same, because the shown flags may have changed. The
// group's rebuild relies on this and makes no refresh call of its own.
void EmpresaComprobantePdfOpcionesBar::setOpenSection(std::optional<ComprobantePdfSection> open)
{
    m_open = open;
    refresh();
}

void EmpresaComprobantePdfOpcionesBar::refresh()
{
    for (ComprobantePdfOpcionSquareTile *tile : m_tiles) {
        const ComprobantePdfSection section = tile->section();
        // With no callback, tiles count as hidden. An empty m_open equals no section, so no tile
        // is then marked open.
        tile->setState(m_seccionActiva && m_seccionActiva(section), m_open == section,
                       useSquareTileFor(section, m_narrow));
    }
}

int EmpresaComprobantePdfOpcionesBar::innerWidth() const
{
    // The frame's 8 of inner space and its 1-wide border on each side.
    return std::max(0, m_frame->width() - 18);
}

// Places the tiles for the current width, then sets row, scroll area and frame heights to match.
// The three must change together, or the bar covers the tiles or the frame leaves a gap.
void EmpresaComprobantePdfOpcionesBar::layoutTiles()
{
    const int w = innerWidth();
    m_narrow = w < 560;
    const int count = int(m_tiles.size());
    if (m_narrow) {
        // Tiles start every 98 pixels: 0, 98, 196 and so on.
        for (int i = 0; i < count; ++i)
            m_tiles[i]->setGeometry(i * (92 + 6), 0, 92, 92);
        // The gaps are one fewer than the tiles. Six tiles need 6 × 92 + 5 × 6 = 582.
        m_row->setFixedWidth(count * 92 + (count - 1) * 6);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Room for the sideways bar is kept in narrow mode whether or not it is showing. With a
        // bar of 14 the scroll area is 106 high and the frame 124.
        const int bar = m_scroll->horizontalScrollBar()->sizeHint().height();
        m_scroll->setFixedHeight(92 + bar);
        m_frame->setFixedHeight(92 + bar + 16 + 2);
    } else {
        // Six tiles and five gaps share the width; the divisor is a fixed 6, not the tile count,
        // so a change in the number of sections must be carried over here. At 560 a tile gets 530
        // / 6 = 88.33.
        const double tileWidth = (w - 5.0 * 6) / 6;
        // Positions are rounded from the exact value so that errors do not add up, and widths are
        // cut down. At 560 the sixth tile starts at 472 and ends at 560, just inside the row.
        for (int i = 0; i < count; ++i)
            m_tiles[i]->setGeometry(int(std::lround(i * (tileWidth + 6))), 0, int(tileWidth), 92);
        m_row->setFixedWidth(w);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setFixedHeight(92);
        m_frame->setFixedHeight(92 + 16 + 2);
    }
    // Hands the new m_narrow to the tiles, which need it to paint as squares or wide boxes.
    refresh();
}

void EmpresaComprobantePdfOpcionesBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // innerWidth reads the frame's width, so any pending layout pass is finished before the tiles
    // are placed.
    if (QLayout *l = layout())
        l->activate();
    layoutTiles();
}

// --- Live preview panel -----------------------------------------------------

ComprobantePdfLivePreviewPanel::ComprobantePdfLivePreviewPanel(ComprobantePdfEnginePreview::Fetch fetch,
                                                               std::chrono::milliseconds debounce, QWidget *parent)
    : QWidget(parent), m_fetch(std::move(fetch)), m_debounce(debounce)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

// Keeps the current view while the cache key is the same, so a change of settings goes through
// setInput. The QPointer makes the first call, with no view yet, take the other path.
void ComprobantePdfLivePreviewPanel::setSnapshot(const EmpresaComprobantePdfPreviewSnapshot &snapshot)
{
    const QString key = snapshot.previewCacheKey();
    if (m_preview && m_preview->key() == key) {
        m_preview->setInput(comprobantePdfPreviewInput(snapshot));
        return;
    }
    // A different key: the old view and its pages go, the new one asks on its own.
    delete m_preview;
    // The fetch function is copied, not moved, because each later view needs it again.
    m_preview = new ComprobantePdfEnginePreview(comprobantePdfPreviewInput(snapshot), m_fetch, key, m_debounce, this);
    m_layout->addWidget(m_preview, 0, Qt::AlignTop);
}

// --- Workspace --------------------------------------------------------------

EmpresaComprobantePdfWorkspace::EmpresaComprobantePdfWorkspace(QWidget *controlPanel,
                                                               ComprobantePdfLivePreviewPanel *livePanel, QWidget *parent)
    : QWidget(parent), m_control(controlPanel), m_live(livePanel)
{
    // The workspace takes ownership of both panels, and neither may be null.
    m_control->setParent(this);
    m_live->setParent(this);
    m_divider = new QFrame(this);
    m_divider->setFixedWidth(1);
    followKorvanTheme(this, [this] {
        const QColor c = comprobanteAlpha(KorvanTheme::of(this).scheme.outline, 0.45);
        m_divider->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4);").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()));
    });
    // A plain QBoxLayout, because its direction can be switched while it is in use.
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // m_sideBySide already starts false, so only the empty layout lets this first call get past
    // the early return.
    arrange(0);
}

// Rebuilds the layout only when the width crosses 880, since resizeEvent calls it at every step of
// a resize.
void EmpresaComprobantePdfWorkspace::arrange(int width)
{
    const bool side = width >= 880;
    if (side == m_sideBySide && m_layout->count() > 0)
        return;
    m_sideBySide = side;
    // Deletes the layout items and spacings only. The panels and the divider remain children of
    // the workspace and are added again below.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    if (side) {
        m_layout->setDirection(QBoxLayout::LeftToRight);
        m_layout->setSpacing(0);
        // The panels share the space 12 to 10. At a width of 917, the gaps and divider take 37,
        // leaving 880: about 480 for the controls and 400 for the preview, if their size limits
        // allow it.
        m_layout->addWidget(m_control, 12, Qt::AlignTop);
        m_layout->addSpacing(18);
        m_layout->addWidget(m_divider);
        m_layout->addSpacing(18);
        m_layout->addWidget(m_live, 10, Qt::AlignTop | Qt::AlignHCenter);
        m_divider->show();
    } else {
        m_layout->setDirection(QBoxLayout::TopToBottom);
        m_layout->setSpacing(0);
        m_layout->addWidget(m_control);
        m_layout->addSpacing(20);
        m_layout->addWidget(m_live);
        // The divider is not in the stacked layout but is still a child, so left visible it would
        // stay painted at its old place.
        m_divider->hide();
    }
}

void EmpresaComprobantePdfWorkspace::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

// --- Group ------------------------------------------------------------------

EmpresaComprobantePdfGrupo::EmpresaComprobantePdfGrupo(EmpresaComprobantePdfState &state, SectionBody sectionBody,
                                                       ComprobantePdfEnginePreview::Fetch fetch,
                                                       std::function<void()> onGuardar,
                                                       std::chrono::milliseconds debounce, QWidget *parent)
    : QWidget(parent), m_state(state), m_sectionBody(std::move(sectionBody)), m_onGuardar(std::move(onGuardar))
{
    auto *control = new QWidget;
    auto *controlLayout = new QVBoxLayout(control);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    controlLayout->setSpacing(0);
    // The callbacks only write to the state; the controls are brought up to date by rebuild when
    // the state reports a change.
    m_selectors = new EmpresaComprobantePreviewSelectors(
        [this](EmpresaComprobantePreviewTipo tipo) { m_state.setPreviewTipo(tipo); },
        [this](EmpresaComprobantePreviewFormato formato) { m_state.setPreviewFormato(formato); }, control);
    controlLayout->addWidget(m_selectors);
    controlLayout->addSpacing(4);
    m_bar = new EmpresaComprobantePdfOpcionesBar(
        [this](ComprobantePdfSection section) { return m_state.seccionActivaEnPdf(section); },
        [this](ComprobantePdfSection section) {
            // The tap goes to the state, which may answer with a warning to show to the user
            // instead of an empty result.
            const std::optional<QString> warning = m_state.onComprobantePdfSectionTap(section);
            if (warning)
                MirethFeedback::warning(*warning);
        },
        control);
    controlLayout->addWidget(m_bar);

    m_editorArea = new QWidget(control);
    m_editorArea->setObjectName(QStringLiteral("comprobanteEditorArea"));
    m_editorLayout = new QVBoxLayout(m_editorArea);
    m_editorLayout->setContentsMargins(0, 6, 0, 0);
    // The layout sets no limits on the area, so the animated maximum height decides how much of
    // the editor is visible.
    m_editorLayout->setSizeConstraint(QLayout::SetNoConstraint);
    m_editorArea->setMaximumHeight(0);
    m_editorAnimation = new QPropertyAnimation(m_editorArea, "maximumHeight", this);
    m_editorAnimation->setDuration(220);
    m_editorAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Once there, the area follows its editor (rows of accounts or wallets arrive later).
    connect(m_editorAnimation, &QPropertyAnimation::finished, this, [this] {
        // After closing there is no editor, and the cap must stay at 0.
        if (m_editor)
            m_editorArea->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    controlLayout->addWidget(m_editorArea, 0, Qt::AlignTop);
    controlLayout->addSpacing(10);

    m_save = new QPushButton(control);
    m_save->setObjectName(QStringLiteral("comprobanteGuardar"));
    setKorvanStyleVariant(m_save, KorvanStyleVariant::filledButton);
    m_save->setMinimumHeight(44);
    m_saveSpinner = new CircularProgressIndicator(20, 2.5, m_save);
    m_saveSpinner->setColor(Qt::white);
    m_saveSpinner->hide();
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_state.saving() && m_onGuardar)
            m_onGuardar();
    });
    controlLayout->addWidget(m_save);

    m_live = new ComprobantePdfLivePreviewPanel(std::move(fetch), debounce);
    // Both panels were made without a parent and are adopted by the workspace here.
    m_workspace = new EmpresaComprobantePdfWorkspace(control, m_live);

    setObjectName(QStringLiteral("empresaComprobantesPdf"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_workspace);

    // Connected before the first rebuild, which is called by hand because no signal announces the
    // state as it already stands.
    connect(&m_state, &EmpresaComprobantePdfState::changed, this, &EmpresaComprobantePdfGrupo::rebuild);
    rebuild();
}

// Copies the whole state into the widgets, whatever changed. One snapshot serves both the
// selectors and the preview, so they always show the same type and format.
void EmpresaComprobantePdfGrupo::rebuild()
{
    const EmpresaComprobantePdfPreviewSnapshot snapshot = m_state.comprobantePdfPreviewSnapshot();
    m_selectors->setSnapshot(snapshot);
    m_bar->setOpenSection(m_state.openSection());
    showEditor();
    const bool saving = m_state.saving();
    // While saving the label changes and a click does nothing; the button stays enabled so the look holds.
    m_save->setText(saving ? QStringLiteral("      Guardando…") : QStringLiteral("Guardar cambios"));
    m_save->setIcon(saving ? QIcon() : MaterialIcons::icon(QStringLiteral("cloud_upload_outlined"), QColor(Qt::white)));
    m_saveSpinner->setVisible(saving);
    if (saving) {
        const int textWidth = m_save->fontMetrics().horizontalAdvance(QStringLiteral("Guardando…"));
        // Sets the spinner left of the centred text. A button 300 wide and 44 high with text of 80
        // puts it at x = 110 − 14 = 96 and y = 12.
        m_saveSpinner->move((m_save->width() - textWidth) / 2 - 14, (m_save->height() - 20) / 2);
    }
    m_live->setSnapshot(snapshot);
}

// Swaps the inline editor when the open section changes and animates the area from its present
// height to the height of the new editor, or to 0 when there is none.
void EmpresaComprobantePdfGrupo::showEditor()
{
    const std::optional<ComprobantePdfSection> open = m_state.openSection();
    // Other state changes arrive here too. Returning early keeps the current editor widget, with
    // its focus and cursor, while the same section is open.
    if (open == m_editorSection)
        return;
    m_editorSection = open;
    // Read before the old editor is deleted, so that the movement starts from what is on screen.
    const int from = m_editorArea->height();
    delete m_editor;
    int to = 0;
    if (open && m_sectionBody) {
        QWidget *body = m_sectionBody(*open, m_editorArea);
        // The factory may return null; the area then closes as if no section were open.
        m_editor = body ? KorvanPanels::empresaInlineFormShell(m_editorArea, body) : nullptr;
        if (m_editor) {
            m_editorLayout->addWidget(m_editor);
            m_editor->show(); // counted by the layout now, not after the queued show
            // The hint includes the layout's top margin of 6, so an editor 200 high gives a target
            // of 206.
            to = m_editorLayout->sizeHint().height();
        }
    }
    // Stopping halfway does not emit finished, so an interrupted movement does not lift the height
    // cap.
    m_editorAnimation->stop();
    // A finished opening left the cap unlimited. It goes back to the real height first, so that
    // switching from an editor at 206 to one at 326 grows between those two values.
    m_editorArea->setMaximumHeight(from);
    m_editorAnimation->setStartValue(from);
    m_editorAnimation->setEndValue(to);
    m_editorAnimation->start();
}
