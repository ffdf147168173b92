/*
 * Turns form values into the API's JSON bytes and passes them, with the time limit, to the shared
 * repository base.
 */
#pragma once

#include "features/modules/ejecutoras/api/ejecutoras_api.h"
#include "features/registers/register_repository.h"

// The executing units' calls, each under 25 s (every page of the list on its own).
class EjecutorasRepository : public RegisterRecordRepository<Ejecutora, EjecutorasApi>
{
public:
    static constexpr std::chrono::milliseconds ejecutorasTimeout{25000};

    explicit EjecutorasRepository(std::unique_ptr<EjecutorasApi> api, std::chrono::milliseconds timeout = ejecutorasTimeout)
        : RegisterRecordRepository(std::move(api), timeout)
    {
    }

    // The input goes out as given, without the controller's upper-casing. The bytes are built
    // before the task is returned, so the input need not outlive this call.
    QCoro::Task<Ejecutora> create(const EjecutoraInput &input)
    {
        return createBody(EjecutorasApi::ejecutoraBody(input, false));
    }
    QCoro::Task<Ejecutora> update(qint64 id, const EjecutoraInput &input)
    {
        return updateBody(id, EjecutorasApi::ejecutoraBody(input, true));
    }
};
