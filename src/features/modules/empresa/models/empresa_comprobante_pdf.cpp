/*
 * Holds the settings that decide what the company's PDF documents show, and turns them into a
 * preview snapshot or into the JSON map to save. The saved map is read into texts, flags and
 * selections, which EmpresaComprobantePdfState keeps next to the accounts, wallets and logo. Those
 * may arrive before or after the map, so the checks that need both sides wait behind pending
 * marks. Saving writes the current values over the last map read and sends the result through the
 * repository. One table of text fields drives reading, editing and writing alike.
 */
#include "features/modules/empresa/models/empresa_comprobante_pdf.h"

#include "core/api/json_readers.h"
#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "core/api/mensaje_error_amigable.h"
#include "features/modules/empresa/models/empresa_finanzas_reglas.h"
#include "features/modules/empresa/models/empresa_fiscal_rules.h"
#include "features/modules/empresa/repositories/empresa_repository.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

using Section = ComprobantePdfSection;
using Tipo = EmpresaComprobantePreviewTipo;
using Formato = EmpresaComprobantePreviewFormato;

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Absent or null gives "", anything else its text form.
QString textoGuardado(const QJsonObject &map, const QString &key)
{
    return json::text(map.value(key));
}

// Only a real JSON boolean counts; a text "true" or a number 1 gives the default.
bool flagGuardado(const QJsonObject &map, const QString &key, bool porDefecto)
{
    const QJsonValue v = map.value(key);
    return v.isBool() ? v.toBool() : porDefecto;
}

// An account can be selected only when it is active and has an id of at least 1; reconciliation
// and the toggles share this test.
bool cuentaValida(const CuentaBancaria &c)
{
    return c.esActivo && c.idCuenta >= 1;
}

QSet<qint64> idsValidas(const QList<CuentaBancaria> &cuentas)
{
    QSet<qint64> ids;
    for (const CuentaBancaria &c : cuentas)
        if (cuentaValida(c))
            ids.insert(c.idCuenta);
    return ids;
}

QSet<QString> keysDe(const QList<ComprobantePdfBilleteraItem> &items)
{
    QSet<QString> keys;
    for (const ComprobantePdfBilleteraItem &i : items)
        keys.insert(i.key);
    return keys;
}

// Tells registered wallets from the hidden ones: "id:12" gives 12, while "YAPE" and "id:abc" give
// no value.
std::optional<qint64> idDeKey(const QString &key)
{
    if (!key.startsWith(QLatin1String("id:")))
        return std::nullopt;
    bool ok = false;
    const qint64 id = key.mid(3).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

// fiscalAvanzadoParaGuardar pairs these keys with its list of flags by position, so the order here
// and there must change together; a swap would save one section's flag under another's key.
const QStringList &clavesFlags()
{
    static const QStringList keys = {
        QStringLiteral("mostrar_cuentas_en_pdf"),     QStringLiteral("mostrar_billeteras_en_pdf"),
        QStringLiteral("mostrar_redes_sociales_en_pdf"), QStringLiteral("mostrar_pie_en_pdf"),
        QStringLiteral("mostrar_contactos_adicionales_en_pdf"), QStringLiteral("mostrar_logo_en_pdf"),
    };
    return keys;
}

// Reading and saving share these three keys, and saving also uses them to keep the old lists from
// being copied back over the new ones.
const QString kCuentasVisibles = QStringLiteral("cuentas_visibles_en_pdf");
const QString kBilleterasVisibles = QStringLiteral("billeteras_visibles_en_pdf");
const QString kBilleterasDigitales = QStringLiteral("billeteras_digitales");

} // namespace

// --- Enums -----------------------------------------------------------------

const QList<ComprobantePdfSection> &comprobantePdfSections()
{
    static const QList<Section> list = {Section::contacto, Section::redes,   Section::textos,
                                        Section::logo,     Section::cuentas, Section::billeteras};
    return list;
}

QString comprobantePdfSectionLabel(ComprobantePdfSection section)
{
    switch (section) {
    case Section::contacto: return QStringLiteral("Contacto");
    case Section::redes: return QStringLiteral("Redes");
    case Section::textos: return QStringLiteral("Personalizado");
    case Section::logo: return QStringLiteral("Logo");
    case Section::cuentas: return QStringLiteral("Cuentas");
    case Section::billeteras: return QStringLiteral("Billeteras");
    }
    // The switch has no default case, so a compiler can warn when a new section lacks its label;
    // this return serves values outside the enum.
    return QString();
}

QString comprobantePdfSectionIcon(ComprobantePdfSection section)
{
    switch (section) {
    case Section::contacto: return QStringLiteral("contact_phone_outlined");
    case Section::redes: return QStringLiteral("share_outlined");
    case Section::textos: return QStringLiteral("article_outlined");
    case Section::logo: return QStringLiteral("image_outlined");
    case Section::cuentas: return QStringLiteral("account_balance_outlined");
    case Section::billeteras: return QStringLiteral("wallet_outlined");
    }
    return QString();
}

const QList<EmpresaComprobantePreviewTipo> &empresaComprobantePreviewTipos()
{
    static const QList<Tipo> list = {Tipo::factura, Tipo::boleta, Tipo::notaCredito, Tipo::notaDebito};
    return list;
}

QString previewTipoCodigo(EmpresaComprobantePreviewTipo tipo)
{
    // The code is also part of previewCacheKey, so two types must not share one.
    switch (tipo) {
    case Tipo::factura: return QStringLiteral("01");
    case Tipo::boleta: return QStringLiteral("03");
    case Tipo::notaCredito: return QStringLiteral("07");
    case Tipo::notaDebito: return QStringLiteral("08");
    }
    return QString();
}

QString previewTipoEtiqueta(EmpresaComprobantePreviewTipo tipo)
{
    switch (tipo) {
    case Tipo::factura: return QStringLiteral("Factura");
    case Tipo::boleta: return QStringLiteral("Boleta");
    case Tipo::notaCredito: return QStringLiteral("Nota de crédito");
    case Tipo::notaDebito: return QStringLiteral("Nota de débito");
    }
    return QString();
}

// Stands in when the company has no usable series for the type; see serieParaPreview.
QString previewTipoSerieDefecto(EmpresaComprobantePreviewTipo tipo)
{
    switch (tipo) {
    case Tipo::factura: return QStringLiteral("F001");
    case Tipo::boleta: return QStringLiteral("B001");
    case Tipo::notaCredito: return QStringLiteral("FC01");
    case Tipo::notaDebito: return QStringLiteral("FD01");
    }
    return QString();
}

