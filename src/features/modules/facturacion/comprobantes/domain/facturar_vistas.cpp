/*
 * Turns the pending, registered and issued lists into what the invoicing views show: filtered
 * rows, KPI figures, messages, and the fiscal ids needed to issue. FacturarBandejas keeps each
 * list as received together with its cut by the chosen months. A setter that brings something new
 * redoes the cut and raises m_generacion, and kpi() compares that number to know when its stored
 * result is out of date. Search text and the other filters are applied on each query, on top of
 * the month cut.
 */
#include "features/modules/facturacion/comprobantes/domain/facturar_vistas.h"

#include "core/api/json_readers.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/base/domain/facturacion_sunat_vocabulario.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace {

// The state that stands for every pending row, both in the KPI and when a state filter is applied.
const QString kNoEnviado = QStringLiteral("no_enviado");

// A whole id from a JSON number, cut toward zero; none for null or absent.
std::optional<qint64> idFiscalDe(const QJsonValue &v, const QString &clave)
{
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    // 2^53: past it a double no longer holds every whole number.
    constexpr double kMayorEntero = 9007199254740992.0;
    // 12.9 gives 12, while the text "12" or a number past the limit throws, so an unreadable id is
    // not mistaken for a missing one.
    if (v.isDouble() && std::isfinite(v.toDouble()) && std::abs(v.toDouble()) <= kMayorEntero)
        return qint64(std::trunc(v.toDouble()));
    throw AppException(QStringLiteral("La respuesta de credenciales fiscales trae un \"%1\" que no es un número.").arg(clave));
}

RecordSearchRules<FacturacionPendiente> reglasPendientes()
{
    RecordSearchRules<FacturacionPendiente> r;
    r.id = [](const FacturacionPendiente &p) { return p.idServicio; };
    r.order = RecordOrder::asServed;
    r.texts = [](const FacturacionPendiente &p, const NoRelatedRecords &) {
        return QStringList{p.codigo, p.clienteDisplayTabla(), p.clienteNombre, p.clienteNombreComercial.value_or(QString()),
                           p.clienteDocumento};
    };
    return r;
}

RecordSearchRules<FacturacionEmitido> reglasRegistrados()
{
    RecordSearchRules<FacturacionEmitido> r;
    // The voucher's own id can be missing, so the key comes from a function that makes one up from
    // the other fields.
    r.id = &facturacionEmitidoClave;
    r.order = RecordOrder::asServed;
    r.texts = [](const FacturacionEmitido &e, const NoRelatedRecords &) {
        return QStringList{e.expedienteDisplay(), e.terceroNombreSnapshot.value_or(QString()),
                           e.terceroDocSnapshot.value_or(QString()), e.numeroDisplay()};
    };
    return r;
}

// Each record's place in the months (the mask, by index) and those within them.
template<typename R, typename FechaDe>
void cortarPeriodo(const QList<R> &items, const QSet<QString> &meses, FechaDe fechaDe, std::vector<char> &mascara,
                   QList<R> &dentro)
{
    // One entry per item in the same order, so mascara[i] speaks of items.at(i). The filters
    // depend on this when they look up positions found by the search.
    mascara.assign(size_t(items.size()), 1);
    dentro.clear();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const bool enMeses = fechaEnMesesFiltro(fechaDe(items.at(i)), meses);
        mascara[size_t(i)] = enMeses;
        if (enMeses)
            dentro.append(items.at(i));
    }
}

// A missing client and one made of blanks both come out empty, which the callers read as no client
// filter.
QString clienteRecortado(const std::optional<QString> &cliente)
{
    return cliente.value_or(QString()).trimmed();
}

} // namespace

QString facturarVistaNombre(FacturarVista vista)
{
    // There is no default case, so a compiler with switch warnings on can point out a new view
    // that has no name yet.
    switch (vista) {
    case FacturarVista::porFacturar: return QStringLiteral("por_facturar");
    case FacturarVista::emitidos: return QStringLiteral("emitidos");
    case FacturarVista::registrados: return QStringLiteral("registrados");
    }
    return {};
}

