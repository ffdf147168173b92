// The vouchers listing over 1,000 expenses, 500 payments (two lines each,
// one voucher per expense, one for all, or no mode) and 500 vouchers: the
// load through the payables lists and the voucher list of a local service,
// then, from empty caches, the application lines, the voucher assignment
// and every line's paid, justified and still-to-justify amounts, state code
// and voucher-number text, as one rebuild of the screen asks for them.
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_kpi.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/pagos/repositories/comprobantes_gastos_pagos_fuente.h"
#include "features/modules/pagos/repositories/pagos_repository.h"

#include "bench_median.h"
#include "comprobantes_bench_datos.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QUrlQuery>

namespace {

// The three counts depend on each other. Payment p pays expenses 2p-1 and 2p, so kGastos must be
// at least twice kPagos, or lines would name expenses that are not in the list. With kComprobantes
// equal to kPagos each payment gets exactly one voucher; a voucher 501 would land on payment 8
// again, as voucher 1 does.
constexpr int kGastos = 1000;
constexpr int kPagos = 500;
constexpr int kComprobantes = 500;

using comprobantes_bench::Datos;
using comprobantes_bench::lista;
using comprobantes_bench::n;

// Builds the JSON rows from fixed formulas with no random part, so two runs measure the same data.
// An expense, its payment line and its voucher all derive id_ejecutora as 1 + g % 9, which keeps
// the three in agreement.
Datos datos()
{
    Datos d;
    // Totals run from 50 to 119, so the 40 applied to an expense covers only part of it.
    for (int g = 1; g <= kGastos; ++g)
        d.gastos << "{\"id_gasto\":" + n(g) + ",\"monto_total\":" + n(50 + g % 70) + ",\"id_ejecutora\":" + n(1 + g % 9)
                        + ",\"descripcion\":\"Combustible · Diesel B5 " + n(g) + "\",\"requiere_comprobante\":true}";
    for (int p = 1; p <= kPagos; ++p) {
        QByteArray meta;
        // Expenses are shared out in pairs: payment 8 takes 15 and 16, payment 500 takes 999 and
        // 1000, and no expense is paid twice.
        const qint64 g1 = 2 * p - 1;
        const qint64 g2 = 2 * p;
        // The remainder picks the mode: payment 3 is por_gasto, payment 4 is para_todos with a
        // snapshot of both lines, and payment 5 leaves meta empty and so sends no meta_json. The
        // snapshot repeats the 40 that linea writes, and two of them make up the payment's monto
        // of 80, so these amounts must change together.
        if (p % 3 == 0)
            meta = R"(,"meta_json":{"comprobante_modo":"por_gasto"})";
        else if (p % 3 == 1)
            meta = ",\"meta_json\":{\"comprobante_modo\":\"para_todos\",\"comprobante_aplicaciones_snapshot\":[{\"id_gasto\":"
                   + n(g1) + ",\"monto_aplicado\":40},{\"id_gasto\":" + n(g2) + ",\"monto_aplicado\":40}]}";
        const auto linea = [&](qint64 g, qint64 ap) {
            return "{\"id_gasto\":" + n(g) + ",\"id_aplicacion\":" + n(ap) + ",\"monto_aplicado_en_pago\":40,"
                   "\"requiere_comprobante\":true,\"id_ejecutora\":" + n(1 + g % 9) + "}";
        };
        // Application ids are 10p+1 and 10p+2, so payment 15 has 151 and 152 and no two lines
        // share an id.
        d.agrupados << "{\"pago\":{\"id_pago\":" + n(p) + ",\"monto\":80,\"estado\":\"confirmado\"" + meta + "},\"gastos\":["
                           + linea(g1, 10 * p + 1) + "," + linea(g2, 10 * p + 2) + "]}";
    }
    for (int c = 1; c <= kComprobantes; ++c) {
        // Because 7 and 500 share no factor, the vouchers reach the payments in scattered order,
        // one each. Voucher 2 gives p = 15 and g = 29, and as 15 is a multiple of 3 it also
        // carries id_aplicacion 151. Voucher 1 gives p = 8 and g = 15 with no application id. The
        // second expense of a pair is not named by a voucher.
        const qint64 p = 1 + (c * 7) % kPagos;
        const qint64 g = 2 * p - 1;
        const QByteArray ap = p % 3 == 0 ? ",\"id_aplicacion\":" + n(10 * p + 1) : QByteArray();
        // Totals from 30 to 49 fall below, at and above the 40 applied, and one voucher in four is
        // a borrador.
        d.comprobantes << "{\"id_comprobante\":" + n(c) + ",\"id_pago\":" + n(p) + ",\"id_gasto\":" + n(g) + ap
                              + ",\"estado\":\"" + (c % 4 ? "confirmado" : "borrador") + "\",\"serie\":\"F001\",\"numero\":\""
                              + n(c) + "\",\"total\":" + n(30 + c % 20) + ",\"id_ejecutora\":" + n(1 + g % 9) + "}";
    }
    return d;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Datos d = datos();
    FakeService service;
    comprobantes_bench::servir(service, d);
    // The inner lambda is a coroutine and its closure is gone once the call returns. That is
    // harmless only while it captures nothing; a value it needs should be passed as a parameter,
    // which is kept in the coroutine frame.
    const TokenProvider token = [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); };
    const OrgIdProvider org = [] { return QStringLiteral("12"); };
    ComprobantesApi api(service.baseUrl(), token, org);
    PagosRepository pagos(std::make_unique<PagosApi>(service.baseUrl(), token, org));
    ComprobantesGastosPagosFuente fuente(pagos);
    ComprobantesListadoModel model(api, fuente);
    model.setEjecutorasPermitidas(std::nullopt);