QString previewTipoIcono(EmpresaComprobantePreviewTipo tipo)
{
    switch (tipo) {
    case Tipo::factura: return QStringLiteral("receipt_long_outlined");
    case Tipo::boleta: return QStringLiteral("receipt_outlined");
    case Tipo::notaCredito: return QStringLiteral("note_alt_outlined");
    case Tipo::notaDebito: return QStringLiteral("note_add_outlined");
    }
    return QString();
}

const QList<EmpresaComprobantePreviewFormato> &empresaComprobantePreviewFormatos()
{
    static const QList<Formato> list = {Formato::a4, Formato::a5, Formato::ticket80, Formato::ticket58};
    return list;
}

QString previewFormatoCodigo(EmpresaComprobantePreviewFormato formato)
{
    // Goes into previewCacheKey as well, so each format needs a code of its own.
    switch (formato) {
    case Formato::a4: return QStringLiteral("a4");
    case Formato::a5: return QStringLiteral("a5");
    case Formato::ticket80: return QStringLiteral("ticket-80");
    case Formato::ticket58: return QStringLiteral("ticket-58");
    }
    return QString();
}

QString previewFormatoEtiqueta(EmpresaComprobantePreviewFormato formato)
{
    switch (formato) {
    case Formato::a4: return QStringLiteral("A4");
    case Formato::a5: return QStringLiteral("A5");
    case Formato::ticket80: return QStringLiteral("80 mm");
    case Formato::ticket58: return QStringLiteral("58 mm");
    }
    return QString();
}

bool previewFormatoEsTicket(EmpresaComprobantePreviewFormato formato)
{
    return formato == Formato::ticket80 || formato == Formato::ticket58;
}

// --- Flags and fields ----------------------------------------------------------

bool ComprobantePdfFlags::flag(ComprobantePdfSection section) const
{
    switch (section) {
    case Section::contacto: return mostrarContactos;
    case Section::redes: return mostrarRedes;
    case Section::textos: return mostrarTextos;
    case Section::logo: return mostrarLogo;
    case Section::cuentas: return mostrarCuentas;
    case Section::billeteras: return mostrarBilleteras;
    }
    // A value outside the enum reads as hidden.
    return false;
}

// Mirrors flag(): a new section needs a case in both, or set() would drop the value without notice
// and flag() would go on answering false.
void ComprobantePdfFlags::set(ComprobantePdfSection section, bool on)
{
    switch (section) {
    case Section::contacto: mostrarContactos = on; break;
    case Section::redes: mostrarRedes = on; break;
    case Section::textos: mostrarTextos = on; break;
    case Section::logo: mostrarLogo = on; break;
    case Section::cuentas: mostrarCuentas = on; break;
    case Section::billeteras: mostrarBilleteras = on; break;
    }
}

const QList<ComprobantePdfCampoTexto> &comprobantePdfCamposTexto()
{
    using T = ComprobantePdfTextos;
    using K = ComprobantePdfTeclado;
    // Each row ties a JSON key to a member of ComprobantePdfTextos, so a new row is loaded, edited
    // and saved with no other change. The tieneDatos checks and the preview snapshot name their
    // members by hand and do need one. Keys must be unique, since texto() and setTexto() stop at
    // the first match. The labels run one behind the keys: "Teléfono 1" is stored as telefono_2
    // and "Teléfono 2" as telefono_3.
    static const QList<ComprobantePdfCampoTexto> list = {
        {Section::contacto, QStringLiteral("Teléfono 1"), QStringLiteral("telefono_2"), K::telefono,
         QStringLiteral("phone_outlined"), 1, &T::telefono2},
        {Section::contacto, QStringLiteral("Teléfono 2"), QStringLiteral("telefono_3"), K::telefono,
         QStringLiteral("phone_outlined"), 1, &T::telefono3},
        {Section::contacto, QStringLiteral("WhatsApp (solo número o texto corto)"), QStringLiteral("whatsapp"),
         K::texto, QStringLiteral("chat_outlined"), 1, &T::whatsapp},
        {Section::contacto, QStringLiteral("Email ventas"), QStringLiteral("email_ventas"), K::email,
         QStringLiteral("mark_email_read_outlined"), 1, &T::emailVentas},
        {Section::contacto, QStringLiteral("Email soporte"), QStringLiteral("email_soporte"), K::email,
         QStringLiteral("support_agent_outlined"), 1, &T::emailSoporte},
        {Section::contacto, QStringLiteral("Sitio web"), QStringLiteral("web"), K::url,
         QStringLiteral("language_outlined"), 1, &T::web},
        {Section::redes, QStringLiteral("Facebook"), QStringLiteral("facebook"), K::texto,
         QStringLiteral("facebook"), 1, &T::facebook},
        {Section::redes, QStringLiteral("Instagram"), QStringLiteral("instagram"), K::texto,
         QStringLiteral("camera_alt_outlined"), 1, &T::instagram},
        {Section::redes, QStringLiteral("Twitter / X"), QStringLiteral("twitter"), K::texto, QStringLiteral("tag"),
         1, &T::twitter},
        {Section::redes, QStringLiteral("LinkedIn"), QStringLiteral("linkedin"), K::texto,
         QStringLiteral("work_outline"), 1, &T::linkedin},
        {Section::redes, QStringLiteral("TikTok"), QStringLiteral("tiktok"), K::texto,
         QStringLiteral("music_note_outlined"), 1, &T::tiktok},
        {Section::textos, QStringLiteral("Personalizado"), QStringLiteral("mensaje_pdf"), K::texto,
         QStringLiteral("notes_outlined"), 2, &T::mensajePdf},
        {Section::textos, QStringLiteral("Términos y condiciones"), QStringLiteral("terminos_condiciones_pdf"),
         K::texto, QStringLiteral("article_outlined"), 3, &T::terminosCondicionesPdf},
        {Section::textos, QStringLiteral("Política de garantía"), QStringLiteral("politica_garantia"), K::texto,
         QStringLiteral("verified_user_outlined"), 3, &T::politicaGarantia},
    };
    return list;
}

// Keeps the order of the table, so moving a row there moves the field in this list too.
QList<ComprobantePdfCampoTexto> comprobantePdfCamposDe(ComprobantePdfSection editor)
{
    QList<ComprobantePdfCampoTexto> out;
    for (const ComprobantePdfCampoTexto &c : comprobantePdfCamposTexto())
        if (c.editor == editor)
            out.append(c);
    return out;
}

// --- Snapshot ----------------------------------------------------------------------

