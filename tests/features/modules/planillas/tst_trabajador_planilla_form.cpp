/*
 * Tests the worker form as a plain object, without showing a widget. Texts and picks go in through
 * setters, leer() turns them into a request body or into field errors and a notice, and guardar()
 * sends the body through actions that lead to a real controller, repository and API over a fake
 * HTTP service. Name lookups run in the controller, and a test passes their result and a running
 * count to the form, which decides whether to take the name. The tests about pauses and lost
 * answers run on a manual clock that they move forward themselves.
 */
#include "features/modules/planillas/controllers/planillas_controller.h"
#include "features/modules/planillas/forms/trabajador_planilla_form.h"
#include "fake_service.h"
#include "manual_task.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_trabajador_planilla_form {

using namespace std::chrono_literals;
using namespace test_support;
using Form = TrabajadorPlanillaForm;
using Texto = Form::Texto;
using Lista = Form::Lista;
using Campo = Form::Campo;
using Interruptor = Form::Interruptor;
using Fin = Form::Guardado::Fin;

namespace {

// The list and the create share this path; an update adds "/" and the worker's id.
const QString kWorkers = QStringLiteral("/api/auth/planillas/trabajadores");

// A stored worker as the service sends it; `extra` replaces keys.
TrabajadorPlanilla almacenado(const QJsonObject &extra = {})
{
    // The base is an active "planilla" worker with ONP and no fund, id 7. Document, name and entry
    // date are the same as in completar(), so creates and edits can expect the same start of the
    // body.
    QJsonObject o{{"id_trabajador", 7},
                  {"id_organizacion", 1},
                  {"tipo_documento", "DNI"},
                  {"numero_documento", "40123456"},
                  {"nombre_completo", "Ana Quispe"},
                  {"fecha_ingreso", "2024-02-01"},
                  {"modalidad_laboral", "planilla"},
                  {"remuneracion_basica", 1500},
                  {"regimen_pensionario", "ONP"},
                  {"tipo_seguro_salud", "ESSALUD"},
                  {"periodicidad_pago", "mensual"}};
    // insert() replaces a key that exists and adds one that does not, so a test can also supply
    // keys the base lacks, such as "afp".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return TrabajadorPlanilla::fromJson(o);
}

// Gives a new form what the save insists on: a document, a name and an entry date. The other
// values stay at their defaults. The name goes in as written by hand, which also keeps a later
// lookup from replacing it.
void completar(Form &f)
{
    f.setTexto(Texto::documento, "40123456");
    f.setNombreEscrito("Ana Quispe");
    f.setTexto(Texto::fechaIngreso, "2024-02-01");
}

// Returns the exact bytes of the body, so comparisons cover the order of the keys too. When the
// form refuses, the result is empty and a contains() check fails instead of reading an absent
// value.
QByteArray cuerpo(Form &f)
{
    const Form::Lectura l = f.leer();
    return l.envio ? l.envio->toJson().toJson() : QByteArray();
}

// A short worker for the service's answers; the name is made from the document, so "1" gives "P
// 1".
QJsonObject trabajador(int id, const QString &doc)
{
    return {{"id_trabajador", id}, {"id_organizacion", 1}, {"numero_documento", doc}, {"nombre_completo", "P " + doc}};
}

// Takes an array or an object. Any other value would come out as an empty object, because that is
// what toObject() gives for it.
QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// Joins the real controller, repository and API to the fake service. A test about slow answers
// passes its own limits; the others keep the defaults.
struct Fixture
{
    explicit Fixture(PlanillasRepositoryLimites limites = {})
        : api(fake.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
              [] { return QStringLiteral("1"); })
        , repository(api, limites)
        , controller(repository)
    {
    }
    // Connects the form to the controller: create, update, and a new check of a result that was
    // left open. The lambdas hold a plain pointer to the controller, so the fixture has to outlive
    // a save that uses them.
    Form::Acciones acciones()
    {
        PlanillasController *c = &controller;
        Form::Acciones a;
        a.crear = [c](TrabajadorPlanillaEnvio e) { return c->createTrabajador(std::move(e)); };
        a.actualizar = [c](qint64 id, TrabajadorPlanillaEnvio e) { return c->updateTrabajador(id, std::move(e)); };
        a.comprobar = [c](IssueResult<TrabajadorPlanilla> r) -> QCoro::Task<IssueResult<TrabajadorPlanilla>> {
            return r.checkAgain(c);
        };
        return a;
    }
    // Declared in the order they depend on each other: the API takes the fake's address, the
    // repository the API, the controller the repository. Moving one would build an object from a
    // part that does not exist yet.
    FakeService fake;
    PlanillasApi api;
    PlanillasRepository repository;
    PlanillasController controller;
};

} // namespace

