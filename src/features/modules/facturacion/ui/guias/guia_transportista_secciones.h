#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class ClientesController;
class FacturacionCatalogoSelector;
class GuiaFechaField;
class GuiaLineasBienesSection;
class GuiaLogisticaSection;
class GuiaParteFields;
class GuiaRutaPuntoField;
class GuiaTransportistaEmisionSheetState;
class KorvanLabeledField;
class PartyLookup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class RegisterLookupButton;
class UbigeosApi;

// The carrier-guide form's sections. Each is built once over the form state,
// writes keystrokes into its plain members and every other choice through
// its handlers, and is laid out again from it by `sync`; none builds a body.
// Every input is off while the guide is sent.

// A number looked up as it is typed and the name it fills: the
// subcontractor, the freight payer and the related document's issuer.
class GuiaGrtNumeroFields : public QWidget
{
    Q_OBJECT
public:
    enum class Uso { subcontratador, pagador, emisor };

    GuiaGrtNumeroFields(PartyLookup &parte, Uso uso, QWidget *parent = nullptr);

    void setEnviando(bool enviando);
    QLineEdit *numeroField() const { return m_numero; }
    QLineEdit *nombreField() const { return m_nombre; }
    RegisterLookupButton *lookupButton() const { return m_lookup; }
    QLabel *avisoLabel() const { return m_aviso; }
    KorvanLabeledField *numeroWrap() const { return m_numeroWrap; }
    KorvanLabeledField *nombreWrap() const { return m_nombreWrap; }

private:
    void sync();

    PartyLookup &m_parte;
    Uso m_uso;
    bool m_enviando = false;
    QLineEdit *m_numero;
    RegisterLookupButton *m_lookup;
    QLabel *m_aviso;
    QLineEdit *m_nombre;
    KorvanLabeledField *m_numeroWrap;
    KorvanLabeledField *m_nombreWrap;
};

// "Emisión": the corrected number, the series and the two dates.
class GuiaTransportistaEmisionSection : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaTransportistaEmisionSection(GuiaTransportistaEmisionSheetState &estado, QWidget *parent = nullptr);

    void sync();
    QCoro::Task<void> pickFecha(bool traslado);

    QLineEdit *numeroGrtField() const { return m_numero; }
    QWidget *numeroGrtBlock() const { return m_numeroBlock; }
    QComboBox *serieBox() const { return m_serie; }
    QWidget *sinSeriesBlock() const { return m_sinSeries; }
    GuiaFechaField *fechaField(bool traslado) const { return traslado ? m_traslado : m_emision; }

private:
    GuiaTransportistaEmisionSheetState &m_estado;
    QString m_serieKey;
    QWidget *m_numeroBlock;
    QLineEdit *m_numero;
    QComboBox *m_serie;
    QWidget *m_sinSeries;
    GuiaFechaField *m_emision;
    GuiaFechaField *m_traslado;
};

// "Documento relacionado": type, number and, where the type needs it, who issued it.
class GuiaTransportistaDocRelSection : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaTransportistaDocRelSection(GuiaTransportistaEmisionSheetState &estado, QWidget *parent = nullptr);

    void sync();

    FacturacionCatalogoSelector *tipoSelector() const { return m_tipo; }
    QLineEdit *numeroField() const { return m_numero; }
    KorvanLabeledField *numeroWrap() const { return m_numeroWrap; }
    QCheckBox *emisorSwitch() const { return m_emisorSwitch; }
    QWidget *emisorSwitchBlock() const { return m_emisorBlock; }
    GuiaGrtNumeroFields *emisorFields() const { return m_emisor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    GuiaTransportistaEmisionSheetState &m_estado;
    FacturacionCatalogoSelector *m_tipo;
    QLineEdit *m_numero;
    KorvanLabeledField *m_numeroWrap;
    QWidget *m_emisorBlock;
    QCheckBox *m_emisorSwitch;
    GuiaGrtNumeroFields *m_emisor;
};

// "Traslado": the total weight and its unit.
class GuiaTransportistaTrasladoSection : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaTransportistaTrasladoSection(GuiaTransportistaEmisionSheetState &estado, QWidget *parent = nullptr);

    void sync();
    QLineEdit *pesoField() const { return m_peso; }
    QComboBox *unidadBox() const { return m_unidad; }

private:
    GuiaTransportistaEmisionSheetState &m_estado;
    QLineEdit *m_peso;
    QComboBox *m_unidad;
};

// "Ruta": the two points, full layout, no establishments.
class GuiaTransportistaRutaSection : public QWidget
{
    Q_OBJECT
public:
    GuiaTransportistaRutaSection(GuiaTransportistaEmisionSheetState &estado, UbigeosApi &ubigeos,
                                 QWidget *parent = nullptr);

    void sync();
    GuiaRutaPuntoField *punto(bool partida) const { return partida ? m_partida : m_llegada; }

private:
    GuiaTransportistaEmisionSheetState &m_estado;
    QLineEdit *m_partidaDireccion;
    QLineEdit *m_llegadaDireccion;
    GuiaRutaPuntoField *m_partida;
    GuiaRutaPuntoField *m_llegada;
};

// "Vehículo y conductor": the own fleet, its loading bar and, when a
// register failed to load, the register's error with "Reintentar".
class GuiaTransportistaLogisticaBlock : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaTransportistaLogisticaBlock(GuiaTransportistaEmisionSheetState &estado, QWidget *parent = nullptr);

    void sync();
    QProgressBar *cargaBar() const { return m_barra; }
    QWidget *errorBlock() const { return m_errorBlock; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *reintentarButton() const { return m_reintentar; }
    GuiaLogisticaSection *logisticaSection() const { return m_seccion; }

private:
    GuiaTransportistaEmisionSheetState &m_estado;
    QProgressBar *m_barra;
    QWidget *m_errorBlock;
    QLabel *m_error;
    QPushButton *m_reintentar;
    GuiaLogisticaSection *m_seccion = nullptr;
    bool m_hidratadaVista = false;
};

// "Indicadores SUNAT": subcontracting with the subcontractor and the payer, and transshipment.
class GuiaTransportistaIndicadoresSection : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaTransportistaIndicadoresSection(GuiaTransportistaEmisionSheetState &estado, QWidget *parent = nullptr);

    void sync();
    QCheckBox *subcontratadoSwitch() const { return m_subSwitch; }
    QCheckBox *transbordoSwitch() const { return m_transbordo; }
    QWidget *subcontratoBlock() const { return m_subBlock; }
    GuiaGrtNumeroFields *subcontratadorFields() const { return m_sub; }
    QComboBox *pagadorBox() const { return m_pagador; }
    GuiaGrtNumeroFields *pagadorFields() const { return m_pagadorFields; }

private:
    GuiaTransportistaEmisionSheetState &m_estado;
    QCheckBox *m_subSwitch;
    QWidget *m_subBlock;
    GuiaGrtNumeroFields *m_sub;
    QComboBox *m_pagador;
    GuiaGrtNumeroFields *m_pagadorFields;
    QCheckBox *m_transbordo;
};

// "Observaciones": free text, three lines, no limit.
class GuiaTransportistaObservacionesSection : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaTransportistaObservacionesSection(GuiaTransportistaEmisionSheetState &estado,
                                                   QWidget *parent = nullptr);

    void sync();
    QPlainTextEdit *observacionField() const { return m_texto; }

private:
    GuiaTransportistaEmisionSheetState &m_estado;
    QPlainTextEdit *m_texto;
};