QList<CuentaBancaria> EmpresaComprobantePdfPreviewSnapshot::cuentasActivas() const
{
    QList<CuentaBancaria> out;
    for (const CuentaBancaria &c : cuentas)
        if (c.esActivo)
            out.append(c);
    return out;
}

// An account must pass three tests: the section flag is on, the account is active and its id is
// selected. With accounts 3 and 5 active, 7 inactive and {5, 7} selected, only 5 is returned. The
// order is that of cuentas, not of the selection.
QList<CuentaBancaria> EmpresaComprobantePdfPreviewSnapshot::cuentasParaPdf() const
{
    QList<CuentaBancaria> out;
    if (!flags.mostrarCuentas)
        return out;
    for (const CuentaBancaria &c : cuentasActivas())
        if (cuentasSeleccionadas.contains(c.idCuenta))
            out.append(c);
    return out;
}

// Inactive wallets need no test here because billeterasPdfDisponibles has already left them out;
// the flag and the selected key decide.
QList<ComprobantePdfBilleteraItem> EmpresaComprobantePdfPreviewSnapshot::billeterasParaPdf() const
{
    QList<ComprobantePdfBilleteraItem> out;
    if (!flags.mostrarBilleteras)
        return out;
    for (const ComprobantePdfBilleteraItem &b : billeterasDisponibles)
        if (billeterasSeleccionadas.contains(b.key))
            out.append(b);
    return out;
}

QString EmpresaComprobantePdfPreviewSnapshot::previewCacheKey() const
{
    // The parts have fixed positions, so an invoice in A4 starts with "01|a4|". A missing logo
    // counts as 0 bytes.
    const QStringList parts = {
        previewTipoCodigo(tipo),
        previewFormatoCodigo(formato),
        boolText(flags.mostrarLogo),
        boolText(flags.mostrarCuentas),
        boolText(flags.mostrarBilleteras),
        boolText(flags.mostrarRedes),
        boolText(flags.mostrarContactos),
        boolText(flags.mostrarTextos),
        ruc,
        razonSocial,
        nombreComercial,
        mensajePdf,
        QString::number(logoBytes ? logoBytes->size() : 0),
        QString::number(cuentasSeleccionadas.size()),
        QString::number(billeterasSeleccionadas.size()),
    };
    return parts.join(QLatin1Char('|'));
}

// --- Reading -------------------------------------------------------------------------

ComprobantePdfAjustesLeidos leerAjustesComprobantePdf(const QJsonObject &map)
{
    // Reads the map alone and checks nothing against the real accounts or wallets; that is left to
    // the reconciliation in the state.
    ComprobantePdfAjustesLeidos out;
    // Through the member pointer each key lands in its own field; an absent key leaves an empty
    // text, so nothing survives from an earlier read.
    for (const ComprobantePdfCampoTexto &c : comprobantePdfCamposTexto())
        out.textos.*(c.campo) = textoGuardado(map, c.key);

    const QJsonValue billeteras = map.value(kBilleterasDigitales);
    // From the saved wallets only the YAPE and PLIN numbers are taken, since registered wallets
    // come from their own list. Elements that are not objects are skipped, and a later entry of
    // the same type replaces an earlier one.
    if (billeteras.isArray()) {
        for (const QJsonValue &v : billeteras.toArray()) {
            if (!v.isObject())
                continue;
            const QJsonObject o = v.toObject();
            const QString tipo = json::text(o.value(QStringLiteral("tipo"))).toUpper();
            const QString numero = json::text(o.value(QStringLiteral("numero")));
            if (tipo == QLatin1String("YAPE"))
                out.yapeOculto = numero;
            else if (tipo == QLatin1String("PLIN"))
                out.plinOculto = numero;
        }
    }

    out.flags.mostrarCuentas = flagGuardado(map, QStringLiteral("mostrar_cuentas_en_pdf"), true);
    out.flags.mostrarBilleteras = flagGuardado(map, QStringLiteral("mostrar_billeteras_en_pdf"), true);
    // Networks are the one section hidden by default; with an empty map the other five flags start
    // on.
    out.flags.mostrarRedes = flagGuardado(map, QStringLiteral("mostrar_redes_sociales_en_pdf"), false);
    out.flags.mostrarTextos = flagGuardado(map, QStringLiteral("mostrar_pie_en_pdf"), true);
    out.flags.mostrarContactos = flagGuardado(map, QStringLiteral("mostrar_contactos_adicionales_en_pdf"), true);
    out.flags.mostrarLogo = flagGuardado(map, QStringLiteral("mostrar_logo_en_pdf"), true);

    const QJsonValue cuentas = map.value(kCuentasVisibles);
    if (cuentas.isArray()) {
        // Set even for an empty array: a saved empty list means that nothing was chosen, whereas a
        // missing list lets the reconciliation add the defaults.
        out.cuentasExplicitas = true;
        // Elements that are not numbers are skipped; this screen writes integers only.
        for (const QJsonValue &v : cuentas.toArray()) {
            const std::optional<double> n = json::number(v);
            if (!n || !std::isfinite(*n))
                continue;
            const double whole = std::trunc(*n);
            // Tested after truncation, so 0.5 becomes 0 and is dropped while 12.7 selects 12. The
            // upper bound keeps the cast to qint64 in range.
            if (whole > 0 && whole < 9.0e15)
                out.cuentasSeleccionadas.insert(qint64(whole));
        }
    }
    const QJsonValue keys = map.value(kBilleterasVisibles);
    if (keys.isArray()) {
        // As with the accounts, an empty array still counts as a choice and blocks the defaults.
        out.billeterasExplicitas = true;
        for (const QJsonValue &v : keys.toArray()) {
            const QString k = json::text(v).trimmed();
            if (!k.isEmpty())
                out.billeterasSeleccionadas.insert(k);
        }
    }
    return out;
}

// Looks the platform up by its trimmed lower-case code, so the codes in the table must be lower
// case to match. A blank platform gives "Billetera", and one that is not in the table, such as "
// abc ", gives "ABC".
QString etiquetaPlataformaBilletera(const QString &plataforma)
{
    const QString p = plataforma.trimmed();
    if (p.isEmpty())
        return QStringLiteral("Billetera");
    const QString code = p.toLower();
    for (const empresa_finanzas::PlataformaBilletera &item : empresa_finanzas::plataformasBilletera())
        if (item.codigo == code)
            return item.etiqueta;
    return p.toUpper();
}

