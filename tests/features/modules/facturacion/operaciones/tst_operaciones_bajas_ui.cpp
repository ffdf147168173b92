/*
 * Drives the widgets of the voids tab against a fake HTTP service and a manual clock: the two list
 * sections, the tab that joins them, the sheet that sends a void and the detail sheets. Canned
 * JSON goes through the real repository and controller, and the tests read the result from the
 * widgets, the recorded requests and the toast. Three fixtures build on each other's base: Fixture
 * loads a month, TabFixture adds the tab with its sheets replaced by recorders, and SheetFixture
 * adds manual timers and a toast window. The clock, timers and hosts are process-wide, so a
 * fixture installs them before use and removes them when it ends.
 */
#include "core/async/async.h"
#include "facturacion_test_support.h"
#include "core/formatting/app_format.h"
#include "core/time/clock.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_dar_baja_sheet.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_detalle_sheets.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_list_models.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_sections.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_tab.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_comunicacion_detalle_ui.h"
#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_tabla_kit.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "core/api/issue_once.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "register_test_support.h"
#include "register_ui_test_support.h"
#include "routes/facturacion_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/module_list_card.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSignalSpy>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QPointer>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <memory>

namespace tst_operaciones_bajas_ui {

using namespace test_routes;
using namespace test_support;

namespace {

// 2025-03-12 at noon in Lima.
const QDateTime kHoy(QDate(2025, 3, 12), QTime(17, 0), Qt::UTC);

// A month with one voucher of each situation: an eligible factura, one out of
// the window, one whose void waits in a pending RA, and an eligible boleta
// without an amount.
const char *const kFacturasMes =
    "{\"items\":["
    "{\"id\":45,\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"45\",\"numero_completo\":\"F001-45\","
    "\"fecha_emision\":\"2025-03-10\",\"sunat_status\":\"aceptado\",\"totales\":{\"total\":118},"
    "\"cliente\":{\"num_doc\":\"20100000001\",\"razon_social\":\"Molinos Vega SAC\"}},"
    "{\"id\":50,\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"00050\",\"numero_completo\":\"F001-50\","
    "\"fecha_emision\":\"2025-03-11\",\"sunat_status\":\"anulacion en proceso\",\"totales\":{\"total\":236},"
    "\"cliente\":{\"num_doc\":\"20100000002\",\"razon_social\":\"Agro Norte EIRL\"}},"
    "{\"id\":30,\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"30\",\"numero_completo\":\"F001-30\","
    "\"fecha_emision\":\"2025-03-01\",\"sunat_status\":\"aceptado\",\"totales\":{\"total\":59},"
    "\"cliente\":{\"num_doc\":\"20100000003\",\"razon_social\":\"Carga Sur SAC\",\"nombre_comercial\":\"CargaSur\"}}"
    "]}";
// Three days old on the fixed day and accepted, so it is eligible through the RC channel. The zero
// total is deliberate: the card shows a dash for it and the table a formatted zero.
const char *const kBoletasMes =
    "{\"items\":[{\"id\":7,\"tipo_documento\":\"03\",\"serie\":\"B001\",\"correlativo\":\"7\",\"numero_completo\":\"B001-7\","
    "\"fecha_emision\":\"2025-03-09\",\"sunat_status\":\"aceptado\",\"totales\":{\"total\":0},"
    "\"cliente\":{\"num_doc\":\"44556677\",\"razon_social\":\"Ana Quispe\"}}]}";
// The pending RA that covers F001-50, and a voiding summary answered with code 0.
const char *const kBajasMes =
    "{\"items\":[{\"id\":9,\"identifier\":\"RA-20250311-1\",\"sunat_status\":\"pendiente\",\"fecha_generacion\":\"2025-03-11\","
    "\"detalles\":[{\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"50\",\"motivo\":\"Duplicado\"}],"
    "\"sunat_description\":\"El documento tiene una observación 4287\"}]}";
// No document count is given, which the card must read as 0 comprobantes. The numeric code 0 is a
// real code and must not be taken for a missing one.
const char *const kResumenesMes =
    "{\"items\":[{\"id\":5,\"tipo\":\"anulacion\",\"identifier\":\"RC-20250309-2\",\"fecha_resumen\":\"2025-03-09\","
    "\"sunat_status\":\"aceptado\",\"sunat_code\":0}]}";

// The members are declared in order of dependence: the repository takes its clients from api, and
// the controller takes the repository. C++ destroys them in reverse, so none outlives what it
// refers to; keep that order when adding a member.
struct Fixture
{
    // Held by the fixture, while the rest of the program reaches it through the app-wide pointer
    // set in the constructor.
    ManualClock clock{kHoy};
    FakeService service;
    std::unique_ptr<facturacion_test::BillingClients> api = std::make_unique<facturacion_test::BillingClients>(
        service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("7"); });
    OperacionesRepository repository{api->operaciones, api->comprobantes, api->guias};
    OperacionesController controller{repository};
    // Collects what the sections ask to open, in order, so a test can check the effect of a click
    // without a real sheet.
    QStringList abiertos;

    Fixture()
    {
        // Must come before any load, since the void window is counted from the current day. With
        // the 12th as today, the factura of the 10th is inside the 7 days and the one of the 1st
        // is not.
        setAppClock(&clock);
        service.on("GET", kFacturacionBajas, FakeResponse::json(200, kBajasMes));
        service.on("GET", kFacturacionResumenes, FakeResponse::json(200, kResumenesMes));
        service.on("GET", kFacturacionFacturas, FakeResponse::json(200, kFacturasMes));
        service.on("GET", kFacturacionBoletas, FakeResponse::json(200, kBoletasMes));
        // The credit and debit notes answer with empty lists. The vouchers are then three facturas
        // and one boleta, the 4 rows the tests count.
        for (const QString &path : {kFacturacionNotasCredito, kFacturacionNotasDebito})
            service.on("GET", path, FakeResponse::json(200, "{\"items\":[]}"));
        // Selects the month the canned data belongs to instead of leaving the choice to the
        // controller.
        controller.setBajasPeriodo(2025, 3);
    }
    // The app-wide pointer must not survive the clock it points to, or the next test could read a
    // destroyed object.
    ~Fixture() { setAppClock(nullptr); }

    // Forces a full load and runs it to its end, so the controller's lists can be read right after
    // the call.
    void cargar() { runTask(controller.refreshBajas(true)); }

    // Builds the section from the controller's current list, once. Later changes of the controller
    // do not reach this view, so call cargar first. The callbacks capture the fixture, which must
    // outlive the returned section.
    std::unique_ptr<OperacionesBajasListSection> comunicaciones(int width)
    {
        // The refresh callback starts the task without waiting, because a widget's signal cannot
        // wait for a coroutine.
        auto s = std::make_unique<OperacionesBajasListSection>(OperacionesBajasListSection::Acciones{
            [this](bool force, bool silent) { startDetached(controller.refreshBajas(force, silent), QStringLiteral("[test]")); },
            [this](const OperacionAnulacionItem &i) { abiertos << i.tituloListado(); }});
        s->setDatos({.items = controller.anulacionesUnificadas()});
        mostrar(s.get(), width);
        return s;
    }

    // The order of the callbacks is the order of the fields in Acciones: open a row, refresh the
    // tab, ask whether a void can be continued, retry the vouchers. The third asks the
    // controller's RA index at the time of the call, so it follows later loads.
    OperacionesBajasComprobantesSection::Acciones accionesCandidatos()
    {
        return {[this](const OperacionesBajaComprobante &f) { abiertos << f.documento.numeroCompleto; },
                [this](bool force, bool silent) { startDetached(controller.refreshBajas(force, silent), QStringLiteral("[test]")); },
                [this](const OperacionesBajaComprobante &f) {
                    return OperacionesBajaReglas::puedeContinuarAnulacion(f, controller.indiceBajasRa());
                },
                [this] { startDetached(controller.refreshComprobantesBajas(true), QStringLiteral("[test]")); }};
    }

    // Takes rows, loading flag and error together, so the view gets one consistent state. Leaving
    // out the error here would hide a failed load behind the old rows.
    OperacionesBajasComprobantesSection::Datos datosCandidatos() const
    {
        return {.filas = controller.comprobantesBajas(),
                .cargando = controller.loadingComprobantesBajas(),
                .error = controller.errorComprobantesBajas()};
    }

    // Unlike comunicaciones, this view follows the controller: each changed signal hands it fresh
    // data. The retry test needs this, since its rows must grow after the click.
    std::unique_ptr<OperacionesBajasComprobantesSection> candidatos(int width)
    {
        auto s = std::make_unique<OperacionesBajasComprobantesSection>(accionesCandidatos());
        // The view itself is the context object of the connection, so Qt drops the connection when
        // the view is destroyed and the raw pointer in the lambda is not used after that.
        QObject::connect(&controller, &OperacionesController::changed, s.get(),
                         [this, view = s.get()] { view->setDatos(datosCandidatos()); });
        // The signal has already passed if the load came first, so the first state must be set by
        // hand.
        s->setDatos(datosCandidatos());
        mostrar(s.get(), width);
        return s;
    }

    // Returns void because QVERIFY leaves the function with a bare return. A failure here is
    // recorded but ends just this helper; the calling test goes on to its next line.
    static void mostrar(QWidget *w, int width)
    {
        w->resize(width, 640);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
};

// Compares the whole display text and returns the first match, or -1 when there is none. The
// caller has to check for -1 before using the row.
int filaDe(const QAbstractItemModel *model, int column, const QString &texto)
{
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, column).data().toString() == texto)
            return r;
    return -1;
}

// Scrolls first, because the rectangle of a row outside the viewport would put the click where the
// view does not get it. The click goes to the viewport, which is the widget that receives mouse
// events in an item view.
void tocar(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

} // namespace

// The order of the slots is the order of the run, but no test needs the result of an earlier one:
// each builds its own fixture or widget.
class TstOperacionesBajasUi : public QObject
{
    Q_OBJECT
private slots:
    void comunicacionesPorAncho_data();
    void comunicacionesPorAncho();
    void comunicacionesTextos();
    void comunicacionesVacias_data();
    void comunicacionesVacias();
    void candidatosPorAncho_data();
    void candidatosPorAncho();
    void candidatosTextos();
    void candidatosVacios_data();
    void candidatosVacios();
    void errorSobreFilasReintentaSoloComprobantes();
    void errorSinFilas();
    void teclaRefrescarRecargaLaPestana();
    void detalleShellAlturas_data();
    void detalleShellAlturas();
    void detalleKit();
    void snapshots();
    void tabBusquedaYFiltros_data();
    void tabBusquedaYFiltros();
    void tabVistasYErrores();
    void tabAvisoDeCorte_data();
    void tabAvisoDeCorte();
    void tabToques();
    void tabPeriodo();
    void darBajaResultado_data();
    void darBajaResultado();
    void darBajaValidacionYDobleEnvio();
    void darBajaEsperasDelEstado();
    void darBajaUnaVez_data();
    void darBajaUnaVez();
    void darBajaRechazoEn2xx_data();
    void darBajaRechazoEn2xx();
    void detalleUnaAccion_data();
    void detalleUnaAccion();
    void detalleEnvioIncierto();
    void darBajaPieEntero_data();
    void darBajaPieEntero();
    void snapshotsPestanaYHojas();
};

// The two widths sit on either side of the breakpoint: 799 still shows cards and 800 is the first
// width with the table.
void TstOperacionesBajasUi::comunicacionesPorAncho_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cards");
    QTest::newRow("799 cards") << 799 << true;
    QTest::newRow("800 table") << 800 << false;
}

void TstOperacionesBajasUi::comunicacionesPorAncho()
{
    QFETCH(int, width);
    QFETCH(bool, cards);
    Fixture f;
    f.cargar();
    auto s = f.comunicaciones(width);
    QCOMPARE(s->listState(), RecordListScreen::ListState::list);
    QCOMPARE(s->showingCards(), cards);
    // The two views have different classes, and the casts to their common base let the same click
    // helper serve both.
    QAbstractItemView *view = cards ? static_cast<QAbstractItemView *>(s->cardsView()) : s->table();
    QVERIFY(view->isVisible());
    // Newest first: the RA of the 11th before the RC of the 9th; any row opens.
    const auto *m = s->listModel();
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->recordAt(0).tituloListado(), QStringLiteral("RA-20250311-1"));
    // The cards show one column and the table several, so the click must aim at a column the
    // current view displays. A hidden column has an empty rectangle and the click would miss.
    tocar(view, m->index(1, cards ? int(OperacionesBajasListModel::Card) : int(OperacionesBajasListModel::Docs)));
    QCOMPARE(f.abiertos, QStringList{QStringLiteral("RC-20250309-2")});
    // The table never gets narrower than its columns: it scrolls sideways.
    if (!cards)
        QCOMPARE(s->table()->horizontalHeader()->length(), operacionesDataTableMinWidth());
}

