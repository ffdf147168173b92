/*
 * Keeps two file tiles in step with one set of fields. The constructor draws them and starts the
 * PDF download; the download coroutine and the activity setter then change fields and call the
 * same rebuild, which reads everything afresh, places both tiles and emits the change signal. The
 * row layout must exist before the first rebuild, which casts it to QHBoxLayout.
 */
#include "features/modules/facturacion/ui/facturar/registrado_externo_comprobante_panel.h"

#include "core/async/alive_guard.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

// Cuts the first "Exception: " (11 characters) wherever it stands and keeps the text before it:
// "Exception: sin red" becomes "sin red".
QString registradoSinException(QString text)
{
    const int at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

} // namespace

RegistradoExternoComprobantePanel::RegistradoExternoComprobantePanel(Campos campos, FacturacionRepository &repository,
                                                                     QWidget *parent)
    : QWidget(parent)
    , m_campos(std::move(campos))
    , m_repository(repository)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    reconstruir();
    // A QCoro task starts at once, so this runs up to its first suspension inside the constructor.
    cargar();
}

void RegistradoExternoComprobantePanel::setActividad(bool descargandoXml, bool subiendoPdf, bool subiendoXml)
{
    m_campos.descargandoXml = descargandoXml;
    m_campos.subiendoPdf = subiendoPdf;
    m_campos.subiendoXml = subiendoXml;
    reconstruir();
}

QCoro::Task<void> RegistradoExternoComprobantePanel::cargar()
{
    // A missing id counts as 0 and ends here, with neither a download nor an error.
    const qint64 id = m_campos.emitido.idServicio.value_or(0);
    if (id <= 0 || !m_campos.tienePdf)
        co_return;
    // The panel may be destroyed during either wait, so the guard is checked before members are
    // touched again, also in the catch.
    const AliveGuard alive(this);
    m_cargando = true;
    m_error.reset();
    reconstruir();
    try {
        const QByteArray bytes = co_await m_repository.downloadServicioBinary(id, QStringLiteral("pdf"));
        if (!alive)
            co_return;
        if (bytes.isEmpty()) {
            m_error = QStringLiteral("PDF no disponible");
            m_cargando = false;
            reconstruir();
            co_return;
        }
        // Stored before drawing the page, so the PDF can still be opened when the thumbnail fails.
        m_pdfBytes = bytes;
        const std::optional<QByteArray> png = co_await renderPdfFirstPageThumbnail(bytes, 150, 210);
        if (!alive)
            co_return;
        m_miniatura = png;
    } catch (...) {
        if (!alive)
            co_return;
        m_error = registradoSinException(textoFalloFacturacion(std::current_exception()));
    }
    m_cargando = false;
    reconstruir();
}

void RegistradoExternoComprobantePanel::reconstruir()
{
    FacturacionComprobanteArchivoMiniatura::Campos pdf;
    pdf.disponible = m_campos.tienePdf;
    pdf.busy = m_cargando || m_campos.subiendoPdf;
    pdf.mensaje = m_error;
    if (m_pdfBytes && m_campos.onAbrirPdf) {
        // The action holds its own copies, independent of later changes to the members.
        const QByteArray bytes = *m_pdfBytes;
        const auto abrir = m_campos.onAbrirPdf;
        pdf.onAbrir = [abrir, bytes] { abrir(bytes); };
    }
    if (!m_campos.tienePdf)
        pdf.onAdjuntar = m_campos.onAdjuntarPdf;
    QPixmap pagina;
    if (m_miniatura)
        pagina.loadFromData(*m_miniatura);

    FacturacionComprobanteArchivoMiniatura::Campos xml;
    xml.disponible = m_campos.tieneXml;
    xml.busy = m_campos.descargandoXml || m_campos.subiendoXml;
    if (m_campos.tieneXml)
        xml.onAbrir = m_campos.onDescargarXml;
    else
        xml.onAdjuntar = m_campos.onAdjuntarXml;
    const FacturacionArchivosTiles tiles = colocarFacturacionArchivosTiles(
        static_cast<QHBoxLayout *>(layout()), this, std::move(pdf), std::move(xml), pagina, m_pdfBytes.has_value());
    m_pdfTile = tiles.pdf;
    m_pdfTile->setObjectName(QStringLiteral("registradoPdfTile"));
    m_xmlTile = tiles.xml;
    m_xmlTile->setObjectName(QStringLiteral("registradoXmlTile"));
    // Also emitted during construction, before a caller can connect; the starting state has to be
    // read through the getters.
    emit cambio();
}
