/*
 * Checks the view rules of the dossier screen as plain functions first, then a live carousel
 * widget, then the state object behind the configuration dialog. Slots with a _data partner run
 * once per table row, reading the row's columns by name with QFETCH and comparing with QCOMPARE or
 * QTEST. Filter calls return positions in the list they were given, so helpers turn those
 * positions into dossier ids for readable comparisons. The carousel slot is one ordered session:
 * each step starts from the page the previous step left centred.
 */
#include "features/modules/documentos_servicios/domain/documentos_servicios_vista.h"
#include "features/modules/documentos_servicios/forms/documentos_servicios_config_form.h"
#include "features/modules/documentos_servicios/ui/documentos_carrusel_matriz.h"
#include "features/modules/documentos_servicios/ui/documentos_circular_carousel.h"
#include "theme_test_support.h"

#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include "ui_test_main.h"

#include <cmath>

namespace tst_documentos_servicios_vista {

namespace {

using Vista = DocumentosServiciosVista;
using Form = DocumentosServiciosConfigForm;
using Key = std::optional<QString>;

// Empty code and client arguments are not assigned, so the record keeps its own defaults for them.
// The "__sin__" client case in filtradosYOmisiones relies on this: dossier 3 is built without a
// client and must be the one found.
ExpedienteServicioResumen exp(qint64 id, const QString &codigo = {}, const QString &cliente = {},
                              const QStringList &grupos = {}, const QList<EconomicoRutaExpediente> &rutas = {})
{
    ExpedienteServicioResumen e;
    e.idServicio = id;
    if (!codigo.isEmpty())
        e.codigo = codigo;
    if (!cliente.isEmpty())
        e.clienteNombre = cliente;
    e.economicoGrupos = grupos;
    e.economicoRutas = rutas;
    return e;
}

EconomicoRutaExpediente ruta(const QString &g, const QString &gen, const QString &esp)
{
    return {g, gen, esp};
}

// Translates filter positions into ids in the order the filter gave them, so the comparisons check
// the order of the result as well as its content.
QList<qint64> ids(const QList<ExpedienteServicioResumen> &lista, const QList<int> &at)
{
    QList<qint64> out;
    for (int i : at)
        out << lista.at(i).idServicio;
    return out;
}

// A null pointer becomes an absent key, meaning that the level is not filtered, whereas a text
// becomes a present key. The conversion from UTF-8 matters for keys with accents such as
// "v:viático".
Key k(const char *t)
{
    return t ? Key(QString::fromUtf8(t)) : Key();
}

} // namespace

// QtTest finds the private slots through the meta-object, which is why the class needs Q_OBJECT
// and, being declared in a .cpp, the .moc include at the end. Every slot builds its own lists,
// widgets or form, so none depends on another having run.
class TstDocumentosServiciosVista : public QObject
{
    Q_OBJECT
private slots:
    void paginaDelCarrusel_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<double>("diff");
        QTest::addColumn<double>("escala");
        QTest::addColumn<double>("opacidad");
        QTest::addColumn<double>("bajada");
        QTest::addColumn<double>("corrimiento");
        // Serves the rows at a distance of 1.5 pages or more. The expected drop follows a sine of
        // a quarter turn per page: 12 at distance 1, then 12 × 0.7071, about 8.49, at 1.5.
        const double r2 = std::sqrt(2.0) / 2; // sin(3π/4)
        QTest::newRow("compacto centro") << true << 0.0 << 1.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("compacto a 1") << true << 1.0 << 0.86 << 0.75 << 12.0 << 2.0;
        QTest::newRow("compacto a -1.5") << true << -1.5 << 0.84 << 0.625 << 12 * r2 << -3.0;
        // At distance 4, scale, opacity and drop stay at their values for 1.5, while the sideways
        // shift keeps growing: 2 × 4 = 8. Clamping the distance before working out the shift would
        // break this row.
        QTest::newRow("compacto más allá del tope") << true << 4.0 << 0.84 << 0.625 << 12 * r2 << 8.0;
        QTest::newRow("ancho centro") << false << 0.0 << 1.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("ancho a 1") << false << 1.0 << 0.82 << 0.68 << 26.0 << 10.0;
        // The scale has a floor of its own. Opacity goes on linearly from 0.68 to 1 - 0.32 × 1.5 =
        // 0.52, but the scale at the same rate would reach 0.73 and is expected to stop at 0.78.
        QTest::newRow("ancho a 1.5") << false << 1.5 << 0.78 << 0.52 << 26 * r2 << 15.0;
    }
    void paginaDelCarrusel()
    {
        QFETCH(bool, compact);
        QFETCH(double, diff);
        QFETCH(double, escala);
        QFETCH(double, opacidad);
        QFETCH(double, bajada);
        QFETCH(double, corrimiento);
        const DocumentosCarruselPagina p = Vista::pagina(diff, compact);
        QVERIFY(qAbs(p.escala - escala) < 1e-9);
        QVERIFY(qAbs(p.opacidad - opacidad) < 1e-9);
        QVERIFY(qAbs(p.desplazamientoY - bajada) < 1e-9);
        // The margins depend on the compact flag alone, not on the distance from the centre, so
        // one pair of values covers all rows of a mode.
        QCOMPARE(p.margen, compact ? QMarginsF(2, 8, 2, 8) : QMarginsF(10, 14, 10, 14));

        const QSizeF size(300, 420);
        // The sideways shift is checked through the matrix rather than on the page record. For the
        // wide row at distance 1, the centre (150, 210) of a 300 × 420 page must land on (160,
        // 236).
        const QTransform m = documentosMatrizPagina(p, size);
        // The page centre moves by the shift alone: the turn does not move it.
        const QPointF c = m.map(QPointF(150, 210));
        QVERIFY(qAbs(c.x() - (150 + corrimiento)) < 1e-6);
        QVERIFY(qAbs(c.y() - (210 + bajada)) < 1e-6);
        // The centred page must come out as the exact identity, and the slot ends here for it:
        // with no turn, the perspective type and the unequal edges tested below do not apply.
        if (diff == 0) {
            QVERIFY(m.isIdentity());
            return;
        }
        QCOMPARE(m.type(), QTransform::TxProject);
        // A page left of the centre (diff > 0) turns its right edge away:
        // that edge is drawn shorter than the left one.
        const auto alto = [&](double x) { return m.map(QPointF(x, 420)).y() - m.map(QPointF(x, 0)).y(); };
        QCOMPARE(alto(300) < alto(0), diff > 0);
        // Taps are mapped back through the inverse.
        bool invertible = false;
        const QTransform inv = m.inverted(&invertible);
        QVERIFY(invertible);
        // Takes a point near the lower left corner to the screen and back. Without an exact
        // inverse, a tap on a turned page would reach a different spot of its content.
        const QPointF back = inv.map(m.map(QPointF(40, 380)));
        QVERIFY(qAbs(back.x() - 40) < 1e-6 && qAbs(back.y() - 380) < 1e-6);
    }

