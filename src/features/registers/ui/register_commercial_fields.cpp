#include "features/registers/ui/register_commercial_fields.h"

#include "features/general/tercero_validators.h"
#include "widgets/module_sheet_fields.h"

#include <QLineEdit>
#include <QVBoxLayout>

QWidget *registerSectionBody(const QList<QWidget *> &rows, QLayout *last)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    for (QWidget *row : rows)
        layout->addWidget(row);
    if (last)
        layout->addLayout(last);
    return body;
}

RegisterCommercialFields::RegisterCommercialFields(QObject *parent)
    : QObject(parent)
    , m_ruc(new QLineEdit)
    , m_razon(new QLineEdit)
    , m_comercial(new QLineEdit)
    , m_direccion(new QLineEdit)
    , m_telefono(new QLineEdit)
    , m_email(new QLineEdit)
{
    m_razonRow = moduleMasterSheetInputDecoration(m_razon, QStringLiteral("Razón Social"),
                                                  {.prefixIcon = QStringLiteral("business_outlined")});
    m_comercialRow = moduleMasterSheetInputDecoration(m_comercial, QStringLiteral("Nombre Comercial"),
                                                      {.prefixIcon = QStringLiteral("store_outlined")});
    m_direccionRow = moduleMasterSheetInputDecoration(m_direccion, QStringLiteral("Dirección"),
                                                      {.prefixIcon = QStringLiteral("location_on_outlined")});
    m_telefonoRow = moduleMasterSheetInputDecoration(m_telefono, QStringLiteral("Teléfono"),
                                                     {.prefixIcon = QStringLiteral("phone_outlined")});
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_emailRow = moduleMasterSheetInputDecoration(m_email, QStringLiteral("Email"),
                                                  {.prefixIcon = QStringLiteral("email_outlined")});
    connect(m_email, &QLineEdit::textEdited, this, [this] { setEmailMessage(std::nullopt); });
}

void RegisterCommercialFields::fill(const QString &ruc, const std::optional<QString> &razonSocial,
                                    const std::optional<QString> &nombreComercial,
                                    const std::optional<QString> &direccion, const std::optional<QString> &telefono,
                                    const std::optional<QString> &email)
{
    m_ruc->setText(ruc);
    m_razon->setText(razonSocial.value_or(QString()));
    m_comercial->setText(nombreComercial.value_or(QString()));
    m_direccion->setText(direccion.value_or(QString()));
    m_telefono->setText(telefono.value_or(QString()));
    m_email->setText(email.value_or(QString()));
}

void RegisterCommercialFields::fillBlanks(const QString &razonSocial, const QString &direccion,
                                          const QString &nombreComercial)
{
    const std::pair<QLineEdit *, QString> fills[] = {
        {m_razon, razonSocial}, {m_direccion, direccion}, {m_comercial, nombreComercial}};
    for (const auto &[field, value] : fills)
        if (field->text().trimmed().isEmpty() && !value.isEmpty())
            field->setText(value);
}

RegisterCommercialFields::Checks RegisterCommercialFields::check()
{
    Checks checks{TerceroValidators::validateRuc(trimmedRuc()), TerceroValidators::validateEmail(m_email->text().trimmed())};
    setEmailMessage(checks.email);
    return checks;
}

std::optional<QString> RegisterCommercialFields::emailMessage() const
{
    const QString text = m_emailRow->errorText();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void RegisterCommercialFields::setEmailMessage(const std::optional<QString> &message)
{
    m_emailRow->setErrorText(message.value_or(QString()));
}

QString RegisterCommercialFields::trimmedRuc() const
{
    return m_ruc->text().trimmed();
}

std::optional<QString> RegisterCommercialFields::trimmedOrNull(const QLineEdit *field)
{
    const QString t = field->text().trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}
