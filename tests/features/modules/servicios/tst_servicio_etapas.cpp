/*
 * Checks how a stage's state is read from stored text, how it is written back, which moves between
 * states are allowed, and when a weight ticket counts as registered. Tests come in pairs: the slot
 * ending in _data fills a table, and the slot of the same name runs once per row and fetches that
 * row's columns. Services are built in memory from a scrap of JSON, so nothing is sent anywhere
 * and no row depends on another. The reading tables come first because the transition table gives
 * its states as text and passes them through the same reader.
 */
#include "features/modules/servicios/models/servicio.h"
#include "features/modules/servicios/models/servicio_etapa.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_servicio_etapas {

namespace {

using E = ServicioEtapaEstado;

// A service with the two required keys and the row's own.
Servicio servicio(const QByteArray &more)
{
    // The comma goes in only when there is something after it. With an empty row the text is
    // {"id_servicio":5,"id_organizacion":1}; a trailing comma would make the JSON invalid.
    const QByteArray json = "{\"id_servicio\":5,\"id_organizacion\":1" + (more.isEmpty() ? QByteArray() : "," + more) + "}";
    // Text that does not parse gives an empty object here, without an error, so a typing mistake
    // in a row would also lose the two required keys.
    return Servicio::fromJson(QJsonDocument::fromJson(json).object());
}

} // namespace

// Qt Test finds the private slots through the meta-object, which is why the class needs Q_OBJECT
// and the .moc include at the end of this source.
class TstServicioEtapas : public QObject
{
    Q_OBJECT

private slots:
    void lectura_data();
    void lectura();
    void estadosDelServicio_data();
    void estadosDelServicio();
    void transiciones_data();
    void transiciones();
    void ticketRegistrado_data();
    void ticketRegistrado();
};

// Known states are recognised whatever their capitals and outer blanks, and go out in one fixed
// spelling; any other text becomes otro and keeps its own.
void TstServicioEtapas::lectura_data()
{
    QTest::addColumn<QString>("texto");
    // The state travels as an int, which Qt Test can store and print when a comparison fails.
    QTest::addColumn<int>("valor");
    QTest::addColumn<QString>("wire");

    QTest::newRow("pending") << "pendiente" << int(E::pendiente) << "pendiente";
    QTest::newRow("complete, capital and blanks") << " Completo " << int(E::completo) << "completo";
    QTest::newRow("observed in capitals") << "OBSERVADO" << int(E::observado) << "observado";
    // A tab counts as an outer blank too: "\tNO_APLICA" is read as no_aplica.
    QTest::newRow("not applicable in capitals") << "\tNO_APLICA" << int(E::noAplica) << "no_aplica";
    // This state has two accepted spellings, with a blank or an underscore, but only the
    // underscore one is ever expected on the wire.
    QTest::newRow("in progress, with a blank") << "en proceso" << int(E::enProceso) << "en_proceso";
    QTest::newRow("in progress, with an underscore") << "En_Proceso " << int(E::enProceso) << "en_proceso";
    QTest::newRow("incomplete") << "incompleto" << int(E::incompleto) << "incompleto";
    QTest::newRow("error") << "Error" << int(E::error) << "error";

    // Unknown texts go back exactly as they came.
    QTest::newRow("older spelling of complete") << "completado" << int(E::otro) << "completado";
    // The wire text keeps the outer blanks and capitals, while normalizado() of the same state
    // gives "revisión sunat".
    QTest::newRow("unknown, blanks and accent kept") << " Revisión SUNAT " << int(E::otro) << " Revisión SUNAT ";
    // The blank that is accepted in "en proceso" is not accepted here, so this stays an unknown
    // text.
    QTest::newRow("not applicable with a blank") << "no aplica" << int(E::otro) << "no aplica";
    QTest::newRow("in progress with a hyphen") << "en-proceso" << int(E::otro) << "en-proceso";
    QTest::newRow("plural") << "pendientes" << int(E::otro) << "pendientes";
    // An empty text is not pending. Only a missing key is, as the service's own table shows.
    QTest::newRow("empty") << "" << int(E::otro) << "";
    QTest::newRow("blanks only") << "   " << int(E::otro) << "   ";
}

void TstServicioEtapas::lectura()
{
    QFETCH(QString, texto);
    QFETCH(int, valor);
    QFETCH(QString, wire);
    const E e = E::desdeWire(texto);
    QCOMPARE(int(e.valor()), valor);
    QCOMPARE(e.wire(), wire);
    // The normalised text is not the wire text: "en proceso" normalises to itself, but its wire
    // form is "en_proceso".
    QCOMPARE(e.normalizado(), texto.trimmed().toLower());
    QCOMPARE(e.vacio(), texto.trimmed().isEmpty());
    // What is sent reads back as the same state.
    QCOMPARE(E::desdeWire(e.wire()), e);
    // Known states are equal whatever spelling they came from, so " Completo " equals the plain
    // completo. Unknown ones also compare their text: "completado" and "completadox" are both
    // otro, yet they must differ.
    if (e.valor() != E::otro)
        QCOMPARE(e, E(e.valor()));
    else
        QVERIFY(e != E::desdeWire(texto + QLatin1Char('x')));
}

