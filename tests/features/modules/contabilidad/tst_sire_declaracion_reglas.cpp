/*
 * Checks the rules behind the SIRE declaration flow: how a phase advances, which steps are marked,
 * whether the book is reconciled, whether the flow can be completed, when a ticket has ended and
 * how book totals compare with SUNAT's. The functions take plain values or JSON, so each test
 * feeds a table row straight in and compares the answers. Several slots run related functions on
 * the same row, which also fixes how their answers fit together. Empty text in a column often
 * stands for an absent value.
 */
#include "features/modules/contabilidad/utils/sire_declaracion_reglas.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_sire_declaracion_reglas {

namespace {

// Empty text means no object at all, while "{}" gives an object without fields. Callers that
// dereference the result directly must therefore pass some text.
std::optional<QJsonObject> objeto(const QString &json)
{
    if (json.isEmpty())
        return std::nullopt;
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

QJsonArray arreglo(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).array();
}

} // namespace

class TstSireDeclaracionReglas : public QObject
{
    Q_OBJECT
private slots:
    void faseNuncaRetrocede_data();
    void faseNuncaRetrocede();
    void pasosYEspera_data();
    void pasosYEspera();
    void libroConciliadoYMotivo_data();
    void libroConciliadoYMotivo();
    void resumenJson_data();
    void resumenJson();
    void puedeCompletar_data();
    void puedeCompletar();
    void tickets_data();
    void tickets();
    void contrasteDeTotales_data();
    void contrasteDeTotales();
};

// The more advanced of two phases wins, so a late or repeated answer cannot move the flow back.
// Words are trimmed first, and with nothing usable on either side the result is propuesta.
void TstSireDeclaracionReglas::faseNuncaRetrocede_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("nueva");
    QTest::addColumn<QString>("resultado");
    QTest::newRow("generado stays over aceptada") << "generado" << "aceptada" << "generado";
    QTest::newRow("moves forward") << "propuesta" << "aceptada_en_proceso" << "aceptada_en_proceso";
    QTest::newRow("blank and empty") << "  " << "" << "propuesta";
    // An unknown word ranks behind the known ones: as the new phase it is ignored, and as the
    // current phase it gives way, as the next row shows.
    QTest::newRow("an unknown word never wins") << "aceptada" << "presentado" << "aceptada";
    QTest::newRow("unknown current yields to any known ahead") << "raro" << "aceptada" << "aceptada";
    QTest::newRow("trimmed current kept") << " preliminar " << "" << "preliminar";
    QTest::newRow("new word trimmed") << "aceptada" << " generado " << "generado";
    QTest::newRow("equal rank keeps the current") << "aceptada" << "aceptada" << "aceptada";
}

void TstSireDeclaracionReglas::faseNuncaRetrocede()
{
    QFETCH(QString, actual);
    QFETCH(QString, nueva);
    QFETCH(QString, resultado);
    QCOMPARE(sireFaseMasAvanzada(actual, nueva), resultado);
}

// The hechos column has one mark per step, x for done and a dot for pending. The first step is
// done even for an unknown phase.
void TstSireDeclaracionReglas::pasosYEspera_data()
{
    QTest::addColumn<QString>("fase");
    QTest::addColumn<QString>("hechos"); // one mark per step
    QTest::addColumn<bool>("presentada");
    QTest::addColumn<bool>("terminado");
    QTest::addColumn<bool>("espera");
    QTest::newRow("propuesta") << "propuesta" << "x..." << false << false << false;
    // Acceptance still in progress already marks the second step, so this row and the next give
    // the same marks.
    QTest::newRow("en proceso") << "aceptada_en_proceso" << "xx.." << false << false << false;
    QTest::newRow("aceptada") << "aceptada" << "xx.." << false << false << false;
    // Preliminar is the one phase here that counts as presented and is still unfinished, and so
    // the one that waits for Generado.
    QTest::newRow("preliminar") << "preliminar" << "xxx." << true << false << true;
    QTest::newRow("generado") << "generado" << "xxxx" << true << true << false;
    // Steps and the finished check trim the phase, but the presented check compares it as it
    // stands, so the blanks make it false.
    QTest::newRow("generado with blanks: presented is not trimmed") << " generado " << "xxxx" << false << true << false;
    QTest::newRow("unknown") << "presentado" << "x..." << false << false << false;
}

