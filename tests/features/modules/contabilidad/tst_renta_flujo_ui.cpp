#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "features/modules/contabilidad/ui/renta_costos_gastos.h"
#include "features/modules/contabilidad/ui/renta_flujo_anual.h"
#include "features/modules/contabilidad/ui/renta_impuesto_mes.h"
#include "features/modules/contabilidad/ui/renta_saldo_final.h"

#include "snapshot.h"
#include "theme_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTest>
#include "test_main.h"

namespace tst_renta_flujo_ui {

using namespace test_support;

namespace {

// A year to March: two months before, March with its sales documents, its
// expense detail and (MYPE) the service's tranches.
QJsonObject respuesta(const QString &regimen, bool segmentos)
{
    QByteArray json = R"J({
 "regimen_tributario":"@R@","tasa_coeficiente":0,"uit_referencia":5350,
 "meses":[
  {"periodo":"202501","base_imponible":60000,"gastos_deducibles_mes":10000,"renta_neta_mes":50000,"renta_neta_ytd":50000,
   "pago_cuenta":600,"impuesto_renta_mes":5000,"impuesto_renta_ytd":5000},
  {"periodo":"202502","base_imponible":70000,"gastos_deducibles_mes":25000,"renta_neta_mes":45000,"renta_neta_ytd":95000,
   "pago_cuenta":700,"impuesto_renta_mes":4500,"avisos_cuadre":[{"mensaje":"Venta sin respaldo en SIRE"}]},
  {"periodo":"202503","base_imponible":50000,"gastos_deducibles_mes":40000,"renta_neta_mes":10000,"renta_neta_ytd":105000,
   "renta_neta_ytd_anterior":95000,"limite_quince_uit_mes":100000,"pago_cuenta":500,"impuesto_renta_mes":1975,
   "impuesto_renta_ytd":11475,"origen_ventas":"sire",
   "desglose_impuesto_mes":{"renta_base_mes":10000,"segmentos":@S@},
   "detalle_ventas":[
     {"tipo_comprobante":"01","serie":"F001","numero":"12","base":30000,"razon_social":"Transportes Andinos del Sur SAC","fecha_emision":"2025-03-04"},
     {"tipo_comprobante":"01","serie":"F001","numero":"13","base":20100,"razon_social":"Minera Chala SA","fecha_emision":"2025-03-20"},
     {"tipo_comprobante":"07","serie":"FC01","numero":"2","base":-100,"razon_social":"Minera Chala SA","fecha_emision":"2025-03-21"}]}],
 "gastos_deducibles":{"total":110000,
   "desglose":{"costo_ventas":80000,"gastos_operativos":0,"gastos_administrativos":30000,"barra_monto_pagado":100000,
               "barra_costos_gastos":110000,"barra_porcentaje_costos_sobre_pagado":110,"barra_excede_pagado":true},
   "detalle_meses":[{"periodo":"202503","total":40000,"costo_ventas":30000,"gastos_operativos":0,"gastos_administrativos":10000,
     "monto_pagado":35000,
     "detalle_462":[
       {"economico_generica":"Combustible","tipo_comprobante":"01","serie":"E001","numero":"7","base":18000,"razon_social":"Grifo Norte"},
       {"economico_generica":"Combustible","tipo_comprobante":"01","serie":"E001","numero":"8","base":2000,"razon_social":"Grifo Norte"},
       {"economico_generica":"Llantas","tipo_comprobante":"01","serie":"F010","numero":"3","base":10000,"razon_social":"Llantas Lima"}],
     "detalle_planilla":[{"origen":"planilla","id_gasto":91,"total":10000}]}]},
 "impuesto_anual_ytd":11475,"adelantos_acumulados_ytd":1800,"saldo_regularizar":9675,"renta_neta_imponible_ytd":105000})J";
    json.replace("@R@", regimen.toUtf8());
    json.replace("@S@", segmentos ? QByteArray(R"([{"id":"mype_10","tasa_pct":10,"base":5000,"impuesto":500},
                                                   {"id":"mype_295","tasa_pct":29.5,"base":5000,"impuesto":1475}])")
                                  : QByteArray("[]"));
    return QJsonDocument::fromJson(json).object();
}

renta::RentaSeleccion seleccion(const std::optional<QString> &mes)
{
    return {mes, QStringLiteral("2025-03"), QDate(2025, 3, 31)};
}

