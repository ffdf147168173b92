#pragma once

#include "features/modules/facturacion/base/models/facturacion_emitido.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FacturacionComprobanteArchivoMiniatura;
class FacturacionRepository;

// The PDF and XML tiles of an externally registered voucher. The PDF is
// downloaded when the panel is made (when the voucher has one) and its first
// page drawn for the tile; a new panel is made whenever what it shows must be
// read again. Failures show in the PDF tile, never as a toast.
class RegistradoExternoComprobantePanel : public QWidget
{
    Q_OBJECT
public:
    struct Campos
    {
        FacturacionEmitido emitido;
        // Opens the loaded PDF enlarged.
        std::function<void(const QByteArray &)> onAbrirPdf;
        // Given only while the XML is there.
        std::function<void()> onDescargarXml;
        // Given only while the file is missing.
        std::function<void()> onAdjuntarPdf;
        std::function<void()> onAdjuntarXml;
        bool descargandoXml = false;
        bool subiendoPdf = false;
        bool subiendoXml = false;
        bool tienePdf = false;
        bool tieneXml = false;
    };

    RegistradoExternoComprobantePanel(Campos campos, FacturacionRepository &repository, QWidget *parent = nullptr);

    // The running upload or save, shown on its tile; nothing is read again.
    void setActividad(bool descargandoXml, bool subiendoPdf, bool subiendoXml);

    bool cargando() const { return m_cargando; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QByteArray> &pdfBytes() const { return m_pdfBytes; }
    bool tieneMiniatura() const { return m_miniatura.has_value(); }
    FacturacionComprobanteArchivoMiniatura *pdfTile() const { return m_pdfTile; }
    FacturacionComprobanteArchivoMiniatura *xmlTile() const { return m_xmlTile; }

signals:
    void cambio();

private:
    QCoro::Task<void> cargar();
    void reconstruir();

    Campos m_campos;
    FacturacionRepository &m_repository;
    bool m_cargando = false;
    std::optional<QString> m_error;
    std::optional<QByteArray> m_pdfBytes;
    std::optional<QByteArray> m_miniatura;
    FacturacionComprobanteArchivoMiniatura *m_pdfTile = nullptr;
    FacturacionComprobanteArchivoMiniatura *m_xmlTile = nullptr;
};
