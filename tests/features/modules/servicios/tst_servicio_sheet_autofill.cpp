/*
 * Checks how the data read from a transport guide becomes values for a service sheet, and how
 * those values fill an open sheet without replacing what was already chosen. One group of tests
 * calls the mapping and matching functions directly, on small lists built in place. The other
 * opens a sheet through the fixture, applies a guide, a proposal or a carrier unit to it and reads
 * the fields back. Guides are mostly written as JSON and parsed by guiaDe, while entries and ids
 * flatten results so that one comparison covers many values. Each sheet test builds its own
 * fixture, so no sheet state passes between rows.
 */
#include "features/modules/servicios/ui/servicio_sheet_autofill.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "routes/fletes_routes.h"
#include "servicio_sheet_fixture.h"
#include "ui_test_main.h"

#include <QJsonArray>

namespace tst_servicio_sheet_autofill {

using namespace test_routes;
using namespace servicio_sheet_test;
using namespace ServicioSheetAutofill;

namespace {

// Malformed JSON raises no error here: the parser gives a null document, whose object is empty, so
// a typo in a row shows up as a guide with no values.
GuiaExtracted guiaDe(const QByteArray &json)
{
    return GuiaExtracted::fromJson(QJsonDocument::fromJson(json).object());
}

// "key=value" for each key, "null" for none and "-" for an absent key.
QStringList entries(const QJsonObject &m, const QStringList &keys)
{
    QStringList out;
    for (const QString &k : keys) {
        // QJsonObject::value gives Undefined for an absent key and Null for a stored null, which
        // is what lets a row expect "-" or "null" separately.
        const QJsonValue v = m.value(k);
        // Numbers print without a trailing fraction, so 12.0 gives "12", and only six significant
        // digits survive. An array or object falls through to toString and prints as nothing after
        // the equals sign.
        QString text = v.isUndefined() ? "-"
                       : v.isNull()    ? "null"
                       : v.isBool()    ? (v.toBool() ? "true" : "false")
                       : v.isDouble()  ? QString::number(v.toDouble())
                                       : v.toString();
        out.append(k + '=' + text);
    }
    return out;
}

// Sets just the two fields the plate lookups are tested on; the rest keep their defaults.
Vehiculo vehiculo(qint64 id, const QString &placa)
{
    Vehiculo v;
    v.idVehiculo = id;
    v.placa = placa;
    return v;
}

Conductor conductor(qint64 id, const QString &dni)
{
    Conductor c;
    c.idConductor = id;
    c.dniConductor = dni;
    return c;
}

// The arguments run id, responsible driver, main vehicle, secondary vehicle, responsible's DNI.
// The first three ids are plain numbers, so the tests write 0 for a missing driver or vehicle,
// while the last two can be truly absent.
Ejecutora ejecutora(qint64 id, qint64 responsable, qint64 principal, std::optional<qint64> secundario = {},
                    std::optional<QString> dni = {})
{
    Ejecutora e;
    e.idEjecutora = id;
    e.idResponsable = responsable;
    e.idVehiculoPrincipal = principal;
    e.idVehiculoSecundario = secundario;
    e.responsableDni = dni;
    return e;
}

// Keeps the list's order, so comparing the result also checks the order in which units are
// returned.
QList<qint64> ids(const QList<Ejecutora> &list)
{
    QList<qint64> out;
    for (const Ejecutora &e : list)
        out.append(e.idEjecutora);
    return out;
}

// The rates differ only in id and client. All are active, so none drops out of a client's choice
// for being inactive.
QByteArray fleteJson(int id, int cliente)
{
    return "{\"id_flete\":" + QByteArray::number(id) + ",\"id_cliente\":" + QByteArray::number(cliente)
           + ",\"es_activo\":true,\"monto_base\":100,\"moneda\":\"PEN\",\"tipo_tarifa\":\"viaje\"}";
}

// Clients 7 (one rate), 9 (two rates) and 11 and 12 sharing a RUC; every
// register screen has a search that hides them all.
struct AutofillFixture : Fixture
{
    AutofillFixture()
    {
        // Client 12's RUC is stored with a dash. It equals client 11's only once the dash is
        // dropped, so the shared RUC case depends on comparing digits.
        registers({clienteJson(7, "20123456789", "ALFA"), clienteJson(9, "20555555555", "BETA"),
                   clienteJson(11, "20999999999", "GAMMA"), clienteJson(12, "20-999999999", "GAMMA DOS")},
                  {}, {}, {fleteJson(1, 7), fleteJson(2, 9), fleteJson(3, 9)});
        // A lookup that went through the filtered list of a register screen would find nothing
        // under this search, so a client or rate that is found must come from the full list.
        providers.get<ClientesController>().setSearch("zzz");
        providers.get<FletesController>().setSearch("zzz");
    }
};

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data, and once when there
// is none. The slots up to clienteParaFletes call free functions; those after the gap need an open
// sheet. A new data slot must keep the exact name, or its rows are not used.
class TstServicioSheetAutofill : public QObject
{
    Q_OBJECT
private slots:
    void extraMap_data();
    void extraMap();
    void emptyDocumentHasEveryKeyButTheDates();
    void vehiculoPorPlaca_data();
    void vehiculoPorPlaca();
    void conductorPorDni();
    void pickers();
    void ejecutorasMatching_data();
    void ejecutorasMatching();
    void clienteParaFletes_data();
    void clienteParaFletes();

