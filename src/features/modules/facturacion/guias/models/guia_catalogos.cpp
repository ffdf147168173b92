/*
 * Answers questions about two fixed tables, the transfer motives and the related document types,
 * turning codes into labels, hints and rules and back. Codes of one or two digits are padded to
 * two before a look-up, because the tables match exactly. A related number is first given its
 * effective type, then cleaned, then matched against that type's pattern; normalising can also
 * rebuild a misplaced or absent hyphen and checks the result again. Unknown document codes fall
 * back to "01", which lets the later look-ups go without a null test. The only state is constant
 * data, some of it built on first use.
 */
#include "features/modules/facturacion/guias/models/guia_catalogos.h"

#include "core/api/json_readers.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &unoODosDigitos()
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,2}$"));
    return re;
}

bool esUnoODosDigitos(const QString &t)
{
    return unoODosDigitos().match(t).hasMatch();
}

// The first key that is present and not null wins, even when its text is blank; later keys are
// then not tried. With none of them the result is an empty string.
QString catalogoPrimerTexto(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull())
            return json::text(v).trimmed();
    }
    return QString();
}

struct MotivoTraslado
{
    const char *codigo;
    const char *nombre;
    // Null: the first word of the label.
    const char *palabraCorta;
};

// The row order is the order in which the options are listed. A short word is given where the
// label's first word would not tell motives apart: "03" would read "Venta" like "01", and "04"
// would read "Traslado" like "17". New codes need two digits, or the padded look-ups will miss
// them.
const MotivoTraslado kMotivosTraslado[] = {
    {"01", "Venta", nullptr},
    {"02", "Compra", nullptr},
    {"03", "Venta con entrega a terceros", "Terceros"},
    {"04", "Traslado entre establecimientos de la misma empresa", "Interno"},
    {"05", "Consignación", nullptr},
    {"06", "Devolución", nullptr},
    {"07", "Recojo de bienes transformados", "Transformación"},
    {"08", "Importación", nullptr},
    {"09", "Exportación", nullptr},
    {"13", "Otros", nullptr},
    {"14", "Venta sujeta a confirmación del comprador", "Confirmación"},
    {"17", "Traslado de bienes para transformación", "Transformación"},
    {"18", "Traslado emisor itinerante CP", "Itinerante"},
    {"19", "Traslado a zona primaria", "Primaria"},
};

// Compares exactly, so callers pad first: "1" finds nothing, "01" finds "Venta". The pointer
// refers to the static table and must not be freed.
const MotivoTraslado *motivoPorCodigo(const QString &codigo)
{
    for (const MotivoTraslado &m : kMotivosTraslado) {
        if (codigo == QLatin1String(m.codigo))
            return &m;
    }
    return nullptr;
}

// Blank text and the dash placeholder both give the dash, so callers always have something to
// show.
QString primeraPalabra(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty() || t == u"—")
        return QStringLiteral("—");
    static const QRegularExpression blanco(QStringLiteral("\\s"));
    const qsizetype at = t.indexOf(blanco);
    return at < 0 ? t : t.left(at);
}

struct DocRelacionado
{
    const char *codigo;
    const char *nombre;
    const char *formato;
    const char *mensaje;
    const char *hint;
    bool requiereRucEmisor;
};

// The rows "01" and "03" must stay: "01" is the fallback for unknown codes, both can be inferred
// from a number, and the results are dereferenced unchecked. The patterns accept capitals only and
// carry their own anchors, as they are matched against cleaned, upper-case text.
const DocRelacionado kDocsRelacionados[] = {
    {"01", "Factura", "^F[A-Z0-9]{3}-\\d{1,8}$",
     "Factura: use formato F001-00000123 (serie F + correlativo numérico).", "ej. F001-515", true},
    {"03", "Boleta de venta", "^B[A-Z0-9]{3}-\\d{1,8}$", "Boleta: use formato B001-00000123 (serie B, no F).",
     "ej. B001-0000002", true},
    {"09", "Guía de remisión remitente", "^(T[A-Z0-9]{3}|EG[A-Z0-9]{2})-\\d{1,8}$",
     "GRR electrónica: serie T### o EG## y correlativo numérico (ej. EG07-118).", "ej. EG07-118 o T001-100", true},
    {"12", "Ticket o cinta emitido por máquina registradora", "^[A-Z0-9\\-]{1,100}$", "Ticket: número no válido.",
     "ej. T00001234", false},
    {"50", "Declaración aduanera de mercancías", "^\\d{3}-\\d{4}-\\d{2}-\\d{1,6}$",
     "DAM: use formato 118-2026-10-001234.", "ej. 118-2026-10-001234", true},
};

