/*
 * Checks the rules for voiding SUNAT vouchers: whether one may be voided and by which channel, how
 * its issue date is read, which lines a void request carries and which notice each voucher in a
 * list receives. The tests are direct calls on SunatDocumento values built by one helper, with no
 * network or window involved. The current time is passed in, so the deadline rows do not depend on
 * the day they run. Messages are compared as whole texts, so a change of wording in the rules has
 * to be repeated here.
 */
#include "features/modules/facturacion/domain/operaciones_baja_reglas.h"
#include "features/modules/facturacion/models/sunat_estados.h"

#include <QTest>

namespace {

// Searches the known types by name and gives no type when none matches, which is how the rows
// without a type get their voucher.
std::optional<FactDocumentType> tipoPorNombre(const QString &nombre)
{
    for (const FactDocumentType &t : FactDocumentType::values())
        if (t.nombre() == nombre)
            return t;
    return std::nullopt;
}

// The defaults suit tests of a single voucher. Tests that pass several to the notice rules need
// distinct ids, because the notices are keyed by type code and id, as in 01:2.
SunatDocumento comprobante(const QString &tipo, const QString &serie, const QString &correlativo,
                           const QString &estado, const QString &fecha = QStringLiteral("2025-03-05"), qint64 id = 1)
{
    SunatDocumento d;
    d.id = id;
    d.tipoDocumento = tipoPorNombre(tipo);
    d.serie = serie;
    d.correlativo = correlativo;
    // Only the full number uses the trimmed series. For " F001 " and 123 it is F001-123, while
    // d.serie keeps its spaces so that the rules have to trim it themselves.
    d.numeroCompleto = serie.trimmed() + u'-' + correlativo;
    d.sunatStatus = estado;
    d.fechaEmision = fecha;
    return d;
}

// Turns the optional channel into text that fits a table column. A null QString equals an empty
// one, so rows without a channel can simply hold "".
QString canalTexto(const std::optional<OperacionesBajaCanal> &canal)
{
    if (!canal)
        return QString();
    return *canal == OperacionesBajaCanal::ra ? QStringLiteral("ra") : QStringLiteral("rc");
}

} // namespace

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
    void avisosOperativos();
    void avisoDeDuplicadoObservado();
    void debeNotificar_data();
    void debeNotificar();
};

