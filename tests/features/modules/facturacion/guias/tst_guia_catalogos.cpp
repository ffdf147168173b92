/*
 * Pins the built-in tables and the text rules for transfer motives and related documents, then the
 * reading of loosely shaped service rows. Most tests are table driven: Qt runs the matching _data
 * slot first, then the test once per row, so a column's name and type must agree with its QFETCH.
 * The lookups are pure calls on fixed input, so the tests share no state and need no order. Type
 * inference, number checking and number repair are tested apart, yet they overlap: a series letter
 * can change the type that a number is checked against.
 */
#include "features/modules/facturacion/guias/models/guia_catalogos.h"
#include "features/modules/facturacion/guias/models/guia_registrada_externa.h"

#include "core/errors/app_exception.h"
#include "facturacion_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_guia_catalogos {

namespace {

using facturacion_test::obj;

// Stands in for an empty optional, so one QString column can hold either the expected message or
// its absence. It works only while no real message is a bare dash.
const QString kSinMensaje = QStringLiteral("-");

} // namespace

class TstGuiaCatalogos : public QObject
{
    Q_OBJECT
private slots:
    void builtInMotives();
    void motiveLookups_data();
    void motiveLookups();
    void buyerApart_data();
    void buyerApart();
    void optionsFromService_data();
    void optionsFromService();

    void relatedDocumentCodes_data();
    void relatedDocumentCodes();
    void effectiveType_data();
    void effectiveType();
    void relatedNumberChecks_data();
    void relatedNumberChecks();
    void relatedNumberRepairs_data();
    void relatedNumberRepairs();

    void registeredCarrierGuides_data();
    void registeredCarrierGuides();
    void registeredCarrierGuideIllTyped();
};

// Compares the whole code list, so an added, dropped or reordered motive fails here. The codes are
// not contiguous: 10, 11, 12, 15 and 16 are absent, so a code cannot be turned into an index by
// arithmetic.
void TstGuiaCatalogos::builtInMotives()
{
    const QList<GuiaCatalogoOpcion> &motivos = GuiaRemisionCatalogo::motivosTraslado();
    QStringList codigos;
    for (const GuiaCatalogoOpcion &m : motivos)
        codigos << m.codigo;
    // The outer parentheses keep the commas of the braced list from being read as extra macro
    // arguments.
    QCOMPARE(codigos, (QStringList{"01", "02", "03", "04", "05", "06", "07", "08", "09", "13", "14", "17", "18", "19"}));
    // Index 4 is the fifth entry, code 05, which ties the names to the same order as the codes.
    QCOMPARE(motivos.at(4).nombre, QStringLiteral("Consignación"));
    QCOMPARE(GuiaGrtCatalogo::tiposDocRelacionado().size(), 5);
}

// Each row feeds one input to three lookups, which accept either a code or a full label. Input
// that matches neither comes back unchanged instead of as an error.
void TstGuiaCatalogos::motiveLookups_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("palabra");
    // A single digit is padded, so "4" finds 04. Its short word, Interno, does not occur in the
    // label, so short words cannot be derived by cutting the label.
    QTest::newRow("4") << "4" << "Traslado entre establecimientos de la misma empresa" << "04" << "Interno";
    // 11 falls in the gap between 09 and 13, so all three lookups echo it.
    QTest::newRow("11 is not listed") << "11" << "11" << "11" << "11";
    QTest::newRow("label Venta") << "Venta" << "Venta" << "01" << "Venta";
    // Blanks around a label are trimmed before matching, while the next row shows that letter case
    // must match exactly.
    QTest::newRow("label Compra") << " Compra " << "Compra" << "02" << "Compra";
    QTest::newRow("lower case is no label") << "compra" << "compra" << "compra" << "compra";
    // Blank input yields a dash from all three lookups, even the one for codes, so a caller must
    // not take that result for a real code.
    QTest::newRow("blanks") << "   " << "—" << "—" << "—";
    QTest::newRow("17") << "17" << "Traslado de bienes para transformación" << "17" << "Transformación";
    QTest::newRow("13") << "13" << "Otros" << "13" << "Otros";
    QTest::newRow("99") << "99" << "99" << "99" << "99";
    QTest::newRow("5 first word") << "5" << "Consignación" << "05" << "Consignación";
    QTest::newRow("label with accents") << "Devolución" << "Devolución" << "06" << "Devolución";
    // Padding does not work backwards: 001 is not shortened to 01, so it counts as unknown.
    QTest::newRow("three digits") << "001" << "001" << "001" << "001";
}

