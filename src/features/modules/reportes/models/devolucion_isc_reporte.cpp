/*
 * Builds the ISC refund report from its JSON, section by section: the response hands each nested
 * object or list to that record's own fromJson, which reads it through the reportes_lectura
 * readers. Keys without a field are still read, so their kinds are checked although their values
 * are dropped. Where a key is missing, the defaults lean to the cautious side, such as
 * "pendiente_rendir" or "requiere_revision". A few small methods then derive labels and normalised
 * values from the stored raw texts.
 */
#include "features/modules/reportes/models/devolucion_isc_reporte.h"

#include "features/modules/reportes/models/reportes_lectura.h"

#include <QJsonArray>

using namespace reportes_lectura;

namespace {

// value() gives an Undefined value for an absent key, so absence is settled inside comoTexto and
// not here.
std::optional<QString> textoONada(const QJsonObject &o, const QString &key)
{
    return comoTexto(o.value(key));
}


// Works only through its side effect: each key is read and the result dropped, leaving nothing but
// the exception on a wrong kind. A missing key passes.
void comprobarEnterosDe(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        entero(o, QString::fromLatin1(k));
}

// The same check for decimal keys, with the reader that allows a missing number.
void comprobarNumerosDe(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        numeroONada(o, QString::fromLatin1(k));
}

// An object's members, kept raw; null or absent gives an empty map.
QVariantMap mapa(const QJsonObject &o, const QString &key)
{
    return objeto(o, key).toVariantMap();
}

// The closed list normProducto() looks products up in. A new entry must be written in lower case,
// because the text is lower-cased before the search; otherwise it would never match.
const QStringList &productosConocidos()
{
    // Built on the first call and shared from then on, which makes returning a reference valid.
    static const QStringList p{QStringLiteral("diesel"), QStringLiteral("urea_aditivo"), QStringLiteral("gasolina"),
                               QStringLiteral("revisar"),  QStringLiteral("otro"),         QStringLiteral("pendiente"),
                               QStringLiteral("mixto")};
    return p;
}

} // namespace

SubsidioDieselItem SubsidioDieselItem::fromJson(const QJsonObject &o)
{
    comprobarEnterosDe(o, {"id_item", "id_comprobante", "id_gasto"});
    comprobarNumerosDe(o, {"tope_galones", "subtotal", "igv", "isc_monto"});
    // Only has to be a list; its contents are not kept.
    lista(o, QStringLiteral("observaciones"));
    SubsidioDieselItem r;
    r.descripcion = textoO(o, QStringLiteral("descripcion"));
    // Two readers are used on purpose-built fields: numeroEstricto fills a plain Decimal, while
    // numeroONada fills an optional, so missing gallons stay apart from 0 gallons.
    r.cantidad = numeroEstricto(o, QStringLiteral("cantidad"));
    r.galones = numeroONada(o, QStringLiteral("galones"));
    r.galonesBrutos = numeroONada(o, QStringLiteral("galones_brutos"));
    r.galonesReconocidos = numeroEstricto(o, QStringLiteral("galones_reconocidos"));
    r.galonesExcedidos = numeroEstricto(o, QStringLiteral("galones_excedidos"));
    r.precioUnitario = numeroEstricto(o, QStringLiteral("precio_unitario"));
    r.total = numeroEstricto(o, QStringLiteral("total"));
    r.montoSubsidio = numeroEstricto(o, QStringLiteral("monto_subsidio"));
    r.montoReconocido = numeroEstricto(o, QStringLiteral("monto_reconocido"));
    r.economicoEspecifica = textoONada(o, QStringLiteral("economico_especifica"));
    r.placa = textoONada(o, QStringLiteral("placa"));
    r.categoriaMtc = textoONada(o, QStringLiteral("categoria_mtc"));
    r.ejecutoraNombre = textoONada(o, QStringLiteral("ejecutora_nombre"));
    // Kept as received, with "otro" when missing; unlike a line's product, it does not go through
    // normProducto().
    r.producto = textoO(o, QStringLiteral("producto"), QStringLiteral("otro"));
    // Either key is enough: elegible false with valido_subsidio true gives an eligible item.
    r.elegible = bandera(o.value(QStringLiteral("elegible"))) || bandera(o.value(QStringLiteral("valido_subsidio")));
    r.reconocible = bandera(o.value(QStringLiteral("reconocible")));
    // Copied from the combined flag and not from its own key, so the two fields cannot disagree
    // after parsing.
    r.validoSubsidio = r.elegible;
    r.estadoEvidencia = textoO(o, QStringLiteral("estado_evidencia"), QStringLiteral("requiere_revision"));
    r.tipoCombustible = textoONada(o, QStringLiteral("tipo_combustible"));
    return r;
}

