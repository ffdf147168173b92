/*
 * Checks the issue preview of invoices and carrier guides by building the real widgets and reading
 * back what they show. JSON literals become preview data through fromDraft, fromDatos and
 * fromDatosExtraccion, the section builders turn that data into widgets, and small helpers flatten
 * a widget tree into texts that one comparison can cover. The invoice cases share one template,
 * which a case copies and alters when it needs real document values. The theme is global state, so
 * it is put back to light after each test function.
 */
#include "manual_timers.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_emision_preview.h"
#include "features/modules/facturacion/ui/shared/emision_preview_cards.h"
#include "widgets/module_master_choice_chip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace tst_emision_preview_ui {

using namespace test_support;

namespace {

// A literal that does not parse gives an empty object and no error, so a typo in the JSON shows up
// later as missing fields.
QJsonObject objUi(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// "label=value" of every box, in order; "~" marks the placeholder look, "*" the emphasised one.
QStringList camposDe(const QWidget *root)
{
    QStringList out;
    // findChildren walks the whole tree below root, parent before child, so the expected lists
    // follow the order in which widgets were parented. The root itself is not looked at.
    for (const EmisionPreviewCampoValor *c : root->findChildren<EmisionPreviewCampoValor *>()) {
        // The placeholder mark wins: a box that is both placeholder and emphasised gets only "~".
        out << c->label() + QLatin1Char('=') + c->value()
                   + (c->placeholder() ? QStringLiteral("~") : c->emphasis() ? QStringLiteral("*") : QString());
    }
    return out;
}

QStringList seccionesDe(const QWidget *root)
{
    QStringList out;
    for (const EmisionPreviewSeccionCompacta *s : root->findChildren<EmisionPreviewSeccionCompacta *>())
        out << s->title();
    return out;
}

bool muestraTexto(const QWidget *root, const QString &texto)
{
    // Compares whole label texts, not parts, and counts hidden labels too, so it also works on
    // widgets that were never shown.
    for (const QLabel *l : root->findChildren<QLabel *>()) {
        if (l->text() == texto)
            return true;
    }
    return false;
}

// Source of the texts the invoice cases look for: the default observation "Pago a 30 días", the 4
// that is shown as "4 %", and the flag behind "De la guía remitente" as origin and destination. A
// change here has to be followed in those expectations.
ComprobanteEmisionPreviewData plantillaUi()
{
    Cliente c;
    c.idCliente = 3;
    c.rucCliente = QStringLiteral("20123456789");
    c.razonSocial = QStringLiteral("Minera Los Andes S.A.C.");
    const ModeloFacturacionDraft d(objUi(
        "{\"sujeta_detraccion\":true,\"codigo_detraccion\":\"027\",\"porcentaje_detraccion\":4,"
        "\"incluir_documentos_relacionados\":true,\"incluir_guia_remitente\":true,\"incluir_guia_transportista\":true,"
        "\"mostrar_flag_direccion_entrega\":true,\"incluir_observaciones\":true,\"observacion_defecto\":\"Pago a 30 días\","
        "\"forma_pago_tipo\":\"Credito\",\"cuotas_pago\":[{\"dias\":0,\"modo\":\"monto\",\"valor\":2000},{\"dias\":30}],"
        "\"detraccion_ubigeo_desde_guia\":true}"));
    return ComprobanteEmisionPreviewData::fromDraft(d, c, QString(), {}, std::nullopt);
}

} // namespace

class TstEmisionPreviewUi : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function, also after a failed one, so a dark theme left
    // behind by snapshots does not reach the next case.
    void cleanup() { useTheme(false); }
    void entradasNumeradas();
    void documentosYDetraccion();
    void descripcionCopiada();
    void guiaVacia();
    void guiaCompleta();
    void snapshots();
};

