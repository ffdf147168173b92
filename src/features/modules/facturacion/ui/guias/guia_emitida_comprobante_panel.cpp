/*
 * Presents the PDF and XML of an issued guide as two tiles and fetches the PDF in the background.
 * Whatever changes (the guide row, the download state or the XML action) is stored first, and then
 * both tiles are rebuilt from that state. The guide's id decides whether a new row keeps the
 * download or starts another.
 */
#include "features/modules/facturacion/ui/guias/guia_emitida_comprobante_panel.h"

#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"

#include <QHBoxLayout>
#include <QPixmap>

namespace {

constexpr double kGuiaThumbAncho = 150;
constexpr double kGuiaThumbAlto = 210;

// Strips the 11-character prefix so the tile shows the bare message: "Exception: sin red" becomes
// "sin red". Text without the prefix passes unchanged.
QString guiaPanelSinException(QString text)
{
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    return text;
}

} // namespace

GuiaEmitidaComprobantePanel::GuiaEmitidaComprobantePanel(QJsonObject guia, GuiasController &controller,
                                                         std::function<void(const std::optional<QByteArray> &)> onAmpliar,
                                                         QWidget *parent)
    : QWidget(parent)
    , m_guia(std::move(guia))
    , m_controller(controller)
    , m_onAmpliar(std::move(onAmpliar))
{
    setObjectName(QStringLiteral("guiaEmitidaComprobantePanel"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // The tiles are built before the fetch starts, so the section has content while the PDF is on
    // its way.
    reconstruir();
    startDetached(cargar(), QStringLiteral("[Guias] PDF"));
}

void GuiaEmitidaComprobantePanel::setGuia(const QJsonObject &guia)
{
    const bool otra = guiaEmitidaId(guia) != guiaEmitidaId(m_guia);
    m_guia = guia;
    if (!otra) {
        reconstruir();
        return;
    }
    // The old download state is cleared before rebuilding; otherwise the new guide would show the
    // previous guide's thumbnail until its own fetch finished.
    m_pdf.reiniciar();
    reconstruir();
    startDetached(cargar(), QStringLiteral("[Guias] PDF"));
}

void GuiaEmitidaComprobantePanel::setXml(std::function<void()> onXml, bool guardando)
{
    m_onXml = std::move(onXml);
    m_xmlGuardando = guardando;
    reconstruir();
}

QCoro::Task<void> GuiaEmitidaComprobantePanel::cargar()
{
    const std::optional<qint64> id = guiaEmitidaId(m_guia);
    if (!id || !guiaEmitidaTieneArchivo(m_guia, QStringLiteral("pdf")))
        co_return;
    // The id is captured by value because setGuia() may replace m_guia while this coroutine is
    // suspended.
    co_await cargarFacturacionPdfMiniatura(
        this, m_pdf, [this, id = *id] { return m_controller.descargarPdf(id); }, kGuiaThumbAncho, kGuiaThumbAlto,
        [this] { reconstruir(); },
        [](const std::exception_ptr &fallo) -> std::optional<QString> {
            // A clean stop: nothing to tell, only the spinner goes.
            if (isCancellation(fallo))
                return std::nullopt;
            return guiaPanelSinException(textoFalloFacturacion(fallo));
        });
}

void GuiaEmitidaComprobantePanel::reconstruir()
{
    FacturacionComprobanteArchivoMiniatura::Campos pdf;
    pdf.disponible = guiaEmitidaTieneArchivo(m_guia, QStringLiteral("pdf"));
    pdf.busy = m_pdf.cargando;
    pdf.mensaje = m_pdf.error;
    // The handler holds its own copy of the bytes, so it opens the document its tile was built for
    // even if m_pdf is reset later. Without bytes or a viewer callback the tile gets no open
    // action.
    if (m_pdf.pdfBytes && m_onAmpliar) {
        const QByteArray bytes = *m_pdf.pdfBytes;
        const auto ampliar = m_onAmpliar;
        pdf.onAbrir = [ampliar, bytes] { ampliar(bytes); };
    }
    QPixmap pagina;
    if (m_pdf.miniatura)
        pagina.loadFromData(*m_pdf.miniatura);

    FacturacionComprobanteArchivoMiniatura::Campos xml;
    xml.disponible = guiaEmitidaTieneArchivo(m_guia, QStringLiteral("xml"));
    xml.busy = m_xmlGuardando;
    if (xml.disponible)
        xml.onAbrir = m_onXml;
    const FacturacionArchivosTiles tiles = colocarFacturacionArchivosTiles(
        static_cast<QHBoxLayout *>(layout()), this, std::move(pdf), std::move(xml), pagina, m_pdf.pdfBytes.has_value());
    m_pdfTile = tiles.pdf;
    m_pdfTile->setObjectName(QStringLiteral("guiaPdfTile"));
    m_xmlTile = tiles.xml;
    m_xmlTile->setObjectName(QStringLiteral("guiaXmlTile"));
    // At once, not on the layout's queued show.
    m_pdfTile->show();
    m_xmlTile->show();
    // Sent after every rebuild, when the tile pointers already refer to the current tiles. The
    // rebuild in the constructor also sends it, before anyone can have connected.
    emit cambio();
}
