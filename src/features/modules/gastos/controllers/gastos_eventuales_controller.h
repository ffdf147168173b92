#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/modules/gastos/models/gasto_eventual.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class GastosEventualesApi;

// The eventual expenses of the chosen months, both scopes mixed, as one
// screen holds them. Loads may overlap (a month change during a load): the
// latest one started is the one kept, an older one's answer changes nothing.
// A failed load keeps the rows of the last good one.
class GastosEventualesController : public QObject
{
    Q_OBJECT
public:
    explicit GastosEventualesController(GastosEventualesApi &api, QObject *parent = nullptr);

    const QList<GastoEventual> &items() const { return m_items; }
    bool loading() const { return m_loading; }
    // The last failure's text without its "Exception: " prefix; cleared when a load starts and when one succeeds.
    const std::optional<QString> &error() const { return m_error; }
    // Successful loads.
    int loadCount() const { return m_loadCount; }
    // The last good load stopped at the client's ceiling: leidos() of
    // totalServicio() rows (the service's count, or the rows read when it gave none).
    bool cortada() const { return m_cortada; }
    qsizetype leidos() const { return m_leidos; }
    qint64 totalServicio() const { return m_totalServicio; }

    // One month asks its date range; several or all months ask none, and
    // several are then kept by each row's date.
    QCoro::Task<void> load(MesesSeleccion meses);

signals:
    void changed();

private:
    GastosEventualesApi &m_api;
    QList<GastoEventual> m_items;
    bool m_loading = false;
    std::optional<QString> m_error;
    int m_loadCount = 0;
    bool m_cortada = false;
    qsizetype m_leidos = 0;
    qint64 m_totalServicio = 0;
    quint64 m_generation = 0;
};
