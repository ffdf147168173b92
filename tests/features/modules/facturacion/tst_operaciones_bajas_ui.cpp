/*
 * Drives two list sections, one for voiding communications and one for vouchers that may be
 * voided, and the widgets of the communication detail. A fixture fixes the clock, answers the
 * endpoints from canned JSON and loads a real controller; the sections then show what the
 * controller holds and report taps back through callbacks. Some tests skip the fixture and hand
 * data straight to a section to force empty, loading or error states. With the fixture, the order
 * is to load first, then build and show a section, then read its models or click. The last test
 * saves images in both themes.
 */
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/time/clock.h"
#include "features/modules/facturacion/api/facturacion_api.h"
#include "features/modules/facturacion/controllers/operaciones_controller.h"
#include "features/modules/facturacion/models/sunat_estados.h"
#include "features/modules/facturacion/repositories/operaciones_repository.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_list_models.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_sections.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_comunicacion_detalle_ui.h"
#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_tabla_kit.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "fake_service.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/module_list_card.h"

#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTest>

#include <memory>

namespace tst_operaciones_bajas_ui {

using namespace test_support;

namespace {

// These paths serve twice: as keys for the canned replies and, in the retry test, to count how
// many requests reached an endpoint.
const QString kBajas = QStringLiteral("/api/v1/facturacion/voided-documents");
const QString kResumenes = QStringLiteral("/api/v1/facturacion/daily-summaries");
const QString kFacturas = QStringLiteral("/api/v1/facturacion/invoices");
const QString kBoletas = QStringLiteral("/api/v1/facturacion/boletas");
const QString kNotasCredito = QStringLiteral("/api/v1/facturacion/credit-notes");
const QString kNotasDebito = QStringLiteral("/api/v1/facturacion/debit-notes");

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
// The total of 0 is deliberate: the card is expected to show a dash for it, while the table shows
// a formatted zero.
const char *const kBoletasMes =
    "{\"items\":[{\"id\":7,\"tipo_documento\":\"03\",\"serie\":\"B001\",\"correlativo\":\"7\",\"numero_completo\":\"B001-7\","
    "\"fecha_emision\":\"2025-03-09\",\"sunat_status\":\"aceptado\",\"totales\":{\"total\":0},"
    "\"cliente\":{\"num_doc\":\"44556677\",\"razon_social\":\"Ana Quispe\"}}]}";
// The pending RA that covers F001-50, and a voiding summary answered with code 0.
const char *const kBajasMes =
    "{\"items\":[{\"id\":9,\"identifier\":\"RA-20250311-1\",\"sunat_status\":\"pendiente\",\"fecha_generacion\":\"2025-03-11\","
    "\"detalles\":[{\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"50\",\"motivo\":\"Duplicado\"}],"
    "\"sunat_description\":\"El documento tiene una observación 4287\"}]}";
// The code is a numeric 0 and there is neither a line list nor a count, so the tests can tell a
// real zero code from a missing one and check the fallback of 0 comprobantes.
const char *const kResumenesMes =
    "{\"items\":[{\"id\":5,\"tipo\":\"anulacion\",\"identifier\":\"RC-20250309-2\",\"fecha_resumen\":\"2025-03-09\","
    "\"sunat_status\":\"aceptado\",\"sunat_code\":0}]}";

// Declaration order matters here: the API takes its URL from the service, the repository refers to
// the API and the controller to the repository. Sections built by the helpers keep callbacks that
// capture this object, so a test must declare them after the fixture, to have them destroyed
// first.
struct Fixture
{
    ManualClock clock{kHoy};
    FakeService service;
    std::unique_ptr<FacturacionApi> api = std::make_unique<FacturacionApi>(
        service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("7"); });
    OperacionesRepository repository{*api};
    OperacionesController controller{repository};
    // Records what the open callbacks received, in order of the taps, so a test can check both
    // which rows opened and that no others did.
    QStringList abiertos;

