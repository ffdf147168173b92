#pragma once

#include "features/modules/documentos_servicios/forms/documentos_servicios_config_form.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DocumentosServiciosController;
class EmpresaRepository;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class DualPillToggleButton;

// A column of rows that the user reorders by pressing a row's handle,
// moving and releasing: no native drag loop, so tests drive it with mouse
// events. The release reports the row's old place and its final one
// (already corrected for the row taken out); no report when it stays.
class DocumentosListaOrdenable : public QWidget
{
    Q_OBJECT
public:
    explicit DocumentosListaOrdenable(std::function<void(int, int)> alSoltar, QWidget *parent = nullptr);

    // `asa` is a child of `fila` that starts the drag.
    void agregar(QWidget *fila, QWidget *asa);
    int filas() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int destino(int yEnLista) const;

    QVBoxLayout *m_col = nullptr;
    QList<QPair<QWidget *, QWidget *>> m_filas;
    std::function<void(int, int)> m_alSoltar;
    int m_arrastrada = -1;
};

// The "Configurar documentos" dialog: the view of a DocumentosServiciosConfigForm.
// It stores nothing; "Guardar" hands the form's result to the caller.
class DocumentosServiciosConfigDialog : public QWidget
{
    Q_OBJECT
public:
    DocumentosServiciosConfigDialog(DocumentosServiciosConfigForm *form, DocumentosServiciosController *controller,
                                    EmpresaRepository *empresa, QWidget *parent = nullptr);

    DocumentosServiciosConfigForm *form() const { return m_form; }
    QPushButton *botonGuardar() const { return m_guardar; }
    QLineEdit *campoPlantilla() const { return m_plantilla; }
    QLabel *vistaPrevia() const { return m_preview; }
    QCheckBox *interruptorCabecera() const { return m_cabecera; }
    QCheckBox *interruptorNombre() const { return m_nombre; }
    void elegirSegmento(DocumentosServiciosConfigForm::Segmento s);

    // Starts reading the organisation's name (once, after the first frame).
    QCoro::Task<void> cargarNombreOrganizacion();

signals:
    void guardar();
    void cerrar();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *construirDocumentos();
    QWidget *construirPdf();
    QWidget *panel(const QString &titulo, const QString &subtitulo, QWidget *contenido);
    void reconstruirListas();
    void reflejar();

    DocumentosServiciosConfigForm *m_form;
    QPointer<DocumentosServiciosController> m_controller;
    EmpresaRepository *m_empresa = nullptr;

    DualPillToggleButton *m_segDocumentos = nullptr;
    DualPillToggleButton *m_segPdf = nullptr;
    QLabel *m_ayuda = nullptr;
    QStackedWidget *m_paginas = nullptr;
    QWidget *m_disponibles = nullptr;
    QWidget *m_activos = nullptr;
    QWidget *m_paneles = nullptr;
    QCheckBox *m_cabecera = nullptr;
    QCheckBox *m_nombre = nullptr;
    QLineEdit *m_plantilla = nullptr;
    QLabel *m_preview = nullptr;
    QPushButton *m_guardar = nullptr;
    QStringList m_firmaListas;
    bool m_apilado = false;
};

// Opens the dialog over the window of `context`; the result on "Guardar",
// none when it was closed (the close button, Escape or a tap outside).
QCoro::Task<std::optional<DocumentosServiciosConfigResult>>
showDocumentosServiciosConfigDialog(QWidget *context, bool pdfConCabecera, bool pdfConNombreDocumento,
                                    QString plantillaNombre, DocumentosServiciosFilenameTemplate::Contexto contextoPreview,
                                    QStringList bloquesActivos, DocumentosServiciosController *controller,
                                    EmpresaRepository *empresa);
