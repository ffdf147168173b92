/*
 * Checks the rules that decide whether a SUNAT voucher can be voided, through which channel (RA or
 * RC), and what text the user gets when it can't. Small fixture builders make vouchers, RA records
 * and lines. Table slots then feed them to the OperacionesBajaReglas functions and to the
 * duplicate-notice evaluation, and compare exact strings, ids and JSON bytes. Time comes from a
 * manually set clock where the seven-day window matters, so results don't depend on the day of the
 * run. The later tests cover the reverse path, from a stored RA or RC back to its vouchers, to
 * fill in missing data.
 */
#include "features/modules/facturacion/operaciones/domain/operaciones_baja_reglas.h"
#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "manual_timers.h"

#include <QTest>
#include "test_main.h"

namespace tst_operaciones_baja_reglas {

namespace {

// Looks the type up by its name among the declared values. A name that matches none gives nullopt,
// which is how rows build a voucher without a type.
std::optional<FactDocumentType> tipoPorNombre(const QString &nombre)
{
    for (const FactDocumentType &t : FactDocumentType::values())
        if (t.nombre() == nombre)
            return t;
    return std::nullopt;
}

// Base fixture for the whole suite. The series is stored untouched while the full number uses the
// trimmed one, so a row with " F001 " shows whether the rule under test trims by itself. Total,
// client and currency are left at their defaults.
SunatDocumento comprobante(const QString &tipo, const QString &serie, const QString &correlativo,
                           const QString &estado, const QString &fecha = QStringLiteral("2025-03-05"), qint64 id = 1)
{
    SunatDocumento d;
    d.id = id;
    d.tipoDocumento = tipoPorNombre(tipo);
    d.serie = serie;
    d.correlativo = correlativo;
    d.numeroCompleto = serie.trimmed() + u'-' + correlativo;
    d.sunatStatus = estado;
    d.fechaEmision = fecha;
    return d;
}

// Flattens the optional channel to text so it fits a table column. A missing channel becomes a
// null QString, which compares equal to the empty column.
QString canalTexto(const std::optional<OperacionesBajaCanal> &canal)
{
    if (!canal)
        return QString();
    return *canal == OperacionesBajaCanal::ra ? QStringLiteral("ra") : QStringLiteral("rc");
}

} // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, which supplies its rows. Q_OBJECT in a .cpp file needs the .moc include at the end, after
// the class is complete.
class TstOperacionesBajaReglas : public QObject
{
    Q_OBJECT
private slots:
    void evaluarComprobante_data();
    void evaluarComprobante();
    void fechaEmisionIso_data();
    void fechaEmisionIso();
    void lineaDeBaja_data();
    void lineaDeBaja();
    void detallesDesdeVariosDocs();
    void avisosOperativos_data();
    void avisosOperativos();
    void claveDuplicadoPorImporteYSerie();
    void formasNormales_data();
    void formasNormales();
    void coincideNumero_data();
    void coincideNumero();
    void preflight();
    void motivosPorCanal();
    void raPendiente_data();
    void raPendiente();
    void lineasRaCompletadas();
    void documentosRcCompletados();
    void debeNotificar_data();
    void debeNotificar();
};

void TstOperacionesBajaReglas::evaluarComprobante_data()
{
    // Column names and types must match the QFETCH calls in evaluarComprobante(), and each row
    // must stream its values in this same order.
    QTest::addColumn<QDateTime>("ahora");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<QString>("canal");
    QTest::addColumn<QString>("motivo"); // empty: eligible

    // 07:00 in Lima on 10 March 2025.
    const QDateTime manana(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);
    // 22:00 in Lima on 10 March, already 11 March in UTC.
    const QDateTime noche(QDate(2025, 3, 11), QTime(3, 0), Qt::UTC);
    // One text serves every date failure: too old, in the future, malformed or missing. The rows
    // below therefore tell only that the date was refused, not why.
    const QString plazo = QStringLiteral("F001-1: fuera del plazo de 7 días calendario.");

    QTest::newRow("factura accepted today") << manana << "factura" << "ACEPTADO" << "2025-03-10" << "ra" << "";
    // The limit is inclusive: 10 March minus 3 March is 7 days and passes, while the next row, at
    // 8 days, fails.
    QTest::newRow("seven days ago is still in time") << manana << "factura" << "aceptado" << "2025-03-03" << "ra" << "";
    QTest::newRow("eight days ago is late") << manana << "factura" << "aceptado" << "2025-03-02" << "ra" << plazo;
    QTest::newRow("tomorrow is out") << manana << "factura" << "aceptado" << "2025-03-11" << "ra" << plazo;
    // At this instant UTC already says 11 March, but Lima is still on the 10th, so a voucher dated
    // the 11th counts as future.
    QTest::newRow("today in Lima, not in UTC") << noche << "factura" << "aceptado" << "2025-03-11" << "ra" << plazo;
    // Counted from Lima's 10 March this is 7 days and eligible. Counted from the UTC date it would
    // be 8 and fail, so this row guards the time zone.
    QTest::newRow("a week back from Lima's date") << noche << "factura" << "aceptado" << "2025-03-03" << "ra" << "";
    // The leading blank has to go before the cut to ten characters, otherwise the day would lose
    // its last digit.
    QTest::newRow("date with a time") << manana << "factura" << "aceptado" << " 2025-03-09T23:30:00-05:00" << "ra" << "";
    QTest::newRow("date under 10 characters") << manana << "factura" << "aceptado" << "2025-3-9" << "ra" << plazo;
    QTest::newRow("date not numeric") << manana << "factura" << "aceptado" << "2025-03-0x" << "ra" << plazo;
    // The text has the right shape, but February has no day 30, so checking the digits alone is
    // not enough.
    QTest::newRow("day the month lacks") << manana << "factura" << "aceptado" << "2025-02-30" << "ra" << plazo;
    QTest::newRow("no date") << manana << "factura" << "aceptado" << "  " << "ra" << plazo;
    // A void in progress is recognised before the window is checked: the date is more than two
    // months old, yet the reason invites the user to send the pending RA.
    QTest::newRow("void in progress")
        << manana << "notaCredito" << "ANULACION_EN_PROCESO" << "2025-01-01" << "ra"
        << "F001-1: anulación en curso — tocá para enviar la RA pendiente.";
    // Accents are not folded, so this spelling falls through to the generic state message, which
    // quotes the state exactly as stored.
    QTest::newRow("accented state is not the in-progress one")
        << manana << "notaDebito" << "Anulación en proceso" << "2025-03-10" << "ra"
        << "F001-1: debe estar aceptado por SUNAT (actual: Anulación en proceso).";
    // Case is ignored, and blanks count the same as the underscores of ANULACION_EN_PROCESO.
    QTest::newRow("in progress, mixed case, out of window")
        << manana << "factura" << "Anulacion en proceso" << "2024-01-01" << "ra"
        << "F001-1: anulación en curso — tocá para enviar la RA pendiente.";
    QTest::newRow("accepted with blanks") << manana << "factura" << "  aceptado " << "2025-03-10" << "ra" << "";
    QTest::newRow("accepted in English") << manana << "notaCredito" << "Accepted" << "2025-03-10" << "ra" << "";
    QTest::newRow("day-first date is out") << manana << "factura" << "aceptado" << "10/03/2025" << "ra" << plazo;
    // Only the exact words count as voided: "baja" does in a row below, "de baja" does not.
    QTest::newRow("de baja is not voided")
        << manana << "factura" << "de baja" << "2025-03-10" << "ra"
        << "F001-1: debe estar aceptado por SUNAT (actual: de baja).";
    // On the RC channel a voided boleta has no wording of its own. It gets the generic message, in
    // the feminine form "aceptada".
    QTest::newRow("voided boleta quotes its state")
        << manana << "boleta" << "anulado" << "2025-03-10" << "rc"
        << "F001-1: debe estar aceptada por SUNAT (actual: anulado).";
    QTest::newRow("voided") << manana << "factura" << "ANULADO" << "2025-03-10" << "ra" << "F001-1: anulado por SUNAT.";
    QTest::newRow("baja") << manana << "factura" << "Baja" << "2025-03-10" << "ra" << "F001-1: anulado por SUNAT.";
    QTest::newRow("rejected factura")
        << manana << "factura" << "RECHAZADO" << "2025-03-10" << "ra"
        << "F001-1: debe estar aceptado por SUNAT (actual: RECHAZADO).";
    // Both the state and the date are wrong here. Only the state is reported, which fixes the
    // order of the checks.
    QTest::newRow("state before date")
        << manana << "factura" << "pendiente" << "2024-01-01" << "ra"
        << "F001-1: debe estar aceptado por SUNAT (actual: pendiente).";
    // The seven-day window belongs to the RA channel: a boleta more than a year old is still
    // eligible for RC.
    QTest::newRow("boleta accepted, no window") << manana << "boleta" << "ACEPTADO" << "2024-01-01" << "rc" << "";
    QTest::newRow("boleta pending")
        << manana << "boleta" << "PENDIENTE" << "2025-03-10" << "rc"
        << "F001-1: debe estar aceptada por SUNAT (actual: PENDIENTE).";
    // A type that can't be voided gets neither channel, even when the voucher is accepted and
    // dated today.
    QTest::newRow("guide") << manana << "guiaRemision" << "ACEPTADO" << "2025-03-10" << ""
                           << "F001-1: tipo no admite baja.";
    QTest::newRow("no type") << manana << "" << "ACEPTADO" << "2025-03-10" << "" << "F001-1: tipo no admite baja.";
}

void TstOperacionesBajaReglas::evaluarComprobante()
{
    QFETCH(QDateTime, ahora);
    QFETCH(QString, tipo);
    QFETCH(QString, estado);
    QFETCH(QString, fecha);
    QFETCH(QString, canal);
    QFETCH(QString, motivo);

    // The clock has to be set before anything reads appClock(), because both the "today" check and
    // the evaluation below take their instant from it.
    test_support::ManualTime time;
    time.clock.set(ahora);
    // The rules' own date conversion must agree with the application's notion of today in Lima. If
    // the two drifted apart, the window would shift near midnight.
    QCOMPARE(OperacionesBajaReglas::soloFecha(appClock().nowUtc()), fechaHoyLima());
    const SunatDocumento d = comprobante(tipo, QStringLiteral("F001"), QStringLiteral("1"), estado, fecha);
    const OperacionesBajaEvaluacion e = OperacionesBajaReglas::evaluarComprobante(d, appClock().nowUtc());
    QCOMPARE(canalTexto(e.canal), canal);
    QCOMPARE(e.motivo.value_or(QString()), motivo);
    // Eligibility and reason exclude each other. An eligible voucher must have no reason at all,
    // so an engaged but empty string would fail the next check.
    QCOMPARE(e.elegible, motivo.isEmpty());
    QCOMPARE(e.motivo.has_value(), !motivo.isEmpty());
}

void TstOperacionesBajaReglas::fechaEmisionIso_data()
{
    QTest::addColumn<QString>("fecha");
    // The dash marks nullopt. An empty column could not tell "no date" from a date that came back
    // as an empty string.
    QTest::addColumn<QString>("iso"); // "-": none
    QTest::newRow("date-time cut") << "  2025-03-10T08:00:00Z " << "2025-03-10";
    // Short text is trimmed and returned as it is, neither padded nor rejected here. Refusing it
    // is left to the window check, as the "2025-3-9" row above shows.
    QTest::newRow("short kept") << " 2025-3-1 " << "2025-3-1";
    QTest::newRow("blank") << "   " << "-";
}

void TstOperacionesBajaReglas::fechaEmisionIso()
{
    QFETCH(QString, fecha);
    QFETCH(QString, iso);
    const std::optional<QString> obtenida = OperacionesBajaReglas::fechaEmisionIso(
        comprobante(QStringLiteral("factura"), QStringLiteral("F001"), QStringLiteral("1"), QString(), fecha));
    QCOMPARE(obtenida.value_or(QStringLiteral("-")), iso);
}

// Each row gives either a refusal or the JSON of the line to be sent, never both. An empty linea
// column means that no line may be produced.
void TstOperacionesBajaReglas::lineaDeBaja_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("correlativo");
    QTest::addColumn<QString>("rechazo");
    QTest::addColumn<QByteArray>("linea");

