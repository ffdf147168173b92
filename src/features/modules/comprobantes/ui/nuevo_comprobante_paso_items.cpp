/*
 * Shows the lines of a voucher as editable cards, followed by a balance section and an attachment
 * field. The state owns the lines; a card remembers its line's uid, and its callbacks look up the
 * current index when they run, because indices shift as lines come and go. Each change of the
 * state runs refrescar(), which first matches the cards to the lines, then fills them by index,
 * then updates the summary and the attachment. The attachment flow has a changed signal of its own
 * that redraws only the attachment field. Crossing the width threshold turns the number rows and
 * refreshes too.
 */
#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_items.h"

#include "core/formatting/app_format.h"
#include "features/finance/ui/finanzas_adjunto_field.h"
#include "features/general/ui/material_descripcion_field.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_adjunto_flujo.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_cuadre_card.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_piezas.h"
#include "theme/korvan_style_hooks.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/korvan_panels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace nuevo_comprobante_ui;

namespace {

using nuevo_comprobante_numeros::kCentimo;

// Lowers a line's suggestion flag when the user taps its description.
class TapDescripcion : public QObject
{
public:
    // The parent owns the filter, so it lives as long as the object given here and needs no
    // deletion by hand.
    TapDescripcion(QObject *parent, std::function<void()> alTocar) : QObject(parent), m_alTocar(std::move(alTocar)) {}

protected:
    // Only listens: after the callback the event goes on to the base class, which does not consume
    // it, so the watched widget still gets its press.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            m_alTocar();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_alTocar;
};

// lado is the side of the square button, and the icon is 2 pixels smaller: 32 gives an icon of 30.
// The button takes no focus, so a tap on it leaves the focus where it was, for example in a line's
// quantity.
QToolButton *botonIcono(QWidget *parent, const QString &icono, const QString &tooltip, int lado)
{
    auto *b = new QToolButton(parent);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setFixedSize(lado, lado);
    b->setIconSize(QSize(lado - 2, lado - 2));
    b->setFocusPolicy(Qt::NoFocus);
    // The colour depends on whether the button is enabled at the moment this callback runs.
    followKorvanTheme(b, [b, icono] {
        const KorvanThemeData t = KorvanTheme::of(b);
        QColor c = b->isEnabled() ? t.scheme.primary : t.scheme.onSurfaceVariant;
        if (!b->isEnabled())
            c.setAlphaF(0.38);
        b->setIcon(MaterialIcons::icon(icono, c));
    });
    return b;
}

// Picks the icon's colour again by the same rule as botonIcono(), for use right after a button is
// enabled or disabled, when no theme change would run the callback there.
void repintarIcono(QToolButton *b, const QString &icono)
{
    const KorvanThemeData t = KorvanTheme::of(b);
    QColor c = b->isEnabled() ? t.scheme.primary : t.scheme.onSurfaceVariant;
    if (!b->isEnabled())
        c.setAlphaF(0.38);
    b->setIcon(MaterialIcons::icon(icono, c));
}

} // namespace

