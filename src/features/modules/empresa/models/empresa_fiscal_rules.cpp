/*
 * Turns the JSON maps of the company screen, and the text typed into it, into display texts,
 * checked values and notices. Optional inputs stand for data not held, and an empty optional in
 * return means "nothing usable", which callers must tell apart from a value. Branch data goes
 * through a chain: the list is read from the answer, branch "0000" is looked up or built from its
 * SUNAT establishment, and gaps are then filled source by source. The connection test goes through
 * another, where the answer is first read into a struct and its success message composed from that
 * struct. No function keeps state between calls, so the order of calls matters only where one
 * result feeds the next.
 */
#include "features/modules/empresa/models/empresa_fiscal_rules.h"

#include "core/api/json_readers.h"

#include <QLocale>

#include <cmath>

namespace empresa_fiscal {

namespace {

const QString kSinDato = QStringLiteral("—");

// Blank covers null, an absent key and text of spaces alike. The gap filling in
// enriquecerBranchParaCard relies on this, both to decide that a value is missing and to refuse an
// offered one.
bool esBlanco(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined() || json::text(v).trimmed().isEmpty();
}

QString textoRecortado(const QJsonObject &o, const QString &key)
{
    return json::text(o.value(key)).trimmed();
}

qint64 cuenta(const QJsonObject &o, const QString &key)
{
    // A count that cannot be read as an integer becomes 0, so avisoImportacionSunat treats it as
    // "none".
    return json::integer(o.value(key)).value_or(0);
}

} // namespace

QStringList regimenesTributarios()
{
    return {QStringLiteral("RER"), QStringLiteral("MYPE"), QStringLiteral("GENERAL")};
}

bool regimenConCoeficiente(const std::optional<QString> &regimen)
{
    // The comparison is exact and case-sensitive. RER, an unknown name and no regime at all give
    // false.
    return regimen && (*regimen == QLatin1String("GENERAL") || *regimen == QLatin1String("MYPE"));
}

// The result has three states: a value, an error, or neither. Neither means there is no
// coefficient to take, because the regime has none or the text is blank, and it must not be shown
// as a mistake.
CoeficienteLeido leerCoeficiente(const std::optional<QString> &regimen, const QString &texto)
{
    CoeficienteLeido leido;
    if (!regimenConCoeficiente(regimen))
        return leido;
    QString t = texto.trimmed();
    if (t.isEmpty())
        return leido;
    // The C locale below takes the point as its decimal sign, so "0,0117" has to become "0.0117"
    // first. A comma meant for thousands is also read as a decimal: "1,234" becomes 1.234 and is
    // then refused by the range check.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok) {
        leido.error = QStringLiteral("Ingresa el coeficiente art. 85 en decimal (ej. 0.0117).");
        return leido;
    }
    // Both ends are excluded, so 0 and 1 are refused. Testing the negated range also refuses a
    // NaN, since its comparisons are false. A percentage typed by habit, such as 1.17 for 0.0117,
    // stops here.
    if (!(v > 0.0 && v < 1.0)) {
        leido.error = QStringLiteral("El coeficiente art. 85 debe ser decimal SUNAT (mayor que 0 y menor que 1).");
        return leido;
    }
    leido.valor = v;
    return leido;
}

QString tasaPagoCuentaTexto(const EmpresaDatos &datos)
{
    // Written as a negated "greater than" so that zero, negatives and NaN all end as the dash,
    // like a missing rate.
    if (!datos.tasaPagoCuenta || !(*datos.tasaPagoCuenta > 0))
        return kSinDato;
    // The rate is held as a fraction: 0.01 gives 1 and prints "1%", while 0.015 gives 1.5 and
    // prints "1.50%". Decimals are dropped only when the product equals its rounded value exactly.
    const double p = *datos.tasaPagoCuenta * 100.0;
    QString s = p == std::round(p) ? QString::number(p, 'f', 0) : QString::number(p, 'f', 2);
    s += QLatin1Char('%');
    const QString metodo = datos.metodoPagoCuenta.value_or(QString()).trimmed();
    if (!metodo.isEmpty())
        s += QStringLiteral(" · ") + metodo;
    // The period is added whether or not there is a method, so a rate of 0.01 with only a period P
    // reads "1% (P)".
    const QString periodo = datos.periodoTasaPagoCuenta.value_or(QString()).trimmed();
    if (!periodo.isEmpty())
        s += QStringLiteral(" (") + periodo + QLatin1Char(')');
    return s;
}

