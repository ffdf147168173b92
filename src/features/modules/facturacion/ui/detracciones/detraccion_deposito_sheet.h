#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

// Yields the deposit data of one detraction; the sheet knows no endpoint.
using DetraccionDepositoLoader = std::function<QCoro::Task<QJsonObject>()>;

// The deposit data sheet's body: loads once after its first frame, then shows
// a spinner, the error with "Reintentar" and "Cerrar", or the data to copy.
class DetraccionDepositoSheet : public QWidget
{
    Q_OBJECT
public:
    explicit DetraccionDepositoSheet(DetraccionDepositoLoader loader, QWidget *parent = nullptr);

    bool cargando() const { return m_cargando; }
    const std::optional<QString> &error() const { return m_error; }
    QCoro::Task<void> cargar();

signals:
    void cerrarSolicitado();

private:
    void construir();
    QWidget *construirDatos();
    QWidget *montoHero(const QString &monto);
    void copiar(const QString &label, const QString &text);

    DetraccionDepositoLoader m_loader;
    bool m_cargando = true;
    std::optional<QString> m_error;
    std::optional<QJsonObject> m_datos;
    // Each load's number: only the newest may fill the sheet.
    quint64 m_generacion = 0;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_cuerpo = nullptr;
};

// Opens the sheet over `context` (0.78 of the height) and completes when it closes.
QCoro::Task<void> showDetraccionDepositoIndividualDialog(QWidget *context, DetraccionDepositoLoader loader);
