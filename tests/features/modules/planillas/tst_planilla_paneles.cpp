/*
 * Checks the rules and controllers behind the payroll panels: declaration boxes and exports,
 * search, benefit runs and the reconciliation of compensations. The first tests feed JSON straight
 * into the rule functions. The later ones build a fixture that chains a fake service, an API
 * client, a repository and a controller, then check both the controller's state and the requests
 * the service received. Answers may change between calls or be held back, which lets the tests
 * cover lost writes, repeated generation and overlapping loads.
 */
#include "features/modules/planillas/controllers/conciliacion_compensaciones.h"
#include "features/modules/planillas/controllers/planillas_controller.h"
#include "features/modules/planillas/domain/planilla_paneles_reglas.h"
#include "fake_service.h"
#include "manual_task.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_planilla_paneles {

using namespace std::chrono_literals;
using namespace test_support;
using namespace planilla_reglas;

namespace {

const QString kBeneficios = QStringLiteral("/api/auth/planillas/beneficios");

// A value that is not a list is written as an object, so a plain number or text would come out as
// {}.
QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// The raw text goes along with the parsed object because QJsonObject keeps its keys sorted. The
// order in which boxes were answered, such as 9999 before 0500, can only be read from the text.
DeclaracionPeriodo declaracion(const QByteArray &texto)
{
    return DeclaracionPeriodo::fromJson(QJsonDocument::fromJson(texto).object(), texto);
}

// One run as the service lists it. The tests vary its id, type, period and state; the summary is
// fixed.
QJsonObject proceso(int id, const QString &tipo, const QString &periodo, const QString &estado)
{
    return {{"id_proceso", id}, {"id_organizacion", 1}, {"tipo", tipo}, {"periodo_ref", periodo}, {"estado", estado},
            {"resumen_json", QJsonObject{{"trabajadores", 3}, {"total_a_pagar", 900}}}};
}

// The answer to a generate call: the run is in state generado for 202512 and has no lines.
QByteArray detalle(int id, const QString &tipo)
{
    return json(QJsonObject{{"proceso", proceso(id, tipo, "202512", "generado")}, {"lineas", QJsonArray()}});
}

// The chain used by the benefit tests. The limits can be shortened by a test that waits for a
// time-out.
struct Planillas
{
    explicit Planillas(PlanillasRepositoryLimites limites = {})
        : api(fake.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
              [] { return QStringLiteral("1"); })
        , repository(api, limites)
        , controller(repository)
    {
    }
    // The order of these members matters: they are built from top to bottom, the client needs the
    // fake's base URL, and each later member is given the one before it. Destruction runs the
    // other way, so the service goes last.
    FakeService fake;
    PlanillasApi api;
    PlanillasRepository repository;
    PlanillasController controller;
};

// The same chain for the reconciliation tests, ending in the state object that the panel shows.
struct Personal
{
    Personal()
        : api(fake.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
              [] { return QStringLiteral("1"); })
        , repository(api)
        , estado(repository)
    {
    }
    // As above, the service must stay first because api asks it for its URL during construction.
    FakeService fake;
    PersonalApi api;
    PersonalRepository repository;
    ConciliacionCompensaciones estado;
};

// Only the calculated payroll varies, so a test can tell from that number which period's answer is
// being shown.
QByteArray conciliacion(int planilla)
{
    return json(QJsonObject{{"planilla_calculada", planilla}, {"obligaciones_generadas", 1}, {"monto_pagado", 1},
                            {"brecha_planilla_obligaciones", 0}, {"brecha_obligaciones_pagado", 0}});
}

} // namespace

class TstPlanillaPaneles : public QObject
{
    Q_OBJECT
private slots:
    void afpLabels_data();
    void afpLabels();
    void boxGroupsInTheAnswersOrder();
    void exportsAndTheirNames();
    void searchNarrowsListsOnly();
    void compensationRows();
    void benefitTexts();
    void secondGenerarReusesTheOpenRun();
    void benefitCreateOutcomes_data();
    void benefitCreateOutcomes();
    void lostCloseReadsTheListAgain();
    void reconciliationShowsTheNewerPeriod();
    void reconciliationFailures();
    void historySync();
};