    Fixture()
    {
        // The clock goes in before anything is loaded, because eligibility depends on today:
        // against 12 March, a voucher of the 10th is 2 days old and one of the 1st is 11.
        setAppClock(&clock);
        service.on("GET", kBajas, FakeResponse::json(200, kBajasMes));
        service.on("GET", kResumenes, FakeResponse::json(200, kResumenesMes));
        service.on("GET", kFacturas, FakeResponse::json(200, kFacturasMes));
        service.on("GET", kBoletas, FakeResponse::json(200, kBoletasMes));
        // Both kinds of notes answer with empty lists, so the voucher list holds exactly four
        // rows: three facturas and one boleta.
        for (const QString &path : {kNotasCredito, kNotasDebito})
            service.on("GET", path, FakeResponse::json(200, "{\"items\":[]}"));
        // The period must match the month of the canned vouchers, and it is set before the first
        // load.
        controller.setBajasPeriodo(2025, 3);
    }
    // The application clock points at a member, so it is cleared before that member is destroyed;
    // otherwise later code would read a dangling pointer.
    ~Fixture() { setAppClock(nullptr); }

    // One forced refresh fills both lists: the tests read communications and vouchers after it
    // without another load.
    void cargar() { runTask(controller.refreshBajas(true)); }

    // Takes the controller's list once, with no connection to its change signal, so a later reload
    // does not reach this section. The helper for vouchers does connect.
    std::unique_ptr<OperacionesBajasListSection> comunicaciones(int width)
    {
        // The callbacks are given by position, refresh first and then open. The refresh runs
        // detached because the callback cannot wait for a coroutine.
        auto s = std::make_unique<OperacionesBajasListSection>(OperacionesBajasListSection::Acciones{
            [this](bool force, bool silent) { startDetached(controller.refreshBajas(force, silent), QStringLiteral("[test]")); },
            [this](const OperacionAnulacionItem &i) { abiertos << i.tituloListado(); }});
        s->setDatos({.items = controller.anulacionesUnificadas()});
        mostrar(s.get(), width);
        return s;
    }

    // Wires a voucher section to the controller. Refresh and retry are different calls: refresh
    // reloads the whole tab, retry just the vouchers, and the retry test tells them apart by
    // counting requests.
    OperacionesBajasComprobantesSection::Acciones accionesCandidatos()
    {
        return {[this](const OperacionesBajaComprobante &f) { abiertos << f.documento.numeroCompleto; },
                [this](bool force, bool silent) { startDetached(controller.refreshBajas(force, silent), QStringLiteral("[test]")); },
                [this](const OperacionesBajaComprobante &f) {
                    // The RA index is asked for at the moment of the call, so the answer follows
                    // the controller's current state rather than the one at construction.
                    return OperacionesBajaReglas::puedeContinuarAnulacion(f, controller.indiceBajasRa());
                },
                [this] { startDetached(controller.refreshComprobantesBajas(true), QStringLiteral("[test]")); }};
    }

    OperacionesBajasComprobantesSection::Datos datosCandidatos() const
    {
        return {.filas = controller.comprobantesBajas(),
                .cargando = controller.loadingComprobantesBajas(),
                .error = controller.errorComprobantesBajas()};
    }

    // Builds a section that follows the controller, which the reload test relies on: after a
    // refresh it reads the new rows and error without setting them itself.
    std::unique_ptr<OperacionesBajasComprobantesSection> candidatos(int width)
    {
        auto s = std::make_unique<OperacionesBajasComprobantesSection>(accionesCandidatos());
        // The section is the context object of the connection, so Qt drops it when the section
        // dies and the raw pointer in the lambda is not used afterwards.
        QObject::connect(&controller, &OperacionesController::changed, s.get(),
                         [this, view = s.get()] { view->setDatos(datosCandidatos()); });
        // The load normally ran before the connection existed, so its signal was missed and the
        // first data has to be set by hand.
        s->setDatos(datosCandidatos());
        mostrar(s.get(), width);
        return s;
    }

    // Shows a widget at a given width and waits until it is exposed, since visibility checks and
    // simulated clicks need a real shown window. A failed QVERIFY here marks the test as failed
    // but returns from this helper alone, so the caller carries on.
    static void mostrar(QWidget *w, int width)
    {
        w->resize(width, 640);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
};

// Finds the first row whose displayed text equals the given one exactly, or -1 when there is none.
// Tests use it to name a voucher by its number instead of assuming the sort order.
int filaDe(const QAbstractItemModel *model, int column, const QString &texto)
{
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, column).data().toString() == texto)
            return r;
    return -1;
}

