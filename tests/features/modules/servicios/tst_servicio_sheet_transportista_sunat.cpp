#include "core/errors/app_exception.h"
#include "servicio_sheet_fixture.h"
#include "ui_test_main.h"

namespace tst_servicio_sheet_transportista_sunat {

using namespace servicio_sheet_test;

namespace {

using Marca = std::optional<ServicioSheet::MarcaGuardando>;

QStringList trail(const QList<FakeRequest> &requests)
{
    QStringList out;
    for (const FakeRequest &r : requests)
        out.append(r.method + ' ' + r.path);
    return out;
}

// A new service with its rate and client chosen, whose creation answers `alta`.
void abrirNuevo(Fixture &f, FakeResponse alta)
{
    f.service.on("POST", kServicios, std::move(alta));
    f.open(std::nullopt);
    f.sheet->setIdFlete(7);
    f.sheet->form().setIdCliente(3);
}

} // namespace

class TstServicioSheetTransportistaSunat : public QObject
{
    Q_OBJECT

private slots:
    // A new service is created once, with the mark up from the creation's
    // first wait until the flow lets it go; a second call meanwhile sends nothing.
    void creaUnaVezConLaMarcaTomada()
    {
        Fixture f;
        abrirNuevo(f, FakeResponse::json(201, "{\"id_servicio\":80}").heldBack());
        ToastLog shown;
        QCoro::Task<Marca> primera = f.sheet->asegurarServicioParaTransportistaSunat();
        QVERIFY(f.waitHeld());
        QVERIFY(f.sheet->guardando());
        QVERIFY(!runTask(f.sheet->asegurarServicioParaTransportistaSunat()).has_value());
        f.service.releaseHeld();
        Marca marca = runTask(std::move(primera));
        QVERIFY(marca.has_value());
        QCOMPARE(f.sheet->idServicio(), std::optional<qint64>(80));
        QCOMPARE(trail(f.writes()), QStringList{"POST " + kServicios});
        // Still busy until the flow's sheet opens.
        QVERIFY(f.sheet->guardando());
        marca->soltar();
        QVERIFY(!f.sheet->guardando());
        QCOMPARE(shown.shown(), QStringList());

        // Stored now: the mark at once, nothing sent.
        marca = runTask(f.sheet->asegurarServicioParaTransportistaSunat());
        QVERIFY(marca.has_value());
        QVERIFY(f.sheet->guardando());
        marca.reset();
        QVERIFY(!f.sheet->guardando());
        QCOMPARE(f.writes().size(), 1);
    }

    // What is missing is named, the rate first; nothing is sent.
    void faltaFleteOCliente_data()
    {
        QTest::addColumn<bool>("flete");
        QTest::addColumn<bool>("cliente");
        QTest::addColumn<QString>("toast");
        QTest::newRow("neither: the rate first") << false << false
                                                 << "Selecciona Flete antes de continuar con Transportista.";
        QTest::newRow("no rate") << false << true << "Selecciona Flete antes de continuar con Transportista.";
        QTest::newRow("no client") << true << false << "Selecciona Cliente antes de continuar con Transportista.";
    }
    void faltaFleteOCliente()
    {
        QFETCH(bool, flete);
        QFETCH(bool, cliente);
        QFETCH(QString, toast);
        Fixture f;
        f.open(std::nullopt);
        if (flete)
            f.sheet->setIdFlete(7);
        if (cliente)
            f.sheet->form().setIdCliente(3);
        ToastLog shown;
        QVERIFY(!runTask(f.sheet->asegurarServicioParaTransportistaSunat()).has_value());
        QCOMPARE(shown.shown(), QStringList{toast});
        QVERIFY(f.writes().isEmpty());
        QVERIFY(!f.sheet->guardando());
        QVERIFY(!f.sheet->idServicio());
    }

    // A refused creation: its friendly text, no service and the mark down.
    void creacionFallida()
    {
        Fixture f;
        abrirNuevo(f, FakeResponse::json(400, "{\"detail\":\"Código duplicado\"}"));
        ToastLog shown;
        QVERIFY(!runTask(f.sheet->asegurarServicioParaTransportistaSunat()).has_value());
        const QStringList toasts = shown.shown();
        QCOMPARE(toasts.size(), 1);
        QVERIFY2(toasts.first().contains(QStringLiteral("Código duplicado")), qPrintable(toasts.first()));
        QVERIFY(!toasts.first().contains(QStringLiteral("Exception")));
        QVERIFY(!f.sheet->guardando());
        QVERIFY(!f.sheet->idServicio());
    }

    // The login ends while the service is created: nothing shown, the mark down.
    void finDeSesionDuranteLaCreacion()
    {
        Fixture f;
        abrirNuevo(f, FakeResponse::json(201, "{\"id_servicio\":80}").heldBack());
        ToastLog shown;
        QCoro::Task<Marca> running = f.sheet->asegurarServicioParaTransportistaSunat();
        QVERIFY(f.waitHeld());
        f.endLogin();
        QVERIFY(!runTask(std::move(running)).has_value());
        QVERIFY(!f.sheet->guardando());
        QCOMPARE(shown.shown(), QStringList());
    }
};

KORVAN_UI_TEST_MAIN(TstServicioSheetTransportistaSunat)

} // namespace tst_servicio_sheet_transportista_sunat

#include "tst_servicio_sheet_transportista_sunat.moc"
