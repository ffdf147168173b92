/*
 * Checks the text, tones, widths and column lists that the report views show for services,
 * expenses, payments and vouchers. Inputs are literals, often JSON parsed into the domain types,
 * and each result is compared with the exact text or list expected. The simpler formatters are
 * driven from data tables, while the tests that need a whole service or expense build it inline
 * and query it through several functions. The test class has no fields, so a test depends only on
 * its own inputs and the small helpers at the top. The distinction that recurs is between an
 * absent value, an empty one and a zero, which often read differently.
 */
#include "core/formatting/app_format.h"
#include "features/modules/reportes/domain/reportes_celdas.h"
#include "features/modules/reportes/domain/reportes_servicios_vista.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_reportes_celdas {

using namespace reportes_celdas;
using namespace reportes_servicios_vista;

namespace {

// The placeholder expected where a cell has nothing to show. It is compared character by
// character, so a plain hyphen here would fail every test that uses it.
const QString kRaya = QStringLiteral("—");

// Lets a table row express a missing value, since a QString column cannot hold nullopt. With
// presente false the text is ignored, so ("", false) is an absent value and ("", true) is a
// present but empty one.
std::optional<QString> opt(const QString &t, bool presente = true)
{
    return presente ? std::optional<QString>(t) : std::nullopt;
}

// Malformed JSON or a root that is not an object gives an empty map with no error. A typo in a
// fixture therefore looks like missing fields and not like a parse failure.
QVariantMap mapa(const char *json)
{
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

// As in mapa, bad JSON becomes an empty object before fromJson sees it, so check the fixture first
// when every field of a service reads as absent.
ServicioTrazabilidad servicioDe(const char *json)
{
    return ServicioTrazabilidad::fromJson(QJsonDocument::fromJson(json).object());
}

// Turns a list into a set, dropping order and duplicates. Tests that pass their selection through
// here cannot influence the resulting column order, which must come from the function under test.
QSet<QString> tokens(const QStringList &l)
{
    return QSet<QString>(l.cbegin(), l.cend());
}

// Keeps only the keys, in their original order, so a comparison against a QStringList checks the
// order of the columns as well as which ones are present.
QStringList claves(const ReportesCampos &c)
{
    QStringList out;
    for (const auto &p : c)
        out << p.first;
    return out;
}

} // namespace

// Qt Test runs the private slots and pairs each one with the slot of the same name plus "_data".
// Renaming only one of a pair breaks the link, and the QFETCH calls then find no data.
class TstReportesCeldas : public QObject
{
    Q_OBJECT
private slots:
    // The regla column names the formatter to call, so one table serves six functions. Values must
    // be streamed in the order the columns are added, because Qt Test matches them by position and
    // type.
    void formatosCortos_data()
    {
        QTest::addColumn<QString>("regla");
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<bool>("presente");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("fecha con hora") << "fecha" << "2026-03-05T10:20:00Z" << true << "2026-03-05";
        // A date already short comes back whole: "03/05" has nothing to cut, whereas the row above
        // loses everything from the "T" onwards.
        QTest::newRow("fecha corta sin cambio") << "fecha" << "03/05" << true << "03/05";
        QTest::newRow("fecha vacía") << "fecha" << "  " << true << kRaya;
        QTest::newRow("fecha ausente") << "fecha" << "" << false << kRaya;
        QTest::newRow("fecha con blancos") << "fecha" << " 2026-03-05 " << true << "2026-03-05";
        QTest::newRow("tipo gasto recurrente") << "gasto" << " RECURRENTE " << true << "Recurrente";
        QTest::newRow("tipo gasto eventual") << "gasto" << "eventual" << true << "Eventual";
        QTest::newRow("tipo gasto vacío") << "gasto" << "" << true << kRaya;
        // Known expense types match whatever their case or outer blanks, and an unknown one such
        // as "Fijo" passes through unchanged.
        QTest::newRow("tipo gasto otro") << "gasto" << "Fijo" << true << "Fijo";
        QTest::newRow("flete tonelada") << "flete" << " TONELADA " << true << "Tonelada";
        QTest::newRow("flete mixto") << "flete" << "mixto" << true << "mixto";
        QTest::newRow("flete ausente") << "flete" << "" << false << kRaya;
        QTest::newRow("medio YAPE") << "medio" << "YAPE" << true << "Yape";
        QTest::newRow("medio deposito") << "medio" << "deposito" << true << "Depósito";
        QTest::newRow("medio depósito") << "medio" << "Depósito" << true << "Depósito";
        // An unknown payment method is trimmed and gets a capital first letter only, so " otro
        // medio " becomes "Otro medio". A blank method gives an empty string and not the dash used
        // by the date and type labels.
        QTest::newRow("medio desconocido") << "medio" << " otro medio " << true << "Otro medio";
        QTest::newRow("medio vacío") << "medio" << "  " << true << "";
        // The label is split at "·" and the part carrying a currency in parentheses wins. The long
        // account number is then removed from it, leaving "Cuenta soles (PEN)".
        QTest::newRow("cuenta con moneda") << "cuenta" << "Banco Andino · Cuenta soles 19312345678 (PEN)" << true
                                           << "Cuenta soles (PEN)";
        // With no currency, the last part that still has text after its digits are removed is
        // taken. The third part is only a number and vanishes, so "BCP" is left as the last one.
        QTest::newRow("cuenta última parte") << "cuenta" << "Cuenta corriente · BCP · 19312345678" << true << "BCP";
        QTest::newRow("cuenta caja") << "cuenta" << "Caja 1234567" << true << "Caja";
        // Short numbers stay: five digits are kept here, while the seven in the row above are
        // removed. A change to the limit must respect both rows.
        QTest::newRow("cuenta cinco dígitos") << "cuenta" << "Caja 12345" << true << "Caja 12345";
        QTest::newRow("cuenta solo números") << "cuenta" << "19312345678 · 00123456789" << true << "";
        QTest::newRow("cuenta solo dígitos") << "cuenta" << "123456789012" << true << "";
        // The currency decides even when its part is not the last one, which is why "Ahorros
        // (USD)" is preferred to "BCP".
        QTest::newRow("cuenta moneda en medio") << "cuenta" << "Ahorros (USD) · BCP 123456" << true << "Ahorros (USD)";
        QTest::newRow("cuenta punto suelto") << "cuenta" << "· Caja chica ·" << true << "Caja chica";
        QTest::newRow("cuenta vacía") << "cuenta" << "" << false << "";
        QTest::newRow("conformidad bolsa") << "conformidad" << "Bolsa" << true << "Por bolsa";
        QTest::newRow("conformidad tonelada") << "conformidad" << " TONELADA " << true << "Por balanza";
        // A tariff other than bag or tonne is shown in lower case behind a fixed prefix, so
        // "Mixto" ends as "mixto".
        QTest::newRow("conformidad otro valor") << "conformidad" << "Mixto" << true << "Según flete · mixto";
        QTest::newRow("conformidad vacía") << "conformidad" << "" << false << kRaya;
    }
    void formatosCortos()
    {
        QFETCH(QString, regla);
        QFETCH(QString, entrada);
        QFETCH(bool, presente);
        QFETCH(QString, esperado);
        const std::optional<QString> v = opt(entrada, presente);
        QString r;
        // The final else takes any rule name not listed above it, so a misspelt regla in the table
        // is run through etiquetaConformidad and fails with a misleading value.
        if (regla == "fecha")
            r = fechaCorta(v);
        else if (regla == "gasto")
            r = etiquetaTipoGasto(v);
        else if (regla == "flete")
            r = etiquetaTipoFlete(v);
        else if (regla == "medio")
            r = etiquetaMedioPago(v);
        else if (regla == "cuenta")
            r = etiquetaCuentaPago(v);
        else
            r = etiquetaConformidad(v);
        QCOMPARE(r, esperado);
    }

