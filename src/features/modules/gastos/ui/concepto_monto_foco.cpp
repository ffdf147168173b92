/*
 * Tags each followed line edit with its concept id and watches its focus events, so one filter
 * object serves many fields: focus in reports the id, focus out reports none and queues a redraw.
 */
#include "features/modules/gastos/ui/concepto_monto_foco.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

const char kConceptoProperty[] = "conceptoMontoFocoId";

} // namespace

ConceptoMontoFoco::ConceptoMontoFoco(std::function<void(std::optional<qint64>)> onFoco, std::function<void()> refresh,
                                     QObject *parent)
    : QObject(parent)
    , m_onFoco(std::move(onFoco))
    , m_refresh(std::move(refresh))
{
}

void ConceptoMontoFoco::seguir(QLineEdit *edit, qint64 id)
{
    edit->setProperty(kConceptoProperty, id);
    edit->installEventFilter(this);
}

bool ConceptoMontoFoco::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // An object without the property gives an invalid QVariant and is passed over; the test is
        // on validity, so an id of 0 would still count.
        const QVariant id = watched->property(kConceptoProperty);
        if (id.isValid()) {
            if (event->type() == QEvent::FocusIn) {
                m_onFoco(id.toLongLong());
            } else {
                m_onFoco(std::nullopt);
                // The state's text written back once the field lets go.
                QTimer::singleShot(0, this, [this] { m_refresh(); });
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
