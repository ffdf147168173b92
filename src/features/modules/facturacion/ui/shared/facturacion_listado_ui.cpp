/*
 * Supplies the pieces that billing lists are assembled from: a panel for empty and failed lists, a
 * status banner, two self-painted text lines for cards, the search and period bar, and builders
 * for the table and card views. The widgets take colours and fonts from the current theme and
 * register with followKorvanTheme, so a theme change restyles or repaints them. The search bar
 * also follows the window width. Choices, searches and retries go back to the owner through
 * callbacks, and the table and cards read a model supplied by the caller.
 */
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"

#include "features/general/ui/expandable_search_toolbar.h"
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"
#include "widgets/module_screen_parts.h"
#include "widgets/window_resize_watcher.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using korvan_color::compositeOver;
using korvan_color::withAlpha;

namespace {

// A missing text and a blank one both come out empty, so callers need only test isEmpty.
QString recortadoListado(const std::optional<QString> &t)
{
    return t ? t->trimmed() : QString();
}

// A fixed green for the positive banner, not taken from the colour scheme; fondo and borde thin it
// with alpha to suit the surface behind.
constexpr QColor kAlDiaVerde = QColor(0x10, 0xB9, 0x81);

} // namespace

// ---- FacturacionListadoEstadoPanel

FacturacionListadoEstadoPanel::FacturacionListadoEstadoPanel(Campos campos, QWidget *parent)
    : QScrollArea(parent)
    , m_campos(std::move(campos))
{
    // The panel scrolls so that a long message stays reachable in a low window. The stretches
    // above and below the content centre it when there is room to spare.
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(this);
    content->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(32, 32, 32, 32);
    col->setSpacing(0);
    col->addStretch(1);
    using T = FacturacionListadoEstadoTipo;
    // An empty list shows the module's own icon, complete as built. A fruitless search or an error
    // gets a bare label, whose pixmap aplicarTema draws.
    if (m_campos.tipo == T::alDia || m_campos.tipo == T::sinDatos)
        m_imagen = KorvanModuleViews::moduleEmptyStateCircularIconForModule(content, m_campos.moduloId);
    else
        m_imagen = new QLabel(content);
    col->addWidget(m_imagen, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    m_titulo = new QLabel(tituloMostrado(), content);
    m_titulo->setAlignment(Qt::AlignHCenter);
    m_titulo->setWordWrap(true);
    col->addWidget(m_titulo);
    col->addSpacing(8);
    m_mensaje = new QLabel(mensajeMostrado(), content);
    m_mensaje->setAlignment(Qt::AlignHCenter);
    m_mensaje->setWordWrap(true);
    col->addWidget(m_mensaje);
    // The button exists only when there is something to retry, so aplicarTema tests for it.
    if (m_campos.onReintentar) {
        col->addSpacing(16);
        m_reintentar = new QPushButton(QStringLiteral("Reintentar"), content);
        m_reintentar->setObjectName(QStringLiteral("facturacionListadoReintentar"));
        setKorvanStyleVariant(m_reintentar, KorvanStyleVariant::filledButton);
        connect(m_reintentar, &QPushButton::clicked, this, [this] {
            // A copy: retrying may replace this panel.
            const std::function<void()> retry = m_campos.onReintentar;
            retry();
        });
        col->addWidget(m_reintentar, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
    setWidget(content);
    // Registered and run after the labels and the button are made, because aplicarTema styles them
    // all.
    followKorvanTheme(this, [this] { aplicarTema(); });
    aplicarTema();
}

// Sorts an error into connection or generic. This panel draws the two alike, with the same icon,
// colour, default title and source of the message.
FacturacionListadoEstadoTipo FacturacionListadoEstadoPanel::tipoDeError(const std::optional<QString> &error)
{
    return esErrorConexionFacturacion(error) ? FacturacionListadoEstadoTipo::errorConexion
                                             : FacturacionListadoEstadoTipo::errorGenerico;
}

bool FacturacionListadoEstadoPanel::esError() const
{
    return m_campos.tipo == FacturacionListadoEstadoTipo::errorConexion
        || m_campos.tipo == FacturacionListadoEstadoTipo::errorGenerico;
}

// A title given by the caller wins, even an empty one. Otherwise the type decides, and both error
// types leave the switch for the shared text at the end. There is no default case, so compilers
// that check enum switches can point out a type added later.
QString FacturacionListadoEstadoPanel::tituloMostrado() const
{
    if (m_campos.titulo)
        return *m_campos.titulo;
    switch (m_campos.tipo) {
    case FacturacionListadoEstadoTipo::alDia:
        return QStringLiteral("Todo al día");
    case FacturacionListadoEstadoTipo::sinDatos:
        return QStringLiteral("Sin registros");
    case FacturacionListadoEstadoTipo::sinResultadosBusqueda:
        return QStringLiteral("Sin resultados");
    case FacturacionListadoEstadoTipo::errorConexion:
    case FacturacionListadoEstadoTipo::errorGenerico:
        break;
    }
    return QStringLiteral("No se pudo cargar");
}

// Follows the same order as the title. For errors the stored detail is passed through
// mensajeErrorFacturacionAmigable rather than shown raw; a missing detail is passed as empty text.
QString FacturacionListadoEstadoPanel::mensajeMostrado() const
{
    if (m_campos.mensaje)
        return *m_campos.mensaje;
    switch (m_campos.tipo) {
    case FacturacionListadoEstadoTipo::alDia:
        return QStringLiteral("No hay servicios pendientes de facturar en este período. Los servicios completos sin "
                              "comprobante aparecerán aquí.");
    case FacturacionListadoEstadoTipo::sinDatos:
        return QStringLiteral("No hay datos para mostrar en este momento.");
    case FacturacionListadoEstadoTipo::sinResultadosBusqueda:
        return QStringLiteral("No hay coincidencias para tu búsqueda o filtros. Probá con otro término o limpiá los "
                              "filtros.");
    case FacturacionListadoEstadoTipo::errorConexion:
    case FacturacionListadoEstadoTipo::errorGenerico:
        break;
    }
    return mensajeErrorFacturacionAmigable(m_campos.errorDetalle.value_or(QString()));
}

void FacturacionListadoEstadoPanel::aplicarTema()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    // Redraws the label made for searches and errors. The pixmap has its colour baked in, so it
    // must be rendered again whenever the theme changes.
    if (auto *icono = qobject_cast<QLabel *>(m_imagen)) {
        const bool error = esError();
        const QColor color = error ? t.scheme.error : KorvanModuleViews::moduleEmptyStateIconColor(this);
        icono->setPixmap(MaterialIcons::icon(error ? QStringLiteral("error_outline_rounded")
                                                   : QStringLiteral("search_off_outlined"),
                                             color)
                             .pixmap(64, 64));
        icono->setFixedSize(64, 64);
    }
    if (m_reintentar)
        m_reintentar->setIcon(MaterialIcons::icon(QStringLiteral("refresh_rounded"), t.scheme.onPrimary));
    // Only errors colour the title; the other types pass an invalid QColor, meaning no colour of
    // their own.
    KorvanModuleViews::moduleEmptyStateTitleStyle(this, esError() ? t.scheme.error : QColor()).applyTo(m_titulo);
    KorvanModuleViews::moduleEmptyStateBodyStyle(this).applyTo(m_mensaje);
}

// ---- ModuloAlDiaBanner

ModuloAlDiaBanner::ModuloAlDiaBanner(bool positivo, const std::optional<QString> &titulo, const QString &mensaje,
                                     const std::optional<QString> &detalle, QWidget *parent)
    : QWidget(parent)
    , m_positivo(positivo)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    m_icono = new QLabel(this);
    m_icono->setFixedSize(22, 22);
    // Aligned to the top so the icon stays beside the first line when the texts wrap.
    row->addWidget(m_icono, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(0);
    // An empty text still gets its label, but hidden, so aplicarTema can style each one without
    // null checks and the layout gives it no room.
    const auto texto = [&](const QString &t) {
        auto *l = new QLabel(t, this);
        l->setWordWrap(true);
        l->setVisible(!t.isEmpty());
        col->addWidget(l);
        return l;
    };
    m_titulo = texto(recortadoListado(titulo));
    m_mensaje = texto(mensaje.trimmed());
    // Built apart from the other two because the gap has to enter the column before the label, and
    // only when there is a detail to separate.
    m_detalle = new QLabel(recortadoListado(detalle), this);
    m_detalle->setWordWrap(true);
    m_detalle->setVisible(!m_detalle->text().isEmpty());
    // The banner itself is not on screen yet, so isVisible would be false here whatever the text;
    // isVisibleTo asks whether the label would show along with the banner.
    if (m_detalle->isVisibleTo(this))
        col->addSpacing(6);
    col->addWidget(m_detalle);
    row->addLayout(col, 1);
    followKorvanTheme(this, [this] { aplicarTema(); });
    aplicarTema();
}

// The tint is blended into the surface colour beforehand instead of being painted translucent. On
// a white surface the green's red channel, 16 at 0.14, gives about 222, a pale mint.
QColor ModuloAlDiaBanner::fondo() const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    return m_positivo ? compositeOver(withAlpha(kAlDiaVerde, 0.14), t.scheme.surface)
                      : compositeOver(withAlpha(t.scheme.surfaceContainerHighest, 0.55), t.scheme.surface);
}

// Left translucent, unlike the background: it is drawn over the fill and darkens or lightens it.
QColor ModuloAlDiaBanner::borde() const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    return m_positivo ? withAlpha(kAlDiaVerde, 0.34) : withAlpha(t.scheme.outline, 0.22);
}

