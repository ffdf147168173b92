#pragma once

#include "features/modules/fletes/models/flete.h"
#include "features/modules/fletes/repositories/fletes_repository.h"
#include "features/registers/register_store_controller.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

#include <memory>
#include <optional>

// Texts that stand for customers in a rate search, keyed by customer id,
// folded once so that every keystroke only scans.
class FleteClienteTexts
{
public:
    FleteClienteTexts() = default;
    explicit FleteClienteTexts(const QHash<qint64, QString> &textById);

    // The folded text of a customer; empty when none is held.
    QString folded(qint64 idCliente) const { return m_folded.value(idCliente); }
    // Bumped by every new set of texts.
    quint64 version() const { return m_version; }

private:
    QHash<qint64, QString> m_folded;
    quint64 m_version = 0;
};

// The freight rates of this login, shared by every screen that offers them.
class FletesController : public RegisterStoreController<Flete, FletesRepository>
{
    Q_OBJECT
public:
    explicit FletesController(FletesRepository &repository, QObject *parent = nullptr);

    // How the store keys, sorts and searches rates: by name, rate type and
    // route texts. The customer's text is added by the filter.
    static RegisterRecordRules<Flete> rules();

    // Active rates narrowed by the search text, sorted by name. With
    // `clientePorId`, a rate that has a customer is searched under the text
    // held for that customer ("" when none); otherwise under its own name.
    QList<Flete> filterActive(const std::optional<QHash<qint64, QString>> &clientePorId = std::nullopt) const;
    // The same as indices into items(), with texts folded beforehand (screens).
    const QList<int> &filterActiveIndices(const FleteClienteTexts *clienteTexts) const;

    // The first loaded rate with that id.
    std::optional<Flete> findById(qint64 idFlete) const;
    // Loads every rate of one customer and merges them in; any failure is
    // ignored and changes nothing. Never fails.
    QCoro::Task<void> ensureForCliente(qint64 idCliente);
    // Rates replace loaded ones with their id in place; new ids go at the end.
    void mergeIntoCache(const QList<Flete> &fletes);

    // Checks the amount (> 0), the rate type and the currency (PEN or USD)
    // before anything is sent; place texts are upper-cased. A forced reload follows.
    QCoro::Task<void> createFlete(FleteNuevo nuevo);
    QCoro::Task<void> updateFlete(qint64 idFlete, QString moneda, std::optional<Decimal> montoBase = std::nullopt);
    // A new price version; its reply's `id_flete` is the id the rate now has.
    // Failures read "Error actualizando precio: " + the failure's text form.
    QCoro::Task<QJsonObject> updatePrecioFlete(qint64 idFlete, Decimal nuevoMonto);
    // Completes after the rate was deactivated and the list reloaded.
    QCoro::Task<void> deactivateFlete(qint64 idFlete) { return deactivateRecord(idFlete); }

private:
    // Notifies before and after `write` (failed or not) and passes its failure on.
    QCoro::Task<void> notifyAround(QCoro::Task<void> write);
    QCoro::Task<void> runCreate(FleteNuevo nuevo);
    QCoro::Task<void> runUpdate(qint64 idFlete, QString moneda, std::optional<Decimal> montoBase);
    const QList<QString> &foldedClienteDisplays() const;

    // The last filter's answer and what it was computed from.
    struct FilterCache
    {
        quint64 generation = 0;
        QString needle;
        const FleteClienteTexts *texts = nullptr;
        quint64 textsVersion = 0;
        bool valid = false;
        QList<int> indices;
    };
    mutable FilterCache m_filter;
    mutable quint64 m_displaysGeneration = 0;
    mutable bool m_displaysValid = false;
    mutable QList<QString> m_foldedDisplays;
};
