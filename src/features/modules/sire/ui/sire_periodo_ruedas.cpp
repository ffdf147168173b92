/*
 * Shows a year wheel and a month wheel side by side and reports the chosen pair through one
 * signal. A turn of either wheel updates its half of the stored choice and then emits both halves,
 * while mover sets the pair from code without emitting. The highlight is painted by the frame
 * itself, behind the wheels, so its height and position must agree with theirs.
 */
#include "features/modules/sire/ui/sire_periodo_ruedas.h"

#include "features/general/ui/periodo_selector_sheet.h"
#include "features/general/ui/periodo_wheel.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

SirePeriodoRuedas::SirePeriodoRuedas(int anio, int mes, bool compacto, QWidget *parent)
    : QFrame(parent)
    , m_anios(PeriodoSelectorSheet::yearsOnWheel())
    , m_compacto(compacto)
    , m_anioElegido(anio)
    , m_mesElegido(mes)
{
    setObjectName(QStringLiteral("SirePeriodoRuedas"));
    setFixedHeight(altoCaja(compacto));
    QStringList anios;
    for (int a : m_anios)
        anios << QString::number(a);
    const QStringList meses{QStringLiteral("Enero"),   QStringLiteral("Febrero"), QStringLiteral("Marzo"),
                            QStringLiteral("Abril"),   QStringLiteral("Mayo"),    QStringLiteral("Junio"),
                            QStringLiteral("Julio"),   QStringLiteral("Agosto"),  QStringLiteral("Septiembre"),
                            QStringLiteral("Octubre"), QStringLiteral("Noviembre"), QStringLiteral("Diciembre")};
    m_anio = new PeriodoWheel(anios, altoItem(compacto), compacto, this);
    m_anio->setObjectName(QStringLiteral("SireRuedaAnio"));
    m_mes = new PeriodoWheel(meses, altoItem(compacto), compacto, this);
    m_mes->setObjectName(QStringLiteral("SireRuedaMes"));
    auto *fila = new QHBoxLayout(this);
    // The vertical margins are zero so the wheels fill the frame's height and their centre matches
    // the band drawn in paintEvent.
    fila->setContentsMargins(8, 0, 8, 0);
    fila->setSpacing(0);
    fila->addWidget(m_anio, 1);
    auto *linea = new QFrame(this);
    linea->setFixedWidth(1);
    linea->setObjectName(QStringLiteral("SireRuedasLinea"));
    fila->addWidget(linea);
    fila->addWidget(m_mes, 1);
    mover(anio, mes);
    connect(m_anio, &PeriodoWheel::currentIndexChanged, this, [this](int i) {
        // An index outside the list, such as -1, keeps the year already chosen.
        m_anioElegido = m_anios.value(i, m_anioElegido);
        emit periodoCambiado(m_anioElegido, m_mesElegido);
    });
    connect(m_mes, &PeriodoWheel::currentIndexChanged, this, [this](int i) {
        // The wheel counts from 0 and months from 1, so index 6, Julio, becomes month 7.
        m_mesElegido = i + 1;
        emit periodoCambiado(m_anioElegido, m_mesElegido);
    });
    followKorvanTheme(this, [this, linea] {
        const KorvanThemeData t = KorvanTheme::of(this);
        QColor borde = t.scheme.outlineVariant;
        // The object name in the selector keeps the border and background off the child widgets.
        setStyleSheet(QStringLiteral("QFrame#SirePeriodoRuedas { background: %1; border: 1px solid %2; border-radius: 16px; }")
                          .arg(korvan_color::cssColor(t.dark ? t.scheme.surfaceContainerHigh : t.scheme.surfaceContainerLowest),
                               korvan_color::cssColor(borde)));
        linea->setStyleSheet(QStringLiteral("background: %1;").arg(korvan_color::cssColor(borde)));
        // The band takes its colour from the theme inside paintEvent, so a theme change needs a
        // repaint too.
        update();
    });
}

void SirePeriodoRuedas::mover(int anio, int mes)
{
    // Silences both wheels until the method returns, so a move made from code does not come back
    // as a user's choice. The stored year and month are set by hand below for the same reason.
    const QSignalBlocker a(m_anio);
    const QSignalBlocker m(m_mes);
    const qsizetype i = m_anios.indexOf(anio);
    // A year that is not on the wheel leaves it where it stands, yet is still stored, so a later
    // turn of the month wheel emits that year.
    if (i >= 0)
        m_anio->setCurrentIndex(int(i));
    // Clamped to the twelve entries: month 12 gives index 11, and 0 gives -1, which becomes 0.
    m_mes->setCurrentIndex(std::clamp(mes - 1, 0, 11));
    m_anioElegido = anio;
    m_mesElegido = mes;
}

void SirePeriodoRuedas::paintEvent(QPaintEvent *event)
{
    // The frame goes first so its background does not cover the band. Child widgets paint after
    // their parent, which puts the wheel text on top.
    QFrame::paintEvent(event);
    // The selection band behind the centred items.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KorvanThemeData t = KorvanTheme::of(this);
    QColor banda = t.scheme.primary;
    banda.setAlphaF(t.dark ? 0.18f : 0.10f);
    const int alto = altoItem(m_compacto);
    // The band is one item high and centred. In a frame 150 high with items of 40, it would start
    // at 55 and end at 95.
    const QRectF r(10, (height() - alto) / 2.0, width() - 20, alto);
    p.setPen(Qt::NoPen);
    p.setBrush(banda);
    p.drawRoundedRect(r, 10, 10);
}
