/*
 * Holds the state of a yearly budget sheet: the chosen concepts, their months and amounts, the
 * year, and the catalogue on offer. A change of year runs from cambiarAnio to iniciarCarga and
 * ends in aplicarCarga or fallarCarga, which ignore a load number other than the latest. Amounts
 * and field texts are left to ConceptoMontoCampos, which is told whether the concept is active.
 * prepararGuardado refuses until both the year and the catalogue have loaded, then turns fields,
 * amounts and months into the items to send.
 */
#include "features/modules/gastos/forms/gasto_admin_presupuesto_form.h"

#include "features/general/text_normalizers.h"
#include "features/modules/gastos/gastos_ambito.h"

#include <algorithm>

namespace {

QSet<int> todoElAnio()
{
    QSet<int> meses;
    for (int m = 1; m <= 12; ++m)
        meses.insert(m);
    return meses;
}

QList<int> ordenados(const QSet<int> &meses)
{
    QList<int> out(meses.begin(), meses.end());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

GastoAdminPresupuestoForm::GastoAdminPresupuestoForm(const QList<GastoAdminPresupuestoLinea> &iniciales, int anioInicial)
    : m_anio(anioInicial)
{
    // The starting lines fill the sheet but do not mark the year as loaded, so saving still waits
    // for a load. For a repeated concept the last line's amount and months win, in the place of
    // the first.
    for (const GastoAdminPresupuestoLinea &l : iniciales) {
        if (l.idEconomico <= 0)
            continue;
        if (!m_activos.contains(l.idEconomico))
            m_activos.append(l.idEconomico);
        m_importes.montos.insert(l.idEconomico, l.monto);
        m_meses.insert(l.idEconomico, QSet<int>(l.meses.begin(), l.meses.end()));
    }
}

int GastoAdminPresupuestoForm::iniciarCarga()
{
    m_busy.setLoading(true);
    // Raising the number makes earlier loads stale: once load 2 starts, a late answer to load 1 is
    // dropped.
    return ++m_carga;
}

bool GastoAdminPresupuestoForm::cambiarAnio(int anio)
{
    // The caller must follow a true result with iniciarCarga; until then an answer to the previous
    // year's load would still count as current.
    if (anio != m_anio) {
        m_anio = anio;
        m_anioCargado = false;
        return true;
    }
    // The same year again retries a load that failed.
    return !m_anioCargado && !m_busy.loading();
}

void GastoAdminPresupuestoForm::aplicarCarga(int carga, const QList<GastoAdminPresupuestoLinea> &lineas)
{
    if (carga != m_carga)
        return;
    aplicarLineas(lineas);
    m_busy.setLoading(false);
    m_anioCargado = true;
}

void GastoAdminPresupuestoForm::fallarCarga(int carga)
{
    // A late failure must not end the loading mark of a newer load.
    if (carga != m_carga)
        return;
    // The selection stays as it was; the year stays unsaved until it loads.
    m_busy.setLoading(false);
}

void GastoAdminPresupuestoForm::aplicarLineas(const QList<GastoAdminPresupuestoLinea> &lineas)
{
    // The selection is replaced, not merged, and months kept for concepts switched off go with it.
    m_activos.clear();
    m_importes.montos.clear();
    m_meses.clear();
    for (const GastoAdminPresupuestoLinea &l : lineas) {
        if (!m_activos.contains(l.idEconomico))
            m_activos.append(l.idEconomico);
        m_importes.montos.insert(l.idEconomico, l.monto);
        m_meses.insert(l.idEconomico, QSet<int>(l.meses.begin(), l.meses.end()));
    }
    // Every field drawn shows its concept's new amount, or nothing.
    for (auto it = m_importes.campos.begin(); it != m_importes.campos.end(); ++it)
        it.value() = ConceptoMontoCampos::textoDeMonto(m_importes.montos.value(it.key()));
}

void GastoAdminPresupuestoForm::setCatalogo(const QList<Economico> &catalogo, bool cargandoAhora)
{
    m_catalogoCargando = cargandoAhora;
    // The folded name is worked out once per concept rather than in each comparison, and the
    // stable sort keeps equal names in catalogue order.
    QList<std::pair<QString, Economico>> claves;
    for (const Economico &e : catalogo)
        if (e.esActivo && gastos_ambito::economicoRecurrenteGastoMatcheaAmbito(e))
            claves.append({TextNormalizers::foldKey(e.displayName()), e});
    std::stable_sort(claves.begin(), claves.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    m_ofrecidos.clear();
    for (const auto &c : claves)
        m_ofrecidos.append(c.second);
}

QString GastoAdminPresupuestoForm::clasificadorDe(const Economico &economico)
{
    const QString g = economico.grupo.value_or(QString()).trimmed();
    return g.isEmpty() ? sinClasificador : g;
}

QStringList GastoAdminPresupuestoForm::clasificadores() const
{
    QStringList out;
    for (const Economico &e : m_ofrecidos)
        if (const QString c = clasificadorDe(e); !out.contains(c))
            out.append(c);
    // Code-unit order, so "— Sin clasificador" follows every name that starts with a letter.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<QString> GastoAdminPresupuestoForm::clasificadorSel() const
{
    const QStringList todos = clasificadores();
    if (todos.isEmpty())
        return m_clasificadorSel;
    // The stored choice is not overwritten, so it comes back when a later catalogue offers it
    // again.
    if (!m_clasificadorSel || !todos.contains(*m_clasificadorSel))
        return todos.first();
    return m_clasificadorSel;
}

QList<Economico> GastoAdminPresupuestoForm::filtradosPorClasificador() const
{
    const std::optional<QString> sel = clasificadorSel();
    if (!sel || sel->isEmpty())
        return m_ofrecidos;
    QList<Economico> out;
    for (const Economico &e : m_ofrecidos)
        if (clasificadorDe(e) == *sel)
            out.append(e);
    return out;
}

std::optional<qint64> GastoAdminPresupuestoForm::primeraFilaActiva() const
{
    // Walks the concepts in the order shown, not the order they were switched on.
    for (const Economico &e : filtradosPorClasificador())
        if (activo(e.idEconomico))
            return e.idEconomico;
    return std::nullopt;
}

void GastoAdminPresupuestoForm::activar(const Economico &economico, bool on)
{
    const qint64 id = economico.idEconomico;
    if (!on) {
        m_activos.removeAll(id);
        m_importes.montos.remove(id);
        return;
    }
    if (!m_activos.contains(id))
        m_activos.append(id);
    m_importes.aplicarAlActivar(economico);
    // Switching on replaces any months picked before with all twelve, even for a concept already
    // active.
    m_meses.insert(id, todoElAnio());
}

QList<int> GastoAdminPresupuestoForm::mesesDe(qint64 id)
{
    if (!m_meses.contains(id))
        m_meses.insert(id, todoElAnio());
    return ordenados(m_meses.value(id));
}

bool GastoAdminPresupuestoForm::mesEditable(int mes, int anio, const QDate &hoy)
{
    // With hoy in May, months 5 to 12 of that year and the whole of later years may change; months
    // 1 to 4 and earlier years may not.
    if (anio != hoy.year())
        return anio > hoy.year();
    return mes >= hoy.month();
}

bool GastoAdminPresupuestoForm::toggleMes(qint64 id, int mes, const QDate &hoy)
{
    if (mes < 1 || mes > 12 || !mesEditable(mes, hoy))
        return false;
    // Called for its effect of filling in the twelve months. Without it m_meses[id] would start
    // empty, and a first click on March would add March alone instead of leaving the other eleven.
    mesesDe(id);
    QSet<int> &meses = m_meses[id];
    if (!meses.remove(mes))
        meses.insert(mes);
    return true;
}

QList<int> GastoAdminPresupuestoForm::aniosOfrecidos(const QDate &hoy)
{
    return {hoy.year() - 1, hoy.year(), hoy.year() + 1};
}

void GastoAdminPresupuestoForm::prepararCampoParaFila(const Economico &economico)
{
    m_importes.prepararCampoParaFila(economico, activo(economico.idEconomico));
}

void GastoAdminPresupuestoForm::onMontoFieldChanged(const Economico &economico, const QString &texto)
{
    m_importes.onMontoFieldChanged(economico.idEconomico, texto, activo(economico.idEconomico));
}

Decimal GastoAdminPresupuestoForm::montoEfectivo(const Economico &economico) const
{
    return m_importes.montoEfectivo(economico, activo(economico.idEconomico));
}

std::optional<Decimal> GastoAdminPresupuestoForm::montoGuardado(qint64 id) const
{
    // Tells a missing amount from a stored 0, which montos.value() alone would not.
    if (!m_importes.montos.contains(id))
        return std::nullopt;
    return m_importes.montos.value(id);
}

GastoAdminPresupuestoGuardado GastoAdminPresupuestoForm::prepararGuardado()
{
    GastoAdminPresupuestoGuardado g;
    g.anio = m_anio;
    if (m_catalogoCargando || m_busy.loading()) {
        g.error = QStringLiteral("Espera a que carguen los conceptos.");
        return g;
    }
    if (!m_anioCargado) {
        g.error = QStringLiteral("No se pudo cargar el presupuesto de %1; elige el año otra vez para reintentar.")
                      .arg(m_anio);
        return g;
    }
    // Must come before the loop, because montoEfectivo prefers the stored amount over the text. An
    // emptied field loses its stored amount here, so a programmed 50 is what gets sent.
    m_importes.aplicarMontosDesdeCampos(m_activos);
    // The pointers lead into m_ofrecidos, which nothing below changes.
    QHash<qint64, const Economico *> porId;
    for (const Economico &e : m_ofrecidos)
        porId.insert(e.idEconomico, &e);
    for (qint64 id : std::as_const(m_activos)) {
        // A concept no longer offered leaves the plan without a word.
        const Economico *e = porId.value(id);
        if (!e)
            continue;
        const Decimal monto = montoEfectivo(*e);
        if (!(monto > Decimal())) {
            g.error = QStringLiteral("«") + e->displayName()
                + QStringLiteral("» no tiene monto mayor a 0 en el maestro de Económicos; ajústalo allí o edítalo aquí.");
            // Items gathered so far are dropped, so an error never comes with part of a plan.
            g.items.clear();
            return g;
        }
        const QList<int> meses = mesesDe(id);
        if (meses.isEmpty()) {
            g.error = QStringLiteral("Selecciona al menos un mes vigente para «") + e->displayName() + QStringLiteral("».");
            g.items.clear();
            return g;
        }
        g.items.append({id, monto, meses});
    }
    return g;
}
