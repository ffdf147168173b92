#pragma once

#include "core/time/clock.h"

#include <qcoro/qcorotask.h>

#include <optional>

class EmpresaRepository;

// The company's e-invoicing environment as the issuing screens last read it:
// the answer and the time it was read, reused for 300 s. One per login (the
// company repository holds it); the company screen forgets it after a change
// of environment and after saving the technical credentials.
class ModoProduccionCache
{
public:
    static constexpr qint64 vigenciaMs = 300 * 1000;

    // No clock: the program's clock at every reading.
    explicit ModoProduccionCache(const Clock *clock = nullptr) : m_clock(clock) {}

    // The answer while it is younger than 300 s.
    std::optional<bool> vigente() const;
    // The last answer, however old.
    std::optional<bool> ultimo() const { return m_valor; }
    void recordar(bool modoProduccion);
    void olvidar();

private:
    const Clock &clock() const { return m_clock ? *m_clock : appClock(); }

    const Clock *m_clock;
    std::optional<bool> m_valor;
    std::optional<qint64> m_leidoMs;
};

// Whether the company issues in production: the kept answer while it is
// fresh, else `modo_produccion` of the link credentials (only true counts).
// A failed read gives the last answer, or true when there is none, so an
// unknown environment is never taken for the test one.
QCoro::Task<bool> facturacionEsModoProduccion(EmpresaRepository &repository);
