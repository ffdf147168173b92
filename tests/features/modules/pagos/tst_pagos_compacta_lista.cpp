/*
 * Qt Test cases that drive the compact, dossier-grouped payment list through its row keys, model
 * and simulated clicks, and save snapshots of it. listas() builds one fixed data set, and Fixture
 * puts the list in a shown window next to the caches and key sets it works on. A test loads data,
 * toggles a dossier key or clicks a part of a row, then compares the resulting keys. Opening a
 * dossier fills its rows asynchronously, so final rows are read only after expedienteCalculando()
 * turns false. Closing a dossier or collapsing a subgroup is checked at once, with no wait.
 */
#include "features/modules/pagos/ui/pagos_compacta_lista.h"

#include "pagos_compacta_test_support.h"
#include "snapshot.h"
#include "theme_test_support.h"

#include <QTest>
#include "pagos_test_rows.h"
#include "test_main.h"

#include <memory>

namespace tst_pagos_compacta_lista {

using pagos_test_rows::dec;
using pagos_test_rows::gasto;

namespace {

// Builds a 150 expense tied to one dossier. The code ends up in the row keys in lower case, so
// SRV-3 gives "exp:srv-3". Every expense gets the same date, so the order of dossiers that the
// tests expect can't come from expense dates.
GastoPendiente enExpediente(qint64 id, const QString &codigo, qint64 servicio)
{
    GastoPendiente g = gasto(id, "150");
    g.servicioCodigo = codigo;
    g.idServicio = servicio;
    g.descripcion = QStringLiteral("Peaje %1").arg(id);
    g.ejecutoraNombre = QStringLiteral("Unidad Lima");
    g.idEjecutora = 1;
    g.fechaGasto = QDate(2025, 3, 5);
    return g;
}

// Three dossiers (newest service first): each has a draft paying its first
// expense and two loose ones.
PagosListas listas(qint64 revision = 1, const char *estadoBorrador = "borrador")
{
    PagosListas l;
    // The revision tells the list that the data changed. confirmacionConMismosIds relies on this:
    // it moves from 1 to 2 while every id stays the same.
    l.revisionDatos = revision;
    for (int d = 0; d < 3; ++d) {
        const QString codigo = QStringLiteral("SRV-%1").arg(d + 1);
        PagoConGastosGrupo b;
        // Payments are 70, 71 and 72 for SRV-1, SRV-2 and SRV-3; the keys spelled out in the tests
        // depend on these numbers.
        b.pago.idPago = 70 + d;
        b.pago.estado = QString::fromLatin1(estadoBorrador);
        b.pago.fechaPago = QDate(2025, 3, 6);
        for (int k = 0; k < 3; ++k) {
            // The tens digit of the id is the dossier and the units digit the expense: d = 2, k =
            // 1 gives 10 * 3 + 1 = 31, the first loose expense of SRV-3.
            GastoPendiente g = enExpediente(10 * (d + 1) + k, codigo, d + 1);
            if (k == 0) {
                // The copy is taken before g gets its draft or paid fields. The payment's line
                // therefore carries just the applied amount, while the entry in l.gastos carries
                // the reference back to the payment.
                GastoPendiente linea = g;
                linea.montoAplicadoEnPago = dec("50");
                b.gastos.append(linea);
                // The expense refers to the payment that holds it, as the service sends it.
                if (b.pago.estado == QLatin1String("borrador")) {
                    g.montoEnBorrador = dec("50");
                    g.idPagoBorrador = b.pago.idPago;
                } else {
                    // Once confirmed, 50 of the 150 is paid and 100 stays pending, so the expense
                    // still has a balance.
                    g.pagado = dec("50");
                    g.pendiente = dec("100");
                    g.idPagoReferenciaComprobantes = b.pago.idPago;
                }
            }
            // The first expense goes into the general list too, although it also sits under its
            // payment. The grouped rows must then show it once, inside the payment's row, and give
            // rows of their own only to the two loose ones.
            l.gastos.append(g);
        }
        l.pagos.append(b.pago);
        l.pagosAgrupados.append(b);
    }
    return l;
}

// Holds the list with everything it points to. Members are destroyed in reverse order, so the
// window, which owns the list, goes first, and the key sets, the selection and the caches outlive
// it. Keep ventana and lista declared last.
struct Fixture
{
    PagosListadoCaches caches;
    PagosClavesExpandidas expandidos;
    PagosClavesExpandidas colapsados;
    QSet<qint64> seleccion;
    std::unique_ptr<QWidget> ventana = std::make_unique<QWidget>();
    // A plain pointer because the window is its Qt parent and deletes it.
    PagosCompactaListaAgrupada *lista = new PagosCompactaListaAgrupada(&caches, ventana.get());

