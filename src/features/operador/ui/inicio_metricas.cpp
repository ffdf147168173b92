/*
 * Shows three figures as cards in one row and refits them as the available width changes. The
 * constructor builds the cards from figuras() into parallel lists, so one index means the same
 * figure in each of them. acomodar() picks one of three layouts from the window's and the widget's
 * own width, and restyles the cards only when that layout differs from the last one applied. A
 * theme change clears the remembered layout first, which forces a full restyle. setValores() only
 * replaces texts and never touches the layout.
 */
#include "features/operador/ui/inicio_metricas.h"

#include "features/operador/ui/mis_viajes_reglas.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// `destacada` gives a card an accent-coloured border and value, and a larger number than its
// neighbours.
struct Figura
{
    QString etiqueta;
    QString icono;
    QColor acento;
    bool destacada;
};

// The order is fixed: setValores() writes by position and acomodar() swaps the label at position
// 2, so a reordered list would put values under the wrong captions.
const QList<Figura> &figuras()
{
    static const QList<Figura> f{
        {QStringLiteral("Viajes"), QStringLiteral("local_shipping_outlined"), QColor(0xD9, 0x77, 0x06), false},
        {QStringLiteral("Días"), QStringLiteral("event_outlined"), QColor(0x8B, 0x5C, 0xF6), false},
        {QStringLiteral("Peso transportado"), QStringLiteral("scale_outlined"), QColor(0x0E, 0xA5, 0xE9), true},
    };
    return f;
}

// Kept in the int m_modo, where -1 stands for no layout applied yet.
enum Modo { ancho = 0, compacto = 1, desplazable = 2 };

} // namespace

InicioMetricas::InicioMetricas(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("InicioMetricas"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_fila = new QWidget;
    m_fila->setAutoFillBackground(false);
    m_filaLayout = new QHBoxLayout(m_fila);
    m_filaLayout->setContentsMargins(0, 0, 0, 0);
    for (const Figura &f : figuras()) {
        auto *tarjeta = new QFrame(m_fila);
        // The style sheet set in acomodar() selects on this name; with another one the card would
        // lose its background and border.
        tarjeta->setObjectName(QStringLiteral("OperadorTarjeta"));
        auto *col = new QVBoxLayout(tarjeta);
        col->setContentsMargins(14, 10, 14, 12);
        auto *icono = new QLabel(tarjeta);
        // acomodar() finds the icon label by this name in each card and uses the result at once,
        // so the two texts must match.
        icono->setObjectName(QStringLiteral("icono"));
        icono->setAlignment(Qt::AlignCenter);
        col->addWidget(icono, 0, Qt::AlignRight | Qt::AlignTop);
        col->addStretch(1);
        auto *etiqueta = new QLabel(f.etiqueta, tarjeta);
        etiqueta->setTextFormat(Qt::PlainText);
        auto *valor = new QLabel(QStringLiteral("0"), tarjeta);
        valor->setTextFormat(Qt::PlainText);
        col->addWidget(etiqueta);
        col->addWidget(valor);
        m_filaLayout->addWidget(tarjeta, 1);
        m_tarjetas.append(tarjeta);
        m_etiquetas.append(etiqueta);
        m_valores.append(valor);
    }
    m_scroll->setWidget(m_fila);
    outer->addWidget(m_scroll);
    followKorvanTheme(this, [this] {
        // -1 equals no layout, so acomodar() cannot return early and the new theme's colours reach
        // the cards even at an unchanged width.
        m_modo = -1;
        acomodar();
    });
}

void InicioMetricas::setValores(int viajes, int dias, Decimal pesoKg)
{
    m_valores.at(0)->setText(QString::number(viajes));
    m_valores.at(1)->setText(QString::number(dias));
    m_valores.at(2)->setText(mis_viajes::peso(pesoKg));
}

// value() yields null for an index out of range, so the answer is an empty text where at() would
// assert.
QString InicioMetricas::valorTexto(int indice) const
{
    return m_valores.value(indice) ? m_valores.at(indice)->text() : QString();
}

QString InicioMetricas::etiquetaTexto(int indice) const
{
    return m_etiquetas.value(indice) ? m_etiquetas.at(indice)->text() : QString();
}

bool InicioMetricas::desplazable() const
{
    return m_modo == Modo::desplazable;
}

void InicioMetricas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    acomodar();
}

