/*
 * Checks the list of financial incomes without any window: which rows a search and the filters
 * leave, what the two donut cards count, how amounts are summed and what the action button offers.
 * The ingreso helper makes the records, and Lista indexes them with the search rules of
 * IngresosListado and holds the screen state beside them. A test changes that state and asks for a
 * new listing, so filters, search text and ticks reach the result only through estado.
 */
#include "core/formatting/app_format.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_listado.h"

#include <QTest>
#include "test_main.h"

namespace tst_ingresos_listado {

namespace {

Cobro ingreso(qint64 id, const char *estado, const char *monto = "10", const char *moneda = "PEN",
              const char *generica = "", const char *metodo = "transferencia")
{
    // The amount is dereferenced straight from parseMonto, so a test must pass text that parses.
    // An empty generica leaves the field as a new Cobro has it.
    Cobro c;
    c.idCobro = id;
    c.estado = QString::fromUtf8(estado);
    c.monto = *parseMonto(QString::fromUtf8(monto));
    c.moneda = QString::fromUtf8(moneda);
    c.metodo = QString::fromUtf8(metodo);
    if (*generica)
        c.economicoGenerica = QString::fromUtf8(generica);
    return c;
}

// Keeps the index and the state together, because a listing is made from both. listado() builds a
// new one on every call, so a change to estado shows in the next call and nothing has to be
// refreshed.
struct Lista
{
    explicit Lista(QList<Cobro> cobros) : indice(IngresosListado::reglasBusqueda()) { indice.setItems(std::move(cobros)); }
    IngresosListado listado() const { return IngresosListado(indice, estado); }
    RecordSearchIndex<Cobro> indice;
    IngresosListadoEstado estado;
};

QList<qint64> ids(const QList<Cobro> &cobros)
{
    QList<qint64> out;
    for (const Cobro &c : cobros)
        out << c.idCobro;
    return out;
}

// A colour that can be told apart in the cards: with a filter on, the last segment must carry it.
constexpr facets::Argb kGris = 0x80808080;

} // namespace

class TstIngresosListado : public QObject
{
    Q_OBJECT
private slots:
    void busqueda_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("filtroConfirmado");
        QTest::addColumn<QList<qint64>>("mostrados");
        // Income 42 is a draft, yet it is shown with the confirmed filter on, since a search by id
        // goes past the filters. The words "transf" do not, so there the same filter leaves only
        // 43.
        QTest::newRow("id ignora los filtros") << "ID: 42" << true << QList<qint64>{42};
        QTest::newRow("id inexistente") << "id 7" << false << QList<qint64>{};
        // The amount is matched by value and not by its text: "1500.0" finds the income made from
        // "1500".
        QTest::newRow("monto con dos decimales") << "1500.0" << false << QList<qint64>{42};
        QTest::newRow("método") << "transf" << false << QList<qint64>{42, 43};
        QTest::newRow("método y filtro confirmado") << "transf" << true << QList<qint64>{43};
        QTest::newRow("referencia en minúsculas") << "op-9" << false << QList<qint64>{44};
    }
    void busqueda()
    {
        QFETCH(QString, texto);
        QFETCH(bool, filtroConfirmado);
        QFETCH(QList<qint64>, mostrados);
        QList<Cobro> cobros{ingreso(42, "borrador", "1500"), ingreso(43, "confirmado", "20"),
                            ingreso(44, "borrador", "5", "PEN", "", "deposito")};
        cobros[2].referencia = QStringLiteral("OP-9");
        Lista l(cobros);
        l.estado.busqueda = texto;
        if (filtroConfirmado)
            l.estado.kpiOperacion = QStringLiteral("confirmado");
        QCOMPARE(ids(l.listado().filtrados()), mostrados);
    }

    void operacion_data()
    {
        QTest::addColumn<int>("borradores");
        QTest::addColumn<int>("confirmados");
        QTest::addColumn<int>("anulados");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<int>("pct");
        QTest::addColumn<int>("segmentos");
        // On a tie the draft state leads: 3 of 6 gives 50.
        QTest::newRow("3 y 3") << 3 << 3 << 0 << "" << "Borrador" << 50 << 2;
        // Voided incomes stay out of the share: 3 confirmed over 1 + 3 gives 75, where counting
        // the voided one would give 60.
        QTest::newRow("1 y 3") << 1 << 3 << 1 << "" << "Confirmado" << 75 << 2;
        QTest::newRow("solo anulados") << 0 << 0 << 2 << "" << "Borrador" << 0 << 0;
        // The filtered state takes the lead even when it is the smaller one: 1 of 4 gives 25.
        QTest::newRow("filtro borrador") << 1 << 3 << 0 << "borrador" << "Borrador" << 25 << 2;
    }
    void operacion()
    {
        QFETCH(int, borradores);
        QFETCH(int, confirmados);
        QFETCH(int, anulados);
        QFETCH(QString, filtro);
        QFETCH(QString, valor);
        QFETCH(int, pct);
        QFETCH(int, segmentos);
        QList<Cobro> cobros;
        qint64 id = 1;
        // The spaces and the capital letter check that the state is normalised before it is
        // counted and filtered.
        for (int i = 0; i < borradores; ++i)
            cobros << ingreso(id++, " Borrador ");
        for (int i = 0; i < confirmados; ++i)
            cobros << ingreso(id++, "confirmado");
        for (int i = 0; i < anulados; ++i)
            cobros << ingreso(id++, "anulado");
        Lista l(cobros);
        if (!filtro.isEmpty())
            l.estado.kpiOperacion = filtro;
        const facets::FacetCard card = l.listado().cardOperacion(kGris);
        QCOMPARE(card.leader->label, valor);
        QCOMPARE(card.leader->share, pct);
        // With nothing to count the card may have no segments, and that is read here as zero of
        // them.
        QCOMPARE(card.segments.value_or(QList<facets::Segment>()).size(), segmentos);
        if (!filtro.isEmpty())
            QCOMPARE(card.segments->last().color, kGris);
        // A voided income shows only with no state filter.
        QCOMPARE(l.listado().filtrados().size(), filtro.isEmpty() ? cobros.size() : borradores);
    }