    // The default width of 799 is one pixel below the 800 breakpoint that fotos() checks on both
    // sides. The window is shown so that rows have real geometry for clicks and height checks.
    explicit Fixture(int ancho = 799)
    {
        ventana->resize(ancho, 720);
        lista->setGeometry(0, 0, ancho, 720);
        ventana->show();
    }

    // Builds a context that points at the fixture's own sets, so a test can toggle a key in
    // expandidos or colapsados after loading and the list follows without another setDatos.
    PagosCompactaContexto contexto(const PagosListas &l, PagosListadoVista vista = PagosListadoVista::porPagar)
    {
        PagosCompactaContexto c;
        c.ctrl = PagosCtrlLookup::from(l);
        c.vista = vista;
        c.expandidos = &expandidos;
        c.colapsados = &colapsados;
        // An expense can be ticked only while its net balance exceeds one cent; loose expense 31,
        // with nothing paid or drafted, qualifies.
        c.permiteSeleccion = [](const GastoPendiente &g, const Pago *) { return g.saldoPorPagarNeto() > kPagosCentavo; };
        pagos_compacta_test::seleccionEn(c, seleccion);
        return c;
    }

    // Loads the grouped form. Each call makes a new lookup from l, so repeated calls with equal
    // data differ only in that object, not in revision or ids.
    void cargar(const PagosListas &l, PagosListadoVista vista = PagosListadoVista::porPagar)
    {
        lista->setDatos(contexto(l, vista), l.gastos, true);
    }

    // Gives -1 when the key is not in the list, so a comparison with a row number also fails for
    // an absent row.
    int filaDe(const QString &clave) const { return int(lista->clavesFilas().indexOf(clave)); }

    // The linea argument picks one expense inside a payment's row, counted from 0; the default of
    // -1 asks for no particular line.
    QPoint centroDe(int fila, PagosCompactaDelegate::Parte::Tipo tipo, int linea = -1) const
    {
        return pagos_compacta_test::centro(lista, fila, tipo, linea);
    }
};

} // namespace

// Qt Test runs each private slot as a test, except init() and the fotos_data() table. The class
// has Q_OBJECT and lives in a source file, so the .moc include at the end is required.
class TestPagosCompactaLista : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so a test that stops early on a failed check in
    // the dark theme doesn't pass that theme on to the next one.
    void init() { test_support::useTheme(false); }

    void cabecerasEnOrdenDeExpediente()
    {
        Fixture f;
        f.cargar(listas());
        QCOMPARE(f.lista->clavesFilas(), (QStringList{"h:exp:srv-3", "h:exp:srv-2", "h:exp:srv-1"}));
    }