class TstTrabajadorPlanillaForm : public QObject
{
    Q_OBJECT
private slots:
    void validation_data();
    void validation();
    void payloads_data();
    void payloads();
    void storedValuesOutsideEntries();
    void afpSwitching();
    void lookupApplied();
    void dniFlowOnManualTime();
    void pickerRange();
    void createOutcomes_data();
    void createOutcomes();
    void editRefusalUnderName();
};

// What the save refuses, and with which words where.
void TstTrabajadorPlanillaForm::validation_data()
{
    // An error belongs to the field it appears under, while "aviso" is a notice for the whole
    // form. An empty text means that none is expected, and an empty "remuneracion" means that no
    // body is built.
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("documento");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("errorDocumento");
    QTest::addColumn<QString>("errorNombre");
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<QString>("remuneracion"); // the body's value when it reads
    // The document is a single space and counts as blank. Both errors are expected, so the check
    // must not stop at the first one.
    QTest::newRow("both field errors at once") << "DNI" << " " << "" << "2024-01-01" << "0" << "ID Documento"
                                               << "Ingresa el nombre completo" << "" << "";
    QTest::newRow("seven digits") << "DNI" << "4012345" << "Ana" << "2024-01-01" << "0" << "El DNI debe tener 8 dígitos"
                                  << "" << "" << "";
    // The rule of eight digits belongs to the DNI; a CE may have letters and a dash.
    QTest::newRow("CE with letters") << "CE" << "X-12ab" << "Ana" << "2024-01-01" << "0" << "" << "" << "" << "0";
    // A blank date is reported in the notice and not under a field.
    QTest::newRow("no entry date") << "DNI" << "40123456" << "Ana" << " " << "0" << "" << "" << "Indica la fecha de ingreso"
                                   << "";
    // What follows the comma decides its meaning: "12,50" has two digits after it and reads as
    // 12.5, while "1,500" in the next row has three and reads as 1500.
    QTest::newRow("decimal comma") << "DNI" << "40123456" << "Ana" << "2024-01-01" << "12,50" << "" << "" << "" << "12.5";
    QTest::newRow("thousands comma") << "DNI" << "40123456" << "Ana" << "2024-01-01" << "1,500" << "" << "" << ""
                                     << "1500";
    // With both a dot and a comma the amount is refused instead of guessed.
    QTest::newRow("dot thousands, comma decimals") << "DNI" << "40123456" << "Ana" << "2024-01-01" << "1.234,50" << ""
                                                   << "" << "Monto inválido" << "";
    QTest::newRow("negative") << "DNI" << "40123456" << "Ana" << "2024-01-01" << "-1" << "" << "" << "Monto inválido" << "";
    // Zero is a valid amount, unlike -1 in the row above, and a passport number may contain a
    // space.
    QTest::newRow("zero") << "Pasaporte" << "AB 1" << "Ana" << "2024-01-01" << "0" << "" << "" << "" << "0";
}