// The first refrescar() comes last because it needs the line layout to insert cards into, and the
// attachment flow and field to ask for and show their condition.
NuevoComprobantePasoItems::NuevoComprobantePasoItems(NuevoComprobanteSheetState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    m_columna = new QVBoxLayout(this);
    m_columna->setContentsMargins(0, 0, 0, 0);
    m_columna->setSpacing(22);

    // ---- Ítems ----
    auto *cuerpo = new QWidget;
    auto *cuerpoCol = new QVBoxLayout(cuerpo);
    cuerpoCol->setContentsMargins(0, 0, 0, 0);
    cuerpoCol->setSpacing(10);
    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(8);
    m_atras = botonIcono(cuerpo, QStringLiteral("arrow_back_rounded"), QStringLiteral("Atrás"), 32);
    m_atras->setObjectName(QStringLiteral("nuevoComprobanteItemsAtras"));
    connect(m_atras, &QToolButton::clicked, this, [this] {
        // The action is looked up at the click, so it can be set after construction; while it is
        // empty a click does nothing.
        if (m_accionAtras)
            m_accionAtras();
    });
    cabecera->addWidget(m_atras);
    cabecera->addStretch(1);
    m_unSolo = new QPushButton(cuerpo);
    m_unSolo->setObjectName(QStringLiteral("nuevoComprobanteUnSoloItem"));
    // Inside a dialog a push button is an auto-default one, and Enter in a field could then
    // trigger it.
    m_unSolo->setAutoDefault(false);
    setKorvanStyleVariant(m_unSolo, KorvanStyleVariant::textButton);
    connect(m_unSolo, &QPushButton::clicked, this, [this] { m_state.usarUnSoloItem(); });
    cabecera->addWidget(m_unSolo);
    m_agregar = new QPushButton(cuerpo);
    m_agregar->setObjectName(QStringLiteral("nuevoComprobanteAgregarItem"));
    m_agregar->setAutoDefault(false);
    setKorvanStyleVariant(m_agregar, KorvanStyleVariant::filledButton);
    connect(m_agregar, &QPushButton::clicked, this, [this] { m_state.agregarDetalle(); });
    cabecera->addWidget(m_agregar);
    // One callback colours the icons of both buttons, so it is registered after both have been
    // created.
    followKorvanTheme(m_agregar, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        m_unSolo->setIcon(MaterialIcons::icon(QStringLiteral("auto_fix_high_rounded"), t.scheme.primary));
        m_agregar->setIcon(MaterialIcons::icon(QStringLiteral("add_rounded"), t.scheme.onPrimary));
    });
    cuerpoCol->addLayout(cabecera);

    // The distribution summary: free lines, their count, and the balance.
    m_resumen = new QFrame(cuerpo);
    m_resumen->setObjectName(QStringLiteral("nuevoComprobanteResumenDistribucion"));
    followKorvanTheme(m_resumen, [r = m_resumen] {
        const KorvanThemeData t = KorvanTheme::of(r);
        r->setStyleSheet(
            QStringLiteral("QFrame#nuevoComprobanteResumenDistribucion { border: 1px solid %1; border-radius: 12px; }")
                .arg(korvan_color::cssColor(t.scheme.outlineVariant)));
    });
    auto *resumenCol = new QVBoxLayout(m_resumen);
    resumenCol->setContentsMargins(12, 10, 12, 10);
    resumenCol->setSpacing(8);
    auto *resumenFila = new QHBoxLayout;
    resumenFila->addWidget(statResumen(m_resumen, QStringLiteral("Asignado"), m_asignado, Qt::AlignLeft, false), 1);
    m_cuenta = etiqueta(m_resumen, QString(), [](const KorvanThemeData &t) {
        return t.text.labelMedium.withWeight(700).withColor(t.scheme.onSecondaryContainer);
    });
    m_cuenta->setWordWrap(false);
    m_cuenta->setAlignment(Qt::AlignCenter);
    followKorvanTheme(m_cuenta, [c = m_cuenta] {
        const KorvanThemeData t = KorvanTheme::of(c);
        c->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 2px 10px; }")
                             .arg(korvan_color::cssColor(t.scheme.secondaryContainer)));
    });
    resumenFila->addWidget(m_cuenta, 0, Qt::AlignCenter);
    resumenFila->addWidget(statResumen(m_resumen, QStringLiteral("Saldo"), m_saldo, Qt::AlignRight, true), 1);
    resumenCol->addLayout(resumenFila);
    m_barra = barraFina(m_resumen);
    resumenCol->addWidget(m_barra);
    cuerpoCol->addWidget(m_resumen);

    // Holds line cards and nothing else, so a card's position in this layout can be the index of
    // its line.
    m_columnaLineas = new QVBoxLayout;
    m_columnaLineas->setSpacing(10);
    cuerpoCol->addLayout(m_columnaLineas);
    m_columna->addWidget(FinanzasSheetTheme::groupedSection(this, cuerpo, QStringLiteral("list_alt_rounded"),
                                                           QStringLiteral("Ítems")));

    // ---- Cuadre ----
    m_cuadre = new NuevoComprobanteCuadreCard(m_state);
    m_columna->addWidget(FinanzasSheetTheme::groupedSection(this, m_cuadre, QStringLiteral("balance_rounded"),
                                                           QStringLiteral("Cuadre")));

    // ---- Adjunto ----
    m_flujo = new NuevoComprobanteAdjuntoFlujo(m_state, this);
    m_adjunto = new FinanzasAdjuntoField(FinanzasAdjuntoFieldConfig{});
    m_adjunto->setObjectName(QStringLiteral("nuevoComprobanteAdjunto"));
    m_columna->addWidget(FinanzasSheetTheme::groupedSection(this, m_adjunto, QStringLiteral("cloud_upload_outlined"),
                                                           QStringLiteral("Adjunto")));
    m_columna->addStretch(1);

    connect(&m_state, &NuevoComprobanteSheetState::changed, this, [this] { refrescar(); });
    // Takes the focus away from whichever description editor has it when the state reports that
    // the suggestions were suppressed.
    connect(&m_state, &NuevoComprobanteSheetState::sugerenciasSuprimidas, this, [this] {
        for (const Linea &l : std::as_const(m_lineas)) {
            if (l.descripcion->editor()->hasFocus())
                l.descripcion->editor()->clearFocus();
        }
    });
    connect(m_flujo, &NuevoComprobanteAdjuntoFlujo::changed, this, [this] { refrescarAdjunto(); });
    refrescar();
}

