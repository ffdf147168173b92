/*
 * Checks the issuing wizard's form, its advanced options, the preflight over the JSON body and the
 * preview form, with a fixed date and no service behind them. Wizard tests usually start from
 * formaValida or conLinea, change one thing, and read a message, an amount or a body. Many tables
 * carry just a case name, which the test turns into setter calls. The payload test joins two
 * parts: the form has to build an exact JSON text, and the preflight must find nothing in that
 * same text.
 */
#include "features/modules/facturacion/base/domain/facturacion_plazo_emision.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_form.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_preflight.h"
#include "features/modules/facturacion/comprobantes/forms/previsualizar_factura_form.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_envio.h"

#include <functional>

namespace tst_emitir_comprobante_form {

namespace {

// Handed to the form as today instead of reading the clock, so windows and due dates stay
// constant: 30 days later is 2026-04-09 and 60 days later is 2026-05-09.
const QDate kHoy(2026, 3, 10);

// Amounts are compared as text so that the decimals count too. The text has at least two and keeps
// more when the value has them, as in 47.00 and 84.7458.
QString dec(Decimal d)
{
    return d.toString();
}

// A factura to a catalogue client that passes step 0, with the series read.
EmitirComprobanteForm formaValida(FactDocumentType tipo = FactDocumentType::factura)
{
    EmitirComprobanteForm f(QStringLiteral("PEN"), kHoy);
    // The type goes first: the series and the client's document below are chosen to fit it, and a
    // later change of type can clear a client's number.
    f.onTipoChanged(tipo, kHoy);
    EmitirComprobanteCatalogos c;
    c.registro.series = {tipo == FactDocumentType::factura ? QStringLiteral("F001") : QStringLiteral("B001")};
    c.descripciones = QStringList{QStringLiteral("Flete Lima - Ica"), QStringLiteral("Estiba")};
    c.cuentaBn = QStringLiteral("00-123-456789");
    f.aplicarCatalogos(c);
    Cliente cliente;
    cliente.idCliente = 7;
    // Eleven digits for a factura and eight for a boleta, the lengths step 0 asks for.
    cliente.rucCliente = tipo == FactDocumentType::factura ? QStringLiteral("20100000001") : QStringLiteral("45678912");
    cliente.razonSocial = QStringLiteral("Cliente SAC");
    cliente.esActivo = true;
    f.aplicarCliente(cliente);
    return f;
}

// One described line of `cantidad` × `precio`.
EmitirComprobanteForm conLinea(const QString &cantidad, const QString &precio)
{
    EmitirComprobanteForm f = formaValida();
    f.setDescripcion(0, QStringLiteral("Flete"));
    f.setCantidad(0, cantidad);
    f.setPrecioConIgv(0, precio);
    return f;
}

// One place serves for origin and destination alike, since the rows tell the two apart by code and
// by the place typed.
UbigeoPick lima()
{
    return UbigeoPick(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("ATE"), QString(), 1301);
}

// A factura body the preflight passes, with `cambios` laid over its top level.
QJsonObject cuerpoValido(const QJsonObject &cambios)
{
    QJsonObject body = QJsonDocument::fromJson(
        R"({"serie":"F001","forma_pago":"Contado","cliente":{"tipo_doc":"6","num_doc":"20100000001","razon_social":"Cliente SAC"},)"
        R"("items":[{"descripcion":"Flete","unidad":"ZZ","cantidad":1,"precio_unitario":118}]})").object();
    // Replaces whole top-level values and merges nothing below them, so a row that alters one
    // client field has to give the complete client object.
    for (auto it = cambios.begin(); it != cambios.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

// Text that is not a JSON object gives an empty one. That is why rows needing an array wrap it as
// {"a":[...]} and take value("a").
QJsonObject json(const char *texto)
{
    return QJsonDocument::fromJson(QByteArray(texto)).object();
}

// "letter field: message" per finding, as the rows write them.
QStringList resumen(const QList<PreflightHallazgo> &hallazgos)
{
    QStringList out;
    for (const PreflightHallazgo &h : hallazgos) {
        // Rows don't state a severity. A finding that is not an error adds an extra entry here,
        // which makes the comparison fail.
        if (h.severity != QLatin1String("error"))
            out.append(QStringLiteral("severity ") + h.severity);
        out.append(h.hypothesisId + QLatin1Char(' ') + h.field + QStringLiteral(": ") + h.message);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for its
// namesake. The class has no fields, so nothing carries over from one test to the next.
class TstEmitirComprobanteForm : public QObject
{
    Q_OBJECT
private slots:
    void emisionSegunSunat_data();
    void emisionSegunSunat();
    void paso0_data();
    void paso0();
    void paso1_data();
    void paso1();
    void navegacion();
    void cambioDeTipo();
    void clienteDelCatalogo();
    void clientesActivosSinFiltro();
    void catalogos_data();
    void catalogos();
    void totales_data();
    void totales();
    void lecturaDeMontos_data();
    void lecturaDeMontos();
    void lineasYDescripciones();
    void cuotas();
    void cuotasDiasTexto_data();
    void cuotasDiasTexto();
    void cuotasDias();
    void cuotasPayload();
    void pagoYDocumentos_data();
    void pagoYDocumentos();
    void detraccionMonto_data();
    void detraccionMonto();
    void detraccionCodigoYCuerpo();
    void avanzadoValidar_data();
    void avanzadoValidar();
    void avanzadoExtras();
    void avanzadoOperacionYVencimiento();
    void preflight_data();
    void preflight();
    void payload_data();
    void payload();
    void previewParametros_data();
    void previewParametros();
    void previewGeneraciones();
    void previewRequeridos();
    void previewLectores();
    void previewErrores_data();
    void previewErrores();
};

void TstEmitirComprobanteForm::paso0_data()
{
    QTest::addColumn<QString>("caso");
    // Empty when the step passes. The test turns an unset optional into an empty text, so both
    // outcomes fit one column.
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("valid") << "valid" << "";
    QTest::newRow("no series") << "sinSerie" << "Seleccioná una serie válida (4 caracteres).";
    // Neither name nor number is given in this case, so the row also fixes the order: the missing
    // name is reported first.
    QTest::newRow("name first with no catalogue client") << "manualSinNada" << "Indicá la razón social del cliente.";
    QTest::newRow("catalogue mode without client") << "sinCliente" << "Seleccioná un cliente del catálogo.";
    QTest::newRow("no number") << "sinNumero" << "Indicá el documento del cliente.";
    QTest::newRow("RUC of 10 digits") << "ruc10" << "El RUC debe tener 11 dígitos.";
    QTest::newRow("DNI of 7 digits on a boleta") << "dni7" << "El DNI debe tener 8 dígitos.";
    QTest::newRow("RUC of 12 digits is not cut") << "ruc12" << "El RUC debe tener 11 dígitos.";
    QTest::newRow("DNI of 9 digits on a boleta is not cut") << "dni9" << "El DNI debe tener 8 dígitos.";
    QTest::newRow("catalogue DNI client on a factura") << "facturaCatalogoDni" << "El RUC debe tener 11 dígitos.";
    QTest::newRow("3 days back on a factura") << "factura3" << "";
    QTest::newRow("4 days back on a boleta") << "boleta4" << "";
    // Only a placeholder: the real message depends on the date, so the test asks
    // FacturacionPlazoEmision for it.
    QTest::newRow("a day that left the window") << "fueraDePlazo" << "(the window's text)";
    QTest::newRow("blanks in a pasted number") << "numeroConBlancos" << "";
}

void TstEmitirComprobanteForm::paso0()
{
    QFETCH(QString, caso);
    QFETCH(QString, mensaje);
    EmitirComprobanteForm f = formaValida(caso == "dni7" || caso == "dni9" || caso == "boleta4" ? FactDocumentType::boleta
                                                                               : FactDocumentType::factura);
    // Separate from kHoy so that a case can fill the form on one day and validate it on the next.
    QDate hoy = kHoy;
    if (caso == "sinSerie") {
        // Before the catalogues come there is no series; a series not offered is not taken.
        EmitirComprobanteForm g(QStringLiteral("PEN"), kHoy);
        QVERIFY(!g.serie());
        g.setSerie(QStringLiteral("F001"));
        QVERIFY(!g.serie());
        // The client is completed so that the series is the one thing left for step 0 to refuse.
        g.activarClienteManual();
        g.setRazonSocialCliente(QStringLiteral("X"));
        g.setNumDocCliente(QStringLiteral("20100000001"));
        f = g;
    } else if (caso == "manualSinNada") {
        f.activarClienteManual();
    } else if (caso == "sinCliente") {
        // In catalogue mode a typed name is no substitute for a chosen client, so the step still
        // asks for one.
        f.volverClienteCatalogo();
        f.setRazonSocialCliente(QStringLiteral("Escrito"));
    } else if (caso == "sinNumero") {
        f.activarClienteManual();
        f.setRazonSocialCliente(QStringLiteral("Cliente"));
    } else if (caso == "ruc10") {
        f.activarClienteManual();
        f.setRazonSocialCliente(QStringLiteral("Cliente"));
        f.setNumDocCliente(QStringLiteral("2010000000"));
    } else if (caso == "ruc12") {
        f.activarClienteManual();
        f.setRazonSocialCliente(QStringLiteral("Cliente"));
        f.setNumDocCliente(QStringLiteral("201000000019"));
        // The twelve digits are kept as typed. Cutting them to eleven would turn a typing slip
        // into another, well-formed RUC.
        QCOMPARE(f.numDocCliente(), QStringLiteral("201000000019"));
        QCOMPARE(f.errorNumDocCliente().value_or(QString()), mensaje);
    } else if (caso == "dni7" || caso == "dni9") {
        f.activarClienteManual();
        f.setRazonSocialCliente(QStringLiteral("Ana"));
        f.setNumDocCliente(caso == "dni7" ? QStringLiteral("4567891") : QStringLiteral("456789123"));
        // The field itself complains only about too many digits. Nine are flagged at once, while
        // seven may be a number still being typed and are left to the step's check.
        QCOMPARE(f.errorNumDocCliente().has_value(), caso == "dni9");
    } else if (caso == "facturaCatalogoDni") {
        // A catalogue client with 8 digits: "1" on a boleta, "6" on a factura,
        // where the RUC's length stops it.
        f = formaValida(FactDocumentType::boleta);
        QCOMPARE(f.tipoDocCliente(), QStringLiteral("1"));
        // Shows that the eight-digit client is fine on a boleta, so the refusal further down comes
        // from the change of type and not from the client's data.
        QCOMPARE(f.validateWizardStep(0, kHoy).value_or(QString()), QString());
        Cliente dni;
        dni.idCliente = 3;
        dni.rucCliente = QStringLiteral(" 45678912 ");
        dni.razonSocial = QStringLiteral("Ana");
        f.onTipoChanged(FactDocumentType::factura, kHoy);
        f.aplicarCliente(dni);
        QCOMPARE(f.tipoDocCliente(), QStringLiteral("6"));
        QCOMPARE(f.numDocCliente(), QStringLiteral("45678912"));
    } else if (caso == "factura3") {
        // 2026-03-07, the oldest day a factura takes when today is the 10th. The setter keeps it
        // as given.
        f.setFechaEmision(kHoy.addDays(-3), kHoy);
        QCOMPARE(f.fechaEmision(), kHoy.addDays(-3));
    } else if (caso == "boleta4") {
        // One day further back than a factura allows, and kept because a boleta's window is
        // longer.
        f.setFechaEmision(kHoy.addDays(-4), kHoy);
        QCOMPARE(f.fechaEmision(), kHoy.addDays(-4));
    } else if (caso == "fueraDePlazo") {
        // The 7th is valid when chosen on the 10th, but on the 11th it is four days old.
        // Validation takes its own today, so a form left open overnight is refused.
        f.setFechaEmision(kHoy.addDays(-3), kHoy);
        hoy = kHoy.addDays(1);
        mensaje = FacturacionPlazoEmision::mensajeFueraDePlazo(FactDocumentType::factura, hoy);
    } else if (caso == "numeroConBlancos") {
        f.activarClienteManual();
        f.setRazonSocialCliente(QStringLiteral("Cliente"));
        // Blanks and hyphens are dropped before counting: "20", "1000" and "00001" join into
        // eleven digits.
        f.setNumDocCliente(QStringLiteral(" 20 1000-00001 "));
        QCOMPARE(f.numDocCliente(), QStringLiteral("20100000001"));
    }
    QCOMPARE(f.validateWizardStep(0, hoy).value_or(QString()), mensaje);
}

void TstEmitirComprobanteForm::paso1_data()
{
    QTest::addColumn<QString>("descripcion2");
    QTest::addColumn<QString>("cantidad2");
    QTest::addColumn<QString>("mensaje");
    // Line 1 is always blank: only line 2 may count, and it is "Ítem 2".
    QTest::newRow("no described line") << "  " << "1" << "Añadí al menos una línea con descripción y precio (c/ IGV).";
    QTest::newRow("described line") << "Flete" << "2" << "";
    QTest::newRow("decimal comma") << "Flete" << "1,5" << "";
    // Three digits after the comma make it a thousands group, so this is 1250, while "1,5" above
    // is one and a half.
    QTest::newRow("comma groups thousands") << "Flete" << "1,250" << "";
    // With both separators present the text is refused instead of guessed, and an unreadable
    // quantity gets the same message as zero.
    QTest::newRow("both separators") << "Flete" << "1.250,5" << "Ítem 2: cantidad debe ser > 0.";
    QTest::newRow("letters") << "Flete" << "dos" << "Ítem 2: cantidad debe ser > 0.";
    QTest::newRow("blank quantity") << "Flete" << " " << "Ítem 2: cantidad debe ser > 0.";
    QTest::newRow("zero") << "Flete" << "0" << "Ítem 2: cantidad debe ser > 0.";
    QTest::newRow("negative") << "Flete" << "-3" << "Ítem 2: cantidad debe ser > 0.";
    // Over the quantity cap of 1 000 000 that lecturaDeMontos shows. The step words it like any
    // other unusable quantity.
    QTest::newRow("huge") << "Flete" << "99999999999999" << "Ítem 2: cantidad debe ser > 0.";
    // Lines without a description are skipped whole, so the bad quantity goes unmentioned and the
    // message is about having no usable line.
    QTest::newRow("blank line with bad quantity is not checked") << "" << "x" << "Añadí al menos una línea con descripción y precio (c/ IGV).";
}

void TstEmitirComprobanteForm::paso1()
{
    QFETCH(QString, descripcion2);
    QFETCH(QString, cantidad2);
    QFETCH(QString, mensaje);
    EmitirComprobanteForm f = formaValida();
    // Unreadable on purpose: if undescribed lines were checked, the message would name item 1
    // instead of item 2.
    f.setCantidad(0, QStringLiteral("x"));
    f.agregarLinea();
    f.setDescripcion(1, descripcion2);
    f.setCantidad(1, cantidad2);
    f.setPrecioConIgv(1, QStringLiteral("118"));
    QCOMPARE(f.validateWizardStep(1, kHoy).value_or(QString()), mensaje);
}

// nextStep answers with the message that stops it, or with nothing once the check passes; prevStep
// answers whether it moved. Each result is checked together with paso().
void TstEmitirComprobanteForm::navegacion()
{
    EmitirComprobanteForm f = formaValida();
    QVERIFY(!f.prevStep()); // step 0: the sheet closes
    f.activarClienteManual();
    // A refused step leaves the wizard where it was, as the next check shows.
    QCOMPARE(f.nextStep(kHoy).value_or(QString()), QStringLiteral("Indicá la razón social del cliente."));
    QCOMPARE(f.paso(), EmitirComprobantePaso::clienteYEmision);
    f = formaValida();
    QVERIFY(!f.nextStep(kHoy));
    QCOMPARE(f.paso(), EmitirComprobantePaso::detalle);
    QCOMPARE(EmitirComprobanteForm::tituloPaso(f.pasoIndex()), QStringLiteral("Detalle del comprobante"));
    // Credit chosen earlier and its plan dropped: leaving the lines makes one of 30 days.
    f.setDescripcion(0, QStringLiteral("Flete"));
    f.setPrecioConIgv(0, QStringLiteral("118"));
    f.onFormaPagoChanged(QStringLiteral("Credito"));
    f.setNumeroCuotas(1);
    EmitirComprobanteForm sinPlan = f;
    QVERIFY(!sinPlan.nextStep(kHoy));
    QCOMPARE(sinPlan.cuotasCredito().size(), 1);
    QCOMPARE(sinPlan.cuotasCredito().first().dias, 30);
    QCOMPARE(sinPlan.paso(), EmitirComprobantePaso::opciones);
    // On the last step a valid check stays there; going back never checks.
    QVERIFY(!sinPlan.nextStep(kHoy));
    QCOMPARE(sinPlan.paso(), EmitirComprobantePaso::opciones);
    // Switching the option on without a text makes the last step invalid, which gives the
    // following lines a fault to report and to walk back from.
    sinPlan.setConObservacion(true);
    QCOMPARE(sinPlan.nextStep(kHoy).value_or(QString()), QStringLiteral("Escribí la observación o desactivá esa opción."));
    QVERIFY(sinPlan.prevStep());
    QCOMPARE(sinPlan.paso(), EmitirComprobantePaso::detalle);
    // The wizard's steps have the indexes 0 to 2; an index beyond them has no title, and asking
    // for it is not an error.
    QCOMPARE(EmitirComprobanteForm::tituloPaso(5), QString());
    // The emission's check runs the three steps in order.
    QCOMPARE(sinPlan.validar(kHoy).value_or(QString()), QStringLiteral("Escribí la observación o desactivá esa opción."));
    // A series that is not offered is ignored. The fault reported is therefore the missing client
    // name of step 0, which comes before the blank observation still waiting on step 2.
    sinPlan.setSerie(QStringLiteral("nope"));
    sinPlan.activarClienteManual();
    QCOMPARE(sinPlan.validar(kHoy).value_or(QString()), QStringLiteral("Indicá la razón social del cliente."));
}

void TstEmitirComprobanteForm::cambioDeTipo()
{
    EmitirComprobanteForm f = formaValida(FactDocumentType::boleta);
    QVERIFY(!f.onTipoChanged(FactDocumentType::boleta, kHoy)); // the same type does nothing
    // The number typed by hand below has eight digits and fits a boleta; the change to a factura
    // drops it, since there a RUC of eleven is needed.
    f.activarClienteManual();
    f.setNumDocCliente(QStringLiteral("45678912"));
    // 2026-03-05 is kept on a boleta. Changing to a factura moves it to 2026-03-07, the oldest day
    // that type takes.
    f.setFechaEmision(kHoy.addDays(-5), kHoy);
    QVERIFY(f.onTipoChanged(FactDocumentType::factura, kHoy));
    QCOMPARE(f.numDocCliente(), QString());
    QCOMPARE(f.tipoDocCliente(), QStringLiteral("6"));
    QCOMPARE(f.fechaEmision(), kHoy.addDays(-3)); // clamped into the factura's window
    QCOMPARE(f.paso(), EmitirComprobantePaso::clienteYEmision);
    f.setNumDocCliente(QStringLiteral("20100000001"));
    f.setConDetraccion(true);
    QVERIFY(f.aplicaDetraccion());
    // Going to a boleta switches the detraction itself off, not just its effect, so it does not
    // come back by surprise.
    QVERIFY(f.onTipoChanged(FactDocumentType::boleta, kHoy));
    QCOMPARE(f.tipoDocCliente(), QStringLiteral("1"));
    QVERIFY(!f.conDetraccion());
    QVERIFY(!f.aplicaDetraccion());
    f.setConDetraccion(true); // a boleta has no detraction card
    QVERIFY(!f.aplicaDetraccion());
    // On a boleta the detraction needs both this advanced option and the switch set just above;
    // either one alone is not enough.
    f.avanzado().detraccionBoleta = true;
    QVERIFY(f.aplicaDetraccion());
    // An 11-digit manual number survives the way back to a factura.
    f.onTipoDocClienteChanged(QStringLiteral("6"));
    f.setNumDocCliente(QStringLiteral("20100000001"));
    QVERIFY(f.onTipoChanged(FactDocumentType::factura, kHoy));
    QCOMPARE(f.numDocCliente(), QStringLiteral("20100000001"));
    // Comes from the type and not from the loaded list, which offered only B001 in this form.
    QCOMPARE(f.serieDefault(), QStringLiteral("F001"));
    QCOMPARE(f.ayudaFecha(), QStringLiteral("Factura — plazo SUNAT 3 días"));
}

void TstEmitirComprobanteForm::clienteDelCatalogo()
{
    EmitirComprobanteForm f = formaValida();
    // esActivo is left at its default, and the client is applied all the same: picking out the
    // active ones is the job of clientesActivos.
    Cliente c;
    c.idCliente = 9;
    c.rucCliente = QStringLiteral(" 20600000009 ");
    // A legal name of blanks counts as missing, so the trade name is used in its place, trimmed.
    c.razonSocial = QStringLiteral("  ");
    c.nombreComercial = QStringLiteral(" Transportes Sur ");
    c.direccion = QStringLiteral(" Av. Lima 1 ");
    f.aplicarCliente(c);
    QCOMPARE(f.idClienteSeleccionado(), std::optional<qint64>(9));
    QCOMPARE(f.numDocCliente(), QStringLiteral("20600000009"));
    QCOMPARE(f.razonSocialCliente(), QStringLiteral("Transportes Sur"));
    QCOMPARE(f.direccionCliente(), QStringLiteral("Av. Lima 1"));
    QCOMPARE(f.emailCliente(), QString());
    // "Otro cliente" and back clear every field.
    f.activarClienteManual();
    QVERIFY(f.clienteManual());
    QVERIFY(!f.idClienteSeleccionado());
    // Joined so that one comparison covers the three fields: the result is empty only if all of
    // them are.
    QCOMPARE(f.razonSocialCliente() + f.numDocCliente() + f.direccionCliente(), QString());
    f.setRazonSocialCliente(QStringLiteral("Escrito"));
    // Going back to the catalogue also discards what was typed by hand, so a half-written client
    // cannot reach the voucher.
    f.volverClienteCatalogo();
    QVERIFY(!f.clienteManual());
    QCOMPARE(f.razonSocialCliente(), QString());
    // A number longer than its type takes keeps every digit and is refused,
    // never cut to a valid-looking one.
    f.activarClienteManual();
    f.setNumDocCliente(QStringLiteral("201000000012345"));
    QCOMPARE(f.numDocCliente(), QStringLiteral("201000000012345"));
    QCOMPARE(f.errorNumDocCliente().value_or(QString()), QStringLiteral("El RUC debe tener 11 dígitos."));
    f.setNumDocCliente(QStringLiteral("20100000001"));
    QVERIFY(!f.errorNumDocCliente());
    f.setNumDocCliente(QStringLiteral("2010")); // short while typing: the step says so, not the field
    QVERIFY(!f.errorNumDocCliente());
}

void TstEmitirComprobanteForm::clientesActivosSinFiltro()
{
    Cliente a;
    a.idCliente = 1;
    a.razonSocial = QStringLiteral("zeta SAC");
    a.esActivo = true;
    Cliente b;
    b.idCliente = 2;
    b.razonSocial = QStringLiteral("Alfa SAC");
    b.esActivo = true;
    // Left without esActivo, which is enough to be kept out of the list.
    Cliente baja;
    baja.idCliente = 3;
    baja.razonSocial = QStringLiteral("Beta");
    const QList<Cliente> out = EmitirComprobanteForm::clientesActivos({a, baja, b});
    QCOMPARE(out.size(), 2);
    // Ordered by name and not by input: Alfa was given last and comes first, ahead of zeta.
    QCOMPARE(out.at(0).idCliente, 2);
    QCOMPARE(out.at(1).idCliente, 1);
}

void TstEmitirComprobanteForm::catalogos_data()
{
    QTest::addColumn<bool>("boleta");
    QTest::addColumn<QStringList>("series");
    QTest::addColumn<bool>("descripcionesFallan");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QStringList>("historicas");
    QTest::addColumn<QString>("error");
    // The first series offered is the one selected, even though F001 would sort before it. Its
    // last number is 10, hence 11 in the preview.
    QTest::newRow("series and descriptions")
        << false << QStringList{"F002", "F001"} << false << "F002" << "F002-00000011"
        << QStringList{"Flete", "Estiba"} << "";
    // With no series the type's default is used, but no number is known for it, so the preview
    // shows a dash.
    QTest::newRow("no series: the default, no preview")
        << true << QStringList{} << false << "B001" << "—" << QStringList{"Flete", "Estiba"} << "";
    QTest::newRow("descriptions fail: series and numbers stay")
        << false << QStringList{"F002", "F001"} << true << "F002" << "F002-00000011" << QStringList{}
        << "Sin conexión";
}

void TstEmitirComprobanteForm::catalogos()
{
    QFETCH(bool, boleta);
    QFETCH(QStringList, series);
    QFETCH(bool, descripcionesFallan);
    QFETCH(QString, serie);
    QFETCH(QString, preview);
    QFETCH(QStringList, historicas);
    QFETCH(QString, error);
    // The currency is trimmed and upper-cased on the way in.
    EmitirComprobanteForm f(QStringLiteral(" usd "), kHoy);
    QCOMPARE(f.moneda(), QStringLiteral("USD"));
    if (boleta)
        f.onTipoChanged(FactDocumentType::boleta, kHoy);
    // The preview has three states: "…" while the catalogues are awaited, "—" when they came
    // without a number, and otherwise the series with its next number.
    QCOMPARE(f.previewNumeroComprobante(), QStringLiteral("…"));
    EmitirComprobanteCatalogos c;
    c.registro.series = series;
    if (series.contains(QStringLiteral("F002")))
        c.registro.correlativos.insert(QStringLiteral("F002"), 10);
    // A load reports failure by leaving descripciones unset and giving a message. The list in the
    // other branch has a repeat in another case and an empty entry.
    if (descripcionesFallan)
        c.errorDescripciones = QStringLiteral("Sin conexión");
    else
        c.descripciones = QStringList{QStringLiteral(" Flete "), QStringLiteral("FLETE"), QStringLiteral(""),
                                      QStringLiteral("Estiba")};
    c.cuentaBn = QStringLiteral("00-1");
    f.aplicarCatalogos(c);
    QVERIFY(!f.cargando());
    QCOMPARE(f.serie().value_or(QString()), serie);
    QCOMPARE(f.previewNumeroComprobante(), preview);
    // " Flete " and "FLETE" count as one and the first is kept, trimmed; the empty entry goes.
    QCOMPARE(f.descripcionesHistoricas(), historicas);
    QCOMPARE(f.errorCatalogos().value_or(QString()), error);
    QCOMPARE(f.cuentaBnDetraccion(), QStringLiteral("00-1"));
    // A new load clears the message and shows "…" again.
    f.iniciarCargaCatalogos();
    QVERIFY(!f.errorCatalogos());
    QCOMPARE(f.previewNumeroComprobante(), QStringLiteral("…"));
}

void TstEmitirComprobanteForm::totales_data()
{
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("cantidad");
    QTest::addColumn<QString>("precio");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("igv");
    QTest::addColumn<QString>("total");
    // The price includes the 18 % IGV: 2 × 118 = 236, and 236 / 1.18 = 200, which leaves 36 of
    // tax.
    QTest::newRow("2 × 118") << "Flete" << "2" << "118" << "200.00" << "36.00" << "236.00";
    // A line without a description is not part of the voucher, so its price must not show in the
    // totals either.
    QTest::newRow("blank description adds nothing") << " " << "2" << "118" << "0.00" << "0.00" << "0.00";
    QTest::newRow("decimal comma quantity") << "Flete" << "1,5" << "118" << "150.00" << "27.00" << "177.00";
    // The same comma reads two ways here: "1,250" has three digits after it and is 1250, "1,18"
    // has two and is 1.18. 1250 × 1.18 = 1475.
    QTest::newRow("comma groups thousands") << "Flete" << "1,250" << "1,18" << "1250.00" << "225.00" << "1475.00";
    QTest::newRow("both separators count 0") << "Flete" << "1.250,5" << "118" << "0.00" << "0.00" << "0.00";
    QTest::newRow("letters in the price count 0") << "Flete" << "1" << "ciento" << "0.00" << "0.00" << "0.00";
    QTest::newRow("negative price counts 0") << "Flete" << "1" << "-118" << "0.00" << "0.00" << "0.00";
    // Over the price cap of 10 000 000. Like any other refused text, it adds nothing to the
    // totals.
    QTest::newRow("huge price counts 0") << "Flete" << "1" << "99999999999" << "0.00" << "0.00" << "0.00";
    // 100 / 1.18 does not end, so the base is held at four decimals: 84.7458 + 15.2542 = 100
    // exactly. Rounding the parts to cents for display is not done here.
    QTest::newRow("base and IGV add up to the total") << "Flete" << "1" << "100" << "84.7458" << "15.2542" << "100.00";
}

void TstEmitirComprobanteForm::totales()
{
    QFETCH(QString, descripcion);
    QFETCH(QString, cantidad);
    QFETCH(QString, precio);
    QFETCH(QString, base);
    QFETCH(QString, igv);
    QFETCH(QString, total);
    EmitirComprobanteForm f = formaValida();
    f.setDescripcion(0, descripcion);
    f.setCantidad(0, cantidad);
    f.setPrecioConIgv(0, precio);
    QCOMPARE(dec(f.baseImponible()), base);
    QCOMPARE(dec(f.igv()), igv);
    QCOMPARE(dec(f.total()), total);
}

void TstEmitirComprobanteForm::lecturaDeMontos_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("cantidad");
    QTest::addColumn<QString>("precio");
    QTest::addColumn<QString>("cuota");
    QTest::addColumn<QString>("porcentaje");
    // Each field's reading, or its refusal text.
    QTest::newRow("decimal comma") << "179,49" << "179.49" << "179.49" << "179.49" << "El porcentaje no puede superar 100.";
    // One text goes through four rules. The reading of separators is shared, while the limits and
    // the wording belong to each field.
    QTest::newRow("decimal comma percentage") << "1,5" << "1.50" << "1.50" << "1.50" << "1.50";
    // 1250 is a fine quantity, price or instalment, but too much for a percentage: the text is
    // read first and the limit applied afterwards.
    QTest::newRow("thousands comma") << "1,250" << "1250.00" << "1250.00" << "1250.00" << "El porcentaje no puede superar 100.";
    QTest::newRow("both separators") << "1.250,5" << "Cantidad no válida." << "Precio no válido." << "Monto no válido." << "Porcentaje no válido.";
    QTest::newRow("letters") << "abc" << "Cantidad no válida." << "Precio no válido." << "Monto no válido." << "Porcentaje no válido.";
    // The wording shows the difference at zero: a quantity and an instalment have to be above it,
    // whereas a price and a percentage just can't be negative.
    QTest::newRow("negative") << "-5" << "La cantidad debe ser mayor a 0." << "El precio no puede ser negativo." << "El monto debe ser mayor a 0." << "El porcentaje no puede ser negativo.";
    QTest::newRow("huge") << "5000000000000" << "La cantidad no puede superar 1 000 000." << "El precio no puede superar 10 000 000." << "Monto demasiado grande." << "El porcentaje no puede superar 100.";
}

void TstEmitirComprobanteForm::lecturaDeMontos()
{
    QFETCH(QString, texto);
    QFETCH(QString, cantidad);
    QFETCH(QString, precio);
    QFETCH(QString, cuota);
    QFETCH(QString, porcentaje);
    const auto leer = [&texto](const NumberFieldRule &rule) {
        const NumberFieldReading r = readMontoField(texto, rule);
        return r.value ? r.value->toString() : r.error.value_or(QStringLiteral("<none>"));
    };
    QCOMPARE(leer(EmitirComprobanteForm::reglaCantidad()), cantidad);
    QCOMPARE(leer(EmitirComprobanteForm::reglaPrecio()), precio);
    QCOMPARE(leer(EmitirComprobanteForm::reglaMontoCuota()), cuota);
    QCOMPARE(leer(EmitirComprobanteForm::reglaPorcentaje()), porcentaje);
}

void TstEmitirComprobanteForm::lineasYDescripciones()
{
    EmitirComprobanteForm f = formaValida();
    QVERIFY(!f.quitarLinea(0)); // the last line stays
    f.setUnidad(0, QStringLiteral("xyz"));
    QCOMPARE(f.lineas().at(0).unidad, QStringLiteral("ZZ")); // not a unit: the type's default
    // The kind is trimmed and lower-cased, and the change resets the unit of the lines already
    // there: ZZ becomes NIU.
    f.onTipoItemChanged(QStringLiteral(" BIEN "));
    QCOMPARE(f.tipoItem(), QStringLiteral("bien"));
    QCOMPARE(f.lineas().at(0).unidad, QStringLiteral("NIU"));
    // Accepted in lower case and stored as the code KGM, in contrast to "xyz", which is replaced
    // by the default.
    f.setUnidad(0, QStringLiteral("kg"));
    QCOMPARE(f.lineas().at(0).unidad, QStringLiteral("KGM"));
    // A new line takes its unit from the current kind, so goods start with NIU and services with
    // ZZ.
    f.agregarLinea();
    QCOMPARE(f.lineas().at(1).unidad, QStringLiteral("NIU"));
    f.onTipoItemChanged(QStringLiteral("servicio"));
    QCOMPARE(f.lineas().at(1).unidad, QStringLiteral("ZZ"));
    // Now that there are two lines, one may go. The other moves to index 0 and is still blank,
    // which the next calls rely on.
    QVERIFY(f.quitarLinea(0));
    QCOMPARE(f.lineas().size(), 1);
    // Recent descriptions fill the first blank line, then add lines.
    QCOMPARE(f.aplicarDescripcionReciente(QStringLiteral("  ")), std::nullopt);
    QCOMPARE(f.aplicarDescripcionReciente(QStringLiteral(" Estiba ")), std::optional<int>(0));
    QCOMPARE(f.lineas().at(0).descripcion, QStringLiteral("Estiba"));
    // No blank line is left, so one is appended at index 1, with the unit of the current kind.
    QCOMPARE(f.aplicarDescripcionReciente(QStringLiteral("Flete")), std::optional<int>(1));
    QCOMPARE(f.lineas().size(), 2);
    QCOMPARE(f.lineas().at(1).unidad, QStringLiteral("ZZ"));
    // Comes from the loaded catalogue: using a description on a line does not change this list.
    QCOMPARE(f.descripcionesRecientes(), (QStringList{"Flete Lima - Ica", "Estiba"}));
    // Suggestions hold the typed text in any case, in stored order.
    QCOMPARE(f.sugerenciasDescripcion(QStringLiteral("i")), (QStringList{"Flete Lima - Ica", "Estiba"}));
    QCOMPARE(f.sugerenciasDescripcion(QStringLiteral("LIMA")), (QStringList{"Flete Lima - Ica"}));
    // Nothing typed gives no suggestions, although an empty text is contained in each of them.
    QCOMPARE(f.sugerenciasDescripcion(QString()), QStringList());
}

void TstEmitirComprobanteForm::cuotas()
{
    EmitirComprobanteForm f = conLinea(QStringLiteral("1"), QStringLiteral("1180"));
    // A new form pays in cash, and then there is no list of instalments at all, not even an empty
    // one.
    QVERIFY(!f.cuotasCreditoPayload());
    f.onFormaPagoChanged(QStringLiteral("Credito"));
    QCOMPARE(f.cuotasCredito().size(), 1);
    QCOMPARE(f.tituloCuota(0), QStringLiteral("Cuota única"));
    // What is left for an instalment after the ones before it. The first has none before it, so it
    // gets the whole 1180.
    QCOMPARE(dec(f.saldoCuotasHasta(0)), QStringLiteral("1180.00"));
    // Instalments are 30 days apart: 30, 60, 90. With more than one, the last is titled as the
    // balance and the others are numbered.
    f.setNumeroCuotas(3);
    QCOMPARE(f.cuotasCredito().at(1).dias, 60);
    QCOMPARE(f.cuotasCredito().at(2).diasTexto, QStringLiteral("90"));
    QCOMPARE(f.tituloCuota(0), QStringLiteral("Cuota 1"));
    QCOMPARE(f.tituloCuota(1), QStringLiteral("Cuota 2"));
    QCOMPARE(f.tituloCuota(2), QStringLiteral("Saldo"));
    // The fixed instalments start at 0.00 and the last has no amount, because it is worked out
    // from the total. The fallback of -1 keeps an unset amount from passing for zero.
    QCOMPARE(dec(f.cuotasCredito().at(0).monto.value_or(Decimal::fromInteger(-1))), QStringLiteral("0.00"));
    QVERIFY(!f.cuotasCredito().at(2).monto);
    // The starting 0.00 counts as not filled in, so a plan can't be issued until the fixed amounts
    // are given.
    QCOMPARE(f.validarPagoYDocumentos().value_or(QString()), QStringLiteral("Indicá el monto de la cuota 1."));
    // A first instalment due at once is a down payment, and its title says so.
    f.setCuotaDias(0, 0);
    QCOMPARE(f.tituloCuota(0), QStringLiteral("Adelanto"));
    // The last one's field is the balance: typing there changes no amount.
    f.setCuotaMontoTexto(2, QStringLiteral("5"));
    QVERIFY(!f.cuotasCredito().at(2).monto);
    // The count is held between 1 and 12: 0 gives one instalment and 40 gives twelve.
    f.setNumeroCuotas(0);
    QCOMPARE(f.cuotasCredito().size(), 1);
    f.setNumeroCuotas(40);
    QCOMPARE(f.cuotasCredito().size(), 12);
    // Returning to cash discards the plan. Choosing credit again starts from one instalment at 30
    // days and not from the twelve left before.
    f.onFormaPagoChanged(QStringLiteral("Contado"));
    QVERIFY(f.cuotasCredito().isEmpty());
    f.onFormaPagoChanged(QStringLiteral("Credito"));
    QCOMPARE(f.cuotasCredito().size(), 1);
    QCOMPARE(f.cuotasCredito().at(0).dias, 30);
}

void TstEmitirComprobanteForm::cuotasDiasTexto_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("dias"); // stored; 30 is the plan's first value, kept on a refusal
    QTest::addColumn<QString>("error");
    const QString limite = QStringLiteral("Los días no pueden superar 365.");
    const QString invalido = QStringLiteral("Días no válidos.");
    // The text and the stored days can differ: a refused text stays visible with its message,
    // while dias keeps the last good value.
    QTest::newRow("500 is refused, never sent as 365") << "500" << 30 << limite;
    QTest::newRow("366 is refused") << "366" << 30 << limite;
    QTest::newRow("365 is the limit") << "365" << 365 << "";
    QTest::newRow("0") << "0" << 0 << "";
    QTest::newRow("blanks around") << " 45 " << 45 << "";
    // Blank is an error and not zero, since zero days is a valid choice with a meaning of its own.
    QTest::newRow("blank") << "" << 30 << invalido;
    QTest::newRow("letters") << "9x" << 30 << invalido;
    QTest::newRow("negative") << "-4" << 30 << invalido;
    QTest::newRow("a fraction") << "12.5" << 30 << invalido;
}

void TstEmitirComprobanteForm::cuotasDiasTexto()
{
    QFETCH(QString, texto);
    QFETCH(int, dias);
    QFETCH(QString, error);
    EmitirComprobanteForm f = conLinea(QStringLiteral("1"), QStringLiteral("100"));
    f.onFormaPagoChanged(QStringLiteral("Credito"));
    f.setCuotaDiasTexto(0, texto);
    // Kept exactly as typed, the blanks in " 45 " included, so the field does not change under the
    // user's hands.
    QCOMPARE(f.cuotasCredito().at(0).diasTexto, texto);
    QCOMPARE(f.cuotasCredito().at(0).dias, dias);
    QCOMPARE(f.errorDiasCuota(0).value_or(QString()), error);
    // The step refuses with the field's text, so the stored days are never sent.
    QCOMPARE(f.validarPagoYDocumentos().value_or(QString()), error);
}

void TstEmitirComprobanteForm::cuotasDias()
{
    EmitirComprobanteForm f = conLinea(QStringLiteral("1"), QStringLiteral("100"));
    f.onFormaPagoChanged(QStringLiteral("Credito"));
    f.setNumeroCuotas(3);
    // Due days may not go down along the plan: 10 is raised to 30, the days of the instalment
    // before.
    f.setCuotaDiasTexto(1, QStringLiteral("10"));
    QCOMPARE(f.cuotasCredito().at(1).dias, 30);
    // Raising the first pushes the later ones up with it: the second goes from 30 to 120 and the
    // third from 90 to 120, in number and in text.
    f.setCuotaDiasTexto(0, QStringLiteral("120"));
    QCOMPARE(f.cuotasCredito().at(1).dias, 120);
    QCOMPARE(f.cuotasCredito().at(1).diasTexto, QStringLiteral("120"));
    QCOMPARE(f.cuotasCredito().at(2).dias, 120);
    QCOMPARE(f.cuotasCredito().at(0).diasTexto, QStringLiteral("120"));
    // Behind an instalment past the cap, the days hold at its value.
    f.setCuotaDias(0, 365);
    // The first three now stand at 365. The fourth is added 30 days after the third and lands on
    // 395, beyond what may be typed.
    f.setNumeroCuotas(5);
    QCOMPARE(f.cuotasCredito().at(3).dias, 395);
    // Ten days is below the instalment before, so it rises to that one's 395 and is not cut to
    // 365.
    f.setCuotaDias(4, 10);
    QCOMPARE(f.cuotasCredito().at(4).dias, 395);
    // Such an instalment reads past the limit: the step stops there too.
    QCOMPARE(f.errorDiasCuota(3).value_or(QString()), QStringLiteral("Los días no pueden superar 365."));
    // The third instalment is at 365, the limit itself, and passes.
    QCOMPARE(f.errorDiasCuota(2), std::nullopt);
}

void TstEmitirComprobanteForm::cuotasPayload()
{
    EmitirComprobanteForm f = conLinea(QStringLiteral("1"), QStringLiteral("1180"));
    f.onFormaPagoChanged(QStringLiteral("Credito"));
    // One instalment carries the whole total, and its 30 days become a date counted from the
    // emission date, 2026-03-10.
    QCOMPARE(f.cuotasCreditoPayload()->toJson(), QByteArray(R"([{"monto":1180,"fecha_pago":"2026-04-09"}])"));
    QCOMPARE(f.fechaUltimaCuotaIso().value_or(QString()), QStringLiteral("2026-04-09"));
    // Fixed amounts as typed, the balance to cents.
    f = conLinea(QStringLiteral("1"), QStringLiteral("100"));
    f.onFormaPagoChanged(QStringLiteral("Credito"));
    f.setNumeroCuotas(2);
    f.setCuotaMontoTexto(0, QStringLiteral("33,333"));
    QCOMPARE(dec(*f.cuotasCredito().at(0).monto), QStringLiteral("33333.00")); // a thousands group, not 33.333
    f.setCuotaMontoTexto(0, QStringLiteral("33.333"));
    // The fixed amount is sent as typed, 33.333. The rest is 100 - 33.333 = 66.667, rounded to
    // 66.67. The dates are 30 and 60 days after the emission.
    QCOMPARE(f.cuotasCreditoPayload()->toJson(),
             QByteArray(R"([{"monto":33.333,"fecha_pago":"2026-04-09"},{"monto":66.67,"fecha_pago":"2026-05-09"}])"));
    QCOMPARE(dec(f.saldoCuotasHasta(1)), QStringLiteral("66.67"));
    // No total: no list.
    f.setPrecioConIgv(0, QString());
    // With the price cleared the total is 0 and there is nothing to divide, so the list is left
    // out although credit is still chosen.
    QVERIFY(!f.cuotasCreditoPayload());
}

void TstEmitirComprobanteForm::pagoYDocumentos_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("cash, nothing on") << "contado" << "";
    QTest::newRow("credit without a total") << "creditoSinTotal" << "Para crédito el total debe ser mayor a 0 (revisá el detalle).";
    QTest::newRow("credit instalment unreadable") << "cuotaIlegible" << "Indicá el monto de la cuota 1.";
    // 1000 + 180 takes the whole 1180 and leaves nothing for the last instalment. Equality is
    // refused, not just an excess.
    QTest::newRow("fixed amounts equal the total") << "cuotasIgualTotal" << "La suma de cuotas fijas supera el total del comprobante.";
    // 1000 + 179.99 leaves 0.01 for the last instalment, the smallest balance in cents that still
    // works.
    QTest::newRow("fixed amounts below the total") << "cuotasBien" << "";
    QTest::newRow("guides on, none given") << "guiasVacias" << "Indicá al menos una guía o desactivá documentos relacionados.";
    QTest::newRow("observation on, blank") << "observacionVacia" << "Escribí la observación o desactivá esa opción.";
    QTest::newRow("detraction without account") << "sinCuenta" << "Configurá la cuenta detracciones (BN) en Empresa para emitir con detracción.";
    QTest::newRow("detraction percentage 0") << "pctCero" << "Indicá un porcentaje de detracción entre 0 y 100.";
    // The total is 0.10, above zero, but 4 % of it is 0.004, which rounds to 0. It is the rounded
    // amount that decides.
    QTest::newRow("detraction of a tiny total") << "totalChico" << "El total debe ser mayor a 0 para calcular la detracción.";
    QTest::newRow("transport route missing origin") << "sinOrigen" << "Seleccioná el ubigeo de origen para la detracción de transporte.";
    QTest::newRow("transport route missing origin place") << "sinLugarOrigen" << "Indicá el lugar de origen para la detracción de transporte.";
    QTest::newRow("transport route missing destination") << "sinDestino" << "Seleccioná el ubigeo de destino para la detracción de transporte.";
    QTest::newRow("transport route missing destination place") << "sinLugarDestino" << "Indicá el lugar de destino para la detracción de transporte.";
    // Other codes than the transport one leave out the four route checks, so the form passes with
    // no place given.
    QTest::newRow("code 037 needs no route") << "codigo037" << "";
    QTest::newRow("advanced check last") << "avanzado" << "cod_local debe tener 4 caracteres.";
    // Both the instalment and the guides are at fault here, and the payment is checked first.
    QTest::newRow("credit before guides") << "creditoYGuias" << "Indicá el monto de la cuota 1.";
}

void TstEmitirComprobanteForm::pagoYDocumentos()
{
    QFETCH(QString, caso);
    QFETCH(QString, mensaje);
    EmitirComprobanteForm f = conLinea(QStringLiteral("1"), caso == "totalChico" ? QStringLiteral("0.1") : QStringLiteral("1180"));
    const auto credito = [&f](int n) {
        f.onFormaPagoChanged(QStringLiteral("Credito"));
        f.setNumeroCuotas(n);
    };
    // Fills in the complete route, so a case can take out a single piece and be sure that its
    // message comes from that piece.
    const auto detraccion = [&f] {
        f.setConDetraccion(true);
        f.onUbigeoDetraccionChanged(QStringLiteral("150101"), true, lima());
        f.setLugarOrigenDet(QStringLiteral("Almacén"));
        f.onUbigeoDetraccionChanged(QStringLiteral("150103"), false, lima());
        f.setLugarDestinoDet(QStringLiteral("Puerto"));
    };
    if (caso == "creditoSinTotal") {
        credito(1);
        // The price is spoilt after credit was chosen, so the plan still exists while the total
        // has fallen to 0.
        f.setPrecioConIgv(0, QStringLiteral("x"));
    } else if (caso == "cuotaIlegible") {
        credito(2);
        // Both separators in one number make it unreadable, and the instalment counts as one
        // without an amount.
        f.setCuotaMontoTexto(0, QStringLiteral("1.250,5"));
    } else if (caso == "cuotasIgualTotal") {
        credito(3);
        f.setCuotaMontoTexto(0, QStringLiteral("1000"));
        f.setCuotaMontoTexto(1, QStringLiteral("180"));
    } else if (caso == "cuotasBien") {
        credito(3);
        f.setCuotaMontoTexto(0, QStringLiteral("1000"));
        f.setCuotaMontoTexto(1, QStringLiteral("179,99"));
    } else if (caso == "guiasVacias") {
        f.setConDocumentosRelacionados(true);
        // A guide number made of blanks counts as not given.
        f.setGuiaRemitente(QStringLiteral("  "));
    } else if (caso == "observacionVacia") {
        f.setConObservacion(true);
    } else if (caso == "sinCuenta") {
        // Empty catalogues overwrite the account that formaValida had loaded. Everything else for
        // the detraction is then filled in, so only the account is missing.
        f.aplicarCatalogos(EmitirComprobanteCatalogos{});
        detraccion();
    } else if (caso == "pctCero") {
        detraccion();
        f.setPctDetraccion(QStringLiteral("0"));
    } else if (caso == "totalChico") {
        detraccion();
    } else if (caso.startsWith(QLatin1String("sin"))) {
        // The earlier branches have already taken the other names that begin with "sin", so just
        // the four route cases arrive here.
        detraccion();
        if (caso == "sinOrigen")
            f.onUbigeoDetraccionChanged(QString(), true, std::nullopt);
        if (caso == "sinLugarOrigen")
            f.setLugarOrigenDet(QStringLiteral(" "));
        if (caso == "sinDestino")
            f.onUbigeoDetraccionChanged(QString(), false, std::nullopt);
        if (caso == "sinLugarDestino")
            f.setLugarDestinoDet(QString());
    } else if (caso == "codigo037") {
        // Doesn't use the helper above, because the point is that no route has been given.
        f.setConDetraccion(true);
        f.onCodigoDetraccionChanged(QStringLiteral("037"));
    } else if (caso == "avanzado") {
        f.avanzado().codLocal = QStringLiteral("001");
    } else if (caso == "creditoYGuias") {
        credito(2);
        f.setConDocumentosRelacionados(true);
    }
    QCOMPARE(f.validarPagoYDocumentos().value_or(QString()), mensaje);
    // Step 2 of the wizard has to give the same answer as the direct check, so the two can't drift
    // apart.
    QCOMPARE(f.validateWizardStep(2, kHoy).value_or(QString()), mensaje);
}

void TstEmitirComprobanteForm::detraccionMonto_data()
{
    QTest::addColumn<QString>("precio");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("porcentaje");
    QTest::addColumn<QString>("efectivo");
    QTest::addColumn<QString>("monto");
    // 4 % of 1180 is 47.2, and the amount is rounded to whole units: 47.
    QTest::newRow("1180 at 4 %: 47.2 down") << "1180" << "027" << "" << "4.00" << "47.00";
    QTest::newRow("1180 at 10 %") << "1180" << "021" << "" << "10.00" << "118.00";
    // 037 is 12 % (SUNAT's rate since April 2018): 141.60 rounds to 142.
    QTest::newRow("1180 at 037's 12 %") << "1180" << "037" << "" << "12.00" << "142.00";
    // 10 % of 75 is 7.5, and a half goes up to 8.
    QTest::newRow("7.5 rounds up") << "75" << "021" << "" << "10.00" << "8.00";
    // 10 % of 74.9 is 7.49. Rounding first to 7.5 and then to 8 would be wrong, so the amount must
    // be rounded in one go.
    QTest::newRow("7.49: only the first decimal counts") << "74.9" << "021" << "" << "10.00" << "7.00";
    QTest::newRow("decimal comma percentage") << "1000" << "027" << "1,5" << "1.50" << "15.00";
    QTest::newRow("150 falls back to the code") << "1180" << "027" << "150" << "4.00" << "47.00";
    // Reads as 1250 per cent, which is out of range like the 150 above, so the code's own rate is
    // used.
    QTest::newRow("thousands comma falls back") << "1180" << "027" << "1,250" << "4.00" << "47.00";
    QTest::newRow("negative falls back") << "1180" << "027" << "-2" << "4.00" << "47.00";
    QTest::newRow("letters fall back") << "1180" << "027" << "cuatro" << "4.00" << "47.00";
    // Zero is readable and within range, so it is respected and does not fall back. Refusing it is
    // left to validarPagoYDocumentos.
    QTest::newRow("0 stays 0") << "1180" << "027" << "0" << "0.00" << "0.00";
}

void TstEmitirComprobanteForm::detraccionMonto()
{
    QFETCH(QString, precio);
    QFETCH(QString, codigo);
    QFETCH(QString, porcentaje);
    QFETCH(QString, efectivo);
    QFETCH(QString, monto);
    EmitirComprobanteForm f = conLinea(QStringLiteral("1"), precio);
    // There is a total, but the detraction is still switched off, so the amount has to be zero.
    QCOMPARE(dec(f.montoDetraccion()), QStringLiteral("0.00")); // off
    f.setConDetraccion(true);
    // Must come before the percentage: choosing a code writes its own rate into the field and
    // would overwrite a typed one.
    f.onCodigoDetraccionChanged(codigo);
    // An empty column means that the rate brought by the code is left as it is.
    if (!porcentaje.isEmpty())
        f.setPctDetraccion(porcentaje);
    QCOMPARE(dec(f.porcentajeDetraccion()), efectivo);
    QCOMPARE(dec(f.montoDetraccion()), monto);
}

void TstEmitirComprobanteForm::detraccionCodigoYCuerpo()
{
    EmitirComprobanteForm f = conLinea(QStringLiteral("1"), QStringLiteral("1180"));
    // A new form already has the rate of code 027, which is also the code found in the body
    // further down.
    QCOMPARE(f.pctDetraccion(), QStringLiteral("4"));
    f.setConDetraccion(true);
    f.onUbigeoDetraccionChanged(QStringLiteral("150101"), true, lima());
    f.setLugarOrigenDet(QStringLiteral("Almacén"));
    QCOMPARE(EmitirComprobanteForm::textoUbicacionDetraccion(f.ubigeoOrigenDet(), f.codigoUbigeoOrigenDet(),
                                                             f.lugarOrigenDet()),
             QStringLiteral("150101 - Almacén"));
    // Without a code or a typed place the text falls back to the names of the pick; with both, as
    // above, they are used instead.
    QCOMPARE(EmitirComprobanteForm::textoUbicacionDetraccion(lima(), QString(), QString()),
             QStringLiteral("LIMA - LIMA - ATE"));
    // A code alone gives no text: without a pick the location counts as not chosen.
    QCOMPARE(EmitirComprobanteForm::textoUbicacionDetraccion(std::nullopt, QStringLiteral("150101"), QString()), QString());
    QCOMPARE(f.detraccionPayload()->toJson(),
             QByteArray(R"({"cod_bien":"027","cod_medio_pago":"001","cta_banco":"00-123-456789","porcentaje":4,"monto":47})"));
    // A typed rate does not survive a change of code: 7 gives way to the 12 of code 037.
    f.setPctDetraccion(QStringLiteral("7"));
    f.onCodigoDetraccionChanged(QStringLiteral("037"));
    QCOMPARE(f.pctDetraccion(), QStringLiteral("12"));
    // Leaving the transport code clears the route, so that places of an earlier choice are not
    // sent with goods that have none.
    QVERIFY(!f.ubigeoOrigenDet());
    QCOMPARE(f.codigoUbigeoOrigenDet() + f.lugarOrigenDet(), QString());
    f.onCodigoDetraccionChanged(QStringLiteral("021"));
    QVERIFY(!f.ubigeoOrigenDet());
    QCOMPARE(f.pctDetraccion(), QStringLiteral("10"));
    QCOMPARE(f.detraccionSpotSubtitle(), QStringLiteral("Cuenta detracciones: 00-123-456789"));
    // Loading catalogues without an account withdraws the earlier one. The body is then withheld
    // altogether, even though the detraction is still on.
    f.aplicarCatalogos(EmitirComprobanteCatalogos{});
    QCOMPARE(f.detraccionSpotSubtitle(), QStringLiteral("Sin cuenta detracciones — configúrala en Empresa"));
    QVERIFY(!f.detraccionPayload());
    // Guides: only the numbers given, the shipper's first; none while off.
    f.setGuiaTransportista(QStringLiteral(" V001-00000456 "));
    QVERIFY(!f.guiasPayload());
    f.setConDocumentosRelacionados(true);
    QCOMPARE(f.guiasPayload()->toJson(), QByteArray(R"([{"tipo_doc":"31","nro_doc":"V001-00000456"}])"));
    // Typed second but sent first: the order of the list is fixed by kind, 09 before 31, and not
    // by when the fields were filled.
    f.setGuiaRemitente(QStringLiteral("T001-1"));
    QCOMPARE(f.guiasPayload()->toJson(),
             QByteArray(R"([{"tipo_doc":"09","nro_doc":"T001-1"},{"tipo_doc":"31","nro_doc":"V001-00000456"}])"));
}

void TstEmitirComprobanteForm::avanzadoValidar_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("nothing on") << "nada" << "";
    QTest::newRow("perception with detraction") << "percepcionDetraccion" << "No podés combinar percepción con detracción en el mismo comprobante.";
    QTest::newRow("perception without base") << "percepcionSinBase" << "Indicá la base imponible de la percepción.";
    QTest::newRow("perception percentage above 100") << "percepcionPct" << "Indicá un porcentaje de percepción válido.";
    QTest::newRow("advance without number") << "anticipoSinNumero" << "Completá serie y correlativo del documento de anticipo.";
    QTest::newRow("advance amount unreadable") << "anticipoIlegible" << "Indicá el monto del anticipo.";
    // "1,180" reads as 1180, the same as the total given to the check, and an advance may cover
    // the whole voucher.
    QTest::newRow("advance equal to the total") << "anticipoIgual" << "";
    // The amount is 1180.002, over by less than a cent. It is compared as typed, since rounding it
    // first would let it through.
    QTest::newRow("advance above the total") << "anticipoMayor" << "El anticipo no puede superar el total del comprobante.";
    QTest::newRow("discount negative") << "descuentoNegativo" << "Indicá el monto del descuento global.";
    QTest::newRow("legend blank") << "leyendaVacia" << "Escribí el texto de la leyenda o desactivá esa opción.";
    // A number too large to be read as an amount gets the same message as a missing one.
    QTest::newRow("payment huge") << "pagoEnorme" << "Indicá el monto del pago al emitir.";
    QTest::newRow("establishment code of 3") << "local3" << "cod_local debe tener 4 caracteres.";
}

void TstEmitirComprobanteForm::avanzadoValidar()
{
    QFETCH(QString, caso);
    QFETCH(QString, mensaje);
    // The controller is used here without a form, so the test itself supplies what the form would:
    // whether a detraction applies, and the total.
    EmitirComprobanteAvanzadoController a;
    bool detraccion = false;
    if (caso == "percepcionDetraccion") {
        a.setConPercepcion(true);
        detraccion = true;
    } else if (caso == "percepcionSinBase") {
        a.setConPercepcion(true);
        a.basePercepcion = QStringLiteral("0");
    } else if (caso == "percepcionPct") {
        a.setConPercepcion(true);
        a.basePercepcion = QStringLiteral("1000");
        a.pctPercepcion = QStringLiteral("101");
    } else if (caso.startsWith(QLatin1String("anticipo"))) {
        a.conAnticipo = true;
        a.serieAnticipo = QStringLiteral("F001");
        // The series is filled in all the advance cases; a blank in the second half of the number
        // is enough to call it incomplete.
        a.correlativoAnticipo = caso == "anticipoSinNumero" ? QStringLiteral(" ") : QStringLiteral("12");
        a.montoAnticipo = caso == "anticipoIlegible" ? QStringLiteral("1.180,00")
                          : caso == "anticipoMayor" ? QStringLiteral("1180.002")
                                                    : QStringLiteral("1,180");
    } else if (caso == "descuentoNegativo") {
        a.conDescuentoGlobal = true;
        a.montoDescuento = QStringLiteral("-5");
    } else if (caso == "leyendaVacia") {
        a.conLeyenda = true;
        a.textoLeyenda = QStringLiteral("  ");
    } else if (caso == "pagoEnorme") {
        a.conPagoAlEmitir = true;
        a.montoPago = QStringLiteral("900000000000000");
    } else if (caso == "local3") {
        a.codLocal = QStringLiteral("001");
    }
    // An unset optional becomes an empty text, as in the rows where nothing is wrong. The total of
    // 1180 is what the advance is measured against.
    QCOMPARE(a.validar(detraccion, Decimal::fromInteger(1180)).value_or(QString()), mensaje);
}

void TstEmitirComprobanteForm::avanzadoExtras()
{
    EmitirComprobanteAvanzadoController a;
    // With nothing switched on there are no entries at all, so a plain voucher's body gets no
    // empty keys.
    QVERIFY(a.extrasPayload(false).isEmpty());
    a.codLocal = QStringLiteral(" 0001 ");
    a.setConPercepcion(true);
    a.basePercepcion = QStringLiteral("1,000");
    // Choosing a regime brings its own rate, 0.5 for "03", in place of what the field had.
    a.setRegimenPercepcion(QStringLiteral("03"));
    QCOMPARE(a.pctPercepcion, QStringLiteral("0.5"));
    a.basePercepcion = QStringLiteral("250");
    a.conDescuentoGlobal = true;
    a.montoDescuento = QStringLiteral("10,5");
    // A discount base of zero counts as not given, and the body below has no "base" in its
    // discount.
    a.baseDescuento = QStringLiteral("0");
    a.conPagoAlEmitir = true;
    a.metodoPago = QStringLiteral("Yape/Plin");
    a.montoPago = QStringLiteral("100");
    // A reference made of blanks is left out of the payment instead of being sent empty.
    a.referenciaPago = QStringLiteral("   ");
    a.conLeyenda = true;
    a.textoLeyenda = QStringLiteral(" Gracias ");
    // Keeps the keys in the order they were inserted, so the comparison of texts also fixes the
    // order of the extras.
    OrderedJsonObject body;
    for (const auto &[k, v] : a.extrasPayload(false))
        body.insert(k, v);
    // The perception is 0.5 % of 250, that is 1.25. Texts such as the establishment code and the
    // legend are sent trimmed, and the discount appears both in its list and as a total.
    QCOMPARE(body.toJson(),
             QByteArray(R"({"cod_local":"0001","percepcion":{"cod_regimen":"03","porcentaje":0.5,"base":250,"monto":1.25},)"
                        R"("descuentos_globales":[{"cod_tipo":"02","monto":10.5}],"total_descuentos":10.5,)"
                        R"("leyendas":[{"code":"1000","value":"Gracias"}],"pagos":[{"metodo":"Yape/Plin","monto":100}]})"));
    // Detraction drops the perception entirely.
    OrderedJsonObject conDetraccion;
    // The flag says that a detraction applies. The perception is still switched on in the
    // controller and must be left out all the same.
    for (const auto &[k, v] : a.extrasPayload(true))
        conDetraccion.insert(k, v);
    QVERIFY(!conDetraccion.contains(QStringLiteral("percepcion")));
    a.setRegimenPercepcion(QStringLiteral("02"));
    QCOMPARE(a.pctPercepcion, QStringLiteral("1"));
    a.setRegimenPercepcion(QStringLiteral("01"));
    a.basePercepcion = QStringLiteral("1000");
    // Regime "01" charges 2 %: 2 % of 1000 is 20.
    QCOMPARE(dec(a.montoPercepcion()), QStringLiteral("20.00"));
    a.pctPercepcion = QStringLiteral("x"); // unreadable: the regime's own
    QCOMPARE(dec(a.montoPercepcion()), QStringLiteral("20.00"));
    a.conAnticipo = true;
    a.tipoDocAnticipo = QStringLiteral("03");
    a.serieAnticipo = QStringLiteral(" B001 ");
    a.correlativoAnticipo = QStringLiteral("7");
    a.montoAnticipo = QStringLiteral("50");
    OrderedJsonObject anticipo;
    // The options set earlier are still on, so only the keys about the advance are picked out. The
    // test takes both the list and its total.
    for (const auto &[k, v] : a.extrasPayload(false))
        if (k.contains(QLatin1String("anticipo")))
            anticipo.insert(k, v);
    // The number of the advance stays a text, "7", while its amount is sent as a number; blanks
    // around the series are removed.
    QCOMPARE(anticipo.toJson(), QByteArray(R"({"anticipos":[{"tipo_doc":"03","serie":"B001","correlativo":"7","monto":50}],"total_anticipos":50})"));
}

void TstEmitirComprobanteForm::avanzadoOperacionYVencimiento()
{
    EmitirComprobanteAvanzadoController a;
    QCOMPARE(a.tipoOperacion(false), QStringLiteral("0101"));
    a.tipoOperacionElegida = QStringLiteral("0201");
    // The user's choice holds as long as neither a perception nor a detraction forces a code of
    // its own.
    QCOMPARE(a.tipoOperacion(false), QStringLiteral("0201"));
    a.setConPercepcion(true);
    // Perception wins over the chosen 0201, and a detraction, passed as true in the next check,
    // wins over perception.
    QCOMPARE(a.tipoOperacion(false), QStringLiteral("2001"));
    QCOMPARE(a.tipoOperacion(true), QStringLiteral("1001"));
    // A choice made of blanks counts as none. With perception off again the code returns to 0101.
    a.tipoOperacionElegida = QStringLiteral("  ");
    a.conPercepcion = false;
    QCOMPARE(a.tipoOperacion(false), QStringLiteral("0101"));
    // The flag decides whether the last instalment's date may serve as due date. Here it may not,
    // so there is none, although a date was given.
    QCOMPARE(a.fechaVencimientoIso(QStringLiteral("2026-04-09"), false), std::nullopt);
    QCOMPARE(a.fechaVencimientoIso(QStringLiteral("2026-04-09"), true), std::optional<QString>("2026-04-09"));
    // Switching the option on proposes today, since no date has been set yet.
    a.setConFechaVencimiento(true, kHoy);
    QCOMPARE(a.fechaVencimientoIso(std::nullopt, false), std::optional<QString>("2026-03-10"));
    a.fechaVencimiento = QDate(2026, 5, 2);
    a.setConFechaVencimiento(false, kHoy);
    a.setConFechaVencimiento(true, kHoy); // a date already set stays
    // A date of the user's own goes before the last instalment's, even when that one would be
    // allowed.
    QCOMPARE(a.fechaVencimientoIso(QStringLiteral("2026-04-09"), true), std::optional<QString>("2026-05-02"));
}

void TstEmitirComprobanteForm::preflight_data()
{
    // These bodies are written by hand and not built by the form, because they hold faults that
    // the form's own steps would stop.
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<bool>("factura");
    QTest::addColumn<QStringList>("esperado");

    // The order counts too: findings are compared as a list, so the preflight has to report the
    // series, the client and the items in this sequence.
    const QStringList vacioBoleta{"B serie: Falta la serie del comprobante.",
                                  "A cliente.razon_social: Falta la razón social / nombre del cliente.",
                                  "C items: Debe haber al menos un ítem."};
    QStringList vacioFactura = vacioBoleta;
    // Goes in at index 2, after the missing name and before the items. Only a factura insists on a
    // client with RUC.
    vacioFactura.insert(2, "A cliente.tipo_doc: La factura requiere cliente con RUC (tipo 6).");
    QTest::newRow("vacío factura") << QJsonObject() << true << vacioFactura;
    QTest::newRow("vacío boleta") << QJsonObject() << false << vacioBoleta;
    QTest::newRow("válido") << cuerpoValido({}) << true << QStringList();
    QTest::newRow("factura serie B001") << cuerpoValido({{"serie", "B001"}}) << true
                                        << QStringList{"B serie: Serie de factura inválida (esperado F### o ####)."};
    // Blanks around the series are ignored, and four digits are accepted as a series as well as a
    // letter with three characters.
    QTest::newRow("factura serie 0001") << cuerpoValido({{"serie", " 0001 "}}) << true << QStringList();
    // Just the length is reported. The shape of the series is not judged as well, so one slip
    // gives one finding.
    QTest::newRow("serie de 3") << cuerpoValido({{"serie", "F01"}}) << true
                                << QStringList{"B serie: La serie debe tener 4 caracteres."};
    // The client is changed to one with DNI at the same time, which leaves the series as the only
    // fault for a boleta.
    QTest::newRow("boleta serie F001")
        << cuerpoValido({{"serie", "F001"}, {"cliente", json(R"({"tipo_doc":"1","num_doc":"45678912","razon_social":"Ana"})")}})
        << false << QStringList{"B serie: Serie de boleta inválida (esperado B### o ####)."};
    QTest::newRow("DNI de 7")
        << cuerpoValido({{"serie", "B001"}, {"cliente", json(R"({"tipo_doc":"1","num_doc":"4567891","razon_social":"Ana"})")}})
        << false << QStringList{"A cliente.num_doc: El DNI debe tener exactamente 8 dígitos."};
    // Eleven digits, so the length is right and the prefix is what fails.
    QTest::newRow("RUC 30")
        << cuerpoValido({{"cliente", json(R"({"tipo_doc":"6","num_doc":"30100000001","razon_social":"X"})")}}) << true
        << QStringList{"A cliente.num_doc: El RUC no tiene prefijo válido (10, 15, 17, 20)."};
    // Also begins with 30, but the length is reported alone: the prefix is not looked at until
    // there are eleven digits.
    QTest::newRow("RUC de 10")
        << cuerpoValido({{"cliente", json(R"({"tipo_doc":"6","num_doc":"3010000000","razon_social":"X"})")}}) << true
        << QStringList{"A cliente.num_doc: El RUC debe tener exactamente 11 dígitos."};
    // Two digits of prefix and nine more make eleven. Prefix 20 is missing here because the valid
    // row already has it.
    for (const char *prefijo : {"10", "15", "17"})
        QTest::newRow(qPrintable(QStringLiteral("RUC %1").arg(QLatin1String(prefijo))))
            << cuerpoValido({{"cliente", QJsonObject{{"tipo_doc", "6"}, {"num_doc", QLatin1String(prefijo) + QStringLiteral("100000001")},
                                                     {"razon_social", "X"}}}})
            << true << QStringList();
    // The first item has a price of 0 and raises nothing, while the second has no price at all and
    // does: absent and zero are different. Unit codes must be in capitals here, so "kgm" is
    // refused.
    QTest::newRow("ítem: sus cuatro en orden")
        << cuerpoValido({{"items", json(R"({"a":[{"descripcion":"Flete","unidad":"ZZ","cantidad":1,"precio_unitario":0},)"
                                        R"({"descripcion":"","unidad":"kgm","cantidad":0}]})").value("a")}})
        << true
        << QStringList{"C items[1].descripcion: Ítem 2: falta descripción.",
                       "C items[1].unidad: Ítem 2: unidad \"kgm\" no válida SUNAT.",
                       "C items[1].cantidad: Ítem 2: cantidad debe ser > 0.",
                       "C items[1].precio_unitario: Ítem 2: falta precio unitario."};
    // One character over the limit of 500, with the rest of the item valid.
    QTest::newRow("descripción de 501")
        << cuerpoValido({{"items", QJsonArray{QJsonObject{{"descripcion", QString(501, QLatin1Char('d'))}, {"unidad", "NIU"},
                                                          {"cantidad", 2}, {"precio_unitario", 5}}}}})
        << true << QStringList{"C items[0].descripcion: Ítem 1: descripción > 500 caracteres."};
    QTest::newRow("crédito sin cuotas") << cuerpoValido({{"forma_pago", "Credito"}}) << true
                                        << QStringList{"D cuotas: Crédito sin cuotas en el payload."};
    // The field counts from 0 and the message from 1, so cuotas[1] is shown to the user as
    // instalment 2.
    QTest::newRow("cuota en 0")
        << cuerpoValido({{"forma_pago", "Credito"}, {"cuotas", json(R"({"a":[{"monto":50},{"monto":0}]})").value("a")}})
        << true << QStringList{"D cuotas[1].monto: Cuota 2: monto debe ser > 0."};
    // The account has 21 characters, one too many. The perception is complete, so the only thing
    // said about it is that it can't go with a detraction.
    QTest::newRow("detracción vacía y percepción")
        << cuerpoValido({{"detraccion", json(R"({"cta_banco":"123456789012345678901","porcentaje":0})")},
                         {"percepcion", json(R"({"cod_regimen":"01","porcentaje":2,"base":100,"monto":2})")}})
        << true
        << QStringList{"E detraccion.cod_bien: Falta código de bien detracción (cat. 54).",
                       "E detraccion.porcentaje: Porcentaje detracción inválido.",
                       "E detraccion.cta_banco: Cuenta BN supera 20 caracteres.",
                       "E detraccion.monto: Falta monto detracción.",
                       "F percepcion: Percepción y detracción no pueden ir juntas."};
    QTest::newRow("percepción incompleta")
        << cuerpoValido({{"percepcion", json(R"({"porcentaje":101,"base":0})")}}) << true
        << QStringList{"F percepcion.cod_regimen: Falta régimen de percepción (cat. 22).",
                       "F percepcion.porcentaje: Porcentaje de percepción inválido.",
                       "F percepcion.base: Falta base imponible de percepción.",
                       "F percepcion.monto: Falta monto de percepción."};
    // The first payment is valid and yields no finding, which shows that the second is reported by
    // its own position. A series of one blank counts as missing.
    QTest::newRow("anticipo, pago y leyenda")
        << cuerpoValido({{"anticipos", json(R"({"a":[{"serie":" ","correlativo":"","monto":0}]})").value("a")},
                         {"pagos", json(R"({"a":[{"metodo":"Yape","monto":5},{"metodo":"","monto":-1}]})").value("a")},
                         {"leyendas", json(R"({"a":[{"value":""}]})").value("a")}})
        << true
        << QStringList{"F anticipos[0].serie: Anticipo 1: falta serie.",
                       "F anticipos[0].correlativo: Anticipo 1: falta correlativo.",
                       "F anticipos[0].monto: Anticipo 1: monto debe ser > 0.",
                       "F pagos[1].metodo: Pago 2: falta método.", "F pagos[1].monto: Pago 2: monto debe ser > 0.",
                       "F leyendas[0].value: Leyenda 1: falta texto."};
    // Exactly 500 characters pass; the next row has one more and its message states the length
    // found.
    QTest::newRow("observación de 500") << cuerpoValido({{"observacion", QString(500, QLatin1Char('o'))}}) << true
                                        << QStringList();
    QTest::newRow("observación de 501") << cuerpoValido({{"observacion", QString(501, QLatin1Char('o'))}}) << true
                                        << QStringList{"F observacion: Observación supera 500 caracteres (501)."};
    QTest::newRow("cod_local de 3") << cuerpoValido({{"cod_local", "001"}}) << true
                                    << QStringList{"F cod_local: cod_local debe tener 4 caracteres."};
}

void TstEmitirComprobanteForm::preflight()
{
    QFETCH(QJsonObject, body);
    QFETCH(bool, factura);
    QFETCH(QStringList, esperado);
    QCOMPARE(resumen(EmitirComprobantePreflight::analyze(body, factura ? FactDocumentType::factura
                                                                       : FactDocumentType::boleta)),
             esperado);
}

void TstEmitirComprobanteForm::payload_data()
{
    QTest::addColumn<int>("caso");
    QTest::addColumn<QByteArray>("esperado");

    const QByteArray cabecera = R"({"serie":"F001","fecha_emision":"2026-03-10",)";
    // Has no "direccion" key: an address left empty is omitted from the body. Case 3, which has
    // one, writes its own client.
    const QByteArray cliente = R"("cliente":{"tipo_doc":"6","num_doc":"20100000001","razon_social":"Cliente SAC"},)";
    // The form's first line stays blank and is left out without leaving a gap, so the second line
    // is sent with codigo "1". Its unit value is 118 / 1.18 = 100.
    QTest::newRow("coma decimal, línea vacía sin número")
        << 0
        << cabecera + R"("tipo_moneda":"PEN","tipo_operacion":"0101","forma_pago":"Contado",)" + cliente
               + R"("items":[{"codigo":"1","descripcion":"Flete","unidad":"ZZ","cantidad":2.5,"mto_valor_unitario":100,)"
                 R"("precio_unitario":118,"tip_afe_igv":"10","porcentaje_igv":18}],"enviar_automatico":true})";
    // 1250 / 1.18 is sent with twelve decimals, far more than the four the form's totals keep.
    QTest::newRow("miles con coma")
        << 1
        << cabecera + R"("tipo_moneda":"PEN","tipo_operacion":"0101","forma_pago":"Contado",)" + cliente
               + R"("items":[{"codigo":"1","descripcion":"Estiba","unidad":"ZZ","cantidad":1,)"
                 R"("mto_valor_unitario":1059.322033898305,"precio_unitario":1250,"tip_afe_igv":"10","porcentaje_igv":18}],)"
                 R"("enviar_automatico":true})";
    // Nobody sets a due date in this case. On credit it is taken from the last instalment, 30 days
    // after the emission.
    QTest::newRow("crédito: vencimiento de la última cuota")
        << 2
        << cabecera + R"("fecha_vencimiento":"2026-04-09","tipo_moneda":"PEN","tipo_operacion":"0101","forma_pago":"Credito",)"
               + R"("cuotas":[{"monto":118,"fecha_pago":"2026-04-09"}],)" + cliente
               + R"("items":[{"codigo":"1","descripcion":"Flete","unidad":"ZZ","cantidad":1,"mto_valor_unitario":100,)"
                 R"("precio_unitario":118,"tip_afe_igv":"10","porcentaje_igv":18}],"enviar_automatico":true})";
    // The detraction turns the operation into 1001 and adds a route line below the user's text.
    // The destination was not given and shows as a dash: building the body does not validate the
    // form.
    QTest::newRow("cliente con dirección, una línea de ruta")
        << 3
        << cabecera + R"("tipo_moneda":"PEN","tipo_operacion":"1001","forma_pago":"Contado",)"
               + R"("cliente":{"tipo_doc":"6","num_doc":"20100000001","razon_social":"Cliente SAC","direccion":"Av. Sol 1"},)"
               + R"("items":[{"codigo":"1","descripcion":"Flete","unidad":"ZZ","cantidad":1,"mto_valor_unitario":1000,)"
                 R"("precio_unitario":1180,"tip_afe_igv":"10","porcentaje_igv":18}],)"
                 R"("detraccion":{"cod_bien":"027","cod_medio_pago":"001","cta_banco":"00-123-456789","porcentaje":4,"monto":47},)"
                 R"("observacion":"Carga frágil\nOrigen: 150101 - Almacén | Destino: —","enviar_automatico":true})";
    // The observation already has "Origen:" and "Destino:", so the form's own route, with a
    // different origin, is not added after it.
    QTest::newRow("la observación ya trae la ruta")
        << 4
        << cabecera + R"("tipo_moneda":"PEN","tipo_operacion":"1001","forma_pago":"Contado",)" + cliente
               + R"("items":[{"codigo":"1","descripcion":"Flete","unidad":"ZZ","cantidad":1,"mto_valor_unitario":1000,)"
                 R"("precio_unitario":1180,"tip_afe_igv":"10","porcentaje_igv":18}],)"
                 R"("detraccion":{"cod_bien":"027","cod_medio_pago":"001","cta_banco":"00-123-456789","porcentaje":4,"monto":47},)"
                 R"("observacion":"Origen: Lima Destino: Ica","enviar_automatico":true})";
}

void TstEmitirComprobanteForm::payload()
{
    QFETCH(int, caso);
    QFETCH(QByteArray, esperado);
    EmitirComprobanteForm f = formaValida();
    switch (caso) {
    case 0:
        f.agregarLinea();
        f.setDescripcion(1, QStringLiteral(" Flete "));
        f.setCantidad(1, QStringLiteral("2,5"));
        f.setPrecioConIgv(1, QStringLiteral("118"));
        break;
    case 1:
        f.setDescripcion(0, QStringLiteral("Estiba"));
        f.setPrecioConIgv(0, QStringLiteral("1,250"));
        break;
    case 2:
        f.setDescripcion(0, QStringLiteral("Flete"));
        f.setPrecioConIgv(0, QStringLiteral("118"));
        f.onFormaPagoChanged(QStringLiteral("Credito"));
        break;
    // Both cases share the same detraction and differ in the address and in the observation, which
    // is what decides whether the route is added.
    case 3:
    case 4:
        f.setDescripcion(0, QStringLiteral("Flete"));
        f.setPrecioConIgv(0, QStringLiteral("1180"));
        if (caso == 3)
            f.setDireccionCliente(QStringLiteral(" Av. Sol 1 "));
        f.setConDetraccion(true);
        f.onUbigeoDetraccionChanged(QStringLiteral("150101"), true, lima());
        f.setLugarOrigenDet(QStringLiteral("Almacén"));
        f.setConObservacion(true);
        f.setObservacion(caso == 3 ? QStringLiteral(" Carga frágil ") : QStringLiteral("Origen: Lima Destino: Ica"));
        break;
    }
    // Compared as text, so the order of the keys and the way numbers are written count as well as
    // the values.
    QCOMPARE(f.buildPayloadV1().toJson(), esperado);
    // What the wizard sends passes the preflight.
    QCOMPARE(resumen(EmitirComprobantePreflight::analyze(QJsonDocument::fromJson(esperado).object(), f.tipo())),
             QStringList());
}

void TstEmitirComprobanteForm::previewParametros_data()
{
    QTest::addColumn<QString>("adelanto");
    QTest::addColumn<QByteArray>("cuerpo");
    QTest::newRow("coma decimal") << QStringLiteral("1,5") << QByteArray(R"({"adelanto":1.5})");
    QTest::newRow("miles con coma") << QStringLiteral("1,250") << QByteArray(R"({"adelanto":1250})");
    // With both separators the advance can't be read. It is then left out, exactly as when blank,
    // and no wrong amount is sent.
    QTest::newRow("punto y coma") << QStringLiteral("1.234,50") << QByteArray("{}");
    QTest::newRow("en blanco") << QStringLiteral("  ") << QByteArray("{}");
}

void TstEmitirComprobanteForm::previewParametros()
{
    QFETCH(QString, adelanto);
    QFETCH(QByteArray, cuerpo);
    PrevisualizarFacturaForm f(9);
    // Written straight into the field, as no setter stands in between; the text is read when
    // parametros() is called.
    f.adelantoTexto = adelanto;
    QCOMPARE(f.parametros().toBody().toJson(), cuerpo);
}

void TstEmitirComprobanteForm::previewGeneraciones()
{
    PrevisualizarFacturaForm f(9);
    // The number returned identifies this request. It has to come back with the answer, so that
    // late answers can be told from the newest one.
    const int primera = f.iniciarPreparacion(false);
    QVERIFY(f.cargando());
    f.idModelo = 5;
    const int segunda = f.iniciarPreparacion(false);
    QVERIFY(f.preparando());
    // While an answer is pending the voucher on screen may not match the chosen options, so
    // issuing is blocked.
    QVERIFY(!f.puedeEmitir());
    // The newest answer is applied; the late older one changes nothing.
    QVERIFY(f.aplicarPreparacion(segunda, FacturaPreensamblada::fromJson(json(R"({"_id_modelo_usado":5,"_adelanto_monto":20})")),
                                 false, false));
    // Still preparing although the newest answer is in, because the first request has not come
    // back yet.
    QVERIFY(f.preparando());
    // The late answer must be handed in too: its model 3 is ignored, but its arrival ends the
    // preparing state, and only then can the voucher be issued.
    QVERIFY(!f.aplicarPreparacion(primera, FacturaPreensamblada::fromJson(json(R"({"_id_modelo_usado":3})")), false, false));
    QCOMPARE(f.idModelo, std::optional<qint64>(5));
    QCOMPARE(f.adelantoTexto, QStringLiteral("20.00"));
    QVERIFY(!f.preparando());
    QVERIFY(f.puedeEmitir());
    // Records the parameters behind the voucher on display, here with model 5, the one the newest
    // answer names.
    QCOMPARE(f.parametrosMostrados().idModelo, std::optional<qint64>(5));
    // A silent failure keeps the voucher and words a toast; a stale one says nothing.
    const int tercera = f.iniciarPreparacion(true);
    const int cuarta = f.iniciarPreparacion(true);
    // The fourth request has already replaced the third, so the failure of the third has no
    // message for the user.
    QCOMPARE(f.fallarPreparacion(tercera, QStringLiteral("x"), true), std::nullopt);
    QCOMPARE(f.fallarPreparacion(cuarta, QStringLiteral("sin red"), true),
             std::optional<QString>(QStringLiteral("No se pudo actualizar la vista: sin red")));
    // The earlier voucher stays on display and no error is stored: a failed refresh must not blank
    // a view that was good.
    QVERIFY(f.factura());
    QVERIFY(!f.error());
    // A template falls back to the first available one; the focused advance stays.
    PrevisualizarFacturaForm g(9);
    g.adelantoTexto = QStringLiteral("7");
    // The answer proposes an advance of 30 and names no used model. The last argument says that
    // the user is in the advance field, so the typed 7 is kept.
    QVERIFY(g.aplicarPreparacion(g.iniciarPreparacion(false),
                                 FacturaPreensamblada::fromJson(json(R"({"_modelos_disponibles":[{"id_modelo":4},{"id_modelo":8}],"_adelanto_monto":30})")),
                                 false, true));
    QCOMPARE(g.idModelo, std::optional<qint64>(4));
    QCOMPARE(g.adelantoTexto, QStringLiteral("7"));
}

void TstEmitirComprobanteForm::previewRequeridos()
{
    PrevisualizarFacturaForm f(9);
    const QJsonObject factura = json(
        R"({"_campos_requeridos_emision":[{"campo":"numero_cuotas","label":"Cuotas","requerido":true,"valor_actual":0},)"
        R"({"campo":"cuota_1_monto","label":"Monto cuota 1","requerido":true,"valor_actual":null},)"
        R"({"campo":"cuota_1_fecha","label":"Fecha cuota 1","requerido":"true"}]})");
    f.aplicarPreparacion(f.iniciarPreparacion(false), FacturaPreensamblada::fromJson(factura), false, false);
    // valor_actual fills the form's own field, so the user starts from what the service already
    // has.
    QCOMPARE(f.numeroCuotas, std::optional<int>(0));
    // Zero instalments counts as not filled in. Two required fields are missing at this point, and
    // the first in the service's order is the one named.
    QCOMPARE(f.faltaRequerido(), std::optional<QString>(QStringLiteral("Completa: Cuotas")));
    f.numeroCuotas = 2;
    // A text that can't be read as an amount leaves the field missing, even though something was
    // typed.
    f.cuota1MontoTexto = QStringLiteral("1.234,50");
    QCOMPARE(f.faltaRequerido(), std::optional<QString>(QStringLiteral("Completa: Monto cuota 1")));
    f.cuota1MontoTexto = QStringLiteral("1,5");
    // "requerido" as a text is not required.
    QCOMPARE(f.faltaRequerido(), std::nullopt);
    QCOMPARE(f.parametros().cuota1Monto->toString(), QStringLiteral("1.50"));
}

void TstEmitirComprobanteForm::previewLectores()
{
    using F = PrevisualizarFacturaForm;
    // Id as a text in "data", no number anywhere.
    const QJsonObject sinRegistro = F::registroLocal(json(R"({"ok":true,"data":{"id":"77"}})"));
    // The id arrives as text inside "data" and is still read as a number. No voucher number is
    // made up from it when there is none.
    QCOMPARE(F::externalIdDesdeRegistro(sinRegistro), std::optional<qint64>(77));
    QCOMPARE(F::numeroDeRegistro(sinRegistro), std::nullopt);
    // With an empty number the series alone is returned, without a trailing hyphen.
    QCOMPARE(F::numeroDeRegistro(json(R"({"serie":"F001","numero":""})")), std::optional<QString>(QStringLiteral("F001")));
    QCOMPARE(F::numeroDeRegistro(json(R"({"numero_completo":" F001-9 "})")), std::optional<QString>(QStringLiteral("F001-9")));
    // The inner record has neither id nor number, while the outer answer has both; the checks
    // below expect them to be readable from the result all the same.
    const QJsonObject conRegistro = F::registroLocal(
        json(R"({"ok":true,"id":5,"numero_completo":"F001-5","registro_local":{"tipo_doc":"03","bridge":{"estado_sunat":" "},"comprobante":{"estado":"ACEPTADO"}}})"));
    QCOMPARE(F::externalIdDesdeRegistro(conRegistro), std::optional<qint64>(5));
    QCOMPARE(F::numeroDeRegistro(conRegistro), std::optional<QString>(QStringLiteral("F001-5")));
    // The record's own code, 03, goes before the "01" passed as fallback.
    QCOMPARE(F::tipoDesdeRegistro(conRegistro, QStringLiteral("01")), std::optional<FactDocumentType>(FactDocumentType::boleta));
    // The bridge state is blank, so it is skipped and the voucher's own state is used.
    QCOMPARE(F::estadoDesdeRegistro(conRegistro), std::optional<QString>(QStringLiteral("ACEPTADO")));
    // An unknown code in the record gives a factura, and the fallback "03" is not consulted.
    // Without a record, as in the next check, an unknown fallback gives no type.
    QCOMPARE(F::tipoDesdeRegistro(json(R"({"tipo_doc":"99"})"), QStringLiteral("03")),
             std::optional<FactDocumentType>(FactDocumentType::factura));
    QCOMPARE(F::tipoDesdeRegistro(QJsonValue(), QStringLiteral("99")), std::nullopt);
    // The readers take any JSON value. A bare text or number is not a record, so they answer with
    // nothing instead of reading it as an id or a state.
    QCOMPARE(F::externalIdDesdeRegistro(QJsonValue(QStringLiteral("5"))), std::nullopt);
    QCOMPARE(F::estadoDesdeRegistro(QJsonValue(3)), std::nullopt);
    QCOMPARE(F::asStringKeyedMap(QJsonValue(QStringLiteral("x"))), QJsonObject());
}

void TstEmitirComprobanteForm::previewErrores_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");
    // Three layers are taken off in turn: the exception prefix, the status code in brackets and
    // the surrounding quotes.
    QTest::newRow("código y comillas") << QStringLiteral("Exception: [422] \"El cliente no tiene modelo\"")
                                       << QStringLiteral("El cliente no tiene modelo");
    // The prefix is recognised in any case and with blanks around it.
    QTest::newRow("excepción en minúsculas") << QStringLiteral("  exception:   Sin red ") << QStringLiteral("Sin red");
    // A lone quote is both the first and the last character. It is not a pair, so it has to stay.
    QTest::newRow("una comilla") << QStringLiteral("\"") << QStringLiteral("\"");
    // Once the prefix and the code are gone nothing remains, and the user gets a general sentence
    // instead of an empty message.
    QTest::newRow("vacío") << QStringLiteral("Exception: [500] ")
                           << QStringLiteral("Ocurrió un problema al preparar el comprobante.");
}

void TstEmitirComprobanteForm::previewErrores()
{
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    QCOMPARE(PrevisualizarFacturaForm::humanizarErrorApi(texto), esperado);
}

void TstEmitirComprobanteForm::emisionSegunSunat_data()
{
    QTest::addColumn<int>("fin");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<bool>("rechazado");
    QTest::addColumn<bool>("aceptado");
    // The enum travels through the table as an int, which Qt's data columns take without a type
    // declaration, and is turned back in the test.
    const int emitido = int(IssueEnd::issued);
    QTest::newRow("aceptado") << emitido << "ACEPTADO" << false << true;
    // The state is compared without regard to case: "Rechazado" here and "ACEPTADO" above are both
    // recognised.
    QTest::newRow("rechazado") << emitido << "Rechazado" << true << false;
    // Neither accepted nor rejected: the voucher is issued and its outcome still open. Code using
    // these two answers has to allow for both being false.
    QTest::newRow("en camino") << emitido << "enviado" << false << false;
    QTest::newRow("sin estado") << emitido << "" << false << false;
    // The state counts only for an issued voucher. When the issue was refused or its end is
    // unknown, both answers are false, whatever the text says.
    QTest::newRow("no emitido, aunque diga rechazado") << int(IssueEnd::refused) << "rechazado" << false << false;
    QTest::newRow("sin confirmar") << int(IssueEnd::unknown) << "aceptado" << false << false;
}

void TstEmitirComprobanteForm::emisionSegunSunat()
{
    QFETCH(int, fin);
    QFETCH(QString, estado);
    QFETCH(bool, rechazado);
    QFETCH(bool, aceptado);
    EmisionComprobante e;
    e.fin = IssueEnd(fin);
    e.estado = estado;
    QCOMPARE(e.rechazadoPorSunat(), rechazado);
    QCOMPARE(e.aceptadoPorSunat(), aceptado);
}

KORVAN_TEST_MAIN(TstEmitirComprobanteForm)

} // namespace tst_emitir_comprobante_form

#include "tst_emitir_comprobante_form.moc"
