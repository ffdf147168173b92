#pragma once

#include "features/modules/servicios/ui/servicio_sheet_peso_trio.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class InlineConfirmPanel;
class QComboBox;
class QLabel;
class QLineEdit;
class QBoxLayout;
class ServicioSheet;
class ServicioTextController;
class SheetNullableDateFormField;
struct TicketPesoConfirmado;

// An error line under a field of the ticket form.
QLabel *ticketCampoError(const QString &text, QWidget *parent);

// The ticket form of the inline confirmation: date and number, then bags or
// the unit and the weight trio as the tariff asks. It edits the sheet's ticket
// fields, so what the user typed stays when the panel closes.
class InlineConfirmPanelTicketExt : public QWidget
{
    Q_OBJECT
public:
    InlineConfirmPanelTicketExt(InlineConfirmPanel &panel, ServicioSheet &sheet, QWidget *parent = nullptr);

    // Makes the form the panel's and pre-fills it from `extra` after the first frame.
    static void install(InlineConfirmPanel &panel);

    // Every build of the panel: the views follow the sheet and the panel
    // learns whether "Continuar" may run and what it runs.
    void buildTicketForm();
    // The extracted values into the empty fields (a typed value wins); today when there is no date.
    void syncTicketFormFromExtraForInline();

    bool fileValido() const;
    bool fechaValida() const;
    bool pesoValido() const;
    bool bolsasValidas() const;
    bool valido() const { return fileValido() && fechaValida() && pesoValido() && bolsasValidas(); }
    // What "Continuar" sends: the texts trimmed, numbers with a point, gross and tare in kilograms.
    TicketPesoConfirmado confirmacion() const;

    // Views read by tests; the bag and weight ones exist only when the tariff asks for them.
    SheetNullableDateFormField *fechaField() const { return m_fecha; }
    QLineEdit *numeroEdit() const { return m_numero; }
    QLineEdit *bolsasEdit() const { return m_bolsas; }
    QComboBox *unidadCombo() const { return m_unidad; }
    QLineEdit *pesoEdit(PesoTrioSource source) const;
    QLabel *errorFecha() const { return m_errorFecha; }
    QLabel *errorBolsas() const { return m_errorBolsas; }
    QLabel *errorPeso() const { return m_errorPeso; }
    QWidget *cargaSection() const { return m_carga; }
    QString cargaTitulo() const { return m_cargaTitulo; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildStatic();
    QWidget *ticketFilaUnidad(QWidget *parent);
    QWidget *ticketFilaPeso(QWidget *parent, ServicioTextController &ctrl, const QString &icon, const QString &label,
                            const QString &operador, PesoTrioSource source, bool destacado, QLineEdit **edit);
    void placeWidths();
    void rebuildPanel();

    InlineConfirmPanel &m_panel;
    ServicioSheet &m_sheet;
    QString m_shape;
    QBoxLayout *m_fechaNumero = nullptr;
    QWidget *m_fechaNumeroHost = nullptr;
    SheetNullableDateFormField *m_fecha = nullptr;
    QLineEdit *m_numero = nullptr;
    QLabel *m_errorFecha = nullptr;
    QWidget *m_carga = nullptr;
    QString m_cargaTitulo;
    QLineEdit *m_bolsas = nullptr;
    QLabel *m_errorBolsas = nullptr;
    QComboBox *m_unidad = nullptr;
    QLineEdit *m_peso = nullptr;
    QLineEdit *m_bruto = nullptr;
    QLineEdit *m_tara = nullptr;
    QList<QLabel *> m_sufijos;
    QList<QWidget *> m_anchos;
    QLabel *m_errorPeso = nullptr;
};
