#pragma once

#include "features/modules/ajustes/models/ajustes_localizacion.h"

#include <QJsonObject>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

// The one holder of the region settings that every screen observes. It has
// no value until the first load() or apply() completes.
class AjustesLocalizacionNotifier : public QObject
{
    Q_OBJECT
public:
    explicit AjustesLocalizacionNotifier(QObject *parent = nullptr);

    // The current value; throws std::logic_error before the first load.
    const AjustesLocalizacion &data() const;
    // The current value, or none before the first load; for readers that may
    // run early and keep their own fallbacks.
    const std::optional<AjustesLocalizacion> &current() const { return m_current; }

    // Makes the stored settings current; notifies only when they differ.
    QCoro::Task<void> load();
    // Stores the value and makes it current; always notifies.
    QCoro::Task<void> apply(AjustesLocalizacion value);

    // The program-wide reference used to sync a profile without a view.
    // Set by the owner; cleared only while it still holds that owner's
    // notifier (a deleted notifier is also forgotten).
    static AjustesLocalizacionNotifier *instance();
    static void setInstance(AjustesLocalizacionNotifier *notifier);
    static void clearInstance(AjustesLocalizacionNotifier *notifier);

signals:
    void changed();

private:
    std::optional<AjustesLocalizacion> m_current;
};

// Applies the profile's region settings, when it carries a complete set, to
// the notifier (stored and notified); an incomplete profile changes nothing.
QCoro::Task<void> syncLocalizacionFromMeMap(AjustesLocalizacionNotifier &notifier, QJsonObject me);
