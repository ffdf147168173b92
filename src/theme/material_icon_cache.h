#pragma once

#include "theme/material_icons.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>

// A handful of marks for thousands of cells: each glyph in each colour is
// drawn once. List models keep one and ask it from their data().
class MaterialIconCache
{
public:
    QIcon icon(const QString &name, const QColor &color) const
    {
        const QString key = name + QLatin1Char('#') + QString::number(color.rgba(), 16);
        auto it = m_icons.constFind(key);
        if (it == m_icons.constEnd())
            it = m_icons.insert(key, MaterialIcons::icon(name, color));
        return it.value();
    }

private:
    mutable QHash<QString, QIcon> m_icons;
};
