#pragma once

#include "features/modules/reportes/domain/reportes_kpi_categoria.h"
#include "widgets/financial_kpi_theme.h"

#include <QList>

class QBoxLayout;
class QWidget;

// The category donut cards of the report screens, drawn by the design
// system's donut filter card from the engine's view.
namespace reportes_kpi_cards {

using AlElegir = std::function<void(const std::optional<QString> &key)>;

// "Todos" passes no key; any other entry its key. Dismissing calls nothing.
FinancialKpiDonutFilterCard *donutCard(QWidget *parent, bool compact, AlElegir onSelected, const QString &title,
                                       const ReportesKpiDonutView &view, double width, double height);

struct Categoria
{
    std::optional<QString> selectedKey;
    QStringList keys; // one per row
    QList<std::optional<QString>> samples; // the rows' raw values, for the labels
    AlElegir onSelected;
};

struct Identificacion
{
    bool compact = false;
    double width = 0;
    double height = 0;
    facets::Argb neutral = 0;
    std::optional<Categoria> cliente;
    Categoria ejecutora;
    std::optional<Categoria> grupo;
    Categoria generica;
    Categoria especifica;
};

// Cliente (when given), Ejecutora, Grupo (when given), Genérica, Específica,
// each after a gap of 8 in `row`; returns the cards in that order.
QList<FinancialKpiDonutFilterCard *> appendIdentificacionCards(QBoxLayout *row, QWidget *parent,
                                                               const Identificacion &in);

} // namespace reportes_kpi_cards
