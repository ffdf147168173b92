#include "features/modules/pagos/domain/pagos_kpi.h"

#include "core/formatting/app_format.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

using facets::Argb;
using facets::FacetCard;
using facets::Leader;
using facets::MenuEntry;
using facets::Segment;

constexpr Argb kNaranja = 0xFFE65100;
constexpr Argb kAzul = 0xFF0288D1;
constexpr Argb kVerde = 0xFF22C55E;
constexpr Argb kCielo = 0xFF0EA5E9;
constexpr Argb kVioleta = 0xFF8B5CF6;
constexpr Argb kIndigo = 0xFF6366F1;
constexpr Argb kAmbar = 0xFFF59E0B;
constexpr Argb kRojo = 0xFFFF0000;

const QString kGuionKpi = QStringLiteral("—");

QString normal(const QString &s)
{
    return s.trimmed().toLower();
}

double pct(qsizetype k, qsizetype n)
{
    return n > 0 ? double(k) * 100.0 / double(n) : 0.0;
}

// The selected option's share in its colour against the rest in grey.
QList<Segment> contraElResto(Argb color, qsizetype k, qsizetype n, Argb neutral)
{
    const double p = pct(k, n);
    return {{color, p}, {neutral, std::max(0.0, 100.0 - p)}};
}

QList<Segment> desglose(const QList<std::pair<Argb, qsizetype>> &partes, qsizetype n)
{
    QList<Segment> out;
    for (const auto &[color, k] : partes)
        if (k > 0)
            out.append({color, pct(k, n)});
    return out;
}

FacetCard tarjeta(const QString &key, const QString &label, qsizetype n)
{
    FacetCard c;
    c.key = key;
    c.label = label;
    c.n = n;
    c.whole = Decimal::fromInteger(n);
    return c;
}

// An empty base: no slices, "—" at 0.
void sinDatos(FacetCard &c)
{
    c.segments = QList<Segment>{};
    c.leader = Leader{kGuionKpi, 0};
}

void menuEntrada(FacetCard &c, const QString &label, const QVariant &value, bool checked)
{
    c.menu.append(MenuEntry{label, value, checked});
}

template<typename Pred>
qsizetype contar(const PagosSlice &base, Pred pred)
{
    return std::count_if(base.cbegin(), base.cend(), [&](const GastoPendiente *g) { return pred(*g); });
}

bool esPen(const GastoPendiente &g)
{
    return g.moneda.trimmed().toUpper() == QLatin1String("PEN");
}

} // namespace

PagosKpiMetricas pagosKpiMetricas(const PagosSlice &base, PagosListadoVista vista, bool pagadosPorOperacion)
{
    PagosKpiMetricas m;
    m.gastos = base.size();
    for (const GastoPendiente *g : base) {
        if (!esPen(*g))
            continue;
        m.comprometido += g->montoTotal;
        m.pagado += montoColumnaPagado(*g, vista, pagadosPorOperacion);
        m.porPagar += g->saldoPorPagarNeto();
    }
    return m;
}

QString fmtMetricaPen(qsizetype filas, Decimal suma)
{
    if (filas <= 0 || !(suma > Decimal()))
        return kGuionKpi;
    return formatAppCurrency(suma, QStringLiteral("PEN"));
}

qsizetype conteoLineasAplicacionPagadosEnBase(const PagosCtrlLookup &ctrl, const PagosSlice &base)
{
    if (base.isEmpty())
        return 0;
    QSet<qint64> ids;
    for (const GastoPendiente *g : base)
        ids.insert(g->idGasto);
    return lineasAplicacionesDesdeGrupos(ctrl, [&](const GastoPendiente &l) {
               return ids.contains(l.idGasto) && lineaAplicacionEnListadoPagados(l);
           }).size();
}