FacturarHints facturarHints(FacturarVista vista)
{
    switch (vista) {
    case FacturarVista::porFacturar:
        return {QStringLiteral("Buscar por servicio, cliente o documento..."),
                QStringLiteral("Buscar por servicio, cliente, documento o expediente...")};
    case FacturarVista::emitidos:
        return {QStringLiteral("Buscar por cliente, número de documento..."),
                QStringLiteral("Buscar por cliente, número de documento...")};
    case FacturarVista::registrados:
        return {QStringLiteral("Buscar por expediente, comprobante o cliente..."),
                QStringLiteral("Buscar por expediente, comprobante, cliente o documento...")};
    }
    return {};
}

bool FacturarFiltros::algunoActivo(bool conEstado) const
{
    // With conEstado false a chosen state does not count: a state alone then gives false, while a
    // type or a non-blank client still gives true.
    return tipo.has_value() || (conEstado && estadoSunat.has_value()) || !clienteRecortado(cliente).isEmpty();
}

FacturarContextoEmision facturarContextoEmisionDe(const QJsonObject &credenciales)
{
    FacturarContextoEmision c;
    // The checks run in order and the first that fails sets the message and returns. The ids are
    // assigned only at the end, once all have passed. Without credentials the ids are not even
    // read, so a malformed one does not throw in that case.
    if (!json::isTrue(credenciales.value(QStringLiteral("tiene_credenciales")))) {
        c.mensaje = QStringLiteral("La facturación electrónica aún no está lista para operar. Revisá el estado en Mi "
                                   "Empresa › Facturación electrónica.");
        return c;
    }
    // Both ids are read before either is judged, so an unreadable branch id throws even when the
    // company is missing.
    const std::optional<qint64> empresa =
        idFiscalDe(credenciales.value(QStringLiteral("fiscora_company_id")), QStringLiteral("fiscora_company_id"));
    const std::optional<qint64> sucursal =
        idFiscalDe(credenciales.value(QStringLiteral("fiscora_branch_id")), QStringLiteral("fiscora_branch_id"));
    // Zero and negative ids count as absent. A value of 0.7 also ends here, because it was cut to
    // 0.
    if (!empresa || *empresa < 1) {
        c.mensaje = QStringLiteral("Todavía no hay empresa fiscal vinculada a tu organización. Si acabás de dar de alta "
                                   "la cuenta, esperá unos minutos; si persiste, contactá soporte.");
        return c;
    }
    if (!sucursal || *sucursal < 1) {
        c.mensaje = QStringLiteral("Falta una sucursal fiscal vinculada al emisor. En Mi Empresa › Fiscal › Sucursales "
                                   "registrá o actualizá una sucursal.");
        return c;
    }
    c.idEmpresa = empresa;
    c.idSucursal = sucursal;
    return c;
}

FacturarContextoEmision facturarContextoEmisionLecturaFallida(const QString &motivo)
{
    FacturarContextoEmision c;
    c.mensaje = QStringLiteral("No se pudo verificar la configuración de facturación: ") + motivo;
    // Tells a failed read apart from the blocked cases of facturarContextoEmisionDe, which carry a
    // message too but come from an answer that was read.
    c.lecturaFallida = true;
    return c;
}

QString facturarMensajeEmisionBloqueada(const FacturarContextoEmision &contexto, bool verificando)
{
    // While a check is running, the message held in the context is passed over for the general
    // text, which also serves a context without a message.
    if (!verificando && contexto.mensaje)
        return *contexto.mensaje;
    return QStringLiteral("Completá el alta fiscal en Mi Empresa › Fiscal y registrá sucursales en Mi Empresa › Fiscal › "
                          "Sucursales.");
}

