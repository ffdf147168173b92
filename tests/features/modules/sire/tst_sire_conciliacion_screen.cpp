/*
 * Drives the real reconciliation screen with mouse and keyboard against a fake HTTP service, then
 * checks its widgets, its state and the requests it sent. Banco holds the service, the repository
 * and the answers; Fixture builds a visible screen on top of it for a fixed month and waits for
 * the first load. The JSON builders make rows whose state, amount and payment depend only on their
 * index, so the expected counts can be worked out by hand. Loads and operations are asynchronous,
 * so assertions on them must follow a wait.
 */
#include "features/modules/sire/ui/sire_conciliacion_screen.h"
#include "features/modules/sire/ui/sire_conciliacion_tabla.h"

#include "sire_libro_fixture.h"

#include "features/general/ui/expandable_search_toolbar.h"
#include "widgets/module_sheet_buttons.h"

#include "theme_test_support.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include "test_main.h"

namespace tst_sire_conciliacion_screen {

using namespace sire_test;
using namespace test_support;

namespace {

// The state cycles every six rows by index: 2 is solo_sunat, 3 diferencia_montos, 4 compensado_nc.
// The screen test addresses table rows by these indexes, so reordering the list breaks it.
QJsonObject item(int i)
{
    static const QStringList estados{"ok", "solo_local", "solo_sunat", "diferencia_montos", "compensado_nc", "ok"};
    const QString estado = estados.at(i % estados.size());
    QJsonObject o{{"estado_match", estado}, {"tipo_comprobante", "01"}, {"serie", "F001"},
                  {"numero", QString::number(1000 + i)}, {"fecha_emision", QString("2026-03-%1").arg(i % 28 + 1, 2, 10, QChar('0'))},
                  {"ruc_contraparte", "2060000000" + QString::number(i % 10)}, {"razon_social", "Transportes Ñandú S.A.C."},
                  {"monto_base_local", 1000 + i}, {"monto_base_sunat", 1000 + i}, {"monto_igv_local", 180},
                  {"monto_igv_sunat", 180}, {"monto_total_local", 1180 + i}, {"monto_total_sunat", 1180 + i},
                  {"motivo", "Revisar montos"}};
    // Moves the SUNAT base by 0.02, enough to be marked: item 3 has 1003 in the book and 1003.02
    // in SUNAT. The totals stay equal, so they must not be marked.
    if (estado == "diferencia_montos")
        o.insert("monto_base_sunat", 1000.02 + i);
    return o;
}

// The IGV is the part contained in a total that includes 18%: a total of 118 would give 18. When
// medio is false the medio_pago key is absent altogether.
QJsonObject compra(int i, double total, const QString &moneda, bool medio)
{
    QJsonObject o{{"row_crc", "b" + QString::number(i)}, {"tipo", "01"}, {"serie", "F010"}, {"numero", QString::number(i)},
                  {"fecha_emision", QString("2026-03-%1").arg(i % 28 + 1, 2, 10, QChar('0'))},
                  {"razon_social_proveedor", "Grifo El Camión E.I.R.L."}, {"moneda", moneda}, {"total", total},
                  {"igv", total * 0.18 / 1.18}};
    if (medio)
        o.insert("medio_pago", QJsonObject{{"banco", "BCP"}, {"numero_operacion", "OP-" + QString::number(i)}});
    return o;
}

// A screen over the fake service; its picker answers what the test says.
class Pantalla : public SireConciliacionScreen
{
public:
    using SireConciliacionScreen::SireConciliacionScreen;
    // The answer is given at once, inside the picker call, without opening a dialog. It stays in
    // place until replaced, so call this before each abrirPeriodo() that needs another month.
    void responderPicker(QString mes)
    {
        setPeriodoPicker([mes](QWidget *, const MesesSeleccion &, std::function<void(const MesesSeleccion &)> elegido) {
            elegido(MesesSeleccion(QStringList{mes}));
        });
    }
};

// The route handlers capture this and read fase, nItems and interna at each request, so a test can
// change them after construction and the next answer follows. For the same reason the object must
// stay at one address.
struct Banco
{
    Banco()
    {
        TokenProvider getToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
        OrgIdProvider getOrg = [] { return QStringLiteral("12"); };
        // The repository is given short deadlines and the fake's base URL, so its calls reach the
        // local routes registered below.
        repo = std::make_unique<ContabilidadRepository>(std::make_unique<ContabilidadApi>(
            fake.baseUrl(), std::move(getToken), std::move(getOrg), plazosCortos(), kTechoPrueba));
        QList<QJsonObject> compras;
        // Every fourth purchase is 1999.99, just under the PEN limit, which leaves 30 of 40 above
        // it. Of those, 10 have a payment and 20 do not; row 5, the only USD one, is among the 20,
        // so the risk covers two currencies.
        for (int i = 0; i < 40; ++i)
            compras << compra(i, i % 4 == 0 ? 1999.99 : 2500 + i, i == 5 ? "USD" : "PEN", i % 3 == 0);
        fake.on("GET", kRaiz + "compras", FakeResponse::json(200, listado(compras)));
        fake.on("GET", kRaiz + "ventas", FakeResponse::json(200, listado({QJsonObject{{"row_crc", "v1"}}})));
        fake.on("GET", kRaiz + "conciliacion/comprobantes", FakeResponse::json(200, listado({})));
        // Both books get the same answers, and the handlers share one phase and one mode, so a
        // change in Banco affects purchases and sales alike.
        for (const QString &libro : {QStringLiteral("compras"), QStringLiteral("ventas")}) {
            fake.on("GET", kRaiz + libro + "/propuesta", FakeResponse::json(200, listado({QJsonObject{{"id", 1}}})));
            fake.on("GET", kRaiz + libro + "/fase", [this](const FakeRequest &) {
                return FakeResponse::json(200, compacto(QJsonObject{{"fase", fase}}));
            });
            fake.on("GET", kRaiz + libro + "/conciliacion/cierre",
                    FakeResponse::json(200, compacto(QJsonObject{{"cerrado", false}, {"puede_cerrar", true},
                                                                 {"estado", "listo_para_cierre"}})));
            fake.on("GET", kRaiz + libro + "/conciliacion", [this](const FakeRequest &) {
                QJsonArray items;
                for (int i = 0; i < nItems; ++i)
                    items.append(item(i));
                QJsonObject resumen{{"accion_sugerida", "aceptar"}, {"ticket_operacion", "T9"}};
                // The totals contrast is sent only with the mode off. Its differences are book
                // minus SUNAT: 1000 - 1200.5 = -200.5 and 180 - 216.09 = -36.09. One SUNAT amount
                // is text with a thousands comma, so the screen has to cope with that form too.
                if (!interna)
                    resumen.insert("resumen_json",
                                   QJsonObject{{"conciliacion_interna", false},
                                               {"contraste_totales", QJsonObject{{"origen_sunat", "sunat_resumen_535"}, {"cuadra", false},
                                                                                 {"libro_base", 1000}, {"sunat_base", "1,200.5"},
                                                                                 {"diff_base", -200.5}, {"libro_igv", 180},
                                                                                 {"sunat_igv", 216.09}, {"diff_igv", -36.09}}}});
                return FakeResponse::json(200, compacto(QJsonObject{
                    {"resumen", resumen}, {"items", items},
                    {"ultima_operacion", QJsonObject{{"operacion", "aceptar"}, {"ticket", "T9"}, {"estado_ticket", "EN PROCESO"},
                                                     {"created_at", "2026-03-30T10:15:00"}}}}));
            });
            fake.on("POST", kRaiz + libro + "/conciliacion/comparar", FakeResponse::json(200, R"({"ok":true})"));
        }
        // Accepting is answered for purchases only; a test that accepts the sales proposal needs
        // its own route first.
        fake.on("POST", kRaiz + "compras/conciliacion/aceptar",
                FakeResponse::json(200, compacto(QJsonObject{{"ok", true}, {"ticket", "T10"}})));
    }

