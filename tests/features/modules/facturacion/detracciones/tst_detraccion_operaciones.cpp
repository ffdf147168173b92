/*
 * Checks the rules behind operations on detractions: reading and merging reconciliation results,
 * wording the messages, naming files, deciding when a mode change must be confirmed, and
 * downloading or uploading files through coroutines. Most tests are tables over plain functions,
 * with results built by the small helpers from counts. The last test joins the parts: a batch of
 * files goes through an upload callback, each answer is decoded and merged into a running total,
 * and that total is turned into the final message. It runs on manual time, so the limit for an
 * upload that does not answer costs no real waiting.
 */
#include "test_main.h"

#include "core/api/api_client.h"
#include "features/modules/facturacion/detracciones/domain/detraccion_operaciones_reglas.h"
#include "features/modules/facturacion/detracciones/models/detraccion_conciliar_resultado.h"
#include "features/modules/facturacion/detracciones/services/detraccion_conciliacion.h"
#include "manual_task.h"
#include "manual_timers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <qcoro/qcorosignal.h>

// Lets the result type travel in a QVariant, which is how QTest stores a table column and how
// QFETCH reads it back. The macro has to stand at global scope, before the test's namespace opens.
Q_DECLARE_METATYPE(DetraccionConciliarResultado)

namespace tst_detraccion_operaciones {

namespace {

using detraccion_operaciones::Aviso;

// Text that does not parse, or is not an object, gives an empty object and no error, so a slip in
// a literal shows up only as missing fields.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Makes n distinct entries, numbered from 0; 0 gives an empty list. The message tests care only
// about how many there are.
QList<QVariantMap> entradas(int n)
{
    QList<QVariantMap> out;
    for (int i = 0; i < n; ++i)
        out.append(QVariantMap{{QStringLiteral("i"), i}});
    return out;
}

// parsed is passed on its own and not summed from the lists, so a row can state any count it
// needs.
DetraccionConciliarResultado resultado(qint64 parsed, int matched, int alreadyPaid, int notFound, int ambiguous,
                                       int errors)
{
    DetraccionConciliarResultado r;
    r.parsed = parsed;
    r.matched = entradas(matched);
    r.alreadyPaid = entradas(alreadyPaid);
    r.notFound = entradas(notFound);
    r.ambiguous = entradas(ambiguous);
    r.errors = entradas(errors);
    return r;
}

// Three entries matched out of `parsed` read.
QJsonObject respuestaLeida(qint64 parsed)
{
    // The matched list has three entries whatever parsed says, so the two totals of a merged run
    // can be told apart.
    const QJsonObject entrada{{"n", 1}};
    return QJsonObject{{"parsed", parsed}, {"matched", QJsonArray{entrada, entrada, entrada}}};
}

} // namespace

// Opens when told; here never.
class Puerta : public QObject
{
    Q_OBJECT
signals:
    void abierta();
};

class TestDetraccionOperaciones : public QObject
{
    Q_OBJECT

private slots:
    void fromJson()
    {
        // One odd value per field: 4.9 is cut to 4, the text and the number inside "matched" are
        // dropped and leave two of four entries, an object in place of a list counts as empty, and
        // so do a null and a missing key.
        const DetraccionConciliarResultado r = DetraccionConciliarResultado::fromJson(json("{ \"parsed\": 4.9, \"matched\": [{\"id\": 1}, \"texto\", 3, {\"id\": 2}], \"already_paid\": {\"no\": \"lista\"}, \"not_found\": [{\"id\": 3}], \"errors\": null}"));
        QCOMPARE(r.parsed, 4);
        QCOMPARE(r.matched.size(), 2);
        QCOMPARE(r.matched.at(1).value(QStringLiteral("id")).toInt(), 2);
        QVERIFY(r.alreadyPaid.isEmpty());
        QCOMPARE(r.notFound.size(), 1);
        QVERIFY(r.ambiguous.isEmpty() && r.errors.isEmpty());
        QCOMPARE(DetraccionConciliarResultado::fromJson(QJsonObject{}).parsed, 0);
        // A missing count is 0, but one of the wrong type is an error. Lists are lenient and this
        // field is not, so an answer with an unreadable count is refused as a whole.
        for (const char *malo : {"{\"parsed\": \"3\"}", "{\"parsed\": [1]}", "{\"parsed\": true}"})
            QVERIFY_THROWS_EXCEPTION(DecodeException, DetraccionConciliarResultado::fromJson(json(malo)));
    }

