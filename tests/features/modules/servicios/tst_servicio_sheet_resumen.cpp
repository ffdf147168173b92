/*
 * Checks how the summary cards of a service are derived from the form, the stored service, the
 * registers and the observations, and how the summary tab shows them. The table tests fill a
 * ResumenFuentes, pass it to rt::resumenCards() and compare the chosen card as flat text, so a
 * failure reads as a list of rows. The sheet tests open a real sheet through ResumenFixture over
 * fake replies and read the values back from the widgets. There the stored reply has to be in
 * place before the sheet opens, and the detail load has to finish before its data is compared.
 * Card text and shown text differ: a card says "pendiente · virtual" where the widget shows
 * "Pendiente".
 */
#include "core/formatting/app_format.h"
#include "features/modules/servicios/ui/servicio_sheet_resumen.h"
#include "features/modules/servicios/ui/servicio_sheet_ticket.h"
#include "features/general/ui/modal_panel_route.h"
#include "routes/clientes_routes.h"
#include "routes/vehiculos_routes.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "theme/material_icons.h"
#include "widgets/clamped_text.h"
#include "ui_test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

namespace tst_servicio_sheet_resumen {

using namespace test_routes;
using namespace servicio_sheet_test;
namespace rt = servicio_resumen_tab;

namespace {

// Turns raw JSON rows into register records through the record type's own fromJson, so the tests
// use the same field mapping as data from the server. A row that does not parse gives an empty
// object and therefore still a record, not a failure: check the JSON text first when a row shows
// "ID n" unexpectedly.
template <typename Record>
QList<Record> recordsOf(const QList<QByteArray> &rows)
{
    QList<Record> out;
    for (const QByteArray &row : rows)
        out.append(Record::fromJson(QJsonDocument::fromJson(row).object()));
    return out;
}

// A card as text: its rows "label=value", then its marks.
QStringList cardText(const rt::ResumenCard &card)
{
    // The order is part of what is compared: rows first, then total, observed mark and button. A
    // card with only a total gives the single entry "(total) ...", and a card with nothing gives
    // an empty list.
    QStringList out;
    for (const rt::ResumenFila &f : card.filas)
        out.append(f.label + '=' + f.value);
    if (card.trailing)
        out.append("(total) " + *card.trailing);
    if (card.observado)
        out.append("(observado)");
    // The suffix " +acciones" separates a dialog that offers the carrier's actions from one that
    // only shows the observations.
    if (card.observacion)
        out.append("(boton) " + card.observacion->titulo + (card.observacion->accionesTransportista ? " +acciones" : ""));
    return out;
}

// The result points into the given list, so it is valid only as long as that list. Passing a
// temporary works when the card is used within the same full expression; otherwise keep the list
// in a variable. An unknown key gives nullptr, which the callers dereference unchecked, so a
// mistyped key crashes the test.
const rt::ResumenCard *cardOf(const QList<rt::ResumenCard> &cards, const QString &key)
{
    for (const rt::ResumenCard &c : cards)
        if (c.key == key)
            return &c;
    return nullptr;
}

// The form of a new service opened on 25 March 2026, as the sheet starts it.
rt::ResumenFuentes nuevoFormulario()
{
    // The stored service, the code and the registers stay unset: without a service the cards read
    // the form. The bag and weighing flags are not set either, which together with the label below
    // gives "Sin pesaje (por viaje)" on the ticket.
    rt::ResumenFuentes f;
    f.form.fechaServicio = QDate(2026, 3, 25);
    f.form.estadoRemitente = f.form.estadoTransportista = f.form.estadoTicket = QStringLiteral("pendiente");
    f.form.modoRemitente = f.form.modoTransportista = f.form.modoTicket = QStringLiteral("virtual");
    f.form.unidadTicket = QStringLiteral("TN");
    f.tarifaLabel = QStringLiteral("por viaje");
    return f;
}

// The registers of the tables and the tab tests.
const QByteArray kClienteAlfa = "{\"id_cliente\":4,\"ruc_cliente\":\"20123456789\",\"razon_social\":\"ALFA SAC\","
                                "\"nombre_comercial\":\"ALFA\",\"es_activo\":true}";
// Covers two fallbacks at once: the RUC is only a blank, and without nombre_comercial the card has
// to use razon_social.
const QByteArray kClienteInactivo = "{\"id_cliente\":5,\"ruc_cliente\":\" \",\"razon_social\":\"BETA EIRL\",\"es_activo\":false}";
const QByteArray kVehiculoVolvo = "{\"id_vehiculo\":6,\"placa\":\"ABC123\",\"nombre_vehiculo\":\"VOLVO FH\",\"es_activo\":true}";
// Has no name, so its composed text is the plate with a bare separator, "XYZ789 - ".
const QByteArray kVehiculoSinNombre = "{\"id_vehiculo\":8,\"placa\":\"XYZ789\",\"es_activo\":true}";
const QByteArray kConductorJuan = "{\"id_conductor\":3,\"dni_conductor\":\"44556677\",\"nombre_conductor\":\"JUAN QUISPE\","
                                  "\"es_activo\":true}";
// The blank name makes the driver appear by DNI, 11112222.
const QByteArray kConductorSinNombre = "{\"id_conductor\":9,\"dni_conductor\":\"11112222\",\"nombre_conductor\":\" \","
                                       "\"es_activo\":true}";
const QByteArray kEjecutora = "{\"id_ejecutora\":2,\"nombre\":\"FLOTA NORTE\",\"es_activo\":true}";
// The currency comes in lower case with a trailing blank and must still format as USD. The blank
// origin detail falls back to LIMA, while the filled destination detail replaces ICA.
const QByteArray kFleteUsd = "{\"id_flete\":7,\"id_cliente\":4,\"monto_base\":1200.5,\"moneda\":\"usd \","
                             "\"origen_lugar\":\"LIMA\",\"lugar_origen_detalle\":\"  \",\"destino_lugar\":\"ICA\","
                             "\"lugar_destino_detalle\":\"PISCO KM 3\",\"es_activo\":true}";

// Adds to the shared fixture the one thing these tests need every time, the executing unit with id
// 2, and a single way to reach the summary tab.
struct ResumenFixture : Fixture
{
    ResumenFixture() { provideEjecutoras({kEjecutora}); }

