/*
 * Checks how failures become the short Spanish text shown to a user. The input may be raw text, a
 * validation body or a stored exception, and mensajeErrorAmigable has an answer for each of them.
 * For text, the rows fix an order: the "Exception:" prefix goes first, then a message inside JSON
 * wins, then the database, network and server phrases are tried in that order, and what matches
 * none is kept, cut if too long. TesoreriaApiException::tryParse is checked apart, for the 422
 * bodies that carry an object under `detail`. Data functions hold the cases, and the slot of the
 * same name without _data runs once per row.
 */
#include "core/api/api_client.h"
#include "core/api/http.h"
#include "core/errors/app_exception.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/api/tesoreria_api_exception.h"

#include <QTest>
#include "test_main.h"

#include <stdexcept>

// Lets std::exception_ptr be a test column, which travels through QVariant. The macro specializes
// a Qt template and so has to stand outside the namespaces.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace tst_mensaje_error {

namespace {

// Expected texts are written out here and not taken from the code under test, so a change of
// wording there fails a row.
const QString kBaseDatos = QStringLiteral(
    "No se pudo conectar con la base de datos. Los servicios pueden estar saturados o detenidos.");
const QString kRed = QStringLiteral(
    "No hay conexión con el servidor o la consulta tardó demasiado. Verificá tu red e intentá de nuevo.");
const QString kServidor = QStringLiteral("El servidor respondió con un error. Intentá de nuevo en unos segundos.");
// Passed as `vacio`, to show that a caller's own text replaces the default one when nothing is
// left to display.
const QString kVacioFacturacion = QStringLiteral("Ocurrió un error al cargar los datos. Intentá de nuevo.");

// Builds exception_ptrs without a throw site in each row.
template<typename E, typename... Args>
std::exception_ptr errorOf(Args &&...args)
{
    // make_exception_ptr stores a copy with the static type E, so the code under test can still
    // tell a NetworkException from a plain AppException.
    return std::make_exception_ptr(E(std::forward<Args>(args)...));
}

} // namespace

class TstMensajeError : public QObject
{
    Q_OBJECT

private slots:
    void textRule_data();
    void textRule();
    void validationBodies_data();
    void validationBodies();
    void bodyWithoutMessage_data();
    void bodyWithoutMessage();
    void lengthCut_data();
    void lengthCut();
    void typedErrors_data();
    void typedErrors();
    void tesoreriaTryParse_data();
    void tesoreriaTryParse();
    void tesoreriaFromText();
};

void TstMensajeError::textRule_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("vacio");   // empty: use the default
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << "" << "" << kMensajeErrorVacio;
    // Once the prefix and the blanks are gone nothing remains, which counts as empty input.
    QTest::newRow("prefix and blanks") << "Exception:    " << "" << kMensajeErrorVacio;
    QTest::newRow("prefix and blanks, vacio") << "  Exception:  \n" << kVacioFacturacion << kVacioFacturacion;
    QTest::newRow("prefix stripped") << "  Exception:   No hay stock.  " << "" << "No hay stock.";
    // The prefix is dropped only where the text begins, so this one stays whole.
    QTest::newRow("prefix only at the start") << "Error: Exception: x" << "" << "Error: Exception: x";

    QTest::newRow("detail text") << R"({"detail": "  Credenciales inválidas  "})" << "" << "Credenciales inválidas";
    // The prefix has to go before parsing, as the text would not be valid JSON with it.
    QTest::newRow("detail text after prefix") << R"(Exception: {"detail":"Token vencido"})" << ""
                                              << "Token vencido";
    // An empty list yields no message, so `message` is looked at next; a blank `detail` in the row
    // below does the same.
    QTest::newRow("empty detail list, message") << R"({"detail": [], "message": "  Sin permiso  "})" << ""
                                                << "Sin permiso";
    QTest::newRow("blank detail, message") << R"({"detail": "   ", "message": "Otro"})" << "" << "Otro";
    // Valid JSON without a usable message is shown as it came, not replaced by the default.
    QTest::newRow("object detail kept whole") << R"({"detail": {"code": 7}})" << "" << R"({"detail": {"code": 7}})";
    // The closing brace is missing, so this is handled as plain text.
    QTest::newRow("broken json kept whole") << R"({"detail": "x")" << "" << R"({"detail": "x")";
    QTest::newRow("message not text") << R"({"message": 5})" << "" << R"({"message": 5})";
    // JSON messages are answered before the phrase groups.
    QTest::newRow("detail with phrase") << R"({"detail": "Internal Server Error"})" << ""
                                        << "Internal Server Error";

    QTest::newRow("database") << "could not connect to server: Connection refused" << "" << kBaseDatos;
    QTest::newRow("database slots") << "FATAL: remaining connection slots are reserved" << "" << kBaseDatos;
    // Holds a network word and a database phrase; the database group is tried first. The next row
    // has the same SocketException without the refusal and is a network error.
    QTest::newRow("database before network")
        << "SocketException: Connection refused (OS Error: errno = 111)" << "" << kBaseDatos;
    QTest::newRow("network socket") << "SocketException: Failed host lookup: 'api'" << "" << kRed;
    QTest::newRow("network timeout")
        << "TimeoutException after 0:00:30.000000: Future not completed" << "" << kRed;
    QTest::newRow("network unreachable") << "Network is unreachable" << "" << kRed;
    // Both "[500]" and "timed out" occur, and the network group is tried before the server one.
    QTest::newRow("network before server") << "[500] connection timed out" << "" << kRed;
    QTest::newRow("server code") << "Exception: Error del servidor [500]" << "" << kServidor;
    QTest::newRow("server words") << "Internal Server Error" << "" << kServidor;
    // A 404 belongs to none of the groups, so its own text is kept.
    QTest::newRow("plain kept") << "Error 404: no encontrado" << "" << "Error 404: no encontrado";
}

