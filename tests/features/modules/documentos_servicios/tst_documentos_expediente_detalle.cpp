/*
 * Drives the dossier detail view through the controller, repository and API against a fake HTTP
 * service, and checks block order, thumbnails, the saved PDF and the failure notices. A test
 * builds an Entorno, registers the replies for the dossier and download paths, and only then
 * creates the view, because loading starts with it. It then waits for cargando() to turn false
 * before reading the documents. The notice window and the save-dialog picker are set through
 * static or free functions, so Entorno installs them when built and takes them down when
 * destroyed.
 */
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "core/ui/save_file_dialog.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/documentos_servicios/api/documentos_servicios_api.h"
#include "features/modules/documentos_servicios/controllers/documentos_servicios_controller.h"
#include "features/modules/documentos_servicios/repositories/documentos_servicios_repository.h"
#include "features/modules/documentos_servicios/ui/documentos_expediente_detail_view.h"
#include "features/modules/documentos_servicios/ui/documentos_servicios_raster.h"
#include "fake_service.h"
#include "temp_preferences.h"
#include "theme_test_support.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include "ui_test_main.h"

namespace tst_documentos_expediente_detalle {

using namespace test_support;

namespace {

// The client adds this prefix to the bare base URL, so the fake service has to be given full
// paths.
const QString kAuth = QStringLiteral("/api/auth");

// Builds a real PDF in memory, so that there is something the raster can decode and QPdfDocument
// can count. The writer starts with its first page open, so newPage() is skipped for i = 0: two
// pages need one call.
QByteArray pdfDePaginas(int paginas)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int i = 0; i < paginas; ++i) {
        if (i > 0)
            writer.newPage();
        // The hue moves 40 degrees with each page, which tells the pages apart. fromHsv takes hues
        // up to 359, so this holds for nine pages (i = 8 gives 320); a tenth would reach 360.
        painter.fillRect(QRect(0, 0, 800, 800), QColor::fromHsv(40 * i, 200, 200));
    }
    // The painter is still alive at the return, so the document must be finished here for the
    // bytes to be a complete PDF.
    painter.end();
    return out;
}

// Text of the notice on screen. A floating toast wins; otherwise the non-empty labels of the snack
// bar are joined with spaces, so "A" and "B" give "A B". With neither present the result is empty,
// which the waiting loops treat as "nothing yet".
QString aviso()
{
    if (MirethFloatingToast *toast = MirethFeedback::currentToast())
        return toast->message();
    QStringList partes;
    if (QWidget *snack = MirethFeedback::currentSnackBarForTests())
        for (QLabel *l : snack->findChildren<QLabel *>())
            if (!l->text().isEmpty())
                partes << l->text();
    return partes.join(' ');
}

// The 5 in both paths has to match the idServicio that the views are opened with, or the fake gets
// a request it has no reply for.
const QString kExpediente = kAuth + QStringLiteral("/documentos/servicios/5/expediente");
const QString kDescarga = kAuth + QStringLiteral("/documentos/servicios/5/documentos/download");

// The documents come as pagos, cpe_venta, adjuntos, which differs from the order the view must
// show. That difference is what lets bloquesEnOrdenYTarjetas tell sorting from plain copying.
const QByteArray kDetalle = R"({"id_servicio": 5, "documentos": [
    {"bloque": "pagos", "titulo": "Voucher de pago", "id_archivo": 31},
    {"bloque": "cpe_venta", "titulo": "Factura", "id_archivo": 11},
    {"bloque": "adjuntos", "tipo_doc": "otro", "titulo": "Guía de remisión del remitente", "id_archivo": 21}]})";

// A dossier view over the fake service in a window, with a save dialog the
// test answers and records.
struct Entorno
{
    Entorno()
        : api(fake.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
              [] { return QStringLiteral("7"); })
        , repo(api)
        , controller(repo, documentosServiciosRasterReal())
    {
        ventana.resize(700, 760);
        ventana.show();
        AppMessenger::setWindow(&ventana);
        // Each request is recorded as "title|suggested name|extensions", with the extensions
        // joined by commas, so one string can be checked by its start and its end.
        setSaveFilePathPickerForTests([this](QWidget *, QString titulo, QString sugerido, QStringList ext)
                                          -> QCoro::Task<std::optional<QString>> {
            pedidos << titulo + QLatin1Char('|') + sugerido + QLatin1Char('|') + ext.join(',');
            // Read when the dialog is asked for, not when the picker is installed, so a test may
            // change guardarEn in between.
            const std::optional<QString> ruta = guardarEn;
            co_return ruta;
        });
    }
    // The picker captures this and the messenger was given the window, so both are withdrawn
    // before the members are destroyed.
    ~Entorno()
    {
        setSaveFilePathPickerForTests({});
        AppMessenger::clearWindow(&ventana);
    }

