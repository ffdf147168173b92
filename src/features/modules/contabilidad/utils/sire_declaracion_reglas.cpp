/*
 * Decides how far a SIRE book has advanced, whether its reconciliation lets it go on, and which
 * totals are compared with SUNAT's. Phases are ranked, and both the merging of two phases and the
 * flow steps rest on that rank. The reconciliation checks share one count of problems taken from
 * the summary, which keeps their answers consistent. Totals are gathered from several JSON sources
 * by priority into one struct, which then compares them as whole amounts. The functions work on
 * their arguments alone and keep no changing state.
 */
#include "features/modules/contabilidad/utils/sire_declaracion_reglas.h"

#include "core/api/json_readers.h"
#include "features/modules/contabilidad/api/contabilidad_modelos.h"
#include "features/modules/contabilidad/utils/sunat_redondeo.h"

#include <QJsonDocument>


// The rank is the position in the list, from 0 for "propuesta" to 4 for "generado"; unknown text
// also ranks 0. sirePasosFlujo relies on these numbers, so inserting a phase means adjusting its
// thresholds. The match is exact, so callers trim first.
int rangoFaseSire(const QString &fase)
{
    static const QStringList orden = {QStringLiteral("propuesta"), QStringLiteral("aceptada_en_proceso"),
                                      QStringLiteral("aceptada"), QStringLiteral("preliminar"),
                                      QStringLiteral("generado")};
    const qsizetype at = orden.indexOf(fase);
    return at < 0 ? 0 : int(at);
}

QString sireFaseMasAvanzada(const QString &actual, const QString &nueva)
{
    QString a = actual.trimmed();
    if (a.isEmpty())
        a = QStringLiteral("propuesta");
    const QString n = nueva.trimmed();
    if (n.isEmpty())
        return a;
    // The phase never moves back: "preliminar" (3) against a new "aceptada" (2) stays
    // "preliminar". A tie keeps the current one, and an unknown new phase, ranking 0, cannot
    // replace anything.
    return rangoFaseSire(a) < rangoFaseSire(n) ? n : a;
}

std::optional<QJsonObject> faseSireDesdeRespuesta(const QJsonValue &respuesta)
{
    if (!respuesta.isObject())
        return std::nullopt;
    return respuesta.toObject();
}

// Compares without trimming, so it expects the phase text already trimmed.
bool sireFaseYaPresentada(const QString &fase)
{
    return fase == QLatin1String("preliminar") || fase == QLatin1String("generado");
}

bool sireFlujoTerminado(const QString &fase)
{
    return fase.trimmed() == QLatin1String("generado");
}

// In effect true only for "preliminar", the one presented phase that is not yet the end of the
// flow.
bool sireEsperaGenerado(const QString &fase)
{
    return sireFaseYaPresentada(fase) && !sireFlujoTerminado(fase);
}

QString sireTextoEsperaGenerado(const std::optional<QString> &descripcionSunat)
{
    const QString d = descripcionSunat.value_or(QString()).trimmed();
    if (d.isEmpty())
        return QStringLiteral("Preliminar listo. Generado se marca cuando SUNAT pase a Presentado.");
    return QStringLiteral("Preliminar listo. SUNAT aún figura como ") + d
           + QStringLiteral(". Generado se pinta al pasar a Presentado.");
}

// Five ranks map onto four steps, as "aceptada_en_proceso" (1) and "aceptada" (2) both light the
// second one. "preliminar" (3) therefore gives three steps done and the last one open.
QList<SirePasoFlujo> sirePasosFlujo(const QString &fase)
{
    const QString f = fase.trimmed();
    const int rango = rangoFaseSire(f);
    QList<SirePasoFlujo> pasos;
    pasos << SirePasoFlujo{QStringLiteral("Propuesta"), true};
    pasos << SirePasoFlujo{QStringLiteral("Aceptada"), rango >= 1};
    pasos << SirePasoFlujo{QStringLiteral("Preliminar"), rango >= 3};
    pasos << SirePasoFlujo{QStringLiteral("Generado"), rango >= 4};
    return pasos;
}

