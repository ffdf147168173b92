/*
 * Classifies reconciliation rows, held as JSON objects, and checks the text, bucket, action and
 * date that come out. Each _data method fills a table and Qt Test runs the slot of the same name
 * once for each row of it. The classification is tested on single rows first, then through the
 * filters, the row limit and the bucket counts that rest on it. The test cases share no state
 * except the time zone of the process, which the date test changes and puts back.
 */
#include "features/modules/contabilidad/utils/conciliacion_items.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

#include <cstdlib>
#include <ctime>

namespace tst_conciliacion_items {

namespace {

// Text that does not parse, or is not an object, gives an empty object without an error, so a typo
// in a row's JSON behaves like the "no state" case.
QJsonObject item(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The default date falls on day 5, so rows built without a date pass the day filter of 5 used
// further down.
QJsonObject conEstado(const QString &estado, const QString &serie = QStringLiteral("F001"), const QString &fecha = QStringLiteral("2026-03-05"))
{
    return QJsonObject{{QStringLiteral("estado_match"), estado},
                       {QStringLiteral("tipo_comprobante"), QStringLiteral("01")},
                       {QStringLiteral("serie"), serie},
                       {QStringLiteral("numero"), QStringLiteral("1")},
                       {QStringLiteral("fecha_emision"), fecha}};
}

} // namespace

class TstConciliacionItems : public QObject
{
    Q_OBJECT
private slots:
    void sugerenciaMotivoYCubo_data();
    void sugerenciaMotivoYCubo();
    void accionSigueSoloAlEstado_data();
    void accionSigueSoloAlEstado();
    void filtrosYCubosTrasElLimite_data();
    void filtrosYCubosTrasElLimite();
    void fechasDeOperacion_data();
    void fechasDeOperacion();
};

// The state picks the suggestion and the bucket, unless justificado_mutuamente is true: then
// "Creditado" and the ok bucket win over any state in this table. A dash is the expected text when
// there is nothing to say.
void TstConciliacionItems::sugerenciaMotivoYCubo_data()
{
    QTest::addColumn<QJsonObject>("item");
    QTest::addColumn<QString>("sugerencia");
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<QString>("cubo"); // empty: none
    QTest::newRow("ok") << item(R"({"estado_match":"ok"})") << "Todo Ok" << "—" << "ok";
    QTest::newRow("compensado") << item(R"({"estado_match":"compensado_nc"})") << "Creditado" << "—" << "ok";
    QTest::newRow("ok but justified mutually")
        << item(R"({"estado_match":"ok","payload_externo_json":{"justificado_mutuamente":true}})") << "Creditado" << "—"
        << "ok";
    // The motive is trimmed: the blanks around "Falta en SIRE" must be gone.
    QTest::newRow("solo local") << item(R"({"estado_match":"solo_local","motivo":"  Falta en SIRE "})")
                                << "Agregar a SIRE" << "Falta en SIRE" << "porAgregar";
    QTest::newRow("solo sunat") << item(R"({"estado_match":"solo_sunat"})") << "Falta registrar" << "—" << "porRevisar";
    for (const char *e : {"diferencia_datos", "diferencia_montos", "inconsistente_sunat"})
        QTest::addRow("%s", e) << QJsonObject{{"estado_match", e}} << "Corregir en SIRE" << "—" << "porCorregir";
    QTest::newRow("upper case is unknown") << item(R"({"estado_match":"OK"})") << "—" << "—" << "";
    QTest::newRow("no state") << item(R"({})") << "—" << "—" << "";
    // Types 07 and 87 hide the row's own motive, while suggestion and bucket still follow the
    // state.
    QTest::newRow("credit note hides its motive")
        << item(R"({"estado_match":"ok","tipo_comprobante":"07","motivo":"Anulación"})") << "Todo Ok" << "—" << "ok";
    QTest::newRow("credit note 87") << item(R"({"estado_match":"solo_local","tipo_comprobante":"87","motivo":"x"})")
                                    << "Agregar a SIRE" << "—" << "porAgregar";
    // Without the flag this state would go to porCorregir. The number 123 comes as a JSON number
    // and must print without decimals.
    QTest::newRow("linked voucher")
        << item(R"({"estado_match":"diferencia_montos","payload_externo_json":{"justificado_mutuamente":true,
                   "referencia_comprobante":{"tipo":"01","serie":"F001","numero":123}}})")
        << "Creditado" << "Vinculado a comprobante 01 F001-123" << "ok";
    // A reference with an empty serie and a null number is no link, so the notes are used. Of the
    // two notes, the first one gives the motive.
    QTest::newRow("credited by a note")
        << item(R"({"estado_match":"solo_sunat","payload_externo_json":{"justificado_mutuamente":true,
                   "referencia_comprobante":{"serie":"","numero":null},
                   "creditado_por_notas":[{"serie":"FC01","numero":"9"},{"serie":"FC02","numero":"1"}]}})")
        << "Creditado" << "Creditado por NC FC01-9" << "ok";
    QTest::newRow("justified without references")
        << item(R"({"estado_match":"ok","payload_externo_json":{"justificado_mutuamente":true,"creditado_por_notas":["x"]}})")
        << "Creditado" << "—" << "ok";
    // The flag has to be the JSON value true. The text "true" does not count, so the state decides
    // again and the reference stays unused.
    QTest::newRow("references ignored when not justified")
        << item(R"({"estado_match":"solo_sunat","payload_externo_json":{"justificado_mutuamente":"true",
                   "referencia_comprobante":{"tipo":"01","serie":"F1","numero":"2"}}})")
        << "Falta registrar" << "—" << "porRevisar";
}

