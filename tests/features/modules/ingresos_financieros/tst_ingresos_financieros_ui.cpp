#include "core/async/abort_scope.h"
#include "features/finance/cuentas_empresa_source.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/economicos/ui/selector_economico_widget.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "features/modules/ingresos_financieros/ui/registrar_ingreso_financiero_sheet.h"
#include "register_test_support.h"
#include "register_ui_test_support.h"
#include "routes/economicos_routes.h"
#include "routes/cobros_routes.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace tst_ingresos_financieros_ui {

using namespace test_routes;
using namespace test_support;

namespace {

// The sheet gets its accounts from its opener; the controller never reads them here.
class SinCuentas final : public CuentasEmpresaSource
{
public:
    QCoro::Task<QList<CuentaBancaria>> listCuentas() override { co_return QList<CuentaBancaria>(); }
    QCoro::Task<QList<BilleteraDigital>> listBilleterasInstrumentos() override { co_return QList<BilleteraDigital>(); }
    QCoro::Task<QList<InstrumentoFinanciero>> getInstrumentosPorTipo(QStringList) override
    {
        co_return QList<InstrumentoFinanciero>();
    }
};

// A contribution's sheet over the fake service, its clients made under a
// login scope the test can end.
struct Fixture : RegisterServiceFixture
{
    Fixture()
        : RegisterServiceFixture(QDateTime(QDate(2026, 3, 20), QTime(15, 0), Qt::UTC))
    {
        service.on("GET", kCobros, FakeResponse::json(200, "{\"items\":[]}"));
        service.on("GET", kEconomicosPorContexto,
                   FakeResponse::json(200, "{\"economicos\":[{\"id_economico\":8,\"generica\":\"Capital\","
                                           "\"especifica\":\"Aportes\",\"grupo\":\"\"}]}"));
        const AbortScope::Push push(login);
        cobros = std::make_unique<CobrosRepository>(api<CobrosApi>());
        economicos = std::make_unique<EconomicosRepository>(api<EconomicosApi>());
        controller = std::make_unique<IngresosFinancierosController>(*cobros, cuentas, periodo);
    }

    RegistrarIngresoFinancieroSheet *openSheet()
    {
        CuentaBancaria cuenta;
        cuenta.idCuenta = 1;
        cuenta.banco = QStringLiteral("BCP");
        RegistrarIngresoFinancieroInputs in;
        in.cuentas = {cuenta};
        in.cuentaInicial = cuenta;
        in.conceptoInicial = QStringLiteral("aporte_capital");
        in.subtipoInicial = QStringLiteral("capital");
        in.montoInicial = QStringLiteral("7.50");
        in.idInstrumentoLibro = 31;
        in.onGuardado = [this] { ++guardados; };
        auto *sheet = new RegistrarIngresoFinancieroSheet(*controller, *economicos, in, &window.window);
        window.window.show();
        sheet->show();
        return sheet;
    }

    std::shared_ptr<AbortScope> login = std::make_shared<AbortScope>();
    SinCuentas cuentas;
    FinanzasPeriodoStore periodo;
    std::unique_ptr<CobrosRepository> cobros;
    std::unique_ptr<EconomicosRepository> economicos;
    std::unique_ptr<IngresosFinancierosController> controller;
    PageHostWindow window;
    int guardados = 0;
};

enum class Fin { guardado, rechazado, caido, sesionTerminada };

} // namespace

class TstIngresosFinancierosUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTheme(false); }

    // The draft's save: busy from the request on; a saved draft closes the
    // sheet still busy, a failure is toasted once in the treasury's words (or
    // the friendly ones) and the sheet can save again, the end of the login
    // shows nothing.
    void guardarBorrador_data()
    {
        QTest::addColumn<int>("fin");
        QTest::addColumn<QString>("toast");
        QTest::newRow("saved") << int(Fin::guardado) << QStringLiteral("Ingreso guardado como borrador");
        QTest::newRow("refused by the treasury") << int(Fin::rechazado) << QStringLiteral("Monto alto");
        QTest::newRow("the connection drops: friendly words")
            << int(Fin::caido)
            << QStringLiteral("No hay conexión con el servidor o la consulta tardó demasiado. Verificá tu red e intentá "
                              "de nuevo.");
        QTest::newRow("the login ends meanwhile") << int(Fin::sesionTerminada) << QString();
    }

    void guardarBorrador()
    {
        QFETCH(int, fin);
        QFETCH(QString, toast);
        const auto end = Fin(fin);
        Fixture f;
        switch (end) {
        case Fin::guardado:
            f.service.on("POST", kCobros,
                         FakeResponse::json(200, "{\"data\":{\"id_cobro\":5,\"fecha_cobro\":\"2026-03-20\",\"monto\":7.5}}"));
            break;
        case Fin::rechazado:
            f.service.on("POST", kCobros,
                         FakeResponse::json(422, "{\"detail\":{\"mensaje\":\"Monto alto\",\"error_code\":\"X\"}}"));
            break;
        case Fin::caido:
            f.service.on("POST", kCobros, FakeResponse::drop());
            break;
        case Fin::sesionTerminada:
            f.service.on("POST", kCobros, FakeResponse::json(200, "{}").heldBack());
            break;
        }
        RegistrarIngresoFinancieroSheet *sheet = f.openSheet();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->economicoField()->view() == SelectorEconomicoWidget::View::choice
                                     && !sheet->economicoField()->loading(),
                                 10000);
        QSignalSpy saving(sheet, &RegistrarIngresoFinancieroSheet::savingChanged);
        QSignalSpy guardado(sheet, &RegistrarIngresoFinancieroSheet::guardado);
        QSignalSpy held(&f.service, &FakeService::requestHeld);
        QCoro::Task<void> running = sheet->guardarBorrador();
        QVERIFY(sheet->saving());
        QCOMPARE(sheet->guardarButton()->text(), QStringLiteral("Guardando…"));
        if (end == Fin::sesionTerminada) {
            QVERIFY(held.wait(5000) || f.service.heldCount() == 1);
            f.login->abort();
        }
        runTask(std::move(running));

        QCOMPARE(guardado.count(), end == Fin::guardado ? 1 : 0);
        QCOMPARE(f.guardados, end == Fin::guardado ? 1 : 0);
        if (end == Fin::guardado) {
            QVERIFY(sheet->saving());
            QCOMPARE(saving.count(), 1);
        } else {
            QVERIFY(!sheet->saving());
            QVERIFY(sheet->guardarButton()->isEnabled());
            QCOMPARE(sheet->guardarButton()->text(), QStringLiteral("Guardar borrador"));
            QCOMPARE(saving.count(), 2);
        }
        QTRY_COMPARE(lastToast(), toast);
    }
};

KORVAN_UI_TEST_MAIN(TstIngresosFinancierosUi)

} // namespace tst_ingresos_financieros_ui

#include "tst_ingresos_financieros_ui.moc"