void TstSireDeclaracionReglas::pasosYEspera()
{
    QFETCH(QString, fase);
    QFETCH(QString, hechos);
    QFETCH(bool, presentada);
    QFETCH(bool, terminado);
    QFETCH(bool, espera);
    const QList<SirePasoFlujo> pasos = sirePasosFlujo(fase);
    QCOMPARE(pasos.size(), 4);
    QString marcas;
    QStringList etiquetas;
    for (const SirePasoFlujo &p : pasos) {
        marcas += p.hecho ? QLatin1Char('x') : QLatin1Char('.');
        etiquetas << p.etiqueta;
    }
    // The extra parentheses keep the commas of the braced list from being read as further macro
    // arguments.
    QCOMPARE(etiquetas, (QStringList{"Propuesta", "Aceptada", "Preliminar", "Generado"}));
    QCOMPARE(marcas, hechos);
    QCOMPARE(sireFaseYaPresentada(fase), presentada);
    QCOMPARE(sireFlujoTerminado(fase), terminado);
    QCOMPARE(sireEsperaGenerado(fase), espera);
}

// A book is reconciled when something was counted and nothing is pending. Replacing is possible in
// the opposite case, when entries are pending; a missing or all-zero summary allows neither.
void TstSireDeclaracionReglas::libroConciliadoYMotivo_data()
{
    QTest::addColumn<QString>("resumen"); // empty: none
    QTest::addColumn<bool>("conciliado");
    QTest::addColumn<QString>("motivo"); // empty: none
    QTest::addColumn<bool>("reemplazable");
    QTest::newRow("no summary") << QString() << false << "Falta conciliar" << false;
    QTest::newRow("all zero") << R"({"cantidad_local":0,"cantidad_ok":0})" << false << "Falta conciliar" << false;
    QTest::newRow("five ok") << R"({"cantidad_ok":5})" << true << QString() << false;
    QTest::newRow("local only counts too") << R"({"cantidad_local":"3"})" << true << QString() << false;
    // Both one-sided counts are set, and the reason names the SUNAT side. Swapping the order of
    // the checks would change the message.
    QTest::newRow("solo sunat before solo local") << R"({"cantidad_ok":4,"cantidad_solo_sunat":1,"cantidad_solo_local":2})"
                                                  << false << "Hay comprobantes solo en SIRE" << true;
    QTest::newRow("solo local") << R"({"cantidad_ok":4,"cantidad_solo_local":2})" << false
                                << "Hay comprobantes solo en el libro" << true;
    QTest::newRow("differences") << R"({"cantidad_ok":4,"cantidad_inconsistencias":1})" << false
                                 << "Hay comprobantes con diferencia" << true;
    QTest::newRow("text 4 counts") << R"({"cantidad_ok":1,"cantidad_diferencia_datos":"4"})" << false
                                   << "Hay comprobantes con diferencia" << true;
    // Text has to be a whole number as written: "4" counts 4, but "4.0" and "4.5" count 0 and the
    // book stays reconciled. A JSON number is cut instead, so 2.7 counts 2.
    QTest::newRow("text 4.0 counts 0") << R"({"cantidad_ok":1,"cantidad_diferencia_datos":"4.0"})" << true << QString()
                                       << false;
    QTest::newRow("text 4.5 counts 0") << R"({"cantidad_ok":1,"cantidad_diferencia_montos":"4.5"})" << true << QString()
                                       << false;
    QTest::newRow("number 2.7 counts 2") << R"({"cantidad_ok":1,"cantidad_diferencia_montos":2.7})" << false
                                         << "Hay comprobantes con diferencia" << true;
    QTest::newRow("a list counts 0") << R"({"cantidad_ok":1,"cantidad_solo_sunat":[1]})" << true << QString() << false;
}

