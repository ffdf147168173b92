#pragma once

#include <QList>
#include <QWidget>

class KorvanMoneyField;
class KorvanQuantityField;
class NuevoComprobanteCuadreCard;
class NuevoComprobanteSheetState;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The third step of the voucher sheet: the item lines (description,
// quantity with its ±0.001 stepper, unit price), what each counts, and the
// balance card against the voucher total.
class NuevoComprobantePasoItems : public QWidget
{
    Q_OBJECT
public:
    explicit NuevoComprobantePasoItems(NuevoComprobanteSheetState &state, QWidget *parent = nullptr);

    struct Linea
    {
        quint64 uid = 0;
        QWidget *card = nullptr;
        QLineEdit *descripcion = nullptr;
        KorvanQuantityField *cantidad = nullptr;
        KorvanMoneyField *unitario = nullptr;
        QToolButton *mas = nullptr;
        QToolButton *menos = nullptr;
        QLabel *importe = nullptr;
        QLabel *clasificador = nullptr;
        QPushButton *quitar = nullptr;
    };
    const QList<Linea> &lineas() const { return m_lineas; }
    QPushButton *agregar() const { return m_agregar; }
    NuevoComprobanteCuadreCard *cuadre() const { return m_cuadre; }

private:
    void refrescar();
    void reconstruirSiCambio();
    Linea crearLinea(quint64 uid);
    int indiceDe(quint64 uid) const;

    NuevoComprobanteSheetState &m_state;
    QVBoxLayout *m_columnaLineas;
    QList<Linea> m_lineas;
    QPushButton *m_agregar;
    QLabel *m_asignado;
    QLabel *m_saldo;
    NuevoComprobanteCuadreCard *m_cuadre;
};
