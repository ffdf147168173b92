// The resends tab's keystroke over a queue of 10,000 rows: the once-per-load
// index (each row's search text joined and folded, its month and state key
// read), then each keystroke of a typed word and of its clearing: the search
// scan, the month filter, the three KPI filters and the three donut cards
// over the rows the strip counts.
#include "features/modules/facturacion/operaciones/domain/operaciones_reenvios_kpi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int kFilas = 10000;
constexpr int kRepeticiones = 15;

// Each field is derived from i, so the queue is the same on every launch. Row 1 is type 03, number
// F002-1, client 1, dated 2025-02-02, pendiente and reenviar. Type and state repeat together every
// 20 rows, and every third row takes corregir, 3,333 in all. Days stop at 28, so each date exists
// in its month.
QList<OperacionReenvioPendiente> cola()
{
    static const QStringList tipos{QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("07"), QStringLiteral("09"),
                                   QStringLiteral("31")};
    static const QStringList estados{QStringLiteral("rechazado"), QStringLiteral("pendiente"), QStringLiteral("observado"),
                                     QStringLiteral("enviado")};
    QList<OperacionReenvioPendiente> out;
    out.reserve(kFilas);
    for (int i = 1; i <= kFilas; ++i) {
        OperacionReenvioPendiente f;
        f.id = i;
        f.tipoCodigo = tipos.at(i % tipos.size());
        f.numeroCompleto = QStringLiteral("F%1-%2").arg(1 + i % 3, 3, 10, QLatin1Char('0')).arg(i);
        f.cliente = QStringLiteral("TRANSPORTES ANDINOS %1 S.A.C.").arg(i % 997);
        f.fechaEmision = QStringLiteral("2025-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        f.sunatStatus = estados.at(i % estados.size());
        f.sunatCode = QString::number(2000 + i % 800);
        f.sunatDescripcion = QStringLiteral("El dato ingresado en el campo %1 no cumple con el formato establecido").arg(i % 50);
        f.accion = i % 3 == 0 ? ReenvioAccion::corregir : ReenvioAccion::reenviar;
        out.append(f);
    }
    return out;
}

// Takes the list by value because it sorts it. An even count gives the upper of the two middle
// values: the 300 keystroke times are read at index 150. The list must not be empty.
double medianaDe(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<OperacionReenvioPendiente> filas = cola();
    const facets::Argb gris = 0xFF999999;
    // The same colour for any state, so the state donut's time includes no real colour lookup.
    const auto colorDe = [](const QString &) { return facets::Argb(0xFF22C55E); };

    QList<double> cargas;
    QList<double> teclas;
    double peor = 0;
    const QString palabra = QStringLiteral("andinos 12");
    for (int rep = 0; rep < kRepeticiones; ++rep) {
        // A new object per run makes each load start with no earlier index; the 20 keystrokes that
        // follow share it.
        ReenviosBusqueda busqueda;
        QElapsedTimer t;
        t.start();
        // The range constructor fills a separate list instead of sharing the buffer of filas. It
        // runs after the timer starts, so the load figure includes it.
        busqueda.cargar(QList<OperacionReenvioPendiente>(filas.begin(), filas.end()));
        cargas << t.nsecsElapsed() / 1e6;
        // Ten growing prefixes, then nine shrinking ones and the empty text, are prepared before
        // any keystroke is timed.
        QStringList textos;
        for (qsizetype n = 1; n <= palabra.size(); ++n)
            textos << palabra.left(n);
        for (qsizetype n = palabra.size() - 1; n >= 0; --n)
            textos << palabra.left(n);
        for (const QString &texto : textos) {
            t.restart();
            // The month keeps rows with i % 12 == 2, 834 of them. Those rows are all reenviar and
            // observado, because 3 and 4 divide 12, while their types still vary.
            const ReenviosBusqueda::Resultado r = busqueda.filtrar(texto, QStringList{QStringLiteral("2025-03")},
                                                                    QStringLiteral("reenviar"), std::nullopt, std::nullopt);
            const facets::FacetCard a = reenviosAccionKpiCard(r.claves.acciones, QStringLiteral("reenviar"), gris);
            const facets::FacetCard ti = reenviosTipoKpiCard(r.claves.tipos, std::nullopt, gris);
            const facets::FacetCard e = reenviosEstadoKpiCard(r.claves.estados, std::nullopt, colorDe, gris);
            const double ms = t.nsecsElapsed() / 1e6;
            teclas << ms;
            peor = std::max(peor, ms);
            // Reading the counts gives the three cards a use, so their construction cannot be
            // dropped as dead work. The branch would print nothing even if taken.
            if (a.n + ti.n + e.n < 0)
                out << "";
        }
    }
    out << "Queue of " << kFilas << " rows, " << kRepeticiones << " runs\n";
    out << "  load (index, months, state keys): median " << medianaDe(cargas) << " ms\n";
    out << "  keystroke (search, month, KPI filters, three donuts): median " << medianaDe(teclas) << " ms, worst " << peor
        << " ms\n";
    return 0;
}
