/*
 * Builds the digital wallets panel: a list of linked wallets, each with a delete button, and a
 * form that links a new one to a bank account. The widgets are made once in the constructor, and
 * user input is stored in the shared EmpresaFinanzasState. Its changed signal runs refresh(),
 * which rebuilds the rows and refills the form. The accounts that can be linked steer much of the
 * panel: without one, the form is hidden and linking is disabled.
 */
#include "features/modules/empresa/ui/empresa_billeteras_section.h"

#include "core/async/async.h"
#include "features/modules/empresa/models/empresa_finanzas_reglas.h"
#include "features/modules/empresa/ui/empresa_finanzas_state.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_fields.h"

#include <QLabel>
#include <QVBoxLayout>

#include <tuple>

using namespace empresa_finanzas;
using namespace empresa_finanzas_ui;

namespace {
const QString kTagBilleteras = QStringLiteral("[EmpresaBilleteras]");
}

EmpresaBilleterasSection::EmpresaBilleterasSection(EmpresaFinanzasState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("empresaBilleteras"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [content, column] = columna();
    column->addWidget(textoMuted(QStringLiteral("Vincula Yape, Plin u otras billeteras a una cuenta bancaria "), content));
    m_error = textoError(content);
    column->addWidget(m_error);
    m_sinCuentas = textoMuted(QStringLiteral("Agrega una cuenta bancaria corriente o de ahorros arriba. Caja chica y "
                                             "detracciones no aplican para billeteras."),
                              content);
    m_sinCuentas->setObjectName(QStringLiteral("empresaBilleterasSinCuentas"));
    column->addWidget(m_sinCuentas);
    m_spinner = new CircularProgressIndicator(24, 3, content);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty = textoMuted(QStringLiteral("Sin billeteras vinculadas."), content);
    column->addWidget(m_empty);
    // refresh() shows or hides the box and refills the layout inside it.
    std::tie(m_rowsBox, m_rows) = cajaFilas(content, column);
    m_vincular = botonAgregar(QStringLiteral("Vincular billetera"), content);
    m_vincular->setObjectName(QStringLiteral("empresaBilleterasVincular"));
    column->addWidget(m_vincular);

    const auto [formContent, form] = columna();
    m_cuenta = campoLista(QStringLiteral("Cuenta bancaria *"), QStringLiteral("account_balance"), formContent);
    form->addWidget(m_cuenta.field);
    m_plataforma = campoLista(QStringLiteral("Plataforma *"), QStringLiteral("apps"), formContent);
    form->addWidget(m_plataforma.field);
    m_alias = campoTexto(QStringLiteral("Alias (opcional)"), QStringLiteral("badge"), QString(), formContent);
    form->addWidget(m_alias.field);
    m_botones = botonesForm(QStringLiteral("Guardar"), formContent);
    form->addWidget(m_botones.row);
    m_form = KorvanPanels::empresaInlineFormShell(content, formContent);
    m_form->setObjectName(QStringLiteral("empresaBilleterasForm"));
    column->addWidget(m_form);

    outer->addWidget(panelSeccion(QStringLiteral("smartphone"), QStringLiteral("Billeteras digitales"), content,
                                  QStringLiteral("empresaBilleterasPanel")));

    // textEdited and activated report user actions, not changes made by code, so refresh() can
    // write these three inputs without the values returning to the state.
    connect(m_alias.edit, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.aliasBilleteraForm = t; });
    connect(m_cuenta.box, &QComboBox::activated, this,
            [this](int i) { m_state.idCuentaBilleteraForm = comboIdAt(m_cuenta.box, i); });
    connect(m_plataforma.box, &QComboBox::activated, this,
            [this](int i) { m_state.plataformaBilleteraForm = m_plataforma.box->itemData(i).toString(); });
    connect(m_vincular, &QPushButton::clicked, this, [this] { m_state.abrirFormBilleteraMaestro(); });
    // The save is a coroutine that is not awaited here; what it changes reaches the panel through
    // the state's changed signal.
    connect(m_botones.guardar, &QPushButton::clicked, this,
            [this] { startDetached(m_state.guardarBilleteraMaestro(), kTagBilleteras); });
    // The typed values are not cleared here. notificar() makes refresh() run, which is what hides
    // the form.
    connect(m_botones.cancelar, &QPushButton::clicked, this, [this] {
        m_state.mostrarFormBilletera = false;
        m_state.notificar();
    });
    connect(&m_state, &EmpresaFinanzasState::changed, this, &EmpresaBilleterasSection::refresh);
    refresh();
}

