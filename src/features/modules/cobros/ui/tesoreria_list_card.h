#pragma once

#include "core/formatting/decimal.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

struct Cobro;
class QPainter;

// The small public parts of the treasury list cards (collections and
// administrative incomes): the title with its amount, the method chip, the
// treasury-operation chip and the row that holds both chips.

// What a treasury chip shows; the painted lists draw it without a widget.
struct TesoreriaChipAspecto
{
    QString etiqueta;
    QString icono;
    QColor color;
    QString tooltip;

    bool operator==(const TesoreriaChipAspecto &) const = default;
};

namespace tesoreria_chip {
// 10.5 px semi-bold with 0.1 letter spacing.
QFont fuente(const QWidget *context);
// 6 px at the sides, 4 above and below, a 12 px icon and 4 px before the text.
QSizeF tamano(const QFont &fuente, const QString &etiqueta);
// The box in its colour (fill alpha 46, frame alpha 89, 12 px corners), icon and label in that colour.
void pintar(QPainter *painter, const QRectF &caja, const TesoreriaChipAspecto &chip, const QFont &fuente);
} // namespace tesoreria_chip

class TesoreriaListCardTitleAmountRow : public QWidget
{
    Q_OBJECT
public:
    TesoreriaListCardTitleAmountRow(QString titulo, Decimal monto, QString moneda, QColor colorMonto,
                                    QWidget *parent = nullptr);

    QString titulo() const { return m_titulo; }
    // The amount as shown.
    QString montoTexto() const;
    QColor colorMonto() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_titulo;
    Decimal m_monto;
    QString m_moneda;
    QColor m_color;
};

class TesoreriaMetodoPagoChip : public QWidget
{
    Q_OBJECT
public:
    TesoreriaMetodoPagoChip(QString metodo, QString tooltip, QWidget *parent = nullptr);

    static TesoreriaChipAspecto aspecto(const QString &metodo, const QString &tooltip);
    QString metodo() const { return m_aspecto.etiqueta; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TesoreriaChipAspecto m_aspecto;
};

class TesoreriaOperacionTesoreriaChip : public QWidget
{
    Q_OBJECT
public:
    TesoreriaOperacionTesoreriaChip(QString etiqueta, QString icono, QColor color, QString tooltip,
                                    QWidget *parent = nullptr);
    // By the collection's state: "Borrador", "Anulado" or "Confirmado".
    static TesoreriaOperacionTesoreriaChip *fromCobro(const Cobro &cobro, QWidget *parent = nullptr);
    static TesoreriaChipAspecto aspectoDeCobro(const Cobro &cobro);

    const TesoreriaChipAspecto &aspecto() const { return m_aspecto; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TesoreriaChipAspecto m_aspecto;
};

// The method chip (when the method is not blank), 8 px, then the operation
// chip; a row that scrolls sideways when it does not fit.
class TesoreriaListCardMetodoYOperacionRow : public QWidget
{
    Q_OBJECT
public:
    // Takes `operacion` as its child.
    TesoreriaListCardMetodoYOperacionRow(std::optional<QString> metodo, QString tooltipMetodo,
                                         TesoreriaOperacionTesoreriaChip *operacion, QWidget *parent = nullptr);

    TesoreriaMetodoPagoChip *metodoChip() const { return m_metodo; }
    TesoreriaOperacionTesoreriaChip *operacionChip() const { return m_operacion; }
    // Whether the chips sit in the sideways-scrolling row.
    bool desplazable() const { return m_desplazable; }

private:
    TesoreriaMetodoPagoChip *m_metodo = nullptr;
    TesoreriaOperacionTesoreriaChip *m_operacion;
    bool m_desplazable = false;
};
