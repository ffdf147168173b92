/*
 * Checks the vehicle register from its controller and repository down to the requests that leave
 * it, against a fake service that records what it gets and returns prepared replies. Cases that
 * need the service build their own Fixture, so one row's requests and state do not reach the next.
 * The usual path is to register replies, run a coroutine to its end, then compare both the
 * requests sent and the state the controller shows. Replies can be held back and the debounce
 * timer is fired by hand, so the order of overlapping events is chosen by the test and not by the
 * clock.
 */
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"
#include "register_test_support.h"
#include "routes/lookups_routes.h"
#include "routes/vehiculos_routes.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_vehiculos {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

} // namespace tst_vehiculos

// Lets a VehiculoInput travel through a QTest data column. The macro specialises a Qt template and
// must stand at global scope, which is why the namespace is closed before it and opened again
// after.
Q_DECLARE_METATYPE(VehiculoInput)

namespace tst_vehiculos {

namespace vehiculos_test {

// `extra` is raw JSON members without a leading comma; the comma is added only when there is
// something to add, as a trailing one would make the object invalid. Nothing is escaped, so the
// texts must not contain quotes or backslashes.
QByteArray vehicle(int id, const QString &placa, const QString &nombre, const QString &extra = {})
{
    return QStringLiteral("{\"id_vehiculo\":%1,\"placa\":\"%2\",\"nombre_vehiculo\":\"%3\",\"es_activo\":true%4}")
        .arg(id)
        .arg(placa, nombre, extra.isEmpty() ? QString() : QStringLiteral(",") + extra)
        .toUtf8();
}

// `count` vehicles with ids from `firstId`.
QByteArray pageOf(int firstId, int count)
{
    // The number is padded to five digits, so id 7 becomes plate A00007 with name V7, and plates
    // keep six characters up to id 99999.
    QList<QByteArray> rows;
    for (int id = firstId; id < firstId + count; ++id)
        rows << vehicle(id, QStringLiteral("A%1").arg(id, 5, 10, QLatin1Char('0')), QStringLiteral("V%1").arg(id));
    return listOf(rows);
}

using Fixture = RegisterFixture<VehiculosApi, VehiculosRepository, VehiculosController>;

QString shown(const std::optional<QString> &t)
{
    return t ? *t : QStringLiteral("null");
}
QString shown(const std::optional<Decimal> &d)
{
    // Always four decimals, so the expected texts in the rows spell them out: 12.5 is compared as
    // "12.5000".
    return d ? d->toString(4) : QStringLiteral("null");
}
QString shown(const std::optional<int> &n)
{
    return n ? QString::number(*n) : QStringLiteral("null");
}

// One field of a vehicle as text, "null" when absent.
QString fieldOf(const Vehiculo &v, const QString &field)
{
    if (field == "capacidad_kg")
        return shown(v.capacidadKg);
    if (field == "costo_adquisicion_sin_igv")
        return shown(v.costoAdquisicionSinIgv);
    if (field == "tasa_depreciacion_anual")
        return shown(v.tasaDepreciacionAnual);
    if (field == "fecha_inicio_uso")
        return shown(v.fechaInicioUso);
    if (field == "fecha_baja")
        return shown(v.fechaBaja);
    if (field == "anio")
        return shown(v.anio);
    if (field == "displayName")
        return v.displayName();
    if (field == "listLabel")
        return v.listLabel();
    if (field == "es_activo")
        return v.esActivo ? QStringLiteral("true") : QStringLiteral("false");
    // A misspelt field name in a data row ends the run here and cannot pass as a value. qFatal()
    // does not return, so no value is needed after it.
    qFatal("unknown field");
}

// The texts are untidy on purpose, with lower case, outer blanks and repeated inner ones, so the
// write cases can show what is tidied: "  tracto   uno " has to leave as "TRACTO UNO".
VehiculoInput input(const QString &placa, const QString &constancia)
{
    VehiculoInput in;
    in.placa = placa;
    in.nombreVehiculo = QStringLiteral("  tracto   uno ");
    // An empty make is expected to be missing from the bodies altogether, on update as well as on
    // create.
    in.marca = QString();
    in.modelo = QStringLiteral("fh 16");
    in.anio = 2019;
    in.tipo = QStringLiteral("tracto");
    in.constancia = constancia;
    in.capacidadKg = Decimal::fromInteger(30000);
    // One unit is a ten-thousandth, so 2000 units are 0.2, the rate expected in the request body.
    in.tasaDepreciacionAnual = Decimal::fromUnits(2000);
    return in;
}

VehiculoInput withDepreciation()
{
    VehiculoInput in = input(QStringLiteral("abc-123"), QStringLiteral("15m2-1045-6789"));
    // In the same ten-thousandths, 850005000 units are 85000.5, and the 700 set below for the rate
    // is 0.07, replacing the 0.2 from input().
    in.costoAdquisicionSinIgv = Decimal::fromUnits(850005000);
    in.fechaInicioUso = QStringLiteral("2023-03-15");
    in.tasaDepreciacionAnual = Decimal::fromUnits(700);
    in.fechaBaja = QStringLiteral("2025-06-30");
    return in;
}

} // namespace vehiculos_test

using namespace vehiculos_test;

// A slot ending in _data fills the rows for the slot of the same name without that ending. QTest
// pairs them by name alone, so both must be renamed together. The last three slots have no rows
// and run once.
class TstVehiculos : public QObject
{
    Q_OBJECT
private slots:
    void listReadsEveryPage_data();
    void listReadsEveryPage();
    void failedLoadKeepsList_data();
    void failedLoadKeepsList();
    void reading_data();
    void reading();
    void search_data();
    void search();
    void writeBodies_data();
    void writeBodies();
    void deactivate_data();
    void deactivate();
    void placaAnswers_data();
    void placaAnswers();
    void mtcAnswers_data();
    void mtcAnswers();
    void lateLookups_data();
    void lateLookups();
    void lookupPathsEncoded_data();
    void lookupPathsEncoded();
    void placaNormalisation_data();
    void placaNormalisation();
    void lookupsOverlapAndLastToEndWins();
    void controllerGoesDuringLookup();
    void debounce();
};

void TstVehiculos::listReadsEveryPage_data()
{
    QTest::addColumn<QString>("baseSuffix");
    // The service answers on one path only, so all three forms of the base must lead to the same
    // address, without the /api/auth part being doubled or a slash too many.
    QTest::newRow("bare origin") << "";
    QTest::newRow("base under /api/auth") << "/api/auth";
    QTest::newRow("base under /api/auth/") << "/api/auth/";
}

void TstVehiculos::listReadsEveryPage()
{
    QFETCH(QString, baseSuffix);
    Fixture f({.baseSuffix = baseSuffix});
    // Pages of 20, 20 and 5 rows make 45 vehicles. The third is shorter than the page size of 20
    // and is the last one that may be asked for, as the check on the requests allows exactly
    // three.
    f.service.onPages("GET", kVehiculos,
                      QList<FakeResponse>{FakeResponse::json(200, pageOf(1, 20)), FakeResponse::json(200, pageOf(21, 20)),
                                          FakeResponse::json(200, pageOf(41, 5))});

    runTask(f.controller.refresh());

    QVERIFY(!f.controller.error());
    QCOMPARE(f.controller.items().size(), 45);
    QCOMPARE(f.controller.items().last().idVehiculo, 45);
    QCOMPARE(f.controller.activeItems().size(), 45);
    QVERIFY(f.controller.hasAnyVehiculo());
    const QList<FakeRequest> sent = f.service.requestsTo("GET", kVehiculos);
    // The helper returns a text describing the first mismatch, empty when the requests fit, so
    // comparing it with an empty string puts the reason into the failure output.
    QCOMPARE(pagedRequestsMismatch(sent, 3, QStringLiteral("include_inactive=false&page=%1&page_size=20")), QString());
    QCOMPARE(sent.at(0).header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(sent.at(0).header("x-organization-id"), QByteArray("12"));
}

void TstVehiculos::failedLoadKeepsList_data()
{
    QTest::addColumn<QList<FakeResponse>>("pages"); // of the second load
    QTest::addColumn<QString>("error");
    // The first page of this load is good and holds 20 vehicles. They must not appear, because the
    // load as a whole failed on its second page.
    QTest::newRow("a page failing midway")
        << QList<FakeResponse>{FakeResponse::json(200, pageOf(1, 20)), FakeResponse::text(500, "boom")}
        << "Exception: Error listando vehículos (500): boom";
    // One unreadable id refuses the whole load; the row is not skipped, and the message quotes the
    // text that was received.
    QTest::newRow("an id that is not an integer")
        << QList<FakeResponse>{FakeResponse::json(200, listOf({"{\"id_vehiculo\":\"7a\",\"placa\":\"ABC123\"}"}))}
        << "Exception: id_vehiculo no es un número entero: 7a";
    // An answer without the expected list is an error and must not be taken for an empty register,
    // which would wipe what is on screen.
    QTest::newRow("no items") << QList<FakeResponse>{FakeResponse::json(200, "{\"data\":[]}")}
                              << "Exception: La respuesta no trae la lista de registros.";
}

void TstVehiculos::failedLoadKeepsList()
{
    QFETCH(QList<FakeResponse>, pages);
    QFETCH(QString, error);
    Fixture f;
    f.service.on("GET", kVehiculos, FakeResponse::json(200, pageOf(100, 3)));
    runTask(f.controller.refresh());
    QCOMPARE(f.controller.items().size(), 3);

    // Registering the path again replaces the good answer, so the second load meets only the
    // replies of this row.
    f.service.on("GET", kVehiculos, pages);
    runTask(f.controller.refresh(true));

    QCOMPARE(f.controller.error(), std::optional<QString>(error));
    QVERIFY(!f.controller.loading());
    // These are the three names from the first load, so a failure changes the error and leaves the
    // rows alone.
    QCOMPARE(displayNames(f.controller.activeFiltered()), (QStringList{"V100", "V101", "V102"}));
}

void TstVehiculos::reading_data()
{
    QTest::addColumn<QByteArray>("extra"); // keys added to a vehicle ABC123 without a name
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // A comma is accepted as the decimal mark in numbers sent as text, here and for the rate
    // below.
    QTest::newRow("capacity with a decimal comma") << QByteArray("\"capacidad_kg\":\"12,5\"") << "capacidad_kg" << "12.5000";
    QTest::newRow("capacity that is no number") << QByteArray("\"capacidad_kg\":\"doce\"") << "capacidad_kg" << "null";
    // Reading does not judge the value: a negative capacity is shown as it came, whereas text that
    // is no number becomes absent.
    QTest::newRow("negative capacity read as sent") << QByteArray("\"capacidad_kg\":-300") << "capacidad_kg" << "-300.0000";
    QTest::newRow("cost as a number") << QByteArray("\"costo_adquisicion_sin_igv\":85000.5") << "costo_adquisicion_sin_igv"
                                      << "85000.5000";
    QTest::newRow("cost that is NaN text") << QByteArray("\"costo_adquisicion_sin_igv\":\"NaN\"") << "costo_adquisicion_sin_igv"
                                           << "null";
    QTest::newRow("rate as text") << QByteArray("\"tasa_depreciacion_anual\":\"0,2\"") << "tasa_depreciacion_anual" << "0.2000";
    QTest::newRow("rate a boolean") << QByteArray("\"tasa_depreciacion_anual\":true") << "tasa_depreciacion_anual" << "null";
    // Only the date part of a date-time is kept, as text.
    QTest::newRow("date-time cut to its date") << QByteArray("\"fecha_baja\":\"2025-06-30T00:00:00\"") << "fecha_baja"
                                               << "2025-06-30";
    QTest::newRow("date of blanks") << QByteArray("\"fecha_baja\":\"   \"") << "fecha_baja" << "null";
    QTest::newRow("start date trimmed") << QByteArray("\"fecha_inicio_uso\":\" 2023-03-15 \"") << "fecha_inicio_uso"
                                        << "2023-03-15";
    // The month and day are not padded, so the field keeps the text it was given and does not go
    // through a parsed date.
    QTest::newRow("a short date kept as sent") << QByteArray("\"fecha_inicio_uso\":\"2024-1-5\"") << "fecha_inicio_uso"
                                               << "2024-1-5";
    QTest::newRow("year as text") << QByteArray("\"anio\":\"2019\"") << "anio" << "2019";
    QTest::newRow("year with a letter") << QByteArray("\"anio\":\"2019a\"") << "anio" << "null";
    QTest::newRow("year with a fraction") << QByteArray("\"anio\":2019.5") << "anio" << "null";
    // The display name is the vehicle's own name, else make and model, else "Vehículo" with the
    // plate. The rows that follow go down that order; a model without a make is not enough and
    // falls through to the plate.
    QTest::newRow("make and model") << QByteArray("\"marca\":\"VOLVO\",\"modelo\":\"FH\"") << "displayName" << "VOLVO FH";
    QTest::newRow("make alone") << QByteArray("\"marca\":\"VOLVO\",\"modelo\":\"\"") << "displayName" << "VOLVO";
    QTest::newRow("model without make") << QByteArray("\"modelo\":\"FH\"") << "displayName" << "Vehículo ABC123";
    // Only an empty or absent name gives way to the make; one made of blanks is still taken as a
    // name and shown unchanged.
    QTest::newRow("a name of blanks counts") << QByteArray("\"nombre_vehiculo\":\"  \",\"marca\":\"VOLVO\"") << "displayName"
                                             << "  ";
    // The label joins hyphenated plate, name and trimmed certificate. When the certificate is
    // blank, its whole part goes, including the separator and the word TUCE.
    QTest::newRow("label with TUCE") << QByteArray("\"nombre_vehiculo\":\"TRACTO 1\",\"constancia\":\" 15M210456789 \"")
                                     << "listLabel" << "ABC-123 · TRACTO 1 · TUCE 15M210456789";
    QTest::newRow("label without certificate") << QByteArray("\"nombre_vehiculo\":\"TRACTO 1\",\"constancia\":\" \"")
                                               << "listLabel" << "ABC-123 · TRACTO 1";
    // The hyphen is put in only for plates of six characters. This one has five after trimming, so
    // it is just upper-cased.
    QTest::newRow("label of a plate that is not six characters")
        << QByteArray("\"placa\":\" ab-12 \",\"nombre_vehiculo\":\"X\"") << "listLabel" << "AB-12 · X";
    // The text "true" is not the JSON boolean, so the vehicle counts as inactive.
    QTest::newRow("active only for the literal true") << QByteArray("\"es_activo\":\"true\"") << "es_activo" << "false";
}

void TstVehiculos::reading()
{
    QFETCH(QByteArray, extra);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // A row may give its own plate or active mark.
    QByteArray json = "{\"id_vehiculo\":3," + extra;
    // The default is added only when the row does not bring its own. Otherwise the object would
    // hold the same key twice and the outcome would hang on which one the parser keeps.
    if (!extra.contains("\"placa\""))
        json += ",\"placa\":\"ABC123\"";
    if (!extra.contains("\"es_activo\""))
        json += ",\"es_activo\":true";
    json += "}";
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // A slip in a row's JSON would yield a null document and so an empty vehicle, on which the
    // rows expecting "null" could pass by accident.
    QVERIFY(doc.isObject());
    QCOMPARE(fieldOf(Vehiculo::fromJson(doc.object()), field), expected);
}

void TstVehiculos::search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    // The expected order is by display name, not by id: vehicle 3 comes first. The inactive
    // vehicle 4 is absent.
    QTest::newRow("all active, by name") << "" << QStringList{"SCANIA R450", "TRACTO 1", "VOLVO FH"};
    // Vehicle 4 has "FH" in both its plate and its name, so its absence here shows that inactive
    // vehicles stay out even when they match.
    QTest::newRow("a model") << "fh" << QStringList{"VOLVO FH"};
    QTest::newRow("a plate as stored") << "abc123" << QStringList{"TRACTO 1"};
    // The typed text is compared as it is, without being tidied like a plate, so the hyphen
    // prevents a match with the stored ABC123.
    QTest::newRow("a plate with its hyphen") << "abc-123" << QStringList{};
    // Outer blanks are dropped and case is ignored, for the accented letter too.
    QTest::newRow("a type") << "  furgón " << QStringList{"SCANIA R450"};
    // The make is searched even though the vehicle has a name and its make is not shown.
    QTest::newRow("a make behind a name") << "mercedes" << QStringList{"TRACTO 1"};
}

void TstVehiculos::search()
{
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    Fixture f;
    f.service.on("GET", kVehiculos,
                 FakeResponse::json(200, listOf({vehicle(1, "ABC123", "TRACTO 1", "\"marca\":\"MERCEDES\""),
                                                 "{\"id_vehiculo\":2,\"placa\":\"XYZ789\",\"marca\":\"VOLVO\",\"modelo\":\"FH\","
                                                 "\"es_activo\":true}",
                                                 "{\"id_vehiculo\":3,\"placa\":\"QWE456\",\"marca\":\"SCANIA\",\"modelo\":\"R450\","
                                                 "\"tipo\":\"FURGÓN\",\"es_activo\":true}",
                                                 "{\"id_vehiculo\":4,\"placa\":\"FHF111\",\"nombre_vehiculo\":\"FH INACTIVO\","
                                                 "\"es_activo\":false}"})));
    runTask(f.controller.refresh());
    QVERIFY(!f.controller.error());
    // items() keeps the inactive vehicle as well; it is activeFiltered() that leaves it out.
    QCOMPARE(f.controller.items().size(), 4);
    f.controller.setSearch(search);
    QCOMPARE(displayNames(f.controller.activeFiltered()), expected);
}

void TstVehiculos::writeBodies_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<VehiculoInput>("values");
    QTest::addColumn<QString>("error"); // empty: the write goes out
    QTest::addColumn<QByteArray>("body");