// Row 0 is the RA of the 11th and row 1 the RC of the 9th. The texts are read from the model, so
// the wide table width does not matter for the card texts checked here.
void TstOperacionesBajasUi::comunicacionesTextos()
{
    Fixture f;
    f.cargar();
    auto s = f.comunicaciones(1200);
    const OperacionesBajasListModel *m = s->listModel();
    using M = OperacionesBajasListModel;
    // The RA: one line read, no SUNAT code, an observation digested.
    QCOMPARE(m->cellText(0, M::Docs), QStringLiteral("1"));
    QCOMPARE(m->cellText(0, M::Codigo), QStringLiteral("—"));
    QCOMPARE(m->cellText(0, M::Tipo), QStringLiteral("Com. baja"));
    const QString observacion = m->cellText(0, M::Observacion);
    // Compared with the shared digest function first and then by its start, so the test notices
    // both a model that skips the digest and a digest that loses the code. The code 4287 stood at
    // the end of the raw text and moves to the front.
    QCOMPARE(observacion, resumenObservacionSunat(QStringLiteral("El documento tiene una observación 4287")));
    QVERIFY(observacion.startsWith(QStringLiteral("SUNAT 4287")));
    // The key joins the id and the identifier, 9 and RA-20250311-1 here. A list can use such a key
    // to find the same record again after a reload, when its row may have changed.
    QCOMPARE(m->index(0, M::Identificador).data(M::ClaveRole).toString(), QStringLiteral("baja-com-9-RA-20250311-1"));
    const QModelIndex raCard = m->index(0, M::Card);
    QCOMPARE(raCard.data().toString(), QStringLiteral("Com. baja · RA-20250311-1"));
    QCOMPARE(raCard.data(ModuleDataMasterListDelegate::LeadingIconRole).toString(), QStringLiteral("gavel_outlined"));
    // The lines are read with value() instead of an index, so a missing line gives an empty string
    // and a failed comparison rather than an assert that stops the run.
    const QStringList raLineas = raCard.data(ModuleDataMasterListDelegate::BelowTitleRole).toStringList();
    QCOMPARE(raLineas.value(0), QStringLiteral("1 comprobante"));
    QVERIFY2(raLineas.value(1).endsWith(QStringLiteral(" · RA")), qPrintable(raLineas.value(1)));
    // The RC: its code 0 is a code; no count reported reads 0 comprobantes.
    const QModelIndex rcCard = m->index(1, M::Card);
    QCOMPARE(rcCard.data(ModuleDataMasterListDelegate::LeadingIconRole).toString(), QStringLiteral("summarize_outlined"));
    const QStringList rcLineas = rcCard.data(ModuleDataMasterListDelegate::BelowTitleRole).toStringList();
    QCOMPARE(rcLineas.value(0), QStringLiteral("0 comprobantes"));
    QVERIFY2(rcLineas.value(1).endsWith(QStringLiteral(" · Cód. 0")), qPrintable(rcLineas.value(1)));
    // The same zero as on the card: the table prints "0", whereas the RA without a code prints a
    // dash.
    QCOMPARE(m->cellText(1, M::Codigo), QStringLiteral("0"));
    QCOMPARE(m->cellText(0, M::Estado), QStringLiteral("pendiente"));
    QCOMPARE(m->index(1, M::Card).data(M::EstadoRole).toString(), QStringLiteral("aceptado"));
    QCOMPARE(m->cellText(1, M::Tipo), QStringLiteral("Anulación"));
}

// An empty title in a row means the banner must hide its title label. The loading row has neither
// text, because its test ends before any banner is read.
void TstOperacionesBajasUi::comunicacionesVacias_data()
{
    QTest::addColumn<bool>("filtros");
    QTest::addColumn<bool>("cargando");
    QTest::addColumn<bool>("positivo");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("empty period") << false << false << true << QStringLiteral("Sin anulaciones en el periodo")
                                  << QStringLiteral("No hay comunicaciones RA ni RC de anulación en este mes.");
    QTest::newRow("search or filter") << true << false << false << QString()
                                      << QStringLiteral("Ninguna anulación coincide con la búsqueda o los filtros KPI.");
    QTest::newRow("first load") << false << true << false << QString() << QString();
}

void TstOperacionesBajasUi::comunicacionesVacias()
{
    QFETCH(bool, filtros);
    QFETCH(bool, cargando);
    QFETCH(bool, positivo);
    QFETCH(QString, titulo);
    QFETCH(QString, mensaje);
    // The actions are left empty, which is enough here because the test does not click, refresh or
    // open anything.
    OperacionesBajasListSection s({});
    s.setDatos({.filtrosActivos = filtros, .cargando = cargando});
    Fixture::mostrar(&s, 900);
    // While loading there is no empty banner to check, so the test stops once the state is right.
    // An empty list in the middle of a load must not claim that the month has no voids.
    if (cargando) {
        QCOMPARE(s.listState(), RecordListScreen::ListState::loading);
        return;
    }
    QCOMPARE(s.listState(), RecordListScreen::ListState::empty);
    ModuloAlDiaBanner *banner = s.emptyBanner();
    QVERIFY(banner && banner->isVisible());
    // The positive look is for a month that really has nothing to void. A list emptied by a search
    // or filter says nothing about the month, so it must stay neutral.
    QCOMPARE(banner->positivo(), positivo);
    QCOMPARE(banner->tituloLabel()->isVisible(), !titulo.isEmpty());
    if (!titulo.isEmpty())
        QCOMPARE(banner->tituloLabel()->text(), titulo);
    QCOMPARE(banner->mensajeLabel()->text(), mensaje);
}

void TstOperacionesBajasUi::candidatosPorAncho_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cards");
    QTest::newRow("799 cards") << 799 << true;
    QTest::newRow("800 table") << 800 << false;
}

// Checks the same breakpoint as the communications list and then clicks the four vouchers, one
// after another, to see which ones the section lets open.
void TstOperacionesBajasUi::candidatosPorAncho()
{
    QFETCH(int, width);
    QFETCH(bool, cards);
    Fixture f;
    f.cargar();
    auto s = f.candidatos(width);
    QCOMPARE(s->listState(), RecordListScreen::ListState::list);
    QCOMPARE(s->showingCards(), cards);
    using M = OperacionesBajasComprobantesModel;
    const M *m = s->listModel();
    QCOMPARE(m->rowCount(), 4);
    QAbstractItemView *view = cards ? static_cast<QAbstractItemView *>(s->cardsView()) : s->table();
    // Picks the column that the current view really shows, as the click would otherwise have no
    // rectangle to land on.
    const int column = cards ? int(M::Card) : int(M::Cliente);
    // Eligible, and pending in an RA, open; out of the window does nothing.
    const QStringList orden{QStringLiteral("F001-30"), QStringLiteral("F001-50"), QStringLiteral("B001-7"),
                            QStringLiteral("F001-45")};
    for (const QString &numero : orden)
        tocar(view, m->index(filaDe(m, M::Numero, numero), column));
    // Four clicks leave three entries. F001-30 was clicked first and is absent, so the list also
    // shows that an ignored click does not block the following ones.
    QCOMPARE(f.abiertos, (QStringList{QStringLiteral("F001-50"), QStringLiteral("B001-7"), QStringLiteral("F001-45")}));
}

// Reads each voucher's texts from the model, one voucher per situation. Rows are found by number
// and not by position, so the order of the list can change without breaking the test.
void TstOperacionesBajasUi::candidatosTextos()
{
    Fixture f;
    f.cargar();
    auto s = f.candidatos(1300);
    using M = OperacionesBajasComprobantesModel;
    using D = ModuleDataMasterListDelegate;
    const M *m = s->listModel();
    const int elegible = filaDe(m, M::Numero, QStringLiteral("F001-45"));
    const int curso = filaDe(m, M::Numero, QStringLiteral("F001-50"));
    const int fuera = filaDe(m, M::Numero, QStringLiteral("F001-30"));
    const int boleta = filaDe(m, M::Numero, QStringLiteral("B001-7"));
    // filaDe answers -1 for a missing voucher, and the checks below would then read an invalid
    // index and report confusing texts.
    QVERIFY(elegible >= 0 && curso >= 0 && fuera >= 0 && boleta >= 0);

    // Returns the chip labels without the first one, which these checks leave aside. On an empty
    // list mid(1) is empty too, so a card that lost its chips fails the comparison instead of
    // crashing.
    const auto chips = [m](int row) {
        QStringList labels;
        for (const QVariant &c : m->index(row, M::Card).data(D::ChipsRole).toList())
            labels << c.toMap().value(QStringLiteral("label")).toString();
        return labels.mid(1);
    };
    // The reason line under a card. It is empty when the voucher can be voided or when its void is
    // already under way.
    const auto nota = [m](int row) { return m->index(row, M::Card).data(D::NoteRole).toString(); };
    const auto meta = [m](int row) { return m->index(row, M::Card).data(D::TitleMetaRole).toString(); };
    // Eligible: the channel chip, no reason, "Dar de baja" on an active chevron.
    QCOMPARE(chips(elegible), QStringList{QStringLiteral("RA")});
    QCOMPARE(chips(boleta), QStringList{QStringLiteral("RC")});
    QCOMPARE(nota(elegible), QString());
    QCOMPARE(m->index(elegible, M::Abrir).data(Qt::ToolTipRole).toString(), QStringLiteral("Dar de baja"));
    QCOMPARE(m->cellText(elegible, M::Elegibilidad), QStringLiteral("Elegible"));
    // Being voided: "De baja" under its amount, no reason, continuable through its RA.
    QVERIFY2(meta(curso).endsWith(QStringLiteral(" · De baja")), qPrintable(meta(curso)));
    QCOMPARE(nota(curso), QString());
    // Finding the RA depends on matching numbers written in two ways: the voucher has the
    // correlative "00050" and the RA's detail line has "50". Comparing them as plain text would
    // lose the link.
    QVERIFY(m->puedeContinuar(curso));
    QCOMPARE(m->cellText(curso, M::Elegibilidad), QStringLiteral("RA pendiente"));
    // Out of the window: the short reason, an inert "Continuar RA" chevron.
    QCOMPARE(nota(fuera), QStringLiteral("Fuera de plazo"));
    QVERIFY(!m->puedeContinuar(fuera));
    QCOMPARE(m->index(fuera, M::Abrir).data(Qt::ToolTipRole).toString(), QStringLiteral("Continuar RA"));
    // The tooltip carries the full reason while the card has room for the short one. Issued on the
    // 1st and read on the 12th, the factura is 11 days old, beyond the 7 allowed.
    QCOMPARE(m->index(fuera, M::Elegibilidad).data(Qt::ToolTipRole).toString(),
             QStringLiteral("F001-30: fuera del plazo de 7 días calendario."));
    // The trade name "CargaSur" is preferred to the legal name "Carga Sur SAC" when the client has
    // one.
    QCOMPARE(m->cellText(fuera, M::Cliente), QStringLiteral("CargaSur"));
    // No amount: "—" on the card, the formatted zero in the table.
    QCOMPARE(meta(boleta), QStringLiteral("—"));
    QCOMPARE(m->cellText(boleta, M::Total), formatAppCurrency(Decimal(), QStringLiteral("PEN")));
    QCOMPARE(m->index(boleta, M::Card).data(D::LeadingIconRole).toString(), QStringLiteral("receipt_outlined"));
    // The key puts the type code before the number, 01:45, since two vouchers of different types
    // may share a number.
    QCOMPARE(m->index(elegible, M::Numero).data(M::ClaveRole).toString(), QStringLiteral("baja-cpe-01:45"));
}

// An empty month gives a positive banner with a title. A search or filter without matches gives a
// neutral one without it, so the two columns go together.
void TstOperacionesBajasUi::candidatosVacios_data()
{
    QTest::addColumn<bool>("filtros");
    QTest::addColumn<bool>("positivo");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("empty period") << false << true << QStringLiteral("No hay facturas, boletas, NC ni ND emitidos en este mes.");
    QTest::newRow("search or filter") << true << false
                                      << QStringLiteral("Ningún comprobante coincide con la búsqueda o los filtros KPI.");
}

