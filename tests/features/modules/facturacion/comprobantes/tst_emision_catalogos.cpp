/*
 * Fixes the lookup rules behind the issuing form: item types and units, detraction codes and
 * percentages, operation types, and the labels shown for SUNAT codes. Most rows feed raw user or
 * stored text to a static catalogue function and expect a usable value back, since unknown, blank
 * or null input falls to a default instead of failing. The unit defaults depend on the item type,
 * so type and unit are tested together. Codes, list sizes and labels are spelled out here, so a
 * change to a catalogue table has to be matched in these rows.
 */
#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"
#include "features/modules/facturacion/base/domain/facturacion_detraccion_catalogo.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_avanzado_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_emision_catalogos {

namespace {

// Parse errors are not reported: broken text gives an empty object, which behaves like the record
// {} in the tables.
QJsonObject objCat(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class TstEmisionCatalogos : public QObject
{
    Q_OBJECT
private slots:
    void tipoItem_data();
    void tipoItem();
    void unidad_data();
    void unidad();
    void nombreYTablas();
    void tipoLegacy_data();
    void tipoLegacy();
    void codigoModo_data();
    void codigoModo();
    void descripciones();
    void detraccion_data();
    void detraccion();
    void textoPorcentaje_data();
    void textoPorcentaje();
    void formatUbicacion_data();
    void formatUbicacion();
    void operacionEfectiva();
    void etiquetasSunat_data();
    void etiquetasSunat();
};

// Only "bien", trimmed and in any case, means goods. Everything else, including null and unknown
// words, becomes "servicio".
void TstEmisionCatalogos::tipoItem_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("etiqueta");
    QTest::newRow("absent") << QString() << "servicio" << "Servicio";
    QTest::newRow("BIEN with blanks") << "  BIEN " << "bien" << "Bien";
    QTest::newRow("servicio") << "Servicio" << "servicio" << "Servicio";
    QTest::newRow("other word") << "producto" << "servicio" << "Servicio";
}

void TstEmisionCatalogos::tipoItem()
{
    QFETCH(QString, tipo);
    QFETCH(QString, normal);
    QFETCH(QString, etiqueta);
    QCOMPARE(FacturacionDetalleCatalogo::normalizarTipoItem(tipo), normal);
    QCOMPARE(FacturacionDetalleCatalogo::etiquetaTipoItem(tipo), etiqueta);
    // The raw type is passed, so the function has to normalise it too. The sizes 13 and 8 are
    // fixed here and must change when a unit is added to or removed from either list.
    QCOMPARE(FacturacionDetalleCatalogo::unidadesParaTipo(tipo).size(), normal == QLatin1String("bien") ? 13 : 8);
}

// A unit is trimmed, upper-cased, mapped from a few short aliases, cut to three letters and looked
// up in the list of its type. What is not found becomes NIU for goods and ZZ for services.
void TstEmisionCatalogos::unidad_data()
{
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("esperada");
    QTest::newRow("tn on service") << "tn" << "servicio" << "TNE";
    QTest::newRow("TN on goods") << "TN" << "bien" << "TNE";
    QTest::newRow("kg with blanks on goods") << " kg " << "bien" << "KGM";
    QTest::newRow("kg with blanks on service") << " kg " << "servicio" << "KGM";
    // HUR is a real code, but not on the goods list, so it falls to the goods default; the next
    // row shows the same for NIU on services.
    QTest::newRow("HUR on goods") << "HUR" << "bien" << "NIU";
    QTest::newRow("NIU on service") << "NIU" << "servicio" << "ZZ";
    // The alias must match the whole word: kg becomes KGM, while kgs stays KGS, which is on no
    // list.
    QTest::newRow("kgs is cut, not aliased") << "kgs" << "bien" << "NIU";
    // Cutting gives TON, which is neither the alias TN nor the code TNE, so the service default
    // applies.
    QTest::newRow("TONELADA becomes TON") << "TONELADA" << "servicio" << "ZZ";
    QTest::newRow("xyz on goods") << "xyz" << "bien" << "NIU";
    QTest::newRow("xyz on service") << "xyz" << "servicio" << "ZZ";
    QTest::newRow("empty on goods") << "" << "bien" << "NIU";
    QTest::newRow("absent on service") << QString() << "servicio" << "ZZ";
    QTest::newRow("unknown type is service") << "ZZ" << "otro" << "ZZ";
    QTest::newRow("two-letter goods code") << " bx" << "bien" << "BX";
}

void TstEmisionCatalogos::unidad()
{
    QFETCH(QString, unidad);
    QFETCH(QString, tipo);
    QFETCH(QString, esperada);
    QCOMPARE(FacturacionDetalleCatalogo::normalizarUnidad(unidad, tipo), esperada);
    // The search applies the same normalising and fallback, so it finds an option even for an
    // empty unit. QVERIFY leaves the test on failure, which protects the dereference on the next
    // line.
    const std::optional<FacturacionUnidadOpcion> o = FacturacionDetalleCatalogo::buscarUnidad(unidad, tipo);
    QVERIFY(o);
    QCOMPARE(o->codigo, esperada);
}

void TstEmisionCatalogos::nombreYTablas()
{
    QCOMPARE(FacturacionDetalleCatalogo::nombreUnidad(QStringLiteral("MTQ"), QStringLiteral("bien")),
             QStringLiteral("Metro cúbico"));
    // LTR is not a service unit, so the name shown is that of the default, ZZ.
    QCOMPARE(FacturacionDetalleCatalogo::nombreUnidad(QStringLiteral("LTR"), QStringLiteral("servicio")),
             QStringLiteral("Servicio"));
    // The first and last entries are checked by position, so reordering these lists breaks the
    // test.
    QCOMPARE(FacturacionDetalleCatalogo::unidadesBien().first().etiqueta, QStringLiteral("NIU — Unidad"));
    QCOMPARE(FacturacionDetalleCatalogo::unidadesServicio().last().etiqueta,
             QStringLiteral("C62 — Sin unidad específica"));
    // The name is the part of the label after the dash; a label without one is returned whole and
    // trimmed.
    QCOMPARE((FacturacionUnidadOpcion{QStringLiteral("X"), QStringLiteral(" sin separador "), QString()}).nombre(),
             QStringLiteral("sin separador"));
}

// Old records may lack the type. A type that is given decides, otherwise the unit does: service
// units give "servicio"; NIU, LTR and a missing unit give "bien".
void TstEmisionCatalogos::tipoLegacy_data()
{
    QTest::addColumn<QString>("registro");
    QTest::addColumn<QString>("tipo");
    QTest::newRow("type wins over ZZ") << "{\"tipo_item\":\"bien\",\"unidad_medida\":\"ZZ\"}" << "bien";
    QTest::newRow("zz") << "{\"unidad_medida\":\"zz\"}" << "servicio";
    QTest::newRow("HUR") << "{\"unidad_medida\":\"HUR\"}" << "servicio";
    // TN is valid for both types once mapped to TNE, and here the service side wins.
    QTest::newRow("TN alias") << "{\"unidad_medida\":\"TN\"}" << "servicio";
    QTest::newRow("NIU") << "{\"unidad_medida\":\"NIU\"}" << "bien";
    QTest::newRow("LTR") << "{\"unidad_medida\":\"LTR\"}" << "bien";
    QTest::newRow("no unit") << "{}" << "bien";
    QTest::newRow("blank type is absent") << "{\"tipo_item\":\"  \",\"unidad_medida\":\"DAY\"}" << "servicio";
    // A type that is not blank is normalised and the unit is no longer asked, so "x" gives
    // "servicio" although NIU alone would give "bien".
    QTest::newRow("odd type word") << "{\"tipo_item\":\"x\",\"unidad_medida\":\"NIU\"}" << "servicio";
}

void TstEmisionCatalogos::tipoLegacy()
{
    QFETCH(QString, registro);
    QFETCH(QString, tipo);
    // The temporary bytes from toUtf8 live until the end of the full expression, long enough for
    // objCat to copy them.
    QCOMPARE(FacturacionDetalleCatalogo::inferirTipoItemLegacy(objCat(registro.toUtf8().constData())), tipo);
}

// Modes 1, 2 and 3 settle the type whatever the unit says, so their rows use a unit that points
// the other way. Modes 0 and 4 leave it to the unit: DAY gives a service, BX goods.
void TstEmisionCatalogos::codigoModo_data()
{
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<QString>("tipo");
    QTest::newRow("PROD with ZZ") << 2 << "ZZ" << "bien";
    QTest::newRow("ZZ code with NIU") << 3 << "NIU" << "servicio";
    QTest::newRow("SERV with BX") << 1 << "BX" << "servicio";
    QTest::newRow("empty code with DAY") << 0 << "DAY" << "servicio";
    QTest::newRow("typed code with BX") << 4 << "BX" << "bien";
}

void TstEmisionCatalogos::codigoModo()
{
    QFETCH(int, modo);
    QFETCH(QString, unidad);
    QFETCH(QString, tipo);
    QCOMPARE(FacturacionDetalleCatalogo::tipoItemDesdeCodigoModo(modo, unidad), tipo);
}

void TstEmisionCatalogos::descripciones()
{
    const QStringList entrada{QStringLiteral("  Flete Lima "), QStringLiteral("flete lima"), QString(),
                              QStringLiteral("Estiba")};
    // Duplicates are found after trimming and without regard to case. The first spelling is kept,
    // the order does not change, and empty entries are dropped.
    QCOMPARE(FacturacionDetalleCatalogo::descripcionesUnicas(entrada),
             (QStringList{QStringLiteral("Flete Lima"), QStringLiteral("Estiba")}));
    QStringList ocho;
    for (int i = 1; i <= 8; ++i)
        ocho << QStringLiteral("d%1").arg(i);
    // Of eight different texts the first five are kept, d1 to d5, not the five at the end of the
    // list.
    QCOMPARE(FacturacionDetalleCatalogo::ultimasDescripcionesUnicas(ocho), ocho.mid(0, 5));
}

// A code that is not in the catalogue becomes 027, which brings its 4 % and its need for route
// locations with it.
void TstEmisionCatalogos::detraccion_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("porcentaje");
    QTest::addColumn<bool>("ruta");
    QTest::newRow("null") << QString() << "027" << "4" << true;
    QTest::newRow("099") << "099" << "027" << "4" << true;
    QTest::newRow("999") << "999" << "027" << "4" << true;
    // The code must have its three digits: "21" is not completed to "021", so it gives 4 % instead
    // of 10 %.
    QTest::newRow("21 is not zero-filled") << "21" << "027" << "4" << true;
    QTest::newRow("021 with blanks") << " 021 " << "021" << "10" << true;
    QTest::newRow("026") << "026" << "026" << "10" << true;
    QTest::newRow("027") << "027" << "027" << "4" << true;
    QTest::newRow("037 needs no route, 12 %") << "037" << "037" << "12" << false;
}

