/*
 * Shows a panel that lists credit cards and credit lines, with an inline form to add one. The
 * widgets are built once in the constructor, and refresh() then writes the shared
 * EmpresaFinanzasState into them whenever that object signals a change. Input travels the other
 * way: each field stores its text or code in the state as the user works, and the buttons change
 * the state or start one of its coroutines. The list rows are rebuilt on each refresh, while the
 * form widgets are kept and only updated.
 */
#include "features/modules/empresa/ui/empresa_tarjetas_section.h"

#include "core/async/async.h"
#include "features/modules/empresa/models/empresa_finanzas_reglas.h"
#include "features/modules/empresa/ui/empresa_finanzas_state.h"
#include "theme/korvan_theme.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <tuple>

using namespace empresa_finanzas;
using namespace empresa_finanzas_ui;

namespace {
const QString kTagTarjetas = QStringLiteral("[EmpresaTarjetas]");
}

// Creates every widget before making the connections and before the first refresh(), because
// refresh() touches all of them. The state is kept by reference and captured through this by the
// handlers, so it has to outlive the section.
EmpresaTarjetasSection::EmpresaTarjetasSection(EmpresaFinanzasState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("empresaTarjetas"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [content, column] = columna();
    m_error = textoError(content);
    m_error->setObjectName(QStringLiteral("empresaTarjetasError"));
    column->addWidget(m_error);
    m_spinner = new CircularProgressIndicator(24, 3, content);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty = textoMuted(QStringLiteral("Sin tarjetas ni líneas en el maestro. El pago del estado de cuenta lo eliges al "
                                        "registrar cada pago (desde la cuenta que corresponda)."),
                         content);
    column->addWidget(m_empty);
    // One call yields both the container and its layout: refresh() hides the container when there
    // are no cards and fills the layout when there are.
    std::tie(m_rowsBox, m_rows) = cajaFilas(content, column);
    m_agregar = botonAgregar(QStringLiteral("Agregar tarjeta o línea"), content);
    m_agregar->setObjectName(QStringLiteral("empresaTarjetasAgregar"));
    column->addWidget(m_agregar);

    const auto [formContent, form] = columna();
    auto *first = new FilaAdaptable(formContent);
    m_tipo = campoLista(QStringLiteral("Tipo"), QStringLiteral("credit_card"), formContent);
    m_moneda = campoLista(QStringLiteral("Moneda"), QStringLiteral("currency_exchange"), formContent);
    first->add(m_tipo.field, 2);
    first->add(m_moneda.field, 1);
    form->addWidget(first);
    m_alias = campoTexto(QStringLiteral("Nombre o alias *"), QStringLiteral("badge"), QString(), formContent);
    form->addWidget(m_alias.field);
    m_banco = campoTexto(QStringLiteral("Banco emisor"), QStringLiteral("account_balance"),
                         QStringLiteral("Igual listado que en cuenta bancaria"), formContent);
    sugerirBancos(m_banco.edit);
    form->addWidget(m_banco.field);
    m_limite = campoTexto(QStringLiteral("Límite de crédito aprobado *"), QStringLiteral("payments"), QString(), formContent);
    m_limite.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    form->addWidget(m_limite.field);
    auto *days = new FilaAdaptable(formContent);
    m_corte = campoTexto(QStringLiteral("Día corte (1–28) *"), QStringLiteral("event"), QString(), formContent);
    m_pago = campoTexto(QStringLiteral("Día pago (1–28) *"), QStringLiteral("event_available"), QString(), formContent);
    m_corte.edit->setInputMethodHints(Qt::ImhDigitsOnly);
    m_pago.edit->setInputMethodHints(Qt::ImhDigitsOnly);
    days->add(m_corte.field, 1);
    days->add(m_pago.field, 1);
    form->addWidget(days);
    m_botones = botonesForm(QStringLiteral("Guardar"), formContent);
    form->addWidget(m_botones.row);
    m_form = KorvanPanels::empresaInlineFormShell(content, formContent);
    m_form->setObjectName(QStringLiteral("empresaTarjetasForm"));
    column->addWidget(m_form);

    outer->addWidget(panelSeccion(QStringLiteral("credit_card"), QStringLiteral("Tarjetas y líneas de crédito"), content,
                                  QStringLiteral("empresaTarjetasPanel")));

    // textEdited fires only for typing, so text that code puts into the field is not written back
    // to the state.
    connect(m_alias.edit, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.formTarjeta.alias = t; });
    // The bank listens to textChanged, which also fires when code sets the text, so a value that
    // was not typed reaches the state too. When the state's own value is put in the field, this
    // merely stores the same string again.
    connect(m_banco.edit, &QLineEdit::textChanged, this, [this](const QString &t) { m_state.formTarjeta.banco = t; });
    connect(m_limite.edit, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.formTarjeta.limite = t; });
    connect(m_corte.edit, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.formTarjeta.diaCorte = t; });
    connect(m_pago.edit, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.formTarjeta.diaPago = t; });
    // activated fires only on a user's choice, so refilling the box does not overwrite the state.
    // The stored value is the item's code, not its label: "T. de crédito" and "Tarjeta de crédito"
    // both give "tarjeta_credito".
    connect(m_tipo.box, &QComboBox::activated, this,
            [this](int i) { m_state.tipoTarjetaForm = m_tipo.box->itemData(i).toString(); });
    connect(m_moneda.box, &QComboBox::activated, this,
            [this](int i) { m_state.monedaTarjetaForm = m_moneda.box->itemData(i).toString().toUpper(); });
    connect(m_agregar, &QPushButton::clicked, this, [this] { m_state.abrirFormTarjetaMaestro(); });
    connect(m_botones.guardar, &QPushButton::clicked, this,
            [this] { startDetached(m_state.guardarTarjetaMaestro(), kTagTarjetas); });
    // Only the flag changes here; the text already typed stays in formTarjeta. The notification is
    // needed because refresh() is what applies the flag to the form's visibility.
    connect(m_botones.cancelar, &QPushButton::clicked, this, [this] {
        m_state.mostrarFormTarjeta = false;
        m_state.notificar();
    });
    connect(&m_state, &EmpresaFinanzasState::changed, this, &EmpresaTarjetasSection::refresh);
    refresh();
}

