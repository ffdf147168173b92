#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class KorvanLabeledField;
class QLayout;
class QLineEdit;
class QWidget;

// A section's body: its rows one under the other, then `last` (a row of
// fields side by side) when given.
QWidget *registerSectionBody(const QList<QWidget *> &rows, QLayout *last = nullptr);

// The commercial fields of a company register's sheet (customers,
// suppliers): RUC, razón social, nombre comercial, dirección, teléfono and
// email, their labelled rows, the stored values, the RUC lookup's prefill of
// what is still blank, the save's checks and the values to send. The form
// places the rows in its sections and adds the RUC field through
// `RegisterSheetForm::addRucField(ruc(), …)`.
class RegisterCommercialFields : public QObject
{
    Q_OBJECT
public:
    explicit RegisterCommercialFields(QObject *parent);

    QLineEdit *ruc() const { return m_ruc; }
    QLineEdit *razonSocial() const { return m_razon; }
    QLineEdit *nombreComercial() const { return m_comercial; }
    QLineEdit *direccion() const { return m_direccion; }
    QLineEdit *telefono() const { return m_telefono; }
    QLineEdit *email() const { return m_email; }

    KorvanLabeledField *razonSocialRow() const { return m_razonRow; }
    KorvanLabeledField *nombreComercialRow() const { return m_comercialRow; }
    KorvanLabeledField *direccionRow() const { return m_direccionRow; }
    KorvanLabeledField *telefonoRow() const { return m_telefonoRow; }
    KorvanLabeledField *emailRow() const { return m_emailRow; }

    // A stored record's texts (`Record` has the optional members under the
    // input's names; the RUC comes under the register's own name).
    template <typename Record>
    void fillFrom(const QString &ruc, const Record &record)
    {
        fill(ruc, record.razonSocial, record.nombreComercial, record.direccion, record.telefono, record.email);
    }

    // The RUC lookup's answer goes only into fields that are still blank.
    void fillBlanks(const QString &razonSocial, const QString &direccion, const QString &nombreComercial);

    // The save's checks: the RUC's message (the form shows it under the RUC
    // field) and the email's, which shows under the email at once.
    struct Checks
    {
        std::optional<QString> ruc;
        std::optional<QString> email;
        bool passed() const { return !ruc && !email; }
    };
    Checks check();

    std::optional<QString> emailMessage() const;
    void setEmailMessage(const std::optional<QString> &message);

    // The typed values, trimmed, blanks as none.
    template <typename Input>
    Input values() const
    {
        Input input;
        input.ruc = trimmedRuc();
        input.razonSocial = trimmedOrNull(m_razon);
        input.nombreComercial = trimmedOrNull(m_comercial);
        input.direccion = trimmedOrNull(m_direccion);
        input.telefono = trimmedOrNull(m_telefono);
        input.email = trimmedOrNull(m_email);
        return input;
    }

private:
    void fill(const QString &ruc, const std::optional<QString> &razonSocial, const std::optional<QString> &nombreComercial,
              const std::optional<QString> &direccion, const std::optional<QString> &telefono,
              const std::optional<QString> &email);
    QString trimmedRuc() const;
    static std::optional<QString> trimmedOrNull(const QLineEdit *field);

    QLineEdit *m_ruc;
    QLineEdit *m_razon;
    QLineEdit *m_comercial;
    QLineEdit *m_direccion;
    QLineEdit *m_telefono;
    QLineEdit *m_email;
    KorvanLabeledField *m_razonRow;
    KorvanLabeledField *m_comercialRow;
    KorvanLabeledField *m_direccionRow;
    KorvanLabeledField *m_telefonoRow;
    KorvanLabeledField *m_emailRow;
};
