/*
 * Holds the state of an expense form apart from any widget. The constructor takes the mode and the
 * typed inputs from an opened expense, while the catalogue and the units arrive later through
 * their setters. A concept is reached by narrowing generica, especifica and, where several remain,
 * grupo. Completeness and the data to save are computed from the current choices on each call, so
 * nothing needs refreshing after an input changes.
 */
#include "features/modules/gastos/forms/gasto_eventual_form.h"

#include "features/general/text_normalizers.h"
#include "features/modules/gastos/domain/gastos_fechas.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QString recortado(const std::optional<QString> &t)
{
    return t.value_or(QString()).trimmed();
}

// A blank value is kept as an empty string, so concepts lacking that level can still be chosen.
QStringList distintosOrdenados(QStringList valores)
{
    valores.removeDuplicates();
    std::sort(valores.begin(), valores.end());
    return valores;
}

} // namespace

GastoEventualForm::GastoEventualForm(GastosAmbitoModulo ambito, std::optional<GastoEventual> abierto, QDate hoy)
    : m_ambito(ambito)
    , m_abierto(std::move(abierto))
    , m_hoy(hoy)
    , m_fecha(hoy)
{
    // With nothing opened there is no concept to restore. Setting the flag here also keeps
    // asentarConcepto from dereferencing an empty m_abierto.
    if (!m_abierto) {
        m_conceptoAsentado = true;
        return;
    }
    const GastoEventual &g = *m_abierto;
    const QString estado = g.estadoClave();
    if (estado == QLatin1String("confirmado"))
        m_modo = GastoEventualModo::confirmado;
    else if (g.soloLectura())
        m_modo = GastoEventualModo::soloLectura;
    else
        m_modo = GastoEventualModo::borrador;
    // A stored date that does not read is no date, never today.
    m_fecha = gastos_fechas::parseYYYYMMDD(g.fechaGasto);
    // A stored amount of zero or less leaves the field empty.
    if (g.monto > Decimal())
        m_montoTexto = g.monto.toString(2);
    m_descripcion = normalizeDescripcion(g.descripcion);
    m_unidad = g.idEjecutora;
    // An expense without a concept counts as settled, because asentarConcepto reads idEconomico
    // without checking it.
    m_conceptoAsentado = !g.idEconomico.has_value();
}

void GastoEventualForm::setCatalogo(const QList<Economico> &catalogo, bool cargando)
{
    m_catalogo = catalogo;
    m_eventuales.clear();
    // The opened draft keeps its concept even when it was deactivated since.
    const qint64 propio = m_abierto ? m_abierto->idEconomico.value_or(0) : 0;
    // The scope check applies to the expense's own concept too; it is spared the active check
    // alone. A propio of 0 means there is none.
    for (const Economico &e : catalogo)
        if (gastos_ambito::economicoEventualGastoMatcheaAmbito(e, m_ambito)
            && (e.esActivo || (propio != 0 && e.idEconomico == propio)))
            m_eventuales.append(e);
    // Names that fold to the same key keep their catalogue order.
    std::stable_sort(m_eventuales.begin(), m_eventuales.end(), [](const Economico &a, const Economico &b) {
        return TextNormalizers::foldKey(a.displayName()) < TextNormalizers::foldKey(b.displayName());
    });
    asentarConcepto(cargando);
}

// Fills the choices from the opened expense's concept. Once the flag is set, later catalogue
// reloads return at once and leave the user's own choices alone.
void GastoEventualForm::asentarConcepto(bool cargando)
{
    if (m_conceptoAsentado || (cargando && m_catalogo.isEmpty()))
        return;
    const qint64 id = *m_abierto->idEconomico;
    const auto it = std::find_if(m_eventuales.cbegin(), m_eventuales.cend(),
                                 [id](const Economico &e) { return e.idEconomico == id; });
    if (it == m_eventuales.cend()) {
        // A load in progress may still bring it.
        m_conceptoAsentado = !cargando;
        return;
    }
    // Both levels must be set before grupos() is called, since candidatos() filters by them.
    m_generica = recortado(it->generica);
    m_especifica = recortado(it->especifica);
    const QStringList gs = grupos();
    // Among several groups the concept's own is restored unless it is blank, in which case the
    // user has to pick. A single group is taken as it is, even blank.
    if (gs.size() >= 2 && !recortado(it->grupo).isEmpty())
        m_grupo = recortado(it->grupo);
    else if (gs.size() == 1)
        m_grupo = gs.first();
    m_conceptoAsentado = true;
}

void GastoEventualForm::setEjecutoras(const QList<Ejecutora> &activas)
{
    m_ejecutoras = activas;
    std::stable_sort(m_ejecutoras.begin(), m_ejecutoras.end(), [](const Ejecutora &a, const Ejecutora &b) {
        return a.displayName().toLower() < b.displayName().toLower();
    });
}

