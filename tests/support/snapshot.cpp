#include "snapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPixmap>
#include <QWidget>

QString saveSnapshot(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("KORVAN_SNAPSHOT_DIR");
    if (dir.isEmpty() || !widget)
        return {};
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    // A body rebuilt just before the picture polishes its new boxes while the
    // first layout pass runs, and that posts another pass: settle them all, as
    // the event loop would before the next frame, so the picture never shows
    // boxes clipped by a layout that is about to move them.
    for (int pass = 0; pass < 8; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return widget->grab().save(path) ? path : QString();
}
