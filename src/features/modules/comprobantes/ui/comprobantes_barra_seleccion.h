#pragma once

#include "features/modules/comprobantes/controllers/comprobantes_banda_seleccion.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class FinanzasClampedText;
class FinanzasModalSheetFab;
class FinanzasSelectionGlassFabRow;
class QAbstractButton;

// The selection band over the bottom of the vouchers screen: the amount still
// to justify, the payment operations counted ("Pagos"), a button that
// empties the selection and, when the selection allows one, the voucher
// action. Where the screen is narrower than the band, the band is drawn
// scaled down (never up) and taps reach its controls through the scale.
class ComprobantesBarraSeleccion : public QWidget
{
    Q_OBJECT
public:
    struct Contenido
    {
        QString monto;
        // "Por rendir", "Borrador" or empty.
        QString subtitulo;
        int operaciones = 0;
        // Rows of the selection (part of the band's key).
        int filas = 0;
        // None: the band shows no action button.
        std::optional<comprobantes_banda::Boton> boton;
        std::function<void()> onAccion;
    };

    explicit ComprobantesBarraSeleccion(std::function<void()> onLimpiar, QWidget *parent = nullptr);

    void mostrar(const Contenido &contenido);
    // Fits the band at the bottom right of `area` (the parent's coordinates),
    // 8 from the sides and 16 from the bottom.
    void colocar(const QRect &area);

    // Below 1 while the band is drawn smaller to fit.
    double escala() const { return m_escala; }
    // The band's own size, before any scale.
    QSize tamanoNatural() const;
    // The action button's top-right corner in window coordinates, as drawn.
    QPoint esquinaBoton() const;
    // The band's full width (what the vouchers panel is measured by).
    int anchoBanda() const;

    FinanzasSelectionGlassFabRow *fila() const { return m_fila; }
    FinanzasClampedText *conteo() const;
    FinanzasClampedText *subtitulo() const;
    // None while the band shows no button.
    FinanzasModalSheetFab *accion() const { return m_boton; }
    QAbstractButton *limpiar() const;

    QSize sizeHint() const override { return tamanoNatural(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractButton *botonEn(const QPoint &pos) const;

    std::function<void()> m_onLimpiar;
    std::function<void()> m_onAccion;
    QWidget *m_lienzo;
    QPointer<FinanzasSelectionGlassFabRow> m_fila;
    QPointer<FinanzasModalSheetFab> m_boton;
    QString m_clave;
    QRect m_area;
    double m_escala = 1.0;
    QPointer<QAbstractButton> m_pulsado;
};
