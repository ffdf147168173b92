/*
 * Checks the list screen for issued documents as a user meets it: layout, texts, clicks, panels
 * and column widths, with real widgets over a fake HTTP service. ListFixture joins the service,
 * repositories and controller, and crear builds and shows the section at a given width. A load
 * fills the controller, the section follows it through its model, and the tests read the widgets
 * or click on them. Since the section updates through the event loop, a state is waited for with
 * the QTRY macros before the widgets that depend on it are read.
 */
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "facturacion_test_support.h"
#include "features/modules/facturacion/base/api/facturacion_contracts.h"
#include "features/modules/facturacion/base/domain/facturacion_sunat_vocabulario.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/ui/emitidos/emitidos_list_model.h"
#include "features/modules/facturacion/ui/emitidos/emitidos_list_section.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/operaciones/repositories/reenvio_service.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "routes/facturacion_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace tst_emitidos_list_ui {

using namespace std::chrono_literals;
using namespace test_routes;
using namespace test_support;

namespace {

// Builds a factura with all the fields the list columns use. The number is padded to 8 digits, so
// id 14 becomes F001-00000014, and the totals agree with each other: 100 + 18 = 118. The payment
// form is read as UTF-8 because tests pass "Crédito".
QJsonObject emitidoFila(qint64 id, const char *estado, const char *forma = "Contado")
{
    QJsonObject cliente{{"num_doc", "20100000001"}, {"razon_social", "Transportes Andinos SAC"}, {"tipo_doc", "6"}};
    return QJsonObject{{"id", id},
                       {"tipo_documento", "01"},
                       {"serie", "F001"},
                       {"correlativo", QString::number(id)},
                       {"numero_completo", QStringLiteral("F001-%1").arg(id, 8, 10, QLatin1Char('0'))},
                       {"fecha_emision", "2026-01-10"},
                       {"fecha_vencimiento", "2026-02-10"},
                       {"forma_pago", QString::fromUtf8(forma)},
                       {"sunat_status", QString::fromLatin1(estado)},
                       {"totales", QJsonObject{{"subtotal", 100}, {"igv", 18}, {"total", 118}}},
                       {"cliente", cliente}};
}

// Here the pagination is part of every reply. The total is given separately from the rows, so a
// test can announce more documents than it sends and so bring up the count label and the button
// for more.
QByteArray emitidosPagina(const QList<QJsonObject> &filas, int actual, int ultima, int total)
{
    QJsonArray items;
    for (const QJsonObject &f : filas)
        items.append(f);
    const QJsonObject meta{{"pagina_actual", actual}, {"ultima_pagina", ultima}, {"total", total}};
    return QJsonDocument(QJsonObject{{"items", items}, {"paginacion", meta}}).toJson(QJsonDocument::Compact);
}

// Holds what the section needs to live. The section is declared last and is therefore destroyed
// first, while the controller and repositories it refers to still exist. A new member that the
// section uses has to go above it.
struct ListFixture
{
    FakeService service;
    std::unique_ptr<facturacion_test::BillingClients> api = std::make_unique<facturacion_test::BillingClients>(
        service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("7"); });
    EmitidosRepository repository{api->comprobantes, std::make_unique<ReenvioService>(api->operaciones, api->comprobantes)};
    FacturacionRepository facturacion{api->comprobantes};
    std::unique_ptr<EmitidosController> controller = std::make_unique<EmitidosController>(repository);
    // The ids of the documents the section asked to open, in order. It takes the place of the
    // detail screen.
    QList<qint64> abiertos;
    std::unique_ptr<EmitidosListSection> section;

    // Builds the section and waits until its window is exposed, because geometry, visibility and
    // mouse clicks mean little before that. The width matters from the start, as it decides
    // between cards and table. The open callback captures this, so the fixture must stay where it
    // is.
    void crear(int width)
    {
        section = std::make_unique<EmitidosListSection>(EmitidosListSection::Deps{
            *controller, repository, facturacion, [this](const SunatDocumento &d) { abiertos << d.id; }});
        section->resize(width, 600);
        section->show();
        QVERIFY(QTest::qWaitForWindowExposed(section.get()));
    }
};

} // namespace

