/*
 * Builds the sheet for moving money between two bank accounts and keeps it in step with its form,
 * which holds the chosen accounts, the date and the lock state. Edits go from the widgets into the
 * form's setters, and the form's changed signal comes back through refrescar, which redraws
 * accounts, labels, errors and locks. guardar runs the save or the repeated check as a detached
 * coroutine, then closes the sheet, warns or shows a status line. Both coroutines test an alive
 * guard after waiting, since the sheet may be gone by then.
 */
#include "features/modules/caja_bancos_estado/ui/transferir_entre_cuentas_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/caja_bancos_estado/controllers/caja_bancos_controller.h"
#include "features/modules/caja_bancos_estado/forms/transferencia_entre_cuentas_form.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_text_style.h"
#include "theme/korvan_theme_data.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/themed_icon_view.h"
#include "widgets/sheet_flow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTagHoja = QStringLiteral("[TransferirEntreCuentasSheet]");

// Zero falls outside the range and unreadable text is invalid, yet both read "Monto inválido"; an
// empty field gets "Obligatorio".
NumberFieldRule reglaMonto()
{
    NumberFieldRule r;
    r.required = true;
    r.range = NumberFieldRule::Range::aboveZero;
    r.requiredMessage = QStringLiteral("Obligatorio");
    r.invalidMessage = QStringLiteral("Monto inválido");
    r.rangeMessage = QStringLiteral("Monto inválido");
    return r;
}

} // namespace

ModuleSheet<bool> *TransferirEntreCuentasSheet::abrir(QWidget *context, CajaBancosController &controller)
{
    if (controller.cuentas().size() < 2) {
        MirethFeedback::warning(QStringLiteral("Necesitas al menos dos cuentas bancarias en Empresa para transferir."));
        return nullptr;
    }
    SheetFlowOptions flow;
    flow.objectName = QStringLiteral("TransferirEntreCuentasSheet");
    // savingChanged is handed over as the signal the sheet flow follows. The factory holds the
    // controller by reference, so it must still exist when the sheet is built.
    return openSheet<bool, &TransferirEntreCuentasSheet::savingChanged>(
        context, flow,
        [&controller](ModuleSheet<bool> &sheet) { return new TransferirEntreCuentasSheet(controller, sheet); },
        std::function<void(std::optional<bool>)>());
}