void TstPlanillaPaneles::afpLabels_data()
{
    QTest::addColumn<QString>("afp"); // "<none>" for absent
    QTest::addColumn<QString>("regimen");
    QTest::addColumn<QString>("label");
    // The regime decides first: a fund left over on an ONP worker is not shown. The last row shows
    // that the regime is compared with its capitals.
    QTest::newRow("ONP with a stored fund") << "PRIMA" << "ONP" << "—";
    QTest::newRow("small letters") << "prima" << "AFP" << "Prima";
    QTest::newRow("habitat") << "HABITAT" << "AFP" << "Hábitat";
    // The lookup ignores case but does not trim, so " prima" finds no label and is shown
    // unchanged. A text of blanks alone counts as absent.
    QTest::newRow("leading blank shown as stored") << " prima" << "AFP" << " prima";
    QTest::newRow("blank") << "  " << "AFP" << "—";
    QTest::newRow("absent") << "<none>" << "AFP" << "—";
    QTest::newRow("regime in small letters") << "PRIMA" << "afp" << "—";
}

void TstPlanillaPaneles::afpLabels()
{
    QFETCH(QString, afp);
    QFETCH(QString, regimen);
    QFETCH(QString, label);
    QCOMPARE(afpLabel(afp == "<none>" ? std::nullopt : std::optional<QString>(afp), regimen), label);
}

void TstPlanillaPaneles::boxGroupsInTheAnswersOrder()
{
    // The boxes are deliberately out of order. The groups have a fixed sequence, so INGRESOS comes
    // first although 0804 leads the answer. Inside a group the answer's order holds: 0121 before
    // 0201, and 9999 before 0500.
    const DeclaracionPeriodo d = declaracion(R"({"plame_0601": {"cantidad": 0, "totales_casillas":
        {"0804": 90, "9999": 1, "0121": 1000, "0607": 0, "0500": 2, "0201": 102.5}}})");
    const QList<GrupoCasillas> g = gruposCasillas(d.plame0601.totalesCasillas);
    QCOMPARE(g.size(), 4);
    QCOMPARE(g[0].titulo, QStringLiteral("INGRESOS"));
    QCOMPARE(g[0].filas.size(), 2);
    QCOMPARE(g[0].filas[0], (CasillaItem{"0121", "Remuneración básica", Decimal::fromInteger(1000), false}));
    QCOMPARE(g[0].filas[1].codigo, QStringLiteral("0201"));
    QCOMPARE(g[1].titulo, QStringLiteral("RETENCIONES / APORTE TRABAJADOR"));
    QCOMPARE(g[1].filas, (QList<CasillaItem>{{"0607", "ONP", Decimal(), false}})); // zero kept
    QCOMPARE(g[2].filas.first().etiqueta, QStringLiteral("EsSalud (aporte 9%)"));
    QCOMPARE(g[3].titulo, QStringLiteral("OTRAS CASILLAS"));
    QCOMPARE(g[3].filas.size(), 2);
    // A code without a known label is kept and named after its number, so no amount disappears
    // from the panel.
    QCOMPARE(g[3].filas[0].etiqueta, QStringLiteral("Casilla 9999"));
    QCOMPARE(g[3].filas[1].codigo, QStringLiteral("0500"));
    // Without boxes there are no groups, not a set of empty headings.
    QVERIFY(gruposCasillas({}).isEmpty());
}

