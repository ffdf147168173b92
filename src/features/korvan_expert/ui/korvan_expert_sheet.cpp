/*
 * Shows the assistant chat as a modal sheet: a dialog covers the host window, dims it and holds a
 * rounded panel at the bottom, whose body has the header, the message list and the composer. Enter
 * or the send button passes the typed text to the conversation object; its changed signal leads
 * back to refresh, which brings bubbles, thinking row, error box and composer into line with the
 * conversation's state. Colours and fonts are set in theme callbacks or read while painting.
 * Bubble widths follow the host window, and closing goes through the dialog's reject.
 */
#include "features/korvan_expert/ui/korvan_expert_sheet.h"

#include "config/api_config.h"
#include "core/async/async.h"
#include "features/korvan_expert/api/korvan_expert_api.h"
#include "features/korvan_expert/controllers/korvan_expert_conversation.h"
#include "features/korvan_expert/ui/korvan_expert_marks.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/painting_helpers.h"
#include "widgets/window_resize_watcher.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using korvan_color::argb;
using korvan_color::compositeOver;
using korvan_color::withAlpha;

namespace {

constexpr double kPanelHeightFactor = 0.52;
constexpr int kPanelMinHeight = 340;
constexpr double kPanelRadius = 28;
constexpr double kScrimAlpha = 0.36;
// Share of the host window's width that a bubble may fill; bubbleMaxWidth applies it with a lower
// limit of 80 pixels.
constexpr double kBubbleWidthFactor = 0.84;
constexpr int kScrollMs = 250;
// Share of the panel's height that a downward drag must exceed at release for the sheet to close.
constexpr double kDragCloseFraction = 0.25;

const QString kGreeting = QStringLiteral("Hola, soy KorvanExpert. Cuéntame tu duda y te guiaré paso a paso.");

// A default-constructed QColor is invalid, so a scheme colour that was left unset is replaced here
// before it is used for painting.
QColor orFallback(const QColor &color, const QColor &fallback)
{
    return color.isValid() ? color : fallback;
}

// A widget that only paints, with a painter set up for anti-aliasing.
class PaintedStrip : public QWidget
{
public:
    using Paint = std::function<void(QPainter &, const QWidget *)>;
    // The callback must not be empty, since paintEvent calls it without a check. It looks up the
    // theme each time it paints, so a theme change needs no more than a repaint.
    PaintedStrip(int height, Paint paint, QWidget *parent)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        setFixedHeight(height);
        // Lets a press on the strip reach the widgets behind it, so that the drag handle does not
        // block the drag that the overlay starts.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        followKorvanTheme(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, this);
    }

private:
    Paint m_paint;
};

// ---- Bubbles

