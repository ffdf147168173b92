#pragma once

#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

class QPlainTextEdit;
class QPushButton;

// The client's deposit file: one selectable, scrolling text, with
// "Descargar TXT ayuda" and "Cerrar".
class DetraccionFichaDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DetraccionFichaDialog(const QString &texto, QWidget *parent = nullptr);

    QPlainTextEdit *texto() const { return m_texto; }
    QPushButton *botonDescargar() const { return m_descargar; }
    QPushButton *botonCerrar() const { return m_cerrar; }

private:
    QPlainTextEdit *m_texto;
    QPushButton *m_descargar;
    QPushButton *m_cerrar;
};

// Shows the file over `context`; true when "Descargar TXT ayuda" closed it.
QCoro::Task<bool> showDetraccionFichaDialog(QWidget *context, QString texto);
