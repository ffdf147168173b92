#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
struct KorvanThemeData;

// The notice of the guide and SUNAT screens: a full-width rounded box in one
// accent colour with an accent bar, the icon in a tinted square, a bold title
// and the message. The regular look tells a document's SUNAT state; the
// informative one is the compact hint inside forms. Its height follows the
// text, and the bar runs the whole height.
class GuiaEstadoAvisoBanner : public QFrame
{
    Q_OBJECT
public:
    GuiaEstadoAvisoBanner(QString titulo, QString mensaje, QString icono, QColor color, bool informativo,
                          QWidget *parent = nullptr);

    // "SUNAT rechazó el comprobante" with SUNAT's text, in the theme's error colour.
    static GuiaEstadoAvisoBanner *rechazoSunat(const QString &detalle, QWidget *parent = nullptr);

    const QString &titulo() const { return m_titulo; }
    const QString &mensaje() const { return m_mensaje; }
    bool informativo() const { return m_informativo; }
    QColor color() const;
    QLabel *badge() const { return m_badge; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GuiaEstadoAvisoBanner(QString titulo, QString mensaje, QString icono,
                          std::function<QColor(const KorvanThemeData &)> acento, bool informativo, QWidget *parent);
    void restyle();

    QString m_titulo;
    QString m_mensaje;
    QString m_icono;
    std::function<QColor(const KorvanThemeData &)> m_acento;
    bool m_informativo;
    QLabel *m_badge;
    QLabel *m_title;
    QLabel *m_message;
};
