/*
 * Reads a billing template's configuration object on demand, converting a setting each time it is
 * asked for instead of parsing everything up front. The key-based readers texto, activo, numero
 * and componenteHabilitado carry the typed getters, and the remaining methods combine settings or
 * work on the text passed in. Nothing here modifies the configuration.
 */
#include "features/modules/facturacion/models/modelo_facturacion_draft.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/api/facturacion_api.h"
#include "features/modules/facturacion/domain/facturacion_detraccion_catalogo.h"

#include <QJsonArray>

ModeloCuotaPagoRegla ModeloCuotaPagoRegla::fromJson(const QJsonObject &json)
{
    ModeloCuotaPagoRegla regla;
    // Fractions of a day are cut off, so 30.5 gives 30; an unreadable value keeps the default of
    // 0.
    if (const std::optional<double> dias = json::number(json.value(QStringLiteral("dias"))))
        regla.dias = static_cast<int>(*dias);
    if (const std::optional<QString> modo = json::optText(json.value(QStringLiteral("modo"))))
        regla.modo = *modo;
    // Stays empty when missing, which keeps "no value" distinct from a 0.
    regla.valor = json::number(json.value(QStringLiteral("valor")));
    return regla;
}

QString ModeloFacturacionDraft::texto(const char *clave) const
{
    return json::text(m_config.value(QLatin1String(clave)));
}

bool ModeloFacturacionDraft::activo(const char *clave) const
{
    return json::isTrue(m_config.value(QLatin1String(clave)));
}

double ModeloFacturacionDraft::numero(const char *clave) const
{
    return FacturacionApi::toDoubleStatic(m_config.value(QLatin1String(clave)));
}

bool ModeloFacturacionDraft::componenteHabilitado(const char *componente) const
{
    const QJsonObject componentes = json::object(m_config.value(QStringLiteral("componentes")));
    const QJsonObject c = json::object(componentes.value(QLatin1String(componente)));
    return json::isTrue(c.value(QStringLiteral("habilitado")));
}

Decimal ModeloFacturacionDraft::adelantoMonto() const
{
    return FacturacionApi::toDecimalStatic(m_config.value(QStringLiteral("adelanto_monto")));
}

QList<ModeloCuotaPagoRegla> ModeloFacturacionDraft::cuotasPago() const
{
    QList<ModeloCuotaPagoRegla> reglas;
    for (const QJsonValue &v : json::array(m_config.value(QStringLiteral("cuotas_pago")))) {
        // Entries that are not objects are skipped, so a rule's index may not match its place in
        // the stored array.
        if (v.isObject())
            reglas << ModeloCuotaPagoRegla::fromJson(v.toObject());
    }
    return reglas;
}

QString ModeloFacturacionDraft::inferirTipoComprobante(const QString &numeroDocumento)
{
    QString digitos;
    // Separators are dropped before counting, so "20-12345678-9" is read as eleven digits starting
    // with 20 and gives "01". Blank or unrecognised documents also end in "01".
    for (const QChar c : numeroDocumento) {
        if (c.isDigit())
            digitos += c;
    }
    if (digitos.size() == 11 && digitos.startsWith(QLatin1String("20")))
        return QStringLiteral("01");
    if (digitos.size() == 8 || (digitos.size() == 11 && digitos.startsWith(QLatin1String("10"))))
        return QStringLiteral("03");
    return QStringLiteral("01");
}

QString ModeloFacturacionDraft::tipoOperacionEfectivo() const
{
    // Both switches are needed: sujeta_detraccion alone, with the component off, still selects the
    // normal operation type.
    return FacturacionOperacionCatalogo::efectivo(sujetaDetraccion() && componenteHabilitado("detraccion"),
                                                  texto("tipo_operacion"), texto("tipo_operacion_detraccion"));
}

std::optional<QString> ModeloFacturacionDraft::ubigeoPersonalizadoPreview(const QString &codigo,
                                                                          const QString &etiqueta,
                                                                          const QString &lugar)
{
    QStringList partes;
    // The display order differs from the parameter order: code "150101", label "Almacén" and a
    // blank place give "Almacén · 150101".
    for (const QString &t : {etiqueta, lugar, codigo}) {
        if (!t.trimmed().isEmpty())
            partes << t.trimmed();
    }
    if (partes.isEmpty())
        return std::nullopt;
    return partes.join(QStringLiteral(" · "));
}
