/*
 * Provides a text editor that grows with its content and, in the overlay field, offers catalogue
 * entries in a floating list. Text and focus changes meet in one handler, which emits `changed`
 * and starts a zero-delay timer; the timer rebuilds the model from the current matches and opens
 * the list. A delegate wraps and paints the rows and asks the field which one is highlighted.
 * Picking, by mouse or by Enter, replaces the text, closes the list and then emits the signals.
 * The list is created on first need and reused, while the model is refilled for each opening.
 */
#include "features/general/ui/material_descripcion_field.h"

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/anchored_option_list.h"
#include "widgets/clamped_text.h"
#include "widgets/module_sheet_fields.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int kMaterialMaxSuggestions = 50;
constexpr int kMaterialRowHeight = 52;
constexpr int kMaterialRowPadH = 14;
constexpr int kMaterialRowPadV = 12;
constexpr int kMaterialIconSize = 20;

// The entry in up to `maxLines` lines (0: all), the last one cut with an ellipsis.
QStringList materialRowLines(const QString &text, const QFont &font, int width, int maxLines)
{
    return clampTextToLines(text, font, width, maxLines);
}

// Draws suggestion rows whose height depends on their wrapped text. sizeHint() and paint() must
// use the same font, padding and line limit, or the text would not fit the height reserved for it.
// The highlighted row is asked for at each paint, so the delegate keeps no copy that could go
// stale.
class MaterialOptionDelegate : public QStyledItemDelegate
{
public:
    MaterialOptionDelegate(int maxLines, std::function<int()> highlighted, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_maxLines(maxLines)
        , m_highlighted(std::move(highlighted))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFont font = KorvanTheme::moduleSheetInputTextStyle(option.widget).font(option.widget);
        // The floor of 40 keeps the wrapping width positive when the option's rectangle is narrow
        // or empty.
        const int width = std::max(40, option.rect.width() - 2 * kMaterialRowPadH);
        const int lines = int(materialRowLines(index.data(Qt::DisplayRole).toString(), font, width, m_maxLines).size());
        // With a line spacing of 20, three lines need 60 + 24 = 84 px, while one line needs 44 and
        // is raised to 52. An empty entry counts as one line.
        return QSize(0, std::max(kMaterialRowHeight, std::max(1, lines) * QFontMetrics(font).lineSpacing()
                                                         + 2 * kMaterialRowPadV));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const KorvanColorScheme s = KorvanTheme::of(option.widget).scheme;
        painter->save();
        // The keyboard highlight wins over the hover tint, so a row under the mouse is not painted
        // twice.
        if (m_highlighted && index.row() == m_highlighted())
            painter->fillRect(option.rect, korvan_color::withAlpha(s.onSurface, 0.12));
        else if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, korvan_color::withAlpha(s.onSurface, 0.08));
        const QFont font = KorvanTheme::moduleSheetInputTextStyle(option.widget).font(option.widget);
        const QFontMetrics fm(font);
        const QRect box = option.rect.adjusted(kMaterialRowPadH, kMaterialRowPadV, -kMaterialRowPadH, -kMaterialRowPadV);
        const QStringList lines = materialRowLines(index.data(Qt::DisplayRole).toString(), font, box.width(), m_maxLines);
        painter->setFont(font);
        painter->setPen(s.onSurface);
        const int blockHeight = int(lines.size()) * fm.lineSpacing();
        // Centres the block: in a 52 px row the box is 28 high, so a single 20 px line starts 4 px
        // down. A block taller than the box starts at its top.
        int y = box.top() + std::max(0, (box.height() - blockHeight) / 2);
        for (const QString &line : lines) {
            painter->drawText(QRect(box.left(), y, box.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += fm.lineSpacing();
        }
        painter->restore();
    }

private:
    int m_maxLines;
    std::function<int()> m_highlighted;
};

// Elevation 4 and corner radius 8.
KorvanSurfaceLook materialListLook(const QWidget *context)
{
    const KorvanColorScheme s = KorvanTheme::of(context).scheme;
    KorvanSurfaceLook look;
    look.fill = s.surfaceContainerHighest;
    look.radius = 8;
    const QColor shadow = s.shadow.isValid() ? s.shadow : QColor(Qt::black);
    look.shadow = korvan_color::withAlpha(shadow, 0.24);
    look.shadowOffset = QPointF(0, 2);
    look.shadowBlur = 8;
    return look;
}

// A multi-line editor that keeps room on its left for the inventory icon.
class MaterialDescripcionEditor : public QPlainTextEdit
{
public:
    explicit MaterialDescripcionEditor(bool withIcon)
    {
        setObjectName(QStringLiteral("materialDescripcion"));
        // Tab moves to the next field instead of typing a tab character.
        setTabChangesFocus(true);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (withIcon) {
            m_icon = new QLabel(this);
            m_icon->setObjectName(QStringLiteral("materialIcon"));
            m_icon->setFixedSize(kMaterialIconSize, kMaterialIconSize);
            m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Moves the text 28 px to the right, which is the icon's width plus the 8 px before
            // it.
            setViewportMargins(kMaterialIconSize + 8, 0, 0, 0);
            followKorvanTheme(m_icon, [this] {
                m_icon->setPixmap(MaterialIcons::icon(QStringLiteral("inventory_2_outlined"),
                                                      KorvanTheme::of(m_icon).scheme.onSurfaceVariant)
                                      .pixmap(kMaterialIconSize, kMaterialIconSize));
            });
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        if (m_icon) {
            const QRect inner = contentsRect();
            // The icon spans 8 to 28 px from the inner left edge and so ends where the viewport
            // begins. It is a child of the editor rather than of the viewport, so it stays put
            // when the text scrolls.
            m_icon->move(inner.left() + 8, viewport()->geometry().top() + 6);
        }
    }

private:
    QLabel *m_icon = nullptr;
};

// Grows the editor with its text from 2 to `maxLines` lines, then lets it
// scroll. The room above and below the text is the frame (border and padding
// of the style sheet in force, kept as contents margins; the editors here set
// only a left viewport margin). It is read from those, not from the
// viewport's geometry, which lags one resize behind a new height until the
// editor is shown and laid out.
class MaterialEditorHeightFitter : public QObject
{
public:
    // The fitter is a child of the editor and dies with it. The limits are put in order here, at
    // least one line and a maximum no lower than the minimum, because fit() passes them to
    // std::clamp. m_maxLines reads m_minLines, so the latter must stay declared first.
    MaterialEditorHeightFitter(QPlainTextEdit *edit, int maxLines, int minLines = 2)
        : QObject(edit)
        , m_edit(edit)
        , m_minLines(std::max(1, minLines))
        , m_maxLines(std::max(m_minLines, maxLines))
    {
        edit->installEventFilter(this);
        connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                &MaterialEditorHeightFitter::fit);
    }

