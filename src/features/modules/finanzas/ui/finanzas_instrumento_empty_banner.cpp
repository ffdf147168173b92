/*
 * Puts a wrapped message above a button, and a click sends the user to the company screen at the
 * anchor given to the constructor. The constructor registers applyTheme() with the theme binding,
 * which recolours the frame, button and label from the current scheme.
 */
#include "features/modules/finanzas/ui/finanzas_instrumento_empty_banner.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using korvan_color::cssColor;
using korvan_color::withAlpha;

FinanzasInstrumentoEmptyBanner::FinanzasInstrumentoEmptyBanner(QString mensaje, EmpresaFinanzasAnchor anchor,
                                                               QString actionLabel, QWidget *parent)
    : QFrame(parent), m_anchor(anchor), m_message(new QLabel(mensaje, this)), m_action(new QPushButton(actionLabel, this))
{
    // The stylesheet in applyTheme() finds the frame by this name, so the name and both selectors
    // have to change together, or the background, border and button rules match nothing.
    setObjectName(QStringLiteral("finanzasInstrumentoEmptyBanner"));
    m_message->setWordWrap(true);
    m_action->setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(m_message);
    layout->addWidget(m_action, 0, Qt::AlignLeft);
    connect(m_action, &QPushButton::clicked, this, [this] { ModuleNavigationBus::goToEmpresa(m_anchor); });
    followKorvanTheme(this, [this] { applyTheme(); });
}

void FinanzasInstrumentoEmptyBanner::applyTheme()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const KorvanColorScheme &s = theme.scheme;
    // QLabel derives from QFrame, so a bare QFrame selector would draw the border around the
    // message as well. Selecting by object name keeps it on the outer frame.
    setStyleSheet(QStringLiteral("QFrame#finanzasInstrumentoEmptyBanner { background: %1; border: 1px solid %2;"
                                 " border-radius: 12px; }"
                                 "QFrame#finanzasInstrumentoEmptyBanner QPushButton { background: %3; color: %4;"
                                 " border: none; border-radius: 18px; padding: 8px 16px; font-weight: 600; }")
                      .arg(cssColor(withAlpha(s.primary, 0.08)), cssColor(withAlpha(s.primary, 0.22)),
                           cssColor(s.secondaryContainer), cssColor(s.onSecondaryContainer)));
    // On the label itself: the application's label rule would win over the frame's.
    m_message->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(s.onSurface)));
}
