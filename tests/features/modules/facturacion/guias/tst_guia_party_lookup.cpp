/*
 * Plays typing, button presses, pauses and answers against PartyLookup, which turns a typed
 * document number into a name through RUC and DNI look-ups. A complete number arms a pause on a
 * manual clock; when it runs out, a fake service records the key and holds the reply until a step
 * releases it. That control makes overlapping, late and failed answers repeatable. One table
 * covers the default options and another the carrier guide's variants, both through the same step
 * runner and final checks. The remaining tests cover closing during a pause or look-up, the
 * payload and reset, and the order in which GuiaPostFrameQueue runs its callbacks.
 */
#include "features/modules/facturacion/guias/domain/guia_party_lookup.h"
#include "features/modules/facturacion/base/domain/guia_post_frame_queue.h"

#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "manual_timers.h"

#include <QFuture>
#include <QPromise>
#include <QTest>
#include "test_main.h"
#include <qcoro/qcorofuture.h>

#include <memory>

namespace tst_guia_party_lookup {

using namespace std::chrono_literals;

namespace {

// One held answer of a fake look-up: a value, a failure text or a cancellation.
struct FakeReply
{
    // A reply with nothing set is meaningful: a RUC look-up then returns an empty result, while a
    // DNI look-up returns none, meaning that no person was found.
    std::optional<RucLookupResult> ruc;
    std::optional<DniLookupResult> dni;
    QString error;
    // Only the RUC fake reads this, and it does so before looking at the error text.
    bool cancelled = false;
};

// Look-ups that answer only when the test says so, by the key they were asked.
struct FakeLookups
{
    // Keys in the order asked. Answering does not remove them, so a number looked up twice appears
    // twice.
    QStringList asked;
    // Counts look-ups that have resumed, including those about to throw, so that a step can wait
    // until its answer has arrived.
    int returned = 0;
    // A list rather than a map, because the same key may be waiting twice. The shared pointer is
    // needed because QPromise can be moved but not copied.
    QList<QPair<QString, std::shared_ptr<QPromise<FakeReply>>>> held;

    // Returns an unfinished future, so a coroutine awaiting it stays suspended until answer()
    // finishes the promise.
    QFuture<FakeReply> hold(const QString &key)
    {
        asked << key;
        auto promise = std::make_shared<QPromise<FakeReply>>();
        promise->start();
        held.append({key, promise});
        return promise->future();
    }

