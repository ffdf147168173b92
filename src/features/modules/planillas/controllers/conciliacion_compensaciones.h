#pragma once

#include "core/api/operation.h"
#include "features/modules/personal/repositories/personal_repository.h"

#include <QObject>

#include <optional>

// The reconciliation tab's data for one month: the three totals and their
// gaps, the month's compensations (absent when their read failed), and the
// history sync. Only the answer of the newest load lands, so an older
// month's answer never shows under a newer month.
class ConciliacionCompensaciones : public QObject
{
    Q_OBJECT
public:
    explicit ConciliacionCompensaciones(PersonalRepository &repository, QObject *parent = nullptr);

    const std::optional<CompensacionConciliacion> &totales() const { return m_totales; }
    const std::optional<CompensacionPeriodoResponse> &compensaciones() const { return m_compensaciones; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool syncing() const { return m_syncing; }
    const QString &periodo() const { return m_periodo; }
    bool puedeSincronizar() const { return !m_loading && !m_syncing; }

    // A period not six characters long loads nothing. The totals' failure is
    // kept in error() (earlier data stay); the compensations' failure is silent.
    QCoro::Task<void> load(QString periodo);
    // The organisation's history rebuilt, its success text handed to
    // `mostrar`, then the month read again. Nothing starts while a load or
    // sync runs; a failure comes back worded.
    QCoro::Task<OperationOutcome<QString>> sincronizar(std::function<void(const QString &)> mostrar = {});

signals:
    void changed();

private:
    PersonalRepository &m_repository;
    std::optional<CompensacionConciliacion> m_totales;
    std::optional<CompensacionPeriodoResponse> m_compensaciones;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_syncing = false;
    QString m_periodo;
    quint64 m_gen = 0;
};
