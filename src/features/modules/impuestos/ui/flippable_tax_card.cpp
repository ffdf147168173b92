/*
 * Draws a tax card with two faces, the month's figures on the front and their support on the back,
 * and animates the change between them. A face's turn button runs a callback into the card, which
 * flips its flag, pictures both faces, hides the live ones and lets an overlay paint the pictures
 * while an animation runs. The flag changes first, so the face coming in already counts as the
 * live one and sets the target height. When the movement ends the overlay hides, the pictures are
 * dropped and the live face is shown again. New figures go to both faces, whichever is showing.
 */
#include "features/modules/impuestos/ui/flippable_tax_card.h"

#include "features/modules/impuestos/ui/impuestos_ui_parts.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using namespace igv_ui;

namespace {

// Time for a full turn from one face to the other; a turn that starts part of the way gets a
// proportional share of it.
constexpr int kGiroMs = 600;
constexpr int kFundidoMs = 400;
constexpr int kAlturaMs = 400;
// Minimum height of a face's content area in logical pixels, without the header and the margins.
constexpr int kAreaMinima = 380;
constexpr double kRadio = 32;

// The rotation about the vertical axis through `centro`, with the
// perspective term of 0.001 set by hand (Qt's own 3D rotation fixes the
// projection distance at 1024).
QTransform giroVertical(double angulo, QPointF centro)
{
    const double c = std::cos(angulo);
    const double s = std::sin(angulo);
    // The third number makes the divisor 1 - 0.001·s·x. At 60 degrees a point 100 to the right of
    // the centre lands at 50 / 0.913 = 54.7, and one 100 to the left at 50 / 1.087 = 46.0, so the
    // right side looks nearer.
    const QTransform giro(c, 0, -0.001 * s, 0, 1, 0, 0, 0, 1);
    // QTransform products apply from left to right: the centre goes to the origin, the turn
    // happens there, and the last factor moves it back. Another order would turn the picture about
    // its corner.
    return QTransform::fromTranslate(-centro.x(), -centro.y()) * giro * QTransform::fromTranslate(centro.x(), centro.y());
}

// A plain rounded box with an optional stripe of its accent on the left, and
// a tap when it has one.
class IgvCaja : public QWidget
{
public:
    IgvCaja(QColor acento, bool franja, QWidget *parent) : QWidget(parent), m_acento(acento), m_franja(franja) {}
    // Empty means the box does not react: no hover or press tint is painted and no press is
    // recorded.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KorvanThemeData t = KorvanTheme::of(this);
        QPainterPath forma;
        // The half-pixel inset puts the 1-pixel border on whole pixels and keeps all of it inside
        // the widget.
        forma.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        QColor fondo = t.dark ? t.scheme.surfaceContainerHigh : t.scheme.surfaceContainerLowest;
        fondo.setAlphaF(t.dark ? 0.7f : 0.85f);
        p.fillPath(forma, fondo);
        if (m_franja) {
            // The clip gives the stripe the box's rounded corners. It is undone before the border
            // is drawn, since the pen straddles the path and the clip would cut off its outer
            // half.
            p.save();
            p.setClipPath(forma);
            p.fillRect(QRectF(0, 0, 4, height()), m_acento);
            p.restore();
        }
        QColor borde = t.scheme.outlineVariant;
        borde.setAlphaF(0.45f);
        p.setPen(QPen(borde, 1));
        p.drawPath(forma);
        if (onTap && (m_hover || m_pressed)) {
            QColor tinta = t.scheme.onSurface;
            tinta.setAlphaF(m_pressed ? 0.10f : 0.05f);
            p.fillPath(forma, tinta);
        }
    }
    void enterEvent(QEnterEvent *) override
    {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        // Dropping the press as well keeps the tint from staying on, and a later release no longer
        // counts as a tap.
        m_hover = m_pressed = false;
        update();
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (onTap && e->button() == Qt::LeftButton) {
            m_pressed = true;
            update();
        }
        // Accepted even without a tap, so a press on the box does not travel on to the widgets
        // behind it.
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A tap needs the left press to have started on this box and the release to fall inside
        // it; dragging out cancels it.
        const bool tap = m_pressed && rect().contains(e->position().toPoint());
        // The pressed state is cleared before the callback runs, so a handler that takes long or
        // opens a window does not leave the box looking pressed.
        m_pressed = false;
        update();
        if (tap && onTap)
            onTap();
    }

private:
    QColor m_acento;
    bool m_franja;
    bool m_hover = false;
    bool m_pressed = false;
};

} // namespace

