/*
 * Drives the widgets that show vouchers and payments as cards, over data from a fake service.
 * Short voucher descriptions are turned into the JSON answers of a load, and the tests then read
 * cards, titles, thumbnails and download counts. All but one use Vista, which builds the card view
 * alone on a loaded model; Pantalla opens the whole screen with a stub in place of the voucher
 * sheet. Answers must be set before something asks for them, and thumbnails arrive later, so their
 * states are polled.
 */
#include "features/modules/comprobantes/controllers/comprobantes_kpi.h"
#include "features/modules/comprobantes/controllers/comprobantes_vista_fiscal.h"
#include "features/modules/comprobantes/ui/comprobantes_miniaturas.h"
#include "features/modules/comprobantes/ui/comprobantes_screen.h"
#include "features/modules/comprobantes/ui/comprobantes_vista_fiscal_view.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "hostile_files.h"
#include "listado_fixture.h"
#include "register_ui_test_support.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/elided_text_label.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace tst_comprobantes_vista_fiscal_view {

using namespace listado_fixture;
using Estado = ComprobantesMiniaturas::Estado;

namespace {

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// Encodes a real PNG, so the thumbnail code has something it can decode. QBuffer writes straight
// into out, which is complete once save returns.
QByteArray pngDe(QColor color)
{
    QImage img(60, 80, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

QString rutaArchivo(qint64 id)
{
    return QStringLiteral("/api/auth/archivos/%1/download").arg(id);
}

// One voucher justifying expense `gasto` (100 soles) on payment `pago`, its
// file `50 + gasto`.
struct Comprobante
{
    // The expense's number is also the voucher's id, its document number and the base of its file
    // id, so two vouchers in one list must not share it. Expense 5 gives voucher 5, document
    // F001-5 and file 55.
    qint64 gasto;
    qint64 pago;
    QByteArray fecha = "2026-03-10";
    bool conArchivo = true;
    // Neither the voucher nor its expense names a payment.
    bool suelto = false;
};

// The raw literals break off inside a JSON string so the number can be added: expense 3 gets
// "Gasto 3" as description and "Peajes 3" as specific item. The texts differ, so a test can tell
// which field a label came from.
QByteArray gastoJson(qint64 g)
{
    return "{\"id_gasto\":" + n(g) + R"(,"monto_total":100,"moneda":"PEN","descripcion":"Gasto )" + n(g)
           + R"(","requiere_comprobante":true,"requiere_comprobante_definido":true,"fecha_gasto":"2026-02-01","ejecutora_nombre":"Sede Lima","economico_especifica":"Peajes )"
           + n(g) + "\"}";
}

// The application id is the payment times 100 plus the expense, for example 2003 for payment 20
// and expense 3. It stays unique while expenses are below 100, and datos repeats the formula so
// that the voucher points at this line.
QByteArray lineaJson(qint64 g, qint64 pago)
{
    return "{\"id_gasto\":" + n(g) + ",\"id_aplicacion\":" + n(pago * 100 + g)
           + R"(,"monto_aplicado_en_pago":100,"moneda":"PEN","requiere_comprobante":true,"requiere_comprobante_definido":true})";
}

// Builds one consistent set of answers: per entry an expense and a voucher, and per payment a
// group with the lines of its expenses. The expense's number links the three, so the model can
// join them.
Respuestas datos(const QList<Comprobante> &comprobantes)
{
    Respuestas r;
    QMap<qint64, QList<QByteArray>> lineas;
    for (const Comprobante &c : comprobantes) {
        r.pendientes << gastoJson(c.gasto);
        // A loose voucher gets no payment line, and the fragment below leaves out both ids, so
        // nothing ties it to a payment, whatever c.pago holds.
        if (!c.suelto)
            lineas[c.pago] << lineaJson(c.gasto, c.pago);
        const QByteArray pago =
            c.suelto ? QByteArray() : ",\"id_aplicacion\":" + n(c.pago * 100 + c.gasto) + ",\"id_pago\":" + n(c.pago);
        QByteArray v = "{\"id_comprobante\":" + n(c.gasto) + pago + ",\"id_gasto\":" + n(c.gasto)
                       + R"(,"estado":"confirmado","total":100,"tipo":"01","serie":"F001","numero":")" + n(c.gasto)
                       + R"(","fecha_emision":")" + c.fecha + R"(","tercero_nombre_snapshot":"Proveedor )" + n(c.gasto)
                       + R"(","detalle_lineas":[{"id_gasto":)" + n(c.gasto) + R"(,"descripcion":"Peaje tramo )"
                       + n(c.gasto) + R"(","orden":1,"subtotal":100}])";
        if (c.conArchivo)
            v += ",\"id_archivo\":" + n(50 + c.gasto);
        r.comprobantes << v + "}";
    }
    r.todos = r.pendientes;
    // The map has gathered the lines by payment first, so three vouchers on payment 20 give one
    // group of 300 and not three of 100.
    for (auto it = lineas.cbegin(); it != lineas.cend(); ++it)
        r.agrupados << grupoJson("{\"id_pago\":" + n(it.key()) + ",\"monto\":" + n(100 * it.value().size())
                                     + R"(,"fecha_pago":"2026-02-28","metodo":"Transferencia","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                                 it.value());
    return r;
}

