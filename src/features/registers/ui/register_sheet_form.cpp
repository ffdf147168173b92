/*
 * Runs the save, bin and RUC lookup flows of a register sheet as coroutines, started detached from
 * its buttons and timer. They share m_closed, set once when the dialog finishes, and the frame's
 * saving state; save and bin start only when neither is set. Concrete forms plug in the checks,
 * the write, the deactivation and the lookup. Typing a RUC goes through onRucEdited(), the
 * debounce timer and onDebounce() to lookupRuc(false), while the button calls lookupRuc(true)
 * directly.
 */
#include "features/registers/ui/register_sheet_form.h"

#include "core/api/api_client.h"
#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/ui/mireth_feedback.h"
#include "core/async/alive_guard.h"
#include "features/registers/ui/register_lookup_button.h"
#include "features/general/ui/tercero_trash_confirm_sheet.h"
#include "features/general/text_normalizers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_fields.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

bool isElevenDigits(const QString &text)
{
    return TextNormalizers::isAsciiDigits(text, 11);
}

// The last part of a failure's text form after its last ":", trimmed.
QString lastPart(const QString &text)
{
    // Text without a colon comes back whole; text that ends in one gives an empty string.
    return text.section(QLatin1Char(':'), -1).trimmed();
}

} // namespace

RegisterSheetForm::RegisterSheetForm(const QString &title, QDialog &sheet, QWidget *parent)
    : RegisterSheetFrame(title, parent)
    , m_sheet(sheet)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(350);
    connect(&m_debounce, &QTimer::timeout, this, &RegisterSheetForm::onDebounce);
    // finished comes after accept and reject alike. m_closed is set before closed() runs, so an
    // override already sees isClosed() as true, and the stopped timer starts no late lookup.
    connect(&sheet, &QDialog::finished, this, [this] {
        m_closed = true;
        m_debounce.stop();
        closed();
    });
}

QString RegisterSheetForm::saveErrorText(const std::exception_ptr &error)
{
    // Rethrowing is how the stored exception's type is found. The pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // The service's own words: a `detail` text, a validation list, a `message`.
        if (const std::optional<QString> said = mensajeDesdeCuerpoFastapi(QString::fromUtf8(e.body())))
            return *said;
        return mensajeErrorAmigable(lastPart(e.toString()));
    } catch (const NetworkException &) {
        return mensajeErrorAmigable(error);
    } catch (...) {
        return lastPart(describeException(error));
    }
}

QWidget *RegisterSheetForm::addStandardFooter()
{
    // The callbacks hold a guarded pointer, so a click that arrives after the form is gone does
    // nothing.
    const QPointer<RegisterSheetForm> self(this);
    return addFooter(
        [self] {
            if (self)
                self->m_sheet.reject();
        },
        [self] {
            if (self)
                startDetached(self->save(), QStringLiteral("[RegisterSheet]"));
        });
}

void RegisterSheetForm::addStandardTrashButton()
{
    const QPointer<RegisterSheetForm> self(this);
    addTrashButton([self] {
        if (self)
            startDetached(self->sendToTrash(), QStringLiteral("[RegisterSheet]"));
    });
}

QCoro::Task<void> RegisterSheetForm::save()
{
    // The form's checks come last because they may set messages, which a save already running or a
    // closed sheet should not trigger.
    if (saving() || m_closed || !checkBeforeSave())
        co_return;
    // From the first await on: one save at a time, and no way out but its end.
    OperationOptions options;
    // A successful writeRecord() closes the sheet, so the switch back to idle that follows is
    // dropped instead of reviving its buttons.
    options.busy = [this](bool on) {
        if (on || !m_closed)
            setSaving(on);
    };
    // A refused save shows its message bare; any other failure goes through saveFailureText() and
    // gets the prefix.
    options.words = [this](const std::exception_ptr &error) {
        try {
            std::rethrow_exception(error);
        } catch (const RegisterSaveRefused &e) {
            return e.message();
        } catch (...) {
            return saveFailureText(error);
        }
    };
    std::function<QCoro::Task<void>()> work = [this] { return writeRecord(); };
    const OperationOutcome<void> outcome = co_await runOperation<void>(AliveGuard(this), options, work);
    if (outcome.failed() && !m_closed)
        showSaveError(outcome.error);
}

QString RegisterSheetForm::saveFailureText(const std::exception_ptr &error) const
{
    return QStringLiteral("Error al guardar: ") + saveErrorText(error);
}

void RegisterSheetForm::showTrashFailure(const std::exception_ptr &error)
{
    MirethFeedback::error(QStringLiteral("No se pudo enviar a papelera: ") + describeException(error));
}

QCoro::Task<void> RegisterSheetForm::deactivateRecord()
{
    co_return;
}

