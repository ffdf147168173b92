/*
 * Checks the webhook logic that needs no widgets: sorting the last delivery status into
 * categories, search and filters, the two donut cards, the form's payload and the creation of a
 * webhook without duplicates. Most tests feed hand-built webhooks to free functions and compare
 * plain values, with small helpers that flatten a card into strings and colours. Creation is
 * covered in two parts: first the matching that looks for the new webhook by comparing a list read
 * before the send with one read after, then the whole task against a fake service, where the count
 * of POST requests shows that nothing went out.
 */
#include "features/modules/facturacion/operaciones/domain/webhooks_kpi.h"
#include "features/modules/facturacion/operaciones/forms/webhook_form.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"

#include "fake_service.h"
#include "facturacion_test_support.h"
#include "routes/facturacion_routes.h"
#include "task_runner.h"
#include "test_main.h"

#include <QTest>

#include <chrono>
#include <memory>

// Lets the list travel through QTest data columns and QFETCH. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(QList<FacturacionWebhook>)

namespace tst_webhooks_datos {

using namespace test_routes;
using namespace test_support;
using facturacion_test::billingClient;
using facturacion_test::failureText;

namespace {

// A null status leaves lastStatus unset, which is not the same as an empty one. Name and address
// derive from the id, so id 4 gives "W4" and a path ending in "h4", which the search test relies
// on.
FacturacionWebhook webhookDe(qint64 id, bool activo, const char *status, QStringList eventos = {})
{
    FacturacionWebhook w;
    w.id = id;
    w.name = QStringLiteral("W%1").arg(id);
    w.url = QStringLiteral("https://erp.pe/h%1").arg(id);
    w.active = activo;
    if (status)
        w.lastStatus = QString::fromUtf8(status);
    w.events = std::move(eventos);
    return w;
}

// A lone dash means the card has no leader. A dash followed by a number, as in "— 50", is a leader
// whose own label is a dash.
QString leaderDe(const facets::FacetCard &c)
{
    return c.leader ? QStringLiteral("%1 %2").arg(c.leader->label).arg(c.leader->share) : QStringLiteral("—");
}

// Lists the entries' values in menu order and marks the checked one with an asterisk, so one
// comparison covers content, order and selection.
QStringList menuDe(const facets::FacetCard &c)
{
    QStringList out;
    for (const facets::MenuEntry &e : c.menu)
        out << e.value.toString() + (e.checked ? QStringLiteral("*") : QString());
    return out;
}

// A card without segments yields an empty list, which is what the "envio empty" row expects.
QList<quint32> coloresDe(const facets::FacetCard &c)
{
    QList<quint32> out;
    if (c.segments)
        for (const facets::Segment &s : *c.segments)
            out << s.color;
    return out;
}

// Registers no answers itself; each test sets its own. The service comes first because the clients
// are built from its base URL.
struct FixtureWebhooks
{
    FakeService service;
    std::unique_ptr<facturacion_test::BillingClients> api = billingClient(service.baseUrl());
    OperacionesRepository repository{api->operaciones, api->comprobantes, api->guias};
};

} // namespace

class TstWebhooksDatos : public QObject
{
    Q_OBJECT
private slots:
    void syncCategoria_data();
    void syncCategoria();
    void filtrosYBusqueda();
    void donuts_data();
    void donuts();
    void formularioValidaYEscribeElCuerpo();
    void edicionConservaEventosDesconocidos();
    void webhookNuevoDelEnvio_data();
    void webhookNuevoDelEnvio();
    void nadaSaleSinListaNiConHttp();
};

void TstWebhooksDatos::syncCategoria_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("presente");
    QTest::addColumn<QString>("categoria");
    // Blanks and letter case are ignored when a status is recognised.
    QTest::newRow("synced with blanks") << " Synced " << true << "ok";
    QTest::newRow("success") << "success" << true << "ok";
    QTest::newRow("ERROR") << "ERROR" << true << "fallo";
    QTest::newRow("failed") << "failed" << true << "fallo";
    // Text that matches no known word counts as pending, even when it looks like a successful HTTP
    // code.
    QTest::newRow("200") << "200" << true << "pendiente";
    QTest::newRow("absent") << "" << false << "pendiente";
}

