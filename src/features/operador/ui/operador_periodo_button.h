#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/general/ui/periodo_boton.h"

#include <QPointer>

#include <functional>

// The month button at the top of the operator screens. It holds no selection:
// the caller passes the months in, opens the picker anchored at it when it is
// pressed, and sets the months again after a change.
class OperadorPeriodoButton : public PeriodoBoton
{
    Q_OBJECT
public:
    OperadorPeriodoButton(MesesSeleccion meses, std::function<void()> onPressed, QWidget *parent = nullptr);

    void setMesesOperador(const MesesSeleccion &meses);
    // Size and look for the window's width.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MesesSeleccion m_mesesOperador;
    QPointer<QWidget> m_ventana;
};
