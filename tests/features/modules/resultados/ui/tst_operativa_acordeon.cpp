/*
 * Checks the operating and occasional expense breakdowns of the results screens, from the small
 * text and colour helpers up to whole widgets. Pure helpers and the row header are tested on plain
 * values. The widgets that load expense lines run against a fake HTTP service, through a real API
 * client and catalogue controller bundled in one fixture. Those tests register the answers first,
 * build the widget, wait on the event loop until loading ends, then read back its rows as label
 * and value. Amounts in expected rows go through the same money formatter as the code under test,
 * so a change of currency format does not break them.
 */
#include "features/general/bento/resultados_bento.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/resultados/ui/resultados_desglose_partes.h"
#include "features/modules/resultados/ui/resultados_eventuales_desglose.h"
#include "features/modules/resultados/ui/resultados_operativa_acordeon.h"
#include "fake_service.h"
#include "theme/korvan_theme.h"
#include "theme_test_support.h"

#include <QJsonDocument>
#include <QLabel>
#include <QTest>
#include "test_main.h"

namespace tst_operativa_acordeon {

using namespace test_support;
using namespace resultados_desglose;

// The parse result is dereferenced unchecked, so the text must be a valid decimal literal. Going
// through text keeps amounts such as 145.504 exact, which a double would not.
Decimal d(const char *texto)
{
    return *Decimal::fromString(QString::fromLatin1(texto));
}

// The lambda captures nothing, so the coroutine has no captured state that could die before it
// finishes.
TokenProvider tokenDePrueba()
{
    return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
}

// Used both to register an answer and to count the requests received, so the two cannot drift
// apart. It must match the path the expense client asks for.
QString rutaLineas(qint64 id)
{
    return QStringLiteral("/api/auth/servicios/%1/gastos-recurrentes").arg(id);
}

// The expense lines' client and the catalogue, over the fake service.
struct Fuentes
{
    // The members are built in declaration order: economicos takes repo, so repo has to stay
    // declared before it. The catalogue answer is registered in the body, before any widget can
    // ask for it.
    explicit Fuentes(FakeService &fake)
        : api(fake.baseUrl(), tokenDePrueba(), [] { return QStringLiteral("1"); }),
          repo(std::make_unique<EconomicosApi>(fake.baseUrl(), tokenDePrueba(), [] { return QStringLiteral("1"); })),
          economicos(repo)
    {
        // Concept 5 has a blank specific name, so its lines must show the generic one,
        // "Combustible". Concept 6 has both names and must show the specific one, "Peajes".
        fake.on("GET", QStringLiteral("/api/auth/economicos/"),
                FakeResponse::json(200, R"({"items": [{"id_economico": 5, "especifica": " ", "generica": "Combustible"},
                                                       {"id_economico": 6, "especifica": "Peajes", "generica": "Vías"}]})"));
    }
    // Hands out raw pointers to the members, so this object must outlive each widget built from
    // them and must not be moved meanwhile.
    OperativaLineasFuentes fuentes() { return {&api, &economicos}; }

    GastosEventualesApi api;
    EconomicosRepository repo;
    EconomicosController economicos;
};

// Searches all descendants and returns the first row whose label matches exactly, or nullptr. The
// tests also use the nullptr to assert that a row is not shown.
Fila *fila(QWidget *w, const QString &label)
{
    for (Fila *f : w->findChildren<Fila *>())
        if (f->label() == label)
            return f;
    return nullptr;
}

// Flattens the rows to "label=value" in the order findChildren gives them, so one comparison
// covers which rows exist, their order and their amounts. An empty list means no rows at all.
QStringList filas(QWidget *w)
{
    QStringList out;
    for (Fila *f : w->findChildren<Fila *>())
        out << f->label() + QLatin1Char('=') + f->valor();
    return out;
}

QString dinero(const char *monto)
{
    return resultadosBentoMoney(nullptr, d(monto));
}

