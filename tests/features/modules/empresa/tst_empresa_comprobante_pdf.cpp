/*
 * Checks how the settings of the voucher PDF are read, reconciled, previewed and saved. Tests feed
 * a stored JSON map to EmpresaComprobantePdfState through applyFiscalAvanzadoFromDatos, report
 * accounts, wallets and logo through its setters, then read back flags, selections and the preview
 * snapshot. The settings and the three loads may arrive in different orders, and a saved choice
 * must hold until the matching load can confirm or drop it. The save tests put a real
 * EmpresaRepository in front of a FakeService, so the request body and the outcome are checked
 * together with the state left behind.
 */
#include "core/async/abort_scope.h"
#include "features/modules/empresa/models/empresa_comprobante_pdf.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "register_test_support.h"
#include "routes/empresa_routes.h"
#include "task_runner.h"

#include <QSignalSpy>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_empresa_comprobante_pdf {

using namespace test_routes;
using namespace test_support;
using Section = ComprobantePdfSection;

namespace {

// The defaults give an ordinary active account. Type decides whether the account is chosen by
// default, and the active flag whether it can be chosen at all.
CuentaBancaria cuenta(qint64 id, const QString &tipo = QStringLiteral("corriente"), bool activo = true)
{
    CuentaBancaria c;
    c.idCuenta = id;
    c.banco = QStringLiteral("BCP");
    c.tipoCuenta = tipo;
    c.esActivo = activo;
    return c;
}

// The alias plays the part of the wallet's number: " 900 " here is expected back as numero "900".
// A missing or blank alias makes the wallet unavailable.
BilleteraDigital billetera(qint64 id, const QString &plataforma, const std::optional<QString> &alias,
                           bool activo = true)
{
    BilleteraDigital b;
    b.idBilletera = id;
    b.idCuentaBancaria = 1;
    b.plataforma = plataforma;
    b.alias = alias;
    b.esActivo = activo;
    return b;
}

// Text that does not parse to a JSON object becomes an empty map, so a typo in a test's literal
// behaves like "no settings saved" instead of failing here.
EmpresaDatos datosCon(const QByteArray &mapJson)
{
    EmpresaDatos d;
    d.fiscalLaravelAvanzado = QJsonDocument::fromJson(mapJson).object();
    return d;
}

// QSet iterates in no fixed order, so ids are compared as an ascending list.
QList<qint64> sorted(const QSet<qint64> &ids)
{
    QList<qint64> out(ids.begin(), ids.end());
    std::sort(out.begin(), out.end());
    return out;
}

// A state whose accounts, wallets and logo have all been loaded.
void cargarTodo(EmpresaComprobantePdfState &s, const QList<CuentaBancaria> &cuentas,
                const QList<BilleteraDigital> &billeteras = {}, bool logo = false)
{
    // With logo left at false the read is still reported as finished, just without an image. That
    // differs from a state that was told nothing about the logo, whose flag may not be switched
    // off yet.
    s.setCuentasEmpresa(cuentas);
    s.setBilleterasDigitales(billeteras);
    s.setLogoLeido(logo, logo ? std::optional<QByteArray>("png") : std::nullopt);
}

} // namespace

