/*
 * Drives the carrier section through its child widgets, with look-ups and clock in the test's
 * hands. Typing arms a pause on the manual timers, and advancing them lets the section consult the
 * register and, if that knows nothing, send a query that the fake holds under a "dni:" or "placa:"
 * key. The test then answers the key, the coroutine resumes from the event loop, and the result is
 * read both from the shared state and from the widgets. That order matters: a key can't be
 * answered before its pause has run out, and nothing may be compared before the answer has
 * settled.
 */
#include "manual_timers.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "core/errors/app_exception.h"
#include "features/modules/facturacion/guias/domain/guia_transportista_logistica_manual.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_logistica_manual_section.h"

#include <QComboBox>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace tst_guia_transportista_logistica_manual_section {

using namespace std::chrono_literals;
using test_support::useTheme;

namespace {

// A held answer: a found value (none: nothing found) or a failure.
struct ManualReply
{
    // Each fake reads just the member of its own kind, so a test fills one and leaves the other
    // empty. A default ManualReply is therefore a valid "nothing found".
    std::optional<DniLookupResult> dni;
    std::optional<PlacaLookupResult> placa;
    // Checked before the value, so a reply that fails throws even if it also carries a result.
    bool fails = false;
};

// Look-ups that answer only when the test says so, by the key they were asked.
struct ManualFakes
{
    // Grows in the order of asking and is not cleared, so comparing the whole list also proves
    // that no extra query went out.
    QStringList asked;
    // Counts the fakes that have resumed after an answer, failures included; answerAndSettle()
    // waits on it.
    int returned = 0;
    // Keyed by the plate in capitals without its dash: a field showing ABC-123 is looked up as
    // ABC123.
    QMap<QString, QString> constancias; // the loaded vehicles
    QMap<QString, DniLookupResult> conductores; // the loaded drivers
    // A list instead of a map, so one key can be waiting more than once; the oldest is answered
    // first. QPromise can only be moved, and the shared pointer lets it sit in an entry that can
    // be copied.
    QList<QPair<QString, std::shared_ptr<QPromise<ManualReply>>>> held;

    QFuture<ManualReply> hold(const QString &key)
    {
        asked << key;
        auto promise = std::make_shared<QPromise<ManualReply>>();
        // Started but neither given a result nor finished, so whoever awaits the future stays
        // suspended until answer() is called with this key.
        promise->start();
        held.append({key, promise});
        return promise->future();
    }
    bool answer(const QString &key, const ManualReply &reply)
    {
        // The entry is taken out before it is finished, so a second answer to the same key reaches
        // the next waiting query. False means that nobody is waiting on the key, which the callers
        // turn into a test failure.
        for (qsizetype i = 0; i < held.size(); ++i)
            if (held[i].first == key) {
                auto promise = held.takeAt(i).second;
                // The result has to go in before finish(), because a finished promise takes no
                // more results.
                promise->addResult(reply);
                promise->finish();
                return true;
            }
        return false;
    }
};

// The parameters are taken by value so that they live in the coroutine frame: the caller's dni may
// be gone by the time the answer arrives, and the shared pointer keeps the fake alive across the
// wait.
QCoro::Task<std::optional<DniLookupResult>> manualFakeDni(std::shared_ptr<ManualFakes> fake, QString dni)
{
    QFuture<ManualReply> waiting = fake->hold(QStringLiteral("dni:") + dni);
    const ManualReply reply = co_await waiting;
    // Raised before the throw, so that a failing reply also ends the wait in answerAndSettle().
    ++fake->returned;
    if (reply.fails)
        throw AppException(QStringLiteral("sin conexión"));
    std::optional<DniLookupResult> found = reply.dni;
    co_return found;
}

// Same course as manualFakeDni(), with the "placa:" prefix keeping both kinds of query apart in
// the one list.
QCoro::Task<std::optional<PlacaLookupResult>> manualFakePlaca(std::shared_ptr<ManualFakes> fake, QString placa)
{
    QFuture<ManualReply> waiting = fake->hold(QStringLiteral("placa:") + placa);
    const ManualReply reply = co_await waiting;
    ++fake->returned;
    if (reply.fails)
        throw AppException(QStringLiteral("sin conexión"));
    std::optional<PlacaLookupResult> found = reply.placa;
    co_return found;
}

// The lambdas copy the shared pointer, so the fake lives as long as the section holds them. The
// two register look-ups answer at once from the maps; the other two return tasks that stay open
// until the test answers.
GuiaTransportistaManualLookups manualLookups(const std::shared_ptr<ManualFakes> &fake)
{
    GuiaTransportistaManualLookups lookups;
    // An unknown plate gives an empty string, which stands for "not in the register".
    lookups.constanciaRegistrada = [fake](const QString &placa) { return fake->constancias.value(placa); };
    lookups.conductorRegistrado = [fake](const QString &dni) -> std::optional<DniLookupResult> {
        // value() on an unknown DNI would give a default result that looks like a driver found
        // with blank data, hence the check first.
        if (fake->conductores.contains(dni))
            return fake->conductores.value(dni);
        return std::nullopt;
    };
    lookups.placa = [fake](QString placa) { return manualFakePlaca(fake, std::move(placa)); };
    lookups.dni = [fake](QString dni) { return manualFakeDni(fake, std::move(dni)); };
    return lookups;
}

// One section with everything it depends on. The section is declared last so that it is destroyed
// first, while the state and the timers handed to it still exist.
struct ManualFixture
{
    test_support::ManualTime time;
    std::shared_ptr<ManualFakes> fake = std::make_shared<ManualFakes>();
    GuiaTransportistaLogisticaManualState state;
    // Counts the section's change notices.
    int changes = 0;
    std::unique_ptr<GuiaTransportistaLogisticaManualSection> section;

