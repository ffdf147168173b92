#pragma once

#include "features/modules/facturacion/guias/forms/guia_transportista_emision_state.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GuiaTransportistaPasosView;
class QLabel;
class QProgressBar;
class QPushButton;

// The carrier's guide form inside the guide issue shell: its state and the
// step the shell shows, drawn by its steps' view.
class GuiaTransportistaEmisionSheet : public QWidget
{
    Q_OBJECT
public:
    GuiaTransportistaEmisionSheet(GuiaTransportistaDependencias deps, QJsonObject datosExtraccion,
                                  GuiaCorreccionEntrada correccion = {}, GuiaTransportistaOpciones opciones = {},
                                  int step = 0, QWidget *parent = nullptr);
    ~GuiaTransportistaEmisionSheet() override;

    GuiaTransportistaEmisionSheetState &estado() { return *m_estado; }
    const GuiaTransportistaEmisionSheetState &estado() const { return *m_estado; }

    int wizardStepCount() const { return m_estado->wizardStepCount(); }
    std::optional<QString> validateWizardStep(int step) { return m_estado->validateWizardStep(step); }
    bool modoGrrSustituta() const { return m_estado->modoGrrSustituta(); }
    bool enviando() const { return m_estado->enviando(); }
    // A send whose outcome nobody knows: the shell keeps its action closed.
    bool envioBloqueado() const { return m_estado->envioBloqueado(); }
    // The shell's action; never fails (problems go to the toasts).
    QCoro::Task<void> submit() { return m_estado->submit(); }
    // The last toast the form showed, for the shell and tests.
    const QString &ultimoMensaje() const { return m_ultimoMensaje; }
    void setStep(int step);
    int step() const { return m_step; }

    QProgressBar *cargaView() const;
    QLabel *errorCargaView() const;
    // Why the action is closed, or what a press still completes for a guide already issued.
    QLabel *avisoEnvioView() const { return m_avisoEnvio; }
    // "Comprobar de nuevo", shown while an outcome is unknown.
    QPushButton *comprobarView() const { return m_comprobar; }
    // What shows for a step: the mode's one page, else the wizard's step.
    QWidget *pasoView(int step) const;
    GuiaTransportistaPasosView *pasosView() const { return m_vista; }

signals:
    // Loading, sending or the mode changed: the shell reads them again.
    void cambioCargaOEnvio();
    // The guide was issued or corrected, or the substitution confirmed: the sheet closes with true.
    void terminada();

private:
    void refrescar();

    std::unique_ptr<GuiaTransportistaEmisionSheetState> m_estado;
    int m_step = 0;
    QLabel *m_avisoEnvio;
    QPushButton *m_comprobar;
    GuiaTransportistaPasosView *m_vista;
    QString m_ultimoMensaje;
};

// Opens the guide issue shell on the carrier's guide of a trip, its type
// fixed; the result is true when a guide was issued or the shipper's guide
// confirmed in its place.
ModuleSheet<bool> *showGuiaTransportistaEmisionSheet(QWidget *context, const FacturacionSheetScopeBag &bag,
                                                     QJsonObject datos, bool emisionRapida = false,
                                                     bool forzarEmisionGrt = false,
                                                     std::function<void(std::optional<bool>)> done = {});
// The sheet's title: "Guía transportista · " and the trip's file code, if any.
QString tituloGuiaTransportista(const QJsonObject &datos);