// Expense 3 goes to payment 13 on 2026-03-03. The day is padded to two digits because the ISO form
// of a date needs them.
QList<Comprobante> uno_por_pago(int cuantos)
{
    QList<Comprobante> out;
    for (int i = 1; i <= cuantos; ++i)
        out << Comprobante{i, 10 + i, "2026-03-" + QByteArray::number(i).rightJustified(2, '0')};
    return out;
}

// Builds the view without the screen and wires by hand what the view needs: thumbnails that
// download from the fake service, and callbacks that record. The callbacks capture this, so a
// Vista must stay where it was made.
struct Vista : Fixture
{
    Vista()
    {
        model->estadoKpi = 3;
        miniaturas = std::make_unique<ComprobantesMiniaturas>(comprobantes_textos::descargaDelServicio(*comprobantesApi));
        // The cache is emptied when a voucher load starts, before the new rows arrive, so pictures
        // of the old rows are not reused. The reload step in unaDescargaPorClave depends on this
        // connection.
        QObject::connect(model.get(), &ComprobantesListadoModel::cargaComprobantesIniciada, miniaturas.get(),
                         &ComprobantesMiniaturas::vaciar);
    }

    ComprobantesVistaFiscalView *crear(int anchoVentana = 1280, int alto = 900)
    {
        // The view asks for the window's width through the anchoVentana callback, so the value is
        // set before the view exists.
        ancho = anchoVentana;
        vista = std::make_unique<ComprobantesVistaFiscalView>(
            *model, *miniaturas, comprobantes_textos::descargaDelServicio(*comprobantesApi),
            ComprobantesVistaFiscalView::Acciones{
                .esConsulta = [](const ComprobantesListadoItem &) { return true; },
                .consultar = [this](const ComprobantesListadoItem &item) { consultados << item; },
                .anchoVentana = [this] { return ancho; }});
        vista->resize(anchoVentana, alto);
        return vista.get();
    }

    int descargas(qint64 archivo) const { return int(service.requestsTo("GET", rutaArchivo(archivo)).size()); }

    // Finds the thumbnails of cards that are already built; cards further down a long list are
    // absent until scrolling creates them.
    QList<ComprobantesMiniaturaFiscal *> miniaturasVistas() const
    {
        return vista->grid()->widget()->findChildren<ComprobantesMiniaturaFiscal *>();
    }

