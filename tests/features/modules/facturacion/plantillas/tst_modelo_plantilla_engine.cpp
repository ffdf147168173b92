/*
 * Table-driven checks of the template renderer, its variable lists and example values, and of the
 * local assistant that proposes a first billing draft for a client. Qt Test feeds the rows of a
 * _data slot one by one to the slot of the same name, which fetches the columns by name and
 * compares results. The code under test is reached through static calls, so nothing is carried
 * from one row to the next. The expected strings fix exact behaviour, down to blanks and line
 * breaks.
 */
#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/plantillas/models/modelo_plantilla_engine.h"
#include "features/modules/facturacion/plantillas/services/modelo_asistente_local.h"

#include <QTest>
#include "test_main.h"

namespace tst_modelo_plantilla_engine {

using Valores = QMap<QString, QString>;
} // namespace tst_modelo_plantilla_engine

// The macro specialises a template of the global namespace, so it has to stand outside any
// namespace. That is why the namespace is closed after the alias and opened again below.
Q_DECLARE_METATYPE(tst_modelo_plantilla_engine::Valores)

namespace tst_modelo_plantilla_engine {

namespace {

// Sets the id, name and RUC and leaves the other fields at their defaults. The name is read as
// UTF-8 because rows carry accents, as in "Compañía"; the RUC holds digits only, so Latin-1 is
// enough.
Cliente clienteAsistente(const char *razonSocial, const char *ruc = "10456789123")
{
    Cliente c;
    c.idCliente = 9;
    c.razonSocial = QString::fromUtf8(razonSocial);
    c.rucCliente = QString::fromLatin1(ruc);
    return c;
}

} // namespace

// Qt Test runs the private slots in the order declared here and takes a slot ending in _data as
// the row source of its namesake. Q_OBJECT in a .cpp needs the moc include at the end.
class TstModeloPlantillaEngine : public QObject
{
    Q_OBJECT

private slots:
    void render_data();
    void render();
    void contextoParaUi_data();
    void contextoParaUi();
    void ejemplos_data();
    void ejemplos();
    void variables();
    void asistente_data();
    void asistente();
    void asistenteConservaDefaults();
};

void TstModeloPlantillaEngine::render_data()
{
    // Row values are streamed by position, so they must follow the order of these columns. Qt Test
    // stores a plain string literal as a QString.
    QTest::addColumn<QString>("plantilla");
    QTest::addColumn<Valores>("valores");
    QTest::addColumn<QString>("esperado");
    const Valores soloOrigen{{QStringLiteral("origen"), QStringLiteral("Lima")}};
    // A name without a value keeps its token, braces included, instead of turning into an empty
    // string.
    QTest::newRow("falta destino") << "{origen} a {destino}" << soloOrigen << "Lima a {destino}";
    // contextoParaUi adds the known names that were not given, here destino, with empty values.
    // {destino} therefore vanishes and leaves two blanks, while the unknown {otra} stays.
    QTest::newRow("sobre contextoParaUi")
        << "{origen} a {destino} {otra}" << ModeloPlantillaEngine::contextoParaUi(soloOrigen) << "Lima a  {otra}";
    // The map does hold "orígen", yet the token stays: the form of the name decides before the
    // lookup does.
    QTest::newRow("espacio o acento no son variable")
        << "{ origen} {orígen} {origen }" << Valores{{QStringLiteral("orígen"), QStringLiteral("x")}}
        << "{ origen} {orígen} {origen }";
    QTest::newRow("doble llave") << "{{origen}}" << soloOrigen << "{Lima}";
    // Rendering is a single pass. The "{destino}" that came in as the value of origen is output as
    // it is; only the template's own token becomes Ica.
    QTest::newRow("el valor no se vuelve a leer")
        << "{origen}-{destino}"
        << Valores{{QStringLiteral("origen"), QStringLiteral("{destino}")}, {QStringLiteral("destino"), QStringLiteral("Ica")}}
        << "{destino}-Ica";
    QTest::newRow("vacía") << "" << soloOrigen << "";
    // Names are case sensitive, and line breaks survive, the last one too.
    QTest::newRow("saltos de línea y mayúsculas")
        << "A\n{ORIGEN}\n{origen}\n" << soloOrigen << "A\n{ORIGEN}\nLima\n";
    QTest::newRow("dígitos y guion bajo") << "{guia_2}" << Valores{{QStringLiteral("guia_2"), QStringLiteral("G")}} << "G";
}

void TstModeloPlantillaEngine::render()
{
    QFETCH(QString, plantilla);
    QFETCH(Valores, valores);
    QFETCH(QString, esperado);
    QCOMPARE(ModeloPlantillaEngine::render(plantilla, valores), esperado);
}

void TstModeloPlantillaEngine::contextoParaUi_data()
{
    // Tells a missing context from an empty map; the first two rows want the same result from
    // both.
    QTest::addColumn<bool>("conContexto");
    QTest::addColumn<Valores>("contexto");
    QTest::addColumn<QString>("placas");
    QTest::newRow("sin contexto") << false << Valores{} << "";
    QTest::newRow("vacío") << true << Valores{} << "";
    // The value is trimmed, and the key "extra", which is not a variable, must not reach the
    // result.
    QTest::newRow("placas con blancos")
        << true << Valores{{QStringLiteral("placas"), QStringLiteral("  ABC-123 ")}, {QStringLiteral("extra"), QStringLiteral("x")}}
        << "ABC-123";
}

void TstModeloPlantillaEngine::contextoParaUi()
{
    QFETCH(bool, conContexto);
    QFETCH(Valores, contexto);
    QFETCH(QString, placas);
    const Valores ctx = ModeloPlantillaEngine::contextoParaUi(conContexto ? std::optional(contexto) : std::nullopt);
    QStringList claves;
    for (const ModeloPlantillaVariable &v : ModeloPlantillaEngine::variables())
        claves << v.clave;
    // QMap::keys() comes in ascending order while variables() has its own order, so the names are
    // sorted before the comparison.
    std::sort(claves.begin(), claves.end());
    QCOMPARE(ctx.keys(), claves);
    QCOMPARE(ctx.value(QStringLiteral("placas")), placas);
    QCOMPARE(ctx.value(QStringLiteral("fecha")), QString());
}

void TstModeloPlantillaEngine::ejemplos_data()
{
    // Chooses the function under test: true for the bank account examples, false for the trip
    // ones.
    QTest::addColumn<bool>("cuenta");
    QTest::addColumn<Valores>("valores");
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QString>("ejemplo");
    QTest::newRow("fecha sin viajes") << false << ModeloPlantillaEngine::contextoParaUi(std::nullopt) << "fecha"
                                      << "Sin servicios";
    QTest::newRow("origen recortado") << false << Valores{{QStringLiteral("origen"), QStringLiteral(" Lima ")}} << "origen"
                                      << "Lima";
    // A value of blanks only counts as missing, so the built-in sample number is shown.
    QTest::newRow("cci sin cuenta") << true << Valores{{QStringLiteral("cci_cobro"), QStringLiteral("  ")}} << "cci_cobro"
                                    << "00219100123456789012";
    QTest::newRow("banco de la empresa") << true << Valores{{QStringLiteral("banco_cobro"), QStringLiteral(" BBVA ")}}
                                         << "banco_cobro" << "BBVA";
    QTest::newRow("clave ajena") << true << Valores{} << "origen" << "Sin configurar";
}

void TstModeloPlantillaEngine::ejemplos()
{
    QFETCH(bool, cuenta);
    QFETCH(Valores, valores);
    QFETCH(QString, clave);
    QFETCH(QString, ejemplo);
    QCOMPARE(cuenta ? ModeloPlantillaEngine::valorEjemploCuenta(valores, clave)
                    : ModeloPlantillaEngine::valorEjemplo(valores, clave),
             ejemplo);
}

void TstModeloPlantillaEngine::variables()
{
    QStringList tokens;
    for (const ModeloPlantillaVariable &v : ModeloPlantillaEngine::variables())
        tokens << v.token();
    // The order of the tokens is part of the check. The extra parentheses keep the commas inside
    // the braces from splitting the macro's arguments.
    QCOMPARE(tokens, (QStringList{"{descripcion_carga}", "{origen}", "{destino}", "{placas}", "{fecha}",
                                  "{guia_remitente}", "{guia_transportista}"}));
    QCOMPARE(ModeloPlantillaEngine::variablesCuentas().at(1),
             (ModeloPlantillaVariable{QStringLiteral("numero_cobro"), QStringLiteral("Número de cuenta")}));
}

void TstModeloPlantillaEngine::asistente_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("ruc");
    QTest::addColumn<bool>("mineral");
    QTest::newRow("MINERA") << "Compañía MINERA Andina SAC" << "10456789123" << true;
    QTest::newRow("hierro") << "Hierro Perú" << "10456789123" << true;
    QTest::newRow("mining") << "Andes MiNiNg Corp" << "10456789123" << true;
    // "Minería" does not contain "minera", so the word match fails and the client gets the service
    // profile.
    QTest::newRow("minería no es minera") << "Minería del Sur" << "10456789123" << false;
    // A RUC that starts with 20 does not by itself make a client a mineral one.
    QTest::newRow("RUC 20 corriente") << "Agro Sur SAC" << "20123456789" << false;
}