    void codeDateRouteCargo_data();
    void codeDateRouteCargo();
    void clientByRucAmongEveryActiveClient_data();
    void clientByRucAmongEveryActiveClient();
    void modesAndCarrierLeavesClient();
    void ensureFletesLoadsTheClientsRates();
    void ejecutoraSelection();
};

void TstServicioSheetAutofill::extraMap_data()
{
    QTest::addColumn<QByteArray>("json");
    // Each entry holds both the key to look up and its expected text, so a row checks just the
    // keys it lists.
    QTest::addColumn<QStringList>("expected");
    // The carrier's number and date also fill the general number and date when the shipper's are
    // missing, yet es_guia_remision stays false. The series is the part before the dash: T001-45
    // gives T001.
    QTest::addRow("carrier without shipper's number")
        << QByteArray(R"({"numero_guia_transportista":"T001-45","fecha_guia_transportista":"05/03/2025"})")
        << QStringList{"numero_guia_remision=T001-45", "numero_guia_transportista=T001-45", "numero_guia_remitente=null",
                       "fecha_guia_remision=05/03/2025", "fecha_guia_transportista=05/03/2025", "serie_eg=T001",
                       "es_guia_remision=false", "es_guia_transportista=true"};
    // Without a carrier's number the carrier's date key is left out altogether rather than set to
    // null. Dates pass through as written, here year first and day first in the row above.
    QTest::addRow("shipper with dash")
        << QByteArray(R"({"numero_guia_remision":"EG07-0001234","fecha_guia_remision":"2025-03-05"})")
        << QStringList{"numero_guia_remision=EG07-0001234", "numero_guia_transportista=null",
                       "numero_guia_remitente=null", "fecha_guia_remision=2025-03-05", "fecha_guia_transportista=-",
                       "serie_eg=EG07", "es_guia_remision=true", "es_guia_transportista=false"};
    // With no dash the series is the first four characters, so EG070001234 gives EG07.
    QTest::addRow("no dash") << QByteArray(R"({"numero_guia_remision":"EG070001234"})")
                             << QStringList{"numero_guia_remision=EG070001234", "numero_guia_transportista=null",
                                            "numero_guia_remitente=null", "fecha_guia_remision=null",
                                            "fecha_guia_transportista=-", "serie_eg=EG07", "es_guia_remision=true",
                                            "es_guia_transportista=false"};
    // A number shorter than four characters is its own series.
    QTest::addRow("short") << QByteArray(R"({"numero_guia_remision":"ABC"})")
                           << QStringList{"numero_guia_remision=ABC", "numero_guia_transportista=null",
                                          "numero_guia_remitente=null", "fecha_guia_remision=null",
                                          "fecha_guia_transportista=-", "serie_eg=ABC", "es_guia_remision=true",
                                          "es_guia_transportista=false"};
    // Exactly four characters with no dash, the boundary between cutting the number and taking it
    // whole.
    QTest::addRow("series alone") << QByteArray(R"({"numero_guia_remision":"T001"})")
                                  << QStringList{"numero_guia_remision=T001", "numero_guia_transportista=null",
                                                 "numero_guia_remitente=null", "fecha_guia_remision=null",
                                                 "fecha_guia_transportista=-", "serie_eg=T001",
                                                 "es_guia_remision=true", "es_guia_transportista=false"};
    // The cited shipper's number is kept because a carrier's number is present. Both date keys
    // exist here but are null, since the guide has a number and no date.
    QTest::addRow("citation trimmed, case kept")
        << QByteArray(R"({"numero_guia_transportista":"EG07-55","numero_guia_remitente":"eg07-000123 "})")
        << QStringList{"numero_guia_remision=EG07-55", "numero_guia_transportista=EG07-55",
                       "numero_guia_remitente=eg07-000123", "fecha_guia_remision=null",
                       "fecha_guia_transportista=null", "serie_eg=EG07", "es_guia_remision=false",
                       "es_guia_transportista=true"};
    QTest::addRow("citation without carrier's number is dropped")
        << QByteArray(R"({"numero_guia_remision":"EG07-9","numero_guia_remitente":"EG07-1"})")
        << QStringList{"numero_guia_remision=EG07-9", "numero_guia_transportista=null", "numero_guia_remitente=null",
                       "fecha_guia_remision=null", "fecha_guia_transportista=-", "serie_eg=EG07",
                       "es_guia_remision=true", "es_guia_transportista=false"};
    // The shipper's number wins for the general number and the series, so the series is EG01 and
    // not T002. Both flags are true, and a citation of blanks counts as none.
    QTest::addRow("both numbers")
        << QByteArray(R"({"numero_guia_remision":"EG01-1","numero_guia_transportista":"T002-8","numero_guia_remitente":"  "})")
        << QStringList{"numero_guia_remision=EG01-1", "numero_guia_transportista=T002-8", "numero_guia_remitente=null",
                       "fecha_guia_remision=null", "fecha_guia_transportista=null", "serie_eg=EG01",
                       "es_guia_remision=true", "es_guia_transportista=true"};
}

void TstServicioSheetAutofill::extraMap()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    // The keys are taken from the expected entries in the same order, so both lists line up item
    // by item.
    QStringList keys;
    for (const QString &e : expected)
        keys.append(e.section('=', 0, 0));
    QCOMPARE(entries(mapExtraidosFromGuia(guiaDe(json)), keys), expected);
}

void TstServicioSheetAutofill::emptyDocumentHasEveryKeyButTheDates()
{
    const QJsonObject m = mapExtraidosFromGuia(GuiaExtracted{});
    QStringList keys = m.keys();
    // Both lists are sorted, so only the set of keys matters. Adding or removing a key in the map
    // fails this test until the list below is changed too.
    std::sort(keys.begin(), keys.end());
    QStringList expected{"numero_guia_remision", "numero_guia_transportista", "numero_guia_remitente", "serie_eg",
                         "es_guia_remision", "es_guia_transportista", "serie_ok", "dni_conductor", "placa_principal",
                         "placa_secundaria", "ruc_emisor", "remitente_ruc", "destinatario_ruc", "transportista_ruc",
                         "remitente_razon_social", "destinatario_razon_social", "transportista_razon_social",
                         "conductor_nombre", "licencia_conductor", "punto_partida", "punto_llegada",
                         "material_descripcion", "material_unidad", "material_cantidad", "peso_bruto_total",
                         "peso_bruto_unidad", "numero_ticket_peso", "peso_ticket", "unidad_ticket", "fecha_ticket_peso"};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(keys, expected);
    // An absent value is stored as null, but the series is an empty text and the two flags shown
    // here are real booleans.
    QCOMPARE(entries(m, {"serie_eg", "serie_ok", "es_guia_remision", "dni_conductor", "material_cantidad"}),
             (QStringList{"serie_eg=", "serie_ok=true", "es_guia_remision=false", "dni_conductor=null",
                          "material_cantidad=null"}));

    // The document's values land under their keys, the shipper's RUC twice.
    const QJsonObject full = mapExtraidosFromGuia(guiaDe(
        R"({"numero_guia_remision":"EG07-1","remitente_ruc":"20123456789","remitente_razon_social":"ALFA",
            "transportista_razon":"TRANS","conductor_dni":"10000001","placa":"ABC-123","material_cantidad":"30",
            "peso_bruto_total":"32500","peso_bruto_unidad":"KG","numero_ticket":"T-9"})"));
    // Several names change on the way: placa becomes placa_principal, conductor_dni becomes
    // dni_conductor and numero_ticket becomes numero_ticket_peso. The text "30" and the number 30
    // print alike in entries, so this does not pin the type of the quantities.
    QCOMPARE(entries(full, {"ruc_emisor", "remitente_ruc", "remitente_razon_social", "transportista_razon_social",
                            "dni_conductor", "placa_principal", "material_cantidad", "peso_bruto_total",
                            "peso_bruto_unidad", "numero_ticket_peso"}),
             (QStringList{"ruc_emisor=20123456789", "remitente_ruc=20123456789", "remitente_razon_social=ALFA",
                          "transportista_razon_social=TRANS", "dni_conductor=10000001", "placa_principal=ABC-123",
                          "material_cantidad=30", "peso_bruto_total=32500", "peso_bruto_unidad=KG",
                          "numero_ticket_peso=T-9"}));
}

void TstServicioSheetAutofill::vehiculoPorPlaca_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("placa");
    QTest::addColumn<bool>("found");
    // Case is ignored and the dash dropped: ABC-123 and abc123 both come down to ABC123.
    QTest::addRow("six with dash") << "abc123" << "ABC-123" << true;
    QTest::addRow("six stored with dash") << "ABC-123" << " abc 123 " << true;
    QTest::addRow("seven, blanks and case") << "abc1234" << "ABC 1234" << true;
    // With seven letters and digits the dash counts, so ABC-1234 does not match ABC1234, although
    // blanks are still ignored in the row before last.
    QTest::addRow("seven keeps its dash") << "ABC1234" << "ABC-1234" << false;
    QTest::addRow("other plate") << "ABC124" << "ABC-123" << false;
    QTest::addRow("blank") << "ABC123" << "   " << false;
}

