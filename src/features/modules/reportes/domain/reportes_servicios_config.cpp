/*
 * Holds the services report's column catalogue as tables built once, and turns a raw selection
 * into columns and data blocks. A stored selection goes through normalizarSeleccion first, which
 * renames old keys, drops unknown ones and adds the levels the others depend on. Its result then
 * feeds bloquesParaApi, which decides what to request, and camposActivosOrdenados, which decides
 * what to show. Everything hangs on the "level.field" form of the keys and on one dependency
 * chain: vouchers need payments, and payments need expenses.
 */
#include "features/modules/reportes/domain/reportes_servicios_config.h"

using namespace reportes_seleccion;

namespace {

// These are both the level keys and the prefixes of their fields' keys; the replacement table and
// the default selection spell the same texts out, so a rename has to reach them too.
const QString kRaiz = QStringLiteral("identificacion_servicio");
const QString kGastos = QStringLiteral("gastos_recurrentes");
const QString kPagos = QStringLiteral("pagos");
const QString kComprobantes = QStringLiteral("comprobantes_compra");

// Builds each full key as level, dot and field, so "pagos" with "fecha" gives "pagos.fecha". The
// texts are read as UTF-8 because labels such as "Detracción" and "N° ticket" are not ASCII.
ReportesCampos camposDe(const QString &nivel, std::initializer_list<std::pair<const char *, const char *>> campos)
{
    ReportesCampos out;
    for (const auto &[campo, label] : campos)
        out.append({nivel + QLatin1Char('.') + QString::fromUtf8(campo), QString::fromUtf8(label)});
    return out;
}

} // namespace

const ReportesCampos &ReportesServiciosConfig::camposPagos()
{
    static const ReportesCampos c = camposDe(kPagos, {{"fecha", "Fecha"},
                                                      {"monto", "Monto"},
                                                      {"medio", "Medio"},
                                                      {"cuenta", "Cuenta"},
                                                      {"estado", "Estado"},
                                                      {"requiere_comprobante", "Comprobante"}});
    return c;
}

const ReportesCampos &ReportesServiciosConfig::camposComprobantesCompra()
{
    static const ReportesCampos c = camposDe(kComprobantes, {{"documento", "Documento"},
                                                             {"tipo", "Tipo"},
                                                             {"fecha", "Fecha"},
                                                             {"proveedor", "Proveedor"},
                                                             {"ruc", "RUC"},
                                                             {"subtotal", "Subtotal"},
                                                             {"igv", "IGV"},
                                                             {"monto", "Total"},
                                                             {"estado", "Estado"}});
    return c;
}

// The order here is the column order of the table, and the root comes first. A key added here is
// accepted by normalizarSeleccion without further changes, while one removed is dropped from
// stored selections unless reemplazos maps it to another.
const QList<ReportesNivelConfig> &ReportesServiciosConfig::niveles()
{
    static const QList<ReportesNivelConfig> n{
        {kRaiz, QStringLiteral("Servicios"), QStringLiteral("local_shipping_outlined"),
         camposDe(kRaiz, {{"expediente", "Expediente"},
                          {"fecha", "Fecha"},
                          {"cliente", "Cliente"},
                          {"ejecutora", "Ejecutora"},
                          {"fecha_inicio", "Fecha inicio"},
                          {"remitente_numero", "N° remitente"},
                          {"remitente_fecha", "Fecha remitente"},
                          {"transportista_numero", "N° transportista"},
                          {"transportista_fecha", "Fecha transportista"},
                          {"ticket_numero", "N° ticket"},
                          {"ticket_fecha", "Fecha ticket"},
                          {"tipo_flete", "Tipo de flete"},
                          {"pu", "P.U."},
                          {"conformidad", "Conformidad"},
                          {"cantidad", "Cantidad"},
                          {"monto", "Monto"},
                          {"subtotal", "Subtotal"},
                          {"igv", "IGV"},
                          {"total", "Total"},
                          {"detraccion", "Detracción"},
                          {"estado", "Estado"}}),
         true},
        {kGastos, QStringLiteral("Gastos"), QStringLiteral("money_off_csred_outlined"),
         camposDe(kGastos, {{"tipo", "Tipo"},
                            {"grupo", "Grupo"},
                            {"generica", "Genérica"},
                            {"especifica", "Específica"},
                            {"fecha", "Fecha"},
                            {"monto", "Monto"},
                            {"estado", "Estado"}}),
         false},
        {kPagos, QStringLiteral("Pagos"), QStringLiteral("request_quote_outlined"), camposPagos(), false},
        {kComprobantes, QStringLiteral("Comprobantes"), QStringLiteral("receipt_long_outlined"),
         camposComprobantesCompra(), false},
    };
    return n;
}

// The old keys on the left are no longer in the catalogue, so without an entry here they would be
// discarded as unknown. The new keys on the right skip that check and must exist in the catalogue.
// One replacement crosses levels: the expenses' "ejecutora" becomes a root field and no longer
// switches expenses on.
const QList<QPair<QString, QStringList>> &ReportesServiciosConfig::reemplazos()
{
    static const QList<QPair<QString, QStringList>> r{
        {QStringLiteral("identificacion_servicio.remitente"),
         {QStringLiteral("identificacion_servicio.remitente_numero"),
          QStringLiteral("identificacion_servicio.remitente_fecha")}},
        {QStringLiteral("identificacion_servicio.transportista"),
         {QStringLiteral("identificacion_servicio.transportista_numero"),
          QStringLiteral("identificacion_servicio.transportista_fecha")}},
        {QStringLiteral("identificacion_servicio.ticket"),
         {QStringLiteral("identificacion_servicio.ticket_numero"),
          QStringLiteral("identificacion_servicio.ticket_fecha")}},
        {QStringLiteral("gastos_recurrentes.ejecutora"), {QStringLiteral("identificacion_servicio.ejecutora")}},
        {QStringLiteral("gastos_recurrentes.concepto"), {QStringLiteral("gastos_recurrentes.especifica")}},
    };
    return r;
}

