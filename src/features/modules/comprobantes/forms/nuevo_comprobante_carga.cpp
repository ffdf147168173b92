#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_gastos_fuente.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_proveedor_normalization.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"
#include "features/modules/empresa/repositories/empresa_repository.h"

#include <QJsonArray>
#include <QSet>

namespace {

bool idCargaPositivo(const std::optional<qint64> &id)
{
    return id && *id >= 1;
}

// A loaded row stands for the listing's one: the same application line, or
// (when either lacks one) the same confirmed payment.
bool cargadoCoincide(const GastoPendiente &cargado, const GastoPendiente &inicial)
{
    if (cargado.idGasto != inicial.idGasto)
        return false;
    if (idCargaPositivo(cargado.idAplicacionPago) && idCargaPositivo(inicial.idAplicacionPago))
        return *cargado.idAplicacionPago == *inicial.idAplicacionPago;
    return idCargaPositivo(cargado.idPagoReferenciaComprobantes)
           && cargado.idPagoReferenciaComprobantes == inicial.idPagoReferenciaComprobantes;
}

std::optional<Pago> pagoConId(const QList<Pago> &pagos, std::optional<qint64> id)
{
    if (!idCargaPositivo(id))
        return std::nullopt;
    for (const Pago &p : pagos) {
        if (p.idPago == *id)
            return p;
    }
    return std::nullopt;
}

OperationOptions opcionesLectura()
{
    OperationOptions o;
    // The user reads the client's own sentence, never the exception's text.
    o.words = [](const std::exception_ptr &e) { return operationFriendlyText(e); };
    return o;
}

struct ListasLeidas
{
    OperationOutcome<QList<GastoPendiente>> gastos;
    OperationOutcome<QList<Pago>> pagos;
    OperationOutcome<ComprobantesListados> comprobantes;
};

QString textoDe(const QJsonObject &m, const QString &clave)
{
    return m.value(clave).toVariant().toString().trimmed();
}

} // namespace

// The three reads, one after the other. A stopped read stops the rest.
QCoro::Task<ListasLeidas> leerListas(AliveGuard alive, ComprobantesGastosFuente *fuente, ComprobantesApi *api)
{
    ListasLeidas r;
    const std::function<QCoro::Task<QList<GastoPendiente>>()> leerGastos = [fuente] {
        return fuente->listarGastos(false, NuevoComprobanteSheetState::kLimiteGastos);
    };
    r.gastos = co_await runOperation<QList<GastoPendiente>>(alive, opcionesLectura(), leerGastos);
    if (!alive || r.gastos.stopped())
        co_return r;
    const std::function<QCoro::Task<QList<Pago>>()> leerPagos = [fuente] {
        return fuente->listarPagos(false, false, NuevoComprobanteSheetState::kLimitePagos);
    };
    r.pagos = co_await runOperation<QList<Pago>>(alive, opcionesLectura(), leerPagos);
    if (!alive || r.pagos.stopped())
        co_return r;
    const std::function<QCoro::Task<ComprobantesListados>()> leerComprobantes = [api] {
        return api->listar(NuevoComprobanteSheetState::kLimiteComprobantes);
    };
    r.comprobantes = co_await runOperation<ComprobantesListados>(alive, opcionesLectura(), leerComprobantes);
    co_return r;
}

void NuevoComprobanteSheetState::setLoading(bool on)
{
    if (m_busy.setLoading(on))
        emit changed();
}

void NuevoComprobanteSheetState::setGuardando(bool on)
{
    if (!m_busy.setSaving(on))
        return;
    emit savingChanged(m_busy.writing());
    emit changed();
}

void NuevoComprobanteSheetState::setConfirmando(bool on)
{
    if (!m_busy.setWorking(on))
        return;
    emit savingChanged(m_busy.writing());
    emit changed();
}

