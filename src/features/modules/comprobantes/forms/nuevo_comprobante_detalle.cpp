/*
 * Keeps the receipt's lines as typed text and makes their amounts add up to the receipt total. In
 * an editable receipt with a total, the last line is the balance line: it is worth the total minus
 * the lines before it, and its quantity or unit price is derived from that. The setters store the
 * text, run a listener that recalculates the balance line, and emit changed once the values have
 * settled. The structural methods add, remove or replace lines through agregarLinea and then
 * propagate the balance, because a change of position can change which line carries it.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_detalle.h"

#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"
#include "features/modules/comprobantes/domain/comprobante_registro_logic.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include <algorithm>
#include <numeric>

namespace nuevo_comprobante_numeros {

Decimal redondearMilesimo(Decimal x)
{
    return x.rounded(3);
}

// 1.333 × 3.00 becomes 1.333 × 30000 = 39990, and dividing by 10000 gives 3.999, rounded to 4.00.
Decimal productoACentimos(Decimal a, Decimal b)
{
    // a × b.units() is the product in units of 10^-8, exact; one rounding.
    return (a * b.units()).dividedBy(Decimal::fromInteger(Decimal::kUnitsPerOne), 2);
}

QString textoCantidad(Decimal q)
{
    return q.toString(3);
}

// A price of zero or less is written as blank, which unitario reads back as zero and
// unitarioLegible accepts.
QString textoUnitario(Decimal u)
{
    return u > Decimal() ? u.toString(2) : QString();
}

// Unreadable text also gives zero, so callers that must tell it from a real zero need the
// legibility checks.
Decimal leerMonto(const QString &texto)
{
    return parseMonto(texto).value_or(Decimal());
}

// Returns positions and not amounts, and equal amounts keep their original order. {5, 9, 9} gives
// 1, 2, 0.
QList<int> ordenDescendenteEstable(const QList<Decimal> &montos)
{
    QList<int> orden(montos.size());
    std::iota(orden.begin(), orden.end(), 0);
    std::stable_sort(orden.begin(), orden.end(), [&](int a, int b) { return montos[a] > montos[b]; });
    return orden;
}

} // namespace nuevo_comprobante_numeros

namespace {

using namespace nuevo_comprobante_numeros;

// A missing key, a null and blank text all end as no value, and a number is accepted as its text.
std::optional<QString> textoRecortado(const QJsonObject &m, const QString &clave)
{
    const QString t = m.value(clave).toVariant().toString().trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::optional<QString> recortado(const std::optional<QString> &t)
{
    if (!t || t->trimmed().isEmpty())
        return std::nullopt;
    return t->trimmed();
}

// Accepts a JSON number or digits in text. 12.0 and " 12 " give 12, while 12.5, a missing key or
// other text give no value.
std::optional<qint64> enteroDe(const QJsonObject &m, const QString &clave)
{
    const QJsonValue v = m.value(clave);
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Raises a flag for one write and puts back what it held, also on a throw.
class FlagLevantada
{
public:
    explicit FlagLevantada(bool &flag) : m_flag(flag), m_antes(flag) { m_flag = true; }
    ~FlagLevantada() { m_flag = m_antes; }
    // A copy would put the old value back a second time, at the end of its own life.
    FlagLevantada(const FlagLevantada &) = delete;
    FlagLevantada &operator=(const FlagLevantada &) = delete;

private:
    bool &m_flag;
    bool m_antes;
};

} // namespace

NuevoComprobanteLinea NuevoComprobanteLinea::con(const QString &descripcion, Decimal cantidad, Decimal unitario)
{
    NuevoComprobanteLinea l;
    l.descripcion = descripcion;
    l.cantidadTexto = textoCantidad(cantidad);
    l.unitarioTexto = textoUnitario(unitario);
    return l;
}

Decimal NuevoComprobanteLinea::cantidad() const
{
    return parseCantidad(cantidadTexto).value_or(Decimal());
}

Decimal NuevoComprobanteLinea::unitario() const
{
    return leerMonto(unitarioTexto);
}

// Blank counts as legible because it is a field not yet filled in; text that fails to parse does
// not, although cantidad returns zero for both.
bool NuevoComprobanteLinea::cantidadLegible() const
{
    return cantidadTexto.trimmed().isEmpty() || parseCantidad(cantidadTexto).has_value();
}

bool NuevoComprobanteLinea::unitarioLegible() const
{
    return unitarioTexto.trimmed().isEmpty() || parseMonto(unitarioTexto).has_value();
}

// The product is rounded to cents before normalizarCentimoIgvFiscal sees it. This is the typed
// amount of the line; the balance line may be worth something else, see importeItemEfectivoLinea.
Decimal NuevoComprobanteLinea::importeLinea() const
{
    return normalizarCentimoIgvFiscal(productoACentimos(cantidad(), unitario()));
}

// Joins generic and specific when both are present, otherwise shows the one there is. The group
// appears when both are blank.
QString NuevoComprobanteLinea::etiquetaClasificador() const
{
    const QString g = economicoGenerica.value_or(QString()).trimmed();
    const QString e = economicoEspecifica.value_or(QString()).trimmed();
    const QString r = economicoGrupo.value_or(QString()).trimmed();
    if (!g.isEmpty() && !e.isEmpty())
        return g + QStringLiteral(" · ") + e;
    if (!e.isEmpty())
        return e;
    if (!g.isEmpty())
        return g;
    return r;
}

// ---- line arithmetic ----

std::optional<int> NuevoComprobanteSheetState::indiceLineaSaldo() const
{
    // Read-only receipts, an empty detail and a total of one cent or less have no balance line, so
    // their lines are worth what their own text says.
    if (m_entrada.soloLectura || m_detalle.isEmpty() || totalComprobante() <= kCentimo)
        return std::nullopt;
    return static_cast<int>(m_detalle.size()) - 1;
}

bool NuevoComprobanteSheetState::lineaEsLibre(int indice) const
{
    // Without a balance line the optional is empty and differs from any index, so all the lines
    // are free.
    return indiceLineaSaldo() != indice;
}

// Adds the lines before the last one. It goes by position and does not ask whether the last line
// is really acting as the balance.
Decimal NuevoComprobanteSheetState::sumaImporteLineasLibres() const
{
    if (m_detalle.size() < 2)
        return Decimal();
    Decimal suma;
    for (int i = 0; i + 1 < m_detalle.size(); ++i)
        suma += m_detalle[i].importeLinea();
    return suma.roundedToCents();
}

// With a total of 100.00 and free lines of 30.00 and 45.00 the last line is worth 25.00. The
// result is negative when the free lines exceed the total.
std::optional<Decimal> NuevoComprobanteSheetState::importeSaldoFijoLinea(int indice) const
{
    const Decimal total = totalComprobante();
    if (total <= kCentimo || indiceLineaSaldo() != indice)
        return std::nullopt;
    const Decimal libres = m_detalle.size() == 1 ? Decimal() : sumaImporteLineasLibres();
    return (total - libres).roundedToCents();
}

// A balance of one cent or less, or a negative one, is not imposed: the last line then goes back
// to its own quantity times price, and the excess shows up in the difference with the total.
bool NuevoComprobanteSheetState::lineaUsaCalculoSaldoFijo(int indice) const
{
    const std::optional<Decimal> saldo = importeSaldoFijoLinea(indice);
    return saldo && *saldo > kCentimo;
}

// The balance line returns the exact balance and not its product. For 100.00 and a quantity of 3
// the price reads 33.33, whose product is 99.99, yet the line is worth 100.00.
Decimal NuevoComprobanteSheetState::importeItemEfectivoLinea(int indice) const
{
    if (indice < 0 || indice >= m_detalle.size())
        return Decimal();
    if (lineaUsaCalculoSaldoFijo(indice))
        return *importeSaldoFijoLinea(indice);
    return m_detalle[indice].importeLinea();
}

Decimal NuevoComprobanteSheetState::detalleImporteBruto() const
{
    Decimal suma;
    for (int i = 0; i < m_detalle.size(); ++i)
        suma += importeItemEfectivoLinea(i);
    return suma.roundedToCents();
}

Decimal NuevoComprobanteSheetState::igvDeItems() const
{
    return usaIgvAutomatico() ? igvDesdeBruto(detalleImporteBruto()) : Decimal();
}

Decimal NuevoComprobanteSheetState::totalItems() const
{
    return detalleImporteBruto();
}

// Positive when the lines fall short of the total and negative when they exceed it.
Decimal NuevoComprobanteSheetState::diferenciaConTotalComprobante() const
{
    return (totalComprobante() - totalItems()).roundedToCents();
}

// A total of zero does not count as squared, even though an empty detail would match it exactly.
bool NuevoComprobanteSheetState::cuadraCorrectamente() const
{
    return diferenciaConTotalComprobante().abs() <= kTolerancia && totalComprobante() > Decimal();
}

// The item built for the client serves as a test; what enters the list is the draft with the
// parsed numbers. Texts that cannot be read go in as zero.
QList<ComprobanteDetalleApiDraft> NuevoComprobanteSheetState::detalleApiItems() const
{
    QList<ComprobanteDetalleApiDraft> items;
    const bool igv = usaIgvAutomatico();
    for (const NuevoComprobanteLinea &l : m_detalle) {
        ComprobanteDetalleApiDraft d;
        d.descripcion = l.descripcion;
        d.cantidad = l.cantidad();
        d.precioUnitario = l.unitario();
        d.idGasto = l.idGasto;
        d.idEconomico = l.idEconomico;
        d.economicoGrupo = l.economicoGrupo;
        d.economicoGenerica = l.economicoGenerica;
        d.economicoEspecifica = l.economicoEspecifica;
        d.economicoAmbito = l.economicoAmbito;
        // The client's own rule of an empty line.
        if (buildComprobanteDetalleApiItem(d, igv))
            items.append(std::move(d));
    }
    return items;
}

// ---- writes and listeners ----

void NuevoComprobanteSheetState::escribirCantidad(int indice, Decimal q)
{
    // While the flag is up setCantidadTexto does not call its listener, so writing a derived value
    // cannot start another recalculation. The index is not checked here; callers do that.
    const FlagLevantada f(m_ignorarCambioCantidad);
    m_detalle[indice].cantidadTexto = textoCantidad(q);
}

void NuevoComprobanteSheetState::escribirUnitario(int indice, Decimal u)
{
    const FlagLevantada f(m_ignorarCambioUnitario);
    m_detalle[indice].unitarioTexto = textoUnitario(u);
}

void NuevoComprobanteSheetState::setDescripcion(int indice, const QString &texto)
{
    // Unchanged text returns early, so it neither marks the sheet as dirty nor emits changed.
    if (indice < 0 || indice >= m_detalle.size() || m_detalle[indice].descripcion == texto)
        return;
    m_detalle[indice].descripcion = texto;
    marcarSucio();
    emit changed();
}

void NuevoComprobanteSheetState::setCantidadTexto(int indice, const QString &texto)
{
    if (indice < 0 || indice >= m_detalle.size() || m_detalle[indice].cantidadTexto == texto)
        return;
    // The text must be stored before the listener runs, because the listener parses it from the
    // line, and changed comes last so that its receivers see the balance line updated.
    m_detalle[indice].cantidadTexto = texto;
    marcarSucio();
    if (!m_ignorarCambioCantidad)
        onCantidadCambiada(indice);
    emit changed();
}

void NuevoComprobanteSheetState::setUnitarioTexto(int indice, const QString &texto)
{
    if (indice < 0 || indice >= m_detalle.size() || m_detalle[indice].unitarioTexto == texto)
        return;
    m_detalle[indice].unitarioTexto = texto;
    marcarSucio();
    if (!m_ignorarCambioUnitario)
        onUnitarioCambiado(indice);
    emit changed();
}

void NuevoComprobanteSheetState::onCantidadCambiada(int indice)
{
    if (lineaUsaCalculoSaldoFijo(indice)) {
        // A line that already has a unit price keeps it.
        if (m_detalle[indice].unitario() <= kCentimo)
            recalcularUnitarioDesdeCantidadSaldo(indice);
    } else if (lineaEsLibre(indice)) {
        // A free line changes what is left for the last line. A last line whose balance is not
        // being imposed takes neither branch.
        propagarSaldoALineaFija();
    }
}

// On the balance line the new price fixes the quantity, so for a balance of 100.00 a price of
// 30.00 gives 3.333.
void NuevoComprobanteSheetState::onUnitarioCambiado(int indice)
{
    if (lineaUsaCalculoSaldoFijo(indice))
        recalcularCantidadDesdeUnitarioSaldo(indice);
    else if (lineaEsLibre(indice))
        propagarSaldoALineaFija();
}

void NuevoComprobanteSheetState::recalcularUnitarioDesdeCantidadSaldo(int indice)
{
    if (indice < 0 || indice >= m_detalle.size())
        return;
    const std::optional<Decimal> saldo = importeSaldoFijoLinea(indice);
    const Decimal q = m_detalle[indice].cantidad();
    // A quantity of zero, which is also what blank or unreadable text gives, would divide by zero;
    // the price is left as it is.
    if (!saldo || *saldo <= kCentimo || q <= Decimal())
        return;
    const Decimal u = saldo->dividedBy(q, 2);
    // Numbers are compared, not texts, so a price typed as "25" is not rewritten as "25.00".
    if (u != m_detalle[indice].unitario())
        escribirUnitario(indice, u);
}

void NuevoComprobanteSheetState::recalcularCantidadDesdeUnitarioSaldo(int indice)
{
    if (indice < 0 || indice >= m_detalle.size())
        return;
    const std::optional<Decimal> saldo = importeSaldoFijoLinea(indice);
    const Decimal p = m_detalle[indice].unitario();
    if (!saldo || *saldo <= kCentimo || p <= Decimal())
        return;
    const Decimal q = saldo->dividedBy(p, 3);
    // A quantity that rounds below one thousandth is not written, since it would leave the line at
    // zero. A balance of 0.02 at a price of 100.00 gives 0.000, and the old quantity stays.
    if (q >= kMilesimo && q != m_detalle[indice].cantidad())
        escribirCantidad(indice, q);
}

// Makes the text of the last line follow its balance after the other lines change. With a total of
// 100.00 and a last price of 20.00, free lines rising from 60.00 to 70.00 take its quantity from
// 2.000 to 1.500.
void NuevoComprobanteSheetState::propagarSaldoALineaFija()
{
    if (m_detalle.size() < 2)
        return;
    const int ultima = static_cast<int>(m_detalle.size()) - 1;
    if (!lineaUsaCalculoSaldoFijo(ultima))
        return;
    // The unit price wins over the quantity.
    if (m_detalle[ultima].unitario() > kCentimo)
        recalcularCantidadDesdeUnitarioSaldo(ultima);
    else if (m_detalle[ultima].cantidad() > kMilesimo)
        recalcularUnitarioDesdeCantidadSaldo(ultima);
}

// Fills a single line that has no amount yet; a line already worth more than one cent is kept as
// typed.
void NuevoComprobanteSheetState::sincronizarLineaUnicaDesdeTotalComprobante()
{
    if (m_detalle.size() != 1 || totalComprobante() <= kCentimo || m_detalle[0].importeLinea() > kCentimo)
        return;
    // A suggested unit price gives the quantity the total needs at that price.
    if (const std::optional<Decimal> s = precioUnitarioSugeridoParaDetalle(0); s && *s > kCentimo) {
        // A total of 50.00 with a suggested price of 12.50 gives a quantity of 4.000. A result
        // under one thousandth falls through to the default quantity.
        const Decimal q = redondearMilesimo(totalComprobante().dividedBy(*s, 3));
        if (q >= kMilesimo) {
            actualizarLineaCantidadYUnitario(0, q, s->roundedToCents());
            return;
        }
    }
    // Only the quantity is set here. The price text stays as it was, and importeItemEfectivoLinea
    // gives the line its value from the total.
    if (m_detalle[0].cantidad() <= Decimal())
        escribirCantidad(0, Decimal::fromInteger(1));
}

// Writes both texts under both flags, so no listener sees a new quantity next to an old price. It
// neither marks the sheet as dirty nor emits changed.
void NuevoComprobanteSheetState::actualizarLineaCantidadYUnitario(int indice, Decimal cantidad, Decimal unitario)
{
    if (indice < 0 || indice >= m_detalle.size())
        return;
    const FlagLevantada c(m_ignorarCambioCantidad);
    const FlagLevantada u(m_ignorarCambioUnitario);
    m_detalle[indice].cantidadTexto = textoCantidad(cantidad);
    m_detalle[indice].unitarioTexto = textoUnitario(unitario);
}

void NuevoComprobanteSheetState::nudgeCantidadMilesimo(int indice, int delta)
{
    if (indice < 0 || indice >= m_detalle.size())
        return;
    // The quantity is brought to three decimals before the step, so 1.2344 with a delta of -1 goes
    // to 1.233. The next line holds the minimum at 0.001.
    Decimal q = redondearMilesimo(redondearMilesimo(m_detalle[indice].cantidad()) + kMilesimo * delta);
    q = std::max(q, kMilesimo);
    // The listener runs as for a typed quantity.
    setCantidadTexto(indice, textoCantidad(q));
    // The listener keeps an existing price, but a nudge on the balance line must move it. For a
    // balance of 100.00, going from 2.000 to 2.001 takes the price from 50.00 to 49.98.
    if (lineaUsaCalculoSaldoFijo(indice))
        recalcularUnitarioDesdeCantidadSaldo(indice);
    else if (lineaEsLibre(indice))
        propagarSaldoALineaFija();
    marcarSucio();
    emit changed();
}

// ---- structure ----

void NuevoComprobanteSheetState::aplicarRelacionEconomicaAlDetalle(NuevoComprobanteLinea &l,
                                                                   const std::optional<GastoPendiente> &gasto,
                                                                   const std::optional<QJsonObject> &desdeMapa)
{
    // The map wins field by field and the expense fills the gaps, so one line can mix values from
    // both. Without either, the fields are emptied.
    const QJsonObject mapa = desdeMapa.value_or(QJsonObject());
    l.idEconomico = enteroDe(mapa, QStringLiteral("id_economico"));
    if (!l.idEconomico && gasto)
        l.idEconomico = gasto->idEconomico;
    const auto texto = [&](const QString &clave, const std::optional<QString> &delGasto) {
        if (auto t = textoRecortado(mapa, clave))
            return t;
        return gasto ? recortado(delGasto) : std::nullopt;
    };
    l.economicoGrupo = texto(QStringLiteral("economico_grupo"), gasto ? gasto->economicoGrupo : std::nullopt);
    l.economicoGenerica = texto(QStringLiteral("economico_generica"), gasto ? gasto->economicoGenerica : std::nullopt);
    l.economicoEspecifica =
        texto(QStringLiteral("economico_especifica"), gasto ? gasto->economicoEspecifica : std::nullopt);
    l.economicoAmbito =
        texto(QStringLiteral("economico_ambito"), gasto ? std::optional<QString>(gasto->economicoAmbito) : std::nullopt);
}

// A negative price is raised to zero and so written as blank. The expense id in the map wins over
// the given expense, and the uid is assigned later by agregarLinea.
NuevoComprobanteLinea NuevoComprobanteSheetState::crearDetalleDraft(const QString &descripcion,
                                                                     const std::optional<GastoPendiente> &gasto,
                                                                     Decimal cantidad, Decimal unitario,
                                                                     const std::optional<QJsonObject> &desdeMapa) const
{
    NuevoComprobanteLinea l = NuevoComprobanteLinea::con(descripcion, cantidad, std::max(unitario, Decimal()));
    l.idGasto = enteroDe(desdeMapa.value_or(QJsonObject()), QStringLiteral("id_gasto"));
    if (!l.idGasto && gasto)
        l.idGasto = gasto->idGasto;
    aplicarRelacionEconomicaAlDetalle(l, gasto, desdeMapa);
    return l;
}

// Gives the line the next number of the counter, replacing any it brought, so a line taken out and
// added again is a new one.
void NuevoComprobanteSheetState::agregarLinea(NuevoComprobanteLinea linea)
{
    linea.uid = m_siguienteUid++;
    m_detalle.append(std::move(linea));
}

// Appends one line for a selection of none or one, otherwise one line per expense in selection
// order. It does not clear earlier lines, so callers must do it first.
void NuevoComprobanteSheetState::agregarDetalleInicial()
{
    const QList<GastoPendiente> sel = gastosSeleccionados();
    if (sel.size() < 2) {
        const std::optional<GastoPendiente> gasto = sel.isEmpty() ? m_gastoPrincipal : std::optional(sel.first());
        agregarLinea(crearDetalleDraft(QString(), gasto, Decimal::fromInteger(1), Decimal()));
        return;
    }
    for (const GastoPendiente &g : sel)
        agregarLinea(crearDetalleDraft(QString(), g, Decimal::fromInteger(1), Decimal()));
}

void NuevoComprobanteSheetState::agregarDetalle()
{
    if (detalleMultiGastoFijo())
        return;
    const QList<GastoPendiente> sel = gastosSeleccionados();
    std::optional<GastoPendiente> gasto = m_gastoPrincipal;
    if (sel.size() == 1)
        gasto = sel.first();
    else if (sel.size() > m_detalle.size())
        gasto = sel.at(m_detalle.size());
    agregarLinea(crearDetalleDraft(QString(), gasto, Decimal::fromInteger(1), Decimal()));
    // The added line is now the last and takes over the balance. After a line of 2 × 30.00 in a
    // total of 100.00 it gets 1 × 40.00.
    propagarSaldoALineaFija();
    marcarSucio();
    emit changed();
}

bool NuevoComprobanteSheetState::quitarDetalle(int indice)
{
    // One line must remain, and a detail fixed to several expenses keeps its lines.
    if (detalleMultiGastoFijo() || m_detalle.size() < 2 || indice < 0 || indice >= m_detalle.size())
        return false;
    m_detalle.removeAt(indice);
    // Removing the last line makes the one before it the balance line, so its quantity or price
    // has to be recalculated.
    propagarSaldoALineaFija();
    marcarSucio();
    emit changed();
    return true;
}

void NuevoComprobanteSheetState::usarUnSoloItem()
{
    if (detalleMultiGastoFijo())
        return;
    m_detalle.clear();
    agregarLinea(crearDetalleDraft(QString(), m_gastoPrincipal, Decimal::fromInteger(1), Decimal()));
    sincronizarLineaUnicaDesdeTotalComprobante();
    marcarSucio();
    emit changed();
}

// The lines must be in place before the economic relation is set by index, and the balance is
// derived last from their final amounts. It does not itself emit changed.
void NuevoComprobanteSheetState::reemplazarDetalleItems(QList<NuevoComprobanteLinea> lineas)
{
    m_detalle.clear();
    for (NuevoComprobanteLinea &l : lineas)
        agregarLinea(std::move(l));
    sincronizarRelacionEconomicaDetallePorIndice();
    sincronizarLineaUnicaDesdeTotalComprobante();
    propagarSaldoALineaFija();
    // New lines open no list on their own.
    suprimirSugerenciasDescripcion();
}

// Restores lines without deriving anything, so quantities and prices stay as given even if they do
// not match the balance.
void NuevoComprobanteSheetState::setDetalleTalCual(QList<NuevoComprobanteLinea> lineas)
{
    m_detalle.clear();
    for (NuevoComprobanteLinea &l : lineas)
        agregarLinea(std::move(l));
    emit changed();
}

// A group of one expense does not count as a plan, since its detail has nothing to split.
bool NuevoComprobanteSheetState::esPlanAgrupacionLibre() const
{
    const std::optional<GastoPendiente> ancla = anclaGrupoAgrupacionLibre();
    return ancla && idsGastoPlanAgrupacionLibre(*ancla).size() >= 2;
}

// The lines then stand for the expenses of the operation, so agregarDetalle, quitarDetalle and
// usarUnSoloItem refuse to change their number.
bool NuevoComprobanteSheetState::detalleMultiGastoFijo() const
{
    return esPagoComprobanteParaTodos() || esPlanAgrupacionLibre();
}

void NuevoComprobanteSheetState::normalizarDescripcionesDetalle()
{
    for (NuevoComprobanteLinea &l : m_detalle) {
        const QString n = normalizarDescripcionItemComprobante(l.descripcion);
        if (n != l.descripcion)
            l.descripcion = n;
    }
}

// Resets the document, its header fields and the lines but leaves the selection of expenses and
// payments, from which the new lines are built.
void NuevoComprobanteSheetState::limpiarParteGeneral()
{
    m_idArchivo.reset();
    m_nombreArchivo.reset();
    m_archivoBytes.clear();
    m_idRowCapturaAdjunta.reset();
    m_idCapturaAdjunta.reset();
    m_detalleDesdeDocumento = false;
    m_compraLibroSel.reset();
    m_tipo = QStringLiteral("factura");
    m_moneda = QStringLiteral("PEN");
    m_serie.clear();
    m_numero.clear();
    m_ruc.clear();
    m_razonSocial.clear();
    m_rucClienteDocumento.clear();
    m_totalTexto.clear();
    m_fechaEmision = hoy();
    m_campos.clear();
    // Needed before agregarDetalleInicial, which appends and would otherwise leave the old lines
    // in front.
    m_detalle.clear();
    agregarDetalleInicial();
    emit changed();
}
