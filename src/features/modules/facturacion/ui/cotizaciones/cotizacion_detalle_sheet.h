#pragma once

#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CotizacionComprobantePanel;
class CotizacionConversiones;
class FacturacionListadoEstadoPanel;
class CotizacionesFacturacionRepository;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The read-only sheet of a quote that no longer takes edits: the list row at
// once, then the service's detail, its PDF, client, validity, lines, totals,
// contact and texts, and the conversion when the service offers it.
class CotizacionDetalleSheet : public FacturacionEmisionSheetShell
{
    Q_OBJECT
public:
    CotizacionDetalleSheet(CotizacionesFacturacionRepository &repository, CotizacionConversiones *conversiones, qint64 cotizacionId,
                           const CotizacionResumen &fila, QWidget *parent = nullptr);

    QCoro::Task<void> cargar();
    bool cargando() const { return m_cargando; }
    const std::optional<QString> &errorCarga() const { return m_error; }
    const std::optional<QJsonObject> &detalle() const { return m_detalle; }
    CotizacionDocumento doc() const;

    QPushButton *cerrarButton() const { return m_cerrar; }
    // None while the service does not offer the conversion.
    QPushButton *convertirButton() const { return m_convertir; }
    // "Comprobar de nuevo": shown while the detail must be read again before the conversion is offered.
    QPushButton *comprobarButton() const { return m_comprobar; }
    // The conversion may be asked for now.
    bool conversionAbierta() const;
    QLabel *errorView() const { return m_errorLinea; }
    FacturacionListadoEstadoPanel *errorPanel() const { return m_errorPanel; }
    CotizacionComprobantePanel *pdfPanel() const { return m_pdfPanel; }
    // The section titled so, none when it is not shown.
    QWidget *seccion(const QString &titulo) const;
    // The titles of the sections shown, in order.
    QStringList secciones() const;

    void convertir();

signals:
    void cerrarSolicitado();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reconstruir();
    QCoro::Task<void> ampliarPdf(QByteArray bytes);
    QCoro::Task<void> convertirTask();
    QCoro::Task<void> comprobarConversion();

    CotizacionesFacturacionRepository &m_repository;
    CotizacionConversiones *m_conversiones;
    qint64 m_id;
    std::optional<QJsonObject> m_detalle;
    bool m_cargando = false;
    bool m_cargaPedida = false;
    std::optional<QString> m_error;

    QWidget *m_estadoChip = nullptr;
    QWidget *m_cuerpo = nullptr;
    QVBoxLayout *m_cuerpoLayout = nullptr;
    QLabel *m_errorLinea = nullptr;
    FacturacionListadoEstadoPanel *m_errorPanel = nullptr;
    CotizacionComprobantePanel *m_pdfPanel = nullptr;
    QPushButton *m_convertir = nullptr;
    QPushButton *m_comprobar = nullptr;
    bool m_releyendo = false;
    QList<QPointer<QWidget>> m_secciones;
    QPushButton *m_cerrar = nullptr;
};

// Opens the sheet over `context` and completes when it closes.
QCoro::Task<void> showCotizacionDetalleSheet(QWidget *context, FacturacionSheetScopeBag bag, qint64 cotizacionId,
                                             CotizacionResumen fila);