FacetCard pagosCardEstado(const PagosSlice &base, qsizetype lineasPagadas, PagosListadoVista vista,
                          const PagosKpiColores &colores)
{
    const qsizetype n = base.size();
    FacetCard c = tarjeta(QStringLiteral("estado"), QStringLiteral("Estado"), n);
    c.filterActive = vista != PagosListadoVista::porPagar;
    c.filterValue = int(vista);
    const qsizetype porPagar = contar(base, [](const GastoPendiente &g) { return g.estadoPagoTesoreriaPorPagar(); });
    const qsizetype parcial = contar(base, [](const GastoPendiente &g) { return g.estadoPagoTesoreriaParcial(); });
    const qsizetype liquidados = contar(base, [](const GastoPendiente &g) { return g.estadoPagoTesoreriaPagado(); });
    switch (vista) {
    case PagosListadoVista::todos:
        c.tint = colores.primary;
        c.segments = desglose({{kNaranja, porPagar}, {kAzul, parcial}, {kVerde, liquidados}}, n);
        c.leader = Leader{QStringLiteral("Todos"), 100};
        break;
    case PagosListadoVista::porPagar:
        c.tint = kNaranja;
        c.segments = contraElResto(kNaranja, porPagar, n, colores.neutral);
        c.leader = Leader{QStringLiteral("Por pagar"), facets::sharePercent(porPagar, n)};
        break;
    case PagosListadoVista::parcial:
        c.tint = kAzul;
        c.segments = contraElResto(kAzul, parcial, n, colores.neutral);
        c.leader = Leader{QStringLiteral("Parcial"), facets::sharePercent(parcial, n)};
        break;
    case PagosListadoVista::pagados:
        // The paid lines of every operation of the base's expenses: may pass 100.
        c.tint = kVerde;
        c.segments = contraElResto(kVerde, lineasPagadas, n, colores.neutral);
        c.leader = Leader{QStringLiteral("Pagados"), facets::sharePercent(lineasPagadas, n)};
        break;
    }
    if (n == 0)
        sinDatos(c);
    const QList<std::pair<QString, PagosListadoVista>> opciones{{QStringLiteral("Todos"), PagosListadoVista::todos},
                                                               {QStringLiteral("Por pagar"), PagosListadoVista::porPagar},
                                                               {QStringLiteral("Parcial"), PagosListadoVista::parcial},
                                                               {QStringLiteral("Pagados"), PagosListadoVista::pagados}};
    for (const auto &[label, v] : opciones)
        menuEntrada(c, label, int(v), v == vista);
    return c;
}

FacetCard pagosCardAmbito(const PagosSlice &base, const std::optional<QString> &sel, const PagosKpiColores &colores)
{
    const qsizetype n = base.size();
    FacetCard c = tarjeta(QStringLiteral("ambito"), QStringLiteral("Ámbito"), n);
    const qsizetype adm =
        contar(base, [](const GastoPendiente &g) { return normal(g.economicoAmbito) == QLatin1String("administrativo"); });
    const qsizetype ops = n - adm;
    c.filterActive = sel.has_value();
    c.filterValue = !sel ? 0 : (*sel == QLatin1String("administrativo") ? 2 : 1);
    if (sel == QStringLiteral("administrativo")) {
        c.tint = kVioleta;
        c.segments = contraElResto(kVioleta, adm, n, colores.neutral);
        c.leader = Leader{QStringLiteral("Administración"), facets::sharePercent(adm, n)};
    } else if (sel) {
        c.tint = kCielo;
        c.segments = contraElResto(kCielo, ops, n, colores.neutral);
        c.leader = Leader{QStringLiteral("Operaciones"), facets::sharePercent(ops, n)};
    } else {
        const bool administracion = adm > ops;
        c.tint = administracion ? kVioleta : kCielo;
        c.segments = desglose({{kCielo, ops}, {kVioleta, adm}}, n);
        c.leader = administracion ? Leader{QStringLiteral("Administración"), facets::sharePercent(adm, n)}
                                  : Leader{QStringLiteral("Operaciones"), facets::sharePercent(ops, n)};
    }
    if (n == 0)
        sinDatos(c);
    menuEntrada(c, QStringLiteral("Todos"), 0, !sel);
    if (ops > 0)
        menuEntrada(c, QStringLiteral("Operaciones"), 1, c.filterValue == 1);
    if (adm > 0)
        menuEntrada(c, QStringLiteral("Administración"), 2, c.filterValue == 2);
    return c;
}

