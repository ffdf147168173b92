#pragma once

#include "features/general/record_search_index.h"
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/base/models/facturacion_emitido.h"
#include "features/modules/facturacion/base/models/facturacion_pendiente.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The rules of the "Facturar" screen without widgets: its three views, the
// rows each view shows, the KPI figures, the fiscal set-up check and the
// texts that depend on them.

enum class FacturarVista { porFacturar = 0, emitidos = 1, registrados = 2 };

// "por_facturar", "emitidos", "registrados": the help assistant's sub-screen names.
QString facturarVistaNombre(FacturarVista vista);

// The search field's short and long hint of a view.
struct FacturarHints
{
    QString corto;
    QString largo;
};
FacturarHints facturarHints(FacturarVista vista);

// The filters the screen keeps itself (the issued view keeps its own in the
// issued list's filter).
struct FacturarFiltros
{
    std::optional<FactDocumentType> tipo;
    std::optional<QString> estadoSunat;
    std::optional<QString> cliente;

    // A type, a client that is not blank, or a state where the view uses one.
    bool algunoActivo(bool conEstado) const;
    friend bool operator==(const FacturarFiltros &, const FacturarFiltros &) = default;
};

// What the fiscal set-up check concluded: a message (issuing blocked), or
// both ids of at least 1. A failed read is no answer about the set-up: it
// says so and keeps no ids.
struct FacturarContextoEmision
{
    std::optional<QString> mensaje;
    std::optional<qint64> idEmpresa;
    std::optional<qint64> idSucursal;
    bool lecturaFallida = false;

    bool completo() const { return !mensaje && idEmpresa && idSucursal; }
    friend bool operator==(const FacturarContextoEmision &, const FacturarContextoEmision &) = default;
};
// Reads only "tiene_credenciales", "fiscora_company_id" and
// "fiscora_branch_id". Throws AppException when an id holds anything but a
// number or null.
FacturarContextoEmision facturarContextoEmisionDe(const QJsonObject &credenciales);
// The credentials could not be read: "No se pudo verificar la configuración
// de facturación: " and `motivo`, the failure worded for the user.
FacturarContextoEmision facturarContextoEmisionLecturaFallida(const QString &motivo);
// The error toast of "Emitir comprobante" while issuing is not possible.
QString facturarMensajeEmisionBloqueada(const FacturarContextoEmision &contexto, bool verificando);

// The banner of an empty pending view: its message, and whether it is the
// all-clear one ("Todo al día").
struct FacturarAvisoSinPendientes
{
    QString mensaje;
    bool alDia = false;
};
FacturarAvisoSinPendientes facturarAvisoSinPendientes(const QString &busqueda, const std::optional<QString> &cliente,
                                                      bool hayPendientes, bool hayMeses, bool algunoEnPeriodo);

// The information toast when a pending service may not be issued a voucher.
QString facturarMensajeEmisionNoPermitida(const FacturacionPendiente &pendiente);

// The key of a registered voucher in lists: its id, else one made from its
// service, series and number (negative, so it never meets a real id).
qint64 facturacionEmitidoClave(const FacturacionEmitido &emitido);

// The figures of the KPI strip.
struct FacturarKpi
{
    int pendientes = 0;
    int registrados = 0;
    int emitidos = 0;
    int aceptadas = 0;
    int rechazadas = 0;
    // The view's rows for the "Estado SUNAT" and "Tipo" donuts.
    QStringList estados;
    QList<std::optional<FactDocumentType>> tipos;
    FacturacionClienteKpiStats clientes;

    int comprobantes() const { return pendientes + registrados + emitidos; }
};
FacturarKpi facturarKpi(FacturarVista vista, const QList<FacturacionPendiente> &pendientes,
                        const QList<FacturacionEmitido> &registrados, const QList<SunatDocumento> &emitidos,
                        const QHash<QString, QString> &nombres);
// A count, or "—" for 0.
QString facturarKpiConteo(int n);

// Any hash of the map's entries (RUC ":" name, in RUC order): a new value
// means the issued list needs the map again.
quint64 huellaNombresComerciales(const QHash<QString, QString> &nombres);

// The months a selection holds: empty for all months.
QSet<QString> facturarMesesFiltro(const std::optional<QStringList> &meses);

// The issued rows of the strip: those within the months, by date and number.
QList<SunatDocumento> facturarEmitidosEnPeriodo(const QList<SunatDocumento> &documentos, const QSet<QString> &meses);

// The pending services and registered vouchers as the screen shows them.
// Each list's search texts are folded once when a new list comes (told by
// the list's shared data), and each row's period once per list and months,
// so a keystroke only scans.
class FacturarBandejas
{
public:
    FacturarBandejas();

    void setPendientes(const QList<FacturacionPendiente> &pendientes);
    void setRegistrados(const QList<FacturacionEmitido> &registrados);
    // The issued list's rows; sliced and ordered again only when a new list comes.
    void setEmitidos(const QList<SunatDocumento> &documentos);
    void setMeses(const QSet<QString> &meses);

    // Within the months, before search and filters.
    const QList<FacturacionPendiente> &pendientesEnPeriodo() const { return m_pendientesEnPeriodo; }
    const QList<FacturacionEmitido> &registradosEnPeriodo() const { return m_registradosEnPeriodo; }
    bool hayPendientes() const { return !m_pendientes.items().isEmpty(); }
    // The issued rows within the months, by date and number.
    const QList<SunatDocumento> &emitidosEnPeriodo() const { return m_emitidosEnPeriodo; }
    // The strip's figures, counted again only when a list, the months, the
    // view or the names (told by their fingerprint) changed: a keystroke in a
    // local view changes none of them.
    const FacturarKpi &kpi(FacturarVista vista, const QHash<QString, QString> &nombres, quint64 huellaNombres) const;

    // Period, search, client, type and state, then the trade names of the register.
    QList<FacturacionPendiente> pendientesFiltrados(const QString &busqueda, const FacturarFiltros &filtros,
                                                    const QHash<QString, QString> &nombres) const;
    // Period, client, type and search; no state.
    QList<FacturacionEmitido> registradosFiltrados(const QString &busqueda, const FacturarFiltros &filtros) const;

    // How many records the last searches looked at, for the benchmark.
    qsizetype ultimoEscaneo() const { return m_pendientes.lastScanned() + m_registrados.lastScanned(); }

private:
    void periodoPendientes();
    void periodoRegistrados();
    void periodoEmitidos();

    RecordSearchIndex<FacturacionPendiente> m_pendientes;
    RecordSearchIndex<FacturacionEmitido> m_registrados;
    QList<FacturacionPendiente> m_pendientesRecibidos;
    QList<FacturacionEmitido> m_registradosRecibidos;
    QSet<QString> m_meses;
    // Per record of each index: within the months.
    std::vector<char> m_pendienteEnPeriodo;
    std::vector<char> m_registradoEnPeriodo;
    QList<FacturacionPendiente> m_pendientesEnPeriodo;
    QList<FacturacionEmitido> m_registradosEnPeriodo;
    QList<SunatDocumento> m_emitidosRecibidos;
    bool m_emitidosTomados = false;
    QList<SunatDocumento> m_emitidosEnPeriodo;
    // Bumped by every change of a list or of the months.
    quint64 m_generacion = 0;
    struct KpiGuardado
    {
        quint64 generacion = 0;
        FacturarVista vista = FacturarVista::porFacturar;
        quint64 huella = 0;
        FacturarKpi kpi;
    };
    mutable std::optional<KpiGuardado> m_kpi;
};