void TstEmisionCatalogos::detraccion()
{
    QFETCH(QString, codigo);
    QFETCH(QString, normal);
    QFETCH(QString, porcentaje);
    QFETCH(bool, ruta);
    QCOMPARE(FacturacionDetraccionCatalogo::normalizarCodigo(codigo), normal);
    QCOMPARE(FacturacionDetraccionCatalogo::opcion(codigo).codigo, normal);
    // The lookups take the raw code and must normalise it themselves, otherwise the rows with
    // unknown codes would find nothing.
    const Decimal pct = FacturacionDetraccionCatalogo::porcentajePara(codigo);
    QCOMPARE(pct, *Decimal::fromString(porcentaje));
    QCOMPARE(FacturacionDetraccionCatalogo::requiereUbigeosRuta(codigo), ruta);
    QCOMPARE(FacturacionDetraccionCatalogo::textoPorcentaje(pct), porcentaje);
}

// Whole percentages are printed without decimals, all others with exactly two.
void TstEmisionCatalogos::textoPorcentaje_data()
{
    QTest::addColumn<QString>("porcentaje");
    QTest::addColumn<QString>("texto");
    QTest::newRow("whole") << "12" << "12";
    QTest::newRow("zero") << "0" << "0";
    QTest::newRow("one decimal gets two") << "12.5" << "12.50";
    // Whether a value is whole is decided before rounding: 1.0001 prints as "1.00" and not as "1".
    QTest::newRow("tiny fraction is not whole") << "1.0001" << "1.00";
    QTest::newRow("half rounds up") << "1.125" << "1.13";
}

