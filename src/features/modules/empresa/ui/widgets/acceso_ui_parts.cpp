/*
 * Builds the small widgets, connection settings and yes/no questions that the access panels share.
 * Text styles are passed around as functions of a widget, so the theme is looked up when a style
 * is applied and not when it is chosen. A button made here carries a property that the busy switch
 * reads back later, so the two work as a pair. Both question forms build the same message box and
 * differ in how the answer returns: through a callback or by being awaited.
 */
#include "features/modules/empresa/ui/widgets/acceso_ui_parts.h"

#include "config/api_config.h"
#include "core/async/async.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include "widgets/circular_progress_indicator.h"

#include <QLabel>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>

namespace acceso_ui {

QLabel *label(const QString &text, StyleOf style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    // The lambda owns the style function, because it is used again after this call has returned.
    followKorvanTheme(l, [l, style = std::move(style)] { style(l).applyTo(l); });
    return l;
}

StyleOf bodySmallMuted()
{
    return [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.bodySmall.withColor(t.scheme.onSurfaceVariant);
    };
}

StyleOf bodySmallIn(std::function<QColor(const QWidget *)> color)
{
    // The colour is a function too, so it is worked out against the widget's theme each time the
    // style is applied.
    return [color = std::move(color)](const QWidget *w) { return KorvanTheme::of(w).text.bodySmall.withColor(color(w)); };
}

StyleOf titleSmallWeight(int weight)
{
    return [weight](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.titleSmall.withWeight(weight).withColor(t.scheme.onSurface);
    };
}

QPushButton *button(const QString &icon, const QString &text, bool filled, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setMinimumHeight(filled ? 44 : 40);
    b->setCursor(Qt::PointingHandCursor);
    // setBusy() reads this property to pick the icon colour when it restores the icon; without it
    // a filled button would get its icon back in the outlined button's colour.
    b->setProperty("korvanFilled", filled);
    setKorvanStyleVariant(b, filled ? KorvanStyleVariant::filledButton : KorvanStyleVariant::outlinedButton);
    followKorvanTheme(b, [b, icon, filled] {
        const KorvanThemeData t = KorvanTheme::of(b);
        b->setIcon(MaterialIcons::icon(icon, filled ? t.scheme.onPrimary : KorvanTheme::brandIconColor(b)));
    });
    return b;
}

void setBusy(QPushButton *b, bool busy, const QString &idleText, const QString &busyText, const QString &icon)
{
    b->setText(busy ? busyText : idleText);
    const KorvanThemeData t = KorvanTheme::of(b);
    const bool filled = b->property("korvanFilled").toBool();
    b->setIcon(busy ? QIcon() : MaterialIcons::icon(icon, filled ? t.scheme.onPrimary : KorvanTheme::brandIconColor(b)));
    b->setEnabled(!busy);
    // A small spinner takes the icon's place while the button works.
    auto *spinner = b->findChild<CircularProgressIndicator *>(QStringLiteral("accesoBotonSpinner"));
    // The spinner is made the first time the button becomes busy and found again by its object
    // name, so repeated calls do not stack several. An idle call on a button that was never busy
    // creates nothing.
    if (busy && !spinner) {
        spinner = new CircularProgressIndicator(20, 2, b);
        spinner->setObjectName(QStringLiteral("accesoBotonSpinner"));
    }
    if (spinner) {
        // Placed by hand, since it belongs to no layout: 14 px from the left and centred
        // vertically, so y is 12 on a button 44 px high. Each call works it out again from the
        // current height.
        spinner->move(14, (b->height() - 20) / 2);
        spinner->setVisible(busy);
    }
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

Conexion conexionAlmacenada(const QString &baseUrl)
{
    // Trimming first makes a URL of nothing but spaces count as blank.
    const QString trimmed = baseUrl.trimmed();
    return {trimmed.isEmpty() ? ApiConfig::baseUrl() : trimmed, ModulesProviders::getToken(), ModulesProviders::getOrgId()};
}

OperationOptions opcionesConAviso()
{
    OperationOptions options{.words = operationFriendlyText};
    options.showFailure = &MirethFeedback::error;
    return options;
}

namespace {

struct Pregunta
{
    QMessageBox *box;
    QPushButton *yes;
};

Pregunta nuevaPregunta(QWidget *parent, const QString &title, const QString &text, const QString &acceptLabel)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("accesoConfirmDialog"));
    // The box deletes itself once closed, so callers must not keep a plain pointer to it beyond
    // the answer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(text);
    // As the single button with the reject role, it is also what Escape triggers, so Escape counts
    // as a no.
    box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("accesoConfirmNo"));
    QPushButton *yes = box->addButton(acceptLabel, QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("accesoConfirmSi"));
    return {box, yes};
}

} // namespace

void confirmar(QWidget *parent, const QString &title, const QString &text, const QString &acceptLabel,
               std::function<void(bool)> done)
{
    const auto [box, yes] = nuevaPregunta(parent, title, text, acceptLabel);
    // The box is the connection's context, so the callback goes away with it. An empty done is
    // skipped, because calling an empty std::function throws.
    QObject::connect(box, &QMessageBox::finished, box, [box = box, yes = yes, done = std::move(done)] {
        if (done)
            done(box->clickedButton() == yes);
    });
    // open() returns at once; the answer arrives later through finished().
    box->open();
}

// The texts are taken by value so that the coroutine holds its own copies while it is suspended.
QCoro::Task<bool> preguntar(QWidget *parent, QString title, QString text, QString acceptLabel)
{
    const Pregunta pregunta = nuevaPregunta(parent, title, text, acceptLabel);
    // The box can be destroyed with its parent while the question is open. The guarded pointers
    // then turn null and the answer is false, with no dead object touched.
    const QPointer<QMessageBox> box(pregunta.box);
    const QPointer<QPushButton> yes(pregunta.yes);
    // Resumed inside finished(): the box still says which button was clicked.
    co_await askDialog(pregunta.box, -1);
    co_return box && yes && box->clickedButton() == yes;
}

} // namespace acceso_ui
