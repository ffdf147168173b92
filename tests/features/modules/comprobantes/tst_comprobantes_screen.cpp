#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/facet_kpi_strip.h"
#include "features/modules/comprobantes/controllers/comprobantes_kpi.h"
#include "features/modules/comprobantes/ui/comprobantes_pago_mes_row.h"
#include "features/modules/comprobantes/ui/comprobantes_screen.h"
#include "features/modules/comprobantes/ui/comprobantes_screen_parts.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "listado_fixture.h"
#include "services/session/permissions_notifier.h"
#include "register_ui_test_support.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/toolbar_vista_modo_icon.h"

#include <QComboBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

#include <memory>

namespace tst_comprobantes_screen {

using namespace listado_fixture;

namespace {

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

QByteArray economico()
{
    return R"(,"economico_grupo":"Operación de flota","economico_generica":"Transporte","economico_especifica":"Peajes")";
}

QByteArray linea(qint64 gasto, qint64 aplicacion, const char *monto, const char *moneda = "PEN")
{
    return "{\"id_gasto\":" + n(gasto) + ",\"id_aplicacion\":" + n(aplicacion) + ",\"monto_aplicado_en_pago\":" + monto
           + ",\"moneda\":\"" + moneda + "\",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true" + economico()
           + "}";
}

QByteArray base(qint64 gasto, const char *monto, const char *descripcion, const char *moneda = "PEN")
{
    return "{\"id_gasto\":" + n(gasto) + ",\"monto_total\":" + monto + ",\"moneda\":\"" + moneda
           + "\",\"descripcion\":\"" + descripcion
           + "\",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true,\"fecha_gasto\":\"2026-02-01\""
           + economico() + "}";
}

// Payment 10 one voucher per expense: line 101 (expense 1, 100 soles)
// justified by voucher 1, line 102 (expense 2, 50 soles) still waiting.
// Payment 11: line 301 (expense 3, 40 dollars) waiting. Without
// `justificado` voucher 1 is missing and nothing is justified.
Respuestas escenario(bool justificado = true)
{
    Respuestas r;
    r.pendientes = {base(1, "100", "Combustible ruta Lima - Arequipa"), base(2, "50", "Peaje Panamericana Sur"),
                    base(3, "40", "Repuestos importados", "USD")};
    r.todos = r.pendientes;
    r.agrupados = {
        grupoJson(R"({"id_pago":10,"monto":150,"fecha_pago":"2026-02-28","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {linea(1, 101, "100"), linea(2, 102, "50")}),
        grupoJson(R"({"id_pago":11,"monto":40,"fecha_pago":"2026-02-27","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {linea(3, 301, "40", "USD")}),
    };
    if (justificado)
        r.comprobantes = {
            R"({"id_comprobante":1,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"estado":"confirmado","total":100,"tipo":"01","serie":"F001","numero":"1","fecha_emision":"2026-03-10","tercero_nombre_snapshot":"Grifos del Sur SAC"})",
        };
    return r;
}

// One expense of 10 soles per entry, on the payment the entry names, all
// still waiting for their voucher.
Respuestas enPagos(const QList<qint64> &pagos)
{
    Respuestas r;
    QMap<qint64, QList<QByteArray>> lineas;
    qint64 gasto = 0;
    for (qint64 pago : pagos) {
        ++gasto;
        r.pendientes << base(gasto, "10", "Peaje");
        lineas[pago] << linea(gasto, pago * 100 + gasto, "10");
    }
    r.todos = r.pendientes;
    for (auto it = lineas.cbegin(); it != lineas.cend(); ++it)
        r.agrupados << grupoJson("{\"id_pago\":" + n(it.key()) + ",\"monto\":" + n(10 * it.value().size())
                                     + R"(,"fecha_pago":"2026-02-28","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                                 it.value());
    return r;
}

QString soles(const char *monto)
{
    return formatAppCurrency(Decimal::fromString(QString::fromLatin1(monto)).value(), QStringLiteral("PEN"));
}

const QString kNada = QStringLiteral("—");

// What a stub voucher sheet was opened with, and what it answers.
struct HojaStub
{
    bool guarda = true;
    // Held open until `liberar()`; then it fails to open when `falla`.
    bool retener = false;
    bool falla = false;
    // A future, not a timer signal: awaiting QTimer::timeout binds its
    // private-signal tag through a null pointer.
    QPromise<void> abierta;
    void liberar() { abierta.finish(); }
    int aperturas = 0;
    std::optional<ComprobanteSheetPeticion> ultima;
};

struct ScreenFixture : Fixture
{
    ScreenFixture() { periodo.setMesesMultiPara(ComprobantesScreen::moduleId, std::nullopt); }

    // With `permisos` the rights come from it; without, every unit is visible.
    ComprobantesScreen *crear(int ancho = 1280, const PermissionsNotifier *permisos = nullptr)
    {
        screen = std::make_unique<ComprobantesScreen>(ComprobantesScreen::Deps{
            .api = *comprobantesApi,
            .fuente = fuente,
            .periodo = &periodo,
            .permisos = permisos,
            .tesoreria = &tesoreria,
            .abrirComprobante = [h = hoja](QWidget *, ComprobanteSheetPeticion p) -> QCoro::Task<bool> {
                return abrir(h, std::move(p));
            }});
        if (!permisos)
            screen->model().setEjecutorasPermitidas(std::nullopt);
        screen->resize(ancho, 820);
        return screen.get();
    }

    static QCoro::Task<bool> abrir(std::shared_ptr<HojaStub> h, ComprobanteSheetPeticion p)
    {
        ++h->aperturas;
        h->ultima = std::move(p);
        if (h->retener) {
            h->abierta = QPromise<void>();
            h->abierta.start();
            co_await h->abierta.future();
        }
        if (h->falla)
            throw std::runtime_error("SocketException: the sheet could not be built");
        co_return h->guarda;
    }

    // Shown, its first frame passed and both loads answered.
    ComprobantesScreen *abrirPantalla(int ancho = 1280)
    {
        ComprobantesScreen *s = crear(ancho);
        s->show();
        esperarCargas();
        return s;
    }

    void esperarCargas()
    {
        QTest::qWait(0);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->model().cargandoComprobantes() && !screen->model().cargandoGastos(), 5000);
        QTest::qWait(0);
    }

    QStringList metricas() const
    {
        QStringList out;
        for (const FinancialKpiMetricContent *m : screen->kpiStrip()->metricas())
            out << m->titleText() + QLatin1Char('=') + m->valueText();
        return out;
    }

