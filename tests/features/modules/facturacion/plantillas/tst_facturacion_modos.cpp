/*
 * Checks the rules that link an item type and a unit of measure to a billing mode, and what a
 * choice of mode, type or unit does to a draft. Most tests are tables: a row gives the starting
 * pair, one FacturacionModos call is made, and the result is compared with the row's last columns.
 * The draft tests flatten the draft into one string, so a field changed by mistake fails the row
 * too. The last test sends a draft through its saved JSON form and back.
 */
#include "features/modules/facturacion/plantillas/domain/facturacion_modos.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_facturacion_modos {

namespace {

// Leaves modo_emision_ui unset when modoUi is null, which is not the same as setting it to an
// empty string. The other fields keep the draft's defaults.
ModeloFacturacionDraft draftModos(const char *tipo, const char *unidad, const char *modoUi = nullptr)
{
    ModeloFacturacionDraft d;
    d.tipo_item = QString::fromLatin1(tipo);
    d.unidad_medida = QString::fromLatin1(unidad);
    if (modoUi)
        d.modo_emision_ui = QString::fromLatin1(modoUi);
    return d;
}

// Joins type, unit, chosen mode and manual flag, as in "bien/NIU/bolsa/guiado". A dash stands for
// a mode that is not set, as in "bien/LTR/-/manual".
QString estadoModos(const ModeloFacturacionDraft &d)
{
    return QStringList{d.tipo_item, d.unidad_medida, d.modo_emision_ui.value_or(QStringLiteral("-")),
                       d.modo_emision_manual ? QStringLiteral("manual") : QStringLiteral("guiado")}
        .join(QLatin1Char('/'));
}

// Gives each option as code and name, such as "NIU Unidad", in the order received, so the tests
// check the order as well.
QStringList codigosModos(const QList<FacturacionUnidadOpcion> &opciones)
{
    QStringList out;
    for (const FacturacionUnidadOpcion &o : opciones)
        out << o.codigo + QLatin1Char(' ') + o.nombre();
    return out;
}

} // namespace

class TstFacturacionModos : public QObject
{
    Q_OBJECT

private slots:
    void tabla();
    void resolver_data();
    void resolver();
    void aplicarEnDraft_data();
    void aplicarEnDraft();
    void opcionesUnidad_data();
    void opcionesUnidad();
    void modoMostrado_data();
    void modoMostrado();
    void eleccionesDeLaSeccion_data();
    void eleccionesDeLaSeccion();
    void otroNoSeGuarda();
};

// Pins the mode table itself: the ids and their order, and how look-ups treat an id that is not
// there.
void TstFacturacionModos::tabla()
{
    QStringList ids;
    for (const FacturacionModo &m : FacturacionModos::modos()) {
        ids << m.id;
        // The suggested units are the units column for every mode.
        QCOMPARE(FacturacionModos::unidadesSugeridasPara(m), m.unidades);
    }
    QCOMPARE(ids, (QStringList{"viaje", "tonelada", "hora", "dia", "bolsa", "otro"}));
    QCOMPARE(FacturacionModos::tooltipPara(QStringLiteral("dia")).value_or(QString()),
             QStringLiteral("Cantidad según días o meses"));
    // An unknown id gives no value instead of a default text.
    QVERIFY(!FacturacionModos::tooltipPara(QStringLiteral("semana")));
    // Ids are matched with case: "viaje" exists, "Viaje" does not.
    QVERIFY(!FacturacionModos::porId(QStringLiteral("Viaje")));
    // The free mode lists no units of its own, so the draft's unit is left as it is when this mode
    // is applied.
    QVERIFY(FacturacionModos::unidadesPermitidas(*FacturacionModos::porId(QStringLiteral("otro"))).isEmpty());
}

void TstFacturacionModos::resolver_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<QString>("modo");
    QTest::newRow("servicio/ZZ") << "servicio" << "ZZ" << "viaje";
    QTest::newRow("servicio/C62") << "servicio" << "C62" << "viaje";
    QTest::newRow("servicio/KGM") << "servicio" << "KGM" << "tonelada";
    QTest::newRow("bien/TNE") << "bien" << "TNE" << "tonelada";
    QTest::newRow("bien/GRM") << "bien" << "GRM" << "tonelada";
    QTest::newRow("servicio/HUR") << "servicio" << "HUR" << "hora";
    QTest::newRow("servicio/MON") << "servicio" << "MON" << "dia";
    QTest::newRow("bien/NIU") << "bien" << "NIU" << "bolsa";
    // BX is not among the units offered for bolsa, which are NIU and PK, yet a saved BX still
    // resolves to that mode.
    QTest::newRow("bien/BX no ofrecida") << "bien" << "BX" << "bolsa";
    // A unit that belongs to no mode falls back to otro.
    QTest::newRow("bien/LTR") << "bien" << "LTR" << "otro";
    // The type matters as well as the unit: NIU on a bien is bolsa, but on a servicio it counts as
    // ZZ and gives viaje.
    QTest::newRow("servicio/NIU es ZZ") << "servicio" << "NIU" << "viaje";
    QTest::newRow("nada es servicio/ZZ") << "" << "" << "viaje";
    // Spaces around the unit are ignored, and short spellings such as tn and kg are understood.
    QTest::newRow("tn") << "servicio" << " tn " << "tonelada";
    QTest::newRow("kg de un bien") << "bien" << "kg" << "tonelada";
}

