#pragma once

#include "theme/korvan_style.h"
#include "theme/korvan_theme.h"

#include "snapshot.h"

#include <QApplication>
#include <QList>
#include <QWidget>

namespace test_support {

// The light or dark theme on the whole application, as the program sets it.
inline void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    // The program's style draws the checkboxes, radio buttons and switches.
    if (!qobject_cast<KorvanStyle *>(QApplication::style()))
        QApplication::setStyle(new KorvanStyle);
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// With KORVAN_SNAPSHOT_DIR set: the widget as it stands, in both themes and
// at each width ("<name>_<claro|oscuro>_<width>"; no widths: its own size,
// "<name>_<claro|oscuro>"), shown for the pictures when it was hidden. Its
// light theme, size and visibility come back after.
inline void saveSnapshotsInThemes(QWidget *w, const QString &name, const QList<int> &widths = {390, 700, 1280},
                                  int height = 0)
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        return;
    const QSize before = w->size();
    const bool hidden = !w->isVisible();
    if (hidden)
        w->show();
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString themed = name + (dark ? QStringLiteral("_oscuro") : QStringLiteral("_claro"));
        if (widths.isEmpty()) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            saveSnapshot(w, themed);
        }
        for (const int width : widths) {
            w->resize(width, height > 0 ? height : before.height());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            saveSnapshot(w, themed + QLatin1Char('_') + QString::number(width));
        }
    }
    useTheme(false);
    w->resize(before);
    if (hidden)
        w->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace test_support
