#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class ConductoresController;
class EjecutorasController;
class GuiaLogisticaState;
class QComboBox;
class QToolButton;
class QVBoxLayout;
class VehiculosController;

// The own-fleet choice of a guide form: an optional executing unit that
// pre-fills, a main vehicle and driver with up to two secondary ones each,
// each vehicle's certificate and each driver's data as SUNAT gets them. The
// pickers offer the whole active lists of the registers, never what a
// register screen's search narrows. It edits the form's state in place and
// reports every change; it keeps no state of its own and is laid out anew
// from the state and the lists.
class GuiaLogisticaSection : public QWidget
{
    Q_OBJECT
public:
    GuiaLogisticaSection(GuiaLogisticaState &state, EjecutorasController &ejecutoras, VehiculosController &vehiculos,
                         ConductoresController &conductores, QWidget *parent = nullptr);

    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    void setSectionEnabled(bool enabled);
    // Lays the section out again from the state (after the owner changed it).
    void refresh();

    // The drop-downs as they stand: the unit, then the vehicle slots, then the driver slots.
    QComboBox *ejecutoraBox() const { return m_ejecutora; }
    QList<QComboBox *> vehiculoBoxes() const { return m_vehiculoBoxes; }
    QList<QComboBox *> conductorBoxes() const { return m_conductorBoxes; }
    QToolButton *agregarVehiculoButton() const { return m_addVehiculo; }
    QToolButton *agregarConductorButton() const { return m_addConductor; }

private:
    void rebuild();
    void changed();
    // The secondary slots of a kind, each with its remove button, and the add
    // button while fewer than two are held (none otherwise).
    QToolButton *secundarios(QVBoxLayout *column, const std::optional<qint64> &principal, QList<qint64> &ids,
                             const QList<qint64> &activos, const std::function<QWidget *(int)> &slotAt,
                             const QString &quitar, const QString &agregar);
    QWidget *vehiculoSlot(const QString &label, std::optional<qint64> current, int secondaryIndex);
    QWidget *conductorSlot(const QString &label, const QString &rol, std::optional<qint64> current, int secondaryIndex);

    GuiaLogisticaState &m_state;
    EjecutorasController &m_ejecutoras;
    VehiculosController &m_vehiculos;
    ConductoresController &m_conductores;
    std::function<void()> m_onChanged;
    bool m_enabled = true;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    QComboBox *m_ejecutora = nullptr;
    QList<QComboBox *> m_vehiculoBoxes;
    QList<QComboBox *> m_conductorBoxes;
    QToolButton *m_addVehiculo = nullptr;
    QToolButton *m_addConductor = nullptr;
};

// Loads each of the three registers that holds nothing and is not loading;
// ends when those loads ended (their failures stay in the controllers).
QCoro::Task<void> refreshGuiaLogisticaCatalogos(EjecutorasController &ejecutoras, VehiculosController &vehiculos,
                                               ConductoresController &conductores);