void TstFacturacionModos::resolver()
{
    QFETCH(QString, tipo);
    QFETCH(QString, unidad);
    QFETCH(QString, modo);
    QCOMPARE(FacturacionModos::resolver(tipo, unidad), modo);
}

// Applying a mode sets its type and keeps the unit if the mode allows it; otherwise the mode's own
// unit replaces it.
void TstFacturacionModos::aplicarEnDraft_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QString>("estado");
    // Both parts change here: servicio becomes bien, and ZZ, which bolsa does not allow, becomes
    // NIU.
    QTest::newRow("bolsa sobre servicio/ZZ") << "servicio" << "ZZ" << "bolsa" << "bien/NIU/bolsa/guiado";
    QTest::newRow("hora sobre servicio/ZZ") << "servicio" << "ZZ" << "hora" << "servicio/HUR/hora/guiado";
    // The type changes to servicio while KGM stays, because tonelada allows it.
    QTest::newRow("tonelada conserva KGM") << "bien" << "KGM" << "tonelada" << "servicio/KGM/tonelada/guiado";
    QTest::newRow("viaje conserva C62") << "servicio" << "C62" << "viaje" << "servicio/C62/viaje/guiado";
    // The free mode clears the chosen mode and sets the manual flag, but leaves type and unit
    // alone.
    QTest::newRow("otro no toca tipo ni unidad") << "bien" << "LTR" << "otro" << "bien/LTR/-/manual";
}

void TstFacturacionModos::aplicarEnDraft()
{
    QFETCH(QString, tipo);
    QFETCH(QString, unidad);
    QFETCH(QString, modo);
    QFETCH(QString, estado);
    // No row applies dia, so if the old choice survived it would show in the result.
    ModeloFacturacionDraft d = draftModos(tipo.toLatin1().constData(), unidad.toLatin1().constData(), "dia");
    // The look-up is dereferenced unchecked, so a row may only name an id that exists.
    FacturacionModos::aplicarEnDraft(d, *FacturacionModos::porId(modo));
    QCOMPARE(estadoModos(d), estado);
}

void TstFacturacionModos::opcionesUnidad_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QStringList>("opciones");
    // The options come from the mode even where the type is servicio, for which NIU would be
    // turned into ZZ once chosen.
    QTest::newRow("bolsa: NIU y PK") << "bolsa" << "servicio" << QStringList{"NIU Unidad", "PK Paquete"};
    QTest::newRow("tonelada de bien") << "tonelada" << "bien"
                                      << QStringList{"TNE Tonelada", "KGM Kilogramo", "GRM Gramo"};
    QTest::newRow("dia") << "dia" << "bien" << QStringList{"DAY Día", "MON Mes"};
    QTest::newRow("otro") << "otro" << "servicio" << QStringList{};
}

void TstFacturacionModos::opcionesUnidad()
{
    QFETCH(QString, modo);
    QFETCH(QString, tipo);
    QFETCH(QStringList, opciones);
    QCOMPARE(codigosModos(FacturacionModos::opcionesUnidadPara(*FacturacionModos::porId(modo), tipo)), opciones);
}

// The mode shown is settled in steps: the manual flag, then a known chosen mode, then the one
// resolved from type and unit.
void TstFacturacionModos::modoMostrado_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<QString>("modoUi");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("mostrado");
    QTest::addColumn<bool>("bloqueManual");
    // The pair servicio/ZZ resolves to viaje, but the choice of bolsa is what shows.
    QTest::newRow("elegido gana al resuelto") << "servicio" << "ZZ" << "bolsa" << false << "bolsa" << false;
    // semana is not a mode, so the choice is dropped and HUR decides: hora.
    QTest::newRow("elegido desconocido se ignora") << "servicio" << "HUR" << "semana" << false << "hora" << false;
    QTest::newRow("manual") << "servicio" << "ZZ" << "" << true << "otro" << true;
    // The manual block also appears without the flag when the pair resolves to otro.
    QTest::newRow("par sin modo") << "bien" << "LTR" << "" << false << "otro" << true;
}

