/*
 * Builds the capital contributions panel and keeps it in step with a shared EmpresaFinanzasState.
 * The constructor creates the widgets once and connects them: edits go into the state's
 * formAporte, and the buttons call operations of the state. The state's changed signal leads back
 * to refresh(), which sets visibility, rows and form fields again from the state, so the state and
 * not the widgets is the source of what is shown.
 */
#include "features/modules/empresa/ui/empresa_aportes_section.h"

#include "core/async/async.h"
#include "features/modules/empresa/models/empresa_finanzas_reglas.h"
#include "features/modules/empresa/ui/empresa_finanzas_state.h"
#include "features/modules/empresa/ui/widgets/acceso_ui_parts.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_fields.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <tuple>

using namespace empresa_finanzas;
using namespace empresa_finanzas_ui;

namespace {
const QString kTagAportes = QStringLiteral("[EmpresaAportes]");
}

EmpresaAportesSection::EmpresaAportesSection(EmpresaFinanzasState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("empresaAportes"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [content, column] = columna();
    m_error = textoError(content);
    column->addWidget(m_error);
    m_spinner = new CircularProgressIndicator(24, 3, content);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty = textoMuted(QStringLiteral("Sin aportes registrados. Úsalos para capital retornable o patrimonio."), content);
    column->addWidget(m_empty);
    // The two parts have different jobs in refresh(): the box is shown or hidden, and the layout
    // is emptied and filled with rows.
    std::tie(m_rowsBox, m_rows) = cajaFilas(content, column);
    m_registrar = botonAgregar(QStringLiteral("Registrar aporte"), content);
    m_registrar->setObjectName(QStringLiteral("empresaAportesRegistrar"));
    column->addWidget(m_registrar);
    m_sinCuenta = textoMuted(QStringLiteral("Agrega una cuenta bancaria para indicar a qué cuenta entra el dinero."), content);
    column->addWidget(m_sinCuenta);

    const auto [formContent, form] = columna();
    m_alias = campoTexto(QStringLiteral("Alias *"), QStringLiteral("badge"), QString(), formContent);
    form->addWidget(m_alias.field);
    form->addWidget(textoMuted(QStringLiteral("Ej. Aporte socio Juan Pérez 2025"), formContent));
    m_aportante = campoTexto(QStringLiteral("Aportante *"), QStringLiteral("person"), QString(), formContent);
    form->addWidget(m_aportante.field);
    auto *montoRow = new FilaAdaptable(formContent);
    m_monto = campoTexto(QStringLiteral("Monto *"), QStringLiteral("payments"), QString(), formContent);
    // The hint steers the on-screen keyboard and does not validate; the text reaches the state as
    // typed.
    m_monto.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_moneda = campoLista(QStringLiteral("Moneda *"), QStringLiteral("currency_exchange"), formContent);
    montoRow->add(m_monto.field, 1);
    montoRow->add(m_moneda.field, 1);
    form->addWidget(montoRow);
    m_condicion = campoLista(QStringLiteral("Condición *"), QStringLiteral("rule"), formContent);
    form->addWidget(m_condicion.field);
    m_cuenta = campoLista(QStringLiteral("¿A qué cuenta entra el dinero? *"), QStringLiteral("account_balance_wallet"),
                          formContent);
    form->addWidget(m_cuenta.field);
    // Label and editor share this wrapper, so refresh() can show or hide both with one call.
    m_acuerdoField = new QWidget(formContent);
    auto *acuerdoLayout = new QVBoxLayout(m_acuerdoField);
    acuerdoLayout->setContentsMargins(0, 0, 0, 0);
    acuerdoLayout->setSpacing(4);
    acuerdoLayout->addWidget(acceso_ui::label(QStringLiteral("Acuerdo de devolución (opc.)"), acceso_ui::bodySmallMuted(),
                                              m_acuerdoField));
    m_acuerdo = new QPlainTextEdit(m_acuerdoField);
    // Tab moves on to the next field instead of inserting a tab character, as in the one-line
    // fields.
    m_acuerdo->setTabChangesFocus(true);
    // Room for two lines of text plus 18 pixels: a line spacing of 16 gives 16 * 2 + 18 = 50.
    m_acuerdo->setFixedHeight(QFontMetrics(m_acuerdo->font()).lineSpacing() * 2 + 18);
    acuerdoLayout->addWidget(m_acuerdo);
    form->addWidget(m_acuerdoField);
    m_botones = botonesForm(QStringLiteral("Guardar aporte"), formContent);
    form->addWidget(m_botones.row);
    m_form = KorvanPanels::empresaInlineFormShell(content, formContent);
    m_form->setObjectName(QStringLiteral("empresaAportesForm"));
    column->addWidget(m_form);

    outer->addWidget(panelSeccion(QStringLiteral("trending_up"), QStringLiteral("Aportes de capital"), content,
                                  QStringLiteral("empresaAportesPanel")));

    EmpresaFinanzasState &s = m_state;
    // textEdited fires for typing but not for setText, so a field written by refresh() does not
    // come back as an edit. The state is assigned without notificar(), so a keystroke does not
    // redraw the section.
    connect(m_alias.edit, &QLineEdit::textEdited, this, [&s](const QString &t) { s.formAporte.alias = t; });
    connect(m_aportante.edit, &QLineEdit::textEdited, this, [&s](const QString &t) { s.formAporte.aportante = t; });
    connect(m_monto.edit, &QLineEdit::textEdited, this, [&s](const QString &t) { s.formAporte.montoTexto = t; });
    // textChanged also fires for setPlainText, which is why refresh() blocks signals when it
    // writes this editor.
    connect(m_acuerdo, &QPlainTextEdit::textChanged, this, [this] { m_state.formAporte.acuerdo = m_acuerdo->toPlainText(); });
    // activated reports choices made by the user, so refilling the combo in refresh() does not
    // write to the state.
    connect(m_moneda.box, &QComboBox::activated, this, [this](int i) {
        // An item without data gives an empty string, and the currency then falls back to PEN;
        // "usd" would be stored as "USD".
        const QString m = m_moneda.box->itemData(i).toString().toUpper();
        m_state.formAporte.moneda = m.isEmpty() ? QStringLiteral("PEN") : m;
    });
    // The condition goes through a method of the state instead of a plain assignment; refresh()
    // decides from it whether the agreement field is visible.
    connect(m_condicion.box, &QComboBox::activated, this,
            [this](int i) { m_state.setCondicionAporte(m_condicion.box->itemData(i).toString()); });
    connect(m_cuenta.box, &QComboBox::activated, this,
            [this](int i) { m_state.formAporte.cuentaDestino = comboIdAt(m_cuenta.box, i); });
    connect(m_registrar, &QPushButton::clicked, this, [this] { m_state.abrirFormAporteMaestro(); });
    connect(m_botones.guardar, &QPushButton::clicked, this,
            [this] { startDetached(m_state.guardarAporteMaestro(), kTagAportes); });
    // Cancelling hides the form and does not clear formAporte here. notificar() is needed because
    // assigning the flag alone would not run refresh().
    connect(m_botones.cancelar, &QPushButton::clicked, this, [this] {
        m_state.mostrarFormAporte = false;
        m_state.notificar();
    });
    // This comes last because refresh() uses the widgets created above. The direct call gives the
    // first picture without waiting for a change.
    connect(&m_state, &EmpresaFinanzasState::changed, this, &EmpresaAportesSection::refresh);
    refresh();
}

// Reads the layout that refresh() empties and refills, so pointers from an earlier call must not
// be kept across a change of state.
QList<QWidget *> EmpresaAportesSection::rows() const
{
    return widgetsDe(m_rows);
}

// Redraws the section from the state. It runs on each changed signal, so it must not modify the
// state or set off another notification.
void EmpresaAportesSection::refresh()
{
    const EmpresaFinanzasState &s = m_state;
    const bool busy = s.cargandoInstrumentos;
    const QList<InstrumentoFinanciero> aportes = s.aportes();
    m_error->setVisible(s.errorInstrumentos.has_value());
    m_error->setText(s.errorInstrumentos.value_or(QString()));
    // The spinner is for loading with nothing to show yet. With two contributions listed, a reload
    // keeps the rows and only disables the buttons; with none, busy decides between spinner and
    // empty text, so they are not shown together.
    m_spinner->setVisible(busy && aportes.isEmpty());
    m_empty->setVisible(!busy && aportes.isEmpty());
    m_rowsBox->setVisible(!aportes.isEmpty());
    // A contribution has to name the account that receives the money, so registering also needs an
    // active account; m_sinCuenta explains that case.
    m_registrar->setEnabled(!busy && s.hayCuentaActiva());
    m_sinCuenta->setVisible(!s.hayCuentaActiva());
    vaciar(m_rows);
    for (const InstrumentoFinanciero &a : aportes) {
        QToolButton *desactivar = accionIcono(QStringLiteral("delete_outline"), QStringLiteral("Desactivar"), true);
        desactivar->setEnabled(!busy);
        // The contribution is captured by value because the list it comes from is local and gone
        // by the time of the click.
        connect(desactivar, &QToolButton::clicked, this, [this, a] {
            startDetached(m_state.eliminarInstrumentoPrestamoAporte(a, QStringLiteral("aporte")), kTagAportes);
        });
        const QStringList lines{textoMetaOGuion(a.metaJson, QStringLiteral("aportante")), lineaMontoAporte(a),
                                QStringLiteral("Fecha: ") + textoMetaOGuion(a.metaJson, QStringLiteral("fecha"))};
        QWidget *row = filaTarjeta(QStringLiteral("savings"), a.alias, lines, nullptr, desactivar, m_rowsBox);
        // The id keeps the names apart: contribution 7 gets empresaAporteFila7.
        row->setObjectName(QStringLiteral("empresaAporteFila%1").arg(a.idInstrumento));
        m_rows->addWidget(row);
    }

    m_form->setVisible(s.mostrarFormAporte);
    const AporteFormulario &f = s.formAporte;
    sincronizar(m_alias.edit, f.alias);
    sincronizar(m_aportante.edit, f.aportante);
    sincronizar(m_monto.edit, f.montoTexto);
    // Written only when different, because setPlainText moves the cursor to the start and clears
    // the undo history, which would disturb someone typing. The blocker stops textChanged from
    // writing the same text back.
    if (m_acuerdo->toPlainText() != f.acuerdo) {
        const QSignalBlocker blocker(m_acuerdo);
        m_acuerdo->setPlainText(f.acuerdo);
    }
    fillCombo(m_moneda.box, {{QStringLiteral("PEN"), QStringLiteral("PEN")}, {QStringLiteral("USD"), QStringLiteral("USD")}},
              f.moneda);
    QList<QPair<QString, QVariant>> condiciones;
    for (const CondicionAporte &c : condicionesAporte())
        condiciones.append({c.etiqueta, c.valor});
    fillCombo(m_condicion.box, condiciones, f.condicion);
    // No chosen account is passed as an invalid QVariant, so it cannot be mistaken for a real id.
    fillCombo(m_cuenta.box, opcionesCuentaDestino(s.cuentasEmpresa),
              f.cuentaDestino ? QVariant(*f.cuentaDestino) : QVariant());
    // Hiding the field does not clear the agreement text, so it is still there if the user
    // switches back to "retornable".
    m_acuerdoField->setVisible(f.condicion == QLatin1String("retornable"));
    const bool saving = s.guardandoAporte;
    m_condicion.box->setEnabled(!saving);
    m_cuenta.box->setEnabled(!saving);
    guardando(m_botones, saving, QStringLiteral("Guardar aporte"));
}