    // The comparison is byte by byte, so key order and compact spacing are part of what is fixed
    // here, along with the type code 01 for a factura.
    QTest::newRow("factura, series trimmed")
        << "factura" << " F001 " << "123" << ""
        << QByteArray("{\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"123\",\"motivo\":\"Error de RUC\"}");
    // The line to be sent keeps the leading zeros of the correlative, unlike the normal form used
    // for matching.
    QTest::newRow("credit note, correlative as it is")
        << "notaCredito" << "FC01" << "00000045" << ""
        << QByteArray("{\"tipo_documento\":\"07\",\"serie\":\"FC01\",\"correlativo\":\"00000045\",\"motivo\":\"Error de RUC\"}");
    // The series must have exactly four characters after trimming. Here it is refused, not padded,
    // while serieNormalizada() would turn F01 into 0F01.
    QTest::newRow("3-character series refused") << "factura" << "F01" << "7" << "F01-7: serie no válida." << QByteArray();
    QTest::newRow("5-character series refused")
        << "notaDebito" << " F0001 " << "7" << "F0001-7: serie no válida." << QByteArray();
    // The type is missing and the series is short, but only the type is reported because it is
    // checked first.
    QTest::newRow("no type refused first") << "" << "F01" << "7" << "F01-7: tipo de documento no válido." << QByteArray();
}