void TstEmisionPreviewUi::entradasNumeradas()
{
    QWidget host;
    // Two of the five flags are on and four entries come back, so two sections need no flag.
    // Numbers run over the sections present, without gaps for those switched off.
    const QList<EmisionPreviewSectionEntry> e =
        ComprobanteEmisionPreviewSections::entries(&host, true, true, false, false, false);
    QStringList got;
    for (const EmisionPreviewSectionEntry &x : e)
        got << x.numero + QLatin1Char(' ') + x.titulo;
    QCOMPARE(got, (QStringList{"1 General", "2 Detalle", "3 Documentos", "4 Detracción"}));
    // Each entry builds its own body: a text only that section shows.
    const ComprobanteEmisionPreviewData d = plantillaUi();
    // One text per entry, at the same index. The first slot only keeps the indexes aligned: the
    // search below starts at 1, and General is checked by its chips instead.
    const QStringList propio{QString(), QStringLiteral("SERVICIO DE TRANSPORTE"), QStringLiteral("Saldo"),
                             QStringLiteral("Guía remitente"), QStringLiteral("Importes"),
                             QStringLiteral("Pago a 30 días"), QStringLiteral("Consignar dirección del cliente")};
    const QList<EmisionPreviewSectionEntry> todas =
        ComprobanteEmisionPreviewSections::entries(&host, true, true, true, true, true);
    QCOMPARE(todas.size(), propio.size());
    for (qsizetype i = 0; i < todas.size(); ++i) {
        // The card is deleted at the end of each round, before host, which drops it from its
        // children. Neither frees it twice.
        std::unique_ptr<QWidget> card(todas.at(i).toCard(&host, d));
        QVERIFY2(muestraTexto(card.get(), todas.at(i).titulo), qPrintable(todas.at(i).titulo));
        // Checks presence and absence together: the card at index 3 must show "Guía remitente" and
        // none of the other five texts. The card at index 0 must show none of them.
        for (qsizetype j = 1; j < propio.size(); ++j)
            QCOMPARE(muestraTexto(card.get(), propio.at(j)), i == j);
    }
    QCOMPARE(todas.at(0).toCard(&host, d)->findChildren<ModuleMasterChoiceChip *>().size(), 5);
}

void TstEmisionPreviewUi::documentosYDetraccion()
{
    QWidget host;
    const ComprobanteEmisionPreviewData d = plantillaUi();
    // The pieces are built with host as parent, yet camposDe finds them under the column, so the
    // column has taken them over.
    std::unique_ptr<QWidget> docs(emisionPreviewColumna(documentosPreviewChildren(&host, d)));
    // An example template: both guides are taken from the service when issuing.
    QCOMPARE(camposDe(docs.get()), (QStringList{"Serie=Del servicio al emitir~", "Número=Del servicio al emitir~",
                                                "Serie=Del servicio al emitir~", "Número=Del servicio al emitir~"}));
    std::unique_ptr<QWidget> det(emisionPreviewColumna(detraccionPreviewChildren(&host, d)));
    // The percentage is known from the template, so it has no "~". The amount exists only once the
    // document is issued.
    QCOMPARE(camposDe(det.get()),
             (QStringList{"Cuenta detracciones=Sin configurar~", "Porcentaje=4 %", "Monto detracción=Calculado al emitir~",
                          "Origen=De la guía remitente~", "Destino=De la guía remitente~"}));

    // A copy, so the template d stays as it was for the checks above.
    ComprobanteEmisionPreviewData real = d;
    real.esEjemplo = false;
    // Split at the first hyphen only: the series is EG07 and the rest, 12-3, stays whole as the
    // number.
    real.guiaRemitente = QStringLiteral("EG07-12-3");
    real.incluirGuiaTransportista = false;
    // With the ready-made text gone, the amount has to come from detraccionMonto, and the zero set
    // below is shown as a dash.
    real.montoDetraccionTexto.reset();
    // A fraction is written with two decimals, 12.50 %, while the whole 4 of the template has
    // none.
    real.detraccionPorcentaje = *Decimal::fromString(u"12.5");
    real.detraccionMonto = Decimal();
    std::unique_ptr<QWidget> docsReal(emisionPreviewColumna(documentosPreviewChildren(&host, real)));
    QCOMPARE(camposDe(docsReal.get()), (QStringList{"Serie=EG07", "Número=12-3"}));
    std::unique_ptr<QWidget> detReal(emisionPreviewColumna(detraccionPreviewChildren(&host, real)));
    QVERIFY(camposDe(detReal.get()).contains(QStringLiteral("Porcentaje=12.50 %")));
    QVERIFY(camposDe(detReal.get()).contains(QStringLiteral("Monto detracción=—")));

    // The carrier guide is already off, so no guide is left: the section shows its empty frame in
    // place of boxes.
    real.incluirGuiaRemitente = false;
    std::unique_ptr<QWidget> vacio(emisionPreviewColumna(documentosPreviewChildren(&host, real)));
    QVERIFY(camposDe(vacio.get()).isEmpty());
    QVERIFY(vacio->findChild<QFrame *>(QStringLiteral("emisionPreviewDocumentosVacio")));
}

