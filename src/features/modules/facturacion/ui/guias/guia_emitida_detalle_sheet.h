#pragma once

#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"

#include <QByteArray>
#include <QJsonObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class GuiaEmitidaComprobantePanel;
class GuiasController;
class QPushButton;
class QVBoxLayout;

// One issued guide in full: shown at once from the row it was opened with,
// completed with the guide read from the service after the first frame, and
// following the SUNAT state the guides controller polls while it is open.
class GuiaEmitidaDetalleSheet : public FacturacionEmisionSheetShell
{
    Q_OBJECT
public:
    GuiaEmitidaDetalleSheet(QJsonObject guia, GuiasController &controller, QWidget *parent = nullptr);

    // The row every section reads: the detail read and merged, else the given row.
    QJsonObject guia() const { return m_detalle ? *m_detalle : m_listado; }
    bool cargando() const { return m_cargando; }
    const std::optional<QString> &error() const { return m_error; }
    bool guardandoXml() const { return m_guardandoXml; }
    bool corrigiendo() const { return m_corrigiendo; }
    GuiaEmitidaComprobantePanel *archivos() const { return m_archivos; }
    QPushButton *botonCorregir() const { return m_corregir; }

    // The detail read (again); also the error panel's retry.
    QCoro::Task<void> cargarDetalle();
    QCoro::Task<void> ampliarPdf(std::optional<QByteArray> bytes);
    QCoro::Task<void> descargarXml();
    // "Corregir y reenviar": once; asks its opener to close and correct.
    void corregirYReenviar();

signals:
    // The guide to correct, the detail merged when there is one.
    void correccionSolicitada(const QJsonObject &guia);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void syncEstadoDesdeController();
    void reconstruir();

    QJsonObject m_listado;
    GuiasController &m_controller;
    std::optional<QJsonObject> m_detalle;
    bool m_cargando = false;
    bool m_iniciado = false;
    bool m_guardandoXml = false;
    bool m_corrigiendo = false;
    std::optional<QString> m_error;

    QVBoxLayout *m_dinamico = nullptr;
    QWidget *m_seccionArchivos = nullptr;
    GuiaEmitidaComprobantePanel *m_archivos = nullptr;
    QWidget *m_seccionCorreccion = nullptr;
    QPushButton *m_corregir = nullptr;
};

// How the detail opens the correction of a guide once it has closed.
using GuiaCorreccionApertura =
    std::function<void(QWidget *context, const FacturacionSheetScopeBag &bag, const QJsonObject &guia)>;

// Opens the detail of an issued guide through the sheet flow; `cerrado` runs
// once it has closed. It closes itself when the bag's providers go.
ModuleSheet<bool> *showGuiaEmitidaDetalleSheet(QWidget *context, const FacturacionSheetScopeBag &bag,
                                               const QJsonObject &guia, std::function<void()> cerrado = {},
                                               GuiaEmitidaDetalleSheet **sheetOut = nullptr,
                                               GuiaCorreccionApertura corregir = {});
