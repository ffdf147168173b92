/*
 * Keeps the typed text of each amount field in step with the amount stored for its concept. Typing
 * reaches the text at once and the amount only for an active concept; drawing goes the other way,
 * from amount to text, except in the focused field. montoEfectivo treats an amount of 0 or less as
 * none and falls back to the programmed one.
 */
#include "features/modules/gastos/forms/concepto_monto_campos.h"

#include "core/formatting/decimal.h"

std::optional<Decimal> ConceptoMontoCampos::parseMontoTexto(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return parseMonto(t);
}

QString ConceptoMontoCampos::textoDeMonto(Decimal monto)
{
    return monto > Decimal() ? monto.toString(2) : QString();
}

Decimal ConceptoMontoCampos::programadoDe(const Economico &economico)
{
    return economico.montoProgramado ? Decimal::fromDouble(*economico.montoProgramado) : Decimal();
}

Decimal ConceptoMontoCampos::montoEfectivo(const Economico &economico, bool activo) const
{
    const qint64 id = economico.idEconomico;
    // value() gives 0 for a missing id, so no entry and an entry of 0 are treated alike. With
    // nothing stored, "25.5" typed and 40 programmed, an active concept yields 25.5 and an
    // inactive one 40.
    if (montos.value(id) > Decimal())
        return montos.value(id);
    if (activo && campos.contains(id)) {
        const std::optional<Decimal> typed = parseMontoTexto(campos.value(id));
        if (typed && *typed > Decimal())
            return *typed;
    }
    return programadoDe(economico);
}

QString ConceptoMontoCampos::textoCampo(const Economico &economico, bool activo)
{
    const qint64 id = economico.idEconomico;
    if (!campos.contains(id))
        campos.insert(id, textoDeMonto(montoEfectivo(economico, activo)));
    return campos.value(id);
}

void ConceptoMontoCampos::prepararCampoParaFila(const Economico &economico, bool activo)
{
    const qint64 id = economico.idEconomico;
    // Creates the text if the field is new, since syncCampo skips a concept without one.
    textoCampo(economico, activo);
    if (foco == id)
        return;
    // syncCampo would blank this field, because no amount is stored for it.
    if (!activo && !montos.contains(id)) {
        campos.insert(id, textoDeMonto(programadoDe(economico)));
        return;
    }
    syncCampo(id);
}

void ConceptoMontoCampos::syncCampo(qint64 id)
{
    // A focused field keeps what is being typed.
    if (!campos.contains(id) || foco == id)
        return;
    campos.insert(id, textoDeMonto(montos.value(id)));
}

void ConceptoMontoCampos::onMontoFieldChanged(qint64 id, const QString &texto, bool activo)
{
    // The text is kept even for an inactive concept, so aplicarAlActivar can read it later.
    campos.insert(id, texto);
    if (!activo)
        return;
    const std::optional<Decimal> monto = parseMontoTexto(texto);
    if (monto && *monto > Decimal())
        montos.insert(id, *monto);
    else
        montos.remove(id);
}

void ConceptoMontoCampos::aplicarAlActivar(const Economico &economico)
{
    const qint64 id = economico.idEconomico;
    if (campos.contains(id)) {
        const std::optional<Decimal> typed = parseMontoTexto(campos.value(id));
        if (typed && *typed > Decimal()) {
            montos.insert(id, *typed);
            return;
        }
    }
    if (!montos.contains(id) && programadoDe(economico) > Decimal())
        montos.insert(id, programadoDe(economico));
    syncCampo(id);
}

void ConceptoMontoCampos::aplicarMontosDesdeCampos(const QList<qint64> &activos)
{
    for (qint64 id : activos) {
        // A concept whose field was never drawn keeps its stored amount.
        if (!campos.contains(id))
            continue;
        const std::optional<Decimal> monto = parseMontoTexto(campos.value(id));
        if (monto && *monto > Decimal())
            montos.insert(id, *monto);
        else
            montos.remove(id);
    }
}

void ConceptoMontoCampos::quitarCampo(qint64 id)
{
    // The stored amount stays; textoCampo makes the text anew when next asked.
    campos.remove(id);
    if (foco == id)
        foco.reset();
}