namespace igv_flip {

// The frame both faces share: the header (title, trailing control, the turn
// button) over an area at least 380 high with the content at its top.
class BaseCard : public QWidget
{
public:
    // `trailing` may be null, and then the header holds only the title and the turn button. It and
    // `contenido` can arrive without a parent: the layouts they are put in give them one.
    BaseCard(const QString &titulo, const QString &icono, std::function<void()> girar, QWidget *trailing,
             QWidget *contenido, QWidget *parent)
        : QWidget(parent)
    {
        auto *cuerpo = new QWidget;
        auto *col = new QVBoxLayout(cuerpo);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        // Header.
        auto *cab = new QHBoxLayout;
        cab->setSpacing(4);
        Etiqueta *t = etiqueta(cuerpo, QStringLiteral("IgvCaraTitulo"),
                               [](const QWidget *w) { return estilo(w, 11, 800, apagado(w)); }, titulo);
        cab->addWidget(t, 1);
        if (trailing)
            cab->addWidget(trailing);
        auto *boton = new QToolButton(cuerpo);
        boton->setObjectName(QStringLiteral("IgvGirar"));
        boton->setToolTip(QStringLiteral("Girar tarjeta"));
        boton->setFixedSize(40, 40);
        boton->setIconSize(QSize(20, 20));
        boton->setAutoRaise(true);
        followKorvanTheme(boton, [boton, icono] {
            const KorvanThemeData th = KorvanTheme::of(boton);
            boton->setIcon(MaterialIcons::icon(icono, th.scheme.onSecondaryContainer));
            boton->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 20px; border: none; }")
                                     .arg(th.scheme.secondaryContainer.name()));
        });
        // `cuerpo` is the context of the connection, so the callback is disconnected when the body
        // is destroyed.
        QObject::connect(boton, &QToolButton::clicked, cuerpo, [girar = std::move(girar)] { girar(); });
        cab->addWidget(boton);
        col->addLayout(cab);
        auto *area = new QWidget(cuerpo);
        area->setMinimumHeight(kAreaMinima);
        auto *acol = new QVBoxLayout(area);
        acol->setContentsMargins(0, 0, 0, 0);
        // The content keeps its own height at the top and the stretch below takes the rest, so a
        // short face is not spread over the minimum area.
        acol->addWidget(contenido, 0, Qt::AlignTop);
        acol->addStretch(1);
        col->addWidget(area, 1);
        m_marco = new KorvanSurface(cuerpo, QMargins(20, 16, 20, 20), [](const QWidget *w) {
            KorvanSurfaceLook look = tarjetaVidrio(w, KorvanTheme::of(w).scheme.primary, false);
            // Inside the card's clip: no shadow of its own.
            look.shadow = QColor();
            return look;
        }, this);
        auto *raiz = new QVBoxLayout(this);
        raiz->setContentsMargins(0, 0, 0, 0);
        raiz->addWidget(m_marco);
    }

private:
    KorvanSurface *m_marco;
};

// One row: the label filling it and the amount at its end.
Etiqueta *filaMonto(QWidget *parent, QVBoxLayout *col, const QString &etiquetaTexto, const QString &nombre)
{
    // Caption and amount have different font sizes, 12.5 and 13.5, so both are aligned on the
    // baseline. Only the amount label is returned, because the caption does not change afterwards.
    auto *fila = new QHBoxLayout;
    fila->addWidget(etiqueta(parent, nombre + QStringLiteral("Etiqueta"),
                             [](const QWidget *w) { return estilo(w, 12.5, 500, apagado(w)); }, etiquetaTexto),
                    1, Qt::AlignBaseline);
    Etiqueta *m = etiqueta(parent, nombre, [](const QWidget *w) { return estilo(w, 13.5, 800); });
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fila->addWidget(m, 0, Qt::AlignBaseline);
    col->addLayout(fila);
    return m;
}

