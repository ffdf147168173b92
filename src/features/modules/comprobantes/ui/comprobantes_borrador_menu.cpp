/*
 * Builds the floating panel that lists vouchers or drafts with a few action buttons, and runs it
 * as an awaitable question. The static elegir replaces the caller's callbacks with its own, mounts
 * the panel on a modal route and suspends until that route ends. A click stores one choice in
 * state shared by the callbacks and closes the route, and the end of the route then delivers the
 * stored choice, or a plain close if there is none. A panel constructed directly calls whatever
 * callbacks its Campos carry.
 */
#include "features/modules/comprobantes/ui/comprobantes_borrador_menu.h"

#include "core/async/async_result.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/comprobantes/controllers/comprobantes_banda_seleccion.h"
#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Overwritten on each opening. As a QPointer it turns null by itself when the route is destroyed,
// so it never dangles.
QPointer<ModalPanelRoute> g_ruta;

QColor alfa(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// Returns nullopt both for blank text and for the kNada placeholder, so the row is built without a
// description instead of showing the placeholder as one.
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

// The base class receives texts already worked out from the voucher, and its flag is true only
// when eleccionPanel answers editarBorrador. The row keeps its own copy of the voucher, so it
// doesn't depend on the list it was built from.
ComprobantesBorradorMenuFila::ComprobantesBorradorMenuFila(const QJsonObject &comprobante, QWidget *parent)
    : FinanzasFabMenuFila(comprobantes_banda::etiquetaDocBorrador(comprobante),
                          comprobantes_banda::subtituloFilaBorrador(comprobante), descripcionDe(comprobante),
                          comprobantes_banda::eleccionPanel(comprobante) == comprobantes_banda::EleccionPanel::editarBorrador,
                          600, parent)
    , m_comprobante(comprobante)
{
    setObjectName(QStringLiteral("comprobantesMenuFila"));
}

// Campos is taken by value and moved into the member, because the click handlers below read it for
// as long as the panel lives. Optional parts that aren't built leave their pointers null, so the
// matching accessors can return null.
ComprobantesBorradorFabMenu::ComprobantesBorradorFabMenu(int anchoBanda, Campos campos, QWidget *parent)
    : QWidget(parent)
    , m_campos(std::move(campos))
{
    setObjectName(QStringLiteral("comprobantesBorradorFabMenu"));
    setAttribute(Qt::WA_TranslucentBackground);
    // With a band of 360 the panel is 376 wide, and the margins of 20 on each side leave 336 for
    // the content.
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
    // HexArgb keeps the 0.12 opacity in the style sheet text; the default name() format would drop
    // the alpha and give a solid square.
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
        QScrollArea *scroll = finanzas_fab_menu::listaFilas(this, QStringLiteral("comprobantesMenuFilas"),
                                                            [this](QWidget *lista, QVBoxLayout *filas) {
            // as_const keeps the loop from detaching the member list. The handler captures c by
            // value, so it holds its own voucher after the loop variable is gone.
            for (const QJsonObject &c : std::as_const(m_campos.comprobantes)) {
                auto *fila = new ComprobantesBorradorMenuFila(c, lista);
                connect(fila, &QAbstractButton::clicked, this, [this, c] {
                    // Each handler tests its callback first, since calling an empty std::function
                    // throws.
                    if (m_campos.onElegir)
                        m_campos.onElegir(c);
                });
                filas->addWidget(fila);
                m_filas.append(fila);
            }
        });
        column->addWidget(scroll);
    }

    // One gap of 12 separates the buttons from what is above, whichever of them comes first; when
    // both are shown a further 8 goes between them.
    if (m_campos.mostrarExcepcion || m_campos.mostrarNuevo)
        column->addSpacing(12);
    if (m_campos.mostrarExcepcion) {
        m_excepcion = finanzas_fab_menu::botonExcepcion(this, QStringLiteral("comprobantesMenuExcepcion"));
        m_excepcion->setEnabled(m_campos.excepcionHabilitada);
        connect(m_excepcion, &QPushButton::clicked, this, [this] {
            if (m_campos.onExcepcion)
                m_campos.onExcepcion();
        });
        column->addWidget(m_excepcion);
        // The explanatory text and the re-check button are nested under the exception button:
        // without mostrarExcepcion neither appears, even if textoExcepcion or mostrarComprobar is
        // set.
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

    finanzas_fab_menu::sombra(this);
}

// The widget background is translucent, so the visible card is what gets painted here.
void ComprobantesBorradorFabMenu::paintEvent(QPaintEvent *)
{
    finanzas_fab_menu::pintarTarjeta(this);
}

ModalPanelRoute *ComprobantesBorradorFabMenu::rutaAbierta()
{
    return g_ruta;
}

// Any callbacks the caller put in campos are overwritten; the outcome arrives only as the returned
// Eleccion, whose comprobante is filled just for Tipo::elegir.
QCoro::Task<ComprobantesBorradorFabMenu::Eleccion>
ComprobantesBorradorFabMenu::elegir(QWidget *ancla, std::function<QPoint()> esquinaBoton, int anchoBanda, Campos campos)
{
    AsyncResult<Eleccion> respuesta;
    auto elegida = std::make_shared<std::optional<Eleccion>>();
    // The callbacks must exist before the panel, and the panel before its route, so they share
    // this holder, which is filled in once the route is made.
    auto ruta = std::make_shared<QPointer<ModalPanelRoute>>();
    // The panel closes first; the choice is answered right after, so what it
    // opens opens over the screen.
    const auto cerrarCon = [elegida, ruta](Eleccion e) {
        // The first choice wins: a second click arriving while the panel is closing is ignored.
        if (*elegida)
            return;
        *elegida = std::move(e);
        if (*ruta)
            (*ruta)->accept();
    };
    campos.onExcepcion = [cerrarCon] { cerrarCon({Eleccion::Tipo::excepcion, std::nullopt}); };
    campos.onComprobar = [cerrarCon] { cerrarCon({Eleccion::Tipo::comprobar, std::nullopt}); };
    campos.onNuevo = [cerrarCon] { cerrarCon({Eleccion::Tipo::nuevo, std::nullopt}); };
    campos.onElegir = [cerrarCon](const QJsonObject &c) { cerrarCon({Eleccion::Tipo::elegir, c}); };
    auto *panel = new ComprobantesBorradorFabMenu(anchoBanda, std::move(campos), ancla);
    auto *route = finanzas_fab_menu::ruta(ancla, panel, std::move(esquinaBoton),
                                          QStringLiteral("comprobantesBorradorFabMenuRoute"));
    *ruta = route;
    g_ruta = route;
    // The zero timer postpones the answer to a later turn of the event loop, after the current
    // signal has been handled. Its context is qApp rather than the route, so the route's
    // destruction can't cancel it. With no stored choice, value_or yields the default Eleccion,
    // which is Tipo::cerrar.
    const auto responder = [respuesta, elegida]() mutable {
        QTimer::singleShot(0, qApp, [respuesta, elegida]() mutable { respuesta.setValue(elegida->value_or(Eleccion{})); });
    };
    // Accepted with a choice; a tap outside, Escape or the window going away closes it with none.
    QObject::connect(route, &QDialog::finished, route, responder);
    QObject::connect(route, &QObject::destroyed, qApp, responder);
    // open() returns at once, unlike exec(), so the signals are connected beforehand and the
    // coroutine suspends on the next line.
    route->open();
    co_return co_await respuesta;
}
