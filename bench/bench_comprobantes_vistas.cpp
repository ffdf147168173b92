// The vouchers listing's table and cards at about 10,000 rows (the data of
// bench_comprobantes_agrupacion): the row model built after the listing,
// flat and grouped by payment (every group folded, then 500 open; the groups
// cut for the listing, then kept while a header is tapped), the same listing
// handed over again (a rebuild with nothing changed), and a scroll step of
// the table and of the cards painted.
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/ui/comprobantes_filas_model.h"
#include "features/modules/comprobantes/ui/comprobantes_tabla.h"
#include "features/modules/comprobantes/ui/comprobantes_tarjetas.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/pagos/repositories/comprobantes_gastos_pagos_fuente.h"
#include "features/modules/pagos/repositories/pagos_repository.h"

#include "bench_median.h"
#include "comprobantes_bench_datos.h"
#include "bench_scroll.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QApplication>
#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <QTextStream>

namespace {

using comprobantes_bench::Datos;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchUseLightTheme();
    const Datos d = comprobantes_bench::datosGrandes();
    FakeService service;
    comprobantes_bench::servir(service, d);
    const TokenProvider token = [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); };
    const OrgIdProvider org = [] { return QStringLiteral("12"); };
    ComprobantesApi api(service.baseUrl(), token, org);
    PagosRepository pagos(std::make_unique<PagosApi>(service.baseUrl(), token, org));
    ComprobantesGastosPagosFuente fuente(pagos);
    ComprobantesListadoModel model(api, fuente);
    FinanzasPeriodoStore periodo;
    model.setPeriodoStore(&periodo);
    model.setEjecutorasPermitidas(std::nullopt);
    test_support::runTask(model.cargar(), 120000);
    model.estadoKpi = 0;
    const QList<ComprobantesListadoItem> filas = model.listadoComprobantes();
    using Forma = ComprobantesFilasModel::Forma;
    qsizetype control = 0;

    // A fresh model each round: the rows built for a listing the first time.
    const auto construir = [&](int modo) {
        periodo.setVistaModoComprobantesPara(modo);
        return benchMedianMs(5, [&] {
            ComprobantesFilasModel m(model);
            m.mostrar(filas, Forma::tabla);
            control += m.rowCount();
        });
    };
    const double plana = construir(0);
    const double porPago = construir(1);
    for (int p = 1; p <= 500; ++p)
        model.pagosGrupoExpandidos.insert(QStringLiteral("pago:%1").arg(p * 5));
    const double abiertos = construir(1);
    model.pagosGrupoExpandidos.clear();
    // The groups kept for the listing: a header tapped open and shut again.
    ComprobantesFilasModel agrupado(model);
    agrupado.mostrar(filas, Forma::tabla);
    bool abierto = false;
    const double tocado = benchMedianMs(9, [&] {
        abierto = !abierto;
        if (abierto)
            model.pagosGrupoExpandidos.insert(QStringLiteral("pago:5"));
        else
            model.pagosGrupoExpandidos.clear();
        agrupado.mostrar(filas, Forma::tabla);
        control += agrupado.rowCount();
    });
    model.pagosGrupoExpandidos.clear();

    // The same listing again, in other storage: no row is touched.
    periodo.setVistaModoComprobantesPara(0);
    ComprobantesFilasModel filasModel(model);
    filasModel.mostrar(filas, Forma::tabla);
    QSignalSpy cambios(&filasModel, &QAbstractItemModel::dataChanged);
    const double igual = benchMedianMs(5, [&] {
        const QList<ComprobantesListadoItem> copia(filas.cbegin(), filas.cend());
        filasModel.mostrar(copia, Forma::tabla);
    });

    QTableView tabla;
    configurarTablaComprobantes(&tabla, &filasModel);
    aplicarColumnasTabla(&tabla, filasModel, model.estadoKpi);
    tabla.resize(1280, 800);
    tabla.show();
    QTest::qWaitForWindowExposed(&tabla);
    QTextStream out(stdout);
    out << "rows " << filas.size() << "\n";
    out << "table rows built after the listing, flat: " << plana << " ms; by payment, folded: " << porPago
        << " ms; by payment, 500 groups open: " << abiertos << " ms (each with the groups cut)\n";
    out << "by payment, groups kept, one header tapped: " << tocado << " ms\n";
    out << "the same listing handed over again: " << igual << " ms, rows repainted: " << cambios.count() << "\n";
    out.flush();
    out << "table, 400 px scroll steps: ";
    out.flush();
    reportScrollFrames(&tabla, 400);
    tabla.hide();

    filasModel.mostrar(filas, Forma::tarjetas);
    QListView tarjetas;
    tarjetas.setModel(&filasModel);
    tarjetas.setModelColumn(ComprobantesFilasModel::expediente);
    tarjetas.setItemDelegate(new ComprobantesTarjetasDelegate(&tarjetas));
    tarjetas.setUniformItemSizes(false);
    tarjetas.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tarjetas.resize(390, 800);
    tarjetas.show();
    QTest::qWaitForWindowExposed(&tarjetas);
    out << "cards, 400 px scroll steps: ";
    out.flush();
    reportScrollFrames(&tarjetas, 400);
    out << "(control " << control << ")\n";
    return 0;
}