class ChatBubble final : public QWidget
{
public:
    // The label shows an HTML copy of the text, while m_text keeps the plain text so that sizeHint
    // can measure it line by line.
    ChatBubble(const QString &text, bool isUser, QWidget *parent)
        : QWidget(parent)
        , m_isUser(isUser)
        , m_text(text)
        , m_label(new QLabel(this))
    {
        setObjectName(isUser ? QStringLiteral("korvanExpertUserBubble") : QStringLiteral("korvanExpertAssistantBubble"));
        setAccessibleName(text);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 11, 14, 11);
        layout->addWidget(m_label);
        m_label->setWordWrap(true);
        // Rich text is needed for the line-height style of the div below; a plain text label would
        // ignore it.
        m_label->setTextFormat(Qt::RichText);
        // Escaping comes before the newline replacement: the message's own angle brackets then
        // appear as typed, while the inserted line breaks stay markup. In the reverse order the
        // breaks would be escaped too and show up as text.
        QString html = text.toHtmlEscaped();
        html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        m_label->setText(QStringLiteral("<div style=\"line-height:140%\">") + html + QStringLiteral("</div>"));
        followKorvanTheme(this, [this] { applyStyle(); });
    }

    bool isUser() const { return m_isUser; }

    // Makes short messages narrow and long ones wrap. The widest line in the label's font gets 28
    // for the two side margins of 14 plus 2 of slack, capped at the maximum width. With a cap of
    // 840, a line of 100 pixels gives a bubble of 130, and one of 2000 gives 840 with the height
    // that the wrapped label needs. The cap must therefore be set before the layout asks for this
    // size.
    QSize sizeHint() const override
    {
        QFontMetrics metrics(m_label->font());
        int natural = 0;
        for (const QString &line : m_text.split(QLatin1Char('\n')))
            natural = std::max(natural, metrics.horizontalAdvance(line));
        const int width = std::min(natural + 28 + 2, maximumWidth());
        return {width, heightForWidth(width)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData theme = KorvanTheme::of(this);
        const KorvanColorScheme &s = theme.scheme;
        const bool dark = theme.dark;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel of inset keeps the 1 pixel border inside the widget: at width 200 the
        // outline runs from 0.5 to 199.5, and its pen covers 0 to 200.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The two kinds of bubble swap their first two radii, so the tight corner of 6 sits on
        // opposite sides.
        const QPainterPath shape = m_isUser ? roundedRectPath(box, 18, 6, 18, 18) : roundedRectPath(box, 6, 18, 18, 18);
        QColor border;
        if (m_isUser) {
            QLinearGradient fill(box.topLeft(), box.bottomRight());
            fill.setColorAt(0, s.primary);
            QColor end = withAlpha(s.primary, 0.88);
            if (dark) {
                const QColor a = s.primary;
                const QColor b = orFallback(s.primaryContainer, s.primary);
                // Moves each channel 40% of the way from primary to primaryContainer, fully
                // opaque: a red of 0.5 going towards 1.0 ends at 0.7. If the container colour is
                // unset, both ends are primary and the fill is flat.
                end.setRgbF(a.redF() + (b.redF() - a.redF()) * 0.4f, a.greenF() + (b.greenF() - a.greenF()) * 0.4f,
                            a.blueF() + (b.blueF() - a.blueF()) * 0.4f, 1.0f);
            }
            fill.setColorAt(1, end);
            painter.fillPath(shape, fill);
            border = dark ? withAlpha(s.primary, 0.55) : withAlpha(Qt::white, 0.22);
        } else {
            painter.fillPath(shape, orFallback(dark ? s.surfaceContainerHigh : s.surfaceContainerHighest, s.surface));
            border = withAlpha(s.outlineVariant, dark ? 0.45 : 0.38);
        }
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }

private:
    void applyStyle()
    {
        const KorvanThemeData theme = KorvanTheme::of(this);
        KorvanTextStyle style = theme.text.bodyMedium.withHeight(1.4);
        style = m_isUser ? style.withColor(theme.scheme.onPrimary).withWeight(600) : style.withColor(theme.scheme.onSurface);
        style.applyTo(m_label);
        // The size hint depends on the label's font, so a new text style has to make the layout
        // ask for it again; a repaint alone would keep the old size.
        updateGeometry();
        update();
    }

    bool m_isUser;
    QString m_text;
    QLabel *m_label;
};

// ---- Composer

// The question field: one line growing to two; Enter sends, Shift+Enter breaks the line.
class ComposerInput final : public QPlainTextEdit
{
public:
    // submit runs on Enter and decides by itself whether the text can go out; this field neither
    // checks nor clears it.
    explicit ComposerInput(std::function<void()> submit, QWidget *parent)
        : QPlainTextEdit(parent)
        , m_submit(std::move(submit))
    {
        setObjectName(QStringLiteral("korvanExpertInput"));
        setPlaceholderText(QStringLiteral("Escribe tu duda…"));
        setFrameShape(QFrame::NoFrame);
        // Tab moves on to the next control instead of inserting a tab character.
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setStyleSheet(QStringLiteral("QPlainTextEdit#korvanExpertInput { background: transparent; border: none; "
                                     "padding: 0px; }"));
        viewport()->setAutoFillBackground(false);
        document()->setDocumentMargin(4);
        connect(this, &QPlainTextEdit::textChanged, this, [this] { fitLines(); });
        followKorvanTheme(this, [this] {
            const KorvanThemeData theme = KorvanTheme::of(this);
            theme.text.bodyMedium.withColor(theme.scheme.onSurface).applyTo(this);
            fitLines();
        });
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Both the main and the keypad Enter send, with any modifier except Shift. The key is
        // consumed even when submit declines the text, so no stray line break is left behind.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && !(event->modifiers() & Qt::ShiftModifier)) {
            if (m_submit)
                m_submit();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        // A new width can wrap the text differently without changing it, so textChanged alone
        // would miss this case.
        fitLines();
    }

private:
    // Sets the height from the number of visible lines, counting wrapped ones, limited to one or
    // two; longer text scrolls. With a line spacing of 20 and the margin of 4, one line gives 20 +
    // 8 + 2 = 30 pixels and two or more give 50.
    void fitLines()
    {
        int lines = 0;
        // A block that has not been laid out yet reports no lines, so it is counted as one.
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        lines = std::clamp(lines, 1, 2);
        const int height = lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + 2;
        // Setting the height causes a resize, which calls this method again; the comparison ends
        // that round once the height fits.
        if (height != this->height())
            setFixedHeight(height);
    }

