#pragma once

#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CotizacionesFacturacionRepository;

// The PDF tile of a saved quote: downloads the PDF, shows a thumbnail of its
// first page and hands the bytes to `onAmpliar` on a tap. It loads once per
// quote id and never on its own again; no failure is toasted, it shows in the
// tile.
class CotizacionComprobantePanel : public QWidget
{
    Q_OBJECT
public:
    CotizacionComprobantePanel(qint64 cotizacionId, CotizacionesFacturacionRepository &repository,
                               std::function<void(const QByteArray &)> onAmpliar, QWidget *parent = nullptr);

    // Another quote: what was shown is cleared and its PDF is loaded.
    void setCotizacionId(qint64 cotizacionId);

    qint64 cotizacionId() const { return m_cotizacionId; }
    bool cargando() const { return m_pdf.cargando; }
    const std::optional<QString> &error() const { return m_pdf.error; }
    const std::optional<QByteArray> &pdfBytes() const { return m_pdf.pdfBytes; }
    const std::optional<QByteArray> &miniatura() const { return m_pdf.miniatura; }
    FacturacionComprobanteArchivoMiniatura *tile() const { return m_tile; }

signals:
    void changed();

private:
    QCoro::Task<void> cargar();
    void reconstruir();
    QWidget *contenidoMiniatura();

    qint64 m_cotizacionId;
    CotizacionesFacturacionRepository &m_repository;
    std::function<void(const QByteArray &)> m_onAmpliar;
    FacturacionPdfMiniatura m_pdf;
    FacturacionComprobanteArchivoMiniatura *m_tile = nullptr;
};