void TstGuiaCatalogos::motiveLookups()
{
    QFETCH(QString, input);
    QFETCH(QString, label);
    QFETCH(QString, codigo);
    QFETCH(QString, palabra);
    QCOMPARE(GuiaRemisionCatalogo::motivoTrasladoLabel(input), label);
    QCOMPARE(GuiaRemisionCatalogo::motivoTrasladoCodigo(input), codigo);
    QCOMPARE(GuiaRemisionCatalogo::motivoTrasladoPalabraCorta(input), palabra);
}

void TstGuiaCatalogos::buyerApart_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("permite");
    QTest::newRow("3") << "3" << true;
    QTest::newRow("03") << "03" << true;
    QTest::newRow("04") << "04" << false;
    // The code is padded here but not trimmed: "3" passes and " 3" does not. Callers have to trim
    // first, unlike with the label lookups above.
    QTest::newRow("untrimmed") << " 3" << false;
}

void TstGuiaCatalogos::buyerApart()
{
    QFETCH(QString, codigo);
    QFETCH(bool, permite);
    QCOMPARE(GuiaRemisionCatalogo::permiteCompradorDistinto(codigo), permite);
    // The hint exists exactly when a separate buyer is allowed, so either call can serve as the
    // test for the other.
    QCOMPARE(GuiaRemisionCatalogo::hintCompradorDistinto(codigo).has_value(), permite);
    // Guards the dereference below, since reading an empty optional is undefined behaviour.
    if (permite)
        QVERIFY(GuiaRemisionCatalogo::hintCompradorDistinto(codigo)->startsWith(QStringLiteral("Motivo 03: ")));
}

void TstGuiaCatalogos::optionsFromService_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("nombre");
    // A numeric 1 becomes the two-character text "01", the form the built-in list uses, and the
    // name loses its outer blanks.
    QTest::newRow("numeric code") << obj("{\"code\":1,\"name\":\" Venta \"}") << "01" << "Venta";
    QTest::newRow("codigo and nombre") << obj("{\"codigo\":\" 02 \",\"nombre\":\"Compra\"}") << "02" << "Compra";
    // The third pair of accepted key names. A code that is not a number passes through without
    // padding.
    QTest::newRow("id and descripcion") << obj("{\"id\":\"ABC\",\"descripcion\":\"Otro\"}") << "ABC" << "Otro";
    // An empty object gives an option with two empty strings and does not throw, so callers must
    // check for emptiness themselves.
    QTest::newRow("nothing") << QJsonObject() << "" << "";
}

void TstGuiaCatalogos::optionsFromService()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, codigo);
    QFETCH(QString, nombre);
    QCOMPARE(GuiaCatalogoOpcion::fromJson(json), (GuiaCatalogoOpcion{codigo, nombre}));
}

void TstGuiaCatalogos::relatedDocumentCodes_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("permitido");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<bool>("ruc");
    QTest::newRow("9") << " 9" << true << "09" << "Guía de remisión remitente" << true;
    // Normalising falls back to 01 for codes that are not permitted, here an empty one and in the
    // next row 31. Afterwards they look like a genuine invoice, so a caller that wants to reject
    // them must ask esCodigoDocRelacionadoPermitido first.
    QTest::newRow("empty") << "" << false << "01" << "Factura" << true;
    QTest::newRow("31") << "31" << false << "01" << "Factura" << true;
    // The one row here whose type needs no RUC of the issuer.
    QTest::newRow("12") << "12" << true << "12" << "Ticket o cinta emitido por máquina registradora" << false;
    QTest::newRow("50") << "50" << true << "50" << "Declaración aduanera de mercancías" << true;
}

void TstGuiaCatalogos::relatedDocumentCodes()
{
    QFETCH(QString, codigo);
    QFETCH(bool, permitido);
    QFETCH(QString, normal);
    QFETCH(QString, descripcion);
    QFETCH(bool, ruc);
    QCOMPARE(GuiaGrtCatalogo::esCodigoDocRelacionadoPermitido(codigo), permitido);
    QCOMPARE(GuiaGrtCatalogo::normalizarCodigoDocRelacionado(codigo), normal);
    QCOMPARE(GuiaGrtCatalogo::descripcionDocRelacionado(codigo), descripcion);
    QCOMPARE(GuiaGrtCatalogo::docRelTipoRequiereRucEmisor(codigo), ruc);
    // A hint is expected for every row, including the codes that are not permitted, so a field can
    // show one without checking first.
    QVERIFY(GuiaGrtCatalogo::hintNumeroDocRelacionado(codigo).startsWith(QStringLiteral("ej. ")));
}