FacetCard pagosCardTipo(const PagosSlice &base, const std::optional<QString> &sel, const PagosKpiColores &colores)
{
    const qsizetype rec = contar(base, [](const GastoPendiente &g) { return normal(g.tipoGasto) == QLatin1String("recurrente"); });
    const qsizetype ev = contar(base, [](const GastoPendiente &g) { return normal(g.tipoGasto) == QLatin1String("eventual"); });
    // Shares of the two kinds, not of the base.
    const qsizetype suma = rec + ev;
    FacetCard c = tarjeta(QStringLiteral("tipo"), QStringLiteral("Tipo"), suma);
    c.filterActive = sel.has_value();
    c.filterValue = !sel ? 0 : (*sel == QLatin1String("eventual") ? 2 : 1);
    if (sel == QStringLiteral("eventual")) {
        c.tint = kAmbar;
        c.segments = contraElResto(kAmbar, ev, suma, colores.neutral);
        c.leader = Leader{QStringLiteral("Eventual"), facets::sharePercent(ev, suma)};
    } else if (sel) {
        c.tint = kIndigo;
        c.segments = contraElResto(kIndigo, rec, suma, colores.neutral);
        c.leader = Leader{QStringLiteral("Recurrente"), facets::sharePercent(rec, suma)};
    } else {
        const bool eventual = ev > rec;
        c.tint = eventual ? kAmbar : kIndigo;
        c.segments = desglose({{kIndigo, rec}, {kAmbar, ev}}, suma);
        c.leader = eventual ? Leader{QStringLiteral("Eventual"), facets::sharePercent(ev, suma)}
                            : Leader{QStringLiteral("Recurrente"), facets::sharePercent(rec, suma)};
    }
    if (suma == 0)
        sinDatos(c);
    menuEntrada(c, QStringLiteral("Todos"), 0, !sel);
    if (rec > 0)
        menuEntrada(c, QStringLiteral("Recurrente"), 1, c.filterValue == 1);
    if (ev > 0)
        menuEntrada(c, QStringLiteral("Eventual"), 2, c.filterValue == 2);
    return c;
}

namespace {

QString nombreEjecutoraEnBase(const PagosSlice &base, qint64 id)
{
    for (const GastoPendiente *g : base)
        if (g->idEjecutora == id) {
            const QString nombre = g->ejecutoraNombre.value_or(QString()).trimmed();
            if (!nombre.isEmpty())
                return nombre;
        }
    return QString();
}

} // namespace

FacetCard pagosCardEjecutor(const PagosSlice &base, const std::optional<qint64> &sel,
                            const EjecutorasPermitidas &permitidas, const PagosKpiColores &colores)
{
    const qsizetype n = base.size();
    FacetCard c = tarjeta(QStringLiteral("ejecutor"), QStringLiteral("Ejecutor"), n);
    c.tint = kRojo;
    c.filterActive = sel.has_value();
    c.filterValue = sel ? QVariant(*sel) : QVariant(kPagosEjecutoraTodos);
    const qsizetype sin = contar(base, [](const GastoPendiente &g) { return !g.idEjecutora; });
    const qsizetype con = n - sin;
    if (sel == qint64(-1)) {
        c.segments = contraElResto(colores.neutral, sin, n, colores.neutral);
        c.leader = Leader{QStringLiteral("Sin ejecutora"), facets::sharePercent(sin, n)};
    } else if (sel) {
        const qsizetype k = contar(base, [&](const GastoPendiente &g) { return g.idEjecutora == *sel; });
        const QString nombre = nombreEjecutoraEnBase(base, *sel);
        c.segments = contraElResto(kRojo, k, n, colores.neutral);
        c.leader = Leader{nombre.isEmpty() ? QStringLiteral("Ejecutora") : nombre, facets::sharePercent(k, n)};
    } else {
        c.segments = desglose({{colores.neutral, sin}, {kRojo, con}}, n);
        c.leader = con < sin ? Leader{QStringLiteral("Sin ejecutora"), facets::sharePercent(sin, n)}
                             : Leader{QStringLiteral("Con ejecutora"), facets::sharePercent(con, n)};
    }
    if (n == 0)
        sinDatos(c);
    menuEntrada(c, QStringLiteral("Todos"), kPagosEjecutoraTodos, !sel);
    // Rows without a unit are offered only to users who see every unit.
    if (!permitidas && sin > 0)
        menuEntrada(c, QStringLiteral("Sin ejecutora"), qint64(-1), sel == qint64(-1));
    QList<qint64> ids;
    for (const GastoPendiente *g : base)
        if (g->idEjecutora)
            ids.append(*g->idEjecutora);
    for (qint64 id : EjecutoraScope::ejecutorasParaKpi(ids, permitidas)) {
        const QString nombre = nombreEjecutoraEnBase(base, id);
        menuEntrada(c, nombre.isEmpty() ? QStringLiteral("Ejecutora #") + QString::number(id) : nombre, id, sel == id);
    }
    return c;
}