void NuevoComprobantePasoItems::setSuspenderMetricas(
    std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()>)> suspender)
{
    m_flujo->setSuspender(std::move(suspender));
}

// Turns a card's lasting uid into the line's present index. With uids 7, 9 and 12, removing 9
// moves 12 from index 2 to 1. The result is -1 when the line no longer exists, which a handler can
// meet because a removed card is deleted later than its line.
int NuevoComprobantePasoItems::indiceDe(quint64 uid) const
{
    const QList<NuevoComprobanteLinea> &d = m_state.detalle();
    for (int i = 0; i < d.size(); ++i) {
        if (d[i].uid == uid)
            return i;
    }
    return -1;
}

// Builds the widgets of one card and connects them, but leaves most values blank for refrescar()
// to fill. The lambdas capture the uid and not an index, which would point at another line after a
// removal. The returned struct carries pointers to the widgets, so copying it does not copy a
// card.
NuevoComprobantePasoItems::Linea NuevoComprobantePasoItems::crearLinea(quint64 uid)
{
    Linea l;
    l.uid = uid;
    auto *cuerpo = new QWidget;
    auto *col = new QVBoxLayout(cuerpo);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(8);
    l.numero = etiqueta(cuerpo, QString(), [](const KorvanThemeData &t) {
        return t.text.labelMedium.withWeight(700).withColor(t.scheme.onPrimaryContainer);
    });
    l.numero->setWordWrap(false);
    l.numero->setAlignment(Qt::AlignCenter);
    l.numero->setFixedSize(24, 24);
    followKorvanTheme(l.numero, [n = l.numero] {
        const KorvanThemeData t = KorvanTheme::of(n);
        n->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; }")
                             .arg(korvan_color::cssColor(t.scheme.primaryContainer)));
    });
    cabecera->addWidget(l.numero);
    l.chip = new QLabel(cuerpo);
    l.chip->setFixedSize(30, 22);
    l.chip->setAlignment(Qt::AlignCenter);
    cabecera->addWidget(l.chip);
    cabecera->addStretch(1);
    l.importe = etiqueta(cuerpo, QString(), valorFuerte);
    l.importe->setWordWrap(false);
    l.importe->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cabecera->addWidget(l.importe);
    l.quitar = botonIcono(cuerpo, QStringLiteral("close_rounded"), QStringLiteral("Quitar"), 28);
    connect(l.quitar, &QToolButton::clicked, this, [this, uid] { m_state.quitarDetalle(indiceDe(uid)); });
    cabecera->addWidget(l.quitar);
    col->addLayout(cabecera);

    l.clasificador = etiqueta(cuerpo, QString(), leyenda);
    l.clasificador->setWordWrap(false);
    col->addWidget(l.clasificador);

    MaterialDescripcionCatalogoOverlayField::Options o;
    o.labelText = QStringLiteral("Descripción");
    o.minLines = m_amplio ? 1 : 2;
    o.maxLines = m_amplio ? 3 : 4;
    o.optionMaxLines = 4;
    o.listMaxHeight = 280;
    o.enterPicksHighlighted = true;
    // Asks the state at each call, so the options follow the line's current position and data.
    o.matcher = [this, uid](const QString &texto) {
        return m_state.opcionesDescripcionFiltradasParaLinea(indiceDe(uid), texto);
    };
    l.descripcion = new MaterialDescripcionCatalogoOverlayField(o, {}, QString(), cuerpo);
    // The field grows with its lines; a bar beside a short text only crowds it.
    l.descripcion->editor()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l.descripcion->editor()->installEventFilter(new TapDescripcion(l.descripcion, [this, uid] {
        m_state.reabrirSugerenciasDescripcion(indiceDe(uid));
    }));
    MaterialDescripcionCatalogoOverlayField *campo = l.descripcion;
    // A picked text goes in through the state's programmatic route and not through
    // setDescripcion(), which is kept for typing. The focus is dropped afterwards, as the choice
    // ends the edit.
    connect(campo, &MaterialDescripcionCatalogoOverlayField::picked, this, [this, uid, campo](const QString &t) {
        m_state.asignarDescripcionProgramatica(indiceDe(uid), t);
        campo->editor()->clearFocus();
    });
    connect(campo, &MaterialDescripcionCatalogoOverlayField::changed, this, [this, uid, campo] {
        const int i = indiceDe(uid);
        // Three cases are not a user's edit: the line is gone, the state is assigning a
        // description itself, or the text equals what the state holds, as when refrescar() writes
        // it. The index test has to stay first, since the last test reads the list at that index.
        if (i < 0 || m_state.asignandoDescripcion() || campo->text() == m_state.detalle()[i].descripcion)
            return;
        // The user's own edit opens the suggestions again.
        m_state.reabrirSugerenciasDescripcion(i);
        m_state.setDescripcion(i, campo->text());
        // Comes last so that the matcher, which asks the state, runs against a line that already
        // has the new text.
        campo->refreshOptions();
    });
    col->addWidget(campo);

    // Starts in the direction for the current width, because aplicarAncho() turns rows only when
    // the threshold is crossed.
    l.numeros = new QBoxLayout(m_amplio ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    l.numeros->setSpacing(8);
    auto *stepper = new QWidget;
    auto *stepperCol = new QVBoxLayout(stepper);
    stepperCol->setContentsMargins(0, 0, 0, 0);
    stepperCol->setSpacing(0);
    l.mas = botonIcono(stepper, QStringLiteral("add_rounded"), QStringLiteral("Sumar 0,001"), 22);
    l.menos = botonIcono(stepper, QStringLiteral("remove_rounded"), QStringLiteral("Restar 0,001"), 22);
    stepperCol->addWidget(l.mas);
    stepperCol->addWidget(l.menos);
    // The last argument counts thousandths, so one click moves the quantity by 0.001 up or down.
    connect(l.mas, &QToolButton::clicked, this, [this, uid] { m_state.nudgeCantidadMilesimo(indiceDe(uid), 1); });
    connect(l.menos, &QToolButton::clicked, this, [this, uid] { m_state.nudgeCantidadMilesimo(indiceDe(uid), -1); });
    l.cantidad = new KorvanQuantityField(
        {.label = QStringLiteral("Cantidad"), .rule = NuevoComprobanteSheetState::reglaCantidad(), .suffixIcon = stepper},
        cuerpo);
    l.cantidad->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(l.cantidad->edit(), &QLineEdit::textEdited, this,
            [this, uid](const QString &t) { m_state.setCantidadTexto(indiceDe(uid), t); });
    l.numeros->addWidget(l.cantidad, 1);
    l.unitario = new KorvanMoneyField({.label = QStringLiteral("Unitario"), .rule = NuevoComprobanteSheetState::reglaUnitario()},
                                      cuerpo);
    l.unitario->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(l.unitario->edit(), &QLineEdit::textEdited, this,
            [this, uid](const QString &t) { m_state.setUnitarioTexto(indiceDe(uid), t); });
    l.numeros->addWidget(l.unitario, 1);
    col->addLayout(l.numeros);

    // The card is made without a parent and gets one when reconstruirSiCambio() inserts it in the
    // layout.
    l.card = KorvanPanels::serviciosGlassCard(nullptr, cuerpo, QMargins(14, 12, 14, 12), 16, false);
    l.card->setObjectName(QStringLiteral("nuevoComprobanteLinea"));
    return l;
}