    // Opens the sheet and returns its summary tab. The result is null when the sheet has no such
    // tab, as for an operator before the ticket is registered, so callers that allow this case
    // must test it.
    ServicioSheetResumenTab *openResumen(std::optional<Servicio> s, bool operador = false)
    {
        open(std::move(s), operador);
        // Only a service with an id has a detail to load; for a new one the wait is skipped.
        if (sheet->idServicio())
            waitDetail();
        // Done after the detail load because that load can replace the first page, as
        // operatorFirstPageFollowsTheTicket() shows.
        sheet->goToTab(0);
        return sheet->resumenTab();
    }
};

// The value shown in the row `label` of a card view.
QString shownValue(QWidget *card, const QString &label)
{
    // Searches by object name and the "label" property, so it does not depend on the row order or
    // layout. The card must not be null.
    for (QWidget *row : card->findChildren<QWidget *>("servicioResumenFila")) {
        if (row->property("label").toString() != label)
            continue;
        // Reads the full text instead of the clamped one, so that the expected values do not
        // depend on the width of the card.
        if (auto *value = row->findChild<ClampedTextLabel *>("servicioResumenFilaValor"))
            return value->fullText();
        // State rows hold chips instead of a value label. The caption exists only for the
        // automatic mode and goes in front, which gives "Automático Completo" or plain "Completo".
        if (auto *chips = row->findChild<ServicioEstadoChips *>())
            return (chips->caption() ? chips->caption()->text() + " " : QString()) + chips->chipLabel()->text();
    }
    // A text no real row holds, so a missing row fails the comparison with a readable message
    // instead of a crash.
    return "(sin fila)";
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name without the suffix, and
// Qt Test runs that slot once per row. The class lives in a .cpp file, so the .moc include at the
// end is needed for its meta-object; a new test must be declared as a private slot or it will not
// run.
class TstServicioSheetResumen : public QObject
{
    Q_OBJECT
private slots:
    void expediente_data();
    void expediente();
    void estadoChips_data();
    void estadoChips();
    void partes_data();
    void partes();
    void ticketPeso_data();
    void ticketPeso();
    void cards_data();
    void cards();
    void cardsInOrderWithIcons();
    void transportistaChip_data();
    void transportistaChip();
    void tabOnTheSheet_data();
    void tabOnTheSheet();
    void operatorFirstPageFollowsTheTicket();
    void registerNotificationRebuilds();
    void observationButtonOpensTheDetail();
    void snapshots_data();
    void snapshots();
};

// The middle part disappears only from a code that starts with EXP and has three usable parts:
// "EXP-PEND-1774450800000" becomes "EXP-1774450800000". Whatever does not fit the pattern must
// come back as it was, since it may be a real guide number.
void TstServicioSheetResumen::expediente_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("shown");
    QTest::newRow("pending code with epoch") << "EXP-PEND-1774450800000" << "EXP-1774450800000";
    QTest::newRow("lower case, blanks around") << "  exp-pend-42 " << "EXP-42";
    QTest::newRow("guide number: one hyphen stays") << "EXP-00012345" << "EXP-00012345";
    QTest::newRow("the issue's code with slash and blank") << "EXP-2024/15 A" << "EXP-2024/15 A";
    QTest::newRow("second part with a slash does not match") << "EXP-2024/15-A" << "EXP-2024/15-A";
    QTest::newRow("nothing after the second hyphen") << "EXP-PEND-" << "EXP-PEND-";
    // The third part is trimmed but keeps its case, "x" and not "X". The prefix, in contrast, is
    // put in capitals, as the row with "exp-pend-42" shows.
    QTest::newRow("blank third part stays") << "EXP-PEND-   x" << "EXP-x";
    QTest::newRow("pending number with a blank") << "EXP-PENDIENTE 3" << "EXP-PENDIENTE 3";
    QTest::newRow("another prefix") << "SRV-1-2" << "SRV-1-2";
}

void TstServicioSheetResumen::expediente()
{
    QFETCH(QString, codigo);
    QFETCH(QString, shown);
    QCOMPARE(rt::expedienteDisplay(codigo), shown);
}

// The text is a state and an optional mode joined by " · ". The table fixes both the raw state,
// which stays as written inside, and the label made from it.
void TstServicioSheetResumen::estadoChips_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<bool>("automatico");
    QTest::addColumn<QString>("label");
    QTest::newRow("state and automatic mode") << "completo · automatico" << "completo" << true << "Completo";
    QTest::newRow("mode in capitals with blanks") << "  observado  ·  AUTOMATICO " << "observado" << true << "Observado";
    QTest::newRow("virtual mode") << "pendiente · virtual" << "pendiente" << false << "Pendiente";
    QTest::newRow("bare state with underscore") << "en_proceso" << "en_proceso" << false << "En Proceso";
    // Underscores, hyphens and runs of blanks all count as word breaks for the label, and the rest
    // of each word goes to lower case: "NO" becomes "No". The parsed state itself keeps the hyphen
    // and the three blanks.
    QTest::newRow("hyphen and runs of blanks") << "NO-aplica   final" << "NO-aplica   final" << false << "No Aplica Final";
    // Only the second part is read as the mode, so "virtual" decides here and the later
    // "automatico" has no effect.
    QTest::newRow("mode in the third place does not count") << "completo · virtual · automatico" << "completo" << false
                                                             << "Completo";
    QTest::newRow("separator without blanks is no separator") << "completo·automatico" << "completo·automatico"
                                                              << false << "Completo·automatico";
    QTest::newRow("empty") << "   " << "" << false << "";
}

void TstServicioSheetResumen::estadoChips()
{
    QFETCH(QString, text);
    QFETCH(QString, estado);
    QFETCH(bool, automatico);
    QFETCH(QString, label);
    // The parser is checked on its own first; the widget below gets the unparsed text, so it must
    // reach the same label by itself.
    const rt::EstadoYAutomatico parsed = rt::parseEstadoYAutomatico(text);
    QCOMPARE(parsed.estado, estado);
    QCOMPARE(parsed.automatico, automatico);
    QCOMPARE(rt::capitalizeEstado(parsed.estado), label);
    // The view shows exactly that: caption only for an automatic mode.
    ServicioEstadoChips chips(text);
    QCOMPARE(chips.chipLabel()->text(), label);
    QCOMPARE(chips.caption() != nullptr, automatico);
}

// Covers the first card. Each json value is a run of members without braces, because partes()
// joins it behind the service date with a comma.
void TstServicioSheetResumen::partes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("filas");
    // What is left when the service names nobody: the date and the state. There is no "Expediente"
    // row in this table because neither the form nor the service has a code here.
    const QStringList sinPartes{"Fecha=2026-03-25", "Estado operativo=pendiente"};
    // The register wins over the name stored on the service, so "viejo" must not appear, and the
    // short name ALFA is preferred to ALFA SAC.
    QTest::newRow("client of the register: RUC and short name")
        << QByteArray("\"id_cliente\":4,\"cliente_nombre\":\"viejo\"")
        << QStringList{"Fecha=2026-03-25", "RUC=20123456789", "Cliente=ALFA", "Estado operativo=pendiente"};
    QTest::newRow("an inactive client is still named, its blank RUC left out")
        << QByteArray("\"id_cliente\":5")
        << QStringList{"Fecha=2026-03-25", "RUC=—", "Cliente=BETA EIRL", "Estado operativo=pendiente"};
    QTest::newRow("unknown client: the service's own document and name")
        << QByteArray("\"id_cliente\":99,\"cliente_nro_doc\":\" 20999 \",\"cliente_nombre\":\" GAMMA \"")
        << QStringList{"Fecha=2026-03-25", "RUC=20999", "Cliente=GAMMA", "Estado operativo=pendiente"};
    // With a document but no name, the document takes the place of the name and the RUC row shows
    // a dash, so the number is not given twice.
    QTest::newRow("known by its RUC alone") << QByteArray("\"cliente_nro_doc\":\"20999\"")
                                            << QStringList{"Fecha=2026-03-25", "RUC=—", "Cliente=20999",
                                                           "Estado operativo=pendiente"};
    QTest::newRow("name with a hyphen splits at its first") << QByteArray("\"cliente_nombre\":\"NORTE - SUR\"")
                                                            << QStringList{"Fecha=2026-03-25", "RUC=NORTE", "Cliente=SUR",
                                                                           "Estado operativo=pendiente"};
    // An id that neither the register nor the service can name is still shown as "ID 99". This
    // differs from the next row, where no id and a blank name mean no client and both rows are
    // dropped.
    QTest::newRow("unknown client without texts") << QByteArray("\"id_cliente\":99")
                                                  << QStringList{"Fecha=2026-03-25", "RUC=—", "Cliente=ID 99",
                                                                 "Estado operativo=pendiente"};
    QTest::newRow("no client") << QByteArray("\"cliente_nombre\":\"  \"") << sinPartes;
    // The second vehicle has no name and keeps its trailing separator in the card. Plate and name
    // are split later for display, so the card text must hold the composed form.
    QTest::newRow("unit, drivers and vehicles")
        << QByteArray("\"id_ejecutora\":2,\"id_conductor\":3,\"id_vehiculo\":6,\"id_vehiculo_secundario\":8")
        << QStringList{"Fecha=2026-03-25", "Ejecutora=FLOTA NORTE", "Conductor=JUAN QUISPE", "Vehículo=ABC123 - VOLVO FH",
                       "Vehículo sec.=XYZ789 - ", "Estado operativo=pendiente"};
    // Ids 20 and 60 are in no list and show as "ID n", while driver 9 is listed with a blank name
    // and shows its DNI.
    QTest::newRow("records the lists lack, a driver by DNI")
        << QByteArray("\"id_ejecutora\":20,\"id_conductor\":9,\"id_vehiculo\":60")
        << QStringList{"Fecha=2026-03-25", "Ejecutora=ID 20", "Conductor=11112222", "Vehículo=ID 60",
                       "Estado operativo=pendiente"};
    // Decimal::fromUnits() counts ten-thousandths, so 12005000 units are the rate's monto_base of
    // 1200.5. The currency expected is the normalised "USD", not the stored "usd ".
    QTest::newRow("rate in its currency, route from its places")
        << QByteArray("\"id_flete\":7")
        << QStringList{"Fecha=2026-03-25", "Flete=" + formatAppCurrency(Decimal::fromUnits(12005000), "USD"),
                       "Origen=LIMA", "Destino=PISCO KM 3", "Estado operativo=pendiente"};
    // A rate id without its record still gets a row, "Pendiente". The route then comes from the
    // service: of "LIMA / LIMA / ATE" the last place is kept, and the blank destination becomes a
    // dash.
    QTest::newRow("rate the list lacks: pending, route from the service")
        << QByteArray("\"id_flete\":70,\"origen\":\"LIMA / LIMA / ATE\",\"destino\":\"  \"")
        << QStringList{"Fecha=2026-03-25", "Flete=Pendiente", "Origen=ATE", "Destino=—", "Estado operativo=pendiente"};
    // There is no id_flete, so no "Flete" row appears, yet the description alone is enough for the
    // two route rows.
    QTest::newRow("route from the description with an arrow")
        << QByteArray("\"flete_descripcion\":\"Planta Norte → Almacén Sur\"")
        << QStringList{"Fecha=2026-03-25", "Origen=Planta Norte", "Destino=Almacén Sur", "Estado operativo=pendiente"};
    // The arrow is split first and each side is then cut to its last place: "LIMA / ATE" gives ATE
    // and "ICA / PISCO" gives PISCO.
    QTest::newRow("route from the description with ->, places cut at /")
        << QByteArray("\"flete_descripcion\":\"LIMA / ATE->ICA / PISCO\"")
        << QStringList{"Fecha=2026-03-25", "Origen=ATE", "Destino=PISCO", "Estado operativo=pendiente"};
    QTest::newRow("route from the description with a hyphen")
        << QByteArray("\"flete_descripcion\":\"Planta Norte - Almacén Sur\"")
        << QStringList{"Fecha=2026-03-25", "Origen=Planta Norte", "Destino=Almacén Sur", "Estado operativo=pendiente"};
    // Nothing stands before the arrow, so the text does not count as a route and even "Almacén" is
    // not used. The two rows stay, each with a dash.
    QTest::newRow("a description without a split reads — twice")
        << QByteArray("\"flete_descripcion\":\"→ Almacén\"")
        << QStringList{"Fecha=2026-03-25", "Origen=—", "Destino=—", "Estado operativo=pendiente"};
}

