/*
 * Draws the filling guide as one card: a header, then sections, then one row per item. setDatos()
 * and setLibros() store their input and call reconstruir(), which derives the guide from the JSON,
 * discards the old card and builds a new one through construirSeccion() and construirLinea().
 * Nothing is updated in place, so theme changes, new data and the alert button all take that same
 * path. Whether the SUNAT column is open is kept in m_mostrarSunat, outside the card, and so
 * survives each rebuild.
 */
#include "features/modules/declaraciones/ui/guia_llenado_sunat.h"

#include "features/modules/declaraciones/ui/declaraciones_ui_partes.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace declaraciones_ui;

namespace {

// Shared by the column headings, the amounts and the SUNAT cells so that they line up. For the
// amount it is only a minimum, so a long figure widens its cell and is not cut.
constexpr int kAnchoValor = 92;

QString cssGuia(const QColor &c)
{
    return korvan_color::cssColor(c);
}

} // namespace

GuiaLlenadoSunat::GuiaLlenadoSunat(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GuiaLlenadoSunat"));
    m_raiz = new QVBoxLayout(this);
    m_raiz->setContentsMargins(0, 0, 0, 0);
    // Colours are written into style sheets and icons as fixed values, so a theme change needs the
    // whole card built again.
    followKorvanTheme(this, [this] { reconstruir(); });
}

void GuiaLlenadoSunat::setDatos(const QJsonObject &datos)
{
    // Equal data is skipped only once a card exists; the first call must build even when the
    // object equals the empty default.
    if (datos == m_datos && m_cuerpo)
        return;
    m_datos = datos;
    reconstruir();
}

void GuiaLlenadoSunat::setLibros(std::optional<bool> incluyeVentas, std::optional<bool> incluyeCompras,
                                 std::function<void(bool)> onIncluyeVentas, std::function<void(bool)> onIncluyeCompras)
{
    // Two std::function objects can't be compared with each other, so only the presence of a
    // callback counts as a change. That presence decides whether a section gets a switch.
    const bool igual = incluyeVentas == m_incluyeVentas && incluyeCompras == m_incluyeCompras
                       && bool(onIncluyeVentas) == bool(m_onVentas) && bool(onIncluyeCompras) == bool(m_onCompras);
    m_incluyeVentas = incluyeVentas;
    m_incluyeCompras = incluyeCompras;
    m_onVentas = std::move(onIncluyeVentas);
    m_onCompras = std::move(onIncluyeCompras);
    if (!igual || !m_cuerpo)
        reconstruir();
}

void GuiaLlenadoSunat::reconstruir()
{
    // The book selection only matters in SIRE mode; the accounting guide is derived from the data
    // alone.
    m_guia = guiaEsModoSire(m_datos) ? guiaSire(m_datos, m_incluyeVentas, m_incluyeCompras) : guiaContable(m_datos);
    if (m_cuerpo) {
        // Out of the layout and out of sight now; deleted once the loop turns.
        m_raiz->removeWidget(m_cuerpo);
        m_cuerpo->hide();
        // A rebuild can start inside a signal from a switch in this very card, when its callback
        // leads back to setLibros(). Deleting at once would destroy the sender while its signal is
        // still running.
        m_cuerpo->deleteLater();
    }
    // These point into the discarded card. They stay null unless this build creates the widget
    // again, so null means that the current guide has no such control.
    m_alerta = nullptr;
    m_swVentas = nullptr;
    m_swCompras = nullptr;
    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto *cabecera = new QHBoxLayout;
    QLabel *titulo = etiqueta(contenido, QStringLiteral("GuiaTitulo"), estiloTitulo(), m_guia.titulo);
    cabecera->addWidget(titulo, 1);
    const KorvanThemeData t = KorvanTheme::of(this);
    if (m_guia.alerta) {
        m_alerta = new QToolButton(contenido);
        m_alerta->setObjectName(QStringLiteral("GuiaAlertaSunat"));
        m_alerta->setFixedSize(36, 36);
        m_alerta->setAutoRaise(true);
        // Amber invites the user to open the column, and the primary colour marks it as open. The
        // disc behind the icon is the same colour at 14 % opacity, and its radius of 18 is half of
        // the 36-pixel button, which makes it a circle.
        const QColor c = m_mostrarSunat ? t.scheme.primary : QColor::fromRgba(kAmbar);
        QColor disco = c;
        disco.setAlphaF(0.14f);
        m_alerta->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 18px; border: none; }").arg(cssGuia(disco)));
        m_alerta->setIcon(MaterialIcons::icon(m_mostrarSunat ? QStringLiteral("compare_arrows") : QStringLiteral("warning_amber"), c));
        m_alerta->setIconSize(QSize(20, 20));
        m_alerta->setToolTip(m_mostrarSunat ? QStringLiteral("Ocultar columna SUNAT") : QStringLiteral("Ver diferencias con SUNAT"));
        connect(m_alerta, &QToolButton::clicked, this, [this] {
            m_mostrarSunat = !m_mostrarSunat;
            // The clicked button belongs to the card being replaced, so the rebuild waits until
            // the click has been handled. With `this` as context, the queued call is dropped if
            // the guide is destroyed first.
            QMetaObject::invokeMethod(this, [this] { reconstruir(); }, Qt::QueuedConnection);
        });
        cabecera->addWidget(m_alerta);
    } else {
        auto *ok = new QLabel(contenido);
        ok->setObjectName(QStringLiteral("GuiaTodoCuadra"));
        ok->setPixmap(MaterialIcons::icon(QStringLiteral("check_circle"), colorFuerte(GuiaColor::verde)).pixmap(22, 22));
        cabecera->addWidget(ok);
    }
    col->addLayout(cabecera);
    for (int i = 0; i < m_guia.secciones.size(); ++i) {
        // Puts a rule between the second and third sections of the accounting guide; with two
        // sections or fewer none is drawn.
        if (!m_guia.sire && i == 2) {
            auto *div = new QFrame(contenido);
            div->setFrameShape(QFrame::HLine);
            div->setStyleSheet(QStringLiteral("color: %1;").arg(cssGuia(t.scheme.outlineVariant)));
            col->addWidget(div);
        }
        col->addWidget(construirSeccion(contenido, m_guia.secciones[i]));
    }
    m_cuerpo = tarjeta(this, contenido);
    m_raiz->addWidget(m_cuerpo);
    // A layout shows a new child only after the event loop turns: shown now, so a grab sees it.
    m_cuerpo->show();
}