// Without a detraction, the mode and amount keep their defaults. With one, the mode is written "
// Empresa ", with spaces and a capital, so a test that expects the detraction row also proves the
// mode is matched despite them.
Servicio servicio(qint64 id, const char *detraccion = nullptr)
{
    Servicio s;
    s.idServicio = id;
    if (detraccion) {
        s.modoDetraccion = QStringLiteral(" Empresa ");
        s.detraccion = d(detraccion);
    }
    return s;
}

// Qt Test runs the private slots in declaration order and feeds each one from the slot of the same
// name ending in _data, if there is one. A new test only has to be declared here and defined
// below. The tests that need a service create their own, so none depends on requests made by
// another.
class TstOperativaAcordeon : public QObject
{
    Q_OBJECT
private slots:
    void labelEconomico_data();
    void labelEconomico();
    void inicial_data();
    void inicial();
    void cabecera();
    void lineasDelServicio();
    void falloYReintento();
    void falloConDetraccion();
    void cambioDeServicioDuranteLaCarga();
    void desgloseUnico();
    void eventualesDesglose();
};

// The rows follow the order of fallback: specific name, generic name, description, then the fixed
// "Gasto". The second row also passes the description "x", to show that a concept's generic name
// wins over it.
void TstOperativaAcordeon::labelEconomico_data()
{
    QTest::addColumn<QString>("especifica");
    QTest::addColumn<QString>("generica");
    QTest::addColumn<bool>("conConcepto");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("label");
    QTest::newRow("específica") << QStringLiteral(" Peajes ") << QStringLiteral("Vías") << true << QString()
                                << QStringLiteral("Peajes");
    QTest::newRow("específica vacía") << QString() << QStringLiteral("Combustible") << true << QStringLiteral("x")
                                      << QStringLiteral("Combustible");
    QTest::newRow("sin concepto") << QString() << QString() << false << QStringLiteral("  Lavado ")
                                  << QStringLiteral("Lavado");
    // Three spaces and not a null string: the description is present but blank, and must still end
    // in "Gasto".
    QTest::newRow("nada") << QString() << QString() << false << QStringLiteral("   ") << QStringLiteral("Gasto");
}

void TstOperativaAcordeon::labelEconomico()
{
    QFETCH(QString, especifica);
    QFETCH(QString, generica);
    QFETCH(bool, conConcepto);
    QFETCH(QString, descripcion);
    QFETCH(QString, label);
    Economico e;
    e.especifica = especifica;
    e.generica = generica;
    // The leading :: is needed because this slot has the same name as the free function and would
    // hide it. A null description in the data stands for no description at all, while a blank one
    // is passed on as it is.
    QCOMPARE(::labelEconomico(conConcepto ? &e : nullptr, descripcion.isNull() ? std::nullopt
                                                                              : std::optional<QString>(descripcion)),
             label);
    // A line's amount: a number, a number in text, else 0.
    QCOMPARE(montoLineaGasto(QJsonValue(QStringLiteral("45.5"))), d("45.5"));
    // Text that is not a number gives zero rather than an error, so one bad amount does not spoil
    // the whole list.
    QCOMPARE(montoLineaGasto(QJsonValue(QStringLiteral("abc"))), Decimal());
    QCOMPARE(montoLineaGasto(QJsonValue(12.25)), d("12.25"));
    QCOMPARE(montoLineaGasto(QJsonValue()), Decimal());
}

void TstOperativaAcordeon::inicial_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("inicial");
    QTest::newRow("blancos y norte") << QStringLiteral("  norte") << QStringLiteral("N");
    QTest::newRow("vacío") << QString() << QStringLiteral("·");
    QTest::newRow("blancos") << QStringLiteral("   ") << QStringLiteral("·");
    // The letter and its combining accent are two code units but one visible character. Taking
    // only the first unit would drop the accent.
    QTest::newRow("acento combinado") << QStringLiteral("e\u0301xito") << QStringLiteral("E\u0301");
    // This character lies outside the basic plane and takes two UTF-16 units, so cutting after the
    // first would leave half a surrogate pair.
    QTest::newRow("emoji") << QStringLiteral("\U0001F69A flota") << QStringLiteral("\U0001F69A");
}

void TstOperativaAcordeon::inicial()
{
    QFETCH(QString, nombre);
    QFETCH(QString, inicial);
    QCOMPARE(inicialEjecutora(nombre), inicial);
}

