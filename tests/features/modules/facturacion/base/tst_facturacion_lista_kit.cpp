/*
 * Checks the helpers behind the billing list: SUNAT state vocabulary, issue deadlines, file names,
 * secondary texts, client names and the KPI donut cards. Most checks are tables: a data slot lays
 * out inputs with the expected results, and the slot of the same name fetches one row, calls the
 * helper and compares. The remaining slots build their inputs in place. The test class has no
 * fields, so rows and slots share nothing through it. Today's date comes from an app clock that
 * the deadline test sets by hand before reading it.
 */
#include "core/api/http.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/base/domain/comprobante_archivos.h"
#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/base/models/sunat_documentos_tabla.h"
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"
#include "features/modules/facturacion/base/domain/facturacion_plazo_emision.h"
#include "features/modules/facturacion/base/domain/facturacion_sunat_vocabulario.h"
#include "features/modules/facturacion/base/domain/registro_externo_presentacion.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "manual_timers.h"

#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

// Qt Test carries column values through QMetaType, so the project types used in addColumn and
// QFETCH are declared here. The macro specialises a template of Qt's global namespace, which is
// why these lines stand before the test namespace opens.
Q_DECLARE_METATYPE(ColorEstadoSunat)
Q_DECLARE_METATYPE(ConteoEstadosSunat)
Q_DECLARE_METATYPE(RegistroComprobanteExternoEstado)
Q_DECLARE_METATYPE(FacturacionKpiVistaEntrada)
Q_DECLARE_METATYPE(QList<std::optional<FactDocumentType>>)
Q_DECLARE_METATYPE(std::optional<FactDocumentType>)
Q_DECLARE_METATYPE(QList<Decimal>)

namespace tst_facturacion_lista_kit {

// Qt Test finds the private slots by reflection and pairs them by name: x_data() runs first and
// fills the table, then x() runs once per row. Renaming one half of a pair breaks the link, and
// QFETCH in the other half then has no data to read. Slots with no _data partner run a single
// time.
class TstFacturacionListaKit : public QObject
{
    Q_OBJECT
private slots:
    void vocabulario_data();
    void vocabulario();
    void contadores();
    void ordenDeEstados_data();
    void ordenDeEstados();
    void errorDeConexion_data();
    void errorDeConexion();
    void errorDeConexionDeTextosGuardados();
    void plazoEmision_data();
    void plazoEmision();
    void plazoMensaje();
    void nombreArchivo_data();
    void nombreArchivo();
    void metaTextos_data();
    void metaTextos();
    void etiquetaAnulacion_data();
    void etiquetaAnulacion();
    void etiquetaMes_data();
    void etiquetaMes();
    void registroExterno_data();
    void registroExterno();
    void clienteDisplay_data();
    void clienteDisplay();
    void clienteStats();
    void selVsResto_data();
    void selVsResto();
    void donutCliente_data();
    void donutCliente();
    void donutClienteElegidoAusente();
    void donutEstadoSunat_data();
    void donutEstadoSunat();
    void donutTipo_data();
    void donutTipo();
    void tarjetaVista_data();
    void tarjetaVista();
    void totalKpi_data();
    void totalKpi();
    void nombresComerciales();
};

namespace {

// Builds an expected colour that is a literal ARGB value, for states whose colour does not depend
// on the theme role.
ColorEstadoSunat fijo(quint32 argb)
{
    return {ColorEstadoSunatRol::fijo, argb};
}

// Builds an expected colour that names a role instead of a value. The argb part is filled with 0,
// since the row has no literal colour to state.
ColorEstadoSunat rol(ColorEstadoSunatRol r)
{
    return {r, 0};
}

} // namespace

// Lists raw state texts with what the nine vocabulary helpers should return for them. The values
// streamed into a row must follow the column order and types exactly: 1.0 has to stay a double and
// 2 an int, while a bare string literal is stored by Qt Test as a QString.
void TstFacturacionListaKit::vocabulario_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<ColorEstadoSunat>("color");
    QTest::addColumn<QString>("icono");
    QTest::addColumn<QString>("iconoTabla");
    // Phase and progress move together in these rows: phase 0 goes with 0.15, phase 1 with 0.58
    // and phase 2 with 1.0. A new row that breaks the pairing would describe a different progress
    // scale.
    QTest::addColumn<int>("fase");
    QTest::addColumn<double>("progreso");
    QTest::addColumn<QString>("clave");
    // The two spinner flags exclude each other in the table: pending and in-process states turn,
    // sent and observed states show a still one, and the other rows have neither.
    QTest::addColumn<bool>("girando");
    QTest::addColumn<bool>("estatico");

    const auto verde = fijo(0xFF22C55E);
    // The first three rows show that letter case and outer blanks make no difference: "aceptado",
    // "ACEPTADO" and "  Aceptado " give the same label, colour, icons and key.
    QTest::newRow("aceptado") << "aceptado" << "Aceptado" << verde << "check_circle_rounded" << "check" << 2 << 1.0 << "aceptado" << false << false;
    QTest::newRow("ACEPTADO") << "ACEPTADO" << "Aceptado" << verde << "check_circle_rounded" << "check" << 2 << 1.0 << "aceptado" << false << false;
    QTest::newRow("capitalizado con blancos") << "  Aceptado " << "Aceptado" << verde << "check_circle_rounded" << "check" << 2 << 1.0 << "aceptado" << false << false;
    QTest::newRow("rechazado") << "rechazado" << "Rechazado" << rol(ColorEstadoSunatRol::error) << "cancel_rounded" << "warning_amber_rounded" << 2 << 1.0 << "rechazado" << false << false;
    QTest::newRow("pendiente") << "pendiente" << "Pendiente" << rol(ColorEstadoSunatRol::pendiente) << "hourglass_top_rounded" << "schedule_rounded" << 1 << 0.58 << "pendiente" << true << false;
    QTest::newRow("no_enviado") << "no_enviado" << "No enviado" << fijo(0xFF64748B) << "cloud_off_outlined" << "schedule_rounded" << 0 << 0.15 << "no_enviado" << false << false;
    // Hyphen, underscore and runs of blanks count as the same separator, so "No-Enviado" matches
    // no_enviado here and "en  proceso" matches EN_PROCESO further down.
    QTest::newRow("no-enviado") << "No-Enviado" << "No enviado" << fijo(0xFF64748B) << "cloud_off_outlined" << "schedule_rounded" << 0 << 0.15 << "no_enviado" << false << false;
    // A draft keeps its own label, "Borrador", but shares the key no_enviado. Label and key are
    // separate results: filters and counters group by key while the row still shows the finer
    // wording.
    QTest::newRow("borrador") << "borrador" << "Borrador" << fijo(0xFF64748B) << "cloud_off_outlined" << "schedule_rounded" << 0 << 0.15 << "no_enviado" << false << false;
    QTest::newRow("EN_PROCESO") << "EN_PROCESO" << "En proceso" << fijo(0xFF0EA5E9) << "sync_rounded" << "schedule_rounded" << 1 << 0.58 << "pendiente" << true << false;
    QTest::newRow("en-proceso") << "en-proceso" << "En proceso" << fijo(0xFF0EA5E9) << "sync_rounded" << "schedule_rounded" << 1 << 0.58 << "pendiente" << true << false;
    QTest::newRow("en  proceso") << "en  proceso" << "En proceso" << fijo(0xFF0EA5E9) << "sync_rounded" << "schedule_rounded" << 1 << 0.58 << "pendiente" << true << false;
    // "enviado" falls under the key pendiente like "en proceso", yet its spinner is the still one
    // and its icon differs. Grouping by key therefore must not be used to choose the icon or the
    // spinner.
    QTest::newRow("enviado") << "enviado" << "Enviado" << fijo(0xFF0EA5E9) << "outbound_rounded" << "schedule_rounded" << 1 << 0.58 << "pendiente" << false << true;
    QTest::newRow("observado") << "OBSERVADO" << "Observado" << fijo(0xFFF59E0B) << "info_outline_rounded" << "warning_amber_rounded" << 1 << 0.58 << "observado" << false << true;
    QTest::newRow("anulado") << "anulado" << "Anulado" << fijo(0xFF94A3B8) << "block_rounded" << "block_rounded" << 2 << 1.0 << "anulado" << false << false;
    QTest::newRow("baja") << "BAJA" << "Baja" << fijo(0xFF94A3B8) << "block_rounded" << "block_rounded" << 2 << 1.0 << "baja" << false << false;
    QTest::newRow("anulacion_en_proceso") << "anulacion_en_proceso" << "Anulación en curso" << rol(ColorEstadoSunatRol::primario) << "help_outline_rounded" << "schedule_rounded" << 1 << 0.58 << "anulacion_en_proceso" << false << false;
    // The text "sin estado" and the empty text look alike but part ways: the first gets the word
    // rule's capitals, "Sin Estado", and phase 0, the second the fixed label "Sin estado" and
    // phase 1. Both end in the key no_enviado.
    QTest::newRow("sin estado") << "sin estado" << "Sin Estado" << rol(ColorEstadoSunatRol::primario) << "help_outline_rounded" << "schedule_rounded" << 0 << 0.15 << "no_enviado" << false << false;
    QTest::newRow("vacío") << "" << "Sin estado" << rol(ColorEstadoSunatRol::primario) << "help_outline_rounded" << "schedule_rounded" << 1 << 0.58 << "no_enviado" << false << false;
    // An unknown state is not rejected. Its words are capitalised for the label, joined with
    // underscores in lower case for the key, and it takes the primary role, the help icon and
    // phase 1: "EN_REVISION manual" becomes "En Revision Manual" and en_revision_manual.
    QTest::newRow("desconocido de dos palabras") << "EN_REVISION manual" << "En Revision Manual" << rol(ColorEstadoSunatRol::primario) << "help_outline_rounded" << "schedule_rounded" << 1 << 0.58 << "en_revision_manual" << false << false;
    // Accented texts are not the unaccented states: they fall to the word rule.
    QTest::newRow("con tilde") << "ANULACIÓN en proceso" << "Anulación En Proceso" << rol(ColorEstadoSunatRol::primario) << "help_outline_rounded" << "schedule_rounded" << 1 << 0.58 << "anulación_en_proceso" << false << false;
}