void TstTrabajadorPlanillaForm::validation()
{
    QFETCH(QString, tipo);
    QFETCH(QString, documento);
    QFETCH(QString, nombre);
    QFETCH(QString, fecha);
    QFETCH(QString, monto);
    QFETCH(QString, errorDocumento);
    QFETCH(QString, errorNombre);
    QFETCH(QString, aviso);
    QFETCH(QString, remuneracion);
    // A form without a stored worker is a create.
    Form f(std::nullopt);
    f.elegir(Lista::tipoDocumento, tipo);
    f.setTexto(Texto::documento, documento);
    f.setNombreEscrito(nombre);
    f.setTexto(Texto::fechaIngreso, fecha);
    f.setTexto(Texto::monto, monto);
    // Reading the form is also what fills in its field checks, so this has to come before the
    // errors are compared.
    const Form::Lectura l = f.leer();
    QCOMPARE(f.checks().problem(Campo::documento).value_or(QString()), errorDocumento);
    QCOMPARE(f.checks().problem(Campo::nombre).value_or(QString()), errorNombre);
    QCOMPARE(l.aviso.value_or(QString()), aviso);
    // Ties the two outcomes together: a body exists exactly when the row expects an amount.
    QCOMPARE(l.envio.has_value(), !remuneracion.isEmpty());
    if (l.envio)
        QCOMPARE(l.envio->remuneracionBasica, *Decimal::fromString(remuneracion));
}

// The body per family, keys in order.
void TstTrabajadorPlanillaForm::payloads_data()
{
    QTest::addColumn<QJsonObject>("stored"); // empty: a create
    QTest::addColumn<QString>("modalidad");  // picked; empty keeps the stored one
    QTest::addColumn<QByteArray>("body");
    // The start that all the bodies share; completar() and almacenado() both lead to these values.
    const QByteArray base = R"({"tipo_documento":"DNI","numero_documento":"40123456","nombre_completo":"Ana Quispe","fecha_ingreso":"2024-02-01",)";
    // Shows the defaults of a new worker: "planilla", active, ONP, ESSALUD and monthly pay. Under
    // ONP the fund and its commission are sent as null and not left out.
    QTest::newRow("create, plame, nothing touched")
        << QJsonObject() << QString()
        << base + R"("modalidad_laboral":"planilla","remuneracion_basica":0,"es_activo":true,"situacion_laboral":"activo","fecha_cese":null,"regimen_pensionario":"ONP","afp":null,"tipo_comision_afp":null,"tipo_seguro_salud":"ESSALUD","periodicidad_pago":"mensual","asignacion_familiar":false,"otros_ingresos_5ta":false,"aplica_retencion_4ta":false})";
    // A fee receipt has no pension, insurance or pay period, so those keys are absent and not
    // null.
    QTest::newRow("create, rh")
        << QJsonObject() << "recibo_honorarios"
        << base + R"("modalidad_laboral":"recibo_honorarios","remuneracion_basica":0,"es_activo":true,"situacion_laboral":"activo","fecha_cese":null,"aplica_retencion_4ta":false,"asignacion_familiar":false})";
    // Like the fee receipt, with "razon_social" added, which is null while nothing has been
    // entered.
    QTest::newRow("create, locacion")
        << QJsonObject() << "locacion_servicios"
        << base + R"("modalidad_laboral":"locacion_servicios","remuneracion_basica":0,"es_activo":true,"situacion_laboral":"activo","fecha_cese":null,"razon_social":null,"aplica_retencion_4ta":false,"asignacion_familiar":false})";
    // Changing the kind also changes the flags: the stored family allowance is true but goes out
    // as false, while the 4ta retention stays true. The basic pay of 1500 is kept.
    QTest::newRow("edit, cas to rh drops the pension keys")
        << QJsonObject{{"modalidad_laboral", "cas"}, {"regimen_pensionario", "AFP"}, {"afp", "PRIMA"}, {"asignacion_familiar", true},
                       {"aplica_retencion_4ta", true}}
        << "recibo_honorarios"
        << base + R"("modalidad_laboral":"recibo_honorarios","remuneracion_basica":1500,"es_activo":true,"situacion_laboral":"activo","fecha_cese":null,"aplica_retencion_4ta":true,"asignacion_familiar":false})";
    // Values that the lists do not offer go back as they were stored as long as nobody picks
    // another. Hours are rounded to one decimal, so 7.25 is sent as 7.3, and the 5 days stay as
    // they are.
    QTest::newRow("edit, stored otro and working times")
        << QJsonObject{{"regimen_pensionario", "otro"}, {"tipo_seguro_salud", "otro"}, {"jornada_dias_semana", 5},
                       {"jornada_horas_dia", 7.25}, {"periodicidad_pago", "semanal"}, {"modalidad_laboral", "destajo"}}
        << QString()
        << base + R"("modalidad_laboral":"destajo","remuneracion_basica":1500,"es_activo":true,"situacion_laboral":"activo","fecha_cese":null,"regimen_pensionario":"otro","afp":null,"tipo_comision_afp":null,"tipo_seguro_salud":"otro","periodicidad_pago":"semanal","asignacion_familiar":false,"otros_ingresos_5ta":false,"aplica_retencion_4ta":false,"jornada_dias_semana":5,"jornada_horas_dia":7.3})";
    // An inactive worker is sent as "cesado" with the leaving date. The commission is trimmed and
    // put in lower case, so " Mixta " becomes "mixta".
    QTest::newRow("edit, inactive with its leaving date")
        << QJsonObject{{"es_activo", false}, {"fecha_cese", "2025-03-31"}, {"regimen_pensionario", "AFP"}, {"afp", "INTEGRA"},
                       {"tipo_comision_afp", " Mixta "}}
        << QString()
        << base + R"("modalidad_laboral":"planilla","remuneracion_basica":1500,"es_activo":false,"situacion_laboral":"cesado","fecha_cese":"2025-03-31","regimen_pensionario":"AFP","afp":"INTEGRA","tipo_comision_afp":"mixta","tipo_seguro_salud":"ESSALUD","periodicidad_pago":"mensual","asignacion_familiar":false,"otros_ingresos_5ta":false,"aplica_retencion_4ta":false})";
}

