/*
 * Shows the company's bank accounts as cards, with one inline form below that serves both to add
 * an account and to enter the detraction account's number. The finance state holds the accounts,
 * the form's text and the busy and error flags; the section holds widgets. Typing and clicks go
 * into the state, and its changed signal leads to refresh, which sets what is visible, builds the
 * rows again and then brings the form in line. Since rows do not survive a change, their handlers
 * carry copies of the account, and a tap on a row acts only after its event is over.
 */
#include "features/modules/empresa/ui/empresa_cuentas_section.h"

#include "core/async/async.h"
#include "features/modules/empresa/models/empresa_finanzas_reglas.h"
#include "features/modules/empresa/ui/empresa_finanzas_state.h"
#include "features/modules/empresa/ui/widgets/acceso_ui_parts.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_fields.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <tuple>

using namespace empresa_finanzas;
using namespace empresa_finanzas_ui;

namespace {
const QString kTagCuentas = QStringLiteral("[EmpresaCuentas]");
}

// Builds the widgets, wires them, and calls refresh last, since that reaches into widgets made all
// through the constructor. The state is held by reference and not owned, so it must outlive the
// section.
EmpresaCuentasSection::EmpresaCuentasSection(EmpresaFinanzasState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("empresaCuentas"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [content, column] = columna();
    m_spinner = new CircularProgressIndicator(24, 3, content);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_error = textoError(content);
    m_error->setObjectName(QStringLiteral("empresaCuentasError"));
    column->addWidget(m_error);
    m_empty = textoMuted(QStringLiteral("Sin cuentas registradas. Requeridas para Pagos y Cobros."), content);
    m_empty->setObjectName(QStringLiteral("empresaCuentasVacio"));
    column->addWidget(m_empty);
    // std::tie assigns to the members; a structured binding, as used for content and column, would
    // declare new locals and leave both members unset.
    std::tie(m_rowsBox, m_rows) = cajaFilas(content, column);
    m_agregar = botonAgregar(QStringLiteral("Agregar cuenta"), content);
    m_agregar->setObjectName(QStringLiteral("empresaCuentasAgregar"));
    column->addWidget(m_agregar);

    // The inline form.
    const auto [formContent, form] = columna();
    m_formTitle = acceso_ui::label(QStringLiteral("Cuenta de detracciones"), acceso_ui::titleSmallWeight(700), formContent);
    m_formNote = textoMuted(QStringLiteral("Cuenta del Banco de la Nación para recibir detracciones SUNAT. Aquí registras "
                                           "el número de esa cuenta."),
                            formContent);
    form->addWidget(m_formTitle);
    form->addWidget(m_formNote);
    m_banco = campoTexto(QStringLiteral("Banco *"), QStringLiteral("account_balance"), QString(), formContent);
    sugerirBancos(m_banco.edit);
    form->addWidget(m_banco.field);
    m_tipo = campoLista(QStringLiteral("Tipo"), QStringLiteral("category"), formContent);
    form->addWidget(m_tipo.field);
    m_numero = campoTexto(QStringLiteral("Número de cuenta"), QStringLiteral("numbers"), QString(), formContent);
    form->addWidget(m_numero.field);
    m_cci = campoTexto(QStringLiteral("CCI"), QStringLiteral("pin"), QString(), formContent);
    form->addWidget(m_cci.field);
    auto *saldoRow = new FilaAdaptable(formContent);
    m_saldo = campoTexto(QStringLiteral("Saldo inicial"), QStringLiteral("payments"),
                         QStringLiteral("Saldo con el que inicia la cuenta."), formContent);
    m_saldo.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    saldoRow->add(m_saldo.field, 2);
    m_moneda = campoLista(QStringLiteral("Moneda *"), QStringLiteral("currency_exchange"), formContent);
    saldoRow->add(m_moneda.field, 1);
    form->addWidget(saldoRow);
    m_botones = botonesForm(QStringLiteral("Guardar"), formContent);
    form->addWidget(m_botones.row);
    m_form = KorvanPanels::empresaInlineFormShell(content, formContent);
    m_form->setObjectName(QStringLiteral("empresaCuentasForm"));
    column->addWidget(m_form);

    outer->addWidget(panelSeccion(QStringLiteral("account_balance"), QStringLiteral("Cuentas bancarias"), content,
                                  QStringLiteral("empresaCuentasPanel")));

    // textEdited fires for typing but not for setText, and activated below likewise comes from the
    // user alone. Filling the form from the state in refreshForm therefore does not write back
    // into the state.
    connect(m_banco.edit, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.formCuenta.banco = t; });
    connect(m_numero.edit, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.formCuenta.numero = t; });
    connect(m_cci.edit, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.formCuenta.cci = t; });
    connect(m_saldo.edit, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.formCuenta.saldo = t; });
    connect(m_tipo.box, &QComboBox::activated, this,
            [this](int i) { m_state.tipoCuentaForm = m_tipo.box->itemData(i).toString(); });
    connect(m_moneda.box, &QComboBox::activated, this,
            [this](int i) { m_state.monedaCuentaForm = m_moneda.box->itemData(i).toString().toUpper(); });
    connect(m_agregar, &QPushButton::clicked, this, [this] { m_state.abrirFormCuentaEmpresa(); });
    connect(m_botones.guardar, &QPushButton::clicked, this,
            [this] { startDetached(m_state.guardarFormCuentaEmpresa(), kTagCuentas); });
    connect(m_botones.cancelar, &QPushButton::clicked, this, [this] { m_state.cerrarFormCuentaEmpresa(); });
    connect(&m_state, &EmpresaFinanzasState::changed, this, &EmpresaCuentasSection::refresh);
    refresh();
}