// Passes the same raw text to the nine helpers, so each has to cope with case, blanks and
// separators by itself; no caller normalises first. The progress comparison uses QCOMPARE's
// relative tolerance for doubles.
void TstFacturacionListaKit::vocabulario()
{
    QFETCH(QString, estado);
    QFETCH(QString, etiqueta);
    QFETCH(ColorEstadoSunat, color);
    QFETCH(QString, icono);
    QFETCH(QString, iconoTabla);
    QFETCH(int, fase);
    QFETCH(double, progreso);
    QFETCH(QString, clave);
    QFETCH(bool, girando);
    QFETCH(bool, estatico);
    QCOMPARE(etiquetaEstadoSunat(estado), etiqueta);
    QCOMPARE(colorRolEstadoSunat(estado), color);
    QCOMPARE(iconoEstadoSunat(estado), icono);
    QCOMPARE(iconoEstadoSunatTabla(estado), iconoTabla);
    QCOMPARE(faseProcesoSunat(estado), fase);
    QCOMPARE(progresoEstadoSunat(estado), progreso);
    QCOMPARE(claveEstadoSunat(estado), clave);
    QCOMPARE(estadoSunatChipSpinnerGirando(estado), girando);
    QCOMPARE(estadoSunatChipSpinnerEstatico(estado), estatico);
}

void TstFacturacionListaKit::contadores()
{
    // Two of the four texts are accepted once case is ignored and one is rejected. The count of
    // those other than accepted is 4 - 2 = 2, so the empty state is counted there instead of being
    // skipped.
    const QStringList cuatro{QStringLiteral("aceptado"), QStringLiteral("ACEPTADO"), QStringLiteral("rechazado"), QString()};
    QCOMPARE(contarEstadosSunatAceptados(cuatro), 2);
    QCOMPARE(contarEstadosSunatRechazados(cuatro), 1);
    QCOMPARE(contarEstadosSunatDistintosDeAceptado(cuatro), 2);

    const QStringList mezcla{QStringLiteral("EN_PROCESO"), QStringLiteral("aceptado"), QStringLiteral("en-proceso"),
                             QStringLiteral("Enviado"), QStringLiteral("pendiente"), QStringLiteral("borrador"),
                             QString(), QStringLiteral("observado")};
    // Counting is by key, not by text. EN_PROCESO, en-proceso, Enviado and pendiente add up to 4
    // under pendiente; borrador and the empty text make 2 under no_enviado; with one accepted and
    // one observed, the eight inputs are accounted for.
    const ConteoEstadosSunat esperado{{QStringLiteral("pendiente"), 4}, {QStringLiteral("aceptado"), 1},
                                      {QStringLiteral("no_enviado"), 2}, {QStringLiteral("observado"), 1}};
    QCOMPARE(contarPorEstadoSunat(mezcla), esperado);
    // No input gives an empty count, not a set of keys with zero.
    QCOMPARE(contarPorEstadoSunat({}), ConteoEstadosSunat());
}

// The order has two tiers. The preferred keys aceptado, pendiente, rechazado and no_enviado come
// first in that fixed sequence, whatever their counts; other keys follow by falling count. In the
// first row baja (7) therefore precedes observado (5), though both outnumber the two preferred
// keys ahead of them. Keys that were not counted do not appear.
void TstFacturacionListaKit::ordenDeEstados_data()
{
    QTest::addColumn<ConteoEstadosSunat>("conteo");
    QTest::addColumn<QStringList>("orden");
    QTest::newRow("preferidos y otros por cantidad")
        << ConteoEstadosSunat{{"observado", 5}, {"rechazado", 1}, {"aceptado", 2}, {"baja", 7}}
        << QStringList{"aceptado", "rechazado", "baja", "observado"};
    QTest::newRow("los cuatro preferidos en su orden")
        << ConteoEstadosSunat{{"no_enviado", 9}, {"rechazado", 1}, {"pendiente", 3}, {"aceptado", 1}}
        << QStringList{"aceptado", "pendiente", "rechazado", "no_enviado"};
    // The size of the gap does not matter: 50 voided documents still come after a single unsent
    // one.
    QTest::newRow("otro con más cantidad va detrás de un preferido")
        << ConteoEstadosSunat{{"anulado", 50}, {"no_enviado", 1}}
        << QStringList{"no_enviado", "anulado"};
    QTest::newRow("vacío") << ConteoEstadosSunat{} << QStringList{};
}

void TstFacturacionListaKit::ordenDeEstados()
{
    QFETCH(ConteoEstadosSunat, conteo);
    QFETCH(QStringList, orden);
    QCOMPARE(estadosSunatOrdenados(conteo), orden);
}