void TstOperativaAcordeon::cabecera()
{
    ResultadosOperativaAcordeonRow row;
    row.resultado.servicio.idServicio = 42;
    // A blank code counts as missing, so the title falls back to the id. Further down, " S-1 " is
    // trimmed and used.
    row.resultado.servicio.codigo = QStringLiteral("  ");
    row.resultado.ingreso = d("1000");
    row.resultado.utilidadOperativa = d("-50");
    QCOMPARE(row.titulo(), QStringLiteral("Srv. 42"));
    QCOMPARE(row.chipEstado(), QStringLiteral("En curso"));
    QCOMPARE(row.colorEstado(), QColor(0xFFB45309));
    QCOMPARE(row.segundaLinea(), QStringLiteral("—"));
    // -50 of 1000 is -5.0%. The sign is kept in the margin.
    QCOMPARE(row.margenTexto(), QStringLiteral("-5.0%"));
    QCOMPARE(row.colorResultado(), QColor(0xFFB45309));
    row.resultado.servicio.estado = QStringLiteral("confirmado");
    row.resultado.servicio.codigo = QStringLiteral(" S-1 ");
    row.resultado.servicio.clienteNombre = QStringLiteral(" Minera ");
    // With zero income the margin must read 0.0% instead of dividing by zero. A zero result does
    // not take the colour of a loss.
    row.resultado.ingreso = Decimal();
    row.resultado.utilidadOperativa = Decimal();
    QCOMPARE(row.titulo(), QStringLiteral("S-1"));
    QCOMPARE(row.chipEstado(), QStringLiteral("Completo"));
    QCOMPARE(row.segundaLinea(), QStringLiteral("Minera"));
    QCOMPARE(row.margenTexto(), QStringLiteral("0.0%"));
    QCOMPARE(row.colorResultado(), QColor(0xFF10B981));
    // A negative id must also give a valid colour.
    QCOMPARE(colorEjecutora(-9), QColor(0xFFF59E0B));
    QCOMPARE(colorEjecutora(8), QColor(0xFF0EA5E9));
}

// The lines come from the service, named after the catalogue (loaded first when empty).
void TstOperativaAcordeon::lineasDelServicio()
{
    // The service, the sources and the widget are declared in this order so that they are
    // destroyed in reverse: the widget goes before the clients it points to, and those before the
    // server.
    FakeService fake;
    Fuentes f(fake);
    // One line per case: a text amount, a numeric amount, an id the catalogue does not know with
    // an unreadable amount, and an id that is not a whole number with a blank description. The
    // last two fall back to "Lavado" and "Gasto".
    fake.on("GET", rutaLineas(7),
            FakeResponse::json(200, R"({"items": [{"id_economico": 5, "monto": "45.5"},
                                                  {"id_economico": 6, "monto": 100},
                                                  {"id_economico": 99, "descripcion": "Lavado", "monto": "abc"},
                                                  {"id_economico": 12.5, "descripcion": " ", "monto": 0.004}]})"));
    OperativaGastosLineas v(servicio(7), Decimal(), f.fuentes());
    // The answer can only arrive once the event loop runs, so the widget must already report
    // loading straight after construction.
    QVERIFY(v.cargando());
    QTRY_VERIFY(!v.cargando());
    QVERIFY(!v.fallo());
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(v.lineas(), (QList<OperativaGastoLinea>{{QStringLiteral("Combustible"), d("45.5")},
                                                     {QStringLiteral("Peajes"), d("100")},
                                                     {QStringLiteral("Lavado"), Decimal()},
                                                     {QStringLiteral("Gasto"), d("0.004")}}));
    // Lines of half a cent or less are left out but count in the fallback total.
    QCOMPARE(filas(&v), (QStringList{QStringLiteral("Combustible=") + dinero("45.5"), QStringLiteral("Peajes=") + dinero("100"),
                                     QStringLiteral("Total gastos=") + dinero("145.504")}));
    // The same service with a new total: no new request.
    const int pedidas = int(fake.requestsTo("GET", rutaLineas(7)).size());
    // The rows may be rebuilt after this call, so the row is looked up again on each retry and its
    // absence is tolerated until it appears. The given total, 300, now replaces the sum of
    // 145.504.
    v.setServicio(servicio(7), d("300"));
    QTRY_COMPARE(fila(&v, QStringLiteral("Total gastos")) ? fila(&v, QStringLiteral("Total gastos"))->valor() : QString(),
                 dinero("300"));
    QCOMPARE(int(fake.requestsTo("GET", rutaLineas(7)).size()), pedidas);
}