    std::function<void()> m_submit;
};

class SendButton final : public QAbstractButton
{
public:
    explicit SendButton(QWidget *parent)
        : QAbstractButton(parent)
        , m_shadow(new QGraphicsDropShadowEffect(this))
    {
        setObjectName(QStringLiteral("korvanExpertSend"));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Enviar"));
        setAccessibleName(QStringLiteral("Enviar"));
        m_shadow->setOffset(0, 3);
        m_shadow->setBlurRadius(10);
        // The widget takes ownership of the effect, so m_shadow stays valid as long as the button
        // keeps it.
        setGraphicsEffect(m_shadow);
        followKorvanTheme(this, [this] { restyle(); });
    }

    // Switches between ready and busy. While busy the button is disabled, which blocks a second
    // click, and it loses its shadow and takes muted colours.
    void setSending(bool sending)
    {
        m_sending = sending;
        setEnabled(!sending);
        restyle();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData theme = KorvanTheme::of(this);
        const KorvanColorScheme &s = theme.scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        QColor icon;
        if (m_sending) {
            fill.setColorAt(0, withAlpha(s.onSurface, 0.12));
            fill.setColorAt(1, withAlpha(s.onSurface, 0.08));
            icon = s.onSurfaceVariant;
        } else if (theme.dark) {
            fill.setColorAt(0, withAlpha(s.primary, 0.92));
            fill.setColorAt(1, withAlpha(orFallback(s.primaryContainer, s.primary), 0.72));
            icon = s.onPrimary;
        } else {
            fill.setColorAt(0, s.primary);
            fill.setColorAt(1, withAlpha(s.primary, 0.78));
            icon = s.onPrimary;
        }
        QPainterPath shape;
        shape.addRoundedRect(box, 14, 14);
        painter.fillPath(shape, fill);
        if (hasFocus()) {
            painter.setPen(QPen(withAlpha(s.onPrimary, 0.6), 1.5));
            // The ring is inset by 2 and its radius is 2 less than the outer 14, so it runs
            // parallel to the button's edge.
            painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 12, 12);
        }
        // Centres a 22 pixel icon in the 44 pixel button: from 22 - 11 = 11 to 33 on both axes.
        MaterialIcons::paint(&painter, QRectF(box.center() - QPointF(11, 11), QSizeF(22, 22)),
                             QStringLiteral("send_rounded"), icon);
    }

private:
    void restyle()
    {
        const KorvanThemeData theme = KorvanTheme::of(this);
        m_shadow->setEnabled(!m_sending);
        m_shadow->setColor(withAlpha(theme.scheme.primary, theme.dark ? 0.28 : 0.22));
        update();
    }

    QGraphicsDropShadowEffect *m_shadow;
    bool m_sending = false;
};

// ---- The sheet's content

KorvanTextStyle titleStyle(const QWidget *context)
{
    const KorvanThemeData theme = KorvanTheme::of(context);
    KorvanTextStyle style = theme.text.titleLarge.withWeight(800).withColor(theme.scheme.onSurface);
    style.letterSpacing = 0.2;
    return style;
}

