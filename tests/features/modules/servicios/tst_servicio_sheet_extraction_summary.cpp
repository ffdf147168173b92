/*
 * Feeds small JSON maps to the code that turns data extracted from a transport guide into label
 * and value rows, and compares the results as text. The data-driven tests check the building
 * blocks first: picking a value, reading a flag, shortening a unit and splitting an address. The
 * later ones run the whole summary through construir() and then through two widgets, where clicks
 * on the toggle button open and close the details. The map kCompleta is shared by several tests,
 * so changing one of its values shifts expectations in the row tables, the groups and the panel.
 */
#include "features/modules/servicios/ui/servicio_sheet_extraction_summary.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "ui_test_main.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

namespace tst_servicio_sheet_extraction_summary {

using namespace servicio_sheet_test;
using namespace ServicioResumenExtraido;

namespace {

// Text that fails to parse gives an empty object, not an error, so a mistyped literal behaves
// exactly like "{}". Check the JSON first when a row unexpectedly comes out empty.
QJsonObject obj(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// Flattens each row to "label=value" so that one QCOMPARE covers texts, order and row count
// together. Subheadings carry a single space as value, which is why the expectations below contain
// entries such as "Origen= ".
QStringList filas(const QList<Fila> &rows)
{
    QStringList out;
    for (const Fila &f : rows)
        out.append(f.label + '=' + f.value);
    return out;
}

QStringList grupos(const Resumen &r)
{
    QStringList out;
    for (const Grupo &g : r.grupos)
        out.append(g.first);
    return out;
}

// Returns the rows of the first group with that name. An absent group and a group without rows
// both give an empty list, so the presence of groups is checked through grupos().
QStringList grupo(const Resumen &r, const QString &name)
{
    for (const Grupo &g : r.grupos)
        if (g.first == name)
            return filas(g.second);
    return {};
}

// isVisibleTo(w) asks whether the label would show if w itself were shown, so the result depends
// on what the panel hides inside itself and not on the window's state. Labels that still exist but
// sit in a collapsed part are left out.
QStringList visibleTexts(QWidget *w, const QString &objectName)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>(objectName))
        if (l->isVisibleTo(w))
            out.append(l->text());
    return out;
}

// The values are chosen to hit particular branches: the second plate has spaces to trim, the flags
// mix a boolean with the word "si", the destination has two address parts against four in the
// origin, and the quantity is a string while the gross weight is a number.
const QByteArray kCompleta = R"({"numero_guia_transportista":"T001-45","numero_guia_remision":"EG07-9",
    "numero_guia_remitente":"EG07-9","fecha_guia_transportista":"05/03/2025","serie_eg":"T001",
    "ruc_emisor":"20123456789","es_guia_transportista":true,"es_guia_remision":"si","serie_ok":false,
    "remitente_ruc":"20123456789","remitente_razon_social":"ALFA S.A.","destinatario_razon_social":"MINA SUR",
    "transportista_ruc":"20600000001","transportista_razon_social":"TRANSPORTES NORTE",
    "dni_conductor":"10000001","conductor_nombre":"ROSA QUISPE","licencia_conductor":"Q10000001",
    "placa_principal":"ABC-123","placa_secundaria":" XYZ-789 ","punto_partida":"AV. UNO 123 - ATE - LIMA - LIMA",
    "punto_llegada":"ICA - ICA","material_descripcion":"ARENA","material_cantidad":"30","material_unidad":"toneladas",
    "peso_bruto_total":32500,"peso_bruto_unidad":"KG"})";

} // namespace

// QTest runs the private slots in the order declared here and calls each test once per row of the
// slot with the same name plus _data. As the class lives in a .cpp file, the .moc include at the
// end is needed for its meta-object code.
class TstServicioSheetExtractionSummary : public QObject
{
    Q_OBJECT
private slots:
    void values_data();
    void values();
    void flags_data();
    void flags();
    void unidadCorta_data();
    void unidadCorta();
    void ubigeo_data();
    void ubigeo();
    void mainRows_data();
    void mainRows();
    void groupsAndDetection();
    void sourceMapPrefersTheStoredExtra();
    void panelView();
    void inlineSummary();
};

