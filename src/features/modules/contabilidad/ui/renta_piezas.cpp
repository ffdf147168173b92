/*
 * Provides the building blocks of the income tax screens: themed labels, painted boxes, bars and
 * icons, a click helper, and the larger cards assembled from them. Colours are mostly passed as
 * functions of a widget and evaluated while painting or inside a followKorvanTheme callback, so
 * they follow the theme instead of being fixed at construction. Cards build their children once
 * and later only change texts and visibility, except the validation rows and the expandable body,
 * which are rebuilt. RentaDesplegable combines the pieces: alPulsar toggles it, its stored
 * function fills the body and animarAltura smooths the change of height.
 */
#include "features/modules/contabilidad/ui/renta_piezas.h"

#include "core/formatting/app_format.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/themed_icon_view.h"

#include "theme/material_icons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace renta_ui {

// The style is a function and not a value: the callback calls it with the label itself as context,
// so the colours come from the theme in force where the label stands. The object name is also what
// style sheet selectors such as the one in pastilla rely on.
QLabel *texto(QWidget *parent, const QString &objectName, std::function<KorvanTextStyle(const QWidget *)> estiloDe,
              const QString &valor)
{
    auto *l = new QLabel(parent);
    l->setObjectName(objectName);
    // Texts from the service are never rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(valor);
    followKorvanTheme(l, [l, estiloDe] { estiloDe(l).applyTo(l); });
    return l;
}

namespace {

// One line cut with an ellipsis at whatever width it is given.
class EtiquetaRecortada : public QLabel
{
public:
    // The Ignored horizontal policy lets the layout squeeze the label below its text's width;
    // otherwise a long text would widen the whole card and never be cut. The tooltip keeps the
    // complete text within reach.
    EtiquetaRecortada(const QString &completo, QWidget *parent) : QLabel(parent), m_completo(completo)
    {
        setTextFormat(Qt::PlainText);
        setToolTip(completo);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(completo);
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        // The cut is always made from m_completo and not from the current text, so a label that
        // grows again recovers the words it had lost.
        setText(fontMetrics().elidedText(m_completo, Qt::ElideRight, width()));
    }
    void changeEvent(QEvent *e) override
    {
        QLabel::changeEvent(e);
        // A new font changes the text's width without any resize, so the cut has to be worked out
        // again here.
        if (e->type() == QEvent::FontChange)
            setText(fontMetrics().elidedText(m_completo, Qt::ElideRight, width()));
    }

private:
    QString m_completo;
};

} // namespace

// Same contract as texto, but for a single line that may be shortened. The label's own text can
// therefore be the cut version, while the tooltip holds the full one.
QLabel *recortada(QWidget *parent, const QString &objectName, std::function<KorvanTextStyle(const QWidget *)> estiloDe,
                  const QString &completo)
{
    auto *l = new EtiquetaRecortada(completo, parent);
    l->setObjectName(objectName);
    followKorvanTheme(l, [l, estiloDe] { estiloDe(l).applyTo(l); });
    return l;
}

// Starts from the theme's bodyMedium and replaces size, weight and colour. Without a colour the
// text takes onSurface, the normal text colour of the theme.
KorvanTextStyle estilo(const QWidget *context, double size, int weight, std::optional<QColor> color)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    return t.text.bodyMedium.withSize(size).withWeight(weight).withColor(color.value_or(t.scheme.onSurface));
}

QColor apagado(const QWidget *context)
{
    return KorvanTheme::of(context).scheme.onSurfaceVariant;
}

// Every amount formatted here is in PEN, whatever the caller; a widget that needs another format
// has to receive its own function, as RentaDetalleTile does.
QString monto(Decimal amount)
{
    return formatAppCurrency(amount, QStringLiteral("PEN"));
}

// The fill function is called at each paint without a test, so it must not be empty. The border
// function may be empty, which means no border.
RentaCaja::RentaCaja(ColorOf fondo, ColorOf borde, double radio, QWidget *parent)
    : QWidget(parent)
    , m_fondo(std::move(fondo))
    , m_borde(std::move(borde))
    , m_radio(radio)
{
    followKorvanTheme(this, [this] { update(); });
}

void RentaCaja::setBorde(ColorOf borde, double grosor)
{
    m_borde = std::move(borde);
    m_grosor = grosor;
    update();
}

