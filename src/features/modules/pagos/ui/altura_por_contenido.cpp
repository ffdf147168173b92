/*
 * Makes widgets as tall as their inner layouts need. An event filter sets the minimum height again
 * whenever the width or layout changes, while BotonConContenido takes its size hints from its
 * layout.
 */
#include "features/modules/pagos/ui/altura_por_contenido.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace {

class AlturaPorContenido : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = static_cast<QWidget *>(watched);
        if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) && w->layout()) {
            const int alto = w->layout()->totalHeightForWidth(w->width());
            // Layouts without height-for-width report -1, so their plain minimum height is used.
            const int minimo = alto > 0 ? alto : w->layout()->totalMinimumSize().height();
            // Setting only a changed height stops the resize from triggering itself endlessly.
            if (minimo > 0 && minimo != w->minimumHeight())
                w->setMinimumHeight(minimo);
        }
        return false;
    }
};

} // namespace

void seguirAlturaDelContenido(QWidget *widget)
{
    widget->installEventFilter(new AlturaPorContenido(widget));
}

QSize BotonConContenido::sizeHint() const
{
    return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint();
}

QSize BotonConContenido::minimumSizeHint() const
{
    return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
}
