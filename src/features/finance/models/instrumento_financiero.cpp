/*
 * Builds a financial instrument, or its detail form with instalment data, from a JSON object using
 * the empresa_json readers. The detail form decodes the shared fields through the plain one, so
 * both read them by the same rules and fail on the same missing ids.
 */
#include "features/finance/models/instrumento_financiero.h"

#include "features/finance/models/empresa_json_readers.h"

InstrumentoFinanciero InstrumentoFinanciero::fromJson(const QJsonObject &o)
{
    using namespace empresa_json;
    InstrumentoFinanciero i;
    i.idInstrumento = requiredWhole(o, QStringLiteral("id_instrumento"));
    i.idOrganizacion = requiredWhole(o, QStringLiteral("id_organizacion"));
    i.idEmpresa = whole(o, QStringLiteral("id_empresa"));
    i.tipo = textOr(o, QStringLiteral("tipo"), QString());
    i.alias = textOr(o, QStringLiteral("alias"), QString());
    i.moneda = textOr(o, QStringLiteral("moneda"), QStringLiteral("PEN"));
    i.banco = text(o, QStringLiteral("banco"));
    i.esActivo = trueUnlessFalse(o, QStringLiteral("es_activo"));
    i.puedeSerLibro = trueUnlessFalse(o, QStringLiteral("puede_ser_libro"));
    i.umbralAlertaSaldo = real(o, QStringLiteral("umbral_alerta_saldo"));
    i.metaJson = map(o, QStringLiteral("meta_json"));
    // A blank frequency is left unset, so code that finds a value can rely on it being trimmed and
    // not empty.
    if (const std::optional<QString> f = text(o, QStringLiteral("frecuencia_cuotas")); f && !f->trimmed().isEmpty())
        i.frecuenciaCuotas = f->trimmed();
    i.createdAt = dateTime(o, QStringLiteral("created_at"));
    return i;
}

InstrumentoDetalle InstrumentoDetalle::fromJson(const QJsonObject &o)
{
    using namespace empresa_json;
    InstrumentoDetalle d;
    // Assigns only the base part of the detail object; the instalment fields are filled
    // afterwards. A field added to the base decoder therefore reaches this type with no change
    // here.
    static_cast<InstrumentoFinanciero &>(d) = InstrumentoFinanciero::fromJson(o);
    d.cuotasTotal = whole(o, QStringLiteral("cuotas_total"));
    d.cuotasPagadas = whole(o, QStringLiteral("cuotas_pagadas"));
    d.proximoVencimiento = leadingDate(o, QStringLiteral("proximo_vencimiento"));
    return d;
}