void TstWebhooksDatos::syncCategoria()
{
    QFETCH(QString, status);
    QFETCH(bool, presente);
    QFETCH(QString, categoria);
    FacturacionWebhook w;
    // Separates a status that was never set from one that is set, since a data column can't hold
    // an absent string.
    if (presente)
        w.lastStatus = status;
    QCOMPARE(webhookSyncCategoria(w), categoria);
}

void TstWebhooksDatos::filtrosYBusqueda()
{
    // By last delivery these are ok, failed, failed and pending; only webhook 2 is inactive.
    const QList<FacturacionWebhook> todos{
        webhookDe(1, true, "success", {QStringLiteral("invoice.created")}),
        webhookDe(2, false, "failed", {QStringLiteral("invoice.rejected")}),
        webhookDe(3, true, "failed", {QStringLiteral("boleta.rejected"), QStringLiteral("invoice.accepted")}),
        webhookDe(4, true, nullptr, {QStringLiteral("daily_summary.sent")}),
    };
    const auto ids = [](const QList<FacturacionWebhook> &l) {
        QList<qint64> out;
        for (const FacturacionWebhook &w : l)
            out << w.id;
        return out;
    };
    // Only an event key matches "rejected"; the upper-case query matches too.
    QCOMPARE(ids(webhooksBuscados(todos, QStringLiteral(" REJECTED "))), (QList<qint64>{2, 3}));
    QCOMPARE(ids(webhooksBuscados(todos, QStringLiteral("erp.pe/h4"))), (QList<qint64>{4}));
    // Both filters must hold: 1, 3 and 4 are active, 2 and 3 failed, so only 3 remains.
    QCOMPARE(ids(filtrarWebhooksKpi(todos, QStringLiteral("activo"), QStringLiteral("fallo"))), (QList<qint64>{3}));
    QCOMPARE(ids(filtrarWebhooksKpi(todos, QStringLiteral("inactivo"), std::nullopt)), (QList<qint64>{2}));
    QCOMPARE(ids(filtrarWebhooksKpi(todos, std::nullopt, QStringLiteral("pendiente"))), (QList<qint64>{4}));
    // A filter that is present but empty lets everything through, the same as no filter.
    QCOMPARE(ids(filtrarWebhooksKpi(todos, std::nullopt, QString())), (QList<qint64>{1, 2, 3, 4}));
    // "Con fallo" counts the last delivery, never failure_count.
    FacturacionWebhook pasado = webhookDe(5, true, "success");
    pasado.failureCount = 9;
    // Webhook 5 succeeded last time, so its nine earlier failures add nothing: the two failures
    // are 2 and 3, and the two active ones are 5 and 3.
    const WebhooksKpiMetricas m = webhooksKpiMetricas({pasado, todos[1], todos[2]});
    QCOMPARE(m.registrados, 3);
    QCOMPARE(m.activos, 2);
    QCOMPARE(m.conFallo, 2);
}

