#include "features/modules/comprobantes/ui/comprobantes_borrador_menu.h"

#include "core/async/async_result.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/comprobantes/controllers/comprobantes_banda_seleccion.h"
#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/korvan_drop_shadow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kEsquina = 28;
constexpr int kAltoMaxFilas = 280;
constexpr double kSigmaFondo = 24;
constexpr int kEntradaMs = 220;

QPointer<ModalPanelRoute> g_ruta;

QColor alfa(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

QColor opaco(const QColor &c)
{
    return c.isValid() ? c : QColor(Qt::black);
}

std::optional<QString> descripcionDe(const QJsonObject &c)
{
    const QString d = comprobantes_textos::descripcionLineasDetalle(c).trimmed();
    if (d.isEmpty() || d == comprobantes_textos::kNada)
        return std::nullopt;
    return d;
}

QPushButton *botonPanel(const QString &texto, const QString &nombre, const char *variante, QWidget *parent)
{
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(nombre);
    b->setCursor(Qt::PointingHandCursor);
    setKorvanStyleVariant(b, variante);
    return b;
}

} // namespace

ComprobantesBorradorMenuFila::ComprobantesBorradorMenuFila(const QJsonObject &comprobante, QWidget *parent)
    : QAbstractButton(parent)
    , m_comprobante(comprobante)
    , m_etiqueta(comprobantes_banda::etiquetaDocBorrador(comprobante))
    , m_subtitulo(comprobantes_banda::subtituloFilaBorrador(comprobante))
    , m_descripcion(descripcionDe(comprobante))
    , m_borrador(comprobantes_banda::eleccionPanel(comprobante) == comprobantes_banda::EleccionPanel::editarBorrador)
{
    setObjectName(QStringLiteral("comprobantesMenuFila"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_etiqueta);
    // What a line has to cut stays at hand.
    setToolTip(m_descripcion ? m_etiqueta + QLatin1Char('\n') + *m_descripcion : m_etiqueta);
}

QSize ComprobantesBorradorMenuFila::sizeHint() const
{
    return {240, m_descripcion ? 72 : 56};
}

void ComprobantesBorradorMenuFila::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ComprobantesBorradorMenuFila::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ComprobantesBorradorMenuFila::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(alfa(t.scheme.outlineVariant, t.dark ? 0.55 : 0.7), 1));
    p.setBrush(alfa(t.scheme.onSurface, m_hover || isDown() ? 0.06 : 0.0));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const int alto = height();
    // Blue to edit a draft, green for a confirmed voucher.
    const QColor tono = QColor::fromRgba(m_borrador ? 0xFF1E88E5 : 0xFF22C55E);
    MaterialIcons::icon(m_borrador ? QStringLiteral("edit_note_rounded") : QStringLiteral("check_circle_rounded"), tono)
        .paint(&p, QRect(12, (alto - 22) / 2, 22, 22));
    MaterialIcons::icon(QStringLiteral("chevron_right_rounded"), t.scheme.onSurfaceVariant)
        .paint(&p, QRect(width() - 32, (alto - 20) / 2, 20, 20));

    const int x = 46;
    const int ancho = std::max(0, width() - x - 40);
    const QFont fEtiqueta = t.text.bodyMedium.withWeight(600).font(this);
    const QFont fLinea = t.text.bodySmall.font(this);
    const QFontMetrics me(fEtiqueta);
    const QFontMetrics ml(fLinea);
    const int lineas = m_descripcion ? 2 : 1;
    const int total = me.height() + lineas * (2 + ml.height());
    int y = (alto - total) / 2;
    p.setFont(fEtiqueta);
    p.setPen(t.scheme.onSurface);
    p.drawText(QRect(x, y, ancho, me.height()), Qt::AlignLeft | Qt::AlignVCenter,
               me.elidedText(m_etiqueta, Qt::ElideRight, ancho));
    y += me.height() + 2;
    p.setFont(fLinea);
    p.setPen(t.scheme.onSurfaceVariant);
    p.drawText(QRect(x, y, ancho, ml.height()), Qt::AlignLeft | Qt::AlignVCenter,
               ml.elidedText(m_subtitulo, Qt::ElideRight, ancho));
    if (m_descripcion) {
        y += ml.height() + 2;
        p.setPen(alfa(t.scheme.onSurfaceVariant, 0.85));
        p.drawText(QRect(x, y, ancho, ml.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   ml.elidedText(*m_descripcion, Qt::ElideRight, ancho));
    }
}