void TstServicioSheetResumen::partes()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, filas);
    rt::ResumenFuentes f = nuevoFormulario();
    f.servicio = servicioDe(3, "\"fecha_servicio\":\"2026-03-25\"," + json);
    // Every list holds both a complete record and, where a fallback exists, an incomplete one; ids
    // outside them, such as 99 or 60, stand for records that are not loaded.
    f.clientes = recordsOf<Cliente>({kClienteAlfa, kClienteInactivo});
    f.conductores = recordsOf<Conductor>({kConductorJuan, kConductorSinNombre});
    f.vehiculos = recordsOf<Vehiculo>({kVehiculoVolvo, kVehiculoSinNombre});
    f.ejecutoras = recordsOf<Ejecutora>({kEjecutora});
    f.fletes = recordsOf<Flete>({kFleteUsd});
    // The service card is the first one, an order that cardsInOrderWithIcons() fixes.
    QCOMPARE(cardText(rt::resumenCards(f).first()), filas);
    // A vehicle without a name shows its plate alone.
    QCOMPARE(rt::splitCompuestoPlaca(QStringLiteral("XYZ789 - ")), std::pair(QStringLiteral("XYZ789"), QString()));
}

// Covers the first row of the ticket card. The tariff decides which quantity is asked for, and a
// stored quantity goes before the text typed in the form.
void TstServicioSheetResumen::ticketPeso_data()
{
    QTest::addColumn<QString>("tarifa");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<QString>("fila");
    // The stored 120 beats the typed 7. Stored numbers are formatted with a decimal, "120.0",
    // whereas typed text is shown as entered.
    QTest::newRow("stored bags") << "bolsa" << QByteArray("\"cantidad_bolsas_ticket\":120") << "7" << "TN"
                                 << "Bolsas=120.0 bolsas";
    // A stored count of zero is treated as no count, so the form's " 15 " is used, trimmed but
    // without a decimal added.
    QTest::newRow("zero stored bags: the field") << "bolsa" << QByteArray("\"cantidad_bolsas_ticket\":0") << " 15 "
                                                 << "TN" << "Bolsas=15 bolsas";
    QTest::newRow("no bags anywhere") << "bolsa" << QByteArray() << " " << "TN" << "Bolsas=Pendiente (cantidad de bolsas)";
    // A tariff by trip or hour needs no weighing, so the weight of 25 is ignored although it is
    // both stored and typed.
    QTest::newRow("trip tariff") << "viaje" << QByteArray("\"peso_ticket\":25") << "25" << "TN"
                                 << "Conformidad=Sin pesaje (por viaje)";
    QTest::newRow("hour tariff") << "hora" << QByteArray() << "" << "TN" << "Conformidad=Sin pesaje (por hora)";
    // A stored weight goes with its stored unit, trimmed and in capitals: 25 with " kg " reads
    // "25.0 KG", not the form's 9 or TN.
    QTest::newRow("stored weight in the stored unit") << "tonelada" << QByteArray("\"peso_ticket\":25,\"unidad_ticket\":\" kg \"")
                                                      << "9" << "TN" << "Peso=25.0 KG";
    // Typed text is not converted to a number, so the decimal comma stays: "31,5 TN".
    QTest::newRow("comma weight typed") << "tonelada" << QByteArray() << " 31,5 " << "TN" << "Peso=31,5 TN";
    // A typed zero is an answer and is shown, unlike an empty field, which reads "Pendiente
    // (peso)".
    QTest::newRow("zero typed") << "otro" << QByteArray() << "0" << "TN" << "Peso=0 TN";
    QTest::newRow("nothing typed") << "tonelada" << QByteArray() << "" << "TN" << "Peso=Pendiente (peso)";
    QTest::newRow("no unit") << "tonelada" << QByteArray("\"peso_ticket\":0.25,\"unidad_ticket\":\"\"") << "" << "TN"
                             << "Peso=0.25";
}