void TstMensajeError::textRule()
{
    QFETCH(QString, input);
    QFETCH(QString, vacio);
    QFETCH(QString, expected);
    // An empty column selects the call without `vacio`, so the function's own default is tested
    // and not an empty replacement.
    const QString result = vacio.isEmpty() ? mensajeErrorAmigable(input) : mensajeErrorAmigable(input, vacio);
    QCOMPARE(result, expected);
}

void TstMensajeError::validationBodies_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");

    // Each entry becomes one sentence, in list order and joined by a space. The invalid email has
    // a sentence of its own, while the missing field is named by its label, "El nombre".
    QTest::newRow("email and missing nombre")
        << R"({"detail":[{"type":"value_error.email","loc":["body","email"],"msg":"not an email"},)"
           R"({"type":"missing","loc":["body","nombre"],"msg":"Field required"}]})"
        << "Ingresá un correo válido. Completá el campo El nombre.";
    // A bare list is read just like one under `detail`.
    QTest::newRow("top-level list") << R"([{"type":"missing","loc":["body","email"]}])"
                                    << "Completá el campo El correo.";
    // The number and the string are ignored and do not spoil the list; the one object left gives
    // the sentence.
    QTest::newRow("non-objects skipped") << R"({"detail":[1,"x",{"type":"missing","loc":["query","token"]}]})"
                                         << "Completá el campo El token.";
    // Without `ctx` the minimum is taken as 8; the next row gives 10 in `ctx`, and 10 is shown.
    QTest::newRow("too short password, no ctx")
        << R"({"detail":[{"type":"string_too_short","loc":["body","nueva_password"]}]})"
        << "La contraseña debe tener al menos 8 caracteres.";
    QTest::newRow("too short password, ctx")
        << R"({"detail":[{"type":"string_too_short","loc":["body","nueva_password"],"ctx":{"min_length":10}}]})"
        << "La contraseña debe tener al menos 10 caracteres.";
    // The limit arrives as the text "6" and is still used.
    QTest::newRow("too short other field")
        << R"({"detail":[{"type":"too_short","loc":["body","token_registro"],"ctx":{"min_length":"6"}}]})"
        << "El token de registro debe tener al menos 6 caracteres.";
    // Unlike the minimum, the maximum has no default, so the sentence leaves the number out.
    QTest::newRow("too long, no max") << R"({"detail":[{"type":"string_too_long","loc":["body","nombre"]}]})"
                                      << "El nombre es demasiado largo.";
    QTest::newRow("too long password")
        << R"({"detail":[{"type":"string_too_long","loc":["body","confirm_password"],"ctx":{"max_length":72}}]})"
        << "La contraseña no puede superar 72 caracteres.";
    // A field without a label of its own is quoted by its raw name.
    QTest::newRow("too long other")
        << R"({"detail":[{"type":"too_long","loc":["body","razon_social"],"ctx":{"max_length":100}}]})"
        << "El campo «razon_social» no puede superar 100 caracteres.";
    // The type says nothing about length; the 6 is read from the words "at least 6" in `msg`.
    QTest::newRow("at least in msg")
        << R"({"detail":[{"type":"value_error","loc":["body","codigo"],"msg":"Value must have at least 6 characters"}]})"
        << "El código debe tener al menos 6 caracteres.";
    // With 12 in `ctx` and 6 in `msg`, the one in `ctx` is used.
    QTest::newRow("at least, ctx wins")
        << R"({"detail":[{"type":"x","loc":["body","password"],"msg":"at least 6 characters","ctx":{"min_length":12}}]})"
        << "La contraseña debe tener al menos 12 caracteres.";
    // "at least" without a number after it falls back to 8.
    QTest::newRow("at least, no digits")
        << R"({"detail":[{"type":"x","loc":["body","email"],"msg":"needs at least a few characters"}]})"
        << "El correo debe tener al menos 8 caracteres.";
    // A message already fit for the user is shown trimmed, and the field name is not added.
    QTest::newRow("spanish msg") << R"({"detail":[{"type":"regla","loc":["body","ruc"],"msg":" El RUC no existe. "}]})"
                                 << "El RUC no existe.";
    // This English text is not passed on; the user is told which field to look at instead.
    QTest::newRow("technical msg") << R"({"detail":[{"type":"x","loc":["body","email"],"msg":"Field required"}]})"
                                   << "Revisá el campo El correo.";
    QTest::newRow("no msg, unknown field") << R"({"detail":[{"type":"x","loc":["body","monto"]}]})"
                                           << "Revisá el campo El campo «monto».";
    // "body" says where the value was sent and is no field name, so only the general "El campo"
    // remains.
    QTest::newRow("loc only body") << R"({"detail":[{"type":"missing","loc":["body"]}]})"
                                   << "Completá el campo El campo.";
    // The numeric index is skipped and the last name, `monto`, is used.
    QTest::newRow("loc with index") << R"({"detail":[{"type":"missing","loc":["body","items",0,"monto"]}]})"
                                    << "Completá el campo El campo «monto».";
    // "3" is text but still an index, so the name before it, `items`, is used.
    QTest::newRow("loc ends in index text") << R"({"detail":[{"type":"missing","loc":["body","items","3"]}]})"
                                            << "Completá el campo El campo «items».";
    // A plain string is not taken as the field, even though it would match a known label.
    QTest::newRow("loc not a list") << R"({"detail":[{"type":"missing","loc":"email"}]})"
                                    << "Completá el campo El campo.";
    QTest::newRow("type is case-insensitive") << R"({"detail":[{"type":"String_Too_Short","loc":["body","email"]}]})"
                                              << "El correo debe tener al menos 8 caracteres.";
}

