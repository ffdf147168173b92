/*
 * Builds the advanced options of the issuing form and keeps them in step with a controller that
 * holds their values. A user's edit is written to the controller, then cambio() redraws every
 * widget from it through refrescar() and tells the owner through the callback. Facts from outside
 * the panel, such as the issue date, the total and whether detraction applies, arrive through
 * setInputs(), which redraws without calling back. The handlers listen to signals that only user
 * actions emit, so a redraw does not trigger them; the legend's text box has no such signal and
 * relies on the m_sincronizando flag.
 */
#include "features/modules/facturacion/ui/facturar/emitir_comprobante_opciones_avanzadas_panel.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_avanzado_controller.h"
#include "features/modules/facturacion/ui/facturar/emitir_comprobante_vistas.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Opciones = QList<FacturacionEmisionAvanzadoOpcion>;

// Each pair is the visible text and the code stored as item data. With conCodigo, an option with
// code "01" and label "Venta" reads "01 · Venta"; without it, just "Venta". The code stays the
// data in both cases, and that is what the selection handlers read back.
QList<std::pair<QString, QVariant>> itemsDe(const Opciones &opciones, bool conCodigo)
{
    QList<std::pair<QString, QVariant>> items;
    for (const FacturacionEmisionAvanzadoOpcion &o : opciones)
        items.append({conCodigo ? o.codigo + QStringLiteral(" · ") + o.etiqueta : o.etiqueta, o.codigo});
    return items;
}

// A payment method has no separate code, so its text serves as both the label and the stored
// value.
QList<std::pair<QString, QVariant>> itemsMetodos()
{
    QList<std::pair<QString, QVariant>> items;
    for (const QString &m : EmitirComprobanteAvanzadoController::metodosPago())
        items.append({m, m});
    return items;
}

} // namespace