// The classifier works on message text, so the rows pin which fragments mark a connection failure
// and which do not. Absent and empty texts are not errors of this kind, and neither is an ordinary
// service message.
void TstFacturacionListaKit::errorDeConexion_data()
{
    QTest::addColumn<std::optional<QString>>("error");
    QTest::addColumn<bool>("conexion");
    QTest::newRow("ausente") << std::optional<QString>() << false;
    QTest::newRow("vacío") << std::optional<QString>(QString()) << false;
    // The fragment is found inside a longer text and in mixed case, so the match neither anchors
    // to the start nor depends on capitals.
    QTest::newRow("SocketException mezclado") << std::optional<QString>("Exception: SoCkEtExCePtIoN: Failed host lookup") << true;
    QTest::newRow("[500]") << std::optional<QString>("Error API [500]") << true;
    QTest::newRow("puerto 5432") << std::optional<QString>("could not reach server at port 5432") << true;
    QTest::newRow("Connection") << std::optional<QString>("Connection reset by peer") << true;
    QTest::newRow("TimeoutException") << std::optional<QString>("TimeoutException after 0:00:45") << true;
    QTest::newRow("future not completed") << std::optional<QString>("Future not completed") << true;
    QTest::newRow("error del servicio") << std::optional<QString>("La serie no existe") << false;
    // The brackets belong to the marker: "[500]" counts as a connection error, while the same
    // number in parentheses does not. Matching the bare number would also catch amounts or
    // document numbers that contain 500.
    QTest::newRow("500 sin corchetes") << std::optional<QString>("Error API (500)") << false;
}

void TstFacturacionListaKit::errorDeConexion()
{
    QFETCH(std::optional<QString>, error);
    QFETCH(bool, conexion);
    QCOMPARE(esErrorConexionFacturacion(error), conexion);
}

