// The quotes screen over 10,000 quotes: the list reply decoded through the
// relay's envelope readers (against a bare QJsonDocument parse of the same
// bytes, and against reading each row after copying and normalising it), the list folded into its search index once per load, and the rows
// chosen per keystroke (months, both KPI filters, the search scan) with the
// strip's figures and "Estado" card, as the screen runs them on every rebuild.
#include "features/modules/facturacion/cotizaciones/domain/cotizaciones_listado.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"

#include "bench_cifras.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <algorithm>

namespace {

// Ids run from 1 to this number and the cycles in respuesta() depend on it: 10,000 rows over 2,000
// clients give five quotes per client.
constexpr int kCotizaciones = 10000;
constexpr int kRepeticiones = 21;

// Builds the reply once as compact JSON, so the three decoding measures read identical bytes.
// Values cycle on the row number, which makes the data the same on every run and lets filter hits
// be worked out by hand.
QByteArray respuesta()
{
    // Picked by i % 7, so row 1 is "enviada" and row 7 is "vigente"; 1,428 of the 10,000 rows are
    // "vigente".
    static const char *estados[] = {"vigente", "enviada", "borrador", "aceptada", "rechazada", "vencida", "convertida"};
    QJsonArray rows;
    for (int i = 1; i <= kCotizaciones; ++i) {
        // Row 12, for example, becomes COT-000001-000012, "vencida", dated 2026-01-13, in PEN, for
        // client 20000000012. Days stop at 28 so that each date exists in February too, and every
        // tenth row is in USD.
        rows.append(QJsonObject{
            {QStringLiteral("id"), i},
            {QStringLiteral("numero_completo"), QStringLiteral("COT-000001-%1").arg(i, 6, 10, QLatin1Char('0'))},
            {QStringLiteral("estado"), QString::fromLatin1(estados[i % 7])},
            {QStringLiteral("fecha_emision"),
             QStringLiteral("2026-%1-%2").arg(1 + i % 3, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("dias_validez"), 15},
            {QStringLiteral("moneda"), i % 10 ? QStringLiteral("PEN") : QStringLiteral("USD")},
            {QStringLiteral("puede_enviarse"), i % 2 == 0},
            {QStringLiteral("totales"), QJsonObject{{QStringLiteral("mto_oper_gravadas"), 1000 + i},
                                                    {QStringLiteral("mto_igv"), 180},
                                                    {QStringLiteral("mto_imp_venta"), 1180 + i}}},
            {QStringLiteral("cliente"),
             QJsonObject{{QStringLiteral("tipo_documento"), QStringLiteral("6")},
                         {QStringLiteral("numero_documento"), QStringLiteral("20%1").arg(i % 2000, 9, 10, QLatin1Char('0'))},
                         {QStringLiteral("razon_social"), QStringLiteral("TRANSPORTES Y SERVICIOS %1 S.A.C.").arg(i % 2000)}}}});
    }
    // The rows sit two "data" levels down: the outer object carries "ok", the inner one "success".
    // The hand-written reader in main() walks the same two levels.
    const QJsonObject envelope{{QStringLiteral("ok"), true},
                               {QStringLiteral("data"), QJsonObject{{QStringLiteral("success"), true},
                                                                    {QStringLiteral("data"), rows}}}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QByteArray bytes = respuesta();
    // Adds up result sizes so that the timed parses have a visible effect and cannot be optimised
    // away. A bare parse adds 2, the envelope's two keys, and a normalising pass adds its row
    // count.
    qsizetype filas = 0;
    const BenchCifra cJson = benchMedir(kRepeticiones, false, [&](int) { filas += QJsonDocument::fromJson(bytes).object().size(); });
    QList<CotizacionResumen> lista;
    // The JSON parse is inside this timing, so the cost of decoding alone is roughly this figure
    // less the bare parse. Each run replaces lista, and the last result feeds the index below.
    const BenchCifra cDecodificar = benchMedir(kRepeticiones, false, [&](int) {
        lista = parseCotizacionesListFromProxyEnvelope(QJsonDocument::fromJson(bytes).object());
    });
    // The former reader, for comparison: every row copied and normalised,
    // then read.
    const BenchCifra cNormalizar = benchMedir(kRepeticiones, false, [&](int) {
        // A missing level yields an empty object or array rather than an error, so a wrong path
        // would show up as zero rows and a flattering time.
        const QJsonArray rows = QJsonDocument::fromJson(bytes)
                                    .object()
                                    .value(QStringLiteral("data"))
                                    .toObject()
                                    .value(QStringLiteral("data"))
                                    .toArray();
        QList<CotizacionResumen> normalizadas;
        normalizadas.reserve(rows.size());
        for (const QJsonValue &row : rows)
            normalizadas << CotizacionResumen::fromJson(normalizeCotizacionRow(row.toObject()));
        filas += normalizadas.size();
    });
    // Shared by the three measures that follow. The load must come first, because the keystroke
    // and KPI measures query what it leaves here.
    CotizacionesListado listado;
    const BenchCifra cCarga = benchMedir(kRepeticiones, false, [&](int) { listado.setCotizaciones(lista); });
    // Rows have month 1 + i % 3, so February and March cover 6,667 of the 10,000 quotes.
    listado.setMeses(QStringList{QStringLiteral("2026-02"), QStringLiteral("2026-03")});
    // Some texts extend the one before, others start afresh, and the last is empty, as when the
    // search is cleared.
    const QStringList teclas{QStringLiteral("t"), QStringLiteral("tr"), QStringLiteral("tra"),
                             QStringLiteral("tran"), QStringLiteral("1"), QStringLiteral("12"),
                             QStringLiteral("123"), QStringLiteral("cot-0001"), QString()};
    // Gives the card an opaque colour that depends only on the length of the state's name:
    // "vigente" has 7 letters and gets 0xFF000007.
    const auto color = [](const QString &e) { return facets::Argb(0xFF000000u + quint32(e.size())); };
    qsizetype vistas = 0;
    // A keystroke chooses the rows only: the strip ignores the search.
    const BenchCifra cTecla = benchMedir(kRepeticiones, false, [&](int i) {
        // The two filters cycle at different rates, so runs cover none, either or both: i = 1 sets
        // the state, i = 2 the client, i = 3 neither and i = 7 both.
        CotizacionesKpiFiltros f;
        if (i % 3 == 1)
            f.estado = QStringLiteral("vigente");
        // Matches rows 12, 2012, 4012, 6012 and 8012, of which three are dated in the chosen
        // months.
        if (i % 5 == 2)
            f.cliente = QStringLiteral("20000000012");
        vistas += listado.filtered(f, teclas.at(i % teclas.size())).size();
    });
    // A month or KPI filter choice also counts the strip again.
    const BenchCifra cKpi = benchMedir(kRepeticiones, false, [&](int i) {
        // Computed once per run and handed to both the strip and the card, so its cost is counted
        // a single time.
        const auto activas = listado.activasEnPeriodo();
        vistas += cotizacionesKpiMetricas(listado.enPeriodo(), activas).activas.size();
        // Odd runs draw the card with "vigente" selected, even runs with no selection.
        vistas += cotizacionesEstadoKpiCard(activas, i % 2 ? std::optional<QString>(QStringLiteral("vigente")) : std::nullopt,
                                            color, 0xFF888888)
                      .n;
    });
    out << "quotes: " << lista.size() << " (" << filas << vistas << ")\n";
    out << QStringLiteral("bare JSON parse       median %1 ms, slowest %2 ms\n").arg(cJson.mediana, 0, 'f', 1).arg(cJson.peor, 0, 'f', 1);
    out << QStringLiteral("envelope decode       median %1 ms, slowest %2 ms\n").arg(cDecodificar.mediana, 0, 'f', 1).arg(cDecodificar.peor, 0, 'f', 1);
    out << QStringLiteral("rows normalised first median %1 ms, slowest %2 ms\n").arg(cNormalizar.mediana, 0, 'f', 1).arg(cNormalizar.peor, 0, 'f', 1);
    out << QStringLiteral("index per load        median %1 ms, slowest %2 ms\n").arg(cCarga.mediana, 0, 'f', 1).arg(cCarga.peor, 0, 'f', 1);
    out << QStringLiteral("keystroke rebuild     median %1 ms, slowest %2 ms\n").arg(cTecla.mediana, 0, 'f', 1).arg(cTecla.peor, 0, 'f', 1);
    out << QStringLiteral("strip figures         median %1 ms, slowest %2 ms\n").arg(cKpi.mediana, 0, 'f', 1).arg(cKpi.peor, 0, 'f', 1);
    return 0;
}