void TstServicioSheetResumen::ticketPeso()
{
    QFETCH(QString, tarifa);
    QFETCH(QByteArray, json);
    QFETCH(QString, campo);
    QFETCH(QString, unidad);
    QFETCH(QString, fila);
    rt::ResumenFuentes f = nuevoFormulario();
    f.servicio = servicioDe(3, json);
    // Both fields get the same text, so each row needs one column and the flags below alone decide
    // which field is read.
    f.form.pesoTicket = f.form.cantidadBolsas = campo;
    f.form.unidadTicket = unidad;
    // "viaje" and "hora" set neither flag, which is the case without weighing; "otro" is handled
    // like "tonelada".
    f.requiereBolsas = tarifa == "bolsa";
    f.requierePesaje = tarifa == "tonelada" || tarifa == "otro";
    f.tarifaLabel = "por " + tarifa;
    // Kept in a variable because the reference taken next points into it and is used in a later
    // statement.
    const QList<rt::ResumenCard> cards = rt::resumenCards(f);
    const rt::ResumenFila &primera = cardOf(cards, "ticket")->filas.first();
    QCOMPARE(primera.label + '=' + primera.value, fila);
}

// Each row names one card and its complete text. Rows with nuevo set have no stored service, and
// cards() then leaves json unused.
void TstServicioSheetResumen::cards_data()
{
    QTest::addColumn<bool>("nuevo");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("validaciones");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QStringList>("filas");
    const QByteArray sinValidaciones = "[]";
    QTest::newRow("new service: the form's date and code, pending operation")
        << true << QByteArray() << sinValidaciones << "servicio"
        << QStringList{"Expediente=EXP-1774450800000", "Fecha=2026-03-25", "Estado operativo=pendiente"};
    QTest::newRow("new service: pending shipper's guide")
        << true << QByteArray() << sinValidaciones << "remitente"
        << QStringList{"Nro=Pendiente", "Estado=pendiente · virtual"};
    QTest::newRow("new service: trip ticket") << true << QByteArray() << sinValidaciones << "ticket"
                                              << QStringList{"Conformidad=Sin pesaje (por viaje)",
                                                             "Estado=pendiente · virtual"};
    // The total card is present even without amounts: no rows and no total, so its text is an
    // empty list.
    QTest::newRow("new service: total alone") << true << QByteArray() << sinValidaciones << "total" << QStringList{};
    // Number and state are trimmed. The guide has the same date as the service, 2026-03-20, and
    // therefore gets no "Fecha" row.
    QTest::newRow("snapshot wins: code, number, state and mode")
        << false
        << QByteArray("\"codigo\":\" exp-pend-9 \",\"fecha_servicio\":\"2026-03-20\",\"numero_guia_remision\":\" EG01-5 \","
                      "\"fecha_guia_remision\":\"2026-03-20\",\"estado_remitente\":\" completo \","
                      "\"modo_remitente\":\"automatico\"")
        << sinValidaciones << "remitente" << QStringList{"Nro=EG01-5", "Estado=completo · automatico"};
    QTest::newRow("snapshot wins: the service's own date")
        << false << QByteArray("\"codigo\":\" exp-pend-9 \",\"fecha_servicio\":\"2026-03-20\"") << sinValidaciones
        << "servicio" << QStringList{"Expediente=EXP-9", "Fecha=2026-03-20", "Estado operativo=pendiente"};
    QTest::newRow("a snapshot without code or date takes the form's")
        << false << QByteArray() << sinValidaciones << "servicio"
        << QStringList{"Expediente=EXP-1774450800000", "Fecha=2026-03-25", "Estado operativo=pendiente"};
    // One day of difference, 19 against 20 March, is enough for the guide's date to appear. The
    // stored mode "manual" is shown under the form's name for it, "virtual".
    QTest::newRow("guide of another day shows its date; manual mode reads virtual")
        << false
        << QByteArray("\"fecha_servicio\":\"2026-03-20\",\"fecha_guia_remision\":\"2026-03-19\",\"modo_remitente\":\"manual\"")
        << sinValidaciones << "remitente" << QStringList{"Nro=Pendiente", "Fecha=2026-03-19", "Estado=pendiente · virtual"};
    // A stage that does not apply must not look unfinished, so "no_aplica" reads "completo".
    QTest::newRow("carrier not needed reads complete")
        << false << QByteArray("\"estado_transportista\":\"no_aplica\"") << sinValidaciones << "transportista"
        << QStringList{"Nro=Pendiente", "Estado=completo · virtual"};
    // Here the mode overrides the state: stored as "pendiente", the stage reads "completo" because
    // another guide stands in for it. The stored mode name is also translated to "grr_sustituta".
    QTest::newRow("carrier replaced by the shipper's guide reads complete")
        << false << QByteArray("\"estado_transportista\":\"pendiente\",\"modo_transportista\":\"sustituida_por_grr\"")
        << sinValidaciones << "transportista" << QStringList{"Nro=Pendiente", "Estado=completo · grr_sustituta"};
    // The ticket follows another rule than the guides: its date is shown even when it equals the
    // service's.
    QTest::newRow("ticket on the service's day still shows its date")
        << false
        << QByteArray("\"fecha_servicio\":\"2026-03-20\",\"fecha_ticket_peso\":\"2026-03-20\",\"estado_ticket_peso\":\"completo\"")
        << sinValidaciones << "ticket"
        << QStringList{"Conformidad=Sin pesaje (por viaje)", "Fecha=2026-03-20", "Estado=completo · virtual"};
    // The state is recognised despite its capital letter and blanks, and is shown trimmed with the
    // capital kept. The mark depends on the state alone; the button also needs observations to
    // show.
    QTest::newRow("observed operation without observations: marked, no button")
        << false << QByteArray("\"estado_servicio_operativo\":\" Observado \"") << sinValidaciones << "servicio"
        << QStringList{"Expediente=EXP-1774450800000", "Fecha=2026-03-25", "Estado operativo=Observado", "(observado)"};
    QTest::newRow("observed carrier with observations: button with actions")
        << false << QByteArray("\"estado_transportista\":\"observado\"")
        << QByteArray("[{\"etapa\":\"transportista\",\"detalle\":\"Destino distinto\"}]") << "transportista"
        << QStringList{"Nro=Pendiente", "Estado=observado · virtual", "(observado)",
                       "(boton) Detalle de la observación (transportista) +acciones"};
    // The counterpart: observations exist, but the stage is "completo", so neither mark nor button
    // appears.
    QTest::newRow("observations of a stage that is not observed: no button")
        << false << QByteArray("\"estado_ticket_peso\":\"completo\"")
        << QByteArray("[{\"etapa\":\"ticket\",\"detalle\":\"Peso distinto\"}]") << "ticket"
        << QStringList{"Conformidad=Sin pesaje (por viaje)", "Estado=completo · virtual"};
    // The currency of rate 7, USD, goes before the service's PEN. In ten-thousandths, 4.72 is
    // 47200 and 118 is 1180000. The total is carried as the card's trailing value, not as a row.
    QTest::newRow("amounts in the rate's currency")
        << false
        << QByteArray("\"id_flete\":7,\"flete_moneda\":\"PEN\",\"base_imponible\":100,\"igv\":18,\"total_factura\":118,"
                      "\"detraccion\":4.72")
        << sinValidaciones << "total"
        << QStringList{"Base imponible=" + formatAppCurrency(Decimal::fromUnits(1000000), "USD"),
                       "IGV=" + formatAppCurrency(Decimal::fromUnits(180000), "USD"),
                       "Detracción=" + formatAppCurrency(Decimal::fromUnits(47200), "USD"),
                       "(total) " + formatAppCurrency(Decimal::fromUnits(1180000), "USD")};
    // Rate 70 is not in the list, so the service's own " usd " is used after trimming and
    // capitals. Amounts the service lacks give no rows.
    QTest::newRow("the service's currency when the rate is not listed")
        << false << QByteArray("\"id_flete\":70,\"flete_moneda\":\" usd \",\"total_factura\":118") << sinValidaciones
        << "total" << QStringList{"(total) " + formatAppCurrency(Decimal::fromUnits(1180000), "USD")};
    // The blank currency counts as none and PEN is the last resort. With no total_factura the card
    // has no trailing value either.
    QTest::newRow("PEN without any currency") << false << QByteArray("\"flete_moneda\":\" \",\"igv\":18") << sinValidaciones
                                              << "total"
                                              << QStringList{"IGV=" + formatAppCurrency(Decimal::fromUnits(180000), "PEN")};
}

