/*
 * Checks GuiaLogisticaState against two small in-memory catalogues, with no network or widgets.
 * The state is turned into payload JSON, filled from saved data, validated into a message,
 * prefilled from an Ejecutora and cleared. The first three are table tests: a _data slot supplies
 * rows, and the slot of the same base name fetches them by column name, so a renamed column must
 * change in both. The tables share the catalogue records, whose blanks, hyphens and gaps are what
 * the rows exercise, so editing one record can change expectations in several tables.
 */
#include "features/modules/facturacion/guias/domain/guia_logistica_models.h"

#include "facturacion_test_support.h"

#include <QTest>
#include "test_main.h"

namespace tst_guia_logistica {

namespace {

using facturacion_test::obj;

Conductor conductor(qint64 id, const char *dni, const char *nombre, const char *licencia = "")
{
    Conductor c;
    c.idConductor = id;
    c.dniConductor = QString::fromUtf8(dni);
    c.nombreConductor = QString::fromUtf8(nombre);
    c.licenciaConductor = QString::fromUtf8(licencia);
    return c;
}

// Leaving out the certificate makes buildPayload omit both nro_circulacion and cod_emisor: vehicle
// 11 as main gives just {"placa":"DEF456"}, although the state still holds issuer "03".
Vehiculo vehiculo(qint64 id, const char *placa, std::optional<QString> constancia = std::nullopt)
{
    Vehiculo v;
    v.idVehiculo = id;
    v.placa = QString::fromUtf8(placa);
    v.constancia = std::move(constancia);
    return v;
}

// Inactive records count as much as active ones.
const QList<Conductor> kConductores{
    conductor(1, " 12345678 ", "  Juan   Carlos Pérez Soto ", "Q123"),
    conductor(2, "87654321", "Ana"),
    conductor(3, "", "Luis Rojas"),
    conductor(4, "1234567", "Rosa Díaz", "L9"),
    conductor(5, "11112222", "   "),
};
// The plates are untidy on purpose. As main vehicle "abc-123" is written "ABC123", while the
// secondary " xy 12 " is only trimmed to "xy 12". Ids 98 and 99 must stay unused here and 50, 97
// and 99 unused among the drivers, because rows rely on them being missing.
const QList<Vehiculo> kVehiculos{
    vehiculo(10, "abc-123", QStringLiteral(" 15M210456789 ")),
    vehiculo(11, "DEF456"),
    vehiculo(12, " xy 12 "),
    vehiculo(13, "GHI789"),
    vehiculo(14, "JKL012"),
};

using Ids = QList<qint64>;

} // namespace

class TstGuiaLogistica : public QObject
{
    Q_OBJECT
private slots:
    void payload_data();
    void payload();
    void hydrate_data();
    void hydrate();
    void validate_data();
    void validate();
    void executingUnitAndClear();
};

// The expected JSON is compared byte for byte, so key order matters as well as content. In the
// first row secondary 99 is unknown and is skipped. The four-word name splits two and two, into
// "Juan Carlos" and "Pérez Soto", once its repeated blanks are collapsed.
void TstGuiaLogistica::payload_data()
{
    QTest::addColumn<qint64>("idVehiculo");
    QTest::addColumn<Ids>("vehiculosSec");
    QTest::addColumn<qint64>("idConductor");
    QTest::addColumn<Ids>("conductoresSec");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("one driver, vehicle with certificate and secondaries")
        << qint64(10) << Ids{11, 99, 12} << qint64(1) << Ids{}
        << QByteArray(R"({"vehiculo":{"placa":"ABC123","nro_circulacion":"15M210456789","cod_emisor":"03",)"
                      R"("secundarios":[{"placa":"DEF456"},{"placa":"xy 12"}]},)"
                      R"("conductor":{"tipo_doc":"1","num_doc":"12345678","tipo":"Principal","nombres":"Juan Carlos",)"
                      R"("apellidos":"Pérez Soto","licencia":"Q123"}})");
    // With more than one driver the key becomes the array "conductores" instead of the object
    // "conductor". A name of one word fills both nombres and apellidos, and an empty licence is
    // built from Z and the DNI: "87654321" gives "Z87654321".
    QTest::newRow("main and secondary driver; one-word name and Z licence")
        << qint64(11) << Ids{} << qint64(1) << Ids{2}
        << QByteArray(R"({"vehiculo":{"placa":"DEF456"},"conductores":[)"
                      R"({"tipo_doc":"1","num_doc":"12345678","tipo":"Principal","nombres":"Juan Carlos","apellidos":"Pérez Soto","licencia":"Q123"},)"
                      R"({"tipo_doc":"1","num_doc":"87654321","tipo":"Secundario","nombres":"Ana","apellidos":"Ana","licencia":"Z87654321"}]})");
    // Secondary vehicle 11 exists, yet it is dropped because there is no main vehicle to nest it
    // under. Driver 3 ends up alone, so the single "conductor" form is used while tipo stays
    // "Secundario". He has no DNI to build a licence from, so that field stays empty.
    QTest::newRow("main vehicle missing: no vehiculo; main driver missing: the secondary alone")
        << qint64(98) << Ids{11} << qint64(97) << Ids{3}
        << QByteArray(R"({"conductor":{"tipo_doc":"1","num_doc":"","tipo":"Secundario","nombres":"Luis","apellidos":"Rojas","licencia":""}})");
    QTest::newRow("nothing chosen") << qint64(0) << Ids{} << qint64(0) << Ids{} << QByteArray("{}");
}

// A zero in the row leaves the optional id unset, because an optional holding 0 would be a
// different state from one holding nothing.
void TstGuiaLogistica::payload()
{
    QFETCH(qint64, idVehiculo);
    QFETCH(Ids, vehiculosSec);
    QFETCH(qint64, idConductor);
    QFETCH(Ids, conductoresSec);
    QFETCH(QByteArray, json);
    GuiaLogisticaState state;
    if (idVehiculo)
        state.idVehiculo = idVehiculo;
    if (idConductor)
        state.idConductor = idConductor;
    state.idsVehiculosSecundarios = vehiculosSec;
    state.idsConductoresSecundarios = conductoresSec;
    state.codEmisor = QStringLiteral("03");
    QCOMPARE(state.buildPayload(kConductores, kVehiculos).toJson(), json);
}

// Rows give the saved data, the driver held beforehand and the state expected afterwards. In the
// first row 7.9 is cut to 7, vehicle id 13 wins over the plate of vehicle 11, and driver id 2 wins
// over the DNI of driver 1. An explicit secondary id is kept even when it equals the main one,
// hence 13 in both places.
void TstGuiaLogistica::hydrate_data()
{
    QTest::addColumn<QByteArray>("datos");
    QTest::addColumn<qint64>("conductorAntes");
    QTest::addColumn<qint64>("ejecutora");
    QTest::addColumn<qint64>("idVehiculo");
    QTest::addColumn<Ids>("secundarios");
    QTest::addColumn<qint64>("idConductor");
    QTest::addColumn<QString>("codEmisor");
    // 0 stands for none.
    QTest::newRow("ids win, truncated") << QByteArray(R"({"id_ejecutora":7.9,"id_vehiculo":13,"placa_principal":"DEF456",
        "id_vehiculo_secundario":13,"id_conductor":2,"dni_conductor":"12345678"})")
                                        << qint64(0) << qint64(7) << qint64(13) << Ids{13} << qint64(2) << "01";
    // An id of 0 falls through to the plate, and "  def456 " finds vehicle 11. The hyphen is not
    // ignored in this search: "abc123" does not find "abc-123", so no secondary results.
    QTest::newRow("plates matched trimmed and upper-cased, nothing else")
        << QByteArray(R"({"id_vehiculo":0,"placa_principal":"  def456 ","placa_secundaria":"abc123"})") << qint64(0)
        << qint64(0) << qint64(11) << Ids{} << qint64(0) << "01";
    // The null placa gives way to placa_principal, which finds vehicle 10. In secundarios the bare
    // string is passed over, "abc-123" is the main vehicle, and 13 and 14 then fill the two places
    // before the last DEF456 is reached.
    QTest::newRow("vehiculo map: issuer, plate, first two secondaries other than the main")
        << QByteArray(R"({"vehiculo":{"cod_emisor":" 02 ","placa":null,"placa_principal":"ABC-123",
            "secundarios":["DEF456",{"placa":"abc-123"},{"placa_principal":"GHI789"},{"placa":"JKL012"},{"placa":"DEF456"}],
            "placa_secundaria":"DEF456"}})")
        << qint64(0) << qint64(0) << qint64(10) << Ids{13, 14} << qint64(0) << "02";
    // Unlike secundarios, the placa_secundaria list takes bare strings. 13 comes from the first
    // list, "abc-123" is skipped as the main vehicle, 14 fills the second place and DEF456 is left
    // out.
    QTest::newRow("placa_secundaria list after secundarios, capped at two")
        << QByteArray(R"({"id_vehiculo":10,"vehiculo":{"secundarios":[{"placa":"GHI789"}],"placa_secundaria":["abc-123","JKL012","DEF456"]}})")
        << qint64(0) << qint64(0) << qint64(10) << Ids{13, 14} << qint64(0) << "01";
    QTest::newRow("map secondaries skipped when step 3 found one")
        << QByteArray(R"({"placa_secundaria":"GHI789","vehiculo":{"secundarios":[{"placa":"JKL012"}]}})") << qint64(0)
        << qint64(0) << qint64(0) << Ids{13} << qint64(0) << "01";
    // The DNI matches nobody, so the name is tried, trimmed and without regard to case: " ana "
    // finds driver 2.
    QTest::newRow("driver by DNI, then by name")
        << QByteArray(R"({"dni_conductor":"00000000","conductor_nombre":" ana "})") << qint64(0) << qint64(0)
        << qint64(0) << Ids{} << qint64(2) << "01";
    // The DNI belongs to driver 2, but driver 4 was held before hydrating and an id of 0 does not
    // displace him.
    QTest::newRow("a chosen driver stays") << QByteArray(R"({"dni_conductor":"87654321","id_conductor":0})")
                                           << qint64(4) << qint64(0) << qint64(0) << Ids{} << qint64(4) << "01";
    QTest::newRow("odd id types read as none")
        << QByteArray(R"({"id_vehiculo":"11","id_conductor":true,"id_ejecutora":[3],"id_vehiculo_secundario":{"a":1},
            "vehiculo":"ABC123"})")
        << qint64(0) << qint64(0) << qint64(0) << Ids{} << qint64(0) << "01";
}

