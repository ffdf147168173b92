#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ModuleMasterChoiceChip;

// Three full-width chips that choose who bears a service's SPOT detraction
// ("cliente", "empresa", "exonerada") and call back with the chosen id. It
// shows no message: its caller reports failures.
class DetraccionResolucionPanel : public QWidget
{
    Q_OBJECT
public:
    using Resolver = std::function<QCoro::Task<void>(QString modo)>;

    DetraccionResolucionPanel(Resolver onResolver, std::optional<QString> modoActual, QWidget *parent = nullptr);

    // A request of the caller runs: every chip is inactive.
    void setResolviendo(bool resolviendo);
    ModuleMasterChoiceChip *chip(const QString &modo) const;
    const std::optional<QString> &modoEnCurso() const { return m_modoEnCurso; }

    static QString etiqueta(const QString &modo);

private:
    QCoro::Task<void> resolver(QString modo);
    void refrescar();

    Resolver m_onResolver;
    std::optional<QString> m_modoActual;
    std::optional<QString> m_modoEnCurso;
    bool m_resolviendo = false;
    QList<std::pair<QString, ModuleMasterChoiceChip *>> m_chips;
};
