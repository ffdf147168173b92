/*
 * Checks the form for a worker's monthly changes from its starting texts, through typed edits, to
 * the JSON body and the order of the save calls. The form keeps the text of each field as typed;
 * leer() turns the texts into a body or notes a problem on the field, and guardar() hands the
 * result to callbacks given by the host. The tests supply callbacks that record their calls, so no
 * service is needed. The last test covers a closed form, which ignores edits and sends nothing.
 */
#include "features/modules/planillas/forms/novedades_mes_form.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

namespace tst_novedades_mes_form {

using Campo = NovedadesMesForm::Campo;
using namespace test_support;

class TstNovedadesMesForm : public QObject
{
    Q_OBJECT
private slots:
    void startingTexts();
    void typedToBody_data();
    void typedToBody();
    void saveOrder_data();
    void saveOrder();
    void closedAndBusy();
};

void TstNovedadesMesForm::startingTexts()
{
    // With no stored changes the days start at a full 30 and amounts at zero. A missing modality
    // gets the full form, unlike recibo_honorarios below.
    NovedadesMesForm vacio(std::nullopt, false, std::nullopt, false);
    QVERIFY(vacio.formaCompleta());
    QCOMPARE(vacio.texto(Campo::diasLaborados), QStringLiteral("30"));
    QCOMPARE(vacio.texto(Campo::bono), QStringLiteral("0.00"));
    QCOMPARE(vacio.texto(Campo::observaciones), QString());
    QVERIFY(!vacio.cese());

    CambiosMesPlanilla c;
    // The starting texts are formatted, not copied: 27.6 days show as the whole number 28, and
    // 150.5 shows with two decimals as 150.50.
    c.diasLaborados = *Decimal::fromString(u"27.6");
    c.adelanto = *Decimal::fromString(u"150.5");
    c.ingresoOCeseEnElMes = true;
    c.observacionesMes = QStringLiteral("nota");
    NovedadesMesForm rh(c, true, QStringLiteral("recibo_honorarios"), false);
    QVERIFY(!rh.formaCompleta());
    QCOMPARE(rh.texto(Campo::diasLaborados), QStringLiteral("28"));
    QCOMPARE(rh.texto(Campo::adelanto), QStringLiteral("150.50"));
    QVERIFY(rh.cese());
    QVERIFY(rh.asignacion());
}

// What is typed into one field → the body text sent, or the field's error and nothing sent.
void TstNovedadesMesForm::typedToBody_data()
{
    QTest::addColumn<int>("campo");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("enviado"); // the key's value in the body; empty: refused
    // The fields travel as int columns and are cast back in typedToBody(). One amount, the days
    // and one kind of hours are used because each reads commas or empty text in its own way.
    const int bono = int(Campo::bono), dias = int(Campo::diasLaborados), horas = int(Campo::horasExtra25);
    QTest::newRow("amount with decimal comma") << bono << "12,5" << "\"bono\":12.5";
    QTest::newRow("amount 179,49") << bono << "179,49" << "\"bono\":179.49";
    // In an amount, a comma before three digits groups thousands, so 1,250 is 1250, while 12,5
    // above is 12.5. The hours row with the same text gives 1.25.
    QTest::newRow("amount with thousands comma") << bono << "1,250" << "\"bono\":1250";
    QTest::newRow("amount grouped and pointed") << bono << "1,250.50" << "\"bono\":1250.5";
    // A point followed by a comma is refused, so the user corrects it and no wrong amount is sent.
    QTest::newRow("amount in another locale's form") << bono << "1.234,50" << "";
    QTest::newRow("amount as letters") << bono << "abc" << "";
    QTest::newRow("amount emptied") << bono << "  " << "\"bono\":0";
    // Emptied days are sent as null, whereas an emptied amount or hours field is sent as 0.
    QTest::newRow("days emptied: null") << dias << "" << "\"dias_laborados\":null";
    QTest::newRow("days with comma as point") << dias << "12,5" << "\"dias_laborados\":12.5";
    QTest::newRow("hours: comma is the point") << horas << "1,250" << "\"horas_extra_25\":1.25";
    QTest::newRow("hours in another locale's form") << horas << "1.234,50" << "";
    QTest::newRow("hours as letters") << horas << "abc" << "";
    QTest::newRow("hours emptied") << horas << "" << "\"horas_extra_25\":0";
}

void TstNovedadesMesForm::typedToBody()
{
    QFETCH(int, campo);
    QFETCH(QString, typed);
    QFETCH(QString, enviado);
    NovedadesMesForm form(std::nullopt, false, QStringLiteral("planilla"), false);
    form.setTexto(Campo(campo), typed);
    // The blanks around the remark are there for the trimming check at the end, and they run with
    // every row.
    form.setTexto(Campo::observaciones, QStringLiteral("  cese el 15 "));
    const std::optional<NovedadesMesEnvio> envio = form.leer();
    // A refusal has two parts: no body at all, and a problem noted on the very field that was
    // typed into.
    if (enviado.isEmpty()) {
        QVERIFY(!envio);
        QVERIFY(form.checks().problem(Campo(campo)).has_value());
        return;
    }
    QVERIFY(envio);
    QVERIFY(form.checks().ok());
    // The expected fragments have no blank after the colon, so the body has to be compact JSON for
    // them to be found.
    const QString body = QString::fromUtf8(envio->toJson().toJson());
    QVERIFY2(body.contains(enviado), qPrintable(body));
    // Thirteen keys in order, every one, the remarks trimmed.
    const QStringList keys{"dias_laborados", "dias_subsidiados", "dias_no_laborados_no_subsidiados", "horas_extra_25",
                           "horas_extra_35", "trabajo_feriado_descanso", "vacaciones", "bono", "adelanto",
                           "otros_descuentos", "otros_ingresos", "ingreso_o_cese_en_el_mes", "observaciones_mes"};
    qsizetype at = 0;
    for (const QString &k : keys) {
        // Each search starts at the previous key's position. A key that is missing or comes too
        // early gives -1, which is below at and fails the check.
        const qsizetype found = body.indexOf("\"" + k + "\":", at);
        QVERIFY2(found >= at, qPrintable(k));
        at = found;
    }
    QVERIFY(body.endsWith(R"("ingreso_o_cese_en_el_mes":false,"observaciones_mes":"cese el 15"})"));
}

// The allowance first when it changed, then the changes; a failure stops the save.
void TstNovedadesMesForm::saveOrder_data()
{
    QTest::addColumn<bool>("cambiaAsignacion");
    QTest::addColumn<bool>("fallaAsignacion");
    QTest::addColumn<QStringList>("llamadas");
    QTest::addColumn<bool>("fallo");
    QTest::newRow("allowance unchanged") << false << false << QStringList{"guardar"} << false;
    QTest::newRow("allowance changed") << true << false << QStringList{"asignacion=true", "guardar"} << false;
    QTest::newRow("allowance fails") << true << true << QStringList{"asignacion=true"} << true;
}

void TstNovedadesMesForm::saveOrder()
{
    QFETCH(bool, cambiaAsignacion);
    QFETCH(bool, fallaAsignacion);
    QFETCH(QStringList, llamadas);
    QFETCH(bool, fallo);
    NovedadesMesForm form(std::nullopt, false, QStringLiteral("planilla"), false);
    // The comma text makes the body check below show that guardar() reads the typed fields itself.
    form.setTexto(Campo::bono, QStringLiteral("179,49"));
    if (cambiaAsignacion)
        form.setAsignacion(true);
    // Shared ownership keeps the records valid for as long as a copy of a callback exists.
    auto log = std::make_shared<QStringList>();
    auto cuerpo = std::make_shared<QByteArray>();
    NovedadesMesForm::Acciones a;
    a.actualizarAsignacion = [log, fallaAsignacion](bool v) -> QCoro::Task<void> {
        log->append(QStringLiteral("asignacion=%1").arg(v ? "true" : "false"));
        // The exception must not leave guardar(): it comes back as a failed outcome carrying this
        // text, and the second callback is not reached.
        if (fallaAsignacion)
            throw AppException(QStringLiteral("Trabajador no encontrado"));
        co_return;
    };
    a.guardar = [log, cuerpo](NovedadesMesEnvio e) -> QCoro::Task<void> {
        log->append(QStringLiteral("guardar"));
        *cuerpo = e.toJson().toJson();
        co_return;
    };
    const OperationOutcome<void> outcome = runTask(form.guardar(a));
    QCOMPARE(*log, llamadas);
    QCOMPARE(outcome.failed(), fallo);
    if (fallo)
        QCOMPARE(outcome.error, QStringLiteral("Trabajador no encontrado"));
    else
        QVERIFY(cuerpo->contains("\"bono\":179.49"));
    // The busy flag has to be cleared after a failure too, or the form could not be saved again.
    QVERIFY(!form.guardando());
}

void TstNovedadesMesForm::closedAndBusy()
{
    NovedadesMesForm cerrado(std::nullopt, false, std::nullopt, true);
    QVERIFY(!cerrado.puedeGuardar());
    QVERIFY(!cerrado.asignacionEditable());
    // On a closed form the setters are ignored, so both values stay at false.
    cerrado.setCese(true);
    cerrado.setAsignacion(true);
    QVERIFY(!cerrado.cese());
    QVERIFY(!cerrado.asignacion());
    // The allowance callback is left unset, which is enough because neither save below carries a
    // changed allowance.
    NovedadesMesForm::Acciones a;
    bool llamado = false;
    a.guardar = [&llamado](NovedadesMesEnvio) -> QCoro::Task<void> {
        llamado = true;
        co_return;
    };
    runTask(cerrado.guardar(a));
    QVERIFY(!llamado);

    // A typed text that reads as no number: nothing sent, the text kept.
    NovedadesMesForm abierto(std::nullopt, false, std::nullopt, false);
    abierto.setTexto(Campo::adelanto, QStringLiteral("1.234,50"));
    // The form is open here, so it is the unreadable amount alone that stops the callback.
    const OperationOutcome<void> o = runTask(abierto.guardar(a));
    QVERIFY(o.failed());
    QVERIFY(!llamado);
    QCOMPARE(abierto.texto(Campo::adelanto), QStringLiteral("1.234,50"));
    // The host's allowance is taken while no save runs.
    abierto.setAsignacionActual(true);
    QVERIFY(abierto.asignacion());
}

KORVAN_TEST_MAIN(TstNovedadesMesForm)

} // namespace tst_novedades_mes_form

#include "tst_novedades_mes_form.moc"