    // The opening part shared by the expected bodies, left without its closing brace so that each
    // row can add the rest. The plate loses its hyphen and gains capitals, while the certificate
    // loses its hyphens but keeps its lower-case m.
    const QByteArray identity = "{\"placa\":\"ABC123\",\"nombre_vehiculo\":\"TRACTO UNO\",\"modelo\":\"FH 16\",\"anio\":2019,"
                                "\"tipo\":\"TRACTO\",\"constancia\":\"15m210456789\",\"capacidad_kg\":30000,";
    const VehiculoInput plain = input(QStringLiteral("abc-123"), QStringLiteral("15m2-1045-6789"));
    QTest::newRow("create leaves out what is absent")
        << false << plain << "" << identity + "\"tasa_depreciacion_anual\":0.2}";
    // On update the cleared fields must be sent as null, since leaving them out would not tell the
    // service to erase them. On create there is nothing to erase, so they are omitted.
    QTest::newRow("update sends the cleared depreciation as null")
        << true << plain << ""
        << identity + "\"costo_adquisicion_sin_igv\":null,\"fecha_inicio_uso\":null,\"tasa_depreciacion_anual\":0.2,"
                      "\"fecha_baja\":null}";
    const QByteArray depreciation = "\"costo_adquisicion_sin_igv\":85000.5,\"fecha_inicio_uso\":\"2023-03-15\","
                                    "\"tasa_depreciacion_anual\":0.07,\"fecha_baja\":\"2025-06-30\"}";
    QTest::newRow("create with depreciation") << false << withDepreciation() << "" << identity + depreciation;
    QTest::newRow("update with depreciation") << true << withDepreciation() << "" << identity + depreciation;