void TstOperacionesBajaReglas::lineaDeBaja()
{
    QFETCH(QString, tipo);
    QFETCH(QString, serie);
    QFETCH(QString, correlativo);
    QFETCH(QString, rechazo);
    QFETCH(QByteArray, linea);

    const SunatDocumento d = comprobante(tipo, serie, correlativo, QStringLiteral("ACEPTADO"));
    // The refusal text and the list of lines are checked on the same voucher, since a refused
    // voucher must also be left out of the lines.
    QCOMPARE(OperacionesBajaReglas::rechazoLineaBaja(d).value_or(QString()), rechazo);
    const QList<BajaDetalle> lineas = OperacionesBajaReglas::detallesDesdeDocs({d}, QStringLiteral("Error de RUC"));
    if (linea.isEmpty()) {
        QVERIFY(lineas.isEmpty());
        return;
    }
    QCOMPARE(lineas.size(), 1);
    QCOMPARE(lineas.first().toJson().toJson(), linea);
}

// Refused vouchers are skipped without stopping the rest: the second has no type and the third has
// a two-character series, so only the first and last remain, in their original order.
void TstOperacionesBajaReglas::detallesDesdeVariosDocs()
{
    const QList<SunatDocumento> docs{
        comprobante(QStringLiteral("notaCredito"), QStringLiteral("FC01"), QStringLiteral("9"), QString()),
        comprobante(QString(), QStringLiteral("X001"), QStringLiteral("1"), QString()),
        comprobante(QStringLiteral("factura"), QStringLiteral("F1"), QStringLiteral("2"), QString()),
        comprobante(QStringLiteral("factura"), QStringLiteral("F002"), QStringLiteral("3"), QString()),
    };
    const QList<BajaDetalle> lineas = OperacionesBajaReglas::detallesDesdeDocs(docs, QStringLiteral("Duplicado"));
    const QList<BajaDetalle> esperadas{
        {QStringLiteral("07"), QStringLiteral("FC01"), QStringLiteral("9"), QStringLiteral("Duplicado")},
        {QStringLiteral("01"), QStringLiteral("F002"), QStringLiteral("3"), QStringLiteral("Duplicado")},
    };
    QVERIFY(lineas == esperadas);
    // No vouchers give no lines, even with a reason supplied.
    QVERIFY(OperacionesBajaReglas::detallesDesdeDocs({}, QStringLiteral("x")).isEmpty());
}

namespace {

// Adds the fields that put vouchers in the same duplicate group: client number, total and
// currency. The date is the same for all, so rows differ only in what they pass.
SunatDocumento venta(qint64 id, const QString &tipo, const QString &serie, const QString &correlativo,
                     const QString &estado, const QString &ruc, int total, const QString &moneda = QStringLiteral("PEN"))
{
    SunatDocumento d = comprobante(tipo, serie, correlativo, estado, QStringLiteral("2025-03-05"), id);
    d.cliente.numDoc = ruc;
    d.totales.total = Decimal::fromInteger(total);
    d.moneda = moneda;
    return d;
}

// Sets a service id, which marks the voucher as linked. The argument is a copy, so the change
// stays within the row being built.
SunatDocumento vinculada(SunatDocumento d)
{
    d.idServicio = 9;
    return d;
}

// Clears the client number so that grouping has to fall back on the names. The trade name is set
// only when given, which leaves it absent in the rows about the business name.
SunatDocumento conCliente(SunatDocumento d, const QString &razon, const QString &comercial = QString())
{
    d.cliente.numDoc.clear();
    d.cliente.razonSocial = razon;
    if (!comercial.isEmpty())
        d.cliente.nombreComercial = comercial;
    return d;
}

SunatDocumento conDescripcion(SunatDocumento d, const QString &descripcion)
{
    d.sunatDescripcion = descripcion;
    return d;
}

// Shared by the rows and by the call to resumenObservacionSunat() that builds the expected text,
// so that row follows the digest's wording and does not copy it.
const QString kObservacion = QStringLiteral("El comprobante fue aceptado con observaciones: 4287 dirección");

} // namespace

} // namespace tst_operaciones_baja_reglas

// Needed so that the list can travel as a test column. The macro specialises a Qt template and
// must stand at global scope, which is why the namespace is closed and reopened around it.
Q_DECLARE_METATYPE(QList<SunatDocumento>)

