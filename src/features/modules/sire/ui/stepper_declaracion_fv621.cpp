/*
 * Paints a row of wizard steps by hand and turns taps into step indexes. The list of steps and the
 * current index are the whole input: aspecto and the two line methods derive the look from them,
 * and paintEvent draws it. columna divides the width for both painting and hit testing, so a tap
 * lands on the step seen there. The widget does not move the current step itself; it emits
 * pasoTocado and waits for setPasoActual.
 */
#include "features/modules/sire/ui/stepper_declaracion_fv621.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// From the top, the circle spans 6 to 42, the title box 48 to 82, and the detail starts at 84.
// Changing one of these sizes shifts the parts below it.
constexpr int kStepperAlto = 112;
constexpr int kCirculo = 36;
constexpr int kCirculoArriba = 6;
constexpr QRgb kStepVerde = 0xFF2E7D32;
constexpr QRgb kStepVerdeClaro = 0xFFE8F5E9;
constexpr QRgb kStepAmbar = 0xFFB26A00;
constexpr QRgb kStepAmbarClaro = 0xFFFFF3E0;

// The font made smaller, down to 9 px, until every word fits the width and
// the text takes at most two lines.
QFont encajar(QFont f, const QString &texto, double ancho)
{
    // pixelSize() is -1 for a font set in points, hence the second limit of 7 pt. At the lower
    // limit the loop ends without another check, so very long text may still not fit.
    while (f.pixelSize() > 9 || (f.pixelSize() < 0 && f.pointSizeF() > 7)) {
        const QFontMetricsF m(f);
        // The 1000 px height merely gives the wrapped text free room to be measured; the half
        // pixel absorbs rounding.
        bool cabe = m.boundingRect(QRectF(0, 0, ancho, 1000), Qt::TextWordWrap, texto).height() <= 2 * m.lineSpacing() + 0.5;
        // Word wrap does not split a long word, so the height can pass while one word sticks out
        // sideways. Each word is therefore measured by itself.
        for (const QString &palabra : texto.split(QLatin1Char(' ')))
            cabe = cabe && m.horizontalAdvance(palabra) <= ancho;
        if (cabe)
            break;
        if (f.pixelSize() > 0)
            f.setPixelSize(f.pixelSize() - 1);
        else
            f.setPointSizeF(f.pointSizeF() - 0.5);
    }
    return f;
}

QColor conAlfa(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

} // namespace

StepperDeclaracionFv621::StepperDeclaracionFv621(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StepperDeclaracionFv621"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A repaint is enough on a theme change, since paintEvent reads its colours afresh.
    followKorvanTheme(this, [this] { update(); });
    ajustarAlto();
}

// Leaves m_actual as it is. An index beyond the new list does no harm to access, because it is
// compared with step numbers and not used to fetch a step.
void StepperDeclaracionFv621::setPasos(QList<StepDeclaracion> pasos)
{
    m_pasos = std::move(pasos);
    ajustarAlto();
    update();
}

void StepperDeclaracionFv621::setPasoActual(int paso)
{
    m_actual = paso;
    update();
}

void StepperDeclaracionFv621::ajustarAlto()
{
    // No steps: nothing shown and no room taken.
    setFixedHeight(m_pasos.isEmpty() ? 0 : kStepperAlto);
    updateGeometry();
}

QSize StepperDeclaracionFv621::sizeHint() const
{
    // Five steps ask for 550 px here and for at least 280 px in minimumSizeHint.
    return m_pasos.isEmpty() ? QSize(0, 0) : QSize(int(m_pasos.size()) * 110, kStepperAlto);
}

QSize StepperDeclaracionFv621::minimumSizeHint() const
{
    return m_pasos.isEmpty() ? QSize(0, 0) : QSize(int(m_pasos.size()) * 56, kStepperAlto);
}

// Being current outranks the state except for a finished step, which keeps its finished look. A
// current step needing attention thus gets the current fill. The index must be valid, as at() does
// not accept others.
StepperDeclaracionFv621::Aspecto StepperDeclaracionFv621::aspecto(int i) const
{
    const StepEstado e = m_pasos.at(i).estado;
    if (i == m_actual && e != StepEstado::ok)
        return Aspecto::actual;
    switch (e) {
    case StepEstado::ok: return Aspecto::ok;
    case StepEstado::atencion: return Aspecto::atencion;
    case StepEstado::bloqueado: return Aspecto::bloqueado;
    case StepEstado::pendiente: break;
    }
    return Aspecto::pendiente;
}

