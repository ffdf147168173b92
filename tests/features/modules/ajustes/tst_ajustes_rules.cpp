/*
 * Checks the pure rules behind the settings screens, with no window, store or network. One group
 * covers the texts built from a user name, a time zone and the regional settings. The other
 * follows a confirmed movement: filters become query pairs, a JSON reply becomes a row with its
 * defaults filled in, and that row supplies the amount, question and success texts. Since those
 * text tests build their rows through the same JSON reader, a change in reading can break them as
 * well.
 */
#include "features/modules/ajustes/api/desconfirmacion_api.h"
#include "features/modules/ajustes/models/ajustes_localizacion.h"
#include "features/modules/ajustes/models/ajustes_textos.h"
#include "features/modules/ajustes/models/movimiento_confirmado.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include "test_main.h"

namespace tst_ajustes_rules {

namespace {

// Text that is not valid JSON gives an empty object here, not an error. A typing slip in a test
// row would therefore show up as a row full of defaults.
MovimientoConfirmado fila(const QByteArray &json)
{
    return MovimientoConfirmado::fromJson(QJsonDocument::fromJson(json).object());
}

} // namespace

class TstAjustesRules : public QObject
{
    Q_OBJECT

private slots:
    // The text is trimmed, its first character taken and upper-cased, with "U" when nothing is
    // left. Thus "  zoe" gives "Z" and three blanks give "U".
    void initial_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("initial");
        QTest::newRow("lower case") << "ana@empresa.pe" << "A";
        QTest::newRow("blanks only") << "   " << "U";
        QTest::newRow("empty") << "" << "U";
        QTest::newRow("leading blanks") << "  zoe" << "Z";
        QTest::newRow("accented") << QString::fromUtf8("ñandú") << QString::fromUtf8("Ñ");
        // The first character is what a reader sees as one, not one QChar. Here the letter and its
        // accent are two code units, and taking only the first would lose the accent.
        QTest::newRow("combining accent stays with its letter") << QString::fromUtf8("e\u0301lan") << QString::fromUtf8("E\u0301");
        // The flag is a pair of symbols, each stored as two UTF-16 units, so all four units must
        // be kept together. Cutting after one would leave half a surrogate pair.
        QTest::newRow("flag emoji is one character") << QString::fromUtf8("\U0001F1F5\U0001F1EA peru")
                                                      << QString::fromUtf8("\U0001F1F5\U0001F1EA");
    }
    void initial()
    {
        QFETCH(QString, text);
        QFETCH(QString, initial);
        QCOMPARE(ajustes_textos::initial(text), initial);
    }