    void genericas()
    {
        // The first two differ only in case and outer spaces and must join in one group, labelled
        // "Capital" and keyed gen:capital. The third has no generica.
        QList<Cobro> cobros{ingreso(1, "borrador", "1", "PEN", "  Capital "), ingreso(2, "borrador", "1", "PEN", "capital"),
                            ingreso(3, "borrador", "1", "PEN", "")};
        for (int i = 0; i < 13; ++i)
            cobros << ingreso(10 + i, "borrador", "1", "PEN", QByteArray("G").append(char('a' + i)).constData());
        Lista l(cobros);
        const facets::FacetCard card = l.listado().cardGenerica(kGris);
        QCOMPARE(card.leader->label, QStringLiteral("Capital"));
        // There are 14 distinct genericas, Capital and Ga to Gm, but the menu stops at 13 entries,
        // the first being the one for everything.
        QCOMPARE(card.menu.size(), 13);
        QCOMPARE(card.menu.first().value, QVariant(QStringLiteral("__todos_generica_ing__")));
        QCOMPARE(card.segments->size(), 4);
        l.estado.kpiGenericaKey = QStringLiteral("gen:capital");
        QCOMPARE(ids(l.listado().filtrados()), (QList<qint64>{1, 2}));
        const facets::FacetCard filtrada = l.listado().cardGenerica(kGris);
        QCOMPARE(filtrada.leader->label, QStringLiteral("Capital"));
        // With a filter on, the ring has just two parts, the chosen group and the rest. The count
        // stays at 15: 16 incomes less the one without generica.
        QCOMPARE(filtrada.segments->size(), 2);
        // The donuts count the searched list before the filters.
        QCOMPARE(filtrada.n, 15);
    }

    void montosYFab()
    {
        Lista l({ingreso(1, "borrador", "100"), ingreso(2, "borrador", "50", " "), ingreso(3, "borrador", "20", "USD"),
                 ingreso(4, "confirmado", "5")});
        // A blank currency counts as PEN, so 100 + 50 + 5 gives 155, and the 20 in USD is kept as
        // a separate sum.
        QCOMPARE(IngresosListado::sumaMontos(l.listado().filtrados()),
                 formatAppCurrency(*parseMonto(u"155"), QStringLiteral("PEN")) + QStringLiteral(" · ")
                     + formatAppCurrency(*parseMonto(u"20"), QStringLiteral("USD")));
        QCOMPARE(IngresosListado::sumaMontos({}), QStringLiteral("—"));
        QCOMPARE(l.listado().fab().etiqueta, QStringLiteral("Registrar ingreso"));
        // Income 4 is confirmed and does not count as a draft to edit, so the button acts on
        // income 1 alone. With 1 and 3, both drafts, it can only warn.
        l.estado.seleccionados = {1, 4};
        IngresosFab fab = l.listado().fab();
        QCOMPARE(fab.etiqueta, QStringLiteral("Editar ingreso"));
        QCOMPARE(fab.borrador->idCobro, 1);
        l.estado.seleccionados = {1, 3};
        fab = l.listado().fab();
        QCOMPARE(fab.etiqueta, QStringLiteral("Editar ingresos (2)"));
        QCOMPARE(int(fab.accion), int(IngresosFab::Accion::avisoVarios));
        QCOMPARE(fab.aviso, QStringLiteral("Selecciona un solo ingreso en borrador para confirmar."));
        // Only the ticked drafts still shown count.
        l.estado.busqueda = QStringLiteral("id 1");
        QCOMPARE(l.listado().fab().etiqueta, QStringLiteral("Editar ingreso"));
    }
};

KORVAN_TEST_MAIN(TstIngresosListado)

} // namespace tst_ingresos_listado

#include "tst_ingresos_listado.moc"
