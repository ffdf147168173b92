/*
 * Holds the selection of report levels and fields while it is being edited, along with the rules
 * that keep it consistent. The selection is one list of strings mixing level keys such as "pagos"
 * with field keys that start with a level and a dot. Three families supply the level catalogue,
 * the normalising function and the links between levels. Turning something on also adds the levels
 * above it, and turning off the last field of a non-root level removes that level with its
 * dependents. Edits emit changed(), and resultado() gives the normalised outcome.
 */
#include "features/modules/reportes/forms/reportes_config_niveles_form.h"

#include "features/modules/reportes/domain/reportes_cuentas_config.h"
#include "features/modules/reportes/domain/reportes_eventuales_config.h"
#include "features/modules/reportes/domain/reportes_servicios_config.h"

using namespace reportes_seleccion;

// Falls back to the first level when none is marked as root, so niveles must not be empty.
const ReportesNivelConfig &ReportesConfigFamilia::raiz() const
{
    for (const ReportesNivelConfig &n : niveles)
        if (n.raiz)
            return n;
    return niveles.first();
}

// The pointer leads into niveles and must not outlive that list; an unknown key gives null.
const ReportesNivelConfig *ReportesConfigFamilia::nivel(const QString &clave) const
{
    for (const ReportesNivelConfig &n : niveles)
        if (n.clave == clave)
            return &n;
    return nullptr;
}

const ReportesConfigFamilia &ReportesConfigFamilia::servicios()
{
    static const ReportesConfigFamilia f = [] {
        ReportesConfigFamilia r;
        r.titulo = QStringLiteral("Configurar niveles");
        r.subtituloActivos = QStringLiteral("Jerarquía en tabla y descarga");
        r.niveles = ReportesServiciosConfig::niveles();
        r.normalizar = &ReportesServiciosConfig::normalizarSeleccion;
        // Lists every ancestor, not just the direct parent, because asegurarPadresDe makes a
        // single lookup and does not climb further.
        r.ancestros = {{QStringLiteral("comprobantes_compra"), {QStringLiteral("pagos"), QStringLiteral("gastos_recurrentes")}},
                       {QStringLiteral("pagos"), {QStringLiteral("gastos_recurrentes")}}};
        // Each list includes the level itself, since quitarConDependientes removes exactly what
        // the list names.
        r.dependientes = {{QStringLiteral("gastos_recurrentes"),
                           {QStringLiteral("gastos_recurrentes"), QStringLiteral("pagos"), QStringLiteral("comprobantes_compra")}},
                          {QStringLiteral("pagos"), {QStringLiteral("pagos"), QStringLiteral("comprobantes_compra")}}};
        return r;
    }();
    return f;
}

const ReportesConfigFamilia &ReportesConfigFamilia::eventuales()
{
    static const ReportesConfigFamilia f = [] {
        ReportesConfigFamilia r;
        r.titulo = QStringLiteral("Configurar niveles");
        r.subtituloActivos = QStringLiteral("Jerarquía en tabla y descarga");
        r.niveles = ReportesEventualesConfig::niveles();
        r.normalizar = &ReportesEventualesConfig::normalizarSeleccion;
        // Payments have no level above them in this family, so only vouchers need an ancestor.
        r.ancestros = {{QStringLiteral("comprobantes_compra"), {QStringLiteral("pagos")}}};
        r.dependientes = {{QStringLiteral("pagos"), {QStringLiteral("pagos"), QStringLiteral("comprobantes_compra")}}};
        return r;
    }();
    return f;
}

// Sets no ancestors or dependents, so its levels are switched on and off independently.
const ReportesConfigFamilia &ReportesConfigFamilia::cuentas()
{
    static const ReportesConfigFamilia f = [] {
        ReportesConfigFamilia r;
        r.titulo = QStringLiteral("Configurar columnas");
        r.subtituloActivos = QStringLiteral("Columnas en tabla y descarga");
        r.niveles = ReportesCuentasConfig::niveles();
        r.normalizar = &ReportesCuentasConfig::normalizarSeleccion;
        return r;
    }();
    return f;
}

ReportesConfigNivelesForm::ReportesConfigNivelesForm(const ReportesConfigFamilia &familia,
                                                     const QStringList &seleccionInicial, QObject *parent)
    : QObject(parent)
    , m_familia(familia)
    , m_seleccion(familia.normalizar(seleccionInicial))
{
}

