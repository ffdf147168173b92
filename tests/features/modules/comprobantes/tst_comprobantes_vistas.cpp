/*
 * Opens a real ComprobantesScreen over scripted JSON responses and checks its table, its cards and
 * the document dialogs its rows open. A test builds its responses, hands them to the fixture with
 * responder, and then calls abrir, which creates the screen at a given width and waits until its
 * lists have loaded. Most tests then read the row model, which table and cards share, and some
 * send clicks through the view's viewport. Expanded groups, ticks and the view mode live in the
 * screen's model and the period store, so a switch of width or mode acts on the same state.
 * Responses must be in place before abrir, since loading belongs to opening.
 */
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/ui/save_file_dialog.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/modules/comprobantes/controllers/comprobantes_kpi.h"
#include "features/modules/comprobantes/ui/comprobantes_screen.h"
#include "features/modules/comprobantes/ui/comprobantes_tarjetas.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "listado_fixture.h"
#include "register_ui_test_support.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <memory>
#include <stdexcept>

// The listing's table and cards over one row model: columns per tab, the
// grouped forms, what survives a reload, the cards' hit areas and narrow
// forms, and the documents the rows open.
namespace tst_comprobantes_vistas {

using namespace listado_fixture;

namespace {

// The JSON below is built by joining byte arrays, so an id has to become decimal text first; a raw
// integer joined to a QByteArray would not append its digits.
QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// One pending expense of 10 in the given currency. It carries no service code or id, which is why
// mode 4 gathers these rows under "Sin expediente". The "descripcion" key appears once, and
// expedienteEntero uses it as the place to insert more fields.
QByteArray base(qint64 gasto, const char *moneda = "PEN")
{
    return "{\"id_gasto\":" + n(gasto) + ",\"monto_total\":10,\"moneda\":\"" + moneda
           + "\",\"descripcion\":\"Peaje\",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true,"
             "\"fecha_gasto\":\"2026-02-01\",\"ejecutora_nombre\":\"Sede Lima\",\"economico_grupo\":\"Operación de flota\","
             "\"economico_generica\":\"Transporte\",\"economico_especifica\":\"Peajes\"}";
}

// The same expense as seen from a payment: it adds the application id and the amount applied.
// Currency, unit and economic fields must match base for the same expense, because the group cells
// are checked against the values the rows have in common.
QByteArray linea(qint64 gasto, qint64 aplicacion, const char *moneda = "PEN")
{
    return "{\"id_gasto\":" + n(gasto) + ",\"id_aplicacion\":" + n(aplicacion) + ",\"monto_aplicado_en_pago\":10,\"moneda\":\""
           + moneda
           + "\",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true,\"ejecutora_nombre\":\"Sede Lima\","
             "\"economico_grupo\":\"Operación de flota\",\"economico_generica\":\"Transporte\",\"economico_especifica\":\"Peajes\"}";
}

// One expense of 10 per entry, on the payment the entry names.
Respuestas enPagos(const QList<qint64> &pagos)
{
    // Expenses are numbered from 1 in list order and the application id is payment * 100 +
    // expense. So {10, 10, 11} gives expenses 1 and 2 on payment 10 with applications 1001 and
    // 1002, and expense 3 on payment 11 with 1103. Tests that add a voucher by hand rely on these
    // numbers to link it.
    Respuestas r;
    QMap<qint64, QList<QByteArray>> lineas;
    qint64 gasto = 0;
    for (qint64 pago : pagos) {
        ++gasto;
        r.pendientes << base(gasto);
        lineas[pago] << linea(gasto, pago * 100 + gasto);
    }
    r.todos = r.pendientes;
    // The map walks payments by ascending id, while the tests expect the newest first, so the
    // order on screen has to come from the dates. Payment 10 is dated 2026-02-10 and payment 11
    // 2026-02-11; the modulo keeps the day at two digits, from 10 to 19. The amount is 10 per
    // expense on the payment.
    for (auto it = lineas.cbegin(); it != lineas.cend(); ++it)
        r.agrupados << grupoJson("{\"id_pago\":" + n(it.key()) + ",\"monto\":" + n(10 * it.value().size())
                                     + ",\"fecha_pago\":\"2026-02-" + n(10 + it.key() % 10)
                                     + "\",\"estado\":\"confirmado\",\"meta_json\":{\"comprobante_modo\":\"por_gasto\"}}",
                                 it.value());
    return r;
}

// Holds all that one open screen depends on. The screen keeps pointers to the members and a
// callback that captures the fixture, so a fixture must stay where it was built and outlive its
// screen.
struct VistasFixture : Fixture
{
    // Clears the module's month selection in the store before a screen exists, so the screen opens
    // with that setting already in place.
    VistasFixture() { periodo.setMesesMultiPara(ComprobantesScreen::moduleId, std::nullopt); }

    ComprobantesScreen *abrir(int ancho, int estado = 1)
    {
        // The voucher callback is a coroutine, so its return type has to be spelled out, and it
        // takes its arguments by value so that they live as long as the task.
        screen = std::make_unique<ComprobantesScreen>(ComprobantesScreen::Deps{
            .api = *comprobantesApi,
            .fuente = fuente,
            .periodo = &periodo,
            .tesoreria = &tesoreria,
            .descargarVoucherPago = [this](QString id, std::optional<QString> nombre)
                -> QCoro::Task<std::optional<QByteArray>> {
                // Logs the request as "id|name", for example "77|../x", before any failure, so a
                // failed download is logged as well.
                pedidos << id + QLatin1Char('|') + nombre.value_or(QString());
                // The flag is read at each call, which lets a test make a later download fail
                // after an earlier one worked. The exception text is deliberately technical:
                // voucherPago checks that the user sees another message.
                if (voucherFalla)
                    throw std::runtime_error("SocketException: connection reset");
                co_return QByteArray("%PDF-1.4 voucher");
            }});
        screen->model().setEjecutorasPermitidas(std::nullopt);
        comprobantes_kpi::elegirEstado(screen->model(), estado);
        // Sized before it is shown, so the choice between table and cards is made for the wanted
        // width from the start.
        screen->resize(ancho, 820);
        screen->show();
        // Lets queued events run first. If loading had not started yet, both flags would still be
        // false and the wait below would end at once, with no rows loaded.
        QTest::qWait(0);
        QTest::qWaitFor([this] { return !screen->model().cargandoComprobantes() && !screen->model().cargandoGastos(); },
                        5000);
        // One more pass of the event loop for updates queued when the loading ended, so the caller
        // reads settled rows.
        QTest::qWait(0);
        return screen.get();
    }

