#pragma once

#include "features/finance/domain/cuadre_pago_excepcion.h"

#include <QList>
#include <QMap>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class FinanzasClampedText;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// The dialog in which the user spreads a payment over its expenses when a
// purchase voucher is confirmed under a rendering exception. The amounts must
// add up to the payment total (within 0.02); it returns them and sends nothing.
class CuadrePagoExcepcionSheet : public QWidget
{
    Q_OBJECT
public:
    CuadrePagoExcepcionSheet(const QList<CuadrePagoExcepcionLinea> &lineas, const QString &moneda,
                             Decimal comprobanteTotal, Decimal pagoTotal, QWidget *parent = nullptr);

    // The amount of each expense id on "Confirmar montos"; none on "Cancelar",
    // a tap outside, or at once without opening anything when there are no lines.
    static QCoro::Task<std::optional<QMap<qint64, Decimal>>> show(QWidget *context,
                                                                  QList<CuadrePagoExcepcionLinea> lineas,
                                                                  QString moneda, Decimal comprobanteTotal,
                                                                  Decimal pagoTotal);

    const CuadrePagoExcepcionCuadre &cuadre() const { return m_cuadre; }
    // One field per line, in the lines' order (lines that repeat an id show the same text).
    QList<QLineEdit *> fields() const { return m_fields; }
    QLabel *sumaLabel() const { return m_suma; }
    QLabel *diferenciaLabel() const { return m_diferencia; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }
    QScrollArea *linesArea() const { return m_linesArea; }

private:
    void onEdited(qint64 idGasto, QLineEdit *edit);
    void refresh();
    void applyTheme();

    QString m_moneda;
    Decimal m_comprobanteTotal;
    CuadrePagoExcepcionCuadre m_cuadre;
    QList<qint64> m_ids; // per field
    QList<QLineEdit *> m_fields;
    QList<QLabel *> m_boldLabels;
    QLabel *m_diferenciaCaption = nullptr;
    QLabel *m_diferencia = nullptr;
    QLabel *m_suma = nullptr;
    QScrollArea *m_linesArea = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    QList<QLabel *> m_mutedLabels;
    QList<QLabel *> m_plainLabels;
    QList<QLabel *> m_lineAmounts;
    QWidget *m_summaryBox = nullptr;
};
