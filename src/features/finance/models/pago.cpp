/*
 * Decodes a payment from the service's JSON and builds the short texts that describe it. Simple
 * fields are read by key, while the economic concept is searched for in several nested places
 * because its position varies. The labels fall back from descriptive text to ids or amounts when
 * that text is blank. The decoded state and metadata are also what
 * GastoPendiente::conOperacionDePago reads to update an expense.
 */
#include "features/finance/models/pago.h"

#include "core/api/json_money.h"
#include "features/finance/models/pagos_json.h"

#include <array>

namespace {

// The first non-blank candidate for one level of the economic concept: the
// record itself, its `economico` object, then the nested catalogue objects;
// the scope may also come from an `ambito` key at each of those places.
std::optional<QString> economicoNivel(const QJsonObject &json, const QString &snake, const QString &camel,
                                      bool conAmbito)
{
    // Within one object the snake-case key wins; the camel-case one is tried only if the first
    // gives no text.
    const auto desde = [&](const QJsonObject &o) -> std::optional<QString> {
        if (auto t = json::trimmedText(o.value(snake)))
            return t;
        return json::trimmedText(o.value(camel));
    };
    QList<QJsonObject> anidados;
    if (const QJsonValue e = json.value(QStringLiteral("economico")); e.isObject())
        anidados.append(e.toObject());
    // The order of this list is the order of preference, after `economico`. Entries that are not
    // objects are skipped.
    static const std::array<QString, 4> kAnidados = {QStringLiteral("maes_economicos"), QStringLiteral("maesEconomicos"),
                                                     QStringLiteral("economico_item"), QStringLiteral("economicoItem")};
    for (const QString &key : kAnidados)
        if (const QJsonValue v = json.value(key); v.isObject())
            anidados.append(v.toObject());

    // A text on the record itself beats nested ones, so a catalogue object only fills gaps.
    if (auto t = desde(json))
        return t;
    for (const QJsonObject &o : anidados)
        if (auto t = desde(o))
            return t;
    // The generic and specific levels stop here, as an `ambito` text would be a wrong value for
    // them.
    if (!conAmbito)
        return std::nullopt;
    const QString ambito = QStringLiteral("ambito");
    // The short key is tried only after the specific keys have failed in every place. If the
    // record has `ambito` "operativo" and its `economico` object has `economico_ambito`
    // "administrativo", the result is "administrativo".
    if (auto t = json::trimmedText(json.value(ambito)))
        return t;
    for (const QJsonObject &o : anidados)
        if (auto t = json::trimmedText(o.value(ambito)))
            return t;
    return std::nullopt;
}

std::optional<QJsonObject> metaObject(const QJsonObject &json)
{
    // A value that is not an object does not end the search, so a text under "meta_json" still
    // lets "metaJson" be used. An empty object is accepted.
    for (const char *key : {"meta_json", "metaJson"})
        if (const QJsonValue v = json.value(QLatin1String(key)); v.isObject())
            return v.toObject();
    return std::nullopt;
}

} // namespace

