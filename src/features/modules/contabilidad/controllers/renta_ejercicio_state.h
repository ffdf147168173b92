#pragma once

#include "features/modules/contabilidad/domain/renta_figuras.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class ContabilidadRepository;
class FinanzasPeriodoStore;
class PersonalRepository;

// The annual income-tax screen's state without widgets: the period in its
// scope of the store, the service's answer and the staff summary, the
// accumulated-view switch. It only reads; the answer is kept while a new
// load runs and after a failed one (a failure never shows as zeros).
class RentaEjercicioState : public QObject
{
    Q_OBJECT
public:
    static QString scope() { return QStringLiteral("stag_renta_ejercicio"); }

    RentaEjercicioState(ContabilidadRepository &contabilidad, PersonalRepository &personal,
                        FinanzasPeriodoStore *periodos, QObject *parent = nullptr);
    ~RentaEjercicioState() override;

    ContabilidadRepository &contabilidad() const { return m_contabilidad; }
    renta::RentaSeleccion seleccion() const;
    // The month the picker opens on: the single month, else the reference.
    QString mesPicker() const;
    // The picker's choice: a month, "<year>-00" (that year whole) or none.
    void aplicarPeriodo(const std::optional<QString> &valor);

    bool vistaAcumulada() const { return m_vistaAcumulada; }
    // Only the presentation changes: the answer holds both views.
    void setVistaAcumulada(bool on);

    // Reads the answer, then the staff summary (whose failure only leaves it
    // out). Never throws; only the newest load speaks.
    QCoro::Task<void> cargar();

    bool cargando() const { return m_cargando; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QJsonObject> &renta() const { return m_renta; }
    const std::optional<QJsonObject> &resumenPersonal() const { return m_resumenPersonal; }
    // The flow's figures and the hero card's, over the answer held (an empty
    // one without an answer).
    renta::RentaFlujoFiguras figuras() const;
    renta::RentaHeroDatos hero() const;

signals:
    void changed();
    // A failed load, worded for a toast.
    void cargaFallida(const QString &texto);

private:
    void periodoStoreChanged();
    std::pair<std::optional<QString>, QString> periodoEnStore() const;

    ContabilidadRepository &m_contabilidad;
    PersonalRepository &m_personal;
    QPointer<FinanzasPeriodoStore> m_periodos;
    std::pair<std::optional<QString>, QString> m_ultimoPeriodo;
    bool m_vistaAcumulada = false;
    quint64 m_carga = 0;
    bool m_cargando = false;
    std::optional<QString> m_error;
    std::optional<QJsonObject> m_renta;
    std::optional<QJsonObject> m_resumenPersonal;
};