    // Returns null while no built card has that voucher's thumbnail, so callers test the pointer
    // before reading its state. Tests look it up afresh because a rebuild may replace the widget.
    ComprobantesMiniaturaFiscal *miniaturaDe(qint64 idComprobante) const
    {
        for (ComprobantesMiniaturaFiscal *m : miniaturasVistas())
            if (m->clave() == QStringLiteral("c:%1").arg(idComprobante))
                return m;
        return nullptr;
    }

    int ancho = 1280;
    // Declared before vista and so destroyed after it, since the view was given a reference to
    // these thumbnails.
    std::unique_ptr<ComprobantesMiniaturas> miniaturas;
    std::unique_ptr<ComprobantesVistaFiscalView> vista;
    QList<ComprobantesListadoItem> consultados;
};

// The screen over the same data, its voucher sheet a stub that records how
// it was opened.
struct Pantalla : Fixture
{
    Pantalla() { periodo.setMesesMultiPara(ComprobantesScreen::moduleId, std::nullopt); }

    ComprobantesScreen *abrir(const Respuestas &r, int ancho)
    {
        // The answers come first: nothing here calls a load, so the screen starts it by itself
        // while it is being set up and shown.
        responder(r);
        screen = std::make_unique<ComprobantesScreen>(ComprobantesScreen::Deps{
            .api = *comprobantesApi,
            .fuente = fuente,
            .periodo = &periodo,
            .tesoreria = &tesoreria,
            .abrirComprobante = [this](QWidget *, ComprobanteSheetPeticion p) -> QCoro::Task<bool> {
                peticiones << p;
                co_return false;
            }});
        screen->model().setEjecutorasPermitidas(std::nullopt);
        comprobantes_kpi::elegirEstado(screen->model(), 3);
        screen->resize(ancho, 820);
        screen->show();
        // Runs the event loop once so queued loads can start. Without it the loading flags might
        // still be false, and the wait below would end before anything was loaded.
        QTest::qWait(0);
        // The result of this wait is not checked, so a test that depends on a finished load has to
        // look at the flags itself.
        QTest::qWaitFor([this] { return !screen->model().cargandoComprobantes() && !screen->model().cargandoGastos(); },
                        5000);
        QTest::qWait(0);
        return screen.get();
    }

    static int miniaturasCargadas(ComprobantesScreen *s)
    {
        int n = 0;
        for (ComprobantesMiniaturaFiscal *m : s->vistaFiscal()->findChildren<ComprobantesMiniaturaFiscal *>())
            n += m->estado() == ComprobantesMiniaturas::Estado::imagen ? 1 : 0;
        return n;
    }

    PageHostWindow window;
    // The screen receives pointers to this store and the next, so both are declared before it and
    // outlive it.
    FinanzasPeriodoStore periodo;
    FinanzasTesoreriaSync tesoreria;
    QList<ComprobanteSheetPeticion> peticiones;
    std::unique_ptr<ComprobantesScreen> screen;
};

// The same object name may belong to either kind of label, so both are searched. Elided labels
// come first in the result, then plain ones, which is not necessarily the order on screen.
QStringList textosDe(QWidget *raiz, const QString &nombre)
{
    QStringList out;
    for (ElidedTextLabel *l : raiz->findChildren<ElidedTextLabel *>(nombre))
        out << l->text();
    for (QLabel *l : raiz->findChildren<QLabel *>(nombre))
        out << l->text();
    return out;
}

} // namespace
} // namespace tst_comprobantes_vista_fiscal_view

using namespace tst_comprobantes_vista_fiscal_view;

