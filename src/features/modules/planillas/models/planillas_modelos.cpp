/*
 * Decodes the payroll service's JSON replies into the module's models and writes the worker and
 * monthly-change models back as ordered JSON. Each fromJson reads the fields it keeps through
 * shared reading rules and also runs those rules on some fields it does not keep. Strictness
 * varies by part: a missing process object or a malformed summary raises DecodeException, while a
 * movement's technical breakdown is dropped without failing the movement. Small helpers in the
 * unnamed namespace handle lists, optional values and the declaration blocks, and the models' own
 * methods derive names, closed states and totals from what was decoded.
 */
#include "features/modules/planillas/models/planillas_modelos.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"
#include "core/api/json_text_list.h"
#include "features/modules/personal/models/reglas_lectura.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace reglas_lectura;

namespace {

QString k(const char *key)
{
    // Keys are read as Latin-1, so a key literal with characters outside it would not match the
    // JSON name.
    return QString::fromLatin1(key);
}

// The values read are discarded: the calls matter only for how the reader reacts to a value it
// cannot accept, so fields the model does not store are still checked.
void comprobarTextos(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        textoONada(o, k(key));
}

// The numeric counterpart of comprobarTextos, with the results dropped in the same way.
void comprobarNumeros(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        numeroONada(o, k(key));
}

// The elements of a JSON list that are objects, in order; a non-list gives none.
QList<QJsonObject> objetosDeLista(const QJsonValue &v)
{
    QList<QJsonObject> out;
    if (!v.isArray())
        return out;
    for (const QJsonValue &e : v.toArray()) {
        // Elements that are not objects are skipped silently, unlike in listaDeDetalle, so the
        // result can be shorter than the list received.
        if (e.isObject())
            out.append(e.toObject());
    }
    return out;
}

// A breakdown list: a list of objects, null or absent (empty).
QList<QJsonObject> listaDeDetalle(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isNull() || v.isUndefined())
        return {};
    if (!v.isArray())
        throw DecodeException(QStringLiteral("Respuesta de planillas no válida: `%1` no es una lista.").arg(key));
    QList<QJsonObject> out;
    for (const QJsonValue &e : v.toArray()) {
        // One bad element rejects the whole list, so a breakdown is never built from only part of
        // its entries; detalleDe turns the exception into "no breakdown".
        if (!e.isObject())
            throw DecodeException(QStringLiteral("Respuesta de planillas no válida: `%1` tiene un elemento que no es un objeto.").arg(key));
        out.append(e.toObject());
    }
    return out;
}

// Accepts the breakdown either as a JSON object or as a string holding the text of one. Null,
// absent and other kinds give nullopt.
std::optional<DetalleTecnicoPlanilla> detalleDe(const QJsonValue &v)
{
    QJsonObject objeto;
    if (v.isObject()) {
        objeto = v.toObject();
    } else if (v.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8());
        // Text that fails to parse yields a null document, so this test covers both broken JSON
        // and valid JSON whose top level is an array.
        if (!doc.isObject())
            return std::nullopt;
        objeto = doc.object();
    } else {
        return std::nullopt;
    }
    try {
        return DetalleTecnicoPlanilla::fromJson(objeto);
    } catch (const DecodeException &) {
        // A breakdown that does not read never fails its line.
        return std::nullopt;
    }
}

OrderedJsonValue textoOpcional(const std::optional<QString> &t)
{
    // An empty optional is written as null, so the key stays in the body instead of disappearing.
    return t ? OrderedJsonValue(*t) : OrderedJsonValue(nullptr);
}

OrderedJsonValue decimalOpcional(const std::optional<Decimal> &d)
{
    return d ? OrderedJsonValue(*d) : OrderedJsonValue(nullptr);
}

// A block's `formulario`, `label` and `cantidad`.
template<typename Bloque>
Bloque bloqueComun(const QJsonObject &o)
{
    // `Bloque` can be any default-constructible type with these three members; the caller then
    // fills in the totals and lists particular to its block.
    Bloque b;
    b.formulario = textoO(o, k("formulario"), QString());
    b.label = textoO(o, k("label"), QString());
    b.cantidad = enteroOCero(o, k("cantidad"));
    return b;
}