ComprobantesBorradorFabMenu::ComprobantesBorradorFabMenu(int anchoBanda, Campos campos, QWidget *parent)
    : QWidget(parent)
    , m_campos(std::move(campos))
{
    setObjectName(QStringLiteral("comprobantesBorradorFabMenu"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(anchoBanda + 16);
    const KorvanThemeData t = KorvanTheme::of(parent ? parent : this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(14);
    auto *icono = new QLabel(this);
    icono->setFixedSize(36, 36);
    icono->setAlignment(Qt::AlignCenter);
    icono->setPixmap(MaterialIcons::icon(QStringLiteral("receipt_long"), t.scheme.primary).pixmap(20, 20));
    icono->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }")
                             .arg(alfa(t.scheme.primary, 0.12).name(QColor::HexArgb)));
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    m_titulo = new QLabel(m_campos.titulo, this);
    m_titulo->setObjectName(QStringLiteral("comprobantesMenuTitulo"));
    m_titulo->setWordWrap(true);
    t.text.titleMedium.withWeight(800).withColor(t.scheme.onSurface).applyTo(m_titulo);
    textos->addWidget(m_titulo);
    if (m_campos.subtitulo) {
        m_subtitulo = new QLabel(*m_campos.subtitulo, this);
        m_subtitulo->setObjectName(QStringLiteral("comprobantesMenuSubtitulo"));
        m_subtitulo->setWordWrap(true);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_subtitulo);
        textos->addWidget(m_subtitulo);
    }
    cabecera->addWidget(icono, 0, Qt::AlignTop);
    cabecera->addLayout(textos, 1);
    column->addLayout(cabecera);

    if (!m_campos.comprobantes.isEmpty()) {
        column->addSpacing(16);
        auto *lista = new QWidget(this);
        auto *filas = new QVBoxLayout(lista);
        filas->setContentsMargins(0, 0, 0, 0);
        filas->setSpacing(4);
        for (const QJsonObject &c : std::as_const(m_campos.comprobantes)) {
            auto *fila = new ComprobantesBorradorMenuFila(c, lista);
            connect(fila, &QAbstractButton::clicked, this, [this, c] {
                if (m_campos.onElegir)
                    m_campos.onElegir(c);
            });
            filas->addWidget(fila);
            m_filas.append(fila);
        }
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("comprobantesMenuFilas"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(lista);
        scroll->viewport()->setAutoFillBackground(false);
        lista->setAutoFillBackground(false);
        const int alto = lista->sizeHint().height();
        scroll->setFixedHeight(std::min(alto, kAltoMaxFilas));
        scroll->setVerticalScrollBarPolicy(alto > kAltoMaxFilas ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        column->addWidget(scroll);
    }

    if (m_campos.mostrarExcepcion || m_campos.mostrarNuevo)
        column->addSpacing(12);
    if (m_campos.mostrarExcepcion) {
        m_excepcion = botonPanel(QStringLiteral("Aplicar excepción"), QStringLiteral("comprobantesMenuExcepcion"),
                                 KorvanStyleVariant::outlinedButton, this);
        m_excepcion->setIcon(
            MaterialIcons::icon(QStringLiteral("flag_outlined"), alfa(KorvanTheme::statusPendingBase(this), 0.9)));
        m_excepcion->setIconSize(QSize(17, 17));
        m_excepcion->setStyleSheet(QStringLiteral("QPushButton { border-radius: 10px; font-weight: 500; }"));
        m_excepcion->setEnabled(m_campos.excepcionHabilitada);
        connect(m_excepcion, &QPushButton::clicked, this, [this] {
            if (m_campos.onExcepcion)
                m_campos.onExcepcion();
        });
        column->addWidget(m_excepcion);
        if (!m_campos.textoExcepcion.isEmpty()) {
            column->addSpacing(6);
            m_textoExcepcion = new QLabel(m_campos.textoExcepcion, this);
            m_textoExcepcion->setObjectName(QStringLiteral("comprobantesMenuTextoExcepcion"));
            m_textoExcepcion->setWordWrap(true);
            t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_textoExcepcion);
            column->addWidget(m_textoExcepcion);
        }
        if (m_campos.mostrarComprobar) {
            column->addSpacing(6);
            m_comprobar = botonPanel(QStringLiteral("Comprobar de nuevo"), QStringLiteral("comprobantesMenuComprobar"),
                                     KorvanStyleVariant::textButton, this);
            connect(m_comprobar, &QPushButton::clicked, this, [this] {
                if (m_campos.onComprobar)
                    m_campos.onComprobar();
            });
            column->addWidget(m_comprobar, 0, Qt::AlignLeft);
        }
    }
    if (m_campos.mostrarExcepcion && m_campos.mostrarNuevo)
        column->addSpacing(8);
    if (m_campos.mostrarNuevo) {
        m_nuevo = botonPanel(QStringLiteral("Nuevo comprobante"), QStringLiteral("comprobantesMenuNuevo"),
                             KorvanStyleVariant::filledButton, this);
        m_nuevo->setIcon(MaterialIcons::icon(QStringLiteral("add_rounded"), t.scheme.onPrimary));
        m_nuevo->setIconSize(QSize(20, 20));
        m_nuevo->setFixedHeight(52);
        m_nuevo->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; }"));
        connect(m_nuevo, &QPushButton::clicked, this, [this] {
            if (m_campos.onNuevo)
                m_campos.onNuevo();
        });
        column->addWidget(m_nuevo);
    }

    auto *sombra = new KorvanDropShadow(this);
    sombra->setColor(alfa(opaco(t.scheme.shadow), t.dark ? 0.22 : 0.10));
    sombra->setBlurRadius(18);
    sombra->setOffset(QPointF(0, 6));
    sombra->setCornerRadius(kEsquina);
}

