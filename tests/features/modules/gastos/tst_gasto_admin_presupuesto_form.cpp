/*
 * Tests the state behind the yearly budget form for administrative recurring expenses, without a
 * window or a service. A small catalogue and hand-built lines go in through setCatalogo() and the
 * load calls; the tests then switch concepts, type amounts and toggle months, and read back the
 * selection, the field text and the result of prepararGuardado(). Two tables write their input as
 * comma-separated steps that the test body replays on a fresh form, so the order of the steps is
 * part of the case. Today's date is passed in as an argument, which keeps the month rules
 * independent of the machine's clock.
 */
#include "features/modules/gastos/forms/gasto_admin_presupuesto_form.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_gasto_admin_presupuesto_form {

namespace {

// An administrative recurring expense concept; `programado` < 0 is none.
Economico concepto(qint64 id, const QString &grupo, const QString &generica, double programado = -1, bool activo = true)
{
    // A programmed amount of 0 and a missing one are different cases: the default -1 leaves
    // montoProgramado unset, while 0 stores a real zero. catalogo() changes ambito or activo to
    // get a concept that the form filters out.
    Economico e;
    e.idEconomico = id;
    e.transaccion = QStringLiteral("Gasto");
    e.frecuencia = QStringLiteral("recurrente");
    e.ambito = QStringLiteral("administrativo");
    e.grupo = grupo;
    e.generica = generica;
    e.esActivo = activo;
    if (programado >= 0)
        e.montoProgramado = programado;
    return e;
}

GastoAdminPresupuestoLinea linea(qint64 idEconomico, const QString &monto, const QList<int> &meses)
{
    GastoAdminPresupuestoLinea l;
    l.idLinea = idEconomico * 10;
    l.idEconomico = idEconomico;
    l.monto = Decimal::fromString(monto).value();
    l.anio = 2026;
    l.meses = meses;
    return l;
}

Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text)).value();
}

// Oficina: Alquiler (1500), Luz (0); Personal: Seguro (none); a blank group; an inactive concept.
QList<Economico> catalogo()
{
    // Differs from the offered concepts in ambito, so its absence from the form's list shows that
    // filter at work.
    Economico operativo = concepto(9, "Oficina", "Operativo", 10);
    operativo.ambito = QStringLiteral("operativo");
    // Luz is given before Alquiler, so the expected order 1, 2, 3, 4 cannot come from the input
    // order. The spaces around "Personal" have to be trimmed for its classifier to match.
    return {concepto(2, "Oficina", "Luz", 0),        concepto(1, "Oficina", "Alquiler", 1500),
            concepto(3, " Personal ", "Seguro"),     concepto(4, "  ", "Varios", 20),
            concepto(5, "Oficina", "Agua", 30, false), operativo};
}

const QDate kMarzo2026(2026, 3, 15);

} // namespace

// QtTest runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Forms are local to each test, so no state passes from one to the next.
class TstGastoAdminPresupuestoForm : public QObject
{
    Q_OBJECT
private slots:
    void amountTexts_data();
    void amountTexts();
    void catalogueAndClassifiers();
    void switchAndFields_data();
    void switchAndFields();
    void monthEditability_data();
    void monthEditability();
    void loads();
    void save_data();
    void save();
};

void TstGastoAdminPresupuestoForm::amountTexts_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("leido"); // "" none
    // The comma is read by its context: followed by a point it groups thousands, so "1,250.5" is
    // 1250.5; alone with two digits after it, it is the decimal sign, so "179,49" is 179.49.
    QTest::newRow("grouped thousands") << "1,250.5" << "1250.5000";
    QTest::newRow("plain") << " 80 " << "80.0000";
    QTest::newRow("decimal comma") << "179,49" << "179.4900";
    QTest::newRow("not a number") << "abc" << "";
    QTest::newRow("blank") << "  " << "";
}

void TstGastoAdminPresupuestoForm::amountTexts()
{
    QFETCH(QString, texto);
    QFETCH(QString, leido);
    const std::optional<Decimal> d = ConceptoMontoCampos::parseMontoTexto(texto);
    // A failed parse becomes a null QString, which compares equal to the empty text in the table.
    QCOMPARE(d ? d->toString(4) : QString(), leido);
    QCOMPARE(ConceptoMontoCampos::textoDeMonto(dec("1500")), QStringLiteral("1500.00"));
    // A default Decimal is written as empty text, not as "0.00", so a concept without an amount
    // shows a blank field.
    QCOMPARE(ConceptoMontoCampos::textoDeMonto(Decimal()), QString());
}