// The order matters: each group's body and its fields are made first, then the group that takes
// the body in, then the connections, which need every widget to exist, and last the first refresh.
EmitirComprobanteOpcionesAvanzadasPanel::EmitirComprobanteOpcionesAvanzadasPanel(
    EmitirComprobanteAvanzadoController &controller, std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("emitirComprobanteOpcionesAvanzadasPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // A switch row with its title, an optional hint, and the group's body when on.
    const auto grupoConSwitch = [this, column](QCheckBox *&sw, const QString &titulo, QLabel **hint,
                                               QWidget *cuerpo) {
        // Fills the member passed as `sw`, so the switch exists only after this call. A body made
        // earlier as a child of the panel is reparented to the group when it is added below the
        // switch row, and groups stack in the order of the calls.
        auto *grupo = new QWidget(this);
        auto *g = new QVBoxLayout(grupo);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(4);
        auto *fila = new QHBoxLayout;
        auto *textos = new QVBoxLayout;
        textos->setSpacing(0);
        auto *t = new QLabel(titulo, grupo);
        textos->addWidget(t);
        // A null `hint` means the group has none. Otherwise the label starts empty, and
        // refrescar() gives it its text and decides when it shows.
        if (hint) {
            *hint = emitir_vistas::textoChico(QString(), grupo);
            textos->addWidget(*hint);
        }
        fila->addLayout(textos, 1);
        sw = new QCheckBox(grupo);
        // The title is a separate label and the check box has no text, so a screen reader needs
        // the name set here.
        sw->setAccessibleName(titulo);
        setKorvanStyleVariant(sw, KorvanStyleVariant::switchToggle);
        fila->addWidget(sw, 0, Qt::AlignVCenter);
        g->addLayout(fila);
        if (cuerpo)
            g->addWidget(cuerpo);
        column->addWidget(grupo);
        return grupo;
    };
    const auto cuerpoNuevo = [this] {
        // The QVBoxLayout installed here is what the combo and fila2 helpers append to, so a body
        // has to come from this helper before either is used on it.
        auto *w = new QWidget(this);
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        return w;
    };
    const auto combo = [](const QString &label, QWidget *into, QComboBox *&box) {
        box = new QComboBox;
        into->layout()->addWidget(moduleMasterSheetDropdownDecoration(box, label, QString()));
    };
    const auto linea = [](const QString &label, const QString &hint, int max, QLineEdit *&out) -> QWidget * {
        out = new QLineEdit;
        // Zero means no limit of its own, as the payment reference uses; the field then keeps Qt's
        // default maximum.
        if (max > 0)
            out->setMaxLength(max);
        ModuleMasterSheetInputOptions o;
        o.hintText = hint;
        return moduleMasterSheetInputDecoration(out, label, o);
    };
    const auto fila2 = [](QWidget *into, QWidget *a, int pa, QWidget *b, int pb) {
        auto *r = new QHBoxLayout;
        r->setSpacing(10);
        r->addWidget(a, pa);
        r->addWidget(b, pb);
        // QLayout itself has no addLayout, hence the cast. It holds because the bodies passed in
        // come from cuerpoNuevo, which gives them a QVBoxLayout; a widget with another kind of
        // layout would make this undefined behaviour.
        static_cast<QVBoxLayout *>(into->layout())->addLayout(r);
    };

    // "Emisión"
    auto *emision = new QWidget(this);
    auto *e = new QVBoxLayout(emision);
    e->setContentsMargins(0, 0, 0, 0);
    e->setSpacing(10);
    auto *tituloEmision = new QLabel(QStringLiteral("Emisión"), emision);
    // Starting from the label's own font changes only the weight and keeps the family and size.
    QFont bold = tituloEmision->font();
    bold.setBold(true);
    tituloEmision->setFont(bold);
    e->addWidget(tituloEmision);
    e->addWidget(linea(QStringLiteral("Cód. local emisor"), QStringLiteral("Opcional · 4 dígitos"), 4, m_codLocal));
    combo(QStringLiteral("Tipo operación (cat. 51)"), emision, m_tipoOperacion);
    fillCombo(m_tipoOperacion, itemsDe(EmitirComprobanteAvanzadoController::tiposOperacion(), true),
              m_controller.tipoOperacionElegida);
    m_notaOperacion = emitir_vistas::textoChico(QString(), emision);
    e->addWidget(m_notaOperacion);
    auto *filaVenc = new QHBoxLayout;
    auto *textosVenc = new QVBoxLayout;
    textosVenc->setSpacing(0);
    textosVenc->addWidget(new QLabel(QStringLiteral("Fecha de vencimiento"), emision));
    textosVenc->addWidget(emitir_vistas::textoChico(QStringLiteral("Distinta al crédito / cuotas"), emision));
    filaVenc->addLayout(textosVenc, 1);
    m_conVencimiento = new QCheckBox(emision);
    m_conVencimiento->setAccessibleName(QStringLiteral("Fecha de vencimiento"));
    setKorvanStyleVariant(m_conVencimiento, KorvanStyleVariant::switchToggle);
    filaVenc->addWidget(m_conVencimiento);
    e->addLayout(filaVenc);
    // The caption and the button share one widget so that refrescar() can show or hide both
    // together with the switch.
    m_vencimientoFila = new QWidget(emision);
    auto *vf = new QVBoxLayout(m_vencimientoFila);
    vf->setContentsMargins(0, 0, 0, 0);
    vf->setSpacing(2);
    vf->addWidget(emitir_vistas::textoChico(QStringLiteral("Vencimiento"), m_vencimientoFila));
    m_vencimiento = new QPushButton(m_vencimientoFila);
    setKorvanStyleVariant(m_vencimiento, KorvanStyleVariant::outlinedButton);
    vf->addWidget(m_vencimiento);
    e->addWidget(m_vencimientoFila);
    column->addWidget(emision);

    // "Percepción"
    m_percepcionCuerpo = cuerpoNuevo();
    combo(QStringLiteral("Régimen (cat. 22)"), m_percepcionCuerpo, m_regimen);
    fillCombo(m_regimen, itemsDe(EmitirComprobanteAvanzadoController::regimenesPercepcion(), false),
              m_controller.regimenPercepcion);
    // The amount fields wrap a line edit; the connections and refrescar() reach it through edit().
    m_basePercepcion = emitir_vistas::campoMonto(QStringLiteral("Base imponible"));
    m_pctPercepcion = emitir_vistas::campoMonto(QStringLiteral("Porcentaje"), {}, QStringLiteral("%"));
    fila2(m_percepcionCuerpo, m_basePercepcion, 1, m_pctPercepcion, 1);
    grupoConSwitch(m_conPercepcion, QStringLiteral("Percepción"), &m_percepcionHint, m_percepcionCuerpo);

    // "Anticipos"
    m_anticipoCuerpo = cuerpoNuevo();
    combo(QStringLiteral("Tipo doc. anticipo (cat. 12)"), m_anticipoCuerpo, m_tipoDocAnticipo);
    fillCombo(m_tipoDocAnticipo, itemsDe(EmitirComprobanteAvanzadoController::tiposDocAnticipo(), true),
              m_controller.tipoDocAnticipo);
    QWidget *serie = linea(QStringLiteral("Serie"), QString(), 4, m_serieAnticipo);
    QWidget *correlativo = linea(QStringLiteral("Correlativo"), QString(), 8, m_correlativoAnticipo);
    // The last numbers are stretch factors: 2 and 3 give the series about two fifths of the row
    // and the correlative about three fifths.
    fila2(m_anticipoCuerpo, serie, 2, correlativo, 3);
    m_montoAnticipo = emitir_vistas::campoMonto(QStringLiteral("Monto anticipo"));
    m_anticipoCuerpo->layout()->addWidget(m_montoAnticipo);
    grupoConSwitch(m_conAnticipo, QStringLiteral("Anticipos"), nullptr, m_anticipoCuerpo);

    // "Descuento global"
    m_descuentoCuerpo = cuerpoNuevo();
    combo(QStringLiteral("Tipo (cat. 53)"), m_descuentoCuerpo, m_tipoDescuento);
    fillCombo(m_tipoDescuento, itemsDe(EmitirComprobanteAvanzadoController::tiposDescuento(), true),
              m_controller.tipoDescuento);
    m_montoDescuento = emitir_vistas::campoMonto(QStringLiteral("Monto descuento"));
    m_baseDescuento = emitir_vistas::campoMonto(QStringLiteral("Base (opcional)"));
    fila2(m_descuentoCuerpo, m_montoDescuento, 1, m_baseDescuento, 1);
    grupoConSwitch(m_conDescuento, QStringLiteral("Descuento global"), nullptr, m_descuentoCuerpo);

    // "Leyenda SUNAT"
    m_leyendaCuerpo = cuerpoNuevo();
    combo(QStringLiteral("Código (cat. 52)"), m_leyendaCuerpo, m_codigoLeyenda);
    fillCombo(m_codigoLeyenda, itemsDe(EmitirComprobanteAvanzadoController::codigosLeyenda(), true),
              m_controller.codigoLeyenda);
    m_textoLeyenda = new QPlainTextEdit;
    m_textoLeyenda->setPlaceholderText(QStringLiteral("Texto leyenda"));
    // Room for two lines plus 18 pixels around them: with a line spacing of 16 the box is 16 * 2 +
    // 18 = 50 pixels high.
    m_textoLeyenda->setFixedHeight(m_textoLeyenda->fontMetrics().lineSpacing() * 2 + 18);
    auto *leyendaField = new KorvanLabeledField(m_textoLeyenda);
    leyendaField->setLabelText(QStringLiteral("Texto leyenda"));
    m_leyendaCuerpo->layout()->addWidget(leyendaField);
    grupoConSwitch(m_conLeyenda, QStringLiteral("Leyenda SUNAT"), nullptr, m_leyendaCuerpo);

    // "Pago al emitir"
    m_pagoCuerpo = cuerpoNuevo();
    combo(QStringLiteral("Método"), m_pagoCuerpo, m_metodoPago);
    fillCombo(m_metodoPago, itemsMetodos(), m_controller.metodoPago);
    m_montoPago = emitir_vistas::campoMonto(QStringLiteral("Monto"));
    m_pagoCuerpo->layout()->addWidget(m_montoPago);
    m_pagoCuerpo->layout()->addWidget(
        linea(QStringLiteral("Referencia (opcional)"), QStringLiteral("N° operación, voucher…"), 0, m_referenciaPago));
    grupoConSwitch(m_conPago, QStringLiteral("Pago al emitir"), nullptr, m_pagoCuerpo);

    // "Detracción (boleta)"
    m_detraccionBoletaFila = new QWidget(this);
    auto *db = new QHBoxLayout(m_detraccionBoletaFila);
    db->setContentsMargins(0, 0, 0, 0);
    auto *dbTextos = new QVBoxLayout;
    dbTextos->setSpacing(0);
    dbTextos->addWidget(new QLabel(QStringLiteral("Detracción (boleta)"), m_detraccionBoletaFila));
    dbTextos->addWidget(emitir_vistas::textoChico(QStringLiteral("Operación 1001 — poco habitual"), m_detraccionBoletaFila));
    db->addLayout(dbTextos, 1);
    m_detraccionBoleta = new QCheckBox(m_detraccionBoletaFila);
    m_detraccionBoleta->setAccessibleName(QStringLiteral("Detracción (boleta)"));
    setKorvanStyleVariant(m_detraccionBoleta, KorvanStyleVariant::switchToggle);
    db->addWidget(m_detraccionBoleta);
    column->addWidget(m_detraccionBoletaFila);

    // Every edit goes into the controller, then to the wizard.
    const auto texto = [this](QLineEdit *edit, QString EmitirComprobanteAvanzadoController::*campo) {
        // textEdited fires only for typing, not for setText, so refrescar() can fill the field
        // without coming back here. The member pointer tells this one handler which of the
        // controller's strings to write.
        connect(edit, &QLineEdit::textEdited, this, [this, campo](const QString &t) {
            m_controller.*campo = t;
            cambio();
        });
    };
    using C = EmitirComprobanteAvanzadoController;
    texto(m_codLocal, &C::codLocal);
    texto(m_basePercepcion->edit(), &C::basePercepcion);
    texto(m_pctPercepcion->edit(), &C::pctPercepcion);
    texto(m_serieAnticipo, &C::serieAnticipo);
    texto(m_correlativoAnticipo, &C::correlativoAnticipo);
    texto(m_montoAnticipo->edit(), &C::montoAnticipo);
    texto(m_montoDescuento->edit(), &C::montoDescuento);
    texto(m_baseDescuento->edit(), &C::baseDescuento);
    texto(m_montoPago->edit(), &C::montoPago);
    texto(m_referenciaPago, &C::referenciaPago);
    // QPlainTextEdit offers only textChanged, which setPlainText also emits. The flag marks
    // changes made by the panel itself, and without it they would be taken for typing.
    connect(m_textoLeyenda, &QPlainTextEdit::textChanged, this, [this] {
        if (m_sincronizando)
            return;
        // At most 500 characters.
        if (m_textoLeyenda->toPlainText().size() > 500) {
            // Replacing the text emits textChanged again before setPlainText returns; the flag
            // makes that nested call leave at once. A pasted text of 503 characters is cut to its
            // first 500, and one of exactly 500 is left alone.
            m_sincronizando = true;
            m_textoLeyenda->setPlainText(m_textoLeyenda->toPlainText().left(500));
            // setPlainText puts the cursor at the start, so it is moved to the end for typing to
            // go on there.
            m_textoLeyenda->moveCursor(QTextCursor::End);
            m_sincronizando = false;
        }
        // Read again after the possible cut, so the controller receives the shortened text. Since
        // both sides now agree, the refresh inside cambio() leaves the box and its cursor alone.
        m_controller.textoLeyenda = m_textoLeyenda->toPlainText();
        cambio();
    });
    const auto eleccion = [this](QComboBox *box, std::function<void(const QString &)> guardar) {
        // activated fires only when the user picks an item, unlike currentIndexChanged, so
        // refilling the combos in refrescar() does not store anything.
        connect(box, &QComboBox::activated, this, [this, box, guardar](int i) {
            const QString codigo = box->itemData(i).toString();
            // An item without a code changes nothing in the controller and does not notify the
            // owner.
            if (codigo.isEmpty())
                return;
            guardar(codigo);
            cambio();
        });
    };
    eleccion(m_tipoOperacion, [this](const QString &c) { m_controller.tipoOperacionElegida = c; });
    // Goes through a setter, where the other combos assign the field directly. Whatever else the
    // setter changes in the controller shows up too, because cambio() redraws all the fields.
    eleccion(m_regimen, [this](const QString &c) { m_controller.setRegimenPercepcion(c); });
    eleccion(m_tipoDocAnticipo, [this](const QString &c) { m_controller.tipoDocAnticipo = c; });
    eleccion(m_tipoDescuento, [this](const QString &c) { m_controller.tipoDescuento = c; });
    eleccion(m_codigoLeyenda, [this](const QString &c) { m_controller.codigoLeyenda = c; });
    eleccion(m_metodoPago, [this](const QString &c) { m_controller.metodoPago = c; });
    const auto interruptor = [this](QCheckBox *sw, std::function<void(bool)> guardar) {
        // clicked comes only from the user, while setChecked in refrescar() emits toggled;
        // connecting to toggled would turn each redraw into a change.
        connect(sw, &QCheckBox::clicked, this, [this, guardar](bool on) {
            guardar(on);
            cambio();
        });
    };
    // The issue date is read when the switch is clicked, so the controller gets the one from the
    // latest setInputs() and not the one known when the panel was built.
    interruptor(m_conVencimiento, [this](bool on) { m_controller.setConFechaVencimiento(on, m_inputs.fechaEmision); });
    interruptor(m_conPercepcion, [this](bool on) { m_controller.setConPercepcion(on); });
    interruptor(m_conAnticipo, [this](bool on) { m_controller.conAnticipo = on; });
    interruptor(m_conDescuento, [this](bool on) { m_controller.conDescuentoGlobal = on; });
    interruptor(m_conLeyenda, [this](bool on) { m_controller.conLeyenda = on; });
    interruptor(m_conPago, [this](bool on) { m_controller.conPagoAlEmitir = on; });
    interruptor(m_detraccionBoleta, [this](bool on) { m_controller.detraccionBoleta = on; });
    connect(m_vencimiento, &QPushButton::clicked, this,
            [this] { startDetached(pickFechaVencimiento(), QStringLiteral("[EmitirComprobante]")); });
    // The first drawing uses the default inputs, because setInputs() has not been called yet; the
    // owner's values take effect with that call.
    refrescar();
}

// Does not call m_onChanged: the new facts come from outside and no value in the controller has
// changed.
void EmitirComprobanteOpcionesAvanzadasPanel::setInputs(const Inputs &inputs)
{
    m_inputs = inputs;
    refrescar();
}

// The widgets are redrawn before the owner hears of the change, so the callback finds the panel
// already matching the controller. The callback may be empty, and calling an empty std::function
// would throw.
void EmitirComprobanteOpcionesAvanzadasPanel::cambio()
{
    refrescar();
    if (m_onChanged)
        m_onChanged();
}

// Copies in one direction, from the controller and the inputs to the widgets, and writes nothing
// back. It can therefore run at any time and repeatedly; a new option needs its line here as well
// as its connection in the constructor.
void EmitirComprobanteOpcionesAvanzadasPanel::refrescar()
{
    const EmitirComprobanteAvanzadoController &c = m_controller;
    const bool h = m_inputs.habilitado;
    emitir_vistas::ponerTexto(m_codLocal, c.codLocal);
    emitir_vistas::ponerTexto(m_basePercepcion->edit(), c.basePercepcion);
    emitir_vistas::ponerTexto(m_pctPercepcion->edit(), c.pctPercepcion);
    emitir_vistas::ponerTexto(m_serieAnticipo, c.serieAnticipo);
    emitir_vistas::ponerTexto(m_correlativoAnticipo, c.correlativoAnticipo);
    emitir_vistas::ponerTexto(m_montoAnticipo->edit(), c.montoAnticipo);
    emitir_vistas::ponerTexto(m_montoDescuento->edit(), c.montoDescuento);
    emitir_vistas::ponerTexto(m_baseDescuento->edit(), c.baseDescuento);
    emitir_vistas::ponerTexto(m_montoPago->edit(), c.montoPago);
    emitir_vistas::ponerTexto(m_referenciaPago, c.referenciaPago);
    // Written only when different: this runs after every keystroke, and setPlainText would throw
    // the cursor back to the start and clear the undo history.
    if (m_textoLeyenda->toPlainText() != c.textoLeyenda) {
        m_sincronizando = true;
        m_textoLeyenda->setPlainText(c.textoLeyenda);
        m_sincronizando = false;
    }
    // Either detraction or perception fixes the operation type, so the combo is locked. It goes on
    // showing the type the user chose, which is still in the controller and can be changed again
    // when the lock ends.
    const bool bloqueado = m_inputs.aplicaDetraccion || c.conPercepcion;
    fillCombo(m_tipoOperacion, itemsDe(EmitirComprobanteAvanzadoController::tiposOperacion(), true),
              c.tipoOperacionElegida);
    m_tipoOperacion->setEnabled(h && !bloqueado);
    // Detraction is tested first, so if both hold the note names 1001 and not 2001. With neither,
    // the text set here is the perception one, but the label is hidden below.
    m_notaOperacion->setText(m_inputs.aplicaDetraccion ? QStringLiteral("Con detracción se usa operación 1001.")
                                                       : QStringLiteral("Con percepción activa se usa operación 2001."));
    m_notaOperacion->setVisible(bloqueado);
    m_conVencimiento->setChecked(c.conFechaVencimiento);
    m_vencimientoFila->setVisible(c.conFechaVencimiento);
    // The formatter takes an ISO string, so the date is converted first. The switch can be on with
    // no date stored, and the button then invites the user to choose one.
    m_vencimiento->setText(c.fechaVencimiento ? formatAppDateFromIsoString(c.fechaVencimiento->toString(Qt::ISODate))
                                              : QStringLiteral("Elegir fecha"));
    m_conPercepcion->setChecked(c.conPercepcion);
    // Perception cannot be switched while detraction applies, and the hint next to it shows in
    // just that case.
    m_conPercepcion->setEnabled(h && !m_inputs.aplicaDetraccion);
    m_percepcionHint->setText(QStringLiteral("Incompatible con detracción."));
    m_percepcionHint->setVisible(m_inputs.aplicaDetraccion);
    m_percepcionCuerpo->setVisible(c.conPercepcion);
    fillCombo(m_regimen, itemsDe(EmitirComprobanteAvanzadoController::regimenesPercepcion(), false), c.regimenPercepcion);
    m_conAnticipo->setChecked(c.conAnticipo);
    m_anticipoCuerpo->setVisible(c.conAnticipo);
    fillCombo(m_tipoDocAnticipo, itemsDe(EmitirComprobanteAvanzadoController::tiposDocAnticipo(), true),
              c.tipoDocAnticipo);
    m_conDescuento->setChecked(c.conDescuentoGlobal);
    m_descuentoCuerpo->setVisible(c.conDescuentoGlobal);
    fillCombo(m_tipoDescuento, itemsDe(EmitirComprobanteAvanzadoController::tiposDescuento(), true), c.tipoDescuento);
    m_conLeyenda->setChecked(c.conLeyenda);
    m_leyendaCuerpo->setVisible(c.conLeyenda);
    fillCombo(m_codigoLeyenda, itemsDe(EmitirComprobanteAvanzadoController::codigosLeyenda(), true), c.codigoLeyenda);
    m_conPago->setChecked(c.conPagoAlEmitir);
    m_pagoCuerpo->setVisible(c.conPagoAlEmitir);
    fillCombo(m_metodoPago, itemsMetodos(), c.metodoPago);
    // The total is only a suggestion in grey: it is not written to the controller, so montoPago
    // stays empty until the user types. A total of zero or less leaves the placeholder blank.
    m_montoPago->edit()->setPlaceholderText(m_inputs.total > Decimal() ? formatAppCurrency(m_inputs.total, m_inputs.moneda)
                                                                       : QString());
    // Hiding the row leaves detraccionBoleta in the controller as it was, so the switch shows the
    // same state if the document stops being a factura.
    m_detraccionBoletaFila->setVisible(!m_inputs.esFactura);
    m_detraccionBoleta->setChecked(c.detraccionBoleta);
    // The operation type and the perception switch are left out on purpose: their enabled state
    // was set above with a further condition, and adding them here would unlock them whenever the
    // panel is enabled.
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_codLocal, m_conVencimiento, m_vencimiento, m_regimen, m_basePercepcion, m_pctPercepcion, m_conAnticipo,
             m_tipoDocAnticipo, m_serieAnticipo, m_correlativoAnticipo, m_montoAnticipo, m_conDescuento,
             m_tipoDescuento, m_montoDescuento, m_baseDescuento, m_conLeyenda, m_codigoLeyenda, m_textoLeyenda,
             m_conPago, m_metodoPago, m_montoPago, m_referenciaPago, m_detraccionBoleta})
        w->setEnabled(h);
}

// Runs as a coroutine because the picker answers later. In the meantime the panel may be destroyed
// or its inputs changed, so the limits are those of the issue date at the time of the click.
QCoro::Task<void> EmitirComprobanteOpcionesAvanzadasPanel::pickFechaVencimiento()
{
    const AliveGuard alive(this);
    KorvanDatePickerOptions o;
    o.first = primerDiaVencimiento(m_inputs.fechaEmision);
    o.last = ultimoDiaVencimiento(m_inputs.fechaEmision);
    // Opens on the due date already chosen, or on the issue date when there is none.
    o.initial = m_controller.fechaVencimiento.value_or(m_inputs.fechaEmision);
    const std::optional<QDate> elegida = co_await pickKorvanDate(this, o);
    // The guard has to be tested before any member is touched, since the panel may have gone while
    // the picker was open. An empty answer means no date was chosen, and the previous one stays.
    if (!alive || !elegida)
        co_return;
    m_controller.fechaVencimiento = *elegida;
    // Puts the new date on the button and notifies the owner, as any other edit does.
    cambio();
}
