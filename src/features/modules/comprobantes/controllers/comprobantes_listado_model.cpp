/*
 * Loads vouchers, expenses and payments, links vouchers to the expense lines they support, and
 * works out what has been paid, justified and left to justify. Two independent loads fill the row
 * lists; index builders then map ids to row positions, while application lines, voucher assignment
 * and amounts are computed on first request and kept in memos. When rows change, the indexes are
 * rebuilt first and the caches dropped next, because the lazy getters read both. The two loads
 * recheck an alive guard and a generation number after waiting, so a late answer cannot overwrite
 * newer rows.
 */
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_montos_operacion.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace cj = comprobante_json;

namespace {

// Decimal units are ten-thousandths, so 100 of them make one cent. This is the noise floor for
// amounts: what does not exceed it is treated as no amount at all.
const Decimal kCuenta = Decimal::fromUnits(100);         // 0.01
// Floor for deciding that a voucher really concerns an expense, or that a line was really paid.
// Comparisons against it are strict, so 0.50 is still insignificant and 0.51 is not.
const Decimal kSignificativo = Decimal::fromUnits(5000); // 0.50
// Slack of 0.02 allowed between a voucher's declared fiscal total and its "total" field before the
// declared one takes over.
const Decimal kDosCentimos = Decimal::fromUnits(200);

// The comparison is strict: 0.01 does not count and 0.02 does. Negative amounts do not count
// either, so callers fall through to their next source.
bool cuenta(Decimal d)
{
    return d > kCuenta;
}

// Treats an absent id, zero and a negative number alike, as having no id. Most id lookups below
// depend on this test rather than on presence alone.
bool positivo(const std::optional<qint64> &v)
{
    return v && *v > 0;
}

// Turns zero or a negative id into an empty optional, so that callers can go on testing presence
// only.
std::optional<qint64> siPositivo(const std::optional<qint64> &v)
{
    return positivo(v) ? v : std::nullopt;
}

// The choice goes by presence, not by sign: a stored reference of 0 still hides idPagoBorrador.
// Callers that need a usable id therefore pass the result through positivo().
std::optional<qint64> referenciaDe(const GastoPendiente &g)
{
    return g.idPagoReferenciaComprobantes ? g.idPagoReferenciaComprobantes : g.idPagoBorrador;
}

// Trimming and lowering here is what allows the plain comparisons with "borrador" and "confirmado"
// in the rest of the code; reading "estado" directly would miss " Confirmado ".
QString estadoDe(const QJsonObject &c)
{
    return cj::texto(c.value(QStringLiteral("estado"))).trimmed().toLower();
}

// Expects text already normalised by estadoDe(). A voucher in any other state contributes nothing
// to the line amounts that use this test.
bool justifica(const QString &estado)
{
    return estado == QLatin1String("confirmado") || estado == QLatin1String("borrador");
}

// "id_pago" parsed from its text.
std::optional<qint64> idPagoTexto(const QJsonObject &c)
{
    return cj::entero(c.value(QStringLiteral("id_pago")));
}

// Rounding to two decimals first makes the division exact: 12.34 is 123400 units and gives 1234.
// Comparing these integers avoids differences hidden below the cent.
qint64 centavos(Decimal d)
{
    return d.rounded(2).units() / 100;
}

// A row with no "sentido", or with null, counts as a purchase; a row that states a direction must
// say "compra". Purchase rows are the ones offered for assignment to lines.
bool esFilaDeCompra(const QJsonObject &c)
{
    const QJsonValue s = c.value(QStringLiteral("sentido"));
    if (s.isUndefined() || s.isNull())
        return true;
    return cj::texto(s).trimmed().toLower() == QLatin1String("compra");
}

// Group rows carry no flag of their own; they are recognised from the metadata, which also holds
// their payment and their planned expenses.
bool esFilaGrupo(const GastoPendiente &g)
{
    return ComprobanteGrupoAgrupacion::esFilaGrupo(g.metaJson);
}

// What the resolution of a row depends on: the memo keys lines by it.
// Asked several times per row on every rebuild: the ids go in as raw
// 16-bit units (fixed width, so no separators) rather than as digits.
void anadirEntero(QString &k, qint64 v)
{
    // The unsigned cast makes the shift fill with zeros for negative values. The sentinel -1
    // becomes four units of 0xFFFF, as wide as any other id.
    const quint64 u = quint64(v);
    for (int s = 0; s < 64; s += 16)
        k.append(QChar(char16_t((u >> s) & 0xFFFF)));
}

// Four ids take 16 characters and the flag one more, so the variable mode text starts at a fixed
// place and two different rows cannot run together. An absent id is written as -1, and an absent
// mode equals an empty one. If the resolution of a row comes to read another field, that field has
// to enter this key, or rows differing in it will share a memo entry.
QString claveMemo(const GastoPendiente &g)
{
    const QString modo = g.pagoComprobanteModo.value_or(QString());
    QString k;
    k.reserve(34 + modo.size());
    for (const qint64 v : {g.idGasto, g.idAplicacionPago.value_or(-1), g.idPagoReferenciaComprobantes.value_or(-1),
                           g.idPagoBorrador.value_or(-1)})
        anadirEntero(k, v);
    k.append(g.requiereComprobante ? QLatin1Char('1') : QLatin1Char('0'));
    k.append(modo);
    // Metadata enters the key for group rows alone, since it names their payment and expenses.
    // Leaving it out would merge groups whose ids coincide; adding it to every row would serialise
    // JSON on each lookup.
    if (g.metaJson && esFilaGrupo(g))
        k += QLatin1Char('|') + QString::fromUtf8(QJsonDocument(*g.metaJson).toJson(QJsonDocument::Compact));
    return k;
}

// Lower rank first, the first on a tie.
template<typename Rango>
std::optional<QJsonObject> mejorPorRango(const QList<QJsonObject> &filas, Rango rango)
{
    std::optional<QJsonObject> mejor;
    int rangoMejor = 0;
    for (const QJsonObject &f : filas) {
        const int r = rango(f);
        // The first row enters whatever its rank, so the initial 0 in rangoMejor is never
        // compared. With ranks 2, 0, 0 the second row wins, and the strict comparison keeps it
        // against the third.
        if (!mejor || r < rangoMejor) {
            mejor = f;
            rangoMejor = r;
        }
    }
    return mejor;
}

// Keeps the first row of each voucher id, so that a repeated voucher is not added twice to a sum
// or a count. Rows without an id cannot be compared and all stay.
QList<QJsonObject> distintosPorId(const QList<QJsonObject> &filas)
{
    QList<QJsonObject> out;
    QSet<qint64> vistos;
    for (const QJsonObject &f : filas) {
        if (const std::optional<qint64> id = comprobantes_listado::idComprobanteDesdeMap(f)) {
            if (vistos.contains(*id))
                continue;
            vistos.insert(*id);
        }
        out.append(f);
    }
    return out;
}

// Gives 0 to a draft with a file, 1 to a draft without one, 2 to another state with a file and 3
// to another state without. State weighs more than the attachment because its step is 2 against 1.
int rangoAdjuntoVinculado(const QJsonObject &c)
{
    const bool borrador = estadoDe(c) == QLatin1String("borrador");
    const bool adjunto = idArchivoDesdeComprobanteMapCanonico(c).has_value();
    return (borrador ? 0 : 2) + (adjunto ? 0 : 1);
}

// Descriptive fields that may sit on the voucher header or in its expense snapshot. Both
// enrichment steps loop over this list, so a key added here is carried by each of them.
const QString kEconomicos[] = {QStringLiteral("economico_grupo"),      QStringLiteral("servicio_codigo"),
                               QStringLiteral("economico_generica"),   QStringLiteral("economico_especifica"),
                               QStringLiteral("economico_ambito"),     QStringLiteral("ejecutora_nombre"),
                               QStringLiteral("descripcion")};

bool blanco(const QJsonValue &v)
{
    return cj::texto(v).trimmed().isEmpty();
}

// Returns the trimmed text, and an empty optional for blank text, so the optional fields of a
// synthetic expense are absent instead of present and empty.
std::optional<QString> textoNoVacio(const QJsonValue &v)
{
    const QString t = cj::texto(v).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

// --- Row readers -------------------------------------------------------

namespace comprobantes_listado {

// Looks at the first element alone. If that element is not an object the result is empty, even
// when later elements are objects.
std::optional<QJsonObject> primerSnapshotGastoRelacionado(const QJsonObject &comprobante)
{
    const std::optional<QJsonArray> lista = gastosRendicionSnapshotList(comprobante);
    if (!lista || lista->isEmpty() || !lista->first().isObject())
        return std::nullopt;
    return lista->first().toObject();
}

std::optional<std::pair<QString, QString>> splitDescripcionGenericaEspecifica(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Order matters: separators with spaces are tried before bare ones, so a hyphen inside a word
    // does not cut first. "Bienes - Sub-grupo" splits at " - " into "Bienes" and "Sub-grupo";
    // trying "-" on its own first could cut elsewhere in other texts.
    const QString separadores[] = {QStringLiteral(" \u00B7 "), QStringLiteral(" - "), QStringLiteral(" \u2013 "),
                                   QStringLiteral("\u2014"), QStringLiteral("-"), QStringLiteral("\u00B7")};
    for (const QString &sep : separadores) {
        const qsizetype at = t.indexOf(sep);
        // Covers a separator that is missing (-1), opens the text (0) or ends it, where one half
        // would be empty. The search then moves to the next separator, not to a later occurrence
        // of the same one.
        if (at <= 0 || at + sep.size() >= t.size())
            continue;
        const QString generica = t.left(at).trimmed();
        const QString especifica = t.mid(at + sep.size()).trimmed();
        if (!generica.isEmpty() && !especifica.isEmpty())
            return std::make_pair(generica, especifica);
    }
    return std::nullopt;
}

// Starts from the first snapshot entry and fills its blank descriptive fields from the voucher
// header, so the snapshot wins where both have a value. The split of the description comes last,
// when neither source has supplied the generic or the specific part.
std::optional<QJsonObject> snapshotGastoRelacionadoEnriquecido(const QJsonObject &comprobante)
{
    QJsonObject d;
    for (const QString &k : kEconomicos)
        if (comprobante.contains(k) && !blanco(comprobante.value(k)))
            d.insert(k, comprobante.value(k));
    QJsonObject m = primerSnapshotGastoRelacionado(comprobante).value_or(QJsonObject());
    if (!d.isEmpty())
        for (const QString &k : kEconomicos)
            if (blanco(m.value(k)) && d.contains(k))
                m.insert(k, d.value(k));
    // Both fields must be blank before the description is split. If one is already known, it is
    // kept as it is rather than paired with a half guessed from text.
    if (blanco(m.value(QStringLiteral("economico_generica"))) && blanco(m.value(QStringLiteral("economico_especifica"))))
        if (const auto par = splitDescripcionGenericaEspecifica(cj::texto(m.value(QStringLiteral("descripcion"))))) {
            m.insert(QStringLiteral("economico_generica"), par->first);
            m.insert(QStringLiteral("economico_especifica"), par->second);
        }
    // One non-blank value of whatever key is enough to return the map. A map with nothing but
    // blanks is reported as no snapshot, so callers need not inspect it.
    for (auto it = m.constBegin(); it != m.constEnd(); ++it)
        if (!blanco(it.value()))
            return m;
    return std::nullopt;
}

QString textoTablaEconomicoComprobantes(const std::optional<QString> &texto)
{
    const QString t = texto.value_or(QString()).trimmed();
    return t.isEmpty() ? QStringLiteral("—") : t;
}

QString fmtDateDt(const std::optional<QDate> &fecha)
{
    return fecha ? formatAppDate(*fecha) : QStringLiteral("—");
}

// Pads to eight digits: 42 gives "EVE-00000042". A longer id is written whole, since
// rightJustified() does not cut by default.
QString codigoExpedienteEventualPad8(qint64 id)
{
    return QStringLiteral("EVE-") + QString::number(id).rightJustified(8, QLatin1Char('0'));
}

std::optional<qint64> idComprobanteDesdeMap(const QJsonObject &comprobante)
{
    return cj::entero(comprobante.value(QStringLiteral("id_comprobante")));
}

// Searches the header, then the related expenses, then the snapshot, and returns the first
// positive payment. This is wider than idPagoTexto(), which reads the header's "id_pago" and
// nothing else, so the two can disagree on the same voucher.
std::optional<qint64> idPagoDesdeComprobante(const QJsonObject &comprobante)
{
    const auto leer = [](const QJsonObject &m) -> std::optional<qint64> {
        // The second spelling is read when the first gives no number. An "id_pago" that parses to
        // 0 therefore ends the reading of that map with no result, and the search goes on to the
        // next map.
        std::optional<qint64> v = cj::enteroFlexible(m.value(QStringLiteral("id_pago")));
        if (!v)
            v = cj::enteroFlexible(m.value(QStringLiteral("idPago")));
        return siPositivo(v);
    };
    if (const auto v = leer(comprobante))
        return v;
    for (const QJsonObject &m : cj::mapas(comprobante.value(QStringLiteral("gastos_relacionados"))))
        if (const auto v = leer(m))
            return v;
    if (const std::optional<QJsonArray> snapshot = gastosRendicionSnapshotList(comprobante))
        for (const QJsonValue &e : *snapshot)
            if (e.isObject())
                if (const auto v = leer(e.toObject()))
                    return v;
    return std::nullopt;
}

// Answers in two stages. An amount tied to an application or to a payment reference is taken as it
// stands; otherwise the largest amount found in the payments, the row and the voucher snapshots is
// used, with the treasury amount as the last resort.
Decimal pagadoVistaTablaPorGastoYLista(const QList<QJsonObject> &comprobantes, const GastoPendiente &gasto,
                                       const std::optional<QList<Pago>> &pagosParaAplicaciones)
{
    if (gastoEsFilaGrupoAgrupacionLibre(gasto))
        return pagadoFiscalGrupoAgrupacionLibre(gasto, pagosParaAplicaciones.value_or(QList<Pago>()));
    const Decimal m = gasto.montoAplicadoEnPago.value_or(Decimal());
    // A counting amount on a row with its own application ends the search. Going on to the maximum
    // below could replace the share of this application with a larger figure belonging to the
    // whole expense.
    if (positivo(gasto.idAplicacionPago) && cuenta(m))
        return m;
    const std::optional<qint64> r = referenciaDe(gasto);
    if (positivo(r) && cuenta(m))
        return m;
    Decimal s;
    if (pagosParaAplicaciones) {
        const Decimal desdePagos = montoAplicadoEnPagoDesdePagosListCanonico(*pagosParaAplicaciones, gasto.idGasto, r);
        if (cuenta(desdePagos))
            s = desdePagos;
    }
    if (cuenta(m))
        s = std::max(s, m);
    // The row's overall paid figure is considered only when the row points to neither a payment
    // nor an application; for a row standing for one payment it might include others.
    if (!r && !positivo(gasto.idAplicacionPago) && cuenta(gasto.pagado))
        s = std::max(s, gasto.pagado);
    // The snapshots can raise the result but not lower it: with 80.00 found in the payments and
    // 100.00 in a snapshot, the answer is 100.00.
    const Decimal snapshot = maxMontoAplicadoSnapshotParaIdGastoCanonico(comprobantes, gasto.idGasto);
    if (cuenta(snapshot))
        s = std::max(s, snapshot);
    return cuenta(s) ? s : gasto.montoAplicadoTesoreria();
}

// Prefers "total" unless it is negligible or the declared figure exceeds it by more than 0.02.
// With a total of 100.00, a declared 100.02 still gives 100.00, while 100.03 gives 100.03. A
// declared figure below the total does not replace it.
Decimal totalFiscalCabeceraComprobante(const QJsonObject &comprobante)
{
    const Decimal declarado = totalFiscalDeclaradoEnComprobanteCanonico(comprobante);
    const Decimal total = cj::monto(comprobante.value(QStringLiteral("total")));
    if (declarado > total + kDosCentimos || !cuenta(total))
        return declarado;
    return total.rounded(2);
}

// Adds the part of each distinct voucher that is attributable to this expense. Rounding happens
// once, on the sum, so small fractions are not lost voucher by voucher.
Decimal montoRendidoFiscalDesdeListaComprobantes(const QList<QJsonObject> &comprobantes, qint64 idGasto)
{
    Decimal suma;
    for (const QJsonObject &c : distintosPorId(comprobantes))
        suma += fiscalAtribuibleComprobanteAGastoCanonico(c, idGasto);
    return suma.rounded(2);
}

// Counts the vouchers whose attributable part exceeds 0.50.
// montoRendidoFiscalCabecerasAtribuiblesAGasto() applies the same filter, so both speak of the
// same set of vouchers.
int conteoComprobantesConAtribucionFiscalGasto(const QList<QJsonObject> &comprobantes, qint64 idGasto)
{
    int n = 0;
    for (const QJsonObject &c : distintosPorId(comprobantes))
        if (fiscalAtribuibleComprobanteAGastoCanonico(c, idGasto) > kSignificativo)
            ++n;
    return n;
}

// Uses the attributable part just to select vouchers, then adds their full header totals. A
// voucher of 100.00 with 40.00 attributable to the expense adds 100.00 here.
Decimal montoRendidoFiscalCabecerasAtribuiblesAGasto(const QList<QJsonObject> &comprobantes, qint64 idGasto)
{
    Decimal suma;
    for (const QJsonObject &c : distintosPorId(comprobantes))
        if (fiscalAtribuibleComprobanteAGastoCanonico(c, idGasto) > kSignificativo)
            suma += totalFiscalCabeceraComprobante(c);
    return suma.rounded(2);
}

Decimal montoRendidoFiscalPreferidoParaGasto(const QList<QJsonObject> &comprobantes, qint64 idGasto)
{
    const Decimal a = montoRendidoFiscalDesdeListaComprobantes(comprobantes, idGasto);
    if (conteoComprobantesConAtribucionFiscalGasto(comprobantes, idGasto) <= 1)
        return a;
    const Decimal h = montoRendidoFiscalCabecerasAtribuiblesAGasto(comprobantes, idGasto);
    return h > a + kCuenta ? h : a;
}

// Returns the smaller of the two figures, compared in whole cents, so the justified amount cannot
// exceed the paid one: 100.00 paid and 120.00 justified gives 100.00.
Decimal rendidoFiscalCuadreConPagado(Decimal pagado, Decimal rendido)
{
    const Decimal p = pagado.rounded(2);
    const Decimal r = rendido.rounded(2);
    return centavos(r) < centavos(p) ? r : p;
}

Decimal diffPagadoMenosRendidoCentavos(Decimal pagado, Decimal rendido)
{
    const qint64 d = centavos(pagado) - centavos(rendido.rounded(2));
    // A difference of one cent is taken as rounding, and an excess of justification as nothing
    // due. 100.00 against 99.99 gives 0, while 100.00 against 99.98 leaves 2 cents, which is 200
    // units or 0.02.
    if (d <= 1)
        return Decimal();
    return Decimal::fromUnits(d * 100);
}

// Lower is better: draft with a file 0, draft without one 1, confirmed 2, any other state 3. An
// open draft is thus picked for a line ahead of a confirmed voucher, and that choice drives the
// state shown for the line.
int rankComprobantePreferidoLinea(const QJsonObject &comprobante)
{
    const QString estado = estadoDe(comprobante);
    if (estado == QLatin1String("borrador"))
        return idArchivoDesdeComprobanteMapCanonico(comprobante) ? 0 : 1;
    return estado == QLatin1String("confirmado") ? 2 : 3;
}

QString serieNumeroDocComprobante(const QJsonObject &comprobante)
{
    QString s = cj::texto(comprobante.value(QStringLiteral("serie"))).trimmed() + QLatin1Char('-')
                + cj::texto(comprobante.value(QStringLiteral("numero"))).trimmed();
    // Removes the hyphen left hanging when the series or the number is missing: an empty series
    // with number 123 gives "123". When both are missing the result is empty, and textoNumero()
    // turns it into a dash.
    while (s.startsWith(QLatin1Char('-')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('-')))
        s.chop(1);
    return s;
}

} // namespace comprobantes_listado

using namespace comprobantes_listado;

// --- Loads -------------------------------------------------------------

ComprobantesListadoModel::ComprobantesListadoModel(ComprobantesApi &api, ComprobantesGastosFuente &fuente,
                                                   QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_fuente(fuente)
{
}

void ComprobantesListadoModel::setEjecutorasPermitidas(EjecutorasPermitidas permitidas)
{
    // An equal set returns early, which spares rebuilding every line and sends no signal.
    if (permitidas == m_ejecutoras)
        return;
    m_ejecutoras = std::move(permitidas);
    // The lines are cut to the units; the caller reloads to refilter rows.
    reiniciarCaches();
    emit changed();
}

// Both loads run at once and each keeps its own generation, error and loading flag, so one can
// fail or be superseded without disturbing the other.
QCoro::Task<void> ComprobantesListadoModel::cargar()
{
    std::vector<QCoro::Task<void>> cargas;
    cargas.push_back(cargarComprobantes());
    cargas.push_back(cargarGastos());
    co_await whenAll(std::move(cargas));
}

QCoro::Task<void> ComprobantesListadoModel::cargarComprobantes()
{
    // The guard is created before the first wait, because the model can be destroyed while the
    // coroutine is suspended. After a wait, it has to be consulted before any member is read.
    const AliveGuard alive(this);
    // Raising the counter marks earlier loads as superseded. When one of those finishes it sees a
    // different number and leaves without touching the rows or the loading flag, which by then
    // belong to the newer load.
    const quint64 generacion = ++m_generacionComprobantes;
    m_cargandoComprobantes = true;
    m_errorComprobantes.reset();
    // The attachment caches are dropped at the start, not on success, so they are empty even if
    // the load then fails. A download in progress notices the new generation and does not store
    // its bytes.
    m_adjuntosPorArchivo.clear();
    m_adjuntosPorComprobante.clear();
    emit cargaComprobantesIniciada();
    emit changed();
    const std::function<QCoro::Task<ComprobantesListados>()> lectura = [this] {
        return m_api.listar(kLimiteComprobantes);
    };
    const OperationOutcome<ComprobantesListados> r = co_await runOperation<ComprobantesListados>(alive, {}, lectura);
    // The guard must come first in this test: reading m_generacionComprobantes on a destroyed
    // model would be undefined behaviour.
    if (!alive || generacion != m_generacionComprobantes)
        co_return;
    if (r.done()) {
        // The steps from here depend on their order: rows are replaced, indexed, the derived
        // caches dropped and the selection pruned. Pruning looks ids up in the fresh index and may
        // rebuild the lines, so it has to be last.
        m_comprobantes = EjecutoraScope::filtrarComprobantes(r.value->items, m_ejecutoras);
        m_comprobantesCortados = r.value->posiblementeCortado;
        indexarComprobantes();
        reiniciarCaches();
        podarSeleccion();
    } else if (r.failed()) {
        // The rows loaded before stay.
        m_errorComprobantes = r.error;
    }
    // Reached on success, on failure and on an outcome that is neither, so the current load does
    // not leave the flag raised.
    m_cargandoComprobantes = false;
    emit changed();
}

// Results gathered by the concurrent requests of one expense load. The requests share it through a
// shared_ptr, and nothing in the model changes until the whole set has been read.
struct ComprobantesListadoModel::CargaGastos
{
    QList<GastoPendiente> pendientes;
    QList<GastoPendiente> todos;
    QList<PagoConGastosGrupo> agrupados;
    QList<Pago> paraTodos;
    QList<Pago> requieren;
    // Holds the first exception raised by the expense or grouped-payment requests; that one makes
    // the load fail.
    std::exception_ptr fallo;
    // Kept apart from fallo because the plain payment lists are optional: their failure empties
    // them and the load still succeeds.
    bool pagosFallaron = false;
};

// Catches its own exception and records it, so the sibling requests can finish and leerGastos()
// decides afterwards. The flag chooses both what is asked of the source and which list receives
// the answer.
QCoro::Task<void> ComprobantesListadoModel::pedirGastos(std::shared_ptr<CargaGastos> carga, bool pendientes)
{
    try {
        QList<GastoPendiente> filas = co_await m_fuente.listarGastos(pendientes, kLimiteGastos);
        (pendientes ? carga->pendientes : carga->todos) = std::move(filas);
    } catch (...) {
        // Later failures do not replace the first, so the error reported is the one that happened
        // earliest.
        if (!carga->fallo)
            carga->fallo = std::current_exception();
    }
}

QCoro::Task<void> ComprobantesListadoModel::pedirAgrupados(std::shared_ptr<CargaGastos> carga)
{
    try {
        carga->agrupados = co_await m_fuente.listarPagosAgrupados(kLimitePagos);
    } catch (...) {
        if (!carga->fallo)
            carga->fallo = std::current_exception();
    }
}

// The two flags sent to the source are opposites: with paraTodos the call asks for (true, false),
// otherwise for (false, true). A failure is merely noted, and its detail is dropped.
QCoro::Task<void> ComprobantesListadoModel::pedirPagos(std::shared_ptr<CargaGastos> carga, bool paraTodos)
{
    try {
        QList<Pago> pagos = co_await m_fuente.listarPagos(paraTodos, !paraTodos, kLimitePagos);
        (paraTodos ? carga->paraTodos : carga->requieren) = std::move(pagos);
    } catch (...) {
        carga->pagosFallaron = true;
    }
}

// Reads in two stages. The expenses and grouped payments are required and go first; the plain
// payment lists are requested once those have succeeded, so a failed load costs no further
// requests.
QCoro::Task<ComprobantesListadoModel::CargaGastos> ComprobantesListadoModel::leerGastos()
{
    const AliveGuard alive(this);
    auto carga = std::make_shared<CargaGastos>();
    std::vector<QCoro::Task<void>> pedidos;
    pedidos.push_back(pedirGastos(carga, true));
    pedidos.push_back(pedirGastos(carga, false));
    pedidos.push_back(pedirAgrupados(carga));
    co_await whenAll(std::move(pedidos));
    // The model may have gone away during the wait. Throwing stops the second stage, which would
    // otherwise call members of a destroyed object.
    if (!alive)
        throw CancelledException();
    if (carga->fallo)
        std::rethrow_exception(carga->fallo);
    std::vector<QCoro::Task<void>> pagos;
    pagos.push_back(pedirPagos(carga, true));
    pagos.push_back(pedirPagos(carga, false));
    co_await whenAll(std::move(pagos));
    if (!alive)
        throw CancelledException();
    // One failed request discards both lists, including the one that arrived, so later steps do
    // not work from half of the payments. The payments inside the grouped list remain available.
    if (carga->pagosFallaron) {
        // This step failing gives no payments, never a failed load.
        carga->paraTodos.clear();
        carga->requieren.clear();
    }
    // Both batches have been awaited by now, so no request is still writing into the shared object
    // and its lists can be moved out.
    co_return std::move(*carga);
}

QList<Pago> ComprobantesListadoModel::unirPagosPorId(const QList<const QList<Pago> *> &listas,
                                                   const QList<PagoConGastosGrupo> &agrupados)
{
    // The first list's payments by id (a later repeat replaces the earlier in
    // its place), then each later list's and the grouped ones only when new.
    QList<Pago> out;
    // Maps a payment id to its place in the output, which keeps the order of first appearance even
    // when a later repeat replaces the content.
    QHash<qint64, qsizetype> posicion;
    bool primera = true;
    const auto unir = [&](const Pago &p, bool reemplaza) {
        const auto it = posicion.constFind(p.idPago);
        if (it == posicion.cend()) {
            posicion.insert(p.idPago, out.size());
            out.append(p);
        } else if (reemplaza) {
            out[*it] = p;
        }
    };
    // Example: a first list holding 7, 8 and a second version of 7, followed by a list with 7 and
    // 9, gives 7 (second version), 8, 9. The last list's 7 is ignored because replacing is allowed
    // for the first list alone.
    for (const QList<Pago> *lista : listas) {
        for (const Pago &p : *lista)
            unir(p, primera);
        primera = false;
    }
    for (const PagoConGastosGrupo &g : agrupados)
        unir(g.pago, false);
    return out;
}

// Turns a pending expense into one row per application found in the grouped payments: an expense
// applied through 11 and 12 becomes two rows. It reads m_agrupados, m_todos and m_pagos, so
// cargarGastos() must have filled all three before calling it.
QList<GastoPendiente> ComprobantesListadoModel::expandirGastosPorLineaAplicacion(const QList<GastoPendiente> &pendientes) const
{
    struct Par
    {
        const GastoPendiente *linea;
        const Pago *pago;
    };
    // The pairs keep pointers into m_agrupados, which is valid because this method neither changes
    // that list nor keeps the pairs after returning.
    QHash<qint64, QList<Par>> porGasto;
    for (const PagoConGastosGrupo &grupo : m_agrupados)
        for (const GastoPendiente &l : grupo.gastos)
            if (l.requiereComprobante)
                porGasto[l.idGasto].append({&l, &grupo.pago});
    const auto modoDe = [](const Par &p) {
        // The line's own mode wins; the payment's metadata is consulted when the line gives none.
        // Normalising here is what makes the comparison with "para_todos" below reliable.
        QString modo = p.linea->pagoComprobanteModo.value_or(QString()).trimmed().toLower();
        if (modo.isEmpty() && p.pago->metaJson)
            modo = comprobante_json::texto(p.pago->metaJson->value(QStringLiteral("comprobante_modo"))).trimmed().toLower();
        return modo;
    };
    QList<GastoPendiente> out;
    out.reserve(pendientes.size());
    for (const GastoPendiente &g : pendientes) {
        // A row that is already one application line stays as it is.
        const auto it = porGasto.constFind(g.idGasto);
        if (positivo(g.idAplicacionPago) || it == porGasto.cend()) {
            out.append(g);
            continue;
        }
        QList<Par> pares;
        for (const Par &p : *it)
            if (modoDe(p) != QLatin1String("para_todos"))
                pares.append(p);
        // Orders by application id and, when equal, by payment, so the rows do not depend on the
        // order in which grouped payments arrived. A missing application id counts as 0 and goes
        // first.
        std::stable_sort(pares.begin(), pares.end(), [](const Par &a, const Par &b) {
            const qint64 aa = a.linea->idAplicacionPago.value_or(0);
            const qint64 ab = b.linea->idAplicacionPago.value_or(0);
            if (aa != ab)
                return aa < ab;
            return a.linea->idPagoReferenciaComprobantes.value_or(a.pago->idPago)
                   < b.linea->idPagoReferenciaComprobantes.value_or(b.pago->idPago);
        });
        if (pares.isEmpty()) {
            out.append(g);
            continue;
        }
        for (const Par &p : pares)
            out.append(normalizarGastoPagoComprobanteDesdeFuentes(gastoFilaLineaAplicacionComprobantes(g, *p.linea, *p.pago),
                                                                  m_todos, m_pagos));
    }
    return out;
}

QCoro::Task<void> ComprobantesListadoModel::cargarGastos()
{
    const AliveGuard alive(this);
    const quint64 generacion = ++m_generacionGastos;
    m_cargandoGastos = true;
    m_errorGastos.reset();
    emit changed();
    const std::function<QCoro::Task<CargaGastos>()> lectura = [this] { return leerGastos(); };
    const OperationOutcome<CargaGastos> r = co_await runOperation<CargaGastos>(alive, {}, lectura);
    // Same rule as in the voucher load: a destroyed model or a newer expense load makes this
    // answer irrelevant, and the newer load is the one that clears the flag.
    if (!alive || generacion != m_generacionGastos)
        co_return;
    if (r.done()) {
        const CargaGastos &c = *r.value;
        // The cut marks read the rows as they came, before any local filter.
        m_gastosCortados = c.pendientes.size() >= kLimiteGastos || c.todos.size() >= kLimiteGastos;
        m_pagosCortados = c.agrupados.size() >= kLimitePagos || c.paraTodos.size() >= kLimitePagos
                          || c.requieren.size() >= kLimitePagos;

        const QList<GastoPendiente> pendientes = EjecutoraScope::filtrarGastos(c.pendientes, m_ejecutoras);
        const QList<GastoPendiente> todos = EjecutoraScope::filtrarGastos(c.todos, m_ejecutoras);
        // Must be set before merging payments and before expanding rows, as both read the grouped
        // payments already cut to the permitted units.
        m_agrupados = EjecutoraScope::filtrarPagosAgrupados(c.agrupados, m_ejecutoras);

        m_pagos = unirPagosPorId({&c.paraTodos, &c.requieren}, m_agrupados);

        m_todos.clear();
        for (const GastoPendiente &g : todos)
            m_todos.append(normalizarGastoPagoComprobanteDesdeFuentes(g, todos, m_pagos));
        // The pending rows read their mode and payment from every expense.
        QList<GastoPendiente> normalizados;
        normalizados.reserve(pendientes.size());
        for (const GastoPendiente &g : pendientes)
            normalizados.append(normalizarGastoPagoComprobanteDesdeFuentes(g, m_todos, m_pagos));
        // Comes after m_agrupados, m_pagos and m_todos are final, because the expansion normalises
        // each new row against them.
        m_pendientes = expandirGastosPorLineaAplicacion(normalizados);
        // The indexes hold positions in the lists just replaced, so they are rebuilt before the
        // caches are dropped. podarSeleccion() then builds the lines from these new indexes.
        indexarGastos();
        reiniciarCaches();
        podarSeleccion();
    } else if (r.failed()) {
        // A failed expense load empties its rows, while the voucher load keeps the earlier ones.
        // The cut marks go too, since they describe rows that are no longer there. The selection
        // is left alone here and is pruned by the next successful load.
        m_errorGastos = r.error;
        m_pendientes.clear();
        m_todos.clear();
        m_agrupados.clear();
        m_pagos.clear();
        m_gastosCortados = false;
        m_pagosCortados = false;
        indexarGastos();
        reiniciarCaches();
    }
    m_cargandoGastos = false;
    emit changed();
}

// The id and the row are taken by value because the coroutine goes on after the caller's objects
// may be gone. The fresh reading is merged with the row received, and the merged row bearing the
// requested id replaces the loaded one.
QCoro::Task<void> ComprobantesListadoModel::refrescarComprobante(qint64 id, QJsonObject fila)
{
    const AliveGuard alive(this);
    QJsonObject leido;
    try {
        leido = co_await m_api.obtener(id);
    } catch (...) {
        // A background read: its failure says nothing to the user.
        co_return;
    }
    // Nothing may touch the model after the wait without this check; the merge itself uses locals,
    // but the replacement below writes members.
    if (!alive)
        co_return;
    for (const QJsonObject &c : mergeComprobantesPorIdPreferirSegundoCanonico({fila}, {leido}))
        if (idComprobanteDesdeMap(c) == id) {
            reemplazarComprobante(c);
            co_return;
        }
}

// Replaces the first loaded row with the same id. A row without an id, or with one that is not
// loaded, changes nothing and sends no signal, so a voucher that left the list is not added back.
void ComprobantesListadoModel::reemplazarComprobante(const QJsonObject &fila)
{
    const std::optional<qint64> id = idComprobanteDesdeMap(fila);
    if (!id)
        return;
    for (QJsonObject &c : m_comprobantes)
        if (idComprobanteDesdeMap(c) == id) {
            c = fila;
            // The new content may name other expenses, another payment or another application, so
            // every voucher index is rebuilt and not just the row's place.
            indexarComprobantes();
            // The lines stand on the expense lists: only the assignment moves.
            m_asignacionCache.reset();
            // These memos hold answers derived from vouchers. A new memo that reads voucher rows
            // has to be cleared here as well as in reiniciarCaches(), or the screen would keep
            // figures from the replaced row.
            m_memoVinculados.clear();
            m_memoRendidoTabla.clear();
            m_memoPorRendir.clear();
            m_memoMontosFila.clear();
            m_memoComprometido.clear();
            m_memoGastoVinculado.clear();
            m_memoGastoKpi.clear();
            emit changed();
            return;
        }
}

// Returns cached bytes when there are any and downloads otherwise. A reload during the download
// keeps the bytes out of the cache, but the caller still receives them.
QCoro::Task<std::optional<QByteArray>> ComprobantesListadoModel::adjuntoPorArchivo(qint64 idArchivo)
{
    const AliveGuard alive(this);
    if (const auto it = m_adjuntosPorArchivo.constFind(idArchivo); it != m_adjuntosPorArchivo.cend())
        co_return *it;
    // Taken before the wait so it can be compared afterwards: a reload empties the cache, and
    // bytes requested before it must not be put back.
    const quint64 generacion = m_generacionComprobantes;
    std::optional<QByteArray> bytes = co_await m_api.downloadArchivo(idArchivo);
    if (!alive)
        co_return std::nullopt;
    // A failure or an empty answer is asked again next time.
    if (bytes && !bytes->isEmpty() && generacion == m_generacionComprobantes)
        m_adjuntosPorArchivo.insert(idArchivo, *bytes);
    co_return bytes;
}

// A second cache, keyed by voucher, on top of adjuntoPorArchivo(). A hit is returned without
// comparing idArchivo, so an entry stays tied to its voucher until the next voucher load clears
// it.
QCoro::Task<std::optional<QByteArray>> ComprobantesListadoModel::adjuntoPorComprobante(qint64 idComprobante,
                                                                                       qint64 idArchivo)
{
    const AliveGuard alive(this);
    if (const auto it = m_adjuntosPorComprobante.constFind(idComprobante); it != m_adjuntosPorComprobante.cend())
        co_return *it;
    const quint64 generacion = m_generacionComprobantes;
    std::optional<QByteArray> bytes = co_await adjuntoPorArchivo(idArchivo);
    if (!alive)
        co_return std::nullopt;
    if (bytes && !bytes->isEmpty() && generacion == m_generacionComprobantes)
        m_adjuntosPorComprobante.insert(idComprobante, *bytes);
    co_return bytes;
}

// Gathers the positions of vouchers that could concern a line, so callers do not scan every row.
// It is a wider set than the real matches, and each caller still applies its own link test.
QList<int> ComprobantesListadoModel::indicesPosibles(std::optional<qint64> idAplicacion, qint64 idGasto) const
{
    // Vouchers that name no expense are included for every line, because they may be linked
    // through their payment.
    QList<int> out = m_comprobantesSinGasto;
    out += filasDeGasto(m_comprobantesPorGastoNombrado, idGasto);
    if (positivo(idAplicacion))
        out += filasDeGasto(m_comprobantesPorAplicacion, *idAplicacion);
    // A voucher can come from more than one index, so duplicates are removed: 4 from the first, 1
    // and 3 from the second and 3 from the third give 1, 3, 4. Ascending order is also loading
    // order, which settles ties when the best voucher is chosen.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Drops everything computed from the rows but leaves the rows and their own indexes alone. The
// next request rebuilds the lines, so whoever changes the rows must call this before asking for
// any line or amount.
void ComprobantesListadoModel::reiniciarCaches()
{
    ++m_generacionDatos;
    m_memoVinculados.clear();
    m_memoRendidoTabla.clear();
    m_memoPorRendir.clear();
    m_memoMontosFila.clear();
    m_memoComprometido.clear();
    m_memoGastoVinculado.clear();
    m_memoGastoKpi.clear();
    // References returned earlier by lineasAplicacionRequierenComprobante() stop being valid here,
    // and the line indexes below go with the lines they point into.
    m_lineasCache.reset();
    m_lineasPorGasto.clear();
    m_lineasPorAplicacion.clear();
    m_lineasPorPagoOperacion.clear();
    m_memoContexto.clear();
    m_memoPagoOperacion.clear();
    m_memoModo.clear();
    m_asignacionCache.reset();
}

// Rebuilds every voucher index from scratch. The indexes store positions in m_comprobantes, so any
// replacement or reordering of that list calls for running this again.
void ComprobantesListadoModel::indexarComprobantes()
{
    ++m_generacionDatos;
    m_comprobantesCompra.clear();
    m_comprobantesPorId.clear();
    m_comprobantesPorPago.clear();
    m_comprobantesPorAplicacion.clear();
    m_comprobantesPorGastoNombrado.clear();
    m_comprobantesSinGasto.clear();
    m_esCompra.clear();
    for (int i = 0; i < m_comprobantes.size(); ++i) {
        const QJsonObject &c = m_comprobantes[i];
        // Kept parallel to m_comprobantes: the flag at position i belongs to the voucher at
        // position i, and candidate loops read both with the same index.
        m_esCompra.append(esFilaDeCompra(c));
        if (m_esCompra.last())
            m_comprobantesCompra.append(c);
        if (const auto a = idAplicacionColumnaComprobanteCanonico(c); positivo(a))
            m_comprobantesPorAplicacion[*a].append(i);
        // An expense can be named in the row's list, its detail, its related expenses and its
        // snapshot. Collecting the ids in a set enters the voucher once per expense, however many
        // of those places repeat it.
        QSet<qint64> nombrados;
        for (qint64 g : idsGastoListaDesdeComprobanteRowCanonico(c))
            nombrados.insert(g);
        for (const QString &clave : {QStringLiteral("detalle_lineas"), QStringLiteral("gastos_relacionados")})
            for (const QJsonObject &e : cj::mapas(c.value(clave)))
                if (const auto g = cj::enteroFlexible(e.value(QStringLiteral("id_gasto"))); positivo(g))
                    nombrados.insert(*g);
        if (const std::optional<QJsonArray> snapshot = gastosRendicionSnapshotList(c))
            for (const QJsonValue &e : *snapshot)
                if (const auto g = cj::enteroFlexible(e.toObject().value(QStringLiteral("id_gasto"))); positivo(g))
                    nombrados.insert(*g);
        // With no expense found anywhere, the voucher goes to the list that indicesPosibles()
        // offers to all lines; without it such a voucher could not be reached through the expense
        // index.
        if (nombrados.isEmpty())
            m_comprobantesSinGasto.append(i);
        for (qint64 g : std::as_const(nombrados))
            m_comprobantesPorGastoNombrado[g].append(i);
        // When an id is repeated the first row keeps the place, the same choice
        // reemplazarComprobante() makes when it looks for the row to replace.
        if (const std::optional<qint64> id = idComprobanteDesdeMap(c); id && !m_comprobantesPorId.contains(*id))
            m_comprobantesPorId.insert(*id, i);
        // Indexed by the header's own "id_pago". A payment found only in nested entries is not
        // entered here, although idPagoDesdeComprobante() would find it.
        if (const std::optional<qint64> p = idPagoTexto(c))
            m_comprobantesPorPago[*p].append(i);
    }
}

// Maps expenses and applications to positions in both expense lists. Per expense all rows are kept
// in loading order; per application the first row stays. It has to run whenever m_pendientes,
// m_todos or m_pagos is replaced.
void ComprobantesListadoModel::indexarGastos()
{
    m_pendientesPorGasto.clear();
    m_todosPorGasto.clear();
    m_pendientesPorAplicacion.clear();
    m_todosPorAplicacion.clear();
    m_pagosPorId.clear();
    m_pagosAgrupacionLibre.clear();
    for (int i = 0; i < m_pendientes.size(); ++i) {
        m_pendientesPorGasto[m_pendientes[i].idGasto].append(i);
        if (const auto a = m_pendientes[i].idAplicacionPago; a && !m_pendientesPorAplicacion.contains(*a))
            m_pendientesPorAplicacion.insert(*a, i);
    }
    for (int i = 0; i < m_todos.size(); ++i) {
        m_todosPorGasto[m_todos[i].idGasto].append(i);
        if (const auto a = m_todos[i].idAplicacionPago; a && !m_todosPorAplicacion.contains(*a))
            m_todosPorAplicacion.insert(*a, i);
    }
    for (int i = 0; i < m_pagos.size(); ++i) {
        if (!m_pagosPorId.contains(m_pagos[i].idPago))
            m_pagosPorId.insert(m_pagos[i].idPago, i);
        // Free-grouping payments are also kept in a list of their own, so the search for an
        // expense's group runs over these few and not over every payment.
        if (pagoMetaEsModoAgrupacionLibre(&m_pagos[i]))
            m_pagosAgrupacionLibre.append(m_pagos[i]);
    }
}

// Needs the new indexes in place and the caches already dropped, because for expenses it asks for
// the lines and their keys. With nothing selected it does no work and builds no lines.
void ComprobantesListadoModel::podarSeleccion()
{
    // Keys of rows no loaded list holds any more are dropped.
    if (!seleccionComprobantes.isEmpty()) {
        QSet<qint64> quedan;
        for (qint64 id : std::as_const(seleccionComprobantes))
            if (m_comprobantesPorId.contains(id))
                quedan.insert(id);
        seleccionComprobantes = quedan;
    }
    if (!seleccionGastos.isEmpty()) {
        QSet<QString> claves;
        // Selection keys can come from an application line or from a pending row, so the keys of
        // both are collected before any selected one is judged gone.
        for (const GastoPendiente &l : lineasAplicacionRequierenComprobante())
            claves.insert(filaRendicionFiscalParaGasto(l).groupingKey());
        for (const GastoPendiente &g : std::as_const(m_pendientes))
            claves.insert(filaRendicionFiscalParaGasto(g).groupingKey());
        QSet<QString> quedan;
        for (const QString &k : std::as_const(seleccionGastos))
            if (claves.contains(k))
                quedan.insert(k);
        seleccionGastos = quedan;
    }
}

// --- Lines and resolution ------------------------------------------------

const QList<GastoPendiente> &ComprobantesListadoModel::lineasAplicacionRequierenComprobante() const
{
    // Builds the lines on first request and keeps them until reiniciarCaches(). The reference
    // returned points into that cache, so it must not be held across a reload. The line indexes
    // are filled by the same call, which is why other methods ask for the lines before reading an
    // index.
    static const QList<GastoPendiente> kNinguna;
    if (m_lineasCache)
        return *m_lineasCache;
    // Re-entered from the anchor resolver while building: no lines yet.
    if (m_construyendoLineas)
        return kNinguna;
    // Raised around the build because the anchor resolver can come back to this method, for
    // instance through a negative key. Without the flag that would start a second build inside the
    // first and not end.
    m_construyendoLineas = true;
    const BuscarGastoBase ancla = [this](qint64 idGasto) { return gastoAnclaAgregadoParaId(idGasto); };
    QList<GastoPendiente> lineas =
        expandirLineasAplicacionRequierenComprobante(m_ejecutoras, ancla, m_pendientes, m_todos, m_pagos, m_agrupados);
    m_construyendoLineas = false;
    // What was resolved while no lines existed is resolved again with them.
    m_memoContexto.clear();
    m_memoPagoOperacion.clear();
    m_memoModo.clear();
    // Stored before indexing, since indexarLineas() reads the lines through m_lineasCache. The
    // memos are cleared earlier still, so that what the indexing resolves is already computed with
    // no provisional answers around.
    m_lineasCache = std::move(lineas);
    indexarLineas();
    return *m_lineasCache;
}

// Requires m_lineasCache to be filled, as it dereferences it without asking.
void ComprobantesListadoModel::indexarLineas() const
{
    m_lineasPorGasto.clear();
    m_lineasPorAplicacion.clear();
    m_lineasPorPagoOperacion.clear();
    const QList<GastoPendiente> &lineas = *m_lineasCache;
    for (int i = 0; i < lineas.size(); ++i) {
        m_lineasPorGasto[lineas[i].idGasto].append(i);
        if (const auto a = lineas[i].idAplicacionPago; a && !m_lineasPorAplicacion.contains(*a))
            m_lineasPorAplicacion.insert(*a, i);
        // Indexed by the resolved payment, not by the reference stored in the line. A line with no
        // positive payment is left out, so payment sums do not include it.
        if (const auto p = idPagoOperacionDeGasto(lineas[i]); positivo(p))
            m_lineasPorPagoOperacion[*p].append(i);
    }
}

// Works for any index from an id to positions; several callers pass a payment or an application
// rather than an expense. A missing id gives a shared empty list, so looking it up adds no entry.
// The reference lasts until that index is rebuilt.
const QList<int> &ComprobantesListadoModel::filasDeGasto(const QHash<qint64, QList<int>> &indice, qint64 idGasto) const
{
    static const QList<int> kNinguna;
    const auto it = indice.constFind(idGasto);
    return it == indice.cend() ? kNinguna : *it;
}

// Looks in the pending rows, then in all expenses, and finally builds an expense from a purchase
// voucher that names the id. It takes the first row without preferring the one that has no
// application, unlike gastoPendienteParaId().
std::optional<GastoPendiente> ComprobantesListadoModel::gastoPendienteLocalParaId(qint64 idGasto) const
{
    if (const QList<int> &f = filasDeGasto(m_pendientesPorGasto, idGasto); !f.isEmpty())
        return m_pendientes[f.first()];
    if (const QList<int> &f = filasDeGasto(m_todosPorGasto, idGasto); !f.isEmpty())
        return m_todos[f.first()];
    return syntheticGastoPendienteParaId(idGasto);
}

// The sign carries the meaning. Zero or more is an expense id; a negative key stands for a
// payment, an application or an expense and payment pair, tried in that order.
std::optional<GastoPendiente> ComprobantesListadoModel::gastoPendienteParaId(qint64 clave) const
{
    if (clave >= 0) {
        const QList<int> &f = filasDeGasto(m_pendientesPorGasto, clave);
        // A row without an application stands for the whole expense and is preferred; if there is
        // none, the first application row is returned.
        for (int i : f)
            if (!m_pendientes[i].idAplicacionPago)
                return m_pendientes[i];
        if (!f.isEmpty())
            return m_pendientes[f.first()];
        if (const QList<int> &t = filasDeGasto(m_todosPorGasto, clave); !t.isEmpty())
            return m_todos[t.first()];
        return syntheticGastoPendienteParaId(clave);
    }
    const qint64 a = -clave;
    // From 900000000 up, the remainder is a payment: -900000123 asks for the first line of payment
    // 123. If that payment has no line, the number is still tried as an application id.
    if (a >= 900000000 && a - 900000000 > 0)
        if (auto linea = primeraLineaDePagoOperacion(a - 900000000))
            return linea;
    if (const auto it = m_pendientesPorAplicacion.constFind(a); it != m_pendientesPorAplicacion.cend())
        return m_pendientes[*it];
    if (const auto it = m_todosPorAplicacion.constFind(a); it != m_todosPorAplicacion.cend())
        return m_todos[*it];
    // Below 100000 the pair form has no expense part, and from 900000000 up the number belongs to
    // the payment form. Neither can be split, so the search ends.
    if (a < 100000 || a >= 900000000)
        return std::nullopt;
    // The pair is expense times 100000 plus payment: -500042 means expense 5 and payment 42. The
    // form leaves five digits for the payment, and application ids were tried first, so an
    // application numbered 500042 would win.
    const qint64 g = a / 100000;
    const qint64 p = a % 100000;
    for (int i : filasDeGasto(m_pendientesPorGasto, g))
        if (m_pendientes[i].idPagoReferenciaComprobantes == p)
            return m_pendientes[i];
    for (int i : filasDeGasto(m_todosPorGasto, g))
        if (m_todos[i].idPagoReferenciaComprobantes == p)
            return m_todos[i];
    const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();
    // The lines are tried last and accept the resolved payment as well as the stored reference,
    // which covers lines whose payment comes from the context or the grouped lists.
    for (int i : filasDeGasto(m_lineasPorGasto, g))
        if (lineas[i].idPagoReferenciaComprobantes == p || idPagoOperacionDeGasto(lineas[i]) == p)
            return lineas[i];
    return std::nullopt;
}

// Reads text keys whose prefix tells the form: an application, a payment, a payment with a group,
// an expense with a payment, or an expense alone. Unknown prefixes and parts that are not positive
// numbers give no result.
std::optional<GastoPendiente> ComprobantesListadoModel::gastoPendienteParaClave(const QString &clave) const
{
    const QString k = clave.trimmed();
    // Reads the characters from desde up to hasta, or to the end when hasta is negative. Text that
    // is not entirely a number, zero and negative values are all rejected, so the branches below
    // can use the id as it comes.
    const auto numero = [&](qsizetype desde, qsizetype hasta = -1) -> std::optional<qint64> {
        bool ok = false;
        const qint64 v = (hasta < 0 ? k.mid(desde) : k.mid(desde, hasta - desde)).toLongLong(&ok);
        return ok && v > 0 ? std::optional<qint64>(v) : std::nullopt;
    };
    if (k.startsWith(QLatin1String("ap:"))) {
        const auto a = numero(3);
        if (!a)
            return std::nullopt;
        // Loaded rows are tried first, the pending ones ahead of the full list. Only then is the
        // application looked up among the lines and grouped payments, where a row may have to be
        // built.
        if (const auto it = m_pendientesPorAplicacion.constFind(*a); it != m_pendientesPorAplicacion.cend())
            return m_pendientes[*it];
        if (const auto it = m_todosPorAplicacion.constFind(*a); it != m_todosPorAplicacion.cend())
            return m_todos[*it];
        return lineaAplicacionPorIdAplicacion(*a);
    }
    if (k.startsWith(QLatin1String("pago:"))) {
        const auto p = numero(5);
        return p ? primeraLineaDePagoOperacion(*p) : std::nullopt;
    }
    if (k.startsWith(QLatin1String("gr:"))) {
        // The search starts after the prefix, so it finds the second colon: "gr:12:3" gives
        // payment 12 and group 3.
        const qsizetype dos = k.indexOf(QLatin1Char(':'), 3);
        const auto p = dos > 0 ? numero(3, dos) : std::nullopt;
        const auto grupo = dos > 0 ? numero(dos + 1) : std::nullopt;
        if (!p || !grupo)
            return std::nullopt;
        for (const GastoPendiente &l : lineasAplicacionRequierenComprobante()) {
            const FilaRendicionFiscal fila = filaRendicionFiscalParaGasto(l);
            if (fila.idPago() == p && fila.grupo() == grupo)
                return l;
        }
        return std::nullopt;
    }
    if (k.startsWith(QLatin1String("gasto:"))) {
        // In "gasto:5:pago:42" the marker starts at 7, so the expense is read from 6 to 7 and the
        // payment from 13. Without the marker both parts are empty and the key is refused.
        const qsizetype marca = k.indexOf(QLatin1String(":pago:"));
        const auto g = marca > 0 ? numero(6, marca) : std::nullopt;
        const auto p = marca > 0 ? numero(marca + 6) : std::nullopt;
        if (!g || !p)
            return std::nullopt;
        for (int i : filasDeGasto(m_pendientesPorGasto, *g))
            if (m_pendientes[i].idPagoReferenciaComprobantes == p)
                return m_pendientes[i];
        for (int i : filasDeGasto(m_todosPorGasto, *g))
            if (m_todos[i].idPagoReferenciaComprobantes == p)
                return m_todos[i];
        return lineaAplicacionPorGastoYPago(*g, *p);
    }
    if (k.startsWith(QLatin1String("g:"))) {
        const auto g = numero(2);
        return g ? gastoPendienteParaId(*g) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<GastoPendiente> ComprobantesListadoModel::primeraLineaDePagoOperacion(qint64 idPago) const
{
    // Asking for the lines first is required, since that call fills m_lineasPorPagoOperacion.
    // While the lines are still being built the index is empty, so the method answers with nothing
    // instead of reading a position that does not exist.
    const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();
    const QList<int> &f = filasDeGasto(m_lineasPorPagoOperacion, idPago);
    if (f.isEmpty())
        return std::nullopt;
    return lineas[f.first()];
}

// Builds the row that represents a whole expense. It looks for a base row without an application
// and a pending row that knows the payment, then combines them. Ids of zero or less are encoded
// keys and go to gastoPendienteParaId().
std::optional<GastoPendiente> ComprobantesListadoModel::gastoAnclaAgregadoParaId(qint64 idGasto) const
{
    if (idGasto <= 0)
        return gastoPendienteParaId(idGasto);
    std::optional<GastoPendiente> base;
    for (int i : filasDeGasto(m_pendientesPorGasto, idGasto))
        if (!m_pendientes[i].idAplicacionPago) {
            base = m_pendientes[i];
            break;
        }
    if (!base)
        for (int i : filasDeGasto(m_todosPorGasto, idGasto))
            if (!m_todos[i].idAplicacionPago) {
                base = m_todos[i];
                break;
            }
    std::optional<GastoPendiente> linea;
    for (int i : filasDeGasto(m_pendientesPorGasto, idGasto)) {
        const GastoPendiente &g = m_pendientes[i];
        // Assigned on every pass and stopped at the first row with a mode or a payment. If no row
        // has either, the last pending row of the expense is what remains.
        linea = g;
        if ((g.pagoComprobanteModo && !g.pagoComprobanteModo->trimmed().isEmpty()) || g.idPagoReferenciaComprobantes
            || g.idPagoBorrador)
            break;
    }
    if (base && linea) {
        // The base decides the mode and the payment, and the line decides the application and its
        // amount; each fills in where the other has nothing. All other fields come from the base,
        // so the totals remain those of the expense.
        GastoPendiente::Cambios c;
        c.pagoComprobanteModo = base->pagoComprobanteModo ? base->pagoComprobanteModo : linea->pagoComprobanteModo;
        c.idPagoReferenciaComprobantes =
            base->idPagoReferenciaComprobantes ? base->idPagoReferenciaComprobantes : linea->idPagoReferenciaComprobantes;
        c.idPagoBorrador = base->idPagoBorrador ? base->idPagoBorrador : linea->idPagoBorrador;
        c.idAplicacionPago = linea->idAplicacionPago ? linea->idAplicacionPago : base->idAplicacionPago;
        c.montoAplicadoEnPago = linea->montoAplicadoEnPago ? linea->montoAplicadoEnPago : base->montoAplicadoEnPago;
        return base->copyWith(c);
    }
    if (linea)
        return linea;
    if (base)
        return base;
    return gastoPendienteParaId(idGasto);
}

// Completes a row that has no application with data from its expense's anchor. Values the row
// already has for amount, payment and mode are kept; only the application id is taken from the
// anchor first, as the row has no positive one.
GastoPendiente ComprobantesListadoModel::gastoConLineaAplicacionFiscal(const GastoPendiente &gasto) const
{
    if (positivo(gasto.idAplicacionPago))
        return gasto;
    const std::optional<GastoPendiente> n = gastoAnclaAgregadoParaId(gasto.idGasto);
    if (!n)
        return gasto;
    GastoPendiente::Cambios c;
    c.idAplicacionPago = n->idAplicacionPago ? n->idAplicacionPago : gasto.idAplicacionPago;
    c.montoAplicadoEnPago = gasto.montoAplicadoEnPago ? gasto.montoAplicadoEnPago : n->montoAplicadoEnPago;
    c.idPagoReferenciaComprobantes =
        gasto.idPagoReferenciaComprobantes ? gasto.idPagoReferenciaComprobantes : n->idPagoReferenciaComprobantes;
    c.pagoComprobanteModo = gasto.pagoComprobanteModo ? gasto.pagoComprobanteModo : n->pagoComprobanteModo;
    return gasto.copyWith(c);
}

// Copies an exceptional closing from the expense to its line, so the line shows as closed too. It
// changes nothing when the line is exempt, has a closing of its own, or the expense is not finally
// closed. The metadata is replaced along with the closing, so the two stay consistent.
GastoPendiente ComprobantesListadoModel::fusionarCierreExcepcionAnclaEnLinea(const GastoPendiente &linea) const
{
    const std::optional<GastoPendiente> f = gastoPendienteLocalParaId(linea.idGasto);
    if (!f || linea.comprobanteNoAplica() || linea.cierreExcepcionRendicionRegistrado() || !f->cierreFiscalFinalizado())
        return linea;
    GastoPendiente out = linea;
    out.cierreExcepcionRendicion = f->cierreExcepcionRendicion;
    out.cierreExcepcionTesoreria = f->cierreExcepcionTesoreria;
    out.metaJson = f->metaJson;
    return out;
}

QString ComprobantesListadoModel::claveMontosLinea(const GastoPendiente &linea)
{
    // The amounts and closings a line's row reads besides its resolution.
    QString k = claveMemo(linea);
    k.append(linea.comprobanteNoAplica() ? QLatin1Char('n') : QLatin1Char('-'));
    k.append(linea.cierreExcepcionRendicionRegistrado() ? QLatin1Char('x') : QLatin1Char('-'));
    anadirEntero(k, linea.montoTotal.units());
    anadirEntero(k, linea.pagado.units());
    // The lowest 64-bit value marks an absent amount, which keeps it apart from an amount of zero;
    // the two follow different paths when the paid figure is worked out.
    anadirEntero(k, linea.montoAplicadoEnPago ? linea.montoAplicadoEnPago->units() : std::numeric_limits<qint64>::min());
    anadirEntero(k, linea.montoAplicadoTesoreria().units());
    return k;
}

// Decides which payment a line belongs to, and with it the index, the candidates and the sums the
// line enters. The sources are tried from the most specific to the most general, and an empty
// answer is memoised as well, so a line without a payment is not resolved again.
std::optional<qint64> ComprobantesListadoModel::idPagoOperacionDeGasto(const GastoPendiente &linea) const
{
    const QString clave = claveMemo(linea);
    if (const auto it = m_memoPagoOperacion.constFind(clave); it != m_memoPagoOperacion.cend())
        return *it;
    const std::optional<qint64> r = referenciaDe(linea);
    std::optional<qint64> out;
    const std::optional<QString> modo = modoComprobantePagoNormalizado(linea.pagoComprobanteModo);
    // The stored reference is believed at once when the row has its own application or its mode is
    // per expense. In other cases the mode and the context are consulted first, and the bare
    // reference is used only if they give nothing.
    if (positivo(r) && positivo(linea.idAplicacionPago))
        out = r;
    else if (positivo(r) && (modo == QLatin1String("por_gasto") || modo == QLatin1String("cada_gasto")))
        out = r;
    else if (const auto pt = idPagoParaTodosDeGasto(linea); positivo(pt))
        out = pt;
    else if (const auto ctx = contextoFiscal(linea).idPago; positivo(ctx))
        out = ctx;
    else if (positivo(r))
        out = r;
    else if (const auto lp = pagoOperacionLineaParaGasto(linea, m_agrupados); lp && lp->pago.idPago > 0)
        out = lp->pago.idPago;
    m_memoPagoOperacion.insert(clave, out);
    return out;
}

std::optional<qint64> ComprobantesListadoModel::idPagoParaTodosDeGasto(const GastoPendiente &linea) const
{
    if (!gastoEsPagoModoParaTodos(linea))
        return std::nullopt;
    if (linea.idPagoReferenciaComprobantes)
        return linea.idPagoReferenciaComprobantes;
    return siPositivo(linea.idPagoBorrador);
}

// Collects the payments named by all rows of the expense and answers only if they agree:
// references 42 and 42 give 42, while 42 and 43 give nothing, since picking one would attach the
// expense to an arbitrary payment.
std::optional<qint64> ComprobantesListadoModel::idPagoReferenciaComprobantesParaGasto(qint64 idGasto) const
{
    QSet<qint64> ids;
    const auto anotar = [&](const GastoPendiente &g) {
        if (const auto r = referenciaDe(g); positivo(r))
            ids.insert(*r);
    };
    for (int i : filasDeGasto(m_pendientesPorGasto, idGasto))
        anotar(m_pendientes[i]);
    for (int i : filasDeGasto(m_todosPorGasto, idGasto))
        anotar(m_todos[i]);
    // While the lines are being built only the two expense lists answer:
    // the lines would ask for this very expense again.
    if (!m_construyendoLineas) {
        const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();
        for (int i : filasDeGasto(m_lineasPorGasto, idGasto))
            anotar(lineas[i]);
    }
    if (ids.size() == 1)
        return *ids.cbegin();
    return std::nullopt;
}

// The pointer leads into m_pagos and is null when the payment is not loaded. It stops being valid
// when the next expense load replaces the list, so it must not be kept across a wait.
const Pago *ComprobantesListadoModel::pagoDesdeCache(qint64 idPago) const
{
    const auto it = m_pagosPorId.constFind(idPago);
    return it == m_pagosPorId.cend() ? nullptr : &m_pagos[*it];
}

std::optional<qint64> ComprobantesListadoModel::idPagoParaTodosEstrictoDesdeComprobante(const QJsonObject &comprobante) const
{
    const std::optional<qint64> p = idPagoTexto(comprobante);
    if (!positivo(p) || !pagoMetaEsModoParaTodos(pagoDesdeCache(*p)))
        return std::nullopt;
    return p;
}

// An expense item goes by its resolved payment, a voucher item by its header payment. In both
// cases the mode is confirmed on the payment itself, not on the row.
std::optional<qint64> ComprobantesListadoModel::idPagoModoParaTodosEstrictoDesdeItem(const ComprobantesListadoItem &item) const
{
    if (const GastoPendiente *g = item.gasto()) {
        const std::optional<qint64> p = idPagoOperacionDeGasto(*g);
        if (positivo(p) && pagoMetaEsModoParaTodos(pagoDesdeCache(*p)))
            return p;
        return std::nullopt;
    }
    if (const QJsonObject *c = item.comprobante())
        return idPagoParaTodosEstrictoDesdeComprobante(*c);
    return std::nullopt;
}

// Lists the expenses covered by a payment, without repeats and in ascending order. The snapshot
// stored in the payment is preferred; the current lines are used when there is no snapshot or it
// holds no positive id.
QList<qint64> ComprobantesListadoModel::idsGastoParaTodosDesdePago(qint64 idPago) const
{
    QList<qint64> out;
    if (const Pago *p = pagoDesdeCache(idPago); p && p->metaJson) {
        const QJsonValue snapshot = p->metaJson->value(QStringLiteral("comprobante_aplicaciones_snapshot"));
        if (snapshot.isArray()) {
            for (const QJsonObject &e : cj::mapas(snapshot))
                if (const auto g = cj::entero(e.value(QStringLiteral("id_gasto"))); positivo(g) && !out.contains(*g))
                    out.append(*g);
            if (!out.isEmpty()) {
                std::sort(out.begin(), out.end());
                return out;
            }
        }
    }
    const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();
    for (int i : filasDeGasto(m_lineasPorPagoOperacion, idPago))
        if (lineas[i].requiereComprobante && !out.contains(lineas[i].idGasto))
            out.append(lineas[i].idGasto);
    // Sorted so that callers taking the first id, as gastoAnclaTablaRendidos() does, get the
    // lowest one whatever the order of the lines.
    std::sort(out.begin(), out.end());
    return out;
}

// Searches the built lines and nothing else. lineaAplicacionParaComprobante() starts from the same
// column but can also construct a row from the grouped payments.
std::optional<GastoPendiente> ComprobantesListadoModel::lineaAplicacionDesdeComprobante(const QJsonObject &comprobante) const
{
    const std::optional<qint64> a = idAplicacionColumnaComprobanteCanonico(comprobante);
    if (!positivo(a))
        return std::nullopt;
    const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();
    const auto it = m_lineasPorAplicacion.constFind(*a);
    if (it == m_lineasPorAplicacion.cend())
        return std::nullopt;
    return lineas[*it];
}

std::optional<GastoPendiente> ComprobantesListadoModel::lineaAplicacionPorIdAplicacion(qint64 idAplicacion) const
{
    if (idAplicacion <= 0)
        return std::nullopt;
    const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();
    if (const auto it = m_lineasPorAplicacion.constFind(idAplicacion); it != m_lineasPorAplicacion.cend())
        return lineas[*it];
    // An application can exist in a grouped payment without being among the lines. In that case a
    // row is put together from the expense, the grouped line and its payment, then normalised like
    // the loaded rows.
    for (const PagoConGastosGrupo &grupo : m_agrupados)
        for (const GastoPendiente &x : grupo.gastos) {
            if (x.idAplicacionPago != idAplicacion)
                continue;
            GastoPendiente base = x;
            // The full expense list supplies the base when it can, then the anchor. The grouped
            // line itself serves as the base if neither is found.
            if (const QList<int> &t = filasDeGasto(m_todosPorGasto, x.idGasto); !t.isEmpty())
                base = m_todos[t.first()];
            else if (const auto ancla = gastoAnclaAgregadoParaId(x.idGasto))
                base = *ancla;
            return normalizarGastoPagoComprobanteDesdeFuentes(gastoFilaLineaAplicacionComprobantes(base, x, grupo.pago),
                                                              m_todos, m_pagos);
        }
    return std::nullopt;
}

std::optional<GastoPendiente> ComprobantesListadoModel::lineaAplicacionParaComprobante(const QJsonObject &comprobante) const
{
    const std::optional<qint64> a = idAplicacionColumnaComprobanteCanonico(comprobante);
    return positivo(a) ? lineaAplicacionPorIdAplicacion(*a) : std::nullopt;
}

// Compares the resolved payment, so it also finds a line that stores no reference but whose
// payment is known from the mode, the context or the grouped list.
std::optional<GastoPendiente> ComprobantesListadoModel::lineaAplicacionPorGastoYPago(qint64 idGasto, qint64 idPago) const
{
    const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();
    for (int i : filasDeGasto(m_lineasPorGasto, idGasto))
        if (idPagoOperacionDeGasto(lineas[i]) == idPago)
            return lineas[i];
    return std::nullopt;
}

// The key under which a voucher is assigned. A line without a key receives no voucher, and callers
// treat it as not listed.
std::optional<QString> ComprobantesListadoModel::claveLineaListadoPorRendir(const GastoPendiente &linea) const
{
    return filaRendicionFiscalParaGasto(linea).assignmentKey();
}

// Last resort for an expense that no list contains: the first purchase voucher linked to it
// supplies the data. It walks the purchase vouchers one by one, so callers try the indexes first.
std::optional<GastoPendiente> ComprobantesListadoModel::syntheticGastoPendienteParaId(qint64 idGasto) const
{
    for (const QJsonObject &c : m_comprobantesCompra)
        if (comprobanteLigaIdGastoCanonico(c, idGasto))
            return syntheticGastoDesdeComprobante(c, idGasto);
    return std::nullopt;
}

// Assembles an expense from what a voucher remembers of it, completed with the payments that are
// loaded. The snapshot entry for this expense is preferred, then the voucher header, then fixed
// defaults, so the row can be shown although the expense itself is not loaded.
GastoPendiente ComprobantesListadoModel::syntheticGastoDesdeComprobante(const QJsonObject &comprobante, qint64 idGasto) const
{
    QJsonObject m;
    bool hallado = false;
    if (const std::optional<QJsonArray> lista = gastosRendicionSnapshotList(comprobante)) {
        for (const QJsonValue &e : *lista)
            if (e.isObject() && cj::entero(e.toObject().value(QStringLiteral("id_gasto"))) == idGasto) {
                m = e.toObject();
                hallado = true;
                break;
            }
    }
    // With no entry for this expense the first one is borrowed for its descriptive fields. The id
    // is overwritten just below, so the row does not keep the id of the borrowed entry.
    if (!hallado)
        m = primerSnapshotGastoRelacionado(comprobante).value_or(QJsonObject());
    m.insert(QStringLiteral("id_gasto"), idGasto);

    const Decimal pagado = pagadoTesoreriaParaIdGasto(idGasto);
    m.insert(QStringLiteral("pagado"), pagado.toDouble());
    // The total comes from the snapshot, then from the voucher, and finally is at least what was
    // paid: with both missing and 50.00 paid, the total is 50.00.
    Decimal total = cj::monto(m.value(QStringLiteral("monto_total")));
    if (!cuenta(total))
        total = cj::monto(comprobante.value(QStringLiteral("total")));
    if (!cuenta(total))
        total = std::max(total, pagado);
    m.insert(QStringLiteral("monto_total"), total.toDouble());
    Decimal pendiente = cj::monto(m.value(QStringLiteral("pendiente")));
    // A missing or non-positive pending amount is worked out again: a total of 100.00 with 30.00
    // paid leaves 70.00. If more was paid than the total, the result stops at 0.
    if (pendiente <= Decimal() && total > Decimal())
        pendiente = std::max(Decimal(), total - pagado);
    if (const auto enriquecido = snapshotGastoRelacionadoEnriquecido(comprobante))
        for (const QString &k : kEconomicos)
            if (blanco(m.value(k)) && !blanco(enriquecido->value(k)))
                m.insert(k, enriquecido->value(k));

    GastoPendiente g;
    g.idGasto = idGasto;
    const QJsonValue fecha = m.value(QStringLiteral("fecha_gasto"));
    if (!fecha.isUndefined() && !fecha.isNull())
        if (const auto dt = parseBackendDateTime(cj::texto(fecha)))
            g.fechaGasto = dt->date();
    g.descripcion = textoNoVacio(m.value(QStringLiteral("descripcion")));
    g.economicoGenerica = textoNoVacio(m.value(QStringLiteral("economico_generica")));
    g.economicoEspecifica = textoNoVacio(m.value(QStringLiteral("economico_especifica")));
    g.economicoGrupo = textoNoVacio(m.value(QStringLiteral("economico_grupo")));
    g.servicioCodigo = textoNoVacio(m.value(QStringLiteral("servicio_codigo")));
    g.ejecutoraNombre = textoNoVacio(m.value(QStringLiteral("ejecutora_nombre")));
    g.montoTotal = total;
    const QString moneda = cj::texto(comprobante.value(QStringLiteral("moneda")));
    g.moneda = comprobante.contains(QStringLiteral("moneda")) && !comprobante.value(QStringLiteral("moneda")).isNull()
                   ? moneda
                   : QStringLiteral("PEN");
    const QString tipo = cj::texto(m.value(QStringLiteral("tipo_gasto"))).toLower();
    // A value other than the two accepted becomes "recurrente", and the scope below falls back to
    // "operativo" in the same way, so the row does not carry an unexpected value further.
    g.tipoGasto = tipo == QLatin1String("eventual") || tipo == QLatin1String("recurrente") ? tipo
                                                                                            : QStringLiteral("recurrente");
    g.idServicio = cj::entero(m.value(QStringLiteral("id_servicio")));
    g.idEjecutora = cj::entero(m.value(QStringLiteral("id_ejecutora")));
    g.idEconomico = cj::entero(m.value(QStringLiteral("id_economico")));
    const QString ambito = cj::texto(m.value(QStringLiteral("economico_ambito"))).toLower();
    g.economicoAmbito = ambito == QLatin1String("administrativo") || ambito == QLatin1String("operativo")
                            ? ambito
                            : QStringLiteral("operativo");
    const QString estado = cj::texto(m.value(QStringLiteral("estado_comprobante"))).trimmed().toLower();
    g.estadoComprobante = estado.isEmpty() ? QStringLiteral("pendiente") : estado;
    g.pagado = pagado;
    g.pendiente = pendiente;
    // Set only when the loaded rows agree on a single payment. With several, the synthetic row is
    // left without a reference.
    g.idPagoReferenciaComprobantes = idPagoReferenciaComprobantesParaGasto(idGasto);
    g.requiereComprobante = true;
    g.requiereComprobanteDefinido = true;
    return g;
}

bool ComprobantesListadoModel::gastoEsPagoModoParaTodos(const GastoPendiente &gasto) const
{
    // The prefix keeps this question apart from the one in pagoOperacionEsPorGasto(), as both
    // store their answers in m_memoModo under the same row key.
    const QString clave = QStringLiteral("pt|") + claveMemo(gasto);
    if (const auto it = m_memoModo.constFind(clave); it != m_memoModo.cend())
        return *it;
    // The leading :: reaches the free function, which the member of the same name would otherwise
    // hide.
    const bool r = ::gastoEsPagoModoParaTodos(gasto, m_pendientes, m_pagos, m_agrupados);
    m_memoModo.insert(clave, r);
    return r;
}

bool ComprobantesListadoModel::pagoOperacionEsPorGasto(const GastoPendiente &gasto) const
{
    const QString clave = QStringLiteral("pg|") + claveMemo(gasto);
    if (const auto it = m_memoModo.constFind(clave); it != m_memoModo.cend())
        return *it;
    const bool r = ::pagoOperacionEsPorGasto(gasto, m_pagos, m_agrupados);
    m_memoModo.insert(clave, r);
    return r;
}

// Resolves the context once per memo key. The reference points into the memo, which later
// insertions may rearrange and a reset empties, so callers copy the field they need at once, as
// the methods here do.
const ComprobanteFiscalContext &ComprobantesListadoModel::contextoFiscal(const GastoPendiente &gasto) const
{
    const QString clave = claveMemo(gasto);
    auto it = m_memoContexto.constFind(clave);
    if (it == m_memoContexto.cend())
        it = m_memoContexto.insert(clave, resolveComprobanteFiscalContext(gasto, m_pendientes, m_pagos, m_agrupados));
    return *it;
}

FilaRendicionFiscal ComprobantesListadoModel::filaRendicionFiscalParaGasto(const GastoPendiente &gasto) const
{
    return contextoFiscal(gasto).fila;
}

bool ComprobantesListadoModel::usaAgregacionFiscalPorPago(const GastoPendiente &gasto) const
{
    return contextoFiscal(gasto).usaAgregacionFiscalPorPago;
}

// What the fiscal view takes as paid for a row. Free groups have their own sum; for a per-expense
// payment the grouped line's amount comes first; then the row's applied amount; and last the
// table's broader search.
Decimal ComprobantesListadoModel::pagadoRendicionFiscalParaGasto(const GastoPendiente &gasto) const
{
    if (gastoEsFilaGrupoAgrupacionLibre(gasto))
        return pagadoFiscalGrupoAgrupacionLibre(gasto, m_pagos);
    if (pagoOperacionEsPorGasto(gasto)) {
        std::optional<Decimal> m;
        if (const auto lp = pagoOperacionLineaParaGasto(gasto, m_agrupados))
            m = lp->linea.montoAplicadoEnPago;
        // The row's amount stands in when the grouped line has none. A grouped amount that is
        // present but negligible is not replaced at this point; it fails the test below and the
        // general path goes on from there.
        if (!m)
            m = gasto.montoAplicadoEnPago;
        if (m && cuenta(*m))
            return *m;
    }
    if (gasto.montoAplicadoEnPago && cuenta(*gasto.montoAplicadoEnPago))
        return *gasto.montoAplicadoEnPago;
    return pagadoVistaTablaParaGasto(gasto);
}

Decimal ComprobantesListadoModel::pagadoVistaTablaParaGasto(const GastoPendiente &gasto) const
{
    return pagadoVistaTablaPorGastoYLista(m_comprobantes, gasto, m_pagos);
}

// Takes the first pending row of the expense, then the first in the full list. When neither
// exists, the amount is looked for in the payments and then in the voucher snapshots, which is how
// a synthetic expense obtains its paid figure.
Decimal ComprobantesListadoModel::pagadoTesoreriaParaIdGasto(qint64 idGasto) const
{
    if (const QList<int> &f = filasDeGasto(m_pendientesPorGasto, idGasto); !f.isEmpty())
        return pagadoRendicionFiscalParaGasto(m_pendientes[f.first()]);
    if (const QList<int> &f = filasDeGasto(m_todosPorGasto, idGasto); !f.isEmpty())
        return pagadoRendicionFiscalParaGasto(m_todos[f.first()]);
    const Decimal desdePagos = montoAplicadoEnPagoDesdePagosListCanonico(m_pagos, idGasto, std::nullopt);
    if (cuenta(desdePagos))
        return desdePagos;
    return maxMontoAplicadoSnapshotParaIdGastoCanonico(m_comprobantes, idGasto);
}

// --- Voucher assignment --------------------------------------------------

QList<QJsonObject> ComprobantesListadoModel::candidatosComprobanteLineaAplicacion(const GastoPendiente &linea,
                                                                                  const QList<QJsonObject> &filas) const
{
    // A voucher is a candidate if its application column matches the line, or failing that, if it
    // is linked through the expense and the line's resolved payment. Without a positive payment
    // the second way is closed. The order of the rows is preserved.
    const std::optional<qint64> a = linea.idAplicacionPago;
    const std::optional<qint64> p = idPagoOperacionDeGasto(linea);
    QList<QJsonObject> out;
    for (const QJsonObject &c : filas) {
        if (positivo(a) && idAplicacionColumnaComprobanteCanonico(c) == a)
            out.append(c);
        else if (positivo(p) && comprobanteLigaLineaAplicacionCanonico(c, a, linea.idGasto, p))
            out.append(c);
    }
    return out;
}

std::optional<QJsonObject> ComprobantesListadoModel::mejorComprobanteEntreCandidatosLinea(
    const QList<QJsonObject> &candidatos) const
{
    // Rows without a positive id are left out, because an assigned voucher has to be recognisable
    // later to avoid giving it to two lines. Ties in rank go to the earlier candidate.
    QList<QJsonObject> conId;
    for (const QJsonObject &c : candidatos)
        if (positivo(idComprobanteDesdeMap(c)))
            conId.append(c);
    return mejorPorRango(conId, rankComprobantePreferidoLinea);
}

// Shares the vouchers out among the lines, one per line key. It runs in three passes over the same
// lines and keeps a set of used ids between them. The result is cached until the rows or a single
// voucher change.
const QHash<QString, QJsonObject> &ComprobantesListadoModel::asignacionComprobantesPorClaveLinea() const
{
    if (m_asignacionCache)
        return *m_asignacionCache;
    QHash<QString, QJsonObject> mapa;
    QSet<qint64> usados;
    const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();
    // Filters out the vouchers already given away. Rows without a positive id cannot be tracked
    // and remain available.
    const auto libres = [&](const QList<QJsonObject> &filas) {
        QList<QJsonObject> out;
        for (const QJsonObject &c : filas) {
            const std::optional<qint64> id = idComprobanteDesdeMap(c);
            if (!positivo(id) || !usados.contains(*id))
                out.append(c);
        }
        return out;
    };
    // Records the voucher and marks it as used. If lines A and B both fit voucher 7 and A comes
    // first, A keeps it and B is offered what is left, so the order of the lines affects the
    // outcome.
    const auto asignar = [&](const QString &clave, const QJsonObject &c) {
        const std::optional<qint64> id = idComprobanteDesdeMap(c);
        if (!positivo(id) || !usados.contains(*id))
            mapa.insert(clave, c);
        if (positivo(id))
            usados.insert(*id);
    };
    // Application lines first, then free groups, then para-todos payments:
    // a voucher taken by one pass is not offered to the next.
    for (const GastoPendiente &l : lineas) {
        const std::optional<QString> clave = claveLineaListadoPorRendir(l);
        if (!clave || mapa.contains(*clave) || !positivo(l.idAplicacionPago))
            continue;
        QList<QJsonObject> posibles;
        // The index narrows the search and m_esCompra then removes rows that are not purchases.
        // candidatosComprobanteLineaAplicacion() makes the real link test on what remains.
        for (int i : indicesPosibles(l.idAplicacionPago, l.idGasto))
            if (m_esCompra[i])
                posibles.append(m_comprobantes[i]);
        if (const auto mejor = mejorComprobanteEntreCandidatosLinea(candidatosComprobanteLineaAplicacion(l, libres(posibles))))
            asignar(*clave, *mejor);
    }
    for (const GastoPendiente &l : lineas) {
        const std::optional<QString> clave = claveLineaListadoPorRendir(l);
        if (!clave || mapa.contains(*clave) || !esFilaGrupo(l))
            continue;
        const std::optional<qint64> p = ComprobanteGrupoAgrupacion::idPagoDesdeMeta(l.metaJson);
        const QList<qint64> ids = ComprobanteGrupoAgrupacion::idsGastoDesdeMeta(l.metaJson);
        // The plan is the set of expenses in the group. Without a payment or with an empty plan
        // there is nothing to match a voucher against, so the group is skipped.
        const QSet<qint64> plan(ids.cbegin(), ids.cend());
        if (!p || plan.isEmpty())
            continue;
        QList<QJsonObject> exactos;
        QList<QJsonObject> parciales;
        for (const QJsonObject &c : libres(m_comprobantesCompra)) {
            // A voucher with an application column belongs to a specific line and is not offered
            // to a group, even if its expenses match the plan.
            if (idAplicacionColumnaComprobanteCanonico(c) || !cpeAsignableAPlanAgrupacionLibre(c, *p, plan))
                continue;
            if (cpeLigaPlanAgrupacionLibreExacto(c, *p, plan))
                exactos.append(c);
            else if (cpeEsBorradorParcialDePlanAgrupacionLibre(c, *p, plan))
                parciales.append(c);
        }
        // Vouchers matching the plan exactly are ranked first, and partial drafts are considered
        // only when there is no exact match. A confirmed exact voucher therefore beats a partial
        // draft, although drafts rank better within one list.
        std::optional<QJsonObject> mejor = mejorPorRango(exactos, rankComprobantePreferidoLinea);
        if (!mejor)
            mejor = mejorPorRango(parciales, rankComprobantePreferidoLinea);
        if (mejor)
            asignar(*clave, *mejor);
    }
    for (const GastoPendiente &l : lineas) {
        const std::optional<QString> clave = claveLineaListadoPorRendir(l);
        if (!clave || mapa.contains(*clave) || !gastoEsPagoModoParaTodos(l))
            continue;
        const std::optional<qint64> p = idPagoOperacionDeGasto(l);
        if (!positivo(p))
            continue;
        QList<QJsonObject> candidatos;
        // Here the voucher's own header payment decides, through the payment index, because in
        // this mode one voucher can cover several expenses.
        for (int i : filasDeGasto(m_comprobantesPorPago, *p))
            if (m_esCompra[i])
                candidatos.append(m_comprobantes[i]);
        candidatos = libres(candidatos);
        if (const auto mejor = mejorComprobanteEntreCandidatosLinea(candidatos)) {
            // Written without another check of the used set: the candidates were filtered just
            // above, and the chosen one has a positive id.
            mapa.insert(*clave, *mejor);
            if (const auto id = idComprobanteDesdeMap(*mejor); positivo(id))
                usados.insert(*id);
        }
    }
    m_asignacionCache = std::move(mapa);
    return *m_asignacionCache;
}

std::optional<QJsonObject> ComprobantesListadoModel::comprobantePorId(qint64 idComprobante) const
{
    const auto it = m_comprobantesPorId.constFind(idComprobante);
    if (it == m_comprobantesPorId.cend())
        return std::nullopt;
    return m_comprobantes[*it];
}

std::optional<QJsonObject> ComprobantesListadoModel::comprobanteAsignadoALinea(const GastoPendiente &linea) const
{
    const std::optional<QString> clave = claveLineaListadoPorRendir(linea);
    if (!clave)
        return std::nullopt;
    const QHash<QString, QJsonObject> &mapa = asignacionComprobantesPorClaveLinea();
    const auto it = mapa.constFind(*clave);
    if (it == mapa.cend())
        return std::nullopt;
    // The assignment holds a copy of the row, so the loaded row with the same id is returned when
    // there is one. A voucher without an id is returned as it was stored.
    if (const std::optional<qint64> id = idComprobanteDesdeMap(*it); positivo(id))
        if (auto fresco = comprobantePorId(*id))
            return fresco;
    return *it;
}

std::optional<GastoPendiente> ComprobantesListadoModel::lineaAplicacionPorComprobanteAsignado(
    const QJsonObject &comprobante) const
{
    const std::optional<qint64> id = idComprobanteDesdeMap(comprobante);
    if (!positivo(id))
        return std::nullopt;
    // Several lines can lead to the same voucher through one shared key. If the voucher names a
    // payment, the line of that payment is preferred; with no payment the first line holding it
    // will do.
    const std::optional<qint64> p = idPagoDesdeComprobante(comprobante);
    std::optional<GastoPendiente> primera;
    for (const GastoPendiente &l : lineasAplicacionRequierenComprobante()) {
        const std::optional<QJsonObject> asignado = comprobanteAsignadoALinea(l);
        if (!asignado || idComprobanteDesdeMap(*asignado) != id)
            continue;
        if (!positivo(p))
            return l;
        if (idPagoOperacionDeGasto(l) == p)
            return l;
        if (!primera)
            primera = l;
    }
    // No line of the row's own payment: the first line holding it.
    return primera;
}

// Lists the vouchers linked to a line: the assigned one first, then the others that fit, each id
// once. The sum of a line's justified amounts uses this list, so several vouchers can count for
// one line even though the assignment gives it just one.
QList<QJsonObject> ComprobantesListadoModel::comprobantesVinculadosGastoLinea(const GastoPendiente &linea) const
{
    // estadoKpi is part of the key because it changes the order of the list. Without it, switching
    // the view would return the order computed for the previous one.
    const QString memo = claveMemo(linea) + QLatin1Char('#') + QString::number(estadoKpi);
    if (const auto it = m_memoVinculados.constFind(memo); it != m_memoVinculados.cend())
        return *it;
    const qint64 g = linea.idGasto;
    const std::optional<qint64> a = linea.idAplicacionPago;
    const std::optional<qint64> p =
        linea.idPagoReferenciaComprobantes ? linea.idPagoReferenciaComprobantes : idPagoOperacionDeGasto(linea);
    QList<QJsonObject> out;
    QSet<qint64> vistos;
    // The assigned voucher goes in first and is marked as seen, so the general search below does
    // not add it a second time.
    if (const std::optional<QString> clave = claveLineaListadoPorRendir(linea)) {
        const QHash<QString, QJsonObject> &mapa = asignacionComprobantesPorClaveLinea();
        if (const auto it = mapa.constFind(*clave); it != mapa.cend()) {
            out.append(*it);
            if (const auto id = idComprobanteDesdeMap(*it); positivo(id))
                vistos.insert(*id);
        }
    }
    const auto nuevo = [&](const QJsonObject &c) {
        const std::optional<qint64> id = idComprobanteDesdeMap(c);
        return !positivo(id) || !vistos.contains(*id);
    };
    const auto anadir = [&](const QJsonObject &c) {
        out.append(c);
        if (const auto id = idComprobanteDesdeMap(c); positivo(id))
            vistos.insert(*id);
    };
    // A free group is matched by its payment and its whole plan, since its row does not stand for
    // a single expense. Vouchers tied to a specific application are excluded, as in the
    // assignment.
    if (esFilaGrupo(linea) && positivo(p)) {
        const QList<qint64> ids = ComprobanteGrupoAgrupacion::idsGastoDesdeMeta(linea.metaJson);
        const QSet<qint64> plan(ids.cbegin(), ids.cend());
        for (const QJsonObject &c : m_comprobantes)
            if (nuevo(c) && !idAplicacionColumnaComprobanteCanonico(c) && cpeAsignableAPlanAgrupacionLibre(c, *p, plan))
                anadir(c);
    } else {
        for (int i : indicesPosibles(a, g)) {
            const QJsonObject &c = m_comprobantes[i];
            if (!nuevo(c))
                continue;
            if ((positivo(a) && idAplicacionColumnaComprobanteCanonico(c) == a)
                || (positivo(p) && comprobanteLigaLineaAplicacionCanonico(c, a, g, p)))
                anadir(c);
        }
    }
    // In this view drafts come first, and among them those with a file, so the assigned voucher
    // may lose the first place. The stable sort keeps the previous order among equals.
    if (estadoKpi == 2)
        std::stable_sort(out.begin(), out.end(),
                         [](const QJsonObject &x, const QJsonObject &y) { return rangoAdjuntoVinculado(x) < rangoAdjuntoVinculado(y); });
    m_memoVinculados.insert(memo, out);
    return out;
}

// Takes the head of the linked list, so which voucher it gives depends on estadoKpi in the same
// way as the order of that list.
std::optional<QJsonObject> ComprobantesListadoModel::comprobanteVinculadoGastoLinea(const GastoPendiente &linea) const
{
    const QList<QJsonObject> v = comprobantesVinculadosGastoLinea(linea);
    return v.isEmpty() ? std::nullopt : std::optional<QJsonObject>(v.first());
}

// Considers purchase vouchers whose header names the payment. Repeated ids are removed so that the
// count shown in the table is a count of vouchers.
QList<QJsonObject> ComprobantesListadoModel::comprobantesConfirmadosDePago(qint64 idPago) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &c : m_comprobantesCompra)
        if (estadoDe(c) == QLatin1String("confirmado") && idPagoTexto(c) == idPago)
            out.append(c);
    return distintosPorId(out);
}

std::optional<GastoPendiente> ComprobantesListadoModel::gastoVinculadoPorComprobante(const QJsonObject &comprobante) const
{
    // Every listing and card asks this of every voucher row on each rebuild.
    const std::optional<qint64> id = idComprobanteDesdeMap(comprobante);
    const auto fila = id ? m_comprobantesPorId.constFind(*id) : m_comprobantesPorId.cend();
    // The memo is keyed by id, so it is used only if the row received equals the loaded one. An
    // edited or older copy with the same id is resolved on its own and not stored, which keeps its
    // links out of the memo.
    const bool cargado = fila != m_comprobantesPorId.cend() && m_comprobantes.at(*fila) == comprobante;
    if (cargado)
        if (const auto it = m_memoGastoVinculado.constFind(*id); it != m_memoGastoVinculado.cend())
            return *it;
    std::optional<GastoPendiente> r = gastoVinculadoSinMemo(comprobante);
    if (cargado)
        m_memoGastoVinculado.insert(*id, r);
    return r;
}

QList<GastoPendiente> ComprobantesListadoModel::gastosInicialesDesdeComprobante(const QJsonObject &comprobante) const
{
    const std::optional<qint64> p = idPagoTexto(comprobante);
    const std::optional<GastoPendiente> vinculado = gastoVinculadoPorComprobante(comprobante);
    if (positivo(p) && pagoMetaEsModoParaTodos(pagoDesdeCache(*p))) {
        const QList<qint64> ids = idsGastoParaTodosDesdePago(*p);
        // With a single expense the ordinary path below is preferred, because it can find the
        // exact line and not just the expense.
        if (ids.size() >= 2) {
            QList<GastoPendiente> out;
            for (qint64 id : ids) {
                const std::optional<GastoPendiente> local = gastoPendienteLocalParaId(id);
                // An expense that is not available locally is built from the voucher, so the list
                // has an entry for each id the payment covers.
                out.append(fusionarCierreExcepcionAnclaEnLinea(local ? *local : syntheticGastoDesdeComprobante(comprobante, id)));
            }
            if (out.size() >= 2)
                return out;
        }
    }
    if (vinculado)
        return {fusionarCierreExcepcionAnclaEnLinea(*vinculado)};
    QList<GastoPendiente> out;
    QList<qint64> vistos;
    // Ids that lead to no expense are skipped here, and the repeats are dropped in order. If
    // nothing at all is found, the first expense named by the voucher is tried below.
    for (qint64 id : idsGastoListaDesdeComprobanteRowCanonico(comprobante)) {
        if (vistos.contains(id))
            continue;
        vistos.append(id);
        if (const std::optional<GastoPendiente> local = gastoPendienteLocalParaId(id))
            out.append(*local);
    }
    if (!out.isEmpty())
        return out;
    const std::optional<qint64> primero = primerIdGastoDesdeComprobanteCanonico(comprobante);
    if (!primero)
        return {};
    if (const std::optional<GastoPendiente> local = gastoPendienteLocalParaId(*primero))
        return {*local};
    return {syntheticGastoDesdeComprobante(comprobante, *primero)};
}

// Goes from the most precise link to the loosest: the line with the voucher's expense and payment,
// the line of its application column, the line it was assigned to, and finally the expense by
// itself. Lines also receive the closing of their expense, which the last case already carries.
std::optional<GastoPendiente> ComprobantesListadoModel::gastoVinculadoSinMemo(const QJsonObject &comprobante) const
{
    const std::optional<qint64> g = primerIdGastoDesdeComprobanteCanonico(comprobante);
    const std::optional<qint64> p = idPagoDesdeComprobante(comprobante);
    if (g && positivo(p))
        if (const auto l = lineaAplicacionPorGastoYPago(*g, *p))
            return fusionarCierreExcepcionAnclaEnLinea(*l);
    std::optional<GastoPendiente> l = lineaAplicacionDesdeComprobante(comprobante);
    if (!l)
        l = lineaAplicacionPorComprobanteAsignado(comprobante);
    if (l)
        return fusionarCierreExcepcionAnclaEnLinea(*l);
    if (g)
        return gastoPendienteLocalParaId(*g);
    return std::nullopt;
}

std::optional<GastoPendiente> ComprobantesListadoModel::gastoAnclaTablaRendidos(const ComprobantesListadoItem &item) const
{
    if (const GastoPendiente *g = item.gasto())
        return *g;
    const QJsonObject *v = item.comprobante();
    if (!v)
        return std::nullopt;
    if (const auto p = idPagoParaTodosEstrictoDesdeComprobante(*v)) {
        const QList<qint64> ids = idsGastoParaTodosDesdePago(*p);
        if (!ids.isEmpty())
            return gastoPendienteLocalParaId(ids.first());
    }
    std::optional<GastoPendiente> e = gastoVinculadoPorComprobante(*v);
    if (!e)
        if (const auto g = primerIdGastoDesdeComprobanteCanonico(*v))
            e = gastoPendienteLocalParaId(*g);
    if (!e)
        return std::nullopt;
    // The expense found may lack an application, and the linked-voucher search works from one, so
    // it is completed before it is returned.
    return gastoConLineaAplicacionFiscal(*e);
}

// Finds the payment of a voucher row, starting with what the voucher says and going on to its
// line, the expenses it names and its linked expense. The expenses are tried in order, and one
// whose rows point to different payments is passed over.
std::optional<qint64> ComprobantesListadoModel::idPagoOperacionParaComprobanteRow(const QJsonObject &comprobante) const
{
    if (const auto p = idPagoDesdeComprobante(comprobante))
        return p;
    std::optional<GastoPendiente> l = lineaAplicacionDesdeComprobante(comprobante);
    if (!l)
        l = lineaAplicacionPorComprobanteAsignado(comprobante);
    if (l)
        if (const auto p = idPagoOperacionDeGasto(*l); positivo(p))
            return p;
    for (qint64 g : idsGastoListaDesdeComprobanteRowCanonico(comprobante))
        if (const auto p = idPagoReferenciaComprobantesParaGasto(g); positivo(p))
            return p;
    const std::optional<GastoPendiente> e = gastoVinculadoPorComprobante(comprobante);
    if (!e)
        return std::nullopt;
    if (const auto p = idPagoParaTodosDeGasto(*e); positivo(p))
        return p;
    return siPositivo(e->idPagoReferenciaComprobantes);
}

// Reads the loaded row again by id, so an item created before a refresh shows the current voucher.
// If that id is no longer loaded, the item's own copy is used.
std::optional<QJsonObject> ComprobantesListadoModel::comprobanteMapVigenteParaFila(const ComprobantesListadoItem &item) const
{
    std::optional<QJsonObject> v;
    if (const QJsonObject *c = item.comprobante())
        v = *c;
    else if (const GastoPendiente *g = item.gasto())
        v = comprobanteVinculadoGastoLinea(*g);
    if (!v)
        return std::nullopt;
    if (const auto id = idComprobanteDesdeMap(*v); positivo(id))
        if (auto fresco = comprobantePorId(*id))
            return fresco;
    return v;
}

std::optional<QString> ComprobantesListadoModel::estadoComprobanteFilaItem(const ComprobantesListadoItem &item) const
{
    const std::optional<QJsonObject> v = comprobanteMapVigenteParaFila(item);
    if (!v)
        return std::nullopt;
    const QString estado = estadoDe(*v);
    return estado.isEmpty() ? std::nullopt : std::optional<QString>(estado);
}

namespace {

QString textoNumero(const QJsonObject &c)
{
    const QString s = serieNumeroDocComprobante(c);
    return s.isEmpty() ? QStringLiteral("—") : s;
}

QString textoConteo(qsizetype n)
{
    return QString::number(n) + QStringLiteral(" comprobantes");
}

} // namespace

QString ComprobantesListadoModel::comprobantesTablaNumeroComprobante(const ComprobantesListadoItem &item) const
{
    if (estadoKpi == 3) {
        QList<QJsonObject> lista;
        if (const auto p = idPagoModoParaTodosEstrictoDesdeItem(item)) {
            lista = comprobantesConfirmadosDePago(*p);
        } else {
            const std::optional<GastoPendiente> ancla = gastoAnclaTablaRendidos(item);
            if (!ancla)
                return QStringLiteral("—");
            lista = comprobantesVinculadosGastoLinea(*ancla);
        }
        if (lista.isEmpty())
            return QStringLiteral("—");
        return lista.size() > 1 ? textoConteo(lista.size()) : textoNumero(lista.first());
    }
    std::optional<QJsonObject> v;
    std::optional<GastoPendiente> gasto;
    if (const GastoPendiente *g = item.gasto()) {
        v = comprobanteVinculadoGastoLinea(*g);
        gasto = *g;
    } else if (const QJsonObject *c = item.comprobante()) {
        v = *c;
        gasto = gastoVinculadoPorComprobante(*c);
    }
    if (!v)
        return QStringLiteral("—");
    // In this view several drafts on the same expense are shown as a count, and other states are
    // not counted: two drafts and one confirmed voucher give "2 comprobantes". With one draft or
    // none, the number of the chosen voucher is shown.
    if (gasto && estadoKpi == 2) {
        qsizetype borradores = 0;
        for (const QJsonObject &c : comprobantesVinculadosGastoLinea(*gasto))
            if (estadoDe(c) == QLatin1String("borrador"))
                ++borradores;
        if (borradores > 1)
            return textoConteo(borradores);
    }
    return textoNumero(*v);
}

QString ComprobantesListadoModel::numeroComprobanteResumenGrupoComprobantes(const QList<ComprobantesListadoItem> &items) const
{
    if (items.isEmpty())
        return QStringLiteral("—");
    QStringList textos;
    for (const ComprobantesListadoItem &i : items) {
        const QString t = comprobantesTablaNumeroComprobante(i).trimmed();
        // Dashes and repeated texts are left out, so the summary counts distinct texts: "F001-12"
        // twice and "F001-13" once give "2 comprobantes".
        if (!t.isEmpty() && t != QStringLiteral("—") && !textos.contains(t))
            textos.append(t);
    }
    if (textos.isEmpty())
        return QStringLiteral("—");
    return textos.size() == 1 ? textos.first() : textoConteo(textos.size());
}

QString ComprobantesListadoModel::operacionFiscalComprobanteGrupoKey(const ComprobantesListadoItem &item) const
{
    // Expense items get this key even if a voucher is linked to them. Voucher items are told apart
    // by state, and a state other than draft or confirmed ends in the same group as the expenses.
    if (item.gasto())
        return QStringLiteral("nin");
    const std::optional<QString> estado = estadoComprobanteFilaItem(item);
    if (estado == QLatin1String("borrador"))
        return QStringLiteral("bor");
    if (estado == QLatin1String("confirmado"))
        return QStringLiteral("fir");
    return QStringLiteral("nin");
}

// --- Fiscal amounts --------------------------------------------------------

QList<QJsonObject> ComprobantesListadoModel::comprobantesDePago(qint64 idPago) const
{
    QList<QJsonObject> out;
    for (int i : filasDeGasto(m_comprobantesPorPago, idPago))
        out.append(m_comprobantes[i]);
    return out;
}

Decimal ComprobantesListadoModel::pagadoFiscalPago(qint64 idPago) const
{
    const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();
    Decimal suma;
    // The lines are those indexed under their resolved payment, so the total covers the same lines
    // that montoRendidoFiscalPago() adds up when it has to go line by line.
    for (int i : filasDeGasto(m_lineasPorPagoOperacion, idPago))
        suma += pagadoRendicionFiscalParaGasto(lineas[i]);
    return suma.rounded(2);
}

Decimal ComprobantesListadoModel::montoRendidoFiscalVinculadosLinea(const GastoPendiente &linea) const
{
    Decimal suma;
    // Adds full header totals of the linked vouchers that are draft or confirmed. Repeated ids
    // were already removed when the list was built.
    for (const QJsonObject &c : comprobantesVinculadosGastoLinea(linea))
        if (justifica(estadoDe(c)))
            suma += totalFiscalCabeceraComprobante(c);
    return suma.rounded(2);
}

// Adjusts the justified amount of a per-expense payment to what was paid. Other payments, and
// lines paid 0.50 or less, pass through with rounding alone.
Decimal ComprobantesListadoModel::cuadreRendidoFiscalLineaPorGasto(const GastoPendiente &gasto, Decimal rendido) const
{
    if (!pagoOperacionEsPorGasto(gasto))
        return rendido.rounded(2);
    const Decimal q = pagadoRendicionFiscalParaGasto(gasto);
    if (q <= kSignificativo)
        return rendido.rounded(2);
    // Justification beyond the payment by more than 0.50 is cut: 120.00 against 100.00 paid gives
    // 100.00. A smaller excess goes on to the checks below.
    if (rendido > q + kSignificativo)
        return q.rounded(2);
    QList<QJsonObject> v = comprobantesVinculadosGastoLinea(gasto);
    // When no voucher is linked to the line, those of its payment are used instead. If there are
    // none either, there is nothing to compare with and the amount stays as it came.
    if (v.isEmpty()) {
        const std::optional<qint64> r =
            gasto.idPagoReferenciaComprobantes ? gasto.idPagoReferenciaComprobantes : idPagoOperacionDeGasto(gasto);
        if (!positivo(r))
            return rendido.rounded(2);
        v = comprobantesDePago(*r);
        if (v.isEmpty())
            return rendido.rounded(2);
    }
    const Decimal h = montoRendidoFiscalCabecerasAtribuiblesAGasto(v, gasto.idGasto);
    // Vouchers that cover the payment as a whole count in full.
    if (centavos(h) >= centavos(q) && rendido + kSignificativo < q)
        return q.rounded(2);
    if (h > rendido + kCuenta)
        return h.rounded(2);
    return rendido.rounded(2);
}

Decimal ComprobantesListadoModel::rendidoFiscalTablaParaGasto(const GastoPendiente &gasto) const
{
    const QString memo = claveMemo(gasto) + QLatin1Char('#') + QString::number(gasto.idPagoReferenciaComprobantes.value_or(-1));
    if (const auto it = m_memoRendidoTabla.constFind(memo); it != m_memoRendidoTabla.cend())
        return *it;
    const Decimal r = rendidoFiscalTablaSinMemo(gasto);
    m_memoRendidoTabla.insert(memo, r);
    return r;
}

// Picks the way to count according to how the payment is justified: by free group, by whole
// payment or by line. The first that applies decides, and only the per-line path goes through
// cuadreRendidoFiscalLineaPorGasto().
Decimal ComprobantesListadoModel::rendidoFiscalTablaSinMemo(const GastoPendiente &gasto) const
{
    if (gastoEsFilaGrupoAgrupacionLibre(gasto))
        return rendidoFiscalGrupoAgrupacionLibre(gasto, m_comprobantes);
    // An expense inside a group's plan shows the amount of the whole group, because the group's
    // vouchers are not divided among its expenses here.
    if (const auto grupo = anclaGrupoAgrupacionLibreDesdePagos(gasto, m_pagosAgrupacionLibre))
        if (idsGastoPlanAgrupacionLibre(*grupo).contains(gasto.idGasto))
            return rendidoFiscalGrupoAgrupacionLibre(*grupo, m_comprobantes);
    const std::optional<qint64> r =
        gasto.idPagoReferenciaComprobantes ? gasto.idPagoReferenciaComprobantes : idPagoOperacionDeGasto(gasto);
    if (usaAgregacionFiscalPorPago(gasto) && positivo(r))
        return montoRendidoFiscalPago(*r);
    const GastoPendiente f = gastoConLineaAplicacionFiscal(gasto);
    Decimal x;
    if (!comprobantesVinculadosGastoLinea(f).isEmpty()) {
        x = montoRendidoFiscalVinculadosLinea(f);
    } else {
        const std::optional<qint64> r2 =
            f.idPagoReferenciaComprobantes ? f.idPagoReferenciaComprobantes : idPagoOperacionDeGasto(f);
        // With no voucher linked to the line, the payment's vouchers are examined for the part
        // attributable to this expense. With no payment either, the amount stays at zero.
        if (positivo(r2))
            x = montoRendidoFiscalPreferidoParaGasto(comprobantesDePago(*r2), gasto.idGasto);
    }
    // The adjustment receives the original row and not the completed one, so the comparison is
    // with what was paid according to the row being shown.
    return cuadreRendidoFiscalLineaPorGasto(gasto, x);
}

Decimal ComprobantesListadoModel::montoRendidoFiscalLineaAplicacion(const GastoPendiente &linea) const
{
    const std::optional<QJsonObject> v = comprobanteAsignadoALinea(linea);
    // No assigned voucher, or one in a state that does not justify, means that nothing has been
    // justified on this line.
    if (!v || !justifica(estadoDe(*v)))
        return Decimal();
    Decimal a = fiscalAtribuibleComprobanteAGastoCanonico(*v, linea.idGasto);
    // When the voucher attributes 0.50 or less to the expense, its whole declared total is taken
    // instead. For per-expense payments the step below limits that figure to what was paid on the
    // line.
    if (a <= kSignificativo)
        a = totalFiscalDeclaradoEnComprobanteCanonico(*v);
    if (pagoOperacionEsPorGasto(linea)) {
        const Decimal q = pagadoRendicionFiscalParaGasto(linea);
        if (q > kSignificativo && a > q + kSignificativo)
            a = q;
    }
    return cuadreRendidoFiscalLineaPorGasto(linea, a);
}

int ComprobantesListadoModel::conteoComprobantesCompraDePago(qint64 idPago) const
{
    int n = 0;
    for (const QJsonObject &c : m_comprobantesCompra)
        if (idPagoTexto(c) == idPago)
            ++n;
    return n;
}

Decimal ComprobantesListadoModel::montoRendidoFiscalComprobantesDePago(qint64 idPago) const
{
    Decimal suma;
    for (const QJsonObject &c : distintosPorId(comprobantesDePago(idPago)))
        suma += totalFiscalCabeceraComprobante(c);
    return suma.rounded(2);
}

// Justified amount of a whole payment, limited to what was paid. Joint payments and those with
// more than one purchase voucher use header totals; the rest add up their lines.
Decimal ComprobantesListadoModel::montoRendidoFiscalPago(qint64 idPago) const
{
    const Pago *pago = pagoDesdeCache(idPago);
    const bool enConjunto = pagoMetaEsModoParaTodos(pago) || pagoMetaEsModoAgrupacionLibre(pago)
                            || conteoComprobantesCompraDePago(idPago) > 1;
    Decimal j;
    if (enConjunto) {
        const Decimal cabeceras = montoRendidoFiscalComprobantesDePago(idPago);
        if (cuenta(cabeceras))
            j = cabeceras;
    }
    // Also reached by a joint payment whose header totals do not count, so the lines still have a
    // say when its vouchers carry no usable total.
    if (!cuenta(j)) {
        const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();
        Decimal suma;
        for (int i : filasDeGasto(m_lineasPorPagoOperacion, idPago))
            suma += montoRendidoFiscalLineaAplicacion(lineas[i]);
        j = suma.rounded(2);
    }
    // Limits the result to the payment: vouchers of 60.00 and 50.00 add up to 110.00, but against
    // 100.00 paid the answer is 100.00.
    return rendidoFiscalCuadreConPagado(pagadoFiscalPago(idPago), j);
}

Decimal ComprobantesListadoModel::porRendirMontoGlassFabParaGasto(const GastoPendiente &gasto) const
{
    // Has to come before the memo: the key holds no exemption or closing, so after the lookup a
    // closed row could receive the amount stored for an open row with the same ids.
    if (gasto.comprobanteNoAplica() || gasto.cierreExcepcionRendicionRegistrado())
        return Decimal();
    const QString memo = claveMemo(gasto);
    if (const auto it = m_memoPorRendir.constFind(memo); it != m_memoPorRendir.cend())
        return *it;
    const Decimal r = porRendirSinMemo(gasto);
    m_memoPorRendir.insert(memo, r);
    return r;
}

Decimal ComprobantesListadoModel::porRendirSinMemo(const GastoPendiente &gasto) const
{
    const bool esGrupo = gastoEsFilaGrupoAgrupacionLibre(gasto);
    const std::optional<GastoPendiente> n = esGrupo ? std::optional<GastoPendiente>(gasto)
                                                    : anclaGrupoAgrupacionLibreDesdePagos(gasto, m_pagosAgrupacionLibre);
    std::optional<FilaRendicionFiscal> fila;
    // The group found has to contain this expense in its plan; otherwise the expense is treated on
    // its own.
    if (n && (esGrupo || idsGastoPlanAgrupacionLibre(*n).contains(gasto.idGasto))) {
        fila = filaRendicionFiscalParaGasto(*n);
    } else {
        const FilaRendicionFiscal f = filaRendicionFiscalParaGasto(gasto);
        if (f.modo() != ComprobanteFiscalFlowMode::paraTodos || !positivo(f.idPago())) {
            const std::optional<qint64> p = f.idPago() ? f.idPago() : idPagoOperacionDeGasto(gasto);
            // Only a voucher naming the line or its expense justifies it.
            QList<QJsonObject> posibles;
            for (int i : indicesPosibles(gasto.idAplicacionPago, gasto.idGasto))
                posibles.append(m_comprobantes[i]);
            return montosFiscalesLineaScoped(posibles, p, gasto).porRendir();
        }
        fila = f;
    }
    return montosFiscalesParaFila(m_comprobantes, *fila, lineasAplicacionRequierenComprobante(), m_pagos).porRendir();
}

Decimal ComprobantesListadoModel::porRendirLineaAplicacionComprobantes(const GastoPendiente &gasto) const
{
    if (gasto.comprobanteNoAplica() || gasto.cierreExcepcionRendicionRegistrado())
        return Decimal();
    return porRendirMontoGlassFabParaGasto(gasto);
}

// Returns 1 when no voucher justifies the line yet, 2 while a draft is open and 3 when it is
// confirmed or closed. An empty result means the line has no place in these states: it needs no
// voucher, has no key, or was paid 0.50 or less.
std::optional<int> ComprobantesListadoModel::estadoRendicionLineaAplicacionCodigo(const GastoPendiente &linea) const
{
    if (!linea.requiereComprobante)
        return std::nullopt;
    // Tested before the key and the amount, so an exempt or closed line counts as finished even
    // when nothing was paid on it.
    if (linea.comprobanteNoAplica() || linea.cierreExcepcionRendicionRegistrado())
        return 3;
    if (!claveLineaListadoPorRendir(linea))
        return std::nullopt;
    if (pagadoRendicionFiscalParaGasto(linea) <= kSignificativo)
        return std::nullopt;
    const std::optional<QJsonObject> v = comprobanteAsignadoALinea(linea);
    if (!v)
        return 1;
    const QString estado = estadoDe(*v);
    // A confirmed voucher does not finish the line while another draft is still linked to it; the
    // line goes back to 2 until that draft is gone. A state that is neither draft nor confirmed
    // counts as having no voucher.
    if (estado == QLatin1String("confirmado"))
        return lineaTieneComprobantesBorradorPendientes(linea) ? 2 : 3;
    return estado == QLatin1String("borrador") ? 2 : 1;
}

// Looks for any linked purchase draft, not just the assigned voucher, and stops at the first one
// found.
bool ComprobantesListadoModel::lineaTieneComprobantesBorradorPendientes(const GastoPendiente &linea) const
{
    if (esFilaGrupo(linea)) {
        const std::optional<qint64> p = ComprobanteGrupoAgrupacion::idPagoDesdeMeta(linea.metaJson);
        const QList<qint64> ids = ComprobanteGrupoAgrupacion::idsGastoDesdeMeta(linea.metaJson);
        if (!p || ids.isEmpty())
            return false;
        const QSet<qint64> plan(ids.cbegin(), ids.cend());
        // Uses the same conditions as the group pass of the assignment, no application column and
        // a fit with the plan, so the two agree on which drafts belong to the group.
        for (const QJsonObject &c : m_comprobantesCompra)
            if (estadoDe(c) == QLatin1String("borrador") && !idAplicacionColumnaComprobanteCanonico(c)
                && cpeAsignableAPlanAgrupacionLibre(c, *p, plan))
                return true;
        return false;
    }
    const std::optional<qint64> a = linea.idAplicacionPago;
    const std::optional<qint64> p = idPagoOperacionDeGasto(linea);
    // The index gives the possible vouchers; purchase and draft are tested before the link. The
    // link test is the one used for candidates: the application column first, then expense and
    // payment.
    for (int i : indicesPosibles(a, linea.idGasto)) {
        const QJsonObject &c = m_comprobantes[i];
        if (!m_esCompra[i] || estadoDe(c) != QLatin1String("borrador"))
            continue;
        if (positivo(a) && idAplicacionColumnaComprobanteCanonico(c) == a)
            return true;
        if (positivo(p) && comprobanteLigaLineaAplicacionCanonico(c, a, linea.idGasto, p))
            return true;
    }
    return false;
}
