/*
 * Tests the pure logic behind the voids tab: merging voiding records of two kinds into one list,
 * their titles and search texts, eligibility rows built from vouchers, refresh rules, filters and
 * the donut cards with their menus. No widget, service or controller takes part; small builders
 * make records with just the fields a case needs, and the results are compared by value. Most
 * tests are table driven, with a _data slot that lists the rows and a slot of the same name that
 * fetches and checks them. The tests share no state, so each can run alone.
 */
#include "features/modules/facturacion/operaciones/domain/operaciones_bajas_kpi.h"
#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"

#include <QTest>
#include "test_main.h"

namespace tst_operaciones_bajas_tab {

namespace {

// Sets just id and fecha, so estado, identifier and descripcion keep their defaults. The search
// text cases rely on that when they expect a fallback such as "pendiente".
OperacionBaja bajaDel(const QString &fecha, qint64 id)
{
    OperacionBaja b;
    b.id = id;
    b.fecha = fecha;
    return b;
}

// Starts as a voiding summary, since that is the kind most cases need. The "Envío" title case
// resets tipo afterwards to get a summary without a kind.
OperacionResumen resumenDel(const QString &fecha, qint64 id)
{
    OperacionResumen r;
    r.id = id;
    r.fechaReferencia = fecha;
    r.tipo = ResumenRcTipo::anulacion;
    return r;
}

// The date is fixed one day after the one rcEn uses, so a mixed list has two distinct dates. Pass
// an id when the test must tell apart two items with the same estado; with the default they would
// compare equal.
OperacionAnulacionItem raEn(const QString &estado, qint64 id = 1)
{
    OperacionBaja b = bajaDel(QStringLiteral("2025-03-10"), id);
    b.estado = estado;
    return OperacionAnulacionItem::ra(b);
}

// Builds the RC side with estado set and no identifier. An empty estado is a valid input here: the
// filter test uses it for a communication that was not sent.
OperacionAnulacionItem rcEn(const QString &estado, qint64 id = 1)
{
    OperacionResumen r = resumenDel(QStringLiteral("2025-03-09"), id);
    r.estado = estado;
    return OperacionAnulacionItem::rc(r);
}

// Sets elegible directly instead of deriving it from the document, so filter and donut tests can
// pick a mix without building vouchers that meet the eligibility rules.
OperacionesBajaComprobante filaDe(bool elegible, const QString &estado = QStringLiteral("aceptado"))
{
    OperacionesBajaComprobante f;
    f.elegible = elegible;
    f.documento.sunatStatus = estado;
    return f;
}

// The items of `todos` at these places.
QList<OperacionAnulacionItem> en(const QList<OperacionAnulacionItem> &todos, const QList<int> &lugares)
{
    // The result follows the order of `lugares`, so a case must list its places in ascending order
    // to match a filter that keeps the input order. Each place must be a valid index, because at()
    // asserts on one out of range.
    QList<OperacionAnulacionItem> out;
    for (int i : lugares)
        out.append(todos.at(i));
    return out;
}

// Needs an item that carries a record: when there is no baja it dereferences resumen without
// checking. The RC item without a summary used in the title cases must not be passed here.
QString fechaDe(const OperacionAnulacionItem &item)
{
    return item.baja ? item.baja->fecha : item.resumen->fechaReferencia;
}

} // namespace

} // namespace tst_operaciones_bajas_tab

// Lets the item travel as a QVariant through addColumn and QFETCH. The macro has to stand at
// global scope and before the first addColumn of this type, which is why the test namespace is
// closed above and reopened below.
Q_DECLARE_METATYPE(OperacionAnulacionItem)

