/*
 * Walks the financial incomes screen as a user would, with clicks, typing and resizing, over faked
 * list answers. A Fixture sets up the answers, the controller and an account source kept in
 * memory; abrir() then shows the screen and runs the load. The long first test is one continuous
 * path, where each step starts from the ticks, filters and width the previous one left, so its
 * steps cannot be reordered freely. The other two cover a list that reaches 200 rows and a user
 * with no accounts.
 */
#include "features/finance/cuentas_empresa_source.h"
#include "features/general/ui/facet_kpi_strip.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "core/async/async.h"
#include "features/modules/ingresos_financieros/ui/ingresos_financieros_screen.h"
#include "features/modules/ingresos_financieros/ui/registrar_ingreso_financiero_sheet.h"
#include "register_test_support.h"
#include "register_ui_test_support.h"
#include "routes/cobros_routes.h"
#include "routes/economicos_routes.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include "theme/korvan_theme.h"
#include <QImage>
#include <QListView>
#include <QTableView>
#include <QTest>

#include <memory>

namespace tst_ingresos_financieros_screen {

using namespace test_routes;
using namespace test_support;

namespace {

// Gives out its accounts from a plain list, with no request; wallets and instruments are always
// empty.
class Cuentas final : public CuentasEmpresaSource
{
public:
    QList<CuentaBancaria> lista;
    QCoro::Task<QList<CuentaBancaria>> listCuentas() override { co_return lista; }
    QCoro::Task<QList<BilleteraDigital>> listBilleterasInstrumentos() override { co_return QList<BilleteraDigital>(); }
    QCoro::Task<QList<InstrumentoFinanciero>> getInstrumentosPorTipo(QStringList) override
    {
        co_return QList<InstrumentoFinanciero>();
    }
};

// Writes one income as JSON. The day is 1 + id % 9, so it stays between 1 and 9 and fits after the
// fixed 0: id 42 gives 2026-03-07. monto goes in unquoted, as a number, and extra must start with
// a comma, since it is added right before the closing brace.
QByteArray ingreso(int id, const char *estado, const char *generica, const char *monto = "150",
                   const char *extra = "")
{
    return QByteArray("{\"id_cobro\":") + QByteArray::number(id) + ",\"estado\":\"" + estado
           + "\",\"fecha_cobro\":\"2026-03-0" + QByteArray::number(1 + id % 9) + "\",\"monto\":" + monto
           + ",\"moneda\":\"PEN\",\"metodo\":\"transferencia\",\"origen_cobro\":\"financiero\",\"tipo_cobro\":\"otros\","
             "\"concepto_financiero\":\"prestamo\",\"referencia\":\"Contrato "
           + QByteArray::number(id) + "\",\"economico_generica\":\"" + generica
           + "\",\"economico_especifica\":\"Préstamos bancarios\"" + extra + "}";
}

struct Fixture : RegisterServiceFixture
{
    explicit Fixture(QByteArray items, bool conCuentas = true)
        : RegisterServiceFixture(QDateTime(QDate(2026, 3, 20), QTime(15, 0), Qt::UTC))
        , cobros(api<CobrosApi>())
        , economicos(api<EconomicosApi>())
        , controller(cobros, cuentas, periodo)
    {
        if (conCuentas) {
            CuentaBancaria c;
            c.idCuenta = 1;
            c.banco = QStringLiteral("BCP");
            c.idInstrumento = 40;
            cuentas.lista = {c};
        }
        service.on("GET", kCobros, FakeResponse::json(200, "{\"items\":[" + items + "]}"));
        service.on("GET", kEconomicosPorContexto, FakeResponse::json(200, "{\"economicos\":[]}"));
    }
    // Opens the screen at a given width and returns once the accounts and incomes are loaded. The
    // fixture keeps ownership: the pointer dies with it or at the next abrir().
    IngresosFinancierosScreen *abrir(int ancho)
    {
        screen = std::make_unique<IngresosFinancierosScreen>(IngresosFinancierosScreen::Deps{
            .controller = controller, .periodo = &periodo, .economicos = &economicos, .empresa = &cuentas});
        screen->resize(ancho, 820);
        screen->show();
        runTask(controller.loadCuentas());
        // Gives the event loop a moment for layout and painting before a test measures or clicks.
        QTest::qWait(20);
        return screen.get();
    }