    // Two kinds of blank, spaces and a null string, must both end as null. Year and capacity
    // differ from the depreciation fields: when absent they are left out of the body, even on
    // update.
    VehiculoInput blankDates = withDepreciation();
    blankDates.fechaInicioUso = QStringLiteral("  ");
    blankDates.fechaBaja = QString();
    blankDates.anio.reset();
    blankDates.capacidadKg.reset();
    QTest::newRow("blank dates are none")
        << true << blankDates << ""
        << QByteArray("{\"placa\":\"ABC123\",\"nombre_vehiculo\":\"TRACTO UNO\",\"modelo\":\"FH 16\",\"tipo\":\"TRACTO\","
                      "\"constancia\":\"15m210456789\",\"costo_adquisicion_sin_igv\":85000.5,\"fecha_inicio_uso\":null,"
                      "\"tasa_depreciacion_anual\":0.07,\"fecha_baja\":null}");

    // The length is taken after tidying: "abc-12" leaves five characters and "abc-1234" in the
    // next row seven, so both are refused with the same message.
    QTest::newRow("plate too short") << false << input(QStringLiteral("abc-12"), QStringLiteral("15m210456789"))
                                     << "La placa debe tener 6 caracteres alfanuméricos (ej: X5I-812 o X5I812)." << QByteArray();
    QTest::newRow("plate too long") << true << input(QStringLiteral("abc-1234"), QStringLiteral("15m210456789"))
                                    << "La placa debe tener 6 caracteres alfanuméricos (ej: X5I-812 o X5I812)." << QByteArray();
    // Without the dash and the blank, "15M-2104 5678" has eleven characters. The letter counts
    // towards the twelve, as the accepted 15m210456789 shows.
    QTest::newRow("certificate of eleven") << false << input(QStringLiteral("abc123"), QStringLiteral("15M-2104 5678"))
                                           << "La constancia de inscripción MTC debe tener exactamente 12 dígitos." << QByteArray();
    QTest::newRow("no certificate") << true << input(QStringLiteral("abc123"), QString())
                                    << "La constancia de inscripción MTC debe tener exactamente 12 dígitos." << QByteArray();
}