void NuevoComprobanteSheetState::abrir()
{
    if (m_entrada.soloLectura && m_entrada.comprobanteInicial) {
        startDetached(cargarConsultaSoloLectura(), QStringLiteral("comprobante: consulta"));
        return;
    }
    if (esBorradorEnEdicion()) {
        startDetached(cargarGastosYPagos(true), QStringLiteral("comprobante: carga del borrador"));
    } else {
        startDetached(cargarGastosYPagos(false), QStringLiteral("comprobante: carga"));
    }
    startDetached(cargarRucEmpresa(), QStringLiteral("comprobante: RUC de la empresa"));
    emit ajusteAlturaPedido(false);
}

void NuevoComprobanteSheetState::reintentarCarga()
{
    if (cargando())
        return;
    startDetached(cargarGastosYPagos(esBorradorEnEdicion()), QStringLiteral("comprobante: recarga"));
}

QCoro::Task<void> NuevoComprobanteSheetState::cargarGastosYPagos(bool segundoPlano)
{
    if ((m_entrada.soloLectura && m_entrada.comprobanteInicial) || !m_deps.gastos || !m_deps.api)
        co_return;
    const AliveGuard alive(this);
    const int generacion = ++m_generacionCarga;
    if (!segundoPlano)
        setLoading(true);

    ListasLeidas leidas = co_await leerListas(alive, m_deps.gastos, m_deps.api);
    if (!alive)
        co_return;
    if (generacion != m_generacionCarga)
        co_return;
    if (leidas.gastos.stopped() || leidas.pagos.stopped() || leidas.comprobantes.stopped()) {
        setLoading(false);
        co_return;
    }

    const QList<GastoPendiente> &iniciales = m_entrada.gastosIniciales;
    QSet<qint64> idsIniciales;
    for (const GastoPendiente &g : iniciales)
        idsIniciales.insert(g.idGasto);

    // Each list keeps what it held when its read failed.
    if (leidas.gastos.done()) {
        const QList<GastoPendiente> &filas = *leidas.gastos.value;
        QList<GastoPendiente> fusionados;
        fusionados.reserve(filas.size());
        for (const GastoPendiente &g : filas)
            fusionados.append(fusionarGastoConInicialSiHaceFalta(g));
        m_lecturaGastos = {filas.size() >= kLimiteGastos, std::nullopt, true};
        m_gastos = EjecutoraScope::filtrarGastos(fusionados, m_deps.ejecutoras);
    } else {
        m_lecturaGastos.error = leidas.gastos.error;
    }
    if (leidas.pagos.done()) {
        m_lecturaPagos = {leidas.pagos.value->size() >= kLimitePagos, std::nullopt, true};
        m_pagos = *leidas.pagos.value;
    } else {
        m_lecturaPagos.error = leidas.pagos.error;
    }
    QList<QJsonObject> delServicio;
    if (leidas.comprobantes.done()) {
        const ComprobantesListados &l = *leidas.comprobantes.value;
        m_lecturaComprobantes = {l.posiblementeCortado || l.items.size() >= kLimiteComprobantes, std::nullopt, true};
        delServicio = EjecutoraScope::filtrarComprobantes(l.items, m_deps.ejecutoras);
        m_comprobantesDelServicio = true;
    } else {
        // The listing's rows stand alone.
        m_lecturaComprobantes.error = leidas.comprobantes.error;
        m_comprobantesDelServicio = false;
    }
    m_comprobantesExistentes = mergeComprobantesPorIdPreferirSegundoCanonico(m_entrada.comprobantes, delServicio);
    ++m_versionListas;

    if (!leidas.gastos.done() || !leidas.pagos.done()) {
        setLoading(false);
        emit changed();
        co_return;
    }

    // The base expense: the loaded row of the listing's, by application.
    if (!iniciales.isEmpty()) {
        int base = 0;
        for (int i = 0; i < iniciales.size(); ++i) {
            if (gastoEsFilaGrupoAgrupacionLibre(iniciales[i])) {
                base = i;
                break;
            }
        }
        const GastoPendiente &inicial = iniciales[base];
        std::optional<GastoPendiente> encontrado;
        for (const GastoPendiente &g : *leidas.gastos.value) {
            if (cargadoCoincide(g, inicial)) {
                encontrado = g;
                break;
            }
        }
        GastoPendiente principal = fusionarGastoConInicialSiHaceFalta(encontrado.value_or(inicial));
        if (auto ancla = anclaGrupoAgrupacionLibreDesdePagos(principal, m_pagos, idsIniciales))
            principal = *ancla;
        m_gastoPrincipal = principal;
    }

    // The payment: kept only when loaded; the voucher's own payment wins.
    if (!m_pagoSel) {
        std::optional<Pago> elegido;
        QList<GastoPendiente> filas;
        if (m_gastoPrincipal)
            filas.append(*m_gastoPrincipal);
        filas += iniciales;
        for (const GastoPendiente &g : filas) {
            if ((elegido = pagoConId(m_pagos, g.idPagoReferenciaComprobantes)))
                break;
        }
        m_pagoSel = elegido;
    } else {
        m_pagoSel = pagoConId(m_pagos, m_pagoSel->idPago);
    }
    const std::optional<QJsonObject> delVoucher = m_comprobanteCargado ? m_comprobanteCargado : m_entrada.comprobanteInicial;
    if (delVoucher) {
        if (auto p = pagoConId(m_pagos, comprobantes_listado::idPagoDesdeComprobante(*delVoucher)))
            m_pagoSel = p;
    }

    m_gastosRelacionadosIds.clear();
    for (const GastoPendiente &g : iniciales) {
        if ((!m_gastoPrincipal || g.idGasto != m_gastoPrincipal->idGasto) && !m_gastosRelacionadosIds.contains(g.idGasto))
            m_gastosRelacionadosIds.append(g.idGasto);
    }
    asegurarGastosExtraPagoParaTodos();
    asegurarGastosExtraPlanAgrupacionLibre();
    setLoading(false);

    if (esNuevo() && m_trasCarga.prefillDesdeComprobanteExistente)
        m_trasCarga.prefillDesdeComprobanteExistente();
    // The stored draft again, unless the user typed in the meantime.
    if (esBorradorEnEdicion() && !m_detalleDesdeDocumento && !m_sucio)
        aplicarBorradorCargado(*m_entrada.comprobanteInicial);
    sincronizarLineaUnicaDesdeTotalComprobante();
    emparejarDetalleConGastosSiMultiples();
    aplicarTrasCarga();
    emit ajusteAlturaPedido(false);
    emit changed();
}

