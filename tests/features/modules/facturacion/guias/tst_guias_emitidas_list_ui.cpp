/*
 * Clicks the PDF or XML cell of a guide in the issued list while the service never answers, and
 * follows the download from busy mark to timeout toast. The request goes from the cell through the
 * controller and the billing client to the fake service. The controller's short file limit is what
 * ends it.
 */
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "register_ui_test_support.h"
#include "routes/facturacion_routes.h"
#include "ui_test_main.h"

#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/ui/guias/guias_emitidas_list_section.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"

#include <QTableView>
#include <QTest>
#include "test_metatypes.h"

namespace tst_guias_emitidas_list_ui {

using namespace test_routes;
using namespace test_support;
using namespace facturacion_test;
using namespace std::chrono_literals;

class TstGuiasEmitidasListUi : public QObject
{
    Q_OBJECT

private slots:
    void descargaEstancadaTerminaSuSpinner_data();
    void descargaEstancadaTerminaSuSpinner();
};

void TstGuiasEmitidasListUi::descargaEstancadaTerminaSuSpinner_data()
{
    QTest::addColumn<QString>("formato");
    QTest::addColumn<int>("columna");
    QTest::addColumn<QString>("prefijo");
    // The column enum is cast to int because the test fetches the column as int, and QFETCH needs
    // the same type that addColumn declared.
    QTest::addRow("pdf") << QStringLiteral("pdf") << int(GuiasEmitidasListModel::Pdf)
                         << QStringLiteral("No se pudo abrir el PDF: ");
    QTest::addRow("xml") << QStringLiteral("xml") << int(GuiasEmitidasListModel::Xml)
                         << QStringLiteral("No se pudo descargar el XML: ");
}

// A service that never answers: the deadline ends the wait, the cell takes
// taps again and the toast says why.
void TstGuiasEmitidasListUi::descargaEstancadaTerminaSuSpinner()
{
    QFETCH(QString, formato);
    QFETCH(int, columna);
    QFETCH(QString, prefijo);
    PageHostWindow host;
    FakeService fake;
    // The id 12 must match the id of the row below, or the click would ask for a path other than
    // the one that hangs.
    const QString ruta = guiaDescargaPath(12, formato);
    fake.on("GET", ruta, FakeResponse::never());
    auto api = billingClient(fake.baseUrl());
    GuiasController::Limites limites;
    // Only the file limit is shortened; 300 ms keeps the test quick yet leaves a moment in which
    // the busy state can be seen.
    limites.archivos = 300ms;
    GuiasController controller(api->guias, limites);
    auto &section = host.show(new GuiasEmitidasListSection({controller, {}, {}}));
    const QJsonObject guia{{"id", 12}, {"tipo", "09"}, {"numero_completo", "T001-12"},
                           {"tiene_pdf", true}, {"tiene_xml", true}, {"estado_sunat", "aceptado"}};
    section.setFilas({guia}, false);
    // The cell exists only once the section shows its table instead of cards, so both are awaited
    // before the click.
    QTRY_VERIFY_WITH_TIMEOUT(!section.showingCards() && section.celda(0, columna), 5000);
    auto *celda = qobject_cast<FacturacionArchivoTablaCelda *>(section.celda(0, columna));
    QVERIFY(celda && celda->tappable());
    QTest::mouseClick(celda, Qt::LeftButton, {}, celda->rect().center());
    // The busy key joins guide id and format, for example "12-pdf".
    QTRY_COMPARE_WITH_TIMEOUT(section.listModel()->ocupado(), QStringLiteral("12-") + formato, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(section.listModel()->ocupado().isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), prefijo + QStringLiteral("TimeoutException: Future not completed"), 5000);
    // The cell is looked up again, so the check does not depend on the earlier widget having
    // survived the list updates.
    auto *libre = qobject_cast<FacturacionArchivoTablaCelda *>(section.celda(0, columna));
    QVERIFY(libre && libre->tappable());
    // One request in total: the timeout does not trigger a retry.
    QCOMPARE(fake.requestsTo("GET", ruta).size(), 1);
}

KORVAN_UI_TEST_MAIN(TstGuiasEmitidasListUi)

} // namespace tst_guias_emitidas_list_ui

#include "tst_guias_emitidas_list_ui.moc"