void RentaCaja::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An empty border function gives an invalid colour, and that is the sign for no pen and no
    // inset.
    const QColor borde = m_borde ? m_borde(this) : QColor();
    p.setPen(borde.isValid() ? QPen(borde, m_grosor) : QPen(Qt::NoPen));
    p.setBrush(m_fondo(this));
    // A pen is centred on the outline it draws, so half of it would fall outside the widget and be
    // clipped. Moving the rectangle in by half the width keeps it whole: a border of 2 moves each
    // side in by 1.
    const double m = borde.isValid() ? m_grosor / 2 : 0;
    p.drawRoundedRect(QRectF(rect()).adjusted(m, m, -m, -m), m_radio, m_radio);
}

} // namespace renta_ui

using namespace renta_ui;

namespace {

// A small pill: the text in `color` on `color` at 12 %.
QLabel *pastilla(QWidget *parent, const QString &objectName, const QString &valor, std::function<QColor(const QWidget *)> color)
{
    QLabel *l = texto(parent, objectName, [](const QWidget *w) { return estilo(w, 10.5, 700, std::nullopt); }, valor);
    // The selector uses the label's object name, so the name must already be set, and the rule
    // touches no other widget. Text and background come from the same colour, looked up again on
    // each run of the callback.
    followKorvanTheme(l, [l, color] {
        const QColor c = color(l);
        l->setStyleSheet(QStringLiteral("QLabel#%1 { color: %2; background: %3; border-radius: 8px; padding: 2px 8px; }")
                             .arg(l->objectName(), korvan_color::cssColor(c), korvan_color::cssColor(korvan_color::withAlpha(c, 0.12))));
    });
    return l;
}

} // namespace

RentaSectionLabel::RentaSectionLabel(QWidget *parent) : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(4, 0, 0, 10);
    col->setSpacing(2);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(8);
    m_titulo = texto(this, QStringLiteral("RentaSectionTitulo"), [](const QWidget *w) {
        return estilo(w, 11, 800, apagado(w));
    });
    fila->addWidget(m_titulo, 0);
    m_badge = pastilla(this, QStringLiteral("RentaSectionBadge"), QString(), [](const QWidget *) { return renta_ui::color(renta::kVerdeRenta); });
    fila->addWidget(m_badge, 0);
    fila->addStretch(1);
    col->addLayout(fila);
    m_subtitulo = texto(this, QStringLiteral("RentaSectionSubtitulo"), [](const QWidget *w) {
        return estilo(w, 11.5, 500, apagado(w));
    });
    m_subtitulo->setWordWrap(true);
    col->addWidget(m_subtitulo);
    set(QString(), QString());
}

// Both optional parts are hidden when they have nothing to show, so they leave no gap. An empty
// badge string still counts as a badge; only nullopt hides it.
void RentaSectionLabel::set(const QString &titulo, const QString &subtitulo, const std::optional<QString> &badge)
{
    m_titulo->setText(titulo);
    // Letter spacing of 1.2 on the capitals.
    QFont f = m_titulo->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_titulo->setFont(f);
    m_badge->setText(badge.value_or(QString()));
    m_badge->setVisible(badge.has_value());
    m_subtitulo->setText(subtitulo);
    m_subtitulo->setVisible(!subtitulo.isEmpty());
}

QString RentaSectionLabel::titulo() const
{
    return m_titulo->text();
}

QString RentaSectionLabel::subtitulo() const
{
    return m_subtitulo->text();
}

std::optional<QString> RentaSectionLabel::badge() const
{
    // isVisibleTo asks whether the badge would show if the section did, so the answer is right
    // even while the section itself is not on screen. isVisible would report no badge then.
    return m_badge->isVisibleTo(this) ? std::optional<QString>(m_badge->text()) : std::nullopt;
}

RentaCasillaLabel::RentaCasillaLabel(const QStringList &casillas, renta::RentaCasillaNivel nivel, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("RentaCasillaLabel"));
    setTextFormat(Qt::PlainText);
    // One code and several codes have different wordings. value(0) yields an empty string for an
    // empty list, where at(0) would be out of range.
    setText(casillas.size() > 1 ? renta::rentaCasillasGrupoTexto(casillas, nivel)
                                : renta::rentaCasillaTexto(casillas.value(0), nivel));
    followKorvanTheme(this, [this, nivel] {
        const KorvanThemeData t = KorvanTheme::of(this);
        // Only the row level has a background of its own; the other two are plain text in the
        // theme's small styles.
        if (nivel == renta::RentaCasillaNivel::fila) {
            estilo(this, 9.5, 600, t.scheme.onSurfaceVariant).applyTo(this);
            setStyleSheet(QStringLiteral("QLabel#RentaCasillaLabel { background: %1; border-radius: 6px; padding: 1px 6px; }")
                              .arg(korvan_color::cssColor(t.scheme.surfaceContainerHigh)));
        } else if (nivel == renta::RentaCasillaNivel::paso) {
            t.text.labelSmall.withColor(t.scheme.onSurfaceVariant).applyTo(this);
        } else {
            t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(this);
        }
    });
}