void TstEmisionCatalogos::textoPorcentaje()
{
    QFETCH(QString, porcentaje);
    QFETCH(QString, texto);
    QCOMPARE(FacturacionDetraccionCatalogo::textoPorcentaje(*Decimal::fromString(porcentaje)), texto);
}

// Main and detail are trimmed and joined with a dash, which appears only when both have text. The
// fallback is used only when both are blank.
void TstEmisionCatalogos::formatUbicacion_data()
{
    QTest::addColumn<QString>("principal");
    QTest::addColumn<QString>("alterno");
    QTest::addColumn<QString>("detalle");
    QTest::addColumn<QString>("texto");
    QTest::newRow("both") << " 150101 " << "Lima" << " Av. Grau 1 " << "150101 - Av. Grau 1";
    QTest::newRow("main only") << "150101" << "Lima" << "  " << "150101";
    QTest::newRow("detail only") << " " << "Lima" << "Av. Grau 1" << "Av. Grau 1";
    QTest::newRow("fallback trimmed") << "" << "  Lima / Lima  " << "" << "Lima / Lima";
    QTest::newRow("all blank") << " " << " " << "" << "";
}

void TstEmisionCatalogos::formatUbicacion()
{
    QFETCH(QString, principal);
    QFETCH(QString, alterno);
    QFETCH(QString, detalle);
    QFETCH(QString, texto);
    QCOMPARE(FacturacionDetraccionCatalogo::formatUbicacion(principal, alterno, detalle), texto);
}

