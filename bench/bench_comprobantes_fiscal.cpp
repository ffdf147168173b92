// The per-voucher view of "Rendido" over 500 justified vouchers (one expense
// each, 250 payments of two): the view built at 1280 (three columns) and 700
// (one column), then each further page of cards as it scrolls in; the
// per-payment view the same way. Thumbnails answer nothing at once.
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/controllers/comprobantes_vista_fiscal.h"
#include "features/modules/comprobantes/ui/comprobantes_miniaturas.h"
#include "features/modules/comprobantes/ui/comprobantes_vista_fiscal_view.h"
#include "features/modules/pagos/repositories/comprobantes_gastos_pagos_fuente.h"
#include "features/modules/pagos/repositories/pagos_repository.h"

#include "bench_median.h"
#include "comprobantes_bench_datos.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QScrollBar>
#include <QTextStream>

#include <algorithm>

namespace {

// Has to stay even: datos() makes half as many payments and gives two vouchers to each. With 501
// there would be 250 payments, and voucher 501 would name payment 251.
constexpr int kComprobantes = 500;

using comprobantes_bench::Datos;
using comprobantes_bench::lista;
using comprobantes_bench::n;

// The three lists are tied only by their numbers. Payment 3 holds expenses 5 and 6 under
// applications 3005 and 3006; voucher 5 works back to payment (5 + 1) / 2 = 3, and so to
// application 3005 and expense 5. Changing one formula means changing the others.
Datos datos()
{
    Datos d;
    for (int g = 1; g <= kComprobantes; ++g)
        d.gastos << "{\"id_gasto\":" + n(g) + ",\"monto_total\":100,\"descripcion\":\"Gasto " + n(g)
                        + R"(","requiere_comprobante":true,"requiere_comprobante_definido":true,"fecha_gasto":"2026-02-01","ejecutora_nombre":"Sede Lima","economico_especifica":"Peajes"})";
    for (int p = 1; p <= kComprobantes / 2; ++p) {
        const auto linea = [&](qint64 g) {
            return "{\"id_gasto\":" + n(g) + ",\"id_aplicacion\":" + n(p * 1000 + g)
                   + R"(,"monto_aplicado_en_pago":100,"requiere_comprobante":true,"requiere_comprobante_definido":true})";
        };
        d.agrupados << "{\"pago\":{\"id_pago\":" + n(p)
                           + R"(,"monto":200,"estado":"confirmado","fecha_pago":"2026-02-28","metodo":"Transferencia","meta_json":{"comprobante_modo":"por_gasto"}},"gastos":[)"
                           + linea(2 * p - 1) + "," + linea(2 * p) + "]}";
    }
    for (int c = 1; c <= kComprobantes; ++c) {
        const qint64 p = (c + 1) / 2;
        // The day is 10 + c % 18, from 10 to 27, so it has two digits without padding.
        d.comprobantes << "{\"id_comprobante\":" + n(c) + ",\"id_pago\":" + n(p) + ",\"id_aplicacion\":" + n(p * 1000 + c)
                              + ",\"id_gasto\":" + n(c)
                              + R"(,"estado":"confirmado","tipo":"01","serie":"F001","total":100,"numero":")" + n(c)
                              + R"(","fecha_emision":"2026-03-)" + n(10 + c % 18) + R"(","tercero_nombre_snapshot":"Proveedor )"
                              + n(c) + R"(","id_archivo":)" + n(5000 + c) + R"(,"detalle_lineas":[{"id_gasto":)" + n(c)
                              + R"(,"descripcion":"Peaje","orden":1,"subtotal":100}]})";
    }
    return d;
}

// Times are in milliseconds. tarjetasPorPagina keeps the largest step seen, as the last page can
// be shorter than the rest.
struct Paginas
{
    double primera = 0;
    QList<double> siguientes;
    int tarjetasPrimera = 0;
    int tarjetasPorPagina = 0;
};

