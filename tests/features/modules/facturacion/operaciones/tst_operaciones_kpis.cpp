/*
 * Exercises the operations KPI model: how it builds its figures from a panel JSON object and an
 * optional state summary, and how rows, rejections and SUNAT states are then read from it.
 * Table-driven tests turn short JSON texts into objects, run them through merge or one of the row
 * readers, and compare the outcome with the row's expectation. The remaining tests build a model
 * through merge and query its lists by type, label or state group. Each test creates its own
 * input, so no state passes from one to the next and they do not depend on running order.
 */
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_operaciones_kpis {

namespace {

// Single quotes stand for double ones so fixtures need no escaping, which means a fixture value
// cannot itself contain an apostrophe. Text that does not parse gives an empty object rather than
// an error, so a mistyped fixture behaves like "{}".
QJsonObject objetoDe(const char *jsonConComillasSimples)
{
    return QJsonDocument::fromJson(QByteArray(jsonConComillasSimples).replace('\'', '"')).object();
}

// An absent value becomes an explicit JSON null, so a row can assert absence by writing null and
// still tell it apart from an empty text.
QJsonValue textoOpcional(const std::optional<QString> &t)
{
    return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null);
}

// Amounts are compared as text, which pins the number of decimals too: 12.5 has to come out as
// "12.50", and a third of a hundred as "33.3333".
QJsonValue montoOpcional(const std::optional<Decimal> &d)
{
    return d ? QJsonValue(d->toString()) : QJsonValue(QJsonValue::Null);
}

// Packs count and amount into one pair, so a row checks both together, as in [3,'45.00'].
QJsonValue tipo(const OperacionesTipoResumen &r)
{
    return QJsonArray{r.count, r.monto.toString()};
}

// Every scalar figure by name, so a row states only the figures it is about.
QJsonObject figuras(const OperacionesKpis &k)
{
    // The keys are the names rows use in their expected column, so a new figure must be added here
    // before a row can mention it. The last three entries give only the sizes of their containers;
    // the contents are checked in mergeLeeRechazosConteosYFilasDelPeriodo.
    return QJsonObject{
        {"periodoLabel", textoOpcional(k.periodoLabel)},
        {"periodoDesde", textoOpcional(k.periodoDesde)},
        {"periodoHasta", textoOpcional(k.periodoHasta)},
        {"ventasActuales", k.ventasActuales.toString()},
        {"ventasAnteriores", k.ventasAnteriores.toString()},
        {"cambioVentasPorcentaje", montoOpcional(k.cambioVentasPorcentaje)},
        {"documentosActuales", k.documentosActuales},
        {"documentosAnteriores", k.documentosAnteriores},
        {"cambioDocumentosPorcentaje", montoOpcional(k.cambioDocumentosPorcentaje)},
        {"moneda", k.moneda},
        {"facturas", tipo(k.facturas)},
        {"boletas", tipo(k.boletas)},
        {"notasCredito", tipo(k.notasCredito)},
        {"notasDebito", tipo(k.notasDebito)},
        {"notasVenta", tipo(k.notasVenta)},
        {"guiasRemitente", tipo(k.guiasRemitente)},
        {"guiasTransportista", tipo(k.guiasTransportista)},
        {"totalDocumentos", k.totalDocumentos},
        {"aceptados", k.aceptados},
        {"rechazados", k.rechazados},
        {"pendientes", k.pendientes},
        {"enviados", k.enviados},
        {"anulados", k.anulados},
        {"observados", k.observados},
        {"tasaAceptacion", k.tasaAceptacion.toString()},
        {"ultimosRechazos", k.ultimosRechazos.size()},
        {"sunatPorTipo", k.sunatPorTipo.size()},
        {"documentosPeriodo", k.documentosPeriodo.size()},
    };
}

} // namespace

// Qt Test finds the tests through the private slots and feeds each one from the slot of the same
// name ending in _data, if there is one, so the two names must change together. Because the class
// is declared in a .cpp file, its moc output has to be included at the end of that file.
class TstOperacionesKpis : public QObject
{
    Q_OBJECT
private slots:
    void merge_data();
    void merge();
    void mergeLeeRechazosConteosYFilasDelPeriodo();
    void comprobantesPorTipo();
    void tiposEnEstado();
    void filaEnGrupo_data();
    void filaEnGrupo();
    void detallePorTipoYGrupo();
    void filas_data();
    void filas();
    void estadoLabel_data();
    void estadoLabel();
    void esPermanente_data();
    void esPermanente();
    void numeroDisplay_data();
    void numeroDisplay();
    void predicadosSunat_data();
    void predicadosSunat();
};

