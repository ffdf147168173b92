/*
 * Drives the sending side of the voucher sheet against a fake HTTP service: saving a draft,
 * confirming it and issuing a certificate for an uncovered gap. The Hoja fixture builds a sheet
 * that is ready to send, answers the dialogs and registers the routes, and a test then replaces
 * the routes it cares about. correr() steps the coroutine on the manual clock until it ends, after
 * which the recorded requests, the notices and the uncertain flag are checked. A write can be
 * stored while its answer is lost; relectura then decides what the follow-up read finds.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_envio.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "fiscal_fixtures.h"
#include "manual_task.h"
#include "register_test_support.h"
#include "routes/comprobantes_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include "test_main.h"

namespace tst_nuevo_comprobante_envio {
namespace {

using namespace std::chrono_literals;
using namespace test_support;
using namespace test_routes;

// What the service's lists show after a write whose answer was lost.
enum class Relectura { loMuestra, noLoMuestra, falla };

// Also used as a prefix: the order check in confirmacionExactaSinConstanciaEnviaCuerpoVacio cuts
// it off the recorded paths to compare what follows.
const QString kBorrador7 = QStringLiteral("/api/auth/comprobantes/7");

// Expense 7, paid 100.00 by payment 40 through application line 501.
QByteArray gastoJson(const QByteArray &extra = {})
{
    // The object stays open so that `extra` can add keys before the closing brace, which means
    // `extra` has to start with a comma. It may also repeat a key from here, as contenidoRehusado
    // does to put null in place of two ids; that counts on the later value winning.
    return R"({"id_gasto":7,"fecha_gasto":"2025-03-01","monto_total":100,"pagado":100,"pendiente":0,
               "id_aplicacion":501,"id_pago_referencia_comprobantes":40,"monto_aplicado_en_pago":100,
               "estado_pago_tesoreria":"pagado","tipo_gasto":"eventual","id_economico":31,
               "economico_generica":"Combustible","economico_especifica":"Diesel","economico_grupo":"OPE",
               "servicio_codigo":"S-9","ejecutora_nombre":"Lima")"
           + extra + "}";
}

void sinTextoCrudo(const QString &texto)
{
    // A QVERIFY that fails in here records the failure and returns from this helper only, so the
    // calling test carries on with its next line.
    QVERIFY(!texto.trimmed().isEmpty());
    for (const char *crudo : {"Exception", "Gateway", "Unknown error", "<html>", "Future"})
        QVERIFY2(!texto.contains(QLatin1String(crudo), Qt::CaseInsensitive), qPrintable(texto));
}

// The sheet's state and its sending over the fake service; the look-ups
// after a lost answer wait on the manual clock, the client's deadline (1.5 s)
// is what a held answer runs past.
struct Hoja : RegisterServiceFixture
{
    ManualTime time;
    // The order of these members matters: the state keeps a plain pointer to the client and the
    // sender a reference to the state. Members are destroyed from the last to the first, so the
    // sender goes before the state and the state before the client.
    std::unique_ptr<ComprobantesApi> cliente = api<ComprobantesApi>(1500ms);
    std::unique_ptr<NuevoComprobanteSheetState> s;
    std::unique_ptr<NuevoComprobanteEnvio> envio;
    QStringList avisos;
    QStringList exitos;
    // What the service's voucher list holds, and what a stored write adds.
    QList<QJsonObject> filas;
    QList<QJsonObject> guardadas;
    Relectura relectura = Relectura::loMuestra;
    // What a read of draft 7 reports. It stays "borrador" until a confirmation is stored and the
    // read is allowed to show it.
    QString estadoBorrador = QStringLiteral("borrador");
    // The motive the certificate dialog gives (none: dismissed) and how often it opened.
    std::optional<QString> motivo = QStringLiteral("Sin comprobante del proveedor");
    int dialogosConstancia = 0;
    // The amounts by expense id that the balance dialog returns. Empty, the default, stands for a
    // dismissed dialog, so a test that expects a confirmation after that dialog has to fill it.
    std::optional<QMap<qint64, Decimal>> cuadre;
    int dialogosCuadre = 0;

    // Leaves a sheet that passes the content checks as it stands: expense 7 as the main one,
    // invoice F001-123, a supplier, and one line of 100.00 against a total of 100.00. An empty
    // `pago` means no payment is loaded or selected. The callbacks capture this object by address,
    // so it has to stay where it was built.
    explicit Hoja(bool borrador = false, const QByteArray &gasto = gastoJson(), const QByteArray &pago = {})
    {
        const GastoPendiente g = fiscal_fixtures::gasto(gasto);
        NuevoComprobanteEntrada e;
        e.gastosIniciales = {g};
        if (borrador) {
            // The same id appears in the initial JSON, in kBorrador7 and in the canned answers
            // below; they have to change together.
            e.comprobanteBorradorId = 7;
            e.comprobanteInicial = QJsonObject{{"id_comprobante", 7}, {"estado", "borrador"}};
        }
        NuevoComprobanteDependencias d;
        d.api = cliente.get();
        s = std::make_unique<NuevoComprobanteSheetState>(d, e);
        QList<Pago> pagos;
        if (!pago.isEmpty())
            pagos = fiscal_fixtures::pagos("[" + pago + "]");
        s->setListasCargadas({g}, pagos, {});
        s->setGastoPrincipal(g);
        if (!pagos.isEmpty())
            s->setPagoSel(pagos.first());
        s->setTipo(QStringLiteral("factura"));
        s->setSerie(QStringLiteral("F001"));
        s->setNumero(QStringLiteral("123"));
        s->setRuc(QStringLiteral("20111111111"));
        s->setRazonSocial(QStringLiteral("Grifos del Sur SAC"));
        s->setFechaEmision(QDate(2025, 3, 7));
        lineas(QStringLiteral("100"), {QStringLiteral("100")});

        envio = std::make_unique<NuevoComprobanteEnvio>(*s);
        NuevoComprobanteEnvio::Dialogos dialogos;
        // Both dialogs answer without suspending, so no window opens and the clock need not move
        // for them. The counters tell a test whether the sheet asked at all.
        dialogos.pedirMotivoConstancia = [this](QList<GapConstanciaSustento>) -> QCoro::Task<std::optional<QString>> {
            ++dialogosConstancia;
            co_return motivo;
        };
        dialogos.pedirCuadre = [this](QList<CuadrePagoExcepcionLinea>, QString, Decimal,
                                      Decimal) -> QCoro::Task<std::optional<QMap<qint64, Decimal>>> {
            ++dialogosCuadre;
            co_return cuadre;
        };
        envio->setDialogos(std::move(dialogos));
        QObject::connect(envio.get(), &NuevoComprobanteEnvio::aviso, envio.get(),
                         [this](const UserNotice &a) { avisos << a.text; });
        QObject::connect(envio.get(), &NuevoComprobanteEnvio::exito, envio.get(),
                         [this](const QString &t) { exitos << t; });

        // The list fails only once a create or a certificate has been posted. A read that comes
        // before the write still gets a proper answer, so Relectura::falla hits the look-up after
        // the lost answer and nothing earlier.
        service.on("GET", kComprobantesLista, [this](const FakeRequest &) {
            const bool escrito = !service.requestsTo("POST", kComprobantesLista).isEmpty()
                                 || !service.requestsTo("POST", kComprobantesConstancia).isEmpty();
            if (escrito && relectura == Relectura::falla)
                return FakeResponse::json(500, "");
            QJsonArray items;
            for (const QJsonObject &f : filas)
                items << f;
            // Under noLoMuestra the write has been stored all the same, but the list answers 200
            // without it. That is a different case from a list that fails, and the sheet has to
            // tell them apart.
            if (relectura == Relectura::loMuestra)
                for (const QJsonObject &f : guardadas)
                    items << f;
            return FakeResponse::json(200, QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact));
        });
        service.on("PATCH", kBorrador7, FakeResponse::json(200, R"({"data":{"id_comprobante":7,"estado":"borrador"}})"));
        // Same rule as for the list: the draft reads normally until a confirmation has been
        // posted, and only then can the read fail.
        service.on("GET", kBorrador7, [this](const FakeRequest &) {
            const bool enviado = !service.requestsTo("POST", kComprobante7Confirmar).isEmpty();
            if (enviado && relectura == Relectura::falla)
                return FakeResponse::json(500, "");
            return FakeResponse::json(
                200, QJsonDocument(QJsonObject{{"data", QJsonObject{{"id_comprobante", 7}, {"estado", estadoBorrador}}}})
                         .toJson(QJsonDocument::Compact));
        });
        // Default answers that let a confirmation go through. A test that needs others registers
        // the same route again after building the fixture, and relies on the later registration
        // taking over.
        service.on("GET", kComprobante7Preview, FakeResponse::json(200, R"({"data":{"puede_confirmar":true}})"));
        service.on("POST", kComprobante7Confirmar, FakeResponse::json(200, R"({"data":{"id_comprobante":7,"estado":"confirmado"}})"));
    }

    // The total and one text per line (each line one unit at that price), as they stand.
    void lineas(const QString &total, const QStringList &precios)
    {
        s->setTotalTexto(total);
        QList<NuevoComprobanteLinea> d;
        for (const QString &p : precios) {
            // Each text has to be a valid decimal, because the parsed optional is dereferenced
            // directly.
            NuevoComprobanteLinea l =
                NuevoComprobanteLinea::con(QStringLiteral("Diesel"), Decimal::fromInteger(1), *Decimal::fromString(p));
            l.idGasto = 7;
            d.append(l);
        }
        s->setDetalleTalCual(d);
    }

    // The create route under `escenario`; a stored draft then shows in the
    // list with this body's expenses and total.
    void crearCon(FakeWriteScenario escenario)
    {
        // "Periodo cerrado" is the refusal a scenario that stores nothing answers with; the tests
        // expect it word for word as the only notice. The last argument runs when the write is
        // stored, even if its answer never arrives.
        service.onCreate("POST", kComprobantesLista, escenario,
                         R"({"data":{"id_comprobante":99,"estado":"borrador","ids_gasto":[7],"total":100}})",
                         QStringLiteral("Periodo cerrado"), [this] {
                             guardadas << QJsonObject{{"id_comprobante", 99}, {"estado", "borrador"},
                                                      {"ids_gasto", QJsonArray{7}}, {"total", 100}};
                         });
    }

    void confirmarCon(FakeWriteScenario escenario)
    {
        service.onCreate("POST", kComprobante7Confirmar, escenario,
                         R"({"data":{"id_comprobante":7,"estado":"confirmado"}})", QStringLiteral("Periodo cerrado"),
                         [this] {
                             // With any other Relectura the draft goes on reading "borrador"
                             // although the confirmation was stored, which is how the "still a
                             // draft" rows come about.
                             if (relectura == Relectura::loMuestra)
                                 estadoBorrador = QStringLiteral("confirmado");
                         });
    }

    void constanciaCon(FakeWriteScenario escenario)
    {
        service.onCreate("POST", kComprobantesConstancia, escenario,
                         R"({"data":{"id_comprobante":120,"id_comprobante_referencia":7,"ids_gasto":[7]}})",
                         QStringLiteral("Gasto sin saldo"), [this] {
                             // The row names draft 7 as its reference and expense 7 as covered.
                             // Those links are what a later read has to go by to see that the gap
                             // is already certified.
                             guardadas << QJsonObject{{"id_comprobante", 120}, {"id_comprobante_referencia", 7},
                                                      {"ids_gasto", QJsonArray{7}}, {"estado", "confirmado"}};
                         });
    }

    // Runs a task to its end within the 5 s handed to the driver. False means either that it did
    // not finish or that it ended with an error, so QVERIFY(correr(...)) covers a hang as well as
    // an exception that got out of the coroutine.
    bool correr(QCoro::Task<void> tarea)
    {
        auto visto = startWatched(std::move(tarea));
        if (!driveOnManualTime(time, visto, 5s))
            return false;
        return !visto->error;
    }

    // The request has to exist, since at(i) does not allow an index past the end; the callers
    // check the number of posts first.
    QJsonObject cuerpo(const QByteArray &method, const QString &path, int i = 0) const
    {
        return QJsonDocument::fromJson(service.requestsTo(method, path).at(i).body).object();
    }
    int posts(const QString &path) const { return requestsTo("POST", path); }
};

// The two expenses differ in amount, 100.00 and 50.00, and in id_economico, 31 and 32, so the
// classification on a line also tells which expense it was paired with.
QList<GastoPendiente> dosGastos()
{
    return fiscal_fixtures::gastos(R"([
        {"id_gasto":7,"fecha_gasto":"2025-03-01","monto_total":100,"pagado":100,"monto_aplicado_en_pago":100,"id_economico":31},
        {"id_gasto":8,"fecha_gasto":"2025-03-02","monto_total":50,"pagado":50,"monto_aplicado_en_pago":50,"id_economico":32}])");
}

} // namespace

class TstNuevoComprobanteEnvio : public QObject
{
    Q_OBJECT
private slots:
    // Lines paired with several expenses by amount.
    void emparejarPorImporte_data()
    {
        QTest::addColumn<QString>("lineas");
        QTest::addColumn<QString>("gastos");
        QTest::newRow("al centavo: 50/100 con pagos 100/50") << "50,100" << "8,7";
        // 70 is 20 away from the 50.00 of expense 8 and 30 away from the 100.00 of expense 7, so
        // it takes 8. For 80 the distances are 30 and 20, so it takes 7.
        QTest::newRow("sin coincidencia: 70/80 al más cercano") << "70,80" << "8,7";
        // 75 is 25 away from both expenses. With a tie on both lines the order of the expenses
        // decides, which gives 7 and then 8.
        QTest::newRow("dos iguales en su orden") << "75,75" << "7,8";
    }
    void emparejarPorImporte()
    {
        QFETCH(QString, lineas);
        QFETCH(QString, gastos);
        NuevoComprobanteEntrada e;
        e.gastosIniciales = dosGastos();
        // No API client is given: the pairing works on the loaded lists alone.
        NuevoComprobanteSheetState s(NuevoComprobanteDependencias{}, e);
        s.setListasCargadas(dosGastos(), {}, {});
        s.setGastoPrincipal(dosGastos().first());
        s.setGastosRelacionadosIds({8});
        s.setTotalTexto(QStringLiteral("150"));
        QList<NuevoComprobanteLinea> base;
        for (const QString &p : lineas.split(QLatin1Char(',')))
            base << NuevoComprobanteLinea::con(QStringLiteral("x"), Decimal::fromInteger(1), *Decimal::fromString(p));
        // The pairing writes into the list it is given. Working on a copy keeps `base` unpaired
        // for the second half, where the sheet has to pair the same lines by itself.
        QList<NuevoComprobanteLinea> d = base;
        s.emparejarDraftsListaConGastosPorImporte(d, s.gastosSeleccionados());
        // A line left without an expense shows as 0, so it fails the comparison instead of
        // dropping out of the list.
        QStringList ids;
        for (const NuevoComprobanteLinea &l : d)
            ids << QString::number(l.idGasto.value_or(0));
        QCOMPARE(ids.join(QLatin1Char(',')), gastos);
        // Each line takes its expense's classification too.
        QCOMPARE(d.first().idEconomico, std::optional<qint64>(d.first().idGasto == 7 ? 31 : 32));

        // Saving pairs the sheet's own lines the same way.
        s.setDetalleTalCual(base);
        s.prepararDetalleAntesDeGuardar();
        QStringList propias;
        for (const NuevoComprobanteLinea &l : s.detalle())
            propias << QString::number(l.idGasto.value_or(0));
        QCOMPARE(propias.join(QLatin1Char(',')), gastos);
    }

    // The create body, key for key, as the service receives it.
    void cuerpoPorGasto()
    {
        Hoja h;
        h.crearCon(FakeWriteScenario::answered);
        QVERIFY(h.correr(h.envio->guardar()));
        QCOMPARE(h.posts(kComprobantesLista), 1);
        // Compared as text, so the order of the keys and the way numbers are written count too.
        // The price includes IGV: 100 / 1.18 gives a subtotal of 84.75, and the remaining 15.25 is
        // the IGV, so the two add up to the total. The same split has to appear in the voucher, in
        // detalle_lineas and in items.
        const QString cuerpo = QString::fromUtf8(h.service.requestsTo("POST", kComprobantesLista).first().body);
        QCOMPARE(cuerpo,
                 QStringLiteral(
                     R"({"sentido":"compra","tipo":"factura","serie":"F001","numero":"123","fecha_emision":"2025-03-07",)"
                     R"("moneda":"PEN","subtotal":84.75,"igv":15.25,"total":100,"importe_incluye_igv":true,)"
                     R"("como_borrador":true,"aplica_retencion":false,"tercero_doc_snapshot":"20111111111",)"
                     R"("tercero_nombre_snapshot":"Grifos del Sur SAC","meta_json":{"modo_registro":"libro",)"
                     R"("gasto_tipo":"eventual","comprobante_ruc_cliente":"","id_economico":31,"economico_grupo":"OPE",)"
                     R"("servicio_codigo":"S-9","ids_gasto":[7],"detalle_lineas":[{"descripcion":"Diesel","id_gasto":7,)"
                     R"("id_economico":31,"economico_grupo":"OPE","economico_generica":"Combustible",)"
                     R"("economico_especifica":"Diesel","economico_ambito":"operativo","cantidad":1,"precio_unitario":100,)"
                     R"("subtotal":84.75,"igv":15.25,"total":100}],"gastos_relacionados":[{"id_gasto":7,"id_pago":40,)"
                     R"("id_aplicacion":501,"id_economico":31,"descripcion":"Combustible · Diesel","monto_total":100,)"
                     R"("pagado":100,"monto_aplicado_en_pago":100,"pendiente":0,"economico_grupo":"OPE",)"
                     R"("servicio_codigo":"S-9","economico_generica":"Combustible","economico_especifica":"Diesel",)"
                     R"("economico_ambito":"operativo","ejecutora_nombre":"Lima"}],"id_gasto":7,"id_pago":40,)"
                     R"("id_aplicacion":501},"items":[{"descripcion":"Diesel","id_gasto":7,"id_economico":31,)"
                     R"("economico_grupo":"OPE","economico_generica":"Combustible","economico_especifica":"Diesel",)"
                     R"("economico_ambito":"operativo","cantidad":1,"precio_unitario":100,"subtotal":84.75,"igv":15.25,)"
                     R"("total":100}]})"));
        QCOMPARE(h.exitos, QStringList{NuevoComprobanteEnvio::kBorradorGuardado});
    }

    // The keys that change with the payment, the supplier and the purchase book.
    void cuerpoSegunElCaso_data()
    {
        QTest::addColumn<QString>("caso");
        // Pairs of key and JSON value separated by "|", in the order they are looked up. "-" means
        // the key is in neither the body nor meta_json, which is not the same as being there with
        // an empty value.
        QTest::addColumn<QString>("esperado");
        QTest::newRow("para todos: los gastos del pago, sin aplicación")
            << "para_todos" << R"(ids_gasto=[7,8]|id_gasto=7|id_pago=40|id_aplicacion=-|match_libro=-)";
        QTest::newRow("RUC en blanco: solo la razón social") << "ruc_blanco" << R"(tercero_doc_snapshot=-|tercero_nombre_snapshot="Grifos del Sur SAC")";
        QTest::newRow("boleta del libro: sin match_libro") << "boleta_libro" << R"(match_libro=-)";
        QTest::newRow("factura del libro: con match_libro")
            << "factura_libro" << R"(match_libro=sí)";
    }
    void cuerpoSegunElCaso()
    {
        QFETCH(QString, caso);
        QFETCH(QString, esperado);
        // The sheet has only expense 7 loaded; expense 8 is known just from this payment's
        // snapshot (60 + 40 = 100). Finding both in ids_gasto shows that the ids come from the
        // payment.
        const QByteArray paraTodos =
            R"({"id_pago":40,"id_organizacion":1,"monto":100,"meta_json":{"comprobante_modo":"para_todos",
                "comprobante_aplicaciones_snapshot":[{"id_gasto":7,"monto_aplicado":60},{"id_gasto":8,"monto_aplicado":40}]}})";
        Hoja h(false, gastoJson(), caso == "para_todos" ? paraTodos : QByteArray());
        // Spaces alone have to count as no RUC: the key is left out of the body instead of being
        // sent blank.
        if (caso == "ruc_blanco")
            h.s->setRuc(QStringLiteral("  "));
        if (caso == "boleta_libro" || caso == "factura_libro") {
            h.s->setTipo(caso == "boleta_libro" ? QStringLiteral("boleta") : QStringLiteral("factura"));
            h.s->setCompraLibroSel(QJsonObject{{"id_row", 55}, {"serie", "F001"}, {"numero", "123"}, {"__match_score", 92},
                                               {"ruc", "RUC 20111111111"}});
            // Puts the total and the line back to 100.00, whatever changing the type and choosing
            // the book row did to them.
            h.lineas(QStringLiteral("100"), {QStringLiteral("100")});
        }
        h.crearCon(FakeWriteScenario::answered);
        QVERIFY(h.correr(h.envio->guardar()));
        QCOMPARE(h.posts(kComprobantesLista), 1);
        const QJsonObject cuerpo = h.cuerpo("POST", kComprobantesLista);
        const QJsonObject meta = cuerpo.value("meta_json").toObject();
        QStringList visto;
        for (const QString &par : esperado.split(QLatin1Char('|'))) {
            const QString clave = par.section(QLatin1Char('='), 0, 0);
            // The body is searched before meta_json, so a row need not say where its key lives; a
            // key found in both would be read from the body.
            const QJsonValue v = cuerpo.contains(clave) ? cuerpo.value(clave) : meta.value(clave);
            // QJsonDocument writes only objects and arrays, so a single value is wrapped in an
            // array and the brackets are cut off again: [40] becomes 40. match_libro is an object
            // and is reduced to a yes here; its content is checked below.
            QString texto = QStringLiteral("-");
            if (clave == QLatin1String("match_libro") && !v.isUndefined())
                texto = QStringLiteral("sí");
            else if (!v.isUndefined())
                texto = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
            visto << clave + QLatin1Char('=') + texto;
        }
        QCOMPARE(visto.join(QLatin1Char('|')), esperado);
        // The row's __match_score leaves as score, and "RUC 20111111111" loses its prefix on the
        // way to ruc_proveedor.
        if (caso == "factura_libro")
            QVERIFY(h.service.requestsTo("POST", kComprobantesLista).first().body.contains(
                R"("match_libro":{"id_row":55,"serie":"F001","numero":"123","score":92,"ruc_proveedor":"20111111111"})"));
        // Expense 7 carries application 501 in its own data. With one voucher for the whole
        // payment that id must not slip into the related expenses either.
        if (caso == "para_todos") {
            for (const QJsonValue &e : meta.value("gastos_relacionados").toArray())
                QVERIFY(!e.toObject().contains("id_aplicacion"));
        }
    }

    // A free group: the plan (its lowest id first), the group's payment on each.
    void cuerpoAgrupacionLibre()
    {
        // The fixture lends only its service, client and clock here; its own state and sender stay
        // idle while a second pair is built for the group.
        Hoja h;
        NuevoComprobanteEntrada e;
        // Opens with expense 3 alone. Its metadata names the plan as 3, 1, 2, so the other two
        // have to come from the loaded lists.
        e.gastosIniciales = fiscal_fixtures::gastos(R"([{"id_gasto":3,"fecha_gasto":"2025-03-03","id_aplicacion":603,
            "id_pago_referencia_comprobantes":50,"pagado":30,"monto_aplicado_en_pago":30,
            "meta_json":{"comprobante_grupo_pago":50,"comprobante_grupo":1,"comprobante_grupo_ids_gasto":[3,1,2]}}])");
        NuevoComprobanteDependencias d;
        d.api = h.cliente.get();
        auto s = std::make_unique<NuevoComprobanteSheetState>(d, e);
        const QList<GastoPendiente> cargados = fiscal_fixtures::gastos(R"([
            {"id_gasto":1,"fecha_gasto":"2025-03-09","id_pago_referencia_comprobantes":50,"pagado":40,"monto_aplicado_en_pago":40},
            {"id_gasto":2,"fecha_gasto":"2025-03-01","id_pago_referencia_comprobantes":50,"pagado":20,"monto_aplicado_en_pago":20}])");
        s->setListasCargadas(cargados + e.gastosIniciales,
                             fiscal_fixtures::pagos(R"([{"id_pago":50,"id_organizacion":1,"monto":90,
                                 "meta_json":{"comprobante_modo":"agrupacion_libre"}}])"),
                             {});
        s->setGastoPrincipal(e.gastosIniciales.first());
        // Brings expenses 1 and 2 of the plan into the sheet. Without them the lines of 20, 30 and
        // 40 would have a single expense to be paired with.
        s->asegurarGastosExtraPlanAgrupacionLibre();
        s->setSerie(QStringLiteral("F001"));
        s->setNumero(QStringLiteral("5"));
        s->setRazonSocial(QStringLiteral("Grifos del Sur SAC"));
        s->setTotalTexto(QStringLiteral("90"));
        QList<NuevoComprobanteLinea> d3;
        // The prices are the amounts paid on expenses 2, 3 and 1, in that order, and add up to the
        // total of 90. Each line therefore has one exact match, which gives the 2,3,1 expected at
        // the end.
        for (const char *p : {"20", "30", "40"})
            d3 << NuevoComprobanteLinea::con(QStringLiteral("x"), Decimal::fromInteger(1), *Decimal::fromString(QString::fromLatin1(p)));
        s->setDetalleTalCual(d3);
        QVERIFY(s->anclaGrupoAgrupacionLibre());
        NuevoComprobanteEnvio envio(*s);
        QStringList avisos;
        QObject::connect(&envio, &NuevoComprobanteEnvio::aviso, &envio, [&](const UserNotice &a) { avisos << a.text; });
        h.crearCon(FakeWriteScenario::answered);
        QVERIFY(h.correr(envio.guardar()));
        // Checked before counting the posts, so that a refused save fails with its notice in the
        // message and not just with a wrong count.
        QVERIFY2(avisos.isEmpty(), qPrintable(avisos.join('|')));
        QCOMPARE(h.posts(kComprobantesLista), 1);
        const QJsonObject meta = h.cuerpo("POST", kComprobantesLista).value("meta_json").toObject();
        QCOMPARE(meta.value("ids_gasto").toArray(), (QJsonArray{1, 2, 3}));
        QCOMPARE(meta.value("id_gasto").toInt(), 1);
        QCOMPARE(meta.value("id_pago").toInt(), 50);
        QVERIFY(!meta.contains("id_aplicacion"));
        QStringList relacionados;
        for (const QJsonValue &v : meta.value("gastos_relacionados").toArray()) {
            const QJsonObject r = v.toObject();
            relacionados << QStringLiteral("%1@%2").arg(r.value("id_gasto").toInt()).arg(r.value("id_pago").toInt());
            QVERIFY(!r.contains("id_aplicacion"));
        }
        // ids_gasto is sorted by id, but the related expenses follow their dates: 2 on 1 March, 3
        // on 3 March, 1 on 9 March. Each names payment 50, also expense 3, whose own application
        // 603 is left out.
        QCOMPARE(relacionados.join(','), QStringLiteral("2@50,3@50,1@50"));
        // The lines were paired with the plan's expenses by amount.
        QStringList lineas;
        for (const QJsonValue &v : meta.value("detalle_lineas").toArray())
            lineas << QString::number(v.toObject().value("id_gasto").toInt());
        QCOMPARE(lineas.join(','), QStringLiteral("2,3,1"));
    }

    // However the create's answer is lost, it leaves once; the sheet knows
    // the outcome before it offers saving again, and never says "Borrador
    // guardado" without the draft.
    void crearUnaSolaVez_data()
    {
        QTest::addColumn<FakeWriteScenario>("escenario");
        QTest::addColumn<int>("relectura");
        for (const FakeWriteScenario e : fake_write::all()) {
            // A refused write and an answered one settle the matter without a look-up, so one row
            // is enough. A write that is stored while its answer is lost is crossed with the three
            // results the look-up can have.
            if (!fake_write::stores(e) || e == FakeWriteScenario::answered) {
                QTest::newRow(fake_write::name(e)) << e << int(Relectura::loMuestra);
                continue;
            }
            QTest::addRow("%s, found", fake_write::name(e)) << e << int(Relectura::loMuestra);
            QTest::addRow("%s, not found", fake_write::name(e)) << e << int(Relectura::noLoMuestra);
            QTest::addRow("%s, list fails", fake_write::name(e)) << e << int(Relectura::falla);
        }
    }
    void crearUnaSolaVez()
    {
        QFETCH(FakeWriteScenario, escenario);
        QFETCH(int, relectura);
        Hoja h;
        h.relectura = Relectura(relectura);
        h.crearCon(escenario);
        QSignalSpy marca(h.s.get(), &NuevoComprobanteSheetState::savingChanged);
        QVERIFY(h.correr(h.envio->guardar()));
        QCOMPARE(h.posts(kComprobantesLista), 1);
        QVERIFY(!h.s->guardando());
        // The saving mark has to go up and come down again, hence at least two changes with the
        // first one true. guardando() being false after the run shows that it ended down,
        // whichever way the save went.
        QVERIFY(marca.size() >= 2);
        QCOMPARE(marca.first().first().toBool(), true);

        const IssueWords w = NuevoComprobanteEnvio::palabrasBorrador();
        // A refusal is a definite answer: its text is shown and nothing is left in doubt, so the
        // sheet does not close itself to another save.
        if (!fake_write::stores(escenario)) {
            QCOMPARE(h.avisos, QStringList{QStringLiteral("Periodo cerrado")});
            QVERIFY(h.exitos.isEmpty());
            QVERIFY(!h.envio->incierto());
            return;
        }
        if (escenario == FakeWriteScenario::answered || h.relectura == Relectura::loMuestra) {
            QCOMPARE(h.exitos, QStringList{NuevoComprobanteEnvio::kBorradorGuardado});
            QVERIFY(!h.envio->incierto());
            return;
        }
        QVERIFY(h.exitos.isEmpty());
        // A list that answers without the draft settles the question as not issued. The sheet says
        // so with its own text and is no longer uncertain.
        if (h.relectura == Relectura::noLoMuestra) {
            QVERIFY(!h.envio->incierto());
            QCOMPARE(h.envio->textoNoEmitido(), issueNotIssuedText(w));
            sinTextoCrudo(h.envio->textoNoEmitido());
            return;
        }
        // The list failing: saving stays closed until one more look settles it.
        QVERIFY(h.envio->incierto());
        QCOMPARE(h.envio->textoIncierto(), issueUnknownText(w));
        sinTextoCrudo(h.envio->textoIncierto());
        // Pressing save while the outcome is unknown must not send a second create, so the count
        // stays at 1.
        QVERIFY(h.correr(h.envio->guardar()));
        QCOMPARE(h.posts(kComprobantesLista), 1);
        // From here on the list shows the stored draft. comprobarDeNuevo() only reads, so the
        // success notice arrives with the number of posts still at 1.
        h.relectura = Relectura::loMuestra;
        QVERIFY(h.correr(h.envio->comprobarDeNuevo()));
        QCOMPARE(h.posts(kComprobantesLista), 1);
        QCOMPARE(h.exitos, QStringList{NuevoComprobanteEnvio::kBorradorGuardado});
    }

    void confirmarUnaSolaVez_data()
    {
        QTest::addColumn<FakeWriteScenario>("escenario");
        QTest::addColumn<int>("relectura");
        for (const FakeWriteScenario e : {FakeWriteScenario::answered, FakeWriteScenario::dropAfterCreate,
                                          FakeWriteScenario::badGatewayAfterCreate,
                                          FakeWriteScenario::gatewayTimeoutAfterCreate, FakeWriteScenario::holdAfterCreate,
                                          FakeWriteScenario::refusedOkFalse, FakeWriteScenario::notJsonAfterCreate}) {
            if (!fake_write::stores(e) || e == FakeWriteScenario::answered) {
                QTest::newRow(fake_write::name(e)) << e << int(Relectura::loMuestra);
                continue;
            }
            QTest::addRow("%s, read confirmed", fake_write::name(e)) << e << int(Relectura::loMuestra);
            QTest::addRow("%s, still a draft", fake_write::name(e)) << e << int(Relectura::noLoMuestra);
            QTest::addRow("%s, read fails", fake_write::name(e)) << e << int(Relectura::falla);
        }
    }
    void confirmarUnaSolaVez()
    {
        QFETCH(FakeWriteScenario, escenario);
        QFETCH(int, relectura);
        Hoja h(true);
        h.relectura = Relectura(relectura);
        h.confirmarCon(escenario);
        // Guards the setup: if the sheet could not be confirmed outright, the counts below would
        // be testing another branch.
        QVERIFY(h.s->puedeConfirmarBorradorEnFirme());
        QVERIFY(h.correr(h.envio->confirmar()));
        QCOMPARE(h.posts(kComprobante7Confirmar), 1);
        // The draft is stored exactly once before the confirmation, and looking up a lost answer
        // must not store it again.
        QCOMPARE(h.service.requestsTo("PATCH", kBorrador7).size(), 1);
        QVERIFY(!h.s->confirmando());
        const IssueWords w = NuevoComprobanteEnvio::palabrasConfirmacion();
        if (!fake_write::stores(escenario)) {
            QCOMPARE(h.avisos, QStringList{QStringLiteral("Periodo cerrado")});
            QVERIFY(h.exitos.isEmpty());
            return;
        }
        if (escenario == FakeWriteScenario::answered || h.relectura == Relectura::loMuestra) {
            QCOMPARE(h.exitos, QStringList{NuevoComprobanteEnvio::kComprobanteConfirmado});
            return;
        }
        QVERIFY(h.exitos.isEmpty());
        // The draft still reads as a draft, so the confirmation is reported as not done and the
        // sheet is not left uncertain.
        if (h.relectura == Relectura::noLoMuestra) {
            QVERIFY(!h.envio->incierto());
            QCOMPARE(h.envio->textoNoEmitido(), issueNotIssuedText(w));
            return;
        }
        QVERIFY(h.envio->incierto());
        QCOMPARE(h.envio->textoIncierto(), issueUnknownText(w));
        sinTextoCrudo(h.envio->textoIncierto());
        // Closed: a second press sends nothing.
        QVERIFY(h.correr(h.envio->confirmar()));
        QCOMPARE(h.posts(kComprobante7Confirmar), 1);
    }

    // The certificate leaves once, and a retry never certifies a gap twice.
    void constanciaUnaSolaVez_data()
    {
        QTest::addColumn<FakeWriteScenario>("escenario");
        QTest::addColumn<int>("relectura");
        QTest::newRow("answered") << FakeWriteScenario::answered << int(Relectura::loMuestra);
        QTest::newRow("drop, found") << FakeWriteScenario::dropAfterCreate << int(Relectura::loMuestra);
        QTest::newRow("504, list fails") << FakeWriteScenario::gatewayTimeoutAfterCreate << int(Relectura::falla);
        QTest::newRow("502, not found") << FakeWriteScenario::badGatewayAfterCreate << int(Relectura::noLoMuestra);
        QTest::newRow("held, found") << FakeWriteScenario::holdAfterCreate << int(Relectura::loMuestra);
        QTest::newRow("200 ok false") << FakeWriteScenario::refusedOkFalse << int(Relectura::loMuestra);
        QTest::newRow("200 not JSON, found") << FakeWriteScenario::notJsonAfterCreate << int(Relectura::loMuestra);
    }
    void constanciaUnaSolaVez()
    {
        QFETCH(FakeWriteScenario, escenario);
        QFETCH(int, relectura);
        Hoja h(true);
        h.relectura = Relectura(relectura);
        // A voucher of 60.00 against the 100.00 paid leaves a gap of 40.00, which is what sends
        // confirmar() through the certificate.
        h.lineas(QStringLiteral("60"), {QStringLiteral("60")});
        h.constanciaCon(escenario);
        QCOMPARE(h.s->gapsConstanciaSustentoParaConfirmar().size(), 1);
        QVERIFY(h.correr(h.envio->confirmar()));
        QCOMPARE(h.posts(kComprobantesConstancia), 1);
        const QJsonObject c = h.cuerpo("POST", kComprobantesConstancia);
        // The two 40s are unrelated: monto is the gap, 100 - 60, and id_pago is the number of the
        // payment.
        QCOMPARE(QString::fromUtf8(h.service.requestsTo("POST", kComprobantesConstancia).first().body),
                 QStringLiteral(R"({"id_gasto":7,"monto":40,"motivo":"Sin comprobante del proveedor","id_pago":40,)"
                                R"("id_comprobante_referencia":7,"moneda":"PEN"})"));
        // The certificate counts as done when it was answered or when the look-up found it, and
        // only then does the same run go on to confirm. While it is refused, missing or in doubt,
        // no confirmation may leave.
        const bool hecha = escenario == FakeWriteScenario::answered
                           || (fake_write::stores(escenario) && h.relectura == Relectura::loMuestra);
        QCOMPARE(h.posts(kComprobante7Confirmar), hecha ? 1 : 0);
        if (hecha) {
            QVERIFY(h.avisos.contains(QStringLiteral("Constancia de sustento generada")));
            return;
        }
        for (const QString &a : h.avisos)
            sinTextoCrudo(a);
        if (!fake_write::stores(escenario))
            QVERIFY(h.avisos.contains(QStringLiteral("Gasto sin saldo")));
        // Again: a stored certificate is read first and not asked for twice;
        // a refused one is asked for again.
        h.relectura = Relectura::loMuestra;
        // A refused certificate left nothing behind, so the route is switched to one that succeeds
        // for the second try. For a stored one the route stays as it is, because it must not be
        // called again.
        if (!fake_write::stores(escenario))
            h.constanciaCon(FakeWriteScenario::answered);
        h.avisos.clear();
        QVERIFY(h.correr(h.envio->confirmar()));
        QCOMPARE(h.posts(kComprobantesConstancia), fake_write::stores(escenario) ? 1 : 2);
        QCOMPARE(h.posts(kComprobante7Confirmar), 1);
    }

    // The confirmation's branches.
    void confirmacionExactaSinConstanciaEnviaCuerpoVacio()
    {
        Hoja h(true);
        QVERIFY(h.s->puedeProcederAConfirmarOConstancia());
        QVERIFY(h.correr(h.envio->confirmar()));
        QCOMPARE(h.dialogosConstancia, 0);
        // With no balance dialog there are no amounts per expense to send, and the body is an
        // empty object, not an empty payload.
        QCOMPARE(h.service.requestsTo("POST", kComprobante7Confirmar).first().body, QByteArray("{}"));
        QCOMPARE(h.exitos, QStringList{NuevoComprobanteEnvio::kComprobanteConfirmado});
        // The draft was stored first, then the preview asked.
        QStringList orden;
        // Only requests under the draft's path are kept. Finding the PATCH first therefore means
        // that the draft itself was neither read nor previewed before it was stored.
        for (const FakeRequest &r : h.service.requests())
            if (r.path.startsWith(kBorrador7))
                orden << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path.mid(kBorrador7.size());
        QCOMPARE(orden.first(), QStringLiteral("PATCH "));
        QVERIFY(orden.indexOf(QStringLiteral("GET /confirmar/preview")) < orden.indexOf(QStringLiteral("POST /confirmar")));
    }

    void brechaDeCuarentaAntesDeLaVistaPrevia()
    {
        Hoja h(true);
        h.lineas(QStringLiteral("60"), {QStringLiteral("60")});
        h.constanciaCon(FakeWriteScenario::answered);
        // The gap of 40.00 rules out confirming directly, but the sheet may still go ahead because
        // a certificate can cover it. The two answers differ only in this situation, so both are
        // checked.
        QVERIFY(!h.s->puedeConfirmarBorradorEnFirme());
        QVERIFY(h.s->puedeProcederAConfirmarOConstancia());
        QVERIFY(h.correr(h.envio->confirmar()));
        QCOMPARE(h.dialogosConstancia, 1);
        int constancia = -1;
        int preview = -1;
        const QList<FakeRequest> rs = h.service.requests();
        // Keeps the last position of each path, with -1 for never sent. The check after the loop
        // thus also fails if the certificate or the preview never left.
        for (int i = 0; i < rs.size(); ++i) {
            if (rs[i].path == kComprobantesConstancia)
                constancia = i;
            if (rs[i].path == kComprobante7Preview)
                preview = i;
        }
        QVERIFY(constancia >= 0 && constancia < preview);
        QCOMPARE(h.exitos, QStringList{NuevoComprobanteEnvio::kComprobanteConfirmado});
    }

    void cuarentaCentimosNoPidenConstancia()
    {
        Hoja h(true);
        // The gap is 100.00 - 99.60 = 0.40, small enough to be let through: no certificate is
        // asked for and the draft can be confirmed as it is.
        h.lineas(QStringLiteral("99.60"), {QStringLiteral("99.60")});
        QVERIFY(h.s->gapsConstanciaSustentoParaConfirmar().isEmpty());
        QVERIFY(h.s->puedeConfirmarBorradorEnFirme());
        QVERIFY(h.correr(h.envio->confirmar()));
        QCOMPARE(h.dialogosConstancia, 0);
        QCOMPARE(h.posts(kComprobantesConstancia), 0);
        QCOMPARE(h.posts(kComprobante7Confirmar), 1);
    }

    void constanciaCanceladaDejaElBorradorActualizado()
    {
        Hoja h(true);
        h.lineas(QStringLiteral("60"), {QStringLiteral("60")});
        // An empty motive is what the dialog returns when it is dismissed. The draft has already
        // been stored by then, so its PATCH stays at 1, while the preview and the confirmation
        // after the dialog never leave.
        h.motivo.reset();
        QVERIFY(h.correr(h.envio->confirmar()));
        QCOMPARE(h.service.requestsTo("PATCH", kBorrador7).size(), 1);
        QCOMPARE(h.requestsTo("GET", kComprobante7Preview), 0);
        QCOMPARE(h.posts(kComprobante7Confirmar), 0);
        QVERIFY(!h.s->confirmando());
        QVERIFY(h.exitos.isEmpty());
    }

    void vistaPreviaRehusa_data()
    {
        QTest::addColumn<QByteArray>("preview");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("DETALLE_GASTOS_MISMATCH con mensaje")
            << QByteArray(R"({"data":{"puede_confirmar":false,"error_code":"DETALLE_GASTOS_MISMATCH","mensaje":"El detalle no cuadra."}})")
            << "El detalle no cuadra. Usá «Aplicar excepción» si el pago es correcto y no habrá más sustento.";
        // Without a message the error code takes its place, and the hint about the exception is
        // added just the same.
        QTest::newRow("DETALLE_GASTOS_MISMATCH sin mensaje: el código")
            << QByteArray(R"({"data":{"puede_confirmar":false,"error_code":"DETALLE_GASTOS_MISMATCH"}})")
            << "DETALLE_GASTOS_MISMATCH Usá «Aplicar excepción» si el pago es correcto y no habrá más sustento.";
        // This answer has no "data" wrapper around it, unlike the two above; the preview has to be
        // understood in both shapes.
        QTest::newRow("otro motivo") << QByteArray(R"({"puede_confirmar":false,"mensaje":"Periodo cerrado"})")
                                     << "Periodo cerrado";
        // The text "true" is not the boolean true, so the preview does not count as permission and
        // the general notice is shown.
        QTest::newRow("sin motivo") << QByteArray(R"({"puede_confirmar":"true"})")
                                    << "No se puede confirmar el comprobante con el vínculo fiscal actual.";
        // A balance is required but there are no lines to fill it in with. The confirmation stops
        // before the dialog, which would open empty.
        QTest::newRow("cuadre sin líneas")
            << QByteArray(R"({"puede_confirmar":true,"requiere_cuadre_pago_excepcion":true})")
            << "No se pudieron cargar las líneas del pago para el cuadre.";
    }
    void vistaPreviaRehusa()
    {
        QFETCH(QByteArray, preview);
        QFETCH(QString, aviso);
        Hoja h(true);
        h.service.on("GET", kComprobante7Preview, FakeResponse::json(200, preview));
        QVERIFY(h.correr(h.envio->confirmar()));
        QCOMPARE(h.avisos, QStringList{aviso});
        QCOMPARE(h.posts(kComprobante7Confirmar), 0);
        QCOMPARE(h.dialogosCuadre, 0);
        QVERIFY(!h.s->confirmando());
        QVERIFY(!h.envio->incierto());
    }

    void cuadreDelPagoVaConLaConfirmacion()
    {
        Hoja h(true);
        // The pago_total comes as text and comprobante_total as a number. The second line has
        // expense id 0, and nothing for it may reach the confirmation body.
        h.service.on("GET", kComprobante7Preview, FakeResponse::json(200, R"({"data":{"puede_confirmar":true,
            "tiene_cierre_excepcion":true,"pago_total":"100","comprobante_total":100,
            "lineas":[{"id_gasto":7,"monto_pago":100,"monto_comprobante":100},{"id_gasto":0,"monto_pago":1}]}})"));
        // The dialog's figure differs from the 100 in the preview, so the 99.5 in the body can
        // only have come from the dialog.
        h.cuadre = QMap<qint64, Decimal>{{7, *Decimal::fromString(QStringLiteral("99.50"))}};
        QVERIFY(h.correr(h.envio->confirmar()));
        QCOMPARE(h.dialogosCuadre, 1);
        QCOMPARE(h.service.requestsTo("POST", kComprobante7Confirmar).first().body,
                 QByteArray(R"({"montos_por_gasto":[{"id_gasto":7,"monto":99.5}]})"));
        // Dismissed: nothing confirmed.
        Hoja otra(true);
        // Here the other flag, requiere_cuadre_pago_excepcion, asks for the balance. Either one is
        // enough to open the dialog.
        otra.service.on("GET", kComprobante7Preview, FakeResponse::json(200, R"({"puede_confirmar":true,
            "requiere_cuadre_pago_excepcion":true,"lineas":[{"id_gasto":7}]})"));
        QVERIFY(otra.correr(otra.envio->confirmar()));
        QCOMPARE(otra.dialogosCuadre, 1);
        QCOMPARE(otra.posts(kComprobante7Confirmar), 0);
    }

    // Content checks before anything leaves.
    void contenidoRehusado_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("una línea de saldo de 2 × 30.00 contra 100.00")
            << "saldo" << "El total de ítems debe coincidir con el total del comprobante";
        QTest::newRow("sin RUC ni razón social") << "proveedor" << "Ingresa al menos RUC o razón social del proveedor";
        QTest::newRow("sin ítems") << "items" << "Ingresa al menos un ítem en el detalle";
        QTest::newRow("para todos sin pago")
            << "para_todos" << "En modo «un comprobante para todos», indica el pago de tesorería.";
    }
    void contenidoRehusado()
    {
        QFETCH(QString, caso);
        QFETCH(QString, aviso);
        // A for-all payment the service gave no id.
        const QByteArray sinId = R"({"id_pago":0,"id_organizacion":1,"monto":100,"meta_json":{"comprobante_modo":"para_todos",
            "comprobante_aplicaciones_snapshot":[{"id_gasto":7,"monto_aplicado":60},{"id_gasto":8,"monto_aplicado":40}]}})";
        // Both places a payment id could come from are emptied: the payment itself has id 0, and
        // the expense's reference and application are null.
        Hoja h(true, caso == "para_todos" ? gastoJson(R"(,"id_pago_referencia_comprobantes":null,"id_aplicacion":null)") : gastoJson(),
               caso == "para_todos" ? sinId : QByteArray());
        if (caso == "saldo")
            h.s->setDetalleTalCual({NuevoComprobanteLinea::con(QStringLiteral("x"), Decimal::fromInteger(2),
                                                                Decimal::fromInteger(30))});
        if (caso == "proveedor") {
            h.s->setRuc(QString());
            h.s->setRazonSocial(QStringLiteral(" "));
        }
        if (caso == "items")
            h.s->setDetalleTalCual({});
        // The cards take a lone line as covering the whole 100.00, while the content check
        // multiplies it out to 2 × 30.00 = 60.00. This makes sure the refusal comes from the
        // second and not from an unbalanced card.
        if (caso == "saldo")
            QVERIFY2(h.s->cuadraCorrectamente(), "the cards balance on the line's effective amount");
        QVERIFY(h.correr(h.envio->confirmar()));
        QVERIFY(h.correr(h.envio->guardarBorradorEdicion()));
        QCOMPARE(h.avisos.value(0), aviso);
        // value() gives an empty string for a missing entry. In the first three cases saving the
        // edit is refused with the same text as confirming; the for-all rule gives a single
        // notice, and one PATCH leaves over the two calls.
        QCOMPARE(h.avisos.value(1), caso == "para_todos" ? QString() : aviso);
        QCOMPARE(h.service.requestsTo("PATCH", kBorrador7).size(), caso == "para_todos" ? 1 : 0);
        QCOMPARE(h.posts(kComprobante7Confirmar), 0);
    }
};

KORVAN_TEST_MAIN(TstNuevoComprobanteEnvio)

} // namespace tst_nuevo_comprobante_envio

#include "tst_nuevo_comprobante_envio.moc"
