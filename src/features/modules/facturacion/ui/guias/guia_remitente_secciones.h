#pragma once

#include "features/modules/facturacion/base/domain/facturacion_catalogo_opcion.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_logistica_manual_section.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

class ConductoresController;
class EjecutorasController;
class FacturacionCatalogoSelector;
class GuiaLogisticaSection;
class GuiaRemitenteEmitirSheetState;
class GuiaRutaPuntoField;
class KorvanLabeledField;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class RegisterLookupButton;
class ServicioFlowChoiceSegmentedButton;
class TimerSource;
class UbigeosApi;
class VehiculosController;
struct GuiaCatalogoOpcion;

// The shipper-guide form's sections. Each is built once, bound to the form
// state it is given, and laid out again from it by `sync`; it holds no value
// of its own and builds no body. Every input is off while the guide is sent.

// The motive as the selector offers it: the code and " — " before a name
// that has none of its own.
FacturacionCatalogoOpcion guiaEtiquetaMotivo(const GuiaCatalogoOpcion &motivo);
// The picker's range around a date: 1 January of the year before to
// 1 January of the second year after.
std::pair<QDate, QDate> guiaRangoPickerFecha(const QDate &fecha);

// A tappable date box drawn as an input: the label, the date and a calendar icon.
class GuiaFechaField : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaFechaField(const QString &label, QWidget *parent = nullptr);

    void setFecha(const QDate &fecha);
    // While sending or loading the box does not react.
    void setInteractivo(bool interactivo);
    QLineEdit *lineEdit() const { return m_edit; }

signals:
    void tocado();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    bool m_interactivo = true;
};

// "Emisión": the series and the three dates.
class GuiaRemitenteEmisionSection : public QWidget
{
    Q_OBJECT
public:
    enum class Fecha { emision, traslado, entrega };

    explicit GuiaRemitenteEmisionSection(GuiaRemitenteEmitirSheetState &estado, QWidget *parent = nullptr);

    void sync();
    // The system picker on the date being edited; a picked date is stored after the frame.
    QCoro::Task<void> pickFecha(Fecha fecha);

    QComboBox *serieBox() const { return m_serie; }
    QLabel *sinSeriesLabel() const { return m_sinSeries; }
    GuiaFechaField *fechaField(Fecha fecha) const;
    QWidget *entregaBlock() const { return m_entregaBlock; }

private:
    GuiaRemitenteEmitirSheetState &m_estado;
    QString m_serieKey;
    QComboBox *m_serie;
    QLabel *m_sinSeries;
    QWidget *m_sinSeriesBlock = nullptr;
    GuiaFechaField *m_emision;
    GuiaFechaField *m_traslado;
    GuiaFechaField *m_entrega;
    QWidget *m_entregaBlock;
};

// "Traslado": motive, transport mode, the three indicators, weight and packages.
class GuiaRemitenteTrasladoSection : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaRemitenteTrasladoSection(GuiaRemitenteEmitirSheetState &estado, QWidget *parent = nullptr);

    void sync();

    FacturacionCatalogoSelector *motivoSelector() const { return m_motivo; }
    ServicioFlowChoiceSegmentedButton *modoButtons() const { return m_modo; }
    QCheckBox *transbordoSwitch() const { return m_transbordo; }
    QCheckBox *m1lSwitch() const { return m_m1l; }
    QCheckBox *retornoSwitch() const { return m_retorno; }
    QLabel *m1lNota() const { return m_m1lNota; }
    QLineEdit *pesoField() const { return m_peso; }
    QComboBox *unidadBox() const { return m_unidad; }
    QLineEdit *bultosField() const { return m_bultos; }
    QLabel *nota04() const { return m_nota04; }

private:
    GuiaRemitenteEmitirSheetState &m_estado;
    FacturacionCatalogoSelector *m_motivo;
    ServicioFlowChoiceSegmentedButton *m_modo;
    QCheckBox *m_transbordo;
    QCheckBox *m_m1l;
    QCheckBox *m_retorno;
    QLabel *m_m1lNota;
    QWidget *m_m1lNotaBlock = nullptr;
    QLineEdit *m_peso;
    QComboBox *m_unidad;
    QLineEdit *m_bultos;
    QLabel *m_nota04;
    QWidget *m_nota04Block = nullptr;
};