void TstMensajeError::validationBodies()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(mensajeErrorAmigable(body), expected);
    // The body parser alone must give the same text, so the general function adds or changes
    // nothing once a body has an answer.
    QCOMPARE(mensajeDesdeCuerpoFastapi(body), std::optional<QString>(expected));
}

// No value means the body offers nothing to show and the choice of text is left to the caller.
void TstMensajeError::bodyWithoutMessage_data()
{
    QTest::addColumn<QString>("body");

    // The phrase groups are not part of this parser: textRule turns the same words into kServidor.
    QTest::newRow("plain text") << "Internal Server Error";
    QTest::newRow("blank") << "   ";
    QTest::newRow("empty object") << "{}";
    QTest::newRow("blank message") << R"({"message":"  "})";
    QTest::newRow("number detail") << R"({"detail": 5})";
    // The entries are all scalars, so the list ends up with no sentence at all, like the empty
    // list below.
    QTest::newRow("list of scalars") << "[1, 2]";
    QTest::newRow("empty list") << "[]";
    QTest::newRow("not json") << "{oops";
}

void TstMensajeError::bodyWithoutMessage()
{
    QFETCH(QString, body);
    QCOMPARE(mensajeDesdeCuerpoFastapi(body), std::nullopt);
}

void TstMensajeError::lengthCut_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const QString s160(160, QLatin1Char('a'));
    const QString s161 = s160 + QLatin1Char('b');
    QTest::newRow("160 whole") << s160 << s160;
    // 161 units exceed the limit of 160, so 157 are kept and the ellipsis added: 158 in total, not
    // 160.
    QTest::newRow("161 cut") << s161 << QString(157, QLatin1Char('a')) + QChar(0x2026);
    // Prefix and text make 171 units, but the prefix is removed before measuring, which leaves
    // 160.
    QTest::newRow("prefix not counted") << QStringLiteral("Exception: ") + s160 << s160;

    // Lengths are UTF-16 units: each emoji counts two.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 80 emoji of two units each are exactly 160, so nothing is cut.
    const QString e80 = emoji.repeated(80);
    QTest::newRow("80 emoji whole") << e80 << e80;
    // One unit for the "a" plus 160 make 161. The cut at 157 keeps the "a" and 78 whole emoji, 1 +
    // 156, so no emoji is split.
    QTest::newRow("81 units of emoji cut") << QStringLiteral("a") + e80
                                          << QStringLiteral("a") + emoji.repeated(78) + QChar(0x2026);
}

