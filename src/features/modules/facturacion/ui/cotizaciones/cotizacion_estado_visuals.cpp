/*
 * Draws the state of a quote and the small buttons of its list row. State texts are reduced to one
 * key form and mapped to a colour and an icon, which the chips use. The row buttons share a base
 * with three views, empty, busy and button, and each picks one in its constructor. A click on the
 * button view calls abrir, which either acts directly or opens a menu whose entries carry a value;
 * abrirMenu passes the chosen value to the callback given by the owner.
 */
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_estado_visuals.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QAction>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace {

// The cell is 36 and the icon 20, which leaves 8 on each side. The busy ring uses the same 8, so
// icon and ring sit in the same place.
constexpr int kCotFilaCelda = 36;
constexpr int kCotFilaIcono = 20;
constexpr double kCotChipPadH = 8;
constexpr double kCotChipPadV = 4;
constexpr double kCotChipRadio = 8;

// Lets the comparisons ignore case and outer spaces: " Vigente " gives "vigente". New states must
// be compared in lower case.
QString cotEstadoClave(const QString &estado)
{
    return estado.trimmed().toLower();
}

// Rows of 48; the send menu's icons are 20 with 12 to the text.
const QString kCotMenuEstilo = QStringLiteral("QMenu { icon-size: 20px; }"
                                              " QMenu::item { min-height: 32px; padding: 8px 16px 8px 12px; }"
                                              " QMenu::icon { padding-left: 12px; }");

} // namespace

// Four states have a fixed colour in every theme; the others take theirs from the theme of
// context. A state without its own case, "borrador" among them, gets the neutral colour.
QColor cotizacionEstadoChipColor(const QWidget *context, const QString &estado)
{
    const QString e = cotEstadoClave(estado);
    if (e == QLatin1String("aceptada"))
        return QColor::fromRgba(0xFF388E3C);
    if (e == QLatin1String("convertida"))
        return QColor::fromRgba(0xFF5E35B1);
    if (e == QLatin1String("vencida"))
        return QColor::fromRgba(0xFFEF6C00);
    if (e == QLatin1String("vigente"))
        return QColor::fromRgba(0xFF1976D2);
    const KorvanColorScheme &s = KorvanTheme::of(context).scheme;
    if (e == QLatin1String("rechazada"))
        return s.error;
    if (e == QLatin1String("enviada"))
        return s.primary;
    // Falls back to onSurface when the scheme has no valid variant, since an invalid colour would
    // be no use for text.
    return s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
}

QString cotizacionEstadoIcon(const QString &estado)
{
    const QString e = cotEstadoClave(estado);
    if (e == QLatin1String("aceptada"))
        return QStringLiteral("check_circle_outline_rounded");
    if (e == QLatin1String("convertida"))
        return QStringLiteral("receipt_long_outlined");
    if (e == QLatin1String("rechazada"))
        return QStringLiteral("cancel_outlined");
    if (e == QLatin1String("vencida"))
        return QStringLiteral("schedule_outlined");
    if (e == QLatin1String("enviada"))
        return QStringLiteral("send_outlined");
    if (e == QLatin1String("vigente"))
        return QStringLiteral("timelapse_outlined");
    if (e == QLatin1String("borrador"))
        return QStringLiteral("edit_outlined");
    // Unknown and empty states end here, so there is an icon name for any input.
    return QStringLiteral("label_outline_rounded");
}

// ---- chips

