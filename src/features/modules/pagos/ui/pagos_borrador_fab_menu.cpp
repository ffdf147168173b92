#include "features/modules/pagos/ui/pagos_borrador_fab_menu.h"

#include "core/async/async_result.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/pagos/domain/pagos_registro.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_style.h"
#include "widgets/korvan_drop_shadow.h"
#include "widgets/themed_icon_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kEsquina = 28;
constexpr int kAltoMaxFilas = 280;
constexpr double kSigmaFondo = 24;
constexpr int kEntradaMs = 220;

QPointer<ModalPanelRoute> g_rutaAbierta;

QColor conAlfa(QColor c, double alfa)
{
    c.setAlphaF(float(alfa));
    return c;
}

QColor negroSiFalta(const QColor &c)
{
    return c.isValid() ? c : QColor(Qt::black);
}

} // namespace

PagosBorradorFabMenuFila::PagosBorradorFabMenuFila(const PagoConGastosGrupo &grupo, QWidget *parent)
    : QAbstractButton(parent)
    , m_grupo(grupo)
    , m_titulo(etiquetaOperacionPagoMenu(grupo.pago))
    , m_subtitulo(subtituloFechaMontoOperacionPagoMenu(grupo))
    , m_borrador(grupo.pago.estado.trimmed().toLower() == QLatin1String("borrador"))
{
    setObjectName(QStringLiteral("pagosMenuFila"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_titulo);
    // The whole label stays at hand where the row has to cut it.
    setToolTip(m_titulo);
}

QSize PagosBorradorFabMenuFila::sizeHint() const
{
    return {240, 56};
}

void PagosBorradorFabMenuFila::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PagosBorradorFabMenuFila::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PagosBorradorFabMenuFila::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(conAlfa(t.scheme.outlineVariant, t.dark ? 0.55 : 0.7), 1));
    p.setBrush(conAlfa(t.scheme.onSurface, m_hover || isDown() ? 0.06 : 0.0));
    p.drawRoundedRect(r, 14, 14);

    const QColor color = QColor::fromRgba(m_borrador ? 0xFF0288D1 : 0xFF22C55E);
    const QIcon icono = MaterialIcons::icon(
        m_borrador ? QStringLiteral("edit_note_rounded") : QStringLiteral("check_circle_rounded"), color);
    const int alto = height();
    icono.paint(&p, QRect(12, (alto - 22) / 2, 22, 22));
    const QIcon chevron = MaterialIcons::icon(QStringLiteral("chevron_right_rounded"), t.scheme.onSurfaceVariant);
    chevron.paint(&p, QRect(width() - 32, (alto - 20) / 2, 20, 20));

    const int x = 12 + 22 + 12;
    const int ancho = width() - x - 40;
    const QFont fTitulo = t.text.bodyMedium.withWeight(700).font(this);
    const QFont fSub = t.text.bodySmall.font(this);
    const QFontMetrics mt(fTitulo);
    const QFontMetrics ms(fSub);
    const int total = mt.height() + 2 + ms.height();
    const int y = (alto - total) / 2;
    p.setFont(fTitulo);
    p.setPen(t.scheme.onSurface);
    p.drawText(QRect(x, y, ancho, mt.height()), Qt::AlignLeft | Qt::AlignVCenter,
               mt.elidedText(m_titulo, Qt::ElideRight, ancho));
    p.setFont(fSub);
    p.setPen(t.scheme.onSurfaceVariant);
    p.drawText(QRect(x, y + mt.height() + 2, ancho, ms.height()), Qt::AlignLeft | Qt::AlignVCenter,
               ms.elidedText(m_subtitulo, Qt::ElideRight, ancho));
}