void TstMensajeError::lengthCut()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(mensajeErrorAmigable(input), expected);
}

void TstMensajeError::typedErrors_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("expected");

    const QString timeoutText = QStringLiteral("El servidor tardó demasiado en responder. Intentá de nuevo.");

    // A null pointer holds nothing to rethrow and gives the default text.
    QTest::newRow("none") << std::exception_ptr() << kMensajeErrorVacio;
    // The error code decides, not the words: in textRule "Connection refused" leads to kBaseDatos,
    // here to kRed.
    QTest::newRow("refused") << errorOf<NetworkException>(QNetworkReply::ConnectionRefusedError,
                                                          QStringLiteral("Connection refused"))
                             << kRed;
    QTest::newRow("host not found") << errorOf<NetworkException>(QNetworkReply::HostNotFoundError,
                                                                 QStringLiteral("Host api.example not found"))
                                    << kRed;
    QTest::newRow("socket timeout") << errorOf<NetworkException>(QNetworkReply::TimeoutError,
                                                                 QStringLiteral("Socket operation timed out"))
                                    << kRed;
    // Nothing in this text sounds like a network problem; the code alone puts it among the
    // connection errors.
    QTest::newRow("tls") << errorOf<NetworkException>(QNetworkReply::SslHandshakeFailedError,
                                                      QStringLiteral("SSL handshake failed"))
                         << kRed;
    QTest::newRow("remote closed") << errorOf<NetworkException>(QNetworkReply::RemoteHostClosedError,
                                                                QStringLiteral("Remote host closed the connection"))
                                   << kRed;
    QTest::newRow("proxy refused") << errorOf<NetworkException>(QNetworkReply::ProxyConnectionRefusedError,
                                                                QStringLiteral("Proxy connection refused"))
                                   << kRed;
    // This code does not mean a lost connection, so the exception's own text is shown.
    QTest::newRow("protocol error keeps text")
        << errorOf<NetworkException>(QNetworkReply::ProtocolUnknownError, QStringLiteral("Protocol \"x\" is unknown"))
        << "Protocol \"x\" is unknown";

    // A timeout with its own message keeps it, though a timeout phrase in plain text would give
    // kRed.
    QTest::newRow("timeout message shown") << errorOf<TimeoutException>(timeoutText) << timeoutText;
    // A blank message falls back to the network text here and not to the default for empty errors.
    QTest::newRow("timeout without message") << errorOf<TimeoutException>(QStringLiteral("  ")) << kRed;

    // The message goes through the phrase groups, so the status and the raw body do not reach the
    // user.
    QTest::newRow("api 500") << errorOf<ApiException>(500, QByteArray("Internal Server Error"),
                                                      QStringLiteral("Error del servidor (500): Internal Server Error"))
                             << kServidor;
    // The message is shown, not the JSON body stored next to it.
    QTest::newRow("api refusal") << errorOf<ApiException>(403, QByteArray(R"({"detail":"Sin acceso"})"),
                                                          QStringLiteral("Sin acceso"))
                                 << "Sin acceso";
    QTest::newRow("app database") << errorOf<AppException>(QStringLiteral("connection to server at db failed"))
                                  << kBaseDatos;
    // For a plain AppException a blank message means the default, unlike for a timeout.
    QTest::newRow("app blank") << errorOf<AppException>(QString()) << kMensajeErrorVacio;
    QTest::newRow("decode") << errorOf<DecodeException>(QStringLiteral("Respuesta inválida del servidor."))
                            << "Respuesta inválida del servidor.";
    // Only the message is shown; the error code stays out of the text.
    QTest::newRow("tesoreria")
        << errorOf<TesoreriaApiException>(QStringLiteral("Indicá la modalidad de pago."),
                                          std::optional<QString>(QStringLiteral("MODALIDAD_REQUERIDA")),
                                          std::optional<QJsonObject>())
        << "Indicá la modalidad de pago.";
    // what() passes through the same text rule. The phrase is in lower case here and capitalized
    // in textRule, so case does not matter.
    QTest::newRow("std exception") << errorOf<std::runtime_error>("internal server error") << kServidor;
    // A thrown int is no std::exception and has no text to read, so the default is used.
    QTest::newRow("unknown value") << std::make_exception_ptr(42) << kMensajeErrorVacio;
}

