/*
 * Shows a quote's PDF as a tile that is rebuilt whole whenever its state changes. Loading fills
 * m_pdf through the shared thumbnail helper, which calls reconstruir to replace the tile with one
 * made from the current state. The same rebuild runs at construction and when the quote changes,
 * before the load starts, so the tile never shows another quote's page. Each rebuild ends by
 * emitting changed().
 */
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_comprobante_panel.h"

#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kPanelCotTileAncho = 126;
constexpr double kPanelCotThumbAncho = 150;
constexpr double kPanelCotThumbAlto = 210;

// The first page fitted inside the tile, its corners following the tile's.
class PanelCotImagenPagina : public QWidget
{
public:
    PanelCotImagenPagina(QImage image, QWidget *parent) : QWidget(parent), m_image(std::move(image)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The page keeps its proportions and is centred: a 150 by 210 image in a 126 by 178 area
        // scales by 0.84 to 126 by 176.4, leaving 0.8 above and below.
        const QSizeF fit = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
        QPainterPath clip;
        // The clip follows the widget's rectangle, not the page's, so the corners stay aligned
        // with the tile even when the page is narrower.
        clip.addRoundedRect(QRectF(rect()), 7, 7);
        p.setClipPath(clip);
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// A PDF whose first page gave no picture.
class PanelCotIconoPdf : public QWidget
{
public:
    explicit PanelCotIconoPdf(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPointF c = QRectF(rect()).center();
        MaterialIcons::paint(&p, QRectF(c.x() - 18, c.y() - 18, 36, 36), QStringLiteral("picture_as_pdf_outlined"),
                             korvan_color::withAlpha(KorvanTheme::of(this).scheme.error, 0.85));
    }
};

// The failure's text without a leading "Exception: ".
QString panelCotTextoFallo(const std::exception_ptr &error)
{
    // An AppException already carries a message for the user and returns at once; anything else
    // falls through to the general description.
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.message();
    } catch (...) {
    }
    QString text = describeException(error);
    // The 11 characters removed are exactly the length of "Exception: ".
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    return text;
}

} // namespace

CotizacionComprobantePanel::CotizacionComprobantePanel(qint64 cotizacionId, CotizacionesFacturacionRepository &repository,
                                                       std::function<void(const QByteArray &)> onAmpliar,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_cotizacionId(cotizacionId)
    , m_repository(repository)
    , m_onAmpliar(std::move(onAmpliar))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The two stretches centre the tile, which reconstruir inserts between them at index 1.
    row->addStretch(1);
    row->addStretch(1);
    // This needs the layout created above and runs before the load, so a tile is there from the
    // start.
    reconstruir();
    followKorvanTheme(this, [this] { update(); });
    startDetached(cargar(), QStringLiteral("[Cotizaciones] PDF"));
}

void CotizacionComprobantePanel::setCotizacionId(qint64 cotizacionId)
{
    // The same id does nothing, even after a failed load, so repeated calls don't download again.
    if (cotizacionId == m_cotizacionId)
        return;
    m_cotizacionId = cotizacionId;
    // The old bytes and thumbnail must go before the rebuild, or the new quote would briefly show
    // the previous page.
    m_pdf.reiniciar();
    reconstruir();
    startDetached(cargar(), QStringLiteral("[Cotizaciones] PDF"));
}

QCoro::Task<void> CotizacionComprobantePanel::cargar()
{
    // The id is copied so the download keeps asking for the quote it started with, even if the
    // panel moves to another one meanwhile. An id of zero or less has nothing to download.
    const qint64 id = m_cotizacionId;
    if (id <= 0)
        co_return;
    co_await cargarFacturacionPdfMiniatura(
        this, m_pdf, [this, id] { return m_repository.downloadCotizacionPdf(id); }, kPanelCotThumbAncho,
        kPanelCotThumbAlto, [this] { reconstruir(); }, panelCotTextoFallo);
}

QWidget *CotizacionComprobantePanel::contenidoMiniatura()
{
    // The thumbnail is tried first. If it is missing or can't be decoded, the PDF icon stands in
    // as long as there are bytes; with none, the tile gets an empty widget.
    if (m_pdf.miniatura) {
        const QImage image = QImage::fromData(*m_pdf.miniatura);
        if (!image.isNull())
            return new PanelCotImagenPagina(image, nullptr);
    }
    if (!m_pdf.pdfBytes || m_pdf.pdfBytes->isEmpty())
        return new QWidget;
    return new PanelCotIconoPdf(nullptr);
}

void CotizacionComprobantePanel::reconstruir()
{
    FacturacionComprobanteArchivoMiniatura::Campos campos;
    campos.ancho = kPanelCotTileAncho;
    campos.caption = QStringLiteral("PDF");
    campos.icono = QStringLiteral("picture_as_pdf_outlined");
    campos.disponible = true;
    campos.busy = m_pdf.cargando;
    campos.mensaje = m_pdf.error;
    campos.miniatura = contenidoMiniatura();
    campos.aspecto = 70.0 / 99.0;
    // Until the bytes arrive the tile has no open action, so a tap can't reach an empty m_pdf.
    if (m_pdf.pdfBytes) {
        campos.onAbrir = [this] {
            // The bytes are copied before the callback runs, so they stay valid if it switches the
            // panel to another quote.
            const QByteArray bytes = *m_pdf.pdfBytes;
            if (m_onAmpliar)
                m_onAmpliar(bytes);
        };
    }
    // The cast relies on the constructor having installed a QHBoxLayout; another kind of layout
    // there would break it.
    auto *row = static_cast<QHBoxLayout *>(layout());
    // The old tile is hidden at once but deleted later, because a rebuild may be triggered from
    // inside one of its own events.
    if (m_tile) {
        row->removeWidget(m_tile);
        m_tile->hide();
        m_tile->deleteLater();
    }
    m_tile = new FacturacionComprobanteArchivoMiniatura(std::move(campos), this);
    row->insertWidget(1, m_tile);
    // At once, not on the layout's queued show: the answer is there now.
    m_tile->show();
    // Emitted last, so a listener that calls tile() gets the new one and not the tile waiting for
    // deletion.
    emit changed();
}
