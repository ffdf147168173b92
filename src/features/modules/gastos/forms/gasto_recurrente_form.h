#pragma once

#include "features/general/form_state.h"
#include "features/modules/economicos/models/economico.h"
#include "features/modules/gastos/forms/concepto_monto_campos.h"
#include "features/modules/gastos/models/gasto_recurrente_item.h"
#include "features/modules/servicios/models/servicio.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The stage of the recurring-expenses sheet of one service.
enum class GastoRecurrenteEtapa {
    cargando,   // the first load (or a retry) has not ended
    errorCarga, // both loads failed: nothing may be saved or confirmed
    nuevo,      // no assignment yet: a group is chosen first
    registrado, // an assignment exists: editable
    confirmado, // frozen: read-only
};

// What a save would send, or why it may not.
struct GastoRecurrenteGuardado
{
    std::optional<QString> error;
    QList<GastoRecurrenteItem> items;
};

// The recurring-expenses sheet apart from its widgets: the loaded
// assignment, the switched-on concepts in the order they were switched on,
// their amounts, one amount text per concept drawn, and every rule on what
// is offered, listed, summed and saved.
class GastoRecurrenteForm
{
public:
    static inline const QString sinClasificador = QStringLiteral("— Sin clasificador");

    explicit GastoRecurrenteForm(Servicio abierto);

    // ---- load ----
    GastoRecurrenteEtapa etapa() const;
    bool cargando() const { return m_busy.loading(); }
    const FormBusy &busy() const { return m_busy; }
    // The save and the confirmation, the sheet's two writes.
    bool guardando() const { return m_busy.saving(); }
    bool confirmando() const { return m_busy.working(); }
    void setGuardando(bool on) { m_busy.setSaving(on); }
    void setConfirmando(bool on) { m_busy.setWorking(on); }
    const std::optional<QString> &errorCarga() const { return m_errorCarga; }
    // The combined load: the service read again and its saved items.
    void aplicarCarga(const Servicio &recargado, const QList<GastoRecurrenteAsignado> &items);
    // The items-only load after the combined one failed.
    void aplicarCargaItems(const QList<GastoRecurrenteAsignado> &items);
    // Both loads failed: the error stage, nothing applied.
    void fallarCarga(const QString &error);
    // A retry after a failure: loading again.
    void reintentarCarga();

    // ---- catalogue ----
    // The whole catalogue; ready once a load ended and none is running.
    void setCatalogo(const QList<Economico> &catalogo, bool cargandoAhora, int cargasTerminadas);
    bool catalogoCargando() const { return m_catalogoCargando; }
    bool catalogoListo() const { return !m_catalogoCargando && m_cargasCatalogo > 0; }
    const QList<Economico> &catalogo() const { return m_catalogo; }

    // ---- service ----
    const Servicio &servicio() const { return m_cargado ? *m_cargado : m_abierto; }
    bool soloLectura() const { return servicio().gastosRecurrentesConfirmado(); }
    bool tieneAsignacion() const { return m_tieneAsignacion; }
    bool usarClasificadorDropdown() const { return !soloLectura() && !m_tieneAsignacion; }
    QString moneda() const;
    QString monedaPrefix() const;

    // ---- concepts and classifiers ----
    static QString clasificadorDe(const Economico &economico);
    QList<Economico> recurrentes() const;
    QStringList clasificadoresParaSheet() const;
    QStringList clasificadoresVisibles() const;
    std::optional<QString> clasificadorFiltroEfectivo(const QStringList &visibles) const;
    static QList<Economico> recurrentesBajoClasificador(const QList<Economico> &conceptos,
                                                        const std::optional<QString> &clasificador,
                                                        bool vacioSinClasificador);
    QList<Economico> conceptosPanel() const;
    const std::optional<QString> &clasificadorSel() const { return m_clasificadorSel; }
    // A new group for a new assignment: concepts of other groups are switched
    // off, their amounts and fields dropped.
    void alCambiarClasificador(const std::optional<QString> &clasificador);
    // A segment of the confirmed look: only the choice moves.
    void elegirSegmento(const QString &clasificador) { m_clasificadorSel = clasificador; }
    // The one group to choose by itself after the frame, when there is one.
    std::optional<QString> clasificadorAutomatico() const;

    // ---- selection ----
    const QList<qint64> &seleccionados() const { return m_seleccionados; }
    bool seleccionado(qint64 id) const { return m_seleccionados.contains(id); }
    void activar(const Economico &economico, bool on);
    void toggleGrupo(const QList<Economico> &conceptos, bool on);
    bool grupoTodosSeleccionados(const QList<Economico> &conceptos) const;
    bool pasoPorDefectoPendiente() const;
    void aplicarSeleccionPorDefecto();

    // ---- amount fields ----
    // The field's text, made on first use from the effective amount.
    QString textoCampo(const Economico &economico);
    bool tieneCampo(qint64 id) const { return m_importes.campos.contains(id); }
    void setFoco(std::optional<qint64> id) { m_importes.foco = id; }
    // Before a row is drawn: what its unfocused field must show.
    void prepararCampoParaFila(const Economico &economico);
    // Typed text; stored as an amount only while the concept is selected.
    void onMontoFieldChanged(const Economico &economico, const QString &texto);
    void aplicarMontosDesdeCampos();
    static std::optional<Decimal> parseMontoTexto(const QString &texto);
    static QString textoDeMonto(Decimal monto);
    std::optional<Decimal> montoGuardado(qint64 id) const;

    // ---- sums ----
    Decimal montoEfectivo(const Economico &economico) const;
    QList<std::pair<QString, Decimal>> montosPorClasificador() const;
    Decimal totalAsignado() const;

    // ---- the company's SPOT detraction, read-only ----
    bool esModoDetraccionEmpresa() const;
    Decimal montoDetraccionEmpresaVisible() const { return servicio().montoDetraccionEmpresaEfectivo(); }
    bool mostrarFilaGastoDetraccionEmpresa() const;
    bool detraccionEmpresaRegistradaEnPagos() const;
    bool mostrarNotaDetraccionAutomatica() const;
    std::optional<Economico> economicoDetraccionGasto() const;
    int cantidadConceptosAsignados() const;

    // ---- footer and save ----
    bool mostrarConfirmar() const;
    bool puedeGuardar() const;
    // The checks in order and the items; copies the fields into the amounts.
    GastoRecurrenteGuardado prepararGuardado();

private:
    const Economico *buscar(qint64 id) const;
    void registrarAsignacion(qint64 id, std::optional<Decimal> monto);
    void aplicarItems(const QList<GastoRecurrenteAsignado> &items);
    void quitar(qint64 id);
    void syncCampo(qint64 id) { m_importes.syncCampo(id); }
    bool excluidoAsignacionManual(const Economico &economico) const;

    Servicio m_abierto;
    std::optional<Servicio> m_cargado;
    FormBusy m_busy{FormStage::loading};
    std::optional<QString> m_errorCarga;
    bool m_tieneAsignacion = false;
    bool m_seleccionPorDefectoAplicada = false;

    QList<Economico> m_catalogo;
    bool m_catalogoCargando = false;
    int m_cargasCatalogo = 0;

    std::optional<QString> m_clasificadorSel;
    QList<qint64> m_seleccionados;
    ConceptoMontoCampos m_importes;
    QSet<qint64> m_asignadosPrevios;
};
