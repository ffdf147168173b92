#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <QWidget>

struct ServicioFlowChoiceSegment;
class QCheckBox;
class QPushButton;
class BusyIconButton;
class ServicioFlowChoiceGrid2x2;
class ServicioResumenCard;
class ServicioSheet;
class SheetNullableDateFormField;

// The four flows of the carrier's guide: "Adjuntar" and "Virtual" above,
// "Usar GRR" and "Emitir GRT" below.
QList<ServicioFlowChoiceSegment> transportistaFlowChoiceSegmentosSuperiores();
QList<ServicioFlowChoiceSegment> transportistaFlowChoiceSegmentosInferiores();
// The four-way chooser of the tab, with `selected` chosen; `action` hears each new choice.
ServicioFlowChoiceGrid2x2 *transportistaFlowChoiceSelector(const std::optional<QString> &selected, QWidget *context,
                                                           std::function<void(const QString &)> action);

// The "Transportista" tab: the four-way chooser, the upload block, the virtual
// body and the summary card of the carrier's guide. It holds no data:
// `refresh` brings it in line with the sheet.
class ServicioSheetTransportistaTab : public QWidget
{
    Q_OBJECT
public:
    enum class Estado { noElegido, documento, virtualGuia, sustitucion, electronica, resumen };

    explicit ServicioSheetTransportistaTab(ServicioSheet &sheet, QWidget *parent = nullptr);

    void refresh();
    Estado estado() const;

    // Views read by tests.
    ServicioFlowChoiceGrid2x2 *chooser() const { return m_chooser; }
    QWidget *subirSection() const { return m_subirSection; }
    BusyIconButton *subirButton() const { return m_subir; }
    QCheckBox *ocrSwitch() const { return m_ocr; }
    QPushButton *usarCacheButton() const { return m_usarCache; }
    QWidget *virtualBody() const { return m_virtualBody; }
    SheetNullableDateFormField *fechaField() const { return m_fecha; }
    BusyIconButton *generarVirtualButton() const { return m_generarVirtual; }
    // Where the substitution body and the inline virtual-operation form stand.
    QWidget *sustitucionHost() const { return m_sustitucionHost; }
    // The substitution body standing in the host, none while it is not shown.
    QWidget *sustitucionBody() const { return m_sustitucionBody; }
    QWidget *virtualOperacionHost() const { return m_virtualOperacionHost; }
    ServicioResumenCard *resumenCard() const { return m_resumen; }

private:
    void refreshResumen();
    // Makes the substitution body anew when what it shows changed.
    void refreshSustitucion(bool visible);

    ServicioSheet &m_sheet;
    ServicioFlowChoiceGrid2x2 *m_chooser = nullptr;
    QWidget *m_chooserGap = nullptr;
    QWidget *m_subirSection = nullptr;
    BusyIconButton *m_subir = nullptr;
    QCheckBox *m_ocr = nullptr;
    QWidget *m_inlineHost = nullptr;
    QWidget *m_cacheBlock = nullptr;
    QPushButton *m_usarCache = nullptr;
    QWidget *m_extraccionHost = nullptr;
    QWidget *m_sustitucionHost = nullptr;
    QPointer<QWidget> m_sustitucionBody;
    QByteArray m_sustitucionKey;
    QWidget *m_virtualBody = nullptr;
    SheetNullableDateFormField *m_fecha = nullptr;
    BusyIconButton *m_generarVirtual = nullptr;
    QWidget *m_virtualOperacionHost = nullptr;
    ServicioResumenCard *m_resumen = nullptr;
};