// The flag chooses one of the two codes, and the chosen one is trimmed.
void TstEmisionCatalogos::operacionEfectiva()
{
    QCOMPARE(FacturacionOperacionCatalogo::efectivo(true, QStringLiteral("0101"), QStringLiteral(" 1001 ")),
             QStringLiteral("1001"));
    QCOMPARE(FacturacionOperacionCatalogo::efectivo(false, QStringLiteral(" 0101"), QStringLiteral("1001")),
             QStringLiteral("0101"));
    // No fallback to the other code: when the flag picks an empty one, the result is empty even
    // though 1001 is at hand.
    QCOMPARE(FacturacionOperacionCatalogo::efectivo(false, QString(), QStringLiteral("1001")), QString());
}

KORVAN_TEST_MAIN(TstEmisionCatalogos)

// Each option shows what SUNAT means by the code it sends.
void TstEmisionCatalogos::etiquetasSunat_data()
{
    // The first column names the list to search, and the label is compared whole, accents and
    // dashes included.
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("etiqueta");
    QTest::newRow("legend 1000") << "leyenda" << "1000" << "Monto en letras";
    QTest::newRow("legend 2000") << "leyenda" << "2000" << "Comprobante de percepción";
    QTest::newRow("legend 2001") << "leyenda" << "2001"
                                 << "Bienes transferidos en la Amazonía para ser consumidos en la misma";
    QTest::newRow("legend 2002") << "leyenda" << "2002"
                                 << "Servicios prestados en la Amazonía para ser consumidos en la misma";
    QTest::newRow("operation 0202") << "operacion" << "0202" << "Exportación de servicios – hospedaje a no domiciliados";
    QTest::newRow("operation 0203") << "operacion" << "0203" << "Exportación de servicios – transporte de navieras";
    QTest::newRow("operation 0205") << "operacion" << "0205" << "Exportación de servicios – paquete turístico";
    QTest::newRow("unit GLI") << "unidad" << "GLI" << "Galón inglés (4,55 L)";
}

void TstEmisionCatalogos::etiquetasSunat()
{
    QFETCH(QString, tabla);
    QFETCH(QString, codigo);
    QFETCH(QString, etiqueta);
    // Stays empty when the code is not in the list. All expected labels have text, so a removed
    // code fails the comparison too.
    QString hallada;
    if (tabla == QLatin1String("unidad")) {
        // Units are searched in the goods list only, and compared by name, without the code that
        // starts their label.
        for (const FacturacionUnidadOpcion &u : FacturacionDetalleCatalogo::unidadesBien())
            if (u.codigo == codigo)
                hallada = u.nombre();
    } else {
        // Any table name other than "leyenda" ends up in the operation types, so a new kind of
        // table needs its own branch here.
        const QList<FacturacionEmisionAvanzadoOpcion> &lista = tabla == QLatin1String("leyenda")
                                                                   ? EmitirComprobanteAvanzadoController::codigosLeyenda()
                                                                   : EmitirComprobanteAvanzadoController::tiposOperacion();
        for (const FacturacionEmisionAvanzadoOpcion &o : lista)
            if (o.codigo == codigo)
                hallada = o.etiqueta;
    }
    QCOMPARE(hallada, etiqueta);
}

} // namespace tst_emision_catalogos

#include "tst_emision_catalogos.moc"
