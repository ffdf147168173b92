#include "snapshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

QString saveSnapshot(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("KORVAN_SNAPSHOT_DIR");
    if (dir.isEmpty() || !widget)
        return {};
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path) ? path : QString();
}