// The form is created in the initialiser list because the amount's label below already asks it for
// the origin; as a child of this widget it is deleted with it.
TransferirEntreCuentasSheet::TransferirEntreCuentasSheet(CajaBancosController &controller, ModuleSheet<bool> &sheet,
                                                         QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_form(new TransferenciaEntreCuentasForm(controller, this))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(10);
    cabecera->addWidget(new ThemedIconView(QStringLiteral("swap_horiz"), 24,
                                           [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; }, this),
                        0, Qt::AlignVCenter);
    auto *titulo = new QLabel(QStringLiteral("Transferir entre cuentas"), this);
    titulo->setWordWrap(true);
    cabecera->addWidget(titulo, 1);
    col->addLayout(cabecera);
    auto *explica = new QLabel(
        QStringLiteral("Mueve fondos entre tus cuentas en la misma moneda. Se valida saldo en origen a la fecha indicada."),
        this);
    explica->setWordWrap(true);
    col->addWidget(explica);

    auto *cuentas = new QWidget(this);
    auto *colCuentas = new QVBoxLayout(cuentas);
    colCuentas->setContentsMargins(0, 0, 0, 0);
    colCuentas->setSpacing(6);
    colCuentas->addWidget(new QLabel(QStringLiteral("Desde"), cuentas));
    m_desde = new QComboBox(cuentas);
    m_desde->setObjectName(QStringLiteral("TransferirDesde"));
    // The bank names elide; they never widen a phone's sheet.
    m_desde->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_desde->setMinimumContentsLength(8);
    colCuentas->addWidget(m_desde);
    colCuentas->addSpacing(4);
    colCuentas->addWidget(new QLabel(QStringLiteral("Hacia"), cuentas));
    m_hacia = new QComboBox(cuentas);
    m_hacia->setObjectName(QStringLiteral("TransferirHacia"));
    m_hacia->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_hacia->setMinimumContentsLength(8);
    colCuentas->addWidget(m_hacia);
    m_sinDestino = new QLabel(cuentas);
    m_sinDestino->setWordWrap(true);
    colCuentas->addWidget(m_sinDestino);
    col->addWidget(FinanzasSheetTheme::groupedSection(this, cuentas, QStringLiteral("account_balance_outlined"),
                                                      QStringLiteral("Cuentas")));

    auto *fechaMonto = new QWidget(this);
    auto *colFecha = new QVBoxLayout(fechaMonto);
    colFecha->setContentsMargins(0, 0, 0, 0);
    colFecha->setSpacing(8);
    m_fecha = new QPushButton(fechaMonto);
    m_fecha->setObjectName(QStringLiteral("TransferirFecha"));
    // Agrees with the style sheet set below: a content height of 42 plus a 1px border above and
    // below makes 44.
    m_fecha->setMinimumHeight(44);
    colFecha->addWidget(m_fecha);
    KorvanNumberFieldOptions op;
    op.rule = reglaMonto();
    op.label = m_form->origen() ? TransferenciaEntreCuentasForm::etiquetaMonto(*m_form->origen())
                                : QStringLiteral("Monto (PEN)");
    m_monto = new KorvanMoneyField(op, fechaMonto);
    m_monto->setObjectName(QStringLiteral("TransferirMonto"));
    colFecha->addWidget(m_monto);
    colFecha->addWidget(new QLabel(QStringLiteral("Nota (opcional)"), fechaMonto));
    m_nota = new QPlainTextEdit(fechaMonto);
    m_nota->setObjectName(QStringLiteral("TransferirNota"));
    // Two text lines plus 16 pixels: a line spacing of 17 gives 50.
    m_nota->setFixedHeight(m_nota->fontMetrics().lineSpacing() * 2 + 16);
    colFecha->addWidget(m_nota);
    col->addWidget(FinanzasSheetTheme::groupedSection(this, fechaMonto, QStringLiteral("calendar_month"),
                                                      QStringLiteral("Fecha y monto")));
    m_estado = new QLabel(this);
    m_estado->setObjectName(QStringLiteral("TransferirEstado"));
    m_estado->setWordWrap(true);
    m_estado->hide();
    col->addWidget(m_estado);

    auto *pie = new QHBoxLayout;
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"), this);
    m_registrar = new QPushButton(QStringLiteral("Registrar transferencia"), this);
    m_registrar->setObjectName(QStringLiteral("TransferirRegistrar"));
    m_registrar->setDefault(true);
    setKorvanStyleVariant(m_registrar, KorvanStyleVariant::filledButton);
    m_registrar->setIcon(MaterialIcons::icon(QStringLiteral("check"), QPalette::ButtonText));
    // The small spinner of "Guardando…", at the button's leading edge.
    auto *dentro = new QHBoxLayout(m_registrar);
    dentro->setContentsMargins(14, 0, 0, 0);
    m_girando = new CircularProgressIndicator(16, 2.0, m_registrar);
    m_girando->hide();
    dentro->addWidget(m_girando, 0, Qt::AlignVCenter);
    dentro->addStretch(1);
    // Above the footer, so the footer fits a phone's width.
    col->addWidget(m_comprobar);
    pie->addWidget(m_cancelar);
    pie->addWidget(m_registrar, 1);
    col->addLayout(pie);

    // activated fires only for a choice made by the user, so refilling the combos in refrescar
    // does not write back into the form. The form gets the id kept in the item's data, not the row
    // number.
    connect(m_desde, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { m_form->setOrigen(m_desde->itemData(i).toLongLong()); });
    connect(m_hacia, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { m_form->setDestino(m_hacia->itemData(i).toLongLong()); });
    connect(m_fecha, &QPushButton::clicked, this, [this] { startDetached(elegirFecha(), kTagHoja); });
    // The form gets the raw text at each change; refrescar sends back the error, label and prefix
    // but not the text, so typing is not overwritten.
    connect(m_monto->edit(), &QLineEdit::textChanged, this, [this](const QString &t) { m_form->setMontoTexto(t); });
    connect(m_nota, &QPlainTextEdit::textChanged, this, [this] { m_form->setNota(m_nota->toPlainText()); });
    connect(m_cancelar, &QPushButton::clicked, this, [this] { m_sheet.reject(); });
    connect(m_registrar, &QPushButton::clicked, this, [this] { guardar(false); });
    connect(m_comprobar, &QPushButton::clicked, this, [this] { guardar(true); });
    connect(m_form, &TransferenciaEntreCuentasForm::changed, this, &TransferirEntreCuentasSheet::refrescar);
    // The form's one busy mark is what keeps the sheet from being dismissed.
    connect(m_form, &TransferenciaEntreCuentasForm::writingChanged, this, &TransferirEntreCuentasSheet::savingChanged);
    followKorvanTheme(this, [this, titulo, explica] {
        const KorvanThemeData t = KorvanTheme::of(this);
        t.text.titleLarge.withWeight(600).withColor(t.scheme.onSurface).applyTo(titulo);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(explica);
        m_sinDestino->setStyleSheet(QStringLiteral("color: %1;").arg(t.scheme.error.name()));
        // Over the disabled button, in the colour of its text.
        m_girando->setColor(t.scheme.onSurfaceVariant);
        // Drawn as the fields around it: the date reads as a value, not an action.
        m_fecha->setStyleSheet(
            QStringLiteral("QPushButton#TransferirFecha { text-align: left; padding: 0 14px; min-height: 42px; background: %1; color: %2;"
                           " border: 1px solid %3; border-radius: 12px; }"
                           "QPushButton#TransferirFecha:disabled { color: %4; }")
                .arg(t.scheme.surfaceContainerLowest.name(), t.scheme.onSurface.name(), t.scheme.outlineVariant.name(),
                     t.scheme.onSurfaceVariant.name()));
        m_fecha->setIcon(MaterialIcons::icon(QStringLiteral("calendar_today"), t.scheme.onSurfaceVariant));
    });
    refrescar();
}