void TstSireDeclaracionReglas::libroConciliadoYMotivo()
{
    QFETCH(QString, resumen);
    QFETCH(bool, conciliado);
    QFETCH(QString, motivo);
    QFETCH(bool, reemplazable);
    const std::optional<QJsonObject> r = objeto(resumen);
    QCOMPARE(sireLibroConciliado(r), conciliado);
    QCOMPARE(sireMotivoPendienteConciliacion(r).value_or(QString()), motivo);
    // A reason exists exactly when the book is not reconciled. The comparison above cannot show
    // this alone, because an absent reason and an empty one look the same there.
    QCOMPARE(sireMotivoPendienteConciliacion(r).has_value(), !conciliado);
    QCOMPARE(conciliacionPuedeReemplazar(r), reemplazable);
}

// The nested summary may arrive as an object or as text holding JSON, and both give the same
// contrast. Text that does not parse, text that holds a list, or a contrast that is no object
// gives none.
void TstSireDeclaracionReglas::resumenJson_data()
{
    QTest::addColumn<QString>("resumen");
    QTest::addColumn<QString>("contraste"); // compact JSON; empty: none
    QTest::newRow("object") << R"({"resumen_json":{"contraste_totales":{"libro_base":10}}})" << R"({"libro_base":10})";
    QTest::newRow("JSON text") << R"({"resumen_json":"{\"contraste_totales\":{\"libro_base\":10}}"})"
                               << R"({"libro_base":10})";
    QTest::newRow("invalid JSON text") << R"({"resumen_json":"{no"})" << QString();
    QTest::newRow("text of a list") << R"({"resumen_json":"[1]"})" << QString();
    QTest::newRow("contrast not an object") << R"({"resumen_json":{"contraste_totales":"x"}})" << QString();
    QTest::newRow("none") << R"({})" << QString();
}

void TstSireDeclaracionReglas::resumenJson()
{
    QFETCH(QString, resumen);
    QFETCH(QString, contraste);
    const std::optional<QJsonObject> c = contrasteTotalesDe(objeto(resumen));
    // Compact output turns the object into one line that can be compared as text.
    QCOMPARE(c ? QString::fromUtf8(QJsonDocument(*c).toJson(QJsonDocument::Compact)) : QString(), contraste);
    QVERIFY(jsonResumenConciliacion(std::nullopt).isEmpty());
}

// Closed and read-only each block the flow, whatever else is possible. From preliminar on there is
// nothing left to complete, so the operations no longer matter there.
void TstSireDeclaracionReglas::puedeCompletar_data()
{
    QTest::addColumn<bool>("cerrado");
    QTest::addColumn<QString>("fase");
    QTest::addColumn<bool>("aceptar");
    QTest::addColumn<bool>("reemplazar");
    QTest::addColumn<bool>("soloLectura");
    QTest::addColumn<bool>("puede");
    QTest::newRow("closed") << true << "aceptada" << true << true << false << false;
    QTest::newRow("read-only") << false << "aceptada" << true << true << true << false;
    QTest::newRow("preliminar") << false << "preliminar" << true << true << false << false;
    QTest::newRow("generado") << false << "generado" << true << false << false << false;
    // Once accepted, or with acceptance under way, neither operation has to be available. In
    // propuesta at least one of the two is needed, as the last three rows show.
    QTest::newRow("aceptada needs no operation") << false << "aceptada" << false << false << false << true;
    QTest::newRow("en proceso") << false << "aceptada_en_proceso" << false << false << false << true;
    QTest::newRow("propuesta, accept possible") << false << "propuesta" << true << false << false << true;
    QTest::newRow("propuesta, replace possible") << false << "propuesta" << false << true << false << true;
    QTest::newRow("propuesta, nothing possible") << false << "propuesta" << false << false << false << false;
}

void TstSireDeclaracionReglas::puedeCompletar()
{
    QFETCH(bool, cerrado);
    QFETCH(QString, fase);
    QFETCH(bool, aceptar);
    QFETCH(bool, reemplazar);
    QFETCH(bool, soloLectura);
    QFETCH(bool, puede);
    QCOMPARE(sirePuedeCompletarFlujo(cerrado, fase, aceptar, reemplazar, soloLectura), puede);
}

