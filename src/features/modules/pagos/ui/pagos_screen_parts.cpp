/*
 * Implements an error strip and a two-button mode selector, both of which recolour themselves
 * through followKorvanTheme. The strip shows or hides itself according to the optional text it is
 * given. The selector is driven from outside: a click reports the wanted mode through the
 * callback, and the checked button moves when setPorOperacion() is called. Its labels are chosen
 * from the widget's width on each resize.
 */
#include "features/modules/pagos/ui/pagos_screen_parts.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <optional>

using korvan_color::cssColor;

PagosErrorBanner::PagosErrorBanner(QWidget *parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("pagosErrorBanner"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the tinted panel would not appear.
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    followKorvanTheme(this, [this] { restyle(); });
    hide();
}

// Visibility follows the presence of a value, not its length: an empty string still shows the
// strip, and std::nullopt clears the text and hides it.
void PagosErrorBanner::setError(const std::optional<QString> &error)
{
    m_text->setText(error.value_or(QString()));
    setVisible(error.has_value());
}

void PagosErrorBanner::restyle()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    // The object name in the selector keeps the background and radius off the two labels inside.
    setStyleSheet(QStringLiteral("QWidget#pagosErrorBanner { background: %1; border-radius: 12px; }")
                      .arg(cssColor(korvan_color::withAlpha(t.scheme.errorContainer, t.dark ? 0.55 : 0.8))));
    m_icon->setPixmap(MaterialIcons::icon(QStringLiteral("info_outline_rounded"), t.scheme.onErrorContainer).pixmap(20, 20));
    t.text.bodyMedium.withColor(t.scheme.onErrorContainer).applyTo(m_text);
}

// `onElegir` may be empty; both click handlers test it before calling.
PagosVistaModoBar::PagosVistaModoBar(std::function<void(bool)> onElegir, QWidget *parent)
    : QWidget(parent)
    , m_onElegir(std::move(onElegir))
    , m_lista(new QPushButton(this))
    , m_operacion(new QPushButton(this))
{
    setObjectName(QStringLiteral("pagosVistaModoBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (QPushButton *b : {m_lista, m_operacion}) {
        b->setCheckable(true);
        b->setAutoExclusive(false);
        b->setMinimumHeight(40);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b, 1);
    }
    m_lista->setObjectName(QStringLiteral("pagosVistaLista"));
    m_operacion->setObjectName(QStringLiteral("pagosVistaOperacion"));
    // By the time clicked arrives, Qt has already flipped the checkable button. Putting
    // m_porOperacion back first undoes that: in flat mode a click on "Por operación" would
    // otherwise leave both segments checked until the owner answers. Clicking the active segment
    // restores it too and still calls back.
    connect(m_lista, &QPushButton::clicked, this, [this] {
        setPorOperacion(m_porOperacion);
        if (m_onElegir)
            m_onElegir(false);
    });
    connect(m_operacion, &QPushButton::clicked, this, [this] {
        setPorOperacion(m_porOperacion);
        if (m_onElegir)
            m_onElegir(true);
    });
    followKorvanTheme(this, [this] { restyle(); });
    // Gives the buttons their texts and accessible names before any resize event has come.
    relayout();
}

// Does not call m_onElegir, so the owner can call it from inside the callback without a loop. The
// restyle is needed because the colours are taken from the checked state.
void PagosVistaModoBar::setPorOperacion(bool porOperacion)
{
    m_porOperacion = porOperacion;
    m_lista->setChecked(!porOperacion);
    m_operacion->setChecked(porOperacion);
    restyle();
}

void PagosVistaModoBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// The limits are exclusive: 379 px gives icons, 380 and 519 the short labels, 520 the full ones.
void PagosVistaModoBar::relayout()
{
    const int w = width();
    m_forma = w < iconosBelowWidth ? Forma::iconos : w < cortasBelowWidth ? Forma::cortas : Forma::completas;
    struct Texto
    {
        QPushButton *boton;
        QString completo;
        QString corto;
    };
    for (const Texto &t : {Texto{m_lista, QStringLiteral("Lista plana"), QStringLiteral("Lista")},
                           Texto{m_operacion, QStringLiteral("Por operación"), QStringLiteral("Operación")}}) {
        const QString label = m_forma == Forma::iconos ? QString() : m_forma == Forma::cortas ? t.corto : t.completo;
        // One line: what does not fit is cut with an ellipsis.
        const int room = std::max(0, t.boton->width() - 24 - 8 - 24);
        // 56 px of the button's width are kept free of text, so a 190 px button leaves 134 px
        // before the label is cut; narrower than 56 px counts as no room.
        t.boton->setText(label.isEmpty() ? QString() : t.boton->fontMetrics().elidedText(label, Qt::ElideRight, room));
        // The full name moves to the tooltip when the label is gone, while the accessible name
        // carries it in all three forms.
        t.boton->setToolTip(m_forma == Forma::iconos ? t.completo : QString());
        t.boton->setAccessibleName(t.completo);
    }
}

// `first` decides which outer corners are rounded, and the second segment drops its left border so
// the shared edge is one line and not two.
void PagosVistaModoBar::restyle()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const auto style = [&](QPushButton *b, const QString &icon, bool first) {
        const bool sel = b->isChecked();
        const QColor fill = KorvanTheme::segmentFillColor(t, {.selected = sel});
        const QColor fg = KorvanTheme::segmentForegroundColor(t, {.selected = sel});
        b->setIcon(MaterialIcons::icon(icon, fg));
        b->setIconSize(QSize(18, 18));
        // The height is fixed at 38 px, so a radius of 19 makes each outer end a half circle. A
        // fill with zero alpha is written as "transparent".
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 0 12px;"
                                        " min-height: 38px; max-height: 38px; border-top-%4-radius: 19px;"
                                        " border-bottom-%4-radius: 19px; %5 }")
                             .arg(fill.alpha() == 0 ? QStringLiteral("transparent") : cssColor(fill), cssColor(fg),
                                  cssColor(t.scheme.outline), first ? QStringLiteral("left") : QStringLiteral("right"),
                                  first ? QString() : QStringLiteral("border-left: none;")));
    };
    style(m_lista, QStringLiteral("view_list_rounded"), true);
    style(m_operacion, QStringLiteral("layers_outlined"), false);
}