QString etiquetaLibroSire(bool compras)
{
    return compras ? QStringLiteral("compras") : QStringLiteral("ventas");
}

qint64 contadorConciliacion(const QJsonValue &valor)
{
    // The same whole-number rule as the counts of a processed ZIP.
    return enteroSireProcesar(valor).value_or(0);
}

namespace {

qint64 contador(const QJsonObject &resumen, const char *key)
{
    return contadorConciliacion(resumen.value(QLatin1String(key)));
}

// Adds up the five counts that stand for a mismatch. The local and matched counts are left out, as
// they say how much was compared, not what is wrong.
qint64 problemasDe(const QJsonObject &r)
{
    return contador(r, "cantidad_solo_local") + contador(r, "cantidad_solo_sunat")
           + contador(r, "cantidad_diferencia_datos") + contador(r, "cantidad_diferencia_montos")
           + contador(r, "cantidad_inconsistencias");
}

} // namespace

bool sireLibroConciliado(const std::optional<QJsonObject> &resumen)
{
    if (!resumen)
        return false;
    // Having no problems is not enough, because an empty summary has none either. At least one
    // local or matched voucher is required: 5 matched and none wrong passes, 5 matched and 1 only
    // in SUNAT does not.
    return problemasDe(*resumen) <= 0
           && (contador(*resumen, "cantidad_local") >= 1 || contador(*resumen, "cantidad_ok") >= 1);
}

// Reports a single reason, and the order of the tests sets which: with 2 vouchers only in SUNAT
// and 3 with different amounts, the first is named and the second is not mentioned. None means the
// book is reconciled.
std::optional<QString> sireMotivoPendienteConciliacion(const std::optional<QJsonObject> &resumen)
{
    if (sireLibroConciliado(resumen))
        return std::nullopt;
    if (!resumen)
        return QStringLiteral("Falta conciliar");
    const QJsonObject &r = *resumen;
    if (contador(r, "cantidad_solo_sunat") > 0)
        return QStringLiteral("Hay comprobantes solo en SIRE");
    if (contador(r, "cantidad_solo_local") > 0)
        return QStringLiteral("Hay comprobantes solo en el libro");
    if (contador(r, "cantidad_diferencia_datos") > 0 || contador(r, "cantidad_diferencia_montos") > 0
        || contador(r, "cantidad_inconsistencias") > 0)
        return QStringLiteral("Hay comprobantes con diferencia");
    // Left for a summary with no problems but also no local or matched vouchers, which counts as
    // not reconciled yet.
    return QStringLiteral("Falta conciliar");
}

// Needs a counted problem, so a summary full of zeros allows no replacement even though it is not
// reconciled.
bool conciliacionPuedeReemplazar(const std::optional<QJsonObject> &resumen)
{
    return resumen && !sireLibroConciliado(resumen) && problemasDe(*resumen) > 0;
}

// Accepts `resumen_json` either as an object or as text holding one. Everything else, including
// text that fails to parse, gives an empty object, so callers can look up keys without a check.
QJsonObject jsonResumenConciliacion(const std::optional<QJsonObject> &resumen)
{
    if (!resumen)
        return {};
    const QJsonValue v = resumen->value(QStringLiteral("resumen_json"));
    if (v.isObject())
        return v.toObject();
    if (v.isString() && !v.toString().trimmed().isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &error);
        // An array parses without error too, so the type is tested as well.
        if (error.error == QJsonParseError::NoError && doc.isObject())
            return doc.object();
    }
    return {};
}

std::optional<QJsonObject> contrasteTotalesDe(const std::optional<QJsonObject> &resumen)
{
    const QJsonValue c = jsonResumenConciliacion(resumen).value(QStringLiteral("contraste_totales"));
    if (!c.isObject())
        return std::nullopt;
    return c.toObject();
}