    PageHostWindow window;
    FinanzasPeriodoStore periodo;
    FinanzasTesoreriaSync tesoreria;
    std::shared_ptr<HojaStub> hoja = std::make_shared<HojaStub>();
    std::unique_ptr<ComprobantesScreen> screen;
};

QPoint centroCelda(QTableView *t, int fila, int columna)
{
    return t->visualRect(t->model()->index(fila, columna)).center();
}

// The row of expense `idGasto` in the table, or -1.
int filaDeGasto(ComprobantesScreen *s, qint64 idGasto)
{
    for (int i = 0; i < s->filas()->rowCount(); ++i)
        if (const GastoPendiente *g = s->filas()->recordAt(i).item.gasto(); g && g->idGasto == idGasto)
            return i;
    return -1;
}

facets::FacetCard tarjetaPorTitulo(const ComprobantesListadoModel &m, const QString &titulo)
{
    using comprobantes_kpi::Ranking;
    const facets::Argb gris = 0xFF9E9E9E;
    if (titulo == QStringLiteral("Estado"))
        return comprobantes_kpi::tarjetaEstado(m, 0xFF1565C0, gris);
    if (titulo == QStringLiteral("Ámbito"))
        return comprobantes_kpi::tarjetaAmbito(m, gris);
    if (titulo == QStringLiteral("Tipo"))
        return comprobantes_kpi::tarjetaTipo(m, gris);
    if (titulo == QStringLiteral("Ejecutor"))
        return comprobantes_kpi::tarjetaEjecutora(m, gris);
    if (titulo == QStringLiteral("Operación"))
        return comprobantes_kpi::tarjetaOperacion(m, gris, gris);
    const Ranking r = titulo == QStringLiteral("Grupo")      ? Ranking::grupo
                      : titulo == QStringLiteral("Genérica") ? Ranking::generica
                      : titulo == QStringLiteral("Específica") ? Ranking::especifica
                                                               : Ranking::proveedor;
    return comprobantes_kpi::tarjetaRanking(m, r, gris);
}

} // namespace

class TstComprobantesScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTheme(false); }

    // Before either load answers: the filter bar over the spinner, then the rows.
    void primeraCarga()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.crear();
        QCOMPARE(s->listState(), RecordListScreen::ListState::loading);
        QCOMPARE(s->statePages()->currentWidget(), s->loadingPage());
        QVERIFY(!s->barraFiltros()->isHidden());
        QCOMPARE(f.metricas(), (QStringList{QStringLiteral("Registros=0"), QStringLiteral("Pagado=") + kNada,
                                            QStringLiteral("Rendido=") + kNada, QStringLiteral("Por rendir=") + kNada}));
        QCOMPARE(s->kpiStrip()->donuts().size(), 9);
        QCOMPARE(s->kpiStrip()->donuts().at(0)->fields().title, QStringLiteral("Estado"));
        QCOMPARE(s->kpiStrip()->donuts().at(8)->fields().title, QStringLiteral("Operación"));
        s->show();
        f.esperarCargas();
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
        // "Por rendir": the two lines still waiting, the dollar one left out of the soles sums.
        QCOMPARE(s->filas()->filasDeDatos(), 2);
        QCOMPARE(f.metricas(), (QStringList{QStringLiteral("Registros=2"), QStringLiteral("Pagado=") + soles("50"),
                                            QStringLiteral("Rendido=") + kNada,
                                            QStringLiteral("Por rendir=") + soles("50")}));
        QVERIFY(s->avisoComprobantes()->isHidden());
        QVERIFY(s->avisoGastos()->isHidden());
        // No self-refresh: a second frame loads nothing again.
        const int antes = f.requestsTo("GET", kComprobantesLista);
        QTest::qWait(50);
        QCOMPARE(f.requestsTo("GET", kComprobantesLista), antes);
        // The cards of the four metrics say nothing is cut.
        for (const FinancialKpiMetricContent *m : s->kpiStrip()->metricas())
            QVERIFY(!m->hasDetail());
    }

    // One load back is enough to leave the spinner, while the other still runs.
    void unaCargaBasta()
    {
        ScreenFixture f;
        Respuestas r = escenario();
        f.responder(r);
        f.service.on("GET", kPagosGastos, FakeResponse::json(200, listOf(r.pendientes)).after(2000));
        ComprobantesScreen *s = f.crear();
        comprobantes_kpi::elegirEstado(s->model(), 0);
        s->show();
        QTRY_VERIFY_WITH_TIMEOUT(!s->model().cargandoComprobantes(), 5000);
        QVERIFY(s->model().cargandoGastos());
        QVERIFY(s->listState() != RecordListScreen::ListState::loading);
        QVERIFY(s->statePages()->currentWidget() != s->loadingPage());
        f.esperarCargas();
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
    }

    void gastosFallidos_data()
    {
        QTest::addColumn<bool>("recarga");
        QTest::addColumn<bool>("cortada");
        QTest::newRow("first load, service error") << false << false;
        QTest::newRow("first load, dropped connection") << false << true;
        QTest::newRow("reload, service error") << true << false;
        QTest::newRow("reload, dropped connection") << true << true;
    }

    // Expenses failed: their lists are emptied, so the body shows the
    // failure with "Reintentar" under the banner; no row, card count or
    // zero passes for the real figures.
    void gastosFallidos()
    {
        QFETCH(bool, recarga);
        QFETCH(bool, cortada);
        ScreenFixture f;
        f.responder(escenario());
        const FakeResponse fallo =
            cortada ? FakeResponse::drop() : FakeResponse::json(500, R"({"detail":"Servicio de pagos caído"})");
        if (!recarga)
            f.service.on("GET", kPagosGastos, fallo);
        ComprobantesScreen *s = f.crear();
        s->show();
        f.esperarCargas();
        if (recarga) {
            QCOMPARE(s->listState(), RecordListScreen::ListState::list);
            QCOMPARE(s->filas()->filasDeDatos(), 2);
            f.service.on("GET", kPagosGastos, fallo);
            runTask(s->model().cargarGastos());
        }
        QVERIFY(s->model().gastosPendientesComprobante().isEmpty());
        QCOMPARE(s->listState(), RecordListScreen::ListState::error);
        const QString texto = ComprobantesScreen::kPrefijoErrorGastos + *s->model().errorGastos();
        QVERIFY(s->avisoGastos()->isVisible());
        QCOMPARE(s->avisoGastos()->texto()->text(), texto);
        QVERIFY(s->errorText()->isVisible());
        QCOMPARE(s->errorText()->text(), texto);
        QVERIFY2(!texto.contains(QLatin1String("Exception")), qPrintable(texto));
        if (!cortada)
            QVERIFY2(texto.contains(QStringLiteral("Servicio de pagos caído")), qPrintable(texto));
        QVERIFY(!s->emptyTitle()->isVisible());
        QVERIFY(s->avisoComprobantes()->isHidden());
        for (const QString &m : f.metricas())
            QVERIFY2(m.endsWith(QLatin1Char('=') + kNada), qPrintable(m));
        QVERIFY(s->kpiStrip()->donuts().isEmpty());
        if (recarga && !cortada)
            saveSnapshotsInThemes(s, QStringLiteral("comprobantes_error_gastos"), {390, 700, 1280}, 820);
        f.responder(escenario());
        auto *reintentar = s->findChild<QPushButton *>(QStringLiteral("comprobantesReintentar"));
        QVERIFY(reintentar && reintentar->isVisible());
        reintentar->click();
        f.esperarCargas();
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
        QCOMPARE(s->filas()->filasDeDatos(), 2);
        QCOMPARE(s->kpiStrip()->donuts().size(), 9);
        QVERIFY(s->avisoGastos()->isHidden());
    }

    void comprobantesRecargaFallida_data()
    {
        QTest::addColumn<bool>("cortada");
        QTest::newRow("service error") << false;
        QTest::newRow("dropped connection") << true;
    }

    // A failed voucher reload keeps the rows it had under its banner.
    void comprobantesRecargaFallida()
    {
        QFETCH(bool, cortada);
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        comprobantes_kpi::elegirEstado(s->model(), 0);
        s->rebuild();
        const QList<ComprobantesFila> antes = s->filas()->records();
        QVERIFY(!antes.isEmpty());
        const QStringList metricasAntes = f.metricas();
        f.service.on("GET", kComprobantesLista,
                     cortada ? FakeResponse::drop()
                             : FakeResponse::json(500, R"({"detail":"Servicio de comprobantes caído"})"));
        runTask(s->model().cargarComprobantes());
        QVERIFY(s->model().errorComprobantes());
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
        QCOMPARE(s->filas()->rowCount(), antes.size());
        for (int i = 0; i < antes.size(); ++i)
            QCOMPARE(s->filas()->recordAt(i).id, antes.at(i).id);
        QCOMPARE(s->model().comprobantes().size(), 1);
        QCOMPARE(f.metricas(), metricasAntes);
        QVERIFY(s->avisoComprobantes()->isVisible());
        const QString texto = s->avisoComprobantes()->texto()->text();
        QCOMPARE(texto, *s->model().errorComprobantes());
        QVERIFY2(!texto.contains(QLatin1String("Exception")), qPrintable(texto));
        if (!cortada)
            QVERIFY2(texto.contains(QStringLiteral("Servicio de comprobantes caído")), qPrintable(texto));
    }

    // Both failed on the first attempt: the error page under both banners,
    // not "Sin registros"; "Reintentar" brings the rows.
    void ambasFallidas()
    {
        ScreenFixture f;
        f.service.on("GET", kComprobantesLista, FakeResponse::json(500, R"({"detail":"Sin conexión con comprobantes"})"));
        f.service.on("GET", kPagosGastos, FakeResponse::json(500, R"({"detail":"Sin conexión con pagos"})"));
        ComprobantesScreen *s = f.crear();
        s->show();
        f.esperarCargas();
        QCOMPARE(s->listState(), RecordListScreen::ListState::error);
        QVERIFY(s->avisoComprobantes()->isVisible());
        QVERIFY(s->avisoGastos()->isVisible());
        QCOMPARE(s->avisoComprobantes()->texto()->text(), *s->model().errorComprobantes());
        QVERIFY(s->errorText()->isVisible());
        QVERIFY(!s->emptyTitle()->isVisible());
        QVERIFY(s->avisoComprobantes()->geometry().bottom() < s->listArea()->geometry().top());
        QVERIFY(s->avisoGastos()->geometry().bottom() < s->listArea()->geometry().top());
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_error"), {390, 700, 1280}, 820);
        f.responder(escenario());
        auto *reintentar = s->findChild<QPushButton *>(QStringLiteral("comprobantesReintentar"));
        QVERIFY(reintentar && reintentar->isVisible());
        reintentar->click();
        f.esperarCargas();
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
        QVERIFY(s->avisoComprobantes()->isHidden());
        QVERIFY(s->avisoGastos()->isHidden());
    }

    // A list as long as its limit: every metric card says "primeros N".
    void listaCortada()
    {
        ScreenFixture f;
        Respuestas r;
        r.comprobantes = {repetir(ComprobantesListadoModel::kLimiteComprobantes, [](int i) {
            return "{\"id_comprobante\":" + n(i) + ",\"estado\":\"confirmado\",\"total\":1,\"fecha_emision\":\"2026-03-01\"}";
        })};
        f.responder(r);
        ComprobantesScreen *s = f.crear();
        comprobantes_kpi::elegirEstado(s->model(), 0);
        s->show();
        f.esperarCargas();
        QCOMPARE(s->kpiStrip()->metricas().size(), 4);
        for (const FinancialKpiMetricContent *m : s->kpiStrip()->metricas())
            QVERIFY2(m->detailText().contains(QStringLiteral("primeros %1").arg(ComprobantesListadoModel::kLimiteComprobantes)),
                     qPrintable(m->titleText() + QLatin1String(": ") + m->detailText()));
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_cortada"), {390, 700, 1280}, 820);
    }

    void vacioPorFiltros_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::newRow("cards") << 700;
        QTest::newRow("table") << 1280;
    }

    // Nothing matches the search: "Sin registros" with the filter bar still there.
    void vacioPorFiltros()
    {
        QFETCH(int, ancho);
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(ancho);
        QCOMPARE(s->filas()->filasDeDatos(), 2);
        QTest::keyClicks(s->searchField(), QStringLiteral("zzzz sin coincidencias"));
        QTRY_COMPARE(s->listState(), RecordListScreen::ListState::empty);
        QCOMPARE(s->emptyTitle()->text(), QStringLiteral("Sin registros"));
        QCOMPARE(s->emptyBody()->text(), QStringLiteral("No hay registros para el listado actual con los filtros aplicados."));
        QVERIFY(s->emptyTitle()->isVisible());
        QVERIFY(s->barraFiltros()->isVisible());
        QVERIFY(s->searchToolbar()->isVisible());
        QVERIFY(s->kpiStrip()->isVisible());
        QVERIFY(!s->listaCompacta()->isAncestorOf(s->barraFiltros()));
        QVERIFY(s->barraFiltros()->geometry().bottom() < s->listArea()->geometry().top());
        s->searchField()->clear();
        QTRY_COMPARE(s->listState(), RecordListScreen::ListState::list);
        QCOMPARE(s->filas()->filasDeDatos(), 2);
    }

    // The payment dropdown filters the rows; editing the search revalidates
    // the filters at once.
    void filtroPagoYBusqueda()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        QCOMPARE(s->pagoCombo()->itemData(0).toString(), ComprobantesListadoModel::kMenuPagoTodos);
        const int pago11 = s->pagoCombo()->findData(QStringLiteral("pago:11"));
        QVERIFY(pago11 > 0);
        QVERIFY(s->pagoCombo()->findData(QStringLiteral("pago:10")) > 0);
        s->pagoCombo()->setCurrentIndex(pago11);
        emit s->pagoCombo()->activated(pago11);
        QCOMPARE(s->model().filtroPagoKey, std::optional<QString>(QStringLiteral("pago:11")));
        QCOMPARE(s->filas()->filasDeDatos(), 1);
        QCOMPARE(s->filas()->recordAt(1).item.gasto()->idGasto, 3);
        // A payment no row has any more (as after a reload) is dropped on the
        // next keystroke, before the list is drawn with it.
        s->model().filtroPagoKey = QStringLiteral("pago:999");
        QTest::keyClick(s->searchField(), Qt::Key_A);
        QCOMPARE(s->model().filtroPagoKey, std::nullopt);
        QCOMPARE(s->pagoCombo()->currentData().toString(), ComprobantesListadoModel::kMenuPagoTodos);
    }

    void anchoTabla_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("tabla");
        QTest::newRow("799 cards") << 799 << false;
        QTest::newRow("800 table") << 800 << true;
    }

    // The table from 800 px, the cards on the same rows below.
    void anchoTabla()
    {
        QFETCH(int, ancho);
        QFETCH(bool, tabla);
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(ancho);
        QTRY_COMPARE(s->tabla()->isVisible(), tabla);
        QCOMPARE(s->tarjetas()->isVisible(), !tabla);
        QCOMPARE(s->tarjetas()->model(), s->tabla()->model());
        // The cards scroll with the filter bar as their first entry; the table keeps it above.
        QCOMPARE(s->listaCompacta()->isAncestorOf(s->barraFiltros()), !tabla);
        QVERIFY(s->barraFiltros()->isVisible());
        if (tabla) {
            // The expediente names the row and shows its whole text; the filter bar's entry is the cards' alone.
            QVERIFY(s->tabla()->isRowHidden(0));
            const int fila = filaDeGasto(s, 2);
            QVERIFY(fila >= 0);
            const QString texto = s->filas()->index(fila, ComprobantesFilasModel::expediente).data().toString();
            // An expense without a service file shows "—".
            QCOMPARE(texto, kNada);
            QVERIFY(s->tabla()->columnWidth(ComprobantesFilasModel::expediente)
                    >= s->tabla()->fontMetrics().horizontalAdvance(texto) + 16);
            QCOMPARE(s->filas()->index(fila, ComprobantesFilasModel::pagado).data(Qt::TextAlignmentRole).toInt()
                         & Qt::AlignRight,
                     int(Qt::AlignRight));
        } else {
            // The last card leaves room for the selection bar below it.
            const int ultima = s->filas()->rowCount() - 1;
            QCOMPARE(s->tarjetas()->visualRect(s->filas()->index(ultima, ComprobantesFilasModel::expediente)).height()
                         - s->tarjetas()->visualRect(s->filas()->index(1, ComprobantesFilasModel::expediente)).height(),
                     80);
            // The filter bar is the list's first entry.
            QCOMPARE(s->tarjetas()->indexWidget(s->filas()->index(0, ComprobantesFilasModel::expediente))
                         ->isAncestorOf(s->barraFiltros()),
                     true);
        }
    }

    void vistaModo_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("justificado");
        QTest::addColumn<bool>("barra");
        QTest::addColumn<bool>("fiscales");
        QTest::newRow("rendido with a justified voucher") << 3 << true << true << true;
        QTest::newRow("todos: no bar") << 0 << true << false << false;
        QTest::newRow("por rendir: no bar") << 1 << true << false << false;
        // Nothing justified: no Rendido rows, and so no bar either.
        QTest::newRow("rendido without rows") << 3 << false << false << false;
    }

    // The Rendido view choice: only in state 3 with rows; its two fiscal
    // views only with justified documents.
    void vistaModo()
    {
        QFETCH(int, estado);
        QFETCH(bool, justificado);
        QFETCH(bool, barra);
        QFETCH(bool, fiscales);
        ScreenFixture f;
        f.responder(escenario(justificado));
        ComprobantesScreen *s = f.crear(700);
        comprobantes_kpi::elegirEstado(s->model(), estado);
        s->show();
        f.esperarCargas();
        QCOMPARE(s->vistaModoBar()->isVisible(), barra);
        if (!barra)
            return;
        QCOMPARE(s->vistaModoBar()->segmento(0)->isEnabled(), true);
        QCOMPARE(s->vistaModoBar()->segmento(2)->isEnabled(), fiscales);
        QCOMPARE(s->vistaModoBar()->segmento(3)->isEnabled(), fiscales);
        // "Por pago" starts with every payment folded, is stored, and shows its own body.
        s->model().pagosFiscalVistaExpandidos.insert(QStringLiteral("pago:10"));
        s->vistaModoBar()->segmento(3)->click();
        QCOMPARE(f.periodo.vistaModoComprobantesPara(), 3);
        QVERIFY(s->model().pagosFiscalVistaExpandidos.isEmpty());
        QTRY_VERIFY(s->vistaFiscalPendiente()->isVisible());
        QCOMPARE(s->vistaModoBar()->seleccionado(), 3);
        QVERIFY(!s->tarjetas()->isVisible());
        // Leaving Rendido drops the bar and, after the frame, the mode.
        comprobantes_kpi::elegirEstado(s->model(), 1);
        s->rebuild();
        QVERIFY(!s->vistaModoBar()->isVisible());
        QTRY_COMPARE(f.periodo.vistaModoComprobantesPara(), 0);
        QTRY_VERIFY(s->tarjetas()->isVisible());
    }

    // Rendido rows whose justified vouchers the payment filter hides: the
    // bar shows, its two fiscal segments are disabled and choosing one does nothing.
    void vistaModoSinJustificados()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.crear(700);
        comprobantes_kpi::elegirEstado(s->model(), 3);
        s->show();
        f.esperarCargas();
        QVERIFY(s->vistaModoBar()->isVisible());
        QVERIFY(s->vistaModoBar()->segmento(2)->isEnabled());
        s->model().filtroPagoKey = QStringLiteral("pago:11");
        s->rebuild();
        QVERIFY(s->model().listadoDocumentosFiscalesRendidosFiltrado().isEmpty());
        QVERIFY(!s->model().listadoComprobantesSinFiltroPago().isEmpty());
        QVERIFY(s->vistaModoBar()->isVisible());
        QVERIFY(!s->vistaModoBar()->segmento(2)->isEnabled());
        QVERIFY(!s->vistaModoBar()->segmento(3)->isEnabled());
        QVERIFY(s->vistaModoBar()->segmento(0)->isEnabled());
        s->elegirVistaModo(2);
        s->elegirVistaModo(3);
        QCOMPARE(f.periodo.vistaModoComprobantesPara(), 0);
    }

    void vistaModoEtiquetas_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("tip");
        QTest::newRow("520 full") << 520 << QStringLiteral("Por comprobante") << QString();
        QTest::newRow("380 short") << 380 << QStringLiteral("Comprob.") << QString();
        QTest::newRow("379 icons") << 379 << QString() << QStringLiteral("Por comprobante");
    }

    void vistaModoEtiquetas()
    {
        QFETCH(int, ancho);
        QFETCH(QString, texto);
        QFETCH(QString, tip);
        ComprobantesVistaModoBar bar([](int) {});
        bar.resize(ancho, 40);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.segmento(2)->text(), texto);
        QCOMPARE(bar.segmento(2)->toolTip(), tip);
    }

    // A tick shows the selection bar with its count; unticking or its
    // clear button hides it. In Rendido a voucher selection alone shows it.
    void barraSeleccion()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        QVERIFY(!s->barraSeleccion()->isVisible());
        const int fila = filaDeGasto(s, 2);
        QVERIFY(fila >= 0);
        QVERIFY(s->filas()->index(fila, ComprobantesFilasModel::seleccion).flags() & Qt::ItemIsUserCheckable);
        QTest::mouseClick(s->tabla()->viewport(), Qt::LeftButton, {},
                          centroCelda(s->tabla(), fila, ComprobantesFilasModel::seleccion));
        QCOMPARE(s->model().seleccionGastos.size(), 1);
        QVERIFY(s->barraSeleccion()->isVisible());
        // The band shows what is left to justify of the selection and names one voucher to register.
        QCOMPARE(s->barraSeleccion()->conteo()->text(), QStringLiteral("S/ 50.00"));
        QCOMPARE(s->barraSeleccion()->subtitulo()->text(), QStringLiteral("Por rendir"));
        QCOMPARE(s->barraSeleccion()->accion()->text(), QStringLiteral("Registrar comprobante"));
        s->resize(419, s->height());
        QTRY_COMPARE(s->barraSeleccion()->accion()->text(), QStringLiteral("R. comprobante"));
        s->resize(1280, s->height());
        QTRY_COMPARE(s->barraSeleccion()->accion()->text(), QStringLiteral("Registrar comprobante"));
        // Over the bottom edge, inside the screen.
        QVERIFY(s->rect().contains(s->barraSeleccion()->geometry()));
        QVERIFY(s->barraSeleccion()->geometry().bottom() >= s->height() - 24);
        QCOMPARE(s->filas()->index(fila, ComprobantesFilasModel::seleccion).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        QTest::mouseClick(s->tabla()->viewport(), Qt::LeftButton, {},
                          centroCelda(s->tabla(), filaDeGasto(s, 2), ComprobantesFilasModel::seleccion));
        QVERIFY(s->model().seleccionGastos.isEmpty());
        QVERIFY(!s->barraSeleccion()->isVisible());
        s->toggleSeleccion(s->filas()->recordAt(filaDeGasto(s, 2)).item, true);
        QVERIFY(s->barraSeleccion()->isVisible());
        s->barraSeleccion()->limpiar()->click();
        QVERIFY(s->model().seleccionGastos.isEmpty());
        QVERIFY(!s->barraSeleccion()->isVisible());

        s->model().seleccionComprobantes = {1};
        s->rebuild();
        QVERIFY(!s->barraSeleccion()->isVisible());
        comprobantes_kpi::elegirEstado(s->model(), 3);
        s->rebuild();
        // A confirmed voucher of Rendido is only consulted: no tick, and a tick asked is refused.
        QCOMPARE(s->filas()->filasDeDatos(), 1);
        QVERIFY(s->filas()->recordAt(1).item.comprobante());
        QVERIFY(!(s->filas()->index(1, ComprobantesFilasModel::seleccion).flags() & Qt::ItemIsUserCheckable));
        s->toggleSeleccion(s->filas()->recordAt(1).item, true);
        QTRY_COMPARE(lastToast(), QStringLiteral("Este comprobante ya está confirmado o no admite selección."));
        QVERIFY(s->model().seleccionComprobantes.isEmpty());
        QVERIFY(!s->barraSeleccion()->isVisible());
        s->model().seleccionComprobantes = {1};
        s->rebuild();
        QVERIFY(s->barraSeleccion()->isVisible());
    }

    // Narrower than its content the bar shrinks to the screen, never past it.
    void barraSeleccionEstrecha()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(390);
        const int fila = filaDeGasto(s, 2);
        QVERIFY(fila >= 0);
        s->toggleSeleccion(s->filas()->recordAt(fila).item, true);
        QVERIFY(s->barraSeleccion()->isVisible());
        QVERIFY(s->barraSeleccion()->width() <= s->barraSeleccion()->sizeHint().width());
        QVERIFY(s->barraSeleccion()->geometry().left() >= 8);
        QVERIFY(s->barraSeleccion()->geometry().right() <= s->width() - 8);
    }

    void abrirHoja_data()
    {
        QTest::addColumn<bool>("guarda");
        QTest::addColumn<bool>("desdeBarra");
        QTest::newRow("saved from a row") << true << false;
        QTest::newRow("saved from the selection bar") << true << true;
        QTest::newRow("closed without saving") << false << false;
    }

    // A saved sheet reloads vouchers, then expenses, and empties the selection.
    void abrirHoja()
    {
        QFETCH(bool, guarda);
        QFETCH(bool, desdeBarra);
        ScreenFixture f;
        f.hoja->guarda = guarda;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        const int fila = filaDeGasto(s, 2);
        QVERIFY(fila >= 0);
        s->toggleSeleccion(s->filas()->recordAt(fila).item, true);
        QVERIFY(s->barraSeleccion()->isVisible());
        f.service.clearRequests();
        const int version = f.tesoreria.version();
        if (desdeBarra)
            s->barraSeleccion()->accion()->click();
        else
            startDetached(s->abrirComprobante(s->filas()->recordAt(fila).item), QStringLiteral("[test]"));
        QTRY_COMPARE(f.hoja->aperturas, 1);
        QCOMPARE(f.hoja->ultima->fila.has_value(), !desdeBarra);
        QCOMPARE(f.hoja->ultima->seleccionGastos.size(), 1);
        // The sheet is handed the expenses it justifies: the row's, or the selection's.
        QCOMPARE(f.hoja->ultima->gastosIniciales.size(), 1);
        QCOMPARE(f.hoja->ultima->gastosIniciales.first().idGasto, 2);
        if (!guarda) {
            QTest::qWait(50);
            QCOMPARE(f.service.requests().size(), 0);
            QCOMPARE(s->model().seleccionGastos.size(), 1);
            return;
        }
        QTRY_COMPARE(f.tesoreria.version(), version + 1);
        QVERIFY(s->model().seleccionGastos.isEmpty());
        QVERIFY(!s->barraSeleccion()->isVisible());
        // Vouchers first; the expense lists only after them.
        const QList<FakeRequest> r = f.service.requests();
        QVERIFY(!r.isEmpty());
        QCOMPARE(r.first().path, kComprobantesLista);
        QCOMPARE(f.requestsTo("GET", kComprobantesLista), 1);
        QCOMPARE(f.requestsTo("GET", kPagosGastos), 2);
    }

    void consultaSoloLectura_data()
    {
        QTest::addColumn<bool>("falla");
        QTest::newRow("consulted and closed") << false;
        QTest::newRow("the sheet fails to open") << true;
    }

    // A confirmed voucher of the Rendido state opens read-only; a second tap
    // while it opens does nothing; once closed the voucher alone is read again.
    void consultaSoloLectura()
    {
        QFETCH(bool, falla);
        ScreenFixture f;
        f.hoja->retener = true;
        f.hoja->falla = falla;
        f.responder(escenario());
        const QString ruta = kComprobantesLista + QLatin1Char('1');
        f.service.on("GET", ruta,
                     FakeResponse::json(200, R"({"data":{"id_comprobante":1,"estado":"confirmado","total":100,"observacion":"Leído de nuevo"}})"));
        ComprobantesScreen *s = f.abrirPantalla(1280);
        comprobantes_kpi::elegirEstado(s->model(), 3);
        s->rebuild();
        int fila = -1;
        for (int i = 0; i < s->filas()->rowCount() && fila < 0; ++i)
            if (s->filas()->recordAt(i).esDato() && s->filas()->recordAt(i).item.comprobante())
                fila = i;
        QVERIFY(fila >= 0);
        QVERIFY(s->esConsultaSoloLectura(s->filas()->recordAt(fila).item));
        f.service.clearRequests();
        const int version = f.tesoreria.version();
        const QPoint celda = centroCelda(s->tabla(), fila, ComprobantesFilasModel::fecha);
        QTest::mouseClick(s->tabla()->viewport(), Qt::LeftButton, {}, celda);
        QTRY_COMPARE(f.hoja->aperturas, 1);
        QVERIFY(s->abriendoConsulta());
        QTest::mouseClick(s->tabla()->viewport(), Qt::LeftButton, {}, celda);
        QTest::qWait(20);
        QCOMPARE(f.hoja->aperturas, 1);
        QCOMPARE(f.service.requests().size(), 0);
        const ComprobanteSheetPeticion &p = *f.hoja->ultima;
        QVERIFY(p.soloLectura);
        QVERIFY(p.comprobante);
        QCOMPARE(comprobantes_listado::idComprobanteDesdeMap(*p.comprobante), std::optional<qint64>(1));
        QCOMPARE(p.gastosIniciales.size(), 1);
        QCOMPARE(p.gastosIniciales.first().idGasto, 1);
        QCOMPARE(p.gastosIniciales.first().idAplicacionPago, std::optional<qint64>(101));

        f.hoja->liberar();
        QTRY_VERIFY(!s->abriendoConsulta());
        if (falla) {
            QTRY_VERIFY(!lastToast().isEmpty());
            QVERIFY2(!lastToast().contains(QLatin1String("Exception")), qPrintable(lastToast()));
            QTest::qWait(20);
            QCOMPARE(f.service.requests().size(), 0);
        } else {
            QTRY_COMPARE(s->model().comprobantes().first().value(QStringLiteral("observacion")).toString(),
                         QStringLiteral("Leído de nuevo"));
            QCOMPARE(f.requestsTo("GET", ruta), 1);
            QCOMPARE(f.requestsTo("GET", kComprobantesLista), 0);
            QCOMPARE(f.requestsTo("GET", kPagosGastos), 0);
        }
        // Consulting changes nothing for the other treasury screens.
        QCOMPARE(f.tesoreria.version(), version);
        // Once closed, a tap opens it again.
        f.hoja->retener = false;
        f.hoja->falla = false;
        QTest::mouseClick(s->tabla()->viewport(), Qt::LeftButton, {}, celda);
        QTRY_COMPARE(f.hoja->aperturas, 2);
    }

    // A month change reloads the expenses only, once for several changes
    // in one frame; a view-mode change reloads nothing.
    void cambioDeMes()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        f.service.clearRequests();
        f.periodo.setVistaModoComprobantesPara(1);
        QTest::qWait(20);
        QCOMPARE(f.service.requests().size(), 0);
        f.periodo.setMesesMultiPara(ComprobantesScreen::moduleId, QStringList{QStringLiteral("2026-02")});
        f.esperarCargas();
        QCOMPARE(f.requestsTo("GET", kComprobantesLista), 0);
        QCOMPARE(f.requestsTo("GET", kPagosGastos), 2);
        QCOMPARE(s->model().mesesFiltro, MesesSeleccion(QStringList{QStringLiteral("2026-02")}));
        // A stale view mode (nothing groups by payment) falls back after the frame.
        QTRY_COMPARE(f.periodo.vistaModoComprobantesPara(), 0);
    }

    void filtroDesdeTarjeta_data()
    {
        QTest::addColumn<QString>("titulo");
        for (const char *t : {"Estado", "Ámbito", "Tipo", "Ejecutor", "Grupo", "Genérica", "Específica", "Proveedor",
                              "Operación"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }

    // Each card's menu choice reaches its own filter, and the screen shows it set.
    void filtroDesdeTarjeta()
    {
        QFETCH(QString, titulo);
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        const facets::FacetCard card = tarjetaPorTitulo(s->model(), titulo);
        // The state starts on "Por rendir"; the other cards unfiltered.
        QCOMPARE(card.filterActive, titulo == QStringLiteral("Estado"));
        std::optional<QVariant> valor;
        for (qsizetype i = 1; i < card.menu.size() && !valor; ++i)
            if (!card.menu[i].checked)
                valor = card.menu[i].value;
        QVERIFY2(valor, qPrintable(QStringLiteral("%1 offers no choice").arg(titulo)));
        FinancialKpiDonutFilterCard *vista = s->kpiStrip()->donut(titulo);
        QVERIFY(vista);
        vista->fields().onSelected(*valor);
        QVERIFY(tarjetaPorTitulo(s->model(), titulo).filterActive);
        if (titulo == QStringLiteral("Estado"))
            QCOMPARE(s->model().estadoKpi, valor->toInt());
        QVERIFY(s->kpiStrip()->donut(titulo)->fields().filterActive);
        // "Limpiar filtros" shows for the eight filters, never for the state.
        QCOMPARE(s->kpiStrip()->overlay()->isActive(), titulo != QStringLiteral("Estado"));
    }

    // Rights read after the first load: nothing shown before, and the lists
    // load again under the user's units once they arrive.
    void permisosDespuesDeLaCarga()
    {
        ScreenFixture f;
        f.responder(escenario());
        PermissionsNotifier permisos(QStringLiteral("http://127.0.0.1:9"));
        ComprobantesScreen *s = f.crear(1280, &permisos);
        s->show();
        f.esperarCargas();
        QCOMPARE(s->model().ejecutorasPermitidas(), EjecutorasPermitidas(QSet<qint64>{}));
        QVERIFY(s->model().comprobantes().isEmpty());
        const int antes = f.requestsTo("GET", kComprobantesLista);
        permisos.applyFromMe(QJsonDocument::fromJson(R"({"ejecutoras_permitidas":[3]})").object());
        QTRY_COMPARE(f.requestsTo("GET", kComprobantesLista), antes + 1);
        f.esperarCargas();
        QCOMPARE(s->model().ejecutorasPermitidas(), EjecutorasPermitidas(QSet<qint64>{3}));
        // The same rights again load nothing more.
        permisos.applyFromMe(QJsonDocument::fromJson(R"({"ejecutoras_permitidas":[3]})").object());
        QTest::qWait(20);
        QCOMPARE(f.requestsTo("GET", kComprobantesLista), antes + 1);
    }

    void tarjetasKpi_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("tarjeta");
        QTest::newRow("1600") << 1600 << 200;
        QTest::newRow("1280") << 1280 << 184;
        QTest::newRow("700") << 700 << 130;
        QTest::newRow("390") << 390 << 124;
        QTest::newRow("300 keeps at most 124") << 300 << 124;
        QTest::newRow("160 the width minus 44") << 160 << 116;
        QTest::newRow("140 keeps at least 108") << 140 << 108;
    }

    void tarjetasKpi()
    {
        QFETCH(int, ancho);
        QFETCH(int, tarjeta);
        QCOMPARE(ComprobantesScreen::kpiComprobantesCardWidth(ancho), tarjeta);
    }

    // "Limpiar filtros" while a KPI filter is set; clearing it keeps the state.
    void limpiarFiltros()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        QVERIFY(!s->kpiStrip()->overlay()->isActive());
        s->model().kpiTipoGasto = QStringLiteral("recurrente");
        s->rebuild();
        QVERIFY(s->kpiStrip()->overlay()->isActive());
        s->limpiarFiltrosKpi();
        QVERIFY(!s->model().kpiTipoGasto);
        QVERIFY(!s->kpiStrip()->overlay()->isActive());
        QCOMPARE(s->model().estadoKpi, 1);
    }

    void toolbarAncho_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("angosta");
        QTest::newRow("719 narrow") << 719 << true;
        QTest::newRow("720 wide") << 720 << false;
    }

    // Below 720 px the narrow toolbar: the payment and month row is taller,
    // its halves further apart, and a tap on the filter widens it over the
    // month button until its clear button folds it again.
    void toolbarAncho()
    {
        QFETCH(int, ancho);
        QFETCH(bool, angosta);
        ScreenFixture f;
        f.responder(enPagos({15, 9, 15}));
        ComprobantesScreen *s = f.abrirPantalla(ancho);
        ComprobantesPagoMesRow *fila = s->filaPagoMes();
        QCOMPARE(s->searchToolbar()->isCompactLayout(), angosta);
        QCOMPARE(fila->compacto(), angosta);
        QCOMPARE(fila->height(), angosta ? 52 : 48);
        QCOMPARE(s->pagoCombo()->toolTip(),
                 angosta ? QStringLiteral("Filtrar por operación de tesorería (id_pago). El icono agrupa filas del mismo pago.")
                         : QStringLiteral("Filtrar por operación de pago. El icono agrupa filas que comparten el mismo id_pago."));
        // Each half of the row, the month button at its end.
        QWidget *mes = s->periodoButton();
        QCOMPARE(mes->parentWidget(), fila);
        QCOMPARE(mes->geometry().right(), fila->width() - 1);
        QCOMPARE(mes->width(), (fila->width() - fila->separacion()) / 2);
        QCOMPARE(s->pagoCombo()->width(), mes->width());
        QVERIFY(s->notaCorte()->isHidden());
        // No filter: the wide row has no clear button and never widens.
        QVERIFY(fila->botonQuitar()->isHidden());
        QCOMPARE(fila->tapa()->isVisible(), angosta);
        fila->expand();
        QCOMPARE(fila->expandido(), angosta);
        if (!angosta)
            return;
        QTRY_COMPARE(s->pagoCombo()->width(), fila->width());
        QVERIFY(fila->botonQuitar()->isVisible());
        QVERIFY(!fila->tapa()->isVisible());
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_pago_expandido"), {390}, 820);
        s->pagoCombo()->hidePopup();
        fila->botonQuitar()->click();
        QTRY_VERIFY(!fila->expandido());
        QTRY_COMPARE(s->pagoCombo()->width(), mes->width());
        QVERIFY(fila->botonQuitar()->isHidden());
        QCOMPARE(s->model().filtroPagoKey, std::nullopt);
    }

    // Two rows of payment 15 and one of payment 9: "Todos los pagos", then
    // 15, then 9; choosing "Todos los pagos" stores no filter, and on the
    // wide row the clear button comes with a filter and clears only it.
    void filtroPagoEntradas()
    {
        ScreenFixture f;
        f.responder(enPagos({9, 15, 15}));
        ComprobantesScreen *s = f.abrirPantalla(1280);
        QComboBox *pago = s->pagoCombo();
        QStringList valores, etiquetas;
        for (int i = 0; i < pago->count(); ++i) {
            valores << pago->itemData(i).toString();
            etiquetas << pago->itemText(i);
        }
        QCOMPARE(valores, (QStringList{ComprobantesListadoModel::kMenuPagoTodos, QStringLiteral("pago:15"),
                                       QStringLiteral("pago:9")}));
        QCOMPARE(etiquetas, (QStringList{QStringLiteral("Todos los pagos"), QStringLiteral("Pago-15"), QStringLiteral("Pago-9")}));
        QVERIFY(s->puedeAgruparPorPago());
        QCOMPARE(s->filas()->filasDeDatos(), 3);

        emit pago->activated(pago->findData(QStringLiteral("pago:15")));
        QCOMPARE(s->model().filtroPagoKey, std::optional<QString>(QStringLiteral("pago:15")));
        QCOMPARE(s->filas()->filasDeDatos(), 2);
        QCOMPARE(pago->currentText(), QStringLiteral("Pago-15"));
        QVERIFY(s->filaPagoMes()->botonQuitar()->isVisible());
        QCOMPARE(s->filaPagoMes()->botonQuitar()->toolTip(), QStringLiteral("Quitar filtro de pago"));
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_pago_filtrado"), {700, 1280}, 820);
        const QString busqueda = QStringLiteral("Peaje");
        QTest::keyClicks(s->searchField(), busqueda);
        QCOMPARE(s->model().busqueda, busqueda);
        s->filaPagoMes()->botonQuitar()->click();
        QTRY_COMPARE(s->model().filtroPagoKey, std::nullopt);
        QCOMPARE(s->model().busqueda, busqueda);
        QCOMPARE(pago->currentText(), QStringLiteral("Todos los pagos"));
        QVERIFY(s->filaPagoMes()->botonQuitar()->isHidden());

        emit pago->activated(pago->findData(QStringLiteral("pago:9")));
        QCOMPARE(s->filas()->filasDeDatos(), 1);
        emit pago->activated(0);
        QCOMPARE(s->model().filtroPagoKey, std::nullopt);
        QCOMPARE(s->filas()->filasDeDatos(), 3);
        QCOMPARE(pago->currentText(), QStringLiteral("Todos los pagos"));
    }

    void cicloVista_data()
    {
        QTest::addColumn<QList<qint64>>("pagos");
        QTest::addColumn<QList<int>>("modos");
        QTest::addColumn<QList<int>>("iconos");
        QTest::addColumn<QString>("tip");
        QTest::newRow("each row its own payment")
            << QList<qint64>{15, 9} << QList<int>{0, 4, 0} << QList<int>{0, 2, 0}
            << QStringLiteral("Vista lista en columna. Pulsa para agrupar por expediente.");
        QTest::newRow("two rows on one payment")
            << QList<qint64>{15, 9, 15} << QList<int>{0, 1, 4, 0} << QList<int>{0, 1, 2, 0}
            << QStringLiteral("Vista lista en columna. Pulsa para agrupar por operación de pago.");
    }

    // The view-mode button cycles the stored mode; entering a grouping
    // folds every group.
    void cicloVista()
    {
        QFETCH(QList<qint64>, pagos);
        QFETCH(QList<int>, modos);
        QFETCH(QList<int>, iconos);
        QFETCH(QString, tip);
        ScreenFixture f;
        f.responder(enPagos(pagos));
        ComprobantesScreen *s = f.abrirPantalla(1280);
        QToolButton *vista = s->filaPagoMes()->botonVista();
        QCOMPARE(vista->toolTip(), tip);
        for (qsizetype i = 0; i < modos.size(); ++i) {
            QTRY_COMPARE(f.periodo.vistaModoComprobantesPara(), modos.at(i));
            QTRY_COMPARE(s->filaPagoMes()->iconoVista()->mode(), iconos.at(i));
            if (i + 1 == modos.size())
                break;
            s->model().pagosGrupoExpandidos = {QStringLiteral("pago:15")};
            vista->click();
            QTRY_COMPARE(f.periodo.vistaModoComprobantesPara(), modos.at(i + 1));
            QCOMPARE(s->model().pagosGrupoExpandidos.isEmpty(), modos.at(i + 1) != 0);
        }
        QCOMPARE(vista->toolTip(), tip);
    }

    void cicloVistaDesde_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<bool>("agrupa");
        QTest::addColumn<int>("siguiente");
        QTest::addColumn<QString>("tip");
        QTest::newRow("fiscal per voucher") << 2 << true << 0
                                            << QStringLiteral("Vista lista en columna. Pulsa para agrupar por operación de pago.");
        QTest::newRow("fiscal per payment") << 3 << false << 0
                                            << QStringLiteral("Vista lista en columna. Pulsa para agrupar por expediente.");
        QTest::newRow("by payment") << 1 << false << 4
                                    << QStringLiteral("Vista agrupada por operación de pago. Pulsa para agrupar por expediente.");
        QTest::newRow("by dossier") << 4 << true << 0
                                    << QStringLiteral("Vista agrupada por expediente. Pulsa para lista en una columna.");
    }

    // From every other mode, where the button goes and what its tip says.
    void cicloVistaDesde()
    {
        QFETCH(int, modo);
        QFETCH(bool, agrupa);
        QFETCH(int, siguiente);
        QFETCH(QString, tip);
        QCOMPARE(comprobantes_vista_ciclo::siguiente(modo, agrupa), siguiente);
        QCOMPARE(comprobantes_vista_ciclo::tooltip(modo, false, agrupa), tip);
        QCOMPARE(comprobantes_vista_ciclo::tooltip(modo, true, agrupa), QStringLiteral("Cargando…"));
    }

    void mesMientrasCarga_data()
    {
        QTest::addColumn<int>("fallo");
        QTest::newRow("both answer") << 0;
        QTest::newRow("vouchers fail") << 1;
        QTest::newRow("expenses fail") << 2;
    }

    // While either load runs the month and view buttons are disabled; they
    // come back when both ended, a failed one too, and go again on a reload.
    void mesMientrasCarga()
    {
        QFETCH(int, fallo);
        ScreenFixture f;
        f.responder(enPagos({15, 15}));
        if (fallo == 1)
            f.service.on("GET", kComprobantesLista, FakeResponse::json(500, R"({"detail":"caído"})"));
        if (fallo == 2)
            f.service.on("GET", kPagosGastos, FakeResponse::json(500, R"({"detail":"caído"})"));
        ComprobantesScreen *s = f.crear(1280);
        QVERIFY(!s->periodoButton()->isEnabled());
        QVERIFY(!s->filaPagoMes()->botonVista()->isEnabled());
        QCOMPARE(s->filaPagoMes()->botonVista()->toolTip(), QStringLiteral("Cargando…"));
        s->show();
        f.esperarCargas();
        QVERIFY(s->periodoButton()->isEnabled());
        QVERIFY(s->filaPagoMes()->botonVista()->isEnabled());
        QVERIFY(s->filaPagoMes()->botonVista()->toolTip() != QStringLiteral("Cargando…"));

        // A reload whose expenses take a while.
        f.responder(enPagos({15, 15}));
        f.service.on("GET", kPagosGastos, FakeResponse::json(200, listOf(enPagos({15, 15}).pendientes)).after(1500));
        QAction *recargar = nullptr;
        for (QAction *a : s->actions())
            if (a->shortcut() == QKeySequence(QKeySequence::Refresh))
                recargar = a;
        QVERIFY(recargar);
        recargar->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(s->model().cargandoGastos(), 5000);
        QVERIFY(!s->periodoButton()->isEnabled());
        f.esperarCargas();
        QVERIFY(s->periodoButton()->isEnabled());
    }

    void notaCorte_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::newRow("narrow toolbar, cards") << 390;
        QTest::newRow("wide toolbar, cards") << 720;
        QTest::newRow("wide toolbar, table") << 1280;
    }

    // A list the service cut is told in the toolbar, whatever the layout.
    void notaCorte()
    {
        QFETCH(int, ancho);
        ScreenFixture f;
        Respuestas r;
        r.comprobantes = {repetir(ComprobantesListadoModel::kLimiteComprobantes, [](int i) {
            return "{\"id_comprobante\":" + n(i) + ",\"estado\":\"confirmado\",\"total\":1,\"fecha_emision\":\"2026-03-01\"}";
        })};
        f.responder(r);
        ComprobantesScreen *s = f.crear(ancho);
        comprobantes_kpi::elegirEstado(s->model(), 0);
        s->show();
        f.esperarCargas();
        QLabel *nota = s->notaCorte();
        QVERIFY(nota->isVisible());
        QVERIFY2(nota->text().contains(QStringLiteral("primeros %1 comprobantes").arg(ComprobantesListadoModel::kLimiteComprobantes)),
                 qPrintable(nota->text()));
        QVERIFY(s->barraFiltros()->isAncestorOf(nota));
        QVERIFY(s->barraFiltros()->rect().contains(nota->geometry()));
        QVERIFY(nota->geometry().top() > s->searchToolbar()->geometry().top());
    }

    void snapshots()
    {
        ScreenFixture f;
        f.responder(escenario());
        ComprobantesScreen *s = f.abrirPantalla(1280);
        s->toggleSeleccion(s->filas()->recordAt(filaDeGasto(s, 2)).item, true);
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_pantalla"), {390, 700, 1280}, 820);
        comprobantes_kpi::elegirEstado(s->model(), 3);
        s->rebuild();
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_rendido"), {390, 700, 1280}, 820);
        QTest::keyClicks(s->searchField(), QStringLiteral("zzzz"));
        QTRY_COMPARE(s->listState(), RecordListScreen::ListState::empty);
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_vacio"), {390, 700, 1280}, 820);
        QVERIFY(s->barraFiltros()->isVisible());
    }
};

KORVAN_UI_TEST_MAIN(TstComprobantesScreen)

} // namespace tst_comprobantes_screen

#include "tst_comprobantes_screen.moc"