void TstTrabajadorPlanillaForm::payloads()
{
    QFETCH(QJsonObject, stored);
    QFETCH(QString, modalidad);
    QFETCH(QByteArray, body);
    std::optional<TrabajadorPlanilla> t;
    // An empty object stands for a create, so the worker stays unset and the form is filled in by
    // hand below.
    if (!stored.isEmpty())
        t = almacenado(stored);
    Form f(t);
    if (!t)
        completar(f);
    // The pick comes after the stored worker is loaded, so the row tests a change and not an
    // initial value.
    if (!modalidad.isEmpty())
        f.elegir(Lista::modalidad, modalidad);
    // Compared byte by byte: a key that is missing, extra or out of order fails the row.
    QCOMPARE(cuerpo(f), body);
}

// Values off the entries: kept as one more entry, or shown by their alias.
void TstTrabajadorPlanillaForm::storedValuesOutsideEntries()
{
    Form f(almacenado({{"modalidad_laboral", "Destajo"}, {"regimen_pensionario", "otro"}, {"tipo_seguro_salud", "otro"},
                       {"periodicidad_pago", "semanal"}, {"tipo_documento", " cedula "}}));
    // " cedula " is trimmed and recognized as another name for CE.
    QCOMPARE(f.valor(Lista::tipoDocumento), QStringLiteral("CE"));
    // valorMostrado() is what the list displays and valor() what the form holds. A stored "otro"
    // is displayed as ONP, but it would still be sent as "otro", as the payload row for it shows.
    QCOMPARE(f.valorMostrado(Lista::regimen), QStringLiteral("ONP"));
    QCOMPARE(f.valorMostrado(Lista::seguro), QStringLiteral("ESSALUD"));
    // The stored "otro" adds no entry here, because it is displayed as ONP.
    QCOMPARE(f.opciones(Lista::regimen).size(), 2);
    const QList<OpcionTrabajador> modalidades = f.opciones(Lista::modalidad);
    // The nine include the heading at index 3, which is marked as not selectable, and the stored
    // "Destajo" added at the end with its capital letter.
    QCOMPARE(modalidades.size(), 9);
    QCOMPARE(modalidades.at(3), (OpcionTrabajador{"__header_subtipos_plame__", "Subtipos PLAME (misma liquidación)", false}));
    QCOMPARE(modalidades.at(4).texto, QStringLiteral("CAS (Contrato Administrativo de Servicios) · alias PLAME"));
    QCOMPARE(modalidades.last().valor, QStringLiteral("Destajo"));
    // A stored period that the list does not know gets an entry whose text is the value itself.
    QCOMPARE(f.opciones(Lista::periodicidad).last(), (OpcionTrabajador{"semanal", "semanal"}));
    // The heading cannot be picked; a pick of the regime replaces "otro".
    f.elegir(Lista::modalidad, "__header_subtipos_plame__");
    QCOMPARE(f.valor(Lista::modalidad), QStringLiteral("Destajo"));
    f.elegir(Lista::regimen, "ONP");
    QCOMPARE(f.valor(Lista::regimen), QStringLiteral("ONP"));
    // Picking the empty value puts ESSALUD in place of the stored "otro"; the insurance is not
    // left blank.
    f.elegir(Lista::seguro, QString());
    QCOMPARE(f.valor(Lista::seguro), QStringLiteral("ESSALUD"));
}