QList<QWidget *> EmpresaBilleterasSection::rows() const
{
    return widgetsDe(m_rows);
}

// Takes the state as it is and sets each part of the panel from it, so the result does not depend
// on what was shown before.
void EmpresaBilleterasSection::refresh()
{
    const EmpresaFinanzasState &s = m_state;
    const bool busy = s.cargandoInstrumentos;
    const QList<InstrumentoFinanciero> vinculables = s.cuentasVinculables();
    const bool sinBilleteras = s.billeterasDigitales.isEmpty();
    m_error->setVisible(s.errorInstrumentos.has_value());
    m_error->setText(s.errorInstrumentos.value_or(QString()));
    m_sinCuentas->setVisible(vinculables.isEmpty());
    m_spinner->setVisible(busy && sinBilleteras);
    // Left out when there is no account to link, because m_sinCuentas already explains that case;
    // the two lines are not shown together.
    m_empty->setVisible(!busy && sinBilleteras && !vinculables.isEmpty());
    // Comes down to !sinBilleteras: wallets already known stay on show while a reload runs.
    m_rowsBox->setVisible(!(busy && sinBilleteras) && !sinBilleteras);
    m_vincular->setEnabled(!busy && !vinculables.isEmpty());
    vaciar(m_rows);
    for (const BilleteraDigital &b : s.billeterasDigitales) {
        QStringList parts;
        // Missing and blank texts are treated alike and left out below, so no stray separator
        // appears. Alias "Ventas", no account alias and bank "Uno" give "Ventas · Uno".
        const QString alias = b.alias.value_or(QString()).trimmed();
        const QString cuentaAlias = b.cuentaAlias.value_or(QString()).trimmed();
        const QString cuentaBanco = b.cuentaBanco.value_or(QString()).trimmed();
        if (!alias.isEmpty())
            parts << alias;
        if (!cuentaAlias.isEmpty())
            parts << QStringLiteral("Cuenta: ") + cuentaAlias;
        if (!cuentaBanco.isEmpty())
            parts << cuentaBanco;
        QToolButton *del = accionIcono(QStringLiteral("delete_outline"), QStringLiteral("Eliminar"), true);
        del->setEnabled(!busy);
        // The wallet is copied into the handler, since the row can be clicked long after this loop
        // and the state's list may have changed by then.
        connect(del, &QToolButton::clicked, this,
                [this, b] { startDetached(m_state.eliminarBilleteraMaestro(b), kTagBilleteras); });
        m_rows->addWidget(filaTarjeta(QStringLiteral("account_balance_wallet"), b.plataforma,
                                      {parts.join(QStringLiteral(" · "))}, nullptr, del, m_rowsBox));
    }

    // The form needs an account to offer, so the flag alone does not show it. If the flag is still
    // set when an account becomes available, the next refresh shows the form.
    m_form->setVisible(s.mostrarFormBilletera && !vinculables.isEmpty());
    QList<QPair<QString, QVariant>> cuentas;
    for (const InstrumentoFinanciero &c : vinculables)
        cuentas.append({etiquetaCuentaBilletera(c), QVariant(c.idInstrumento)});
    // Without a stored choice the first linkable account is selected: ids 4 and 9 give 4. The
    // emptiness test has to come before first(), which must not be called on an empty list.
    const QVariant elegida = s.idCuentaBilleteraForm
                                 ? QVariant(*s.idCuentaBilleteraForm)
                                 : (vinculables.isEmpty() ? QVariant() : QVariant(vinculables.first().idInstrumento));
    fillCombo(m_cuenta.box, cuentas, elegida);
    QList<QPair<QString, QVariant>> plataformas;
    for (const PlataformaBilletera &p : plataformasBilletera())
        plataformas.append({p.etiqueta, p.codigo});
    fillCombo(m_plataforma.box, plataformas, s.plataformaBilleteraForm);
    sincronizar(m_alias.edit, s.aliasBilleteraForm);
    // The buttons follow the same busy flag as the list, so a running load also puts the form into
    // its saving look.
    guardando(m_botones, busy, QStringLiteral("Guardar"));
}
