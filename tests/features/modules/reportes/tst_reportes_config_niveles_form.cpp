/*
 * Exercises the form that picks which levels and fields a report shows, for the servicios,
 * eventuales and cuentas families. A selection is one flat list of keys: "level" stands for a
 * group and "level.field" for a field inside it. The tests build a form from a family and a start
 * list, switch fields or levels on and off, and read back seleccion(), the live state in order, or
 * resultado(), the list as it would be saved. The two can differ, because saving puts back
 * required keys and falls back to the defaults when no field is left.
 */
#include "features/modules/reportes/domain/reportes_cuentas_config.h"
#include "features/modules/reportes/domain/reportes_eventuales_config.h"
#include "features/modules/reportes/domain/reportes_servicios_config.h"
#include "features/modules/reportes/forms/reportes_config_niveles_form.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_reportes_config_niveles_form {

namespace {

// Written out by hand so the tests compare with fixed text. It has five entries, the root group
// and then its four fields, and mid(5) further down relies on that count.
const QStringList kDefectoServicios{"identificacion_servicio", "identificacion_servicio.expediente",
                                    "identificacion_servicio.fecha", "identificacion_servicio.cliente",
                                    "identificacion_servicio.monto"};

// Turns level pointers into their keys, order kept, so that QCOMPARE can check them against plain
// strings.
QStringList clavesDe(const QList<const ReportesNivelConfig *> &niveles)
{
    QStringList out;
    for (const ReportesNivelConfig *n : niveles)
        out << n->clave;
    return out;
}

} // namespace

class TstReportesConfigNivelesForm : public QObject
{
    Q_OBJECT
private slots:
    // The start list is tidied on opening. The old "remitente" key is split into its number and
    // date fields, its repeat adds nothing, unknown keys are dropped with or without a dot, and
    // the root group is put in front although the input lacks it: four keys in, three out.
    void abreConLaSeleccionLimpia()
    {
        ReportesConfigNivelesForm f(ReportesConfigFamilia::servicios(),
                                    {"identificacion_servicio.remitente", "no.existe", "otra", "identificacion_servicio.remitente"});
        QCOMPARE(f.seleccion(), (QStringList{"identificacion_servicio", "identificacion_servicio.remitente_numero",
                                             "identificacion_servicio.remitente_fecha"}));
        QVERIFY(f.campoActivo("identificacion_servicio.remitente_numero"));
        QVERIFY(!f.campoActivo("identificacion_servicio.remitente"));
    }

    void campoProfundoAgregaSusAncestrosEnOrden()
    {
        ReportesConfigNivelesForm f(ReportesConfigFamilia::servicios(), kDefectoServicios);
        QSignalSpy cambios(&f, &ReportesConfigNivelesForm::changed);
        f.activarCampo("comprobantes_compra.documento", "comprobantes_compra");
        QCOMPARE(cambios.count(), 1);
        // mid(5) skips the defaults. The field itself comes first, then its ancestor groups, and
        // its own group last.
        QCOMPARE(f.seleccion().mid(5), (QStringList{"comprobantes_compra.documento", "pagos", "gastos_recurrentes",
                                                    "comprobantes_compra"}));
        // Levels switched on only as ancestors have no section of their own.
        QCOMPARE(clavesDe(f.nivelesConSeccionActiva()), (QStringList{"identificacion_servicio", "comprobantes_compra"}));
        QVERIFY(f.grupoActivo("pagos"));
        f.activarCampo("comprobantes_compra.documento", "comprobantes_compra");
        QCOMPARE(cambios.count(), 1); // already there: nothing
        ReportesConfigNivelesForm ev(ReportesConfigFamilia::eventuales(), {});
        ev.activarCampo("comprobantes_compra.ruc", "comprobantes_compra");
        // Even an empty start list gives nine entries here, so mid(9) leaves just what the call
        // added.
        QCOMPARE(ev.seleccion().mid(9), (QStringList{"comprobantes_compra.ruc", "pagos", "comprobantes_compra"}));
    }

    void quitarCascada()
    {
        ReportesConfigNivelesForm f(ReportesConfigFamilia::servicios(), kDefectoServicios);
        f.activarTodoNivel("comprobantes_compra");
        f.activarCampo("pagos.fecha", "pagos");
        f.activarCampo("gastos_recurrentes.tipo", "gastos_recurrentes");
        // Confirms the state before the cascade; without it the negative checks below could pass
        // on a level that was not on.
        QVERIFY(f.grupoActivo("comprobantes_compra"));
        // The last Pagos field takes Pagos and Comprobantes, and leaves Gastos.
        f.desactivarCampo("pagos.fecha", "pagos");
        QVERIFY(!f.grupoActivo("pagos"));
        QVERIFY(!f.grupoActivo("comprobantes_compra"));
        QVERIFY(f.campoActivo("gastos_recurrentes.tipo"));
        QVERIFY(f.seleccion().contains("gastos_recurrentes"));
        // "Quitar" on Gastos takes every level below it with its fields.
        f.activarTodoNivel("comprobantes_compra");
        f.desactivarTodoNivel("gastos_recurrentes");
        // An exact match, order included: the levels under Gastos are gone with their fields and
        // the root's fields are untouched.
        QCOMPARE(f.seleccion(), kDefectoServicios);
        // A field that is not the level's last leaves the level on.
        f.activarCampo("pagos.fecha", "pagos");
        f.activarCampo("pagos.monto", "pagos");
        f.desactivarCampo("pagos.fecha", "pagos");
        QVERIFY(f.grupoActivo("pagos"));
        // Accounts have no cascade: "Quitar" on Movimientos removes its six fields.
        ReportesConfigNivelesForm c(ReportesConfigFamilia::cuentas(), ReportesCuentasConfig::seleccionPorDefecto());
        c.desactivarTodoNivel("movimientos");
        QVERIFY(!c.grupoActivo("movimientos"));
        // The saved list is checked too, since normalising can bring keys back; an optional level
        // has to stay out.
        QVERIFY(!c.resultado().contains("movimientos"));
    }

