#pragma once

#include "core/errors/app_exception.h"
#include "features/registers/ui/register_sheet_frame.h"

#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class CircularProgressIndicator;
class KorvanLabeledField;
class QDialog;
class QLineEdit;
class QToolButton;
class RegisterLookupButton;

// A check of the save that failed before anything was written: its message
// shows as it is, without "Error al guardar: ".
class RegisterSaveRefused : public AppException
{
public:
    using AppException::AppException;
};

// The form of a master-data sheet: the frame plus the flows every register
// sheet shares.
// - Save: the form's checks, then the saving state from the first await on
//   (no second save, no cancel, no bin), the form's write, and on failure
//   "Error al guardar: " with the service's own words.
// - Bin: the confirmation, then the register's deactivation; a failure shows
//   "No se pudo enviar a papelera: " as an error toast and keeps the sheet.
// - RUC lookup (when the form adds a RUC field): automatic after a pause once
//   the field holds eleven new digits, and manual with "Consultar RUC".
// Answers that arrive after the sheet closed change nothing.
class RegisterSheetForm : public RegisterSheetFrame
{
    Q_OBJECT
public:
    QCoro::Task<void> save();
    QCoro::Task<void> sendToTrash();
    QCoro::Task<void> lookupRuc(bool manual);

    QLineEdit *rucField() const { return m_ruc; }
    QToolButton *consultarRucButton() const { return m_consultar; }
    std::optional<QString> rucMessage() const;
    // The RUC field's pause before an automatic lookup.
    void setLookupDebounceMs(int ms) { m_debounce.setInterval(ms); }

    // The text after "Error al guardar: ": the reply's `detail` or validation
    // list in words, else the last part of the failure's text after its last ":".
    static QString saveErrorText(const std::exception_ptr &error);

    static inline const QString trashMessage = QStringLiteral(
        "¿Enviar a la papelera? El registro se ocultará de la lista. Podrás reactivarlo cuando quieras.");

protected:
    RegisterSheetForm(const QString &title, QDialog &sheet, QWidget *parent = nullptr);

    // The footer: "Cancelar" closes the sheet without a result, "Guardar" saves.
    // Returns the footer row.
    QWidget *addStandardFooter();
    // The bin action under the footer (edits only).
    void addStandardTrashButton();

    // Synchronous checks; false stops the save (messages set by the form).
    virtual bool checkBeforeSave() = 0;
    // Writes the record and closes the sheet with its result. Throws on
    // failure (RegisterSaveRefused for a check that needed the service).
    virtual QCoro::Task<void> writeRecord() = 0;
    // Shows the save's failure (for most forms under the identity field).
    virtual void showSaveError(const QString &message) = 0;
    // The bin: deactivates the record, then closes the sheet as deleted.
    virtual QCoro::Task<void> deactivateRecord();
    virtual void closeAsDeleted() {}
    // Runs after the confirmation, before the bin starts (the form may ask
    // for more); false, or the sheet closing meanwhile, sends nothing.
    virtual QCoro::Task<bool> prepareTrash();
    // What showSaveError() gets for a failed write: by default
    // "Error al guardar: " and saveErrorText().
    virtual QString saveFailureText(const std::exception_ptr &error) const;
    // The question of the bin's confirmation.
    virtual QString trashConfirmMessage() const { return trashMessage; }
    // A failed bin: by default the error toast "No se pudo enviar a papelera: …".
    virtual void showTrashFailure(const std::exception_ptr &error);

    // The RUC field with its lookup button (and spinner while `setRucLoading`).
    KorvanLabeledField *addRucField(QLineEdit *field, const QString &label);
    // Looks the RUC up and applies the reply; false when there was none.
    virtual QCoro::Task<bool> lookupAndApplyRuc(QString ruc);
    // Why the last lookup gave nothing (the controller's text), if known.
    virtual std::optional<QString> rucLookupError() const { return std::nullopt; }
    void setRucLoading(bool loading);
    void setRucMessage(const std::optional<QString> &message);

    QDialog &sheet() const { return m_sheet; }
    // The sheet has closed: answers arriving now change nothing.
    bool isClosed() const { return m_closed; }
    // The sheet closed: stop what is pending.
    virtual void closed() {}

private:
    QCoro::Task<bool> confirmTrash();
    void onRucEdited();
    void onDebounce();

    QDialog &m_sheet;
    bool m_closed = false;
    QLineEdit *m_ruc = nullptr;
    KorvanLabeledField *m_rucDecoration = nullptr;
    RegisterLookupButton *m_rucLookup = nullptr;
    QToolButton *m_consultar = nullptr;
    std::optional<QString> m_lastAutoRuc;
    QTimer m_debounce;
};
