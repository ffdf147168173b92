/*
 * Builds the branch card and supplies the text styles and gaps for its content. The card nests a
 * framed surface in a plain widget, and one theme callback colours both the surface and its
 * shadow. The style functions share a pattern: take a base style from the context's theme, adjust
 * size and line height, fix the letter spacing and pick a scheme colour. They store nothing, so
 * callers must ask again when the theme or the layout width changes.
 */
#include "widgets/sucursal_card.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/korvan_drop_shadow.h"

#include <QVBoxLayout>

using korvan_color::withAlpha;

namespace {

using korvan_color::cssColor;

// Works on its own copy, so the theme's style stays as it was. Passing 0 also matters: it replaces
// whatever spacing the base style carries.
KorvanTextStyle spaced(KorvanTextStyle style, double letterSpacing)
{
    style.letterSpacing = letterSpacing;
    return style;
}

} // namespace

SucursalListingItemCard::SucursalListingItemCard(QLayout *content, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    // The 12 pixels at the bottom belong to the card widget but lie outside the surface, so cards
    // placed under each other keep a gap without spacing from the caller.
    outer->setContentsMargins(0, 0, 0, 12);
    m_surface = new QFrame(this);
    // The style sheet below selects this name. A bare QFrame rule would also reach the labels
    // inside the card, since QLabel is a QFrame, and give each its own border.
    m_surface->setObjectName(QStringLiteral("sucursalCard"));
    outer->addWidget(m_surface);
    auto *inner = new QVBoxLayout(m_surface);
    inner->setContentsMargins(14, 14, 14, 14);
    inner->setSpacing(0);
    // Without content the card is an empty surface that still has its padding. A layout passed in
    // becomes a child of the inner one.
    if (content)
        inner->addLayout(content);
    auto *shadow = new KorvanDropShadow(m_surface);
    shadow->setOffset(QPointF(0, 2));
    shadow->setBlurRadius(8);
    // Keep this equal to the border-radius in the style sheet, or the shadow's corners no longer
    // follow the surface.
    shadow->setCornerRadius(18);
    followKorvanTheme(m_surface, [this, shadow] {
        const KorvanColorScheme s = KorvanTheme::of(m_surface).scheme;
        shadow->setColor(withAlpha(s.shadow, 0.05));
        m_surface->setStyleSheet(QStringLiteral("QFrame#sucursalCard { background: %1; border: 1px solid %2; "
                                                "border-radius: 18px; }")
                                     .arg(cssColor(s.surfaceContainerHigh), cssColor(withAlpha(s.outlineVariant, 0.8))));
    });
}

SucursalListingItemCard *KorvanSucursalViews::sucursalListingItemCard(QWidget *parent, QLayout *content)
{
    return new SucursalListingItemCard(content, parent);
}

KorvanTextStyle KorvanSucursalViews::sucursalCardMetaLineStyle(const QWidget *context)
{
    const bool compact = KorvanTheme::sucursalCardCompactLayout(context);
    const KorvanThemeData t = KorvanTheme::of(context);
    // Compact gives size 11 with line height 1.3, otherwise 12 with 1.35. The other compact-aware
    // styles also tighten both together.
    return spaced(t.text.bodySmall.withSize(compact ? 11 : 12).withHeight(compact ? 1.3 : 1.35), 0)
        .withColor(t.scheme.onSurfaceVariant);
}

KorvanTextStyle KorvanSucursalViews::sucursalCardDireccionStyle(const QWidget *context, bool emphasised)
{
    const bool compact = KorvanTheme::sucursalCardCompactLayout(context);
    const KorvanThemeData t = KorvanTheme::of(context);
    return spaced(t.text.bodyMedium.withSize(compact ? 12 : 14).withHeight(compact ? 1.4 : 1.45), 0)
        .withColor(emphasised ? t.scheme.onSurface : t.scheme.onSurfaceVariant);
}

KorvanTextStyle KorvanSucursalViews::sucursalCardUbigeoTerritorioStyle(const QWidget *context, bool emphasised)
{
    const bool compact = KorvanTheme::sucursalCardCompactLayout(context);
    const KorvanThemeData t = KorvanTheme::of(context);
    return spaced(t.text.bodySmall.withWeight(500).withSize(compact ? 10.5 : 12).withHeight(compact ? 1.32 : 1.36),
                  0.02)
        .withColor(emphasised ? t.scheme.onSurface : t.scheme.onSurfaceVariant);
}

KorvanTextStyle KorvanSucursalViews::sucursalCardUbigeoTerritorioSupportingStyle(const QWidget *context, bool flag)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    // This style has no compact form: size and line height are the same at every width, and the
    // flag changes the colour alone.
    return spaced(t.text.bodySmall.withWeight(500).withSize(11.5).withHeight(1.35), 0.05)
        .withColor(flag ? t.scheme.onSurfaceVariant : t.scheme.outline);
}

int KorvanSucursalViews::sucursalCardGapAfterDireccionFor(const QWidget *context)
{
    // The gaps shrink by 2 in the compact layout, here from 8 to 6, in step with the smaller text.
    return KorvanTheme::sucursalCardCompactLayout(context) ? 6 : 8;
}

int KorvanSucursalViews::sucursalCardGapSectionFor(const QWidget *context)
{
    return KorvanTheme::sucursalCardCompactLayout(context) ? 4 : 6;
}
