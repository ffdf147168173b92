#pragma once

#include <QString>

// The three stages that prove a service.
enum class ServicioEtapa { remitente, transportista, ticket };

// A stage's state as the service stores it. States travel as free texts; the
// known ones are read trimmed and lower-cased, any other text is kept as it
// came so that showing or sending it back loses nothing.
class ServicioEtapaEstado
{
public:
    enum Valor : quint8 { pendiente, completo, observado, noAplica, enProceso, incompleto, error, otro };

    // A known state with its own text; `otro` made this way has a blank text.
    ServicioEtapaEstado(Valor valor = pendiente);
    // "en proceso" and "en_proceso" are the same state. A blank text is `otro`:
    // it is no "pendiente" to the rules that read it.
    static ServicioEtapaEstado desdeWire(const QString &texto);

    Valor valor() const { return m_valor; }
    // The text to send: the state's own for a known one, the text as read for `otro`.
    QString wire() const;
    // The text as read, trimmed and lower-cased.
    QString normalizado() const { return m_texto.trimmed().toLower(); }
    // The text as read (a known state made from its value: its own text).
    const QString &texto() const { return m_texto; }
    bool vacio() const { return m_texto.trimmed().isEmpty(); }

    // This state, whatever its text (`otro`: any unknown one).
    bool operator==(Valor valor) const { return m_valor == valor; }
    // The same state to send.
    bool operator==(const ServicioEtapaEstado &other) const
    {
        return m_valor == other.m_valor && wire() == other.wire();
    }

private:
    Valor m_valor = pendiente;
    QString m_texto;
};

// Whether this client may move the stage from one state to the other: the
// carrier's stage closes as "completo" (a guide issued, an observation
// skipped) or as "no_aplica" (the shipper's guide replaces it) from any state
// but those two; the shipper's stage becomes "completo" only from a pending
// one (its virtual guide generated); a stage returns to "pendiente" only from
// "pendiente" or a blank state (a new choice of flow on a stage with nothing
// registered). Nothing else is written by this client.
bool servicioEtapaPuedePasar(ServicioEtapa etapa, const ServicioEtapaEstado &desde, const ServicioEtapaEstado &hacia);