void TstServicioSheetExtractionSummary::values_data()
{
    // The rows use only some of the keys a to d; the test asks for all four, so absent keys are
    // exercised along with unusable values.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<QString>>("expected");
    // The first three values count as missing in spite of their case and padding, so the search
    // reaches d, whose " x " is returned trimmed.
    QTest::addRow("null words and dashes skipped") << QByteArray(R"({"a":"NULL","b":" None ","c":"---","d":" x "})")
                                                   << std::optional<QString>("x");
    // A JSON null is skipped, but false is a real answer and becomes the word "No".
    QTest::addRow("boolean") << QByteArray(R"({"a":null,"b":false})") << std::optional<QString>("No");
    // JSON numbers are printed with a decimal, so 25 gives "25.0". A number stored as a string
    // keeps its spelling, as the "30" in kCompleta shows.
    QTest::addRow("number") << QByteArray(R"({"b":25})") << std::optional<QString>("25.0");
    QTest::addRow("nothing usable") << QByteArray(R"({"a":"","c":"---"})") << std::optional<QString>();
}

void TstServicioSheetExtractionSummary::values()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<QString>, expected);
    // The order of the key list is the order of preference: the first key with a usable value
    // wins.
    QCOMPARE(p(obj(json), {"a", "b", "c", "d"}), expected);
}

void TstServicioSheetExtractionSummary::flags_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("expected");
    QTest::addRow("SI") << QByteArray(R"({"a":"SI"})") << true;
    QTest::addRow("1") << QByteArray(R"({"a":1})") << true;
    // A recognised "no" is an answer in itself, so the true under b must not be reached. In the
    // next row "quizas" is neither yes nor no, and the search moves on to b.
    QTest::addRow("no stops the search") << QByteArray(R"({"a":"no","b":true})") << false;
    QTest::addRow("other text goes on") << QByteArray(R"({"a":"quizas","b":"yes"})") << true;
    QTest::addRow("boolean") << QByteArray(R"({"b":true})") << true;
    // Text that is not recognised and no further key to try ends in false, the same result as an
    // explicit no.
    QTest::addRow("nothing") << QByteArray(R"({"a":"x"})") << false;
}

void TstServicioSheetExtractionSummary::flags()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, expected);
    QCOMPARE(pb(obj(json), {"a", "b"}), expected);
}

void TstServicioSheetExtractionSummary::unidadCorta_data()
{
    // Known spellings map to TN, KG or M3 after trimming and ignoring case; other text is returned
    // in capitals.
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<QString>("expected");
    QTest::addRow("toneladas") << "toneladas" << "TN";
    QTest::addRow("t") << " t " << "TN";
    QTest::addRow("kilogramos") << "kilogramos" << "KG";
    QTest::addRow("kgs") << " kgs " << "KG";
    QTest::addRow("KGM") << "KGM" << "KG";
    QTest::addRow("kilos") << "kilos" << "KG";
    QTest::addRow("kilogramo") << "Kilogramo" << "KG";
    QTest::addRow("TNE") << "tne" << "TN";
    QTest::addRow("tonelada") << "TONELADA" << "TN";
    // Guards against matching on the prefix "kilo": the unit has to be recognised as a whole word,
    // otherwise kilometres would be shown as KG.
    QTest::addRow("kilo-something the reader does not read as kilograms") << "kilometros" << "KILOMETROS";
    QTest::addRow("metros cubicos") << "metros cubicos" << "M3";
    QTest::addRow("bolsas") << "bolsas" << "BOLSAS";
    QTest::addRow("empty") << " " << "";
}

void TstServicioSheetExtractionSummary::unidadCorta()
{
    QFETCH(QString, unidad);
    QFETCH(QString, expected);
    QCOMPARE(fmtUnidadShort(unidad), expected);
}