// Fills the tile once from d; only the amount label is kept, for montoTexto. formatMonto is called
// right here and not stored, so it must hold a function but need not outlive the constructor.
RentaDetalleTile::RentaDetalleTile(const renta::RentaDetalleTileDatos &d, std::function<QString(Decimal)> formatMonto,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RentaDetalleTile"));
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(12, 10, 12, 10);
    fila->setSpacing(10);
    const QColor accent = renta_ui::color(d.accent);
    fila->addWidget(pastilla(this, QStringLiteral("RentaTileBadge"), d.badge, [accent](const QWidget *) { return accent; }), 0,
                    Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    QLabel *titulo = texto(this, QStringLiteral("RentaTileTitulo"), [](const QWidget *w) { return estilo(w, 13, 700); }, d.titulo);
    titulo->setWordWrap(true);
    col->addWidget(titulo);
    // Optional lines are created only when they have text, so an absent subtitle or meta takes
    // neither height nor spacing. The title wraps while the subtitle is cut, which limits how tall
    // a tile can grow.
    if (!d.subtitulo.isEmpty()) {
        col->addWidget(recortada(this, QStringLiteral("RentaTileSubtitulo"), [](const QWidget *w) { return estilo(w, 12, 500, apagado(w)); },
                                 d.subtitulo));
    }
    if (d.meta && !d.meta->isEmpty())
        col->addWidget(texto(this, QStringLiteral("RentaTileMeta"), [](const QWidget *w) { return estilo(w, 11, 500, apagado(w)); }, *d.meta));
    fila->addLayout(col, 1);
    if (d.inferido) {
        auto *auto_ = new ThemedIconView(QStringLiteral("auto_awesome_outlined"), 18,
                                         [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; }, this);
        auto_->setToolTip(QStringLiteral("Clasificado automáticamente por historial del proveedor"));
        fila->addWidget(auto_, 0, Qt::AlignVCenter);
    }
    // The threshold keeps a residue just under zero in the accent colour; only amounts clearly
    // below zero switch to the error colour.
    const bool negativo = d.monto < -Decimal::fromUnits(50);
    m_monto = texto(this, QStringLiteral("RentaTileMonto"), [negativo, accent](const QWidget *w) {
        return estilo(w, 13, 800, negativo ? KorvanTheme::of(w).scheme.error : accent);
    }, formatMonto(d.monto));
    fila->addWidget(m_monto, 0, Qt::AlignVCenter);
}

QString RentaDetalleTile::montoTexto() const
{
    return m_monto->text();
}

void RentaDetalleTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KorvanThemeData t = KorvanTheme::of(this);
    p.setPen(QPen(korvan_color::withAlpha(t.scheme.outline, 0.25), 1));
    p.setBrush(t.scheme.surfaceContainerLow);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

namespace {

// A big amount with its label pill and box code.
QWidget *heroMonto(QWidget *parent, const QString &label, const QString &casilla, quint32 color, QLabel **montoOut,
                   std::function<QColor(const QWidget *)> colorDe = {})
{
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // The parameter named color hides the function of the same name in this scope, hence the
    // qualified call. When colorDe is given it wins and the fixed number is not used, which is why
    // the second half of the hero card can pass 0.
    if (!colorDe)
        colorDe = [color](const QWidget *) { return renta_ui::color(color); };
    // The pill's border is painted by its box, so a wrapped label keeps its height.
    auto *pill = new RentaCaja([](const QWidget *) { return QColor(Qt::transparent); },
                               [colorDe](const QWidget *c) { return korvan_color::withAlpha(colorDe(c), 0.5); }, 8, w);
    auto *pl = new QHBoxLayout(pill);
    pl->setContentsMargins(8, 2, 8, 2);
    QLabel *pillTexto = texto(pill, QStringLiteral("RentaHeroPill"), [colorDe](const QWidget *c) { return estilo(c, 10, 800, colorDe(c)); },
                              label);
    pillTexto->setWordWrap(true);
    pl->addWidget(pillTexto);
    // The whole half: a label that wraps is only measured right at its layout's width.
    col->addWidget(pill);
    *montoOut = texto(w, QStringLiteral("RentaHeroMonto"), [](const QWidget *c) { return estilo(c, 24, 900); });
    col->addWidget(*montoOut);
    col->addWidget(new RentaCasillaLabel({casilla}, renta::RentaCasillaNivel::hero, w));
    return w;
}

// Hands the amount label back through montoOut so that the card can refresh it later; the caption
// and icon never change. An empty casilla adds no box code below the caption.
QWidget *metrica(QWidget *parent, const QString &label, const QString &casilla, const QString &icono,
                 std::function<QColor(const QWidget *)> color, QLabel **montoOut)
{
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(4, 0, 4, 0);
    col->setSpacing(4);
    col->addWidget(new ThemedIconView(icono, 20, std::move(color), w), 0, Qt::AlignHCenter);
    *montoOut = texto(w, QStringLiteral("RentaMetricaMonto"), [](const QWidget *c) { return estilo(c, 14, 800); });
    (*montoOut)->setAlignment(Qt::AlignHCenter);
    col->addWidget(*montoOut);
    QLabel *l = texto(w, QStringLiteral("RentaMetricaLabel"), [](const QWidget *c) { return estilo(c, 11, 500, apagado(c)); }, label);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    col->addWidget(l);
    if (!casilla.isEmpty())
        col->addWidget(new RentaCasillaLabel({casilla}, renta::RentaCasillaNivel::paso, w), 0, Qt::AlignHCenter);
    return w;
}

QWidget *divisorVertical(QWidget *parent)
{
    // A vertical line is simply a box without border or rounding, fixed at 1 by 36 pixels, so it
    // repaints with the theme like any other box.
    auto *d = new RentaCaja([](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.4); }, {}, 0,
                            parent);
    d->setFixedSize(1, 36);
    return d;
}

} // namespace