void TstVehiculos::writeBodies()
{
    QFETCH(bool, update);
    QFETCH(VehiculoInput, values);
    QFETCH(QString, error);
    QFETCH(QByteArray, body);
    Fixture f;
    // An empty list is enough to answer the reload that follows a successful write.
    f.service.on("GET", kVehiculos, FakeResponse::json(200, listOf({})));
    const QByteArray saved = "{\"data\":" + vehicle(5, "ABC123", "TRACTO UNO") + "}";
    f.service.on("POST", kVehiculos, FakeResponse::json(201, saved));
    f.service.on("PUT", vehiculoPath(5), FakeResponse::json(200, saved));

    // The task's exception comes back as a pointer that is null on success, so the rows that fail
    // and the rows that pass share one call.
    const std::exception_ptr failed =
        runTaskError(update ? f.controller.updateVehiculo(5, values) : f.controller.createVehiculo(values));
    if (!error.isEmpty()) {
        QCOMPARE(errorMessage(failed), error);
        // Validation comes before any traffic: neither the write nor a reload may have been sent.
        QCOMPARE(f.service.requests().size(), 0);
        return;
    }
    QVERIFY(!failed);
    const QList<FakeRequest> writes = update ? f.service.requestsTo("PUT", vehiculoPath(5))
                                             : f.service.requestsTo("POST", kVehiculos);
    QCOMPARE(writes.size(), 1);
    // The body is compared byte by byte, so the order of the keys and the way numbers are written
    // are part of what is checked.
    QCOMPARE(writes.first().body, body);
    // The forced reload the write started.
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", kVehiculos), 1, 5000);
}