// The boxes as the service wrote them: `order` (the written member names)
// first, then whatever the decoded object holds besides.
TotalesCasillas casillasDe(const QJsonValue &v, const QStringList &order)
{
    TotalesCasillas out;
    if (!v.isObject())
        return out;
    const QJsonObject o = v.toObject();
    QStringList keys;
    // Names the decoded object lacks are passed over and repeats are taken once, so each box
    // appears a single time.
    for (const QString &key : order) {
        if (o.contains(key) && !keys.contains(key))
            keys.append(key);
    }
    // QJsonObject gives its keys sorted, not as written. With `order` = {"b", "a"} and an object
    // holding a, b and c, the result is b, a, c; with an empty `order` it is simply a, b, c.
    for (const QString &key : o.keys()) {
        if (!keys.contains(key))
            keys.append(key);
    }
    for (const QString &key : keys)
        out.append({key, numeroOCero(o, key)});
    return out;
}

} // namespace

PeriodoPlanilla PeriodoPlanilla::fromJson(const QJsonObject &o)
{
    // Both ids are demanded even though the model keeps neither, so a reply without them is not
    // taken for a period.
    enteroRequerido(o, k("id_periodo"));
    enteroRequerido(o, k("id_organizacion"));
    comprobarTextos(o, {"usuario_cierre"});
    const QJsonValue resumen = o.value(k("resumen_json"));
    // The summary may be an object, null or absent. It is checked only, not stored.
    if (!resumen.isNull() && !resumen.isUndefined() && !resumen.isObject())
        throw DecodeException(QStringLiteral("Respuesta de planillas no válida: `resumen_json` no es un objeto."));
    // The values are placed by position, so their order must match the member order of
    // PeriodoPlanilla.
    return {textoONada(o, k("periodo")), textoONada(o, k("estado"))};
}

bool PeriodoPlanilla::estaCerrado() const
{
    // The case is ignored but spaces are not trimmed; an absent state counts as not closed.
    return estado.value_or(QString()).toLower() == QLatin1String("cerrado");
}

ResumenPeriodo ResumenPeriodo::fromJson(const QJsonObject &o)
{
    // These fields are checked but not kept in the summary.
    comprobarTextos(o, {"periodo", "usuario_cierre"});
    comprobarNumeros(o, {"id_periodo", "total_descuentos", "total_aporte_trabajador"});
    banderaONada(o, k("existe"));
    ResumenPeriodo r;
    r.estado = textoONada(o, k("estado"));
    r.totalIngresos = numeroOCero(o, k("total_ingresos"));
    r.totalAporteEmpleador = numeroOCero(o, k("total_aporte_empleador"));
    r.totalNeto = numeroOCero(o, k("total_neto"));
    r.totalCostoEmpresa = numeroOCero(o, k("total_costo_empresa"));
    r.cantidadTrabajadores = enteroOCero(o, k("cantidad_trabajadores"));
    return r;
}

bool ResumenPeriodo::estaCerrado() const
{
    // Same rule as PeriodoPlanilla::estaCerrado, so the two must change together to agree on when
    // a period is closed.
    return estado.value_or(QString()).toLower() == QLatin1String("cerrado");
}