void TstWebhooksDatos::donuts_data()
{
    QTest::addColumn<QList<FacturacionWebhook>>("base");
    QTest::addColumn<QString>("donut");
    QTest::addColumn<QString>("filtro");
    QTest::addColumn<QString>("leader");
    QTest::addColumn<quint32>("tint");
    QTest::addColumn<QList<quint32>>("colores");
    QTest::addColumn<QStringList>("menu");
    const QList<FacturacionWebhook> dosYDos{webhookDe(1, true, "success"), webhookDe(2, true, nullptr),
                                            webhookDe(3, false, nullptr), webhookDe(4, false, nullptr)};
    // Two against two gives 50 each, and the tie goes to the active side, which also sets the
    // tint.
    QTest::newRow("estado tie shows Activo")
        << dosYDos << "estado" << "" << "Activo 50" << quint32(0xFF2E7D32) << QList<quint32>{0xFF2E7D32, 0xFF0D9488}
        << QStringList{"__todos__*", "activo", "inactivo"};
    const QList<FacturacionWebhook> masInactivos{webhookDe(1, true, nullptr), webhookDe(2, false, nullptr),
                                                 webhookDe(3, false, nullptr)};
    // Two of three is 66.7, shown as 67. The segments keep their order, active first, even when
    // the inactive side leads.
    QTest::newRow("estado more inactive")
        << masInactivos << "estado" << "" << "Inactivo 67" << quint32(0xFF0D9488)
        << QList<quint32>{0xFF2E7D32, 0xFF0D9488} << QStringList{"__todos__*", "activo", "inactivo"};
    const QList<FacturacionWebhook> soloActivos{webhookDe(1, true, nullptr), webhookDe(2, true, nullptr)};
    // With a filter the ring has two segments, the chosen value and the rest, and the rest is
    // there even at a share of 100. The menu leaves out values that no webhook has.
    QTest::newRow("estado filtered, no inactive offered")
        << soloActivos << "estado" << "activo" << "Activo 100" << quint32(0xFF2E7D32)
        << QList<quint32>{0xFF2E7D32, 0xFF000000} << QStringList{"__todos__", "activo*"};
    const QList<FacturacionWebhook> tresFallos{webhookDe(1, true, "failed"), webhookDe(2, true, "error"),
                                               webhookDe(3, true, "FAILED")};
    // Colours go by position among the categories present, not by meaning: here failure comes
    // first and gets the green that ok takes in the mixed rows. "error" and "FAILED" fall into the
    // same category.
    QTest::newRow("envio: fallo alone takes the first colour")
        << tresFallos << "envio" << "" << "Fallo 100" << quint32(0xFF2E7D32) << QList<quint32>{0xFF2E7D32}
        << QStringList{"__todos__*", "fallo"};
    const QList<FacturacionWebhook> mezcla{webhookDe(1, true, "success"), webhookDe(2, true, "failed"),
                                           webhookDe(3, true, nullptr), webhookDe(4, true, nullptr)};
    // With all three categories present the order is ok, failed, pending, so pending takes the
    // third colour. Two of four make 50.
    QTest::newRow("envio: pendiente leads, blue")
        << mezcla << "envio" << "" << "— 50" << quint32(0xFF1565C0)
        << QList<quint32>{0xFF2E7D32, 0xFFEF4444, 0xFF1565C0} << QStringList{"__todos__*", "ok", "fallo", "pendiente"};
    // Filtering keeps the colour the category had in the unfiltered ring and measures its share
    // against the whole base: one of four is 25. The menu still offers the other categories, so
    // the user can switch.
    QTest::newRow("envio filtered by fallo")
        << mezcla << "envio" << "fallo" << "Fallo 25" << quint32(0xFFEF4444) << QList<quint32>{0xFFEF4444, 0xFF000000}
        << QStringList{"__todos__", "ok", "fallo*", "pendiente"};
    // An empty base gives no leader and no segments, a tint of its own and a menu with just the
    // "all" entry.
    QTest::newRow("envio empty") << QList<FacturacionWebhook>{} << "envio" << "" << "—" << quint32(0xFF7C3AED)
                                 << QList<quint32>{} << QStringList{"__todos__*"};
}

void TstWebhooksDatos::donuts()
{
    QFETCH(QList<FacturacionWebhook>, base);
    QFETCH(QString, donut);
    QFETCH(QString, filtro);
    QFETCH(QString, leader);
    QFETCH(quint32, tint);
    QFETCH(QList<quint32>, colores);
    QFETCH(QStringList, menu);
    // An empty column stands for no filter, so the rows can use plain strings.
    const std::optional<QString> f = filtro.isEmpty() ? std::nullopt : std::optional<QString>(filtro);
    // The last argument paints the rest of a filtered ring; it is the 0xFF000000 that closes the
    // expected colours of the filtered rows.
    const facets::FacetCard c = donut == QLatin1String("estado") ? webhooksEstadoKpiCard(base, f, 0xFF000000)
                                                                  : webhooksEnvioKpiCard(base, f, 0xFF000000);
    QCOMPARE(leaderDe(c), leader);
    QCOMPARE(c.tint, tint);
    QCOMPARE(coloresDe(c), colores);
    QCOMPARE(menuDe(c), menu);
}

