#include "features/modules/servicios/domain/servicios_kpi.h"

#include "features/modules/servicios/domain/servicios_unidad_peso.h"

#include <QLocale>

#include <algorithm>
#include <map>
#include <ranges>

namespace servicios_kpi {

// Slices of the panel point into the month slice, so no service is copied
// per slice; the public functions take lists and call these.
using Slice = QList<const Servicio *>;

namespace {

inline const Servicio &ref(const Servicio *s) { return *s; }

auto each(const Slice &slice)
{
    return slice | std::views::transform([](const Servicio *s) -> const Servicio & { return *s; });
}

Slice pointersOf(const QList<Servicio> &list)
{
    Slice out;
    out.reserve(list.size());
    for (const Servicio &s : list)
        out.append(&s);
    return out;
}

QString trimmedOr(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

bool textoActivo(const std::optional<QString> &filtro)
{
    return filtro && !filtro->isEmpty();
}

double shareReal(qsizetype k, qsizetype n)
{
    return n > 0 ? double(k) * 100.0 / double(n) : 0.0;
}

// Groups in order of first appearance, with their counts.
template<typename Key>
struct Groups
{
    QList<Key> order;
    QHash<Key, qsizetype> counts;
    void add(const Key &key)
    {
        auto it = counts.find(key);
        if (it == counts.end()) {
            order.append(key);
            counts.insert(key, 1);
        } else {
            ++it.value();
        }
    }
};

// Groups by count, highest first; ties keep their first appearance.
template<typename Key>
QList<Segment> segmentsPorGrupo(const Groups<Key> &groups, qsizetype n, const Argb (&palette)[8], Argb neutral)
{
    QList<Key> sorted = groups.order;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Key &a, const Key &b) { return groups.counts.value(a) > groups.counts.value(b); });
    QList<Segment> out;
    const qsizetype shown = sorted.size() > 8 ? 8 : sorted.size();
    for (qsizetype i = 0; i < shown; ++i)
        out.append({palette[i], shareReal(groups.counts.value(sorted[i]), n)});
    if (sorted.size() > 8) {
        qsizetype rest = 0;
        for (qsizetype i = 8; i < sorted.size(); ++i)
            rest += groups.counts.value(sorted[i]);
        out.append({neutral, shareReal(rest, n)});
    }
    return out;
}

QList<Segment> filtradoContraResto(qsizetype k, qsizetype n, Argb color, Argb neutral)
{
    const double pct = shareReal(k, n);
    return {{color, pct}, {neutral, 100.0 - pct}};
}

template<typename C, typename Pred>
qsizetype contar(const C &slice, Pred pred)
{
    qsizetype n = 0;
    for (const auto &item : slice)
        if (pred(ref(item)))
            ++n;
    return n;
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
    if (key.startsWith(QLatin1String("id:")) && nombre.isEmpty())
        return QStringLiteral("Cliente #") + key.mid(3);
    return nombre;
}

} // namespace

bool Filtros::hayActivos() const
{
    return confirmacion.has_value() || textoActivo(tarifa) || ejecutora.has_value() || textoActivo(cliente);
}

const QStringList &tarifaKeysConocidas()
{
    static const QStringList keys{QStringLiteral("viaje"), QStringLiteral("hora"),  QStringLiteral("bolsa"),
                                  QStringLiteral("tonelada"), QStringLiteral("otro"), QStringLiteral("sin")};
    return keys;
}

QString tarifaServicioRaw(const Servicio &s)
{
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
    return labels.value(key, QStringLiteral("Sin tipo"));
}

qint64 ejecutoraKey(const Servicio &s)
{
    return s.idEjecutora.value_or(kSinEjecutora);
}

QString ejecutoraLabel(qint64 key, const NombresEjecutora &nombres)
{
    if (key == kSinEjecutora)
        return QStringLiteral("Sin ejecutora");
    const QString nombre = nombres.value(key).trimmed();
    return nombre.isEmpty() ? QStringLiteral("Ejecutora #") + QString::number(key) : nombre;
}

QString clienteKey(const Servicio &s)
{
    if (s.idCliente)
        return QStringLiteral("id:") + QString::number(*s.idCliente);
    const QString nombre = clienteNombreDe(s).toLower();
    return nombre.isEmpty() ? QStringLiteral("sin") : QStringLiteral("nom:") + nombre;
}

