#pragma once

#include "features/general/facet_engine.h"
#include "features/modules/reportes/ui/reportes_kpi_cards.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class QWidget;

// The KPI figures of the report screens as the server sent them: a figure
// that is present but no number shows "—", never 0.
namespace reportes_kpi_textos {

// The figure as text; `siFalta` when the map lacks it.
QString numero(const QVariantMap &kpis, const QString &clave, const QString &siFalta);
// The figure as an integer (0 when missing or no number), for the donuts' counts.
qint64 entero(const QVariantMap &kpis, const QString &clave);
// formatAppCurrency of the amount in "PEN" (0 when missing).
QString monto(const QVariantMap &kpis, const QString &clave);
// The donuts' neutral slice: the outline colour at alpha 0.14.
facets::Argb neutro(const QWidget *context);
// The identification donuts as a list of cards, for the screen's one KPI row.
QList<QWidget *> identificacion(QWidget *parent, const reportes_kpi_cards::Identificacion &in);

} // namespace reportes_kpi_textos