    void fusionar()
    {
        DetraccionConciliarResultado a = resultado(2, 1, 0, 1, 0, 0);
        // Marks the first entry of each side, so the order in the merged list can be checked: the
        // entries of a come first, then those of b.
        a.matched.first().insert(QStringLiteral("de"), QStringLiteral("a"));
        DetraccionConciliarResultado b = resultado(3, 2, 1, 0, 1, 1);
        b.matched.first().insert(QStringLiteral("de"), QStringLiteral("b"));
        const DetraccionConciliarResultado r = a.fusionar(b);
        // Counts are added, 2 + 3, and lists are joined, 1 + 2 matched.
        QCOMPARE(r.parsed, 5);
        QCOMPARE(r.matched.size(), 3);
        QCOMPARE(r.matched.at(0).value(QStringLiteral("de")).toString(), QStringLiteral("a"));
        QCOMPARE(r.matched.at(1).value(QStringLiteral("de")).toString(), QStringLiteral("b"));
        QCOMPARE(r.alreadyPaid.size(), 1);
        QCOMPARE(r.notFound.size(), 1);
        QCOMPARE(r.ambiguous.size(), 1);
        QCOMPARE(r.errors.size(), 1);
        QCOMPARE(a.parsed, 2); // neither side changes
    }

    void mensajeConciliacion_data()
    {
        QTest::addColumn<int>("elegidos");
        QTest::addColumn<int>("fallidos");
        QTest::addColumn<DetraccionConciliarResultado>("total");
        QTest::addColumn<int>("subidos");
        QTest::addColumn<int>("aviso");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("recargar");
        // The column holds an int, so the enum values are converted here and again when they are
        // compared.
        const auto e = static_cast<int>(Aviso::exito);
        const auto w = static_cast<int>(Aviso::advertencia);
        const auto x = static_cast<int>(Aviso::error);
        // Every chosen file failed, so nothing was uploaded and there is nothing to reload. The
        // wording depends on whether one file or several were chosen.
        QTest::newRow("one unreadable") << 1 << 1 << resultado(0, 0, 0, 0, 0, 0) << 0 << x
                                        << "No se pudo leer el archivo" << false;
        QTest::newRow("two unreadable") << 2 << 2 << resultado(0, 0, 0, 0, 0, 0) << 0 << x
                                        << "No se pudo conciliar ningún archivo" << false;
        // The number of files is named only when more than one was chosen, and the failures are
        // added at the end. Counts that are zero are left out.
        QTest::newRow("two, one fails") << 2 << 1 << resultado(3, 3, 0, 0, 0, 0) << 1 << e
                                        << "Conciliación: 2 archivos · 3 leídos · 3 conciliados · 1 archivo(s) con error"
                                        << true;
        // Uploaded but with nothing read: a warning, though the list is still reloaded because a
        // file did reach the service.
        QTest::newRow("nothing read, one file") << 1 << 0 << resultado(0, 0, 0, 0, 0, 0) << 1 << w
                                                << "No se detectaron constancias en el archivo" << true;
        // The plural follows the files chosen, and the one that failed is not mentioned when
        // nothing was read.
        QTest::newRow("nothing read, several") << 3 << 1 << resultado(0, 0, 0, 0, 0, 0) << 2 << w
                                               << "No se detectaron constancias en los archivos" << true;
        // Entries registered before count as a good outcome, even with none newly matched.
        QTest::newRow("all already registered") << 1 << 0 << resultado(2, 0, 2, 0, 0, 0) << 1 << e
                                                << "Conciliación: 2 leídos · 2 ya registrados" << true;
        // Neither matched nor already registered: the notice becomes a warning and loses its
        // "Conciliación:" opening.
        QTest::newRow("nothing matched") << 1 << 0 << resultado(3, 0, 0, 1, 1, 1) << 1 << w
                                         << "3 leídos · 1 sin match · 1 ambiguos · 1 con error" << true;
        // One match is enough for success, even beside an entry without one.
        QTest::newRow("matched beside misses") << 1 << 0 << resultado(2, 1, 0, 1, 0, 0) << 1 << e
                                               << "Conciliación: 2 leídos · 1 conciliados · 1 sin match" << true;
    }
    void mensajeConciliacion()
    {
        QFETCH(int, elegidos);
        QFETCH(int, fallidos);
        QFETCH(DetraccionConciliarResultado, total);
        QFETCH(int, subidos);
        QFETCH(int, aviso);
        QFETCH(QString, texto);
        QFETCH(bool, recargar);
        QStringList nombres;
        // Invented names: the expected texts show only how many files failed.
        for (int i = 0; i < fallidos; ++i)
            nombres << QStringLiteral("f%1.csv").arg(i);
        const detraccion_operaciones::Mensaje m =
            detraccion_operaciones::mensajeConciliacion(elegidos, nombres, total, subidos);
        QCOMPARE(static_cast<int>(m.aviso), aviso);
        QCOMPARE(m.texto, texto);
        QCOMPARE(m.recargar, recargar);
    }