    // The label is the part after the last slash, with underscores turned into blanks. For
    // America/Argentina/Buenos_Aires the middle part is dropped too, and a name without a slash is
    // used whole.
    void shortTimezoneLabel_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("label");
        QTest::newRow("two parts") << "America/Lima" << "Lima";
        QTest::newRow("three parts") << "America/Argentina/Buenos_Aires" << "Buenos Aires";
        QTest::newRow("underscores") << "America/Mexico_City" << "Mexico City";
        QTest::newRow("no slash") << "UTC_Plus" << "UTC Plus";
        QTest::newRow("empty") << "" << "";
    }
    void shortTimezoneLabel()
    {
        QFETCH(QString, zone);
        QFETCH(QString, label);
        QCOMPARE(ajustes_textos::shortTimezoneLabel(zone), label);
    }

    void regionSubtitle_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("peru") << "PE" << "PEN" << "America/Lima" << QString::fromUtf8("Peru  •  PEN  •  Lima");
        // With no name in the country table, the code itself stands in, so the subtitle never
        // starts with an empty part.
        QTest::newRow("unknown country shows its code") << "XX" << "USD" << "Europe/Paris"
                                                        << QString::fromUtf8("XX  •  USD  •  Paris");
        // Each part is shown independently: the currency keeps its lower case and the zone is not
        // matched against Chile. Upper-casing is left to the code that loads or saves the
        // settings.
        QTest::newRow("zone outside the country") << "CL" << "clp" << "America/Argentina/Buenos_Aires"
                                                  << QString::fromUtf8("Chile  •  clp  •  Buenos Aires");
    }
    void regionSubtitle()
    {
        QFETCH(QString, country);
        QFETCH(QString, currency);
        QFETCH(QString, zone);
        QFETCH(QString, subtitle);
        const AjustesLocalizacion s(country, "es-" + country, zone, currency, CurrencyDisplayMode::symbol);
        QCOMPARE(ajustes_textos::regionSubtitle(s), subtitle);
    }

    // An empty optional means the settings have not been loaded yet, which is a state of its own
    // with its own text.
    void regionSubtitleWithoutSettings() { QCOMPARE(ajustes_textos::regionSubtitle(std::nullopt), QStringLiteral("Cargando...")); }

    void versionAndCompanyLine()
    {
        QCOMPARE(ajustes_textos::versionLabel("1.0.0", "12"), QString::fromUtf8("Versión 1.0.0 (12)"));
        // An empty build number leaves the parentheses in place, so the label has the same shape
        // with or without it.
        QCOMPARE(ajustes_textos::versionLabel("1.0.0", ""), QString::fromUtf8("Versión 1.0.0 ()"));
        const AjustesLocalizacion s("PE", "es-PE", "America/Lima", "PEN", CurrencyDisplayMode::symbol);
        QCOMPARE(ajustes_textos::monedaYZona(s), QString::fromUtf8("PEN  ·  Lima"));
    }

    // Every zone of the table must be one the program can turn into an offset.
    void everyZoneIsKnown()
    {
        // Counts every entry, including a zone listed under two countries. The fixed total makes
        // an added or dropped zone fail the test, so it has to be updated together with the table.
        int zones = 0;
        for (const CountryOption &c : supportedCountries()) {
            for (const QString &z : timezonesForCountry(c.code)) {
                ++zones;
                // QTimeZone looks the name up in the time zone data available to Qt, so a misspelt
                // name gives an invalid object. The result depends on that data being present
                // where the test runs.
                QVERIFY2(QTimeZone(z.toUtf8()).isValid(), qPrintable(z));
            }
        }
        QCOMPARE(zones, 33);
    }

    // Module and limit always come first, then the months, then the expense type. The rows cover
    // how the month filter changes its key: none, mes for one month, meses for several.
    void query_data()
    {
        QTest::addColumn<QStringList>("meses");
        QTest::addColumn<bool>("todos");
        QTest::addColumn<QString>("modulo");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("query");
        QTest::newRow("one month") << QStringList{"2026-03"} << false << "cobros" << QString()
                                   << "modulo=cobros&limit=200&mes=2026-03";
        // The months are sorted before they are joined, so 2026-03 and 2026-01 become
        // "2026-01,2026-03" under meses. The order in which a user picked them does not affect the
        // request.
        QTest::newRow("two months descending") << QStringList{"2026-03", "2026-01"} << false << "pagos" << QString()
                                               << "modulo=pagos&limit=200&meses=2026-01,2026-03";
        QTest::newRow("all months") << QStringList{} << true << "gastos" << "recurrente"
                                    << "modulo=gastos&limit=200&tipo_gasto=recurrente";
        // An empty list behaves like no list: the month key is left out altogether, which asks for
        // all months and not for none.
        QTest::newRow("empty set is all months") << QStringList{} << false << "comprobantes" << QString()
                                                 << "modulo=comprobantes&limit=200";
        // A type made only of blanks is dropped as if unset, so tipo_gasto is never sent empty.
        QTest::newRow("blank expense type") << QStringList{"2026-02"} << false << "gastos" << "   "
                                            << "modulo=gastos&limit=200&mes=2026-02";
        QTest::newRow("type trimmed") << QStringList{"2026-02"} << false << "gastos" << " eventual "
                                      << "modulo=gastos&limit=200&mes=2026-02&tipo_gasto=eventual";
    }
    void query()
    {
        QFETCH(QStringList, meses);
        QFETCH(bool, todos);
        QFETCH(QString, modulo);
        QFETCH(QString, tipo);
        QFETCH(QString, query);
        DesconfirmacionApi::Filtros f;
        f.meses = todos ? std::nullopt : std::optional<QStringList>(meses);
        f.modulo = modulo;
        // A null QString marks a filter that was not set, and "   " one that was set to blanks.
        // Testing isEmpty() instead would keep the two cases apart just the same here, but
        // isNull() states the intent of the rows.
        if (!tipo.isNull())
            f.tipoGasto = tipo;
        QStringList parts;
        // Pairs are joined in the order returned and without URL encoding, so the comparison also
        // fixes their order. That is why the comma between months appears as itself.
        for (const auto &[k, v] : DesconfirmacionApi::query(f))
            parts << k + "=" + v;
        QCOMPARE(parts.join("&"), query);
    }

    // The body is compared byte by byte, so key order counts: modulo, id, agrupa. A QJsonObject
    // sorts its keys and would put agrupa first, which these rows would reject.
    void body_data()
    {
        QTest::addColumn<QString>("agrupa");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no group") << QString() << QByteArray(R"({"modulo":"pagos","id":41})");
        QTest::newRow("blank group") << "  " << QByteArray(R"({"modulo":"pagos","id":41})");
        QTest::newRow("service group") << " servicio " << QByteArray(R"({"modulo":"pagos","id":41,"agrupa":"servicio"})");
    }
    void body()
    {
        QFETCH(QString, agrupa);
        QFETCH(QByteArray, body);
        // As with the expense type, a null text stands for an absent group. Blanks are passed on
        // as a real value, to show that body() itself drops them.
        const std::optional<QString> a = agrupa.isNull() ? std::nullopt : std::optional<QString>(agrupa);
        QCOMPARE(DesconfirmacionApi::body(a, 41, "pagos"), body);
    }

    // In the expected columns, "-" means no warning and -1 means no count, because the row holds
    // both as optionals. Amounts are compared with four decimals, so 12.345 is expected as
    // 12.3450.
    void readRow_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("modulo");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("monto");
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<QString>("aviso");
        QTest::addColumn<bool>("grupo");
        QTest::addColumn<int>("nGastos");
        // Numbers may arrive as text: "17" is read as the id 17 and "1250.5" as an amount. Without
        // a title, the row is named after its id, "#17", and the currency defaults to PEN.
        QTest::newRow("texts of numbers, no title") << QByteArray(R"({"id":"17","monto":"1250.5"})") << "" << qint64(17)
                                                    << "#17" << "1250.5000" << "PEN" << "-" << false << -1;
        // The word "null" counts as no value, so the warning falls through to bloqueo, which is
        // trimmed to "Caja cerrada". A missing amount becomes zero and "usd" is upper-cased.
        QTest::newRow("null words and block") << QByteArray(R"({"id":3,"titulo":"C-3","aviso":"null","bloqueo":" Caja cerrada ","moneda":"usd","modulo":"cobros"})")
                                              << "cobros" << qint64(3) << "C-3" << "0.0000" << "USD" << "Caja cerrada" << false << -1;
        // The group marker is recognised after trimming and regardless of case, and the count may
        // be text.
        QTest::newRow("service group with count") << QByteArray(R"({"id":9,"agrupa":"  SERVICIO ","n_gastos":"3","monto":12.345})")
                                                  << "" << qint64(9) << "#9" << "12.3450" << "PEN" << "-" << true << 3;
        // A null id reads as 0, but the title is "#" and not "#0", so the title follows the
        // original field and not the converted number. A count of "x" cannot be read and stays
        // absent instead of becoming 0.
        QTest::newRow("id null, amount null") << QByteArray(R"({"id":null,"monto":"null","n_gastos":"x"})") << "" << qint64(0)
                                              << "#" << "0.0000" << "PEN" << "-" << false << -1;
    }
    void readRow()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, modulo);
        QFETCH(qint64, id);
        QFETCH(QString, titulo);
        QFETCH(QString, monto);
        QFETCH(QString, moneda);
        QFETCH(QString, aviso);
        QFETCH(bool, grupo);
        QFETCH(int, nGastos);
        const MovimientoConfirmado m = fila(json);
        QCOMPARE(m.modulo, modulo);
        QCOMPARE(m.id, id);
        QCOMPARE(m.titulo, titulo);
        QCOMPARE(m.monto.toString(4), monto);
        QCOMPARE(m.moneda, moneda);
        QCOMPARE(m.aviso.value_or("-"), aviso);
        QCOMPARE(m.esGrupoServicio(), grupo);
        // With value_or a missing optional compares as an ordinary value, so the check never
        // dereferences an empty one.
        QCOMPARE(m.nGastos.value_or(-1), nGastos);
    }

    // The label is a currency mark, a blank, and the amount with thousands grouped and two
    // decimals. Only PEN and USD have a symbol in these rows, and EUR keeps its code.
    void montoLabel_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("label");
        QTest::newRow("soles grouped") << QByteArray(R"({"monto":1234567.5,"moneda":"PEN"})") << "S/ 1,234,567.50";
        // Rounding takes place before the text is built, so 99.999 carries over to 100.00 instead
        // of being cut to 99.99.
        QTest::newRow("dollars") << QByteArray(R"({"monto":"99.999","moneda":"usd"})") << "$ 100.00";
        QTest::newRow("euros keep their code") << QByteArray(R"({"monto":1000,"moneda":"EUR"})") << "EUR 1,000.00";
        QTest::newRow("no currency is soles") << QByteArray(R"({"monto":0})") << "S/ 0.00";
        // The minus sign goes after the currency symbol, next to the digits.
        QTest::newRow("negative") << QByteArray(R"({"monto":-1500.2})") << "S/ -1,500.20";
    }
    void montoLabel()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, label);
        QCOMPARE(desconfirmacion::montoLabel(fila(json)), label);
    }

    void dialogTexts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("success");
        // Among the single movements here, a payment adds that the linked cash movement is
        // reverted as well. The voucher below leaves that part of the sentence out.
        QTest::newRow("payment") << QByteArray(R"({"id":1,"titulo":"Pago 1","modulo":"pagos"})") << "Desconfirmar movimiento"
                                 << QString::fromUtf8("Vas a devolver «Pago 1» a borrador.\n\nEsto revierte su confirmación en firme y el movimiento de caja asociado.\n\n¿Continuar?")
                                 << QString::fromUtf8("Pago 1 volvió a borrador.");
        // A warning from the server becomes a paragraph of its own, placed before the final
        // question so that it is read before answering.
        QTest::newRow("voucher with warning") << QByteArray(R"({"id":2,"titulo":"F001-9","modulo":"comprobantes","aviso":"Tiene pago"})")
                                              << "Desconfirmar movimiento"
                                              << QString::fromUtf8("Vas a devolver «F001-9» a borrador.\n\nEsto revierte su confirmación en firme.\n\nTiene pago\n\n¿Continuar?")
                                              << QString::fromUtf8("F001-9 volvió a borrador.");
        // A service group uses different title, question and success texts, and its count appears
        // in the sentence. The choice follows from agrupa, as the next row has no module and still
        // gets the group texts.
        QTest::newRow("group of three") << QByteArray(R"({"id":3,"titulo":"EXP-3","modulo":"gastos","agrupa":"servicio","n_gastos":"3"})")
                                        << "Desconfirmar expediente"
                                        << QString::fromUtf8("Vas a desconfirmar el expediente «EXP-3» (3 gasto(s) recurrente(s) confirmados → borrador).\n\n¿Continuar?")
                                        << QString::fromUtf8("Expediente EXP-3: gastos recurrentes en borrador.");
        // A count of zero is treated like an unknown one: the sentence says "sus" instead of "0".
        QTest::newRow("group without count") << QByteArray(R"({"id":4,"titulo":"EXP-4","agrupa":"servicio","n_gastos":"0"})")
                                             << "Desconfirmar expediente"
                                             << QString::fromUtf8("Vas a desconfirmar el expediente «EXP-4» (sus gasto(s) recurrente(s) confirmados → borrador).\n\n¿Continuar?")
                                             << QString::fromUtf8("Expediente EXP-4: gastos recurrentes en borrador.");
    }
    void dialogTexts()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, success);
        const MovimientoConfirmado m = fila(json);
        QCOMPARE(desconfirmacion::tituloPregunta(m), title);
        QCOMPARE(desconfirmacion::textoPregunta(m), text);
        QCOMPARE(desconfirmacion::textoExito(m), success);
    }

    void emptyTexts()
    {
        QCOMPARE(desconfirmacion::textoVacio("gastos", "recurrente"),
                 QStringLiteral("No hay expedientes con gastos recurrentes confirmados con los filtros actuales."));
        QCOMPARE(desconfirmacion::textoVacio("gastos", "eventual"),
                 QStringLiteral("No hay gastos eventuales confirmados con los filtros actuales."));
        // The expense type matters only for gastos. With any other module, such as cobros here, a
        // leftover type is ignored and the general text is used.
        QCOMPARE(desconfirmacion::textoVacio("cobros", "recurrente"),
                 QStringLiteral("No hay movimientos confirmados con los filtros actuales."));
        // Subtitle and warning are joined by a dot only when both exist. If nothing but blanks
        // remains, a dash keeps the line from being empty.
        QCOMPARE(desconfirmacion::detalle(fila(R"({"subtitulo":"Cliente A","aviso":"Ojo"})")), QString::fromUtf8("Cliente A · Ojo"));
        QCOMPARE(desconfirmacion::detalle(fila(R"({"subtitulo":"  "})")), QString::fromUtf8("—"));
    }
};

} // namespace tst_ajustes_rules

using tst_ajustes_rules::TstAjustesRules;
// The macro stands outside the namespace, so the using line above must first bring the class name
// into reach. The moc include follows because the Q_OBJECT class is defined in this source file,
// not in a header.
KORVAN_TEST_MAIN(TstAjustesRules)
#include "tst_ajustes_rules.moc"
