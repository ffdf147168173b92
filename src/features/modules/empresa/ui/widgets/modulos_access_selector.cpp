/*
 * Lists menu screens as selectable tiles, one block per section, narrowed by a search box. A tap
 * or a section button builds a changed copy of the selection and hands it to the callback; the
 * tiles change only when the caller answers with setSelected. Search, selection and read-only
 * changes all end in refresh, which redraws from m_query, m_selected and m_readOnly. Rows and
 * items of a block share one index, so both lists must stay in the same order.
 */
#include "features/modules/empresa/ui/widgets/modulos_access_selector.h"

#include "features/modules/empresa/ui/widgets/acceso_ui_parts.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

ModuleRadioRow::ModuleRadioRow(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ModuleRadioRow::setSelected(bool selected)
{
    // refresh calls this for each row on each keystroke, so an unchanged state skips the repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ModuleRadioRow::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    // An empty function tests false, so the cursor also tells whether the tile reacts.
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize ModuleRadioRow::sizeHint() const
{
    return {240, 46};
}

void ModuleRadioRow::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal border = m_selected ? 2 : 1;
    // The pen is centred on the outline, so insetting by half its width keeps the stroke inside
    // the widget: a 2 px border moves each edge in by 1.
    const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QColor fill = m_selected ? t.scheme.tertiaryContainer : t.scheme.surfaceContainerLow;
    if (m_selected)
        fill.setAlphaF(0.55f);
    QColor edge = m_selected ? t.scheme.tertiary : t.scheme.outlineVariant;
    p.setPen(QPen(edge, border));
    p.setBrush(fill);
    p.drawRoundedRect(r, 12, 12);
    const QRectF icon(12, (height() - 22) / 2.0, 22, 22);
    MaterialIcons::paint(&p, icon, m_selected ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"),
                         m_selected ? t.scheme.tertiary : t.scheme.onSurfaceVariant);
    p.setFont(t.text.bodyMedium.withWeight(600).font(this));
    p.setPen(t.scheme.onSurface);
    // The text starts 12 px after the icon and stops 12 px before the edge: at a width of 240 the
    // icon ends at 34, and the label gets 182 px, from 46 to 228.
    p.drawText(QRectF(icon.right() + 12, 0, width() - icon.right() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_label);
}

void ModuleRadioRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the tile, so dragging off it before letting go cancels the tap.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

// Builds the whole widget tree once; later changes only show, hide or restyle it. The catalogue is
// read twice, for the flat list behind the total and for the blocks, so it must not be moved into
// the first.
ModulosAccessSelector::ModulosAccessSelector(QList<QJsonObject> catalogo, QStringList selected, OnChange onChange,
                                             bool readOnly, QWidget *parent)
    : QWidget(parent)
    , m_items(RolesUiCatalog::navigationItems(catalogo))
    , m_selected(std::move(selected))
    , m_onChange(std::move(onChange))
    , m_readOnly(readOnly)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_count = acceso_ui::label(QString(), acceso_ui::bodySmallMuted(), this);
    m_count->setObjectName(QStringLiteral("modulosAccessCount"));
    column->addWidget(m_count);
    column->addSpacing(8);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("modulosAccessSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar…"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(MaterialIcons::icon(QStringLiteral("search"), QPalette::PlaceholderText), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(38);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Blanks around the text are dropped here because matches compares the query as given.
        m_query = text.trimmed();
        refresh();
    });
    column->addWidget(m_search);
    column->addSpacing(12);

    QStringList menuSections;
    for (const auto &[seccion, items] : RolesUiCatalog::groupNavigationItems(catalogo)) {
        // "Otros" and sections the menu lacks are counted but never listed.
        if (seccion == RolesUiCatalog::otros())
            continue;
        Block block;
        block.seccion = seccion;
        block.items = items;
        block.view = new QWidget(this);
        block.view->setObjectName(QStringLiteral("modulosAccessSection"));
        auto *blockColumn = new QVBoxLayout(block.view);
        blockColumn->setContentsMargins(0, 0, 0, 16);
        blockColumn->setSpacing(6);
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(KorvanPanels::serviciosSectionHeader(block.view, RolesUiCatalog::sectionIcon(seccion), seccion), 1);
        block.toggle = new QPushButton(block.view);
        block.toggle->setFlat(true);
        block.toggle->setCursor(Qt::PointingHandCursor);
        block.toggle->setObjectName(QStringLiteral("modulosAccessToggle"));
        header->addWidget(block.toggle, 0, Qt::AlignVCenter);
        blockColumn->addLayout(header);
        auto *rowsHost = new QWidget;
        auto *rows = new QVBoxLayout(rowsHost);
        rows->setContentsMargins(8, 8, 8, 8);
        rows->setSpacing(8);
        for (const ModuloNavItem &item : items) {
            auto *row = new ModuleRadioRow(RolesUiCatalog::displayLabel(item, m_items), rowsHost);
            row->setProperty("moduloId", item.id);
            rows->addWidget(row);
            block.rows << row;
        }
        blockColumn->addWidget(KorvanPanels::serviciosPanelShell(block.view, rowsHost));
        column->addWidget(block.view);
        m_blocks << block;
    }
    // Taps look the row's block up again: the list of blocks no longer moves.
    for (Block &block : m_blocks) {
        for (int i = 0; i < block.rows.size(); ++i) {
            const QString id = block.items.at(i).id;
            block.rows[i]->setOnTap([this, id] { toggle(id); });
        }
        const QString seccion = block.seccion;
        // Captures the section's name and finds its block at click time, so the handler holds no
        // reference into the list.
        connect(block.toggle, &QPushButton::clicked, this, [this, seccion] {
            for (const Block &b : m_blocks) {
                if (b.seccion != seccion)
                    continue;
                const QList<ModuloNavItem> shown = matching(b);
                // Judges only the screens the search shows. With two of four shown and one of
                // those selected, the click adds the other; the next click removes both, and the
                // two hidden ones keep their state.
                const bool all = std::all_of(shown.begin(), shown.end(),
                                             [this](const ModuloNavItem &i) { return m_selected.contains(i.id); });
                toggleSection(b, !all);
            }
        });
    }
    column->addStretch(1);
    // Runs last because it ends in the first refresh, which needs the count label, the search
    // field and the blocks in place.
    setReadOnly(readOnly);
}

// Ignores case and accepts a hit in the label, the id or the section, so typing a section's name
// shows all its screens.
bool ModulosAccessSelector::matches(const QString &query, const ModuloNavItem &item, const QString &label)
{
    if (query.isEmpty())
        return true;
    const QString q = query.toLower();
    return label.toLower().contains(q) || item.id.toLower().contains(q) || item.seccion.toLower().contains(q);
}

// Computes labels as the constructor did for the rows, so this list agrees with what refresh
// shows.
QList<ModuloNavItem> ModulosAccessSelector::matching(const Block &block) const
{
    QList<ModuloNavItem> out;
    for (const ModuloNavItem &item : block.items)
        if (matches(m_query, item, RolesUiCatalog::displayLabel(item, m_items)))
            out << item;
    return out;
}

// Does not call the callback, so a caller may call this from inside it without a loop.
void ModulosAccessSelector::setSelected(const QStringList &selected)
{
    m_selected = selected;
    refresh();
}

// Locks the search field against typing, but a query already there keeps filtering and setQuery
// still works.
void ModulosAccessSelector::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_search->setReadOnly(readOnly);
    m_search->setClearButtonEnabled(!readOnly);
    for (Block &block : m_blocks)
        for (int i = 0; i < block.rows.size(); ++i) {
            const QString id = block.items.at(i).id;
            block.rows[i]->setOnTap(readOnly ? std::function<void()>() : [this, id] { toggle(id); });
        }
    refresh();
}