QList<QWidget *> EmpresaCuentasSection::rows() const
{
    return widgetsDe(m_rows);
}

void EmpresaCuentasSection::refresh()
{
    const EmpresaFinanzasState &s = m_state;
    const bool busy = s.cargandoCuentasEmpresa;
    const bool empty = s.cuentasEmpresa.isEmpty();
    // Exactly one of spinner, error, empty text and rows is shown. Loading without rows gives the
    // spinner, even if an error is still set; otherwise an error hides the rows, and the empty
    // text waits until loading ends. With three accounts and a reload under way, busy is true and
    // empty is false, so the rows stay on screen with their buttons disabled.
    m_spinner->setVisible(busy && empty);
    m_error->setVisible(!(busy && empty) && s.errorCuentasEmpresa.has_value());
    m_error->setText(s.errorCuentasEmpresa.value_or(QString()));
    m_empty->setVisible(!busy && !s.errorCuentasEmpresa && empty);
    m_rowsBox->setVisible(!s.errorCuentasEmpresa && !empty);
    m_agregar->setEnabled(!busy && !s.mostrarFormCuentaEmpresa);
    rebuildRows();
    refreshForm();
}

// Empties the layout and makes one card per account, in the state's order. A row pointer obtained
// from rows() must not be kept across a change of the state.
void EmpresaCuentasSection::rebuildRows()
{
    vaciar(m_rows);
    const bool busy = m_state.cargandoCuentasEmpresa;
    for (const CuentaBancaria &c : m_state.cuentasEmpresa) {
        // Petty cash is tested first and rules out the detraction case, so a row is one of three
        // kinds: petty cash without an action, the detraction account with edit, another account
        // with delete.
        const bool caja = esCajaChicaEmpresa(c);
        const bool detr = !caja && esCuentaDetraccionesEmpresa(c);
        QStringList lines{subtituloCuentaEmpresaLista(c)};
        const QString cci = c.cci.value_or(QString()).trimmed();
        if (!caja && !cci.isEmpty())
            lines << QStringLiteral("CCI: ") + cci;
        QWidget *below = nullptr;
        QWidget *trailing = nullptr;
        if (detr) {
            if (c.numeroCuenta.value_or(QString()).trimmed().isEmpty()) {
                auto *notice = new QWidget;
                auto *nl = new QVBoxLayout(notice);
                nl->setContentsMargins(10, 8, 10, 8);
                nl->addWidget(acceso_ui::label(
                    QStringLiteral("Falta registrar el número de la cuenta de detracciones en el Banco de la Nación."),
                    acceso_ui::bodySmallIn([](const QWidget *w) { return KorvanTheme::of(w).scheme.onErrorContainer; }),
                    notice));
                QPushButton *registrar = acceso_ui::button(QStringLiteral("edit"), QStringLiteral("Registrar número"),
                                                           false, notice);
                registrar->setObjectName(QStringLiteral("empresaCuentasRegistrarNumero"));
                registrar->setEnabled(!busy);
                // The account is captured by value: c refers to an element of the state's list,
                // which can be replaced while this button still exists.
                connect(registrar, &QPushButton::clicked, this, [this, c] { m_state.abrirFormCuentaDetracciones(c); });
                nl->addWidget(registrar, 0, Qt::AlignLeft);
                notice->setObjectName(QStringLiteral("empresaCuentasAviso"));
                // HexArgb writes alpha first, so 0.45 gives a colour that starts with 73 (0.45 x
                // 255 is about 115, hex 73). The selector by object name keeps the background off
                // the label and button inside the notice.
                followKorvanTheme(notice, [notice] {
                    QColor fill = KorvanTheme::of(notice).scheme.errorContainer;
                    fill.setAlphaF(0.45f);
                    notice->setStyleSheet(QStringLiteral("#empresaCuentasAviso { background: %1; border-radius: 10px; }")
                                              .arg(fill.name(QColor::HexArgb)));
                });
                below = notice;
            }
            QToolButton *edit = accionIcono(QStringLiteral("edit"), QStringLiteral("Configurar cuenta detracciones"), false);
            edit->setEnabled(!busy);
            connect(edit, &QToolButton::clicked, this, [this, c] { m_state.abrirFormCuentaDetracciones(c); });
            trailing = edit;
        } else if (caja) {
            auto *space = new QWidget;
            space->setFixedSize(48, 40);
            trailing = space;
        } else {
            QToolButton *del = accionIcono(QStringLiteral("delete_outline"), QStringLiteral("Eliminar cuenta"), true);
            del->setEnabled(!busy);
            connect(del, &QToolButton::clicked, this,
                    [this, c] { startDetached(m_state.eliminarCuentaEmpresa(c), kTagCuentas); });
            trailing = del;
        }
        const QString icon = caja ? QStringLiteral("payments") : detr ? QStringLiteral("account_balance_wallet")
                                                                      : QStringLiteral("account_balance");
        QWidget *row = filaTarjeta(icon, tituloCuentaEmpresa(c), lines, below, trailing, m_rowsBox);
        row->setObjectName(QStringLiteral("empresaCuentaFila%1").arg(c.idCuenta));
        if (detr && !busy) {
            // A tap anywhere on the detraction row opens its form.
            row->setCursor(Qt::PointingHandCursor);
            // The id travels on the row as a dynamic property, which eventFilter uses to find the
            // account. While busy, rows get neither property nor filter.
            row->setProperty("empresaTapCuenta", c.idCuenta);
            row->installEventFilter(this);
        }
        m_rows->addWidget(row);
    }
}