void TstGuiaCatalogos::effectiveType_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("efectivo");
    // The series letter wins over the chosen code, whatever its case: 01 with b001-45 is treated
    // as 03. The next row shows the reverse, with a one-digit code and a leading blank.
    QTest::newRow("invoice with a B series") << "01" << "b001-45" << "03";
    QTest::newRow("boleta with an F series") << "3" << " F001-1" << "01";
    // Only invoice and boleta are swapped for each other. A guide or a ticket keeps its type even
    // when its number starts with F or B.
    QTest::newRow("guide keeps its type") << "09" << "F001-45" << "09";
    QTest::newRow("ticket keeps its type") << "12" << "B001-1" << "12";
    QTest::newRow("no series to infer") << "01" << "12345" << "01";
}

void TstGuiaCatalogos::effectiveType()
{
    QFETCH(QString, codigo);
    QFETCH(QString, numero);
    QFETCH(QString, efectivo);
    QCOMPARE(GuiaGrtCatalogo::tipoDocRelacionadoEfectivo(codigo, numero), efectivo);
}

void TstGuiaCatalogos::relatedNumberChecks_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("mensaje");
    // Inner and outer blanks are dropped and letters raised before the format is checked, so this
    // reads as F001-123 and passes.
    QTest::newRow("cleaned to F001-123") << "01" << "  f001 - 123 " << kSinMensaje;
    // Passes because the F series first turns type 03 into 01, and the invoice format is the one
    // then applied.
    QTest::newRow("F series makes a boleta an invoice") << "03" << "F001-1" << kSinMensaje;
    QTest::newRow("guide without dash")
        << "09" << "EG07118" << "GRR electrónica: serie T### o EG## y correlativo numérico (ej. EG07-118).";
    QTest::newRow("guide T series") << "09" << "T001-100" << kSinMensaje;
    // The series is fine; the nine digits after the dash are one too many for the eight-digit form
    // in the message.
    QTest::newRow("nine digits")
        << "01" << "F001-123456789" << "Factura: use formato F001-00000123 (serie F + correlativo numérico).";
    // X points to no other type, so the number stays a boleta and gets the boleta message.
    QTest::newRow("boleta series") << "03" << "X001-1" << "Boleta: use formato B001-00000123 (serie B, no F).";
    // Two blanks count as empty, which has its own message ahead of any format complaint.
    QTest::newRow("empty") << "01" << "  " << "Indica el número del documento relacionado.";
    QTest::newRow("ticket") << "12" << "t-0001234" << kSinMensaje;
    QTest::newRow("ticket with a slash") << "12" << "T/1" << "Ticket: número no válido.";
    QTest::newRow("customs declaration") << "50" << "118-2026-10-001234" << kSinMensaje;
    // The same digits without dashes are refused, since the dashes are part of this format.
    QTest::newRow("customs without dashes") << "50" << "118202610001234" << "DAM: use formato 118-2026-10-001234.";
    QTest::newRow("unknown code checks as an invoice") << "31" << "F001-1" << kSinMensaje;
}

void TstGuiaCatalogos::relatedNumberChecks()
{
    QFETCH(QString, codigo);
    QFETCH(QString, numero);
    QFETCH(QString, mensaje);
    QCOMPARE(GuiaGrtCatalogo::validarFormatoNumeroDocRelacionado(codigo, numero).value_or(kSinMensaje), mensaje);
}