// The same item goes through the three functions, then twice through the counter, so single
// results and totals must agree.
void TstConciliacionItems::sugerenciaMotivoYCubo()
{
    QFETCH(QJsonObject, item);
    QFETCH(QString, sugerencia);
    QFETCH(QString, motivo);
    QFETCH(QString, cubo);
    QCOMPARE(sugerenciaConciliacionItem(item), sugerencia);
    QCOMPARE(motivoConciliacionItem(item), motivo);
    const std::optional<ConciliacionBucket> k = bucketConciliacionItem(item);
    QCOMPARE(k ? claveBucket(*k) : QString(), cubo);
    // The counts follow the same key.
    const ConciliacionBuckets b = bucketsDesdeItems({item, item});
    // The sum over all four buckets is 2 or 0, which also catches an item counted in two buckets.
    // The check on de() then proves that both copies landed in the right one.
    QCOMPARE(b.ok + b.porAgregar + b.porCorregir + b.porRevisar, cubo.isEmpty() ? 0 : 2);
    if (k)
        QCOMPARE(b.de(*k), 2);
}

// The purchases flag changes the label and text of "ok": "ACEPTAR PROPUESTA" for purchases,
// "CUADRA" for sales, with the same colours.
void TstConciliacionItems::accionSigueSoloAlEstado_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<bool>("compras");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<quint32>("tono");
    QTest::addColumn<quint32>("fondo");
    QTest::addColumn<QString>("descripcion");
    QTest::newRow("ok on purchases") << "ok" << true << "ACEPTAR PROPUESTA" << 0xFF2E7D32u << 0xFFEEEEEEu
                                     << "Coincide con tus libros. Puedes aceptar esta línea en la propuesta SUNAT.";
    QTest::newRow("ok on sales") << "ok" << false << "CUADRA" << 0xFF2E7D32u << 0xFFEEEEEEu << "Coincide con el libro local.";
    QTest::newRow("solo sunat") << "solo_sunat" << true << "REEMPLAZAR" << 0xFF616161u << 0xFFEEEEEEu
                                << "Está en la propuesta SUNAT pero no en tus libros. Reemplazar propuesta es la "
                                   "operación habilitada en esta fase.";
    // The action groups this state with solo_sunat, although the suggestion table puts it in the
    // ok bucket.
    QTest::newRow("compensado") << "compensado_nc" << false << "REEMPLAZAR" << 0xFF616161u << 0xFFEEEEEEu
                                << "Está en la propuesta SUNAT pero no en tus libros. Reemplazar propuesta es la "
                                   "operación habilitada en esta fase.";
    QTest::newRow("solo local") << "solo_local" << true << "REEMPLAZAR" << 0xFFE65100u << 0xFFFFF3E0u
                                << "Está en tus comprobantes pero no en la propuesta SUNAT. En esta versión debes "
                                   "usar Reemplazar propuesta.";
    QTest::newRow("diferencia") << "diferencia_datos" << true << "REEMPLAZAR" << 0xFFC62828u << 0xFFFFEBEEu
                                << "Hay diferencia en datos o montos. Corrige en SUNAT (reemplazar).";
    QTest::newRow("unknown") << "OK" << true << "—" << 0xFF757575u << 0xFFFAFAFAu << "Estado no determinado.";
}

void TstConciliacionItems::accionSigueSoloAlEstado()
{
    QFETCH(QString, estado);
    QFETCH(bool, compras);
    QFETCH(QString, etiqueta);
    QFETCH(quint32, tono);
    QFETCH(quint32, fondo);
    QFETCH(QString, descripcion);
    const ConciliacionAccion a = accionDesdeEstadoMatch(estado, compras);
    QCOMPARE(a.etiqueta, etiqueta);
    QCOMPARE(a.tono, tono);
    QCOMPARE(a.fondo, fondo);
    QCOMPARE(a.descripcion, descripcion);
}