std::optional<QString> canonUbigeoOption(const std::optional<QString> &value, const QStringList &options)
{
    if (!value || value->trimmed().isEmpty() || options.isEmpty())
        return std::nullopt;
    // An exact match is tried over the whole list before the loose one. With options "Lima" and
    // "LIMA", the value "LIMA" thus keeps its own spelling instead of taking the earlier "Lima".
    if (options.contains(*value))
        return *value;
    // Upper-casing keeps accents, so "junín" finds "JUNÍN" but "junin" does not. The option is
    // returned as the list spells it, so the result can be selected in that list.
    const QString key = value->trimmed().toUpper();
    for (const QString &o : options)
        if (o.trimmed().toUpper() == key)
            return o;
    return std::nullopt;
}

QString primerValorMapa(const QJsonObject &map, const QStringList &keys)
{
    // The order of the keys is the priority: a blank value under an early key does not stop the
    // search.
    for (const QString &k : keys) {
        const QJsonValue v = map.value(k);
        if (!esBlanco(v))
            return json::text(v).trimmed();
    }
    return QString();
}

bool leerActivoBranch(const std::optional<QJsonObject> &branch)
{
    if (!branch)
        return true;
    const QJsonValue v = branch->value(QStringLiteral("activo"));
    // Absent and null must be settled before the conversions below, because active is the default.
    if (v.isNull() || v.isUndefined())
        return true;
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    // Text is compared trimmed and in lower case, so " FALSE " is inactive. Text outside the three
    // words, empty text included, counts as active.
    const QString t = json::text(v).trimmed().toLower();
    return t != QLatin1String("false") && t != QLatin1String("0") && t != QLatin1String("no");
}

std::optional<QStringList> parseSeriesField(const QString &text)
{
    QStringList out;
    // "F001, ,B001" gives F001 and B001. Order and duplicates are kept, and the form of a series
    // is not checked here.
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    // Text with nothing but commas and spaces gives no value rather than an empty list, so callers
    // can tell "no series given" from a list.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QString seriesListToText(const QJsonValue &value)
{
    // Elements are joined untrimmed and blank ones stay. For plain series the result can be read
    // back by parseSeriesField: F001 and B001 become "F001, B001" and split again into the same
    // two.
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue &v : value.toArray())
            items.append(json::text(v));
        return items.join(QStringLiteral(", "));
    }
    if (value.isString())
        return value.toString().trimmed();
    return QString();
}

QList<QJsonObject> branchesDeRespuesta(const QJsonObject &answer)
{
    QList<QJsonObject> out;
    // When `items` is absent or not an array, toArray gives an empty array, so the answer reads as
    // having no branches.
    for (const QJsonValue &v : answer.value(QStringLiteral("items")).toArray())
        if (v.isObject())
            out.append(v.toObject());
    return out;
}

std::optional<QJsonObject> branchPrincipal0000(const QList<QJsonObject> &branches)
{
    // The code is compared as trimmed text with its zeros, and the first match wins if several
    // branches carry it.
    for (const QJsonObject &b : branches)
        if (textoRecortado(b, QStringLiteral("codigo")) == QLatin1String("0000"))
            return b;
    return std::nullopt;
}

std::optional<QJsonObject> sucursalFiscalPorCodigo(const std::optional<QJsonObject> &fiscal, const QString &codigo)
{
    if (!fiscal)
        return std::nullopt;
    // Both sides are trimmed but otherwise compared as text, so "1" does not find "0001". The
    // first establishment with the code is taken.
    const QString buscado = codigo.trimmed();
    for (const QJsonValue &v : fiscal->value(QStringLiteral("sucursales")).toArray())
        if (v.isObject() && textoRecortado(v.toObject(), QStringLiteral("codigo")) == buscado)
            return v.toObject();
    return std::nullopt;
}