// Lists first the registered wallets that are active and have a number, in their given order and
// with keys like "id:7", then the hidden Yape and Plin numbers under the fixed keys "YAPE" and
// "PLIN". These keys are what selections store, so changing their form would orphan saved choices.
QList<ComprobantePdfBilleteraItem> billeterasPdfDisponibles(const QList<BilleteraDigital> &billeteras,
                                                            const QString &yapeOculto, const QString &plinOculto)
{
    QList<ComprobantePdfBilleteraItem> out;
    QSet<QString> vistas;
    for (const BilleteraDigital &b : billeteras) {
        if (!b.esActivo)
            continue;
        const QString numero = b.alias.value_or(QString()).trimmed();
        if (numero.isEmpty())
            continue;
        // Noted only after the active and number checks, so a disabled or numberless Yape wallet
        // does not keep the hidden Yape number off the list.
        vistas.insert(b.plataforma.trimmed().toLower());
        QStringList partes;
        const QString banco = b.cuentaBanco.value_or(QString()).trimmed();
        if (!banco.isEmpty())
            partes.append(banco);
        const QString cuentaAlias = b.cuentaAlias.value_or(QString()).trimmed();
        if (!cuentaAlias.isEmpty())
            partes.append(QStringLiteral("Cuenta: ") + cuentaAlias);
        ComprobantePdfBilleteraItem item;
        item.key = QStringLiteral("id:") + QString::number(b.idBilletera);
        item.label = etiquetaPlataformaBilletera(b.plataforma);
        item.numero = numero;
        // The detail stays unset when there is neither a bank nor an account alias; with both it
        // reads like "Banco · Cuenta: alias".
        if (!partes.isEmpty())
            item.detalle = partes.join(QStringLiteral(" · "));
        out.append(item);
    }
    const QString yape = yapeOculto.trimmed();
    // A registered Yape wallet is saved with the type YAPE, and the next read takes it for a
    // hidden number. This test keeps it from being listed twice.
    if (!yape.isEmpty() && !vistas.contains(QStringLiteral("yape")))
        out.append({QStringLiteral("YAPE"), QStringLiteral("Yape"), yape, std::nullopt});
    const QString plin = plinOculto.trimmed();
    if (!plin.isEmpty() && !vistas.contains(QStringLiteral("plin")))
        out.append({QStringLiteral("PLIN"), QStringLiteral("Plin"), plin, std::nullopt});
    return out;
}

// The accounts shown when nobody has chosen: active ones with a positive id, without the
// detracciones and petty cash accounts. Those two stay selectable by hand, since idsValidas does
// not exclude them.
QSet<qint64> idsCuentasMediosPagoPorDefecto(const QList<CuentaBancaria> &cuentas)
{
    QSet<qint64> ids;
    for (const CuentaBancaria &c : cuentas)
        if (c.esActivo && c.idCuenta > 0 && !empresa_finanzas::esCuentaDetraccionesEmpresa(c)
            && !empresa_finanzas::esCajaChicaEmpresa(c))
            ids.insert(c.idCuenta);
    return ids;
}

QString serieParaPreview(EmpresaComprobantePreviewTipo tipo, const ComprobantePdfIdentidad &identidad)
{
    QString campo;
    switch (tipo) {
    case Tipo::factura: campo = identidad.serieFactura; break;
    case Tipo::boleta: campo = identidad.serieBoleta; break;
    case Tipo::notaCredito: campo = identidad.serieNotaCredito; break;
    case Tipo::notaDebito: campo = identidad.serieNotaDebito; break;
    }
    // The field may hold several series and the preview uses the first. first() must not run on an
    // empty list, so this relies on parseSeriesField giving no value, rather than an empty list,
    // when it finds none.
    const std::optional<QStringList> series = empresa_fiscal::parseSeriesField(campo);
    if (!series)
        return previewTipoSerieDefecto(tipo);
    return series->first();
}

// Blank parts are left out before joining, so no separator is left hanging. Domicile "D", district
// "A" and province "B" give "D, A B"; without the domicile the result is "A B".
QString direccionParaPreview(const ComprobantePdfIdentidad &identidad)
{
    QStringList partes;
    const QString domicilio = identidad.domicilioFiscal.trimmed();
    if (!domicilio.isEmpty())
        partes.append(domicilio);
    if (identidad.ubicacionFiscal) {
        QStringList lugar;
        for (const QString &t : {identidad.ubicacionFiscal->distrito, identidad.ubicacionFiscal->provincia})
            if (!t.trimmed().isEmpty())
                lugar.append(t.trimmed());
        const QString linea = lugar.join(QLatin1Char(' '));
        if (!linea.isEmpty())
            partes.append(linea);
    }
    return partes.join(QStringLiteral(", "));
}

// --- State -----------------------------------------------------------------------------

EmpresaComprobantePdfState::EmpresaComprobantePdfState(QObject *parent) : QObject(parent) {}

QString EmpresaComprobantePdfState::mensajeGuardado()
{
    return QStringLiteral("Datos avanzados guardados (se sincronizan con facturación si está activa)");
}

QString EmpresaComprobantePdfState::avisoSinCuentas()
{
    return QStringLiteral("Primero registra cuentas bancarias en Finanzas.");
}

QString EmpresaComprobantePdfState::avisoSinLogo()
{
    return QStringLiteral("Sube un logo antes de mostrarlo en el PDF.");
}

// The flag says that there is something unsaved; the counter lets guardarFiscalAvanzado notice
// edits made while it waits. It emits nothing, so the caller has to emit changed().
void EmpresaComprobantePdfState::marcarCambio()
{
    m_cambios = true;
    ++m_edicion;
}

// The identity is not an edit of these settings, so nothing is marked unsaved. Set it before
// applyFiscalAvanzadoFromDatos: its phone and email count as contact data there, and without them
// the contacts flag may be turned off.
void EmpresaComprobantePdfState::setIdentidad(const ComprobantePdfIdentidad &identidad)
{
    m_identidad = identidad;
    emit changed();
}