// Starts from a state that already has secondaries of both kinds. Vehicle 12 must be gone
// afterwards, even in rows that expect an empty list, while driver 5 must survive because
// hydrating leaves the secondary drivers alone.
void TstGuiaLogistica::hydrate()
{
    QFETCH(QByteArray, datos);
    QFETCH(qint64, conductorAntes);
    QFETCH(qint64, ejecutora);
    QFETCH(qint64, idVehiculo);
    QFETCH(Ids, secundarios);
    QFETCH(qint64, idConductor);
    QFETCH(QString, codEmisor);
    const QJsonObject d = obj(datos.constData());
    // Stops a row whose JSON does not parse, which would otherwise look like data without fields
    // and could satisfy the rows that expect nothing.
    QVERIFY(!d.isEmpty());
    GuiaLogisticaState state;
    state.idsVehiculosSecundarios = {12};
    state.idsConductoresSecundarios = {5};
    if (conductorAntes)
        state.idConductor = conductorAntes;
    state.hydrateFromDatos(d, kConductores, kVehiculos);
    const auto opt = [](qint64 id) { return id ? std::optional<qint64>(id) : std::nullopt; };
    QCOMPARE(state.idEjecutora, opt(ejecutora));
    QCOMPARE(state.idVehiculo, opt(idVehiculo));
    QCOMPARE(state.idsVehiculosSecundarios, secundarios);
    QCOMPARE(state.idConductor, opt(idConductor));
    QCOMPARE(state.codEmisor, codEmisor);
    QCOMPARE(state.idsConductoresSecundarios, Ids{5});
}

