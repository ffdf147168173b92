/*
 * Lays out a payment filter box and a month button side by side, with a view button and a clear
 * button over the box. In compact mode the box can widen across the whole row: expand and collapse
 * set a flag, an animation moves a fraction between 0 and 1, and acomodar turns that fraction into
 * geometry. decorar derives icons, tooltips and visibility from that flag and the last state given
 * to mostrar. Clicks on the view and clear buttons leave through callbacks, so a new view or
 * filter shows only once the owner calls mostrar again.
 */
#include "features/modules/comprobantes/ui/comprobantes_pago_mes_row.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/elided_combo_box.h"
#include "widgets/toolbar_vista_modo_icon.h"

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

namespace comprobantes_vista_ciclo {

// The cycle runs 0, 1, 4 and back to 0, or 0, 4, 0 when grouping by payment is not possible. An
// unknown mode also returns to 0.
int siguiente(int modo, bool puedeAgruparPorPago)
{
    if (modo == 0)
        return puedeAgruparPorPago ? 1 : 4;
    if (modo == 1)
        return 4;
    return 0;
}

int icono(int modo)
{
    // Modes 0, 1 and 4 become the icon's states 0, 1 and 2; an unknown mode takes the list's 0.
    return modo == 1 ? 1 : modo == 4 ? 2 : 0;
}

QString tooltip(int modo, bool cargando, bool puedeAgruparPorPago)
{
    if (cargando)
        return QStringLiteral("Cargando…");
    if (modo == 1)
        return QStringLiteral("Vista agrupada por operación de pago. Pulsa para agrupar por expediente.");
    if (modo == 4)
        return QStringLiteral("Vista agrupada por expediente. Pulsa para lista en una columna.");
    return puedeAgruparPorPago ? QStringLiteral("Vista lista en columna. Pulsa para agrupar por operación de pago.")
                               : QStringLiteral("Vista lista en columna. Pulsa para agrupar por expediente.");
}

} // namespace comprobantes_vista_ciclo

namespace {

// The filter's outline in the accent colour, drawn over the box so the
// box keeps its own style.
class BordeActivo final : public QWidget
{
public:
    explicit BordeActivo(QWidget *parent) : QWidget(parent)
    {
        // The outline covers the whole box, so without this it would take the clicks meant for the
        // box.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("comprobantesPagoBorde"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        const QColor acento = t.scheme.primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(acento, 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 px wide and centred on its path, so an inset of 1 keeps the stroke inside:
        // at width 100 the path runs from 1 to 99 and the stroke from 0 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
};

} // namespace

ComprobantesPagoMesRow::ComprobantesPagoMesRow(ElidedComboBox *pago, QPushButton *mes, Enlaces enlaces, QWidget *parent)
    : QWidget(parent)
    , m_pago(pago)
    , m_mes(mes)
    , m_enlaces(std::move(enlaces))
    , m_vista(new QToolButton(pago))
    , m_vistaIcono(new ToolbarVistaModoIcon(true, 0, false, m_vista))
    , m_quitar(new QToolButton(pago))
    , m_tapa(new QWidget(this))
    , m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("comprobantesPagoMesRow"));
    // Both widgets become children of the row, which deletes them with itself and places them in
    // its own coordinates.
    m_pago->setParent(this);
    m_mes->setParent(this);
    m_pago->setPlaceholderText(QStringLiteral("Operación de pago…"));

    m_vista->setObjectName(QStringLiteral("comprobantesVistaCiclo"));
    m_vista->setAutoRaise(true);
    m_vista->setCursor(Qt::PointingHandCursor);
    auto *vistaLayout = new QHBoxLayout(m_vista);
    vistaLayout->setContentsMargins(0, 0, 0, 0);
    vistaLayout->addWidget(m_vistaIcono, 0, Qt::AlignCenter);
    connect(m_vista, &QToolButton::clicked, this, [this] {
        if (!m_estado.cargando && m_enlaces.ciclarVista)
            m_enlaces.ciclarVista();
    });

    m_quitar->setObjectName(QStringLiteral("comprobantesPagoQuitar"));
    m_quitar->setAutoRaise(true);
    m_quitar->setIconSize(QSize(20, 20));
    m_quitar->setToolTip(QStringLiteral("Quitar filtro de pago"));
    connect(m_quitar, &QToolButton::clicked, this, [this] {
        // After the frame, so the press does not reopen the list under it.
        QTimer::singleShot(0, this, [this] {
            // The row may have been hidden before the timer fires; if it was destroyed, Qt drops
            // the call because the row is its context.
            if (!isVisible())
                return;
            m_pago->hidePopup();
            if (QWidget *foco = window()->focusWidget())
                foco->clearFocus();
            if (m_enlaces.quitarFiltro)
                m_enlaces.quitarFiltro();
            // Does nothing in the wide row, so one handler serves both forms.
            collapse();
        });
    });

    // While narrow and folded, a tap past the view button widens the filter.
    m_tapa->setObjectName(QStringLiteral("comprobantesPagoTapa"));
    m_tapa->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so the taps are caught in eventFilter.
    m_tapa->installEventFilter(this);

    m_borde = new BordeActivo(m_pago);
    m_borde->hide();

    m_anim->setDuration(kAnimacionMs);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fraccion = v.toDouble();
        acomodar();
    });
    followKorvanTheme(this, [this] { decorar(); });
    setFixedHeight(altura());
    decorar();
}