// Redraws what depends on the form, at the end of the constructor, on each changed signal and
// after a save that leaves the sheet open with a status. It calls no setter of the form, so it
// starts no new round of changes.
void TransferirEntreCuentasSheet::refrescar()
{
    // Clearing and refilling moves the current index several times; the blockers keep those steps
    // from anyone listening to the combos until the method returns.
    const QSignalBlocker b1(m_desde);
    const QSignalBlocker b2(m_hacia);
    m_desde->clear();
    for (const CuentaBancaria &c : m_form->origenes())
        m_desde->addItem(TransferenciaEntreCuentasForm::etiquetaCuenta(c), TransferenciaEntreCuentasForm::idLibro(c));
    // A refill leaves the first entry selected, so the form's own choice has to be found again by
    // id. findData gives -1 for an id not in the list, and the combo then shows no selection.
    if (m_form->origen())
        m_desde->setCurrentIndex(m_desde->findData(TransferenciaEntreCuentasForm::idLibro(*m_form->origen())));
    m_hacia->clear();
    for (const CuentaBancaria &c : m_form->destinos())
        m_hacia->addItem(TransferenciaEntreCuentasForm::etiquetaCuenta(c), TransferenciaEntreCuentasForm::idLibro(c));
    if (m_form->destino())
        m_hacia->setCurrentIndex(m_hacia->findData(TransferenciaEntreCuentasForm::idLibro(*m_form->destino())));
    const std::optional<QString> aviso = m_form->avisoSinDestino();
    m_hacia->setVisible(!aviso);
    m_sinDestino->setVisible(aviso.has_value());
    m_sinDestino->setText(aviso.value_or(QString()));
    m_fecha->setText(m_form->fechaTexto());
    if (m_form->origen()) {
        // A blank currency counts as PEN, and spaces around a code are dropped: " USD " gives the
        // prefix "USD " with one space before the amount. Without an origin the label and prefix
        // stay as they were.
        const QString moneda = m_form->origen()->moneda.trimmed().isEmpty() ? QStringLiteral("PEN")
                                                                           : m_form->origen()->moneda.trimmed();
        m_monto->labelView()->setText(TransferenciaEntreCuentasForm::etiquetaMonto(*m_form->origen()));
        m_monto->setCurrencyPrefix(moneda + QLatin1Char(' '));
    }
    m_monto->setErrorText(m_form->checks().problem(TransferenciaCampo::monto).value_or(QString()));
    // The fields are closed both during a save and while the form is locked, so the data cannot
    // change under a repeated check. Cancel is closed only during the save, so a locked sheet can
    // still be left.
    const bool guardando = m_form->guardando();
    for (QWidget *w : {static_cast<QWidget *>(m_desde), static_cast<QWidget *>(m_hacia),
                       static_cast<QWidget *>(m_fecha), static_cast<QWidget *>(m_monto), static_cast<QWidget *>(m_nota)})
        w->setEnabled(!guardando && !m_form->bloqueado());
    m_cancelar->setEnabled(!guardando);
    m_registrar->setEnabled(m_form->puedeGuardar());
    m_registrar->setText(guardando ? QStringLiteral("Guardando…") : QStringLiteral("Registrar transferencia"));
    m_registrar->setIcon(guardando ? QIcon() : MaterialIcons::icon(QStringLiteral("check"), QPalette::ButtonText));
    m_girando->setVisible(guardando);
    m_comprobar->setVisible(m_form->bloqueado());
    m_comprobar->setEnabled(m_form->puedeComprobar());
    // An empty text leaves the status line as it is, so a message guardar put there outlasts later
    // refreshes.
    if (!m_form->comprobando().isEmpty()) {
        m_estado->setText(m_form->comprobando());
        m_estado->show();
    }
}