// Scrolls before measuring, because the visual rectangle is in viewport coordinates: for a row out
// of sight its centre would fall outside the area that receives the click.
void tocar(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

} // namespace

// Qt Test runs the private slots in this order; a slot ending in _data supplies the rows with
// which the slot of the same name is repeated.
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
};

// The two widths sit on either side of the switch: 799 still gives cards and 800 already gives the
// table.
void TstOperacionesBajasUi::comunicacionesPorAncho_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cards");
    QTest::newRow("799 cards") << 799 << true;
    QTest::newRow("800 table") << 800 << false;
}

// Checks that the width picks the view, that the order is the same in both and that a tap reaches
// the open callback from either one.
void TstOperacionesBajasUi::comunicacionesPorAncho()
{
    QFETCH(int, width);
    QFETCH(bool, cards);
    Fixture f;
    f.cargar();
    auto s = f.comunicaciones(width);
    QCOMPARE(s->listState(), RecordListScreen::ListState::list);
    QCOMPARE(s->showingCards(), cards);
    // The cast gives both branches of the conditional one common type, so the rest of the test can
    // work on whichever view is showing.
    QAbstractItemView *view = cards ? static_cast<QAbstractItemView *>(s->cardsView()) : s->table();
    QVERIFY(view->isVisible());
    // Newest first: the RA of the 11th before the RC of the 9th; any row opens.
    const auto *m = s->listModel();
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->recordAt(0).tituloListado(), QStringLiteral("RA-20250311-1"));
    // Cards are drawn from their own model column, so the tap must aim at that one; in the table
    // an ordinary cell such as the document count is enough.
    tocar(view, m->index(1, cards ? int(OperacionesBajasListModel::Card) : int(OperacionesBajasListModel::Docs)));
    QCOMPARE(f.abiertos, QStringList{QStringLiteral("RC-20250309-2")});
    // The table never gets narrower than its columns: it scrolls sideways.
    if (!cards)
        QCOMPARE(s->table()->horizontalHeader()->length(), operacionesDataTableMinWidth());
}

// Reads texts straight from the model, which answers for the card column even while the table is
// showing, so one wide section covers both presentations.
void TstOperacionesBajasUi::comunicacionesTextos()
{
    Fixture f;
    f.cargar();
    auto s = f.comunicaciones(1200);
    const OperacionesBajasListModel *m = s->listModel();
    using M = OperacionesBajasListModel;
    // The RA: one line read, no SUNAT code, an observation digested.
    QCOMPARE(m->cellText(0, M::Docs), QStringLiteral("1"));
    // No code was reported for the RA, hence the dash. The RC further down did report 0 and must
    // show it, so zero cannot be treated as missing.
    QCOMPARE(m->cellText(0, M::Codigo), QStringLiteral("—"));
    QCOMPARE(m->cellText(0, M::Tipo), QStringLiteral("Com. baja"));
    const QString observacion = m->cellText(0, M::Observacion);
    // The first check ties the cell to the shared digest function; the next one pins the start of
    // the text, which comparing against the function alone would not catch if its output changed.
    QCOMPARE(observacion, resumenObservacionSunat(QStringLiteral("El documento tiene una observación 4287")));
    QVERIFY(observacion.startsWith(QStringLiteral("SUNAT 4287")));
    // The row key joins the record id, 9, with its identifier.
    QCOMPARE(m->index(0, M::Identificador).data(M::ClaveRole).toString(), QStringLiteral("baja-com-9-RA-20250311-1"));
    const QModelIndex raCard = m->index(0, M::Card);
    QCOMPARE(raCard.data().toString(), QStringLiteral("Com. baja · RA-20250311-1"));
    QCOMPARE(raCard.data(ModuleDataMasterListDelegate::LeadingIconRole).toString(), QStringLiteral("gavel_outlined"));
    const QStringList raLineas = raCard.data(ModuleDataMasterListDelegate::BelowTitleRole).toStringList();
    // Reading lines with value() yields an empty string when a line is absent, so a shorter card
    // fails the comparison instead of stopping the program on a bad index.
    QCOMPARE(raLineas.value(0), QStringLiteral("1 comprobante"));
    // With no code to show, the second line ends in the channel; the RC's line ends in its code
    // instead.
    QVERIFY2(raLineas.value(1).endsWith(QStringLiteral(" · RA")), qPrintable(raLineas.value(1)));
    // The RC: its code 0 is a code; no count reported reads 0 comprobantes.
    const QModelIndex rcCard = m->index(1, M::Card);
    QCOMPARE(rcCard.data(ModuleDataMasterListDelegate::LeadingIconRole).toString(), QStringLiteral("summarize_outlined"));
    const QStringList rcLineas = rcCard.data(ModuleDataMasterListDelegate::BelowTitleRole).toStringList();
    QCOMPARE(rcLineas.value(0), QStringLiteral("0 comprobantes"));
    QVERIFY2(rcLineas.value(1).endsWith(QStringLiteral(" · Cód. 0")), qPrintable(rcLineas.value(1)));
    QCOMPARE(m->cellText(1, M::Codigo), QStringLiteral("0"));
    QCOMPARE(m->cellText(0, M::Estado), QStringLiteral("pendiente"));
    QCOMPARE(m->index(1, M::Card).data(M::EstadoRole).toString(), QStringLiteral("aceptado"));
    QCOMPARE(m->cellText(1, M::Tipo), QStringLiteral("Anulación"));
}