// A failed load says so instead of "Sin asignar"; opening the row again loads again.
void TstOperativaAcordeon::falloYReintento()
{
    FakeService fake;
    Fuentes f(fake);
    // The answers are served in turn: the first request fails, the second succeeds with no lines.
    fake.on("GET", rutaLineas(7), QList<FakeResponse>{FakeResponse::json(500, R"({"detail": "caído"})"),
                                                       FakeResponse::json(200, R"({"items": []})")});
    {
        OperativaGastosLineas v(servicio(7), Decimal(), f.fuentes());
        QTRY_VERIFY(!v.cargando());
        QVERIFY(v.fallo());
        auto *aviso = v.findChild<QLabel *>(QStringLiteral("falloLineas"));
        QVERIFY(aviso);
        QVERIFY(aviso->text().startsWith(QStringLiteral("No se pudieron cargar las líneas de gasto")));
        // The server's own detail text must not reach the user.
        QVERIFY(!aviso->text().contains(QStringLiteral("caído")));
        // Neither "Sin asignar" nor a total may appear, since either would present a failed load
        // as a real zero.
        QCOMPARE(filas(&v), QStringList());
    }
    OperativaGastosLineas otraVez(servicio(7), Decimal(), f.fuentes());
    QTRY_VERIFY(!otraVez.cargando());
    QVERIFY(!otraVez.fallo());
    QVERIFY(!otraVez.findChild<QLabel *>(QStringLiteral("falloLineas")));
    QCOMPARE(filas(&otraVez), QStringList{QStringLiteral("Sin asignar=") + dinero("0")});
    QCOMPARE(fila(&otraVez, QStringLiteral("Sin asignar"))->colorValor(),
             KorvanTheme::of(&otraVez).scheme.onSurfaceVariant);
    // One request for each widget: the failure is not retried by itself, and the second widget
    // does not reuse the first one's outcome.
    QCOMPARE(int(fake.requestsTo("GET", rutaLineas(7)).size()), 2);
}

void TstOperativaAcordeon::falloConDetraccion()
{
    FakeService fake;
    Fuentes f(fake);
    fake.on("GET", rutaLineas(7), FakeResponse::json(503, "{}"));
    // The detraction comes with the service, not with the lines, so it is known even when the load
    // fails. It is shown beside the warning, and the total is 0 + 120 = 120.
    OperativaGastosLineas v(servicio(7, "120"), Decimal(), f.fuentes());
    QTRY_VERIFY(!v.cargando());
    QVERIFY(v.findChild<QLabel *>(QStringLiteral("falloLineas")));
    QCOMPARE(filas(&v), (QStringList{QStringLiteral("Detracción=") + dinero("120"),
                                     QStringLiteral("Total gastos=") + dinero("120")}));
}

// Switched to another service while the first load runs: the late answer is dropped.
void TstOperativaAcordeon::cambioDeServicioDuranteLaCarga()
{
    FakeService fake;
    Fuentes f(fake);
    // The delay keeps this answer pending while service 8 is asked and answered. If it were not
    // dropped, the list would end up as "Peajes" with 70.
    fake.on("GET", rutaLineas(7), FakeResponse::json(200, R"({"items": [{"id_economico": 6, "monto": 70}]})").after(600));
    fake.on("GET", rutaLineas(8), FakeResponse::json(200, R"({"items": [{"id_economico": 5, "monto": 80}]})"));
    OperativaGastosLineas v(servicio(7), Decimal(), f.fuentes());
    // Waits until the server has received the first request, so that the switch happens with it in
    // flight and not before it was sent.
    QTRY_COMPARE(int(fake.requestsTo("GET", rutaLineas(7)).size()), 1);
    v.setServicio(servicio(8), Decimal());
    QTRY_VERIFY(!v.cargando());
    QCOMPARE(v.lineas(), (QList<OperativaGastoLinea>{{QStringLiteral("Combustible"), d("80")}}));
    QTest::qWait(900); // the first answer lands now
    QCOMPARE(v.lineas(), (QList<OperativaGastoLinea>{{QStringLiteral("Combustible"), d("80")}}));
}

