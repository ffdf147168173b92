/*
 * Reads quote records from JSON into typed values and derives the texts, amounts and state choices
 * shown for them. The cotizacion_lectura helpers convert loosely typed values, CotPrimeros
 * resolves alternative key names, and the fromJson methods build on both.
 * CotizacionDocumento::fromJson first runs CotizacionResumen::leer for the fields it shares with a
 * list row, then adds contact, lines and notes. The display methods work from the stored fields,
 * so a record has to be read or filled before they are called. Unusable numbers and dates fall
 * back to a default or to no value, whereas an esta_vigente of the wrong type throws.
 */
#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"

#include <QHash>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace cotizacion_lectura {

std::optional<QString> texto(const QJsonValue &v)
{
    return json::optText(v);
}

// Stops at the first key that is present and not null. An empty string or a zero counts as found,
// so {"numero_completo": "", "numero": "X"} yields the empty string and not "X".
QJsonValue primero(const QJsonObject &m, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = m.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull())
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Numbers are truncated toward zero, so 7.9 gives 7 and -7.9 gives -7. Text must be a whole
// base-10 integer once trimmed: " 15 " gives 15, but "15.0" gives no value.
std::optional<qint64> entero(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = std::trunc(v.toDouble());
        // The limit lies just under 2^53, about 9.007e15, up to which a double holds every integer
        // exactly. It also keeps the cast to qint64 within range, since casting an out-of-range
        // double is undefined.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e15)
            return std::nullopt;
        return qint64(d);
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok, 10);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<double> dobleONulo(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = json::text(v).trimmed().toDouble(&ok);
    // Text such as "inf" or "nan" parses successfully, so finiteness has to be tested apart from
    // ok.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// A present zero is kept as zero; the fallback stands in only when no finite number can be read.
Decimal montoO(const QJsonValue &v, Decimal fallback)
{
    const std::optional<double> d = dobleONulo(v);
    if (!d || !std::isfinite(*d))
        return fallback;
    return Decimal::fromDouble(*d);
}

// Cuts an ISO timestamp down to its date: "2024-05-03T10:20:00" becomes "2024-05-03". Nothing is
// validated, so callers that need a real date pass the result to fechaIso().
QString fechaCorta(const QJsonValue &v)
{
    return json::text(v).left(10);
}

// Rearranges by position, so "2024-05-03" becomes "03/05/2024". Only the length is tested; text of
// another length comes back as it was cut.
QString fmtIsoFechaLista(const QString &iso)
{
    const QString f = fechaCorta(QJsonValue(iso));
    if (f.size() != 10)
        return f;
    return f.mid(8, 2) + QLatin1Char('/') + f.mid(5, 2) + QLatin1Char('/') + f.left(4);
}

// The pattern fixes the shape and QDate then rejects impossible days such as 2024-02-30. A text
// with a time part does not match, so timestamps go through fechaCorta() first.
std::optional<QDate> fechaIso(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

} // namespace cotizacion_lectura

namespace {

namespace cl = cotizacion_lectura;

// primero() for several key lists of one record kind, in one pass over the
// object: a list row holds a few of the many keys read, and looking each one
// up was most of the cost of a long list.
class CotPrimeros
{
public:
    // Each entry: a key, then those read in turn while it is absent or null.
    using Claves = std::array<const char *, 3>;

    // Indexes every key by its list and its rank within that list. A key may belong to one list
    // only, because a second insert would replace the first entry and leave the earlier list
    // without it.
    explicit CotPrimeros(const std::vector<Claves> &listas)
        : m_listas(int(listas.size()))
    {
        for (int campo = 0; campo < m_listas; ++campo) {
            for (int orden = 0; orden < 3; ++orden) {
                // Lists with fewer than three keys are padded with null pointers by aggregate
                // initialization, and those slots are skipped.
                if (const char *clave = listas[std::size_t(campo)][std::size_t(orden)])
                    m_claves.insert(QString::fromLatin1(clave), {campo, orden});
            }
        }
    }

    // Entry i is primero(m, the i-th list).
    QVarLengthArray<QJsonValue, 24> leer(const QJsonObject &m) const
    {
        QVarLengthArray<QJsonValue, 24> valores(m_listas, QJsonValue(QJsonValue::Undefined));
        // The largest int marks a list with nothing found yet, so any real rank, 0 to 2, beats it.
        QVarLengthArray<int, 24> orden(m_listas, std::numeric_limits<int>::max());
        for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
            const auto clave = m_claves.constFind(it.key());
            // The object is walked in its own key order, so rank decides and not arrival. If
            // "fechaEmision" (rank 1) is met first, a later "fecha_emision" (rank 0) replaces it;
            // in the opposite order the alias is ignored.
            if (clave == m_claves.constEnd() || clave->second >= orden[clave->first])
                continue;
            QJsonValue v = it.value();
            // Leaving before the rank is recorded lets an alias still win when the preferred key
            // is null.
            if (v.isUndefined() || v.isNull())
                continue;
            valores[clave->first] = std::move(v);
            orden[clave->first] = clave->second;
        }
        return valores;
    }

private:
    // Number of key lists, and so the length of what leer() returns.
    int m_listas;
    // Maps a key to its list index and its rank in that list, lower ranks winning.
    QHash<QString, std::pair<int, int>> m_claves;
};

std::optional<QString> cotTextoDe(const QJsonObject &m, std::initializer_list<const char *> keys)
{
    return cl::texto(cl::primero(m, keys));
}

QString cotTextoOVacio(const QJsonObject &m, std::initializer_list<const char *> keys)
{
    return cl::texto(cl::primero(m, keys)).value_or(QString());
}

bool cotFlag(const QJsonObject &m, const char *key)
{
    return json::isTrue(m.value(QLatin1String(key)));
}

// Text made only of spaces counts as blank, just like an unset value.
bool cotBlanco(const std::optional<QString> &s)
{
    return !s || s->trimmed().isEmpty();
}

// Normalizes a state so that " Vigente " and "vigente" compare equal. The state functions below
// compare against lowercase literals and depend on this step.
QString cotCodigo(const QString &estado)
{
    return estado.trimmed().toLower();
}

// States that can be offered as the target of a change, in the order they are offered.
const QStringList &cotDestinos()
{
    static const QStringList all{QStringLiteral("vigente"), QStringLiteral("aceptada"), QStringLiteral("rechazada"),
                                 QStringLiteral("vencida")};
    return all;
}

} // namespace

