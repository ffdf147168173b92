#pragma once

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/korvan_theme_data.h"

#include <QLabel>
#include <QLineEdit>

#include <functional>

// Small pieces the voucher sheet's step views share.
namespace nuevo_comprobante_ui {

using Estilo = std::function<KorvanTextStyle(const KorvanThemeData &)>;

// A label styled from the theme, following theme swaps.
inline QLabel *etiqueta(QWidget *parent, const QString &texto, Estilo estilo)
{
    auto *l = new QLabel(texto, parent);
    l->setWordWrap(true);
    followKorvanTheme(l, [l, estilo = std::move(estilo)] { estilo(KorvanTheme::of(l)).applyTo(l); });
    return l;
}

inline KorvanTextStyle leyenda(const KorvanThemeData &t)
{
    return t.text.labelMedium.withColor(t.scheme.onSurfaceVariant);
}

inline KorvanTextStyle valorFuerte(const KorvanThemeData &t)
{
    return t.text.titleSmall.withWeight(700).withColor(t.scheme.onSurface);
}

inline KorvanTextStyle cuerpo(const KorvanThemeData &t)
{
    return t.text.bodyMedium.withColor(t.scheme.onSurface);
}

inline void ponerTexto(QLabel *l, const QString &texto)
{
    if (l->text() != texto)
        l->setText(texto);
}

// Only a text the state changed itself is written: what is being typed stays,
// caret and all.
inline void ponerEdit(QLineEdit *e, const QString &texto)
{
    if (e->text() != texto)
        e->setText(texto);
}

} // namespace nuevo_comprobante_ui