void NuevoComprobanteSheetState::aplicarTrasCarga()
{
    for (const std::function<void()> *hook :
         {&m_trasCarga.sugerenciaDescripcion, &m_trasCarga.cargarHistorialEconomico, &m_trasCarga.autoseleccionPago,
          &m_trasCarga.detallePorGasto}) {
        if (*hook)
            (*hook)();
    }
}

QCoro::Task<void> NuevoComprobanteSheetState::cargarRucEmpresa()
{
    if (!m_deps.empresa)
        co_return;
    const AliveGuard alive(this);
    EmpresaRepository *empresa = m_deps.empresa;
    const std::function<QCoro::Task<EmpresaDatos>()> leer = [empresa] { return empresa->getDatos(); };
    const OperationOutcome<EmpresaDatos> r = co_await runOperation<EmpresaDatos>(alive, {}, leer);
    if (!alive || r.stopped())
        co_return;
    // A failed read leaves the check off.
    const QString ruc = r.done() ? r.value->ruc.value_or(QString()).trimmed() : QString();
    m_rucEmpresa = ruc.isEmpty() ? std::nullopt : std::optional<QString>(ruc);
    emit changed();
}

QString NuevoComprobanteSheetState::notaListasCortadas() const
{
    QStringList partes;
    if (m_lecturaGastos.cortada)
        partes << QStringLiteral("primeros %1 gastos").arg(kLimiteGastos);
    if (m_lecturaPagos.cortada)
        partes << QStringLiteral("primeros %1 pagos").arg(kLimitePagos);
    if (m_lecturaComprobantes.cortada)
        partes << QStringLiteral("primeros %1 comprobantes").arg(kLimiteComprobantes);
    return partes.join(QStringLiteral(" · "));
}