    void nombres_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("txt");
        QTest::newRow("appended") << "D20123456789000001" << "D20123456789000001.txt";
        QTest::newRow("kept") << "lote.txt" << "lote.txt";
        // The ending is recognised in any letter case, and the name comes back as it was written.
        QTest::newRow("kept, any case") << "LOTE.TxT" << "LOTE.TxT";
        // Another ending is kept and ".txt" is added after it, not put in its place.
        QTest::newRow("other ending") << "lote.csv" << "lote.csv.txt";
    }
    void nombres()
    {
        QFETCH(QString, entrada);
        QFETCH(QString, txt);
        QCOMPARE(detraccion_operaciones::nombreTxt(entrada), txt);
    }

    void cambioDeModo_data()
    {
        QTest::addColumn<bool>("pendiente");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("elegido");
        QTest::addColumn<bool>("pregunta");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("cuerpo");
        QTest::addColumn<QString>("aviso");
        // Title, body and notice depend on the chosen mode alone; the stored mode and the pending
        // flag only decide whether to ask. That is why the rows that do not ask expect the texts
        // as well.
        QTest::newRow("to empresa") << false << " Cliente " << "empresa" << true << "Cambiar a Empresa"
                                    << "Se registrará el gasto de detracción en Pagos."
                                    << "Gasto de detracción registrado. Revísalo en Pagos.";
        QTest::newRow("to cliente") << false << "empresa" << "cliente" << true << "Cambiar a Cliente"
                                    << "Se quitará el gasto de detracción. El cliente asumirá el depósito."
                                    << "Cliente asume la detracción. El neto a cobrar es total − detracción.";
        QTest::newRow("to exonerada") << false << "empresa" << "exonerada" << true << "Cambiar a Exonerada"
                                      << "La operación dejará de aplicar detracción." << "Detracción exonerada.";
        // A mode without wording of its own still works: the title uses it as given, the body is
        // empty and the notice is general.
        QTest::newRow("other mode") << false << "empresa" << "mixta" << true << "Cambiar a mixta" << ""
                                    << "Modo de detracción actualizado.";
        QTest::newRow("first designation never asks") << true << "empresa" << "cliente" << false
                                                      << "Cambiar a Cliente"
                                                      << "Se quitará el gasto de detracción. El cliente asumirá el depósito."
                                                      << "Cliente asume la detracción. El neto a cobrar es total − detracción.";
        // A blank stored mode is no mode, so there is no change to confirm.
        QTest::newRow("no mode yet") << false << "  " << "empresa" << false << "Cambiar a Empresa"
                                     << "Se registrará el gasto de detracción en Pagos."
                                     << "Gasto de detracción registrado. Revísalo en Pagos.";
        // The comparison ignores letter case, and "EMPRESA" to "empresa" is no change.
        QTest::newRow("same mode") << false << "EMPRESA" << "empresa" << false << "Cambiar a Empresa"
                                   << "Se registrará el gasto de detracción en Pagos."
                                   << "Gasto de detracción registrado. Revísalo en Pagos.";
    }
    void cambioDeModo()
    {
        QFETCH(bool, pendiente);
        QFETCH(QString, actual);
        QFETCH(QString, elegido);
        QFETCH(bool, pregunta);
        QFETCH(QString, titulo);
        QFETCH(QString, cuerpo);
        QFETCH(QString, aviso);
        QCOMPARE(detraccion_operaciones::pideConfirmacion(pendiente, actual, elegido), pregunta);
        QCOMPARE(detraccion_operaciones::tituloCambioModo(elegido), titulo);
        QCOMPARE(detraccion_operaciones::cuerpoCambioModo(elegido), cuerpo);
        QCOMPARE(detraccion_operaciones::avisoModoGuardado(elegido), aviso);
    }