void TstServicioSheetAutofill::vehiculoPorPlaca()
{
    QFETCH(QString, stored);
    QFETCH(QString, placa);
    QFETCH(bool, found);
    // The first vehicle never matches, so returning the head of the list would fail. The other two
    // share a plate, which makes the choice between duplicates visible.
    const QList<Vehiculo> list{vehiculo(1, "ZZZ999"), vehiculo(2, stored), vehiculo(3, stored)};
    const auto v = findVehiculoByPlaca(list, placa);
    // Compared before the result is read, since a failed QCOMPARE leaves the test and an empty
    // result is then not dereferenced.
    QCOMPARE(v.has_value(), found);
    if (found)
        QCOMPARE(v->idVehiculo, 2); // the first in list order
    QVERIFY(!findVehiculoByPlaca(list, std::nullopt));
}

void TstServicioSheetAutofill::conductorPorDni()
{
    // Drivers 2 and 3 have the same DNI once everything but digits is dropped: "DNI 4000-0002"
    // becomes 40000002. The search must therefore stop at driver 2, even though driver 3 matches
    // the text exactly.
    const QList<Conductor> list{conductor(1, "10000001"), conductor(2, "DNI 4000-0002"), conductor(3, "40000002")};
    QCOMPARE(findConductorByDni(list, QString("40000002"))->idConductor, 2);
    QCOMPARE(findConductorByDni(list, QString(" 10000001 "))->idConductor, 1);
    QVERIFY(!findConductorByDni(list, QString("99")));
    // A text with no digits leaves nothing to search for and must give no driver.
    QVERIFY(!findConductorByDni(list, QString("sin dni")));
    QVERIFY(!findConductorByDni(list, std::nullopt));
}