// The root has to stay first, since normalizarSeleccion skips one entry to get at the default
// fields.
const QStringList &ReportesServiciosConfig::seleccionPorDefecto()
{
    static const QStringList s{kRaiz, QStringLiteral("identificacion_servicio.expediente"),
                               QStringLiteral("identificacion_servicio.fecha"),
                               QStringLiteral("identificacion_servicio.cliente"),
                               QStringLiteral("identificacion_servicio.monto")};
    return s;
}

// The steps depend on their order: keys are renamed and filtered before any rule looks at them,
// and duplicates go last because replacements and defaults are appended unchecked. For example,
// {"comprobantes_compra.ruc"} gains the root in front, then the four default root fields, then the
// keys of vouchers, payments and expenses, nine entries in all.
QStringList ReportesServiciosConfig::normalizarSeleccion(const QStringList &entrada)
{
    static const QSet<QString> conocidas = clavesConocidas(niveles());
    QStringList lista;
    for (const QString &e : entrada) {
        bool reemplazada = false;
        for (const auto &[guardada, nuevas] : reemplazos())
            if (e == guardada) {
                // The new keys take the old one's place, so the user's order survives;
                // "identificacion_servicio.ticket" becomes its number and its date, side by side.
                lista.append(nuevas);
                reemplazada = true;
                break;
            }
        if (!reemplazada && conocidas.contains(e))
            lista.append(e);
    }
    if (!lista.contains(kRaiz))
        lista.prepend(kRaiz);
    const QString conformidad = QStringLiteral("identificacion_servicio.conformidad");
    const QString cantidad = QStringLiteral("identificacion_servicio.cantidad");
    // Conformidad brings cantidad with it, placed right after it unless the selection already has
    // it somewhere.
    if (lista.contains(conformidad) && !lista.contains(cantidad))
        insertarDespues(lista, conformidad, cantidad);
    // The root key alone gives no columns, so a selection without root fields gets the default
    // ones at its end.
    if (!algunoEmpiezaCon(lista, kRaiz + QLatin1Char('.')))
        lista.append(seleccionPorDefecto().mid(1));
    // The deepest level is tested first because it pulls in the ones above it; testing expenses
    // first would end the chain before payments or vouchers were completed. A lone field such as
    // "pagos.monto" is enough to add its level key.
    if (nivelActivo(lista, kComprobantes)) {
        agregarSiFalta(lista, kComprobantes);
        agregarSiFalta(lista, kPagos);
        agregarSiFalta(lista, kGastos);
    } else if (nivelActivo(lista, kPagos)) {
        agregarSiFalta(lista, kPagos);
        agregarSiFalta(lista, kGastos);
    } else if (nivelActivo(lista, kGastos)) {
        agregarSiFalta(lista, kGastos);
    }
    return sinDuplicados(lista);
}

// Starts from the levels in order of appearance and appends what they depend on. For example,
// {"identificacion_servicio.fecha", "pagos.monto", "identificacion_servicio.ticket_fecha"} gives
// identificacion_servicio, pagos, ticket_peso and gastos_recurrentes.
QStringList ReportesServiciosConfig::bloquesParaApi(const QStringList &seleccion)
{
    QStringList bloques = nivelesEnOrden(seleccion);
    agregarSiFalta(bloques, kRaiz);
    // A prefix test covers both the number and the date field, and the older undivided key if the
    // selection was not normalized.
    if (algunoEmpiezaCon(seleccion, QStringLiteral("identificacion_servicio.remitente")))
        agregarSiFalta(bloques, QStringLiteral("remitente"));
    if (algunoEmpiezaCon(seleccion, QStringLiteral("identificacion_servicio.transportista")))
        agregarSiFalta(bloques, QStringLiteral("transportista"));
    if (algunoEmpiezaCon(seleccion, QStringLiteral("identificacion_servicio.ticket"))
        || seleccion.contains(QStringLiteral("identificacion_servicio.conformidad"))
        || seleccion.contains(QStringLiteral("identificacion_servicio.cantidad")))
        agregarSiFalta(bloques, QStringLiteral("ticket_peso"));
    if (bloques.contains(kComprobantes)) {
        agregarSiFalta(bloques, kPagos);
        agregarSiFalta(bloques, kGastos);
    }
    if (bloques.contains(kPagos))
        agregarSiFalta(bloques, kGastos);
    return bloques;
}

// A field outside the root needs its level key as well: {"pagos.monto"} alone gives no column, but
// adding "pagos" gives Monto. Normalizing first adds those level keys.
ReportesCampos ReportesServiciosConfig::camposActivosOrdenados(const QSet<QString> &seleccion)
{
    ReportesCampos out;
    for (const ReportesNivelConfig &n : niveles())
        if (n.raiz || seleccion.contains(n.clave))
            out.append(camposEn(n, seleccion));
    return out;
}
