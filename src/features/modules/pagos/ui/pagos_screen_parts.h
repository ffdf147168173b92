#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The payables screen's error banner: an information icon and the
// controller's error text on a tinted rounded panel.
class PagosErrorBanner : public QWidget
{
    Q_OBJECT
public:
    explicit PagosErrorBanner(QWidget *parent = nullptr);

    // Shown while there is a text.
    void setError(const std::optional<QString> &error);
    QLabel *text() const { return m_text; }

private:
    void restyle();

    QLabel *m_icon;
    QLabel *m_text;
};

// The two-segment choice of "Pagados": "Lista plana" or "Por operación".
// Below 380 px icons only (the full name as tooltip), below 520 the short
// labels "Lista" and "Operación", otherwise the full labels.
class PagosVistaModoBar : public QWidget
{
    Q_OBJECT
public:
    enum class Forma { iconos, cortas, completas };
    static constexpr int iconosBelowWidth = 380;
    static constexpr int cortasBelowWidth = 520;

    explicit PagosVistaModoBar(std::function<void(bool porOperacion)> onElegir, QWidget *parent = nullptr);

    void setPorOperacion(bool porOperacion);
    bool porOperacion() const { return m_porOperacion; }
    Forma forma() const { return m_forma; }
    QPushButton *segmento(bool porOperacion) const { return porOperacion ? m_operacion : m_lista; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void restyle();

    std::function<void(bool)> m_onElegir;
    QPushButton *m_lista;
    QPushButton *m_operacion;
    bool m_porOperacion = false;
    Forma m_forma = Forma::completas;
};