void TstPlanillaPaneles::exportsAndTheirNames()
{
    // Without renta_4ta (and a text a_pagar): those buttons stay off.
    const QList<ExportDeclaracion> sin = exportsDeclaracion(declaracion(R"({"plame_0601": {"cantidad": 2}, "totales": {"a_pagar": "10"}})"));
    // All four exports are listed whatever the data holds, and in a fixed order, so the checks can
    // go by position.
    QCOMPARE(sin.size(), 4);
    QVERIFY(sin[0].habilitado);
    QVERIFY(!sin[1].habilitado);
    QVERIFY(!sin[2].habilitado);
    QVERIFY(!sin[3].habilitado);
    const QList<ExportDeclaracion> con = exportsDeclaracion(
        declaracion(R"({"renta_4ta": {"cantidad": 1}, "locacion": {"cantidad": 3}, "totales": {"a_pagar": 0.01}})"));
    // This answer has no plame_0601 block, and a missing block counts as nothing to export.
    QVERIFY(!con[0].habilitado);
    // The bank file depends on the amount to pay being above zero; 0.01 is enough, and the last
    // check shows that -5 is not.
    QVERIFY(con[1].habilitado && con[2].habilitado && con[3].habilitado);
    QCOMPARE(con[0].nombreArchivo("202505"), QStringLiteral("plame_0601_202505.txt"));
    QCOMPARE(con[1].nombreArchivo("202505"), QStringLiteral("renta_4ta_202505.csv"));
    QCOMPARE(con[2].nombreArchivo("202505"), QStringLiteral("locacion_202505.csv"));
    QCOMPARE(con[3].nombreArchivo("202505"), QStringLiteral("archivo_banco_202505.csv"));
    QCOMPARE(con[3].tituloDialogo, QStringLiteral("Guardar archivo banco"));
    // The family is a separate key from the file name: renta_4ta belongs to "rh".
    QCOMPARE(con[1].familia, QStringLiteral("rh"));
    QVERIFY(!exportsDeclaracion(declaracion(R"({"totales": {"a_pagar": -5}})"))[3].habilitado);
}

void TstPlanillaPaneles::searchNarrowsListsOnly()
{
    const DeclaracionPeriodo d = declaracion(R"({"plame_0601": {"cantidad": 2, "items": [
        {"nombre_completo": "Ana Quispe", "numero_documento": "401"}, {"nombre_completo": "Luis", "numero_documento": 555}]},
        "renta_4ta": {"cantidad": 1, "total_neto": 80, "items": [{"nombre_completo": "Ana"}]},
        "t_registro_pendientes": {"cantidad": 2, "altas": [{"nombre_completo": "Luis"}], "ceses": [{"nombre_completo": "ANA"}]}})");
    // The search text is trimmed and compared without case, so "  aNa " finds both "Ana Quispe"
    // and "ANA".
    const DeclaracionPeriodo f = declaracionFiltrada(d, "  aNa ");
    QCOMPARE(f.plame0601.items.size(), 1);
    // Counts and totals still describe the whole period: one item is left in the list while
    // cantidad remains 2.
    QCOMPARE(f.plame0601.cantidad, 2);
    QCOMPARE(f.renta4ta.totalNeto, Decimal::fromInteger(80));
    QVERIFY(f.tRegistroPendientes.altas.isEmpty());
    QCOMPARE(f.tRegistroPendientes.ceses.size(), 1);
    QCOMPARE(f.tRegistroPendientes.cantidad, 2);
    // The document number arrives as the JSON number 555 and must still be found as text.
    QCOMPARE(declaracionFiltrada(d, "555").plame0601.items.size(), 1);
    QVERIFY(declaracionFiltrada(d, "zz").plame0601.items.isEmpty());
}

void TstPlanillaPaneles::compensationRows()
{
    const CompensacionPeriodoResponse r = CompensacionPeriodoResponse::fromJson(QJsonDocument::fromJson(R"({"items": [
        {"concepto_compensacion": "Sueldo", "trabajador_nombre": " Ana ", "monto_comprometido": 1, "monto_pagado": 1},
        {"concepto_compensacion": "Honorario", "modalidad_laboral": "recibo_honorarios", "trabajador_documento": "10401"},
        {"concepto_compensacion": "Flete", "modalidad_laboral": "locacion_servicios"}]})").object());
    // No family and an empty search leave the list whole.
    QCOMPARE(compensacionesFiltradas(r.items, std::nullopt, "").size(), 3);
    // The only match is the first item, which has no modality: a missing one counts as plame.
    QCOMPARE(compensacionesFiltradas(r.items, QString("plame"), "").size(), 1);
    // The search also looks into the document, where "104" is the start of 10401.
    QCOMPARE(compensacionesFiltradas(r.items, QString("rh"), " 104 ").size(), 1);
    QCOMPARE(compensacionesFiltradas(r.items, std::nullopt, " FLETE ").size(), 1);
    // Family and search must both hold. The locacion item does not contain "ana", and Ana's item
    // belongs to another family.
    QVERIFY(compensacionesFiltradas(r.items, QString("locacion"), "ana").isEmpty());
    // The title falls back step by step: the trimmed name, then the document, then a fixed text.
    QCOMPARE(tituloCompensacion(r.items[0]), QStringLiteral("Ana"));
    QCOMPARE(tituloCompensacion(r.items[1]), QStringLiteral("10401"));
    QCOMPARE(tituloCompensacion(r.items[2]), QStringLiteral("Sin titular"));
    QCOMPARE(palabraFamiliaCompensacion(r.items[0].modalidadLaboral), QStringLiteral("PLAME"));
    QCOMPARE(palabraFamiliaCompensacion(r.items[2].modalidadLaboral), QStringLiteral("Locación"));
    // A backfill answer without counters.
    QCOMPARE(textoHistoricoSincronizado(QJsonObject{{"conductores_vinculados", 2}}),
             QStringLiteral("Histórico sincronizado · 2 conductores · 0 gastos · 0 obligaciones"));
}