// Builds both faces of the card, the notice for a month without data and the body with the
// amounts, and leaves it to setDatos to show one of them. Amount labels are stored in members
// through the out parameters of heroMonto and metrica.
RentaMesHeroCard::RentaMesHeroCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RentaMesHeroCard"));
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(18, 16, 18, 16);
    raiz->setSpacing(12);
    m_sinDatos = texto(this, QStringLiteral("RentaHeroSinDatos"), [](const QWidget *w) { return estilo(w, 13, 500, apagado(w)); });
    m_sinDatos->setWordWrap(true);
    raiz->addWidget(m_sinDatos);
    m_cuerpo = new QWidget(this);
    auto *col = new QVBoxLayout(m_cuerpo);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(12);
    fila->addWidget(heroMonto(m_cuerpo, QStringLiteral("IMPUESTO A LA RENTA DEL MES"), QStringLiteral("113"), renta::kAmbarRenta,
                              &m_impuesto),
                    1);
    // The second half has no fixed colour: it asks acento(), whose answer depends on the figures
    // currently loaded.
    fila->addWidget(heroMonto(m_cuerpo, QStringLiteral("PAGO A CUENTA"), QStringLiteral("312"), 0, &m_pagoCuenta,
                              [this](const QWidget *) { return acento(); }),
                    1);
    col->addLayout(fila);
    m_pagado = new QWidget(m_cuerpo);
    auto *franja = new QHBoxLayout(m_pagado);
    franja->setContentsMargins(0, 0, 0, 0);
    franja->setSpacing(6);
    franja->addWidget(new ThemedIconView(QStringLiteral("check_circle_outline_rounded"), 18,
                                         [](const QWidget *) { return renta_ui::color(renta::kVerdeRenta); }, m_pagado));
    QLabel *pagadoTexto = texto(m_pagado, QStringLiteral("RentaHeroPagadoTexto"), [](const QWidget *w) { return estilo(w, 12, 500, apagado(w)); },
                                QStringLiteral("Pagado en cierre FV 621:"));
    pagadoTexto->setWordWrap(true);
    franja->addWidget(pagadoTexto, 1);
    m_pagadoMonto = texto(m_pagado, QStringLiteral("RentaHeroPagadoMonto"),
                          [](const QWidget *w) { return estilo(w, 13, 700, renta_ui::color(renta::kVerdeRenta)); });
    franja->addWidget(m_pagadoMonto);
    col->addWidget(m_pagado);
    m_divisor = new RentaCaja([this](const QWidget *) { return korvan_color::withAlpha(acento(), 0.35); }, {}, 0, m_cuerpo);
    m_divisor->setFixedHeight(1);
    col->addWidget(m_divisor);
    auto *metricas = new QHBoxLayout;
    metricas->setSpacing(4);
    metricas->addWidget(metrica(m_cuerpo, QStringLiteral("Ingresos"), QStringLiteral("301"), QStringLiteral("trending_up_rounded"),
                                [](const QWidget *) { return renta_ui::color(renta::kVerdeRenta); }, &m_ingresos),
                        1);
    metricas->addWidget(divisorVertical(m_cuerpo), 0, Qt::AlignVCenter);
    metricas->addWidget(metrica(m_cuerpo, QStringLiteral("Costo de ventas"), QString(), QStringLiteral("receipt_outlined"),
                                [](const QWidget *w) { return apagado(w); }, &m_costo),
                        1);
    m_gastosDivisor = divisorVertical(m_cuerpo);
    metricas->addWidget(m_gastosDivisor, 0, Qt::AlignVCenter);
    m_gastos = metrica(m_cuerpo, QStringLiteral("Gastos administración"), QString(), QStringLiteral("groups_outlined"),
                       [](const QWidget *w) { return apagado(w); }, &m_gastosMonto);
    metricas->addWidget(m_gastos, 1);
    col->addLayout(metricas);
    raiz->addWidget(m_cuerpo);
    followKorvanTheme(this, [this] { update(); });
    // Has to stay last: setDatos writes to nearly every label created above, and those pointers
    // must be set by then.
    setDatos({});
}

