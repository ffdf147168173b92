#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/ui/registrar_pago_sheet.h"
#include "register_ui_test_support.h"
#include "widgets/korvan_number_fields.h"
#include "task_runner.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_registrar_pago_sheet {

using namespace test_support;

namespace {

const QString kBilleteras = QStringLiteral("/api/auth/empresa/instrumentos-financieros/billeteras");
const QString kInstrumentos = QStringLiteral("/api/auth/empresa/instrumentos-financieros");
const QString kPago = QStringLiteral("/api/auth/pagos/55");
const QString kGastos = QStringLiteral("/api/auth/pagos/gastos");

QString saldoPath(qint64 libro)
{
    return QStringLiteral("/api/auth/pagos/saldo-instrumento/%1").arg(libro);
}

QByteArray saldo(const char *monto)
{
    return QByteArray("{\"saldo\":") + monto + "}";
}

GastoPendiente gasto(qint64 id, const char *neto, bool detracciones = false)
{
    GastoPendiente g;
    g.idGasto = id;
    g.saldoPorPagarNetoApi = *Decimal::fromString(QString::fromLatin1(neto));
    g.permitePagoCuentaDetraccionesRubro = detracciones;
    g.descripcion = QStringLiteral("Gasto %1").arg(id);
    return g;
}

CuentaBancaria cuenta(qint64 id, const char *tipo, qint64 instrumento)
{
    CuentaBancaria c;
    c.idCuenta = id;
    c.banco = QStringLiteral("BCP");
    c.tipoCuenta = QString::fromLatin1(tipo);
    c.idInstrumento = instrumento;
    return c;
}

RegistrarPagoEntrada entrada(QList<GastoPendiente> gastos)
{
    RegistrarPagoEntrada in;
    in.gastos = std::move(gastos);
    in.cuentas = {cuenta(1, "corriente", 11), cuenta(2, "corriente", 12)};
    in.cuentaDetracciones = cuenta(9, "detracciones", 90);
    in.cuentaInicial = in.cuentas.at(1);
    in.hoy = QDate(2025, 3, 10);
    return in;
}

PagoConGastosGrupo grupo(const char *estado)
{
    PagoConGastosGrupo g;
    g.pago.idPago = 55;
    g.pago.estado = QString::fromLatin1(estado);
    g.pago.monto = Decimal::fromInteger(100);
    g.pago.idInstrumentoLibro = 11;
    return g;
}

QByteArray detalle(const char *estado)
{
    return QByteArray("{\"pago\":{\"id_pago\":55,\"estado\":\"") + estado +
           "\",\"monto\":100,\"metodo\":\"deposito\",\"id_instrumento_libro\":11},"
           "\"items\":[{\"id_gasto\":1,\"monto_aplicado\":80,\"requiere_comprobante\":true}]}";
}

struct Fixture : RegisterServiceFixture
{
    Fixture()
        : RegisterServiceFixture(QDateTime(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC))
        , pagos(api<PagosApi>())
        , empresa(api<EmpresaApi>())
        , cobros(api<CobrosApi>())
        , cajaBancos(api<CajaBancosApi>())
        , controller(pagos, empresa, periodo, tesoreria)
    {
        service.on("GET", kBilleteras, FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", kInstrumentos, FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", kGastos, FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", QStringLiteral("/api/auth/pagos/"), FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", QStringLiteral("/api/auth/pagos/agrupados-con-gastos"),
                   FakeResponse::json(200, listOf(QByteArray())));
        for (qint64 libro : {11, 12, 90})
            service.on("GET", saldoPath(libro), FakeResponse::json(200, saldo("500")));
    }

    RegistrarPagoSheet &abrir(RegistrarPagoEntrada in, QSize size = {420, 900})
    {
        RegistrarPagoDependencias deps{&controller, &pagos, &empresa, &cobros, &cajaBancos, &periodo, nullptr};
        sheet = std::make_unique<RegistrarPagoSheet>(deps, RegistrarPagoSheetArgs{std::move(in), {}}, &ventana.window);
        sheet->resize(size);
        ventana.window.show();
        sheet->show();
        return *sheet;
    }
    bool cargado() const
    {
        return sheet && sheet->arrancado() && !sheet->form().cargandoSaldo();
    }

