/*
 * Checks the rules that need no network: reading expedientes from JSON, selecting, ordering and
 * counting blocks, telling files apart, and building PDF names from templates. The tests call the
 * parsing and rule functions directly on literal JSON or small documents and share no state, so
 * their order does not matter. A selection mixes block keys such as pagos with keys below adjuntos
 * such as adjuntos.ticket_peso, and several rules depend on whether only the parent or also a type
 * below it is active. Tests with a _data slot run once for each of its rows.
 */
#include "core/api/api_client.h"
#include "features/modules/documentos_servicios/domain/documentos_servicios_config.h"
#include "features/modules/documentos_servicios/domain/documentos_servicios_filename_template.h"
#include "features/modules/documentos_servicios/models/expediente_documental.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_documentos_servicios_reglas {

namespace {

using Config = DocumentosServiciosConfig;
using Plantilla = DocumentosServiciosFilenameTemplate;

// Malformed JSON, or an array at the top, gives an empty object here and no error, so a typo in a
// literal shows up as missing keys.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The title doubles as a label: titulos() reads it back so that results can be compared by name
// and in order.
DocumentoExpediente doc(const QString &bloque, const QString &tipo = {}, const QString &titulo = {})
{
    DocumentoExpediente d;
    d.bloque = bloque;
    d.tipoDoc = tipo;
    d.titulo = titulo;
    return d;
}

QStringList titulos(const QList<DocumentoExpediente> &docs)
{
    QStringList t;
    for (const auto &d : docs)
        t << d.titulo;
    return t;
}

// Filters and counts take a set, as only membership matters to them; ordenarPorConfig takes the
// list, because there the position is the rank.
QSet<QString> set(const QStringList &l)
{
    return QSet<QString>(l.cbegin(), l.cend());
}

} // namespace

class TstDocumentosServiciosReglas : public QObject
{
    Q_OBJECT
private slots:
    // Reading is lenient inside lists: null, empty and repeated texts are dropped, and entries
    // that are not objects are skipped. Repeats are found after trimming and without regard to
    // case, so "Flete" and " flete " leave the first one.
    void resumenLeeSusClaves()
    {
        const auto r = ExpedienteServicioResumen::fromJson(obj(R"({"id_servicio": 41.9, "codigo": "  EXP-1 ",
            "cliente_nombre": null, "economico_grupos": ["Flete", " flete ", null, "", "Peaje"],
            "economico_genericas": "no es lista", "economico_rutas": [1, {"grupo": " G ", "generica": null}],
            "total_documentos": 3, "estado": "x"})"));
        // A fractional id is cut, not rounded: 41.9 becomes 41.
        QCOMPARE(r.idServicio, 41);
        QCOMPARE(r.codigo, std::optional<QString>(QStringLiteral("EXP-1")));
        QVERIFY(!r.clienteNombre);
        QCOMPARE(r.economicoGrupos, QStringList({"Flete", "Peaje"}));
        // A text where this list is expected reads as an empty list and does not fail the whole
        // summary.
        QVERIFY(r.economicoGenericas.isEmpty());
        QCOMPARE(r.economicoRutas.size(), 1);
        QCOMPARE(r.economicoRutas.first().grupo, std::optional<QString>(QStringLiteral("G")));
        // Without the conteos key all the counts are zero.
        QCOMPARE(r.conteos, ConteoBloquesExpediente{});
    }

