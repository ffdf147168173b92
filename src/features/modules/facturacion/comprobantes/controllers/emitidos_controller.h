#pragma once

#include "core/api/ordered_json.h"
#include "core/async/abort_scope.h"
#include "core/async/alive_guard.h"
#include "core/time/poll.h"
#include "core/time/timers.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class EmitidosRepository;

// The issued-documents list: pages, local filters, trade names, and the rows
// still in transit refreshed every 4 s while any is listed.
//
// Overlapping loads from page 1 carry a generation: only the newest writes
// rows, pagination and error. After dispose() (or destruction) no timer
// runs, no request of its own goes out and nothing is notified.
class EmitidosController : public QObject
{
    Q_OBJECT
public:
    struct Tiempos
    {
        std::chrono::milliseconds polling{4000};
        std::chrono::milliseconds plazoEstadoFinal{35000};
    };

    explicit EmitidosController(EmitidosRepository &repository, QObject *parent = nullptr);
    EmitidosController(EmitidosRepository &repository, Tiempos tiempos, QObject *parent = nullptr);
    ~EmitidosController() override;

    const QList<SunatDocumento> &documentos() const { return m_documentos; }
    const PaginacionMeta &paginacion() const { return m_paginacion; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    const std::optional<QString> &error() const { return m_error; }
    const DocumentoFiltros &filtros() const { return m_filtros; }
    const QHash<QString, QString> &nombresComerciales() const { return m_nombresComerciales; }
    bool actualizandoEstados() const { return m_actualizandoEstados; }
    bool hayMasPaginas() const { return m_paginacion.paginaActual < m_paginacion.ultimaPagina; }
    // The 4 s refresh of rows in transit runs.
    bool pollingActivo() const { return m_pollingTimer != nullptr; }
    bool disposed() const { return m_disposed; }

    // The most pages one load reads while the local filters leave no row.
    static constexpr int kLimitePaginasSinFilas = 50;
    void setLimitePaginasSinFilas(int paginas) { m_limitePaginasSinFilas = std::max(1, paginas); }
    // The last load stopped at that ceiling with pages left and no row
    // matching: filasRevisadas() rows of the service were looked through.
    bool lecturaCortada() const { return m_lecturaCortada; }
    int filasRevisadas() const { return m_filasRevisadas; }

    // Never fails: a failure is left in error(). While the local filters
    // (type, client) leave no row and pages remain, the next pages are read
    // one at a time before the load ends, up to the page ceiling.
    QCoro::Task<void> cargar(bool reset = true);
    QCoro::Task<void> cargarMas();
    QCoro::Task<void> refresh();
    QCoro::Task<void> actualizarFiltros(DocumentoFiltros filtros);
    void actualizarNombresComerciales(const QHash<QString, QString> &nombres);
    void aplicarDetalleEnLista(const SunatDocumento &fresco);

    // Asks for the document until SUNAT decides or 35 s pass, backing off as
    // the billing wait does; each answer goes to `alEstado` and into the list.
    // Only `PollOutcome::final` is a final state: a still-pending document or
    // none at the deadline says nothing of what SUNAT decided. Ends with
    // CancelledException when the controller is disposed.
    QCoro::Task<PollResult<SunatDocumento>> esperarEstadoFinal(qint64 id, std::function<void(const QString &)> alEstado,
                                                               FactDocumentType tipo);

    // Sends the note once (never retried), then reloads page 1. A failure,
    // a time-out included, reaches the caller and nothing is reloaded.
    QCoro::Task<QJsonObject> crearNotaCredito(OrderedJsonObject payload);
    QCoro::Task<QJsonObject> crearNotaDebito(OrderedJsonObject payload);

    void dispose();

signals:
    void changed();

private:
    void notificar();
    bool filtroLocalActivo() const;
    QList<SunatDocumento> filasDePagina(const QList<SunatDocumento> &filas) const;
    SunatDocumento enriquecido(const SunatDocumento &documento) const;
    bool algunoEnTransito() const;
    void sincronizarPolling();
    void iniciarPasada();
    QCoro::Task<void> actualizarEstadosEnTransito();
    QCoro::Task<SunatDocumento> preguntarEstado(qint64 id, FactDocumentType tipo,
                                                std::function<void(const QString &)> alEstado);
    QCoro::Task<QJsonObject> emitirNota(bool credito, OrderedJsonObject payload);
    // Starts a repository call under this controller's scope, so dispose() ends it.
    template<typename F>
    auto bajoAlcance(F &&start) -> decltype(start())
    {
        const AbortScope::Push push(m_scope);
        return start();
    }

    EmitidosRepository &m_repository;
    Tiempos m_tiempos;
    std::shared_ptr<AbortScope> m_scope;
    QList<SunatDocumento> m_documentos;
    PaginacionMeta m_paginacion;
    bool m_loading = false;
    bool m_loadingMore = false;
    std::optional<QString> m_error;
    DocumentoFiltros m_filtros;
    QHash<QString, QString> m_nombresComerciales;
    std::unique_ptr<Ticker> m_pollingTimer;
    bool m_actualizandoEstados = false;
    quint64 m_generacion = 0;
    bool m_disposed = false;
    int m_limitePaginasSinFilas = kLimitePaginasSinFilas;
    bool m_lecturaCortada = false;
    int m_filasRevisadas = 0;
};
