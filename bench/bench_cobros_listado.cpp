// The collections listing's rebuild over 1,000 pending services and 500
// collections: the rows of the view, the search, and the KPI filters with
// their three variants, as every build of the screen runs them.
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/cobros_controller.h"
#include "features/modules/finanzas/cobros_listado.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"

#include "bench_median.h"
#include "register_test_support.h"
#include "routes/cobros_routes.h"
#include "task_runner.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QUrlQuery>

namespace {

constexpr int kServicios = 1000;
constexpr int kCobros = 500;

// Every fourth service has nothing pending and its whole total collected: i = 8 gives 508, 0 and
// 508. The others keep 250 pending. Days run from 01 to 28, clients from 0 to 59, units from 1 to
// 12 and generics from 0 to 8; the filters chosen in main rely on these cycles.
QByteArray servicios()
{
    QStringList rows;
    for (int i = 1; i <= kServicios; ++i)
        rows << QStringLiteral(R"({"id_servicio":%1,"fecha_servicio":"2026-03-%2","monto_total":%3,"pendiente":%4,)"
                               R"("cobrado":%5,"cliente_nombre":"Cliente %6","numero_guia_remision":"T001-%1",)"
                               R"("origen":"Lima","destino":"Ica","id_ejecutora":%7,"economico_generica":"Fletes %8"})")
                    .arg(i)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(500 + i % 700)
                    .arg(i % 4 ? 250 : 0)
                    .arg(i % 4 ? 250 + i % 450 : 500 + i % 700)
                    .arg(i % 60)
                    .arg(1 + i % 12)
                    .arg(i % 9);
    return "{\"items\":[" + rows.join(QLatin1Char(',')).toUtf8() + "]}";
}

// Collection i belongs to service 1 + 7i mod 1000. As 7 shares no factor with 1000, the 500
// collections fall on 500 different services: the first on 8, number 143 on 2. Every fifth is a
// draft, and every fourth leaves out the cobro_file_id field altogether instead of sending it
// empty.
QByteArray cobros()
{
    QStringList rows;
    for (int i = 1; i <= kCobros; ++i)
        rows << QStringLiteral(R"({"id_cobro":%1,"fecha_cobro":"2026-03-%2","monto":%3,"estado":"%4","id_servicio":%5,)"
                               R"("tipo_cobro":"%6","tercero_nombre":"Cliente %7","referencia":"OP-%1"%8})")
                    .arg(i)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(50 + i % 200)
                    .arg(i % 5 ? QStringLiteral("confirmado") : QStringLiteral("borrador"))
                    .arg(1 + (i * 7) % kServicios)
                    .arg(i % 3 ? QStringLiteral("adelanto") : QStringLiteral("pago_total"))
                    .arg(i % 60)
                    .arg(i % 4 ? QStringLiteral(R"(,"cobro_file_id":"f%1")").arg(i) : QString());
    return "{\"items\":[" + rows.join(QLatin1Char(',')).toUtf8() + "]}";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    test_support::RegisterServiceFixture f(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
    const QByteArray listaServicios = servicios();
    const QByteArray listaCobros = cobros();
    // Both replies have to be in place before refreshListados() asks for them.
    f.service.on("GET", test_routes::kCobrosPendientes, FakeResponse::json(200, listaServicios));
    f.service.on("GET", test_routes::kCobros, FakeResponse::json(200, listaCobros));
    CobrosRepository repo(f.api<CobrosApi>());
    EmpresaRepository empresa(f.api<EmpresaApi>());
    FinanzasPeriodoStore periodo;
    CobrosController controller(repo, empresa, periodo);
    test_support::runTask(controller.refreshListados());
    // The loop ends once both lists reach the sizes generated above, so the generators and the two
    // constants have to agree. Timing sooner would measure a partly filled controller.
    while (controller.pendientesContexto().size() < kServicios || controller.cobrosParaAcumulado().size() < kCobros)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    out << controller.pendientes().size() << " services, " << controller.cobros().size() << " collections\n";

    struct Caso
    {
        const char *nombre;
        CobrosListadoEstado estado;
    };
    CobrosListadoEstado porCobrar;
    CobrosListadoEstado conFiltros;
    // The client and unit filters have to agree or the case would be empty: client 7 means i % 60
    // = 7, which forces i % 12 = 7 and so unit 8. That holds for 17 services, from 7 to 967, each
    // with 250 pending.
    conFiltros.filtros.clienteKey = QStringLiteral("cliente 7");
    conFiltros.filtros.ejecutoraId = 8;
    conFiltros.filtros.tipoCobro = QStringLiteral("por_cobrar");
    CobrosListadoEstado busqueda;
    // Case aside, this text is contained in Cliente 1 and in Cliente 10 to 19.
    busqueda.busqueda = QStringLiteral("cliente 1");
    CobrosListadoEstado cobrado;
    cobrado.vista = CobrosVista::cobrado;
    // The draft state comes from the collection and the generic from its service; collection 35, a
    // draft on service 246, has both.
    cobrado.filtros.operacion = QStringLiteral("borrador");
    cobrado.filtros.genericaKey = QStringLiteral("gen:fletes 3");
    const QList<Caso> casos{{"Por cobrar, no search, no filters", porCobrar},
                            {"Por cobrar, three filters", conFiltros},
                            {"Por cobrar, text \"cliente 1\"", busqueda},
                            {"Cobrado, operation and generic filters", cobrado}};
    for (const Caso &c : casos) {
        qsizetype filas = 0;
        // What a rebuild runs: the rows, the three filter variants for the KPI bar and the groups.
        const double build = benchMedianMs(21, [&] {
            // A new listing each round, so nothing the object holds carries over to the next.
            const CobrosListado l(controller, c.estado);
            filas = l.items().size();
            // Multiplying by zero keeps filas equal to the rows of the view, while the call itself
            // still runs and is timed.
            filas += 0 * l.aplicarFiltrosKpiSalvoTipoCobro(l.merged()).size();
            filas += 0 * l.aplicarFiltrosKpiSalvoOperacion(l.merged()).size();
            filas += 0 * l.aplicarFiltrosKpiBase(l.merged()).size();
            filas += 0 * l.grupos().size();
        });
        out << "  " << c.nombre << ": " << build << " ms (" << filas << " rows)\n";
    }
    return 0;
}
