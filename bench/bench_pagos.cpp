// The payables listing's rebuild: 10,000 expenses to pay and 2,000 grouped
// payments (five lines each) through the listing source, the search, the
// listing and the ten KPI bases, as every build of the screen runs them; and
// what runs once per revision of the lists (the lookup, the paid lines, the
// search index).
#include "features/modules/pagos/domain/pagos_listado_filtros.h"

#include "bench_median.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int kGastos = 10000;
constexpr int kGrupos = 2000;

// Amounts grow with i, so different rows carry different values: 1 gives 13,700 units and 10,000
// gives 137,000,000.
Decimal monto(int i)
{
    return Decimal::fromUnits(qint64(i) * 13700);
}

// Builds the expenses first, because the payments copy their lines from them. The remainders of i
// spread the values over the filters' fields and make the data identical on every launch.
PagosListas listas()
{
    PagosListas l;
    l.revisionDatos = 1;
    l.gastos.reserve(kGastos);
    for (int i = 1; i <= kGastos; ++i) {
        GastoPendiente g;
        g.idGasto = i;
        g.fechaGasto = QDate(2025, 1 + i % 12, 1 + i % 28);
        g.descripcion = QStringLiteral("Peaje tramo %1 ruta Ica–Nazca").arg(i);
        g.montoTotal = monto(i);
        // An expense is either wholly pending or wholly paid: every third one has its amount in
        // pagado and zero in pendiente, the others the reverse.
        g.pendiente = i % 3 ? monto(i) : Decimal();
        g.pagado = i % 3 ? Decimal() : monto(i);
        g.tipoGasto = i % 4 ? QStringLiteral("recurrente") : QStringLiteral("eventual");
        g.economicoAmbito = i % 5 ? QStringLiteral("operativo") : QStringLiteral("administrativo");
        g.economicoGenerica = QStringLiteral("Genérica %1").arg(i % 20);
        g.economicoEspecifica = QStringLiteral("Específica %1").arg(i % 200);
        g.economicoGrupo = QStringLiteral("Grupo %1").arg(i % 30);
        g.idEjecutora = 1 + i % 40;
        g.ejecutoraNombre = QStringLiteral("Unidad %1").arg(i % 40);
        // Every fourth expense has no service code but still gets an idServicio. Seven consecutive
        // values of i share a service, for example 7 to 13 give service 1.
        if (i % 4)
            g.servicioCodigo = QStringLiteral("SRV-%1").arg(i / 7);
        g.idServicio = i / 7;
        g.requiereComprobanteDefinido = i % 2;
        l.gastos.append(g);
    }
    l.pagosAgrupados.reserve(kGrupos);
    for (int p = 1; p <= kGrupos; ++p) {
        PagoConGastosGrupo grupo;
        grupo.pago.idPago = p;
        grupo.pago.estado = p % 3 ? QStringLiteral("confirmado") : QStringLiteral("borrador");
        // Every tenth payment, 200 in all, keeps the default fechaPago, so undated payments are
        // present too.
        if (p % 10)
            grupo.pago.fechaPago = QDate(2025, 1 + p % 12, 1 + p % 28);
        for (int k = 0; k < 5; ++k) {
            // Payment 1 takes indices 5 to 9, and payment 2,000 wraps round to 0 to 4, so each
            // expense is a line of exactly one payment. The line is a copy: the applied amount is
            // not written to the expense in l.gastos.
            GastoPendiente g = l.gastos.at((p * 5 + k) % kGastos);
            g.montoAplicadoEnPago = monto(p + k);
            grupo.gastos.append(g);
        }
        l.pagos.append(grupo.pago);
        l.pagosAgrupados.append(grupo);
    }
    return l;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const PagosListas datos = listas();

    std::shared_ptr<const PagosCtrlLookup> ctrl;
    // The last run leaves its lookup in ctrl, which the paid lines and both views below read, so
    // this measurement has to come first.
    const double lookup = benchMedianMs(11, [&] { ctrl = PagosCtrlLookup::from(datos); });
    qsizetype lineas = 0;
    const double pagadas = benchMedianMs(11, [&] { lineas = fuenteGastosParaListado(*ctrl, PagosListadoVista::pagados).size(); });
    out << "once per revision: lookup " << lookup << " ms; paid lines " << pagadas << " ms (" << lineas << " lines)\n";

    // Unit 4 belongs to expenses with i % 40 == 3. Those 250 expenses also have Genérica 3,
    // recurrente and operativo, so these selections agree with one another instead of emptying the
    // list.
    PagosFiltros todos;
    todos.listado = PagosListadoVista::porPagar;
    todos.tipo = QStringLiteral("recurrente");
    todos.ambito = QStringLiteral("operativo");
    todos.generica = QStringLiteral("gen:genérica 3");
    todos.ejecutora = 4;
    todos.comprobante = QStringLiteral("por_definir");
    todos.operacionTesoreria = QStringLiteral("por_definir");
    const PagosFiltros defecto;

    for (const PagosListadoVista vista : {PagosListadoVista::porPagar, PagosListadoVista::pagados}) {
        const QString nombre = vista == PagosListadoVista::pagados ? QStringLiteral("Pagados") : QStringLiteral("Por pagar");
        PagosFuenteListado fuente;
        const double index = benchMedianMs(5, [&] {
            // Starting from an empty source keeps a run from reusing what the previous one
            // synchronised. The source of the last run then serves all the cases of this view.
            fuente = PagosFuenteListado();
            fuente.sincronizar(ctrl, vista);
        });
        struct Caso
        {
            QString nombre;
            PagosBusqueda busqueda;
            PagosFiltros filtros;
        };
        PagosFiltros f1 = defecto;
        f1.listado = vista;
        PagosFiltros f2 = todos;
        f2.listado = vista;
        const QList<Caso> casos{
            {QStringLiteral("no search, state only"), {}, f1},
            {QStringLiteral("no search, seven selections"), {}, f2},
            {QStringLiteral("text \"unidad 1\""), {QStringLiteral("unidad 1"), std::nullopt}, f1},
            {QStringLiteral("amount \"s/ 1 37\""), {QStringLiteral("s/ 1 37"), std::nullopt}, f2},
            {QStringLiteral("\"id 1234\""), {QStringLiteral("id 1234"), 1234}, f2},
        };
        out << nombre << ": source and index once per revision " << index << " ms\n";
        for (const Caso &c : casos) {
            qsizetype listados = 0;
            // What a build runs: the search, the ten bases from its result, the listing from their first slice.
            const double build = benchMedianMs(21, [&] {
                // The 21 runs put the same search to the same source, so anything the source keeps
                // from one run is there for the next.
                listados = pagosListadoResultado(fuente, c.filtros, c.busqueda)->filtrados.size();
            });
            // A search that no earlier one answers: the index scans every row.
            const double fresh = benchMedianMs(21, [&] {
                PagosBusqueda otra = c.busqueda;
                // Searching "zz" first displaces the previous text, and its own time is part of
                // the figure. Cases with an empty text or an id skip it, so for them this repeats
                // the plain build.
                if (!otra.q.isEmpty() && !otra.idPago)
                    fuente.pendientesTrasBusqueda(PagosBusqueda{QStringLiteral("zz"), std::nullopt});
                listados = pagosListadoResultado(fuente, c.filtros, otra)->filtrados.size();
            });
            // The former build: the listing's filters and the bases' each over the search result.
            const double dos = benchMedianMs(21, [&] {
                const QList<GastoPendiente> base = fuente.pendientesTrasBusqueda(c.busqueda);
                listados = gastosPendientesFiltrados(base, c.filtros, c.busqueda).size();
                const PagosKpiBases bases = pagosKpiBases(facets::pointersOf(base), c.filtros);
                // Adds zero: the bases are read without changing the count, and the printed number
                // of listed rows comes from this last measurement.
                listados += 0 * bases.todos.size();
            });
            out << "  " << c.nombre << ": build " << build << " ms, rescanning " << fresh << " ms, filtering twice "
                << dos << " ms (" << listados << " listed)\n";
        }
    }
    return 0;
}
