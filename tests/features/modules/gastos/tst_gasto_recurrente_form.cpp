/*
 * Exercises the state logic of the recurring-expense form through its public methods, with no
 * widget involved. Small builders produce concepts, a service and parsed saved items; most tests
 * then get a form through formCargado, which gives it the catalogue first and the saved items
 * second. From there a test picks a group, switches concepts on or off, types amounts and reads
 * back selections, panels, totals or the list prepared for saving. Results are compared mainly by
 * concept id and by amounts written with two decimals, so both order and rounding count.
 */
#include "features/modules/gastos/forms/gasto_recurrente_form.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_gasto_recurrente_form {

namespace {

// The fixed values make a concept the form offers: an expense, recurrent and operative. A test
// that wants a concept refused changes just the one field it is about. Leaving out programado
// means there is no programmed amount to fall back on.
Economico concepto(qint64 id, const QString &grupo, const QString &generica, const QString &especifica,
                   std::optional<double> programado = std::nullopt)
{
    Economico e;
    e.idEconomico = id;
    e.transaccion = QStringLiteral("Gasto");
    e.frecuencia = QStringLiteral("Recurrente");
    e.ambito = QStringLiteral("operativo");
    e.grupo = grupo;
    e.generica = generica;
    e.especifica = especifica;
    e.montoProgramado = programado;
    return e;
}

// The executing unit is set because saving is refused without one. The service id 7 has nothing to
// do with the concept id 7 that savedItems uses for the detraction.
Servicio servicioBase()
{
    Servicio s;
    s.idServicio = 7;
    s.idEjecutora = 3;
    return s;
}

// The saved items of a reply text, as the client hands them over.
QList<GastoRecurrenteAsignado> itemsDe(const QByteArray &items, const QList<bool> &fraccion = {})
{
    // Text that is not a JSON array turns into an empty array without an error, so a typo in a
    // test literal would look like a service with nothing saved.
    const QJsonArray array = QJsonDocument::fromJson(items).array();
    QList<GastoRecurrenteAsignado> out;
    // The flag list may be shorter than the array; items past its end get false. The flag is
    // needed because 12 and 12.0 are equal once parsed, so the way the number was written must
    // travel beside the value.
    for (qsizetype i = 0; i < array.size(); ++i)
        out.append({array.at(i), i < fraccion.size() && fraccion.at(i)});
    return out;
}

// Peajes (two), Combustible (one), a concept without group.
QList<Economico> catalogoBase()
{
    // Positions matter as well as ids: other tests take the first two entries as a catalogue with
    // a single group, and edit entries 0 and 3 in place. The blanks around Combustible and the
    // blank-only group of id 9 check that group names are trimmed and that an empty result falls
    // under sinClasificador.
    return {concepto(5, QStringLiteral("Peajes"), QStringLiteral("Peajes"), QStringLiteral("Red vial"), 90),
            concepto(6, QStringLiteral("Peajes"), QStringLiteral("Peajes"), QStringLiteral("Evitamiento")),
            concepto(8, QStringLiteral(" Combustible "), QStringLiteral("Combustible"), QStringLiteral("Diésel"), 300),
            concepto(9, QStringLiteral("  "), QStringLiteral("Viáticos"), QStringLiteral("Pago por servicio"))};
}

// Returns a form ready for use: the catalogue is marked as not loading and the saved items are
// applied, which takes it out of the loading stage. The same service goes to the constructor and
// to the load, so the two agree.
GastoRecurrenteForm formCargado(Servicio s, const QByteArray &items = "[]", QList<Economico> catalogo = catalogoBase())
{
    GastoRecurrenteForm f(s);
    f.setCatalogo(catalogo, false, 1);
    f.aplicarCarga(s, itemsDe(items));
    return f;
}

// Keeps the order of the list, so comparing the ids also checks the sorting.
QList<qint64> idsDe(const QList<Economico> &lista)
{
    QList<qint64> ids;
    for (const Economico &e : lista)
        ids << e.idEconomico;
    return ids;
}

// Looks in the form's whole catalogue rather than in the offered concepts, and so sees changes
// made by a later setCatalogo. An unknown id gives a default Economico instead of failing, which
// makes a wrong id show up only in later checks.
Economico de(const GastoRecurrenteForm &f, qint64 id)
{
    for (const Economico &e : f.catalogo())
        if (e.idEconomico == id)
            return e;
    return {};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a twin ending in _data runs once per
// row that twin adds. Renaming one of a pair without the other breaks the link. Since the class
// lives in a .cpp file, the moc include at the end is required for it to link.
class TstGastoRecurrenteForm : public QObject
{
    Q_OBJECT
private slots:
    void savedItems_data();
    void savedItems();
    void loadFailuresNeverOpenEmpty();
    void offeredConcepts_data();
    void offeredConcepts();
    void classifiersPerMode_data();
    void classifiersPerMode();
    void groupChoiceDropsOtherGroups();
    void switchingAndEffectiveAmount_data();
    void switchingAndEffectiveAmount();
    void totalsPerClassifier();
    void defaultStepFillsOnlyNewSelections();
    void companyDetraction_data();
    void companyDetraction();
    void saveChecksAndItems_data();
    void saveChecksAndItems();
    void currency_data();
    void currency();
};

void TstGastoRecurrenteForm::savedItems_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QList<bool>>("fraccion");
    QTest::addColumn<QList<qint64>>("seleccionados");
    QTest::addColumn<QString>("monto5"); // stored amount of id 5; empty: none
    QTest::addColumn<bool>("tieneAsignacion");
    // Only 5 survives: "7" is read as an integer and matches the detraction concept set in the
    // test, while "x" is no integer at all.
    QTest::newRow("number, detraction id as text, non-number text")
        << QByteArray("[{\"id_economico\":5,\"monto\":120},{\"id_economico\":\"7\",\"monto\":\"80.5\"},"
                      "{\"id_economico\":\"x\",\"monto\":3}]")
        << QList<bool>{} << QList<qint64>{5} << "120.00" << true;
    // None of the four entries gives a usable id, yet the assignment counts as existing because
    // the list itself is not empty. Treating it as new would hide that something is stored.
    QTest::newRow("12.0 as number and as text skipped, non-maps skipped, list still counts")
        << QByteArray("[{\"id_economico\":12.0,\"monto\":4},{\"id_economico\":\"12.0\"},\"x\",3]")
        << QList<bool>{true, false, false, false} << QList<qint64>{} << "" << true;
    // An id in text form is trimmed before reading, so " 5 " selects 5. The unreadable amount
    // costs only the amount, not the selection.
    QTest::newRow("text amount and unreadable amount")
        << QByteArray("[{\"id_economico\":\" 5 \",\"monto\":\"abc\"},{\"id_economico\":6,\"monto\":\"80.5\"}]")
        << QList<bool>{} << QList<qint64>{5, 6} << "" << true;
    QTest::newRow("id absent, unknown id still selected")
        << QByteArray("[{\"monto\":5},{\"id_economico\":404,\"monto\":1}]") << QList<bool>{} << QList<qint64>{404}
        << "" << true;
    QTest::newRow("nothing saved") << QByteArray("[]") << QList<bool>{} << QList<qint64>{} << "" << false;
}

void TstGastoRecurrenteForm::savedItems()
{
    QFETCH(QByteArray, items);
    QFETCH(QList<bool>, fraccion);
    QFETCH(QList<qint64>, seleccionados);
    QFETCH(QString, monto5);
    QFETCH(bool, tieneAsignacion);
    Servicio s = servicioBase();
    // Has to equal the "7" of the first row; that item is dropped for this match, not for being
    // text.
    s.idEconomicoDetraccion = 7;
    GastoRecurrenteForm f(s);
    f.setCatalogo(catalogoBase(), false, 1);
    f.aplicarCarga(s, itemsDe(items, fraccion));
    QCOMPARE(f.seleccionados(), seleccionados);
    // An empty string stands for no stored amount, which keeps it apart from a stored zero, shown
    // as "0.00".
    QCOMPARE(f.montoGuardado(5) ? f.montoGuardado(5)->toString(2) : QString(), monto5);
    QCOMPARE(f.tieneAsignacion(), tieneAsignacion);
    QCOMPARE(f.etapa(), tieneAsignacion ? GastoRecurrenteEtapa::registrado : GastoRecurrenteEtapa::nuevo);
}

// Follows one form from loading to failure, retry and success. Saving has to stay closed until a
// load succeeds, because the form cannot know before then what is already assigned.
void TstGastoRecurrenteForm::loadFailuresNeverOpenEmpty()
{
    Servicio abierto = servicioBase();
    // This amount alone makes the form registered later on, when the retry brings an empty list.
    abierto.montoRecurrenteProgramado = Decimal::fromInteger(300);
    GastoRecurrenteForm f(abierto);
    f.setCatalogo(catalogoBase(), false, 1);
    // Having the catalogue is not enough to leave the loading stage; the saved items must arrive
    // too.
    QCOMPARE(f.etapa(), GastoRecurrenteEtapa::cargando);
    QVERIFY(!f.puedeGuardar());
    f.fallarCarga(QStringLiteral("Listar gastos recurrentes falló (500): boom"));
    QCOMPARE(f.etapa(), GastoRecurrenteEtapa::errorCarga);
    QVERIFY(!f.puedeGuardar());
    QVERIFY(!f.mostrarConfirmar());
    QVERIFY(!f.pasoPorDefectoPendiente());
    // Even a direct save refuses: an empty list would wipe the assignment.
    QCOMPARE(f.prepararGuardado().error.value_or(QString()), QStringLiteral("Listar gastos recurrentes falló (500): boom"));
    f.reintentarCarga();
    QCOMPARE(f.etapa(), GastoRecurrenteEtapa::cargando);
    // The items-only load keeps the opening service: 300 programmed, registered.
    f.aplicarCargaItems({});
    QCOMPARE(f.etapa(), GastoRecurrenteEtapa::registrado);
    QVERIFY(f.puedeGuardar());
    QVERIFY(f.mostrarConfirmar());
    // Registered with nothing selected, the panel has no group to narrow to and lists all four
    // concepts in display-name order, with the ungrouped one last.
    QCOMPARE(idsDe(f.conceptosPanel()), (QList<qint64>{8, 6, 5, 9}));
}

void TstGastoRecurrenteForm::offeredConcepts_data()
{
    QTest::addColumn<QString>("cambio");
    QTest::addColumn<bool>("ofrecido");
    QTest::newRow("as in the catalogue") << "" << true;
    QTest::newRow("frequency with a capital and a trailing blank, no transaction") << "frecuencia+transaccion" << true;
    QTest::newRow("transaction without gasto") << "transaccion-ingreso" << false;
    QTest::newRow("inactive") << "inactivo" << false;
    QTest::newRow("administrative") << "admin" << false;
    QTest::newRow("eventual") << "eventual" << false;
    // The concept is recognised by its group, generic and specific names together, and is refused
    // although it is active.
    QTest::newRow("the SPOT concept, active") << "spot" << false;
    QTest::newRow("the service's detraction concept") << "detraccion" << false;
}

void TstGastoRecurrenteForm::offeredConcepts()
{
    QFETCH(QString, cambio);
    QFETCH(bool, ofrecido);
    // Starts as an offered concept, so a row that expects false proves that its single change is
    // the cause.
    Economico e = concepto(20, QStringLiteral("Peajes"), QStringLiteral("Peajes"), QStringLiteral("Red"));
    Servicio s = servicioBase();
    if (cambio == QLatin1String("frecuencia+transaccion")) {
        // The trailing blank and capital must not matter, and an empty transaction does not
        // exclude the concept, whereas "Ingreso" does.
        e.frecuencia = QStringLiteral("Recurrente ");
        e.transaccion = QString();
    } else if (cambio == QLatin1String("transaccion-ingreso")) {
        e.transaccion = QStringLiteral("Ingreso");
    } else if (cambio == QLatin1String("inactivo")) {
        e.esActivo = false;
    } else if (cambio == QLatin1String("admin")) {
        e.ambito = QStringLiteral("administrativo");
    } else if (cambio == QLatin1String("eventual")) {
        e.frecuencia = QStringLiteral("eventual");
    } else if (cambio == QLatin1String("spot")) {
        e.grupo = QStringLiteral("Impuestos");
        e.generica = QStringLiteral("Detracciones");
        e.especifica = QStringLiteral("Transporte de carga");
    } else if (cambio == QLatin1String("detraccion")) {
        s.idEconomicoDetraccion = 20;
    }
    QList<Economico> catalogo = catalogoBase();
    catalogo.append(e);
    const GastoRecurrenteForm f = formCargado(s, "[]", catalogo);
    QCOMPARE(idsDe(f.recurrentes()).contains(20), ofrecido);
    // Sorted by the folded display name: Combustible, Peajes · Evitamiento, Peajes · Red vial, Viáticos.
    QCOMPARE(idsDe(f.recurrentes()).mid(0, 3), (QList<qint64>{8, 6, ofrecido ? 20 : 5}));
}

void TstGastoRecurrenteForm::classifiersPerMode_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<bool>("confirmado");
    QTest::addColumn<QStringList>("visibles");
    QTest::addColumn<QList<qint64>>("panel");
    const QString sin = GastoRecurrenteForm::sinClasificador;
    QTest::newRow("new: every group, nothing listed before a choice")
        << QByteArray("[]") << false << QStringList{"Combustible", "Peajes", sin} << QList<qint64>{};
    // The selection decides the group, not the rows: 6 is saved, but 5 is listed too, so the user
    // can still add it.
    QTest::newRow("registered: the first group holding a selection, all its concepts")
        << QByteArray("[{\"id_economico\":6,\"monto\":4}]") << false << QStringList{"Peajes"} << QList<qint64>{6, 5};
    QTest::newRow("registered without offered selection lists every concept")
        << QByteArray("[{\"id_economico\":404,\"monto\":4}]") << false << QStringList{} << QList<qint64>{8, 6, 5, 9};
    // Once confirmed, the panel shows only what was chosen: 6 shares the group with 5 but is left
    // out. Concept 9 is selected as well, yet belongs to the second visible group.
    QTest::newRow("confirmed in two groups: both, only the selected of the first")
        << QByteArray("[{\"id_economico\":5,\"monto\":4},{\"id_economico\":9,\"monto\":4}]") << true
        << QStringList{"Peajes", sin} << QList<qint64>{5};
    QTest::newRow("confirmed, nothing offered selected")
        << QByteArray("[{\"id_economico\":404,\"monto\":4}]") << true << QStringList{} << QList<qint64>{};
}

