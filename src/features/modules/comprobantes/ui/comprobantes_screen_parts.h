#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

// A load's failure over the vouchers listing: an icon and the text on the
// error-container colour; shown while there is a text.
class ComprobantesAvisoBanner : public QWidget
{
    Q_OBJECT
public:
    ComprobantesAvisoBanner(const QString &objectName, QString icon, QWidget *parent = nullptr);

    void setTexto(const std::optional<QString> &texto);
    QLabel *texto() const { return m_texto; }

private:
    void restyle();

    QString m_iconName;
    QLabel *m_icon;
    QLabel *m_texto;
};

// The Rendido view choice: "Lista plana" (0), "Por comprobante" (2) and
// "Por pago" (3). Full labels from 520 px, short ones from 380, icons with
// the full name as tooltip below.
class ComprobantesVistaModoBar : public QWidget
{
    Q_OBJECT
public:
    enum class Forma { iconos, cortas, completas };
    static constexpr int iconosBelowWidth = 380;
    static constexpr int cortasBelowWidth = 520;

    explicit ComprobantesVistaModoBar(std::function<void(int modo)> onElegir, QWidget *parent = nullptr);

    // The mode shown selected (2 and 3 as themselves, anything else as 0)
    // and whether the two Rendido views may be chosen.
    void mostrar(int modo, bool fiscalesHabilitados);
    int seleccionado() const { return m_modo; }
    Forma forma() const { return m_forma; }
    // 0, 2 or 3.
    QPushButton *segmento(int modo) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void restyle();

    std::function<void(int)> m_onElegir;
    QList<QPushButton *> m_botones;
    int m_modo = 0;
    Forma m_forma = Forma::completas;
};