// Rows follow the checks from choosing a vehicle to the secondary drivers' licences. Driver 4
// fails for a DNI of seven characters. Driver 5 passes that check and fails for a name made of
// blanks.
void TstGuiaLogistica::validate_data()
{
    QTest::addColumn<qint64>("idVehiculo");
    QTest::addColumn<qint64>("idConductor");
    QTest::addColumn<Ids>("conductoresSec");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("no vehicle") << qint64(0) << qint64(1) << Ids{} << "Seleccioná el vehículo principal.";
    QTest::newRow("no driver") << qint64(10) << qint64(0) << Ids{} << "Seleccioná el conductor principal.";
    QTest::newRow("driver not listed") << qint64(10) << qint64(50) << Ids{}
                                       << "El conductor principal no está en el catálogo.";
    QTest::newRow("7-character DNI") << qint64(10) << qint64(4) << Ids{}
                                     << "El conductor principal debe tener DNI de 8 dígitos.";
    QTest::newRow("blank name") << qint64(10) << qint64(5) << Ids{} << "Completa el nombre del conductor principal.";
    // Unknown driver 99 is skipped and driver 2 passes because his DNI can supply a licence.
    // Driver 3 has neither a licence nor a DNI, so he produces the message.
    QTest::newRow("secondary without licence nor DNI")
        << qint64(10) << qint64(1) << Ids{99, 2, 3} << "Completa la licencia del conductor secundario.";
    // Validation receives only the drivers, so vehicle 98 counts as chosen although no catalogue
    // has it. Having driver 2 as both main and secondary raises no message either.
    QTest::newRow("vehicle only chosen, not looked up") << qint64(98) << qint64(2) << Ids{2, 99} << "<none>";
}

