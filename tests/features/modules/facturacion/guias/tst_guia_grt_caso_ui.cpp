/*
 * Tests the panel that shows whether a shipper's guide can stand in for the carrier's, with the
 * view data behind it, the case banner and the pending chips. Guide data is written as JSON
 * members, turned into an object by datosDe and passed with a GrtCasoEvaluacion to
 * grrSustitutaVista or to GuiaGrrSustitutaPanel. Some tests check the sections and fields of the
 * view, others the widgets built from the same input, found by section title or object name.
 * kGrrCompleta is the shared complete guide; tests that need a gap or an extra field edit a copy
 * of its text.
 */
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"
#include "features/modules/facturacion/guias/domain/grt_sustituta_vista.h"
#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"
#include "features/modules/facturacion/ui/guias/guia_grt_caso_ui.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"

#include <QJsonDocument>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace tst_guia_grt_caso_ui {

namespace {

// Adds the outer braces, so callers write members only, without a trailing comma. Text that does
// not parse gives an empty object with no error, and a typing slip in a row then looks like a
// guide without data.
QJsonObject datosDe(const QByteArray &json)
{
    return QJsonDocument::fromJson("{" + json + "}").object();
}

// A shipper's guide with everything but what a row leaves out.
const QByteArray kGrrCompleta = R"("numero_guia_remision":"EG07-118","fecha_traslado":"2026-03-05T10:00:00",
    "codigo_expediente":"EXP-9","remitente_ruc":"20111111111","remitente_razon_social":"Minera SAC",
    "destinatario_ruc":"20555555555","destinatario_razon_social":"Planta SAC","punto_partida":"Lima",
    "punto_llegada":"Ica","descripcion_carga":"Mineral","mod_traslado":"02","placa_principal":"ABC123",
    "conductor_nombre":"Juan Pérez","dni_conductor":"12345678")";

// Matches title and label exactly, accents included. The pointer goes into v and lasts only as
// long as v does, so don't pass a temporary. Null means the section or the field is absent.
const GrrCampoVista *campoDe(const GrrSustitutaVista &v, const QString &seccion, const QString &etiqueta)
{
    for (const GrrSeccionVista &s : v.secciones)
        if (s.titulo == seccion)
            for (const GrrCampoVista &c : s.campos)
                if (c.etiqueta == etiqueta)
                    return &c;
    return nullptr;
}

// Same lifetime rule as campoDe: the result points into v. The first section with the title wins,
// and null means the view left it out.
const GrrSeccionVista *seccionDe(const GrrSustitutaVista &v, const QString &titulo)
{
    for (const GrrSeccionVista &s : v.secciones)
        if (s.titulo == titulo)
            return &s;
    return nullptr;
}

QString chipDe(QWidget *w, const char *name)
{
    auto *chip = w->findChild<KorvanChip *>(QLatin1String(name));
    return chip ? chip->label() : QStringLiteral("<none>");
}

} // namespace

class TstGuiaGrtCasoUi : public QObject
{
    Q_OBJECT
private slots:
    void textHelpers_data();
    void textHelpers();
    void conductorMissingInPrivateTransport();
    void substituteReadyBusyAndIdle_data();
    void substituteReadyBusyAndIdle();
    void sectionsFollowTheData_data();
    void sectionsFollowTheData();
    void gridColumnsAt479And480();
    void bannerAndChips();
    void chipsWrapInside_data();
    void chipsWrapInside();
    void snapshots();
};

// Each input goes through both helpers, so a row about dates also pins the document label and the
// other way round.
void TstGuiaGrtCasoUi::textHelpers_data()
{
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("etiquetaDoc");
    QTest::addColumn<QString>("fecha");
    // Eleven digits make a RUC and eight a DNI; other counts stay "Documento". What is not a date
    // passes through the date helper as it is.
    QTest::newRow("ruc") << "20555555555" << "RUC" << "20555555555";
    QTest::newRow("dni") << "12345678" << "DNI" << "12345678";
    QTest::newRow("four digits among letters and dashes") << "AB-12-34" << "Documento" << "AB-12-34";
    // Blank text counts as empty: the date shows a dash, not the spaces.
    QTest::newRow("empty") << "  " << "Documento" << "—";
    // Fourteen digits in all, so neither a RUC nor a DNI; the time part is dropped from the date.
    QTest::newRow("iso date-time is day first") << "2026-03-05T10:00:00" << "Documento" << "05/03/2026";
    // The digits are counted past the slashes, which makes eight and so "DNI". The date only loses
    // the blanks around it.
    QTest::newRow("already written day first") << " 05/03/2026 " << "DNI" << "05/03/2026";
}