namespace tst_operaciones_bajas_tab {

// Qt Test runs each private slot as a test and calls the slot with the same name plus _data first
// to fill its rows, so the two names must stay in step. As the Q_OBJECT class is declared in a
// .cpp, its .moc has to be included at the end of this same source.
class TstOperacionesBajasTab : public QObject
{
    Q_OBJECT
private slots:
    void combinarOrdenaPorFecha();
    void tituloYTipo_data();
    void tituloYTipo();
    void filasDelPeriodo();
    void refrescoVisible_data();
    void refrescoVisible();
    void refrescoOmitido_data();
    void refrescoOmitido();
    void textosDeBusqueda_data();
    void textosDeBusqueda();
    void filtrosDeComunicaciones_data();
    void filtrosDeComunicaciones();
    void filtroDeElegibilidad();
    void donutEstado();
    void donutsDeDosClaves_data();
    void donutsDeDosClaves();
};

// Passes bajas of the 2nd, the 10th and no date, and a summary of the 5th. The merged list must
// read 10th, 5th, 2nd, undated, which proves that the order comes from the dates and not from the
// two inputs being appended.
void TstOperacionesBajasTab::combinarOrdenaPorFecha()
{
    const QList<OperacionAnulacionItem> items = OperacionAnulacionItem::combinar(
        {bajaDel(QStringLiteral("2025-03-02"), 1), bajaDel(QStringLiteral("2025-03-10"), 2), bajaDel(QString(), 3)},
        {resumenDel(QStringLiteral("2025-03-05"), 4)});
    QCOMPARE(items.size(), 4);
    QCOMPARE(fechaDe(items.at(0)), QStringLiteral("2025-03-10"));
    QCOMPARE(fechaDe(items.at(1)), QStringLiteral("2025-03-05"));
    QCOMPARE(items.at(1).tipo, OperacionAnulacionTipo::rcAnulacion);
    // An item carries the record of its own kind and leaves the other one unset. Code that reads
    // an item depends on this to know which of the two it may dereference.
    QVERIFY(!items.at(1).baja);
    QCOMPARE(fechaDe(items.at(2)), QStringLiteral("2025-03-02"));
    QCOMPARE(items.at(2).tipo, OperacionAnulacionTipo::ra);
    QVERIFY(!items.at(2).resumen);
    // No date sorts last.
    QCOMPARE(items.at(3).baja->id, std::optional<qint64>(3));
    QVERIFY(OperacionAnulacionItem::combinar({}, {}).isEmpty());
}

// Each RA row copies the previous one and fills one more field, so the rows show the precedence:
// identifier, then description, then "RA" plus the date, then the plain "Comunicación RA". A title
// that ignored the order would fail at the row where the stronger field appears.
void TstOperacionesBajasTab::tituloYTipo_data()
{
    QTest::addColumn<OperacionAnulacionItem>("item");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("tipo");

    OperacionBaja blanca;
    // Blank text must count as missing. Here both fields hold just spaces, and the title still
    // falls through to the generic one instead of showing an empty line.
    blanca.descripcion = QStringLiteral("  ");
    blanca.identifier = QStringLiteral(" ");
    QTest::newRow("RA without anything") << OperacionAnulacionItem::ra(blanca) << "Comunicación RA" << "Com. baja";
    OperacionBaja conFecha = blanca;
    // The surrounding spaces must be trimmed: " 2025-03-10 " gives "RA 2025-03-10", with a single
    // space between the two parts.
    conFecha.fecha = QStringLiteral(" 2025-03-10 ");
    QTest::newRow("RA with a date") << OperacionAnulacionItem::ra(conFecha) << "RA 2025-03-10" << "Com. baja";
    OperacionBaja conDescripcion = conFecha;
    conDescripcion.descripcion = QStringLiteral(" Error en RUC ");
    QTest::newRow("RA description") << OperacionAnulacionItem::ra(conDescripcion) << "Error en RUC" << "Com. baja";
    OperacionBaja conIdentificador = conDescripcion;
    conIdentificador.identifier = QStringLiteral(" RA-20250310-1 ");
    QTest::newRow("RA identifier") << OperacionAnulacionItem::ra(conIdentificador) << "RA-20250310-1" << "Com. baja";
    QTest::newRow("RC summary")
        << OperacionAnulacionItem::rc(resumenDel(QStringLiteral("2025-03-09"), 1)) << "RC 2025-03-09" << "Anulación";
    OperacionResumen envio = resumenDel(QString(), 2);
    // Without a kind the label becomes "Envío" instead of "Anulación", and without a date the
    // title falls back to "Resumen RC".
    envio.tipo.reset();
    QTest::newRow("RC summary without kind") << OperacionAnulacionItem::rc(envio) << "Resumen RC" << "Envío";
    // Built by hand with neither record, which rc() cannot produce. The title and the label must
    // then come from the item's own kind, without touching the missing summary.
    QTest::newRow("RC item without summary")
        << OperacionAnulacionItem{OperacionAnulacionTipo::rcAnulacion, std::nullopt, std::nullopt} << "RC anulación"
        << "Anulación";
}

void TstOperacionesBajasTab::tituloYTipo()
{
    QFETCH(OperacionAnulacionItem, item);
    QFETCH(QString, titulo);
    QFETCH(QString, tipo);
    QCOMPARE(item.tituloListado(), titulo);
    QCOMPARE(item.tipoListadoLabel(), tipo);
}

// Builds three vouchers that differ in few fields and checks the row each one becomes: eligible by
// RA, refused for lack of a type, and refused for its state. The rows must come out in the order
// of the documents, since they are read by index.
void TstOperacionesBajasTab::filasDelPeriodo()
{
    SunatDocumento factura;
    factura.id = 11;
    factura.tipoDocumento = FactDocumentType::factura;
    factura.serie = QStringLiteral("F001");
    factura.correlativo = QStringLiteral("5");
    factura.numeroCompleto = QStringLiteral("F001-5");
    factura.sunatStatus = QStringLiteral("ACEPTADO");
    factura.fechaEmision = QStringLiteral("2025-03-09");
    // Copied from the factura so that the missing type is what makes it ineligible. Its series,
    // number and date stay the same, and so its reason still begins with "F001-5".
    SunatDocumento sinTipo = factura;
    sinTipo.id = 12;
    sinTipo.tipoDocumento.reset();
    sinTipo.sunatStatus = QStringLiteral("OBSERVADO");
    SunatDocumento boleta = factura;
    boleta.id = 13;
    boleta.tipoDocumento = FactDocumentType::boleta;
    boleta.serie = QStringLiteral("B001");
    boleta.numeroCompleto = QStringLiteral("B001-5");
    boleta.sunatStatus = QStringLiteral("PENDIENTE");

    // Fixed so the test does not depend on the day it runs. 15:00 UTC is 10:00 in Lima, still the
    // 10th in both zones, and the vouchers of the 9th are therefore one day old.
    const QDateTime ahora(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC);
    const QList<OperacionesBajaComprobante> filas =
        OperacionesBajaComprobante::desdeDocumentos({factura, sinTipo, boleta}, ahora);
    QCOMPARE(filas.size(), 3);

    QCOMPARE(filas.at(0).documento, factura);
    // The state was given as "ACEPTADO" in capitals, so eligibility must not depend on letter
    // case.
    QVERIFY(filas.at(0).elegible);
    QCOMPARE(filas.at(0).canal, std::optional<OperacionesBajaCanal>(OperacionesBajaCanal::ra));
    QVERIFY(!filas.at(0).motivoNoElegible);
    QCOMPARE(filas.at(0).aviso->tipo(), QStringLiteral("ok"));

    // Looked up under "??:12".
    QVERIFY(!filas.at(1).elegible);
    QVERIFY(!filas.at(1).canal);
    QCOMPARE(filas.at(1).motivoNoElegible, std::optional<QString>(QStringLiteral("F001-5: tipo no admite baja.")));
    QCOMPARE(filas.at(1).aviso->tipo(), QStringLiteral("sunat_observacion"));

    // The channel follows from the document type and is set even though this boleta is not
    // eligible yet. The reason quotes the state as it was received, "PENDIENTE".
    QCOMPARE(filas.at(2).canal, std::optional<OperacionesBajaCanal>(OperacionesBajaCanal::rc));
    QCOMPARE(filas.at(2).motivoNoElegible,
             std::optional<QString>(QStringLiteral("B001-5: debe estar aceptada por SUNAT (actual: PENDIENTE).")));
    QVERIFY(OperacionesBajaComprobante::desdeDocumentos({}, ahora).isEmpty());
}

// The four rows are the whole truth table. A refresh is hidden when it is silent and something is
// already on screen; a silent first load still has to show, or the user would face an empty tab
// with no sign of work.
void TstOperacionesBajasTab::refrescoVisible_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("yaMostrado");
    QTest::addColumn<bool>("visible");
    QTest::newRow("visible refresh of a loaded tab") << false << true << true;
    QTest::newRow("visible first load") << false << false << true;
    QTest::newRow("silent first load still shows") << true << false << true;
    QTest::newRow("silent refresh of a loaded tab") << true << true << false;
}