// Pads "9" to "09" after trimming; anything other than one or two digits, such as "001", is only
// trimmed and so matches no row.
QString normCodigoDocRel(const QString &codigo)
{
    const QString t = codigo.trimmed();
    return esUnoODosDigitos(t) ? t.rightJustified(2, QLatin1Char('0')) : t;
}

const DocRelacionado *docRelacionadoPorCodigo(const QString &codigo)
{
    for (const DocRelacionado &d : kDocsRelacionados) {
        if (codigo == QLatin1String(d.codigo))
            return &d;
    }
    return nullptr;
}

// The normalised code's entry; every normalised code has one.
const DocRelacionado &docRelacionadoNormalizado(const QString &codigo)
{
    return *docRelacionadoPorCodigo(GuiaGrtCatalogo::normalizarCodigoDocRelacionado(codigo));
}

// The match covers the whole text only because the table's patterns start with "^" and end with
// "$"; a pattern without them would accept a part.
bool coincideEntero(const QString &patron, const QString &texto)
{
    return QRegularExpression(patron).match(texto).hasMatch();
}

// Trimmed, upper case, no white space anywhere.
QString limpiarNumeroDocRel(const QString &numero)
{
    // Inner blanks go as well as outer ones, so " f001 - 515 " becomes "F001-515".
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    return numero.trimmed().toUpper().remove(blancos);
}

} // namespace

// ---- options ----

QString GuiaCatalogoOpcion::normalizeCodigoCatalogo(const QString &codigo)
{
    if (codigo.isEmpty())
        return codigo;
    return esUnoODosDigitos(codigo) ? codigo.rightJustified(2, QLatin1Char('0')) : codigo;
}

GuiaCatalogoOpcion GuiaCatalogoOpcion::fromJson(const QJsonObject &o)
{
    return {normalizeCodigoCatalogo(catalogoPrimerTexto(o, {"code", "codigo", "id"})),
            catalogoPrimerTexto(o, {"name", "nombre", "descripcion"})};
}

// ---- transfer motives ----

const QList<GuiaCatalogoOpcion> &GuiaRemisionCatalogo::motivosTraslado()
{
    // The list is built once, on the first call, and the same one is handed out by reference
    // afterwards.
    static const QList<GuiaCatalogoOpcion> motivos = [] {
        QList<GuiaCatalogoOpcion> out;
        for (const MotivoTraslado &m : kMotivosTraslado)
            out << GuiaCatalogoOpcion{QString::fromUtf8(m.codigo), QString::fromUtf8(m.nombre)};
        return out;
    }();
    return motivos;
}

// Accepts a code or free text: "1" gives "Venta", a numeric code outside the table such as "99"
// gives itself padded, and text that is not a code comes back trimmed.
QString GuiaRemisionCatalogo::motivoTrasladoLabel(const QString &codigo)
{
    const QString t = codigo.trimmed();
    if (t.isEmpty())
        return QStringLiteral("—");
    if (!esUnoODosDigitos(t))
        return t;
    const QString padded = t.rightJustified(2, QLatin1Char('0'));
    const MotivoTraslado *m = motivoPorCodigo(padded);
    return m ? QString::fromUtf8(m->nombre) : padded;
}

