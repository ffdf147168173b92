/*
 * Times scrolling of the issued-documents table when it holds a full 10,000 rows. A fake local
 * service answers the list request with one generated page, which a real controller, repository
 * and list section then read and show. Qt Test runs the slots in the order they are declared, and
 * that order matters: the setup builds the objects, load fills the window and scroll reuses that
 * same window for both step sizes. Timings are only printed, so a slow run does not fail, whereas
 * a wrong row count or the card layout does.
 */
#include "bench_scroll.h"
#include "fake_service.h"
#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"
#include "features/modules/facturacion/operaciones/api/operaciones_facturacion_api.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/operaciones/repositories/reenvio_service.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/ui/emitidos/emitidos_list_model.h"
#include "features/modules/facturacion/ui/emitidos/emitidos_list_section.h"
#include "task_runner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

constexpr int kDocumentos = 10000;

// Every issued document in one page, in the states a busy month has.
QByteArray paginaCompleta()
{
    static const char *const estados[] = {"ACEPTADO", "ACEPTADO", "ACEPTADO", "RECHAZADO", "PENDIENTE", "OBSERVADO"};
    QByteArray body = "{\"items\":[";
    // Counts down, so the highest id comes first and the comma test looks for the top value
    // instead of 1. For i = 10000 the row is a 03 document numbered B001-00010000, dated
    // 2026-01-05, Contado and PENDIENTE.
    for (int i = kDocumentos; i >= 1; --i) {
        if (i != kDocumentos)
            body += ',';
        // Each arg call fills the lowest marker still left, so the calls must stay in marker
        // order. %1 and %3 occur several times and are filled everywhere by one call. Days stop at
        // 28, which keeps the due date valid in February.
        body += QStringLiteral("{\"id\":%1,\"tipo_documento\":\"%2\",\"serie\":\"%3\",\"correlativo\":\"%1\","
                               "\"numero_completo\":\"%3-%4\",\"fecha_emision\":\"2026-01-%5\","
                               "\"fecha_vencimiento\":\"2026-02-%5\",\"forma_pago\":\"%6\",\"sunat_status\":\"%7\","
                               "\"totales\":{\"subtotal\":%8,\"igv\":%9,\"total\":%10},"
                               "\"cliente\":{\"tipo_doc\":\"6\",\"num_doc\":\"20%11\","
                               "\"razon_social\":\"TRANSPORTES Y SERVICIOS DEL SUR %1 S.A.C.\"}}")
                    .arg(i)
                    .arg(i % 5 == 0 ? QStringLiteral("03") : QStringLiteral("01"))
                    .arg(i % 5 == 0 ? QStringLiteral("B001") : QStringLiteral("F001"))
                    .arg(i, 8, 10, QLatin1Char('0'))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i % 3 == 0 ? QStringLiteral("Crédito") : QStringLiteral("Contado"))
                    .arg(QLatin1String(estados[i % 6]))
                    .arg(100 + i % 900)
                    .arg(18 + i % 162)
                    .arg(118 + i % 1062)
                    .arg(i, 9, 10, QLatin1Char('0'))
                    .toUtf8();
    }
    // Page 1 of 1 with a total equal to the rows sent, so the reply describes itself as complete.
    return body + "],\"paginacion\":{\"pagina_actual\":1,\"ultima_pagina\":1,\"total\":"
           + QByteArray::number(kDocumentos) + "}}";
}

} // namespace