QStringList GastoEventualForm::genericas() const
{
    QStringList out;
    for (const Economico &e : m_eventuales)
        out << recortado(e.generica);
    return distintosOrdenados(out);
}

QStringList GastoEventualForm::especificas() const
{
    if (!m_generica)
        return {};
    QStringList out;
    for (const Economico &e : m_eventuales)
        if (recortado(e.generica) == *m_generica)
            out << recortado(e.especifica);
    return distintosOrdenados(out);
}

// The catalogue side is trimmed before comparing, so the choices must be the trimmed texts that
// the lists offer.
QList<Economico> GastoEventualForm::candidatos() const
{
    QList<Economico> out;
    if (!m_generica || !m_especifica)
        return out;
    for (const Economico &e : m_eventuales)
        if (recortado(e.generica) == *m_generica && recortado(e.especifica) == *m_especifica)
            out.append(e);
    return out;
}

QStringList GastoEventualForm::grupos() const
{
    QStringList out;
    for (const Economico &e : candidatos())
        out << recortado(e.grupo);
    return distintosOrdenados(out);
}

void GastoEventualForm::elegirUnidad(std::optional<qint64> idEjecutora)
{
    m_unidad = idEjecutora;
}

// The lower levels belong to the previous generica, so they are dropped, even if the same one is
// picked again.
void GastoEventualForm::elegirGenerica(const QString &generica)
{
    m_generica = generica;
    m_especifica.reset();
    m_grupo.reset();
}

void GastoEventualForm::elegirEspecifica(const QString &especifica)
{
    m_especifica = especifica;
    m_grupo.reset();
    // A lone group is picked for the user; with two or more, grupo stays unset until elegirGrupo.
    const QStringList gs = grupos();
    if (gs.size() == 1)
        m_grupo = gs.first();
}

void GastoEventualForm::elegirGrupo(const QString &grupo)
{
    m_grupo = grupo;
}

void GastoEventualForm::setFecha(QDate fecha)
{
    m_fecha = fecha;
}

// A single candidate wins whatever m_grupo holds. With several, the group decides, and if two
// share it the first in name order is returned.
std::optional<Economico> GastoEventualForm::conceptoElegido() const
{
    const QList<Economico> c = candidatos();
    if (c.isEmpty())
        return std::nullopt;
    if (c.size() == 1)
        return c.first();
    if (!m_grupo)
        return std::nullopt;
    for (const Economico &e : c)
        if (recortado(e.grupo) == *m_grupo)
            return e;
    return std::nullopt;
}

// The administrative scope needs no unit.
bool GastoEventualForm::paso1Completo() const
{
    return esAdmin() || m_unidad.has_value();
}

bool GastoEventualForm::paso2Completo() const
{
    return paso1Completo() && conceptoElegido().has_value();
}

std::optional<Decimal> GastoEventualForm::monto() const
{
    const std::optional<Decimal> m = parseMonto(m_montoTexto.trimmed());
    if (!m || *m <= Decimal())
        return std::nullopt;
    return m;
}

// Runs of white space, line breaks included, become one space: "  pago   de luz " gives "pago de
// luz".
QString GastoEventualForm::normalizeDescripcion(const QString &texto)
{
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    return texto.trimmed().replace(blancos, QStringLiteral(" "));
}

std::optional<GastoEventualEntrada> GastoEventualForm::entrada() const
{
    const std::optional<Economico> concepto = conceptoElegido();
    const std::optional<Decimal> m = monto();
    if (!concepto || !m || !paso1Completo())
        return std::nullopt;
    GastoEventualEntrada e;
    const QString descripcion = normalizeDescripcion(m_descripcion);
    // A blank description stays unset in the entry instead of being sent as white space.
    if (!descripcion.isEmpty())
        e.descripcion = descripcion;
    if (m_fecha)
        e.fechaGasto = gastos_fechas::fmtDate(*m_fecha);
    else if (m_modo == GastoEventualModo::nuevo)
        e.fechaGasto = gastos_fechas::fmtDate(m_hoy);
    e.idEconomico = concepto->idEconomico;
    // In the administrative scope the unit is left out, even if the opened expense had one.
    if (!esAdmin())
        e.idEjecutora = m_unidad;
    e.monto = *m;
    return e;
}

// The date is compared as text, so both sides need the same format. The description is not
// compared: drafts that differ in it alone both match.
bool GastoEventualForm::esElGuardado(const GastoEventual &fila, const GastoEventualEntrada &enviado)
{
    return fila.estadoClave() == QLatin1String("borrador") && fila.idEconomico == enviado.idEconomico
        && fila.idEjecutora == enviado.idEjecutora && fila.fechaGasto.trimmed() == enviado.fechaGasto
        && fila.monto == enviado.monto;
}