void TstMensajeError::typedErrors()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, expected);
    QCOMPARE(mensajeErrorAmigable(error), expected);
}

// Rows with `parsed` false stop after that check, so their remaining columns only fill the row.
void TstMensajeError::tesoreriaTryParse_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("errorCode");   // "-" for none
    QTest::addColumn<bool>("modalidad");
    QTest::addColumn<bool>("cajaChica");

    // Shared by two rows, so that the status is the only difference: 400 gives no exception, 422
    // gives one.
    const QByteArray modalidad = R"({"detail":{"error_code":"MODALIDAD_REQUERIDA"}})";
    QTest::newRow("not 422") << 400 << modalidad << false << "" << "-" << false << false;
    QTest::newRow("not json") << 422 << QByteArray("Unprocessable") << false << "" << "-" << false << false;
    QTest::newRow("list body") << 422 << QByteArray(R"([{"detail":{}}])") << false << "" << "-" << false << false;
    // `detail` must be an object. Text and validation lists yield no value here, although
    // mensajeErrorAmigable can read them.
    QTest::newRow("text detail") << 422 << QByteArray(R"({"detail":"x"})") << false << "" << "-" << false << false;
    QTest::newRow("validation list") << 422 << QByteArray(R"({"detail":[{"type":"missing"}]})") << false << ""
                                     << "-" << false << false;

    // The body carries a code but no message, so the fixed text is used.
    QTest::newRow("modalidad only code") << 422 << modalidad << true << "Solicitud no válida"
                                         << "MODALIDAD_REQUERIDA" << true << false;
    QTest::newRow("mensaje trimmed")
        << 422 << QByteArray(R"({"detail":{"mensaje":"  Elegí la modalidad  ","error_code":"MODALIDAD_REQUERIDA"}})")
        << true << "Elegí la modalidad" << "MODALIDAD_REQUERIDA" << true << false;
    // `message` is read only when the key `mensaje` is absent.
    QTest::newRow("message when mensaje missing") << 422 << QByteArray(R"({"detail":{"message":" Falta caja "}})")
                                                  << true << "Falta caja" << "-" << false << false;
    // `mensaje` is present though empty, so `message` is passed over and the fixed text is used.
    QTest::newRow("empty mensaje not replaced by message")
        << 422 << QByteArray(R"({"detail":{"mensaje":"","message":"Otro texto"}})") << true << "Solicitud no válida"
        << "-" << false << false;
    // With a blank `mensaje`, the one inside `advertencia` comes before the fixed text; `message`
    // is still passed over.
    QTest::newRow("empty mensaje, warning message")
        << 422
        << QByteArray(R"({"detail":{"mensaje":" ","message":"Otro texto","advertencia":{"mensaje":"Monto alto"}}})")
        << true << "Monto alto" << "-" << false << false;
    // Confirmation needs both this code and a true flag inside `advertencia`. The following rows
    // break one condition each.
    QTest::newRow("caja chica confirm")
        << 422
        << QByteArray(R"({"detail":{"error_code":"MONTO_ALTO_CAJA_CHICA","mensaje":"Monto alto para caja chica",)"
                      R"("advertencia":{"requiere_confirmacion":true}}})")
        << true << "Monto alto para caja chica" << "MONTO_ALTO_CAJA_CHICA" << false << true;
    // The string "true" does not count; the flag has to be a JSON boolean.
    QTest::newRow("caja chica text flag")
        << 422
        << QByteArray(R"({"detail":{"error_code":"MONTO_ALTO_CAJA_CHICA","advertencia":{"requiere_confirmacion":"true"}}})")
        << true << "Solicitud no válida" << "MONTO_ALTO_CAJA_CHICA" << false << false;
    // The flag sits directly in `detail` and is not looked for there.
    QTest::newRow("caja chica without warning")
        << 422 << QByteArray(R"({"detail":{"error_code":"MONTO_ALTO_CAJA_CHICA","requiere_confirmacion":true}})")
        << true << "Solicitud no válida" << "MONTO_ALTO_CAJA_CHICA" << false << false;
    // The flag is right but belongs to another code, so no confirmation is asked for.
    QTest::newRow("confirm under other code")
        << 422 << QByteArray(R"({"detail":{"error_code":"OTRO","advertencia":{"requiere_confirmacion":true}}})")
        << true << "Solicitud no válida" << "OTRO" << false << false;
    // A numeric code is turned into text and not dropped.
    QTest::newRow("numeric code") << 422 << QByteArray(R"({"detail":{"error_code":123}})") << true
                                  << "Solicitud no válida" << "123" << false << false;
}