void TstOperacionesBajasTab::refrescoVisible()
{
    QFETCH(bool, silent);
    QFETCH(bool, yaMostrado);
    QFETCH(bool, visible);
    QCOMPARE(operaciones_bajas_refresco::esVisible(silent, yaMostrado), visible);
}

void TstOperacionesBajasTab::refrescoOmitido_data()
{
    // Requests: loadingBajas, bajasLoaded, force, loadingComprobantes.
    // Vouchers: loadingComprobantes, force, hayComprobantes, hayError.
    QTest::addColumn<bool>("deComprobantes");
    // The four flags mean different things for the two functions, in the orders given above. The
    // column deComprobantes picks the function, so when adding a row place the flags by that
    // function's list.
    QTest::addColumn<bool>("a");
    QTest::addColumn<bool>("b");
    QTest::addColumn<bool>("c");
    QTest::addColumn<bool>("d");
    QTest::addColumn<bool>("omitir");
    // A running request wins over force: starting a second one would ask for the same lists twice.
    // The matching voucher row below keeps the same rule.
    QTest::newRow("requests: one running, even with force") << false << true << false << true << false << true;
    QTest::newRow("requests: loaded, no force") << false << false << true << false << false << true;
    // Loaded requests normally skip a reload, but not while the vouchers are still loading. This
    // is the one difference from the row above, where the last flag is false.
    QTest::newRow("requests: loaded, vouchers still loading") << false << false << true << false << true << false;
    QTest::newRow("requests: loaded, forced") << false << false << true << true << false << false;
    QTest::newRow("requests: not loaded") << false << false << false << false << false << false;
    QTest::newRow("vouchers: one running, even with force") << true << true << true << false << false << true;
    QTest::newRow("vouchers: shown, no force") << true << false << false << true << false << true;
    // Rows on screen do not count as a finished load when an error came with them, so a plain
    // refresh may try again without force.
    QTest::newRow("vouchers: shown with an error") << true << false << false << true << true << false;
    QTest::newRow("vouchers: none shown") << true << false << false << false << false << false;
    QTest::newRow("vouchers: forced") << true << false << true << true << false << false;
}

