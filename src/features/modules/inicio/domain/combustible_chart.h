#pragma once

#include "features/modules/inicio/models/combustible_mes_punto.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The fuel card's geometry and texts as pure functions. Amounts stay
// Decimal; they become coordinates only here.
namespace combustible_chart {

// Compact below 720 px of window width.
bool compact(int windowWidth);

// The month's amount over its bar: "999", "1.0k", "12k".
QString montoCorto(Decimal monto);

enum class Tendencia { sube, baja, igual };
struct Variacion
{
    Tendencia tendencia = Tendencia::igual;
    int pct = 0;
    QString texto;
};
// The latest month against the one before ("+12% vs mes ant.", "Sin variación").
Variacion variacion(Decimal ultimo, Decimal anterior, bool compact);

// The services of each month, as long as the months (missing ones count 0).
QList<int> conteos(const QList<int> &servicios, int meses);

// The height of a month's bar in a plot of height `plotH`.
double alturaBarra(Decimal monto, Decimal maximo, double plotH, bool compact);

// The centre of column i's point of the services line in a W × H plot.
QPointF pointAt(int i, const QList<int> &counts, double width, double height, double gap, bool compact);

// Where the count's label goes: above the point, below when it would leave
// the top; kept inside the plot's width.
QRectF etiquetaConteo(QPointF point, QSizeF text, double width);

// "Ene" … "Dic" and "Enero" … "Diciembre"; any other text unchanged.
QString mesCorto(const QString &mes);
QString mesLargo(const QString &mes);
// "1 servicio", "3 servicios".
QString serviciosTexto(int n);

} // namespace combustible_chart