void TstOperacionesBajasUi::candidatosVacios()
{
    QFETCH(bool, filtros);
    QFETCH(bool, positivo);
    QFETCH(QString, mensaje);
    OperacionesBajasComprobantesSection s({});
    s.setDatos({.filtrosActivos = filtros});
    Fixture::mostrar(&s, 900);
    QCOMPARE(s.listState(), RecordListScreen::ListState::empty);
    QVERIFY(s.emptyBanner());
    QCOMPARE(s.emptyBanner()->positivo(), positivo);
    QCOMPARE(s.emptyBanner()->mensajeLabel()->text(), mensaje);
    // The title label shows exactly when the banner is positive, so the same column serves both
    // checks.
    QCOMPARE(s.emptyBanner()->tituloLabel()->isVisible(), positivo);
    QVERIFY(!s.errorBanner()->isVisible());
}

// Covers a partial failure: one of the voucher lists fails while the others arrive. The rows that
// did arrive must stay usable, and the retry must not reload the communications as well.
void TstOperacionesBajasUi::errorSobreFilasReintentaSoloComprobantes()
{
    Fixture f;
    f.cargar();
    auto s = f.candidatos(900);
    // A reload in which the boletas fail: the facturas stay, the error floats over them.
    f.service.on("GET", kFacturacionBoletas, QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"caído\"}"),
                                                      FakeResponse::json(200, kBoletasMes)});
    // The two queued answers are used in turn: this reload takes the 500, and the click on the
    // retry button below takes the 200.
    runTask(f.controller.refreshComprobantesBajas(true));
    QCOMPARE(s->listState(), RecordListScreen::ListState::error);
    // Three facturas remain and the boleta is gone, because its list is the one that failed.
    QCOMPARE(s->listModel()->rowCount(), 3);
    QVERIFY(s->table()->isVisible());
    QVERIFY(s->errorBanner()->isVisible());
    QCOMPARE(s->errorBanner()->parentWidget(), s->listArea());
    // The banner is a child of the list area placed at a fixed offset, so it lies over the rows
    // and does not push them down.
    QCOMPARE(s->errorBanner()->geometry().topLeft(), QPoint(16, 8));
    QVERIFY(s->errorBannerText()->text().contains(QStringLiteral("No se pudieron cargar")));

    // The counts are taken after the failed reload and before the click, so the difference below
    // belongs to the retry alone.
    const qsizetype bajasAntes = f.service.requestsTo("GET", kFacturacionBajas).size();
    const qsizetype boletasAntes = f.service.requestsTo("GET", kFacturacionBoletas).size();
    auto *reintentar = s->errorBanner()->findChild<QPushButton *>(QStringLiteral("recordListBannerRetry"));
    QVERIFY(reintentar);
    QTest::mouseClick(reintentar, Qt::LeftButton);
    // The click starts a task that is not awaited, so the fourth row has to be polled for. It
    // appears because the view is connected to the controller.
    QTRY_COMPARE(s->listModel()->rowCount(), 4);
    QCOMPARE(s->listState(), RecordListScreen::ListState::list);
    QVERIFY(!s->errorBanner()->isVisible());
    // One more request for the boletas and none for the communications: that is what separates
    // this button from the refresh key.
    QCOMPARE(f.service.requestsTo("GET", kFacturacionBoletas).size(), boletasAntes + 1);
    QCOMPARE(f.service.requestsTo("GET", kFacturacionBajas).size(), bajasAntes);
}

// Sets loading and error together on purpose. The error must win, otherwise a retry that hangs
// would hide the reason behind a spinner.
void TstOperacionesBajasUi::errorSinFilas()
{
    // Even while a load runs, an error over no rows shows the error, never the spinner.
    OperacionesBajasComprobantesSection s({});
    s.setDatos({.cargando = true, .error = QStringLiteral("Sin conexión con el servicio.")});
    Fixture::mostrar(&s, 900);
    QCOMPARE(s.listState(), RecordListScreen::ListState::error);
    QVERIFY(s.errorPage()->isVisible());
    QVERIFY(s.errorBanner()->isVisible());
    QCOMPARE(s.errorBannerText()->text(), QStringLiteral("Sin conexión con el servicio."));
    // Besides the red banner there is a neutral one on the error page. It must not be positive,
    // because nothing is known about the month.
    auto *neutro = s.errorPage()->findChild<ModuloAlDiaBanner *>();
    QVERIFY(neutro && !neutro->positivo());
    QCOMPARE(neutro->mensajeLabel()->text(), QStringLiteral("No se pudo obtener el listado de comprobantes."));
    QVERIFY(!neutro->tituloLabel()->isVisible());
}

// Logs the calls of both sections into one list, so the final comparison checks which callback
// ran, with which flags and in which order.
void TstOperacionesBajasUi::teclaRefrescarRecargaLaPestana()
{
    // The refresh key reloads the whole tab; only "Reintentar" reloads the vouchers alone.
    QStringList llamadas;
    // Writes the flags as 1 or 0, so "refrescar 1 0" means a forced refresh that is not silent:
    // the user pressed a key and should see it work.
    const auto refrescar = [&llamadas](bool force, bool silent) {
        llamadas << QStringLiteral("refrescar %1 %2").arg(force).arg(silent);
    };
    // A key press reaches a shortcut only in the active window, so the helper activates the window
    // and waits for it before it gives the focus to the table.
    const auto pulsarF5 = [](QWidget *window, QWidget *focus) {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F5);
    };
    OperacionesBajasListSection comunicaciones({.refrescar = refrescar});
    // One row is enough to make the section show its table, which then can take the focus for the
    // key press.
    comunicaciones.setDatos({.items = {OperacionAnulacionItem::ra(OperacionBaja{.id = 3})}});
    Fixture::mostrar(&comunicaciones, 900);
    pulsarF5(&comunicaciones, comunicaciones.table());
    // Hidden so that the second window can become the active one without this one competing for
    // the focus.
    comunicaciones.hide();
    OperacionesBajasComprobantesSection candidatos(
        {.refrescar = refrescar, .reintentar = [&llamadas] { llamadas << QStringLiteral("reintentar"); }});
    OperacionesBajaComprobante fila;
    fila.documento.id = 1;
    // A row and an error at once bring up the banner over the list, and with it the retry button
    // that is clicked last.
    candidatos.setDatos({.filas = {fila}, .error = QStringLiteral("Sin conexión.")});
    Fixture::mostrar(&candidatos, 900);
    pulsarF5(&candidatos, candidatos.table());
    QTest::mouseClick(candidatos.errorBanner()->findChild<QPushButton *>(QStringLiteral("recordListBannerRetry")),
                      Qt::LeftButton);
    QCOMPARE(llamadas, (QStringList{QStringLiteral("refrescar 1 0"), QStringLiteral("refrescar 1 0"),
                                    QStringLiteral("reintentar")}));
}

// Each row gives the height available to the shell and the largest height its scroll area may
// take. The upper bound is 92 % in the cases it decides: 460 of 500 and 138 of 150. At 200 with a
// footer the floor of 160 applies, which is below the 184 that bound would give; at 150 the bound
// falls under 160 and wins.
void TstOperacionesBajasUi::detalleShellAlturas_data()
{
    QTest::addColumn<int>("alto");
    QTest::addColumn<bool>("pie");
    QTest::addColumn<int>("maximo");
    QTest::newRow("500 with a footer") << 500 << true << 384;
    QTest::newRow("500 without, the upper bound") << 500 << false << 460;
    QTest::newRow("200 with a footer, the floor") << 200 << true << 160;
    QTest::newRow("150, the floor gives way") << 150 << true << 138;
}

void TstOperacionesBajasUi::detalleShellAlturas()
{
    QFETCH(int, alto);
    QFETCH(bool, pie);
    QFETCH(int, maximo);
    OperacionesComunicacionDetalleShell shell({new QLabel(QStringLiteral("cuerpo"))}, pie ? new QPushButton("Cerrar") : nullptr,
                                              false);
    // The available height is given as the shell's maximum before it is shown, so the limit of the
    // scroll area can be read once the window is exposed.
    shell.setMaximumHeight(alto);
    shell.resize(420, alto);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QCOMPARE(shell.scrollArea()->maximumHeight(), maximo);
    QVERIFY(!shell.progreso()->isVisible());
    // The progress bar starts hidden and follows this call. Its height of 2 px keeps it a thin
    // line above the content.
    shell.setCargando(true);
    QVERIFY(shell.progreso()->isVisible());
    QCOMPARE(shell.progreso()->height(), 2);
}

// Checks the small builders that the detail sheets are made of, without a sheet around them. The
// widgets get `host` as parent, which is never shown, so texts, names and margins are read without
// a window.
void TstOperacionesBajasUi::detalleKit()
{
    QWidget host;
    // Without cards the section says why, by count and loading.
    const auto linea = [&host](qint64 cantidad, bool cargando) {
        QWidget *section = operacionesComprobantesAnuladosSection(cantidad, {}, &host, QStringLiteral("Sin documentos."),
                                                                  cargando, QStringLiteral("Comprobantes"));
        // The line may be absent, and then the lambda returns an empty text, so the comparison
        // fails with a readable message instead of a null dereference.
        auto *texto = section->findChild<FinanzasClampedText *>(QStringLiteral("operacionesComprobantesAnuladosLinea"));
        const QString t = texto ? texto->text() : QString();
        delete section;
        return t;
    };
    // The three cases split by count and loading: 0 documents gives the caller's own text, some
    // documents while loading says how many are coming, and some documents with no cards after
    // loading means that the detail could not be listed.
    QCOMPARE(linea(0, false), QStringLiteral("Sin documentos."));
    QCOMPARE(linea(3, true), QStringLiteral("Cargando 3 documento(s)…"));
    QCOMPARE(linea(2, false), QStringLiteral("No se pudo listar el detalle. Reintentá."));
    // Blank and missing dates look the same to the user, a dash, and must not reach the date
    // formatter as if they were dates.
    QCOMPARE(operacionesComunicacionFecha(QStringLiteral("   ")), QStringLiteral("—"));
    QCOMPARE(operacionesComunicacionFecha(std::nullopt), QStringLiteral("—"));
    QCOMPARE(bajaDocTipoAvatar(&host, std::nullopt)->accessibleName(), QStringLiteral("?"));
    QCOMPARE(bajaDocTipoAvatar(&host, FactDocumentType::notaCredito)->accessibleName(), QStringLiteral("NC"));
    // A card without rows has no divider.
    QFrame *sola = operacionesComprobanteAnuladoCardShell({}, &host, new QLabel(QStringLiteral("F001-45")));
    QVERIFY(!sola->findChild<QFrame *>(QStringLiteral("operacionesComprobanteAnuladoDivider")));
    QFrame *conFilas = operacionesComprobanteAnuladoCardShell(
        {operacionesComunicacionDetalleFila(&host, QStringLiteral("Total"), QStringLiteral("S/ 118.00"))}, &host,
        new QLabel(QStringLiteral("F001-45")));
    QVERIFY(conFilas->findChild<QFrame *>(QStringLiteral("operacionesComprobanteAnuladoDivider")));
    // The meta row is followed by 6 px, or 8 when it wraps freely.
    QCOMPARE(operacionesComunicacionMetaRow(&host, QStringLiteral("Estado"), QStringLiteral("x"))->layout()->contentsMargins().bottom(), 6);
    // The last argument turns on free wrapping, which needs the larger gap so that a long text
    // does not run into the next row.
    QCOMPARE(operacionesComunicacionMetaRow(&host, QStringLiteral("Motivo"), QStringLiteral("x"), false, true)
                 ->layout()
                 ->contentsMargins()
                 .bottom(),
             8);
}