    PagosRepository pagos;
    EmpresaRepository empresa;
    CobrosRepository cobros;
    CajaBancosRepository cajaBancos;
    FinanzasPeriodoStore periodo;
    FinanzasTesoreriaSync tesoreria;
    PagosController controller;
    PageHostWindow ventana;
    std::unique_ptr<RegistrarPagoSheet> sheet;
};

} // namespace

class TstRegistrarPagoSheet : public QObject
{
    Q_OBJECT
private slots:
    void init() { useTheme(false); }
    void nuevoPago();
    void saldoQueFallaDosVeces();
    void borradorVerificado();
    void borradorYaConfirmado();
    void verificacionFallida();
    void soloLecturaSinDetalle();
    void billeteraYSuCuenta();
    void selectorDeBilleteras();
    void credito();
    void cuentaGuardadaSinCoincidencia();
    void detracciones300Contra1000();
    void dosCambiosRapidosDeCuenta();
    void rejillaDeMetodos();
    void snapshots_data();
    void snapshots();
};

void TstRegistrarPagoSheet::nuevoPago()
{
    Fixture f;
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    QCOMPARE(s.vistas()->currentIndex(), 2);
    QCOMPARE(s.montoField()->edit()->text(), QStringLiteral("100.00"));
    QVERIFY(!s.desgloseSection()->isVisibleTo(&s));
    // The month of cash and banks cuts the balance off.
    QTRY_VERIFY_WITH_TIMEOUT(s.saldoView()->text().contains(QLatin1String("soles 500.00")), 10000);
    QVERIFY(f.service.requestsTo("GET", saldoPath(12)).first().query.contains(QLatin1String("hasta=")));
    QCOMPARE(f.requestsTo("GET", kBilleteras), 1);
    QCOMPARE(f.requestsTo("GET", kInstrumentos), 2);
    // A typed amount above the cap shows the field's message.
    s.montoField()->edit()->clear();
    QTest::keyClicks(s.montoField()->edit(), QStringLiteral("100.02"));
    QCOMPARE(s.form().mensajeValidacionMonto(s.form().gastos().first(), s.form().montoTexto()).value_or(QString()),
             QStringLiteral("Supera el saldo pendiente"));
}

void TstRegistrarPagoSheet::saldoQueFallaDosVeces()
{
    Fixture f;
    f.service.on("GET", saldoPath(12), FakeResponse::json(500, "{}"));
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    // The month's cut-off first, then the current balance: both failed, so unknown, never 0.
    const QList<FakeRequest> pedidos = f.service.requestsTo("GET", saldoPath(12));
    QCOMPARE(pedidos.size(), 2);
    QVERIFY(pedidos.at(0).query.contains(QLatin1String("hasta=")));
    QVERIFY(pedidos.at(1).query.isEmpty());
    QVERIFY(!s.form().saldo());
    QVERIFY(!s.saldoView()->isVisibleTo(&s));
    QCOMPARE(s.saldoNota()->text(),
             QStringLiteral("No se pudo calcular el saldo de la cuenta. Revisa la conexión e inténtalo de nuevo."));
    // A missing balance caps nothing.
    QCOMPARE(s.montoField()->edit()->text(), QStringLiteral("100.00"));
}

