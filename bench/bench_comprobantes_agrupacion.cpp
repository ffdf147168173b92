// The vouchers listing at about 10,000 rows (10,550 expenses in payments of
// two lines, one voucher per expense or, one in ten, one for both; 2,000 vouchers with
// item lines and files): the groups by payment and by expediente cut once
// for the listing, the same asked again for the same listing (a rebuild with
// nothing changed), and the texts, headers and documents of one screenful.
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_agrupacion.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"
#include "features/modules/pagos/repositories/comprobantes_gastos_pagos_fuente.h"
#include "features/modules/pagos/repositories/pagos_repository.h"

#include "bench_median.h"
#include "comprobantes_bench_datos.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

using comprobantes_bench::Datos;
// One screen: the rows a 1280 × 800 table or a card column shows at once.
constexpr int kFilasPantalla = 30;
constexpr int kCabecerasPantalla = 20;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Datos d = comprobantes_bench::datosGrandes();
    FakeService service;
    comprobantes_bench::servir(service, d);
    const TokenProvider token = [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); };
    const OrgIdProvider org = [] { return QStringLiteral("12"); };
    ComprobantesApi api(service.baseUrl(), token, org);
    PagosRepository pagos(std::make_unique<PagosApi>(service.baseUrl(), token, org));
    ComprobantesGastosPagosFuente fuente(pagos);
    ComprobantesListadoModel model(api, fuente);
    model.setEjecutorasPermitidas(std::nullopt);
    test_support::runTask(model.cargar(), 120000);
    model.estadoKpi = 0;

    namespace ag = comprobantes_agrupacion;
    namespace tx = comprobantes_textos;
    const QList<ComprobantesListadoItem> filas = model.listadoComprobantes();
    qsizetype control = 0;

    // A fresh memo each round: the cut itself.
    const double pago = benchMedianMs(5, [&] {
        ComprobantesAgrupacion a(model);
        control += a.gruposPago(filas).size();
    });
    const double particion = benchMedianMs(5, [&] {
        ComprobantesAgrupacion a(model);
        control += a.particionPago(filas).grupos.size();
    });
    const double expediente = benchMedianMs(5, [&] {
        ComprobantesAgrupacion a(model);
        control += a.gruposExpediente(filas).size();
    });

    // The screen's memo asked again: the same listing, and an equal listing
    // in other storage (a rebuild that changed nothing).
    ComprobantesAgrupacion memo(model);
    memo.gruposPago(filas);
    memo.gruposExpediente(filas);
    const double mismo = benchMedianMs(9, [&] { control += memo.gruposPago(model.listadoComprobantes()).size(); });
    const double igual = benchMedianMs(9, [&] {
        const QList<ComprobantesListadoItem> copia(filas.cbegin(), filas.cend());
        control += memo.gruposExpediente(copia).size();
    });

    // One screenful of rows in the middle of the listing: every row text
    // the card or the table draws, and its documents.
    const QList<ComprobantesListadoItem> pantalla = filas.mid(filas.size() / 2, kFilasPantalla);
    const tx::DescargaArchivo descarga = tx::descargaDelModelo(model);
    const double textos = benchMedianMs(9, [&] {
        for (const ComprobantesListadoItem &f : pantalla) {
            control += tx::descripcionItem(model, f).size();
            control += tx::clasificacionCompactaItem(model, f).size();
            control += tx::genericaItem(model, f).size();
            control += tx::especificaItem(model, f).size();
            control += tx::referenciaItem(model, f).size();
            control += tx::expedienteItem(model, f, model.gastoParaFiltrosKpi(f)).size();
            control += tx::documentosItem(model, f, descarga).size();
        }
    });
    // The headers of one screen of expediente groups.
    const QList<ag::Grupo> &grupos = memo.gruposExpediente(filas);
    const double cabeceras = benchMedianMs(9, [&] {
        for (qsizetype i = 0; i < std::min<qsizetype>(kCabecerasPantalla, grupos.size()); ++i)
            control += ag::cabecera(model, grupos[i].clave, grupos[i].filas, true, model.pagosGrupoExpandidos).monto.size();
    });

    QTextStream out(stdout);
    out << "rows " << filas.size() << ", payment groups " << memo.gruposPago(filas).size() << ", expediente groups "
        << grupos.size() << " (" << memo.construcciones() << " cuts for the screen's memo)\n";
    out << "payment groups, cut once: " << pago << " ms\n";
    out << "wide partition, cut once: " << particion << " ms\n";
    out << "expediente groups, cut once: " << expediente << " ms\n";
    out << "groups asked again, same listing: " << mismo << " ms; equal listing in other storage: " << igual << " ms\n";
    out << "texts and documents of " << pantalla.size() << " rows: " << textos << " ms\n";
    out << "headers of " << kCabecerasPantalla << " expediente groups: " << cabeceras << " ms\n";
    out << "(control " << control << ")\n";
    return 0;
}