// ---- client ----

CotizacionCliente CotizacionCliente::fromJson(const QJsonObject &m)
{
    // The position of each list is the index used on v below, so inserting or moving a list means
    // renumbering those reads.
    static const CotPrimeros claves({{"tipo_documento", "tipo_doc"},
                                     {"numero_documento", "num_doc"},
                                     {"razon_social"},
                                     {"nombre_comercial"},
                                     {"direccion"},
                                     {"ubigeo"},
                                     {"distrito"},
                                     {"provincia"},
                                     {"departamento"},
                                     {"telefono"},
                                     {"email"}});
    const auto v = claves.leer(m);
    CotizacionCliente c;
    c.tipoDocumento = cl::texto(v[0]).value_or(QString());
    c.numeroDocumento = cl::texto(v[1]).value_or(QString());
    c.razonSocial = cl::texto(v[2]).value_or(QString());
    c.nombreComercial = cl::texto(v[3]);
    c.direccion = cl::texto(v[4]);
    c.ubigeo = cl::texto(v[5]);
    c.distrito = cl::texto(v[6]);
    c.provincia = cl::texto(v[7]);
    c.departamento = cl::texto(v[8]);
    c.telefono = cl::texto(v[9]);
    c.email = cl::texto(v[10]);
    return c;
}

// Tries the trade name, the legal name and the document number in that order. A blank value counts
// as missing, and a dash is returned when all three are.
QString CotizacionCliente::displayName() const
{
    if (!cotBlanco(nombreComercial))
        return nombreComercial->trimmed();
    if (!razonSocial.trimmed().isEmpty())
        return razonSocial.trimmed();
    if (!numeroDocumento.trimmed().isEmpty())
        return numeroDocumento;
    return QStringLiteral("—");
}