    // Releases the oldest waiting look-up with this key and returns false if there is none. The
    // entry leaves the list before the promise is finished, so a look-up started in response finds
    // the list already consistent.
    bool answer(const QString &key, const FakeReply &reply)
    {
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (held[i].first != key)
                continue;
            auto promise = held.takeAt(i).second;
            promise->addResult(reply);
            promise->finish();
            return true;
        }
        return false;
    }
};

// Both parameters are taken by value because the coroutine is suspended for long stretches: they
// live in its frame, while references could outlast what they refer to.
QCoro::Task<RucLookupResult> fakeRuc(std::shared_ptr<FakeLookups> fake, QString ruc)
{
    QFuture<FakeReply> waiting = fake->hold(QStringLiteral("ruc:") + ruc);
    const FakeReply reply = co_await waiting;
    // Counted before the throws below, otherwise a step that delivers a failure or a cancellation
    // would wait in vain.
    ++fake->returned;
    if (reply.cancelled)
        throw CancelledException();
    if (!reply.error.isEmpty())
        throw AppException(reply.error);
    RucLookupResult found = reply.ruc.value_or(RucLookupResult{});
    co_return found;
}

QCoro::Task<std::optional<DniLookupResult>> fakeDni(std::shared_ptr<FakeLookups> fake, QString dni)
{
    QFuture<FakeReply> waiting = fake->hold(QStringLiteral("dni:") + dni);
    const FakeReply reply = co_await waiting;
    ++fake->returned;
    if (!reply.error.isEmpty())
        throw AppException(reply.error);
    // None is a normal result here, unlike the RUC fake, which substitutes an empty one.
    std::optional<DniLookupResult> found = reply.dni;
    co_return found;
}

// The trade name is set only when given. It decides the name shown: customer 8 appears as "Juan
// Ocho" instead of "Ocho", while 7 falls back to "Cliente Siete SAC".
Cliente cliente(qint64 id, const char *ruc, const char *razon, const char *comercial = "")
{
    Cliente c;
    c.idCliente = id;
    c.rucCliente = QString::fromUtf8(ruc);
    c.razonSocial = QString::fromUtf8(razon);
    if (*comercial)
        c.nombreComercial = QString::fromUtf8(comercial);
    c.esActivo = true;
    return c;
}

// One customer has an eleven-digit number and the other an eight-digit one, so choosing between
// them also exercises the change of document type.
const QList<Cliente> kPartyClientes = {cliente(7, "20123456789", "Cliente Siete SAC"),
                                       cliente(8, "44556677", "Ocho", "Juan Ocho")};

// The lambdas hold the shared pointer by value and pass a copy to the coroutine. The fake thus
// stays alive for a look-up that outlives the PartyLookup which started it.
PartyLookupServices fakeServices(const std::shared_ptr<FakeLookups> &fake)
{
    PartyLookupServices services;
    services.ruc = [fake](QString ruc) { return fakeRuc(fake, std::move(ruc)); };
    services.dni = [fake](QString dni) { return fakeDni(fake, std::move(dni)); };
    services.clienteActivo = [](qint64 id) -> std::optional<Cliente> {
        for (const Cliente &c : kPartyClientes)
            if (c.idCliente == id)
                return c;
        return std::nullopt;
    };
    return services;
}

// Tables write an empty string where no message is expected, while PartyLookup reports that as an
// empty optional.
std::optional<QString> textOrNone(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

class TstGuiaPartyLookup : public QObject
{
    Q_OBJECT
private slots:
    void partyEdgeCases_data();
    void partyEdgeCases();
    void carrierVariants_data();
    void carrierVariants();
    void closedFormIgnoresPausesAndAnswers();
    void payloadAndReset();
    void postFrameQueueOrderRoundsAndClose();
};

// Steps, each "verb:argument", on party a unless prefixed "b.":
// edit (typed number), tipo, nombre, cliente (id), otro, buscar (search
// button), wait (ms, only while a pause is armed), asked (count so far),
// ruc/dni answers by the asked key: "ruc=<key>|<ruc>|<razón>|<comercial>",
// "dni=<key>|<nombre>", "dni-none=<key>", "fail=<key>|<text>".
void TstGuiaPartyLookup::partyEdgeCases_data()
{
    // The columns after the steps describe party a at the end of the row; nombreB is the name on
    // party b. A clienteId of -1 stands for no customer, and asked lists the look-ups of both
    // parties, which share one fake.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<qint64>("clienteId");
    QTest::addColumn<QString>("docError");
    QTest::addColumn<QString>("dniInfo");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("nombreB");

    const QString noEncontrado = QStringLiteral("No se pudo detectar. Completa manualmente.");
    const QString detectados = QStringLiteral("Datos detectados");

    // Ten digits start nothing. The eleventh arms the pause, which is still running at 349 ms and
    // ends with one more. The registered name is taken, not the trade name "ACME".
    QTest::newRow("ruc eleventh digit looks up 350 ms later")
        << QStringList{"edit:2010007097", "edit:20100070970", "wait:349", "asked:0", "wait:1", "asked:1",
                       "ruc=ruc:20100070970|20100070970|ACME SAC|ACME"}
        << "6" << "20100070970" << "ACME SAC" << qint64(-1) << "" << "" << QStringList{"ruc:20100070970"} << "";
    // The first pause would have ended at 350 ms, but the edit at 300 moves the end to 650.
    // Nothing is asked at 600, and 50 ms later only the second number is.
    QTest::newRow("keystroke inside the pause restarts it")
        << QStringList{"edit:20100070970", "wait:300", "edit:20100070971", "wait:300", "asked:0", "wait:50",
                       "ruc=ruc:20100070971||Otra SAC|"}
        << "6" << "20100070971" << "Otra SAC" << qint64(-1) << "" << "" << QStringList{"ruc:20100070971"} << "";
    QTest::newRow("dni eighth digit looks up 500 ms later")
        << QStringList{"tipo:1", "edit:4455667", "wait:500", "edit:44556677", "wait:499", "asked:0", "wait:1",
                       "dni=dni:44556677|  Ana Pérez  "}
        << "1" << "44556677" << "Ana Pérez" << qint64(-1) << "" << detectados << QStringList{"dni:44556677"} << "";
    // Editing to the same found number leaves the count at 1. Removing a digit forgets the result,
    // so retyping it asks a second time, and the button makes a third request although the number
    // is found again.
    QTest::newRow("found ruc not asked again, a departing digit forgets it, the button always asks")
        << QStringList{"edit:20100070970", "wait:350", "ruc=ruc:20100070970||ACME|", "edit:20100070970",
                       "wait:400", "asked:1", "edit:2010007097", "edit:20100070970", "wait:350", "asked:2",
                       "ruc=ruc:20100070970||ACME|", "buscar", "asked:3", "ruc=ruc:20100070970||ACME 2|"}
        << "6" << "20100070970" << "ACME 2" << qint64(-1) << "" << ""
        << QStringList{"ruc:20100070970", "ruc:20100070970", "ruc:20100070970"} << "";
    QTest::newRow("button on ten digits asks nothing")
        << QStringList{"edit:2010007097", "buscar"}
        << "6" << "2010007097" << "" << qint64(-1) << "El RUC debe tener 11 dígitos." << "" << QStringList{} << "";
    QTest::newRow("button on seven dni digits asks nothing")
        << QStringList{"tipo:1", "edit:4455667", "buscar"}
        << "1" << "4455667" << "" << qint64(-1) << "El DNI debe tener 8 dígitos." << "" << QStringList{} << "";
    // The question ends in 70 and the answer in 71, and the answer's number wins. An empty name in
    // the answer does not erase what was typed.
    QTest::newRow("answer's ruc replaces the number, a typed name stays when it has no name")
        << QStringList{"nombre:Mi Nombre", "edit:20100070970", "wait:350", "ruc=ruc:20100070970|20100070971||"}
        << "6" << "20100070971" << "Mi Nombre" << qint64(-1) << "" << "" << QStringList{"ruc:20100070970"} << "";
    // The choice is cleared even though the number in the answer is the same as the customer's.
    QTest::newRow("answer clears the catalogue customer")
        << QStringList{"cliente:7", "buscar", "ruc=ruc:20123456789|20123456789|Siete Real SAC|"}
        << "6" << "20123456789" << "Siete Real SAC" << qint64(-1) << "" << "" << QStringList{"ruc:20123456789"}
        << "";
    // No look-up is recorded although the edit had armed a pause, so the change of type must
    // cancel it as well as empty the number.
    QTest::newRow("ruc to dni with eleven digits empties the number")
        << QStringList{"edit:20100070970", "tipo:1", "wait:400"}
        << "1" << "" << "" << qint64(-1) << "" << "" << QStringList{} << "";
    // Only a complete number of the other type is emptied; nine digits belong to neither type and
    // stay.
    QTest::newRow("ruc to dni with nine digits keeps them")
        << QStringList{"edit:201000709", "tipo:1"}
        << "1" << "201000709" << "" << qint64(-1) << "" << "" << QStringList{} << "";
    QTest::newRow("dni to ruc with eight digits empties the number")
        << QStringList{"tipo:1", "edit:44556677", "tipo:6", "wait:600"}
        << "6" << "" << "" << qint64(-1) << "" << "" << QStringList{} << "";
    QTest::newRow("eight-digit customer sets dni mode and nothing is looked up")
        << QStringList{"cliente:8", "wait:600"}
        << "1" << "44556677" << "Juan Ocho" << qint64(8) << "" << "" << QStringList{} << "";
    QTest::newRow("editing a customer's digit clears the choice")
        << QStringList{"cliente:8", "edit:44556678"}
        << "1" << "44556678" << "Juan Ocho" << qint64(-1) << "" << "" << QStringList{} << "";
    // The late answer must change neither number nor name, yet the running mark still has to be
    // cleared.
    QTest::newRow("customer chosen while a ruc lookup runs: its answer is dropped")
        << QStringList{"edit:20100070970", "wait:350", "cliente:7", "ruc=ruc:20100070970||ACME|"}
        << "6" << "20123456789" << "Cliente Siete SAC" << qint64(7) << "" << "" << QStringList{"ruc:20100070970"}
        << "";
    QTest::newRow("dni without a name from the pause shows the notice")
        << QStringList{"tipo:1", "edit:44556677", "wait:500", "dni=dni:44556677|   "}
        << "1" << "44556677" << "" << qint64(-1) << "" << noEncontrado << QStringList{"dni:44556677"} << "";
    // A failure by DNI shows the general notice and not its own text, unlike a RUC failure after
    // the button. Neither outcome counts as found, so the button can ask for the same number
    // again.
    QTest::newRow("dni none and dni failure both give the notice, the number asked again later")
        << QStringList{"tipo:1", "edit:44556677", "wait:500", "dni-none=dni:44556677", "buscar",
                       "fail=dni:44556677|La consulta se demoró demasiado (timeout)."}
        << "1" << "44556677" << "" << qint64(-1) << "" << noEncontrado
        << QStringList{"dni:44556677", "dni:44556677"} << "";
    // The pause started this look-up, so its failure is kept quiet. The next row gets the same
    // failure after pressing the button and shows the text.
    QTest::newRow("automatic ruc failure is silent")
        << QStringList{"edit:20100070970", "wait:350",
                       "fail=ruc:20100070970|La consulta de RUC se demoró demasiado (timeout)."}
        << "6" << "20100070970" << "" << qint64(-1) << "" << "" << QStringList{"ruc:20100070970"} << "";
    QTest::newRow("asked ruc failure shows its text")
        << QStringList{"edit:20100070970", "buscar",
                       "fail=ruc:20100070970|La consulta de RUC se demoró demasiado (timeout)."}
        << "6" << "20100070970" << "" << qint64(-1) << "La consulta de RUC se demoró demasiado (timeout)." << ""
        << QStringList{"ruc:20100070970"} << "";
    // Party b is answered first although a asked first, so an answer stored by order of arrival
    // would put the names on the wrong party.
    QTest::newRow("overlapping dni lookups keep each field's own person")
        << QStringList{"tipo:1", "b.tipo:1", "edit:11111111", "b.edit:22222222", "wait:500", "asked:2",
                       "dni=dni:22222222|Beto Dos", "dni=dni:11111111|Ana Uno"}
        << "1" << "11111111" << "Ana Uno" << qint64(-1) << "" << detectados
        << QStringList{"dni:11111111", "dni:22222222"} << "Beto Dos";
    QTest::newRow("pasted number with blanks is read trimmed")
        << QStringList{"edit: 20100070970 ", "wait:350", "ruc=ruc:20100070970||ACME|"}
        << "6" << "20100070970" << "ACME" << qint64(-1) << "" << "" << QStringList{"ruc:20100070970"} << "";
    // The text has eleven characters but only ten digits, so a check on length alone would let it
    // through.
    QTest::newRow("letters in the number never look up")
        << QStringList{"edit:2010007097x", "wait:400", "buscar"}
        << "6" << "2010007097x" << "" << qint64(-1) << "El RUC debe tener 11 dígitos." << "" << QStringList{} << "";
    QTest::newRow("cancelled lookup (logout) ends without an error")
        << QStringList{"edit:20100070970", "buscar", "cancel=ruc:20100070970"}
        << "6" << "20100070970" << "" << qint64(-1) << "" << "" << QStringList{"ruc:20100070970"} << "";
}

// Runs the steps of a table row (see partyEdgeCases_data) on parties a and b.
void runPartySteps(const QStringList &steps, PartyLookup &a, PartyLookup &b, FakeLookups &lookups,
                   test_support::ManualTime &time)
{
    FakeLookups *fake = &lookups;
    for (const QString &step : steps) {
        // The optional "b." prefix chooses the party and is cut off before the verb is read.
        PartyLookup &party = step.startsWith(QLatin1String("b.")) ? b : a;
        const QString s = step.startsWith(QLatin1String("b.")) ? step.mid(2) : step;
        const qsizetype colon = s.indexOf(QLatin1Char(':'));
        const qsizetype equals = s.indexOf(QLatin1Char('='));
        // Whichever separator comes first splits the step. In "ruc=ruc:20100070970|..." the equals
        // sign at 3 precedes the colon at 7, so the key keeps its colon. In "buscar" both are -1,
        // and left(-1) returns the whole string as the verb.
        const bool isAnswer = equals >= 0 && (colon < 0 || equals < colon);
        const QString verb = s.left(isAnswer ? equals : colon);
        const QString arg = s.mid((isAnswer ? equals : colon) + 1);
        if (verb == "edit") {
            party.onNumeroEditado(arg);
        } else if (verb == "tipo") {
            party.onTipoDocElegido(arg);
        } else if (verb == "nombre") {
            party.setNombre(arg);
        } else if (verb == "cliente") {
            // Maps id 7 to the first customer and other ids to the second.
            party.aplicarCliente(kPartyClientes.at(arg.toLongLong() == 7 ? 0 : 1));
        } else if (verb == "otro") {
            party.elegirOtro();
        } else if (verb == "buscar") {
            // Started without awaiting it, because the look-up finishes only when a later step in
            // this same loop supplies the answer.
            startDetached(party.consultar(), QStringLiteral("test"));
        } else if (verb == "enter") {
            // False is the Enter key's form of the query: on an incomplete number it ends without
            // a message, as the payer's nine-digit row shows.
            startDetached(party.consultar(false), QStringLiteral("test"));
        } else if (verb == "wait") {
            // Without an armed pause the step does nothing. That lets a row say "wait:600" to show
            // that nothing was due, which the list of look-ups then confirms.
            if (time.timers.armedCount() > 0)
                time.advance(std::chrono::milliseconds(arg.toInt()));
        } else if (verb == "asked") {
            QCOMPARE(fake->asked.size(), arg.toInt());
        } else {
            const QStringList parts = arg.split(QLatin1Char('|'));
            FakeReply reply;
            if (verb == "ruc") {
                RucLookupResult r;
                // value() gives an empty string for a part the step leaves out, so short answers
                // are allowed.
                r.ruc = parts.value(1);
                r.razonSocial = parts.value(2);
                r.nombreComercial = parts.value(3);
                reply.ruc = r;
            } else if (verb == "dni") {
                // The number is taken from the key by cutting its four-character prefix:
                // "dni:44556677" gives "44556677".
                reply.dni = DniLookupResult{parts.at(0).mid(4), parts.value(1), QString()};
            } else if (verb == "fail") {
                reply.error = parts.value(1);
            } else if (verb == "cancel") {
                reply.cancelled = true;
            } else {
                // "dni-none" leaves the reply empty on purpose. A verb not handled above fails the
                // row instead of being ignored.
                QVERIFY2(verb == "dni-none", qPrintable(step));
            }
            const int before = fake->returned;
            QVERIFY2(fake->answer(parts.at(0), reply), qPrintable(step));
            // The look-up resumes through the event loop, not inside answer(). Without this wait
            // the next step would run before the answer had arrived.
            QTRY_COMPARE(fake->returned, before + 1);
        }
    }

}

// The row's expected number, name, customer, error, notice and look-ups asked.
void verificarParte(const PartyLookup &a, const FakeLookups &fake)
{
    // Shared by both table tests, so these column names must exist in both tables. QTEST compares
    // with a column directly; values that use an optional are fetched and converted first.
    QTEST(a.numero(), "numero");
    QTEST(a.nombre(), "nombre");
    QFETCH(qint64, clienteId);
    QCOMPARE(a.clienteId().value_or(-1), clienteId);
    QFETCH(QString, docError);
    QCOMPARE(a.docError(), textOrNone(docError));
    QFETCH(QString, dniInfo);
    QCOMPARE(a.dniInfo(), textOrNone(dniInfo));
    QTEST(fake.asked, "asked");
    // Every answer given ends its running mark.
    QVERIFY(!a.rucLoading() && !a.dniLoading());
}

void TstGuiaPartyLookup::partyEdgeCases()
{
    QFETCH(QStringList, steps);
    // PartyLookup is not handed this clock, so it has to exist before a party arms a pause. Being
    // declared first, it is also destroyed after the parties.
    test_support::ManualTime time;
    auto fake = std::make_shared<FakeLookups>();
    PartyLookup a(fakeServices(fake));
    PartyLookup b(fakeServices(fake));
    runPartySteps(steps, a, b, *fake, time);
    // A failed check inside runPartySteps returns from that function only. Stopping here keeps the
    // final checks from reporting a half-played row.
    if (QTest::currentTestFailed())
        return;

    QTEST(a.tipoDoc(), "tipo");
    verificarParte(a, *fake);
    QTEST(b.nombre(), "nombreB");
}

// The carrier guide's parties, payer, subcontractor and issuer, in the steps above.
void TstGuiaPartyLookup::carrierVariants_data()
{
    // Only what differs by options is listed here. There is no tipo or nombreB column, so this
    // table does not check the document type or the second party.
    QTest::addColumn<QString>("variante");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<qint64>("clienteId");
    QTest::addColumn<QString>("docError");
    QTest::addColumn<QString>("dniInfo");
    QTest::addColumn<QStringList>("asked");

    // No type is chosen in this row: the eight digits alone select the DNI look-up and its longer
    // pause.
    QTest::newRow("payer: eight digits are a dni, looked up after 500 ms")
        << "pagador" << QStringList{"edit:44556677", "wait:499", "asked:0", "wait:1", "dni=dni:44556677|Ana Pérez"}
        << "44556677" << "Ana Pérez" << qint64(-1) << "" << "Datos detectados" << QStringList{"dni:44556677"};
    QTest::newRow("payer: eleven digits are a ruc, looked up after 350 ms")
        << "pagador" << QStringList{"edit:20100070970", "wait:349", "asked:0", "wait:1", "ruc=ruc:20100070970||ACME SAC|"}
        << "20100070970" << "ACME SAC" << qint64(-1) << "" << "" << QStringList{"ruc:20100070970"};
    // Nine digits fit neither document, so no pause is armed and the message names both lengths.
    // Enter on the same number, in the next row, stays silent.
    QTest::newRow("payer: nine digits look nothing up; the button says why")
        << "pagador" << QStringList{"edit:201000709", "wait:600", "buscar"}
        << "201000709" << "" << qint64(-1) << "Ingresá 8 dígitos (DNI) u 11 (RUC)." << "" << QStringList{};
    QTest::newRow("payer: Enter on nine digits does nothing")
        << "pagador" << QStringList{"edit:201000709", "enter"} << "201000709" << "" << qint64(-1) << "" << ""
        << QStringList{};
    // After 300 ms of the DNI pause the longer number replaces it. The count is 1 after another
    // 350 ms, by which time the first pause would have ended too.
    QTest::newRow("payer: a dni pause is cancelled by the eleventh digit")
        << "pagador" << QStringList{"edit:44556677", "wait:300", "edit:20100070970", "wait:350", "asked:1",
                                    "ruc=ruc:20100070970||ACME|"}
        << "20100070970" << "ACME" << qint64(-1) << "" << "" << QStringList{"ruc:20100070970"};
    QTest::newRow("payer: editing a found number keeps the name")
        << "pagador" << QStringList{"edit:20100070970", "wait:350", "ruc=ruc:20100070970||ACME|", "edit:2010007097"}
        << "2010007097" << "ACME" << qint64(-1) << "" << "" << QStringList{"ruc:20100070970"};
    // The opposite of the payer above: here the name belongs to the number found and goes as soon
    // as that changes.
    QTest::newRow("subcontractor: one digit changed empties the found name")
        << "subcontratador"
        << QStringList{"edit:20100070970", "wait:350", "ruc=ruc:20100070970||Sub SAC|", "edit:20100070971"}
        << "20100070971" << "" << qint64(-1) << "" << "" << QStringList{"ruc:20100070970"};
    QTest::newRow("subcontractor: another ruc and back looks it up again")
        << "subcontratador"
        << QStringList{"edit:20100070970", "wait:350", "ruc=ruc:20100070970||Sub SAC|", "edit:20100070971",
                       "edit:20100070970", "wait:350", "asked:2", "ruc=ruc:20100070970||Sub SAC|"}
        << "20100070970" << "Sub SAC" << qint64(-1) << "" << "" << QStringList{"ruc:20100070970", "ruc:20100070970"};
    QTest::newRow("issuer: a failed look-up empties the name it had")
        << "emisor"
        << QStringList{"edit:20100070970", "wait:350", "ruc=ruc:20100070970||Emisor SAC|", "buscar",
                       "fail=ruc:20100070970|La consulta de RUC se demoró demasiado (timeout)."}
        << "20100070970" << "" << qint64(-1) << "La consulta de RUC se demoró demasiado (timeout)." << ""
        << QStringList{"ruc:20100070970", "ruc:20100070970"};
    // With the default options a typed name survives an answer without one; for the issuer the
    // answer replaces it even when empty.
    QTest::newRow("issuer: an answer without a name empties it")
        << "emisor" << QStringList{"nombre:Viejo SAC", "edit:20100070970", "wait:350", "ruc=ruc:20100070970|||"}
        << "20100070970" << "" << qint64(-1) << "" << "" << QStringList{"ruc:20100070970"};
    // The customer's eleven digits do not fit a DNI, so the number is emptied along with the
    // choice while the name remains.
    QTest::newRow("party: a type change drops the customer, the name stays")
        << "parte" << QStringList{"cliente:7", "tipo:1"} << "" << "Cliente Siete SAC" << qint64(-1) << "" << ""
        << QStringList{};
    QTest::newRow("party: another ruc and back looks it up again")
        << "parte"
        << QStringList{"edit:20100070970", "wait:350", "ruc=ruc:20100070970||ACME|", "edit:20100070971",
                       "edit:20100070970", "wait:350", "ruc=ruc:20100070970||ACME|"}
        << "20100070970" << "ACME" << qint64(-1) << "" << "" << QStringList{"ruc:20100070970", "ruc:20100070970"};
}

void TstGuiaPartyLookup::carrierVariants()
{
    QFETCH(QString, variante);
    QFETCH(QStringList, steps);
    // Names other than the three tested here, "parte" among them, select parteGrt().
    const PartyLookupOptions options = variante == "pagador"         ? PartyLookupOptions::pagadorGrt()
                                       : variante == "subcontratador" ? PartyLookupOptions::subcontratadorGrt()
                                       : variante == "emisor"         ? PartyLookupOptions::emisorDocumentoGrt()
                                                                      : PartyLookupOptions::parteGrt();
    test_support::ManualTime time;
    auto fake = std::make_shared<FakeLookups>();
    PartyLookup a(fakeServices(fake), options);
    // The step runner needs a second party even though the rows of this table address only the
    // first.
    PartyLookup b(fakeServices(fake), options);
    runPartySteps(steps, a, b, *fake, time);
    if (QTest::currentTestFailed())
        return;
    verificarParte(a, *fake);
}

void TstGuiaPartyLookup::closedFormIgnoresPausesAndAnswers()
{
    test_support::ManualTime time;
    auto fake = std::make_shared<FakeLookups>();
    auto closedDuringPause = std::make_unique<PartyLookup>(fakeServices(fake));
    closedDuringPause->onNumeroEditado(QStringLiteral("20100070970"));
    QCOMPARE(time.timers.armedCount(), 1);
    closedDuringPause.reset();
    // Destroying the party must disarm its pause, otherwise the timer would later fire for an
    // object that no longer exists.
    QCOMPARE(time.timers.armedCount(), 0);

    auto closedDuringLookup = std::make_unique<PartyLookup>(fakeServices(fake));
    closedDuringLookup->onNumeroEditado(QStringLiteral("20100070970"));
    // Runs the pause to its end, so the party is destroyed below while its look-up waits for an
    // answer.
    time.advance(350ms);
    QCOMPARE(fake->asked, QStringList{"ruc:20100070970"});
    QVERIFY(closedDuringLookup->rucLoading());
    closedDuringLookup.reset();
    RucLookupResult late;
    late.razonSocial = QStringLiteral("Tarde SAC");
    FakeReply reply;
    reply.ruc = late;
    QVERIFY(fake->answer(QStringLiteral("ruc:20100070970"), reply));
    // Reaching this count shows that the late answer was delivered after the party had gone; the
    // look-up must finish without using it.
    QTRY_COMPARE(fake->returned, 1);
}

void TstGuiaPartyLookup::payloadAndReset()
{
    test_support::ManualTime time;
    auto fake = std::make_shared<FakeLookups>();
    PartyLookup party(fakeServices(fake));
    party.aplicarValores(QStringLiteral("6"), QStringLiteral(" 20100070970 "), QStringLiteral(" Mi Empresa SAC "),
                         true);
    // The number is stored trimmed and already marked as found, which is why typing it again below
    // arms no pause.
    QCOMPARE(party.rucConsultado(), std::optional<QString>(QStringLiteral("20100070970")));
    QCOMPARE(party.toPayload().toJson(),
             QByteArray("{\"tipo_doc\":\"6\",\"num_doc\":\"20100070970\",\"razon_social\":\"Mi Empresa SAC\"}"));
    // A preset number is found already: typing it again asks nothing.
    party.onNumeroEditado(QStringLiteral("20100070970"));
    QCOMPARE(time.timers.armedCount(), 0);

    // Changing the type empties the eleven-digit number; the eight digits typed next arm a new
    // pause for reset() to cancel.
    party.onTipoDocElegido(QStringLiteral("1"));
    party.onNumeroEditado(QStringLiteral("44556677"));
    QCOMPARE(time.timers.armedCount(), 1);
    party.reset();
    QCOMPARE(time.timers.armedCount(), 0);
    // The type goes back to "6", so a reset form is in RUC mode whatever was chosen before.
    QCOMPARE(party.tipoDoc(), QStringLiteral("6"));
    QVERIFY(party.numero().isEmpty() && party.nombre().isEmpty() && !party.rucConsultado());
}

void TstGuiaPartyLookup::postFrameQueueOrderRoundsAndClose()
{
    test_support::ManualTime time;
    auto form = std::make_unique<QObject>();
    auto queue = std::make_unique<GuiaPostFrameQueue>(form.get());
    QStringList ran;
    // Posted first but due a round later, so "one" and "again" overtake it.
    queue->postTwoFramesLater([&] { ran << "two"; });
    queue->post([&] { ran << "one"; });
    queue->post([&] {
        ran << "again";
        // A callback posted from within a running round waits for the next one. "two" is already
        // due in that round and comes first.
        queue->post([&] { ran << "posted inside"; });
    });
    QVERIFY(ran.isEmpty());
    // The three callbacks share one timer; a round is scheduled once, not per post.
    QCOMPARE(time.timers.armedCount(), 1);
    // The manual clock runs every round that falls due: later rounds come after.
    time.advance(0ms);
    QCOMPARE(ran, (QStringList{"one", "again", "two", "posted inside"}));
    QCOMPARE(queue->pendingCount(), 0);

    // Once the form is gone, nothing more runs.
    queue->post([&] { ran << "after close"; });
    form.reset();
    time.advance(0ms);
    // Still the four entries from before: the queue object exists, but its form is gone and the
    // callback is skipped.
    QCOMPARE(ran.size(), 4);
    // Dropping the queue drops its pending round.
    auto form2 = std::make_unique<QObject>();
    queue = std::make_unique<GuiaPostFrameQueue>(form2.get());
    queue->post([&] { ran << "dropped"; });
    queue.reset();
    // No timer may stay armed, since it would fire for a queue that has been destroyed. The form
    // still exists here, so the cancelling is due to the queue alone.
    QCOMPARE(time.timers.armedCount(), 0);
}

KORVAN_TEST_MAIN(TstGuiaPartyLookup)

} // namespace tst_guia_party_lookup

#include "tst_guia_party_lookup.moc"
