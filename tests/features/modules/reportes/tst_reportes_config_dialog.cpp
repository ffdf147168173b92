#include "features/general/ui/modal_panel_route.h"
#include "features/modules/reportes/domain/reportes_servicios_config.h"
#include "features/modules/reportes/ui/reportes_config_niveles_dialog.h"
#include "manual_task.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace tst_reportes_config_dialog {

namespace {

// Searches the widgets of the whole application and skips hidden ones, so a section that has been
// switched off does not match. It returns null when nothing fits, which lets QTRY_VERIFY poll it;
// a direct click needs the widget to be there already.
template<typename T>
T *abierto(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible() && t->objectName() == name)
            return t;
    return nullptr;
}

ReportesConfigNivelesPanel *panel()
{
    return abierto<ReportesConfigNivelesPanel>(QStringLiteral("ReportesConfigNivelesPanel"));
}

// Root key plus four root fields, in the order the servicios normalization gives for an empty
// selection.
const QStringList kDefecto{"identificacion_servicio", "identificacion_servicio.expediente", "identificacion_servicio.fecha",
                           "identificacion_servicio.cliente", "identificacion_servicio.monto"};

} // namespace

class TstReportesConfigDialog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so a theme changed while
    // taking snapshots does not carry over.
    void init() { test_support::useTheme(false); }

    void guardarDevuelveLaSeleccionLimpia()
    {
        QWidget ventana;
        ventana.resize(1000, 760);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        // The input mixes an old key, an unknown one and a current one, so cleaning must happen
        // when the dialog opens and not just on saving.
        auto w = test_support::startWatched(showReportesServiciosConfigDialog(
            &ventana, {"identificacion_servicio.remitente", "x.desconocida", "identificacion_servicio.expediente"}));
        QTRY_VERIFY(panel());
        ReportesConfigNivelesPanel *p = panel();
        // The window is 1000 wide, above the 720 limit, so both lists stand side by side.
        QVERIFY(!p->apilado());
        // The old shipper key was split into its number and date before being shown.
        QVERIFY(abierto<QWidget>(QStringLiteral("Activo_identificacion_servicio.remitente_numero")));
        QVERIFY(abierto<QWidget>(QStringLiteral("Activo_identificacion_servicio.remitente_fecha")));
        // A deep field switches on its ancestors, which show no section of their own.
        QTest::mouseClick(abierto<QWidget>(QStringLiteral("Campo_comprobantes_compra.documento")), Qt::LeftButton);
        QTRY_VERIFY(abierto<QWidget>(QStringLiteral("Activo_comprobantes_compra")));
        QVERIFY(!abierto<QWidget>(QStringLiteral("Activo_pagos")));
        QVERIFY(!abierto<QWidget>(QStringLiteral("Activo_gastos_recurrentes")));
        QVERIFY(abierto<QWidget>(QStringLiteral("CandadoRaiz")));
        // "Todo" offered only while a field is left; then "Todos activos".
        QTest::mouseClick(abierto<QPushButton>(QStringLiteral("Todo_pagos")), Qt::LeftButton);
        // The button vanishes once every field of pagos is active, which also confirms the click
        // took effect before the snapshot.
        QTRY_VERIFY(!abierto<QPushButton>(QStringLiteral("Todo_pagos")));
        test_support::saveSnapshotsInThemes(p->parentWidget(), QStringLiteral("reportes_config_niveles_1000"), {});
        QTest::mouseClick(p->guardarButton(), Qt::LeftButton);
        QTRY_VERIFY(w->done);
        QVERIFY(!w->error);
        // There are two layers: the outer one says the task delivered a result, the inner one that
        // the user saved. Both must hold before the double dereference below.
        QVERIFY(w->value && *w->value);
        const QStringList r = **w->value;
        // The returned list is already normalized, so passing it through again changes nothing.
        QCOMPARE(r, ReportesServiciosConfig::normalizarSeleccion(r));
        QVERIFY(r.contains("identificacion_servicio.remitente_fecha"));
        QVERIFY(!r.contains("x.desconocida"));
        QVERIFY(r.contains("pagos.medio"));
        QVERIFY(r.contains("gastos_recurrentes"));
    }

    // Removing the only chosen field leaves an empty selection, which saving turns into the
    // default rather than an empty list.
    void limpiarYGuardarDaLosPorDefecto()
    {
        QWidget ventana;
        ventana.resize(900, 700);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        auto w = test_support::startWatched(showReportesServiciosConfigDialog(&ventana, {"identificacion_servicio.igv"}));
        QTRY_VERIFY(panel());
        QTest::mouseClick(abierto<QPushButton>(QStringLiteral("Quitar_identificacion_servicio")), Qt::LeftButton);
        QTRY_VERIFY(!abierto<QWidget>(QStringLiteral("Activo_identificacion_servicio.igv")));
        // The root level stays locked in the active list even with no fields left.
        QVERIFY(abierto<QWidget>(QStringLiteral("CandadoRaiz")));
        QTest::mouseClick(panel()->guardarButton(), Qt::LeftButton);
        QTRY_VERIFY(w->done);
        QCOMPARE(**w->value, kDefecto);
    }

    void salidasSinResultado_data()
    {
        QTest::addColumn<int>("salida");
        QTest::newRow("Cerrar") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("toque fuera") << 2;
    }
    // All three ways out must end the task without error and without a selection, even after a
    // change was made.
    void salidasSinResultado()
    {
        QFETCH(int, salida);
        QWidget ventana;
        ventana.resize(1000, 760);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        auto w = test_support::startWatched(showReportesCuentasConfigDialog(&ventana, {}));
        QTRY_VERIFY(panel());
        QCOMPARE(abierto<QLabel>(QStringLiteral("ReportesConfigNivelesTitulo"))->text(), QStringLiteral("Configurar columnas"));
        // Changes before leaving are lost with the dialog.
        QTest::mouseClick(abierto<QWidget>(QStringLiteral("Campo_cuenta.detalle")), Qt::LeftButton);
        QTRY_VERIFY(abierto<QWidget>(QStringLiteral("Activo_cuenta.detalle")));
        ModalPanelRoute *route = abierto<ModalPanelRoute>(QStringLiteral("ReportesConfigNivelesDialog"));
        QVERIFY(route);
        // Escape goes to the route that hosts the panel. The last case clicks the route 4 pixels
        // from its top left corner, outside the panel.
        if (salida == 0)
            QTest::mouseClick(panel()->cerrarButton(), Qt::LeftButton);
        else if (salida == 1)
            QTest::keyClick(route, Qt::Key_Escape);
        else
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_VERIFY(w->done);
        QVERIFY(!w->error);
        // A finished task with an empty inner value means "dismissed", which callers can tell
        // apart from a saved list.
        QVERIFY(w->value);
        QVERIFY(!*w->value);
    }

    // The panel widths fit the window width less 24, capped at 520 when stacked and 820 side by
    // side: 390 gives 366, 719 would give 695 but stops at 520, 720 gives 696, and 1200 stops at
    // 820.
    void apiladoBajo720_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("apilado");
        QTest::addColumn<int>("anchoPanel");
        QTest::newRow("390") << 390 << true << 366;
        QTest::newRow("719") << 719 << true << 520;
        QTest::newRow("720") << 720 << false << 696;
        QTest::newRow("1200") << 1200 << false << 820;
    }
    void apiladoBajo720()
    {
        QFETCH(int, ancho);
        QFETCH(bool, apilado);
        QFETCH(int, anchoPanel);
        QCOMPARE(ReportesConfigNivelesPanel::tamanoPara({ancho, 800}).width(), anchoPanel);
        QCOMPARE(ReportesConfigNivelesPanel::tamanoPara({ancho, 800}).height(), 680);
        QWidget ventana;
        ventana.resize(ancho, 800);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        auto w = test_support::startWatched(showReportesEventualesConfigDialog(&ventana, {}));
        QTRY_VERIFY(panel());
        QCOMPARE(panel()->apilado(), apilado);
        const QWidget *disponibles = abierto<QWidget>(QStringLiteral("ReportesConfigDisponibles"));
        const QWidget *activos = abierto<QWidget>(QStringLiteral("ReportesConfigActivos"));
        QVERIFY(disponibles && activos);
        // Positions mean nothing until the layout has run, so wait for a real width first.
        QTRY_VERIFY(disponibles->width() > 0);
        // QRect's bottom() and right() are the last pixel inside, so the strict comparison still
        // accepts lists that touch.
        if (apilado) {
            QVERIFY(disponibles->geometry().bottom() < activos->geometry().top());
            // Two pixels of slack allow for an available height that does not divide evenly.
            QVERIFY(qAbs(disponibles->height() - activos->height()) <= 2);
        } else {
            QVERIFY(disponibles->geometry().right() < activos->geometry().left());
        }
        // The width in the name keeps the rows from overwriting each other's images.
        test_support::saveSnapshotsInThemes(panel()->parentWidget(),
                                            QStringLiteral("reportes_config_niveles_") + QString::number(ancho), {});
        // Closes the dialog and waits for its task, so nothing is still running when the local
        // window is destroyed.
        QTest::mouseClick(panel()->cerrarButton(), Qt::LeftButton);
        QTRY_VERIFY(w->done);
    }
};

KORVAN_UI_TEST_MAIN(TstReportesConfigDialog)

} // namespace tst_reportes_config_dialog

#include "tst_reportes_config_dialog.moc"
