/*
 * Checks the editor's rules for billing models as plain functions, with values built in memory.
 * Some tests set up a ModeloFacturacionDraft, run one rule on it and read back the members it
 * changed; others pass text, JSON or lists and compare the returned value. Steps inside a test
 * often share one draft, so a later assertion rests on what the earlier calls left behind and
 * their order matters. Table tests get their rows from the slot of the same name ending in _data,
 * which Qt Test runs first.
 */
#include "test_main.h"

#include "features/modules/facturacion/plantillas/domain/modelo_editor_reglas.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"

#include <QJsonDocument>
#include <QTest>

namespace tst_modelo_editor_reglas {

namespace {

// Malformed text, or JSON whose root is an array, yields an empty object rather than an error. A
// typo in a row would therefore behave like the "nothing stored" case, so check the JSON first
// when a row fails unexpectedly.
QJsonObject objeto(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Active by default, so that only the row about an inactive client has to say so.
Cliente cliente(qint64 id, const QString &razon, const QString &ruc, bool activo = true)
{
    Cliente c;
    c.idCliente = id;
    c.razonSocial = razon;
    c.rucCliente = ruc;
    c.esActivo = activo;
    return c;
}

// Sets just the id, the client and the name, which is what grouping and its order are checked on;
// the other members keep their defaults.
ModeloFacturacion modelo(qint64 id, qint64 cliente, const QString &nombre)
{
    ModeloFacturacion m;
    m.idModelo = id;
    m.idCliente = cliente;
    m.nombreModelo = nombre;
    return m;
}

// Reduces the clients to their ids, so one comparison covers both which clients were kept and in
// what order.
QList<qint64> ids(const QList<Cliente> &clientes)
{
    QList<qint64> r;
    for (const Cliente &c : clientes)
        r << c.idCliente;
    return r;
}

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test must be declared here to
// run. Because Q_OBJECT sits in a .cpp file, the generated .moc has to be included at the end,
// after the class is complete.
class TstModeloEditorReglas : public QObject
{
    Q_OBJECT
private slots:
    void tapRule();
    void activateAndDeactivate();
    void previewFlagsAndPairing();
    void insertion_data();
    void insertion();
    void saveErrorText_data();
    void saveErrorText();
    void grouping();
    void tileData_data();
    void tileData();
    void clonePicker();
    void detraccionPercentage_data();
    void detraccionPercentage();
    void detraccionCode();
    void fieldRules();
    void editorTexts();
};

// tap does two things at once: it changes the draft and returns the option that is selected
// afterwards. The caller must keep that result and pass it to the next tap, as sel is here,
// because the same option reacts differently once it is selected.
void TstModeloEditorReglas::tapRule()
{
    ModeloFacturacionDraft d;
    // Set explicitly so that the first tap meets an inactive option whatever the default is.
    d.sujeta_detraccion = false;
    using O = ModeloComplementoOpcion;
    // Inactive: switched on and selected.
    std::optional<O> sel = modelo_complemento::tap(d, O::detraccion, std::nullopt);
    QCOMPARE(sel, std::optional<O>(O::detraccion));
    QVERIFY(d.sujeta_detraccion && d.componentes.detraccion);
    // Active and selected: switched off, nothing selected.
    sel = modelo_complemento::tap(d, O::detraccion, sel);
    QCOMPARE(sel, std::nullopt);
    QVERIFY(!d.sujeta_detraccion && !d.componentes.detraccion);
    // Active, not selected: only selected, still on.
    QVERIFY(d.mostrar_flag_direccion_entrega);
    // This step relies on a default-constructed draft having the delivery flag on. A draft read
    // from an empty configuration has it off, so building d with fromModelo would turn this into
    // the "inactive" case.
    sel = modelo_complemento::tap(d, O::direccionEntrega, O::credito);
    QCOMPARE(sel, std::optional<O>(O::direccionEntrega));
    QVERIFY(d.mostrar_flag_direccion_entrega);
}

void TstModeloEditorReglas::activateAndDeactivate()
{
    using O = ModeloComplementoOpcion;
    ModeloFacturacionDraft d;
    // Switching credit on also has to leave at least one instalment line, otherwise the draft
    // would be on credit with nothing to pay.
    modelo_complemento::activate(d, O::credito);
    QCOMPARE(d.forma_pago_tipo, QStringLiteral("Credito"));
    QVERIFY(!d.cuotas_credito.isEmpty());
    // Credit alone does not leave the advance component on.
    QVERIFY(!d.componentes.adelanto_observaciones);
    modelo_complemento::deactivate(d, O::credito);
    QCOMPARE(d.forma_pago_tipo, QStringLiteral("Contado"));
    // Lines and rules are two views of the same instalments, so both must be emptied together.
    QVERIFY(d.cuotas_credito.isEmpty() && d.cuotas_pago.isEmpty());

    // Turned on so that the switch-off below has a carrier guide to clear.
    d.incluir_guia_transportista = true;
    modelo_complemento::deactivate(d, O::documentos);
    QVERIFY(!d.incluir_documentos_relacionados && !d.incluir_guia_remitente && !d.incluir_guia_transportista);
    modelo_complemento::activate(d, O::documentos);
    // Switching on again does not restore the earlier state: the carrier guide was on before the
    // switch-off, yet only the flag and the sender guide come back.
    QVERIFY(d.incluir_documentos_relacionados && d.incluir_guia_remitente && !d.incluir_guia_transportista);

    // Fills the flag, the fixed text, the accounts template and the component, so that each
    // assertion after the switch-off proves a real change.
    d.incluir_observaciones = true;
    d.observacion_defecto = QStringLiteral("Fija");
    d.plantilla_cuentas_cobro = QStringLiteral("CUENTA {banco_cobro}");
    d.componentes.observaciones_texto = true;
    modelo_complemento::deactivate(d, O::observaciones);
    QVERIFY(!d.incluir_observaciones);
    QCOMPARE(d.observacion_defecto, std::nullopt);
    QVERIFY(d.plantilla_cuentas_cobro.isEmpty());
    QVERIFY(!d.componentes.observaciones_texto && !d.componentes.adelanto_observaciones);
}

// Covers what the preview shows and how a section of the editor finds its counterpart among the
// preview's titles.
void TstModeloEditorReglas::previewFlagsAndPairing()
{
    ModeloFacturacionDraft d;
    d.incluir_documentos_relacionados = true;
    d.incluir_guia_remitente = false;
    d.incluir_guia_transportista = false;
    // Documents need a guide besides the flag.
    QVERIFY(!modeloPreviewFlags(d).documentos);
    // One guide is enough; the sender guide is still off here.
    d.incluir_guia_transportista = true;
    QVERIFY(modeloPreviewFlags(d).documentos);

    const QStringList titulos{QStringLiteral("General"), QStringLiteral("Detalle"), QStringLiteral("Dirección de entrega")};
    QCOMPARE(indicePreviewPara(titulos, QStringLiteral("Detalle")), 1);
    // Pairing is not plain equality: the editor's "Lugar de entrega" finds the preview's
    // "Dirección de entrega". A title without a counterpart gives -1, which callers must check
    // before using it as an index.
    QCOMPARE(indicePreviewPara(titulos, QStringLiteral("Lugar de entrega")), 2);
    QCOMPARE(indicePreviewPara(titulos, QStringLiteral("Crédito")), -1);
}

// Each pair is a start and an end: equal values are a caret, different ones a selection, and -1
// means there is none. "{origen}" has 8 characters, so the expected cursor is the insertion start
// plus 8.
void TstModeloEditorReglas::insertion_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("actualInicio");
    QTest::addColumn<int>("actualFin");
    QTest::addColumn<int>("recordadaInicio");
    QTest::addColumn<int>("recordadaFin");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<int>("cursor");
    // Position 6 lies between the two spaces, giving 6 + 8 = 14. The remembered caret at 1 is
    // ignored because a current one exists.
    QTest::newRow("caret now") << "DESDE  A" << 6 << 6 << 1 << 1 << "DESDE {origen} A" << 14;
    QTest::newRow("remembered caret") << "DESDE  A" << -1 << -1 << 6 << 6 << "DESDE {origen} A" << 14;
    QTest::newRow("no caret ever: the end") << "DESDE" << -1 << -1 << -1 << -1 << "DESDE{origen}" << 13;
    // The selection from 3 to 5 covers "XX", which the token replaces; the cursor counts from the
    // start of the selection, 3 + 8 = 11.
    QTest::newRow("selection replaced") << "DE XX A" << 3 << 5 << -1 << -1 << "DE {origen} A" << 11;
    // Both ends, 9 and 12, are cut to the length of "AB", so the token goes in at 2 and the cursor
    // ends at 10.
    QTest::newRow("beyond the text is clamped") << "AB" << -1 << -1 << 9 << 12 << "AB{origen}" << 10;
}

void TstModeloEditorReglas::insertion()
{
    QFETCH(QString, texto);
    QFETCH(int, actualInicio);
    QFETCH(int, actualFin);
    QFETCH(int, recordadaInicio);
    QFETCH(int, recordadaFin);
    QFETCH(QString, esperado);
    QFETCH(int, cursor);
    // The current position goes first and the remembered one second; swapping them would make an
    // old caret win over the one in use.
    const ModeloInsercion r = insertarTokenModelo(texto, {actualInicio, actualFin}, {recordadaInicio, recordadaFin},
                                                  QStringLiteral("{origen}"));
    QCOMPARE(r.texto, esperado);
    QCOMPARE(r.cursor, cursor);
}

void TstModeloEditorReglas::saveErrorText_data()
{
    QTest::addColumn<QString>("fallo");
    QTest::addColumn<QString>("mensaje");
    const QString duplicado = QStringLiteral("Ya existe un modelo con ese nombre. Cambia el nombre e intenta de nuevo.");
    // The first three rows reach the same message through different wordings. Only this one
    // carries a 409, so the status is not what the rule depends on.
    QTest::newRow("unique") << "Exception: [409] UNIQUE constraint failed" << duplicado;
    QTest::newRow("duplicate key") << "duplicate key value" << duplicado;
    QTest::newRow("column name") << "Exception: nombre_modelo repetido" << duplicado;
    QTest::newRow("bracketed status dropped") << "Exception: [500] Error interno" << "Error interno";
    // Without a bracketed status, the "Exception:" prefix still goes, along with the spaces after
    // it.
    QTest::newRow("plain") << "Exception:   Sin conexión" << "Sin conexión";
}

void TstModeloEditorReglas::saveErrorText()
{
    QFETCH(QString, fallo);
    QFETCH(QString, mensaje);
    QCOMPARE(mensajeErrorGuardarModelo(fallo), mensaje);
}

void TstModeloEditorReglas::grouping()
{
    // For client 7 the names compare as "b", "a" and "a": ids 3 and 4 tie and stay in list order,
    // and id 1 follows. Comparing without lower-casing could not show the tie.
    const QList<ModeloFacturacion> lista{modelo(1, 7, QStringLiteral("b")), modelo(2, 8, QStringLiteral("Z")),
                                         modelo(3, 7, QStringLiteral("A")), modelo(4, 7, QStringLiteral("a"))};
    const QHash<qint64, QList<ModeloFacturacion>> g = agruparModelosPorCliente(lista);
    QCOMPARE(g.size(), 2);
    QList<qint64> orden;
    for (const ModeloFacturacion &m : g.value(7))
        orden << m.idModelo;
    // Lower-cased, equal names keep the list's order.
    QCOMPARE(orden, (QList<qint64>{3, 4, 1}));
    QCOMPARE(textoConteoModelos(0), QStringLiteral("Sin modelos"));
    QCOMPARE(textoConteoModelos(1), QStringLiteral("1 modelo"));
    QCOMPARE(textoConteoModelos(2), QStringLiteral("2 modelos"));
}

void TstModeloEditorReglas::tileData_data()
{
    QTest::addColumn<QByteArray>("configuracion");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<bool>("detraccion");
    QTest::addColumn<bool>("credito");
    // With neither type nor unit stored, the tile falls back to goods and the unit shown is
    // "Unidad".
    QTest::newRow("nothing stored: goods, its default unit") << QByteArray("{}") << "Unidad" << false << false;
    QTest::newRow("kg for services") << QByteArray("{\"unidad_medida\":\"kg\"}") << "Kilogramo" << false << false;
    // HUR is not a unit of goods, so the tile shows the default unit of the type instead of the
    // stored code.
    QTest::newRow("unit the type does not know") << QByteArray("{\"tipo_item\":\"bien\",\"unidad_medida\":\"HUR\"}")
                                                  << "Unidad" << false << false;
    QTest::newRow("detraction as boolean") << QByteArray("{\"sujeta_detraccion\":true}") << "Unidad"
                                           << true << false;
    // Only a JSON boolean counts; the text "true" leaves the mark off.
    QTest::newRow("detraction as text") << QByteArray("{\"sujeta_detraccion\":\"true\"}") << "Unidad"
                                        << false << false;
    QTest::newRow("credit") << QByteArray("{\"forma_pago_tipo\":\"Credito\"}") << "Unidad" << false << true;
    // The payment form is compared with its exact spelling, capital included.
    QTest::newRow("credit written otherwise") << QByteArray("{\"forma_pago_tipo\":\"credito\"}")
                                              << "Unidad" << false << false;
}

void TstModeloEditorReglas::tileData()
{
    QFETCH(QByteArray, configuracion);
    QFETCH(QString, unidad);
    QFETCH(bool, detraccion);
    QFETCH(bool, credito);
    const ModeloTileDatos d = modeloTileDatos(objeto(configuracion.constData()));
    QCOMPARE(d.unidad, unidad);
    QCOMPARE(d.detraccion, detraccion);
    QCOMPARE(d.credito, credito);
}

void TstModeloEditorReglas::clonePicker()
{
    // The inactive "Alfa" would sort first, so its absence from the result cannot be mistaken for
    // a matter of order.
    const QList<Cliente> todos{cliente(1, QStringLiteral("Zeta SAC"), QStringLiteral("20111111111")),
                               cliente(2, QStringLiteral("árbol EIRL"), QStringLiteral("20222222222")),
                               cliente(3, QStringLiteral("Beta SA"), QStringLiteral("20333333333")),
                               cliente(4, QStringLiteral("Alfa"), QStringLiteral("20444444444"), false)};
    // Inactive left out; plain lower-cased order (an accented letter after z).
    QCOMPARE(ids(clientesActivosParaClonar(todos)), (QList<qint64>{3, 1, 2}));
    // The search text is trimmed and then looked for inside the RUC as well as the name.
    QCOMPARE(ids(clientesActivosParaClonar(todos, QStringLiteral(" 2222 "))), (QList<qint64>{2}));
    // Accents must match.
    QCOMPARE(ids(clientesActivosParaClonar(todos, QStringLiteral("arbol"))), QList<qint64>{});
    // Case is ignored for accented letters too.
    QCOMPARE(ids(clientesActivosParaClonar(todos, QStringLiteral("ÁRBOL"))), (QList<qint64>{2}));
}

// An empty expected text stands for "no value". Both 0 and 100 are accepted, so the range includes
// its ends.
void TstModeloEditorReglas::detraccionPercentage_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("leido");
    QTest::newRow("decimal comma") << "12,5" << "12.50";
    QTest::newRow("point") << "7.25" << "7.25";
    QTest::newRow("zero") << "0" << "0.00";
    QTest::newRow("hundred") << "100" << "100.00";
    QTest::newRow("above 100") << "150" << "";
    QTest::newRow("negative") << "-3" << "";
    QTest::newRow("word") << "diez" << "";
    QTest::newRow("empty") << "" << "";
    // One thousand two hundred and fifty, never 1.25: refused as above 100.
    QTest::newRow("grouped thousands") << "1,250" << "";
}

void TstModeloEditorReglas::detraccionPercentage()
{
    QFETCH(QString, texto);
    QFETCH(QString, leido);
    const std::optional<Decimal> v = leerPorcentajeDetraccionModelo(texto);
    // A missing value becomes a null QString, which compares equal to the empty text of the rows.
    QCOMPARE(v ? v->toString() : QString(), leido);
}

void TstModeloEditorReglas::detraccionCode()
{
    ModeloFacturacionDraft d;
    // Starts from a custom route, so that the codes below can be seen to keep it or drop it.
    d.detraccion_ubigeo_desde_guia = false;
    d.detraccion_ubigeo_origen_codigo = QStringLiteral("150101");
    d.detraccion_lugar_destino = QStringLiteral("Almacén");
    aplicarCodigoDetraccionModelo(d, QStringLiteral("021"));
    QCOMPARE(d.porcentaje_detraccion, Decimal::fromInteger(10));
    // A route code keeps the custom route.
    QVERIFY(!d.detraccion_ubigeo_desde_guia);
    QCOMPARE(d.detraccion_ubigeo_origen_codigo, QStringLiteral("150101"));
    // A code without a route goes back to taking it from the guide and clears the custom texts, so
    // no old origin or destination stays in the draft.
    aplicarCodigoDetraccionModelo(d, QStringLiteral("037"));
    QCOMPARE(d.codigo_detraccion, QStringLiteral("037"));
    QVERIFY(d.detraccion_ubigeo_desde_guia);
    QVERIFY(d.detraccion_ubigeo_origen_codigo.isEmpty() && d.detraccion_lugar_destino.isEmpty());
    aplicarCodigoDetraccionModelo(d, QStringLiteral("027"));
    QCOMPARE(d.porcentaje_detraccion, Decimal::fromInteger(4));
    QCOMPARE(textoPorcentajeModelo(Decimal::fromInteger(4)), QStringLiteral("4"));
    // A stored fraction is shown as it is, never rounded to a whole number.
    QCOMPARE(textoPorcentajeModelo(*Decimal::fromString(u"12.5")), QStringLiteral("12.5"));
}

void TstModeloEditorReglas::fieldRules()
{
    ModeloFacturacionDraft d;
    // Spaces alone count as an empty glosa and switch its component off.
    aplicarGlosaModelo(d, QStringLiteral("   "));
    QVERIFY(!d.componentes.descripcion_glosa);
    aplicarGlosaModelo(d, QStringLiteral("DE {origen}"));
    QVERIFY(d.componentes.descripcion_glosa);
    aplicarObservacionFijaModelo(d, QStringLiteral("  "));
    QCOMPARE(d.observacion_defecto, std::nullopt);
    QVERIFY(!d.componentes.observaciones_texto);
    aplicarObservacionFijaModelo(d, QStringLiteral(" Gracias "));
    // The note is kept as typed, outer spaces included; they are gone after a pass through
    // fromModelo and toPayloadJson.
    QCOMPARE(d.observacion_defecto, std::optional<QString>(QStringLiteral(" Gracias ")));

    d.incluir_guia_remitente = true;
    d.incluir_guia_transportista = true;
    // The documents flag follows the two arguments: on if either is true, off if both are false.
    aplicarGuiaRelacionada(d, true, false);
    QVERIFY(d.incluir_documentos_relacionados);
    aplicarGuiaRelacionada(d, false, false);
    QVERIFY(!d.incluir_documentos_relacionados);
    aplicarGuiaRelacionada(d, false, true);
    QVERIFY(d.incluir_documentos_relacionados);
}

void TstModeloEditorReglas::editorTexts()
{
    // The first argument means cloning and wins over the second, which means new.
    QCOMPARE(tituloEditorModelo(true, true), QStringLiteral("Clonar modelo"));
    QCOMPARE(tituloEditorModelo(false, true), QStringLiteral("Nuevo modelo"));
    QCOMPARE(tituloEditorModelo(false, false), QStringLiteral("Editar modelo"));
    QCOMPARE(textoGuardarModelo(true, true), QStringLiteral("Guardar copia"));
    QCOMPARE(textoGuardarModelo(false, true), QStringLiteral("Crear modelo"));
    QCOMPARE(textoGuardarModelo(false, false), QStringLiteral("Guardar cambios"));
    // The key joins the client, the model id or "new", and the clone flag, so that changing one of
    // them gives a different key.
    QCOMPARE(claveEditorModelo(7, std::nullopt, true), QStringLiteral("7|new|true"));
    QCOMPARE(claveEditorModelo(7, 12, false), QStringLiteral("7|12|false"));
    // Here the second argument means that an existing model was updated, the reverse of "new" in
    // the title and button functions above. Passing the same flag to all three would give the
    // wrong text.
    QCOMPARE(textoModeloGuardado(true, false), QStringLiteral("Modelo clonado"));
    QCOMPARE(textoModeloGuardado(false, false), QStringLiteral("Modelo guardado"));
    QCOMPARE(textoModeloGuardado(false, true), QStringLiteral("Modelo actualizado"));
}

KORVAN_TEST_MAIN(TstModeloEditorReglas)

} // namespace tst_modelo_editor_reglas

#include "tst_modelo_editor_reglas.moc"