void ModuloAlDiaBanner::aplicarTema()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    m_icono->setPixmap(MaterialIcons::icon(m_positivo ? QStringLiteral("check_circle_outline_rounded")
                                                      : QStringLiteral("info_outline_rounded"),
                                           m_positivo ? kAlDiaVerde : t.scheme.onSurfaceVariant)
                           .pixmap(22, 22));
    const KorvanTextStyle meta = KorvanTheme::cardMetaStyle(this).withHeight(1.35);
    const QColor principal = m_positivo ? t.scheme.onSurface : t.scheme.onSurfaceVariant;
    meta.withWeight(700).withColor(principal).applyTo(m_titulo);
    // With no title the message is the banner's leading text, so it is set a little heavier.
    meta.withWeight(m_titulo->text().isEmpty() ? 600 : 500).withColor(principal).applyTo(m_mensaje);
    meta.withColor(t.scheme.onSurfaceVariant).applyTo(m_detalle);
    // The labels repaint when restyled, but the background and border are drawn by paintEvent and
    // need their own repaint.
    update();
}

void ModuloAlDiaBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1-pixel border on whole pixels and keeps it inside the
    // widget: at 100 wide the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, fondo());
    p.setPen(QPen(borde(), 1));
    p.drawPath(path);
}

// ---- FacturacionLineaFechaMetaSecundaria