namespace {

struct Ranking
{
    QString clave;
    QString todos;
    QString sinClave;
    QString sinEtiqueta;
    QList<Argb> paleta;
    QString (*keyOf)(const GastoPendiente &);
    const std::optional<QString> GastoPendiente::*texto;
};

Ranking rankingDe(PagosKpiRanking dim)
{
    switch (dim) {
    case PagosKpiRanking::grupo:
        return {QStringLiteral("Grupo"), QStringLiteral("__todos_grupo__"), QStringLiteral("__sin_grupo__"),
                QStringLiteral("Sin grupo"), {0xFFA855F7, 0xFF10B981, 0xFFFB7185, 0xFFF97316}, pagarGrupoKey,
                &GastoPendiente::economicoGrupo};
    case PagosKpiRanking::generica:
        return {QStringLiteral("Genérica"), QStringLiteral("__todos_generica__"), QStringLiteral("__sin__"),
                QStringLiteral("Sin genérica"), {0xFFEC4899, 0xFF0EA5E9, 0xFF8B5CF6, 0xFFF59E0B}, pagarGenericaKey,
                &GastoPendiente::economicoGenerica};
    case PagosKpiRanking::especifica:
        break;
    }
    return {QStringLiteral("Específica"), QStringLiteral("__todos_especifica__"), QStringLiteral("__sin_esp__"),
            QStringLiteral("Sin específica"), {0xFF06B6D4, 0xFF14B8A6, 0xFF2DD4BF, 0xFF0891B2}, pagarEspecificaKey,
            &GastoPendiente::economicoEspecifica};
}

} // namespace

FacetCard pagosCardRanking(PagosKpiRanking dim, const PagosSlice &base, const std::optional<QString> &sel,
                           const PagosKpiColores &colores)
{
    const Ranking r = rankingDe(dim);
    const qsizetype n = base.size();
    FacetCard c = tarjeta(r.clave.toLower(), r.clave, n);
    c.tint = r.paleta.first();
    c.filterActive = sel.has_value();
    c.filterValue = sel ? *sel : r.todos;

    // Keys by count, largest first; equal counts keep their first appearance.
    struct Clave
    {
        QString key;
        qsizetype n = 0;
        QString etiqueta;
    };
    QList<Clave> claves;
    QHash<QString, qsizetype> lugar;
    for (const GastoPendiente *g : base) {
        const QString k = r.keyOf(*g);
        const auto it = lugar.constFind(k);
        if (it != lugar.cend()) {
            ++claves[*it].n;
            continue;
        }
        lugar.insert(k, claves.size());
        const QString texto = (g->*r.texto).value_or(QString()).trimmed();
        claves.append({k, 1, k == r.sinClave ? r.sinEtiqueta : (texto.isEmpty() ? k : texto)});
    }
    std::stable_sort(claves.begin(), claves.end(), [](const Clave &a, const Clave &b) { return a.n > b.n; });
    const auto color = [&](qsizetype rango) { return r.paleta.at(rango % r.paleta.size()); };

    if (sel) {
        qsizetype rango = -1;
        for (qsizetype i = 0; i < claves.size(); ++i)
            if (claves.at(i).key == *sel)
                rango = i;
        const qsizetype k = rango >= 0 ? claves.at(rango).n : 0;
        const QString etiqueta = rango >= 0 ? claves.at(rango).etiqueta : (*sel == r.sinClave ? r.sinEtiqueta : *sel);
        c.segments = contraElResto(rango >= 0 ? color(rango) : r.paleta.first(), k, n, colores.neutral);
        c.leader = Leader{etiqueta, facets::sharePercent(k, n)};
    } else if (!claves.isEmpty()) {
        QList<Segment> s;
        for (qsizetype i = 0; i < std::min<qsizetype>(4, claves.size()); ++i)
            s.append({color(i), pct(claves.at(i).n, n)});
        c.segments = s;
        c.leader = Leader{claves.first().etiqueta, facets::sharePercent(claves.first().n, n)};
    }
    if (n == 0)
        sinDatos(c);
    menuEntrada(c, QStringLiteral("Todos"), r.todos, !sel);
    for (qsizetype i = 0; i < std::min<qsizetype>(12, claves.size()); ++i)
        menuEntrada(c, claves.at(i).etiqueta, claves.at(i).key, sel == claves.at(i).key);
    return c;
}

