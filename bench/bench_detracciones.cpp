// The detractions screen over 5,000 detractions (ten pages of the service):
// a keystroke in the search and a click on a KPI filter, each timed from the
// change to the end of the events it posts (rows synced, strip redrawn), as
// a table at 1280 px and as cards at 390 px.
#include "bench_cifras.h"
#include "fake_service.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/facturacion/ui/detracciones/detracciones_screen.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextStream>
#include <QUrlQuery>

namespace {

constexpr int kFilas = 5000;
// The fake service cuts its pages at this size whatever the request asks for, so 5,000 rows take
// ten requests.
constexpr int kPagina = 500;
constexpr int kRepeticiones = 31;

// Returns the rows after offset: 500 gives ids 501 to 1000, and an offset of 5000 or more gives an
// empty list. The total is the full count on each page, not the page's own.
QByteArray pagina(int offset)
{
    // Four modes against five states share no factor, so each pairing turns up once in every 20
    // rows.
    static const char *modos[] = {"empresa", "cliente", "exonerada", ""};
    static const char *estados[] = {"pendiente", "constancia", "pagado", "sin_designar", "en_lote"};
    QByteArray out = "{\"items\":[";
    for (int i = offset + 1; i <= std::min(kFilas, offset + kPagina); ++i) {
        // Puts the comma before each row but the page's first, which keeps the array valid without
        // trimming a trailing one.
        if (i > offset + 1)
            out += ',';
        // The first arg() fills all four places of %1, and the last call fills %7 to %9 together.
        // Row 12 is dated 2026-03-13, for client 20000000012, with total 1012, detraction 52,
        // "empresa", "pagado" and payment confirmed.
        out += QStringLiteral(R"({"id_resolucion":%1,"id_servicio":%1,"codigo_servicio":"EXP-%1","fecha":"2026-03-%2",)"
                              R"("cliente_nombre":"Transportes %3 S.A.C.","cliente_ruc":"20%4","nro_comprobante":"F001-%1",)"
                              R"("monto_total":%5,"monto_detraccion":%6,"modo":"%7","estado_spot":"%8",)"
                              R"("pago_confirmado":%9})")
                   .arg(i)
                   .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                   .arg(i % 300)
                   .arg(i % 300, 9, 10, QLatin1Char('0'))
                   .arg(1000 + i)
                   .arg(40 + i % 100)
                   .arg(QLatin1String(modos[i % 4]), QLatin1String(estados[i % 5]),
                        i % 3 ? QStringLiteral("false") : QStringLiteral("true"))
                   .toUtf8();
    }
    return out + "],\"total\":" + QByteArray::number(kFilas) + "}";
}

// The negative width pads the label on the right to 28 characters, so the figures line up in a
// column.
QString cifra(const QString &que, const BenchCifra &c)
{
    return QStringLiteral("%1 median %2 ms, slowest %3 ms\n").arg(que, -28).arg(c.mediana, 0, 'f', 2).arg(c.peor, 0, 'f', 2);
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform when the application object is built, so this must come before it. A
    // value already set is kept, which allows a run on a real display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTextStream out(stdout);
    FakeService service;
    // A request without an offset converts to 0 and so gets the first page.
    service.on("GET", QStringLiteral("/api/auth/cobros/detracciones"), [](const FakeRequest &r) {
        return FakeResponse::json(200, pagina(QUrlQuery(r.query).queryItemValue(QStringLiteral("offset")).toInt()));
    });
    CobrosRepository repo(std::make_unique<CobrosApi>(
        service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("token"); },
        [] { return QStringLiteral("1"); }));
    FinanzasPeriodoStore periodo;
    // Set before any screen exists. All rows are dated in March 2026, so this month leaves the
    // whole 5,000 in view.
    periodo.setMesesMultiPara(QStringLiteral("fact_detracciones"), QStringList{QStringLiteral("2026-03")});
    const QStringList teclas{QStringLiteral("t"), QStringLiteral("tr"), QStringLiteral("tra"), QStringLiteral("tran"),
                             QStringLiteral("f001-1"), QStringLiteral("f001-12"), QStringLiteral("exp-4"), QString()};
    // Each width gets a new screen, which loads the list again, so no filter or search carries
    // over from the first layout.
    for (const int ancho : {1280, 390}) {
        DetraccionesScreen screen(repo, &periodo, nullptr);
        screen.resize(ancho, 900);
        screen.show();
        QElapsedTimer espera;
        espera.start();
        // Waits for both conditions, since the screen may be idle before it starts loading or hold
        // only some pages. Events have to be pumped here because no event loop is running; the
        // wait ends after 60 seconds.
        while ((screen.loading() || screen.items().size() < kFilas) && espera.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A partial list would give figures that look better than they are, so the run stops with
        // a failing exit code.
        if (screen.items().size() < kFilas) {
            out << "the list did not load\n";
            return 1;
        }
        const BenchCifra tecla = benchMedir(kRepeticiones, true, [&](int i) {
            screen.buscador()->setText(teclas.at(i % teclas.size()));
            // Handling the posted events inside the timing is what brings the row sync and redraw
            // into the figure.
            QCoreApplication::processEvents();
        });
        // The last timed text may still be in the box; clearing it lets the KPI clicks start from
        // an unsearched list.
        screen.buscador()->clear();
        const BenchCifra chip = benchMedir(kRepeticiones, true, [&](int i) {
            // Filters are cleared only on every fourth run, and the client one matches 17 rows, so
            // the runs mix large and small changes.
            switch (i % 4) {
            case 0: screen.setPagoFiltro(QStringLiteral("por_pagar")); break;
            case 1: screen.setVista(DetraccionVista::sinConstancia); break;
            case 2: screen.setClienteFiltro(QStringLiteral("20000000012")); break;
            default: screen.limpiarFiltrosKpi(); break;
            }
            QCoreApplication::processEvents();
        });
        // The rules alone, without the views.
        DetraccionesListado listado;
        // Takes the rows the screen loaded, so the difference between this figure and the
        // keystroke one comes from the views and their events rather than the data.
        listado.setItems(screen.items());
        listado.setMeses(QStringList{QStringLiteral("2026-03")});
        const BenchCifra reglas = benchMedir(kRepeticiones, true, [&](int i) {
            DetraccionesFiltros f;
            if (i % 2)
                f.pago = QStringLiteral("por_pagar");
            listado.vista(f, teclas.at(i % teclas.size()), 0xFF888888);
        });
        out << cifra(QStringLiteral("rules per rebuild"), reglas);
        // Asks the screen which layout it chose instead of inferring it from the width, so the
        // output shows if the switch did not happen.
        out << QStringLiteral("%1 rows at %2 px (%3)\n")
                   .arg(screen.items().size())
                   .arg(ancho)
                   .arg(screen.showingCards() ? QStringLiteral("cards") : QStringLiteral("table"));
        out << cifra(QStringLiteral("keystroke"), tecla);
        out << cifra(QStringLiteral("KPI filter click"), chip);
    }
    return 0;
}
