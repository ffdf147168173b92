#include "features/general/ui/periodo_boton.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace {

// The icon, its gap to the text and the 1 px border on each side.
constexpr int kIconoYBorde = 20 + 8 + 2;
// The framed search row: its inner spacing and the gap before the actions.
constexpr int kFilaMarcos = 24 + 10;
constexpr int kMinimoCompartido = 96;
// The widest short month with its year.
const QString kMesCortoAncho = QStringLiteral("Sep 0000");

} // namespace

PeriodoBoton::PeriodoBoton(QWidget *parent)
    : QPushButton(parent)
{
}

QString PeriodoBoton::textoEnEspacio(const MesesSeleccion &meses, const QFontMetrics &fm, int espacio)
{
    const QString largo = periodoFiltroLabel(meses);
    if (fm.horizontalAdvance(largo) <= espacio)
        return largo;
    // A month is not cut: its short form takes the place of the long one.
    if (meses && meses->size() == 1) {
        const QString corto = formatMesChipLabel(meses->first());
        if (corto != largo)
            return fm.elidedText(corto, Qt::ElideRight, espacio);
    }
    return fm.elidedText(largo, Qt::ElideRight, espacio);
}

void PeriodoBoton::setMeses(const MesesSeleccion &meses)
{
    m_meses = meses;
    m_etiqueta = periodoFiltroLabel(meses);
    setToolTip(m_etiqueta);
    setProperty("fullLabel", m_etiqueta);
    ajustarTexto();
    updateGeometry();
}

void PeriodoBoton::setRelleno(int px)
{
    m_relleno = px;
    ajustarTexto();
}

void PeriodoBoton::setAnchoFijo(int ancho)
{
    if (m_fila)
        m_fila->removeEventFilter(this);
    m_fila = nullptr;
    m_anchoCompartido = 0;
    setFixedWidth(ancho);
}

void PeriodoBoton::setFlexible()
{
    if (m_fila)
        m_fila->removeEventFilter(this);
    m_fila = nullptr;
    m_anchoCompartido = 0;
    setMinimumWidth(kMinimoCompartido);
    setMaximumWidth(QWIDGETSIZE_MAX);
    // Its share comes from the layout's stretch alone, never from the label.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

void PeriodoBoton::setCompartida(QWidget *fila)
{
    if (m_fila != fila) {
        if (m_fila)
            m_fila->removeEventFilter(this);
        m_fila = fila;
        if (m_fila)
            m_fila->installEventFilter(this);
    }
    seguirFila();
}

void PeriodoBoton::seguirFila()
{
    if (!m_fila)
        return;
    // Two shares of the row against the search cell's one, as a ceiling the
    // layout fills: a fixed width would hold the row wide when the window narrows.
    const int ancho = m_fila->contentsRect().width() - kFilaMarcos;
    const int minimo = minimumSizeHint().width();
    const int compartido = std::max(minimo, ancho * 2 / 3);
    setMinimumWidth(minimo);
    setMaximumWidth(compartido);
    if (compartido != m_anchoCompartido) {
        m_anchoCompartido = compartido;
        updateGeometry();
    }
}

int PeriodoBoton::espacioTexto() const
{
    return std::max(0, width() - 2 * m_relleno - kIconoYBorde);
}

void PeriodoBoton::ajustarTexto()
{
    const QString texto = textoEnEspacio(m_meses, fontMetrics(), espacioTexto());
    if (texto != text())
        setText(texto);
}

QSize PeriodoBoton::sizeHint() const
{
    // Sharing a row, its share is what it asks for; the layout may give less.
    if (m_fila && m_anchoCompartido > 0)
        return {m_anchoCompartido, QPushButton::sizeHint().height()};
    // From the whole label, not the one shown, so a cut text asks for no less room.
    const QSize base = QPushButton::sizeHint();
    return {fontMetrics().horizontalAdvance(m_etiqueta) + 2 * m_relleno + kIconoYBorde, base.height()};
}

QSize PeriodoBoton::minimumSizeHint() const
{
    // Room for a short month at least.
    const int mes = fontMetrics().horizontalAdvance(kMesCortoAncho) + 2 * m_relleno + kIconoYBorde;
    return {std::max(kMinimoCompartido, mes), QPushButton::minimumSizeHint().height()};
}

void PeriodoBoton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    ajustarTexto();
}

void PeriodoBoton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        ajustarTexto();
}

bool PeriodoBoton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_fila && event->type() == QEvent::Resize)
        seguirFila();
    return QPushButton::eventFilter(watched, event);
}