FacetCard pagosCardComprobante(const PagosSlice &base, const std::optional<QString> &sel,
                               const PagosKpiColores &colores)
{
    const qsizetype n = base.size();
    FacetCard c = tarjeta(QStringLiteral("comprobante"), QStringLiteral("Comprobante"), n);
    const qsizetype con = contar(base, [](const GastoPendiente &g) { return g.sustentoSegunPagoFiltroConComprobante(); });
    const qsizetype sin = contar(base, [](const GastoPendiente &g) { return g.sustentoSegunPagoFiltroSinComprobante(); });
    const qsizetype pd = contar(base, [](const GastoPendiente &g) { return !g.requiereComprobanteDefinido; });
    struct Opcion
    {
        QString valor;
        QString etiqueta;
        qsizetype n;
        Argb color;
        Argb colorSeleccion;
    };
    const QList<Opcion> opciones{
        {QStringLiteral("con_comprobante"), QStringLiteral("Con comprobante"), con, kAmbar, kAmbar},
        {QStringLiteral("sin_comprobante"), QStringLiteral("Sin comprobante"), sin, colores.neutral, colores.outline},
        {QStringLiteral("por_definir"), QStringLiteral("Por definir"), pd, colores.pending, colores.pending},
    };
    c.filterActive = sel.has_value();
    c.filterValue = 0;
    if (sel) {
        for (qsizetype i = 0; i < opciones.size(); ++i)
            if (opciones.at(i).valor == *sel) {
                const Opcion &o = opciones.at(i);
                c.filterValue = int(i + 1);
                c.tint = o.colorSeleccion;
                c.segments = contraElResto(o.colorSeleccion, o.n, n, colores.neutral);
                c.leader = Leader{o.etiqueta, facets::sharePercent(o.n, n)};
            }
    } else {
        // The largest count leads; ties go to the earlier option.
        const Opcion *lider = &opciones.first();
        for (const Opcion &o : opciones)
            if (o.n > lider->n)
                lider = &o;
        c.tint = lider->color;
        c.segments = desglose({{kAmbar, con}, {colores.neutral, sin}, {colores.pending, pd}}, n);
        c.leader = Leader{lider->etiqueta, facets::sharePercent(lider->n, n)};
    }
    if (n == 0)
        sinDatos(c);
    menuEntrada(c, QStringLiteral("Todos"), 0, !sel);
    for (qsizetype i = 0; i < opciones.size(); ++i)
        if (opciones.at(i).n > 0)
            menuEntrada(c, opciones.at(i).etiqueta, int(i + 1), c.filterValue == int(i + 1));
    return c;
}