TrabajadorPlanilla TrabajadorPlanilla::fromJson(const QJsonObject &o)
{
    enteroRequerido(o, k("id_organizacion"));
    TrabajadorPlanilla t;
    t.idTrabajador = enteroRequerido(o, k("id_trabajador"));
    // The member's own initial value is passed as the fallback, so the defaults live in one place,
    // the struct. The same pattern serves the type, modality, situation, regime, insurance and
    // pay-frequency fields below.
    t.tipoDocumento = textoO(o, k("tipo_documento"), t.tipoDocumento);
    t.numeroDocumento = textoO(o, k("numero_documento"), QString());
    t.nombreCompleto = textoO(o, k("nombre_completo"), QString());
    t.razonSocial = textoONada(o, k("razon_social"));
    // Dates stay as text; nothing here checks that they form a valid calendar date.
    t.fechaIngreso = cualquieraComoTexto(o.value(k("fecha_ingreso")));
    t.fechaCese = cualquieraComoTexto(o.value(k("fecha_cese")));
    t.fechaNacimiento = cualquieraComoTexto(o.value(k("fecha_nacimiento")));
    t.tipoTrabajador = textoO(o, k("tipo_trabajador"), t.tipoTrabajador);
    t.categoriaLaboral = textoONada(o, k("categoria_laboral"));
    t.modalidadLaboral = textoO(o, k("modalidad_laboral"), t.modalidadLaboral);
    t.situacionLaboral = textoO(o, k("situacion_laboral"), t.situacionLaboral);
    t.regimenPensionario = textoO(o, k("regimen_pensionario"), t.regimenPensionario);
    t.afp = textoONada(o, k("afp"));
    t.tipoComisionAfp = textoONada(o, k("tipo_comision_afp"));
    t.tipoSeguroSalud = textoO(o, k("tipo_seguro_salud"), t.tipoSeguroSalud);
    t.sctr = textoONada(o, k("sctr"));
    // The older keys answer when the current ones are null or absent.
    const auto jornada = [&o](const char *actual, const char *anterior) {
        const QJsonValue v = o.value(k(actual));
        // With "jornada_dias_semana" null and "jornada_habitual_dias_semana" 6, the 6 is read. A
        // current key that holds any other value wins, even if that value does not read as a
        // number.
        return numeroFlexibleONada(v.isNull() || v.isUndefined() ? o.value(k(anterior)) : v);
    };
    t.jornadaDiasSemana = jornada("jornada_dias_semana", "jornada_habitual_dias_semana");
    t.jornadaHorasDia = jornada("jornada_horas_dia", "jornada_habitual_horas_dia");
    t.remuneracionBasica = numeroOCero(o, k("remuneracion_basica"));
    t.periodicidadPago = textoO(o, k("periodicidad_pago"), t.periodicidadPago);
    // A worker without this flag counts as active, whereas the three flags below default to off.
    t.esActivo = banderaO(o, k("es_activo"), true);
    t.asignacionFamiliar = banderaO(o, k("asignacion_familiar"), false);
    t.aplicaRetencion4ta = banderaO(o, k("aplica_retencion_4ta"), false);
    t.otrosIngresos5ta = banderaO(o, k("otros_ingresos_5ta"), false);
    return t;
}

// Leaves out `id_trabajador`, so the target worker has to be identified outside this body. Absent
// optional fields go out as null, and the working-day values are written under the current keys
// only, even when they were read from the older ones.
OrderedJsonObject TrabajadorPlanilla::toJson() const
{
    OrderedJsonObject o;
    o.insert(k("tipo_documento"), tipoDocumento);
    o.insert(k("numero_documento"), numeroDocumento);
    o.insert(k("nombre_completo"), nombreCompleto);
    o.insert(k("razon_social"), textoOpcional(razonSocial));
    o.insert(k("fecha_ingreso"), textoOpcional(fechaIngreso));
    o.insert(k("fecha_cese"), textoOpcional(fechaCese));
    o.insert(k("fecha_nacimiento"), textoOpcional(fechaNacimiento));
    o.insert(k("tipo_trabajador"), tipoTrabajador);
    o.insert(k("categoria_laboral"), textoOpcional(categoriaLaboral));
    o.insert(k("modalidad_laboral"), modalidadLaboral);
    o.insert(k("situacion_laboral"), situacionLaboral);
    o.insert(k("regimen_pensionario"), regimenPensionario);
    o.insert(k("afp"), textoOpcional(afp));
    o.insert(k("tipo_comision_afp"), textoOpcional(tipoComisionAfp));
    o.insert(k("tipo_seguro_salud"), tipoSeguroSalud);
    o.insert(k("sctr"), textoOpcional(sctr));
    o.insert(k("jornada_dias_semana"), decimalOpcional(jornadaDiasSemana));
    o.insert(k("jornada_horas_dia"), decimalOpcional(jornadaHorasDia));
    o.insert(k("remuneracion_basica"), remuneracionBasica);
    o.insert(k("periodicidad_pago"), periodicidadPago);
    o.insert(k("es_activo"), esActivo);
    o.insert(k("asignacion_familiar"), asignacionFamiliar);
    o.insert(k("aplica_retencion_4ta"), aplicaRetencion4ta);
    o.insert(k("otros_ingresos_5ta"), otrosIngresos5ta);
    return o;
}