// The three identifying fields are written even when empty; the others appear only when they hold
// a value.
QJsonObject CotizacionCliente::toRequestJson() const
{
    QJsonObject m{{QStringLiteral("tipo_documento"), tipoDocumento},
                  {QStringLiteral("numero_documento"), numeroDocumento},
                  {QStringLiteral("razon_social"), razonSocial}};
    const std::pair<const char *, const std::optional<QString> *> optional[] = {
        {"nombre_comercial", &nombreComercial}, {"direccion", &direccion}, {"ubigeo", &ubigeo},
        {"distrito", &distrito},                {"provincia", &provincia}, {"departamento", &departamento},
        {"telefono", &telefono},                {"email", &email}};
    for (const auto &[key, value] : optional) {
        if (*value)
            m.insert(QLatin1String(key), **value);
    }
    return m;
}

// ---- totals ----

CotizacionTotales CotizacionTotales::fromJson(const QJsonObject &m)
{
    // Ties the keys of an amount to the member that receives it, so one table drives both the
    // lookup and the assignment and a new amount needs just one new row.
    struct Campo
    {
        CotPrimeros::Claves claves;
        Decimal CotizacionTotales::*campo;
    };
    static const Campo campos[] = {
        {{"valor_venta"}, &CotizacionTotales::valorVenta},
        {{"mto_oper_gravadas", "gravada"}, &CotizacionTotales::mtoOperGravadas},
        {{"mto_oper_exoneradas"}, &CotizacionTotales::mtoOperExoneradas},
        {{"mto_oper_inafectas"}, &CotizacionTotales::mtoOperInafectas},
        {{"mto_oper_exportacion"}, &CotizacionTotales::mtoOperExportacion},
        {{"mto_oper_gratuitas"}, &CotizacionTotales::mtoOperGratuitas},
        {{"mto_igv_gratuitas"}, &CotizacionTotales::mtoIgvGratuitas},
        {{"mto_igv", "igv"}, &CotizacionTotales::mtoIgv},
        {{"mto_base_ivap"}, &CotizacionTotales::mtoBaseIvap},
        {{"mto_ivap"}, &CotizacionTotales::mtoIvap},
        {{"mto_isc"}, &CotizacionTotales::mtoIsc},
        {{"mto_icbper"}, &CotizacionTotales::mtoIcbper},
        {{"mto_otros_tributos"}, &CotizacionTotales::mtoOtrosTributos},
        {{"total_impuestos"}, &CotizacionTotales::totalImpuestos},
        {{"sub_total"}, &CotizacionTotales::subTotal},
        {{"mto_descuentos"}, &CotizacionTotales::mtoDescuentos},
        {{"descuento_global"}, &CotizacionTotales::descuentoGlobal},
        {{"redondeo"}, &CotizacionTotales::redondeo},
        {{"mto_anticipos"}, &CotizacionTotales::mtoAnticipos},
        {{"mto_imp_venta", "total"}, &CotizacionTotales::mtoImpVenta},
    };
    // Built once from campos in the same order, which is what makes v[i] belong to campos[i] in
    // the loop below.
    static const CotPrimeros claves = [] {
        std::vector<CotPrimeros::Claves> listas;
        for (const Campo &c : campos)
            listas.push_back(c.claves);
        return CotPrimeros(listas);
    }();
    const auto v = claves.leer(m);
    CotizacionTotales t;
    for (std::size_t i = 0; i < std::size(campos); ++i)
        t.*campos[i].campo = cl::montoO(v[qsizetype(i)]);
    return t;
}

// Takes the first positive amount of the sale total, subTotal and valorVenta. With mtoImpVenta 0
// and subTotal 118 the result is 118. The last candidate is returned unchecked, so the result can
// be zero or negative.
Decimal CotizacionTotales::totalEfectivo() const
{
    const Decimal cero;
    if (mtoImpVenta > cero)
        return mtoImpVenta;
    if (subTotal > cero)
        return subTotal;
    return valorVenta;
}