namespace tst_operaciones_baja_reglas {

void TstOperacionesBajaReglas::avisosOperativos_data()
{
    QTest::addColumn<QList<SunatDocumento>>("docs");
    QTest::addColumn<QStringList>("avisos"); // "key=kind|text", in key order

    const QString f = QStringLiteral("factura");
    const QString a = QStringLiteral("ACEPTADO");
    const QString r = QStringLiteral("20100");
    // The link outweighs the correlative: F001-45 stays although 46 is higher. Each notice names
    // the other voucher.
    QTest::newRow("linked one kept")
        << QList<SunatDocumento>{vinculada(venta(1, f, "F001", "45", a, r, 118)), venta(2, f, "F001", "46", a, r, 118)}
        << QStringList{"01:1=cpe_duplicado|Conservar · anular F001-46", "01:2=cpe_huerfano|Anular · duplicado de F001-45"};
    // With no link on either side the higher correlative wins, 46 over 45. The notice text shows
    // 00045 without its zeros.
    QTest::newRow("highest correlative kept")
        << QList<SunatDocumento>{venta(1, f, "F001", "00045", a, r, 118), venta(2, f, "F001", "46", a, r, 118)}
        << QStringList{"01:1=cpe_huerfano|Anular · duplicado de F001-46", "01:2=cpe_duplicado|Conservar · anular F001-45"};
    // An accepted voucher is kept over pending ones with higher numbers, so 9 beats 10 and 20. The
    // numbers to void come out as 10, 20 although the input has 20 first.
    QTest::newRow("accepted before correlative, others in sorted order")
        << QList<SunatDocumento>{venta(3, f, "F001", "9", a, r, 50), venta(1, f, "F001", "20", "PENDIENTE", r, 50),
                                 venta(2, f, "F001", "10", "PENDIENTE", r, 50)}
        << QStringList{"01:1=cpe_huerfano|Anular · duplicado de F001-9", "01:2=cpe_huerfano|Anular · duplicado de F001-9",
                       "01:3=cpe_duplicado|Conservar · anular F001-10, F001-20"};
    QTest::newRow("type is part of the key")
        << QList<SunatDocumento>{venta(1, f, "F001", "45", a, r, 118), venta(2, "boleta", "B001", "46", a, r, 118)}
        << QStringList{"01:1=ok|OK", "03:2=ok|OK"};
    // Client and total are equal, but PEN and USD amounts are not duplicates of each other.
    QTest::newRow("currency is part of the key")
        << QList<SunatDocumento>{venta(1, f, "F001", "45", a, r, 118), venta(2, f, "F001", "46", a, r, 118, " usd ")}
        << QStringList{"01:1=ok|OK", "01:2=ok|OK"};
    // The copy being voided no longer competes, so the live one is alone and reads OK. The copy
    // still names the voucher that it duplicates.
    QTest::newRow("one live, one being voided")
        << QList<SunatDocumento>{venta(1, f, "F001", "45", a, r, 118),
                                 venta(2, f, "F001", "46", "ANULACION_EN_PROCESO", r, 118)}
        << QStringList{"01:1=ok|OK", "01:2=baja_curso|Anulando duplicado de F001-45"};
    // With no live voucher in the group there is no number to refer to, so the text is the short
    // form.
    QTest::newRow("both being voided")
        << QList<SunatDocumento>{venta(1, f, "F001", "45", "anulacion en proceso", r, 118),
                                 venta(2, f, "F001", "46", "ANULACION_EN_PROCESO", r, 118)}
        << QStringList{"01:1=baja_curso|Anulando…", "01:2=baja_curso|Anulando…"};
    // Among the live ones, 12 beats 10. The voided 13 has the highest number but can't be kept,
    // and 11, in progress, points to 12 as the one that stays.
    QTest::newRow("voided wins, copy in progress follows the kept")
        << QList<SunatDocumento>{venta(1, f, "F001", "10", a, r, 100), venta(2, f, "F001", "12", a, r, 100),
                                 venta(3, f, "F001", "11", "ANULACION EN PROCESO", r, 100),
                                 venta(4, f, "F001", "13", "ANULADO", r, 100)}
        << QStringList{"01:1=cpe_huerfano|Anular · duplicado de F001-12", "01:2=cpe_duplicado|Conservar · anular F001-10",
                       "01:3=baja_curso|Anulando duplicado de F001-12", "01:4=anulado|Anulado"};
    // Number 99 would win on correlative alone. Leaving rejected vouchers out keeps the accepted
    // 45 from being marked for voiding.
    QTest::newRow("rejected is never kept nor voided")
        << QList<SunatDocumento>{venta(1, f, "F001", "45", a, r, 118), venta(2, f, "F001", "99", "RECHAZADO", r, 118)}
        << QStringList{"01:1=ok|OK", "01:2=ok|OK"};
    // The observation is appended to the duplicate notice, not lost to it. Only the kept voucher
    // has one here.
    QTest::newRow("kept duplicate carries the digest")
        << QList<SunatDocumento>{venta(1, f, "F001", "45", a, r, 118),
                                 conDescripcion(venta(2, f, "F001", "46", a, r, 118), kObservacion)}
        << QStringList{"01:1=cpe_huerfano|Anular · duplicado de F001-46",
                       "01:2=cpe_duplicado|Conservar · anular F001-45 · " + resumenObservacionSunat(kObservacion)};
    // Client and date match, but zero totals prove nothing about duplication, so vouchers without
    // an amount must stay apart.
    QTest::newRow("no amount, never grouped")
        << QList<SunatDocumento>{venta(1, f, "F001", "45", a, r, 0), venta(2, f, "F001", "46", a, r, 0)}
        << QStringList{"01:1=ok|OK", "01:2=ok|OK"};
    // Without a client number the names are compared after folding case and dots: "S.A.C." and
    // "SAC" become the same.
    QTest::newRow("business names folded")
        << QList<SunatDocumento>{conCliente(venta(1, f, "F001", "45", a, r, 118), "Molinos Vega S.A.C."),
                                 conCliente(venta(2, f, "F001", "46", a, r, 118), "MOLINOS VEGA SAC")}
        << QStringList{"01:1=cpe_huerfano|Anular · duplicado de F001-46", "01:2=cpe_duplicado|Conservar · anular F001-45"};
    // The trade name takes precedence, so the first voucher is grouped under "Vega" and no longer
    // meets the second, despite their equal business names.
    QTest::newRow("trade name before business name")
        << QList<SunatDocumento>{conCliente(venta(1, f, "F001", "45", a, r, 118), "Molinos Vega SAC", "Vega"),
                                 conCliente(venta(2, f, "F001", "46", a, r, 118), "MOLINOS VEGA SAC")}
        << QStringList{"01:1=ok|OK", "01:2=ok|OK"};
    // Four unrelated vouchers: the observed state alone gives a notice, the voided one hides its
    // observation, and the guide and the one without a type still get an entry.
    QTest::newRow("observation alone, voided ignores it")
        << QList<SunatDocumento>{venta(1, "boleta", "B001", "5", "OBSERVADO", r, 10),
                                 conDescripcion(venta(2, f, "F001", "46", "ANULADO", r, 20), kObservacion),
                                 venta(3, "guiaRemision", "T001", "1", a, r, 30), comprobante(QString(), "X001", "1", a)}
        << QStringList{"01:2=anulado|Anulado", "03:1=sunat_observacion|Con observación", "09:3=ok|OK", "??:1=ok|OK"};
}

void TstOperacionesBajaReglas::avisosOperativos()
{
    QFETCH(QList<SunatDocumento>, docs);
    QFETCH(QStringList, avisos);
    QStringList obtenidos;
    // QMap iterates in ascending key order, whatever the order of the input, so the list can be
    // compared directly with the expected one.
    const QMap<QString, AvisoBajaOperativo> mapa = evaluarAvisosOperativosBajas(docs);
    for (auto it = mapa.begin(); it != mapa.end(); ++it)
        obtenidos << it.key() + u'=' + it->tipo() + u'|' + it->texto();
    QCOMPARE(obtenidos, avisos);
}

void TstOperacionesBajaReglas::claveDuplicadoPorImporteYSerie()
{
    // Total 0: the subtotal plus IGV groups; with no client at all the series and date do.
    SunatDocumento uno = comprobante(QStringLiteral("factura"), "F001", "1", "ACEPTADO", "2025-03-05", 1);
    SunatDocumento dos = comprobante(QStringLiteral("factura"), "F001", "2", "ACEPTADO", "2025-03-05T09:00:00", 2);
    // The loop goes through pointers because both vouchers must be changed in place. Each then
    // amounts to 100 + 18 = 118 with its total still at zero.
    for (SunatDocumento *d : {&uno, &dos}) {
        d->totales.subtotal = Decimal::fromInteger(100);
        d->totales.igv = Decimal::fromInteger(18);
    }
    // One date has a time and the other doesn't, yet they group, so only the day counts. Voucher 2
    // is kept for its higher correlative. A missing key would return an empty kind and fail here.
    QCOMPARE(evaluarAvisosOperativosBajas({uno, dos}).value("01:2", {"", ""}).tipo(), QStringLiteral("cpe_duplicado"));
    // Moving one voucher to the next day splits the group, as the date is part of the fallback
    // key.
    dos.fechaEmision = QStringLiteral("2025-03-06");
    QCOMPARE(evaluarAvisosOperativosBajas({uno, dos}).value("01:2", {"", ""}).tipo(), QStringLiteral("ok"));
}

void TstOperacionesBajaReglas::formasNormales_data()
{
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("serieNormal");
    QTest::addColumn<QString>("correlativo");
    QTest::addColumn<QString>("correlativoNormal");
    // Series are trimmed, upper-cased and brought to four characters. Correlatives are trimmed and
    // lose their leading zeros.
    QTest::newRow("lower case, zeros") << " f001 " << "F001" << "00045" << "45";
    QTest::newRow("five characters cut") << "F0012" << "F001" << " 7 " << "7";
    // Zeros are added on the left of a short series. In the correlative only leading zeros go, so
    // those after the A stay.
    QTest::newRow("padded on the left") << "1" << "0001" << "A0012" << "A0012";
    // A correlative made only of zeros keeps one, so the normal form doesn't become empty. A blank
    // series turns into four zeros.
    QTest::newRow("blank") << "  " << "0000" << "000" << "0";
    // Zeros are stripped as text, with no conversion to a number, so 0012X survives as 12X.
    QTest::newRow("not an integer") << "B01" << "0B01" << "0012X" << "12X";
    QTest::newRow("only zeros and letters") << "E" << "000E" << "00" << "0";
}

void TstOperacionesBajaReglas::formasNormales()
{
    QFETCH(QString, serie);
    QFETCH(QString, serieNormal);
    QFETCH(QString, correlativo);
    QFETCH(QString, correlativoNormal);
    QCOMPARE(OperacionesBajaReglas::serieNormalizada(serie), serieNormal);
    QCOMPARE(OperacionesBajaReglas::correlativoNormalizado(correlativo), correlativoNormal);
}

void TstOperacionesBajaReglas::coincideNumero_data()
{
    QTest::addColumn<QString>("numero");
    QTest::addColumn<bool>("coincide");
    QTest::newRow("full number, any case") << " f001-00045 " << true;
    // F1 is padded to 00F1, which is not F001. Padding can't make up for zeros missing in the
    // middle of the series.
    QTest::newRow("normalised parts") << "F1-45" << false;
    // What varies here is the correlative: 045 and the voucher's 00045 both reduce to 45.
    QTest::newRow("series padded") << "F001-045" << true;
    QTest::newRow("other correlative") << "F001-46" << false;
    // Both sides of the dash must have text. An empty series is refused at once, even though the
    // correlative is the right one.
    QTest::newRow("dash first") << "-45" << false;
    QTest::newRow("no dash") << "F00145" << false;
    QTest::newRow("empty correlative") << "F001-" << false;
    QTest::newRow("blank") << "  " << false;
}

void TstOperacionesBajaReglas::coincideNumero()
{
    QFETCH(QString, numero);
    QFETCH(bool, coincide);
    const SunatDocumento d = comprobante(QStringLiteral("factura"), "F001", "00045", "ACEPTADO");
    QCOMPARE(OperacionesBajaReglas::coincideNumeroCpe(numero, d), coincide);
}

void TstOperacionesBajaReglas::preflight()
{
    test_support::ManualTime time;
    time.clock.set(QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC));
    const QDateTime ahora = appClock().nowUtc();
    // The general checks don't stop at the first problem: a blank reason and an empty selection
    // are reported together, in this order.
    QCOMPARE(OperacionesBajaReglas::preflightDarDeBaja(QStringLiteral("  "), {}, ahora),
             QStringList({"Indique el motivo de baja.", "Seleccione al menos un comprobante."}));