void TstServicioSheetAutofill::pickers()
{
    // Missing and blank texts are skipped, and the one chosen comes back trimmed: " b " gives "b",
    // and "c" is not reached.
    QCOMPARE(primerStringNoVacio({std::nullopt, QString("  "), QString(" b "), QString("c")}), std::optional<QString>("b"));
    QCOMPARE(primerStringNoVacio({std::nullopt, QString("")}), std::nullopt);
    const QJsonObject m{{"a", QJsonValue::Null}, {"b", " "}, {"c", 12}, {"d", "x"}};
    // The order of the key list decides, not that of the object. Here z is absent, a is null and b
    // is blank, so c is taken and its number 12 is returned as text, before d is considered.
    QCOMPARE(pickExtraCampo(m, {"z", "a", "b", "c", "d"}), std::optional<QString>("12"));
    QCOMPARE(pickExtraCampo(m, {"d"}), std::optional<QString>("x"));
    QCOMPARE(pickExtraCampo({}, {"d"}), std::nullopt);
}

void TstServicioSheetAutofill::ejecutorasMatching_data()
{
    QTest::addColumn<QList<Ejecutora>>("unidades");
    QTest::addColumn<QByteArray>("guia");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QList<qint64>>("expected");
    // Driver 1 (DNI 10000001); vehicles 11 (ABC123), 12 (XYZ789), 13 (QWE456).
    const QList<Ejecutora> ab{ejecutora(1, 1, 11), ejecutora(2, 1, 13, 12), ejecutora(3, 2, 12)};
    // Units 1 and 2 belong to driver 1. Unit 1 has ABC123 as its main vehicle and unit 2 has
    // XYZ789 as its secondary one, so matching either plate is enough. Unit 3 also uses XYZ789 but
    // has another responsible driver.
    QTest::addRow("responsible, both plates")
        << ab << QByteArray(R"({"conductor_dni":"10000001","placa":"ABC123","placa_carreta":"XYZ789"})") << QByteArray()
        << QList<qint64>{1, 2};
    // The plate is normalised before the lookup, finds vehicle 11 and leaves only unit 1 of the
    // driver's two.
    QTest::addRow("responsible, main plate only")
        << ab << QByteArray(R"({"conductor_dni":"10000001","placa":"ABC-123"})") << QByteArray() << QList<qint64>{1};
    // A plate that names no known vehicle cannot narrow the choice, so both of the driver's units
    // stay.
    QTest::addRow("responsible, no plate known")
        << ab << QByteArray(R"({"conductor_dni":"10000001","placa":"NOP000"})") << QByteArray() << QList<qint64>{1, 2};
    // QWE456 is vehicle 13, the main vehicle of unit 2 alone.
    QTest::addRow("responsible, one unit's main plate")
        << ab << QByteArray(R"({"conductor_dni":"10000001","placa":"QWE456"})") << QByteArray() << QList<qint64>{2};
    const QList<Ejecutora> cd{ejecutora(4, 5, 11), ejecutora(5, 6, 11, 12), ejecutora(6, 7, 13)};
    // With no driver in the guide the main plate selects units 4 and 5 through vehicle 11, then
    // the secondary plate, vehicle 12, leaves unit 5.
    QTest::addRow("by vehicle, secondary narrows")
        << cd << QByteArray(R"({"placa":"ABC123","placa_carreta":"XYZ789"})") << QByteArray() << QList<qint64>{5};
    // Vehicle 13 is not the secondary of unit 4 or 5. Narrowing that would leave nothing is
    // ignored and both are returned.
    QTest::addRow("by vehicle, secondary fits none")
        << cd << QByteArray(R"({"placa":"ABC123","placa_carreta":"QWE456"})") << QByteArray() << QList<qint64>{4, 5};
    // A secondary plate narrows a choice but does not start one, so unit 5 is not returned
    // although vehicle 12 is its secondary.
    QTest::addRow("no driver, no main plate")
        << cd << QByteArray(R"({"placa_carreta":"XYZ789"})") << QByteArray() << QList<qint64>{};
    // This DNI is not in the driver list, so it is compared with the one stored on each unit, by
    // digits only. Unit 9 has none and is passed over.
    QTest::addRow("unknown driver, responsible's DNI")
        << QList<Ejecutora>{ejecutora(8, 0, 13, {}, "DNI 7777-7777"), ejecutora(9, 0, 11)}
        << QByteArray(R"({"conductor_dni":"77777777"})") << QByteArray() << QList<qint64>{8};
    // The guide is empty, so the driver and the main plate come from the extra map, under the keys
    // dni and placa_tracto.
    QTest::addRow("DNI and plate from the extra map")
        << ab << QByteArray("{}") << QByteArray(R"({"dni":"10000001","placa_tracto":"ABC123"})") << QList<qint64>{1};
}