// Works on a copy and fills it in order of priority: the branch's own values, then SUNAT, then the
// company's data for "0000". Reordering the two filling steps would change which source wins.
QJsonObject enriquecerBranchParaCard(const QJsonObject &branch, const std::optional<QJsonObject> &fiscal,
                                     const std::optional<EmpresaDatos> &datos)
{
    QJsonObject copia = branch;
    const QJsonValue codigoValor = branch.value(QStringLiteral("codigo"));
    // A branch without a code is treated as the main one, which lets it take the company's address
    // below. The default serves the lookups only and is not written into the copy. A code that is
    // present but blank does not get it.
    const QString codigo = codigoValor.isUndefined() || codigoValor.isNull() ? QStringLiteral("0000")
                                                                              : json::text(codigoValor).trimmed();
    // Captures the copy by reference, so each call sees what earlier calls filled in; that is what
    // gives the first source precedence. If the branch has a blank `direccion` and SUNAT offers
    // one, the later offer of the company's `domicilioFiscal` is ignored. Blank offers are not
    // inserted, so a missing key stays missing.
    const auto llenar = [&copia](const QString &key, const QJsonValue &ofrecido) {
        if (!esBlanco(copia.value(key)))
            return;
        if (!esBlanco(ofrecido))
            copia.insert(key, json::text(ofrecido).trimmed());
    };
    if (const std::optional<QJsonObject> sunat = sucursalFiscalPorCodigo(fiscal, codigo)) {
        for (const char *key : {"nombre", "direccion", "distrito", "provincia", "departamento", "telefono", "email"})
            llenar(QString::fromLatin1(key), sunat->value(QString::fromLatin1(key)));
        // The flag is filled apart from the texts because it must stay a boolean, whereas llenar
        // stores text. A branch's own false is neither null nor absent, so it stands.
        const QJsonValue activo = copia.value(QStringLiteral("activo"));
        if (activo.isUndefined() || activo.isNull())
            copia.insert(QStringLiteral("activo"), sunat->value(QStringLiteral("es_activo")) != QJsonValue(false));
    }
    if (codigo == QLatin1String("0000") && datos) {
        // A missing field becomes a null JSON value, which llenar discards as blank.
        const auto opt = [](const std::optional<QString> &s) { return s ? QJsonValue(*s) : QJsonValue(); };
        llenar(QStringLiteral("direccion"), opt(datos->domicilioFiscal));
        llenar(QStringLiteral("departamento"), opt(datos->departamento));
        llenar(QStringLiteral("provincia"), opt(datos->provincia));
        llenar(QStringLiteral("distrito"), opt(datos->distrito));
        // `ubigeo` has the company's data as its one source here; the SUNAT step does not offer
        // it.
        llenar(QStringLiteral("ubigeo"), opt(datos->codigoUbigeo));
    }
    return copia;
}

std::optional<QJsonObject> branchPrincipalParaCard(const QList<QJsonObject> &branches,
                                                   const std::optional<QJsonObject> &fiscal,
                                                   const std::optional<EmpresaDatos> &datos)
{
    std::optional<QJsonObject> principal = branchPrincipal0000(branches);
    // When the branch list has no "0000", one is built from the SUNAT establishment of that code.
    // With neither there is no card, even if the company's data is known.
    if (!principal) {
        const std::optional<QJsonObject> sunat = sucursalFiscalPorCodigo(fiscal, QStringLiteral("0000"));
        if (!sunat)
            return std::nullopt;
        QJsonObject b;
        b.insert(QStringLiteral("codigo"), QStringLiteral("0000"));
        for (const char *key : {"nombre", "direccion", "distrito", "provincia", "departamento", "telefono", "email"})
            b.insert(QString::fromLatin1(key), sunat->value(QString::fromLatin1(key)));
        b.insert(QStringLiteral("activo"), sunat->value(QStringLiteral("es_activo")) != QJsonValue(false));
        principal = b;
    }
    return enriquecerBranchParaCard(*principal, fiscal, datos);
}

QString ubigeoLineaBranch(const QJsonObject &branch)
{
    QStringList parts;
    for (const char *key : {"departamento", "provincia", "distrito"}) {
        const QString t = textoRecortado(branch, QString::fromLatin1(key));
        if (!t.isEmpty())
            parts.append(t);
    }
    // Blank parts are left out before joining, so a missing province leaves no doubled separator.
    return parts.isEmpty() ? kSinDato : parts.join(QStringLiteral(" · "));
}

Aviso avisoImportacionSunat(const QJsonObject &answer)
{
    const qint64 importados = cuenta(answer, QStringLiteral("importados"));
    const qint64 actualizados = cuenta(answer, QStringLiteral("actualizados"));
    const qint64 errores = cuenta(answer, QStringLiteral("errores"));
    // Errors are tested first, so an import with 5 new and 1 failed is a warning, not a success.
    // Without errors, two zero counts give the "up to date" notice and any positive one gives
    // success.
    if (errores > 0)
        return {AvisoTipo::warning, QStringLiteral("Padrón SUNAT: %1 nuevos, %2 actualizados, %3 con error.")
                                        .arg(importados)
                                        .arg(actualizados)
                                        .arg(errores)};
    if (importados <= 0 && actualizados <= 0)
        return {AvisoTipo::info, QStringLiteral("Padrón SUNAT ya estaba al día.")};
    return {AvisoTipo::success,
            QStringLiteral("Padrón SUNAT: %1 nuevos, %2 actualizados.").arg(importados).arg(actualizados)};
}

