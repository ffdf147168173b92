#pragma once

#include "core/api/api_client.h"

#include <QString>

#include <chrono>
#include <memory>

// Asks a token provider again while it gives nothing: up to `attempts` asks,
// `interval` apart, each answer trimmed. When every ask came back empty the
// call fails with AppException(missingMessage) and sends nothing. A wait
// stops with CancelledException once the client went (a logout) or the
// caller's deadline passed meanwhile.
class TokenWait
{
public:
    TokenWait(int attempts, std::chrono::milliseconds interval, QString missingMessage);

    // The provider to hand the client.
    TokenProvider wrap(TokenProvider get) const;
    // Once the client exists: its lifetime ends the waits.
    void bindClient(const Lifetime &lifetime) const;

    int attempts() const;
    std::chrono::milliseconds interval() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
