#pragma once

#include "features/registers/ui/register_field_table.h"

#include <QList>
#include <QString>

#include <optional>

// The commercial fields of a company register's sheet (customers,
// suppliers): RUC, razón social, nombre comercial, dirección, teléfono and
// email, their labelled rows, the stored values, the RUC lookup's prefill of
// what is still blank, the save's checks and the values to send. The form
// places the rows in its sections and adds the RUC field through
// `RegisterSheetForm::addRucField(ruc(), …)`.
class RegisterCommercialFields : public RegisterFieldTable
{
    Q_OBJECT
public:
    explicit RegisterCommercialFields(QObject *parent);

    QLineEdit *ruc() const { return m_ruc; }
    QLineEdit *razonSocial() const { return edit(QStringLiteral("razon_social")); }
    QLineEdit *nombreComercial() const { return edit(QStringLiteral("nombre_comercial")); }
    QLineEdit *direccion() const { return edit(QStringLiteral("direccion")); }
    QLineEdit *telefono() const { return edit(QStringLiteral("telefono")); }
    QLineEdit *email() const { return edit(QStringLiteral("email")); }

    KorvanLabeledField *razonSocialRow() const { return field(QStringLiteral("razon_social")); }
    KorvanLabeledField *nombreComercialRow() const { return field(QStringLiteral("nombre_comercial")); }
    KorvanLabeledField *direccionRow() const { return field(QStringLiteral("direccion")); }
    KorvanLabeledField *telefonoRow() const { return field(QStringLiteral("telefono")); }
    KorvanLabeledField *emailRow() const { return field(QStringLiteral("email")); }

    // A stored record's texts (`Record` has the optional members under the
    // input's names; the RUC comes under the register's own name).
    template <typename Record>
    void fillFrom(const QString &ruc, const Record &record)
    {
        setRuc(ruc);
        setText(QStringLiteral("razon_social"), record.razonSocial);
        setText(QStringLiteral("nombre_comercial"), record.nombreComercial);
        setText(QStringLiteral("direccion"), record.direccion);
        setText(QStringLiteral("telefono"), record.telefono);
        setText(QStringLiteral("email"), record.email);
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

    std::optional<QString> emailMessage() const { return message(QStringLiteral("email")); }

    // The typed values, trimmed, blanks as none.
    template <typename Input>
    Input values() const
    {
        Input input;
        input.ruc = trimmedRuc();
        input.razonSocial = value(QStringLiteral("razon_social"));
        input.nombreComercial = value(QStringLiteral("nombre_comercial"));
        input.direccion = value(QStringLiteral("direccion"));
        input.telefono = value(QStringLiteral("telefono"));
        input.email = value(QStringLiteral("email"));
        return input;
    }

private:
    void setRuc(const QString &ruc);
    QString trimmedRuc() const;

    QLineEdit *m_ruc;
};
