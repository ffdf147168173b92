#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class BusyIconButton;
class ServicioFlowChoiceSegmentedButton;
class ServicioResumenCard;
class ServicioSheet;

// The "Remitente" tab: the flow chooser, the upload block, the preliminary
// guide, the virtual body and the summary card of the shipper's guide. It
// holds no data: `refresh` brings it in line with the sheet.
class ServicioSheetRemitenteTab : public QWidget
{
    Q_OBJECT
public:
    enum class Estado { noElegido, esperaDocumento, documento, virtualGuia, resumen };

    explicit ServicioSheetRemitenteTab(ServicioSheet &sheet, QWidget *parent = nullptr);

    void refresh();
    Estado estado() const;

    // Views read by tests.
    ServicioFlowChoiceSegmentedButton *chooser() const { return m_chooser; }
    QWidget *avisoEspera() const { return m_aviso; }
    QWidget *subirSection() const { return m_subirSection; }
    BusyIconButton *subirButton() const { return m_subir; }
    QCheckBox *ocrSwitch() const { return m_ocr; }
    QPushButton *usarCacheButton() const { return m_usarCache; }
    QWidget *preliminarRow() const { return m_preliminarRow; }
    QPushButton *preliminarToggle() const { return m_preliminarToggle; }
    QWidget *preliminarForm() const { return m_preliminarForm; }
    QPushButton *crearButton() const { return m_crear; }
    QWidget *virtualBody() const { return m_virtualBody; }
    BusyIconButton *generarVirtualButton() const { return m_generarVirtual; }
    // Where the operation start block stands in the preliminary form and in the virtual body.
    QWidget *operacionInicioPreliminarHost() const { return m_inicioPreliminar; }
    QWidget *operacionInicioVirtualHost() const { return m_inicioVirtual; }
    ServicioResumenCard *resumenCard() const { return m_resumen; }

private:
    QWidget *buildSubirSection();
    QWidget *actionRow(QWidget *button, bool reserveOcrTrail);
    void refreshResumen();

    ServicioSheet &m_sheet;
    ServicioFlowChoiceSegmentedButton *m_chooser = nullptr;
    QWidget *m_chooserGap = nullptr;
    QWidget *m_aviso = nullptr;
    QLabel *m_avisoIcon = nullptr;
    QWidget *m_documentoGap = nullptr;
    QWidget *m_subirSection = nullptr;
    BusyIconButton *m_subir = nullptr;
    QCheckBox *m_ocr = nullptr;
    QWidget *m_inlineHost = nullptr;
    QWidget *m_cacheBlock = nullptr;
    QPushButton *m_usarCache = nullptr;
    QWidget *m_extraccionHost = nullptr;
    QWidget *m_preliminarRow = nullptr;
    QPushButton *m_preliminarToggle = nullptr;
    QWidget *m_preliminarForm = nullptr;
    QWidget *m_inicioPreliminar = nullptr;
    QPushButton *m_crear = nullptr;
    QWidget *m_virtualBody = nullptr;
    QWidget *m_inicioVirtual = nullptr;
    BusyIconButton *m_generarVirtual = nullptr;
    ServicioResumenCard *m_resumen = nullptr;
};