QString TrabajadorPlanilla::displayName() const
{
    const QString nombre = nombreCompleto.trimmed();
    // A name made only of spaces counts as missing, and the document number stands in for it.
    return nombre.isEmpty() ? numeroDocumento : nombre;
}

OrderedJsonObject asignacionFamiliarBody(bool asignacionFamiliar)
{
    // Carries this single key, so switching the allowance does not resend the worker's other
    // fields.
    OrderedJsonObject o;
    o.insert(k("asignacion_familiar"), asignacionFamiliar);
    return o;
}

DetalleTecnicoPlanilla DetalleTecnicoPlanilla::fromJson(const QJsonObject &o)
{
    // The three lists are read independently and each may be null or absent, which leaves it
    // empty. An exception from any of them abandons the whole breakdown.
    DetalleTecnicoPlanilla d;
    for (const QJsonObject &e : listaDeDetalle(o, k("ingresos"))) {
        comprobarNumeros(e, {"id_ingreso", "id_movimiento", "base_calculo"});
        // The values are placed by position: the concept code first, then the amount.
        d.ingresos.append({textoO(e, k("codigo_concepto"), QString()), numeroOCero(e, k("monto"))});
    }
    for (const QJsonObject &e : listaDeDetalle(o, k("descuentos"))) {
        comprobarNumeros(e, {"id_descuento", "id_movimiento"});
        d.descuentos.append({textoO(e, k("codigo_concepto"), QString()), numeroOCero(e, k("monto"))});
    }
    for (const QJsonObject &e : listaDeDetalle(o, k("aportes"))) {
        comprobarNumeros(e, {"id_aporte", "id_movimiento"});
        // Contributions carry two amounts, the worker's share before the employer's; swapping them
        // would compile without complaint, since both are Decimal.
        d.aportes.append({textoO(e, k("codigo_concepto"), QString()), numeroOCero(e, k("monto_trabajador")),
                          numeroOCero(e, k("monto_empleador"))});
    }
    return d;
}

MovimientoPlanilla MovimientoPlanilla::fromJson(const QJsonObject &o)
{
    MovimientoPlanilla m;
    // An unreadable breakdown only leaves this empty, while the ids and checks that follow can
    // still reject the movement.
    m.detalleJson = detalleDe(o.value(k("detalle_json")));
    enteroRequerido(o, k("id_periodo"));
    comprobarNumeros(o, {"dias_laborados", "horas_extra", "id_archivo_sustento"});
    comprobarTextos(o, {"estado_calculo", "tipo_documento"});
    m.idMovimiento = enteroRequerido(o, k("id_movimiento"));
    m.idTrabajador = enteroRequerido(o, k("id_trabajador"));
    m.ingresos = numeroOCero(o, k("ingresos"));
    m.descuentos = numeroOCero(o, k("descuentos"));
    m.aporteEmpleador = numeroOCero(o, k("aporte_empleador"));
    m.aporteTrabajador = numeroOCero(o, k("aporte_trabajador"));
    m.netoAPagar = numeroOCero(o, k("neto_a_pagar"));
    m.numeroDocumento = textoONada(o, k("numero_documento"));
    m.nombreCompleto = textoONada(o, k("nombre_completo"));
    m.modalidadLaboral = textoONada(o, k("modalidad_laboral"));
    m.familia = textoONada(o, k("familia"));
    // Kept optional, unlike the amounts above, so an absent cost can be told apart from a cost of
    // zero.
    m.costoEmpresa = numeroONada(o, k("costo_empresa"));
    m.nombreArchivoSustento = textoONada(o, k("nombre_archivo_sustento"));
    m.requiereSustento = banderaO(o, k("requiere_sustento"), false);
    // The defaults of these two flags differ on purpose of meaning: without them a movement reads
    // as needing no supporting file and as already having one, so silence from the service does
    // not mark it as lacking support.
    m.tieneSustento = banderaO(o, k("tiene_sustento"), true);
    return m;
}

QString MovimientoPlanilla::displayName() const
{
    // The name may be absent or blank; the document number is used then, and an empty string
    // results if that is absent too.
    const QString nombre = nombreCompleto.value_or(QString()).trimmed();
    if (!nombre.isEmpty())
        return nombre;
    return numeroDocumento.value_or(QString());
}

