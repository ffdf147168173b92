/*
 * Draws a bordered panel in two parts: a header painted directly by paintEvent, with the net
 * profit and a margin pill, and a row of three HeroMetricCard children placed by hand, without a
 * layout. The constructor stores the three metrics; colocar turns them into cards, runs again on
 * each resize and rebuilds them when their compact form changes. The header height comes from
 * altoCabecera, shared by placement, size hint and painting, so the divider, the cards and the
 * reported height line up.
 */
#include "features/general/bento/resultados_rentabilidad_hero.h"

#include "features/general/bento/resultados_bento.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr QRgb kHeroVerde = 0xFF10B981;
constexpr QRgb kHeroAmbar = 0xFFB45309;
constexpr int kHeroPad = 16;
constexpr int kHeroHueco = 10;

} // namespace

ResultadosRentabilidadHero::ResultadosRentabilidadHero(Decimal utilidadNeta, Decimal utilidadOperativa,
                                                       Decimal utilidadBruta, Decimal flete, double margen,
                                                       QWidget *parent)
    : QWidget(parent), m_utilidadNeta(utilidadNeta), m_flete(flete), m_margen(margen)
{
    setObjectName(QStringLiteral("ResultadosRentabilidadHero"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Must be filled before colocar() runs, which builds one card per entry and then reads the
    // first one's height.
    m_metricas = {{QStringLiteral("U. operativa"), utilidadOperativa, 0xFF059669, QStringLiteral("trending_up_rounded")},
                  {QStringLiteral("U. bruta"), utilidadBruta, 0xFFD97706, QStringLiteral("account_balance_wallet_rounded")},
                  {QStringLiteral("U. neta"), utilidadNeta, 0xFF2563EB, QStringLiteral("savings_rounded")}};
    colocar();
    followKorvanTheme(this, [this] { update(); });
}

QString ResultadosRentabilidadHero::porcentajeDelFlete(Decimal valor, Decimal flete)
{
    // Zero or negative freight gives 0.0, which also avoids a division by zero. 1500 over a
    // freight of 12000 gives 12.5; 50 over 1 would be 5000 and is held at 999.0.
    const double pct = flete > Decimal() ? std::clamp(valor.toDouble() / flete.toDouble() * 100.0, -999.0, 999.0) : 0.0;
    return QString::number(pct, 'f', 1) + QStringLiteral("% del flete");
}

QString ResultadosRentabilidadHero::margenTexto(double margen)
{
    return QStringLiteral("Margen ") + QString::number(margen, 'f', 1) + QLatin1Char('%');
}

QColor ResultadosRentabilidadHero::colorSigno() const
{
    return QColor::fromRgba(m_utilidadNeta >= Decimal() ? kHeroVerde : kHeroAmbar);
}

QString ResultadosRentabilidadHero::montoTexto() const
{
    return resultadosBentoMoney(this, m_utilidadNeta);
}

bool ResultadosRentabilidadHero::compacto() const
{
    return !KorvanTheme::windowWidthAtLeast(this, 720);
}

// Height of the label line, a 4 px gap and the amount line. The amount's font is picked by the
// same compacto() test as in paintEvent, so a change to one has to be made in the other.
int ResultadosRentabilidadHero::altoCabecera() const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const QFont fl = t.text.labelLarge.font(this);
    const QFont fv = (compacto() ? t.text.headlineSmall : t.text.headlineMedium).withWeight(800).font(this);
    return QFontMetrics(fl).height() + QFontMetrics(fv).height() + 4;
}

void ResultadosRentabilidadHero::colocar()
{
    // Judged by the hero's own width, unlike compacto(), which looks at the window: with 16 px of
    // padding on each side, the cards are compact below 452 px.
    const bool compactas = width() > 0 && width() - 2 * kHeroPad < 420;
    if (m_tarjetas.isEmpty() || compactas != m_tarjetasCompactas) {
        qDeleteAll(m_tarjetas);
        m_tarjetas.clear();
        m_tarjetasCompactas = compactas;
        for (const auto &[label, valor, color, icono] : m_metricas) {
            const QColor c = QColor::fromRgba(valor >= Decimal() ? color : kHeroAmbar);
            auto *card = new HeroMetricCard(label, resultadosBentoMoney(this, valor), porcentajeDelFlete(valor, m_flete), c,
                                            icono, compactas, this);
            // Children added to a parent that is already visible stay hidden until they are shown.
            card->show();
            m_tarjetas.append(card);
        }
        // The other card form may have another height, so the parent layout has to ask for the
        // size hint again.
        updateGeometry();
    }
    const int top = kHeroPad + altoCabecera() + 2 * kHeroHueco + 1;
    // At 600 px this is (600 - 32 - 20) / 3 = 182, so the cards start at 16, 208 and 400.
    const int ancho = (width() - 2 * kHeroPad - 2 * kHeroHueco) / 3;
    const int alto = m_tarjetas.first()->sizeHint().height();
    for (int i = 0; i < int(m_tarjetas.size()); ++i)
        m_tarjetas[i]->setGeometry(kHeroPad + i * (ancho + kHeroHueco), top, std::max(0, ancho), alto);
}

QSize ResultadosRentabilidadHero::sizeHint() const
{
    // The same sum as `top` in colocar(), plus the cards and the bottom padding; the fixed
    // vertical policy makes it the height a layout gives.
    const int alto = kHeroPad + altoCabecera() + 2 * kHeroHueco + 1
                   + (m_tarjetas.isEmpty() ? 104 : m_tarjetas.first()->sizeHint().height()) + kHeroPad;
    return {600, alto};
}

QSize ResultadosRentabilidadHero::minimumSizeHint() const
{
    return {240, sizeHint().height()};
}

void ResultadosRentabilidadHero::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    colocar();
}