// The widget in both themes at the three widths, each at the height it asks there.
void fotos(QWidget *w, const QString &nombre)
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        return;
    for (const bool dark : {false, true}) {
        useTheme(dark);
        for (const int ancho : {390, 700, 1280}) {
            w->resize(ancho, 200);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // Twice: wrapped texts only know their height once laid out at the width.
            for (int i = 0; i < 2; ++i) {
                const int alto = w->hasHeightForWidth() ? w->heightForWidth(ancho) : w->sizeHint().height();
                w->resize(ancho, std::max({alto, w->sizeHint().height(), w->minimumSizeHint().height()}) + 8);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            }
            saveSnapshot(w, nombre + (dark ? QStringLiteral("_oscuro_") : QStringLiteral("_claro_")) + QString::number(ancho));
        }
    }
    useTheme(false);
}

struct Host
{
    Host()
    {
        ventana.resize(700, 900);
        auto *col = new QVBoxLayout(&ventana);
        col->setContentsMargins(16, 16, 16, 16);
        flujo = new RentaFlujoAnual(&ventana);
        col->addWidget(flujo);
        col->addStretch(1);
        ventana.show();
    }
    QWidget ventana;
    RentaFlujoAnual *flujo;
};

template<typename T>
T *uno(QWidget *w)
{
    T *t = w->findChild<T *>();
    if (!t)
        qWarning() << "missing" << T::staticMetaObject.className();
    return t;
}

void pulsar(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens and closes the card by its header; the body exists only while open.
void abrirYCerrar(RentaDesplegable *d)
{
    QVERIFY(d->expandible());
    QVERIFY(!d->abierto());
    pulsar(d->cabecera());
    QVERIFY(d->abierto());
    QVERIFY(d->cuerpo());
    QCOMPARE(d->chevron()->icono(), QStringLiteral("expand_less"));
    pulsar(d->cabecera());
    QVERIFY(!d->abierto());
    QVERIFY(!d->cuerpo());
    pulsar(d->cabecera());
}

QStringList textos(QWidget *w, const char *objectName)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>(QString::fromLatin1(objectName)))
        if (l->isVisibleTo(w))
            out.append(l->text());
    return out;
}

// The 220 ms height animations have ended.
bool esperarAnimaciones(QWidget *w)
{
    return QTest::qWaitFor([w] {
        for (QPropertyAnimation *a : w->findChildren<QPropertyAnimation *>())
            if (a->state() == QAbstractAnimation::Running)
                return false;
        return true;
    }, 3000);
}

} // namespace

class TstRentaFlujoUi : public QObject
{
    Q_OBJECT
private slots:
    void init() { useTheme(false); }