void EmpresaCuentasSection::refreshForm()
{
    const EmpresaFinanzasState &s = m_state;
    m_form->setVisible(s.mostrarFormCuentaEmpresa);
    const bool detr = s.modoFormCuentaEmpresa == ModoFormCuentaEmpresa::detracciones;
    m_formTitle->setVisible(detr);
    m_formNote->setVisible(detr);
    // The number field is set up again only when the mode flips. Doing it on each refresh would
    // create another validator every time the state changes while the detraction form is open.
    if (m_formMode != int(detr)) {
        m_formMode = int(detr);
        m_numero.field->setLabelText(detr ? QStringLiteral("Número en Banco de la Nación *")
                                          : QStringLiteral("Número de cuenta"));
        m_numero.edit->setPlaceholderText(detr ? QStringLiteral("11 dígitos. Ej. 00-000-000000") : QString());
        if (detr) {
            m_numero.edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]*")), m_numero.edit));
            // Room for 11 digits and two dashes: 2 + 3 + 6 + 2 = 13. The validator limits the
            // characters but does not count digits.
            m_numero.edit->setMaxLength(13);
            m_numero.edit->setInputMethodHints(Qt::ImhDigitsOnly);
        } else {
            // QLineEdit does not delete a validator it is given, so without this they would pile
            // up under the edit with each switch. On the first call there is none, and deleting
            // null does nothing.
            delete m_numero.edit->validator();
            m_numero.edit->setValidator(nullptr);
            // 32767 is QLineEdit's default length. The limit is lifted before the text is filled
            // in below, since a longer number would be cut at 13.
            m_numero.edit->setMaxLength(32767);
            m_numero.edit->setInputMethodHints(Qt::ImhNone);
        }
    }
    m_banco.edit->setReadOnly(detr);
    m_cci.field->setVisible(!detr);
    sincronizar(m_banco.edit, s.formCuenta.banco);
    sincronizar(m_numero.edit, s.formCuenta.numero);
    sincronizar(m_cci.edit, s.formCuenta.cci);
    sincronizar(m_saldo.edit, s.formCuenta.saldo);
    if (detr) {
        fillCombo(m_tipo.box, {{QStringLiteral("Detracciones"), QStringLiteral("detracciones")}},
                  QStringLiteral("detracciones"));
        // The single entry is the state's own currency, so the locked box shows that value and
        // offers no other.
        fillCombo(m_moneda.box, {{s.monedaCuentaForm, s.monedaCuentaForm}}, s.monedaCuentaForm);
    } else {
        fillCombo(m_tipo.box,
                  {{QStringLiteral("Corriente"), QStringLiteral("corriente")},
                   {QStringLiteral("Ahorros"), QStringLiteral("ahorros")}},
                  s.tipoCuentaForm);
        fillCombo(m_moneda.box, {{QStringLiteral("PEN"), QStringLiteral("PEN")}, {QStringLiteral("USD"), QStringLiteral("USD")}},
                  s.monedaCuentaForm);
    }
    // Locked drop-downs keep their look and ignore the pointer.
    m_tipo.box->setAttribute(Qt::WA_TransparentForMouseEvents, detr);
    m_moneda.box->setAttribute(Qt::WA_TransparentForMouseEvents, detr);
    // The attribute above stops the mouse alone. Without focus the box gets no key presses either,
    // so the arrow keys cannot change a locked value.
    m_tipo.box->setFocusPolicy(detr ? Qt::NoFocus : Qt::StrongFocus);
    m_moneda.box->setFocusPolicy(detr ? Qt::NoFocus : Qt::StrongFocus);
    guardando(m_botones, s.cargandoCuentasEmpresa, QStringLiteral("Guardar"));
}

// Opens the detraction form on a mouse release over a marked row. Enabled buttons inside the row
// take their own clicks, so those do not arrive here.
bool EmpresaCuentasSection::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && !m_state.cargandoCuentasEmpresa) {
        const QVariant id = watched->property("empresaTapCuenta");
        if (id.isValid())
            for (const CuentaBancaria &c : m_state.cuentasEmpresa)
                if (c.idCuenta == id.toLongLong()) {
                    // The queued call runs when the loop's reference is no longer valid, so it
                    // carries a copy. With this as its context, Qt drops the call if the section
                    // is destroyed first.
                    const CuentaBancaria cuenta = c;
                    // The rows are made again by the change: leave the event first.
                    QMetaObject::invokeMethod(this, [this, cuenta] { m_state.abrirFormCuentaDetracciones(cuenta); },
                                              Qt::QueuedConnection);
                    return true;
                }
    }
    return QWidget::eventFilter(watched, event);
}