QString SubsidioDieselLinea::estadoRendicion() const
{
    // Trimmed but case-sensitive: " borrador " gives "borrador", while "Borrador" falls through to
    // "pendiente_rendir".
    const QString e = estadoRendicionCrudo.trimmed();
    if (e == QLatin1String("rendido") || e == QLatin1String("borrador") || e == QLatin1String("pendiente_rendir"))
        return e;
    return QStringLiteral("pendiente_rendir");
}

QString SubsidioDieselLinea::iscPctLabel() const
{
    // The presence test must come first, since the second half dereferences the optional.
    if (!iscPctMes || !(*iscPctMes > Decimal()))
        return QStringLiteral("—");
    // The share is stored as a fraction: 0.05 times 100 is 5, shown as "5.00%".
    return (*iscPctMes * 100).toString(2) + QLatin1Char('%');
}

QString SubsidioDieselLinea::normProducto(const std::optional<QString> &producto)
{
    // A missing product becomes an empty text, which is not in the list and so ends as
    // "pendiente". In the same way " Diesel " gives "diesel" and an unlisted "gas" gives
    // "pendiente".
    const QString p = producto.value_or(QString()).trimmed().toLower();
    return productosConocidos().contains(p) ? p : QStringLiteral("pendiente");
}

SubsidioDieselLinea SubsidioDieselLinea::fromJson(const QJsonObject &o)
{
    comprobarEnterosDe(o, {"id_item", "id_gasto"});
    comprobarNumerosDe(o, {"cantidad", "tope_galones", "precio_unitario", "item_total", "monto_isc"});
    // The estimate is checked only when monto_isc is null or absent. With monto_isc at 12.5, an
    // estimate of the wrong kind is not even looked at.
    const QJsonValue isc = o.value(QStringLiteral("monto_isc"));
    if (isc.isNull() || isc.isUndefined())
        numeroONada(o, QStringLiteral("monto_isc_estimado"));
    lista(o, QStringLiteral("observaciones"));
    SubsidioDieselLinea r;
    // A missing voucher id becomes 0, while the two ids after it stay empty when missing.
    r.idComprobante = enteroO(o, QStringLiteral("id_comprobante"));
    r.idArchivo = entero(o, QStringLiteral("id_archivo"));
    r.idSireRow = entero(o, QStringLiteral("id_sire_row"));
    r.fechaEmision = textoONada(o, QStringLiteral("fecha_emision"));
    r.tipo = textoONada(o, QStringLiteral("tipo"));
    r.serieNumero = textoONada(o, QStringLiteral("serie_numero"));
    r.proveedorNombre = textoONada(o, QStringLiteral("proveedor_nombre"));
    r.proveedorRuc = textoONada(o, QStringLiteral("proveedor_ruc"));
    r.descripcion = textoO(o, QStringLiteral("descripcion"));
    r.galones = numeroONada(o, QStringLiteral("galones"));
    r.galonesBrutos = numeroONada(o, QStringLiteral("galones_brutos"));
    r.galonesReconocidos = numeroEstricto(o, QStringLiteral("galones_reconocidos"));
    r.galonesExcedidos = numeroEstricto(o, QStringLiteral("galones_excedidos"));
    r.montoSubsidio = numeroEstricto(o, QStringLiteral("monto_subsidio"));
    r.montoReconocido = numeroEstricto(o, QStringLiteral("monto_reconocido"));
    r.cpeTotal = numeroEstricto(o, QStringLiteral("cpe_total"));
    r.economicoEspecifica = textoONada(o, QStringLiteral("economico_especifica"));
    r.placa = textoONada(o, QStringLiteral("placa"));
    r.categoriaMtc = textoONada(o, QStringLiteral("categoria_mtc"));
    r.ejecutoraNombre = textoONada(o, QStringLiteral("ejecutora_nombre"));
    // Stored unchanged; producto() normalises it on each call, so the received text remains
    // available.
    r.productoCrudo = texto(o, QStringLiteral("producto"));
    r.estadoRendicionCrudo = textoO(o, QStringLiteral("estado_rendicion"), QStringLiteral("pendiente_rendir"));
    // Needs estadoRendicionCrudo, so it must follow the line above. The flag can only add to the
    // state: "rendido" with the flag set is still pending, and a missing state is pending through
    // its default.
    r.pendienteRendir = bandera(o.value(QStringLiteral("pendiente_rendir")))
                        || r.estadoRendicionCrudo != QLatin1String("rendido");
    // Here only the line's own key decides; valido_subsidio is not consulted as it is for an item.
    r.elegible = bandera(o.value(QStringLiteral("elegible")));
    r.reconocible = bandera(o.value(QStringLiteral("reconocible")));
    r.iscPctMes = numeroONada(o, QStringLiteral("isc_pct_mes"));
    r.iscPctProvisional = bandera(o.value(QStringLiteral("isc_pct_provisional")));
    r.items = listaDe<SubsidioDieselItem>(o, QStringLiteral("items"));
    return r;
}

