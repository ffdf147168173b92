/*
 * Exercises the rules that build, recognise and display a service's code, from guide numbers
 * through pending codes to the sheet's title and the shown mode. Rows from the data slots go
 * straight into free functions of Codigo, with services put together by servicioCon. Where a rule
 * looks at the loaded services, LoadedController supplies a real controller and repository over a
 * fake HTTP service that answers page by page. A null string stands for an absent field throughout
 * and an empty one for a field that is present but blank, so the two can't be swapped in the rows.
 */
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/modules/servicios/ui/servicio_sheet_codigos.h"
#include "register_test_support.h"
#include "routes/servicios_routes.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"
#include <QUrlQuery>

namespace tst_servicio_sheet_codigos {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;
namespace Codigo = ServicioSheetCodigo;

namespace {

// Tests isNull and not isEmpty: QString() becomes nullopt, while "" stays a present, empty value.
// The rows rely on this to describe both a missing field and a blank one.
std::optional<QString> textOrNone(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

Servicio servicioCon(const QString &codigo, const QString &remision = QString(), const QString &transportista = QString())
{
    Servicio s;
    s.idServicio = 9;
    s.codigo = textOrNone(codigo);
    s.numeroGuiaRemision = textOrNone(remision);
    s.numeroGuiaTransportista = textOrNone(transportista);
    return s;
}

QByteArray row(int id, const QByteArray &codigo)
{
    QByteArray out = "{\"id_servicio\":" + QByteArray::number(id) + ",\"id_organizacion\":1";
    // A null code leaves the key out altogether, whereas an empty but non-null one would write an
    // empty string. The text is pasted in without escaping, so a code with a quote or backslash
    // would break the JSON.
    if (!codigo.isNull())
        out += ",\"codigo\":\"" + codigo + "\"";
    return out + "}";
}

// A controller loaded with `rows` over the fake service: the list is served
// in pages of 100, so the codes of later pages count as much as the first's.
struct LoadedController : RegisterServiceFixture
{
    explicit LoadedController(QList<QByteArray> rows)
    {
        // The handler runs on later requests, after the constructor's parameter is gone, so it
        // captures its own copy of the rows.
        service.on("GET", kServicios, [rows](const FakeRequest &request) {
            const int page = QUrlQuery(request.query).queryItemValue(QStringLiteral("page")).toInt();
            // Pages count from 1. With 250 rows, page 3 starts at index 200 and mid returns the
            // remaining 50.
            const QList<QByteArray> slice = rows.mid((page - 1) * 100, 100);
            QByteArray body = listOf(slice);
            // Puts the total in front of the last character, so the body from listOf has to end
            // with the closing brace of its object.
            body.insert(body.size() - 1, ",\"total\":" + QByteArray::number(rows.size()));
            return FakeResponse::json(200, body);
        });
        ServiciosApi::Times t;
        t.tokenRetryWait = 5ms;
        repository = std::make_unique<ServiciosRepository>(
            std::make_unique<ServiciosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId(), t));
        controller = std::make_unique<ServiciosController>(*repository);
        // With no rows nothing is requested and the controller stays as constructed, which is what
        // initCodigo needs.
        if (!rows.isEmpty())
            runTask(controller->refresh(true));
    }
    // Declared ahead of the controller, which is built on a reference to it: members are destroyed
    // in reverse order, so the controller goes first.
    std::unique_ptr<ServiciosRepository> repository;
    std::unique_ptr<ServiciosController> controller;
};

} // namespace

// Qt Test runs each _data slot before the slot it is named after, then runs that slot once per
// row. Renaming one without the other would detach the rows from their test.
class TstServicioSheetCodigos : public QObject
{
    Q_OBJECT

private slots:
    void guiaSinSerie_data();
    void guiaSinSerie();
    void numeroGuiaDelServicio_data();
    void numeroGuiaDelServicio();
    void pendiente_data();
    void pendiente();
    void nextPendiente_data();
    void nextPendiente();
    void nextPendienteCountsEveryPage();
    void uniquePendiente();
    void initCodigo_data();
    void initCodigo();
    void titulo_data();
    void titulo();
    void modoForUi_data();
    void modoForUi();
};

void TstServicioSheetCodigos::guiaSinSerie_data()
{
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("sinSerie");
    QTest::addColumn<QString>("codigo");
    QTest::newRow("series and number") << "EG07-00012" << "00012" << "EXP-00012";
    QTest::newRow("blanks around the dash") << " EG07 - 00012 " << "00012" << "EXP-00012";
    QTest::newRow("no series") << "00012" << "00012" << "EXP-00012";
    // A series is dropped only when something follows the dash. Here nothing does, so the whole
    // text stays, while "-7" in the next row has an empty series and still yields 7.
    QTest::newRow("only dash is last") << "EG07-" << "EG07-" << "EXP-EG07-";
    QTest::newRow("leading dash") << "-7" << "7" << "EXP-7";
    QTest::newRow("first dash splits") << "T001-55-8" << "55-8" << "EXP-55-8";
    // Blank input must give an empty code, not a lone "EXP-" prefix.
    QTest::newRow("blanks") << "   " << "" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TstServicioSheetCodigos::guiaSinSerie()
{
    QFETCH(QString, numero);
    QFETCH(QString, sinSerie);
    QFETCH(QString, codigo);
    QCOMPARE(Codigo::numeroGuiaSinSerie(numero), sinSerie);
    QCOMPARE(Codigo::codigoFromGuia(numero), codigo);
}

void TstServicioSheetCodigos::numeroGuiaDelServicio_data()
{
    QTest::addColumn<QString>("remision");
    QTest::addColumn<QString>("transportista");
    QTest::addColumn<QString>("expected"); // null: none
    QTest::newRow("shipper's first") << " EG07-1 " << "T001-2" << "EG07-1";
    QTest::newRow("blank shipper's: carrier's") << "  " << " T001-558 " << "T001-558";
    // One guide is absent and the other present but empty; both count as no guide. The null
    // expectation turns into nullopt in the comparison, so an empty string as the result would
    // fail.
    QTest::newRow("neither") << QString() << "" << QString();
}

void TstServicioSheetCodigos::numeroGuiaDelServicio()
{
    QFETCH(QString, remision);
    QFETCH(QString, transportista);
    QFETCH(QString, expected);
    QCOMPARE(Codigo::getNumeroGuiaFromServicio(servicioCon(QString(), remision, transportista)), textOrNone(expected));
}

void TstServicioSheetCodigos::pendiente_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("pendiente");
    QTest::newRow("bare") << "EXP-PENDIENTE" << true;
    QTest::newRow("numbered, lower case, blanks") << "  exp-pendiente 4 " << true;
    // The unique form shares the "EXP-PEND" start with a pending code but must not count as one,
    // because initCodigo replaces pending codes and keeps unique ones.
    QTest::newRow("unique pending") << "EXP-PEND-1767225600000" << false;
    QTest::newRow("longer word") << "EXP-PENDIENTES" << false;
    QTest::newRow("guide code") << "EXP-00012" << false;
    QTest::newRow("empty") << "" << false;
}

void TstServicioSheetCodigos::pendiente()
{
    QFETCH(QString, codigo);
    QFETCH(bool, pendiente);
    QCOMPARE(Codigo::isPendienteCodigo(codigo), pendiente);
}

void TstServicioSheetCodigos::nextPendiente_data()
{
    QTest::addColumn<QStringList>("codigos"); // a null entry: a service without code
    QTest::addColumn<int>("next");
    QTest::newRow("none loaded") << QStringList() << 1;
    // The highest number is 7, so the next is 8. The entry ending in "bis" carries the same 7, so
    // the result is 8 whether or not it is counted.
    QTest::newRow("highest plus one, any case") << QStringList{"EXP-PENDIENTE 3", "exp-pendiente 7", "EXP-PENDIENTE 7 bis"} << 8;
    QTest::newRow("blanks around, several spaces") << QStringList{" EXP-PENDIENTE   12 ", "EXP-00099"} << 13;
    QTest::newRow("bare and unique pending do not count")
        << QStringList{"EXP-PENDIENTE", "EXP-PEND-1767225600000", QString()} << 1;
    // 99999999999 is above the largest 32-bit int, 2147483647. The entry is passed over, leaving 2
    // as the highest and 3 as the next.
    QTest::newRow("beyond an int is skipped") << QStringList{"EXP-PENDIENTE 99999999999", "EXP-PENDIENTE 2"} << 3;
}

void TstServicioSheetCodigos::nextPendiente()
{
    QFETCH(QStringList, codigos);
    QFETCH(int, next);
    QList<Servicio> servicios;
    for (const QString &c : codigos)
        servicios << servicioCon(c);
    QCOMPARE(Codigo::nextPendienteCodigo(servicios), next);
}

void TstServicioSheetCodigos::nextPendienteCountsEveryPage()
{
    // 250 services: the highest pending code sits on the third page.
    QList<QByteArray> rows;
    // Page one holds pending number 5 and page three holds 41. Looking at the first page alone
    // would give 6 where 42 is expected.
    for (int id = 1; id <= 250; ++id)
        rows << row(id, id == 3 ? "EXP-PENDIENTE 5" : id == 240 ? "EXP-PENDIENTE 41" : "EXP-" + QByteArray::number(id));
    LoadedController f(rows);
    // Makes sure the refresh fetched all three pages before the code rules are judged on them.
    QCOMPARE(f.controller->items().size(), 250);
    QCOMPARE(Codigo::nextPendienteCodigo(*f.controller), 42);
    QCOMPARE(Codigo::buildCodigo(*f.controller, servicioCon(QString())), QStringLiteral("EXP-PENDIENTE 42"));
    QCOMPARE(Codigo::buildCodigo(*f.controller, std::nullopt), QStringLiteral("EXP-PENDIENTE 42"));
    // A guide wins over the pending number: "T001-558" loses its series and gives EXP-558 although
    // 42 is free.
    QCOMPARE(Codigo::buildCodigo(*f.controller, servicioCon(QString(), QString(), "T001-558")),
             QStringLiteral("EXP-558"));
}

void TstServicioSheetCodigos::uniquePendiente()
{
    ManualClock clock(QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC));
    setAppClock(&clock);
    const QString first = Codigo::codigoUniquePendiente();
    clock.advanceMs(1);
    const QString second = Codigo::codigoUniquePendiente();
    // The clock is a local object, so the global pointer is reset before it goes out of scope.
    // This comes ahead of the comparisons because a failing QCOMPARE returns from the test at
    // once.
    setAppClock(nullptr);
    QCOMPARE(first, QStringLiteral("EXP-PEND-1767225600123"));
    QCOMPARE(second, QStringLiteral("EXP-PEND-1767225600124"));
    QVERIFY(!Codigo::isPendienteCodigo(first));
}

