#include "features/modules/contabilidad/forms/renta_genericas_casilla_form.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"

#include "fake_service.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_renta_genericas_form {

using namespace test_support;
using namespace std::chrono_literals;

namespace {

const QString kRuta = QStringLiteral("/api/auth/contabilidad/renta-ejercicio/genericas-casilla");

QList<RentaGenericaCasillaItem> lista(const QByteArray &json)
{
    return RentaGenericaCasillaItem::listaDesdeRespuesta(json);
}

// A, B and C in 462, 468 and a box that does not exist.
const QByteArray kTres = R"({"items":[
  {"generica":"Combustible","generica_key":"k-a","ids_economico":[1,2],"casilla_actual":"462","cantidad_rubros":2},
  {"generica":"Peajes","generica_key":"k-b","ids_economico":["3"],"casilla_actual":"468"},
  {"generica":"Oficina","ids_economico":[4],"casilla_actual":"999","ambito_predominante":"administrativo"}]})";

QStringList claves(const QList<RentaGenericaCasillaItem> &items)
{
    QStringList out;
    for (const RentaGenericaCasillaItem &i : items)
        out.append(i.key);
    return out;
}

struct Banco
{
    Banco()
    {
        TokenProvider token = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
        OrgIdProvider org = [] { return QStringLiteral("12"); };
        ContabilidadPlazos plazos;
        plazos.general = 3s;
        repo = std::make_unique<ContabilidadRepository>(std::make_unique<ContabilidadApi>(fake.baseUrl(), token, org, plazos));
    }
    FakeService fake;
    std::unique_ptr<ContabilidadRepository> repo;
};

} // namespace

class TstRentaGenericasForm : public QObject
{
    Q_OBJECT
private slots:
    void fromJson_data()
    {
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QString>("generica");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("rubros");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("casilla");
        QTest::addColumn<QString>("ambito");
        QTest::newRow("defaults") << QByteArray(R"({"items":[{}]})") << "" << "" << 0 << "" << "462" << "operativo";
        QTest::newRow("count 3 with five ids") << QByteArray(R"({"items":[{"generica":"G","cantidad_rubros":3,"ids_economico":[1,2,3,4,5]}]})")
                                               << "G" << "G" << 3 << "1,2,3,4,5" << "462" << "operativo";
        QTest::newRow("count 3.0 is no whole number") << QByteArray(R"({"items":[{"generica":"G","cantidad_rubros":3.0,"ids_economico":[1,2]}]})")
                                                      << "G" << "G" << 2 << "1,2" << "462" << "operativo";
        QTest::newRow("count as text") << QByteArray(R"({"items":[{"cantidad_rubros":" 4 ","generica_key":null,"generica":"H"}]})")
                                       << "H" << "H" << 4 << "" << "462" << "operativo";
        QTest::newRow("ids with text and unreadable ones") << QByteArray(R"({"items":[{"ids_economico":["12",13,"x",1.5,null],"casilla_actual":"473"}]})")
                                                           << "" << "" << 2 << "12,13" << "473" << "operativo";
        QTest::newRow("ids not a list") << QByteArray(R"({"items":[{"ids_economico":"12","ambito_predominante":"administrativo"}]})")
                                        << "" << "" << 0 << "" << "462" << "administrativo";
    }
    void fromJson()
    {
        QFETCH(QByteArray, respuesta);
        QFETCH(QString, generica);
        QFETCH(QString, key);
        QFETCH(int, rubros);
        QFETCH(QString, ids);
        QFETCH(QString, casilla);
        QFETCH(QString, ambito);
        const QList<RentaGenericaCasillaItem> items = lista(respuesta);
        QCOMPARE(items.size(), 1);
        const RentaGenericaCasillaItem &it = items.first();
        QCOMPARE(it.generica, generica);
        QCOMPARE(it.key, key);
        QStringList idsTexto;
        for (qint64 id : it.idsEconomico)
            idsTexto.append(QString::number(id));
        QCOMPARE(idsTexto.join(QLatin1Char(',')), ids);
        QCOMPARE(it.casillaActual, casilla);
        QCOMPARE(it.ambitoPredominante, ambito);
        QCOMPARE(it.cantidadRubros, rubros);
        QCOMPARE(RentaGenericasCasillaForm::textoRubros(it).endsWith(QStringLiteral(" · ") + ambito), true);
    }

