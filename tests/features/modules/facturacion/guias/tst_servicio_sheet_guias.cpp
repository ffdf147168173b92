/*
 * Drives the service sheet in a signed-in setup against a fake service and checks that choosing
 * the electronic carrier flow opens billing's issuing sheet already aimed at that service. Entorno
 * registers the replies, shows a window and makes its PageHost the navigator's host; the test then
 * pushes the sheet, waits for its detail, clicks the flow and looks for the new sheet among the
 * top-level windows. Opening and closing are both asynchronous, so those steps poll with a
 * time-out. The recorded requests are checked last, to prove that leaving the sheet sent nothing
 * but reads.
 */
#include "core/ui/app_navigator.h"
#include "fake_service.h"
#include "features/modules/facturacion/ui/guias/emitir_guia_sheet.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_emision_sheet.h"
#include "features/modules/facturacion/ui/guias/guias_servicio_sheet.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_flow_choice.h"
#include "features/modules/servicios/ui/servicio_sheet_transportista.h"
#include "routes/servicios_routes.h"
#include "services/storage/storage_service.h"
#include "signed_in_screen_fixture.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace tst_servicio_sheet_guias {

using namespace test_routes;
using namespace test_support;

namespace {

// Used twice: as the fake reply to the detail request and, through its "data" object, as the
// Servicio handed to the sheet. Both therefore describe service 5, and the title check relies on
// its "codigo".
const QByteArray kServicioJson = "{\"data\":{\"id_servicio\":5,\"id_organizacion\":1,\"codigo\":\"EXP-EG07-5\","
                                 "\"numero_guia_remision\":\"EG07-5\",\"fecha_guia_remision\":\"2026-03-20\","
                                 "\"estado_remitente\":\"completo\"}}";

// A signed-in login against the fake service, with the window the sheets open over.
struct Entorno : SignedInScreenFixture
{
    // The fixture's service, by the name these tests give it.
    FakeService &fake = service;
    // The sheet's dependencies get this object's address. It is declared before window, so it is
    // destroyed after the window and the widgets inside it.
    ShellVariantNotifier variant;
    QWidget window;
    PageHost *pages = nullptr;

    Entorno()
    {
        // The replies are in place before a sheet can ask for them. The empty lists answer the
        // validations and the cargo catalogue.
        fake.on("GET", servicioPath(5), FakeResponse::json(200, kServicioJson));
        fake.on("GET", servicioPath(5) + "/validaciones", FakeResponse::json(200, "{\"items\":[]}"));
        fake.on("GET", kCatalogoCarga, FakeResponse::json(200, "{\"items\":[]}"));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pages = new PageHost;
        layout->addWidget(pages);
        AppNavigator::setHost(pages);
        window.resize(900, 900);
        window.show();
    }
    // Runs before the members are destroyed, so the navigator lets go of pages while the widget
    // still exists; window deletes it afterwards.
    ~Entorno() { AppNavigator::clearHost(pages); }
};

// Searches each top-level window because the issuing sheet opens in a dialog of its own. A hidden
// sheet counts as absent, so a null result can also mean closed but not yet deleted.
EmitirGuiaSheet *hojaDeEmision()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *sheet = w->findChild<EmitirGuiaSheet *>(); sheet && sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

} // namespace

class TstServicioSheetGuias : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTheme(false); }
    // What the services screen hands the sheet: "Emitir GRT" opens billing's
    // issuing sheet on the carrier's guide of this service, its type fixed;
    // leaving it without a guide leaves the tab with no flow chosen.
    void emitirGrtAbreLaHojaDeFacturacion()
    {
        Entorno e;
        ServicioSheetDeps deps = servicioSheetDepsOf(e.providers);
        // Must be filled in before deps is moved into the sheet.
        deps.guias = guiasParaServicioSheet(e.providers, &e.variant);
        const Servicio servicio =
            Servicio::fromJson(QJsonDocument::fromJson(kServicioJson).object().value("data").toObject());
        auto *sheet = new ServicioSheet(std::move(deps), servicio, false, {}, {}, e.pages);
        e.pages->push(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->detalleTerminado(), 10000);
        sheet->goToTab(2);
        sheet->transportistaTab()->chooser()->segmentButton(QStringLiteral("electronica"))->click();

        QTRY_VERIFY_WITH_TIMEOUT(hojaDeEmision(), 10000);
        EmitirGuiaSheet *emision = hojaDeEmision();
        QCOMPARE(emision->tipo(), EmitirGuiaTipo::transportista);
        QVERIFY(!emision->selectorVisible());
        QCOMPARE(emision->titulo(), QStringLiteral("Guía transportista · EXP-EG07-5"));
        QVERIFY(emision->formTransportista());
        QCOMPARE(emision->formTransportista()->estado().idServicio(), std::optional<qint64>(5));
        QVERIFY(!sheet->guardando());
        // Lets the event loop run for a moment so that the dialog is drawn before its picture is
        // taken.
        QTest::qWait(300);
        saveSnapshot(emision->window(), QStringLiteral("servicio_emitir_grt_hoja"));

        auto *dialog = qobject_cast<QDialog *>(emision->window());
        QVERIFY(dialog);
        // Rejecting the dialog is the way out without a guide; the sheet then drops its chosen
        // flow, which the next line waits for.
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->transportistaFlujo(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!hojaDeEmision(), 10000);
        // A request with another method would mean that opening or leaving the sheet had written
        // something.
        for (const FakeRequest &r : e.fake.requests())
            QVERIFY2(r.method == "GET", qPrintable(r.method + ' ' + r.path));
    }
};

KORVAN_UI_TEST_MAIN(TstServicioSheetGuias)

} // namespace tst_servicio_sheet_guias

#include "tst_servicio_sheet_guias.moc"