    // Opens a view for service 5 as a child of ventana, which deletes it. An empty codigo leaves
    // r.codigo unset instead of storing an empty string. The window has no layout, so the size is
    // set by hand.
    DocumentosExpedienteDetailView *vista(const QString &codigo = QStringLiteral("EXP-5"))
    {
        ExpedienteServicioResumen r;
        r.idServicio = 5;
        if (!codigo.isEmpty())
            r.codigo = codigo;
        auto *v = new DocumentosExpedienteDetailView(&controller, nullptr, r, std::nullopt, std::nullopt, std::nullopt,
                                                     &ventana);
        v->setGeometry(0, 0, ventana.width(), ventana.height());
        v->show();
        return v;
    }

    // Looks the panel up by object name; null means that no document preview is open.
    ModalPanelRoute *preview() const
    {
        return ventana.findChild<ModalPanelRoute *>(QStringLiteral("DocumentosDetallePreview"));
    }

    // Members are built in this order and destroyed in reverse. The fake must exist before api
    // asks for its URL, and ventana goes, with the views it owns, before the controller those
    // views point to.
    TempPreferences prefs;
    FakeService fake;
    DocumentosServiciosApi api;
    DocumentosServiciosRepository repo;
    DocumentosServiciosController controller;
    QWidget ventana;
    QTemporaryDir carpeta;
    // The initializer calls carpeta.filePath(), so carpeta must stay declared above it.
    std::optional<QString> guardarEn = carpeta.filePath(QStringLiteral("salida.pdf"));
    QStringList pedidos;
};

} // namespace