// The order of the tests matters: a closed or read-only book stops first, then a phase already
// presented. An accepted phase goes on without looking at the two permissions, while the remaining
// phases need one of them, so "propuesta" with only `puedeReemplazar` set can continue.
bool sirePuedeCompletarFlujo(bool cerrado, const QString &fase, bool puedeAceptar, bool puedeReemplazar,
                             bool soloLectura)
{
    if (cerrado || soloLectura)
        return false;
    if (fase == QLatin1String("preliminar") || fase == QLatin1String("generado"))
        return false;
    if (fase == QLatin1String("aceptada") || fase == QLatin1String("aceptada_en_proceso"))
        return true;
    return puedeAceptar || puedeReemplazar;
}

bool sireTicketTerminado(const std::optional<QString> &estado)
{
    const QString e = estado.value_or(QString()).trimmed().toLower();
    // The substring test also takes variants such as "terminada", while "03" has to be the whole
    // text.
    return e == QLatin1String("terminado") || e == QLatin1String("03") || e.contains(QLatin1String("terminad"));
}

// The last operation takes precedence over the summary. An empty result means that neither has a
// ticket.
QString ticketDisponible(const std::optional<QJsonObject> &ultimaOperacion, const std::optional<QJsonObject> &resumen)
{
    if (ultimaOperacion) {
        QJsonValue t = ultimaOperacion->value(QStringLiteral("ticket_id"));
        // The second key is read only when the first is null or missing. A blank `ticket_id` leads
        // on to the summary instead.
        if (t.isNull() || t.isUndefined())
            t = ultimaOperacion->value(QStringLiteral("ticket"));
        const QString ticket = json::text(t).trimmed();
        if (!ticket.isEmpty())
            return ticket;
    }
    if (resumen)
        return json::text(resumen->value(QStringLiteral("ticket_operacion"))).trimmed();
    return {};
}

std::optional<Decimal> montoSireDesdeValor(const QJsonValue &valor)
{
    if (valor.isNull() || valor.isUndefined())
        return std::nullopt;
    if (valor.isDouble())
        return Decimal::fromDouble(valor.toDouble());
    QString texto = json::text(valor);
    // Commas are dropped as thousands separators, so "1,234.50" is read as 1234.50. Text amounts
    // must use a point for the decimals.
    texto.remove(QLatin1Char(','));
    return Decimal::fromString(texto.trimmed());
}

qint64 enteroSunat(const std::optional<Decimal> &monto)
{
    return roundSunatEntero(monto);
}

namespace {

// JSON keys of one book, filled by position in clavesDe, so the fields and both initialisers must
// keep the same order. The pointers refer to string literals, which live as long as the program.
struct ClavesLibro
{
    const char *casillaBase;
    const char *casillaIgv;
    const char *libroBase;
    const char *libroIgv;
    const char *sunatBase;
    const char *sunatIgv;
};

ClavesLibro clavesDe(bool compras)
{
    if (compras)
        return {"107", "178", "compras_gravadas", "igv_credito", "compras_gravadas_sunat", "igv_credito_sunat"};
    return {"100", "101", "ventas_gravadas", "igv_debito", "ventas_gravadas_sunat", "igv_debito_sunat"};
}

// The first entry with that box number wins, and entries that are not objects are passed over.
std::optional<QJsonObject> casilla(const QJsonArray &casillas, const char *numero)
{
    for (const QJsonValue &v : casillas) {
        if (v.isObject() && json::text(v.toObject().value(QStringLiteral("casilla"))) == QLatin1String(numero))
            return v.toObject();
    }
    return std::nullopt;
}

bool sunatDisponible(const QJsonObject &c)
{
    const QJsonValue d = c.value(QStringLiteral("sunat_disponible"));
    // Only an explicit false marks the box as unavailable. A missing flag, or one of another type,
    // still lets its SUNAT value be used.
    return !(d.isBool() && !d.toBool());
}

std::optional<Decimal> valorSunatDe(const std::optional<QJsonObject> &c)
{
    if (!c || !sunatDisponible(*c))
        return std::nullopt;
    return montoSireDesdeValor(c->value(QStringLiteral("valor_sunat")));
}

// Asks whether a value is present without converting it, and honours the same availability flag as
// valorSunatDe.
bool tieneValorSunat(const std::optional<QJsonObject> &c)
{
    if (!c || !sunatDisponible(*c))
        return false;
    const QJsonValue v = c->value(QStringLiteral("valor_sunat"));
    return !v.isNull() && !v.isUndefined();
}

// Tests for presence, not for a non-zero amount, so a known 0 ends the search: none, 0, 500 gives
// 0.
std::optional<Decimal> primero(std::initializer_list<std::optional<Decimal>> candidatos)
{
    for (const std::optional<Decimal> &c : candidatos)
        if (c)
            return c;
    return std::nullopt;
}

std::optional<Decimal> valorLocalDe(const std::optional<QJsonObject> &c)
{
    if (!c)
        return std::nullopt;
    return montoSireDesdeValor(c->value(QStringLiteral("valor_local")));
}

std::optional<Decimal> montoDe(const QJsonObject &o, const char *key)
{
    return montoSireDesdeValor(o.value(QLatin1String(key)));
}

} // namespace