void TstGastoAdminPresupuestoForm::catalogueAndClassifiers()
{
    GastoAdminPresupuestoForm f({}, 2026);
    f.setCatalogo(catalogo(), false);
    QList<qint64> ids;
    for (const Economico &e : f.catalogo())
        ids << e.idEconomico;
    // Active administrative recurring concepts by folded name.
    QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4}));
    // Blank groups share one entry, placed after the named ones. The first entry is selected
    // without a call to elegirClasificador().
    QCOMPARE(f.clasificadores(), (QStringList{"Oficina", "Personal", "— Sin clasificador"}));
    QCOMPARE(f.clasificadorSel(), std::optional<QString>("Oficina"));
    QCOMPARE(f.filtradosPorClasificador().size(), 2);
    QVERIFY(!f.primeraFilaActiva());
    f.elegirClasificador(QStringLiteral("Personal"));
    QCOMPARE(f.filtradosPorClasificador().first().idEconomico, 3);
    // A classifier no longer offered falls back to the first.
    f.elegirClasificador(QStringLiteral("Viajes"));
    QCOMPARE(f.clasificadorSel(), std::optional<QString>("Oficina"));
    // Position 1 is Luz, id 2. Alquiler stands above it in the same classifier but is off, so the
    // first active row is 2.
    f.activar(f.catalogo().at(1), true);
    QCOMPARE(f.primeraFilaActiva(), std::optional<qint64>(2));

    // One classifier only: every concept listed.
    GastoAdminPresupuestoForm uno({}, 2026);
    uno.setCatalogo({concepto(1, "Oficina", "Alquiler"), concepto(2, "Oficina", "Luz")}, false);
    QCOMPARE(uno.clasificadores().size(), 1);
    QCOMPARE(uno.filtradosPorClasificador().size(), 2);
}

void TstGastoAdminPresupuestoForm::switchAndFields_data()
{
    QTest::addColumn<QString>("pasos");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("guardado"); // "" none
    // Concept 1 (programmed 1500) throughout; steps: on, off, type:<text>, focus, blur, draw.
    QTest::newRow("on: the programmed amount") << "on,draw" << "1500.00" << "1500.0000";
    // 900 is stored while the concept is on; switching off drops it, and the draw after the blur
    // rewrites the field from the programmed 1500.
    QTest::newRow("off: the amount goes, the field shows the programmed one again")
        << "on,draw,focus,type:900,blur,off,draw" << "1500.00" << "";
    // Drawing leaves a focused field alone, so 900 stays visible although nothing is stored any
    // more.
    QTest::newRow("off while focused keeps the typed text") << "on,draw,focus,type:900,off,draw" << "900" << "";
    // Switching on reads the field: the 700 typed while off wins over the earlier 900 and the
    // programmed 1500, and the last draw formats it as 700.00.
    QTest::newRow("on again takes the field's amount") << "on,draw,focus,type:900,blur,off,focus,type:700,on,blur,draw"
                                                       << "700.00" << "700.0000";
    QTest::newRow("typing while off stores nothing and is undone") << "draw,focus,type:800,blur,draw" << "1500.00" << "";
    QTest::newRow("typed while off, then switched on: taken") << "draw,focus,type:800,on,blur,draw" << "800.00"
                                                               << "800.0000";
    // An emptied field is not refilled with 1500.00 while the concept is on, yet montoEfectivo()
    // still falls back to the programmed 1500.
    QTest::newRow("cleared while on: no amount kept") << "on,draw,focus,type:,blur,draw" << "" << "";
}

void TstGastoAdminPresupuestoForm::switchAndFields()
{
    QFETCH(QString, pasos);
    QFETCH(QString, campo);
    QFETCH(QString, guardado);
    GastoAdminPresupuestoForm f({}, 2026);
    f.setCatalogo(catalogo(), false);
    const Economico alquiler = f.catalogo().first();
    // Steps are split at commas, so a typed amount cannot contain one here. "type:" with nothing
    // after it passes an empty text, which clears the field.
    for (const QString &paso : pasos.split(u',')) {
        if (paso == "on" || paso == "off")
            f.activar(alquiler, paso == "on");
        else if (paso == "focus")
            f.setFoco(alquiler.idEconomico);
        else if (paso == "blur")
            f.setFoco(std::nullopt);
        else if (paso == "draw")
            f.prepararCampoParaFila(alquiler);
        else if (paso.startsWith("type:"))
            f.onMontoFieldChanged(alquiler, paso.mid(5));
    }
    QCOMPARE(f.textoCampo(alquiler), campo);
    const std::optional<Decimal> m = f.montoGuardado(alquiler.idEconomico);
    QCOMPARE(m ? m->toString(4) : QString(), guardado);
    // An active concept without an amount of its own is saved with its programmed one.
    if (f.activo(alquiler.idEconomico))
        QCOMPARE(f.montoEfectivo(alquiler), m ? *m : dec("1500"));
}