FacetCard pagosCardOperacion(const PagosSlice &base, const std::optional<QString> &sel, const PagosKpiColores &colores)
{
    const qsizetype n = base.size();
    FacetCard c = tarjeta(QStringLiteral("operacion"), QStringLiteral("Operación"), n);
    const auto grupo = [&](const char *k) {
        return contar(base, [k](const GastoPendiente &g) { return operacionTesoreriaGrupoKey(g) == QLatin1String(k); });
    };
    const qsizetype bor = grupo("bor");
    const qsizetype fir = grupo("fir");
    const qsizetype nin = grupo("nin");
    const qsizetype enBorrador = contar(base, gastoTieneMontoEnBorrador);
    const qsizetype confirmado = contar(base, gastoTieneMontoConfirmadoEnTesoreria);
    const qsizetype sinOperacion = contar(base, gastoSinOperacionTesoreria);
    c.filterActive = sel.has_value();
    c.filterValue = 0;
    if (sel == QStringLiteral("borrador")) {
        c.filterValue = 1;
        c.tint = kAzul;
        c.segments = contraElResto(kAzul, enBorrador, n, colores.neutral);
        c.leader = Leader{QStringLiteral("Borrador"), facets::sharePercent(enBorrador, n)};
    } else if (sel == QStringLiteral("confirmado")) {
        c.filterValue = 2;
        c.tint = kVerde;
        c.segments = contraElResto(kVerde, confirmado, n, colores.neutral);
        c.leader = Leader{QStringLiteral("Confirmado"), facets::sharePercent(confirmado, n)};
    } else if (sel) {
        c.filterValue = 3;
        c.tint = colores.pending;
        c.segments = contraElResto(colores.neutral, sinOperacion, n, colores.neutral);
        c.leader = Leader{QStringLiteral("Por definir"), facets::sharePercent(sinOperacion, n)};
    } else {
        c.segments = desglose({{kAzul, bor}, {kVerde, fir}, {colores.neutral, nin}}, n);
        if (bor >= fir && bor >= nin && bor >= 1) {
            c.tint = kAzul;
            c.leader = Leader{QStringLiteral("Borrador"), facets::sharePercent(bor, n)};
        } else if (fir >= nin && fir >= 1) {
            c.tint = kVerde;
            c.leader = Leader{QStringLiteral("Confirmado"), facets::sharePercent(fir, n)};
        } else {
            c.tint = colores.neutral;
            c.leader = Leader{QStringLiteral("Por definir"), facets::sharePercent(nin, n)};
        }
    }
    if (n == 0)
        sinDatos(c);
    menuEntrada(c, QStringLiteral("Todos"), 0, !sel);
    if (enBorrador > 0)
        menuEntrada(c, QStringLiteral("Borrador"), 1, c.filterValue == 1);
    if (confirmado > 0)
        menuEntrada(c, QStringLiteral("Confirmado"), 2, c.filterValue == 2);
    if (sinOperacion > 0)
        menuEntrada(c, QStringLiteral("Por definir"), 3, c.filterValue == 3);
    return c;
}

void aplicarSeleccionKpi(PagosKpiDonut donut, const QVariant &valor, PagosFiltros &f)
{
    const auto porNumero = [&](std::optional<QString> &campo, QList<const char *> valores) {
        const int v = valor.toInt();
        campo = v >= 1 && v <= valores.size() ? std::optional(QString::fromLatin1(valores.at(v - 1))) : std::nullopt;
    };
    const auto porClave = [&](std::optional<QString> &campo, const char *todos) {
        const QString v = valor.toString();
        campo = v == QLatin1String(todos) ? std::nullopt : std::optional(v);
    };
    switch (donut) {
    case PagosKpiDonut::ambito:
        porNumero(f.ambito, {"operativo", "administrativo"});
        break;
    case PagosKpiDonut::tipo:
        porNumero(f.tipo, {"recurrente", "eventual"});
        break;
    case PagosKpiDonut::comprobante:
        porNumero(f.comprobante, {"con_comprobante", "sin_comprobante", "por_definir"});
        break;
    case PagosKpiDonut::operacion:
        porNumero(f.operacionTesoreria, {"borrador", "confirmado", "por_definir"});
        break;
    case PagosKpiDonut::ejecutor: {
        const qint64 v = valor.toLongLong();
        f.ejecutora = v == kPagosEjecutoraTodos ? std::nullopt : std::optional(v);
        break;
    }
    case PagosKpiDonut::grupo:
        porClave(f.grupo, "__todos_grupo__");
        break;
    case PagosKpiDonut::generica:
        porClave(f.generica, "__todos_generica__");
        break;
    case PagosKpiDonut::especifica:
        porClave(f.especifica, "__todos_especifica__");
        break;
    }
}

PagosCambioListado cambiarListadoVista(PagosListadoVista actual, int valor, bool pagadosPorOperacion)
{
    const auto nueva = PagosListadoVista(std::clamp(valor, 0, 3));
    const bool pagadosAntes = actual == PagosListadoVista::pagados;
    const bool pagadosDespues = nueva == PagosListadoVista::pagados;
    return {nueva, pagadosAntes != pagadosDespues, pagadosDespues && pagadosPorOperacion};
}