    // The entry 5 is not an object and is skipped, so one document remains. A null count reads as
    // zero.
    void detalleLeeDocumentos()
    {
        const auto d = ExpedienteServicioDetalle::fromJson(obj(R"({"id_servicio": 7, "conteos": {"pagos": 2, "cpe_venta": null},
            "documentos": [5, {"bloque": "pagos", "tipo_doc": 12, "titulo": " T ", "nombre": " a.pdf ",
            "id_archivo": 9.7, "file_id": " f ", "id_ref": null, "fecha": "2026-01-01"}]})"));
        QCOMPARE(d.conteos.pagos, 2);
        QCOMPARE(d.conteos.cpeVenta, 0);
        QCOMPARE(d.documentos.size(), 1);
        const DocumentoExpediente &x = d.documentos.first();
        // A numeric type is turned into text, whereas a number in codigo or fecha fails the whole
        // answer.
        QCOMPARE(x.tipoDoc, QStringLiteral("12"));
        QCOMPARE(x.titulo, QStringLiteral(" T ")); // kept as sent
        QCOMPARE(x.nombre, std::optional<QString>(QStringLiteral("a.pdf")));
        QCOMPARE(x.idArchivo, std::optional<qint64>(9));
        QCOMPARE(x.fileId, std::optional<QString>(QStringLiteral("f")));
        // The document did not send a download kind, so this is the default.
        QCOMPARE(x.downloadKind, QStringLiteral("archivo"));
        // The list is read as sent, with each entry turned into text, even null. Dropping unknown
        // keys is left to normalizarSeleccion.
        QCOMPARE(DocumentosServiciosPrefs::fromJson(obj(R"({"bloques_activos": ["pagos", 3, null]})")).bloquesActivos,
                 QStringList({"pagos", "3", "null"}));
    }

