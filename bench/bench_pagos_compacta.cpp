// The payables compact list over 10,000 expenses (seven a dossier) and 2,000
// draft payments, every dossier expanded: each dossier's split and detail
// rows (computed one a turn in the list, summed here), the slot index built
// from the cached details with the rows' keys, and the rows painted while
// scrolling the list from top to bottom.
#include "features/modules/pagos/ui/pagos_compacta_lista.h"

#include "bench_median.h"
#include "bench_scroll.h"

#include <QApplication>
#include <QTest>
#include <QTextStream>

namespace {

constexpr int kGastos = 10000;
constexpr int kGrupos = 2000;

// Dossiers follow the service code, i / 7: SRV-0 holds expenses 1 to 6, SRV-1 holds 7 to 13, and
// SRV-1428 the last five. Units turn over every three expenses, so a dossier mixes them.
PagosListas listas()
{
    PagosListas l;
    l.revisionDatos = 1;
    for (int i = 1; i <= kGastos; ++i) {
        GastoPendiente g;
        g.idGasto = i;
        g.fechaGasto = QDate(2025, 1 + i % 12, 1 + i % 28);
        g.descripcion = QStringLiteral("Peaje tramo %1 ruta Ica–Nazca").arg(i);
        g.montoTotal = Decimal::fromUnits(qint64(i) * 13700);
        g.pendiente = g.montoTotal;
        g.economicoAmbito = i % 5 ? QStringLiteral("operativo") : QStringLiteral("administrativo");
        g.idEjecutora = 1 + i % 3;
        g.ejecutoraNombre = QStringLiteral("Unidad %1").arg(i % 3);
        g.servicioCodigo = QStringLiteral("SRV-%1").arg(i / 7);
        g.idServicio = 1 + i / 7;
        l.gastos.append(g);
    }
    // Every fifth expense sits in a draft.
    for (int p = 1; p <= kGrupos; ++p) {
        PagoConGastosGrupo grupo;
        grupo.pago.idPago = p;
        grupo.pago.estado = QStringLiteral("borrador");
        grupo.pago.fechaPago = QDate(2025, 1 + p % 12, 1 + p % 28);
        // Payment 1 reaches index 5, which is expense 6, and payment 2,000 wraps to index 0, so no
        // expense is in two drafts. The reference edits the list's own row and stays valid because
        // nothing is appended to l.gastos in this loop.
        GastoPendiente &g = l.gastos[(p * 5) % kGastos];
        g.idPagoBorrador = p;
        g.montoEnBorrador = Decimal::fromUnits(100000);
        // Copied after the draft fields are set, so the payment's line carries them as well; the
        // applied amount goes on the line alone.
        GastoPendiente linea = g;
        linea.montoAplicadoEnPago = Decimal::fromUnits(100000);
        grupo.gastos.append(linea);
        l.pagos.append(grupo.pago);
        l.pagosAgrupados.append(grupo);
    }
    return l;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchUseLightTheme();
    QTextStream out(stdout);
    const PagosListas datos = listas();
    const auto ctrl = PagosCtrlLookup::from(datos);
    const QList<PagosGrupoExpediente> grupos = orderedExpedienteGroups(datos.gastos);
    QSet<QString> expandidos;
    for (const PagosGrupoExpediente &g : grupos)
        expandidos.insert(g.first);

    QHash<QString, QList<PagosCompactaSlot>> detalle;
    const double detalles = benchMedianMs(5, [&] {
        // A cache local to the run makes every run split each dossier again instead of finding the
        // previous run's result.
        PagosListadoCaches caches;
        detalle.clear();
        for (const PagosGrupoExpediente &g : grupos)
            detalle.insert(g.first, buildSlotsDetalleExpedienteCompacta(
                                        g.first, caches.particionCached(ctrl, g.first, g.second, PagosListadoVista::porPagar)));
    });
    PagosCompactaScrollIndex indice;
    // Reads the details left in detalle by the last run above; the keys and the model below in
    // turn read indice, so these measurements depend on their order.
    const double armar = benchMedianMs(11, [&] { indice = armarIndiceListaCompactaAgrupada(grupos, true, expandidos, detalle); });
    QStringList claves;
    const double keys = benchMedianMs(11, [&] {
        claves.clear();
        claves.reserve(indice.filas.size());
        for (int i = 0; i < indice.filas.size(); ++i)
            claves.append(compactaSlotKey(indice.filas.at(i), i, {}));
    });
    PagosCompactaListModel model;
    const double sync = benchMedianMs(5, [&] {
        // Emptying the model first makes the second call insert every row. Without it, later runs
        // would hand the model an index it already holds.
        model.setIndice({}, {}, false);
        model.setIndice(indice, {}, false);
    });
    out << "dossiers " << grupos.size() << ", slots " << indice.filas.size() << "\n";
    out << QStringLiteral("every dossier's split and detail rows (total): %1 ms (%2 ms a dossier)\n")
               .arg(detalles, 0, 'f', 2)
               .arg(detalles / grupos.size(), 0, 'f', 4);
    out << QStringLiteral("slot index from the cached details: %1 ms\n").arg(armar, 0, 'f', 2);
    out << QStringLiteral("row keys of every slot: %1 ms\n").arg(keys, 0, 'f', 2);
    out << QStringLiteral("model rows from an empty list (two syncs): %1 ms\n").arg(sync, 0, 'f', 2);
    out.flush();

    // The caches and key holders are passed by pointer. Declared before the window, they are
    // destroyed after it and its child list.
    PagosListadoCaches caches;
    PagosClavesExpandidas exp;
    PagosClavesExpandidas col;
    for (const PagosGrupoExpediente &g : grupos)
        exp.alternar(g.first);
    QWidget window;
    window.resize(799, 800);
    auto *lista = new PagosCompactaListaAgrupada(&caches, &window);
    lista->setGeometry(0, 0, 799, 800);
    window.show();
    PagosCompactaContexto ctx;
    ctx.ctrl = ctrl;
    ctx.expandidos = &exp;
    ctx.colapsados = &col;
    QElapsedTimer espera;
    espera.start();
    lista->setDatos(ctx, datos.gastos, true);
    // The details are computed in turns of the event loop, so without processEvents this wait
    // would not end. The elapsed time also includes other events handled meanwhile, such as
    // painting.
    while (lista->expedienteCalculando())
        QCoreApplication::processEvents();
    out << QStringLiteral("list with every dossier expanded, details one a turn: %1 ms, %2 rows\n")
               .arg(espera.elapsed())
               .arg(lista->modelo()->rowCount());
    out.flush();
    // Runs once all details are in place, so no frame pays for computing them. A step of 600 px is
    // three quarters of the list's height.
    reportScrollFrames(lista, 600);
    return 0;
}