void TstOperacionesBajasTab::refrescoOmitido()
{
    QFETCH(bool, deComprobantes);
    QFETCH(bool, a);
    QFETCH(bool, b);
    QFETCH(bool, c);
    QFETCH(bool, d);
    QFETCH(bool, omitir);
    const bool obtenido = deComprobantes ? operaciones_bajas_refresco::omitirComprobantes(a, b, c, d)
                                         : operaciones_bajas_refresco::omitirBajas(a, b, c, d);
    QCOMPARE(obtenido, omitir);
}

// The text is computed while the table is built, so each row stores the finished string and the
// test slot just compares it. The parts are joined by single spaces in a fixed order: title, kind,
// state, date, number of documents.
void TstOperacionesBajasTab::textosDeBusqueda_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");

    OperacionBaja ra = bajaDel(QStringLiteral("2025-03-10"), 1);
    ra.identifier = QStringLiteral(" RA-20250310-1 ");
    ra.cantidadDocumentos = 2;
    ra.estado = QStringLiteral("ACEPTADO");
    QTest::newRow("RA identifier") << textoBusquedaAnulacion(OperacionAnulacionItem::ra(ra))
                                   << "RA-20250310-1 RA ACEPTADO 2025-03-10 2";
    ra.identifier.reset();
    ra.descripcion = QStringLiteral("Error de RUC");
    QTest::newRow("RA description") << textoBusquedaAnulacion(OperacionAnulacionItem::ra(ra))
                                    << "Error de RUC RA ACEPTADO 2025-03-10 2";
    // With no record the kind serves as the title, the state reads "pendiente" and the count 0.
    // The empty date still keeps its place, hence the two spaces before the 0.
    QTest::newRow("RA item without its record")
        << textoBusquedaAnulacion({OperacionAnulacionTipo::ra, std::nullopt, std::nullopt}) << "RA RA pendiente  0";
    OperacionResumen rc = resumenDel(QStringLiteral("2025-03-09"), 2);
    rc.identifier = QStringLiteral("RC-20250309-2");
    QTest::newRow("RC identifier") << textoBusquedaAnulacion(OperacionAnulacionItem::rc(rc))
                                   << "RC-20250309-2 RC pendiente 2025-03-09 0";
    // The title falls back to "RC anulación", and the date does not enter it as it does in the
    // list title. The kind "RC" follows as its own word.
    rc.identifier.reset();
    QTest::newRow("RC without identifier") << textoBusquedaAnulacion(OperacionAnulacionItem::rc(rc))
                                           << "RC anulación RC pendiente 2025-03-09 0";

    OperacionesBajaComprobante fila;
    fila.documento.numeroCompleto = QStringLiteral("F001-45");
    fila.documento.tipoDocumento = FactDocumentType::factura;
    fila.documento.cliente.razonSocial = QStringLiteral("Molinos Vega SAC");
    fila.documento.cliente.nombreComercial = QStringLiteral("MoliVega");
    fila.documento.sunatStatus = QStringLiteral("Aceptado");
    // The display name and the type label are taken from the models instead of being spelled out,
    // so the case checks their place in the text and survives a change of their wording.
    QTest::newRow("voucher") << textoBusquedaComprobanteBaja(fila)
                             << "F001-45 Molinos Vega SAC MoliVega " + fila.documento.cliente.displayNameTabla() + " "
                                    + FactDocumentType(FactDocumentType::factura).etiqueta() + " Aceptado";
    fila.documento.cliente.nombreComercial.reset();
    fila.documento.tipoDocumento.reset();
    // Both missing parts leave an empty slot, so there are two spaces after the legal name and two
    // before "Aceptado".
    QTest::newRow("voucher without type or trade name")
        << textoBusquedaComprobanteBaja(fila)
        << "F001-45 Molinos Vega SAC  " + fila.documento.cliente.displayNameTabla() + "  Aceptado";
}

