/*
 * Exercises the form behind a transfer between two accounts, without widgets and against a fake
 * HTTP service. A Fixture loads a list of accounts into the controller and builds the form on it.
 * The tests then set origin, amount, date or note and call guardar(), whose result is compared
 * with the requests the service received. The accounts must be loaded before the form is built,
 * because the form takes its starting origin and destination from them. Test functions share no
 * state: each builds its own Fixture, and a data-driven one builds it anew for every row.
 */
#include "features/modules/caja_bancos_estado/forms/transferencia_entre_cuentas_form.h"

#include "core/async/async.h"
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/caja_bancos_estado/controllers/caja_bancos_controller.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "manual_task.h"
#include "manual_timers.h"
#include "register_test_support.h"
#include "routes/cobros_routes.h"
#include "routes/empresa_routes.h"
#include "routes/finanzas_routes.h"
#include "routes/pagos_routes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

#include <memory>

using namespace std::chrono_literals;

namespace tst_transferencia_entre_cuentas_form {

using namespace test_routes;
using namespace test_support;

namespace {

// Each account is here to test one rule of the destination list. BCP and BCP bis share ledger id
// 7, the first through its id_cuenta because it has no id_instrumento, the second through its
// id_instrumento. BBVA has ledger id 21 and a lower-case currency that must still match PEN.
// Interbank is alone in USD, and Caja is inactive.
const QByteArray kCuentas = R"({"items":[{"id_cuenta":7,"banco":"BCP","moneda":"PEN"},
                                         {"id_cuenta":8,"id_instrumento":21,"banco":"BBVA","moneda":"pen"},
                                         {"id_cuenta":9,"banco":"Interbank","moneda":"USD"},
                                         {"id_cuenta":10,"id_instrumento":7,"banco":"BCP bis","moneda":"PEN"},
                                         {"id_cuenta":11,"banco":"Caja","moneda":"PEN","es_activo":false}]})";

// Builds one row of the transfer list as JSON text. monto goes in without quotes, so it must
// already read as a JSON number, such as "150.75".
QByteArray transferencia(int id, const QString &fecha, const QString &monto, int destino = 21)
{
    // Each arg() call fills the lowest markers still open: the id takes %1, the date and amount
    // take %2 and %3 together, and destino takes %4. The order of the calls must therefore follow
    // the numbering.
    return QStringLiteral(R"({"id_transferencia":%1,"fecha_movimiento":"%2","monto":%3,"moneda":"PEN",)"
                          R"("id_instrumento_origen":7,"id_instrumento_destino":%4,"es_entrada_cuenta":false,"banco_destino":"BBVA"})")
        .arg(id)
        .arg(fecha, monto)
        .arg(destino)
        .toUtf8();
}

struct Fixture : RegisterServiceFixture
{
    explicit Fixture(const QByteArray &cuentas = kCuentas)
        : RegisterServiceFixture(QDateTime(QDate(2025, 3, 20), QTime(15, 0), Qt::UTC))
        , cobros(api<CobrosApi>())
        , pagos(api<PagosApi>())
        , cajaBancos(api<CajaBancosApi>())
        , empresa(api<EmpresaApi>())
    {
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, cuentas));
        // These lists start out empty. guardar() later registers its own handler for
        // kTransferencias over this one.
        for (const QString &path : {kCobros, kPagos, kPagosAgrupados, kTransferencias})
            service.on("GET", path, FakeResponse::json(200, "{\"items\":[]}"));
        service.on("GET", pagosSaldoInstrumentoPath(7), FakeResponse::json(200, R"({"saldo":0})"));
        controller = std::make_unique<CajaBancosController>(empresa, cobros, pagos, cajaBancos, periodo);
        startDetached(controller->loadCuentas(), QStringLiteral("[test]"));
        // QTRY_VERIFY returns from the enclosing function when it fails. Inside a lambda that
        // return leaves just the lambda, so the constructor still goes on to build the form and no
        // test meets a null pointer there.
        [this] { QTRY_VERIFY_WITH_TIMEOUT(!controller->loading() && !controller->cuentas().isEmpty(), 10000); }();
        form = std::make_unique<TransferenciaEntreCuentasForm>(*controller);
    }
    // Number of create requests that reached the service so far. The tests use it to prove that a
    // save was sent exactly once, and the fake list uses it to tell reads before the create from
    // reads after it.
    int posts() const { return int(service.requestsTo("POST", kTransferencias).size()); }

    // Members are destroyed in reverse order, so the form goes before the controller it was built
    // on, and the controller before the repositories and the period store it was given. Keep this
    // order when adding members.
    CobrosRepository cobros;
    PagosRepository pagos;
    CajaBancosRepository cajaBancos;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    std::unique_ptr<CajaBancosController> controller;
    std::unique_ptr<TransferenciaEntreCuentasForm> form;
};

