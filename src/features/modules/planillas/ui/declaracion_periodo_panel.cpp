/*
 * Draws the declaration record held by the controller as one centred column: a row of checklist
 * cards, the amounts, the export buttons and the filing guide. The column is thrown away and built
 * again in reconstruir() when the controller reports a change, the theme changes, the search text
 * changes or the width crosses a layout threshold. While a record is loading, or when there is
 * none, a spinner or a hint takes the column's place. The export and payslip buttons start
 * detached coroutines that read the selected period, download the bytes through the controller and
 * pass them on to be saved. Those coroutines can outlive the panel, so they copy what they need
 * before suspending and check that it still exists before using it as host.
 */
#include "features/modules/planillas/ui/declaracion_periodo_panel.h"

#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/planillas/controllers/planillas_controller.h"
#include "features/modules/planillas/domain/planilla_paneles_reglas.h"
#include "features/modules/planillas/domain/planilla_reglas.h"
#include "features/modules/planillas/ui/planillas_guardar_archivo.h"
#include "features/modules/planillas/ui/planillas_ui_parts.h"
#include "core/api/json_readers.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_flow_layout.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using namespace planilla_reglas;

// Passed to startDetached with the coroutines that the export and payslip buttons start.
const QString kTagDeclaracion = QStringLiteral("[Declaracion]");

// A card in the glass tones of one colour (dark / light values as the panel's).
class TarjetaTono : public QWidget
{
public:
    TarjetaTono(const QColor &tono, QWidget *parent)
        : QWidget(parent)
        , m_tono(tono)
    {
    }

protected:
    // Every tint is mixed here into an opaque colour, so the card looks the same whatever lies
    // behind it. The theme is read again on each paint, which means the card itself stores nothing
    // but its tone.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KorvanThemeData t = KorvanTheme::of(this);
        const bool dark = t.dark;
        // A theme may leave the container colours unset; plain surface then stands in, because
        // mixing with an invalid colour would give a wrong tint.
        QColor base = dark ? t.scheme.surfaceContainerHigh : t.scheme.surfaceContainerLow;
        if (!base.isValid())
            base = t.scheme.surface;
        // Mixes two colours channel by channel, the upper one weighted by alfa. White over black
        // at 0.08 gives 1 * 0.08 + 0 * 0.92 = 0.08 in each channel. The result is opaque, so it
        // can serve as the lower colour of another mix.
        const auto sobre = [](QColor arriba, qreal alfa, const QColor &abajo) {
            return QColor::fromRgbF(arriba.redF() * alfa + abajo.redF() * (1 - alfa),
                                    arriba.greenF() * alfa + abajo.greenF() * (1 - alfa),
                                    arriba.blueF() * alfa + abajo.blueF() * (1 - alfa));
        };
        // The fill comes first because the border, the light end and the dark end of the gradient
        // are all mixed on top of it.
        const QColor fill = sobre(m_tono, dark ? 0.18 : 0.14, base);
        QColor ov = t.scheme.outlineVariant;
        // Two layers over the fill: the theme's outline first, then the card's tone, so that the
        // edge keeps the hue of the card.
        const QColor borde = sobre(m_tono, dark ? 0.35 : 0.28, sobre(ov, dark ? 0.35 : 0.40, fill));
        const QColor luz = sobre(Qt::white, dark ? 0.08 : 0.14, fill);
        const QColor sombra = sobre(Qt::black, dark ? 0.22 : 0.08, fill);
        // Half a pixel inwards on each side: a 1 px pen is centred on its path, and without the
        // inset its outer half would be cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, luz);
        g.setColorAt(0.55, fill);
        g.setColorAt(1, sombra);
        p.setPen(QPen(borde, 1));
        p.setBrush(g);
        p.drawRoundedRect(r, 14, 14);
    }

private:
    QColor m_tono;
};