// One positive amount is enough for the blue: a tax of 0 with a payment of 120 gives blue, while
// two zeros or negatives fall back to the theme's primary colour.
QColor RentaMesHeroCard::acento() const
{
    const bool conMonto = m_datos.impuestoMes > Decimal() || m_datos.pagoCuenta > Decimal();
    return conMonto ? renta_ui::color(renta::kAzulRenta) : KorvanTheme::of(this).scheme.primary;
}

// Loads a month into the existing labels and can be called any number of times. Every text is
// written even when its part is hidden, so nothing from the previous month remains if that part
// shows up again.
void RentaMesHeroCard::setDatos(const renta::RentaHeroDatos &d)
{
    m_datos = d;
    m_sinDatos->setText(QStringLiteral("Sin datos para %1.").arg(d.periodoLabel));
    m_sinDatos->setVisible(d.sinDatos);
    m_cuerpo->setVisible(!d.sinDatos);
    m_impuesto->setText(monto(d.impuestoMes));
    m_pagoCuenta->setText(monto(d.pagoCuenta));
    m_pagado->setVisible(d.impuestoPagado > Decimal());
    m_pagadoMonto->setText(monto(d.impuestoPagado));
    m_ingresos->setText(monto(d.ingresos));
    m_costo->setText(monto(d.costoVentasMes));
    const bool gastos = d.gastosAdministracion > Decimal();
    // The divider goes together with the metric it introduces; left alone it would end the row
    // with a stray line.
    m_gastos->setVisible(gastos);
    m_gastosDivisor->setVisible(gastos);
    m_gastosMonto->setText(monto(d.gastosAdministracion));
    update();
    // Some children, such as the payment pill's border and the horizontal divider, read acento()
    // while painting. They hold no copy of the colour, so they are asked to repaint after m_datos
    // changes.
    for (QWidget *w : findChildren<QWidget *>())
        w->update();
}

void RentaMesHeroCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KorvanThemeData t = KorvanTheme::of(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Without data the card is drawn as a quiet outlined surface, with no accent and a smaller
    // corner radius, and the rest is skipped.
    if (m_datos.sinDatos) {
        p.setPen(QPen(korvan_color::withAlpha(t.scheme.outline, 0.3), 1));
        p.setBrush(t.scheme.surfaceContainerLow);
        p.drawRoundedRect(r, 16, 16);
        return;
    }
    const QColor a = acento();
    // Dark or light is judged by the lightness of the surface colour. On a dark theme the fill is
    // a raised grey at 90 %; on a light one, 6 % of the accent is blended over the surface, which
    // tints the card.
    const bool oscuro = t.scheme.surface.lightnessF() < 0.5;
    p.setPen(QPen(korvan_color::withAlpha(a, 0.45), 1.2));
    p.setBrush(oscuro ? korvan_color::withAlpha(t.scheme.surfaceContainerHigh, 0.9)
                      : korvan_color::compositeOver(korvan_color::withAlpha(a, 0.06), t.scheme.surface));
    p.drawRoundedRect(r, 20, 20);
}

RentaValidacionesBlock::RentaValidacionesBlock(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RentaValidaciones"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(10);
    auto *cab = new QHBoxLayout;
    cab->setSpacing(8);
    cab->addWidget(new ThemedIconView(QStringLiteral("warning_amber_rounded"), 18, [](const QWidget *) { return renta_ui::color(renta::kAmbarRenta); }, this));
    cab->addWidget(texto(this, QStringLiteral("RentaValidacionesTitulo"),
                         [](const QWidget *w) { return estilo(w, 13, 700, renta_ui::color(renta::kAmbarRenta)); }, QStringLiteral("A revisar")),
                   1);
    m_contador = pastilla(this, QStringLiteral("RentaValidacionesContador"), QString(), [](const QWidget *) { return renta_ui::color(renta::kAmbarRenta); });
    cab->addWidget(m_contador);
    col->addLayout(cab);
    m_filas = new QVBoxLayout;
    m_filas->setSpacing(8);
    col->addLayout(m_filas);
    followKorvanTheme(this, [this] { update(); });
}

