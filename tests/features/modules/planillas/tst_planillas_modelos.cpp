/*
 * Checks how the payroll records read JSON, which request bodies they write and how contract kinds
 * turn into families and labels. No service is called: inputs are literals, mostly parsed by obj,
 * and amounts are compared as Decimal values. Each slot ending in _data fills a table, and the
 * slot of the same base name runs once per row, fetching cells by column name and type, so both
 * halves must change together. No state passes from one slot to another.
 */
#include "core/api/api_client.h"
#include "features/modules/planillas/models/modalidades_laborales.h"
#include "features/modules/planillas/models/planillas_modelos.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

#include <functional>

namespace tst_planillas_modelos {

namespace {

// A literal that does not parse raises nothing here: fromJson gives a null document and object()
// turns that into an empty object. A typo in a test's JSON therefore shows up as missing keys, not
// as a parse error.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The parse result is dereferenced without a check, so the text must be a readable number. The
// callers pass fixed literals such as "7.5".
Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

} // namespace

class TstPlanillasModelos : public QObject
{
    Q_OBJECT
private slots:
    void trabajadorDefaults();
    void decodeFailures_data();
    void decodeFailures();
    void jornada_data();
    void jornada();
    void movimientoDetalle_data();
    void movimientoDetalle();
    void displayNames();
    void trabajadorBody();
    void cambiosBody_data();
    void cambiosBody();
    void declaracion();
    void beneficios_data();
    void beneficios();
    void modalidades_data();
    void modalidades();
};

void TstPlanillasModelos::trabajadorDefaults()
{
    // Just the two ids are given, so the other fields show their defaults. The fraction in 4.9 is
    // dropped, not rounded and not refused: the id reads as 4.
    const TrabajadorPlanilla t = TrabajadorPlanilla::fromJson(obj(R"({"id_trabajador": 4.9, "id_organizacion": 1})"));
    QCOMPARE(t.idTrabajador, 4);
    QCOMPARE(t.tipoDocumento, QStringLiteral("DNI"));
    QCOMPARE(t.numeroDocumento, QString());
    QCOMPARE(t.tipoTrabajador, QStringLiteral("dependiente"));
    QCOMPARE(t.modalidadLaboral, QStringLiteral("planilla"));
    QCOMPARE(t.situacionLaboral, QStringLiteral("activo"));
    QCOMPARE(t.regimenPensionario, QStringLiteral("ONP"));
    QCOMPARE(t.tipoSeguroSalud, QStringLiteral("ESSALUD"));
    QCOMPARE(t.periodicidadPago, QStringLiteral("mensual"));
    QVERIFY(t.esActivo && !t.asignacionFamiliar && !t.aplicaRetencion4ta && !t.otrosIngresos5ta);
    QCOMPARE(t.remuneracionBasica, Decimal());
    // A missing schedule stays an empty optional, which keeps "not stated" apart from a stated
    // zero.
    QVERIFY(!t.jornadaDiasSemana && !t.jornadaHorasDia);
    // An explicit null must read like a missing key, where a value of the wrong type would throw.
    // The two support flags have opposite defaults, so both are checked.
    const MovimientoPlanilla m = MovimientoPlanilla::fromJson(
        obj(R"({"id_movimiento": 1, "id_trabajador": 2, "id_periodo": 3, "ingresos": null})"));
    QVERIFY(m.tieneSustento);
    QVERIFY(!m.requiereSustento);
    // A change record holding nothing but its two ids must equal a default-constructed one, so the
    // ids leave no trace that the comparison can see.
    QCOMPARE(CambiosMesPlanilla::fromJson(obj(R"({"id_periodo": 1, "id_trabajador": 2})")), CambiosMesPlanilla());
}

// A wrong type fails the record, also in a key read only to be checked.
void TstPlanillasModelos::decodeFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    // Position in the reads array of decodeFailures: 0 worker, 1 movement, 2 period summary, 3
    // declaration, 4 benefit run, 5 benefit detail. Reordering that array without renumbering the
    // rows would send the JSON to another decoder.
    QTest::addColumn<int>("record");
    QTest::newRow("worker id as text") << QByteArray(R"({"id_trabajador": "4", "id_organizacion": 1})") << 0;
    QTest::newRow("worker without organisation") << QByteArray(R"({"id_trabajador": 4})") << 0;
    QTest::newRow("worker name as number")
        << QByteArray(R"({"id_trabajador": 4, "id_organizacion": 1, "nombre_completo": 5})") << 0;
    QTest::newRow("worker flag as text")
        << QByteArray(R"({"id_trabajador": 4, "id_organizacion": 1, "es_activo": "true"})") << 0;
    // Pay in quotes is refused even though it would parse as a number. The weekly days in
    // jornada_data are more lenient: there the text "6" is accepted.
    QTest::newRow("worker pay as text")
        << QByteArray(R"({"id_trabajador": 4, "id_organizacion": 1, "remuneracion_basica": "1200"})") << 0;
    QTest::newRow("line without period") << QByteArray(R"({"id_movimiento": 1, "id_trabajador": 2})") << 1;
    QTest::newRow("line: checked key of the wrong type")
        << QByteArray(R"({"id_movimiento": 1, "id_trabajador": 2, "id_periodo": 3, "estado_calculo": 7})") << 1;
    QTest::newRow("summary: existe as text") << QByteArray(R"({"existe": "si"})") << 2;
    // An empty array is still a wrong type for a block. A block that is null or absent is
    // accepted, as declaracion shows.
    QTest::newRow("declaration block not an object") << QByteArray(R"({"renta_4ta": []})") << 3;
    QTest::newRow("benefit run without organisation") << QByteArray(R"({"id_proceso": 1})") << 4;
    QTest::newRow("benefit detail without run") << QByteArray(R"({"lineas": []})") << 5;
}