void TstFacturacionModos::modoMostrado()
{
    QFETCH(QString, tipo);
    QFETCH(QString, unidad);
    QFETCH(QString, modoUi);
    QFETCH(bool, manual);
    QFETCH(QString, mostrado);
    QFETCH(bool, bloqueManual);
    ModeloFacturacionDraft d = draftModos(tipo.toLatin1().constData(), unidad.toLatin1().constData());
    // An empty column means no choice was made, so the optional stays unset.
    if (!modoUi.isEmpty())
        d.modo_emision_ui = modoUi;
    d.modo_emision_manual = manual;
    QCOMPARE(FacturacionModos::modoUiId(d), mostrado);
    QCOMPARE(FacturacionModos::mostrarEmisionManual(d), bloqueManual);
}

// The first column packs a user action into three words: what is chosen, the mode it is chosen in,
// and the value.
void TstFacturacionModos::eleccionesDeLaSeccion_data()
{
    QTest::addColumn<QString>("eleccion");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<QString>("estado");
    QTest::newRow("tonelada: Bien conserva KGM") << "tipo tonelada bien" << "servicio" << "KGM" << "bien/KGM/tonelada/guiado";
    // ZZ is not a unit of tonelada, so the change of type also moves the unit to TNE.
    QTest::newRow("tonelada: Bien desde ZZ toma TNE") << "tipo tonelada bien" << "servicio" << "ZZ" << "bien/TNE/tonelada/guiado";
    // The section stays on bolsa although servicio/ZZ on its own would resolve to viaje: the
    // chosen mode is kept, not worked out again.
    QTest::newRow("bolsa: Servicio es ZZ") << "tipo bolsa servicio" << "bien" << "NIU" << "servicio/ZZ/bolsa/guiado";
    QTest::newRow("bolsa en servicio: NIU queda ZZ") << "unidad bolsa NIU" << "servicio" << "ZZ" << "servicio/ZZ/bolsa/guiado";
    QTest::newRow("chip de unidad") << "unidad tonelada GRM" << "servicio" << "TNE" << "servicio/GRM/tonelada/guiado";
    // HUR does not fit a bien, so the unit becomes NIU even in manual mode.
    QTest::newRow("manual: tipo normaliza la unidad") << "tipo otro bien" << "servicio" << "HUR" << "bien/NIU/-/manual";
    // A unit typed by hand is turned into upper case.
    QTest::newRow("manual: unidad") << "unidad otro ltr" << "bien" << "NIU" << "bien/LTR/-/manual";
}

void TstFacturacionModos::eleccionesDeLaSeccion()
{
    QFETCH(QString, eleccion);
    QFETCH(QString, tipo);
    QFETCH(QString, unidad);
    QFETCH(QString, estado);
    // No row picks viaje, so the mode in the result has to come from the call under test.
    ModeloFacturacionDraft d = draftModos(tipo.toLatin1().constData(), unidad.toLatin1().constData(), "viaje");
    const QStringList partes = eleccion.split(QLatin1Char(' '));
    // The word otro only selects the manual functions here; they take no mode, while the other two
    // are given its id.
    const bool manual = partes.at(1) == QLatin1String("otro");
    if (partes.at(0) == QLatin1String("tipo"))
        manual ? FacturacionModos::aplicarTipoManual(d, partes.at(2))
               : FacturacionModos::aplicarTipoEnModo(d, partes.at(1), partes.at(2));
    else
        manual ? FacturacionModos::aplicarUnidadManual(d, partes.at(2))
               : FacturacionModos::aplicarUnidadEnModo(d, partes.at(1), partes.at(2));
    QCOMPARE(estadoModos(d), estado);
}

// The free mode is a state of the open form. It shows while the draft is being edited but is not
// saved, so a reopened draft goes back to the mode its type and unit resolve to.
void TstFacturacionModos::otroNoSeGuarda()
{
    ModeloFacturacionDraft d = draftModos("servicio", "ZZ", "hora");
    FacturacionModos::aplicarEnDraft(d, *FacturacionModos::porId(QStringLiteral("otro")));
    QCOMPARE(FacturacionModos::modoUiId(d), QStringLiteral("otro"));
    ModeloFacturacion guardado;
    // Passes through JSON text and copies only the configuracion object, so the reopened draft
    // sees what would be stored and nothing left in memory.
    guardado.configuracion = QJsonDocument::fromJson(d.toPayload(1).toJson()).object().value("configuracion").toObject();
    QVERIFY(!guardado.configuracion.contains(QStringLiteral("modo_emision_ui")));
    const ModeloFacturacionDraft reabierto = ModeloFacturacionDraft::fromModelo(guardado);
    // The pair servicio/ZZ gives viaje; neither the earlier hora nor otro comes back.
    QCOMPARE(FacturacionModos::modoUiId(reabierto), QStringLiteral("viaje"));
    QVERIFY(!FacturacionModos::mostrarEmisionManual(reabierto));
}

KORVAN_TEST_MAIN(TstFacturacionModos)

} // namespace tst_facturacion_modos

#include "tst_facturacion_modos.moc"