    const QList<OperacionesBajaComprobante> filas = OperacionesBajaComprobante::desdeDocumentos(
        {comprobante("factura", "F001", "1", "ACEPTADO", "2025-03-03"), comprobante("boleta", "B001", "2", "ACEPTADO"),
         comprobante("factura", "F001", "3", "RECHAZADO", "2025-03-10")},
        ahora);
    // Only the row that fails is listed. The factura of 3 March is exactly 7 days old at this
    // point and still passes.
    QCOMPARE(OperacionesBajaReglas::preflightDarDeBaja(QStringLiteral("Error"), filas, ahora),
             QStringList({"F001-3: debe estar aceptado por SUNAT (actual: RECHAZADO)."}));
    // A day later the factura issued seven days back has left the window.
    time.clock.advanceSecs(24 * 3600);
    // The rows were marked eligible a day earlier, but preflight evaluates them again at the
    // instant it receives: 11 March minus 3 March is 8 days. A stale row therefore can't slip
    // through.
    QCOMPARE(OperacionesBajaReglas::preflightDarDeBaja(QStringLiteral("Error"), filas.first(2), appClock().nowUtc()),
             QStringList({"F001-1: fuera del plazo de 7 días calendario."}));
    // A row already marked not eligible is reported with its stored reason. With that reason
    // removed the generic text appears, so the user never gets a silent refusal.
    OperacionesBajaComprobante sinMotivo = filas.last();
    sinMotivo.motivoNoElegible.reset();
    QCOMPARE(OperacionesBajaReglas::preflightDarDeBaja(QStringLiteral("x"), {sinMotivo}, ahora),
             QStringList({"F001-3: no elegible para baja."}));
}

