#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// A set of group keys the payables views expand or collapse. It lives as long
// as the screen, not the data, so a payment group keeps its state across
// reloads (its key depends only on the payment id); a key no longer listed
// stays without effect.
class PagosClavesExpandidas : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const QSet<QString> &claves() const { return m_claves; }
    bool contiene(const QString &clave) const { return m_claves.contains(clave); }
    // Adds the key when absent, removes it when present, and notifies.
    void alternar(const QString &clave);

signals:
    void changed();

private:
    QSet<QString> m_claves;
};