void TstOperativaAcordeon::desgloseUnico()
{
    useTheme(false);
    FakeService fake;
    Fuentes f(fake);
    fake.on("GET", rutaLineas(7), FakeResponse::json(200, R"({"items": [{"id_economico": 6, "monto": 1050}]})"));
    RentabilidadViajeResult r;
    r.servicio = servicio(7);
    r.servicio.estadoServicioOperativo = QStringLiteral("completo");
    r.base = d("847.46");
    // Half a cent is treated as nothing, so no IGV row appears. The second part raises it to 0.01,
    // and the row must then be shown.
    r.igv = d("0.005");
    r.ingreso = d("1000");
    r.costoDirecto = d("1050");
    r.utilidadOperativa = d("-50");
    OperativaDesgloseUnico v(r, f.fuentes());
    QVERIFY(!fila(&v, QStringLiteral("IGV")));
    const QColor secundario = KorvanTheme::of(&v).scheme.onSurfaceVariant;
    Fila *total = fila(&v, QStringLiteral("Total"));
    // The total shows the loss of 50 without its sign, while the margin below keeps it as -5.0%.
    QCOMPARE(total->valor(), dinero("50"));
    QCOMPARE(total->colorValor(), secundario);
    Fila *margen = fila(&v, QStringLiteral("Margen"));
    QCOMPARE(margen->valor(), QStringLiteral("-5.0%"));
    QCOMPARE(margen->colorValor(), secundario);
    const QList<PanelBarra *> grupos = v.findChildren<PanelBarra *>();
    // The last group carries the result and takes the loss colour, the same one the row header
    // uses for a negative result.
    QCOMPARE(grupos.last()->color(), QColor(0xFFB45309));
    // The lines are loaded before the snapshots are taken, so the images show the finished rows.
    QTRY_VERIFY(!v.lineas()->cargando());
    QCOMPARE(fila(v.lineas(), QStringLiteral("Total gastos"))->valor(), dinero("1050"));
    v.resize(600, v.sizeHint().height());
    saveSnapshotsInThemes(&v, QStringLiteral("operativa_desglose"), {390, 700}, v.sizeHint().height() + 20);

    // Not complete: the expenses do not subtract, the group says so.
    r.igv = d("0.01");
    r.servicio.estadoServicioOperativo = QStringLiteral("pendiente");
    // The service still answers with one line of 1050, but the scheduled amount of 200 is what the
    // total must show. The "Gastos" row stays at 0, because the direct cost is 0 while the service
    // is pending.
    r.servicio.montoRecurrenteProgramado = d("200");
    r.costoDirecto = Decimal();
    r.utilidadOperativa = r.ingreso;
    OperativaDesgloseUnico enCurso(r, f.fuentes());
    QVERIFY(fila(&enCurso, QStringLiteral("IGV")));
    QCOMPARE(fila(&enCurso, QStringLiteral("Gastos"))->valor(), dinero("0"));
    const QList<QLabel *> titulos = enCurso.findChildren<QLabel *>();
    QVERIFY(std::any_of(titulos.begin(), titulos.end(),
                        [](QLabel *l) { return l->text() == QStringLiteral("Gastos \u00B7 no restan"); }));
    QTRY_VERIFY(!enCurso.lineas()->cargando());
    QCOMPARE(fila(enCurso.lineas(), QStringLiteral("Total gastos"))->valor(), dinero("200"));
}