// Looks for an amount before tax, trusting a stored figure only if it is plausible against the
// total. With total, valorVenta and subTotal all 118 and mtoIgv 18, neither stored figure is below
// the total, so the result is 118 - 18 = 100.
Decimal CotizacionTotales::subtotalParaUi() const
{
    const Decimal cero;
    const Decimal total = totalEfectivo();
    const Decimal impuesto = mtoIgv > cero ? mtoIgv : totalImpuestos;
    // totalEfectivo() is not positive only when mtoImpVenta, subTotal and valorVenta are all not
    // positive, so in that case the sum of the operation bases is the one source left for a
    // positive result.
    const bool sinTotal = !(total > cero);
    // The comparison is strict because a figure equal to the total may already include tax; such a
    // figure has to wait for the subtraction below.
    if (valorVenta > cero && (sinTotal || valorVenta < total))
        return valorVenta;
    if (subTotal > cero && (sinTotal || subTotal < total))
        return subTotal;
    if (total > cero && impuesto > cero && total > impuesto)
        return total - impuesto;
    const Decimal gravadas = mtoOperGravadas + mtoOperExoneradas + mtoOperInafectas + mtoOperExportacion;
    // Equality is accepted here, unlike above, since an untaxed sale has a base equal to its
    // total: 50 exonerated with a total of 50 and no tax gives 50.
    if (gravadas > cero && (sinTotal || gravadas <= total))
        return gravadas;
    if (subTotal > cero)
        return subTotal;
    return valorVenta;
}

// Prefers the stored IGV, then the stored tax sum, and otherwise derives the tax from the other
// two displayed amounts: total 118 with valorVenta 100 gives 18. When base and total are equal the
// result is zero.
Decimal CotizacionTotales::igvParaUi() const
{
    const Decimal cero;
    if (mtoIgv > cero)
        return mtoIgv;
    if (totalImpuestos > cero)
        return totalImpuestos;
    const Decimal total = totalEfectivo();
    const Decimal base = subtotalParaUi();
    if (total > base && base > cero)
        return total - base;
    return cero;
}

// ---- blocks ----

CotizacionArchivos CotizacionArchivos::fromJson(const QJsonValue &v)
{
    CotizacionArchivos a;
    if (!v.isObject())
        return a;
    const QJsonObject m = v.toObject();
    a.pdf = cotTextoDe(m, {"pdf"});
    a.pdfExiste = cotFlag(m, "pdf_existe");
    return a;
}

// A value that is not an object yields a default record, not an error. Both the long key names and
// the short "tipo" and "id" are understood, the long ones first.
CotizacionConversionInfo CotizacionConversionInfo::fromJson(const QJsonValue &v)
{
    CotizacionConversionInfo c;
    if (!v.isObject())
        return c;
    const QJsonObject m = v.toObject();
    c.documentoConvertidoTipo = cotTextoDe(m, {"documento_convertido_tipo", "tipo"});
    c.documentoConvertidoId = cl::entero(cl::primero(m, {"documento_convertido_id", "id"}));
    c.fechaConversion = cotTextoDe(m, {"fecha_conversion"});
    c.usuarioConversion = cotTextoDe(m, {"usuario_conversion"});
    c.numeroCompleto = cotTextoDe(m, {"numero_completo"});
    c.tipoDocumento = cotTextoDe(m, {"tipo_documento"});
    return c;
}

// Serves two layouts: a nested contact object with short keys, and a document that carries the
// contact fields at its own level under longer names. CotizacionDocumento::fromJson uses it for
// both.
CotizacionContacto CotizacionContacto::fromJson(const QJsonObject &m)
{
    CotizacionContacto c;
    c.nombre = cotTextoDe(m, {"nombre", "contacto_cliente"});
    c.telefono = cotTextoDe(m, {"telefono", "telefono_contacto"});
    c.email = cotTextoDe(m, {"email", "email_contacto"});
    return c;
}

bool CotizacionContacto::tieneDatos() const
{
    return !cotBlanco(nombre) || !cotBlanco(telefono) || !cotBlanco(email);
}

CotizacionDetalleLinea CotizacionDetalleLinea::fromJson(const QJsonObject &m)
{
    return {cotTextoOVacio(m, {"descripcion"})};
}

// ---- row ----