SubsidioDieselProveedor SubsidioDieselProveedor::fromJson(const QJsonObject &o)
{
    // The record has no fields, so these checks are all the work done and the returned value
    // carries nothing.
    comprobarEnterosDe(o, {"comprobantes", "lineas_diesel", "lineas_urea_aditivo", "lineas_gasolina", "lineas_revisar",
                           "lineas_otro", "lineas_elegibles"});
    comprobarNumerosDe(o, {"galones", "subsidio_estimado"});
    return {};
}

DevolucionIscBeneficioMeta DevolucionIscBeneficioMeta::fromJson(const QJsonObject &o)
{
    // Checked and dropped: the record keeps only the two texts below.
    comprobarNumerosDe(o, {"porcentaje_devolucion", "isc_unitario_estimado", "isc_pct_participacion"});
    DevolucionIscBeneficioMeta r;
    r.norma = textoO(o, QStringLiteral("norma"));
    r.urlPresentacion = textoO(o, QStringLiteral("url_presentacion"));
    return r;
}

DevolucionIscOrganizacion DevolucionIscOrganizacion::fromJson(const QJsonObject &o)
{
    entero(o, QStringLiteral("id_organizacion"));
    DevolucionIscOrganizacion r;
    r.ruc = textoONada(o, QStringLiteral("ruc"));
    r.razonSocial = textoONada(o, QStringLiteral("razon_social"));
    r.nombreComercial = textoONada(o, QStringLiteral("nombre_comercial"));
    return r;
}

DevolucionIscFiltro DevolucionIscFiltro::fromJson(const QJsonObject &o)
{
    comprobarEnterosDe(o, {"anio", "quarter"});
    lista(o, QStringLiteral("meses"));
    DevolucionIscFiltro r;
    r.trimestre = textoO(o, QStringLiteral("trimestre"));
    r.fechaDesde = textoO(o, QStringLiteral("fecha_desde"));
    r.fechaHasta = textoO(o, QStringLiteral("fecha_hasta"));
    // The upper-case key wins whenever it yields a text: "A" there and "B" under per4949 gives
    // "A". The lower-case key is read, and so checked, only when the first yields none.
    const std::optional<QString> alto = textoONada(o, QStringLiteral("PER4949"));
    r.per4949 = alto ? *alto : textoO(o, QStringLiteral("per4949"));
    return r;
}

DevolucionIscMacroProblema DevolucionIscMacroProblema::fromJson(const QJsonObject &o)
{
    comprobarEnterosDe(o, {"id_comprobante", "id_servicio"});
    DevolucionIscMacroProblema r;
    r.anexo = textoO(o, QStringLiteral("anexo"));
    // A problem without a row number gets 0.
    r.fila = enteroO(o, QStringLiteral("fila"));
    r.codigo = textoO(o, QStringLiteral("codigo"));
    r.mensaje = textoO(o, QStringLiteral("mensaje"));
    // A problem that arrives without a severity does not block, since bloqueante() looks for
    // "blocker".
    r.severidad = textoO(o, QStringLiteral("severidad"), QStringLiteral("warning"));
    r.referencia = textoONada(o, QStringLiteral("referencia"));
    return r;
}

