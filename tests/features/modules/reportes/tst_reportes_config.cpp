/*
 * Checks the three column catalogues of the reports module (servicios, eventuales and cuentas) as
 * plain functions over lists of string keys. A key is either a level, such as "pagos", or a field
 * of a level, such as "pagos.medio". The same path is followed for each catalogue: a raw selection
 * goes through normalizarSeleccion, and other tests turn selections into API blocks or into
 * ordered columns. Expected lists are compared with their order, so where an added key lands is
 * part of the contract. The constants and helpers at the top are shared by the expectations, and
 * no test leaves state for another.
 */
#include "features/modules/reportes/domain/reportes_cuentas_config.h"
#include "features/modules/reportes/domain/reportes_eventuales_config.h"
#include "features/modules/reportes/domain/reportes_servicios_config.h"

#include <QTest>
#include "test_main.h"

namespace tst_reportes_config {

namespace {

// Root fields of the servicios default. They are also what normalizing fills in when a selection
// names a known field but none of the root level.
const QStringList kRaizServicios{"identificacion_servicio.expediente", "identificacion_servicio.fecha",
                                 "identificacion_servicio.cliente", "identificacion_servicio.monto"};
// The eight root fields of the eventuales default, also filled in when just a payment field was
// chosen.
const QStringList kCamposEventual{"gasto_eventual.ambito",    "gasto_eventual.grupo",     "gasto_eventual.generica",
                                  "gasto_eventual.especifica", "gasto_eventual.ejecutora", "gasto_eventual.fecha",
                                  "gasto_eventual.monto",      "gasto_eventual.estado"};
// The fourteen account fields used when no account field was chosen. "cuenta.detalle" is left out
// because it appears only on request.
const QStringList kCuentaPorDefecto{"cuenta.lado",      "cuenta.codigo",     "cuenta.contraparte", "cuenta.documento",
                                    "cuenta.fecha_factura", "cuenta.fecha",  "cuenta.ejecutora",   "cuenta.generica",
                                    "cuenta.especifica", "cuenta.total",     "cuenta.movido",      "cuenta.pendiente",
                                    "cuenta.estado",     "cuenta.dias"};

// Keeps the order of campos and drops the labels, so a comparison on the result also checks column
// order.
QStringList claves(const ReportesCampos &campos)
{
    QStringList out;
    for (const auto &c : campos)
        out << c.first;
    return out;
}

// The column functions take a set, so the order written in a test cannot influence the order they
// return.
QSet<QString> conjunto(const QStringList &l)
{
    return QSet<QString>(l.cbegin(), l.cend());
}

// Counts fields only; the level keys themselves are not in the sum. The cast is there because a Qt
// container's size may be wider than int.
int cuentaClaves(const QList<ReportesNivelConfig> &niveles)
{
    int n = 0;
    for (const ReportesNivelConfig &l : niveles)
        n += int(l.campos.size());
    return n;
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus "_data" and runs it once per row, so
// renaming one of a pair breaks the link.
class TstReportesConfig : public QObject
{
    Q_OBJECT
private slots:
    void catalogues();
    void servicios_data();
    void servicios();
    void serviciosBloques_data();
    void serviciosBloques();
    void serviciosColumnas();
    void eventuales_data();
    void eventuales();
    void eventualesBloques_data();
    void eventualesBloques();
    void cuentas_data();
    void cuentas();
    void cuentasColumnas();
};

// Pins catalogue sizes and a few entries by position. Adding, removing or moving a field needs the
// matching number or index changed here.
void TstReportesConfig::catalogues()
{
    QCOMPARE(ReportesServiciosConfig::niveles().size(), 4);
    QCOMPARE(cuentaClaves(ReportesServiciosConfig::niveles()), 43);
    QCOMPARE(cuentaClaves(ReportesEventualesConfig::niveles()), 23);
    QCOMPARE(cuentaClaves(ReportesCuentasConfig::niveles()), 21);
    QVERIFY(ReportesServiciosConfig::niveles().first().raiz);
    QVERIFY(!ReportesServiciosConfig::niveles().at(1).raiz);
    // Indexes start at 0, so this is the sixth field of the root level.
    QCOMPARE(ReportesServiciosConfig::niveles().first().campos.at(5).second, QStringLiteral("N\u00B0 remitente"));
    QCOMPARE(ReportesServiciosConfig::niveles().at(3).campos.at(7),
             qMakePair(QStringLiteral("comprobantes_compra.monto"), QStringLiteral("Total")));
    QCOMPARE(ReportesServiciosConfig::niveles().at(3).icono, QStringLiteral("receipt_long_outlined"));
    // The level key comes first and its fields follow: 1 + 8 = 9 entries.
    QCOMPARE(ReportesEventualesConfig::seleccionPorDefecto(), QStringList{"gasto_eventual"} + kCamposEventual);
    // The cuentas default holds 22 entries, whereas normalizing an empty selection gives 15 (see
    // cuentas_data). For this catalogue the two are not interchangeable.
    QCOMPARE(ReportesCuentasConfig::seleccionPorDefecto().size(), 22);
    QVERIFY(!ReportesCuentasConfig::seleccionPorDefecto().contains(QStringLiteral("cuenta.detalle")));
    QCOMPARE(ReportesServiciosConfig::seleccionPorDefecto(), QStringList{"identificacion_servicio"} + kRaizServicios);
}

// Each row gives a raw selection and the exact list expected from it. The root key is put first
// when missing, chosen fields keep their relative order, and missing level keys go to the end.
void TstReportesConfig::servicios_data()
{
    QTest::addColumn<QStringList>("entrada");
    QTest::addColumn<QStringList>("salida");
    const QStringList def = ReportesServiciosConfig::seleccionPorDefecto();
    QTest::newRow("empty") << QStringList() << def;
    // "cuenta.lado" is a valid key in another catalogue but unknown to this one. With nothing
    // known left, the result is the default, as for an empty list.
    QTest::newRow("nothing known") << QStringList{"x", "cuenta.lado"} << def;
    // One old key becomes two fields. Both belong to the root level, so the four default root
    // fields are not added.
    QTest::newRow("old shipper key") << QStringList{"identificacion_servicio.remitente"}
                                     << QStringList{"identificacion_servicio", "identificacion_servicio.remitente_numero",
                                                    "identificacion_servicio.remitente_fecha"};
    // Each replacement pair takes the position of its old key: ticket number and date come before
    // the carrier's number and date.
    QTest::newRow("old ticket and carrier keys in place")
        << QStringList{"identificacion_servicio", "identificacion_servicio.ticket", "identificacion_servicio.transportista"}
        << QStringList{"identificacion_servicio", "identificacion_servicio.ticket_numero",
                       "identificacion_servicio.ticket_fecha", "identificacion_servicio.transportista_numero",
                       "identificacion_servicio.transportista_fecha"};
    // The renamed field is not a root field, so the four root defaults follow it, and its own
    // level key closes the list.
    QTest::newRow("old concept key") << QStringList{"gastos_recurrentes.concepto"}
                                     << QStringList{"identificacion_servicio", "gastos_recurrentes.especifica"}
                                            + kRaizServicios + QStringList{"gastos_recurrentes"};
    // The replacement sits in the root level, so gastos_recurrentes is not switched on and no root
    // defaults are needed.
    QTest::newRow("old expense unit key") << QStringList{"gastos_recurrentes.ejecutora"}
                                          << QStringList{"identificacion_servicio", "identificacion_servicio.ejecutora"};
    // Levels are added from the field's own upwards: comprobantes_compra, then pagos, then
    // gastos_recurrentes.
    QTest::newRow("voucher field forces its ancestors")
        << QStringList{"comprobantes_compra.ruc"}
        << QStringList{"identificacion_servicio", "comprobantes_compra.ruc"} + kRaizServicios
               + QStringList{"comprobantes_compra", "pagos", "gastos_recurrentes"};
    // A level key may stand without fields. It pulls in its parent level, but no fields are chosen
    // for either.
    QTest::newRow("payment level") << QStringList{"identificacion_servicio.fecha", "pagos"}
                                   << QStringList{"identificacion_servicio", "identificacion_servicio.fecha", "pagos",
                                                  "gastos_recurrentes"};
    // The quantity goes directly after conformidad, ahead of igv, and not at the end of the list.
    QTest::newRow("conformity brings the quantity")
        << QStringList{"identificacion_servicio.conformidad", "identificacion_servicio.igv"}
        << QStringList{"identificacion_servicio", "identificacion_servicio.conformidad",
                       "identificacion_servicio.cantidad", "identificacion_servicio.igv"};
    // Keys are not trimmed here, so the leading space makes the first entry unknown. The cuentas
    // catalogue does trim.
    QTest::newRow("padded entry dropped, repeat once")
        << QStringList{" identificacion_servicio.fecha", "identificacion_servicio.igv", "identificacion_servicio.igv"}
        << QStringList{"identificacion_servicio", "identificacion_servicio.igv"};
    QTest::newRow("case counts") << QStringList{"Identificacion_servicio.igv"} << def;
}

void TstReportesConfig::servicios()
{
    QFETCH(QStringList, entrada);
    QFETCH(QStringList, salida);
    const QStringList n = ReportesServiciosConfig::normalizarSeleccion(entrada);
    QCOMPARE(n, salida);
    // Normalizing must be idempotent: a stored result that is normalized again on loading may not
    // gain, lose or move keys.
    QCOMPARE(ReportesServiciosConfig::normalizarSeleccion(n), n);
}

// The selections here are not normalized first, so bloquesParaApi has to find levels from field
// keys alone and add the ancestors itself.
void TstReportesConfig::serviciosBloques_data()
{
    QTest::addColumn<QStringList>("seleccion");
    QTest::addColumn<QStringList>("bloques");
    QTest::newRow("default") << ReportesServiciosConfig::seleccionPorDefecto() << QStringList{"identificacion_servicio"};
    // Chosen levels come first, then ticket_peso, which the quantity field brings, then the
    // ancestors of the vouchers: pagos and gastos_recurrentes.
    QTest::newRow("quantity and vouchers")
        << QStringList{"identificacion_servicio", "identificacion_servicio.cantidad", "comprobantes_compra",
                       "comprobantes_compra.ruc"}
        << QStringList{"identificacion_servicio", "comprobantes_compra", "ticket_peso", "pagos", "gastos_recurrentes"};
    // Levels follow the order of the selection, so pagos leads. The guide blocks do not: remitente
    // precedes transportista although the carrier field was chosen first.
    QTest::newRow("guides and payments")
        << QStringList{"pagos.medio", "identificacion_servicio.transportista_fecha",
                       "identificacion_servicio.remitente_numero"}
        << QStringList{"pagos", "identificacion_servicio", "remitente", "transportista", "gastos_recurrentes"};
    // The root block is requested even when nothing is selected.
    QTest::newRow("empty") << QStringList() << QStringList{"identificacion_servicio"};
}

void TstReportesConfig::serviciosBloques()
{
    QFETCH(QStringList, seleccion);
    // QTEST compares with the "bloques" column of the current row, which is why only the selection
    // is fetched.
    QTEST(ReportesServiciosConfig::bloquesParaApi(seleccion), "bloques");
}

void TstReportesConfig::serviciosColumnas()
{
    // In catalogue order whatever the selection's; a level's fields only with its key; root fields always.
    const QSet<QString> s = conjunto({"pagos.fecha", "gastos_recurrentes.monto", "identificacion_servicio.monto",
                                      "gastos_recurrentes", "identificacion_servicio.expediente"});
    // "pagos.fecha" drops out because "pagos" is not in the set. The two root fields stay although
    // "identificacion_servicio" is missing too.
    QCOMPARE(claves(ReportesServiciosConfig::camposActivosOrdenados(s)),
             (QStringList{"identificacion_servicio.expediente", "identificacion_servicio.monto",
                          "gastos_recurrentes.monto"}));
    // The ancestors pagos and gastos_recurrentes are absent, yet the voucher field is returned:
    // this function looks at the field's own level key and leaves adding ancestors to
    // normalizarSeleccion.
    QCOMPARE(ReportesServiciosConfig::camposActivosOrdenados(conjunto({"comprobantes_compra", "comprobantes_compra.monto"}))
                 .first()
                 .second,
             QStringLiteral("Total"));
}

// The grouping trio grupo, generica and especifica is part of every expected result, and its place
// depends on whether ambito was chosen.
void TstReportesConfig::eventuales_data()
{
    QTest::addColumn<QStringList>("entrada");
    QTest::addColumn<QStringList>("salida");
    const QStringList def = ReportesEventualesConfig::seleccionPorDefecto();
    QTest::newRow("empty") << QStringList() << def;
    // This exact selection is recognised as a former default and replaced by the whole current
    // one. Otherwise it would just gain the grouping trio.
    QTest::newRow("old default: amount only") << QStringList{"gasto_eventual.monto"} << def;
    QTest::newRow("old default: scope and date") << QStringList{"gasto_eventual", "gasto_eventual.ambito",
                                                                "gasto_eventual.fecha"}
                                                 << def;
    // Without ambito the trio is appended after the chosen fields. The other default fields stay
    // out because a root field was chosen.
    QTest::newRow("unit alone forces the grouping")
        << QStringList{"gasto_eventual.ejecutora"}
        << QStringList{"gasto_eventual", "gasto_eventual.ejecutora", "gasto_eventual.grupo", "gasto_eventual.generica",
                       "gasto_eventual.especifica"};
    // With ambito present the trio goes right behind it, so estado moves from second field to
    // fifth.
    QTest::newRow("grouping after the scope")
        << QStringList{"gasto_eventual.ambito", "gasto_eventual.estado"}
        << QStringList{"gasto_eventual", "gasto_eventual.ambito", "gasto_eventual.grupo", "gasto_eventual.generica",
                       "gasto_eventual.especifica", "gasto_eventual.estado"};
    // No root field was chosen, so all eight defaults come in after pagos.medio, and the pagos
    // level key goes last.
    QTest::newRow("payment field only") << QStringList{"pagos.medio"}
                                        << QStringList{"gasto_eventual", "pagos.medio"} + kCamposEventual
                                               + QStringList{"pagos"};
    // The trio follows all chosen fields, including the voucher one; only then come the level
    // keys, the vouchers before the payments they depend on.
    QTest::newRow("vouchers force payments")
        << QStringList{"gasto_eventual.estado", "comprobantes_compra.ruc"}
        << QStringList{"gasto_eventual", "gasto_eventual.estado", "comprobantes_compra.ruc", "gasto_eventual.grupo",
                       "gasto_eventual.generica", "gasto_eventual.especifica", "comprobantes_compra", "pagos"};
    QTest::newRow("no replacement, no trimming")
        << QStringList{"gastos_recurrentes.concepto", " gasto_eventual.monto"} << def;
}

void TstReportesConfig::eventuales()
{
    QFETCH(QStringList, entrada);
    QFETCH(QStringList, salida);
    const QStringList n = ReportesEventualesConfig::normalizarSeleccion(entrada);
    QCOMPARE(n, salida);
    QCOMPARE(ReportesEventualesConfig::normalizarSeleccion(n), n);
    // Holds for each row on its own, so a new row is checked for the grouping trio even if its
    // expected list forgets it.
    for (const char *k : {"gasto_eventual.grupo", "gasto_eventual.generica", "gasto_eventual.especifica"})
        QVERIFY(n.contains(QString::fromLatin1(k)));
}

void TstReportesConfig::eventualesBloques_data()
{
    QTest::addColumn<QStringList>("seleccion");
    QTest::addColumn<QStringList>("bloques");
    QTest::newRow("vouchers bring payments")
        << QStringList{"gasto_eventual", "comprobantes_compra", "comprobantes_compra.tipo"}
        << QStringList{"gasto_eventual", "comprobantes_compra", "pagos"};
    // The root block is appended when missing, unlike in normalizarSeleccion, where the root key
    // is put first.
    QTest::newRow("root added") << QStringList{"pagos.fecha"} << QStringList{"pagos", "gasto_eventual"};
}

void TstReportesConfig::eventualesBloques()
{
    QFETCH(QStringList, seleccion);
    QTEST(ReportesEventualesConfig::bloquesParaApi(seleccion), "bloques");
}

// Covers the dependencies between account fields: documento and fecha_factura are present in every
// result, and movimientos brings its voucher field.
void TstReportesConfig::cuentas_data()
{
    QTest::addColumn<QStringList>("entrada");
    QTest::addColumn<QStringList>("salida");
    // Trimming comes before the duplicate check, so " cuenta.lado " and "cuenta.lado" count as one
    // entry.
    QTest::newRow("trimmed, once, unknown dropped")
        << QStringList{" cuenta.lado ", "cuenta.lado", "x", "   "}
        << QStringList{"cuenta", "cuenta.lado", "cuenta.documento", "cuenta.fecha_factura"};
    // The invoice pair is inserted after contraparte, and the unit and both classifiers directly
    // after fecha.
    QTest::newRow("date brings unit and classifiers, invoice forced")
        << QStringList{"cuenta.contraparte", "cuenta.fecha"}
        << QStringList{"cuenta", "cuenta.contraparte", "cuenta.documento", "cuenta.fecha_factura", "cuenta.fecha",
                       "cuenta.ejecutora", "cuenta.generica", "cuenta.especifica"};
    // The field switches on its level, the fourteen account defaults follow because no account
    // field was chosen, and the voucher field closes the list.
    QTest::newRow("a movement field") << QStringList{"movimientos.monto"}
                                      << QStringList{"cuenta", "movimientos.monto", "movimientos"} + kCuentaPorDefecto
                                             + QStringList{"movimientos.voucher"};
    QTest::newRow("empty: no movements") << QStringList() << QStringList{"cuenta"} + kCuentaPorDefecto;
    // The date adds unit and classifiers only if none of the three is chosen. Here generica is, so
    // ejecutora and especifica stay out, and the invoice pair goes to the end for lack of
    // contraparte.
    QTest::newRow("one classifier keeps the others off")
        << QStringList{"cuenta.fecha", "cuenta.generica"}
        << QStringList{"cuenta", "cuenta.fecha", "cuenta.generica", "cuenta.documento", "cuenta.fecha_factura"};
    // The bare level key is enough to bring movimientos.voucher. documento keeps its place and
    // fecha_factura is added right after it.
    QTest::newRow("detail only when chosen")
        << QStringList{"cuenta.detalle", "movimientos", "cuenta.documento"}
        << QStringList{"cuenta", "cuenta.detalle", "movimientos", "cuenta.documento", "cuenta.fecha_factura",
                       "movimientos.voucher"};
    // The default must already be in normal form, otherwise opening and saving it unchanged would
    // alter it.
    QTest::newRow("default") << ReportesCuentasConfig::seleccionPorDefecto()
                             << ReportesCuentasConfig::seleccionPorDefecto();
}

void TstReportesConfig::cuentas()
{
    QFETCH(QStringList, entrada);
    QFETCH(QStringList, salida);
    const QStringList n = ReportesCuentasConfig::normalizarSeleccion(entrada);
    QCOMPARE(n, salida);
    QCOMPARE(ReportesCuentasConfig::normalizarSeleccion(n), n);
}

void TstReportesConfig::cuentasColumnas()
{
    // A movement field without the "movimientos" key does not count as a group, so its column is
    // withheld.
    const QSet<QString> sinGrupo = conjunto({"cuenta.total", "cuenta.lado", "movimientos.fecha"});
    QVERIFY(!ReportesCuentasConfig::tieneGrupo(sinGrupo));
    QVERIFY(ReportesCuentasConfig::camposMovimientosActivos(sinGrupo).isEmpty());
    // Catalogue order puts lado before total. Account fields need no "cuenta" key in the set.
    QCOMPARE(claves(ReportesCuentasConfig::camposCuentaActivos(sinGrupo)), (QStringList{"cuenta.lado", "cuenta.total"}));
    const QSet<QString> conGrupo = conjunto({"movimientos", "movimientos.voucher", "movimientos.fecha", "cuenta.detalle"});
    QCOMPARE(claves(ReportesCuentasConfig::camposMovimientosActivos(conGrupo)),
             (QStringList{"movimientos.fecha", "movimientos.voucher"}));
    // detalle is the only account field in this set, so first() is that column and its label can
    // be checked.
    QCOMPARE(ReportesCuentasConfig::camposCuentaActivos(conGrupo).first().second, QStringLiteral("Detalle"));
}

KORVAN_TEST_MAIN(TstReportesConfig)

} // namespace tst_reportes_config

#include "tst_reportes_config.moc"