// Covers three reasons for having no rows. An empty period is good news and has a title; a search
// without matches is neutral and has just a message.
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
    // The banner columns of this row are fillers: the test returns after checking the loading
    // state and does not compare them.
    QTest::newRow("first load") << false << true << false << QString() << QString();
}

void TstOperacionesBajasUi::comunicacionesVacias()
{
    QFETCH(bool, filtros);
    QFETCH(bool, cargando);
    QFETCH(bool, positivo);
    QFETCH(QString, titulo);
    QFETCH(QString, mensaje);
    // No callbacks are supplied, as the test does nothing but show the section and read its
    // banner.
    OperacionesBajasListSection s({});
    s.setDatos({.filtrosActivos = filtros, .cargando = cargando});
    Fixture::mostrar(&s, 900);
    if (cargando) {
        QCOMPARE(s.listState(), RecordListScreen::ListState::loading);
        // A first load has no banner to inspect, so the checks below do not apply.
        return;
    }
    QCOMPARE(s.listState(), RecordListScreen::ListState::empty);
    ModuloAlDiaBanner *banner = s.emptyBanner();
    QVERIFY(banner && banner->isVisible());
    QCOMPARE(banner->positivo(), positivo);
    // Visibility in Qt also requires shown ancestors, so this comparison means something only
    // because the section was shown above.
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

// Checks the width switch for vouchers and, in both views, which rows answer a tap.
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
    // The client cell stands for any place on the row, away from the chevron, to show that the row
    // itself is what opens.
    const int column = cards ? int(M::Card) : int(M::Cliente);
    // Eligible, and pending in an RA, open; out of the window does nothing.
    const QStringList orden{QStringLiteral("F001-30"), QStringLiteral("F001-50"), QStringLiteral("B001-7"),
                            QStringLiteral("F001-45")};
    // The ineligible voucher is tapped first, so an opening it wrongly caused would appear at the
    // head of the list.
    for (const QString &numero : orden)
        tocar(view, m->index(filaDe(m, M::Numero, numero), column));
    // Four taps leave three entries. The inner parentheses keep the commas of the braced list from
    // being read as separate macro arguments.
    QCOMPARE(f.abiertos, (QStringList{QStringLiteral("F001-50"), QStringLiteral("B001-7"), QStringLiteral("F001-45")}));
}