QString mensajePruebaSireFallida(const QString &errorText)
{
    QString t = errorText;
    const QString prefix = QStringLiteral("Exception: ");
    // Removes the first "Exception: " wherever it stands. This comes before lower-casing because
    // the search is case-sensitive.
    if (const qsizetype at = t.indexOf(prefix); at >= 0)
        t.remove(at, prefix.size());
    t = t.toLower();
    // The markers must be written in lower case and match as substrings: "Exception:
    // ACCESS_DENIED" becomes "access_denied" and asks the user to check the credentials. When a
    // text holds several markers, the earlier test decides. The error's own text is not part of
    // the returned message.
    if (t.contains(QLatin1String("access_denied")) || t.contains(QLatin1String("autenticacion del usuario"))
        || t.contains(QLatin1String("invalid_credentials")))
        return QStringLiteral("No se pudo validar en SUNAT. Verifica Usuario SOL, Clave SOL, Client ID y Client Secret.");
    if (t.contains(QLatin1String("sin ruc")))
        return QStringLiteral("No se puede validar porque la organización no tiene RUC configurado.");
    if (t.contains(QLatin1String("faltan credenciales sire")))
        return QStringLiteral(
            "Completa primero las credenciales SIRE (Client ID, Client Secret, Usuario SOL y Clave SOL).");
    return QStringLiteral("No se pudo validar las credenciales SIRE. Intenta nuevamente.");
}