// "Observaciones": the SUNAT observation, up to 500 characters.
class GuiaRemitenteObservacionesSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxCaracteres = 500;

    explicit GuiaRemitenteObservacionesSection(GuiaRemitenteEmitirSheetState &estado, QWidget *parent = nullptr);

    void sync();
    QPlainTextEdit *observacionField() const { return m_texto; }

private:
    GuiaRemitenteEmitirSheetState &m_estado;
    QPlainTextEdit *m_texto;
};

// "Ruta": departure and arrival, with the company's establishments for
// motives "04" (both points) and "02" (the arrival). A point's field is made
// anew when what it depends on (its establishment inputs) changes.
class GuiaRemitenteRutaSection : public QWidget
{
    Q_OBJECT
public:
    GuiaRemitenteRutaSection(GuiaRemitenteEmitirSheetState &estado, UbigeosApi &ubigeos, QWidget *parent = nullptr);

    void sync();

    GuiaRutaPuntoField *partidaField() const;
    GuiaRutaPuntoField *llegadaField() const;
    QLabel *aviso04() const { return m_aviso04; }
    QLabel *nota02() const { return m_nota02; }
    QLabel *nota04() const { return m_nota04; }

private:
    GuiaRutaPuntoField *crearPunto(bool partida);
    void syncControladores();

    GuiaRemitenteEmitirSheetState &m_estado;
    UbigeosApi &m_ubigeos;
    bool m_sincronizando = false;
    QVBoxLayout *m_column;
    QLabel *m_aviso04;
    QLabel *m_nota02;
    QLabel *m_nota04;
    // The points' texts, mirrored with the form state both ways.
    QLineEdit *m_partidaDireccion;
    QLineEdit *m_llegadaDireccion;
    QLineEdit *m_partidaRuc;
    QLineEdit *m_partidaCodLocal;
    QLineEdit *m_llegadaRuc;
    QLineEdit *m_llegadaCodLocal;
    QString m_partidaKey;
    QString m_llegadaKey;
    QPointer<GuiaRutaPuntoField> m_partida;
    QPointer<GuiaRutaPuntoField> m_llegada;
};

// What the transport section works with besides the form state.
struct GuiaRemitenteTransporteRegistros
{
    EjecutorasController *ejecutoras = nullptr;
    VehiculosController *vehiculos = nullptr;
    ConductoresController *conductores = nullptr;
    GuiaTransportistaManualLookups manuales;
    TimerSource *timers = nullptr;
};

// The transport section in its three forms: the M1/L note; the hired carrier
// company with its typed vehicle and driver; or the own fleet.
class GuiaRemitenteTransporteSection : public QWidget
{
    Q_OBJECT
public:
    GuiaRemitenteTransporteSection(GuiaRemitenteEmitirSheetState &estado, GuiaRemitenteTransporteRegistros registros,
                                   QWidget *parent = nullptr);

    void sync();

    QWidget *m1lBlock() const { return m_m1lBlock; }
    QWidget *publicoBlock() const { return m_publicoBlock; }
    QWidget *privadoBlock() const { return m_privadoBlock; }
    QLineEdit *tipoDocField() const { return m_tipoDoc; }
    QLineEdit *rucField() const { return m_ruc; }
    KorvanLabeledField *rucWrap() const { return m_rucWrap; }
    QLabel *rucContador() const { return m_contador; }
    RegisterLookupButton *rucLookup() const { return m_lookup; }
    QLineEdit *razonField() const { return m_razon; }
    QLineEdit *mtcField() const { return m_mtc; }
    QLabel *notaOpcional() const { return m_notaOpcional; }
    GuiaTransportistaLogisticaManualSection *manualSection() const { return m_manual; }
    GuiaLogisticaSection *logisticaSection() const { return m_logistica; }

private:
    void consultar();

    GuiaRemitenteEmitirSheetState &m_estado;
    QWidget *m_m1lBlock;
    QWidget *m_publicoBlock;
    QWidget *m_privadoBlock;
    QLineEdit *m_tipoDoc;
    QLineEdit *m_ruc;
    KorvanLabeledField *m_rucWrap;
    QLabel *m_contador;
    RegisterLookupButton *m_lookup;
    QLineEdit *m_razon;
    QLineEdit *m_mtc;
    QLabel *m_notaOpcional;
    GuiaTransportistaLogisticaManualSection *m_manual = nullptr;
    GuiaLogisticaSection *m_logistica = nullptr;
    bool m_publicoVisto = false;
    bool m_privadoVisto = false;
    bool m_cargaVista = false;
};