void TstServicioSheetAutofill::ejecutorasMatching()
{
    QFETCH(QList<Ejecutora>, unidades);
    QFETCH(QByteArray, guia);
    QFETCH(QByteArray, extra);
    QFETCH(QList<qint64>, expected);
    // The ids here are the ones the rows' units refer to; changing a plate, a DNI or an id changes
    // what several rows mean.
    const QList<Conductor> conductores{conductor(1, "10000001"), conductor(2, "20000002")};
    const QList<Vehiculo> vehiculos{vehiculo(11, "ABC123"), vehiculo(12, "XYZ789"), vehiculo(13, "QWE456")};
    const QJsonObject extraMap = extra.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(extra).object();
    QCOMPARE(ids(ejecutorasMatchingGuia(conductores, unidades, extraMap, guiaDe(guia), vehiculos)), expected);
}

void TstServicioSheetAutofill::clienteParaFletes_data()
{
    QTest::addColumn<QByteArray>("propuesta");
    QTest::addColumn<std::optional<qint64>>("sheet");
    QTest::addColumn<std::optional<qint64>>("expected");
    // The suggested client comes first, ahead of the sheet's 3 and the rate's 9. JSON numbers are
    // doubles, so 7.0 must be read as id 7.
    QTest::addRow("suggested") << QByteArray(R"({"suggested_id_cliente":7.0,"fletes":[{"id_cliente":9}]})")
                               << std::optional<qint64>(3) << std::optional<qint64>(7);
    // Without a suggestion the sheet's own client wins over the one named by a rate.
    QTest::addRow("sheet's") << QByteArray(R"({"fletes":[{"id_cliente":9}]})") << std::optional<qint64>(3)
                             << std::optional<qint64>(3);
    // Entries that are not objects or have a null client are skipped, and an id written as text is
    // accepted, so the third entry gives 12.
    QTest::addRow("first rate naming one") << QByteArray(R"({"fletes":[1,{"id_cliente":null},{"id_cliente":"12"}]})")
                                           << std::optional<qint64>() << std::optional<qint64>(12);
    QTest::addRow("none") << QByteArray(R"({"fletes":[]})") << std::optional<qint64>() << std::optional<qint64>();
}