// The lists in a row hold shipper, carrier and ticket in that order, the same order the test
// collects them in.
void TstServicioEtapas::estadosDelServicio_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("campos");
    QTest::addColumn<QList<int>>("valores");
    QTest::addColumn<QStringList>("wire");

    QTest::newRow("absent: pending") << QByteArray() << QStringList{"pendiente", "pendiente", "pendiente"}
                                     << QList<int>{E::pendiente, E::pendiente, E::pendiente}
                                     << QStringList{"pendiente", "pendiente", "pendiente"};
    // The three stages get three different states, so a stage that read another one's field would
    // fail.
    QTest::newRow("each stage its own field")
        << QByteArray("\"estado_remitente\":\"Completo\",\"estado_transportista\":\" no_aplica \","
                      "\"estado_ticket_peso\":\"OBSERVADO\"")
        << QStringList{"Completo", " no_aplica ", "OBSERVADO"} << QList<int>{E::completo, E::noAplica, E::observado}
        << QStringList{"completo", "no_aplica", "observado"};
    // A key that is present but empty stays an empty text with the state otro; the default of
    // pending is for absent keys only.
    QTest::newRow("unknown and blank kept")
        << QByteArray("\"estado_remitente\":\"\",\"estado_transportista\":\"Anulada\",\"estado_ticket_peso\":\"en proceso\"")
        << QStringList{"", "Anulada", "en proceso"} << QList<int>{E::otro, E::otro, E::enProceso}
        << QStringList{"", "Anulada", "en_proceso"};
}

void TstServicioEtapas::estadosDelServicio()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, campos);
    QFETCH(QList<int>, valores);
    QFETCH(QStringList, wire);
    const Servicio s = servicio(json);
    // The fields keep the text as stored.
    QCOMPARE((QStringList{s.estadoRemitente, s.estadoTransportista, s.estadoTicketPeso}), campos);
    QList<int> leidos;
    QStringList enviados;
    // The order of this list must match the order of the row's expected lists, since they are
    // compared position by position.
    for (const ServicioEtapa etapa : {ServicioEtapa::remitente, ServicioEtapa::transportista, ServicioEtapa::ticket}) {
        leidos << s.estadoEtapa(etapa).valor();
        enviados << s.estadoEtapa(etapa).wire();
    }
    QCOMPARE(leidos, valores);
    QCOMPARE(enviados, wire);
}