void TstOperativaAcordeon::eventualesDesglose()
{
    useTheme(false);
    ResultadosEventualesDesgloseDatos datos;
    // In the first group the 0.005 entry is too small to show, which leaves one specific with the
    // same name as its generic and so nothing to unfold. The second group has two real entries, 80
    // + 40 = 120, and can be opened.
    datos.gruposEventuales = {{QStringLiteral("Combustible"), d("300"),
                               {{QStringLiteral("Combustible"), d("300")}, {QStringLiteral("Nada"), d("0.005")}}},
                              {QStringLiteral("Viáticos"), d("120"),
                               {{QStringLiteral("Alimentación"), d("80")}, {QStringLiteral("Hospedaje"), d("40")}}}};
    datos.totalEventuales = d("420");
    // One cent below zero is enough to give the admin card the secondary colour, and it makes the
    // sum 420 - 0.01 = 419.99.
    datos.totalAdministrativos = d("-0.01");
    ResultadosEventualesDesglose v(datos);
    v.resize(600, 600);
    v.show();
    QVERIFY(!v.nota());
    QCOMPARE(v.card(QStringLiteral("admin"))->colorTotal(), KorvanTheme::of(&v).scheme.onSurfaceVariant);
    QCOMPARE(v.card(QStringLiteral("eventuales"))->colorTotal(), KorvanTheme::of(&v).scheme.onSurface);
    QTest::mouseClick(v.card(QStringLiteral("eventuales"))->cabecera(), Qt::LeftButton);
    // The rows are named by their position in the group list, so "ev-0" is "Combustible" and
    // "ev-1" is "Viáticos".
    auto *ev0 = v.findChild<GenericaNivel3 *>(QStringLiteral("ev-0"));
    auto *ev1 = v.findChild<GenericaNivel3 *>(QStringLiteral("ev-1"));
    QVERIFY(ev0 && ev1);
    QVERIFY(!ev0->expandible()); // one specific named like its generic
    QVERIFY(ev1->expandible());
    QTest::mouseClick(ev0->cabecera(), Qt::LeftButton);
    // A click on a row that cannot be expanded must leave no trace in the set of open rows.
    QVERIFY(v.abiertosNivel3().isEmpty());
    QTest::mouseClick(ev1->cabecera(), Qt::LeftButton);
    QVERIFY(fila(ev1, QStringLiteral("Hospedaje")));
    // No admin groups were given, so the opened card must say so instead of staying empty.
    QTest::mouseClick(v.card(QStringLiteral("admin"))->cabecera(), Qt::LeftButton);
    const QList<QLabel *> vacias = v.card(QStringLiteral("admin"))->findChildren<QLabel *>();
    QVERIFY(std::any_of(vacias.begin(), vacias.end(), [](QLabel *l) { return l->text() == QStringLiteral("Sin registros"); }));
    // The result is the sum of the two totals given.
    QCOMPARE(fila(v.resultado(), QStringLiteral("Total"))->valor(), dinero("419.99"));

    // New data keep what was open; the note stands between the cards.
    datos.nota = QStringLiteral("Incluye administración prorrateada según participación en flete del período.");
    datos.totalEventuales = d("500");
    v.setDatos(datos);
    QVERIFY(v.nota());
    QCOMPARE(v.abiertosNivel2(), (QSet<QString>{QStringLiteral("eventuales"), QStringLiteral("admin")}));
    // The row is looked up again rather than through ev1, since setDatos may have replaced the
    // widgets. Its open state has to survive that.
    QVERIFY(v.card(QStringLiteral("eventuales"))->findChild<GenericaNivel3 *>(QStringLiteral("ev-1"))->abierto());
    // Closing a card keeps its open rows for the next time.
    v.toggle2(QStringLiteral("eventuales"));
    QVERIFY(v.abiertosNivel3().contains(QStringLiteral("ev-1")));
    // Opens the card again, so the snapshots include the row that stayed open while it was closed.
    v.toggle2(QStringLiteral("eventuales"));
    QTest::qWait(250); // the opened bodies finish growing
    saveSnapshotsInThemes(&v, QStringLiteral("eventuales_desglose"), {390, 700}, 640);
}

KORVAN_UI_TEST_MAIN(TstOperativaAcordeon)

} // namespace tst_operativa_acordeon

#include "tst_operativa_acordeon.moc"
