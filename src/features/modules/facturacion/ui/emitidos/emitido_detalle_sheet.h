#pragma once

#include "features/modules/facturacion/base/models/sunat_documento.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"

#include <QByteArray>
#include <QImage>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class ReenvioOutlinedButton;

// The PDF and XML tiles of an issued document. The PDF is fetched when the
// panel is made (and again for another document) and its first page is
// drawn on a worker for the tile.
class EmitidoComprobanteArchivosPanel : public QWidget
{
    Q_OBJECT
public:
    EmitidoComprobanteArchivosPanel(EmitidosRepository &repository, QWidget *parent = nullptr);

    void setDocumento(const SunatDocumento &doc);
    void setXmlBusy(bool busy);
    // Opens the PDF with the bytes already held; opens or saves the XML.
    std::function<void(QByteArray)> onAbrirPdf;
    std::function<void()> onAbrirXml;

    bool loading() const { return m_loading; }
    std::optional<QString> mensaje() const { return m_mensaje; }
    std::optional<QByteArray> pdf() const { return m_pdf; }
    bool tieneMiniatura() const { return !m_miniatura.isNull(); }

signals:
    void cambio();

private:
    QCoro::Task<void> cargar();
    void reconstruir();

    EmitidosRepository &m_repository;
    SunatDocumento m_doc;
    bool m_primero = true;
    bool m_loading = false;
    bool m_xmlBusy = false;
    std::optional<QString> m_mensaje;
    std::optional<QByteArray> m_pdf;
    QImage m_miniatura;
};

// One issued document in full: shown at once from its listed row and
// completed with the document read from the service after the first frame;
// what was read is written back into the list.
class EmitidoDetalleSheet : public FacturacionEmisionSheetShell
{
    Q_OBJECT
public:
    EmitidoDetalleSheet(SunatDocumento listado, const FacturacionSheetScopeBag &bag, QWidget *parent = nullptr);

    // The effective document: the listed row merged with the detail read.
    SunatDocumento documento() const;
    bool cargandoDetalle() const { return m_cargando; }
    std::optional<QString> errorCarga() const { return m_error; }
    bool lineasExpandidas() const { return m_lineasExpandidas; }
    void alternarLineas();
    ReenvioOutlinedButton *reenvioButton() const { return m_reenvio; }
    EmitidoComprobanteArchivosPanel *archivos() const { return m_archivos; }

    // The detail read (again); also the error panel's retry.
    QCoro::Task<void> cargarDetalle();
    QCoro::Task<void> abrirXml();

    // Set by whoever opens the sheet: closes it after a resend was taken.
    std::function<void()> cerrar;

signals:
    // "Nota de crédito" or "Nota de débito" was chosen for this document.
    void emitirNotaSolicitada(const SunatDocumento &documento, FactDocumentType tipoNota);
    // The document was read from the service (a first time or again).
    void detalleLeido();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reconstruir();
    void onReenvioExitoso();
    void mostrarSnack(const QString &texto, bool error);

    SunatDocumento m_listado;
    std::optional<SunatDocumento> m_detalle;
    FacturacionSheetScopeBag m_bag;
    bool m_cargando = false;
    bool m_iniciado = false;
    bool m_lineasExpandidas = true;
    bool m_xmlBusy = false;
    std::optional<QString> m_error;

    QWidget *m_body = nullptr;
    QVBoxLayout *m_dinamico = nullptr; // header and text sections, rebuilt
    QWidget *m_seccionArchivos = nullptr;
    EmitidoComprobanteArchivosPanel *m_archivos = nullptr;
    QWidget *m_seccionSunat = nullptr;
    ReenvioOutlinedButton *m_reenvio = nullptr;
    QWidget *m_seccionNotas = nullptr;
};

// Opens the detail through the sheet flow; it closes itself when the bag's
// providers go.
ModuleSheet<bool> *showEmitidoDetalleSheet(QWidget *context, const SunatDocumento &documento,
                                           const FacturacionSheetScopeBag &bag,
                                           EmitidoDetalleSheet **sheetOut = nullptr);