    // The model keeps what the last of these loads left in it, and the measurements below all work
    // on that state.
    const double carga = benchMedianMs(5, [&] { test_support::runTask(model.cargar(), 60000); });

    int lineas = 0;
    // Results of the timed calls are summed here and printed at the end, so the work has a visible
    // use and cannot be optimised away.
    Decimal control;
    const auto reconstruir = [&] {
        // The reset must come first in each run; without it the second to fifth runs would measure
        // kept results and pull the median down.
        model.reiniciarCachesListado();
        const QList<GastoPendiente> &ls = model.lineasAplicacionRequierenComprobante();
        model.asignacionComprobantesPorClaveLinea();
        lineas = int(ls.size());
        for (const GastoPendiente &l : ls) {
            control += model.pagadoRendicionFiscalParaGasto(l);
            control += model.rendidoFiscalTablaParaGasto(l);
            control += model.porRendirLineaAplicacionComprobantes(l);
            control += Decimal::fromInteger(model.estadoRendicionLineaAplicacionCodigo(l).value_or(0));
            control += Decimal::fromInteger(
                model.comprobantesTablaNumeroComprobante(ComprobantesListadoItem::deGasto(l)).size());
        }
    };
    const double rebuild = benchMedianMs(5, reconstruir);
    // The same with the caches kept: what a second pass over the rows costs.
    const double caliente = benchMedianMs(5, [&] {
        // Depends on the rebuild just before it having filled the caches, and asks for two of the
        // five values per line that the rebuild asks for.
        for (const GastoPendiente &l : model.lineasAplicacionRequierenComprobante()) {
            control += model.rendidoFiscalTablaParaGasto(l);
            control += model.porRendirLineaAplicacionComprobantes(l);
        }
    });

