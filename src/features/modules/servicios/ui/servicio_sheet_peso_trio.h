#pragma once

#include "features/modules/servicios/domain/servicios_unidad_peso.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

class QJsonObject;
class ServicioTextController;

// The three weights of a ticket: net ("Peso neto", the ticket weight), gross
// and tare, kept consistent (net = gross − tare) while the user types. Every
// value is rounded to 3 decimals, in the ticket's unit.
enum class PesoTrioSource { peso, bruto, tara };

// "_PesoTrioSource.peso", "_PesoTrioSource.bruto", "_PesoTrioSource.tara".
QString pesoTrioSourceText(PesoTrioSource source);

namespace servicio_peso {

// "," or "." as decimal separator; empty or not a decimal number: none.
std::optional<double> parsePesoKgField(const QString &text);
// At most 3 decimals with "."; a whole number without point; negative,
// NaN and infinities give "".
QString formatPesoKgStr(double value);
// Non-blank `peso_ticket`, `peso_bruto_kg` and `peso_tara_kg`.
bool ticketExtraTienePesoOcrCompleto(const QJsonObject &extra);
// An extracted weight (a `_kg` key of the extraction, or a raw entry or exit
// weight) as text in the form's unit: in a tonnes form a value of 100 or more
// is kilograms and is converted, a smaller one is taken as tonnes already.
QString ticketOcrKgForForm(const QJsonValue &raw, const QString &unidad);

} // namespace servicio_peso

// Derives the third weight from the two the user typed. It remembers which
// field it wrote last and keeps deriving that one, so two typed values stay
// as typed; typing into the derived field makes it a typed one.
class ServicioPesoTrio
{
public:
    ServicioPesoTrio(ServicioTextController &peso, ServicioTextController &bruto, ServicioTextController &tara);

    bool sincronizando() const { return m_sincronizando; }
    // The field the trio derived last.
    std::optional<PesoTrioSource> fuente() const { return m_fuente; }
    void resetFuente() { m_fuente.reset(); }

    // After the user edited `source` (or, without one, after code filled the
    // fields). `notify` runs first and again when a field was derived.
    // True when a field was written.
    bool onFieldChanged(const std::function<void()> &notify, std::optional<PesoTrioSource> source);
    // Applies the first rule of the source's list whose values are there.
    bool sync(std::optional<PesoTrioSource> source);
    // Writes a derived value unless it is negative or the field already says it.
    bool setIfChanged(PesoTrioSource field, double value);

private:
    ServicioTextController &controllerOf(PesoTrioSource field) const;

    ServicioTextController &m_peso;
    ServicioTextController &m_bruto;
    ServicioTextController &m_tara;
    bool m_sincronizando = false;
    std::optional<PesoTrioSource> m_fuente;
};

namespace servicio_peso {
// A typed decimal number ("12,5" or "12.5"), unrounded; none when it is not one.
std::optional<double> parseDecimalPlano(const QString &text);
} // namespace servicio_peso