void TstPlanillaPaneles::benefitTexts()
{
    // The type is shown through its label, which is why gratificacion gains its accent in the next
    // check.
    QCOMPARE(textoSinProcesos("cts"), QStringLiteral("Sin procesos de cts.\nElige período y pulsa Generar."));
    QCOMPARE(textoSinProcesos("gratificacion"), QStringLiteral("Sin procesos de gratificación.\nElige período y pulsa Generar."));
    const BeneficioDetalle d = BeneficioDetalle::fromJson(QJsonDocument::fromJson(R"({
        "proceso": {"id_proceso": 1, "id_organizacion": 1, "tipo": "cts", "estado": "CERRADO", "resumen_json": {"trabajadores": "4", "total_a_pagar": 10}},
        "resumen": {"total_a_pagar": 55.5, "total_essalud": 0},
        "lineas": [{"id_linea": 1, "id_proceso": 1, "id_trabajador": 1, "concepto": "ESSALUD 9%"},
                   {"id_linea": 2, "id_proceso": 1, "id_trabajador": 1, "concepto": "EsSalud"},
                   {"id_linea": 3, "id_proceso": 1, "id_trabajador": 1, "concepto": "CTS"}]})").object());
    const TotalesBeneficio t = totalesBeneficio(d);
    // The detail's own summary wins over the one stored in the process: 55.5 and not 10.
    QCOMPARE(t.total, *Decimal::fromString(u"55.5"));
    // The detail's summary has no worker count, so the process's "4" is used, although it is text.
    QCOMPARE(t.trabajadores, 4); // the process's own count
    // This is not the raw number of lines: three are listed and two count.
    QCOMPARE(t.lineas, 2);
    QCOMPARE(t.essalud, Decimal());
    // The state is compared without case: CERRADO here and Cerrado below both mean closed.
    QVERIFY(d.proceso.esCerrado());
    const QList<BeneficioProceso> procesos{BeneficioProceso::fromJson(proceso(1, "cese", "202512", "abierto")),
                                           BeneficioProceso::fromJson(proceso(2, "cts", "202512", "Cerrado")),
                                           BeneficioProceso::fromJson(proceso(3, "cts", "202512", "generado"))};
    QCOMPARE(procesosDeTipo(procesos, "cts").size(), 2);
    // Run 2 has the same type and period but is closed, so the search goes on to run 3. The result
    // is dereferenced directly, which relies on a run being found.
    QCOMPARE(procesoAbierto(procesos, "cts", "202512")->idProceso, 3);
    // No run exists for 202511, and an open run of another period is not offered in its place.
    QVERIFY(!procesoAbierto(procesos, "cts", "202511"));
}