void TstVehiculos::deactivate_data()
{
    QTest::addColumn<std::optional<QString>>("fechaBaja");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("error");
    QTest::newRow("with a retirement date") << std::optional<QString>("2025-06-30") << 200 << "fecha_baja=2025-06-30" << "";
    // No date and an empty date must give the same request, one without a query; an empty
    // fecha_baja parameter must not be sent.
    QTest::newRow("without a date") << std::optional<QString>() << 200 << "" << "";
    QTest::newRow("with an empty date") << std::optional<QString>("") << 200 << "" << "";
    // The message of a refusal carries the status and the service's own body, so the reason given
    // there reaches the caller.
    QTest::newRow("refused") << std::optional<QString>("2025-06-30") << 409 << "fecha_baja=2025-06-30"
                             << "Error enviando a papelera (409): {\"detail\":\"en uso\"}";
}

void TstVehiculos::deactivate()
{
    QFETCH(std::optional<QString>, fechaBaja);
    QFETCH(int, status);
    QFETCH(QString, query);
    QFETCH(QString, error);
    Fixture f;
    f.service.on("GET", kVehiculos, FakeResponse::json(200, listOf({})));
    f.service.on("DELETE", vehiculoPath(7), FakeResponse::json(status, "{\"detail\":\"en uso\"}"));

    const std::exception_ptr failed = runTaskError(f.controller.deactivateVehiculo(7, fechaBaja));

    const QList<FakeRequest> sent = f.service.requestsTo("DELETE", vehiculoPath(7));
    QCOMPARE(sent.size(), 1);
    // The date travels in the query and the DELETE has no body, which the next check confirms.
    QCOMPARE(sent.first().query, query);
    QCOMPARE(sent.first().body, QByteArray());
    // In the rows without an error, `failed` is null and errorMessage() has to give an empty text
    // for it.
    QCOMPARE(errorMessage(failed), error);
    // Completed after its reload; a refusal reloads nothing.
    QCOMPARE(f.requestsTo("GET", kVehiculos), error.isEmpty() ? 1 : 0);
}

void TstVehiculos::placaAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("answered"); // the lookup hands back an answer
    QTest::addColumn<QString>("marca"); // of the stored result; empty: none stored
    QTest::addColumn<bool>("mtc");
    // The false "ok" has no effect; what counts is that "data" holds a make. The make is trimmed
    // before it is stored.
    QTest::newRow("data holding a make") << 200 << QByteArray("{\"ok\":false,\"data\":{\"marca\":\" VOLVO \",\"source\":{\"mtc\":true}}}")
                                         << true << "VOLVO" << true;
    // When there is no "data", the answer itself is read as the result, and a null source simply
    // means that mtc is false.
    QTest::newRow("the whole answer") << 200 << QByteArray("{\"marca\":\"VOLVO\",\"anio\":\"2019\",\"source\":null}") << true
                                      << "VOLVO" << false;
    // The two outcomes part here: the caller receives the answer, but with no make the controller
    // stores no result and shows its error.
    QTest::newRow("a year alone is handed back, not stored") << 200 << QByteArray("{\"data\":{\"anio\":2019}}") << true << ""
                                                             << false;
    // A source of the wrong type discards the whole answer, although the make in it could be read.
    // Compare the null source above, which is accepted.
    QTest::newRow("source that is a text") << 200 << QByteArray("{\"marca\":\"VOLVO\",\"source\":\"mtc\"}") << false << ""
                                           << false;
    // The body would be usable, but any make in a reply with this status is ignored.
    QTest::newRow("404") << 404 << QByteArray("{\"marca\":\"VOLVO\"}") << false << "" << false;
    QTest::newRow("not an object") << 200 << QByteArray("[{\"marca\":\"VOLVO\"}]") << false << "" << false;
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << "" << false;
}