FacturarAvisoSinPendientes facturarAvisoSinPendientes(const QString &busqueda, const std::optional<QString> &cliente,
                                                      bool hayPendientes, bool hayMeses, bool algunoEnPeriodo)
{
    // The order decides which cause is named: search, then client, then period. With three pending
    // services and none in the chosen month the period is blamed; with no pending services at all
    // the last text is used even if a month is chosen. Only that last text sets the flag to true.
    if (!busqueda.trimmed().isEmpty())
        return {QStringLiteral("No hay servicios que coincidan con «") + busqueda.trimmed() + QStringLiteral("»."), false};
    if (!clienteRecortado(cliente).isEmpty())
        return {QStringLiteral("No hay servicios pendientes para el cliente seleccionado."), false};
    if (hayPendientes && hayMeses && !algunoEnPeriodo)
        return {QStringLiteral("No hay servicios pendientes en el período seleccionado."), false};
    return {QStringLiteral("No hay servicios pendientes de facturar."), true};
}

QString facturarMensajeEmisionNoPermitida(const FacturacionPendiente &p)
{
    // Does not check whether issuing is barred; the caller must know that already. A linked
    // registration that is not complete gets the first text, and every other row gets the SIRE
    // one.
    if (p.registroExterno && p.registroExterno->vinculado && !p.registroExterno->completo)
        return QStringLiteral("Este servicio ya tiene un comprobante vinculado. Completá el PDF u omitilo.");
    return QStringLiteral("Hay un comprobante en libro SIRE para este servicio. Vinculalo o elegí «Descartar "
                          "vinculación» para emitir uno nuevo.");
}

qint64 facturacionEmitidoClave(const FacturacionEmitido &e)
{
    // Real ids stay positive and made-up keys are negative, so the two kinds cannot collide.
    if (e.idComprobante && *e.idComprobante > 0)
        return *e.idComprobante;
    // The separator keeps neighbouring fields apart: series "F1" with number "23" would otherwise
    // read the same as "F12" with "3". Records equal in all four fields share a key, and the same
    // record gets the same key on every load.
    const QByteArray clave = QString::number(e.idServicio.value_or(0)).toUtf8() + '|' + e.serie.toUtf8() + '|'
                             + e.correlativo.toUtf8() + '|' + e.numeroCompleto.value_or(QString()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(clave, QCryptographicHash::Sha1);
    qint64 n = 0;
    // Seven bytes reach at most 2^56 - 1, which fits a qint64. The added 1 keeps the result below
    // zero even when n is 0, which gives -1.
    for (int i = 0; i < 7; ++i)
        n = (n << 8) | quint8(hash.at(i));
    return -(n + 1);
}

FacturarKpi facturarKpi(FacturarVista vista, const QList<FacturacionPendiente> &pendientes,
                        const QList<FacturacionEmitido> &registrados, const QList<SunatDocumento> &emitidos,
                        const QHash<QString, QString> &nombres)
{
    // The three counts and the accepted and rejected figures are filled whatever the view; states,
    // types and clients depend on it.
    FacturarKpi k;
    k.pendientes = int(pendientes.size());
    k.registrados = int(registrados.size());
    k.emitidos = int(emitidos.size());
    QStringList estadosEmitidos;
    estadosEmitidos.reserve(emitidos.size());
    for (const SunatDocumento &d : emitidos)
        estadosEmitidos.append(d.sunatStatus);
    k.aceptadas = contarEstadosSunatAceptados(estadosEmitidos);
    k.rechazadas = contarEstadosSunatRechazados(estadosEmitidos);
    switch (vista) {
    case FacturarVista::porFacturar:
        k.estados.fill(kNoEnviado, pendientes.size());
        k.tipos.reserve(pendientes.size());
        for (const FacturacionPendiente &p : pendientes)
            k.tipos.append(p.tipoComprobanteVentaKpi());
        k.clientes = facturacionClienteKpiStatsPendientes(pendientes, nombres);
        break;
    case FacturarVista::emitidos:
        k.estados = estadosEmitidos;
        // Documents without a type are skipped, so the types can be fewer than the states: five
        // documents with one untyped give five states and four types.
        for (const SunatDocumento &d : emitidos)
            if (d.tipoDocumento)
                k.tipos.append(d.tipoDocumento);
        k.clientes = facturacionClienteKpiStatsEmitidos(emitidos, nombres);
        break;
    case FacturarVista::registrados:
        // No states are added for this view, and rows whose type is unknown are left out of the
        // types.
        for (const FacturacionEmitido &e : registrados)
            if (const std::optional<FactDocumentType> tipo = e.tipoComprobanteVentaKpi())
                k.tipos.append(tipo);
        k.clientes = facturacionClienteKpiStatsRegistrados(registrados, nombres);
        break;
    }
    return k;
}

QString facturarKpiConteo(int n)
{
    return n == 0 ? QStringLiteral("—") : QString::number(n);
}

quint64 huellaNombresComerciales(const QHash<QString, QString> &nombres)
{
    // QHash has no fixed order, so the keys are sorted to make equal contents give the same
    // number. The names "a" for 1 and "b" for 2 are hashed as "1:a", a newline, "2:b" and a
    // newline.
    QStringList rucs = nombres.keys();
    rucs.sort();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString &ruc : rucs) {
        hash.addData((ruc + QLatin1Char(':') + nombres.value(ruc)).toUtf8());
        hash.addData(QByteArrayView("\n"));
    }
    const QByteArray h = hash.result();
    quint64 n = 0;
    // The first 8 of the 20 hash bytes fill the 64 bits, the first byte ending up highest.
    for (int i = 0; i < 8; ++i)
        n = (n << 8) | quint8(h.at(i));
    // 0 stands for "nothing handed over yet".
    return n == 0 ? 1 : n;
}

