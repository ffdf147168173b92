#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class CircularProgressIndicator;
class ConciliacionCompensaciones;
class PersonalRepository;
class PlanillaMetricCard;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The "Conciliación" tab: the month's payroll, compensation obligations and
// payments with their gaps, the month's compensations by family and search,
// and the history sync behind its question.
class TabConciliacion : public QWidget
{
    Q_OBJECT
public:
    explicit TabConciliacion(PersonalRepository &repository, QWidget *parent = nullptr);
    ~TabConciliacion() override;

    ConciliacionCompensaciones &estado() const { return *m_estado; }
    // A new period reloads; the same one changes nothing.
    void setPeriodo(const QString &periodo);
    void setBusqueda(const QString &texto);
    void setFamilia(const std::optional<QString> &familia);

    QLabel *error() const { return m_error; }
    QLabel *textoLista() const { return m_textoLista; }
    QWidget *metricas() const { return m_metricas; }
    QPushButton *botonSincronizar() const { return m_sync; }
    QPushButton *chip(int i) const { return m_chips[i]; }
    QList<QWidget *> filas() const { return m_filas; }
    QCoro::Task<void> sincronizarHistorico();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void reflejar();

    ConciliacionCompensaciones *m_estado;
    QString m_periodo;
    QString m_busqueda;
    std::optional<QString> m_familia;
    bool m_primerFrame = false;
    CircularProgressIndicator *m_progreso = nullptr;
    QWidget *m_contenido = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_metricas = nullptr;
    QList<PlanillaMetricCard *> m_cards;
    QPushButton *m_chips[4] = {};
    QLabel *m_textoLista = nullptr;
    QVBoxLayout *m_lista = nullptr;
    QList<QWidget *> m_filas;
    QPushButton *m_sync = nullptr;
};