// Replaces the whole list. The counter, the rows and the visibility all come from the same
// argument, so an empty list hides the block altogether.
void RentaValidacionesBlock::setResumenes(const QList<renta::ValidacionResumen> &resumenes)
{
    m_cuantas = int(resumenes.size());
    m_contador->setText(QString::number(m_cuantas));
    // Taking an item out of the layout frees neither the item nor its widget. The item is deleted
    // at once, since the layout no longer owns it, and the widget is left to the event loop in
    // case one of its events is still being handled.
    while (QLayoutItem *item = m_filas->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const renta::ValidacionResumen &v : resumenes) {
        auto *fila = new QWidget(this);
        auto *h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        // The bullet is a 6 by 6 box with a radius of 3, which makes it a circle.
        auto *punto = new RentaCaja([](const QWidget *) { return renta_ui::color(renta::kAmbarRenta); }, {}, 3, fila);
        punto->setFixedSize(6, 6);
        h->addWidget(punto, 0, Qt::AlignTop | Qt::AlignHCenter);
        auto *c = new QVBoxLayout;
        c->setSpacing(2);
        QLabel *t = texto(fila, QStringLiteral("RentaValidacionTitulo"), [](const QWidget *w) { return estilo(w, 12.5, 700); }, v.titulo);
        t->setWordWrap(true);
        c->addWidget(t);
        // The detail must be both present and not empty to get a label; otherwise the row is just
        // its title.
        if (v.detalle && !v.detalle->isEmpty()) {
            QLabel *d = texto(fila, QStringLiteral("RentaValidacionDetalle"), [](const QWidget *w) { return estilo(w, 11.5, 500, apagado(w)); },
                              *v.detalle);
            d->setWordWrap(true);
            c->addWidget(d);
        }
        h->addLayout(c, 1);
        m_filas->addWidget(fila);
    }
    setVisible(m_cuantas > 0);
}

void RentaValidacionesBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ambar = renta_ui::color(renta::kAmbarRenta);
    p.setPen(QPen(korvan_color::withAlpha(ambar, 0.45), 1));
    p.setBrush(korvan_color::withAlpha(ambar, 0.08));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

namespace renta_ui {

// The factor multiplies the alpha already in argb and does not replace it: an opaque colour with
// 0.85 ends at 85 %, and one that is half transparent with 0.5 ends at about a quarter.
QColor color(quint32 argb, double alfa)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(c.alphaF() * alfa);
    return c;
}