// Each test builds its own fixture and chooses whether the load comes before or after crear. Most
// load first, so the section has to show what the controller already holds and not just react to
// later signals.
class TstEmitidosListUi : public QObject
{
    Q_OBJECT
private slots:
    void layoutByWidth_data();
    void layoutByWidth();
    void cargarMasInBothLayouts_data();
    void cargarMasInBothLayouts();
    void pollingPassKeepsTheCurrentRow();
    void emptyAndErrorStates();
    void readingCutAtTheCeilingSaysSo();
    void cellTexts();
    void keyColumnsWhole_data();
    void keyColumnsWhole();
    void snapshots();
};

// The switch lies at 800 px of section width: 799 still shows cards, 800 is the first width with
// the table.
void TstEmitidosListUi::layoutByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cards");
    QTest::newRow("799 cards") << 799 << true;
    QTest::newRow("800 table") << 800 << false;
}

// Checks that the width picks the view and that both views lead to the same record. The service
// sends id 1 before id 2 with equal dates, so the higher number comes first and the click on the
// second row has to report id 1.
void TstEmitidosListUi::layoutByWidth()
{
    QFETCH(int, width);
    QFETCH(bool, cards);
    ListFixture f;
    f.service.on("GET", kFacturacionEmitidos,
                 FakeResponse::json(200, emitidosPagina({emitidoFila(1, "ACEPTADO"), emitidoFila(2, "RECHAZADO")}, 1,
                                                        1, 2)));
    runTask(f.controller->cargar());
    f.crear(width);
    QTRY_COMPARE(f.section->listState(), RecordListScreen::ListState::list);
    QCOMPARE(f.section->showingCards(), cards);
    // The model has one column more than the table shows, at either width. The card view draws
    // from that Card column, so both layouts can share the model and its rows.
    QCOMPARE(f.section->listModel()->columnCount(), EmitidosListModel::TableColumns + 1);
    QAbstractItemView *view = cards ? static_cast<QAbstractItemView *>(f.section->cardsView()) : f.section->table();
    QVERIFY(view->isVisible());
    // Rows keep the controller's order (newest number first); a tap opens the
    // row's detail in either layout.
    QCOMPARE(f.section->listModel()->recordAt(0).id, 2);
    // The column has to be one the visible view lays out, or visualRect would give no place to
    // click.
    const QModelIndex second = view->model()->index(1, cards ? int(EmitidosListModel::Card) : int(EmitidosListModel::Numero));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
    QCOMPARE(f.abiertos, QList<qint64>{1});
}

void TstEmitidosListUi::cargarMasInBothLayouts_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("cards") << 700;
    QTest::newRow("table") << 1200;
}

// The first page brings 2 of 3 rows and says that page 2 is the last. After the click the new row
// joins the others instead of replacing them, the label goes from "2 de 3" to "3 de 3", and the
// button disappears because no page is left.
void TstEmitidosListUi::cargarMasInBothLayouts()
{
    QFETCH(int, width);
    ListFixture f;
    f.service.on("GET", kFacturacionEmitidos,
                 QList<FakeResponse>{
                     FakeResponse::json(200, emitidosPagina({emitidoFila(3, "ACEPTADO"), emitidoFila(2, "ACEPTADO")}, 1,
                                                            2, 3)),
                     FakeResponse::json(200, emitidosPagina({emitidoFila(1, "ACEPTADO")}, 2, 2, 3))});
    runTask(f.controller->cargar());
    f.crear(width);
    QTRY_COMPARE(f.section->listState(), RecordListScreen::ListState::list);
    QCOMPARE(f.section->conteoLabel()->text(), QStringLiteral("2 de 3"));
    QVERIFY(f.section->cargarMasButton()->isVisible());
    QTest::mouseClick(f.section->cargarMasButton(), Qt::LeftButton);
    QTRY_COMPARE(f.section->listModel()->rowCount(), 3);
    QTRY_VERIFY(!f.controller->loadingMore());
    // The offset is 20 although only 2 rows were on screen. It follows from the page number and
    // the page size, (2 - 1) * 20, and not from the number of rows held.
    QCOMPARE(QUrlQuery(f.service.requestsTo("GET", kFacturacionEmitidos).last().query).queryItemValue("offset"),
             QStringLiteral("20"));
    QCOMPARE(f.section->conteoLabel()->text(), QStringLiteral("3 de 3"));
    QVERIFY(!f.section->cargarMasButton()->isVisible());
}

