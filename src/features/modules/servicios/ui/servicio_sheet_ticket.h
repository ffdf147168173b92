#pragma once

#include "features/modules/servicios/models/servicio.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QPushButton;
class QVBoxLayout;
class ServicioSheet;
class ServicioFlowChoiceSegmentedButton;

// One line of the ticket's summary card; a divider line has no texts.
struct TicketResumenFila
{
    QString label;
    QString value;
    bool divider = false;
    bool operator==(const TicketResumenFila &) const = default;
};

// What the summary card is made of: the service snapshot S (values come from
// it when it has them) and the sheet's own ticket fields.
struct TicketResumenDatos
{
    std::optional<Servicio> servicio;
    QString numero;
    QString estado;
    QString modo;
    std::optional<QDate> fecha;
    QString cantidadBolsas;
    QString unidad;
    QString tarifaLabel;
    bool requiereBolsas = false;
    bool requierePesaje = false;
};

// The card's rows in order; none when the card is hidden (nothing registered
// worth showing: no number, no date, state exactly "pendiente", no bags and,
// where weighing counts, no weight).
std::optional<QList<TicketResumenFila>> ticketResumenFilas(const TicketResumenDatos &datos);

// "Subir ticket PDF o imagen" with extraction, else "Adjuntar ticket PDF o imagen sin OCR".
QString ticketDocumentoUploadLabel(bool ocr);

// A picked ticket file made ready for the workflows: the file to store, the
// bytes to send for extraction, and the local path (none after a crop).
struct TicketDocumentoPreparado
{
    QByteArray bytes;
    QString filename;
    std::optional<QByteArray> ocrBytes;
    std::optional<QString> path;
};

// The "Ticket" tab: the flow chooser over the attach body or the internal
// ticket form, or the summary card once the ticket is registered. It holds no
// data: `refresh` brings it in line with the sheet.
class ServicioSheetTicketTab : public QWidget
{
    Q_OBJECT
public:
    explicit ServicioSheetTicketTab(ServicioSheet &sheet, QWidget *parent = nullptr);

    void refresh();

    // Views read by tests; each may be none in the current state.
    ServicioFlowChoiceSegmentedButton *chooser() const { return m_chooser; }
    QWidget *resumenCard() const { return m_card; }
    QWidget *internoBody() const { return m_interno; }
    QWidget *documentoBody() const { return m_documento; }
    QPushButton *uploadButton() const { return m_upload; }
    QCheckBox *ocrSwitch() const { return m_ocr; }
    QPushButton *guardarInternoButton() const { return m_guardarInterno; }
    QPushButton *verObservacionButton() const { return m_verObservacion; }
    // Where the ticket's inline confirmation stands, under the attach body.
    QWidget *inlineHost() const { return m_inlineHost; }
    // "Resumen de extracción (Ticket)" of a held extraction without its panel.
    QWidget *extraccionHost() const { return m_extraccionHost; }

private:
    QString shapeKey() const;
    void build();
    QWidget *buildInterno();
    QWidget *buildDocumento(bool botonFoto);
    QWidget *buildResumenCard();
    void rebuildSheet();

    ServicioSheet &m_sheet;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    QString m_key;
    bool m_refreshing = false;

    ServicioFlowChoiceSegmentedButton *m_chooser = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_interno = nullptr;
    QWidget *m_documento = nullptr;
    QPushButton *m_upload = nullptr;
    QCheckBox *m_ocr = nullptr;
    QPushButton *m_guardarInterno = nullptr;
    QPushButton *m_verObservacion = nullptr;
    // Outside the body that is made anew, so a live panel survives its rebuilds.
    QWidget *m_inlineHost = nullptr;
    QWidget *m_extraccionHost = nullptr;
};
