#pragma once

#include "features/modules/facturacion/guias/forms/guia_remitente_emitir_state.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class GuiaDestinatarioSection;
class GuiaLineasBienesSection;
class GuiaRemitenteEmisionSection;
class GuiaRemitenteObservacionesSection;
class GuiaRemitenteRutaSection;
class GuiaRemitenteTrasladoSection;
class GuiaRemitenteTransporteSection;
class QLabel;
class QProgressBar;
class QPushButton;

// The shipper's guide form inside the guide issue shell: its state, the
// step the shell shows, and the issuing's results as the state tells them.
class GuiaRemitenteEmitirSheet : public QWidget
{
    Q_OBJECT
public:
    GuiaRemitenteEmitirSheet(GuiaRemitenteDependencias deps, GuiaCorreccionEntrada correccion, int step = 0,
                             QWidget *parent = nullptr);
    ~GuiaRemitenteEmitirSheet() override;

    GuiaRemitenteEmitirSheetState &estado() { return *m_estado; }
    const GuiaRemitenteEmitirSheetState &estado() const { return *m_estado; }

    std::optional<QString> validateWizardStep(int step) const { return m_estado->validateWizardStep(step); }
    QCoro::Task<void> submit();
    bool enviando() const { return m_estado->enviando(); }
    // A send whose outcome is unknown: the action stays closed.
    bool envioBloqueado() const { return m_estado->envioBloqueado(); }
    void setStep(int step);
    int step() const { return m_step; }

    // The last message the form showed, for the shell and tests.
    const QString &ultimoMensaje() const { return m_ultimoMensaje; }
    QLabel *avisoBloqueoView() const { return m_avisoBloqueo; }
    // "Comprobar de nuevo", shown while an outcome is unknown.
    QPushButton *comprobarView() const { return m_comprobar; }
    QLabel *errorCargaView() const { return m_errorCarga; }
    QProgressBar *cargaView() const { return m_barra; }
    QWidget *pasoView(int step) const { return m_pasos.value(step); }
    GuiaRemitenteEmisionSection *emisionSection() const { return m_emision; }
    GuiaRemitenteTrasladoSection *trasladoSection() const { return m_traslado; }
    GuiaDestinatarioSection *destinatarioSection() const { return m_destinatario; }
    GuiaRemitenteRutaSection *rutaSection() const { return m_ruta; }
    GuiaRemitenteTransporteSection *transporteSection() const { return m_transporte; }
    GuiaLineasBienesSection *lineasSection() const { return m_lineas; }
    GuiaRemitenteObservacionesSection *observacionesSection() const { return m_observaciones; }

signals:
    // Loading, sending or the lock changed: the shell reads them again.
    void cambioCargaOEnvio();
    // The guide was issued or corrected: the sheet closes with true.
    void terminada();

private:
    QCoro::Task<void> crear();
    void mostrar(const QString &texto, bool error);
    void refrescar();

    std::unique_ptr<GuiaRemitenteEmitirSheetState> m_estado;
    int m_step = 0;
    QString m_ultimoMensaje;
    QProgressBar *m_barra;
    QLabel *m_errorCarga;
    QLabel *m_avisoBloqueo;
    QPushButton *m_comprobar;
    QList<QWidget *> m_pasos;
    GuiaRemitenteEmisionSection *m_emision = nullptr;
    GuiaRemitenteTrasladoSection *m_traslado = nullptr;
    GuiaDestinatarioSection *m_destinatario = nullptr;
    GuiaRemitenteRutaSection *m_ruta = nullptr;
    GuiaRemitenteTransporteSection *m_transporte = nullptr;
    GuiaLineasBienesSection *m_lineas = nullptr;
    GuiaRemitenteObservacionesSection *m_observaciones = nullptr;
    QStringList m_catalogoMostrado;
    std::optional<QString> m_motivoMostrado;
    bool m_enviandoMostrado = false;
};