void TstVehiculos::placaAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, answered);
    QFETCH(QString, marca);
    QFETCH(bool, mtc);
    Fixture f;
    f.service.on("GET", placaLookup("ABC123"), FakeResponse::json(status, reply));

    // Typed in lower case with a hyphen, yet the reply is registered under ABC123 only, so the
    // controller must tidy the plate before asking.
    const std::optional<PlacaLookupResult> answer = runTask(f.controller.lookupPlaca(QStringLiteral("abc-123")));

    QCOMPARE(answer.has_value(), answered);
    if (answer)
        QCOMPARE(answer->mtc, mtc);
    QVERIFY(!f.controller.placaLoading());
    // The counter goes up once for a lookup that found nothing as well as for one that did, and it
    // moves together with the end of the loading state.
    QCOMPARE(f.controller.placaLookupsEnded(), quint64(1));
    if (marca.isEmpty()) {
        // Result and error exclude each other: a lookup that ended leaves either a stored result
        // or this message, not both.
        QVERIFY(!f.controller.placaResult());
        QCOMPARE(f.controller.placaError(), std::optional<QString>("No se pudo detectar. Completa manualmente."));
    } else {
        QCOMPARE(f.controller.placaResult()->marca, marca);
        QVERIFY(!f.controller.placaError());
    }
}

void TstVehiculos::mtcAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("nroMtc");
    // The number and the RUC are trimmed, and neither the false "ok" nor the list of codes changes
    // the outcome.
    QTest::newRow("trimmed, codes ignored")
        << 200 << QByteArray("{\"ok\":false,\"ruc\":\" 20123456789 \",\"nro_mtc\":\" 1523456CNG \",\"codigos\":[\"X\"],"
                             "\"source\":{\"mtc\":true}}")
        << true << "1523456CNG";
    // Here the two lookups differ: the plate lookup looks inside "data", this one does not. The
    // object is accepted, but its fields come out empty.
    QTest::newRow("no unwrapping of data") << 200 << QByteArray("{\"data\":{\"nro_mtc\":\"1523456CNG\"}}") << true << "";
    QTest::newRow("source that is a list") << 200 << QByteArray("{\"nro_mtc\":\"1523456CNG\",\"source\":[]}") << false << "";
    QTest::newRow("500") << 500 << QByteArray("{\"nro_mtc\":\"1523456CNG\"}") << false << "";
    QTest::newRow("not an object") << 200 << QByteArray("\"1523456CNG\"") << false << "";
}

void TstVehiculos::mtcAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, answered);
    QFETCH(QString, nroMtc);
    Fixture f;
    f.service.on("GET", mtcRucLookup("20123456789"), FakeResponse::json(status, reply));

    // Calls the repository directly, so no controller state is involved and only the returned
    // value can be checked.
    const std::optional<MtcRucLookupResult> answer = runTask(f.repository.lookupMtcPorRuc(QStringLiteral("20123456789")));

    QCOMPARE(answer.has_value(), answered);
    if (answer) {
        QCOMPARE(answer->nroMtc, nroMtc);
        // The rows that are answered either give both number and RUC or neither, so an empty
        // number implies an empty RUC.
        QCOMPARE(answer->ruc, nroMtc.isEmpty() ? QString() : QStringLiteral("20123456789"));
    }
}

void TstVehiculos::lateLookups_data()
{
    // Two limits surround each lookup, one in the API client and one in the repository around the
    // call to it. Each row shortens one of them to 150 ms, so four rows cover both limits of both
    // lookups.
    QTest::addColumn<bool>("mtc");
    QTest::addColumn<bool>("clientLimit"); // else the repository's limit around the call
    QTest::newRow("plate past the client's 12 s") << false << true;
    QTest::newRow("plate past the repository's 12 s") << false << false;
    QTest::newRow("MTC answered after 21 s: past the client's 20 s") << true << true;
    QTest::newRow("MTC past the repository's 22 s") << true << false;
}

void TstVehiculos::lateLookups()
{
    QFETCH(bool, mtc);
    QFETCH(bool, clientLimit);
    Fixture f;
    const QString path = mtc ? mtcRucLookup("20123456789") : placaLookup("ABC123");
    // The reply holds the fields of both lookups, so one text serves either path. Being held back,
    // it cannot arrive first, and the lookup can end only by running out of time.
    f.service.on("GET", path,
                 FakeResponse::json(200, "{\"marca\":\"VOLVO\",\"ruc\":\"20123456789\",\"nro_mtc\":\"1523456CNG\"}").heldBack());
    // Only the limit under test is short; the other keeps its production value.
    if (clientLimit)
        mtc ? f.repository.api().setMtcDeadline(150ms) : f.repository.api().setPlacaDeadline(150ms);
    else
        mtc ? f.repository.setMtcTimeout(150ms) : f.repository.setPlacaTimeout(150ms);

    bool answered = true;
    if (mtc)
        answered = runTask(f.repository.lookupMtcPorRuc(QStringLiteral("20123456789"))).has_value();
    else
        answered = runTask(f.controller.lookupPlaca(QStringLiteral("ABC123"))).has_value();
    // Only the short limit can have ended it: the other one outlasts the test's watchdog.
    QVERIFY(!answered);
    // On a busy machine the limit may pass before the request was even sent.
    QVERIFY(f.requestsTo("GET", path) <= 1);
    // Only the plate lookup goes through the controller here; the MTC one is asked of the
    // repository and leaves no message to check.
    if (!mtc)
        QCOMPARE(f.controller.placaError(), std::optional<QString>("No se pudo detectar. Completa manualmente."));

    // The request was aborted: its answer can no longer arrive.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.connectionCount(), 0, 5000);
    // Released only after the connection has gone, to show that the late reply does not turn into
    // a stored result.
    f.service.releaseHeld();
    QVERIFY(!f.controller.placaResult());
}