void TstGastoAdminPresupuestoForm::monthEditability_data()
{
    QTest::addColumn<int>("anio");
    QTest::addColumn<int>("mes");
    QTest::addColumn<bool>("editable");
    QTest::newRow("this year, January") << 2026 << 1 << false;
    QTest::newRow("this year, February") << 2026 << 2 << false;
    // The current month can still be changed; the closed months end with the one before it.
    QTest::newRow("this year, this month") << 2026 << 3 << true;
    QTest::newRow("this year, December") << 2026 << 12 << true;
    QTest::newRow("next year, January") << 2027 << 1 << true;
    QTest::newRow("last year, December") << 2025 << 12 << false;
}

void TstGastoAdminPresupuestoForm::monthEditability()
{
    QFETCH(int, anio);
    QFETCH(int, mes);
    QFETCH(bool, editable);
    // The line says 2026 even when the form is for 2025 or 2027, so the rows show that the form's
    // own year decides what may change.
    GastoAdminPresupuestoForm f({linea(1, "100", {1, 2, 3})}, anio);
    QCOMPARE(f.mesEditable(mes, kMarzo2026), editable);
    // Months 1 to 3 start selected: March 2026 goes from on to off, December 2026 from off to on,
    // and January 2026 stays on.
    const bool antes = f.mesesDe(1).contains(mes);
    QCOMPARE(f.toggleMes(1, mes, kMarzo2026), editable);
    // A month that may not change keeps its selection.
    QCOMPARE(f.mesesDe(1).contains(mes), editable ? !antes : antes);
    QCOMPARE(GastoAdminPresupuestoForm::aniosOfrecidos(kMarzo2026), (QList<int>{2025, 2026, 2027}));
}

void TstGastoAdminPresupuestoForm::loads()
{
    // The first selection is the caller's lines.
    GastoAdminPresupuestoForm f({linea(1, "100", {3, 1}), linea(0, "5", {1})}, 2026);
    f.setCatalogo(catalogo(), false);
    // The line for concept id 0 is dropped, and the months given as 3, 1 come back in ascending
    // order.
    QCOMPARE(f.activos(), (QList<qint64>{1}));
    QCOMPARE(f.mesesDe(1), (QList<int>{1, 3}));
    // The form counts as loading from its construction, before iniciarCarga() is called, so the
    // caller's lines cannot be saved until the year has been answered.
    QVERIFY(f.cargando());
    QVERIFY(!f.puedeGuardar());

    // Two loads started: only the latest one counts.
    const int vieja = f.iniciarCarga();
    const int nueva = f.iniciarCarga();
    // iniciarCarga() returns a number that identifies the load. The newer answer is applied first
    // and the older one after it, and concept 3 from the older one must not appear.
    f.aplicarCarga(nueva, {linea(2, "40", {5}), linea(4, "20", {6, 7})});
    f.aplicarCarga(vieja, {linea(3, "99", {1})});
    QCOMPARE(f.activos(), (QList<qint64>{2, 4}));
    QCOMPARE(f.montoGuardado(2), std::optional<Decimal>(dec("40")));
    QVERIFY(f.puedeGuardar());

    // A year that fails to load keeps the selection and cannot be saved; the same year again retries.
    QVERIFY(f.cambiarAnio(2027));
    const int carga = f.iniciarCarga();
    f.fallarCarga(carga);
    QCOMPARE(f.anio(), 2027);
    QCOMPARE(f.activos(), (QList<qint64>{2, 4}));
    QVERIFY(!f.puedeGuardar());
    // prepararGuardado() refuses by itself too, so the rule holds even if a caller does not ask
    // puedeGuardar() first.
    const GastoAdminPresupuestoGuardado g = f.prepararGuardado();
    QVERIFY(g.error);
    QVERIFY(g.items.isEmpty());
    // cambiarAnio() returns true for the year already chosen because its last load failed. Once an
    // answer has been applied, even an empty one, the same call returns false.
    QVERIFY(f.cambiarAnio(2027));
    f.aplicarCarga(f.iniciarCarga(), {});
    QVERIFY(f.activos().isEmpty());
    QVERIFY(!f.cambiarAnio(2027));
    QVERIFY(f.puedeGuardar());
    // A drawn field shows its concept's new amount, or nothing.
    const Economico luz = f.catalogo().at(1);
    // The result is ignored: this first read stands for drawing the field, so the loads that
    // follow meet a field that already has a text.
    f.textoCampo(luz);
    f.aplicarCarga(f.iniciarCarga(), {linea(2, "55", {1})});
    QCOMPARE(f.textoCampo(luz), QStringLiteral("55.00"));
    f.aplicarCarga(f.iniciarCarga(), {});
    QCOMPARE(f.textoCampo(luz), QString());
}

