#pragma once

#include "features/modules/impuestos/domain/igv_resumen.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class QToolButton;
class QVariantAnimation;
namespace igv_flip {
class TaxDeterminationFront;
class TaxSustentoBack;
}

// How the card changes face, in the effect menu's order.
enum class TaxTransitionType { flip3d, sharedAxis, fadeScale, slideVertical };
QString taxTransitionLabel(TaxTransitionType tipo);

// The month's determination on the front and its support on the back; a
// button on each face turns it, with the movement chosen in the effect menu.
// While a face changes, both faces are drawn from pictures taken when the
// turn starts; the live face comes back when the movement ends.
class FlippableTaxCard : public QWidget
{
    Q_OBJECT
public:
    enum class Cara { frente, reverso };

    explicit FlippableTaxCard(QWidget *parent = nullptr);
    ~FlippableTaxCard() override;

    // The same card takes every new summary: face and movement stay.
    void setResumen(const IgvResumen &resumen);
    void toggleView();
    void setTransicion(TaxTransitionType tipo);
    TaxTransitionType transicion() const { return m_transicion; }
    bool mostrarReverso() const { return m_mostrarReverso; }

    // The face the card draws now: the live one at rest; during "Giro 3D"
    // the front up to half-way and the back past it; during a fade the one
    // coming in.
    Cara caraPintada() const;
    bool animando() const;
    // The running movement (the turn or the fade), for stepping it by hand.
    QVariantAnimation *animacion() const;
    double valorGiro() const { return m_valorGiro; }

    QWidget *frente() const;
    QWidget *reverso() const;
    QToolButton *selectorEfecto() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void abrirProyeccion();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Escena;
    QWidget *caraViva() const;
    int alturaCara(const QWidget *cara, int width) const;
    QPixmap foto(QWidget *cara);
    void empezarCambio(bool haciaReverso);
    void terminarCambio();
    void colocar();

    igv_flip::TaxDeterminationFront *m_frente = nullptr;
    igv_flip::TaxSustentoBack *m_reverso = nullptr;
    Escena *m_escena = nullptr;
    bool m_mostrarReverso = false;
    TaxTransitionType m_transicion = TaxTransitionType::sharedAxis;
    // 0 front, 1 back: where the turn of "Giro 3D" stands.
    double m_valorGiro = 0;
    QVariantAnimation *m_giro = nullptr;
    QVariantAnimation *m_fundido = nullptr;
    QVariantAnimation *m_altura = nullptr;
    int m_alturaAnimada = -1;
};