FacturacionLineaFechaMetaSecundaria::FacturacionLineaFechaMetaSecundaria(const QString &fecha,
                                                                         const QString &secundaria, QWidget *parent)
    : QWidget(parent)
    , m_fecha(fecha)
    , m_secundaria(secundaria)
{
    // Takes whatever width the card gives and keeps its height; paintEvent shortens the text to
    // fit.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followKorvanTheme(this, [this] { update(); });
}

// Equal texts return early, so refreshing a card with the same data causes neither a relayout nor
// a repaint.
void FacturacionLineaFechaMetaSecundaria::setTextos(const QString &fecha, const QString &secundaria)
{
    if (fecha == m_fecha && secundaria == m_secundaria)
        return;
    m_fecha = fecha;
    m_secundaria = secundaria;
    updateGeometry();
    update();
}

// The comparison is with the exact text of kSinExpediente: that placeholder is drawn faded in the
// small meta style, any other text in a semibold subtitle.
KorvanTextStyle FacturacionLineaFechaMetaSecundaria::estiloSecundaria() const
{
    if (m_secundaria == kSinExpediente) {
        KorvanTextStyle s = KorvanTheme::cardMetaStyle(this);
        s = s.withColor(withAlpha(KorvanTheme::of(this).scheme.onSurfaceVariant, 0.88));
        return s;
    }
    return KorvanTheme::cardSubtitleStyle(this).withWeight(600);
}

// Italic is set on the font here, for the placeholder alone; both painting choices hang on the
// same comparison.
QFont FacturacionLineaFechaMetaSecundaria::fuenteSecundaria() const
{
    QFont f = estiloSecundaria().font(this);
    f.setItalic(m_secundaria == kSinExpediente);
    return f;
}

