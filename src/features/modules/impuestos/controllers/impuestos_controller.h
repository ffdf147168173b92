#pragma once

#include "features/modules/facturacion/base/models/facturacion_pendiente.h"
#include "features/modules/impuestos/domain/igv_resumen.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class ContabilidadRepository;
class FacturacionRepository;
class FinanzasPeriodoStore;

// The IGV screen's state without widgets: the month, its summary, the
// services still to invoice and the two projection choices. It only reads;
// the month is the one thing kept (in the period store, scope "stag_igv").
class ImpuestosController : public QObject
{
    Q_OBJECT
public:
    static QString scope() { return QStringLiteral("stag_igv"); }

    // Starts on the scope's month of the store (today's without a store).
    ImpuestosController(ContabilidadRepository &contabilidad, FacturacionRepository &facturacion,
                        FinanzasPeriodoStore *periodos, QObject *parent = nullptr);
    ~ImpuestosController() override;

    int anio() const { return m_anio; }
    int mes() const { return m_mes; }
    // "YYYYMM", as the service takes it.
    const QString &periodo() const { return m_periodo; }
    // "Marzo 2025".
    QString periodoLabel() const;
    // "YYYY-MM"; anything else changes nothing and returns false.
    bool aplicarPeriodoSesion(const QString &mes);
    // A month the user picked: applied, kept in the store and loaded.
    void elegirMes(const QString &mes);

    // Loads the month: the summary and the pending services at once, the
    // summary awaited first. Never throws. Only the newest load speaks.
    QCoro::Task<void> cargarDatos();

    bool cargando() const { return m_cargando; }
    // The last failed summary, worded for the user; no summary then.
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<IgvResumen> &resumen() const { return m_resumen; }
    const std::optional<SireIgvBase> &base() const { return m_base; }
    const QList<FacturacionPendiente> &pendientes() const { return m_pendientes; }
    const QSet<qint64> &habilitados() const { return m_habilitados; }
    bool incluirDetraccion() const { return m_incluirDetraccion; }
    // Why the pending list could not be read; the summary stays without it.
    const std::optional<QString> &pendientesError() const { return m_pendientesError; }
    // The list came back as long as it was asked for: it may be cut.
    bool pendientesEnLimite() const;
    // The month's detraction whatever the choice (0 without a summary).
    Decimal detraccionMes() const { return m_base ? m_base->detraccionMes : Decimal(); }

    // Both ignored while there is no summary.
    void aplicarHabilitados(const QSet<qint64> &habilitados);
    void aplicarConsiderarDetraccion(bool incluir);

signals:
    void changed();

private:
    void rebuildResumen();

    ContabilidadRepository &m_contabilidad;
    FacturacionRepository &m_facturacion;
    QPointer<FinanzasPeriodoStore> m_periodos;
    int m_anio = 0;
    int m_mes = 0;
    QString m_periodo;
    quint64 m_carga = 0;
    bool m_cargando = true;
    std::optional<QString> m_error;
    std::optional<IgvResumen> m_resumen;
    std::optional<SireIgvBase> m_base;
    QList<FacturacionPendiente> m_pendientes;
    QSet<qint64> m_habilitados;
    bool m_incluirDetraccion = true;
    std::optional<QString> m_pendientesError;
};
