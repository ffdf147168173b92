#pragma once

#include "features/general/ui/modal_panel_route.h"
#include "features/modules/facturacion/plantillas/models/modelo_plantilla_engine.h"

#include <QMap>
#include <QPointer>
#include <QRect>
#include <QToolButton>
#include <qcoro/qcorotask.h>

#include <functional>


// Where the variable menu opens for a button at `boton` (window
// coordinates) in a window of `ventana`: 360 wide, its right edge on the
// button's, kept 8 px inside the window; below the button unless there is
// more room above; 160 to 480 high.
QRect plantillaVariableMenuRect(const QRect &boton, const QSize &ventana, int insetArriba = 0, int insetAbajo = 0);

// The suffix button of a template field: a floating list of the variables
// the field understands, each with its value for this client; the chosen
// one's token goes in at the cursor remembered before the menu opened.
class PlantillaVariableMenuButton : public QToolButton
{
    Q_OBJECT
public:
    struct Inputs
    {
        QMap<QString, QString> valores;
        QList<ModeloPlantillaVariable> variables;
        std::function<void(const QString &token)> insertar;
        std::function<void()> recordarCursor;
    };

    explicit PlantillaVariableMenuButton(Inputs inputs, QWidget *parent = nullptr);
    void setValores(const QMap<QString, QString> &valores) { m_inputs.valores = valores; }

    // Completes once the menu has closed, by a choice or a tap outside.
    QCoro::Task<void> abrirMenu();
    // The open menu's layer; null while closed.
    ModalPanelRoute *menu() const { return m_menu; }

signals:
    void menuCerrado();

private:
    Inputs m_inputs;
    QPointer<ModalPanelRoute> m_menu;
};