void TstGastoRecurrenteForm::classifiersPerMode()
{
    QFETCH(QByteArray, items);
    QFETCH(bool, confirmado);
    QFETCH(QStringList, visibles);
    QFETCH(QList<qint64>, panel);
    Servicio s = servicioBase();
    if (confirmado)
        s.estadoGastosRecurrentes = QStringLiteral(" CONFIRMADO ");
    const GastoRecurrenteForm f = formCargado(s, items);
    // The sheet's groups are the same in all rows: they follow the offered concepts, not the stage
    // or the selection.
    QCOMPARE(f.clasificadoresParaSheet(), (QStringList{"Combustible", "Peajes", GastoRecurrenteForm::sinClasificador}));
    QCOMPARE(f.clasificadoresVisibles(), visibles);
    QCOMPARE(idsDe(f.conceptosPanel()), panel);
}

// A service holds recurrent expenses of one group, so moving to another group must clear
// selections, stored amounts and typed fields of the old one. A leftover amount could otherwise
// reach a later save.
void TstGastoRecurrenteForm::groupChoiceDropsOtherGroups()
{
    GastoRecurrenteForm f = formCargado(servicioBase());
    // With three groups on offer there is nothing to choose automatically.
    QVERIFY(!f.clasificadorAutomatico());
    f.alCambiarClasificador(QStringLiteral("Peajes"));
    QCOMPARE(idsDe(f.conceptosPanel()), (QList<qint64>{6, 5}));
    f.activar(de(f, 5), true);
    f.activar(de(f, 6), true);
    f.onMontoFieldChanged(de(f, 6), QStringLiteral("40"));
    QVERIFY(f.tieneCampo(6));
    f.alCambiarClasificador(QStringLiteral("Combustible"));
    QVERIFY(f.seleccionados().isEmpty());
    QVERIFY(!f.montoGuardado(5) && !f.montoGuardado(6));
    QVERIFY(!f.tieneCampo(6));
    QCOMPARE(idsDe(f.conceptosPanel()), (QList<qint64>{8}));

    // One group only: it is chosen by itself, and only once.
    GastoRecurrenteForm uno = formCargado(servicioBase(), "[]", catalogoBase().mid(0, 2));
    QCOMPARE(uno.clasificadorAutomatico().value_or(QString()), QStringLiteral("Peajes"));
    uno.alCambiarClasificador(*uno.clasificadorAutomatico());
    QVERIFY(!uno.clasificadorAutomatico());
    // A catalogue not loaded yet offers nothing and chooses nothing.
    GastoRecurrenteForm sinCatalogo(servicioBase());
    // The concepts are handed over here, but the loading flag is true, and that alone keeps them
    // from being offered.
    sinCatalogo.setCatalogo(catalogoBase().mid(0, 2), true, 0);
    sinCatalogo.aplicarCarga(servicioBase(), {});
    QVERIFY(sinCatalogo.recurrentes().isEmpty());
    QVERIFY(!sinCatalogo.clasificadorAutomatico());
    QVERIFY(!sinCatalogo.pasoPorDefectoPendiente());
}

