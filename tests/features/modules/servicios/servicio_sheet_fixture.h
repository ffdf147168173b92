#pragma once

// A service sheet over the fake service, for the tests of the sheet's tabs.

#include "core/ui/local_document_picker.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/fletes/repositories/fletes_repository.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "register_ui_test_support.h"
#include "routes/clientes_routes.h"
#include "routes/conductores_routes.h"
#include "routes/ejecutoras_routes.h"
#include "routes/fletes_routes.h"
#include "routes/servicios_routes.h"
#include "routes/vehiculos_routes.h"
#include "sample_files.h"
#include "signed_in_screen_fixture.h"
#include "task_runner.h"

#include <QBuffer>
#include <QChildEvent>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QLabel>
#include <QPdfWriter>
#include <QTest>

namespace servicio_sheet_test {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

inline QByteArray servicio(int id, const QByteArray &more = {})
{
    return "{\"id_servicio\":" + QByteArray::number(id) + ",\"id_organizacion\":1"
           + (more.isEmpty() ? QByteArray() : "," + more) + "}";
}

// A client record as the clients' list answers it.
inline QByteArray clienteJson(int id, const QByteArray &ruc, const QByteArray &nombre)
{
    return "{\"id_cliente\":" + QByteArray::number(id) + ",\"ruc_cliente\":\"" + ruc + "\",\"razon_social\":\"" + nombre
           + "\",\"es_activo\":true}";
}

inline Servicio servicioDe(int id, const QByteArray &more = {})
{
    return Servicio::fromJson(QJsonDocument::fromJson(servicio(id, more)).object());
}

// A small picture and a one-page PDF, as the upload flows receive them.
inline QByteArray pngDe(QColor color)
{
    QImage image(QSize(80, 120), QImage::Format_ARGB32);
    image.fill(color);
    return test_support::pngOf(image);
}

inline QByteArray pdfDe(const QString &text)
{
    return test_support::pdfDrawn([&text](QPainter &p) {
        p.fillRect(QRect(20, 20, 300, 120), Qt::darkBlue);
        p.drawText(QPoint(40, 200), text);
    });
}

// The proposal endpoints of the three stages.

// "label=value" per row of a summary card, a place's second line after " / ".
inline QStringList filas(const ServicioResumenCard *card)
{
    QStringList out;
    for (const ServicioResumenFila &r : card->rows())
        out.append(r.label + '=' + r.value + (r.second ? " / " + *r.second : QString()));
    return out;
}

// A test's theme, put back to light once the widgets made under it are gone
// (declare it before the fixture): restyling a live sheet costs more than
// most tests themselves.
struct ThemeForTest
{
    explicit ThemeForTest(bool dark)
        : m_dark(dark)
    {
        if (dark)
            useTheme(true);
    }
    ~ThemeForTest()
    {
        if (m_dark)
            useTheme(false);
    }
    ThemeForTest(const ThemeForTest &) = delete;
    ThemeForTest &operator=(const ThemeForTest &) = delete;

private:
    bool m_dark;
};

// Every toast shown over `overlay` while it lives, in order: a later toast
// replaces the card on screen, so lastToast() alone cannot tell one from two.
struct ToastLog : QObject
{
    explicit ToastLog(QWidget *overlay = AppNavigator::overlay())
    {
        if (overlay)
            overlay->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished)
            if (auto *toast = qobject_cast<MirethFloatingToast *>(static_cast<QChildEvent *>(event)->child()))
                m_shown.append(toast->message());
        return QObject::eventFilter(watched, event);
    }

    // Once the toasts already asked for had their turn (each shows after the current frame).
    QStringList shown()
    {
        QCoreApplication::processEvents();
        return m_shown;
    }

private:
    QStringList m_shown;
};

// The columns of a table over a tab's operations, and one operation's two
// rows: the end of the login while it waits (nothing shown) and a refusal
// (what its banner holds, none: hidden; and its toasts).
inline void addOperationEndColumns()
{
    QTest::addColumn<QString>("operacion");
    QTest::addColumn<bool>("finDeSesion");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QStringList>("toasts");
}

inline void addOperationEndRows(const char *name, const QString &operacion, const QString &banner,
                                const QStringList &toasts)
{
    QTest::addRow("%s, the login ends", name) << operacion << true << QString() << QStringList();
    QTest::addRow("%s, refused", name) << operacion << false << banner << toasts;
}

// After an operation ended: not busy, the banner as expected, and exactly these toasts.
inline void checkOperationEnded(ServicioSheet *sheet, ToastLog &log, const QString &banner, const QStringList &toasts)
{
    QVERIFY(!sheet->guardando());
    QCOMPARE(sheet->error().has_value(), !banner.isEmpty());
    QCOMPARE(sheet->errorBanner()->isVisibleTo(sheet), !banner.isEmpty());
    if (!banner.isEmpty())
        QCOMPARE(sheet->errorText()->text(), banner);
    QCOMPARE(log.shown(), toasts);
}

