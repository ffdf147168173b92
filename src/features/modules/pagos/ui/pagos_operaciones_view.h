#pragma once

#include "features/modules/pagos/domain/pagos_operaciones.h"
#include "features/modules/pagos/ui/pagos_voucher_miniatura_tile.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedLayout;

// One payment operation: the payment's header with the operation's tick box,
// then its lines, each tappable.
class PagosOperacionCard : public QFrame
{
    Q_OBJECT
public:
    PagosOperacionCard(const PagoConGastosGrupo &bloque, const PagosCabeceraOperacion &cabecera,
                       const std::function<bool(const GastoPendiente &)> &marcada,
                       const std::function<bool(const GastoPendiente &, const Pago *)> &permite,
                       const std::function<bool(const GastoPendiente &, const Pago *)> &soloLectura,
                       const PagosMiniaturaFuente &miniaturas = {}, QWidget *parent = nullptr);

    QCheckBox *casilla() const { return m_casilla; }
    // The voucher thumbnail, only for a payment with voucher files.
    PagosVoucherMiniaturaTile *miniatura() const { return m_miniatura; }
    QWidget *cabecera() const { return m_cabecera; }
    // The tappable entry of the block's line i.
    QWidget *entrada(int i) const { return m_entradas.value(i); }

signals:
    void cabeceraPulsada();
    void casillaCambiada(bool marcar);
    void lineaPulsada(int indice);
    void comprobantePedido(int indice);
    // The thumbnail was tapped: the payment's voucher files.
    void voucherPedido();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_cabecera = nullptr;
    QCheckBox *m_casilla = nullptr;
    PagosVoucherMiniaturaTile *m_miniatura = nullptr;
    QList<QWidget *> m_entradas;
};

// "Pagados › Por operación": the loading and empty states, or the payment
// blocks as cards in a grid of 1, 2 or 3 columns by the window's width.
class PagosOperacionesView : public QWidget
{
    Q_OBJECT
public:
    explicit PagosOperacionesView(QWidget *parent = nullptr);

    struct Estado
    {
        bool cargando = false;
        bool hayPagosAgrupados = false;
        bool hayGastos = false;
        bool error = false;
    };
    // The blocks (already chosen and ordered) and what their cards ask.
    void setBloques(QList<PagoConGastosGrupo> bloques, Estado estado,
                    std::function<bool(const GastoPendiente &)> marcada,
                    std::function<bool(const GastoPendiente &, const Pago *)> permite,
                    std::function<bool(const GastoPendiente &, const Pago *)> soloLectura,
                    std::function<QSet<qint64>()> idsMarcados);
    // The screen's voucher thumbnails, which the cards' tiles share.
    void setFuenteMiniaturas(PagosMiniaturaFuente fuente);
    // The selection changed: the cards show it again.
    void marcasCambiadas();

    int columnas() const { return m_columnas; }
    QList<PagosOperacionCard *> cards() const { return m_cards; }
    // Grid entries (rows of cards) shown.
    int filasGrid() const { return m_filasGrid; }
    // "cargando", "sinPagos", "grid" or "sinOperaciones".
    QString estadoMostrado() const { return m_estadoMostrado; }

signals:
    void seleccionPedida(const GastoPendiente &linea, bool marcar);
    // Unmarks every selectable line of an operation at once.
    void operacionDesmarcada(const QList<GastoPendiente> &lineas);
    void pagoPedido(const PagoConGastosGrupo &bloque, const QList<GastoPendiente> &gastos);
    void consultaPedida(const GastoPendiente &linea, const Pago &pago);
    void comprobantePedido(const GastoPendiente &linea);
    // A thumbnail was tapped: the voucher files of its payment.
    void vouchersPagoPedidos(const PagoConGastosGrupo &bloque);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reconstruir();
    void conectar(PagosOperacionCard *card, int bloque);

    QList<PagoConGastosGrupo> m_bloques;
    Estado m_estado;
    std::function<bool(const GastoPendiente &)> m_marcada;
    std::function<bool(const GastoPendiente &, const Pago *)> m_permite;
    std::function<bool(const GastoPendiente &, const Pago *)> m_soloLectura;
    std::function<QSet<qint64>()> m_idsMarcados;
    PagosMiniaturaFuente m_miniaturas;
    QStackedLayout *m_pila = nullptr;
    QWidget *m_cargando = nullptr;
    QWidget *m_sinPagos = nullptr;
    QWidget *m_sinOperaciones = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_grid = nullptr;
    QList<PagosOperacionCard *> m_cards;
    int m_columnas = 0;
    int m_filasGrid = 0;
    QString m_estadoMostrado;
};