void TstVehiculos::lookupPathsEncoded_data()
{
    QTest::addColumn<bool>("mtc");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("path"); // empty: nothing is sent
    // A raw slash would split the plate into two path segments and a raw question mark would start
    // the query. Encoded as %2F and %3F, both stay within the one segment.
    QTest::newRow("a plate with a slash and a question mark") << false << "AB/C?1" << "/api/auth/placa/AB%2FC%3F1/";
    QTest::newRow("a RUC with a slash") << true << "2012/345" << "/api/auth/mtc-ruc/2012%2F345/";
    // Encoding cannot help here, since dots are left as they are and ".." would climb to the
    // parent path. Such a key is refused before anything is sent.
    QTest::newRow("a plate that is a step up") << false << ".." << "";
    // An empty key would leave an empty segment and so address a different path; it is refused in
    // the same way.
    QTest::newRow("an empty RUC") << true << "" << "";
}

// Other modules call the repository directly: typed text never changes the path.
void TstVehiculos::lookupPathsEncoded()
{
    QFETCH(bool, mtc);
    QFETCH(QString, key);
    QFETCH(QString, path);
    Fixture f;
    if (!path.isEmpty())
        f.service.on("GET", path, FakeResponse::json(200, "{\"marca\":\"VOLVO\",\"nro_mtc\":\"1523456CNG\"}"));

    // The repository's plate lookup takes the key as it stands. The check for six letters and
    // digits belongs to the controller, so odd text does reach the path building.
    const bool answered = mtc ? runTask(f.repository.lookupMtcPorRuc(key)).has_value()
                              : runTask(f.repository.lookupByPlaca(key)).has_value();

    QCOMPARE(answered, !path.isEmpty());
    // Counts all requests and not only those to the expected path, so one that went astray would
    // show up too.
    QCOMPARE(f.service.requests().size(), path.isEmpty() ? 0 : 1);
}

void TstVehiculos::placaNormalisation_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("canonical"); // empty: refused without a request
    QTest::newRow("blanks around") << "  ABC123 " << "ABC123";
    QTest::newRow("lower case with a dash") << "x5i-812" << "X5I812";
    // Blanks and dashes are removed wherever they stand, and the length is judged afterwards: "ab
    // c-1 2 3" becomes ABC123.
    QTest::newRow("blanks and dashes inside") << "ab c-1 2 3" << "ABC123";
    QTest::newRow("too short") << "AB-12" << "";
    QTest::newRow("too long") << "ABC-1234" << "";
    QTest::newRow("blanks only") << "   " << "";
    // Six characters remain without the dash, so it is the accented letter, outside A to Z, that
    // causes the refusal.
    QTest::newRow("letters outside A-Z") << "ÁBC-123" << "";
}

void TstVehiculos::placaNormalisation()
{
    QFETCH(QString, typed);
    QFETCH(QString, canonical);
    Fixture f;
    f.service.on("GET", QStringLiteral("/api/auth/placa/%1/").arg(canonical), FakeResponse::json(200, "{\"marca\":\"VOLVO\"}"));

    const std::optional<PlacaLookupResult> answer = runTask(f.controller.lookupPlaca(typed));

    if (canonical.isEmpty()) {
        QVERIFY(!answer);
        // A plate of the wrong form has its own message, different from the one for a lookup that
        // found nothing, because the service was not asked.
        QCOMPARE(f.controller.placaError(), std::optional<QString>("La placa debe tener 6 caracteres alfanuméricos."));
        QCOMPARE(f.service.requests().size(), 0);
        // The field's change of the same text clears the state and starts nothing.
        f.controller.onPlacaChanged(typed);
        QVERIFY(!f.controller.placaError());
        QVERIFY(!f.debounce->pending());
        return;
    }
    QVERIFY(answer);
    // The tidied plate goes into the path, and the lookup costs exactly one request.
    QCOMPARE(f.service.requests().size(), 1);
    QCOMPARE(f.service.requests().first().path, QStringLiteral("/api/auth/placa/%1/").arg(canonical));
}