void TstTrabajadorPlanillaForm::afpSwitching()
{
    Form f(std::nullopt);
    completar(f);
    // Picking AFP fills in a fund and a commission at once, so the body is complete without
    // further picks.
    f.elegir(Lista::regimen, "AFP");
    QCOMPARE(f.valor(Lista::afp), QStringLiteral("HABITAT"));
    QVERIFY(cuerpo(f).contains(R"("regimen_pensionario":"AFP","afp":"HABITAT","tipo_comision_afp":"flujo")"));
    // Going back to ONP sends both as null, although AFP had set them a moment before.
    f.elegir(Lista::regimen, "ONP");
    QVERIFY(cuerpo(f).contains(R"("regimen_pensionario":"ONP","afp":null,"tipo_comision_afp":null)"));
    // A stored AFP worker without a fund opens on Hábitat; a fund emptied is refused.
    Form g(almacenado({{"regimen_pensionario", "AFP"}, {"afp", ""}}));
    QCOMPARE(g.valor(Lista::afp), QStringLiteral("HABITAT"));
    g.elegir(Lista::afp, "PRIMA");
    QCOMPARE(g.valor(Lista::afp), QStringLiteral("PRIMA"));
    // A fund that is not in the list is added as its last entry and sent as stored, so editing
    // other fields does not lose it.
    Form h(almacenado({{"regimen_pensionario", "AFP"}, {"afp", "ZETA"}}));
    QCOMPARE(h.opciones(Lista::afp).last().valor, QStringLiteral("ZETA"));
    QVERIFY(cuerpo(h).contains(R"("afp":"ZETA")"));
    // Working times "7,5" and "0": the first read with its comma, the second left out.
    Form w(std::nullopt);
    completar(w);
    w.setTexto(Texto::diasSemana, "0");
    w.setTexto(Texto::horasDia, "7,5");
    const QByteArray b = cuerpo(w);
    // A zero leaves the key out altogether; it is not sent as 0.
    QVERIFY(!b.contains("jornada_dias_semana"));
    // The hours are the last key, so the body has to end with them.
    QVERIFY(b.endsWith(R"("jornada_horas_dia":7.5})"));
}