class KorvanExpertSheetBody final : public QWidget
{
public:
    // Builds the column from top to bottom, then connects the theme and the conversation. The
    // order matters: refresh and the theme callback use the list, composer and label members
    // without null checks, so these must exist first. close is called when the close button is
    // clicked and must not be empty.
    KorvanExpertSheetBody(std::shared_ptr<KorvanExpertApi> api, std::function<void()> close, QWidget *parent)
        : QWidget(parent)
        , m_conversation(new KorvanExpertConversation(std::move(api), this))
    {
        setObjectName(QStringLiteral("korvanExpertSheetBody"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 10, 0, 0);
        column->setSpacing(0);

        // Drag handle and accent line.
        auto *handle = new PaintedStrip(4, [](QPainter &p, const QWidget *w) {
            const QColor c = withAlpha(KorvanTheme::of(w).scheme.outlineVariant, 0.55);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(w->rect()), 2, 2);
        }, this);
        handle->setFixedWidth(44);
        column->addWidget(handle, 0, Qt::AlignHCenter);
        column->addSpacing(8);
        auto *accent = new PaintedStrip(2, [](QPainter &p, const QWidget *w) {
            const bool dark = KorvanTheme::isDark(w);
            const QRectF r = QRectF(w->rect());
            QLinearGradient g(r.topLeft(), r.topRight());
            g.setColorAt(0, Qt::transparent);
            g.setColorAt(0.32, withAlpha(argb(0xFF448AFF), dark ? 0.55 : 0.42));
            g.setColorAt(0.68, withAlpha(argb(0xFF40C4FF), dark ? 0.45 : 0.34));
            g.setColorAt(1, Qt::transparent);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(r, 1, 1);
        }, this);
        auto *accentRow = new QHBoxLayout;
        accentRow->setContentsMargins(20, 0, 20, 6);
        accentRow->addWidget(accent);
        column->addLayout(accentRow);

        // Header.
        m_header = new QWidget(this);
        auto *header = new QHBoxLayout(m_header);
        header->setContentsMargins(20, 14, 12, 10);
        header->setSpacing(14);
        header->addWidget(createKorvanExpertSheetBrandIcon(m_header), 0, Qt::AlignVCenter);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(4);
        auto *title = new QLabel(QStringLiteral("KorvanExpert"), m_header);
        title->setObjectName(QStringLiteral("korvanExpertTitle"));
        auto *subtitle = new QLabel(
            QStringLiteral("Tu asistente del ERP. Pregúntame sobre la pantalla en la que estás."), m_header);
        subtitle->setWordWrap(true);
        titles->addWidget(title);
        titles->addWidget(subtitle);
        header->addLayout(titles, 1);
        auto *closeButton = new QToolButton(m_header);
        closeButton->setObjectName(QStringLiteral("korvanExpertClose"));
        closeButton->setAutoRaise(true);
        closeButton->setToolTip(QStringLiteral("Cerrar"));
        closeButton->setAccessibleName(QStringLiteral("Cerrar"));
        closeButton->setIconSize(QSize(24, 24));
        connect(closeButton, &QToolButton::clicked, this, [close] { close(); });
        header->addWidget(closeButton, 0, Qt::AlignTop);
        column->addWidget(m_header);

        auto *divider = new PaintedStrip(1, [](QPainter &p, const QWidget *w) {
            p.fillRect(QRectF(0, 0, w->width(), 0.6), withAlpha(KorvanTheme::of(w).scheme.outlineVariant, 0.45));
        }, this);
        auto *dividerRow = new QHBoxLayout;
        dividerRow->setContentsMargins(20, 0, 20, 0);
        dividerRow->addWidget(divider);
        column->addLayout(dividerRow);

        // Message list.
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("korvanExpertMessages"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        // Lets the list take the viewport's width, which the left and right alignment of the
        // bubbles relies on, and grow in height with its content.
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The selectors name the two objects, so the transparent background does not spread to the
        // bubbles and other widgets inside the list.
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea#korvanExpertMessages, QWidget#korvanExpertMessageList "
                                               "{ background: transparent; }"));
        m_scroll->viewport()->setAutoFillBackground(false);
        // Created without a parent; setWidget below hands it to the scroll area once its layout is
        // filled.
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("korvanExpertMessageList"));
        m_list = new QVBoxLayout(list);
        m_list->setContentsMargins(16, 14, 16, 8);
        m_list->setSpacing(10);
        // The greeting is added straight to the layout and not to m_bubbles. Message i thus
        // matches m_bubbles[i], and clearing the conversation's bubbles leaves the greeting in
        // place. m_thinking is still null here, so addBubble appends at the end.
        addBubble(kGreeting, false);

        m_thinking = new QWidget(list);
        m_thinking->setObjectName(QStringLiteral("korvanExpertThinking"));
        auto *thinking = new QHBoxLayout(m_thinking);
        thinking->setContentsMargins(0, 6, 0, 0);
        thinking->setSpacing(10);
        thinking->addStretch(1);
        m_spinner = new CircularProgressIndicator(22, 2.2, m_thinking);
        thinking->addWidget(m_spinner);
        m_thinkingLabel = new QLabel(QStringLiteral("Pensando…"), m_thinking);
        thinking->addWidget(m_thinkingLabel);
        thinking->addStretch(1);
        m_list->addWidget(m_thinking);
        // The explicit hide keeps the row hidden when the list is shown; refresh makes it visible
        // while a question is on its way.
        m_thinking->hide();

        m_errorLabel = new QLabel(list);
        m_errorLabel->setObjectName(QStringLiteral("korvanExpertErrorText"));
        m_errorLabel->setWordWrap(true);
        auto *errorBox = new KorvanSurface(m_errorLabel, QMargins(12, 10, 12, 10), [](const QWidget *w) {
            const KorvanColorScheme s = KorvanTheme::of(w).scheme;
            KorvanSurfaceLook look;
            look.fill = withAlpha(s.errorContainer, 0.55);
            look.border = withAlpha(s.error, 0.28);
            look.borderWidth = 1;
            look.radius = 12;
            return look;
        });
        // Wraps the coloured box so that refresh can show or hide it together with its top margin.
        m_error = new QWidget(list);
        m_error->setObjectName(QStringLiteral("korvanExpertError"));
        auto *errorRow = new QVBoxLayout(m_error);
        errorRow->setContentsMargins(0, 2, 0, 0);
        errorRow->addWidget(errorBox);
        m_list->addWidget(m_error);
        m_error->hide();
        // Takes up the spare height, so that a short conversation stays at the top instead of
        // spreading over the list.
        m_list->addStretch(1);
        m_scroll->setWidget(list);
        column->addWidget(m_scroll, 1);

        // Composer.
        auto *composerContent = new QWidget;
        auto *composerRow = new QHBoxLayout(composerContent);
        composerRow->setContentsMargins(0, 0, 0, 0);
        composerRow->setSpacing(6);
        m_input = new ComposerInput([this] { submit(); }, composerContent);
        m_send = new SendButton(composerContent);
        connect(m_send, &QAbstractButton::clicked, this, [this] { submit(); });
        composerRow->addWidget(m_input, 1, Qt::AlignBottom);
        // Aligned to the bottom, so the button stays beside the last line when the field grows to
        // two lines.
        composerRow->addWidget(m_send, 0, Qt::AlignBottom);
        auto *composer = new KorvanSurface(composerContent, QMargins(12, 6, 6, 6), [](const QWidget *w) {
            const KorvanThemeData theme = KorvanTheme::of(w);
            const KorvanColorScheme &s = theme.scheme;
            KorvanSurfaceLook look;
            look.fill = theme.dark ? withAlpha(s.surfaceContainer, 0.72) : withAlpha(s.surfaceContainerHighest, 0.65);
            look.border = withAlpha(s.outlineVariant, 0.42);
            look.borderWidth = 1;
            look.radius = 20;
            look.shadow = withAlpha(s.primary, theme.dark ? 0.08 : 0.05);
            look.shadowOffset = QPointF(0, 2);
            look.shadowBlur = 12;
            return look;
        });
        auto *composerWrap = new QHBoxLayout;
        composerWrap->setContentsMargins(16, 8, 16, 16);
        composerWrap->addWidget(composer);
        column->addLayout(composerWrap);

        // The captured labels and the button are children of the header, so they live as long as
        // the body to which this callback is tied.
        followKorvanTheme(this, [this, title, subtitle, closeButton] {
            const KorvanThemeData theme = KorvanTheme::of(this);
            titleStyle(this).applyTo(title);
            theme.text.bodySmall.withHeight(1.35).withColor(theme.scheme.onSurfaceVariant).applyTo(subtitle);
            theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant).applyTo(m_thinkingLabel);
            theme.text.bodyMedium.withColor(theme.scheme.onErrorContainer).applyTo(m_errorLabel);
            m_spinner->setColor(theme.scheme.primary);
            closeButton->setIcon(MaterialIcons::icon(QStringLiteral("close_rounded"), theme.scheme.onSurfaceVariant));
        });
        connect(m_conversation, &KorvanExpertConversation::changed, this, [this] { refresh(); });
        new WindowResizeWatcher(this, [this] { fitBubbles(); });
        refresh();
    }

    // The height above the message list, where a drag moves the sheet.
    int dragZoneBottom() const { return m_scroll->geometry().top(); }
    // The window whose width the bubbles follow (the one the sheet covers).
    void setWidthSource(QWidget *source)
    {
        m_widthSource = source;
        fitBubbles();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // Runs when the sheet is shown, by which time the constructor has connected changed to
        // refresh, so a change signalled from here reaches the list.
        m_conversation->syncModuleSession(true);
    }

