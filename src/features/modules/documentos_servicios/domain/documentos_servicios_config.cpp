/*
 * Turns a list of selection keys, such as "adjuntos" or "adjuntos.ticket_peso", into decisions
 * about dossier documents: which are shown, in what order, how many count and which share one
 * file. The table in bloques() is the source of the default selection, and that list in turn
 * decides which keys are valid. docsVisiblesEnPantalla chains the block filter, the economic
 * filter and the ordering; deduplication is a separate step that the caller adds. Filters take the
 * keys as a set, while ordering needs the list because a key's position is its rank. The tables
 * are static constants, so no call depends on an earlier one.
 */
#include "features/modules/documentos_servicios/domain/documentos_servicios_config.h"

#include "core/formatting/list_distinct.h"
#include "features/modules/reportes/domain/reportes_kpi_categoria.h"

#include <algorithm>

namespace {

const QString kAdjuntos = QStringLiteral("adjuntos");
// The dot is part of the prefix, so the plain block key "adjuntos" does not count as one of its
// own children.
const QString kPrefijoAdjuntos = QStringLiteral("adjuntos.");
const QString kDetracciones = QStringLiteral("detracciones");

// An absent number gives an empty piece, not "0", so docKey keeps a missing id apart from an id of
// zero.
QString numeroONada(const std::optional<qint64> &n)
{
    return n ? QString::number(*n) : QString();
}

// Null, empty and whitespace-only texts all count as no value.
bool vacio(const std::optional<QString> &t)
{
    return !t || t->trimmed().isEmpty();
}

// These are the child keys of "adjuntos" in bloques() without their prefix. A new child must be
// added in both places, or filtrarDocumentos will treat its type as unknown and let it in through
// "otro".
const QStringList &tiposConocidos()
{
    static const QStringList tipos{QStringLiteral("guia_remitente"), QStringLiteral("guia_transportista"),
                                   QStringLiteral("ticket_peso"), QStringLiteral("constancia_pesos_medidas"),
                                   QStringLiteral("otro")};
    return tipos;
}

bool tieneHijoAdjuntos(const QSet<QString> &activos)
{
    return std::any_of(activos.cbegin(), activos.cend(), [](const QString &k) { return k.startsWith(kPrefijoAdjuntos); });
}

} // namespace

// The order of the blocks and of their children here becomes the order of the default selection,
// and so the default order of the documents.
const QList<DocumentosServiciosConfig::Bloque> &DocumentosServiciosConfig::bloques()
{
    static const QList<Bloque> lista = [] {
        QList<Bloque> b;
        b.append({kAdjuntos,
                  QStringLiteral("Operativos"),
                  {{QStringLiteral("adjuntos.guia_remitente"), QStringLiteral("Guía remitente")},
                   {QStringLiteral("adjuntos.guia_transportista"), QStringLiteral("Guía transportista")},
                   {QStringLiteral("adjuntos.ticket_peso"), QStringLiteral("Ticket de peso")},
                   {QStringLiteral("adjuntos.constancia_pesos_medidas"), QStringLiteral("Constancia pesos y medidas")},
                   {QStringLiteral("adjuntos.otro"), QStringLiteral("Otros")}}});
        b.append({QStringLiteral("cpe_venta"), QStringLiteral("Factura / CPE venta"), {}});
        b.append({kDetracciones, QStringLiteral("Detracción"), {}});
        b.append({QStringLiteral("cobros"), QStringLiteral("Vouchers de cobro"), {}});
        b.append({QStringLiteral("pagos"), QStringLiteral("Vouchers de pago"), {}});
        b.append({QStringLiteral("comprobantes_compra"), QStringLiteral("Comprobantes de compra"), {}});
        return b;
    }();
    return lista;
}

// Flattens the table with each block ahead of its children: "adjuntos", "adjuntos.guia_remitente"
// and so on, then "cpe_venta". claveValida searches this same list, so a key added to bloques()
// becomes valid and selected by default at once.
const QStringList &DocumentosServiciosConfig::seleccionPorDefecto()
{
    static const QStringList claves = [] {
        QStringList c;
        for (const Bloque &b : bloques()) {
            c.append(b.clave);
            for (const auto &h : b.hijos)
                c.append(h.first);
        }
        return c;
    }();
    return claves;
}