    // The path must match exactly, so counting "compras" does not include "compras/propuesta" or
    // the other routes beneath it.
    int contar(const QString &metodo, const QString &ruta) const
    {
        int n = 0;
        for (const FakeRequest &r : fake.requests())
            if (r.method == metodo.toLatin1() && r.path == kRaiz + ruta)
                ++n;
        return n;
    }

    // Declared before repo, so it is destroyed after it and the service outlives its client.
    FakeService fake;
    std::unique_ptr<ContabilidadRepository> repo;
    FinanzasPeriodoStore periodos;
    QString fase = QStringLiteral("propuesta");
    int nItems = 40;
    bool interna = true;
};

// banco is declared before screen because the screen keeps using the repository and the period
// store; members are destroyed in reverse, so the screen goes first.
struct Fixture
{
    Fixture(int ancho = 1280)
    {
        // The month has to be stored before the screen is built, since the first load starts from
        // it.
        banco.periodos.setMesPara(SireConciliacionScreen::kModulo, QStringLiteral("2026-03"));
        screen = std::make_unique<Pantalla>(*banco.repo, &banco.periodos, nullptr);
        // Replaces the confirmation dialog: each question is recorded as "title | text" and
        // answered with responder, which is false at first, so confirmed actions are refused until
        // a test allows them.
        screen->setConfirmador([this](QString titulo, QString texto) -> QCoro::Task<bool> {
            preguntas << titulo + " | " + texto;
            co_return responder;
        });
        screen->resize(ancho, 1500);
        screen->show();
        esperarCarga();
    }
    SireConciliacionState &state() const { return screen->state(); }
    // A failed QVERIFY in a helper returns only from the helper. The test is marked as failed, but
    // its remaining lines still run.
    void esperarCarga() const
    {
        QVERIFY(QTest::qWaitFor([this] { return state().paso1Completado() && !state().cargando(); }, 5000));
    }
    // Waits for both a summary and the end of the comparison, then processes pending events so the
    // widgets have caught up before the caller checks them. This suits the purchases and sales
    // tabs; the bancarización test clicks the button itself.
    void comparar() const
    {
        QTest::mouseClick(screen->botonComparar(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return state().resumenActual().has_value() && !state().comparando(); }, 5000));
        QCoreApplication::processEvents();
    }

