/*
 * Loads the bundled icon and text fonts from Qt resources and answers with their family names. The
 * getters each hold the name in a static local, so load() runs on the first call and later calls
 * reuse its result. A failed load is kept too: it is logged once and the name stays empty for the
 * life of the process.
 */
#include "theme/korvan_fonts.h"

#include <QDebug>
#include <QFontDatabase>
#include <QStringList>

namespace {

QString load(const char *file)
{
    const QString path = QStringLiteral(":/korvan/fonts/") + QLatin1String(file);
    // addApplicationFont answers -1 on failure, which leaves the list empty and takes the warning
    // path.
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        qWarning() << "[Fonts] could not load" << path;
        return {};
    }
    return families.first();
}

// Each font is registered once per process (the font database keeps it), when
// it is first asked for: the sign-in screen draws one icon style only.
const QString &filledFamily()
{
    static const QString family = load("MaterialIcons.ttf");
    return family;
}

const QString &outlinedFamily()
{
    static const QString family = load("MaterialIconsOutlined.ttf");
    return family;
}

const QString &roundFamily()
{
    static const QString family = load("MaterialIconsRound.ttf");
    return family;
}

const QString &montserrat600Family()
{
    static const QString family = load("Montserrat-600.ttf");
    return family;
}

const QString &montserrat700Family()
{
    static const QString family = load("Montserrat-700.ttf");
    return family;
}

} // namespace

QString KorvanFonts::materialIconsFamily(MaterialIconStyle style)
{
    switch (style) {
    case MaterialIconStyle::outlined:
        return outlinedFamily();
    case MaterialIconStyle::round:
        return roundFamily();
    // Filled shares the return after the switch, which also serves a value outside the enum.
    case MaterialIconStyle::filled:
        break;
    }
    return filledFamily();
}

void KorvanFonts::registerStartFonts()
{
    // The name is dropped; the call is made for the registration that the getter's static
    // triggers.
    filledFamily();
}

QString KorvanFonts::montserratFamily(int weight)
{
    // 650 is the midpoint: 649 gives the 600 face, 650 the 700 one.
    return weight >= 650 ? montserrat700Family() : montserrat600Family();
}