// Which held lookups the form takes: an edit only one ended after it opened.
void TstTrabajadorPlanillaForm::lookupApplied()
{
    const DniLookupResult ana{"40123456", "ANA QUISPE", {}};
    // The second argument is the number of lookups that had ended when the form opened. An edit
    // takes a result only with a higher number: opened at 3, it refuses one offered at 3 and takes
    // one offered at 4.
    Form edit(almacenado(), 3);
    // This call asks for the name without applying it, so the text is still the stored one
    // afterwards.
    QVERIFY(!edit.nombreDeLookup(ana, 3));
    QCOMPARE(edit.texto(Texto::nombre), QStringLiteral("Ana Quispe"));
    QVERIFY(edit.aplicarLookup(ana, 4));
    QCOMPARE(edit.texto(Texto::nombre), QStringLiteral("ANA QUISPE"));
    QVERIFY(!edit.aplicarLookup(ana, 5)); // already applied

    // A create is not bound by that number: opened at 3, it takes a result offered at 3, as long
    // as the document matches.
    Form nuevo(std::nullopt, 3);
    nuevo.setTexto(Texto::documento, "40123456");
    QVERIFY(nuevo.aplicarLookup(ana, 3)); // a create takes what is held
    // Shortens the number and completes it again, which makes it a new entry of the same DNI. The
    // name is then written by hand, and even a result with a higher number does not replace it.
    nuevo.setTexto(Texto::documento, "4012345");
    nuevo.setTexto(Texto::documento, "40123456");
    nuevo.setNombreEscrito("Otra");
    QVERIFY(!nuevo.aplicarLookup(ana, 4)); // typed by hand
    // The digits are those of the lookup, but the type is CE, so the form neither offers nor takes
    // a lookup.
    Form ce(std::nullopt);
    ce.elegir(Lista::tipoDocumento, "CE");
    ce.setTexto(Texto::documento, "40123456");
    QVERIFY(!ce.muestraConsultaDni());
    QVERIFY(!ce.aplicarLookup(ana, 1));
}

// The controller's pause and the form together, on the manual clock.
void TstTrabajadorPlanillaForm::dniFlowOnManualTime()
{
    // In both tests that use it, the manual clock is created before the fixture, so it is in place
    // when the controller is built.
    ManualTime time;
    Fixture fx;
    fx.fake.on("GET", "/api/auth/dni/40123456/", FakeResponse::json(200, R"({"ok": true, "dni": "40123456", "nombre": "ANA"})"));
    PlanillasController &c = fx.controller;
    Form f(std::nullopt, c.dniLookupsEnded());
    // Each text goes to the form and to the controller, as typing would do. No time passes between
    // them, so the four changes lead to one request.
    for (const QString t : {"4", "40123", "4012345", "40123456"}) {
        f.setTexto(Texto::documento, t);
        c.onDniChanged(t);
    }
    // The pause is 500 ms: after 499 no request has gone out, and one more millisecond sends it.
    time.advance(499ms);
    QCOMPARE(fx.fake.requests().size(), 0);
    time.advance(1ms);
    // The pause runs on the manual clock, but the answer travels over a real local connection and
    // needs real waiting.
    QVERIFY(QTest::qWaitFor([&] { return c.dniResult().has_value(); }, 5000));
    QVERIFY(f.aplicarLookup(c.dniResult(), c.dniLookupsEnded()));
    QCOMPARE(f.texto(Texto::nombre), QStringLiteral("ANA"));

    // An edit of the same DNI opened now keeps its stored name, no request.
    Form edit(almacenado(), c.dniLookupsEnded());
    QVERIFY(!edit.aplicarLookup(c.dniResult(), c.dniLookupsEnded()));
    QCOMPARE(edit.texto(Texto::nombre), QStringLiteral("Ana Quispe"));
    // Typed before the answer: the lookup does not replace it.
    Form otro(std::nullopt, c.dniLookupsEnded());
    // Passing through a shorter number makes the controller see a change, so the same DNI is
    // looked up a second time.
    c.onDniChanged("4012345");
    otro.setTexto(Texto::documento, "40123456");
    c.onDniChanged("40123456");
    // The name is written before the clock moves, so it is there when the answer comes.
    otro.setNombreEscrito("Escrito");
    time.advance(500ms);
    QVERIFY(QTest::qWaitFor([&] { return c.dniResult().has_value(); }, 5000));
    QVERIFY(!otro.aplicarLookup(c.dniResult(), c.dniLookupsEnded()));
    QCOMPARE(otro.texto(Texto::nombre), QStringLiteral("Escrito"));
    // One request for each of the two times the number was typed; opening the edit added none.
    QCOMPARE(fx.fake.requests().size(), 2);
}