QString FacturacionLineaFechaMetaSecundaria::texto() const
{
    return m_fecha + QStringLiteral(" · ") + m_secundaria;
}

// Measures the joined line in the date's font, with a few pixels to spare. The pieces are painted
// in their own fonts, and what does not fit is cut with an ellipsis.
QSize FacturacionLineaFechaMetaSecundaria::sizeHint() const
{
    const QFontMetrics fm(KorvanTheme::cardSubtitleStyle(this).font(this));
    return {fm.horizontalAdvance(texto()) + 4, fm.height() + 2};
}

// No minimum width, so a long text cannot force the card wider than its column.
QSize FacturacionLineaFechaMetaSecundaria::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

// Draws the date, the dot and the secondary text from left to right, each in its own font and
// within the width left by those before it. At 100 pixels wide, a date of 70 and a dot of 12 leave
// 18 for the last piece.
void FacturacionLineaFechaMetaSecundaria::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const KorvanThemeData t = KorvanTheme::of(this);
    const KorvanTextStyle fecha = KorvanTheme::cardSubtitleStyle(this);
    const KorvanTextStyle punto = KorvanTheme::cardMetaStyle(this);
    const KorvanTextStyle resto = estiloSecundaria();
    const QFont restoFont = fuenteSecundaria();
    // A style without a valid colour falls back to one from the scheme, so each piece has a usable
    // pen.
    const struct Tramo
    {
        QString texto;
        QFont font;
        QColor color;
    } tramos[] = {{m_fecha, fecha.font(this), fecha.color.isValid() ? fecha.color : t.scheme.onSurfaceVariant},
                  {QStringLiteral(" · "), punto.font(this), punto.color.isValid() ? punto.color : t.scheme.onSurfaceVariant},
                  {m_secundaria, restoFont, resto.color.isValid() ? resto.color : t.scheme.onSurface}};
    double x = 0;
    const double w = width();
    for (const Tramo &tr : tramos) {
        if (x >= w)
            break;
        const QFontMetricsF fm(tr.font);
        const double libre = w - x;
        QString texto = tr.texto;
        if (fm.horizontalAdvance(texto) > libre)
            texto = fm.elidedText(texto, Qt::ElideRight, libre);
        p.setFont(tr.font);
        p.setPen(tr.color);
        p.drawText(QRectF(x, 0, libre, height()), Qt::AlignLeft | Qt::AlignVCenter, texto);
        x += fm.horizontalAdvance(texto);
        // A shortened piece ends the line; anything drawn after its ellipsis would read as part of
        // it.
        if (texto != tr.texto)
            break;
    }
}

// ---- FacturacionListCardMontoConEstado

FacturacionListCardMontoConEstado::FacturacionListCardMontoConEstado(const QString &monto, const KorvanTextStyle &estilo,
                                                                     const QColor &color,
                                                                     const std::optional<QString> &estado,
                                                                     QWidget *parent)
    : QWidget(parent)
    , m_monto(monto)
    , m_estilo(estilo)
    , m_color(color)
    , m_estado(recortadoListado(estado))
{
    followKorvanTheme(this, [this] { update(); });
}

// Font size times line-height factor, with 14 and 1.25 standing in for values not set. With
// neither set the line is 17.5 high; size 16 with factor 1.5 gives 24.
double FacturacionListCardMontoConEstado::altoLinea() const
{
    return (m_estilo.size > 0 ? m_estilo.size : 14) * (m_estilo.height > 0 ? m_estilo.height : 1.25);
}

// Wide enough for the wider of amount and state. The state's line adds 12 pixels, so the default
// 17.5 becomes 29.5, rounded up to 30.
QSize FacturacionListCardMontoConEstado::sizeHint() const
{
    const QFontMetricsF fm(m_estilo.font(this));
    double ancho = fm.horizontalAdvance(m_monto);
    if (tachado()) {
        const QFontMetricsF cap(KorvanTheme::cardSubtitleStyle(this).withWeight(700).font(this));
        ancho = std::max(ancho, cap.horizontalAdvance(m_estado));
    }
    return {int(std::ceil(ancho)) + 2, int(std::ceil(tachado() ? altoLinea() + 12 : altoLinea()))};
}