QSize ComprobantesPagoMesRow::sizeHint() const
{
    return {2 * KorvanTheme::periodFilterBarButtonWidth(this) + separacion(), altura()};
}

QSize ComprobantesPagoMesRow::minimumSizeHint() const
{
    // Each half keeps at least room for the view button and the clear button.
    return {2 * (kPrefijo + kSufijo) + separacion(), altura()};
}

void ComprobantesPagoMesRow::setCompacto(bool compacto)
{
    if (compacto == m_compacto)
        return;
    m_compacto = compacto;
    if (!compacto && m_expandido) {
        // The wide row never widens.
        m_expandido = false;
        // Stopped before the fraction is zeroed, or a later step would write over it.
        m_anim->stop();
        m_fraccion = 0;
    }
    setFixedHeight(altura());
    updateGeometry();
    decorar();
    acomodar();
}

void ComprobantesPagoMesRow::mostrar(const Estado &estado)
{
    // Replaces the whole previous state; the widening is kept apart in m_expandido, so a refresh
    // does not fold the row.
    m_estado = estado;
    decorar();
    acomodar();
}

void ComprobantesPagoMesRow::decorar()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    m_vista->setEnabled(!m_estado.cargando);
    m_vistaIcono->setState(!m_estado.cargando, comprobantes_vista_ciclo::icono(m_estado.vistaModo));
    m_vista->setToolTip(
        comprobantes_vista_ciclo::tooltip(m_estado.vistaModo, m_estado.cargando, m_estado.puedeAgruparPorPago));
    m_pago->setToolTip(m_compacto
                           ? QStringLiteral("Filtrar por operación de tesorería (id_pago). El icono agrupa filas del mismo pago.")
                           : QStringLiteral("Filtrar por operación de pago. El icono agrupa filas que comparten el mismo "
                                            "id_pago."));
    m_quitar->setIcon(MaterialIcons::icon(QStringLiteral("close"), t.scheme.onSurfaceVariant));
    m_quitar->setEnabled(!m_estado.cargando);
    // Narrow: only while widened (then always); wide: only with a filter.
    const bool quitar = m_compacto ? m_expandido : m_estado.filtroActivo;
    m_quitar->setVisible(quitar);
    // The narrow folded row keeps its end empty; elsewhere the clear button stands in for the arrow.
    m_pago->setArrowHidden(quitar || (m_compacto && !m_expandido));
    // The right inset is 36 wherever the clear button or the arrow stands, and 10 only in the
    // narrow folded row, which has neither.
    m_pago->setTextInsets(kPrefijo, quitar || !m_compacto || m_expandido ? 36 : 10);
    m_borde->setVisible(m_expandido || m_estado.filtroActivo);
    // The list: 38 % of the window's height within 220 and 400 px.
    const int alto = std::clamp(int((window() ? window()->height() : 800) * 0.38), 220, 400);
    // An empty list gives no usable row height; it is raised to 1, which the next line takes as
    // unknown and replaces with 36. A window 500 high gives 190, raised to 220, so 6 rows of 36
    // are shown.
    const int fila = std::max(1, m_pago->view() ? m_pago->view()->sizeHintForRow(0) : 0);
    m_pago->setMaxVisibleItems(std::max(1, alto / (fila > 1 ? fila : 36)));
    m_borde->update();
}