    void limpiarYGuardarDaLosPorDefecto()
    {
        ReportesConfigNivelesForm f(ReportesConfigFamilia::servicios(),
                                    {"identificacion_servicio.cliente", "identificacion_servicio.estado"});
        f.desactivarTodoNivel("identificacion_servicio");
        // The root loses its fields but keeps its group key, so the selection does not become
        // empty.
        QCOMPARE(f.seleccion(), QStringList{"identificacion_servicio"});
        // The root keeps its section (with its lock) with nothing selected.
        QCOMPARE(clavesDe(f.nivelesConSeccionActiva()), QStringList{"identificacion_servicio"});
        // A root without fields is saved as the family's defaults, not as the two fields the form
        // was opened with.
        QCOMPARE(f.resultado(), kDefectoServicios);
    }

    void guardarNormaliza_data()
    {
        // An index that the test body turns into a family: 0 servicios, 1 eventuales, 2 cuentas.
        QTest::addColumn<int>("familia");
        QTest::addColumn<QStringList>("inicial");
        QTest::addColumn<QString>("quitar");
        QTest::addColumn<QString>("nivel");
        QTest::addColumn<QStringList>("esperado");
        // One field brings in its group and a companion field. Nothing is removed in this row, so
        // quitar and nivel stay empty.
        QTest::newRow("conformidad trae cantidad")
            << 0 << QStringList{"identificacion_servicio.conformidad"} << "" << ""
            << QStringList{"identificacion_servicio", "identificacion_servicio.conformidad", "identificacion_servicio.cantidad"};
        QTest::newRow("eventual: grupo vuelve") << 1 << ReportesEventualesConfig::seleccionPorDefecto()
                                                << "gasto_eventual.grupo" << "gasto_eventual"
                                                << ReportesEventualesConfig::seleccionPorDefecto();
        // This is still the full default list; the document field is taken off later, in the test
        // body, through quitar.
        QStringList sinFactura = ReportesCuentasConfig::seleccionPorDefecto();
        QTest::newRow("cuentas: factura vuelve") << 2 << sinFactura << "cuenta.documento" << "cuenta"
                                                 << ReportesCuentasConfig::normalizarSeleccion(sinFactura);
    }
    void guardarNormaliza()
    {
        QFETCH(int, familia);
        QFETCH(QStringList, inicial);
        QFETCH(QString, quitar);
        QFETCH(QString, nivel);
        QFETCH(QStringList, esperado);
        const ReportesConfigFamilia &fam = familia == 0   ? ReportesConfigFamilia::servicios()
                                           : familia == 1 ? ReportesConfigFamilia::eventuales()
                                                          : ReportesConfigFamilia::cuentas();
        ReportesConfigNivelesForm f(fam, inicial);
        if (!quitar.isEmpty()) {
            f.desactivarCampo(quitar, nivel);
            // The field has to be gone from the live state first, or the final check would also
            // pass for a removal that did nothing.
            QVERIFY(!f.campoActivo(quitar));
        }
        const QStringList r = f.resultado();
        // Compared as sets, so the order of the keys does not matter here.
        QCOMPARE(QSet<QString>(r.cbegin(), r.cend()), QSet<QString>(esperado.cbegin(), esperado.cend()));
        // A removed field must be back after saving. The second half lets the row with nothing to
        // remove through.
        QVERIFY(r.contains(quitar) || quitar.isEmpty());
    }

    void todoYDisponibles()
    {
        ReportesConfigNivelesForm f(ReportesConfigFamilia::servicios(), kDefectoServicios);
        const ReportesNivelConfig &pagos = *f.familia().nivel("pagos");
        // Available and selected fields share out the level's six: 6 and 0 at the start, 0 and 6
        // after the whole level is switched on.
        QCOMPARE(f.camposDisponibles(pagos).size(), 6);
        f.activarTodoNivel("pagos");
        QVERIFY(f.camposDisponibles(pagos).isEmpty());
        QCOMPARE(f.camposSeleccionados(pagos).size(), 6);
        // Switching on a level puts its ancestor group ahead of its own key.
        QVERIFY(f.seleccion().indexOf("gastos_recurrentes") < f.seleccion().indexOf("pagos"));
        f.quitarGrupo("pagos");
        QVERIFY(!f.grupoActivo("pagos"));
        QVERIFY(f.grupoActivo("gastos_recurrentes"));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the generated .moc has to be included after
// it, as done below.
KORVAN_TEST_MAIN(TstReportesConfigNivelesForm)

} // namespace tst_reportes_config_niveles_form

#include "tst_reportes_config_niveles_form.moc"