void TstServicioSheetResumen::cards()
{
    QFETCH(bool, nuevo);
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, validaciones);
    QFETCH(QString, card);
    QFETCH(QStringList, filas);
    rt::ResumenFuentes f = nuevoFormulario();
    // The blanks are deliberate: the expected "EXP-1774450800000" also proves that the form's code
    // is cleaned like a stored one.
    f.form.codigo = QStringLiteral(" EXP-PEND-1774450800000 ");
    // What the form holds differs from the snapshot, so the source shows.
    f.form.numeroGuiaRemision = QStringLiteral("FORM-1");
    f.form.estadoRemitente = QStringLiteral("observado");
    // With a stored service the guide fields go back to a form without number or problem, which is
    // the starting point the expected "Nro=Pendiente" and "pendiente" rows assume.
    if (!nuevo) {
        f.servicio = servicioDe(3, json);
        f.form.numeroGuiaRemision.clear();
        f.form.estadoRemitente = QStringLiteral("pendiente");
    }
    f.fletes = recordsOf<Flete>({kFleteUsd});
    QList<QJsonObject> lista;
    for (const QJsonValue &v : QJsonDocument::fromJson(validaciones).array())
        lista.append(v.toObject());
    // Groups the observations by stage. It takes a pointer to the service inside f, so f.servicio
    // has to be set before this call; null stands for a new service.
    f.observaciones = servicioObservacionesPorEtapa(lista, f.servicio ? &*f.servicio : nullptr);
    // The shipper row for a new service is checked twice: first with a filled form, then with the
    // fields reset to what the table row expects. Without the reset the final comparison would see
    // FORM-1.
    if (nuevo && card == "remitente") {
        // Without a snapshot the form is the source.
        QCOMPARE(cardText(*cardOf(rt::resumenCards(f), card)),
                 (QStringList{"Nro=FORM-1", "Estado=observado · virtual", "(observado)"}));
        f.form.numeroGuiaRemision.clear();
        f.form.estadoRemitente = QStringLiteral("pendiente");
    }
    QCOMPARE(cardText(*cardOf(rt::resumenCards(f), card)), filas);
}

