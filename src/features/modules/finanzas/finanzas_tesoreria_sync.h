#pragma once

#include <QObject>

// Tells the treasury screens that expenses changed: a counter that only
// grows. Watchers keep the value they last saw and reload when it differs.
class FinanzasTesoreriaSync : public QObject
{
    Q_OBJECT
public:
    explicit FinanzasTesoreriaSync(QObject *parent = nullptr);

    int version() const { return m_version; }
    void marcarGastosActualizados();

signals:
    void changed();

private:
    int m_version = 0;
};
