/*
 * Checks the export bar of the reports screen at three levels: the rule that turns formats and
 * flags into segments, the rule that turns a screen width into a bar width, and the live widget
 * under mouse clicks. The first two are table driven: Qt Test calls the _data slot first and then
 * its partner once per row, matching values by column name. The widget test wires callbacks to
 * local variables and reads them after the clicks, so its later counts depend on the taps made
 * before.
 */
#include "features/modules/reportes/ui/reportes_export_bar.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QTest>
#include <QVBoxLayout>

namespace tst_reportes_export_bar {

namespace {

using F = ExportFormatoReporte;

// Reduces each segment to one string so that a row can state content and order in a single list. A
// segment without a label is represented by its icon name.
QStringList resumen(const ReportesExportBarSegmentos &s)
{
    QStringList out;
    for (const SlidingPillOption &o : s.opciones)
        out << (o.label.isEmpty() ? o.icon : o.label);
    return out;
}

} // namespace

class TstReportesExportBar : public QObject
{
    Q_OBJECT
private slots:
    void segmentos_data()
    {
        QTest::addColumn<QList<int>>("numeros");
        QTest::addColumn<int>("formato");
        QTest::addColumn<bool>("amplio");
        QTest::addColumn<bool>("configurar");
        QTest::addColumn<bool>("vistaTabla");
        QTest::addColumn<QStringList>("esperado");
        QTest::addColumn<int>("seleccion");
        QTest::addColumn<int>("vista");
        // In vista and ajustes, -1 means that the segment is absent; segmentos() maps an empty
        // optional to the same value.
        QTest::addColumn<int>("ajustes");
        const QList<int> tres{int(F::pdf), int(F::excel), int(F::csv)};
        // Three formats take positions 0 to 2. A wide bar has no view switch, so the settings sit
        // at 3; in the narrow rows the switch takes 3 and pushes them to 4.
        QTest::newRow("amplio con ajustes") << tres << int(F::pdf) << true << true << true
                                            << QStringList{"PDF", "Excel", "CSV", "settings_outlined"} << 0 << -1 << 3;
        QTest::newRow("angosto con tarjetas")
            << tres << int(F::csv) << false << true << false
            << QStringList{"PDF", "Excel", "CSV", "view_agenda_outlined", "settings_outlined"} << 2 << 3 << 4;
        QTest::newRow("angosto con tabla") << tres << int(F::excel) << false << true << true
                                           << QStringList{"PDF", "Excel", "CSV", "table_rows_outlined", "settings_outlined"}
                                           << 1 << 3 << 4;
        QTest::newRow("devolución sin ajustes") << QList<int>{int(F::pdf), int(F::zip)} << int(F::pdf) << false << false << true
                                                << QStringList{"PDF", "ZIP", "table_rows_outlined"} << 0 << 2 << -1;
        // Excel is not among PDF and ZIP, so the selection falls back to index 0.
        QTest::newRow("formato ausente selecciona el primero")
            << QList<int>{int(F::pdf), int(F::zip)} << int(F::excel) << true << false << true << QStringList{"PDF", "ZIP"} << 0 << -1
            << -1;
        QTest::newRow("subsidio") << QList<int>{int(F::pdf), int(F::excel), int(F::csv), int(F::atu)} << int(F::atu) << true << false << true
                                  << QStringList{"PDF", "Excel", "CSV", "ATU"} << 3 << -1 << -1;
    }
    void segmentos()
    {
        QFETCH(QList<int>, numeros);
        QFETCH(int, formato);
        QFETCH(bool, amplio);
        QFETCH(bool, configurar);
        QFETCH(bool, vistaTabla);
        QFETCH(QStringList, esperado);
        QFETCH(int, seleccion);
        QFETCH(int, vista);
        QFETCH(int, ajustes);
        QList<F> formatos;
        for (int n : numeros)
            formatos << F(n);
        const auto s = ReportesExportBarSegmentos::para(formatos, F(formato), amplio, configurar, vistaTabla);
        QCOMPARE(resumen(s), esperado);
        QCOMPARE(s.seleccionada, seleccion);
        QCOMPARE(s.posicionVista.value_or(-1), vista);
        QCOMPARE(s.posicionConfigurar.value_or(-1), ajustes);
    }

