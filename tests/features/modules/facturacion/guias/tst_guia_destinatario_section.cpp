/*
 * Drives the recipient and buyer section of a guide through its real widgets, with a fake service
 * for the customer list and stubbed RUC and DNI look-ups. Each test builds a fixture, two
 * PartyLookup objects for recipient and buyer, and a section over them, then sets the motive,
 * which decides what is locked and whether a buyer may be added. Typed numbers reach the look-ups
 * through a timer that ManualTime moves by hand, so the delays cost no real waiting. Values
 * written by a look-up or by the catalogue must not arm that timer again.
 */
#include "manual_timers.h"
#include "register_test_support.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "core/api/http.h"
#include "facturacion_test_samples.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/facturacion/guias/domain/guia_party_lookup.h"
#include "features/modules/facturacion/ui/guias/guia_destinatario_section.h"
#include "features/registers/ui/register_lookup_button.h"
#include "routes/clientes_routes.h"
#include "widgets/module_sheet_fields.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace tst_guia_destinatario_section {

using namespace facturacion_test_samples;
using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

// Look-ups answered at once: a RUC by a fixed name, a DNI by a name per number.
QCoro::Task<RucLookupResult> destinatarioRuc(QString ruc)
{
    // The RUC is taken by value so the coroutine frame owns its copy and the caller's string may
    // go away. It is echoed in the result beside the name.
    RucLookupResult r;
    r.ruc = ruc;
    r.razonSocial = QStringLiteral("Agroexport del Norte SAC");
    co_return r;
}

QCoro::Task<std::optional<DniLookupResult>> destinatarioDni(QString dni)
{
    // A filled optional stands for a person who was found.
    std::optional<DniLookupResult> r = DniLookupResult{dni, QStringLiteral("Rosa Quispe Mamani"), QString()};
    co_return r;
}

// Members are built in declaration order, so the repository exists before the controller made from
// it. The services keep a lambda that captures this, so the fixture must stay in place and outlive
// the look-ups that use it.
struct DestinatarioFixture : RegisterServiceFixture
{
    ClientesRepository repo{api<ClientesApi>()};
    ClientesController clientes{repo};
    PartyLookupServices services;

    DestinatarioFixture()
    {
        // The reply has to be registered before the refresh below asks for it. Zeta comes before
        // Juan on purpose of the order check: the section has to sort them, and has to leave out
        // the third, inactive row.
        service.on("GET", kClientes,
                   FakeResponse::json(200, listOf(QList<QByteArray>{
                       "{\"id_cliente\":7,\"ruc_cliente\":\"20123456789\",\"razon_social\":\"Zeta Minera SAC\",\"es_activo\":true}",
                       "{\"id_cliente\":8,\"ruc_cliente\":\"44556677\",\"razon_social\":\"Juan Ocho\",\"es_activo\":true}",
                       kClienteDeBaja})));
        // Runs the refresh to its end, so the customers are loaded before a test builds its
        // section.
        runTask(clientes.refresh(true));
        services.ruc = [](QString ruc) { return destinatarioRuc(std::move(ruc)); };
        services.dni = [](QString dni) { return destinatarioDni(std::move(dni)); };
        // Searches the controller's items at the time of each call, so a later refresh is taken
        // into account. An unknown id and an inactive customer both give nullopt.
        services.clienteActivo = [this](qint64 id) -> std::optional<Cliente> {
            for (const Cliente &c : clientes.items())
                if (c.idCliente == id && c.esActivo)
                    return c;
            return std::nullopt;
        };
    }
    ~DestinatarioFixture()
    {
        // Dropping cached connections lets the fake service see them close before the members are
        // destroyed. The wait ends after five seconds at most, and its result is ignored, so a
        // slow close does not fail the test.
        networkManager().clearConnectionCache();
        (void)QTest::qWaitFor([this] { return service.connectionCount() == 0; }, 5000);
    }
};

} // namespace

class TstGuiaDestinatarioSection : public QObject
{
    Q_OBJECT
private slots:
    void motiveLocksAndHints_data();
    void motiveLocksAndHints();
    void typedNumberLooksUpAndTheAnswerIsNotTyping();
    void catalogueCustomerAndBuyer();
    void snapshots();
};