CotizacionEstadoChip::CotizacionEstadoChip(const QString &estado, QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_etiqueta(cotizacionEstadoEtiqueta(estado))
{
    // Maximum makes the size hint the upper limit: the layout may narrow the chip but does not
    // stretch it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    setToolTip(QString());
    // A theme can change the font as well as the colours, so the size hint is announced as changed
    // and the chip is painted again.
    followKorvanTheme(this, [this] {
        updateGeometry();
        update();
    });
}

// Shared by sizeHint and paintEvent, so the text is measured in the font it is drawn with.
QFont CotizacionEstadoChip::fuente() const
{
    return KorvanTheme::cardMetaStyle(this).withWeight(600).font(this);
}

// Rounded up so the text is not short of a fraction of a pixel: an advance of 40.3 plus 2 × 8 is
// 56.3, giving a width of 57. It is also the natural size that escala and paintEvent start from.
QSize CotizacionEstadoChip::sizeHint() const
{
    const QFontMetricsF fm(fuente());
    return {int(std::ceil(fm.horizontalAdvance(m_etiqueta) + 2 * kCotChipPadH)),
            int(std::ceil(fm.height() + 2 * kCotChipPadV))};
}

QSize CotizacionEstadoChip::minimumSizeHint() const
{
    // Any width: the chip scales down rather than being cut.
    return {1, 1};
}

// The smaller of both ratios keeps the proportions, and 1.0 stops the chip from growing. With a
// natural size of 57 × 22 in a space of 40 × 22 the factor is 40 / 57, about 0.70. The padding
// alone makes the hint at least 16 × 8, so there is no division by zero.
double CotizacionEstadoChip::escala() const
{
    const QSize natural = sizeHint();
    return std::min({1.0, double(width()) / natural.width(), double(height()) / natural.height()});
}

// Everything after the scale is drawn in natural coordinates, so the sizes below need no factor of
// their own. The shift comes before the scale and is therefore in widget pixels: a natural height
// of 22 at 0.5 in a widget 22 high moves down by 5.5.
void CotizacionEstadoChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF natural = sizeHint();
    const double k = escala();
    // Left-aligned and centred vertically, at the scale that fits.
    p.translate(0, (height() - natural.height() * k) / 2);
    p.scale(k, k);
    const QColor c = color();
    QPainterPath fondo;
    fondo.addRoundedRect(QRectF(QPointF(0, 0), natural), kCotChipRadio, kCotChipRadio);
    p.fillPath(fondo, korvan_color::withAlpha(c, 0.12));
    const QFont f = fuente();
    p.setFont(f);
    p.setPen(c);
    const QRectF caja(kCotChipPadH, kCotChipPadV, natural.width() - 2 * kCotChipPadH,
                      natural.height() - 2 * kCotChipPadV);
    // The extra pixel keeps rounding from shortening a label that fits exactly.
    p.drawText(caja, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(m_etiqueta, Qt::ElideRight, caja.width() + 1));
}

// The colour is looked up through parent because the arguments of the base are evaluated before
// this widget is constructed.
CotizacionEstadoMicroChip::CotizacionEstadoMicroChip(const QString &estado, QWidget *parent)
    : FacturacionTablaAccionChip(cotizacionEstadoEtiqueta(estado), cotizacionEstadoIcon(estado),
                                 cotizacionEstadoChipColor(parent, estado), {}, cotizacionEstadoEtiqueta(estado), false,
                                 parent)
{
}

// ---- row buttons

CotizacionFilaAccionBase::CotizacionFilaAccionBase(QWidget *parent) : QWidget(parent)
{
    // The same fixed size in all three views keeps the row from shifting when a button becomes
    // busy or empty.
    setFixedSize(kCotFilaCelda, kCotFilaCelda);
}

// Adds no child, so the cell stays blank but keeps its place.
void CotizacionFilaAccionBase::mostrarVacia()
{
    m_vista = Vista::vacia;
}

// The ring is a child that is not shown explicitly, which works when this is called before the
// cell is shown, as the constructors below do.
void CotizacionFilaAccionBase::mostrarOcupada()
{
    m_vista = Vista::ocupada;
    // A small ring inset 8 in the 36 box.
    auto *ring = new CircularProgressIndicator(kCotFilaCelda - 16, 2, this);
    ring->setObjectName(QStringLiteral("cotizacionFilaOcupada"));
    ring->move(8, 8);
    ring->resize(kCotFilaCelda - 16, kCotFilaCelda - 16);
}

// Returns the button so that the subclass can connect its click, and keeps it in m_boton as the
// anchor of the menu. The tooltip doubles as the accessible name because the button has only an
// icon.
QToolButton *CotizacionFilaAccionBase::mostrarBoton(const QString &icono, const QString &tooltip)
{
    m_vista = Vista::boton;
    m_boton = new QToolButton(this);
    m_boton->setAutoRaise(true);
    m_boton->setToolTip(tooltip);
    m_boton->setAccessibleName(tooltip);
    m_boton->setCursor(Qt::PointingHandCursor);
    m_boton->setGeometry(0, 0, kCotFilaCelda, kCotFilaCelda);
    m_boton->setIconSize(QSize(kCotFilaIcono, kCotFilaIcono));
    m_boton->setStyleSheet(QStringLiteral("QToolButton { padding: 0; border: none; border-radius: 18px; }"));
    // The icon is tinted when it is made, so it has to be made again when the theme changes.
    followKorvanTheme(m_boton, [boton = m_boton, icono] {
        boton->setIcon(MaterialIcons::icon(icono, KorvanTheme::of(boton).scheme.primary));
    });
    return m_boton;
}

// The value travels in the action's data and not in its text, so labels can change freely. It must
// not be empty: abrirMenu ignores an action without one.
void CotizacionFilaAccionBase::agregarItem(QMenu *menu, const QString &texto, const QString &valor,
                                           const QString &icono)
{
    QAction *action = icono.isEmpty()
                          ? menu->addAction(texto)
                          : menu->addAction(MaterialIcons::icon(icono, KorvanTheme::of(menu).scheme.primary), texto);
    action->setData(valor);
}

