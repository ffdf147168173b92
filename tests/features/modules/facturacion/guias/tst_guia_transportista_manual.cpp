/*
 * Checks the carrier's manual vehicle and driver data without any widget: whether it counts as
 * started, which message validation gives first, the JSON it sends, and how an existing guide's
 * vehicle refills it. Rows describe a state as short text entries, which a helper writes straight
 * into the fields, past any formatting done while typing. The state is then asked for its verdict
 * or its payload. A payload with content is built just from states that validate, while one that
 * was not started must give an empty object.
 */
#include "features/modules/facturacion/guias/domain/guia_transportista_logistica_manual.h"

#include "facturacion_test_support.h"

#include <QTest>
#include "test_main.h"

namespace tst_guia_transportista_manual {

using facturacion_test::obj;

namespace {

// "campo=valor" entries: placa, constancia, emisor, dni, nombres, apellidos,
// licencia on the main vehicle and driver; v1.placa, v2.constancia, c1.dni, …
// on a secondary slot (made when first named).
void rellenar(GuiaTransportistaLogisticaManualState &state, const QStringList &campos)
{
    for (const QString &campo : campos) {
        // Cut at the first equals sign and not trimmed, so a row can carry blanks on purpose, as
        // in "c1.dni= 12345678 ".
        const qsizetype eq = campo.indexOf(QLatin1Char('='));
        const QString key = campo.left(eq);
        const QString value = campo.mid(eq + 1);
        // The dot in third place marks a slot key. This matters for the drivers' branch, since
        // "constancia" also starts with c but has an n there and falls through to the main
        // vehicle.
        if (key.startsWith(QLatin1Char('v')) && key.at(2) == QLatin1Char('.')) {
            // Rows count from 1 and the list from 0: v2 is index 1.
            const int i = key.mid(1, 1).toInt() - 1;
            // Missing earlier slots are made as well, so naming only c2 in the drivers' branch
            // leaves a blank first driver before it.
            while (int(state.vehiculosSecundarios.size()) <= i)
                state.agregarVehiculoSecundario();
            // A suffix other than placa goes to the certificate.
            ManualVehiculoSlot &slot = *state.vehiculosSecundarios[size_t(i)];
            (key.endsWith(QLatin1String("placa")) ? slot.placa : slot.constancia) = value;
        } else if (key.startsWith(QLatin1Char('c')) && key.size() > 2 && key.at(2) == QLatin1Char('.')) {
            const int i = key.mid(1, 1).toInt() - 1;
            while (int(state.conductoresSecundarios.size()) <= i)
                state.agregarConductorSecundario();
            ManualConductorSlot &slot = *state.conductoresSecundarios[size_t(i)];
            // What follows the dot, such as dni in c1.dni; a name that matches none of the first
            // three goes to the licence.
            const QString f = key.mid(3);
            (f == "dni" ? slot.dni : f == "nombres" ? slot.nombres : f == "apellidos" ? slot.apellidos : slot.licencia) = value;
        } else if (key == "placa") {
            state.placa = value;
        } else if (key == "constancia") {
            state.constancia = value;
        } else if (key == "emisor") {
            state.codEmisor = value;
        } else if (key == "dni") {
            state.dni = value;
        } else if (key == "nombres") {
            state.nombres = value;
        } else if (key == "apellidos") {
            state.apellidos = value;
        } else if (key == "licencia") {
            state.licencia = value;
        } else {
            // QFAIL records the failure and leaves this helper, not the test function that called
            // it.
            QFAIL(qPrintable(campo));
        }
    }
}

// Enough for validate() to find nothing missing: the certificate is not required. Rows add to it
// to reach the checks on secondary slots, which come after those on the main vehicle and driver.
const QStringList kCompleto = {"placa=ABC-123", "dni=44556677", "nombres=Ana", "apellidos=Pérez Ruiz",
                               "licencia=Q44556677"};

} // namespace

class TstGuiaTransportistaManual : public QObject
{
    Q_OBJECT
private slots:
    void validate_data();
    void validate();
    void buildPayload_data();
    void buildPayload();
    void hydrateVehiculoFromGuia_data();
    void hydrateVehiculoFromGuia();
    void clearAndSlots();
};

void TstGuiaTransportistaManual::validate_data()
{
    QTest::addColumn<QStringList>("campos");
    // Whether any data was entered. Until then validate() gives no message, so an untouched
    // section does not block.
    QTest::addColumn<bool>("iniciada");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("new state") << QStringList{} << false << "";
    // The issuer has a value from the start, so choosing another one alone does not count as data.
    QTest::newRow("only the issuer") << QStringList{"emisor=02"} << false << "";
    QTest::newRow("blanks only") << QStringList{"placa=   ", "v1.placa= "} << false << "";
    // Data in a secondary slot is enough to start the whole section, and the first thing asked for
    // is then the main plate.
    QTest::newRow("only a secondary driver's names") << QStringList{"c1.nombres=Luis"} << true
                                                       << "Indicá la placa del vehículo del transportista.";
    // The dash does not count towards the six: AB-12 has four characters.
    QTest::newRow("plate with a dash too short") << QStringList{"placa=AB-12"} << true
                                                   << "La placa debe tener 6 caracteres alfanuméricos (ej. X5I-812).";
    // Small letters and a missing dash are accepted, so the check moves on to the driver. From
    // here each row supplies the field that the one before lacked: DNI, names, surnames, licence.
    QTest::newRow("no dni") << QStringList{"placa=abc123"} << true << "Indicá el DNI del conductor del transportista.";
    // A DNI of one digit gets past the DNI check, which asks for a value and not for a length.
    QTest::newRow("no names") << QStringList{"placa=ABC123", "dni=1"} << true
                              << "Indicá los nombres del conductor del transportista.";
    QTest::newRow("no surnames") << QStringList{"placa=ABC123", "dni=1", "nombres=A"} << true
                                 << "Indicá los apellidos del conductor del transportista.";
    QTest::newRow("no licence") << QStringList{"placa=ABC123", "dni=1", "nombres=A", "apellidos=B"} << true
                                << "Indicá la licencia del conductor del transportista.";
    QTest::newRow("complete") << kCompleto << true << "";
    QTest::newRow("secondary vehicle with only a certificate")
        << (kCompleto + QStringList{"v1.constancia=151234"}) << true << "Completa la placa del vehículo secundario 1.";
    // The first secondary plate is good, so the message must name the second, counted from 1.
    QTest::newRow("second secondary plate malformed")
        << (kCompleto + QStringList{"v1.placa=XYZ-987", "v2.placa=XY-9"}) << true
        << "La placa del vehículo secundario 2 debe tener 6 caracteres (ej. ABC-123).";
    QTest::newRow("blank secondary slots are ignored")
        << (kCompleto + QStringList{"v1.placa=", "c1.dni="}) << true << "";
    QTest::newRow("secondary driver without dni") << (kCompleto + QStringList{"c1.licencia=Q1"}) << true
                                                  << "Completa el DNI del conductor secundario 1.";
    // Only c2 is named, so the first driver slot is blank. It is skipped but keeps its number, and
    // the message still says 2.
    QTest::newRow("secondary driver without surnames")
        << (kCompleto + QStringList{"c2.dni=12345678", "c2.nombres=Luis"}) << true
        << "Completa los apellidos del conductor secundario 2.";
    QTest::newRow("secondary driver without licence")
        << (kCompleto + QStringList{"c1.dni=12345678", "c1.nombres=Luis", "c1.apellidos=Paz"}) << true
        << "Completa la licencia del conductor secundario 1.";
}

void TstGuiaTransportistaManual::validate()
{
    QFETCH(QStringList, campos);
    QFETCH(bool, iniciada);
    QFETCH(QString, mensaje);
    GuiaTransportistaLogisticaManualState state;
    rellenar(state, campos);
    QCOMPARE(state.iniciada(), iniciada);
    // No message is compared as an empty string, which is what the rows without an error expect.
    QCOMPARE(state.validate().value_or(QString()), mensaje);
    if (!iniciada)
        QCOMPARE(state.buildPayload().toJson(), QByteArray("{}"));
}

void TstGuiaTransportistaManual::buildPayload_data()
{
    QTest::addColumn<QStringList>("campos");
    QTest::addColumn<QByteArray>("body");
    // The main driver's object, the same in each row. The comparison is on text, so the order of
    // the keys counts too.
    const QByteArray principal =
        "{\"tipo_doc\":\"1\",\"num_doc\":\"44556677\",\"tipo\":\"Principal\",\"nombres\":\"Ana\","
        "\"apellidos\":\"Pérez Ruiz\",\"licencia\":\"Q44556677\"}";
    // The second driver has nothing but a blank, so one driver remains and goes as a single object
    // under "conductor", not as a list.
    QTest::newRow("plate without its dash, one driver, a blank secondary slot left out")
        << (kCompleto + QStringList{"c1.dni= "})
        << QByteArray("{\"vehiculo\":{\"placa\":\"ABC123\"},\"conductor\":" + principal + "}");
    // The certificate " 151234 " is trimmed and xyz987 is put in capitals. The issuer travels with
    // a certificate: QWE111 has none and gets neither key.
    QTest::newRow("certificates carry the one issuer")
        << (kCompleto + QStringList{"constancia= 151234 ", "emisor=03", "v1.placa=xyz987", "v1.constancia=77",
                                    "v2.placa=QWE-111"})
        << QByteArray("{\"vehiculo\":{\"placa\":\"ABC123\",\"nro_circulacion\":\"151234\",\"cod_emisor\":\"03\","
                      "\"secundarios\":[{\"placa\":\"XYZ987\",\"nro_circulacion\":\"77\",\"cod_emisor\":\"03\"},"
                      "{\"placa\":\"QWE111\"}]},\"conductor\":" + principal + "}");
    // With a second driver the key changes to "conductores" and holds a list, the main one first.
    QTest::newRow("several drivers")
        << (kCompleto + QStringList{"c1.dni= 12345678 ", "c1.nombres=Luis", "c1.apellidos=Paz", "c1.licencia=Q1"})
        << QByteArray("{\"vehiculo\":{\"placa\":\"ABC123\"},\"conductores\":[" + principal +
                      ",{\"tipo_doc\":\"1\",\"num_doc\":\"12345678\",\"tipo\":\"Secundario\",\"nombres\":\"Luis\","
                      "\"apellidos\":\"Paz\",\"licencia\":\"Q1\"}]}");
}

void TstGuiaTransportistaManual::buildPayload()
{
    QFETCH(QStringList, campos);
    QFETCH(QByteArray, body);
    GuiaTransportistaLogisticaManualState state;
    rellenar(state, campos);
    // The body is meant for a state that passes validation, so a row that does not is stopped
    // here.
    QVERIFY(!state.validate());
    // Compared as QString so that a mismatch prints accented letters readably.
    QCOMPARE(QString::fromUtf8(state.buildPayload().toJson()), QString::fromUtf8(body));
}

void TstGuiaTransportistaManual::hydrateVehiculoFromGuia_data()
{
    QTest::addColumn<QByteArray>("vehiculo");
    QTest::addColumn<QString>("placa");
    QTest::addColumn<QString>("constancia");
    QTest::addColumn<QString>("emisor");
    // One "plate|certificate" entry for each vehicle slot, in order; nothing after the bar means
    // no certificate.
    QTest::addColumn<QStringList>("secundarios");
    // The secondary's certificate is read from "tuc" and the next plate from "placa_principal".
    // RTY222 is dropped as the third, and the issuer " 02 " is trimmed.
    QTest::newRow("six characters, certificate, three secondaries: two kept")
        << QByteArray("{\"placa\":\"ABC123\",\"nro_circulacion\":\"151234\",\"cod_emisor\":\" 02 \",\"secundarios\":["
                      "{\"placa\":\"XYZ987\",\"tuc\":\"9\"},{\"placa_principal\":\"QWE111\"},{\"placa\":\"RTY222\"}]}")
        << "ABC-123" << "151234" << "02" << QStringList{"XYZ-987|9", "QWE-111|"};
    // A lone text plate gives one slot, with its certificate from a key of its own. No issuer is
    // carried, so 01 stays.
    QTest::newRow("principal key, secondary plate as text with its certificate")
        << QByteArray("{\"placa_principal\":\"abc-123\",\"constancia\":\"C1\",\"placa_secundaria\":\"XYZ987\","
                      "\"vehiculo_secundario_constancia\":\"C2\"}")
        << "ABC-123" << "C1" << "01" << QStringList{"XYZ-987|C2"};
    // M1-XX has four characters besides the dash and is kept as it came. The guide has no
    // certificate, so OLD remains.
    QTest::newRow("secondary plates as a list, nulls and blanks skipped")
        << QByteArray("{\"placa\":\"M1-XX\",\"placa_secundaria\":[null,\"XYZ987\",\"\",\"QWE111\"]}")
        << "M1-XX" << "OLD" << "01" << QStringList{"XYZ-987|", "QWE-111|"};
    // Keeping applies to the main vehicle's fields: the old secondary OLD-222 is removed even
    // though the guide names none.
    QTest::newRow("nothing carried keeps the fields")
        << QByteArray("{}") << "OLD-111" << "OLD" << "01" << QStringList{};
}

void TstGuiaTransportistaManual::hydrateVehiculoFromGuia()
{
    QFETCH(QByteArray, vehiculo);
    QFETCH(QString, placa);
    QFETCH(QString, constancia);
    QFETCH(QString, emisor);
    QFETCH(QStringList, secundarios);
    GuiaTransportistaLogisticaManualState state;
    // Starts from recognisable old values, so that each row shows what was replaced and what was
    // left alone.
    rellenar(state, {"placa=OLD-111", "constancia=OLD", "v1.placa=OLD-222", "dni=44556677"});
    state.hydrateVehiculoFromGuia(obj(vehiculo.constData()));
    QCOMPARE(state.placa, placa);
    QCOMPARE(state.constancia, constancia);
    QCOMPARE(state.codEmisor, emisor);
    QStringList shown;
    for (const auto &slot : state.vehiculosSecundarios)
        shown << slot->placa + QLatin1Char('|') + slot->constancia;
    QCOMPARE(shown, secundarios);
    QCOMPARE(state.dni, QStringLiteral("44556677")); // drivers are not touched
}

void TstGuiaTransportistaManual::clearAndSlots()
{
    GuiaTransportistaLogisticaManualState state;
    rellenar(state, kCompleto + QStringList{"emisor=03", "v1.placa=XYZ987", "c1.dni=1"});
    // The edited marks are raised by hand so that clear() has something to take down.
    state.placaAutofill.constanciaEditada = true;
    state.conductorAutofill.nombresEditados = true;
    // One slot exists from v1, so this adds the second and last; the next call has to give null
    // and add nothing.
    QVERIFY(state.agregarVehiculoSecundario());
    QVERIFY(!state.agregarVehiculoSecundario());
    state.quitarVehiculoSecundario(0);
    QCOMPARE(state.vehiculosSecundarios.size(), size_t(1));
    state.clear();
    QVERIFY(!state.iniciada());
    // Back to the starting issuer from the 03 set above, not to an empty code.
    QCOMPARE(state.codEmisor, QStringLiteral("01"));
    QVERIFY(!state.placaAutofill.constanciaEditada && !state.conductorAutofill.nombresEditados);
    QVERIFY(state.vehiculosSecundarios.empty() && state.conductoresSecundarios.empty());
}

KORVAN_TEST_MAIN(TstGuiaTransportistaManual)

} // namespace tst_guia_transportista_manual

#include "tst_guia_transportista_manual.moc"