// Returns true when the values read replace those on screen, and false when unsaved edits were
// kept. With forzar the edits are discarded.
bool EmpresaComprobantePdfState::applyFiscalAvanzadoFromDatos(const EmpresaDatos &datos, bool forzar)
{
    // Replaced even when the edits stay, so that the next save carries the newest values of the
    // keys this class does not write.
    m_mapaGuardado = datos.fiscalLaravelAvanzado;
    if (m_cambios && !forzar) {
        // The edits on screen stay; the map just read is what the next save merges into.
        emit changed();
        return false;
    }
    const ComprobantePdfAjustesLeidos leidos = leerAjustesComprobantePdf(datos.fiscalLaravelAvanzado);
    m_textos = leidos.textos;
    m_yape = leidos.yapeOculto;
    m_plin = leidos.plinOculto;
    m_flags = leidos.flags;
    m_cuentas = leidos.cuentasSeleccionadas;
    m_cuentasExplicitas = leidos.cuentasExplicitas;
    m_billeteras = leidos.billeterasSeleccionadas;
    m_billeterasExplicitas = leidos.billeterasExplicitas;
    // The flags turned off below for lack of data do not count as edits, so a fresh read leaves
    // nothing marked unsaved.
    m_cambios = false;
    m_ajustesLeidos = true;
    // Every read brings new selections and flags, so all three must be checked again, even against
    // lists that were loaded long ago.
    m_pendienteCuentas = true;
    m_pendienteBilleteras = true;
    m_pendienteLogo = true;
    // Contacts, networks and texts depend only on what was just read.
    if (!tieneDatosRedes())
        m_flags.mostrarRedes = false;
    if (!tieneDatosTextos())
        m_flags.mostrarTextos = false;
    if (!tieneDatosContactos())
        m_flags.mostrarContactos = false;
    // Covers the lists and the logo that arrived before the settings; the rest is checked when its
    // own setter runs.
    aplicarPendientes();
    emit changed();
    return true;
}

// Each check runs once per read of the settings, as soon as its list or logo is there too.
// Checking sooner would compare the selection with an empty list and wipe it. Flags are only
// turned off here.
void EmpresaComprobantePdfState::aplicarPendientes()
{
    if (!m_ajustesLeidos)
        return;
    if (m_pendienteCuentas && m_cuentasCargadas) {
        m_pendienteCuentas = false;
        // Reconciling comes first because the test below looks at the selection it leaves,
        // defaults included.
        reconciliarCuentasVisiblesEnPdf();
        if (!tieneDatosCuentas() || !algunaCuentaActivaElegida())
            m_flags.mostrarCuentas = false;
    }
    if (m_pendienteBilleteras && m_billeterasCargadas) {
        m_pendienteBilleteras = false;
        // Same order as for the accounts: the selection is settled before it decides the flag.
        reconciliarBilleterasVisiblesEnPdf();
        if (!tieneDatosBilleteras() || !algunaBilleteraDisponibleElegida())
            m_flags.mostrarBilleteras = false;
    }
    if (m_pendienteLogo && m_logoCargado) {
        m_pendienteLogo = false;
        if (!m_hasLogo)
            m_flags.mostrarLogo = false;
    }
}

void EmpresaComprobantePdfState::setCuentasEmpresa(const QList<CuentaBancaria> &cuentas)
{
    m_cuentasEmpresa = cuentas;
    m_cuentasCargadas = true;
    // Before the settings are read the list is only stored, and applyFiscalAvanzadoFromDatos picks
    // it up. The first list after a read settles the pending check; later ones only bring the
    // selection into line.
    if (m_ajustesLeidos) {
        if (m_pendienteCuentas)
            aplicarPendientes();
        else
            reconciliarCuentasVisiblesEnPdf();
    }
    emit changed();
}

void EmpresaComprobantePdfState::setBilleterasDigitales(const QList<BilleteraDigital> &billeteras)
{
    m_billeterasDigitales = billeteras;
    m_billeterasCargadas = true;
    // Follows the same two paths as setCuentasEmpresa. The reconciliation also sees the hidden
    // Yape and Plin numbers, so their keys survive a list that lacks them.
    if (m_ajustesLeidos) {
        if (m_pendienteBilleteras)
            aplicarPendientes();
        else
            reconciliarBilleterasVisiblesEnPdf();
    }
    emit changed();
}

void EmpresaComprobantePdfState::setLogoLoading(bool on)
{
    m_logoLoading = on;
    emit changed();
}

void EmpresaComprobantePdfState::setLogoLeido(bool tieneLogo, const std::optional<QByteArray> &bytes)
{
    // Both the service's word and actual bytes are needed; a logo announced without content counts
    // as none.
    m_hasLogo = tieneLogo && bytes && !bytes->isEmpty();
    m_logoBytes = bytes;
    m_logoLoading = false;
    m_logoCargado = true;
    aplicarPendientes();
    emit changed();
}

void EmpresaComprobantePdfState::setLogoFallido()
{
    // A failed read is no proof that there is no logo: the flag is left for a later read.
    m_hasLogo = false;
    m_logoBytes.reset();
    m_logoLoading = false;
    emit changed();
}

void EmpresaComprobantePdfState::setLogoUploading(bool on)
{
    m_logoUploading = on;
    emit changed();
}

void EmpresaComprobantePdfState::logoSubido(const QByteArray &bytes)
{
    m_logoUploading = false;
    m_hasLogo = true;
    m_logoBytes = bytes;
    m_logoCargado = true;
    // The bytes just uploaded settle the question, so a check still waiting from the last settings
    // read must not turn the flag off.
    m_pendienteLogo = false;
    // Tested before the flag is set below: uploading marks an edit only if it turns the logo on,
    // since the flag is what the settings save.
    if (!m_flags.mostrarLogo)
        marcarCambio();
    m_flags.mostrarLogo = true;
    emit changed();
}

// An unknown key gives an empty text, the same answer as for an empty field.
QString EmpresaComprobantePdfState::texto(const QString &key) const
{
    for (const ComprobantePdfCampoTexto &c : comprobantePdfCamposTexto())
        if (c.key == key)
            return m_textos.*(c.campo);
    return QString();
}

void EmpresaComprobantePdfState::setTexto(const QString &key, const QString &value)
{
    for (const ComprobantePdfCampoTexto &c : comprobantePdfCamposTexto()) {
        if (c.key != key)
            continue;
        // An equal value marks no edit and emits nothing, so a field that writes its own text back
        // on changed() cannot start a loop.
        if (m_textos.*(c.campo) == value)
            return;
        m_textos.*(c.campo) = value;
        marcarCambio();
        emit changed();
        return;
    }
}

void EmpresaComprobantePdfState::setOpenSection(std::optional<ComprobantePdfSection> section)
{
    // The open section, like the preview type and format, is view state: it is not saved and marks
    // no edit.
    m_openSection = section;
    emit changed();
}

void EmpresaComprobantePdfState::setPreviewTipo(EmpresaComprobantePreviewTipo tipo)
{
    m_tipo = tipo;
    emit changed();
}

void EmpresaComprobantePdfState::setPreviewFormato(EmpresaComprobantePreviewFormato formato)
{
    m_formato = formato;
    emit changed();
}

// --- Rules ---------------------------------------------------------------------------

