/*
 * Turns the service's JSON map for one detraction into the labelled groups of rows that a deposit
 * sheet shows. gruposDeposito() drives it: it reads keys through texto(), separates codes from
 * descriptions with the two label helpers, and formats the document number and the amount. The
 * functions keep no state between calls, and missing or blank input becomes empty text or an empty
 * optional rather than an error. Rows without content are still produced, so a caller has to ask
 * FilaDato::visible() before drawing one.
 */
#include "features/modules/facturacion/ui/detracciones/detraccion_deposito_datos.h"

#include "core/formatting/app_format.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

namespace detraccion_deposito {

namespace {

// Accepts an em dash, an en dash or a plain hyphen. The hyphen stays last in the class so that it
// is read literally and not as a range.
const QString kGuion = QStringLiteral("[—–-]");

// Blank text and absent text are treated alike from here on, which lets callers chain fallbacks
// with value_or().
std::optional<QString> noVacio(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

} // namespace

std::optional<QString> textoSinCodigo(const QString &label, const QString &code)
{
    const QString etiqueta = label.trimmed();
    if (etiqueta.isEmpty())
        return std::nullopt;
    const QString codigo = code.trimmed();
    // The code is escaped because it is data and could hold pattern characters. Without a code,
    // any leading run of digits counts as one.
    const QString prefijo = codigo.isEmpty() ? QStringLiteral("\\d+") : QRegularExpression::escape(codigo);
    // The dash is required, so "1001 - Servicio" with code "1001" loses its first 7 characters and
    // leaves "Servicio", while "1001 Servicio" stays whole. A label that starts with a code other
    // than the given one also stays whole.
    const QRegularExpression inicio(QStringLiteral("^") + prefijo + QStringLiteral("\\s*") + kGuion + QStringLiteral("\\s*"),
                                    QRegularExpression::CaseInsensitiveOption);
    QString resto = etiqueta;
    const QRegularExpressionMatch m = inicio.match(etiqueta);
    if (m.hasMatch())
        resto = etiqueta.mid(m.capturedLength());
    return noVacio(resto);
}

CodigoYTexto partirCodigoYTexto(const QString &label, const QString &code)
{
    const QString etiqueta = label.trimmed();
    // The fallback code, used when the label brings none of its own.
    const std::optional<QString> codigo = noVacio(code);
    if (etiqueta.isEmpty())
        return {codigo, std::nullopt};
    static const QRegularExpression separador(QStringLiteral("\\s*") + kGuion + QStringLiteral("\\s*"));
    const QStringList partes = etiqueta.split(separador);
    if (partes.size() < 2) {
        // With no dash in the label there is nothing to split, so the whole label becomes the text
        // and the code comes from the parameter.
        const std::optional<QString> texto = textoSinCodigo(etiqueta, codigo.value_or(QString()));
        return {codigo, texto ? texto : std::optional<QString>(etiqueta)};
    }
    const std::optional<QString> primero = noVacio(partes.first());
    // Only the first dash separates the code; later parts are joined again with " - ". So "6 - RUC
    // - Otro" gives "6" and "RUC - Otro", and "- RUC" has an empty first part and takes the
    // parameter's code.
    return {primero ? primero : codigo, noVacio(partes.mid(1).join(QStringLiteral(" - ")))};
}

std::optional<QString> numeroComprobante8(const QString &numero)
{
    // Only the correlative: a series' digits must never reach the form.
    const QString correlativo = numero.mid(numero.lastIndexOf(QLatin1Char('-')) + 1);
    // isDigit() also accepts digits of other scripts, hence the extra ASCII test. A number without
    // a dash is read whole, because lastIndexOf() gives -1 and the cut then starts at 0.
    QString digitos;
    for (const QChar c : correlativo) {
        if (c.isDigit() && c.unicode() < 128)
            digitos.append(c);
    }
    if (digitos.isEmpty())
        return std::nullopt;
    // "F001-123" becomes "00000123", and "F001-1234567890" keeps "34567890".
    if (digitos.size() < 8)
        return digitos.rightJustified(8, QLatin1Char('0'));
    return digitos.right(8);
}

QString texto(const QJsonObject &datos, const QString &key)
{
    const QJsonValue v = datos.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    // Numbers in their shortest form: a code sent as 1001 reads "1001".
    return v.toVariant().toString().trimmed();
}

QString montoDepositoTexto(const QJsonObject &datos)
{
    const QJsonValue v = datos.value(QStringLiteral("monto_deposito"));
    double monto = 0;
    if (v.isDouble()) {
        monto = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        // The text must be a plain number with a decimal point: "1234.50" is read, while
        // "1,234.50" does not convert and leaves the amount at 0.
        const double leido = v.toString().trimmed().toDouble(&ok);
        if (ok)
            monto = leido;
    }
    return formatAppCurrency(monto, QStringLiteral("PEN"));
}

bool FilaDato::visible() const
{
    // A code alone is enough to show the row, since it may be all the service sent.
    return !value.trimmed().isEmpty() || !code.value_or(QString()).trimmed().isEmpty();
}

QString FilaDato::textoACopiar() const
{
    const QString v = value.trimmed();
    return v.isEmpty() ? code.value_or(QString()).trimmed() : v;
}

QList<GrupoDatos> gruposDeposito(const QJsonObject &datos)
{
    const auto s = [&](const char *key) { return texto(datos, QString::fromLatin1(key)); };
    const auto opt = [&](const char *key) { return noVacio(s(key)); };
    const auto fila = [](const QString &label, const QString &value, std::optional<QString> code = std::nullopt,
                         bool copiable = false, bool emphasised = false) {
        return FilaDato{label, value, std::move(code), copiable, emphasised};
    };

    // An explicit role wins; otherwise it is derived from "modo", whatever its case. With any
    // other mode the role stays empty and its row is not visible.
    QString rol = s("rol_depositante");
    if (rol.isEmpty()) {
        const QString modo = s("modo").toLower();
        if (modo == QLatin1String("empresa"))
            rol = QStringLiteral("Proveedor");
        else if (modo == QLatin1String("cliente"))
            rol = QStringLiteral("Adquiriente");
    }
    const CodigoYTexto documento = partirCodigoYTexto(s("tipo_doc_adquiriente_label"), s("tipo_doc_adquiriente"));
    // This row carries no separate code, so the code itself stands in as the value when the label
    // yields no description.
    const QString tipoComprobante = textoSinCodigo(s("tipo_comprobante_label"), s("tipo_comprobante"))
                                        .value_or(s("tipo_comprobante"));

    return {
        {QStringLiteral("tune_outlined"),
         QStringLiteral("Operación"),
         {fila(QStringLiteral("Tipo de operación"),
               textoSinCodigo(s("tipo_operacion_label"), s("tipo_operacion")).value_or(QString()), opt("tipo_operacion")),
          fila(QStringLiteral("Tipo de bien o servicio"),
               textoSinCodigo(s("tipo_bien_servicio_label"), s("tipo_bien_servicio")).value_or(QString()),
               opt("tipo_bien_servicio")),
          fila(QStringLiteral("Proveedor o adquiriente"), rol)}},
        {QStringLiteral("storefront_outlined"),
         QStringLiteral("Proveedor"),
         {fila(QStringLiteral("RUC del proveedor"), s("ruc_proveedor"), std::nullopt, true),
          fila(QStringLiteral("Razón social del proveedor"), s("razon_proveedor")),
          fila(QStringLiteral("Cuenta BN detracciones"), s("cuenta_bn_proveedor"), std::nullopt, true, true)}},
        {QStringLiteral("person_outline"),
         QStringLiteral("Adquiriente"),
         {fila(QStringLiteral("Tipo de documento del adquiriente"), documento.texto.value_or(QString()),
               documento.codigo),
          fila(QStringLiteral("Número de documento del adquiriente"), s("nro_doc_adquiriente"), std::nullopt, true),
          fila(QStringLiteral("Nombre / Razón social del adquiriente"), s("razon_adquiriente"))}},
        {QStringLiteral("receipt_outlined"),
         QStringLiteral("Depósito y comprobante"),
         {fila(QStringLiteral("Monto del depósito (S/)"), montoDepositoTexto(datos), std::nullopt, true, true),
          fila(QStringLiteral("Periodo tributario"), s("periodo_tributario"), std::nullopt, true),
          fila(QStringLiteral("Tipo de comprobante"), tipoComprobante),
          fila(QStringLiteral("Serie de comprobante"), s("serie_comprobante"), std::nullopt, true),
          fila(QStringLiteral("Número de comprobante"),
               numeroComprobante8(s("numero_comprobante")).value_or(QString()), std::nullopt, true)}},
    };
}

} // namespace detraccion_deposito
