/*
 * Sends a credit or debit note through the issue-once routine and supplies the test that
 * recognises that note among the issued documents. The look-up facts are taken from the same body
 * that is sent, and the create is handed over as a closure for the routine to run. The test
 * compares a note's reference with the source document and leans towards a match when the
 * reference is incomplete.
 */
#include "features/modules/facturacion/comprobantes/services/nota_emision_control.h"

#include "core/api/api_client.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/comprobantes/services/comprobante_emision_control.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace nota_emision {

namespace {

QString textoReferenciaNota(const QJsonObject &ref, const char *clave)
{
    // A JSON number is written out as an integer, so 123 and "123" read alike; a missing key gives
    // an empty text, which means "not named" to notaSobreOrigen.
    const QJsonValue v = ref.value(QLatin1String(clave));
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString().trimmed();
}

// "00000123" and "123" name the same correlative.
QString correlativoSinCeros(QString texto)
{
    // Keeps the last character, so "000" becomes "0", and an empty text stays empty.
    while (texto.size() > 1 && texto.startsWith(QLatin1Char('0')))
        texto.remove(0, 1);
    return texto;
}

// The create through the controller; an answer without the note's id is no
// answer at all (the look-up decides).
QCoro::Task<QJsonObject> crearNota(EmitidosController *controller, bool credito, OrderedJsonObject cuerpo)
{
    QCoro::Task<QJsonObject> creando = credito ? controller->crearNotaCredito(std::move(cuerpo))
                                               : controller->crearNotaDebito(std::move(cuerpo));
    QJsonObject respuesta = co_await std::move(creando);
    const QJsonValue data = respuesta.value(QLatin1String("data"));
    // The note may sit under `data` or be the answer itself; the id is looked for in whichever
    // applies.
    const QJsonObject nota = data.isObject() ? data.toObject() : respuesta;
    const QJsonValue id = nota.value(QLatin1String("id"));
    if (!comprobante_emision::idEntero(id))
        throw DecodeException(QStringLiteral("La respuesta no trae la nota emitida."));
    co_return respuesta;
}

} // namespace

bool notaSobreOrigen(const SunatDocumento &nota, const SunatDocumento &origen)
{
    if (!nota.documentoModificado)
        return true;
    const QJsonObject &ref = *nota.documentoModificado;
    QString numero = textoReferenciaNota(ref, "numero_completo");
    if (numero.isEmpty())
        numero = textoReferenciaNota(ref, "numero");
    QString serie = textoReferenciaNota(ref, "serie");
    QString correlativo = textoReferenciaNota(ref, "correlativo");
    // The full number is split just when both parts are missing: "F001-00000123" gives "F001" and
    // "00000123".
    if (serie.isEmpty() && correlativo.isEmpty() && numero.contains(QLatin1Char('-'))) {
        serie = numero.section(QLatin1Char('-'), 0, 0);
        correlativo = numero.section(QLatin1Char('-'), 1);
    }
    // One part alone cannot identify a document, so half a reference counts as a match too.
    if (serie.isEmpty() || correlativo.isEmpty())
        return true;
    // Series are compared without case and correlatives without leading zeros, so "f001" and "123"
    // match "F001" and "00000123".
    return serie.compare(origen.serie.trimmed(), Qt::CaseInsensitive) == 0
        && correlativoSinCeros(correlativo) == correlativoSinCeros(origen.correlativo.trimmed());
}

ComprobanteEnviado notaEnviada(bool credito, const SunatDocumento &origen, const OrderedJsonObject &cuerpo,
                               std::optional<Decimal> total)
{
    // Serialised and parsed back to read its fields; an absent one comes out empty.
    const QJsonObject leido = QJsonDocument::fromJson(cuerpo.toJson()).object();
    ComprobanteEnviado enviado;
    enviado.tipo = credito ? FactDocumentType::notaCredito : FactDocumentType::notaDebito;
    enviado.serie = leido.value(QLatin1String("serie")).toString().trimmed();
    enviado.fecha = leido.value(QLatin1String("fecha_emision")).toString().trimmed();
    enviado.numDocCliente = origen.cliente.numDoc.trimmed();
    enviado.total = total;
    // Captures the source by copy, because the predicate leaves with the returned value and
    // outlives this reference.
    enviado.ademas = [origen](const SunatDocumento &nota) { return notaSobreOrigen(nota, origen); };
    return enviado;
}

QCoro::Task<IssueResult<ComprobanteEmitido>> emitirNotaUnaVez(const QObject *dueno, EmitidosRepository &repositorio,
                                                              EmitidosController &controller, bool credito,
                                                              SunatDocumento origen, OrderedJsonObject cuerpo,
                                                              std::optional<Decimal> total,
                                                              std::function<void(const QString &)> comprobando)
{
    const ComprobanteEnviado enviado = notaEnviada(credito, origen, cuerpo, total);
    EmitidosController *c = &controller;
    // The lambda is no coroutine itself: crearNota takes its arguments by value into its own
    // frame, so a running create does not need the closure. The controller is held by pointer and
    // must outlive the create.
    std::function<QCoro::Task<QJsonObject>()> enviar = [c, credito, cuerpo] { return crearNota(c, credito, cuerpo); };
    QCoro::Task<IssueResult<ComprobanteEmitido>> emitiendo =
        comprobante_emision::emitirUnaVez(dueno, repositorio, enviado, std::move(enviar), std::move(comprobando));
    IssueResult<ComprobanteEmitido> r = co_await std::move(emitiendo);
    co_return r;
}

} // namespace nota_emision