    // Guards against truncation: a 300-character name must come back complete. The account label
    // loses only the trailing number and the space before it, and the payment method changes only
    // its first letter.
    void cuentaDeTrescientosCaracteres()
    {
        const QString largo = QString(300, QLatin1Char('x'));
        QCOMPARE(etiquetaCuentaPago(largo + QStringLiteral(" 1234567")), largo);
        QCOMPARE(etiquetaMedioPago(largo), QStringLiteral("X") + largo.mid(1));
    }

    // Tones are stored as int so the enum needs no metatype to travel through the table, and a
    // failed comparison can print both numbers.
    void numeroYEstados_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("tono");
        QTest::newRow("Confirmada") << "Confirmada" << "Confirmada" << int(TonoEstado::positivo);
        // The tone ignores case and outer blanks, but the text keeps its original case and is only
        // trimmed.
        QTest::newRow("CONFIRMADO") << " CONFIRMADO " << "CONFIRMADO" << int(TonoEstado::positivo);
        QTest::newRow("completo") << "completo" << "completo" << int(TonoEstado::positivo);
        QTest::newRow("pagado") << "pagado" << "pagado" << int(TonoEstado::positivo);
        QTest::newRow("cobrado") << "cobrado" << "cobrado" << int(TonoEstado::positivo);
        QTest::newRow("pendiente") << "pendiente" << "pendiente" << int(TonoEstado::pendiente);
        QTest::newRow("parcial") << "parcial" << "parcial" << int(TonoEstado::pendiente);
        // Positive states match as a whole. Looking only for "completo" at the start would wrongly
        // turn this row positive.
        QTest::newRow("completo y más no es positivo") << "completo parcial" << "completo parcial"
                                                        << int(TonoEstado::pendiente);
        // A dash that arrives as the value itself counts as empty, just like blank text, so a
        // value already formatted elsewhere gets the same tone.
        QTest::newRow("raya") << "—" << "—" << int(TonoEstado::vacio);
        QTest::newRow("vacío") << "  " << "—" << int(TonoEstado::vacio);
    }
    void numeroYEstados()
    {
        QFETCH(QString, entrada);
        QFETCH(QString, texto);
        QFETCH(int, tono);
        const CeldaEstado c = estadoCell(entrada);
        QCOMPARE(c.texto, texto);
        QCOMPARE(int(c.tono), tono);
    }

