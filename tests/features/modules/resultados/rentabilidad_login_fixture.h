/*
 * Builds the objects behind a ResultadosRentabilidadState so that a test can drive it against
 * canned HTTP replies. The Login constructor creates the repositories on the fake's base URL,
 * registers the replies, refreshes the services, selects May 2025 and only then creates the state.
 * That state is given fuentes(), which holds pointers to members and a loader that captures this,
 * so the Login must outlive it. The free functions supply the credentials and the JSON bodies.
 */
#pragma once

// A login wired as the module table wires the profitability screen, over the fake service.

#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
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

#include <memory>

namespace rentabilidad_fixture {

using namespace test_support;

inline const QString kServicios = QStringLiteral("/api/auth/servicios/");
inline const QString kGastos = QStringLiteral("/api/auth/pagos/gastos");
inline const QString kFv621 = QStringLiteral("/api/auth/contabilidad/fv621/resumen");
inline const QString kResumen = QStringLiteral("/api/auth/resultados/ejecutoras/resumen");
inline const QString kEmpresa = QStringLiteral("/api/auth/empresa/datos");
inline const QString kEconomicos = QStringLiteral("/api/auth/economicos/");
inline const QString kRenta = QStringLiteral("/api/auth/contabilidad/renta-ejercicio");

// The lambda captures nothing, so a suspended coroutine does not depend on the lambda object still
// being alive.
inline TokenProvider token()
{
    return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
}

inline OrgIdProvider org()
{
    return [] { return QStringLiteral("1"); };
}

// Only the freight total varies: resumen(1000) gives unit 3 a flete_total of 1000 beside a fixed
// costo_operativo of 100.
inline QByteArray resumen(int flete)
{
    return QStringLiteral(R"({"pool_administrativo": 0, "ejecutoras": [{"id_ejecutora": 3, "participacion_flete": 1,
        "flete_total": %1, "costo_operativo": 100, "administrativo_prorrateado": 0, "servicios": []}]})")
        .arg(flete)
        .toUtf8();
}

// Services of May (unit 3 and 4) and June (unit 3).
inline QByteArray serviciosJson()
{
    // May adds up to 1000 + 180 = 1180 over both units, but unit 3 alone has 1000 in May and 590
    // in June, so a wrong month or unit filter shows in the totals.
    return R"({"items": [{"id_servicio": 11, "id_organizacion": 1, "fecha_servicio": "2025-05-04", "total_factura": 1000, "id_ejecutora": 3, "es_activo": true, "codigo": "S-11"},
               {"id_servicio": 12, "id_organizacion": 1, "fecha_servicio": "2025-05-09", "total_factura": 180, "id_ejecutora": 4, "es_activo": true, "codigo": "S-12"},
               {"id_servicio": 13, "id_organizacion": 1, "fecha_servicio": "2025-06-02", "total_factura": 590, "id_ejecutora": 3, "es_activo": true, "codigo": "S-13"}]})";
}

// Gives n expenses of 1 each with ids from 1 to n, all for unit 3, so their sum equals their
// count. Zero gives "[]".
inline QByteArray gastos(int n)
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
    // Pass another status or body to start from a failed or different services reply; the other
    // routes keep their defaults.
    explicit Login(FakeService &fake, int serviciosStatus = 200, QByteArray serviciosBody = serviciosJson())
        : base(fake.baseUrl()), serviciosRepo(std::make_unique<ServiciosApi>(base, token(), org())),
          contabilidad(std::make_unique<ContabilidadApi>(base, token(), org())),
          empresa(std::make_unique<EmpresaApi>(base, token(), org())), planillasApi(base, token(), org()),
          planillas(planillasApi), pagos(std::make_unique<PagosApi>(base, token(), org())),
          personalApi(base, token(), org()), personal(personalApi),
          resultados(std::make_unique<ResultadosApi>(base, token(), org())), eventuales(base, token(), org()),
          economicos(std::make_unique<EconomicosApi>(base, token(), org())), servicios(serviciosRepo)
    {
        fake.on("GET", kServicios, FakeResponse::json(serviciosStatus, serviciosBody));
        fake.on("GET", kGastos, FakeResponse::json(200, "[]"));
        fake.on("GET", kFv621, FakeResponse::json(200, R"({"resumen_igv": {"igv_debito": 0, "igv_credito": 0}})"));
        fake.on("GET", kEmpresa, FakeResponse::json(200, R"({"regimen_tributario": "MYPE"})"));
        fake.on("GET", kEconomicos, FakeResponse::json(200, R"({"items": []})"));
        // This route answers 500 by default, so a load that asks for it has to cope with the
        // error.
        fake.on("GET", kRenta, FakeResponse::json(500, "{}"));
        fake.on("GET", kResumen, FakeResponse::json(200, resumen(1000)));
        // June is registered too, although only May is selected below, so a test can change the
        // month without adding these routes.
        for (const char *p : {"202505", "202506"}) {
            fake.on("GET", QStringLiteral("/api/auth/planillas/periodos/%1/movimiento").arg(p), FakeResponse::json(200, "[]"));
            fake.on("GET", QStringLiteral("/api/auth/personal/compensacion/periodo/%1").arg(p),
                    FakeResponse::json(200, R"({"items": []})"));
        }
        // Needs the routes above in place, and runs before the state is built so that the state
        // starts from a refreshed controller.
        runTask(servicios.refresh(true));
        // The store takes months as yyyy-MM, whereas the payroll routes above use yyyyMM.
        periodos.setMesesMultiPara(ResultadosRentabilidadState::scope(), QStringList{QStringLiteral("2025-05")});
        estado = std::make_unique<ResultadosRentabilidadState>(fuentes());
    }

    ResultadosRentabilidadState::Fuentes fuentes()
    {
        return {.servicios = servicios,
                .permisos = &permisos,
                .periodos = &periodos,
                .egresos = &egresos,
                .loader =
                    [this] {
                        // Each call builds a new loader from the members, with the same egresos
                        // and cache members passed every time. Since this is captured, the Login
                        // must stay at its address.
                        return RentabilidadPeriodoLoader({serviciosRepo, contabilidad, empresa, planillas, pagos,
                                                          personal, resultados, nullptr, eventuales, economicos, egresos,
                                                          cache});
                    },
                .gastos = &eventuales};
    }

    // The constructor does not call this, so permisos stays as default-constructed until a test
    // does. Text that is not a JSON object is applied as an empty object.
    void derechos(const char *me) { permisos.applyFromMe(QJsonDocument::fromJson(me).object()); }

    // Members are initialised in declaration order: base comes before the APIs that read it, and
    // each API or repository before the member built from it.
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
    // Declared last so that it is destroyed first, while the stores and caches it was given still
    // exist.
    std::unique_ptr<ResultadosRentabilidadState> estado;
};

} // namespace rentabilidad_fixture