// The reverse of the label look-up. Digits are padded without checking that the motive exists; a
// label must match the table exactly, accents and case included, so "Compra" gives "02" while
// "compra" comes back unchanged.
QString GuiaRemisionCatalogo::motivoTrasladoCodigo(const QString &codigoOEtiqueta)
{
    const QString t = codigoOEtiqueta.trimmed();
    if (t.isEmpty())
        return QStringLiteral("—");
    if (esUnoODosDigitos(t))
        return t.rightJustified(2, QLatin1Char('0'));
    for (const MotivoTraslado &m : kMotivosTraslado) {
        if (t == QString::fromUtf8(m.nombre))
            return QString::fromUtf8(m.codigo);
    }
    return t;
}

// Goes through the code first, so a code and its label give the same word: "3" gives "Terceros".
// "06" has no short word and takes the first of its label, "Devolución"; unknown text gives its
// own first word.
QString GuiaRemisionCatalogo::motivoTrasladoPalabraCorta(const QString &codigoOEtiqueta)
{
    const QString codigo = motivoTrasladoCodigo(codigoOEtiqueta);
    if (codigo == u"—")
        return codigo;
    if (const MotivoTraslado *m = motivoPorCodigo(codigo); m && m->palabraCorta)
        return QString::fromUtf8(m->palabraCorta);
    return primeraPalabra(motivoTrasladoLabel(codigo));
}

bool GuiaRemisionCatalogo::permiteCompradorDistinto(const QString &codigo)
{
    return GuiaCatalogoOpcion::normalizeCodigoCatalogo(codigo) == u"03";
}

std::optional<QString> GuiaRemisionCatalogo::hintCompradorDistinto(const QString &codigo)
{
    if (!permiteCompradorDistinto(codigo))
        return std::nullopt;
    return QStringLiteral("Motivo 03: el destinatario es quien recibe la mercadería (tercero). "
                          "Podés agregar al comprador por separado.");
}

// ---- related documents ----

const QList<GuiaCatalogoOpcion> &GuiaGrtCatalogo::tiposDocRelacionado()
{
    static const QList<GuiaCatalogoOpcion> tipos = [] {
        QList<GuiaCatalogoOpcion> out;
        for (const DocRelacionado &d : kDocsRelacionados)
            out << GuiaCatalogoOpcion{QString::fromUtf8(d.codigo), QString::fromUtf8(d.nombre)};
        return out;
    }();
    return tipos;
}

// The place to detect an unknown type, since the other look-ups by code silently treat it as "01".
bool GuiaGrtCatalogo::esCodigoDocRelacionadoPermitido(const QString &codigo)
{
    return docRelacionadoPorCodigo(normCodigoDocRel(codigo)) != nullptr;
}

// The result is a code from the table whatever the input, and the unchecked dereferences elsewhere
// rely on that.
QString GuiaGrtCatalogo::normalizarCodigoDocRelacionado(const QString &codigo)
{
    const QString normal = normCodigoDocRel(codigo);
    return docRelacionadoPorCodigo(normal) ? normal : QStringLiteral("01");
}

QString GuiaGrtCatalogo::descripcionDocRelacionado(const QString &codigo)
{
    return QString::fromUtf8(docRelacionadoNormalizado(codigo).nombre);
}

QString GuiaGrtCatalogo::hintNumeroDocRelacionado(const QString &codigo)
{
    return QString::fromUtf8(docRelacionadoNormalizado(codigo).hint);
}

// Of the table's types only "12" gives false; an unknown code counts as "01" and gives true.
bool GuiaGrtCatalogo::docRelTipoRequiereRucEmisor(const QString &codigo)
{
    return docRelacionadoNormalizado(codigo).requiereRucEmisor;
}

// Looks only at the series and needs the hyphen right after its four characters: "b001-7" gives
// "03", while "F001515" gives none.
std::optional<QString> GuiaGrtCatalogo::inferirTipoDesdeNumero(const QString &numero)
{
    const QString t = numero.trimmed().toUpper();
    static const QRegularExpression factura(QStringLiteral("^F[A-Z0-9]{3}-"));
    static const QRegularExpression boleta(QStringLiteral("^B[A-Z0-9]{3}-"));
    if (factura.match(t).hasMatch())
        return QStringLiteral("01");
    if (boleta.match(t).hasMatch())
        return QStringLiteral("03");
    return std::nullopt;
}

