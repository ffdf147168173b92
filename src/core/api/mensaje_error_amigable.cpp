/*
 * Turns a failure into a Spanish text for the user. An exception is first sorted by type, then its
 * text goes through the string overload: a JSON error body is tried first, then known phrases, and
 * last the text itself, shortened. Bodies lead to their `detail`, whose validation items each
 * become a sentence built from type, field and limits. textoPropioDelFallo shares the sorting by
 * type but keeps the failure's own words, and lineasDeValidacionPorCampo arranges the same
 * sentences one line per field.
 */
#include "core/api/mensaje_error_amigable.h"

#include "core/api/api_client.h"
#include "core/api/http.h"
#include "core/api/json_readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace {

const QString kTextoBaseDatos = QStringLiteral(
    "No se pudo conectar con la base de datos. Los servicios pueden estar saturados o detenidos.");
const QString kTextoRed = QStringLiteral(
    "No hay conexión con el servidor o la consulta tardó demasiado. Verificá tu red e intentá de nuevo.");
const QString kTextoServidor = QStringLiteral("El servidor respondió con un error. Intentá de nuevo en unos segundos.");

// A text of 160 characters is shown whole. One of 161 is cut to 157 plus a single ellipsis
// character, 158 in all.
constexpr qsizetype kLongitudMaxima = 160;
constexpr qsizetype kLongitudCorte = 157;
// The minimum length stated when neither the item's ctx nor its message gives one.
constexpr int kMinimoPorDefecto = 8;

// The database tunnel's host names belong to the deployment and are not listed here.
const std::array kFrasesBaseDatos = {
    QStringLiteral("connection slots"),   QStringLiteral("could not connect"),
    QStringLiteral("connection refused"), QStringLiteral("connection to server"),
    QStringLiteral("remaining connection slots"),
};
const std::array kFrasesRed = {
    QStringLiteral("socketexception"),      QStringLiteral("failed host lookup"),
    QStringLiteral("connection timed out"), QStringLiteral("timeoutexception"),
    QStringLiteral("future not completed"), QStringLiteral("network is unreachable"),
};
// Kept apart from kFrasesRed because these are tested after the server phrases: a text with both
// "bad gateway" and "connection closed" is reported as a server error.
const std::array kFrasesRedQt = {QStringLiteral("unknown error"), QStringLiteral("remote host closed"),
                                 QStringLiteral("connection closed")};
const std::array kFrasesServidor = {QStringLiteral("[500]"),           QStringLiteral("internal server error"),
                                    QStringLiteral("gateway timeout"), QStringLiteral("gateway time-out"),
                                    QStringLiteral("bad gateway"),     QStringLiteral("service unavailable")};

// Signs of a validator's stock English message. A message holding one is replaced by a Spanish
// sentence; without one it is shown as received.
const std::array kMarcadoresTecnicos = {
    QStringLiteral("string should"), QStringLiteral("value error"), QStringLiteral("field required"),
    QStringLiteral("input should"),  QStringLiteral("type_error"),  QStringLiteral("assertion"),
};

// The phrases must be written in lower case, because the comparison is case-sensitive and the text
// arrives lowered. They match anywhere in it, so "[500]" keeps its brackets to avoid hitting a
// plain amount of 500.
template<std::size_t N>
bool contieneAlguna(const QString &lower, const std::array<QString, N> &frases)
{
    for (const QString &frase : frases) {
        if (lower.contains(frase))
            return true;
    }
    return false;
}

// certificado_password is deliberately outside this test, as it has a label of its own and must
// not be called the user's password.
bool esCampoPassword(const QString &campo)
{
    return campo == QLatin1String("password") || campo == QLatin1String("nueva_password")
           || campo == QLatin1String("confirm_password") || campo == QLatin1String("password_confirm");
}

// The label opens a sentence, so it carries its article and capital. A field without an entry is
// quoted by its raw name: "monto" gives "El campo «monto»".
QString etiquetaCampo(const QString &campo)
{
    if (esCampoPassword(campo))
        return QStringLiteral("La contraseña");
    if (campo == QLatin1String("email"))
        return QStringLiteral("El correo");
    if (campo == QLatin1String("nombre"))
        return QStringLiteral("El nombre");
    if (campo == QLatin1String("token_registro"))
        return QStringLiteral("El token de registro");
    if (campo == QLatin1String("codigo"))
        return QStringLiteral("El código");
    if (campo == QLatin1String("token"))
        return QStringLiteral("El token");
    if (campo == QLatin1String("clave_sol"))
        return QStringLiteral("La clave SOL");
    if (campo == QLatin1String("client_secret"))
        return QStringLiteral("El Client Secret");
    if (campo == QLatin1String("certificado_password"))
        return QStringLiteral("La contraseña del certificado");
    if (campo.isEmpty())
        return QStringLiteral("El campo");
    return QStringLiteral("El campo «") + campo + QStringLiteral("»");
}

