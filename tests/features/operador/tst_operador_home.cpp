/*
 * Checks the operator home from its small rules up to the whole screen. The first tests call plain
 * functions for modules, days on route, weight text, month ranges and the record built from a
 * window; the next puts the period button in a real window; the last ones run MisViajesScreen
 * against a fake HTTP service. Each test gets a new FakeService and a clock fixed in June 2025, so
 * the current month is known. Screen tests register their routes before building the screen, then
 * wait for cargaTerminada before they read its cards.
 */
#include "features/modules/inicio/ui/inicio_combustible_card.h"
#include "features/modules/resultados/ui/productividad_timeline_comparativo.h"
#include "features/operador/models/operador_modulo.h"
#include "features/operador/ui/inicio_metricas.h"
#include "features/operador/ui/mis_viajes_reglas.h"
#include "features/operador/ui/mis_viajes_screen.h"
#include "features/operador/ui/operador_periodo_button.h"

#include "core/time/clock.h"
#include "core/time/fecha_lima.h"
#include "fake_service.h"
#include "theme_test_support.h"
#include "test_main.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

// The data tables pass this list through QVariant, which needs its metatype. The macro specialises
// a global template, so it has to stay outside the namespaces.
Q_DECLARE_METATYPE(QList<ProductividadSecuenciaItem>)

namespace tst_operador_home {

using namespace mis_viajes;

namespace {

// Midnight in Lima, not UTC: midnight UTC is still the evening before in Lima and would shift
// range limits by a day.
QDateTime dia(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), zonaLima());
}

