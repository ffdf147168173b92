/*
 * Filters the services of a period and computes the figures, cards and menus of the panel above
 * them. Four facets (confirmation, tariff, executor, client) describe how a service gets its key,
 * label and colours; the facet engine applies the filters and builds a card for each. computePanel
 * is the main path: engineFor registers the facets, the filtered slice gives the list and the
 * sums, and the cards are read back by index. clavesDe can work out keys and figures beforehand,
 * so that repeated panels over the same list need not derive them again. The leader, segment and
 * menu functions build a single card from a list the caller has already narrowed.
 */
#include "features/modules/servicios/domain/servicios_kpi.h"

#include "features/modules/servicios/domain/servicios_unidad_peso.h"

#include <iterator>

namespace servicios_kpi {

namespace {

using Slice = facets::Slice<Servicio>;
using facets::pointersOf;

// The facets in the order the engine holds them.
enum FacetIndex { iConfirmacion, iTarifa, iEjecutora, iCliente };

QString trimmedOr(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

bool textoActivo(const std::optional<QString> &filtro)
{
    // Only the empty string is inactive. The text is not trimmed, so a filter of one blank is
    // still a filter.
    return filtro && !filtro->isEmpty();
}

// An empty text filters nothing.
std::optional<QString> filtroTexto(const std::optional<QString> &filtro)
{
    return textoActivo(filtro) ? filtro : std::nullopt;
}

template<std::size_t N>
QList<Argb> paleta(const Argb (&colores)[N])
{
    // The array size is deduced, so a palette can gain or lose colours without a change here.
    return QList<Argb>(std::begin(colores), std::end(colores));
}

QString clienteNombreDe(const Servicio &s)
{
    return trimmedOr(s.clienteNombre);
}

// The label of a client key with the name of `lender` (a service that has the key).
QString clienteLabelCon(const QString &key, const Servicio *lender)
{
    if (key == QLatin1String("sin"))
        return QStringLiteral("Sin cliente");
    if (!lender)
        return key;
    const QString nombre = clienteNombreDe(*lender);
    // A key such as "id:12" falls back to "Cliente #12" when the lender has no name; mid(3) drops
    // the "id:". A "nom:" key needs no fallback, since it is only made from a name that is not
    // blank.
    if (key.startsWith(QLatin1String("id:")) && nombre.isEmpty())
        return QStringLiteral("Cliente #") + key.mid(3);
    return nombre;
}

facets::FacetEngine<Servicio> engineFor(const Slice &periodo, const Filtros &filtros, const NombresEjecutora &nombres,
                                        Argb neutral, const ClavesPeriodo *claves = nullptr)
{
    facets::FacetEngine<Servicio> engine(periodo, neutral);
    // The order of these calls must match FacetIndex, because panelOf fetches the cards by those
    // positions. With claves, each facet gets the keys already worked out for this period; they
    // must be in the same order as the services.
    engine.add(facetConfirmacion(), filtros.confirmacion, claves ? &claves->confirmacion : nullptr);
    engine.add(facetTarifa(), filtroTexto(filtros.tarifa), claves ? &claves->tarifa : nullptr);
    engine.add(facetEjecutora(nombres), filtros.ejecutora, claves ? &claves->ejecutora : nullptr);
    engine.add(facetCliente(), filtroTexto(filtros.cliente), claves ? &claves->cliente : nullptr);
    return engine;
}

// One card over a list that already is its slice.
template<typename K>
Card cardOf(const facets::Facet<Servicio, K> &facet, const QList<Servicio> &slice, const std::optional<K> &filtro,
            Argb neutral = 0)
{
    // Callers that want only the leader or the menu leave neutral at 0; those that return segments
    // pass a colour.
    return facets::card(facet, pointersOf(slice), filtro, neutral);
}

} // namespace

bool Filtros::hayActivos() const
{
    // The confirmation and executor filters count as soon as they are set, so false and
    // kSinEjecutora are active choices. Text filters must also be non-empty, as in engineFor.
    return confirmacion.has_value() || textoActivo(tarifa) || ejecutora.has_value() || textoActivo(cliente);
}

const QStringList &tarifaKeysConocidas()
{
    // Holds "sin" as well, so services without a tariff get a place of their own. Code that wants
    // only real tariffs has to exclude it, as tarifaTabla does.
    static const QStringList keys{QStringLiteral("viaje"), QStringLiteral("hora"),  QStringLiteral("bolsa"),
                                  QStringLiteral("tonelada"), QStringLiteral("otro"), QStringLiteral("sin")};
    return keys;
}

QString tarifaServicioRaw(const Servicio &s)
{
    // Trimmed and lower-cased, so " Bolsa " and "bolsa" are one tariff. It stays empty when
    // missing; tarifaKey is the one that turns that into "sin".
    return trimmedOr(s.fleteTipoTarifa).toLower();
}

QString tarifaKey(const Servicio &s)
{
    const QString raw = tarifaServicioRaw(s);
    return raw.isEmpty() ? QStringLiteral("sin") : raw;
}

QString etiquetaTipoTarifaMetrica(const QString &key)
{
    static const QHash<QString, QString> labels{{QStringLiteral("viaje"), QStringLiteral("Viaje")},
                                                {QStringLiteral("hora"), QStringLiteral("Hora")},
                                                {QStringLiteral("bolsa"), QStringLiteral("Bolsa")},
                                                {QStringLiteral("tonelada"), QStringLiteral("Tonelada")},
                                                {QStringLiteral("otro"), QStringLiteral("Otro")}};
    // "sin" is not in the table on purpose of the default: it and unknown keys both read "Sin
    // tipo".
    return labels.value(key, QStringLiteral("Sin tipo"));
}

qint64 ejecutoraKey(const Servicio &s)
{
    // Services without an executor share the key kSinEjecutora, which lets them be grouped and
    // filtered like the rest.
    return s.idEjecutora.value_or(kSinEjecutora);
}

QString ejecutoraLabel(qint64 key, const NombresEjecutora &nombres)
{
    if (key == kSinEjecutora)
        return QStringLiteral("Sin ejecutora");
    // A name that is missing from the hash or blank gives the id instead, such as "Ejecutora #7".
    const QString nombre = nombres.value(key).trimmed();
    return nombre.isEmpty() ? QStringLiteral("Ejecutora #") + QString::number(key) : nombre;
}

QString clienteKey(const Servicio &s)
{
    // The id wins over the name, so services with one id stay together even if their names are
    // spelled differently. Without an id they group by lower-cased name. The prefixes keep the
    // kinds apart: a client actually named "sin" gets "nom:sin" and does not mix with the services
    // that have no client.
    if (s.idCliente)
        return QStringLiteral("id:") + QString::number(*s.idCliente);
    const QString nombre = clienteNombreDe(s).toLower();
    return nombre.isEmpty() ? QStringLiteral("sin") : QStringLiteral("nom:") + nombre;
}

QString kpiClienteLabelForKey(const QList<Servicio> &slice, const QString &key)
{
    // The first service with the key lends its name, in its own capitals. If none has it, the key
    // itself is returned, or "Sin cliente" for "sin".
    for (const Servicio &s : slice)
        if (clienteKey(s) == key)
            return clienteLabelCon(key, &s);
    return clienteLabelCon(key, nullptr);
}

facets::Facet<Servicio, bool> facetConfirmacion()
{
    facets::Facet<Servicio, bool> f;
    f.key = QStringLiteral("confirmacion");
    f.label = QStringLiteral("Confirmación");
    f.palette = {kConfirmado, kSinConfirmar};
    // The menu codes are 0 for all, 1 for confirmed and 2 for not confirmed. valueOf and
    // keyFromValue must stay inverse to each other, or a chosen entry would come back as another
    // filter.
    f.todosValue = 0;
    f.keyOf = [](const Servicio &s) { return s.cerradoOperativo(); };
    f.labelOf = [](const bool &confirmado, const Servicio *) {
        return confirmado ? QStringLiteral("Confirmados") : QStringLiteral("Sin confirmar");
    };
    // Both sides always drawn; "Confirmados" leads unless "Sin confirmar" is chosen.
    f.known = {true, false};
    f.keepEmpty = true;
    f.lead = facets::Facet<Servicio, bool>::Lead::firstKnown;
    f.valueOf = [](const bool &confirmado) { return QVariant(confirmado ? 1 : 2); };
    f.keyFromValue = [](const QVariant &v) -> std::optional<bool> {
        // A value that is not a number converts to 0 and so gives no key, like any code other than
        // 1 and 2.
        const int code = v.toInt();
        return code == 1 ? std::optional(true) : code == 2 ? std::optional(false) : std::nullopt;
    };
    f.tintOf = [](const bool &confirmado) { return confirmado ? kConfirmado : kSinConfirmar; };
    return f;
}

facets::Facet<Servicio, QString> facetTarifa()
{
    facets::Facet<Servicio, QString> f;
    f.key = QStringLiteral("tarifa");
    f.label = QStringLiteral("Tarifa");
    f.palette = paleta(kTarifaPalette);
    f.todosValue = QString();
    // Uses tarifaKey rather than the raw text, so a blank tariff is counted under "sin".
    f.keyOf = tarifaKey;
    f.labelOf = [](const QString &key, const Servicio *) { return etiquetaTipoTarifaMetrica(key); };
    // Other tariff texts count in the whole but never lead or get a slice.
    f.known = tarifaKeysConocidas();
    return f;
}

facets::Facet<Servicio, qint64> facetEjecutora(const NombresEjecutora &nombres)
{
    facets::Facet<Servicio, qint64> f;
    f.key = QStringLiteral("ejecutora");
    f.label = QStringLiteral("Ejecutora");
    f.palette = paleta(kEjecutoraPalette);
    // Wrapped explicitly so that the variant holds a qint64, the type of this facet's keys.
    f.todosValue = QVariant::fromValue(kEjecutoraTodos);
    f.keyOf = ejecutoraKey;
    // Captures the names by copy, so the facet does not depend on the caller's hash staying alive.
    f.labelOf = [nombres](const qint64 &key, const Servicio *) { return ejecutoraLabel(key, nombres); };
    // The smallest key wins a tie, so "Sin ejecutora" (-1) does; the menu lists it first.
    f.leadsBefore = [](const qint64 &a, const qint64 &b) { return a < b; };
    return f;
}

facets::Facet<Servicio, QString> facetCliente()
{
    facets::Facet<Servicio, QString> f;
    f.key = QStringLiteral("cliente");
    f.label = QStringLiteral("Cliente");
    f.palette = paleta(kClientePalette);
    f.todosValue = kClienteTodos;
    f.keyOf = clienteKey;
    // The facet hands over a service that has the key, because a client's name lives only in the
    // services and not in the key.
    f.labelOf = clienteLabelCon;
    // Ties in code-unit order, with "sin" after every other key.
    f.leadsBefore = [](const QString &a, const QString &b) {
        // For "sin" against "id:3" the flags differ and the result is false, so "sin" goes second.
        // Other keys compare as text, which puts "id:10" before "id:9".
        const bool sinA = a == QLatin1String("sin");
        const bool sinB = b == QLatin1String("sin");
        return sinA != sinB ? sinB : a < b;
    };
    f.leaderNamedByLast = true;
    return f;
}

QList<Servicio> aplicandoParcial(const QList<Servicio> &periodo, const Filtros &filtros, Omitir omitir)
{
    // Works on a copy, so the caller's filters stay as they are. An omitted facet is cleared and
    // the others still apply: omitting the tariff gives the services that a tariff choice would
    // pick from.
    Filtros activos = filtros;
    if (omitir.confirmacion)
        activos.confirmacion.reset();
    if (omitir.tarifa)
        activos.tarifa.reset();
    if (omitir.ejecutora)
        activos.ejecutora.reset();
    if (omitir.cliente)
        activos.cliente.reset();
    QList<Servicio> out;
    // No names and no colour are needed, since only the slice is read. It holds pointers to
    // services in `periodo`, which are copied out here.
    for (const Servicio *s : engineFor(pointersOf(periodo), activos, {}, 0).slice())
        out.append(*s);
    return out;
}

double toneladasServicio(const Servicio &s)
{
    // Only the "tonelada" tariff adds tonnage; the weight of a trip or hour service is left out.
    // The negated ">" also drops NaN, which would spoil the whole sum.
    if (tarifaServicioRaw(s) != QLatin1String("tonelada") || !s.pesoTicket || !(*s.pesoTicket > 0))
        return 0;
    // Tonnes and other units count as they are; no unit is tonnes.
    if (s.unidadTicket && servicios_unidad_peso::esKilos(*s.unidadTicket))
        return *s.pesoTicket / 1000.0;
    return *s.pesoTicket;
}

namespace {

QString toneladasTextoDeSuma(double sum)
{
    if (!(sum > 0))
        return QStringLiteral("0 t");
    // Through Decimal, so the rounding is half away from zero on the shortest form.
    const Decimal d = Decimal::fromDouble(sum);
    // 1.005 becomes "1.01 t" and 123.45 becomes "123.5 t". The number of decimals is chosen before
    // rounding, so 99.996 keeps two and reads "100.00 t".
    return d.toString(sum >= 100 ? 1 : 2) + QStringLiteral(" t");
}

} // namespace

QString toneladasTexto(const QList<Servicio> &slice)
{
    // "—" means there are no services at all; services without any tonnage give "0 t".
    if (slice.isEmpty())
        return QStringLiteral("—");
    double sum = 0;
    for (const Servicio &s : slice)
        sum += toneladasServicio(s);
    return toneladasTextoDeSuma(sum);
}

namespace {

// What one service adds to the totals.
Totales totalesDe(const Servicio &s)
{
    Totales t;
    // Missing, zero and negative totals add nothing to either currency.
    if (!s.totalFactura || !(*s.totalFactura > Decimal()))
        return t;
    const QString moneda = s.fleteMoneda ? s.fleteMoneda->trimmed().toUpper() : QStringLiteral("PEN");
    // Only "USD", in any case and with blanks around it, goes to usd. A missing or blank currency,
    // and any other text, is added to pen.
    if (moneda == QLatin1String("USD"))
        t.usd = *s.totalFactura;
    else
        t.pen = *s.totalFactura;
    return t;
}

} // namespace

Totales totalesFacturacion(const QList<Servicio> &slice)
{
    Totales t;
    for (const Servicio &s : slice) {
        // The two currencies are summed side by side and never converted into each other.
        const Totales de = totalesDe(s);
        t.pen += de.pen;
        t.usd += de.usd;
    }
    return t;
}

std::optional<Leader> kpiLeaderTarifa(const QList<Servicio> &slice, const std::optional<QString> &filtro)
{
    // An empty filter text is turned into no filter first, the same way engineFor does it, so a
    // single card and the panel agree.
    return cardOf(facetTarifa(), slice, filtroTexto(filtro)).leader;
}

std::optional<Leader> kpiLeaderEjecutora(const QList<Servicio> &slice, const NombresEjecutora &nombres,
                                         const std::optional<qint64> &filtro)
{
    return cardOf(facetEjecutora(nombres), slice, filtro).leader;
}

std::optional<Leader> kpiLeaderCliente(const QList<Servicio> &slice, const std::optional<QString> &filtro)
{
    return cardOf(facetCliente(), slice, filtroTexto(filtro)).leader;
}

std::optional<Leader> kpiLeaderConfirmacion(const QList<Servicio> &slice, const std::optional<bool> &filtro)
{
    return cardOf(facetConfirmacion(), slice, filtro).leader;
}

std::optional<QList<Segment>> donutSegmentsConfirmacion(const QList<Servicio> &slice, const std::optional<bool> &filtro,
                                                        Argb neutral)
{
    return cardOf(facetConfirmacion(), slice, filtro, neutral).segments;
}

std::optional<QList<Segment>> donutSegmentsTarifa(const QList<Servicio> &slice, const std::optional<QString> &filtro,
                                                  Argb neutral)
{
    return cardOf(facetTarifa(), slice, filtroTexto(filtro), neutral).segments;
}

std::optional<QList<Segment>> donutSegmentsEjecutora(const QList<Servicio> &slice, const std::optional<qint64> &filtro,
                                                     Argb neutral)
{
    // No names are passed, so a label made here would use the "Ejecutora #" form; the keys do not
    // depend on names.
    return cardOf(facetEjecutora({}), slice, filtro, neutral).segments;
}

std::optional<QList<Segment>> donutSegmentsCliente(const QList<Servicio> &slice, const std::optional<QString> &filtro,
                                                   Argb neutral)
{
    return cardOf(facetCliente(), slice, filtroTexto(filtro), neutral).segments;
}

QList<MenuEntry> menuConfirmacion(const std::optional<bool> &filtro)
{
    // No services are needed, because the choices of this facet are its fixed known keys.
    // menuTarifa relies on the same thing, while the executor and client menus need the slice to
    // find theirs.
    return cardOf(facetConfirmacion(), {}, filtro).menu;
}

QList<MenuEntry> menuTarifa(const std::optional<QString> &filtro)
{
    return cardOf(facetTarifa(), {}, filtroTexto(filtro)).menu;
}

QList<MenuEntry> menuEjecutora(const QList<Servicio> &slice, const NombresEjecutora &nombres,
                               const std::optional<qint64> &filtro)
{
    return cardOf(facetEjecutora(nombres), slice, filtro).menu;
}

QList<MenuEntry> menuCliente(const QList<Servicio> &slice, const std::optional<QString> &filtro)
{
    return cardOf(facetCliente(), slice, filtroTexto(filtro)).menu;
}

std::optional<bool> confirmacionDesdeMenu(int value)
{
    return facetConfirmacion().filterFrom(value);
}

std::optional<QString> tarifaDesdeMenu(const QString &value)
{
    return facetTarifa().filterFrom(value);
}

std::optional<qint64> ejecutoraDesdeMenu(qint64 value)
{
    // Turning a menu value back into a key does not involve names, so the facet is built without
    // them.
    return facetEjecutora({}).filterFrom(QVariant::fromValue(value));
}

std::optional<QString> clienteDesdeMenu(const QString &value)
{
    return facetCliente().filterFrom(value);
}

Filtros conValorDeMenu(Filtros filtros, const QString &card, const QVariant &value)
{
    // Changes one filter in the copy received and returns it. The names must equal the `key` of
    // each facet; an unknown card leaves the filters unchanged, and a value that maps to no key
    // clears that card's filter.
    if (card == QLatin1String("confirmacion"))
        filtros.confirmacion = facetConfirmacion().filterFrom(value);
    else if (card == QLatin1String("tarifa"))
        filtros.tarifa = facetTarifa().filterFrom(value);
    else if (card == QLatin1String("ejecutora"))
        filtros.ejecutora = facetEjecutora({}).filterFrom(value);
    else if (card == QLatin1String("cliente"))
        filtros.cliente = facetCliente().filterFrom(value);
    return filtros;
}

namespace {

Panel panelOf(const QList<Servicio> &periodo, const ClavesPeriodo *claves, const Filtros &filtros,
              const NombresEjecutora &nombres, Argb neutral)
{
    // The engine works on pointers into `periodo`, so the list must stay alive and unchanged until
    // the panel is built.
    const facets::FacetEngine<Servicio> engine = engineFor(pointersOf(periodo), filtros, nombres, neutral, claves);
    Panel p;
    const Slice lista = engine.slice();
    // No filter leaves anything out: the list is the month slice itself, shared.
    if (lista.size() == periodo.size()) {
        p.lista = periodo;
    } else {
        p.lista.reserve(lista.size());
        for (const Servicio *s : lista)
            p.lista.append(*s);
    }
    p.count = lista.size();
    // The figures kept with the slice, added in the list's order; ones kept
    // for another slice are not read.
    if (claves && qsizetype(claves->toneladas.size()) == periodo.size()
        && qsizetype(claves->totales.size()) == periodo.size()) {
        double toneladas = 0;
        for (const Servicio *s : lista) {
            // The pointer's distance from the start of the list is the service's position, which
            // is also its index in the kept figures. For a slice holding the 1st and 4th services,
            // i is 0 and then 3.
            const qsizetype i = s - periodo.constData();
            toneladas += claves->toneladas[i];
            p.totales.pen += claves->totales[i].pen;
            p.totales.usd += claves->totales[i].usd;
        }
        // Repeats the empty-list rule of toneladasTexto, so both branches give the same text.
        p.toneladas = lista.isEmpty() ? QStringLiteral("—") : toneladasTextoDeSuma(toneladas);
    } else {
        p.toneladas = toneladasTexto(p.lista);
        p.totales = totalesFacturacion(p.lista);
    }
    // The indexes rely on the order in which engineFor added the facets.
    p.confirmacion = engine.card(iConfirmacion);
    p.tarifa = engine.card(iTarifa);
    p.ejecutora = engine.card(iEjecutora);
    p.cliente = engine.card(iCliente);
    return p;
}

} // namespace

Panel computePanel(const QList<Servicio> &periodo, const Filtros &filtros, const NombresEjecutora &nombres,
                   Argb neutral)
{
    // Without kept keys, keys and figures are derived from the services on each call.
    return panelOf(periodo, nullptr, filtros, nombres, neutral);
}

ClavesPeriodo clavesDe(const QList<Servicio> &periodo)
{
    ClavesPeriodo c;
    c.confirmacion = facets::keysOf(facetConfirmacion(), periodo);
    c.tarifa = facets::keysOf(facetTarifa(), periodo);
    // Keys do not depend on names, so the result stays valid when the executors' names change; it
    // has to be rebuilt when the list does.
    c.ejecutora = facets::keysOf(facetEjecutora({}), periodo);
    c.cliente = facets::keysOf(facetCliente(), periodo);
    c.toneladas.reserve(periodo.size());
    c.totales.reserve(periodo.size());
    for (const Servicio &s : periodo) {
        // One entry per service, in list order and zeros included, because panelOf looks the
        // figures up by position.
        c.toneladas.push_back(toneladasServicio(s));
        c.totales.push_back(totalesDe(s));
    }
    return c;
}

Panel computePanel(const QList<Servicio> &periodo, const ClavesPeriodo &claves, const Filtros &filtros,
                   const NombresEjecutora &nombres, Argb neutral)
{
    // Gives the same panel as the overload above, provided `claves` came from clavesDe over this
    // `periodo`.
    return panelOf(periodo, &claves, filtros, nombres, neutral);
}

} // namespace servicios_kpi
