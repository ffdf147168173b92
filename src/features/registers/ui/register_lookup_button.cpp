/*
 * Stacks a search button and a spinner in one fixed 28 by 28 box, so switching between them never
 * moves the field around it. The visible page is itself the loading state: setLoading() switches
 * it and loading() reads it back, with no separate flag.
 */
#include "features/registers/ui/register_lookup_button.h"

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QToolButton>

RegisterLookupButton::RegisterLookupButton(const QString &tooltip, QWidget *parent)
    : QStackedWidget(parent)
    , m_button(new QToolButton)
    , m_spinner(new CircularProgressIndicator(18, 2.0))
{
    m_button->setToolTip(tooltip);
    m_button->setAccessibleName(tooltip);
    m_button->setAutoRaise(true);
    m_button->setCursor(Qt::PointingHandCursor);
    QToolButton *button = m_button;
    followKorvanTheme(button, [button] {
        button->setIcon(MaterialIcons::icon(QStringLiteral("search"), KorvanTheme::of(button).scheme.onSurfaceVariant));
    });
    // The first page added becomes the current one, so the widget starts as the button.
    addWidget(m_button);
    addWidget(m_spinner);
    setFixedSize(28, 28);
    connect(m_button, &QToolButton::clicked, this, &RegisterLookupButton::clicked);
}

void RegisterLookupButton::setLoading(bool loading)
{
    setCurrentWidget(loading ? static_cast<QWidget *>(m_spinner) : m_button);
}

bool RegisterLookupButton::loading() const
{
    return currentWidget() == m_spinner;
}