struct Fixture : RegisterServiceFixture
{
    Fixture()
        : RegisterServiceFixture(QDateTime(QDate(2026, 3, 25), QTime(15, 0), Qt::UTC))
        , providers(service.baseUrl())
    {
        const QString base = service.baseUrl();
        providers.provide<ServiciosRepository>([base](ModulesProviders &) {
            ServiciosApi::Times t;
            t.tokenRetryWait = 5ms;
            return std::make_unique<ServiciosRepository>(
                std::make_unique<ServiciosApi>(base, registerTestToken(), registerTestOrgId(), t));
        });
        providers.provide<ServiciosController>(
            [](ModulesProviders &p) { return std::make_unique<ServiciosController>(p.get<ServiciosRepository>()); });
        provideWithTestLogin<FletesApi, FletesRepository, FletesController>(providers, base);
        provideWithTestLogin<ClientesApi, ClientesRepository, ClientesController>(providers, base);
        provideWithTestLogin<ConductoresApi, ConductoresRepository, ConductoresController>(providers, base);
        provideWithTestLogin<VehiculosApi, VehiculosRepository, VehiculosController>(providers, base);
        service.on("GET", kServicios, FakeResponse::json(200, listOf({})));
        service.on("GET", kFletes, FakeResponse::json(200, listOf({})));
        // The cargo field asks for it in every shipper's form; a failed answer would be asked again each time.
        service.on("GET", kCatalogoCarga, FakeResponse::json(200, "{\"items\":[]}"));
    }

    // The stored service `id` as the detail load and the read-back see it.
    void stored(int id, const QByteArray &more, const QByteArray &validaciones = "[]")
    {
        service.on("GET", kServicios + QString::number(id),
                   FakeResponse::json(200, "{\"data\":" + servicio(id, more) + "}"));
        service.on("GET", kServicios + QString::number(id) + "/validaciones",
                   FakeResponse::json(200, "{\"items\":" + validaciones + "}"));
    }

    // The registers answer with these records and are loaded before the sheet opens.
    void registers(const QList<QByteArray> &clientes, const QList<QByteArray> &conductores,
                   const QList<QByteArray> &vehiculos, const QList<QByteArray> &fletes)
    {
        service.on("GET", kClientes, FakeResponse::json(200, listOf(clientes)));
        service.on("GET", kConductores, FakeResponse::json(200, listOf(conductores)));
        service.on("GET", kVehiculos, FakeResponse::json(200, listOf(vehiculos)));
        service.on("GET", kFletes, FakeResponse::json(200, listOf(fletes)));
        runTask(providers.get<ClientesController>().refresh(true));
        runTask(providers.get<ConductoresController>().refresh(true));
        runTask(providers.get<VehiculosController>().refresh(true));
        runTask(providers.get<FletesController>().refresh(true));
    }

    // The executing units' register, loaded with these records.
    void provideEjecutoras(const QList<QByteArray> &ejecutoras)
    {
        const QString base = service.baseUrl();
        provideWithTestLogin<EjecutorasApi, EjecutorasRepository, EjecutorasController>(providers, base);
        service.on("GET", kEjecutoras, FakeResponse::json(200, listOf(ejecutoras)));
        runTask(providers.get<EjecutorasController>().refresh(true));
    }

    // The stage patches of service `id` are taken.
    void patchesTaken(int id)
    {
        for (const char *stage : {"/remitente", "/transportista", "/ticket-peso"})
            service.on("PATCH", kServicios + QString::number(id) + QLatin1String(stage), FakeResponse::json(200, "{}"));
    }

    ServicioSheet *open(std::optional<Servicio> s, bool operador = false, ServicioSheet::TabBuilder comprobantes = {})
    {
        // Made inside its page host, as the app makes it inside its frame: a
        // sheet moved into a styled window afterwards is styled all over again.
        ServicioSheetDeps deps = servicioSheetDepsOf(providers);
        deps.guias = guias;
        sheet = new ServicioSheet(std::move(deps), std::move(s), operador, {}, std::move(comprobantes), pages.host);
        QObject::connect(sheet, &ServicioSheet::closeRequested,
                         [this](std::optional<ServicioSheetOutcome> o) { closes.append(o); });
        pages.host->push(sheet);
        pages.window.show();
        QTest::qWait(1);
        QCoreApplication::processEvents();
        return sheet;
    }

    void waitDetail() { QTRY_VERIFY_WITH_TIMEOUT(sheet->detalleTerminado(), 10000); }

    // The next pick hands this file over; every pick is counted.
    void chooseFile(const QString &name, const QByteArray &bytes)
    {
        PlatformFile f;
        f.name = name;
        f.path = QStringLiteral("/tmp/") + name;
        f.bytes = bytes;
        setLocalDocumentFileChooserForTests([this, f](QWidget *, const QString &) {
            ++picks;
            return std::optional<PlatformFile>(f);
        });
    }

    // A request is being held back by the service: the operation that sent it is under way.
    bool waitHeld() const
    {
        return QTest::qWaitFor([this] { return service.heldCount() > 0; }, 10000);
    }

    // What a logout does to the operations under way.
    void endLogin() { providers.abortScope()->abort(); }

    QList<FakeRequest> writes() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : service.requests())
            if (r.method != "GET")
                out.append(r);
        return out;
    }

    ~Fixture() { setLocalDocumentFileChooserForTests({}); }

    ModulesProviders providers;
    // The billing module's carrier-guide pieces the sheet is opened with (none by default).
    ServicioSheetGuias guias;
    PageHostWindow pages;
    QPointer<ServicioSheet> sheet;
    QList<std::optional<ServicioSheetOutcome>> closes;
    int picks = 0;
};

} // namespace servicio_sheet_test