QSet<QString> facturarMesesFiltro(const std::optional<QStringList> &meses)
{
    // No list and an empty list both give an empty set, which facturarEmitidosEnPeriodo takes as
    // no limit by month.
    if (!meses)
        return {};
    return QSet<QString>(meses->cbegin(), meses->cend());
}

QList<SunatDocumento> facturarEmitidosEnPeriodo(const QList<SunatDocumento> &documentos, const QSet<QString> &meses)
{
    // Sorted on this path too, so choosing or clearing months does not change the ordering rule.
    if (meses.isEmpty())
        return ordenarEmitidosPorFechaYNumero(documentos);
    QList<SunatDocumento> kept;
    for (const SunatDocumento &d : documentos)
        if (fechaEnMesesFiltro(d.fechaEmision, meses))
            kept.append(d);
    return ordenarEmitidosPorFechaYNumero(std::move(kept));
}

FacturarBandejas::FacturarBandejas()
    : m_pendientes(reglasPendientes())
    , m_registrados(reglasRegistrados())
{
}

void FacturarBandejas::setPendientes(const QList<FacturacionPendiente> &pendientes)
{
    // Compares storage and not contents, so an unchanged list is recognised without going through
    // its rows. The copy kept below holds that storage, so a caller that modifies its list
    // detaches from it and is seen as new. An equal list with storage of its own is processed
    // again.
    if (m_pendientesRecibidos.isSharedWith(pendientes) && m_pendientes.generation() > 0)
        return;
    m_pendientesRecibidos = pendientes;
    // The items must be set before the cut, which reads them back from m_pendientes. Raising the
    // generation is what makes kpi() recalculate.
    m_pendientes.setItems(pendientes);
    periodoPendientes();
    ++m_generacion;
}

void FacturarBandejas::setRegistrados(const QList<FacturacionEmitido> &registrados)
{
    if (m_registradosRecibidos.isSharedWith(registrados) && m_registrados.generation() > 0)
        return;
    m_registradosRecibidos = registrados;
    m_registrados.setItems(registrados);
    periodoRegistrados();
    ++m_generacion;
}

void FacturarBandejas::setEmitidos(const QList<SunatDocumento> &documentos)
{
    // Two empty lists can count as sharing storage, so the flag lets the first list through even
    // when it is empty.
    if (m_emitidosTomados && m_emitidosRecibidos.isSharedWith(documentos))
        return;
    m_emitidosTomados = true;
    m_emitidosRecibidos = documentos;
    periodoEmitidos();
    ++m_generacion;
}

void FacturarBandejas::periodoEmitidos()
{
    // Cuts from the list as received and not from the previous cut, so widening the months brings
    // rows back.
    m_emitidosEnPeriodo = facturarEmitidosEnPeriodo(m_emitidosRecibidos, m_meses);
}