    void constancia()
    {
        // The title falls back in steps: the trimmed proof number, then the invoice number, then
        // the bare word.
        QCOMPARE(detraccion_operaciones::tituloConstancia(QStringLiteral(" 778899 "), QStringLiteral("F001-12")),
                 QStringLiteral("Constancia 778899"));
        QCOMPARE(detraccion_operaciones::tituloConstancia(QStringLiteral(" "), QStringLiteral("F001-12")),
                 QStringLiteral("F001-12"));
        QCOMPARE(detraccion_operaciones::tituloConstancia({}, {}), QStringLiteral("Constancia"));
        QCOMPARE(detraccion_operaciones::nombreBaseConstancia(QStringLiteral(" 778899 "), 41), QStringLiteral("778899"));
        // Without a number the file name is built from the id, here 41, so it is not left empty.
        QCOMPARE(detraccion_operaciones::nombreBaseConstancia({}, 41), QStringLiteral("constancia_41"));
    }

    // Values as the service sent them, numbers included; a missing instruction leaves the last line empty.
    void fichaCliente()
    {
        // The amount and the invoice number are JSON numbers. They are written as they are, "48.5"
        // and "123", without currency format or padding with zeros.
        const QJsonObject ficha{{"ruc_proveedor", "20123456789"}, {"razon_proveedor", "Transportes Andinos SAC"},
                                {"cuenta_bn", "00-123-456789"},   {"codigo_bien", "027"},
                                {"monto_detraccion", 48.5},       {"periodo_tributario", "202612"},
                                {"serie", "F001"},                {"numero", 123}};
        // The text ends in two line breaks: one closes the CPE line, the other is the blank line
        // before the instruction, which is empty here.
        QCOMPARE(detraccion_operaciones::fichaClienteTexto(ficha),
                 QStringLiteral("RUC proveedor: 20123456789\nRazón: Transportes Andinos SAC\nCuenta BN: 00-123-456789\n"
                                "Código bien: 027\nMonto: 48.5\nPeriodo: 202612\nCPE: F001-123\n\n"));
        QJsonObject conInstruccion = ficha;
        conInstruccion.insert(QStringLiteral("instruccion"), QStringLiteral("Deposite en el Banco de la Nación."));
        QVERIFY(detraccion_operaciones::fichaClienteTexto(conInstruccion)
                    .endsWith(QStringLiteral("CPE: F001-123\n\nDeposite en el Banco de la Nación.")));
    }

    void constanciaDescargada_data()
    {
        QTest::addColumn<bool>("respondio");
        QTest::addColumn<QByteArray>("bytes");
        // An empty optional and an optional holding no bytes are different answers from the
        // service, but both must end in the same error.
        QTest::newRow("refused") << false << QByteArray();
        QTest::newRow("no bytes") << true << QByteArray();
        QTest::newRow("pdf") << true << QByteArray("%PDF-1.7");
    }
    void constanciaDescargada()
    {
        QFETCH(bool, respondio);
        QFETCH(QByteArray, bytes);
        auto descarga = test_support::startWatched(cargarConstanciaDetraccion(
            [respondio, bytes]() -> QCoro::Task<std::optional<QByteArray>> {
                // Built in two steps to keep the cases apart: left unset it means refused, and set
                // to an empty array it means answered without content.
                std::optional<QByteArray> out;
                if (respondio)
                    out = bytes;
                co_return out;
            }));
        QTRY_VERIFY(descarga->done);
        if (bytes.isEmpty()) {
            // Must hold before the rethrow, because std::rethrow_exception may not be given a null
            // pointer.
            QVERIFY(descarga->error);
            try {
                // The only way to look into a stored exception is to throw it again. One that is
                // not an AppException would pass this handler and leave the slot.
                std::rethrow_exception(descarga->error);
            } catch (const AppException &e) {
                QCOMPARE(e.message(), QStringLiteral("No se pudo descargar la constancia"));
            }
        } else {
            QVERIFY(!descarga->error);
            QCOMPARE(*descarga->value, bytes);
        }
    }

