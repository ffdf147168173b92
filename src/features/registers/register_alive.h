#pragma once

#include "core/async/alive_guard.h"

// What the register kit asks after every co_await before it touches a member:
// is the object that started the coroutine still alive? Every coroutine of the
// kit makes one of these before its first co_await:
//
//     const RegisterAlive alive(this);
//     ... co_await ...;
//     if (!alive)
//         co_return;
//
// This is the one place that says what "alive" means for the kit: the
// project's guard (the object exists; for a client, its login's scope was
// not aborted).
using RegisterAlive = AliveGuard;
