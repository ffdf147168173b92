#include "features/modules/planillas/ui/planillas_ui_parts.h"

#include <QLabel>

QLabel *textoPlanilla(QWidget *parent, const QString &objectName, int px, int peso)
{
    auto *l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(peso));
    l->setFont(f);
    return l;
}