// Takes a menu made for this one opening, which deletes itself on closing. popup does not block,
// so menuAbierto is emitted while the menu is open and the choice arrives later through elegido.
void CotizacionFilaAccionBase::abrirMenu(QMenu *menu, std::function<void(const QString &)> elegido)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(kCotMenuEstilo);
    // Closing without a choice does nothing.
    connect(menu, &QMenu::triggered, this, [elegido = std::move(elegido)](QAction *action) {
        const QString valor = action->data().toString();
        if (!valor.isEmpty() && elegido)
            elegido(valor);
    });
    m_menu = menu;
    // Opens at the lower left corner of the button, or of the cell when there is no button.
    menu->popup(m_boton ? m_boton->mapToGlobal(QPoint(0, m_boton->height())) : mapToGlobal(QPoint(0, height())));
    emit menuAbierto(menu);
}

CotizacionEstadoAccionButton::CotizacionEstadoAccionButton(qint64 cotizacionId, const QString &estado,
                                                           std::function<void(const QString &)> onEstadoSeleccionado,
                                                           bool cambiando, QWidget *parent)
    : CotizacionFilaAccionBase(parent)
    , m_destinos(cotizacionEstadosDisponiblesParaCambio(estado))
    , m_onEstadoSeleccionado(std::move(onEstadoSeleccionado))
{
    // Checked before the busy view: a quote without a valid id or without a state to move to stays
    // blank even while cambiando is true.
    if (cotizacionId <= 0 || m_destinos.isEmpty()) {
        mostrarVacia();
        return;
    }
    if (cambiando) {
        mostrarOcupada();
        return;
    }
    QToolButton *b = mostrarBoton(QStringLiteral("flag_outlined"), QStringLiteral("Cambiar estado"));
    connect(b, &QToolButton::clicked, this, &CotizacionEstadoAccionButton::abrir);
}

// Each click builds a new menu from m_destinos, with the state itself as the value and its label
// as the text.
void CotizacionEstadoAccionButton::abrir()
{
    if (vista() != Vista::boton)
        return;
    auto *menu = new QMenu(this);
    for (const QString &destino : m_destinos)
        agregarItem(menu, QStringLiteral("Marcar ") + cotizacionEstadoEtiqueta(destino), destino);
    abrirMenu(menu, [this](const QString &destino) {
        // Called through a copy: the callback may rebuild the list and destroy this button, and
        // with it the member that is being run.
        const std::function<void(const QString &)> elegido = m_onEstadoSeleccionado;
        if (elegido)
            elegido(destino);
    });
}

CotizacionEnviarCompartirButton::CotizacionEnviarCompartirButton(const CotizacionResumen &cotizacion, bool enviando,
                                                                 std::function<void()> onEnviar,
                                                                 std::function<void()> onCompartir, QWidget *parent)
    : CotizacionFilaAccionBase(parent)
    , m_onEnviar(std::move(onEnviar))
    , m_onCompartir(std::move(onCompartir))
{
    if (cotizacion.id <= 0) {
        mostrarVacia();
        return;
    }
    if (enviando) {
        mostrarOcupada();
        return;
    }
    // A quote that can be sent gets a menu with sending and sharing. Otherwise sharing is all that
    // is left, so the click does it directly and icon and tooltip say so.
    m_esMenu = cotizacion.puedeEnviarse;
    QToolButton *b = m_esMenu ? mostrarBoton(QStringLiteral("send_outlined"), QStringLiteral("Enviar o compartir"))
                              : mostrarBoton(QStringLiteral("ios_share_outlined"), QStringLiteral("Compartir PDF"));
    connect(b, &QToolButton::clicked, this, &CotizacionEnviarCompartirButton::abrir);
}

void CotizacionEnviarCompartirButton::abrir()
{
    if (vista() != Vista::boton)
        return;
    if (!m_esMenu) {
        // Copied before the call for the same reason as in the state button: the owner may remove
        // this widget from inside it.
        const std::function<void()> compartir = m_onCompartir;
        if (compartir)
            compartir();
        return;
    }
    auto *menu = new QMenu(this);
    agregarItem(menu, QStringLiteral("Enviar al cliente"), QStringLiteral("enviar"), QStringLiteral("send_outlined"));
    agregarItem(menu, QStringLiteral("Compartir PDF"), QStringLiteral("compartir"),
                QStringLiteral("ios_share_outlined"));
    abrirMenu(menu, [this](const QString &valor) {
        // Any value other than "enviar" means sharing. That suits the two entries above; a third
        // one would need its own case here.
        const std::function<void()> accion = valor == QLatin1String("enviar") ? m_onEnviar : m_onCompartir;
        if (accion)
            accion();
    });
}
