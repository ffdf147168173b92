#pragma once

#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QPushButton;

// Asks for the user's password before a sensitive change. "Confirmar" (or
// Enter) closes it only with a text that is not blank; the text lives only in
// the dialog's own field and goes to the caller trimmed.
class EmpresaPasswordConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    EmpresaPasswordConfirmDialog(const QString &title, const QString &message, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    // The confirmed password, once accepted.
    std::optional<QString> password() const { return m_password; }

private:
    void confirmar();

    QLineEdit *m_field;
    QPushButton *m_confirm;
    std::optional<QString> m_password;
};

// Opens the dialog (modal, not nested) and completes with the password, or none when cancelled.
QCoro::Task<std::optional<QString>> pedirPasswordConfirmacion(QWidget *parent, QString title, QString message);