// Saves pictures of the sections and the detail shell and compares no values itself. Each theme
// has its own files, named by width and theme so that no pass overwrites another.
void TstOperacionesBajasUi::snapshots()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Built inside the loop, after the theme is set, so each pass creates its widgets under
        // the theme it is meant to show.
        Fixture f;
        f.cargar();
        // 390 and 700 give cards, 960 and 1280 give the table, since the layout changes at 800.
        for (const int width : {390, 700, 960, 1280}) {
            const QString ancho = QString::number(width);
            auto com = f.comunicaciones(width);
            saveSnapshot(com.get(), QStringLiteral("operaciones_bajas_comunicaciones_%1_%2").arg(ancho, tema));
            auto cand = f.candidatos(width);
            saveSnapshot(cand.get(), QStringLiteral("operaciones_bajas_candidatos_%1_%2").arg(ancho, tema));
        }
        OperacionesBajasComprobantesSection error({});
        error.setDatos({.error = QStringLiteral("No se pudieron cargar: boletas.")});
        Fixture::mostrar(&error, 900);
        saveSnapshot(&error, QStringLiteral("operaciones_bajas_candidatos_error_%1").arg(tema));

        // Parent for the detail rows below. It is declared inside the loop body, so each theme
        // gets new rows.
        QWidget host;
        QWidget *header = new QLabel(QStringLiteral("F001-45"));
        QList<QWidget *> hijos{
            operacionesComunicacionTipoChip(&host, QStringLiteral("gavel_outlined"), QStringLiteral("Comunicación de baja (RA)")),
            static_cast<QWidget *>(operacionesComunicacionAceptadaBanner(QStringLiteral("SUNAT aceptó la comunicación."),
                                                                         QStringLiteral("Aceptada"))),
            operacionesComunicacionMetaRow(&host, QStringLiteral("Identificador"), QStringLiteral("RA-20250311-1"), true),
            operacionesComunicacionMetaRow(&host, QStringLiteral("Fecha"), operacionesComunicacionFecha(QStringLiteral("2025-03-11"))),
            operacionesComprobantesAnuladosSection(
                1,
                {operacionesComprobanteAnuladoCardShell(
                    {operacionesComunicacionDetalleFila(&host, QStringLiteral("Motivo"), QStringLiteral("Duplicado"), false, true)},
                    &host, header)},
                &host, QStringLiteral("Sin documentos."), false, QStringLiteral("Comprobantes anulados"))};
        // The last argument turns the progress line on, so the picture includes it together with
        // the content and the footer.
        QWidget *shell = operacionesComunicacionDetalleShell(hijos, &host, new QPushButton(QStringLiteral("Cerrar")), true);
        shell->setMaximumHeight(640);
        Fixture::mostrar(shell, 460);
        saveSnapshot(shell, QStringLiteral("operaciones_comunicacion_detalle_%1").arg(tema));
        // The shell comes as a raw pointer, and the test deletes it by hand once the picture is
        // saved, while `host` is still alive.
        delete shell;
    }
    // The theme is process-wide, so the light one is restored for the tests that follow.
    useTheme(false);
}

namespace {

// The tab over the fixture's controller, with its sheets answered by the test.
struct TabFixture : Fixture
{
    // Belongs to the derived struct, so C++ destroys it before the controller in the base that it
    // refers to.
    std::unique_ptr<OperacionesBajasTab> tab;
    // One entry for each sheet the tab asked to open: the kind and then the voucher number or the
    // record id, such as "ra 9".
    QStringList abiertosTab;
    // The answer of the next void sheet. Empty means that the user closed it without creating a
    // void; a test sets it to play a void that was made.
    std::optional<OperacionesDarBajaResultado> respuestaSheet;

    // Creates the tab and replaces its four openings before showing it, so no real sheet can
    // appear and wait for input. May be called before or after cargar; the error test needs it
    // before.
    void crear(int width = 1300)
    {
        tab = std::make_unique<OperacionesBajasTab>(controller, nullptr);
        OperacionesBajasTabAperturas a;
        // The answer is read when the sheet is opened, so a test may change respuestaSheet between
        // two taps on the same tab.
        a.darDeBaja = [this](QWidget *, OperacionesBajaComprobante fila) {
            abiertosTab << QStringLiteral("baja ") + fila.documento.numeroCompleto;
            return responder(respuestaSheet);
        };
        a.detalleRa = [this](QWidget *, OperacionBaja b) {
            abiertosTab << QStringLiteral("ra ") + QString::number(b.id.value_or(0));
            return nada();
        };
        a.detalleRc = [this](QWidget *, OperacionResumen r) {
            abiertosTab << QStringLiteral("rc ") + QString::number(r.id.value_or(0));
            return nada();
        };
        // The month picker does nothing here; the period test calls aplicarPeriodo directly
        // instead of going through a dialog.
        a.periodo = [](QWidget *, const MesesSeleccion &, std::function<void(const MesesSeleccion &)>) {};
        tab->setAperturasForTests(std::move(a));
        mostrar(tab.get(), width);
    }
    // Takes the answer by value, because a coroutine keeps its parameters in its own frame. A
    // reference could change or die before the task is awaited.
    static QCoro::Task<std::optional<OperacionesDarBajaResultado>> responder(std::optional<OperacionesDarBajaResultado> r)
    {
        co_return r;
    }
    static QCoro::Task<void> nada() { co_return; }

    // Returns the titles or numbers of the current view, sorted. The expected lists must therefore
    // be in alphabetical order, and the display order is not tested through this helper.
    QStringList visibles() const
    {
        QStringList out;
        if (tab->vista() == OperacionesBajasTab::comunicaciones)
            for (const OperacionAnulacionItem &i : tab->comunicacionesVisibles())
                out << i.tituloListado();
        else
            for (const OperacionesBajaComprobante &c : tab->comprobantesVisibles())
                out << c.documento.numeroCompleto;
        out.sort();
        return out;
    }
    // Needs a load that brought the voucher. With no match there is no reference to return, so
    // qFatal ends the run rather than letting the test continue on nothing.
    const OperacionesBajaComprobante &fila(const QString &numero) const
    {
        for (const OperacionesBajaComprobante &c : controller.comprobantesBajas())
            if (c.documento.numeroCompleto == numero)
                return c;
        qFatal("sin fila");
    }
};

} // namespace

// In `vista`, 0 is vouchers and 1 communications. The filter column holds a plain eligibility key,
// or "estado:" or "tipo:" followed by the value, so one column can serve three different filters.
void TstOperacionesBajasUi::tabBusquedaYFiltros_data()
{
    QTest::addColumn<int>("vista");
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<QString>("filtro");
    QTest::addColumn<QStringList>("visibles");

    // The rows list the names in alphabetical order, with B001-7 before the facturas, to match the
    // sorted result of visibles().
    const QString f30 = QStringLiteral("F001-30"), f45 = QStringLiteral("F001-45"), f50 = QStringLiteral("F001-50"),
                  b7 = QStringLiteral("B001-7"), ra = QStringLiteral("RA-20250311-1"), rc = QStringLiteral("RC-20250309-2");
    QTest::newRow("every voucher") << 0 << "" << "" << QStringList{b7, f30, f45, f50};
    QTest::newRow("a client's name") << 0 << "molinos" << "" << QStringList{f45};
    // Neither case nor outer spaces may count: "  AGRO norte " has to find "Agro Norte EIRL".
    QTest::newRow("any case, blanks around") << 0 << "  AGRO norte " << "" << QStringList{f50};
    QTest::newRow("a commercial name") << 0 << "cargasur" << "" << QStringList{f30};
    QTest::newRow("eligible") << 0 << "" << "elegible" << QStringList{b7, f45};
    // The search and the filter both apply. "f001" drops the boleta, and "no_elegible" then drops
    // F001-45 from the three facturas.
    QTest::newRow("not eligible among a search") << 0 << "f001" << "no_elegible" << QStringList{f30, f50};
    QTest::newRow("every communication") << 1 << "" << "" << QStringList{ra, rc};
    // Shows that the search text of an RA holds nothing that reads "rc", since the same query must
    // not bring the other communication.
    QTest::newRow("rc finds the summary only") << 1 << "rc" << "" << QStringList{rc};
    QTest::newRow("by date") << 1 << "2025-03-11" << "" << QStringList{ra};
    QTest::newRow("accepted") << 1 << "" << "estado:aceptado" << QStringList{rc};
    QTest::newRow("pending RA") << 1 << "" << "tipo:ra" << QStringList{ra};
    // "pendiente" matches the RA alone, while the filter keeps the RC alone, so nothing is left. A
    // tab that applied just one of the two would show a row.
    QTest::newRow("search and kind") << 1 << "pendiente" << "tipo:rc" << QStringList{};
}

void TstOperacionesBajasUi::tabBusquedaYFiltros()
{
    QFETCH(int, vista);
    QFETCH(QString, consulta);
    QFETCH(QString, filtro);
    QFETCH(QStringList, visibles);
    TabFixture f;
    f.cargar();
    f.crear();
    // The view comes first, because changing it clears the filters. Setting a filter before this
    // line would lose it.
    f.tab->cambiarVista(vista);
    f.tab->buscador()->setText(consulta);
    // mid(7) cuts off "estado:" and mid(5) cuts off "tipo:", which leaves the bare value. Text
    // without either prefix is an eligibility key.
    if (filtro.startsWith(u"estado:"))
        f.tab->setFiltroEstado(filtro.mid(7));
    else if (filtro.startsWith(u"tipo:"))
        f.tab->setFiltroTipo(filtro.mid(5));
    else if (!filtro.isEmpty())
        f.tab->setFiltroElegibilidad(filtro);
    QCOMPARE(f.visibles(), visibles);
    // The section shows what the tab keeps, and knows a filter narrows it.
    if (vista == 0) {
        QCOMPARE(f.tab->seccionComprobantes()->listModel()->rowCount(), visibles.size());
    } else {
        QCOMPARE(f.tab->seccionComunicaciones()->listModel()->rowCount(), visibles.size());
    }
    QVERIFY(f.tab->kpiToolbar());
    // The strip counts its own filters and not the search, so rows with a query alone expect false
    // here.
    QCOMPARE(f.tab->kpiToolbar()->filtrosActivos(), filtro.size() > 0);
}

// A full page of `n` rows, each made by `fila` from its number.
static QByteArray paginaDe(int n, const std::function<QString(int)> &fila)
{
    // Numbers run from 1 to n, so ids and identifiers built from them are unique within a page.
    // With n of 0 the page is a valid empty list.
    QStringList filas;
    for (int i = 1; i <= n; ++i)
        filas << fila(i);
    return ("{\"items\":[" + filas.join(u',') + "]}").toUtf8();
}

// The notice counts what is on screen, both lists together. With a ceiling of 100, the 100 RAs and
// the one RC give 101; with 200, the 200 facturas and the one boleta give 201. At 5000 neither
// list reaches the ceiling, so no notice may show.
void TstOperacionesBajasUi::tabAvisoDeCorte_data()
{
    QTest::addColumn<int>("tope");
    QTest::addColumn<int>("ras");      // RA communications the service holds
    QTest::addColumn<int>("facturas"); // facturas of the month
    QTest::addColumn<QString>("avisoComprobantes");
    QTest::addColumn<QString>("avisoComunicaciones");
    QTest::newRow("communications stop at the ceiling")
        << 100 << 100 << 3 << ""
        << "Se muestran las primeras 101 comunicaciones que envió el servicio.";
    QTest::newRow("vouchers stop at the ceiling")
        << 200 << 1 << 200 << "Se muestran los primeros 201 comprobantes que envió el servicio." << "";
    QTest::newRow("whole lists") << 5000 << 100 << 200 << "" << "";
}

void TstOperacionesBajasUi::tabAvisoDeCorte()
{
    QFETCH(int, tope);
    QFETCH(int, ras);
    QFETCH(int, facturas);
    QFETCH(QString, avisoComprobantes);
    QFETCH(QString, avisoComunicaciones);
    TabFixture f;
    // Set before the load, as the ceiling works while the pages are being read. The low values
    // avoid building thousands of rows for the cut.
    f.repository.setTopeFilas(tope);
    // Every page answers alike past the first when the list ends there.
    f.service.on("GET", kFacturacionBajas, [ras](const FakeRequest &r) {
        // Page 1 carries all the rows and any later page is empty, so a reader that goes on asking
        // for pages comes to an end.
        const bool primera = QUrlQuery(r.query).queryItemValue(QStringLiteral("pagina")) == QLatin1String("1");
        return FakeResponse::json(200, primera ? paginaDe(ras, [](int i) {
            return QStringLiteral("{\"id\":%1,\"identifier\":\"RA-20250311-%1\",\"sunat_status\":\"aceptado\","
                                  "\"fecha_generacion\":\"2025-03-11\"}").arg(i);
        }) : QByteArray("{\"items\":[]}"));
    });
    // Same paging as above. All these facturas are accepted and two days old, so the number of
    // rows is what varies between the cases.
    f.service.on("GET", kFacturacionFacturas, [facturas](const FakeRequest &r) {
        const bool primera = QUrlQuery(r.query).queryItemValue(QStringLiteral("pagina")) == QLatin1String("1");
        return FakeResponse::json(200, primera ? paginaDe(facturas, [](int i) {
            return QStringLiteral("{\"id\":%1,\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"%1\","
                                  "\"numero_completo\":\"F001-%1\",\"fecha_emision\":\"2025-03-10\","
                                  "\"sunat_status\":\"aceptado\",\"totales\":{\"total\":118}}").arg(i);
        }) : QByteArray("{\"items\":[]}"));
    });
    f.cargar();
    f.crear(1300);
    // The controller has one flag for both lists, while each section shows its own notice. A cut
    // in either list must raise it.
    QCOMPARE(f.controller.bajasCortadas(), !avisoComprobantes.isEmpty() || !avisoComunicaciones.isEmpty());
    QLabel *comprobantes = f.tab->seccionComprobantes()->avisoCorte();
    QCOMPARE(comprobantes->isVisible(), !avisoComprobantes.isEmpty());
    QCOMPARE(comprobantes->text(), avisoComprobantes);
    // The ceiling identifies the row of the table: 200 is the case in which the vouchers are cut,
    // the one worth a picture in this view.
    if (tope == 200)
        saveSnapshotsInThemes(f.tab.get(), QStringLiteral("operaciones_bajas_corte_comprobantes"), {390, 700, 1280}, 720);
    // The notice of the other section can be checked for visibility only after switching, because
    // a widget in a hidden view is not visible.
    f.tab->cambiarVista(OperacionesBajasTab::comunicaciones);
    QLabel *comunicaciones = f.tab->seccionComunicaciones()->avisoCorte();
    QCOMPARE(comunicaciones->isVisible(), !avisoComunicaciones.isEmpty());
    QCOMPARE(comunicaciones->text(), avisoComunicaciones);
    if (tope == 100)
        saveSnapshotsInThemes(f.tab.get(), QStringLiteral("operaciones_bajas_corte_comunicaciones"), {390, 700, 1280}, 720);
}