void TstOperacionesBajaReglas::motivosPorCanal()
{
    const SunatDocumento boleta = comprobante("boleta", "B001", "1", "ACEPTADO");
    const SunatDocumento factura = comprobante("factura", "F001", "1", "PENDIENTE");
    // This boleta is accepted, but the question here is about RA only, so the channel decides. The
    // real current time is harmless because the date never comes into it.
    QCOMPARE(OperacionesBajaReglas::motivoNoElegible(boleta, QDateTime::currentDateTimeUtc()).value_or(QString()),
             QStringLiteral("B001-1: solo facturas, NC y ND van en RA."));
    // The factura is also pending, but the wrong channel is reported before its state.
    QCOMPARE(OperacionesBajaReglas::motivoNoElegibleRc(factura).value_or(QString()),
             QStringLiteral("F001-1: las boletas se anulan vía RC."));
}

namespace {

// Builds an RA record with a fixed fecha well away from the vouchers' dates. fechaGeneracion stays
// unset unless given, which lets one row exercise the fallback from one to the other.
OperacionBaja ra(qint64 id, const QString &estado, QList<OperacionBajaDetalleLinea> lineas, qint64 docs = 1,
                 const QString &generacion = QString())
{
    OperacionBaja b;
    b.id = id;
    b.estado = estado;
    b.detalles = std::move(lineas);
    b.cantidadDocumentos = docs;
    if (!generacion.isEmpty())
        b.fechaGeneracion = generacion;
    b.fecha = QStringLiteral("2025-01-01");
    return b;
}

// Fills only the three fields that identify a voucher. The rest keep their defaults, so comparing
// with a fresh linea() proves that nothing was added.
OperacionBajaDetalleLinea linea(const QString &tipo, const QString &serie, const QString &correlativo)
{
    OperacionBajaDetalleLinea l;
    l.tipoDocumento = tipo;
    l.serie = serie;
    l.correlativo = correlativo;
    return l;
}

} // namespace

} // namespace tst_operaciones_baja_reglas

// Like the voucher list above, this type needs its metatype at global scope before it can serve as
// a column.
Q_DECLARE_METATYPE(QList<OperacionBaja>)

namespace tst_operaciones_baja_reglas {

void TstOperacionesBajaReglas::raPendiente_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QList<OperacionBaja>>("bajas");
    QTest::addColumn<qint64>("esperada"); // 0: none

    // Every row looks for the RA of factura F001-45, issued on 5 March 2025. Only its state and
    // the list of RAs change.
    const QString curso = QStringLiteral("ANULACION_EN_PROCESO");
    const QString dia = QStringLiteral("2025-03-05T10:00:00");
    QTest::newRow("line matched after normal forms")
        << "ACEPTADO" << QList<OperacionBaja>{ra(1, "pendiente", {linea("01", "F002", "45")}),
                                              ra(2, "pendiente", {linea("01", "F001", "45")})}
        << qint64(2);
    // Both RAs match once 00045 and f001 are normalised, and the first one is returned. "enviado"
    // still counts as pending, since it is not accepted.
    QTest::newRow("first in list order wins")
        << "ACEPTADO" << QList<OperacionBaja>{ra(3, "enviado", {linea("01", "F001", "00045")}),
                                              ra(4, "pendiente", {linea("01", "f001", "45")})}
        << qint64(3);
    // The state is compared without blanks or case, so " Aceptado " is closed although its line
    // matches the voucher.
    QTest::newRow("accepted RA never pending")
        << curso << QList<OperacionBaja>{ra(1, " Aceptado ", {linea("01", "F001", "45")})} << qint64(0);
    QTest::newRow("other type code")
        << "ACEPTADO" << QList<OperacionBaja>{ra(1, "pendiente", {linea("07", "F001", "45")})} << qint64(0);
    // The match by date is a fallback for vouchers already in progress. This voucher is merely
    // accepted, so an RA without lines proves nothing about it.
    QTest::newRow("no line and not in progress")
        << "ACEPTADO" << QList<OperacionBaja>{ra(1, "pendiente", {}, 1, dia)} << qint64(0);
    // Without lines, an RA is matched when it covers one document and was generated on the
    // voucher's issue day. The time part of the date is ignored.
    QTest::newRow("one RA without lines of that day")
        << curso << QList<OperacionBaja>{ra(1, "pendiente", {}, 1, dia), ra(2, "pendiente", {}, 1, "2025-03-06")}
        << qint64(1);
    // Either RA could be the right one, so none is returned. Picking one could continue the wrong
    // void.
    QTest::newRow("two of that day are ambiguous")
        << curso << QList<OperacionBaja>{ra(1, "pendiente", {}, 1, dia), ra(2, "pendiente", {}, 1, "2025-03-05")}
        << qint64(0);
    // Accepted RAs are dropped before candidates are counted, which leaves exactly one.
    QTest::newRow("accepted one does not make it ambiguous")
        << curso << QList<OperacionBaja>{ra(1, "accepted", {}, 1, dia), ra(2, "pendiente", {}, 1, "2025-03-05")}
        << qint64(2);
    QTest::newRow("two documents do not count")
        << curso << QList<OperacionBaja>{ra(1, "pendiente", {}, 2, dia)} << qint64(0);
    // The RA has no generation date, so fecha is used: 1 January does not match 5 March.
    QTest::newRow("date when no generation date")
        << curso << QList<OperacionBaja>{ra(1, "pendiente", {}, 1)} << qint64(0);
    // This RA's line names another voucher, so its matching date must not be used to claim it for
    // this one.
    QTest::newRow("an RA with lines is not a date candidate")
        << curso << QList<OperacionBaja>{ra(1, "pendiente", {linea("01", "F009", "1")}, 1, dia)} << qint64(0);
}

void TstOperacionesBajaReglas::raPendiente()
{
    QFETCH(QString, estado);
    QFETCH(QList<OperacionBaja>, bajas);
    QFETCH(qint64, esperada);
    const SunatDocumento d = comprobante("factura", "F001", "45", estado);
    const std::optional<OperacionBaja> b = OperacionesBajaReglas::bajaRaParaDocumento(d, bajas);
    // An RA found without an id would show as -1, which keeps it distinct from 0, meaning none
    // found.
    QCOMPARE(b ? b->id.value_or(-1) : 0, esperada);

    // The index must give the same answer as the plain search over the list for every row, so
    // callers may use either.
    const OperacionesBajaRaIndice indice(bajas);
    const OperacionBaja *p = indice.pendientePara(d);
    QCOMPARE(p ? p->id.value_or(-1) : 0, esperada);
    // Eligible rows continue without an RA; others only with one.
    OperacionesBajaComprobante fila{d, false, OperacionesBajaCanal::ra, QStringLiteral("x"), std::nullopt};
    QCOMPARE(OperacionesBajaReglas::puedeContinuarAnulacion(fila, bajas), esperada != 0);
    QCOMPARE(OperacionesBajaReglas::puedeContinuarAnulacion(fila, indice), esperada != 0);
    // With eligibility on, the answer must be true even in the rows where no RA was found.
    fila.elegible = true;
    QVERIFY(OperacionesBajaReglas::puedeContinuarAnulacion(fila, indice));
}