// Each row describes voucher F001-1 at a fixed moment and gives the expected channel and reason. A
// refused voucher can still have a channel: the channel follows from the type, the reason from
// state and date.
void TstOperacionesBajaReglas::evaluarComprobante_data()
{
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
    const QString plazo = QStringLiteral("F001-1: fuera del plazo de 7 días calendario.");

    QTest::newRow("factura accepted today") << manana << "factura" << "ACEPTADO" << "2025-03-10" << "ra" << "";
    // The window includes both ends. With 10 March as today, 3 March is exactly seven days back
    // and passes, 2 March is eight days back and fails, and 11 March is still to come and fails
    // too.
    QTest::newRow("seven days ago is still in time") << manana << "factura" << "aceptado" << "2025-03-03" << "ra" << "";
    QTest::newRow("eight days ago is late") << manana << "factura" << "aceptado" << "2025-03-02" << "ra" << plazo;
    QTest::newRow("tomorrow is out") << manana << "factura" << "aceptado" << "2025-03-11" << "ra" << plazo;
    // At 03:00 UTC on 11 March it is still 10 March in Lima, so this voucher is dated tomorrow.
    // Using the UTC date would wrongly accept it.
    QTest::newRow("today in Lima, not in UTC") << noche << "factura" << "aceptado" << "2025-03-11" << "ra" << plazo;
    // Seven days back from 10 March in Lima. Counted from the UTC date it would be eight days and
    // be refused.
    QTest::newRow("a week back from Lima's date") << noche << "factura" << "aceptado" << "2025-03-03" << "ra" << "";
    // After trimming, only the first ten characters count, which leaves 2025-03-09. The time and
    // its offset play no part.
    QTest::newRow("date with a time") << manana << "factura" << "aceptado" << " 2025-03-09T23:30:00-05:00" << "ra" << "";
    // This row and the next three hold dates that cannot be read. They are refused with the
    // deadline message, not with one of their own.
    QTest::newRow("date under 10 characters") << manana << "factura" << "aceptado" << "2025-3-9" << "ra" << plazo;
    QTest::newRow("date not numeric") << manana << "factura" << "aceptado" << "2025-03-0x" << "ra" << plazo;
    QTest::newRow("day the month lacks") << manana << "factura" << "aceptado" << "2025-02-30" << "ra" << plazo;
    QTest::newRow("no date") << manana << "factura" << "aceptado" << "  " << "ra" << plazo;
    // A void already in progress is recognised before the date is looked at: January is far
    // outside the window, yet the reason is not the deadline.
    QTest::newRow("void in progress")
        << manana << "notaCredito" << "ANULACION_EN_PROCESO" << "2025-01-01" << "ra"
        << "F001-1: anulación en curso — tocá para enviar la RA pendiente.";
    // Accents, letter case, and a space instead of an underscore make no difference to the state.
    QTest::newRow("void in progress, accented")
        << manana << "notaDebito" << "Anulación en proceso" << "2025-03-10" << "ra"
        << "F001-1: anulación en curso — tocá para enviar la RA pendiente.";
    QTest::newRow("voided") << manana << "factura" << "ANULADO" << "2025-03-10" << "ra" << "F001-1: anulado por SUNAT.";
    QTest::newRow("baja") << manana << "factura" << "Baja" << "2025-03-10" << "ra" << "F001-1: anulado por SUNAT.";
    QTest::newRow("rejected factura")
        << manana << "factura" << "RECHAZADO" << "2025-03-10" << "ra"
        << "F001-1: debe estar aceptado por SUNAT (actual: RECHAZADO).";
    // Both state and date are bad here. Only the state is reported, and in the spelling it was
    // given.
    QTest::newRow("state before date")
        << manana << "factura" << "pendiente" << "2024-01-01" << "ra"
        << "F001-1: debe estar aceptado por SUNAT (actual: pendiente).";
    // Boletas go through the rc channel, where the seven-day limit does not apply: this one is
    // over a year old and still eligible.
    QTest::newRow("boleta accepted, no window") << manana << "boleta" << "ACEPTADO" << "2024-01-01" << "rc" << "";
    QTest::newRow("boleta pending")
        << manana << "boleta" << "PENDIENTE" << "2025-03-10" << "rc"
        << "F001-1: debe estar aceptada por SUNAT (actual: PENDIENTE).";
    // A type without a channel is refused even though its state and date would pass.
    QTest::newRow("guide") << manana << "guiaRemision" << "ACEPTADO" << "2025-03-10" << ""
                           << "F001-1: tipo no admite baja.";
    QTest::newRow("no type") << manana << "" << "ACEPTADO" << "2025-03-10" << "" << "F001-1: tipo no admite baja.";
}

// Derives all four expectations from two columns, canal and motivo, so a row cannot contradict
// itself.
void TstOperacionesBajaReglas::evaluarComprobante()
{
    QFETCH(QDateTime, ahora);
    QFETCH(QString, tipo);
    QFETCH(QString, estado);
    QFETCH(QString, fecha);
    QFETCH(QString, canal);
    QFETCH(QString, motivo);

    const OperacionesBajaEvaluacion e = OperacionesBajaReglas::evaluarComprobante(
        comprobante(tipo, QStringLiteral("F001"), QStringLiteral("1"), estado, fecha), ahora);
    QCOMPARE(canalTexto(e.canal), canal);
    QCOMPARE(e.motivo.value_or(QString()), motivo);
    QCOMPARE(e.elegible, motivo.isEmpty());
    // Checked apart from the text because value_or would make a reason that is present but empty
    // look like no reason.
    QCOMPARE(e.motivo.has_value(), !motivo.isEmpty());
}

void TstOperacionesBajaReglas::fechaEmisionIso_data()
{
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<QString>("iso"); // "-": none
    QTest::newRow("date-time cut") << "  2025-03-10T08:00:00Z " << "2025-03-10";
    // Text under ten characters comes back trimmed but unchecked. A date in this form is turned
    // down later, by the deadline rule.
    QTest::newRow("short kept") << " 2025-3-1 " << "2025-3-1";
    QTest::newRow("blank") << "   " << "-";
}