// Turns accounts into their labels, so that one comparison checks both which accounts are listed
// and in what order.
QStringList etiquetas(const QList<CuentaBancaria> &cuentas)
{
    QStringList out;
    for (const CuentaBancaria &c : cuentas)
        out << TransferenciaEntreCuentasForm::etiquetaCuenta(c);
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot ending in _data first to fill the rows
// of its namesake. Because Q_OBJECT stands in a .cpp file, the .moc include at the end is
// required.
class TstTransferenciaEntreCuentasForm : public QObject
{
    Q_OBJECT
private slots:
    void cuentas();
    void montos_data();
    void montos();
    void guardar_data();
    void guardar();
    void unaEscrituraALaVez();
};

// Same ledger id, other currency or inactive: never a destination.
void TstTransferenciaEntreCuentasForm::cuentas()
{
    Fixture f;
    // The inactive account is left out, the rest keep the order of the service, and the currency
    // is shown as it was sent, "pen" included.
    QCOMPARE(etiquetas(f.form->origenes()), (QStringList{"BCP · PEN", "BBVA · pen", "Interbank · USD", "BCP bis · PEN"}));
    // From the starting origin, ledger id 7, just BBVA remains: BCP bis has the same ledger id,
    // Interbank another currency, and Caja is inactive.
    QCOMPARE(etiquetas(f.form->destinos()), QStringList{"BBVA · pen"});
    QCOMPARE(TransferenciaEntreCuentasForm::etiquetaCuenta(*f.form->destino()), QStringLiteral("BBVA · pen"));
    // The destination chosen as origin: the destination moves to the new origin's first candidate.
    f.form->setOrigen(21);
    // setOrigen() takes the ledger id, so 21 means BBVA although its id_cuenta is 8. Both accounts
    // with ledger id 7 are offered now, since sharing an id matters only against the origin.
    QCOMPARE(etiquetas(f.form->destinos()), (QStringList{"BCP · PEN", "BCP bis · PEN"}));
    QCOMPARE(TransferenciaEntreCuentasForm::etiquetaCuenta(*f.form->destino()), QStringLiteral("BCP · PEN"));
    QCOMPARE(TransferenciaEntreCuentasForm::etiquetaMonto(*f.form->origen()), QStringLiteral("Monto (pen)"));
    // Interbank has no id_instrumento, so its id_cuenta, 9, selects it. It is the one USD account,
    // which leaves no destination.
    f.form->setOrigen(9);
    QCOMPARE(f.form->avisoSinDestino(), QStringLiteral("No hay otra cuenta activa en USD."));
    QVERIFY(!f.form->puedeGuardar());
    // With an amount that reads, the missing destination is the problem.
    f.form->setMontoTexto(QStringLiteral("10"));
    QCOMPARE(f.form->validar().first(), QStringLiteral("Selecciona una cuenta de destino válida."));
    QVERIFY(f.form->validar().ok(TransferenciaCampo::monto));
    // The date stays inside the picker's range.
    f.form->setFecha(QDate(1999, 5, 1));
    // A date outside the range is moved to the nearest limit rather than refused: 1 May 1999
    // becomes 1 January 2000, and below, 1 May 2101 becomes 1 January 2100.
    QCOMPARE(f.form->fechaTexto(), QStringLiteral("01/01/2000"));
    f.form->setFecha(QDate(2101, 5, 1));
    QCOMPARE(f.form->fecha(), QDate(2100, 1, 1));
}

void TstTransferenciaEntreCuentasForm::montos_data()
{
    // An empty error means the text is accepted, and valor is then the amount with two decimals. A
    // refused text has an error and no valor.
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("valor");
    QTest::newRow("vacío") << " " << "Obligatorio" << "";
    QTest::newRow("cero") << "0" << "Monto inválido" << "";
    QTest::newRow("letras") << "abc" << "Monto inválido" << "";
    QTest::newRow("negativo") << "-5" << "Monto inválido" << "";
    // The digits after a lone comma decide its meaning: two in "150,75" make it a decimal comma,
    // three in "1,250" a thousands separator. A text that mixes point and comma, such as
    // "1.234,5", is refused instead of guessed at.
    QTest::newRow("coma decimal") << "150,75" << "" << "150.75";
    QTest::newRow("coma de miles") << "1,250" << "" << "1250.00";
    QTest::newRow("punto y coma") << "1.234,5" << "Monto inválido" << "";
}

void TstTransferenciaEntreCuentasForm::montos()
{
    QFETCH(QString, texto);
    QFETCH(QString, error);
    QFETCH(QString, valor);
    Fixture f;
    f.form->setMontoTexto(texto);
    // The field's own error and the one found by the full validation must agree. A missing error
    // becomes an empty string, which matches the empty column.
    QCOMPARE(f.form->errorMonto().value_or(QString()), error);
    QCOMPARE(f.form->validar().problem(TransferenciaCampo::monto).value_or(QString()), error);
    QCOMPARE(f.form->monto() ? f.form->monto()->toString(2) : QString(), valor);
}

// Every way the create can end, and after a lost answer the look-up finding
// the transfer, not finding it, or failing: one create, the exact text.
void TstTransferenciaEntreCuentasForm::guardar_data()
{
    // fin holds an IssueEnd as an int, and busqueda tells the fake list in guardar() what to show
    // once the create has been sent.
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<int>("fin");
    QTest::addColumn<QString>("mensaje");
    // The expected texts for an unknown or not issued end come from the shared wording helpers,
    // fed with these words, so the rows check that the form uses the same wording.
    IssueWords w;
    w.subject = QStringLiteral("la transferencia");
    w.place = QStringLiteral("Caja y Bancos");
    w.verb = QStringLiteral("registrar");
    w.feminine = true;
    for (FakeWriteScenario s : fake_write::all()) {
        // A scenario with a definite answer needs one row, since the answer alone settles the end.
        // The others get four rows each, one per outcome of the look-up.
        if (fake_write::answers(s)) {
            const bool ok = s == FakeWriteScenario::answered;
            QTest::newRow(fake_write::name(s)) << s << "encuentra" << int(ok ? IssueEnd::issued : IssueEnd::refused)
                                               << (ok ? QStringLiteral("Transferencia registrada.")
                                                      : QStringLiteral("Saldo insuficiente en origen"));
            continue;
        }
        const QByteArray base = fake_write::name(s);
        QTest::newRow(base + ", encontrada") << s << "encuentra" << int(IssueEnd::issued)
                                             << QStringLiteral("Transferencia registrada.");
        QTest::newRow(base + ", no figura") << s << "no figura" << int(IssueEnd::notIssued) << issueNotIssuedText(w);
        QTest::newRow(base + ", la lista falla") << s << "falla" << int(IssueEnd::unknown) << issueUnknownText(w);
        // Same day, amount and bank, another account of that bank: not ours.
        QTest::newRow(base + ", a otra cuenta") << s << "otra cuenta" << int(IssueEnd::notIssued) << issueNotIssuedText(w);
    }
}

void TstTransferenciaEntreCuentasForm::guardar()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(QString, busqueda);
    QFETCH(int, fin);
    QFETCH(QString, mensaje);
    Fixture f;
    f.cajaBancos.setLimiteCreacion(300ms);
    // Listed before: another transfer of the same day and amount.
    auto guardada = std::make_shared<bool>(false);
    // The flag is shared by two lambdas: this callback sets it when the fake service stores the
    // transfer, and the list handler below reads it to decide whether to show the new row.
    f.service.onCreate("POST", kTransferencias, scenario, R"({"ok":true})", QStringLiteral("Saldo insuficiente en origen"),
                       [guardada] { *guardada = true; });
    Fixture *fx = &f;
    f.service.on("GET", kTransferencias, [fx, guardada, busqueda](const FakeRequest &) {
        // The list fails only once a create has been sent, so a read made before it still
        // succeeds.
        if (fx->posts() > 0 && busqueda == QLatin1String("falla"))
            return FakeResponse::text(500, "caído");
        // Row 1 equals the new transfer in everything but its id. In the "no figura" rows it is
        // the one row listed, and the save must end as not issued, so a match on day, amount and
        // destination alone is not enough.
        QList<QByteArray> filas{transferencia(1, "2025-03-20", "150.75")};
        if (*guardada && busqueda == QLatin1String("encuentra"))
            filas << transferencia(2, "2025-03-20", "150.75");
        // Destination 9 instead of 21 is the single difference from the row that counts as found.
        if (*guardada && busqueda == QLatin1String("otra cuenta"))
            filas << transferencia(2, "2025-03-20", "150.75", 9);
        QByteArray body = "{\"items\":[";
        for (int i = 0; i < filas.size(); ++i)
            body += (i ? "," : "") + filas.at(i);
        return FakeResponse::json(200, body + "]}");
    });
    ManualTime time;
    time.clock.set(QDateTime(QDate(2025, 3, 20), QTime(15, 0), Qt::UTC));
    f.form->setMontoTexto(QStringLiteral("150,75"));
    // A note of blanks counts as no note; the check on "descripcion" below expects the key to be
    // absent from the body.
    f.form->setNota(QStringLiteral("  "));
    auto watched = startWatched(f.form->guardar());
    QVERIFY(driveOnManualTime(time, watched, 5s));
    // The error is checked before the value is read, because a task that ended in an exception has
    // no value to dereference.
    QVERIFY(!watched->error);
    const TransferenciaEntreCuentasForm::Resultado r = *watched->value;
    QCOMPARE(int(r.fin), fin);
    QCOMPARE(r.mensaje, mensaje);
    QCOMPARE(f.posts(), 1);
    const QJsonObject body = QJsonDocument::fromJson(f.service.requestsTo("POST", kTransferencias).first().body).object();
    QCOMPARE(body.value("monto").toDouble(), 150.75);
    QCOMPARE(body.value("moneda").toString(), QStringLiteral("PEN"));
    QCOMPARE(body.value("id_instrumento_destino").toInt(), 21);
    QVERIFY(!body.contains("descripcion"));
    QVERIFY(!f.form->guardando());
    // An unknown end locks the form: saving again could register the transfer twice, so just the
    // check is offered. After a refusal or a confirmed "not issued" the user may save again, and
    // after success neither is possible.
    QCOMPARE(f.form->bloqueado(), fin == int(IssueEnd::unknown));
    QCOMPARE(f.form->puedeGuardar(), fin == int(IssueEnd::refused) || fin == int(IssueEnd::notIssued));
    QCOMPARE(f.form->puedeComprobar(), fin == int(IssueEnd::unknown));
}