// Agrees with lineaDerechaHecha(i - 1): both ask whether step i - 1 is ok or lies before the
// current one. The two halves of a connector therefore share a colour, and a change to one
// condition needs the same change in the other.
bool StepperDeclaracionFv621::lineaIzquierdaHecha(int i) const
{
    return i >= 1 && (m_pasos.at(i - 1).estado == StepEstado::ok || i <= m_actual);
}

bool StepperDeclaracionFv621::lineaDerechaHecha(int i) const
{
    return i < m_pasos.size() - 1 && (m_pasos.at(i).estado == StepEstado::ok || i < m_actual);
}

QRect StepperDeclaracionFv621::columna(int i) const
{
    const int n = int(m_pasos.size());
    // Guards the divisions below against an empty list.
    if (n == 0)
        return {};
    // Neighbours compute their shared edge with the same formula, so rounding leaves no gap. 100
    // px over three steps gives edges 0, 33, 66 and 100, with widths 33, 33 and 34.
    const int x0 = width() * i / n;
    const int x1 = width() * (i + 1) / n;
    return QRect(x0, 0, x1 - x0, height());
}

int StepperDeclaracionFv621::pasoEn(const QPoint &p) const
{
    for (int i = 0; i < m_pasos.size(); ++i)
        if (columna(i).contains(p))
            return i;
    return -1;
}

void StepperDeclaracionFv621::mousePressEvent(QMouseEvent *event)
{
    // Remembers the step pressed, or -1 outside the columns; accepting the event makes the release
    // come here too.
    m_presionado = pasoEn(event->position().toPoint());
    event->accept();
}

void StepperDeclaracionFv621::mouseReleaseEvent(QMouseEvent *event)
{
    const int i = pasoEn(event->position().toPoint());
    const int presionado = m_presionado;
    // Cleared before the signal goes out, so nothing of this press remains when a slot runs.
    m_presionado = -1;
    // A tap counts when press and release fall on the same step. The negative test must come
    // first, as it protects at(i).
    if (i < 0 || i != presionado || m_pasos.at(i).estado == StepEstado::bloqueado)
        return;
    emit pasoTocado(i);
}