void TstGastoRecurrenteForm::switchingAndEffectiveAmount_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("campo"); // typed before switching on; "-" no field
    QTest::addColumn<QString>("despues"); // typed after switching on; "-" nothing
    QTest::addColumn<QString>("guardado"); // empty: none
    QTest::addColumn<QString>("efectivo");
    // Here the comma separates thousands, while in the last row, "179,49", it is the decimal sign.
    // Both go through the same reader.
    QTest::newRow("field showing 1,250.00 stores 1250") << qint64(6) << "1,250.00" << "-" << "1250.00" << "1250.00";
    // A field that exists but is empty when the concept is switched on stores the programmed 90.
    // Emptying it afterwards, two rows below, stores nothing and only the effective amount falls
    // back to 90.
    QTest::newRow("empty field takes the programmed 90") << qint64(5) << "" << "-" << "90.00" << "90.00";
    QTest::newRow("no field, no programmed amount") << qint64(6) << "-" << "-" << "" << "0.00";
    QTest::newRow("emptied field falls back to the programmed 90") << qint64(5) << "-" << "" << "" << "90.00";
    QTest::newRow("unreadable text is no amount") << qint64(6) << "-" << "abc" << "" << "0.00";
    QTest::newRow("decimal comma of the one reader") << qint64(6) << "-" << "179,49" << "179.49" << "179.49";
}