// Shows which source the carrier's state comes from. The form's mode counts only while there is no
// stored service.
void TstServicioSheetResumen::transportistaChip_data()
{
    QTest::addColumn<bool>("nuevo");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("modoForm");
    QTest::addColumn<QString>("estado");
    QTest::newRow("new service, nothing chosen") << true << QByteArray() << "virtual" << "pendiente · virtual";
    // Choosing the substitution changes the mode at once but does not complete the stage; the
    // state stays "pendiente".
    QTest::newRow("new service, \"Usar GRR\" only chosen")
        << true << QByteArray() << "grr_sustituta" << "pendiente · grr_sustituta";
    // The choice on the sheet is not stored yet, so the card keeps to the service: "manual" reads
    // "virtual" and the form's "grr_sustituta" is ignored.
    QTest::newRow("stored pending, \"Usar GRR\" chosen on the sheet")
        << false << QByteArray("\"estado_transportista\":\"pendiente\",\"modo_transportista\":\"manual\"")
        << "grr_sustituta" << "pendiente · virtual";
    QTest::newRow("stored as substituted")
        << false << QByteArray("\"estado_transportista\":\"no_aplica\",\"modo_transportista\":\"sustituida_por_grr\"")
        << "grr_sustituta" << "completo · grr_sustituta";
    QTest::newRow("carrier's guide recorded")
        << false
        << QByteArray("\"numero_guia_transportista\":\"VT01-7\",\"estado_transportista\":\"completo\","
                      "\"modo_transportista\":\"automatico\"")
        << "automatico" << "completo · automatico";
}

void TstServicioSheetResumen::transportistaChip()
{
    QFETCH(bool, nuevo);
    QFETCH(QByteArray, json);
    QFETCH(QString, modoForm);
    QFETCH(QString, estado);
    rt::ResumenFuentes f = nuevoFormulario();
    f.form.modoTransportista = modoForm;
    if (!nuevo)
        f.servicio = servicioDe(3, json);
    const QStringList filas = cardText(*cardOf(rt::resumenCards(f), "transportista"));
    // Looks for the state row anywhere in the card, as the other rows are not the subject here; on
    // failure all of them are printed.
    QVERIFY2(filas.contains("Estado=" + estado), qPrintable(filas.join(" | ")));
}

void TstServicioSheetResumen::cardsInOrderWithIcons()
{
    const QList<rt::ResumenCard> cards = rt::resumenCards(nuevoFormulario());
    QStringList titles;
    for (const rt::ResumenCard &c : cards) {
        titles.append(c.title);
        // Icons are looked up by name at run time, so a misspelt one would compile and only show
        // up in the window.
        QVERIFY2(MaterialIcons::exists(c.icon), qPrintable(c.icon));
    }
    QCOMPARE(titles, (QStringList{"Servicio", "Remitente", "Transportista", "Ticket", "Total Servicio"}));
    QVERIFY(MaterialIcons::exists(QStringLiteral("warning_amber_rounded")));
    QVERIFY(!cards.first().tint); // the theme's primary colour
}