    // Switches the view mode: the tests use 0 for flat rows, 1 for groups by payment and 4 for
    // groups by expediente. Events run first, then an explicit rebuild, so the rows can be read as
    // soon as this returns.
    void modo(int m)
    {
        periodo.setVistaModoComprobantesPara(m);
        QTest::qWait(0);
        screen->rebuild();
    }

    // Declaration order matters here: members are destroyed from the last to the first, so the
    // screen goes before the stores, the request log and the flag it refers to. Keep the screen
    // last.
    PageHostWindow window;
    FinanzasPeriodoStore periodo;
    FinanzasTesoreriaSync tesoreria;
    QStringList pedidos;
    bool voucherFalla = false;
    std::unique_ptr<ComprobantesScreen> screen;
};

// The rows of the model that are group headers, and their titles.
QStringList cabeceras(ComprobantesFilasModel *m)
{
    QStringList out;
    // Walks the whole model, row 0 included; that row is neither a group nor a data row, so it
    // adds no title.
    for (int i = 0; i < m->rowCount(); ++i)
        if (m->recordAt(i).esGrupo())
            out << m->texto(m->recordAt(i), ComprobantesFilasModel::expediente);
    return out;
}

// Finds the row that shows an expense, and finds none while its group is folded. Callers ask for a
// result above 0, since data starts at row 1. The item may hold something other than an expense,
// so gasto() is tested before its id is read.
int filaDeGasto(ComprobantesFilasModel *m, qint64 idGasto)
{
    return m->filaDe([idGasto](const ComprobantesListadoItem &i) { return i.gasto() && i.gasto()->idGasto == idGasto; });
}

// Finds an open dialog by its class, without needing a pointer from the code that opened it.
// Visibility is part of the test because a closed dialog can still exist until it is deleted; the
// tests use a null result to mean closed.
template<typename T>
T *abierto()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

} // namespace

// Each test with a _data partner runs once per row of it, and each run builds its own fixture, so
// runs share no screen or selection. The class is declared in a .cpp with Q_OBJECT, which is why
// the .moc include at the end has to stay.
class TstComprobantesVistas : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the theme is set before any screen is
    // built.
    void initTestCase() { useTheme(false); }