// Compares four situations through the same roles: eligible by RA, eligible by RC, already being
// voided and out of the window. Each is looked up by number first.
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
    // A missing voucher gives row -1, whose index is invalid and reads as empty text. Stopping
    // here keeps such a miss from looking like a correct empty note below.
    QVERIFY(elegible >= 0 && curso >= 0 && fuera >= 0 && boleta >= 0);

    // Collects the chip labels of a card and drops the first, so the comparisons below deal just
    // with the chips that follow it.
    const auto chips = [m](int row) {
        QStringList labels;
        for (const QVariant &c : m->index(row, M::Card).data(D::ChipsRole).toList())
            labels << c.toMap().value(QStringLiteral("label")).toString();
        return labels.mid(1);
    };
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
    // The RA lists this voucher as correlativo 50 while the factura carries 00050, so finding its
    // pending RA must not depend on zero padding.
    QVERIFY(m->puedeContinuar(curso));
    QCOMPARE(m->cellText(curso, M::Elegibilidad), QStringLiteral("RA pendiente"));
    // Out of the window: the short reason, an inert "Continuar RA" chevron.
    QCOMPARE(nota(fuera), QStringLiteral("Fuera de plazo"));
    // Being an accepted factura is not enough: it has no pending RA to continue and its date is
    // too old.
    QVERIFY(!m->puedeContinuar(fuera));
    QCOMPARE(m->index(fuera, M::Abrir).data(Qt::ToolTipRole).toString(), QStringLiteral("Continuar RA"));
    // Issued on 1 March and seen on the 12th, it is 11 days old, past the 7 days of the message.
    // The tooltip gives the full reason, the card note the short one.
    QCOMPARE(m->index(fuera, M::Elegibilidad).data(Qt::ToolTipRole).toString(),
             QStringLiteral("F001-30: fuera del plazo de 7 días calendario."));
    // This client has both a legal and a trade name, and the trade name is the one shown.
    QCOMPARE(m->cellText(fuera, M::Cliente), QStringLiteral("CargaSur"));
    // No amount: "—" on the card, the formatted zero in the table.
    QCOMPARE(meta(boleta), QStringLiteral("—"));
    // The expected text comes from the same formatter, so the test checks that a zero is printed
    // without fixing how currency looks.
    QCOMPARE(m->cellText(boleta, M::Total), formatAppCurrency(Decimal(), QStringLiteral("PEN")));
    QCOMPARE(m->index(boleta, M::Card).data(D::LeadingIconRole).toString(), QStringLiteral("receipt_outlined"));
    QCOMPARE(m->index(elegible, M::Numero).data(M::ClaveRole).toString(), QStringLiteral("baja-cpe-01:45"));
}

// Leaves out the title text: the test just checks that a title is visible for the empty period and
// hidden for a search without matches.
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
    QCOMPARE(s.emptyBanner()->tituloLabel()->isVisible(), positivo);
    // Having no rows is not an error, so the floating error banner must stay hidden.
    QVERIFY(!s.errorBanner()->isVisible());
}

// A partial failure must keep what did load, and its retry button must ask for the vouchers again
// without repeating the request for communications.
void TstOperacionesBajasUi::errorSobreFilasReintentaSoloComprobantes()
{
    Fixture f;
    f.cargar();
    auto s = f.candidatos(900);
    // A reload in which the boletas fail: the facturas stay, the error floats over them.
    f.service.on("GET", kBoletas, QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"caído\"}"),
                                                      FakeResponse::json(200, kBoletasMes)});
    // Takes the first queued reply for boletas, the 500, and leaves the 200 for the retry. The
    // section updates through its connection to the controller.
    runTask(f.controller.refreshComprobantesBajas(true));
    QCOMPARE(s->listState(), RecordListScreen::ListState::error);
    // Four rows less the boleta that failed leaves the three facturas.
    QCOMPARE(s->listModel()->rowCount(), 3);
    QVERIFY(s->table()->isVisible());
    QVERIFY(s->errorBanner()->isVisible());
    // The parent is checked first because the position that follows is relative to it: 16 px from
    // the left and 8 from the top of the list area.
    QCOMPARE(s->errorBanner()->parentWidget(), s->listArea());
    QCOMPARE(s->errorBanner()->geometry().topLeft(), QPoint(16, 8));
    QVERIFY(s->errorBannerText()->text().contains(QStringLiteral("No se pudieron cargar")));

    // The counts are taken just before the click, since the earlier loads already used both
    // endpoints; what matters is the difference.
    const qsizetype bajasAntes = f.service.requestsTo("GET", kBajas).size();
    const qsizetype boletasAntes = f.service.requestsTo("GET", kBoletas).size();
    auto *reintentar = s->errorBanner()->findChild<QPushButton *>(QStringLiteral("recordListBannerRetry"));
    QVERIFY(reintentar);
    QTest::mouseClick(reintentar, Qt::LeftButton);
    // The retry runs detached, so the row count is polled while the event loop turns. Once the
    // boleta is back, the remaining checks can be immediate.
    QTRY_COMPARE(s->listModel()->rowCount(), 4);
    QCOMPARE(s->listState(), RecordListScreen::ListState::list);
    QVERIFY(!s->errorBanner()->isVisible());
    QCOMPARE(f.service.requestsTo("GET", kBoletas).size(), boletasAntes + 1);
    // An unchanged count is the proof that the retry did not reload the whole tab.
    QCOMPARE(f.service.requestsTo("GET", kBajas).size(), bajasAntes);
}