void TstServicioSheetExtractionSummary::ubigeo_data()
{
    QTest::addColumn<QString>("texto");
    // An empty expected list stands for "no result at all", which differs from a result whose four
    // fields are partly empty.
    QTest::addColumn<QStringList>("expected"); // lugar, distrito, provincia, departamento
    // With three or more parts the last three are district, province and department, and whatever
    // precedes them is joined again as the place: A and B become "A - B".
    QTest::addRow("five parts") << "A - B - C - D - E" << QStringList{"A - B", "C", "D", "E"};
    // With two parts the reading changes: they are district and province, and the department stays
    // empty instead of taking B.
    QTest::addRow("two parts") << "A - B" << QStringList{"", "A", "B", ""};
    QTest::addRow("empty parts dropped") << " - A -- B - C -" << QStringList{"", "A", "B", "C"};
    QTest::addRow("nothing") << " - " << QStringList{};
}

void TstServicioSheetExtractionSummary::ubigeo()
{
    QFETCH(QString, texto);
    QFETCH(QStringList, expected);
    const std::optional<Ubigeo> u = parseUbigeo(texto);
    // Compared before the optional is read. A mismatch ends the test here, so the condition below
    // only skips the row that expects no result.
    QCOMPARE(u.has_value(), !expected.isEmpty());
    if (u)
        QCOMPARE((QStringList{u->lugar, u->distrito, u->provincia, u->departamento}), expected);
}

void TstServicioSheetExtractionSummary::mainRows_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("modo");
    QTest::addColumn<QStringList>("expected");
    // The modes travel through the table as int and are cast back to InlineConfirmMode in
    // mainRows().
    const int rem = int(InlineConfirmMode::remitente);
    const int tra = int(InlineConfirmMode::transportista);
    QTest::addRow("empty carrier's map") << QByteArray("{}") << tra << QStringList{};
    QTest::addRow("shipper's mode stops after Cliente")
        << kCompleta << rem << QStringList{"Guía=T001-45", "Fecha=05/03/2025", "Cliente=ALFA S.A."};
    // The unit is shortened here, so "toneladas" reads TN, and the driver's document number goes
    // in brackets after the name. The gross weight gets no row because a cargo is present.
    QTest::addRow("carrier's mode")
        << kCompleta << tra
        << QStringList{"Guía=T001-45", "Fecha=05/03/2025", "Cliente=ALFA S.A.", "Transportista=TRANSPORTES NORTE",
                       "Destinatario=MINA SUR", "Conductor=ROSA QUISPE (10000001)", "Placas=ABC-123 / XYZ-789",
                       QString::fromUtf8("Carga=ARENA · 30 TN")};
    // When both names match, the carrier's row is dropped as a repetition, even though a carrier
    // RUC is present.
    QTest::addRow("carrier same as shipper")
        << QByteArray(R"({"remitente_razon_social":"ALFA","transportista_razon_social":"ALFA","transportista_ruc":"2"})")
        << tra << QStringList{"Cliente=ALFA"};
    // Without a name the RUC stands in for the carrier. The row also covers the plain keys
    // "numero" and "fecha", used when the longer guide keys are absent.
    QTest::addRow("carrier's RUC alone")
        << QByteArray(R"({"transportista_ruc":"20600000001","fecha":"01/02/2025","numero":"EG01-5"})") << tra
        << QStringList{"Guía=EG01-5", "Fecha=01/02/2025", "Transportista=20600000001"};
    // The weight takes the place of the missing cargo row, and the second plate is found under its
    // camel-case key and shown without a separator.
    QTest::addRow("gross weight when no cargo")
        << QByteArray(R"({"peso_bruto_total":"32500","peso_bruto_unidad":"KG","placaSecundaria":"XYZ789"})")
        << int(InlineConfirmMode::ticket) << QStringList{"Placas=XYZ789", "Peso bruto=32500 KG"};
    // The number 12 prints as "12.0" and "kilos" as KG; with no description the dot separator is
    // left out too.
    QTest::addRow("quantity alone, unit shortened")
        << QByteArray(R"({"material_cantidad":12,"material_unidad":"kilos"})") << tra
        << QStringList{"Carga=12.0 KG"};
}