// A run created earlier and never closed is generated again: no second create.
void TstPlanillaPaneles::secondGenerarReusesTheOpenRun()
{
    Planillas p;
    auto created = std::make_shared<bool>(false);
    // The list starts with a closed run of the same type and period, which must not be reused. Run
    // 8 joins it once the create has been received.
    p.fake.on("GET", kBeneficios, [created](const FakeRequest &) {
        QJsonArray runs{proceso(1, "cts", "202512", "cerrado")};
        if (*created)
            runs.append(proceso(8, "cts", "202512", "borrador"));
        return FakeResponse::json(200, json(runs));
    });
    p.fake.on("POST", kBeneficios, [created](const FakeRequest &) {
        *created = true;
        return FakeResponse::json(200, json(proceso(8, "cts", "202512", "borrador")));
    });
    // The counter lives in shared storage because the handler keeps its own copy of the pointer
    // between calls.
    auto generations = std::make_shared<int>(0);
    p.fake.on("POST", kBeneficios + "/8/generar", [generations](const FakeRequest &) {
        // The first generation fails: the run stays created.
        return ++*generations == 1 ? FakeResponse::json(500, R"({"detail": "Falló el cálculo"})")
                                   : FakeResponse::json(200, detalle(8, "cts"));
    });
    bool failed = false;
    try {
        // The create succeeds and the generation answers 500, so the call throws and leaves run 8
        // open on the service.
        runTask(p.controller.crearYGenerarBeneficio("202512", "cts"));
    } catch (const AppException &) {
        failed = true;
    }
    QVERIFY(failed);
    // This time the list shows run 8 as borrador, so the controller goes straight to generating
    // it.
    const BeneficioGenerado second = runTask(p.controller.crearYGenerarBeneficio("202512", "cts"));
    QVERIFY(second.emision.issued());
    QVERIFY(second.detalle);
    QCOMPARE(second.detalle->proceso.idProceso, 8);
    // One create and two generations across both calls are the proof that the run was reused.
    QCOMPARE(p.fake.requestsTo("POST", kBeneficios).size(), 1);
    QCOMPARE(p.fake.requestsTo("POST", kBeneficios + "/8/generar").size(), 2);
    // The controller also keeps the detail for the panel, apart from the value it returns.
    QCOMPARE(p.controller.beneficioDetalle()->proceso.idProceso, 8);
}

// The create of a benefit run under every ending, the list read after it
// finding the run, not finding it, or failing.
void TstPlanillaPaneles::benefitCreateOutcomes_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<int>("lookup"); // 0 finds it, 1 does not, 2 fails
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("generated");
    const QString unknown = issueUnknownText(PlanillasController::palabrasBeneficio());
    const QString notIssued = issueNotIssuedText(PlanillasController::palabrasBeneficio());
    // In these scenarios the create's own answer does not settle the outcome, so the list read
    // afterwards decides. A run found there means issued and one generation; a run not found means
    // not issued; a failing list leaves the outcome unknown. The last two must not generate
    // anything.
    const FakeWriteScenario lost[] = {FakeWriteScenario::dropAfterCreate, FakeWriteScenario::badGatewayAfterCreate,
                                      FakeWriteScenario::gatewayTimeoutAfterCreate, FakeWriteScenario::holdAfterCreate,
                                      FakeWriteScenario::notJsonAfterCreate};
    for (const FakeWriteScenario s : lost) {
        QTest::newRow(qPrintable(QString("%1, found").arg(fake_write::name(s)))) << s << 0 << int(IssueEnd::issued) << "" << 1;
        QTest::newRow(qPrintable(QString("%1, not found").arg(fake_write::name(s))))
            << s << 1 << int(IssueEnd::notIssued) << notIssued << 0;
        QTest::newRow(qPrintable(QString("%1, list fails").arg(fake_write::name(s))))
            << s << 2 << int(IssueEnd::unknown) << unknown << 0;
    }
    // A refusal is a definite answer, so the service's own text is the message and nothing is
    // generated.
    QTest::newRow("200 ok false") << FakeWriteScenario::refusedOkFalse << 0 << int(IssueEnd::refused) << "Periodo cerrado" << 0;
}

