#include "features/modules/ejecutoras/ui/ejecutora_existing_options_field.h"

#include "features/shared/text_normalizers.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_sheet_fields.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kGap = 6;
constexpr int kEdge = 12;
constexpr int kMinRoom = 100;
constexpr int kOpenAboveBelow = 120;
constexpr int kListPadding = 8;

} // namespace

EjecutoraExistingOptionsField::EjecutoraExistingOptionsField(QLineEdit *input, const QString &label, const QString &icon,
                                                             QWidget *parent)
    : QWidget(parent)
    , m_input(input)
    , m_field(moduleMasterSheetInputDecoration(input, label, {.prefixIcon = icon}))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    m_input->installEventFilter(this);
    connect(m_input, &QLineEdit::textChanged, this, [this] {
        // The text a pick wrote does not open the list again.
        if (m_justPicked) {
            m_justPicked = false;
            return;
        }
        rebuild();
    });
}

EjecutoraExistingOptionsField::~EjecutoraExistingOptionsField()
{
    close();
}

void EjecutoraExistingOptionsField::setOptions(QStringList options)
{
    const bool countChanged = options.size() != m_options.size();
    m_options = std::move(options);
    if (countChanged && m_input->hasFocus())
        rebuild();
}

QStringList EjecutoraExistingOptionsField::matching(const QStringList &options, const QString &typed)
{
    const QString needle = TextNormalizers::foldKey(typed);
    QStringList out;
    for (const QString &option : options) {
        if (out.size() == maxShown)
            break;
        if (needle.isEmpty() || TextNormalizers::foldKey(option).contains(needle))
            out << option;
    }
    return out;
}

bool EjecutoraExistingOptionsField::listOpen() const
{
    return m_popup && m_popup->isVisible();
}

QStringList EjecutoraExistingOptionsField::shownOptions() const
{
    QStringList out;
    if (!listOpen())
        return out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

QRect EjecutoraExistingOptionsField::listGeometry() const
{
    return m_popup ? m_popup->geometry() : QRect();
}

void EjecutoraExistingOptionsField::pick(const QString &option)
{
    const QString value = TextNormalizers::normTextUpper(option).value_or(option.trimmed());
    close();
    m_justPicked = value != m_input->text();
    m_input->setText(value);
    m_input->setCursorPosition(int(value.size()));
}

void EjecutoraExistingOptionsField::rebuild()
{
    if (!m_input->hasFocus()) {
        close();
        return;
    }
    const QStringList shown = matching(m_options, m_input->text().trimmed());
    if (shown.isEmpty()) {
        close();
        return;
    }
    QWidget *window = m_input->window();
    if (!m_popup || m_popup->parentWidget() != window) {
        delete m_popup.data();
        m_popup = new QFrame(window);
        m_popup->setObjectName(QStringLiteral("ejecutoraOptionsList"));
        auto *layout = new QVBoxLayout(m_popup);
        // The 8 px beyond the rows: a 1 px border and 3 px of room at each end.
        layout->setContentsMargins(1, kListPadding / 2 - 1, 1, kListPadding / 2 - 1);
        m_list = new QListWidget(m_popup);
        // Taps on the list leave the focus in the field.
        m_list->setFocusPolicy(Qt::NoFocus);
        m_list->viewport()->setFocusPolicy(Qt::NoFocus);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setTextElideMode(Qt::ElideRight);
        m_list->setUniformItemSizes(true);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        layout->addWidget(m_list);
        connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { pick(item->text()); });
        // Holds the list alone: it may outlive this field until its deferred deletion.
        QFrame *popup = m_popup;
        followKorvanTheme(popup, [popup] { applyTheme(popup); });
        qApp->installEventFilter(this);
    }
    m_list->clear();
    const QIcon icon = MaterialIcons::icon(QStringLiteral("list"), KorvanTheme::of(m_popup).scheme.onSurfaceVariant);
    for (const QString &option : shown) {
        auto *item = new QListWidgetItem(icon, option, m_list);
        item->setSizeHint(QSize(0, rowHeight));
        item->setToolTip(option);
    }
    place(int(shown.size()));
    m_popup->show();
    m_popup->raise();
}

void EjecutoraExistingOptionsField::place(int count)
{
    QWidget *window = m_popup->parentWidget();
    const QPoint topLeft = m_input->mapTo(window, QPoint(0, 0));
    const int top = topLeft.y();
    const int bottom = top + m_input->height();
    const int roomBelow = window->height() - bottom - kEdge;
    const int roomAbove = top - kEdge;
    const bool above = roomBelow < kOpenAboveBelow && roomAbove > roomBelow;
    const int room = std::max(above ? roomAbove : roomBelow, kMinRoom);
    const int height = std::min(kListPadding + rowHeight * count, room);
    const int y = above ? top - kGap - height : bottom + kGap;
    m_popup->setGeometry(topLeft.x(), y, m_input->width(), height);
}

void EjecutoraExistingOptionsField::close()
{
    if (!m_popup)
        return;
    qApp->removeEventFilter(this);
    m_popup->hide();
    m_popup->deleteLater();
    m_popup = nullptr;
    m_list = nullptr;
}

void EjecutoraExistingOptionsField::applyTheme(QFrame *popup)
{
    const KorvanColorScheme s = KorvanTheme::of(popup).scheme;
    popup->setStyleSheet(
        QStringLiteral("QFrame#ejecutoraOptionsList { background: %1; border: 1px solid %2; border-radius: 12px; }"
                       "QListWidget { background: transparent; color: %3; }"
                       "QListWidget::item { padding-left: 8px; }"
                       "QListWidget::item:hover { background: %4; }")
            .arg(korvan_color::cssColor(s.surfaceContainerHigh), korvan_color::cssColor(s.outlineVariant),
                 korvan_color::cssColor(s.onSurface), korvan_color::cssColor(s.surfaceContainerHighest)));
}

bool EjecutoraExistingOptionsField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input) {
        // Submitting closes the list and drops the focus; the key goes no
        // further, so it never presses the sheet's default button.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                close();
                m_input->clearFocus();
                return true;
            }
        }
        if (event->type() == QEvent::FocusIn)
            rebuild();
        else if (event->type() == QEvent::FocusOut)
            close();
        return false;
    }
    // A tap outside the field and its list closes the list and drops the focus.
    if (event->type() == QEvent::MouseButtonPress && m_popup) {
        auto *target = qobject_cast<QWidget *>(watched);
        const bool inside = target && (target == m_input || m_input->isAncestorOf(target) || target == m_popup
                                       || m_popup->isAncestorOf(target));
        if (target && !inside) {
            close();
            m_input->clearFocus();
        }
    }
    return false;
}