void TstPlanillasModelos::decodeFailures()
{
    QFETCH(QByteArray, json);
    QFETCH(int, record);
    const QJsonObject o = obj(json);
    // The decoders return different types, so each call is wrapped in a std::function and its
    // result dropped; just the exception matters. The lambdas hold o by reference, which is fine
    // as they run before this slot returns.
    const std::function<void()> reads[] = {
        [&] { TrabajadorPlanilla::fromJson(o); },   [&] { MovimientoPlanilla::fromJson(o); },
        [&] { ResumenPeriodo::fromJson(o); },       [&] { DeclaracionPeriodo::fromJson(o); },
        [&] { BeneficioProceso::fromJson(o); },     [&] { BeneficioDetalle::fromJson(o); },
    };
    QVERIFY_THROWS_EXCEPTION(DecodeException, reads[record]());
}

void TstPlanillasModelos::jornada_data()
{
    // A bare list of members without braces, which jornada places after the two ids. The first row
    // becomes {"id_trabajador": 1, "id_organizacion": 1, "jornada_dias_semana": "6"}.
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<QString>("dias"); // "" for none
    QTest::newRow("text 6") << QByteArray(R"("jornada_dias_semana": "6")") << "6";
    // Text that is no number leaves the field empty and does not fail the record.
    QTest::newRow("text seis") << QByteArray(R"("jornada_dias_semana": "seis")") << "";
    QTest::newRow("older key when absent") << QByteArray(R"("jornada_habitual_dias_semana": 5)") << "5";
    // A null counts as absent, so the older key is consulted here too. The value 5.5 also shows
    // that half days survive.
    QTest::newRow("older key when null")
        << QByteArray(R"("jornada_dias_semana": null, "jornada_habitual_dias_semana": 5.5)") << "5.5";
    QTest::newRow("a flag reads as none") << QByteArray(R"("jornada_dias_semana": true)") << "";
}

void TstPlanillasModelos::jornada()
{
    QFETCH(QByteArray, members);
    QFETCH(QString, dias);
    const TrabajadorPlanilla t =
        TrabajadorPlanilla::fromJson(obj(R"({"id_trabajador": 1, "id_organizacion": 1, )" + members + "}"));
    // Presence is compared first. QCOMPARE leaves the slot on a mismatch, so the dereference below
    // is reached only with a value there.
    QCOMPARE(t.jornadaDiasSemana.has_value(), !dias.isEmpty());
    if (!dias.isEmpty())
        QCOMPARE(*t.jornadaDiasSemana, *Decimal::fromString(dias));
}