// Most rows set several competing keys to different values, so the expected figure reveals which
// key won. When changing a fixture, keep those values distinct or the row stops proving the
// precedence.
void TstOperacionesKpis::merge_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("resumen"); // empty: no state summary
    QTest::addColumn<QString>("esperado");

    // With a single key given, the gaps show the defaults: previous sales become 0.00, but the
    // percentage change stays null because there is nothing to compare, and the currency is PEN.
    QTest::newRow("only total_emitido")
        << "{'total_emitido':1500}" << ""
        << "{'ventasActuales':'1500.00','ventasAnteriores':'0.00','cambioVentasPorcentaje':null,'moneda':'PEN',"
           "'documentosActuales':0,'periodoLabel':null}";
    // Four candidates compete: 10.5 and 3 inside ventas_actuales, 5 in mes_actual and 99 in
    // total_emitido. The object's total wins, and its text value is read as a number.
    QTest::newRow("sales in order: comparison before panel")
        << "{'comparacion':{'mes_actual':5,'ventas_actuales':{'total':'10.5','ventas':3}},'total_emitido':99}" << ""
        << "{'ventasActuales':'10.50'}";
    QTest::newRow("sales object takes monto first")
        << "{'total':{'ventas':1,'monto':'7.25'}}" << "" << "{'ventasActuales':'7.25'}";
    // A total_neto given as text is passed over, otherwise the result would be 99.00. The sum is
    // 100 + 20 + 5 = 125, leaving out the credit notes (50) and the guides (7).
    QTest::newRow("zero sales, total_neto text: types summed without notes and guides")
        << "{'total_emitido':0,'resumen_mes':{'total_neto':'99'},'facturas':{'total':100},'boletas':{'total':'20'},"
           "'notas_venta':{'monto':5},'notas_credito':{'total':50},'guias_remitente':{'total':7}}"
        << "" << "{'ventasActuales':'125.00'}";
    // As a number, total_neto is used even below zero, so the invoices' 100 does not replace it.
    QTest::newRow("zero sales, negative total_neto number")
        << "{'resumen_mes':{'total_neto':-10},'facturas':{'total':100}}" << "" << "{'ventasActuales':'-10.00'}";
    // The internas entry (3) beats the month's notas_venta (9). As no document count is given, the
    // same 3 also becomes documentosActuales.
    QTest::newRow("notas de venta from the month's internas")
        << "{'resumen_mes':{'internas':{'cantidad':3,'monto':45},'notas_venta':{'cantidad':9}}}" << ""
        << "{'notasVenta':[3,'45.00'],'documentosActuales':3}";
    // This row and the next fix opposite preferences: with count 2 and cantidad 5, a panel object
    // yields 2 while a month summary object yields 5.
    QTest::newRow("panel object prefers count")
        << "{'facturas':{'count':2,'cantidad':5,'monto':8}}" << "" << "{'facturas':[2,'8.00']}";
    // The empty panel object does not count as a figure, so the month summary is consulted. There
    // monto (3) also goes before total (8).
    QTest::newRow("month summary object prefers cantidad")
        << "{'facturas':{},'resumen_mes':{'facturas':{'count':2,'cantidad':5,'total':8,'monto':3}}}" << ""
        << "{'facturas':[5,'3.00']}";
    QTest::newRow("documents given win over the type counts")
        << "{'documentos_actuales':'7','facturas':{'count':2}}" << "" << "{'documentosActuales':7}";
    // A given count of 0 is treated as not given. Fractions are cut, not rounded, so 4.9 counts as
    // 4 and the sum is 2 + 4 = 6.
    QTest::newRow("documents below 1 fall back to the seven counts")
        << "{'comparacion':{'documentos_actuales':0},'facturas':{'count':2},'guias_transportista':{'count':4.9}}"
        << "" << "{'documentosActuales':6,'guiasTransportista':[4,'0.00']}";
    // Total and rate are derived here: 3 accepted + 1 rejected = 4 documents, and 3 / 4 gives
    // 75.00. The panel's counts are found both with and without the total_ prefix.
    QTest::newRow("no summary: panel counts, rate computed")
        << "{'total_aceptados':3,'rechazados':'1','pendientes':null}" << ""
        << "{'aceptados':3,'rechazados':1,'pendientes':0,'enviados':0,'anulados':0,'observados':0,"
           "'totalDocumentos':4,'tasaAceptacion':'75.00','ultimosRechazos':0,'sunatPorTipo':0}";
    // 1 of 3 is 33.3333, so a derived rate keeps four decimals where the division does not come
    // out even.
    QTest::newRow("rate rounds to ten-thousandths")
        << "{'aceptados':1,'rechazados':2}" << "" << "{'tasaAceptacion':'33.3333'}";
    // The summary displaces the panel's 100 accepted. The states add up to 2 + 1 + 1 + 1 + 0 = 5,
    // with 1.7 cut to 1 and 'x' read as 0. Observed documents are counted by the list's length and
    // stay out of that total. The given rate of 92.5 stands instead of the 40 that 2 / 5 would
    // give.
    QTest::newRow("summary counts, its own rate, observed as a list")
        << "{'total_aceptados':100}"
        << "{'por_estado':{'aceptado':2,'rechazado':'1','pendiente':1.7,'enviado':1,'anulado':'x'},"
           "'observados':[{},{},{},{}],'tasa_aceptacion':92.5}"
        << "{'aceptados':2,'rechazados':1,'pendientes':1,'enviados':1,'anulados':0,'totalDocumentos':5,"
           "'observados':4,'tasaAceptacion':'92.50'}";
    // The rate divides by the given total, not by the sum of the states: 5 / 10 is 50.00, where 5
    // / 5 would be 100.
    QTest::newRow("summary total and observed count as given")
        << "{}" << "{'total_documentos':'10','observados':'3','por_estado':{'aceptado':5}}"
        << "{'totalDocumentos':10,'observados':3,'tasaAceptacion':'50.00'}";
    // "{}" is a summary that is present but empty, unlike "" which means none. The total is 0, so
    // the rate must not be reached by a division.
    QTest::newRow("no documents: rate stays 0")
        << "{}" << "{}" << "{'totalDocumentos':0,'tasaAceptacion':'0.00'}";
    // A numeric date is taken over as text. An unreadable percentage such as 'n/a' gives null, not
    // 0, so it cannot be mistaken for "no change". The growth percentage serves here because no
    // cambio_ventas_porcentaje is given.
    QTest::newRow("comparison and period")
        << "{'mes':'Marzo','periodo':{'desde':'2025-03-01','hasta':20250331},"
           "'comparacion':{'mes_anterior':{'monto':80},'crecimiento_porcentaje':'12.5',"
           "'documentos_anteriores':'4','cambio_documentos_porcentaje':'n/a'},'moneda':'USD'}"
        << ""
        << "{'periodoLabel':'Marzo','periodoDesde':'2025-03-01','periodoHasta':'20250331','ventasAnteriores':'80.00',"
           "'cambioVentasPorcentaje':'12.50','documentosAnteriores':4,'cambioDocumentosPorcentaje':null,"
           "'moneda':'USD'}";
    // The other side of the previous row's fallbacks: periodo.label beats mes, and
    // cambio_ventas_porcentaje (-3) beats crecimiento_porcentaje (9).
    QTest::newRow("period label before the month")
        << "{'mes':'Marzo','periodo':{'label':'Año 2025'},'comparacion':{'cambio_ventas_porcentaje':-3,"
           "'crecimiento_porcentaje':9}}"
        << "" << "{'periodoLabel':'Año 2025','cambioVentasPorcentaje':'-3.00'}";
    // Wrong types are put at the top level as well as inside nested values. An array around an
    // object is not unwrapped: facturas stays [0,'0.00'] although its element has a count of 3.
    QTest::newRow("ill-typed keys fall back to defaults")
        << "{'periodo':'marzo','comparacion':[1],'resumen_mes':5,'facturas':[{'count':3}],'boletas':'x',"
           "'total_emitido':'abc','moneda':null,'documentos_periodo':[1],'total_aceptados':{'n':1}}"
        << "{'por_estado':'x','por_tipo':[1],'ultimos_rechazos':{'a':1},'observados':{},'tasa_aceptacion':'x'}"
        << "{'ventasActuales':'0.00','moneda':'PEN','periodoLabel':null,'facturas':[0,'0.00'],'boletas':[0,'0.00'],"
           "'documentosActuales':0,'aceptados':0,'totalDocumentos':0,'observados':0,'tasaAceptacion':'0.00',"
           "'ultimosRechazos':0,'sunatPorTipo':0,'documentosPeriodo':0}";
    // A null must not end the search: ventas_actuales gives way to mes_actual (12), and count to
    // cantidad (2).
    QTest::newRow("null keys fall back like missing ones")
        << "{'comparacion':{'ventas_actuales':null,'mes_actual':12},'facturas':{'count':null,'cantidad':2}}" << ""
        << "{'ventasActuales':'12.00','facturas':[2,'0.00']}";
}