void TstPlanillaPaneles::benefitCreateOutcomes()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(int, lookup);
    QFETCH(int, end);
    QFETCH(QString, message);
    QFETCH(int, generated);
    ManualTime time;
    PlanillasRepositoryLimites limites;
    // The query limit of 2 s is below the 5 s given to driveOnManualTime(). The time is manual, so
    // the test need not wait for it in real time.
    limites.consulta = 2s;
    Planillas p(limites);
    auto stored = std::make_shared<bool>(false);
    auto reads = std::make_shared<int>(0);
    // The capture copies lookup and the shared pointers, so the handler and the test see the same
    // counter and flag.
    p.fake.on("GET", kBeneficios, [=](const FakeRequest &) {
        ++*reads;
        // Read 1: the tab's look for an open run; 2: the routine's snapshot.
        if (lookup == 2 && *reads > 2)
            return FakeResponse::text(500, "x");
        QJsonArray runs{proceso(1, "cts", "202512", "cerrado")};
        // With lookup 1 the run is left out even when the service has stored it, which is how "not
        // found" is played.
        if (*stored && lookup == 0)
            runs.append(proceso(8, "cts", "202512", "borrador"));
        return FakeResponse::json(200, json(runs));
    });
    // The last argument marks the run as stored when the service creates it, so that the list
    // handler above can show it.
    p.fake.onCreate("POST", kBeneficios, scenario, json(proceso(8, "cts", "202512", "borrador")),
                    QStringLiteral("Periodo cerrado"), [stored] { *stored = true; });
    p.fake.on("POST", kBeneficios + "/8/generar", FakeResponse::json(200, detalle(8, "cts")));
    auto watched = startWatched(p.controller.crearYGenerarBeneficio("202512", "cts"));
    QVERIFY(driveOnManualTime(time, watched, 5s));
    // Every ending, including unknown, has to come back as a value; an exception here fails the
    // row.
    QVERIFY2(!watched->error, qPrintable(describeException(watched->error)));
    QCOMPARE(int(watched->value->emision.end), end);
    QCOMPARE(watched->value->emision.message, message);
    // The create is sent once in every row. Repeating it after a lost answer could leave two runs
    // for the same period.
    QCOMPARE(p.fake.requestsTo("POST", kBeneficios).size(), 1);
    QCOMPARE(p.fake.requestsTo("POST", kBeneficios + "/8/generar").size(), generated);
    // A detail exists exactly where a generation ran, so the caller must check before using it.
    QCOMPARE(watched->value->detalle.has_value(), generated == 1);
}

void TstPlanillaPaneles::lostCloseReadsTheListAgain()
{
    Planillas p;
    // The list already reports the run as closed while the close call below loses its answer, as
    // when the write arrived but its reply did not.
    p.fake.on("GET", kBeneficios, FakeResponse::json(200, json(QJsonArray{proceso(4, "cts", "202512", "cerrado")})));
    p.fake.on("POST", kBeneficios + "/4/cerrar", FakeResponse::drop());
    bool failed = false;
    try {
        // The failure still reaches the caller, but only after the list has been read again.
        runTask(p.controller.cerrarBeneficio(4));
    } catch (const AppException &) {
        failed = true;
    }
    QVERIFY(failed);
    // Nothing else in this test loads the list, so this single read comes from the failed close.
    QCOMPARE(p.fake.requestsTo("GET", kBeneficios).size(), 1);
    QVERIFY(p.controller.beneficios().first().esCerrado());
    // The loading flag must be down again even though the call ended by throwing.
    QVERIFY(!p.controller.loadingBeneficios());
}

void TstPlanillaPaneles::reconciliationShowsTheNewerPeriod()
{
    Personal p;
    // The older period's totals are held at the service until releaseHeld(), so its load is still
    // open while the newer one runs.
    p.fake.on("GET", "/api/auth/personal/compensacion/conciliacion/202504", FakeResponse::json(200, conciliacion(4)).heldBack());
    p.fake.on("GET", "/api/auth/personal/compensacion/conciliacion/202505", FakeResponse::json(200, conciliacion(5)));
    p.fake.on("GET", "/api/auth/personal/compensacion/periodo/202504",
              FakeResponse::json(200, R"({"items": [{"concepto_compensacion": "Viejo"}]})"));
    p.fake.on("GET", "/api/auth/personal/compensacion/periodo/202505",
              FakeResponse::json(200, R"({"items": [{"concepto_compensacion": "A"}, {"concepto_compensacion": "B"}]})"));
    auto older = startWatched(p.estado.load("202504"));
    // The older request must have reached the service first; otherwise the two loads would not
    // overlap in the intended order.
    QVERIFY(QTest::qWaitFor([&] { return p.fake.heldCount() == 1; }, 5000));
    runTask(p.estado.load("202505"));
    // The newer load is complete by now, so the late answer arrives on top of finished data and
    // must not replace it.
    p.fake.releaseHeld();
    QVERIFY(QTest::qWaitFor([&] { return older->done; }, 5000));
    QCOMPARE(p.estado.totales()->planillaCalculada, Decimal::fromInteger(5));
    QCOMPARE(p.estado.compensaciones()->items.size(), 2);
    QVERIFY(!p.estado.loading());
    // The older load notices that it has been overtaken after its first answer and does not go on
    // to ask for its compensations.
    QCOMPARE(p.fake.requestsTo("GET", "/api/auth/personal/compensacion/periodo/202504").size(), 0);
}