// Ties two helpers that have to agree: textoFalloFacturacion turns an exception into the stored
// text, and esErrorConexionFacturacion later sees nothing but that text. The time-out message
// passed in is Spanish and contains none of the fragments in the table above, so a change to the
// wording on either side can lose the classification without a compile error.
void TstFacturacionListaKit::errorDeConexionDeTextosGuardados()
{
    // What the billing controllers store for a time-out and a refused connection.
    const QString tiempo = textoFalloFacturacion(std::make_exception_ptr(TimeoutException(QStringLiteral("Tiempo de espera agotado."))));
    const QString rechazo = textoFalloFacturacion(std::make_exception_ptr(
        NetworkException(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"))));
    QVERIFY(esErrorConexionFacturacion(tiempo));
    QVERIFY(esErrorConexionFacturacion(rechazo));
    // The opposite case: a plain application error with its own message must not be taken for a
    // connection failure.
    const QString servicio = textoFalloFacturacion(std::make_exception_ptr(AppException(QStringLiteral("Serie inválida"))));
    QVERIFY(!esErrorConexionFacturacion(servicio));
    // With no text to show, the friendly message falls back to a general sentence instead of an
    // empty one.
    QCOMPARE(mensajeErrorFacturacionAmigable(QString()), QStringLiteral("Ocurrió un error al cargar los datos. Intentá de nuevo."));
}

// With 14 March as today, a boleta may go back five days, to the 9th, and a factura three, to the
// 11th. Both ends are included: the minimum itself and today are within the period. A date before
// the minimum is pulled up to it, and a future date is pulled back to today.
void TstFacturacionListaKit::plazoEmision_data()
{
    QTest::addColumn<bool>("boleta");
    QTest::addColumn<QDate>("fecha");
    QTest::addColumn<QDate>("minima");
    QTest::addColumn<bool>("dentro");
    QTest::addColumn<QDate>("acotada");
    const QDate hoy(2026, 3, 14);
    QTest::newRow("boleta hoy") << true << hoy << QDate(2026, 3, 9) << true << hoy;
    QTest::newRow("boleta 9 de marzo") << true << QDate(2026, 3, 9) << QDate(2026, 3, 9) << true << QDate(2026, 3, 9);
    QTest::newRow("boleta 8 de marzo") << true << QDate(2026, 3, 8) << QDate(2026, 3, 9) << false << QDate(2026, 3, 9);
    QTest::newRow("boleta futura") << true << QDate(2026, 3, 15) << QDate(2026, 3, 9) << false << hoy;
    QTest::newRow("factura 11 de marzo") << false << QDate(2026, 3, 11) << QDate(2026, 3, 11) << true << QDate(2026, 3, 11);
    QTest::newRow("factura 10 de marzo") << false << QDate(2026, 3, 10) << QDate(2026, 3, 11) << false << QDate(2026, 3, 11);
    QTest::newRow("factura 15 de marzo") << false << QDate(2026, 3, 15) << QDate(2026, 3, 11) << false << hoy;
    // 30 February does not parse and yields an invalid QDate. Such a date sorts before valid ones,
    // so a plain clamp would give the minimum, 11 March; the expected result is today, which means
    // the invalid case has to be handled before any comparison.
    QTest::newRow("fecha que no se lee") << false << QDate::fromString(QStringLiteral("2026-02-30"), Qt::ISODate) << QDate(2026, 3, 11) << false << hoy;
}

void TstFacturacionListaKit::plazoEmision()
{
    QFETCH(bool, boleta);
    QFETCH(QDate, fecha);
    QFETCH(QDate, minima);
    QFETCH(bool, dentro);
    QFETCH(QDate, acotada);
    // Today is the Lima date of the app clock: 14 March 2026 at 23:30 in Lima is already the 15th in UTC.
    test_support::ManualTime time;
    // The clock has to be set before fechaHoyLima() is called, because that function takes no
    // argument and reads the app clock. The time object stays in scope to the end of the slot.
    time.clock.set(QDateTime(QDate(2026, 3, 15), QTime(4, 30), Qt::UTC));
    const QDate hoy = fechaHoyLima();
    // Checked before the deadline helpers because they build on it. If the UTC date were used,
    // today would be the 15th and the factura minimum would move from the 11th to the 12th;
    // failing here points to the date and not to the deadline rule.
    QCOMPARE(hoy, QDate(2026, 3, 14));
    const FactDocumentType tipo = boleta ? FactDocumentType::boleta : FactDocumentType::factura;
    QCOMPARE(FacturacionPlazoEmision::fechaMinima(hoy, tipo), minima);
    QCOMPARE(FacturacionPlazoEmision::fechaDentroDePlazo(fecha, hoy, tipo), dentro);
    QCOMPARE(FacturacionPlazoEmision::acotarFecha(fecha, hoy, tipo), acotada);
}

// The date in the message is worked out from the day passed in and written day first: 14 March
// less 5 days gives 09/03/2026 for a boleta, less 3 gives 11/03/2026 for a factura. The number of
// days in brackets must agree with that subtraction.
void TstFacturacionListaKit::plazoMensaje()
{
    const QDate hoy(2026, 3, 14);
    QCOMPARE(FacturacionPlazoEmision::mensajeFueraDePlazo(FactDocumentType::boleta, hoy),
             QStringLiteral("La boleta solo puede emitirse con fecha desde 09/03/2026 (plazo SUNAT: 5 días calendario desde la emisión)."));
    QCOMPARE(FacturacionPlazoEmision::mensajeFueraDePlazo(FactDocumentType::factura, hoy),
             QStringLiteral("La factura solo puede emitirse con fecha desde 11/03/2026 (plazo SUNAT: 3 días calendario desde la emisión)."));
}

// The rows fix the order in which a name is found: the full number if it is not blank, then series
// and number, then the general "comprobante". They also fix how text from a document is reduced to
// a plain file name without folders.
void TstFacturacionListaKit::nombreArchivo_data()
{
    QTest::addColumn<QString>("formato");
    QTest::addColumn<QString>("completo");
    QTest::addColumn<std::optional<QString>>("serie");
    QTest::addColumn<std::optional<QString>>("numero");
    QTest::addColumn<QString>("nombre");
    const std::optional<QString> none;
    QTest::newRow("número completo pdf") << "pdf" << " F001-00000123 " << none << none << "F001-00000123.pdf";
    QTest::newRow("número completo xml") << "xml" << "F001-00000123" << none << none << "F001-00000123.xml";
    // A name that already has a dot gets no second extension, so "F001-123.pdf" does not become
    // "F001-123.pdf.pdf".
    QTest::newRow("con punto queda") << "pdf" << "F001-123.pdf" << none << none << "F001-123.pdf";
    QTest::newRow("formato con punto") << ".pdf" << "F001-1" << none << none << "F001-1.pdf";
    QTest::newRow("serie y número") << "xml" << "" << std::optional<QString>("B001") << std::optional<QString>("45") << "B001-45.xml";
    // An absent series and an empty one differ. Without a series the name starts with "doc",
    // giving "doc-45.xml"; a series that is present but empty, in the next row, drops the number
    // as well and gives "comprobante.xml".
    QTest::newRow("sin serie") << "xml" << "  " << none << std::optional<QString>("45") << "doc-45.xml";
    QTest::newRow("serie vacía") << "xml" << "" << std::optional<QString>("") << std::optional<QString>("45") << "comprobante.xml";
    QTest::newRow("nada") << "pdf" << "" << none << none << "comprobante.pdf";
    // What counts is the last path component, with both slash styles as separators. The dots of
    // the parent folders must not be mistaken for an extension: "..\\..\\x" ends as "x" and still
    // receives ".pdf".
    QTest::newRow("subida de carpetas") << "pdf" << "..\\..\\x" << none << none << "x.pdf";
    QTest::newRow("barras") << "pdf" << "../../etc/passwd" << none << none << "passwd.pdf";
    // When cleaning leaves nothing usable, as with dots or slashes alone, the general name takes
    // over, so the result is not an empty or hidden file name.
    QTest::newRow("solo puntos") << "pdf" << "..." << none << none << "comprobante.pdf";
    QTest::newRow("solo barras") << "xml" << "///" << none << none << "comprobante.xml";
    // CON is a reserved device name on Windows and cannot serve as a file name even with an
    // extension, hence the leading underscore. The next row shows that the whole stem decides:
    // "NUL-1" is not reserved and stays as it is.
    QTest::newRow("dispositivo reservado") << "pdf" << "CON" << none << none << "_CON.pdf";
    QTest::newRow("dispositivo en la serie") << "xml" << "" << std::optional<QString>("NUL") << std::optional<QString>("1") << "NUL-1.xml";
}

void TstFacturacionListaKit::nombreArchivo()
{
    QFETCH(QString, formato);
    QFETCH(QString, completo);
    QFETCH(std::optional<QString>, serie);
    QFETCH(std::optional<QString>, numero);
    QFETCH(QString, nombre);
    // The arguments do not follow the column order: the number comes second and the series last.
    // Both are optional strings, so swapping them would compile and show up as a wrong name such
    // as "45-B001.xml".
    QCOMPARE(nombreArchivoComprobante(formato, numero, completo, serie), nombre);
}

// Unlike the other tables, this one calls the helpers while it is being built and stores their
// results, since they take different arguments. The test slot is left with a comparison of two
// strings.
void TstFacturacionListaKit::metaTextos_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");
    const std::optional<QString> none;
    // The service texts fall back in order: code, service id, client document, payment form, and
    // finally "Sin expediente". Blank values are passed over and the chosen one is trimmed; the
    // rows remove one source at a time to show the next.
    QTest::newRow("facturar código") << facturacionMetaSecundariaFacturar("2010", "Contado", 7, std::optional<QString>(" SRV-A ")) << "SRV-A";
    QTest::newRow("facturar id") << facturacionMetaSecundariaFacturar("2010", "Contado", 7, std::optional<QString>(" ")) << "SRV-7";
    // An id of 0 means there is no service, so the text is the document "2010" and not "SRV-0".
    QTest::newRow("facturar documento") << facturacionMetaSecundariaFacturar(" 2010 ", "Contado", 0, std::optional<QString>("")) << "2010";
    QTest::newRow("facturar forma de pago") << facturacionMetaSecundariaFacturar("", " Crédito ") << "Crédito";
    QTest::newRow("facturar nada") << facturacionMetaSecundariaFacturar(" ", " ") << "Sin expediente";
    FacturacionMetaGuia placasBlancas;
    // The plates text is blank but not empty. That is enough to pass over the vehicle plate
    // "ABC-123" and move on to the guide number "T001-9"; in the next case, where the plates are
    // not set, the vehicle plate is used.
    placasBlancas.placas = QStringLiteral("  ");
    placasBlancas.vehiculoPlaca = QStringLiteral("ABC-123");
    placasBlancas.numeroGrr = QStringLiteral("T001-9");
    QTest::newRow("guía placas en blanco saltan la placa") << facturacionMetaSecundariaGuia(placasBlancas) << "T001-9";
    FacturacionMetaGuia placa;
    placa.vehiculoPlaca = QStringLiteral("ABC-123");
    QTest::newRow("guía placa del vehículo") << facturacionMetaSecundariaGuia(placa) << "ABC-123";
    FacturacionMetaGuia guion;
    // A lone dash is what the lists show for a missing value, so it is treated as no value and the
    // trimmed fallback wins.
    guion.docRelacionado = QStringLiteral("—");
    guion.fallback = QStringLiteral(" otro ");
    QTest::newRow("guía guion pasa al respaldo") << facturacionMetaSecundariaGuia(guion) << "otro";
    QTest::newRow("guía nada") << facturacionMetaSecundariaGuia({}) << "Sin expediente";
    // A blank method reads as POST, and the event count appears when there are events: 0 gives
    // "POST" alone, 3 with "put" gives "PUT · 3 ev.".
    QTest::newRow("webhook sin eventos") << facturacionMetaSecundariaWebhook(0, " ") << "POST";
    QTest::newRow("webhook con eventos") << facturacionMetaSecundariaWebhook(3, "put") << "PUT · 3 ev.";
    QTest::newRow("baja código") << facturacionMetaSecundariaBajaComunicacion(std::optional<QString>("0100"), "x") << "Cód. 0100";
    QTest::newRow("baja detalle") << facturacionMetaSecundariaBajaComunicacion(none, " motivo ") << "motivo";
    QTest::newRow("baja nada") << facturacionMetaSecundariaBajaComunicacion(none, "") << "Sin detalle";
    // The order shown is not the argument order: the code is passed last but appears in the
    // middle, before the detail "RUC".
    QTest::newRow("reenvío todo") << facturacionMetaSecundariaReenvio("Corregir", std::optional<QString>("RUC"), std::optional<QString>("2800")) << "Corregir · Cód. 2800 · RUC";
    QTest::newRow("reenvío guion") << facturacionMetaSecundariaReenvio(" ", std::optional<QString>("—"), none) << "Sin detalle";
}

void TstFacturacionListaKit::metaTextos()
{
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    QCOMPARE(texto, esperado);
}

// This label is for the amount column and is coarser than the state label: a withdrawal and a
// cancellation still in progress both read "De baja". For other states the result is an absent
// value, not an empty text, so the caller can tell that there is nothing to show.
void TstFacturacionListaKit::etiquetaAnulacion_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<std::optional<QString>>("etiqueta");
    QTest::newRow("ANULADO") << "ANULADO" << std::optional<QString>("Anulado");
    QTest::newRow("baja") << " Baja " << std::optional<QString>("De baja");
    QTest::newRow("anulacion_en_proceso") << "anulacion_en_proceso" << std::optional<QString>("De baja");
    QTest::newRow("aceptado") << "aceptado" << std::optional<QString>();
}

void TstFacturacionListaKit::etiquetaAnulacion()
{
    QFETCH(QString, estado);
    QFETCH(std::optional<QString>, etiqueta);
    QCOMPARE(facturacionEtiquetaMontoAnulacion(estado), etiqueta);
}

// Text becomes a month name when it has exactly two numeric parts and a month that exists, as
// "2026-03" does. Anything else in the table, such as month 13, three parts or letters, comes back
// unchanged, so odd input remains visible.
void TstFacturacionListaKit::etiquetaMes_data()
{
    QTest::addColumn<QString>("mes");
    QTest::addColumn<QString>("etiqueta");
    QTest::newRow("marzo") << "2026-03" << "Marzo 2026";
    QTest::newRow("diciembre") << "2025-12" << "Diciembre 2025";
    QTest::newRow("mes 13") << "2026-13" << "2026-13";
    QTest::newRow("sin guion") << "202603" << "202603";
    QTest::newRow("tres partes") << "2026-03-01" << "2026-03-01";
    QTest::newRow("no numérico") << "abc-03" << "abc-03";
}

void TstFacturacionListaKit::etiquetaMes()
{
    QFETCH(QString, mes);
    QFETCH(QString, etiqueta);
    QCOMPARE(facturacionFormatMonthLabel(mes), etiqueta);
}

// Precedence runs from the document number to the linked states to the candidate count. A number
// wins even with 3 candidates, and a completed link wins over 2 candidates. An empty label in a
// row stands for no presentation at all, as with zero candidates and a blank number.
void TstFacturacionListaKit::registroExterno_data()
{
    QTest::addColumn<int>("candidatos");
    QTest::addColumn<RegistroComprobanteExternoEstado>("estado");
    QTest::addColumn<std::optional<QString>>("numero");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("tooltip");
    using E = RegistroComprobanteExternoEstado;
    const std::optional<QString> none;
    QTest::newRow("tres candidatos") << 3 << E::yaEmitida << none << "3 en SIRE" << "Hay 3 comprobante(s) en libro SIRE. Elegí cuál vincular.";
    QTest::newRow("un candidato") << 1 << E::yaEmitida << none << "Elegir SIRE" << "Hay 1 comprobante(s) en libro SIRE. Elegí cuál vincular.";
    QTest::newRow("sin candidatos") << 0 << E::yaEmitida << std::optional<QString>(" ") << "" << "";
    QTest::newRow("número gana") << 3 << E::vinculado << std::optional<QString>(" F001-9 ") << "F001-9" << "Comprobante detectado en libro SIRE: F001-9";
    // Linked and completed share the label "Vinculado"; the tooltip is what tells the user that
    // the PDF step is still open.
    QTest::newRow("vinculado") << 0 << E::vinculado << none << "Vinculado" << "Vinculado al servicio. Adjuntá el PDF u omitilo para finalizar.";
    QTest::newRow("completo") << 2 << E::completo << none << "Vinculado" << "Comprobante vinculado al servicio desde libro SIRE.";
}

void TstFacturacionListaKit::registroExterno()
{
    QFETCH(int, candidatos);
    QFETCH(RegistroComprobanteExternoEstado, estado);
    QFETCH(std::optional<QString>, numero);
    QFETCH(QString, label);
    QFETCH(QString, tooltip);
    const auto p = registroExternoPresentacion(candidatos, estado, numero);
    // Checks presence against the row's empty label first. When nothing is returned there is no
    // pair to read, so the label and tooltip comparisons are skipped.
    QCOMPARE(p.has_value(), !label.isEmpty());
    if (p) {
        QCOMPARE(p->first, label);
        QCOMPARE(p->second, tooltip);
    }
}

// The name is the first non-blank of four sources: the document's own trade name, the registered
// one, the legal name and the document number, with a dash when they are blank. The first row uses
// a number that is also in the register, which proves that the own name goes first.
void TstFacturacionListaKit::clienteDisplay_data()
{
    QTest::addColumn<QString>("documento");
    QTest::addColumn<QString>("razon");
    QTest::addColumn<std::optional<QString>>("comercial");
    QTest::addColumn<QString>("nombre");
    QTest::newRow("comercial propio") << "20100" << "ACME SAC" << std::optional<QString>(" Acme ") << "Acme";
    QTest::newRow("del registro") << " 20100 " << "ACME SAC" << std::optional<QString>(" ") << "Acme Registro";
    QTest::newRow("razón social") << "20999" << " Otra SAC " << std::optional<QString>() << "Otra SAC";
    QTest::newRow("solo documento") << " 20999 " << " " << std::optional<QString>() << "20999";
    QTest::newRow("todo en blanco") << " " << "" << std::optional<QString>(" ") << "—";
}

void TstFacturacionListaKit::clienteDisplay()
{
    QFETCH(QString, documento);
    QFETCH(QString, razon);
    QFETCH(std::optional<QString>, comercial);
    QFETCH(QString, nombre);
    // The stored name has blanks around it and one row pads the document number, so the lookup
    // must trim the key and the result must trim the name.
    const QHash<QString, QString> registro{{QStringLiteral("20100"), QStringLiteral(" Acme Registro ")}};
    QCOMPARE(clienteDisplayKpi(documento, registro, razon, comercial), nombre);
}

void TstFacturacionListaKit::clienteStats()
{
    // Five rows give two clients. " 20100 " and "20100" are the same key after trimming and count
    // 2; the empty and the absent document are left out instead of forming a client of their own.
    // The counts keep the order of first appearance.
    const QList<FacturacionClienteFila> filas{
        {QStringLiteral(" 20100 "), std::nullopt, QStringLiteral("ACME SAC")},
        {QStringLiteral("10456"), QStringLiteral("Juan"), QStringLiteral("Juan Pérez")},
        {QStringLiteral(""), std::nullopt, QStringLiteral("Sin documento")},
        {QStringLiteral("20100"), QStringLiteral("Otro nombre"), QStringLiteral("ACME")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    const QHash<QString, QString> registro{{QStringLiteral("20100"), QStringLiteral("Acme")}};
    const FacturacionClienteKpiStats st = facturacionClienteKpiStats(filas, registro);
    const FacturacionConteoClientes esperado{{QStringLiteral("20100"), 2}, {QStringLiteral("10456"), 1}};
    QCOMPARE(st.conteos, esperado);
    // The name comes from the document's first appearance.
    QCOMPARE(st.nombres.value(QStringLiteral("20100")), QStringLiteral("Acme"));
    // Here the row's own trade name is used, since this document is not in the register. For 20100
    // the register gives "Acme" because the first row has no trade name; the later "Otro nombre"
    // does not replace it.
    QCOMPARE(st.nombres.value(QStringLiteral("10456")), QStringLiteral("Juan"));
    QCOMPARE(st.nombres.size(), 2);
}

// A total of 0 gives no segments, which avoids dividing by zero. Otherwise there are two, the
// selection and the rest: 1 of 4 gives 25 and 75. With everything selected the rest stays in the
// list at 0 instead of being dropped.
void TstFacturacionListaKit::selVsResto_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<double>>("pcts");
    QTest::newRow("total 0") << 0 << 0 << QList<double>{};
    QTest::newRow("1 de 4") << 1 << 4 << QList<double>{25, 75};
    QTest::newRow("todo") << 3 << 3 << QList<double>{100, 0};
}

void TstFacturacionListaKit::selVsResto()
{
    QFETCH(int, n);
    QFETCH(int, total);
    QFETCH(QList<double>, pcts);
    // The colour of the rest is passed first and the colour of the selection second, but the
    // selection is the first segment returned. The loop below checks the colours by position to
    // catch a swap.
    const QList<facets::Segment> s = facturacionDonutSelVsResto(0xFF111111, 0xFF222222, n, total);
    // A failed QCOMPARE returns from the slot, so the loop below cannot index past the expected
    // percentages.
    QCOMPARE(s.size(), pcts.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        QCOMPARE(s[i].pct, pcts[i]);
        QCOMPARE(s[i].color, i == 0 ? 0xFF222222u : 0xFF111111u);
    }
}

void TstFacturacionListaKit::donutCliente_data()
{
    QTest::addColumn<FacturacionConteoClientes>("conteos");
    QTest::addColumn<std::optional<QString>>("seleccionado");
    QTest::addColumn<QString>("centro");
    QTest::addColumn<int>("porcentaje");
    QTest::addColumn<int>("slices");
    QTest::addColumn<int>("menu");
    // Counts run from 10 down to 1, 55 in total. The leader holds 10/55 = 18.2, shown as 18; the
    // donut has eight clients plus one slice for the remainder, and the menu has the ten clients
    // plus the entry for no filter, 11.
    FacturacionConteoClientes diez;
    for (int i = 0; i < 10; ++i)
        diez.append({QStringLiteral("C%1").arg(i), 10 - i});
    // Fifteen equal clients exceed the menu's limit: 12 entries plus the one for no filter make
    // 13. With a tie the first client leads, at 1/15 = 6.7, shown as 7, and its name falls back to
    // the key Q0 because no name is known for it.
    FacturacionConteoClientes quince;
    for (int i = 0; i < 15; ++i)
        quince.append({QStringLiteral("Q%1").arg(i), 1});
    const FacturacionConteoClientes tres{{"A", 2}, {"B", 1}};
    const FacturacionConteoClientes ocho{{"A", 7}, {"B", 1}};
    QTest::newRow("vacío") << FacturacionConteoClientes{} << std::optional<QString>() << "—" << 0 << 0 << 1;
    QTest::newRow("diez sin selección: 8 y el resto") << diez << std::optional<QString>() << "Cliente 0" << 18 << 9 << 11;
    QTest::newRow("quince: menú de 12") << quince << std::optional<QString>() << "Q0" << 7 << 9 << 13;
    QTest::newRow("1 de 3 seleccionado") << tres << std::optional<QString>("B") << "B" << 33 << 2 << 3;
    // 1 of 8 is 12.5, and the half rounds up to 13. With a client chosen the two slices are that
    // client and the rest, not one per client.
    QTest::newRow("1 de 8 redondea a 13") << ocho << std::optional<QString>("B") << "B" << 13 << 2 << 3;
    // An empty selection is treated as none, so the largest client leads with 2 of 3, or 67, and
    // the two slices here are the two clients.
    QTest::newRow("selección vacía cuenta como ninguna") << tres << std::optional<QString>("") << "A" << 67 << 2 << 3;
}

void TstFacturacionListaKit::donutCliente()
{
    QFETCH(FacturacionConteoClientes, conteos);
    QFETCH(std::optional<QString>, seleccionado);
    QFETCH(QString, centro);
    QFETCH(int, porcentaje);
    QFETCH(int, slices);
    QFETCH(int, menu);
    const QHash<QString, QString> nombres{{QStringLiteral("C0"), QStringLiteral("Cliente 0")}};
    const facets::FacetCard c = facturacionClienteKpiCard(conteos, nombres, seleccionado, 0xFF999999);
    QCOMPARE(c.label, QStringLiteral("Cliente"));
    QCOMPARE(c.leader ? c.leader->label : QStringLiteral("—"), centro);
    QCOMPARE(c.leader ? c.leader->share : 0, porcentaje);
    QCOMPARE(c.segments ? int(c.segments->size()) : 0, slices);
    QCOMPARE(int(c.menu.size()), menu);
    QCOMPARE(c.menu.first().value.toString(), kFacturacionKpiTodos);
    // The entry for no filter is ticked exactly when the filter is off, so the menu cannot show a
    // client and "all" as active together.
    QCOMPARE(c.menu.first().checked, !c.filterActive);
    // Nine slices occur in the two long rows without a selection. The palette runs by position,
    // and the ninth slice takes the neutral colour passed in, which marks it as the remainder and
    // not as a client.
    if (slices == 9) {
        QCOMPARE(c.segments->at(0).color, 0xFFEC4899u);
        QCOMPARE(c.segments->at(7).color, 0xFFFB7185u);
        QCOMPARE(c.segments->at(8).color, 0xFF999999u);
    }
    if (c.filterActive)
        QCOMPARE(c.tint, 0xFFEC4899u);
    QCOMPARE(facturacionClienteDesdeMenu(kFacturacionKpiTodos), std::optional<QString>());
    QCOMPARE(facturacionClienteDesdeMenu(QStringLiteral("B")), std::optional<QString>(QStringLiteral("B")));
}

// A chosen client may have no rows in the current counts. The card then keeps the choice instead
// of falling back to the largest client: the name comes from the names map, the share is 0, and
// the slices are 0 and 100.
void TstFacturacionListaKit::donutClienteElegidoAusente()
{
    const FacturacionConteoClientes conteos{{"A", 3}};
    const facets::FacetCard c = facturacionClienteKpiCard(conteos, {{QStringLiteral("Z"), QStringLiteral("Zeta SAC")}},
                                                          QStringLiteral("Z"), 0xFF999999);
    QVERIFY(c.leader);
    QCOMPARE(c.leader->label, QStringLiteral("Zeta SAC"));
    QCOMPARE(c.leader->share, 0);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas and hand QCOMPARE too many arguments.
    QCOMPARE(*c.segments, (QList<facets::Segment>{{0xFFEC4899, 0.0}, {0xFF999999, 100.0}}));
}

namespace {

// Stands in for the colour lookup that the card receives as a function. Keys other than the two
// known ones get 0xFF000001, so a row can tell that the lookup was asked and not a built-in
// default.
facets::Argb colorPruebaEstado(const QString &clave)
{
    return clave == QLatin1String("aceptado") ? 0xFF22C55E : clave == QLatin1String("observado") ? 0xFFF59E0B : 0xFF000001;
}

} // namespace

void TstFacturacionListaKit::donutEstadoSunat_data()
{
    QTest::addColumn<QStringList>("estados");
    QTest::addColumn<std::optional<QString>>("seleccionado");
    QTest::addColumn<QString>("centro");
    QTest::addColumn<int>("porcentaje");
    QTest::addColumn<quint32>("acento");
    QTest::addColumn<int>("slices");
    QTest::addColumn<QStringList>("menu");
    // Two spellings of accepted and one observed make 2 of 3, or 67. Observed comes first in the
    // input, but the menu and the slices follow the display order, with accepted ahead.
    const QStringList tres{"observado", "aceptado", "ACEPTADO"};
    QTest::newRow("vacío") << QStringList{} << std::optional<QString>() << "—" << 0 << 0xFF2E7D32u << 0
                           << QStringList{"Todos"};
    QTest::newRow("sin selección: lidera aceptado") << tres << std::optional<QString>() << "Aceptado" << 67
                                                    << 0xFF22C55Eu << 2 << QStringList{"Todos", "Aceptado", "Observado"};
    // A chosen state that has rows is shown by its key, lower case "observado", at 1 of 3 or 33,
    // while the menu keeps the label "Observado". A chosen state without rows, in the next case,
    // is shown by its label at 0.
    QTest::newRow("observado elegido: la clave misma") << tres << std::optional<QString>("observado") << "observado" << 33
                                                       << 0xFFF59E0Bu << 2 << QStringList{"Todos", "Aceptado", "Observado"};
    QTest::newRow("clave ausente elegida") << tres << std::optional<QString>("rechazado") << "Rechazado" << 0
                                           << 0xFF000001u << 2 << QStringList{"Todos", "Aceptado", "Observado"};
    QTest::newRow("un primero de otra clave se nombra entero")
        << QStringList{"anulacion_en_proceso"} << std::optional<QString>() << "Anulación en curso" << 100 << 0xFF000001u
        << 1 << QStringList{"Todos", "Anulación en curso"};
}

void TstFacturacionListaKit::donutEstadoSunat()
{
    QFETCH(QStringList, estados);
    QFETCH(std::optional<QString>, seleccionado);
    QFETCH(QString, centro);
    QFETCH(int, porcentaje);
    QFETCH(quint32, acento);
    QFETCH(int, slices);
    QFETCH(QStringList, menu);
    const facets::FacetCard c = facturacionEstadoSunatKpiCard(estados, seleccionado, colorPruebaEstado, 0xFF999999);
    QCOMPARE(c.label, QStringLiteral("Estado SUNAT"));
    QCOMPARE(c.leader ? c.leader->label : QStringLiteral("—"), centro);
    QCOMPARE(c.leader ? c.leader->share : 0, porcentaje);
    QCOMPARE(c.tint, acento);
    QCOMPARE(c.segments ? int(c.segments->size()) : 0, slices);
    // The filter counts as active even when the chosen state has no rows, so the user can still
    // see and clear it.
    QCOMPARE(c.filterActive, seleccionado.has_value());
    QStringList etiquetas;
    for (const facets::MenuEntry &m : c.menu)
        etiquetas << m.label;
    QCOMPARE(etiquetas, menu);
    if (!seleccionado && slices == 2) {
        // One slice per key, in display order and its colour, weighted by count.
        QCOMPARE(c.segments->at(0).color, 0xFF22C55Eu);
        // The share is kept unrounded in the slice: 2/3 is 66.666..., compared here to two
        // decimals as 6667. The whole number 67 is for the centre text.
        QCOMPARE(qRound(c.segments->at(0).pct * 100), 6667);
    }
    QCOMPARE(facturacionEstadoSunatDesdeMenu(kFacturacionKpiTodos), std::optional<QString>());
    QCOMPARE(facturacionEstadoSunatDesdeMenu(QStringLiteral("observado")), std::optional<QString>("observado"));
}

void TstFacturacionListaKit::donutTipo_data()
{
    using T = std::optional<FactDocumentType>;
    QTest::addColumn<QList<T>>("tipos");
    QTest::addColumn<T>("seleccionado");
    QTest::addColumn<QString>("centro");
    QTest::addColumn<int>("porcentaje");
    QTest::addColumn<quint32>("acento");
    QTest::addColumn<QList<quint32>>("colores");
    // Four documents, one of them a despatch guide, which has no slice of its own but still counts
    // in the total. That is why two boletas give 2/4 = 50 and not 2/3 = 67.
    const QList<T> mezcla{FactDocumentType::boleta, FactDocumentType::notaCredito, FactDocumentType::boleta,
                          FactDocumentType::guiaRemision};
    QTest::newRow("vacío") << QList<T>{} << T() << "—" << 0 << 0xFF6366F1u << QList<quint32>{};
    QTest::newRow("solo facturas") << QList<T>{FactDocumentType::factura} << T() << "Factura" << 100 << 0xFF6366F1u
                                   << QList<quint32>{0xFF6366F1};
    QTest::newRow("sin facturas: lidera la boleta, colores por lugar entre los mostrados")
        << mezcla << T() << "Boleta" << 50 << 0xFF6366F1u << QList<quint32>{0xFF6366F1, 0xFF0EA5E9};
    // Without a selection colours go by place among the kinds shown, so the credit note is second
    // and gets 0xFF0EA5E9. Once chosen it takes its place among the four kinds and gets
    // 0xFF8B5CF6, with the neutral colour for the rest.
    QTest::newRow("nota de crédito elegida: su color entre los cuatro")
        << mezcla << T(FactDocumentType::notaCredito) << "Nota de crédito" << 25 << 0xFF8B5CF6u
        << QList<quint32>{0xFF8B5CF6, 0xFF999999};
    // Guides alone give no leader and no slices, just as an empty list does, although the total is
    // not zero.
    QTest::newRow("solo otros tipos") << QList<T>{FactDocumentType::guiaRemision} << T() << "—" << 0 << 0xFF6366F1u
                                      << QList<quint32>{};
}

void TstFacturacionListaKit::donutTipo()
{
    using T = std::optional<FactDocumentType>;
    QFETCH(QList<T>, tipos);
    QFETCH(T, seleccionado);
    QFETCH(QString, centro);
    QFETCH(int, porcentaje);
    QFETCH(quint32, acento);
    QFETCH(QList<quint32>, colores);
    const facets::FacetCard c = facturacionTipoKpiCard(tipos, seleccionado, 0xFF999999);
    QCOMPARE(c.label, QStringLiteral("Tipo"));
    QCOMPARE(c.leader ? c.leader->label : QStringLiteral("—"), centro);
    QCOMPARE(c.leader ? c.leader->share : 0, porcentaje);
    QCOMPARE(c.tint, acento);
    QList<quint32> vistos;
    if (c.segments)
        for (const facets::Segment &s : *c.segments)
            vistos << s.color;
    QCOMPARE(vistos, colores);
    // The menu always offers the four kinds, valued by SUNAT code.
    QCOMPARE(c.menu.size(), 5);
    QCOMPARE(c.menu.at(1).label, QStringLiteral("Factura"));
    QCOMPARE(c.menu.at(4).label, QStringLiteral("Nota de débito"));
    // Turns the menu's stored value back into a document kind, so the code written into the entry
    // and the one read from it have to match. The entry for no filter maps to an absent kind.
    QCOMPARE(facturacionTipoDesdeMenu(c.menu.at(2).value.toString()), T(FactDocumentType::boleta));
    QCOMPARE(facturacionTipoDesdeMenu(kFacturacionKpiTodos), T());
}

void TstFacturacionListaKit::tarjetaVista_data()
{
    QTest::addColumn<FacturacionKpiVistaEntrada>("entrada");
    QTest::addColumn<QString>("centro");
    QTest::addColumn<int>("porcentaje");
    QTest::addColumn<int>("slices");
    QTest::addColumn<std::optional<QString>>("subtitulo");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<bool>("seleccionada");
    // Two views with 3 and 1 rows plus a middle view with none. The share is 3/4 = 75, and the
    // empty view gets no slice but stays in the menu, between A and B, although its view number is
    // 2.
    FacturacionKpiVistaEntrada facturar;
    facturar.labelA = QStringLiteral("Emitidos");
    facturar.labelB = QStringLiteral("Por facturar");
    facturar.tintA = 0xFF2E7D32;
    facturar.tintB = 0xFF1565C0;
    facturar.nA = 3;
    facturar.nB = 1;
    facturar.vistaIntermedia = 2;
    facturar.labelIntermedia = QStringLiteral("Registrados");
    facturar.nIntermedia = 0;
    FacturacionKpiVistaEntrada facturarB = facturar;
    facturarB.vistaActual = 1;
    // Here view 2 means "all" and goes first in the menu. With it current the centre reads 100,
    // the subtitle is the total 2 + 2 = 4, and the card does not count as selected. The variants
    // below are copies, so fields must be set on this base before they are taken.
    FacturacionKpiVistaEntrada detra;
    detra.labelA = QStringLiteral("Registrada");
    detra.labelB = QStringLiteral("Sin constancia");
    detra.vistaTodas = 2;
    detra.titulo = QStringLiteral("Constancia");
    detra.subtituloConteo = true;
    detra.vistaActual = 2;
    detra.nA = 2;
    detra.nB = 2;
    // With view A current, the donut sets A against the rest: 1 of 3 gives 33 and the subtitle "1
    // de 3".
    FacturacionKpiVistaEntrada detraA = detra;
    detraA.vistaActual = 0;
    detraA.nA = 1;
    detraA.nB = 2;
    FacturacionKpiVistaEntrada vacia = detra;
    vacia.nA = 0;
    vacia.nB = 0;
    QTest::newRow("intermedia sin filas: porciones por conteo sin ceros")
        << facturar << "Emitidos" << 75 << 2 << std::optional<QString>() << QStringList{"Emitidos", "Registrados", "Por facturar"} << true;
    QTest::newRow("vista B") << facturarB << "Por facturar" << 25 << 2 << std::optional<QString>()
                             << QStringList{"Emitidos", "Registrados", "Por facturar"} << true;
    QTest::newRow("todas actual") << detra << "Todas" << 100 << 2 << std::optional<QString>("4")
                                  << QStringList{"Todas", "Registrada", "Sin constancia"} << false;
    QTest::newRow("A contra el resto, 1 de 3") << detraA << "Registrada" << 33 << 2 << std::optional<QString>("1 de 3")
                                               << QStringList{"Todas", "Registrada", "Sin constancia"} << true;
    QTest::newRow("sin conteos") << vacia << "Todas" << 0 << 0 << std::optional<QString>("—")
                                 << QStringList{"Todas", "Registrada", "Sin constancia"} << false;
}

void TstFacturacionListaKit::tarjetaVista()
{
    QFETCH(FacturacionKpiVistaEntrada, entrada);
    QFETCH(QString, centro);
    QFETCH(int, porcentaje);
    QFETCH(int, slices);
    QFETCH(std::optional<QString>, subtitulo);
    QFETCH(QStringList, menu);
    QFETCH(bool, seleccionada);
    const FacturacionKpiVistaCard c = facturacionKpiVista(entrada, 0xFF999999);
    QCOMPARE(c.centro, centro);
    QCOMPARE(c.porcentaje, porcentaje);
    QCOMPARE(int(c.slices.size()), slices);
    QCOMPARE(c.subtitulo, subtitulo);
    QCOMPARE(c.seleccionada, seleccionada);
    QStringList etiquetas;
    // Counting the ticked entries matters because the comparison inside the loop would pass
    // unnoticed if no entry were ticked. Together they require exactly one tick, on the current
    // view.
    int marcadas = 0;
    for (const facets::MenuEntry &m : c.menu) {
        etiquetas << m.label;
        if (m.checked) {
            ++marcadas;
            QCOMPARE(m.value.toInt(), entrada.vistaActual);
        }
    }
    QCOMPARE(etiquetas, menu);
    QCOMPARE(marcadas, 1);
}

// No amounts, a sum of zero (5 - 5) and a negative sum show a dash instead of a figure. The last
// row adds 0.10, 0.20 and 1000 as decimals to exactly 1000.30, a sum that binary doubles could not
// hold exactly; its text comes from the app's own formatter, so the row does not depend on the
// currency layout.
void TstFacturacionListaKit::totalKpi_data()
{
    QTest::addColumn<QList<Decimal>>("montos");
    QTest::addColumn<QString>("texto");
    QTest::newRow("ninguno") << QList<Decimal>{} << "—";
    QTest::newRow("suma cero") << QList<Decimal>{Decimal::fromInteger(5), Decimal::fromInteger(-5)} << "—";
    QTest::newRow("negativa") << QList<Decimal>{Decimal::fromInteger(-1)} << "—";
    QTest::newRow("suma en décimas exactas")
        << QList<Decimal>{*Decimal::fromString(u"0.10"), *Decimal::fromString(u"0.20"), Decimal::fromInteger(1000)}
        << formatAppCurrency(*Decimal::fromString(u"1000.30"), QStringLiteral("PEN"));
}

void TstFacturacionListaKit::totalKpi()
{
    QFETCH(QList<Decimal>, montos);
    QFETCH(QString, texto);
    QCOMPARE(facturacionKpiFmtTotal(montos), texto);
}

// The map is keyed by trimmed RUC. A client with a blank trade name adds no entry, and when a RUC
// repeats the later client wins: "Después" replaces "Primero".
void TstFacturacionListaKit::nombresComerciales()
{
    Cliente a;
    a.rucCliente = QStringLiteral(" 20100 ");
    a.nombreComercial = QStringLiteral(" Primero ");
    Cliente sinNombre;
    sinNombre.rucCliente = QStringLiteral("20200");
    sinNombre.nombreComercial = QStringLiteral("  ");
    Cliente b = a;
    b.nombreComercial = QStringLiteral("Después");
    const QHash<QString, QString> mapa = mapaNombreComercialPorRuc(QList<Cliente>{a, sinNombre, b});
    QCOMPARE(mapa, (QHash<QString, QString>{{QStringLiteral("20100"), QStringLiteral("Después")}}));

    // A document whose client has its own trade name comes back as it was.
    ClienteDatos propio;
    propio.numDoc = QStringLiteral("20100");
    propio.nombreComercial = QStringLiteral("Propio");
    QCOMPARE(enrichClienteDatosTabla(propio, mapa), propio);
    ClienteDatos vacio;
    // The leading blank checks that the document number is trimmed before the lookup, just as the
    // map's keys are.
    vacio.numDoc = QStringLiteral(" 20100");
    QCOMPARE(enrichClienteDatosTabla(vacio, mapa).nombreComercial, std::optional<QString>("Después"));

    // Enriching a pending service fills in the trade name and must carry the rest over. The
    // detection with 2 candidates and the service id are checked because losing them would go
    // unnoticed in the name column.
    FacturacionPendiente p;
    p.idServicio = 7;
    p.clienteDocumento = QStringLiteral("20100");
    RegistroExternoDeteccion r;
    r.candidatos = 2;
    p.registroExterno = r;
    const FacturacionPendiente enriquecida = enrichPendienteTabla(p, mapa);
    QCOMPARE(enriquecida.clienteNombreComercial, std::optional<QString>("Después"));
    QCOMPARE(enriquecida.registroExterno, p.registroExterno);
    QCOMPARE(enriquecida.idServicio, 7);
    // With an empty map there is nothing to add, and the list comes back equal to the input.
    QCOMPARE(enrichPendientesTabla({p}, {}), QList<FacturacionPendiente>{p});
}

// Placed inside the namespace so the class name resolves without a qualifier. The moc include has
// to remain after the class, since the generated code for a Q_OBJECT class defined in a source
// file needs its full definition.
KORVAN_TEST_MAIN(TstFacturacionListaKit)

} // namespace tst_facturacion_lista_kit

#include "tst_facturacion_lista_kit.moc"
