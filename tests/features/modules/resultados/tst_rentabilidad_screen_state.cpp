#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "features/modules/personal/repositories/personal_repository.h"
#include "features/modules/planillas/repositories/planillas_repository.h"
#include "features/modules/resultados/domain/egresos_periodo_context.h"
#include "features/modules/resultados/repositories/resultados_repository.h"
#include "features/modules/resultados/ui/resultados_rentabilidad_state.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "services/session/permissions_notifier.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_rentabilidad_screen_state {

using namespace test_support;

namespace {

const QString kServicios = QStringLiteral("/api/auth/servicios/");
const QString kGastos = QStringLiteral("/api/auth/pagos/gastos");
const QString kFv621 = QStringLiteral("/api/auth/contabilidad/fv621/resumen");
const QString kResumen = QStringLiteral("/api/auth/resultados/ejecutoras/resumen");
const QString kEmpresa = QStringLiteral("/api/auth/empresa/datos");
const QString kEconomicos = QStringLiteral("/api/auth/economicos/");
const QString kRenta = QStringLiteral("/api/auth/contabilidad/renta-ejercicio");

TokenProvider token()
{
    return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
}

OrgIdProvider org()
{
    return [] { return QStringLiteral("1"); };
}

QByteArray resumen(int flete)
{
    return QStringLiteral(R"({"pool_administrativo": 0, "ejecutoras": [{"id_ejecutora": 3, "participacion_flete": 1,
        "flete_total": %1, "costo_operativo": 100, "administrativo_prorrateado": 0, "servicios": []}]})")
        .arg(flete)
        .toUtf8();
}

// Services of May (unit 3 and 4) and June (unit 3).
QByteArray serviciosJson()
{
    return R"({"items": [{"id_servicio": 11, "id_organizacion": 1, "fecha_servicio": "2025-05-04", "total_factura": 1000, "id_ejecutora": 3, "es_activo": true, "codigo": "S-11"},
               {"id_servicio": 12, "id_organizacion": 1, "fecha_servicio": "2025-05-09", "total_factura": 180, "id_ejecutora": 4, "es_activo": true, "codigo": "S-12"},
               {"id_servicio": 13, "id_organizacion": 1, "fecha_servicio": "2025-06-02", "total_factura": 590, "id_ejecutora": 3, "es_activo": true, "codigo": "S-13"}]})";
}

QByteArray gastos(int n)
{
    QByteArray out = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ',';
        out += R"({"id_gasto": )" + QByteArray::number(i + 1) + R"(, "monto_total": 1, "tipo_gasto": "eventual", "id_ejecutora": 3})";
    }
    return out + "]";
}

// A login as the module table wires the screen.
struct Login
{
    explicit Login(FakeService &fake)
        : base(fake.baseUrl()), serviciosRepo(std::make_unique<ServiciosApi>(base, token(), org())),
          contabilidad(std::make_unique<ContabilidadApi>(base, token(), org())),
          empresa(std::make_unique<EmpresaApi>(base, token(), org())), planillasApi(base, token(), org()),
          planillas(planillasApi), pagos(std::make_unique<PagosApi>(base, token(), org())),
          personalApi(base, token(), org()), personal(personalApi),
          resultados(std::make_unique<ResultadosApi>(base, token(), org())), eventuales(base, token(), org()),
          economicos(std::make_unique<EconomicosApi>(base, token(), org())), servicios(serviciosRepo)
    {
        fake.on("GET", kServicios, FakeResponse::json(200, serviciosJson()));
        fake.on("GET", kGastos, FakeResponse::json(200, "[]"));
        fake.on("GET", kFv621, FakeResponse::json(200, R"({"resumen_igv": {"igv_debito": 0, "igv_credito": 0}})"));
        fake.on("GET", kEmpresa, FakeResponse::json(200, R"({"regimen_tributario": "MYPE"})"));
        fake.on("GET", kEconomicos, FakeResponse::json(200, R"({"items": []})"));
        fake.on("GET", kRenta, FakeResponse::json(500, "{}"));
        fake.on("GET", kResumen, FakeResponse::json(200, resumen(1000)));
        for (const char *p : {"202505", "202506"}) {
            fake.on("GET", QStringLiteral("/api/auth/planillas/periodos/%1/movimiento").arg(p), FakeResponse::json(200, "[]"));
            fake.on("GET", QStringLiteral("/api/auth/personal/compensacion/periodo/%1").arg(p),
                    FakeResponse::json(200, R"({"items": []})"));
        }
        runTask(servicios.refresh(true));
        periodos.setMesesMultiPara(ResultadosRentabilidadState::scope(), QStringList{QStringLiteral("2025-05")});
        estado = std::make_unique<ResultadosRentabilidadState>(ResultadosRentabilidadState::Fuentes{
            .servicios = servicios,
            .permisos = &permisos,
            .periodos = &periodos,
            .egresos = &egresos,
            .loader = [this] {
                return RentabilidadPeriodoLoader({serviciosRepo, contabilidad, empresa, planillas, pagos, personal,
                                                  resultados, nullptr, eventuales, economicos, egresos, cache});
            }});
    }

