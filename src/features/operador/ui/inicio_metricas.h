/*
 * A row of three cards that refits itself on resizes and theme changes; callers only supply the
 * values.
 */
#pragma once

#include "core/formatting/decimal.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QHBoxLayout;

// The operator home's three figures: trips, days on the road, weight.
class InicioMetricas : public QWidget
{
    Q_OBJECT
public:
    explicit InicioMetricas(QWidget *parent = nullptr);

    void setValores(int viajes, int dias, Decimal pesoKg);
    QString valorTexto(int indice) const;
    QString etiquetaTexto(int indice) const;
    bool desplazable() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void acomodar();

    // The three lists run parallel, filled once in the constructor.
    QList<QWidget *> m_tarjetas;
    QList<QLabel *> m_etiquetas;
    QList<QLabel *> m_valores;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_fila = nullptr;
    QHBoxLayout *m_filaLayout = nullptr;
    // The layout last applied, -1 before the first or to force a restyle.
    int m_modo = -1;
};