void TstServicioSheetCodigos::initCodigo_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<bool>("existente");
    QTest::addColumn<QString>("remision");
    QTest::addColumn<QString>("transportista");
    QTest::addColumn<QString>("expected");
    // A new service gets the bare word, while an existing one without code or guide gets a number,
    // here 1 because no services are loaded.
    QTest::newRow("new, empty") << "  " << false << "" << "" << "EXP-PENDIENTE";
    QTest::newRow("new, typed kept") << "EXP-77" << false << "EG07-1" << "" << "EXP-77";
    QTest::newRow("existing, no code, no guide") << "" << true << "" << "" << "EXP-PENDIENTE 1";
    QTest::newRow("existing, no code, guide") << "" << true << "EG07-00012" << "" << "EXP-00012";
    QTest::newRow("pending replaced by carrier's guide") << "EXP-PENDIENTE 4" << true << "" << "T001-558" << "EXP-558";
    QTest::newRow("pending without guide kept") << "EXP-PENDIENTE 4" << true << "" << "" << "EXP-PENDIENTE 4";
    // The guide EG07-9 would give EXP-9, yet a unique code stays, unlike the numbered pending code
    // two rows earlier.
    QTest::newRow("unique pending kept") << "EXP-PEND-1767225600123" << true << "EG07-9" << ""
                                         << "EXP-PEND-1767225600123";
    QTest::newRow("guide code kept") << "EXP-00011" << true << "EG07-00012" << "" << "EXP-00011";
}

