/*
 * Turns a preview snapshot into the ordered JSON body of a voucher preview request. Everything
 * comes from the snapshot passed in, and nothing here keeps state, so the same snapshot gives the
 * same body. Scalar fields and show flags go in first, then the accounts and wallets the snapshot
 * picks for printing, and last the logo when there is one to show.
 */
#include "features/modules/empresa/models/empresa_comprobante_pdf_preview_request.h"

QString tipoCuentaParaPreview(const QString &tipoCuenta)
{
    // Trimming and lower-casing come first, so " Ahorros " gives "AHORROS". Any other text, empty
    // included, falls back to "CORRIENTE".
    const QString tipo = tipoCuenta.trimmed().toLower();
    return tipo == QLatin1String("ahorro") || tipo == QLatin1String("ahorros") ? QStringLiteral("AHORROS")
                                                                                : QStringLiteral("CORRIENTE");
}

namespace {

OrderedJsonObject cuentaParaPreview(const CuentaBancaria &cuenta)
{
    OrderedJsonObject o;
    o.insert(QStringLiteral("banco"), cuenta.banco);
    o.insert(QStringLiteral("moneda"), cuenta.moneda);
    o.insert(QStringLiteral("tipo_cuenta"), tipoCuentaParaPreview(cuenta.tipoCuenta));
    // The number's key is present even without a value, as an empty string, and its text is not
    // trimmed, unlike the two optional fields below.
    o.insert(QStringLiteral("numero"), cuenta.numeroCuenta.value_or(QString()));
    o.insert(QStringLiteral("activo"), true);
    // Trimmed before the test, so a value of spaces only counts as missing and its key is left
    // out.
    const QString cci = cuenta.cci.value_or(QString()).trimmed();
    if (!cci.isEmpty())
        o.insert(QStringLiteral("cci"), cci);
    const QString titular = cuenta.titular.value_or(QString()).trimmed();
    if (!titular.isEmpty())
        o.insert(QStringLiteral("titular"), titular);
    return o;
}

} // namespace

OrderedJsonObject toPreviewRequestBody(const EmpresaComprobantePdfPreviewSnapshot &s)
{
    const bool contactos = s.mostrarContactos();
    OrderedJsonObject o;
    o.insert(QStringLiteral("tipo_documento"), previewTipoCodigo(s.tipo));
    o.insert(QStringLiteral("format"), previewFormatoCodigo(s.formato));
    o.insert(QStringLiteral("serie"), s.serie);
    o.insert(QStringLiteral("ruc"), s.ruc);
    o.insert(QStringLiteral("razon_social"), s.razonSocial);
    o.insert(QStringLiteral("nombre_comercial"), s.nombreComercial);
    o.insert(QStringLiteral("direccion"), s.direccion);
    // With contacts hidden, the main email and phone are blanked but their keys stay. The
    // additional contacts below go out as they are, whatever the flag, which is sent alongside
    // them.
    o.insert(QStringLiteral("email"), contactos ? s.email : QString());
    o.insert(QStringLiteral("telefono"), contactos ? s.telefono : QString());
    o.insert(QStringLiteral("telefono_2"), s.telefono2);
    o.insert(QStringLiteral("telefono_3"), s.telefono3);
    o.insert(QStringLiteral("whatsapp"), s.whatsapp);
    o.insert(QStringLiteral("email_ventas"), s.emailVentas);
    o.insert(QStringLiteral("email_soporte"), s.emailSoporte);
    o.insert(QStringLiteral("web"), s.web);
    o.insert(QStringLiteral("facebook"), s.facebook);
    o.insert(QStringLiteral("instagram"), s.instagram);
    o.insert(QStringLiteral("twitter"), s.twitter);
    o.insert(QStringLiteral("linkedin"), s.linkedin);
    o.insert(QStringLiteral("tiktok"), s.tiktok);
    o.insert(QStringLiteral("mensaje_pdf"), s.mensajePdf);
    o.insert(QStringLiteral("terminos_condiciones_pdf"), s.terminosCondicionesPdf);
    o.insert(QStringLiteral("politica_garantia"), s.politicaGarantia);
    o.insert(QStringLiteral("mostrar_cuentas_en_pdf"), s.mostrarCuentas());
    o.insert(QStringLiteral("mostrar_billeteras_en_pdf"), s.mostrarBilleteras());
    o.insert(QStringLiteral("mostrar_redes_sociales_en_pdf"), s.mostrarRedes());
    o.insert(QStringLiteral("mostrar_contactos_adicionales_en_pdf"), contactos);
    o.insert(QStringLiteral("mostrar_pie_en_pdf"), s.mostrarTextos());
    o.insert(QStringLiteral("mostrar_logo_en_pdf"), s.mostrarLogo());
    OrderedJsonArray cuentas;
    for (const CuentaBancaria &cuenta : s.cuentasParaPdf())
        cuentas.append(cuentaParaPreview(cuenta));
    // Inserted even when no account was picked, so the key then holds an empty array.
    o.insert(QStringLiteral("cuentas_bancarias"), cuentas);
    OrderedJsonArray billeteras;
    for (const ComprobantePdfBilleteraItem &item : s.billeterasParaPdf()) {
        OrderedJsonObject b;
        // The wallet's label is sent, not its key: an item keyed "YAPE" sends its label and
        // number, and the key and detail stay out of the body.
        b.insert(QStringLiteral("tipo"), item.label);
        b.insert(QStringLiteral("numero"), item.numero);
        b.insert(QStringLiteral("activo"), true);
        billeteras.append(b);
    }
    o.insert(QStringLiteral("billeteras_digitales"), billeteras);
    // The optional is tested before it is dereferenced. With the logo hidden, absent or zero bytes
    // long, the key is omitted, while the show-logo flag above still carries the setting.
    if (s.mostrarLogo() && s.logoBytes && !s.logoBytes->isEmpty())
        o.insert(QStringLiteral("logo_base64"), QString::fromLatin1(s.logoBytes->toBase64()));
    return o;
}