// Motives 02 and 04 lock the recipient to the own company, and only 03 offers a buyer. The
// one-digit "3" must behave like "03".
void TstGuiaDestinatarioSection::motiveLocksAndHints_data()
{
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("buyer");
    QTest::addColumn<QString>("hint");
    QTest::newRow("sale") << "01" << false << false << "";
    QTest::newRow("purchase") << "02" << true << false << "Motivo Compra: el destinatario es tu empresa (mismo RUC emisor).";
    QTest::newRow("third-party delivery, one digit") << "3" << false << true
                                                     << "Motivo 03: el destinatario es quien recibe la mercadería (tercero). "
                                                        "Podés agregar al comprador por separado.";
    QTest::newRow("own establishments") << "04" << true << false
                                        << "Motivo 04: el destinatario es tu empresa (mismo RUC emisor).";
}

void TstGuiaDestinatarioSection::motiveLocksAndHints()
{
    QFETCH(QString, motivo);
    QFETCH(bool, locked);
    QFETCH(bool, buyer);
    QFETCH(QString, hint);
    ManualTime time;
    DestinatarioFixture f;
    // Declared before the section because it works on them; locals are destroyed in reverse order,
    // so the section goes first.
    PartyLookup dest(f.services), comp(f.services);
    GuiaDestinatarioSection section(dest, comp, f.clientes);
    section.setMotivo(motivo);
    // isVisible() is false for the children of a window that is not shown, so the checks below
    // need this.
    section.show();
    GuiaParteFields *fields = section.destinatarioFields();
    QCOMPARE(fields->catalogoBox()->isEnabled(), !locked);
    QCOMPARE(fields->tipoBox()->isEnabled(), !locked);
    QCOMPARE(fields->numeroField()->isEnabled(), !locked);
    // The look-up button is hidden when locked, whereas the boxes and the number field are only
    // disabled.
    QCOMPARE(fields->lookupButton()->isVisible(), !locked);
    // The name stays editable even for a locked recipient.
    QVERIFY(fields->nombreField()->isEnabled());
    QCOMPARE(section.agregarCompradorButton()->isVisible(), buyer);
    // A hidden hint counts as empty text, so leftover text in an invisible label does not matter.
    QCOMPARE(section.hintLabel()->isVisible() ? section.hintLabel()->text() : QString(), hint);
    // Sending overrides the motive: it disables the name field too, which no motive does.
    section.setEnviando(true);
    QVERIFY(!fields->nombreField()->isEnabled());
    QVERIFY(!fields->catalogoBox()->isEnabled());
}

void TstGuiaDestinatarioSection::typedNumberLooksUpAndTheAnswerIsNotTyping()
{
    ManualTime time;
    DestinatarioFixture f;
    PartyLookup dest(f.services), comp(f.services);
    GuiaDestinatarioSection section(dest, comp, f.clientes);
    section.setMotivo(QStringLiteral("01"));
    section.show();
    GuiaParteFields *fields = section.destinatarioFields();
    // Pasted letters and blanks do not get in.
    QTest::keyClicks(fields->numeroField(), QStringLiteral("2010 0070a970"));
    // The blank and the letter are dropped, leaving the eleven digits of a RUC.
    QCOMPARE(fields->numeroField()->text(), QStringLiteral("20100070970"));
    // One timer for all the keystrokes: each key must not leave a look-up of its own pending.
    QCOMPARE(time.timers.armedCount(), 1);
    time.advance(350ms);
    // The answer arrives through the event loop after the timer fires, so the check retries
    // instead of comparing once.
    QTRY_COMPARE(fields->nombreField()->text(), QStringLiteral("Agroexport del Norte SAC"));
    // What the look-up wrote is not typing: nothing more is scheduled.
    QCOMPARE(time.timers.armedCount(), 0);

    // DNI mode: the notice under the number, the name's label.
    emit fields->tipoBox()->activated(1);
    // Switching the document type empties the number, as digits typed for a RUC mean nothing as a
    // DNI. The signal is emitted by hand because setCurrentIndex() does not emit activated().
    QVERIFY(fields->numeroField()->text().isEmpty());
    QTest::keyClicks(fields->numeroField(), QStringLiteral("123456789"));
    // DNI mode keeps eight digits, so the ninth key is ignored.
    QCOMPARE(fields->numeroField()->text(), QStringLiteral("12345678"));
    QCOMPARE(time.timers.armedCount(), 1);
    time.advance(500ms);
    QTRY_COMPARE(fields->avisoLabel()->text(), QStringLiteral("Datos detectados"));
    QCOMPARE(fields->nombreField()->text(), QStringLiteral("Rosa Quispe Mamani"));
    QVERIFY(fields->avisoLabel()->isVisible());
    QCOMPARE(fields->lookupButton()->button()->toolTip(), QStringLiteral("Consultar DNI"));
    // Climbs from the name field to the nearest labelled wrapper, so the test does not depend on
    // how many widgets lie between. The check after the loop stops the test before a null pointer
    // is used.
    KorvanLabeledField *nombreWrap = nullptr;
    for (QWidget *w = fields->nombreField()->parentWidget(); w && !nombreWrap; w = w->parentWidget())
        nombreWrap = qobject_cast<KorvanLabeledField *>(w);
    QVERIFY(nombreWrap);
    QCOMPARE(nombreWrap->labelView()->text(), QStringLiteral("Nombres y apellidos"));
}