    ManualFixture()
    {
        section = std::make_unique<GuiaTransportistaLogisticaManualSection>(state, manualLookups(fake), &time.timers);
        // The callback holds this, so the fixture has to stay where it was built; the tests keep
        // it as a local.
        section->setOnChanged([this] { ++changes; });
    }

    // Gives null when no child has both the name and the type, which is also how a test sees that
    // a button is gone. Tests look a widget up again after slots change instead of keeping the old
    // pointer.
    template<typename T = QLineEdit>
    T *field(const QString &name) const
    {
        return section->findChild<T *>(name);
    }
    // Types into a field as the user does, then lets its pause run out.
    bool typeAndWait(const QString &name, const QString &text)
    {
        QLineEdit *edit = field(name);
        if (!edit)
            return false;
        QTest::keyClicks(edit, text);
        // With no timer armed the typing has started no pause, and waiting would prove nothing, so
        // the helper reports failure.
        if (time.timers.armedCount() == 0)
            return false;
        // Moves the manual clock, not real time. The field's pause must end within these 500 ms
        // for the query to go out.
        time.advance(500ms);
        return true;
    }
    bool answerAndSettle(const QString &key, const ManualReply &reply)
    {
        // Read before answering, so that the wait below looks for this reply and not an earlier
        // one.
        const int before = fake->returned;
        if (!fake->answer(key, reply))
            return false;
        // The count is watched instead of the fields because some replies, such as a failure,
        // change no field. It rises before the fake returns, so one more turn of the event loop
        // lets the section act on the outcome.
        return QTest::qWaitFor([&] { return fake->returned > before; }) && (QTest::qWait(0), true);
    }
};

DniLookupResult dniHallado(const char *dni, const char *nombre, const char *licencia = "")
{
    return DniLookupResult{QString::fromUtf8(dni), QString::fromUtf8(nombre), QString::fromUtf8(licencia)};
}

} // namespace

class TstGuiaTransportistaLogisticaManualSection : public QObject
{
    Q_OBJECT
private slots:
    void dniLookup_data();
    void dniLookup();
    void overlappingDniLookupsKeepEachDriversPerson();
    void plateLookup_data();
    void plateLookup();
    void issuerChangeReachesEveryVehicle();
    void slotsAddAndRemove();
    void snapshots();
};

