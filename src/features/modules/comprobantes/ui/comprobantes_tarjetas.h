#pragma once

#include <QStyledItemDelegate>

struct ComprobantesFila;
class ComprobantesFilasModel;
class QListView;

// Paints the narrow listing: the filter bar's entry (a widget over it), group
// header cards, and the compact card of a row, an expense card or a voucher
// card, with its document avatar on the left and its tick on the right;
// rows inside a group are indented behind the tree connector. The last
// entry keeps 80 px free below it for the floating band.
class ComprobantesTarjetasDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kAireFinal = 80;
    // What a point of an entry hits.
    enum class Zona { nada, avatar, checkbox, cuerpo, cabecera };

    explicit ComprobantesTarjetasDelegate(QListView *view);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    Zona zona(const QModelIndex &index, const QPoint &pos) const;
    // What a point hits, and which row or header of the entry (a block holds several).
    struct Golpe
    {
        Zona zona = Zona::nada;
        const ComprobantesFila *fila = nullptr;
    };
    Golpe golpe(const QModelIndex &index, const QPoint &pos) const;
    // The cards an entry draws: its own, then a block's headers and rows.
    struct Pieza
    {
        const ComprobantesFila *fila;
        QRect card;
    };
    QList<Pieza> piezas(const QModelIndex &index, const QRect &r) const;
    // The tooltip at a point: what the avatar does.
    QString ayuda(const QModelIndex &index, const QPoint &pos) const;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The card inside an entry's rect, and its avatar and tick.
    QRect tarjeta(const QModelIndex &index, const QRect &r) const;
    static QRect avatar(const QRect &card);
    // A header's avatar, centred on its height.
    static QRect avatarCabecera(const QRect &card);
    static QRect checkbox(const QRect &card);
    // Whether the row is drawn as an expense card.
    bool tarjetaGasto(const ComprobantesFilasModel &m, const ComprobantesFila &f) const;

    // What a row's card says, line by line, for a window narrower than 480 or not.
    struct Textos
    {
        bool gasto = false;
        QString titulo;      // classification, or the voucher's type
        QString numero;      // the voucher's number
        QString fecha;       // the voucher's issue date
        QString referencia;  // expense card outside a group
        QString segunda;     // reference line, or the supplier
        QString tercera;     // amounts, or description and amount
        QString descripcion;
        QString importe;
    };
    Textos textos(const ComprobantesFilasModel &m, const ComprobantesFila &f, bool estrecha) const;
    // The avatar opens something: the row's documents.
    bool tieneDocumento(const ComprobantesFilasModel &m, const ComprobantesFila &f) const;

private:
    QRect tarjetaDe(const ComprobantesFilasModel &m, const ComprobantesFila &f, const QRect &r, int top, bool enBloque) const;
    int alto(const ComprobantesFilasModel &m, const ComprobantesFila &f) const;
    bool estrecha() const;
    void pintarCabecera(QPainter *p, const QStyleOptionViewItem &option, const ComprobantesFilasModel &m,
                        const ComprobantesFila &f, const QRect &card) const;
    void pintarDato(QPainter *p, const QStyleOptionViewItem &option, const ComprobantesFilasModel &m,
                    const ComprobantesFila &f, const QRect &card) const;

    QListView *m_view;
};