// There are no fixture members: a slot builds its own state, and its own FakeService when it
// saves, so slots do not depend on running order. A slot ending in _data supplies the rows for the
// slot of the same name.
class TestEmpresaComprobantePdf : public QObject
{
    Q_OBJECT
private slots:
    void leeLaListaDeCuentas_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<bool>("explicita");
        // Fractions are cut, not rounded, so 4.9 gives 4; zero and negative ids are dropped.
        QTest::newRow("mixed numbers") << QByteArray("{\"cuentas_visibles_en_pdf\":[3,0,-2,4.9]}")
                                       << QList<qint64>{3, 4} << true;
        // An empty list and a missing key give the same empty set. Only cuentasExplicitas tells
        // them apart, and the state needs it to choose between "print none" and the default
        // accounts.
        QTest::newRow("empty list is a choice") << QByteArray("{\"cuentas_visibles_en_pdf\":[]}") << QList<qint64>{}
                                                << true;
        QTest::newRow("absent") << QByteArray("{}") << QList<qint64>{} << false;
        // A value of the wrong type counts as a missing key, so the defaults apply later.
        QTest::newRow("not a list") << QByteArray("{\"cuentas_visibles_en_pdf\":\"3\"}") << QList<qint64>{} << false;
        // Bad entries are skipped one by one; the list around them still counts as the user's
        // choice.
        QTest::newRow("non-numbers skipped") << QByteArray("{\"cuentas_visibles_en_pdf\":[\"x\",null,{},7]}")
                                             << QList<qint64>{7} << true;
    }
    void leeLaListaDeCuentas()
    {
        QFETCH(QByteArray, map);
        QFETCH(QList<qint64>, ids);
        QFETCH(bool, explicita);
        const ComprobantePdfAjustesLeidos leidos = leerAjustesComprobantePdf(QJsonDocument::fromJson(map).object());
        QCOMPARE(sorted(leidos.cuentasSeleccionadas), ids);
        QCOMPARE(leidos.cuentasExplicitas, explicita);
    }

    void leeTextosFlagsYBilleteras()
    {
        const ComprobantePdfAjustesLeidos l = leerAjustesComprobantePdf(
            QJsonDocument::fromJson("{\"telefono_2\":987,\"web\":null,\"mostrar_redes_sociales_en_pdf\":\"true\","
                                    "\"mostrar_logo_en_pdf\":false,\"mostrar_cuentas_en_pdf\":1,"
                                    "\"billeteras_visibles_en_pdf\":[\" YAPE \",\"\",5],"
                                    "\"billeteras_digitales\":[{\"tipo\":\"yape\",\"numero\":\"111\"},7,"
                                    "{\"tipo\":\"YAPE\",\"numero\":\"222\"},{\"tipo\":\"Plin\",\"numero\":333}]}")
                .object());
        // A number is accepted as text, while null becomes an empty string and not the word
        // "null".
        QCOMPARE(l.textos.telefono2, QStringLiteral("987"));
        QCOMPARE(l.textos.web, QString());
        QCOMPARE(l.flags.mostrarRedes, false);   // not a boolean: default
        QCOMPARE(l.flags.mostrarCuentas, true);  // not a boolean: default
        QCOMPARE(l.flags.mostrarLogo, false);
        // Keys are trimmed, the empty one is dropped and the number 5 becomes "5", leaving two of
        // the three entries.
        QCOMPARE(l.billeterasSeleccionadas, (QSet<QString>{QStringLiteral("YAPE"), QStringLiteral("5")}));
        QVERIFY(l.billeterasExplicitas);
        // The type is matched without regard to case and the later entry wins, so "222" replaces
        // "111". The bare 7 in between is passed over.
        QCOMPARE(l.yapeOculto, QStringLiteral("222"));
        QCOMPARE(l.plinOculto, QStringLiteral("333"));
    }

    void cuentasPorDefectoSinAjustesGuardados()
    {
        EmpresaComprobantePdfState s;
        s.applyFiscalAvanzadoFromDatos(datosCon("{}"));
        const QList<CuentaBancaria> cuentas = {cuenta(1), cuenta(2), cuenta(3, QStringLiteral("detracciones")),
                                               cuenta(4, QStringLiteral("caja_chica"))};
        cargarTodo(s, cuentas);
        // With no saved list the active accounts are preselected, except the detraction and petty
        // cash types: of 1 to 4, that leaves 1 and 2.
        QCOMPARE(sorted(s.cuentasSeleccionadas()), (QList<qint64>{1, 2}));
        QVERIFY(s.flags().mostrarCuentas);
        const EmpresaComprobantePdfPreviewSnapshot snap = s.comprobantePdfPreviewSnapshot();
        QCOMPARE(snap.cuentasParaPdf().size(), 2);
        // The type affects the preselection, not what is on offer, so the snapshot still lists
        // four active accounts while two go to the PDF.
        QCOMPARE(snap.cuentasActivas().size(), 4);
    }

    // Whatever order the loads end in, a saved choice survives until the lists are there.
    void laEleccionGuardadaSobreviveAlOrdenDeCargas_data()
    {
        QTest::addColumn<bool>("cuentasPrimero");
        QTest::newRow("settings first") << false;
        QTest::newRow("accounts first") << true;
    }
    void laEleccionGuardadaSobreviveAlOrdenDeCargas()
    {
        QFETCH(bool, cuentasPrimero);
        EmpresaComprobantePdfState s;
        // Account 2 alone is saved, which differs from the default of 1 and 2. A choice lost along
        // the way would therefore show up as an extra id at the end.
        const EmpresaDatos datos = datosCon("{\"cuentas_visibles_en_pdf\":[2],\"billeteras_visibles_en_pdf\":[\"YAPE\"],"
                                            "\"billeteras_digitales\":[{\"tipo\":\"YAPE\",\"numero\":\"999\"}],"
                                            "\"mostrar_logo_en_pdf\":true}");
        const QList<CuentaBancaria> cuentas = {cuenta(1), cuenta(2)};
        if (cuentasPrimero)
            s.setCuentasEmpresa(cuentas);
        s.applyFiscalAvanzadoFromDatos(datos);
        // Nothing loaded yet: nothing may be switched off.
        QVERIFY(s.flags().mostrarBilleteras);
        QVERIFY(s.flags().mostrarLogo);
        QCOMPARE(s.billeterasSeleccionadas(), QSet<QString>{QStringLiteral("YAPE")});
        if (!cuentasPrimero)
            s.setCuentasEmpresa(cuentas);
        // The service lists no wallets, yet YAPE stays available because its number 999 is kept in
        // the settings map. Without that entry the key would have nothing behind it.
        s.setBilleterasDigitales({});
        s.setLogoLeido(true, QByteArray("png"));
        QCOMPARE(sorted(s.cuentasSeleccionadas()), QList<qint64>{2});
        QVERIFY(s.flags().mostrarCuentas);
        QCOMPARE(s.billeterasSeleccionadas(), QSet<QString>{QStringLiteral("YAPE")});
        QVERIFY(s.flags().mostrarBilleteras);
        QVERIFY(s.flags().mostrarLogo);
        QVERIFY(s.seccionActivaEnPdf(Section::logo));
    }

    void unLogoQueNoSeLeyoNoApagaSuFlag()
    {
        EmpresaComprobantePdfState s;
        s.applyFiscalAvanzadoFromDatos(datosCon("{\"mostrar_logo_en_pdf\":true}"));
        // A failed read leaves open whether a logo exists, so the adjustment that follows must not
        // clear the flag. If it did, a passing network error would turn into a lost setting at the
        // next save.
        s.setLogoFallido();
        s.ajustarTogglesAvanzadosPorDatos();
        QVERIFY(s.flags().mostrarLogo);
        QVERIFY(!s.hasLogo());
        s.setLogoLeido(true, QByteArray()); // holds a logo, but its image came back empty
        QVERIFY(!s.hasLogo());
        // This read did finish, and it proved there is nothing to print, so the flag goes off now.
        QVERIFY(!s.flags().mostrarLogo);
    }

    void listaVaciaGuardadaYCuentaDesactivada()
    {
        EmpresaComprobantePdfState s;
        // The saved list is empty on purpose. The two ordinary accounts must not be filled in as
        // defaults, and the section flag follows the empty selection even though the map does not
        // mention that flag.
        s.applyFiscalAvanzadoFromDatos(datosCon("{\"cuentas_visibles_en_pdf\":[]}"));
        cargarTodo(s, {cuenta(1), cuenta(2)});
        QVERIFY(s.cuentasSeleccionadas().isEmpty());
        QVERIFY(!s.flags().mostrarCuentas);

        EmpresaComprobantePdfState t;
        t.applyFiscalAvanzadoFromDatos(datosCon("{\"cuentas_visibles_en_pdf\":[2]}"));
        cargarTodo(t, {cuenta(1), cuenta(2)});
        QVERIFY(t.flags().mostrarCuentas);
        // A later load brings account 2 back as inactive. Its id leaves the selection, and since
        // it was the last one the section goes off too; account 1 does not step in for it.
        t.setCuentasEmpresa({cuenta(1), cuenta(2, QStringLiteral("corriente"), false)});
        QVERIFY(t.cuentasSeleccionadas().isEmpty());
        QVERIFY(!t.flags().mostrarCuentas);
    }

    void billeterasDisponiblesYEtiquetas()
    {
        const QList<BilleteraDigital> lista = {
            billetera(1, QStringLiteral("plin"), QStringLiteral("  ")),       // blank alias: not available
            billetera(2, QStringLiteral("yape"), QStringLiteral(" 900 ")),    // hides the kept Yape
            billetera(3, QStringLiteral("tunki"), QStringLiteral("901"), false), // inactive
            billetera(4, QStringLiteral("Otro banco"), QStringLiteral("902")),
            billetera(5, QString(), QStringLiteral("903")),
        };
        // The two numbers are the Yape and Plin kept in the settings. Wallet 2 is a usable Yape
        // and suppresses "111"; wallet 1 is a Plin without a number, so the kept "222" is still
        // offered.
        const QList<ComprobantePdfBilleteraItem> items =
            billeterasPdfDisponibles(lista, QStringLiteral("111"), QStringLiteral("222"));
        QStringList keys, labels;
        for (const ComprobantePdfBilleteraItem &i : items) {
            keys << i.key;
            labels << i.label;
        }
        // Listed wallets come first in list order with the key "id:" plus their id, then kept ones
        // under their type name. The prefix keeps the two kinds from clashing in one selection
        // set.
        QCOMPARE(keys, (QStringList{"id:2", "id:4", "id:5", "PLIN"}));
        // Known platforms get a fixed label, an unknown one is put in upper case, and an empty one
        // gets a generic word.
        QCOMPARE(labels, (QStringList{"Yape", "OTRO BANCO", "Billetera", "Plin"}));
        QCOMPARE(items.first().numero, QStringLiteral("900"));
        QCOMPARE(etiquetaPlataformaBilletera(QStringLiteral(" tunki ")), QStringLiteral("Tunki"));
        QCOMPARE(etiquetaPlataformaBilletera(QStringLiteral("niubiz")), QStringLiteral("Niubiz / VisaNet"));
    }

    void toquesDeLasSecciones()
    {
        EmpresaComprobantePdfState s;
        // The flag needs a network to back it once the state reconciles, hence the facebook text
        // beside it.
        s.applyFiscalAvanzadoFromDatos(datosCon("{\"mostrar_redes_sociales_en_pdf\":true,\"facebook\":\"fb\"}"));
        // Reports zero accounts and no logo, which is why the taps on those two sections are
        // refused at the end.
        cargarTodo(s, {});
        QVERIFY(s.seccionActivaEnPdf(Section::redes));
        // Shown but closed: only opens.
        QCOMPARE(s.onComprobantePdfSectionTap(Section::redes), std::nullopt);
        QCOMPARE(s.openSection(), std::optional<Section>(Section::redes));
        QVERIFY(s.flags().mostrarRedes);
        // Shown and open: switches off and closes.
        s.onComprobantePdfSectionTap(Section::redes);
        QVERIFY(!s.flags().mostrarRedes);
        QCOMPARE(s.openSection(), std::nullopt);
        // Without data, "Redes" switches on and counts as shown, until the save adjusts it.
        s.setTexto(QStringLiteral("facebook"), QStringLiteral("  "));
        s.onComprobantePdfSectionTap(Section::redes);
        QVERIFY(s.seccionActivaEnPdf(Section::redes));
        s.ajustarTogglesAvanzadosPorDatos();
        QVERIFY(!s.flags().mostrarRedes);
        // "Contacto" without data: on and open, yet not shown.
        s.onComprobantePdfSectionTap(Section::contacto);
        QVERIFY(s.flags().mostrarContactos);
        QCOMPARE(s.openSection(), std::optional<Section>(Section::contacto));
        // The open section and the flag say what the user asked for; seccionActivaEnPdf also wants
        // data for this section. Compare "Redes" above, which counts as shown before it has data.
        QVERIFY(!s.seccionActivaEnPdf(Section::contacto));
        // Accounts and logo need data first.
        QCOMPARE(s.onComprobantePdfSectionTap(Section::cuentas),
                 std::optional<QString>(QStringLiteral("Primero registra cuentas bancarias en Finanzas.")));
        QCOMPARE(s.onComprobantePdfSectionTap(Section::logo),
                 std::optional<QString>(QStringLiteral("Sube un logo antes de mostrarlo en el PDF.")));
        // A refused tap still opens the section and hands back the message; the flag alone stays
        // off.
        QCOMPARE(s.openSection(), std::optional<Section>(Section::logo));
        QVERIFY(!s.flags().mostrarLogo);
    }

    void toqueDeCuentasAgregaLasDeMediosDePago()
    {
        EmpresaComprobantePdfState s;
        // Starts from a user who switched the section off with nothing selected, so the tap has to
        // supply a selection itself.
        s.applyFiscalAvanzadoFromDatos(datosCon("{\"mostrar_cuentas_en_pdf\":false,\"cuentas_visibles_en_pdf\":[]}"));
        cargarTodo(s, {cuenta(1), cuenta(2, QStringLiteral("detracciones"))});
        QVERIFY(!s.seccionActivaEnPdf(Section::cuentas));
        // Switching on with an empty selection takes the default accounts: 1 goes in, the
        // detraction account 2 stays out. Without that the section would be on with no rows to
        // print.
        s.onComprobantePdfSectionTap(Section::cuentas);
        QCOMPARE(sorted(s.cuentasSeleccionadas()), QList<qint64>{1});
        QVERIFY(s.seccionActivaEnPdf(Section::cuentas));
        // Removing the last account takes the section flag down, and adding one brings it back.
        // Choosing by hand also works for a detraction account, which the defaults leave out.
        s.toggleCuentaVisibleEnPdf(1, false);
        QVERIFY(!s.flags().mostrarCuentas);
        s.toggleCuentaVisibleEnPdf(2, true);
        QVERIFY(s.flags().mostrarCuentas);
        QVERIFY(s.cuentasExplicitas());
    }

    void serieYDireccion_data()
    {
        // The enum travels as int, so the column needs no metatype registration for it.
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("serie");
        QTest::newRow("first of list") << int(EmpresaComprobantePreviewTipo::factura) << "F001,F002" << "F001";
        // The first non-blank item is taken and trimmed, with its case left as typed.
        QTest::newRow("no case change") << int(EmpresaComprobantePreviewTipo::boleta) << " b001, B002" << "b001";
        // Splitting leaves nothing but blanks, so the series falls back to the one preset for this
        // voucher type, FC01 here and FD01 for the debit note below.
        QTest::newRow("blanks and commas") << int(EmpresaComprobantePreviewTipo::notaCredito) << " , ," << "FC01";
        QTest::newRow("empty") << int(EmpresaComprobantePreviewTipo::notaDebito) << "" << "FD01";
    }
    void serieYDireccion()
    {
        QFETCH(int, tipo);
        QFETCH(QString, campo);
        QFETCH(QString, serie);
        ComprobantePdfIdentidad id;
        // The four series hold the same text, so a single row works for whichever field the type
        // selects.
        id.serieFactura = id.serieBoleta = id.serieNotaCredito = id.serieNotaDebito = campo;
        QCOMPARE(serieParaPreview(EmpresaComprobantePreviewTipo(tipo), id), serie);
        id.domicilioFiscal = QStringLiteral(" Av. Los Olivos 123 ");
        id.ubicacionFiscal = ComprobantePdfUbicacion{QStringLiteral(" Miraflores "), QStringLiteral("Lima")};
        // The address and the location are joined by a comma, and the two location parts by a
        // space, after trimming.
        QCOMPARE(direccionParaPreview(id), QStringLiteral("Av. Los Olivos 123, Miraflores Lima"));
        id.domicilioFiscal.clear();
        // Blank parts must leave no stray comma or space behind, so the result is fully empty.
        id.ubicacionFiscal = ComprobantePdfUbicacion{QString(), QStringLiteral(" ")};
        QCOMPARE(direccionParaPreview(id), QString());
    }

    void claveDeCacheDeLaVistaPrevia()
    {
        EmpresaComprobantePdfState s;
        s.applyFiscalAvanzadoFromDatos(datosCon("{}"));
        cargarTodo(s, {cuenta(1), cuenta(2)});
        const QString base = s.comprobantePdfPreviewSnapshot().previewCacheKey();
        // Comparing the whole string pins the order and spelling of the fields, including empty
        // ones. The first two are the voucher type and the paper format, as the last check shows
        // after both change.
        QCOMPARE(base, QStringLiteral("01|a4|false|true|false|false|false|false|||||0|2|0"));

        // Takes the key before and after one edit. Edits pile up on the same state, so a check
        // compares with what the previous line left, not with base.
        const auto cambia = [&](const std::function<void()> &edit) {
            const QString antes = s.comprobantePdfPreviewSnapshot().previewCacheKey();
            edit();
            return s.comprobantePdfPreviewSnapshot().previewCacheKey() != antes;
        };
        ComprobantePdfIdentidad id;
        // These four fields stay out of the key. The id object keeps its earlier edits, so one
        // field differs per call and a changed key points to that field.
        QVERIFY(!cambia([&] { id.telefonoContacto = QStringLiteral("999"); s.setIdentidad(id); }));
        QVERIFY(!cambia([&] { id.domicilioFiscal = QStringLiteral("Av. 1"); s.setIdentidad(id); }));
        QVERIFY(!cambia([&] { id.serieFactura = QStringLiteral("F009"); s.setIdentidad(id); }));
        QVERIFY(!cambia([&] { s.setTexto(QStringLiteral("telefono_2"), QStringLiteral("1")); }));
        QVERIFY(cambia([&] { id.nombreComercial = QStringLiteral("Trans"); s.setIdentidad(id); }));
        QVERIFY(cambia([&] { s.setTexto(QStringLiteral("mensaje_pdf"), QStringLiteral("Gracias")); }));
        QVERIFY(cambia([&] { s.setPreviewTipo(EmpresaComprobantePreviewTipo::boleta); }));
        QVERIFY(cambia([&] { s.setPreviewFormato(EmpresaComprobantePreviewFormato::ticket80); }));
        QVERIFY(cambia([&] { s.toggleCuentaVisibleEnPdf(1, false); }));
        QVERIFY(cambia([&] { s.setVisibilidadSeccionPdf(Section::redes, true); }));
        QVERIFY(cambia([&] { s.logoSubido(QByteArray("abc")); }));
        QVERIFY(s.comprobantePdfPreviewSnapshot().previewCacheKey().startsWith(QStringLiteral("03|ticket-80|true|")));
    }

    // A reload of the company data while the group has unsaved edits keeps them.
    void laRecargaConservaLosCambiosSinGuardar()
    {
        EmpresaComprobantePdfState s;
        s.applyFiscalAvanzadoFromDatos(datosCon("{\"mensaje_pdf\":\"viejo\"}"));
        QVERIFY(!s.cambiosSinGuardar());
        s.setTexto(QStringLiteral("mensaje_pdf"), QStringLiteral("nuevo"));
        QVERIFY(s.cambiosSinGuardar());
        // A false result means the edits were kept. The raw map is still replaced underneath, so
        // keys written elsewhere in the meantime are not overwritten by an old copy at the next
        // save.
        QVERIFY(!s.applyFiscalAvanzadoFromDatos(datosCon("{\"mensaje_pdf\":\"viejo\",\"otra\":1}")));
        QCOMPARE(s.textos().mensajePdf, QStringLiteral("nuevo"));
        // The map just read is the one the save merges into.
        QVERIFY(s.fiscalAvanzadoParaGuardar().contains(QStringLiteral("otra")));
        // The second argument forces the read through, and the pending edit is dropped for the
        // stored text.
        QVERIFY(s.applyFiscalAvanzadoFromDatos(datosCon("{\"mensaje_pdf\":\"viejo\"}"), true));
        QCOMPARE(s.textos().mensajePdf, QStringLiteral("viejo"));
    }

    // The body goes through the real client; keys the screen does not own are sent back.
    void guardarEnviaLas23ClavesYConservaLasDemas()
    {
        FakeService service;
        service.on("PUT", kEmpresaDatos, FakeResponse::json(200, "{\"data\":{}}"));
        EmpresaRepository repository(
            std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
        EmpresaComprobantePdfState s;
        s.applyFiscalAvanzadoFromDatos(datosCon(
            "{\"cuentas_bancarias\":[{\"banco\":\"BCP\"}],\"zz_otro\":\"x\",\"cuentas_visibles_en_pdf\":[12,3],"
            "\"billeteras_visibles_en_pdf\":[\"id:9\",\"YAPE\",\"id:10\",\"PLIN\"],\"mostrar_redes_sociales_en_pdf\":true,"
            "\"billeteras_digitales\":[{\"tipo\":\"YAPE\",\"numero\":\"111\"},{\"tipo\":\"PLIN\",\"numero\":\"222\"}],"
            "\"mensaje_pdf\":\"  Gracias  \"}"));
        // Neither wallet is a Yape or a Plin, so the two numbers kept in the map stay on offer and
        // the four saved keys remain valid.
        cargarTodo(s, {cuenta(3), cuenta(12)},
                   {billetera(9, QStringLiteral("mi banco"), QStringLiteral("555")),
                    billetera(10, QStringLiteral("bim"), QStringLiteral("666"))});
        // Networks had no data when read, so their flag went off; typing one does not switch it on.
        s.setTexto(QStringLiteral("facebook"), QStringLiteral(" fb.com/trans "));
        QVERIFY(s.cambiosSinGuardar());

        const OperationOutcome<void> outcome = runTask(s.guardarFiscalAvanzado(repository));
        QVERIFY(outcome.done());
        QVERIFY(!s.saving());
        QVERIFY(!s.cambiosSinGuardar());
        const QList<FakeRequest> puts = service.requestsTo("PUT", kEmpresaDatos);
        QCOMPARE(puts.size(), 1);
        // The 23 keys the screen owns come first, then the foreign ones unchanged. Account ids are
        // sorted as numbers, 3 before 12, but wallet keys as text: capitals come first, and
        // "id:10" precedes "id:9". Text is trimmed, "mi banco" becomes MI_BANCO, and kept wallets
        // carry no id_billetera.
        const QByteArray expected =
            "{\"fiscal_laravel_avanzado\":{\"telefono_2\":\"\",\"telefono_3\":\"\",\"whatsapp\":\"\","
            "\"email_ventas\":\"\",\"email_soporte\":\"\",\"web\":\"\",\"facebook\":\"fb.com/trans\","
            "\"instagram\":\"\",\"twitter\":\"\",\"linkedin\":\"\",\"tiktok\":\"\",\"mensaje_pdf\":\"Gracias\","
            "\"terminos_condiciones_pdf\":\"\",\"politica_garantia\":\"\",\"mostrar_cuentas_en_pdf\":true,"
            "\"mostrar_billeteras_en_pdf\":true,\"mostrar_redes_sociales_en_pdf\":false,\"mostrar_pie_en_pdf\":true,"
            "\"mostrar_contactos_adicionales_en_pdf\":false,\"mostrar_logo_en_pdf\":false,"
            "\"cuentas_visibles_en_pdf\":[3,12],\"billeteras_visibles_en_pdf\":[\"PLIN\",\"YAPE\",\"id:10\",\"id:9\"],"
            "\"billeteras_digitales\":[{\"tipo\":\"MI_BANCO\",\"numero\":\"555\",\"activo\":true,\"id_billetera\":9},"
            "{\"tipo\":\"BIM\",\"numero\":\"666\",\"activo\":true,\"id_billetera\":10},"
            "{\"tipo\":\"YAPE\",\"numero\":\"111\",\"activo\":true},{\"tipo\":\"PLIN\",\"numero\":\"222\",\"activo\":true}],"
            "\"cuentas_bancarias\":[{\"banco\":\"BCP\"}],\"zz_otro\":\"x\"}}";
        // Compares raw text instead of parsed objects, because parsing would hide a change in key
        // order.
        QCOMPARE(QString::fromUtf8(puts.first().body), QString::fromUtf8(expected));
    }

    void unGuardadoFallidoDevuelveElMensajeYConservaLosCambios()
    {
        FakeService service;
        service.on("PUT", kEmpresaDatos,
                   FakeResponse::json(500, "{\"detail\":\"Fallo interno\"}"));
        EmpresaRepository repository(
            std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
        EmpresaComprobantePdfState s;
        s.applyFiscalAvanzadoFromDatos(datosCon("{}"));
        s.setTexto(QStringLiteral("web"), QStringLiteral("trans.pe"));
        const OperationOutcome<void> outcome = runTask(s.guardarFiscalAvanzado(repository));
        // After a refused save the edits must still count as unsaved, so that the user can try
        // again; saving() must drop, or the state would look busy for good.
        QVERIFY(outcome.failed());
        QVERIFY(!outcome.error.isEmpty());
        QVERIFY(!s.saving());
        QVERIFY(s.cambiosSinGuardar());
        QCOMPARE(s.textos().web, QStringLiteral("trans.pe"));
    }

    void unGuardadoCortadoPorElFinDeLaSesionNoDiceNadaYConservaLosCambios()
    {
        FakeService service;
        // The held reply keeps the save in flight until the abort below, which makes the moment of
        // the cut certain.
        service.on("PUT", kEmpresaDatos, FakeResponse::json(200, "{}").heldBack());
        auto login = std::make_shared<AbortScope>();
        // The scope has to be current before the save starts, since aborting it is what ends the
        // request.
        const AbortScope::Push push(login);
        EmpresaRepository repository(
            std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
        EmpresaComprobantePdfState s;
        s.applyFiscalAvanzadoFromDatos(datosCon("{}"));
        s.setTexto(QStringLiteral("web"), QStringLiteral("trans.pe"));
        // The spy is attached before the save begins so that an early signal is not missed.
        QSignalSpy held(&service, &FakeService::requestHeld);
        QCoro::Task<OperationOutcome<void>> saving = s.guardarFiscalAvanzado(repository);
        QVERIFY(s.saving());
        // wait() sees only signals sent after it is called. If the request was already held by
        // then, heldCount() settles it.
        QVERIFY(held.wait(5000) || service.heldCount() == 1);
        login->abort();
        const OperationOutcome<void> outcome = runTask(std::move(saving));
        // Stopped is an outcome apart from done and failed. Its empty error leaves the caller
        // nothing to show, while the edits stay pending.
        QVERIFY(outcome.stopped());
        QVERIFY(outcome.error.isEmpty());
        QVERIFY(!s.saving());
        QVERIFY(s.cambiosSinGuardar());
    }
};

KORVAN_TEST_MAIN(TestEmpresaComprobantePdf)

} // namespace tst_empresa_comprobante_pdf

#include "tst_empresa_comprobante_pdf.moc"