// The issued-documents table with 10,000 loaded rows at 1280 px: one painted
// frame per wheel step.
class BenchEmitidosScroll : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        benchUseLightTheme();
        // The reply is registered before anything can ask for it. The objects below are then built
        // in dependency order, each from the ones above it.
        m_service.on("GET", QStringLiteral("/api/v1/facturacion/emitidos"), FakeResponse::json(200, paginaCompleta()));
        const TokenProvider token = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
        const OrgIdProvider org = [] { return QStringLiteral("7"); };
        m_api = std::make_unique<ComprobantesFacturacionApi>(m_service.baseUrl(), token, org);
        m_operaciones = std::make_unique<OperacionesFacturacionApi>(m_service.baseUrl(), token, org);
        m_repository = std::make_unique<EmitidosRepository>(*m_api, std::make_unique<ReenvioService>(*m_operaciones, *m_api));
        m_facturacion = std::make_unique<FacturacionRepository>(*m_api);
        m_controller = std::make_unique<EmitidosController>(*m_repository);
    }

    // The rows read and shown in the table (the service is local).
    void load()
    {
        // The clock covers the request, building the section, the first show and the wait for the
        // list state.
        QElapsedTimer timer;
        timer.start();
        test_support::runTask(m_controller->cargar(), 60000);
        m_section = std::make_unique<EmitidosListSection>(
            EmitidosListSection::Deps{*m_controller, *m_repository, *m_facturacion, [](const SunatDocumento &) {}});
        m_section->resize(1280, 800);
        m_section->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_section.get()));
        // Keeps events running until the section reports its list state, for up to 60 seconds. The
        // checks after it depend on that state, and a failed one leaves this slot at once, without
        // printing the time.
        QTRY_VERIFY_WITH_TIMEOUT(m_section->listState() == RecordListScreen::ListState::list, 60000);
        // The scroll slot drives the table, so the width of 1280 must have selected the table and
        // not the cards.
        QVERIFY(!m_section->showingCards());
        QCOMPARE(m_section->listModel()->rowCount(), kDocumentos);
        qInfo("%d documents read and shown in %lld ms", kDocumentos, timer.elapsed());
    }

    void scroll_data()
    {
        QTest::addColumn<int>("step"); // pixels a frame
        QTest::newRow("1280 x 800, wheel (120 px)") << 120;
        QTest::newRow("1280 x 800, flick (a screen)") << 700;
    }

    void scroll()
    {
        QFETCH(int, step);
        QVERIFY(m_section);
        QTableView *table = m_section->table();
        QScrollBar *bar = table->verticalScrollBar();
        // QBENCHMARK runs this function again for more iterations: the pass goes once per row.
        if (!m_measured.contains(QTest::currentDataTag())) {
            m_measured.insert(QTest::currentDataTag());
            const QList<qint64> frames = reportScrollFrames(table, step);
            // Takes the entry 99 percent of the way along the list, index 198 of 200, and compares
            // it in nanoseconds. The list must hold at least one frame, because index 0 of an
            // empty list is out of range.
            qInfo("budget 16 ms a frame: %s", frames.at(frames.size() * 99 / 100) < 16'000'000 ? "met" : "missed");
        }
        // Lives outside the timed block so that the position carries over between iterations. The
        // remainder keeps it between 0 and the maximum: with a maximum of 1000 and a step of 700
        // it goes 700, then 399. The repaint paints at once, where an update could merge several
        // steps into one frame.
        int value = 0;
        QBENCHMARK {
            value = (value + step) % (bar->maximum() + 1);
            bar->setValue(value);
            table->viewport()->repaint();
        }
    }

    void cleanupTestCase()
    {
        // The section goes before the controller it was given, and both go while the service and
        // repositories still exist.
        m_section.reset();
        m_controller.reset();
    }

private:
    // Declared first and so destroyed last, after the API objects that were built with its base
    // URL.
    FakeService m_service;
    std::unique_ptr<ComprobantesFacturacionApi> m_api;
    std::unique_ptr<OperacionesFacturacionApi> m_operaciones;
    std::unique_ptr<EmitidosRepository> m_repository;
    std::unique_ptr<FacturacionRepository> m_facturacion;
    std::unique_ptr<EmitidosController> m_controller;
    std::unique_ptr<EmitidosListSection> m_section;
    // Data tags already reported. It is a member because a local would be empty again on each
    // rerun of scroll.
    QSet<QString> m_measured;
};

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin while being constructed.
    // A value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared after the application, so any widgets it still owns are destroyed first.
    BenchEmitidosScroll bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_emitidos_scroll.moc"