void TstRegistrarPagoSheet::borradorVerificado()
{
    Fixture f;
    f.service.on("GET", kPago, FakeResponse::json(200, detalle("borrador")).heldBack());
    RegistrarPagoEntrada in = entrada({gasto(1, "100"), gasto(2, "50")});
    in.grupo = grupo("borrador");
    in.grupo->pago.metodo = QStringLiteral("deposito");
    in.contexto = RegistrarPagoSheetContexto::pagados;
    RegistrarPagoSheet &s = f.abrir(in);
    QCOMPARE(s.vistas()->currentIndex(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(s.vistas()->currentIndex(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    QCOMPARE(s.form().medio(), QStringLiteral("deposito"));
    QCOMPARE(s.form().cuentaSeleccionada().idCuenta, 1);
    QCOMPARE(s.lineaEdit(1)->text(), QStringLiteral("80.00"));
    QVERIFY(s.desgloseSection()->isVisibleTo(&s));
    QCOMPARE(s.montoField()->edit()->text(), QStringLiteral("80.00"));
}

void TstRegistrarPagoSheet::borradorYaConfirmado()
{
    Fixture f;
    f.service.on("GET", kPago, FakeResponse::json(200, detalle("confirmado")));
    RegistrarPagoEntrada in = entrada({gasto(1, "100")});
    in.grupo = grupo("borrador");
    RegistrarPagoSheet &s = f.abrir(in);
    QTRY_COMPARE_WITH_TIMEOUT(s.vistas()->currentIndex(), 1, 10000);
    // The listing reloads; nothing of the fetched payment is applied.
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", kGastos), 1, 10000);
    QVERIFY(s.form().lineasGuardadas().isEmpty());
    QCOMPARE(f.requestsTo("GET", kBilleteras), 0);
    QCOMPARE(s.soloLecturaTitulo()->text(), QStringLiteral("PAG-00000055"));
}

void TstRegistrarPagoSheet::verificacionFallida()
{
    Fixture f;
    f.service.on("GET", kPago, FakeResponse::json(500, "{\"detail\":\"caída\"}"));
    RegistrarPagoEntrada in = entrada({gasto(1, "100")});
    in.grupo = grupo("borrador");
    RegistrarPagoSheet &s = f.abrir(in);
    QTRY_COMPARE_WITH_TIMEOUT(s.vistas()->currentIndex(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(),
                              QStringLiteral("No se pudo verificar el estado del pago. Actualiza el listado e "
                                             "inténtalo de nuevo."),
                              10000);
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", kGastos), 1, 10000);
}

void TstRegistrarPagoSheet::soloLecturaSinDetalle()
{
    Fixture f;
    f.service.on("GET", kPago, FakeResponse::json(404, "{}"));
    RegistrarPagoEntrada in = entrada({gasto(1, "100")});
    in.grupo = grupo("borrador");
    in.soloLectura = true;
    RegistrarPagoSheet &s = f.abrir(in);
    // No server check: read-only at once.
    QCOMPARE(s.vistas()->currentIndex(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(),
                              QStringLiteral("No se pudo cargar el detalle completo del pago. Mostrando datos del "
                                             "listado."),
                              10000);
    // Wallets, instruments and balance still load.
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && f.requestsTo("GET", kBilleteras) == 1, 10000);
}

void TstRegistrarPagoSheet::billeteraYSuCuenta()
{
    Fixture f;
    f.service.on("GET", kBilleteras,
                 FakeResponse::json(200, listOf({"{\"id_billetera\":3,\"id_organizacion\":12,\"plataforma\":\" Yape \",\"id_cuenta_bancaria\":1,\"es_activo\":true}",
                                                 "{\"id_billetera\":4,\"id_organizacion\":12,\"plataforma\":\"plin\",\"id_cuenta_bancaria\":77,\"es_activo\":true}"})));
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && s.billeteraButton(QStringLiteral("yape")), 10000);
    QTest::mouseClick(s.billeteraButton(QStringLiteral("yape")), Qt::LeftButton);
    QCOMPARE(s.form().billeteraSeleccionada()->idBilletera, 3);
    QCOMPARE(s.form().cuentaSeleccionada().idCuenta, 1);
    QVERIFY(s.cuentaFija()->text().contains(QLatin1String("vinculada a Yape")));
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", saldoPath(11)), 1, 10000);
    QVERIFY(!s.guardarAviso()->isVisibleTo(&s));
    // A wallet whose account is missing: saving is refused, no other account is used.
    QTest::mouseClick(s.billeteraButton(QStringLiteral("plin")), Qt::LeftButton);
    QVERIFY(s.guardarAviso()->isVisibleTo(&s));
    QVERIFY(s.guardarAviso()->text().contains(QLatin1String("billetera Plin")));
    QVERIFY(s.cuentaFija()->text().contains(QLatin1String("Cuenta id 77")));
}

void TstRegistrarPagoSheet::selectorDeBilleteras()
{
    Fixture f;
    QList<QByteArray> filas;
    const char *plataformas[] = {"yape", "plin", "tunki", "bim", "agora"};
    for (int i = 0; i < 5; ++i)
        filas << QByteArray("{\"id_billetera\":") + QByteArray::number(i + 3)
                     + ",\"id_organizacion\":12,\"plataforma\":\"" + plataformas[i]
                     + "\",\"id_cuenta_bancaria\":1,\"es_activo\":true}";
    f.service.on("GET", kBilleteras, FakeResponse::json(200, listOf(filas)));
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && s.findChild<QPushButton *>(QStringLiteral("elegirBilleteras")), 10000);
    const QStringList antes = s.form().billeterasVisibles();
    QCOMPARE(antes.size(), 4);
    QTest::mouseClick(s.findChild<QPushButton *>(QStringLiteral("elegirBilleteras")), Qt::LeftButton);
    QDialog *selector = nullptr;
    QTRY_VERIFY((selector = s.findChild<QDialog *>(QStringLiteral("selectorBilleteras"))));
    QTRY_VERIFY(selector->isVisible());
    saveSnapshot(selector, QStringLiteral("pago_selector_billeteras"));
    QString fuera;
    for (const char *p : plataformas)
        if (!antes.contains(QLatin1String(p)))
            fuera = QLatin1String(p);
    QCheckBox *quinta = selector->findChild<QCheckBox *>(QStringLiteral("billetera_") + fuera);
    QVERIFY(quinta);
    // Four already shown: a fifth tick does nothing.
    QTest::mouseClick(quinta, Qt::LeftButton, {}, QPoint(8, quinta->height() / 2));
    QVERIFY(!quinta->isChecked());
    QCheckBox *primera = selector->findChild<QCheckBox *>(QStringLiteral("billetera_") + antes.first());
    QTest::mouseClick(primera, Qt::LeftButton, {}, QPoint(8, primera->height() / 2));
    QTest::mouseClick(quinta, Qt::LeftButton, {}, QPoint(8, quinta->height() / 2));
    QVERIFY(quinta->isChecked());
    QTest::mouseClick(selector->findChild<QPushButton *>(QStringLiteral("billeterasAplicar")), Qt::LeftButton);
    QTRY_VERIFY(s.form().billeterasVisibles().contains(fuera));
    QVERIFY(!s.form().billeterasVisibles().contains(antes.first()));
    QCOMPARE(s.form().billeterasVisibles().size(), 4);
}

void TstRegistrarPagoSheet::credito()
{
    Fixture f;
    f.service.on("GET", kInstrumentos,
                 FakeResponse::json(200, listOf("{\"id_instrumento\":31,\"id_organizacion\":12,\"tipo\":\"tarjeta_credito\",\"alias\":\"Visa\"}")));
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    const int saldos = f.requestsTo("GET", saldoPath(12));
    QTest::mouseClick(s.medioButton(QStringLiteral("linea_credito")), Qt::LeftButton);
    QCOMPARE(s.cuentaAviso()->text(),
             QStringLiteral("No hay línea de crédito configurada. Agrégala en Mi Empresa → Instrumentos."));
    QVERIFY(!s.saldoView()->isVisibleTo(&s));
    QVERIFY(!s.saldoNota()->isVisibleTo(&s));
    QVERIFY(!s.comisionSwitch()->isVisibleTo(&s));
    QTest::mouseClick(s.medioButton(QStringLiteral("tarjeta")), Qt::LeftButton);
    QVERIFY(s.instrumentoBox()->isVisibleTo(&s));
    QCOMPARE(s.instrumentoBox()->currentText(), QStringLiteral("Visa"));
    QCOMPARE(f.requestsTo("GET", saldoPath(12)), saldos);
}

void TstRegistrarPagoSheet::cuentaGuardadaSinCoincidencia()
{
    Fixture f;
    f.service.on("GET", kPago,
                 FakeResponse::json(200, "{\"pago\":{\"id_pago\":55,\"estado\":\"borrador\",\"monto\":100,"
                                         "\"id_instrumento_libro\":404},\"items\":[]}"));
    RegistrarPagoEntrada in = entrada({gasto(1, "100")});
    in.grupo = grupo("borrador");
    in.grupo->pago.idInstrumentoLibro = 404;
    RegistrarPagoSheet &s = f.abrir(in);
    QTRY_VERIFY_WITH_TIMEOUT(s.vistas()->currentIndex() == 2 && f.cargado(), 10000);
    QVERIFY(s.guardarAviso()->isVisibleTo(&s));
    QCOMPARE(s.cuentaBox()->currentIndex(), -1);
    s.cuentaBox()->setCurrentIndex(0);
    emit s.cuentaBox()->activated(0);
    QVERIFY(!s.guardarAviso()->isVisibleTo(&s));
}

void TstRegistrarPagoSheet::detracciones300Contra1000()
{
    Fixture f;
    f.service.on("GET", saldoPath(90), FakeResponse::json(200, saldo("300")));
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "1000", true)}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && s.form().saldo(), 10000);
    QCOMPARE(s.montoField()->edit()->text(), QStringLiteral("300.00"));
    QVERIFY(s.cuentaFija()->text().contains(QLatin1String("Cuenta detracciones (BN)")));
    QVERIFY(s.detraccionesAviso()->text().contains(QLatin1String("Saldo detracciones insuficiente")));
    QVERIFY(s.complementoButton()->isVisibleTo(&s));
    QTest::mouseClick(s.complementoButton(), Qt::LeftButton);
    QCOMPARE(s.montoField()->edit()->text(), QStringLiteral("700.00"));
    QCOMPARE(s.form().cuentaSeleccionada().idCuenta, 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", saldoPath(11)), 1, 10000);
    QVERIFY(s.detraccionesAviso()->text().startsWith(QLatin1String("Pago complementario")));
    QVERIFY(!s.complementoButton()->isVisibleTo(&s));
}

void TstRegistrarPagoSheet::dosCambiosRapidosDeCuenta()
{
    Fixture f;
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    f.service.on("GET", saldoPath(11), FakeResponse::json(200, saldo("111")).heldBack());
    f.service.on("GET", saldoPath(12), FakeResponse::json(200, saldo("222")));
    s.cuentaBox()->setCurrentIndex(0);
    emit s.cuentaBox()->activated(0);
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    s.cuentaBox()->setCurrentIndex(1);
    emit s.cuentaBox()->activated(1);
    QTRY_VERIFY_WITH_TIMEOUT(s.saldoView()->text().contains(QLatin1String("222.00")), 10000);
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", saldoPath(11)), 1, 10000);
    QTest::qWait(100);
    QVERIFY(s.saldoView()->text().contains(QLatin1String("222.00")));
}

void TstRegistrarPagoSheet::rejillaDeMetodos()
{
    Fixture f;
    RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "100")}), {399, 900});
    QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
    s.resize(460, 900);
    QTRY_COMPARE_WITH_TIMEOUT(s.filasMetodo(), 1, 10000);
    QCOMPARE(s.medioButton(QStringLiteral("transferencia"))->text(), QStringLiteral("Transferencia"));
    s.resize(300, 900);
    QTRY_COMPARE_WITH_TIMEOUT(s.filasMetodo(), 2, 10000);
    QCOMPARE(s.medioButton(QStringLiteral("transferencia"))->text(), QStringLiteral("Transf."));
}