QPushButton *botonNuevoPagoMenuPagos(QWidget *parent, std::function<void()> onPressed)
{
    auto *b = new QPushButton(QStringLiteral("Nuevo pago"), parent);
    b->setObjectName(QStringLiteral("pagosMenuNuevoPago"));
    setKorvanStyleVariant(b, KorvanStyleVariant::filledButton);
    b->setIcon(MaterialIcons::icon(QStringLiteral("add_rounded"), KorvanTheme::of(parent).scheme.onPrimary));
    b->setIconSize(QSize(20, 20));
    b->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; }"));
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

    auto *lista = new QWidget(this);
    auto *filas = new QVBoxLayout(lista);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(4);
    for (const PagoConGastosGrupo &g : std::as_const(m_campos.pagos)) {
        auto *fila = new PagosBorradorFabMenuFila(g, lista);
        connect(fila, &QAbstractButton::clicked, this, [this, g] {
            if (m_campos.onElegirPago)
                m_campos.onElegirPago(g);
        });
        filas->addWidget(fila);
        m_filas.append(fila);
    }
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pagosMenuFilas"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(lista);
    scroll->viewport()->setAutoFillBackground(false);
    lista->setAutoFillBackground(false);
    const int alto = m_filas.isEmpty() ? 0 : lista->sizeHint().height();
    scroll->setFixedHeight(std::min(alto, kAltoMaxFilas));
    // Rows scroll only past the height the panel gives them.
    scroll->setVerticalScrollBarPolicy(alto > kAltoMaxFilas ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll);

    if (m_campos.mostrarExcepcion || m_campos.mostrarNuevoPago)
        column->addSpacing(10);
    if (m_campos.mostrarExcepcion) {
        m_excepcion = new QPushButton(QStringLiteral("Aplicar excepción"), this);
        m_excepcion->setObjectName(QStringLiteral("pagosMenuExcepcion"));
        setKorvanStyleVariant(m_excepcion, KorvanStyleVariant::outlinedButton);
        m_excepcion->setIcon(MaterialIcons::icon(QStringLiteral("flag_outlined"),
                                                 conAlfa(KorvanTheme::statusPendingBase(this), 0.9)));
        m_excepcion->setIconSize(QSize(17, 17));
        m_excepcion->setStyleSheet(QStringLiteral("QPushButton { border-radius: 10px; }"));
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

    auto *sombra = new KorvanDropShadow(this);
    sombra->setColor(conAlfa(negroSiFalta(t.scheme.shadow), t.dark ? 0.22 : 0.10));
    sombra->setBlurRadius(18);
    sombra->setOffset(QPointF(0, 6));
    sombra->setCornerRadius(kEsquina);
}

void PagosBorradorFabMenu::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    // Rounded on the left, square on the right, where it meets the screen's edge.
    QPainterPath forma;
    forma.moveTo(r.right(), r.top());
    forma.lineTo(r.left() + kEsquina, r.top());
    forma.arcTo(QRectF(r.left(), r.top(), 2 * kEsquina, 2 * kEsquina), 90, 90);
    forma.lineTo(r.left(), r.bottom() - kEsquina);
    forma.arcTo(QRectF(r.left(), r.bottom() - 2 * kEsquina, 2 * kEsquina, 2 * kEsquina), 180, 90);
    forma.lineTo(r.right(), r.bottom());
    forma.closeSubpath();
    p.setBrush(conAlfa(t.scheme.surfaceContainer, t.dark ? 0.94 : 0.97));
    p.setPen(QPen(conAlfa(t.scheme.outlineVariant, t.dark ? 0.7 : 0.9), 1.15));
    p.drawPath(forma);
}

QRect PagosBorradorFabMenu::colocacion(const QWidget *link, const QSize &panel, const QSize &ventana)
{
    QPoint esquina(ventana.width() - 16, ventana.height() - 96);
    if (link && link->window())
        esquina = link->mapTo(link->window(), QPoint(link->width(), 0));
    const QPoint abajoDerecha = esquina + QPoint(16, -10);
    QRect r(QPoint(abajoDerecha.x() - panel.width(), abajoDerecha.y() - panel.height()), panel);
    r.moveLeft(std::clamp(r.left(), 0, std::max(0, ventana.width() - panel.width())));
    r.moveTop(std::max(8, r.top()));
    return r;
}

ModalPanelRoute *PagosBorradorFabMenu::rutaAbierta()
{
    return g_rutaAbierta;
}

QCoro::Task<PagosBorradorFabMenu::Eleccion> PagosBorradorFabMenu::elegir(QWidget *link, QList<PagoConGastosGrupo> pagos,
                                                                         bool mostrarNuevoPago, bool mostrarExcepcion,
                                                                         bool excepcionHabilitada)
{
    AsyncResult<Eleccion> respuesta;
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
    const QPointer<QWidget> ancla(link);
    auto *route = new ModalPanelRoute(link, panel, [panel, ancla](const QSize &ventana) {
        return colocacion(ancla, QSize(panel->width(), panel->sizeHint().height()), ventana);
    });
    route->setObjectName(QStringLiteral("pagosBorradorFabMenuRoute"));
    route->setAttribute(Qt::WA_DeleteOnClose);
    const KorvanThemeData t = KorvanTheme::of(link);
    route->setBarrierTint(conAlfa(negroSiFalta(t.scheme.scrim), t.dark ? 0.14 : 0.06));
    route->setBackdropBlur(kEsquina);
    route->setBlurSigma(kSigmaFondo);
    route->setEntranceSlide(ModalPanelRoute::EntranceSlide::fromRight);
    route->setEntranceDurationMs(kEntradaMs);
    route->followAnchor(link);
    *ruta = route;
    g_rutaAbierta = route;
    // A tap outside, Escape, or the window going away.
    QObject::connect(route, &QDialog::rejected, route, [respuesta]() mutable { respuesta.setValue(Eleccion{}); });
    QObject::connect(route, &QObject::destroyed, [respuesta]() mutable { respuesta.setValue(Eleccion{}); });
    route->open();
    co_return co_await respuesta;
}
