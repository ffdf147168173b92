/*
 * Checks the rules behind two lists, the RC summaries and the documents waiting to be resent, with
 * no widgets and no network. The tests build plain records with resumen() and fila(), pass them to
 * free functions and compare the ids, labels, shares, colours or banner texts that come out.
 * ReenviosBusqueda is the exception, since it is loaded once and then queried several times. The
 * last tests follow a single row to its detail: its number is split, its data reshaped and its
 * destination chosen. The namespace is closed and reopened around Q_DECLARE_METATYPE, which must
 * stand at global scope.
 */
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_reenvio_detalle.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_reenvios_kpi.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_resumenes_kpi.h"

#include <QJsonObject>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_operaciones_resumenes_reenvios {

namespace {

// Handed to the cards as the colour for what a filter leaves out; tests recognise such a segment
// by this value.
constexpr facets::Argb kGris = 0xFF999999;

// Each key gives a different colour, so a test can tell from a segment's colour which key it was
// asked for.
facets::Argb colorDePrueba(const QString &clave)
{
    return clave == QLatin1String("aceptado") ? 0xFF22C55E : clave == QLatin1String("pendiente") ? 0xFFAA0000 : 0xFF123456;
}

// The kind is absent by default, a case of its own that the filter and the donut must count as
// envío.
OperacionResumen resumen(qint64 id, const QString &estado, std::optional<ResumenRcTipo> tipo = std::nullopt)
{
    OperacionResumen r;
    r.id = id;
    r.estado = estado;
    r.tipo = tipo;
    return r;
}

// The number follows the id, so id 3 gives F001-3. The series stays F001 whatever the type, so a
// test that looks at the number sets its own.
OperacionReenvioPendiente fila(const QString &tipo, ReenvioAccion accion = ReenvioAccion::reenviar,
                               const QString &estado = QStringLiteral("rechazado"), qint64 id = 1)
{
    OperacionReenvioPendiente f;
    f.id = id;
    f.tipoCodigo = tipo;
    f.accion = accion;
    f.sunatStatus = estado;
    f.numeroCompleto = QStringLiteral("F001-") + QString::number(id);
    return f;
}

// Reduced to ids, one comparison checks which rows are there and in what order. A row without id
// shows as 0.
QList<qint64> ids(const QList<OperacionResumen> &rs)
{
    QList<qint64> out;
    for (const OperacionResumen &r : rs)
        out << r.id.value_or(0);
    return out;
}

QList<qint64> ids(const QList<OperacionReenvioPendiente> &fs)
{
    QList<qint64> out;
    for (const OperacionReenvioPendiente &f : fs)
        out << f.id.value_or(0);
    return out;
}

QStringList etiquetasMenu(const facets::FacetCard &c)
{
    QStringList out;
    for (const facets::MenuEntry &e : c.menu)
        out << e.label + (e.checked ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

} // namespace tst_operaciones_resumenes_reenvios

// addColumn and QFETCH store values in the meta-type system, which has to know this type before
// the first use below.
Q_DECLARE_METATYPE(std::optional<ResumenRcTipo>)

namespace tst_operaciones_resumenes_reenvios {

// Each function ending in _data fills a table, and Qt Test runs the function of the same name once
// per row. The summaries come first, then the resends, then the opening of a row's detail.
class TstOperacionesResumenesReenvios : public QObject
{
    Q_OBJECT
private slots:
    void filtrarResumenes_data();
    void filtrarResumenes();
    void donutEstadoResumenes();
    void donutTipoResumenes();
    void donutsResumenesVacios();
    void fechaInicial_data();
    void fechaInicial();
    void diasDeSeleccion();
    void bannerResumenes();

    void filtrarReenvios_data();
    void filtrarReenvios();
    void tipoLabelKpi_data();
    void tipoLabelKpi();
    void tipoLabelFila();
    void donutAccion();
    void donutTipoOrden();
    void donutsReenviosVacios();
    void bannerReenvios_data();
    void bannerReenvios();
    void busquedaYMeses();

    void numeroPartido_data();
    void numeroPartido();
    void filaDeGuia();
    void planPorTipoYAccion_data();
    void planPorTipoYAccion();
};

// The expected ids are those of the five records in filtrarResumenes, so the two functions have to
// change together. An absent optional means no filter on that side.
void TstOperacionesResumenesReenvios::filtrarResumenes_data()
{
    QTest::addColumn<std::optional<QString>>("estado");
    QTest::addColumn<std::optional<ResumenRcTipo>>("tipo");
    QTest::addColumn<QList<qint64>>("esperados");
    QTest::newRow("none") << std::optional<QString>() << std::optional<ResumenRcTipo>() << QList<qint64>{1, 2, 3, 4, 5};
    // "enviado" and "en_proceso" are both "pendiente"; an empty state and "borrador" are "no_enviado".
    QTest::newRow("pendiente") << std::optional<QString>(QStringLiteral("pendiente")) << std::optional<ResumenRcTipo>()
                               << QList<qint64>{2, 3};
    QTest::newRow("no enviado") << std::optional<QString>(QStringLiteral("no_enviado")) << std::optional<ResumenRcTipo>()
                                << QList<qint64>{4, 5};
    // Rows 1, 4 and 5 have no kind and row 2 is envío outright, so only row 3, the annulment,
    // drops out.
    QTest::newRow("envio: without kind too") << std::optional<QString>() << std::optional<ResumenRcTipo>(ResumenRcTipo::envio)
                                             << QList<qint64>{1, 2, 4, 5};
    // The state lets 2 and 3 through and the kind keeps only 3: both filters must hold.
    QTest::newRow("both") << std::optional<QString>(QStringLiteral("pendiente"))
                          << std::optional<ResumenRcTipo>(ResumenRcTipo::anulacion) << QList<qint64>{3};
    // A key that is set but empty behaves like an absent one instead of looking for rows without
    // state.
    QTest::newRow("empty key is none") << std::optional<QString>(QString()) << std::optional<ResumenRcTipo>()
                                       << QList<qint64>{1, 2, 3, 4, 5};
}

void TstOperacionesResumenesReenvios::filtrarResumenes()
{
    QFETCH(std::optional<QString>, estado);
    QFETCH(std::optional<ResumenRcTipo>, tipo);
    QFETCH(QList<qint64>, esperados);
    // Each row has a different raw state, so an id in the result tells which state was let
    // through.
    const QList<OperacionResumen> todos{resumen(1, QStringLiteral("aceptado")),
                                        resumen(2, QStringLiteral("enviado"), ResumenRcTipo::envio),
                                        resumen(3, QStringLiteral("en_proceso"), ResumenRcTipo::anulacion),
                                        resumen(4, QStringLiteral("borrador")), resumen(5, QString())};
    QCOMPARE(ids(filtrarResumenesRc(todos, estado, tipo)), esperados);
}

void TstOperacionesResumenesReenvios::donutEstadoResumenes()
{
    const QList<OperacionResumen> tres{resumen(1, QStringLiteral("aceptado")), resumen(2, QStringLiteral("enviado")),
                                       resumen(3, QStringLiteral("en_proceso"))};
    facets::FacetCard c = resumenesRcEstadoKpiCard(tres, std::nullopt, &colorDePrueba, kGris);
    QCOMPARE(c.label, QStringLiteral("Estado SUNAT"));
    // With no filter the leader is not the largest share: Aceptado leads with 1 of 3, 33, although
    // Pendiente has 2 of 3.
    QCOMPARE(c.leader->label, QStringLiteral("Aceptado"));
    QCOMPARE(c.leader->share, 33);
    // Three rows but two segments, because enviado and en_proceso fall under the same key.
    QCOMPARE(c.segments->size(), 2);
    QCOMPARE(c.segments->at(1).color, facets::Argb(0xFFAA0000));
    // The segment keeps the exact share, 66.67, while the leader's share is a whole number.
    QVERIFY(qAbs(c.segments->at(1).pct - 200.0 / 3) < 0.01);
    QCOMPARE(etiquetasMenu(c), (QStringList{"Todos*", "Aceptado", "Pendiente"}));

    // Under a filter the chosen state leads, 2 of 3 rounded to 67, and the second segment falls to
    // the grey. The shares still count all three rows and the menu still offers both states, so
    // the user can switch directly.
    c = resumenesRcEstadoKpiCard(tres, QStringLiteral("pendiente"), &colorDePrueba, kGris);
    QCOMPARE(c.leader->label, QStringLiteral("Pendiente"));
    QCOMPARE(c.leader->share, 67);
    QCOMPARE(c.segments->at(1).color, kGris);
    QCOMPARE(etiquetasMenu(c), (QStringList{"Todos", "Aceptado", "Pendiente*"}));

    // A draft and a row without state share one key, so two rows give a single menu entry.
    const facets::FacetCard borrador =
        resumenesRcEstadoKpiCard({resumen(1, QStringLiteral("borrador")), resumen(2, QString())}, std::nullopt,
                                 &colorDePrueba, kGris);
    QCOMPARE(etiquetasMenu(borrador), (QStringList{"Todos*", "No enviado"}));
}

void TstOperacionesResumenesReenvios::donutTipoResumenes()
{
    const QList<OperacionResumen> tres{resumen(1, QStringLiteral("aceptado")), resumen(2, QStringLiteral("aceptado")),
                                       resumen(3, QStringLiteral("aceptado"), ResumenRcTipo::anulacion)};
    facets::FacetCard c = resumenesRcTipoKpiCard(tres, std::nullopt, kGris);
    QCOMPARE(c.label, QStringLiteral("Tipo RC"));
    QCOMPARE(c.leader->label, QStringLiteral("Envío"));
    // Rows 1 and 2 have no kind and count as envío: 2 of 3, rounded to 67.
    QCOMPARE(c.leader->share, 67);
    QCOMPARE(c.tint, kResumenesColorEnvio);
    QCOMPARE(c.segments->size(), 2);
    QCOMPARE(c.segments->at(1).color, kResumenesColorAnulacion);
    QCOMPARE(etiquetasMenu(c), (QStringList{"Todos*", "Envío", "Anulación"}));
    QCOMPARE(resumenRcTipoDesdeMenu(c.menu.at(2).value.toString()), std::optional<ResumenRcTipo>(ResumenRcTipo::anulacion));
    QCOMPARE(resumenRcTipoDesdeMenu(c.menu.at(0).value.toString()), std::optional<ResumenRcTipo>());

    // The filter moves the lead and the tint to the chosen kind, 1 of 3 or 33, without dropping
    // the other rows from the total.
    c = resumenesRcTipoKpiCard(tres, ResumenRcTipo::anulacion, kGris);
    QCOMPARE(c.leader->label, QStringLiteral("Anulación"));
    QCOMPARE(c.leader->share, 33);
    QCOMPARE(c.tint, kResumenesColorAnulacion);
    QVERIFY(c.filterActive);

    // Only the present kinds are offered, led by the first present one.
    const facets::FacetCard soloAnulacion = resumenesRcTipoKpiCard({tres.at(2)}, std::nullopt, kGris);
    QCOMPARE(etiquetasMenu(soloAnulacion), (QStringList{"Todos*", "Anulación"}));
    QCOMPARE(soloAnulacion.leader->share, 100);
}

void TstOperacionesResumenesReenvios::donutsResumenesVacios()
{
    const facets::FacetCard estado = resumenesRcEstadoKpiCard({}, std::nullopt, &colorDePrueba, kGris);
    const facets::FacetCard tipo = resumenesRcTipoKpiCard({}, std::nullopt, kGris);
    QVERIFY(!estado.hasData());
    QVERIFY(!tipo.hasData());
    // colorDePrueba gives no such value, so this tint is the card's own and not the colour of some
    // state.
    QCOMPARE(estado.tint, facets::Argb(0xFF2E7D32));
    QCOMPARE(tipo.tint, kResumenesTipoVacio);
    QCOMPARE(etiquetasMenu(estado), QStringList{"Todos*"});
    QCOMPARE(etiquetasMenu(tipo), QStringList{"Todos*"});
    // A zero count shows as a dash, not as "0".
    QCOMPARE(resumenesKpiConteo(0), QStringLiteral("—"));
    QCOMPARE(resumenesKpiConteo(3), QStringLiteral("3"));
}

// Text that begins, once trimmed, with a real year-month-day is taken and a time after it is
// ignored. Whatever else comes falls back to hoy, so the caller gets a valid date in each of these
// cases.
void TstOperacionesResumenesReenvios::fechaInicial_data()
{
    QTest::addColumn<std::optional<QString>>("texto");
    QTest::addColumn<QDate>("esperada");
    const QDate hoy(2025, 3, 16);
    QTest::newRow("date-time") << std::optional<QString>(QStringLiteral(" 2025-03-14T10:22:00 ")) << QDate(2025, 3, 14);
    QTest::newRow("plain day") << std::optional<QString>(QStringLiteral("2025-03-10")) << QDate(2025, 3, 10);
    QTest::newRow("slashes") << std::optional<QString>(QStringLiteral("14/03/2025")) << hoy;
    QTest::newRow("short") << std::optional<QString>(QStringLiteral("2025-3")) << hoy;
    QTest::newRow("letters") << std::optional<QString>(QStringLiteral("2025-ab-01")) << hoy;
    QTest::newRow("empty") << std::optional<QString>(QString()) << hoy;
    QTest::newRow("none") << std::optional<QString>() << hoy;
    // Well formed but not in the calendar: February 2025 ends on the 28th, and the date must not
    // roll over into March.
    QTest::newRow("no such day") << std::optional<QString>(QStringLiteral("2025-02-30")) << hoy;
}

void TstOperacionesResumenesReenvios::fechaInicial()
{
    QFETCH(std::optional<QString>, texto);
    QFETCH(QDate, esperada);
    // The same day as hoy in the data function; the fallback rows fail if only one of them is
    // changed.
    QCOMPARE(nuevoResumenFechaInicial(texto, QDate(2025, 3, 16)), esperada);
}

void TstOperacionesResumenesReenvios::diasDeSeleccion()
{
    QList<SunatDocumento> boletas;
    // Boletas 1 and 3 share a day although one carries a time, 2 has spaces around its date, and 4
    // has nothing but spaces.
    for (const auto &[id, fecha] : QList<std::pair<qint64, QString>>{{1, QStringLiteral("2025-03-15T09:00:00")},
                                                                    {2, QStringLiteral(" 2025-03-14 ")},
                                                                    {3, QStringLiteral("2025-03-15")},
                                                                    {4, QStringLiteral("  ")}}) {
        SunatDocumento d;
        d.id = id;
        d.fechaEmision = fecha;
        boletas << d;
    }
    // Four ids give two days: 1 and 3 are both 2025-03-15 and count once, 2 is trimmed to
    // 2025-03-14, and 4 adds no empty entry. The result is not in ascending order.
    QCOMPARE(diasDeBoletasSeleccionadas(boletas, {1, 2, 3, 4}), (QStringList{"2025-03-15", "2025-03-14"}));
    QCOMPARE(diasDeBoletasSeleccionadas(boletas, {3, 1}), QStringList{"2025-03-15"});
    QVERIFY(diasDeBoletasSeleccionadas(boletas, {4}).isEmpty());
    // The first argument counts boletas and the second summaries. A side at zero is left out of
    // the text, and with both present the shorter wording is used.
    QCOMPARE(resumenesSeleccionTexto(0, 2), QStringLiteral("2 resumen(es) seleccionado(s)"));
    QCOMPARE(resumenesSeleccionTexto(3, 0), QStringLiteral("3 boleta(s) seleccionada(s)"));
    QCOMPARE(resumenesSeleccionTexto(1, 2), QStringLiteral("1 boleta(s) · 2 resumen(es)"));
}

void TstOperacionesResumenesReenvios::bannerResumenes()
{
    OperacionesVacioBanner b = resumenesVacioBanner({});
    QVERIFY(b.positivo);
    QCOMPARE(b.titulo, std::optional<QString>(QStringLiteral("Todo al día")));
    QCOMPARE(b.mensaje, QStringLiteral("No hay boletas ni resúmenes RC pendientes."));
    ResumenRcColaResumen cola;
    // From here something is pending, so the banner stops being positive, loses its title and
    // gives the count in the detail text.
    cola.resumenesPorEnviar = 2;
    b = resumenesVacioBanner(cola);
    QVERIFY(!b.positivo);
    QVERIFY(!b.titulo);
    QCOMPARE(b.mensaje, QStringLiteral("Resúmenes por enviar a SUNAT"));
    // Compared with the same record's own text, so this checks where the detail comes from and not
    // its wording.
    QCOMPARE(b.detalle, std::optional<QString>(cola.cuerpoVacio()));
    // Both counts are now set, 4 boletas and still 2 summaries, and the boletas take the message.
    cola.boletasPendientes = 4;
    QCOMPARE(resumenesVacioBanner(cola).mensaje, QStringLiteral("Boletas pendientes de resumen"));

    // The first flag says that KPI filters are on and gets its own message. Without filters, the
    // second flag chooses between the boletas of the last 7 days and the summaries of the period.
    QCOMPARE(resumenesListaVaciaBanner(true, false).mensaje, QStringLiteral("Ningún resumen coincide con los filtros KPI."));
    QVERIFY(!resumenesListaVaciaBanner(true, false).titulo);
    QCOMPARE(resumenesListaVaciaBanner(false, true).mensaje,
             QStringLiteral("No hay boletas pendientes de resumen en los últimos 7 días."));
    QCOMPARE(resumenesListaVaciaBanner(false, false).mensaje, QStringLiteral("No hay resúmenes RC en este periodo."));
}

// The columns follow the argument order of filtrarReenviosKpi, and the ids are those of the four
// rows in filtrarReenvios.
void TstOperacionesResumenesReenvios::filtrarReenvios_data()
{
    QTest::addColumn<std::optional<QString>>("accion");
    QTest::addColumn<std::optional<QString>>("estado");
    QTest::addColumn<std::optional<QString>>("tipo");
    QTest::addColumn<QList<qint64>>("esperados");
    const std::optional<QString> none;
    QTest::newRow("none") << none << none << none << QList<qint64>{1, 2, 3, 4};
    QTest::newRow("corregir") << std::optional<QString>(QStringLiteral("corregir")) << none << none << QList<qint64>{2, 4};
    QTest::newRow("reenviar") << std::optional<QString>(QStringLiteral("reenviar")) << none << none << QList<qint64>{1, 3};
    // A key that names neither action counts as no filter, so an odd value hides no row.
    QTest::newRow("another action filters nothing") << std::optional<QString>(QStringLiteral("x")) << none << none
                                                    << QList<qint64>{1, 2, 3, 4};
    QTest::newRow("type trims the row's code") << none << none << std::optional<QString>(QStringLiteral("31"))
                                               << QList<qint64>{3};
    // "en proceso" and "enviado" share the key "pendiente".
    QTest::newRow("state key") << none << std::optional<QString>(QStringLiteral("pendiente")) << none
                               << QList<qint64>{2, 3};
    // corregir leaves 2 and 4, pendiente leaves 2 and 3, and type 01 leaves 1 and 2, so only row 2
    // passes all three.
    QTest::newRow("all three") << std::optional<QString>(QStringLiteral("corregir"))
                               << std::optional<QString>(QStringLiteral("pendiente"))
                               << std::optional<QString>(QStringLiteral("01")) << QList<qint64>{2};
}

void TstOperacionesResumenesReenvios::filtrarReenvios()
{
    QFETCH(std::optional<QString>, accion);
    QFETCH(std::optional<QString>, estado);
    QFETCH(std::optional<QString>, tipo);
    QFETCH(QList<qint64>, esperados);
    // The spellings are not the filter's keys: "en proceso" has a space, "Rechazado" a capital and
    // " 31" a leading blank. The filter has to normalise the rows, not just compare text.
    const QList<OperacionReenvioPendiente> filas{
        fila(QStringLiteral("01"), ReenvioAccion::reenviar, QStringLiteral("rechazado"), 1),
        fila(QStringLiteral("01"), ReenvioAccion::corregir, QStringLiteral("en proceso"), 2),
        fila(QStringLiteral(" 31"), ReenvioAccion::reenviar, QStringLiteral("enviado"), 3),
        fila(QStringLiteral("03"), ReenvioAccion::corregir, QStringLiteral("Rechazado"), 4)};
    QCOMPARE(ids(filtrarReenviosKpi(filas, accion, estado, tipo)), esperados);
}

// The short labels trim the code first, so " 09" is GR, unlike the row label in tipoLabelFila,
// where " 31" is no longer the exact code. An unknown code shows as itself, trimmed, and a blank
// one as a dash.
void TstOperacionesResumenesReenvios::tipoLabelKpi_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("etiqueta");
    QTest::newRow("GR") << " 09" << "GR";
    QTest::newRow("GRT") << "31" << "GRT";
    QTest::newRow("factura") << "01" << "F";
    QTest::newRow("boleta") << "03" << "B";
    QTest::newRow("NC") << "07" << "NC";
    QTest::newRow("ND") << "08" << "ND";
    QTest::newRow("unknown") << " ZZ " << "ZZ";
    QTest::newRow("empty") << "  " << "—";
}

void TstOperacionesResumenesReenvios::tipoLabelKpi()
{
    QFETCH(QString, codigo);
    QFETCH(QString, etiqueta);
    QCOMPARE(reenvioTipoLabelKpi(codigo), etiqueta);
}

void TstOperacionesResumenesReenvios::tipoLabelFila()
{
    // The two guide codes have labels of their own, found by the exact code of the row.
    QCOMPARE(reenvioTipoLabel(fila(QStringLiteral("31"))), QStringLiteral("GRT Transportista"));
    QCOMPARE(reenvioTipoLabel(fila(QStringLiteral("09"))), QStringLiteral("GR Remitente"));
    // A guide by its trimmed code, but not exactly "31".
    QVERIFY(reenvioEsGuia(fila(QStringLiteral(" 31"))));
    QCOMPARE(reenvioTipoLabel(fila(QStringLiteral(" 31"))), QStringLiteral("Guía"));
    // Other known codes take the label of the document type, so its wording is kept in one place.
    // An unknown code is shown as it is, and an empty one as a dash.
    QCOMPARE(reenvioTipoLabel(fila(QStringLiteral("01"))), FactDocumentType(FactDocumentType::factura).etiqueta());
    QCOMPARE(reenvioTipoLabel(fila(QStringLiteral("ZZ"))), QStringLiteral("ZZ"));
    QCOMPARE(reenvioTipoLabel(fila(QString())), QStringLiteral("—"));
}

// The card takes one action key per row, repeats included, because the repeats are what it counts.
void TstOperacionesResumenesReenvios::donutAccion()
{
    const QStringList acciones{QStringLiteral("corregir"), QStringLiteral("reenviar"), QStringLiteral("corregir")};
    facets::FacetCard c = reenviosAccionKpiCard(acciones, std::nullopt, kGris);
    QCOMPARE(c.label, QStringLiteral("Acción"));
    QCOMPARE(c.leader->label, QStringLiteral("Corregir"));
    // 2 of 3 are to correct: 66.67, rounded to 67.
    QCOMPARE(c.leader->share, 67);
    QCOMPARE(c.tint, kReenviosPaletaAccion[0]);
    QCOMPARE(c.segments->size(), 2);
    QCOMPARE(c.segments->at(0).color, facets::Argb(0xFF1565C0));
    QCOMPARE(c.segments->at(1).color, facets::Argb(0xFF7C3AED));
    QVERIFY(qAbs(c.segments->at(1).pct - 100.0 / 3) < 0.01);
    QCOMPARE(etiquetasMenu(c), (QStringList{"Todas*", "Corregir", "Reenviar"}));

    // The chosen action moves to segment 0 and keeps the colour it had as second, 0xFF7C3AED,
    // while the other turns grey. The menu keeps its order, so entries do not jump when the filter
    // changes.
    c = reenviosAccionKpiCard(acciones, QStringLiteral("reenviar"), kGris);
    QCOMPARE(c.leader->label, QStringLiteral("Reenviar"));
    QCOMPARE(c.leader->share, 33);
    QCOMPARE(c.tint, facets::Argb(0xFF7C3AED));
    QCOMPARE(c.segments->at(0).color, facets::Argb(0xFF7C3AED));
    QCOMPARE(c.segments->at(1).color, kGris);
    QCOMPARE(etiquetasMenu(c), (QStringList{"Todas", "Corregir", "Reenviar*"}));

    // Only "reenviar" present: it leads in the first colour.
    const facets::FacetCard solo = reenviosAccionKpiCard({QStringLiteral("reenviar")}, std::nullopt, kGris);
    QCOMPARE(etiquetasMenu(solo), (QStringList{"Todas*", "Reenviar"}));
    // The colour goes by the place among the actions present: reenviar is 0xFF7C3AED beside
    // corregir but 0xFF1565C0 on its own.
    QCOMPARE(solo.segments->at(0).color, facets::Argb(0xFF1565C0));
}

void TstOperacionesResumenesReenvios::donutTipoOrden()
{
    // Five entries with one empty and 31 twice, so both the count and the order of the menu can be
    // told apart from the order of the rows.
    const QStringList tipos{QStringLiteral("01"), QStringLiteral("31"), QStringLiteral("ZZ"), QString(), QStringLiteral("31")};
    facets::FacetCard c = reenviosTipoKpiCard(tipos, std::nullopt, kGris);
    // GRT is ahead of F although 01 arrives first, so the menu does not follow the order of the
    // rows. An unknown code is still offered, under its own text.
    QCOMPARE(etiquetasMenu(c), (QStringList{"Todos*", "GRT", "F", "ZZ"}));
    // The empty code counts nowhere: 2 of 4.
    QCOMPARE(c.leader->label, QStringLiteral("GRT"));
    QCOMPARE(c.leader->share, 50);
    QCOMPARE(c.segments->size(), 3);
    // ZZ is third in the menu and takes the third palette colour.
    QCOMPARE(c.segments->at(2).color, kFacturacionTipoPalette[2]);

    // 1 of the 4 counted codes is 25. ZZ now leads but keeps its third colour, so choosing a type
    // does not recolour it.
    c = reenviosTipoKpiCard(tipos, QStringLiteral("ZZ"), kGris);
    QCOMPARE(c.leader->label, QStringLiteral("ZZ"));
    QCOMPARE(c.leader->share, 25);
    QCOMPARE(c.tint, kFacturacionTipoPalette[2]);
}

// With no rows each card has no data and a menu with one entry, so a filter on something absent
// cannot be chosen.
void TstOperacionesResumenesReenvios::donutsReenviosVacios()
{
    const facets::FacetCard a = reenviosAccionKpiCard({}, std::nullopt, kGris);
    const facets::FacetCard t = reenviosTipoKpiCard({}, std::nullopt, kGris);
    const facets::FacetCard e = reenviosEstadoKpiCard({}, std::nullopt, &colorDePrueba, kGris);
    for (const facets::FacetCard *c : {&a, &t, &e}) {
        QVERIFY(!c->hasData());
        QCOMPARE(c->menu.size(), 1);
    }
    // Each card has its own fixed tint when empty. The state card's equals that of the empty
    // summaries card, and the action card's equals its first palette colour.
    QCOMPARE(a.tint, facets::Argb(0xFF1565C0));
    QCOMPARE(t.tint, facets::Argb(0xFF6366F1));
    QCOMPARE(e.tint, facets::Argb(0xFF2E7D32));
}

void TstOperacionesResumenesReenvios::bannerReenvios_data()
{
    QTest::addColumn<bool>("filtros");
    // A bare list, so the positions carry the meaning: bannerReenvios reads them back by index in
    // this order.
    QTest::addColumn<QList<qint64>>("cola"); // total, aceptados, rechazados, con observación, accionables
    QTest::addColumn<bool>("positivo");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<QString>("detalle");
    // Built from a record of zeros yet expected in rows with other counts, so this text must not
    // change with the counts used here.
    const QString vacio = ReenvioColaResumen().cuerpoVacio();
    // The detail leaves out counts of zero: with 0 rejected there is no "0 rechazado(s)" in it.
    QTest::newRow("up to date") << false << QList<qint64>{10, 10, 0, 2, 0} << true << "Todo al día con SUNAT" << vacio
                                << "10 aceptado(s) · 2 con observación SUNAT";
    // 4 accepted against a total of 3 still passes, so the rule is "at least as many", not
    // "equal". A rejected document does not block the positive banner either; it is only told in
    // the detail.
    QTest::newRow("up to date, rejected too") << false << QList<qint64>{3, 4, 1, 0, 0} << true << "Todo al día con SUNAT"
                                              << vacio << "4 aceptado(s) · 1 rechazado(s)";
    // 0 accepted of 0 would pass that rule too, so a total of zero has to be caught first and get
    // its own message.
    QTest::newRow("nothing issued") << false << QList<qint64>{0, 0, 0, 0, 0} << false << "" << "Sin comprobantes emitidos"
                                    << vacio;
    // All 5 are accepted, but one actionable document is enough to lose the positive banner.
    QTest::newRow("actionable") << false << QList<qint64>{5, 5, 0, 0, 1} << false << "" << "Sin pendientes de reenvío"
                                << vacio;
    QTest::newRow("not all accepted") << false << QList<qint64>{5, 3, 0, 0, 0} << false << ""
                                      << "Sin pendientes de reenvío" << vacio;
    // Filters win over the counts: the same 10 of 10 that is positive above must not claim that
    // all is well when the user merely filtered everything out.
    QTest::newRow("filtered, even up to date")
        << true << QList<qint64>{10, 10, 0, 0, 0} << false << "Sin resultados"
        << "Ningún reenvío coincide con la búsqueda, el periodo o los filtros KPI." << "";
}

void TstOperacionesResumenesReenvios::bannerReenvios()
{
    QFETCH(bool, filtros);
    QFETCH(QList<qint64>, cola);
    QFETCH(bool, positivo);
    QFETCH(QString, titulo);
    QFETCH(QString, mensaje);
    QFETCH(QString, detalle);
    ReenvioColaResumen r;
    r.total = cola.at(0);
    r.aceptados = cola.at(1);
    r.rechazados = cola.at(2);
    r.aceptadosConObservacion = cola.at(3);
    r.totalAccionables = cola.at(4);
    const OperacionesVacioBanner b = reenviosVacioBanner(r, filtros);
    QCOMPARE(b.positivo, positivo);
    // An absent title or detail is read as "", which is how the table writes it.
    QCOMPARE(b.titulo.value_or(QString()), titulo);
    QCOMPARE(b.mensaje, mensaje);
    QCOMPARE(b.detalle.value_or(QString()), detalle);
}

// Loads three rows once and then asks for text, months and the action filter in separate calls; no
// call may leave a filter behind for the next.
void TstOperacionesResumenesReenvios::busquedaYMeses()
{
    QList<OperacionReenvioPendiente> filas{fila(QStringLiteral("01"), ReenvioAccion::corregir, QStringLiteral("rechazado"), 1),
                                           fila(QStringLiteral("03"), ReenvioAccion::reenviar, QStringLiteral("rechazado"), 2),
                                           fila(QStringLiteral("01"), ReenvioAccion::reenviar, QStringLiteral("enviado"), 3)};
    filas[0].fechaEmision = QStringLiteral("2025-03-04");
    filas[1].fechaEmision = QStringLiteral("—");
    // Row 2 is one to resend, so this text alone can make it match the search for "corregir".
    filas[1].sunatDescripcion = QStringLiteral("Debe corregir el RUC");
    // Read day first: 12/02/2025 belongs to February, not to December.
    filas[2].fechaEmision = QStringLiteral("12/02/2025");
    filas[2].cliente = QStringLiteral("Molinos Vega");
    ReenviosBusqueda b;
    QVERIFY(b.cargar(filas));
    // Loading the same rows again returns false, which tells the caller that nothing changed.
    QVERIFY(!b.cargar(filas));
    // The action label is searched too, besides the description.
    QCOMPARE(ids(b.filtrar(QStringLiteral(" CORREGIR"), std::nullopt, {}, {}, {}).visibles), (QList<qint64>{1, 2}));
    // The search reaches the client's name, whatever the case of the letters.
    QCOMPARE(ids(b.filtrar(QStringLiteral("molinos"), std::nullopt, {}, {}, {}).visibles), QList<qint64>{3});
    // A date that does not read ("—") is in no month; both date forms read.
    QCOMPARE(ids(b.filtrar(QString(), QStringList{QStringLiteral("2025-03")}, {}, {}, {}).visibles), QList<qint64>{1});
    QCOMPARE(ids(b.filtrar(QString(), QStringList{QStringLiteral("2025-02"), QStringLiteral("2025-03")}, {}, {}, {}).visibles),
             (QList<qint64>{1, 3}));
    // An empty list of months sets no filter, so row 2, which has no readable date, is back.
    QCOMPARE(ids(b.filtrar(QString(), QStringList(), {}, {}, {}).visibles), (QList<qint64>{1, 2, 3}));
    // The strip counts before the KPI filters.
    const ReenviosBusqueda::Resultado r =
        b.filtrar(QString(), std::nullopt, QStringLiteral("corregir"), std::nullopt, std::nullopt);
    // Only row 1 is left to show, while base stays at the 3 rows found before the action filter.
    QCOMPARE(ids(r.visibles), QList<qint64>{1});
    QCOMPARE(r.base, 3);
    QCOMPARE(r.corregir, 1);
    // One code per row, repeats kept and not narrowed by the action filter, as the type donut
    // needs them for its shares.
    QCOMPARE(r.claves.tipos, (QStringList{"01", "03", "01"}));
}

// The expected pairs show that no character of the number is lost except outer spaces and the dash
// it is split at.
void TstOperacionesResumenesReenvios::numeroPartido_data()
{
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("correlativo");
    QTest::newRow("plain") << "T001-123" << "T001" << "123";
    // The split is at the last dash, so the series may itself hold one: EG01-T001 and 9.
    QTest::newRow("last dash") << " EG01-T001-9 " << "EG01-T001" << "9";
    QTest::newRow("no dash") << "T001123" << "" << "T001123";
    // A dash at the very start has no series before it, so the text is not split and keeps its
    // dash.
    QTest::newRow("dash first") << "-123" << "" << "-123";
}

void TstOperacionesResumenesReenvios::numeroPartido()
{
    QFETCH(QString, numero);
    QFETCH(QString, serie);
    QFETCH(QString, correlativo);
    const SerieCorrelativo sc = serieCorrelativoDesdeNumero(numero);
    QCOMPARE(sc.serie, serie);
    QCOMPARE(sc.correlativo, correlativo);
}

// Turns one row into the JSON of a guide and then into an issued document. Fields are changed
// between the steps, so the order of the blocks matters.
void TstOperacionesResumenesReenvios::filaDeGuia()
{
    OperacionReenvioPendiente f = fila(QStringLiteral(" 09 "), ReenvioAccion::corregir, QStringLiteral("rechazado"), 77);
    f.numeroCompleto = QStringLiteral("T001-123");
    f.cliente = QStringLiteral("Agro Norte");
    f.fechaEmision = QStringLiteral("—");
    f.sunatCode = QStringLiteral("0");
    f.sunatDescripcion = QStringLiteral(" Placa inválida ");
    QJsonObject g = guiaListadoDesdePendiente(f);
    QCOMPARE(g.value(QStringLiteral("id")).toInteger(), 77);
    // The trimmed code goes under two names, tipo and tipo_documento, and both have to stay equal.
    QCOMPARE(g.value(QStringLiteral("tipo")).toString(), QStringLiteral("09"));
    QCOMPARE(g.value(QStringLiteral("tipo_documento")).toString(), QStringLiteral("09"));
    QCOMPARE(g.value(QStringLiteral("serie")).toString(), QStringLiteral("T001"));
    QCOMPARE(g.value(QStringLiteral("correlativo")).toString(), QStringLiteral("123"));
    QCOMPARE(g.value(QStringLiteral("destinatario")).toString(), QStringLiteral("Agro Norte"));
    // The dash that a row shows for a missing date must not travel on as if it were one.
    QCOMPARE(g.value(QStringLiteral("fecha_emision")).toString(), QString());
    // The code "0" is dropped: the key is absent, not empty, so a reader can test for its
    // presence.
    QVERIFY(!g.contains(QStringLiteral("sunat_code")));
    // The description also goes under two spellings, trimmed in both.
    QCOMPARE(g.value(QStringLiteral("sunat_description")).toString(), QStringLiteral("Placa inválida"));
    QCOMPARE(g.value(QStringLiteral("sunat_descripcion")).toString(), QStringLiteral("Placa inválida"));
    // A code other than "0" is kept, trimmed to 2335, and a missing description leaves its key
    // out.
    f.sunatCode = QStringLiteral(" 2335 ");
    f.sunatDescripcion.reset();
    g = guiaListadoDesdePendiente(f);
    QCOMPARE(g.value(QStringLiteral("sunat_code")).toString(), QStringLiteral("2335"));
    QVERIFY(!g.contains(QStringLiteral("sunat_description")));

    f.fechaEmision = QStringLiteral(" 2025-03-04 ");
    // The type comes from the argument and not from the row, whose code here is still 09.
    const SunatDocumento d = documentoDesdePendiente(f, FactDocumentType::notaCredito);
    QCOMPARE(d.id, 77);
    QCOMPARE(d.tipoDocumento, std::optional<FactDocumentType>(FactDocumentType::notaCredito));
    QCOMPARE(d.serie, QStringLiteral("T001"));
    QCOMPARE(d.fechaEmision, QStringLiteral("2025-03-04"));
    // Nothing in the row sets currency or payment terms, so the function fills in PEN and Contado
    // by itself.
    QCOMPARE(d.moneda, QStringLiteral("PEN"));
    QCOMPARE(d.formaPago, QStringLiteral("Contado"));
    QCOMPARE(d.cliente.razonSocial, QStringLiteral("Agro Norte"));
    // The row gives only the client's name, so the document number is left empty rather than made
    // up.
    QVERIFY(d.cliente.numDoc.isEmpty());
    QCOMPARE(d.sunatStatus, QStringLiteral("rechazado"));
}

void TstOperacionesResumenesReenvios::planPorTipoYAccion_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("recurso");
    QTest::addColumn<bool>("corregir");
    QTest::addColumn<bool>("conId");
    QTest::addColumn<int>("destino");
    QTest::addColumn<QString>("error");
    // The destinations go through int, so the column needs no meta-type declaration for the enum.
    const int correccion = int(ReenvioDetalleDestino::correccionGuia);
    const int guia = int(ReenvioDetalleDestino::detalleGuia);
    const int emitido = int(ReenvioDetalleDestino::detalleEmitido);
    const int ninguno = int(ReenvioDetalleDestino::ninguno);
    QTest::newRow("guide to correct") << "09" << "" << true << true << correccion << "";
    QTest::newRow("carrier guide to resend") << "31" << "" << false << true << guia << "";
    // Correcting has an opener of its own for guides only; a credit note to correct opens the
    // issued detail like one to resend.
    QTest::newRow("credit note to correct") << "07" << "" << true << true << emitido << "";
    // With no type code the resource kind decides, and a guide found this way follows its action
    // like any other.
    QTest::newRow("kind names the type") << "" << "boleta" << false << true << emitido << "";
    QTest::newRow("kind names a guide") << "" << "guiaTransportista" << true << true << correccion << "";
    // The type 01 is a valid one, so the missing id alone stops the opening and gives its own
    // message.
    QTest::newRow("no id") << "01" << "" << false << false << ninguno << "No se pudo identificar el documento.";
    QTest::newRow("unknown type") << "ZZ" << "" << false << true << ninguno << "Tipo de documento no reconocido.";
}

void TstOperacionesResumenesReenvios::planPorTipoYAccion()
{
    QFETCH(QString, tipo);
    QFETCH(QString, recurso);
    QFETCH(bool, corregir);
    QFETCH(bool, conId);
    QFETCH(int, destino);
    QFETCH(QString, error);
    OperacionReenvioPendiente f = fila(tipo, corregir ? ReenvioAccion::corregir : ReenvioAccion::reenviar);
    if (!recurso.isEmpty())
        f.tipoRecurso = recurso;
    // fila() sets an id each time, so the case without one has to clear it.
    if (!conId)
        f.id.reset();
    const ReenvioDetallePlan p = planDetalleReenvio(f);
    QCOMPARE(int(p.destino), destino);
    // Empty for the cases that open something; a message goes with ninguno.
    QCOMPARE(p.error, error);
}

KORVAN_TEST_MAIN(TstOperacionesResumenesReenvios)

} // namespace tst_operaciones_resumenes_reenvios

#include "tst_operaciones_resumenes_reenvios.moc"