void TstServicioSheetAutofill::clienteParaFletes()
{
    QFETCH(QByteArray, propuesta);
    QFETCH(std::optional<qint64>, sheet);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(idClienteParaFletesPropuesta(QJsonDocument::fromJson(propuesta).object(), sheet), expected);
}

void TstServicioSheetAutofill::codeDateRouteCargo_data()
{
    QTest::addColumn<bool>("existente");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<std::optional<QDate>>("fechaAntes");
    QTest::addColumn<QByteArray>("guia");
    QTest::addColumn<QString>("codigoDespues");
    QTest::addColumn<QDate>("fechaDespues");
    // The date the sheet shows before a guide is applied, both for a new service and for the
    // stored one. A row expecting hoy therefore says that the date was left alone.
    const QDate hoy(2026, 3, 25);
    // A pending code counts as no code, so it is replaced by EXP- and the number after the dash
    // without its leading series: EG07-123 gives EXP-123. The date is read day first, as 5 March,
    // and replaces today's.
    QTest::addRow("pending code, date at today")
        << false << "EXP-PENDIENTE 3" << std::optional<QDate>() << QByteArray(R"({"numero_guia_remision":"EG07-123","fecha_guia_remision":"05/03/2025"})")
        << "EXP-123" << QDate(2025, 3, 5);
    QTest::addRow("year-first date") << false << "" << std::optional<QDate>()
                                     << QByteArray(R"({"numero_guia_remision":"EG07-9","fecha_guia_remision":"2025-03-05"})")
                                     << "EXP-9" << QDate(2025, 3, 5);
    // A code that is neither empty nor pending stays, as does a date that was moved away from
    // today's.
    QTest::addRow("user's code and date stay")
        << false << "EXP-ABC" << std::optional<QDate>(QDate(2026, 3, 20))
        << QByteArray(R"({"numero_guia_remision":"EG07-123","fecha_guia_remision":"05/03/2025"})") << "EXP-ABC"
        << QDate(2026, 3, 20);
    // The code falls back to the carrier's number, and with no date in the guide the sheet's date
    // stays.
    QTest::addRow("carrier's number") << false << "" << std::optional<QDate>()
                                      << QByteArray(R"({"numero_guia_transportista":"T001-45"})") << "EXP-45" << hoy;
    QTest::addRow("no number: next pending") << false << "" << std::optional<QDate>() << QByteArray("{}")
                                             << "EXP-PENDIENTE 1" << hoy;
    // The pending code of a stored service is still replaced, but its date is kept even though the
    // guide has one.
    QTest::addRow("stored service keeps its date")
        << true << "EXP-PENDIENTE" << std::optional<QDate>()
        << QByteArray(R"({"numero_guia_remision":"EG07-77","fecha_guia_remision":"05/03/2025"})") << "EXP-77" << hoy;
}