    // A wrong type in these fields rejects the whole answer, even when it sits in a single
    // document, so that no half-read detail is shown. A missing id_servicio fails too, as nothing
    // could be tied to the service without it.
    void tipoEquivocadoFallaLaRespuesta_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("sin id") << QByteArray(R"({"codigo": "A"})");
        QTest::newRow("id texto") << QByteArray(R"({"id_servicio": "7"})");
        QTest::newRow("codigo número") << QByteArray(R"({"id_servicio": 7, "codigo": 5})");
        QTest::newRow("conteos lista") << QByteArray(R"({"id_servicio": 7, "conteos": []})");
        // The field must be a number although the model does not keep it, as the row's name says.
        QTest::newRow("no guardado de otro tipo") << QByteArray(R"({"id_servicio": 7, "total_documentos": "3"})");
        QTest::newRow("documento id_archivo texto")
            << QByteArray(R"({"id_servicio": 7, "documentos": [{"id_archivo": "9"}]})");
        QTest::newRow("documento fecha número") << QByteArray(R"({"id_servicio": 7, "documentos": [{"fecha": 1}]})");
        QTest::newRow("documentos objeto") << QByteArray(R"({"id_servicio": 7, "documentos": {}})");
    }
    void tipoEquivocadoFallaLaRespuesta()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(DecodeException, ExpedienteServicioDetalle::fromJson(obj(json)));
    }

    // Attachments are chosen by type: the parent key adjuntos alone lets none through.
    // adjuntos.otro admits the type otro and also types without a key of their own, such as raro.
    void filtrar_data()
    {
        QTest::addColumn<QStringList>("activos");
        QTest::addColumn<QStringList>("pasan");
        QTest::newRow("solo el padre no muestra adjuntos") << QStringList{"adjuntos", "pagos"} << QStringList{"pago"};
        QTest::newRow("otro cubre los tipos sin clave")
            << QStringList{"adjuntos.otro"} << QStringList{"otroTipo", "desconocido"};
        // A payment whose concept is detracciones needs more than pagos: it is missing from the
        // first row and appears here, where both blocks are active.
        QTest::newRow("detracción visible con su bloque")
            << QStringList{"pagos", "detracciones"} << QStringList{"pago", "pagoDetr", "detr"};
        QTest::newRow("ticket y venta") << QStringList{"adjuntos.ticket_peso", "cpe_venta"}
                                        << QStringList{"ticket", "venta"};
    }
    void filtrar()
    {
        QFETCH(QStringList, activos);
        QFETCH(QStringList, pasan);
        DocumentoExpediente pagoDetr = doc("pagos", {}, "pagoDetr");
        // The concept is compared after trimming and without regard to case; the block " Adjuntos
        // " below is matched the same way.
        pagoDetr.economicoGenerica = QStringLiteral("  DETRACCIONES ");
        const QList<DocumentoExpediente> docs{doc("adjuntos", "ticket_peso", "ticket"),
                                              doc("adjuntos", "otro", "otroTipo"),
                                              doc(" Adjuntos ", "raro", "desconocido"),
                                              doc("pagos", {}, "pago"),
                                              pagoDetr,
                                              doc("detracciones", {}, "detr"),
                                              doc("cpe_venta", {}, "venta"),
                                              doc("misterio", {}, "x")};
        QCOMPARE(titulos(Config::filtrarDocumentos(docs, set(activos))), pasan);
    }

    // The rank is the position in activos. The ticket has its own key at position 2, while the
    // guide has none and takes position 1 from its parent, so it comes before the ticket. A block
    // that is not listed goes last but is not removed.
    void ordenarPorSeleccion()
    {
        const QStringList activos{"pagos", "adjuntos", "adjuntos.ticket_peso", "cpe_venta"};
        QList<DocumentoExpediente> docs{doc("otro", {}, "fuera"), doc("cpe_venta", {}, "venta"),
                                        doc("adjuntos", "ticket_peso", "ticket"), doc("adjuntos", "guia_remitente", "guia"),
                                        doc("pagos", {}, "pago")};
        QCOMPARE(titulos(Config::ordenarPorConfig(docs, activos)),
                 QStringList({"pago", "guia", "ticket", "venta", "fuera"}));
        // Equal ranks in docKey order.
        DocumentoExpediente b = doc("pagos", {}, "b");
        b.idArchivo = 2;
        DocumentoExpediente a = doc("pagos", {}, "a");
        a.idArchivo = 1;
        QCOMPARE(titulos(Config::ordenarPorConfig({b, a}, activos)), QStringList({"a", "b"}));
    }

    // An absent filter lets every document through. A value filter has the form v: plus the
    // concept in lower case, so " Peajes " matches v:peajes, and a document without a concept
    // fails it.
    void filtroEcoKpi()
    {
        const DocumentoExpediente sinConcepto = doc("pagos");
        QVERIFY(Config::docPasaFiltroEcoKpi(sinConcepto, std::nullopt, std::nullopt, std::nullopt));
        QVERIFY(!Config::docPasaFiltroEcoKpi(sinConcepto, std::nullopt, QStringLiteral("v:peajes"), std::nullopt));
        DocumentoExpediente peaje = doc("pagos");
        peaje.economicoGenerica = QStringLiteral(" Peajes ");
        QVERIFY(Config::docPasaFiltroEcoKpi(peaje, std::nullopt, QStringLiteral("v:peajes"), std::nullopt));
        QVERIFY(!Config::docPasaFiltroEcoKpi(peaje, std::nullopt, QStringLiteral("v:flete"), std::nullopt));
        // The document has only its generic concept filled in, so the first filter's __sin__,
        // which asks for documents without a value there, matches.
        QVERIFY(Config::docPasaFiltroEcoKpi(peaje, QStringLiteral("__sin__"), std::nullopt, std::nullopt));
    }

    void conteosYGrupos()
    {
        ConteoBloquesExpediente c;
        c.adjuntos = 4;
        c.pagos = 2;
        c.detracciones = 1;
        // The parent key alone shows no attachments, so its 4 are left out and only the 2 payments
        // count.
        QCOMPARE(Config::conteoVisible(c, set({"adjuntos", "pagos"})), 2);
        // The counts are not split by type, so one active type brings in all 4 attachments: 4 + 2
        // + 1 = 7.
        QCOMPARE(Config::conteoVisible(c, set({"adjuntos.otro", "pagos", "detracciones"})), 7);
        const auto desde = Config::conteosDesdeDocumentos({doc("pagos"), doc("pagos"), doc("Pagos"), doc("cpe_venta")});
        // Here the block name must match exactly: "Pagos" is not counted, although
        // filtrarDocumentos ignores case.
        QCOMPARE(desde.pagos, 2);
        QCOMPARE(desde.cpeVenta, 1);
        QVERIFY(Config::bloqueVisible("adjuntos", set({"adjuntos.otro"})));
        QVERIFY(!Config::bloqueVisible("pagos", set({"adjuntos"})));
        // A key below adjuntos counts as its parent, and each group keeps the place where it first
        // appears.
        QCOMPARE(Config::gruposOrdenados({"adjuntos.ticket_peso", "pagos", "adjuntos"}), QStringList({"adjuntos", "pagos"}));
    }

    // Unknown and repeated keys go, and the first place of each is kept. adjuntos is always
    // present in the result: it is put in front when missing, even if a key below it was given,
    // and left where it is when already there.
    void normalizarSeleccion_data()
    {
        QTest::addColumn<QStringList>("claves");
        QTest::addColumn<QStringList>("limpia");
        QTest::newRow("repetidas y extrañas") << QStringList{"pagos", "x", "pagos", "adjuntos.ticket_peso"}
                                              << QStringList{"adjuntos", "pagos", "adjuntos.ticket_peso"};
        QTest::newRow("vacía") << QStringList{} << QStringList{"adjuntos"};
        QTest::newRow("padre en su lugar") << QStringList{"cobros", "adjuntos"} << QStringList{"cobros", "adjuntos"};
    }
    void normalizarSeleccion()
    {
        QFETCH(QStringList, claves);
        QFETCH(QStringList, limpia);
        QCOMPARE(Config::normalizarSeleccion(claves), limpia);
        QCOMPARE(Config::seleccionPorDefecto().size(), 11);
        // Unlike the economic lists of the summary, this one tells upper from lower case, so both
        // b and B remain.
        QCOMPARE(Config::listDistinct({"b", "a", "b", "B"}), QStringList({"b", "a", "B"}));
    }

    // The result joins a family and the strongest identifier available. For payments, collections
    // and purchases the reference decides, so the first row gives ref:15 and ignores both the file
    // id and id_archivo.
    void identidadDeArchivo_data()
    {
        QTest::addColumn<QString>("origen");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("idRef");
        QTest::addColumn<QVariant>("idArchivo");
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<QString>("identidad");
        QTest::newRow("pago por ref") << "Pago" << "archivo" << QVariant(15) << QVariant(3) << "f" << "pago|ref:15";
        // Without an origin the family is taken from the download kind, so voucher_cobro becomes
        // cobro.
        QTest::newRow("cobro por kind") << "" << "voucher_cobro" << QVariant(8) << QVariant() << "" << "cobro|ref:8";
        QTest::newRow("compra") << " cpe_compra " << "archivo" << QVariant(2) << QVariant() << "" << "cpe_compra|ref:2";
        // For plain files the trimmed file id comes before id_archivo; a blank one is passed over,
        // as the next row shows.
        QTest::newRow("file id") << "" << "ARCHIVO" << QVariant() << QVariant(3) << "  ab1 " << "archivo|file:ab1";
        QTest::newRow("id archivo") << "" << "archivo" << QVariant() << QVariant(3) << " " << "archivo|arch:3";
        // An unknown origin falls back to the family archivo, and the reference is used because
        // there is neither a file id nor an id_archivo.
        QTest::newRow("ref de otro origen") << "x" << "archivo" << QVariant(4) << QVariant() << "" << "archivo|ref:4";
    }
    void identidadDeArchivo()
    {
        QFETCH(QString, origen);
        QFETCH(QString, kind);
        QFETCH(QVariant, idRef);
        QFETCH(QVariant, idArchivo);
        QFETCH(QString, fileId);
        QFETCH(QString, identidad);
        DocumentoExpediente d;
        d.origen = origen;
        d.downloadKind = kind;
        // An invalid QVariant leaves the optional unset, which is not the same as an id of zero.
        if (idRef.isValid())
            d.idRef = idRef.toLongLong();
        if (idArchivo.isValid())
            d.idArchivo = idArchivo.toLongLong();
        d.fileId = fileId;
        QCOMPARE(Config::archivoIdentidad(d), identidad);
    }

    // A file name alone does not identify a file across services, so the service id becomes part
    // of the identity: services 5, 6 and 5 leave two files. A payment reference does not depend on
    // the service, so the same reference under 5 and 6 is one file.
    void nombreSoloNoJuntaServicios()
    {
        DocumentoExpediente d = doc("adjuntos", "otro", "Guía");
        d.nombre = QStringLiteral(" Guia.PDF ");
        QCOMPARE(Config::archivoIdentidad(d, 5), QStringLiteral("archivo|name:5/guia.pdf"));
        const auto unicos = Config::deduplicarPorArchivo(QList<QPair<qint64, DocumentoExpediente>>{{5, d}, {6, d}, {5, d}});
        QCOMPARE(unicos.size(), 2);
        DocumentoExpediente pago = doc("pagos");
        pago.origen = QStringLiteral("pago");
        pago.idRef = 9;
        QCOMPARE(Config::deduplicarPorArchivo(QList<QPair<qint64, DocumentoExpediente>>{{5, pago}, {6, pago}}).size(), 1);
    }

    void plantillaRender()
    {
        QCOMPARE(Plantilla::normalizarPlantilla("   "), QStringLiteral("{codigo}"));
        // render empties unknown tokens but does not clean the result, so the trailing underscore
        // stays. Cleaning belongs to sanitizarStem.
        QCOMPARE(Plantilla::render("{codigo}_{nada}", {{"codigo", "EXP-7"}}), QStringLiteral("EXP-7_"));
        QCOMPARE(Plantilla::sinExtension(" informe.Pdf "), QStringLiteral("informe"));
    }

    // Runs of spaces and characters such as colon or slash become one underscore, repeated dots
    // become one, and dots, dashes and underscores are trimmed from both ends. In the first row ":
    // " and "/" each give "_" and " .." gives "_.", while accents survive.
    void sanitizar_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("stem");
        QTest::newRow("ejemplo") << "  _Guía: 12/2026 ..pdf_  " << "Guía_12_2026_.pdf";
        QTest::newRow("vacío") << "   " << "";
        // No slash and no leading dots remain, so the name cannot point to another folder.
        QTest::newRow("puntos y barras") << "../../etc/passwd" << "etc_passwd";
        QTest::newRow("bordes") << "-._a  b_.-" << "a_b";
    }
    void sanitizar()
    {
        QFETCH(QString, texto);
        QFETCH(QString, stem);
        QCOMPARE(Plantilla::sanitizarStem(texto), stem);
    }

    void buildFilename_data()
    {
        QTest::addColumn<QString>("plantilla");
        QTest::addColumn<QString>("nombreBase");
        QTest::addColumn<QString>("nombre");
        // A blank template means {codigo}, and "EXP 9/A" is cleaned to EXP_9_A.
        QTest::newRow("código por defecto") << "" << "x" << "EXP_9_A.pdf";
        // When the template comes out empty, the base name without its extension takes its place;
        // if that is blank too, the name is documento.
        QTest::newRow("factura sin número") << "{factura}" << "Guia remitente.PDF" << "Guia_remitente.pdf";
        QTest::newRow("base vacía") << "{factura}" << "  " << "documento.pdf";
        // The extension is recognised without regard to case and kept as written, so .pdf is not
        // added a second time.
        QTest::newRow("ya termina en pdf") << "{codigo}.PDF" << "" << "EXP_9_A.PDF";
        // The token fecha is unknown and becomes empty, and the dash left at the end is trimmed.
        // The known token is fecha_servicio, used in the last row.
        QTest::newRow("token desconocido vacío") << "{codigo}-{fecha}" << "" << "EXP_9_A.pdf";
        QTest::newRow("puntos y barras") << "../{cliente}/.." << "" << "ACME_SAC.pdf";
        QTest::newRow("empresa") << "{empresa} {fecha_servicio} {bloque}" << "" << "Mi_Org_2026-01-02_guia.pdf";
    }
    void buildFilename()
    {
        QFETCH(QString, plantilla);
        QFETCH(QString, nombreBase);
        QFETCH(QString, nombre);
        ExpedienteServicioResumen e;
        e.codigo = QStringLiteral("EXP 9/A");
        e.clienteNombre = QStringLiteral("ACME SAC");
        e.fechaServicio = QStringLiteral("2026-01-02");
        DocumentoExpediente d = doc("guia", "otro", "Guía");
        QCOMPARE(Plantilla::buildFilename(d, QStringLiteral(" Mi Org "), nombreBase, e, plantilla), nombre);
    }

    void numeroFactura()
    {
        DocumentoExpediente d = doc("cpe_venta", "factura", "Factura F001-9");
        d.nombre = QStringLiteral("E001-55.pdf");
        // The file name is searched before the title, so E001-55 wins over F001-9.
        QCOMPARE(Plantilla::extraerNumeroFactura(d), QStringLiteral("E001-55"));
        DocumentoExpediente dos = doc("cpe_venta", "", "F001-1 y F002-22");
        // With several numbers in one text the last one is taken.
        QCOMPARE(Plantilla::extraerNumeroFactura(dos), QStringLiteral("F002-22"));
        QCOMPARE(Plantilla::extraerNumeroFactura(doc("pagos", "", "sin número")), QString());
        const DocumentoExpediente adjunto = doc("adjuntos", "ticket_peso", "T-1");
        const DocumentoExpediente venta = doc("cpe_venta", "factura", "Factura");
        // The sale comes second in the list and is still preferred to the attachment, so the kind
        // of document decides, not its position.
        QCOMPARE(Plantilla::docPreferidoParaPreview({adjunto, venta})->titulo, QStringLiteral("Factura"));
        QCOMPARE(Plantilla::extraerNumeroFacturaDeDocs({adjunto, dos}), QStringLiteral("F002-22"));
        QVERIFY(!Plantilla::docPreferidoParaPreview({}));
    }

    void vistaPrevia()
    {
        // A preview fills missing values with samples and leaves an unknown token visible with its
        // braces, so the user can spot it. buildFilename drops such a token instead.
        QCOMPARE(Plantilla::previewFilename("{cliente}-{fecha}", {}),
                 QStringLiteral("Transportes_Andinos_SAC-{fecha}.pdf"));
        QCOMPARE(Plantilla::renderPreview("{codigo}", {{"codigo", " EXP-1 "}}), QStringLiteral("EXP-1"));
        // Without an expediente the invoice number still comes from the documents, while codigo
        // stays empty.
        const auto c = Plantilla::previewContexto(std::nullopt, {doc("cpe_venta", "factura", "F001-5")},
                                                  QStringLiteral(" Org "), std::nullopt);
        QCOMPARE(c.value("factura"), QStringLiteral("F001-5"));
        QCOMPARE(c.value("codigo"), QString());
        QCOMPARE(Plantilla::previewFilename("{empresa}", c), QStringLiteral("Org.pdf"));
        const QString largo(500, QLatin1Char('a'));
        // The preview does not shorten long names: 500 characters plus the four of .pdf make 504.
        QCOMPARE(Plantilla::previewFilename(largo, {}).size(), 504);
    }
};

KORVAN_TEST_MAIN(TstDocumentosServiciosReglas)

} // namespace tst_documentos_servicios_reglas

#include "tst_documentos_servicios_reglas.moc"
