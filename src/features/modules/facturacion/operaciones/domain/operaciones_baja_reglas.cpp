/*
 * Decides whether a voucher can be voided with SUNAT and through which channel, RA or RC, links
 * vouchers to voiding communications, and flags likely duplicate sales. States, series, numbers
 * and dates arrive as free text, so they are brought to a normal form before being compared.
 * OperacionesBajaRaIndice finds the pending RA of a voucher, and the detail functions use the rows
 * already loaded to rebuild or complete lines. evaluarAvisosOperativosBajas groups vouchers by
 * sale and gives each a notice, relying on the same state tests. The moment of evaluation is
 * passed in as `ahora`.
 */
#include "features/modules/facturacion/operaciones/domain/operaciones_baja_reglas.h"

#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

// Lower case with blanks as "_": the form the voided and in-progress tests read.
QString reglasBajaEstadoClave(const QString &estado)
{
    QString t = estado.trimmed().toLower();
    t.replace(u' ', u'_');
    return t;
}

bool reglasBajaEsBoleta(const SunatDocumento &d)
{
    return d.tipoDocumento == FactDocumentType::boleta;
}

bool reglasBajaEsTipoRa(const SunatDocumento &d)
{
    return OperacionesBajaReglas::tipoPermitidoRa(d.tipoDocumento);
}

