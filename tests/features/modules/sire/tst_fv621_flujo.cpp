/*
 * Tests the rules of a five-step filing flow as plain values, with no service or clock. Tables
 * write the known facts as letters, flujo() turns them into an Fv621Flujo, and the tests compare
 * what it derives from them: the furthest open step, whether the user may go on, and the state and
 * detail of each step. Further tests move between steps and check which moves are refused and
 * which one records the SOL registration.
 */
#include "features/modules/sire/domain/fv621_flujo_reglas.h"

#include <QTest>
#include "test_main.h"

namespace tst_fv621_flujo {

namespace {

// "ok" / "pen" / "ate" per step, as one text for a compact table.
QString estados(const QList<Fv621Paso> &pasos)
{
    QStringList out;
    // A state that is neither ok nor atencion is written as "pen".
    for (const Fv621Paso &p : pasos)
        out << (p.estado == Fv621PasoEstado::ok ? "ok" : p.estado == Fv621PasoEstado::atencion ? "ate" : "pen");
    return out.join(' ');
}

QString detalles(const QList<Fv621Paso> &pasos)
{
    QStringList out;
    for (const Fv621Paso &p : pasos)
        out << p.detalle;
    return out.join('|');
}

// Facts written as letters: c conciliado, o omitir, p preliminar, g generado, r registrado en SOL, s presentado.
Fv621Flujo flujo(const QString &hechos, int paso)
{
    // Sets the fields directly and does not go through irAPaso, so a table can start from any mix
    // of facts and step. For example "cpg" with 3 gives reconciled, preliminary ready and
    // generated, standing at step 3. Letters may come in any order, and a missing one means false.
    Fv621Flujo f;
    f.conciliado = hechos.contains('c');
    f.omitir = hechos.contains('o');
    f.preliminarListo = hechos.contains('p');
    f.generadoListo = hechos.contains('g');
    f.registradoEnSol = hechos.contains('r');
    f.presentado = hechos.contains('s');
    f.pasoActual = paso;
    return f;
}

} // namespace

class TstFv621Flujo : public QObject
{
    Q_OBJECT

private slots:
    void reglas_data()
    {
        QTest::addColumn<QString>("hechos");
        QTest::addColumn<int>("paso");
        QTest::addColumn<int>("maximo");
        QTest::addColumn<bool>("continuar");
        // In these rows the page count is one more than the furthest step in reach: the maximum,
        // or the step after the current one when continuar is true. For "cpg" at step 3 the
        // maximum is 3 but step 4 may be entered, so 5 pages.
        QTest::addColumn<int>("paginas");
        QTest::addColumn<QString>("estados");
        QTest::addColumn<QString>("detalles");

        QTest::newRow("nothing yet") << "" << 0 << 0 << false << 1 << "pen pen pen pen pen"
                                     << "Libro vs SIRE|Aceptar o reemplazar|Tras el preliminar|Registrar en SOL|Tras presentar";
        // Skipping opens step 1 just as reconciling does, yet the first step shows attention and
        // not ok.
        QTest::newRow("skip switch on") << "o" << 0 << 1 << true << 2 << "ate pen pen pen pen"
                                        << "Omitida|Aceptar o reemplazar|Tras el preliminar|Registrar en SOL|Tras presentar";
        QTest::newRow("reconciled and skipped: reconciled wins")
            << "co" << 0 << 1 << true << 2 << "ok pen pen pen pen"
            << "Cuadrado|Aceptar o reemplazar|Tras el preliminar|Registrar en SOL|Tras presentar";
        // Once the preliminary is ready the third step asks for attention, and the flow cannot go
        // on until the generated fact arrives.
        QTest::newRow("preliminary waits for SUNAT") << "cp" << 2 << 2 << false << 3 << "ok ok ate pen pen"
                                                     << "Cuadrado|Preliminar listo|Hacer en SUNAT|Registrar en SOL|Tras presentar";
        QTest::newRow("generated, not registered, at step 2") << "cpg" << 2 << 3 << true << 4 << "ok ok ok pen pen"
                                                              << "Cuadrado|Preliminar listo|Generado|Registrar en SOL|Tras presentar";
        // The facts are those of the row above; only the current step differs. From step 3 the
        // user may go on to 4 although the maximum is still 3, because that move itself makes the
        // registration.
        QTest::newRow("generated, at step 3 may go on") << "cpg" << 3 << 3 << true << 5 << "ok ok ok pen pen"
                                                        << "Cuadrado|Preliminar listo|Generado|Registrar en SOL|Tras presentar";
        QTest::newRow("registered in SOL") << "cpgr" << 4 << 4 << false << 5 << "ok ok ok ok pen"
                                           << "Cuadrado|Preliminar listo|Generado|Registrado|Tras presentar";
        // There is no r here: a filed declaration counts as enough for the fourth step, whose
        // detail then reads Presentado and not Registrado.
        QTest::newRow("filed by the service") << "cpgs" << 0 << 4 << true << 5 << "ok ok ok ok ok"
                                              << "Cuadrado|Preliminar listo|Generado|Presentado|Confirmada";
        // Later steps show their own facts as ok, but nothing past step 0 opens until the first
        // step is reconciled or skipped.
        QTest::newRow("generated but not reconciled stays at 0")
            << "pg" << 0 << 0 << false << 1 << "pen ok ok pen pen"
            << "Libro vs SIRE|Preliminar listo|Generado|Registrar en SOL|Tras presentar";
        QTest::newRow("filed but not reconciled stays at 0") << "pgs" << 0 << 0 << false << 1 << "pen ok ok ok ok"
                                                             << "Libro vs SIRE|Preliminar listo|Generado|Presentado|Confirmada";
    }