void TstOperacionesKpis::merge()
{
    QFETCH(QString, panel);
    QFETCH(QString, resumen);
    QFETCH(QString, esperado);

    // An empty text means no summary at all, which sends merge to the panel's own state counts. A
    // present summary, even "{}", is passed as an object, so rows can cover both cases.
    const std::optional<QJsonObject> estados =
        resumen.isEmpty() ? std::nullopt : std::optional<QJsonObject>(objetoDe(resumen.toUtf8().constData()));
    const QJsonObject obtenido = figuras(OperacionesKpis::merge(estados, objetoDe(panel.toUtf8().constData())));
    const QJsonObject esperadas = objetoDe(esperado.toUtf8().constData());
    // Without this check, an expected text that fails to parse would give an empty object, the
    // loop below would run zero times and the row would pass without testing anything.
    QVERIFY(!esperadas.isEmpty());
    for (auto it = esperadas.begin(); it != esperadas.end(); ++it) {
        QVERIFY2(obtenido.contains(it.key()), qPrintable(it.key()));
        // QJsonDocument takes only an object or an array at its root, so each value is wrapped in
        // a one-element array. Comparing the compact text makes a failure print both values.
        QCOMPARE(QJsonDocument(QJsonArray{obtenido.value(it.key())}).toJson(QJsonDocument::Compact),
                 QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact));
    }
}