// Needs at least one SUNAT figure, then requires base and IGV both to agree. Each side is rounded
// before comparing, so differences that vanish in the rounding do not count.
bool SireTotalesLibro::cuadra() const
{
    if (!tieneSunatBase && !tieneSunatIgv)
        return false;
    return enteroSunat(libroBase) == enteroSunat(sunatBase) && enteroSunat(libroIgv) == enteroSunat(sunatIgv);
}

// Not the plain opposite of cuadra: without SUNAT figures both return false, which lets a caller
// tell "nothing to compare" from a mismatch.
bool SireTotalesLibro::hayDiferencia() const
{
    if (!tieneSunatBase && !tieneSunatIgv)
        return false;
    return !cuadra();
}

SireTotalesLibro sireTotalesLibro(const QJsonArray &casillas, bool compras, const QJsonObject &contraste,
                                  const QJsonObject &resumen, const QJsonObject &resumenIgv)
{
    const ClavesLibro k = clavesDe(compras);
    const std::optional<QJsonObject> base = casilla(casillas, k.casillaBase);
    const std::optional<QJsonObject> igv = casilla(casillas, k.casillaIgv);
    SireTotalesLibro t;
    // The box comes first, then the contrast, then the IGV summary. Only the book's base has a
    // fourth source: with no box value and `libro_base` at 1500, the result is 1500 even if
    // `total_local` says 1800.
    t.libroBase = primero({valorLocalDe(base), montoDe(contraste, "libro_base"), montoDe(resumenIgv, k.libroBase),
                           montoDe(resumen, "total_local")});
    t.sunatBase = primero({valorSunatDe(base), montoDe(contraste, "sunat_base"), montoDe(resumenIgv, k.sunatBase)});
    t.libroIgv = primero({valorLocalDe(igv), montoDe(contraste, "libro_igv"), montoDe(resumenIgv, k.libroIgv)});
    t.sunatIgv = primero({valorSunatDe(igv), montoDe(contraste, "sunat_igv"), montoDe(resumenIgv, k.sunatIgv)});
    // The flags look at the same three sources as the amounts, so a SUNAT figure of 0 still counts
    // as known and cuadra will compare it.
    t.tieneSunatBase = tieneValorSunat(base) || montoDe(contraste, "sunat_base").has_value()
                       || montoDe(resumenIgv, k.sunatBase).has_value();
    t.tieneSunatIgv = tieneValorSunat(igv) || montoDe(contraste, "sunat_igv").has_value()
                      || montoDe(resumenIgv, k.sunatIgv).has_value();
    return t;
}