// QTEST compares with the named column of the current row.
void TstGuiaGrtCasoUi::textHelpers()
{
    QFETCH(QString, entrada);
    QTEST(GrtMapHelpers::etiquetaDocDestinatario(entrada), "etiquetaDoc");
    QTEST(grrFmtFechaDisplay(entrada), "fecha");
}

// Follows one gap, the driver's name, from the view to the hero chip, the notice, the pending
// list, the section chip and the button. The evaluation lists "conductor" as pending and the data
// lacks the name, so both inputs tell the same story.
void TstGuiaGrtCasoUi::conductorMissingInPrivateTransport()
{
    const GrtCasoEvaluacion e(GrtCasoFlujo::grtConGrr, {QStringLiteral("conductor")}, {});
    QByteArray sinConductor = kGrrCompleta;
    // The replaced text takes its comma along to keep the JSON valid. It has to match kGrrCompleta
    // byte for byte: otherwise nothing is removed and the driver stays in.
    sinConductor.replace(R"("conductor_nombre":"Juan Pérez",)", "");
    const QJsonObject datos = datosDe(sinConductor);
    const GrrSustitutaVista v = grrSustitutaVista(e, datos);
    QVERIFY(!v.listo);
    const GrrCampoVista *conductor = campoDe(v, QStringLiteral("Transporte en GRR"), QStringLiteral("Conductor"));
    QVERIFY(conductor);
    // With the name gone the field falls back to the document number, yet it is not marked ok: a
    // DNI alone does not identify the driver.
    QCOMPARE(conductor->valor, QStringLiteral("DNI 12345678"));
    QVERIFY(!conductor->ok);
    // Compared with an optional that holds false, so an unset chipListo fails as well.
    QCOMPARE(seccionDe(v, QStringLiteral("Transporte en GRR"))->chipListo, std::optional<bool>(false));

    GuiaGrrSustitutaPanel panel(e, datos, false, [] {});
    QCOMPARE(chipDe(&panel, "grrHeroChip"), QStringLiteral("Incompleto"));
    auto *aviso = panel.findChild<GuiaEstadoAvisoBanner *>(QStringLiteral("grrSustitutaAviso"));
    QVERIFY(aviso);
    QCOMPARE(aviso->titulo(), QStringLiteral("Revisá la guía remitente"));
    QVERIFY(panel.seccion(QStringLiteral("Pendientes SUNAT")));
    auto *chips = panel.seccion(QStringLiteral("Pendientes SUNAT"))->findChild<GuiaGrtPendientesChipList *>();
    QVERIFY(chips);
    QCOMPARE(chips->etiquetas(), QStringList{QStringLiteral("Conductor")});
    // Inside the panel the chip list has no heading label; bannerAndChips covers the list that has
    // one.
    QVERIFY(!chips->tituloLabel());
    QCOMPARE(chipDe(panel.seccion(QStringLiteral("Transporte en GRR")), "grrEstadoValidacionChip"),
             QStringLiteral("Incompleto"));
    QCOMPARE(panel.confirmarButton()->text(), QStringLiteral("Completa la guía remitente"));
    QVERIFY(!panel.confirmarButton()->isEnabled());
}

void TstGuiaGrtCasoUi::substituteReadyBusyAndIdle_data()
{
    QTest::addColumn<bool>("ocupado");
    QTest::newRow("idle") << false;
    QTest::newRow("busy") << true;
}