// A polling pass changes a row while the user has it selected. The model must report that as
// dataChanged: a reset would clear the current index of the table and a layout change could move
// it. The row order 9, 8, 7 puts the polled document in the middle, at row 1.
void TstEmitidosListUi::pollingPassKeepsTheCurrentRow()
{
    ManualTime time;
    ListFixture f;
    f.service.on("GET", kFacturacionEmitidos,
                 FakeResponse::json(200, emitidosPagina({emitidoFila(9, "ACEPTADO"), emitidoFila(8, "PENDIENTE"),
                                                         emitidoFila(7, "ACEPTADO")},
                                                        1, 1, 3)));
    const QString path = FacturacionContracts::documentById(FactDocumentType::factura, 8);
    const QByteArray pendiente = QJsonDocument(QJsonObject{{"ok", true}, {"data", emitidoFila(8, "PENDIENTE")}})
                                     .toJson(QJsonDocument::Compact);
    const QByteArray aceptado = QJsonDocument(QJsonObject{{"ok", true}, {"data", emitidoFila(8, "ACEPTADO")}})
                                    .toJson(QJsonDocument::Compact);
    // The first answer goes to the pass that starts with the load and leaves the row as it was.
    // The second waits for the pass the test triggers, after the spies are in place.
    f.service.on("GET", path, QList<FakeResponse>{FakeResponse::json(200, pendiente), FakeResponse::json(200, aceptado)});
    runTask(f.controller->cargar());
    f.crear(1200);
    QTRY_COMPARE(f.section->listState(), RecordListScreen::ListState::list);
    QTRY_COMPARE(f.service.requestsTo("GET", path).size(), 1);
    QTRY_VERIFY(!f.controller->actualizandoEstados());
    QTableView *table = f.section->table();
    table->setCurrentIndex(f.section->listModel()->index(1, EmitidosListModel::Numero));
    QSignalSpy resets(f.section->listModel(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(f.section->listModel(), &QAbstractItemModel::layoutChanged);
    QSignalSpy cambios(f.section->listModel(), &QAbstractItemModel::dataChanged);
    // The clock may move once the next pass is scheduled. Advancing before a timer is armed would
    // let the 4 s go by with nothing to fire.
    QTRY_VERIFY(time.timers.armedCount() > 0);
    time.advance(4s);
    QTRY_COMPARE(f.service.requestsTo("GET", path).size(), 2);
    QTRY_COMPARE(f.section->listModel()->data(f.section->listModel()->index(1, EmitidosListModel::Estado),
                                              EmitidosListModel::EstadoRole)
                     .toString(),
                 QStringLiteral("ACEPTADO"));
    QCOMPARE(resets.size(), 0);
    QCOMPARE(layouts.size(), 0);
    QVERIFY(cambios.size() >= 1);
    QCOMPARE(table->currentIndex().row(), 1);
    // Row 1 alone could be another document after a reordering, so the id behind the current index
    // is checked as well.
    QCOMPARE(table->currentIndex().data(RecordListModelBase::defaultIdRole).toLongLong(), 8);
}

// The four replies are used in order: an empty list, a failure, the reload by the retry button and
// a failed refresh. The same failure has two effects: with no rows it takes the whole panel, with
// rows it leaves the list in place and is visible only in the controller's error.
void TstEmitidosListUi::emptyAndErrorStates()
{
    ListFixture f;
    f.service.on("GET", kFacturacionEmitidos,
                 QList<FakeResponse>{FakeResponse::json(200, emitidosPagina({}, 1, 1, 0)),
                                     FakeResponse::json(500, "{\"detail\":\"caído\"}"),
                                     FakeResponse::json(200, emitidosPagina({emitidoFila(4, "ACEPTADO")}, 1, 1, 1)),
                                     FakeResponse::json(500, "{\"detail\":\"caído\"}")});
    runTask(f.controller->cargar());
    f.crear(1000);
    QTRY_VERIFY(f.section->estadoPanel());
    QCOMPARE(f.section->estadoPanel()->tituloMostrado(), QStringLiteral("Sin documentos emitidos"));
    QVERIFY(!f.section->conteoLabel()->isVisible());

    runTask(f.controller->cargar());
    // The panel from the empty list may still be there, or none at all for a moment, so each try
    // fetches it anew and checks that it exists before asking whether it shows an error.
    QTRY_VERIFY(f.section->estadoPanel() && f.section->estadoPanel()->esError());
    QCOMPARE(f.section->estadoPanel()->tituloMostrado(), QStringLiteral("No se pudieron cargar los emitidos"));
    // Its retry reloads from the first page.
    QTest::mouseClick(f.section->estadoPanel()->reintentar(), Qt::LeftButton);
    QTRY_COMPARE(f.section->listState(), RecordListScreen::ListState::list);
    QCOMPARE(f.section->listModel()->rowCount(), 1);

    // A failed refresh with rows keeps them and shows no panel.
    runTask(f.controller->cargar());
    QVERIFY(f.controller->error());
    QCOMPARE(f.section->listState(), RecordListScreen::ListState::list);
    QVERIFY(!f.section->estadoPanel());
    QCOMPARE(f.section->listModel()->rowCount(), 1);
}

// Every page holds facturas only while the list asks for boletas.
static void cargarSinBoletas(ListFixture &f, int width)
{
    // Has to be set before the load that it limits. With 4 pages of 3 rows the reading stops after
    // 12 of the announced 600 documents.
    f.controller->setLimitePaginasSinFilas(4);
    f.service.on("GET", kFacturacionEmitidos, [](const FakeRequest &r) {
        // Offset 60 gives page 60 / 20 + 1 = 4. The ids from 3n to 3n + 2 do not overlap between
        // pages: 3 to 5 on page 1, 6 to 8 on page 2.
        const int n = QUrlQuery(r.query).queryItemValue(QStringLiteral("offset")).toInt() / 20 + 1;
        return FakeResponse::json(200, emitidosPagina({emitidoFila(3 * n, "ACEPTADO"), emitidoFila(3 * n + 1, "ACEPTADO"),
                                                       emitidoFila(3 * n + 2, "ACEPTADO")},
                                                      n, 30, 600));
    });
    f.crear(width);
    DocumentoFiltros filtros;
    filtros.tipoDocumento = FactDocumentType::boleta;
    runTask(f.controller->actualizarFiltros(filtros));
}

// An empty result after a cut reading does not prove that no boleta exists, so the section shows a
// notice beside the "Sin resultados" panel. Its number is the rows examined, 4 * 3 = 12, not the
// rows found or the service's total.
void TstEmitidosListUi::readingCutAtTheCeilingSaysSo()
{
    ListFixture f;
    cargarSinBoletas(f, 1000);
    QCOMPARE(f.service.requestsTo("GET", kFacturacionEmitidos).size(), 4);
    QTRY_VERIFY(f.section->estadoPanel());
    QCOMPARE(f.section->estadoPanel()->tituloMostrado(), QStringLiteral("Sin resultados"));
    QVERIFY(f.section->avisoLimite()->isVisible());
    QCOMPARE(f.section->avisoLimite()->text(),
             QStringLiteral("Se muestran los resultados de los primeros 12 comprobantes que envió el servicio; puede haber más."));

    // A filter that finds rows on the first page is no cut list.
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, emitidosPagina({emitidoFila(4, "ACEPTADO")}, 1, 1, 1)));
    runTask(f.controller->actualizarFiltros(DocumentoFiltros{}));
    QTRY_COMPARE(f.section->listState(), RecordListScreen::ListState::list);
    QVERIFY(!f.section->avisoLimite()->isVisible());
}