// The innermost named element of a validation item's `loc`.
QString campoDesdeLoc(const QJsonValue &loc)
{
    if (!loc.isArray())
        return {};
    const QJsonArray parts = loc.toArray();
    // Goes from the end because the innermost name comes last: ["body","items",0,"email"] gives
    // "email", and ["body","items",0] gives "items".
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        const QString t = json::text(parts.at(i));
        if (t.isEmpty() || t == QLatin1String("body") || t == QLatin1String("query") || t == QLatin1String("path"))
            continue;
        // A list index became text above, so it is recognized by parsing as an integer; "El campo
        // «0»" would tell the user nothing.
        bool isInteger = false;
        t.toLongLong(&isInteger);
        if (isInteger)
            continue;
        return t;
    }
    return {};
}

bool pareceMensajeTecnicoIngles(const QString &lower)
{
    return contieneAlguna(lower, kMarcadoresTecnicos);
}

QString frasePorMinimo(bool password, const QString &label, const QString &n)
{
    if (password)
        return QStringLiteral("La contraseña debe tener al menos ") + n + QStringLiteral(" caracteres.");
    return label + QStringLiteral(" debe tener al menos ") + n + QStringLiteral(" caracteres.");
}

// First run of ASCII digits in `msg`, as a number.
std::optional<QString> primerNumero(const QString &msg)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch match = digits.match(msg);
    if (!match.hasMatch())
        return std::nullopt;
    // A run of digits too long for 64 bits gives none, and the caller falls back to its default.
    // Going through the number also drops leading zeros: "008" becomes "8".
    bool ok = false;
    const qlonglong value = match.captured(0).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return QString::number(value);
}

// Tries the error type first, then the message, then a general sentence, so the result is never
// empty. Type "string_too_short" on password with min_length 12 gives "La contraseña debe tener al
// menos 12 caracteres."
QString humanizeValidationItem(const QJsonObject &item)
{
    const QString type = json::text(item.value(QStringLiteral("type"))).toLower();
    const QString campo = campoDesdeLoc(item.value(QStringLiteral("loc")));
    const QString label = etiquetaCampo(campo);
    const bool password = esCampoPassword(campo);

    std::optional<QString> min;
    std::optional<QString> max;
    const QJsonValue ctxValue = item.value(QStringLiteral("ctx"));
    // ctx may be absent or hold null limits; min and max then stay none and each branch below
    // chooses its own fallback.
    if (ctxValue.isObject()) {
        const QJsonObject ctx = ctxValue.toObject();
        min = json::optText(ctx.value(QStringLiteral("min_length")));
        max = json::optText(ctx.value(QStringLiteral("max_length")));
    }
    const QString porDefecto = QString::number(kMinimoPorDefecto);

    if (type.contains(QLatin1String("too_short")))
        return frasePorMinimo(password, label, min.value_or(porDefecto));
    if (type.contains(QLatin1String("too_long"))) {
        // There is no default maximum to state, unlike the minimum, so the sentence goes without a
        // number.
        if (!max)
            return label + QStringLiteral(" es demasiado largo.");
        if (password)
            return QStringLiteral("La contraseña no puede superar ") + *max + QStringLiteral(" caracteres.");
        return label + QStringLiteral(" no puede superar ") + *max + QStringLiteral(" caracteres.");
    }
    if (type == QLatin1String("missing"))
        return QStringLiteral("Completá el campo ") + label + QStringLiteral(".");
    if (type.contains(QLatin1String("email")))
        return QStringLiteral("Ingresá un correo válido.");

    const QString msg = json::text(item.value(QStringLiteral("msg"))).trimmed();
    const QString lower = msg.toLower();
    // Must come before the check for technical English: "String should have at least 6 characters"
    // holds a marker and would lose its 6. The limit in ctx takes precedence over the number in
    // the message.
    if (lower.contains(QLatin1String("at least")) && lower.contains(QLatin1String("character"))) {
        const QString n = min ? *min : primerNumero(msg).value_or(porDefecto);
        return frasePorMinimo(password, label, n);
    }
    if (!msg.isEmpty() && !pareceMensajeTecnicoIngles(lower))
        return msg;
    return QStringLiteral("Revisá el campo ") + label + QStringLiteral(".");
}

} // namespace

QString mensajeErrorAmigable(const QString &errorText, const QString &vacio)
{
    // "Exception:" is ten characters long, hence the mid(10) below; the trim after it removes the
    // blank.
    QString text = errorText.trimmed();
    // Trimming first turns "Exception: " followed by blanks into the bare prefix.
    if (text.startsWith(QLatin1String("Exception: ")) || text == QLatin1String("Exception:"))
        text = text.mid(10).trimmed();
    if (text.isEmpty())
        return vacio;

    // Runs before the phrase search so that a sentence in the body is shown as it is, uncut, even
    // if it contains a phrase such as "connection refused". A body that yields no sentence goes on
    // as plain text.
    if (auto fromBody = mensajeDesdeCuerpoFastapi(text))
        return *fromBody;

    // The first list that matches decides, so a text with both "connection refused" and
    // "connection timed out" is reported as a database failure.
    const QString lower = text.toLower();
    if (contieneAlguna(lower, kFrasesBaseDatos))
        return kTextoBaseDatos;
    if (contieneAlguna(lower, kFrasesRed))
        return kTextoRed;
    if (contieneAlguna(lower, kFrasesServidor))
        return kTextoServidor;
    // Qt's own words for a broken transfer are never shown as they are.
    if (contieneAlguna(lower, kFrasesRedQt))
        return kTextoRed;

    if (text.size() <= kLongitudMaxima)
        return text;
    return text.left(kLongitudCorte) + QChar(0x2026);
}