void TstGuiaTransportistaLogisticaManualSection::dniLookup_data()
{
    QTest::addColumn<QString>("typedNombres");
    QTest::addColumn<bool>("registrado");
    // A negative value means that no outside query may go out.
    QTest::addColumn<int>("reply"); // 0 found, 1 none, 2 blank name, 3 failure
    QTest::addColumn<QString>("licenciaRespondida");
    QTest::addColumn<QString>("nombres");
    QTest::addColumn<QString>("apellidos");
    QTest::addColumn<QString>("licencia");
    QTest::addColumn<QString>("aviso");

    // The fallback licence: the letter Z followed by the DNI that dniLookup() types.
    const QString z = QStringLiteral("Z45678912");
    const QString sinDatos = QStringLiteral("No se pudo detectar. Completa manualmente.");
    QTest::newRow("three words: the last two are surnames") << QString() << false << 0 << "Q45678912" << "Rosa"
                                                            << "Quispe Mamani" << "Q45678912" << QString();
    QTest::newRow("no licence answered gives Z and the DNI") << QString() << false << 0 << QString() << "Rosa"
                                                             << "Quispe Mamani" << z << QString();
    // Keeping is decided field by field: Ana stays, while the surnames and the licence still come
    // from the answer.
    QTest::newRow("typed names are kept") << "Ana" << false << 0 << "Q1" << "Ana" << "Quispe Mamani" << "Q1"
                                          << QString();
    QTest::newRow("nothing found") << QString() << false << 1 << QString() << QString() << QString() << z << sinDatos;
    // The blank-name reply carries the licence Q9, yet Z45678912 is expected: without a name the
    // whole answer counts as nothing found.
    QTest::newRow("an answer without a name") << QString() << false << 2 << QString() << QString() << QString() << z
                                              << sinDatos;
    // Unlike an empty answer, a failure leaves even the licence blank and shows no notice.
    QTest::newRow("a failure writes nothing") << QString() << false << 3 << QString() << QString() << QString()
                                              << QString() << QString();
    // Two words split into one name and one surname: "Luis Rojas" gives Luis and Rojas.
    QTest::newRow("the driver register answers first") << QString() << true << -1 << QString() << "Luis"
                                                       << "Rojas" << "B00998877" << QString();
}

void TstGuiaTransportistaLogisticaManualSection::dniLookup()
{
    QFETCH(QString, typedNombres);
    QFETCH(bool, registrado);
    QFETCH(int, reply);
    QFETCH(QString, licenciaRespondida);
    ManualFixture f;
    if (registrado)
        f.fake->conductores.insert(QStringLiteral("45678912"), dniHallado("45678912", "Luis Rojas", "B00998877"));
    // Typed before the DNI, so the name is already the user's own when the answer comes in.
    if (!typedNombres.isEmpty())
        QTest::keyClicks(f.field(QStringLiteral("manual-nombres-pri")), typedNombres);
    QVERIFY(f.typeAndWait(QStringLiteral("manual-dni-pri"), QStringLiteral("45678912")));
    if (reply >= 0) {
        QCOMPARE(f.fake->asked, QStringList{QStringLiteral("dni:45678912")});
        ManualReply r;
        if (reply == 0)
            r.dni = DniLookupResult{QStringLiteral("45678912"), QStringLiteral("Rosa Quispe Mamani"), licenciaRespondida};
        if (reply == 2)
            r.dni = DniLookupResult{QStringLiteral("45678912"), QStringLiteral("  "), QStringLiteral("Q9")};
        r.fails = reply == 3;
        QVERIFY(f.answerAndSettle(QStringLiteral("dni:45678912"), r));
    } else {
        QVERIFY(f.fake->asked.isEmpty());
    }
    // QTEST reads the expected value from the named column, which is why these columns are not
    // fetched above.
    QTEST(f.state.nombres, "nombres");
    QTEST(f.state.apellidos, "apellidos");
    QTEST(f.state.licencia, "licencia");
    // The field is checked apart from the state, since a fill could reach one and not the other.
    QTEST(f.field(QStringLiteral("manual-licencia-pri"))->text(), "licencia");
    QTEST(f.field<QLabel>(QStringLiteral("manual-dni-aviso-pri"))->text(), "aviso");
    // The searching mark must be down after each outcome, be it a find, a failure or a register
    // hit.
    QVERIFY(!f.state.conductorAutofill.buscando);
}

void TstGuiaTransportistaLogisticaManualSection::overlappingDniLookupsKeepEachDriversPerson()
{
    ManualFixture f;
    QTest::mouseClick(f.field<QToolButton>(QStringLiteral("manual-add-conductor")), Qt::LeftButton);
    QCOMPARE(f.state.conductoresSecundarios.size(), size_t(1));
    QVERIFY(f.typeAndWait(QStringLiteral("manual-dni-pri"), QStringLiteral("11111111")));
    QVERIFY(f.typeAndWait(QStringLiteral("manual-dni-sec-0"), QStringLiteral("22222222")));
    // Both queries are open at this point, before either is answered; otherwise the replies could
    // not cross.
    QCOMPARE(f.fake->asked, (QStringList{QStringLiteral("dni:11111111"), QStringLiteral("dni:22222222")}));
    // The later call answers first; the earlier must still get its own person.
    ManualReply segundo;
    segundo.dni = dniHallado("22222222", "Berta Diaz Luna", "B2");
    QVERIFY(f.answerAndSettle(QStringLiteral("dni:22222222"), segundo));
    ManualReply primero;
    primero.dni = dniHallado("11111111", "Alan Poma Rivas", "A1");
    QVERIFY(f.answerAndSettle(QStringLiteral("dni:11111111"), primero));
    QCOMPARE(f.state.nombres, QStringLiteral("Alan"));
    QCOMPARE(f.state.apellidos, QStringLiteral("Poma Rivas"));
    QCOMPARE(f.state.licencia, QStringLiteral("A1"));
    const ManualConductorSlot &sec = *f.state.conductoresSecundarios.front();
    QCOMPARE(sec.nombres, QStringLiteral("Berta"));
    QCOMPARE(sec.apellidos, QStringLiteral("Diaz Luna"));
    QCOMPARE(sec.licencia, QStringLiteral("B2"));
    QCOMPARE(f.field(QStringLiteral("manual-nombres-sec-0"))->text(), QStringLiteral("Berta"));
}

