/*
 * Checks the figures, filters and texts behind the guides hub without a window or a network. Plain
 * lists and small JSON rows go into the KPI card builders, the trays object, the empty-list
 * messages and the detail view, and the results are compared as values. The trays object keeps its
 * rows and its chosen months, so the filtered lists and KPI figures depend on what was set before
 * they are read. The helpers at the top flatten cards and build rows so that expectations stay
 * short.
 */
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/guias/domain/guia_detalle_secciones.h"
#include "features/modules/facturacion/guias/domain/guias_hub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_guias_hub {

namespace {

// Text that does not parse gives an empty object instead of an error, so a typo in a literal shows
// up only as missing values in the row.
QJsonObject fila(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Gives the two known keys their own colour and any other key a third, so a tint tells which key
// the card used.
facets::Argb colorPrueba(const QString &clave)
{
    return clave == QLatin1String("aceptado") ? 0xFF22C55E : clave == QLatin1String("pendiente") ? 0xFFAAAA00 : 0xFF123456;
}

// Passed to the card builders as the neutral colour; a filtered type card is expected to paint its
// second segment with it.
constexpr facets::Argb kGris = 0xFF999999;

QStringList etiquetasMenu(const facets::FacetCard &c)
{
    QStringList out;
    for (const facets::MenuEntry &e : c.menu)
        out << e.label + u'=' + e.value.toString() + (e.checked ? QStringLiteral("*") : QString());
    return out;
}

GuiaRegistradaExterna registrada(qint64 servicio, const QString &numero, const QString &fecha, const QString &doc,
                                 const QString &cliente)
{
    GuiaRegistradaExterna g;
    g.idServicio = servicio;
    g.numeroGuia = numero;
    g.fechaGuia = fecha;
    g.clienteNroDoc = doc;
    g.clienteNombre = cliente;
    // The service code is built from the id, so service 7 becomes "SRV-7", which the search for
    // "srv-7" relies on.
    g.servicioCodigo = QStringLiteral("SRV-%1").arg(servicio);
    return g;
}

} // namespace

class TstGuiasHub : public QObject
{
    Q_OBJECT

private slots:
    void estadoSunatCard_data();
    void estadoSunatCard();
    void estadoSunatMenuRepiteOtros();
    void tipoCard_data();
    void tipoCard();
    void busquedaYPeriodo();
    void kpiFiguras();
    void vacios_data();
    void vacios();
    void detalleSecciones_data();
    void detalleSecciones();
};

void TstGuiasHub::estadoSunatCard_data()
{
    QTest::addColumn<QStringList>("estados");
    QTest::addColumn<QString>("filtro");
    QTest::addColumn<QString>("centro");
    QTest::addColumn<int>("porcentaje");
    QTest::addColumn<int>("segmentos");
    QTest::addColumn<quint32>("tinte");

    const QStringList tres{QStringLiteral("en proceso"), QStringLiteral("ENVIADO"), QStringLiteral("aceptado")};
    // "en proceso" and "ENVIADO" both fall under pending, which leaves two segments for three
    // rows. Without a filter the centre still shows Aceptado, with 1 of 3 rounded to 33, although
    // pending is the larger group.
    QTest::newRow("sin filtro") << tres << QString() << "Aceptado" << 33 << 2 << quint32(0xFF22C55E);
    // The filter moves the centre to its own group: 2 of 3 rows, rounded to 67, and the tint
    // follows that key.
    QTest::newRow("pendiente") << tres << "pendiente" << "Pendiente" << 67 << 2 << quint32(0xFFAAAA00);
    // With no rows the tint is a fixed colour of the card, not one that colorPrueba returns.
    QTest::newRow("sin filas") << QStringList() << QString() << "—" << 0 << 0 << quint32(0xFF2E7D32);
}

void TstGuiasHub::estadoSunatCard()
{
    QFETCH(QStringList, estados);
    QFETCH(QString, filtro);
    const facets::FacetCard c = guiasEstadoSunatKpiCard(
        estados, filtro.isEmpty() ? std::nullopt : std::optional<QString>(filtro), &colorPrueba, kGris);
    QFETCH(QString, centro);
    // An absent leader reads as a dash and a share of 0, and absent segments read as 0, so the row
    // without data needs no branch of its own.
    QCOMPARE(c.leader ? c.leader->label : QStringLiteral("—"), centro);
    QFETCH(int, porcentaje);
    QCOMPARE(c.leader ? c.leader->share : 0, porcentaje);
    QFETCH(int, segmentos);
    QCOMPARE(c.segments ? int(c.segments->size()) : 0, segmentos);
    QFETCH(quint32, tinte);
    QCOMPARE(c.tint, tinte);
    QCOMPARE(c.filterActive, !filtro.isEmpty());
}

void TstGuiasHub::estadoSunatMenuRepiteOtros()
{
    const QStringList estados{QStringLiteral("observado"), QStringLiteral("aceptado"), QStringLiteral("observado"),
                              QStringLiteral("rechazado")};
    const facets::FacetCard libre = guiasEstadoSunatKpiCard(estados, std::nullopt, &colorPrueba, kGris);
    // The main four by their short name, any other by its key, then once more by its label.
    QCOMPARE(etiquetasMenu(libre), (QStringList{"Todos=__todos__*", "Aceptado=aceptado", "Rechazado=rechazado",
                                                "observado=observado", "Observado=observado"}));
    const facets::FacetCard filtrado =
        guiasEstadoSunatKpiCard(estados, QStringLiteral("observado"), &colorPrueba, kGris);
    // Both observado entries carry the same value, so the filter checks both. Pendiente is not
    // listed because no row has that state.
    QCOMPARE(etiquetasMenu(filtrado), (QStringList{"Todos=__todos__", "Aceptado=aceptado", "Rechazado=rechazado",
                                                   "observado=observado*", "Observado=observado*"}));
    // The leader takes the key as its label, in lower case, and 2 of the 4 rows give the share of
    // 50.
    QCOMPARE(filtrado.leader->label, QStringLiteral("observado"));
    QCOMPARE(filtrado.leader->share, 50);
    // The reserved value for all entries turns back into no filter; any other value is the filter
    // itself.
    QVERIFY(!guiasKpiFiltroDesdeMenu(QStringLiteral("__todos__")));
    QCOMPARE(guiasKpiFiltroDesdeMenu(QStringLiteral("observado")), std::optional<QString>(QStringLiteral("observado")));
}

void TstGuiasHub::tipoCard_data()
{
    QTest::addColumn<QStringList>("tipos");
    QTest::addColumn<QString>("filtro");
    QTest::addColumn<QString>("centro");
    QTest::addColumn<int>("porcentaje");
    QTest::addColumn<QList<quint32>>("colores");
    QTest::addColumn<quint32>("tinte");

    const QStringList cinco{"09", "09", "31", "09", "09"};
    // Four of five rows are type 09, hence 80, and each type present gets its own colour.
    QTest::newRow("sin filtro") << cinco << QString() << "GR Remitente" << 80
                                << QList<quint32>{0xFF6366F1, 0xFF0EA5E9} << quint32(0xFF6366F1);
    // One of five gives 20. The chosen type keeps the colour it has in the unfiltered card, and
    // the rest turns grey.
    QTest::newRow("31") << cinco << "31" << "GRT Transportista" << 20 << QList<quint32>{0xFF0EA5E9, kGris}
                        << quint32(0xFF0EA5E9);
    // Only carrier's guides: the first present leads, in the first colour.
    QTest::newRow("solo 31") << QStringList{"31", " ", "31"} << QString() << "GRT Transportista" << 100
                             << QList<quint32>{0xFF6366F1} << quint32(0xFF6366F1);
    // An unknown type still gives a generic centre label but no share and no segment, whereas the
    // next row, with blank types only, counts as having no data at all.
    QTest::newRow("otros tipos") << QStringList{"99"} << QString() << "Guía" << 0 << QList<quint32>{}
                                 << quint32(0xFF6366F1);
    QTest::newRow("vacío") << QStringList{"", " "} << QString() << "—" << 0 << QList<quint32>{} << quint32(0xFF6366F1);
}

void TstGuiasHub::tipoCard()
{
    QFETCH(QStringList, tipos);
    QFETCH(QString, filtro);
    const facets::FacetCard c =
        guiasTipoKpiCard(tipos, filtro.isEmpty() ? std::nullopt : std::optional<QString>(filtro), kGris);
    QFETCH(QString, centro);
    QCOMPARE(c.leader ? c.leader->label : QStringLiteral("—"), centro);
    QFETCH(int, porcentaje);
    QCOMPARE(c.leader ? c.leader->share : 0, porcentaje);
    QList<quint32> colores;
    if (c.segments)
        for (const facets::Segment &s : *c.segments)
            colores << s.color;
    // QTEST compares with the data column of the given name, so that name must match the addColumn
    // call exactly.
    QTEST(colores, "colores");
    QTEST(c.tint, "tinte");
    // The first menu entry is skipped here. The two types must follow in every row, even when no
    // guide has that type, and only the filtered one carries the star.
    QCOMPARE(etiquetasMenu(c).mid(1), (QStringList{QStringLiteral("GR Remitente (09)=09") + (filtro == "09" ? "*" : ""),
                                                   QStringLiteral("GRT Transportista (31)=31") + (filtro == "31" ? "*" : "")}));
}

void TstGuiasHub::busquedaYPeriodo()
{
    GuiasBandejas b;
    // The rows differ on purpose: the third date is written day first and must still count as
    // March 2026, and the first document number ends in a blank that the client filter must
    // ignore.
    b.setEmitidas({fila("{\"id\": 1, \"numero_completo\": \"T001-1\", \"destinatario\": \"Minera Los Andes\", \"fecha_emision\": \"2026-01-10\", \"sunat_status\": \"aceptado\", \"destinatario_doc\": \"20100 \"}"),
                   fila("{\"id\": 2, \"numero_completo\": \"T001-2\", \"destinatario\": \"Agro Norte\", \"fecha_emision\": \"2026-02-03\", \"sunat_status\": \"pendiente\", \"destinatario_doc\": \"20200\"}"),
                   fila("{\"id\": 3, \"numero_completo\": \"T001-3\", \"destinatario\": \"Agro Sur\", \"fecha_emision\": \"15/03/2026\", \"sunat_status\": \"rechazado\", \"destinatario_doc\": \"20100\"}")});
    b.setRegistradas({registrada(7, "V001-9", "2026-01-20", "20100", "Minera Los Andes"),
                      registrada(8, "V001-10", "2026-02-20", "20300", "Agro Norte")});
    // January and March are chosen with a gap between them, so a filter that treated the months as
    // a range would wrongly keep February.
    b.setMeses({QStringLiteral("2026-01"), QStringLiteral("2026-03")});

    auto ids = [](const QList<QJsonObject> &rows) {
        QList<qint64> out;
        for (const QJsonObject &r : rows)
            out << r.value(QLatin1String("id")).toInteger();
        return out;
    };
    // February is neither listed nor counted.
    QCOMPARE(ids(b.emitidasEnPeriodo()), (QList<qint64>{1, 3}));
    // Only service 7, dated 20 January, remains; service 8 is from February.
    QCOMPARE(b.registradasEnPeriodo().size(), 1);
    // The four texts are joined: a last word of the recipient and the year match together.
    QCOMPARE(ids(b.emitidasFiltradas(QStringLiteral("andes 2026"), std::nullopt)), (QList<qint64>{1}));
    // Outer blanks and case are ignored. Both Agro rows match the text, but row 2 is from
    // February, so only row 3 remains: the search works on the rows of the period.
    QCOMPARE(ids(b.emitidasFiltradas(QStringLiteral("  AGRO "), std::nullopt)), (QList<qint64>{3}));
    // Whole documents after trimming: a trailing blank matches, a prefix does not.
    QCOMPARE(ids(b.emitidasFiltradas(QString(), QStringLiteral("20100"))), (QList<qint64>{1, 3}));
    QVERIFY(b.emitidasFiltradas(QString(), QStringLiteral("201")).isEmpty());
    // Registered guides match field by field.
    QCOMPARE(b.registradasFiltradas(QStringLiteral("andes"), std::nullopt).size(), 1);
    QVERIFY(b.registradasFiltradas(QStringLiteral("andes 2026"), std::nullopt).isEmpty());
    // Text and client must both match. The blank sits in the requested client number this time, so
    // both sides of the comparison are trimmed.
    QCOMPARE(b.registradasFiltradas(QStringLiteral("srv-7"), QStringLiteral(" 20100")).size(), 1);

    // All months: nothing is left out.
    b.setMeses({});
    // An empty month list means no restriction, so February comes back and the full 3 issued and 2
    // registered guides appear.
    QCOMPARE(b.emitidasEnPeriodo().size(), 3);
    QCOMPARE(b.registradasEnPeriodo().size(), 2);
}

void TstGuiasHub::kpiFiguras()
{
    GuiasBandejas b;
    // Trays that have received no rows show a dash instead of a number.
    QCOMPARE(guiasKpiConteo(b.kpi(GuiasVista::emitidas, {}).comprobantes()), QStringLiteral("—"));
    b.setEmitidas({fila("{\"id\": 1, \"sunat_status\": \"aceptado\", \"tipo\": \"09\", \"destinatario_doc\": \"1\", \"fecha_emision\": \"2026-01-02\"}"),
                   fila("{\"id\": 2, \"sunat_status\": \"ACEPTADO\", \"tipo\": \"31\", \"destinatario_doc\": \"1\", \"fecha_emision\": \"2026-01-03\"}"),
                   fila("{\"id\": 3, \"sunat_status\": \"rechazado\", \"tipo\": \"09\", \"destinatario_doc\": \"2\", \"destinatario\": \"Dos\", \"fecha_emision\": \"2026-01-04\"}")});
    b.setRegistradas({registrada(7, "V1", "2026-01-20", "1", "Uno"), registrada(8, "V2", "2026-01-21", "3", "Tres")});
    Servicio s;
    s.idServicio = 5;
    s.fechaServicio = QDate(2026, 1, 9);
    s.clienteNroDoc = QStringLiteral("4");
    // A copy of the first service with a date in December 2025, outside the chosen month, so it
    // must drop out of the pending count and the client card.
    Servicio fuera = s;
    fuera.idServicio = 6;
    fuera.fechaServicio = QDate(2025, 12, 31);
    b.setPendientes({s, fuera});
    b.setMeses({QStringLiteral("2026-01")});

    // The map passed in supplies known client names by document number.
    const GuiasKpi k = b.kpi(GuiasVista::emitidas, {{QStringLiteral("2"), QStringLiteral("Comercial Dos")}});
    // Issued and registered guides are added together: 3 plus 2.
    QCOMPARE(k.comprobantes(), 5);
    // The state is compared without regard to case, so "aceptado" and "ACEPTADO" both count.
    QCOMPARE(k.aceptadas, 2);
    QCOMPARE(k.pendientesMetrica(), 3);
    // A separate figure from pendientesMetrica: this one counts the services still to be issued,
    // and only the one dated 9 January lies in the period.
    QCOMPARE(k.pendientes, 1);
    QCOMPARE(k.clientes.conteos, (FacturacionConteoClientes{{"1", 2}, {"2", 1}}));
    // The supplied name wins over the recipient "Dos" in the row itself.
    QCOMPARE(k.clientes.nombres.value(QStringLiteral("2")), QStringLiteral("Comercial Dos"));
    // The client card counts the view's rows.
    QCOMPARE(b.kpi(GuiasVista::registradas, {}).clientes.conteos, (FacturacionConteoClientes{{"1", 1}, {"3", 1}}));
    // The service outside the month has the same client, so a count of 2 here would mean that the
    // period was ignored.
    QCOMPARE(b.kpi(GuiasVista::porEmitir, {}).clientes.conteos, (FacturacionConteoClientes{{"4", 1}}));
}

void TstGuiasHub::vacios_data()
{
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<bool>("filtros");
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<bool>("hayFilas");
    QTest::addColumn<bool>("hayMeses");
    QTest::addColumn<QString>("emitidas");
    QTest::addColumn<QString>("registradas");

    // Every other condition is set as well, which shows that the search text wins. The text is
    // trimmed before it is quoted.
    QTest::newRow("búsqueda") << " abc " << true << "1" << true << true << "No hay guías que coincidan con «abc»."
                              << "No hay guías que coincidan con «abc».";
    // A chosen client counts as an active filter in the issued list, while the registered list has
    // its own message for it.
    QTest::newRow("cliente") << "" << false << "1" << true << true
                             << "No hay guías que coincidan con los filtros activos."
                             << "No hay guías registradas para el cliente seleccionado.";
    // An empty text in the last column stands for no message. The controller's filter affects the
    // issued message only.
    QTest::newRow("filtro del controlador") << "" << true << "" << true << false
                                            << "No hay guías que coincidan con los filtros activos." << "";
    // The client is a single blank, which reaches the functions as a present value but must be
    // treated as no client, so the period message appears.
    QTest::newRow("período") << "" << false << " " << true << true << "No hay guías emitidas en el período seleccionado."
                             << "No hay guías registradas en el período seleccionado.";
    QTest::newRow("nada") << "" << false << "" << false << true
                          << "No hay guías electrónicas en este período. Usá «Nueva guía» para emitir por SUNAT."
                          << "";
}

void TstGuiasHub::vacios()
{
    QFETCH(QString, busqueda);
    QFETCH(bool, filtros);
    QFETCH(QString, cliente);
    QFETCH(bool, hayFilas);
    QFETCH(bool, hayMeses);
    const std::optional<QString> c = cliente.isEmpty() ? std::nullopt : std::optional<QString>(cliente);
    const GuiasVacioEmitidas v = guiasVacioEmitidas(busqueda, filtros, c, hayFilas, hayMeses);
    QTEST(v.mensaje, "emitidas");
    // The title must be present exactly when the view says there are no results.
    QCOMPARE(v.sinResultados, v.titulo.has_value());
    QFETCH(QString, registradas);
    // value_or turns a missing message into an empty text, so the data rows can describe it
    // without an optional. The last argument stays false in each case.
    QCOMPARE(guiasMensajeVacioRegistradas(busqueda, c, hayFilas, hayMeses, false).value_or(QString()), registradas);
}

void TstGuiasHub::detalleSecciones_data()
{
    // The names in presentes and ausentes may be a section title, a row label or label=value. In
    // the last case the missing number stays visible as a dash, while the missing series and the
    // blank observation leave no entry.
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("presentes");
    QTest::addColumn<QStringList>("ausentes");
    QTest::addColumn<bool>("correccion");

    // The carrier's keys are never read for a shipper's guide.
    QTest::newRow("remitente")
        << "{\"id\":1,\"tipo\":\"09\",\"num_bultos\":4,\"cod_traslado\":\"01\",\"estado_sunat\":\"aceptado\","
           "\"doc_relacionado\":{\"numero\":\"F001-1\"},\"datos_subcontratador\":{\"num_doc\":\"20\"},"
           "\"placas_texto\":\"ABC-123\"}"
        << QStringList{"Identificación", "Traslado", "Motivo", "Bultos=4", "Logística", "Placas=ABC-123"}
        << QStringList{"Transportista emisor", "Remitente", "Documento relacionado", "Subcontratación", "Transporte",
                       "Comprobante"}
        << false;
    // This guide has num_bultos too, yet Bultos=4 must be absent, so that key is not shown for a
    // carrier. Quantity and unit are joined as "3 TNE", and an item without a quantity shows a
    // dash. The rejected state is the one case that expects correccion to be true.
    QTest::newRow("transportista rechazada")
        << "{\"id\":2,\"tipo\":\"31\",\"num_bultos\":4,\"estado_sunat\":\"rechazado\",\"tiene_xml\":true,"
           "\"items\":[{\"descripcion\":\"Arena\",\"cantidad\":3,\"unidad\":\"TNE\"},{\"descripcion\":\"Grava\"}]}"
        << QStringList{"Transportista emisor", "Remitente", "Comprobante", "Bienes a trasladar (2)", "Cantidad=3 TNE",
                       "Cantidad=—"}
        << QStringList{"Motivo", "Bultos=4", "Logística", "Transporte"} << true;
    // Goods given as texts count no element; no carrier, plate or driver: no logistics section.
    QTest::newRow("bienes como textos")
        << "{\"id\":3,\"tipo\":\"09\",\"estado_sunat\":\"aceptado\",\"items\":[\"Arena\"],\"observacion\":\"  \"}"
        << QStringList{"Bienes a trasladar (0)", "Número=—"} << QStringList{"Logística", "Observaciones", "Serie"}
        << false;
}

void TstGuiasHub::detalleSecciones()
{
    QFETCH(QString, json);
    QFETCH(QStringList, presentes);
    QFETCH(QStringList, ausentes);
    // The function passed in returns its text unchanged, so the expected values need no
    // conversion.
    const GuiaDetalleVista v =
        guiaDetalleVista(QJsonDocument::fromJson(json.toUtf8()).object(), [](const QString &s) { return s; });
    // Flattens the view into one list, with titles, bare labels and label=value pairs side by
    // side. The receipt is a separate member of the view and not one of its sections, so it is
    // added by hand under a fixed name.
    QStringList vistos;
    if (v.comprobante)
        vistos << QStringLiteral("Comprobante");
    for (const GuiaDetalleSeccion &s : v.secciones) {
        vistos << s.titulo;
        for (const GuiaDetalleFila &f : s.filas)
            vistos << f.label << f.label + u'=' + f.valor;
    }
    // The failure message prints the whole flattened list, because the missing text alone would
    // not show what the view held instead.
    for (const QString &p : presentes)
        QVERIFY2(vistos.contains(p), qPrintable(p + QStringLiteral(" falta en ") + vistos.join(u'|')));
    for (const QString &a : ausentes)
        QVERIFY2(!vistos.contains(a), qPrintable(a));
    QTEST(v.correccion, "correccion");
}

KORVAN_TEST_MAIN(TstGuiasHub)

} // namespace tst_guias_hub

#include "tst_guias_hub.moc"
