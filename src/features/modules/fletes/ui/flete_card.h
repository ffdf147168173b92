#pragma once

#include "features/modules/fletes/models/flete.h"

#include <QColor>
#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

struct KorvanThemeData;
class QListView;

// The rate-type chip of a card: its label, icon and colour (a fixed colour,
// or the theme's primary or outline colour).
struct FleteTarifaChip
{
    enum class Tone { fixed, primary, outline };
    QString label;
    QString icon;
    Tone tone = Tone::fixed;
    QColor fixed;

    static FleteTarifaChip of(const QString &tipoTarifa);
    QColor color(const KorvanThemeData &theme) const;
    QString tooltip() const { return QStringLiteral("Tipo de tarifa: ") + label; }
};

// What a rate's card shows, as text.
struct FleteCardTexts
{
    QString cliente; // the customer's short name, "Cliente #12" or "Sin cliente asignado"
    QString ruta;    // "LIMA · LIMA · ATE → JUNIN · HUANCAYO", or "—"
    QString lugar;   // "ORIGEN → DESTINO", an empty side as "—"
    QString monto;   // in the rate's currency (PEN when blank)
    FleteTarifaChip chip;

    // `clientes` maps a customer id to its short name.
    static FleteCardTexts of(const Flete &flete, const QHash<qint64, QString> &clientes);
};

// Paints a rate's row as the master-data list card: the customer on the first
// line; under it the route (up to 2 lines, 4 when the window's shorter side
// has 600 px) and the places on the left, the amount and the rate-type chip on
// the right. `cardAt` gives the texts of a row.
class FleteCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using CardAt = std::function<std::optional<FleteCardTexts>(const QModelIndex &)>;

    FleteCardDelegate(QListView *list, CardAt cardAt, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The most lines the route may take in this window.
    int routeLineLimit() const;

    struct Geometry
    {
        QRectF card, leading, trailing;
        QRectF cliente, montoText, chip;
        QRectF ruta, lugar;
        QStringList rutaLines;
        int contentHeight = 0;
    };
    Geometry geometry(const QRect &row, const FleteCardTexts &card) const;

private:
    QPointer<QListView> m_list;
    CardAt m_cardAt;
    QMargins m_margin;
};