// Mode 2 of the view shows one card per voucher and mode 3 one per payment; these are the numbers
// passed to mostrar and elegirVistaModo.
class TstComprobantesVistaFiscalView : public QObject
{
    Q_OBJECT

private slots:
    // The columns follow the window's width; five cards in three columns
    // leave one empty cell in the second row.
    void columnas_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("columnas");
        QTest::addColumn<int>("filas");
        QTest::newRow("799") << 799 << 1 << 5;
        QTest::newRow("800") << 800 << 2 << 3;
        QTest::newRow("1099") << 1099 << 2 << 3;
        QTest::newRow("1100") << 1100 << 3 << 2;
    }
    void columnas()
    {
        QFETCH(int, ancho);
        QFETCH(int, columnas);
        QFETCH(int, filas);
        Vista f;
        f.cargar(datos(uno_por_pago(5)));
        ComprobantesVistaFiscalView *v = f.crear(ancho);
        v->mostrar(2);
        v->show();
        QCOMPARE(v->grid()->columnas(), columnas);
        QCOMPARE(v->grid()->filas(), filas);
        QCOMPARE(v->grid()->filasConstruidas(), filas);
        QCOMPARE(v->grid()->tarjetas().size(), 5);
        // Newest first: voucher 5 (10 March + 5 days) leads.
        QCOMPARE(textosDe(v->grid()->tarjetas().first(), QStringLiteral("comprobantesFiscalTitulo")),
                 QStringList{QStringLiteral("F001-5")});
        const QList<QWidget *> filasGrid =
            v->grid()->widget()->findChildren<QWidget *>(QStringLiteral("comprobantesFiscalFila"));
        QCOMPARE(filasGrid.size(), filas);
        // Every row keeps all its cells: the last one's are as wide as the first's.
        QTRY_VERIFY(v->grid()->tarjetas().last()->width() > 0);
        // At 1100 the second row has two cards and one empty cell. Without that cell the two could
        // stretch to half the width each and differ from the first row.
        QCOMPARE(v->grid()->tarjetas().last()->width(), v->grid()->tarjetas().first()->width());
        // Each card lists its expense under it with the description of its line.
        QCOMPARE(textosDe(v->grid()->tarjetas().first(), QStringLiteral("comprobantesFiscalDescripcion")),
                 QStringList{QStringLiteral("Peaje tramo 5")});
    }

    // Rebuilds and both views share one download per key; a failed one is
    // not asked for again before the vouchers reload.
    void unaDescargaPorClave_data()
    {
        QTest::addColumn<bool>("falla");
        QTest::newRow("picture") << false;
        QTest::newRow("failed download") << true;
    }
    void unaDescargaPorClave()
    {
        QFETCH(bool, falla);
        Vista f;
        const Respuestas r = datos({{1, 11}, {2, 12}});
        f.cargar(r);
        for (qint64 archivo : {51, 52})
            f.service.on("GET", rutaArchivo(archivo),
                         falla ? FakeResponse::text(500, "") : FakeResponse{200, pngDe(Qt::blue), {{"Content-Type", "image/png"}}});
        ComprobantesVistaFiscalView *v = f.crear(1280);
        v->mostrar(2);
        v->show();
        const Estado final = falla ? Estado::icono : Estado::imagen;
        QTRY_VERIFY(f.miniaturaDe(1) && f.miniaturaDe(1)->estado() == final);
        QTRY_VERIFY(f.miniaturaDe(2) && f.miniaturaDe(2)->estado() == final);
        if (falla)
            saveSnapshotsInThemes(v, QStringLiteral("comprobantes_fiscal_icono"), {1280}, 300);
        // Both modes are rebuilt three times, with a pause for a surplus request to get out. A
        // failed download is held to the same count: it stays an icon and is not tried again.
        for (int i = 0; i < 3; ++i) {
            v->mostrar(2);
            v->mostrar(3);
            QTest::qWait(20);
        }
        QVERIFY(f.miniaturaDe(1));
        QCOMPARE(f.miniaturaDe(1)->estado(), final);
        QCOMPARE(f.descargas(51), 1);
        QCOMPARE(f.descargas(52), 1);
        // A voucher reload empties the cache: the next build asks again.
        runTask(f.model->cargarComprobantes());
        v->mostrar(2);
        // Two in total: one from the first build and one after the reload. For the failing row
        // this shows that the remembered failure was dropped as well.
        QTRY_COMPARE(f.descargas(51), 2);
        QTRY_COMPARE(f.descargas(52), 2);
        QTRY_COMPARE(f.miniaturaDe(1)->estado(), final);
    }

    // A voucher whose own file gives nothing shows the first file of the
    // vouchers linked to it (its payment's), its own asked for once.
    void archivoPropioLuegoVinculados()
    {
        // Both vouchers belong to payment 20, which is what links them. The file of voucher 1
        // answers 404 and the file of voucher 2 is a picture.
        Vista f;
        f.cargar(datos({{1, 20, "2026-03-20"}, {2, 20, "2026-03-10"}}));
        f.service.on("GET", rutaArchivo(51), FakeResponse::text(404, ""));
        f.service.on("GET", rutaArchivo(52), FakeResponse{200, pngDe(Qt::red), {{"Content-Type", "image/png"}}});
        ComprobantesVistaFiscalView *v = f.crear(1280);
        v->mostrar(2);
        v->show();
        QTRY_VERIFY(f.miniaturaDe(1) && f.miniaturaDe(1)->estado() == Estado::imagen);
        QTRY_VERIFY(f.miniaturaDe(2) && f.miniaturaDe(2)->estado() == Estado::imagen);
        // File 51 is not retried after its failure. File 52 is fetched twice, as voucher 2's own
        // file and as the substitute for voucher 1, because results are kept per thumbnail key and
        // not per file.
        QCOMPARE(f.descargas(51), 1);
        // Once for each voucher's key.
        QCOMPARE(f.descargas(52), 2);
    }

    // A PDF whose page tree loops ends as the icon at the hub's deadline;
    // the next card's picture does not wait for it.
    void pdfEnBucleNoRetieneLaSiguiente()
    {
        Vista f;
        f.cargar(datos({{1, 11, "2026-03-20"}, {2, 12, "2026-03-10"}}));
        f.service.on("GET", rutaArchivo(51), FakeResponse{200, test_support::loopingPageTreePdf(), {{"Content-Type", "application/pdf"}}});
        f.service.on("GET", rutaArchivo(52), FakeResponse{200, pngDe(Qt::green), {{"Content-Type", "image/png"}}});
        ComprobantesVistaFiscalView *v = f.crear(1280);
        v->mostrar(2);
        v->show();
        QTRY_VERIFY(f.miniaturaDe(2) && f.miniaturaDe(2)->estado() == Estado::imagen);
        // Has to be read right after the other picture arrived: it shows that voucher 1 is still
        // unfinished, so the second did not queue behind it.
        QCOMPARE(f.miniaturaDe(1)->estado(), Estado::cargando);
        QTRY_COMPARE_WITH_TIMEOUT(f.miniaturaDe(1)->estado(), Estado::icono, 30000);
        QCOMPARE(f.descargas(51), 1);
    }

    // Many vouchers in one column: only a page of cards is built and only
    // the thumbnails in view are asked for; scrolling builds and asks more.
    void construyeYPidePorPagina()
    {
        Vista f;
        f.cargar(datos(uno_por_pago(40)));
        for (int i = 1; i <= 40; ++i)
            f.service.on("GET", rutaArchivo(50 + i), FakeResponse{200, pngDe(Qt::gray), {{"Content-Type", "image/png"}}});
        ComprobantesVistaFiscalView *v = f.crear(700, 500);
        v->mostrar(2);
        v->show();
        QTRY_VERIFY(!f.service.requests().isEmpty());
        QTest::qWait(50);
        // The checks below form a chain: fewer thumbnails asked for than cards built, and fewer
        // cards built than the forty there are. Loading a picture per built card, seen or not,
        // would break the first.
        const int construidas = v->grid()->filasConstruidas();
        QVERIFY2(construidas > 0 && construidas < 40, qPrintable(QString::number(construidas)));
        const int pedidas = f.miniaturas->cargasIniciadas();
        QVERIFY2(pedidas > 0 && pedidas < construidas, qPrintable(QStringLiteral("%1 of %2").arg(pedidas).arg(construidas)));
        // Building more rows raises the scroll bar's maximum, so it is read anew on each round.
        // The limit of 20 rounds lets the test fail instead of hanging if no more rows appear.
        for (int i = 0; i < 20 && v->grid()->filasConstruidas() < 40; ++i) {
            v->grid()->verticalScrollBar()->setValue(v->grid()->verticalScrollBar()->maximum());
            QTest::qWait(10);
        }
        QCOMPARE(v->grid()->filasConstruidas(), 40);
        QTRY_VERIFY(f.miniaturas->cargasIniciadas() > pedidas);
        // Jumping to the end skips cards in between, so although all forty are built, some
        // thumbnails never came into view and were not asked for.
        QVERIFY(f.miniaturas->cargasIniciadas() < 40);
    }

    // Payment cards count their vouchers and name each one's expense line
    // only with two or more.
    void tarjetasPago_data()
    {
        QTest::addColumn<int>("cuantos");
        QTest::addColumn<QString>("conteo");
        QTest::newRow("one") << 1 << QStringLiteral("1 comprobante");
        QTest::newRow("three") << 3 << QStringLiteral("3 comprobantes");
    }
    void tarjetasPago()
    {
        QFETCH(int, cuantos);
        QFETCH(QString, conteo);
        Vista f;
        QList<Comprobante> cs;
        for (int i = 1; i <= cuantos; ++i)
            cs << Comprobante{i, 20};
        f.cargar(datos(cs));
        ComprobantesVistaFiscalView *v = f.crear(1280);
        v->mostrar(3);
        v->show();
        QCOMPARE(v->grid()->tarjetas().size(), 1);
        QWidget *card = v->grid()->tarjetas().first();
        QCOMPARE(textosDe(card, QStringLiteral("comprobantesFiscalTitulo")), QStringList{QStringLiteral("Pago 20")});
        QCOMPARE(textosDe(card, QStringLiteral("comprobantesFiscalConteo")), QStringList{conteo});
        QCOMPARE(card->findChildren<QWidget *>(QStringLiteral("comprobantesFiscalFilaResumen")).size(), cuantos);
        // For one voucher the expected count is zero labels: the column is left out and not just
        // blank.
        QCOMPARE(textosDe(card, QStringLiteral("comprobantesFiscalResumenComprobante")).size(), cuantos >= 2 ? cuantos : 0);
        QCOMPARE(textosDe(card, QStringLiteral("comprobantesFiscalResumenGasto")).first(), QStringLiteral("Peajes 1"));
        // The group thumbnail counts its documents.
        ComprobantesMiniaturaFiscal *m = card->findChild<ComprobantesMiniaturaFiscal *>();
        QVERIFY(m);
        QTRY_COMPARE(m->insignia(), cuantos > 1 ? std::optional<int>(cuantos) : std::nullopt);
        QTRY_COMPARE(m->toolTip(), cuantos > 1 ? QStringLiteral("Ver %1 comprobantes del pago").arg(cuantos)
                                           : QStringLiteral("Ver comprobante del pago"));
        // A tap on the header unfolds it; the expanded body lists each voucher.
        auto *cabecera = card->findChild<QWidget *>(QStringLiteral("comprobantesFiscalCabecera"));
        QTest::mouseClick(cabecera, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(f.model->pagosFiscalVistaExpandidos.contains(QStringLiteral("pago:20")));
        // Taken from the grid again, because unfolding may replace the card's widget and leave the
        // old pointer dangling.
        card = v->grid()->tarjetas().first();
        QCOMPARE(card->findChildren<QWidget *>(QStringLiteral("comprobantesFiscalSubcabecera")).size(), cuantos);
        // A voucher's sub-header consults it.
        QTest::mouseClick(card->findChild<QWidget *>(QStringLiteral("comprobantesFiscalSubcabecera")), Qt::LeftButton, {},
                          QPoint(10, 5));
        // One entry in total also shows that the earlier tap on the card's header consulted
        // nothing.
        QTRY_COMPARE(f.consultados.size(), 1);
    }

    // Without serie and number a voucher is titled by its operation's
    // reference, in its card and in its payment's expanded body.
    void tituloSinSerieNiNumero()
    {
        Vista f;
        Respuestas r = datos({Comprobante{7, 30}});
        // The replacement depends on the exact bytes datos writes. If that text changes, nothing
        // is replaced and the title stays F001-7. One field becomes blank and the other empty, and
        // both must count as missing.
        r.comprobantes[0].replace(R"("serie":"F001","numero":"7")", R"("serie":" ","numero":"")");
        f.cargar(r);
        ComprobantesVistaFiscalView *v = f.crear(1280);
        v->mostrar(2);
        v->show();
        QCOMPARE(textosDe(v->grid()->tarjetas().first(), QStringLiteral("comprobantesFiscalTitulo")),
                 QStringList{QStringLiteral("Gasto 7 · Pago 30")});
        // Unfolded straight in the model's set, which has to happen before the payment view is
        // built from it.
        f.model->pagosFiscalVistaExpandidos.insert(QStringLiteral("pago:30"));
        v->mostrar(3);
        QCOMPARE(textosDe(v->grid()->tarjetas().first(), QStringLiteral("comprobantesFiscalSubtitulo")),
                 QStringList{QStringLiteral("Gasto 7 · Pago 30")});
    }

    // A voucher without a payment has a card of its own that unfolds under
    // "comp_suelto:" and its voucher key, and shows its own total.
    void tarjetaSuelta()
    {
        Vista f;
        // The last two values keep the file and mark the voucher as loose, so payment 30 appears
        // nowhere in the answers.
        f.cargar(datos({{1, 30, "2026-03-10", true, true}}));
        const ComprobantesListadoModel::GruposFilas grupos = f.model->gruposComprobantesFiscalesPorPagoOrdenados();
        QCOMPARE(grupos.size(), 1);
        QVERIFY2(grupos.first().first.startsWith(QStringLiteral("comp_suelto:")), qPrintable(grupos.first().first));
        ComprobantesVistaFiscalView *v = f.crear(1280);
        v->mostrar(3);
        v->show();
        QWidget *card = v->grid()->tarjetas().first();
        QCOMPARE(textosDe(card, QStringLiteral("comprobantesFiscalTitulo")), QStringList{QStringLiteral("F001-1")});
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("comprobantesFiscalResumen")));
        QTest::mouseClick(card->findChild<QWidget *>(QStringLiteral("comprobantesFiscalCabecera")), Qt::LeftButton, {},
                          QPoint(10, 10));
        // The whole set is compared, so a group key must not have been added along with the
        // voucher's own.
        QTRY_COMPARE(f.model->pagosFiscalVistaExpandidos, QSet<QString>{QStringLiteral("comp_suelto:id:1")});
        card = v->grid()->tarjetas().first();
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("comprobantesFiscalDetalle")));
        QCOMPARE(textosDe(card, QStringLiteral("comprobantesFiscalDescripcion")), QStringList{QStringLiteral("Peaje tramo 1")});
        // The set outlives a reload; the same tap folds it again.
        runTask(f.model->cargar());
        // The unfolded keys live in the model and not in the widgets, which is why the rebuilt
        // card comes up open.
        v->mostrar(3);
        QVERIFY(v->grid()->tarjetas().first()->findChild<QWidget *>(QStringLiteral("comprobantesFiscalDetalle")));
        QTest::mouseClick(v->grid()->tarjetas().first()->findChild<QWidget *>(QStringLiteral("comprobantesFiscalCabecera")),
                          Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(f.model->pagosFiscalVistaExpandidos.isEmpty());
    }

    // Modes 2 and 3 of Rendido show the two views under the filter bar; a
    // tap on a voucher consults it read-only.
    void enPantalla()
    {
        Pantalla f;
        // Vouchers 1 to 4 have payments 11 to 14 of their own and dates up to 4 March; 5 to 7
        // share payment 20 and the default date of 10 March.
        QList<Comprobante> cs = uno_por_pago(4);
        cs << Comprobante{5, 20} << Comprobante{6, 20} << Comprobante{7, 20};
        // Pictures for most, a failed file for voucher 6 (its PDF icon).
        for (int i = 1; i <= 7; ++i)
            f.service.on("GET", rutaArchivo(50 + i),
                         i == 6 ? FakeResponse::text(500, "")
                                : FakeResponse{200, pngDe(QColor::fromHsv(i * 40, 90, 230)), {{"Content-Type", "image/png"}}});
        ComprobantesScreen *s = f.abrir(datos(cs), 1280);
        QVERIFY(!s->model().cargandoGastos());
        s->elegirVistaModo(2);
        QTRY_VERIFY(s->vistaFiscal()->isVisible());
        QVERIFY(s->barraFiltros()->isVisible());
        QCOMPARE(s->vistaFiscal()->grid()->columnas(), 3);
        QCOMPARE(s->vistaFiscal()->grid()->cantidad(), 7);
        QWidget *card = s->vistaFiscal()->grid()->tarjetas().first();
        QTest::mouseClick(card->findChild<QWidget *>(QStringLiteral("comprobantesFiscalCabecera")), Qt::LeftButton, {},
                          QPoint(10, 10));
        QTRY_COMPARE(f.peticiones.size(), 1);
        QVERIFY(f.peticiones.first().soloLectura);
        QTRY_COMPARE(f.miniaturasCargadas(s), 6);
        QVERIFY(f.peticiones.first().comprobante);
        // Vouchers 5 to 7 share the newest date: the first by key leads.
        QCOMPARE(f.peticiones.first().comprobante->value(QStringLiteral("id_comprobante")).toInt(), 5);
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_fiscal_por_comprobante"), {390, 700, 1280}, 820);

        s->elegirVistaModo(3);
        QTRY_COMPARE(s->vistaFiscal()->modo(), 3);
        // Payment 20 (three vouchers) and the four one-voucher payments.
        QCOMPARE(s->vistaFiscal()->grid()->cantidad(), 5);
        QStringList conteos;
        for (QWidget *t : s->vistaFiscal()->grid()->tarjetas())
            conteos << textosDe(t, QStringLiteral("comprobantesFiscalConteo"));
        QVERIFY2(conteos.contains(QStringLiteral("3 comprobantes")) && conteos.count(QStringLiteral("1 comprobante")) == 4,
                 qPrintable(conteos.join(QLatin1Char('|'))));
        // The thumbnails in view ask for their pictures and counts.
        QTest::qWait(50);
        s->vistaFiscal()->alternar(QStringLiteral("pago:20"));
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_fiscal_por_pago"), {390, 700, 1280}, 820);
        // A narrow window: one column.
        s->resize(390, 820);
        QTRY_COMPARE(s->vistaFiscal()->grid()->columnas(), 1);
    }

    // No justified voucher: the one centred text, in a block that scrolls.
    void vacio()
    {
        Vista f;
        // Default-constructed answers hold no vouchers, expenses or payments, and both modes must
        // then give the same text.
        f.cargar({});
        ComprobantesVistaFiscalView *v = f.crear(1280);
        for (int modo : {2, 3}) {
            v->mostrar(modo);
            QVERIFY(v->muestraVacio());
            QCOMPARE(v->vacio()->text(), QStringLiteral("No hay comprobantes fiscales rendidos en este listado."));
        }
    }
};

KORVAN_UI_TEST_MAIN(TstComprobantesVistaFiscalView)

#include "tst_comprobantes_vista_fiscal_view.moc"