    // Where toasts show.
    PageHostWindow window;
    // The order of the members matters: the controller uses what is declared above it, and the
    // screen, declared last, is destroyed first, while the controller and the repositories are
    // still there.
    Cuentas cuentas;
    CobrosRepository cobros;
    EconomicosRepository economicos;
    FinanzasPeriodoStore periodo;
    IngresosFinancierosController controller;
    std::unique_ptr<IngresosFinancierosScreen> screen;
};

// Two drafts and one confirmed income with a voucher. The genérica of 43 differs from that of 42
// only in case and a final blank, so the filter step can see them grouped.
QByteArray tres()
{
    return ingreso(42, "borrador", "Financiamiento", "1500") + "," + ingreso(43, "borrador", "financiamiento ") + ","
           + ingreso(44, "confirmado", "Capital", "80", ",\"cobro_file_id\":\"f-1\",\"nombre_pdf_voucher\":\"v\"");
}

// Looks through all the top-level widgets, since the sheet is not searched for under the screen.
// It returns null until the sheet exists, so the caller polls it.
RegistrarIngresoFinancieroSheet *findSheet()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *sheet = w->findChild<RegistrarIngresoFinancieroSheet *>())
            return sheet;
    return nullptr;
}

} // namespace

class TstIngresosFinancierosScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTheme(false); }

    // Search, the donuts, the draft ticks and what the floating action says.
    void recorrido()
    {
        Fixture f(tres());
        IngresosFinancierosScreen *s = f.abrir(1280);
        QVERIFY(s->tabla()->isVisible());
        QCOMPARE(s->filas()->rowCount(), 3);
        QCOMPARE(s->fabEtiqueta(), QStringLiteral("Registrar ingreso"));
        QCOMPARE(s->kpiStrip()->donuts().size(), 3);
        QVERIFY(s->avisoCorte()->isHidden());
        saveSnapshotsInThemes(s, QStringLiteral("ingresos_pantalla"), {390, 700, 1280}, 820);
        // The header checkbox ticks every draft row; two drafts cannot be opened together.
        s->resize(1280, 820);
        QTest::qWait(20);
        QTest::mouseClick(s->tabla()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(s->tabla()->horizontalHeader()->sectionViewportPosition(0) + 4, 8));
        // Row 44 is confirmed and stays out, and the header still counts as fully ticked: it looks
        // at drafts alone.
        QCOMPARE(s->estado().seleccionados, (QSet<qint64>{42, 43}));
        QCOMPARE(s->filas()->headerData(IngresosFilasModel::seleccion, Qt::Horizontal, Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        QVERIFY(s->filas()->headerData(IngresosFilasModel::seleccion, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty());
        {
            // The header draws a filled tick box, not a character.
            QHeaderView *cabecera = s->tabla()->horizontalHeader();
            cabecera->viewport()->update();
            const QImage imagen = cabecera->grab().toImage();
            const QColor primario = KorvanTheme::of(cabecera).scheme.primary;
            int rellenos = 0;
            // Only pixels of exactly the primary colour inside the first column count. A filled
            // box easily has 100 of them, as many as a 10 by 10 square; the thin strokes of a
            // character have far fewer.
            for (int x = 0; x < cabecera->sectionSize(0); ++x)
                for (int y = 0; y < imagen.height(); ++y)
                    rellenos += imagen.pixelColor(x, y) == primario ? 1 : 0;
            QVERIFY2(rellenos >= 100, qPrintable(QString::number(rellenos)));
        }
        QCOMPARE(s->fabEtiqueta(), QStringLiteral("Editar ingresos (2)"));
        // With two ticks this ends with the toast and no sheet, so the task can be run to its end.
        runTask(s->pulsarFab());
        QTRY_COMPARE(lastToast(), QStringLiteral("Selecciona un solo ingreso en borrador para confirmar."));
        // A tap on a draft row unticks it.
        QTest::mouseClick(s->tabla()->viewport(), Qt::LeftButton, {},
                          s->tabla()->visualRect(s->filas()->index(1, IngresosFilasModel::referencia)).center());
        // Row 1 is id 43, so 42 stays ticked: one draft of two leaves the header half ticked.
        QCOMPARE(s->fabEtiqueta(), QStringLiteral("Editar ingreso"));
        QCOMPARE(s->filas()->headerData(IngresosFilasModel::seleccion, Qt::Horizontal, Qt::CheckStateRole).toInt(),
                 int(Qt::PartiallyChecked));
        // The one ticked draft opens in the sheet, on the filter's account.
        bool cerrada = false;
        // With one tick pulsarFab() does not finish until the sheet closes, so it runs detached
        // and the flag tells when. The screen and the flag go in as parameters, which the
        // coroutine keeps after the lambda is gone.
        startDetached([](IngresosFinancierosScreen *sc, bool *fin) -> QCoro::Task<void> {
            co_await sc->pulsarFab();
            *fin = true;
        }(s, &cerrada), QStringLiteral("test"));
        RegistrarIngresoFinancieroSheet *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = findSheet()) != nullptr, 5000);
        QCOMPARE(sheet->tituloView()->text(), QStringLiteral("Editar ingreso administrativo"));
        QCOMPARE(sheet->montoEdit()->text(), QStringLiteral("1500.00"));
        QCOMPARE(sheet->cuentaBox()->currentData().toLongLong(), 1);
        QVERIFY(sheet->confirmarButton()->isVisible());
        sheet->window()->close();
        QTRY_VERIFY_WITH_TIMEOUT(cerrada, 5000);
        // A confirmed row cannot be ticked.
        QTest::mouseClick(s->tabla()->viewport(), Qt::LeftButton, {},
                          s->tabla()->visualRect(s->filas()->index(2, IngresosFilasModel::referencia)).center());
        QCOMPARE(s->estado().seleccionados, (QSet<qint64>{42}));

        // The genérica keys fold case and blanks; choosing one keeps the ticks.
        s->elegirGenerica(QStringLiteral("gen:financiamiento"));
        QCOMPARE(s->filas()->rowCount(), 2);
        QCOMPARE(s->estado().seleccionados.size(), 1);
        // Choosing a state clears them.
        s->elegirOperacion(QStringLiteral("confirmado"));
        // Both filters apply together: the only confirmed income is of Capital, so financiamiento
        // with confirmado leaves nothing.
        QCOMPARE(s->filas()->rowCount(), 0);
        QVERIFY(s->estado().seleccionados.isEmpty());
        QCOMPARE(s->emptyTitle()->text(), QStringLiteral("Nada coincide con la búsqueda."));

        // An id search ignores the KPI filters.
        QTest::keyClicks(s->searchField(), QStringLiteral("id: 43"));
        // 43 is a draft, so the state filter still set to confirmado would hide it.
        QTRY_COMPARE(s->filas()->rowCount(), 1);
        QCOMPARE(s->filas()->recordAt(0).idCobro, 43);

        // Below 800 px the cards.
        s->searchField()->clear();
        s->limpiarFiltrosKpi();
        s->resize(700, 820);
        QTRY_VERIFY(s->tarjetas()->isVisible());
        QCOMPARE(s->filas()->rowCount(), 3);
    }

    // 200 rows are as many as one request asks for, so there may be more and the notice must say
    // so.
    void primerosDoscientos()
    {
        QByteArray items;
        for (int i = 1; i <= 200; ++i)
            items += (i > 1 ? "," : "") + ingreso(i, "confirmado", "Capital");
        Fixture f(items);
        IngresosFinancierosScreen *s = f.abrir(1280);
        QVERIFY(s->avisoCorte()->isVisible());
        QVERIFY(s->avisoCorte()->text().contains(QStringLiteral("primeros 200")));
    }

    // With no accounts there is nowhere to register an income: the action button is not there, so
    // fab() is null, the figures are hidden and a notice with an icon shows.
    void sinCuentas()
    {
        Fixture f(QByteArray(), false);
        IngresosFinancierosScreen *s = f.abrir(700);
        QVERIFY(!s->fab());
        QVERIFY(s->kpiStrip()->isHidden());
        QVERIFY(s->findChild<QWidget *>(QStringLiteral("ingresosSinCuentas"))->isVisible());
        const auto *banco = s->findChild<QLabel *>(QStringLiteral("ingresosSinCuentasIcono"));
        QVERIFY(banco && banco->isVisible());
        // Measured in logical pixels, so the size holds on a scaled display too.
        QCOMPARE(banco->pixmap().deviceIndependentSize().toSize(), QSize(56, 56));
        saveSnapshotsInThemes(s, QStringLiteral("ingresos_sin_cuentas"), {390, 700, 1280}, 600);
    }
};

KORVAN_UI_TEST_MAIN(TstIngresosFinancierosScreen)

} // namespace tst_ingresos_financieros_screen

#include "tst_ingresos_financieros_screen.moc"
