#pragma once

#include "features/modules/facturacion/base/models/facturacion_emitido.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;
class RegistradoExternoComprobantePanel;

// An externally registered voucher: header, its two files, document data and
// amounts. The missing PDF or XML can be attached from its tile; the fiscal
// state read from the service (after the first frame and after each XML)
// decides which files show as attached. Not dismissible while an upload runs.
class RegistradoExternoDetalleSheet : public FacturacionEmisionSheetShell
{
    Q_OBJECT
public:
    RegistradoExternoDetalleSheet(FacturacionEmitido emitido, const FacturacionSheetScopeBag &bag,
                                  QWidget *parent = nullptr);

    // Set by whoever opens the sheet: closes it with the changed flag.
    std::function<void(bool)> cerrarCon;

    bool tienePdf() const { return m_pdfFlag.value_or(m_emitido.tienePdf); }
    bool tieneXml() const { return m_xmlFlag.value_or(m_emitido.tieneXml); }
    bool cambiado() const { return m_cambiado; }
    bool sincronizando() const { return m_sincronizando; }
    int versionPanel() const { return m_version; }
    const std::optional<QString> &subiendo() const { return m_subiendo; }
    RegistradoExternoComprobantePanel *panel() const { return m_panel; }
    QToolButton *closeButton() const { return m_close; }

    QCoro::Task<void> sincronizarEstadoFiscal();
    QCoro::Task<void> adjuntarPdf();
    QCoro::Task<void> adjuntarXml();
    QCoro::Task<void> descargarXml();
    void cerrar();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> abrirPdfAmpliado(QByteArray bytes);
    void marcarSubida(const QString &tipo, bool enCurso);
    using SubidaAlServicio = QCoro::Task<void> (*)(FacturacionSheetScopeBag, qint64, QByteArray, QString);
    // Uploads a picked file as `tipo` ("pdf", "xml") on the operation helper (its
    // tile's busy mark, its failure as a toast), then shows it; true once done.
    QCoro::Task<bool> subirArchivo(QString tipo, SubidaAlServicio subir, QByteArray bytes, QString nombre);
    void reconstruir();
    void reemplazarPanel();

    FacturacionEmitido m_emitido;
    FacturacionSheetScopeBag m_bag;
    bool m_iniciado = false;
    std::optional<QString> m_descargando;
    std::optional<QString> m_subiendo;
    int m_subidasEnCurso = 0;
    bool m_cambiado = false;
    int m_version = 0;
    std::optional<bool> m_pdfFlag;
    std::optional<bool> m_xmlFlag;
    bool m_sincronizando = false;

    QVBoxLayout *m_dinamico = nullptr;
    QWidget *m_panelHost = nullptr;
    RegistradoExternoComprobantePanel *m_panel = nullptr;
    QToolButton *m_close = nullptr;
};

// Opens the detail through the sheet flow; `done` gets the changed flag, none
// when it was dismissed. It closes itself when the bag's providers go.
ModuleSheet<bool> *showRegistradoExternoDetalleSheet(QWidget *context, const FacturacionEmitido &emitido,
                                                     const FacturacionSheetScopeBag &bag,
                                                     std::function<void(std::optional<bool>)> done = {},
                                                     RegistradoExternoDetalleSheet **sheetOut = nullptr);