Pago Pago::fromJson(const QJsonObject &json)
{
    const auto text = [&json](const char *key) { return json::optText(json.value(QLatin1String(key))); };
    const auto id = [&json](const char *key) { return json::integer(json.value(QLatin1String(key))); };
    Pago p;
    // The payment's own id is required, while the organisation id on the next line falls back to
    // 0.
    p.idPago = pagos_json::requiredId(json, QStringLiteral("id_pago"));
    p.idOrganizacion = pagos_json::idOr0(json, QStringLiteral("id_organizacion"));
    p.fechaPago = json::plainDate(json.value(QStringLiteral("fecha_pago")));
    p.monto = json::decimalOr0(json.value(QStringLiteral("monto")));
    p.moneda = pagos_json::textOr(json.value(QStringLiteral("moneda")), QStringLiteral("PEN"));
    p.metodo = pagos_json::textOr(json.value(QStringLiteral("metodo")), QStringLiteral("transferencia"));
    p.medioPago = text("medio_pago");
    p.referencia = text("referencia");
    p.idInstrumentoLibro = id("id_instrumento_libro");
    p.idInstrumentoOperativo = id("id_instrumento_operativo");
    p.idBilletera = id("id_billetera");
    p.origen = text("origen");
    p.subtipo = text("subtipo");
    p.concepto = text("concepto");
    // The fallback state matters beyond display: conOperacionDePago treats "confirmado" as money
    // paid, so a payment that gets this default raises the paid amount of its expense.
    p.estado = pagos_json::textOr(json.value(QStringLiteral("estado")), QStringLiteral("confirmado"));
    p.fechaCreacion = json::dateTime(json.value(QStringLiteral("fecha_creacion")));
    p.cuentaEmpresaBanco = text("cuenta_empresa_banco");
    p.cuentaEmpresaMoneda = text("cuenta_empresa_moneda");
    p.nombrePdfVoucher = text("nombre_pdf_voucher");
    p.pagoFileId = text("pago_file_id");
    p.ejecutoraNombre = text("ejecutora_nombre");
    p.descripcionPago = text("descripcion_pago");
    p.modalidad = text("modalidad");
    p.idEconomico = id("id_economico");
    p.economicoGenerica =
        economicoNivel(json, QStringLiteral("economico_generica"), QStringLiteral("economicoGenerica"), false);
    p.economicoEspecifica =
        economicoNivel(json, QStringLiteral("economico_especifica"), QStringLiteral("economicoEspecifica"), false);
    p.economicoAmbito = economicoNivel(json, QStringLiteral("economico_ambito"), QStringLiteral("economicoAmbito"), true);
    // A fee that is no number is left out rather than losing the payment.
    p.itf = json::decimal(json.value(QStringLiteral("itf")));
    p.comisionBancaria = json::decimal(json.value(QStringLiteral("comision_bancaria")));
    p.metaJson = metaObject(json);
    return p;
}

Pago Pago::copyWith(const QString &nuevoEstado) const
{
    // Only the state changes, and the new text is stored as given, with no trimming or check
    // against known states. The original payment is left untouched.
    Pago copia = *this;
    copia.estado = nuevoEstado;
    return copia;
}

QString Pago::cuentaLabel() const
{
    // Without a bank name the ledger instrument's id identifies the account, as in "Instrumento
    // #7", and a dash is shown if that is absent too. The operating instrument is not consulted.
    if (pagos_json::blank(cuentaEmpresaBanco)) {
        if (!idInstrumentoLibro)
            return QStringLiteral("—");
        return QStringLiteral("Instrumento #") + QString::number(*idInstrumentoLibro);
    }
    // This local variable hides the payment's own `moneda`: the label shows the currency of the
    // account, which may differ from that of the payment. PEN is written as "soles", other codes
    // stay as they are, and an empty one leaves the bank name alone.
    QString moneda = cuentaEmpresaMoneda.value_or(QString());
    if (moneda == QLatin1String("PEN"))
        moneda = QStringLiteral("soles");
    if (moneda.isEmpty())
        return *cuentaEmpresaBanco;
    return *cuentaEmpresaBanco + QStringLiteral(" - ") + moneda;
}

QString Pago::descripcionCorta() const
{
    if (!pagos_json::blank(descripcionPago))
        return *descripcionPago;
    // Built from the payment's currency and amount with two decimals, so 150 in PEN reads "Pago
    // PEN 150.00".
    return QStringLiteral("Pago ") + moneda + QLatin1Char(' ') + monto.toString(2);
}

std::optional<QString> Pago::economicoChipLabel() const
{
    // Gives no value when the helper finds no label, unlike GastoPendiente::etiquetaFinanzas,
    // which falls back to a description; the caller must handle the absence.
    return pagos_json::nivelesEconomicosLabel(economicoGenerica, economicoEspecifica);
}