void TstGuiaDestinatarioSection::catalogueCustomerAndBuyer()
{
    ManualTime time;
    DestinatarioFixture f;
    PartyLookup dest(f.services), comp(f.services);
    GuiaDestinatarioSection section(dest, comp, f.clientes);
    section.setMotivo(QStringLiteral("03"));
    section.show();
    GuiaParteFields *fields = section.destinatarioFields();
    // "Otro destinatario" first, then the active customers by name.
    QCOMPARE(fields->catalogoBox()->count(), 3);
    // Juan precedes Zeta although the service sent them the other way round. Three entries in
    // total also show that the inactive customer is left out.
    QCOMPARE(fields->catalogoBox()->itemText(1), QStringLiteral("Juan Ocho · 44556677"));
    emit fields->catalogoBox()->activated(1);
    // The service row carries no document type; the customer's eight-digit number leads to type 1.
    QCOMPARE(dest.tipoDoc(), QStringLiteral("1"));
    QCOMPARE(fields->numeroField()->text(), QStringLiteral("44556677"));
    QCOMPARE(fields->nombreField()->text(), QStringLiteral("Juan Ocho"));
    // Picking a customer fills in number and name without arming a look-up.
    QCOMPARE(time.timers.armedCount(), 0);

    section.agregarCompradorButton()->click();
    QVERIFY(section.compradorActivo());
    QVERIFY(section.compradorFields()->isVisible());
    QCOMPARE(section.compradorFields()->catalogoBox()->itemText(0), QStringLiteral("Otro comprador"));
    QTest::keyClicks(section.compradorFields()->nombreField(), QStringLiteral("Comprador SA"));
    QCOMPARE(comp.nombre(), QStringLiteral("Comprador SA"));
    // Another motive removes the buyer and its values.
    section.setMotivo(QStringLiteral("01"));
    QVERIFY(!section.compradorActivo());
    // The values are cleared in the look-up object itself, not just hidden, so a buyer typed under
    // motive 03 cannot linger under 01.
    QVERIFY(comp.nombre().isEmpty());
    QVERIFY(!section.agregarCompradorButton()->isVisible());
}

void TstGuiaDestinatarioSection::snapshots()
{
    ManualTime time;
    DestinatarioFixture f;
    for (const bool dark : {false, true}) {
        // Set before the widgets are created, so they are built under the theme being captured.
        useTheme(dark);
        QWidget host;
        host.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(16, 16, 16, 16);
        PartyLookup dest(f.services), comp(f.services);
        dest.aplicarValores(QStringLiteral("1"), QStringLiteral("44556677"), QStringLiteral("Rosa Quispe Mamani"), false);
        auto *section = new GuiaDestinatarioSection(dest, comp, f.clientes);
        section->setMotivo(QStringLiteral("03"));
        section->activarComprador();
        // Ten digits, one short of a RUC, with no name: the picture shows a buyer whose number is
        // incomplete. The look-up is then started directly, without waiting for typing or the
        // timer.
        comp.aplicarValores(QStringLiteral("6"), QStringLiteral("2010007097"), QString(), false);
        startDetached(comp.consultar(), QStringLiteral("test"));
        column->addWidget(section);
        column->addStretch(1);
        // The width is fixed and the height is taken after the section is added, so the picture
        // fits its content.
        host.resize(440, host.sizeHint().height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        saveSnapshot(&host, dark ? QStringLiteral("guia_destinatario_dark") : QStringLiteral("guia_destinatario_light"));
        // The layout made the section a child of host, which was declared before dest and comp and
        // so is destroyed after them. Deleting it here keeps it from outliving the look-ups it
        // refers to.
        delete section;
    }
    // The theme outlasts the loop, so the light one is put back for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstGuiaDestinatarioSection)

} // namespace tst_guia_destinatario_section

#include "tst_guia_destinatario_section.moc"