void TstServicioSheetCodigos::initCodigo()
{
    QFETCH(QString, campo);
    QFETCH(bool, existente);
    QFETCH(QString, remision);
    QFETCH(QString, transportista);
    QFETCH(QString, expected);
    LoadedController f({});
    const Servicio servicio = servicioCon(campo, remision, transportista);
    QCOMPARE(Codigo::initCodigo(*f.controller, campo, existente, servicio), expected);
}

void TstServicioSheetCodigos::titulo_data()
{
    QTest::addColumn<bool>("existente");
    QTest::addColumn<QString>("guardado"); // the snapshot's code; null: no snapshot
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("titulo");
    QTest::newRow("new") << false << QString() << "EXP-PENDIENTE" << "Nuevo Servicio";
    QTest::newRow("guide code") << true << "EXP-00012" << "" << "Editar Servicio · EXP-00012";
    // The series can also sit inside a stored code: after "EXP-", "EG07-00012" is cut to 00012 and
    // the prefix is put back.
    QTest::newRow("series dropped") << true << "EXP-EG07-00012" << "" << "Editar Servicio · EXP-00012";
    QTest::newRow("unique pending: no code") << true << "EXP-PEND-1767225600123" << "" << "Editar Servicio";
    QTest::newRow("pending: no code") << true << "exp-pendiente 3" << "" << "Editar Servicio";
    QTest::newRow("snapshot without code: the field") << true << "" << " EXP-558 " << "Editar Servicio · EXP-558";
    QTest::newRow("no snapshot: the field") << true << QString() << "EXP-9" << "Editar Servicio · EXP-9";
}