void TstServicioSheetExtractionSummary::mainRows()
{
    QFETCH(QByteArray, json);
    QFETCH(int, modo);
    QFETCH(QStringList, expected);
    QCOMPARE(filas(construir(obj(json), InlineConfirmMode(modo)).principales), expected);
}

void TstServicioSheetExtractionSummary::groupsAndDetection()
{
    // The full map in carrier's mode must give the groups in this order, since the panel test
    // expects the same sequence on screen.
    const Resumen r = construir(obj(kCompleta), InlineConfirmMode::transportista);
    QCOMPARE(grupos(r), (QStringList{"Documento", "Partes", "Ejecutora", "Ruta"}));
    QCOMPARE(grupo(r, "Documento"),
             (QStringList{QString::fromUtf8("N° guía transportista=T001-45"), QString::fromUtf8("N° guía remisión=EG07-9"),
                          QString::fromUtf8("N° guía remitente=EG07-9"),
                          QString::fromUtf8("Fecha guía transportista=05/03/2025"), "Serie EG=T001",
                          QString::fromUtf8("RUC emisor=20123456789"), QString::fromUtf8("Es guía transportista=Sí"),
                          QString::fromUtf8("Es guía remisión=Sí")}));
    // RUC and name share one value split by a line break. The consignee has no RUC in the map, so
    // only the name appears, without an empty first line.
    QCOMPARE(grupo(r, "Partes"), (QStringList{"Remitente=20123456789\nALFA S.A.", "Destinatario=MINA SUR",
                                              "Transportista=20600000001\nTRANSPORTES NORTE"}));
    QCOMPARE(grupo(r, "Ejecutora"),
             (QStringList{"Conductor= ", "DNI=10000001", "Nombre=ROSA QUISPE", "Licencia=Q10000001",
                          QString::fromUtf8("Vehículo= "), "Principal=ABC-123", "Secundaria=XYZ-789"}));
    // The four-part origin fills place, district and province, and its last part gets no row; "ICA
    // - ICA" gives only district and province. Unlike the main rows, this group keeps the unit as
    // written, "toneladas".
    QCOMPARE(grupo(r, "Ruta"),
             (QStringList{"Origen= ", "Lugar=AV. UNO 123", "Distrito=ATE", "Provincia=LIMA", "Destino= ",
                          "Distrito=ICA", "Provincia=ICA", "Material= ", QString::fromUtf8("Descripción=ARENA"),
                          "Unidad=toneladas", "Cantidad=30", "Peso bruto= ", "Total=32500.0 KG"}));
    // The serie_ok flag shows up only in this text and not as a row of "Documento": false gives
    // "Serie dudosa", while a "1" under the key serieOk gives "Serie OK" below.
    QCOMPARE(r.deteccion, QString::fromUtf8("Guía detectada • Serie dudosa"));
    QCOMPARE(construir(obj(R"({"es_guia_remision":true,"serieOk":"1"})"), InlineConfirmMode::remitente).deteccion,
             QString::fromUtf8("Guía detectada • Serie OK"));
    const Resumen vacio = construir({}, InlineConfirmMode::transportista);
    QVERIFY(vacio.grupos.isEmpty());
    QCOMPARE(vacio.deteccion, QStringLiteral("No detectada"));
    // Only the unit of the gross weight.
    QCOMPARE(grupo(construir(obj(R"({"pesoBrutoUnidad":"TN","descripcion_carga":"ARENA FINA"})"),
                             InlineConfirmMode::ticket),
                   "Ruta"),
             (QStringList{"Carga= ", QString::fromUtf8("Descripción=ARENA FINA"), "Peso bruto= ", "Unidad=TN"}));
}