void TstTrabajadorPlanillaForm::pickerRange()
{
    // "Today" is passed in, so the expected days do not depend on when the test runs.
    const QDate hoy(2026, 6, 15);
    // A date before the range opens the picker on its first day, 1 January 1990. With today in
    // 2026, a date after it opens on 1 January 2031. A date inside is used as it is, leap day
    // included, and unreadable text gives today.
    QCOMPARE(Form::diaInicialPicker("1985-03-02", hoy), QDate(1990, 1, 1));
    QCOMPARE(Form::diaInicialPicker("2040-01-01", hoy), QDate(2031, 1, 1));
    QCOMPARE(Form::diaInicialPicker("2024-02-29", hoy), QDate(2024, 2, 29));
    QCOMPARE(Form::diaInicialPicker("x", hoy), hoy);
    QCOMPARE(Form::textoFecha(QDate(2024, 2, 9)), QStringLiteral("2024-02-09"));
    // A stored day out of range stays as stored until one is picked.
    Form f(almacenado({{"fecha_ingreso", "1970-01-01"}}));
    // The range limits where the picker opens and not what is saved, so an old entry date passes
    // through an edit unchanged.
    QVERIFY(cuerpo(f).contains(R"("fecha_ingreso":"1970-01-01")"));
}

// The create under every ending of the service, with the list read after
// it finding the worker, not finding it, or failing.
void TstTrabajadorPlanillaForm::createOutcomes_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<int>("lookup"); // 0 finds it, 1 does not, 2 fails
    QTest::addColumn<int>("fin");
    QTest::addColumn<QString>("shown");
    // The expected texts come from the shared helpers with the controller's words, so a change of
    // wording does not break the rows.
    const QString unknown = issueUnknownText(PlanillasController::palabrasTrabajador());
    const QString notIssued = issueNotIssuedText(PlanillasController::palabrasTrabajador());
    // Five ways in which the worker is created but the answer is lost or cannot be read. The form
    // can't tell from the answer what happened, so the list read afterwards decides.
    const FakeWriteScenario lost[] = {FakeWriteScenario::dropAfterCreate, FakeWriteScenario::badGatewayAfterCreate,
                                      FakeWriteScenario::gatewayTimeoutAfterCreate, FakeWriteScenario::holdAfterCreate,
                                      FakeWriteScenario::notJsonAfterCreate};
    for (const FakeWriteScenario s : lost) {
        // The same lost answer ends in three ways: the worker is in the list and counts as saved,
        // is not there and counts as not issued, or the list fails and the outcome stays unknown.
        // Five scenarios by three make fifteen rows.
        QTest::newRow(qPrintable(QString("%1, found").arg(fake_write::name(s)))) << s << 0 << int(Fin::guardado) << "";
        QTest::newRow(qPrintable(QString("%1, not found").arg(fake_write::name(s))))
            << s << 1 << int(Fin::noEmitido) << notIssued;
        QTest::newRow(qPrintable(QString("%1, list fails").arg(fake_write::name(s))))
            << s << 2 << int(Fin::desconocido) << unknown;
    }
    // A status of 200 with "ok" false is still a refusal, and the service's own text is shown.
    QTest::newRow("200 ok false") << FakeWriteScenario::refusedOkFalse << 0 << int(Fin::rechazado) << "Documento repetido";
    QTest::newRow("answered") << FakeWriteScenario::answered << 0 << int(Fin::guardado) << "";
}