void TstMensajeError::tesoreriaTryParse()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, parsed);
    QFETCH(QString, message);
    QFETCH(QString, errorCode);
    QFETCH(bool, modalidad);
    QFETCH(bool, cajaChica);

    const auto e = TesoreriaApiException::tryParse(status, body);
    QCOMPARE(e.has_value(), parsed);
    if (!e)
        return;
    QCOMPARE(e->message(), message);
    // "-" stands for no code at all, so that an absent code is not confused with an empty one.
    QCOMPARE(e->errorCode(), errorCode == QLatin1String("-") ? std::nullopt : std::optional<QString>(errorCode));
    QCOMPARE(e->esModalidadRequerida(), modalidad);
    QCOMPARE(e->requiereConfirmacionCajaChica(), cajaChica);
}

void TstMensajeError::tesoreriaFromText()
{
    // The text overload reads the body as UTF-8 and keeps the warning object.
    const QString body = QStringLiteral(
        R"({"detail":{"error_code":"MONTO_ALTO_CAJA_CHICA","advertencia":{"mensaje":"¿Confirmás el egreso?","requiere_confirmacion":true,"monto":1500}}})");
    // A QString argument selects the text overload; tesoreriaTryParse passes a QByteArray.
    const auto e = TesoreriaApiException::tryParse(422, body);
    QVERIFY(e);
    // `detail` has no message of its own, so this comes from the warning. Its "¿" and "á" would
    // arrive garbled under another encoding.
    QCOMPARE(e->message(), QStringLiteral("¿Confirmás el egreso?"));
    QVERIFY(e->requiereConfirmacionCajaChica());
    QVERIFY(e->advertencia());
    // `monto` plays no part in the message or the flags, yet it stays available to the caller.
    QCOMPARE(e->advertencia()->value(QStringLiteral("monto")).toInt(), 1500);
    // toString() adds the prefix that mensajeErrorAmigable strips, so the text form of the
    // exception can go through that function without showing it.
    QCOMPARE(e->toString(), QStringLiteral("Exception: ¿Confirmás el egreso?"));
}

KORVAN_TEST_MAIN(TstMensajeError)

} // namespace tst_mensaje_error

#include "tst_mensaje_error.moc"
