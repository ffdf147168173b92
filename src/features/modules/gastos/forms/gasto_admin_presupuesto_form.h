#pragma once

#include "features/general/form_state.h"
#include "features/modules/economicos/models/economico.h"
#include "features/modules/gastos/forms/concepto_monto_campos.h"
#include "features/modules/gastos/models/gasto_admin_presupuesto_linea.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What a save would send, or the first reason it may not.
struct GastoAdminPresupuestoGuardado
{
    std::optional<QString> error;
    int anio = 0;
    QList<GastoAdminPresupuestoItem> items;
};

// The yearly budget sheet apart from its widgets: the concepts switched in
// (in the order they were), their amounts and months, the year and its load,
// the offered concepts and classifiers, and the save's checks and items.
// A year that failed to load cannot be saved until it loads, so one year's
// plan never overwrites another's.
class GastoAdminPresupuestoForm
{
public:
    static inline const QString sinClasificador = QStringLiteral("— Sin clasificador");

    GastoAdminPresupuestoForm(const QList<GastoAdminPresupuestoLinea> &iniciales, int anioInicial);

    // ---- year and load ----
    int anio() const { return m_anio; }
    bool cargando() const { return m_busy.loading(); }
    const FormBusy &busy() const { return m_busy; }
    bool guardando() const { return m_busy.saving(); }
    void setGuardando(bool on) { m_busy.setSaving(on); }
    // Whether the year shown was read from the service.
    bool anioCargado() const { return m_anioCargado; }
    // A load of the year starts; its number tells its answer apart from older ones.
    int iniciarCarga();
    // A year chosen: true when it must load (another year, or the same one after a failed load).
    bool cambiarAnio(int anio);
    // The answer of load `carga`; an older one changes nothing.
    void aplicarCarga(int carga, const QList<GastoAdminPresupuestoLinea> &lineas);
    void fallarCarga(int carga);

    // ---- catalogue and classifiers ----
    void setCatalogo(const QList<Economico> &catalogo, bool cargandoAhora);
    bool catalogoCargando() const { return m_catalogoCargando; }
    // Active administrative recurring expense concepts, by folded display name.
    const QList<Economico> &catalogo() const { return m_ofrecidos; }
    static QString clasificadorDe(const Economico &economico);
    QStringList clasificadores() const;
    // The classifier shown: the chosen one while offered, else the first.
    std::optional<QString> clasificadorSel() const;
    void elegirClasificador(const QString &clasificador) { m_clasificadorSel = clasificador; }
    QList<Economico> filtradosPorClasificador() const;
    // The first shown concept that is switched in: it carries the year's drop-down.
    std::optional<qint64> primeraFilaActiva() const;

    // ---- selection and months ----
    const QList<qint64> &activos() const { return m_activos; }
    bool activo(qint64 id) const { return m_activos.contains(id); }
    // On: the field's amount or the programmed one, all twelve months. Off: its amount goes, its months stay.
    void activar(const Economico &economico, bool on);
    // All twelve the first time a concept is asked for.
    QList<int> mesesDe(qint64 id);
    // Whether month `mes` of the year shown may still change on `hoy`.
    static bool mesEditable(int mes, int anio, const QDate &hoy);
    bool mesEditable(int mes, const QDate &hoy) const { return mesEditable(mes, m_anio, hoy); }
    // Adds or removes an editable month; false when it may not change.
    bool toggleMes(qint64 id, int mes, const QDate &hoy);
    static QList<int> aniosOfrecidos(const QDate &hoy);

    // ---- amount fields ----
    QString textoCampo(const Economico &economico) { return m_importes.textoCampo(economico, activo(economico.idEconomico)); }
    void prepararCampoParaFila(const Economico &economico);
    void onMontoFieldChanged(const Economico &economico, const QString &texto);
    void setFoco(std::optional<qint64> id) { m_importes.foco = id; }
    Decimal montoEfectivo(const Economico &economico) const;
    std::optional<Decimal> montoGuardado(qint64 id) const;

    // ---- save ----
    bool puedeGuardar() const { return !m_busy.loading() && m_anioCargado && !m_catalogoCargando; }
    // The checks in order and the items; copies the fields into the amounts.
    GastoAdminPresupuestoGuardado prepararGuardado();

private:
    void aplicarLineas(const QList<GastoAdminPresupuestoLinea> &lineas);

    int m_anio;
    FormBusy m_busy{FormStage::loading};
    bool m_anioCargado = false;
    int m_carga = 0;
    QList<qint64> m_activos;
    QHash<qint64, QSet<int>> m_meses;
    ConceptoMontoCampos m_importes;
    std::optional<QString> m_clasificadorSel;
    QList<Economico> m_ofrecidos;
    bool m_catalogoCargando = false;
};