// The data is complete and nothing is pending in both rows, so ocupado alone decides whether the
// button works.
void TstGuiaGrtCasoUi::substituteReadyBusyAndIdle()
{
    QFETCH(bool, ocupado);
    const GrtCasoEvaluacion e(GrtCasoFlujo::grrSustituta, {}, {});
    // Declared before the panel, whose callback holds a reference to it, so the counter outlives
    // the panel.
    int confirmados = 0;
    GuiaGrrSustitutaPanel panel(e, datosDe(kGrrCompleta), ocupado, [&confirmados] { ++confirmados; });
    QVERIFY(panel.listo());
    QCOMPARE(chipDe(&panel, "grrHeroChip"), QStringLiteral("Listo"));
    QCOMPARE(chipDe(panel.seccion(QStringLiteral("Transporte en GRR")), "grrEstadoValidacionChip"),
             QStringLiteral("Listo"));
    auto *aviso = panel.findChild<GuiaEstadoAvisoBanner *>(QStringLiteral("grrSustitutaAviso"));
    QCOMPARE(aviso->titulo(), QStringLiteral("GRR sustenta el traslado"));
    QCOMPARE(aviso->color(), QColor::fromRgba(0xFF0EA5E9));
    // With nothing pending the section is not built at all, and seccion returns null.
    QVERIFY(!panel.seccion(QStringLiteral("Pendientes SUNAT")));
    QCOMPARE(panel.confirmarButton()->text(), QStringLiteral("Confirmar traslado sustentado"));
    QCOMPARE(panel.confirmarButton()->isBusy(), ocupado);
    QCOMPARE(panel.confirmarButton()->isEnabled(), !ocupado);
    // click() on a disabled button does nothing, so the callback runs once when idle and not at
    // all when busy.
    panel.confirmarButton()->click();
    QCOMPARE(confirmados, ocupado ? 0 : 1);
}

// Guide, consignee and transport appear in every row, even with no data for them. Case file,
// shipper, route and cargo appear only when the data has something for them.
void TstGuiaGrtCasoUi::sectionsFollowTheData_data()
{
    QTest::addColumn<QByteArray>("datos");
    QTest::addColumn<QStringList>("secciones");
    QTest::addColumn<QString>("primerTransporte");
    // Mode "01" puts the carrier first in the transport section, even when none was given. The
    // other rows, with mode "02" or no mode, start with the main plate.
    QTest::newRow("public transport without a carrier")
        << QByteArray(R"("numero_guia_remision":"EG07-1","mod_traslado":"01")")
        << QStringList{"Guía remitente", "Destinatario", "Transporte en GRR"} << "Transportista (mod. público)";
    // A service date is enough to bring in the case file section, although its code is missing.
    QTest::newRow("only a service date, no consignee")
        << QByteArray(R"("fecha_servicio":"2026-03-05")")
        << QStringList{"Expediente", "Guía remitente", "Destinatario", "Transporte en GRR"} << "Placa principal";
    QTest::newRow("everything") << kGrrCompleta
                                << QStringList{"Expediente", "Guía remitente", "Remitente", "Destinatario", "Ruta",
                                               "Transporte en GRR", "Carga"}
                                << "Placa principal";
}

void TstGuiaGrtCasoUi::sectionsFollowTheData()
{
    QFETCH(QByteArray, datos);
    const GrrSustitutaVista v = grrSustitutaVista(GrtCasoEvaluacion(GrtCasoFlujo::grrSustituta, {}, {}), datosDe(datos));
    QStringList titulos;
    for (const GrrSeccionVista &s : v.secciones)
        titulos << s.titulo;
    QTEST(titulos, "secciones");
    // Used without a null check because every row has this section; first() also needs it to hold
    // at least one field.
    QTEST(seccionDe(v, QStringLiteral("Transporte en GRR"))->campos.first().etiqueta, "primerTransporte");
    // The section always has two fields when present. In the row with only a service date the code
    // shows a dash and is not ok; in the complete row it shows a value and is ok.
    if (const GrrSeccionVista *exp = seccionDe(v, QStringLiteral("Expediente"))) {
        const GrrCampoVista *codigo = campoDe(v, QStringLiteral("Expediente"), QStringLiteral("Código"));
        QCOMPARE(codigo->ok, codigo->valor != QStringLiteral("—"));
        QCOMPARE(exp->campos.size(), 2);
    }
    // An absent consignee: "Documento", "—", not verified.
    const GrrCampoVista *doc = &seccionDe(v, QStringLiteral("Destinatario"))->campos.first();
    QCOMPARE(doc->ok, doc->valor != QStringLiteral("—"));
    if (!doc->ok)
        QCOMPARE(doc->etiqueta, QStringLiteral("Documento"));
}

