#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/modules/cobros/models/cobro.h"
#include "features/modules/cobros/models/servicio_pendiente.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class CobrosController;

enum class CobrosVista { porCobrar = 1, cobrado = 2 };

// The six KPI filters of the collections screen; none narrows nothing.
struct CobrosKpiFiltros
{
    std::optional<QString> clienteKey;
    std::optional<QString> genericaKey;
    std::optional<QString> especificaKey;
    // -1: the rows without executing unit.
    std::optional<qint64> ejecutoraId;
    // "borrador", "confirmado" or "por_definir"; only in the Cobrado view.
    std::optional<QString> operacion;
    // "por_cobrar", "pago_total", "adelanto", "otros" or "anulado".
    std::optional<QString> tipoCobro;

    bool algunoActivo() const
    {
        return clienteKey || genericaKey || especificaKey || ejecutoraId || operacion || tipoCobro;
    }
    void limpiar() { *this = {}; }

    bool operator==(const CobrosKpiFiltros &) const = default;
};

// What the screen chose: the listing is a pure function of it and the controller's lists.
struct CobrosListadoEstado
{
    QString busqueda;
    CobrosVista vista = CobrosVista::porCobrar;
    bool cobradoPorServicio = false;
    CobrosKpiFiltros filtros;
    QList<qint64> serviciosSeleccionados;
    QSet<qint64> borradoresSeleccionados;
};

// Who bears a row's detraction, as its chip shows it.
struct CobrosDetraccionContexto
{
    std::optional<QString> modo;
    bool pendienteDeElegir = false;

    bool operator==(const CobrosDetraccionContexto &) const = default;
};

// One row of the listing: a service (Por cobrar, or the head of a service's
// collections) or one collection.
// Rows share their records (a rebuild copies each record once, not once per
// row and filter).
struct CobrosListadoItem
{
    std::shared_ptr<const ServicioPendiente> pendiente;
    std::shared_ptr<const Cobro> cobro;
    // The service record of a collection row's service, when known.
    std::shared_ptr<const ServicioPendiente> servicioDelCobro;
    std::optional<Decimal> cobradoCalculado;
    // The latest collection of the row's service that is not void.
    std::shared_ptr<const Cobro> ultimoCobro;
    // The collection whose voucher stands for the row.
    std::shared_ptr<const Cobro> cobroVoucher;

    bool esServicio() const { return pendiente != nullptr; }
    QString cliente() const;
    QString ejecutora() const;
    // Origin → destination of the service (or of the collection's service snapshot).
    QString ruta() const;
    // The service's dossier text.
    QString expediente() const;
    std::optional<qint64> idEjecutora() const;
    std::optional<qint64> idServicio() const;
    // A service row's service day, a collection row's collection day.
    std::optional<QDate> fecha() const;
    Decimal total() const;
    Decimal totalServicioMonto() const;
    Decimal cobradoMonto() const;
    Decimal pendienteMonto() const;
    bool tieneVoucher() const;
    QString metodoLabel() const;
    bool debeMostrarDetraccionResolucion() const;
    std::optional<CobrosDetraccionContexto> detraccionResolucionContexto() const;

    // The KPI cards' keys of the row.
    QString clienteKey() const;
    std::optional<QString> genericaKey() const;
    std::optional<QString> especificaKey() const;
    // The executing unit's id, -1 without one.
    qint64 ejecutoraKey() const;
    QString tipoCobroKey() const;
};

// One group of the Cobrado view: a service and its collections, or a lone collection.
struct CobrosGrupoExpediente
{
    // "srv:" + service id, or "cobro:" + collection id.
    QString clave;
    std::optional<CobrosListadoItem> cabecera;
    QList<CobrosListadoItem> hijos;
};

// The collections listing over the controller's lists and the screen's
// choice: rows of the view after the search and the KPI filters, groups,
// amounts and counts. Per-service figures are computed once, at construction;
// an object stands for one rebuild.
class CobrosListado
{
public:
    CobrosListado(const CobrosController &controller, CobrosListadoEstado estado);

    const CobrosListadoEstado &estado() const { return m_estado; }
    bool esBusquedaPorId() const { return m_idBuscado.has_value(); }