// Covers the texts for a full row and for one with gaps. The document with id 6 is sent second but
// comes first in the list, so row 0 is the one with zero totals, no client and no payment form,
// and row 1 is the credit sale with detracción.
void TstEmitidosListUi::cellTexts()
{
    ListFixture f;
    QJsonObject credito = emitidoFila(5, "ACEPTADO", "Crédito");
    credito.insert("detraccion", QJsonObject{{"porcentaje", 12.5}, {"monto", 14.75}});
    QJsonObject cero = emitidoFila(6, "ACEPTADO");
    cero.insert("totales", QJsonObject{{"subtotal", 0}, {"igv", 0}, {"total", 0}});
    cero.remove("cliente");
    cero.insert("forma_pago", "");
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, emitidosPagina({credito, cero}, 1, 1, 2)));
    runTask(f.controller->cargar());
    f.crear(1200);
    QTRY_COMPARE(f.section->listModel()->rowCount(), 2);
    const EmitidosListModel *m = f.section->listModel();
    QCOMPARE(m->recordAt(0).id, 6);
    // A credit sale takes two lines, the form and the due date. Only the start of the second line
    // is compared, which leaves the date format out of this test.
    QCOMPARE(m->cellText(1, EmitidosListModel::Condicion).split('\n').size(), 2);
    QVERIFY(m->cellText(1, EmitidosListModel::Condicion).startsWith(QStringLiteral("Crédito\nVence ")));
    // The percentage is shown without decimals, and 12.5 rounds up to 13.
    QCOMPARE(m->cellText(1, EmitidosListModel::DetPorcentaje), QStringLiteral("13%"));
    QCOMPARE(m->cellText(1, EmitidosListModel::Detraccion), QStringLiteral("Detracción"));
    // A zero amount is drawn as a dash, the same as a missing one, so an empty cell and a zero
    // look alike in these columns.
    QCOMPARE(m->cellText(0, EmitidosListModel::Subtotal), QStringLiteral("—"));
    QCOMPARE(m->cellText(0, EmitidosListModel::Igv), QStringLiteral("—"));
    QCOMPARE(m->cellText(0, EmitidosListModel::Condicion), QStringLiteral("—"));
    QCOMPARE(m->cellText(0, EmitidosListModel::Expediente), QStringLiteral("Sin expediente"));
    QCOMPARE(m->cellText(0, EmitidosListModel::DetMonto), QStringLiteral("—"));
    QVERIFY(m->cellText(1, EmitidosListModel::Subtotal).contains(QStringLiteral("100.00")));
    QVERIFY(m->cellText(1, EmitidosListModel::Total).contains(QStringLiteral("118.00")));
}