QWidget *GuiaLlenadoSunat::construirSeccion(QWidget *parent, const GuiaSeccion &s)
{
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto *fila = new QHBoxLayout;
    auto *barra = new QFrame(w);
    barra->setFixedSize(4, 16);
    barra->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(cssGuia(colorFuerte(s.color))));
    fila->addWidget(barra);
    fila->addWidget(etiqueta(w, QStringLiteral("GuiaSeccion"), estiloColor(colorFuerte(s.color), true), s.titulo), 1);
    std::optional<bool> seleccionado;
    std::function<void(bool)> alCambiar;
    bool puedeApagar = true;
    // An empty `compras` marks a section that belongs to no book and gets no switch; true picks
    // the purchases state and callback, false those of sales.
    if (s.compras) {
        seleccionado = *s.compras ? m_incluyeCompras : m_incluyeVentas;
        alCambiar = *s.compras ? m_onCompras : m_onVentas;
        const std::optional<bool> otro = *s.compras ? m_incluyeVentas : m_incluyeCompras;
        // At least one book stays selected.
        puedeApagar = otro.value_or(false);
    }
    if (seleccionado && alCambiar) {
        auto *sw = new QCheckBox(w);
        sw->setObjectName(*s.compras ? QStringLiteral("GuiaSwitchCompras") : QStringLiteral("GuiaSwitchVentas"));
        setKorvanStyleVariant(sw, KorvanStyleVariant::switchToggle);
        sw->setChecked(*seleccionado);
        // Only a switch that is on can be locked. With sales on and purchases off, the sales
        // switch is disabled while the purchases one can still be turned on; once both are on,
        // either can be turned off. An unknown state of the other book counts as off.
        sw->setEnabled(!(*seleccionado && !puedeApagar));
        sw->setToolTip(*s.compras ? QStringLiteral("Incluir compras") : QStringLiteral("Incluir ventas"));
        // Connected after setChecked(), so setting the initial state does not call back. The
        // callback is captured by value because alCambiar is local to this method.
        connect(sw, &QCheckBox::toggled, this, [alCambiar](bool on) { alCambiar(on); });
        (*s.compras ? m_swCompras : m_swVentas) = sw;
        fila->addWidget(sw);
    }
    col->addLayout(fila);
    bool algunaDifiere = false;
    for (const GuiaItem &i : s.items)
        algunaDifiere = algunaDifiere || i.difiere();
    // Headings appear only when at least one row of the section differs. The rows draw their SUNAT
    // cell whenever the column is open, with or without headings.
    if (m_mostrarSunat && algunaDifiere) {
        auto *heads = new QHBoxLayout;
        heads->addStretch(1);
        for (const QString &h : {QStringLiteral("LIBRO"), QStringLiteral("SUNAT")}) {
            QLabel *l = etiqueta(w, QStringLiteral("GuiaColumna"), estiloSecundario(), h);
            l->setFixedWidth(kAnchoValor);
            l->setAlignment(Qt::AlignRight);
            heads->addWidget(l);
        }
        // Matches the right margin of 10 inside each row, so the headings end where the figures
        // end.
        heads->setContentsMargins(0, 0, 10, 0);
        col->addLayout(heads);
    }
    for (const GuiaItem &i : s.items)
        col->addWidget(construirLinea(w, i));
    // Dims the entire section, switch included, when its book is off. Opacity changes only the
    // painting, so the switch still takes clicks. A section with no selection state is not dimmed.
    if (seleccionado && !*seleccionado) {
        auto *tenue = new QGraphicsOpacityEffect(w);
        tenue->setOpacity(0.45);
        w->setGraphicsEffect(tenue);
    }
    return w;
}