void TstGuiaTransportistaLogisticaManualSection::plateLookup_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("registrada");
    QTest::addColumn<QString>("typedConstancia");
    QTest::addColumn<QString>("answerPlaca");
    QTest::addColumn<QString>("answerConstancia");
    QTest::addColumn<QString>("constancia");

    // Of "abc1234" the first six characters are kept, put in capitals and split by a dash after
    // the third: ABC-123.
    QTest::newRow("lower case, seventh character refused") << "abc1234" << "ABC-123" << QString() << QString()
                                                           << "ABC123" << "151234567890" << "151234567890";
    // Dashes go wherever they were typed: x5i-8-12 becomes X5I812, shown as X5I-812. The reply
    // names no plate here, and its certificate is still taken.
    QTest::newRow("dashes dropped") << "x5i-8-12" << "X5I-812" << QString() << QString() << QString()
                                    << "15X" << "15X";
    QTest::newRow("register first") << "abc123" << "ABC-123" << "REG-1" << QString() << QString() << QString()
                                    << "REG-1";
    // The reply names ZZZ999 while ABC123 was asked, so its certificate 15Z must not be written.
    QTest::newRow("another plate's answer") << "abc123" << "ABC-123" << QString() << QString() << "ZZZ999"
                                            << "15Z" << QString();
    QTest::newRow("typed certificate kept") << "abc123" << "ABC-123" << QString() << "MIA" << "ABC123" << "15A"
                                            << "MIA";
    QTest::newRow("empty answer") << "abc123" << "ABC-123" << QString() << QString() << "ABC123" << QString()
                                  << QString();
}

void TstGuiaTransportistaLogisticaManualSection::plateLookup()
{
    QFETCH(QString, shown);
    QFETCH(QString, registrada);
    QFETCH(QString, typedConstancia);
    QFETCH(QString, answerPlaca);
    QFETCH(QString, answerConstancia);
    ManualFixture f;
    if (!registrada.isEmpty())
        f.fake->constancias.insert(QStringLiteral("ABC123"), registrada);
    if (!typedConstancia.isEmpty())
        QTest::keyClicks(f.field(QStringLiteral("manual-constancia-pri")), typedConstancia);
    QFETCH(QString, typed);
    QVERIFY(f.typeAndWait(QStringLiteral("manual-placa-pri"), typed));
    QCOMPARE(f.field(QStringLiteral("manual-placa-pri"))->text(), shown);
    QCOMPARE(f.state.placa, shown);
    // The query leaves out the dash that the field shows: ABC-123 is asked as "placa:ABC123".
    const QString asked = QStringLiteral("placa:") + QString(shown).remove(QLatin1Char('-'));
    if (registrada.isEmpty()) {
        QCOMPARE(f.fake->asked, QStringList{asked});
        ManualReply r;
        PlacaLookupResult found;
        found.placa = answerPlaca;
        found.constancia = answerConstancia;
        r.placa = found;
        QVERIFY(f.answerAndSettle(asked, r));
    } else {
        QVERIFY(f.fake->asked.isEmpty());
    }
    QTEST(f.state.constancia, "constancia");
    QTEST(f.field(QStringLiteral("manual-constancia-pri"))->text(), "constancia");
    QVERIFY(!f.state.placaAutofill.buscando);
}