    void reglas()
    {
        QFETCH(QString, hechos);
        QFETCH(int, paso);
        QFETCH(int, maximo);
        QFETCH(bool, continuar);
        QFETCH(int, paginas);
        QFETCH(QString, estados);
        QFETCH(QString, detalles);
        const Fv621Flujo f = flujo(hechos, paso);
        QCOMPARE(f.pasoMaximo(), maximo);
        QCOMPARE(f.puedeContinuarPaso(), continuar);
        QCOMPARE(f.paginasDeslizables(), paginas);
        const QList<Fv621Paso> pasos = f.pasos();
        // Checked first, because the title checks below read index 4.
        QCOMPARE(pasos.size(), 5);
        // The namespace is needed: QFETCH declared local variables named estados and detalles,
        // which hide the functions.
        QCOMPARE(tst_fv621_flujo::estados(pasos), estados);
        QCOMPARE(tst_fv621_flujo::detalles(pasos), detalles);
        QCOMPARE(pasos.at(0).titulo, QStringLiteral("Conciliar"));
        QCOMPARE(pasos.at(4).titulo, QStringLiteral("Confirmar declaración"));
    }

    void navegacion_data()
    {
        QTest::addColumn<QString>("hechos");
        QTest::addColumn<int>("desde");
        QTest::addColumn<int>("hacia");
        QTest::addColumn<bool>("aceptado");
        QTest::addColumn<bool>("registrado");

        QTest::newRow("forward ignored with nothing done") << "" << 0 << 1 << false << false;
        QTest::newRow("same step ignored") << "cpg" << 2 << 2 << false << false;
        QTest::newRow("below 0 ignored") << "cpg" << 2 << -1 << false << false;
        QTest::newRow("5 ignored") << "cpgs" << 4 << 5 << false << false;
        // A jump over several steps is accepted when the target is within the maximum, here 4. It
        // does not set the SOL registration, unlike the move from 3 to 4 further down.
        QTest::newRow("jump to 4 within the maximum") << "cpgs" << 1 << 4 << true << false;
        QTest::newRow("3 beyond a maximum of 2 ignored") << "cp" << 1 << 3 << false << false;
        QTest::newRow("next step when the current allows it") << "o" << 0 << 1 << true << false;
        // Step 4 lies beyond the maximum of 3, so the move is allowed only because the current
        // step may go on.
        QTest::newRow("3 to 4 registers in SOL") << "cpg" << 3 << 4 << true << true;
        QTest::newRow("back to an open step") << "cpg" << 3 << 0 << true << false;
    }

    void navegacion()
    {
        QFETCH(QString, hechos);
        QFETCH(int, desde);
        QFETCH(int, hacia);
        QFETCH(bool, aceptado);
        QFETCH(bool, registrado);
        Fv621Flujo f = flujo(hechos, desde);
        QCOMPARE(f.irAPaso(hacia), aceptado);
        // A refused move must leave the current step as it was.
        QCOMPARE(f.pasoActual, aceptado ? hacia : desde);
        // No row starts with the letter r, so a true value can only come from the move itself.
        QCOMPARE(f.registradoEnSol, registrado);
    }

    void volverYAvanzarConservaElRegistro()
    {
        Fv621Flujo f = flujo("cpg", 3);
        QVERIFY(f.irAPaso(4));
        // Registering raised the maximum from 3 to 4. That is why the user can step back to 3 and
        // return without losing the registration.
        QCOMPARE(f.pasoMaximo(), 4);
        QVERIFY(f.irAPaso(3));
        QVERIFY(f.registradoEnSol);
        QCOMPARE(f.pasos().at(3).detalle, QStringLiteral("Registrado"));
        QVERIFY(f.irAPaso(4));
        // A swipe reaches the page change directly; the same page changes nothing.
        f.alCambiarPagina(4);
        QCOMPARE(f.pasoActual, 4);
    }

    void contenido_data()
    {
        QTest::addColumn<int>("pagina");
        QTest::addColumn<int>("contenido");
        QTest::newRow("0") << 0 << int(ContenidoPasoPresentacion::conciliar);
        QTest::newRow("1") << 1 << int(ContenidoPasoPresentacion::completarSire);
        QTest::newRow("2") << 2 << int(ContenidoPasoPresentacion::generar);
        QTest::newRow("3") << 3 << int(ContenidoPasoPresentacion::casillas);
        QTest::newRow("4") << 4 << int(ContenidoPasoPresentacion::portal);
        // A page past the last one falls back to the portal content, the same as page 4.
        QTest::newRow("7") << 7 << int(ContenidoPasoPresentacion::portal);
    }

    void contenido()
    {
        QFETCH(int, pagina);
        QFETCH(int, contenido);
        QCOMPARE(int(contenidoDePagina(pagina)), contenido);
    }
};

// Placed inside the namespace so that the class can be named without a prefix. The moc include
// comes after the closing brace because the generated code spells out the namespace itself.
KORVAN_TEST_MAIN(TstFv621Flujo)

} // namespace tst_fv621_flujo

#include "tst_fv621_flujo.moc"
