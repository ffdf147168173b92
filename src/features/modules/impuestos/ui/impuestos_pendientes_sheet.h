#pragma once

#include "features/modules/facturacion/base/models/facturacion_pendiente.h"
#include "features/modules/impuestos/ui/impuestos_cards.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QCheckBox;
class QLabel;

// The projection sheet's inputs, fixed while it is open.
struct ImpuestosPendientesEntrada
{
    QList<FacturacionPendiente> pendientes;
    QSet<qint64> habilitados;
    bool considerarDetraccion = true;
    Decimal detraccionMes;
    // How the list was read: its failure or its cut are said, never zeros.
    IgvPendientesEstado estado;
};

// Which pending services, and whether the detraction, enter the month's
// IGV estimate. Every change is reported at once; the sheet keeps nothing.
class ImpuestosPendientesSheet : public QWidget
{
    Q_OBJECT
public:
    explicit ImpuestosPendientesSheet(ImpuestosPendientesEntrada entrada, QWidget *parent = nullptr);

    void toggle(qint64 idServicio, bool habilitar);
    void toggleGlobal(bool todos);
    void setConsiderarDetraccion(bool considerar);

    const QSet<qint64> &habilitados() const { return m_habilitados; }
    bool todosHabilitados() const;
    QCheckBox *interruptorTodos() const { return m_todos; }
    QCheckBox *interruptorDetraccion() const { return m_detraccion; }
    QCheckBox *interruptorDe(qint64 idServicio) const { return m_interruptores.value(idServicio); }

signals:
    void habilitadosChanged(const QSet<qint64> &habilitados);
    void considerarDetraccionChanged(bool considerar);
    void cerrar();

private:
    void emitHabilitados(QSet<qint64> habilitados);
    void reflejar();

    ImpuestosPendientesEntrada m_entrada;
    QSet<qint64> m_habilitados;
    bool m_considerarDetraccion = true;
    QLabel *m_chipHabilitados = nullptr;
    QLabel *m_chipIgv = nullptr;
    QLabel *m_chipTotal = nullptr;
    QLabel *m_detraccionTexto = nullptr;
    QLabel *m_todosTexto = nullptr;
    QCheckBox *m_detraccion = nullptr;
    QCheckBox *m_todos = nullptr;
    QHash<qint64, QCheckBox *> m_interruptores;
};

// Opens the sheet at the full height as a bottom sheet on every width;
// completes when it closes. `onHabilitados` and `onDetraccion` get every change.
QCoro::Task<void> showImpuestosPendientesSheet(QWidget *context, ImpuestosPendientesEntrada entrada,
                                               std::function<void(const QSet<qint64> &)> onHabilitados,
                                               std::function<void(bool)> onDetraccion);