void TstGuiaTransportistaLogisticaManualSection::issuerChangeReachesEveryVehicle()
{
    ManualFixture f;
    QTest::mouseClick(f.field<QToolButton>(QStringLiteral("manual-add-vehiculo")), Qt::LeftButton);
    // The object name ends in the issuer code in force, so the same choice is found under -01
    // before the change and under -03 after it.
    auto *sec = f.field<QComboBox>(QStringLiteral("grr-transp-emisor-sec-0-01"));
    QVERIFY(sec);
    const int at = sec->findData(QStringLiteral("03"));
    QCOMPARE(sec->itemText(at), QStringLiteral("03 · SUTRAN"));
    sec->setCurrentIndex(at);
    // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the signal is
    // sent by hand.
    emit sec->activated(at);
    // The state holds one issuer for all vehicles; choosing it on a secondary one must also show
    // on the main one below.
    QCOMPARE(f.state.codEmisor, QStringLiteral("03"));
    auto *pri = f.field<QComboBox>(QStringLiteral("grr-transp-emisor-pri-03"));
    QVERIFY(pri);
    QCOMPARE(pri->currentData().toString(), QStringLiteral("03"));
    QVERIFY(f.changes > 0);
}

void TstGuiaTransportistaLogisticaManualSection::slotsAddAndRemove()
{
    ManualFixture f;
    auto *addVeh = f.field<QToolButton>(QStringLiteral("manual-add-vehiculo"));
    QTest::mouseClick(addVeh, Qt::LeftButton);
    QTest::mouseClick(f.field<QToolButton>(QStringLiteral("manual-add-vehiculo")), Qt::LeftButton);
    QCOMPARE(f.state.vehiculosSecundarios.size(), size_t(2));
    // Two secondary vehicles are the limit, and the add button disappears when it is reached.
    QCOMPARE(f.field<QToolButton>(QStringLiteral("manual-add-vehiculo")), nullptr);
    // Marks the second vehicle, so that it can be recognised after the first is removed and it
    // moves from index 1 to 0.
    QTest::keyClicks(f.field(QStringLiteral("manual-placa-sec-1")), QStringLiteral("def456"));
    QTest::mouseClick(f.field<QToolButton>(QStringLiteral("manual-quitar-vehiculo-0")), Qt::LeftButton);
    QCOMPARE(f.state.vehiculosSecundarios.size(), size_t(1));
    // Numbers close up: the kept vehicle is now the first.
    QCOMPARE(f.field(QStringLiteral("manual-placa-sec-0"))->text(), QStringLiteral("DEF-456"));
    // With one vehicle left there is room again, so the button is back.
    QVERIFY(f.field<QToolButton>(QStringLiteral("manual-add-vehiculo")));

    f.section->setSectionEnabled(false);
    for (QWidget *w : f.section->findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QToolButton *>(w))
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // A disabled section asks nothing.
    QTest::keyClicks(f.field(QStringLiteral("manual-dni-pri")), QStringLiteral("12345678"));
    QVERIFY(f.fake->asked.isEmpty());
}

void TstGuiaTransportistaLogisticaManualSection::snapshots()
{
    for (const bool dark : {false, true}) {
        // Set before the fixture, so that the widgets are built under the theme being pictured.
        useTheme(dark);
        ManualFixture f;
        // Writing to the state directly does not go through the fields, so refresh() has to follow
        // before anything is shown.
        f.state.placa = QStringLiteral("ABC-123");
        f.state.constancia = QStringLiteral("151234567890");
        f.state.dni = QStringLiteral("45678912");
        f.state.licencia = QStringLiteral("Z45678912");
        f.state.agregarVehiculoSecundario()->placa = QStringLiteral("DEF-456");
        f.state.agregarConductorSecundario();
        f.section->refresh();
        QVERIFY(f.typeAndWait(QStringLiteral("manual-dni-sec-0"), QStringLiteral("11111111")));
        // An empty reply puts the secondary driver in the nothing-found condition for the picture.
        QVERIFY(f.answerAndSettle(QStringLiteral("dni:11111111"), ManualReply{}));
        QWidget host;
        host.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(16, 16, 16, 16);
        // The layout's host becomes the owner, so the fixture must let go or the section would be
        // deleted twice. f.section is null from here on. The host is declared after the fixture
        // and is destroyed before it, so the section still goes before its state and timers.
        column->addWidget(f.section.release());
        column->addStretch(1);
        host.resize(440, host.sizeHint().height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        saveSnapshot(&host, dark ? QStringLiteral("guia_transportista_manual_dark")
                                 : QStringLiteral("guia_transportista_manual_light"));
    }
    // The theme outlives the fixture, so the light one is put back after the dark pass.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstGuiaTransportistaLogisticaManualSection)

} // namespace tst_guia_transportista_logistica_manual_section

#include "tst_guia_transportista_logistica_manual_section.moc"