void NuevoComprobantePasoItems::reconstruirSiCambio()
{
    const QList<NuevoComprobanteLinea> &d = m_state.detalle();
    bool igual = d.size() == m_lineas.size();
    // igual is part of the loop condition, so lists of different length skip the loop and m_lineas
    // is not read past its end.
    for (int i = 0; igual && i < d.size(); ++i)
        igual = d[i].uid == m_lineas[i].uid;
    if (igual)
        return;
    // Cards of lines that stay are kept (focus and caret with them).
    QList<Linea> nuevas;
    for (const NuevoComprobanteLinea &linea : d) {
        auto it = std::find_if(m_lineas.begin(), m_lineas.end(), [&](const Linea &l) { return l.uid == linea.uid; });
        if (it != m_lineas.end()) {
            nuevas.append(*it);
            // Erased only after its copy is stored, since erasing makes the iterator invalid. What
            // remains in m_lineas after the loop is exactly the cards whose lines are gone.
            m_lineas.erase(it);
        } else {
            nuevas.append(crearLinea(linea.uid));
        }
    }
    for (const Linea &vieja : std::as_const(m_lineas)) {
        // Hidden at once because the deletion waits for the event loop. It has to wait: this can
        // run inside the click of the card's own remove button, which must still exist when its
        // handler returns.
        vieja.card->hide();
        vieja.card->deleteLater();
    }
    m_lineas = nuevas;
    // Inserting a widget the layout already holds moves it. Going from the front, each card lands
    // at its line's index, and cards waiting for deletion are pushed behind them.
    for (int i = 0; i < m_lineas.size(); ++i)
        m_columnaLineas->insertWidget(i, m_lineas[i].card);
}

