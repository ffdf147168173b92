/*
 * Builds two themed widgets for the listing: a notice strip shown only while it holds a text, and
 * a row of three joined buttons for picking a view mode. The button row does not change mode by
 * itself: a click goes out through the callback, and the selection moves once mostrar is called
 * with the new mode. The segments come from one static list and m_botones keeps the buttons in the
 * same order, so both are read with one index. Resizing goes through relayout, which picks the
 * labels; state and theme changes go through restyle, which rebuilds colours and icons.
 */
#include "features/modules/comprobantes/ui/comprobantes_screen_parts.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using korvan_color::cssColor;

ComprobantesAvisoBanner::ComprobantesAvisoBanner(const QString &objectName, QString icon, QWidget *parent)
    : QWidget(parent)
    , m_iconName(std::move(icon))
    , m_icon(new QLabel(this))
    , m_texto(new QLabel(this))
{
    // The name must be set before restyle runs, because the style sheet selects the widget by its
    // object name.
    setObjectName(objectName);
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_texto->setWordWrap(true);
    m_texto->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_texto, 1);
    followKorvanTheme(this, [this] { restyle(); });
    hide();
}

void ComprobantesAvisoBanner::setTexto(const std::optional<QString> &texto)
{
    // Visibility depends on the optional having a value, not on the text: a present but blank text
    // still shows the strip.
    m_texto->setText(texto.value_or(QString()));
    setVisible(texto.has_value());
}

void ComprobantesAvisoBanner::restyle()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: 12px; }")
                      .arg(objectName(), cssColor(korvan_color::withAlpha(t.scheme.errorContainer, t.dark ? 0.55 : 0.8))));
    m_icon->setPixmap(MaterialIcons::icon(m_iconName, t.scheme.onErrorContainer).pixmap(20, 20));
    t.text.bodyMedium.withColor(t.scheme.onErrorContainer).applyTo(m_texto);
}

namespace {

struct SegmentoVista
{
    int modo;
    QString icono;
    QString completo;
    QString corto;
};

const QList<SegmentoVista> &segmentosVista()
{
    // The position in this list is also the index into m_botones. Mode and index differ: mode 2
    // sits at index 1 and mode 3 at index 2.
    static const QList<SegmentoVista> s{
        {0, QStringLiteral("view_list_rounded"), QStringLiteral("Lista plana"), QStringLiteral("Lista")},
        {2, QStringLiteral("receipt_long"), QStringLiteral("Por comprobante"), QStringLiteral("Comprob.")},
        {3, QStringLiteral("payments_outlined"), QStringLiteral("Por pago"), QStringLiteral("Pago")},
    };
    return s;
}

} // namespace

ComprobantesVistaModoBar::ComprobantesVistaModoBar(std::function<void(int)> onElegir, QWidget *parent)
    : QWidget(parent)
    , m_onElegir(std::move(onElegir))
{
    setObjectName(QStringLiteral("comprobantesVistaModoBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const SegmentoVista &s : segmentosVista()) {
        auto *b = new QPushButton(this);
        b->setObjectName(QStringLiteral("comprobantesVista%1").arg(s.modo));
        b->setCheckable(true);
        b->setAutoExclusive(false);
        b->setMinimumHeight(40);
        b->setMinimumWidth(0);
        // With the width hint ignored and equal stretch, the three segments share the bar evenly,
        // and a longer label cannot widen its button.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        b->setCursor(Qt::PointingHandCursor);
        b->setAccessibleName(s.completo);
        row->addWidget(b, 1);
        const int modo = s.modo;
        // Qt has already toggled the button when clicked arrives, so mostrar puts the previous
        // selection back before the callback runs. The enabled flag is not stored; it is read back
        // from segment 2, which always shares it with segment 3.
        connect(b, &QPushButton::clicked, this, [this, modo] {
            // The check mark follows the store, not the click.
            mostrar(m_modo, segmento(2)->isEnabled());
            if (m_onElegir)
                m_onElegir(modo);
        });
        m_botones << b;
    }
    followKorvanTheme(this, [this] { restyle(); });
    relayout();
}

QPushButton *ComprobantesVistaModoBar::segmento(int modo) const
{
    for (qsizetype i = 0; i < segmentosVista().size(); ++i)
        if (segmentosVista()[i].modo == modo)
            return m_botones[i];
    return nullptr;
}

void ComprobantesVistaModoBar::mostrar(int modo, bool fiscalesHabilitados)
{
    m_modo = modo == 2 || modo == 3 ? modo : 0;
    for (qsizetype i = 0; i < segmentosVista().size(); ++i) {
        m_botones[i]->setChecked(segmentosVista()[i].modo == m_modo);
        // The flat list can be chosen at all times; the other two follow the flag. A selected
        // segment that gets disabled stays selected.
        m_botones[i]->setEnabled(segmentosVista()[i].modo == 0 || fiscalesHabilitados);
    }
    restyle();
}

void ComprobantesVistaModoBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ComprobantesVistaModoBar::relayout()
{
    const int w = width();
    // The limits belong to the wider form: 379 gives icons, 380 short labels, 519 still short ones
    // and 520 full ones.
    m_forma = w < iconosBelowWidth ? Forma::iconos : w < cortasBelowWidth ? Forma::cortas : Forma::completas;
    for (qsizetype i = 0; i < segmentosVista().size(); ++i) {
        const SegmentoVista &s = segmentosVista()[i];
        QPushButton *b = m_botones[i];
        const QString label = m_forma == Forma::iconos ? QString() : m_forma == Forma::cortas ? s.corto : s.completo;
        // One line: what does not fit is cut with an ellipsis.
        const int room = std::max(0, b->width() - 24 - 8 - 24);
        b->setText(label.isEmpty() ? QString() : b->fontMetrics().elidedText(label, Qt::ElideRight, room));
        b->setToolTip(m_forma == Forma::iconos ? s.completo : QString());
    }
}

// Reads the checked and enabled state from the buttons, so it has to run after they are set, as
// mostrar does.
void ComprobantesVistaModoBar::restyle()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    for (qsizetype i = 0; i < segmentosVista().size(); ++i) {
        QPushButton *b = m_botones[i];
        const bool sel = b->isChecked();
        const bool first = i == 0;
        const bool last = i == segmentosVista().size() - 1;
        const QColor fill = KorvanTheme::segmentFillColor(t, {.selected = sel});
        QColor fg = KorvanTheme::segmentForegroundColor(t, {.selected = sel});
        if (!b->isEnabled())
            fg = korvan_color::withAlpha(t.scheme.onSurface, 0.38);
        // The icon is drawn in the text colour, so it is made anew whenever that colour changes.
        b->setIcon(MaterialIcons::icon(segmentosVista()[i].icono, fg));
        b->setIconSize(QSize(18, 18));
        QString radios;
        if (first)
            radios = QStringLiteral("border-top-left-radius: 19px; border-bottom-left-radius: 19px;");
        else if (last)
            radios = QStringLiteral("border-top-right-radius: 19px; border-bottom-right-radius: 19px;");
        // The fixed 38 plus a 1 px border above and below gives the 40 of the minimum height.
        // Segments after the first drop their left border, so neighbours share a single line.
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 0 8px;"
                                        " min-height: 38px; max-height: 38px; %4 %5 }")
                             .arg(fill.alpha() == 0 ? QStringLiteral("transparent") : cssColor(fill), cssColor(fg),
                                  cssColor(t.scheme.outline), radios,
                                  first ? QString() : QStringLiteral("border-left: none;")));
    }
}
