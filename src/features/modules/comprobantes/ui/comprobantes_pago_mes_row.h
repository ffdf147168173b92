#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class ElidedComboBox;
class QPushButton;
class QToolButton;
class QVariantAnimation;
class ToolbarVistaModoIcon;

// The vouchers toolbar's view-mode button: what a press moves to, its icon
// and its tip. Modes: 0 one column, 1 by payment, 2 and 3 the fiscal views, 4 by dossier.
namespace comprobantes_vista_ciclo {
int siguiente(int modo, bool puedeAgruparPorPago);
// 1 by payment, 2 by dossier, 0 any other mode.
int icono(int modo);
QString tooltip(int modo, bool cargando, bool puedeAgruparPorPago);
} // namespace comprobantes_vista_ciclo

// The vouchers toolbar's payment filter beside the screen's month button.
// Each takes half the row; on narrow windows a tap on the filter widens it
// over the month button until its clear button narrows it again. The
// view-mode button sits at the filter's start.
class ComprobantesPagoMesRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAnimacionMs = 220;
    static constexpr int kPrefijo = 40;
    static constexpr int kSufijo = 28;

    struct Enlaces
    {
        std::function<void()> ciclarVista;
        // Clears only the payment filter.
        std::function<void()> quitarFiltro;
    };
    struct Estado
    {
        bool cargando = false;
        int vistaModo = 0;
        bool puedeAgruparPorPago = false;
        bool filtroActivo = false;
    };

    // `pago` and `mes` become the row's; the month button is the screen's own.
    ComprobantesPagoMesRow(ElidedComboBox *pago, QPushButton *mes, Enlaces enlaces, QWidget *parent = nullptr);

    bool compacto() const { return m_compacto; }
    bool expandido() const { return m_expandido; }
    int altura() const { return m_compacto ? 52 : 48; }
    int separacion() const { return m_compacto ? 10 : 8; }
    QToolButton *botonVista() const { return m_vista; }
    ToolbarVistaModoIcon *iconoVista() const { return m_vistaIcono; }
    QToolButton *botonQuitar() const { return m_quitar; }
    QWidget *tapa() const { return m_tapa; }

    void setCompacto(bool compacto);
    void mostrar(const Estado &estado);
    void expand();
    void collapse();
    // Places the halves again (after the month button was refreshed).
    void acomodar();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void animarAncho(bool expandir);
    void decorar();

    ElidedComboBox *m_pago;
    QPointer<QPushButton> m_mes;
    Enlaces m_enlaces;
    Estado m_estado;
    bool m_compacto = false;
    bool m_expandido = false;
    bool m_colapsando = false;
    double m_fraccion = 0; // 0: half the row, 1: the whole row
    QToolButton *m_vista;
    ToolbarVistaModoIcon *m_vistaIcono;
    QToolButton *m_quitar;
    QWidget *m_tapa;
    QWidget *m_borde = nullptr;
    QVariantAnimation *m_anim;
};