void TstOperacionesKpis::mergeLeeRechazosConteosYFilasDelPeriodo()
{
    // The entry 7 is not an object and must be skipped. The first rejection lacks numero and has a
    // null fecha, which forces the fallbacks to numero_completo and fecha_emision; its numeric
    // code must come out as text.
    const QJsonObject resumen = objetoDe(
        "{'ultimos_rechazos':[{'tipo':'01','numero_completo':'F001-9','sunat_code':2108,'motivo':'m','fecha':null,"
        "'fecha_emision':'2025-03-01'},7,{'numero':'B001-1','numero_completo':'x'}],"
        "'por_tipo':{'facturas':{'aceptado':'3','enviado':2.9,'pendiente':'x'},'boletas':5}}");
    const QJsonObject panel = objetoDe(
        "{'documentos_periodo':{'facturas':[{'numero':' F001-1 ','cliente':' ACME ','estado_sunat':' ACEPTADO '},3,"
        "{'numero':'','cliente':''}],'boletas':{'x':1}}}");
    const OperacionesKpis k = OperacionesKpis::merge(resumen, panel);

    QCOMPARE(k.ultimosRechazos.size(), 2);
    const OperacionesRechazoReciente &r = k.ultimosRechazos.first();
    QCOMPARE(r.tipo, QStringLiteral("01"));
    QCOMPARE(r.numero, QStringLiteral("F001-9"));
    QCOMPARE(r.codigoSunat, std::optional<QString>(QStringLiteral("2108")));
    QCOMPARE(r.fecha, std::optional<QString>(QStringLiteral("2025-03-01")));
    // With both keys present, numero is preferred to numero_completo ('x').
    QCOMPARE(k.ultimosRechazos.at(1).numero, QStringLiteral("B001-1"));
    QVERIFY(!k.ultimosRechazos.at(1).codigoSunat);

    // boletas holds 5 instead of an object, so the type gets no entry at all rather than an entry
    // with empty counts.
    QCOMPARE(k.sunatPorTipo.keys(), QList<QString>{QStringLiteral("facturas")});
    const QMap<QString, qint64> facturas = k.sunatPorTipo.value(QStringLiteral("facturas"));
    QCOMPARE(facturas.value(QStringLiteral("aceptado")), 3);
    QCOMPARE(facturas.value(QStringLiteral("enviado")), 2);
    // The default of -1 separates the two cases: an unreadable count is stored as 0, whereas a
    // missing key would return -1.
    QCOMPARE(facturas.value(QStringLiteral("pendiente"), -1), 0);

    QCOMPARE(k.documentosPeriodo.keys(), QList<QString>{QStringLiteral("facturas")});
    const QList<OperacionesComprobanteFila> filas = k.documentosPeriodo.value(QStringLiteral("facturas"));
    // The bare 3 is dropped, but the object with empty texts is kept as a row.
    QCOMPARE(filas.size(), 2);
    QCOMPARE(filas.at(0), (OperacionesComprobanteFila{QStringLiteral("F001-1"), QStringLiteral("ACME"),
                                                        QStringLiteral("ACEPTADO")}));
    // An empty number is shown as a dash. The client was given as '' and so is present but empty,
    // while the state key is missing and stays nullopt; merging these two cases would break the
    // comparison.
    QCOMPARE(filas.at(1), (OperacionesComprobanteFila{QStringLiteral("—"), QString(), std::nullopt}));
}