// The front face: a sales box, a purchases box and the net tax. The constructor builds the labels
// without amounts, and `setResumen` fills them in.
class TaxDeterminationFront : public QWidget
{
public:
    TaxDeterminationFront(std::function<void()> girar, QWidget *selector, QWidget *parent) : QWidget(parent)
    {
        auto *c = new QWidget;
        auto *col = new QVBoxLayout(c);
        col->setContentsMargins(0, 18, 0, 0);
        col->setSpacing(0);
        // `bloque` hands back two labels: the total as its return value and the IGV amount through
        // the last argument.
        m_totalVentas = bloque(c, col, QStringLiteral("VENTAS DEL PERIODO"), QStringLiteral("Total Ventas"),
                               QStringLiteral("IGV Débito"), kAmbarVentas, QStringLiteral("IgvFrenteVentas"), m_igvDebito);
        col->addSpacing(12);
        m_totalCompras = bloque(c, col, QStringLiteral("COMPRAS DEL PERIODO"), QStringLiteral("Total Compras"),
                                QStringLiteral("IGV Crédito"), kVerdeCubierto, QStringLiteral("IgvFrenteCompras"), m_igvCredito);
        col->addSpacing(24);
        // The net tax without its sign: the hero's badge says which way it goes.
        auto *neto = new QWidget(c);
        // The style sheet selects by this name, so the two must stay equal. The id selector also
        // keeps the border and background off the labels inside, which would inherit a rule
        // without a selector.
        neto->setObjectName(QStringLiteral("IgvImpuestoNetoCaja"));
        neto->setAttribute(Qt::WA_StyledBackground);
        neto->setStyleSheet(QStringLiteral("#IgvImpuestoNetoCaja { background: rgba(217,119,6,0.12); border: 1px solid rgba(217,119,6,0.35); border-radius: 16px; }"));
        auto *nfila = new QHBoxLayout(neto);
        nfila->setContentsMargins(16, 14, 16, 14);
        nfila->addWidget(etiqueta(neto, QStringLiteral("IgvImpuestoNetoTitulo"),
                                  [](const QWidget *w) { return estilo(w, 12, 800); }, QStringLiteral("IMPUESTO NETO")),
                         1);
        m_neto = etiqueta(neto, QStringLiteral("IgvImpuestoNeto"), [](const QWidget *w) { return estilo(w, 18, 900, color(kAmbar)); });
        nfila->addWidget(m_neto);
        col->addWidget(neto);
        auto *base = new BaseCard(QStringLiteral("DETERMINACIÓN FISCAL"), QStringLiteral("analytics_outlined"),
                                  std::move(girar), selector, c, this);
        auto *raiz = new QVBoxLayout(this);
        raiz->setContentsMargins(0, 0, 0, 0);
        raiz->addWidget(base);
    }

    void setResumen(const IgvResumen &r)
    {
        m_totalVentas->setText(monto(r.totalVentas));
        // The debit includes the projected IGV; the sales only what was invoiced.
        m_igvDebito->setText(monto(r.igvDebito + r.igvPorFacturar));
        m_totalCompras->setText(monto(r.totalCompras));
        m_igvCredito->setText(monto(r.igvCredito));
        // The net also subtracts the detraction, which has no row on this face, so the rows alone
        // need not add up to it. With a debit of 180 + 36 = 216, a credit of 300 and a detraction
        // of 20 the result is -104, shown as 104.
        m_neto->setText(monto(r.igvPorPagarFinal().abs()));
    }

private:
    // Appends one titled box with two amount rows to `col`. The name prefix gives each label its
    // own object name: "Titulo", "Total" and "Igv" are added to it, and captions also get
    // "Etiqueta".
    static Etiqueta *bloque(QWidget *parent, QVBoxLayout *col, const QString &titulo, const QString &primera,
                            const QString &segunda, QRgb acento, const QString &nombre, Etiqueta *&segundoMonto)
    {
        auto *caja = new IgvCaja(color(acento), false, parent);
        auto *bc = new QVBoxLayout(caja);
        bc->setContentsMargins(16, 12, 16, 12);
        bc->setSpacing(6);
        bc->addWidget(etiqueta(caja, nombre + QStringLiteral("Titulo"),
                               [acento](const QWidget *w) { return estilo(w, 11, 800, color(acento)); }, titulo));
        Etiqueta *a = filaMonto(caja, bc, primera, nombre + QStringLiteral("Total"));
        segundoMonto = filaMonto(caja, bc, segunda, nombre + QStringLiteral("Igv"));
        col->addWidget(caja);
        return a;
    }

    Etiqueta *m_totalVentas = nullptr;
    Etiqueta *m_igvDebito = nullptr;
    Etiqueta *m_totalCompras = nullptr;
    Etiqueta *m_igvCredito = nullptr;
    Etiqueta *m_neto = nullptr;
};