QList<QWidget *> EmpresaTarjetasSection::rows() const
{
    return widgetsDe(m_rows);
}

// A new width can switch between phone and wide layout. Only the type labels depend on that, so
// they alone are refilled and the rows are left in place.
void EmpresaTarjetasSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshTipo();
}

// Picks short labels on a phone layout and long ones otherwise, with the same codes in both cases.
// Passing the state's current code lets the selection survive the refill.
void EmpresaTarjetasSection::refreshTipo()
{
    const bool phone = KorvanTheme::moduleMasterSheetIsPhoneLayout(this);
    fillCombo(m_tipo.box,
              {{phone ? QStringLiteral("T. de crédito") : QStringLiteral("Tarjeta de crédito"),
                QStringLiteral("tarjeta_credito")},
               {phone ? QStringLiteral("L. de crédito") : QStringLiteral("Línea de crédito"),
                QStringLiteral("linea_credito")}},
              m_state.tipoTarjetaForm);
}

// An empty list shows the spinner while busy and the hint when idle; a list with entries stays on
// show even during a reload. The error text is independent of all three and can appear above any
// of them.
void EmpresaTarjetasSection::refresh()
{
    const EmpresaFinanzasState &s = m_state;
    const bool busy = s.cargandoInstrumentos;
    const QList<InstrumentoFinanciero> tarjetas = s.tarjetas();
    m_error->setVisible(s.errorInstrumentos.has_value());
    m_error->setText(s.errorInstrumentos.value_or(QString()));
    m_spinner->setVisible(tarjetas.isEmpty() && busy);
    m_empty->setVisible(tarjetas.isEmpty() && !busy);
    m_rowsBox->setVisible(!tarjetas.isEmpty());
    m_agregar->setEnabled(!busy);
    // The previous rows are removed first, otherwise each change of state would append the whole
    // list again.
    vaciar(m_rows);
    for (const InstrumentoFinanciero &t : tarjetas) {
        QToolButton *del = accionIcono(QStringLiteral("delete_outline"), QStringLiteral("Desactivar"), true);
        del->setEnabled(!busy);
        // The record is captured by value because the handler runs long after this local list is
        // gone.
        connect(del, &QToolButton::clicked, this,
                [this, t] { startDetached(m_state.eliminarTarjetaMaestro(t), kTagTarjetas); });
        QWidget *row = filaTarjeta(QStringLiteral("credit_card"), t.alias, {subtituloTarjeta(t)}, nullptr, del, m_rowsBox);
        m_rows->addWidget(row);
    }

    m_form->setVisible(s.mostrarFormTarjeta);
    refreshTipo();
    fillCombo(m_moneda.box, {{QStringLiteral("PEN"), QStringLiteral("PEN")}, {QStringLiteral("USD"), QStringLiteral("USD")}},
              s.monedaTarjetaForm);
    // The state is the source of the form's text, so values changed there reach the fields through
    // these calls.
    sincronizar(m_alias.edit, s.formTarjeta.alias);
    sincronizar(m_banco.edit, s.formTarjeta.banco);
    sincronizar(m_limite.edit, s.formTarjeta.limite);
    sincronizar(m_corte.edit, s.formTarjeta.diaCorte);
    sincronizar(m_pago.edit, s.formTarjeta.diaPago);
    guardando(m_botones, busy, QStringLiteral("Guardar"));
}
