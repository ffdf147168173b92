#pragma once

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/korvan_theme_data.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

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

// A two-line figure: its caption over its value (bold; in primary when
// `primario`). The value label is handed back to be filled on refresh.
inline QWidget *statResumen(QWidget *parent, const QString &leyendaTexto, QLabel *&valor, Qt::Alignment alineacion,
                            bool primario)
{
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    QLabel *l = etiqueta(w, leyendaTexto, leyenda);
    l->setAlignment(alineacion);
    valor = etiqueta(w, QString(), [primario](const KorvanThemeData &t) {
        return t.text.titleMedium.withWeight(700).withColor(primario ? t.scheme.primary : t.scheme.onSurface);
    });
    valor->setAlignment(alineacion);
    col->addWidget(l);
    col->addWidget(valor);
    return w;
}

// The thin divider between two figures of a row.
inline QFrame *reglaVertical(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::VLine);
    f->setFixedWidth(1);
    return f;
}

// Two figures side by side with the thin divider between them: the left one
// plain, the right one in primary.
inline QWidget *filaStats(QWidget *parent, const QString &izquierda, QLabel *&valorIzquierda, const QString &derecha,
                          QLabel *&valorDerecha)
{
    auto *w = new QWidget(parent);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(statResumen(w, izquierda, valorIzquierda, Qt::AlignLeft, false), 1);
    fila->addWidget(reglaVertical(w));
    fila->addWidget(statResumen(w, derecha, valorDerecha, Qt::AlignRight, true), 1);
    return w;
}

// A 4 px bar of 0..1000 without text; `pintarBarraFina` gives it its colour.
inline QProgressBar *barraFina(QWidget *parent)
{
    auto *b = new QProgressBar(parent);
    b->setRange(0, 1000);
    b->setTextVisible(false);
    b->setFixedHeight(4);
    return b;
}

// The bar in `color` over a faint track of the same colour.
inline void pintarBarraFina(QProgressBar *b, const QColor &color)
{
    QColor pista = color;
    pista.setAlphaF(0.18);
    b->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                    "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                         .arg(korvan_color::cssColor(pista), korvan_color::cssColor(color)));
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