bool EmpresaComprobantePdfState::tieneDatosContactos() const
{
    // The company's own phone and email count too, so the section can have data with all the extra
    // fields empty. Texts of blanks alone do not count.
    const QStringList textos = {m_identidad.telefonoContacto, m_identidad.emailContacto, m_textos.telefono2,
                                m_textos.telefono3,          m_textos.whatsapp,         m_textos.emailVentas,
                                m_textos.emailSoporte,       m_textos.web};
    return std::any_of(textos.begin(), textos.end(), [](const QString &t) { return !t.trimmed().isEmpty(); });
}

bool EmpresaComprobantePdfState::tieneDatosRedes() const
{
    const QStringList textos = {m_textos.facebook, m_textos.instagram, m_textos.twitter, m_textos.linkedin,
                                m_textos.tiktok};
    return std::any_of(textos.begin(), textos.end(), [](const QString &t) { return !t.trimmed().isEmpty(); });
}

bool EmpresaComprobantePdfState::tieneDatosTextos() const
{
    // Any one of the three texts is enough to keep the section.
    const QStringList textos = {m_textos.mensajePdf, m_textos.terminosCondicionesPdf, m_textos.politicaGarantia};
    return std::any_of(textos.begin(), textos.end(), [](const QString &t) { return !t.trimmed().isEmpty(); });
}

bool EmpresaComprobantePdfState::tieneDatosCuentas() const
{
    for (const CuentaBancaria &c : m_cuentasEmpresa)
        if (c.esActivo)
            return true;
    // With no active account in the list, a non-empty cuentas_bancarias in the saved map still
    // counts as data. That is why callers that need something to print also ask
    // algunaCuentaActivaElegida.
    const QJsonValue guardadas = m_mapaGuardado.value(QStringLiteral("cuentas_bancarias"));
    return guardadas.isArray() && !guardadas.toArray().isEmpty();
}

bool EmpresaComprobantePdfState::tieneDatosBilleteras() const
{
    return !billeterasPdfDisponibles().isEmpty();
}

// Looks only at the loaded accounts, unlike tieneDatosCuentas, and ignores selected ids whose
// account is inactive.
bool EmpresaComprobantePdfState::algunaCuentaActivaElegida() const
{
    for (const CuentaBancaria &c : m_cuentasEmpresa)
        if (c.esActivo && m_cuentas.contains(c.idCuenta))
            return true;
    return false;
}

// The available list is rebuilt on each call, so a selected key whose wallet has gone does not
// count.
bool EmpresaComprobantePdfState::algunaBilleteraDisponibleElegida() const
{
    for (const ComprobantePdfBilleteraItem &b : billeterasPdfDisponibles())
        if (m_billeteras.contains(b.key))
            return true;
    return false;
}

bool EmpresaComprobantePdfState::tieneDatosParaSeccionPdf(ComprobantePdfSection section) const
{
    switch (section) {
    case Section::contacto: return tieneDatosContactos();
    case Section::redes: return tieneDatosRedes();
    // Texts answer true even when empty, while seccionActivaEnPdf asks for real content.
    case Section::textos: return true;
    case Section::logo: return m_hasLogo;
    case Section::cuentas: return tieneDatosCuentas();
    case Section::billeteras: return tieneDatosBilleteras();
    }
    return false;
}

// Says whether a section counts as shown, which asks for the flag and, except for networks, for
// something to print. For accounts that means a selected active account, because the saved map
// alone can make tieneDatosCuentas true.
bool EmpresaComprobantePdfState::seccionActivaEnPdf(ComprobantePdfSection section) const
{
    switch (section) {
    case Section::contacto: return m_flags.mostrarContactos && tieneDatosContactos();
    case Section::redes: return m_flags.mostrarRedes;
    case Section::textos: return m_flags.mostrarTextos && tieneDatosTextos();
    case Section::logo: return m_flags.mostrarLogo && m_hasLogo;
    case Section::cuentas: {
        if (!m_flags.mostrarCuentas)
            return false;
        for (const CuentaBancaria &c : m_cuentasEmpresa)
            if (c.esActivo && m_cuentas.contains(c.idCuenta))
                return true;
        return false;
    }
    case Section::billeteras: return m_flags.mostrarBilleteras && algunaBilleteraDisponibleElegida();
    }
    return false;
}

// Fills an empty selection only, so an existing choice is never widened. When no account qualifies
// as a default, the selection stays empty and the flag keeps its value.
void EmpresaComprobantePdfState::ensureCuentasVisiblesPorDefectoSiVacio()
{
    if (!m_cuentas.isEmpty())
        return;
    m_cuentas.unite(idsCuentasMediosPagoPorDefecto());
    if (!m_cuentas.isEmpty())
        m_flags.mostrarCuentas = true;
}

// Wallets have no excluded kinds: every available one is selected, and if there is none the flag
// is left alone.
void EmpresaComprobantePdfState::ensureBilleterasVisiblesPorDefectoSiVacio()
{
    if (!m_billeteras.isEmpty())
        return;
    m_billeteras.unite(keysDe(billeterasPdfDisponibles()));
    if (!m_billeteras.isEmpty())
        m_flags.mostrarBilleteras = true;
}

// Turning a section off keeps its selection, so turning it on again brings back the same accounts
// or wallets. Turning it on with nothing selected takes the defaults.
void EmpresaComprobantePdfState::setVisibilidadSeccionPdf(ComprobantePdfSection section, bool on)
{
    // The comparison has to come before set(), or no change would ever be seen.
    if (m_flags.flag(section) != on)
        marcarCambio();
    m_flags.set(section, on);
    if (on && section == Section::cuentas)
        ensureCuentasVisiblesPorDefectoSiVacio();
    if (on && section == Section::billeteras)
        ensureBilleterasVisiblesPorDefectoSiVacio();
    emit changed();
}

// A tap on a shown section opens it, and a second tap while it is open closes and hides it. A tap
// on a hidden section opens it and turns it on. The result is a notice for the user, or no value
// when there is nothing to say.
std::optional<QString> EmpresaComprobantePdfState::onComprobantePdfSectionTap(ComprobantePdfSection section)
{
    const bool shown = seccionActivaEnPdf(section);
    if (shown && m_openSection == section) {
        // Cleared first, so that the changed() sent by setVisibilidadSeccionPdf already reports
        // the section as both closed and hidden.
        m_openSection.reset();
        setVisibilidadSeccionPdf(section, false);
        return std::nullopt;
    }
    if (shown) {
        setOpenSection(section);
        return std::nullopt;
    }
    // Accounts and logo without data are opened but not turned on, and the notice says what is
    // needed first. The other sections go on and are turned on even when empty.
    if ((section == Section::cuentas || section == Section::logo) && !tieneDatosParaSeccionPdf(section)) {
        setOpenSection(section);
        return section == Section::cuentas ? avisoSinCuentas() : avisoSinLogo();
    }
    if (section == Section::cuentas)
        ensureCuentasVisiblesPorDefectoSiVacio();
    if (section == Section::billeteras)
        ensureBilleterasVisiblesPorDefectoSiVacio();
    // Assigned directly instead of through setOpenSection, so listeners get one notification with
    // the section open and on.
    m_openSection = section;
    setVisibilidadSeccionPdf(section, true);
    return std::nullopt;
}