void TstGastoRecurrenteForm::switchingAndEffectiveAmount()
{
    QFETCH(qint64, id);
    QFETCH(QString, campo);
    QFETCH(QString, despues);
    QFETCH(QString, guardado);
    QFETCH(QString, efectivo);
    GastoRecurrenteForm f = formCargado(servicioBase());
    f.alCambiarClasificador(QStringLiteral("Peajes"));
    // Taken once and reused, as the catalogue does not change during this test.
    const Economico e = de(f, id);
    if (campo != QLatin1String("-")) {
        f.prepararCampoParaFila(e);
        f.onMontoFieldChanged(e, campo); // not selected: stores nothing
        QVERIFY(!f.montoGuardado(id));
    }
    f.activar(e, true);
    if (despues != QLatin1String("-"))
        f.onMontoFieldChanged(e, despues);
    QCOMPARE(f.montoGuardado(id) ? f.montoGuardado(id)->toString(2) : QString(), guardado);
    QCOMPARE(f.montoEfectivo(e).toString(2), efectivo);
    // Switching off drops the stored amount together with the selection, so switching on again
    // does not bring back an old figure.
    f.activar(e, false);
    QVERIFY(!f.montoGuardado(id));
    QVERIFY(!f.seleccionado(id));
}

void TstGastoRecurrenteForm::totalsPerClassifier()
{
    QList<Economico> catalogo = catalogoBase();
    // Written without blanks, unlike the group of id 8, so the two names only meet after trimming.
    catalogo.append(concepto(10, QStringLiteral("Combustible"), QStringLiteral("Aceite"), QString()));
    Servicio s = servicioBase();
    s.estadoGastosRecurrentes = QStringLiteral("confirmado");
    GastoRecurrenteForm f = formCargado(
        s, "[{\"id_economico\":5,\"monto\":30},{\"id_economico\":6,\"monto\":20},{\"id_economico\":10,\"monto\":0.005},"
           "{\"id_economico\":404,\"monto\":1000}]",
        catalogo);
    // 30 + 20 in Peajes; 0.005 in Combustible is not above 0.01; 404 is not offered.
    QCOMPARE(f.montosPorClasificador().size(), 1);
    QCOMPARE(f.montosPorClasificador().first().first, QStringLiteral("Peajes"));
    QCOMPARE(f.montosPorClasificador().first().second, Decimal::fromInteger(50));
    // Exactly 50, so neither the 0.005 nor the 1000 of the concept not offered reaches the total.
    QCOMPARE(f.totalAsignado(), Decimal::fromInteger(50));
    // The count has no such threshold: 5, 6 and 10 are selected and offered, and only 404 is left
    // out.
    QCOMPARE(f.cantidadConceptosAsignados(), 3);
}

