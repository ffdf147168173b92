#pragma once

#include <QObject>

// The notifier billing sheets observe for configuration changes; it holds
// no state and no operation of its own.
class ConfiguracionController : public QObject
{
    Q_OBJECT
public:
    explicit ConfiguracionController(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};
