#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"

#include "core/async/async_result.h"
#include "features/shared/widgets/modal_panel_route.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/korvan_panels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

QCoro::Task<int> servicioSheetDialog(QWidget *context, QString objectName, QString title, QWidget *body,
                                     QList<ServicioSheetDialogButton> buttons)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *titleLabel = new QLabel(title, content);
    titleLabel->setObjectName(objectName + QStringLiteral("Title"));
    titleLabel->setWordWrap(true);
    titleLabel->setTextFormat(Qt::PlainText);
    column->addWidget(titleLabel);
    body->setParent(content);
    column->addWidget(body, 1);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    QList<QPushButton *> pushes;
    for (const ServicioSheetDialogButton &b : buttons) {
        auto *push = new QPushButton(b.label, content);
        push->setObjectName(b.objectName);
        setKorvanStyleVariant(push, b.filled ? KorvanStyleVariant::filledButton : KorvanStyleVariant::textButton);
        actions->addWidget(push);
        pushes.append(push);
    }
    column->addLayout(actions);
    followKorvanTheme(content, [content, titleLabel] {
        const KorvanThemeData t = KorvanTheme::of(content);
        KorvanTheme::moduleSheetTitleStyle(content).withSize(t.text.titleMedium.size).withWeight(700)
            .withColor(t.scheme.onSurface).applyTo(titleLabel);
    });

    KorvanSurface *panel = KorvanPanels::serviciosGlassPanelShell(nullptr, content, QMargins(24, 22, 24, 16));
    auto *route = new ModalPanelRoute(context, panel, [panel](const QSize &window) {
        const int width = std::max(0, std::min(460, window.width() - 48));
        const int wanted = panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
        const int height = std::min(wanted, std::max(0, window.height() - 48));
        return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
    });
    route->setObjectName(objectName);
    route->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < pushes.size(); ++i)
        QObject::connect(pushes[i], &QPushButton::clicked, route, [route, i] { route->done(100 + i); });
    AsyncResult<int> answer;
    QObject::connect(route, &QDialog::finished, route, [answer](int code) mutable {
        answer.setValue(code >= 100 ? code - 100 : -1);
    });
    QObject::connect(route, &QObject::destroyed, [answer]() mutable { answer.setValue(-1); });
    route->open();
    const int pressed = co_await answer;
    co_return pressed;
}