QCoro::Task<bool> RegisterSheetForm::prepareTrash()
{
    co_return true;
}

QCoro::Task<bool> RegisterSheetForm::confirmTrash()
{
    // Awaited: no nested event loop while a coroutine waits.
    return showTerceroTrashConfirmSheet(this, trashConfirmMessage());
}

QCoro::Task<void> RegisterSheetForm::sendToTrash()
{
    if (saving() || m_closed)
        co_return;
    // Each await below can outlast the form. The guard is tested first, because m_closed and
    // saving() are members and can be read only while the form exists.
    const AliveGuard alive(this);
    const bool confirmed = co_await confirmTrash();
    // saving() is asked again because the saving state is not yet on during the question, so a
    // save could have started meanwhile.
    if (!alive || m_closed || !confirmed || saving())
        co_return;
    const bool prepared = co_await prepareTrash();
    if (!alive || m_closed || !prepared || saving())
        co_return;
    setSaving(true);
    // Kept for after the try block, so that success and failure pass the same alive and closed
    // check.
    std::exception_ptr failure;
    try {
        co_await deactivateRecord();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || m_closed)
        co_return;
    if (!failure) {
        // The saving state stays on here, as the sheet is closing; only a failure turns it off so
        // the user can try again.
        closeAsDeleted();
        co_return;
    }
    setSaving(false);
    showTrashFailure(failure);
}

KorvanLabeledField *RegisterSheetForm::addRucField(QLineEdit *field, const QString &label)
{
    m_ruc = field;
    m_rucLookup = new RegisterLookupButton(QStringLiteral("Consultar RUC"));
    m_consultar = m_rucLookup->button();
    // Only a hint for on-screen keyboards. Other characters can still be typed or pasted, hence
    // the digit checks before each lookup.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    m_rucDecoration = moduleMasterSheetInputDecoration(
        field, label, {.prefixIcon = QStringLiteral("badge_outlined"), .suffixIcon = m_rucLookup});
    // textEdited reports the user's edits but not setText(), so filling the field from code starts
    // no lookup.
    connect(field, &QLineEdit::textEdited, this, &RegisterSheetForm::onRucEdited);
    connect(m_rucLookup, &RegisterLookupButton::clicked, this,
            [this] { startDetached(lookupRuc(true), QStringLiteral("[RegisterSheet]")); });
    return m_rucDecoration;
}

void RegisterSheetForm::setRucLoading(bool loading)
{
    if (m_rucLookup)
        m_rucLookup->setLoading(loading);
}

void RegisterSheetForm::setRucMessage(const std::optional<QString> &message)
{
    // An empty text stands for no message, and rucMessage() turns it back into none.
    if (m_rucDecoration)
        m_rucDecoration->setErrorText(message.value_or(QString()));
}

std::optional<QString> RegisterSheetForm::rucMessage() const
{
    const QString text = m_rucDecoration ? m_rucDecoration->errorText() : QString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void RegisterSheetForm::onRucEdited()
{
    // The old message no longer fits the edited number. Each start() restarts the pause, so the
    // lookup waits for the last qualifying edit. An edit down to ten digits leaves a running timer
    // alone, which is why onDebounce() checks the text again.
    setRucMessage(std::nullopt);
    const QString ruc = m_ruc->text().trimmed();
    if (isElevenDigits(ruc) && ruc != m_lastAutoRuc)
        m_debounce.start();
}

void RegisterSheetForm::onDebounce()
{
    if (m_closed || !isVisible())
        return;
    const QString ruc = m_ruc->text().trimmed();
    if (!isElevenDigits(ruc) || ruc == m_lastAutoRuc)
        return;
    // Remembered before the reply, so a failed number is not asked again automatically; the manual
    // button ignores this value.
    m_lastAutoRuc = ruc;
    startDetached(lookupRuc(false), QStringLiteral("[RegisterSheet]"));
}

QCoro::Task<bool> RegisterSheetForm::lookupAndApplyRuc(QString)
{
    co_return false;
}

QCoro::Task<void> RegisterSheetForm::lookupRuc(bool manual)
{
    // An automatic lookup fails silently: both the wrong length and a missing reply are reported
    // only when the user pressed the button.
    if (!m_ruc || m_closed)
        co_return;
    const AliveGuard alive(this);
    const QString ruc = m_ruc->text().trimmed();
    if (!isElevenDigits(ruc)) {
        if (manual)
            setRucMessage(QStringLiteral("El RUC debe tener 11 dígitos"));
        co_return;
    }
    setRucMessage(std::nullopt);
    const bool replied = co_await lookupAndApplyRuc(ruc);
    if (!alive || m_closed || replied || !manual)
        co_return;
    // The reason given by the form comes first, then the general text.
    setRucMessage(rucLookupError().value_or(QStringLiteral("No se pudo consultar el RUC")));
}