void TstPlanillaPaneles::reconciliationFailures()
{
    Personal p;
    p.fake.on("GET", "/api/auth/personal/compensacion/conciliacion/202505", FakeResponse::json(200, conciliacion(5)));
    p.fake.on("GET", "/api/auth/personal/compensacion/periodo/202505", FakeResponse::text(500, "x"));
    // Only the second of the two reads fails. The totals are shown without the list, and no error
    // is raised.
    runTask(p.estado.load("202505"));
    QVERIFY(p.estado.totales());
    QVERIFY(!p.estado.compensaciones()); // silent
    QVERIFY(!p.estado.error());
    // Registering the path again changes its answer for the next load, now that totals are already
    // present.
    p.fake.on("GET", "/api/auth/personal/compensacion/conciliacion/202505", FakeResponse::text(503, "x"));
    runTask(p.estado.load("202505"));
    QVERIFY(p.estado.totales()); // earlier totals stay
    QCOMPARE(*p.estado.error(), QStringLiteral("Error personal/conciliacion: 503"));
    // A period not six long loads nothing.
    const int before = p.fake.requests().size();
    // The request count is compared because the state alone would look the same after a load that
    // was skipped.
    runTask(p.estado.load("2025"));
    QCOMPARE(p.fake.requests().size(), before);
}

void TstPlanillaPaneles::historySync()
{
    Personal p;
    p.fake.on("GET", "/api/auth/personal/compensacion/conciliacion/202505", FakeResponse::json(200, conciliacion(5)));
    p.fake.on("GET", "/api/auth/personal/compensacion/periodo/202505", FakeResponse::json(200, R"({"items": []})"));
    // Only one of the three counters is sent; the others must show as 0 in the text.
    p.fake.on("POST", "/api/auth/personal/compensacion/backfill", FakeResponse::json(200, R"({"obligaciones_planilla": 3})"));
    // A period has to be loaded first, as the sync reads that same period again when it is done.
    runTask(p.estado.load("202505"));
    QString shown;
    auto watched = startWatched(p.estado.sincronizar([&shown](const QString &t) { shown = t; }));
    // No event loop has run since the start, so the flag must be set before the coroutine first
    // waits. That is what blocks a second press of the button.
    QVERIFY(p.estado.syncing());
    QVERIFY(!p.estado.puedeSincronizar());
    // The callback writes into a local by reference, so the test waits for the end before it goes
    // on.
    QVERIFY(QTest::qWaitFor([&] { return watched->done; }, 5000));
    QCOMPARE(shown, QStringLiteral("Histórico sincronizado · 0 conductores · 0 gastos · 3 obligaciones"));
    QVERIFY(!p.estado.syncing());
    // One read comes from the load above and one from the refresh after the sync.
    QCOMPARE(p.fake.requestsTo("GET", "/api/auth/personal/compensacion/conciliacion/202505").size(), 2);
    p.fake.on("POST", "/api/auth/personal/compensacion/backfill", FakeResponse::text(500, "x"));
    // The callback may be left out; the failure is then told by the outcome alone.
    const OperationOutcome<QString> failed = runTask(p.estado.sincronizar());
    QVERIFY(failed.failed());
    QCOMPARE(failed.error, QStringLiteral("Error personal/backfill: 500"));
    // A failed sync must leave the action available so that the user can try again.
    QVERIFY(p.estado.puedeSincronizar());
}

KORVAN_TEST_MAIN(TstPlanillaPaneles)

} // namespace tst_planilla_paneles

#include "tst_planilla_paneles.moc"