    // Whole quantities show no decimals and others show exactly two, with no thousands separator.
    // The value 1234567.125 is exact in binary, so it is a true tie: the expected .13 rules out
    // rounding half to even, which would give .12.
    void cantidadesYComprobante()
    {
        QCOMPARE(numeroCantidad(2), QStringLiteral("2"));
        QCOMPARE(numeroCantidad(2.5), QStringLiteral("2.50"));
        QCOMPARE(numeroCantidad(7), QStringLiteral("7"));
        QCOMPARE(numeroCantidad(1234567.125), QStringLiteral("1234567.13"));
        QCOMPARE(int(comprobanteCell(" CON COMPROBANTE ").tipo), int(TipoCeldaComprobante::con));
        QCOMPARE(comprobanteCell(" CON COMPROBANTE ").texto, QStringLiteral("Con comprobante"));
        QCOMPARE(int(comprobanteCell("Sin comprobante").tipo), int(TipoCeldaComprobante::sin));
        QCOMPARE(int(comprobanteCell("—").tipo), int(TipoCeldaComprobante::vacio));
        QCOMPARE(comprobanteCell("otro").texto, QStringLiteral("otro"));
    }

    // The tariff chooses which ticket fields are read: bags for "bolsa", a weight for "tonelada",
    // and nothing for "hora" even when the ticket has a weight.
    void cantidadConformidad_data()
    {
        QTest::addColumn<QString>("tarifa");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("bolsas") << "bolsa" << R"J({"cantidad_bolsas": 120})J" << "120";
        // A number sent as text is accepted and then formatted like any other quantity, so "12.5"
        // reads "12.50". A zero count, in the next row, shows the dash.
        QTest::newRow("bolsas en texto") << "bolsa" << R"J({"cantidad_bolsas": "12.5"})J" << "12.50";
        QTest::newRow("bolsas cero") << "bolsa" << R"J({"cantidad_bolsas": 0})J" << kRaya;
        QTest::newRow("peso del ticket en toneladas") << "tonelada" << R"J({"peso_ticket": 30, "unidad": "tn"})J"
                                                      << "30 TN";
        // Units are normalised for display: "kgs" becomes KG and "tn" becomes TN. An unlisted unit
        // is trimmed and put in upper case, as " m3 " shows.
        QTest::newRow("peso del ticket en kilos") << "tonelada" << R"J({"peso_ticket": 29500.5, "unidad": "kgs"})J"
                                                  << "29500.50 KG";
        QTest::newRow("peso del ticket, otra unidad") << "tonelada" << R"J({"peso_ticket": 4, "unidad": " m3 "})J"
                                                      << "4 M3";
        QTest::newRow("peso del ticket sin unidad") << "tonelada" << R"J({"peso_ticket": 4})J" << "4";
        // The net weight is kept in kilograms: never labelled with the ticket's unit.
        QTest::newRow("neto en kilos, unidad del ticket tn") << "tonelada"
                                                             << R"J({"peso_neto_kg": 30, "unidad": "tn"})J" << "30 KG";
        // A null ticket weight counts as absent, so the net weight replaces it.
        QTest::newRow("neto con peso del ticket nulo") << "tonelada"
                                                       << R"J({"peso_ticket": null, "peso_neto_kg": 28000})J"
                                                       << "28000 KG";
        // Zero is a present value, so it blocks the fallback to the 30 kg net weight and then
        // shows as the dash. Testing the ticket weight for "greater than zero" before choosing the
        // field would break this row.
        QTest::newRow("peso del ticket cero no cae al neto") << "tonelada"
                                                             << R"J({"peso_ticket": 0, "peso_neto_kg": 30})J" << kRaya;
        QTest::newRow("peso que no es número") << "tonelada" << R"J({"peso_ticket": "mucho"})J" << kRaya;
        QTest::newRow("hora nunca") << "hora" << R"J({"peso_ticket": 30})J" << kRaya;
        QTest::newRow("tarifa con blancos") << " Tonelada " << R"J({"peso_ticket": 2.5, "unidad": "TN"})J" << "2.50 TN";
    }
    void cantidadConformidad()
    {
        QFETCH(QString, tarifa);
        QFETCH(QString, ticket);
        QFETCH(QString, esperado);
        // The namespace is needed because this slot has the same name and hides the function
        // inside the class. The temporary byte array behind constData() lives until the comparison
        // ends, long enough for mapa to parse it.
        QCOMPARE(reportes_celdas::cantidadConformidad(tarifa, mapa(ticket.toUtf8().constData())), esperado);
    }