// The same json serves as the snapshot given to the sheet and as the stored detail, so loading the
// detail does not change which tab is expected.
void TstServicioSheetResumen::tabOnTheSheet_data()
{
    QTest::addColumn<bool>("operador");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("resumen");
    QTest::newRow("office") << false << QByteArray() << true;
    QTest::newRow("office, confirmed service") << false << QByteArray("\"estado\":\"confirmado\"") << true;
    QTest::newRow("operator with a registered ticket") << true << QByteArray("\"numero_ticket_peso\":\"T-1\"") << true;
    QTest::newRow("operator before the ticket") << true << QByteArray() << false;
}

void TstServicioSheetResumen::tabOnTheSheet()
{
    QFETCH(bool, operador);
    QFETCH(QByteArray, json);
    QFETCH(bool, resumen);
    ResumenFixture f;
    f.stored(3, json);
    ServicioSheetResumenTab *tab = f.openResumen(servicioDe(3, json), operador);
    QCOMPARE(tab != nullptr, resumen);
    QWidget *first = f.sheet->pages()->widget(0);
    // The name matters only when the summary is expected; in the other case the type of the page
    // is checked next and the test ends, since tab is null.
    QCOMPARE(first->objectName(), resumen ? QStringLiteral("servicioTabResumen") : first->objectName());
    if (!resumen) {
        QVERIFY(qobject_cast<ServicioSheetTicketTab *>(first));
        return;
    }
    QCOMPARE(first, static_cast<QWidget *>(tab));
    QCOMPARE(tab->cards().size(), 5);
    // The views show what the cards say.
    QCOMPARE(shownValue(tab->cardView("remitente"), "Nro"), QStringLiteral("Pendiente"));
    // The card holds "pendiente" in lower case; the capital letter comes from the chip.
    QCOMPARE(shownValue(tab->cardView("servicio"), "Estado operativo"), QStringLiteral("Pendiente"));
}

void TstServicioSheetResumen::operatorFirstPageFollowsTheTicket()
{
    ResumenFixture f;
    // The list's snapshot predates the ticket; the detail load brings it.
    f.stored(3, "\"numero_ticket_peso\":\"T-1\",\"estado_ticket_peso\":\"completo\"");
    // Opens the sheet directly instead of through openResumen(), which would wait for the detail,
    // because the page shown before that load has to be seen first.
    f.open(servicioDe(3), true);
    // A QPointer turns null when the widget is destroyed, which lets the test see later that the
    // old page is really gone and not just hidden.
    QPointer<QWidget> ticket = f.sheet->pages()->widget(0);
    QVERIFY(qobject_cast<ServicioSheetTicketTab *>(ticket));
    f.waitDetail();
    QCOMPARE(f.sheet->tabsData().first().label, QStringLiteral("Resumen"));
    ServicioSheetResumenTab *tab = f.sheet->resumenTab();
    QVERIFY(tab);
    QCOMPARE(f.sheet->pages()->widget(0), static_cast<QWidget *>(tab));
    // The operator was on the first page and has to stay there although its widget was exchanged.
    QCOMPARE(f.sheet->pages()->currentIndex(), 0);
    QCOMPARE(tab->objectName(), QStringLiteral("servicioTabResumen"));
    QVERIFY(!f.sheet->ticketTab());
    // Retries instead of checking once, because the old page may be deleted only when the event
    // loop runs.
    QTRY_VERIFY(!ticket);
    QCOMPARE(shownValue(tab->cardView("ticket"), "Estado"), QStringLiteral("Completo"));
    // The summary takes the place of the ticket page: a page left behind would raise the count.
    QCOMPARE(f.sheet->pages()->count(), 3);
}

void TstServicioSheetResumen::registerNotificationRebuilds()
{
    ResumenFixture f;
    // All registers start empty, so the first checks must show bare ids. If names were already
    // there, the later checks would prove nothing.
    f.registers({}, {}, {}, {});
    const QByteArray json = "\"id_cliente\":4,\"id_vehiculo\":6,\"estado_remitente\":\"completo\","
                            "\"modo_remitente\":\"automatico\"";
    f.stored(3, json);
    ServicioSheetResumenTab *tab = f.openResumen(servicioDe(3, json));
    QCOMPARE(shownValue(tab->cardView("servicio"), "Cliente"), QStringLiteral("ID 4"));
    QCOMPARE(shownValue(tab->cardView("servicio"), "Vehículo"), QStringLiteral("ID 6"));
    QCOMPARE(shownValue(tab->cardView("remitente"), "Estado"), QStringLiteral("Automático Completo"));

    // The registers load after the sheet opened: their notification alone brings the names.
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf({kClienteAlfa})));
    f.service.on("GET", kVehiculos, FakeResponse::json(200, listOf({kVehiculoVolvo})));
    // Counts rebuilds of the whole sheet from here on. The count must stay at zero: the tab
    // refreshes by itself, and the tab pointer taken above remains the one on the sheet.
    QSignalSpy sheetRebuilt(f.sheet.data(), &ServicioSheet::rebuilt);
    runTask(f.providers.get<ClientesController>().refresh(true));
    runTask(f.providers.get<VehiculosController>().refresh(true));
    QCOMPARE(sheetRebuilt.count(), 0);
    QCOMPARE(shownValue(tab->cardView("servicio"), "RUC"), QStringLiteral("20123456789"));
    QCOMPARE(shownValue(tab->cardView("servicio"), "Cliente"), QStringLiteral("ALFA"));
    // The card's text is "ABC123 - VOLVO FH", but the value label holds only the plate, so that is
    // what shownValue() returns.
    QCOMPARE(shownValue(tab->cardView("servicio"), "Vehículo"), QStringLiteral("ABC123"));

    // A search typed in the register screens hides nothing of this service.
    f.providers.get<ClientesController>().setSearch("zzz");
    f.providers.get<VehiculosController>().setSearch("zzz");
    // Lets queued updates run before the rows are read; otherwise the old text could pass simply
    // because nothing had changed yet.
    QCoreApplication::processEvents();
    QCOMPARE(shownValue(tab->cardView("servicio"), "Cliente"), QStringLiteral("ALFA"));
    QCOMPARE(shownValue(tab->cardView("servicio"), "Vehículo"), QStringLiteral("ABC123"));
    // Proves that the search did take effect: the filtered list is empty while the card still
    // names the client.
    QVERIFY(f.providers.get<ClientesController>().activeFiltered().isEmpty());
}