const FacturarKpi &FacturarBandejas::kpi(FacturarVista vista, const QHash<QString, QString> &nombres,
                                         quint64 huellaNombres) const
{
    // The names themselves are not compared: huellaNombres must belong to the nombres passed, or a
    // result made with other names is returned. The reference given back points into the stored
    // result, which the next recalculation overwrites.
    if (!m_kpi || m_kpi->generacion != m_generacion || m_kpi->vista != vista || m_kpi->huella != huellaNombres)
        m_kpi = KpiGuardado{m_generacion, vista, huellaNombres,
                            facturarKpi(vista, m_pendientesEnPeriodo, m_registradosEnPeriodo, m_emitidosEnPeriodo,
                                        nombres)};
    return m_kpi->kpi;
}

void FacturarBandejas::setMeses(const QSet<QString> &meses)
{
    // The same months in a new set change nothing, so the stored KPI stays valid.
    if (meses == m_meses)
        return;
    // Assigned before the three cuts, which read m_meses.
    m_meses = meses;
    periodoPendientes();
    periodoRegistrados();
    periodoEmitidos();
    ++m_generacion;
}

void FacturarBandejas::periodoPendientes()
{
    // A pending row is placed in a month by fechaGuiaRemision; a row without one is tested as an
    // empty date.
    cortarPeriodo(m_pendientes.items(), m_meses,
                  [](const FacturacionPendiente &p) { return p.fechaGuiaRemision.value_or(QString()); },
                  m_pendienteEnPeriodo, m_pendientesEnPeriodo);
}

void FacturarBandejas::periodoRegistrados()
{
    cortarPeriodo(m_registrados.items(), m_meses, [](const FacturacionEmitido &e) { return e.fechaEmision; },
                  m_registradoEnPeriodo, m_registradosEnPeriodo);
}

QList<FacturacionPendiente> FacturarBandejas::pendientesFiltrados(const QString &busqueda, const FacturarFiltros &f,
                                                                  const QHash<QString, QString> &nombres) const
{
    QList<FacturacionPendiente> out;
    // Every pending row is "no_enviado" at SUNAT: a state filter keeps all or none.
    if (f.estadoSunat && claveEstadoSunat(kNoEnviado) != *f.estadoSunat)
        return out;
    const QString cliente = clienteRecortado(f.cliente);
    const QList<FacturacionPendiente> &items = m_pendientes.items();
    // The search covers the whole list and yields positions in items(), so the same i reads the
    // month mask.
    for (int i : m_pendientes.matching(busqueda)) {
        if (!m_pendienteEnPeriodo[size_t(i)])
            continue;
        const FacturacionPendiente &p = items.at(i);
        if (!cliente.isEmpty() && p.clienteDocumento.trimmed() != cliente)
            continue;
        if (f.tipo && p.tipoComprobanteVentaKpi() != *f.tipo)
            continue;
        // Trade names are added only to the rows that passed, so the search and the filters above
        // work on the row as received.
        out.append(enrichPendienteTabla(p, nombres));
    }
    return out;
}

QList<FacturacionEmitido> FacturarBandejas::registradosFiltrados(const QString &busqueda, const FacturarFiltros &f) const
{
    // f.estadoSunat plays no part here; only the search, the months, the client and the type
    // narrow this list.
    QList<FacturacionEmitido> out;
    const QString cliente = clienteRecortado(f.cliente);
    const QList<FacturacionEmitido> &items = m_registrados.items();
    for (int i : m_registrados.matching(busqueda)) {
        if (!m_registradoEnPeriodo[size_t(i)])
            continue;
        const FacturacionEmitido &e = items.at(i);
        if (!cliente.isEmpty() && e.terceroDocSnapshot.value_or(QString()).trimmed() != cliente)
            continue;
        // Both sides are optional and f.tipo holds a value here, so a row of unknown type does not
        // match and is dropped.
        if (f.tipo && e.tipoComprobanteVentaKpi() != f.tipo)
            continue;
        out.append(e);
    }
    return out;
}
