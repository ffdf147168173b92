// The voids tab's candidates list over 10,000 vouchers of a month against
// 1,000 RA lines: the once-per-load index of the lines; the model's build
// alone (every row's can-continue test through the index, the rows synced in
// place); the shown table's first layout and paint apart from its later
// ones; the same test scanning the lines; and a keystroke of the tab's
// search (the rows' folded texts scanned, the eligibility filter, the KPI
// figures) over the 10,000 rows.
#include "features/modules/facturacion/operaciones/domain/operaciones_baja_reglas.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_bajas_kpi.h"
#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_list_models.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_sections.h"

#include "bench_cifras.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int kComprobantes = 10000;
constexpr int kLineas = 1000;
constexpr int kRepeticiones = 15;

const QDateTime kAhora(QDate(2025, 3, 12), QTime(17, 0), Qt::UTC);

QList<SunatDocumento> comprobantes()
{
    QList<SunatDocumento> out;
    out.reserve(kComprobantes);
    for (int i = 1; i <= kComprobantes; ++i) {
        SunatDocumento d;
        d.id = i;
        const bool boleta = i % 4 == 0;
        d.tipoDocumento = boleta ? FactDocumentType::boleta : FactDocumentType::factura;
        d.serie = boleta ? QStringLiteral("B001") : QStringLiteral("F%1").arg(1 + i % 3, 3, 10, QLatin1Char('0'));
        d.correlativo = QString::number(i);
        d.numeroCompleto = d.serie + QLatin1Char('-') + d.correlativo;
        d.fechaEmision = QStringLiteral("2025-03-%1").arg(1 + i % 12, 2, 10, QLatin1Char('0'));
        // One in ten is being voided: those are the rows the RA search answers.
        d.sunatStatus = i % 10 == 0 ? QStringLiteral("anulacion en proceso") : QStringLiteral("aceptado");
        d.totales.total = Decimal::fromUnits((11800 + i) * 100);
        d.cliente.numDoc = QStringLiteral("20%1").arg(i % 997, 9, 10, QLatin1Char('0'));
        d.cliente.razonSocial = QStringLiteral("CLIENTE %1 S.A.C.").arg(i % 997);
        out.append(d);
    }
    return out;
}