void TstModeloPlantillaEngine::asistente()
{
    QFETCH(QString, nombre);
    QFETCH(QString, ruc);
    QFETCH(bool, mineral);
    const ModeloFacturacionDraft d =
        ModeloAsistenteLocal::sugerirInicial(clienteAsistente(nombre.toUtf8().constData(), ruc.toLatin1().constData()));
    QCOMPARE(d.sujeta_detraccion, mineral);
    QCOMPARE(d.componentes.detraccion, mineral);
    QCOMPARE(d.tipo_item, mineral ? QStringLiteral("bien") : QStringLiteral("servicio"));
    QCOMPARE(d.unidad_medida, mineral ? QStringLiteral("TNE") : QStringLiteral("ZZ"));
    QCOMPARE(d.mostrar_flag_direccion_entrega, mineral);
    QCOMPARE(d.plantilla_descripcion.contains(QLatin1String("{placas}")), mineral);
    // The code and the percentage are the same for both profiles, even when the draft is not
    // subject to detraction.
    QCOMPARE(d.codigo_detraccion, QStringLiteral("027"));
    QCOMPARE(d.porcentaje_detraccion, Decimal::fromInteger(4));
    QVERIFY(!d.componentes.observaciones_texto);
    // Compares addresses, so the function must return a reference into the perfiles() list and not
    // a copy. Entry 1 is the mineral profile, entry 0 the other.
    QCOMPARE(&ModeloAsistenteLocal::perfilRecomendado(clienteAsistente(nombre.toUtf8().constData())),
             &ModeloAsistenteLocal::perfiles().at(mineral ? 1 : 0));
}

void TstModeloPlantillaEngine::asistenteConservaDefaults()
{
    // Uses a mineral client, the case in which asistente() sees the most fields change, to show
    // that these ones keep their values.
    const ModeloFacturacionDraft d = ModeloAsistenteLocal::sugerirInicial(clienteAsistente("Minera Uno", "20123456789"));
    QCOMPARE(d.nombre_modelo, QStringLiteral("Principal"));
    QVERIFY(d.es_predeterminado);
    QCOMPARE(d.forma_pago_tipo, QStringLiteral("Contado"));
    QCOMPARE(d.tipo_operacion, QStringLiteral("0101"));
    QCOMPARE(d.tipo_operacion_detraccion, QStringLiteral("1001"));
    QVERIFY(d.incluir_documentos_relacionados);
}

KORVAN_TEST_MAIN(TstModeloPlantillaEngine)

} // namespace tst_modelo_plantilla_engine

#include "tst_modelo_plantilla_engine.moc"