void TstWebhooksDatos::formularioValidaYEscribeElCuerpo()
{
    WebhookForm nuevo;
    QVERIFY(nuevo.activo);
    QVERIFY(nuevo.eventos().isEmpty());
    // Blanks alone count as a missing name. That message comes before the one about events,
    // although no event is marked yet either.
    nuevo.nombre = QStringLiteral("   ");
    nuevo.url = QStringLiteral("https://erp.pe/h");
    QCOMPARE(nuevo.validar(), std::optional<QString>(QStringLiteral("Nombre y URL son obligatorios.")));
    nuevo.nombre = QStringLiteral(" ERP ");
    QCOMPARE(nuevo.validar(), std::optional<QString>(QStringLiteral("Seleccioná al menos un evento.")));
    nuevo.marcarEvento(QStringLiteral("invoice.created"), true);
    nuevo.marcarEvento(QStringLiteral("boleta.created"), true);
    // Marked and then unmarked, so it must be absent from the payload.
    nuevo.marcarEvento(QStringLiteral("voided_document.sent"), true);
    nuevo.marcarEvento(QStringLiteral("voided_document.sent"), false);
    QCOMPARE(nuevo.validar(), std::nullopt);
    // The name is trimmed and the events don't follow the order of marking: "boleta.created" was
    // marked second but comes first. The comparison is byte for byte, so the order of the keys
    // counts too.
    QCOMPARE(nuevo.entrada().toPayload().toJson(),
             QByteArray("{\"name\":\"ERP\",\"url\":\"https://erp.pe/h\",\"method\":\"POST\","
                        "\"events\":[\"boleta.created\",\"invoice.created\"],\"active\":true}"));
}

void TstWebhooksDatos::edicionConservaEventosDesconocidos()
{
    FacturacionWebhook w = webhookDe(7, false, nullptr, {QStringLiteral("invoice.paid"), QStringLiteral("invoice.created")});
    // The stored method isn't carried over: the payload below still says POST.
    w.method = QStringLiteral("PUT");
    const WebhookForm f(w);
    QVERIFY(f.esEdicion());
    QVERIFY(!f.activo);
    // Nothing was marked on the form, so both events come from the stored webhook, "invoice.paid"
    // included. Saving an edit must not drop a subscription, nor switch an inactive webhook back
    // on.
    QCOMPARE(f.entrada().toPayload().toJson(),
             QByteArray("{\"name\":\"W7\",\"url\":\"https://erp.pe/h7\",\"method\":\"POST\","
                        "\"events\":[\"invoice.created\",\"invoice.paid\"],\"active\":false}"));
}

void TstWebhooksDatos::webhookNuevoDelEnvio_data()
{
    QTest::addColumn<QList<FacturacionWebhook>>("ahora");
    QTest::addColumn<qint64>("encontrado"); // 0: nothing new, -1: cannot tell
    // Every webhook here has the same name, so the rows differ only in id, address and events.
    const auto w = [](qint64 id, const char *url, QStringList eventos = {}) {
        FacturacionWebhook h;
        h.id = id;
        h.name = QStringLiteral("ERP");
        h.url = QString::fromUtf8(url);
        h.events = std::move(eventos);
        return h;
    };
    const FacturacionWebhook conocido = w(1, "https://erp.pe/h");
    QTest::newRow("only the known one") << QList<FacturacionWebhook>{conocido} << qint64(0);
    // Blanks around the address are ignored. This webhook lists no events, and that doesn't count
    // against the match.
    QTest::newRow("new, same name and url") << QList<FacturacionWebhook>{conocido, w(9, " https://erp.pe/h ")} << qint64(9);
    QTest::newRow("new, another url") << QList<FacturacionWebhook>{conocido, w(9, "https://erp.pe/otro")} << qint64(0);
    // When events are listed they must agree with those sent: "boleta.created" is not the
    // "invoice.created" of the entry, so this is someone else's webhook.
    QTest::newRow("new, other events listed")
        << QList<FacturacionWebhook>{conocido, w(9, "https://erp.pe/h", {QStringLiteral("boleta.created")})} << qint64(0);
    QTest::newRow("new, the events sent")
        << QList<FacturacionWebhook>{w(9, "https://erp.pe/h", {QStringLiteral("invoice.created")})} << qint64(9);
    // Both are new and fit the entry equally well, so neither may be picked as the one just
    // created.
    QTest::newRow("two new alike") << QList<FacturacionWebhook>{w(8, "https://erp.pe/h"), w(9, "https://erp.pe/h")}
                                   << qint64(-1);
}