    void derechos(const char *me) { permisos.applyFromMe(QJsonDocument::fromJson(me).object()); }

    QString base;
    ServiciosRepository serviciosRepo;
    ContabilidadRepository contabilidad;
    EmpresaRepository empresa;
    PlanillasApi planillasApi;
    PlanillasRepository planillas;
    PagosRepository pagos;
    PersonalApi personalApi;
    PersonalRepository personal;
    ResultadosRepository resultados;
    GastosEventualesApi eventuales;
    EconomicosRepository economicos;
    EgresosPeriodoCache egresos;
    RentabilidadPeriodoCache cache;
    ServiciosController servicios;
    PermissionsNotifier permisos;
    FinanzasPeriodoStore periodos;
    std::unique_ptr<ResultadosRentabilidadState> estado;
};

int pedidos(const FakeService &fake, const QString &path)
{
    return int(fake.requestsTo("GET", path).size());
}

// Builds until the context of the current key is in (or failed).
RentabilidadFiguras construirHastaListo(ResultadosRentabilidadState &e)
{
    RentabilidadFiguras f = e.construir();
    const bool ok = QTest::qWaitFor(
        [&] {
            f = e.construir();
            return !e.cargandoFiscal() && e.cargaFiscalKeyCargada() == e.cargaKey();
        },
        10000);
    if (!ok)
        qWarning("the fiscal load did not end");
    return e.construir();
}

} // namespace

class TstRentabilidadScreenState : public QObject
{
    Q_OBJECT
private slots:
    void cambioRapidoDeMes();
    void usuarioRestringido();
    void cambioDeUnidadVaciaSnapshots();
    void notaFaltantes_data();
    void notaFaltantes();
};

// The month changes while May loads: May's answer is dropped, June is applied.
void TstRentabilidadScreenState::cambioRapidoDeMes()
{
    FakeService fake;
    Login l(fake);
    fake.on("GET", kResumen,
            QList<FakeResponse>{FakeResponse::json(200, resumen(1180)).heldBack(), FakeResponse::json(200, resumen(590))});
    l.derechos("{}");
    l.estado->construir();
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 1, 5000);
    QVERIFY(l.estado->cargandoFiscal());
    l.periodos.setMesesMultiPara(ResultadosRentabilidadState::scope(), QStringList{QStringLiteral("2025-06")});
    fake.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!l.estado->cargandoFiscal(), 5000);
    QVERIFY(l.estado->snapshots().isEmpty());
    QVERIFY(l.estado->cargaFiscalKeyCargada() != l.estado->cargaKey());

    const RentabilidadFiguras f = construirHastaListo(*l.estado);
    QCOMPARE(l.estado->snapshots().keys(), QStringList{QStringLiteral("202506")});
    QCOMPARE(l.estado->snapshots().value("202506").ventasPeriodo, Decimal::fromInteger(590));
    QCOMPARE(fake.requestsTo("GET", kResumen).last().query, QStringLiteral("periodo=202506"));
    QCOMPARE(f.estado, RentabilidadFiguras::Estado::Contenido);
    QCOMPARE(f.itemsVista.size(), 1);
    QVERIFY(f.snapshot);
}

