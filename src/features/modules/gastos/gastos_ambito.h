#pragma once

#include "features/modules/economicos/models/economico.h"
#include "features/modules/gastos/models/gasto_eventual.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The two expense modules: operating ("oper_gastos") and administrative
// ("fina_gastos_admin") expenses.
enum class GastosAmbitoModulo { operativo, administrativo };

QString gastosModuleId(GastosAmbitoModulo ambito);

// The catalogue looked up by id, the first concept of each id winning, so
// a rule over thousands of rows does not walk the catalogue per row.
class EconomicosPorId
{
public:
    explicit EconomicosPorId(const QList<Economico> &catalogo);
    const Economico *find(std::optional<qint64> idEconomico) const;

private:
    QHash<qint64, const Economico *> m_porId;
};

// Which concepts are expenses of which scope. Texts are trimmed; "lower
// case" is plain lower-casing, accents are never folded.
namespace gastos_ambito {

// Frequency containing "eventual", no transaction or one containing
// "gasto", and the scope's area. Active or not is the caller's test.
bool economicoEventualGastoMatcheaAmbito(const Economico &economico, GastosAmbitoModulo ambito);
// Frequency exactly "recurrente", an expense transaction, administrative area.
bool economicoRecurrenteGastoMatcheaAmbito(const Economico &economico);
// The first concept of the list with that id; none without an id.
std::optional<Economico> economicoDeGasto(std::optional<qint64> idEconomico, const QList<Economico> &catalogo);
// An expense whose concept is not in the catalogue is operating.
bool gastoEventualMatcheaAmbitoModulo(const GastoEventual &gasto, const QList<Economico> &catalogo,
                                      GastosAmbitoModulo ambito);
bool gastoEventualMatcheaAmbitoModulo(const GastoEventual &gasto, const EconomicosPorId &catalogo,
                                      GastosAmbitoModulo ambito);
// The frequency capitalised ("Eventual"); "—" when blank.
QString labelFrecuenciaEconomico(const Economico &economico);
// The SPOT detraction on freight transport: group, generic and specific are
// compared exactly, letter case included.
bool esEconomicoDetraccionSpotGasto(const Economico &economico);
bool esIdEconomicoDetraccionSpotGasto(std::optional<qint64> idEconomico, const QList<Economico> &catalogo);

} // namespace gastos_ambito