    // A stage may be missing altogether or have an empty or null number, and all three read as the
    // dash. A number stored as a JSON number is still shown as text: 4512 gives "4512".
    void etapas()
    {
        QCOMPARE(numeroEtapa(std::nullopt), kRaya);
        QCOMPARE(numeroEtapa(mapa(R"J({"numero": " T001-45 "})J")), QStringLiteral("T001-45"));
        QCOMPARE(numeroEtapa(mapa(R"J({"numero": ""})J")), kRaya);
        QCOMPARE(numeroEtapa(mapa(R"J({"numero": 4512})J")), QStringLiteral("4512"));
        QCOMPARE(numeroEtapa(mapa(R"J({"numero": null})J")), kRaya);
        QCOMPARE(fechaEtapa(mapa(R"J({"fecha": "2026-02-01T08:00:00"})J")), QStringLiteral("2026-02-01"));
        QCOMPARE(fechaEtapa(mapa(R"J({})J")), kRaya);
    }

    // "—" against empty: only an absent value reads "—" in the service fields.
    void valoresDeServicio()
    {
        // The fixture mixes kinds of emptiness on purpose: "" for the date and client stays empty,
        // the blank "  " for ejecutora becomes the dash, and transportista is not there at all.
        const ServicioTrazabilidad s = servicioDe(R"J({"id_servicio": 77, "fecha_servicio": "", "cliente_nombre": "",
            "ejecutora_nombre": "  ", "estado": " confirmado ", "flete_tipo_tarifa": "tonelada",
            "ticket_peso": {"peso_neto_kg": 30, "unidad": "tn"}, "remitente": {"numero": "EG01-1", "fecha": "2026-01-02T00:00:00"},
            "ingreso_esperado": 1500, "moneda": "USD"})J");
        // Adds the common key prefix, so the short names below are the last segment of each field
        // key.
        const auto v = [&](const char *k) { return valorCampoServicio(s, QStringLiteral("identificacion_servicio.") + k); };
        QCOMPARE(v("expediente"), QStringLiteral("#77"));
        QCOMPARE(v("fecha"), QString());
        QCOMPARE(v("cliente"), QString());
        QCOMPARE(v("ejecutora"), kRaya);
        QCOMPARE(v("estado"), QStringLiteral("confirmado"));
        QCOMPARE(v("conformidad"), QStringLiteral("Por balanza"));
        QCOMPARE(v("cantidad"), QStringLiteral("30 KG"));
        QCOMPARE(v("remitente_numero"), QStringLiteral("EG01-1"));
        QCOMPARE(v("remitente_fecha"), QStringLiteral("2026-01-02"));
        QCOMPARE(v("transportista_numero"), kRaya);
        QCOMPARE(v("fecha_inicio"), kRaya);
        // The expected amount is built with the application's own formatter. This checks that the
        // service's amount and currency are used without fixing the symbol or separators here.
        QCOMPARE(v("monto"), formatAppCurrency(Decimal::fromInteger(1500), QStringLiteral("USD")));
        // A key from another block is answered with the dash and not with an error.
        QCOMPARE(valorCampoServicio(s, QStringLiteral("gastos_recurrentes.tipo")), kRaya);
        // An empty codigo is present, so expediente stays empty and does not fall back to "#5".
        // The service above has no codigo and does fall back, to "#77".
        const ServicioTrazabilidad sinNada = servicioDe(R"J({"id_servicio": 5, "codigo": ""})J");
        QCOMPARE(valorCampoServicio(sinNada, QStringLiteral("identificacion_servicio.expediente")), QString());
        QCOMPARE(valorCampoServicio(sinNada, QStringLiteral("identificacion_servicio.fecha")), kRaya);
        QCOMPARE(valorCampoServicio(sinNada, QStringLiteral("identificacion_servicio.cliente")), kRaya);
    }

    void expandidos_data()
    {
        QTest::addColumn<QStringList>("abiertas");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QStringList>("quedan");
        // Every kind of key is open at once, so each row shows exactly what closing one key takes
        // with it. The ids 2 and 19 are there to be left alone by actions on 1 and 9.
        const QStringList todas{"sd:1", "s:1", "gp:1", "gd:9", "pay:9", "g:9", "c:9", "p:9:0", "s:2", "g:19", "c:19"};
        QTest::newRow("abrir no abre nada debajo") << QStringList{} << "s:1" << QStringList{"s:1"};
        // Closing sd:1 also closes s:1 and gp:1, but the expense keys such as gd:9 stay open
        // because they carry the expense id and not the service id.
        QTest::newRow("cerrar tarjeta de servicio")
            << todas << "sd:1" << QStringList{"gd:9", "pay:9", "g:9", "c:9", "p:9:0", "s:2", "g:19", "c:19"};
        QTest::newRow("cerrar servicio") << todas << "s:1"
                                         << QStringList{"sd:1", "gd:9", "pay:9", "g:9", "c:9", "p:9:0", "s:2", "g:19", "c:19"};
        QTest::newRow("cerrar tarjeta de gasto") << todas << "gd:9"
                                                 << QStringList{"sd:1", "s:1", "gp:1", "s:2", "g:19", "c:19"};
        // Closing g:9 takes c:9 and p:9:0 with it but spares gd:9 and pay:9. Closing gd:9, in the
        // row above, removes all five.
        QTest::newRow("cerrar comprobantes de un gasto")
            << todas << "g:9" << QStringList{"sd:1", "s:1", "gp:1", "gd:9", "pay:9", "s:2", "g:19", "c:19"};
        // The + binds before <<, so the key closed is "g:19". It takes c:19 along and must leave
        // the keys for 9 open, which a loose text match on the ids could break.
        QTest::newRow("id 1 no cierra id 19") << todas << "g:1" + QStringLiteral("9")
                                              << QStringList{"sd:1", "s:1", "gp:1", "gd:9", "pay:9", "g:9", "c:9", "p:9:0", "s:2"};
        QTest::newRow("cerrar sección gp sola") << todas << "gp:1"
                                                << QStringList{"sd:1", "s:1", "gd:9", "pay:9", "g:9", "c:9", "p:9:0", "s:2", "g:19", "c:19"};
        QTest::newRow("cerrar pagos de un gasto") << todas << "pay:9"
                                                  << QStringList{"sd:1", "s:1", "gp:1", "gd:9", "g:9", "c:9", "p:9:0", "s:2", "g:19", "c:19"};
    }
    void expandidos()
    {
        QFETCH(QStringList, abiertas);
        QFETCH(QString, clave);
        QFETCH(QStringList, quedan);
        QSet<QString> set = tokens(abiertas);
        // alternar edits the set in place, opening a closed key or closing an open one. Comparing
        // sets makes the order of the keys irrelevant.
        reportes_expandidos::alternar(set, clave);
        QCOMPARE(set, tokens(quedan));
    }

    void columnasPorSeleccion_data()
    {
        QTest::addColumn<QStringList>("seleccion");
        QTest::addColumn<bool>("verGastos");
        QTest::addColumn<bool>("verPagos");
        QTest::addColumn<QStringList>("gastosPagos");
        // The order matters here, since the expected keys are compared as a list.
        const QStringList siete{"gastos_recurrentes.tipo",       "gastos_recurrentes.grupo", "gastos_recurrentes.generica",
                                "gastos_recurrentes.especifica", "gastos_recurrentes.fecha", "gastos_recurrentes.monto",
                                "gastos_recurrentes.estado"};
        // A bare block key with no column of that block chosen stands for all seven columns.
        QTest::newRow("solo el nivel de gastos: las siete") << QStringList{"gastos_recurrentes"} << true << false << siete;
        QTest::newRow("sin gastos: nada") << QStringList{} << false << false << QStringList{};
        // Naming one expense column switches off the full set, and pagos.medio appears although
        // only the bare "pagos" was chosen, because payments are visible.
        QTest::newRow("medio forzado con pagos")
            << QStringList{"gastos_recurrentes.fecha", "pagos"} << true << true
            << QStringList{"gastos_recurrentes.fecha", "pagos.medio"};
        QTest::newRow("solo pagos: medio, no las siete") << QStringList{"pagos"} << true << true
                                                         << QStringList{"pagos.medio"};
        // The result follows the fixed order and not the order of the selection. Payment columns
        // picked by name appear even with verPagos false, and pagos.medio is then not added.
        QTest::newRow("orden fijo") << QStringList{"pagos.requiere_comprobante", "gastos_recurrentes.monto", "pagos.fecha"}
                                    << true << false
                                    << QStringList{"gastos_recurrentes.monto", "pagos.fecha", "pagos.requiere_comprobante"};
    }
    void columnasPorSeleccion()
    {
        QFETCH(QStringList, seleccion);
        QFETCH(bool, verGastos);
        QFETCH(bool, verPagos);
        QFETCH(QStringList, gastosPagos);
        ServiciosJerarquiaEntrada e;
        e.tokens = tokens(seleccion);
        e.verGastos = verGastos;
        e.verPagos = verPagos;
        QCOMPARE(claves(columnasGastosPagos(e)), gastosPagos);
    }

    void columnasDeServicioYComprobantes()
    {
        ServiciosJerarquiaEntrada e;
        e.tokens = tokens({"identificacion_servicio.monto", "identificacion_servicio.expediente", "pagos.fecha",
                           "comprobantes_compra.ruc"});
        // Root fields in catalogue order whether or not the root key is there.
        QCOMPARE(claves(columnasServicio(e.tokens)),
                 (QStringList{"identificacion_servicio.expediente", "identificacion_servicio.monto"}));
        // Both chosen columns add their own width to the fixed 40 and 1, giving 337. In the next
        // line an unknown column adds 112, although anchoColumnaServicio returns 120 for that same
        // key, so the two defaults must not be merged.
        QCOMPARE(anchoBloqueServicio(columnasServicio(e.tokens)), 40 + 178 + 118 + 1);
        QCOMPARE(anchoBloqueServicio({{"identificacion_servicio.nuevo", "Nuevo"}}), 40 + 112 + 1);
        QCOMPARE(anchoColumnaServicio(QStringLiteral("identificacion_servicio.nuevo")), 120);
        QCOMPARE(columnasCpe(e).size(), 7); // the chosen RUC and the six line columns
        QCOMPARE(claves(columnasCpeCabecera(e)), QStringList{"comprobantes_compra.ruc"});
        // Showing vouchers replaces the chosen subset with the full set: the same selection goes
        // from 7 columns to 15.
        e.verComprobantes = true;
        const ReportesCampos quince = columnasCpe(e);
        // The size check comes first because a failed QCOMPARE leaves the test, which keeps the
        // positional reads below from running on a shorter list.
        QCOMPARE(quince.size(), 15);
        QCOMPARE(quince.first().first, QStringLiteral("comprobantes_compra.documento"));
        QCOMPARE(quince.last().first, QStringLiteral("comprobantes_compra.estado"));
        QCOMPARE(quince.at(8).second, QStringLiteral("Descripción"));
        QCOMPARE(anchoColumnaCpe(QStringLiteral("item.cantidad")), 72);
        QCOMPARE(anchoColumnaGastoPago(QStringLiteral("pagos.requiere_comprobante")), 132);
        QCOMPARE(anchoColumnaGastoPago(QStringLiteral("otro")), 112);
        QVERIFY(esColumnaMonto(QStringLiteral("item.pu")));
        QVERIFY(!esColumnaMonto(QStringLiteral("item.cantidad")));
        QVERIFY(esColumnaNumericaPlana(QStringLiteral("identificacion_servicio.cantidad")));
        QVERIFY(esColumnaNumericaPlana(QStringLiteral("identificacion_servicio.detraccion")));
    }

    void textosDeGastoYPago()
    {
        // The first expense has two payments that differ in date, amount and currency, so the
        // assertions show which one fills the row. The second has none, and only it states its
        // type.
        const ServicioTrazabilidad s = servicioDe(R"J({"id_servicio": 1, "moneda": "USD", "gastos_recurrentes": [
            {"id_gasto": 10, "monto": 50, "fecha_gasto": "2026-03-05T00:00:00", "economico_label": "Peajes",
             "pagos": [{"id_aplicacion": 1, "id_pago": 1, "fecha_pago": "2026-03-06", "monto_aplicado": 20, "moneda": "USD",
                        "medio_pago": "yape", "cuenta": "BCP 1234567890 (PEN)", "requiere_comprobante": false},
                       {"id_aplicacion": 1, "id_pago": 2, "fecha_pago": "2026-03-09", "monto_aplicado": 30, "moneda": "PEN"}]},
            {"id_gasto": 11, "monto": 8, "tipo_gasto": "eventual"}]})J");
        ServiciosJerarquiaEntrada e;
        e.verGastos = e.verPagos = true;
        // These references point into s, which must stay alive and unchanged while they are used.
        const GastoTrazabilidad &g = s.gastosRecurrentes.at(0);
        const GastoTrazabilidad &sin = s.gastosRecurrentes.at(1);
        // No type is given for this expense, so "Recurrente" is the default.
        QCOMPARE(textoGastoPago(g, e, "gastos_recurrentes.tipo"), QStringLiteral("Recurrente"));
        QCOMPARE(textoGastoPago(g, e, "gastos_recurrentes.especifica"), QStringLiteral("Peajes"));
        // The expense date keeps its time part here, unlike the card title tested further down,
        // where the same date is shortened.
        QCOMPARE(textoGastoPago(g, e, "gastos_recurrentes.fecha"), QStringLiteral("2026-03-05T00:00:00"));
        // Expense amounts in soles whatever the service's currency; payments in their own.
        QCOMPARE(textoGastoPago(g, e, "gastos_recurrentes.monto"), formatAppCurrency(Decimal::fromInteger(50), "PEN"));
        // The first payment is the one shown: 20 USD, not the later 30 PEN and not the sum of
        // both.
        QCOMPARE(textoGastoPago(g, e, "pagos.monto"), formatAppCurrency(Decimal::fromInteger(20), "USD"));
        QCOMPARE(textoGastoPago(g, e, "pagos.fecha"), QStringLiteral("2026-03-06"));
        QCOMPARE(textoGastoPago(g, e, "pagos.medio"), QStringLiteral("Yape"));
        QCOMPARE(textoGastoPago(g, e, "pagos.cuenta"), QStringLiteral("BCP (PEN)"));
        QCOMPARE(textoGastoPago(g, e, "pagos.requiere_comprobante"), QStringLiteral("Sin comprobante"));
        QCOMPARE(textoGastoPago(g, e, "pagos.estado"), kRaya);
        QCOMPARE(textoGastoPago(sin, e, "gastos_recurrentes.tipo"), QStringLiteral("Eventual"));
        // An expense without payments says so only in the date column; the method and voucher
        // columns show the dash, so the message is not repeated along the row.
        QCOMPARE(textoGastoPago(sin, e, "pagos.fecha"), QStringLiteral("Sin pago"));
        QCOMPARE(textoGastoPago(sin, e, "pagos.medio"), kRaya);
        QCOMPARE(textoGastoPago(sin, e, "pagos.requiere_comprobante"), kRaya);
        QCOMPARE(textoGastoPago(g, e, "otra.clave"), kRaya);
        // With payments hidden, even an expense that has them gives the dash for their date, and
        // sinPago is false for the one without any.
        e.verPagos = false;
        QCOMPARE(textoGastoPago(g, e, "pagos.fecha"), kRaya);
        QVERIFY(!sinPago(sin, e));
    }

    void textosDeComprobante()
    {
        const GastoTrazabilidad g = GastoTrazabilidad::fromJson(QJsonDocument::fromJson(R"J({"id_gasto": 3, "monto": 1,
            "pagos": [{"id_aplicacion": 1, "id_pago": 7, "monto_aplicado": 1}],
            "comprobantes": [{"id_comprobante": 1, "serie_numero": "F001-9", "moneda": "USD", "total": 118,
                              "fecha_emision": "2026-01-04T00:00:00", "id_pago": 7,
                              "items": [{"id_item": 1, "descripcion": "Diesel", "cantidad": 2.5, "total": 59},
                                        {"id_item": 1, "descripcion": " ", "cantidad": 0, "total": 59}]},
                             {"id_comprobante": 2, "tipo": "Boleta", "id_pago": 99},
                             {"id_comprobante": 3}]})J").object());
        // One row per voucher line, plus one for each voucher without lines: 2 + 1 + 1 = 4. The
        // two lines share id_item 1 and must still stay separate rows.
        const auto filas = filasCpe(g);
        QCOMPARE(filas.size(), 4);
        QCOMPARE(textoCpe(*filas.at(0).first, filas.at(0).second, "comprobantes_compra.documento"), QStringLiteral("F001-9"));
        QCOMPARE(textoCpe(*filas.at(0).first, filas.at(0).second, "comprobantes_compra.fecha"), QStringLiteral("2026-01-04"));
        QCOMPARE(textoCpe(*filas.at(0).first, filas.at(0).second, "item.cantidad"), QStringLiteral("2.50"));
        // On the second line a zero quantity and a blank description both read as the dash, while
        // the voucher columns still show the voucher's own total of 118 and not the line's 59.
        QCOMPARE(textoCpe(*filas.at(1).first, filas.at(1).second, "item.cantidad"), kRaya);
        QCOMPARE(textoCpe(*filas.at(1).first, filas.at(1).second, "item.descripcion"), kRaya);
        QCOMPARE(textoCpe(*filas.at(1).first, filas.at(1).second, "comprobantes_compra.monto"),
                 formatAppCurrency(Decimal::fromInteger(118), "USD"));
        // The document falls back in steps: series and number, then the type, then "CPE #" with
        // the id. Voucher-level text works without a line, so a null item is accepted.
        QCOMPARE(textoCpe(*filas.at(2).first, filas.at(2).second, "comprobantes_compra.documento"), QStringLiteral("Boleta"));
        QCOMPARE(textoCpe(*filas.at(2).first, nullptr, "item.total"), kRaya);
        QCOMPARE(textoCpe(*filas.at(3).first, nullptr, "comprobantes_compra.documento"), QStringLiteral("CPE #3"));
        // Only the first voucher names payment 7, so one match is expected.
        QCOMPARE(cpesDePago(g, g.pagos.first()).size(), 1);
        // A voucher naming a payment the expense does not list has no linked payment.
        const auto huerfanos = cpesSinPago(g);
        // Voucher 2 names payment 99 and voucher 3 names none; both are returned, in their
        // original order.
        QCOMPARE(huerfanos.size(), 2);
        QCOMPARE(huerfanos.at(0)->idComprobante, 2);
        QCOMPARE(huerfanos.at(1)->idComprobante, 3);
    }

    void contenidoDeTarjetas()
    {
        const ServicioTrazabilidad s = servicioDe(R"J({"id_servicio": 4, "codigo": " EXP-4 ", "cliente_nombre": "—",
            "total_factura": 236, "estado": "pendiente", "fecha_servicio": "2026-01-01"})J");
        const QSet<QString> t = tokens({"identificacion_servicio.expediente", "identificacion_servicio.cliente",
                                        "identificacion_servicio.total", "identificacion_servicio.estado",
                                        "identificacion_servicio.fecha"});
        // The selection is first turned into columns, then into key and value pairs, and the card
        // is built from those pairs alone. A field missing from the tokens therefore cannot reach
        // the card.
        const ContenidoCardServicio c = contenidoCardServicio(valoresServicio(s, columnasServicio(t)));
        QCOMPARE(c.titulo, QStringLiteral("EXP-4"));
        QVERIFY(!c.cliente);
        // The service has no currency, so the total is expected in PEN.
        QCOMPARE(c.monto.value_or(QString()), formatAppCurrency(Decimal::fromInteger(236), "PEN"));
        // The client is shown among the fields only when it is not the subtitle; "—" is dropped.
        QCOMPARE(c.pares, (QList<ParCampo>{{"Fecha", "2026-01-01"}}));

        const GastoTrazabilidad g = GastoTrazabilidad::fromJson(QJsonDocument::fromJson(R"J({"id_gasto": 12, "monto": 5,
            "fecha_gasto": "2026-03-05T00:00:00", "economico_especifica": "", "economico_generica": "Combustible",
            "economico_grupo": "Operación", "estado": "pagado"})J").object());
        const QSet<QString> tg = tokens({"gastos_recurrentes.fecha", "gastos_recurrentes.especifica",
                                         "gastos_recurrentes.generica", "gastos_recurrentes.grupo",
                                         "gastos_recurrentes.estado", "gastos_recurrentes.tipo"});
        // The empty specific category is skipped and the generic one becomes the subtitle.
        // "Combustible" is then left out of the pairs, while the group, which was not needed,
        // stays there.
        const ContenidoCardGasto cg = contenidoCardGasto(g, tg);
        QCOMPARE(cg.titulo, QStringLiteral("2026-03-05"));
        QCOMPARE(cg.subtitulo.value_or(QString()), QStringLiteral("Combustible"));
        QCOMPARE(cg.estado.value_or(QString()), QStringLiteral("pagado"));
        // The expense has an amount of 5, but its token was not chosen, so the card leaves it
        // unset.
        QVERIFY(!cg.monto);
        QCOMPARE(cg.pares, (QList<ParCampo>{{"Tipo", "Recurrente"}, {"Grupo", "Operación"}}));
        // With nothing selected there is no date to use as title, so the expense id takes its
        // place.
        QCOMPARE(contenidoCardGasto(g, {}).titulo, QStringLiteral("Gasto 12"));

        const PagoTrazabilidad p = PagoTrazabilidad::fromJson(QJsonDocument::fromJson(
            R"J({"id_aplicacion": 1, "id_pago": 3, "monto_aplicado": 0, "moneda": "PEN", "estado": " "})J").object());
        // A zero amount is real data and stays on the card, whereas the blank state is dropped.
        // The voucher flag is absent from the JSON and reads "Sin comprobante".
        QCOMPARE(camposCardPago(p, tokens({"pagos.monto", "pagos.estado", "pagos.requiere_comprobante"})),
                 (QList<ParCampo>{{"Monto", formatAppCurrency(Decimal(), "PEN")}, {"Comprobante", "Sin comprobante"}}));

        const ComprobanteTrazabilidad cpe = ComprobanteTrazabilidad::fromJson(QJsonDocument::fromJson(
            R"J({"id_comprobante": 8, "tipo": "Factura", "tercero_nombre": " Grifo Sur ", "estado": "x"})J").object());
        // With the document chosen but no series number, the type becomes the title and is not
        // repeated in the subtitle. The supplier name is trimmed and shown although its token was
        // not selected.
        const ContenidoCardCpe cc = contenidoCardCpe(cpe, tokens({"comprobantes_compra.documento"}));
        QCOMPARE(cc.titulo, QStringLiteral("Factura"));
        QCOMPARE(cc.subtitulo, QStringLiteral("Grifo Sur"));
        // Without the document token the title uses the id, and the chosen type moves to the
        // subtitle ahead of the supplier.
        QCOMPARE(contenidoCardCpe(cpe, tokens({"comprobantes_compra.tipo"})).titulo, QStringLiteral("CPE #8"));
        QCOMPARE(contenidoCardCpe(cpe, tokens({"comprobantes_compra.tipo"})).subtitulo,
                 QStringLiteral("Factura · Grifo Sur"));
    }
};

// The macro stands inside the namespace so the unqualified class name resolves. The moc output is
// included after the namespace closes, because it defines the class's members by their qualified
// names and must sit at global scope.
KORVAN_TEST_MAIN(TstReportesCeldas)

} // namespace tst_reportes_celdas

#include "tst_reportes_celdas.moc"
