/*
 * Keeps a month button fitted to the width of its window. Showing it, a resize of the window, a
 * theme change and new months all lead to refresh(), which rebuilds icon, style, label and size
 * from the stored months. The resize is seen through an event filter on the top-level window,
 * which showEvent() installs.
 */
#include "features/operador/ui/operador_periodo_button.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QEvent>

OperadorPeriodoButton::OperadorPeriodoButton(MesesSeleccion meses, std::function<void()> onPressed, QWidget *parent)
    : PeriodoBoton(parent), m_mesesOperador(std::move(meses))
{
    setObjectName(QStringLiteral("OperadorPeriodoButton"));
    setCursor(Qt::PointingHandCursor);
    // The connection keeps its own copy of the callback, which may be empty; a press then does
    // nothing.
    connect(this, &QPushButton::clicked, this, [onPressed] {
        if (onPressed)
            onPressed();
    });
    followKorvanTheme(this, [this] { refresh(); });
}

void OperadorPeriodoButton::setMesesOperador(const MesesSeleccion &meses)
{
    m_mesesOperador = meses;
    // In a narrow window the width follows the label, so new months need a new size too.
    refresh();
}

void OperadorPeriodoButton::refresh()
{
    const bool wide = KorvanTheme::windowWidthAtLeast(this, 720);
    const KorvanThemeData t = KorvanTheme::of(this);
    setIcon(MaterialIcons::icon(QStringLiteral("calendar_month_rounded"), t.scheme.onSurfaceVariant));
    setIconSize(QSize(20, 20));
    const int height = wide ? 48 : 52;
    const int relleno = wide ? 16 : 14;
    // The style's height leaves out the 1px border above and below: 52 - 2 = 50 in a narrow
    // window, which makes up the fixed height of 52.
    setStyleSheet(QStringLiteral("QPushButton#OperadorPeriodoButton { text-align: left; border-radius: 12px;"
                                 " padding: 0 %1px; min-height: %2px; max-height: %2px; border: 1px solid %3;"
                                 " color: %4; background: %5; }")
                      .arg(relleno)
                      .arg(height - 2)
                      .arg(korvan_color::cssColor(korvan_color::withAlpha(t.scheme.outline, 0.5)))
                      .arg(korvan_color::cssColor(t.scheme.onSurface))
                      .arg(korvan_color::cssColor(t.scheme.surfaceContainerHigh)));
    setRelleno(relleno);
    setMeses(m_mesesOperador);
    setFixedHeight(height);
    if (wide) {
        setAnchoFijo(KorvanTheme::periodFilterBarButtonWidth(this));
    } else {
        // As wide as its label, never wider than the row.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedWidth(sizeHint().width());
    }
}


void OperadorPeriodoButton::showEvent(QShowEvent *event)
{
    PeriodoBoton::showEvent(event);
    // Its size follows the window's width.
    if (window() != m_ventana) {
        // The button can have moved to another window since it was last shown; the QPointer is
        // null if the old one was destroyed.
        if (m_ventana)
            m_ventana->removeEventFilter(this);
        m_ventana = window();
        m_ventana->installEventFilter(this);
    }
    refresh();
}

bool OperadorPeriodoButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ventana && event->type() == QEvent::Resize)
        refresh();
    return PeriodoBoton::eventFilter(watched, event);
}