    // The rows shown: view, search and KPI filters applied.
    QList<CobrosListadoItem> items() const;
    // The rows of the view after the search, newest first, before the KPI filters.
    const QList<CobrosListadoItem> &merged() const { return m_merged; }
    QList<CobrosListadoItem> itemsPorIdCobro(qint64 idCobro) const;

    QList<CobrosListadoItem> aplicarFiltrosKpi(const QList<CobrosListadoItem> &rows) const;
    QList<CobrosListadoItem> aplicarFiltrosKpiSalvoTipoCobro(const QList<CobrosListadoItem> &rows) const;
    QList<CobrosListadoItem> aplicarFiltrosKpiSalvoOperacion(const QList<CobrosListadoItem> &rows) const;
    QList<CobrosListadoItem> aplicarFiltrosKpiBase(const QList<CobrosListadoItem> &rows) const;
    bool pasaFiltroOperacion(const CobrosListadoItem &row) const;
    bool pasaFiltroTipoCobro(const CobrosListadoItem &row) const;
    static bool operacionCoincide(const Cobro &cobro, const QString &filtro);
    // "bor" (borrador), "fir" (confirmado) or "nin".
    static QString operacionTesoreriaKey(const Cobro &cobro);

    bool usaVistaPorServicio() const;
    QList<CobrosGrupoExpediente> grupos() const;
    // Per service, its collection rows, newest first.
    const QHash<qint64, QList<CobrosListadoItem>> &detallePorServicio() const { return m_detalle; }
    // Per collection of the group, what is left of the service after it; void ones have none.
    static QHash<qint64, Decimal> pendienteAcumulativoPorCobroId(const CobrosListadoItem &cabecera,
                                                                const QList<CobrosListadoItem> &hijos);

    const QList<Cobro> &cobrosFiltrados() const { return m_cobrosFiltrados; }
    QList<Cobro> cobrosFiltradosParaVista(const QList<Cobro> &cobros) const;
    const QList<ServicioPendiente> &pendientesFiltrados() const { return m_pendientesFiltrados; }
    bool servicioTienePagoTotalActivo(const CobrosListadoItem &row) const;
    bool servicioTienePagoTotalActivoEnServicio(qint64 idServicio) const;
    const QList<Cobro> &cobrosVisiblesCobrado() const;
    std::optional<ServicioPendiente> servicioPendientePorId(qint64 idServicio) const;
    QList<ServicioPendiente> pendientesSeleccionados() const;
    QList<Cobro> borradoresSeleccionados() const;

    static bool cobroEnMeses(const Cobro &cobro, const MesesSeleccion &meses);
    QList<Cobro> cobrosActivosMetrica() const;
    int serviciosConCobrosMetrica() const;
    int pendientesVisiblesPorCobrarCount() const;

    // "primeros N": a list the service cut at its limit shows only its first N.
    std::optional<int> primerosCobros() const;
    std::optional<int> primerosPendientes() const;

private:
    bool coincidePendiente(const ServicioPendiente &s) const;
    CobrosListadoItem filaServicio(const ServicioPendiente &s) const;
    std::shared_ptr<const Cobro> voucherDeServicio(qint64 idServicio) const;
    bool filaServicioSeQueda(const CobrosListadoItem &row) const;
    QList<CobrosListadoItem> construirMerged() const;
    QList<CobrosListadoItem> filtrar(const QList<CobrosListadoItem> &rows, bool tipoCobro, bool operacion) const;

    const CobrosController &m_controller;
    CobrosListadoEstado m_estado;
    std::optional<qint64> m_idBuscado;
    QString m_query;
    QList<Cobro> m_cobrosFiltrados;
    QList<ServicioPendiente> m_pendientesFiltrados;
    // Per service: the latest collection that is not void, the confirmed sum,
    // the latest collection with a voucher (void ones too), the record.
    QHash<qint64, std::shared_ptr<const Cobro>> m_ultimo;
    QHash<qint64, Decimal> m_confirmado;
    QHash<qint64, std::shared_ptr<const Cobro>> m_voucher;
    QHash<qint64, std::shared_ptr<const ServicioPendiente>> m_servicios;
    QSet<qint64> m_conPagoTotal;
    QHash<qint64, QList<CobrosListadoItem>> m_detalle;
    QList<CobrosListadoItem> m_merged;
};