// One support block: title, documents, the small lines and the large amount.
class SustentoBlock : public IgvCaja
{
public:
    // `rotulo` replaces the caption of the first small line; without it `set` picks one to suit
    // the amounts. `tocable` only adds the icon and the hand cursor: the tap itself works once
    // `onTap` is assigned.
    SustentoBlock(const QString &titulo, QRgb acento, double alfa, std::optional<QString> rotulo, bool tocable,
                  const QString &nombre, QWidget *parent)
        : IgvCaja(color(acento, alfa), true, parent)
        , m_rotulo(std::move(rotulo))
    {
        setObjectName(nombre);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(18, 12, 16, 12);
        col->setSpacing(8);
        auto *f1 = new QHBoxLayout;
        f1->setSpacing(6);
        f1->addWidget(etiqueta(this, nombre + QStringLiteral("Titulo"), [](const QWidget *w) { return estilo(w, 12.5, 700); },
                               titulo));
        if (tocable) {
            auto *abre = new QLabel(this);
            abre->setPixmap(MaterialIcons::pixmap(QStringLiteral("open_in_new"), 16, color(acento, alfa), devicePixelRatioF()));
            f1->addWidget(abre);
            setCursor(Qt::PointingHandCursor);
        }
        f1->addStretch(1);
        m_docs = etiqueta(this, nombre + QStringLiteral("Docs"),
                          [acento, alfa](const QWidget *w) { return estilo(w, 11, 700, color(acento, alfa)); });
        f1->addWidget(m_docs);
        col->addLayout(f1);
        auto *f2 = new QHBoxLayout;
        auto *minis = new QVBoxLayout;
        minis->setSpacing(2);
        m_mini1 = etiqueta(this, nombre + QStringLiteral("Mini1"), [](const QWidget *w) { return estilo(w, 11, 500, apagado(w)); });
        m_mini2 = etiqueta(this, nombre + QStringLiteral("Mini2"), [](const QWidget *w) { return estilo(w, 11, 500, apagado(w)); });
        minis->addWidget(m_mini1);
        minis->addWidget(m_mini2);
        f2->addLayout(minis, 1);
        m_grande = etiqueta(this, nombre + QStringLiteral("Monto"), [](const QWidget *w) { return estilo(w, 16, 800); });
        m_grande->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        f2->addWidget(m_grande, 0, Qt::AlignBottom);
        col->addLayout(f2);
    }

    // Has two layouts, chosen by the IGV. With base 1000, IGV 180 and total 1180 the small lines
    // show 1000 and 1180 and the large amount is 180. With an IGV of 0 or less, `base` is not used
    // and the total appears both small and large.
    void set(int docs, Decimal base, Decimal igv, Decimal total)
    {
        m_docs->setText(docs > 0 ? QString::number(docs) + QStringLiteral(" docs") : QString());
        // The label is hidden as well as emptied when there are no documents, so it takes no room
        // in the row.
        m_docs->setVisible(docs > 0);
        // "label: amount"
        auto mini = [](const QString &l, Decimal m) { return l + QStringLiteral(": ") + monto(m); };
        if (igv > Decimal()) {
            m_mini1->setText(mini(m_rotulo.value_or(QStringLiteral("Base Imponible")), base));
            m_mini2->setText(mini(QStringLiteral("Total"), total));
            m_mini2->show();
            m_grande->setText(monto(igv));
        } else {
            m_mini1->setText(mini(m_rotulo.value_or(QStringLiteral("Total")), total));
            m_mini2->clear();
            m_mini2->hide();
            m_grande->setText(monto(total));
        }
    }

private:
    std::optional<QString> m_rotulo;
    Etiqueta *m_docs = nullptr;
    Etiqueta *m_mini1 = nullptr;
    Etiqueta *m_mini2 = nullptr;
    Etiqueta *m_grande = nullptr;
};