// The default step runs once after a load. With saved selections present it may choose the group
// to show, but must not add concepts or write amounts, or opening the form would change what is
// stored.
void TstGastoRecurrenteForm::defaultStepFillsOnlyNewSelections()
{
    Servicio s = servicioBase();
    s.montoRecurrenteProgramado = Decimal::fromInteger(1);
    GastoRecurrenteForm f = formCargado(s, "[{\"id_economico\":5},{\"id_economico\":404}]");
    QVERIFY(f.pasoPorDefectoPendiente());
    f.aplicarSeleccionPorDefecto();
    QVERIFY(!f.pasoPorDefectoPendiente());
    // Saved ids stay (even one not offered) and keep no amount; nothing is switched on.
    QCOMPARE(f.seleccionados(), (QList<qint64>{5, 404}));
    QVERIFY(!f.montoGuardado(5));
    // The group comes from saved concept 5; 404 is not in the catalogue and has no group to offer.
    QCOMPARE(f.clasificadorSel().value_or(QString()), QStringLiteral("Peajes"));
    // Nothing is stored for 5, so the effective amount is its programmed 90.
    QCOMPARE(f.montoEfectivo(de(f, 5)), Decimal::fromInteger(90));
}

void TstGastoRecurrenteForm::companyDetraction_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QString>("detraccion"); // empty: absent
    QTest::addColumn<QString>("montoEmpresa");
    QTest::addColumn<int>("idGasto");
    QTest::addColumn<bool>("fila");
    QTest::addColumn<bool>("nota");
    QTest::addColumn<QString>("visible");
    // The detraction is 0, but an expense is already registered with 35, and that is enough for
    // the row and its amount.
    QTest::newRow("company, detraction 0, payables 35 registered") << " Empresa " << "0" << "35" << 4 << true << false << "35.00";
    // The limit is strict: 0.01 gives the note and no row, while 0.02 in the next row gives the
    // row and no note.
    QTest::newRow("company, 0.01 only: no row, note") << "empresa" << "0.01" << "" << 0 << false << true << "0.00";
    QTest::newRow("company, 0.02") << "empresa" << "0.02" << "" << 0 << true << false << "0.02";
    QTest::newRow("client bears it") << "cliente" << "40" << "" << 0 << false << false << "0.00";
}