void TstOperacionesBajaReglas::lineasRaCompletadas()
{
    const QDateTime ahora(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);
    // Client number with blanks, date with a time and padded correlative: each shows below whether
    // completion cleans the value or copies it.
    SunatDocumento factura = comprobante("factura", "F001", "00045", "ANULACION_EN_PROCESO", "2025-03-05T08:00:00", 7);
    factura.cliente.razonSocial = QStringLiteral("Molinos Vega SAC");
    factura.cliente.numDoc = QStringLiteral(" 20100 ");
    factura.totales.total = Decimal::fromInteger(118);
    factura.moneda = QStringLiteral("USD");
    SunatDocumento nota = comprobante("notaCredito", "FC01", "9", "ANULADO", "2025-03-05", 8);
    const SunatDocumento aceptada = comprobante("factura", "F001", "46", "ACEPTADO", "2025-03-05", 9);
    const QList<OperacionesBajaComprobante> filas =
        OperacionesBajaComprobante::desdeDocumentos({aceptada, factura, nota}, ahora);

    // Only the number: found through the number match.
    OperacionBajaDetalleLinea soloNumero;
    // Series and correlative stay empty to force the search by full number. The blank client and
    // the total of 5 test what counts as missing.
    soloNumero.tipoDocumento = QStringLiteral("01");
    soloNumero.numeroCompleto = QStringLiteral("F001-00045");
    soloNumero.cliente = QStringLiteral("  ");
    soloNumero.total = Decimal::fromInteger(5);
    const std::optional<SunatDocumento> hallado = OperacionesBajaReglas::comprobanteParaDetalleRa(soloNumero, filas);
    QVERIFY(hallado);
    QCOMPARE(hallado->id, qint64(7));

    // Completion only fills gaps. The blank client is replaced and the document number arrives
    // trimmed, but the total stays 5 although the voucher says 118.
    const OperacionBajaDetalleLinea completa = OperacionesBajaReglas::enriquecerDetalleRa(soloNumero, hallado);
    QCOMPARE(completa.numeroCompleto.value_or(QString()), QStringLiteral("F001-00045"));
    QCOMPARE(completa.cliente.value_or(QString()), QStringLiteral("Molinos Vega SAC"));
    QCOMPARE(completa.clienteDocumento.value_or(QString()), QStringLiteral("20100"));
    QVERIFY(completa.total == std::optional<Decimal>(Decimal::fromInteger(5)));
    QCOMPARE(completa.moneda, QStringLiteral("USD"));
    QCOMPARE(completa.fechaEmision.value_or(QString()), QStringLiteral("2025-03-05"));
    QCOMPARE(completa.estadoSunat.value_or(QString()), QStringLiteral("ANULACION_EN_PROCESO"));
    QCOMPARE(completa.tipoDocumento, QStringLiteral("01"));
    // Series is not among the fields that get filled in, so a line found by number keeps it empty.
    QVERIFY(completa.serie.isEmpty());
    // With no voucher found the line must come back unchanged.
    QCOMPARE(OperacionesBajaReglas::enriquecerDetalleRa(soloNumero, std::nullopt), soloNumero);

    // By series and correlative; a line of another type finds nothing.
    QCOMPARE(OperacionesBajaReglas::comprobanteParaDetalleRa(linea("01", "f1", "46"), filas).value_or(SunatDocumento()).id,
             qint64(0));
    QCOMPARE(OperacionesBajaReglas::comprobanteParaDetalleRa(linea("01", "F001", "46"), filas).value_or(SunatDocumento()).id,
             qint64(9));
    // A line without a type finds nothing, even though its series and correlative do exist in the
    // rows.
    QVERIFY(!OperacionesBajaReglas::comprobanteParaDetalleRa(linea("", "F001", "46"), filas));
    // The result keeps one entry per line, in order. 09 finds voucher 9 and takes its number,
    // while the unknown line passes through untouched.
    const QList<OperacionBajaDetalleLinea> enriquecidas =
        OperacionesBajaReglas::enriquecerDetallesRa({linea("07", "FC01", "09"), linea("08", "X", "1")}, filas);
    QCOMPARE(enriquecidas.size(), 2);
    QCOMPARE(enriquecidas[0].numeroCompleto.value_or(QString()), QStringLiteral("FC01-9"));
    QCOMPARE(enriquecidas[1], linea("08", "X", "1"));

    // An RA without lines is rebuilt from its in-progress or voided vouchers.
    OperacionBaja sinLineas = ra(5, "pendiente", {}, 1, "2025-03-05");
    // The RA's description becomes the reason of each rebuilt line, as there are no lines to take
    // one from.
    sinLineas.descripcion = QStringLiteral("Duplicado");
    const QList<OperacionBajaDetalleLinea> rehechas = OperacionesBajaReglas::detallesRaResueltos(sinLineas, filas);
    // The factura and the credit note both date from 5 March and are in a suitable state, but the
    // RA counts one document. The factura comes first in the rows and is the one used.
    QCOMPARE(rehechas.size(), 1);
    QCOMPARE(rehechas[0], OperacionesBajaReglas::lineaDesdeDocumentoRa(factura, QStringLiteral("Duplicado")));
    QCOMPARE(rehechas[0].serie, QStringLiteral("F001"));
    QCOMPARE(rehechas[0].motivo, QStringLiteral("Duplicado"));
    QVERIFY(rehechas[0].total == std::optional<Decimal>(Decimal::fromInteger(118)));
    // An RA that has its own lines is returned as it is. Its voucher F001-1 is not even among the
    // rows.
    const OperacionBaja conLineas = ra(6, "pendiente", {linea("01", "F001", "1")});
    QCOMPARE(OperacionesBajaReglas::detallesRaResueltos(conLineas, filas), conLineas.detalles);
    const OperacionBajaDetalleLinea deNota = OperacionesBajaReglas::lineaDesdeDocumentoRa(
        comprobante("notaDebito", " f1 ", "3", "ANULADO"), QString());
    // The series is trimmed and padded but keeps its case, unlike serieNormalizada(), which also
    // upper-cases.
    QCOMPARE(deNota.serie, QStringLiteral("00f1"));
    // A voucher with no amount and no client leaves these optional fields unset, so a screen can
    // tell "unknown" from zero.
    QVERIFY(!deNota.total);
    QVERIFY(!deNota.cliente);
    QCOMPARE(deNota.moneda, QStringLiteral("PEN"));
}