void CotizacionResumen::leer(const QJsonObject &row)
{
    // The enumerators index the key lists declared next, so both must keep the same order and
    // change together.
    enum Clave {
        kId, kCompany, kBranch, kNumero, kSerie, kTipoDoc, kEmision, kCreado, kValidez, kDias, kRestantes, kVigente,
        kMoneda, kEstado, kColor, kCliente, kMonto, kTotales, kArchivos, kConversion, kConvertirse, kEnviarse,
        kAceptarse, kEditarse, kRechazarse
    };
    static const CotPrimeros claves({{"id"},
                                     {"company_id"},
                                     {"branch_id"},
                                     {"numero_completo", "numero"},
                                     {"serie"},
                                     {"tipo_documento"},
                                     {"fecha_emision", "fechaEmision"},
                                     {"creado_en", "created_at"},
                                     {"fecha_validez", "fecha_vencimiento", "fechaVencimiento"},
                                     {"dias_validez"},
                                     {"dias_restantes"},
                                     {"esta_vigente"},
                                     {"moneda", "tipo_moneda"},
                                     {"estado", "status"},
                                     {"estado_color"},
                                     {"cliente", "client"},
                                     {"monto"},
                                     {"totales"},
                                     {"archivos"},
                                     {"conversion"},
                                     {"puede_convertirse"},
                                     {"puede_enviarse"},
                                     {"puede_aceptarse"},
                                     {"puede_editarse"},
                                     {"puede_rechazarse"}});
    // A null value reads as an absent one everywhere but in the sequence
    // number, which is kept as the row gives it.
    const auto v = claves.leer(row);
    // Zero stands for a missing or unreadable id, and codigoDisplay() shows a dash for it when
    // there is no number either.
    id = cl::entero(v[kId]).value_or(0);
    companyId = cl::entero(v[kCompany]);
    branchId = cl::entero(v[kBranch]);
    numeroCompleto = cl::texto(v[kNumero]).value_or(QString());
    serie = cl::texto(v[kSerie]);
    correlativo = row.value(QStringLiteral("correlativo"));
    tipoDocumento = cl::texto(v[kTipoDoc]);
    fechaEmision = cl::fechaCorta(v[kEmision]);
    // Without an issue date, the day on which the record was created takes its place.
    if (fechaEmision.isEmpty())
        fechaEmision = cl::fechaCorta(v[kCreado]);
    const QString validez = cl::fechaCorta(v[kValidez]);
    // An empty text is stored as no value, which lets fechaValidezLista() work the date out from
    // the issue date.
    fechaValidez = validez.isEmpty() ? std::nullopt : std::optional<QString>(validez);
    diasValidez = cl::entero(v[kDias]);
    diasRestantes = cl::entero(v[kRestantes]);
    // Null already arrives here as undefined, so both null and a missing key leave the field
    // alone. Anything else that is not a boolean, such as 1 or "true", is refused and not
    // converted.
    const QJsonValue &vigente = v[kVigente];
    if (vigente.isBool())
        estaVigente = vigente.toBool();
    else if (!vigente.isUndefined())
        throw DecodeException(QStringLiteral("Respuesta inválida del servidor: esta_vigente no es booleano."));
    moneda = cl::texto(v[kMoneda]).value_or(QStringLiteral("PEN"));
    estado = cl::texto(v[kEstado]).value_or(QString());
    estadoColor = cl::texto(v[kColor]);
    if (v[kCliente].isObject())
        cliente = CotizacionCliente::fromJson(v[kCliente].toObject());
    // Kept optional so that totalDisplay() can tell an amount of zero from an amount that was not
    // sent.
    monto = [&]() -> std::optional<Decimal> {
        const std::optional<double> d = cl::dobleONulo(v[kMonto]);
        return d ? std::optional<Decimal>(Decimal::fromDouble(*d)) : std::nullopt;
    }();
    // A row without a totals block still gets a usable total: its monto is placed in mtoImpVenta,
    // so a monto of 250 makes totalEfectivo() return 250.
    const QJsonObject t = json::object(v[kTotales]);
    if (!t.isEmpty()) {
        totales = CotizacionTotales::fromJson(t);
    } else {
        totales = CotizacionTotales();
        totales.mtoImpVenta = cl::montoO(v[kMonto]);
    }
    archivos = CotizacionArchivos::fromJson(v[kArchivos]);
    // Any value present and not null sets the optional, even one that is not an object, in which
    // case the record inside holds its defaults.
    if (!v[kConversion].isUndefined())
        conversion = CotizacionConversionInfo::fromJson(v[kConversion]);
    puedeConvertirse = json::isTrue(v[kConvertirse]);
    puedeEnviarse = json::isTrue(v[kEnviarse]);
    puedeAceptarse = json::isTrue(v[kAceptarse]);
    puedeEditarse = json::isTrue(v[kEditarse]);
    puedeRechazarse = json::isTrue(v[kRechazarse]);
    creadoEn = cl::texto(v[kCreado]);
}