// The back face: four blocks that explain the front's figures. Only the block still to invoice can
// be tapped.
class TaxSustentoBack : public QWidget
{
public:
    TaxSustentoBack(std::function<void()> girar, std::function<void()> abrir, QWidget *parent) : QWidget(parent)
    {
        auto *c = new QWidget;
        auto *col = new QVBoxLayout(c);
        col->setContentsMargins(0, 8, 0, 0);
        col->setSpacing(12);
        m_ventas = new SustentoBlock(QStringLiteral("Ventas facturadas"), kAmbarVentas, 1.0, std::nullopt, false,
                                     QStringLiteral("IgvSustentoVentas"), c);
        m_porFacturar = new SustentoBlock(QStringLiteral("Por facturar"), kAmbarVentas, 0.85, QStringLiteral("Base (est.)"),
                                          true, QStringLiteral("IgvSustentoPorFacturar"), c);
        m_porFacturar->onTap = std::move(abrir);
        m_compras = new SustentoBlock(QStringLiteral("Crédito Fiscal (Compras)"), kVerdeCubierto, 1.0, std::nullopt, false,
                                      QStringLiteral("IgvSustentoCompras"), c);
        m_detraccion = new SustentoBlock(QStringLiteral("Detracciones Aplicadas"), kTeal, 1.0,
                                         QStringLiteral("Monto Operativo"), false, QStringLiteral("IgvSustentoDetraccion"), c);
        for (SustentoBlock *b : {m_ventas, m_porFacturar, m_compras, m_detraccion})
            col->addWidget(b);
        auto *base = new BaseCard(QStringLiteral("SUSTENTO DE CÁLCULO"), QStringLiteral("flip_camera_android"),
                                  std::move(girar), nullptr, c, this);
        auto *raiz = new QVBoxLayout(this);
        raiz->setContentsMargins(0, 0, 0, 0);
        raiz->addWidget(base);
    }

    void setResumen(const IgvResumen &r)
    {
        // The taxable base is derived here as total minus IGV, so the totals are taken as
        // including the tax: 1180 - 180 = 1000.
        m_ventas->set(r.countVentasDocs, r.totalVentas - r.igvDebito, r.igvDebito, r.totalVentas);
        m_porFacturar->set(r.countPorFacturar, r.totalPorFacturar - r.igvPorFacturar, r.igvPorFacturar, r.totalPorFacturar);
        m_compras->set(r.countComprasDocs, r.totalCompras - r.igvCredito, r.igvCredito, r.totalCompras);
        // The zero IGV selects the block's single-amount layout. The summary carries no document
        // count for detractions, so the count is just 1 when there is an amount and 0 when there
        // is none.
        m_detraccion->set(r.detraccion > Decimal() ? 1 : 0, r.detraccion, Decimal(), r.detraccion);
    }

private:
    SustentoBlock *m_ventas;
    SustentoBlock *m_porFacturar;
    SustentoBlock *m_compras;
    SustentoBlock *m_detraccion;
};

} // namespace igv_flip

using igv_flip::TaxDeterminationFront;
using igv_flip::TaxSustentoBack;

// The text is also the key by which `setTransicion` finds the menu entry to check, so no two
// effects may share a label.
QString taxTransitionLabel(TaxTransitionType tipo)
{
    switch (tipo) {
    case TaxTransitionType::flip3d:
        return QStringLiteral("Giro 3D");
    case TaxTransitionType::sharedAxis:
        return QStringLiteral("Eje Horizontal");
    case TaxTransitionType::fadeScale:
        return QStringLiteral("Zoom & Fade");
    case TaxTransitionType::slideVertical:
        return QStringLiteral("Deslizar Vertical");
    }
    return {};
}

// Paints the change of face from the two pictures.
class FlippableTaxCard::Escena : public QWidget
{
public:
    explicit Escena(FlippableTaxCard *card) : QWidget(card), m_card(card)
    {
        // Both live faces are hidden during a change, so clicks pass through to the card itself
        // and reach no button of a face.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    // Both pictures are filled before the overlay is shown and emptied when the change ends, so
    // they hold no memory at rest.
    QPixmap frente;
    QPixmap reverso;
    // Fixed when the change starts. Choosing another effect half-way therefore does not swap a
    // running turn for a fade, or the reverse.
    bool fundido = false;
    bool haciaReverso = false;
    // Progress of the fade from 0 to 1; a turn uses the card's `m_valorGiro` instead.
    double t = 0;

    Cara caraPintada() const
    {
        if (fundido)
            return haciaReverso ? Cara::reverso : Cara::frente;
        // Exactly half-way still counts as the front. `pintarGiro` makes the same comparison, and
        // the two must agree for the reported face to be the painted one.
        return m_card->m_valorGiro * M_PI <= M_PI / 2 ? Cara::frente : Cara::reverso;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kRadio, kRadio);
        // The clip is set before any transform, so it stays fixed to the card's outline while the
        // pictures move, turn or scale inside it.
        p.setClipPath(clip);
        if (fundido)
            pintarFundido(p);
        else
            pintarGiro(p);
    }

private:
    void pintarGiro(QPainter &p)
    {
        const double angulo = m_card->m_valorGiro * M_PI;
        const bool delantera = angulo <= M_PI / 2;
        const QPixmap &foto = delantera ? frente : reverso;
        // Converts device pixels to logical ones: an 800-pixel-wide picture at ratio 2 is 400
        // wide. The centre must be in logical units, as the painter's are.
        const QSizeF tam = QSizeF(foto.size()) / foto.devicePixelRatio();
        const QPointF centro(tam.width() / 2, tam.height() / 2);
        // The back is turned by a further half turn, so it reads the right way.
        p.setTransform(giroVertical(delantera ? angulo : angulo - M_PI, centro));
        p.drawPixmap(QPointF(0, 0), foto);
    }