void TstOperacionesBajaReglas::documentosRcCompletados()
{
    const QDateTime ahora(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);
    QList<SunatDocumento> boletas;
    // Three boletas that qualify, with totals of 10, 20 and 30 and ids equal to their
    // correlatives, so a wrong pick shows at once.
    for (int i = 1; i <= 3; ++i) {
        SunatDocumento b = comprobante("boleta", "B001", QString::number(i), "ANULACION_EN_PROCESO",
                                       "2025-03-04T09:00:00", i);
        b.totales.total = Decimal::fromInteger(10 * i);
        boletas << b;
    }
    // Each of these fails a single condition for the summary of 4 March: the first its date, the
    // second its state, the third its type.
    boletas << comprobante("boleta", "B001", "4", "ANULADO", "2025-03-05", 4)
            << comprobante("boleta", "B001", "5", "ACEPTADO", "2025-03-04", 5)
            << comprobante("factura", "F001", "6", "ANULADO", "2025-03-04", 6);
    const QList<OperacionesBajaComprobante> filas = OperacionesBajaComprobante::desdeDocumentos(boletas, ahora);

    OperacionResumen resumen;
    resumen.tipo = ResumenRcTipo::anulacion;
    resumen.fechaReferencia = QStringLiteral(" 2025-03-04 ");
    // Three boletas match the date, but the summary counts two, so the list is cut to the first
    // two in row order.
    resumen.cantidadDocumentos = 2;
    const QList<ResumenRcDocumento> resueltos = OperacionesBajaReglas::documentosRcResueltos(resumen, {}, filas);
    QCOMPARE(resueltos.size(), 2);
    QCOMPARE(resueltos[0], OperacionesBajaReglas::documentoRcDesdeBoleta(boletas[0]));
    QCOMPARE(resueltos[1].numero, QStringLiteral("B001-2"));
    QVERIFY(resueltos[1].total == Decimal::fromInteger(20));
    QCOMPARE(resueltos[1].fechaEmision.value_or(QString()), QStringLiteral("2025-03-04"));
    // A count of zero means no limit, not an empty result, so all three come back.
    resumen.cantidadDocumentos = 0;
    QCOMPARE(OperacionesBajaReglas::documentosRcResueltos(resumen, {}, filas).size(), 3);
    // Without a reference date the day no longer filters, which lets in boleta 4. The accepted
    // boleta and the factura stay out.
    resumen.fechaReferencia.clear();
    QCOMPARE(OperacionesBajaReglas::documentosRcResueltos(resumen, {}, filas).size(), 4);
    // Only a voiding summary can be rebuilt from voided boletas. Any guess for a sending summary
    // would be wrong, so it gives nothing.
    resumen.tipo = ResumenRcTipo::envio;
    QVERIFY(OperacionesBajaReglas::documentosRcResueltos(resumen, {}, filas).isEmpty());

    // Completion: by id first (any type), else by number among boletas.
    ResumenRcDocumento porId;
    // Id 6 belongs to a factura and the number matches nothing, so only the id can find it.
    porId.id = 6;
    porId.numero = QStringLiteral("X");
    QCOMPARE(OperacionesBajaReglas::comprobanteParaBoletaRc(porId, filas).value_or(SunatDocumento()).id, qint64(6));
    ResumenRcDocumento porNumero;
    // No row has id 99, so the search moves on to the number, where b001-0002 and B001-2 are equal
    // after normalising.
    porNumero.id = 99;
    porNumero.numero = QStringLiteral(" b001-0002 ");
    porNumero.cliente = QStringLiteral("Ya tiene");
    QCOMPARE(OperacionesBajaReglas::comprobanteParaBoletaRc(porNumero, filas).value_or(SunatDocumento()).id, qint64(2));
    ResumenRcDocumento guion;
    QVERIFY(!OperacionesBajaReglas::comprobanteParaBoletaRc(guion, filas));

    // As with RA lines, existing values win: id 99, the number as typed and the client all stay,
    // although the voucher found has id 2. Only total and date are filled in.
    const QList<ResumenRcDocumento> completos = OperacionesBajaReglas::enriquecerDocumentosRc({porNumero, guion}, filas);
    QCOMPARE(completos[0].id, qint64(99));
    QCOMPARE(completos[0].numero, QStringLiteral(" b001-0002 "));
    QVERIFY(completos[0].total == Decimal::fromInteger(20));
    QCOMPARE(completos[0].cliente.value_or(QString()), QStringLiteral("Ya tiene"));
    QCOMPARE(completos[0].fechaEmision.value_or(QString()), QStringLiteral("2025-03-04"));
    // A document that finds no voucher keeps its place in the list and comes back unchanged.
    QCOMPARE(completos[1], guion);
}

void TstOperacionesBajaReglas::debeNotificar_data()
{
    QTest::addColumn<QString>("tipo"); // empty: no notice
    QTest::addColumn<bool>("notificar");
    QTest::newRow("none") << "" << false;
    QTest::newRow("ok") << "ok" << false;
    QTest::newRow("anulado") << "anulado" << false;
    QTest::newRow("baja_curso") << "baja_curso" << false;
    QTest::newRow("cpe_huerfano") << "cpe_huerfano" << true;
    QTest::newRow("cpe_duplicado") << "cpe_duplicado" << true;
    QTest::newRow("sunat_observacion") << "sunat_observacion" << true;
    // The kinds that notify are an explicit set, so a kind nobody has listed stays silent.
    QTest::newRow("unknown kind") << "otro" << false;
}

void TstOperacionesBajaReglas::debeNotificar()
{
    QFETCH(QString, tipo);
    QFETCH(bool, notificar);
    // An empty kind stands for no notice at all, which must not notify. The text is a filler, as
    // the decision rests on the kind.
    const std::optional<AvisoBajaOperativo> aviso =
        tipo.isEmpty() ? std::nullopt : std::optional<AvisoBajaOperativo>(AvisoBajaOperativo(tipo, QStringLiteral("t")));
    QCOMPARE(debeNotificarAvisoBajas(aviso), notificar);
}

// It stands inside the namespace so that the unqualified class name resolves. The .moc include
// comes after it, at global scope.
KORVAN_TEST_MAIN(TstOperacionesBajaReglas)

} // namespace tst_operaciones_baja_reglas

#include "tst_operaciones_baja_reglas.moc"
