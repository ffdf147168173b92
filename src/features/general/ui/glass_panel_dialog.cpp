/*
 * Asks the user something on a glass panel over the window and hands the answer back through a
 * coroutine. Both dialogs build their content, wrap it in a panel shell and put that into a
 * ModalPanelRoute with a function that works out the panel's place from the window size. The
 * buttons end the route with a result code, the coroutine waits for it in askDialog, and the code
 * is then turned into an index or a yes or no. Fonts and colours are set in theme callbacks, so
 * they are read from the theme each time these run.
 */
#include "features/general/ui/glass_panel_dialog.h"

#include "core/ui/dialog_wait.h"
#include "features/general/ui/modal_panel_route.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// The strings and the list are taken by value, so the coroutine owns them across the wait, when a
// caller's temporaries would be gone. The body must not be null and belongs to the dialog from
// here on.
QCoro::Task<int> glassPanelDialog(QWidget *context, QString objectName, QString title, QWidget *body,
                                  QList<GlassPanelDialogButton> buttons)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *titleLabel = new QLabel(title, content);
    titleLabel->setObjectName(objectName + QStringLiteral("Title"));
    titleLabel->setWordWrap(true);
    // Without this QLabel guesses the format, and a title that looks like markup would be rendered
    // as rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    column->addWidget(titleLabel);
    body->setParent(content);
    column->addWidget(body, 1);
    auto *choices = new QVBoxLayout;
    choices->setSpacing(8);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    // Keeps the buttons in the order of the list, whichever layout they land in, so a position
    // here is the index the caller gets back.
    QList<QPushButton *> pushes;
    for (const GlassPanelDialogButton &b : buttons) {
        auto *push = new QPushButton(b.label, content);
        push->setObjectName(b.objectName);
        if (b.stacked) {
            setKorvanStyleVariant(push, KorvanStyleVariant::outlinedButton);
            push->setSizePolicy(QSizePolicy::Expanding, push->sizePolicy().verticalPolicy());
            choices->addWidget(push);
        } else {
            setKorvanStyleVariant(push, b.filled ? KorvanStyleVariant::filledButton : KorvanStyleVariant::textButton);
            actions->addWidget(push);
        }
        pushes.append(push);
    }
    // The layout has no parent until it is added, so an unused one has to be deleted by hand.
    if (choices->count() > 0)
        column->addLayout(choices);
    else
        delete choices;
    column->addLayout(actions);
    followKorvanTheme(content, [content, titleLabel] {
        const KorvanThemeData t = KorvanTheme::of(content);
        KorvanTheme::moduleSheetTitleStyle(content).withSize(t.text.titleMedium.size).withWeight(700)
            .withColor(t.scheme.onSurface).applyTo(titleLabel);
    });

    KorvanSurface *panel = KorvanPanels::serviciosGlassPanelShell(nullptr, content, QMargins(24, 22, 24, 16));
    auto *route = new ModalPanelRoute(context, panel, [panel](const QSize &window) {
        // Leaves at least 24 on each side. A 1000 by 700 window gives a width of 460 at left 270;
        // a wanted height of 800 is cut to 652 at top 24. The inner max keeps the size from going
        // negative in a window smaller than 48.
        const int width = std::max(0, std::min(460, window.width() - 48));
        const int wanted = panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
        const int height = std::min(wanted, std::max(0, window.height() - 48));
        return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
    });
    route->setObjectName(objectName);
    route->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < pushes.size(); ++i)
        QObject::connect(pushes[i], &QPushButton::clicked, route, [route, i] { route->done(100 + i); });
    const int code = co_await askDialog(route, -1);
    co_return code >= 100 ? code - 100 : -1;
}

namespace {

ModalPanelRoute *openGlassPanelPregunta(QWidget *context, const GlassPanelPregunta &q)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *icon = new QLabel(body);
    icon->setFixedSize(28, 28);
    auto *title = new QLabel(q.title, body);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    auto *text = new QLabel(q.text, body);
    text->setObjectName(q.objectName + QStringLiteral("Text"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(title);
    column->addWidget(text);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), body);
    cancel->setObjectName(q.objectName + QStringLiteral("Cancel"));
    setKorvanStyleVariant(cancel, KorvanStyleVariant::textButton);
    auto *confirm = new QPushButton(q.confirmLabel, body);
    confirm->setObjectName(q.objectName + QStringLiteral("Confirm"));
    setKorvanStyleVariant(confirm, KorvanStyleVariant::filledButton);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addSpacing(4);
    column->addLayout(actions);

    // These are copied because the theme callback can run again after this function has returned,
    // when the reference q may no longer be valid.
    const bool tintError = q.tintError;
    const QString iconName = q.icon;
    const QColor iconColor = q.iconColor;
    const int maxLines = q.maxTextLines;
    followKorvanTheme(body, [=] {
        const KorvanThemeData t = KorvanTheme::of(body);
        const KorvanColorScheme &s = t.scheme;
        // An icon colour left invalid falls back to the theme's error colour, looked up here so
        // that it changes with the theme.
        icon->setPixmap(MaterialIcons::pixmap(iconName, 28, iconColor.isValid() ? iconColor : s.error,
                                              body->devicePixelRatioF()));
        KorvanTheme::moduleSheetTitleStyle(body).withSize(t.text.titleMedium.size).withWeight(600)
            .withColor(s.onSurface).applyTo(title);
        t.text.bodyMedium.withColor(s.onSurfaceVariant).applyTo(text);
        // Must follow applyTo, since the line height depends on the font just set. With a line
        // spacing of 18 and three lines the limit is 56; text beyond it is cut off. Zero lines
        // sets no limit.
        if (maxLines > 0)
            text->setMaximumHeight(text->fontMetrics().lineSpacing() * maxLines + 2);
        if (tintError)
            confirm->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                                       .arg(korvan_color::cssColor(s.error), korvan_color::cssColor(s.onError)));
    });

    const KorvanThemeData theme = KorvanTheme::of(context);
    KorvanSurface *panel = KorvanPanels::serviciosGlassPanelShell(
        nullptr, body, QMargins(24, 24, 24, 16),
        tintError ? std::optional<QColor>(theme.scheme.error) : std::optional<QColor>(theme.scheme.primary));
    const int maxWidth = q.maxWidth;
    auto *route = new ModalPanelRoute(context, panel, [panel, maxWidth](const QSize &window) {
        // The width is settled first because the wrapped labels make the height depend on it. With
        // a maxWidth of 400, a window 360 wide gives 312, at left 24.
        const int width = std::max(0, std::min(maxWidth, window.width() - 48));
        const int height = panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
        return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
    });
    route->setObjectName(q.objectName);
    route->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(cancel, &QPushButton::clicked, route, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, route, &QDialog::accept);
    return route;
}

} // namespace

QCoro::Task<bool> glassPanelPreguntar(QWidget *context, GlassPanelPregunta pregunta)
{
    ModalPanelRoute *route = openGlassPanelPregunta(context, pregunta);
    const int code = co_await askDialog(route, QDialog::Rejected);
    // Only the confirm button calls accept here, so any other way of closing counts as no.
    co_return code == QDialog::Accepted;
}
