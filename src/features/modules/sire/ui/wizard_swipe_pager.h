#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// The declaration wizard's pages side by side, dragged sideways with the
// mouse, touch (Qt's mouse events of a touch) or a horizontal wheel, snapping
// to whole pages. Its height follows the natural height of the page in view,
// sliding between two pages' heights while a drag sits between them, so a
// short step leaves no tall empty area. The wizard moves it with setIndice()
// and hears the user's swipes through paginaCambiada; its own moves report
// nothing back.
class WizardSwipePager : public QWidget
{
    Q_OBJECT
public:
    using Constructor = std::function<QWidget *(int pagina)>;

    static constexpr int kAltoInicial = 160;
    static constexpr int kAnimacionAltoMs = 280;
    static constexpr int kAnimacionSaltoMs = 340;
    static constexpr int kAnimacionAjusteMs = 220;

    WizardSwipePager(int indice, int cantidad, Constructor constructor, QWidget *parent = nullptr);
    ~WizardSwipePager() override;

    int indice() const { return m_indice; }
    int cantidad() const { return m_cantidad; }
    // The wizard's move: animated only when it is one page away.
    void setIndice(int indice);
    void setCantidad(int cantidad);

    // The page in view as a fraction (0.5: half-way between pages 0 and 1).
    double paginaFraccion() const;
    double alto() const { return m_alto; }
    bool animandoAlto() const { return m_animarAlto; }
    bool saltando() const { return m_saltando; }
    bool moviendose() const;
    QWidget *pagina(int i) const { return m_paginas.value(i); }
    // Heights measured so far, by page.
    const QHash<int, double> &altos() const { return m_altos; }

    QSize sizeHint() const override;

signals:
    void paginaCambiada(int pagina);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void construirPaginas();
    void colocar();
    void medir(int pagina, double alto, bool animado);
    void medirPagina(int pagina, bool animado = true);
    void aplicarAltura(int pagina, bool animado = true);
    void fijarAlto(double alto, bool animado);
    void alDeslizar();
    void paginaCambiadaPorUsuario(int pagina);
    void irA(int destino, bool animado);
    void ajustarA(int destino);
    void moverA(double desplazamiento);
    int paginaEnVista() const;
    double maxDesplazamiento() const;

    int m_indice;
    int m_cantidad;
    Constructor m_constructor;
    QHash<int, QPointer<QWidget>> m_paginas;
    QHash<int, double> m_altos;
    double m_alto = kAltoInicial;
    bool m_animarAlto = false;
    bool m_saltando = false;
    double m_desplazamiento = 0;
    // The page a move under way ends on.
    int m_destino = 0;
    QVariantAnimation *m_animAlto;
    QVariantAnimation *m_animPagina;
    bool m_arrastrando = false;
    bool m_presionado = false;
    double m_inicioX = 0;
    double m_inicioDesplazamiento = 0;
    double m_ruedaAcumulada = 0;
};