void TstOperacionesKpis::comprobantesPorTipo()
{
    const OperacionesKpis k = OperacionesKpis::merge(
        std::nullopt,
        objetoDe("{'facturas':{'count':0,'total':0},'boletas':{'count':0,'total':-20},'notas_credito':{'count':2},"
                 "'guias_transportista':{'count':1,'total':3}}"));
    const QList<OperacionesTipoEtiquetado> tipos = k.comprobantesPorTipo();
    // A type is left out when both count and amount are 0, as with facturas. Boletas has no
    // documents but an amount of -20, so it stays, and the order is that of the types, not of
    // their size.
    QCOMPARE(tipos.size(), 3);
    QCOMPARE(tipos.at(0).label, QStringLiteral("Boletas"));
    QCOMPARE(tipos.at(0).resumen.monto, Decimal::fromInteger(-20));
    QCOMPARE(tipos.at(1).label, QStringLiteral("Notas de crédito"));
    QCOMPARE(tipos.at(2).label, QStringLiteral("GRT transportista"));
    QCOMPARE(k.totalComprobantesPorTipo(), 3);

    QCOMPARE(OperacionesKpis::labelSunatTipo(QStringLiteral("guias_remitente")), QStringLiteral("GR remitente"));
    // A key without a label of its own is shown with its underscores turned into spaces, so a new
    // type still reads sensibly.
    QCOMPARE(OperacionesKpis::labelSunatTipo(QStringLiteral("recibos_por_honorarios")),
             QStringLiteral("recibos por honorarios"));
}

void TstOperacionesKpis::tiposEnEstado()
{
    const OperacionesKpis k = OperacionesKpis::merge(
        objetoDe("{'por_tipo':{'facturas':{'pendiente':1,'enviado':2},'boletas':{'pendiente':5},"
                 "'notas_credito':{'enviado':3},'notas_debito':{'pendiente':0,'enviado':0}}}"),
        QJsonObject());

    // The pending group adds sent documents to pending ones: facturas 1 + 2 = 3, boletas 5,
    // notas_credito 0 + 3 = 3. Results run from the highest count down, and notas_debito is
    // omitted because its sum is 0.
    const QList<OperacionesSunatTipoConteo> pendientes = k.sunatTiposEnEstadoGrupo(QStringLiteral("pendiente"));
    QCOMPARE(pendientes.size(), 3);
    QCOMPARE(pendientes.at(0), (OperacionesSunatTipoConteo{5, QStringLiteral("Boletas"), QStringLiteral("boletas")}));
    // Equal counts keep the counts map's order.
    QCOMPARE(pendientes.at(1).tipo, QStringLiteral("facturas"));
    QCOMPARE(pendientes.at(1).count, 3);
    QCOMPARE(pendientes.at(2).tipo, QStringLiteral("notas_credito"));

    QVERIFY(k.sunatTiposEnEstadoGrupo(QStringLiteral("aceptado")).isEmpty());
    // Asking for a single state does not group, so facturas counts 2 here against 3 above, and
    // falls behind notas_credito with 3.
    const QList<OperacionesSunatTipoConteo> enviados = k.sunatTiposEnEstado(QStringLiteral("enviado"));
    QCOMPARE(enviados.size(), 2);
    QCOMPARE(enviados.at(0).tipo, QStringLiteral("notas_credito"));
    QCOMPARE(enviados.at(1).tipo, QStringLiteral("facturas"));
}

void TstOperacionesKpis::filaEnGrupo_data()
{
    QTest::addColumn<std::optional<QString>>("estado");
    QTest::addColumn<QString>("grupo");
    QTest::addColumn<bool>("pertenece");
    // The conversion is needed because Qt Test requires the streamed type to match the column's
    // type; a plain literal would be stored as a QString.
    const auto e = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
    // In the groups this state counts as pending and not as sent, although operacionSunatEnviada
    // accepts "En Proceso" as sent. The two classifications serve separate calls and should not be
    // unified without changing these rows.
    QTest::newRow("EN_PROCESO is pending") << e("EN_PROCESO") << "pendiente" << true;
    QTest::newRow("EN_PROCESO is not sent") << e("EN_PROCESO") << "enviado" << false;
    QTest::newRow("no state is pending") << std::optional<QString>() << "pendiente" << true;
    QTest::newRow("blank state is pending only") << e("  ") << "aceptado" << false;
    // Groups overlap: a sent row belongs to both "pendiente" and "enviado", in line with the sums
    // made by sunatTiposEnEstadoGrupo. Group sizes therefore cannot be added up to a total.
    QTest::newRow("sent is pending too") << e("Sent") << "pendiente" << true;
    QTest::newRow("sent is sent") << e("enviado") << "enviado" << true;
    QTest::newRow("accepted") << e(" ACCEPTED ") << "aceptado" << true;
    QTest::newRow("error is rejected") << e("error") << "rechazado" << true;
    QTest::newRow("baja is voided") << e("BAJA") << "anulado" << true;
    QTest::newRow("anulada is voided") << e("anulada") << "anulado" << true;
    QTest::newRow("accepted is not voided") << e("aceptado") << "anulado" << false;
    QTest::newRow("observed by the generic rule") << e("Observado") << "observado" << true;
    // For a group without a rule of its own, the state is normalised before comparing:
    // "no-enviado" matches "no enviado", and in the next row "No Enviado" matches the underscored
    // key.
    QTest::newRow("generic rule by normal form") << e("no-enviado") << "no enviado" << true;
    QTest::newRow("generic rule by key") << e("No Enviado") << "no_enviado" << true;
    // Only the named groups are exact; "Aceptado" takes the generic rule.
    QTest::newRow("named group compared exactly") << e("accepted") << "Aceptado" << false;
}

