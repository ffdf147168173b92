#include "features/modules/pagos/forms/registrar_pago_form.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

#include <functional>

namespace tst_registrar_pago_guardado {

namespace {

Decimal d(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

GastoPendiente gasto(qint64 id, const char *neto, std::optional<qint64> economico = 40)
{
    GastoPendiente g;
    g.idGasto = id;
    g.saldoPorPagarNetoApi = d(neto);
    g.montoTotal = d(neto);
    g.idEconomico = economico;
    g.descripcion = QStringLiteral("Gasto de prueba %1").arg(id);
    return g;
}

CuentaBancaria cuenta(qint64 id, qint64 instrumento = 0, const char *tipo = "corriente")
{
    CuentaBancaria c;
    c.idCuenta = id;
    c.banco = QStringLiteral("BCP");
    c.tipoCuenta = QString::fromLatin1(tipo);
    if (instrumento)
        c.idInstrumento = instrumento;
    return c;
}

RegistrarPagoEntrada entrada(QList<GastoPendiente> gastos)
{
    RegistrarPagoEntrada in;
    in.gastos = std::move(gastos);
    in.cuentas = {cuenta(1, 11), cuenta(2)};
    in.cuentaInicial = in.cuentas.first();
    in.hoy = QDate(2025, 3, 10);
    return in;
}

Proveedor proveedor(qint64 id)
{
    return Proveedor::desdeCandidatoResuelto(id, QStringLiteral("20100070970"), QStringLiteral("Grifo SAC"));
}

QByteArray cuerpo(RegistrarPagoForm &form)
{
    const RegistrarPagoPreparacion prep = form.prepararDatosPagoSinSaldo();
    if (!prep.datos)
        return "refused: " + prep.aviso.toUtf8();
    return PagosApi::crearPagoBody(form.registro(*prep.datos, std::nullopt, false, false)).toJson();
}

using Preparar = std::function<void(RegistrarPagoForm &)>;

const QByteArray kCabeza = R"({"fecha_pago":"2025-03-10","id_instrumento_libro":11,)";

} // namespace

} // namespace tst_registrar_pago_guardado

Q_DECLARE_METATYPE(tst_registrar_pago_guardado::Preparar)
Q_DECLARE_METATYPE(QList<GastoPendiente>)
Q_DECLARE_METATYPE(QList<ComprobanteGrupoAgrupacion>)

namespace tst_registrar_pago_guardado {

class TstRegistrarPagoGuardado : public QObject
{
    Q_OBJECT

private slots:
    void bodies_data();
    void bodies();
    void preparationOrder_data();
    void preparationOrder();
    void comision_data();
    void comision();
    void planCheck_data();
    void planCheck();
    void modes();
    void modalidades_data();
    void modalidades();
    void excepcion();
    void reopenedDraftKeepsSuppliers();
    void candidatos();
    void consulta();
};

void TstRegistrarPagoGuardado::bodies_data()
{
    QTest::addColumn<QList<GastoPendiente>>("gastos");
    QTest::addColumn<Preparar>("preparar");
    QTest::addColumn<QByteArray>("body");

    const QList<GastoPendiente> dos = {gasto(7, "100"), gasto(8, "50")};
    auto lineas = [](const char *a, const char *b) {
        return [a, b](RegistrarPagoForm &f) {
            f.setMontoTexto(QString::fromLatin1(a) == QLatin1String("0") ? QString::fromLatin1(b)
                                                                            : QString::fromLatin1(a));
            f.setLineaTexto(7, QString::fromLatin1(a));
            f.setLineaTexto(8, QString::fromLatin1(b));
        };
    };

    QTest::newRow("one expense: no voucher part, its own flag")
        << QList<GastoPendiente>{gasto(7, "100")} << Preparar([](RegistrarPagoForm &f) { f.setMontoTexto("80,5"); })
        << kCabeza + R"("monto":80.5,"moneda":"PEN","metodo":"transferencia",)"
                     R"("items":[{"id_gasto":7,"monto_aplicado":80.5,"requiere_comprobante":true}],"guardar_borrador":true})";

    QTest::newRow("one expense without voucher and a register supplier: id_tercero")
        << QList<GastoPendiente>{gasto(7, "100")} << Preparar([](RegistrarPagoForm &f) {
               f.setRequiereComprobante(7, false);
               f.setProveedorElegido(7, proveedor(3));
               f.setReferencia(QStringLiteral("  op-9 "));
           })
        << kCabeza + R"("monto":100,"moneda":"PEN","metodo":"transferencia",)"
                     R"("items":[{"id_gasto":7,"monto_aplicado":100,"requiere_comprobante":false,"id_tercero":3}],)"
                     R"("referencia":"op-9","guardar_borrador":true})";

    QTest::newRow("purchase-book supplier is never sent")
        << QList<GastoPendiente>{gasto(7, "100")} << Preparar([](RegistrarPagoForm &f) {
               f.setRequiereComprobante(7, false);
               f.setProveedorElegido(7, Proveedor::desdeLibroSoloRuc(QStringLiteral("20100070970"), QString()));
           })
        << kCabeza + R"("monto":100,"moneda":"PEN","metodo":"transferencia",)"
                     R"("items":[{"id_gasto":7,"monto_aplicado":100,"requiere_comprobante":false}],"guardar_borrador":true})";

    QTest::newRow("supplier ignored while the line needs a voucher")
        << QList<GastoPendiente>{gasto(7, "100")} << Preparar([](RegistrarPagoForm &f) { f.setProveedorElegido(7, proveedor(3)); })
        << kCabeza + R"("monto":100,"moneda":"PEN","metodo":"transferencia",)"
                     R"("items":[{"id_gasto":7,"monto_aplicado":100,"requiere_comprobante":true}],"guardar_borrador":true})";

    QTest::newRow("per expense: each line's own flag, por_gasto")
        << dos << Preparar([lineas](RegistrarPagoForm &f) {
               lineas("100", "50")(f);
               f.setMontoTexto("150");
               f.setRequiereComprobante(8, false);
           })
        << kCabeza + R"("monto":150,"moneda":"PEN","metodo":"transferencia",)"
                     R"("items":[{"id_gasto":7,"monto_aplicado":100,"requiere_comprobante":true},)"
                     R"({"id_gasto":8,"monto_aplicado":50,"requiere_comprobante":false}],)"
                     R"("meta_json":{"comprobante_modo":"por_gasto","vouchers_adicionales":[]},"guardar_borrador":true})";

    QTest::newRow("one for all: every line true, snapshot; a blank line left out")
        << dos << Preparar([](RegistrarPagoForm &f) {
               f.aplicarSegCompMulti(RegistrarPagoSegComp::paraTodos);
               f.setMontoTexto("60");
               f.setLineaTexto(7, "60");
               f.setLineaTexto(8, "");
               f.setRequiereComprobante(7, false);
           })
        << kCabeza + R"("monto":60,"moneda":"PEN","metodo":"transferencia",)"
                     R"("items":[{"id_gasto":7,"monto_aplicado":60,"requiere_comprobante":true}],)"
                     R"("meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":)"
                     R"([{"id_gasto":7,"id_economico":40,"monto_aplicado":60}],"vouchers_adicionales":[]},"guardar_borrador":true})";

    QTest::newRow("no voucher: every line false, por_gasto, suppliers per line")
        << dos << Preparar([](RegistrarPagoForm &f) {
               f.aplicarSegCompMulti(RegistrarPagoSegComp::sinComprobante);
               f.setMontoTexto("150");
               f.setLineaTexto(7, "100");
               f.setLineaTexto(8, "50");
               f.setProveedorElegido(8, proveedor(5));
           })
        << kCabeza + R"("monto":150,"moneda":"PEN","metodo":"transferencia",)"
                     R"("items":[{"id_gasto":7,"monto_aplicado":100,"requiere_comprobante":false},)"
                     R"({"id_gasto":8,"monto_aplicado":50,"requiere_comprobante":false,"id_tercero":5}],)"
                     R"("meta_json":{"comprobante_modo":"por_gasto","vouchers_adicionales":[]},"guardar_borrador":true})";

    QTest::newRow("free grouping: groups without the expense left at 0")
        << QList<GastoPendiente>{gasto(7, "100"), gasto(8, "50"), gasto(9, "20")} << Preparar([](RegistrarPagoForm &f) {
               f.aplicarSegCompMulti(RegistrarPagoSegComp::agrupacionLibre);
               f.setGruposAgrupacionLibre({{1, {7}}, {3, {8, 9}}, {4, {9}}});
               f.setGruposAgrupacionLibre({{1, {7, 9}}, {3, {8}}});
               f.setMontoTexto("150");
               f.setLineaTexto(7, "100");
               f.setLineaTexto(8, "50");
               f.setLineaTexto(9, "");
           })
        << kCabeza + R"("monto":150,"moneda":"PEN","metodo":"transferencia",)"
                     R"("items":[{"id_gasto":7,"monto_aplicado":100,"requiere_comprobante":true},)"
                     R"({"id_gasto":8,"monto_aplicado":50,"requiere_comprobante":true}],)"
                     R"("meta_json":{"comprobante_modo":"agrupacion_libre","comprobante_aplicaciones_snapshot":)"
                     R"([{"id_gasto":7,"id_economico":40,"monto_aplicado":100},{"id_gasto":8,"id_economico":40,"monto_aplicado":50}],)"
                     R"("comprobante_grupos":[{"grupo":1,"ids_gasto":[7]},{"grupo":3,"ids_gasto":[8]}],"vouchers_adicionales":[]},)"
                     R"("guardar_borrador":true})";

    QTest::newRow("two vouchers: the first is the payment's, the second extra")
        << QList<GastoPendiente>{gasto(7, "100")} << Preparar([](RegistrarPagoForm &f) {
               f.agregarVoucher({QStringLiteral("F1"), QStringLiteral("uno.pdf"), {}});
               f.agregarVoucher({QStringLiteral("F2"), QStringLiteral("dos.pdf"), {}});
           })
        << kCabeza + R"("monto":100,"moneda":"PEN","metodo":"transferencia",)"
                     R"("items":[{"id_gasto":7,"monto_aplicado":100,"requiere_comprobante":true}],)"
                     R"("nombre_pdf_voucher":"uno.pdf","pago_file_id":"F1",)"
                     R"("meta_json":{"vouchers_adicionales":[{"pago_file_id":"F2","nombre_pdf_voucher":"dos.pdf"}]},"guardar_borrador":true})";

    QTest::newRow("SPOT detraction stays without voucher in one-for-all")
        << QList<GastoPendiente>{gasto(7, "100"), [] {
               GastoPendiente g = gasto(8, "50");
               g.estadoComprobante = QStringLiteral("no_aplica");
               return g;
           }()}
        << Preparar([](RegistrarPagoForm &f) {
               f.aplicarSegCompMulti(RegistrarPagoSegComp::paraTodos);
               f.setMontoTexto("150");
               f.setLineaTexto(7, "100");
               f.setLineaTexto(8, "50");
           })
        << kCabeza + R"("monto":150,"moneda":"PEN","metodo":"transferencia",)"
                     R"("items":[{"id_gasto":7,"monto_aplicado":100,"requiere_comprobante":true},)"
                     R"({"id_gasto":8,"monto_aplicado":50,"requiere_comprobante":false}],)"
                     R"("meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":)"
                     R"([{"id_gasto":7,"id_economico":40,"monto_aplicado":100},{"id_gasto":8,"id_economico":40,"monto_aplicado":50}],)"
                     R"("vouchers_adicionales":[]},"guardar_borrador":true})";
}

void TstRegistrarPagoGuardado::bodies()
{
    QFETCH(QList<GastoPendiente>, gastos);
    QFETCH(Preparar, preparar);
    QFETCH(QByteArray, body);
    RegistrarPagoForm form(entrada(gastos));
    preparar(form);
    QCOMPARE(cuerpo(form), body);
}

void TstRegistrarPagoGuardado::preparationOrder_data()
{
    QTest::addColumn<QList<GastoPendiente>>("gastos");
    QTest::addColumn<Preparar>("preparar");
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<int>("destino");

    const QList<GastoPendiente> uno = {gasto(7, "100")};
    const QList<GastoPendiente> dos = {gasto(7, "100"), gasto(8, "50")};
    const int ninguno = int(RegistrarPagoDestino::ninguno);

    QTest::newRow("split not balanced: silent") << dos << Preparar([](RegistrarPagoForm &f) {
        f.setMontoTexto("150");
        f.setLineaTexto(7, "100");
        f.setLineaTexto(8, "");
    }) << "" << ninguno;
    QTest::newRow("field check first: silent") << uno << Preparar([](RegistrarPagoForm &f) { f.setMontoTexto("abc"); })
                                               << "" << ninguno;
    QTest::newRow("no classification, after the amounts")
        << QList<GastoPendiente>{gasto(7, "100", std::nullopt)} << Preparar([](RegistrarPagoForm &) {})
        << "Falta clasificación económica en uno o más gastos; complétala en el módulo Gastos." << ninguno;
    QTest::newRow("plan check before the classification")
        << QList<GastoPendiente>{gasto(7, "100", std::nullopt), gasto(8, "50")} << Preparar([](RegistrarPagoForm &f) {
               f.aplicarSegCompMulti(RegistrarPagoSegComp::agrupacionLibre);
               f.setGruposAgrupacionLibre({{1, {7, 7}}, {2, {8}}});
               f.setMontoTexto("150");
               f.setLineaTexto(7, "100");
               f.setLineaTexto(8, "50");
           })
        << "Hay gastos duplicados o ajenos en la agrupación." << ninguno;
    QTest::newRow("credit card without instrument")
        << uno << Preparar([](RegistrarPagoForm &f) {
               f.setInstrumentosCredito({});
               f.elegirMedioPrincipal(QStringLiteral("tarjeta"));
           })
        << "No hay tarjeta de crédito configurada en Mi Empresa. Agrégala en Instrumentos financieros."
        << int(RegistrarPagoDestino::cuentasBancarias);
    QTest::newRow("credit line while instruments load: silent") << uno << Preparar([](RegistrarPagoForm &f) {
        f.elegirMedioPrincipal(QStringLiteral("linea_credito"));
        f.setCargandoInstrumentos(true);
    }) << "" << ninguno;
    QTest::newRow("wallet method without a wallet")
        << uno << Preparar([](RegistrarPagoForm &f) {
               BilleteraDigital b;
               b.idBilletera = 4;
               b.plataforma = QStringLiteral("yape");
               b.idCuentaBancaria = 1;
               b.esActivo = true;
               f.setBilleteras({b});
               f.elegirMedioPrincipal(QStringLiteral("plin"));
           })
        << "Para usar Plin necesitas una billetera vinculada en Mi Empresa." << int(RegistrarPagoDestino::billeteras);
    QTest::newRow("petty cash not configured") << uno << Preparar([](RegistrarPagoForm &f) {
        f.elegirMedioPrincipal(QStringLiteral("efectivo"));
    }) << "No hay caja chica configurada. Agrégala en Mi Empresa." << ninguno;
    QTest::newRow("account without ledger id") << uno << Preparar([](RegistrarPagoForm &f) { f.elegirCuenta(0); })
                                               << "No se pudo determinar la cuenta de libro para el pago. Revisa la "
                                                  "configuración en Empresa."
                                               << ninguno;
}

void TstRegistrarPagoGuardado::preparationOrder()
{
    QFETCH(QList<GastoPendiente>, gastos);
    QFETCH(Preparar, preparar);
    QFETCH(QString, aviso);
    QFETCH(int, destino);
    RegistrarPagoEntrada in = entrada(gastos);
    in.cuentas.replace(1, cuenta(0)); // no instrument and no id: no ledger id
    RegistrarPagoForm form(in);
    preparar(form);
    const RegistrarPagoPreparacion prep = form.prepararDatosPagoSinSaldo();
    QVERIFY(!prep.datos);
    QCOMPARE(prep.aviso, aviso);
    QCOMPARE(int(prep.destino), destino);
}

void TstRegistrarPagoGuardado::comision_data()
{
    QTest::addColumn<QString>("medio");
    QTest::addColumn<bool>("activa");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("cero");
    QTest::addColumn<QString>("esperada"); // "none" for no value

    QTest::newRow("transfer with commission") << "transferencia" << true << "2,5" << false << "2.50";
    QTest::newRow("switch off, new payment: no key") << "transferencia" << false << "" << false << "none";
    QTest::newRow("switch off, update: 0") << "transferencia" << false << "" << true << "0.00";
    QTest::newRow("cash bears none") << "efectivo" << true << "3" << true << "0.00";
    QTest::newRow("unreadable text: none") << "deposito" << true << "x" << false << "none";
}

void TstRegistrarPagoGuardado::comision()
{
    QFETCH(QString, medio);
    QFETCH(bool, activa);
    QFETCH(QString, texto);
    QFETCH(bool, cero);
    QFETCH(QString, esperada);
    RegistrarPagoEntrada in = entrada({gasto(7, "100")});
    in.cuentas.append(cuenta(3, 0, "Caja_Chica"));
    RegistrarPagoForm form(in);
    form.elegirMedioPrincipal(medio);
    form.setComisionActiva(activa);
    form.setComisionTexto(texto);
    const std::optional<Decimal> c = form.comisionBancariaParaApi(cero);
    QCOMPARE(c ? c->toString() : QStringLiteral("none"), esperada);
}

void TstRegistrarPagoGuardado::planCheck_data()
{
    QTest::addColumn<QList<ComprobanteGrupoAgrupacion>>("plan");
    QTest::addColumn<QString>("linea9");
    QTest::addColumn<QString>("aviso");

    QTest::newRow("every paid expense grouped") << QList<ComprobanteGrupoAgrupacion>{{1, {7}}, {3, {8, 9}}} << "5" << "";
    QTest::newRow("empty plan") << QList<ComprobanteGrupoAgrupacion>{} << "5"
                                << "Configura la agrupación de comprobantes antes de guardar.";
    QTest::newRow("paid expense missing") << QList<ComprobanteGrupoAgrupacion>{{1, {7, 8}}} << "5"
                                          << "La agrupación debe incluir todos los gastos del pago.";
    QTest::newRow("unpaid expense may stay out") << QList<ComprobanteGrupoAgrupacion>{{1, {7, 8}}} << "" << "";
    QTest::newRow("unpaid expense may stay in") << QList<ComprobanteGrupoAgrupacion>{{1, {7, 8, 9}}} << "0" << "";
    QTest::newRow("expense in two vouchers") << QList<ComprobanteGrupoAgrupacion>{{1, {7, 9}}, {2, {8, 9}}} << "5"
                                             << "Hay gastos duplicados o ajenos en la agrupación.";
    QTest::newRow("foreign expense") << QList<ComprobanteGrupoAgrupacion>{{1, {7, 8, 9, 12}}} << "5"
                                     << "Hay gastos duplicados o ajenos en la agrupación.";
}

void TstRegistrarPagoGuardado::planCheck()
{
    QFETCH(QList<ComprobanteGrupoAgrupacion>, plan);
    QFETCH(QString, linea9);
    QFETCH(QString, aviso);
    RegistrarPagoForm form(entrada({gasto(7, "100"), gasto(8, "50"), gasto(9, "20")}));
    QVERIFY(!form.validarAgrupacionLibreParaGuardar());
    form.aplicarSegCompMulti(RegistrarPagoSegComp::agrupacionLibre);
    form.setGruposAgrupacionLibre(plan);
    form.setLineaTexto(9, linea9);
    QCOMPARE(form.validarAgrupacionLibreParaGuardar().value_or(QString()), aviso);
}

void TstRegistrarPagoGuardado::modes()
{
    GastoPendiente spot = gasto(8, "50");
    spot.estadoComprobante = QStringLiteral("adjunto");
    RegistrarPagoForm form(entrada({gasto(7, "100"), spot}));
    QCOMPARE(form.segCompMultiActual(), RegistrarPagoSegComp::cadaGasto);
    form.setRequiereComprobante(7, false);
    QCOMPARE(form.segCompMultiActual(), RegistrarPagoSegComp::sinComprobante);

    QVERIFY(form.aplicarSegCompMulti(RegistrarPagoSegComp::agrupacionLibre));
    form.setGruposAgrupacionLibre({{1, {7, 8}}});
    QCOMPARE(form.segCompMultiActual(), RegistrarPagoSegComp::agrupacionLibre);
    QVERIFY(form.requiereComprobante(7));
    QVERIFY(!form.requiereComprobante(8));
    // Tapping free grouping again keeps the plan.
    QVERIFY(form.aplicarSegCompMulti(RegistrarPagoSegComp::agrupacionLibre));
    QVERIFY(form.gruposAgrupacionLibre());
    // Leaving it discards the plan.
    QVERIFY(!form.aplicarSegCompMulti(RegistrarPagoSegComp::paraTodos));
    QVERIFY(!form.gruposAgrupacionLibre());
    QCOMPARE(form.segCompMultiActual(), RegistrarPagoSegComp::paraTodos);
    QVERIFY(form.repartoManual());

    // Every expense fixed without voucher: per expense shows as no voucher.
    GastoPendiente otro = gasto(9, "10");
    otro.estadoComprobante = QStringLiteral("no_aplica");
    RegistrarPagoForm fijos(entrada({spot, otro}));
    QCOMPARE(fijos.segCompMultiActual(), RegistrarPagoSegComp::sinComprobante);
    fijos.aplicarSegCompMulti(RegistrarPagoSegComp::cadaGasto);
    QCOMPARE(fijos.segCompMultiActual(), RegistrarPagoSegComp::sinComprobante);
}

void TstRegistrarPagoGuardado::modalidades_data()
{
    QTest::addColumn<QByteArray>("advertencia");
    QTest::addColumn<QStringList>("opciones");

    QTest::newRow("trimmed, deduplicated, sorted")
        << QByteArray(R"({"modalidades":[" transferencia","cierre","cierre",""]})")
        << QStringList{"cierre", "transferencia"};
    QTest::newRow("first present key wins") << QByteArray(R"({"modalidad":null,"opciones_modalidad":"caja","modalidad_opciones":["x"]})")
                                            << QStringList{"caja"};
    QTest::newRow("blank text gives none") << QByteArray(R"({"modalidades":"  "})") << QStringList{};
    QTest::newRow("numbers become text") << QByteArray(R"({"modalidades":[2, "1"]})") << QStringList{"1", "2"};
    QTest::newRow("no advertencia") << QByteArray() << QStringList{};
}

void TstRegistrarPagoGuardado::modalidades()
{
    QFETCH(QByteArray, advertencia);
    QFETCH(QStringList, opciones);
    std::optional<QJsonObject> adv;
    if (!advertencia.isEmpty())
        adv = QJsonDocument::fromJson(advertencia).object();
    QCOMPARE(RegistrarPagoForm::opcionesModalidad(adv), opciones);
}

void TstRegistrarPagoGuardado::excepcion()
{
    GastoPendiente a = gasto(7, "100");
    a.pagado = d("30");
    GastoPendiente b = gasto(8, "50");
    b.descripcion = QStringLiteral("  ");
    const QList<PagoAplicacionGastoLine> lineas = {{7, d("80"), true}, {8, d("20"), true}, {7, d("5"), true},
                                                   {9, d("0.01"), true}};
    QVERIFY(RegistrarPagoForm::requiereExcepcionLocal(lineas, {a}, {b}));
    QVERIFY(!RegistrarPagoForm::requiereExcepcionLocal({{8, d("20"), true}}, {}, {b}));
    // Found nowhere: needed.
    QVERIFY(RegistrarPagoForm::requiereExcepcionLocal({{10, d("1"), true}}, {}, {b}));

    const std::optional<ExcepcionTesoreriaResumen> r = RegistrarPagoForm::resumenExcepcionTesoreria(lineas, {a}, {b}, {8});
    QVERIFY(r);
    QCOMPARE(r->lineas.size(), 2);
    QCOMPARE(r->lineas[0].tipo, ExcepcionTesoreriaTipoDesfase::abonoMayor);
    QCOMPARE(r->lineas[0].montoAbonado, d("110"));
    QCOMPARE(r->lineas[0].descripcion, QStringLiteral("Gasto de prueba 7"));
    QCOMPARE(r->lineas[1].tipo, ExcepcionTesoreriaTipoDesfase::abonoMenor);
    QCOMPARE(r->lineas[1].descripcion, QStringLiteral("Gasto 8"));
    QVERIFY(!RegistrarPagoForm::resumenExcepcionTesoreria({{8, d("20"), true}}, {}, {b}, {}));
}

void TstRegistrarPagoGuardado::reopenedDraftKeepsSuppliers()
{
    GastoPendiente g = gasto(7, "100");
    g.idTercero = 12;
    g.terceroNombre = QStringLiteral("Transportes Lima");
    g.terceroRuc = QStringLiteral(" 20512345678 ");
    RegistrarPagoEntrada in = entrada({g});
    in.grupo = PagoConGastosGrupo();
    in.grupo->pago.idPago = 5;
    in.grupo->pago.estado = QStringLiteral("borrador");
    in.grupo->pago.monto = d("100");
    in.grupo->pago.fechaPago = QDate(2025, 3, 1);
    in.grupo->pago.idInstrumentoLibro = 11;
    RegistrarPagoForm form(in);
    form.verificacionResuelta(true);
    form.aplicarBorradorInicial({in.grupo->pago, {{7, d("100"), false}}});
    QCOMPARE(form.proveedorElegido(7)->idProveedor, 12);
    QCOMPARE(form.proveedorElegido(7)->rucProveedor, QStringLiteral("20512345678"));
    QVERIFY(cuerpo(form).contains(R"("requiere_comprobante":false,"id_tercero":12})"));

    // A stored date that could not be read: no save until one is picked.
    in.grupo->pago.fechaPago.reset();
    RegistrarPagoForm sinFecha(in);
    sinFecha.verificacionResuelta(true);
    sinFecha.aplicarBorradorInicial({in.grupo->pago, {{7, d("100"), false}}});
    QCOMPARE(cuerpo(sinFecha), QByteArray("refused: Elige la fecha del pago antes de guardar."));
    sinFecha.setFechaPago(QDate(2025, 3, 2));
    QVERIFY(cuerpo(sinFecha).startsWith(R"({"fecha_pago":"2025-03-02")"));
}

KORVAN_TEST_MAIN(TstRegistrarPagoGuardado)

void TstRegistrarPagoGuardado::candidatos()
{
    Proveedor enCatalogo = proveedor(3);
    Proveedor otro = Proveedor::desdeCandidatoResuelto(9, QStringLiteral("20999999999"), QStringLiteral("Llantas SA"));
    const QList<QJsonObject> lista = {
        QJsonObject{{"id_tercero", "x"}, {"ruc_proveedor", "  "}, {"tercero_nombre", "Nadie"}},         // dropped
        QJsonObject{{"id_tercero", 0}, {"ruc_proveedor", " 10456789012 "}, {"tercero_nombre", "Libro"}}, // synthetic
        QJsonObject{{"id_tercero", 9}, {"ruc_proveedor", "1"}},                                          // by id
        QJsonObject{{"id_tercero", "44"}, {"ruc_proveedor", "20100070970"}},                             // by RUC
        QJsonObject{{"id_tercero", 0}, {"ruc_proveedor", "10456789012"}},                                // repeat
        QJsonObject{{"id_tercero", 15}, {"ruc_proveedor", "20555555555"}, {"tercero_nombre", " Nuevo "}},
    };
    const QList<Proveedor> r = RegistrarPagoForm::resolverCandidatos(lista, {enCatalogo, otro});
    QCOMPARE(r.size(), 4);
    QVERIFY(r[0].esSinteticoLibro);
    QCOMPARE(r[0].rucProveedor, QStringLiteral("10456789012"));
    QCOMPARE(r[1], otro);
    QCOMPARE(r[2], enCatalogo);
    QCOMPARE(r[3].idProveedor, 15);
    QCOMPARE(r[3].razonSocial.value_or(QString()), QStringLiteral("Nuevo"));

    // Suggestions first, then the rest of the catalogue; the query looks at name and RUC.
    const QList<Proveedor> opciones = RegistrarPagoForm::opcionesProveedor({otro}, {enCatalogo, otro});
    QCOMPARE(opciones, (QList<Proveedor>{otro, enCatalogo}));
    QCOMPARE(RegistrarPagoForm::filtrarProveedores(opciones, QStringLiteral(" grifo ")), QList<Proveedor>{enCatalogo});
    QCOMPARE(RegistrarPagoForm::filtrarProveedores(opciones, QStringLiteral("2099")), QList<Proveedor>{otro});
    QCOMPARE(RegistrarPagoForm::textoProveedor(std::nullopt), QStringLiteral("Varios"));
    QCOMPARE(RegistrarPagoForm::textoProveedor(otro), QStringLiteral("Llantas SA  ·  20999999999"));

    // A synthetic supplier chosen for a line sends no id_tercero.
    RegistrarPagoForm form(entrada({gasto(7, "100")}));
    form.setRequiereComprobante(7, false);
    form.setProveedorElegido(7, r[0]);
    QVERIFY(!cuerpo(form).contains("id_tercero"));
}

void TstRegistrarPagoGuardado::consulta()
{
    RegistrarPagoForm nuevo(entrada({gasto(7, "100")}));
    QCOMPARE(nuevo.tituloPagoConfirmado(), QStringLiteral("Pago confirmado"));
    QCOMPARE(nuevo.rubrosConsulta(), (QList<std::pair<QString, QString>>{{"Rubro", "—"}}));

    GastoPendiente a = gasto(7, "100");
    a.tipoGasto = QStringLiteral("eventual");
    a.economicoGenerica = QStringLiteral("Combustible");
    a.economicoEspecifica = QStringLiteral(" Diésel ");
    GastoPendiente b = gasto(8, "50", 41);
    b.economicoEspecifica = QStringLiteral("Peajes");
    RegistrarPagoEntrada in = entrada({a, b});
    in.grupo = PagoConGastosGrupo();
    in.grupo->pago.idPago = 42;
    in.grupo->pago.estado = QStringLiteral("confirmado");
    in.grupo->pago.comisionBancaria = d("5");
    in.grupo->pago.moneda = QStringLiteral(" USD ");
    RegistrarPagoForm f(in);
    QCOMPARE(f.tituloPagoConfirmado(), QStringLiteral("PAG-00000042"));
    QCOMPARE(RegistrarPagoForm::textoExpedienteConsulta(a), QStringLiteral("EVE-00000007"));
    QCOMPARE(RegistrarPagoForm::textoExpedienteConsulta(b), QStringLiteral("—"));
    QCOMPARE(f.rubrosConsulta(),
             (QList<std::pair<QString, QString>>{{"Rubro 1", "Combustible · Diésel"}, {"Rubro 2", "Peajes"}}));
    QCOMPARE(f.comisionConsulta(), std::optional<Decimal>(d("5")));
    QCOMPARE(f.monedaConsulta(), QStringLiteral("USD"));
    in.grupo->pago.comisionBancaria = d("0");
    QVERIFY(!RegistrarPagoForm(in).comisionConsulta());
    b.idEconomico.reset();
    QCOMPARE(RegistrarPagoForm(entrada({a, b})).rubrosConsulta(),
             (QList<std::pair<QString, QString>>{{QString(), "Sin clasificación"}}));

    BilleteraDigital w;
    w.idBilletera = 4;
    w.plataforma = QStringLiteral("paypal");
    w.idCuentaBancaria = 1;
    w.esActivo = true;
    f.setBilleteras({w});
    f.elegirBilletera(QStringLiteral("paypal"));
    QCOMPARE(f.labelMedioPagoConsulta(), QStringLiteral("Paypal"));
    QCOMPARE(f.etiquetaCuentaConsulta(), QStringLiteral("Billetera"));
    QCOMPARE(f.labelCuentaConsulta(), QStringLiteral("Paypal"));

    InstrumentoFinanciero tarjeta;
    tarjeta.idInstrumento = 3;
    tarjeta.tipo = QStringLiteral("tarjeta_credito");
    RegistrarPagoForm c(entrada({a}));
    c.setInstrumentosCredito({tarjeta});
    c.elegirMedioPrincipal(QStringLiteral("tarjeta"));
    c.elegirInstrumento(3);
    QCOMPARE(c.labelCuentaConsulta(), QStringLiteral("Instrumento #3"));
    QCOMPARE(c.labelMedioPagoConsulta(), QStringLiteral("T. de crédito"));
}

} // namespace tst_registrar_pago_guardado

#include "tst_registrar_pago_guardado.moc"