// The guide's frosted card.
std::pair<QColor, QColor> coloresGuia(const QWidget *w)
{
    // Fill and border are read from the theme of the widget passed in. The guide gives
    // CajaPlanilla this function and not two fixed colours.
    const KorvanColorScheme &s = KorvanTheme::of(w).scheme;
    QColor fill = s.surface;
    fill.setAlphaF(0.7);
    QColor borde = s.outlineVariant;
    borde.setAlphaF(0.5);
    return {fill, borde};
}

// A box row: accent strip, code badge, label and amount.
class FilaCasilla : public QWidget
{
public:
    // The row copies what it shows into its labels and keeps just the highlight flag, which the
    // initialiser list sets before the badge asks acento() for its colour. The left margin of 10
    // leaves 6 px between the 4 px strip and the badge.
    FilaCasilla(const CasillaItem &item, bool angosto, QWidget *parent)
        : QWidget(parent)
        , m_destacada(item.destacada)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 4, 4);
        row->setSpacing(8);
        QLabel *codigo = textoPlanilla(this, QStringLiteral("CasillaCodigo"), angosto ? 10 : 11, 800);
        codigo->setText(item.codigo);
        // Copying the label's font and replacing the family alone keeps the size and weight that
        // textoPlanilla gave it.
        QFont mono = codigo->font();
        mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
        codigo->setFont(mono);
        codigo->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 4px; padding: 1px 5px;")
                                  .arg(acento().name()));
        row->addWidget(codigo);
        QLabel *etiqueta = textoPlanilla(this, QStringLiteral("CasillaEtiqueta"), angosto ? 11 : 12, item.destacada ? 700 : 500);
        etiqueta->setText(item.etiqueta);
        etiqueta->setWordWrap(true);
        row->addWidget(etiqueta, 1);
        QLabel *monto = textoPlanilla(this, QStringLiteral("CasillaMonto"), angosto ? 12 : 13, 600);
        monto->setText(formatAppCurrency(item.monto, QStringLiteral("PEN")));
        monto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Rows have separate layouts and share no column widths. A common minimum makes the labels
        // end at the same place in all rows whose amount fits in it.
        monto->setMinimumWidth(angosto ? 88 : 110);
        row->addWidget(monto);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The strip leaves 2 px free above and below, so strips of stacked rows don't merge: in a
        // row 30 px high it runs for 26 px.
        p.fillRect(QRect(0, 2, 4, height() - 4), acento());
    }

private:
    // One source for the badge and the strip, so both change together: violet for a highlighted
    // box, blue for the others.
    QColor acento() const { return m_destacada ? QColor(0x7C, 0x3A, 0xED) : QColor(0x25, 0x63, 0xEB); }
    bool m_destacada;
};

QLabel *textoDeclaracion(QWidget *parent, const QString &nombre, int px, int peso, bool atenuado)
{
    return textoPlanillaEn(parent, nombre, px, peso, atenuado ? TonoTexto::atenuado : TonoTexto::normal);
}

// A missing key and a JSON null both give an empty string, which lets callers test isEmpty() once
// and show a dash.
QString textoItem(const QJsonObject &o, const char *clave)
{
    const QJsonValue v = o.value(QLatin1String(clave));
    return v.isNull() || v.isUndefined() ? QString() : json::text(v);
}

} // namespace

// Only the frame made here lasts: m_contenido and its layout m_columna stay, while the widgets
// inside them are replaced on each rebuild. The 1 / 100 / 1 stretches give the content nearly all
// the width until its 700 px maximum, after which the side stretches share the rest and keep it
// centred.
DeclaracionPeriodoPanel::DeclaracionPeriodoPanel(PlanillasController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("DeclaracionPeriodoPanel"));
    auto *col = new QHBoxLayout(this);
    col->setContentsMargins(16, 8, 16, 80);
    col->addStretch(1);
    m_contenido = new QWidget(this);
    m_contenido->setMaximumWidth(700);
    m_contenido->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_columna = new QVBoxLayout(m_contenido);
    m_columna->setContentsMargins(0, 0, 0, 0);
    m_columna->setSpacing(10);
    col->addWidget(m_contenido, 100);
    col->addStretch(1);
    connect(&m_controller, &PlanillasController::changed, this, &DeclaracionPeriodoPanel::reconstruir);
    followKorvanTheme(this, [this] { reconstruir(); });
}

