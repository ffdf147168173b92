#pragma once

#include "features/modules/conductores/models/conductor.h"
#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/servicios/domain/servicios_guia_extraida.h"
#include "features/modules/servicios/models/guia_extracted.h"
#include "features/modules/vehiculos/models/vehiculo.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the sheet does with an extracted guide that needs no sheet: the flat
// map of extracted values the confirmation panel and the summaries read, and
// the matching of the guide's driver and plates with the company's records.
// Callers pass the registers' whole active lists, never a screen's search.
namespace ServicioSheetAutofill {

// The first item that is not blank, trimmed.
std::optional<QString> primerStringNoVacio(const QList<std::optional<QString>> &items);
// The first value under `keys` whose text is not blank, trimmed.
std::optional<QString> pickExtraCampo(const QJsonObject &map, const QStringList &keys);

// By plate as a 6-character plate, else as a code without blanks in upper case.
std::optional<Vehiculo> findVehiculoByPlaca(const QList<Vehiculo> &vehiculos, const std::optional<QString> &placa);
// By the DNI's digits.
std::optional<Conductor> findConductorByDni(const QList<Conductor> &conductores, const std::optional<QString> &dni);

// The executing units that fit the guide's driver and plates, in the order of
// `ejecutoras` (possibly none).
QList<Ejecutora> ejecutorasMatchingGuia(const QList<Conductor> &conductores, const QList<Ejecutora> &ejecutoras,
                                        const QJsonObject &extra, const GuiaExtracted &guia,
                                        const QList<Vehiculo> &vehiculos);

// The client whose rates a proposal needs: `suggested_id_cliente`, else
// `idClienteSheet`, else the first rate of `fletes` that names a client.
std::optional<qint64> idClienteParaFletesPropuesta(const QJsonObject &propuesta, std::optional<qint64> idClienteSheet);

} // namespace ServicioSheetAutofill
