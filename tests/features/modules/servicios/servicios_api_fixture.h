#pragma once

// What the tests of the services client share: the table of endpoints, each
// checked against the one request it sends to the fake service.

#include "features/modules/servicios/api/servicios_api.h"
#include "register_test_support.h"
#include "task_runner.h"

#include <QTest>

#include <functional>
#include <vector>

namespace servicios_api_test {

using namespace std::chrono_literals;
using namespace test_support;

// An answer every JSON endpoint can read: a record, an empty list, ids.
inline const QByteArray kAnyAnswer = "{\"data\":{\"id_servicio\":7,\"id_organizacion\":1},\"items\":[],\"total\":0,"
                                     "\"id_servicio\":57,\"id_gasto\":3}";

using Call = std::function<QCoro::Task<void>(ServiciosApi &)>;

template<typename T>
QCoro::Task<void> ignoring(QCoro::Task<T> task)
{
    co_await std::move(task);
}

struct Endpoint
{
    const char *name;
    Call call;
    QByteArray method;
    QString path;
    QString query;
    QByteArray body;
};

inline ServiciosApi::Times shortTimes()
{
    ServiciosApi::Times t;
    t.tokenRetryWait = 5ms;
    return t;
}

// One row per endpoint, named after it, holding its index.
inline void addEndpointRows(const std::vector<Endpoint> &all)
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(all.size()); ++i)
        QTest::newRow(all[size_t(i)].name) << i;
}

// The endpoint's call sends exactly its method, path, query and (unless
// multipart) body.
inline void checkEndpoint(const Endpoint &e)
{
    FakeService fake;
    fake.on(e.method, e.path, FakeResponse::json(200, kAnyAnswer));
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());
    runTask(e.call(api));
    QCOMPARE(fake.requests().size(), 1);
    const FakeRequest r = fake.requests().first();
    QCOMPARE(r.method, e.method);
    QCOMPARE(r.path, e.path);
    QCOMPARE(r.query, e.query);
    if (!r.header("content-type").startsWith("multipart/"))
        QCOMPARE(r.body, e.body);
}

} // namespace servicios_api_test