void ComprobantesBorradorFabMenu::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    // Rounded on the left, square where it meets the screen's right edge.
    QPainterPath forma;
    forma.moveTo(r.right(), r.top());
    forma.lineTo(r.left() + kEsquina, r.top());
    forma.arcTo(QRectF(r.left(), r.top(), 2 * kEsquina, 2 * kEsquina), 90, 90);
    forma.lineTo(r.left(), r.bottom() - kEsquina);
    forma.arcTo(QRectF(r.left(), r.bottom() - 2 * kEsquina, 2 * kEsquina, 2 * kEsquina), 180, 90);
    forma.lineTo(r.right(), r.bottom());
    forma.closeSubpath();
    p.setBrush(alfa(t.scheme.surfaceContainer, t.dark ? 0.92 : 0.95));
    p.setPen(QPen(alfa(t.scheme.outlineVariant, t.dark ? 0.7 : 0.9), 1.15));
    p.drawPath(forma);
}

QRect ComprobantesBorradorFabMenu::colocacion(QPoint esquinaBoton, const QSize &panel, const QSize &ventana)
{
    const QPoint abajoDerecha = esquinaBoton + QPoint(16, -10);
    QRect r(QPoint(abajoDerecha.x() - panel.width(), abajoDerecha.y() - panel.height()), panel);
    r.moveLeft(std::clamp(r.left(), 0, std::max(0, ventana.width() - panel.width())));
    r.moveTop(std::max(8, r.top()));
    return r;
}

ModalPanelRoute *ComprobantesBorradorFabMenu::rutaAbierta()
{
    return g_ruta;
}

QCoro::Task<ComprobantesBorradorFabMenu::Eleccion>
ComprobantesBorradorFabMenu::elegir(QWidget *ancla, std::function<QPoint()> esquinaBoton, int anchoBanda, Campos campos)
{
    AsyncResult<Eleccion> respuesta;
    auto elegida = std::make_shared<std::optional<Eleccion>>();
    auto ruta = std::make_shared<QPointer<ModalPanelRoute>>();
    // The panel closes first; the choice is answered right after, so what it
    // opens opens over the screen.
    const auto cerrarCon = [elegida, ruta](Eleccion e) {
        if (*elegida)
            return;
        *elegida = std::move(e);
        if (*ruta)
            (*ruta)->accept();
    };
    campos.onCerrar = [cerrarCon] { cerrarCon({}); };
    campos.onExcepcion = [cerrarCon] { cerrarCon({Eleccion::Tipo::excepcion, std::nullopt}); };
    campos.onComprobar = [cerrarCon] { cerrarCon({Eleccion::Tipo::comprobar, std::nullopt}); };
    campos.onNuevo = [cerrarCon] { cerrarCon({Eleccion::Tipo::nuevo, std::nullopt}); };
    campos.onElegir = [cerrarCon](const QJsonObject &c) { cerrarCon({Eleccion::Tipo::elegir, c}); };
    auto *panel = new ComprobantesBorradorFabMenu(anchoBanda, std::move(campos), ancla);
    auto *route = new ModalPanelRoute(ancla, panel, [panel, esquinaBoton](const QSize &ventana) {
        return colocacion(esquinaBoton(), QSize(panel->width(), panel->sizeHint().height()), ventana);
    });
    route->setObjectName(QStringLiteral("comprobantesBorradorFabMenuRoute"));
    route->setAttribute(Qt::WA_DeleteOnClose);
    const KorvanThemeData t = KorvanTheme::of(ancla);
    route->setBarrierTint(alfa(opaco(t.scheme.scrim), t.dark ? 0.14 : 0.06));
    route->setBackdropBlur(kEsquina);
    route->setBlurSigma(kSigmaFondo);
    route->setEntranceSlide(ModalPanelRoute::EntranceSlide::fromRight);
    route->setEntranceDurationMs(kEntradaMs);
    route->followAnchor(ancla);
    *ruta = route;
    g_ruta = route;
    const auto responder = [respuesta, elegida]() mutable {
        QTimer::singleShot(0, qApp, [respuesta, elegida]() mutable { respuesta.setValue(elegida->value_or(Eleccion{})); });
    };
    // Accepted with a choice, a tap outside, Escape, or the window going away.
    QObject::connect(route, &QDialog::finished, route, responder);
    QObject::connect(route, &QObject::destroyed, qApp, responder);
    route->open();
    co_return co_await respuesta;
}