void TstGastoRecurrenteForm::companyDetraction()
{
    QFETCH(QString, modo);
    QFETCH(QString, detraccion);
    QFETCH(QString, montoEmpresa);
    QFETCH(int, idGasto);
    QFETCH(bool, fila);
    QFETCH(bool, nota);
    QFETCH(QString, visible);
    Servicio s = servicioBase();
    s.modoDetraccion = modo;
    s.detraccion = Decimal::fromString(detraccion);
    s.montoGastoDetraccionEmpresa = Decimal::fromString(montoEmpresa);
    // Zero means no registered expense, so the id is left unset instead of being stored as 0.
    if (idGasto)
        s.idGastoDetraccion = idGasto;
    const GastoRecurrenteForm f = formCargado(s);
    QCOMPARE(f.mostrarFilaGastoDetraccionEmpresa(), fila);
    QCOMPARE(f.mostrarNotaDetraccionAutomatica(), nota);
    QCOMPARE(f.montoDetraccionEmpresaVisible().toString(2), visible);
    // The concepts' total never includes it; the count adds its row.
    QCOMPARE(f.totalAsignado(), Decimal());
    QCOMPARE(f.cantidadConceptosAsignados(), fila ? 1 : 0);
}

void TstGastoRecurrenteForm::saveChecksAndItems_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("items"); // id:monto[:c] joined by blanks; c = pago_chofer
    QTest::newRow("catalogue loading") << "cargando" << "Espera a que carguen los conceptos económicos." << "";
    // No group is chosen in this case either, so the message shows which of the two checks comes
    // first.
    QTest::newRow("no executing unit, before the group rule") << "sinEjecutora" << "El servicio no tiene ejecutora asignada." << "";
    QTest::newRow("new without a group, nothing selected") << "sinGrupo" << "Selecciona el grupo de gastos recurrentes." << "";
    QTest::newRow("two groups") << "dosGrupos" << "Un servicio solo puede tener gastos recurrentes de un grupo." << "";
    QTest::newRow("every selected without amount") << "sinMontos" << "Ingresa un monto mayor a 0 en cada concepto seleccionado." << "";
    QTest::newRow("one with 50, one without amount: only the first") << "unoSinMonto" << "" << "6:50.00";
    QTest::newRow("emptied field sent with the programmed 90") << "vaciado" << "" << "5:90.00";
    // For a registered service an empty list is a valid save that removes the assignment; the same
    // empty selection on a new service gives the error two groups of checks above, about choosing
    // a group.
    QTest::newRow("registered, every concept off: empty list") << "todosApagados" << "" << "";
    QTest::newRow("driver pay with a driver") << "chofer" << "" << "9:12.50:c";
    QTest::newRow("driver pay without a driver") << "sinChofer" << "" << "9:12.50";
    QTest::newRow("a saved concept no longer offered is left out") << "noOfrecido" << "" << "5:10.00";
    QTest::newRow("a name of 620 characters is cut to 500") << "largo" << "" << "9:12.50";
}