void TstWebhooksDatos::webhookNuevoDelEnvio()
{
    QFETCH(QList<FacturacionWebhook>, ahora);
    QFETCH(qint64, encontrado);
    FacturacionWebhook conocido;
    conocido.id = 1;
    conocido.name = QStringLiteral("ERP");
    conocido.url = QStringLiteral("https://erp.pe/h");
    const FacturacionWebhookEntrada e{QStringLiteral("ERP"), QStringLiteral("https://erp.pe/h"), true,
                                      {QStringLiteral("invoice.created")}};
    // The middle argument is the list as it stood before the send. Id 1 is in it, so it can't be
    // the answer, although its name and address fit.
    const IssueMatch<FacturacionWebhook> m = webhookNuevo(e, {conocido}, ahora);
    if (encontrado == -1) {
        QCOMPARE(int(m.kind), int(IssueMatch<FacturacionWebhook>::Kind::ambiguous));
    } else if (encontrado == 0) {
        QCOMPARE(int(m.kind), int(IssueMatch<FacturacionWebhook>::Kind::none));
    } else {
        // The record is read only in this branch, where the match is known to hold one.
        QCOMPARE(int(m.kind), int(IssueMatch<FacturacionWebhook>::Kind::found));
        QCOMPARE(m.record->id, encontrado);
    }
}

void TstWebhooksDatos::nadaSaleSinListaNiConHttp()
{
    FixtureWebhooks f;
    QObject dueno;
    f.service.on("GET", kFacturacionWebhooks, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    // Creation would succeed if it were reached, so a count of zero shows that the task stopped by
    // itself and not because the service turned it down.
    f.service.on("POST", kFacturacionWebhooks, FakeResponse::json(201, "{\"id\":3}"));
    const FacturacionWebhookEntrada e{QStringLiteral("ERP"), QStringLiteral("https://erp.pe/h"), true,
                                      {QStringLiteral("invoice.created")}};
    // The list just before the send cannot be read: nothing is sent.
    QVERIFY(runTaskError(crearWebhookUnaVez(&dueno, f.repository, e)));
    QCOMPARE(f.service.requestsTo("POST", kFacturacionWebhooks).size(), 0);
    // An http target is refused before anything is sent.
    f.service.on("GET", kFacturacionWebhooks, FakeResponse::json(200, "{\"items\":[]}"));
    const FacturacionWebhookEntrada http{QStringLiteral("ERP"), QStringLiteral("http://erp.pe/h"), true,
                                         {QStringLiteral("invoice.created")}};
    // A refusal is a normal result with a message for the user, whereas the unreadable list above
    // ended the task with an error.
    const IssueResult<FacturacionWebhook> r = runTask(crearWebhookUnaVez(&dueno, f.repository, http));
    QCOMPARE(int(r.end), int(IssueEnd::refused));
    QCOMPARE(r.message, QStringLiteral("La URL del webhook debe usar https://."));
    // The same service has served both attempts, so zero covers the two of them.
    QCOMPARE(f.service.requestsTo("POST", kFacturacionWebhooks).size(), 0);
}

KORVAN_TEST_MAIN(TstWebhooksDatos)

} // namespace tst_webhooks_datos

#include "tst_webhooks_datos.moc"
