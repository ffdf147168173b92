/*
 * Drives the preview of a prepared invoice: typed texts become request parameters, answers fill
 * the fields, and the records returned by the service are read for number, type, id and state.
 * iniciarPreparacion hands out a generation number, which the caller must give back once, to
 * aplicarPreparacion or to fallarPreparacion, since both lower the count of running requests. An
 * answer of an older generation changes nothing but that count, so requests may overlap and end in
 * any order. The record readers work only on their arguments and take missing or null values as
 * absent.
 */
#include "features/modules/facturacion/comprobantes/forms/previsualizar_factura_form.h"

#include "core/formatting/decimal.h"
#include "features/modules/facturacion/comprobantes/services/comprobante_emision_control.h"

#include <QRegularExpression>

namespace {

// A blank text becomes no value, so the parameter counts as not given rather than as empty.
std::optional<QString> textoParametro(const QString &texto)
{
    const QString t = texto.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// A blank amount is none without reaching parseMonto. faltaRequerido uses this same reading, so
// the check and the request agree on what counts as an amount.
std::optional<Decimal> montoParametro(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return parseMonto(t);
}

// Numbers keep their full precision and whole ones print plainly, 25 as "25". Null, arrays and
// objects give an empty text, which the callers treat as missing.
QString textoDeRegistro(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

std::optional<qint64> enteroDeRegistro(const QJsonValue &v)
{
    return comprobante_emision::idEntero(v);
}

bool presenteEnRegistro(const QJsonObject &o, const QString &clave)
{
    const QJsonValue v = o.value(clave);
    return !v.isUndefined() && !v.isNull();
}

} // namespace

FacturaServicioParametros PrevisualizarFacturaForm::parametros() const
{
    FacturaServicioParametros p;
    p.tipoMineral = textoParametro(tipoMineral);
    p.idModelo = idModelo;
    p.adelanto = montoParametro(adelantoTexto);
    p.numeroCuotas = numeroCuotas;
    p.cuota1Monto = montoParametro(cuota1MontoTexto);
    p.cuota1Fecha = textoParametro(cuota1FechaTexto);
    p.cuota2Fecha = textoParametro(cuota2FechaTexto);
    return p;
}

// A silent refresh leaves the loading mark and the last error as they are. The parameters are kept
// as sent, since the user may go on typing before the answer arrives.
int PrevisualizarFacturaForm::iniciarPreparacion(bool silent)
{
    if (!silent) {
        m_busy.setLoading(true);
        m_error.reset();
    }
    ++m_enCurso;
    m_parametrosEnviados = parametros();
    // Raising the number makes every earlier request stale: after this returns 4, an answer that
    // carries 3 is dropped.
    return ++m_generacion;
}

bool PrevisualizarFacturaForm::aplicarPreparacion(int generacion, const FacturaPreensamblada &factura, bool silent,
                                                  bool adelantoConFoco)
{
    // Lowered before the generation test because a superseded request has ended too; after the
    // test, the count would never return to zero.
    --m_enCurso;
    if (generacion != m_generacion)
        return false;
    Q_UNUSED(silent);
    // The model the service used comes first, then the one already chosen, then the first on
    // offer.
    std::optional<qint64> modelo = factura.idModeloUsado();
    if (!modelo)
        modelo = idModelo;
    if (!modelo && !factura.modelosDisponibles().isEmpty())
        modelo = enteroDeRegistro(factura.modelosDisponibles().first().value(QStringLiteral("id_modelo")));
    // While the user is in the advance field its text is left alone, or the answer would overwrite
    // what is being typed. Otherwise it takes the service's amount, blank when that is not above
    // zero.
    if (!adelantoConFoco) {
        const Decimal adelanto = factura.adelantoMonto();
        adelantoTexto = adelanto > Decimal() ? adelanto.toString(2) : QString();
    }
    syncCamposDinamicos(factura);
    m_factura = factura;
    idModelo = modelo;
    // Cleared for silent answers as well: a silent request started during a visible one makes the
    // visible one stale, and its answer would return early without clearing the mark.
    m_busy.setLoading(false);
    // The sent parameters belong to the newest request, and past the generation test this is its
    // answer, so they are the ones behind what is now shown.
    m_parametrosMostrados = m_parametrosEnviados;
    return true;
}

// A silent failure returns its text for the caller to show and leaves the form as it was. A
// visible one is stored in the form and returns none, as does a stale one.
std::optional<QString> PrevisualizarFacturaForm::fallarPreparacion(int generacion, const QString &mensaje, bool silent)
{
    --m_enCurso;
    if (generacion != m_generacion)
        return std::nullopt;
    if (silent)
        return QStringLiteral("No se pudo actualizar la vista: ") + mensaje;
    m_error = mensaje;
    m_busy.setLoading(false);
    return std::nullopt;
}

// Only fields the service lists are touched. A missing instalment count clears the stored one,
// while a missing amount or date keeps what was typed.
void PrevisualizarFacturaForm::syncCamposDinamicos(const FacturaPreensamblada &factura)
{
    for (const CampoEmisionRequerido &c : factura.camposRequeridosEmision()) {
        const QJsonValue valor = c.valorActual.value_or(QJsonValue());
        if (c.campo == QLatin1String("numero_cuotas")) {
            const std::optional<qint64> n = c.valorActual ? enteroDeRegistro(valor) : std::nullopt;
            numeroCuotas = n ? std::optional<int>(int(*n)) : std::nullopt;
        } else if (c.campo == QLatin1String("cuota_1_monto")) {
            if (c.valorActual && !textoDeRegistro(valor).trimmed().isEmpty())
                cuota1MontoTexto = textoDeRegistro(valor);
        } else if (c.campo == QLatin1String("cuota_1_fecha") || c.campo == QLatin1String("cuota_2_fecha")) {
            const QString t = textoDeRegistro(valor).trimmed();
            // The conditional yields a reference to one of the two date members, and the text is
            // assigned to that member.
            if (!t.isEmpty())
                (c.campo == QLatin1String("cuota_1_fecha") ? cuota1FechaTexto : cuota2FechaTexto) = t;
        }
    }
}

// Names the first missing field in the service's order, one at a time. Before any invoice has been
// applied nothing is missing, and a required field whose name is not handled here does not block.
std::optional<QString> PrevisualizarFacturaForm::faltaRequerido() const
{
    if (!m_factura)
        return std::nullopt;
    for (const CampoEmisionRequerido &c : m_factura->camposRequeridosEmision()) {
        if (!c.requerido)
            continue;
        bool falta = false;
        if (c.campo == QLatin1String("tipo_mineral"))
            falta = tipoMineral.trimmed().isEmpty();
        else if (c.campo == QLatin1String("numero_cuotas"))
            falta = !numeroCuotas || *numeroCuotas < 1;
        else if (c.campo == QLatin1String("cuota_1_monto"))
            falta = !montoParametro(cuota1MontoTexto);
        else if (c.campo == QLatin1String("cuota_1_fecha"))
            falta = cuota1FechaTexto.trimmed().isEmpty();
        else if (c.campo == QLatin1String("cuota_2_fecha"))
            falta = cuota2FechaTexto.trimmed().isEmpty();
        if (falta)
            return QStringLiteral("Completa: ") + c.label;
    }
    return std::nullopt;
}

// The order matters because both patterns are anchored at the start: in Exception: [422] "Falta
// RUC" the code is found only once the word before it is gone, and the quotes only after that. The
// result is Falta RUC. A text left empty gives the general message.
QString PrevisualizarFacturaForm::humanizarErrorApi(const QString &texto)
{
    static const QRegularExpression excepcion(QStringLiteral("^exception:\\s*"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression codigo(QStringLiteral("^\\[\\d{3}\\]\\s*"));
    QString t = texto.trimmed();
    t.remove(excepcion);
    t.remove(codigo);
    // The size test keeps a lone quote mark from being taken as both the opening and the closing
    // one.
    if (t.size() > 1 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2);
    t = t.trimmed();
    return t.isEmpty() ? QStringLiteral("Ocurrió un problema al preparar el comprobante.") : t;
}

QJsonObject PrevisualizarFacturaForm::asStringKeyedMap(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

// A record that already has its external_id is returned untouched. Otherwise the id, and the
// number if the record lacks one, are taken from "data" first and then from the top of the answer.
QJsonObject PrevisualizarFacturaForm::registroLocal(const QJsonObject &respuesta)
{
    QJsonObject registro = asStringKeyedMap(respuesta.value(QStringLiteral("registro_local")));
    if (presenteEnRegistro(registro, QStringLiteral("external_id")))
        return registro;
    const QJsonObject data = asStringKeyedMap(respuesta.value(QStringLiteral("data")));
    QJsonValue id = data.value(QStringLiteral("id"));
    if (id.isUndefined() || id.isNull())
        id = respuesta.value(QStringLiteral("id"));
    if (!id.isUndefined() && !id.isNull())
        registro.insert(QStringLiteral("external_id"), id);
    if (!presenteEnRegistro(registro, QStringLiteral("numero_completo"))) {
        QJsonValue numero = data.value(QStringLiteral("numero_completo"));
        if (numero.isUndefined() || numero.isNull())
            numero = respuesta.value(QStringLiteral("numero_completo"));
        if (!numero.isUndefined() && !numero.isNull())
            registro.insert(QStringLiteral("numero_completo"), numero);
    }
    return registro;
}

// Prefers the complete number and otherwise joins series and number, "F001" and 25 giving
// "F001-25". With one part missing, the loops strip the hyphen left at that end; with both missing
// nothing remains and the result is none.
std::optional<QString> PrevisualizarFacturaForm::numeroDeRegistro(const QJsonObject &registro)
{
    const QString numero = textoDeRegistro(registro.value(QStringLiteral("numero_completo"))).trimmed();
    if (!numero.isEmpty())
        return numero;
    QString unido = textoDeRegistro(registro.value(QStringLiteral("serie"))) + QLatin1Char('-')
        + textoDeRegistro(registro.value(QStringLiteral("numero")));
    while (unido.startsWith(QLatin1Char('-')))
        unido.remove(0, 1);
    while (unido.endsWith(QLatin1Char('-')))
        unido.chop(1);
    if (unido.isEmpty())
        return std::nullopt;
    return unido;
}

// Without a record the prepared code decides, and the result may be none. With a record there is
// always a type, since an unknown code falls back to factura.
std::optional<FactDocumentType> PrevisualizarFacturaForm::tipoDesdeRegistro(const QJsonValue &registro,
                                                                          const QString &codigoPreparado)
{
    if (!registro.isObject())
        return FactDocumentType::desdeCodigo(codigoPreparado);
    const QJsonObject r = registro.toObject();
    const QJsonObject bridge = asStringKeyedMap(r.value(QStringLiteral("bridge")));
    QString codigo = codigoPreparado;
    for (const QJsonValue &v : {bridge.value(QStringLiteral("tipo_doc")), r.value(QStringLiteral("tipo_doc")),
                                r.value(QStringLiteral("tipo_documento"))}) {
        // The first value present wins, even if its code turns out to be unknown; the later ones
        // and the prepared code are then not tried.
        if (!v.isUndefined() && !v.isNull()) {
            codigo = textoDeRegistro(v);
            break;
        }
    }
    return FactDocumentType::desdeCodigo(codigo).value_or(FactDocumentType::factura);
}

std::optional<qint64> PrevisualizarFacturaForm::externalIdDesdeRegistro(const QJsonValue &registro)
{
    if (!registro.isObject())
        return std::nullopt;
    const QJsonObject r = registro.toObject();
    QJsonValue v = r.value(QStringLiteral("external_id"));
    // "id" stands in only when external_id is absent or null, not when it is present but does not
    // read as a whole number.
    if (v.isUndefined() || v.isNull())
        v = r.value(QStringLiteral("id"));
    return enteroDeRegistro(v);
}

std::optional<QString> PrevisualizarFacturaForm::estadoDesdeRegistro(const QJsonValue &registro)
{
    if (!registro.isObject())
        return std::nullopt;
    const QJsonObject r = registro.toObject();
    const QJsonValue bridge = r.value(QStringLiteral("bridge"));
    const QJsonValue comprobante = r.value(QStringLiteral("comprobante"));
    const QString candidatos[] = {
        bridge.isObject() ? textoDeRegistro(bridge.toObject().value(QStringLiteral("estado_sunat"))) : QString(),
        textoDeRegistro(r.value(QStringLiteral("estado_sunat"))),
        comprobante.isObject() ? textoDeRegistro(comprobante.toObject().value(QStringLiteral("estado"))) : QString(),
    };
    // A blank state is skipped in favour of the next candidate: the bridge's state first, then the
    // record's own, then the voucher's.
    for (const QString &c : candidatos)
        if (!c.trimmed().isEmpty())
            return c.trimmed();
    return std::nullopt;
}

// Before an invoice has been applied, only the date and the client's document are filled in; type,
// series and total come from the prepared invoice.
ComprobanteEnviado PrevisualizarFacturaForm::comprobanteEnviado(const QString &numDocCliente, const QString &fecha) const
{
    ComprobanteEnviado enviado;
    enviado.fecha = fecha;
    enviado.numDocCliente = numDocCliente.trimmed();
    if (!m_factura)
        return enviado;
    const QString codigo = m_factura->tipoComprobanteCodigo();
    enviado.tipo = FactDocumentType::desdeCodigo(codigo).value_or(FactDocumentType::factura);
    const QJsonObject &json = m_factura->json();
    if (const QJsonValue serie = json.value(QStringLiteral("serie")); serie.isString())
        enviado.serie = serie.toString().trimmed();
    // A total the service did not state is not matched on.
    const auto dado = [&json](const char *clave) {
        const QJsonValue v = json.value(QLatin1String(clave));
        return !v.isUndefined() && !v.isNull();
    };
    if (dado("total") || dado("monto_total"))
        enviado.total = m_factura->total();
    return enviado;
}