void TstEmisionPreviewUi::descripcionCopiada()
{
    // Replaces the real clock, so the message's one second can be tested to the millisecond
    // without waiting.
    ManualTime time;
    EmisionPreviewDescripcionBox box(QStringLiteral("FLETE LIMA - ICA"));
    // isVisible() is false for anything inside a window not shown, so without this the message
    // checks would mean nothing.
    box.show();
    QVERIFY(box.copyButton()->isEnabled());
    QVERIFY(!box.message()->isVisible());
    QTest::mouseClick(box.copyButton(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("FLETE LIMA - ICA"));
    QVERIFY(box.message()->isVisible());
    QCOMPARE(box.message()->text(), QStringLiteral("Descripción copiada"));
    // The clock may move only once the hide timer is armed; time advanced earlier would not count
    // towards it.
    QTRY_VERIFY(time.timers.armedCount() > 0);
    // Tests both sides of the limit: still visible at 999 ms, gone at 1000 ms.
    time.advance(std::chrono::milliseconds(999));
    QVERIFY(box.message()->isVisible());
    time.advance(std::chrono::milliseconds(1));
    QVERIFY(!box.message()->isVisible());

    // Blanks alone count as no description: nothing to copy, and a dash in its place.
    EmisionPreviewDescripcionBox vacia(QStringLiteral("  "));
    QVERIFY(!vacia.copyButton()->isEnabled());
    QVERIFY(muestraTexto(&vacia, QStringLiteral("—")));
}

void TstEmisionPreviewUi::guiaVacia()
{
    GuiaGrtPreviewSnapshot s = GuiaGrtPreviewSnapshot::fromDatos(QJsonObject());
    // A snapshot always cites the carrier guide; without it, only the footer is left.
    s.comprobante.incluirGuiaTransportista = false;
    // On the heap and without a parent, because the preview takes ownership and deletes it.
    auto *pie = new QLabel(QStringLiteral("pie"));
    GuiaTransportistaEmisionPreview preview(s, pie);
    QVERIFY(seccionesDe(&preview).isEmpty());
    QCOMPARE(pie->parentWidget(), &preview);
    // The heading texts do not depend on any section.
    QVERIFY(muestraTexto(&preview, QStringLiteral("Guía transportista electrónica")));
    QVERIFY(muestraTexto(&preview, QStringLiteral("Vista previa · Confirmar emisión")));
}

void TstEmisionPreviewUi::guiaCompleta()
{
    // Sparse, flat data as read from a document. It has to be normalised on the way: "12,5"
    // becomes 12.50, TN becomes TNE, and "Juan Pérez" is split into nombres and apellidos. The
    // related document names no issuer, so its ruc_emisor is filled from the sender.
    const GuiaEmisionVistaPreviaData data = GuiaEmisionVistaPreviaData::fromDatosExtraccion(
        objUi("{\"remitente_ruc\":\"20123456789\",\"remitente_razon_social\":\"Agro Sur SAC\",\"destinatario_ruc\":\"4\","
              "\"numero_guia_remision\":\"EG01-15\",\"peso_total\":\"12,5\",\"und_peso_total\":\"TN\","
              "\"llegada_direccion\":\"Av. Lima 1\",\"placa_principal\":\"ABC-123\","
              "\"conductor_nombre\":\"Juan Pérez\",\"dni_conductor\":\"45678912\"}"),
        QStringLiteral("T001-00000123"));
    std::unique_ptr<GuiaTransportistaEmisionPreview> preview(GuiaEmisionVistaPrevia::build(data, nullptr));
    QCOMPARE(seccionesDe(preview.get()),
             (QStringList{"Documentos", "Documento relacionado", "Remitente", "Destinatario", "Traslado", "Ruta",
                          "Vehículo y conductor"}));
    const QStringList campos = camposDe(preview.get());
    // The T001-00000123 passed above is not shown here: both boxes still say the service assigns
    // them.
    QCOMPARE(campos.mid(0, 2), (QStringList{"Serie=Del servicio al emitir~", "Número=Del servicio al emitir~"}));
    // Looks for presence only, not order, but the "*" is part of the match, so losing the emphasis
    // fails too.
    for (const char *esperado :
         {"tipo_codigo=09*", "tipo_descripcion=GUIA DE REMISION REMITENTE", "numero=EG01-15*", "ruc_emisor=20123456789",
          "tipo_doc=6 · RUC", "razon_social=Agro Sur SAC*", "tipo_doc=1 · DNI", "razon_social=—", "Peso total=12.50*",
          "Unidad=TNE", "llegada_direccion=Av. Lima 1", "placa=ABC-123*", "tipo=Principal*", "num_doc=45678912*",
          "nombres=Juan", "apellidos=Pérez", "licencia=—"})
        QVERIFY2(campos.contains(QString::fromUtf8(esperado)), esperado);
    // Missing values go two ways: licencia keeps its box with a dash, while these fields get no
    // box. Joining the list lets one search cover every label with the prefix.
    QVERIFY(!campos.contains(QStringLiteral("llegada_ubigeo=")));
    QVERIFY(!campos.join(QLatin1Char(',')).contains(QStringLiteral("partida_")));
    QVERIFY(!campos.join(QLatin1Char(',')).contains(QStringLiteral("nro_circulacion")));
}

void TstEmisionPreviewUi::snapshots()
{
    const ComprobanteEmisionPreviewData d = plantillaUi();
    // The nested form of the same data, with lists for related documents, secondary vehicles and
    // drivers, where guiaCompleta uses flat keys.
    const GuiaGrtPreviewSnapshot guia = GuiaGrtPreviewSnapshot::fromDatos(
        objUi("{\"remitente_ruc\":\"20123456789\",\"remitente_razon_social\":\"Agro Sur SAC\","
              "\"destinatario_ruc\":\"20555555555\",\"destinatario_razon_social\":\"Molinos del Norte SA\","
              "\"doc_relacionado\":[{\"numero\":\"EG01-00000015\",\"ruc_emisor\":\"20123456789\"}],"
              "\"descripcion_carga\":\"Maíz amarillo duro a granel\",\"peso_total\":30.5,\"und_peso_total\":\"TN\","
              "\"fecha_traslado\":\"2025-03-14\",\"partida_ubigeo\":\"150101\",\"partida_direccion\":\"Av. Argentina 1234, Lima\","
              "\"llegada_ubigeo\":\"040101\",\"llegada_direccion\":\"Parque Industrial, Arequipa\","
              "\"vehiculo\":{\"placa\":\"ABC-123\",\"nro_circulacion\":\"15M2100\",\"secundarios\":[{\"placa\":\"XYZ-987\"}]},"
              "\"conductores\":[{\"num_doc\":\"45678912\",\"nombres\":\"Juan Carlos\",\"apellidos\":\"Pérez Soto\",\"licencia\":\"Q45678912\"}]}"),
        QStringLiteral("T001"));
    for (const bool dark : {false, true}) {
        // Set before the widgets are built, so that they are created under the theme being
        // pictured.
        useTheme(dark);
        const QString modo = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QWidget cards;
        cards.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&cards);
        for (const EmisionPreviewSectionEntry &e :
             ComprobanteEmisionPreviewSections::entries(&cards, true, true, true, true, true))
            column->addWidget(e.toCard(&cards, d));
        // Fixed width, with the height asked for only after all cards are in the column, so that
        // it allows for every one of them.
        cards.resize(460, cards.sizeHint().height());
        cards.show();
        saveSnapshot(&cards, QStringLiteral("emision_preview_cards_") + modo);

        QWidget host;
        host.setAutoFillBackground(true);
        auto *hc = new QVBoxLayout(&host);
        hc->addWidget(GuiaEmisionVistaPrevia::build({guia}, new QLabel(QStringLiteral("Se emitirá la guía en SUNAT."))));
        host.resize(460, host.sizeHint().height());
        host.show();
        saveSnapshot(&host, QStringLiteral("guia_transportista_preview_") + modo);
        // Keeps a picture of an empty preview from passing as a good one.
        QVERIFY(!seccionesDe(&host).isEmpty());
    }
}

KORVAN_UI_TEST_MAIN(TstEmisionPreviewUi)

} // namespace tst_emision_preview_ui

#include "tst_emision_preview_ui.moc"