// The view built, then scrolled to its end a page at a time.
Paginas medir(ComprobantesVistaFiscalView &v, int modo)
{
    Paginas p;
    QElapsedTimer t;
    t.start();
    v.mostrar(modo);
    p.primera = t.nsecsElapsed() / 1e6;
    // Counted before the event loop runs, so these are the cards present as soon as mostrar()
    // returns.
    p.tarjetasPrimera = int(v.grid()->tarjetas().size());
    QCoreApplication::processEvents();
    int antes = p.tarjetasPrimera;
    // Each page has to add rows for the loop to end. The jump to the bottom and completar() are
    // timed together; pending events are handled between pages, outside the clock.
    while (v.grid()->filasConstruidas() < v.grid()->filas()) {
        QScrollBar *s = v.grid()->verticalScrollBar();
        t.restart();
        s->setValue(s->maximum());
        v.grid()->completar();
        p.siguientes << t.nsecsElapsed() / 1e6;
        const int ahora = int(v.grid()->tarjetas().size());
        p.tarjetasPorPagina = std::max(p.tarjetasPorPagina, ahora - antes);
        antes = ahora;
        QCoreApplication::processEvents();
    }
    return p;
}

// Works on a copy, so the caller's order is kept. An empty list gives 0, as when the first build
// already holds every row; an even count takes the upper of the two middle values, the third of
// four.
double mediana(QList<double> xs)
{
    if (xs.isEmpty())
        return 0;
    std::sort(xs.begin(), xs.end());
    return xs.at(xs.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Datos d = datos();
    FakeService service;
    comprobantes_bench::servir(service, d);
    // The inner lambda is a coroutine called on the spot and gone once the provider returns; it
    // captures nothing, so the task does not depend on it.
    const TokenProvider token = [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); };
    const OrgIdProvider org = [] { return QStringLiteral("12"); };
    ComprobantesApi api(service.baseUrl(), token, org);
    // Declared in order of use, so the model is destroyed before the source, the repository and
    // the api it was given.
    PagosRepository pagos(std::make_unique<PagosApi>(service.baseUrl(), token, org));
    ComprobantesGastosPagosFuente fuente(pagos);
    ComprobantesListadoModel model(api, fuente);
    model.setEjecutorasPermitidas(std::nullopt);
    test_support::runTask(model.cargar(), 120000);
    model.estadoKpi = 3;

    // Yielding no bytes keeps the download and decoding of images out of the times.
    const comprobantes_textos::DescargaArchivo nada = [](qint64) -> QCoro::Task<std::optional<QByteArray>> {
        co_return std::nullopt;
    };
    ComprobantesMiniaturas miniaturas(nada);
    // Adds up the sizes of the results and is printed at the end, so the timed work has a visible
    // use.
    qsizetype control = 0;
    const double orden = benchMedianMs(5, [&] { control += ComprobantesVistaFiscal(model).comprobantesPorDocumento().size(); });

    QTextStream out(stdout);
    out << "vouchers " << ComprobantesVistaFiscal(model).comprobantesPorDocumento().size() << ", payment groups "
        << model.gruposComprobantesFiscalesPorPagoOrdenados().size() << "\n";
    out << "cards of the per-voucher view, in order: " << orden << " ms\n";
    for (const int ancho : {1280, 700}) {
        for (const int modo : {2, 3}) {
            QList<double> primeras;
            QList<double> siguientes;
            Paginas ultima;
            // A new view each round makes every first figure a build from nothing, while the model
            // and the thumbnails object are shared throughout. The later pages of all five rounds
            // go into one list, so their median and worst are taken over the whole set.
            for (int r = 0; r < 5; ++r) {
                // anchoVentana has to report the same width that resize() sets below, or the two
                // would disagree about the case being measured.
                ComprobantesVistaFiscalView v(model, miniaturas, nada,
                                              {.esConsulta = {}, .consultar = {}, .anchoVentana = [ancho] { return ancho; }});
                v.resize(ancho, 800);
                v.show();
                // Lets the events of showing and resizing pass before medir() starts its clock.
                QCoreApplication::processEvents();
                ultima = medir(v, modo);
                primeras << ultima.primera;
                siguientes << ultima.siguientes;
            }
            // The card counts are those of the fifth round, whereas the times cover all five.
            out << (modo == 2 ? "per voucher" : "per payment") << " at " << ancho << " (" << ultima.tarjetasPrimera
                << " cards first): built " << mediana(primeras) << " ms; each next page (up to "
                << ultima.tarjetasPorPagina << " cards) median " << mediana(siguientes) << " ms, worst "
                << *std::max_element(siguientes.cbegin(), siguientes.cend()) << " ms\n";
        }
    }
    out << "(control " << control << ", thumbnail loads " << miniaturas.cargasIniciadas() << ")\n";
    return 0;
}
