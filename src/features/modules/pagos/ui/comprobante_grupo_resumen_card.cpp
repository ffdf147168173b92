/*
 * Shows one voucher as a card with its number, its subtotal and its expenses. The expenses appear
 * either as plain text lines built here or as ready-made row widgets passed in by the caller. The
 * amounts come from a callback that the card keeps, so refrescarSubtotal can compute the total
 * again later, and the colours are applied in a theme callback at the end of construction.
 */
#include "features/modules/pagos/ui/comprobante_grupo_resumen_card.h"

#include "core/formatting/app_format.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/sheet_layout_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ComprobanteGrupoResumenCard::ComprobanteGrupoResumenCard(ComprobanteGrupoAgrupacion grupo,
                                                         const QList<GastoPendiente> &gastos,
                                                         std::function<Decimal(qint64)> montoPorGasto,
                                                         QList<QWidget *> filas, QWidget *parent)
    : QFrame(parent)
    , m_grupo(std::move(grupo))
    , m_montoPorGasto(std::move(montoPorGasto))
    , m_moneda(gastos.isEmpty() || gastos.first().moneda.trimmed().isEmpty() ? QStringLiteral("PEN")
                                                                             : gastos.first().moneda.trimmed())
    , m_titulo(new QLabel(QStringLiteral("Comprobante %1").arg(m_grupo.grupo), this))
    , m_subtotal(new QLabel(this))
{
    setObjectName(QStringLiteral("comprobanteGrupoResumenCard"));
    m_subtotal->setObjectName(QStringLiteral("comprobanteGrupoSubtotal"));
    refrescarSubtotal();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(6);
    auto *cabecera = new QHBoxLayout;
    auto *icono = new QLabel(this);
    cabecera->addWidget(icono);
    cabecera->addWidget(m_titulo, 1);
    cabecera->addWidget(m_subtotal);
    col->addLayout(cabecera);
    // Given rows replace the text lines entirely; the ids of the group then serve only for the
    // subtotal.
    if (filas.isEmpty()) {
        for (const qint64 id : std::as_const(m_grupo.idsGasto)) {
            auto *linea = new QLabel(this);
            // One line each, cut at the card's width.
            linea->setText(fontMetrics().elidedText(lineaGasto(id, gastos), Qt::ElideRight, 360));
            // Holds the full text, as the label itself is elided at 360 pixels.
            linea->setToolTip(lineaGasto(id, gastos));
            // Remembered so that the theme callback below can style each line.
            m_lineas << linea;
            col->addWidget(linea);
        }
    } else {
        col->addWidget(dividerLine(this));
        // The layout takes each row over; a row moved in is shown with the
        // card, not a turn of the event loop later.
        for (QWidget *fila : std::as_const(filas)) {
            col->addWidget(fila);
            fila->show();
        }
    }
    // Placed after all labels are created, because the callback walks m_lineas. The icon's picture
    // is set only here, as it depends on the theme's colour.
    followKorvanTheme(this, [this, icono] {
        const KorvanThemeData t = KorvanTheme::of(this);
        // By class: the sheet names each card after its voucher.
        setStyleSheet(QStringLiteral("ComprobanteGrupoResumenCard { border: 1px solid %1; border-radius: 12px; "
                                     "background: %2; }")
                          .arg(t.scheme.outlineVariant.name(QColor::HexArgb), t.scheme.surface.name(QColor::HexArgb)));
        icono->setPixmap(MaterialIcons::icon(QStringLiteral("receipt_long"), t.scheme.primary).pixmap(18, 18));
        t.text.titleSmall.withWeight(700).withColor(t.scheme.onSurface).applyTo(m_titulo);
        t.text.titleSmall.withWeight(700).withColor(t.scheme.primary).applyTo(m_subtotal);
        for (QLabel *l : std::as_const(m_lineas))
            t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(l);
    });
}

// Asks the callback for each amount again. Nothing in the card watches the amounts, so whoever
// changes one has to call this.
void ComprobanteGrupoResumenCard::refrescarSubtotal()
{
    m_subtotal->setText(formatAppCurrency(subtotal(m_grupo, m_montoPorGasto), m_moneda));
}

// A missing callback gives a total of zero, as does an empty group. The sum is rounded to cents
// once, at the end.
Decimal ComprobanteGrupoResumenCard::subtotal(const ComprobanteGrupoAgrupacion &grupo,
                                              const std::function<Decimal(qint64)> &montoPorGasto)
{
    Decimal s;
    for (const qint64 id : grupo.idsGasto)
        s += montoPorGasto ? montoPorGasto(id) : Decimal();
    return s.roundedToCents();
}

// Uses the first expense with this id. For id 7 the result is its description as written, "Gasto
// #7" if that is missing or blank, or "Gasto 7" if the list has no such expense.
QString ComprobanteGrupoResumenCard::lineaGasto(qint64 idGasto, const QList<GastoPendiente> &gastos)
{
    for (const GastoPendiente &g : gastos) {
        if (g.idGasto != idGasto)
            continue;
        const QString d = g.descripcion.value_or(QString());
        return d.trimmed().isEmpty() ? QStringLiteral("Gasto #%1").arg(idGasto) : d;
    }
    return QStringLiteral("Gasto %1").arg(idGasto);
}
