/*
 * Shows the registered payments in a menu anchored to a button and returns the user's choice to a
 * waiting coroutine. elegir builds the panel with callbacks that answer one shared result, opens
 * it in a modal route and waits; the panel itself only lays out rows and buttons and forwards
 * their clicks. Rejecting or destroying the route also gives an answer, the default choice, so the
 * caller is not left waiting.
 */
#include "features/modules/pagos/ui/pagos_borrador_fab_menu.h"

#include "core/async/async_result.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/pagos/domain/pagos_registro.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_style.h"
#include "widgets/themed_icon_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The route opened last, or null once it has been deleted; opening another menu replaces it.
QPointer<ModalPanelRoute> g_rutaAbierta;

// Works on its own copy of the colour, so the theme's stays as it was. The alpha runs from 0 to 1.
QColor conAlfa(QColor c, double alfa)
{
    c.setAlphaF(float(alfa));
    return c;
}

} // namespace

// The flag given to the base row is true for a draft. The state is trimmed and lowercased first,
// so " Borrador " counts as one too.
PagosBorradorFabMenuFila::PagosBorradorFabMenuFila(const PagoConGastosGrupo &grupo, QWidget *parent)
    : FinanzasFabMenuFila(etiquetaOperacionPagoMenu(grupo.pago), subtituloFechaMontoOperacionPagoMenu(grupo), std::nullopt,
                          grupo.pago.estado.trimmed().toLower() == QLatin1String("borrador"), 700, parent)
    , m_grupo(grupo)
{
    setObjectName(QStringLiteral("pagosMenuFila"));
}

QPushButton *botonNuevoPagoMenuPagos(QWidget *parent, std::function<void()> onPressed)
{
    auto *b = new QPushButton(QStringLiteral("Nuevo pago"), parent);
    b->setObjectName(QStringLiteral("pagosMenuNuevoPago"));
    setKorvanStyleVariant(b, KorvanStyleVariant::filledButton);
    b->setIcon(MaterialIcons::icon(QStringLiteral("add_rounded"), KorvanTheme::of(parent).scheme.onPrimary));
    b->setIconSize(QSize(20, 20));
    b->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; }"));
    // The button is also the connection's context, so the callback is released along with it.
    QObject::connect(b, &QPushButton::clicked, b, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    return b;
}