// The filters run first, the limit cuts what passed, and the counts cover just the rows that
// remain.
void TstConciliacionItems::filtrosYCubosTrasElLimite_data()
{
    QTest::addColumn<QList<QJsonObject>>("items");
    QTest::addColumn<QString>("sugerencia");
    QTest::addColumn<int>("dia"); // 0: no day filter
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<int>("limite");
    QTest::addColumn<QStringList>("series");
    QTest::addColumn<QList<int>>("cubos"); // ok, porAgregar, porCorregir, porRevisar

    // 40 items that pass: 30 "ok" first, then 10 "solo_local".
    QList<QJsonObject> cuarenta;
    for (int i = 0; i < 40; ++i)
        cuarenta << conEstado(i < 30 ? QStringLiteral("ok") : QStringLiteral("solo_local"), QStringLiteral("S%1").arg(i));
    QStringList primeras25;
    for (int i = 0; i < 25; ++i)
        primeras25 << QStringLiteral("S%1").arg(i);
    // The cut at 25 falls inside the 30 "ok" rows, so no solo_local row is counted: 25, 0, 0, 0.
    QTest::newRow("25 of 40: the counts follow the limit")
        << cuarenta << QString() << 0 << QString() << 25 << primeras25 << QList<int>{25, 0, 0, 0};
    QStringList todas;
    for (int i = 0; i < 40; ++i)
        todas << QStringLiteral("S%1").arg(i);
    // A limit of 0 means no cut, so all 40 rows count as 30 and 10.
    QTest::newRow("no limit") << cuarenta << QString() << 0 << QString() << 0 << todas << QList<int>{30, 10, 0, 0};

    // The days are 5, 15, 5, 20 and 21, one of them with a time part. The last row is solo_sunat
    // but justified, so it must act as "Creditado" in the filter and in the counts.
    const QList<QJsonObject> mezcla = {
        conEstado(QStringLiteral("ok"), QStringLiteral("F001"), QStringLiteral("2026-03-05")),
        conEstado(QStringLiteral("solo_local"), QStringLiteral("E001"), QStringLiteral("2026-03-15T10:00:00")),
        conEstado(QStringLiteral("solo_sunat"), QStringLiteral("B002"), QStringLiteral("2026-03-05")),
        QJsonObject{{"estado_match", "diferencia_montos"}, {"serie", "F009"}, {"razon_social", "Transportes Andinos SAC"},
                    {"fecha_emision", "2026-03-20"}},
        QJsonObject{{"estado_match", "solo_sunat"}, {"serie", "F010"}, {"fecha_emision", "2026-03-21"},
                    {"payload_externo_json", QJsonObject{{"justificado_mutuamente", true},
                                                         {"creditado_por_notas", QJsonArray{QJsonObject{{"serie", "FC07"}, {"numero", "4"}}}}}}},
    };
    QTest::newRow("by suggestion") << mezcla << "Falta registrar" << 0 << QString() << 0 << QStringList{"B002"}
                                   << QList<int>{0, 0, 0, 1};
    QTest::newRow("justified counts as Creditado") << mezcla << "Creditado" << 0 << QString() << 0
                                                   << QStringList{"F010"} << QList<int>{1, 0, 0, 0};
    // Day 5 must not pick up the row of day 15.
    QTest::newRow("by day") << mezcla << QString() << 5 << QString() << 0 << QStringList{"F001", "B002"}
                            << QList<int>{1, 0, 0, 1};
    QTest::newRow("lower-case search finds upper-case series") << mezcla << QString() << 0 << " e001 " << 0
                                                               << QStringList{"E001"} << QList<int>{0, 1, 0, 0};
    QTest::newRow("search by company name") << mezcla << QString() << 0 << "andinos" << 0 << QStringList{"F009"}
                                            << QList<int>{0, 0, 1, 0};
    // F010's own serie does not hold "fc07"; the text comes from the credit note that its motive
    // names.
    QTest::newRow("search by the motive's note") << mezcla << QString() << 0 << "fc07" << 0 << QStringList{"F010"}
                                                 << QList<int>{1, 0, 0, 0};
    // The typed date needs no leading zeros. E001, of 15 March, must stay out even though "15/3"
    // contains "5/3".
    QTest::newRow("search by a typed day/month") << mezcla << QString() << 0 << "5/3" << 0
                                                 << QStringList{"F001", "B002"} << QList<int>{1, 0, 0, 1};
    // F001 comes first and is also of day 5. If the limit of 1 were applied before the other
    // filters, F001 would take the one place and the result would be empty.
    QTest::newRow("filters combine before the limit") << mezcla << "Falta registrar" << 5 << "b0" << 1
                                                      << QStringList{"B002"} << QList<int>{0, 0, 0, 1};
}