    void movimientos()
    {
        Banco b;
        RentaGenericasCasillaForm f(lista(kTres), *b.repo);
        // Nothing starts pending; an unknown box is 462.
        QVERIFY(f.pendientes().isEmpty());
        QCOMPARE(claves(f.enCasilla("462")), (QStringList{"k-a", "Oficina"}));
        QCOMPARE(claves(f.enCasilla("468")), QStringList{"k-b"});
        QCOMPARE(f.casillaActiva(), QStringLiteral("462"));
        QVERIFY(f.puedeConfirmar());
        QSignalSpy cambios(&f, &RentaGenericasCasillaForm::changed);

        // Returned A then B: B first, and nothing can be saved until both are placed.
        f.devolverAPendientes("k-a");
        f.devolverAPendientes("k-b");
        QCOMPARE(claves(f.pendientes()), (QStringList{"k-b", "k-a"}));
        QVERIFY(f.enCasilla("468").isEmpty());
        QVERIFY(!f.puedeConfirmar());
        f.elegirCasilla("excluido");
        f.asignarACasillaActiva("k-b");
        QVERIFY(!f.puedeConfirmar());
        f.elegirCasilla("473");
        f.asignarACasillaActiva("k-a");
        f.asignarACasillaActiva("no-existe");
        f.elegirCasilla("999");
        QCOMPARE(f.casillaActiva(), QStringLiteral("473"));
        QVERIFY(f.pendientes().isEmpty());
        QVERIFY(f.puedeConfirmar());
        QCOMPARE(claves(f.enCasilla("473")), QStringList{"k-a"});
        QCOMPARE(claves(f.enCasilla("excluido")), QStringList{"k-b"});
        QCOMPARE(cambios.count(), 6);

        // Every item excluded, none pending: still allowed.
        f.elegirCasilla("excluido");
        f.asignarACasillaActiva("k-a");
        f.asignarACasillaActiva("Oficina");
        QCOMPARE(claves(f.enCasilla("excluido")), (QStringList{"k-b", "k-a", "Oficina"}));
        QVERIFY(f.puedeConfirmar());
        RentaGenericasCasillaForm vacio({}, *b.repo);
        QVERIFY(!vacio.puedeConfirmar());
        QCOMPARE(RentaGenericasCasillaForm::textoCantidad(0), QStringLiteral("Sin genéricas asignadas"));
        QCOMPARE(RentaGenericasCasillaForm::textoCantidad(1), QStringLiteral("1 genérica asignada"));
        QCOMPARE(RentaGenericasCasillaForm::textoCantidad(3), QStringLiteral("3 genéricas asignadas"));
        QCOMPARE(RentaGenericasCasillaForm::subtituloCasilla("excluido"), QStringLiteral("Sin casilla en Form. 710"));
        QCOMPARE(RentaGenericasCasillaForm::subtituloCasilla("473"), QStringLiteral("Casilla Nro 473"));
    }

    // The body in box order, the busy mark around the one request, and the
    // three endings: saved, the service's `errores`, a failure.
    void guardar_data()
    {
        QTest::addColumn<FakeResponse>("respuesta");
        QTest::addColumn<int>("fin");
        QTest::addColumn<QString>("texto");
        QTest::newRow("saved") << FakeResponse::json(200, R"({"ok":true,"errores":[]})") << int(RentaGenericasGuardado::Fin::guardado) << "";
        QTest::newRow("errores one per line") << FakeResponse::json(200, R"({"errores":["Genérica X sin ids",7]})")
                                              << int(RentaGenericasGuardado::Fin::rechazado) << "Genérica X sin ids\n7";
        QTest::newRow("refused with a detail") << FakeResponse::json(422, R"({"detail":"Casilla inválida"})")
                                               << int(RentaGenericasGuardado::Fin::rechazado) << "Casilla inválida";
    }
    void guardar()
    {
        QFETCH(FakeResponse, respuesta);
        QFETCH(int, fin);
        QFETCH(QString, texto);
        Banco b;
        b.fake.on("PUT", kRuta, respuesta);
        RentaGenericasCasillaForm f(lista(kTres), *b.repo);
        f.elegirCasilla("excluido");
        f.devolverAPendientes("k-b");
        f.asignarACasillaActiva("k-b");
        QSignalSpy marca(&f, &RentaGenericasCasillaForm::guardandoChanged);
        const RentaGenericasGuardado g = runTask(f.confirmar());
        QCOMPARE(int(g.fin), fin);
        QCOMPARE(g.texto, texto);
        QCOMPARE(marca.count(), 2);
        QVERIFY(!f.guardando());
        const QList<FakeRequest> enviados = b.fake.requestsTo("PUT", kRuta);
        QCOMPARE(enviados.size(), 1);
        QCOMPARE(enviados.first().body,
                 QByteArray(R"({"asignaciones":[{"generica":"Combustible","casilla":"462","ids_economico":[1,2]},)"
                            R"({"generica":"Oficina","casilla":"462","ids_economico":[4]},)"
                            R"({"generica":"Peajes","casilla":"excluido","ids_economico":[3]}]})"));
    }

    void unaSolaVezYNoSinPermiso()
    {
        Banco b;
        b.fake.on("PUT", kRuta, FakeResponse::json(200, "{}").heldBack());
        RentaGenericasCasillaForm f(lista(kTres), *b.repo);
        QSignalSpy retenido(&b.fake, &FakeService::requestHeld);
        QCoro::Task<RentaGenericasGuardado> primera = f.confirmar();
        QVERIFY(retenido.wait(5000));
        QVERIFY(f.guardando());
        QVERIFY(f.busy().writing());
        // A second tap while saving does nothing.
        QCOMPARE(int(runTask(f.confirmar()).fin), int(RentaGenericasGuardado::Fin::nada));
        b.fake.releaseHeld();
        QCOMPARE(int(runTask(std::move(primera)).fin), int(RentaGenericasGuardado::Fin::guardado));
        QCOMPARE(b.fake.requestsTo("PUT", kRuta).size(), 1);
        // Something pending: nothing is sent.
        f.devolverAPendientes("k-a");
        QCOMPARE(int(runTask(f.confirmar()).fin), int(RentaGenericasGuardado::Fin::nada));
        QCOMPARE(b.fake.requestsTo("PUT", kRuta).size(), 1);
    }

    void formaIdaAntesDeLaRespuesta()
    {
        Banco b;
        b.fake.on("PUT", kRuta, FakeResponse::json(200, R"({"errores":["x"]})").heldBack());
        auto *f = new RentaGenericasCasillaForm(lista(kTres), *b.repo);
        QSignalSpy retenido(&b.fake, &FakeService::requestHeld);
        QCoro::Task<RentaGenericasGuardado> guardando = f->confirmar();
        QVERIFY(retenido.wait(5000));
        delete f;
        b.fake.releaseHeld();
        QCOMPARE(int(runTask(std::move(guardando)).fin), int(RentaGenericasGuardado::Fin::detenido));
    }
};

KORVAN_TEST_MAIN(TstRentaGenericasForm)

} // namespace tst_renta_genericas_form

#include "tst_renta_genericas_form.moc"