PagosBorradorFabMenu::PagosBorradorFabMenu(QWidget *link, Campos campos, QWidget *parent)
    : QWidget(parent)
    , m_link(link)
    , m_campos(std::move(campos))
{
    setObjectName(QStringLiteral("pagosBorradorFabMenu"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Without an anchor the panel measures itself and takes its own theme, so link may be null
    // here.
    setFixedWidth(FinanzasSheetStyle::selectionGlassFabFullBandWidth(link ? link : this) + 16);
    const KorvanThemeData t = KorvanTheme::of(link ? link : this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(14);
    auto *caja = new QLabel(this);
    caja->setFixedSize(36, 36);
    caja->setAlignment(Qt::AlignCenter);
    caja->setPixmap(MaterialIcons::icon(QStringLiteral("payments_rounded"), t.scheme.primary).pixmap(20, 20));
    caja->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }")
                            .arg(conAlfa(t.scheme.primary, 0.12).name(QColor::HexArgb)));
    auto *titulo = new QLabel(QStringLiteral("Pagos registrados"), this);
    titulo->setObjectName(QStringLiteral("pagosMenuTitulo"));
    t.text.titleMedium.withWeight(800).withColor(t.scheme.onSurface).applyTo(titulo);
    cabecera->addWidget(caja);
    cabecera->addWidget(titulo, 1);
    column->addLayout(cabecera);
    column->addSpacing(20);

    QScrollArea *scroll = finanzas_fab_menu::listaFilas(this, QStringLiteral("pagosMenuFilas"),
                                                        [this](QWidget *lista, QVBoxLayout *filas) {
        for (const PagoConGastosGrupo &g : std::as_const(m_campos.pagos)) {
            auto *fila = new PagosBorradorFabMenuFila(g, lista);
            // The group is captured by copy, as the loop's reference does not last until the
            // click.
            connect(fila, &QAbstractButton::clicked, this, [this, g] {
                if (m_campos.onElegirPago)
                    m_campos.onElegirPago(g);
            });
            filas->addWidget(fila);
            m_filas.append(fila);
        }
    });
    column->addWidget(scroll);

    // The gaps depend on what is shown: with both buttons, 10 above the exception and 8 between
    // the two; with one, only the 10; with none, no gap is left under the list.
    if (m_campos.mostrarExcepcion || m_campos.mostrarNuevoPago)
        column->addSpacing(10);
    if (m_campos.mostrarExcepcion) {
        m_excepcion = finanzas_fab_menu::botonExcepcion(this, QStringLiteral("pagosMenuExcepcion"));
        // A user without the right still sees the button, but cannot press it.
        m_excepcion->setEnabled(m_campos.excepcionHabilitada);
        connect(m_excepcion, &QPushButton::clicked, this, [this] {
            if (m_campos.onExcepcion)
                m_campos.onExcepcion();
        });
        column->addWidget(m_excepcion);
    }
    if (m_campos.mostrarExcepcion && m_campos.mostrarNuevoPago)
        column->addSpacing(8);
    if (m_campos.mostrarNuevoPago) {
        m_nuevo = botonNuevoPagoMenuPagos(this, [this] {
            if (m_campos.onNuevoPago)
                m_campos.onNuevoPago();
        });
        column->addWidget(m_nuevo);
    }

    finanzas_fab_menu::sombra(this);
}

void PagosBorradorFabMenu::paintEvent(QPaintEvent *)
{
    finanzas_fab_menu::pintarTarjeta(this);
}

// Takes the anchor's top right corner in window coordinates. Without an anchor it uses a point 16
// from the right edge and 96 from the bottom: (984, 704) in a window of 1000 by 800. The shared
// helper then places the panel from that corner.
QRect PagosBorradorFabMenu::colocacion(const QWidget *link, const QSize &panel, const QSize &ventana)
{
    QPoint esquina(ventana.width() - 16, ventana.height() - 96);
    if (link && link->window())
        esquina = link->mapTo(link->window(), QPoint(link->width(), 0));
    return finanzas_fab_menu::colocacion(esquina, panel, ventana);
}

ModalPanelRoute *PagosBorradorFabMenu::rutaAbierta()
{
    return g_rutaAbierta;
}

QCoro::Task<PagosBorradorFabMenu::Eleccion> PagosBorradorFabMenu::elegir(QWidget *link, QList<PagoConGastosGrupo> pagos,
                                                                         bool mostrarNuevoPago, bool mostrarExcepcion,
                                                                         bool excepcionHabilitada)
{
    // The callbacks hold copies of this result, and the wait at the end relies on those copies
    // sharing one answer.
    AsyncResult<Eleccion> respuesta;
    // The callbacks are made before the route exists, so they share this holder, which is filled
    // once the route has been created.
    auto ruta = std::make_shared<QPointer<ModalPanelRoute>>();
    auto cerrarCon = [respuesta, ruta](Eleccion e) mutable {
        // The menu goes first; the caller acts once it has answered.
        respuesta.setValue(std::move(e));
        if (*ruta)
            (*ruta)->accept();
    };
    Campos campos;
    campos.pagos = std::move(pagos);
    campos.mostrarNuevoPago = mostrarNuevoPago;
    campos.mostrarExcepcion = mostrarExcepcion;
    campos.excepcionHabilitada = excepcionHabilitada;
    campos.onCerrar = [cerrarCon]() mutable { cerrarCon({}); };
    campos.onExcepcion = [cerrarCon]() mutable { cerrarCon({Eleccion::Tipo::excepcion, std::nullopt}); };
    campos.onNuevoPago = [cerrarCon]() mutable { cerrarCon({Eleccion::Tipo::nuevoPago, std::nullopt}); };
    campos.onElegirPago = [cerrarCon](const PagoConGastosGrupo &g) mutable {
        cerrarCon({Eleccion::Tipo::elegirPago, g});
    };
    auto *panel = new PagosBorradorFabMenu(link, std::move(campos));
    // The corner is worked out again on each call, so it follows an anchor that moves, and the
    // weak pointer covers one that has been deleted.
    const QPointer<QWidget> ancla(link);
    const auto esquina = [ancla] {
        QWidget *w = ancla ? ancla->window() : nullptr;
        return w ? ancla->mapTo(w, QPoint(ancla->width(), 0)) : QPoint();
    };
    auto *route = finanzas_fab_menu::ruta(link, panel, esquina, QStringLiteral("pagosBorradorFabMenuRoute"));
    *ruta = route;
    g_rutaAbierta = route;
    // A tap outside, Escape, or the window going away.
    QObject::connect(route, &QDialog::rejected, route, [respuesta]() mutable { respuesta.setValue(Eleccion{}); });
    // Covers a route deleted along with its parent, without having been rejected first.
    QObject::connect(route, &QObject::destroyed, [respuesta]() mutable { respuesta.setValue(Eleccion{}); });
    // open() returns at once; the actual waiting is done by the co_await below, with the event
    // loop still running.
    route->open();
    co_return co_await respuesta;
}
