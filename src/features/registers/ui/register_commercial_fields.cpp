/*
 * Sets up the five keyed rows of a company's commercial data and keeps the RUC editor beside them,
 * outside the table. Prefill and checks therefore use the inherited key lookups for the rows and
 * m_ruc directly for the RUC. Of the rows, only the email has a check.
 */
#include "features/registers/ui/register_commercial_fields.h"

#include "features/general/tercero_validators.h"

#include <QLineEdit>

RegisterCommercialFields::RegisterCommercialFields(QObject *parent)
    : RegisterFieldTable(
          {{QStringLiteral("razon_social"), QStringLiteral("Razón Social"), QStringLiteral("business_outlined")},
           {QStringLiteral("nombre_comercial"), QStringLiteral("Nombre Comercial"), QStringLiteral("store_outlined")},
           {QStringLiteral("direccion"), QStringLiteral("Dirección"), QStringLiteral("location_on_outlined")},
           {QStringLiteral("telefono"), QStringLiteral("Teléfono"), QStringLiteral("phone_outlined")},
           {.key = QStringLiteral("email"),
            .label = QStringLiteral("Email"),
            .icon = QStringLiteral("email_outlined"),
            .keyboard = Qt::ImhEmailCharactersOnly,
            .check = &TerceroValidators::validateEmail}},
          parent)
    , m_ruc(new QLineEdit)
{
}

void RegisterCommercialFields::fillBlanks(const QString &razonSocial, const QString &direccion,
                                          const QString &nombreComercial)
{
    // An empty answer is skipped, and a field holding only spaces counts as blank because text()
    // trims. With "ACME" typed as razón social, an answer with all three values leaves it alone
    // and fills the other two if blank.
    const std::pair<QString, QString> fills[] = {{QStringLiteral("razon_social"), razonSocial},
                                                 {QStringLiteral("direccion"), direccion},
                                                 {QStringLiteral("nombre_comercial"), nombreComercial}};
    for (const auto &[key, value] : fills)
        if (text(key).isEmpty() && !value.isEmpty())
            setText(key, value);
}

RegisterCommercialFields::Checks RegisterCommercialFields::check()
{
    // Must run before emailMessage(), which reads back the message this call puts under the email
    // field; the returned bool covers the rows only, not the RUC.
    RegisterFieldTable::check();
    return {TerceroValidators::validateRuc(trimmedRuc()), emailMessage()};
}

void RegisterCommercialFields::setRuc(const QString &ruc)
{
    m_ruc->setText(ruc);
}

QString RegisterCommercialFields::trimmedRuc() const
{
    return m_ruc->text().trimmed();
}
