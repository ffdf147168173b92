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
#include "fake_service.h"
#include "task_runner.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

constexpr int kGastos = 10550;
constexpr int kPagos = kGastos / 2;
constexpr int kComprobantes = 2000;
// One screen: the rows a 1280 × 800 table or a card column shows at once.
constexpr int kFilasPantalla = 30;
constexpr int kCabecerasPantalla = 20;

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

QByteArray lista(const QList<QByteArray> &filas)
{
    return "{\"items\":[" + filas.join(',') + "]}";
}

struct Datos
{
    QList<QByteArray> gastos;
    QList<QByteArray> agrupados;
    QList<QByteArray> comprobantes;
};

Datos datos()
{
    Datos d;
    for (int g = 1; g <= kGastos; ++g)
        d.gastos << "{\"id_gasto\":" + n(g) + ",\"monto_total\":" + n(50 + g % 70) + ",\"descripcion\":\"Combustible "
                        + n(g) + "\",\"economico_generica\":\"Generica " + n(g % 13)
                        + "\",\"economico_especifica\":\"Especifica " + n(g % 29) + "\",\"servicio_codigo\":\"S-"
                        + n(1 + g % 400) + "\",\"id_servicio\":" + n(1 + g % 400) + ",\"fecha_gasto\":\"2026-0"
                        + n(1 + g % 9) + "-1" + n(g % 10) + "\",\"requiere_comprobante\":true}";
    for (int p = 1; p <= kPagos; ++p) {
        const qint64 g1 = 2 * p - 1;
        const qint64 g2 = 2 * p;
        const QByteArray meta =
            p % 10 ? QByteArray(R"(,"meta_json":{"comprobante_modo":"por_gasto"})")
                  : ",\"meta_json\":{\"comprobante_modo\":\"para_todos\",\"comprobante_aplicaciones_snapshot\":[{\"id_gasto\":"
                        + n(g1) + ",\"monto_aplicado\":40},{\"id_gasto\":" + n(g2) + ",\"monto_aplicado\":40}]}";
        const auto linea = [&](qint64 g, qint64 ap) {
            return "{\"id_gasto\":" + n(g) + ",\"id_aplicacion\":" + n(ap)
                   + ",\"monto_aplicado_en_pago\":40,\"requiere_comprobante\":true}";
        };
        d.agrupados << "{\"pago\":{\"id_pago\":" + n(p) + ",\"monto\":80,\"estado\":\"confirmado\",\"fecha_pago\":\"2026-0"
                           + n(1 + p % 9) + "-2" + n(p % 8) + "\"" + meta + "},\"gastos\":[" + linea(g1, 10 * p + 1) + ","
                           + linea(g2, 10 * p + 2) + "]}";
    }
    for (int c = 1; c <= kComprobantes; ++c) {
        const qint64 p = 1 + (c * 7) % kPagos;
        const qint64 g = 2 * p - 1;
        const QByteArray ap = p % 10 ? ",\"id_aplicacion\":" + n(10 * p + 1) : QByteArray();
        d.comprobantes << "{\"id_comprobante\":" + n(c) + ",\"id_pago\":" + n(p) + ",\"id_gasto\":" + n(g) + ap
                              + ",\"estado\":\"" + (c % 4 ? "confirmado" : "borrador")
                              + "\",\"serie\":\"F001\",\"numero\":\"" + n(c) + "\",\"total\":" + n(30 + c % 20)
                              + ",\"moneda\":\"" + (c % 5 ? "PEN" : "USD") + "\",\"id_archivo\":" + n(5000 + c)
                              + ",\"fecha_emision\":\"2026-03-0" + n(1 + c % 9)
                              + "\",\"detalle_lineas\":[{\"descripcion\":\"Peaje\",\"orden\":2},{\"descripcion\":"
                                "\"Diesel\"},{\"descripcion\":\"Cochera\",\"orden\":1}]}";
    }
    return d;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Datos d = datos();
    FakeService service;
    service.on("GET", QStringLiteral("/api/auth/comprobantes/"), FakeResponse::json(200, lista(d.comprobantes)));
    service.on("GET", QStringLiteral("/api/auth/pagos/gastos"), FakeResponse::json(200, lista(d.gastos)));
    service.on("GET", QStringLiteral("/api/auth/pagos/agrupados-con-gastos"), FakeResponse::json(200, lista(d.agrupados)));
    service.on("GET", QStringLiteral("/api/auth/pagos/"), FakeResponse::json(200, lista({})));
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