    // Three dossiers opened at once: the progress row ends the list, then
    // each dossier's rows appear in its turn.
    void tresExpedientesUnoPorTurno()
    {
        Fixture f;
        f.cargar(listas());
        // Records the keys after each insertion or layout change. The state with only some
        // dossiers filled is brief, and polling could miss it.
        QList<QStringList> vistas;
        QObject::connect(f.lista->modelo(), &QAbstractItemModel::rowsInserted, f.lista,
                         [&] { vistas.append(f.lista->clavesFilas()); });
        QObject::connect(f.lista->modelo(), &QAbstractItemModel::layoutChanged, f.lista,
                         [&] { vistas.append(f.lista->clavesFilas()); });
        f.expandidos.alternar(QStringLiteral("exp:srv-3"));
        f.expandidos.alternar(QStringLiteral("exp:srv-2"));
        f.expandidos.alternar(QStringLiteral("exp:srv-1"));
        // Control has not returned to the event loop since the keys were toggled, so none of the
        // rows have arrived: three headers plus one shared progress row make 4.
        QCOMPARE(f.lista->clavesFilas().last(), QStringLiteral("__pendiente__"));
        QCOMPARE(f.lista->clavesFilas().size(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(!f.lista->expedienteCalculando(), 5000);
        const QStringList final = f.lista->clavesFilas();
        // In expense keys the number after @ is the row index: "gd:21@6" is expense 21 at row 6.
        // Rows inserted or removed above an expense therefore change its key.
        QCOMPARE(final,
                 (QStringList{"h:exp:srv-3", "hp:exp:srv-3:72:e", "gd:31@2", "gd:32@3", "h:exp:srv-2",
                              "hp:exp:srv-2:71:e", "gd:21@6", "gd:22@7", "h:exp:srv-1", "hp:exp:srv-1:70:e",
                              "gd:11@10", "gd:12@11"}));
        // One state with the first dossier's rows while the others still wait.
        const auto parcial = std::find_if(vistas.cbegin(), vistas.cend(), [](const QStringList &v) {
            return v.contains(QLatin1String("hp:exp:srv-3:72:e")) && !v.contains(QLatin1String("hp:exp:srv-1:70:e"))
                && v.last() == QLatin1String("__pendiente__");
        });
        QVERIFY(parcial != vistas.cend());

        // Closing one drops its rows; opening it again waits for them anew.
        f.expandidos.alternar(QStringLiteral("exp:srv-2"));
        QVERIFY(!f.lista->clavesFilas().contains(QLatin1String("hp:exp:srv-2:71:e")));
        f.expandidos.alternar(QStringLiteral("exp:srv-2"));
        QCOMPARE(f.lista->clavesFilas().last(), QStringLiteral("__pendiente__"));
        QTRY_VERIFY_WITH_TIMEOUT(f.lista->clavesFilas().contains(QLatin1String("hp:exp:srv-2:71:e")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.lista->expedienteCalculando(), 5000);
    }

    void tocarCabecerasYSeleccionar()
    {
        Fixture f;
        f.cargar(listas());
        QTest::mouseClick(f.lista->viewport(), Qt::LeftButton, {},
                          f.centroDe(0, PagosCompactaDelegate::Parte::cabeceraExpediente));
        QVERIFY(f.expandidos.contiene(QStringLiteral("exp:srv-3")));
        // Row 1 lies directly below the header that was clicked, ahead of the other two dossiers.
        QTRY_COMPARE_WITH_TIMEOUT(f.filaDe(QStringLiteral("hp:exp:srv-3:72:e")), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.lista->expedienteCalculando(), 5000);
        // Six rows: three headers, the payment of SRV-3 and its two loose expenses. The paid line
        // is drawn inside the payment's row, so collapsing that payment swaps the :e suffix for :c
        // and leaves the count at 6.
        const int antes = int(f.lista->clavesFilas().size());

        // A subgroup collapses in place: its key changes, the index stays.
        QTest::mouseClick(f.lista->viewport(), Qt::LeftButton, {},
                          f.centroDe(1, PagosCompactaDelegate::Parte::cabeceraPago));
        QVERIFY(f.colapsados.contiene(pagoSubgrupoKey(QStringLiteral("exp:srv-3"), 72)));
        QCOMPARE(f.lista->clavesFilas().at(1), QStringLiteral("hp:exp:srv-3:72:c"));
        QCOMPARE(f.lista->clavesFilas().size(), antes);
        QCOMPARE(f.lista->indice().filas.size(), antes);

        // A loose expense with a balance ticks on a tap of its card.
        QTest::mouseClick(f.lista->viewport(), Qt::LeftButton, {},
                          f.centroDe(f.filaDe(QStringLiteral("gd:31@2")), PagosCompactaDelegate::Parte::tarjeta));
        // The card and the check box act on the same selection: the first tap adds 31 and the
        // second removes it.
        QCOMPARE(f.seleccion, QSet<qint64>{31});
        QTest::mouseClick(f.lista->viewport(), Qt::LeftButton, {},
                          f.centroDe(f.filaDe(QStringLiteral("gd:31@2")), PagosCompactaDelegate::Parte::check));
        QVERIFY(f.seleccion.isEmpty());
    }

    void soloLecturaAbreElPago()
    {
        Fixture f;
        // The callbacks must be set on the context before setDatos receives it, which is why this
        // test doesn't use cargar().
        PagosCompactaContexto c = f.contexto(listas(1, "confirmado"), PagosListadoVista::pagados);
        QList<qint64> abiertos;
        c.esSoloLectura = [](const GastoPendiente &g, const Pago *p) { return p && g.idGasto == 30; };
        c.abrirSoloLectura = [&](const GastoPendiente &g, const Pago *) { abiertos << g.idGasto; };
        f.lista->setDatos(c, listas(1, "confirmado").gastos, true);
        f.expandidos.alternar(QStringLiteral("exp:srv-3"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.lista->expedienteCalculando(), 5000);
        // In "Pagados" the confirmed block supplies its line under the payment.
        QCOMPARE(f.lista->clavesFilas().at(1), QStringLiteral("hp:exp:srv-3:72:e"));
        QTest::mouseClick(f.lista->viewport(), Qt::LeftButton, {},
                          f.centroDe(1, PagosCompactaDelegate::Parte::tarjeta, 0));
        QCOMPARE(abiertos, QList<qint64>{30});
    }

    // A local confirmation keeps every id and the list's ends: the new
    // revision still rebuilds the groups, so the rows show the confirmed
    // payment's lines, never the draft's.
    void confirmacionConMismosIds()
    {
        Fixture f;
        f.cargar(listas(1));
        f.expandidos.alternar(QStringLiteral("exp:srv-3"));
        QTRY_VERIFY_WITH_TIMEOUT(f.filaDe(QStringLiteral("hp:exp:srv-3:72:e")) == 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.lista->expedienteCalculando(), 5000);
        // Establishes the draft state first; without it, the check after the reload could pass
        // even if the draft's line had never been shown.
        QCOMPARE(f.lista->modelo()->fila(1).slot.gastos.first().idPagoBorrador, std::optional<qint64>(72));

        const PagosListas confirmadas = listas(2, "confirmado");
        f.cargar(confirmadas);
        QTRY_VERIFY_WITH_TIMEOUT(!f.lista->expedienteCalculando(), 5000);
        QCOMPARE(f.lista->clavesFilas().mid(0, 4),
                 (QStringList{"h:exp:srv-3", "hp:exp:srv-3:72:e", "gd:31@2", "gd:32@3"}));
        const GastoPendiente linea = f.lista->modelo()->fila(1).slot.gastos.first();
        // An empty draft reference together with payment 72 as the voucher reference proves that
        // the line was rebuilt, since the row key is the same for a draft and a confirmed payment.
        QCOMPARE(linea.idPagoBorrador, std::nullopt);
        QCOMPARE(linea.idPagoReferenciaComprobantes, std::optional<qint64>(72));
        QCOMPARE(linea.pagado, dec("50"));
        // The same revision again changes nothing.
        const QStringList antes = f.lista->clavesFilas();
        f.cargar(confirmadas);
        QCOMPARE(f.lista->clavesFilas(), antes);
        QVERIFY(!f.lista->expedienteCalculando());
    }

    void listaPagadaYPlana()
    {
        Fixture f;
        PagosClavesExpandidas gruposPagado;
        const PagosListas l = listas(1, "confirmado");
        const auto ctrl = PagosCtrlLookup::from(l);
        PagosCompactaContexto c = f.contexto(l, PagosListadoVista::pagados);
        c.gruposPagado = &gruposPagado;
        const QList<GastoPendiente> pagadas = fuenteGastosParaListado(*ctrl, PagosListadoVista::pagados);
        // The paid form takes its expenses from the lookup rather than from l.gastos, and keeps
        // its open groups in gruposPagado, apart from expandidos.
        f.lista->setDatosForma(c, pagadas, PagosFormaCompacta::pagadoPorPago);
        QCOMPARE(f.lista->clavesFilas(),
                 (QStringList{"pg:pagado::pago::72", "pg:pagado::pago::71", "pg:pagado::pago::70"}));
        const QRect cabecera = f.lista->visualRect(f.lista->modelo()->index(2, 0));
        QCOMPARE(f.lista->delegado()->tooltipEn(cabecera, f.lista->modelo()->fila(2), QPointF(cabecera.center())),
                 QStringLiteral("Expandir gastos del pago"));
        // Groups start collapsed; a tap on the last header opens it.
        QTest::mouseClick(f.lista->viewport(), Qt::LeftButton, {}, f.centroDe(2, PagosCompactaDelegate::Parte::cabeceraPagado));
        QVERIFY(gruposPagado.contiene(QStringLiteral("pagado::pago::70")));
        // Three headers plus the single expense of payment 70, which lands at row 3 as the last
        // line of the list.
        QCOMPARE(f.lista->clavesFilas().size(), 4);
        QCOMPARE(f.lista->modelo()->fila(3).pagada, PagosCompactaFila::Pagada::hijo);
        QVERIFY(f.lista->modelo()->fila(3).slot.esUltimo);
        // Opening payment 72 at the top moves the rest down by one: row 1 is its expense, rows 2
        // and 3 are the headers of 71 and 70, and row 4 is the expense of 70. Row 1 is thus 4
        // pixels taller than row 4.
        gruposPagado.alternar(QStringLiteral("pagado::pago::72"));
        // Only the list's very last line ends its trunk; the others keep a gap below.
        QCOMPARE(f.lista->modelo()->fila(1).pagada, PagosCompactaFila::Pagada::hijo);
        QVERIFY(!f.lista->modelo()->fila(1).slot.esUltimo);
        QCOMPARE(f.lista->visualRect(f.lista->modelo()->index(1, 0)).height(),
                 f.lista->visualRect(f.lista->modelo()->index(4, 0)).height() + 4);
        saveSnapshot(f.lista, QStringLiteral("pagos_compacta_pagado_por_pago_light_799"));

        // The flat list: one dossier's expenses by id.
        GastoPendiente nueve = enExpediente(9, QStringLiteral("SRV-9"), 9);
        GastoPendiente cuatro = enExpediente(4, QStringLiteral("SRV-9"), 9);
        // The input goes in as 9, 4 and must come out as 4, 9, which shows that the flat form
        // sorts by id instead of keeping the order received.
        f.lista->setDatosForma(f.contexto(l), {nueve, cuatro}, PagosFormaCompacta::plana);
        QCOMPARE(f.lista->clavesFilas(), (QStringList{"gs:4@0", "gs:9@1"}));
        // Back to the grouped form: the index again.
        f.cargar(listas());
        QCOMPARE(f.lista->clavesFilas().first(), QStringLiteral("h:exp:srv-3"));
        const QRect h = f.lista->visualRect(f.lista->modelo()->index(0, 0));
        QCOMPARE(f.lista->delegado()->tooltipEn(h, f.lista->modelo()->fila(0), QPointF(h.left() + 52, h.center().y())),
                 QStringLiteral("Expandir gastos del expediente"));
    }

    // Covers the view shown when a filter has no expenses: the title and message must follow the
    // chosen vista.
    void sinResultados()
    {
        test_support::useTheme(true);
        PagosSinResultadosView vista;
        vista.resize(420, 360);
        vista.setVista(PagosListadoVista::parcial);
        QCOMPARE(vista.titulo(), QStringLiteral("Sin pagos parciales"));
        QVERIFY(vista.mensaje().startsWith(QLatin1String("No hay gastos con pago parcial")));
        vista.show();
        saveSnapshot(&vista, QStringLiteral("pagos_sin_resultados_parcial_dark"));
        test_support::useTheme(false);
    }

    void fotos_data()
    {
        // The rows pair 799 with 800 to catch the change of layout at the breakpoint, and add 390
        // for a narrow screen. The vista travels as an int and is cast back in fotos().
        QTest::addColumn<bool>("oscuro");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("vista");
        QTest::newRow("light 799 pagados") << false << 799 << int(PagosListadoVista::pagados);
        QTest::newRow("light 800 pagados") << false << 800 << int(PagosListadoVista::pagados);
        QTest::newRow("dark 799 por pagar") << true << 799 << int(PagosListadoVista::porPagar);
        QTest::newRow("dark 800 pagados") << true << 800 << int(PagosListadoVista::pagados);
        QTest::newRow("light 390 por pagar") << false << 390 << int(PagosListadoVista::porPagar);
        QTest::newRow("dark 390 por pagar") << true << 390 << int(PagosListadoVista::porPagar);
    }
    void fotos()
    {
        QFETCH(bool, oscuro);
        QFETCH(int, ancho);
        QFETCH(int, vista);
        test_support::useTheme(oscuro);
        Fixture f(ancho);
        // The payment state has to suit the vista: confirmed payments for "Pagados", drafts for
        // the others.
        const PagosListas l = listas(1, vista == int(PagosListadoVista::pagados) ? "confirmado" : "borrador");
        f.cargar(l, PagosListadoVista(vista));
        f.expandidos.alternar(QStringLiteral("exp:srv-3"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.lista->expedienteCalculando(), 5000);
        // Writes straight to the set, past the list's own click handling, so the list isn't told;
        // the explicit viewport update further down repaints the tick.
        f.seleccion.insert(31);
        // Below 800 in "Pagados" the card puts the paid amount at its right and drops the amounts line.
        const QRect fila = f.lista->visualRect(f.lista->modelo()->index(2, 0));
        const int alto = fila.height();
        QCOMPARE(f.lista->modelo()->fila(2).slot.kind, PagosCompactaSlotKind::gastoDetalle);
        if (vista == int(PagosListadoVista::pagados)) {
            // Loads the same data on the other side of the breakpoint and compares row 2. At 799
            // the card must be lower than at 800, and at 800 higher than at 799, so both
            // directions are checked.
            Fixture otra(ancho == 799 ? 800 : 799);
            otra.cargar(l, PagosListadoVista(vista));
            otra.expandidos.alternar(QStringLiteral("exp:srv-3"));
            QTRY_VERIFY_WITH_TIMEOUT(!otra.lista->expedienteCalculando(), 5000);
            const int altoOtra = otra.lista->visualRect(otra.lista->modelo()->index(2, 0)).height();
            QVERIFY(ancho == 799 ? alto < altoOtra : alto > altoOtra);
        }
        f.lista->viewport()->update();
        QTest::qWait(20);
        // The name ends in the numeric value of the vista, so renumbering PagosListadoVista would
        // rename these snapshots.
        saveSnapshot(f.lista, QStringLiteral("pagos_compacta_%1_%2_%3")
                                  .arg(oscuro ? "dark" : "light")
                                  .arg(ancho)
                                  .arg(vista));
        test_support::useTheme(false);
    }
};

KORVAN_UI_TEST_MAIN(TestPagosCompactaLista)

} // namespace tst_pagos_compacta_lista

#include "tst_pagos_compacta_lista.moc"