// Selecting an account also turns its section on, and removing the last valid one turns it off.
// With 3 and 5 valid and {3} selected, removing 3 leaves nothing to show and the flag goes off.
void EmpresaComprobantePdfState::toggleCuentaVisibleEnPdf(qint64 idCuenta, bool on)
{
    if (on) {
        m_cuentas.insert(idCuenta);
        m_flags.mostrarCuentas = true;
    } else {
        m_cuentas.remove(idCuenta);
        // Compared with the valid ids rather than tested for emptiness, so a leftover id of an
        // inactive account does not hold the section on.
        if (!m_cuentas.intersects(idsValidas(m_cuentasEmpresa)))
            m_flags.mostrarCuentas = false;
    }
    // From here on the selection is the user's, so a later reconciliation will not put back the
    // defaults that were taken out.
    m_cuentasExplicitas = true;
    marcarCambio();
    emit changed();
}

void EmpresaComprobantePdfState::toggleBilleteraVisibleEnPdf(const QString &key, bool on)
{
    if (on) {
        m_billeteras.insert(key);
        m_flags.mostrarBilleteras = true;
    } else {
        m_billeteras.remove(key);
        // Only keys that are still available hold the section on, as with the accounts.
        if (!m_billeteras.intersects(keysDe(billeterasPdfDisponibles())))
            m_flags.mostrarBilleteras = false;
    }
    // Without this mark the next wallet list would select every available wallet again.
    m_billeterasExplicitas = true;
    marcarCambio();
    emit changed();
}

// Brings the selection into line with the loaded accounts. With 3 and 5 valid, a saved choice of
// {3, 9} becomes {3}; if no choice was saved, the default accounts are added as well. It marks no
// edit, and it can turn the flag off but never on.
void EmpresaComprobantePdfState::reconciliarCuentasVisiblesEnPdf()
{
    const QSet<qint64> validas = idsValidas(m_cuentasEmpresa);
    m_cuentas.intersect(validas);
    if (!m_cuentasExplicitas && !validas.isEmpty())
        m_cuentas.unite(idsCuentasMediosPagoPorDefecto());
    // Covers an explicit choice whose accounts have all gone: the defaults do not replace it, the
    // section is hidden instead.
    if (m_cuentas.isEmpty())
        m_flags.mostrarCuentas = false;
}

// Works as for the accounts, except that without an explicit choice every available wallet is
// selected, hidden Yape and Plin included.
void EmpresaComprobantePdfState::reconciliarBilleterasVisiblesEnPdf()
{
    const QSet<QString> disponibles = keysDe(billeterasPdfDisponibles());
    m_billeteras.intersect(disponibles);
    if (!m_billeterasExplicitas && !disponibles.isEmpty())
        m_billeteras.unite(disponibles);
    if (m_billeteras.isEmpty())
        m_flags.mostrarBilleteras = false;
}

// Last check before a save, so that a section known to have nothing to show is not stored as on.
// It is needed because editing a text does not touch the flags: clearing the only network link
// leaves its flag on until this runs.
void EmpresaComprobantePdfState::ajustarTogglesAvanzadosPorDatos()
{
    // A list or a logo that never loaded proves nothing: its flag is left as it is.
    if (m_cuentasCargadas && (!tieneDatosCuentas() || !algunaCuentaActivaElegida()))
        m_flags.mostrarCuentas = false;
    if (m_billeterasCargadas && (!tieneDatosBilleteras() || !algunaBilleteraDisponibleElegida()))
        m_flags.mostrarBilleteras = false;
    if (!tieneDatosRedes())
        m_flags.mostrarRedes = false;
    if (!tieneDatosTextos())
        m_flags.mostrarTextos = false;
    if (!tieneDatosContactos())
        m_flags.mostrarContactos = false;
    // Needs a logo read or upload that has finished at some point; until then the saved flag is
    // kept.
    if (m_logoCargado && !m_hasLogo)
        m_flags.mostrarLogo = false;
}

QList<ComprobantePdfBilleteraItem> EmpresaComprobantePdfState::billeterasPdfDisponibles() const
{
    // The leading :: is needed, as the member of the same name hides the free function here.
    return ::billeterasPdfDisponibles(m_billeterasDigitales, m_yape, m_plin);
}

QSet<qint64> EmpresaComprobantePdfState::idsCuentasMediosPagoPorDefecto() const
{
    return ::idsCuentasMediosPagoPorDefecto(m_cuentasEmpresa);
}

// --- Saving ------------------------------------------------------------------------------

OrderedJsonArray EmpresaComprobantePdfState::billeterasDigitalesParaGuardar() const
{
    // Goes through the available wallets rather than the selected keys, so a selected key with no
    // wallet behind it is not written.
    OrderedJsonArray out;
    for (const ComprobantePdfBilleteraItem &item : billeterasPdfDisponibles()) {
        if (!m_billeteras.contains(item.key))
            continue;
        const std::optional<qint64> id = idDeKey(item.key);
        // Right as it stands for the hidden wallets, whose key is the type. For an "id:7" key it
        // is replaced below by the platform of wallet 7, with each whitespace character made an
        // underscore: "mi banco" gives "MI_BANCO".
        QString tipo = item.key.toUpper();
        if (id) {
            for (const BilleteraDigital &b : m_billeterasDigitales) {
                if (b.idBilletera == *id) {
                    tipo = b.plataforma.trimmed().toUpper();
                    tipo.replace(QRegularExpression(QStringLiteral("\\s")), QStringLiteral("_"));
                    break;
                }
            }
        }
        OrderedJsonObject o;
        o.insert(QStringLiteral("tipo"), tipo);
        o.insert(QStringLiteral("numero"), item.numero);
        o.insert(QStringLiteral("activo"), true);
        // Only registered wallets carry an id; the hidden numbers are written without the field.
        // Both branches are wrapped because the conditional needs one common type.
        if (item.key.startsWith(QLatin1String("id:")))
            o.insert(QStringLiteral("id_billetera"), id ? OrderedJsonValue(*id) : OrderedJsonValue(nullptr));
        out.append(o);
    }
    return out;
}

