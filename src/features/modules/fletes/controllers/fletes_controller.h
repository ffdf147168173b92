#pragma once

#include "features/modules/fletes/models/flete.h"
#include "features/modules/fletes/repositories/fletes_repository.h"
#include "features/registers/register_store_controller.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

#include <memory>
#include <optional>

// Per customer id, the text the rates of that customer are searched under;
// none: each rate under its own customer name.
using FleteClienteTexts = std::optional<QHash<qint64, QString>>;

// The freight rates of this login, shared by every screen that offers them.
class FletesController : public RegisterStoreController<Flete, FletesRepository, FleteClienteTexts>
{
    Q_OBJECT
public:
    explicit FletesController(FletesRepository &repository, QObject *parent = nullptr);
    // Defined with the constructor: the register store's templates are compiled
    // there once, not in every file that owns or deletes a controller.
    ~FletesController() override;

    // How the store keys, sorts and searches rates: by name, rate type, route
    // texts and the customer's text. With customer texts held, a rate that has
    // a customer is searched under the text held for that customer ("" when
    // none); otherwise under its own customer name.
    static RegisterRecordRules<Flete, FleteClienteTexts> rules();

    // The customers' texts from now on (the customers register changed): the
    // rates are folded again on a worker, then changed() is emitted.
    void setClienteTexts(QHash<qint64, QString> textById) { setRelatedRecords(std::move(textById)); }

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
};
