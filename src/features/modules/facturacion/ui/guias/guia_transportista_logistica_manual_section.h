#pragma once

#include "features/lookups/identity_lookups.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ConductoresController;
class ConductoresRepository;
class GuiaTransportistaLogisticaManualState;
struct PlacaConstanciaAutofill;
struct ConductorAutofill;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class RegisterLookupButton;
class TimerSource;
class VehiculosController;
class VehiculosRepository;

// What the typed-in carrier's plate and DNI fields consult: the loaded
// registers first, then the shared plate and DNI look-ups (none when they
// found nothing). Each call's own answer is what gets applied.
struct GuiaTransportistaManualLookups
{
    // The certificate of the first registered vehicle with that plate that has one; "" when none.
    std::function<QString(const QString &placaNormalizada)> constanciaRegistrada;
    // The registered driver with that DNI, as the look-up's answer.
    std::function<std::optional<DniLookupResult>(const QString &dni)> conductorRegistrado;
    std::function<QCoro::Task<std::optional<PlacaLookupResult>>(QString placa)> placa;
    std::function<QCoro::Task<std::optional<DniLookupResult>>(QString dni)> dni;
};

// The registers' loaded lists and the repositories' look-ups (never a
// controller's shared last result, which another field may have replaced).
GuiaTransportistaManualLookups guiaTransportistaManualLookups(VehiculosController &vehiculos,
                                                              VehiculosRepository &vehiculosRepo,
                                                              ConductoresController &conductores,
                                                              ConductoresRepository &conductoresRepo);

// Edits a hired carrier's vehicles and drivers in place and reports every
// change. A plate fills its certificate and a DNI its driver's names and
// licence after their pause, each field on its own timer; fields the user
// typed in are never overwritten.
class GuiaTransportistaLogisticaManualSection : public QWidget
{
    Q_OBJECT
public:
    GuiaTransportistaLogisticaManualSection(GuiaTransportistaLogisticaManualState &state,
                                            GuiaTransportistaManualLookups lookups, TimerSource *timers = nullptr,
                                            QWidget *parent = nullptr);

    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    void setSectionEnabled(bool enabled);
    // Lays the section out again from the state (after the owner changed it).
    void refresh();

private:
    // A vehicle or driver is found again after a wait by its slot (none: the main one).
    struct VehiculoRef
    {
        QString *placa;
        QString *constancia;
        PlacaConstanciaAutofill *autofill;
    };
    struct ConductorRef
    {
        QString *dni;
        QString *nombres;
        QString *apellidos;
        QString *licencia;
        ConductorAutofill *autofill;
    };
    struct PlacaWidgets
    {
        QPointer<QLineEdit> placa;
        QPointer<QLineEdit> constancia;
        QPointer<RegisterLookupButton> lookup;
    };
    struct ConductorWidgets
    {
        QPointer<QLineEdit> dni, nombres, apellidos, licencia;
        QPointer<RegisterLookupButton> lookup;
        QPointer<QLabel> aviso;
    };

    void rebuild();
    void changed();
    void syncFromState();
    std::optional<VehiculoRef> vehiculo(const void *key);
    std::optional<ConductorRef> conductor(const void *key);
    // A block's title, with the remove button of a secondary slot (`quitar`, then laid out anew).
    QHBoxLayout *blockHead(const QString &title, const QString &kind, const QString &tooltip, int secondaryIndex,
                           const std::function<void()> &quitar);
    QWidget *vehiculoBlock(const void *key, const QString &title, const QString &objectKey, int secondaryIndex);
    QWidget *conductorBlock(const void *key, const QString &title, const QString &objectKey, int secondaryIndex);

    void onPlacaChanged(const void *key);
    QCoro::Task<void> lookupConstancia(const void *key);
    void onDniChanged(const void *key);
    QCoro::Task<void> lookupConductor(const void *key);
    void applyConductorDatos(ConductorRef c, const QString &dni, const QString &licencia, const QString &nombre);

    GuiaTransportistaLogisticaManualState &m_state;
    GuiaTransportistaManualLookups m_lookups;
    TimerSource &m_timers;
    std::function<void()> m_onChanged;
    bool m_enabled = true;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    QMap<const void *, PlacaWidgets> m_placaWidgets;
    QMap<const void *, ConductorWidgets> m_conductorWidgets;
    // The notice under a DNI whose look-up found no name.
    QMap<const void *, QString> m_dniAviso;
};