// Rights unknown: nothing loads and no unit is offered; the rights arrive
// restricted to unit 3: one load for that unit, only unit 3 in the selector.
void TstRentabilidadScreenState::usuarioRestringido()
{
    FakeService fake;
    Login l(fake);
    RentabilidadFiguras f = l.estado->construir();
    QCOMPARE(l.estado->alcanceFirma(), QStringLiteral("cargando"));
    startDetached(l.estado->recargarContextoFiscal(l.servicios.activeItems(), true), QStringLiteral("t"));
    QTest::qWait(100);
    QCOMPARE(pedidos(fake, kResumen), 0);
    QVERIFY(!l.estado->cargandoFiscal());
    QVERIFY(f.opciones.isEmpty());
    QCOMPARE(f.estado, RentabilidadFiguras::Estado::Esperando);

    l.derechos(R"({"ejecutoras_permitidas": [3]})");
    f = construirHastaListo(*l.estado);
    QCOMPARE(l.estado->alcanceFirma(), QStringLiteral("3"));
    QCOMPARE(pedidos(fake, kResumen), 1);
    QCOMPARE(f.opciones.size(), 1);
    QCOMPARE(f.opciones.first().id, 3);
    QCOMPARE(l.estado->alcanceEjecutorasParaCarga(), std::optional(QSet<qint64>{3}));

    // Wider rights later: the loaded months are dropped from the cache and loaded again, forced.
    l.derechos(R"({"ejecutoras_permitidas": [3, 4]})");
    f = construirHastaListo(*l.estado);
    QCOMPARE(pedidos(fake, kResumen), 2);
    QCOMPARE(f.opciones.size(), 2);
}

void TstRentabilidadScreenState::cambioDeUnidadVaciaSnapshots()
{
    FakeService fake;
    Login l(fake);
    l.derechos("{}");
    RentabilidadFiguras f = construirHastaListo(*l.estado);
    QCOMPARE(l.estado->snapshots().size(), 1);
    QCOMPARE(f.opciones.size(), 2);
    l.estado->seleccionarEjecutora(3);
    QVERIFY(l.estado->snapshots().isEmpty());
    QCOMPARE(l.estado->construir().estado, RentabilidadFiguras::Estado::Esperando);
    f = construirHastaListo(*l.estado);
    QCOMPARE(l.estado->cargaKey(), QStringLiteral("2025-05|ej:3|alc:org"));
    QCOMPARE(f.itemsVista.size(), 1);
    QCOMPARE(f.itemsVista.first().servicio.idServicio, 11);
    l.estado->seleccionarEjecutora(std::nullopt);
    QVERIFY(l.estado->snapshots().isEmpty());
}

void TstRentabilidadScreenState::notaFaltantes_data()
{
    QTest::addColumn<int>("resumenStatus");
    QTest::addColumn<int>("filasGastos");
    QTest::addColumn<bool>("faltan");
    QTest::addColumn<bool>("primeros1000");
    QTest::newRow("completo") << 200 << 2 << false << false;
    QTest::newRow("resumen caído") << 500 << 2 << true << false;
    QTest::newRow("contexto cortado") << 200 << 1000 << false << true;
    QTest::newRow("ambos") << 500 << 1000 << true << true;
}

void TstRentabilidadScreenState::notaFaltantes()
{
    QFETCH(int, resumenStatus);
    QFETCH(int, filasGastos);
    QFETCH(bool, faltan);
    QFETCH(bool, primeros1000);
    FakeService fake;
    Login l(fake);
    fake.on("GET", kResumen, FakeResponse::json(resumenStatus, resumenStatus == 200 ? resumen(1000) : "{}"));
    fake.on("GET", kGastos, FakeResponse::json(200, gastos(filasGastos)));
    l.derechos("{}");
    const RentabilidadFiguras f = construirHastaListo(*l.estado);
    QVERIFY(l.estado->snapshots().contains("202505"));
    QCOMPARE(f.notaFaltantes.contains(QStringLiteral("No se pudo cargar")), faltan);
    QCOMPARE(f.notaFaltantes.contains(QStringLiteral("primeros 1000")), primeros1000);
    QCOMPARE(f.notaFaltantes.isEmpty(), !faltan && !primeros1000);
}

KORVAN_TEST_MAIN(TstRentabilidadScreenState)

} // namespace tst_rentabilidad_screen_state

#include "tst_rentabilidad_screen_state.moc"