// The stage goes in as an int and both states as text, so that rows can also cover odd spellings
// and unknown states.
void TstServicioEtapas::transiciones_data()
{
    QTest::addColumn<int>("etapa");
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hacia");
    QTest::addColumn<bool>("puede");
    const int rem = int(ServicioEtapa::remitente);
    const int tra = int(ServicioEtapa::transportista);
    const int tic = int(ServicioEtapa::ticket);

    // The carrier's stage closes from any state still open.
    QTest::newRow("carrier: observation skipped") << tra << "observado" << "completo" << true;
    QTest::newRow("carrier: guide issued") << tra << " Pendiente " << "completo" << true;
    QTest::newRow("carrier: guide issued, in progress") << tra << "en_proceso" << "completo" << true;
    QTest::newRow("carrier: guide issued, incomplete") << tra << "incompleto" << "completo" << true;
    QTest::newRow("carrier: guide issued, error") << tra << "error" << "completo" << true;
    // An unknown state counts as open for the carrier; the closed ones in this table are complete
    // and not applicable.
    QTest::newRow("carrier: guide issued, unknown state") << tra << "Anulada" << "completo" << true;
    QTest::newRow("carrier: replaced by the shipper's guide") << tra << "pendiente" << "no_aplica" << true;
    QTest::newRow("carrier: observed, replaced") << tra << "observado" << "NO_APLICA" << true;
    // Pending to pending is an allowed move, unlike the other repeated states below.
    QTest::newRow("carrier: new choice on a pending stage") << tra << "pendiente" << "pendiente" << true;
    // A closed carrier's stage stays closed.
    QTest::newRow("carrier: complete again") << tra << "completo" << "completo" << false;
    QTest::newRow("carrier: complete, then replaced") << tra << "completo" << "no_aplica" << false;
    QTest::newRow("carrier: replaced, then complete") << tra << "no_aplica" << "completo" << false;
    QTest::newRow("carrier: replaced again") << tra << "no_aplica" << "no_aplica" << false;
    QTest::newRow("carrier: complete back to pending") << tra << "completo" << "pendiente" << false;
    QTest::newRow("carrier: replaced back to pending") << tra << "no_aplica" << "pendiente" << false;
    // Observed may move forward to a closed state, but not back to pending.
    QTest::newRow("carrier: observed back to pending") << tra << "observado" << "pendiente" << false;
    // The server's own states are never written.
    QTest::newRow("carrier: to observed") << tra << "pendiente" << "observado" << false;
    // The target is read first, so "en proceso" is refused as the in-progress state and not as an
    // unknown text.
    QTest::newRow("carrier: to in progress") << tra << "pendiente" << "en proceso" << false;
    QTest::newRow("carrier: to error") << tra << "pendiente" << "error" << false;
    QTest::newRow("carrier: to an unknown text") << tra << "pendiente" << "revisado" << false;

    // The shipper's guide and the ticket only go back to pending while nothing is registered.
    QTest::newRow("shipper: new choice") << rem << "pendiente" << "pendiente" << true;
    // Not applicable is a target for the carrier's stage only; shipper and ticket are refused it
    // even from pending.
    QTest::newRow("shipper: not applicable") << rem << "pendiente" << "no_aplica" << false;
    QTest::newRow("shipper: virtual guide generated") << rem << "pendiente" << "completo" << true;
    QTest::newRow("shipper: complete again") << rem << "completo" << "completo" << false;
    // Stricter than the carrier's stage, which may go from observed to complete.
    QTest::newRow("shipper: observed to complete") << rem << "observado" << "completo" << false;
    QTest::newRow("shipper: complete back to pending") << rem << "completo" << "pendiente" << false;
    QTest::newRow("ticket: new choice") << tic << "pendiente" << "pendiente" << true;
    // Two blanks read as otro, but an empty state still counts as nothing registered. An unknown
    // text such as "Anulada" does not, as the last row shows.
    QTest::newRow("ticket: new choice on a blank state") << tic << "  " << "pendiente" << true;
    QTest::newRow("ticket: not applicable") << tic << "pendiente" << "no_aplica" << false;
    // Completing the ticket is refused even from pending, where the shipper's stage allows it.
    QTest::newRow("ticket: complete") << tic << "pendiente" << "completo" << false;
    QTest::newRow("ticket: complete back to pending") << tic << "completo" << "pendiente" << false;
    QTest::newRow("ticket: in progress back to pending") << tic << "en_proceso" << "pendiente" << false;
    QTest::newRow("ticket: unknown back to pending") << tic << "Anulada" << "pendiente" << false;
}

void TstServicioEtapas::transiciones()
{
    QFETCH(int, etapa);
    QFETCH(QString, desde);
    QFETCH(QString, hacia);
    QFETCH(bool, puede);
    QCOMPARE(servicioEtapaPuedePasar(ServicioEtapa(etapa), E::desdeWire(desde), E::desdeWire(hacia)), puede);
}

// Either a state beyond pending or a single piece of ticket data is enough to count as registered.
void TstServicioEtapas::ticketRegistrado_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("registrado");
    QTest::newRow("nothing") << QByteArray() << false;
    QTest::newRow("pending in capitals") << QByteArray("\"estado_ticket_peso\":\" Pendiente \"") << false;
    QTest::newRow("blank state") << QByteArray("\"estado_ticket_peso\":\"  \"") << false;
    QTest::newRow("complete, no data") << QByteArray("\"estado_ticket_peso\":\"completo\"") << true;
    QTest::newRow("unknown state") << QByteArray("\"estado_ticket_peso\":\"Anulada\"") << true;
    // No state is given, so it reads as pending, and the date alone decides.
    QTest::newRow("pending with a date") << QByteArray("\"fecha_ticket_peso\":\"2026-03-05\"") << true;
    QTest::newRow("blank number") << QByteArray("\"numero_ticket_peso\":\"  \"") << false;
    QTest::newRow("number") << QByteArray("\"numero_ticket_peso\":\"T-1\"") << true;
    // Presence counts, not size: a stored weight of 0 is still a weight.
    QTest::newRow("weight 0") << QByteArray("\"peso_ticket\":0") << true;
    QTest::newRow("bags") << QByteArray("\"cantidad_bolsas_ticket\":3") << true;
}

void TstServicioEtapas::ticketRegistrado()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, registrado);
    QCOMPARE(servicio(json).ticketRegistrado(), registrado);
}

KORVAN_TEST_MAIN(TstServicioEtapas)

} // namespace tst_servicio_etapas

#include "tst_servicio_etapas.moc"