// An unchanged text returns early, since a rebuild replaces all the widgets of the column, buttons
// included.
void DeclaracionPeriodoPanel::setBusqueda(const QString &texto)
{
    if (texto == m_busqueda)
        return;
    m_busqueda = texto;
    reconstruir();
}

void DeclaracionPeriodoPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    seguirAncho();
}

// Packs the two layout decisions into one number, 1 for the wide window and 2 for amounts side by
// side, and rebuilds when it differs from the one last built. A window 620 px wide gives 1 + 0, as
// its content has 588 px; one of 640 px gives 1 + 2. Resizing within the same combination costs no
// rebuild. The initial -1 equals none of the sums 0 to 3.
void DeclaracionPeriodoPanel::seguirAncho()
{
    const int ancho = KorvanTheme::windowWidthAtLeast(this, 600) ? 1 : 0;
    const int kpis = anchoContenido() >= 600 ? 2 : 0;
    if (ancho + kpis != m_anchoConstruido)
        reconstruir();
}

// Takes the window's width less the two 16 px side margins, capped at the content's maximum: 620
// gives 588 and 1000 gives 700.
int DeclaracionPeriodoPanel::anchoContenido() const
{
    // The panel's own width decides, never the content's (which follows it).
    return std::min(700, KorvanTheme::windowSize(this).width() - 32);
}