// Goes through the field, whose textChanged signal updates m_query and refreshes; setting the same
// text again does nothing.
void ModulosAccessSelector::setQuery(const QString &text)
{
    m_search->setText(text);
}

// Neither number depends on the search.
QString ModulosAccessSelector::countText() const
{
    return QStringLiteral("%1 de %2 pantallas").arg(m_selected.size()).arg(m_items.size());
}

void ModulosAccessSelector::toggle(const QString &id)
{
    if (m_readOnly)
        return;
    // Works on a copy: m_selected stays as it was until the caller passes the new list back. A
    // newly chosen id goes to the end.
    QStringList next = m_selected;
    if (!next.removeOne(id))
        next << id;
    if (m_onChange)
        m_onChange(next);
}

// Reports the whole group in a single callback, and leaves screens hidden by the search untouched.
void ModulosAccessSelector::toggleSection(const Block &block, bool select)
{
    if (m_readOnly)
        return;
    QStringList next = m_selected;
    for (const ModuloNavItem &item : matching(block)) {
        if (select && !next.contains(item.id))
            next << item.id;
        else if (!select)
            next.removeAll(item.id);
    }
    if (m_onChange)
        m_onChange(next);
}

void ModulosAccessSelector::refresh()
{
    m_count->setText(countText());
    for (Block &block : m_blocks) {
        bool any = false;
        bool all = true;
        for (int i = 0; i < block.rows.size(); ++i) {
            const ModuloNavItem &item = block.items.at(i);
            const bool shown = matches(m_query, item, block.rows[i]->label());
            block.rows[i]->setVisible(shown);
            block.rows[i]->setSelected(m_selected.contains(item.id));
            if (shown) {
                any = true;
                // Hidden rows have no say, so the button's text matches what its click will do.
                all = all && m_selected.contains(item.id);
            }
        }
        block.view->setVisible(any);
        block.toggle->setText(all ? QStringLiteral("Quitar") : QStringLiteral("Todas"));
        block.toggle->setVisible(!m_readOnly);
    }
}

QStringList ModulosAccessSelector::visibleSections() const
{
    // isVisibleTo ignores whether the selector itself is on screen, so this also answers before
    // the window is shown.
    QStringList out;
    for (const Block &b : m_blocks)
        if (b.view->isVisibleTo(this))
            out << b.seccion;
    return out;
}

QList<ModuleRadioRow *> ModulosAccessSelector::visibleRows(const QString &seccion) const
{
    QList<ModuleRadioRow *> out;
    for (const Block &b : m_blocks)
        if (b.seccion == seccion)
            for (ModuleRadioRow *r : b.rows)
                if (r->isVisibleTo(this))
                    out << r;
    return out;
}

// Returns the button even while it is hidden, and null for a section without a block.
QPushButton *ModulosAccessSelector::sectionButton(const QString &seccion) const
{
    for (const Block &b : m_blocks)
        if (b.seccion == seccion)
            return b.toggle;
    return nullptr;
}
