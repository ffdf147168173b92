// Makes the logo in the widths the windows draw it at, so that none of them
// has to decode the full-size picture: each width is the full logo scaled
// down smoothly, written as <output folder>/<width>.png.
//   logo_sizes <logo.png> <output folder> <width>...
#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: logo_sizes <logo.png> <output folder> <width>...\n");
        return 2;
    }
    const QImage logo(args.at(1));
    if (logo.isNull()) {
        std::fprintf(stderr, "logo_sizes: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QDir out(args.at(2));
    QDir().mkpath(out.path());
    for (qsizetype i = 3; i < args.size(); ++i) {
        const int width = args.at(i).toInt();
        if (width <= 0 || width > logo.width()) {
            std::fprintf(stderr, "logo_sizes: bad width %s\n", qPrintable(args.at(i)));
            return 1;
        }
        // The height as the program computes it when it decodes the logo.
        const int height = std::max(1, int(std::lround(double(width) * logo.height() / logo.width())));
        const QImage scaled = logo.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!scaled.save(out.filePath(QStringLiteral("%1.png").arg(width))))
            return 1;
    }
    return 0;
}