void FacturacionListCardMontoConEstado::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = m_estilo.font(this);
    const QFontMetricsF fm(font);
    const double linea = altoLinea();
    const QRectF fila(0, 0, width(), linea);
    // Cut from the left so that the end of the amount stays visible against the right edge.
    const QString monto = fm.elidedText(m_monto, Qt::ElideLeft, width());
    p.setFont(font);
    p.setPen(m_color);
    p.drawText(fila, Qt::AlignRight | Qt::AlignVCenter, monto);
    if (!tachado())
        return;
    // Measured on the text as drawn, so the strike covers a shortened amount exactly and does not
    // run past it.
    const double ancho = fm.horizontalAdvance(monto);
    const double y = fila.center().y();
    p.setPen(QPen(m_color, 1.5));
    p.drawLine(QPointF(width() - ancho, y), QPointF(width(), y));
    const KorvanTextStyle cap = KorvanTheme::cardSubtitleStyle(this).withWeight(700).withHeight(1.15);
    const QFont capFont = cap.font(this);
    const QFontMetricsF cfm(capFont);
    p.setFont(capFont);
    p.setPen(KorvanTheme::of(this).scheme.error);
    // Starts 2 pixels inside the amount's line to keep the state close beneath the figure.
    p.drawText(QRectF(0, linea - 2, width(), cfm.height()), Qt::AlignRight | Qt::AlignTop,
               cfm.elidedText(m_estado, Qt::ElideLeft, width()));
}

// ---- FacturacionSearchPeriodFilterBar

FacturacionSearchPeriodFilterBar::FacturacionSearchPeriodFilterBar(Campos campos, QWidget *parent)
    : QWidget(parent)
    , m_campos(std::move(campos))
{
    // Reads m_campos, since the parameter has already been moved from. No selection and an empty
    // one both count as every month, which colorEtiqueta shows in the muted colour.
    const MesesSeleccion meses = seleccion(m_campos.mes, m_campos.meses);
    m_todos = !meses || meses->isEmpty();
    m_etiqueta = periodoFiltroLabel(meses);
    m_boton = new PeriodoBoton;
    m_boton->setMeses(meses);
    m_boton->setObjectName(m_campos.botonObjectName);
    setKorvanStyleVariant(m_boton, KorvanStyleVariant::outlinedButton);
    m_boton->setProperty("facturacionPeriodo", true);
    m_boton->setIconSize(QSize(20, 20));
    connect(m_boton, &QPushButton::clicked, this, [this] {
        // A copy, so the callback survives if running it ends with this bar being replaced.
        const std::function<void()> onPeriodo = m_campos.onPeriodo;
        if (onPeriodo)
            onPeriodo();
    });
    if (m_campos.controller)
        m_campos.controller->setClearButtonEnabled(true);
    ExpandableSearchToolbarSettings s;
    s.controller = m_campos.controller;
    s.onChanged = m_campos.onBuscar;
    s.hintText = m_campos.hintCorto;
    s.expandedHintText = m_campos.hintLargo;
    s.actions = {m_boton};
    // The same breakpoint as estrecha, so the toolbar and the month button change to their narrow
    // form at the same window width.
    s.compactBreakpoint = KorvanBreakpoint::toolbarWidth;
    s.barHeight = 48;
    // The toolbar's gap shows only on wide windows, where the bar keeps 8.
    s.actionsGap = 8;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new ExpandableSearchToolbar(std::move(s), this);
    layout->addWidget(m_toolbar);
    followKorvanTheme(this, [this] { acomodar(); });
    // Both the theme and the window width shape the button, so either one runs acomodar. The
    // direct call comes last because it needs the button and the toolbar in place.
    new WindowResizeWatcher(this, [this] { acomodar(); });
    acomodar();
}

// The list wins whenever it is present, even when empty, and the single month is then ignored. A
// lone month becomes a list of one, and an empty month counts as none.
MesesSeleccion FacturacionSearchPeriodFilterBar::seleccion(const std::optional<QString> &mes,
                                                           const MesesSeleccion &meses)
{
    if (meses)
        return meses;
    if (mes && !mes->isEmpty())
        return QStringList{*mes};
    return std::nullopt;
}