namespace {

bool digitosIguales(const QFont &f)
{
    const QFontMetricsF m(f);
    const double ancho = m.horizontalAdvance(QLatin1Char('0'));
    for (char c = '1'; c <= '9'; ++c) {
        if (std::abs(m.horizontalAdvance(QLatin1Char(c)) - ancho) > 0.01)
            return false;
    }
    return true;
}

// Empty when the application's own font already has tabular digits.
const QString &familiaCifras()
{
    // Computed on the first call and kept for the rest of the process, because it measures fonts
    // and lists the installed families. It needs the GUI application to exist already.
    static const QString familia = [] {
        if (digitosIguales(QFont()))
            return QString();
        const QStringList instaladas = QFontDatabase::families();
        // The order is the preference: the first family that is both installed and has equal
        // digits wins. The installed check matters because QFont silently substitutes a missing
        // family, and the measure would then be that of another font. If none passes, the result
        // is empty and the digits stay in the default font.
        for (const char *f : {"Segoe UI", "DejaVu Sans", "Liberation Sans", "Arial", "Noto Sans"}) {
            const QString nombre = QString::fromLatin1(f);
            if (instaladas.contains(nombre) && digitosIguales(QFont(nombre)))
                return nombre;
        }
        return QString();
    }();
    return familia;
}

// An event filter that turns a click or a key press into a call, so plain widgets can act as
// buttons without being subclassed. The watched widget is its parent and so destroys it.
class Pulsador : public QObject
{
public:
    Pulsador(QWidget *w, std::function<void()> accion) : QObject(w), m_accion(std::move(accion)) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *e = static_cast<QMouseEvent *>(event);
            // It acts on release and only inside the widget, so someone who presses and drags away
            // can still cancel, as with a normal button.
            if (e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint())) {
                m_accion();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent *>(event)->key();
            if (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) {
                // Returning true consumes the event, so a clickable ancestor does not react to the
                // same click or key. Nothing of this object is touched after the action.
                m_accion();
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> m_accion;
};

} // namespace

// Same as estilo but with a family whose digits have equal widths; the family is replaced only
// when the default font does not already do so.
KorvanTextStyle cifras(const QWidget *context, double size, int weight, std::optional<QColor> c)
{
    KorvanTextStyle s = estilo(context, size, weight, c);
    if (!familiaCifras().isEmpty())
        s.family = familiaCifras();
    return s;
}

void alPulsar(QWidget *w, std::function<void()> accion)
{
    w->setCursor(Qt::PointingHandCursor);
    // Strong focus lets the widget be reached with Tab as well as by clicking; without focus it
    // would never receive the keys that Pulsador listens for.
    w->setFocusPolicy(Qt::StrongFocus);
    new Pulsador(w, std::move(accion));
}

// Animates from the old height, antes, to the one the new content asks for. The caller must
// measure antes before changing the content, since afterwards it can no longer be known.
void animarAltura(QWidget *w, int antes)
{
    if (!w->isVisible() || !w->layout())
        return;
    // Makes the layout take in the children just added or removed; otherwise the height asked for
    // next could be the old one. Wrapped labels make height depend on width, hence heightForWidth
    // where it applies.
    w->layout()->activate();
    const int despues = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
    // The maximum height is what moves, so the layout around it follows step by step. Going from
    // 60 to 240, the widget is capped at 60 at first and freed gradually.
    auto *a = new QPropertyAnimation(w, "maximumHeight", w);
    a->setDuration(220);
    a->setEasingCurve(QEasingCurve::InOutQuad);
    a->setStartValue(antes);
    a->setEndValue(std::max(despues, 1));
    // The cap is lifted at the end; if it stayed, later growth, such as a nested panel opening or
    // a label wrapping onto more lines, would be cut off.
    QObject::connect(a, &QPropertyAnimation::finished, w, [w] { w->setMaximumHeight(QWIDGETSIZE_MAX); });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

RentaBarra::RentaBarra(int alto, double radio, QWidget *parent) : QWidget(parent), m_radio(radio)
{
    setFixedHeight(alto);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pista = [](const QWidget *w) { return KorvanTheme::of(w).scheme.surfaceContainerHighest; };
    followKorvanTheme(this, [this] { update(); });
}

// The units are relative weights and need not add up to a fixed total: 300 and 100 in a bar 200
// pixels wide give 150 and 50.
void RentaBarra::setPartes(QList<Parte> partes)
{
    m_partes = std::move(partes);
    update();
}

void RentaBarra::setProgreso(double fraccion, QColor c)
{
    // The fraction is clamped and turned into thousandths, with the remainder as a transparent
    // part: 0.256 gives 256 and 744, and 1.4 counts as 1 and gives 1000 and 0. Without that second
    // part the filled one would be the whole total and always span the bar.
    const int lleno = static_cast<int>(std::lround(std::clamp(fraccion, 0.0, 1.0) * 1000));
    setPartes({{lleno, c, {}}, {1000 - lleno, QColor(Qt::transparent), {}}});
}

void RentaBarra::setPista(std::function<QColor(const QWidget *)> pista)
{
    m_pista = std::move(pista);
    update();
}

void RentaBarra::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath forma;
    forma.addRoundedRect(r, m_radio, m_radio);
    // The clip rounds the bar as a whole, so the parts can be plain rectangles and still have
    // rounded outer ends and straight inner joins.
    p.setClipPath(forma);
    p.fillRect(r, m_pista(this));
    // Negative units count as zero both here and in the widths, so the two sums agree. With a
    // total of zero only the track is painted, which also avoids dividing by zero.
    long total = 0;
    for (const Parte &parte : m_partes)
        total += std::max(0, parte.unidades);
    if (total <= 0)
        return;
    double x = 0;
    QFont f = font();
    // The text leaves 8 pixels of the height free but never goes below 8: a bar 20 high uses 12,
    // one 14 high uses 8.
    f.setPixelSize(std::max(8, height() - 8));
    f.setBold(true);
    p.setFont(f);
    for (const Parte &parte : m_partes) {
        const double ancho = r.width() * std::max(0, parte.unidades) / static_cast<double>(total);
        const QRectF trozo(x, 0, ancho, r.height());
        p.fillRect(trozo, parte.color);
        // A text is drawn only if it fits with 4 pixels to spare; a label 40 wide needs a part of
        // at least 44. Otherwise the part stays blank rather than showing cut text.
        if (!parte.texto.isEmpty() && QFontMetricsF(f).horizontalAdvance(parte.texto) + 4 <= ancho) {
            p.setPen(Qt::white);
            p.drawText(trozo, Qt::AlignCenter, parte.texto);
        }
        x += ancho;
    }
}

// A fixed square that paints a glyph directly. The colour function is called at each paint, so it
// must not be empty.
RentaIcono::RentaIcono(const QString &icono, int size, ColorOf c, QWidget *parent)
    : QWidget(parent)
    , m_icono(icono)
    , m_color(std::move(c))
{
    setFixedSize(size, size);
    followKorvanTheme(this, [this] { update(); });
}

void RentaIcono::setIcono(const QString &icono)
{
    m_icono = icono;
    update();
}

void RentaIcono::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    MaterialIcons::paint(&p, QRectF(rect()), m_icono, m_color(this));
}

} // namespace renta_ui