    // What the screen asks for on a keystroke or a card choice: the visible
    // listing with every row's amounts, state chip and balance cell, the four
    // metrics and the nine filter cards.
    namespace kpi = comprobantes_kpi;
    // One full frame, shared by the measurements below. The nine cards are the five built one by
    // one plus one for each of the four rankings, and only their menu sizes go into the control
    // sum.
    const auto pantalla = [&] {
        const QList<ComprobantesListadoItem> visibles = model.listadoComprobantes();
        for (const ComprobantesListadoItem &f : visibles) {
            control += model.pagadoTablaFila(f) + model.rendidoCapadoFila(f) + model.porRendirCeldaTablaDesdeItem(f).monto;
            control += Decimal::fromInteger(int(model.presentacionEstadoItem(f).caso));
        }
        control += Decimal::fromInteger(visibles.size());
        control += Decimal::fromInteger(model.textosMetricas().size());
        const kpi::Ranking rankings[] = {kpi::Ranking::grupo, kpi::Ranking::generica, kpi::Ranking::especifica,
                                         kpi::Ranking::proveedor};
        qsizetype slices = kpi::tarjetaEstado(model, kpi::kIndigo, 0xFF808080).menu.size()
                           + kpi::tarjetaTipo(model, 0xFF808080).menu.size()
                           + kpi::tarjetaAmbito(model, 0xFF808080).menu.size()
                           + kpi::tarjetaOperacion(model, 0xFF808080, kpi::kAmbar).menu.size()
                           + kpi::tarjetaEjecutora(model, 0xFF808080).menu.size();
        for (kpi::Ranking r : rankings)
            slices += kpi::tarjetaRanking(model, r, 0xFF808080).menu.size();
        control += Decimal::fromInteger(slices);
    };
    model.estadoKpi = 0;
    // The screen's first frame after the load: every row's amounts worked out once.
    const double primerCuadro = benchMedianMs(1, [&] {
        // The payment filter is normalised before the listing is read, here and in each later
        // frame, so that step is part of the time.
        model.normalizeFiltroPagoSiInvalido();
        pantalla();
    });
    const QString tecleado = QStringLiteral("diesel b5 1");
    QList<double> teclas;
    for (int round = 0; round < 5; ++round)
        for (qsizetype i = 0; i <= tecleado.size(); ++i) {
            // The prefixes run from empty to the full 11 characters, 12 steps in 5 rounds, which
            // gives 60 samples. Each is timed alone so that the worst can be reported beside the
            // median.
            model.busqueda = tecleado.left(i);
            teclas.append(benchMedianMs(1, [&] {
                model.normalizeFiltroPagoSiInvalido();
                pantalla();
            }));
        }
    std::sort(teclas.begin(), teclas.end());
    // The widest keystroke: a search matching nothing, then cleared (every row again).
    QList<double> vaciar;
    for (int round = 0; round < 5; ++round)
        for (const QString &texto : {QStringLiteral("zz"), QString()}) {
            model.busqueda = texto;
            vaciar.append(benchMedianMs(1, [&] {
                model.normalizeFiltroPagoSiInvalido();
                pantalla();
            }));
        }
    std::sort(vaciar.begin(), vaciar.end());
    model.busqueda.clear();
    // A card choice with one filter already set: each card counts its own partial listing.
    model.kpiTipoGasto = QStringLiteral("eventual");
    const double eleccion = benchMedianMs(5, [&] {
        // Flips between a set and an empty filter, so each run changes the listing instead of
        // repeating the last choice.
        model.kpiAmbito = model.kpiAmbito ? std::nullopt : std::optional<QString>(QStringLiteral("operativo"));
        model.normalizeFiltroPagoSiInvalido();
        pantalla();
    });
    QTextStream out(stdout);
    out << "expenses " << model.gastosTodos().size() << ", payments " << model.pagos().size() << ", vouchers "
        << model.comprobantes().size() << ", lines " << lineas << "\n";
    out << "load (local service, parse, normalise, index): " << carga << " ms\n";
    out << "lines + assignment + amounts per line, empty caches: " << rebuild << " ms\n";
    out << "amounts per line again, caches kept: " << caliente << " ms\n";
    out << "first frame after the load: " << primerCuadro << " ms\n";
    out << "keystroke (listing with every row's amounts, state and balance, metrics, nine cards): median " << teclas.at(teclas.size() / 2)
        << " ms, worst " << teclas.last() << " ms\n";
    out << "search cleared (every row) or matching nothing: median " << vaciar.at(vaciar.size() / 2) << " ms, worst "
        << vaciar.last() << " ms\n";
    out << "card choice with a filter set: " << eleccion << " ms\n";
    out << "(control " << control.toString() << ")\n";
    return 0;
}