// Goes by the window's width and not the bar's own, which depends on the surrounding layout.
bool FacturacionSearchPeriodFilterBar::estrecha() const
{
    return KorvanTheme::windowSize(this).width() < KorvanBreakpoint::toolbarWidth;
}

QColor FacturacionSearchPeriodFilterBar::colorEtiqueta() const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    return m_todos ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
}

// Sets the button's icon, style and size for the current theme and width, then has the toolbar lay
// itself out again. The toolbar must come last, as it places the button by the size set here.
void FacturacionSearchPeriodFilterBar::acomodar()
{
    const QColor color = colorEtiqueta();
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool narrow = estrecha();
    m_boton->setIcon(MaterialIcons::icon(QStringLiteral("calendar_month_rounded"), color));
    // The whole look in one rule: a partial sheet on an outlined button loses its border.
    m_boton->setStyleSheet(QStringLiteral("QPushButton[facturacionPeriodo=\"true\"] { text-align: left; border-radius: 12px;"
                                          " padding: 0 %1px; border: 1px solid %2; color: %3; }")
                               .arg(narrow ? 8 : 16)
                               .arg(korvan_color::cssColor(withAlpha(t.scheme.outline, 0.5)))
                               .arg(korvan_color::cssColor(color)));
    // Repeats the side padding written in the style sheet above; the two must change together for
    // the button to reckon its width correctly.
    m_boton->setRelleno(narrow ? 8 : 16);
    m_boton->setFixedHeight(narrow ? 52 : 48);
    // Narrow: two shares of the toolbar's row, as every month button of a search row.
    if (narrow)
        m_boton->setCompartida(m_toolbar);
    else
        m_boton->setAnchoFijo(KorvanTheme::periodFilterBarButtonWidth(this));
    m_toolbar->relayout();
    updateGeometry();
}

QWidget *facturacionSearchPeriodFilterBar(QWidget *context, const QString &hintCorto, const QString &hintLargo,
                                          const std::optional<QString> &mes, const MesesSeleccion &meses,
                                          std::function<void()> onPeriodo, std::function<void(const QString &)> onBuscar,
                                          const QString &botonObjectName, QLineEdit *controller)
{
    FacturacionSearchPeriodFilterBar::Campos c;
    c.hintCorto = hintCorto;
    c.hintLargo = hintLargo;
    c.mes = mes;
    c.meses = meses;
    c.onPeriodo = std::move(onPeriodo);
    c.onBuscar = std::move(onBuscar);
    c.botonObjectName = botonObjectName;
    c.controller = controller;
    return new FacturacionSearchPeriodFilterBar(std::move(c), context);
}

// Swaps the bar and its search box for new ones, carrying over the box's name, text and focus. The
// old box is read in full before anything is deleted, and both references point to the new widgets
// on return, so the caller must not keep older copies of the pointers.
void renovarFacturacionSearchPeriodFilterBar(QWidget *context, QBoxLayout *layout, QWidget *&barra, QLineEdit *&buscar,
                                             FacturacionSearchPeriodFilterBar::Campos campos,
                                             std::function<void(const QString &)> onTexto)
{
    auto *campo = new QLineEdit(context);
    campo->setObjectName(buscar->objectName());
    campo->setText(buscar->text());
    const bool foco = buscar->hasFocus();
    // The old box may be a descendant of the bar and die with it. The QPointer is then null and
    // the second delete does nothing; otherwise that delete removes the box.
    const QPointer<QLineEdit> viejo(buscar);
    delete barra;
    delete viejo.data();
    buscar = campo;
    // Connected only after the text is copied, so the swap does not report a search the user never
    // typed.
    QObject::connect(buscar, &QLineEdit::textChanged, context, std::move(onTexto));
    campos.controller = buscar;
    barra = new FacturacionSearchPeriodFilterBar(std::move(campos), context);
    layout->addWidget(barra);
    // Shown now rather than on the layout's queued show: the next frame has it.
    barra->show();
    // Given back once the bar is visible, so the user can go on typing where the old box was.
    if (foco)
        buscar->setFocus();
}