// The state is matched without regard to case or outer blanks, and words that begin with
// "terminad" may go on, as in "Terminada con errores". Among the codes, 03 ends the ticket and 02
// does not.
void TstSireDeclaracionReglas::tickets_data()
{
    QTest::addColumn<QString>("estado"); // "<null>": none
    QTest::addColumn<bool>("terminado");
    QTest::newRow("null") << "<null>" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("EN PROCESO") << "EN PROCESO" << false;
    QTest::newRow("02") << "02" << false;
    QTest::newRow("Terminado") << " TERMINADO " << true;
    QTest::newRow("03") << "03" << true;
    QTest::newRow("terminada") << "Terminada con errores" << true;
}

void TstSireDeclaracionReglas::tickets()
{
    QFETCH(QString, estado);
    QFETCH(bool, terminado);
    // The marker text becomes an absent value here, which keeps it apart from the row with an
    // empty state.
    QCOMPARE(sireTicketTerminado(estado == "<null>" ? std::nullopt : std::optional<QString>(estado)), terminado);

    // Where a ticket is found: the last operation's ticket_id, its ticket, then the summary's.
    QCOMPARE(ticketDisponible(objeto(R"({"ticket_id":null,"ticket":"  T-1 "})"), objeto(R"({"ticket_operacion":"S"})")),
             QStringLiteral("T-1"));
    // A ticket given as a JSON number must come out with every digit. This one is larger than 32
    // bits, so reading it as int or printing it with an exponent would spoil it.
    QCOMPARE(ticketDisponible(objeto(R"({"ticket_id":2026031900001})"), std::nullopt), QStringLiteral("2026031900001"));
    // A ticket of blanks counts as missing, so the search goes on to the summary.
    QCOMPARE(ticketDisponible(objeto(R"({"ticket_id":" "})"), objeto(R"({"ticket_operacion":" S-9 "})")),
             QStringLiteral("S-9"));
    QCOMPARE(ticketDisponible(std::nullopt, std::nullopt), QString());
    QCOMPARE(sireTextoEsperaGenerado(std::nullopt),
             QStringLiteral("Preliminar listo. Generado se marca cuando SUNAT pase a Presentado."));
    QCOMPARE(sireTextoEsperaGenerado(QStringLiteral(" Registrado ")),
             QStringLiteral("Preliminar listo. SUNAT aún figura como Registrado. Generado se pinta al pasar a Presentado."));
}