void TstOperacionesKpis::filaEnGrupo()
{
    QFETCH(std::optional<QString>, estado);
    QFETCH(QString, grupo);
    QFETCH(bool, pertenece);
    const OperacionesComprobanteFila fila{QStringLiteral("F001-1"), std::nullopt, estado};
    QCOMPARE(OperacionesKpis::filaCoincideEstadoSunatGrupo(fila, grupo), pertenece);
}

void TstOperacionesKpis::detallePorTipoYGrupo()
{
    // F1 is accepted, F2 has no state and F3 is sent, so the pending group must return F2 and F3,
    // in their stored order.
    const OperacionesKpis k = OperacionesKpis::merge(
        std::nullopt,
        objetoDe("{'documentos_periodo':{'facturas':[{'numero':'F1','estado_sunat':'aceptado'},{'numero':'F2'},"
                 "{'numero':'F3','estado_sunat':'enviado'}],'notas_venta':[{'numero':'NV1'}]}}"));
    // Rows are stored under the key "facturas" but looked up by the label "Facturas". Passing the
    // key finds nothing, and neither does a label whose type has no rows.
    QCOMPARE(k.detalleComprobantes(QStringLiteral("Facturas")).size(), 3);
    QCOMPARE(k.detalleComprobantes(QStringLiteral("Boletas")).size(), 0);
    QCOMPARE(k.detalleComprobantes(QStringLiteral("facturas")).size(), 0);

    const QList<OperacionesComprobanteFila> pendientes =
        k.detalleSunatPorTipoEnEstado(QStringLiteral("Facturas"), QStringLiteral("pendiente"));
    QCOMPARE(pendientes.size(), 2);
    QCOMPARE(pendientes.at(0).numero, QStringLiteral("F2"));
    QCOMPARE(pendientes.at(1).numero, QStringLiteral("F3"));

    // The copy replaces the whole map instead of adding to it, so the invoices are gone once
    // boletas is set.
    const OperacionesKpis copia = k.copyWithDocumentosPeriodo(
        {{QStringLiteral("boletas"), {OperacionesComprobanteFila{QStringLiteral("B1"), std::nullopt, std::nullopt}}}});
    QCOMPARE(copia.detalleComprobantes(QStringLiteral("Boletas")).size(), 1);
    QCOMPARE(copia.detalleComprobantes(QStringLiteral("Facturas")).size(), 0);
    // Putting the original rows back must make the copy equal to its source, which proves that the
    // other compared fields were carried over unchanged.
    OperacionesKpis sinFilas = copia;
    sinFilas.documentosPeriodo = k.documentosPeriodo;
    QCOMPARE(sinFilas, k);
}