// Empties the column and fills it again for one of three states: loading, no record, or a record.
// Each way out calls mostrarNuevos(), without which the new widgets would appear later than the
// old ones vanish.
void DeclaracionPeriodoPanel::reconstruir()
{
    // Stored before the early returns, so that seguirAncho() has a valid comparison in the loading
    // and empty states too. The sum must be formed exactly as it is there, or each resize would
    // rebuild.
    m_anchoConstruido = (KorvanTheme::windowWidthAtLeast(this, 600) ? 1 : 0) + (anchoContenido() >= 600 ? 2 : 0);
    // The panel holds no state of its own: its content follows the record.
    while (QLayoutItem *item = m_columna->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once: it lives until the event loop deletes it.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item to the caller but leaves the widget with its parent, so
        // the two are disposed of separately.
        delete item;
    }
    // The buttons in these lists have just been marked for deletion. Clearing here keeps the
    // accessors from handing out dead pointers, also when a branch below returns without making
    // new buttons.
    m_exports.clear();
    m_boletas.clear();
    // Loading is tested before the record, so a record still held from before is not shown during
    // a load.
    if (m_controller.loadingDeclaracion()) {
        m_columna->addWidget(new CircularProgressIndicator(36, 4.0, m_contenido), 0, Qt::AlignHCenter);
        mostrarNuevos();
        return;
    }
    // A reference into the controller, good for this synchronous build. Code that suspends, as
    // exportar() does, has to copy what it takes from it.
    const std::optional<DeclaracionPeriodo> &d = m_controller.declaracion();
    if (!d) {
        QLabel *vacio = textoDeclaracion(m_contenido, QStringLiteral("DeclaracionVacia"), 14, 500, true);
        vacio->setText(QStringLiteral("Selecciona un período y genera la liquidación\npara ver los datos de declaración."));
        vacio->setAlignment(Qt::AlignCenter);
        vacio->setContentsMargins(24, 24, 24, 24);
        m_columna->addWidget(vacio);
        mostrarNuevos();
        return;
    }
    const bool angosto = !KorvanTheme::windowWidthAtLeast(this, 600);

    // The package checklist.
    auto *pasos = new QWidget(m_contenido);
    auto *pr = new QHBoxLayout(pasos);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->setSpacing(10);
    struct Paso
    {
        QString titulo;
        qint64 cantidad;
        QString unidad;
        QString sin;
        QString icono;
    };
    // The counts come from the whole record, not from the copy narrowed by the search, so typing a
    // search leaves the checklist as it is.
    const Paso lista[] = {{"PLAME", d->plame0601.cantidad, " persona(s)", "Sin datos", "badge_outlined"},
                          {"Renta 4ta", d->renta4ta.cantidad, " persona(s)", "Sin RH", "receipt_outlined"},
                          {"T-Registro", d->tRegistroPendientes.cantidad, " movimiento(s)", QString::fromUtf8("Sin altas/ceses"),
                           "how_to_reg_outlined"}};
    for (const Paso &p : lista) {
        // One test drives the colour, the subtitle and the mark. For the first card a count of 3
        // reads "3 persona(s)" in green with a check, and 0 reads "Sin datos" in red with a cross.
        const bool hecho = p.cantidad > 0;
        const QColor tinte = hecho ? QColor(0x38, 0x8E, 0x3C) : QColor(0xD3, 0x2F, 0x2F);
        auto *card = new TarjetaTono(tinte, pasos);
        card->setObjectName(QStringLiteral("DeclaracionPaso"));
        auto *cc = new QVBoxLayout(card);
        cc->setContentsMargins(8, 10, 8, 10);
        cc->setSpacing(4);
        const int icono = angosto ? 18 : 22;
        auto *ic = new QLabel(card);
        ic->setPixmap(MaterialIcons::icon(p.icono, tinte).pixmap(icono, icono));
        cc->addWidget(ic, 0, Qt::AlignHCenter);
        QLabel *t = textoPlanilla(card, QStringLiteral("DeclaracionPasoTitulo"), angosto ? 12 : 14, 800);
        t->setText(p.titulo);
        t->setAlignment(Qt::AlignCenter);
        // Ignoring the text's own width lets the equal stretches below give all cards the same
        // width; otherwise a long title would widen its card and push the others.
        t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        t->setStyleSheet(QStringLiteral("color: %1;").arg(tinte.name()));
        cc->addWidget(t);
        QLabel *s = textoPlanilla(card, QStringLiteral("DeclaracionPasoSubtitulo"), angosto ? 11 : 12, 500);
        s->setText(hecho ? QString::number(p.cantidad) + p.unidad : p.sin);
        s->setAlignment(Qt::AlignCenter);
        s->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        s->setStyleSheet(QStringLiteral("color: %1;").arg(tinte.name()));
        cc->addWidget(s);
        auto *marca = new QLabel(card);
        marca->setPixmap(MaterialIcons::icon(hecho ? QStringLiteral("check_circle") : QStringLiteral("cancel"), tinte).pixmap(18, 18));
        cc->addWidget(marca, 0, Qt::AlignHCenter);
        pr->addWidget(card, 1);
    }
    m_columna->addWidget(pasos);

    // The two amounts: side by side from 600 px of panel.
    auto *montos = new QWidget(m_contenido);
    // The same threshold that adds 2 in seguirAncho(). If one changes, the other must too, or the
    // arrangement will not follow a resize.
    const bool lado = anchoContenido() >= 600;
    // The cast gives both branches of the conditional a common pointer type; two different layout
    // classes would not compile here.
    QBoxLayout *ml = lado ? static_cast<QBoxLayout *>(new QHBoxLayout(montos)) : new QVBoxLayout(montos);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(10);
    const struct
    {
        const char *etiqueta;
        const char *clave;
        const char *icono;
        QColor tono;
    } kpis[] = {{"Neto a pagar", "a_pagar", "account_balance_wallet_outlined", QColor(0x1B, 0x5E, 0x20)},
                {"Costo laboral", "costo_empresa", "work_outline", QColor(0x6A, 0x1B, 0x9A)}};
    for (const auto &k : kpis) {
        auto *card = new TarjetaTono(k.tono, montos);
        card->setObjectName(QStringLiteral("DeclaracionMonto"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        auto *ic = new QLabel(card);
        // The tones are dark, so the icon is lightened by a factor of 170 on a dark theme. A
        // factor of 100 leaves the colour unchanged.
        ic->setPixmap(MaterialIcons::icon(QString::fromLatin1(k.icono), k.tono.lighter(KorvanTheme::of(this).dark ? 170 : 100)).pixmap(26, 26));
        row->addWidget(ic);
        auto *tc = new QVBoxLayout;
        QLabel *e = textoDeclaracion(card, QStringLiteral("DeclaracionMontoEtiqueta"), 12, 600, true);
        e->setText(QString::fromUtf8(k.etiqueta));
        tc->addWidget(e);
        QLabel *v = textoPlanilla(card, QStringLiteral("DeclaracionMontoValor"), 18, 700);
        v->setText(formatAppCurrency(montoTotales(d->totales, QString::fromLatin1(k.clave)), QStringLiteral("PEN")));
        tc->addWidget(v);
        row->addLayout(tc, 1);
        ml->addWidget(card, 1);
    }
    m_columna->addWidget(montos);

    // The export bar.
    auto *barra = new QWidget(m_contenido);
    auto *flow = new KorvanFlowLayout(barra, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // The position in this list is the contract with exportar(), which derives the list again and
    // looks the index up. A button is therefore made for each entry, and one that can't be used is
    // disabled instead of left out.
    const QList<ExportDeclaracion> exports = exportsDeclaracion(*d);
    for (int i = 0; i < exports.size(); ++i) {
        const ExportDeclaracion &x = exports[i];
        auto *b = new QPushButton(x.boton, barra);
        b->setObjectName(QStringLiteral("DeclaracionExport%1").arg(i));
        const bool banco = x.tipo == ExportDeclaracion::Tipo::banco;
        setKorvanStyleVariant(b, banco ? KorvanStyleVariant::filledButton : KorvanStyleVariant::outlinedButton);
        b->setIcon(MaterialIcons::icon(banco ? QStringLiteral("account_balance") : QStringLiteral("download"),
                                       banco ? KorvanTheme::of(this).scheme.onPrimary : KorvanTheme::of(this).scheme.primary));
        b->setEnabled(x.habilitado);
        // Captures the index and not the entry, since x refers to a list that is gone by the time
        // of the click.
        connect(b, &QPushButton::clicked, this, [this, i] { startDetached(exportar(i), kTagDeclaracion); });
        flow->addWidget(b);
        m_exports.append(b);
    }
    m_columna->addWidget(barra);
    m_columna->addWidget(guia(m_contenido));
    mostrarNuevos();
}

void DeclaracionPeriodoPanel::mostrarNuevos()
{
    // A layout shows the widgets it takes only later, from the event loop.
    for (int i = 0; i < m_columna->count(); ++i) {
        // Only direct members of the column need this; their children appear with them. The
        // replaced widgets were taken out of the layout before, so they are not shown again.
        if (QWidget *w = m_columna->itemAt(i)->widget())
            w->show();
    }
}

// Needs a record in the controller, since it dereferences the optional unchecked; reconstruir()
// calls it after that test. It returns the finished card and appends the payslip buttons to
// m_boletas as it goes.
QWidget *DeclaracionPeriodoPanel::guia(QWidget *parent)
{
    // The one place where the search applies. This is a local copy, so whatever a click handler
    // needs from it must be captured by value.
    const DeclaracionPeriodo d = declaracionFiltrada(*m_controller.declaracion(), m_busqueda);
    const bool angosto = !KorvanTheme::windowWidthAtLeast(this, 600);
    auto *card = new CajaPlanilla(&coloresGuia, 14, parent);
    card->setObjectName(QStringLiteral("DeclaracionGuia"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(8);
    QLabel *titulo = textoPlanilla(card, QStringLiteral("DeclaracionGuiaTitulo"), 15, 700);
    titulo->setText(QStringLiteral("Guía de declaración — Personal"));
    col->addWidget(titulo);
    // This helper and the ones after it append to the card's column, so the order of the calls is
    // the order on screen. They capture by reference, which holds because they are called only
    // before this function returns.
    const auto seccion = [&](const QString &texto) {
        auto *linea = new QFrame(card);
        linea->setFrameShape(QFrame::HLine);
        linea->setObjectName(QStringLiteral("DeclaracionDivisor"));
        col->addWidget(linea);
        QLabel *l = textoPlanilla(card, QStringLiteral("DeclaracionSeccion"), angosto ? 12 : 13, 800);
        l->setText(texto);
        col->addWidget(l);
    };
    const auto subtitulo = [&](const QString &texto) {
        QLabel *l = textoDeclaracion(card, QStringLiteral("DeclaracionSubtitulo"), 11, 600, true);
        l->setText(texto);
        col->addWidget(l);
    };
    const auto pista = [&](const QString &texto) {
        QLabel *l = textoDeclaracion(card, QStringLiteral("DeclaracionPista"), 12, 500, true);
        l->setText(texto);
        l->setWordWrap(true);
        col->addWidget(l);
    };
    const auto casilla = [&](const CasillaItem &item) { col->addWidget(new FilaCasilla(item, angosto, card)); };

    seccion(QStringLiteral("PLAME / PDT 0601"));
    // Box totals are shown even when the count of people is 0; the hint appears only when both are
    // absent.
    if (d.plame0601.cantidad != 0 || !d.plame0601.totalesCasillas.isEmpty()) {
        for (const GrupoCasillas &g : gruposCasillas(d.plame0601.totalesCasillas)) {
            subtitulo(g.titulo);
            for (const CasillaItem &item : g.filas)
                casilla(item);
        }
        // When the list is empty, as a search may leave it, the heading goes along with the rows.
        if (!d.plame0601.items.isEmpty()) {
            subtitulo(QStringLiteral("BOLETAS PDF"));
            for (const QJsonObject &item : d.plame0601.items) {
                auto *fila = new QWidget(card);
                auto *row = new QHBoxLayout(fila);
                row->setContentsMargins(0, 0, 0, 0);
                QLabel *nombre = textoPlanilla(fila, QStringLiteral("BoletaNombre"), 12, 600);
                const QString n = textoItem(item, "nombre_completo");
                nombre->setText(n.isEmpty() ? QStringLiteral("—") : n);
                // A long name is cut at the space left over and doesn't widen the row, which would
                // push the download button out.
                nombre->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                row->addWidget(nombre, 1);
                const QJsonValue idv = item.value(QStringLiteral("id_trabajador"));
                // The id may arrive as a number or as text: 12.0 and "12" both become 12. A
                // missing or unparsable id becomes 0, and the button below is then disabled.
                const qint64 id = idv.isDouble() ? qint64(std::trunc(idv.toDouble())) : textoItem(item, "id_trabajador").toLongLong();
                const QString documento = textoItem(item, "numero_documento");
                auto *b = new QPushButton(QStringLiteral("Descargar boleta"), fila);
                b->setObjectName(QStringLiteral("DeclaracionBoleta"));
                setKorvanStyleVariant(b, KorvanStyleVariant::textButton);
                b->setIcon(MaterialIcons::icon(QStringLiteral("picture_as_pdf_outlined"), KorvanTheme::of(this).scheme.primary));
                b->setEnabled(id > 0);
                connect(b, &QPushButton::clicked, this,
                        [this, id, documento] { startDetached(descargarBoleta(id, documento), kTagDeclaracion); });
                row->addWidget(b);
                col->addWidget(fila);
                m_boletas.append(b);
            }
        }
    } else {
        pista(QStringLiteral("Sin personal en planilla para este período."));
    }
    seccion(QStringLiteral("RENTA 4TA / RH"));
    if (d.renta4ta.cantidad != 0) {
        // The last value marks the row as highlighted: of the three, just the net amount gets the
        // violet accent and the bold label.
        casilla({QStringLiteral("HON"), QStringLiteral("Total honorarios"), d.renta4ta.totalHonorarios, false});
        casilla({QStringLiteral("RET"), QStringLiteral("Total retención 4ta"), d.renta4ta.totalRetencion, false});
        casilla({QStringLiteral("NET"), QStringLiteral("Total neto"), d.renta4ta.totalNeto, true});
    } else {
        pista(QStringLiteral("Sin recibos por honorarios en el período."));
    }
    seccion(QStringLiteral("LOCACIÓN / COMPROBANTES"));
    if (d.locacion.cantidad != 0)
        casilla({QStringLiteral("SRV"), QStringLiteral("Total monto del servicio"), d.locacion.totalMonto, true});
    else
        pista(QStringLiteral("Sin locaciones en el período."));
    seccion(QStringLiteral("T-REGISTRO (ALTAS / CESES)"));
    if (d.tRegistroPendientes.cantidad != 0) {
        // Builds one row for a hire or a leaving. The caller names the key of the date, because
        // the two lists keep it under different ones: fecha_ingreso and fecha_cese.
        const auto persona = [&](const QString &clase, const QColor &color, const QJsonObject &o, const char *fecha) {
            auto *fila = new QWidget(card);
            fila->setObjectName(QStringLiteral("DeclaracionPersona"));
            auto *row = new QHBoxLayout(fila);
            row->setContentsMargins(0, 0, 0, 0);
            QLabel *badge = textoPlanilla(fila, QStringLiteral("PersonaClase"), 10, 800);
            badge->setText(clase);
            QColor fill = color;
            fill.setAlphaF(0.14);
            QColor borde = color;
            borde.setAlphaF(0.4);
            // The fill and border are written in the eight-digit form because the plain name()
            // drops the alpha, and both would turn out as solid as the text.
            badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 6px; padding: 1px 6px;")
                                     .arg(color.name(), fill.name(QColor::HexArgb), borde.name(QColor::HexArgb)));
            row->addWidget(badge);
            QLabel *n = textoPlanilla(fila, QStringLiteral("PersonaNombre"), 12, 600);
            const QString nombre = textoItem(o, "nombre_completo");
            n->setText(nombre.isEmpty() ? QStringLiteral("—") : nombre);
            n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(n, 1);
            QLabel *f = textoDeclaracion(fila, QStringLiteral("PersonaFecha"), 12, 500, true);
            const QString dia = textoItem(o, fecha);
            f->setText(dia.isEmpty() ? QStringLiteral("—") : dia);
            row->addWidget(f);
            col->addWidget(fila);
        };
        for (const QJsonObject &a : d.tRegistroPendientes.altas)
            persona(QStringLiteral("ALTA"), QColor(0x00, 0x89, 0x7B), a, "fecha_ingreso");
        for (const QJsonObject &c : d.tRegistroPendientes.ceses)
            persona(QStringLiteral("CESE"), QColor(0xFF, 0x00, 0x00), c, "fecha_cese");
    } else {
        pista(QStringLiteral("Sin altas/ceses de planilla en este período."));
    }
    return card;
}

// Runs one export from click to saved file. Without a period the user gets a warning; without a
// record, or with an index outside the current list, it ends silently. The rest runs inside
// runOperation, whose options turn a failure into a message.
QCoro::Task<void> DeclaracionPeriodoPanel::exportar(int indice)
{
    const std::optional<DeclaracionPeriodo> &d = m_controller.declaracion();
    const QString periodo = m_controller.periodoSeleccionado().value_or(QString());
    if (periodo.isEmpty()) {
        MirethFeedback::warning(QStringLiteral("Selecciona un período"));
        co_return;
    }
    if (!d)
        co_return;
    // Derived again because the record may have changed since the bar was built; the range check
    // that follows covers a list that has become shorter.
    const QList<ExportDeclaracion> exports = exportsDeclaracion(*d);
    if (indice < 0 || indice >= exports.size())
        co_return;
    // A copy, since the list is local and the controller may replace its record while the download
    // is suspended.
    const ExportDeclaracion x = exports.at(indice);
    const AliveGuard alive(this);
    PlanillasController *c = &m_controller;
    QPointer<QWidget> pantalla(this);
    // The outer lambda is no coroutine; it starts the inner one and passes the values as
    // parameters. Parameters are copied into the coroutine's frame, whereas captures would live in
    // the lambda object and be lost if that went first.
    std::function<QCoro::Task<bool>()> work = [c, x, periodo, pantalla]() -> QCoro::Task<bool> {
        return [](PlanillasController *ctrl, ExportDeclaracion e, QString p, QPointer<QWidget> host) -> QCoro::Task<bool> {
            // The bank file depends on the period alone; the other exports also name their family.
            QCoro::Task<QByteArray> bajando = e.tipo == ExportDeclaracion::Tipo::banco ? ctrl->downloadArchivoBanco(p)
                                                                                       : ctrl->downloadExportDeclaracion(p, e.familia);
            QByteArray bytes = co_await std::move(bajando);
            // The panel can be destroyed during the download, and the QPointer is then null. The
            // bytes are dropped, as there is no host left to pass on for saving.
            if (!host)
                co_return false;
            QCoro::Task<bool> guardando = guardarArchivoPlanillas(host, std::move(bytes), e.tituloDialogo, e.nombreArchivo(p));
            co_return co_await std::move(guardando);
        }(c, x, periodo, pantalla);
    };
    OperationOptions options;
    // words makes the text from the exception and showFailure displays it. The outcome awaited at
    // the end is therefore not inspected.
    options.words = [](const std::exception_ptr &e) { return operationFriendlyText(e); };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    QCoro::Task<OperationOutcome<bool>> running = runOperation<bool>(alive, options, work);
    co_await std::move(running);
}

// Follows the same path as exportar() for one worker's payslip, but ends without a message when
// the period is empty or the id isn't positive. The document number serves only to build the file
// name.
QCoro::Task<void> DeclaracionPeriodoPanel::descargarBoleta(qint64 idTrabajador, QString documento)
{
    const QString periodo = m_controller.periodoSeleccionado().value_or(QString());
    if (periodo.isEmpty() || idTrabajador <= 0)
        co_return;
    const AliveGuard alive(this);
    PlanillasController *c = &m_controller;
    QPointer<QWidget> pantalla(this);
    std::function<QCoro::Task<bool>()> work = [c, periodo, idTrabajador, documento, pantalla]() -> QCoro::Task<bool> {
        return [](PlanillasController *ctrl, QString p, qint64 id, QString doc, QPointer<QWidget> host) -> QCoro::Task<bool> {
            QCoro::Task<QByteArray> bajando = ctrl->downloadBoleta(p, id);
            QByteArray bytes = co_await std::move(bajando);
            // Checked after the wait and before the save, for the same reason as in exportar():
            // the panel may have gone meanwhile.
            if (!host)
                co_return false;
            QCoro::Task<bool> guardando = guardarArchivoPlanillas(host, std::move(bytes), QStringLiteral("Guardar boleta"),
                                                                  nombreArchivoBoleta(p, doc));
            co_return co_await std::move(guardando);
        }(c, periodo, idTrabajador, documento, pantalla);
    };
    OperationOptions options;
    options.words = [](const std::exception_ptr &e) { return operationFriendlyText(e); };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    QCoro::Task<OperationOutcome<bool>> running = runOperation<bool>(alive, options, work);
    co_await std::move(running);
}