CambiosMesPlanilla CambiosMesPlanilla::fromJson(const QJsonObject &o)
{
    comprobarNumeros(o, {"id_cambio_mes"});
    enteroRequerido(o, k("id_periodo"));
    enteroRequerido(o, k("id_trabajador"));
    CambiosMesPlanilla c;
    // Days worked stay optional because zero days and "not given" differ; the other quantities
    // fall back to zero.
    c.diasLaborados = numeroONada(o, k("dias_laborados"));
    c.diasSubsidiados = numeroOCero(o, k("dias_subsidiados"));
    c.diasNoLaboradosNoSubsidiados = numeroOCero(o, k("dias_no_laborados_no_subsidiados"));
    c.horasExtra25 = numeroOCero(o, k("horas_extra_25"));
    c.horasExtra35 = numeroOCero(o, k("horas_extra_35"));
    c.trabajoFeriadoDescanso = numeroOCero(o, k("trabajo_feriado_descanso"));
    c.vacaciones = numeroOCero(o, k("vacaciones"));
    c.bono = numeroOCero(o, k("bono"));
    c.adelanto = numeroOCero(o, k("adelanto"));
    c.otrosDescuentos = numeroOCero(o, k("otros_descuentos"));
    c.otrosIngresos = numeroOCero(o, k("otros_ingresos"));
    c.ingresoOCeseEnElMes = banderaO(o, k("ingreso_o_cese_en_el_mes"), false);
    c.observacionesMes = textoONada(o, k("observaciones_mes"));
    return c;
}

OrderedJsonObject CambiosMesPlanilla::toJson() const
{
    OrderedJsonObject o;
    // An absent value leaves the key out entirely instead of sending null. For example, with no
    // days worked the body starts at "dias_subsidiados".
    if (diasLaborados)
        o.insert(k("dias_laborados"), *diasLaborados);
    o.insert(k("dias_subsidiados"), diasSubsidiados);
    o.insert(k("dias_no_laborados_no_subsidiados"), diasNoLaboradosNoSubsidiados);
    o.insert(k("horas_extra_25"), horasExtra25);
    o.insert(k("horas_extra_35"), horasExtra35);
    o.insert(k("trabajo_feriado_descanso"), trabajoFeriadoDescanso);
    o.insert(k("vacaciones"), vacaciones);
    o.insert(k("bono"), bono);
    o.insert(k("adelanto"), adelanto);
    o.insert(k("otros_descuentos"), otrosDescuentos);
    o.insert(k("otros_ingresos"), otrosIngresos);
    o.insert(k("ingreso_o_cese_en_el_mes"), ingresoOCeseEnElMes);
    // Present remarks are sent exactly as held, without trimming; absent ones omit the key.
    if (observacionesMes)
        o.insert(k("observaciones_mes"), *observacionesMes);
    return o;
}

// `document` is the raw reply from which `o` was decoded. It is needed only to recover the written
// order of the boxes, which QJsonObject does not keep; if it is empty the boxes come out sorted by
// name.
DeclaracionPeriodo DeclaracionPeriodo::fromJson(const QJsonObject &o, const QByteArray &document)
{
    comprobarTextos(o, {"periodo", "estado"});
    DeclaracionPeriodo d;
    d.totales = objetoOVacio(o, k("totales"));

    const QJsonObject plame = objetoOVacio(o, k("plame_0601"));
    d.plame0601 = bloqueComun<DeclaracionBloque>(plame);
    // The path leads to the `totales_casillas` member inside `plame_0601`, the same object whose
    // values are read on the next statement.
    const QStringList orden = document.isEmpty()
                                  ? QStringList()
                                  : json_text::memberNamesInOrder(document, {k("plame_0601"), k("totales_casillas")});
    d.plame0601.totalesCasillas = casillasDe(plame.value(k("totales_casillas")), orden);
    // Rows stay as raw JSON objects; here and in the blocks below a missing or malformed list
    // simply gives no rows.
    d.plame0601.items = objetosDeLista(plame.value(k("items")));

    const QJsonObject renta = objetoOVacio(o, k("renta_4ta"));
    d.renta4ta = bloqueComun<DeclaracionBloqueRenta4ta>(renta);
    d.renta4ta.totalHonorarios = numeroOCero(renta, k("total_honorarios"));
    d.renta4ta.totalRetencion = numeroOCero(renta, k("total_retencion"));
    d.renta4ta.totalNeto = numeroOCero(renta, k("total_neto"));
    d.renta4ta.items = objetosDeLista(renta.value(k("items")));

    const QJsonObject locacion = objetoOVacio(o, k("locacion"));
    d.locacion = bloqueComun<DeclaracionBloqueLocacion>(locacion);
    d.locacion.totalMonto = numeroOCero(locacion, k("total_monto"));
    d.locacion.items = objetosDeLista(locacion.value(k("items")));

    const QJsonObject registro = objetoOVacio(o, k("t_registro_pendientes"));
    d.tRegistroPendientes = bloqueComun<DeclaracionTRegistro>(registro);
    // New hires and leavers are kept in separate lists; the block's `cantidad` is taken as sent
    // and not compared with their sizes.
    d.tRegistroPendientes.altas = objetosDeLista(registro.value(k("altas")));
    d.tRegistroPendientes.ceses = objetosDeLista(registro.value(k("ceses")));
    return d;
}

