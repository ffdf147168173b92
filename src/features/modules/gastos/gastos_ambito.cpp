/*
 * Decides which catalogue concepts and which one-off expenses belong to the operating or the
 * administrative module. The rules read a concept's optional texts through two small normalisers,
 * so an absent field and a blank one count alike. The scope split rests on one area test: whatever
 * is not administrative is operating, a blank area included. An expense is judged through its
 * concept, found by walking the list or through the prebuilt index; both take the first concept
 * with the id, so both give the same answer.
 */
#include "features/modules/gastos/gastos_ambito.h"

namespace {

QString campoAmbito(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

QString campoAmbitoMinusculas(const std::optional<QString> &text)
{
    return campoAmbito(text).toLower();
}

bool transaccionDeGasto(const Economico &e)
{
    const QString t = campoAmbitoMinusculas(e.transaccion);
    // A concept with no transaction passes as an expense; otherwise "Gastos varios" passes and
    // "ingreso" does not.
    return t.isEmpty() || t.contains(QLatin1String("gasto"));
}

bool esAreaAdministrativa(const Economico &e)
{
    return e.ambito.trimmed().toLower() == QLatin1String("administrativo");
}

bool areaDelAmbito(const Economico &e, GastosAmbitoModulo ambito)
{
    return ambito == GastosAmbitoModulo::administrativo ? esAreaAdministrativa(e) : !esAreaAdministrativa(e);
}

bool conceptoEnAmbito(const Economico *e, GastosAmbitoModulo ambito)
{
    // Reached both without an id and with an id the catalogue lacks. The answer is true for one
    // module and false for the other, so such an expense shows up in exactly one of them.
    if (!e)
        return ambito == GastosAmbitoModulo::operativo;
    return areaDelAmbito(*e, ambito);
}

} // namespace

QString gastosModuleId(GastosAmbitoModulo ambito)
{
    return ambito == GastosAmbitoModulo::administrativo ? QStringLiteral("fina_gastos_admin")
                                                        : QStringLiteral("oper_gastos");
}

// Holds pointers into the caller's list, not copies: the list must outlive the index and stay
// unmodified while it is used.
EconomicosPorId::EconomicosPorId(const QList<Economico> &catalogo)
{
    m_porId.reserve(catalogo.size());
    for (const Economico &e : catalogo)
        if (!m_porId.contains(e.idEconomico))
            m_porId.insert(e.idEconomico, &e);
}

const Economico *EconomicosPorId::find(std::optional<qint64> idEconomico) const
{
    return idEconomico ? m_porId.value(*idEconomico, nullptr) : nullptr;
}

namespace gastos_ambito {

bool economicoEventualGastoMatcheaAmbito(const Economico &economico, GastosAmbitoModulo ambito)
{
    // A containing match, so "Gasto eventual" qualifies too, whereas the recurring rule below
    // wants the whole word and nothing else.
    if (!campoAmbitoMinusculas(economico.frecuencia).contains(QLatin1String("eventual")))
        return false;
    return transaccionDeGasto(economico) && areaDelAmbito(economico, ambito);
}

bool economicoRecurrenteGastoMatcheaAmbito(const Economico &economico)
{
    return campoAmbitoMinusculas(economico.frecuencia) == QLatin1String("recurrente") && transaccionDeGasto(economico)
        && esAreaAdministrativa(economico);
}

std::optional<Economico> economicoDeGasto(std::optional<qint64> idEconomico, const QList<Economico> &catalogo)
{
    if (!idEconomico)
        return std::nullopt;
    for (const Economico &e : catalogo)
        if (e.idEconomico == *idEconomico)
            return e;
    return std::nullopt;
}

bool gastoEventualMatcheaAmbitoModulo(const GastoEventual &gasto, const QList<Economico> &catalogo,
                                      GastosAmbitoModulo ambito)
{
    const std::optional<Economico> e = economicoDeGasto(gasto.idEconomico, catalogo);
    return conceptoEnAmbito(e ? &*e : nullptr, ambito);
}

bool gastoEventualMatcheaAmbitoModulo(const GastoEventual &gasto, const EconomicosPorId &catalogo,
                                      GastosAmbitoModulo ambito)
{
    return conceptoEnAmbito(catalogo.find(gasto.idEconomico), ambito);
}

QString labelFrecuenciaEconomico(const Economico &economico)
{
    const QString f = campoAmbito(economico.frecuencia);
    if (f.isEmpty())
        return QStringLiteral("—");
    // "EVENTUAL" and "eventual" both become "Eventual".
    return f.left(1).toUpper() + f.mid(1).toLower();
}

// The area must be "operativo" itself; a blank one, operating for the module split, fails here.
// For the same reason no concept passes both this test and the administrative recurring one.
bool esEconomicoDetraccionSpotGasto(const Economico &economico)
{
    return transaccionDeGasto(economico)
        && campoAmbitoMinusculas(economico.frecuencia) == QLatin1String("recurrente")
        && economico.ambito.trimmed().toLower() == QLatin1String("operativo")
        && campoAmbito(economico.grupo) == QLatin1String("Impuestos")
        && campoAmbito(economico.generica) == QLatin1String("Detracciones")
        && campoAmbito(economico.especifica) == QLatin1String("Transporte de carga");
}

bool esIdEconomicoDetraccionSpotGasto(std::optional<qint64> idEconomico, const QList<Economico> &catalogo)
{
    const std::optional<Economico> e = economicoDeGasto(idEconomico, catalogo);
    return e && esEconomicoDetraccionSpotGasto(*e);
}

} // namespace gastos_ambito