class TstDocumentosExpedienteDetalle : public QObject
{
    Q_OBJECT
private slots:
    void bloquesEnOrdenYTarjetas()
    {
        Entorno e;
        e.controller.guardarPreferenciasPdf(false, false, QStringLiteral("{codigo}"));
        e.fake.on("GET", kExpediente, FakeResponse::json(200, kDetalle));
        e.fake.on("GET", kDescarga, FakeResponse::text(200, pdfDePaginas(1)));
        auto *v = e.vista(QString());
        // Read before the event loop has run, so the reply cannot have arrived: the badge shows
        // the placeholder and there is nothing to download.
        QCOMPARE(v->insignia()->text(), QStringLiteral("…"));
        QVERIFY(!v->botonDescargar()->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !v->cargando(); }, 20000));
        QCOMPARE(v->insignia()->text(), QStringLiteral("3"));
        QVERIFY(v->botonDescargar()->isEnabled());
        // Blocks in the order of the active keys, whatever the documents' order.
        QStringList orden;
        for (DocumentosDocPreviewCard *t : v->tarjetas())
            orden << t->documento().bloque;
        QCOMPARE(orden, QStringList({"adjuntos", "cpe_venta", "pagos"}));
        QCOMPARE(DocumentosExpedienteDetailView::titulo(ExpedienteServicioResumen{.idServicio = 5}),
                 QStringLiteral("Servicio #5"));
        // Each tile's thumbnail arrives through the controller and is decoded.
        QVERIFY(QTest::qWaitFor([&] {
            // all_of is true for an empty list; the order check above has already shown that there
            // are three cards.
            const auto ts = v->tarjetas();
            return std::all_of(ts.begin(), ts.end(), [](auto *t) { return t->estado() == DocumentosDocPreviewCard::Estado::imagen; });
        }, 20000));
        // The view does not follow the window by itself, so both are resized, and pending layout
        // events run before the picture is taken.
        for (const int ancho : {390, 700, 1280}) {
            e.ventana.resize(ancho, 760);
            v->setGeometry(0, 0, ancho, 760);
            QCoreApplication::processEvents();
            saveSnapshotsInThemes(v, QStringLiteral("documentos_detalle_%1").arg(ancho), {});
        }
    }

    void abreYGuardaUnDocumento()
    {
        Entorno e;
        e.controller.guardarPreferenciasPdf(true, true, QStringLiteral("{codigo}_{documento}"));
        e.fake.on("GET", kExpediente, FakeResponse::json(200, kDetalle));
        e.fake.on("GET", kDescarga, FakeResponse::text(200, pdfDePaginas(2)));
        auto *v = e.vista();
        QVERIFY(QTest::qWaitFor([&] { return !v->cargando(); }, 20000));
        // In the order adjuntos, cpe_venta, pagos, index 1 is the invoice. The next check stops
        // the test if that order changes.
        const DocumentoExpediente factura = v->docsFiltrados().at(1);
        QCOMPARE(factura.titulo, QStringLiteral("Factura"));
        v->abrirDoc(factura);
        QVERIFY(QTest::qWaitFor([&] { return e.preview() != nullptr; }, 20000));
        auto *descargar = e.preview()->findChild<QPushButton *>(QStringLiteral("DocumentosDetalleDescargar"));
        QVERIFY(descargar);
        QCOMPARE(descargar->text(), QStringLiteral("Descargar"));
        // The button can be found before it is shown, so the click waits for it.
        QTRY_VERIFY(descargar->isVisible());
        QTest::mouseClick(descargar, Qt::LeftButton);
        // Other notices may come first, so the wait looks for the prefix. On failure the message
        // shows the last notice and the recorded save requests.
        QVERIFY2(QTest::qWaitFor([&] { return aviso().startsWith(QStringLiteral("Guardado: ")); }, 30000),
                 qPrintable(aviso() + QLatin1Char('/') + e.pedidos.join(';')));
        QCOMPARE(aviso(), QStringLiteral("Guardado: ") + *e.guardarEn);
        QCOMPARE(e.pedidos.size(), 1);
        // The template "{codigo}_{documento}" with EXP-5 and Factura gives EXP-5_Factura. Only the
        // start is compared, which leaves the rest of the name open.
        QVERIFY2(e.pedidos.first().startsWith(QStringLiteral("Guardar PDF|EXP-5_Factura")), qPrintable(e.pedidos.first()));
        QVERIFY(e.pedidos.first().endsWith(QStringLiteral("|pdf")));
        // Reading the file back shows that both pages of the two-page download were saved, not
        // just the first.
        QPdfDocument pdf;
        pdf.load(*e.guardarEn);
        QCOMPARE(pdf.pageCount(), 2);
        // The preview stays open after saving.
        QVERIFY(e.preview());
    }

    void fallosDeDescarga_data()
    {
        QTest::addColumn<bool>("sinConexion");
        QTest::newRow("sin bytes") << false;
        QTest::newRow("sin conexión") << true;
    }
    // Both failures must end in a readable notice, with no preview and no save dialog. The 404
    // stands for a download that gives no bytes; the drops cut the connection.
    void fallosDeDescarga()
    {
        QFETCH(bool, sinConexion);
        Entorno e;
        e.fake.on("GET", kExpediente, FakeResponse::json(200, kDetalle));
        // The documents share one download path, so several drops are queued for the requests that
        // may reach it.
        if (sinConexion)
            e.fake.on("GET", kDescarga, QList<FakeResponse>{FakeResponse::drop(), FakeResponse::drop(), FakeResponse::drop(),
                                                            FakeResponse::drop()});
        else
            e.fake.on("GET", kDescarga, FakeResponse::text(404, "no"));
        auto *v = e.vista();
        QVERIFY(QTest::qWaitFor([&] { return !v->cargando(); }, 20000));
        v->abrirDoc(v->docsFiltrados().first());
        // "Cargando…" is a passing notice, so the wait goes on until a different, non-empty text
        // appears.
        QVERIFY(QTest::qWaitFor([&] { return aviso() != QStringLiteral("Cargando…") && !aviso().isEmpty(); }, 30000));
        const QString texto = aviso();
        if (!sinConexion)
            QCOMPARE(texto, QStringLiteral("No se pudo cargar el documento"));
        // "xception" matches the word with either a capital or a small first letter; the address
        // is that of the local fake server. Neither belongs in a text for the user.
        QVERIFY2(!texto.contains(QStringLiteral("xception")) && !texto.contains(QStringLiteral("127.0.0.1")),
                 qPrintable(texto));
        QVERIFY(!e.preview());
        QVERIFY(e.pedidos.isEmpty());
    }

    void errorDeCargaYSinDocumentos()
    {
        Entorno e;
        e.fake.on("GET", kExpediente, FakeResponse::json(500, R"({"detail": "caído"})"));
        auto *v = e.vista();
        QVERIFY(QTest::qWaitFor([&] { return !v->cargando(); }, 20000));
        QVERIFY(v->error());
        // After a failed load the badge goes from the placeholder to 0.
        QCOMPARE(v->insignia()->text(), QStringLiteral("0"));
        QVERIFY(!v->botonDescargar()->isEnabled());

        // A second environment takes over the messenger window and the picker from the first,
        // which is not used again below.
        Entorno f;
        f.fake.on("GET", kExpediente, FakeResponse::json(200, kDetalle));
        f.controller.guardarBloques({QStringLiteral("adjuntos")});
        ExpedienteServicioResumen r;
        r.idServicio = 5;
        // A key that no document carries hides every one.
        auto *w = new DocumentosExpedienteDetailView(&f.controller, nullptr, r, std::nullopt, std::nullopt,
                                                     QStringLiteral("v:nada"), &f.ventana);
        w->show();
        QVERIFY(QTest::qWaitFor([&] { return !w->cargando(); }, 20000));
        // A dossier that loads but is filtered down to nothing has its own message, apart from the
        // error case above.
        QCOMPARE(w->mensaje()->text(), QStringLiteral("Sin documentos con los filtros actuales"));
        QCOMPARE(w->insignia()->text(), QStringLiteral("0"));
    }
};

KORVAN_UI_TEST_MAIN(TstDocumentosExpedienteDetalle)

} // namespace tst_documentos_expediente_detalle

#include "tst_documentos_expediente_detalle.moc"