QString kpiClienteLabelForKey(const Slice &slice, const QString &key)
{
    for (const Servicio &s : each(slice))
        if (clienteKey(s) == key)
            return clienteLabelCon(key, &s);
    return key == QLatin1String("sin") ? clienteLabelCon(key, nullptr) : key;
}

int sharePercent(qsizetype k, qsizetype n)
{
    if (n <= 0)
        return 0;
    return int((200 * k + n) / (2 * n));
}

Slice aplicandoParcial(const Slice &periodo, const Filtros &filtros, Omitir omitir = {})
{
    const bool confirmacion = !omitir.confirmacion && filtros.confirmacion;
    const bool tarifa = !omitir.tarifa && textoActivo(filtros.tarifa);
    const bool ejecutora = !omitir.ejecutora && filtros.ejecutora;
    const bool cliente = !omitir.cliente && textoActivo(filtros.cliente);
    Slice out;
    out.reserve(periodo.size());
    for (const Servicio &s : each(periodo)) {
        if (confirmacion && s.cerradoOperativo() != *filtros.confirmacion)
            continue;
        if (tarifa && tarifaKey(s) != *filtros.tarifa)
            continue;
        if (ejecutora) {
            const bool keep = *filtros.ejecutora == kSinEjecutora ? !s.idEjecutora
                                                                  : s.idEjecutora == filtros.ejecutora;
            if (!keep)
                continue;
        }
        if (cliente && clienteKey(s) != *filtros.cliente)
            continue;
        out.append(&s);
    }
    return out;
}

double toneladasServicio(const Servicio &s)
{
    if (tarifaServicioRaw(s) != QLatin1String("tonelada") || !s.pesoTicket || !(*s.pesoTicket > 0))
        return 0;
    // Tonnes and other units count as they are; no unit is tonnes.
    if (s.unidadTicket && servicios_unidad_peso::esKilos(*s.unidadTicket))
        return *s.pesoTicket / 1000.0;
    return *s.pesoTicket;
}

QString toneladasTexto(const Slice &slice)
{
    if (slice.isEmpty())
        return QStringLiteral("—");
    double sum = 0;
    for (const Servicio &s : each(slice))
        sum += toneladasServicio(s);
    if (!(sum > 0))
        return QStringLiteral("0 t");
    // Through Decimal, so the rounding is half away from zero on the shortest form.
    const Decimal d = Decimal::fromDouble(sum);
    return d.toString(sum >= 100 ? 1 : 2) + QStringLiteral(" t");
}

Totales totalesFacturacion(const Slice &slice)
{
    Totales t;
    for (const Servicio &s : each(slice)) {
        if (!s.totalFactura || !(*s.totalFactura > Decimal()))
            continue;
        const QString moneda = s.fleteMoneda ? s.fleteMoneda->trimmed().toUpper() : QStringLiteral("PEN");
        if (moneda == QLatin1String("USD"))
            t.usd += *s.totalFactura;
        else
            t.pen += *s.totalFactura;
    }
    return t;
}

std::optional<Leader> kpiLeaderTarifa(const Slice &slice, const std::optional<QString> &filtro)
{
    if (slice.isEmpty())
        return std::nullopt;
    const qsizetype n = slice.size();
    if (textoActivo(filtro)) {
        const qsizetype k = contar(slice, [&](const Servicio &s) { return tarifaKey(s) == *filtro; });
        if (k == 0)
            return std::nullopt;
        return Leader{etiquetaTipoTarifaMetrica(*filtro), sharePercent(k, n)};
    }
    QHash<QString, qsizetype> counts;
    for (const Servicio &s : each(slice))
        ++counts[tarifaKey(s)];
    std::optional<QString> best;
    for (const QString &key : tarifaKeysConocidas())
        if (counts.value(key) > 0 && (!best || counts.value(key) > counts.value(*best)))
            best = key;
    if (!best)
        return std::nullopt;
    return Leader{etiquetaTipoTarifaMetrica(*best), sharePercent(counts.value(*best), n)};
}