// Each figure is sought in the tax boxes first and then in the other JSON sources. Agreement is
// judged on whole units after rounding, while the figures themselves keep their decimals.
void TstSireDeclaracionReglas::contrasteDeTotales_data()
{
    QTest::addColumn<QString>("casillas");
    QTest::addColumn<bool>("compras");
    QTest::addColumn<QString>("contraste");
    QTest::addColumn<QString>("resumen");
    QTest::addColumn<QString>("igv");
    QTest::addColumn<QString>("cifras"); // libroBase sunatBase libroIgv sunatIgv, "-" for none
    QTest::addColumn<bool>("cuadra");
    QTest::addColumn<bool>("diferencia");

    // 34.5 rounds up to 35 and meets SUNAT's 35; 6.21 and 6.3 both round to 6. The box number may
    // be a number or text.
    QTest::newRow("sales boxes agree after rounding")
        << R"([{"casilla":100,"valor_local":34.5,"valor_sunat":"35","sunat_disponible":true},{"casilla":"101","valor_local":6.21,"valor_sunat":6.3}])"
        << false << "{}" << "{}" << "{}" << "34.5 35 6.21 6.3" << true << false;
    // 34.4 rounds to 34, not 35, so the base differs even though the IGV is equal.
    QTest::newRow("34.4 against 35 differ")
        << R"([{"casilla":"100","valor_local":34.4,"valor_sunat":35},{"casilla":"101","valor_local":6,"valor_sunat":6}])"
        << false << "{}" << "{}" << "{}" << "34.4 35 6 6" << false << true;
    // Box 107 gives the base and 178 the IGV, while box 100 is ignored for purchases. The comma in
    // "1,250.40" is read as a thousands mark, and 1250.4 rounds to 1250.
    QTest::newRow("purchases read boxes 107 and 178")
        << R"([{"casilla":"100","valor_local":1,"valor_sunat":1},{"casilla":"107","valor_local":"1,250.40","valor_sunat":1250},{"casilla":"178","valor_local":225.07,"valor_sunat":"225.07"}])"
        << true << "{}" << "{}" << "{}" << "1250.4 1250 225.07 225.07" << true << false;
    // The 999 is ignored because the box says SUNAT's value is not available. The contrast
    // supplies 100.2, which rounds to the box's 100.
    QTest::newRow("box without SUNAT falls to the contrast")
        << R"([{"casilla":"100","valor_local":100,"valor_sunat":999,"sunat_disponible":false}])" << false
        << R"({"sunat_base":"100.2","libro_igv":18,"sunat_igv":18})" << "{}" << "{}" << "100 100.2 18 18" << true << false;
    // With no SUNAT figure there is nothing to compare, so the totals neither agree nor differ.
    // The two answers are not opposites.
    QTest::newRow("box without SUNAT alone sets nothing")
        << R"([{"casilla":"100","valor_local":100,"valor_sunat":999,"sunat_disponible":false}])" << false << "{}"
        << "{}" << "{}" << "100 - - -" << false << false;
    // The IGV summary lacks the book's base, so the general summary's total of 2,000 fills it.
    // 2000.49 rounds to 2000 and the totals agree.
    QTest::newRow("IGV summary, then the summary's total")
        << "[]" << true << "{}" << R"({"total_local":"2,000"})"
        << R"({"igv_credito":360,"compras_gravadas_sunat":2000.49,"igv_credito_sunat":"360"})"
        << "2000 2000.49 360 360" << true << false;
    // One SUNAT figure is enough to start the comparison. The bases match at 500, but the book's
    // 90 of IGV then stands against 0.
    QTest::newRow("one SUNAT figure: the missing one counts 0")
        << "[]" << false << R"({"libro_base":500,"sunat_base":500,"libro_igv":90})" << "{}" << "{}"
        << "500 500 90 -" << false << true;
    QTest::newRow("no SUNAT figure at all") << "[]" << false << R"({"libro_base":500})" << "{}" << "{}"
                                            << "500 - - -" << false << false;
    // A SUNAT value that is there but does not read still marks the figure
    // as given; both sides then count 0.
    QTest::newRow("unreadable amounts are none")
        << R"([{"casilla":"100","valor_local":"abc","valor_sunat":"n/d"}])" << false << "{}" << "{}" << "{}"
        << "- - - -" << true << false;
}

void TstSireDeclaracionReglas::contrasteDeTotales()
{
    QFETCH(QString, casillas);
    QFETCH(bool, compras);
    QFETCH(QString, contraste);
    QFETCH(QString, resumen);
    QFETCH(QString, igv);
    QFETCH(QString, cifras);
    QFETCH(bool, cuadra);
    QFETCH(bool, diferencia);
    // The three objects are dereferenced without a check, so their columns have to hold at least
    // "{}" in each row.
    const SireTotalesLibro t =
        sireTotalesLibro(arreglo(casillas), compras, *objeto(contraste), *objeto(resumen), *objeto(igv));
    // Prints four decimals and strips the zeros at the end, so 34.5000 becomes 34.5. For 100.0000
    // the loop stops at the point, which is then cut off too, and the zeros of 100 itself stay.
    const auto texto = [](const std::optional<Decimal> &d) {
        if (!d)
            return QStringLiteral("-");
        QString s = d->toString(4);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
        return s;
    };
    QCOMPARE(QStringList({texto(t.libroBase), texto(t.sunatBase), texto(t.libroIgv), texto(t.sunatIgv)}).join(' '), cifras);
    QCOMPARE(t.cuadra(), cuadra);
    // Checked apart from the agreement above, since both are false when SUNAT gave nothing.
    QCOMPARE(t.hayDiferencia(), diferencia);
}

KORVAN_TEST_MAIN(TstSireDeclaracionReglas)

} // namespace tst_sire_declaracion_reglas

#include "tst_sire_declaracion_reglas.moc"