void TstServicioSheetAutofill::codeDateRouteCargo()
{
    QFETCH(bool, existente);
    QFETCH(QString, codigo);
    QFETCH(std::optional<QDate>, fechaAntes);
    QFETCH(QByteArray, guia);
    QFETCH(QString, codigoDespues);
    QFETCH(QDate, fechaDespues);
    Fixture f;
    const QByteArray json = "\"fecha_servicio\":\"2026-03-25\"";
    // The stored service's detail is waited for before the row's values are set, so that its
    // loading does not mix with them.
    if (existente) {
        f.stored(5, json);
        f.open(servicioDe(5, json));
        f.waitDetail();
    } else {
        f.open(std::nullopt);
    }
    ServicioSheet *s = f.sheet;
    s->codigoCtrl().setText(codigo);
    if (fechaAntes)
        s->setFechaServicio(fechaAntes);
    // The origin holds only blanks and counts as empty, so the guide fills it, while the
    // destination has a text that must stay. This covers both outcomes in each row.
    s->origenCtrl().setText("  ");
    s->destinoCtrl().setText("MINA SUR");
    // The row's closing brace is cut off and the shared fields are appended with a new one. A
    // comma goes in only when the row has fields of its own: "{}" has size 2, and a comma right
    // after its opening brace would make the JSON invalid and the guide empty.
    s->applyAutofillFromGuia(true, false, guiaDe(guia.chopped(1) + (guia.size() > 2 ? "," : "")
                                                  + R"("punto_partida":" ATE ","punto_llegada":"ICA","material":"ARENA","material_cantidad":"30","material_unidad":"TN"})"));
    QCOMPARE(s->codigoCtrl().text(), codigoDespues);
    QCOMPARE(s->fechaServicio(), std::optional<QDate>(fechaDespues));
    QCOMPARE(s->origenCtrl().text(), QStringLiteral("ATE"));
    QCOMPARE(s->destinoCtrl().text(), QStringLiteral("MINA SUR"));
    // Material, quantity and unit are joined into one text, with the quantity shown to one
    // decimal: "30" becomes 30.0.
    QCOMPARE(s->descripcionCargaCtrl().text(), QString::fromUtf8("ARENA · 30.0 TN"));

    // A filled cargo stays; a guide with nothing to show for it leaves an empty one empty.
    s->descripcionCargaCtrl().setText("");
    s->applyAutofillFromGuia(true, false, GuiaExtracted{});
    QCOMPARE(s->descripcionCargaCtrl().text(), QString());
}

void TstServicioSheetAutofill::clientByRucAmongEveryActiveClient_data()
{
    QTest::addColumn<QString>("ruc");
    QTest::addColumn<std::optional<qint64>>("cliente");
    QTest::addColumn<std::optional<qint64>>("flete");
    // The word before the number is ignored, which leaves the RUC of client 7. Its single rate, 1,
    // is chosen along with it.
    QTest::addRow("one client, one rate, hidden by the search")
        << "RUC 20123456789" << std::optional<qint64>(7) << std::optional<qint64>(1);
    // Client 9 is certain, but rates 2 and 3 are both possible, so the rate is left for the user
    // to choose.
    QTest::addRow("one client, two rates") << "20555555555" << std::optional<qint64>(9) << std::optional<qint64>();
    // Clients 11 and 12 both match by digits, and an ambiguous RUC selects neither.
    QTest::addRow("two clients") << "20999999999" << std::optional<qint64>() << std::optional<qint64>();
    QTest::addRow("no client") << "20000000000" << std::optional<qint64>() << std::optional<qint64>();
    QTest::addRow("no RUC") << "" << std::optional<qint64>() << std::optional<qint64>();
}

void TstServicioSheetAutofill::clientByRucAmongEveryActiveClient()
{
    QFETCH(QString, ruc);
    QFETCH(std::optional<qint64>, cliente);
    QFETCH(std::optional<qint64>, flete);
    AutofillFixture f;
    // Makes sure the search really hides the clients; otherwise the rows below could pass through
    // the filtered list.
    QVERIFY(f.providers.get<ClientesController>().activeFiltered().isEmpty());
    f.open(std::nullopt);
    GuiaExtracted g;
    // The row without a RUC leaves the field unset, as in a guide where none was read, instead of
    // storing an empty text.
    if (!ruc.isEmpty())
        g.remitenteRuc = ruc;
    f.sheet->applyAutofillFromGuia(true, false, g);
    QCOMPARE(f.sheet->idCliente(), cliente);
    QCOMPARE(f.sheet->idFlete(), flete);
    // The shipper's mode turns automatic in each row, including those where no client was found.
    QCOMPARE(f.sheet->modoRemitente(), QStringLiteral("automatico"));
}