    void modoMes_data()
    {
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<bool>("segmentos");
        QTest::addColumn<QString>("conector");
        QTest::addColumn<QString>("rotulo"); // first label of the tax panel
        QTest::newRow("MYPE") << " mype " << true << "× tramos MYPE (10% y 29.5%) = impuesto" << "Acumulado del año";
        QTest::newRow("RER") << "RER" << false << "× tasa del régimen = impuesto" << "Ingresos";
        QTest::newRow("general") << "" << false << "× tasa del régimen = impuesto" << "Renta neta";
    }
    void modoMes()
    {
        QFETCH(QString, regimen);
        QFETCH(bool, segmentos);
        Host h;
        const renta::RentaFlujoFiguras f = renta::figurasFlujo(respuesta(regimen, segmentos), seleccion(QStringLiteral("2025-03")), false);
        QVERIFY(f.modoMes);
        h.flujo->setFiguras(f);
        QCOMPARE(h.flujo->filas().size(), 10);
        QStringList conectores;
        for (FlechaConector *c : h.flujo->findChildren<FlechaConector *>())
            conectores.append(c->label());
        QTEST(conectores.at(2), "conector");

        // Income: one month, three documents, the credit note in the error colour.
        auto *ingresos = uno<FlujoBaseImponibleExpandible>(h.flujo);
        abrirYCerrar(ingresos);
        auto *mes = uno<MesBaseImponibleAcordeon>(ingresos);
        QCOMPARE(mes->conteo()->text(), QStringLiteral("3 comprobantes"));
        abrirYCerrar(mes);
        const QList<FacturaBaseImponibleTile *> docs = mes->findChildren<FacturaBaseImponibleTile *>();
        QCOMPARE(docs.size(), 3);
        QCOMPARE(docs.at(2)->tono(), KorvanTheme::of(docs.at(2)).scheme.error);
        QCOMPARE(docs.at(0)->tono(), QColor::fromRgba(renta::kVerdeRenta));

        // Net income: income, 462 and 473 (no 468), the service's figure.
        auto *neta = uno<FlujoRentaNetaMesExpandible>(h.flujo);
        abrirYCerrar(neta);
        QCOMPARE(textos(neta, "CalcRowLabel"), (QStringList{"Ingresos", "Costo de ventas", "Gastos de adm."}));
        QCOMPARE(textos(neta, "RentaResultadoLabel"), QStringList{"= Renta neta imponible"});

        // Payment on account: the coefficient's line and the service's payment.
        auto *pago = uno<FlujoPagoCuentaMesExpandible>(h.flujo);
        abrirYCerrar(pago);
        const QString coef = textos(pago, "RentaCoefLabel").value(0);
        QCOMPARE(coef, regimen.trimmed().isEmpty() ? QStringLiteral("Coeficiente 1.50%")
                     : regimen == QLatin1String("RER")  ? QStringLiteral("Coeficiente RER 1.50%")
                                                         : QStringLiteral("Coeficiente MYPE 1%"));
        QCOMPARE(textos(pago, "RentaResultadoMonto"), QStringList{renta_ui::monto(Decimal::fromInteger(500))});
        // The unsigned income line leaves no sign cell.
        QVERIFY(!pago->findChild<CalcRow *>()->celdaSigno());

        // Tax: the layout of the regime.
        auto *impuesto = uno<FlujoImpuestoMesExpandible>(h.flujo);
        abrirYCerrar(impuesto);
        QFETCH(QString, rotulo);
        QCOMPARE(textos(impuesto, "ImpuestoMesRotulo").value(0), rotulo);
        QCOMPARE(textos(impuesto, "ImpuestoMesCierreMonto"), QStringList{renta_ui::monto(Decimal::fromInteger(1975))});
        if (rotulo == QStringLiteral("Acumulado del año")) {
            auto *barra = impuesto->findChild<renta_ui::RentaBarra *>(QStringLiteral("RentaBarraMype"));
            QVERIFY(barra);
            QCOMPARE(barra->partes().size(), 2);
            QCOMPARE(barra->partes().at(0).unidades, 820);
            QCOMPARE(barra->partes().at(0).texto, QStringLiteral("100%"));
            QCOMPARE(barra->partes().at(1).unidades, 180);
            QCOMPARE(textos(impuesto, "RentaMypeLeyenda").value(0).left(19), QStringLiteral("Tramo 10% completo "));
            QCOMPARE(textos(impuesto, "RentaTramoBadge"), (QStringList{"10%  MYPE", "29,5%"}));
            auto *sandwich = uno<RentaNetaAcumuladaDesgloseSandwich>(impuesto);
            QCOMPARE(textos(sandwich, "DesgloseEncabezado"), QStringList{renta_ui::monto(Decimal::fromInteger(105000))});
            abrirYCerrar(sandwich);
            QCOMPARE(textos(sandwich, "DesgloseMes"), (QStringList{"Ene", "Feb", "Mar"}));
            // The warning's text goes through the application's messenger.
            AppMessenger::setWindow(&h.ventana);
            auto *aviso = sandwich->findChild<QWidget *>(QStringLiteral("DesgloseAviso"));
            QVERIFY(aviso);
            QCOMPARE(aviso->toolTip(), QStringLiteral("Venta sin respaldo en SIRE"));
            QTest::mouseClick(aviso, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(MirethFeedback::currentSnackBarForTests() || MirethFeedback::currentToast(), 3000);
            if (QWidget *snack = MirethFeedback::currentSnackBarForTests())
                snack->hide();
            AppMessenger::clearWindow(&h.ventana);
        } else {
            auto *tramos = uno<ImpuestoMesBarraTramos>(impuesto);
            QCOMPARE(tramos->partes().size(), 1);
            QCOMPARE(tramos->partes().at(0).color, regimen == QLatin1String("RER") ? renta::kAzulRenta : renta::kAmbarRenta);
            QVERIFY(!impuesto->findChild<RentaNetaAcumuladaDesgloseSandwich *>());
        }

        // Costs open too; then every step stays open for the pictures.
        auto *costos = uno<FlujoCostosGastosEjercicio>(h.flujo);
        pulsar(costos->cabecera());
        QVERIFY(costos->abierto());
        QVERIFY(esperarAnimaciones(&h.ventana));
        // The flow fits a phone: the screen gives it 358 points at 390.
        QVERIFY2(h.flujo->minimumSizeHint().width() <= 358, qPrintable(QString::number(h.flujo->minimumSizeHint().width())));
        fotos(&h.ventana, QStringLiteral("renta_flujo_mes_") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void modoAcumulado_data()
    {
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<QString>("adelantos");
        QTest::addColumn<QString>("impuesto");
        QTest::addColumn<QString>("nota"); // "-" for none
        QTest::newRow("MYPE, covered") << "MYPE" << "2000" << "1000" << "Cubren el 150% del impuesto ✓";
        QTest::newRow("RER, short") << "RER" << "845" << "1000" << "Solo cubren el 85% — falta por regularizar";
        QTest::newRow("general, no tax") << "" << "845" << "0" << "-";
    }
    void modoAcumulado()
    {
        QFETCH(QString, regimen);
        QFETCH(QString, adelantos);
        QFETCH(QString, impuesto);
        QFETCH(QString, nota);
        QJsonObject r = respuesta(regimen, false);
        r.insert(QStringLiteral("adelantos_acumulados_ytd"), adelantos.toDouble());
        r.insert(QStringLiteral("impuesto_anual_ytd"), impuesto.toDouble());
        Host h;
        const renta::RentaFlujoFiguras f = renta::figurasFlujo(r, seleccion(QStringLiteral("2025-00")), false);
        QVERIFY(!f.modoMes);
        h.flujo->setFiguras(f);
        QCOMPARE(h.flujo->filas().size(), 10);
        QVERIFY(!h.flujo->findChild<FlujoImpuestoMesExpandible *>());
        const QList<FlujoPaso *> fijos = h.flujo->findChildren<FlujoPaso *>();
        QCOMPARE(fijos.size(), 3);
        FlujoPaso *adelantosPaso = fijos.at(2);
        QCOMPARE(adelantosPaso->valor(), renta_ui::monto(*Decimal::fromString(adelantos)));
        QCOMPARE(adelantosPaso->nota() ? adelantosPaso->nota()->text() : QStringLiteral("-"), nota);
        QCOMPARE(adelantosPaso->progreso() != nullptr, nota != QLatin1String("-"));
        // The income lists every month with a base; all three open.
        auto *ingresos = uno<FlujoBaseImponibleExpandible>(h.flujo);
        pulsar(ingresos->cabecera());
        QCOMPARE(ingresos->findChildren<MesBaseImponibleAcordeon *>().size(), 3);
        // The months without documents say so and do not open.
        MesBaseImponibleAcordeon *enero = ingresos->findChildren<MesBaseImponibleAcordeon *>().first();
        QCOMPARE(enero->conteo()->text(), QStringLiteral("Sin detalle de comprobantes"));
        QVERIFY(enero->conteo()->font().italic());
        QVERIFY(!enero->expandible());
        pulsar(enero->cabecera());
        QVERIFY(!enero->abierto());
        auto *saldo = uno<SaldoFinalCard>(h.flujo);
        saldo->toggleNivel1();
        saldo->toggleNivel2();
        QVERIFY(esperarAnimaciones(&h.ventana));
        fotos(&h.ventana, QStringLiteral("renta_flujo_acumulado_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(','));
    }

    void costos()
    {
        const renta::RentaFlujoFiguras f = renta::figurasFlujo(respuesta(QStringLiteral("MYPE"), true), seleccion(QStringLiteral("2025-03")), false);
        FlujoCostosGastosEjercicio paso(FlujoCostosGastosEjercicio::Datos::de(f));
        paso.resize(700, 400);
        paso.show();
        QCOMPARE(textos(&paso, "RentaPasoTitulo"), QStringList{"Costos y gastos"});
        abrirYCerrar(&paso);
        const QList<CasillaCostoGastoAcordeon *> cajas = paso.findChildren<CasillaCostoGastoAcordeon *>();
        QCOMPARE(cajas.size(), 3);
        // 462: generics by amount, largest first.
        abrirYCerrar(cajas.at(0));
        QCOMPARE(textos(cajas.at(0), "GenericaNombre"), (QStringList{"Combustible", "Llantas"}));
        QCOMPARE(textos(cajas.at(0), "GenericaConteo"), (QStringList{"2 comprobantes", "1 comprobante"}));
        auto *generica = cajas.at(0)->findChild<GenericaGastoAcordeon *>();
        abrirYCerrar(generica);
        QCOMPARE(generica->findChildren<RentaDetalleTile *>().size(), 2);
        QCOMPARE(generica->findChildren<RentaDetalleTile *>().first()->montoTexto(), renta_ui::monto(Decimal::fromInteger(18000)));
        // 468 never opens, and says why on its own row.
        QVERIFY(!cajas.at(1)->expandible());
        pulsar(cajas.at(1)->cabecera());
        QVERIFY(!cajas.at(1)->abierto());
        QCOMPARE(cajas.at(1)->notaCerrada()->text(), QStringLiteral("Consolidado en cas. 462 (operación). Valor referencial: S/ 0."));
        QVERIFY(cajas.at(1)->notaCerrada()->isVisible());
        // 473 opens onto the payroll.
        QCOMPARE(cajas.at(2)->genericas(), 1);
        // The bar: month mode without `barra_sustento`, 40,000 over 35,000 paid.
        auto *barra = paso.findChild<BarraPagadoVsCostosAviso *>();
        QVERIFY(barra->reglas().alerta);
        QCOMPARE(barra->reglas().relleno, 1.0);
        QCOMPARE(barra->leyenda()->text(), QStringLiteral("Documentado · 114.3%"));
        QCOMPARE(barra->documentado()->palette().color(QPalette::WindowText), QColor::fromRgba(renta::kAmbarRenta));
        QVERIFY(esperarAnimaciones(&paso));
        for (CasillaCostoGastoAcordeon *c : cajas)
            if (c->expandible() && !c->abierto())
                c->alternar();
        // Opened down to its documents it still fits the screen's 358 points at 390.
        QVERIFY2(paso.minimumSizeHint().width() <= 358, qPrintable(QString::number(paso.minimumSizeHint().width())));
        fotos(&paso, QStringLiteral("renta_costos_mes"));
    }

    void rentaNetaPerdida()
    {
        FlujoRentaNetaMesExpandible paso({Decimal::fromInteger(1000), Decimal(), Decimal::fromUnits(60), Decimal(), Decimal::fromInteger(-1200)},
                                         [](Decimal x) { return renta_ui::monto(x); });
        paso.show();
        QCOMPARE(paso.valor()->palette().color(QPalette::WindowText), KorvanTheme::of(&paso).scheme.error);
        paso.alternar();
        // 468 above 0.005 is listed; the loss closes in the error colour, positive.
        QCOMPARE(textos(&paso, "CalcRowLabel"), (QStringList{"Ingresos", "Costo de ventas", "Gastos oper.", "Gastos de adm."}));
        QCOMPARE(textos(&paso, "RentaResultadoLabel"), QStringList{"= Pérdida del período"});
        QCOMPARE(textos(&paso, "RentaResultadoMonto"), QStringList{renta_ui::monto(Decimal::fromInteger(1200))});
        // Unsigned income keeps its sign space; deductions carry the chip.
        const QList<CalcRow *> filas = paso.findChildren<CalcRow *>();
        QVERIFY(filas.at(0)->celdaSigno());
        QVERIFY(!filas.at(0)->celdaSigno()->findChild<QLabel *>());
        QCOMPARE(filas.at(1)->celdaSigno()->findChild<QLabel *>()->text(), QStringLiteral("−"));
    }

    void pagoCuentaMype()
    {
        FlujoPagoCuentaMesExpandible paso({Decimal::fromInteger(610), Decimal::fromInteger(50000), Decimal(), QStringLiteral("MYPE")},
                                          [](Decimal x) { return renta_ui::monto(x); });
        paso.show();
        paso.alternar();
        QCOMPARE(textos(&paso, "RentaCoefMonto"), QStringList{renta_ui::monto(Decimal::fromInteger(500))});
        QCOMPARE(textos(&paso, "RentaResultadoMonto"), QStringList{renta_ui::monto(Decimal::fromInteger(610))});
    }

    void saldoNiveles()
    {
        SaldoFinalCard::Datos d;
        d.saldo = Decimal::fromInteger(250);
        d.titular = renta::saldoTitular(false, true, false);
        d.aFavor = true;
        d.impuestoAcumulado = Decimal::fromInteger(1000);
        d.pagosAcumulados = Decimal::fromInteger(1250);
        SaldoFinalCard card(d);
        card.resize(700, 300);
        card.show();
        QCOMPARE(card.chip()->text(), QStringLiteral("A TU FAVOR"));
        QCOMPARE(card.saldo()->text(), renta_ui::monto(Decimal::fromInteger(250)));
        QCOMPARE(card.acento(), QColor::fromRgba(renta::kVerdeRenta));
        QCOMPARE(card.nivel(), 0);
        QVERIFY(!card.filaDetalle());
        pulsar(card.cabecera());
        QCOMPARE(card.nivel(), 1);
        QCOMPARE(textos(&card, "SaldoBandaLabel"), QStringList{"A tu favor"});
        QVERIFY(!card.panel());
        pulsar(card.filaDetalle());
        QCOMPARE(card.nivel(), 2);
        QVERIFY(card.panel());
        // No months: the table says so above the band.
        QCOMPARE(textos(card.panel(), "SaldoSinMovimientos"), QStringList{"Sin movimientos en el período."});
        pulsar(card.filaDetalle());
        QCOMPARE(card.nivel(), 1);
        pulsar(card.filaDetalle());
        QCOMPARE(card.nivel(), 2);
        pulsar(card.cabecera());
        QCOMPARE(card.nivel(), 0);
        QVERIFY(!card.panel());
        pulsar(card.cabecera());
        QCOMPARE(card.nivel(), 1);
        pulsar(card.cabecera());
        QCOMPARE(card.nivel(), 0);
    }

    void saldoTabla_data()
    {
        QTest::addColumn<int>("registros");
        QTest::addColumn<bool>("desplazan");
        QTest::newRow("7 records") << 7 << false;
        QTest::newRow("8 records") << 8 << true;
        QTest::newRow("20 records") << 20 << true;
    }
    void saldoTabla()
    {
        QFETCH(int, registros);
        QFETCH(bool, desplazan);
        QList<QJsonObject> meses;
        for (int i = 1; i <= registros; ++i)
            meses.append(QJsonObject{{QStringLiteral("periodo"), QStringLiteral("2025%1").arg(i, 2, 10, QLatin1Char('0'))},
                                     {QStringLiteral("impuesto_renta_mes"), 400.5},
                                     {QStringLiteral("pago_cuenta"), 300}});
        QWidget host;
        auto *col = new QVBoxLayout(&host);
        col->setContentsMargins(0, 0, 0, 0);
        auto *panel = new SaldoResultadoCalculoPanel(Decimal::fromInteger(700), renta::saldoTitular(true, false, true), meses,
                                                     QColor::fromRgba(renta::kAmbarRenta), &host);
        col->addWidget(panel);
        host.resize(552, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(panel->filas().size(), registros);
        QCOMPARE(panel->filas().last().saldo.toString(2), Decimal::fromUnits(1005000LL * registros).toString(2));
        QCOMPARE(panel->filasArea()->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded, desplazan);
        const int alto = panel->filasArea()->widget()->sizeHint().height();
        QCOMPARE(panel->topeFilas(), desplazan ? 300 : 999);
        QCOMPARE(panel->filasArea()->height(), std::min(alto, desplazan ? 300 : 999));
        if (registros == 20)
            QVERIFY(alto > 300);
        QCOMPARE(panel->findChildren<QWidget *>(QStringLiteral("SaldoFila")).size(), registros);
        QVERIFY(!panel->desplazaHorizontal());
        host.resize(551, 700);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTRY_VERIFY(panel->desplazaHorizontal());
        QCOMPARE(panel->tabla()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        host.resize(552, 700);
        QTRY_VERIFY(!panel->desplazaHorizontal());
        if (registros == 8) {
            host.resize(390, 700);
            fotos(&host, QStringLiteral("renta_saldo_tabla_8"));
        }
    }
};

KORVAN_UI_TEST_MAIN(TstRentaFlujoUi)

} // namespace tst_renta_flujo_ui

#include "tst_renta_flujo_ui.moc"
