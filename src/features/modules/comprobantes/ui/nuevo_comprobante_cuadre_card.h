#pragma once

#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include <QColor>
#include <QWidget>

class KorvanSurface;
class QFrame;
class QLabel;
class QProgressBar;

// The balance of the item lines against the voucher total, on step 3: the
// difference, how much of the total the items cover, items and total side by
// side (base and IGV too for types with IGV), and under it one banner saying
// whether the voucher can be saved or confirmed, or what is missing. It only
// shows the state; it changes nothing.
class NuevoComprobanteCuadreCard : public QWidget
{
    Q_OBJECT
public:
    explicit NuevoComprobanteCuadreCard(const NuevoComprobanteSheetState &state, QWidget *parent = nullptr);

    // The green of a balanced voucher.
    static constexpr QRgb kVerdeCuadre = 0xFF22C55E;

    struct ColoresTono
    {
        QColor fondo;
        QColor borde;
        QColor texto; // icon and text
    };
    static ColoresTono coloresTono(const QWidget *context, NuevoComprobanteSheetState::TonoCuadre tono);

    KorvanSurface *tarjeta() const { return m_tarjeta; }
    QLabel *diferencia() const { return m_diferencia; }
    QProgressBar *progreso() const { return m_progreso; }
    QLabel *items() const { return m_items; }
    QLabel *comprobante() const { return m_comprobante; }
    QWidget *filaIgv() const { return m_filaIgv; }
    QLabel *base() const { return m_base; }
    QLabel *igv() const { return m_igv; }
    QFrame *estado() const { return m_estado; }
    QLabel *estadoTexto() const { return m_estadoTexto; }

private:
    void refrescar();
    void pintar();
    QColor acento() const;

    const NuevoComprobanteSheetState &m_state;
    // What was shown last; the colours are drawn from it on a theme swap too.
    bool m_cuadra = false;
    NuevoComprobanteSheetState::EstadoVisualCuadre m_visual;
    KorvanSurface *m_tarjeta;
    QLabel *m_diferencia;
    QProgressBar *m_progreso;
    QLabel *m_items;
    QLabel *m_comprobante;
    QWidget *m_filaIgv;
    QLabel *m_base;
    QLabel *m_igv;
    QFrame *m_estado;
    QLabel *m_estadoIcono;
    QLabel *m_estadoTexto;
};