// Walks one tab through a failed first load, its retry, the clearing of filters and a failed
// silent reload. The steps build on each other, so their order matters.
void TstOperacionesBajasUi::tabVistasYErrores()
{
    TabFixture f;
    // The first load fails: the error panel under the bar, no strip.
    f.service.on("GET", kFacturacionBajas, FakeResponse::json(500, "{\"detail\":\"Caído\"}"));
    // Here the tab exists before the load, so it lives through the failure as it would in the
    // program, through the controller's changes.
    f.crear();
    f.cargar();
    QVERIFY(f.tab->panelError());
    QCOMPARE(f.tab->panelError()->tituloMostrado(), QStringLiteral("No se pudieron cargar las bajas"));
    // The strip may not exist yet or may exist hidden, and both are accepted. Its figures would
    // mean nothing without data.
    QVERIFY(!f.tab->kpiToolbar() || !f.tab->kpiToolbar()->isVisible());
    QVERIFY(f.tab->barra()->isVisible());
    // Its retry reloads with force; the lists come.
    f.service.on("GET", kFacturacionBajas, FakeResponse::json(200, kBajasMes));
    f.tab->panelError()->reintentar()->click();
    // The retry loads the communications and then the vouchers may still be on their way, so the
    // test waits for both before it looks at the strip.
    QTRY_VERIFY_WITH_TIMEOUT(f.controller.bajasLoaded() && !f.controller.loadingComprobantesBajas(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.tab->panelError(), 10000);
    QVERIFY(f.tab->kpiToolbar()->isVisible());

    // A view change clears the filters and keeps the search.
    f.tab->setFiltroElegibilidad(QStringLiteral("elegible"));
    f.tab->buscador()->setText(QStringLiteral("f001"));
    f.tab->cambiarVista(OperacionesBajasTab::comunicaciones);
    // A filter belongs to the view in which it was set. Carrying it along would narrow a list by a
    // choice the user can no longer see, while the search box stays in sight and keeps its text.
    QVERIFY(!f.tab->filtroElegibilidad());
    QCOMPARE(f.tab->buscador()->text(), QStringLiteral("f001"));
    QCOMPARE(f.tab->buscador()->placeholderText().isEmpty(), false);
    f.tab->setFiltroTipo(QStringLiteral("rc"));
    f.tab->setFiltroEstado(QStringLiteral("aceptado"));
    // Clearing from the strip clears only the view's own filters.
    f.tab->limpiarFiltrosKpi();
    // Both filters of this view must go at once, the kind as well as the state.
    QVERIFY(!f.tab->filtroTipo() && !f.tab->filtroEstado());
    f.tab->cambiarVista(OperacionesBajasTab::comprobantes);
    f.tab->setFiltroElegibilidad(QStringLiteral("no_elegible"));
    f.tab->limpiarFiltrosKpi();
    QVERIFY(!f.tab->filtroElegibilidad());

    // A failed silent reload leaves the lists as they were.
    const int antes = int(f.tab->comprobantesVisibles().size());
    f.service.on("GET", kFacturacionBajas, FakeResponse::json(500, "{\"detail\":\"Caído\"}"));
    // Forced and silent. The failure must not replace the lists with the error panel, since the
    // user did not ask for this reload.
    runTask(f.controller.refreshBajas(true, true));
    QVERIFY(!f.tab->panelError());
    QCOMPARE(int(f.tab->comprobantesVisibles().size()), antes);
}

// Calls the tap handlers directly and runs each to its end, so the effect of one tap is complete
// before the next. The recorded sheets and the current view tell what happened.
void TstOperacionesBajasUi::tabToques()
{
    TabFixture f;
    f.cargar();
    f.crear();
    // Not eligible, in progress, with its pending RA found: the RA opens.
    runTask(f.tab->onTapComprobante(f.fila(QStringLiteral("F001-50"))));
    // Tapping the voucher opens the RA that covers it, id 9, and not the sheet for a new void,
    // which would ask for a second one.
    QCOMPARE(f.abiertosTab, QStringList{QStringLiteral("ra 9")});
    // Not eligible, nothing pending: nothing.
    runTask(f.tab->onTapComprobante(f.fila(QStringLiteral("F001-30"))));
    // The count is still the 1 from the tap before, so this tap opened nothing.
    QCOMPARE(f.abiertosTab.size(), 1);
    // Eligible, closed without a void: the view stays.
    runTask(f.tab->onTapComprobante(f.fila(QStringLiteral("F001-45"))));
    QCOMPARE(f.abiertosTab.last(), QStringLiteral("baja F001-45"));
    QCOMPARE(f.tab->vista(), int(OperacionesBajasTab::comprobantes));
    // With a void created: the communications view and a silent reload.
    f.respuestaSheet = OperacionesDarBajaResultado{OperacionBaja{}, std::nullopt};
    // Taken before the tap, so any later read of the communications must come from the reload that
    // follows a created void.
    const qsizetype lecturas = f.service.requestsTo("GET", kFacturacionBajas).size();
    runTask(f.tab->onTapComprobante(f.fila(QStringLiteral("F001-45"))));
    QCOMPARE(f.tab->vista(), int(OperacionesBajasTab::comunicaciones));
    // The tap does not wait for the reload, so the request is polled for. The check after it makes
    // sure that no error panel came up.
    QTRY_VERIFY_WITH_TIMEOUT(f.service.requestsTo("GET", kFacturacionBajas).size() > lecturas, 10000);
    QVERIFY(!f.tab->panelError());

    // Communications: RA and RC details; a second tap while one opens is ignored.
    runTask(f.tab->onTapComunicacion(f.controller.anulacionesUnificadas().at(1)));
    // Item 1 is the RC because the list runs from newest to oldest: the RA of the 11th, then the
    // RC of the 9th with id 5.
    QCOMPARE(f.abiertosTab.last(), QStringLiteral("rc 5"));
    // The opening flag has to drop once the sheet is closed; left set, it would make the tab
    // ignore later taps.
    QVERIFY(!f.tab->abriendo());
}

// Chooses two months and then none, and checks the requests as well as the selection the tab
// reports.
void TstOperacionesBajasUi::tabPeriodo()
{
    TabFixture f;
    f.cargar();
    f.crear();
    f.tab->aplicarPeriodo(QStringList{QStringLiteral("2025-03"), QStringLiteral("2025-01")});
    // With March and January chosen the controller's main month stays March, the one it had
    // before.
    QCOMPARE(f.controller.bajasMesYyyyMm(), QStringLiteral("2025-03"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller.loadingBajas(), 10000);
    bool enero = false;
    // The requests of the first load are in this list too, so the loop looks for one that names
    // January instead of checking the last one.
    for (const FakeRequest &r : f.service.requestsTo("GET", kFacturacionBajas))
        enero = enero || r.query.contains(QStringLiteral("2025-01"));
    QVERIFY(enero);
    QCOMPARE(f.tab->mesesSeleccionados(), MesesSeleccion(QStringList{QStringLiteral("2025-03"), QStringLiteral("2025-01")}));
    // Emptied: the tab's month alone, reloaded.
    const qsizetype lecturas = f.service.requestsTo("GET", kFacturacionBajas).size();
    f.tab->aplicarPeriodo(QStringList{});
    // An empty selection would leave nothing to load, so it falls back to the controller's month.
    QCOMPARE(f.tab->mesesSeleccionados(), MesesSeleccion(QStringList{QStringLiteral("2025-03")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.service.requestsTo("GET", kFacturacionBajas).size() > lecturas, 10000);
}

namespace {

using namespace std::chrono_literals;

// The voids fixture with its timers on the manual clock, the company's
// environment for the send buttons and a window for the toasts.
struct SheetFixture : Fixture
{
    // Built on the clock of the base, so advancing the timers and reading the time agree. The base
    // is constructed first, which makes that reference valid here.
    ManualTimers timers{clock};
    EmpresaRepository empresa{std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId())};
    QWidget ventana;
    // Owned by `ventana` through its layout, so the raw pointer needs no delete. It is kept to
    // unregister the host in the destructor.
    PageHost *paginas = nullptr;

    SheetFixture()
    {
        // From here on, waits that use the app timers pass only when a test advances them, which
        // lets a wait of many seconds finish at once.
        setAppTimers(&timers);
        // The toast host, as the program has it.
        auto *layout = new QVBoxLayout(&ventana);
        paginas = new PageHost;
        paginas->push(new QWidget);
        layout->addWidget(paginas);
        AppNavigator::setHost(paginas);
        AppMessenger::setWindow(&ventana);
        ventana.resize(900, 700);
        ventana.show();
    }
    // The body runs before the members are destroyed, so the app-wide pointers to the window, the
    // pages and the timers are taken back while those objects still exist.
    ~SheetFixture()
    {
        AppMessenger::clearWindow(&ventana);
        AppNavigator::clearHost(paginas);
        setAppTimers(nullptr);
    }

    // Moves the clock in small steps, letting each request answer, until `listo`.
    bool avanzarHasta(const std::function<bool()> &listo, std::chrono::milliseconds tope = 120s)
    {
        // Moves at most 480 steps of 250 ms with the default limit of 120 s. Each step first gives
        // real time to the network, because a reply arrives through the event loop and not through
        // the manual clock; jumping in one go could expire a deadline before its answer was read.
        for (std::chrono::milliseconds hecho{0}; hecho < tope && !listo(); hecho += 250ms) {
            QTest::qWait(5);
            if (listo())
                break;
            timers.advance(250ms);
        }
        // Once the steps are over the clock stands still, and the condition gets up to 10 real
        // seconds for work that needs no timer. The result is false when it never comes true, so
        // the caller must check it.
        return QTest::qWaitFor(listo, 10000);
    }

    // Works like its namesake in TabFixture: needs a finished load and ends the run if the number
    // is missing.
    const OperacionesBajaComprobante &fila(const QString &numero) const
    {
        for (const OperacionesBajaComprobante &c : controller.comprobantesBajas())
            if (c.documento.numeroCompleto == numero)
                return c;
        qFatal("sin fila");
    }

    // The sheet refers to the controller and the company repository of this fixture, so it must be
    // destroyed first. As a local declared after the fixture it is.
    std::unique_ptr<OperacionesBajasDarBajaSheet> hoja(const QString &numero)
    {
        auto h = std::make_unique<OperacionesBajasDarBajaSheet>(fila(numero), controller, empresa);
        mostrar(h.get(), 700);
        return h;
    }
};

// The text of the toast on screen, or an empty string when there is none, which lets a test poll
// for the expected text.
QString toast()
{
    MirethFloatingToast *t = MirethFeedback::currentToast();
    return t ? t->message() : QString();
}

// Finds a label by object name at any depth. A missing label reads as empty, so the comparison
// fails with both texts in the message.
QString textoDe(const QWidget *raiz, const QString &nombre)
{
    const auto *l = raiz->findChild<QLabel *>(nombre);
    return l ? l->text() : QString();
}

} // namespace

// Each row gives the answer to the creation, the successive answers to the state question and the
// three texts that follow: the section title, the message and the toast. The state list may be
// empty when no question is expected.
void TstOperacionesBajasUi::darBajaResultado_data()
{
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QByteArray>("creada");
    QTest::addColumn<QList<QByteArray>>("estados");
    QTest::addColumn<QString>("seccion");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<QString>("aviso"); // the toast

    // The creation answer the RA rows share. It is pending and has an id, so the sheet has
    // something to ask about and goes on to wait.
    const QByteArray ra = "{\"id\":31,\"identifier\":\"RA-20250312-1\",\"sunat_status\":\"pendiente\"}";
    QTest::newRow("RA accepted during the wait")
        << "F001-45" << ra
        << QList<QByteArray>{"{\"id\":31,\"identifier\":\"RA-20250312-1\",\"sunat_status\":\"en proceso\"}",
                             "{\"id\":31,\"identifier\":\"RA-20250312-1\",\"sunat_status\":\"aceptado\"}"}
        << "Comunicación aceptada" << "SUNAT aceptó la baja (RA)." << "Baja aceptada por SUNAT: RA-20250312-1";
    QTest::newRow("RA rejected with SUNAT's words")
        << "F001-45" << ra
        << QList<QByteArray>{"{\"id\":31,\"sunat_status\":\"rechazado\",\"sunat_description\":\"2105 Ya informado\"}"}
        << "Comunicación rechazada" << "2105 Ya informado" << "2105 Ya informado";
    // "rejected" is understood like "rechazado". Without a description from SUNAT the sheet uses
    // its own text, and the toast a shorter one.
    QTest::newRow("RA rejected without them")
        << "F001-45" << ra << QList<QByteArray>{"{\"id\":31,\"sunat_status\":\"rejected\"}"} << "Comunicación rechazada"
        << "SUNAT rechazó la baja (RA). Revisá el detalle en Comunicaciones." << "Comunicación de baja rechazada por SUNAT";
    // Without an id there is no record whose state could be asked, so the sheet finishes at once.
    // An empty state counts as not confirmed yet, not as accepted or rejected.
    QTest::newRow("RA without an id: no wait")
        << "F001-45" << QByteArray("{\"identifier\":\"RA-20250312-2\",\"sunat_status\":\"\"}") << QList<QByteArray>{}
        << "Comunicación registrada" << "Registrada. SUNAT aún confirma el estado; revisá Comunicaciones."
        << "Baja registrada: RA-20250312-2. Revisá el estado en Comunicaciones.";
    // The sheet gives up waiting after 45 s and reports the void as registered. That lies well
    // inside the 120 s that avanzarHasta is ready to simulate.
    QTest::newRow("RC still pending at 45 s")
        << "B001-7" << QByteArray("{\"id\":31,\"identifier\":\"RC-20250312-1\",\"sunat_status\":\"pendiente\"}")
        << QList<QByteArray>{"{\"id\":31,\"identifier\":\"RC-20250312-1\",\"sunat_status\":\"pendiente\"}"}
        << "Comunicación registrada" << "Registrada. SUNAT aún confirma el estado; revisá Comunicaciones."
        << "Anulación registrada: RC-20250312-1. Revisá el estado en Comunicaciones.";
}

void TstOperacionesBajasUi::darBajaResultado()
{
    QFETCH(QString, numero);
    QFETCH(QByteArray, creada);
    QFETCH(QList<QByteArray>, estados);
    QFETCH(QString, seccion);
    QFETCH(QString, mensaje);
    QFETCH(QString, aviso);
    SheetFixture f;
    f.cargar();
    // The series decides the channel: B001-7 goes out as an RC and F001-45 as an RA, each with its
    // own creation path.
    const bool rc = numero.startsWith(u'B');
    const QString crear = rc ? kFacturacionResumenes : kFacturacionBajas;
    f.service.on("POST", crear, FakeResponse::json(201, creada));
    QList<FakeResponse> respuestas;
    for (const QByteArray &e : estados)
        respuestas << FakeResponse::json(200, e);
    // In the case without an id there are no state answers and therefore no route for them.
    if (!respuestas.isEmpty())
        f.service.on("GET", (rc ? kFacturacionResumenes : kFacturacionBajas) + QStringLiteral("/31/estado"), respuestas);

    auto h = f.hoja(numero);
    // Collects the end signals, so the test can see that there is exactly one and when it comes.
    QList<OperacionesDarBajaResultado> terminado;
    QObject::connect(h.get(), &OperacionesBajasDarBajaSheet::terminado, h.get(),
                     [&terminado](const OperacionesDarBajaResultado &r) { terminado << r; });
    h->motivo()->setText(QStringLiteral("Error en el RUC"));
    // Started without waiting, because the next lines check the sheet while it is sending: busy,
    // no cancel button and a locked motive.
    startDetached(h->crearYContinuar(), QStringLiteral("[test]"));
    QVERIFY(h->ocupado());
    QVERIFY(!h->cancelar()->isVisible());
    QVERIFY(!h->motivo()->isEnabled());
    // The clock moves only as far as the result needs, so the closing delay is still ahead when
    // this returns.
    QVERIFY(f.avanzarHasta([&] { return h->enResultado(); }));
    QCOMPARE(h->shell()->titleView()->text(), QStringLiteral("Resultado de baja"));
    QCOMPARE(textoDe(h.get(), QStringLiteral("OperacionesBajasResultadoMensaje")), mensaje);
    QCOMPARE(h->resultadoView()->property("titulo").toString(), seccion);
    QTRY_COMPARE(toast(), aviso);
    // The body the service got: one line, sent at once.
    const FakeRequest post = f.service.requestsTo("POST", crear).constFirst();
    QVERIFY(post.body.contains("\"enviar_automatico\":true"));
    // Closes 2.2 s later with the record, not before.
    f.timers.advance(2199ms);
    // One millisecond short of the 2.2 s the sheet must still be open, and the next millisecond
    // closes it. The pair fixes the delay from both sides.
    QCOMPARE(terminado.size(), 0);
    f.timers.advance(1ms);
    QCOMPARE(terminado.size(), 1);
    const OperacionesDarBajaResultado &r = terminado.first();
    // Exactly one of the two records is filled, the one of the channel used. The tab that receives
    // the result relies on it to know what was created.
    QCOMPARE(r.baja.has_value(), !rc);
    QCOMPARE(r.resumen.has_value(), rc);
}

// Checks the two guards in front of the send: the motive must hold more than spaces, and a send in
// progress blocks another.
void TstOperacionesBajasUi::darBajaValidacionYDobleEnvio()
{
    SheetFixture f;
    f.cargar();
    // No id in the answer, so the sheet does not start asking for the state and the test stays
    // short.
    f.service.on("POST", kFacturacionBajas, FakeResponse::json(201, "{\"identifier\":\"RA-9\",\"sunat_status\":\"pendiente\"}"));
    auto h = f.hoja(QStringLiteral("F001-45"));
    // A blank motive: the warning and the line under the field, nothing sent.
    h->motivo()->setText(QStringLiteral("   "));
    runTask(h->crearYContinuar());
    QCOMPARE(h->errorLabel()->text(), QStringLiteral("Indique el motivo de baja."));
    // The check has to happen before the request, since a void that reached the service could not
    // be taken back by an error under the field.
    QVERIFY(f.service.requestsTo("POST", kFacturacionBajas).isEmpty());
    // Two quick keyboard submits send once.
    h->motivo()->setText(QStringLiteral("Duplicado"));
    // The second key press arrives while the first send is still running. The single request
    // counted at the end proves that it was dropped.
    QTest::keyClick(h->motivo(), Qt::Key_Return);
    QTest::keyClick(h->motivo(), Qt::Key_Return);
    QVERIFY(f.avanzarHasta([&] { return h->enResultado(); }));
    QCOMPARE(f.service.requestsTo("POST", kFacturacionBajas).size(), 1);
}

// Steps through the polling of the state, one wait at a time. Before each wait ends it checks that
// no early question was sent, and afterwards that exactly one was.
void TstOperacionesBajasUi::darBajaEsperasDelEstado()
{
    SheetFixture f;
    f.cargar();
    const QByteArray pendiente = "{\"id\":31,\"identifier\":\"RA-20250312-1\",\"sunat_status\":\"pendiente\"}";
    f.service.on("POST", kFacturacionBajas, FakeResponse::json(201, pendiente));
    // Four pending answers, a rate-limited refusal, one more pending, then accepted.
    QList<FakeResponse> estados(4, FakeResponse::json(200, pendiente));
    // Seven answers in all: four pending, the refusal as the fifth, one pending and the accepted
    // one. The refusal must slow the polling down and not end it.
    estados << FakeResponse::json(429, "{\"detail\":\"Demasiadas solicitudes\"}") << FakeResponse::json(200, pendiente)
            << FakeResponse::json(200, "{\"id\":31,\"identifier\":\"RA-20250312-1\",\"sunat_status\":\"aceptado\"}");
    const QString estado = bajaPath(31) + QStringLiteral("/estado");
    f.service.on("GET", estado, estados);
    // Counts the requests to the state path alone, so the creation and the list reads do not
    // disturb the number.
    const auto preguntas = [&] { return f.service.requestsTo("GET", estado).size(); };

    auto h = f.hoja(QStringLiteral("F001-45"));
    h->motivo()->setText(QStringLiteral("Duplicado"));
    // Other timers may already be armed when the sheet is up, so the test compares with this base
    // instead of expecting 0 or 1.
    const int armados = f.timers.armedCount();
    startDetached(h->crearYContinuar(), QStringLiteral("[test]"));
    // The first ask follows the creation at once; then each wait is one armed timer.
    QTRY_COMPARE_WITH_TIMEOUT(preguntas(), 1, 10000);
    // The next wait is armed only after the answer has been read, so this has to be polled for.
    // Advancing the clock earlier would not count towards that wait.
    QTRY_COMPARE_WITH_TIMEOUT(f.timers.armedCount(), armados + 1, 10000);
    // 2, 3, 4.5 and 6 s as the answers stay pending; 8 s after the refusal and once more.
    const QList<int> esperas{2000, 3000, 4500, 6000, 8000, 8000};
    for (int i = 0; i < esperas.size(); ++i) {
        // Stops 1 ms before the end of the wait: the timer is still armed and the number of
        // questions unchanged, i + 1 with the first one counted.
        f.timers.advance(std::chrono::milliseconds(esperas[i] - 1));
        QCOMPARE(f.timers.armedCount(), armados + 1);
        QCOMPARE(preguntas(), i + 1);
        f.timers.advance(1ms);
        // The timer has fired and the new one does not exist yet, because the answer to the
        // question just sent has not been read.
        QCOMPARE(f.timers.armedCount(), armados);
        QTRY_COMPARE_WITH_TIMEOUT(preguntas(), i + 2, 10000);
        // After the last wait the answer is "aceptado", so no further timer may be expected.
        if (i + 1 < esperas.size())
            QTRY_COMPARE_WITH_TIMEOUT(f.timers.armedCount(), armados + 1, 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(h->enResultado(), 10000);
    QCOMPARE(h->resultadoView()->property("titulo").toString(), QStringLiteral("Comunicación aceptada"));
    QTRY_COMPARE(toast(), QStringLiteral("Baja aceptada por SUNAT: RA-20250312-1"));
    // One question at once and six after the waits. The waits add up to 31.5 s, inside the 45 s
    // the sheet is ready to wait.
    QCOMPARE(preguntas(), 7);
}

// Crosses both channels with each way the fake service can answer a creation, then adds three
// cases about the look-up that follows a lost answer. The expected end depends on one thing:
// whether the record was stored and can be found.
void TstOperacionesBajasUi::darBajaUnaVez_data()
{
    QTest::addColumn<bool>("rc");
    QTest::addColumn<FakeWriteScenario>("escenario");
    QTest::addColumn<int>("muestraDesde"); // the list shows this send's record from this read on (1 is the snapshot; 0 never)
    QTest::addColumn<bool>("listaFalla");  // every look-up read fails
    QTest::addColumn<int>("fin");
    QTest::addColumn<QString>("texto");    // the form's line (refused, not issued) or the notice (unknown)
    const QString rechazo = QStringLiteral("Serie cerrada");
    for (const bool rc : {false, true}) {
        const QString canal = rc ? QStringLiteral("RC, ") : QStringLiteral("RA, ");
        for (const FakeWriteScenario s : fake_write::all()) {
            // A scenario that stores the record must end as issued even when its answer was an
            // error or never came; one that does not store it must end as refused.
            const bool guarda = fake_write::stores(s);
            QTest::newRow(qPrintable(canal + QString::fromLatin1(fake_write::name(s))))
                << rc << s << 2 << false << int(guarda ? IssueEnd::issued : IssueEnd::refused)
                << (guarda ? QString() : rechazo);
        }
        // The record appears from the third read on. Read 1 is the snapshot and read 2, the first
        // look-up, misses it, so a sheet that gave up after one look would call it not issued.
        QTest::newRow(qPrintable(canal + QStringLiteral("504, the list lags one read")))
            << rc << FakeWriteScenario::gatewayTimeoutAfterCreate << 3 << false << int(IssueEnd::issued) << QString();
        const QString sujeto = rc ? QStringLiteral("la anulación") : QStringLiteral("la baja");
        // The service stored the record but the list never shows it. After looking without success
        // the sheet may offer to send again and must say that nothing was listed.
        QTest::newRow(qPrintable(canal + QStringLiteral("dropped, never listed")))
            << rc << FakeWriteScenario::dropAfterCreate << 0 << false << int(IssueEnd::notIssued)
            << QStringLiteral("%1 no figura en Comunicaciones: podés enviarla otra vez.")
                   .arg(rc ? QStringLiteral("La anulación") : QStringLiteral("La baja"));
        // Here the list itself cannot be read, so nothing can be said about the send. That is a
        // different end from not finding it, and the form must not invite the user to send again.
        QTest::newRow(qPrintable(canal + QStringLiteral("dropped, the look-up fails")))
            << rc << FakeWriteScenario::dropAfterCreate << 2 << true << int(IssueEnd::unknown)
            << QStringLiteral("No pudimos comprobar si %1 se registró. Buscala en Comunicaciones antes de volver a enviarla.")
                   .arg(sujeto);
    }
}

// The RA of F001-45 or the voiding RC of B001-7 (which still reads
// "aceptado" while its RC is listed) sent once under every way the service
// may answer. Between the snapshot and the look-up another communication of
// the same day, for another voucher, is made elsewhere: it is never taken.
void TstOperacionesBajasUi::darBajaUnaVez()
{
    QFETCH(bool, rc);
    QFETCH(FakeWriteScenario, escenario);
    QFETCH(int, muestraDesde);
    QFETCH(bool, listaFalla);
    QFETCH(int, fin);
    QFETCH(QString, texto);
    SheetFixture f;
    // Loads through the fixture's own controller to get the voucher row. These reads take place
    // before the counting handler below is installed, so they do not shift its numbers.
    f.cargar();
    // A short deadline for the answer that never comes.
    OperacionesRepository corto(f.api->operaciones, f.api->comprobantes, f.api->guias, 1500ms);
    // A second controller over the repository with the 1.5 s deadline. The sheet below must get
    // this one; with f.controller the short deadline would not apply.
    OperacionesController controller(corto);
    controller.setBajasPeriodo(2025, 3);
    const QString ruta = rc ? kFacturacionResumenes : kFacturacionBajas;
    // Tells the list handler whether the service kept the record. It is shared because the
    // handlers are copied into the fake service.
    auto guardado = std::make_shared<bool>(false);
    f.service.onCreate("POST", ruta, escenario,
                       rc ? QByteArray("{\"id\":31,\"tipo\":\"anulacion\",\"identifier\":\"RC-20250309-3\",\"sunat_status\":\"pendiente\"}")
                          : QByteArray("{\"id\":31,\"identifier\":\"RA-20250312-1\",\"sunat_status\":\"pendiente\"}"),
                       QStringLiteral("Serie cerrada"), [guardado] { *guardado = true; });
    // Counts the list reads from here on: 1 is the snapshot before the send and 2 the first
    // look-up. The cases in the table are expressed in these numbers.
    auto lecturas = std::make_shared<int>(0);
    // The sheet does not exist yet when the handler is installed, so the handler gets a holder
    // that is filled later. The QPointer turns null if the sheet is destroyed first.
    auto vista = std::make_shared<QPointer<QWidget>>();
    f.service.on("GET", ruta, [=](const FakeRequest &) {
        const int n = ++*lecturas;
        // Takes the picture from inside the handler, since that is the moment when the sheet is
        // surely waiting for the look-up answer.
        if (listaFalla && n == 2 && !rc && *vista)
            saveSnapshotsInThemes(*vista, QStringLiteral("baja_comprobando"));
        if (listaFalla && n >= 2)
            return FakeResponse::json(500, "{\"detail\":\"Caído\"}");
        QJsonArray filas;
        if (rc) {
            // Present from the first read, so it is part of the snapshot and cannot be the result
            // of this send.
            filas << QJsonObject{{"id", 5}, {"tipo", "anulacion"}, {"fecha_resumen", "2025-03-09"}, {"sunat_status", "aceptado"}};
            // New since the snapshot, with the same kind and date as the one searched for. Being
            // new is therefore not enough; its documents must be asked for and compared, and they
            // hold B001-8.
            if (n >= 2)
                filas << QJsonObject{{"id", 41}, {"tipo", "anulacion"}, {"fecha_resumen", "2025-03-09"}, {"sunat_status", "pendiente"}};
            // All three conditions are needed: the service kept the record, the case lets it
            // appear at some time, and that read has come.
            if (*guardado && muestraDesde > 0 && n >= muestraDesde)
                filas << QJsonObject{{"id", 31}, {"tipo", "anulacion"}, {"identifier", "RC-20250309-3"},
                                     {"fecha_resumen", "2025-03-09"}, {"sunat_status", "pendiente"}};
        } else {
            filas << QJsonObject{{"id", 9}, {"identifier", "RA-20250311-1"}, {"sunat_status", "pendiente"},
                                 {"fecha_generacion", "2025-03-11"},
                                 {"detalles", QJsonArray{QJsonObject{{"tipo_documento", "01"}, {"serie", "F001"}, {"correlativo", "50"}}}}};
            // New since the snapshot like the one below, but its detail names F001-46. The look-up
            // has to compare the voucher and not take the first new RA.
            if (n >= 2)
                filas << QJsonObject{{"id", 40}, {"identifier", "RA-20250312-9"}, {"sunat_status", "pendiente"},
                                     {"fecha_generacion", "2025-03-10"},
                                     {"detalles", QJsonArray{QJsonObject{{"tipo_documento", "01"}, {"serie", "F001"}, {"correlativo", "46"}}}}};
            if (*guardado && muestraDesde > 0 && n >= muestraDesde)
                filas << QJsonObject{{"id", 31}, {"identifier", "RA-20250312-1"}, {"sunat_status", "pendiente"},
                                     {"fecha_generacion", "2025-03-10"},
                                     {"detalles", QJsonArray{QJsonObject{{"tipo_documento", "01"}, {"serie", "F001"}, {"correlativo", "45"}}}}};
        }
        return FakeResponse::json(200, QJsonDocument(QJsonObject{{"items", filas}}).toJson(QJsonDocument::Compact));
    });
    // The RC made elsewhere holds another boleta; this send's holds B001-7.
    f.service.on("GET", resumenEstadoPath(41),
                 FakeResponse::json(200, "{\"id\":41,\"sunat_status\":\"pendiente\",\"documentos\":[{\"id\":8,\"numero_completo\":\"B001-8\"}]}"));
    // Serves two purposes: it shows that this RC holds B001-7, and it gives the accepted state
    // that ends the wait.
    f.service.on("GET", resumenEstadoPath(31),
                 FakeResponse::json(200, "{\"id\":31,\"identifier\":\"RC-20250309-3\",\"sunat_status\":\"aceptado\","
                                         "\"documentos\":[{\"id\":7,\"numero_completo\":\"B001-7\"}]}"));
    f.service.on("GET", bajaPath(31) + QStringLiteral("/estado"),
                 FakeResponse::json(200, "{\"id\":31,\"identifier\":\"RA-20250312-1\",\"sunat_status\":\"aceptado\"}"));

    // Built by hand and not with f.hoja, which would pass the fixture's controller. The row still
    // comes from the fixture, where it was loaded.
    auto h = std::make_unique<OperacionesBajasDarBajaSheet>(f.fila(rc ? QStringLiteral("B001-7") : QStringLiteral("F001-45")),
                                                            controller, f.empresa);
    Fixture::mostrar(h.get(), 700);
    *vista = h.get();
    QList<OperacionesDarBajaResultado> terminado;
    QObject::connect(h.get(), &OperacionesBajasDarBajaSheet::terminado, h.get(),
                     [&terminado](const OperacionesDarBajaResultado &r) { terminado << r; });
    h->motivo()->setText(QStringLiteral("Duplicado"));
    startDetached(h->crearYContinuar(), QStringLiteral("[test]"));
    // Busy covers the send, its deadline and the look-ups. When it ends, the sheet is in one of
    // its final states.
    QVERIFY(f.avanzarHasta([&] { return !h->ocupado(); }));
    // However the answer was lost, the sheet must have asked the list and not repeated the
    // creation, which could void the voucher twice.
    QCOMPARE(f.service.requestsTo("POST", ruta).size(), 1);
    // A second press never sends again until the state is known.
    QTest::keyClick(h->motivo(), Qt::Key_Return);
    processEventsFor(50);
    // Where the second press started something, either a new send or another look-up, that has to
    // end before the requests are counted.
    if (fin != int(IssueEnd::issued))
        QVERIFY(f.avanzarHasta([&] { return !h->ocupado(); }));
    // A refused send and one that is not listed both leave the form open, so the second press is a
    // real new send and the count becomes 2. With an issued or an unknown end it must stay at 1.
    const bool reabre = fin == int(IssueEnd::refused) || fin == int(IssueEnd::notIssued);
    QCOMPARE(f.service.requestsTo("POST", ruta).size(), reabre ? 2 : 1);
    if (fin == int(IssueEnd::issued)) {
        QVERIFY(h->enResultado());
        QVERIFY(f.avanzarHasta([&] { return !terminado.isEmpty(); }));
        // The record taken is this send's, never the one made elsewhere.
        const OperacionesDarBajaResultado &r = terminado.first();
        // 31 is the id of this send's record; 40 and 41 belong to the ones made elsewhere, and 5
        // and 9 were there before.
        QCOMPARE(rc ? r.resumen->id : r.baja->id, std::optional<qint64>(31));
        QCOMPARE(toast(), rc ? QStringLiteral("Anulación aceptada por SUNAT: RC-20250309-3")
                             : QStringLiteral("Baja aceptada por SUNAT: RA-20250312-1"));
        return;
    }
    QVERIFY(!h->enResultado());
    QCOMPARE(h->resultadoIncierto(), fin == int(IssueEnd::unknown));
    // Sending is possible exactly when the form reopened. In the unknown state the button to check
    // takes its place, so the only way forward is to ask again.
    QCOMPARE(h->enviar()->isEnabled(), reabre);
    QCOMPARE(h->comprobar()->isVisible(), fin == int(IssueEnd::unknown));
    if (fin == int(IssueEnd::unknown))
        QCOMPARE(textoDe(h.get(), QStringLiteral("OperacionesBajasDarBajaAviso")), texto);
    else
        QCOMPARE(h->errorLabel()->text(), texto);
    // Pictures are limited to the ends that look different: unknown for both channels, and for the
    // RA also not listed and one kind of refusal.
    if (fin == int(IssueEnd::unknown) || (!rc && (fin == int(IssueEnd::notIssued) ||
                                                  escenario == FakeWriteScenario::refusedOkFalse)))
        saveSnapshotsInThemes(h.get(), QStringLiteral("%1_%2").arg(rc ? "anulacion" : "baja",
                                                               fin == int(IssueEnd::unknown)     ? "sin_confirmar"
                                                               : fin == int(IssueEnd::notIssued) ? "no_figura"
                                                                                                 : "rechazada"));
    // One text per end: no exception's own words anywhere.
    QVERIFY2(!toast().contains(QStringLiteral("Exception")), qPrintable(toast()));
}

// The service may answer with status 200 and say in the body that it refused. Three flags can
// carry that, and each must count as a refusal when it is false.
void TstOperacionesBajasUi::darBajaRechazoEn2xx_data()
{
    QTest::addColumn<QByteArray>("respuesta");
    QTest::newRow("ok false") << QByteArray("{\"ok\":false,\"error\":\"Serie no habilitada\"}");
    QTest::newRow("estado false") << QByteArray("{\"estado\":false,\"error\":\"Serie no habilitada\"}");
    QTest::newRow("exito false") << QByteArray("{\"exito\":false,\"error\":\"Serie no habilitada\"}");
}

void TstOperacionesBajasUi::darBajaRechazoEn2xx()
{
    QFETCH(QByteArray, respuesta);
    SheetFixture f;
    f.cargar();
    f.service.on("POST", kFacturacionBajas, FakeResponse::json(200, respuesta));
    auto h = f.hoja(QStringLiteral("F001-45"));
    h->motivo()->setText(QStringLiteral("Duplicado"));
    // Runs to its end without advancing the clock: a refusal leaves nothing to look up and no
    // state to wait for.
    runTask(h->crearYContinuar());
    QTRY_VERIFY_WITH_TIMEOUT(!h->ocupado(), 10000);
    // An error, never "Baja registrada": back to the form, the motive kept.
    QVERIFY(!h->enResultado());
    QVERIFY2(h->errorLabel()->text().contains(QStringLiteral("Serie no habilitada")), qPrintable(h->errorLabel()->text()));
    // The motive stays so that the user can correct the problem and send again without typing it
    // anew.
    QCOMPARE(h->motivo()->text(), QStringLiteral("Duplicado"));
    QVERIFY(!h->resultadoIncierto());
}

// A communication offers one action at a time, chosen from its state and ticket. Pending without a
// ticket has not been dispatched, so it can be sent; with a ticket or in process it can just be
// asked about; accepted or rejected leaves nothing to do.
void TstOperacionesBajasUi::detalleUnaAccion_data()
{
    QTest::addColumn<bool>("resumen");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<QString>("accion"); // "enviar", "consultar" or ""

    QTest::newRow("RA pending, no ticket") << false << "pendiente" << "" << "enviar";
    QTest::newRow("RA pending with a ticket") << false << "pendiente" << "T-1" << "consultar";
    QTest::newRow("RA in process") << false << "en proceso" << "" << "consultar";
    QTest::newRow("RA accepted") << false << "aceptado" << "T-1" << "";
    QTest::newRow("RA rejected") << false << "rechazado" << "" << "";
    QTest::newRow("RC pending, no ticket") << true << "pendiente" << "" << "enviar";
    // The state written with an underscore must count as in process, like "en proceso" with a
    // space.
    QTest::newRow("RC en_proceso with a ticket") << true << "en_proceso" << "T-2" << "consultar";
    QTest::newRow("RC rejected") << true << "rechazado" << "" << "";
}

void TstOperacionesBajasUi::detalleUnaAccion()
{
    QFETCH(bool, resumen);
    QFETCH(QString, estado);
    QFETCH(QString, ticket);
    QFETCH(QString, accion);
    SheetFixture f;
    // The detail cannot be loaded in this test, so the buttons have to follow from the record that
    // was passed in.
    f.service.on("GET", bajaPath(31), FakeResponse::json(404, "{}"));
    std::unique_ptr<OperacionesComunicacionDetalleSheet> h;
    if (resumen) {
        OperacionResumen r;
        r.id = 31;
        r.estado = estado;
        r.tipo = ResumenRcTipo::anulacion;
        if (!ticket.isEmpty())
            r.ticket = ticket;
        h = std::make_unique<ResumenRcDetalleSheet>(r, f.controller, f.empresa);
    } else {
        OperacionBaja b;
        b.id = 31;
        b.estado = estado;
        if (!ticket.isEmpty())
            b.ticket = ticket;
        h = std::make_unique<OperacionesBajaDetalleSheet>(b, f.controller, f.empresa);
    }
    // The getters give a null pointer for a button that is not offered, so the conversion to bool
    // tells whether it exists. An empty action expects both to be null.
    QCOMPARE(bool(h->botonEnviar()), accion == u"enviar");
    QCOMPARE(bool(h->botonConsultar()), accion == u"consultar");
}

// Plays a dispatch whose answer is lost. Until the state is known the sheet must not offer to send
// again, since the service may already have passed the communication on.
void TstOperacionesBajasUi::detalleEnvioIncierto()
{
    SheetFixture f;
    f.cargar();
    // Has an id and an identifier but no ticket, so the sheet starts with the send button, which
    // the test checks before it uses it.
    OperacionBaja b;
    b.id = 31;
    b.identifier = QStringLiteral("RA-20250312-1");
    f.service.on("GET", bajaPath(31), FakeResponse::json(200, "{\"id\":31,\"sunat_status\":\"pendiente\"}"));
    f.service.on("POST", bajaPath(31) + QStringLiteral("/enviar"), FakeResponse::drop());
    // Two answers in turn: the failure goes to the question the sheet asks by itself after the
    // lost send, and the second to the question the test asks later.
    f.service.on("GET", bajaPath(31) + QStringLiteral("/estado"),
                 QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"Caído\"}"),
                                     FakeResponse::json(200, "{\"id\":31,\"sunat_status\":\"enviado\",\"ticket\":\"T-9\"}")});
    OperacionesBajaDetalleSheet h(b, f.controller, f.empresa);
    Fixture::mostrar(&h, 700);
    QVERIFY(h.botonEnviar());
    runTask(h.enviar());
    // The send's answer was lost and the state ask failed: only the ask is offered.
    QVERIFY(f.controller.envioIncierto(OperacionesController::Comunicacion::ra, 31));
    // The uncertainty is kept in the controller under the kind and the id, and the sheet draws its
    // buttons from it: send disappears and ask stays.
    QVERIFY(!h.botonEnviar());
    QVERIFY(h.botonConsultar());
    QVERIFY(h.findChild<QLabel *>(QStringLiteral("OperacionesDetalleEnvioIncierto")));
    QCOMPARE(f.service.requestsTo("POST", bajaPath(31) + QStringLiteral("/enviar")).size(), 1);
    // The state answers: dispatched, so still only the ask.
    runTask(h.consultarEstado());
    QTRY_COMPARE(toast(), QStringLiteral("Estado actualizado."));
    // A readable answer settles the doubt. The record now has the state "enviado" and a ticket, so
    // asking remains the right action for it.
    QVERIFY(!f.controller.envioIncierto(OperacionesController::Comunicacion::ra, 31));
    QVERIFY(!h.botonEnviar());
    QVERIFY(h.botonConsultar());
}

// At 390 the label does not fit beside "Cancelar" and must take two lines; at 700 and 1280 it fits
// on one.
void TstOperacionesBajasUi::darBajaPieEntero_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("apilado"); // on two lines
    QTest::newRow("390") << 390 << true;
    QTest::newRow("700") << 700 << false;
    QTest::newRow("1280") << 1280 << false;
}

// The send button's whole label shows: where it does not fit on one line
// beside "Cancelar", it takes a second line and the button grows.
void TstOperacionesBajasUi::darBajaPieEntero()
{
    QFETCH(int, ancho);
    QFETCH(bool, apilado);
    SheetFixture f;
    f.cargar();
    auto h = f.hoja(QStringLiteral("F001-45"));
    h->resize(ancho, 640);
    // While the button is loading it may show something else than its final label, so the test
    // waits before it measures.
    QTRY_VERIFY(!h->enviar()->loading());
    // A resize leaves layout requests in the event queue. Sending them now gives the label and the
    // button their final size before they are measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(h->enviar()->shownLabel(), QStringLiteral("Dar de baja y enviar a SUNAT"));
    QLabel *etiqueta = nullptr;
    // The button does not expose its label, so it is found among the child labels by the text
    // shown.
    for (QLabel *l : h->enviar()->findChildren<QLabel *>())
        if (l->text() == h->enviar()->shownLabel())
            etiqueta = l;
    QVERIFY(etiqueta);
    // Every word within the label, the label within the button, the button within the sheet.
    const QFontMetrics metrics(etiqueta->font());
    // Measures the space the text needs when it wraps at the label's real width. The height of
    // 1000 is just room enough, so the result is the true height and can be compared with the
    // label's.
    const QRect texto = metrics.boundingRect(QRect(0, 0, etiqueta->width(), 1000), Qt::TextWordWrap, etiqueta->text());
    QVERIFY2(texto.width() <= etiqueta->width() && texto.height() <= etiqueta->height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(texto.width()).arg(texto.height())
                            .arg(etiqueta->width()).arg(etiqueta->height())));
    QVERIFY(h->enviar()->rect().contains(etiqueta->geometry()));
    // The button's rectangle is translated into the sheet's coordinates first, because its own
    // geometry is relative to its direct parent.
    QVERIFY(h->rect().contains(QRect(h->enviar()->mapTo(h.get(), QPoint(0, 0)), h->enviar()->size())));
    // The limit of one and a half lines separates the cases clearly: one line measures about 1 and
    // two lines about 2, so small differences between fonts do not matter.
    QCOMPARE(texto.height() > metrics.lineSpacing() * 3 / 2, apilado);
    // The helper goes through its own widths, so one row of the table is enough to save them all.
    if (ancho == 390)
        saveSnapshotsInThemes(h.get(), QStringLiteral("baja_pie"), {390, 700, 1280}, 640);
}

// Saves the tab in both views, the send sheet in its three stages and both detail sheets, once for
// each theme.
void TstOperacionesBajasUi::snapshotsPestanaYHojas()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            // The block ends this fixture before the next one starts, so a single fixture at a
            // time owns the app-wide clock.
            TabFixture t;
            t.cargar();
            t.crear(1300);
            saveSnapshot(t.tab.get(), QStringLiteral("operaciones_bajas_tab_comprobantes_%1").arg(tema));
            t.tab->cambiarVista(OperacionesBajasTab::comunicaciones);
            saveSnapshot(t.tab.get(), QStringLiteral("operaciones_bajas_tab_comunicaciones_%1").arg(tema));
        }
        SheetFixture f;
        f.cargar();
        f.service.on("POST", kFacturacionBajas, FakeResponse::json(201, "{\"id\":31,\"identifier\":\"RA-20250312-1\",\"sunat_status\":\"pendiente\"}"));
        f.service.on("GET", bajaPath(31) + QStringLiteral("/estado"),
                     FakeResponse::json(200, "{\"id\":31,\"identifier\":\"RA-20250312-1\",\"sunat_status\":\"aceptado\"}"));
        auto h = f.hoja(QStringLiteral("F001-45"));
        h->motivo()->setText(QStringLiteral("Error en el RUC del cliente"));
        saveSnapshot(h.get(), QStringLiteral("operaciones_bajas_dar_baja_form_%1").arg(tema));
        startDetached(h->crearYContinuar(), QStringLiteral("[test]"));
        // Taken right after the task was started and before the clock moves, so the sheet is still
        // sending.
        saveSnapshot(h.get(), QStringLiteral("operaciones_bajas_dar_baja_enviando_%1").arg(tema));
        QVERIFY(f.avanzarHasta([&] { return h->enResultado(); }));
        saveSnapshot(h.get(), QStringLiteral("operaciones_bajas_dar_baja_resultado_%1").arg(tema));

        // A copy of the loaded RA, id 9. The sheet asks for its detail, which is why a route for
        // that id is added next.
        const OperacionBaja ra = f.controller.bajas().constFirst();
        f.service.on("GET", bajaPath(9), FakeResponse::json(200, "{\"id\":9}"));
        OperacionesBajaDetalleSheet detalleRa(ra, f.controller, f.empresa);
        Fixture::mostrar(&detalleRa, 700);
        // The detail sheet loads when it is opened, and a picture taken earlier would show the
        // progress line instead of the content.
        QTRY_VERIFY_WITH_TIMEOUT(!detalleRa.cargando(), 10000);
        saveSnapshot(&detalleRa, QStringLiteral("operaciones_bajas_detalle_ra_%1").arg(tema));
        const OperacionResumen rc = f.controller.rcAnulaciones().constFirst();
        // For an RC the detail comes from the state path, while the RA above has a path of its
        // own.
        f.service.on("GET", resumenEstadoPath(5),
                     FakeResponse::json(200, "{\"id\":5,\"tipo\":\"anulacion\",\"sunat_status\":\"aceptado\"}"));
        ResumenRcDetalleSheet detalleRc(rc, f.controller, f.empresa);
        Fixture::mostrar(&detalleRc, 700);
        QTRY_VERIFY_WITH_TIMEOUT(!detalleRc.cargando(), 10000);
        saveSnapshot(&detalleRc, QStringLiteral("operaciones_bajas_detalle_rc_%1").arg(tema));
    }
    // Puts the light theme back, since it would otherwise stay dark for whatever runs next in this
    // process.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstOperacionesBajasUi)

} // namespace tst_operaciones_bajas_ui

#include "tst_operaciones_bajas_ui.moc"
