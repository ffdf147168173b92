#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class GuiaGrrSustitutaPanel;
class GuiaGrtPendientesChipList;
class GuiaLineasBienesSection;
class GuiaParteFields;
class GuiaTransportistaDocRelSection;
class GuiaTransportistaEmisionSection;
class GuiaTransportistaEmisionSheetState;
class GuiaTransportistaIndicadoresSection;
class GuiaTransportistaLogisticaBlock;
class GuiaTransportistaObservacionesSection;
class GuiaTransportistaRutaSection;
class GuiaTransportistaTrasladoSection;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// What the carrier-guide form draws for the shell's step, by mode: the
// shipper's-guide substitute panel, the quick-issue preview under the case
// banner, or the wizard's sections (with the fields a carrier's guide still
// lacks above them). A step's sections are made the first time it shows and
// laid out again from the state on every change; the panel, the preview and
// the chips are made anew only when what they show changed.
class GuiaTransportistaPasosView : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaTransportistaPasosView(GuiaTransportistaEmisionSheetState &estado, QWidget *parent = nullptr);

    // The substitute panel's confirmation: the form's.
    void setOnConfirmarSustituta(std::function<void()> confirmar) { m_confirmar = std::move(confirmar); }
    void setStep(int step);
    void sync();

    // The page shown for a step: the mode's one page, else the wizard's step.
    QWidget *paginaPaso(int step) const;
    QProgressBar *cargaBar() const { return m_barra; }
    QLabel *errorCargaLabel() const { return m_errorCarga; }
    GuiaGrtPendientesChipList *chips() const { return m_chips; }
    GuiaGrrSustitutaPanel *panelSustituta() const { return m_panel; }
    QWidget *vistaRapida() const { return m_rapida; }

    GuiaTransportistaEmisionSection *emisionSection() const { return m_emision; }
    GuiaTransportistaDocRelSection *docRelSection() const { return m_docRel; }
    GuiaParteFields *remitenteFields() const { return m_remitente; }
    GuiaParteFields *destinatarioFields() const { return m_destinatario; }
    GuiaTransportistaTrasladoSection *trasladoSection() const { return m_traslado; }
    GuiaTransportistaRutaSection *rutaSection() const { return m_ruta; }
    GuiaTransportistaLogisticaBlock *logisticaBlock() const { return m_logistica; }
    GuiaLineasBienesSection *lineasSection() const { return m_lineas; }
    GuiaTransportistaIndicadoresSection *indicadoresSection() const { return m_indicadores; }
    GuiaTransportistaObservacionesSection *observacionesSection() const { return m_observaciones; }

private:
    enum class Modo { sustituta, rapida, asistente };
    Modo modo() const;
    void construirPaso(int step);
    void syncSustituta();
    void syncRapida();
    void syncCabecera();
    void syncSecciones();
    bool conChips() const;

    GuiaTransportistaEmisionSheetState &m_estado;
    std::function<void()> m_confirmar;
    int m_step = 0;
    QVBoxLayout *m_columna;
    QWidget *m_cabecera;
    QVBoxLayout *m_cabeceraCol;
    GuiaGrtPendientesChipList *m_chips = nullptr;
    std::optional<QStringList> m_chipsCampos;
    QProgressBar *m_barra;
    QLabel *m_errorCarga;
    QWidget *m_sustitutaHost;
    GuiaGrrSustitutaPanel *m_panel = nullptr;
    QString m_panelKey;
    QWidget *m_rapidaHost;
    QWidget *m_rapida = nullptr;
    QString m_rapidaKey;
    QList<QWidget *> m_pasos;

    GuiaTransportistaEmisionSection *m_emision = nullptr;
    GuiaTransportistaDocRelSection *m_docRel = nullptr;
    QWidget *m_docRelBlock = nullptr;
    GuiaParteFields *m_remitente = nullptr;
    GuiaParteFields *m_destinatario = nullptr;
    bool m_enviandoVisto = false;
    GuiaTransportistaTrasladoSection *m_traslado = nullptr;
    GuiaTransportistaRutaSection *m_ruta = nullptr;
    GuiaTransportistaLogisticaBlock *m_logistica = nullptr;
    GuiaLineasBienesSection *m_lineas = nullptr;
    GuiaTransportistaIndicadoresSection *m_indicadores = nullptr;
    GuiaTransportistaObservacionesSection *m_observaciones = nullptr;
};