void TstPlanillasModelos::movimientoDetalle_data()
{
    QTest::addColumn<QByteArray>("detalle");
    QTest::addColumn<int>("ingresos"); // -1: no breakdown
    QTest::newRow("object") << QByteArray(R"({"ingresos": [{"codigo_concepto": "0121", "monto": 1025.5}]})") << 1;
    // The breakdown may arrive as JSON text inside a JSON string. An empty object in that form is
    // still a breakdown, with no income lines, so the expected count is 0 and not -1.
    QTest::newRow("text of an empty object") << QByteArray(R"("{}")") << 0;
    QTest::newRow("text of an object")
        << QByteArray(R"("{\"ingresos\": [{\"monto\": 1}], \"aportes\": null}")") << 1;
    QTest::newRow("text that is not JSON") << QByteArray(R"("no json")") << -1;
    QTest::newRow("number") << QByteArray("3") << -1;
    // A breakdown that fails to decode is dropped while the movement around it still reads. The
    // same holds for plain text and for a number, so none of these rows expects an exception.
    QTest::newRow("breakdown that does not read") << QByteArray(R"({"ingresos": [3]})") << -1;
    QTest::newRow("null") << QByteArray("null") << -1;
}

void TstPlanillasModelos::movimientoDetalle()
{
    QFETCH(QByteArray, detalle);
    QFETCH(int, ingresos);
    const MovimientoPlanilla m = MovimientoPlanilla::fromJson(
        obj(R"({"id_movimiento": 1, "id_trabajador": 2, "id_periodo": 3, "detalle_json": )" + detalle + "}"));
    // The -1 of the table maps to "no value"; 0 and above demand a breakdown, whose income lines
    // are then counted.
    QCOMPARE(m.detalleJson.has_value(), ingresos >= 0);
    if (ingresos >= 0)
        QCOMPARE(m.detalleJson->ingresos.size(), ingresos);
}

void TstPlanillasModelos::displayNames()
{
    TrabajadorPlanilla t;
    // A name made of blanks counts as missing, so the document number stands in for it. A real
    // name is shown trimmed.
    t.nombreCompleto = QStringLiteral("   ");
    t.numeroDocumento = QStringLiteral("40123456");
    QCOMPARE(t.displayName(), QStringLiteral("40123456"));
    t.nombreCompleto = QStringLiteral(" Ana Quispe ");
    QCOMPARE(t.displayName(), QStringLiteral("Ana Quispe"));
    // With nothing to show the result is empty text, not a placeholder.
    QCOMPARE(MovimientoPlanilla().displayName(), QString());
}

void TstPlanillasModelos::trabajadorBody()
{
    TrabajadorPlanilla t;
    // The id is set on purpose, yet the expected body has no key for it.
    t.idTrabajador = 9;
    t.numeroDocumento = QStringLiteral("40123456");
    t.nombreCompleto = QStringLiteral("Ana");
    t.jornadaDiasSemana = Decimal::fromInteger(6);
    t.jornadaHorasDia = dec("7.5");
    // Written as 1130.1: the trailing zero goes, and the amount is a JSON number, not quoted text.
    t.remuneracionBasica = dec("1130.10");
    t.asignacionFamiliar = true;
    // The comparison is by bytes, so key order counts as well as values. Unset optional fields are
    // sent as null and not left out.
    QCOMPARE(t.toJson().toJson(),
             QByteArray(R"({"tipo_documento":"DNI","numero_documento":"40123456","nombre_completo":"Ana",)"
                        R"("razon_social":null,"fecha_ingreso":null,"fecha_cese":null,"fecha_nacimiento":null,)"
                        R"("tipo_trabajador":"dependiente","categoria_laboral":null,"modalidad_laboral":"planilla",)"
                        R"("situacion_laboral":"activo","regimen_pensionario":"ONP","afp":null,)"
                        R"("tipo_comision_afp":null,"tipo_seguro_salud":"ESSALUD","sctr":null,)"
                        R"("jornada_dias_semana":6,"jornada_horas_dia":7.5,"remuneracion_basica":1130.1,)"
                        R"("periodicidad_pago":"mensual","es_activo":true,"asignacion_familiar":true,)"
                        R"("aplica_retencion_4ta":false,"otros_ingresos_5ta":false})"));
    QCOMPARE(t.toJson().keys().size(), size_t(24));
}

void TstPlanillasModelos::cambiosBody_data()
{
    // Tells cambiosBody whether to fill the record or to leave it as constructed.
    QTest::addColumn<bool>("full");
    QTest::addColumn<QByteArray>("body");
    // Zero amounts are sent, but dias_laborados and observaciones_mes are missing from this body:
    // unset, those two are omitted, unlike the nulls of the worker's body.
    QTest::newRow("empty record")
        << false
        << QByteArray(R"({"dias_subsidiados":0,"dias_no_laborados_no_subsidiados":0,"horas_extra_25":0,)"
                      R"("horas_extra_35":0,"trabajo_feriado_descanso":0,"vacaciones":0,"bono":0,"adelanto":0,)"
                      R"("otros_descuentos":0,"otros_ingresos":0,"ingreso_o_cese_en_el_mes":false})");
    // The fractions must come out exactly as entered, without binary rounding: 1234567.89 stays as
    // it is, and 0.10 is written 0.1.
    QTest::newRow("days, amounts and remark")
        << true
        << QByteArray(R"({"dias_laborados":28.5,"dias_subsidiados":1.5,"dias_no_laborados_no_subsidiados":0,)"
                      R"("horas_extra_25":2.25,"horas_extra_35":0,"trabajo_feriado_descanso":0,"vacaciones":0,)"
                      R"("bono":150.05,"adelanto":0.1,"otros_descuentos":1234567.89,"otros_ingresos":0,)"
                      R"("ingreso_o_cese_en_el_mes":true,"observaciones_mes":"Ingresó el 3"})");
}

void TstPlanillasModelos::cambiosBody()
{
    QFETCH(bool, full);
    CambiosMesPlanilla c;
    if (full) {
        c.diasLaborados = dec("28.5");
        c.diasSubsidiados = dec("1.5");
        c.horasExtra25 = dec("2.25");
        c.bono = dec("150.05");
        c.adelanto = dec("0.10");
        c.otrosDescuentos = dec("1234567.89");
        c.ingresoOCeseEnElMes = true;
        c.observacionesMes = QStringLiteral("Ingresó el 3");
    }
    QTEST(c.toJson().toJson(), "body");
}

void TstPlanillasModelos::declaracion()
{
    const QByteArray text = R"({"totales": {"neto": 5},
        "plame_0601": {"formulario": "0601", "cantidad": 2, "items": [3, {"a": 1}],
                       "totales_casillas": {"0121": 10.5, "0030": null, "0802": 2}},
        "locacion": null})";
    // The raw text goes in beside the parsed object because QJsonObject keeps its keys sorted and
    // loses the order of the answer. From the text the boxes come as 0121, 0030, 0802; from the
    // object alone 0030 would be first.
    const DeclaracionPeriodo d = DeclaracionPeriodo::fromJson(obj(text), text);
    QCOMPARE(d.totales.value("neto").toInt(), 5);
    QCOMPARE(d.plame0601.formulario, QStringLiteral("0601"));
    // The list holds a number and an object. The number is skipped without failing the block,
    // which leaves one item.
    QCOMPARE(d.plame0601.items.size(), 1);
    // A box whose amount is null is kept with a zero amount, so it still takes its place in the
    // list.
    const TotalesCasillas expected{{"0121", dec("10.5")}, {"0030", Decimal()}, {"0802", Decimal::fromInteger(2)}};
    QCOMPARE(d.plame0601.totalesCasillas, expected); // the answer's order, not the code order
    // The answer has no renta_4ta key at all, and the block then reads as an empty one with zero
    // totals.
    QCOMPARE(d.renta4ta.label, QString());
    QCOMPARE(d.renta4ta.cantidad, 0);
    QCOMPARE(d.renta4ta.totalNeto, Decimal());
    QVERIFY(d.renta4ta.items.isEmpty());
    // Without the text the boxes come in the decoded object's order.
    QCOMPARE(DeclaracionPeriodo::fromJson(obj(text)).plame0601.totalesCasillas.first().first, QStringLiteral("0030"));
}