// The first width is a 1280 px window less 320 px for the side bar, 960 px for the section. That
// is still a table, but too narrow for all columns in full, so the client column falls below 220
// px. At 2400 px it does not have to give way.
void TstEmitidosListUi::keyColumnsWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("clientCut");
    QTest::newRow("1280 with the side bar open") << 1280 - 320 << true;
    QTest::newRow("room for every column") << 2400 << false;
}

// The number, the total and the state show whole; the client is what narrows.
void TstEmitidosListUi::keyColumnsWhole()
{
    QFETCH(int, width);
    QFETCH(bool, clientCut);
    ListFixture f;
    // The longest contents a row is expected to show: a six-digit number, a total in the millions
    // and a long state. Its number is the higher one, so it sits in row 0, where the measurements
    // are taken.
    QJsonObject grande = emitidoFila(123456, "anulacion en proceso");
    grande.insert("totales", QJsonObject{{"subtotal", 1059322.03}, {"igv", 190677.97}, {"total", 1250000}});
    f.service.on("GET", kFacturacionEmitidos,
                 FakeResponse::json(200, emitidosPagina({grande, emitidoFila(2, "ACEPTADO")}, 1, 1, 2)));
    runTask(f.controller->cargar());
    f.crear(width);
    QTRY_COMPARE(f.section->listState(), RecordListScreen::ListState::list);
    QTableView *table = f.section->table();
    QAbstractItemModel *model = table->model();
    // A text cell's text shows uncut.
    const auto whole = [&](int column) {
        const QModelIndex index = model->index(0, column);
        // Inside the style sheet's 8 px padding and the style's text margin on each side.
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        // A font from the model may set just some properties, or be missing altogether. resolve
        // fills the rest from the table's font, so the text is measured as it is drawn.
        const QFontMetrics metrics(index.data(Qt::FontRole).value<QFont>().resolve(table->font()));
        const QString text = index.data().toString();
        return metrics.elidedText(text, Qt::ElideRight, table->columnWidth(column) - 16 - 2 * margin) == text;
    };
    QCOMPARE(model->index(0, EmitidosListModel::Numero).data().toString(), QStringLiteral("F001-00123456"));
    QVERIFY(whole(EmitidosListModel::Numero));
    QVERIFY(whole(EmitidosListModel::Total));
    // The state cell draws its 20 px icon, a 6 px gap and the label 8 px in from each side.
    const QString estado = etiquetaEstadoSunat(QStringLiteral("anulacion en proceso"));
    QCOMPARE(estado, QStringLiteral("Anulación en curso"));
    // Icon, gap and padding take 8 + 20 + 6 + 8 = 42 px, and the label comes on top. This cell is
    // measured by hand because its text is not drawn alone in the full width, as it is in the
    // others.
    QVERIFY(8 + 20 + 6 + QFontMetrics(table->font()).horizontalAdvance(estado) + 8 <=
            table->columnWidth(EmitidosListModel::Estado));
    QCOMPARE(table->columnWidth(EmitidosListModel::Cliente) < 220, clientCut);
}