    void pintarFundido(QPainter &p)
    {
        const QPixmap &sale = haciaReverso ? frente : reverso;
        const QPixmap &entra = haciaReverso ? reverso : frente;
        // The outgoing face plays the movement backwards.
        pintarCara(p, sale, 1.0 - t);
        // Drawn second, so the incoming face lies over the outgoing one. At t = 0.25 it has a
        // quarter of its opacity and the outgoing face three quarters.
        pintarCara(p, entra, t);
    }

    // `v` is how far the face is present: 0 is absent, 1 is in place and opaque. Offset, scale and
    // opacity all derive from it.
    void pintarCara(QPainter &p, const QPixmap &foto, double v)
    {
        if (v <= 0)
            return;
        const QSizeF tam = QSizeF(foto.size()) / foto.devicePixelRatio();
        QTransform tr;
        switch (m_card->m_transicion) {
        case TaxTransitionType::sharedAxis:
            // For a width of 400 and v = 0.25 the offset is 0.75 · 0.2 · 400 = 60 to the right,
            // shrinking to 0 as v reaches 1.
            tr.translate((1.0 - v) * 0.2 * tam.width(), 0);
            break;
        case TaxTransitionType::slideVertical:
            tr.translate(0, (1.0 - v) * 0.2 * tam.height());
            break;
        case TaxTransitionType::fadeScale: {
            const double s = 0.9 + 0.1 * v;
            // Each call acts on points before the ones above it, so the lines read from the bottom
            // up: centre to the origin, scale, then back. The face grows from 0.9 to full size
            // about its middle.
            tr.translate(tam.width() / 2, tam.height() / 2);
            tr.scale(s, s);
            tr.translate(-tam.width() / 2, -tam.height() / 2);
            break;
        }
        // Reached when "Giro 3D" is chosen while a fade is running: the rest of the fade goes on
        // without offset or scale.
        case TaxTransitionType::flip3d:
            break;
        }
        p.save();
        p.setOpacity(v);
        p.setTransform(tr);
        p.drawPixmap(QPointF(0, 0), foto);
        p.restore();
    }

    FlippableTaxCard *m_card;
};