// One busy mark: a second save while the first waits sends nothing, and the
// saving signal goes true once and false once.
void TstTransferenciaEntreCuentasForm::unaEscrituraALaVez()
{
    Fixture f;
    // The answer is held until releaseHeld(), which keeps the first save open for as long as the
    // test needs.
    f.service.on("POST", kTransferencias, FakeResponse::json(200, R"({"ok":true})").heldBack());
    QList<bool> escribiendo;
    QObject::connect(f.form.get(), &TransferenciaEntreCuentasForm::writingChanged,
                     [&escribiendo](bool on) { escribiendo << on; });
    f.form->setMontoTexto(QStringLiteral("150,75"));
    auto primero = startWatched(f.form->guardar());
    QTRY_COMPARE_WITH_TIMEOUT(f.posts(), 1, 5000);
    QVERIFY(f.form->busy().saving());
    QVERIFY(!f.form->puedeGuardar());
    auto segundo = startWatched(f.form->guardar());
    // The second save finishes by itself while the first is still held, and enviado tells the
    // caller that nothing was sent.
    QTRY_VERIFY_WITH_TIMEOUT(segundo->value.has_value(), 5000);
    QVERIFY(!segundo->value->enviado);
    // One held answer is released, which confirms that a single request was waiting.
    QCOMPARE(f.service.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(primero->value.has_value(), 5000);
    QCOMPARE(int(primero->value->fin), int(IssueEnd::issued));
    QCOMPARE(escribiendo, (QList<bool>{true, false}));
    QCOMPARE(f.posts(), 1);
    QVERIFY(!f.form->busy().busy());
}

KORVAN_TEST_MAIN(TstTransferenciaEntreCuentasForm)

} // namespace tst_transferencia_entre_cuentas_form

#include "tst_transferencia_entre_cuentas_form.moc"
