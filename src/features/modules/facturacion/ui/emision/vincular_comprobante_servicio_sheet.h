#pragma once

#include "features/modules/facturacion/comprobantes/forms/vincular_comprobante_form.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FinanzasBusyIconButton;
class KorvanLabeledField;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// Links a service to its voucher found in the SIRE sales register (a
// register row or a voucher typed by hand), then attaches the voucher's PDF
// (or marks it as having none) and its XML. A link made stays made: a later
// failure leaves the sheet in its linked mode, where only the documents
// remain. Not dismissible while a confirmation runs.
class VincularComprobanteServicioSheet : public FacturacionEmisionSheetShell
{
    Q_OBJECT
public:
    VincularComprobanteServicioSheet(FacturacionPendiente servicio, const FacturacionSheetScopeBag &bag,
                                     QWidget *parent = nullptr);

    using QWidget::show;
    // Opens the sheet over `context`; `done` gets its answer, none when it was
    // dismissed. It closes itself when the bag's providers go.
    static ModuleSheet<VincularComprobanteResult> *
    show(QWidget *context, const FacturacionPendiente &servicio, const FacturacionSheetScopeBag &bag,
         std::function<void(std::optional<VincularComprobanteResult>)> done = {},
         VincularComprobanteServicioSheet **sheetOut = nullptr);

    // Set by whoever opens the sheet: close with an answer, or without one.
    std::function<void(VincularComprobanteResult)> cerrarCon;
    std::function<void()> cerrarSinResultado;

    const VincularComprobanteForm &form() const { return m_form; }
    bool tienePdfPendiente() const;
    bool tieneXmlPendiente() const;
    const QString &pdfPendienteNombre() const { return m_pdfNombre; }
    const QByteArray &xmlPendienteBytes() const { return m_xmlBytes; }
    bool procesandoPdf() const { return m_procesandoPdf; }

    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *secondaryButton() const { return m_secondary; }
    QComboBox *selectorCandidatos() const { return m_selector; }
    QLineEdit *serieField() const { return m_serie; }
    QLineEdit *numeroField() const { return m_numero; }
    QLineEdit *periodoField() const { return m_periodo; }

    QCoro::Task<void> cargarDesdeServicio();
    QCoro::Task<void> vincularYCompletar();
    QCoro::Task<void> elegirPdf();
    QCoro::Task<void> elegirXml();
    void quitarPdfPendiente();
    void quitarXmlPendiente();
    // Chooses the candidate of that register row, as the selector does.
    void seleccionarCandidato(qint64 idRow);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> ejecutarVinculacion();
    QCoro::Task<void> cerrarRegistroDocumentos();
    QCoro::Task<void> abrirPreviewPdfPendiente();
    void setOcupado(bool ocupado);
    void alCambiarCampos();
    void volcarCampos();
    void reconstruir();
    void construirCuerpo();
    void actualizarFooter();
    QWidget *seccionServicio(QWidget *host);
    QWidget *seccionComprobante(QWidget *host);
    QWidget *seccionDocumentos(QWidget *host);
    QWidget *archivoTile(QWidget *host, bool pdf);

    VincularComprobanteForm m_form;
    FacturacionSheetScopeBag m_bag;
    bool m_iniciado = false;
    bool m_procesandoPdf = false;
    bool m_abriendoPreview = false;
    QByteArray m_pdfBytes;
    QString m_pdfNombre;
    std::optional<QByteArray> m_pdfMiniatura;
    QByteArray m_xmlBytes;
    QString m_xmlNombre;

    QVBoxLayout *m_dinamico = nullptr;
    QWidget *m_selectorSeccion = nullptr;
    QComboBox *m_selector = nullptr;
    QWidget *m_manualSeccion = nullptr;
    QList<QWidget *> m_manualChips;
    QLineEdit *m_serie = nullptr;
    QLineEdit *m_numero = nullptr;
    QLineEdit *m_periodo = nullptr;
    KorvanLabeledField *m_serieCampo = nullptr;
    KorvanLabeledField *m_numeroCampo = nullptr;
    KorvanLabeledField *m_periodoCampo = nullptr;
    QPushButton *m_primary = nullptr;
    QPushButton *m_secondary = nullptr;
};
