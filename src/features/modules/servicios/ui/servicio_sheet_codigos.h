#pragma once

#include "features/modules/servicios/models/servicio.h"

#include <QList>
#include <QString>

#include <optional>

class ServiciosController;

// Dossier codes. A service is filed as "EXP-…": a pending code while no guide
// number is known, then "EXP-" and the guide number without its series. The
// service stores the code and other modules read it, so these forms are fixed.
// Two guides of different series with the same number give the same code; the
// service resolves such clashes.
namespace ServicioSheetCodigo {

// The text after the first "-" when that dash is not the last character
// ("EG07-00012" and "EG07 - 00012" give "00012"), else the trimmed number.
QString numeroGuiaSinSerie(const QString &numeroGuia);
// "EXP-" and the number without series; empty when that is empty.
QString codigoFromGuia(const QString &numeroGuia);
// The shipper's guide number, else the carrier's, trimmed; none when both are blank.
std::optional<QString> getNumeroGuiaFromServicio(const Servicio &servicio);

// One more than the highest n of the codes "EXP-PENDIENTE n" among `servicios`
// (every service, active or not); 1 when none matches.
int nextPendienteCodigo(const QList<Servicio> &servicios);
// Over every service the controller holds.
int nextPendienteCodigo(const ServiciosController &controller);
// "EXP-PEND-" and the application clock's milliseconds since the epoch.
QString codigoUniquePendiente();
// The code from the service's guide number, else "EXP-PENDIENTE n".
QString buildCodigo(const ServiciosController &controller, const std::optional<Servicio> &servicio);
// Trimmed text beginning with the word "EXP-PENDIENTE", any letter case.
// "EXP-PEND-…" is not pending in this sense.
bool isPendienteCodigo(const QString &codigo);

// The code field's text once the sheet has opened. `existente`: the sheet
// edits a stored service; `servicio` is the service the screen opened it with.
QString initCodigo(const ServiciosController &controller, const QString &codigoCampo, bool existente,
                   const std::optional<Servicio> &servicio);

// The code the title shows: the snapshot's code when it has one, else the
// field's; empty for pending codes; a code that still carries a series
// ("EXP-EG07-00012") is shown without it.
QString expedienteTituloSheet(const std::optional<Servicio> &snapshot, const QString &codigoCampo);
// "Nuevo Servicio", or "Editar Servicio · <code>" ("Editar Servicio" without a code).
QString servicioSheetTitle(bool existente, const QString &expedienteTitulo);

// A stage mode as the sheet shows and stores it: "manual", empty and unknown
// modes read as "virtual", "sustituida_por_grr" as "grr_sustituta".
QString normModoForUi(const QString &modo);

} // namespace ServicioSheetCodigo
