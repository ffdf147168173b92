/*
 * Shows a floating list of variables under or over a button and hands the chosen one's token to a
 * callback. A click starts abrirMenu, which lets the field remember its cursor, builds one row per
 * variable, opens the panel as a modal route and waits for it to finish. A row stores its token in
 * a string shared with the waiting coroutine and then accepts the route, so the insertion happens
 * only after closing. The pointer to the open route also keeps a second menu from opening.
 */
#include "features/modules/facturacion/ui/plantillas/plantilla_variable_menu_button.h"

#include "core/async/async.h"
#include "core/ui/dialog_wait.h"
#include "features/general/ui/modal_panel_route.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

using korvan_color::withAlpha;

constexpr int kMenuAncho = 360;
constexpr int kMenuMargen = 8;
constexpr int kMenuHueco = 4;
// Both limits go to std::clamp, which requires the minimum not to exceed the maximum.
constexpr int kMenuAltoMin = 160;
constexpr int kMenuAltoMax = 480;

// One variable: its label, its value for this client and a chevron.
class VariableFilaMenu : public QAbstractButton
{
public:
    VariableFilaMenu(const QString &etiqueta, const QString &ejemplo, QWidget *parent)
        : QAbstractButton(parent)
        , m_etiqueta(new QLabel(etiqueta, this))
        , m_ejemplo(new QLabel(ejemplo, this))
        , m_chevron(new QLabel(this))
    {
        setAccessibleName(etiqueta);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row as the pointer enters or leaves, which the tint in paintEvent
        // depends on.
        setAttribute(Qt::WA_Hover);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(4);
        textos->addWidget(m_etiqueta);
        m_ejemplo->setWordWrap(true);
        // A hidden label takes no room in the layout, so a variable without a value gets a row of
        // one line.
        m_ejemplo->setVisible(!ejemplo.isEmpty());
        textos->addWidget(m_ejemplo);
        row->addLayout(textos, 1);
        row->addWidget(m_chevron, 0, Qt::AlignVCenter);
        // The labels cover much of the row; letting the mouse through them leaves press, release
        // and hover to the button itself.
        for (QLabel *l : {m_etiqueta, m_ejemplo, m_chevron})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Text colours and the chevron's pixmap are fixed once applied, so they are set in the
        // theme callback and not just once.
        followKorvanTheme(this, [this] {
            const KorvanThemeData t = KorvanTheme::of(this);
            t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface).applyTo(m_etiqueta);
            t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_ejemplo);
            m_chevron->setPixmap(
                MaterialIcons::pixmap(QStringLiteral("chevron_right"), 20, t.scheme.onSurfaceVariant, devicePixelRatioF()));
        });
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    // The example text wraps, so a narrower menu needs taller rows; the layout knows how much.
    int heightForWidth(int w) const override { return layout()->heightForWidth(w); }

protected:
    // Draws only the tint, since the child labels paint the text above it. A pressed row gets 0.12
    // even while hovered; hover alone gives 0.06.
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse() && !isDown())
            return;
        QPainter p(this);
        p.fillRect(rect(), withAlpha(KorvanTheme::of(this).scheme.primary, isDown() ? 0.12 : 0.06));
    }
    void enterEvent(QEnterEvent *e) override
    {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    QLabel *m_etiqueta;
    QLabel *m_ejemplo;
    QLabel *m_chevron;
};

// A line one pixel high between rows. It reads its colour from the theme at paint time, so it
// stores no style.
class DivisorMenu : public QFrame
{
public:
    explicit DivisorMenu(QWidget *parent) : QFrame(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), withAlpha(KorvanTheme::of(this).scheme.outlineVariant, 0.35));
    }
};

// Tells which lookup supplies the example values. The whole list is compared, order included, so a
// list with one account variable missing or moved counts as an ordinary one, as does an empty
// list.
bool esListaCuentasMenu(const QList<ModeloPlantillaVariable> &variables)
{
    return !variables.isEmpty() && variables == ModeloPlantillaEngine::variablesCuentas();
}

} // namespace

// Example without insets: a 30 by 30 button at (700, 100) in an 800 by 600 window. Left is 700 +
// 30 - 360 = 370; the room is 600 - 8 - 134 = 458 below and 100 - 12 = 88 above. The menu opens
// below at y 134, 458 high, and ends at 592, 8 short of the edge.
QRect plantillaVariableMenuRect(const QRect &boton, const QSize &ventana, int insetArriba, int insetAbajo)
{
    const int x = boton.x();
    const int y = boton.y();
    const int w = boton.width();
    const int h = boton.height();
    const int W = ventana.width();
    const int H = ventana.height();
    int left = x + w - kMenuAncho;
    // The right edge is checked after the left one, so its margin decides when the window cannot
    // hold both.
    if (left < kMenuMargen)
        left = kMenuMargen;
    if (left + kMenuAncho > W - kMenuMargen)
        left = W - kMenuAncho - kMenuMargen;
    const int abajo = H - insetAbajo - kMenuMargen - (y + h + kMenuHueco);
    const int arriba = y - insetArriba - kMenuMargen - kMenuHueco;
    // Equal room on both sides opens the menu below.
    const bool debajo = abajo >= arriba;
    const int alto = std::clamp(debajo ? abajo : arriba, kMenuAltoMin, kMenuAltoMax);
    int top = y + h + kMenuHueco;
    // Opening upwards, with the same button at y 500: 58 are left below and 488 above, so the
    // height is capped at 480 and the top is 500 - 4 - 480 = 16, leaving the gap of 4 over the
    // button.
    if (!debajo) {
        // In a window too short for the menu the top inset wins.
        top = std::max(insetArriba + kMenuMargen, std::min(y - kMenuHueco - alto, H - insetAbajo - kMenuMargen - alto));
    }
    return QRect(left, top, kMenuAncho, alto);
}