// With no rows to float over, the error takes the page itself: a neutral banner says what is
// missing while the error banner carries the actual message.
void TstOperacionesBajasUi::errorSinFilas()
{
    // Even while a load runs, an error over no rows shows the error, never the spinner.
    OperacionesBajasComprobantesSection s({});
    // Loading and error are set together on purpose, to settle which one wins.
    s.setDatos({.cargando = true, .error = QStringLiteral("Sin conexión con el servicio.")});
    Fixture::mostrar(&s, 900);
    QCOMPARE(s.listState(), RecordListScreen::ListState::error);
    QVERIFY(s.errorPage()->isVisible());
    QVERIFY(s.errorBanner()->isVisible());
    QCOMPARE(s.errorBannerText()->text(), QStringLiteral("Sin conexión con el servicio."));
    auto *neutro = s.errorPage()->findChild<ModuloAlDiaBanner *>();
    QVERIFY(neutro && !neutro->positivo());
    QCOMPARE(neutro->mensajeLabel()->text(), QStringLiteral("No se pudo obtener el listado de comprobantes."));
    QVERIFY(!neutro->tituloLabel()->isVisible());
}

// Both sections share one recorder, so a single list shows which callback ran, with what arguments
// and in what order.
void TstOperacionesBajasUi::teclaRefrescarRecargaLaPestana()
{
    // The refresh key reloads the whole tab; only "Reintentar" reloads the vouchers alone.
    QStringList llamadas;
    const auto refrescar = [&llamadas](bool force, bool silent) {
        llamadas << QStringLiteral("refrescar %1 %2").arg(force).arg(silent);
    };
    // A key press needs an active window and a focused widget. The key goes to the table, as it
    // would for a user, and the section has to pick it up from there.
    const auto pulsarF5 = [](QWidget *window, QWidget *focus) {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F5);
    };
    OperacionesBajasListSection comunicaciones({.refrescar = refrescar});
    // One row takes the section out of its empty state, so the table is there to receive the
    // focus.
    comunicaciones.setDatos({.items = {OperacionAnulacionItem::ra(OperacionBaja{.id = 3})}});
    Fixture::mostrar(&comunicaciones, 900);
    pulsarF5(&comunicaciones, comunicaciones.table());
    // Put away before the second section is shown, so that it does not compete for being the
    // active window.
    comunicaciones.hide();
    OperacionesBajasComprobantesSection candidatos(
        {.refrescar = refrescar, .reintentar = [&llamadas] { llamadas << QStringLiteral("reintentar"); }});
    OperacionesBajaComprobante fila;
    fila.documento.id = 1;
    // Rows together with an error give a section with both a table for the key and a banner with
    // its retry button.
    candidatos.setDatos({.filas = {fila}, .error = QStringLiteral("Sin conexión.")});
    Fixture::mostrar(&candidatos, 900);
    pulsarF5(&candidatos, candidatos.table());
    QTest::mouseClick(candidatos.errorBanner()->findChild<QPushButton *>(QStringLiteral("recordListBannerRetry")),
                      Qt::LeftButton);
    // Booleans are formatted as 1 and 0, so "refrescar 1 0" is a forced refresh that is not
    // silent. The retry adds its own entry and no third refresh.
    QCOMPARE(llamadas, (QStringList{QStringLiteral("refrescar 1 0"), QStringLiteral("refrescar 1 0"),
                                    QStringLiteral("reintentar")}));
}