OrderedJsonObject EmpresaComprobantePdfState::fiscalAvanzadoParaGuardar() const
{
    OrderedJsonObject map;
    // Records the keys written from the current state, so that the copy of the old map at the end
    // cannot overwrite them.
    QSet<QString> escritas;
    for (const ComprobantePdfCampoTexto &c : comprobantePdfCamposTexto()) {
        // Trimmed only on the way out; the text in memory stays as typed, so a save does not move
        // what is being edited.
        map.insert(c.key, (m_textos.*(c.campo)).trimmed());
        escritas.insert(c.key);
    }
    // Must follow the order of clavesFlags(), because the loop below matches the two by index.
    const QList<bool> flags = {m_flags.mostrarCuentas, m_flags.mostrarBilleteras, m_flags.mostrarRedes,
                               m_flags.mostrarTextos,  m_flags.mostrarContactos,  m_flags.mostrarLogo};
    for (int i = 0; i < clavesFlags().size(); ++i) {
        map.insert(clavesFlags().at(i), flags.at(i));
        escritas.insert(clavesFlags().at(i));
    }
    QList<qint64> ids(m_cuentas.begin(), m_cuentas.end());
    // A QSet has no stable order, so sorting makes the same selection give the same JSON on each
    // save.
    std::sort(ids.begin(), ids.end());
    OrderedJsonArray cuentas;
    for (qint64 id : ids)
        cuentas.append(id);
    map.insert(kCuentasVisibles, cuentas);
    QStringList keys(m_billeteras.begin(), m_billeteras.end());
    // Compares by character code and not by locale, so the order does not depend on the user's
    // settings.
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    OrderedJsonArray billeteras;
    for (const QString &k : keys)
        billeteras.append(k);
    map.insert(kBilleterasVisibles, billeteras);
    map.insert(kBilleterasDigitales, billeterasDigitalesParaGuardar());
    escritas << kCuentasVisibles << kBilleterasVisibles << kBilleterasDigitales;
    // Everything else the service keeps in the map goes back as it was read.
    for (auto it = m_mapaGuardado.begin(); it != m_mapaGuardado.end(); ++it)
        if (!escritas.contains(it.key()))
            map.insert(it.key(), QJsonValue(it.value()));
    return map;
}

// Sends the settings and reports the outcome. The repository is held by reference across the wait,
// so it must outlive the task. This object may be destroyed meanwhile, which the guard detects.
QCoro::Task<OperationOutcome<void>> EmpresaComprobantePdfState::guardarFiscalAvanzado(EmpresaRepository &repository)
{
    const AliveGuard alive(this);
    m_saving = true;
    // Must run before the map is built below, because the map takes the flags as they are at that
    // moment.
    ajustarTogglesAvanzadosPorDatos();
    emit changed();
    // Taken before the wait: if the save starts at edit 4 and typing raises the counter to 5, the
    // end of the save sees the difference and keeps the unsaved mark.
    const quint64 edicion = m_edicion;
    EmpresaApi::DatosCambios cambios;
    cambios.incluirUbicacion = false;
    cambios.fiscalLaravelAvanzadoOrdenado = fiscalAvanzadoParaGuardar();
    // Kept in a named local because a coroutine lambda reads its captures from the closure, which
    // has to live until the wait ends. The changes are captured by value, so later edits do not
    // alter what is being sent.
    const std::function<QCoro::Task<void>()> guardar = [&repository, cambios]() -> QCoro::Task<void> {
        co_await repository.putDatos(cambios);
    };
    // The mark comes down with the saved state, in one notification.
    const OperationOptions options{.words = operationFriendlyText};
    const OperationOutcome<void> outcome = co_await runOperation<void>(alive, options, guardar);
    // Once the object is gone no member may be touched; the outcome is a local of the coroutine
    // and can still be returned.
    if (!alive)
        co_return outcome;
    // Lowered after a failure too. In that case m_cambios stays set, so the edits are still known
    // to be unsaved.
    m_saving = false;
    // Edits typed while the save ran are still unsaved.
    if (outcome.done() && edicion == m_edicion)
        m_cambios = false;
    emit changed();
    co_return outcome;
}

// Copies all that the preview needs, so later edits do not change a snapshot already handed out.
// Texts are trimmed as they are for saving.
EmpresaComprobantePdfPreviewSnapshot EmpresaComprobantePdfState::comprobantePdfPreviewSnapshot() const
{
    EmpresaComprobantePdfPreviewSnapshot s;
    s.tipo = m_tipo;
    s.formato = m_formato;
    s.ruc = m_identidad.ruc.trimmed();
    s.razonSocial = m_identidad.razonSocial.trimmed();
    s.nombreComercial = m_identidad.nombreComercial.trimmed();
    s.direccion = direccionParaPreview(m_identidad);
    s.telefono = m_identidad.telefonoContacto.trimmed();
    s.email = m_identidad.emailContacto.trimmed();
    // Depends on the type being previewed, so changing the type calls for a new snapshot.
    s.serie = serieParaPreview(m_tipo, m_identidad);
    s.mensajePdf = m_textos.mensajePdf.trimmed();
    s.terminosCondicionesPdf = m_textos.terminosCondicionesPdf.trimmed();
    s.politicaGarantia = m_textos.politicaGarantia.trimmed();
    s.flags = m_flags;
    // The whole account list is passed with the selection and the flags; cuentasParaPdf does the
    // filtering.
    s.cuentas = m_cuentasEmpresa;
    s.cuentasSeleccionadas = m_cuentas;
    s.billeterasDisponibles = billeterasPdfDisponibles();
    s.billeterasSeleccionadas = m_billeteras;
    s.telefono2 = m_textos.telefono2.trimmed();
    s.telefono3 = m_textos.telefono3.trimmed();
    s.whatsapp = m_textos.whatsapp.trimmed();
    s.web = m_textos.web.trimmed();
    s.emailVentas = m_textos.emailVentas.trimmed();
    s.emailSoporte = m_textos.emailSoporte.trimmed();
    s.facebook = m_textos.facebook.trimmed();
    s.instagram = m_textos.instagram.trimmed();
    s.twitter = m_textos.twitter.trimmed();
    s.linkedin = m_textos.linkedin.trimmed();
    s.tiktok = m_textos.tiktok.trimmed();
    s.logoBytes = m_logoBytes;
    return s;
}