void TstServicioSheetCodigos::titulo()
{
    QFETCH(bool, existente);
    QFETCH(QString, guardado);
    QFETCH(QString, campo);
    QFETCH(QString, titulo);
    std::optional<Servicio> snapshot;
    // Null means no snapshot at all; an empty text means a snapshot whose code is absent. In both
    // cases the title falls back to the field.
    if (!guardado.isNull())
        snapshot = servicioCon(guardado.isEmpty() ? QString() : guardado);
    QCOMPARE(Codigo::servicioSheetTitle(existente, Codigo::expedienteTituloSheet(snapshot, campo)), titulo);
}

void TstServicioSheetCodigos::modoForUi_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QString>("shown");
    // Matching ignores case and outer blanks, and anything unrecognised, including empty text, is
    // shown as virtual.
    QTest::newRow("Manual") << "Manual" << "virtual";
    QTest::newRow("empty") << "" << "virtual";
    QTest::newRow("substituted, blanks") << "  SUSTITUIDA_POR_GRR " << "grr_sustituta";
    QTest::newRow("automatico") << "automatico" << "automatico";
    QTest::newRow("Electronica") << "Electronica" << "electronica";
    QTest::newRow("grr_sustituta") << "grr_sustituta" << "grr_sustituta";
    QTest::newRow("other") << "otro" << "virtual";
}

void TstServicioSheetCodigos::modoForUi()
{
    QFETCH(QString, modo);
    QFETCH(QString, shown);
    QCOMPARE(Codigo::normModoForUi(modo), shown);
}

KORVAN_TEST_MAIN(TstServicioSheetCodigos)

} // namespace tst_servicio_sheet_codigos

#include "tst_servicio_sheet_codigos.moc"
