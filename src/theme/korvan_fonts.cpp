#include "theme/korvan_fonts.h"

#include <QDebug>
#include <QFontDatabase>
#include <QStringList>

namespace {

struct LoadedFonts
{
    QString filled;
    QString outlined;
    QString round;
    QString montserrat600;
    QString montserrat700;
};

QString load(const char *file)
{
    const QString path = QStringLiteral(":/korvan/fonts/") + QLatin1String(file);
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        qWarning() << "[Fonts] could not load" << path;
        return {};
    }
    return families.first();
}

// Registration is once per process: the font database keeps the fonts.
const LoadedFonts &fonts()
{
    static const LoadedFonts loaded{load("MaterialIcons.ttf"), load("MaterialIconsOutlined.ttf"),
                                    load("MaterialIconsRound.ttf"), load("Montserrat-600.ttf"),
                                    load("Montserrat-700.ttf")};
    return loaded;
}

} // namespace

QString KorvanFonts::materialIconsFamily(MaterialIconStyle style)
{
    switch (style) {
    case MaterialIconStyle::outlined:
        return fonts().outlined;
    case MaterialIconStyle::round:
        return fonts().round;
    case MaterialIconStyle::filled:
        break;
    }
    return fonts().filled;
}

QString KorvanFonts::montserratFamily(int weight)
{
    return weight >= 650 ? fonts().montserrat700 : fonts().montserrat600;
}