QString NuevoComprobanteSheetState::errorCarga() const
{
    QStringList partes;
    for (const NuevoComprobanteLectura *l : {&m_lecturaGastos, &m_lecturaPagos, &m_lecturaComprobantes}) {
        if (l->error && !partes.contains(*l->error))
            partes << *l->error;
    }
    return partes.join(QLatin1Char(' '));
}

bool NuevoComprobanteSheetState::cargaImpideGuardar() const
{
    return esBorradorEnEdicion() && (m_lecturaGastos.error || m_lecturaPagos.error);
}

QString NuevoComprobanteSheetState::textoCargaImpideGuardar()
{
    return QStringLiteral("No se pudieron cargar los gastos o pagos del borrador. Reintenta antes de guardar.");
}

void NuevoComprobanteSheetState::aplicarBorradorCargado(const QJsonObject &fila)
{
    m_comprobanteCargado = fila;
    const QString tipo = textoDe(fila, QStringLiteral("tipo")).toLower();
    bool listado = false;
    for (const auto &par : tiposComprobante())
        listado = listado || par.second == tipo;
    m_tipo = listado ? tipo : QStringLiteral("factura");
    const QJsonValue retencion = fila.value(QStringLiteral("aplica_retencion"));
    m_aplicaRetencionRh = retencion.isBool()     ? retencion.toBool()
                          : retencion.isDouble() ? retencion.toDouble() != 0
                                                 : retencion.toString().trimmed().toLower() == QLatin1String("true");
    m_serie = textoDe(fila, QStringLiteral("serie"));
    m_numero = textoDe(fila, QStringLiteral("numero"));
    const QDate fecha = QDate::fromString(textoDe(fila, QStringLiteral("fecha_emision")).left(10), Qt::ISODate);
    if (fecha.isValid())
        m_fechaEmision = fecha;
    const QString moneda = textoDe(fila, QStringLiteral("moneda")).toUpper();
    m_moneda = moneda.isEmpty() ? QStringLiteral("PEN") : moneda;
    const QString doc = textoDe(fila, QStringLiteral("tercero_doc_snapshot"));
    const QString ruc11 = normalizarRucPeru11Digits(doc);
    m_ruc = ruc11.isEmpty() ? doc : ruc11;
    m_razonSocial = normalizarRazonSocialProveedor(textoDe(fila, QStringLiteral("tercero_nombre_snapshot")));
    m_totalTexto.clear();
    const std::optional<Decimal> total = Decimal::fromString(textoDe(fila, QStringLiteral("total")));
    QList<NuevoComprobanteLinea> lineas;
    const QJsonArray items = fila.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &v : items) {
        const QJsonObject it = v.toObject();
        const Decimal cantidad = Decimal::fromString(textoDe(it, QStringLiteral("cantidad"))).value_or(Decimal::fromInteger(1));
        const Decimal precio = Decimal::fromString(textoDe(it, QStringLiteral("precio_unitario"))).value_or(Decimal());
        lineas.append(crearDetalleDraft(textoDe(it, QStringLiteral("descripcion")),
                                        gastoPendienteParaTotales(textoDe(it, QStringLiteral("id_gasto")).toLongLong()),
                                        cantidad, precio, it));
    }
    if (!lineas.isEmpty()) {
        m_detalle.clear();
        for (NuevoComprobanteLinea &l : lineas)
            agregarLinea(std::move(l));
        m_detalleDesdeDocumento = true;
    } else if (m_detalle.isEmpty()) {
        agregarDetalleInicial();
    }
    if (total)
        setTotal(*total);
    emit changed();
}