    void giroDeTarjeta()
    {
        const QSizeF size(320, 440);
        // Close to either end of the turn flip gives no page at all, so a caller has to test the
        // result before dereferencing it. The values 0.25 and 0.75 below lie well inside the turn
        // and are dereferenced directly.
        QVERIFY(!Vista::flip(0.0005));
        QVERIFY(!Vista::flip(0.9995));
        // A quarter turn: the front's right edge is away; past the half the
        // back comes in from the other side, its left edge away.
        const auto alto = [](const QTransform &m, double x) {
            return m.map(QPointF(x, 440)).y() - m.map(QPointF(x, 0)).y();
        };
        const QTransform cuarto = documentosMatrizPagina(*Vista::flip(0.25), size);
        QVERIFY(alto(cuarto, 320) < alto(cuarto, 0));
        const QTransform tres = documentosMatrizPagina(*Vista::flip(0.75), size);
        QVERIFY(alto(tres, 0) < alto(tres, 320));
        // The in-out curve must pass through its midpoint, so the card stands edge-on at half the
        // time, and the out curve must end on 1 so that a movement reaches its target.
        QCOMPARE(Vista::easeInOutCubic(0.5), 0.5);
        QCOMPARE(Vista::easeOutCubic(1), 1.0);
    }

    void ventanaDelIndicador_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("activo");
        QTest::addColumn<int>("inicio");
        QTest::addColumn<int>("fin");
        QTest::addColumn<bool>("antes");
        QTest::addColumn<bool>("despues");
        // The end is exclusive and the window holds at most nine dots. With nine pages or fewer it
        // covers them all, whichever page is active, and neither side shows the mark for further
        // pages.
        QTest::newRow("dos") << 2 << 1 << 0 << 2 << false << false;
        QTest::newRow("nueve") << 9 << 8 << 0 << 9 << false << false;
        QTest::newRow("doce al inicio") << 12 << 4 << 0 << 9 << false << true;
        // The window starts four pages before the active one, kept between 0 and n - 9. For 12
        // pages and active 6 that is 2 to 11; for active 11 the start would be 7 but is held at 3,
        // giving 3 to 12.
        QTest::newRow("doce en medio") << 12 << 6 << 2 << 11 << true << true;
        QTest::newRow("doce al final") << 12 << 11 << 3 << 12 << true << false;
        QTest::newRow("diez mil") << 10000 << 5000 << 4996 << 5005 << true << true;
    }
    void ventanaDelIndicador()
    {
        QFETCH(int, n);
        QFETCH(int, activo);
        const DocumentosIndicadorVentana v = Vista::ventanaIndicador(n, activo);
        // QTEST compares with the column of that name in the current row and names the row when it
        // fails, so the expected columns need no QFETCH.
        QTEST(v.inicio, "inicio");
        QTEST(v.fin, "fin");
        QTEST(v.puntosAntes, "antes");
        QTEST(v.puntosDespues, "despues");
    }

    void rangoDesdeMeses_data()
    {
        QTest::addColumn<std::optional<QStringList>>("meses");
        QTest::addColumn<QDate>("hoy");
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("hasta");
        const QDate hoy(2026, 12, 14);
        // The optional is spelled out because a table value must have exactly the type of its
        // column. The months arrive out of order, yet the range runs from the first day of the
        // earliest to the last day of the latest.
        QTest::newRow("desordenados") << std::optional<QStringList>(QStringList{"2026-03", "2026-01"}) << hoy << "2026-01-01"
                                      << "2026-03-31";
        QTest::newRow("diciembre") << std::optional<QStringList>(QStringList{"2025-12"}) << hoy << "2025-12-01" << "2025-12-31";
        QTest::newRow("febrero bisiesto") << std::optional<QStringList>(QStringList{"2028-02"}) << hoy << "2028-02-01"
                                          << "2028-02-29";
        // Without months the range starts at a fixed 2024-01-01 and ends on the last day of the
        // current month, not on the day itself: 14 December 2026 gives 2026-12-31. An empty list,
        // in the next row, behaves like an absent one.
        QTest::newRow("sin meses") << std::optional<QStringList>() << hoy << "2024-01-01" << "2026-12-31";
        QTest::newRow("lista vacía") << std::optional<QStringList>(QStringList()) << QDate(2026, 2, 3)
                                     << "2024-01-01" << "2026-02-28";
    }
    void rangoDesdeMeses()
    {
        QFETCH(std::optional<QStringList>, meses);
        QFETCH(QDate, hoy);
        const auto r = Vista::rangoDesdeMeses(meses, hoy);
        QTEST(r.first, "desde");
        QTEST(r.second, "hasta");
        // Does not depend on the row. The year is padded to four digits, which keeps dates written
        // this way in chronological order when compared as text.
        QCOMPARE(Vista::ymd(QDate(987, 3, 4)), QStringLiteral("0987-03-04"));
    }

    void firmaDelFiltro()
    {
        DocumentosServiciosFiltros f;
        // Six fields are joined by five bars, and an empty field still keeps its place. Dropping
        // empty ones would let two different filters share a signature.
        QCOMPARE(Vista::kpiFilterSignature(f), QStringLiteral("|||||"));
        f.cliente = QStringLiteral("v:acme");
        f.especifica = QStringLiteral("__sin__");
        f.busqueda = QStringLiteral("  EXP-1 ");
        const QString firma = Vista::kpiFilterSignature(f);
        // The client is the first field, the específica the fifth and the search the sixth. The
        // search goes in trimmed and lower-cased, so "  EXP-1 " and "exp-1" give the same
        // signature and hence the same keys below.
        QCOMPARE(firma, QStringLiteral("v:acme||||__sin__|exp-1"));
        QCOMPARE(Vista::carouselKey(12, firma), QStringLiteral("exp-carousel-12-v:acme||||__sin__|exp-1"));
        QCOMPARE(Vista::cardKey(7, firma), QStringLiteral("exp-card-7-v:acme||||__sin__|exp-1"));
        // The detail key carries the three economic keys instead of the signature. An absent one
        // is written as "null", which keeps it apart from "__sin__", the choice of dossiers that
        // have nothing at that level.
        QCOMPARE(Vista::detailKey(7, QStringLiteral("v:g"), std::nullopt, QStringLiteral("__sin__")),
                 QStringLiteral("exp-detail-7-v:g-null-__sin__"));
    }

    void matchEcoRutas_data()
    {
        QTest::addColumn<QStringList>("grupos");
        QTest::addColumn<bool>("conRutas");
        QTest::addColumn<Key>("grupo");
        QTest::addColumn<Key>("generica");
        QTest::addColumn<bool>("pasa");
        QTest::newRow("sin claves") << QStringList() << false << k(nullptr) << k(nullptr) << true;
        // "__sin__" asks for dossiers without a value at that level, so it passes on an empty list
        // and fails as soon as the list holds a group.
        QTest::newRow("__sin__ sin grupos") << QStringList() << false << k("__sin__") << k(nullptr) << true;
        QTest::newRow("__sin__ con grupos") << QStringList{"Flete"} << false << k("__sin__") << k(nullptr) << false;
        QTest::newRow("lista plana") << QStringList{" FLETE "} << false << k("v:flete") << k(nullptr) << true;
        // The route (Flete, Peaje) holds both keys; the flat lists are not read.
        QTest::newRow("ruta casa ambas") << QStringList() << true << k("v:flete") << k("v:peaje") << true;
        // Both keys occur in the dossier, but in different routes: Flete goes with Peaje, and
        // Viático with Combustible. A match needs one route that holds both, so testing the levels
        // separately would wrongly let this row through.
        QTest::newRow("ruta no cruza") << QStringList{"Flete"} << true << k("v:flete") << k("v:viático") << false;
        QTest::newRow("con rutas, lista ignorada") << QStringList{"Otro"} << true << k("v:otro") << k(nullptr)
                                                   << false;
    }
    void matchEcoRutas()
    {
        QFETCH(QStringList, grupos);
        QFETCH(bool, conRutas);
        QFETCH(Key, grupo);
        QFETCH(Key, generica);
        QList<EconomicoRutaExpediente> rutas;
        if (conRutas)
            rutas = {ruta("Flete", "Peaje", "A"), ruta("Combustible", "Viático", "B")};
        // The específica key stays absent in every row, so the result depends on the group and
        // genérica keys and on whether the dossier has routes.
        QTEST(Vista::matchEcoRutas(exp(1, {}, {}, grupos, rutas), grupo, generica, std::nullopt), "pasa");
    }

    void filtradosYOmisiones()
    {
        QList<ExpedienteServicioResumen> lista{
            exp(1, "EXP-001", "Acme SAC", {"Flete"}),
            exp(2, "EXP-002", "Beta", {}),
            exp(3, {}, {}, {"Peaje"}),
            exp(4, "X-9", "acme sac", {"Flete", "Peaje"}),
        };
        // Set before the search texts are built, since those are taken from the records once. The
        // search for "muni" further down finds dossier 2 through this name.
        lista[1].ejecutoraNombre = QStringLiteral("Municipalidad");
        QStringList textos;
        for (const auto &e : lista)
            textos << Vista::textoBusqueda(e);

        DocumentosServiciosFiltros f;
        QCOMPARE(ids(lista, Vista::filtrados(lista, textos, f)), QList<qint64>({1, 2, 3, 4}));
        // The search ignores case and outer blanks and also covers the economic groups: "peaje" is
        // in no code or client name here, yet dossiers 3 and 4 are found.
        f.busqueda = QStringLiteral("  PEAJE ");
        QCOMPARE(ids(lista, Vista::filtrados(lista, textos, f)), QList<qint64>({3, 4}));
        f.busqueda = QStringLiteral("muni");
        QCOMPARE(ids(lista, Vista::filtrados(lista, textos, f)), QList<qint64>({2}));
        f.busqueda.clear();
        // The key is lower case and matches both "Acme SAC" and "acme sac", that is dossiers 1 and
        // 4. The group key then leaves dossier 4, the one of the two that has Peaje.
        f.cliente = QStringLiteral("v:acme sac");
        f.grupo = QStringLiteral("v:peaje");
        QCOMPARE(ids(lista, Vista::filtrados(lista, textos, f)), QList<qint64>({4}));
        // Each donut counts under every filter but its own.
        QCOMPARE(ids(lista, Vista::filtrados(lista, textos, f, {.cliente = true})), QList<qint64>({3, 4}));
        // Leaving out the group filter brings back dossier 1, since the client filter still holds.
        // In the line above, leaving out the client filter brings back dossier 3 instead.
        QCOMPARE(ids(lista, Vista::filtrados(lista, textos, f, {.grupo = true})), QList<qint64>({1, 4}));
        f.cliente = QStringLiteral("__sin__");
        f.grupo.reset();
        QCOMPARE(ids(lista, Vista::filtrados(lista, textos, f)), QList<qint64>({3}));
        // The load's index answers as the record rules do, for every switch.
        lista[0].economicoRutas = {ruta("Flete", "Peaje", "X")};
        // Built after dossier 1 gets its route, as are the new search texts, so that both ways of
        // filtering see the same data. Reusing the earlier texts would compare two different
        // states of the list.
        const DocumentosServiciosIndice indice = DocumentosServiciosIndice::de(lista);
        QStringList textos2;
        for (const auto &e : lista)
            textos2 << Vista::textoBusqueda(e);
        const QList<DocumentosServiciosFiltros> casos{
            {}, {.cliente = QStringLiteral("v:acme sac")}, {.grupo = QStringLiteral("__sin__")},
            {.grupo = QStringLiteral("v:flete"), .generica = QStringLiteral("v:peaje")},
            {.grupo = QStringLiteral("v:peaje"), .busqueda = QStringLiteral(" X-9 ")},
            {.ejecutora = QStringLiteral("v:municipalidad")}};
        // Six filters under four omissions make 24 comparisons of position lists, order included.
        // The pair Flete and Peaje can match dossier 1 through its route alone, so the route
        // handling of the index is covered too.
        for (const DocumentosServiciosFiltros &c : casos)
            for (const DocumentosServiciosOmitir o :
                 {DocumentosServiciosOmitir{}, DocumentosServiciosOmitir{.cliente = true},
                  DocumentosServiciosOmitir{.grupo = true}, DocumentosServiciosOmitir{.generica = true}})
                QCOMPARE(Vista::filtrados(indice, c, o), Vista::filtrados(lista, textos2, c, o));

        QCOMPARE(Vista::ecoKeysDe(lista[3], Vista::Eco::grupo), QStringList({"v:flete", "v:peaje"}));
        QCOMPARE(Vista::ecoKeysDe(lista[1], Vista::Eco::grupo), QStringList({"__sin__"}));
        // Three spellings of one group must give a single key; otherwise a dossier could count
        // more than once under the same group.
        ExpedienteServicioResumen repetido = exp(9, {}, {}, {"Flete", " flete", "FLETE "});
        QCOMPARE(Vista::ecoKeysDe(repetido, Vista::Eco::grupo), QStringList({"v:flete"}));
    }

    void diezMilExpedientes()
    {
        QList<ExpedienteServicioResumen> lista;
        lista.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            // Spreads the dossiers over 37 clients and 7 groups and leaves every fifth one without
            // groups, so the filters have matches as well as misses to work through.
            auto e = exp(i, QStringLiteral("EXP-%1").arg(i), QStringLiteral("Cliente %1").arg(i % 37),
                         i % 5 ? QStringList{QStringLiteral("Grupo %1").arg(i % 7)} : QStringList());
            if (i % 3 == 0)
                e.economicoRutas = {ruta(QStringLiteral("Grupo %1").arg(i % 7), "Gen", "Esp")};
            lista.append(e);
        }
        // The index is built before the timer starts: it is made once for a loaded list, while the
        // measured passes repeat whenever the filter changes.
        const DocumentosServiciosIndice textos = DocumentosServiciosIndice::de(lista);
        DocumentosServiciosFiltros f;
        f.grupo = QStringLiteral("v:grupo 3");
        // This text begins 11 of the 37 client names, number 1 and numbers 10 to 19, so the passes
        // return real results rather than empty lists.
        f.busqueda = QStringLiteral("cliente 1");
        QElapsedTimer t;
        t.start();
        // One keystroke: the list and the five donuts' own passes.
        qsizetype total = 0;
        total += Vista::filtrados(textos, f).size();
        total += Vista::filtrados(textos, f, {.cliente = true}).size();
        total += Vista::filtrados(textos, f, {.ejecutora = true}).size();
        total += Vista::filtrados(textos, f, {.grupo = true}).size();
        total += Vista::filtrados(textos, f, {.generica = true}).size();
        total += Vista::filtrados(textos, f, {.especifica = true}).size();
        const qint64 ms = t.elapsed();
        qInfo("six filter passes over 10000 dossiers: %lld ms", ms);
        // Summing the sizes uses the result of every pass, and a total above zero shows that the
        // time was not measured on a filter that matches nothing.
        QVERIFY(total > 0);
        QVERIFY2(ms < 200, "far beyond a frame even unoptimised");
    }

    void carrusel_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("compacto") << true;
        QTest::newRow("ancho") << false;
    }
    void carrusel()
    {
        QFETCH(bool, compact);
        QWidget ventana;
        ventana.resize(compact ? 390 : 1000, 600);
        // Counts the calls to the page builder below, which captures it by reference. The last
        // check of the slot uses it to limit how often pages are built.
        int construidas = 0;
        auto *c = new DocumentosCircularCarousel(
            12,
            [&construidas](int i, QWidget *parent) {
                ++construidas;
                auto *l = new QLabel(QStringLiteral("Expediente %1").arg(i + 1), parent);
                l->setAlignment(Qt::AlignCenter);
                l->setAutoFillBackground(true);
                l->setStyleSheet(QStringLiteral("QLabel { background: #0EA5E9; color: white; border-radius: 18px; "
                                                "font: bold 18px; }"));
                return l;
            },
            0, compact, Vista::viewportFraction(ventana.width()), &ventana);
        c->setGeometry(ventana.rect());
        // With no snap time a page change is complete when the call returns, so the index and
        // position can be checked at once, without waiting for an animation.
        c->setSnapDurationMs(0);
        ventana.show();
        QCoreApplication::processEvents();
        // Only the pages near the centre exist.
        QCOMPARE(c->builtPages(), QList<int>({0, 1, 2}));
        QSignalSpy cambios(c, &DocumentosCircularCarousel::pageChanged);
        c->jumpToPage(6);
        // Two pages on either side of the centre are built: page 6 gives 4 to 8, while page 0 gave
        // 0 to 2 because nothing lies before it. Jumping six pages still reports one change, not
        // one per page passed.
        QCOMPARE(c->builtPages(), QList<int>({4, 5, 6, 7, 8}));
        QCOMPARE(cambios.count(), 1);
        // Of the built pages, the centred one is a visible widget and its neighbour is not,
        // although the neighbour already exists.
        QVERIFY(c->pageWidget(6)->isVisible());
        QVERIFY(!c->pageWidget(5)->isVisible());
        test_support::saveSnapshotsInThemes(&ventana, QStringLiteral("documentos_carrusel_%1").arg(compact ? "compacto" : "ancho"), {});

        // A drag of one page width to the left moves one page on; small
        // steps lay the pages out again only every 0.02 page.
        const double paso = c->width() * c->viewportFraction();
        const QPoint inicio = c->rect().center();
        QTest::mousePress(c, Qt::LeftButton, {}, inicio);
        // Read after the press, so that the budget below covers the layouts caused by the moves
        // alone.
        const int antes = c->layouts();
        const int pasos = 40;
        for (int k = 1; k <= pasos; ++k) {
            // The drag covers 0.7 of a page in 40 steps, or 0.0175 of a page per step, which is
            // less than the 0.02 that triggers a layout. The budget is about 35 plus 2, so laying
            // out on every move would exceed it.
            const QPoint aqui = inicio - QPoint(int(std::lround(paso * 0.7 * k / pasos)), 0);
            QMouseEvent mover(QEvent::MouseMove, aqui, c->mapToGlobal(aqui), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(c, &mover);
        }
        QVERIFY2(c->layouts() - antes <= int(0.7 / 0.02) + 2, qPrintable(QString::number(c->layouts() - antes)));
        // The drag began on page 6 and covered 0.7 of a page, so the position should be near 6.7.
        // The range leaves room for the last move that was too small to cause a layout.
        QVERIFY(c->page() > 6.5 && c->page() < 6.8);
        // Releasing past the halfway mark settles on the next page, and the position must then be
        // exactly 7 rather than the 6.7 of the drag.
        QTest::mouseRelease(c, Qt::LeftButton, {}, inicio - QPoint(int(paso * 0.7), 0));
        QCOMPARE(c->currentIndex(), 7);
        QCOMPARE(c->page(), 7.0);
        QCOMPARE(cambios.last().first().toInt(), 7);

        // The wheel and the arrows page; a tap on a side page asks for it.
        QWheelEvent rueda(QPointF(inicio), c->mapToGlobal(QPointF(inicio)), {}, QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // An angle of -120 is one ordinary wheel notch towards the user and moves one page on,
        // from 7 to 8. The left arrow then brings it back to 7, which the tap test below starts
        // from.
        QCoreApplication::sendEvent(c, &rueda);
        QCOMPARE(c->currentIndex(), 8);
        QTest::keyClick(c, Qt::Key_Left);
        QCOMPARE(c->currentIndex(), 7);
        QSignalSpy toques(c, &DocumentosCircularCarousel::pageTapped);
        const QRect lado = c->pageWidget(8)->geometry();
        // The x is held three pixels inside the carousel, because the centre of the side page may
        // lie beyond its right edge, where a click could not land.
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(std::min(lado.center().x(), c->width() - 3), lado.center().y()));
        // Wide, the turned neighbours stand beyond the edges: nothing is tapped there.
        QCOMPARE(toques.count(), compact ? 1 : 0);
        if (compact)
            QCOMPARE(toques.first().first().toInt(), 8);

        // Swiping off: dragging and the wheel do nothing, a programmatic move still pages.
        c->setSwipeEnabled(false);
        QTest::mousePress(c, Qt::LeftButton, {}, inicio);
        QTest::mouseMove(c, inicio - QPoint(int(paso), 0));
        QTest::mouseRelease(c, Qt::LeftButton, {}, inicio - QPoint(int(paso), 0));
        // Still 7 after a drag of a full page, which would otherwise have moved on to 8. It also
        // shows that the earlier tap on page 8 was merely reported by the signal and did not turn
        // the page.
        QCOMPARE(c->currentIndex(), 7);
        c->animateToPage(3);
        QCOMPARE(c->currentIndex(), 3);
        // A narrower fraction keeps the centred card.
        c->setViewportFraction(0.70);
        QCOMPARE(c->currentIndex(), 3);
        // The centre went through 0, 6, 7, 8, 7 and 3. Building the whole neighbourhood again at
        // each stop would take 3 + 5 × 5 = 28 calls, so staying below 20 means that built pages
        // are reused.
        QVERIFY(construidas < 20);
    }

    // The configuration dialog's state, without widgets.

    void reordenarGrupos_data()
    {
        QTest::addColumn<QStringList>("inicial");
        QTest::addColumn<int>("viejo");
        QTest::addColumn<int>("nuevo");
        QTest::addColumn<QStringList>("final");
        // Indices count groups, not entries: adjuntos is 0, cpe_venta 1 and pagos 2. The field
        // adjuntos.otro stands apart from its group on purpose, and a real move must gather it
        // behind adjuntos.
        const QStringList base{"adjuntos", "adjuntos.ticket_peso", "cpe_venta", "adjuntos.otro", "pagos"};
        QTest::newRow("operativos bajo pagos")
            << base << 0 << 2 << QStringList{"cpe_venta", "pagos", "adjuntos", "adjuntos.ticket_peso", "adjuntos.otro"};
        QTest::newRow("pagos primero")
            << base << 2 << 0 << QStringList{"pagos", "adjuntos", "adjuntos.ticket_peso", "adjuntos.otro", "cpe_venta"};
        // A move to the same place leaves the list exactly as it was, with adjuntos.otro still
        // apart. The two rows below do the same for an index past the last group and for a
        // negative one.
        QTest::newRow("mismo sitio") << base << 1 << 1 << base;
        QTest::newRow("fuera de la lista") << base << 0 << 3 << base;
        QTest::newRow("negativo") << base << -1 << 0 << base;
    }
    void reordenarGrupos()
    {
        QFETCH(QStringList, inicial);
        QFETCH(int, viejo);
        QFETCH(int, nuevo);
        Form form(false, false, {}, {}, inicial);
        form.reordenarGrupos(viejo, nuevo);
        QTEST(form.seleccion(), "final");
    }

    void reordenarCampos()
    {
        Form form(false, false, {}, {},
                  {"cpe_venta", "adjuntos", "adjuntos.guia_remitente", "adjuntos.ticket_peso", "adjuntos.otro"});
        // Positions count the active fields inside the group, so 2 is adjuntos.otro, which moves
        // to the front. The entry of the group itself and cpe_venta keep their places.
        form.reordenarCampo("adjuntos", 2, 0);
        QCOMPARE(form.seleccion(), QStringList({"cpe_venta", "adjuntos", "adjuntos.otro", "adjuntos.guia_remitente",
                                                "adjuntos.ticket_peso"}));
        // With three fields the valid positions are 0 to 2, so this move is ignored. Had it been
        // applied, the title checked two lines down would no longer be the first.
        form.reordenarCampo("adjuntos", 0, 3);
        QCOMPARE(form.camposActivosOrdenados("adjuntos").size(), 3);
        QCOMPARE(form.camposActivosOrdenados("adjuntos").first().second, QStringLiteral("Otros"));
    }

    void activarYQuitar()
    {
        // Unknown keys are dropped when the form is built, and adjuntos is put in although it was
        // not given: the selection is expected to contain that group even when nothing else is
        // left.
        Form form(false, false, {}, {}, {"zzz", "nada.otro"});
        QCOMPARE(form.seleccion(), QStringList({"adjuntos"}));
        QSignalSpy cambios(&form, &Form::changed);
        form.activarCampo("adjuntos.otro", "adjuntos");
        form.activarTodoNivel("cpe_venta");
        // Activating a whole level keeps the fields that are already on where they stand and
        // appends the missing ones at the end. So adjuntos.otro stays second and is not repeated,
        // while the others come after cpe_venta.
        form.activarTodoNivel("adjuntos");
        QCOMPARE(form.seleccion(),
                 QStringList({"adjuntos", "adjuntos.otro", "cpe_venta", "adjuntos.guia_remitente",
                              "adjuntos.guia_transportista", "adjuntos.ticket_peso",
                              "adjuntos.constancia_pesos_medidas"}));
        // Switching the level off removes its fields but keeps the group. For cpe_venta, which has
        // no fields here, the same call three lines further on removes the group itself.
        form.desactivarTodoNivel("adjuntos");
        QCOMPARE(form.seleccion(), QStringList({"adjuntos", "cpe_venta"}));
        form.quitarGrupo("adjuntos");
        form.desactivarTodoNivel("cpe_venta");
        QCOMPARE(form.seleccion(), QStringList({"adjuntos"}));
        QVERIFY(form.grupoActivo("adjuntos"));
        // Six calls ran since the spy was created, but asking to remove adjuntos changed nothing,
        // so five signals are expected. A call without effect must not announce a change.
        QCOMPARE(cambios.count(), 5);
        QCOMPARE(Form::nivelDe("detracciones")->tituloActivar(), QStringLiteral("Constancia de depósito"));
        QCOMPARE(Form::nivelDe("cpe_venta")->tituloActivar(), QStringLiteral("Factura / CPE venta"));
    }

    void interruptoresAcoplados_data()
    {
        QTest::addColumn<bool>("cabecera");
        QTest::addColumn<bool>("nombre");
        QTest::addColumn<int>("accion"); // 0: cabecera off, 1: cabecera on, 2: nombre off, 3: nombre on
        QTest::addColumn<bool>("cabeceraFinal");
        QTest::addColumn<bool>("nombreFinal");
        // The two switches are coupled so that the document name is not on without the header:
        // turning the name on brings the header with it, and turning the header off takes the name
        // along. The other two changes affect one switch.
        QTest::newRow("nombre enciende ambos") << false << false << 3 << true << true;
        QTest::newRow("nombre apaga solo él") << true << true << 2 << true << false;
        QTest::newRow("cabecera apaga ambos") << true << true << 0 << false << false;
        QTest::newRow("cabecera enciende sola") << false << false << 1 << true << false;
    }
    void interruptoresAcoplados()
    {
        QFETCH(bool, cabecera);
        QFETCH(bool, nombre);
        QFETCH(int, accion);
        Form form(cabecera, nombre, {}, {}, {});
        // Decodes the action column: values below 2 act on the header and the rest on the name,
        // and the odd value of each pair switches on.
        if (accion < 2)
            form.setPdfConCabecera(accion == 1);
        else
            form.setPdfConNombreDocumento(accion == 3);
        QTEST(form.pdfConCabecera(), "cabeceraFinal");
        QTEST(form.pdfConNombreDocumento(), "nombreFinal");
        QTEST(form.resultado().pdfConCabecera, "cabeceraFinal");
    }

    void insertarToken_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("inicio");
        QTest::addColumn<int>("fin");
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<int>("cursor");
        // The cursor ends right after the token, at the start of the selection plus the 9
        // characters of "{cliente}": 0 + 9 here.
        QTest::newRow("cursor al inicio") << "{codigo}" << 0 << 0 << "{cliente}{codigo}" << 9;
        QTest::newRow("todo seleccionado") << "{codigo}" << 0 << 8 << "{cliente}" << 9;
        // The ends may come in either order, as when selecting backwards. Positions 2 to 10 are
        // replaced and the cursor lands on 2 + 9 = 11. In the next row, -1 means no cursor: the
        // token goes to the end, 9 + 9 = 18.
        QTest::newRow("selección invertida") << "ab{codigo}" << 10 << 2 << "ab{cliente}" << 11;
        QTest::newRow("sin cursor") << "{codigo}_" << -1 << -1 << "{codigo}_{cliente}" << 18;
    }
    void insertarToken()
    {
        QFETCH(QString, texto);
        QFETCH(int, inicio);
        QFETCH(int, fin);
        Form form(false, false, texto, {}, {});
        form.setSeleccionTexto(inicio, fin);
        form.insertarToken(QStringLiteral("{cliente}"));
        QTEST(form.plantilla(), "resultado");
        QTEST(form.selInicio(), "cursor");
        // Insertion must leave a bare cursor and no selection; otherwise the next token inserted
        // would replace part of the text.
        QCOMPARE(form.selFin(), form.selInicio());
    }

    void plantillaYVistaPrevia()
    {
        // A template of blanks is replaced by "{codigo}" when the form is built, so the preview
        // shows the name of a usable file.
        Form form(false, false, QStringLiteral("   "), {{"codigo", "EXP-7"}, {"empresa", ""}}, {});
        QCOMPARE(form.plantilla(), QStringLiteral("{codigo}"));
        QCOMPARE(form.preview(), QStringLiteral("EXP-7.pdf"));
        // Clearing the text later is covered as well: the result to be saved falls back to
        // "{codigo}", so a blank template does not leave the form.
        form.setPlantilla(QStringLiteral(" "), 1, 1);
        QCOMPARE(form.resultado().plantillaNombre, QStringLiteral("{codigo}"));
        form.setPlantilla(QStringLiteral("{empresa}"), 9, 9);
        // The company was empty in the preview values and is supplied here after the template was
        // set, so the preview must use the current value. The blank in the name becomes an
        // underscore in the file name.
        form.setEmpresaPreview(QStringLiteral("Transportes Sur"));
        QCOMPARE(form.preview(), QStringLiteral("Transportes_Sur.pdf"));
    }
};

KORVAN_UI_TEST_MAIN(TstDocumentosServiciosVista)

} // namespace tst_documentos_servicios_vista

#include "tst_documentos_servicios_vista.moc"