void StepperDeclaracionFv621::paintEvent(QPaintEvent *)
{
    if (m_pasos.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KorvanThemeData t = KorvanTheme::of(this);
    const QColor verde(kStepVerde);
    const QColor ambar(kStepAmbar);
    const QColor apagado = t.scheme.onSurfaceVariant;
    const int n = int(m_pasos.size());
    // Centre line of circles and connectors: 6 + 18 = 24.
    const double cy = kCirculoArriba + kCirculo / 2.0;
    for (int i = 0; i < n; ++i) {
        const QRect col = columna(i);
        const StepDeclaracion &paso = m_pasos.at(i);
        const Aspecto a = aspecto(i);
        const bool bloqueado = paso.estado == StepEstado::bloqueado;
        // Follows the state and not the aspect, so a blocked step is faded even while it is
        // current. The fading covers its connector halves and texts as well.
        p.setOpacity(bloqueado ? 0.45 : 1.0);
        const double cx = col.center().x() + 0.5;
        // Connector halves, green when done.
        p.setPen(Qt::NoPen);
        if (i > 0) {
            p.setBrush(lineaIzquierdaHecha(i) ? verde : t.scheme.outlineVariant);
            p.drawRoundedRect(QRectF(col.left(), cy - 1.5, cx - kCirculo / 2.0 - 4 - col.left(), 3), 1.5, 1.5);
        }
        if (i < n - 1) {
            p.setBrush(lineaDerechaHecha(i) ? verde : t.scheme.outlineVariant);
            // QRect::right() is the last pixel inside, so 1 is added to meet the next column's
            // left half without a gap.
            p.drawRoundedRect(QRectF(cx + kCirculo / 2.0 + 4, cy - 1.5, col.right() + 1 - (cx + kCirculo / 2.0 + 4), 3), 1.5, 1.5);
        }
        QColor relleno;
        // Transparent stands for no outline; the current and pending looks leave it so.
        QColor borde = Qt::transparent;
        QColor contenido;
        switch (a) {
        case Aspecto::actual: relleno = t.scheme.primary; contenido = t.scheme.onPrimary; break;
        case Aspecto::ok:
            relleno = t.dark ? conAlfa(verde, 0.22) : QColor(kStepVerdeClaro);
            borde = verde;
            contenido = t.dark ? QColor(0xFF81C784) : verde;
            break;
        case Aspecto::atencion:
            relleno = t.dark ? conAlfa(ambar, 0.25) : QColor(kStepAmbarClaro);
            borde = ambar;
            contenido = t.dark ? QColor(0xFFFFB74D) : ambar;
            break;
        case Aspecto::bloqueado:
            relleno = conAlfa(t.scheme.onSurface, 0.05);
            borde = t.scheme.outline;
            contenido = t.scheme.outline;
            break;
        case Aspecto::pendiente:
            relleno = conAlfa(t.scheme.onSurface, 0.06);
            contenido = apagado;
            break;
        }
        const QRectF circulo(cx - kCirculo / 2.0, kCirculoArriba, kCirculo, kCirculo);
        if (a == Aspecto::actual || a == Aspecto::ok) {
            // The soft shadow of the steps that stand out.
            const QColor sombra = conAlfa(a == Aspecto::actual ? t.scheme.primary : verde, 0.22);
            // Drawn before the circle, which covers its middle, and still without a pen. It
            // reaches 3 px out at the sides, 1 above and 5 below, so it seems to fall downwards.
            p.setBrush(sombra);
            p.drawEllipse(circulo.adjusted(-3, -1, 3, 5));
        }
        p.setBrush(relleno);
        p.setPen(borde == Qt::transparent ? Qt::NoPen : QPen(borde, 1.6));
        p.drawEllipse(circulo);
        // The symbol follows the state, not the aspect: a current step needing attention keeps its
        // warning sign on the current fill. Insets of 8 px leave a 20 px icon.
        if (paso.estado == StepEstado::ok) {
            MaterialIcons::paint(&p, circulo.adjusted(8, 8, -8, -8), QStringLiteral("check"), contenido);
        } else if (paso.estado == StepEstado::atencion) {
            MaterialIcons::paint(&p, circulo.adjusted(8, 8, -8, -8), QStringLiteral("warning_amber"), contenido);
        } else {
            QFont f = t.text.titleSmall.withWeight(700).font(this);
            p.setFont(f);
            p.setPen(contenido);
            p.drawText(circulo, Qt::AlignCenter, QString::number(i + 1));
        }
        // Title and detail, centred, at most two lines each.
        const bool actual = i == m_actual;
        KorvanTextStyle ts = t.text.labelLarge.withWeight(actual || paso.estado == StepEstado::ok ? 700 : 500);
        // From five steps on the columns get narrow, so titles start one size smaller before
        // encajar reduces them further.
        if (n >= 5)
            ts = ts.withSize(ts.size - 1);
        const QColor colorTitulo = actual ? t.scheme.primary : paso.estado == StepEstado::ok ? t.scheme.onSurface : apagado;
        const QRectF caja(col.left() + 4, circulo.bottom() + 6, col.width() - 8, 34);
        p.setFont(encajar(ts.font(this), paso.titulo, caja.width()));
        p.setPen(colorTitulo);
        p.drawText(caja, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, paso.titulo);
        // Here the state comes before being current, the reverse of the title's order, so a
        // warning keeps its amber in the current step.
        const QColor colorDetalle = paso.estado == StepEstado::ok       ? (t.dark ? QColor(0xFF81C784) : verde)
                                    : paso.estado == StepEstado::atencion ? (t.dark ? QColor(0xFFFFB74D) : ambar)
                                    : actual                             ? t.scheme.primary
                                                                         : apagado;
        p.setFont(encajar(t.text.bodySmall.font(this), paso.detalle, caja.width()));
        p.setPen(colorDetalle);
        p.drawText(QRectF(caja.left(), caja.bottom() + 2, caja.width(), 30), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   paso.detalle);
    }
}