std::optional<QDate> reglasBajaFecha(const SunatDocumento &d)
{
    const std::optional<QString> iso = OperacionesBajaReglas::fechaEmisionIso(d);
    // The text is already cut to ten characters, so "2024-05-07T10:00" reads as 7 May 2024 and
    // anything shorter than ten gives none.
    if (!iso || iso->size() < 10)
        return std::nullopt;
    const QStringList partes = iso->split(u'-');
    if (partes.size() != 3)
        return std::nullopt;
    std::array<int, 3> n{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        n[i] = partes[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // A day the month lacks is unreadable, never rolled into the next month.
    const QDate fecha(n[0], n[1], n[2]);
    return fecha.isValid() ? std::optional<QDate>(fecha) : std::nullopt;
}

// The series of a line as SUNAT reads it: padded or cut to 4, case kept.
QString reglasBajaSerieCuatro(const QString &serie)
{
    const QString t = serie.trimmed();
    return t.size() < 4 ? t.rightJustified(4, u'0') : t.left(4);
}

// The own value unless blank; else the other trimmed unless blank; else none.
std::optional<QString> reglasBajaElegir(const std::optional<QString> &propio, const std::optional<QString> &otro)
{
    if (propio && !propio->trimmed().isEmpty())
        return propio;
    if (otro && !otro->trimmed().isEmpty())
        return otro->trimmed();
    return std::nullopt;
}

std::optional<QString> reglasBajaNombreCliente(const SunatDocumento &d)
{
    // A dash counts as no name. Returned as text, it would pass for a real value in
    // reglasBajaElegir and be stored as the client.
    const QString n = d.cliente.displayNameTabla();
    return n == u"—" ? std::nullopt : std::optional<QString>(n);
}

std::optional<QString> reglasBajaDocCliente(const SunatDocumento &d)
{
    const QString n = d.cliente.numDoc.trimmed();
    return n.isEmpty() ? std::nullopt : std::optional<QString>(n);
}

// The document's currency goes first and the second argument serves only when it is empty, the
// reverse of reglasBajaElegir, where the line's own value wins.
QString reglasBajaMoneda(const SunatDocumento &d, const QString &siVacia)
{
    return d.moneda.isEmpty() ? siVacia : d.moneda;
}

QString reglasBajaCodigo(const SunatDocumento &d)
{
    return d.tipoDocumento ? d.tipoDocumento->codigoSunat() : QString();
}

// Both sides of the index lookup build their key here, so a line with "f001" and "00000012" meets
// a voucher with "F001" and "12". The control character between the parts keeps the end of one
// from running into the start of the next.
QString reglasBajaClaveLinea(const QString &codigo, const QString &serie, const QString &correlativo)
{
    const QChar sep(0x1f);
    return codigo + sep + OperacionesBajaReglas::serieNormalizada(serie) + sep
        + OperacionesBajaReglas::correlativoNormalizado(correlativo);
}

// The generation date is taken whenever it is present, even if blank; `fecha` serves only when it
// is absent. Cutting to ten characters gives the same shape as fechaEmisionIso, which
// pendientePara uses to look the key up.
QString reglasBajaClaveFechaRa(const OperacionBaja &b)
{
    const QString t = (b.fechaGeneracion ? *b.fechaGeneracion : b.fecha).trimmed();
    return t.size() >= 10 ? t.left(10) : t;
}

QString reglasBajaFechaCorta(const QString &texto)
{
    const QString t = texto.trimmed();
    return t.size() >= 10 ? t.left(10) : t;
}

} // namespace

bool OperacionesBajaReglas::tipoPermitidoRa(const std::optional<FactDocumentType> &tipo)
{
    return tipo == FactDocumentType::factura || tipo == FactDocumentType::notaCredito
        || tipo == FactDocumentType::notaDebito;
}

// Boletas go by RC; facturas, credit notes and debit notes go by RA. Any other type, or none, has
// no channel and so can't be voided.
std::optional<OperacionesBajaCanal> OperacionesBajaReglas::canalBaja(const SunatDocumento &d)
{
    if (reglasBajaEsBoleta(d))
        return OperacionesBajaCanal::rc;
    if (reglasBajaEsTipoRa(d))
        return OperacionesBajaCanal::ra;
    return std::nullopt;
}

OperacionesBajaEvaluacion OperacionesBajaReglas::evaluarComprobante(const SunatDocumento &d, const QDateTime &ahora)
{
    const std::optional<OperacionesBajaCanal> canal = canalBaja(d);
    if (!canal)
        return {std::nullopt, false, d.numeroCompleto + QStringLiteral(": tipo no admite baja.")};
    // The RC rules take no time: only the RA channel has a deadline to test. A row is eligible
    // exactly when its channel finds no reason against it, so the flag and the text can't
    // disagree.
    std::optional<QString> motivo = *canal == OperacionesBajaCanal::ra ? motivoNoElegible(d, ahora) : motivoNoElegibleRc(d);
    const bool elegible = !motivo.has_value();
    return {canal, elegible, std::move(motivo)};
}

std::optional<QString> OperacionesBajaReglas::motivoNoElegible(const SunatDocumento &d, const QDateTime &ahora)
{
    const QString &n = d.numeroCompleto;
    if (!reglasBajaEsTipoRa(d))
        return n + QStringLiteral(": solo facturas, NC y ND van en RA.");
    // The order picks the message. A voucher being voided or already voided isn't in the accepted
    // state either, so testing acceptance first would hide these two more exact reasons behind the
    // general one.
    if (anulacionEnProceso(d))
        return n + QStringLiteral(": anulación en curso — tocá para enviar la RA pendiente.");
    if (estaAnulado(d))
        return n + QStringLiteral(": anulado por SUNAT.");
    if (!estaAceptado(d.sunatStatus))
        return n + QStringLiteral(": debe estar aceptado por SUNAT (actual: %1).").arg(d.sunatStatus);
    if (!dentroPlazoAnulacion(d, ahora))
        return n + QStringLiteral(": fuera del plazo de %1 días calendario.").arg(kPlazoDiasRa);
    return std::nullopt;
}

std::optional<QString> OperacionesBajaReglas::motivoNoElegibleRc(const SunatDocumento &d)
{
    if (!reglasBajaEsBoleta(d))
        return d.numeroCompleto + QStringLiteral(": las boletas se anulan vía RC.");
    if (!estaAceptado(d.sunatStatus))
        return d.numeroCompleto + QStringLiteral(": debe estar aceptada por SUNAT (actual: %1).").arg(d.sunatStatus);
    return std::nullopt;
}

bool OperacionesBajaReglas::dentroPlazoAnulacion(const SunatDocumento &d, const QDateTime &ahora)
{
    const std::optional<QDate> emision = reglasBajaFecha(d);
    if (!emision)
        return false;
    // Both ends count: a voucher issued exactly kPlazoDiasRa days ago still passes, and so does
    // one issued today. A later date fails, as does an unreadable one above. The product is
    // widened to 64 bits before the seconds are computed.
    const QDate desde = soloFecha(ahora.addSecs(-qint64(kPlazoDiasRa) * 24 * 3600));
    const QDate hasta = soloFecha(ahora);
    return desde <= *emision && *emision <= hasta;
}

// The single place where a moment becomes a calendar day, so both ends of the voiding window are
// converted in the same way.
QDate OperacionesBajaReglas::soloFecha(const QDateTime &momento)
{
    return fechaLima(momento);
}

std::optional<QString> OperacionesBajaReglas::fechaEmisionIso(const SunatDocumento &d)
{
    const QString t = d.fechaEmision.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t.left(10);
}

bool OperacionesBajaReglas::estaAceptado(const QString &estado)
{
    const QString t = estado.trimmed().toLower();
    return t == u"aceptado" || t == u"accepted";
}

bool OperacionesBajaReglas::estaAnulado(const SunatDocumento &d)
{
    const QString t = reglasBajaEstadoClave(d.sunatStatus);
    return t == u"anulado" || t == u"voided" || t == u"baja";
}

bool OperacionesBajaReglas::anulacionEnProceso(const SunatDocumento &d)
{
    const QString t = reglasBajaEstadoClave(d.sunatStatus);
    // reglasBajaEstadoClave turns "Anulacion en proceso" into the first form. The second test also
    // accepts other wordings holding both words in either order, such as "proceso de anulacion".
    return t == u"anulacion_en_proceso" || (t.contains(u"anulacion") && t.contains(u"proceso"));
}

QString OperacionesBajaReglas::serieNormalizada(const QString &serie)
{
    // Upper case and exactly four characters: "f1" becomes "00F1" and "F001A" becomes "F001". A
    // blank series becomes "0000", so callers that must tell a blank one apart have to test the
    // raw text.
    const QString t = serie.trimmed().toUpper();
    return t.size() < 4 ? t.rightJustified(4, u'0') : t.left(4);
}

QString OperacionesBajaReglas::correlativoNormalizado(const QString &correlativo)
{
    const QString t = correlativo.trimmed();
    bool ok = false;
    // Numbers lose their leading zeros by conversion: "00000123" gives "123" and "000" gives "0".
    const qint64 n = t.toLongLong(&ok, 10);
    if (ok)
        return QString::number(n);
    // Text that is no 64-bit number, through letters or length, only has its leading zeros
    // removed: "00A12" gives "A12". Blank input comes back empty, which callers read as no number
    // given.
    qsizetype i = 0;
    while (i < t.size() && t[i] == u'0')
        ++i;
    return i == t.size() ? t : t.mid(i);
}

QStringList OperacionesBajaReglas::preflightDarDeBaja(const QString &motivo,
                                                      const QList<OperacionesBajaComprobante> &seleccion,
                                                      const QDateTime &ahora)
{
    QStringList errores;
    // Reasons are gathered rather than stopping at the first, so a missing motive and an empty
    // selection are both reported. An empty result means that nothing was found against sending.
    if (motivo.trimmed().isEmpty())
        errores << QStringLiteral("Indique el motivo de baja.");
    if (seleccion.isEmpty()) {
        errores << QStringLiteral("Seleccione al menos un comprobante.");
        return errores;
    }
    for (const OperacionesBajaComprobante &fila : seleccion) {
        if (!fila.elegible) {
            errores << fila.motivoNoElegible.value_or(fila.documento.numeroCompleto
                                                      + QStringLiteral(": no elegible para baja."));
            continue;
        }
        // The row's flag was worked out before this call, and time may have moved on. The
        // channel's rules run again with the present `ahora`, so a factura whose deadline passed
        // while the list was open is still reported.
        std::optional<QString> ahoraNo;
        if (fila.canal == OperacionesBajaCanal::ra)
            ahoraNo = motivoNoElegible(fila.documento, ahora);
        else if (fila.canal == OperacionesBajaCanal::rc)
            ahoraNo = motivoNoElegibleRc(fila.documento);
        if (ahoraNo)
            errores << *ahoraNo;
    }
    return errores;
}

std::optional<QString> OperacionesBajaReglas::rechazoLineaBaja(const SunatDocumento &d)
{
    if (!d.tipoDocumento)
        return d.numeroCompleto + QStringLiteral(": tipo de documento no válido.");
    // The series must have exactly four characters once trimmed. Unlike serieNormalizada, nothing
    // is padded or cut here, because this decides what goes into a communication and not what
    // matches.
    if (d.serie.trimmed().size() != 4)
        return d.numeroCompleto + QStringLiteral(": serie no válida.");
    return std::nullopt;
}

QList<BajaDetalle> OperacionesBajaReglas::detallesDesdeDocs(const QList<SunatDocumento> &documentos,
                                                            const QString &motivo)
{
    QList<BajaDetalle> lineas;
    for (const SunatDocumento &d : documentos) {
        // Refused vouchers are left out without a message, so the result can be shorter than the
        // input. A caller that needs the reasons gets them from rechazoLineaBaja.
        if (rechazoLineaBaja(d))
            continue;
        lineas.append({d.tipoDocumento->codigoSunat(), d.serie.trimmed(), d.correlativo, motivo});
    }
    return lineas;
}

std::optional<OperacionBaja> OperacionesBajaReglas::bajaRaParaDocumento(const SunatDocumento &d,
                                                                        const QList<OperacionBaja> &bajas)
{
    // The pointer found leads into this local index, so the communication is copied into the
    // result before the index is destroyed.
    const OperacionesBajaRaIndice indice(bajas);
    const OperacionBaja *b = indice.pendientePara(d);
    return b ? std::optional<OperacionBaja>(*b) : std::nullopt;
}

bool OperacionesBajaReglas::puedeContinuarAnulacion(const OperacionesBajaComprobante &fila,
                                                    const QList<OperacionBaja> &bajas)
{
    return fila.elegible || bajaRaParaDocumento(fila.documento, bajas).has_value();
}

// Same answer as the overload above, but with an index the caller built once. The other one builds
// an index on each call for a row that isn't eligible, which adds up over a long table.
bool OperacionesBajaReglas::puedeContinuarAnulacion(const OperacionesBajaComprobante &fila,
                                                    const OperacionesBajaRaIndice &indice)
{
    return fila.elegible || indice.pendientePara(fila.documento) != nullptr;
}

bool OperacionesBajaReglas::coincideNumeroCpe(const QString &numero, const SunatDocumento &d)
{
    const QString t = numero.trimmed().toUpper();
    if (t.isEmpty())
        return false;
    if (t == d.numeroCompleto.trimmed().toUpper())
        return true;
    // When the full texts differ, the parts are compared in normal form: "F001-00000012" matches
    // series "F001" with number "12". The split is at the first hyphen, and a text with none, or
    // with nothing before or after it, can't match.
    const qsizetype guion = t.indexOf(u'-');
    if (guion <= 0)
        return false;
    const QString s = serieNormalizada(t.left(guion));
    const QString c = correlativoNormalizado(t.mid(guion + 1));
    if (c.isEmpty())
        return false;
    return s == serieNormalizada(d.serie) && c == correlativoNormalizado(d.correlativo);
}

QList<OperacionBajaDetalleLinea> OperacionesBajaReglas::detallesRaResueltos(const OperacionBaja &baja,
                                                                            const QList<OperacionesBajaComprobante> &filas)
{
    if (!baja.detalles.isEmpty())
        return baja.detalles;
    // An index holding just this communication applies the rules of pendientePara to it. As it has
    // no lines, only the match by date is left: it must be unaccepted and count one document, and
    // the voucher must be in process and issued on its date.
    const OperacionesBajaRaIndice soloEsta(QList<OperacionBaja>{baja});
    QList<OperacionBajaDetalleLinea> lineas;
    for (const OperacionesBajaComprobante &fila : filas) {
        const SunatDocumento &d = fila.documento;
        if (!reglasBajaEsTipoRa(d) || !(anulacionEnProceso(d) || estaAnulado(d)))
            continue;
        if (soloEsta.pendientePara(d))
            lineas.append(lineaDesdeDocumentoRa(d, baja.descripcion));
    }
    return lineas;
}

OperacionBajaDetalleLinea OperacionesBajaReglas::lineaDesdeDocumentoRa(const SunatDocumento &d, const QString &motivo)
{
    OperacionBajaDetalleLinea l;
    l.tipoDocumento = reglasBajaCodigo(d);
    l.serie = reglasBajaSerieCuatro(d.serie);
    l.correlativo = d.correlativo;
    l.motivo = motivo;
    l.numeroCompleto = d.numeroCompleto;
    l.cliente = reglasBajaNombreCliente(d);
    l.clienteDocumento = reglasBajaDocCliente(d);
    // The total stays unset unless positive, so that a voucher without an amount is told apart
    // from one with a real figure.
    if (d.totales.total > Decimal())
        l.total = d.totales.total;
    l.moneda = reglasBajaMoneda(d, QStringLiteral("PEN"));
    l.fechaEmision = fechaEmisionIso(d);
    l.estadoSunat = d.sunatStatus;
    return l;
}

QList<OperacionBajaDetalleLinea> OperacionesBajaReglas::enriquecerDetallesRa(const QList<OperacionBajaDetalleLinea> &lineas,
                                                                             const QList<OperacionesBajaComprobante> &filas)
{
    QList<OperacionBajaDetalleLinea> out;
    out.reserve(lineas.size());
    // Each line yields one line in the same order. One with no matching voucher passes through
    // unchanged, so the result lines up with the input by position.
    for (const OperacionBajaDetalleLinea &l : lineas)
        out.append(enriquecerDetalleRa(l, comprobanteParaDetalleRa(l, filas)));
    return out;
}

OperacionBajaDetalleLinea OperacionesBajaReglas::enriquecerDetalleRa(const OperacionBajaDetalleLinea &linea,
                                                                     const std::optional<SunatDocumento> &documento)
{
    if (!documento)
        return linea;
    const SunatDocumento &d = *documento;
    OperacionBajaDetalleLinea out = linea;
    // What the line already says wins and the voucher only fills blanks. The currency is the
    // exception: the voucher's is taken when it has one.
    out.numeroCompleto = reglasBajaElegir(linea.numeroCompleto, d.numeroCompleto);
    out.cliente = reglasBajaElegir(linea.cliente, reglasBajaNombreCliente(d));
    out.clienteDocumento = reglasBajaElegir(linea.clienteDocumento, d.cliente.numDoc);
    // Presence is tested here, not size: a line total of zero is kept, and only an absent one is
    // filled, with a positive voucher total.
    if (!linea.total)
        out.total = d.totales.total > Decimal() ? std::optional<Decimal>(d.totales.total) : std::nullopt;
    out.moneda = reglasBajaMoneda(d, linea.moneda);
    out.fechaEmision = reglasBajaElegir(linea.fechaEmision, fechaEmisionIso(d));
    out.estadoSunat = reglasBajaElegir(linea.estadoSunat, d.sunatStatus);
    return out;
}

std::optional<SunatDocumento> OperacionesBajaReglas::comprobanteParaDetalleRa(const OperacionBajaDetalleLinea &linea,
                                                                              const QList<OperacionesBajaComprobante> &filas)
{
    if (linea.tipoDocumento.isEmpty())
        return std::nullopt;
    // Tested on the raw text because serieNormalizada turns a blank series into "0000", which
    // would then be compared as if it had been given.
    const bool conSerie = !linea.serie.trimmed().isEmpty();
    const QString s = serieNormalizada(linea.serie);
    const QString c = correlativoNormalizado(linea.correlativo);
    for (const OperacionesBajaComprobante &fila : filas) {
        const SunatDocumento &d = fila.documento;
        const QString codigo = reglasBajaCodigo(d);
        if (codigo.isEmpty() || codigo != linea.tipoDocumento)
            continue;
        if (conSerie && serieNormalizada(d.serie) != s)
            continue;
        if (!c.isEmpty() && correlativoNormalizado(d.correlativo) != c)
            continue;
        // Whatever the line gave has matched by now, and a blank series or number was not
        // compared. With both blank, the number shown on the line decides; if that is blank too,
        // the first voucher of the type is taken.
        if (conSerie || !c.isEmpty())
            return d;
        const QString n = linea.numeroDisplay().trimmed().toUpper();
        if (n.isEmpty() || coincideNumeroCpe(n, d))
            return d;
    }
    return std::nullopt;
}

QList<ResumenRcDocumento> OperacionesBajaReglas::documentosRcResueltos(const OperacionResumen &resumen,
                                                                       const QList<ResumenRcDocumento> &documentos,
                                                                       const QList<OperacionesBajaComprobante> &filas)
{
    // Received documents always take precedence. Only a voiding summary that came without any is
    // rebuilt from the loaded rows; other kinds of summary are returned as they are, even when
    // empty.
    if (!documentos.isEmpty() || resumen.tipo != ResumenRcTipo::anulacion)
        return documentos;
    const QString f = reglasBajaFechaCorta(resumen.fechaReferencia);
    QList<ResumenRcDocumento> out;
    for (const OperacionesBajaComprobante &fila : filas) {
        const SunatDocumento &d = fila.documento;
        if (!reglasBajaEsBoleta(d) || !(anulacionEnProceso(d) || estaAnulado(d)))
            continue;
        const QString fechaBoleta = reglasBajaFechaCorta(d.fechaEmision);
        // A blank date on either side doesn't exclude the boleta; two known dates must agree in
        // their first ten characters.
        if (f.isEmpty() || fechaBoleta.isEmpty() || fechaBoleta == f)
            out.append(documentoRcDesdeBoleta(d));
    }
    // The summary's own count caps the list: with five candidates and a count of 3, the first
    // three in row order remain. A count of zero or less sets no cap.
    const qint64 n = resumen.cantidadDocumentos;
    if (n > 0 && n < out.size())
        out = out.first(n);
    return out;
}

ResumenRcDocumento OperacionesBajaReglas::documentoRcDesdeBoleta(const SunatDocumento &b)
{
    ResumenRcDocumento r;
    r.id = b.id;
    r.numero = b.numeroCompleto;
    r.total = b.totales.total;
    r.estadoSunat = b.sunatStatus;
    r.cliente = reglasBajaNombreCliente(b);
    r.clienteDocumento = reglasBajaDocCliente(b);
    r.fechaEmision = fechaEmisionIso(b);
    r.moneda = reglasBajaMoneda(b, QStringLiteral("PEN"));
    return r;
}

QList<ResumenRcDocumento> OperacionesBajaReglas::enriquecerDocumentosRc(const QList<ResumenRcDocumento> &documentos,
                                                                        const QList<OperacionesBajaComprobante> &filas)
{
    QList<ResumenRcDocumento> out;
    out.reserve(documentos.size());
    for (const ResumenRcDocumento &doc : documentos)
        out.append(enriquecerBoletaRc(doc, comprobanteParaBoletaRc(doc, filas)));
    return out;
}

ResumenRcDocumento OperacionesBajaReglas::enriquecerBoletaRc(const ResumenRcDocumento &documento,
                                                             const std::optional<SunatDocumento> &boleta)
{
    if (!boleta)
        return documento;
    ResumenRcDocumento r;
    r.id = documento.id;
    r.numero = documento.numero;
    r.estadoSunat = documento.estadoSunat;
    // A total that isn't positive counts as missing and gives way to the boleta's. Id, number and
    // state are always the summary document's own.
    r.total = documento.total > Decimal() ? documento.total : boleta->totales.total;
    r.cliente = reglasBajaElegir(documento.cliente, reglasBajaNombreCliente(*boleta));
    r.clienteDocumento = reglasBajaElegir(documento.clienteDocumento, boleta->cliente.numDoc);
    r.fechaEmision = reglasBajaElegir(documento.fechaEmision, fechaEmisionIso(*boleta));
    r.moneda = reglasBajaMoneda(*boleta, documento.moneda);
    return r;
}

std::optional<SunatDocumento> OperacionesBajaReglas::comprobanteParaBoletaRc(const ResumenRcDocumento &documento,
                                                                             const QList<OperacionesBajaComprobante> &filas)
{
    // The id is the surest link, so it is tried over every row before any number is compared. An
    // id that is zero, negative or not among the rows falls through to the number.
    if (documento.id > 0) {
        for (const OperacionesBajaComprobante &fila : filas)
            if (fila.documento.id == documento.id)
                return fila.documento;
    }
    // A dash stands for no number, as it does for client names. From here on only boletas are
    // considered, so another type with a similar number isn't taken.
    const QString n = documento.numero.trimmed().toUpper();
    if (n.isEmpty() || n == u"—")
        return std::nullopt;
    for (const OperacionesBajaComprobante &fila : filas)
        if (reglasBajaEsBoleta(fila.documento) && coincideNumeroCpe(n, fila.documento))
            return fila.documento;
    return std::nullopt;
}

// The type code is part of the key so that vouchers of different types with the same id stay
// apart. Whoever reads the map of evaluarAvisosOperativosBajas must build the key with this
// function.
QString OperacionesBajaReglas::claveAviso(const SunatDocumento &d)
{
    const QString codigo = d.tipoDocumento ? d.tipoDocumento->codigoSunat() : QStringLiteral("??");
    return codigo + u':' + QString::number(d.id);
}

OperacionesBajaRaIndice::OperacionesBajaRaIndice(const QList<OperacionBaja> &bajas) : m_bajas(bajas)
{
    for (qsizetype i = 0; i < m_bajas.size(); ++i) {
        const OperacionBaja &b = m_bajas[i];
        // Accepted communications are finished and never enter the index, so whatever
        // pendientePara finds is still pending.
        if (OperacionesBajaReglas::estaAceptado(b.estado))
            continue;
        // The first communication in list order wins a line shared by several.
        for (const OperacionBajaDetalleLinea &l : b.detalles) {
            const QString clave = reglasBajaClaveLinea(l.tipoDocumento, l.serie, l.correlativo);
            if (!m_porLinea.contains(clave))
                m_porLinea.insert(clave, i);
        }
        // Without lines, the date is the only clue to the voucher, and that can work only when the
        // communication covers a single one. The first position of each day is kept and the rest
        // are just counted, so that an ambiguous day can be recognised.
        if (b.detalles.isEmpty() && b.cantidadDocumentos == 1) {
            PorFecha &f = m_sinLineasPorFecha[reglasBajaClaveFechaRa(b)];
            if (f.cuantas++ == 0)
                f.primera = i;
        }
    }
}

// The pointer returned leads into m_bajas, so it must not outlive the index. Null means that no
// pending communication was found.
const OperacionBaja *OperacionesBajaRaIndice::pendientePara(const SunatDocumento &d) const
{
    if (!d.tipoDocumento)
        return nullptr;
    // A match by line is exact and is taken whatever the voucher's state. The match by date below
    // is weaker, so it is tried second and only for vouchers whose voiding is in process.
    const auto porLinea = m_porLinea.constFind(reglasBajaClaveLinea(d.tipoDocumento->codigoSunat(), d.serie, d.correlativo));
    if (porLinea != m_porLinea.constEnd())
        return &m_bajas[*porLinea];
    if (!OperacionesBajaReglas::anulacionEnProceso(d))
        return nullptr;
    const std::optional<QString> emision = OperacionesBajaReglas::fechaEmisionIso(d);
    if (!emision || emision->isEmpty())
        return nullptr;
    const auto porFecha = m_sinLineasPorFecha.constFind(*emision);
    // Two or more candidates of that day are ambiguous.
    if (porFecha == m_sinLineasPorFecha.constEnd() || porFecha->cuantas != 1)
        return nullptr;
    return &m_bajas[porFecha->primera];
}

namespace {

// The amount that groups copies of one sale, with two decimals; none
// without an amount.
std::optional<QString> avisosBajaTotalClave(const SunatDocumento &d)
{
    Decimal a = d.totales.total;
    // Without a positive total, the subtotal plus IGV stands in: 100 and 18 give the same key as a
    // total of 118.
    if (a <= Decimal())
        a = d.totales.subtotal + d.totales.igv;
    if (a <= Decimal())
        return std::nullopt;
    return a.toString(2);
}

QString avisosBajaNombreClave(const SunatDocumento &d)
{
    static const QRegularExpression fuera(QStringLiteral("[^a-z0-9]+"));
    const QString comercial = d.cliente.nombreComercial.value_or(QString());
    QString n = (comercial.trimmed().isEmpty() ? d.cliente.razonSocial : comercial).trimmed().toLower();
    // Case, spaces and punctuation vanish, so "Sol S.A.C." and "SOL SAC" both give "solsac".
    // Accented letters are dropped, not replaced: "Perú" gives "per".
    n.remove(fuera);
    return n;
}

std::optional<QString> avisosBajaClaveDuplicado(const SunatDocumento &d)
{
    const QString codigo = reglasBajaCodigo(d);
    if (codigo.isEmpty())
        return std::nullopt;
    const std::optional<QString> a = avisosBajaTotalClave(d);
    if (!a)
        return std::nullopt;
    QString m = d.moneda.trimmed().toUpper();
    if (m.isEmpty())
        m = QStringLiteral("PEN");
    // Type, currency and amount are in every key; what varies is how the buyer is identified. The
    // document number is preferred, then the name, then series with issue date. The tags ruc, nom
    // and ser keep the three kinds apart, and a voucher with none of them joins no group.
    const QString cola = u'|' + m + u'|' + *a;
    if (const QString ruc = d.cliente.numDoc.trimmed(); !ruc.isEmpty())
        return codigo + QStringLiteral("|ruc:") + ruc + cola;
    if (const QString nombre = avisosBajaNombreClave(d); !nombre.isEmpty())
        return codigo + QStringLiteral("|nom:") + nombre + cola;
    const QString serie = d.serie.trimmed().toUpper();
    const QString fecha = OperacionesBajaReglas::fechaEmisionIso(d).value_or(QString());
    if (!serie.isEmpty() && !fecha.isEmpty())
        return codigo + QStringLiteral("|ser:") + serie + u'|' + fecha + cola;
    return std::nullopt;
}

std::optional<qint64> avisosBajaCorrelativoEntero(const QString &correlativo)
{
    QString t = correlativo.trimmed();
    qsizetype i = 0;
    // Nothing but zeros leaves an empty text, which doesn't convert: "000" gives none while
    // "00000123" gives 123. Sorting treats none as 0.
    while (i < t.size() && t[i] == u'0')
        ++i;
    bool ok = false;
    const qint64 n = t.mid(i).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString avisosBajaNumCorto(const SunatDocumento &d)
{
    const QString serie = d.serie.trimmed().toUpper();
    if (serie.isEmpty())
        return d.numeroCompleto.trimmed();
    // Series " f001" with number "00000123" reads "F001-123". A number that doesn't convert is
    // shown as it came, trimmed.
    const std::optional<qint64> n = avisosBajaCorrelativoEntero(d.correlativo);
    return serie + u'-' + (n ? QString::number(*n) : d.correlativo.trimmed());
}

// Ascending: the voucher to keep sorts last.
bool avisosBajaAntesAlConservar(const SunatDocumento &a, const SunatDocumento &b)
{
    // The criteria apply in turn, each only on a tie in the one before: a linked service, then
    // acceptance, then the higher number, then the higher id. An accepted voucher without a
    // service therefore still sorts before an unaccepted one that has it.
    const bool aServicio = a.idServicio.value_or(0) >= 1;
    const bool bServicio = b.idServicio.value_or(0) >= 1;
    if (aServicio != bServicio)
        return !aServicio;
    const bool aAceptado = a.sunatStatus.toLower() == u"aceptado";
    const bool bAceptado = b.sunatStatus.toLower() == u"aceptado";
    if (aAceptado != bAceptado)
        return !aAceptado;
    const qint64 na = avisosBajaCorrelativoEntero(a.correlativo).value_or(0);
    const qint64 nb = avisosBajaCorrelativoEntero(b.correlativo).value_or(0);
    if (na != nb)
        return na < nb;
    return a.id < b.id;
}

std::optional<QString> avisosBajaDigestoObservacion(const SunatDocumento &d)
{
    if (!documentoTieneObservacionSunat(d.sunatDescripcion, d.sunatStatus))
        return std::nullopt;
    return textoObservacionSunatDocumento(d.sunatDescripcion, d.sunatStatus);
}

} // namespace

QMap<QString, AvisoBajaOperativo> evaluarAvisosOperativosBajas(const QList<SunatDocumento> &documentos)
{
    // Works in three passes: group by sale, write the notices of each group into a list parallel
    // to `documentos`, then settle each voucher's final notice. A voucher has at most one key, so
    // no two groups write to the same position.
    const auto n = documentos.size();
    QList<std::optional<AvisoBajaOperativo>> avisos(n);

    QStringList ordenGrupos;
    QHash<QString, QList<qsizetype>> grupos;
    for (qsizetype i = 0; i < n; ++i) {
        const std::optional<QString> clave = avisosBajaClaveDuplicado(documentos[i]);
        if (!clave)
            continue;
        auto it = grupos.find(*clave);
        if (it == grupos.end()) {
            ordenGrupos.append(*clave);
            it = grupos.insert(*clave, {});
        }
        it->append(i);
    }

    const auto bajaCurso = [](const QString &texto) { return AvisoBajaOperativo(QStringLiteral("baja_curso"), texto); };
    for (const QString &clave : std::as_const(ordenGrupos)) {
        const QList<qsizetype> &grupo = grupos[clave];
        if (grupo.size() < 2)
            continue;
        // Voided and rejected vouchers enter neither list: they are no longer copies to choose
        // between, and they don't make a group count as duplicated.
        QList<qsizetype> vivos;
        QList<qsizetype> enCurso;
        for (qsizetype i : grupo) {
            const SunatDocumento &d = documentos[i];
            const bool curso = OperacionesBajaReglas::anulacionEnProceso(d);
            if (curso)
                enCurso.append(i);
            else if (!OperacionesBajaReglas::estaAnulado(d) && !d.estaRechazado())
                vivos.append(i);
        }
        // With one live voucher or none there is nothing left to cancel. Those in process are
        // still marked, naming the survivor if there is one, and the survivor itself gets its
        // notice in the last pass.
        if (vivos.size() <= 1) {
            const QString texto = vivos.isEmpty()
                ? QStringLiteral("Anulando…")
                : QStringLiteral("Anulando duplicado de ") + avisosBajaNumCorto(documentos[vivos.first()]);
            for (qsizetype i : enCurso)
                avisos[i] = bajaCurso(texto);
            continue;
        }
        std::stable_sort(vivos.begin(), vivos.end(), [&](qsizetype a, qsizetype b) {
            return avisosBajaAntesAlConservar(documentos[a], documentos[b]);
        });
        // The best candidate sorts last. Take accepted F001-5 with a service, and F001-6 and
        // F001-7 without: the order is 6, 7, 5, so F001-5 is kept with "Conservar · anular F001-6,
        // F001-7" and the others point to it.
        const qsizetype conservado = vivos.last();
        const QString corto = avisosBajaNumCorto(documentos[conservado]);
        QStringList otros;
        for (qsizetype i : std::as_const(vivos)) {
            if (i == conservado)
                continue;
            otros.append(avisosBajaNumCorto(documentos[i]));
            avisos[i] = AvisoBajaOperativo(QStringLiteral("cpe_huerfano"), QStringLiteral("Anular · duplicado de ") + corto);
        }
        avisos[conservado] =
            AvisoBajaOperativo(QStringLiteral("cpe_duplicado"), QStringLiteral("Conservar · anular ") + otros.join(QStringLiteral(", ")));
        for (qsizetype i : enCurso)
            avisos[i] = bajaCurso(QStringLiteral("Anulando duplicado de ") + corto);
    }

    QMap<QString, AvisoBajaOperativo> out;
    for (qsizetype i = 0; i < n; ++i) {
        const SunatDocumento &d = documentos[i];
        std::optional<AvisoBajaOperativo> &aviso = avisos[i];
        // The voided state replaces whatever notice the group gave. Every path of this pass leaves
        // `aviso` with a value, which the insert below depends on.
        if (OperacionesBajaReglas::estaAnulado(d)) {
            aviso = AvisoBajaOperativo(QStringLiteral("anulado"), QStringLiteral("Anulado"));
        } else {
            const std::optional<QString> digesto = avisosBajaDigestoObservacion(d);
            if (!aviso) {
                aviso = digesto ? AvisoBajaOperativo(QStringLiteral("sunat_observacion"), *digesto)
                                : AvisoBajaOperativo(QStringLiteral("ok"), QStringLiteral("OK"));
            } else if (digesto && (aviso->tipo() == u"cpe_huerfano" || aviso->tipo() == u"cpe_duplicado")) {
                // For duplicates the SUNAT remark is appended and the type stays, so the advice to
                // keep or cancel isn't lost. A voucher in process keeps its text without the
                // remark.
                aviso = AvisoBajaOperativo(aviso->tipo(), aviso->texto() + QStringLiteral(" · ") + *digesto);
            }
        }
        // Two vouchers with the same key leave a single entry, that of the later one, since insert
        // replaces the value. The map is ordered by key, not by the order received.
        out.insert(OperacionesBajaReglas::claveAviso(d), *aviso);
    }
    return out;
}

bool debeNotificarAvisoBajas(const std::optional<AvisoBajaOperativo> &aviso)
{
    if (!aviso)
        return false;
    const QString &tipo = aviso->tipo();
    // Only notices that call for attention count: a copy to cancel, one to keep, or a SUNAT
    // remark. Those for "ok", "anulado" and "baja_curso" stay quiet.
    return tipo == u"cpe_huerfano" || tipo == u"cpe_duplicado" || tipo == u"sunat_observacion";
}