bool DocumentosServiciosConfig::claveValida(const QString &clave)
{
    return seleccionPorDefecto().contains(clave);
}

// Joins block, type, file id, reference id and external file id with '|'. Absent parts stay as
// empty pieces, so the positions hold: block "pagos", type "voucher" and reference 7 alone give
// "pagos|voucher||7|". ordenarPorConfig uses it to break ties.
QString DocumentosServiciosConfig::docKey(const DocumentoExpediente &d)
{
    return d.bloque + QLatin1Char('|') + d.tipoDoc + QLatin1Char('|') + numeroONada(d.idArchivo) + QLatin1Char('|')
        + numeroONada(d.idRef) + QLatin1Char('|') + d.fileId.value_or(QString());
}

// Keeps the input order and compares block and type trimmed and in lower case. A document whose
// block is not in the table is dropped.
QList<DocumentoExpediente> DocumentosServiciosConfig::filtrarDocumentos(const QList<DocumentoExpediente> &documentos,
                                                                        const QSet<QString> &activos)
{
    // Child keys are reduced to bare types, "adjuntos.ticket_peso" to "ticket_peso", to compare
    // them with tipoDoc.
    QSet<QString> hijos;
    for (const QString &k : activos)
        if (k.startsWith(kPrefijoAdjuntos))
            hijos.insert(k.mid(kPrefijoAdjuntos.size()).toLower());
    const bool detracciones = activos.contains(kDetracciones);
    QList<DocumentoExpediente> out;
    for (const DocumentoExpediente &d : documentos) {
        const QString b = d.bloque.trimmed().toLower();
        const QString t = d.tipoDoc.trimmed().toLower();
        // With "detracciones" off, this also removes documents of other blocks whose generic
        // category is "detracciones", for example a payment voucher under "pagos". With it on,
        // such a voucher still needs "pagos" to be active.
        if (!detracciones
            && (b == kDetracciones || d.economicoGenerica.value_or(QString()).trimmed().toLower() == kDetracciones))
            continue;
        bool pasa = false;
        // Attachments are chosen by child key alone: "adjuntos" without children lets none
        // through. A type outside tiposConocidos() passes when "adjuntos.otro" is active, so an
        // unforeseen type remains reachable.
        if (b == kAdjuntos)
            pasa = !hijos.isEmpty()
                && (hijos.contains(t) || (!tiposConocidos().contains(t) && hijos.contains(QStringLiteral("otro"))));
        else if (b == QLatin1String("cpe_venta") || b == QLatin1String("cobros") || b == QLatin1String("pagos")
                 || b == QLatin1String("comprobantes_compra"))
            pasa = activos.contains(b);
        else if (b == kDetracciones)
            pasa = true;
        if (pasa)
            out.append(d);
    }
    return out;
}