FlippableTaxCard::FlippableTaxCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IgvFlipCard"));
    auto girar = [this] { toggleView(); };

    // Created without a parent; the front's header layout adopts it.
    auto *selector = new QToolButton;
    selector->setObjectName(QStringLiteral("IgvEfecto"));
    selector->setToolTip(QStringLiteral("Efecto de giro"));
    selector->setPopupMode(QToolButton::InstantPopup);
    selector->setAutoRaise(true);
    selector->setIconSize(QSize(20, 20));
    selector->setFixedSize(36, 36);
    selector->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    followKorvanTheme(selector, [selector] {
        selector->setIcon(MaterialIcons::icon(QStringLiteral("settings_suggest_outlined"), KorvanTheme::of(selector).scheme.primary));
    });
    auto *menu = new QMenu(selector);
    // An action group is exclusive by default, so checking one effect unchecks the previous one.
    auto *grupo = new QActionGroup(menu);
    for (TaxTransitionType tipo : {TaxTransitionType::flip3d, TaxTransitionType::sharedAxis, TaxTransitionType::fadeScale,
                                   TaxTransitionType::slideVertical}) {
        QAction *a = menu->addAction(taxTransitionLabel(tipo));
        a->setCheckable(true);
        a->setChecked(tipo == m_transicion);
        grupo->addAction(a);
        // `triggered` fires on a user's choice but not on `setChecked`, so updating the checks in
        // `setTransicion` does not call it again.
        connect(a, &QAction::triggered, this, [this, tipo] { setTransicion(tipo); });
    }
    selector->setMenu(menu);

    m_frente = new TaxDeterminationFront(girar, selector, this);
    m_reverso = new TaxSustentoBack(girar, [this] { emit abrirProyeccion(); }, this);
    m_reverso->hide();
    m_escena = new Escena(this);

    m_giro = new QVariantAnimation(this);
    m_giro->setDuration(kGiroMs);
    connect(m_giro, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Setting the ends of a stopped animation reports a value too: only a running turn moves.
        if (m_giro->state() == QAbstractAnimation::Stopped)
            return;
        m_valorGiro = v.toDouble();
        m_escena->update();
    });
    connect(m_giro, &QVariantAnimation::finished, this, [this] {
        // Leaves the turn at exactly 0 or 1, the value from which the next turn measures its
        // distance.
        m_valorGiro = m_giro->endValue().toDouble();
        terminarCambio();
    });
    m_fundido = new QVariantAnimation(this);
    m_fundido->setDuration(kFundidoMs);
    m_fundido->setStartValue(0.0);
    m_fundido->setEndValue(1.0);
    connect(m_fundido, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_escena->t = v.toDouble();
        m_escena->update();
    });
    connect(m_fundido, &QVariantAnimation::finished, this, &FlippableTaxCard::terminarCambio);
    m_altura = new QVariantAnimation(this);
    m_altura->setDuration(kAlturaMs);
    m_altura->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_altura, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // `heightForWidth` returns this value while it is not negative, and `updateGeometry` makes
        // the parent layout ask again, so the card's height moves with each step.
        m_alturaAnimada = v.toInt();
        updateGeometry();
    });
    connect(m_altura, &QVariantAnimation::finished, this, [this] {
        // -1 hands the height back to the live face.
        m_alturaAnimada = -1;
        updateGeometry();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The faces, the overlay and the animations are children of the card, so Qt deletes them with it.
FlippableTaxCard::~FlippableTaxCard() = default;

QWidget *FlippableTaxCard::frente() const { return m_frente; }
QWidget *FlippableTaxCard::reverso() const { return m_reverso; }

// Looks the button up by object name on each call, so the name must match the one set in the
// constructor.
QToolButton *FlippableTaxCard::selectorEfecto() const
{
    return findChild<QToolButton *>(QStringLiteral("IgvEfecto"));
}

// The pictures of a running change are not taken again, so new figures become visible when the
// live face returns.
void FlippableTaxCard::setResumen(const IgvResumen &resumen)
{
    m_frente->setResumen(resumen);
    m_reverso->setResumen(resumen);
    updateGeometry();
}

// The flag flips as a change begins, so during the movement this is the incoming face, although it
// is still hidden.
QWidget *FlippableTaxCard::caraViva() const
{
    return m_mostrarReverso ? static_cast<QWidget *>(m_reverso) : static_cast<QWidget *>(m_frente);
}

int FlippableTaxCard::alturaCara(const QWidget *cara, int width) const
{
    // A face without height-for-width, or one that answers 0 or less, falls back to its size hint.
    const int h = cara->hasHeightForWidth() ? cara->heightForWidth(width) : -1;
    return h > 0 ? h : cara->sizeHint().height();
}

int FlippableTaxCard::heightForWidth(int width) const
{
    if (m_alturaAnimada >= 0)
        return m_alturaAnimada;
    return alturaCara(caraViva(), width);
}

QSize FlippableTaxCard::sizeHint() const
{
    const QSize s = caraViva()->sizeHint();
    return {s.width(), heightForWidth(width() > 0 ? width() : s.width())};
}

QSize FlippableTaxCard::minimumSizeHint() const
{
    // A minimum height of 0 keeps the faces' own minimum from blocking the heights the animation
    // passes through.
    return {caraViva()->minimumSizeHint().width(), 0};
}

FlippableTaxCard::Cara FlippableTaxCard::caraPintada() const
{
    if (m_escena->isVisible())
        return m_escena->caraPintada();
    return m_mostrarReverso ? Cara::reverso : Cara::frente;
}

bool FlippableTaxCard::animando() const
{
    // The height animation is left out: a shortened turn can finish before it, and the live face
    // then returns while the card is still resizing.
    return m_giro->state() == QAbstractAnimation::Running || m_fundido->state() == QAbstractAnimation::Running;
}

QVariantAnimation *FlippableTaxCard::animacion() const
{
    // Not null even at rest, when it is the turn. A paused fade still counts as current, which
    // allows stepping it by hand.
    return m_fundido->state() != QAbstractAnimation::Stopped ? m_fundido : m_giro;
}

void FlippableTaxCard::setTransicion(TaxTransitionType tipo)
{
    m_transicion = tipo;
    // "Giro 3D" picked while the back shows: the back stays, and the next
    // turn starts from it.
    if (tipo == TaxTransitionType::flip3d && !animando())
        m_valorGiro = m_mostrarReverso ? 1.0 : 0.0;
    if (QToolButton *b = selectorEfecto()) {
        const QList<QAction *> acciones = b->menu()->actions();
        for (QAction *a : acciones)
            a->setChecked(a->text() == taxTransitionLabel(tipo));
    }
}

void FlippableTaxCard::toggleView()
{
    // Haptics: the desktop has none.
    m_mostrarReverso = !m_mostrarReverso;
    // Can be called during a change: the movement then heads back to the other face.
    empezarCambio(m_mostrarReverso);
}

QPixmap FlippableTaxCard::foto(QWidget *cara)
{
    const int w = width() > 0 ? width() : sizeHint().width();
    // Uses the face's own height rather than the card's, so the picture shows the whole face while
    // the card is still growing or shrinking. `colocar` restores the geometry afterwards.
    cara->setGeometry(0, 0, w, alturaCara(cara, w));
    if (cara->layout())
        cara->layout()->activate();
    return cara->grab();
}

void FlippableTaxCard::empezarCambio(bool haciaReverso)
{
    const int w = width();
    const int desde = height();
    // Stopping before the end does not emit `finished`, so an interrupted change does not run
    // `terminarCambio` here.
    m_giro->stop();
    m_fundido->stop();
    // Both pictures are taken before the overlay covers the card, and again on each change, so
    // they show the current figures and width.
    m_escena->frente = foto(m_frente);
    m_escena->reverso = foto(m_reverso);
    m_escena->haciaReverso = haciaReverso;
    m_escena->fundido = m_transicion != TaxTransitionType::flip3d;
    m_frente->hide();
    m_reverso->hide();
    m_escena->setGeometry(rect());
    m_escena->show();
    m_escena->raise();

    // The card's height follows the face coming in.
    m_altura->stop();
    m_altura->setStartValue(desde);
    m_altura->setEndValue(alturaCara(caraViva(), w));
    // Set after both ends, because setting them may already have reported a value into this field;
    // the movement must begin at the present height.
    m_alturaAnimada = desde;
    m_altura->start();

    if (m_escena->fundido) {
        // An interrupted fade does not continue from where it stood: the new one starts with the
        // outgoing face fully visible.
        m_escena->t = 0;
        m_fundido->start();
    } else {
        const double desde = m_valorGiro;
        const double hasta = haciaReverso ? 1.0 : 0.0;
        // Keeps the speed constant: turning back from 0.4 to 0 takes 600 · 0.4 = 240 ms. The lower
        // bound gives even a turn of no distance a duration of 1 ms.
        m_giro->setDuration(qMax(1, int(kGiroMs * std::abs(hasta - desde))));
        m_giro->setStartValue(desde);
        m_giro->setEndValue(hasta);
        m_valorGiro = desde;
        m_giro->start();
    }
}

void FlippableTaxCard::terminarCambio()
{
    // Guards against ending the change while the other movement is still running.
    if (animando())
        return;
    m_escena->hide();
    m_escena->frente = QPixmap();
    m_escena->reverso = QPixmap();
    caraViva()->show();
    // `foto` left the faces at their own heights, so they are fitted to the card again.
    colocar();
}

// The card has no layout of its own, so the faces and the overlay are placed by hand. Each step of
// the height animation that resizes the card comes through here, which keeps the overlay covering
// it.
void FlippableTaxCard::colocar()
{
    const QRect r = rect();
    m_frente->setGeometry(r);
    m_reverso->setGeometry(r);
    m_escena->setGeometry(r);
}

void FlippableTaxCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    colocar();
}