DevolucionIscPreflightMacro DevolucionIscPreflightMacro::fromJson(const QJsonObject &o)
{
    DevolucionIscPreflightMacro r;
    // The quarter sits one level down, inside "macro"; without that object an empty one is read
    // and the quarter stays empty.
    r.trimestre = textoO(objeto(o, QStringLiteral("macro")), QStringLiteral("trimestre"));
    r.estado = textoO(o, QStringLiteral("estado"), QStringLiteral("fuera_de_alcance"));
    // Both counts are taken as sent and not recounted from the list of problems, so they need not
    // agree with it.
    r.bloqueantes = enteroO(o, QStringLiteral("bloqueantes"));
    r.advertencias = enteroO(o, QStringLiteral("advertencias"));
    r.problemas = listaDe<DevolucionIscMacroProblema>(o, QStringLiteral("problemas"));
    return r;
}

DevolucionIscChecklistItem DevolucionIscChecklistItem::fromJson(const QJsonObject &o)
{
    DevolucionIscChecklistItem r;
    r.ok = bandera(o.value(QStringLiteral("ok")));
    r.mensaje = textoO(o, QStringLiteral("mensaje"));
    return r;
}

bool DevolucionIscAnexoRow::iscConfirmado() const
{
    // The type is tested before the value because QVariant::toBool() would also turn the number 1
    // or the text "true" into true. An absent key gives an invalid variant and so false.
    const QVariant v = datos.value(QStringLiteral("isc_confirmado"));
    return v.typeId() == QMetaType::Bool && v.toBool();
}

bool DevolucionIscAnexoRow::iscEsEstimado() const
{
    // As strict as iscConfirmado() but independent of it: a row with neither key answers false to
    // both, so "not confirmed" does not mean "estimated".
    const QVariant v = datos.value(QStringLiteral("isc_es_estimado"));
    return v.typeId() == QMetaType::Bool && v.toBool();
}

DevolucionIscAnexoRow DevolucionIscAnexoRow::fromJson(const QJsonObject &o)
{
    // The whole row is kept with no key checked, so a value of an unexpected type shows up only
    // where datos is read.
    return {o.toVariantMap()};
}

ReporteDevolucionIscResponse ReporteDevolucionIscResponse::fromJson(const QJsonObject &o)
{
    ReporteDevolucionIscResponse r;
    // A missing section reads as an empty object, which leaves that record with its defaults
    // instead of failing the report.
    r.beneficio = DevolucionIscBeneficioMeta::fromJson(objeto(o, QStringLiteral("beneficio")));
    r.organizacion = DevolucionIscOrganizacion::fromJson(objeto(o, QStringLiteral("organizacion")));
    r.filtro = DevolucionIscFiltro::fromJson(objeto(o, QStringLiteral("filtro")));
    r.kpis = mapa(o, QStringLiteral("kpis"));
    // The suppliers are checked row by row and then dropped; the response has no field for them.
    comprobarLista<SubsidioDieselProveedor>(o, QStringLiteral("proveedores"));
    r.lineas = listaDe<SubsidioDieselLinea>(o, QStringLiteral("lineas"));
    r.anexo1 = listaDe<DevolucionIscAnexoRow>(o, QStringLiteral("anexo1"));
    r.anexo1_1 = listaDe<DevolucionIscAnexoRow>(o, QStringLiteral("anexo1_1"));
    r.anexo2 = listaDe<DevolucionIscAnexoRow>(o, QStringLiteral("anexo2"));
    r.anexo2_2 = listaDe<DevolucionIscAnexoRow>(o, QStringLiteral("anexo2_2"));
    r.anexo3 = listaDe<DevolucionIscAnexoRow>(o, QStringLiteral("anexo3"));
    r.anexo3_1 = listaDe<DevolucionIscAnexoRow>(o, QStringLiteral("anexo3_1"));
    // Checked without being kept, like the suppliers. The row reader accepts any object, so what
    // can fail here is the shape of the list and not a row's contents.
    comprobarLista<DevolucionIscAnexoRow>(o, QStringLiteral("anexo4"));
    r.resumen = mapa(o, QStringLiteral("resumen"));
    r.checklist = listaDe<DevolucionIscChecklistItem>(o, QStringLiteral("checklist"));
    // Read last, so an error in an earlier section is the one the caller gets.
    r.preflightMacro = DevolucionIscPreflightMacro::fromJson(objeto(o, QStringLiteral("preflight_macro")));
    return r;
}