void TstGastoAdminPresupuestoForm::save_data()
{
    QTest::addColumn<QString>("pasos");
    QTest::addColumn<QString>("error"); // "" none
    QTest::addColumn<QString>("items"); // "id:monto:meses" joined by ";"
    QTest::newRow("empty plan") << "" << "" << "";
    // Concept 4 comes first because it was switched on first, although 1 precedes it in the
    // catalogue. Switching on selects all twelve months, and the two "mes" steps take March and
    // April out again.
    QTest::newRow("in the order switched on, months ascending") << "on4,on1,mes4:3,mes4:4" << ""
                                                                << "4:20.00:1-2-5-6-7-8-9-10-11-12;1:1500.00:1-2-3-4-5-6-7-8-9-10-11-12";
    // Luz is programmed at 0, which does not count as an amount. One such concept holds back the
    // whole plan: Alquiler is valid, but no item is returned.
    QTest::newRow("no amount anywhere") << "on1,on2" << "«Luz» no tiene monto mayor a 0 en el maestro de Económicos; "
                                                        "ajústalo allí o edítalo aquí." << "";
    QTest::newRow("no month left") << "on4,nomeses4" << "Selecciona al menos un mes vigente para «Varios»." << "";
    // Concept 5 is inactive in the catalogue; it is skipped without an error and concept 1 is
    // still saved.
    QTest::newRow("a concept no longer offered is left out") << "on1,on5" << "" << "1:1500.00:1-2-3-4-5-6-7-8-9-10-11-12";
    QTest::newRow("catalogue still loading") << "on1,cargandoCatalogo" << "Espera a que carguen los conceptos." << "";
}

void TstGastoAdminPresupuestoForm::save()
{
    QFETCH(QString, pasos);
    QFETCH(QString, error);
    QFETCH(QString, items);
    // Next year: every month may change.
    const QDate hoy(2025, 6, 1);
    GastoAdminPresupuestoForm f({}, 2026);
    f.setCatalogo(catalogo(), false);
    // A finished load is needed before saving, even an empty one; loads() checks that
    // puedeGuardar() is false until then.
    f.aplicarCarga(f.iniciarCarga(), {});
    // Searches the raw catalogue and not f.catalogo(), because the form has already filtered out
    // concept 5, which one row switches on.
    const auto buscar = [&](qint64 id) {
        for (const Economico &e : catalogo())
            if (e.idEconomico == id)
                return e;
        return Economico();
    };
    for (const QString &paso : pasos.split(u',', Qt::SkipEmptyParts)) {
        if (paso.startsWith("on")) {
            f.activar(buscar(paso.mid(2).toLongLong()), true);
        } else if (paso.startsWith("mes")) {
            // "mes4:3" loses its first three characters and splits into concept 4 and month 3.
            const QStringList p = paso.mid(3).split(u':');
            f.toggleMes(p[0].toLongLong(), p[1].toInt(), hoy);
        } else if (paso.startsWith("nomeses")) {
            const qint64 id = paso.mid(7).toLongLong();
            // Relies on all twelve months being selected after switching on; toggling a month that
            // is off would select it instead.
            for (int m = 1; m <= 12; ++m)
                f.toggleMes(id, m, hoy);
        } else if (paso == "cargandoCatalogo") {
            f.setCatalogo(catalogo(), true);
        }
    }
    const GastoAdminPresupuestoGuardado g = f.prepararGuardado();
    QCOMPARE(g.error.value_or(QString()), error);
    QStringList shown;
    for (const GastoAdminPresupuestoItem &i : g.items) {
        QStringList meses;
        for (int m : i.meses)
            meses << QString::number(m);
        shown << QStringLiteral("%1:%2:%3").arg(i.idEconomico).arg(i.monto.toString(2), meses.join(u'-'));
    }
    QCOMPARE(shown.join(u';'), items);
    // The year is filled in for refused saves as well as for accepted ones.
    QCOMPARE(g.anio, 2026);
}

KORVAN_TEST_MAIN(TstGastoAdminPresupuestoForm)

} // namespace tst_gasto_admin_presupuesto_form

#include "tst_gasto_admin_presupuesto_form.moc"