// Writes images for a person to look at and compares nothing itself. Each theme gives six: a list
// with five different states at three widths, and the cut reading at three more. Widths under 800
// show the cards, the rest the table.
void TstEmitidosListUi::snapshots()
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("snapshots only when KORVAN_SNAPSHOT_DIR is set");
    for (bool dark : {false, true}) {
        useTheme(dark);
        for (int width : {760, 1280 - 320, 1280}) {
            ListFixture f;
            QJsonObject det = emitidoFila(12, "PENDIENTE", "Crédito");
            det.insert("detraccion", QJsonObject{{"porcentaje", 12}, {"monto", 14.16}});
            // Page 1 of 3 with a total of 60, so the footer appears with its count and the button
            // for more.
            f.service.on("GET", kFacturacionEmitidos,
                         FakeResponse::json(200, emitidosPagina({emitidoFila(14, "ACEPTADO"), emitidoFila(13, "RECHAZADO"),
                                                                 det, emitidoFila(11, "ANULADO"),
                                                                 emitidoFila(10, "anulacion en proceso")},
                                                                1, 3, 60)));
            runTask(f.controller->cargar());
            f.crear(width);
            QTRY_COMPARE(f.section->listState(), RecordListScreen::ListState::list);
            // A short real wait lets pending layout and painting finish before the picture is
            // taken.
            QTest::qWait(50);
            saveSnapshot(f.section.get(), QStringLiteral("emitidos_list_%1_%2").arg(width).arg(dark ? "dark" : "light"));
        }
        for (int width : {390, 700, 1280}) {
            ListFixture f;
            cargarSinBoletas(f, width);
            QTest::qWait(50);
            saveSnapshot(f.section.get(), QStringLiteral("emitidos_cortada_%1_%2").arg(width).arg(dark ? "dark" : "light"));
        }
    }
    // The theme is shared by the whole process, so it goes back to light for whatever runs
    // afterwards.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstEmitidosListUi)

} // namespace tst_emitidos_list_ui

#include "tst_emitidos_list_ui.moc"