void TstServicioSheetResumen::observationButtonOpensTheDetail()
{
    ResumenFixture f;
    const QByteArray json = "\"estado_transportista\":\"observado\"";
    // The second observation belongs to the ticket, whose state is not "observado", so it must
    // produce no button there and no line in the carrier's dialog.
    f.stored(3, json, "[{\"etapa\":\"transportista\",\"detalle\":\"Destino distinto\"},{\"etapa\":\"ticket\",\"detalle\":\"x\"}]");
    ServicioSheetResumenTab *tab = f.openResumen(servicioDe(3, json));
    QVERIFY(!tab->observacionButton("servicio"));
    QVERIFY(!tab->observacionButton("ticket"));
    QPushButton *ver = tab->observacionButton("transportista");
    QVERIFY(ver);
    QVERIFY(tab->cardView("transportista")->property("observado").toBool());
    ver->click();
    ModalPanelRoute *route = nullptr;
    // The assignment inside the condition is intended: each retry searches again until the dialog
    // exists and is visible.
    QTRY_VERIFY((route = f.pages.window.findChild<ModalPanelRoute *>("servicioObservacionesDialog")) && route->isVisible());
    QCOMPARE(route->findChild<QLabel *>("servicioObservacionesDialogTitle")->text(),
             QStringLiteral("Detalle de la observación (transportista)"));
    // One text only, so the ticket's observation was filtered out by stage.
    QCOMPARE(route->findChildren<QLabel *>("servicioObservacionTexto").size(), 1);
    // A stored service offers the carrier's actions beside "Cerrar".
    QCOMPARE(route->findChildren<QPushButton *>().size(), 3);
    // Closes the dialog so that none is open when the fixture and its window are destroyed.
    route->reject();
}

void TstServicioSheetResumen::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Saves pictures of four states with one fixture: new, complete, observed and the narrow operator
// view. Each sheet is deleted before the next is opened, so the pictures do not share widgets.
void TstServicioSheetResumen::snapshots()
{
    // Stands first so that an ordinary run builds no window and waits for nothing.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    QFETCH(bool, dark);
    // Set before the fixture so that the widgets are created with the right colours.
    useTheme(dark);
    const QString tema = dark ? QStringLiteral("_dark") : QString();
    ResumenFixture f;
    f.registers({kClienteAlfa}, {kConductorJuan}, {kVehiculoVolvo, kVehiculoSinNombre}, {kFleteUsd});
    f.pages.window.resize(900, 1400);

    f.openResumen(std::nullopt);
    // Gives layout and painting 100 ms of event loop before the picture is taken.
    QTest::qWait(100);
    saveSnapshot(f.sheet, QStringLiteral("servicio_resumen_nuevo") + tema);
    delete f.sheet;

    // Fills as many rows as possible at once. The guide is a day older than the service, so its
    // date shows; the carrier is substituted and reads complete; and the amounts add up, 1017.37 +
    // 183.13 = 1200.50.
    const QByteArray completo =
        "\"codigo\":\"EXP-PEND-1774450800000\",\"fecha_servicio\":\"2026-03-20\",\"id_cliente\":4,\"id_conductor\":3,"
        "\"id_vehiculo\":6,\"id_vehiculo_secundario\":8,\"id_ejecutora\":2,\"id_flete\":7,"
        "\"numero_guia_remision\":\"EG01-00012\",\"fecha_guia_remision\":\"2026-03-19\",\"estado_remitente\":\"completo\","
        "\"modo_remitente\":\"automatico\",\"estado_transportista\":\"no_aplica\",\"modo_transportista\":\"sustituida_por_grr\","
        "\"numero_ticket_peso\":\"TK-1\",\"fecha_ticket_peso\":\"2026-03-20\",\"estado_ticket_peso\":\"completo\","
        "\"estado_servicio_operativo\":\"en_proceso\",\"base_imponible\":1017.37,\"igv\":183.13,\"total_factura\":1200.5,"
        "\"detraccion\":48.02";
    f.stored(5, completo);
    f.openResumen(servicioDe(5, completo));
    QTest::qWait(100);
    saveSnapshot(f.sheet, QStringLiteral("servicio_resumen_completo") + tema);
    delete f.sheet;

    // Client 99 and vehicle 60 are not in the registers, so the name comes from the service and
    // the vehicle reads "ID 60". The long name tests the clamped text. The operation is observed
    // without an observation of its own, so it is marked but has no button.
    const QByteArray observado = "\"codigo\":\"EXP-00012\",\"fecha_servicio\":\"2026-03-20\",\"id_cliente\":99,"
                                 "\"cliente_nro_doc\":\"20999999999\",\"cliente_nombre\":\"GAMMA LOGISTICA DEL PERU SOCIEDAD ANONIMA CERRADA\","
                                 "\"id_vehiculo\":60,\"flete_descripcion\":\"Planta Norte → Almacén Sur\","
                                 "\"estado_remitente\":\"observado\",\"estado_transportista\":\"observado\","
                                 "\"estado_servicio_operativo\":\"observado\",\"numero_ticket_peso\":\"T-9\"";
    f.stored(6, observado,
             "[{\"etapa\":\"remitente\",\"detalle\":\"RUC distinto\"},{\"etapa\":\"transportista\",\"detalle\":\"Destino\"}]");
    f.openResumen(servicioDe(6, observado));
    QTest::qWait(100);
    saveSnapshot(f.sheet, QStringLiteral("servicio_resumen_observado") + tema);
    delete f.sheet;

    // Reuses the stored reply for service 6. Its ticket number T-9 is what gives the operator a
    // summary tab; the smaller width shows how the cards fit a narrow window.
    f.pages.window.resize(390, 1100);
    f.openResumen(servicioDe(6, observado), true);
    QTest::qWait(100);
    saveSnapshot(f.sheet, QStringLiteral("servicio_resumen_operador") + tema);
    delete f.sheet;
}

KORVAN_UI_TEST_MAIN(TstServicioSheetResumen)

} // namespace tst_servicio_sheet_resumen

#include "tst_servicio_sheet_resumen.moc"
