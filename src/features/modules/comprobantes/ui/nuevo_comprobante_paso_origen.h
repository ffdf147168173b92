#pragma once

#include <QWidget>

class NuevoComprobanteSheetState;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The first step of the voucher sheet: the base expense and the related
// expenses it also justifies, with the state of the lists read on opening
// (loading, cut short, failed with "Reintentar").
class NuevoComprobantePasoOrigen : public QWidget
{
    Q_OBJECT
public:
    explicit NuevoComprobantePasoOrigen(NuevoComprobanteSheetState &state, QWidget *parent = nullptr);

    QLabel *notaCorte() const { return m_corte; }
    QLabel *error() const { return m_error; }
    QPushButton *reintentar() const { return m_reintentar; }

private:
    void refrescar();

    NuevoComprobanteSheetState &m_state;
    QProgressBar *m_cargando;
    QLabel *m_corte;
    QWidget *m_fallo;
    QLabel *m_error;
    QPushButton *m_reintentar;
    QLabel *m_baseTitulo;
    QLabel *m_baseDetalle;
    QLabel *m_relacionadosTitulo;
    QVBoxLayout *m_relacionados;
    QString m_firmaRelacionados;
};