// A window over [ini, fin] with an optional stoppage.
ProductividadSecuenciaItem item(qint64 id, std::optional<QDate> ini, std::optional<QDate> fin,
                                std::optional<QDate> ps = std::nullopt, std::optional<QDate> pe = std::nullopt)
{
    ProductividadSecuenciaItem it;
    it.ventana.idServicio = id;
    // The same for all items, whatever their work dates, so a result that followed this field
    // instead of the work dates would stand out.
    it.ventana.fechaDesde = dia(2025, 1, 1);
    // A missing date stays missing. Given dates fall at 09:00, so the rules must count calendar
    // days: 30 January to 2 February is 72 hours but four days.
    auto at = [](std::optional<QDate> d) {
        return d ? std::optional<QDateTime>(QDateTime(*d, QTime(9, 0), zonaLima())) : std::nullopt;
    };
    it.ventana.fechaInicioTrabajo = at(ini);
    it.ventana.fechaFinTrabajo = at(fin);
    it.ventana.paralizacionDesde = at(ps);
    it.ventana.paralizacionHasta = at(pe);
    return it;
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// All the dates are the same day, so each window covers one day and two windows on different days
// make two days on route.
QJsonObject ventanaJson(qint64 id, const QString &dia)
{
    return {{"id_servicio", double(id)}, {"fecha_desde", dia},         {"fecha_hasta", dia},
            {"fecha_inicio_trabajo", dia}, {"fecha_fin_trabajo", dia}, {"inicio_clip", dia},
            {"fin_clip", dia},           {"completo_ok", false},        {"etiqueta", QStringLiteral("S-%1").arg(id)}};
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the test of
// the same name, and init and cleanup run around each row.
class TstOperadorHome : public QObject
{
    Q_OBJECT

private:
    // 17:00 UTC is noon in Lima, so the date is 20 June in both zones.
    ManualClock m_clock{QDateTime(QDate(2025, 6, 20), QTime(17, 0), Qt::UTC)};
    std::unique_ptr<FakeService> m_fake;

    MisViajesDeps deps() const
    {
        // The inner lambda is a coroutine called at once, and its closure is a temporary. It
        // captures nothing, so the task stays valid after the closure is gone. The base URL is
        // read from m_fake, so init must have run.
        return {m_fake->baseUrl(), [] { return []() -> QCoro::Task<QString> { co_return "tok"; }(); },
                [] { return QString(); }, std::chrono::seconds(5)};
    }

    // A driver with two trips in June; `ventanas` answers the windows route.
    void servicio(FakeService::Handler ventanas)
    {
        // Only the first trip carries a weight, so the total expected on the home is 12345 kg,
        // shown as 12.3 t.
        const QJsonArray trips{QJsonObject{{"id_servicio", 1}, {"id_organizacion", 1}, {"fecha_servicio", "2025-06-02"},
                                           {"peso_neto_kg", 12345}},
                               QJsonObject{{"id_servicio", 2}, {"id_organizacion", 1}, {"fecha_servicio", "2025-06-05"}}};
        m_fake->onPages("GET", "/api/auth/servicios/", {FakeResponse::json(200, json({{"items", trips}}))});
        m_fake->onPages("GET", "/api/auth/ejecutoras/", {FakeResponse::json(200, "{\"items\":[]}")});
        m_fake->onPages("GET", "/api/auth/economicos/", {FakeResponse::json(200, "{\"items\":[]}")});
        // The answer ignores the query, so any month asked for gets the same single expense of
        // 320.
        m_fake->on("GET", "/api/auth/pagos/gastos",
                   FakeResponse::json(200, R"([{"id_servicio":1,"economico_generica":"Combustible","monto_total":320}])"));
        m_fake->on("GET", "/api/auth/resultados/productividad/ventanas", std::move(ventanas));
    }

private slots:
    void init()
    {
        setAppClock(&m_clock);
        m_fake = std::make_unique<FakeService>();
    }
    // Screens are locals of the tests, so they are gone before the service is dropped here.
    // Clearing the clock keeps the application from holding a pointer to this object's member.
    void cleanup()
    {
        m_fake.reset();
        setAppClock(nullptr);
    }

    void modulos()
    {
        QCOMPARE(operadorModulos().size(), 5);
        // The positions matter here: the work bar's order is part of what is checked, not just its
        // content.
        QCOMPARE(operadorModulosBarraTrabajo().at(0).id, QStringLiteral("oper_ticket"));
        QCOMPARE(operadorModulosBarraTrabajo().at(2).id, QStringLiteral("oper_comprobantes"));
        QVERIFY(esModuloOperador("oper_gasto"));
        // Ids match by exact case, and ids of other modules are refused rather than mapped to a
        // default.
        QVERIFY(!esModuloOperador("Oper_gasto"));
        QVERIFY(!esModuloOperador("fact_facturar"));
        QCOMPARE(operadorModuloPorId("configuracion")->label, QStringLiteral("Ajustes"));
        QVERIFY(!operadorModuloPorId("fina_pagos"));
    }

    // Values in each row follow the order of the columns and must have exactly their types;
    // QList{item(...)} deduces the list type declared for the first column.
    void dias_data()
    {
        QTest::addColumn<QList<ProductividadSecuenciaItem>>("items");
        QTest::addColumn<QDateTime>("desde");
        QTest::addColumn<QDateTime>("hasta");
        QTest::addColumn<int>("dias");
        const QDateTime ene = dia(2025, 1, 1);
        const QDateTime mar = dia(2025, 3, 31);
        // 30 and 31 January plus 1 and 2 February: both ends count, which gives 4.
        QTest::newRow("January trip into February counts its February days")
            << QList{item(1, QDate(2025, 1, 30), QDate(2025, 2, 2))} << ene << mar << 4;
        // The two December days fall before the range, leaving 1 and 2 January.
        QTest::newRow("clipped to the range")
            << QList{item(1, QDate(2024, 12, 30), QDate(2025, 1, 2))} << ene << mar << 2;
        // Five days and three days make eight, but 4 and 5 January belong to both trips, so the
        // result is 6.
        QTest::newRow("shared days count once")
            << QList{item(1, QDate(2025, 1, 1), QDate(2025, 1, 5)), item(2, QDate(2025, 1, 4), QDate(2025, 1, 6))}
            << ene << mar << 6;
        // The stoppage also counts both its ends: ten days less 3, 4 and 5 January leaves 7.
        QTest::newRow("stoppage left out")
            << QList{item(1, QDate(2025, 1, 1), QDate(2025, 1, 10), QDate(2025, 1, 3), QDate(2025, 1, 5))} << ene
            << mar << 7;
        // A stoppage without an end has no known length, so all ten days stay.
        QTest::newRow("one stoppage date is ignored")
            << QList{item(1, QDate(2025, 1, 1), QDate(2025, 1, 10), QDate(2025, 1, 3), std::nullopt)} << ene << mar
            << 10;
        // An open trip is not counted up to today or to the end of the range.
        QTest::newRow("no work end adds nothing") << QList{item(1, QDate(2025, 1, 1), std::nullopt)} << ene << mar << 0;
        QTest::newRow("outside the range") << QList{item(1, QDate(2025, 5, 1), QDate(2025, 5, 3))} << ene << mar << 0;
    }
    void dias()
    {
        QFETCH(QList<ProductividadSecuenciaItem>, items);
        QFETCH(QDateTime, desde);
        QFETCH(QDateTime, hasta);
        QFETCH(int, dias);
        QCOMPARE(diasEnRutaEnPeriodo(items, desde, hasta), dias);
    }

    void pesos_data()
    {
        QTest::addColumn<QString>("kg");
        QTest::addColumn<QString>("texto");
        QTest::newRow("zero") << "0" << "—";
        QTest::newRow("negative") << "-3" << "—";
        QTest::newRow("whole kg") << "850" << "850 kg";
        QTest::newRow("half kg") << "850.5" << "850.5 kg";
        // 12.345 t keeps one decimal while 2.5 t below is padded to two, so the precision depends
        // on the size of the weight.
        QTest::newRow("tons with one decimal") << "12345" << "12.3 t";
        QTest::newRow("tons with two decimals") << "2500" << "2.50 t";
        QTest::newRow("exactly a ton") << "1000" << "1.00 t";
    }
    void pesos()
    {
        QFETCH(QString, kg);
        QFETCH(QString, texto);
        // The parsed value is dereferenced directly, so every kg text in the table must be a valid
        // decimal.
        QCOMPARE(peso(*Decimal::fromString(kg)), texto);
    }

    void dominios_data()
    {
        QTest::addColumn<MesesSeleccion>("elegidos");
        QTest::addColumn<QStringList>("datos");
        QTest::addColumn<QDate>("desde");
        QTest::addColumn<QDate>("hasta");
        // The order of the choice does not matter, and the range is continuous: February lies
        // inside it although it was not chosen.
        QTest::newRow("January and March") << MesesSeleccion(QStringList{"2025-03", "2025-01"}) << QStringList{}
                                           << QDate(2025, 1, 1) << QDate(2025, 3, 31);
        // With no choice made, the range runs from the first day of the earliest month in the data
        // to the last day of the latest.
        QTest::newRow("all months: the data's") << MesesSeleccion() << QStringList{"2024-11", "2025-02"}
                                                << QDate(2024, 11, 1) << QDate(2025, 2, 28);
        // With neither a choice nor data, the range falls back to the month of the date passed as
        // today.
        QTest::newRow("nothing: this month") << MesesSeleccion() << QStringList{} << QDate(2025, 6, 1)
                                             << QDate(2025, 6, 30);
        QTest::newRow("a month out of range is left out") << MesesSeleccion(QStringList{"2025-13", "2025-04"})
                                                          << QStringList{} << QDate(2025, 4, 1) << QDate(2025, 4, 30);
        // Text in another format is dropped, which leaves no data months and leads to the same
        // fallback.
        QTest::newRow("a trip date not YYYY-MM") << MesesSeleccion() << QStringList{"14/03/2025"} << QDate(2025, 6, 1)
                                                 << QDate(2025, 6, 30);
    }
    void dominios()
    {
        QFETCH(MesesSeleccion, elegidos);
        QFETCH(QStringList, datos);
        QFETCH(QDate, desde);
        QFETCH(QDate, hasta);
        // Today is passed in, so the result does not hang on the application clock. Both limits
        // are compared as Lima dates, so their time of day is not checked.
        const auto [d, h] = dominio(elegidos, datos, QDate(2025, 6, 20));
        QCOMPARE(fechaLima(d), desde);
        QCOMPARE(fechaLima(h), hasta);
    }

    void ancla()
    {
        // The anchor is the latest chosen month, wherever it stands in the list; without a choice
        // it is today's month.
        QCOMPARE(mesAncla(QStringList{"2025-01", "2025-03", "2025-02"}, QDate(2025, 6, 20)), QStringLiteral("2025-03"));
        QCOMPARE(mesAncla(std::nullopt, QDate(2025, 6, 20)), QStringLiteral("2025-06"));
    }

    void servicioDeVentana()
    {
        ProductividadVentana v = item(4, QDate(2025, 6, 3), QDate(2025, 6, 4)).ventana;
        v.etiqueta = "V-4";
        v.completoOk = true;
        v.estadoRemitente = "completo";
        // The carrier's state was left unset and becomes "pendiente", while completoOk yields the
        // operational "completo". The service date must be the work start, 3 June, not the 1
        // January that item puts in fechaDesde.
        const Servicio s = servicioDe(v, Decimal::fromInteger(900));
        QCOMPARE(s.idServicio, 4);
        QCOMPARE(s.codigo, QStringLiteral("V-4"));
        QCOMPARE(s.estadoRemitente, QStringLiteral("completo"));
        QCOMPARE(s.estadoTransportista, QStringLiteral("pendiente"));
        QCOMPARE(s.estadoServicioOperativo, QStringLiteral("completo"));
        QCOMPARE(s.fechaServicio, QDate(2025, 6, 3));
        QCOMPARE(s.pesoNetoKg, 900.0);
    }

    void periodoBoton_data()
    {
        QTest::addColumn<MesesSeleccion>("meses");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("ventana");
        QTest::addColumn<int>("alto");
        QTest::newRow("none, wide") << MesesSeleccion() << "Todos los meses" << 1000 << 48;
        // An empty list reads the same as no selection at all.
        QTest::newRow("empty, narrow") << MesesSeleccion(QStringList{}) << "Todos los meses" << 500 << 52;
        QTest::newRow("one month") << MesesSeleccion(QStringList{"2025-09"}) << "Septiembre 2025" << 1000 << 48;
        QTest::newRow("three months") << MesesSeleccion(QStringList{"2025-01", "2025-02", "2025-03"}) << "3 meses"
                                      << 500 << 52;
    }
    void periodoBoton()
    {
        QFETCH(MesesSeleccion, meses);
        QFETCH(QString, texto);
        QFETCH(int, ventana);
        QFETCH(int, alto);
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        int pulsado = 0;
        // Adding the button to the layout makes the window its parent, so the window deletes it.
        auto *b = new OperadorPeriodoButton(meses, [&pulsado] { ++pulsado; });
        // The stretch takes the spare width, so the button keeps its own width and can be
        // measured.
        layout->addStretch(1);
        layout->addWidget(b);
        window.resize(ventana, 100);
        window.show();
        // Sizes are read only after the window is exposed, when the layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(b->etiqueta(), texto);
        QCOMPARE(b->height(), alto);
        // From 720 pixels up the button has the filter bar's width; below that it must be
        // narrower.
        if (ventana >= 720)
            QCOMPARE(b->width(), KorvanTheme::periodFilterBarButtonWidth(b));
        else
            QVERIFY(b->width() < KorvanTheme::periodFilterBarButtonWidth(b));
        b->click();
        QCOMPARE(pulsado, 1);
    }

    // The home shows the latest pair only: a slower, older answer changes nothing.
    void homeDejaElParViejo()
    {
        int llamadas = 0;
        servicio([&llamadas](const FakeRequest &) {
            ++llamadas;
            if (llamadas == 1) // the first load's answer comes last
                return FakeResponse::json(200, json({{"items", QJsonArray{ventanaJson(1, "2025-06-02")}}})).heldBack();
            return FakeResponse::json(
                200, json({{"items", QJsonArray{ventanaJson(1, "2025-06-02"), ventanaJson(2, "2025-06-05")}}}));
        });
        MisViajesScreen screen(deps());
        QSignalSpy terminadas(&screen, &MisViajesScreen::cargaTerminada);
        screen.resize(700, 900);
        screen.show();
        QVERIFY(screen.cargando());
        // The first request must have reached the service before reloading. Otherwise the second
        // load could be the one counted as call 1 and held back.
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->heldCount(), 1, 10000);
        screen.recargar();
        // Two loads were started but only one end is reported, as the replaced load must stay
        // silent.
        QTRY_COMPARE_WITH_TIMEOUT(terminadas.size(), 1, 10000);
        QCOMPARE(screen.metricas()->valorTexto(0), QStringLiteral("2"));
        QCOMPARE(screen.metricas()->valorTexto(1), QStringLiteral("2"));
        QCOMPARE(screen.metricas()->valorTexto(2), QStringLiteral("12.3 t"));
        // The held answer has one window and the newer one has two, so two rows show which answer
        // was drawn.
        QCOMPARE(screen.timeline()->filas().size(), 2);
        QCOMPARE(screen.combustibleCard()->puntos().last().monto, Decimal::fromInteger(320));
        QVERIFY(screen.combustibleNota()->isHidden());
        m_fake->releaseHeld();
        // Nothing is expected to happen, so there is no signal to wait for; the pause gives the
        // late answer time to arrive and do harm.
        QTest::qWait(300);
        QCOMPARE(screen.metricas()->valorTexto(0), QStringLiteral("2"));
        QCOMPARE(terminadas.size(), 1);
        test_support::saveSnapshotsInThemes(&screen, "operador_inicio", {390, 700, 1280}, 900);
    }

    // Back from the background reloads; a focus change between windows does not.
    void homeRecargaAlVolver()
    {
        int llamadas = 0;
        servicio([&llamadas](const FakeRequest &) {
            ++llamadas;
            // The trips route still returns two trips, one with a weight. With no windows the home
            // must nevertheless show its empty text and a dash for the weight.
            return FakeResponse::json(200, json({{"items", QJsonArray{}}}));
        });
        MisViajesScreen screen(deps());
        QSignalSpy terminadas(&screen, &MisViajesScreen::cargaTerminada);
        screen.show();
        QTRY_COMPARE_WITH_TIMEOUT(terminadas.size(), 1, 10000);
        QCOMPARE(llamadas, 1);
        QVERIFY(screen.findChild<QLabel *>("MisViajesSinViajes")->isVisible());
        QCOMPARE(screen.metricas()->valorTexto(2), QStringLiteral("—"));

        // The state signals are emitted by hand. What the screen has to tell apart is the state
        // that came before Active: Inactive must not reload, Hidden must.
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        QTest::qWait(200);
        QCOMPARE(terminadas.size(), 1);

        emit qApp->applicationStateChanged(Qt::ApplicationHidden);
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE_WITH_TIMEOUT(terminadas.size(), 2, 10000);
        QCOMPARE(llamadas, 2);

        // F5 reloads too.
        screen.activateWindow();
        // The key is sent once the window is active and the screen has the focus, so the result
        // does not depend on which widget held it before.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        screen.setFocus();
        QTest::keyClick(&screen, Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(terminadas.size(), 3, 10000);
    }

    // Failed trips show the home's text; failed fuel shows the card's failure, not zeros.
    void homeFallos()
    {
        m_fake->onPages("GET", "/api/auth/servicios/", {FakeResponse::json(500, "{}")});
        m_fake->onPages("GET", "/api/auth/economicos/", {FakeResponse::json(200, "{\"items\":[]}")});
        // Expenses answer with success and an empty list, so the card's failure checked below does
        // not come from this route.
        m_fake->on("GET", "/api/auth/pagos/gastos", FakeResponse::json(200, "[]"));
        MisViajesScreen screen(deps());
        QSignalSpy terminadas(&screen, &MisViajesScreen::cargaTerminada);
        screen.resize(700, 700);
        screen.show();
        // The end of a load is also signalled when it fails, so waiting on it works here too.
        QTRY_COMPARE_WITH_TIMEOUT(terminadas.size(), 1, 10000);
        QVERIFY(screen.fallo());
        QCOMPARE(screen.textoEstado(), QStringLiteral("No se pudieron cargar tus viajes."));
        QVERIFY(screen.combustibleCard()->failed());
        // A failed card holds no points at all, which keeps it distinct from months with no
        // spending.
        QVERIFY(screen.combustibleCard()->puntos().isEmpty());
    }

    // A month whose expenses filled the 1,000-row answer says so under the card.
    void homePrimeros1000()
    {
        servicio([](const FakeRequest &) { return FakeResponse::json(200, "{\"items\":[]}"); });
        // This has to follow servicio, which registers the same route with its single expense; the
        // later handler is the one that must answer.
        m_fake->on("GET", "/api/auth/pagos/gastos", [](const FakeRequest &r) {
            QJsonArray filas;
            // Only the clock's current month is full. Other months get an empty list, so the last
            // point on the card belongs to June.
            if (QUrlQuery(r.query).queryItemValue("mes") == "2025-06") {
                for (int i = 0; i < 1000; ++i)
                    filas.append(QJsonObject{{"economico_generica", "Combustible"}, {"monto_total", 2}});
            }
            return FakeResponse::json(200, QJsonDocument(filas).toJson(QJsonDocument::Compact));
        });
        MisViajesScreen screen(deps());
        QSignalSpy terminadas(&screen, &MisViajesScreen::cargaTerminada);
        screen.resize(390, 900);
        screen.show();
        QTRY_COMPARE_WITH_TIMEOUT(terminadas.size(), 1, 10000);
        QVERIFY(screen.combustibleNota()->isVisible());
        QVERIFY2(screen.combustibleNota()->text().contains("primeros 1000"), qPrintable(screen.combustibleNota()->text()));
        // 1000 rows of 2 each add up to 2000: the rows received are still summed although the note
        // says there may be more.
        QCOMPARE(screen.combustibleCard()->puntos().last().monto, Decimal::fromInteger(2000));
        test_support::saveSnapshotsInThemes(&screen, "operador_inicio_primeros1000", {390}, 900);
    }
};

} // namespace tst_operador_home


using tst_operador_home::TstOperadorHome;
// Generates the program's main for this class. The moc output is included after it because a
// Q_OBJECT class defined in a .cpp needs its meta-object code in the same unit.
KORVAN_UI_TEST_MAIN(TstOperadorHome)
#include "tst_operador_home.moc"