std::optional<Leader> kpiLeaderEjecutora(const Slice &slice, const NombresEjecutora &nombres,
                                         const std::optional<qint64> &filtro)
{
    if (slice.isEmpty())
        return std::nullopt;
    const qsizetype n = slice.size();
    if (filtro) {
        const qsizetype k = contar(slice, [&](const Servicio &s) { return ejecutoraKey(s) == *filtro; });
        if (k == 0)
            return std::nullopt;
        return Leader{ejecutoraLabel(*filtro, nombres), sharePercent(k, n)};
    }
    std::map<qint64, qsizetype> counts; // ascending keys: the smallest wins a tie
    for (const Servicio &s : each(slice))
        ++counts[ejecutoraKey(s)];
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second)
            best = it;
    return Leader{ejecutoraLabel(best->first, nombres), sharePercent(best->second, n)};
}

std::optional<Leader> kpiLeaderCliente(const Slice &slice, const std::optional<QString> &filtro)
{
    if (slice.isEmpty())
        return std::nullopt;
    const qsizetype n = slice.size();
    if (textoActivo(filtro)) {
        const qsizetype k = contar(slice, [&](const Servicio &s) { return clienteKey(s) == *filtro; });
        if (k == 0)
            return std::nullopt;
        return Leader{kpiClienteLabelForKey(slice, *filtro), sharePercent(k, n)};
    }
    // Code-unit order, with "sin" after every other key.
    auto before = [](const QString &a, const QString &b) {
        const bool sinA = a == QLatin1String("sin");
        const bool sinB = b == QLatin1String("sin");
        if (sinA != sinB)
            return sinB;
        return a < b;
    };
    QHash<QString, qsizetype> counts;
    QHash<QString, const Servicio *> last;
    for (const Servicio &s : each(slice)) {
        const QString key = clienteKey(s);
        ++counts[key];
        last.insert(key, &s);
    }
    std::optional<QString> best;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (!best || it.value() > counts.value(*best) || (it.value() == counts.value(*best) && before(it.key(), *best)))
            best = it.key();
    }
    return Leader{clienteLabelCon(*best, last.value(*best)), sharePercent(counts.value(*best), n)};
}

std::optional<Leader> kpiLeaderConfirmacion(const Slice &slice, const std::optional<bool> &filtro)
{
    if (slice.isEmpty())
        return std::nullopt;
    const qsizetype n = slice.size();
    const qsizetype c = contar(slice, [](const Servicio &s) { return s.cerradoOperativo(); });
    if (filtro == false)
        return Leader{QStringLiteral("Sin confirmar"), sharePercent(n - c, n)};
    return Leader{QStringLiteral("Confirmados"), sharePercent(c, n)};
}

std::optional<QList<Segment>> donutSegmentsConfirmacion(const Slice &slice, const std::optional<bool> &filtro,
                                                        Argb neutral)
{
    if (slice.isEmpty())
        return std::nullopt;
    const qsizetype n = slice.size();
    const qsizetype c = contar(slice, [](const Servicio &s) { return s.cerradoOperativo(); });
    if (!filtro)
        return QList<Segment>{{kConfirmado, shareReal(c, n)}, {kSinConfirmar, shareReal(n - c, n)}};
    if (*filtro)
        return filtradoContraResto(c, n, kConfirmado, neutral);
    return filtradoContraResto(n - c, n, kSinConfirmar, neutral);
}