QString mensajeErrorAmigable(const std::exception_ptr &error, const QString &vacio)
{
    if (!error)
        return vacio;
    try {
        // Rethrowing is how the type behind the pointer is recovered. Handlers are tried in order,
        // so the specific types stand before AppException and std::exception.
        std::rethrow_exception(error);
    } catch (const NetworkException &e) {
        // Qt's English descriptions ("Connection refused") would read as database failures.
        if (esErrorDeConexion(e.code()))
            return kTextoRed;
        return mensajeErrorAmigable(e.toString(), vacio);
    } catch (const TimeoutException &e) {
        // The message is the caller's own Spanish time-out sentence; without one,
        // a time-out is a network failure.
        if (e.message().trimmed().isEmpty())
            return kTextoRed;
        return mensajeErrorAmigable(e.message(), vacio);
    } catch (const AppException &e) {
        return mensajeErrorAmigable(e.toString(), vacio);
    } catch (const std::exception &e) {
        return mensajeErrorAmigable(QString::fromUtf8(e.what()), vacio);
    } catch (...) {
        // Something thrown that is none of these types offers no text to read, so the caller's
        // fallback is used.
        return vacio;
    }
}

// Unlike mensajeErrorAmigable, it does not search for phrases, read a JSON body or cut long texts.
// Only connection failures and time-outs without a message get the fixed network sentence.
QString textoPropioDelFallo(const std::exception_ptr &error, const QString &vacio)
{
    if (!error)
        return vacio;
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &e) {
        if (esErrorDeConexion(e.code()))
            return kTextoRed;
        text = e.toString();
    } catch (const TimeoutException &e) {
        if (e.message().trimmed().isEmpty())
            return kTextoRed;
        text = e.message();
    } catch (const AppException &e) {
        text = e.toString();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        return vacio;
    }
    // Removes one leading type name as well as the bare prefix: "FormatException: monto" becomes
    // "monto". The anchor leaves a later "Exception:" within the text alone.
    static const QRegularExpression prefijo(QStringLiteral("^\\s*[A-Za-z]*Exception:\\s*"));
    text.remove(prefijo);
    text = text.trimmed();
    return text.isEmpty() ? vacio : text;
}

std::optional<QString> mensajeDesdeCuerpoFastapi(const QString &body)
{
    const QString text = body.trimmed();
    // Only an object or a list can be a body, so ordinary error text never reaches the parser.
    if (!text.startsWith(QLatin1Char('{')) && !text.startsWith(QLatin1Char('[')))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isObject()) {
        const QJsonObject object = doc.object();
        // `detail` goes first, and `message` is used only when it yields nothing, for instance
        // when it is missing, blank or an empty list.
        if (auto fromDetail = mensajeDesdeDetailFastapi(object.value(QStringLiteral("detail"))))
            return fromDetail;
        const QJsonValue message = object.value(QStringLiteral("message"));
        if (message.isString() && !message.toString().trimmed().isEmpty())
            return message.toString().trimmed();
        return std::nullopt;
    }
    // A bare list is treated as if it were the `detail` itself.
    if (doc.isArray())
        return mensajeDesdeDetailFastapi(doc.array());
    return std::nullopt;
}

std::optional<QString> mensajeDesdeDetailFastapi(const QJsonValue &detail)
{
    if (detail.isString()) {
        const QString text = detail.toString().trimmed();
        if (!text.isEmpty())
            return text;
        return std::nullopt;
    }
    if (detail.isArray()) {
        QStringList sentences;
        // Elements that are not objects are passed over. If none is left the result is none, not
        // an empty text, so the caller can try its next source.
        for (const QJsonValue &element : detail.toArray()) {
            if (!element.isObject())
                continue;
            const QString sentence = humanizeValidationItem(element.toObject());
            if (!sentence.isEmpty())
                sentences.append(sentence);
        }
        if (!sentences.isEmpty())
            return sentences.join(QLatin1Char(' '));
    }
    return std::nullopt;
}

// Keeps the first item of each field, in the order received: two items for email and one for
// nombre give two lines.
std::optional<QString> lineasDeValidacionPorCampo(const QJsonValue &detail)
{
    if (!detail.isArray())
        return std::nullopt;
    QStringList campos;
    QStringList lineas;
    for (const QJsonValue &element : detail.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject item = element.toObject();
        const QString campo = campoDesdeLoc(item.value(QStringLiteral("loc")));
        // Items whose loc names no field share the empty name, so only the first of them gets a
        // line.
        if (campos.contains(campo))
            continue;
        const QString linea = humanizeValidationItem(item);
        if (linea.isEmpty())
            continue;
        campos << campo;
        lineas << linea;
    }
    if (lineas.isEmpty())
        return std::nullopt;
    return lineas.join(QLatin1Char('\n'));
}