void TstRegistrarPagoSheet::snapshots_data()
{
    addSnapshotRows();
}

void TstRegistrarPagoSheet::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    useTheme(dark);
    const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
    {
        Fixture f;
        f.service.on("GET", saldoPath(90), FakeResponse::json(200, saldo("300")));
        RegistrarPagoSheet &s = f.abrir(entrada({gasto(1, "1000", true), gasto(2, "200", true)}), {width, 1100});
        QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && s.form().saldo(), 10000);
        saveSnapshot(&s, QStringLiteral("registrar_pago_detracciones_%1_%2").arg(tema).arg(width));
    }
    {
        Fixture f;
        f.service.on("GET", kPago, FakeResponse::json(200, detalle("borrador")).heldBack());
        RegistrarPagoEntrada in = entrada({gasto(1, "100")});
        in.grupo = grupo("borrador");
        RegistrarPagoSheet &s = f.abrir(in, {width, 700});
        QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
        saveSnapshot(&s, QStringLiteral("registrar_pago_verificando_%1_%2").arg(tema).arg(width));
        f.service.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(s.vistas()->currentIndex(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(f.cargado(), 10000);
        saveSnapshot(&s, QStringLiteral("registrar_pago_borrador_%1_%2").arg(tema).arg(width));
    }
    {
        Fixture f;
        f.service.on("GET", kPago, FakeResponse::json(200, detalle("confirmado")));
        RegistrarPagoEntrada in = entrada({gasto(1, "100")});
        in.grupo = grupo("confirmado");
        RegistrarPagoSheet &s = f.abrir(in, {width, 700});
        QTRY_VERIFY_WITH_TIMEOUT(f.cargado() && f.requestsTo("GET", kBilleteras) == 1, 10000);
        saveSnapshot(&s, QStringLiteral("registrar_pago_lectura_%1_%2").arg(tema).arg(width));
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstRegistrarPagoSheet)

} // namespace tst_registrar_pago_sheet

#include "tst_registrar_pago_sheet.moc"