// Repair returns a corrected number or nothing. Where a repair is tried, the dashes are dropped,
// the text is split after four characters, and the result must still pass the format of its type.
void TstGuiaCatalogos::relatedNumberRepairs_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("reparado"); // "-": none
    QTest::newRow("valid stays") << "01" << " f001-0007 " << "F001-0007";
    // Split after four characters: F001 and 123, joined again as F001-123.
    QTest::newRow("invoice dash put back") << "01" << "F001123" << "F001-123";
    QTest::newRow("misplaced dash") << "03" << "B-001-12" << "B001-12";
    // The split leaves F001 and the ten digits 2345678901, too many for an invoice, so nothing is
    // returned.
    QTest::newRow("invoice beyond repair") << "01" << "F0012345678901" << "-";
    QTest::newRow("EG series") << "09" << "EG07118" << "EG07-118";
    QTest::newRow("T series") << "09" << "T0011" << "T001-1";
    // The split gives X123-4567, but X is no series for a guide, so a tidy-looking result is still
    // refused.
    QTest::newRow("split at four fails the format") << "09" << "X1234567" << "-";
    QTest::newRow("customs valid") << "50" << "118-2026-10-1234" << "118-2026-10-1234";
    // Customs declarations and tickets get no dash put back: they are returned if valid and
    // refused otherwise.
    QTest::newRow("customs not repaired") << "50" << "11820261 01234" << "-";
    QTest::newRow("ticket not repaired") << "12" << "T/1" << "-";
    QTest::newRow("empty") << "09" << " " << "-";
    // The cut goes by position, so the seven digits after F001 keep their leading zeros.
    QTest::newRow("zeros kept as typed") << "01" << "F0010000012" << "F001-0000012";
}

void TstGuiaCatalogos::relatedNumberRepairs()
{
    QFETCH(QString, codigo);
    QFETCH(QString, numero);
    QFETCH(QString, reparado);
    QCOMPARE(GuiaGrtCatalogo::normNumeroDocRelacionado(codigo, numero).value_or(QStringLiteral("-")), reparado);
}

void TstGuiaCatalogos::registeredCarrierGuides_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<qint64>("idServicio");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<bool>("pdf");
    // The timestamp is cut to its ten-character date and the number is trimmed. A file id is
    // enough to report a PDF, even though tiene_pdf says false.
    QTest::newRow("date and time, file without flag")
        << obj("{\"id_servicio\":4,\"numero_guia_transportista\":\" V001-9 \",\"fecha_guia\":\"2026-01-15T10:00:00\","
               "\"tiene_pdf\":false,\"id_archivo\":77}")
        << qint64(4) << "V001-9" << "2026-01-15" << true;
    // A date shorter than ten characters is kept as it is, the text TRUE counts as a set flag, and
    // a missing id_servicio becomes 0.
    QTest::newRow("short service date taken whole")
        << obj("{\"numero_completo\":\"V001-1\",\"fecha_servicio\":\"2026-1\",\"tiene_pdf\":\"TRUE\"}") << qint64(0)
        << "V001-1" << "2026-1" << true;
    // With both dates present the carrier's wins. The number 2 does not count as a set flag, and
    // an absent number displays as empty text.
    QTest::newRow("carrier date before the service's")
        << obj("{\"fecha_guia_transportista\":\"2026-02-01\",\"fecha_servicio\":\"2026-03-01\",\"tiene_pdf\":2}")
        << qint64(0) << "" << "2026-02-01" << false;
}

void TstGuiaCatalogos::registeredCarrierGuides()
{
    QFETCH(QJsonObject, row);
    QFETCH(qint64, idServicio);
    QFETCH(QString, numero);
    QFETCH(QString, fecha);
    QFETCH(bool, pdf);
    const GuiaRegistradaExterna g = GuiaRegistradaExterna::fromApiRow(row);
    QCOMPARE(g.idServicio, idServicio);
    QCOMPARE(g.numeroDisplay(), numero);
    QCOMPARE(g.fechaGuia, fecha);
    QCOMPARE(g.tienePdf, pdf);
}

// A missing id is tolerated, but one sent as text throws, even when the text holds digits such as
// "4". A fractional id is truncated, 12.9 to 12, not rounded.
void TstGuiaCatalogos::registeredCarrierGuideIllTyped()
{
    QVERIFY_THROWS_EXCEPTION(AppException, GuiaRegistradaExterna::fromApiRow(obj("{\"id_servicio\":\"4\"}")));
    QVERIFY_THROWS_EXCEPTION(AppException, GuiaRegistradaExterna::fromApiRow(obj("{\"id_archivo\":\"x\"}")));
    QCOMPARE(GuiaRegistradaExterna::fromApiRow(obj("{\"id_archivo\":12.9}")).idArchivo, std::optional<qint64>(12));
}

KORVAN_TEST_MAIN(TstGuiaCatalogos)

} // namespace tst_guia_catalogos

#include "tst_guia_catalogos.moc"