void TstOperacionesBajaReglas::fechaEmisionIso()
{
    QFETCH(QString, fecha);
    QFETCH(QString, iso);
    const std::optional<QString> obtenida = OperacionesBajaReglas::fechaEmisionIso(
        comprobante(QStringLiteral("factura"), QStringLiteral("F001"), QStringLiteral("1"), QString(), fecha));
    // The dash stands for no date, and no row expects a dash as its result.
    QCOMPARE(obtenida.value_or(QStringLiteral("-")), iso);
}

// A row has either a refusal or a JSON line, never both.
void TstOperacionesBajaReglas::lineaDeBaja_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("correlativo");
    QTest::addColumn<QString>("rechazo");
    QTest::addColumn<QByteArray>("linea");

    QTest::newRow("factura, series trimmed")
        << "factura" << " F001 " << "123" << ""
        << QByteArray("{\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"123\",\"motivo\":\"Error de RUC\"}");
    // The type is written as its code, 07 for a credit note, and the leading zeros of the
    // correlative are kept.
    QTest::newRow("credit note, correlative as it is")
        << "notaCredito" << "FC01" << "00000045" << ""
        << QByteArray("{\"tipo_documento\":\"07\",\"serie\":\"FC01\",\"correlativo\":\"00000045\",\"motivo\":\"Error de RUC\"}");
    // The series must have four characters once trimmed. " F001 " above passes, while F01 with
    // three and " F0001 " with five do not.
    QTest::newRow("3-character series refused") << "factura" << "F01" << "7" << "F01-7: serie no válida." << QByteArray();
    QTest::newRow("5-character series refused")
        << "notaDebito" << " F0001 " << "7" << "F0001-7: serie no válida." << QByteArray();
    // Both type and series are wrong here, and only the type is reported.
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
    // The refusal and the list of lines must agree: a refused voucher gives a reason and no line,
    // an accepted one gives no reason and exactly one line.
    QCOMPARE(OperacionesBajaReglas::rechazoLineaBaja(d).value_or(QString()), rechazo);
    const QList<BajaDetalle> lineas = OperacionesBajaReglas::detallesDesdeDocs({d}, QStringLiteral("Error de RUC"));
    if (linea.isEmpty()) {
        QVERIFY(lineas.isEmpty());
        return;
    }
    QCOMPARE(lineas.size(), 1);
    // Compares the serialised bytes, so the order of the keys and the lack of spaces are checked
    // as well as the values.
    QCOMPARE(lineas.first().toJson().toJson(), linea);
}

// Refused vouchers are left out without stopping the rest. The second has no type and the third a
// two-character series, so the first and fourth remain, in their input order.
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
    QVERIFY(OperacionesBajaReglas::detallesDesdeDocs({}, QStringLiteral("x")).isEmpty());
}

// Copies of one sale share type, client, date and total. An accepted voucher is kept in preference
// to others, and among accepted ones the lowest correlative wins: id 1, number 10, is kept over id
// 2, number 12, although it is listed later and its date carries a time.
void TstOperacionesBajaReglas::avisosOperativos()
{
    // Takes the voucher by value and returns the changed copy, so it can wrap a comprobante call
    // inside the list.
    auto conCliente = [](SunatDocumento d, const char *ruc, int total) {
        d.cliente.numDoc = QString::fromLatin1(ruc);
        d.totales.total = Decimal::fromInteger(total);
        return d;
    };
    const QString f = QStringLiteral("factura");
    const QList<SunatDocumento> docs{
        // One sale issued four times: kept, a live copy, a copy being voided, a voided copy.
        conCliente(comprobante(f, "F001", "00000012", "ACEPTADO", "2025-03-05", 2), "20100", 100),
        conCliente(comprobante(f, "F001", "00000010", "ACEPTADO", "2025-03-05T10:00:00", 1), "20100", 100),
        conCliente(comprobante(f, "F001", "00000011", "ANULACION EN PROCESO", "2025-03-05", 3), "20100", 100),
        conCliente(comprobante(f, "F001", "00000013", "ANULADO", "2025-03-05", 4), "20100", 100),
        // Same client and date, other total: not a copy.
        conCliente(comprobante(f, "F001", "00000014", "ACEPTADO", "2025-03-05", 5), "20100", 101),
        // An accepted copy is kept over a lower correlative.
        conCliente(comprobante(f, "F005", "00000001", "PENDIENTE", "2025-03-06", 6), "20999", 50),
        conCliente(comprobante(f, "F005", "00000002", "ACEPTADO", "2025-03-06", 7), "20999", 50),
        comprobante(QStringLiteral("boleta"), "B001", "5", "OBSERVADO", "2025-03-07", 8),
        comprobante(f, "F003", "1", "Anulación en proceso", "2025-03-07", 9),
        comprobante(QString(), "X001", "1", "ACEPTADO", "2025-03-07", 10),
    };

    const QMap<QString, AvisoBajaOperativo> avisos = evaluarAvisosOperativosBajas(docs);
    const QMap<QString, AvisoBajaOperativo> esperados{
        {"01:1", {"cpe_duplicado", "Conservar · anular F001-12"}},
        {"01:2", {"cpe_huerfano", "Anular · duplicado de F001-10"}},
        {"01:3", {"baja_curso", "Anulando duplicado de F001-10"}},
        {"01:4", {"anulado", "Anulado"}},
        {"01:5", {"ok", "OK"}},
        {"01:6", {"cpe_huerfano", "Anular · duplicado de F005-2"}},
        {"01:7", {"cpe_duplicado", "Conservar · anular F005-1"}},
        {"03:8", {"sunat_observacion", "Con observación"}},
        {"01:9", {"baja_curso", "Anulando…"}},
        {"??:10", {"ok", "OK"}},
    };
    // Comparing the keys first catches extra notices, which the loop would miss because it visits
    // only the expected ones.
    QCOMPARE(avisos.keys(), esperados.keys());
    for (auto it = esperados.begin(); it != esperados.end(); ++it) {
        QCOMPARE(avisos.value(it.key(), {"", ""}).tipo(), it.value().tipo());
        QCOMPARE(avisos.value(it.key(), {"", ""}).texto(), it.value().texto());
    }
    QVERIFY(evaluarAvisosOperativosBajas({}).isEmpty());
}