void TstServicioSheetExtractionSummary::sourceMapPrefersTheStoredExtra()
{
    GuiaExtracted g;
    g.numeroGuiaRemision = "EG07-1";
    g.remitenteRazon = "ALFA";
    // The stored extra is laid over the map made from the struct: the shipper's name is in both
    // and the extra wins, while the guide number exists only in the struct and must survive.
    const QJsonObject f = fuente(g, obj(R"({"remitente_razon_social":"ALFA CORREGIDA","serie_ok":false})"));
    QCOMPARE(f.value("remitente_razon_social").toString(), QStringLiteral("ALFA CORREGIDA"));
    QCOMPARE(f.value("numero_guia_remision").toString(), QStringLiteral("EG07-1"));
    // The test sets no es_guia flag, yet a guide is reported as detected; serie_ok comes from the
    // extra.
    QCOMPARE(construir(f, InlineConfirmMode::remitente).deteccion, QString::fromUtf8("Guía detectada • Serie dudosa"));
}

void TstServicioSheetExtractionSummary::panelView()
{
    // No sheet, no summary.
    QVERIFY(!buildExtractedSummary(nullptr, InlineConfirmMode::transportista, {}, {}, false));

    // An empty carrier's map: header and "No detectada", no rows closed, no groups open.
    ServicioExtractedSummaryView vacio({}, InlineConfirmMode::transportista, false, false);
    QCOMPARE(vacio.deteccionLabel()->text(), QStringLiteral("No detectada"));
    QVERIFY(vacio.findChildren<QLabel *>("resumenValor").isEmpty());
    // Opening a panel without data must not create group headings either.
    vacio.toggleButton()->click();
    QVERIFY(vacio.findChildren<QLabel *>("resumenGrupo").isEmpty());

    // The third argument is the attach-only flag and the fourth the initial open state. In
    // carrier's mode the flag does not suppress the rows, in contrast to the shipper's case
    // further down.
    ServicioExtractedSummaryView view(obj(kCompleta), InlineConfirmMode::transportista, true, false);
    view.resize(420, 10);
    view.show();
    QCOMPARE(view.toggleButton()->toolTip(), QStringLiteral("Ver todos los datos"));
    // Eight is the number of main rows that the "carrier's mode" row of mainRows_data() lists for
    // the same map.
    QCOMPARE(visibleTexts(&view, "resumenValor").size(), 8);
    saveSnapshot(&view, "servicio_resumen_extraido_cerrado");

    QSignalSpy toggled(&view, &ServicioExtractedSummaryView::expandidoChanged);
    view.toggleButton()->click();
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(toggled.first().first().toBool(), true);
    QCOMPARE(view.toggleButton()->toolTip(), QStringLiteral("Ocultar detalles"));
    // Polls until the headings are visible instead of requiring them straight after the click.
    QTRY_COMPARE(visibleTexts(&view, "resumenGrupo"), (QStringList{"Documento", "Partes", "Ejecutora", "Ruta"}));
    // heightForWidth() returns -1 when the layout does not depend on the width; the size hint then
    // supplies the height for the snapshot.
    view.resize(420, view.heightForWidth(420) > 0 ? view.heightForWidth(420) : view.sizeHint().height());
    saveSnapshot(&view, "servicio_resumen_extraido_abierto");

    // A panel rebuilt open starts open.
    ServicioExtractedSummaryView abierto(obj(kCompleta), InlineConfirmMode::transportista, false, true);
    QCOMPARE(abierto.findChildren<QLabel *>("resumenGrupo").size(), 4);

    // A shipper's guide attached without extraction shows only the note.
    ServicioExtractedSummaryView solo(obj(kCompleta), InlineConfirmMode::remitente, true, false);
    // Counts labels of every name, so a leftover row or detection label next to the note would
    // fail here.
    QCOMPARE(solo.findChildren<QLabel *>().size(), 1);
    QCOMPARE(solo.findChild<QLabel *>("resumenSinExtraccion")->text(),
             QString::fromUtf8("Sin extracción automática. Completa el número y la fecha de la guía en el formulario "
                               "siguiente."));

    // Through a sheet: its attach-only flag decides.
    Fixture f;
    f.open(std::nullopt);
    // The builder's result is owned here and declared after the fixture, so it is destroyed before
    // the sheet it was built from.
    std::unique_ptr<ServicioExtractedSummaryView> desdeSheet(
        buildExtractedSummary(f.sheet, InlineConfirmMode::remitente, {}, obj(kCompleta), false));
    QVERIFY(desdeSheet);
    // Three rows, Guía, Fecha and Cliente, show that this sheet leads to the normal summary in
    // shipper's mode and not to the note.
    QCOMPARE(filas(desdeSheet->resumen().principales).size(), 3);
}

