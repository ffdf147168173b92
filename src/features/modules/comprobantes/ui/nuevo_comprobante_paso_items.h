#pragma once

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class FinanzasAdjuntoField;
class KorvanMoneyField;
class KorvanQuantityField;
class MaterialDescripcionCatalogoOverlayField;
class NuevoComprobanteAdjuntoFlujo;
class NuevoComprobanteCuadreCard;
class NuevoComprobanteSheetState;
class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The third step of the voucher sheet: "Ítems" (the line actions, the
// distribution summary and one card per line), "Cuadre" (the balance card)
// and "Adjunto" (the voucher's file). Every figure is the state's; the cards
// are kept while their lines live, so typing keeps focus and caret.
class NuevoComprobantePasoItems : public QWidget
{
    Q_OBJECT
public:
    // Wide from this width of the page.
    static constexpr int kAnchoAmplio = 560;

    explicit NuevoComprobantePasoItems(NuevoComprobanteSheetState &state, QWidget *parent = nullptr);

    struct Linea
    {
        quint64 uid = 0;
        QWidget *card = nullptr;
        QLabel *numero = nullptr;
        QLabel *chip = nullptr;
        MaterialDescripcionCatalogoOverlayField *descripcion = nullptr;
        KorvanQuantityField *cantidad = nullptr;
        KorvanMoneyField *unitario = nullptr;
        QBoxLayout *numeros = nullptr;
        QToolButton *mas = nullptr;
        QToolButton *menos = nullptr;
        QLabel *importe = nullptr;
        QLabel *clasificador = nullptr;
        QToolButton *quitar = nullptr;
    };
    const QList<Linea> &lineas() const { return m_lineas; }
    QPushButton *agregar() const { return m_agregar; }
    QPushButton *unSoloItem() const { return m_unSolo; }
    QToolButton *atras() const { return m_atras; }
    QWidget *resumen() const { return m_resumen; }
    QLabel *resumenSaldo() const { return m_saldo; }
    NuevoComprobanteCuadreCard *cuadre() const { return m_cuadre; }
    FinanzasAdjuntoField *adjunto() const { return m_adjunto; }
    NuevoComprobanteAdjuntoFlujo *flujoAdjunto() const { return m_flujo; }
    bool amplio() const { return m_amplio; }

    // "Atrás" of the header (a draft being edited) asks the sheet to go back.
    void setAtras(std::function<void()> atras) { m_accionAtras = std::move(atras); }
    // The file dialog's wrapper of the sheet (its size handling suspended).
    void setSuspenderMetricas(std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()>)> suspender);
    // Opens the attachment's preview (the documents hub).
    void setAbrirAdjunto(std::function<void()> abrir) { m_abrirAdjunto = std::move(abrir); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refrescar();
    void reconstruirSiCambio();
    void aplicarAncho();
    Linea crearLinea(quint64 uid);
    int indiceDe(quint64 uid) const;
    void refrescarAdjunto();

    NuevoComprobanteSheetState &m_state;
    QVBoxLayout *m_columna;
    QVBoxLayout *m_columnaLineas;
    QList<Linea> m_lineas;
    QToolButton *m_atras;
    QPushButton *m_unSolo;
    QPushButton *m_agregar;
    QWidget *m_resumen;
    QLabel *m_asignado;
    QLabel *m_cuenta;
    QLabel *m_saldo;
    QProgressBar *m_barra;
    NuevoComprobanteCuadreCard *m_cuadre;
    FinanzasAdjuntoField *m_adjunto;
    NuevoComprobanteAdjuntoFlujo *m_flujo;
    std::function<void()> m_accionAtras;
    std::function<void()> m_abrirAdjunto;
    bool m_amplio = true;
};