void TstPlanillasModelos::beneficios_data()
{
    QTest::addColumn<QByteArray>("resumen");
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("trabajadores");
    QTest::newRow("texts") << QByteArray(R"({"total_a_pagar": "2.50", "trabajadores": "7"})") << "2.5" << 7;
    // Unreadable figures in a summary count as zero, so a bad summary does not stop the run from
    // loading.
    QTest::newRow("unreadable") << QByteArray(R"({"total_a_pagar": "n/a", "trabajadores": "x"})") << "0" << 0;
    QTest::newRow("numbers") << QByteArray(R"({"total_a_pagar": 10, "trabajadores": 3.0})") << "10" << 3;
    QTest::newRow("no summary") << QByteArray("null") << "0" << 0;
}

void TstPlanillasModelos::beneficios()
{
    QFETCH(QByteArray, resumen);
    QFETCH(QString, total);
    const BeneficioProceso b = BeneficioProceso::fromJson(
        obj(R"({"id_proceso": 1, "id_organizacion": 1, "tipo": "cts", "periodo_ref": 202505, "estado": "CERRADO", "resumen_json": )"
            + resumen + "}"));
    // The period was sent as the number 202505 and must come out as text.
    QCOMPARE(b.periodoRef, QStringLiteral("202505"));
    QVERIFY(b.esCerrado());
    QCOMPARE(b.totalAPagar(), *Decimal::fromString(total));
    QTEST(int(b.trabajadoresCount()), "trabajadores");
    // The detail has no summary of its own, only the one inside its run, and that one must be
    // taken over. The last row has a null summary, where an empty object is expected.
    const BeneficioDetalle d = BeneficioDetalle::fromJson(
        obj(R"({"proceso": {"id_proceso": 1, "id_organizacion": 1, "resumen_json": )" + resumen
            + R"(}, "lineas": [1, {"id_linea": 1, "id_proceso": 1, "id_trabajador": 2, "concepto": "CTS"}]})"));
    // The stray 1 in the list is skipped and the real line stays.
    QCOMPARE(d.lineas.size(), 1);
    QCOMPARE(d.resumen, b.resumenJson.value_or(QJsonObject()));
}