// Ranks each document by the position of its key in `activos`. With "adjuntos",
// "adjuntos.ticket_peso", "cobros", a weight ticket ranks 1, another attachment takes the block's
// 0, a collection voucher 2, and a payment voucher kRangoAusente, which puts it last.
QList<DocumentoExpediente> DocumentosServiciosConfig::ordenarPorConfig(const QList<DocumentoExpediente> &documentos,
                                                                       const QStringList &activos)
{
    const auto rango = [&activos](const DocumentoExpediente &d) {
        qsizetype i = -1;
        if (d.bloque == kAdjuntos) {
            // The specific child key is tried first; the block key only serves types that have no
            // key of their own in the list.
            i = activos.indexOf(kPrefijoAdjuntos + d.tipoDoc);
            if (i < 0)
                i = activos.indexOf(kAdjuntos);
        } else {
            i = activos.indexOf(d.bloque);
        }
        return i < 0 ? qsizetype(kRangoAusente) : i;
    };
    // Rank and docKey are computed once per document here rather than in every comparison of the
    // sort.
    QList<QPair<QPair<qsizetype, QString>, DocumentoExpediente>> conRango;
    conRango.reserve(documentos.size());
    for (const DocumentoExpediente &d : documentos)
        conRango.append({{rango(d), docKey(d)}, d});
    // Pairs compare by rank, then by docKey as text, so id 10 comes before id 9. Documents equal
    // in both keep their input order.
    std::stable_sort(conRango.begin(), conRango.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<DocumentoExpediente> out;
    out.reserve(conRango.size());
    for (const auto &x : conRango)
        out.append(x.second);
    return out;
}

// With no key set everything passes. Otherwise the three levels must all match, each against its
// own key.
bool DocumentosServiciosConfig::docPasaFiltroEcoKpi(const DocumentoExpediente &d, const EcoKey &especifica,
                                                    const EcoKey &generica, const EcoKey &grupo)
{
    if (!especifica && !generica && !grupo)
        return true;
    // A document with no classification at all is rejected as soon as any level is filtered,
    // before matches() is asked, so not even a filter on ReportesKpiCategoria::kSin brings it in.
    if (vacio(d.economicoGrupo) && vacio(d.economicoGenerica) && vacio(d.economicoEspecifica))
        return false;
    return ReportesKpiCategoria::matches(d.economicoGrupo, grupo)
        && ReportesKpiCategoria::matches(d.economicoGenerica, generica)
        && ReportesKpiCategoria::matches(d.economicoEspecifica, especifica);
}

// The same `activos` serves twice: as a set to filter and as a list to order. Sorting comes last
// so that it handles only the documents that passed.
QList<DocumentoExpediente> DocumentosServiciosConfig::docsVisiblesEnPantalla(const QList<DocumentoExpediente> &documentos,
                                                                             const QStringList &activos,
                                                                             const EcoKey &especifica,
                                                                             const EcoKey &generica, const EcoKey &grupo)
{
    const QSet<QString> conjunto(activos.cbegin(), activos.cend());
    QList<DocumentoExpediente> pasan;
    for (const DocumentoExpediente &d : filtrarDocumentos(documentos, conjunto))
        if (docPasaFiltroEcoKpi(d, especifica, generica, grupo))
            pasan.append(d);
    return ordenarPorConfig(pasan, activos);
}

// Adds up the block totals from `c` without looking at documents. Attachments are counted as a
// whole: one active child key adds all of c.adjuntos, whatever the types. The economic filter has
// no part in this number.
qint64 DocumentosServiciosConfig::conteoVisible(const ConteoBloquesExpediente &c, const QSet<QString> &activos)
{
    qint64 n = 0;
    if (tieneHijoAdjuntos(activos))
        n += c.adjuntos;
    if (activos.contains(QStringLiteral("cpe_venta")))
        n += c.cpeVenta;
    if (activos.contains(kDetracciones))
        n += c.detracciones;
    if (activos.contains(QStringLiteral("cobros")))
        n += c.cobros;
    if (activos.contains(QStringLiteral("pagos")))
        n += c.pagos;
    if (activos.contains(QStringLiteral("comprobantes_compra")))
        n += c.comprobantesCompra;
    return n;
}

// Compares block names exactly as written, unlike filtrarDocumentos, which trims and lowers them.
// Documents of other blocks are not counted.
ConteoBloquesExpediente DocumentosServiciosConfig::conteosDesdeDocumentos(const QList<DocumentoExpediente> &documentos)
{
    ConteoBloquesExpediente c;
    for (const DocumentoExpediente &d : documentos) {
        if (d.bloque == kAdjuntos)
            ++c.adjuntos;
        else if (d.bloque == QLatin1String("cpe_venta"))
            ++c.cpeVenta;
        else if (d.bloque == QLatin1String("cobros"))
            ++c.cobros;
        else if (d.bloque == QLatin1String("pagos"))
            ++c.pagos;
        else if (d.bloque == QLatin1String("comprobantes_compra"))
            ++c.comprobantesCompra;
        else if (d.bloque == kDetracciones)
            ++c.detracciones;
    }
    return c;
}

// "adjuntos" is visible through its own key or through any child; the other blocks need their own
// key.
bool DocumentosServiciosConfig::bloqueVisible(const QString &clave, const QSet<QString> &activos)
{
    if (clave == kAdjuntos)
        return activos.contains(kAdjuntos) || tieneHijoAdjuntos(activos);
    return activos.contains(clave);
}

// Cuts each key at its first dot, so "adjuntos.otro" becomes "adjuntos", and leaves the repeated
// blocks to ::listDistinct.
QStringList DocumentosServiciosConfig::gruposOrdenados(const QStringList &claves)
{
    QStringList grupos;
    for (const QString &k : claves) {
        const qsizetype punto = k.indexOf(QLatin1Char('.'));
        grupos.append(punto < 0 ? k : k.left(punto));
    }
    return ::listDistinct(grupos);
}

// Tries identifiers from the strongest to the weakest and puts a label in each result, so that
// reference 7 and archive 7 do not collide.
QString DocumentosServiciosConfig::archivoIdentidad(const DocumentoExpediente &d, std::optional<qint64> idServicio)
{
    const QString k = d.downloadKind.trimmed().toLower();
    const QString o = d.origen.trimmed().toLower();
    // Vouchers and purchase receipts are identified by reference before any file id, and without
    // the download kind. A payment with reference 7 gives "pago|ref:7" whether or not it carries a
    // fileId.
    if (d.idRef) {
        const QString ref = QString::number(*d.idRef);
        if (o == QLatin1String("pago") || k == QLatin1String("voucher_pago"))
            return QStringLiteral("pago|ref:") + ref;
        if (o == QLatin1String("cobro") || k == QLatin1String("voucher_cobro"))
            return QStringLiteral("cobro|ref:") + ref;
        if (o == QLatin1String("cpe_compra"))
            return QStringLiteral("cpe_compra|ref:") + ref;
    }
    const QString fileId = d.fileId.value_or(QString()).trimmed();
    if (!fileId.isEmpty())
        return k + QStringLiteral("|file:") + fileId;
    if (d.idArchivo)
        return k + QStringLiteral("|arch:") + QString::number(*d.idArchivo);
    if (d.idRef)
        return k + QStringLiteral("|ref:") + QString::number(*d.idRef);
    // The title stands in only when the name is null; an empty name is kept as it is.
    const QString nombre = d.nombre.value_or(d.titulo).trimmed().toLower();
    // A name alone says nothing across services: "guia.pdf" of two services is two files.
    const QString servicio = idServicio ? QString::number(*idServicio) + QLatin1Char('/') : QString();
    // With no download kind, "Guia.pdf" in service 5 gives "|name:5/guia.pdf".
    return k + QStringLiteral("|name:") + servicio + nombre;
}

// The first document of each identity stays and later ones are dropped, so the input order decides
// which row survives.
QList<DocumentoExpediente> DocumentosServiciosConfig::deduplicarPorArchivo(const QList<DocumentoExpediente> &documentos,
                                                                           std::optional<qint64> idServicio)
{
    QSet<QString> vistos;
    QList<DocumentoExpediente> out;
    for (const DocumentoExpediente &d : documentos) {
        const QString id = archivoIdentidad(d, idServicio);
        if (vistos.contains(id))
            continue;
        vistos.insert(id);
        out.append(d);
    }
    return out;
}

// One set of identities spans all the services, so a voucher shared by two of them stays under the
// first one listed.
QList<QPair<qint64, DocumentoExpediente>>
DocumentosServiciosConfig::deduplicarPorArchivo(const QList<QPair<qint64, DocumentoExpediente>> &documentos)
{
    QSet<QString> vistos;
    QList<QPair<qint64, DocumentoExpediente>> out;
    for (const auto &d : documentos) {
        const QString id = archivoIdentidad(d.second, d.first);
        if (vistos.contains(id))
            continue;
        vistos.insert(id);
        out.append(d);
    }
    return out;
}

// Drops unknown keys and guarantees that "adjuntos" is present, so an empty input gives just that
// key.
QStringList DocumentosServiciosConfig::normalizarSeleccion(const QStringList &claves)
{
    QStringList validas;
    for (const QString &k : claves)
        if (claveValida(k))
            validas.append(k);
    // Put in front, so that in ordenarPorConfig attachments without a child key of their own rank
    // first.
    if (!validas.contains(kAdjuntos))
        validas.prepend(kAdjuntos);
    return ::listDistinct(validas);
}

// The leading "::" is required: inside the class the plain name finds this same method, which
// would call itself without end.
QStringList DocumentosServiciosConfig::listDistinct(const QStringList &textos)
{
    return ::listDistinct(textos);
}
