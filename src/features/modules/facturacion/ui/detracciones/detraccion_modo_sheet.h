#pragma once

#include "features/modules/cobros/models/detraccion_spot.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DetraccionResolucionPanel;

// Saves the chosen payer mode; throws when it was not saved.
using DetraccionModoGuardar = std::function<QCoro::Task<void>(QString modo)>;

// Who bears one detraction: the three modes, or why it can no longer change.
class DetraccionModoSheet : public QWidget
{
    Q_OBJECT
public:
    DetraccionModoSheet(DetraccionSpotItem item, DetraccionModoGuardar guardar, QWidget *parent = nullptr);

    bool guardando() const { return m_guardando; }
    DetraccionResolucionPanel *panel() const { return m_panel; }
    QCoro::Task<void> guardar(QString modo);

signals:
    void guardado(const QString &modo);
    void cerrarSinCambio();
    void savingChanged(bool saving);

private:
    QCoro::Task<bool> confirmarCambio(QString modo);
    void setGuardando(bool guardando);

    DetraccionSpotItem m_item;
    DetraccionModoGuardar m_guardar;
    bool m_guardando = false;
    DetraccionResolucionPanel *m_panel = nullptr;
};

// Opens the sheet over `context` (0.62 of the height); the saved mode, or none.
QCoro::Task<std::optional<QString>> showDetraccionModoSheet(QWidget *context, DetraccionSpotItem item,
                                                            DetraccionModoGuardar guardar);