std::optional<QList<Segment>> donutSegmentsTarifa(const Slice &slice, const std::optional<QString> &filtro,
                                                  Argb neutral)
{
    if (slice.isEmpty())
        return std::nullopt;
    const qsizetype n = slice.size();
    if (textoActivo(filtro)) {
        const qsizetype k = contar(slice, [&](const Servicio &s) { return tarifaKey(s) == *filtro; });
        return filtradoContraResto(k, n, kTarifaPalette[0], neutral);
    }
    QHash<QString, qsizetype> counts;
    for (const Servicio &s : each(slice))
        ++counts[tarifaKey(s)];
    QList<Segment> out;
    for (const QString &key : tarifaKeysConocidas())
        if (counts.value(key) > 0)
            out.append({kTarifaPalette[out.size()], shareReal(counts.value(key), n)});
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<QList<Segment>> donutSegmentsEjecutora(const Slice &slice, const std::optional<qint64> &filtro,
                                                     Argb neutral)
{
    if (slice.isEmpty())
        return std::nullopt;
    const qsizetype n = slice.size();
    if (filtro) {
        const qsizetype k = contar(slice, [&](const Servicio &s) { return ejecutoraKey(s) == *filtro; });
        return filtradoContraResto(k, n, kEjecutoraPalette[0], neutral);
    }
    Groups<qint64> groups;
    for (const Servicio &s : each(slice))
        groups.add(ejecutoraKey(s));
    return segmentsPorGrupo(groups, n, kEjecutoraPalette, neutral);
}

std::optional<QList<Segment>> donutSegmentsCliente(const Slice &slice, const std::optional<QString> &filtro,
                                                   Argb neutral)
{
    if (slice.isEmpty())
        return std::nullopt;
    const qsizetype n = slice.size();
    if (textoActivo(filtro)) {
        const qsizetype k = contar(slice, [&](const Servicio &s) { return clienteKey(s) == *filtro; });
        return filtradoContraResto(k, n, kClientePalette[0], neutral);
    }
    Groups<QString> groups;
    for (const Servicio &s : each(slice))
        groups.add(clienteKey(s));
    return segmentsPorGrupo(groups, n, kClientePalette, neutral);
}

QList<MenuEntry> menuConfirmacion(const std::optional<bool> &filtro)
{
    return {{QStringLiteral("Todos"), 0, !filtro},
            {QStringLiteral("Confirmados"), 1, filtro == true},
            {QStringLiteral("Sin confirmar"), 2, filtro == false}};
}

QList<MenuEntry> menuTarifa(const std::optional<QString> &filtro)
{
    QList<MenuEntry> out{{QStringLiteral("Todos"), QString(), !textoActivo(filtro)}};
    for (const QString &key : tarifaKeysConocidas())
        out.append({etiquetaTipoTarifaMetrica(key), key, textoActivo(filtro) && *filtro == key});
    return out;
}

QList<MenuEntry> menuEjecutora(const Slice &slice, const NombresEjecutora &nombres,
                               const std::optional<qint64> &filtro)
{
    QList<MenuEntry> out{{QStringLiteral("Todos"), QVariant::fromValue(kEjecutoraTodos), !filtro}};
    bool sinUnidad = false;
    QList<qint64> ids;
    for (const Servicio &s : each(slice)) {
        if (!s.idEjecutora)
            sinUnidad = true;
        else if (!ids.contains(*s.idEjecutora))
            ids.append(*s.idEjecutora);
    }
    std::sort(ids.begin(), ids.end());
    if (sinUnidad)
        out.append({QStringLiteral("Sin ejecutora"), QVariant::fromValue(kSinEjecutora), filtro == kSinEjecutora});
    for (qint64 id : ids)
        out.append({ejecutoraLabel(id, nombres), QVariant::fromValue(id), filtro == id});
    return out;
}

QList<MenuEntry> menuCliente(const Slice &slice, const std::optional<QString> &filtro)
{
    QList<MenuEntry> out{{QStringLiteral("Todos"), kClienteTodos, !textoActivo(filtro)}};
    // Keys in code-unit order, each named by its first service of the slice.
    std::map<QString, const Servicio *> first;
    for (const Servicio &s : each(slice))
        first.try_emplace(clienteKey(s), &s);
    for (const auto &[key, lender] : first)
        out.append({clienteLabelCon(key, lender), key, textoActivo(filtro) && *filtro == key});
    return out;
}

std::optional<bool> confirmacionDesdeMenu(int value)
{
    if (value == 1)
        return true;
    if (value == 2)
        return false;
    return std::nullopt;
}

std::optional<QString> tarifaDesdeMenu(const QString &value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

std::optional<qint64> ejecutoraDesdeMenu(qint64 value)
{
    return value == kEjecutoraTodos ? std::nullopt : std::optional<qint64>(value);
}

std::optional<QString> clienteDesdeMenu(const QString &value)
{
    return value == kClienteTodos ? std::nullopt : std::optional<QString>(value);
}

Panel computePanel(const QList<Servicio> &periodoList, const Filtros &filtros, const NombresEjecutora &nombres,
                   Argb neutral)
{
    const Slice periodo = pointersOf(periodoList);
    Panel p;
    const Slice lista = aplicandoParcial(periodo, filtros);
    p.lista.reserve(lista.size());
    for (const Servicio *s : lista)
        p.lista.append(*s);
    p.count = lista.size();
    p.toneladas = toneladasTexto(lista);
    p.totales = totalesFacturacion(lista);

    const Slice conf = aplicandoParcial(periodo, filtros, {.confirmacion = true});
    p.confirmacion = {conf.size(), kpiLeaderConfirmacion(conf, filtros.confirmacion),
                      donutSegmentsConfirmacion(conf, filtros.confirmacion, neutral), menuConfirmacion(filtros.confirmacion)};
    const Slice tar = aplicandoParcial(periodo, filtros, {.tarifa = true});
    p.tarifa = {tar.size(), kpiLeaderTarifa(tar, filtros.tarifa), donutSegmentsTarifa(tar, filtros.tarifa, neutral),
                menuTarifa(filtros.tarifa)};
    const Slice eje = aplicandoParcial(periodo, filtros, {.ejecutora = true});
    p.ejecutora = {eje.size(), kpiLeaderEjecutora(eje, nombres, filtros.ejecutora),
                   donutSegmentsEjecutora(eje, filtros.ejecutora, neutral),
                   menuEjecutora(eje, nombres, filtros.ejecutora)};
    const Slice cli = aplicandoParcial(periodo, filtros, {.cliente = true});
    p.cliente = {cli.size(), kpiLeaderCliente(cli, filtros.cliente), donutSegmentsCliente(cli, filtros.cliente, neutral),
                 menuCliente(cli, filtros.cliente)};
    return p;
}

// The list forms.
QString kpiClienteLabelForKey(const QList<Servicio> &slice, const QString &key)
{
    return kpiClienteLabelForKey(pointersOf(slice), key);
}

QList<Servicio> aplicandoParcial(const QList<Servicio> &periodo, const Filtros &filtros, Omitir omitir)
{
    QList<Servicio> out;
    for (const Servicio *s : aplicandoParcial(pointersOf(periodo), filtros, omitir))
        out.append(*s);
    return out;
}

QString toneladasTexto(const QList<Servicio> &slice) { return toneladasTexto(pointersOf(slice)); }
Totales totalesFacturacion(const QList<Servicio> &slice) { return totalesFacturacion(pointersOf(slice)); }

std::optional<Leader> kpiLeaderTarifa(const QList<Servicio> &slice, const std::optional<QString> &filtro)
{
    return kpiLeaderTarifa(pointersOf(slice), filtro);
}

std::optional<Leader> kpiLeaderEjecutora(const QList<Servicio> &slice, const NombresEjecutora &nombres,
                                         const std::optional<qint64> &filtro)
{
    return kpiLeaderEjecutora(pointersOf(slice), nombres, filtro);
}

std::optional<Leader> kpiLeaderCliente(const QList<Servicio> &slice, const std::optional<QString> &filtro)
{
    return kpiLeaderCliente(pointersOf(slice), filtro);
}

std::optional<Leader> kpiLeaderConfirmacion(const QList<Servicio> &slice, const std::optional<bool> &filtro)
{
    return kpiLeaderConfirmacion(pointersOf(slice), filtro);
}

std::optional<QList<Segment>> donutSegmentsConfirmacion(const QList<Servicio> &slice, const std::optional<bool> &filtro,
                                                        Argb neutral)
{
    return donutSegmentsConfirmacion(pointersOf(slice), filtro, neutral);
}

std::optional<QList<Segment>> donutSegmentsTarifa(const QList<Servicio> &slice, const std::optional<QString> &filtro,
                                                  Argb neutral)
{
    return donutSegmentsTarifa(pointersOf(slice), filtro, neutral);
}

std::optional<QList<Segment>> donutSegmentsEjecutora(const QList<Servicio> &slice, const std::optional<qint64> &filtro,
                                                     Argb neutral)
{
    return donutSegmentsEjecutora(pointersOf(slice), filtro, neutral);
}

std::optional<QList<Segment>> donutSegmentsCliente(const QList<Servicio> &slice, const std::optional<QString> &filtro,
                                                   Argb neutral)
{
    return donutSegmentsCliente(pointersOf(slice), filtro, neutral);
}

QList<MenuEntry> menuEjecutora(const QList<Servicio> &slice, const NombresEjecutora &nombres,
                               const std::optional<qint64> &filtro)
{
    return menuEjecutora(pointersOf(slice), nombres, filtro);
}

QList<MenuEntry> menuCliente(const QList<Servicio> &slice, const std::optional<QString> &filtro)
{
    return menuCliente(pointersOf(slice), filtro);
}

} // namespace servicios_kpi