// 1,000 lines in 100 pending communications, naming every tenth factura.
QList<OperacionBaja> bajas()
{
    QList<OperacionBaja> out;
    int numero = 10;
    for (int c = 0; c < kLineas / 10; ++c) {
        OperacionBaja b;
        b.id = c + 1;
        b.fecha = QStringLiteral("2025-03-11");
        for (int l = 0; l < 10; ++l, numero += 10) {
            OperacionBajaDetalleLinea linea;
            linea.tipoDocumento = QStringLiteral("01");
            linea.serie = QStringLiteral("F%1").arg(1 + numero % 3, 3, 10, QLatin1Char('0'));
            linea.correlativo = QStringLiteral("%1").arg(numero, 8, 10, QLatin1Char('0'));
            linea.motivo = QStringLiteral("Duplicado");
            b.detalles.append(linea);
        }
        b.cantidadDocumentos = b.detalles.size();
        out.append(b);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<OperacionesBajaComprobante> filas = OperacionesBajaComprobante::desdeDocumentos(comprobantes(), kAhora);
    const QList<OperacionBaja> comunicaciones = bajas();

    OperacionesBajaRaIndice indice;
    const BenchCifra cIndice = benchMedir(kRepeticiones, true, [&](int) { indice = OperacionesBajaRaIndice(comunicaciones); });
    const auto predicado = [&indice](const OperacionesBajaComprobante &f) {
        return OperacionesBajaReglas::puedeContinuarAnulacion(f, indice);
    };

    // Each rebuild hands over a list that differs from the last (a reload
    // whose rows changed), alternating with the full list.
    QList<OperacionesBajaComprobante> sinUna = filas;
    sinUna.removeAt(kComprobantes / 2);

    // The model alone, before any view exists: its first fill and its rebuilds.
    OperacionesBajasComprobantesModel soloModelo(nullptr);
    const BenchCifra cModelo = benchMedir(kRepeticiones, true, [&](int i) { soloModelo.setFilas(i % 2 ? sinUna : filas, predicado); });
    // A second fresh model's first fill, the process now warm: a cost that
    // stays here belongs to filling an empty model, one that goes was the
    // process's first touch (allocator growth, first use of shared tables).
    double segundoModelo = 0;
    {
        OperacionesBajasComprobantesModel otro(nullptr);
        QElapsedTimer t2;
        t2.start();
        otro.setFilas(filas, predicado);
        segundoModelo = t2.nsecsElapsed() / 1e6;
    }

    OperacionesBajasComprobantesSection section({.puedeContinuar = predicado});
    section.resize(1300, 800);
    section.show();
    QCoreApplication::processEvents();
    const auto pintar = [&section] {
        QCoreApplication::processEvents();
        section.table()->viewport()->repaint();
    };

    // The shown table's first fill, then its first layout and paint: the
    // view's one-time costs (fonts, icons, style) fall here.
    QElapsedTimer t;
    t.start();
    section.setDatos({.filas = filas});
    const double primerLlenado = t.nsecsElapsed() / 1e6;
    t.restart();
    pintar();
    const double primeraPintura = t.nsecsElapsed() / 1e6;
    // The warm view: the rebuild, and the rebuild with its layout and paint.
    int continuables = 0;
    const BenchCifra cLista = benchMedir(kRepeticiones, true, [&](int i) {
        section.setDatos({.filas = i % 2 ? sinUna : filas});
        continuables = 0;
        for (int r = 0; r < section.listModel()->rowCount(); ++r)
            continuables += section.listModel()->puedeContinuar(r) ? 1 : 0;
    });
    const BenchCifra cListaPintada = benchMedir(kRepeticiones, true, [&](int i) {
        section.setDatos({.filas = i % 2 ? filas : sinUna});
        pintar();
    });

    // The same test over the plain list of communications, as it would scan them.
    int porBarrido = 0;
    const BenchCifra cBarrido = benchMedir(kRepeticiones, true, [&](int) {
        porBarrido = 0;
        for (const OperacionesBajaComprobante &f : filas)
            porBarrido += OperacionesBajaReglas::puedeContinuarAnulacion(f, comunicaciones) ? 1 : 0;
    });

    // The tab's search: folded once per load, then each keystroke scans.
    OperacionesBajasBusquedaComprobantes busqueda;
    const BenchCifra cCarga = benchMedir(kRepeticiones, true, [&](int i) { busqueda.cargar(i % 2 ? sinUna : filas); });
    busqueda.cargar(filas);
    const QStringList teclas{QStringLiteral("c"), QStringLiteral("cl"), QStringLiteral("cli"), QStringLiteral("clie"),
                             QStringLiteral("cliente 9"), QStringLiteral("cliente 99"), QStringLiteral("f00"),
                             QStringLiteral("f002"), QStringLiteral("acep"), QStringLiteral("")};
    int visibles = 0;
    const BenchCifra cTecla = benchMedir(kRepeticiones, true, [&](int i) {
        const OperacionesBajasBusquedaComprobantes::Resultado r =
            busqueda.filtrar(teclas.at(i % teclas.size()), QStringLiteral("elegible"));
        const facets::FacetCard card =
            bajasElegibilidadKpiCard(r.elegibles, r.metricas.total, std::nullopt, 0xFF777777, 0xFF999999);
        visibles = int(r.visibles.size()) + int(card.n) * 0;
    });
    // The same keystroke with the shown table following it.
    const BenchCifra cTeclaLista = benchMedir(kRepeticiones, true, [&](int i) {
        const OperacionesBajasBusquedaComprobantes::Resultado r =
            busqueda.filtrar(teclas.at(i % teclas.size()), std::nullopt);
        section.setDatos({.filas = r.visibles});
    });

    out << "vouchers " << kComprobantes << ", RA lines " << kLineas << ", continuable rows " << continuables
        << " (scan agrees: " << (porBarrido == continuables ? "yes" : "NO") << ")\n";
    out << QStringLiteral("index of the RA lines (once per load): median %1 ms, worst %2 ms\n")
               .arg(cIndice.mediana, 0, 'f', 2)
               .arg(cIndice.peor, 0, 'f', 2);
    out << QStringLiteral("model alone, no view (budget 16 ms): first fill %1 ms, rebuild median %2 ms, worst %3 ms\n")
               .arg(cModelo.primera, 0, 'f', 2)
               .arg(cModelo.mediana, 0, 'f', 2)
               .arg(cModelo.peor, 0, 'f', 2);
    out << QStringLiteral("second fresh model, process warm: first fill %1 ms\n").arg(segundoModelo, 0, 'f', 2);
    out << QStringLiteral("shown table, first fill %1 ms, its first layout and paint %2 ms\n")
               .arg(primerLlenado, 0, 'f', 2)
               .arg(primeraPintura, 0, 'f', 2);
    out << QStringLiteral("warm table rebuild (budget 16 ms): median %1 ms, worst %2 ms\n")
               .arg(cLista.mediana, 0, 'f', 2)
               .arg(cLista.peor, 0, 'f', 2);
    out << QStringLiteral("warm table rebuild with layout and paint: median %1 ms, worst %2 ms\n")
               .arg(cListaPintada.mediana, 0, 'f', 2)
               .arg(cListaPintada.peor, 0, 'f', 2);
    out << QStringLiteral("same test scanning the lines: median %1 ms, worst %2 ms (%3x the model's rebuild)\n")
               .arg(cBarrido.mediana, 0, 'f', 2)
               .arg(cBarrido.peor, 0, 'f', 2)
               .arg(cBarrido.mediana / std::max(cModelo.mediana, 0.001), 0, 'f', 1);
    out << QStringLiteral("search texts folded (once per load): median %1 ms, worst %2 ms\n")
               .arg(cCarga.mediana, 0, 'f', 2)
               .arg(cCarga.peor, 0, 'f', 2);
    out << QStringLiteral("keystroke: search, eligibility filter, KPI figures (budget 16 ms): median %1 ms, worst %2 ms"
                          " (last %3 rows)\n")
               .arg(cTecla.mediana, 0, 'f', 2)
               .arg(cTecla.peor, 0, 'f', 2)
               .arg(visibles);
    out << QStringLiteral("keystroke with the table's sync: median %1 ms, worst %2 ms\n")
               .arg(cTeclaLista.mediana, 0, 'f', 2)
               .arg(cTeclaLista.peor, 0, 'f', 2);
    return 0;
}