void TstGuiaLogistica::validate()
{
    QFETCH(qint64, idVehiculo);
    QFETCH(qint64, idConductor);
    QFETCH(Ids, conductoresSec);
    QFETCH(QString, mensaje);
    GuiaLogisticaState state;
    if (idVehiculo)
        state.idVehiculo = idVehiculo;
    if (idConductor)
        state.idConductor = idConductor;
    state.idsConductoresSecundarios = conductoresSec;
    QCOMPARE(state.validateConCatalogo(kConductores).value_or(QStringLiteral("<none>")), mensaje);
}

// The unit replaces the vehicles and empties the secondary drivers, but leaves the issuer "04" as
// it was. Its responsible id of 0 is read as no driver, not as an id. The later clear() must also
// undo the issuer, since the whole state is compared with a fresh one.
void TstGuiaLogistica::executingUnitAndClear()
{
    GuiaLogisticaState state;
    state.idsConductoresSecundarios = {2};
    state.idsVehiculosSecundarios = {11, 12};
    state.codEmisor = QStringLiteral("04");
    Ejecutora e;
    e.idEjecutora = 6;
    e.idResponsable = 0;
    e.idVehiculoPrincipal = 10;
    e.idVehiculoSecundario = 13;
    state.applyEjecutora(e);
    QCOMPARE(state.idEjecutora, std::optional<qint64>(6));
    QCOMPARE(state.idConductor, std::nullopt);
    QCOMPARE(state.idVehiculo, std::optional<qint64>(10));
    QCOMPARE(state.idsVehiculosSecundarios, Ids{13});
    QVERIFY(state.idsConductoresSecundarios.isEmpty());
    QCOMPARE(state.codEmisor, QStringLiteral("04"));

    state.clear();
    QCOMPARE(state, GuiaLogisticaState());
    QStringList emisores;
    for (const GuiaCatalogoOpcion &o : emisoresConstancia())
        emisores << o.codigo + QLatin1Char(' ') + o.nombre;
    QCOMPARE(emisores, (QStringList{"01 MTC", "02 OSINERGMIN", "03 SUTRAN", "04 OEFA", "05 OSIPTEL"}));
}

KORVAN_TEST_MAIN(TstGuiaLogistica)

} // namespace tst_guia_logistica

#include "tst_guia_logistica.moc"
