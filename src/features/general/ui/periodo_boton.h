#pragma once

#include "features/general/periodo_filtro_utils.h"

#include <QPointer>
#include <QPushButton>
#include <QString>

class QFontMetrics;

// The month button of a search row. Its label follows the width it is
// given: the whole label when it fits, a month's short form ("Feb 2026")
// rather than a cut month, and an ellipsis only for what is still longer.
// The whole label is the tip. Below its window width it takes two shares of
// its row against the search cell's one, at every width the row takes.
class PeriodoBoton : public QPushButton
{
    Q_OBJECT
public:
    explicit PeriodoBoton(QWidget *parent = nullptr);

    // The label of the months: "Todos los meses", the long month or "<n> meses".
    void setMeses(const MesesSeleccion &meses);
    QString etiqueta() const { return m_etiqueta; }
    // Inner spacing on each side, as the button's sheet draws it.
    void setRelleno(int px);
    // Fixed to `ancho` (wide windows), or sharing `fila` (narrow ones).
    void setAnchoFijo(int ancho);
    void setCompartida(QWidget *fila);
    // As wide as its own layout gives it, beside controls of equal flex.
    void setFlexible();

    // What fits in `espacio` pixels for the label of `meses`.
    static QString textoEnEspacio(const MesesSeleccion &meses, const QFontMetrics &fm, int espacio);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int espacioTexto() const;
    void ajustarTexto();
    void seguirFila();

    MesesSeleccion m_meses;
    QString m_etiqueta;
    int m_relleno = 16;
    QPointer<QWidget> m_fila;
    int m_anchoCompartido = 0;
};