std::optional<bool> certificadoConfiguradoDelServicio(const std::optional<QJsonObject> &fiscal)
{
    if (!fiscal)
        return std::nullopt;
    const QJsonValue v = fiscal->value(QStringLiteral("certificado_configurado"));
    // Anything but a boolean counts as unknown, which callers can tell from a certificate known to
    // be missing.
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

QString resolverRolTecnicoFiscora(const std::optional<QJsonObject> &tecnico, const std::optional<QJsonObject> &fiscal)
{
    // The technical user's own data is preferred to the fiscal state, and `role` to `rol`. Blank
    // values fall through to the next source.
    if (tecnico)
        for (const char *key : {"role", "rol"})
            if (const QString t = textoRecortado(*tecnico, QString::fromLatin1(key)); !t.isEmpty())
                return t.toUpper();
    if (fiscal) {
        if (const QString t = textoRecortado(*fiscal, QStringLiteral("technical_user_role")); !t.isEmpty())
            return t.toUpper();
        // The label is text meant for display, so it keeps its case, unlike the role codes above,
        // which are upper-cased.
        if (const QString t = textoRecortado(*fiscal, QStringLiteral("technical_user_role_label")); !t.isEmpty())
            return t;
    }
    return kSinDato;
}

Aviso avisoEstadoFacturacion(const QJsonObject &fiscal)
{
    const bool listo = json::isTrue(fiscal.value(QStringLiteral("fiscal_listo")));
    const QString mensaje = json::text(fiscal.value(QStringLiteral("mensaje_usuario"))).trimmed();
    const QString status = json::text(fiscal.value(QStringLiteral("provisioning_status")));
    const QString detalle = json::text(fiscal.value(QStringLiteral("provisioning_error"))).trimmed();
    // Readiness outranks the status: a ready state shows success even if the status says "failed",
    // and its error detail is left out.
    if (listo)
        return {AvisoTipo::success, mensaje.isEmpty() ? QStringLiteral("Facturación electrónica lista para operar.") : mensaje};
    QStringList partes;
    if (!mensaje.isEmpty())
        partes.append(mensaje);
    if (!detalle.isEmpty())
        partes.append(detalle);
    // The message and the detail become two paragraphs. With just one of them there is no
    // separator, and with none the fixed text of the case below is used.
    const QString texto = partes.join(QStringLiteral("\n\n"));
    if (status == QLatin1String("failed"))
        return {AvisoTipo::error, texto.isEmpty() ? QStringLiteral("Error al activar la facturación electrónica.") : texto};
    return {AvisoTipo::warning,
            texto.isEmpty() ? QStringLiteral("Aún no está listo para facturar electrónicamente.") : texto};
}

QStringList fisCoraPermissionLabels(const std::optional<QJsonObject> &tecnico)
{
    QStringList labels;
    if (!tecnico)
        return labels;
    const QJsonValue permisos = tecnico->value(QStringLiteral("permissions"));
    if (!permisos.isArray())
        return labels;
    for (const QJsonValue &item : permisos.toArray()) {
        QString label;
        if (item.isString()) {
            label = item.toString().trimmed();
        } else if (item.isObject()) {
            const QJsonObject o = item.toObject();
            // The key is chosen by presence, not by content: an object with a blank `name` gives
            // no label even if it has a `display_name`.
            if (o.contains(QStringLiteral("name")))
                label = json::text(o.value(QStringLiteral("name"))).trimmed();
            else if (o.contains(QStringLiteral("display_name")))
                label = json::text(o.value(QStringLiteral("display_name"))).trimmed();
            else
                label = json::text(item).trimmed();
        } else {
            label = json::text(item).trimmed();
        }
        // Dropping blank labels also lowers the number of permissions that mensajeConexionCorrecta
        // reports.
        if (!label.isEmpty())
            labels.append(label);
    }
    return labels;
}

std::optional<qint64> idFiscal(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Checked by hand because toLongLong would also accept a sign such as "+5". Only ASCII digits
    // pass.
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    // A run of digits too long for 64 bits fails the conversion and gives none, as does "0". "007"
    // reads as 7.
    if (!ok || v < 1)
        return std::nullopt;
    return v;
}

std::optional<QString> validarCredencialesTecnicas(const QString &email, const QString &baseUrl,
                                                   const QString &password, bool passwordConfigurada,
                                                   const QString &companyId, const QString &branchId)
{
    // The rules run in a fixed order and the first failure ends the check, so one message is shown
    // at a time. No value in return means the input passed.
    if (email.trimmed().isEmpty())
        return QStringLiteral("Indicá el correo del usuario técnico.");
    if (baseUrl.trimmed().isEmpty())
        return QStringLiteral("Indicá la URL del servicio de facturación.");
    // A blank password is accepted once one is stored, so the other fields can be edited without
    // typing it again.
    if (!passwordConfigurada && password.trimmed().isEmpty())
        return QStringLiteral("La contraseña es obligatoria en el primer registro.");
    if (!idFiscal(companyId) || !idFiscal(branchId))
        return QStringLiteral("Indicá empresa y sucursal fiscal (IDs numéricos válidos).");
    return std::nullopt;
}

PruebaConexion leerPruebaConexion(const QJsonObject &answer)
{
    PruebaConexion p;
    p.ok = json::isTrue(answer.value(QStringLiteral("ok")));
    p.error = json::text(answer.value(QStringLiteral("error"))).trimmed();
    const QJsonValue data = answer.value(QStringLiteral("data"));
    // The user is set only when both `data` and its `user` are objects, so later code can take a
    // set user as a real map.
    if (data.isObject() && data.toObject().value(QStringLiteral("user")).isObject())
        p.usuario = data.toObject().value(QStringLiteral("user")).toObject();
    // Kept as raw JSON, whatever its type; syncActualizado checks the shape when it is read.
    p.sync = answer.value(QStringLiteral("fiscora_company_branch_sync"));
    p.hint = json::text(answer.value(QStringLiteral("korvandaltrum_hint"))).trimmed();
    return p;
}

bool syncActualizado(const QJsonValue &sync)
{
    return sync.isObject() && json::isTrue(sync.toObject().value(QStringLiteral("updated")));
}

QString mensajeConexionCorrecta(const PruebaConexion &prueba, const std::optional<QJsonObject> &tecnico)
{
    const QString rol = prueba.usuario ? textoRecortado(*prueba.usuario, QStringLiteral("role")) : QString();
    // A sync notice takes precedence. Notice "Listo." with role ADMIN gives "Listo. Conexión
    // correcta · Rol: ADMIN."; an updated sync without a notice falls through to the texts below.
    if (syncActualizado(prueba.sync)) {
        const QString aviso = json::text(prueba.sync.toObject().value(QStringLiteral("aviso"))).trimmed();
        if (!aviso.isEmpty())
            return aviso + QStringLiteral(" Conexión correcta") + (rol.isEmpty() ? QString() : QStringLiteral(" · Rol: ") + rol)
                 + QLatin1Char('.');
    }
    // The role comes from the test's answer but the permissions are counted on `tecnico`; if that
    // is missing, the count is 0.
    if (!rol.isEmpty())
        return QStringLiteral("Conexión correcta. Rol: %1 · %2 permisos reconocidos.")
            .arg(rol)
            .arg(fisCoraPermissionLabels(tecnico).size());
    return QStringLiteral("Conexión con Fiscora correcta.");
}

} // namespace empresa_fiscal