// At 500 with a footer, 116 px are kept from the body, leaving 384; without one the cap of 460
// applies. At 200 the same subtraction would give 84, so the floor of 160 wins. At 150 that floor
// would exceed the whole shell, and the body gets 138, 12 less than the height.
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

// Checks how the height allowed to the shell limits its scrolling body, and that the progress bar
// appears just while loading.
void TstOperacionesBajasUi::detalleShellAlturas()
{
    QFETCH(int, alto);
    QFETCH(bool, pie);
    QFETCH(int, maximo);
    OperacionesComunicacionDetalleShell shell({new QLabel(QStringLiteral("cuerpo"))}, pie ? new QPushButton("Cerrar") : nullptr,
                                              false);
    shell.setMaximumHeight(alto);
    shell.resize(420, alto);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    // Compares the limit and not the current height, because a body of one label would not fill
    // the space.
    QCOMPARE(shell.scrollArea()->maximumHeight(), maximo);
    QVERIFY(!shell.progreso()->isVisible());
    shell.setCargando(true);
    QVERIFY(shell.progreso()->isVisible());
    QCOMPARE(shell.progreso()->height(), 2);
}

void TstOperacionesBajasUi::detalleKit()
{
    QWidget host;
    // Without cards the section says why, by count and loading.
    const auto linea = [&host](qint64 cantidad, bool cargando) {
        QWidget *section = operacionesComprobantesAnuladosSection(cantidad, {}, &host, QStringLiteral("Sin documentos."),
                                                                  cargando, QStringLiteral("Comprobantes"));
        auto *texto = section->findChild<FinanzasClampedText *>(QStringLiteral("operacionesComprobantesAnuladosLinea"));
        const QString t = texto ? texto->text() : QString();
        delete section;
        return t;
    };
    // Zero documents is a plain empty list; 3 while loading announces the count; 2 with loading
    // over and no cards means the detail could not be listed.
    QCOMPARE(linea(0, false), QStringLiteral("Sin documentos."));
    QCOMPARE(linea(3, true), QStringLiteral("Cargando 3 documento(s)…"));
    QCOMPARE(linea(2, false), QStringLiteral("No se pudo listar el detalle. Reintentá."));
    // A date of nothing but spaces is treated like an absent one.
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
    QCOMPARE(operacionesComunicacionMetaRow(&host, QStringLiteral("Motivo"), QStringLiteral("x"), false, true)
                 ->layout()
                 ->contentsMargins()
                 .bottom(),
             8);
}

// Saves twelve images: for each of the two themes, both sections at two widths, plus the error
// page and the communication detail.
void TstOperacionesBajasUi::snapshots()
{
    for (const bool dark : {false, true}) {
        // The theme is chosen before any widget of the round is built, so they are created under
        // it.
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
        Fixture f;
        f.cargar();
        // 700 lies on the card side of the 800 switch and 1300 on the table side.
        for (const int width : {700, 1300}) {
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
        QWidget *shell = operacionesComunicacionDetalleShell(hijos, &host, new QPushButton(QStringLiteral("Cerrar")), true);
        // The limit is set before showing, since the height of the scrolling body is derived from
        // it.
        shell->setMaximumHeight(640);
        Fixture::mostrar(shell, 460);
        saveSnapshot(shell, QStringLiteral("operaciones_comunicacion_detalle_%1").arg(tema));
        // Deleted at the end of the round, while the host passed to its builders still exists.
        delete shell;
    }
    // Leaves the light theme in place, as the theme outlives this test.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstOperacionesBajasUi)

} // namespace tst_operaciones_bajas_ui

#include "tst_operaciones_bajas_ui.moc"