void NuevoComprobantePasoItems::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    aplicarAncho();
}

// Acts only when the width crosses kAnchoAmplio. The refresh is needed because the captions of the
// two header buttons depend on m_amplio as well.
void NuevoComprobantePasoItems::aplicarAncho()
{
    const bool amplio = width() >= kAnchoAmplio;
    if (amplio == m_amplio)
        return;
    m_amplio = amplio;
    for (const Linea &l : std::as_const(m_lineas))
        l.numeros->setDirection(amplio ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    refrescar();
}

// The cards have to be matched first: the loop below uses one index for both m_lineas and the
// state's lines, which holds only while the two lists have the same length and order.
void NuevoComprobantePasoItems::refrescar()
{
    reconstruirSiCambio();
    const NuevoComprobanteSheetState &s = m_state;
    const QList<NuevoComprobanteLinea> &d = s.detalle();
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool fijo = s.detalleMultiGastoFijo();
    // A total of kCentimo or less counts as no total, which hides the mode chips and the summary.
    const bool conTotal = s.totalComprobante() > kCentimo;
    const bool varias = d.size() >= 2;
    const bool ocupado = s.busy().busy() || s.subiendoAdjunto() || m_flujo->ocupado();
    m_columna->setSpacing(width() >= 720 ? 22 : 16);

    m_atras->setVisible(s.esBorradorEnEdicion() && s.paso() == NuevoComprobantePaso::items);
    m_atras->setEnabled(!ocupado);
    // In the narrow form the button shows only its icon, and the tooltip still says what it does.
    m_unSolo->setText(m_amplio ? QStringLiteral("1 ítem") : QString());
    m_unSolo->setToolTip(QStringLiteral("1 ítem"));
    m_unSolo->setEnabled(!fijo);
    m_agregar->setText(m_amplio ? QStringLiteral("Agregar") : QString());
    m_agregar->setToolTip(QStringLiteral("Agregar ítem"));
    m_agregar->setEnabled(!fijo);

    for (int i = 0; i < m_lineas.size(); ++i) {
        const Linea &v = m_lineas[i];
        const NuevoComprobanteLinea &l = d[i];
        ponerTexto(v.numero, QString::number(i + 1));
        // A focused editor that already shows the line's text is left alone, so the refresh set
        // off by a keystroke does not rewrite the text under the caret. Any other editor, or one
        // whose text differs, takes the state's value.
        if (!v.descripcion->editor()->hasFocus() || v.descripcion->text() != l.descripcion)
            v.descripcion->setText(l.descripcion);
        ponerEdit(v.cantidad->edit(), l.cantidadTexto);
        ponerEdit(v.unitario->edit(), l.unitarioTexto);
        v.unitario->setCurrencyPrefix(s.moneda());
        const bool saldo = s.lineaUsaCalculoSaldoFijo(i);
        const std::optional<Decimal> b = s.importeSaldoFijoLinea(i);
        // Only a balance that exists and is down to kCentimo or less counts as used up; a line
        // without a balance does not.
        const bool agotada = b && *b <= kCentimo;
        v.cantidad->edit()->setPlaceholderText(saldo ? QStringLiteral("Ingresá cantidad · calcula precio")
                                                     : QStringLiteral("Libre · ej. 32 litros"));
        // A line priced from the balance, or one whose balance is used up, shows that balance,
        // with zero standing in for a missing one. Other lines show their own amount.
        ponerTexto(v.importe, formatAppCurrency(saldo || agotada ? b.value_or(Decimal()) : l.importeLinea(), s.moneda()));
        // The error colour comes first, so a balance line with nothing left is shown as an error
        // and not as a normal balance.
        const QColor colorImporte = agotada ? t.scheme.error : saldo ? t.scheme.primary : t.scheme.onSurface;
        t.text.titleSmall.withWeight(700).withColor(colorImporte).applyTo(v.importe);
        // The mode chip: a free amount, or the line that closes the total.
        const bool chip = conTotal && varias;
        v.chip->setVisible(chip);
        if (chip) {
            const bool cierra = !s.lineaEsLibre(i);
            const QColor fondo = cierra ? t.scheme.primaryContainer : t.scheme.surfaceContainerHighest;
            const QColor icono = cierra ? t.scheme.primary : t.scheme.onSurfaceVariant;
            v.chip->setPixmap(MaterialIcons::icon(cierra ? QStringLiteral("lock_outline_rounded") : QStringLiteral("tune_rounded"),
                                                  icono)
                                  .pixmap(14, 14));
            v.chip->setToolTip(cierra ? QStringLiteral("Cierra el total") : QStringLiteral("Importe libre"));
            v.chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 11px; }")
                                      .arg(korvan_color::cssColor(fondo)));
        }
        const QString clasificador = l.etiquetaClasificador().trimmed();
        // The text is cut to the card's width less 40, but never to less than 80: a card of 300
        // leaves 260, one of 100 leaves 80. The tooltip keeps the full text.
        ponerTexto(v.clasificador, QFontMetrics(v.clasificador->font())
                                       .elidedText(clasificador, Qt::ElideRight, std::max(80, v.card->width() - 40)));
        v.clasificador->setToolTip(clasificador);
        v.clasificador->setVisible(!clasificador.isEmpty());
        // A lone line cannot be removed, so the voucher keeps at least one as far as this button
        // goes.
        v.quitar->setVisible(varias && !s.esPagoComprobanteParaTodos() && !s.esPlanAgrupacionLibre());
        // Rounded to thousandths before comparing, so the button stops at one step: 0.002 can
        // still go down, while 0.001 cannot and so never reaches zero this way.
        const bool menos = nuevo_comprobante_numeros::redondearMilesimo(l.cantidad()) > nuevo_comprobante_numeros::kMilesimo;
        // The icon is coloured by the enabled state, so both change together, and only when the
        // state really differs.
        if (v.menos->isEnabled() != menos) {
            v.menos->setEnabled(menos);
            repintarIcono(v.menos, QStringLiteral("remove_rounded"));
        }
    }

    // The summary, with two lines or more against a total.
    m_resumen->setVisible(conTotal && varias);
    if (conTotal && varias) {
        const Decimal a = s.sumaImporteLineasLibres();
        // There may be no balance line. Then b is empty, the balance reads zero and the colour
        // stays the normal one, since nothing was used up.
        const std::optional<int> iSaldo = s.indiceLineaSaldo();
        const std::optional<Decimal> b = iSaldo ? s.importeSaldoFijoLinea(*iSaldo) : std::nullopt;
        const bool agotada = b && *b <= kCentimo;
        ponerTexto(m_asignado, formatAppCurrency(a, s.moneda()));
        ponerTexto(m_cuenta, QString::number(d.size()));
        ponerTexto(m_saldo, formatAppCurrency(b.value_or(Decimal()), s.moneda()));
        t.text.titleMedium.withWeight(700).withColor(agotada ? t.scheme.error : t.scheme.primary).applyTo(m_saldo);
        // The division relies on conTotal, which rules out a total of zero. Free lines adding up
        // to 75 of 100 give 750 on the bar, and a sum above the total stops at 1000.
        const double progreso = std::clamp(a.toDouble() / s.totalComprobante().toDouble(), 0.0, 1.0);
        m_barra->setValue(static_cast<int>(progreso * 1000));
        pintarBarraFina(m_barra, agotada ? t.scheme.error : t.scheme.primary);
    }
    refrescarAdjunto();
}