CotizacionResumen CotizacionResumen::fromJson(const QJsonObject &row)
{
    CotizacionResumen r;
    r.leer(row);
    return r;
}

// Prefers the shortened quote number, then the id as in "#57", and a dash when the id is below 1.
QString CotizacionResumen::codigoDisplay() const
{
    if (!numeroCompleto.isEmpty())
        return cotizacionNumeroDisplay(numeroCompleto);
    if (id < 1)
        return QStringLiteral("—");
    return QLatin1Char('#') + QString::number(id);
}

QString CotizacionResumen::clienteDisplay() const
{
    return cliente ? cliente->displayName() : QStringLiteral("Cliente");
}

QString CotizacionResumen::clienteRucDisplay() const
{
    if (!cliente || cliente->numeroDocumento.trimmed().isEmpty())
        return QStringLiteral("—");
    return cliente->numeroDocumento.trimmed();
}

// Document type codes "1" and "6" become DNI and RUC; another code is shown as it stands and a
// blank one as "Doc.". Type "6" with number "123" gives "RUC 123".
QString CotizacionResumen::clienteDocDisplay() const
{
    if (!cliente || cliente->numeroDocumento.trimmed().isEmpty())
        return QStringLiteral("—");
    QString tipo = cliente->tipoDocumento.trimmed();
    if (tipo == QLatin1String("1"))
        tipo = QStringLiteral("DNI");
    else if (tipo == QLatin1String("6"))
        tipo = QStringLiteral("RUC");
    else if (tipo.isEmpty())
        tipo = QStringLiteral("Doc.");
    return tipo + QLatin1Char(' ') + cliente->numeroDocumento.trimmed();
}

QString CotizacionResumen::fechaEmisionLista() const
{
    const QString f = fechaEmision.trimmed();
    return f.isEmpty() ? cl::fechaCorta(creadoEn ? QJsonValue(*creadoEn) : QJsonValue()) : f;
}

// A stored validity date wins. Otherwise the days of validity, 15 if unknown, are added to the
// issue date: 2024-05-03 gives 2024-05-18. If the issue date is not a valid ISO date the result is
// empty.
QString CotizacionResumen::fechaValidezLista() const
{
    if (fechaValidez && !fechaValidez->trimmed().isEmpty())
        return fechaValidez->trimmed();
    const std::optional<QDate> emision = cl::fechaIso(fechaEmisionLista());
    if (!emision)
        return QString();
    return emision->addDays(diasValidez.value_or(15)).toString(Qt::ISODate).left(10);
}

// A monto sent with the row is returned as it is, even if zero or negative, while a total worked
// out from the totals is never shown below zero.
Decimal CotizacionResumen::totalDisplay() const
{
    if (monto)
        return *monto;
    const Decimal total = totales.totalEfectivo();
    return total > Decimal() ? total : Decimal();
}