    Banco banco;
    std::unique_ptr<Pantalla> screen;
    QStringList preguntas;
    bool responder = false;
};

} // namespace

class TstSireConciliacionScreen : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function, so every test starts from the same theme.
    void init() { useTheme(false); }

    void cadaPestanaCargaUnaVezYElSelectorRecargaLaActual()
    {
        Fixture f;
        // The store keeps "2026-03" while the state holds the period without the dash.
        QCOMPARE(f.state().periodo(), QStringLiteral("202603"));
        QCOMPARE(f.banco.contar("GET", "compras"), 1);
        QCOMPARE(f.screen->textoVacio()->text(),
                 QStringLiteral("Datos listos. Presiona \"Comparar y ver resultado\" para ver el resultado de la validación."));
        saveSnapshotsInThemes(f.screen.get(), "sire_conciliacion_cargada", {390, 700, 1280}, 900);

        QTest::mouseClick(f.screen->tabs().at(1), Qt::LeftButton);
        f.esperarCarga();
        QCOMPARE(f.banco.contar("GET", "ventas"), 1);
        // A loaded tab is shown again without a request; the selected one does nothing.
        QTest::mouseClick(f.screen->tabs().at(0), Qt::LeftButton);
        QTest::mouseClick(f.screen->tabs().at(0), Qt::LeftButton);
        // Nothing should be sent, so there is no event to wait for; the pause gives an unwanted
        // request time to show up in the count.
        QTest::qWait(50);
        QCOMPARE(f.banco.contar("GET", "compras"), 1);
        QCOMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>("compras"));

        // A month from the picker: only the current tab loads, the month is kept.
        f.screen->responderPicker("2026-02");
        f.screen->abrirPeriodo();
        f.esperarCarga();
        QCOMPARE(f.state().periodo(), QStringLiteral("202602"));
        QCOMPARE(f.banco.periodos.mesYyyyMmRequeridoPara(SireConciliacionScreen::kModulo), QStringLiteral("2026-02"));
        // Purchases were loaded once per month, hence 2, while sales stay at 1 because that tab
        // was not on screen.
        QCOMPARE(f.banco.contar("GET", "compras"), 2);
        QCOMPARE(f.banco.contar("GET", "ventas"), 1);
        // Not a month: nothing changes, nothing loads.
        f.screen->responderPicker("2026-13");
        f.screen->abrirPeriodo();
        QTest::qWait(50);
        QCOMPARE(f.state().periodo(), QStringLiteral("202602"));
        QCOMPARE(f.banco.contar("GET", "compras"), 2);
    }

    void pestanasEstrechasSoloEtiquetanLaElegida()
    {
        // At 420 pixels only the chosen tab keeps its text. The others must still be identifiable,
        // by tooltip here, and the compare button by its accessible name.
        Fixture f(420);
        QCOMPARE(f.screen->tabs().at(0)->text().isEmpty(), false);
        QVERIFY(f.screen->tabs().at(1)->text().isEmpty());
        QCOMPARE(f.screen->tabs().at(1)->toolTip(), QStringLiteral("Ventas"));
        QCOMPARE(f.screen->botonComparar()->accessibleName(), QStringLiteral("Comparar"));
        // The chosen tab's label whole, the longest one too.
        QTest::mouseClick(f.screen->tabs().at(2), Qt::LeftButton);
        // Retries because the label is not required to be in place as soon as the click returns.
        QTRY_COMPARE(f.screen->tabs().at(2)->text(), QStringLiteral("Bancarización"));
        QVERIFY(f.screen->tabs().at(0)->text().isEmpty());
    }

    void resultadoTablaTarjetasYAccionConfirmada()
    {
        Fixture f;
        f.comparar();
        SireConciliacionTabla *tabla = f.screen->tablaActual();
        QVERIFY(tabla->isVisible());
        SireConciliacionModelo *m = tabla->modelo();
        // The service returned 40 items and the default limit shows 25.
        QCOMPARE(m->rowCount(), 25);
        QCOMPARE(f.screen->conteoFilas()->text(), QStringLiteral("25 filas"));
        // The cards count what the table shows.
        int suma = 0;
        for (SireTarjetaResumen *c : f.screen->tarjetas())
            suma += c->conteo()->text().toInt();
        QCOMPARE(suma, 25);
        QCOMPARE(f.screen->tarjetas().at(0)->etiqueta()->accessibleName(), QStringLiteral("Listos para Aceptar"));
        // solo_sunat: no book side; diferencia_montos: both base cells marked, two decimals, no grouping.
        QCOMPARE(m->cellText(2, SireConciliacionModelo::baseLocal), QStringLiteral("—"));
        QCOMPARE(m->cell(2, SireConciliacionModelo::origen, SireConciliacionModelo::iconosRole).toString(), QStringLiteral("cloud"));
        QCOMPARE(m->cellText(3, SireConciliacionModelo::baseLocal), QStringLiteral("1003.00"));
        QVERIFY(m->cell(3, SireConciliacionModelo::baseSunat, SireConciliacionModelo::marcadoRole).toBool());
        QVERIFY(!m->cell(3, SireConciliacionModelo::totalSunat, SireConciliacionModelo::marcadoRole).toBool());
        QCOMPARE(m->cell(4, SireConciliacionModelo::origen, SireConciliacionModelo::iconosRole).toString(), QStringLiteral("link"));
        saveSnapshotsInThemes(f.screen.get(), "sire_conciliacion_resultado", {390, 700, 1280}, 2200);

        // "Mostrar todos" and a search.
        f.state().setLimitFilas(0);
        QCOMPARE(m->rowCount(), 40);
        // Numbers run from 1000 to 1039, so this text fits only the last item, which lies beyond
        // the first 25.
        QTest::keyClicks(f.screen->toolbar()->controller(), "1039");
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->cellText(0, SireConciliacionModelo::numero), QStringLiteral("1039"));
        f.state().setBusqueda(QString());

        QList<BusyIconButton *> acciones = f.screen->acciones();
        QVERIFY(acciones.at(0)->isVisible());
        QCOMPARE(f.screen->tituloDecision()->text(), f.state().tituloDecisionPeriodo());
        // Cancelled: nothing is sent.
        QTest::mouseClick(acciones.at(0), Qt::LeftButton);
        // The confirmation runs as a coroutine, so the question may be recorded after the click
        // returns.
        QTRY_COMPARE(f.preguntas.size(), 1);
        QVERIFY(f.preguntas.at(0).startsWith("Aceptar propuesta | Se aceptará la propuesta SUNAT de este período.\n\nEn SUNAT"));
        QTest::qWait(50);
        QCOMPARE(f.banco.contar("POST", "compras/conciliacion/aceptar"), 0);
        f.responder = true;
        QTest::mouseClick(acciones.at(0), Qt::LeftButton);
        QTRY_COMPARE(f.banco.contar("POST", "compras/conciliacion/aceptar"), 1);
        // Waits for the operation to end, so the fixture is not torn down while the screen is
        // still working on it.
        QTRY_VERIFY(!f.state().operando());
    }

    void cierreYUltimaOperacion()
    {
        Fixture f;
        f.comparar();
        QVERIFY(f.screen->filaCierre()->isVisible());
        // The service allows closing, but the button stays hidden until the switch is turned on by
        // hand.
        QVERIFY(!f.screen->botonCerrar()->isVisible());
        QTest::mouseClick(f.screen->switchCierre(), Qt::LeftButton);
        QVERIFY(f.screen->botonCerrar()->isVisible());
        QVERIFY(f.screen->bloqueUltimaOp()->isVisible());
        saveSnapshotsInThemes(f.screen.get(), "sire_conciliacion_cierre", {390, 700, 1280}, 2200);
    }

    void modoApagadoMuestraLaFranja()
    {
        Fixture f;
        // Must come before comparar(), because the handler reads the flag when the comparison
        // result is requested.
        f.banco.interna = false;
        f.comparar();
        QVERIFY(!f.state().conciliacionInterna());
        QVERIFY(f.screen->franjaTotales()->isVisible());
        QVERIFY(!f.screen->tablaActual()->isVisible());
        // The -200.5 sent as diff_base is shown with two decimals.
        QVERIFY(f.screen->franjaTotales()->findChild<QLabel *>("SireFranjaBase")->text().contains("Dif. -200.50"));
        saveSnapshotsInThemes(f.screen.get(), "sire_conciliacion_modo_apagado", {390, 700, 1280}, 1300);
    }

    void bancarizacionRiesgoPorMoneda()
    {
        Fixture f;
        QTest::mouseClick(f.screen->tabs().at(2), Qt::LeftButton);
        f.esperarCarga();
        QCOMPARE(KorvanExpertContext::instance().subpantalla(), std::optional<QString>("bancarizacion"));
        saveSnapshotsInThemes(f.screen.get(), "sire_conciliacion_bancarizacion_cargada", {390, 700, 1280}, 700);
        QTest::mouseClick(f.screen->botonComparar(), Qt::LeftButton);
        // Checked straight after the click, with no wait: this result comes from purchases already
        // loaded, unlike the other tabs, which ask the service to compare.
        QVERIFY(f.state().resultadoBancarizacionVisible());
        QTest::mouseClick(f.screen->botonRiesgo(), Qt::LeftButton);
        QVERIFY(f.screen->tarjetaRiesgo()->isVisible());
        // The USD row's IGV stays apart from the soles.
        QCOMPARE(f.screen->montoRiesgo()->text().count('\n'), 1);
        // 30 purchases exceed the limit, but the card counts only the 25 rows shown, in agreement
        // with the row label and the model below.
        QCOMPARE(f.screen->tarjetasBancarizacion().at(2)->conteo()->text(), QStringLiteral("25"));
        QCOMPARE(f.screen->conteoBancarizacion()->text(), QStringLiteral("25 filas"));
        SireBancarizacionModelo *m = f.screen->tablaBancarizacion()->modeloBancarizacion();
        QCOMPARE(m->rowCount(), 25);
        saveSnapshotsInThemes(f.screen.get(), "sire_conciliacion_bancarizacion", {390, 700, 1280}, 1900);
    }
};

KORVAN_UI_TEST_MAIN(TstSireConciliacionScreen)

} // namespace tst_sire_conciliacion_screen
#include "tst_sire_conciliacion_screen.moc"