// Builds the field's configuration anew each time instead of changing the old one, so no entry or
// callback from an earlier state lingers. It holds at most one entry, and a blank file name counts
// as no attachment.
void NuevoComprobantePasoItems::refrescarAdjunto()
{
    const NuevoComprobanteSheetState &s = m_state;
    FinanzasAdjuntoFieldConfig c;
    const QString nombre = s.nombreArchivo().value_or(QString());
    if (!nombre.trimmed().isEmpty()) {
        FinanzasAdjuntoEntry e;
        e.nombre = nombre;
        if (!s.archivoBytes().isEmpty())
            e.thumbnailBytes = s.archivoBytes();
        // Opening is offered only when the state has something to open and an action was supplied;
        // otherwise the callback stays unset.
        if (s.tieneAdjuntoComprobanteAbierto() && m_abrirAdjunto)
            e.onOpen = m_abrirAdjunto;
        e.onRemove = [this] { m_state.quitarAdjunto(); };
        c.entries.append(e);
    }
    c.busy = s.guardando() || s.subiendoAdjunto() || m_flujo->ocupado();
    c.editable = true;
    // The picker and the hint appear only without an entry, so a new file can be chosen here after
    // the present one is removed.
    c.showPicker = c.entries.isEmpty();
    c.pickerLabel = QStringLiteral("Adjuntar");
    c.hint = c.entries.isEmpty() ? std::optional<QString>(QStringLiteral("Sin adjunto")) : std::nullopt;
    // A local copy of the pointer lets the callback capture the flow alone and not this view.
    NuevoComprobanteAdjuntoFlujo *flujo = m_flujo;
    c.onPick = [flujo]() { return flujo->pickFile(); };
    m_adjunto->setConfig(std::move(c));
}