CotizacionDocumento CotizacionDocumento::fromJson(const QJsonObject &m)
{
    CotizacionDocumento d;
    d.leer(m);
    const QJsonValue contacto = m.value(QStringLiteral("contacto"));
    if (contacto.isObject()) {
        d.contacto = CotizacionContacto::fromJson(contacto.toObject());
    } else {
        // With no nested contact the document's own keys are tried, and the field stays unset if
        // they are all blank, so a contact found this way holds at least one usable text.
        const CotizacionContacto propio = CotizacionContacto::fromJson(m);
        if (propio.tieneDatos())
            d.contacto = propio;
    }
    for (const QJsonValue &line : json::array(cl::primero(m, {"detalles", "items"}))) {
        // Entries that are not objects are dropped, so detalles can be shorter than the received
        // list.
        if (line.isObject())
            d.detalles << CotizacionDetalleLinea::fromJson(line.toObject());
    }
    d.condiciones = cotTextoDe(m, {"condiciones"});
    d.notas = cotTextoDe(m, {"notas"});
    d.observaciones = cotTextoDe(m, {"observaciones", "observacion"});
    return d;
}

// ---- states ----

QString cotizacionEstadoEtiqueta(const QString &estado)
{
    const QString c = cotCodigo(estado);
    if (c.isEmpty())
        return QStringLiteral("—");
    static const QHash<QString, QString> labels{
        {QStringLiteral("borrador"), QStringLiteral("Borrador")},   {QStringLiteral("vigente"), QStringLiteral("Vigente")},
        {QStringLiteral("enviada"), QStringLiteral("Enviada")},     {QStringLiteral("aceptada"), QStringLiteral("Aceptada")},
        {QStringLiteral("rechazada"), QStringLiteral("Rechazada")}, {QStringLiteral("vencida"), QStringLiteral("Vencida")},
        {QStringLiteral("convertida"), QStringLiteral("Facturada")}};
    return labels.value(c, estado.trimmed());
}

bool cotizacionEstadoPermiteEdicion(const QString &estado)
{
    const QString c = cotCodigo(estado);
    return c == QLatin1String("borrador") || c == QLatin1String("vigente") || c == QLatin1String("enviada");
}

// Not the plain opposite of cotizacionEstadoPermiteEdicion(): an empty state is false in both,
// while an unknown one gets the detail view.
bool cotizacionEstadoUsaVistaDetalle(const QString &estado)
{
    const QString c = cotCodigo(estado);
    return !c.isEmpty() && !cotizacionEstadoPermiteEdicion(c);
}

// A converted quote is final and offers nothing. Otherwise the current state is left out:
// "vigente" offers aceptada, rechazada and vencida, whereas "borrador" offers all four targets.
QStringList cotizacionEstadosDisponiblesParaCambio(const QString &estado)
{
    const QString c = cotCodigo(estado);
    if (c == QLatin1String("convertida"))
        return {};
    QStringList out;
    for (const QString &t : cotDestinos()) {
        if (t != c)
            out << t;
    }
    return out;
}

// Drops the middle block of six digits, so "COT-202405-000123" becomes "COT-000123". Numbers of
// any other shape are only trimmed.
QString cotizacionNumeroDisplay(const QString &numeroCompleto)
{
    static const QRegularExpression pattern(QStringLiteral("^(COT|NV)-(\\d{6})-(\\d{6})$"));
    const QString n = numeroCompleto.trimmed();
    const QRegularExpressionMatch m = pattern.match(n);
    if (!m.hasMatch())
        return n;
    return m.captured(1) + QLatin1Char('-') + m.captured(3);
}

// Works on the raw row. A positive dias_validez is taken directly; otherwise the days between
// issue and validity are counted, 2024-05-03 to 2024-05-18 giving 15. Dates that are equal,
// reversed or unreadable give no value, so a result is always at least 1.
std::optional<qint64> cotizacionDiasValidezDesdeMap(const QJsonObject &row)
{
    const std::optional<qint64> dias = cl::entero(row.value(QStringLiteral("dias_validez")));
    if (dias && *dias > 0)
        return dias;
    const std::optional<QDate> emision = cl::fechaIso(cl::fechaCorta(row.value(QStringLiteral("fecha_emision"))));
    const std::optional<QDate> validez = cl::fechaIso(cl::fechaCorta(cl::primero(row, {"fecha_validez", "fecha_vencimiento"})));
    if (emision && validez) {
        const qint64 d = emision->daysTo(*validez);
        if (d > 0)
            return d;
    }
    return std::nullopt;
}