// Each case name switches on its own preparation steps, applied in the order written, before a
// single prepararGuardado. The items are then flattened to text, so one comparison covers ids,
// amounts, the driver mark and their order.
void TstGastoRecurrenteForm::saveChecksAndItems()
{
    QFETCH(QString, caso);
    QFETCH(QString, error);
    QFETCH(QString, items);
    Servicio s = servicioBase();
    QByteArray guardados = "[]";
    if (caso == QLatin1String("sinEjecutora"))
        s.idEjecutora.reset();
    if (caso == QLatin1String("todosApagados") || caso == QLatin1String("vaciado"))
        guardados = "[{\"id_economico\":5,\"monto\":40}]";
    if (caso == QLatin1String("noOfrecido"))
        guardados = "[{\"id_economico\":5,\"monto\":10},{\"id_economico\":404,\"monto\":7}]";
    if (caso == QLatin1String("chofer") || caso == QLatin1String("sinChofer"))
        s.idConductor = caso == QLatin1String("chofer") ? std::optional<qint64>(11) : std::nullopt;
    QList<Economico> catalogo = catalogoBase();
    // Entry 3 is concept 9. The stray blanks and mixed case check that driver pay is recognised by
    // its normalised specific name.
    catalogo[3].especifica = QStringLiteral("  PAGO POR Servicio ");
    GastoRecurrenteForm f = formCargado(s, guardados, catalogo);
    // Puts a fully loaded form back to a loading catalogue; saving must be refused even though
    // concepts are already known.
    if (caso == QLatin1String("cargando"))
        f.setCatalogo(catalogo, true, 1);
    if (caso == QLatin1String("dosGrupos")) {
        f.alCambiarClasificador(QStringLiteral("Peajes"));
        f.activar(de(f, 5), true);
        f.alCambiarClasificador(QStringLiteral("Peajes")); // same group: nothing moves
        // activar does not check the group itself, so 5 and 8 end up selected together and the
        // save has to catch it.
        f.activar(de(f, 8), true);                         // a switch outside the panel
    }
    if (caso == QLatin1String("sinMontos") || caso == QLatin1String("unoSinMonto")) {
        f.alCambiarClasificador(QStringLiteral("Peajes"));
        f.activar(de(f, 6), true);
        if (caso == QLatin1String("unoSinMonto")) {
            f.activar(de(f, 5), true);
            f.onMontoFieldChanged(de(f, 6), QStringLiteral("50"));
            f.onMontoFieldChanged(de(f, 5), QString());
            // Without this, the emptied field of 5 would be sent with its programmed 90, as in the
            // vaciado case. The form must receive the catalogue again because it was loaded from a
            // copy.
            catalogo[0].montoProgramado.reset();
            f.setCatalogo(catalogo, false, 2);
        }
    }
    if (caso == QLatin1String("vaciado")) {
        f.prepararCampoParaFila(de(f, 5));
        // A lone blank counts as an emptied field: the saved 40 is given up and the programmed 90
        // is sent.
        f.onMontoFieldChanged(de(f, 5), QStringLiteral(" "));
    }
    if (caso == QLatin1String("todosApagados"))
        f.toggleGrupo(f.conceptosPanel(), false);
    // The change comes before the concept is fetched with de below, so the long name is the one
    // activated and saved.
    if (caso == QLatin1String("largo")) {
        catalogo[3].generica = QString(620, QChar(u'a'));
        f.setCatalogo(catalogo, false, 1);
    }
    if (caso == QLatin1String("chofer") || caso == QLatin1String("sinChofer") || caso == QLatin1String("largo")) {
        f.alCambiarClasificador(GastoRecurrenteForm::sinClasificador);
        // Must come before the typing, since text entered for a concept that is not selected
        // stores no amount.
        f.activar(de(f, 9), true);
        f.prepararCampoParaFila(de(f, 9));
        f.onMontoFieldChanged(de(f, 9), QStringLiteral("12.5"));
    }
    const GastoRecurrenteGuardado g = f.prepararGuardado();
    QCOMPARE(g.error.value_or(QString()), error);
    QStringList got;
    // When saving is refused the list is expected to be empty, so the loop adds nothing and the
    // join gives the empty text of those rows.
    for (const GastoRecurrenteItem &item : g.items) {
        QString row = QString::number(item.idEconomico) + ':' + item.monto.toString(2);
        // Another mark than pago_chofer becomes "?", which no row expects, so it fails the
        // comparison instead of passing unnoticed.
        if (item.conceptoCompensacion)
            row += ':' + QString(item.conceptoCompensacion == QStringLiteral("pago_chofer") ? "c" : "?");
        QCOMPARE(item.descripcion.value_or(QString()), de(f, item.idEconomico).displayName().left(500));
        if (caso == QLatin1String("largo"))
            QCOMPARE(item.descripcion->size(), 500);
        got << row;
    }
    QCOMPARE(got.join(' '), items);
}