// The number can overrule the declared type only between "01" and "03": "01" with "B001-5" becomes
// "03". Under "09", "F001-5" keeps its type and then fails that type's pattern.
QString GuiaGrtCatalogo::tipoDocRelacionadoEfectivo(const QString &codigo, const QString &numero)
{
    const QString declarado = normalizarCodigoDocRelacionado(codigo);
    if (declarado == u"01" || declarado == u"03") {
        if (const std::optional<QString> inferido = inferirTipoDesdeNumero(numero))
            return *inferido;
    }
    return declarado;
}

// None means the number is valid; otherwise the text is the message to show. A blank number gets
// its own message, because the type's would talk about the format.
std::optional<QString> GuiaGrtCatalogo::validarFormatoNumeroDocRelacionado(const QString &codigo, const QString &numero)
{
    const DocRelacionado &tipo = *docRelacionadoPorCodigo(tipoDocRelacionadoEfectivo(codigo, numero));
    const QString limpio = limpiarNumeroDocRel(numero);
    if (limpio.isEmpty())
        return QStringLiteral("Indica el número del documento relacionado.");
    if (coincideEntero(QString::fromUtf8(tipo.formato), limpio))
        return std::nullopt;
    return QString::fromUtf8(tipo.mensaje);
}

std::optional<QString> GuiaGrtCatalogo::normNumeroDocRelacionado(const QString &codigo, const QString &numero)
{
    const QString tipo = tipoDocRelacionadoEfectivo(codigo, numero);
    const QString limpio = limpiarNumeroDocRel(numero);
    if (limpio.isEmpty())
        return std::nullopt;
    // No error means the cleaned number already fits, so it is returned without being taken apart.
    if (!validarFormatoNumeroDocRelacionado(tipo, limpio))
        return limpio;
    // Every hyphen is dropped so that a misplaced one can be put right: "F00-1515" becomes
    // "F001515" and then "F001-515".
    QString sinGuiones = limpio;
    sinGuiones.remove(QLatin1Char('-'));
    std::optional<QString> candidato;
    if (tipo == u"01" || tipo == u"03") {
        const QString letra = tipo == u"01" ? QStringLiteral("F") : QStringLiteral("B");
        // The series has a fixed length, so the split can fall in only one place. More than eight
        // digits after it do not match, and the result is none.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^") + letra + QStringLiteral("([A-Z0-9]{3})(\\d{1,8})$")).match(sinGuiones);
        if (!m.hasMatch())
            return std::nullopt;
        candidato = letra + m.captured(1) + QLatin1Char('-') + m.captured(2);
    } else if (tipo == u"09") {
        static const QRegularExpression serieT(QStringLiteral("^(T[A-Z0-9]{3})(\\d{1,8})$"));
        static const QRegularExpression serieEg(QStringLiteral("^(EG[A-Z0-9]{2})(\\d{1,8})$"));
        // The two series shapes are tried in turn: "EG07118" fails the first and matches the
        // second, giving "EG07-118". Text that fits neither but has no hyphen is cut after its
        // fourth character, and the check at the end still has to accept it: "X001100" becomes
        // "X001-100" and is refused.
        QRegularExpressionMatch m = serieT.match(sinGuiones);
        if (!m.hasMatch())
            m = serieEg.match(sinGuiones);
        if (m.hasMatch())
            candidato = m.captured(1) + QLatin1Char('-') + m.captured(2);
        else if (!limpio.contains(QLatin1Char('-')) && limpio.size() > 4)
            candidato = limpio.left(4) + QLatin1Char('-') + limpio.mid(4);
        else
            return std::nullopt;
    } else {
        // Types "12" and "50" have no rebuilding rule, so a number that missed their pattern above
        // gives none.
        return std::nullopt;
    }
    // The rebuilt number passes the same check as a typed one, so a returned value always fits the
    // pattern of its type.
    if (validarFormatoNumeroDocRelacionado(tipo, *candidato))
        return std::nullopt;
    return candidato;
}