void TstGuiaGrtCasoUi::gridColumnsAt479And480()
{
    // Plate and driver side by side from 480; with the licence, one column always.
    const GrtCasoEvaluacion e(GrtCasoFlujo::grrSustituta, {}, {});
    // The added licence gives the transport section a third field next to plate and driver, and
    // that keeps the grid in one column even at 800.
    QByteArray conLicencia = kGrrCompleta;
    conLicencia.replace(R"("mod_traslado":"02")", R"("mod_traslado":"02","licencia_conductor":"Q12345678")");
    GuiaGrrSustitutaPanel dos(e, datosDe(kGrrCompleta), false, [] {});
    GuiaGrrSustitutaPanel tres(e, datosDe(conLicencia), false, [] {});
    GrrCampoGridLayout *gridDos = dos.gridDe(QStringLiteral("Transporte en GRR"));
    GrrCampoGridLayout *gridTres = tres.gridDe(QStringLiteral("Transporte en GRR"));
    QCOMPARE(gridDos->count(), 2);
    QCOMPARE(gridTres->count(), 3);
    QCOMPARE(gridDos->columnasPara(479), 1);
    QCOMPARE(gridDos->columnasPara(480), 2);
    QCOMPARE(gridTres->columnasPara(800), 1);
    // Laid out for real: the second field beside the first, or under it.
    gridDos->setGeometry(QRect(0, 0, 480, 200));
    QVERIFY(gridDos->itemAt(1)->geometry().x() > 0);
    QCOMPARE(gridDos->itemAt(0)->geometry().height(), gridDos->itemAt(1)->geometry().height());
    gridDos->setGeometry(QRect(0, 0, 479, 400));
    QCOMPARE(gridDos->itemAt(1)->geometry().x(), 0);
    QVERIFY(gridDos->itemAt(1)->geometry().y() > gridDos->itemAt(0)->geometry().y());
    // One pixel less doubles the rows, so the height asked for must grow too, or the second field
    // would be cut off.
    QVERIFY(gridDos->heightForWidth(479) > gridDos->heightForWidth(480));
}

void TstGuiaGrtCasoUi::bannerAndChips()
{
    // One text for each case. The strings hold UTF-8 bytes, so they are read with fromUtf8 to keep
    // the accents.
    const struct
    {
        GrtCasoFlujo flujo;
        const char *texto;
    } casos[] = {
        {GrtCasoFlujo::grrSustituta, "La guía remitente ya sustenta el traslado. Revisa y confirma."},
        {GrtCasoFlujo::grtConGrr, "Emite la guía transportista usando la guía remitente como referencia."},
        {GrtCasoFlujo::grtSinGrr, "Indica el documento del traslado y completa los datos del envío."},
    };
    for (const auto &c : casos) {
        GuiaGrtCasoBanner banner(GrtCasoEvaluacion(c.flujo, {}, {}));
        QCOMPARE(banner.textoLabel()->text(), QString::fromUtf8(c.texto));
    }
    // The list takes field keys and shows their labels: "vehiculo" becomes "Vehículo" and
    // "peso_total" becomes "Peso total", in the order given.
    GuiaGrtPendientesChipList conTitulo({QStringLiteral("vehiculo"), QStringLiteral("peso_total")}, true);
    QCOMPARE(conTitulo.tituloLabel()->text(), QStringLiteral("Por completar:"));
    QCOMPARE(conTitulo.etiquetas(), (QStringList{"Vehículo", "Peso total"}));
    // With no keys the heading stays but changes from "Por completar:" to the message that the
    // guide can be issued.
    GuiaGrtPendientesChipList vacia({}, true);
    QCOMPARE(vacia.tituloLabel()->text(), QStringLiteral("Datos principales listos. Revisa y emite la guía."));
    QVERIFY(vacia.etiquetas().isEmpty());
}

