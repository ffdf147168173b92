#pragma once

#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class GuiasController;

// The "Comprobante" section of an issued guide: its PDF with a thumbnail of
// the first page, and its XML. The PDF is fetched once per guide id; a new
// row of the same guide (a polled state) keeps what was fetched. Only the
// fetch of the guide now shown is applied. Failures show in the PDF tile.
class GuiaEmitidaComprobantePanel : public QWidget
{
    Q_OBJECT
public:
    GuiaEmitidaComprobantePanel(QJsonObject guia, GuiasController &controller,
                                std::function<void(const std::optional<QByteArray> &)> onAmpliar,
                                QWidget *parent = nullptr);

    void setGuia(const QJsonObject &guia);
    // The XML action (none: the guide has no XML) and whether its save runs.
    void setXml(std::function<void()> onXml, bool guardando);

    bool cargando() const { return m_pdf.cargando; }
    const std::optional<QString> &error() const { return m_pdf.error; }
    const std::optional<QByteArray> &pdfBytes() const { return m_pdf.pdfBytes; }
    bool tieneMiniatura() const { return m_pdf.miniatura.has_value(); }
    FacturacionComprobanteArchivoMiniatura *pdfTile() const { return m_pdfTile; }
    FacturacionComprobanteArchivoMiniatura *xmlTile() const { return m_xmlTile; }

signals:
    void cambio();

private:
    QCoro::Task<void> cargar();
    void reconstruir();

    QJsonObject m_guia;
    GuiasController &m_controller;
    std::function<void(const std::optional<QByteArray> &)> m_onAmpliar;
    std::function<void()> m_onXml;
    bool m_xmlGuardando = false;
    FacturacionPdfMiniatura m_pdf;
    FacturacionComprobanteArchivoMiniatura *m_pdfTile = nullptr;
    FacturacionComprobanteArchivoMiniatura *m_xmlTile = nullptr;
};