void InicioMetricas::acomodar()
{
    const bool wide = KorvanTheme::windowWidthAtLeast(this, 980);
    // Three cards of at least 96 and two gaps of 8 need 304. At a width of 304, (304 - 16) / 3 is
    // 96 and the cards share the row; at 303 it is 95 and the row scrolls instead.
    const int modo = wide ? Modo::ancho : ((width() - 16) / 3 >= 96 ? Modo::compacto : Modo::desplazable);
    m_etiquetas.at(2)->setText(wide ? QStringLiteral("Peso transportado") : QStringLiteral("Peso"));
    // A drag of the window edge sends many resizes; the fonts, style sheets and shadows below are
    // rebuilt only when the layout changes.
    if (modo == m_modo)
        return;
    m_modo = modo;
    const bool compact = modo != Modo::ancho;
    const int alto = compact ? 96 : 132;
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool dark = KorvanTheme::isDark(this);
    m_filaLayout->setSpacing(compact ? 8 : 12);
    m_fila->setMaximumWidth(wide ? 720 : QWIDGETSIZE_MAX);
    m_scroll->setFixedHeight(alto);
    // When scrolling, the row must keep its own width; a resizable scroll area would fit it to the
    // viewport.
    m_scroll->setWidgetResizable(modo != Modo::desplazable);
    if (modo == Modo::desplazable)
        m_fila->setFixedWidth(3 * 96 + 2 * 8);
    else {
        // setFixedWidth() sets both minimum and maximum, so leaving the scrolling layout has to
        // undo both, or the row would stay 304 wide. The cards need the same below.
        m_fila->setMinimumWidth(0);
        m_fila->setMaximumWidth(wide ? 720 : QWIDGETSIZE_MAX);
    }
    m_scroll->setHorizontalScrollBarPolicy(modo == Modo::desplazable ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_scroll->setAlignment(Qt::AlignHCenter);
    for (int i = 0; i < m_tarjetas.size(); ++i) {
        const Figura &f = figuras().at(i);
        QWidget *tarjeta = m_tarjetas.at(i);
        tarjeta->setFixedHeight(alto);
        if (modo == Modo::desplazable)
            tarjeta->setFixedWidth(96);
        else {
            tarjeta->setMinimumWidth(0);
            tarjeta->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        QString borde;
        if (f.destacada)
            borde = QStringLiteral("border: 1.5px solid %1;")
                        .arg(korvan_color::cssColor(korvan_color::withAlpha(f.acento, dark ? 0.55 : 0.35)));
        else if (dark)
            borde = QStringLiteral("border: 1px solid rgba(255,255,255,26);");
        else
            borde = QStringLiteral("border: none;");
        const QColor fondo = dark ? korvan_color::withAlpha(t.scheme.surface, 0.52) : QColor(Qt::white);
        tarjeta->setStyleSheet(QStringLiteral("QFrame#OperadorTarjeta { background: %1; border-radius: 20px; %2 }")
                                   .arg(korvan_color::cssColor(fondo), borde));
        if (!dark) {
            // setGraphicsEffect() takes ownership and deletes the card's previous effect, so
            // repeated restyles do not pile up shadows; null removes it in the dark theme.
            auto *sombra = new QGraphicsDropShadowEffect(tarjeta);
            sombra->setBlurRadius(18);
            sombra->setOffset(0, 4);
            sombra->setColor(QColor(0, 0, 0, 28));
            tarjeta->setGraphicsEffect(sombra);
        } else {
            tarjeta->setGraphicsEffect(nullptr);
        }
        auto *icono = tarjeta->findChild<QLabel *>(QStringLiteral("icono"));
        const int lado = compact ? 28 : 34;
        icono->setFixedSize(lado, lado);
        icono->setPixmap(MaterialIcons::pixmap(f.icono, compact ? 16 : 20, f.acento, devicePixelRatioF()));
        // Half the side as radius makes the badge a circle: 14 for 28, 17 for 34.
        icono->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                                 .arg(korvan_color::cssColor(korvan_color::withAlpha(f.acento, 0.15)))
                                 .arg(lado / 2));
        QFont fe = m_etiquetas.at(i)->font();
        fe.setWeight(QFont::DemiBold);
        fe.setPixelSize(compact ? 11 : 13);
        m_etiquetas.at(i)->setFont(fe);
        QPalette pe = m_etiquetas.at(i)->palette();
        pe.setColor(QPalette::WindowText, t.scheme.onSurfaceVariant);
        m_etiquetas.at(i)->setPalette(pe);
        QFont fv = m_valores.at(i)->font();
        fv.setWeight(QFont::ExtraBold);
        fv.setPixelSize(f.destacada ? (compact ? 22 : 26) : (compact ? 20 : 22));
        m_valores.at(i)->setFont(fv);
        QPalette pv = m_valores.at(i)->palette();
        pv.setColor(QPalette::WindowText, f.destacada ? f.acento : t.scheme.onSurface);
        m_valores.at(i)->setPalette(pv);
    }
}