BeneficioProceso BeneficioProceso::fromJson(const QJsonObject &o)
{
    // Checked for presence only; the process keeps its own id but not the organisation's.
    enteroRequerido(o, k("id_organizacion"));
    BeneficioProceso b;
    b.idProceso = enteroRequerido(o, k("id_proceso"));
    b.tipo = cualquieraComoTextoO(o.value(k("tipo")), QString());
    b.periodoRef = cualquieraComoTextoO(o.value(k("periodo_ref")), QString());
    b.estado = cualquieraComoTextoO(o.value(k("estado")), QString());
    // Stays optional, so the totals below and BeneficioDetalle can tell a missing summary from an
    // empty one.
    b.resumenJson = objetoONada(o.value(k("resumen_json")));
    return b;
}

bool BeneficioProceso::esCerrado() const
{
    return estado.toLower() == QLatin1String("cerrado");
}

Decimal BeneficioProceso::totalAPagar() const
{
    // The total is read from the summary on each call rather than stored; without a summary it is
    // zero.
    return resumenJson ? numeroFlexible(resumenJson->value(k("total_a_pagar"))) : Decimal();
}

qint64 BeneficioProceso::trabajadoresCount() const
{
    if (!resumenJson)
        return 0;
    const QJsonValue v = resumenJson->value(k("trabajadores"));
    // A JSON number is cut towards zero, so 3.9 counts as 3.
    if (v.isDouble())
        return qint64(std::trunc(v.toDouble()));
    bool ok = false;
    // Other kinds go through their text form: "12" surrounded by spaces gives 12, while "3.5" is
    // not a whole number and gives 0.
    const qint64 n = json::text(v).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

BeneficioLinea BeneficioLinea::fromJson(const QJsonObject &o)
{
    // The ids and the amount are read only as checks; the line keeps nothing but its concept.
    enteroRequerido(o, k("id_linea"));
    enteroRequerido(o, k("id_proceso"));
    enteroRequerido(o, k("id_trabajador"));
    numeroONada(o, k("monto"));
    return {cualquieraComoTextoO(o.value(k("concepto")), QString())};
}

BeneficioDetalle BeneficioDetalle::fromJson(const QJsonObject &o)
{
    const QJsonValue proceso = o.value(k("proceso"));
    // The process is the one part that must be present, since the summary below may have to be
    // taken from it.
    if (!proceso.isObject())
        throw DecodeException(QStringLiteral("Respuesta de planillas no válida: falta `proceso`."));
    BeneficioDetalle d;
    d.proceso = BeneficioProceso::fromJson(proceso.toObject());
    // A missing list or elements that are not objects are tolerated, but an object that
    // BeneficioLinea rejects fails the whole detail.
    for (const QJsonObject &linea : objetosDeLista(o.value(k("lineas"))))
        d.lineas.append(BeneficioLinea::fromJson(linea));
    const QJsonValue resumen = o.value(k("resumen"));
    // The detail's own summary wins whenever it is an object, even an empty one. Otherwise the
    // process's summary is used, and an empty object if there is none, so `resumen` can be read
    // without a presence check.
    d.resumen = resumen.isObject() ? resumen.toObject() : d.proceso.resumenJson.value_or(QJsonObject());
    return d;
}