// The first column picks the reader: "json" for panel rows, "list" for listing rows and "guia" for
// guides. They differ in where the number and client come from, so similar input can give
// different rows.
void TstOperacionesKpis::filas_data()
{
    QTest::addColumn<QString>("lector");
    QTest::addColumn<QString>("fila");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<std::optional<QString>>("cliente");
    QTest::addColumn<std::optional<QString>>("estado");
    const auto t = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
    const std::optional<QString> no;

    // The panel reader does not build a number from series and correlative, so a blank numero
    // gives the dash even though both parts are there.
    QTest::newRow("panel row: number as given, no series fallback")
        << "json" << "{'numero':' ','serie':'F001','correlativo':1,'cliente':null}" << "—" << no << no;
    // Numbers are accepted as text. An empty state remains present here, whereas the list reader
    // moves on from an empty sunat_status to the next source.
    QTest::newRow("panel row: numeric number and client")
        << "json" << "{'numero':12,'cliente':7,'estado_sunat':''}" << "12" << t("7") << t("");
    // A correlative that is not a number counts as 0 and is padded to eight digits. The series is
    // the part that is required: in the next row a blank one gives the dash despite correlative 5.
    QTest::newRow("list row: series with a non-numeric correlative")
        << "list" << "{'serie':' F001 ','correlativo':'abc'}" << "F001-00000000" << no << no;
    QTest::newRow("list row: blank series")
        << "list" << "{'serie':'  ','correlativo':5}" << "—" << no << no;
    QTest::newRow("list row: number from series and correlative")
        << "list" << "{'numero_completo':'','serie':'B002','correlativo':' 12 '}" << "B002-00000012" << no << no;
    QTest::newRow("list row: flat client and sunat_status first")
        << "list"
        << "{'numero_completo':' F001-5 ','client_razon_social':' ACME ','cliente':{'razon_social':'Otro'},"
           "'sunat_status':' ACEPTADO ','sunat':{'estado':'rechazado'}}"
        << "F001-5" << t("ACME") << t("ACEPTADO");
    // Blank values are skipped in both searches: the client comes from the nested object, and the
    // state from sunat.estado, which goes before estado_sunat ('x').
    QTest::newRow("list row: nested client and SUNAT object")
        << "list"
        << "{'numero_completo':'F1','client_razon_social':' ','cliente':{'razon_social':' Beta '},"
           "'sunat_status':'','sunat':{'estado':' enviado '},'estado_sunat':'x'}"
        << "F1" << t("Beta") << t("enviado");
    // Listing rows take a nested client only from an object, so a plain text yields none. Likewise
    // a sunat text is passed over and estado_sunat supplies the state.
    QTest::newRow("list row: client text ignored, state from estado_sunat")
        << "list" << "{'numero_completo':'F1','cliente':'Texto','sunat':'x','estado_sunat':' pendiente '}" << "F1"
        << no << t("pendiente");
    QTest::newRow("guide row: consignee text")
        << "guia" << "{'numero_completo':'T001-1','destinatario':' Carga SAC ','destinatario_nombre':'x'}"
        << "T001-1" << t("Carga SAC") << no;
    // Once the consignee is an object, the search ends there: without a name in it the client
    // stays empty, and destinatario_nombre ('x') is not used.
    QTest::newRow("guide row: consignee object without a name")
        << "guia" << "{'numero_completo':'T001-1','destinatario':{'ruc':'1'},'destinatario_nombre':'x'}"
        << "T001-1" << no << no;
    QTest::newRow("guide row: flat consignee name")
        << "guia" << "{'numero_completo':'T001-1','destinatario_razon_social':' Uno ','destinatario_nombre':'Dos'}"
        << "T001-1" << t("Uno") << no;
    QTest::newRow("guide row: consignee short name")
        << "guia" << "{'serie':'T001','correlativo':3,'destinatario_nombre':' Dos ','sunat_status':'aceptado'}"
        << "T001-00000003" << t("Dos") << t("aceptado");
}

void TstOperacionesKpis::filas()
{
    QFETCH(QString, lector);
    QFETCH(QString, fila);
    QFETCH(QString, numero);
    QFETCH(std::optional<QString>, cliente);
    QFETCH(std::optional<QString>, estado);
    const QJsonObject json = objetoDe(fila.toUtf8().constData());
    // Any reader name other than "json" or "list" runs the guide reader, so a misspelt name in a
    // row would not be reported as such.
    const OperacionesComprobanteFila f = lector == u"json" ? OperacionesComprobanteFila::fromJson(json)
        : lector == u"list"                               ? OperacionesComprobanteFila::fromListRow(json)
                                                          : OperacionesComprobanteFila::fromGuiaRow(json);
    QCOMPARE(f.numero, numero);
    QCOMPARE(f.cliente, cliente);
    QCOMPARE(f.estado, estado);
}

void TstOperacionesKpis::estadoLabel_data()
{
    QTest::addColumn<std::optional<QString>>("estado");
    QTest::addColumn<QString>("label");
    const auto e = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
    QTest::newRow("none") << std::optional<QString>() << "";
    QTest::newRow("blank") << e("  ") << "";
    QTest::newRow("ACCEPTED") << e("ACCEPTED") << "Aceptado";
    QTest::newRow("rejected") << e("rejected") << "Rechazado";
    QTest::newRow("pending") << e("Pending") << "Pendiente";
    // In-process states have a label of their own even though the group filter places EN_PROCESO
    // under pending.
    QTest::newRow("en proceso") << e("EN PROCESO") << "En proceso";
    QTest::newRow("processing") << e("processing") << "En proceso";
    QTest::newRow("sent") << e("SENT") << "Enviado";
    QTest::newRow("anulada") << e("Anulada") << "Anulado";
    // A state outside the known ones is shown as it was stored, so it stays visible to the user.
    QTest::newRow("other as stored") << e("Observado") << "Observado";
}

void TstOperacionesKpis::estadoLabel()
{
    QFETCH(std::optional<QString>, estado);
    QFETCH(QString, label);
    QCOMPARE((OperacionesComprobanteFila{QStringLiteral("F1"), std::nullopt, estado}).estadoLabel(), label);
}

