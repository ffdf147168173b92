/*
 * Fills a new voucher form from outside sources: purchase rows of the accounting book, files whose
 * data is extracted, and vouchers that already exist. The helpers at the top read loosely typed
 * JSON rows, score them against the form and sort them; the class below runs the reads as
 * coroutines and writes the outcome into the sheet state it refers to. Loading the book goes from
 * date window to supplier weights to query to scoring, and may pick the best row by itself.
 * Picking a row fills the form and starts price and capture loading in the background. Since
 * answers can arrive late, counters, lifetime guards and comparisons with the current selection
 * decide whether a result may still be written.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_origen.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/dia_mes_anio.h"
#include "core/io/local_document.h"
#include "core/time/clock.h"
#include "core/time/timers.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/general/media/picture_header.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/captura_comprobante_match.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"
#include "features/modules/comprobantes/domain/comprobante_montos_operacion.h"
#include "features/modules/comprobantes/domain/comprobante_proveedor_normalization.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/fila_rendicion_fiscal.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/servicios/api/servicios_api.h"
#include "features/modules/servicios/repositories/servicios_repository.h"

#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace nuevo_comprobante_libro {

// Gives a JSON field as text whatever its JSON type, so callers can compare fields that arrive as
// a number in one row and as a string in another. A missing or null field becomes an empty string,
// which the callers treat as "no value".
QString texto(const QJsonObject &m, const QString &clave)
{
    const QJsonValue v = m.value(clave);
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers print without decimals, so an id or voucher number sent as 118.0 reads
        // "118" and matches the string form; 12.5 reads "12.50". The 1e15 bound keeps the cast to
        // qint64 within range.
        return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d, 'f', 2);
    }
    return v.toVariant().toString().trimmed();
}

namespace {

// A row without a currency counts as PEN, the same default that loading the window and applying a
// row use.
QString monedaDe(const QJsonObject &fila)
{
    const QString m = texto(fila, QStringLiteral("moneda")).toUpper();
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

std::optional<Decimal> decimalDe(const QJsonObject &m, const QString &clave)
{
    return parseMonto(texto(m, clave));
}

double redondear2(double x)
{
    return std::round(x * 100.0) / 100.0;
}

// Used for ordering only: a missing or unreadable id gives 0. Where absence must be told apart
// from zero, enteroLibro is used instead.
qint64 idRow(const QJsonObject &fila)
{
    return texto(fila, QStringLiteral("id_row")).toLongLong();
}

// An empty string is refused explicitly, since the loop alone would accept it.
bool soloDigitos(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

} // namespace

// Adds up independent points for how well a book row fits the expense and the form. The ceiling is
// 148: currency 18, amount 42 plus 12, date 18, same RUC 14, supplier weight 24, series 10 and
// number 10. Data missing on either side mostly just earns nothing, so a sparse form gives low
// scores rather than errors. kScoreAutoseleccion is compared with this total, so changing a weight
// also shifts what gets selected automatically.
double scoreCompra(const QJsonObject &fila, const ContextoScore &c)
{
    double puntos = 0;
    const QString moneda = monedaDe(fila);
    // Matching either currency is enough, and matching both still gives 18 once.
    if (moneda == c.monedaSheet.trimmed().toUpper() || moneda == c.monedaGasto.trimmed().toUpper())
        puntos += 18;
    const Decimal t = decimalDe(fila, QStringLiteral("total")).value_or(Decimal());
    // Both amounts must be positive, which also keeps the division below away from zero.
    if (c.pagado > Decimal() && t > Decimal()) {
        const Decimal dif = (t - c.pagado).abs();
        // The relative difference is capped at 1, so a total far from the paid amount earns 0 and
        // not a negative score. With 100 paid and a total of 95, d is 0.05, which gives 39.9
        // points; the gap of 5% misses the 3% step but is inside the 8% one, so 6 more make 45.9.
        const double d = std::min(1.0, dif.toDouble() / c.pagado.toDouble());
        puntos += (1 - d) * 42;
        // Compared in cents, free of rounding.
        if (dif * 100 <= c.pagado * 3)
            puntos += 12;
        else if (dif * 100 <= c.pagado * 8)
            puntos += 6;
    }
    if (c.fechaGasto) {
        const QDateTime hoy(c.hoy, QTime(0, 0));
        // An empty or unreadable issue date falls back to today, so such a row is scored by the
        // distance between today and the expense date.
        const QDate emision = parseFecha(fila.value(QStringLiteral("fecha_emision")), hoy).date();
        const qint64 dias = std::abs(emision.daysTo(*c.fechaGasto));
        // The steps are inclusive: 3 days apart gives 18, 4 gives 12, 8 gives 6 and 16 gives
        // nothing.
        puntos += dias <= 3 ? 18 : dias <= 7 ? 12 : dias <= 15 ? 6 : 0;
    }
    // Both RUCs go through the same normalisation before being compared. A row whose RUC
    // normalises to empty gets neither the match points nor the weight.
    const QString rucFila = normalizarRucPeru11Digits(texto(fila, QStringLiteral("ruc_proveedor")));
    if (!rucFila.isEmpty() && rucFila == normalizarRucPeru11Digits(c.ruc))
        puntos += 14;
    // The weights come from cargarHistorialEconomico, keyed by normalised RUC. An unknown supplier
    // weighs 0; a weight of 0.6 adds 14.4 points.
    if (!rucFila.isEmpty())
        puntos += std::clamp(c.pesos.value(rucFila, 0.0), 0.0, 1.0) * 24;
    const QString serie = c.serie.trimmed().toUpper();
    if (!serie.isEmpty() && serie == texto(fila, QStringLiteral("serie")).toUpper())
        puntos += 10;
    const QString numero = c.numero.trimmed();
    if (!numero.isEmpty() && numero == texto(fila, QStringLiteral("numero")))
        puntos += 10;
    return redondear2(puntos);
}

// A row that was never scored reads as 0.
double scoreDe(const QJsonObject &fila)
{
    return fila.value(QStringLiteral("__match_score")).toDouble();
}

// Works on copies that carry their score under "__match_score", so the comparison below does not
// recompute it and later readers such as the automatic selection can use it. The rows passed in
// stay untouched.
QList<QJsonObject> ordenarComprasPorMatch(const QList<QJsonObject> &filas, const ContextoScore &c)
{
    QList<QJsonObject> copias;
    copias.reserve(filas.size());
    for (QJsonObject f : filas) {
        f.insert(QStringLiteral("__match_score"), scoreCompra(f, c));
        copias.append(f);
    }
    // A strict weak order: justified last, higher scores first, then by row id.
    std::stable_sort(copias.begin(), copias.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const bool ra = yaFueRendido(a);
        const bool rb = yaFueRendido(b);
        if (ra != rb)
            return !ra;
        const double sa = scoreDe(a);
        const double sb = scoreDe(b);
        if (sa != sb)
            return sa > sb;
        return idRow(a) < idRow(b);
    });
    return copias;
}

// Tells whether a row has already been used in a rendition; such rows sort last and cannot be
// applied. It accepts a boolean, a number other than zero, or the texts "true", "t" and "1" in
// either case. Any other value, or none, counts as not used.
bool yaFueRendido(const QJsonObject &fila)
{
    QJsonValue v = fila.value(QStringLiteral("ya_fue_rendido"));
    // The second spelling of the key is consulted when the first is absent or null; an explicit
    // false under the first key is final.
    if (v.isUndefined() || v.isNull())
        v = fila.value(QStringLiteral("yaFueRendido"));
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("1");
    }
    return false;
}

// The row id decides when both rows have one. Otherwise series and number must both agree, which
// lets a row without an id still be recognised as the selected one.
bool esMismaCompra(const QJsonObject &a, const QJsonObject &b)
{
    const QString ia = texto(a, QStringLiteral("id_row"));
    const QString ib = texto(b, QStringLiteral("id_row"));
    if (!ia.isEmpty() && !ib.isEmpty())
        return ia == ib;
    return texto(a, QStringLiteral("serie")) == texto(b, QStringLiteral("serie"))
           && texto(a, QStringLiteral("numero")) == texto(b, QStringLiteral("numero"));
}

// Keeps the chosen row visible at the top even when the current suggestions or search results do
// not contain it. A row already used is not brought back, and a row that is present keeps its
// sorted place instead of being duplicated.
QList<QJsonObject> insertarSeleccionadaSiFalta(QList<QJsonObject> filas, const std::optional<QJsonObject> &sel,
                                               const ContextoScore &c)
{
    if (!sel || yaFueRendido(*sel))
        return filas;
    for (const QJsonObject &f : filas) {
        if (esMismaCompra(*sel, f))
            return filas;
    }
    QJsonObject copia = *sel;
    // A score stored when the row was picked is kept, although the form may have changed since.
    if (!copia.contains(QStringLiteral("__match_score")))
        copia.insert(QStringLiteral("__match_score"), scoreCompra(copia, c));
    filas.prepend(copia);
    return filas;
}

// Decides whether the search text is a voucher number, and extracts it. "118" gives "118" and
// "F001-1180" gives "1180", while "F001-1", "F001-" and a name give nothing. The answer switches
// the whole search between number mode and supplier mode, so buscar, the hint and the prefix
// filter all rely on this one function.
std::optional<QString> numeroDesdeBusqueda(const QString &entrada)
{
    const QString t = entrada.trimmed();
    if (t.size() < 2)
        return std::nullopt;
    if (soloDigitos(t))
        return t;
    const qsizetype guion = t.lastIndexOf(QLatin1Char('-'));
    // Covers both a text without a hyphen and one that ends in it, where no number follows yet.
    if (guion < 0 || guion >= t.size() - 1)
        return std::nullopt;
    const QString despues = t.mid(guion + 1).trimmed();
    if (despues.size() >= 2 && soloDigitos(despues))
        return despues;
    return std::nullopt;
}

// Removes leading zeros so that numbers padded to different widths compare equal: "00001180"
// becomes "1180". A number made of zeros, or an empty one, becomes "0" rather than an empty
// string, because an empty prefix would match every row.
QString normalizarNumero(const QString &numero)
{
    QString t = numero.trimmed();
    qsizetype i = 0;
    while (i < t.size() && t.at(i) == QLatin1Char('0'))
        ++i;
    t = t.mid(i);
    return t.isEmpty() ? QStringLiteral("0") : t;
}

// Narrows by number while the user is still typing: "0118" is reduced to "118" and keeps a row
// numbered "00001180". Text that is not a number leaves the rows as they came, so callers can
// apply this in both search modes.
QList<QJsonObject> filtrarPrefijoNumero(const QList<QJsonObject> &filas, const QString &textoBusqueda)
{
    const std::optional<QString> n = numeroDesdeBusqueda(textoBusqueda);
    if (!n)
        return filas;
    const QString prefijo = normalizarNumero(*n);
    QList<QJsonObject> out;
    for (const QJsonObject &f : filas) {
        if (normalizarNumero(texto(f, QStringLiteral("numero"))).startsWith(prefijo))
            out.append(f);
    }
    return out;
}

// Reads a date leniently: one-digit months and days are accepted, and whatever follows the day is
// ignored. Empty or unreadable text gives the fallback.
QDate dateFromIsoOrFallback(const QString &entrada, const QDate &fallback)
{
    const QString t = entrada.trimmed();
    if (t.isEmpty())
        return fallback;
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})"));
    const QRegularExpressionMatch m = ymd.match(t);
    if (m.hasMatch()) {
        const int y = m.captured(1).toInt();
        const int mo = m.captured(2).toInt();
        const int d = m.captured(3).toInt();
        if (mo >= 1 && mo <= 12 && d >= 1 && d <= 31)
            return QDate(y, mo, 1).addDays(d - 1);
    }
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    return dt.isValid() ? dt.toLocalTime().date() : fallback;
}

QString isoDate(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The window runs the same number of days before and after the base date, as ISO text, the form in
// which m_desde and m_hasta are stored.
std::pair<QString, QString> ventanaAlrededor(const QDate &base)
{
    return {isoDate(base.addDays(-kDiasVentana)), isoDate(base.addDays(kDiasVentana))};
}

QDate fechaMinima()
{
    return QDate(2020, 1, 1);
}

QDate fechaMaxima(const QDate &hoy)
{
    return hoy.addDays(365);
}

// Accepts day/month/year with slashes or an ISO date, and returns midnight of that day. It does
// not report failure: empty or unreadable input yields the moment passed as ahora, so callers see
// an undated row as dated today.
QDateTime parseFecha(const QJsonValue &valor, const QDateTime &ahora)
{
    const QString t = valor.toVariant().toString().trimmed();
    if (t.isEmpty())
        return ahora;
    if (t.contains(QLatin1Char('/')) && t.split(QLatin1Char('/')).size() == 3) {
        const std::optional<QDate> d = parseDiaMesAnio(t);
        return d ? QDateTime(*d, QTime(0, 0)) : ahora;
    }
    // The first ten characters are the date part, so "2024-05-03T10:00" parses as 2024-05-03.
    const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : ahora;
}

// Maps extracted wording to the type names the form uses, folding the unaccented spellings into
// the accented ones. Anything unrecognised, including empty text, becomes "factura".
QString tipoDesdeTextoExtraido(const QString &entrada)
{
    const QString t = entrada.trimmed().toLower();
    for (const char *mismo : {"factura", "boleta", "recibo por honorarios", "ticket", "virtual"}) {
        if (t == QLatin1String(mismo))
            return t;
    }
    if (t == QStringLiteral("nota de crédito") || t == QLatin1String("nota de credito"))
        return QStringLiteral("nota de crédito");
    if (t == QStringLiteral("nota de débito") || t == QLatin1String("nota de debito"))
        return QStringLiteral("nota de débito");
    return QStringLiteral("factura");
}

// Translates the type code of a book row into the form's type name. Codes not listed, "01" and an
// empty one among them, give "factura".
QString tipoDesdeCodigo(const QString &codigo)
{
    const QString c = codigo.trimmed();
    if (c == QLatin1String("02"))
        return QStringLiteral("recibo por honorarios");
    if (c == QLatin1String("03"))
        return QStringLiteral("boleta");
    if (c == QLatin1String("07"))
        return QStringLiteral("nota de crédito");
    if (c == QLatin1String("08"))
        return QStringLiteral("nota de débito");
    return QStringLiteral("factura");
}

// A capture arrives as bare bytes without a name, so the extension for the extraction call is
// derived from the content. PDF is tested first, then markup that mentions xml within the first 80
// bytes; the remainder is sent as a JPG, whatever picture format it is.
QString nombreArchivoCapturaParaExtraer(const QByteArray &bytes)
{
    if (looksPdfBytes(bytes))
        return QStringLiteral("captura_comprobante.pdf");
    const QString cabeza = QString::fromLatin1(bytes.left(80)).toLower();
    if (cabeza.contains(QLatin1Char('<')) && cabeza.contains(QLatin1String("xml")))
        return QStringLiteral("captura_comprobante.xml");
    return QStringLiteral("captura_comprobante.jpg");
}

} // namespace nuevo_comprobante_libro

using namespace nuevo_comprobante_libro;

namespace {

// Common path for the reads in this class: it runs the work through runOperation under a guard on
// the owner and hands back an outcome instead of a bare value. Callers still have to test their
// own guard after the co_await, before touching members, because the owner may have been destroyed
// during the wait.
template<typename T>
QCoro::Task<OperationOutcome<T>> leerOrigen(const QObject *owner, std::function<QCoro::Task<T>()> work)
{
    const AliveGuard alive(owner);
    co_return co_await runOperation<T>(alive, {}, std::move(work));
}

// Unlike idRow, this reports a missing or non-integer field as no value: "118" gives 118, while an
// empty string or "12.50" gives nothing.
std::optional<qint64> enteroLibro(const QJsonObject &m, const QString &clave)
{
    bool ok = false;
    const qint64 n = texto(m, clave).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

// The state is both the QObject parent and the target of the m_state reference, so this object
// must not be used once the state is gone.
NuevoComprobanteOrigen::NuevoComprobanteOrigen(NuevoComprobanteSheetState &state)
    : QObject(&state), m_state(state), m_pausa(appTimers().oneShot())
{
}

NuevoComprobanteOrigen::~NuevoComprobanteOrigen() = default;

// The clock can be supplied through the dependencies; otherwise the application's clock is used.
// The result is local time, since the form works with calendar days as the user sees them.
QDateTime NuevoComprobanteOrigen::ahora() const
{
    const Clock &reloj = m_state.dependencias().reloj ? *m_state.dependencias().reloj : appClock();
    return reloj.nowUtc().toLocalTime();
}

// The window is centred on the main expense's date. Without an expense, or without a date on it,
// today takes its place.
QDate NuevoComprobanteOrigen::fechaBase() const
{
    const std::optional<GastoPendiente> &g = m_state.gastoPrincipal();
    return g && g->fechaGasto ? *g->fechaGasto : ahora().date();
}

// The callback is optional, so with none installed messages are dropped quietly.
void NuevoComprobanteOrigen::decir(Tono tono, const QString &t)
{
    if (avisar)
        avisar(tono, t);
}

// ---- the window ----

QDate NuevoComprobanteOrigen::desdeMostrada() const
{
    // Until a window is stored, the panel shows the same default span around the base date that
    // asegurarVentanaSugerida would fall back to.
    return dateFromIsoOrFallback(m_desde.value_or(QString()), fechaBase().addDays(-kDiasVentana));
}

QDate NuevoComprobanteOrigen::hastaMostrada() const
{
    return dateFromIsoOrFallback(m_hasta.value_or(QString()), fechaBase().addDays(kDiasVentana));
}

QDate NuevoComprobanteOrigen::fechaMaxima() const
{
    return nuevo_comprobante_libro::fechaMaxima(ahora().date());
}

// The cut-off count describes these lists, so it has to be reset along with them; otherwise
// notaCorte would speak about rows no longer shown.
void NuevoComprobanteOrigen::vaciarListas()
{
    m_comprasSugeridas.clear();
    m_comprasVentana.clear();
    m_resultadosBusqueda.clear();
    m_cortada = 0;
}

// Makes the pending loads and searches stale: each compares the counter value it started with and
// leaves when it differs. They leave without resetting the loading flags, so that has to happen
// here or the panel would go on showing a load.
void NuevoComprobanteOrigen::invalidar()
{
    ++m_generacion;
    m_cargandoLibro = false;
    m_cargandoVentana = false;
}

// Changing one end moves the other when needed, so the range is not left reversed: with 10 to 20
// March shown, a start of 25 March makes both ends 25 March. Both ends are stored, which also
// stops asegurarVentanaSugerida from replacing a window chosen by hand. Lists and selection are
// dropped because they belonged to the old range, and the book counts as not consulted until it is
// loaded again.
void NuevoComprobanteOrigen::setDesde(const QDate &d)
{
    const QDate nuevo = std::clamp(d, fechaMinima(), fechaMaxima());
    const QDate hasta = hastaMostrada();
    m_desde = isoDate(nuevo);
    m_hasta = isoDate(hasta < nuevo ? nuevo : hasta);
    invalidar();
    vaciarListas();
    m_state.setCompraLibroSel(std::nullopt);
    m_libroConsultado = false;
    emit changed();
}

// Mirrors setDesde: an end earlier than the start pulls the start back to the same day.
void NuevoComprobanteOrigen::setHasta(const QDate &d)
{
    const QDate nuevo = std::clamp(d, fechaMinima(), fechaMaxima());
    const QDate desde = desdeMostrada();
    m_hasta = isoDate(nuevo);
    m_desde = isoDate(desde > nuevo ? nuevo : desde);
    invalidar();
    vaciarListas();
    m_state.setCompraLibroSel(std::nullopt);
    m_libroConsultado = false;
    emit changed();
}

// Settles the date window once, and returns early when both ends are already stored. The window of
// the expense's service is preferred; otherwise it is the span around the expense date. The
// argument controls only whether the loading flag is shown, which the text search turns off.
QCoro::Task<void> NuevoComprobanteOrigen::asegurarVentanaSugerida(bool indicador)
{
    const std::optional<GastoPendiente> base = m_state.gastoPrincipal();
    if (!base || (m_desde && m_hasta))
        co_return;
    const AliveGuard alive(this);
    const int generacion = m_generacion;
    if (indicador) {
        m_cargandoVentana = true;
        emit changed();
    }
    std::optional<QString> desde;
    std::optional<QString> hasta;
    std::optional<qint64> idServicio = base->idServicio;
    if (!idServicio) {
        // The main expense may lack its service id while another copy of the same expense has it,
        // so the current list and then the initial one are searched for the same idGasto.
        for (const QList<GastoPendiente> *lista : {&m_state.gastos(), &m_state.entrada().gastosIniciales}) {
            for (const GastoPendiente &g : *lista) {
                if (g.idGasto == base->idGasto && g.idServicio) {
                    idServicio = g.idServicio;
                    break;
                }
            }
            if (idServicio)
                break;
        }
    }
    if (idServicio && m_state.dependencias().servicios) {
        ServiciosRepository *servicios = m_state.dependencias().servicios;
        const qint64 id = *idServicio;
        const std::function<QCoro::Task<QJsonObject>()> work = [servicios, id] {
            return servicios->getVentanaServicio(id);
        };
        const OperationOutcome<QJsonObject> r = co_await leerOrigen<QJsonObject>(this, work);
        if (!alive)
            co_return;
        if (r.done()) {
            const QString d = texto(*r.value, QStringLiteral("fecha_desde"));
            const QString h = texto(*r.value, QStringLiteral("fecha_hasta"));
            // Ten characters keep the date and cut off a time part.
            if (!d.isEmpty())
                desde = d.left(10);
            if (!h.isEmpty())
                hasta = h.left(10);
        }
    }
    // A window changed by hand meanwhile wins.
    if (generacion != m_generacion)
        co_return;
    // The service window is used only when complete. If just one end came back, both are replaced,
    // so a service date is not paired with an end computed from the expense.
    if (!desde || !hasta) {
        const auto [d, h] = ventanaAlrededor(fechaBase());
        desde = d;
        hasta = h;
    }
    m_desde = desde;
    m_hasta = hasta;
    m_cargandoVentana = false;
    emit changed();
}

// Drops rows of suppliers excluded for this expense. The exclusion set is filled by
// cargarHistorialEconomico, so that has to run before this filter has an effect.
QList<QJsonObject> NuevoComprobanteOrigen::filtrarPorEconomico(const QList<QJsonObject> &filas) const
{
    if (m_excluidos.isEmpty())
        return filas;
    QList<QJsonObject> out;
    for (const QJsonObject &f : filas) {
        if (!rucExcluido(f))
            out.append(f);
    }
    return out;
}

// A row whose RUC cannot be normalised is not treated as excluded, so it stays in the lists.
bool NuevoComprobanteOrigen::rucExcluido(const QJsonObject &fila) const
{
    const QString ruc = normalizarRucPeru11Digits(texto(fila, QStringLiteral("ruc_proveedor")));
    return !ruc.isEmpty() && m_excluidos.contains(ruc);
}

// Both ends of the window are inclusive. Without a complete window the rows pass unfiltered, and a
// row without a readable issue date is judged as if issued today.
QList<QJsonObject> NuevoComprobanteOrigen::filtrarPorVentana(const QList<QJsonObject> &filas) const
{
    if (!m_desde || !m_hasta || m_desde->trimmed().isEmpty() || m_hasta->trimmed().isEmpty())
        return filas;
    const QDate inicio = dateFromIsoOrFallback(*m_desde, QDate(2000, 1, 1));
    const QDate fin = dateFromIsoOrFallback(*m_hasta, QDate(2100, 1, 1));
    const QDateTime ya = ahora();
    QList<QJsonObject> out;
    for (const QJsonObject &f : filas) {
        const QDate d = parseFecha(f.value(QStringLiteral("fecha_emision")), ya).date();
        if (d >= inicio && d <= fin)
            out.append(f);
    }
    return out;
}

// Loads the book rows of the window and derives the suggestions. The order matters: the query
// needs the window, and filtering and scoring need the exclusions and weights, so both are awaited
// first. The wide list stays in m_comprasVentana, while m_comprasSugeridas holds the narrowed and
// sorted one.
QCoro::Task<void> NuevoComprobanteOrigen::cargarVentanaYCompras()
{
    const std::optional<GastoPendiente> base = m_state.gastoPrincipal();
    if (!base)
        co_return;
    const AliveGuard alive(this);
    co_await asegurarVentanaSugerida(true);
    if (!alive)
        co_return;
    co_await cargarHistorialEconomico();
    if (!alive || !m_desde || !m_hasta)
        co_return;

    // Raised after the two preparatory waits, so this load supersedes the reads still pending, and
    // a date change from here on supersedes this load.
    ++m_generacion;
    const int generacion = m_generacion;
    vaciarListas();
    m_state.setCompraLibroSel(std::nullopt);
    m_libroConsultado = true;
    m_cargandoLibro = true;
    emit changed();

    ContabilidadRepository *conta = m_state.dependencias().contabilidad;
    // Without a repository the panel ends up empty but consulted, and the flag raised above has to
    // be lowered again.
    if (!conta) {
        m_cargandoLibro = false;
        emit changed();
        co_return;
    }
    const QString desde = *m_desde;
    const QString hasta = *m_hasta;
    const std::function<QCoro::Task<QList<QJsonObject>>()> work = [conta, desde, hasta] {
        return conta->listarComprasPorFechas(desde, hasta);
    };
    const OperationOutcome<QList<QJsonObject>> r = co_await leerOrigen<QList<QJsonObject>>(this, work);
    // A superseded load leaves without touching the flag or the lists, because by now they may
    // belong to a newer one.
    if (!alive || r.stopped() || generacion != m_generacion)
        co_return;
    if (!r.done()) {
        m_cargandoLibro = false;
        emit changed();
        decir(Tono::error, QStringLiteral("Error: ") + r.error);
        co_return;
    }
    const QList<QJsonObject> &filas = *r.value;
    // Reaching the limit means the answer may have been cut, so the limit is remembered for the
    // note beside the count. It is measured on the raw answer, before filters shrink it.
    m_cortada = filas.size() >= kLimitePorFechas ? kLimitePorFechas : 0;
    const QString monedaGasto = base->moneda.trimmed().toUpper();
    QList<QJsonObject> enMoneda;
    for (const QJsonObject &f : filas) {
        const QString m = texto(f, QStringLiteral("moneda")).toUpper();
        if ((m.isEmpty() ? QStringLiteral("PEN") : m) == monedaGasto)
            enMoneda.append(f);
    }
    // The currency filter is a preference: when no row has the expense's currency, the rows of all
    // currencies are kept. The supplier exclusions, by contrast, apply in both cases.
    const QList<QJsonObject> ventana = filtrarPorEconomico(enMoneda.isEmpty() ? filas : enMoneda);

    // Narrows in two steps, first by the form's RUC and then by series and number. A step that
    // would leave nothing is ignored, so a wrong digit in the form does not empty the suggestions.
    QList<QJsonObject> estrechas = ventana;
    const QString ruc = normalizarRucPeru11Digits(m_state.ruc());
    if (!ruc.isEmpty()) {
        QList<QJsonObject> delProveedor;
        for (const QJsonObject &f : estrechas) {
            if (rucLibroSireCoincide(texto(f, QStringLiteral("ruc_proveedor")), ruc))
                delProveedor.append(f);
        }
        if (!delProveedor.isEmpty())
            estrechas = delProveedor;
    }
    const QString serie = m_state.serie().trimmed().toUpper();
    const QString numero = m_state.numero().trimmed();
    if (!serie.isEmpty() || !numero.isEmpty()) {
        QList<QJsonObject> delDocumento;
        for (const QJsonObject &f : estrechas) {
            // An empty series or number in the form places no condition, so either one alone is
            // enough to narrow.
            if ((serie.isEmpty() || texto(f, QStringLiteral("serie")).toUpper() == serie)
                && (numero.isEmpty() || texto(f, QStringLiteral("numero")) == numero))
                delDocumento.append(f);
        }
        if (!delDocumento.isEmpty())
            estrechas = delDocumento;
    }
    m_comprasSugeridas = ordenarComprasPorMatch(estrechas, contextoScore());
    m_comprasVentana = ventana;
    m_cargandoLibro = false;
    // A row may have been selected while the query was running, so it is tested against the
    // exclusions too.
    if (m_state.compraLibroSel() && rucExcluido(*m_state.compraLibroSel()))
        m_state.setCompraLibroSel(std::nullopt);
    emit changed();

    // The list is sorted with used rows last, so the first unused row is the best candidate. It
    // alone is considered: if it scores below the threshold nothing is selected, and the rows
    // after it cannot do better.
    for (const QJsonObject &f : m_comprasSugeridas) {
        if (yaFueRendido(f))
            continue;
        if (scoreDe(f) >= kScoreAutoseleccion)
            aplicarCompraDelLibro(f);
        break;
    }
}

// Works out which suppliers to prefer and which to hide for the economic item of the main expense.
// It reads the exclusions, then the weighted candidates, and falls back to past vouchers when
// there are no candidates. Both results are stored together at the end, so scoring does not see
// the weights of one run with the exclusions of another. A failed read counts as empty instead of
// ending the load.
QCoro::Task<void> NuevoComprobanteOrigen::cargarHistorialEconomico()
{
    const AliveGuard alive(this);
    // This load has its own counter, so typing in the search box or changing the dates does not
    // cancel it; a newer run of the same load does.
    const int generacion = ++m_generacionHistorial;
    std::optional<qint64> idEco;
    if (const std::optional<GastoPendiente> &base = m_state.gastoPrincipal()) {
        idEco = base->idEconomico;
        for (const QList<GastoPendiente> *lista : {&m_state.gastos(), &m_state.entrada().gastosIniciales}) {
            for (const GastoPendiente &g : *lista) {
                if (!idEco && g.idGasto == base->idGasto && g.idEconomico)
                    idEco = g.idEconomico;
            }
        }
    }
    ComprobantesApi *api = m_state.dependencias().api;
    // Without an item or an API the old weights are cleared, since they would otherwise colour the
    // scores of a different expense.
    if (!idEco || !api) {
        m_pesos.clear();
        m_excluidos.clear();
        emit changed();
        co_return;
    }
    const qint64 id = *idEco;
    const std::function<QCoro::Task<QSet<QString>>()> leerExcluidos = [api, id] {
        return api->listarRucsExcluidosOtroEconomico(id);
    };
    const OperationOutcome<QSet<QString>> ex = co_await leerOrigen<QSet<QString>>(this, leerExcluidos);
    if (!alive || ex.stopped())
        co_return;
    QSet<QString> excluidos;
    if (ex.done()) {
        for (const QString &r : *ex.value) {
            // Stored in normalised form because rucExcluido looks up normalised RUCs.
            const QString n = normalizarRucPeru11Digits(r);
            if (!n.isEmpty())
                excluidos.insert(n);
        }
    }
    const std::function<QCoro::Task<QList<QJsonObject>>()> leerCandidatos = [api, id] {
        return api->listarCandidatosProveedor(id);
    };
    const OperationOutcome<QList<QJsonObject>> cand = co_await leerOrigen<QList<QJsonObject>>(this, leerCandidatos);
    if (!alive || cand.stopped())
        co_return;
    QHash<QString, double> pesos;
    if (cand.done()) {
        for (const QJsonObject &c : *cand.value) {
            const QString ruc = normalizarRucPeru11Digits(texto(c, QStringLiteral("ruc_proveedor")));
            if (ruc.isEmpty())
                continue;
            bool ok = false;
            const double peso = texto(c, QStringLiteral("peso")).toDouble(&ok);
            // An unreadable weight becomes 0 and others are held between 0 and 1. If a supplier
            // appears twice, the later entry replaces the earlier one.
            pesos.insert(ruc, ok ? std::clamp(peso, 0.0, 1.0) : 0.0);
        }
    }
    // Past vouchers are consulted only when the candidates gave no weights at all. Here a supplier
    // gets a flat 0.6, however often it appears.
    if (pesos.isEmpty()) {
        const std::function<QCoro::Task<ComprobantesListados>()> leerHistorial = [api] {
            return api->listar(kLimiteHistorial);
        };
        const OperationOutcome<ComprobantesListados> h = co_await leerOrigen<ComprobantesListados>(this, leerHistorial);
        if (!alive || h.stopped())
            co_return;
        if (h.done()) {
            for (const QJsonObject &c : h.value->items) {
                const std::optional<qint64> primero = primerIdGastoDesdeComprobanteCanonico(c);
                bool delItem = false;
                // A past voucher counts when its first linked expense is among the state's
                // expenses and belongs to the same economic item.
                for (const GastoPendiente &g : m_state.gastos())
                    delItem = delItem || (primero && g.idGasto == *primero && g.idEconomico == idEco);
                if (!delItem)
                    continue;
                for (const char *clave : {"tercero_doc_snapshot", "match_libro_ruc_proveedor"}) {
                    const QString ruc = normalizarRucPeru11Digits(texto(c, QLatin1String(clave)));
                    if (!ruc.isEmpty())
                        pesos.insert(ruc, 0.6);
                }
            }
        }
    }
    // Checked after the last read, so an older run that finishes late does not overwrite the
    // result of a newer one.
    if (generacion != m_generacionHistorial)
        co_return;
    m_pesos = pesos;
    m_excluidos = excluidos;
    emit changed();
    // The suppliers' weights shape the unit-price suggestions.
    QCoro::Task<void> precios = m_state.cargarSugerenciasPrecioUnitario();
    co_await std::move(precios);
}

// Runs detached after a row is applied. The pointer watches the sheet state, the one object used
// after the wait. The unit prices must be loaded before they can be applied to the detail, and the
// single line is matched to the voucher total first.
QCoro::Task<void> NuevoComprobanteOrigen::preciosTrasElegirFila()
{
    const QPointer<NuevoComprobanteSheetState> estado(&m_state);
    QCoro::Task<void> precios = m_state.cargarSugerenciasPrecioUnitario();
    co_await std::move(precios);
    if (!estado)
        co_return;
    estado->sincronizarLineaUnicaDesdeTotalComprobante();
    estado->aplicarSugerenciasPrecioUnitarioEnDetalle();
}

QString NuevoComprobanteOrigen::notaCorte() const
{
    return m_cortada > 0 ? QStringLiteral("primeros %1").arg(m_cortada) : QString();
}

// ---- the search ----

void NuevoComprobanteOrigen::setBusqueda(const QString &t)
{
    // Setting the same text again must not restart the pause or make a running search stale.
    if (t == m_busqueda)
        return;
    m_busqueda = t;
    // The answer to an older text is stale.
    ++m_generacion;
    // A window suggestion that was under way will now find the counter changed and leave before
    // lowering its own flag, so it is lowered here.
    m_cargandoVentana = false;
    // Below two characters no search is made, so old results go at once. With longer text they
    // stay on screen until the new answer replaces them.
    if (m_busqueda.trimmed().size() < 2) {
        m_buscandoLibro = false;
        if (m_resultadosBusqueda.isEmpty() == false)
            m_resultadosBusqueda.clear();
    }
    // The search waits for a pause in typing. buscarAhora reads the text when the timer fires, so
    // it searches for what is in the box at that moment.
    m_pausa->start(kPausaBusqueda, [this] { buscarAhora(); });
    emit changed();
}

bool NuevoComprobanteOrigen::busquedaPorNumero() const
{
    return numeroDesdeBusqueda(m_busqueda).has_value();
}

QString NuevoComprobanteOrigen::pistaBusqueda() const
{
    return busquedaPorNumero() ? QStringLiteral("Mín. 2 dígitos · filtra al escribir (118, 1180…) · todo el libro")
                               : QStringLiteral("Mín. 2 caracteres · RUC o razón social · acotado a la ventana de fechas");
}

// Checks the length again because the timer also runs for short texts. The current counter goes
// along with the text, letting buscar recognise later that it was overtaken.
void NuevoComprobanteOrigen::buscarAhora()
{
    const QString t = m_busqueda.trimmed();
    if (t.size() < 2) {
        m_resultadosBusqueda.clear();
        m_buscandoLibro = false;
        emit changed();
        return;
    }
    startDetached(buscar(t, m_generacion), QStringLiteral("comprobante: búsqueda en el libro"));
}

// Searches in one of two modes. A voucher number is looked up in the whole book, without currency
// or dates; other text is limited to the expense's currency and the window. The text is taken by
// value because the coroutine outlives the call that started it.
QCoro::Task<void> NuevoComprobanteOrigen::buscar(QString t, int generacion)
{
    const AliveGuard alive(this);
    const bool porNumero = numeroDesdeBusqueda(t).has_value();
    const std::optional<GastoPendiente> base = m_state.gastoPrincipal();
    // Supplier mode needs the dates, so the window is settled first, without showing the loading
    // flag.
    if (base && !porNumero) {
        co_await asegurarVentanaSugerida(false);
        if (!alive)
            co_return;
    }
    ContabilidadRepository *conta = m_state.dependencias().contabilidad;
    // The check comes before the busy flag is raised, so a search already overtaken during the
    // wait does not show itself as running.
    if (!conta || generacion != m_generacion)
        co_return;
    m_buscandoLibro = true;
    emit changed();
    std::optional<QString> moneda;
    std::optional<QString> desde;
    std::optional<QString> hasta;
    if (!porNumero) {
        if (base)
            moneda = base->moneda;
        desde = m_desde;
        hasta = m_hasta;
    }
    const std::function<QCoro::Task<QList<QJsonObject>>()> work = [conta, t, moneda, desde, hasta] {
        return conta->buscarComprasLibro(kLimiteBusqueda, t, moneda, desde, hasta);
    };
    const OperationOutcome<QList<QJsonObject>> r = co_await leerOrigen<QList<QJsonObject>>(this, work);
    // An answer is used only if neither the counter nor the text has changed since. Otherwise it
    // leaves the results as they are.
    if (!alive || r.stopped() || generacion != m_generacion || m_busqueda.trimmed() != t)
        co_return;
    m_buscandoLibro = false;
    if (!r.done()) {
        m_resultadosBusqueda.clear();
        emit changed();
        decir(Tono::error, r.error);
        co_return;
    }
    // Measured before the local filters, since the limit applies to what the repository returned.
    // The shown count can therefore be lower than the limit while the note still appears.
    m_cortada = r.value->size() >= kLimiteBusqueda ? kLimiteBusqueda : 0;
    const QList<QJsonObject> filas = porNumero ? *r.value : filtrarPorVentana(*r.value);
    // In supplier mode the prefix filter lets the rows through unchanged; the exclusions apply in
    // both modes.
    m_resultadosBusqueda = filtrarPorEconomico(filtrarPrefijoNumero(filas, t));
    emit changed();
}

// ---- what the panel lists ----

ContextoScore NuevoComprobanteOrigen::contextoScore() const
{
    // Takes a snapshot of the form as it stands, so the same row can score differently after the
    // RUC, series, number or amount changes. Without a main expense its currency and date keep
    // their defaults.
    ContextoScore c;
    c.monedaSheet = m_state.moneda();
    if (const std::optional<GastoPendiente> &g = m_state.gastoPrincipal()) {
        c.monedaGasto = g->moneda;
        c.fechaGasto = g->fechaGasto;
    }
    c.pagado = m_state.pagadoSeleccionado();
    c.hoy = ahora().date();
    c.ruc = m_state.ruc();
    c.pesos = m_pesos;
    c.serie = m_state.serie();
    c.numero = m_state.numero();
    return c;
}

// Chooses the rows by the length of the trimmed search text: none gives the suggestions, one
// character gives nothing, two or more give the search results. Search results are scored again on
// each call with the current form, while the suggestions keep the order from loading. The selected
// row is added on top if missing.
QList<QJsonObject> NuevoComprobanteOrigen::comprasLibroFiltradas() const
{
    const qsizetype n = m_busqueda.trimmed().size();
    if (n == 1)
        return {};
    const ContextoScore c = contextoScore();
    QList<QJsonObject> filas = n == 0 ? m_comprasSugeridas : ordenarComprasPorMatch(m_resultadosBusqueda, c);
    return insertarSeleccionadaSiFalta(std::move(filas), m_state.compraLibroSel(), c);
}

bool NuevoComprobanteOrigen::isCompraSel(const QJsonObject &fila) const
{
    const std::optional<QJsonObject> &sel = m_state.compraLibroSel();
    return sel && esMismaCompra(*sel, fila);
}

// Shows the list area as soon as there is something to say in it, including a search still running
// or a lone selection. Without a main expense it stays hidden.
bool NuevoComprobanteOrigen::mostrarResultados() const
{
    return m_state.gastoPrincipal()
           && (!m_comprasVentana.isEmpty() || m_busqueda.trimmed().size() >= 2 || m_buscandoLibro
               || m_state.compraLibroSel());
}

QString NuevoComprobanteOrigen::encabezadoResultados() const
{
    return m_busqueda.trimmed().size() < 2 ? QStringLiteral("Sugerencias") : QStringLiteral("Coincidencias");
}

QString NuevoComprobanteOrigen::contadorResultados() const
{
    const qsizetype n = m_busqueda.trimmed().size();
    if (n == 1)
        return QStringLiteral("…");
    QString cuenta;
    if (n == 0 && m_comprasSugeridas.isEmpty() && !m_comprasVentana.isEmpty())
        cuenta = QStringLiteral("%1 en el rango").arg(m_comprasVentana.size());
    else
        cuenta = QStringLiteral("%1 resultado(s)").arg(comprasLibroFiltradas().size());
    const QString corte = notaCorte();
    return corte.isEmpty() ? cuenta : cuenta + QStringLiteral(" · ") + corte;
}

// An empty answer means no message is needed, either because there are rows or because a search is
// still running.
QString NuevoComprobanteOrigen::mensajeResultados() const
{
    const qsizetype n = m_busqueda.trimmed().size();
    if ((m_buscandoLibro && n >= 2) || !comprasLibroFiltradas().isEmpty())
        return {};
    if (n == 1)
        return QStringLiteral("Escribí al menos 2 caracteres para buscar por RUC o razón social (dentro de la ventana de fechas).");
    if (n == 0) {
        return !m_comprasSugeridas.isEmpty() || m_comprasVentana.isEmpty()
                   ? QStringLiteral("No hay coincidencias con ese texto.")
                   : QStringLiteral("No hay sugerencias automáticas en el rango. Usá el buscador arriba o ampliá las fechas.");
    }
    return QStringLiteral("Sin resultados en la ventana para ese texto. Revisá fechas o que el comprobante esté cargado en SIRE.");
}

bool NuevoComprobanteOrigen::mostrarAvisoSinFilas() const
{
    // The notice waits until the book has been asked and nothing is loading, since
    // m_libroConsultado is already set when the query starts.
    return !mostrarResultados() && m_libroConsultado && !m_cargandoLibro && !m_cargandoVentana;
}

// Copies a book row into the form and makes it the selection, whether chosen by the user or by the
// automatic selection. Rows already used are refused here as well, so callers need not filter
// them. The fields are written directly and announced once at the end, so listeners see the
// finished form.
void NuevoComprobanteOrigen::aplicarCompraDelLibro(const QJsonObject &fila)
{
    if (yaFueRendido(fila))
        return;
    QJsonObject sel = fila;
    if (!sel.contains(QStringLiteral("__match_score")))
        sel.insert(QStringLiteral("__match_score"), scoreCompra(sel, contextoScore()));
    NuevoComprobanteSheetState &s = m_state;
    s.m_compraLibroSel = sel;
    s.m_tipo = tipoDesdeCodigo(texto(fila, QStringLiteral("tipo")));
    s.m_serie = texto(fila, QStringLiteral("serie"));
    s.m_numero = texto(fila, QStringLiteral("numero"));
    s.m_fechaEmision = parseFecha(fila.value(QStringLiteral("fecha_emision")), ahora()).date();
    const QString moneda = texto(fila, QStringLiteral("moneda")).toUpper();
    s.m_moneda = moneda.isEmpty() ? QStringLiteral("PEN") : moneda;
    // A total that cannot be read becomes zero, so the total of a previously applied row does not
    // linger.
    s.setTotal(parseMonto(texto(fila, QStringLiteral("total"))).value_or(Decimal()));
    const QString ruc = texto(fila, QStringLiteral("ruc_proveedor"));
    const QString ruc11 = normalizarRucPeru11Digits(ruc);
    // The normalised RUC is preferred, but one that does not normalise is kept as written instead
    // of being lost.
    s.m_ruc = ruc11.isEmpty() ? ruc : ruc11;
    s.m_razonSocial = normalizarRazonSocialProveedor(texto(fila, QStringLiteral("razon_social_proveedor")));
    s.m_rucClienteDocumento = texto(fila, QStringLiteral("ruc_contribuyente"));
    m_buscandoLibro = false;
    // Stops a search still waiting for its pause, so that it does not start after the choice has
    // been made.
    m_pausa->cancel();
    // The single line takes the new total now, so the form is consistent at once;
    // preciosTrasElegirFila repeats this after the prices arrive.
    s.sincronizarLineaUnicaDesdeTotalComprobante();
    startDetached(preciosTrasElegirFila(), QStringLiteral("comprobante: precios de la fila del libro"));
    s.aplicarSugerenciaDescripcionDesdeGastoSiAplica();
    emit changed();
    emit s.changed();
    // Must follow the assignment of the selection, because the coroutine reads the chosen row from
    // the state when it starts.
    startDetached(adjuntarCapturaDelComprobanteSel(), QStringLiteral("comprobante: captura de la fila del libro"));
}

// ---- the captured voucher ----

QCoro::Task<void> NuevoComprobanteOrigen::adjuntarCapturaDelComprobanteSel()
{
    // Looks for a captured file of the selected row and attaches it to the form. The steps are:
    // find the capture, fetch its bytes, attach, then extract the detail items. Because each read
    // can take a while, the selection is compared with the starting row before anything is
    // written.
    NuevoComprobanteSheetState &s = m_state;
    const std::optional<QJsonObject> sel = s.compraLibroSel();
    ServiciosRepository *servicios = s.dependencias().servicios;
    if (!sel || s.entrada().soloLectura || s.entrada().comprobanteBorradorId || !servicios)
        co_return;
    const bool adjuntoDeCaptura = s.m_idCapturaAdjunta.has_value();
    // A file id without a capture id means the attachment did not come from here, so it is left
    // alone. An attachment that did come from a capture may be replaced.
    if (nuevo_comprobante_ids::positivo(s.m_idArchivo) && !adjuntoDeCaptura)
        co_return;
    const std::optional<qint64> idRowFila = enteroLibro(*sel, QStringLiteral("id_row"));
    // Choosing the same row again does not fetch the same capture twice.
    if (idRowFila && idRowFila == m_idRowSireCaptura && nuevo_comprobante_ids::positivo(s.m_idArchivo))
        co_return;
    const QString serie = texto(*sel, QStringLiteral("serie"));
    const QString numero = texto(*sel, QStringLiteral("numero"));
    if (serie.isEmpty() || numero.isEmpty())
        co_return;
    const AliveGuard alive(this);
    ServiciosApi *api = &servicios->api();
    std::optional<QJsonObject> captura;
    // The row id is the more direct key and is tried first. The search by type, series and number
    // follows only when that read succeeded without a matching capture, or when the row has no
    // positive id.
    if (idRowFila && *idRowFila >= 1) {
        ComprobantesCapturaFiltro filtro;
        filtro.idSireRow = idRowFila;
        const std::function<QCoro::Task<QList<QJsonObject>>()> work = [api, filtro] {
            return api->listarComprobantesCaptura(filtro);
        };
        const OperationOutcome<QList<QJsonObject>> r = co_await leerOrigen<QList<QJsonObject>>(this, work);
        if (!alive || !r.done())
            co_return;
        // The answer is matched against the selected row again instead of taking its first entry.
        captura = capturaQueCoincideConFilaSire(*r.value, *sel);
    }
    if (!captura) {
        ComprobantesCapturaFiltro filtro;
        filtro.tipo = texto(*sel, QStringLiteral("tipo"));
        filtro.serie = serie;
        filtro.numero = numero;
        const std::function<QCoro::Task<QList<QJsonObject>>()> work = [api, filtro] {
            return api->listarComprobantesCaptura(filtro);
        };
        const OperationOutcome<QList<QJsonObject>> r = co_await leerOrigen<QList<QJsonObject>>(this, work);
        if (!alive || r.stopped())
            co_return;
        if (r.done())
            captura = capturaQueCoincideConFilaSire(*r.value, *sel);
    }
    // Another row was chosen meanwhile.
    if (!s.compraLibroSel() || !esMismaCompra(*s.compraLibroSel(), *sel))
        co_return;
    if (!captura) {
        // The form may still hold the capture of the row chosen before. It is removed, since it
        // documents another purchase, and the detail no longer counts as taken from a document.
        // Attachments from elsewhere are not touched.
        if (s.m_idCapturaAdjunta) {
            s.m_idArchivo.reset();
            s.m_nombreArchivo.reset();
            s.m_archivoBytes.clear();
            s.m_idCapturaAdjunta.reset();
            s.m_detalleDesdeDocumento = false;
            m_idRowSireCaptura = idRowFila;
            emit s.changed();
        }
        co_return;
    }
    const std::optional<qint64> idArchivo = enteroLibro(*captura, QStringLiteral("id_archivo"));
    const std::optional<qint64> idCaptura = enteroLibro(*captura, QStringLiteral("id_captura"));
    if (!nuevo_comprobante_ids::positivo(idArchivo))
        co_return;
    std::optional<QByteArray> bytes;
    // The capture's own photo is tried first. The stored file is downloaded only if that gave no
    // bytes.
    if (nuevo_comprobante_ids::positivo(idCaptura)) {
        const qint64 id = *idCaptura;
        const std::function<QCoro::Task<std::optional<QByteArray>>()> work = [api, id] {
            return api->descargarFotoComprobanteCaptura(id);
        };
        const OperationOutcome<std::optional<QByteArray>> r = co_await leerOrigen<std::optional<QByteArray>>(this, work);
        if (!alive)
            co_return;
        if (r.done())
            bytes = *r.value;
    }
    if ((!bytes || bytes->isEmpty()) && s.dependencias().api) {
        ComprobantesApi *capi = s.dependencias().api;
        const qint64 id = *idArchivo;
        const std::function<QCoro::Task<std::optional<QByteArray>>()> work = [capi, id] {
            return capi->downloadArchivo(id);
        };
        const OperationOutcome<std::optional<QByteArray>> r = co_await leerOrigen<std::optional<QByteArray>>(this, work);
        if (!alive)
            co_return;
        if (r.done())
            bytes = *r.value;
    }
    // Checked a second time because the downloads above are further waits in which another row may
    // have been chosen.
    if (!s.compraLibroSel() || !esMismaCompra(*s.compraLibroSel(), *sel))
        co_return;
    // A file above the ceiling is neither kept nor sent on.
    if (bytes && bytes->size() > s.dependencias().maxBytesAdjunto)
        bytes.reset();
    // Nor is a picture whose header declares more pixels than any is decoded at.
    if (bytes) {
        if (const std::optional<QString> problema = pictureCeilingProblem(*bytes)) {
            decir(Tono::error, *problema);
            bytes.reset();
        }
    }
    // The file id is attached even when the bytes are absent or were dropped, so the voucher stays
    // linked to its file and only the preview is missing. The row id and capture id are remembered
    // for the checks at the start of this method.
    s.m_idArchivo = idArchivo;
    s.m_nombreArchivo = QStringLiteral("Comprobante adjunto");
    s.m_archivoBytes = bytes.value_or(QByteArray());
    m_idRowSireCaptura = idRowFila;
    s.m_idCapturaAdjunta = idCaptura;
    emit s.changed();
    // The extracted items are judged against the total of the book row, not against one read from
    // the picture.
    if (bytes && !bytes->isEmpty())
        co_await aplicarItemsDesdeBytesCaptura(*bytes, parseMonto(texto(*sel, QStringLiteral("total"))));
}

// Takes only the detail items from the capture; type, number, supplier and total stay as the book
// row gave them. A failed extraction is silent, because the file is already attached and the form
// is usable without it.
QCoro::Task<void> NuevoComprobanteOrigen::aplicarItemsDesdeBytesCaptura(QByteArray bytes, std::optional<Decimal> total)
{
    ComprobantesApi *api = m_state.dependencias().api;
    if (!api)
        co_return;
    const AliveGuard alive(this);
    const QString nombre = nombreArchivoCapturaParaExtraer(bytes);
    const std::function<QCoro::Task<QJsonObject>()> work = [api, bytes, nombre] {
        return api->extraerArchivo(bytes, nombre);
    };
    const OperationOutcome<QJsonObject> r = co_await leerOrigen<QJsonObject>(this, work);
    if (!alive || !r.done())
        co_return;
    aplicarItemsExtraidosSiUsables(*r.value, total);
}

// ---- extraction ----

void NuevoComprobanteOrigen::setRecorteActivo(bool on)
{
    if (m_recorteActivo == on)
        return;
    m_recorteActivo = on;
    emit changed();
}

// Returns the message to show, or nothing when the size is within the limit; a file of exactly the
// maximum passes.
std::optional<QString> NuevoComprobanteOrigen::problemaTamano(qint64 bytes) const
{
    const qint64 max = m_state.dependencias().maxBytesAdjunto;
    if (bytes <= max)
        return std::nullopt;
    const double mb = double(max) / (1024.0 * 1024.0);
    // Picks a readable unit: 10485760 bytes gives "10 MB", 1572864 gives "1.5 MB" and 524288 gives
    // "512 KB".
    const QString limite = mb >= 1 ? QStringLiteral("%1 MB").arg(QString::number(mb, 'f', mb == std::floor(mb) ? 0 : 1))
                                   : QStringLiteral("%1 KB").arg(QString::number(std::ceil(double(max) / 1024.0), 'f', 0));
    return QStringLiteral("El archivo supera el tamaño máximo de %1.").arg(limite);
}

// Extracts data from a file the user supplied and fills the form with it. Despite the name, the
// file itself is not attached here, as the closing message tells the user. A second call during an
// extraction is ignored.
QCoro::Task<void> NuevoComprobanteOrigen::extraerYAdjuntarArchivo(QByteArray bytes, QString nombre)
{
    ComprobantesApi *api = m_state.dependencias().api;
    if (!api || m_extrayendo)
        co_return;
    if (const std::optional<QString> p = problemaTamano(bytes.size())) {
        decir(Tono::error, *p);
        co_return;
    }
    const AliveGuard alive(this);
    m_extrayendo = true;
    emit changed();
    emit m_state.changed();
    const std::function<QCoro::Task<QJsonObject>()> work = [api, bytes, nombre] {
        return api->extraerArchivo(bytes, nombre);
    };
    const OperationOutcome<QJsonObject> r = co_await leerOrigen<QJsonObject>(this, work);
    if (!alive)
        co_return;
    // Lowered before the outcome is examined, so a stopped or failed extraction also lets the user
    // try again.
    m_extrayendo = false;
    emit changed();
    emit m_state.changed();
    if (r.stopped())
        co_return;
    // An answer without fields counts as a failure, since applying it would blank the type, series
    // and number for nothing.
    if (!r.done() || r.value->isEmpty()) {
        QString t = QStringLiteral("No pude extraer datos del archivo.");
        if (!r.done())
            t += QLatin1Char(' ') + r.error;
        decir(Tono::error, t);
        co_return;
    }
    // The header goes first because the items are built according to the voucher type it sets.
    aplicarDatosExtraidos(*r.value);
    // A selected book row supplies the total for checking the items; without one, no total is
    // passed.
    std::optional<Decimal> total;
    if (m_state.compraLibroSel())
        total = parseMonto(texto(*m_state.compraLibroSel(), QStringLiteral("total")));
    aplicarItemsExtraidosSiUsables(*r.value, total);
    decir(Tono::exito, QStringLiteral("Datos extraídos correctamente. Usa la sección Comprobante adjunto para subir el archivo si lo deseas."));
    // Runs last and detached: it needs the RUC just written, and the user need not wait for the
    // name.
    startDetached(enriquecerRazonSocialTrasExtraccion(), QStringLiteral("comprobante: razón social"));
}

// Follows two rules. Type, series, number and both RUCs are overwritten even when the extraction
// has none, so remains of another voucher do not stay. Date, currency, total, name and description
// change only when a value was read.
void NuevoComprobanteOrigen::aplicarDatosExtraidos(const QJsonObject &r)
{
    NuevoComprobanteSheetState &s = m_state;
    s.m_tipo = tipoDesdeTextoExtraido(texto(r, QStringLiteral("tipo")));
    s.m_serie = texto(r, QStringLiteral("serie"));
    s.m_numero = texto(r, QStringLiteral("numero"));
    QJsonValue fecha = r.value(QStringLiteral("fecha_emision"));
    if (fecha.toVariant().toString().trimmed().isEmpty())
        fecha = r.value(QStringLiteral("fecha"));
    if (!fecha.toVariant().toString().trimmed().isEmpty())
        s.m_fechaEmision = parseFecha(fecha, ahora()).date();
    const QString moneda = texto(r, QStringLiteral("moneda")).toUpper();
    if (!moneda.isEmpty())
        s.m_moneda = moneda;
    QString totalTexto = texto(r, QStringLiteral("total"));
    if (totalTexto.isEmpty())
        totalTexto = texto(r, QStringLiteral("monto"));
    const std::optional<Decimal> total = parseMonto(totalTexto);
    // Zero or negative totals are ignored, so the amount in the form and its single line stay as
    // they were.
    if (total && *total > Decimal()) {
        s.setTotal(*total);
        s.sincronizarLineaUnicaDesdeTotalComprobante();
    }
    s.m_ruc = texto(r, QStringLiteral("ruc_emisor"));
    s.m_rucClienteDocumento = texto(r, QStringLiteral("ruc_cliente"));
    const QString razon = texto(r, QStringLiteral("razon_social_emisor"));
    if (!razon.isEmpty())
        s.m_razonSocial = razon;
    const QString descripcion = texto(r, QStringLiteral("descripcion"));
    // The description fills only a lone line that is still blank, so text the user wrote and
    // details of several lines are preserved.
    if (!descripcion.isEmpty() && s.m_detalle.size() == 1 && s.m_detalle.first().descripcion.trimmed().isEmpty())
        s.m_detalle.first().descripcion = descripcion;
    emit s.changed();
}

// Replaces the detail with the extracted items if they pass itemsDetalleUsables, and returns true
// only when it did. On false the existing lines are unchanged.
bool NuevoComprobanteOrigen::aplicarItemsExtraidosSiUsables(const QJsonObject &r, std::optional<Decimal> total)
{
    const QList<ItemDetalleExtraido> items = parseItemsDetalleExtraidos(r.value(QStringLiteral("items")));
    if (!itemsDetalleUsables(items, total))
        return false;
    QList<QJsonObject> filas;
    for (const ItemDetalleExtraido &it : items) {
        const QString unitario = it.precioUnitario.toString(2);
        const QString importe = it.importe.toString(2);
        // The unit price and the amount are each written under two keys, so the item has either
        // spelling available when the draft lines are built. Quantities keep three decimals and
        // money two.
        filas.append(QJsonObject{{QStringLiteral("descripcion"), it.descripcion},
                                 {QStringLiteral("cantidad"), it.cantidad.toString(3)},
                                 {QStringLiteral("unidad"), it.unidad},
                                 {QStringLiteral("precio_unitario"), unitario},
                                 {QStringLiteral("unitario"), unitario},
                                 {QStringLiteral("total"), importe},
                                 {QStringLiteral("importe"), importe}});
    }
    NuevoComprobanteSheetState &s = m_state;
    QList<NuevoComprobanteLinea> lineas =
        s.draftsDesdeLineasDetalleYItems({}, filas, comprobanteTipoLlevaIgv(s.m_tipo), std::nullopt, std::nullopt);
    if (lineas.isEmpty())
        return false;
    // Marks the detail as coming from a document, which keeps
    // prefillDetalleDesdeComprobanteExistente from replacing it later.
    s.m_detalleDesdeDocumento = true;
    s.reemplazarDetalleItems(std::move(lineas));
    return true;
}

// Finds a supplier's name in book rows with the same RUC. Rows for the voucher in the form come
// first, then those whose issue date text is later, and the first row with a usable name wins. No
// RUC, no repository or a failed read gives no name.
QCoro::Task<std::optional<QString>> NuevoComprobanteOrigen::razonSocialDesdeLibro(QString rucEntrada)
{
    const QString ruc = normalizarRucPeru11Digits(rucEntrada);
    ContabilidadRepository *conta = m_state.dependencias().contabilidad;
    if (ruc.isEmpty() || !conta)
        co_return std::nullopt;
    const std::function<QCoro::Task<QList<QJsonObject>>()> work = [conta, ruc] {
        return conta->buscarComprasLibro(kLimiteRazonSocial, ruc);
    };
    const OperationOutcome<QList<QJsonObject>> r = co_await leerOrigen<QList<QJsonObject>>(this, work);
    if (!r.done())
        co_return std::nullopt;
    const QString serie = m_state.serie().trimmed().toUpper();
    const QString numero = m_state.numero().trimmed();
    QList<std::pair<int, QJsonObject>> puntuadas;
    for (const QJsonObject &f : *r.value) {
        // The search takes free text, so rows whose supplier RUC does not agree are discarded.
        if (!rucLibroSireCoincide(texto(f, QStringLiteral("ruc_proveedor")), ruc))
            continue;
        int p = 0;
        // Series and number weigh the same: a row matching both gets 200, one of them 100, and
        // rows with neither stay at 0 as a fallback.
        if (!serie.isEmpty() && serie == texto(f, QStringLiteral("serie")).toUpper())
            p += 100;
        if (!numero.isEmpty() && numero == texto(f, QStringLiteral("numero")))
            p += 100;
        puntuadas.append({p, f});
    }
    std::stable_sort(puntuadas.begin(), puntuadas.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first > b.first;
        return texto(a.second, QStringLiteral("fecha_emision")) > texto(b.second, QStringLiteral("fecha_emision"));
    });
    for (const auto &[p, f] : puntuadas) {
        const QString nombre = normalizarRazonSocialProveedor(texto(f, QStringLiteral("razon_social_proveedor")));
        if (!nombre.isEmpty())
            co_return nombre;
    }
    co_return std::nullopt;
}

// Completes the supplier name after an extraction that gave a valid RUC but no name. The book is
// asked first and the client lookup only if the book has none.
QCoro::Task<void> NuevoComprobanteOrigen::enriquecerRazonSocialTrasExtraccion()
{
    const QString ruc = m_state.ruc().trimmed();
    static const QRegularExpression once(QStringLiteral("^\\d{11}$"));
    if (!once.match(ruc).hasMatch() || !m_state.razonSocial().trimmed().isEmpty())
        co_return;
    const AliveGuard alive(this);
    std::optional<QString> nombre = co_await razonSocialDesdeLibro(ruc);
    if (!alive)
        co_return;
    if (!nombre && m_state.dependencias().clientes) {
        ClientesRepository *clientes = m_state.dependencias().clientes;
        const std::function<QCoro::Task<RucLookupResult>()> work = [clientes, ruc] { return clientes->lookupByRuc(ruc); };
        const OperationOutcome<RucLookupResult> r = co_await leerOrigen<RucLookupResult>(this, work);
        if (!alive)
            co_return;
        if (r.done() && !r.value->razonSocial.trimmed().isEmpty())
            nombre = r.value->razonSocial.trimmed();
    }
    // The user may have typed during the reads, so the name is written only if the RUC is
    // unchanged and the name is still blank.
    if (!nombre || m_state.ruc().trimmed() != ruc || !m_state.razonSocial().trimmed().isEmpty())
        co_return;
    m_state.m_razonSocial = normalizarRazonSocialProveedor(*nombre);
    emit m_state.changed();
}

// ---- after each load ----

void NuevoComprobanteOrigen::autoselectPagoSugerido()
{
    // A payment already chosen is kept. Otherwise the selected expenses are tried before the
    // initial ones, and the first reference that exists among the loaded payments wins; a
    // reference to a payment not loaded is skipped.
    if (m_state.pagoSel())
        return;
    QList<GastoPendiente> filas = m_state.gastosSeleccionados();
    filas += m_state.entrada().gastosIniciales;
    for (const GastoPendiente &g : filas) {
        if (!nuevo_comprobante_ids::positivo(g.idPagoReferenciaComprobantes))
            continue;
        for (const Pago &p : m_state.pagos()) {
            if (p.idPago == *g.idPagoReferenciaComprobantes) {
                m_state.setPagoSel(p);
                return;
            }
        }
    }
}

// Picks the existing purchase voucher that best serves as the source of the detail for these
// expenses. A voucher must belong to the expenses and contain some detail; among those the highest
// score wins, and on a tie the highest id.
std::optional<QJsonObject> NuevoComprobanteOrigen::elegirComprobantePrefill(const QList<qint64> &ids) const
{
    QList<FilaRendicionFiscal> filas;
    for (const qint64 id : ids) {
        std::optional<GastoPendiente> g = m_state.gastoPendienteParaTotales(id);
        if (!g) {
            for (const GastoPendiente &s : m_state.gastosSeleccionados()) {
                if (s.idGasto == id)
                    g = s;
            }
        }
        if (g)
            filas.append(filaRendicionDesdeGasto(*g, m_state.pagos()));
    }
    // When the first expense is in one of these two modes or has a group, it stands for the whole
    // selection and only it is tested. Otherwise the voucher must belong to every expense row
    // found.
    std::optional<FilaRendicionFiscal> ancla;
    if (!filas.isEmpty()) {
        const FilaRendicionFiscal &f = filas.first();
        if (f.modo() == ComprobanteFiscalFlowMode::paraTodos || f.modo() == ComprobanteFiscalFlowMode::agrupacionLibre
            || nuevo_comprobante_ids::positivo(f.grupo()))
            ancla = f;
    }
    std::optional<QJsonObject> mejor;
    int mejorScore = -1;
    qint64 mejorId = -1;
    for (const QJsonObject &c : m_state.comprobantesExistentes()) {
        QString sentido = texto(c, QStringLiteral("sentido")).toLower();
        // A voucher without a direction is treated as a purchase.
        if (sentido.isEmpty())
            sentido = QStringLiteral("compra");
        if (sentido != QLatin1String("compra"))
            continue;
        const int lineas = c.value(QStringLiteral("detalle_lineas")).toArray().size();
        const int items = c.value(QStringLiteral("items")).toArray().size();
        if (lineas + items == 0)
            continue;
        bool pertenece = true;
        if (ancla) {
            pertenece = cpePerteneceAFila(c, *ancla);
        } else if (!filas.isEmpty()) {
            for (const FilaRendicionFiscal &f : filas)
                pertenece = pertenece && cpePerteneceAFila(c, f);
        } else {
            // When none of the ids could be turned into an expense row, the voucher must at least
            // be linked to each id.
            for (const qint64 id : ids)
                pertenece = pertenece && comprobanteLigaIdGastoCanonico(c, id);
        }
        if (!pertenece)
            continue;
        // A line gives 20, an item 10, and a draft 100 more. A draft with one line scores 120 and
        // so beats a finished voucher with five lines at 100, while seven lines at 140 would beat
        // the draft.
        int score = 20 * lineas + 10 * items;
        if (texto(c, QStringLiteral("estado")).toLower() == QLatin1String("borrador"))
            score += 100;
        const qint64 id = enteroLibro(c, QStringLiteral("id_comprobante")).value_or(0);
        if (score > mejorScore || (score == mejorScore && id > mejorId)) {
            mejor = c;
            mejorScore = score;
            mejorId = id;
        }
    }
    return mejor;
}

// Fills the detail from an existing voucher when the sheet was opened with initial expenses. It
// steps back if the detail already came from a document, so extracted items are not overwritten.
void NuevoComprobanteOrigen::prefillDetalleDesdeComprobanteExistente()
{
    NuevoComprobanteSheetState &s = m_state;
    if (s.m_detalleDesdeDocumento || s.entrada().gastosIniciales.isEmpty())
        return;
    QList<qint64> ids;
    for (const GastoPendiente &g : s.gastosSeleccionados())
        ids.append(g.idGasto);
    if (ids.isEmpty())
        return;
    const std::optional<QJsonObject> c = elegirComprobantePrefill(ids);
    if (!c)
        return;
    const QString tipo = texto(*c, QStringLiteral("tipo")).toLower();
    QList<NuevoComprobanteLinea> lineas =
        s.draftsDesdeLineasDetalleYItems(s.lineasOrdenadasDesdeComprobante(*c), s.itemsOrdenadosDesdeComprobante(*c),
                                         comprobanteTipoLlevaIgv(tipo), std::nullopt, *c);
    if (lineas.isEmpty())
        return;
    // The type is taken over only if the form offers it, so an unknown value does not end up
    // selected.
    for (const auto &par : NuevoComprobanteSheetState::tiposComprobante()) {
        if (par.second == tipo) {
            s.m_tipo = tipo;
            // A type that is operational only is not combined with the book mode, so the sheet
            // moves to scanning.
            if (comprobanteTipoSoloOperativo(tipo) && s.m_modo == NuevoComprobanteModo::libro)
                s.m_modo = NuevoComprobanteModo::escanear;
        }
    }
    s.m_detalleDesdeDocumento = true;
    s.reemplazarDetalleItems(std::move(lineas));
}

void NuevoComprobanteOrigen::precargarMiniaturaBorrador(const QJsonObject &fila)
{
    // Raised before the early return, so a draft without files also makes an older thumbnail load
    // stale.
    const int generacion = ++m_generacionMiniatura;
    QList<QJsonObject> vinculados = m_state.comprobantesExistentes();
    vinculados += m_state.entrada().comprobantes;
    const QList<qint64> ids = idsArchivoAdjuntoCandidatosDesdeComprobante(fila, vinculados);
    if (ids.isEmpty() || !m_state.dependencias().api)
        return;
    // The attachment id at this moment goes along, so the coroutine can tell whether another file
    // was attached meanwhile.
    startDetached(cargarMiniaturaBorrador(ids, m_state.m_idArchivo, generacion),
                  QStringLiteral("comprobante: miniatura del borrador"));
}

QCoro::Task<void> NuevoComprobanteOrigen::cargarMiniaturaBorrador(QList<qint64> ids, std::optional<qint64> idArchivo,
                                                                  int generacion)
{
    const AliveGuard alive(this);
    ComprobantesApi *api = m_state.dependencias().api;
    std::optional<QByteArray> bytes;
    // The first candidate that gives bytes; one that cannot be fetched is skipped.
    for (const qint64 id : ids) {
        const std::function<QCoro::Task<std::optional<QByteArray>>()> work = [api, id] { return api->downloadArchivo(id); };
        const OperationOutcome<std::optional<QByteArray>> r = co_await leerOrigen<std::optional<QByteArray>>(this, work);
        // A stopped operation ends the search, whereas a failed or empty download moves on to the
        // next id.
        if (!alive || r.stopped())
            co_return;
        if (r.done() && *r.value && !(*r.value)->isEmpty()) {
            bytes = *r.value;
            break;
        }
    }
    // No thumbnail is made when there are no bytes, the file is over the size limit, the picture
    // check objects or no generator is installed. The draft then simply has no preview, without a
    // message.
    if (!bytes || bytes->size() > m_state.dependencias().maxBytesAdjunto || pictureCeilingProblem(*bytes) || !miniatura)
        co_return;
    // The callback is copied so that the work does not depend on the member while it runs.
    const std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray)> hacer = miniatura;
    const QByteArray archivo = *bytes;
    const std::function<QCoro::Task<std::optional<QByteArray>>()> work = [hacer, archivo] { return hacer(archivo); };
    const OperationOutcome<std::optional<QByteArray>> r = co_await leerOrigen<std::optional<QByteArray>>(this, work);
    // A newer draft, or another attachment chosen meanwhile, keeps what it shows.
    if (!alive || !r.done() || generacion != m_generacionMiniatura || m_state.m_idArchivo != idArchivo || !*r.value
        || (*r.value)->isEmpty())
        co_return;
    // What is stored here is the generated thumbnail, not the downloaded file, and the attachment
    // id is left unchanged.
    m_state.m_archivoBytes = **r.value;
    emit m_state.changed();
}

namespace nuevo_comprobante_borrador {

// Replaces the voucher with the same id in place, so its position in the list is kept, and appends
// it when the id is new. A row without an id is ignored, since it could not be found again on the
// next update.
void upsertComprobanteEnLista(QList<QJsonObject> &lista, const QJsonObject &fila)
{
    const std::optional<qint64> id = comprobantes_listado::idComprobanteDesdeMap(fila);
    if (!id)
        return;
    for (QJsonObject &c : lista) {
        if (comprobantes_listado::idComprobanteDesdeMap(c) == id) {
            c = fila;
            return;
        }
    }
    lista.append(fila);
}

} // namespace nuevo_comprobante_borrador