void TstPlanillasModelos::modalidades_data()
{
    QTest::addColumn<QString>("modalidad");
    QTest::addColumn<QString>("familia");
    QTest::addColumn<QString>("corto");
    QTest::addColumn<QString>("largo");
    // Case and surrounding blanks must not matter when a kind is looked up.
    QTest::newRow("rh in capitals") << " RECIBO_HONORARIOS " << "rh" << "RH" << "Recibo por honorarios (RH)";
    QTest::newRow("lease") << "locacion_servicios" << "locacion" << "Locación" << "Locación de servicios";
    QTest::newRow("cas") << "cas" << "plame" << "CAS" << "CAS (Contrato Administrativo de Servicios)";
    QTest::newRow("part time in capitals") << "TIEMPO_PARCIAL" << "plame" << "Tiempo parcial" << "Tiempo parcial";
    // A kind the table does not know falls into the "plame" family and is its own label, trimmed
    // and in small letters: " Otra " gives "otra".
    QTest::newRow("outside the table") << " Otra " << "plame" << "otra" << "otra";
    // Blank text is treated as the ordinary contract, not as an unknown kind with an empty label.
    QTest::newRow("blanks") << "   " << "plame" << "Planilla" << "Planilla (contrato de trabajo)";
}

void TstPlanillasModelos::modalidades()
{
    QFETCH(QString, modalidad);
    QTEST(familiaDeModalidad(modalidad), "familia");
    QTEST(labelModalidadLaboralCorto(modalidad), "corto");
    QTEST(labelModalidadLaboral(modalidad), "largo");
    // The checks from here on do not depend on the row and simply repeat with each one. A missing
    // kind must behave like the blank one above.
    QCOMPARE(familiaDeModalidad(std::nullopt), QStringLiteral("plame"));
    QCOMPARE(labelMontoBase(QStringLiteral("recibo_honorarios")), QStringLiteral("Honorario mensual"));
    QCOMPARE(labelMontoBase(QStringLiteral("locacion_servicios")), QStringLiteral("Monto del servicio"));
    QCOMPARE(labelMontoBase(std::nullopt), QStringLiteral("Remuneración básica"));
    QCOMPARE(modalidadesLaborales().size(), 7);
}

// The class is declared in a source file, so its moc output has to be included after it, at the
// end.
KORVAN_TEST_MAIN(TstPlanillasModelos)

} // namespace tst_planillas_modelos
#include "tst_planillas_modelos.moc"