void ComprobantesPagoMesRow::resizeEvent(QResizeEvent *)
{
    acomodar();
}

void ComprobantesPagoMesRow::acomodar()
{
    const int w = width();
    const int h = altura();
    const int mitad = std::max(0, (w - separacion()) / 2);
    // With a width of 408 and a gap of 8, each half is 200. At fraction 0.5 the box is 200 + 208 *
    // 0.5 = 304 wide, and at 1 it fills all 408.
    const int anchoPago = m_compacto ? int(mitad + (w - mitad) * m_fraccion) : mitad;
    if (m_mes) {
        // The button's own refresh fixes its width for a toolbar; here the row gives it.
        m_mes->setMinimumWidth(0);
        m_mes->setMaximumWidth(QWIDGETSIZE_MAX);
        // The month button never moves while the box widens; the box is raised and slides over it.
        m_mes->setGeometry(w - mitad, 0, mitad, h);
    }
    m_pago->setMinimumWidth(0);
    m_pago->setMaximumWidth(QWIDGETSIZE_MAX);
    m_pago->setGeometry(0, 0, anchoPago, h);
    m_pago->raise();
    m_vista->setGeometry(0, 0, kPrefijo, h);
    // These are the box's coordinates, since the button is its child: it follows the box's right
    // edge, 6 px inside.
    m_quitar->setGeometry(anchoPago - kSufijo - 6, (h - kSufijo) / 2, kSufijo, kSufijo);
    m_quitar->raise();
    m_borde->setGeometry(0, 0, anchoPago, h);
    m_borde->raise();
    // Starts past the view button, which therefore stays clickable while the cover takes the taps
    // on the rest of the box.
    m_tapa->setGeometry(kPrefijo, 0, std::max(0, anchoPago - kPrefijo), h);
    m_tapa->setVisible(m_compacto && !m_expandido);
    m_tapa->raise();
}

void ComprobantesPagoMesRow::animarAncho(bool expandir)
{
    m_anim->stop();
    // Starts from the present fraction, so folding halfway through a widening goes from, say, 0.6
    // back to 0 without a jump.
    m_anim->setStartValue(m_fraccion);
    m_anim->setEndValue(expandir ? 1.0 : 0.0);
    m_anim->start();
}

void ComprobantesPagoMesRow::expand()
{
    if (!m_compacto || m_expandido)
        return;
    // Set before decorar and acomodar, which both read it.
    m_expandido = true;
    decorar();
    animarAncho(true);
    acomodar();
    // Once widened the list opens, for a choice over the whole row.
    QTimer::singleShot(kAnimacionMs, this, [this] {
        // Checked again because the row may have been folded or hidden during the wait.
        if (isVisible() && m_expandido)
            m_pago->showPopup();
    });
}

void ComprobantesPagoMesRow::collapse()
{
    // m_colapsando stays set until the event loop's next turn, so a second collapse within the
    // same turn is ignored even if expand came between.
    if (!m_compacto || !m_expandido || m_colapsando)
        return;
    m_colapsando = true;
    m_expandido = false;
    decorar();
    animarAncho(false);
    acomodar();
    QTimer::singleShot(0, this, [this] {
        m_colapsando = false;
        if (isVisible())
            m_pago->hidePopup();
    });
}

bool ComprobantesPagoMesRow::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on the release and consumes it; other events of the cover take their normal course.
    if (watched == m_tapa && event->type() == QEvent::MouseButtonRelease) {
        expand();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
