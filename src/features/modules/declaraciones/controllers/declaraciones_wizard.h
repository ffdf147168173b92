#pragma once

#include "features/modules/declaraciones/controllers/sire_presentacion_controller.h"
#include "features/modules/declaraciones/domain/declaracion_resumen.h"
#include "features/modules/sire/domain/fv621_flujo_reglas.h"

#include <QDate>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ContabilidadRepository;
class FinanzasPeriodoStore;

// The state of the monthly declaration wizard for one tax period, without
// widgets: the period's form-621 summary and due date, the five steps and
// how far the user may go, the "Omitir" switch, the boxes reviewed in SOL
// and the on-screen confirmation (nothing is sent or stored for it). The
// SIRE steps are its SirePresentacionController's.
class DeclaracionesWizard : public QObject
{
    Q_OBJECT
public:
    static inline const QString kScope = QStringLiteral("stag_declaraciones");

    DeclaracionesWizard(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos,
                        SirePresentacionPlazos plazos = {}, QObject *parent = nullptr);
    ~DeclaracionesWizard() override;

    // Reads the module's month once.
    void iniciar();
    // A "YYYY-MM" text; false (nothing changed) unless it reads.
    bool aplicarPeriodo(const QString &mes);
    // The picker's "Aplicar": applied, kept for the module, loaded again.
    void elegirPeriodo(const QString &mes);
    QCoro::Task<void> cargar();

    int anio() const { return m_anio; }
    int mes() const { return m_mes; }
    const QString &periodo() const { return m_periodo; }
    QString periodoLabel() const;
    bool cargando() const { return m_cargando; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QDate> &fechaLimite() const { return m_fechaLimite; }
    const std::optional<QJsonObject> &fv621() const { return m_fv621; }
    bool presentado() const { return m_presentado; }
    bool omitirConciliacion() const { return m_omitir; }
    bool registradoSol() const { return m_flujo.registradoEnSol; }
    int pasoActual() const { return m_flujo.pasoActual; }

    // Created on first use with the current period; lives with the wizard.
    SirePresentacionController &sire();
    bool tieneSire() const { return bool(m_sire); }

    // The rule inputs from the SIRE controller and the screen's flags.
    Fv621Flujo flujo() const;
    QList<Fv621Paso> pasos() const { return flujo().pasos(); }
    int pasoMaximo() const { return flujo().pasoMaximo(); }
    bool puedeContinuarPaso() const { return flujo().puedeContinuarPaso(); }
    int paginasDeslizables() const { return flujo().paginasDeslizables(); }
    void irAPaso(int destino);
    void alCambiarPagina(int pagina);
    void setOmitirConciliacion(bool omitir);
    // "Confirmar" of the confirmation dialog: on this screen only.
    void confirmarPresentacion();

    QJsonObject resumenIgvView() const;
    QJsonArray casillas() const;
    CifrasDeclaracion cifras() const;
    TonoVencimiento tonoFechaLimite() const;
    // The panel's data: none before the summary; else the summary with the view's boxes and IGV.
    std::optional<QJsonObject> datosPanel() const;
    // The guide's data in the accounting mode.
    QJsonObject datosGuia() const;

signals:
    void changed();

private:
    void seguirSire();
    void irAlPasoPendiente();

    ContabilidadRepository &m_repo;
    QPointer<FinanzasPeriodoStore> m_periodos;
    SirePresentacionPlazos m_plazos;
    std::unique_ptr<SirePresentacionController> m_sire;
    bool m_iniciado = false;
    int m_anio;
    int m_mes;
    QString m_periodo;
    bool m_cargando = true;
    std::optional<QString> m_error;
    std::optional<QDate> m_fechaLimite;
    std::optional<QJsonObject> m_fv621;
    bool m_presentado = false;
    bool m_omitir = false;
    bool m_omitirTocado = false;
    // The current step and the boxes reviewed; the other facts come fresh.
    Fv621Flujo m_flujo;
    quint64 m_cargas = 0;
};