    void ancho_data()
    {
        QTest::addColumn<int>("pantalla");
        QTest::addColumn<int>("ancho");
        // The width is a third of the screen held between 300 and 440: 1200 / 3 = 400, 600 / 3 =
        // 200 is raised to 300, and 1500 / 3 = 500 is cut to 440.
        QTest::newRow("1200") << 1200 << 400;
        QTest::newRow("600") << 600 << 300;
        QTest::newRow("1500") << 1500 << 440;
        QTest::newRow("1320") << 1320 << 440;
        // 901 / 3 = 300.33, and the fraction is dropped.
        QTest::newRow("901") << 901 << 300;
    }
    void ancho()
    {
        QFETCH(int, pantalla);
        QFETCH(int, ancho);
        QCOMPARE(reportesExportBarAncho(pantalla), ancho);
    }

    // Taps on the widget: the view switch, the settings and a format; nothing while exporting.
    void toques()
    {
        QWidget ventana;
        auto *col = new QVBoxLayout(&ventana);
        bool ocupado = false;
        QList<F> formatosPedidos;
        QList<bool> vistas;
        int ajustes = 0;
        ReportesExportBarValores v;
        v.formato = F::excel;
        v.formatos = {F::pdf, F::excel, F::csv};
        v.onFormato = [&](F f) { formatosPedidos << f; };
        // The flag is captured by reference, so setting ocupado later changes the answer without
        // rebuilding the bar.
        v.exportando = [&] { return ocupado; };
        v.onConfigurar = [&] { ++ajustes; };
        v.vistaTabla = false;
        v.onVistaTabla = [&](bool t) { vistas << t; };
        auto *bar = new ReportesExportBar(v, &ventana);
        col->addWidget(bar);
        ventana.resize(700, 120);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QCOMPARE(bar->segmentos().opciones.size(), 5);
        QCOMPARE(bar->selector()->selectedIndex(), 1);
        QCOMPARE(bar->selector()->width(), 300);
        // QRect::right() is x + width - 1, so this equality means that the selector touches the
        // right edge of the bar.
        QCOMPARE(bar->selector()->geometry().right(), bar->width() - 1);
        // The bar was built in card view, so a tap on the switch asks for the opposite value,
        // true.
        QTest::mouseClick(bar->selector()->optionWidget(3), Qt::LeftButton);
        QCOMPARE(vistas, QList<bool>{true});
        QTest::mouseClick(bar->selector()->optionWidget(4), Qt::LeftButton);
        QCOMPARE(ajustes, 1);
        QTest::mouseClick(bar->selector()->optionWidget(2), Qt::LeftButton);
        QCOMPARE(formatosPedidos.size(), 1);
        QVERIFY(formatosPedidos.first() == F::csv);
        // The bar never moves its own selection: the screen gives it back.
        QCOMPARE(bar->selector()->selectedIndex(), 1);
        ocupado = true;
        // The loop covers the view switch and the settings as well as the formats; the counts must
        // stay as the three earlier taps left them.
        for (int i = 0; i < 5; ++i)
            QTest::mouseClick(bar->selector()->optionWidget(i), Qt::LeftButton);
        QCOMPARE(vistas.size(), 1);
        QCOMPARE(ajustes, 1);
        QCOMPARE(formatosPedidos.size(), 1);
        // A wide window drops the view switch.
        ventana.resize(1300, 120);
        // The bar drops the switch in response to the resize, hence the retrying comparison. The
        // width read next is 1300 / 3 = 433 without its fraction.
        QTRY_COMPARE(bar->segmentos().opciones.size(), 4);
        QCOMPARE(bar->selector()->width(), 433);
        test_support::saveSnapshotsInThemes(&ventana, QStringLiteral("reportes_export_bar"));
    }
};

KORVAN_UI_TEST_MAIN(TstReportesExportBar)

} // namespace tst_reportes_export_bar

#include "tst_reportes_export_bar.moc"