void TstGuiaGrtCasoUi::chipsWrapInside_data()
{
    QTest::addColumn<int>("ancho");
    QTest::newRow("390") << 390;
    QTest::newRow("600") << 600;
    QTest::newRow("700") << 700;
}

// However narrow the column, the pending chips wrap onto new lines inside it
// and the list is as tall as its lines.
void TstGuiaGrtCasoUi::chipsWrapInside()
{
    QFETCH(int, ancho);
    QWidget host;
    auto *col = new QVBoxLayout(&host);
    col->setContentsMargins(16, 16, 16, 16);
    auto *chips = new GuiaGrtPendientesChipList({QStringLiteral("ruta_partida"), QStringLiteral("ruta_llegada"),
                                                 QStringLiteral("conductor"), QStringLiteral("vehiculo")},
                                                true);
    col->addWidget(chips);
    auto *debajo = new QLabel(QStringLiteral("Ruta"));
    col->addWidget(debajo);
    col->addStretch();
    host.resize(ancho, 600);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Delivers the pending layout requests of all objects now, so the geometry read below is the
    // final one and not that of a first pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The host less its 16 pixel margins: a host 390 wide leaves 358 for the list.
    const QRect dentro = host.contentsRect().marginsRemoved(col->contentsMargins());
    QVERIFY2(dentro.contains(chips->geometry()), qPrintable(QStringLiteral("%1 wide in %2").arg(chips->width()).arg(dentro.width())));
    int fondo = 0;
    // The list is a direct child of the host, so its geometry compares as it is. The labels inside
    // it have positions relative to their own parent and are mapped to the host first. fondo keeps
    // the lowest bottom edge found.
    for (QLabel *chip : chips->findChildren<QLabel *>()) {
        const QRect r(chip->mapTo(&host, QPoint(0, 0)), chip->size());
        QVERIFY2(dentro.contains(r), qPrintable(chip->text() + QStringLiteral(" at %1..%2 of %3")
                                                                    .arg(r.left()).arg(r.right()).arg(dentro.right())));
        fondo = std::max(fondo, r.bottom());
    }
    // Nothing below is covered by the last line.
    QVERIFY(debajo->geometry().top() > fondo);
}

// Draws banner, chips and panel in a ready and an incomplete state for each theme, four pictures
// in all. Both flags go into the file name, as in grr_sustituta_lista_light, so none overwrites
// another.
void TstGuiaGrtCasoUi::snapshots()
{
    QByteArray sinConductor = kGrrCompleta;
    sinConductor.replace(R"("conductor_nombre":"Juan Pérez",)", "");
    for (const bool dark : {false, true}) {
        test_support::useTheme(dark);
        const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const bool listo : {true, false}) {
            QWidget host;
            auto *col = new QVBoxLayout(&host);
            col->addWidget(new GuiaGrtCasoBanner(GrtCasoEvaluacion(
                listo ? GrtCasoFlujo::grrSustituta : GrtCasoFlujo::grtConGrr, {}, {})));
            col->addWidget(new GuiaGrtPendientesChipList({QStringLiteral("vehiculo"), QStringLiteral("conductor")}, true));
            col->addWidget(new GuiaGrrSustitutaPanel(
                listo ? GrtCasoEvaluacion(GrtCasoFlujo::grrSustituta, {}, {})
                      : GrtCasoEvaluacion(GrtCasoFlujo::grtConGrr, {QStringLiteral("conductor")}, {}),
                datosDe(listo ? kGrrCompleta : sinConductor), false, [] {}));
            host.resize(560, host.sizeHint().height());
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            saveSnapshot(&host, QStringLiteral("grr_sustituta_") + (listo ? "lista_" : "incompleta_") + tema);
        }
    }
    test_support::useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstGuiaGrtCasoUi)

} // namespace tst_guia_grt_caso_ui

#include "tst_guia_grt_caso_ui.moc"