void TstOperacionesBajasTab::textosDeBusqueda()
{
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    QCOMPARE(texto, esperado);
}

// The column `quedan` holds places in the list built by the test slot, counted from 0: places 0 to
// 2 are RA and 3 to 5 are RC. Changing that list means revising each row here.
void TstOperacionesBajasTab::filtrosDeComunicaciones_data()
{
    QTest::addColumn<std::optional<QString>>("estado");
    QTest::addColumn<std::optional<QString>>("tipo");
    QTest::addColumn<QList<int>>("quedan");

    using O = std::optional<QString>;
    QTest::newRow("none") << O() << O() << QList<int>{0, 1, 2, 3, 4, 5};
    // A filter stands for a group of states. "pendiente" keeps place 1, which reads "en proceso",
    // as well as place 4, which reads "pendiente".
    QTest::newRow("pending takes in-process") << O("pendiente") << O() << QList<int>{1, 4};
    QTest::newRow("not sent takes empty and draft") << O("no_enviado") << O() << QList<int>{3, 5};
    QTest::newRow("accepted") << O("aceptado") << O() << QList<int>{0};
    QTest::newRow("RA only") << O() << O("ra") << QList<int>{0, 1, 2};
    QTest::newRow("RC only") << O() << O("rc") << QList<int>{3, 4, 5};
    QTest::newRow("both filters") << O("pendiente") << O("rc") << QList<int>{4};
    // An unknown kind is ignored instead of hiding the whole list. The next row asks the same of
    // an empty state, which must act like no filter.
    QTest::newRow("unknown kind filters nothing") << O() << O("xx") << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("empty state filters nothing") << O("") << O() << QList<int>{0, 1, 2, 3, 4, 5};
}

void TstOperacionesBajasTab::filtrosDeComunicaciones()
{
    QFETCH(std::optional<QString>, estado);
    QFETCH(std::optional<QString>, tipo);
    QFETCH(QList<int>, quedan);
    // The ids 1 to 6 make the items unequal, so comparing whole lists proves which ones were kept
    // and in what order.
    const QList<OperacionAnulacionItem> todos{raEn(QStringLiteral("aceptado"), 1), raEn(QStringLiteral("en proceso"), 2),
                                              raEn(QStringLiteral("rechazado"), 3), rcEn(QString(), 4),
                                              rcEn(QStringLiteral("pendiente"), 5), rcEn(QStringLiteral("borrador"), 6)};
    QCOMPARE(filtrarAnulaciones(todos, estado, tipo), en(todos, quedan));
}