void TstVehiculos::lookupsOverlapAndLastToEndWins()
{
    Fixture f;
    f.service.on("GET", placaLookup("AAA111"), FakeResponse::json(200, "{\"marca\":\"PRIMERO\"}").heldBack());
    f.service.on("GET", placaLookup("BBB222"), FakeResponse::json(200, "{\"marca\":\"SEGUNDO\"}"));
    // The outer optional tells whether the lookup has ended, the inner one whether it brought an
    // answer. With a single level, a lookup still running would look like one that found nothing.
    std::optional<std::optional<PlacaLookupResult>> firstAnswer;
    // The pointers are passed as parameters because a coroutine copies its parameters into its
    // frame; captures would stay in the lambda object and depend on its lifetime.
    auto run = [](VehiculosController *c, std::optional<std::optional<PlacaLookupResult>> *out) -> QCoro::Task<void> {
        QCoro::Task<std::optional<PlacaLookupResult>> lookup = c->lookupPlaca(QStringLiteral("AAA111"));
        *out = co_await std::move(lookup);
    };
    QCoro::Task<void> first = run(&f.controller, &firstAnswer);
    // Waits until the first request has reached the service and is held there, which fixes the
    // order: the second lookup surely starts while the first is open.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 5000);

    // The second is not held up by the first.
    QCOMPARE(runTask(f.controller.lookupPlaca(QStringLiteral("BBB222")))->marca, QStringLiteral("SEGUNDO"));
    QCOMPARE(f.controller.placaResult()->marca, QStringLiteral("SEGUNDO"));
    // Still empty, so the second lookup has begun and ended entirely within the first.
    QVERIFY(!firstAnswer);

    f.service.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(firstAnswer.has_value(), 5000);
    // The lookup that ends last sets the result, even though it was the first to start: PRIMERO
    // now replaces SEGUNDO.
    QCOMPARE(f.controller.placaResult()->marca, QStringLiteral("PRIMERO"));
    QCOMPARE(f.controller.placaLookupsEnded(), quint64(2));
}

void TstVehiculos::controllerGoesDuringLookup()
{
    Fixture f;
    f.service.on("GET", placaLookup("ABC123"), FakeResponse::json(200, "{\"marca\":\"VOLVO\"}").heldBack());
    // A controller of its own on the fixture's repository, so that it can be deleted in the middle
    // of a lookup while the repository and the service live on.
    auto *controller = new VehiculosController(f.repository);
    std::optional<std::optional<PlacaLookupResult>> answer;
    auto run = [](VehiculosController *c, std::optional<std::optional<PlacaLookupResult>> *out) -> QCoro::Task<void> {
        QCoro::Task<std::optional<PlacaLookupResult>> lookup = c->lookupPlaca(QStringLiteral("ABC123"));
        *out = co_await std::move(lookup);
    };
    QCoro::Task<void> asking = run(controller, &answer);
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 5000);

    // At this point the coroutine is suspended inside the controller's own method, waiting for the
    // held reply. When it resumes, it must not use any member of the deleted object.
    delete controller;
    f.service.releaseHeld();
    // The caller still gets the answer; nothing of the controller is touched.
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
    QCOMPARE((*answer)->marca, QStringLiteral("VOLVO"));
}

void TstVehiculos::debounce()
{
    Fixture f;
    // The two replies are used in turn: the first lookup fails with a 404 and the second finds the
    // make.
    f.service.on("GET", placaLookup("ABC123"),
                 QList<FakeResponse>{FakeResponse::json(404, "{}"), FakeResponse::json(200, "{\"data\":{\"marca\":\"VOLVO\"}}")});
    const auto lookups = [&f] { return f.requestsTo("GET", placaLookup("ABC123")); };

    // Typing only arms the timer, with a delay of 500 ms, and sends nothing. The test then calls
    // fire() in place of letting that time pass.
    f.controller.onPlacaChanged(QStringLiteral("abc-123"));
    QVERIFY(f.debounce->pending());
    QCOMPARE(f.debounce->lastDelay, 500ms);
    QCOMPARE(lookups(), 0);
    f.debounce->fire();
    QTRY_COMPARE_WITH_TIMEOUT(f.controller.placaError(), std::optional<QString>("No se pudo detectar. Completa manualmente."), 5000);
    QCOMPARE(lookups(), 1);

    // The same plate after a failure: a new lookup after the pause.
    f.controller.onPlacaChanged(QStringLiteral("ABC-123"));
    QVERIFY(f.debounce->pending());
    f.debounce->fire();
    QTRY_VERIFY_WITH_TIMEOUT(f.controller.placaResult().has_value(), 5000);
    // The failure did not make the controller remember the plate as done, so the same one was
    // asked for again.
    QCOMPARE(lookups(), 2);

    // The same plate, typed another way, with a result held: nothing.
    f.controller.onPlacaChanged(QStringLiteral("abc123"));
    // The plates are compared after tidying, so "abc123" is the plate already answered and the
    // held result stays valid.
    QVERIFY(!f.debounce->pending());

    // A valid plate, then one that is not before the pause ends: cancelled, state cleared.
    f.controller.onPlacaChanged(QStringLiteral("XYZ-789"));
    QVERIFY(f.debounce->pending());
    // Created after the earlier steps, so it counts only the changes from here on.
    QSignalSpy changed(&f.controller, &RegisterController::changed);
    f.controller.onPlacaChanged(QStringLiteral("XYZ-78"));
    QVERIFY(!f.debounce->pending());
    // Cancelling the timer and dropping the held result are reported together as one change, not
    // as two.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!f.controller.placaResult());
    QVERIFY(!f.controller.placaError());

    // A new sheet clears a pending lookup and the last result.
    f.controller.onPlacaChanged(QStringLiteral("abc123"));
    QVERIFY(f.debounce->pending()); // the last plate was forgotten above
    f.controller.clearPlacaLookup();
    QVERIFY(!f.debounce->pending());
    // One more than before, and it comes from clearPlacaLookup(): typing the plate again had no
    // result or error to clear and so reported nothing.
    QCOMPARE(changed.count(), 2);
    // Still the two lookups from the start: the plates that were cancelled or cleared before the
    // timer fired caused no request for this plate.
    QCOMPARE(lookups(), 2);
}

KORVAN_TEST_MAIN(TstVehiculos)

} // namespace tst_vehiculos

#include "tst_vehiculos.moc"
