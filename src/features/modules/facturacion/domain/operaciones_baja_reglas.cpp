/*
 * Decides whether a voucher can be voided and through which channel, builds the void lines, and
 * gives the vouchers of a list their notices. evaluarComprobante picks the channel from the
 * document type, then tests the status and, for the ra channel, the issue date.
 * evaluarAvisosOperativosBajas instead looks at the whole list: it groups copies of one sale,
 * picks the copy to keep and stores the notices under claveAviso. Both paths use the same status
 * helpers.
 */
#include "features/modules/facturacion/domain/operaciones_baja_reglas.h"

#include "features/modules/facturacion/models/operaciones_kpis.h"
#include "features/modules/facturacion/models/sunat_estados.h"

#include <QDate>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <array>

namespace {

// The day is Lima's, whatever zone ahora carries: at 03:00 UTC on the 10th it is still the 9th
// there, which shifts the voiding window.
QDate reglasBajaHoyLima(const QDateTime &ahora)
{
    static const QTimeZone lima = [] {
        QTimeZone zona(QByteArrayLiteral("America/Lima"));
        // Peru keeps UTC−5 all year; the fixed offset stands in where the
        // system has no zone data.
        return zona.isValid() ? zona : QTimeZone(-5 * 3600);
    }();
    return ahora.toTimeZone(lima).date();
}

// Lower-casing must come first, because the table lists only lower-case vowels. "ANULACIÓN" thus
// becomes "anulacion"; other marked letters, such as ñ, stay as they are.
QString reglasBajaMinusculasSinTildes(const QString &texto)
{
    QString t = texto.toLower();
    static const std::array<std::pair<char16_t, char16_t>, 5> tildes{
        {{u'á', u'a'}, {u'é', u'e'}, {u'í', u'i'}, {u'ó', u'o'}, {u'ú', u'u'}}};
    for (const auto &[con, sin] : tildes)
        t.replace(QChar(con), QChar(sin));
    return t;
}

// Both words must appear, in any order and among other text, so "Anulación en proceso" matches and
// "Anulación" alone does not.
bool reglasBajaEnCurso(const SunatDocumento &d)
{
    const QString e = reglasBajaMinusculasSinTildes(d.sunatStatus);
    return e.contains(u"anulacion") && e.contains(u"proceso");
}

bool reglasBajaAnulado(const SunatDocumento &d)
{
    const QString n = normalizarEstadoSunat(d.sunatStatus);
    return n == u"anulado" || n == u"anulada" || n == u"baja" || n == u"voided";
}

bool reglasBajaAceptado(const SunatDocumento &d)
{
    return normalizarEstadoSunat(d.sunatStatus) == u"aceptado";
}

// Gives none for anything but three whole numbers separated by hyphens that form a real date. A
// time after the date does no harm, since fechaEmisionIso has already cut it off.
std::optional<QDate> reglasBajaFecha(const SunatDocumento &d)
{
    const std::optional<QString> iso = OperacionesBajaReglas::fechaEmisionIso(d);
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

// The channel is kept in a refusal when the type has one, so the caller can still tell how the
// voucher would be voided.
OperacionesBajaEvaluacion reglasBajaNoElegible(std::optional<OperacionesBajaCanal> canal, const SunatDocumento &d,
                                              const QString &razon)
{
    return {canal, false, d.numeroCompleto + razon};
}

} // namespace

OperacionesBajaEvaluacion OperacionesBajaReglas::evaluarComprobante(const SunatDocumento &d, const QDateTime &ahora)
{
    const std::optional<FactDocumentType> tipo = d.tipoDocumento;
    // Boletas are judged on their status alone and return here, so the day window below does not
    // apply to them.
    if (tipo == FactDocumentType::boleta) {
        constexpr auto canal = OperacionesBajaCanal::rc;
        if (!reglasBajaAceptado(d))
            return reglasBajaNoElegible(canal, d,
                                        QStringLiteral(": debe estar aceptada por SUNAT (actual: %1).").arg(d.sunatStatus));
        return {canal, true, std::nullopt};
    }
    // A voucher without a type equals none of these and is refused with no channel.
    const bool porRa = tipo == FactDocumentType::factura || tipo == FactDocumentType::notaCredito
        || tipo == FactDocumentType::notaDebito;
    if (!porRa)
        return reglasBajaNoElegible(std::nullopt, d, QStringLiteral(": tipo no admite baja."));

    constexpr auto canal = OperacionesBajaCanal::ra;
    // The tests for a void in progress and for a voided voucher come before the one for
    // acceptance. Otherwise such vouchers would get the general "debe estar aceptado" reason
    // instead of their own.
    if (reglasBajaEnCurso(d))
        return reglasBajaNoElegible(canal, d, QStringLiteral(": anulación en curso — tocá para enviar la RA pendiente."));
    if (reglasBajaAnulado(d))
        return reglasBajaNoElegible(canal, d, QStringLiteral(": anulado por SUNAT."));
    if (!reglasBajaAceptado(d))
        return reglasBajaNoElegible(canal, d,
                                    QStringLiteral(": debe estar aceptado por SUNAT (actual: %1).").arg(d.sunatStatus));
    const QDate hoy = reglasBajaHoyLima(ahora);
    const std::optional<QDate> emision = reglasBajaFecha(d);
    // Both ends of the window count: if today is the 20th, the 13th to the 20th pass, and the 12th
    // and the 21st are refused. An unreadable date is refused with the same text.
    if (!emision || *emision < hoy.addDays(-kPlazoDiasRa) || *emision > hoy)
        return reglasBajaNoElegible(
            canal, d, QStringLiteral(": fuera del plazo de %1 días calendario.").arg(kPlazoDiasRa));
    return {canal, true, std::nullopt};
}

std::optional<QString> OperacionesBajaReglas::fechaEmisionIso(const SunatDocumento &d)
{
    const QString t = d.fechaEmision.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t.left(10);
}

std::optional<QString> OperacionesBajaReglas::rechazoLineaBaja(const SunatDocumento &d)
{
    if (!d.tipoDocumento)
        return d.numeroCompleto + QStringLiteral(": tipo de documento no válido.");
    if (d.serie.trimmed().size() != 4)
        return d.numeroCompleto + QStringLiteral(": serie no válida.");
    return std::nullopt;
}

QList<BajaDetalle> OperacionesBajaReglas::detallesDesdeDocs(const QList<SunatDocumento> &documentos,
                                                            const QString &motivo)
{
    QList<BajaDetalle> lineas;
    for (const SunatDocumento &d : documentos) {
        // Refused vouchers are left out silently, so there may be fewer lines than vouchers; the
        // reason comes from calling rechazoLineaBaja itself. The check also guards the dereference
        // of tipoDocumento below.
        if (rechazoLineaBaja(d))
            continue;
        lineas.append({d.tipoDocumento->codigoSunat(), d.serie.trimmed(), d.correlativo, motivo});
    }
    return lineas;
}

QString OperacionesBajaReglas::claveAviso(const SunatDocumento &d)
{
    const QString codigo = d.tipoDocumento ? d.tipoDocumento->codigoSunat() : QStringLiteral("??");
    return codigo + u':' + QString::number(d.id);
}

namespace {

// Two vouchers are copies of one sale when type, client, date, currency
// and total agree; the client is its document, else its name, else the series.
QString reglasBajaClaveDuplicado(const SunatDocumento &d)
{
    QString cliente = d.cliente.numDoc.trimmed();
    if (cliente.isEmpty())
        cliente = d.cliente.razonSocial.trimmed();
    if (cliente.isEmpty())
        cliente = d.serie.trimmed();
    const QString codigo = d.tipoDocumento ? d.tipoDocumento->codigoSunat() : QStringLiteral("??");
    // A control character keeps neighbouring fields apart, so that "12" with "3" and "1" with "23"
    // do not give the same key.
    const QChar sep(0x1f);
    return codigo + sep + cliente + sep + OperacionesBajaReglas::fechaEmisionIso(d).value_or(QString()) + sep
        + d.moneda.trimmed().toUpper() + sep + QString::number(d.totales.total.units());
}

// The copy to keep: an accepted one first, then the lowest correlative.
bool reglasBajaAntesAlConservar(const SunatDocumento &a, const SunatDocumento &b)
{
    const bool aAceptado = reglasBajaAceptado(a);
    const bool bAceptado = reglasBajaAceptado(b);
    if (aAceptado != bAceptado)
        return aAceptado;
    bool okA = false;
    bool okB = false;
    // Correlatives are compared as numbers, so "9" comes before "10", which text order would
    // reverse. A readable one goes before an unreadable one, and two unreadable ones tie, leaving
    // the earlier voucher in the list as the choice.
    const qint64 na = a.correlativo.trimmed().toLongLong(&okA);
    const qint64 nb = b.correlativo.trimmed().toLongLong(&okB);
    if (okA != okB)
        return okA;
    return okA && na < nb;
}

QString reglasBajaCorto(const SunatDocumento &d)
{
    return numeroCortoComprobante(d.numeroCompleto);
}

} // namespace

QMap<QString, AvisoBajaOperativo> evaluarAvisosOperativosBajas(const QList<SunatDocumento> &documentos)
{
    const auto n = documentos.size();
    // There is one slot per voucher, by its position in the list. The group pass can then fill
    // slots in any order, and an empty slot at the end means nothing was found.
    QList<std::optional<AvisoBajaOperativo>> avisos(n);

    QMap<QString, QList<qsizetype>> grupos;
    for (qsizetype i = 0; i < n; ++i) {
        // Voided vouchers stay out of the groups, so a sale already put right by voiding its extra
        // copy is no longer reported as duplicated.
        if (reglasBajaAnulado(documentos[i]))
            avisos[i] = AvisoBajaOperativo(QStringLiteral("anulado"), QStringLiteral("Anulado"));
        else
            grupos[reglasBajaClaveDuplicado(documentos[i])].append(i);
    }

    for (const QList<qsizetype> &grupo : std::as_const(grupos)) {
        QList<qsizetype> vivos;
        QList<qsizetype> enCurso;
        for (qsizetype i : grupo)
            (reglasBajaEnCurso(documentos[i]) ? enCurso : vivos).append(i);
        std::optional<qsizetype> conservado;
        // A copy is kept only among those not being voided. With one live copy and one in
        // progress, the live one is named in the other's text but gets no duplicate notice itself,
        // since nothing is left to void.
        if (grupo.size() >= 2 && !vivos.isEmpty()) {
            conservado = *std::min_element(vivos.begin(), vivos.end(), [&](qsizetype a, qsizetype b) {
                return reglasBajaAntesAlConservar(documentos[a], documentos[b]);
            });
        }
        // With live accepted copies of correlatives 5, 6 and 7, number 5 is told to stay and lists
        // the other two, while 6 and 7 are each marked as a duplicate of 5.
        if (conservado && vivos.size() >= 2) {
            const QString corto = reglasBajaCorto(documentos[*conservado]);
            QStringList otros;
            for (qsizetype i : vivos) {
                if (i == *conservado)
                    continue;
                otros.append(reglasBajaCorto(documentos[i]));
                avisos[i] = AvisoBajaOperativo(QStringLiteral("cpe_huerfano"), QStringLiteral("Anular · duplicado de ") + corto);
            }
            avisos[*conservado] = AvisoBajaOperativo(QStringLiteral("cpe_duplicado"),
                                                     QStringLiteral("Conservar · anular ") + otros.join(QStringLiteral(", ")));
        }
        for (qsizetype i : enCurso) {
            // No copy is kept when the voucher is alone in its group or when all its copies are
            // being voided, so the text then names none.
            const QString texto = conservado
                ? QStringLiteral("Anulando duplicado de ") + reglasBajaCorto(documentos[*conservado])
                : QStringLiteral("Anulando…");
            avisos[i] = AvisoBajaOperativo(QStringLiteral("baja_curso"), texto);
        }
    }

    QMap<QString, AvisoBajaOperativo> out;
    for (qsizetype i = 0; i < n; ++i) {
        const SunatDocumento &d = documentos[i];
        std::optional<AvisoBajaOperativo> aviso = avisos[i];
        // Vouchers voided or being voided do not take a SUNAT observation. A duplicate keeps its
        // kind and gets the observation added to its text, while a voucher without a notice gets
        // the observation as a kind of its own.
        const bool admiteObservacion =
            !aviso || aviso->tipo() == u"cpe_duplicado" || aviso->tipo() == u"cpe_huerfano";
        if (admiteObservacion && documentoTieneObservacionSunat(d.sunatDescripcion, d.sunatStatus)) {
            const QString observacion =
                textoObservacionSunatDocumento(d.sunatDescripcion, d.sunatStatus).value_or(QStringLiteral("Con observación"));
            aviso = aviso ? AvisoBajaOperativo(aviso->tipo(), aviso->texto() + QStringLiteral(" · ") + observacion)
                          : AvisoBajaOperativo(QStringLiteral("sunat_observacion"), observacion);
        }
        // insert replaces an earlier entry, so if two vouchers share type code and id, the later
        // one's notice remains.
        out.insert(OperacionesBajaReglas::claveAviso(d),
                   aviso.value_or(AvisoBajaOperativo(QStringLiteral("ok"), QStringLiteral("OK"))));
    }
    return out;
}

// The kinds are compared as plain text and must match those set in evaluarAvisosOperativosBajas; a
// kind renamed only there would silently stop alerting.
bool debeNotificarAvisoBajas(const std::optional<AvisoBajaOperativo> &aviso)
{
    if (!aviso)
        return false;
    const QString &tipo = aviso->tipo();
    return tipo == u"cpe_huerfano" || tipo == u"cpe_duplicado" || tipo == u"sunat_observacion";
}