// Of three rows two are eligible. An unknown key and a missing one must both return the list
// untouched.
void TstOperacionesBajasTab::filtroDeElegibilidad()
{
    const QList<OperacionesBajaComprobante> filas{filaDe(true), filaDe(false), filaDe(true)};
    QCOMPARE(filtrarComprobantesBajas(filas, QStringLiteral("elegible")).size(), 2);
    QCOMPARE(filtrarComprobantesBajas(filas, QStringLiteral("no_elegible")), QList<OperacionesBajaComprobante>{filas.at(1)});
    QCOMPARE(filtrarComprobantesBajas(filas, QStringLiteral("otro")), filas);
    QCOMPARE(filtrarComprobantesBajas(filas, std::nullopt), filas);
}

// Three items in three state groups give each a third, shown as 33. The test goes through the card
// without a filter, with one, and with no items at all.
void TstOperacionesBajasTab::donutEstado()
{
    const QList<OperacionAnulacionItem> items{raEn(QStringLiteral("aceptado")), rcEn(QStringLiteral("en proceso")),
                                              raEn(QStringLiteral("rechazado"))};
    // Gives "aceptado" one colour and other keys a second one. Neither equals gris, so a grey
    // segment can only come from the argument for the remainder.
    const auto colorDe = [](const QString &k) { return facets::Argb(k == u"aceptado" ? 0xFF00AA00 : 0xFF0000AA); };
    const facets::Argb gris = 0xFF999999;

    facets::FacetCard c = bajasEstadoKpiCard(items, std::nullopt, colorDe, gris);
    QCOMPARE(c.label, QStringLiteral("Estado"));
    QCOMPARE(c.leader->label, QStringLiteral("Aceptado"));
    QCOMPARE(c.leader->share, 33);
    QCOMPARE(c.segments->size(), 3);
    QCOMPARE(c.menu.first().value, QVariant(QStringLiteral("__todos__")));

    // The chosen group leads the card although the groups are tied, and its share is still taken
    // over all three items: 1 of 3 is 33. The item read "en proceso" and is counted under
    // "Pendiente", as in the filter below.
    c = bajasEstadoKpiCard(items, QStringLiteral("pendiente"), colorDe, gris);
    QCOMPARE(c.leader->label, QStringLiteral("Pendiente"));
    QCOMPARE(c.leader->share, 33);
    QCOMPARE(c.segments->last().color, gris);
    QCOMPARE(filtrarAnulaciones(items, QStringLiteral("pendiente"), std::nullopt), en(items, {1}));

    const BajasKpiMetricas m = bajasKpiMetricas(items);
    QCOMPARE(m.total, 3);
    QCOMPARE(m.aceptados, 1);
    QCOMPARE(m.rechazados, 1);
    // A zero count is shown as a dash, not as "0".
    QCOMPARE(bajasKpiConteo(bajasKpiMetricas(QList<OperacionesBajaComprobante>{}).total), QStringLiteral("—"));

    // No items means no leader and no data, so callers must check leader before reading it. The
    // tint still has a fixed colour that does not come from colorDe.
    c = bajasEstadoKpiCard({}, std::nullopt, colorDe, gris);
    QVERIFY(!c.leader);
    QVERIFY(!c.hasData());
    QCOMPARE(c.tint, facets::Argb(0xFF2E7D32));
}