void TstGastoRecurrenteForm::currency_data()
{
    QTest::addColumn<QString>("moneda"); // "-": absent
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("prefijo");
    QTest::newRow("absent") << "-" << "PEN" << "S/ ";
    QTest::newRow("blank") << "  " << "PEN" << "S/ ";
    // The code is trimmed but keeps its case, so " usd " gives "usd"; the prefix is still found
    // without regard to case.
    QTest::newRow("dollars written loosely") << " usd " << "usd" << "US$ ";
    QTest::newRow("soles") << "PEN" << "PEN" << "S/ ";
}

void TstGastoRecurrenteForm::currency()
{
    QFETCH(QString, moneda);
    QFETCH(QString, codigo);
    QFETCH(QString, prefijo);
    Servicio s = servicioBase();
    // Leaves the field unset for "-", so a missing currency is tested apart from a blank one; both
    // fall back to PEN.
    if (moneda != QLatin1String("-"))
        s.fleteMoneda = moneda;
    // Neither catalogue nor load is needed, as the currency comes straight from the service given
    // to the constructor.
    const GastoRecurrenteForm f(s);
    QCOMPARE(f.moneda(), codigo);
    QCOMPARE(f.monedaPrefix(), prefijo);
}

KORVAN_TEST_MAIN(TstGastoRecurrenteForm)

} // namespace tst_gasto_recurrente_form

#include "tst_gasto_recurrente_form.moc"