void TstServicioSheetExtractionSummary::inlineSummary()
{
    // Underscores and hyphens become spaces, those at the ends disappear, and the case of the
    // letters is kept.
    QCOMPARE(prettyKey("numero_guia-remision"), QStringLiteral("numero guia remision"));
    QCOMPARE(prettyKey("_Serie_EG_"), QStringLiteral("Serie EG"));

    // Six known keys, of which four survive: the JSON null and the word "null" are dropped. Note
    // the difference from p(), which skips "None" while this summary keeps "none".
    QJsonObject data = obj(R"({"serie_eg":"EG07","Numero_Guia_Remision":"EG07-1","placa_principal":null,
                                "dni_conductor":"null","conductor_nombre":"none","material_cantidad":30})");
    // 31 extra keys are one more than the view lists. Padding to two digits makes them sort in
    // numeric order, so otro_30 is the last and the one cut off.
    for (int i = 0; i < 31; ++i)
        data.insert(QStringLiteral("otro_%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("v%1").arg(i));
    const Entradas e = entradas(data);
    QCOMPARE(e.principales.size(), 4); // "null" and none dropped, "none" kept, case ignored
    QCOMPARE(e.otras.size(), 31);

    InlineExtractionSummary view("Resumen de extracción (Transportista)", "guia.pdf", data);
    view.resize(460, 10);
    view.show();
    QCOMPARE(view.toggleButton()->text(), QString::fromUtf8("Resumen de extracción (Transportista)"));
    QVERIFY(!view.expanded());
    // The entry labels are not built until the summary is first opened.
    QVERIFY(view.findChildren<QLabel *>("entradaClave").isEmpty());
    saveSnapshot(&view, "servicio_resumen_extraccion_cerrado");

    view.toggleButton()->click();
    QVERIFY(view.expanded());
    QCOMPARE(view.toggleButton()->text(), QStringLiteral("Ocultar resumen"));
    // 4 main entries plus the first 30 of the 31 others; the remaining one is only counted in the
    // "(1 más)" line.
    QTRY_COMPARE(visibleTexts(&view, "entradaClave").size(), 34);
    QCOMPARE(visibleTexts(&view, "entradaClave").first(), QStringLiteral("Numero Guia Remision"));
    QCOMPARE(visibleTexts(&view, "resumenResto"), (QStringList{QString::fromUtf8("… (1 más)")}));
    QCOMPARE(visibleTexts(&view, "resumenArchivo"), (QStringList{"Archivo: guia.pdf"}));
    QVERIFY(visibleTexts(&view, "entradaValor").contains("30.0"));
    QVERIFY(!visibleTexts(&view, "entradaClave").contains("otro 30"));
    view.resize(460, view.heightForWidth(460) > 0 ? view.heightForWidth(460) : view.sizeHint().height());
    saveSnapshot(&view, "servicio_resumen_extraccion_abierto");

    view.toggleButton()->click();
    // Accepts either way of closing, labels deleted or merely hidden. The empty check has to come
    // first because findChild() returns null when there are none.
    QVERIFY(view.findChildren<QLabel *>("entradaClave").isEmpty() || !view.findChild<QLabel *>("entradaClave")->isVisibleTo(&view));
    QCOMPARE(view.toggleButton()->text(), QString::fromUtf8("Resumen de extracción (Transportista)"));
}

KORVAN_UI_TEST_MAIN(TstServicioSheetExtractionSummary)

} // namespace tst_servicio_sheet_extraction_summary

#include "tst_servicio_sheet_extraction_summary.moc"