void TstConciliacionItems::filtrosYCubosTrasElLimite()
{
    QFETCH(QList<QJsonObject>, items);
    QFETCH(QString, sugerencia);
    QFETCH(int, dia);
    QFETCH(QString, busqueda);
    QFETCH(int, limite);
    QFETCH(QStringList, series);
    QFETCH(QList<int>, cubos);
    ConciliacionFiltro filtro;
    // An empty suggestion and a day of 0 leave the filter's members at their defaults, which is
    // how a row asks for no filter.
    if (!sugerencia.isEmpty())
        filtro.estadoMatchFiltro = sugerencia;
    if (dia > 0)
        filtro.diaMesFiltro = dia;
    filtro.busqueda = busqueda;
    filtro.limitFilas = limite;
    QStringList vistas;
    for (const QJsonObject &i : itemsConciliacionFiltrados(items, filtro))
        vistas << i.value("serie").toString();
    QCOMPARE(vistas, series);
    // This gets the whole list, not the rows filtered above, so it has to apply the filter and the
    // limit by itself.
    const ConciliacionBuckets b = bucketsFiltrados(items, filtro);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QList<int>{b.ok, b.porAgregar, b.porCorregir, b.porRevisar}), cubos);
}

// The date is looked for in the ticket detail, then in the payload, then in created_at. Inside the
// detail the import date comes before the load date.
void TstConciliacionItems::fechasDeOperacion_data()
{
    QTest::addColumn<QString>("operacion"); // JSON; empty: no record
    QTest::addColumn<QString>("fecha");
    QTest::newRow("no record") << QString() << "—";
    QTest::newRow("created_at, a UTC instant shown in Lima") << R"({"created_at":"2026-03-05T14:07:00Z"})"
                                                             << "2026-03-05 09:07";
    QTest::newRow("local text unchanged") << R"({"created_at":" 05/03/2026 "})" << "05/03/2026";
    QTest::newRow("blank created_at") << R"({"created_at":"  "})" << "—";
    // The first entry has no date and is passed over. The second gives 15:00 UTC, shown as 10:00,
    // and created_at is not used.
    QTest::newRow("ticket detail list: the second has the date")
        << R"({"payload_json":{"detalleTicket":[{"x":1},{"fechaCarga":"2026-03-06T15:00:00Z"}]},"created_at":"2026-01-01T00:00:00Z"})"
        << "2026-03-06 10:00";
    QTest::newRow("import date before load date")
        << R"({"payload_json":{"detalleTicket":{"fecCargaImportacion":"2026-03-07T05:30:00Z","fechaCarga":"2026-03-08T00:00:00Z"}}})"
        << "2026-03-07 00:30";
    // A blank date counts as missing, so the search goes on to the payload: 12:00 UTC becomes
    // 07:00.
    QTest::newRow("payload's own date when the detail has none")
        << R"({"payload_json":{"detalleTicket":{"fechaCarga":" "},"fechaCarga":"2026-03-09T12:00:00Z"}})"
        << "2026-03-09 07:00";
    QTest::newRow("payload without dates falls to created_at")
        << R"({"payload_json":{},"created_at":"2026-03-10T20:45:00Z"})" << "2026-03-10 15:45";
}

void TstConciliacionItems::fechasDeOperacion()
{
    QFETCH(QString, operacion);
    QFETCH(QString, fecha);
    // The instants are shown in the machine's zone: pin it to Lima (UTC-5).
    const QByteArray antes = qgetenv("TZ");
    qputenv("TZ", "America/Lima");
    // The C library reads TZ again at this call, so it has to follow each change of the variable,
    // both here and after the restore.
    tzset();
    std::optional<QJsonObject> op;
    if (!operacion.isEmpty())
        op = QJsonDocument::fromJson(operacion.toUtf8()).object();
    const QString shown = fechaOperacionParaUi(op);
    // The zone is put back before the comparison, because a failing QCOMPARE returns at once and
    // would leave Lima set for later tests. An unset TZ and an empty one both read as empty here
    // and end up unset.
    if (antes.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", antes);
    tzset();
    QCOMPARE(shown, fecha);
}

KORVAN_TEST_MAIN(TstConciliacionItems)

} // namespace tst_conciliacion_items

#include "tst_conciliacion_items.moc"