// The form's state is tested here as well as through the disabled button, so no picker opens
// during a save or a lock.
QCoro::Task<void> TransferirEntreCuentasSheet::elegirFecha()
{
    if (m_form->guardando() || m_form->bloqueado())
        co_return;
    KorvanDatePickerOptions opciones;
    opciones.initial = m_form->fecha();
    opciones.first = TransferenciaEntreCuentasForm::fechaMinima();
    opciones.last = TransferenciaEntreCuentasForm::fechaMaxima();
    // Made before the wait, because the sheet can be destroyed while the picker is open and m_form
    // must not be touched then. A pick that yields no date leaves the form's date unchanged.
    const AliveGuard alive(this);
    QCoro::Task<std::optional<QDate>> eligiendo = pickKorvanDate(this, opciones);
    const std::optional<QDate> elegida = co_await std::move(eligiendo);
    if (!alive || !elegida)
        co_return;
    m_form->setFecha(*elegida);
}

// Serves both buttons: false saves, true checks again, and both results are handled alike.
void TransferirEntreCuentasSheet::guardar(bool deNuevo)
{
    // The coroutine lambda captures nothing and gets self and the flag as arguments. Arguments are
    // copied into the coroutine's frame, whereas captures would sit in the temporary lambda, which
    // is gone before the wait ends.
    startDetached(
        [](TransferirEntreCuentasSheet *self, bool otraVez) -> QCoro::Task<void> {
            const AliveGuard alive(self);
            TransferenciaEntreCuentasForm *form = self->m_form;
            const std::function<QCoro::Task<TransferenciaEntreCuentasForm::Resultado>()> work = [form, otraVez] {
                return otraVez ? form->comprobarDeNuevo() : form->guardar();
            };
            // The busy mark is the form's own (its writingChanged).
            const OperationOutcome<TransferenciaEntreCuentasForm::Resultado> out =
                co_await runOperation(alive, OperationOptions{}, work);
            // The alive test comes first, since self and form dangle once the sheet is gone. An
            // operation that is not done has no result to read, so nothing below may run for it.
            if (!alive || !out.done())
                co_return;
            const TransferenciaEntreCuentasForm::Resultado &r = *out.value;
            // Issued is the one end that closes the sheet, with true as its result; returning at
            // once keeps the code below from touching a sheet that is closing.
            if (r.fin == IssueEnd::issued) {
                MirethFeedback::success(r.mensaje);
                self->m_sheet.closeWith(true);
                co_return;
            }
            if (!r.enviado) {
                // The amount's own reading stands under the field; the rest is a warning.
                if (!r.mensaje.isEmpty() && form->errorMonto() != r.mensaje)
                    MirethFeedback::warning(r.mensaje);
                co_return;
            }
            // Something was sent but not confirmed as issued, so the message stays in the sheet
            // instead of passing by as a notice. refrescar then brings the form's lock into the
            // fields and buttons.
            self->m_estado->setText(r.mensaje);
            self->m_estado->show();
            self->refrescar();
        }(this, deNuevo),
        kTagHoja);
}