    void fit()
    {
        // QPlainTextEdit's layout measures its document in lines.
        const int lines = int(std::ceil(m_edit->document()->documentLayout()->documentSize().height()));
        const int shown = std::clamp(lines, m_minLines, m_maxLines);
        const QMargins frame = m_edit->contentsMargins();
        const int chrome = frame.top() + frame.bottom();
        const int margin = int(std::ceil(m_edit->document()->documentMargin()));
        // Three lines of 18 px with a document margin of 4 and a frame of 16 in total give 54 + 8
        // + 16 = 78.
        const int height = shown * m_edit->fontMetrics().lineSpacing() + 2 * margin + chrome;
        // Setting the height causes a resize, which queues another fit(); that pass finds the same
        // height and stops there.
        if (m_edit->minimumHeight() != height || m_edit->maximumHeight() != height)
            m_edit->setFixedHeight(height);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_edit) {
            switch (event->type()) {
            case QEvent::Show:
            case QEvent::Resize:
            case QEvent::FontChange:
            case QEvent::StyleChange:
            case QEvent::Polish:
                // A filter sees the event before the editor does, so the fit is queued to run
                // after the editor has taken in its new font, style or size.
                QMetaObject::invokeMethod(this, &MaterialEditorHeightFitter::fit, Qt::QueuedConnection);
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    QPlainTextEdit *m_edit;
    int m_minLines;
    int m_maxLines;
};

} // namespace

QStringList materialDescripcionMatches(const QStringList &catalogo, const QString &text, bool limitOnlyWhenEmpty)
{
    QStringList out;
    if (catalogo.isEmpty())
        return out;
    const QString query = text.trimmed().toLower();
    for (const QString &entry : catalogo) {
        // Only the ends of the typed text are trimmed, so spaces inside it must match the entry.
        // Duplicates in the catalogue stay duplicates in the result.
        if (query.isEmpty() || entry.toLower().contains(query)) {
            out << entry;
            // Among 80 entries that hold the typed text, the first 50 are returned, or all 80 with
            // limitOnlyWhenEmpty. An empty query stops at 50 either way.
            if (out.size() == kMaterialMaxSuggestions && (query.isEmpty() || !limitOnlyWhenEmpty))
                break;
        }
    }
    return out;
}

QPlainTextEdit *materialDescripcionEditor(bool prefixIconInventory)
{
    return new MaterialDescripcionEditor(prefixIconInventory);
}

KorvanLabeledField *materialDescripcionFormField(QPlainTextEdit *editor,
                                                 const MaterialDescripcionCatalogoOverlayField::Options &options)
{
    editor->setPlaceholderText(options.hintText);
    editor->setAccessibleName(options.labelText);
    // Qt expresses this as a prohibition, so allowing capitals means clearing the flag; the
    // editor's other hints are kept.
    editor->setInputMethodHints(options.sentenceCapitalization ? editor->inputMethodHints() & ~Qt::ImhNoAutoUppercase
                                                               : editor->inputMethodHints() | Qt::ImhNoAutoUppercase);
    auto *decorated = new KorvanLabeledField(editor);
    decorated->setLabelText(options.labelText);
    followKorvanTheme(editor, [editor] { KorvanTheme::moduleSheetInputTextStyle(editor).applyTo(editor); });
    new MaterialEditorHeightFitter(editor, options.maxLines, options.minLines);
    // A one-line field moves sideways with the caret instead of wrapping, and has no scroll bars
    // to take up its small height.
    if (options.maxLines <= 1) {
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return decorated;
}

// ---------------------------------------------------------------------------

MaterialDescripcionCatalogoOverlayField::MaterialDescripcionCatalogoOverlayField(const Options &options,
                                                                                 QStringList catalogo,
                                                                                 const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_catalogo(std::move(catalogo))
    , m_edit(new MaterialDescripcionEditor(options.prefixIconInventory))
    , m_model(new QStandardItemModel(this))
    , m_delegate(new MaterialOptionDelegate(options.optionMaxLines, [this] { return highlightedRow(); }, this))
{
    // The text is set before textChanged is connected, so the initial value emits no `changed`.
    m_edit->setPlainText(text);
    m_decorated = materialDescripcionFormField(m_edit, options);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_decorated);
    // Extra room in a form stays below the field instead of parting the label from its box.
    column->addStretch(1);
    // Giving the focus to the field puts it in the editor, whose focus decides whether suggestions
    // may open.
    setFocusProxy(m_edit);

    // One frame later, once the field's size and position are final; several
    // changes in one round make one placement.
    m_placeTimer.setSingleShot(true);
    m_placeTimer.setInterval(0);
    connect(&m_placeTimer, &QTimer::timeout, this, &MaterialDescripcionCatalogoOverlayField::updateOverlay);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &MaterialDescripcionCatalogoOverlayField::textOrFocusChanged);
    m_edit->installEventFilter(this);
}

// The list goes first because it uses the model and the delegate, children of the field that the
// base destructor frees. If the window has already destroyed the list, the QPointer is null and
// the delete does nothing.
MaterialDescripcionCatalogoOverlayField::~MaterialDescripcionCatalogoOverlayField()
{
    // The list is a child of the window, not of the field.
    delete m_list.data();
}

QString MaterialDescripcionCatalogoOverlayField::text() const
{
    return m_edit->toPlainText();
}

void MaterialDescripcionCatalogoOverlayField::setText(const QString &text)
{
    // Setting the same text again would reset the caret and the undo history for nothing.
    if (text != m_edit->toPlainText())
        m_edit->setPlainText(text);
}

void MaterialDescripcionCatalogoOverlayField::setCatalogo(const QStringList &catalogo)
{
    if (catalogo == m_catalogo)
        return;
    m_catalogo = catalogo;
    // Without the focus there is nothing to place; the next focus-in reads the new catalogue
    // anyway.
    if (m_edit->hasFocus())
        m_placeTimer.start();
}

void MaterialDescripcionCatalogoOverlayField::refreshOptions()
{
    if (m_edit->hasFocus())
        m_placeTimer.start();
}

AnchoredOptionList *MaterialDescripcionCatalogoOverlayField::openList() const
{
    // A closed list may still exist for reuse, so a non-null pointer alone does not mean that it
    // is open.
    return m_list && m_list->isOpen() ? m_list.data() : nullptr;
}

QStringList MaterialDescripcionCatalogoOverlayField::shownValues() const
{
    // The matcher gets the text exactly as typed, untrimmed, and its result is used without the
    // limit of 50.
    if (m_options.matcher)
        return m_options.matcher(m_edit->toPlainText());
    return materialDescripcionMatches(m_catalogo, m_edit->toPlainText(), m_options.limitOnlyWhenEmpty);
}

void MaterialDescripcionCatalogoOverlayField::textOrFocusChanged()
{
    // pick() sets this flag before it replaces the text and emits `changed` itself afterwards.
    // Without it the replacement would be announced before `picked`.
    if (m_skipNextChange) {
        m_skipNextChange = false;
        return;
    }
    emit changed();
    // Qt moves the focus before it sends the focus events, so hasFocus() already tells the new
    // state when the event filter calls this.
    if (m_edit->hasFocus())
        m_placeTimer.start();
    else
        closeList();
}

void MaterialDescripcionCatalogoOverlayField::closeList()
{
    // Stopping the timer matters as much as hiding the list: a placement still pending would open
    // it again.
    m_placeTimer.stop();
    if (m_list)
        m_list->dismiss();
}

void MaterialDescripcionCatalogoOverlayField::updateOverlay()
{
    // Starting from a closed list means that the early returns below, for a lost focus or no
    // matches, leave nothing stale on screen.
    closeList();
    if (!m_edit->hasFocus())
        return;
    const QStringList shown = shownValues();
    if (shown.isEmpty())
        return;
    m_model->clear();
    // The rows are new, so the highlight returns to the first one after every edit; -1 means that
    // no row is highlighted.
    m_highlighted = m_options.enterPicksHighlighted ? 0 : -1;
    for (const QString &entry : shown) {
        auto *item = new QStandardItem(entry);
        item->setEditable(false);
        item->setToolTip(entry);
        m_model->appendRow(item);
    }
    // The list and its connections are made once; connecting on every update would handle one pick
    // several times.
    if (!m_list) {
        AnchoredOptionListSizes sizes;
        sizes.rowHeight = kMaterialRowHeight;
        sizes.minHeight = 100;
        sizes.maxHeight = std::max(sizes.minHeight, m_options.listMaxHeight);
        sizes.gap = 6;
        sizes.edgeMargin = 12;
        sizes.verticalPadding = 4;
        m_list = new AnchoredOptionList(m_edit, this, sizes, m_model, m_delegate, &materialListLook);
        // Rows of one to three lines.
        m_list->listView()->setUniformItemSizes(false);
        m_list->listView()->setWordWrap(true);
        connect(m_list, &AnchoredOptionList::picked, this, [this](int row) {
            if (row >= 0 && row < m_model->rowCount())
                pick(m_model->item(row)->text());
        });
        connect(m_list, &AnchoredOptionList::pressedOutside, this, [this] {
            closeList();
            // Losing the focus passes through the event filter, so a press outside also emits
            // `changed`.
            m_edit->clearFocus();
        });
    }
    // No laid-out field yet: the next change tries again.
    m_list->open();
}

int MaterialDescripcionCatalogoOverlayField::highlightedRow() const
{
    // Both conditions keep Enter from picking an absent row; with -1 the delegate's comparison
    // matches no row.
    return openList() && m_highlighted < m_model->rowCount() ? m_highlighted : -1;
}

void MaterialDescripcionCatalogoOverlayField::moveHighlight(int step)
{
    const int rows = m_model->rowCount();
    if (rows == 0 || !openList())
        return;
    // The highlight stops at both ends instead of wrapping: with 5 rows, Down on row 4 stays on
    // row 4.
    m_highlighted = std::clamp(m_highlighted + step, 0, rows - 1);
    m_list->listView()->scrollTo(m_model->index(m_highlighted, 0));
    // The highlight is neither selection nor model data, so the view does not know that it must
    // repaint.
    m_list->listView()->viewport()->update();
}

void MaterialDescripcionCatalogoOverlayField::pick(const QString &entry)
{
    m_skipNextChange = entry != m_edit->toPlainText();
    m_edit->setPlainText(entry);
    // The caret goes to the end, so that further typing continues after the picked entry.
    QTextCursor cursor = m_edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_edit->setTextCursor(cursor);
    closeList();
    emit picked(entry);
    emit changed();
}

// Sees the editor's events before the editor does. Focus events are passed on, while returning
// true for a key keeps it from moving the caret or adding a line.
bool MaterialDescripcionCatalogoOverlayField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        textOrFocusChanged();
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (m_options.enterPicksHighlighted && openList()) {
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                moveHighlight(key == Qt::Key_Down ? 1 : -1);
                return true;
            }
            if (enter && highlightedRow() >= 0) {
                pick(m_model->item(highlightedRow())->text());
                return true;
            }
        }
        // This comes after the picking branch, so Enter can still take a highlighted row in a
        // one-line field; in other cases it is swallowed here, even with the list closed.
        if (enter && m_options.maxLines <= 1)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