// Shows how an observation mixes with the other notices: it is appended to the text of a
// duplicate, and it does not replace the notice of a voided voucher.
void TstOperacionesBajaReglas::avisoDeDuplicadoObservado()
{
    const QString observacion = QStringLiteral("El comprobante fue aceptado con observaciones: 4287 dirección");
    // This voucher and the next set neither client nor total. Their equal defaults are enough to
    // make them copies.
    SunatDocumento conservado = comprobante(QStringLiteral("factura"), "F001", "1", "ACEPTADO", "2025-03-05", 1);
    SunatDocumento copia = comprobante(QStringLiteral("factura"), "F001", "2", "ACEPTADO", "2025-03-05", 2);
    copia.sunatDescripcion = observacion;
    // A voided voucher keeps its notice whatever SUNAT observed.
    SunatDocumento anulado = comprobante(QStringLiteral("boleta"), "B001", "1", "ANULADO", "2025-03-05", 3);
    anulado.sunatDescripcion = observacion;

    const QMap<QString, AvisoBajaOperativo> avisos = evaluarAvisosOperativosBajas({conservado, copia, anulado});
    QCOMPARE(avisos.value("01:2", {"", ""}).tipo(), QStringLiteral("cpe_huerfano"));
    // The expected text calls the same summary function, so this checks that the summary is
    // appended, not how it is worded.
    QCOMPARE(avisos.value("01:2", {"", ""}).texto(),
             QStringLiteral("Anular · duplicado de F001-1 · ") + resumenObservacionSunat(observacion));
    QCOMPARE(avisos.value("01:1", {"", ""}).texto(), QStringLiteral("Conservar · anular F001-2"));
    QCOMPARE(avisos.value("03:3", {"", ""}).tipo(), QStringLiteral("anulado"));
}

// Only the three kinds that ask for attention notify. The unknown kind expects false, so a new
// kind stays silent until the rule names it.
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
    QTest::newRow("unknown kind") << "otro" << false;
}

void TstOperacionesBajaReglas::debeNotificar()
{
    QFETCH(QString, tipo);
    QFETCH(bool, notificar);
    // An empty kind becomes no notice at all. The text is a filler, the same in each row.
    const std::optional<AvisoBajaOperativo> aviso =
        tipo.isEmpty() ? std::nullopt : std::optional<AvisoBajaOperativo>(AvisoBajaOperativo(tipo, QStringLiteral("t")));
    QCOMPARE(debeNotificarAvisoBajas(aviso), notificar);
}

QTEST_GUILESS_MAIN(TstOperacionesBajaReglas)
#include "tst_operaciones_baja_reglas.moc"