void TstOperacionesKpis::esPermanente_data()
{
    QTest::addColumn<std::optional<QString>>("codigo");
    QTest::addColumn<std::optional<QString>>("motivo");
    QTest::addColumn<bool>("permanente");
    const auto t = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
    const std::optional<QString> no;
    // A listed code settles the matter alone, after trimming. The next row shows that the message
    // does not matter then.
    QTest::newRow("listed code with blanks") << t(" 2108 ") << no << true;
    QTest::newRow("another listed code") << t("3265") << t("cualquier cosa") << true;
    QTest::newRow("unlisted code, no message") << t("0100") << no << false;
    // With an unlisted code the message decides: the same 0100 is not permanent without one, but
    // becomes so when the text says the document was already reported.
    QTest::newRow("already reported") << t("0100") << t("El comprobante ya fue informado") << true;
    QTest::newRow("zero code, time-out message") << t("0") << t("Tiempo de espera agotado") << false;
    QTest::newRow("accented numbering folded") << t("1033") << t("Numeración ya registrada") << true;
    QTest::newRow("capitals folded") << t("99") << t("NO SE PUEDE REENVIAR") << true;
    // With neither a code nor a message the rejection counts as permanent. A code made up of zeros
    // and a blank message both count as missing, so "0000" with blanks gives the same answer,
    // unlike 0100 without a message.
    QTest::newRow("neither code nor message") << no << no << true;
    QTest::newRow("zero code, blank message") << t("0000") << t("   ") << true;
    QTest::newRow("double zero, no message") << t("00") << no << true;
    QTest::newRow("no code, transient message") << no << t("Servicio no disponible") << false;
    // Codes are matched one by one, not by range: 2109 is next to the listed 2108 and still not
    // permanent.
    QTest::newRow("unlisted code 2109") << t("2109") << t("Error de formato") << false;
}

void TstOperacionesKpis::esPermanente()
{
    QFETCH(std::optional<QString>, codigo);
    QFETCH(std::optional<QString>, motivo);
    QFETCH(bool, permanente);
    OperacionesRechazoReciente r;
    r.codigoSunat = codigo;
    r.motivo = motivo;
    QCOMPARE(r.esPermanente(), permanente);
}

// Shortening drops the leading zeros after the first hyphen but leaves at least one digit, so
// 00000000 becomes 0. A number without a hyphen keeps its zeros, and text from a second hyphen on
// is untouched.
void TstOperacionesKpis::numeroDisplay_data()
{
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("corto");
    QTest::newRow("zeros only") << "F001-00000000" << "F001-0";
    QTest::newRow("leading zeros") << " F001-00000012 " << "F001-12";
    QTest::newRow("hyphen last") << "F001-" << "F001-";
    QTest::newRow("hyphen first") << "-123" << "-123";
    QTest::newRow("no hyphen") << "000123" << "000123";
    QTest::newRow("second hyphen kept") << "F001-0012-3" << "F001-12-3";
}

void TstOperacionesKpis::numeroDisplay()
{
    QFETCH(QString, numero);
    QFETCH(QString, corto);
    OperacionesRechazoReciente r;
    r.numero = numero;
    QCOMPARE(r.numeroDisplay(), corto);
}

// No row expects more than one of the three answers, and a state may match none, as pendiente
// does. Callers therefore cannot take "not accepted" to mean rejected.
void TstOperacionesKpis::predicadosSunat_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<bool>("aceptada");
    QTest::addColumn<bool>("rechazada");
    QTest::addColumn<bool>("enviada");
    QTest::newRow("ACEPTADO") << " ACEPTADO " << true << false << false;
    QTest::newRow("accepted") << "accepted" << true << false << false;
    QTest::newRow("error") << "Error" << false << true << false;
    QTest::newRow("rejected") << "REJECTED" << false << true << false;
    QTest::newRow("en proceso with a blank") << "En Proceso" << false << false << true;
    QTest::newRow("en proceso sunat") << "en proceso sunat" << false << false << true;
    // An observed document counts as sent here, neither accepted nor rejected.
    QTest::newRow("observado") << "OBSERVADO" << false << false << true;
    QTest::newRow("processing") << "processing" << false << false << true;
    QTest::newRow("pendiente is none") << "pendiente" << false << false << false;
    // These predicates do not turn hyphens into blanks, unlike the generic group rule, where
    // "no-enviado" equals "no enviado".
    QTest::newRow("en-proceso hyphen is not read") << "en-proceso" << false << false << false;
}

void TstOperacionesKpis::predicadosSunat()
{
    QFETCH(QString, estado);
    QFETCH(bool, aceptada);
    QFETCH(bool, rechazada);
    QFETCH(bool, enviada);
    QCOMPARE(operacionSunatAceptada(estado), aceptada);
    QCOMPARE(operacionSunatRechazada(estado), rechazada);
    QCOMPARE(operacionSunatEnviada(estado), enviada);
}

KORVAN_TEST_MAIN(TstOperacionesKpis)

} // namespace tst_operaciones_kpis

#include "tst_operaciones_kpis.moc"