    void columnasPorEstado_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<int>("columnas");
        QTest::addColumn<bool>("proveedor");
        QTest::addColumn<bool>("numero");
        QTest::addColumn<bool>("adjunto");
        QTest::newRow("Todos") << 0 << 16 << true << false << true;
        QTest::newRow("Por rendir") << 1 << 14 << false << false << false;
        QTest::newRow("Parcial") << 2 << 16 << false << true << true;
        QTest::newRow("Rendido") << 3 << 17 << true << true << true;
    }

    // Each tab's columns; every row, header or not, has one cell per column shown.
    void columnasPorEstado()
    {
        QFETCH(int, estado);
        QFETCH(int, columnas);
        QFETCH(bool, proveedor);
        QFETCH(bool, numero);
        QFETCH(bool, adjunto);
        VistasFixture f;
        f.responder(enPagos({10, 10}));
        ComprobantesScreen *s = f.abrir(1280, estado);
        QTableView *t = s->tabla();
        QStringList visibles;
        // Goes through the columns the model defines and keeps the titles of those the table
        // shows, so a tab is judged by hidden columns and not by a different model.
        for (int c = 0; c < ComprobantesFilasModel::columnas; ++c)
            if (!t->isColumnHidden(c))
                visibles << s->filas()->headerData(c, Qt::Horizontal).toString();
        // A failed QCOMPARE leaves the test, so checking the size first also keeps the fixed
        // positions below within range.
        QCOMPARE(visibles.size(), columnas);
        QCOMPARE(visibles.first(), QString());
        QCOMPARE(visibles.at(1), QStringLiteral("Expediente"));
        QCOMPARE(visibles.last(), QStringLiteral("Estado"));
        QCOMPARE(visibles.contains(QStringLiteral("Proveedor")), proveedor);
        QCOMPARE(visibles.contains(QStringLiteral("Nº comprobante")), numero);
        QCOMPARE(visibles.contains(QStringLiteral("Adjunto")), adjunto);
        // The alignment value can combine horizontal and vertical flags; the mask leaves just the
        // right-align bit to compare.
        QCOMPARE(s->filas()->headerData(ComprobantesFilasModel::porRendir, Qt::Horizontal, Qt::TextAlignmentRole).toInt()
                     & Qt::AlignRight,
                 int(Qt::AlignRight));
    }

    // The expediente names the row and is never cut, however long.
    void expedienteEntero()
    {
        VistasFixture f;
        Respuestas r = enPagos({10, 11});
        const QByteArray largo = "S-77 Traslado de maquinaria pesada Lima - Arequipa - Cusco";
        // Puts a service code and id in front of the description of expense 1, so that row alone
        // has an expediente to name.
        r.pendientes[0].replace("\"descripcion\"", "\"servicio_codigo\":\"" + largo + "\",\"id_servicio\":77,\"descripcion\"");
        r.todos = r.pendientes;
        f.responder(r);
        ComprobantesScreen *s = f.abrir(1280);
        const int fila = filaDeGasto(s->filas(), 1);
        QVERIFY(fila > 0);
        const QString texto = s->filas()->index(fila, ComprobantesFilasModel::expediente).data().toString();
        QCOMPARE(texto, QString::fromUtf8(largo));
        // Measures the text in the table's own font and adds 16 for padding. It retries because
        // the column may get its width after the rows have arrived.
        QTRY_VERIFY(s->tabla()->columnWidth(ComprobantesFilasModel::expediente)
                    >= s->tabla()->fontMetrics().horizontalAdvance(texto) + 16);
        // A short one keeps the column's set width.
        QVERIFY(s->tabla()->columnWidth(ComprobantesFilasModel::expediente) >= 152);
    }

    void agrupada_data()
    {
        // The last column counts the data rows on show, which leaves out those inside folded
        // groups: 0 when grouped, 2 when the cards stay flat.
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QList<qint64>>("pagos");
        QTest::addColumn<QStringList>("grupos");
        QTest::addColumn<int>("datos");
        // The table groups in mode 1 even when no payment has two rows.
        QTest::newRow("table, one row per payment") << 1280 << QList<qint64>{10, 11} << QStringList{"Pago-11", "Pago-10"} << 0;
        QTest::newRow("cards, one row per payment: flat") << 390 << QList<qint64>{10, 11} << QStringList{} << 2;
        // One payment with two rows is enough to group the cards, and then payment 11 gets a
        // header too, although it has a single row.
        QTest::newRow("cards, a payment with two rows") << 390 << QList<qint64>{10, 10, 11}
                                                        << QStringList{"Pago-11", "Pago-10"} << 0;
    }

    // Mode 1: groups folded, newest payment first, in the table always.
    void agrupada()
    {
        QFETCH(int, ancho);
        QFETCH(QList<qint64>, pagos);
        QFETCH(QStringList, grupos);
        QFETCH(int, datos);
        VistasFixture f;
        f.responder(enPagos(pagos));
        ComprobantesScreen *s = f.abrir(ancho);
        f.modo(1);
        QCOMPARE(cabeceras(s->filas()), grupos);
        QCOMPARE(s->filas()->filasDeDatos(), datos);
        QCOMPARE(s->filas()->agrupada(), !grupos.isEmpty());
        // Row 0 is taken off the count. What remains is either headers or data: {10, 10, 11} on
        // cards leaves two folded headers, and {10, 11} on cards leaves two expenses.
        QCOMPARE(s->filas()->rowCount() - 1, grupos.isEmpty() ? datos : int(grupos.size()));
    }

    void celdasGrupo_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<int>("columna");
        QTest::addColumn<QString>("texto");
        // The expected amounts come from the app's own formatter, so these rows check how amounts
        // are combined and not how a currency is written.
        const QString pen = formatAppCurrency(Decimal::fromInteger(10), QStringLiteral("PEN"));
        const QString usd = formatAppCurrency(Decimal::fromInteger(10), QStringLiteral("USD"));
        QTest::newRow("paid in two currencies, never added") << 1 << int(ComprobantesFilasModel::pagado)
                                                             << pen + QStringLiteral(" · ") + usd;
        QTest::newRow("outstanding per currency") << 1 << int(ComprobantesFilasModel::porRendir)
                                                  << pen + QStringLiteral(" · ") + usd;
        QTest::newRow("expense references") << 1 << int(ComprobantesFilasModel::refGastos) << QStringLiteral("id: 1, 2");
        QTest::newRow("payment references") << 1 << int(ComprobantesFilasModel::refPagos) << QStringLiteral("id: 10");
        QTest::newRow("common type") << 1 << int(ComprobantesFilasModel::tipo) << QStringLiteral("Recurrente");
        QTest::newRow("common unit") << 1 << int(ComprobantesFilasModel::ejecutora) << QStringLiteral("Sede Lima");
        QTest::newRow("payment title without a shared expediente") << 1 << int(ComprobantesFilasModel::expediente)
                                                                  << QStringLiteral("Pago-10");
        // Mode 4 with expenses that have no service: both fall into the single group for rows
        // without an expediente.
        QTest::newRow("expediente group title") << 4 << int(ComprobantesFilasModel::expediente)
                                                << QStringLiteral("Sin expediente");
    }

    // A header's cells sum up its rows, one amount per currency.
    void celdasGrupo()
    {
        QFETCH(int, modo);
        QFETCH(int, columna);
        QFETCH(QString, texto);
        VistasFixture f;
        Respuestas r;
        // enPagos gives all its rows one currency, so this payment is written by hand: expense 1
        // of 10 PEN and expense 2 of 10 USD. The payment's own amount is 20, so a cell that added
        // across currencies or copied that amount would show up as wrong.
        r.pendientes = {base(1), base(2, "USD")};
        r.todos = r.pendientes;
        r.agrupados = {grupoJson(R"({"id_pago":10,"monto":20,"fecha_pago":"2026-02-20","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                                 {linea(1, 1001), linea(2, 1002, "USD")})};
        f.responder(r);
        ComprobantesScreen *s = f.abrir(1280);
        f.modo(modo);
        // Row 0 and one folded header. This holds in both modes used, since the two expenses share
        // a payment and also share the lack of an expediente.
        QCOMPARE(s->filas()->rowCount(), 2);
        const ComprobantesFila &cabecera = s->filas()->recordAt(1);
        QVERIFY(cabecera.esGrupo());
        QCOMPARE(s->filas()->index(1, columna).data().toString(), texto);
    }

    // Inside an open expediente, a payment's rows name their payment.
    void expedienteAbierto()
    {
        VistasFixture f;
        f.responder(enPagos({10, 10}));
        ComprobantesScreen *s = f.abrir(1280);
        f.modo(4);
        // A payment inside an expediente has the parent's key, "::" and its own key as its
        // expansion key. It is therefore distinct from the plain "pago:10" used in mode 1, and
        // opening one does not open the other.
        s->alternarGrupo(QStringLiteral("__exp_sin__"));
        s->alternarGrupo(QStringLiteral("__exp_sin__::pago:10"));
        ComprobantesFilasModel *m = s->filas();
        // Row 0, the expediente header at 1, the payment header at 2 and its two expenses at 3 and
        // 4. The fixed positions below depend on this count.
        QCOMPARE(m->rowCount(), 5);
        QVERIFY(m->recordAt(2).esGrupo() && m->recordAt(2).subgrupo);
        QCOMPARE(m->index(2, ComprobantesFilasModel::expediente).data().toString(), QStringLiteral("Pago-10"));
        QCOMPARE(m->index(3, ComprobantesFilasModel::expediente).data().toString(), QStringLiteral("Pago-10"));
        QVERIFY(m->recordAt(3).hijo && !m->recordAt(3).ultimo && m->recordAt(4).ultimo);
        // Folding the expediente hides the sub-group but keeps its key.
        s->alternarGrupo(QStringLiteral("__exp_sin__"));
        QCOMPARE(m->rowCount(), 2);
        QVERIFY(s->model().pagosGrupoExpandidos.contains(QStringLiteral("__exp_sin__::pago:10")));
    }

    // One expansion set for both forms; a header flips its own key only.
    void expansionCompartida()
    {
        VistasFixture f;
        f.responder(enPagos({10, 10, 11}));
        ComprobantesScreen *s = f.abrir(1280);
        f.modo(1);
        QTableView *t = s->tabla();
        // Searched by key, because the newest payment comes first: Pago-11 takes row 1 and Pago-10
        // follows it.
        int cabecera = -1;
        for (int i = 0; i < s->filas()->rowCount() && cabecera < 0; ++i)
            if (s->filas()->recordAt(i).esGrupo() && s->filas()->recordAt(i).clave == QLatin1String("pago:10"))
                cabecera = i;
        QVERIFY(cabecera > 0);
        // visualRect answers in viewport coordinates, so the click is sent to the viewport and not
        // to the table. It lands on the date cell, which shows that the header reacts away from
        // its title too.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                          t->visualRect(s->filas()->index(cabecera, ComprobantesFilasModel::fecha)).center());
        QCOMPARE(s->model().pagosGrupoExpandidos, QSet<QString>{QStringLiteral("pago:10")});
        QCOMPARE(s->filas()->filasDeDatos(), 2);
        // The rows under the header are nested, the last one closes the group.
        QVERIFY(s->filas()->recordAt(cabecera + 1).hijo);
        QVERIFY(!s->filas()->recordAt(cabecera + 1).ultimo);
        QVERIFY(s->filas()->recordAt(cabecera + 2).ultimo);
        // The cards show the same group open.
        s->resize(390, s->height());
        // The change of form follows from the resize, which may be handled by later events, so the
        // cards are waited for before the rows are read.
        QTRY_VERIFY(s->tarjetas()->isVisible());
        QCOMPARE(s->filas()->forma(), ComprobantesFilasModel::Forma::tarjetas);
        QCOMPARE(s->filas()->filasDeDatos(), 2);
        QCOMPARE(cabeceras(s->filas()), (QStringList{QStringLiteral("Pago-11"), QStringLiteral("Pago-10")}));
        // A tap on the card header folds it again.
        const int enTarjetas = s->filas()->rowOfId(s->filas()->recordAt(cabecera).id);
        QVERIFY(enTarjetas > 0);
        // The card list is addressed through model column 1, here and in the other card tests; an
        // index in another column would not give the card's rectangle.
        QTest::mouseClick(s->tarjetas()->viewport(), Qt::LeftButton, {},
                          s->tarjetas()->visualRect(s->filas()->index(enTarjetas, 1)).center());
        QVERIFY(s->model().pagosGrupoExpandidos.isEmpty());
        QCOMPARE(s->filas()->filasDeDatos(), 0);
    }

    void recarga_data()
    {
        QTest::addColumn<int>("modo");
        QTest::newRow("flat") << 0;
        QTest::newRow("grouped, group open") << 1;
    }

    // A reload of the same data keeps the current row and the tick and
    // touches no row; the rows keep their ids.
    void recarga()
    {
        QFETCH(int, modo);
        VistasFixture f;
        f.responder(enPagos({10, 10, 11}));
        ComprobantesScreen *s = f.abrir(1280);
        f.modo(modo);
        // In mode 1 expense 2 sits inside payment 10, so the group must be open or the search
        // below finds no row for it.
        if (modo == 1)
            s->alternarGrupo(QStringLiteral("pago:10"));
        ComprobantesFilasModel *m = s->filas();
        const int fila = filaDeGasto(m, 2);
        QVERIFY(fila > 0);
        s->toggleSeleccion(m->recordAt(fila).item, true);
        s->tabla()->setCurrentIndex(m->index(fila, ComprobantesFilasModel::fecha));
        // The id is what identifies the row from here on; positions are looked up again from it
        // after the reload.
        const qint64 id = m->recordAt(fila).id;
        QVERIFY(m->recordAt(fila).marcada);
        // A copy of all records, taken after the tick and the current row are set, to compare in
        // full with the rows after the reload.
        const QList<ComprobantesFila> antes = m->records();

        // The spies start after the set-up, so what they count comes from the reload alone.
        // Together they cover changed, added, removed, reordered and reset rows; a reset would
        // also drop the view's current index.
        QSignalSpy cambios(m, &QAbstractItemModel::dataChanged);
        QSignalSpy altas(m, &QAbstractItemModel::rowsInserted);
        QSignalSpy bajas(m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy orden(m, &QAbstractItemModel::layoutChanged);
        QSignalSpy reinicio(m, &QAbstractItemModel::modelReset);
        // Both lists are loaded again, one after the other, with the same responses as at first.
        runTask(s->model().cargarComprobantes());
        runTask(s->model().cargarGastos());
        QCOMPARE(cambios.count(), 0);
        QCOMPARE(altas.count() + bajas.count() + orden.count() + reinicio.count(), 0);
        QCOMPARE(m->records(), antes);
        // Read through the view's current index, so this fails if the view lost its place even
        // when the model's rows are equal.
        QCOMPARE(s->tabla()->currentIndex().data(m->idRole()).toLongLong(), id);
        QVERIFY(m->recordAt(m->rowOfId(id)).marcada);
        QCOMPARE(s->model().seleccionGastos.size(), 1);

        // A tick repaints the rows whose tick changed, nothing else.
        cambios.clear();
        s->toggleSeleccion(m->recordAt(m->rowOfId(id)).item, false);
        QCOMPARE(cambios.count(), 1);
        // The first argument of dataChanged is the top-left index, and its row has to be the one
        // just unticked.
        QCOMPARE(cambios.first().at(0).toModelIndex().row(), m->rowOfId(id));
    }

    void busquedaPorId_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::newRow("cards") << 390;
        QTest::newRow("table") << 1280;
    }

    // "id 42" shows the first voucher with that id, a number or a text,
    // whatever the tab and filters.
    void busquedaPorId()
    {
        QFETCH(int, ancho);
        VistasFixture f;
        Respuestas r = enPagos({10, 11});
        // Two vouchers share id 42, once as a number and once as text, and the first, F001, must
        // be the one shown. The third has id 43 and must stay out. None of them shows at first:
        // the tab starts with the two expenses.
        r.comprobantes = {R"({"id_comprobante":42,"estado":"confirmado","total":100,"tipo":"01","serie":"F001","numero":"7","fecha_emision":"2026-03-10"})",
                          R"({"id_comprobante":"42","estado":"borrador","total":5,"tipo":"03","serie":"B001","numero":"8","fecha_emision":"2026-03-11"})",
                          R"({"id_comprobante":43,"estado":"borrador","total":5,"fecha_emision":"2026-03-11"})"};
        f.responder(r);
        ComprobantesScreen *s = f.abrir(ancho);
        QCOMPARE(s->filas()->filasDeDatos(), 2);
        QTest::keyClicks(s->searchField(), QStringLiteral("id 42"));
        QTRY_COMPARE(s->filas()->filasDeDatos(), 1);
        const ComprobantesFila &fila = s->filas()->recordAt(1);
        QVERIFY(fila.item.comprobante());
        QCOMPARE(fila.item.comprobante()->value(QStringLiteral("serie")).toString(), QStringLiteral("F001"));
        QCOMPARE(s->listState(), RecordListScreen::ListState::list);
        // The cast gives both branches of the conditional a common type; QListView and QTableView
        // pointers have none of their own.
        QWidget *vista = ancho < 800 ? static_cast<QWidget *>(s->tarjetas()) : s->tabla();
        QVERIFY(vista->isVisible());
        QVERIFY(!s->tabla()->isRowHidden(1));
        // Typed after the existing text, so the search becomes "id 429", which matches no voucher
        // and must lead to the empty state.
        QTest::keyClicks(s->searchField(), QStringLiteral("9"));
        QTRY_COMPARE(s->listState(), RecordListScreen::ListState::empty);
    }

    void tarjetaZonas_data()
    {
        // The last column says whether the click should leave a selected expense. The two zones
        // that do nothing also have to keep the document hub closed.
        QTest::addColumn<QString>("zona");
        QTest::addColumn<bool>("marca");
        QTest::newRow("checkbox ticks") << "checkbox" << true;
        QTest::newRow("body ticks") << "cuerpo" << true;
        QTest::newRow("avatar without documents does nothing") << "avatar" << false;
        QTest::newRow("outside the card does nothing") << "margen" << false;
    }

    // The avatar and the tick are hit apart from the card's tap.
    void tarjetaZonas()
    {
        QFETCH(QString, zona);
        QFETCH(bool, marca);
        VistasFixture f;
        f.responder(enPagos({10, 11}));
        ComprobantesScreen *s = f.abrir(390);
        QListView *v = s->tarjetas();
        QVERIFY(v->isVisible());
        // A static_cast with no check behind it: the view must have this delegate installed, or
        // the geometry calls below are undefined.
        auto *d = static_cast<ComprobantesTarjetasDelegate *>(v->itemDelegate());
        const int fila = filaDeGasto(s->filas(), 1);
        QVERIFY(fila > 0);
        // Brings the card into view first; a rectangle outside the viewport would send the click
        // to nothing.
        v->scrollTo(s->filas()->index(fila, 1));
        const QRect r = v->visualRect(s->filas()->index(fila, 1));
        // The item's rectangle r is larger than the card drawn in it. The delegate gives the card,
        // and from the card the areas of the tick and the avatar, so the test aims at the same
        // places the delegate works with.
        const QRect card = d->tarjeta(s->filas()->index(fila, 1), r);
        // The body point lies 6 pixels above the card's lower edge, away from the tick and the
        // avatar. The last case lies 4 pixels inside the item but left of the card.
        const QPoint punto = zona == QLatin1String("checkbox") ? d->checkbox(card).center()
                             : zona == QLatin1String("avatar") ? d->avatar(card).center()
                             : zona == QLatin1String("cuerpo") ? QPoint(card.center().x(), card.bottom() - 6)
                                                                : QPoint(r.left() + 4, r.center().y());
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, punto);
        QCOMPARE(!s->model().seleccionGastos.isEmpty(), marca);
        QVERIFY(!abierto<FinanzasDocumentosHubDialog>());
    }

    void columnasTarjetas_data()
    {
        // Here the width is the window's. The screen itself stays at 700 in all three rows, so the
        // number of columns cannot come from its own width.
        QTest::addColumn<int>("ventana");
        QTest::addColumn<int>("columnas");
        QTest::newRow("799: one column") << 799 << 1;
        QTest::newRow("1000: two") << 1000 << 2;
        QTest::newRow("1100: three") << 1100 << 3;
    }

    // Cards by the window's width: the payments seen once as full-width
    // cards, then the groups side by side, each a block of its header and
    // open rows.
    void columnasTarjetas()
    {
        QFETCH(int, ventana);
        QFETCH(int, columnas);
        VistasFixture f;
        // Payment 10 has expenses 1 and 2, payment 11 has expense 3 alone, and payment 12 has
        // expenses 4 and 5: two real groups and one single.
        f.responder(enPagos({10, 10, 11, 12, 12}));
        QWidget marco;
        auto *fila = new QHBoxLayout(&marco);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(0);
        // A filler beside the screen takes the rest of the window: 99, 300 or 400 pixels, which
        // leaves 700 for the screen.
        auto *lateral = new QWidget;
        lateral->setFixedWidth(ventana - 700);
        fila->addWidget(lateral);
        ComprobantesScreen *s = f.abrir(700);
        fila->addWidget(s);
        // The fixture owns the screen, not the frame.
        const auto soltar = qScopeGuard([s] { s->setParent(nullptr); });
        marco.resize(ventana, 820);
        marco.show();
        QTRY_COMPARE(s->width(), 700);
        f.modo(1);
        QTRY_VERIFY(s->tarjetas()->isVisible());
        ComprobantesFilasModel *m = s->filas();
        QCOMPARE(m->columnasTarjetas(), columnas);
        QList<int> bloques;
        for (int i = 0; i < m->rowCount(); ++i)
            if (m->recordAt(i).bloque)
                bloques << i;
        // With one column there are no blocks: the three payments get ordinary headers, the single
        // one included, and the checks on side-by-side layout do not apply.
        if (columnas == 1) {
            QVERIFY(bloques.isEmpty());
            QCOMPARE(cabeceras(m).size(), 3);
            return;
        }
        // With more columns payments 10 and 12 become blocks, while payment 11 loses its header
        // and expense 3 stands as a plain card.
        QCOMPARE(bloques.size(), 2);
        QCOMPARE(m->filasDeDatos(), 1);
        QListView *v = s->tarjetas();
        // Waits until the last block has moved to the right of the first, so the rectangles below
        // are taken from a finished layout.
        QTRY_VERIFY(v->visualRect(m->index(bloques.last(), 1)).left() > 0);
        const QRect a = v->visualRect(m->index(bloques.first(), 1));
        const QRect b = v->visualRect(m->index(bloques.last(), 1));
        const QRect plana = v->visualRect(m->index(filaDeGasto(m, 3), 1));
        QCOMPARE(a.top(), b.top());
        // The 4 pixels allow for rounding and spacing. A viewport of 700 would give about 350 for
        // two columns and 233 for three.
        QVERIFY(qAbs(a.width() - v->viewport()->width() / columnas) <= 4);
        QVERIFY(plana.bottom() < a.top());
        QCOMPARE(plana.width(), v->viewport()->width());
        // A tap on a block's header opens it inside the block; its rows tick.
        auto *d = static_cast<ComprobantesTarjetasDelegate *>(v->itemDelegate());
        // Copied before the click, because opening the block changes the rows and the position may
        // no longer be valid. The click then goes 30 pixels below the block's top, where its
        // header is.
        const QString clave = m->recordAt(bloques.first()).clave;
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(a.center().x(), a.top() + 30));
        QCOMPARE(s->model().pagosGrupoExpandidos, QSet<QString>{clave});
        int abierto = -1;
        for (int i = 0; i < m->rowCount(); ++i)
            if (m->recordAt(i).bloque && m->recordAt(i).clave == clave)
                abierto = i;
        QVERIFY(abierto > 0);
        QCOMPARE(m->recordAt(abierto).contenido.size(), 2);
        const QList<ComprobantesTarjetasDelegate::Pieza> piezas =
            d->piezas(m->index(abierto, 1), v->visualRect(m->index(abierto, 1)));
        // The delegate splits an open block into its header and its two expenses, so piece 0 is
        // the header and piece 1 the first expense. The expenses are not model rows of their own;
        // they sit in the block's contenido.
        QCOMPARE(piezas.size(), 3);
        QVERIFY(piezas.at(1).fila->hijo);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, d->checkbox(piezas.at(1).card).center());
        QCOMPARE(s->model().seleccionGastos.size(), 1);
        // The block is looked up again by its id, and the tick is read from the nested row, since
        // that is where the card takes it from.
        QVERIFY(m->recordAt(m->rowOfId(m->recordAt(abierto).id)).contenido.first().marcada);
        saveSnapshotsInThemes(&marco, QStringLiteral("comprobantes_vistas_columnas_%1").arg(columnas), {ventana}, 820);
    }

    void ayudaAvatar_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<bool>("abierto");
        QTest::addColumn<QString>("ayuda");
        QTest::newRow("payment, folded") << 1 << false << QStringLiteral("Expandir comprobantes del pago");
        QTest::newRow("payment, open") << 1 << true << QStringLiteral("Contraer comprobantes del pago");
        QTest::newRow("expediente, folded") << 4 << false << QStringLiteral("Expandir líneas del expediente");
        QTest::newRow("expediente, open") << 4 << true << QStringLiteral("Contraer líneas del expediente");
    }

    // A header's avatar says what a tap does.
    void ayudaAvatar()
    {
        QFETCH(int, modo);
        QFETCH(bool, abierto);
        QFETCH(QString, ayuda);
        VistasFixture f;
        // Both expenses are on one payment because the narrow cards group in mode 1 only when a
        // payment has two rows or more; otherwise row 1 would not be a header.
        f.responder(enPagos({10, 10}));
        ComprobantesScreen *s = f.abrir(390);
        f.modo(modo);
        if (abierto)
            s->alternarGrupo(s->filas()->recordAt(1).expansionKey);
        QListView *v = s->tarjetas();
        auto *d = static_cast<ComprobantesTarjetasDelegate *>(v->itemDelegate());
        const QModelIndex cabecera = s->filas()->index(1, 1);
        QVERIFY(s->filas()->recordAt(1).esGrupo());
        const QRect card = d->tarjeta(cabecera, v->visualRect(cabecera));
        // Headers have an avatar area of their own, separate from the one on expense cards. The
        // two points tested below share a height, so what tells them apart is their horizontal
        // position.
        const QRect av = d->avatarCabecera(card);
        QCOMPARE(d->ayuda(cabecera, av.center()), ayuda);
        QCOMPARE(d->ayuda(cabecera, QPoint(card.center().x(), av.center().y())), QString());
    }

    void formasEstrechas_data()
    {
        // The two widths sit on either side of the limit. These expenses have no expediente, so at
        // 479 the second line is left with the unit alone, with no separator after it.
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QString>("segunda");
        QTest::newRow("480: the economic group") << 480 << QStringLiteral("Sede Lima · Operación de flota");
        QTest::newRow("479: the expediente, left out when none") << 479 << QStringLiteral("Sede Lima");
    }

    // Below 480 the expense card's reference line names the expediente.
    void formasEstrechas()
    {
        QFETCH(int, ancho);
        QFETCH(QString, segunda);
        VistasFixture f;
        f.responder(enPagos({10, 11}));
        ComprobantesScreen *s = f.abrir(ancho);
        auto *d = static_cast<ComprobantesTarjetasDelegate *>(s->tarjetas()->itemDelegate());
        const ComprobantesFila &fila = s->filas()->recordAt(filaDeGasto(s->filas(), 1));
        // The narrow form is passed in by the caller, so the test applies the limit of 480 itself.
        // The text that varies is segunda; titulo and referencia are the same at both widths.
        const ComprobantesTarjetasDelegate::Textos t = d->textos(*s->filas(), fila, ancho < 480);
        QVERIFY(t.gasto);
        QCOMPARE(t.titulo, QStringLiteral("Transporte · Peajes"));
        QCOMPARE(t.referencia, QStringLiteral("Gasto 1 · Pago 10"));
        QCOMPARE(t.segunda, segunda);
    }

    // A payment voucher opens in the hub under its safe name; a failed
    // download tells the hub's own words, never the exception's.
    void voucherPago()
    {
        VistasFixture f;
        f.responder(enPagos({10, 11}));
        ComprobantesScreen *s = f.abrir(1280);
        // Started without waiting, because the test has to carry on and work with the dialog. The
        // id has spaces around it and the name climbs a folder, to see what becomes of each.
        startDetached(s->abrirVoucherPago({QStringLiteral(" 77 "), QStringLiteral("../x")}), QStringLiteral("[test]"));
        FinanzasDocumentosHubDialog *hub = nullptr;
        // The assignment is inside the condition so that each retry looks for the dialog again and
        // the last result stays in hub.
        QTRY_VERIFY_WITH_TIMEOUT((hub = abierto<FinanzasDocumentosHubDialog>()) != nullptr, 10000);
        QCOMPARE(hub->tiles().size(), 1);
        const FinanzasDocumentoItem &item = hub->tiles().first()->item();
        QCOMPARE(item.id, QStringLiteral("pago_voucher_77"));
        QCOMPARE(item.titulo, QStringLiteral("Voucher de tesorería"));
        QCOMPARE(item.nombreArchivo, QStringLiteral("x.pdf"));
        QCOMPARE(item.dialogGuardarTitulo, QStringLiteral("Guardar voucher"));
        // The thumbnail needs the file, so once it is no longer pending the callback must have
        // been asked. The log shows the id trimmed but the name as given: the name is cleaned for
        // the item, giving "x.pdf", and not for the request.
        QTRY_VERIFY_WITH_TIMEOUT(!hub->tiles().first()->thumbnailPending(), 10000);
        QVERIFY(f.pedidos.contains(QStringLiteral("77|../x")));
        // Saved into the folder chosen under its base name, never beside it.
        QTemporaryDir raiz;
        QVERIFY(QDir(raiz.path()).mkdir(QStringLiteral("destino")));
        const QString destino = raiz.filePath(QStringLiteral("destino"));
        QStringList sugeridos;
        // Replaces the save dialog with a picker that notes the suggested name and answers with
        // the folder. It captures locals by reference, so it is taken out again once the first
        // download has settled.
        setSaveFilePathPickerForTests([&](QWidget *, QString, QString sugerido, QStringList) -> QCoro::Task<std::optional<QString>> {
            sugeridos << sugerido;
            co_return destino;
        });
        // Connected before the download starts, so the signal cannot be missed. It is also raised
        // for a failed action, which is why the count goes to 2 further down.
        QSignalSpy listo(hub, &FinanzasDocumentosHubDialog::actionSettled);
        hub->downloadItem(0);
        QTRY_COMPARE_WITH_TIMEOUT(listo.count(), 1, 10000);
        setSaveFilePathPickerForTests({});
        QTRY_VERIFY(QFile::exists(QDir(destino).filePath(QStringLiteral("x.pdf"))));
        QVERIFY(!QFile::exists(raiz.filePath(QStringLiteral("x.pdf"))));
        QCOMPARE(sugeridos.size(), 1);
        QVERIFY2(!sugeridos.first().contains(QLatin1Char('/')), qPrintable(sugeridos.first()));
        // The second download must ask the callback again for this to have an effect; content kept
        // from the first would let it succeed.
        f.voucherFalla = true;
        hub->downloadItem(0);
        QTRY_COMPARE_WITH_TIMEOUT(listo.count(), 2, 10000);
        QTRY_COMPARE(lastToast(), QStringLiteral("No se pudo descargar el archivo"));
        hub->closeButton()->click();
        QTRY_VERIFY(!abierto<FinanzasDocumentosHubDialog>());
    }

    // A row's voucher file opens in the hub, copied field for field; a row
    // without documents says so and opens nothing.
    void documentosFila()
    {
        VistasFixture f;
        Respuestas r = enPagos({10});
        // Application 1001 is payment 10 * 100 + expense 1, the number enPagos gave that expense,
        // so the voucher is tied to the row in the list.
        r.comprobantes = {R"({"id_comprobante":9,"id_aplicacion":1001,"id_pago":10,"id_gasto":1,"estado":"borrador","total":10,"tipo":"01","serie":"F001","numero":"3","fecha_emision":"2026-03-10","id_archivo":501,"nombre_archivo":"f001-3.pdf"})"};
        f.responder(r);
        // Answers the request for file 501 with a small PDF body, and has to be registered before
        // the hub asks for it.
        f.service.on("GET", QStringLiteral("/api/auth/archivos/501/download"),
                     FakeResponse{200, "%PDF-1.4 x", {{"Content-Type", "application/pdf"}}});
        ComprobantesScreen *s = f.abrir(1280, 0);
        // Looks first for a row that holds the voucher itself and otherwise takes the expense the
        // voucher belongs to; either leads to the same file.
        int fila = s->filas()->filaDe([](const ComprobantesListadoItem &i) { return i.comprobante() != nullptr; });
        if (fila < 0)
            fila = filaDeGasto(s->filas(), 1);
        QVERIFY(fila > 0);
        // A copy, so the detached task below does not depend on a row that a rebuild could
        // replace.
        const ComprobantesListadoItem item = s->filas()->recordAt(fila).item;
        const comprobantes_textos::AperturaDocumentos esperada =
            comprobantes_textos::aperturaDocumentos(s->model(), item, {});
        // Needed before the comparison: with no documents expected, equal counts would prove
        // nothing and first() would have no element to read. The expected values come from the
        // same helper for the same row, so the checks below concern the copy into the hub.
        QVERIFY(!esperada.documentos.isEmpty());
        startDetached(s->abrirDocumentosFila(item), QStringLiteral("[test]"));
        FinanzasDocumentosHubDialog *hub = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((hub = abierto<FinanzasDocumentosHubDialog>()) != nullptr, 10000);
        QCOMPARE(hub->tiles().size(), esperada.documentos.size());
        const FinanzasDocumentoItem &doc = hub->tiles().first()->item();
        QCOMPARE(doc.id, esperada.documentos.first().id);
        QCOMPARE(doc.titulo, esperada.documentos.first().titulo);
        QCOMPARE(doc.nombreArchivo, esperada.documentos.first().nombreArchivo);
        QCOMPARE(doc.dialogGuardarTitulo, esperada.documentos.first().dialogGuardarTitulo);
        hub->closeButton()->click();
        QTRY_VERIFY(!abierto<FinanzasDocumentosHubDialog>());
    }

    void documentosGrupo_data()
    {
        // Each entry is the file of one voucher, and the voucher goes to the expense at the same
        // position. Two vouchers with file 501 must give one tile.
        QTest::addColumn<QList<int>>("archivos");
        QTest::addColumn<int>("documentos");
        QTest::newRow("two files") << QList<int>{501, 502} << 2;
        QTest::newRow("the same file twice: once, no subtitle") << QList<int>{501, 501} << 1;
        QTest::newRow("no file") << QList<int>{} << 0;
    }

    // A group's documents, each once; none is said in a toast.
    void documentosGrupo()
    {
        QFETCH(QList<int>, archivos);
        QFETCH(int, documentos);
        VistasFixture f;
        Respuestas r = enPagos({10, 10});
        // For i = 0 this makes voucher 1 on application 1001 and expense 1, for i = 1 voucher 2 on
        // application 1002 and expense 2, matching the numbers from enPagos. An empty list adds
        // none.
        for (int i = 0; i < archivos.size(); ++i)
            r.comprobantes << "{\"id_comprobante\":" + n(i + 1) + ",\"id_aplicacion\":" + n(1001 + i)
                                  + ",\"id_pago\":10,\"id_gasto\":" + n(i + 1)
                                  + ",\"estado\":\"borrador\",\"total\":10,\"fecha_emision\":\"2026-03-10\",\"id_archivo\":"
                                  + n(archivos.at(i)) + "}";
        f.responder(r);
        ComprobantesScreen *s = f.abrir(1280, 0);
        f.modo(1);
        int cabecera = -1;
        for (int i = 0; i < s->filas()->rowCount() && cabecera < 0; ++i)
            if (s->filas()->recordAt(i).esGrupo() && s->filas()->recordAt(i).clave == QLatin1String("pago:10"))
                cabecera = i;
        QVERIFY(cabecera > 0);
        // Copied for use after the lookup; the rows of the group are read from it although the
        // group stays folded and they are not in the model.
        const ComprobantesFila grupo = s->filas()->recordAt(cabecera);
        QCOMPARE(grupo.filasGrupo.size(), 2);
        // The header's state, its tooltip and what opening does have to agree, so all three are
        // checked against the same number of documents.
        QCOMPARE(s->filas()->grupoTieneDocumentos(grupo.filasGrupo), documentos > 0);
        QCOMPARE(s->filas()->index(cabecera, ComprobantesFilasModel::adjunto).data(Qt::ToolTipRole).toString(),
                 documentos > 0 ? QStringLiteral("Abrir comprobantes (PDF) de este pago/grupo")
                                : QStringLiteral("Sin comprobante fiscal adjunto en este pago/grupo"));
        startDetached(s->abrirDocumentosGrupo(grupo.filasGrupo), QStringLiteral("[test]"));
        if (documentos == 0) {
            QTRY_COMPARE(lastToast(), QStringLiteral("No hay archivos de comprobante enlazados en este grupo."));
            QVERIFY(!abierto<FinanzasDocumentosHubDialog>());
            return;
        }
        FinanzasDocumentosHubDialog *hub = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((hub = abierto<FinanzasDocumentosHubDialog>()) != nullptr, 10000);
        QCOMPARE(hub->tiles().size(), documentos);
        bool subtitulo = false;
        // The subtitle has no accessor here, so the dialog's labels are searched for its text. It
        // must appear for two documents and be absent for one.
        for (const QLabel *l : hub->findChildren<QLabel *>())
            subtitulo = subtitulo || l->text() == QStringLiteral("2 documentos");
        QCOMPARE(subtitulo, documentos == 2);
        hub->closeButton()->click();
        QTRY_VERIFY(!abierto<FinanzasDocumentosHubDialog>());
    }

    // Pictures of the flat cards and table, the payment groups open and the
    // expediente groups with a payment sub-group open, in both themes.
    void snapshots()
    {
        VistasFixture f;
        Respuestas r = enPagos({10, 10, 11, 12});
        // The total is text with a comma as decimal separator and is in USD while the expense is
        // in PEN, so the pictures cover that kind of amount too.
        r.comprobantes = {R"({"id_comprobante":9,"id_aplicacion":1001,"id_pago":10,"id_gasto":1,"estado":"borrador","total":"10,5","moneda":"USD","tipo":"01","serie":"F001","numero":"3","fecha_emision":"2026-03-10","id_archivo":501,"tercero_nombre_snapshot":"Grifos del Sur SAC"})"};
        f.responder(r);
        ComprobantesScreen *s = f.abrir(1280, 0);
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_vistas_plana"), {390, 700, 1280}, 820);
        f.modo(1);
        s->alternarGrupo(QStringLiteral("pago:10"));
        // The group was opened just before, which is what gives expense 2 a row to tick.
        s->toggleSeleccion(s->filas()->recordAt(filaDeGasto(s->filas(), 2)).item, true);
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_vistas_por_pago"), {390, 700, 1280}, 820);
        f.modo(4);
        // Replaces the whole set, so "pago:10" from the earlier picture is gone. Writing it
        // directly bypasses alternarGrupo, hence the explicit rebuild before the rows are read.
        s->model().pagosGrupoExpandidos = {QStringLiteral("__exp_sin__"), QStringLiteral("__exp_sin__::pago:10")};
        s->rebuild();
        // Confirms that the expediente form is active and that rows are open, since a picture of
        // folded groups would be saved without complaint.
        QVERIFY(s->filas()->porExpediente());
        QVERIFY(s->filas()->filasDeDatos() > 0);
        saveSnapshotsInThemes(s, QStringLiteral("comprobantes_vistas_por_expediente"), {390, 700, 1280}, 820);
    }
};

KORVAN_UI_TEST_MAIN(TstComprobantesVistas)

} // namespace tst_comprobantes_vistas

#include "tst_comprobantes_vistas.moc"