// Prepares the header and leaves the panel closed and inert; it becomes clickable only through
// setCuerpo. The root column holds the header at index 0 and a stretch after it, and alternar
// relies on that order to place the body between them.
RentaDesplegable::RentaDesplegable(ColorOf fondo, ColorOf borde, double radio, QWidget *parent)
    : RentaCaja(std::move(fondo), std::move(borde), radio, parent)
{
    m_raiz = new QVBoxLayout(this);
    m_raiz->setContentsMargins(14, 14, 14, 14);
    m_raiz->setSpacing(0);
    m_cabecera = new QWidget(this);
    m_cabecera->setObjectName(QStringLiteral("RentaDesplegableCabecera"));
    // Spare height goes below the header, never between its lines.
    m_cabecera->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_columnaCabecera = new QVBoxLayout(m_cabecera);
    m_columnaCabecera->setContentsMargins(0, 0, 0, 0);
    m_columnaCabecera->setSpacing(8);
    m_fila = new QHBoxLayout;
    m_fila->setSpacing(12);
    m_columnaCabecera->addLayout(m_fila);
    m_raiz->addWidget(m_cabecera);
    m_raiz->addStretch(0);
}

void RentaDesplegable::setMargenes(const QMargins &m)
{
    m_raiz->setContentsMargins(m);
}

// Stores the function that fills the body, without running it. Each call adds a chevron and a
// click handler, so a panel should call it once. An empty function leaves the panel as a plain
// card that cannot open.
void RentaDesplegable::setCuerpo(std::function<void(QWidget *, QVBoxLayout *)> construir, QBoxLayout *dondeChevron, int tamano)
{
    m_construir = std::move(construir);
    if (!m_construir)
        return;
    m_chevron = new RentaIcono(QStringLiteral("expand_more"), tamano, [](const QWidget *w) { return apagado(w); }, m_cabecera);
    m_chevron->setObjectName(QStringLiteral("RentaChevron"));
    (dondeChevron ? dondeChevron : m_fila)->addWidget(m_chevron, 0, Qt::AlignRight | Qt::AlignVCenter);
    // Only the header toggles the panel, so clicks inside the open body, with its own icons and
    // nested panels, do not close it.
    alPulsar(m_cabecera, [this] { alternar(); });
}

// Flips the panel between open and closed. The body exists only while open: closing destroys it
// and opening builds it again from m_construir, so whatever state its widgets had, such as an open
// nested panel, is lost.
void RentaDesplegable::alternar()
{
    if (!m_construir)
        return;
    // Read before anything changes, as animarAltura needs the height the panel starts from.
    const int antes = height();
    m_abierto = !m_abierto;
    m_chevron->setIcono(m_abierto ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    if (m_cuerpo) {
        // Hiding takes the old body out of the layout's measurements at once, although its
        // deletion waits for the event loop. Without it, the closing animation would still count
        // its height.
        m_cuerpo->hide();
        m_cuerpo->deleteLater();
        m_cuerpo = nullptr;
    }
    if (m_abierto) {
        m_cuerpo = new QWidget(this);
        m_cuerpo->setObjectName(QStringLiteral("RentaDesplegableCuerpo"));
        auto *col = new QVBoxLayout(m_cuerpo);
        col->setContentsMargins(0, 12, 0, 0);
        col->setSpacing(8);
        m_construir(m_cuerpo, col);
        // Index 1 is right below the header and above the stretch, so spare height stays at the
        // bottom. The body is inserted already filled.
        m_raiz->insertWidget(1, m_cuerpo);
        m_cuerpo->show();
    }
    // Runs after the body has been added or removed, so the target height reflects the new
    // content; the signal then reports the state already reached.
    if (m_animado)
        animarAltura(this, antes);
    emit alternado(m_abierto);
}