void TstServicioSheetAutofill::modesAndCarrierLeavesClient()
{
    AutofillFixture f;
    f.open(std::nullopt);
    GuiaExtracted g;
    // This is the RUC of client 7, which a shipper's guide would select. That makes the client's
    // absence after the carrier's guide meaningful.
    g.remitenteRuc = "20123456789";
    // A carrier's guide neither picks a client nor touches the shipper's mode.
    f.sheet->applyAutofillFromGuia(false, true, g);
    QCOMPARE(f.sheet->idCliente(), std::nullopt);
    QCOMPARE(f.sheet->modoRemitente(), QStringLiteral("virtual"));
    QCOMPARE(f.sheet->modoTransportista(), QStringLiteral("automatico"));

    // A chosen client stays; so does a chosen rate.
    f.sheet->onClienteChanged(9);
    // Rate 3 is one of client 9's two. The guide points to client 7 and rate 1, so both checks
    // below would fail if autofill replaced an existing choice.
    f.sheet->setIdFlete(3);
    f.sheet->applyAutofillFromGuia(true, false, g);
    QCOMPARE(f.sheet->idCliente(), std::optional<qint64>(9));
    QCOMPARE(f.sheet->idFlete(), std::optional<qint64>(3));
}

void TstServicioSheetAutofill::ensureFletesLoadsTheClientsRates()
{
    AutofillFixture f;
    f.open(std::nullopt);
    // Opening the sheet may send requests of its own, so the record is emptied to leave just those
    // made for the proposal.
    f.service.clearRequests();
    // Rate 20 is not among the rates registered by the fixture. Finding it afterwards shows that
    // the answer was stored in the controller and not just requested.
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({fleteJson(20, 12)})));
    runTask(f.sheet->ensureFletesForGuiaProposal(QJsonDocument::fromJson(R"({"suggested_id_cliente":12})").object()));
    const QList<FakeRequest> sent = f.service.requestsTo("GET", kFletes);
    QVERIFY(!sent.isEmpty());
    QVERIFY2(sent.first().query.contains("id_cliente=12"), qPrintable(sent.first().query));
    QVERIFY(f.providers.get<FletesController>().findById(20));

    // Without any client nothing is asked.
    f.service.clearRequests();
    // Neither the proposal nor the new sheet names a client, so there is nothing to load rates
    // for.
    runTask(f.sheet->ensureFletesForGuiaProposal(QJsonObject{}));
    QVERIFY(f.service.requestsTo("GET", kFletes).isEmpty());
}

void TstServicioSheetAutofill::ejecutoraSelection()
{
    Fixture f;
    f.open(std::nullopt);
    // The responsible driver becomes the sheet's driver, and the unit's two vehicles go to the
    // main and secondary fields.
    f.sheet->applyEjecutoraSelection(ejecutora(5, 1, 11, 12));
    QCOMPARE(f.sheet->idEjecutora(), std::optional<qint64>(5));
    QCOMPARE(f.sheet->idConductor(), std::optional<qint64>(1));
    QCOMPARE(f.sheet->idVehiculo(), std::optional<qint64>(11));
    QCOMPARE(f.sheet->idVehiculoSecundario(), std::optional<qint64>(12));
    // Applied over the first unit on purpose: ids of 0 and a missing secondary must clear the
    // driver and vehicles already set, not leave those of unit 5 beside unit 6.
    f.sheet->applyEjecutoraSelection(ejecutora(6, 0, 0));
    QCOMPARE(f.sheet->idEjecutora(), std::optional<qint64>(6));
    QCOMPARE(f.sheet->idConductor(), std::nullopt);
    QCOMPARE(f.sheet->idVehiculo(), std::nullopt);
    QCOMPARE(f.sheet->idVehiculoSecundario(), std::nullopt);
}

// The test class is declared in a .cpp, so the code moc generates for Q_OBJECT has to be included
// at the end of this same source. Without that include the class's meta-object is undefined and
// the program does not link.
KORVAN_UI_TEST_MAIN(TstServicioSheetAutofill)

} // namespace tst_servicio_sheet_autofill

#include "tst_servicio_sheet_autofill.moc"
