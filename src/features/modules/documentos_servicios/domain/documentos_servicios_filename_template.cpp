/*
 * Builds the PDF file name of a document from a template with tokens such as "{codigo}". The real
 * path goes from contexto() through render() and sanitizarStem() to buildFilename(); the preview
 * path goes from previewContexto() through renderPreview() to previewFilename() and fills gaps
 * with sample values. Both share the token replacement, the cleaning of the stem and the search
 * for the invoice number, so a change to one of these affects the two results. The token names in
 * variables() must agree with the keys that both contexts insert.
 */
#include "features/modules/documentos_servicios/domain/documentos_servicios_filename_template.h"

#include <QRegularExpression>

namespace {

// The Unicode option lets \w accept accented letters, so "{año}" is a token. "{ codigo }" with
// spaces is not, and stays as plain text.
const QRegularExpression &patronToken()
{
    static const QRegularExpression re(QStringLiteral("\\{(\\w+)\\}"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The test ignores case, so "guia.PDF" is left alone and a template that already ends in ".pdf"
// does not get the extension twice.
QString conExtension(const QString &stem)
{
    return stem.toLower().endsWith(QLatin1String(".pdf")) ? stem : stem + QStringLiteral(".pdf");
}

// Walks the tokens from left to right and copies the text between them. `valor` receives the bare
// name and the token as written, "codigo" and "{codigo}", which lets the preview put back a token
// it does not know. Inserted values are not scanned again, so a client name containing "{factura}"
// stays literal.
template<typename Valor>
QString reemplazar(const QString &plantilla, Valor valor)
{
    QString out;
    qsizetype desde = 0;
    auto it = patronToken().globalMatch(plantilla);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += plantilla.mid(desde, m.capturedStart() - desde);
        out += valor(m.captured(1), m.captured(0));
        desde = m.capturedEnd();
    }
    // Copies what follows the last token; with no tokens `desde` is still 0 and this is the whole
    // template.
    out += plantilla.mid(desde);
    return out;
}

// A null text becomes empty, so contexts hold plain strings and do not tell null from blank.
QString recortado(const std::optional<QString> &t)
{
    return t.value_or(QString()).trimmed();
}

} // namespace

// Besides describing the tokens, this list supplies the samples that renderPreview falls back to.
const QList<DocumentosServiciosFilenameVariable> &DocumentosServiciosFilenameTemplate::variables()
{
    static const QList<DocumentosServiciosFilenameVariable> lista{
        {QStringLiteral("codigo"), QStringLiteral("Codigo / expediente"), QStringLiteral("EXP-000123")},
        {QStringLiteral("cliente"), QStringLiteral("Cliente"), QStringLiteral("Transportes Andinos SAC")},
        {QStringLiteral("empresa"), QStringLiteral("Organización (Mi Empresa)"), QStringLiteral("Razon Social SAC")},
        {QStringLiteral("fecha_servicio"), QStringLiteral("Fecha del servicio"), QStringLiteral("2026-07-31")},
        {QStringLiteral("documento"), QStringLiteral("Titulo del documento"), QStringLiteral("Factura_CPE_venta")},
        {QStringLiteral("bloque"), QStringLiteral("Bloque documental"), QStringLiteral("cpe_venta")},
        {QStringLiteral("factura"), QStringLiteral("Numero de factura"), QStringLiteral("F001-123")},
    };
    return lista;
}

// A blank template becomes "{codigo}". Both render and renderPreview pass through here, so callers
// may hand over an empty setting.
QString DocumentosServiciosFilenameTemplate::normalizarPlantilla(const QString &plantilla)
{
    const QString t = plantilla.trimmed();
    return t.isEmpty() ? kPorDefecto : t;
}

// Inserts every token of variables(), with an empty text where there is no data. The values are
// not yet fit for a file name; sanitizarStem handles that once they are in place.
DocumentosServiciosFilenameTemplate::Contexto
DocumentosServiciosFilenameTemplate::contexto(const DocumentoExpediente &documento, const std::optional<QString> &empresa,
                                              const ExpedienteServicioResumen &expediente)
{
    Contexto c;
    c.insert(QStringLiteral("codigo"), recortado(expediente.codigo));
    c.insert(QStringLiteral("cliente"), recortado(expediente.clienteNombre));
    c.insert(QStringLiteral("empresa"), recortado(empresa));
    c.insert(QStringLiteral("fecha_servicio"), recortado(expediente.fechaServicio));
    c.insert(QStringLiteral("documento"), documento.titulo.trimmed());
    c.insert(QStringLiteral("bloque"), documento.bloque.trimmed());
    c.insert(QStringLiteral("factura"), extraerNumeroFactura(documento));
    return c;
}

// An empty value can leave separators behind: "{codigo}_{factura}" without an invoice gives
// "EXP-000123_", and sanitizarStem later removes the trailing underscore.
QString DocumentosServiciosFilenameTemplate::render(const QString &plantilla, const Contexto &contexto)
{
    return reemplazar(normalizarPlantilla(plantilla),
                      [&contexto](const QString &nombre, const QString &) { return contexto.value(nombre); });
}

// Removes one final ".pdf" in any case, so "a.pdf.pdf" becomes "a.pdf".
QString DocumentosServiciosFilenameTemplate::sinExtension(const QString &nombre)
{
    static const QRegularExpression pdf(QStringLiteral("\\.[Pp][Dd][Ff]$"));
    QString t = nombre.trimmed();
    t.remove(pdf);
    return t;
}

QString DocumentosServiciosFilenameTemplate::sanitizarStem(const QString &texto)
{
    static const QRegularExpression prohibidos(QStringLiteral("[\\\\/:*?\"<>|]+"));
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    static const QRegularExpression guiones(QStringLiteral("_+"));
    static const QRegularExpression puntos(QStringLiteral("\\.+"));
    static const QRegularExpression bordes(QStringLiteral("^[_.\\-]+|[_.\\-]+$"));
    QString t = texto.trimmed();
    if (t.isEmpty())
        return t;
    // The order matters. Forbidden characters and blanks become underscores first, and then runs
    // are merged: "A / B" turns into "A _ B", "A___B" and finally "A_B". Merging earlier would
    // leave the run in place.
    t.replace(prohibidos, QStringLiteral("_"));
    t.replace(blancos, QStringLiteral("_"));
    t.replace(guiones, QStringLiteral("_"));
    t.replace(puntos, QStringLiteral("."));
    // Trimming the ends comes last because the steps before it can create underscores there.
    t.remove(bordes);
    return t;
}

// Tries three stems in turn: the rendered template, the base name and the fixed "documento".
// Emptiness is tested after cleaning, since a text made of forbidden characters looks filled until
// then.
QString DocumentosServiciosFilenameTemplate::buildFilename(const DocumentoExpediente &documento,
                                                           const std::optional<QString> &empresa,
                                                           const QString &nombreBase,
                                                           const ExpedienteServicioResumen &expediente,
                                                           const QString &plantilla)
{
    QString stem = sanitizarStem(render(plantilla, contexto(documento, empresa, expediente)));
    // The extension is removed before cleaning: a base name of just ".pdf" would otherwise be
    // trimmed to "pdf" and give "pdf.pdf" instead of reaching the last substitute.
    if (stem.isEmpty())
        stem = sanitizarStem(sinExtension(nombreBase));
    if (stem.isEmpty())
        stem = QStringLiteral("documento");
    return conExtension(stem);
}

// Searches name, title and type in that order and stops at the first text that holds a number.
// Returns an empty text when none does.
QString DocumentosServiciosFilenameTemplate::extraerNumeroFactura(const DocumentoExpediente &documento)
{
    // A letter, up to four more letters or digits, a hyphen and one to twelve digits, as in
    // "F001-123".
    static const QRegularExpression numero(QStringLiteral("([A-Za-z][A-Za-z0-9]{0,4}-\\d{1,12})"));
    const QStringList candidatos{documento.nombre.value_or(QString()).trimmed(), documento.titulo.trimmed(),
                                 documento.tipoDoc.trimmed()};
    for (const QString &c : candidatos) {
        if (c.isEmpty())
            continue;
        // Within one text the last match wins: "T001-9 F001-123.pdf" gives "F001-123".
        QString ultimo;
        auto it = numero.globalMatch(c);
        while (it.hasNext())
            ultimo = it.next().captured(1);
        if (!ultimo.isEmpty())
            return ultimo.trimmed();
    }
    return QString();
}

// Sales documents are searched before the rest, each group in its input order, so a number in
// another document counts only when no "cpe_venta" has one.
QString DocumentosServiciosFilenameTemplate::extraerNumeroFacturaDeDocs(const QList<DocumentoExpediente> &documentos)
{
    QList<DocumentoExpediente> orden;
    for (const DocumentoExpediente &d : documentos)
        if (d.bloque == QLatin1String("cpe_venta"))
            orden.append(d);
    for (const DocumentoExpediente &d : documentos)
        if (d.bloque != QLatin1String("cpe_venta"))
            orden.append(d);
    for (const DocumentoExpediente &d : orden) {
        const QString n = extraerNumeroFactura(d);
        if (!n.isEmpty())
            return n;
    }
    return QString();
}

// Prefers a sales document with a readable invoice number, then any sales document, then the first
// of the list; null only for an empty list.
std::optional<DocumentoExpediente>
DocumentosServiciosFilenameTemplate::docPreferidoParaPreview(const QList<DocumentoExpediente> &documentos)
{
    if (documentos.isEmpty())
        return std::nullopt;
    for (const DocumentoExpediente &d : documentos)
        if (d.bloque == QLatin1String("cpe_venta") && !extraerNumeroFactura(d).isEmpty())
            return d;
    for (const DocumentoExpediente &d : documentos)
        if (d.bloque == QLatin1String("cpe_venta"))
            return d;
    return documentos.first();
}

// Inserts the same keys as contexto(), but dossier and document may be missing. An explicit
// `documento` wins over the one picked from the list.
DocumentosServiciosFilenameTemplate::Contexto DocumentosServiciosFilenameTemplate::previewContexto(
    const std::optional<DocumentoExpediente> &documento, const QList<DocumentoExpediente> &documentos,
    const std::optional<QString> &empresa, const std::optional<ExpedienteServicioResumen> &expediente)
{
    const std::optional<DocumentoExpediente> doc = documento ? documento : docPreferidoParaPreview(documentos);
    Contexto c;
    c.insert(QStringLiteral("codigo"), expediente ? recortado(expediente->codigo) : QString());
    c.insert(QStringLiteral("cliente"), expediente ? recortado(expediente->clienteNombre) : QString());
    c.insert(QStringLiteral("empresa"), recortado(empresa));
    c.insert(QStringLiteral("fecha_servicio"), expediente ? recortado(expediente->fechaServicio) : QString());
    c.insert(QStringLiteral("documento"), doc ? doc->titulo.trimmed() : QString());
    c.insert(QStringLiteral("bloque"), doc ? doc->bloque.trimmed() : QString());
    QString factura;
    // The whole list is preferred over `doc`, so the invoice may come from another document than
    // the title: with a weight ticket chosen and a sales document F001-123 in the list, the
    // preview shows F001-123.
    if (!documentos.isEmpty())
        factura = extraerNumeroFacturaDeDocs(documentos);
    else if (doc)
        factura = extraerNumeroFactura(*doc);
    c.insert(QStringLiteral("factura"), factura);
    return c;
}

// The sample covers both a key missing from the context and a blank value, so the preview of
// "{cliente}" without a dossier reads "Transportes Andinos SAC".
QString DocumentosServiciosFilenameTemplate::renderPreview(const QString &plantilla, const Contexto &contexto)
{
    return reemplazar(normalizarPlantilla(plantilla), [&contexto](const QString &nombre, const QString &escrito) {
        const QString valor = contexto.value(nombre).trimmed();
        if (!valor.isEmpty())
            return valor;
        for (const DocumentosServiciosFilenameVariable &v : variables())
            if (v.token == nombre)
                return v.sample;
        return escrito;
    });
}

// Has no base name to try, so an empty stem goes straight to "documento". Braces survive the
// cleaning, and a mistyped "{codgo}" therefore appears as "{codgo}.pdf", whereas buildFilename
// drops that token.
QString DocumentosServiciosFilenameTemplate::previewFilename(const QString &plantilla, const Contexto &contexto)
{
    Contexto copia = contexto;
    if (copia.contains(QStringLiteral("empresa")))
        copia.insert(QStringLiteral("empresa"), copia.value(QStringLiteral("empresa")).trimmed());
    QString stem = sanitizarStem(renderPreview(plantilla, copia));
    if (stem.isEmpty())
        stem = QStringLiteral("documento");
    return conExtension(stem);
}