FacturacionListadoErrorPagina::FacturacionListadoErrorPagina(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Shows an error panel, replacing any earlier one. Without an error, or with the one already
// shown, nothing changes: the present panel keeps its title and retry callback. Errors A, A, B
// therefore build two panels, not three.
void FacturacionListadoErrorPagina::mostrar(const std::optional<QString> &error, const QString &titulo,
                                            std::function<void()> reintentar)
{
    if (!error || error == m_mostrado)
        return;
    m_mostrado = error;
    // Deleted later: its own "Reintentar" may be what is running.
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    FacturacionListadoEstadoPanel::Campos campos;
    campos.tipo = FacturacionListadoEstadoPanel::tipoDeError(error);
    campos.titulo = titulo;
    campos.errorDetalle = error;
    campos.onReintentar = std::move(reintentar);
    m_panel = new FacturacionListadoEstadoPanel(std::move(campos), this);
    layout()->addWidget(m_panel);
}

// Wraps the table in a page with the module's margins, leaving the bottom one to the caller. The
// page has no parent yet, so the caller must place it in a layout or otherwise own it.
QWidget *facturacionListadoTablaPagina(QTableView *table, int abajo)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 8, 16, abajo);
    layout->addWidget(KorvanTableViews::moduleWideDataTableShell(page, table));
    return page;
}

QListView *facturacionListadoTarjetas(const QString &nombre, QAbstractItemModel *model, int columnaTarjeta,
                                      QObject *filtro)
{
    QListView *cards = KorvanListViews::moduleRecordCards(nombre, model, columnaTarjeta);
    // Mouse events of an item view arrive at its viewport, so that is where the filter must sit.
    // Its eventFilter can hand them to facturacionTarjetaSoltada to find the card.
    cards->viewport()->installEventFilter(filtro);
    return cards;
}

// Gives the card under a left-button release. Another object, event or button gives an invalid
// index, as does a release on empty space, so callers should check isValid before using it.
QModelIndex facturacionTarjetaSoltada(const QListView *cards, const QObject *watched, const QEvent *event)
{
    if (watched != cards->viewport() || event->type() != QEvent::MouseButtonRelease)
        return {};
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return {};
    // The event's position is in viewport coordinates, the ones indexAt expects.
    return cards->indexAt(mouse->position().toPoint());
}

QLabel *facturacionListadoAvisoLimite(const QString &nombre, QWidget *parent)
{
    auto *aviso = new QLabel(parent);
    aviso->setObjectName(nombre);
    aviso->setContentsMargins(16, 4, 16, 12);
    // Starts hidden; the owner fills in the text and shows it when the list has been cut.
    aviso->hide();
    followKorvanTheme(aviso, [aviso] {
        QPalette p = aviso->palette();
        p.setColor(QPalette::WindowText, KorvanTheme::of(aviso).scheme.onSurfaceVariant);
        aviso->setPalette(p);
    });
    return aviso;
}

// Builds the read-only table for wide windows over the same kind of model the cards use. The model
// is set first because hiding a column and setting widths act on columns that must already exist.
QTableView *facturacionListadoTabla(QAbstractItemModel *model, const QString &nombre, int columnaTarjeta,
                                    const ModuleTableColumnFit &columnas, int columnaEstado, int rolEstado)
{
    auto *table = new QTableView;
    table->setObjectName(nombre);
    table->setModel(model);
    // This column feeds the card view, so the table leaves it out.
    table->setColumnHidden(columnaTarjeta, true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideRight);
    table->setIconSize(QSize(22, 22));
    table->verticalHeader()->hide();
    // One fixed row height keeps scrolling over thousands of rows cheap.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(56);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setFixedHeight(48);
    table->horizontalHeader()->setHighlightSections(false);
    // Scrolling by item would jump a whole 56-pixel row at a time.
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int c = 0; c < columnas.widths.size(); ++c)
        table->setColumnWidth(c, columnas.widths.at(c));
    // The view does not take ownership of a column delegate, so the table is also passed as its
    // parent to have it deleted together with the table.
    table->setItemDelegateForColumn(columnaEstado, new FacturacionSunatEstadoTablaDelegate(table, rolEstado, table));
    followKorvanTheme(table, [table] {
        KorvanTableViews::applyModuleDataTableBorder(table, KorvanTableViews::moduleDataTableBorderContorno(table));
    });
    // Comes after the starting widths, which it adjusts to the room available.
    KorvanTableViews::fitModuleTableColumns(table, columnas);
    return table;
}
