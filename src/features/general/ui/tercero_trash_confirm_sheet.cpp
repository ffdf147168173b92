/*
 * Asks the user to confirm a destructive action in a modal dialog and hands the answer back as an
 * awaitable bool. A plain helper creates the widgets, the theme callback and the route that
 * centres the panel; the coroutine then waits on that route and turns its dialog code into true or
 * false. Both buttons end the dialog through the ordinary accept and reject codes, so the answer
 * is decided in one place, the comparison after the wait.
 */
#include "features/general/ui/tercero_trash_confirm_sheet.h"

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

namespace {

constexpr int kMaxWidth = 400;
constexpr int kSideMargin = 24;

} // namespace

namespace {

// Built and opened in a plain function: the widgets are set up before the
// coroutine first suspends, and gcc 12 stays clear of the aggregate pitfalls.
ModalPanelRoute *openConfirmRoute(QWidget *context, const QString &message, const QString &title,
                                  const QString &confirmLabel)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *icon = new QLabel(body);
    icon->setFixedSize(28, 28);
    auto *titleLabel = new QLabel(title, body);
    titleLabel->setWordWrap(true);
    titleLabel->setAlignment(Qt::AlignHCenter);
    auto *messageLabel = new QLabel(message, body);
    messageLabel->setWordWrap(true);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(titleLabel);
    column->addWidget(messageLabel);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), body);
    cancel->setObjectName(QStringLiteral("terceroTrashCancel"));
    setKorvanStyleVariant(cancel, KorvanStyleVariant::textButton);
    auto *confirm = new QPushButton(confirmLabel, body);
    setKorvanStyleVariant(confirm, KorvanStyleVariant::filledButton);
    confirm->setObjectName(QStringLiteral("terceroTrashConfirm"));
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addSpacing(8);
    column->addLayout(actions);

    // Colours, fonts and the icon are set in this callback rather than once at creation, so the
    // dialog can be restyled when the theme changes. The capture copies pointers, not widgets: the
    // callback is valid only while body and its children live.
    followKorvanTheme(body, [=] {
        const KorvanThemeData t = KorvanTheme::of(body);
        const KorvanColorScheme &s = t.scheme;
        icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("delete_outline_rounded"), 28, s.error, body->devicePixelRatioF()));
        t.text.titleLarge.withWeight(600).withColor(s.onSurface).applyTo(titleLabel);
        t.text.bodyMedium.withColor(s.onSurfaceVariant).applyTo(messageLabel);
        // The hover fill is 8% of the text colour laid over the error colour, which gives the
        // style sheet one solid colour. With the usual blend, a channel of 255 over 155 becomes
        // 0.08 * 255 + 0.92 * 155 = 163.
        confirm->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; }"
                                              "QPushButton:hover { background-color: %3; }")
                                   .arg(korvan_color::cssColor(s.error), korvan_color::cssColor(s.onError),
                                        korvan_color::cssColor(korvan_color::compositeOver(korvan_color::withAlpha(s.onError, 0.08), s.error))));
    });

    auto *surface = new KorvanSurface(body, QMargins(24, 24, 24, 20), &korvanDialogSurfaceLook);
    auto *route = new ModalPanelRoute(context, surface, [surface](const QSize &windowSize) {
        // Leaves 24 free on each side up to the 400 limit: a window 360 wide gives min(400, 312) =
        // 312 at x = 24, one 1000 wide gives 400 at x = 300. The outer max keeps the width from
        // going negative in a window narrower than 48.
        const int width = std::max(0, std::min(kMaxWidth, windowSize.width() - 2 * kSideMargin));
        // Both labels wrap, so the height depends on the width and has to be asked for after it.
        const int height = surface->hasHeightForWidth() ? surface->heightForWidth(width) : surface->sizeHint().height();
        return QRect((windowSize.width() - width) / 2, (windowSize.height() - height) / 2, width, height);
    });
    route->setObjectName(QStringLiteral("terceroTrashConfirmRoute"));
    // The route frees itself once closed, so its pointer must not be used after the wait in the
    // coroutine has ended.
    route->setAttribute(Qt::WA_DeleteOnClose);
    route->setAccessibleDescription(title);
    QObject::connect(cancel, &QPushButton::clicked, route, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, route, &QDialog::accept);
    confirm->setDefault(true);
    return route;
}

} // namespace

QCoro::Task<bool> showTerceroTrashConfirmSheet(QWidget *context, QString message, QString title, QString confirmLabel)
{
    ModalPanelRoute *route = openConfirmRoute(context, message, title, confirmLabel);
    // "No" when it goes with its window.
    const int code = co_await askDialog(route, QDialog::Rejected);
    co_return code == QDialog::Accepted;
}