void TstOperacionesBajasTab::donutsDeDosClaves_data()
{
    QTest::addColumn<bool>("comprobantes");
    QTest::addColumn<int>("primeros"); // RA or eligible
    QTest::addColumn<int>("segundos"); // RC or not eligible
    QTest::addColumn<std::optional<QString>>("filtro");
    QTest::addColumn<QString>("centro");
    QTest::addColumn<int>("porcentaje");
    QTest::addColumn<quint32>("tinte");
    QTest::addColumn<QList<quint32>>("colores");

    // These values must match the colours the cards use for RA, RC and eligible; linea and gris
    // are the ones the test slot passes in as arguments.
    const quint32 ra = 0xFF6366F1, rc = 0xFF0EA5E9, ok = 0xFF22C55E, linea = 0xFF777777, gris = 0xFF999999;
    using O = std::optional<QString>;
    using C = QList<quint32>;
    QTest::newRow("one RA, one RC") << false << 1 << 1 << O() << "Com. baja" << 50 << ra << C{ra, rc};
    // Three of four give 75, and the larger group takes the centre and the tint. The segments keep
    // the order RA, RC whichever leads.
    QTest::newRow("RC ahead") << false << 1 << 3 << O() << "Anulación" << 75 << rc << C{ra, rc};
    QTest::newRow("RC alone keeps its colour") << false << 0 << 2 << O() << "Anulación" << 100 << rc << C{rc};
    QTest::newRow("no communications") << false << 0 << 0 << O() << "—" << 0 << 0xFF0D9488u << C{};
    // A filter overrides the majority: RA has 1 of 4, yet it fills the centre with 25, and the
    // other three become one grey segment.
    QTest::newRow("RA chosen") << false << 1 << 3 << O("ra") << "Com. baja" << 25 << ra << C{ra, gris};
    QTest::newRow("RC chosen") << false << 1 << 3 << O("rc") << "Anulación" << 75 << rc << C{rc, gris};
    // A chosen group with no items still shows its name with 0 and keeps its segment, whereas
    // without a filter an empty group has none, as in "RC alone".
    QTest::newRow("RA chosen, none there") << false << 0 << 2 << O("ra") << "Com. baja" << 0 << ra << C{ra, gris};
    // On a tie the first key wins the centre. The next row shows the rounding: 2 of 3 is 66.67 and
    // reads 67.
    QTest::newRow("eligibility tie") << true << 2 << 2 << O() << "Elegible" << 50 << ok << C{ok, linea};
    QTest::newRow("mostly not eligible") << true << 1 << 2 << O() << "No elegible" << 67 << linea << C{ok, linea};
    QTest::newRow("not eligible chosen") << true << 1 << 2 << O("no_elegible") << "No elegible" << 67 << linea
                                         << C{linea, gris};
    QTest::newRow("no vouchers") << true << 0 << 0 << O() << "—" << 0 << ok << C{};
}

void TstOperacionesBajasTab::donutsDeDosClaves()
{
    QFETCH(bool, comprobantes);
    QFETCH(int, primeros);
    QFETCH(int, segundos);
    QFETCH(std::optional<QString>, filtro);
    QFETCH(QString, centro);
    QFETCH(int, porcentaje);
    QFETCH(quint32, tinte);
    QFETCH(QList<quint32>, colores);

    facets::FacetCard c;
    if (comprobantes) {
        QList<OperacionesBajaComprobante> filas;
        // The first `primeros` rows are eligible and the others are not, so 1 and 2 make one
        // eligible and two ineligible rows.
        for (int i = 0; i < primeros + segundos; ++i)
            filas.append(filaDe(i < primeros));
        c = bajasElegibilidadKpiCard(filas, filtro, 0xFF777777, 0xFF999999);
        QCOMPARE(c.label, QStringLiteral("Elegibilidad"));
        QCOMPARE(c.menu.size(), 3);
        QCOMPARE(c.menu.at(2).value, QVariant(QStringLiteral("no_elegible")));
    } else {
        QList<OperacionAnulacionItem> items;
        for (int i = 0; i < primeros + segundos; ++i)
            items.append(i < primeros ? raEn(QStringLiteral("aceptado"), i + 1) : rcEn(QStringLiteral("aceptado"), i + 1));
        c = bajasTipoKpiCard(items, filtro, 0xFF999999);
        QCOMPARE(c.label, QStringLiteral("Tipo"));
        QCOMPARE(c.menu.at(1).label, QStringLiteral("Com. baja"));
        QCOMPARE(c.menu.at(2).label, QStringLiteral("Anulación"));
    }
    // The dash and the 0 stand for a card without a leader, which lets the empty rows share these
    // checks with the others.
    QCOMPARE(c.leader ? c.leader->label : QStringLiteral("—"), centro);
    QCOMPARE(c.leader ? c.leader->share : 0, porcentaje);
    QCOMPARE(c.tint, tinte);
    QList<quint32> obtenidos;
    for (const facets::Segment &s : c.segments.value_or(QList<facets::Segment>{}))
        obtenidos.append(s.color);
    QCOMPARE(obtenidos, colores);
    // The menu ticks the filter, or "Todos" without one.
    QCOMPARE(c.menu.at(0).checked, !filtro.has_value());
    for (qsizetype i = 1; i < c.menu.size(); ++i)
        QCOMPARE(c.menu.at(i).checked, filtro && c.menu.at(i).value.toString() == *filtro);
}

KORVAN_TEST_MAIN(TstOperacionesBajasTab)

} // namespace tst_operaciones_bajas_tab

#include "tst_operaciones_bajas_tab.moc"