// Normalised again because edits append to the end, leaving the list in click order.
QStringList ReportesConfigNivelesForm::resultado() const
{
    return m_familia.normalizar(m_seleccion);
}

bool ReportesConfigNivelesForm::campoActivo(const QString &campo) const
{
    return m_seleccion.contains(campo);
}

bool ReportesConfigNivelesForm::grupoActivo(const QString &nivel) const
{
    return nivelActivo(m_seleccion, nivel);
}

// Follows the catalogue's order, whatever the order of selection.
ReportesCampos ReportesConfigNivelesForm::camposSeleccionados(const ReportesNivelConfig &nivel) const
{
    ReportesCampos out;
    for (const auto &c : nivel.campos)
        if (campoActivo(c.first))
            out.append(c);
    return out;
}

ReportesCampos ReportesConfigNivelesForm::camposDisponibles(const ReportesNivelConfig &nivel) const
{
    ReportesCampos out;
    for (const auto &c : nivel.campos)
        if (!campoActivo(c.first))
            out.append(c);
    return out;
}

QList<const ReportesNivelConfig *> ReportesConfigNivelesForm::nivelesConSeccionActiva() const
{
    QList<const ReportesNivelConfig *> out;
    // The root is listed even with no fields selected; another level needs to be active and have
    // at least one selected field.
    for (const ReportesNivelConfig &n : m_familia.niveles)
        if (n.raiz || (grupoActivo(n.clave) && !camposSeleccionados(n).isEmpty()))
            out.append(&n);
    return out;
}

bool ReportesConfigNivelesForm::esRaiz(const QString &nivel) const
{
    return m_familia.raiz().clave == nivel;
}

void ReportesConfigNivelesForm::asegurarPadresDe(const QString &nivel)
{
    for (const QString &padre : m_familia.ancestros.value(nivel))
        agregarSiFalta(m_seleccion, padre);
}

void ReportesConfigNivelesForm::quitarConDependientes(const QString &nivel)
{
    // A level without an entry stands for itself alone. Removing "pagos" in the services family
    // also removes "comprobantes_compra" but leaves "gastos_recurrentes".
    const QStringList niveles = m_familia.dependientes.value(nivel, QStringList{nivel});
    for (const QString &n : niveles) {
        m_seleccion.removeAll(n);
        // The dot limits the match to this level's fields and spares any level whose key merely
        // begins the same way.
        const QString prefijo = n + QLatin1Char('.');
        m_seleccion.removeIf([&](const QString &e) { return e.startsWith(prefijo); });
    }
}

void ReportesConfigNivelesForm::activarCampo(const QString &campo, const QString &nivel)
{
    // An active field changes nothing, so no signal is sent.
    if (campoActivo(campo))
        return;
    m_seleccion.append(campo);
    asegurarPadresDe(nivel);
    agregarSiFalta(m_seleccion, nivel);
    emit changed();
}

void ReportesConfigNivelesForm::activarTodoNivel(const QString &nivel)
{
    const ReportesNivelConfig *n = m_familia.nivel(nivel);
    if (!n)
        return;
    if (!n->raiz)
        asegurarPadresDe(nivel);
    agregarSiFalta(m_seleccion, nivel);
    for (const auto &c : n->campos)
        agregarSiFalta(m_seleccion, c.first);
    emit changed();
}

void ReportesConfigNivelesForm::desactivarCampo(const QString &campo, const QString &nivel)
{
    m_seleccion.removeAll(campo);
    // A non-root level left without fields is removed with its dependents; the root keeps its key.
    if (!esRaiz(nivel) && !algunoEmpiezaCon(m_seleccion, nivel + QLatin1Char('.')))
        quitarConDependientes(nivel);
    emit changed();
}

void ReportesConfigNivelesForm::desactivarTodoNivel(const QString &nivel)
{
    // The root loses its fields but stays selected itself.
    if (esRaiz(nivel)) {
        const QString prefijo = nivel + QLatin1Char('.');
        m_seleccion.removeIf([&](const QString &e) { return e.startsWith(prefijo); });
    } else {
        quitarConDependientes(nivel);
    }
    emit changed();
}

// Removes this level's key and its own fields only; dependent levels are left as they are.
void ReportesConfigNivelesForm::quitarGrupo(const QString &nivel)
{
    m_seleccion.removeAll(nivel);
    const QString prefijo = nivel + QLatin1Char('.');
    m_seleccion.removeIf([&](const QString &e) { return e.startsWith(prefijo); });
    emit changed();
}