void ResultadosRentabilidadHero::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const QColor signo = colorSigno();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(korvan_color::withAlpha(signo, 0.4), 1.2));
    p.setBrush(t.dark ? t.scheme.surfaceContainer : t.scheme.surfaceContainerLowest);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 20, 20);

    const QFont fl = t.text.labelLarge.withWeight(600).font(this);
    const QFont fv = (compacto() ? t.text.headlineSmall : t.text.headlineMedium).withWeight(800).font(this);
    const QFont fp = t.text.labelLarge.withWeight(800).font(this);
    const QFontMetrics ml(fl);
    const QFontMetrics mv(fv);
    const QFontMetrics mp(fp);
    const QString pill = margenTexto(m_margen);
    const int anchoPill = mp.horizontalAdvance(pill) + 20;
    const QRectF caja(width() - kHeroPad - anchoPill, kHeroPad + (altoCabecera() - mp.height() - 10) / 2.0, anchoPill,
                      mp.height() + 10);
    p.setPen(Qt::NoPen);
    p.setBrush(korvan_color::withAlpha(signo, t.dark ? 0.22 : 0.12));
    p.drawRoundedRect(caja, caja.height() / 2, caja.height() / 2);
    p.setFont(fp);
    p.setPen(signo);
    p.drawText(caja, Qt::AlignCenter, pill);

    // The label and amount end 12 px before the pill and are elided there; the lower bound of 0
    // covers a hero narrower than its pill.
    const int ancho = std::max(0, int(caja.left()) - 12 - kHeroPad);
    p.setFont(fl);
    p.setPen(t.scheme.onSurfaceVariant);
    p.drawText(QRect(kHeroPad, kHeroPad, ancho, ml.height()), Qt::AlignLeft | Qt::AlignVCenter,
               ml.elidedText(QStringLiteral("Utilidad neta del periodo"), Qt::ElideRight, ancho));
    p.setFont(fv);
    p.setPen(signo);
    p.drawText(QRect(kHeroPad, kHeroPad + ml.height() + 4, ancho, mv.height()), Qt::AlignLeft | Qt::AlignVCenter,
               mv.elidedText(montoTexto(), Qt::ElideRight, ancho));
    // Sits 10 px below the header; colocar() starts the cards 10 px below this 1 px line.
    const int yDivisor = kHeroPad + altoCabecera() + kHeroHueco;
    p.setPen(QPen(korvan_color::withAlpha(t.scheme.outlineVariant, 0.7), 1));
    p.drawLine(kHeroPad, yDivisor, width() - kHeroPad, yDivisor);
}