    // Files go one after another; a failing, unreadable, unreadably answered
    // or overdue file is named among the failed while the others go on.
    void conciliarArchivos()
    {
        // The clock of this test; it moves only when driveOnManualTime() advances it.
        test_support::ManualTime time;
        Puerta nunca; // never opened: an upload that never answers
        QStringList subidos;
        // The parameters are taken by value, so they live in the coroutine's frame and remain
        // valid across the co_await.
        auto subir = [&](QByteArray bytes, QString nombre) -> QCoro::Task<QJsonObject> {
            // Noted before any outcome is decided, so the list shows each file that was really
            // sent, and in what order.
            subidos << nombre;
            if (nombre == QLatin1String("falla.csv"))
                throw ApiException(500, QByteArray(), QStringLiteral("Error al conciliar"));
            // The upload itself succeeds; the file fails later, when the text in "parsed" can't be
            // decoded as a count.
            if (nombre == QLatin1String("mala.csv"))
                co_return json("{\"parsed\": \"tres\"}");
            if (nombre == QLatin1String("lenta.pdf")) {
                co_await qCoro(&nunca, &Puerta::abierta);
                co_return QJsonObject();
            }
            // The count read equals the size of the file, so the sum shows which files entered the
            // total.
            co_return respuestaLeida(bytes.size());
        };
        const QList<PlatformFile> archivos{
            {QStringLiteral("vacio.csv"), QString(), QByteArray()},
            {QStringLiteral("falla.csv"), QString(), QByteArray("a;b")},
            {QStringLiteral("buena.txt"), QString(), QByteArray("abc")},
            {QStringLiteral("mala.csv"), QString(), QByteArray("x")},
            {QStringLiteral("lenta.pdf"), QString(), QByteArray("%PDF")},
            {QStringLiteral("otra.txt"), QString(), QByteArray("abcd")},
        };
        // Each upload may take 300 ms; lenta.pdf goes past that and the run moves on to otra.txt.
        auto watched = test_support::startWatched(
            conciliarDetraccionArchivos(archivos, subir, std::chrono::milliseconds(300)));
        // Advances the clock in steps of 100 ms, so the limit passes at once in real time.
        QVERIFY(test_support::driveOnManualTime(time, watched, std::chrono::milliseconds(100)));
        QVERIFY(!watched->error);
        const DetraccionConciliacionCorrida &c = *watched->value;
        // vacio.csv has no bytes and is missing here: it is counted as failed without being sent.
        QCOMPARE(subidos, (QStringList{"falla.csv", "buena.txt", "mala.csv", "lenta.pdf", "otra.txt"}));
        QCOMPARE(c.elegidos, 6);
        QCOMPARE(c.fallidos, (QStringList{"vacio.csv", "falla.csv", "mala.csv", "lenta.pdf"}));
        QCOMPARE(c.subidos, 2);
        // Only the two good files count: 3 bytes of "abc" and 4 of "abcd" give 7 read, and three
        // matches each give 6.
        QCOMPARE(c.total.parsed, 7);
        QCOMPARE(c.total.matched.size(), 6);
        // The outcome of the run feeds straight into the message: 2 of 6 files uploaded is still a
        // success, with the 4 failures named at the end.
        QCOMPARE(detraccion_operaciones::mensajeConciliacion(c.elegidos, c.fallidos, c.total, c.subidos).texto,
                 QStringLiteral("Conciliación: 6 archivos · 7 leídos · 6 conciliados · 4 archivo(s) con error"));
        // The overdue upload was given up, not ended: let it end so its frame goes.
        emit nunca.abierta();
        // Lets what the signal set going run while nunca and subidos, which the upload refers to,
        // still exist.
        QCoreApplication::processEvents();
    }
};

KORVAN_TEST_MAIN(TestDetraccionOperaciones)

} // namespace tst_detraccion_operaciones

#include "tst_detraccion_operaciones.moc"
