/*
 * Checks that a CountedSlot runs a fixed number of tasks at once and queues the rest in order of
 * arrival. tarea builds a factory whose task records its start and then waits on fin, so the test
 * decides when a run ends, while startWatched exposes the outcome. Setting fin resumes the task
 * and passes its place on before the next statement, so no event loop is needed between steps.
 */
#include "core/async/abort_scope.h"
#include "core/async/async_result.h"
#include "core/async/counted_slot.h"
#include "manual_task.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

namespace tst_counted_slot {

using namespace test_support;

namespace {

// A task that waits for the test to finish it, and says which scope it started in.
struct Tarea
{
    AsyncResult<int> fin;
    bool empezada = false;
    std::shared_ptr<AbortScope> scope;
};

// The body runs when the slot calls the function, so empezada tells whether the slot has let the
// task in.
std::function<QCoro::Task<int>()> tarea(const std::shared_ptr<Tarea> &t)
{
    return [t]() -> QCoro::Task<int> {
        t->empezada = true;
        t->scope = AbortScope::current();
        const int v = co_await t->fin;
        co_return v;
    };
}

} // namespace

class TstCountedSlot : public QObject
{
    Q_OBJECT
private slots:
    void enOrdenDeLlegadaYLiberadoAlFallar()
    {
        CountedSlot slot(2);
        QList<std::shared_ptr<Tarea>> ts;
        QList<std::shared_ptr<Watched<int>>> ws;
        for (int i = 0; i < 4; ++i) {
            ts << std::make_shared<Tarea>();
            // With two places, tasks 0 and 1 start at once and tasks 2 and 3 stay in line.
            ws << startWatched(slot.run<int>(tarea(ts.last())));
        }
        QCOMPARE(slot.active(), 2);
        QCOMPARE(slot.waiting(), 2);
        QVERIFY(!ts.at(2)->empezada);
        // A run that fails must give its place back just as one that succeeds does, or the line
        // would stall.
        ts.at(1)->fin.setError(std::make_exception_ptr(AppException(QStringLiteral("falló"))));
        QVERIFY(ws.at(1)->error);
        QVERIFY(ts.at(2)->empezada); // the first in line, not the last
        QVERIFY(!ts.at(3)->empezada);
        ts.at(0)->fin.setValue(7);
        QCOMPARE(*ws.at(0)->value, 7);
        QVERIFY(ts.at(3)->empezada);
        ts.at(2)->fin.setValue(1);
        ts.at(3)->fin.setValue(2);
        QCOMPARE(slot.active(), 0);
    }

    void esperaEnElScopeDeQuienLlama()
    {
        CountedSlot slot(1);
        auto primera = std::make_shared<Tarea>();
        auto w1 = startWatched(slot.run<int>(tarea(primera)));
        auto scope = AbortScope::createNested();
        auto otro = AbortScope::createNested();
        auto segunda = std::make_shared<Tarea>();
        auto tercera = std::make_shared<Tarea>();
        std::shared_ptr<Watched<int>> w2, w3;
        {
            AbortScope::Push push(scope);
            w2 = startWatched(slot.run<int>(tarea(segunda)));
        }
        {
            AbortScope::Push push(otro);
            w3 = startWatched(slot.run<int>(tarea(tercera)));
        }
        // An aborted waiter leaves the line at once; the next one keeps its turn.
        scope->abort();
        // Holds although primera still occupies the place: cancelling a waiter does not depend on
        // a place coming free.
        QVERIFY(w2->done);
        QVERIFY(errorAs<CancelledException>(w2->error));
        QVERIFY(!segunda->empezada);
        // Frees the single place; segunda has left the line, so the turn falls to tercera.
        primera->fin.setValue(1);
        QVERIFY(tercera->empezada);
        QCOMPARE(tercera->scope, otro); // started after its wait, in its caller's scope
        tercera->fin.setValue(3);
        QCOMPARE(*w3->value, 3);
    }

    void cerrarCancelaLaFila()
    {
        auto corriendo = std::make_shared<Tarea>();
        auto esperando = std::make_shared<Tarea>();
        std::shared_ptr<Watched<int>> w1, w2;
        {
            CountedSlot slot(1);
            w1 = startWatched(slot.run<int>(tarea(corriendo)));
            w2 = startWatched(slot.run<int>(tarea(esperando)));
        }
        // The slot died with the block above, which must cancel the waiter instead of leaving it
        // suspended for good.
        QVERIFY(errorAs<CancelledException>(w2->error));
        QVERIFY(!esperando->empezada);
        // The running one ends on its own, touching only the shared state.
        corriendo->fin.setValue(5);
        QCOMPARE(*w1->value, 5);
    }
};

KORVAN_TEST_MAIN(TstCountedSlot)

} // namespace tst_counted_slot

#include "tst_counted_slot.moc"
