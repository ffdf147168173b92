#pragma once

#include "theme/korvan_theme.h"

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QStringList>

namespace test_support {

// The colour each label with text under `root` draws its text in.
inline QHash<QLabel *, QColor> labelTextColours(const QWidget *root)
{
    QHash<QLabel *, QColor> out;
    for (QLabel *l : root->findChildren<QLabel *>())
        if (!l->text().trimmed().isEmpty())
            out.insert(l, l->palette().color(l->foregroundRole()));
    return out;
}

// The texts under `root` drawn too dark for the dark theme: what stayed in
// the light theme's colours (the error red, the same in both, aside).
inline QStringList textsTooDarkForTheDarkTheme(const QWidget *root)
{
    const QColor error = KorvanTheme::korvanThemeDark().scheme.error;
    QStringList out;
    for (auto [label, color] : labelTextColours(root).asKeyValueRange())
        if (color != error && color.lightnessF() <= 0.5)
            out << label->text() + QStringLiteral(" (") + color.name() + QLatin1Char(')');
    return out;
}

} // namespace test_support
