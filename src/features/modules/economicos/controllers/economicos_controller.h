#pragma once

#include "features/modules/economicos/models/economico.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/registers/register_store_controller.h"

#include <QStringList>

#include <optional>

enum class EconomicosListaFrecuenciaFiltro { todos, recurrente, eventual };
enum class EconomicosListaAmbitoFiltro { todos, operacion, administracion };
enum class EconomicosListaTransaccionFiltro { todos, ingreso, gasto };

// The whole catalogue of this login (inactive concepts included), the list's
// search and filters, the cascading group → generic → specific options, and
// the local upkeep after a write.
class EconomicosController : public RegisterStoreController<Economico, EconomicosRepository>
{
    Q_OBJECT
public:
    explicit EconomicosController(EconomicosRepository &repository, QObject *parent = nullptr);
    // Defined with the constructor: the register store's templates are compiled
    // there once, not in every file that owns or deletes a controller.
    ~EconomicosController() override;

    // Keyed by id, sorted by the folded display name; searched in the display
    // name and path and in the four classification texts.
    static RegisterRecordRules<Economico> rules();

    // Successful loads plus local upserts: a controller that is not loading
    // with a count above 0 has loaded.
    int loadCount() const { return m_loadCount; }

    EconomicosListaFrecuenciaFiltro filtroFrecuencia() const { return m_frecuencia; }
    EconomicosListaAmbitoFiltro filtroAmbito() const { return m_ambito; }
    EconomicosListaTransaccionFiltro filtroTransaccion() const { return m_transaccion; }
    const std::optional<QString> &filtroGrupo() const { return m_grupo; }
    const std::optional<QString> &filtroGenerica() const { return m_generica; }
    const std::optional<QString> &filtroEspecifica() const { return m_especifica; }

    // Active concepts narrowed by the search, the three list filters and the
    // cascade, sorted by folded display name.
    QList<Economico> activeFiltered() const;
    // The same concepts as indices into items(), in the same order.
    QList<int> activeFilteredIndices() const;
    QStringList gruposDisponibles() const;
    QStringList genericasDisponibles() const;
    QStringList especificasDisponibles() const;

    // A different value clears group, generic and specific.
    void setFiltroFrecuenciaYReset(EconomicosListaFrecuenciaFiltro value);
    void setFiltroAmbitoYReset(EconomicosListaAmbitoFiltro value);
    void setFiltroTransaccion(EconomicosListaTransaccionFiltro value);
    // Compared trimmed (none counts as ""); a blank text clears the filter.
    void setFiltroGrupo(const std::optional<QString> &text);
    void setFiltroGenerica(const std::optional<QString> &text);
    // Also fills group and generic when the chosen specific makes them unique.
    void setFiltroEspecifica(const std::optional<QString> &text);
    // Search, list filters and cascade back to none; always notifies.
    void clearFiltros();

    // The saved concept goes into the list at once; a forced reload follows
    // and is awaited. A refusal reaches the caller and changes nothing.
    QCoro::Task<void> createEconomico(EconomicoInput input);
    QCoro::Task<void> updateEconomico(qint64 idEconomico, EconomicoInput input);
    // Deactivates, then awaits a forced reload; a refusal reloads nothing.
    QCoro::Task<void> setActiveEconomico(qint64 idEconomico);

    // The message a failed load leaves, from the failure's text.
    static QString loadErrorFor(const QString &failureText);

protected:
    QCoro::Task<void> loadItems() override;
    QString loadFailureText(const std::exception_ptr &failure) const override;

private:
    static EconomicoInput prepared(EconomicoInput input);
    // Active concepts that pass the area, transaction and frequency filters.
    QList<Economico> baseForCascadeOptions() const;
    bool passesListFilters(const Economico &e) const;
    void resetCascadeFromGrupo();
    void backfillFromEspecificaIfPossible();
    void upsertLocal(const Economico &saved);
    QCoro::Task<void> savedThenReloaded(QCoro::Task<Economico> saving);

    int m_loadCount = 0;
    EconomicosListaFrecuenciaFiltro m_frecuencia = EconomicosListaFrecuenciaFiltro::todos;
    EconomicosListaAmbitoFiltro m_ambito = EconomicosListaAmbitoFiltro::todos;
    EconomicosListaTransaccionFiltro m_transaccion = EconomicosListaTransaccionFiltro::todos;
    std::optional<QString> m_grupo;
    std::optional<QString> m_generica;
    std::optional<QString> m_especifica;
};