PlantillaVariableMenuButton::PlantillaVariableMenuButton(Inputs inputs, QWidget *parent)
    : QToolButton(parent)
    , m_inputs(std::move(inputs))
{
    setToolTip(QStringLiteral("Variables"));
    setAccessibleName(QStringLiteral("Variables"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(20, 20));
    followKorvanTheme(this, [this] {
        setIcon(MaterialIcons::icon(QStringLiteral("data_object_outlined"), KorvanTheme::of(this).scheme.onSurfaceVariant));
    });
    connect(this, &QToolButton::clicked, this, [this] {
        // A clicked handler cannot await, so the coroutine runs detached, with a tag to identify
        // it.
        startDetached([this] { return abrirMenu(); }, QStringLiteral("[PlantillaVariables]"));
    });
}

QCoro::Task<void> PlantillaVariableMenuButton::abrirMenu()
{
    // A click while the menu is open does nothing. The QPointer turns null by itself if the route
    // is destroyed.
    if (m_menu)
        co_return;
    // Before the focus moves to the menu, so the insertion point survives.
    if (m_inputs.recordarCursor)
        m_inputs.recordarCursor();
    QWidget *ventana = window();
    // A button that is hidden or has no size gives no place to anchor the menu. This exit, like
    // the one above, does not emit menuCerrado.
    if (!isVisible() || size().isEmpty() || !ventana)
        co_return;
    // In window coordinates, as plantillaVariableMenuRect expects, and captured by value for the
    // placement callback.
    const QRect boton(mapTo(ventana, QPoint(0, 0)), size());

    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("plantillaVariableMenu"));
    const KorvanThemeData t = KorvanTheme::of(this);
    // The id selector keeps the border and background on the panel; a bare rule would also reach
    // the widgets inside it.
    panel->setStyleSheet(QStringLiteral("#plantillaVariableMenu { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(korvan_color::cssColor(t.scheme.surfaceContainerLow),
                                  korvan_color::cssColor(withAlpha(t.scheme.outlineVariant, 0.55))));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    auto *scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list take the width of the viewport, so long examples wrap instead of needing the
    // horizontal bar that is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *lista = new QWidget(scroll);
    auto *filas = new QVBoxLayout(lista);
    filas->setContentsMargins(0, 4, 0, 4);
    filas->setSpacing(0);

    // Shared by the coroutine and the row handlers, so it lives as long as either needs it. Empty
    // means nothing was chosen.
    auto elegido = std::make_shared<QString>();
    const bool cuentas = esListaCuentasMenu(m_inputs.variables);
    for (qsizetype i = 0; i < m_inputs.variables.size(); ++i) {
        const ModeloPlantillaVariable &v = m_inputs.variables.at(i);
        // A divider goes before each row but the first: five variables get four dividers.
        if (i > 0)
            filas->addWidget(new DivisorMenu(lista));
        const QString ejemplo = (cuentas ? ModeloPlantillaEngine::valorEjemploCuenta(m_inputs.valores, v.clave)
                                         : ModeloPlantillaEngine::valorEjemplo(m_inputs.valores, v.clave))
                                    .trimmed();
        auto *fila = new VariableFilaMenu(v.etiqueta, ejemplo, lista);
        fila->setProperty("clave", v.clave);
        const QString token = v.token();
        // The token is stored before accept, because accepting finishes the route and lets the
        // coroutine go on to read it. Using the panel as context drops the connection together
        // with the panel.
        connect(fila, &QAbstractButton::clicked, panel, [this, elegido, token] {
            *elegido = token;
            if (m_menu)
                m_menu->accept();
        });
        filas->addWidget(fila);
    }
    // Takes up the spare height, so a short list stays at the top with its rows unstretched.
    filas->addStretch(1);
    scroll->setWidget(lista);
    panelLayout->addWidget(scroll);

    // The position is worked out from the window size passed in, while the button's rectangle
    // stays the one measured at opening.
    auto *route = new ModalPanelRoute(this, panel, [boton](const QSize &ventanaActual) {
        return plantillaVariableMenuRect(boton, ventanaActual);
    });
    route->setObjectName(QStringLiteral("plantillaVariableMenuRoute"));
    // The route deletes itself on closing, so nothing after the wait may touch the route pointer.
    route->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = route;
    // The button can be destroyed while the coroutine is suspended. This guard lives in the
    // coroutine's frame and is tested before a member is used again.
    const QPointer<PlantillaVariableMenuButton> self(this);
    route->open();
    const std::optional<int> codigo = co_await awaitDialogFinished(route);
    if (!self)
        co_return;
    // Cleared before the callback and the signal, so a handler already sees the menu as closed and
    // can open it again.
    m_menu = nullptr;
    // Closed first, then inserted; a tap outside inserts nothing.
    if (codigo && *codigo == QDialog::Accepted && !elegido->isEmpty() && m_inputs.insertar)
        m_inputs.insertar(*elegido);
    // Sent after a choice and after a dismissal alike, and after the insertion, so a listener
    // finds the text already changed.
    emit menuCerrado();
}