void TstTrabajadorPlanillaForm::createOutcomes()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(int, lookup);
    QFETCH(int, fin);
    QFETCH(QString, shown);
    ManualTime time;
    PlanillasRepositoryLimites limites;
    limites.consulta = 2s;
    Fixture fx(limites);
    // The fake keeps both handlers and calls them later, so the flag and the counter are shared
    // pointers: the copies in the lambdas and this function all see the same values.
    auto stored = std::make_shared<bool>(false);
    auto reads = std::make_shared<int>(0);
    fx.fake.on("GET", kWorkers, [=](const FakeRequest &) {
        ++*reads;
        // The first read still succeeds in this case; from the second on the list answers with a
        // 500.
        if (lookup == 2 && *reads > 1)
            return FakeResponse::text(500, "x");
        // Another worker is in the list in all cases, so "not found" is tested on a list that has
        // entries.
        QJsonArray items{trabajador(1, "1")};
        // The new worker appears once the create has run, and only in the rows that should find
        // it. In the "not found" rows it was created but the list does not show it.
        if (*stored && lookup == 0)
            items.append(trabajador(9, "40123456"));
        return FakeResponse::json(200, json(QJsonObject{{"items", items}}));
    });
    fx.fake.onCreate("POST", kWorkers, scenario, json(trabajador(9, "40123456")), QStringLiteral("Documento repetido"),
                     [stored] { *stored = true; });
    Form f(std::nullopt);
    completar(f);
    // Starts the save and returns while it is still running, so the busy state can be checked
    // before the answer.
    auto watched = startWatched(f.guardar(fx.acciones()));
    QVERIFY(f.busy().saving());
    // While a save runs the form does not offer another, which keeps a second click from sending
    // the worker twice.
    QVERIFY(!f.puedeGuardar());
    // Moves the manual clock while the save runs, so a held answer reaches its time limit without
    // a real wait of that length.
    QVERIFY(driveOnManualTime(time, watched, 5s));
    QVERIFY(!watched->error);
    // The data columns hold plain numbers, so the enum is compared as one.
    QCOMPARE(int(watched->value->fin), fin);
    // The outcome's message appears under the name field, even when it is not about the name.
    QCOMPARE(f.checks().problem(Campo::nombre).value_or(QString()), shown);
    // One POST in every row: a lost answer leads to reading the list and not to sending the create
    // again.
    QCOMPARE(fx.fake.requestsTo("POST", kWorkers).size(), 1);
    QVERIFY(!f.busy().busy());
    // Offered again after a refusal or a not issued; never while unknown.
    QCOMPARE(f.puedeGuardar(), fin != int(Fin::desconocido));
    if (fin == int(Fin::desconocido)) {
        // With the outcome unknown the worker may already exist, so another save ends as "nada"
        // and sends nothing; a second POST could create a duplicate.
        const Form::Guardado again = runTask(f.guardar(fx.acciones()));
        QCOMPARE(int(again.fin), int(Fin::nada));
        QCOMPARE(fx.fake.requestsTo("POST", kWorkers).size(), 1);
    }
}

void TstTrabajadorPlanillaForm::editRefusalUnderName()
{
    Fixture fx;
    // The id in the path is the 7 of almacenado(), which shows that a form with a stored worker
    // sends an update.
    fx.fake.on("PUT", kWorkers + "/7", FakeResponse::json(404, R"({"detail": "otro"})"));
    Form f(almacenado());
    const Form::Guardado g = runTask(f.guardar(fx.acciones()));
    QCOMPARE(int(g.fin), int(Fin::rechazado));
    // For a 404 the form shows its own words; the service's "otro" does not reach the user.
    QCOMPARE(f.checks().problem(Campo::nombre), std::optional<QString>("Trabajador no encontrado"));
    // A refusal is a definite answer, so saving is offered again at once, unlike after an unknown
    // outcome.
    QVERIFY(f.puedeGuardar());
    // Writing in the name field clears the message under it, so an old refusal does not stay
    // beside a new text.
    f.setNombreEscrito("Ana Q");
    QVERIFY(f.checks().ok(Campo::nombre));
    // The refusal is final for this save: the update was sent once and not repeated.
    QCOMPARE(fx.fake.requestsTo("PUT", kWorkers + "/7").size(), 1);
}

KORVAN_TEST_MAIN(TstTrabajadorPlanillaForm)

} // namespace tst_trabajador_planilla_form

#include "tst_trabajador_planilla_form.moc"