private:
    // Shared by Enter and the send button. A text that the conversation refuses stays in the
    // field; an accepted one is copied before the field is cleared and then sent on.
    void submit()
    {
        const QString text = m_input->toPlainText();
        if (!m_conversation->canSend(text))
            return;
        m_input->clearFocus();
        m_input->clear();
        // Nothing here awaits the request; its progress, answer and errors come back through the
        // conversation's state and refresh.
        startDetached(m_conversation->enviarPregunta(text), QStringLiteral("[KorvanExpert]"));
    }

    ChatBubble *addBubble(const QString &text, bool isUser)
    {
        // Has no parent yet: inserting it into the layout makes the list widget its parent and
        // owner.
        auto *bubble = new ChatBubble(text, isUser, nullptr);
        bubble->setMaximumWidth(bubbleMaxWidth());
        // Before the thinking row, the error box and the stretch.
        const int at = m_thinking ? m_list->indexOf(m_thinking) : m_list->count();
        m_list->insertWidget(at, bubble, 0, isUser ? Qt::AlignRight : Qt::AlignLeft);
        return bubble;
    }

    // A window 1000 pixels wide allows bubbles of 840; one of 50 would give 42, which is raised to
    // 80 so that text still has room to wrap.
    int bubbleMaxWidth() const
    {
        const QWidget *source = m_widthSource ? m_widthSource.data() : this;
        return std::max(80, int(kBubbleWidthFactor * KorvanTheme::windowSize(source).width()));
    }

    void fitBubbles()
    {
        const int max = bubbleMaxWidth();
        // Goes through the layout rather than m_bubbles, so the greeting is resized too. The
        // stretch has no widget, and the thinking row and error box are not bubbles, so the cast
        // yields null and skips them.
        for (int i = 0; i < m_list->count(); ++i)
            if (auto *bubble = dynamic_cast<ChatBubble *>(m_list->itemAt(i)->widget())) {
                bubble->setMaximumWidth(max);
                bubble->updateGeometry();
            }
    }

    // Brings the view into line with the conversation and can be called at any time after
    // construction. Bubbles are matched to messages by count alone: missing ones are appended and
    // existing ones are left as they are.
    void refresh()
    {
        const QList<KorvanExpertChatMessage> &messages = m_conversation->messages();
        bool appended = false;
        // Fewer messages than bubbles means the conversation was cut back or started anew, so the
        // bubbles are rebuilt from the start. With 4 bubbles and 1 message, all 4 are deleted and
        // the loop below creates one.
        if (m_bubbles.size() > messages.size()) {
            qDeleteAll(m_bubbles);
            m_bubbles.clear();
        }
        while (m_bubbles.size() < messages.size()) {
            const KorvanExpertChatMessage &m = messages.at(m_bubbles.size());
            m_bubbles.append(addBubble(m.content, m.isUser));
            appended = true;
        }
        const bool sending = m_conversation->sending();
        m_thinking->setVisible(sending);
        m_input->setEnabled(!sending);
        m_send->setSending(sending);
        const auto &error = m_conversation->errorText();
        m_errorLabel->setText(error.value_or(QString()));
        m_error->setVisible(error.has_value());
        // Scrolls only when there is something new at the end of the list: a message, the thinking
        // row or an error.
        if (appended || sending || error)
            scrollToBottom();
    }

    // After the next frame, glide to the end of the list.
    void scrollToBottom()
    {
        QPointer<QScrollArea> scroll(m_scroll);
        // Waiting for the event loop lets the widgets just added or shown take part in the layout.
        // The body is the timer's context, so nothing runs once it is gone, and a hidden list is
        // left alone.
        QTimer::singleShot(0, this, [scroll] {
            if (!scroll || !scroll->isVisible())
                return;
            // Works out the pending layout before the bar's maximum is read as the target of the
            // glide.
            if (scroll->widget() && scroll->widget()->layout())
                scroll->widget()->layout()->activate();
            QScrollBar *bar = scroll->verticalScrollBar();
            // Owned by the bar and deleted when it stops, so closing the sheet in the middle of a
            // glide also removes the animation.
            auto *glide = new QPropertyAnimation(bar, "value", bar);
            glide->setDuration(kScrollMs);
            glide->setEasingCurve(QEasingCurve::OutCubic);
            glide->setStartValue(bar->value());
            glide->setEndValue(bar->maximum());
            glide->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }

    KorvanExpertConversation *m_conversation;
    QPointer<QWidget> m_widthSource;
    QWidget *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_thinking = nullptr;
    CircularProgressIndicator *m_spinner = nullptr;
    QLabel *m_thinkingLabel = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorLabel = nullptr;
    ComposerInput *m_input = nullptr;
    SendButton *m_send = nullptr;
    // The conversation's bubbles, without the greeting.
    QList<ChatBubble *> m_bubbles;
};

// The panel: full width, rounded at the top, over a gradient with a border and
// a shadow cast upwards.
class SheetPanel final : public QWidget
{
public:
    explicit SheetPanel(QWidget *parent)
        : QWidget(parent)
        , m_shadow(new QGraphicsDropShadowEffect(this))
    {
        setObjectName(QStringLiteral("korvanExpertSheetPanel"));
        m_shadow->setOffset(0, -6);
        m_shadow->setBlurRadius(28);
        setGraphicsEffect(m_shadow);
        followKorvanTheme(this, [this] {
            m_shadow->setColor(withAlpha(Qt::black, KorvanTheme::isDark(this) ? 0.42 : 0.14));
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData theme = KorvanTheme::of(this);
        const KorvanColorScheme &s = theme.scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The bottom is not inset, because that edge lies flush with the bottom of the window.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
        const QPainterPath shape = roundedRectPath(box, kPanelRadius, kPanelRadius, 0, 0);
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        // The tint is blended onto the surface colour first; filling with the translucent tint
        // itself would let the dimmed window show through the panel.
        fill.setColorAt(0, compositeOver(withAlpha(s.primary, theme.dark ? 0.12 : 0.08), s.surface));
        fill.setColorAt(0.22, s.surface);
        fill.setColorAt(1, orFallback(theme.dark ? s.surfaceContainerLow : s.surfaceContainerLowest, s.surface));
        painter.fillPath(shape, fill);
        painter.setPen(QPen(withAlpha(s.outlineVariant, theme.dark ? 0.34 : 0.28), 1));
        painter.drawPath(shape);
    }

private:
    QGraphicsDropShadowEffect *m_shadow;
};

// Covers the window: the dimmed area closes the sheet when pressed, the panel
// sits at the bottom and follows a downward drag of its top part.
class KorvanExpertSheetOverlay final : public QDialog
{
public:
    // A null context is allowed: the dialog then has no parent and relayout uses a default size.
    // The body's close callback captures this dialog, which outlives it as its ancestor.
    KorvanExpertSheetOverlay(QWidget *context, std::shared_ptr<KorvanExpertApi> api)
        : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
        , m_context(context)
        , m_panel(new SheetPanel(this))
    {
        setObjectName(QStringLiteral("korvanExpertSheet"));
        setModal(true);
        // Without this the 36% black painted in paintEvent would not let the window underneath
        // show through.
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        // No style sheet of its own: the theme is read from this window's palette.
        setAutoFillBackground(false);
        auto *panelLayout = new QVBoxLayout(m_panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        m_body = new KorvanExpertSheetBody(std::move(api), [this] { reject(); }, m_panel);
        m_body->setWidthSource(context);
        panelLayout->addWidget(m_body);
        if (context)
            new WindowResizeWatcher(context, this, [this] { relayout(); });
        relayout();
    }

    // Fits the dialog to the host window's client area and puts the panel at its bottom. A height
    // of 1000 gives a panel of 520 with its top at 480; 500 gives 260, raised to 340, with its top
    // at 160.
    void relayout()
    {
        QWidget *window = m_context ? m_context->window() : nullptr;
        const QSize size = window ? window->size() : QSize(800, 600);
        const QPoint origin = window ? window->mapToGlobal(QPoint(0, 0)) : QPoint();
        setGeometry(QRect(origin, size));
        const int h = size.height();
        // A window lower than the minimum is filled completely. It needs its own branch because
        // std::clamp is undefined when the lower bound is above the upper one.
        const int panelHeight =
            h < kPanelMinHeight ? h : std::clamp(int(std::lround(kPanelHeightFactor * h)), kPanelMinHeight, h);
        m_restingTop = h - panelHeight;
        m_panel->setGeometry(0, m_restingTop, size.width(), panelHeight);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // The window may have moved or changed size since construction, so the geometry is taken
        // again before the sheet appears.
        relayout();
        QDialog::showEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), withAlpha(Qt::black, kScrimAlpha));
    }

    // Receives the presses that the child widgets leave unhandled; the buttons and the text field
    // keep theirs. Any mouse button outside the panel closes the sheet, while a drag needs the
    // left button above the message list.
    void mousePressEvent(QMouseEvent *event) override
    {
        const QPoint at = event->position().toPoint();
        if (!m_panel->geometry().contains(at)) {
            reject();
            return;
        }
        const QPoint inPanel = m_panel->mapFrom(this, at);
        if (event->button() == Qt::LeftButton && inPanel.y() < m_body->dragZoneBottom())
            m_dragStartY = at.y();
        QDialog::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_dragStartY) {
            // Upward movement counts as zero, so the panel never rises above its resting place and
            // leaves a gap below.
            const int dy = std::max(0, int(event->position().y()) - *m_dragStartY);
            m_panel->move(0, m_restingTop + dy);
        }
        QDialog::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_dragStartY) {
            const int dy = int(event->position().y()) - *m_dragStartY;
            m_dragStartY.reset();
            // Goes back to the resting place whatever the outcome. A panel of 520 closes only if
            // the pointer went down more than 130 pixels; at exactly 130 it stays open.
            m_panel->move(0, m_restingTop);
            if (dy > kDragCloseFraction * m_panel->height()) {
                reject();
                return;
            }
        }
        QDialog::mouseReleaseEvent(event);
    }

private:
    QPointer<QWidget> m_context;
    SheetPanel *m_panel;
    KorvanExpertSheetBody *m_body = nullptr;
    int m_restingTop = 0;
    // Holds a value only between a press in the drag zone and the release; when empty, the move
    // and release handlers just pass the event on.
    std::optional<int> m_dragStartY;
};

} // namespace

std::shared_ptr<KorvanExpertApi> KorvanExpertSheet::defaultApi()
{
    // Token and organisation are read on each call, so a sheet opened later picks up the values
    // stored by then.
    return std::make_shared<KorvanExpertApi>(ApiConfig::baseUrl(), ModulesProviders::getToken(),
                                             ModulesProviders::getOrgId());
}

QDialog *KorvanExpertSheet::open(QWidget *context, std::shared_ptr<KorvanExpertApi> api)
{
    auto *sheet = new KorvanExpertSheetOverlay(context, std::move(api));
    // show returns at once and starts no nested event loop; the dialog is modal through setModal.
    // A caller that keeps the pointer should use a QPointer, because closing deletes the sheet.
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    return sheet;
}

QCoro::Task<void> KorvanExpertSheet::show(QWidget *context)
{
    // context is used only before the coroutine suspends, so it need not outlive the opening of
    // the sheet.
    QPointer<QDialog> sheet = open(context, defaultApi());
    // Deleted on close, or with the window it covers.
    co_await untilDestroyed(sheet.data());
}