QWidget *GuiaLlenadoSunat::construirLinea(QWidget *parent, const GuiaItem &i)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    auto *marco = new QFrame(parent);
    marco->setObjectName(QStringLiteral("GuiaLinea"));
    QColor fondo = t.scheme.surfaceContainerHighest;
    fondo.setAlphaF(t.dark ? 0.35f : 0.5f);
    // A row stands out only while the column is open. Other rows keep a transparent left border of
    // the same 3 pixels, so their content does not shift when the highlight appears.
    const bool resaltada = m_mostrarSunat && i.difiere();
    // The selector needs the object name set above. QLabel derives from QFrame, so a plain QFrame
    // rule would also put this border on the labels inside the row.
    marco->setStyleSheet(QStringLiteral("QFrame#GuiaLinea { background: %1; border: 1px solid %2; border-left: 3px solid %3; "
                                        "border-radius: 14px; }")
                             .arg(cssGuia(fondo), cssGuia(t.scheme.outlineVariant),
                                  resaltada ? cssGuia(QColor::fromRgba(kAmbar)) : QStringLiteral("transparent")));
    auto *fila = new QHBoxLayout(marco);
    fila->setContentsMargins(10, 8, 10, 8);
    fila->setSpacing(10);
    auto *chip = new QLabel(i.casilla, marco);
    chip->setObjectName(QStringLiteral("GuiaCasilla"));
    chip->setTextFormat(Qt::PlainText);
    chip->setFixedWidth(46);
    chip->setAlignment(Qt::AlignCenter);
    // A row without a box number keeps the empty 46-pixel label, unstyled, so its text still
    // starts level with the other rows.
    if (!i.casilla.isEmpty()) {
        const QColor fuerte = colorFuerte(i.color);
        // On dark themes the pair is turned round, with light text on a deep ground. For the
        // green, whose HSV value is 125, lighter(160) gives about 200 for text and border, and
        // darker(250) gives 50 for the background.
        chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %1; border-radius: 8px; "
                                           "font-weight: 700; padding: 2px 0; }")
                                .arg(cssGuia(t.dark ? fuerte.lighter(160) : fuerte),
                                     cssGuia(t.dark ? fuerte.darker(250) : colorClaro(i.color))));
        chip->setToolTip(i.nota.value_or(QStringLiteral("Casilla ") + i.casilla));
    }
    fila->addWidget(chip);
    QLabel *rotulo = etiqueta(marco, QStringLiteral("GuiaEtiqueta"), estiloSecundario(), i.etiqueta.toUpper());
    if (i.nota)
        rotulo->setToolTip(*i.nota);
    fila->addWidget(rotulo, 1);
    // With the column open, a differing row shows the book's own figure, so the two cells compare
    // like with like. If `valor` is 120 and `valorLibro` is 100, the cell shows 120 while the
    // column is closed and 100 once it is open. Without a book figure it stays at `valor`.
    const bool muestraLibro = m_mostrarSunat && i.difiere() && i.valorLibro;
    QLabel *valor = etiqueta(marco, QStringLiteral("GuiaValor"), estiloColor(t.scheme.onSurface, true),
                             guiaFormatoValor(i, muestraLibro ? i.valorLibro : i.valor));
    valor->setWordWrap(false);
    valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valor->setMinimumWidth(kAnchoValor);
    fila->addWidget(valor);
    if (m_mostrarSunat) {
        QLabel *sunat = nullptr;
        // The missing-data case is tested first, so a row without a SUNAT figure gets a dash and
        // not the check mark that stands for agreement. A differing row shows the SUNAT figure,
        // with the difference in its tooltip.
        if (!i.tieneSunat) {
            QColor c = t.scheme.onSurfaceVariant;
            c.setAlphaF(0.7f);
            sunat = etiqueta(marco, QStringLiteral("GuiaSunat"), estiloColor(c), QStringLiteral("—"));
            sunat->setToolTip(QStringLiteral("Sin dato SUNAT (descarga propuesta/resumen en conciliación)"));
        } else if (i.difiere()) {
            sunat = etiqueta(marco, QStringLiteral("GuiaSunat"), estiloColor(QColor::fromRgba(0xFFB26A00), true),
                             guiaFormatoValor(i, i.valorSunat));
            sunat->setToolTip(guiaTextoDiferencia(i));
        } else {
            sunat = new QLabel(marco);
            sunat->setObjectName(QStringLiteral("GuiaSunat"));
            QColor c = colorFuerte(GuiaColor::verde);
            c.setAlphaF(0.6f);
            sunat->setPixmap(MaterialIcons::icon(QStringLiteral("check"), c).pixmap(16, 16));
        }
        // Applied to all three kinds of cell, so a dash, a figure and a check mark share the same
        // right edge and width.
        sunat->setWordWrap(false);
        sunat->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sunat->setFixedWidth(kAnchoValor);
        fila->addWidget(sunat);
    }
    return marco;
}
