/*
 * Pins the built-in catalogue of economic entries and the pure functions that search it, rank it
 * and list its names. The first slots fix the rows, their order and the form of their keywords;
 * the expected scores and lists further down rest on that content, so editing a catalogue row can
 * change them. Ranking is tested twice: on the real catalogue through suggestionsForQuery, and on
 * small made-up rows through suggestionsAmong, where ties and duplicates can be set up exactly.
 * The tables carry enums as integers, which the slots cast back.
 */
#include "features/modules/economicos/catalogo/economico_catalogo.h"
#include "features/modules/economicos/catalogo/economico_logic.h"

#include <QMap>
#include <QSet>
#include <QTest>
#include "test_main.h"

#include <optional>

namespace tst_economico_logic {

namespace {

using Frec = EconomicoFrecuenciaCatalogo;
using Amb = EconomicoAmbitoCatalogo;

// -1 stands for an absent filter in the tables.
std::optional<bool> flag(int v)
{
    if (v < 0)
        return std::nullopt;
    // 0 gives a present false, which does filter, unlike the absent value returned above for
    // negative numbers.
    return v == 1;
}

// Takes the integer of the enumerator, as the tables store it with int(...), and turns a negative
// number into no filter at all.
std::optional<Amb> ambitoFilter(int v)
{
    if (v < 0)
        return std::nullopt;
    return static_cast<Amb>(v);
}

// Puts label, genérica, específica, score and frequency into one text, so a failed comparison
// shows the whole suggestion at once. The three texts are filled in by a single arg call, so a
// percent sign inside one of them cannot be taken for a later placeholder.
QString describe(const EconomicoSmartSuggestion &s)
{
    return QStringLiteral("%1 / %2 / %3 / %4 / %5")
        .arg(s.label(), s.generica(), s.especifica())
        .arg(s.score())
        .arg(economicoFrecuenciaCatalogoName(s.frecuencia()));
}

// Gives the context as frequency, ámbito and kind, for example "eventual operativo gasto". The
// filter test writes its expected contexts in the same form and order, but builds them from
// suggestions instead of rows.
QString contextOf(const EconomicoCatalogoEntry &r)
{
    return QStringLiteral("%1 %2 %3")
        .arg(economicoFrecuenciaCatalogoName(r.frecuencia), economicoAmbitoCatalogoName(r.ambito),
             r.esGasto ? QStringLiteral("gasto") : QStringLiteral("ingreso"));
}

// Makes an expense row whose sole keyword is "clave", so that the query "clave" scores the rows
// alike and their order depends on the tie rules. Callers overwrite fields where they need a
// difference.
EconomicoCatalogoEntry row(Frec f, Amb a, const QString &generica, const QString &especifica)
{
    EconomicoCatalogoEntry r;
    r.frecuencia = f;
    r.ambito = a;
    r.esGasto = true;
    r.generica = generica;
    r.especifica = especifica;
    r.keywords = {QStringLiteral("clave")};
    r.example = QStringLiteral("ejemplo");
    return r;
}

} // namespace

class TestEconomicoLogic : public QObject
{
    Q_OBJECT

private slots:
    void catalogueShape();
    void catalogueRowsForm();
    void rowsGivenInFull_data();
    void rowsGivenInFull();
    void foldForSearch_data();
    void foldForSearch();
    void suggestions_data();
    void suggestions();
    void contextFiltersKeepOnlyTheirRows_data();
    void contextFiltersKeepOnlyTheirRows();
    void limitCutsTheRankedList();
    void ties_data();
    void ties();
    void duplicateKeyTakenOnce();
    void equalKeysKeepRowOrderInALongList();
    void allowedGenericas_data();
    void allowedGenericas();
    void especificasForGenerica_data();
    void especificasForGenerica();
    void isMaintenanceGenerica_data();
    void isMaintenanceGenerica();
    void gruposPorDefecto_data();
    void gruposPorDefecto();
    void mergeUniqueSorted_data();
    void mergeUniqueSorted();
};

void TestEconomicoLogic::catalogueShape()
{
    // Order is part of the contract here: the first and last rows and the row at index 15 are
    // checked by position, and the search falls back on row order when everything else is equal.
    const QList<EconomicoCatalogoEntry> &rows = economicoCatalogo();
    QCOMPARE(rows.size(), 97);
    QCOMPARE(contextOf(rows.first()), QStringLiteral("eventual operativo gasto"));
    QCOMPARE(rows.first().generica, QStringLiteral("Gastos generales"));
    QCOMPARE(rows.first().especifica, QStringLiteral("Documentación vehicular"));
    QCOMPARE(contextOf(rows.last()), QStringLiteral("recurrente administrativo ingreso"));
    QCOMPARE(rows.last().generica, QStringLiteral("Ingresos financieros"));
    QCOMPARE(rows.last().especifica, QStringLiteral("Intereses y rendimientos"));
    // Other parts of the system recognise driver pay by this exact text.
    QCOMPARE(rows.at(15).especifica, QStringLiteral("Pago por servicio"));

    int gastos = 0;
    QSet<QString> fullKeys;
    // A QMap walks its keys in sorted order, so the list of repeated pairs collected below comes
    // out the same on each run and can be compared as a whole.
    QMap<QString, QStringList> frecuenciasByPair;
    for (const EconomicoCatalogoEntry &r : rows) {
        gastos += r.esGasto ? 1 : 0;
        // No row may be an eventual administrative income. The allowedGenericas table depends on
        // this, as it expects an empty list for that context.
        QVERIFY2(!(r.frecuencia == Frec::eventual && r.ambito == Amb::administrativo && !r.esGasto),
                 qPrintable(r.especifica));
        const QString pair = r.generica + QStringLiteral(" / ") + r.especifica;
        const QString full = contextOf(r) + QStringLiteral(" ") + pair;
        // The same genérica and específica may occur in two contexts, but not twice in one. The
        // context is therefore part of the text tested for uniqueness.
        QVERIFY2(!fullKeys.contains(full), qPrintable(full));
        fullKeys.insert(full);
        frecuenciasByPair[pair].append(economicoFrecuenciaCatalogoName(r.frecuencia));
    }
    // 88 expenses and 9 incomes make up the 97 rows checked above, so moving a row from one kind
    // to the other fails even if the total stays the same.
    QCOMPARE(gastos, 88);
    QCOMPARE(rows.size() - gastos, 9);

    QStringList repeated;
    for (auto it = frecuenciasByPair.cbegin(); it != frecuenciasByPair.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        repeated.append(it.key());
        // Sorted because the two rows may stand in either order. The comparison then demands
        // exactly one eventual and one recurrent row for a repeated pair; a third row would fail
        // as well.
        QStringList frecuencias = it.value();
        frecuencias.sort();
        QCOMPARE(frecuencias, (QStringList{QStringLiteral("eventual"), QStringLiteral("recurrente")}));
    }
    QCOMPARE(repeated, (QStringList{QStringLiteral("Gastos generales / Documentación vehicular"),
                                    QStringLiteral("Gastos generales / Estacionamiento"),
                                    QStringLiteral("Gastos generales / Trámites administrativos"),
                                    QStringLiteral("Peajes y concesiones / Cuota comunal"),
                                    QStringLiteral("Peajes y concesiones / Derecho de paso"),
                                    QStringLiteral("Peajes y concesiones / Peaje"),
                                    QStringLiteral("Repuestos / Sistema eléctrico")}));
}

void TestEconomicoLogic::catalogueRowsForm()
{
    int fiveWordPhrases = 0;
    for (const EconomicoCatalogoEntry &r : economicoCatalogo()) {
        const QString where = r.generica + QStringLiteral(" / ") + r.especifica;
        // Bounds the number of keywords and the length of the example, so that a row pasted in
        // half or merged with its neighbour is noticed. The genérica and específica are passed
        // along to name the row in the failure message.
        QVERIFY2(r.keywords.size() >= 5 && r.keywords.size() <= 25, qPrintable(where));
        QVERIFY2(r.example.size() >= 23 && r.example.size() <= 68, qPrintable(where));
        for (const QString &k : r.keywords) {
            // Keywords are stored in lower case and without outer blanks, but they may have
            // accents, as "cigüeñal" does. Matching a query typed without accents therefore
            // depends on folding both sides.
            QVERIFY2(k == k.toLower() && k == k.trimmed() && !k.isEmpty(), qPrintable(where + QStringLiteral(": ") + k));
            const qsizetype words = k.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
            QVERIFY2(words >= 1 && words <= 5, qPrintable(k));
            fiveWordPhrases += words == 5 ? 1 : 0;
        }
    }
    // The catalogue may hold at most one keyword of five words, the longest length allowed above.
    QVERIFY(fiveWordPhrases <= 1);
}

void TestEconomicoLogic::rowsGivenInFull_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("example");
    // Row numbers start at 1, so the test subtracts one before indexing; number 97 is the last
    // row.
    QTest::newRow("1") << 1
                       << QStringList{"soat", "revision tecnica", "rev tecnica", "tramite documentario", "documentacion",
                                      "certificado de operacion", "tarjeta de circulacion", "tarjeta de propiedad",
                                      "habilitacion", "renovacion de documentos", "tramite vehicular", "mtc", "sutran"}
                       << QStringLiteral("SOAT, revisión técnica, trámites vehiculares");
    // This row has 25 keywords, the most that catalogueRowsForm accepts, so one more added here
    // would fail that test as well as this one.
    QTest::newRow("20") << 20
                        << QStringList{"motor", "repuesto motor", "pieza de motor", "componente motor",
                                       "junta de culata", "culata", "cabezote", "pistones", "cigüeñal", "biela",
                                       "anillo", "empaque motor", "faja", "correa auxiliar", "bomba de aceite",
                                       "inyector", "bomba de combustible", "bomba inyeccion", "rail", "common rail",
                                       "cadena distribucion", "correa distribucion", "valvula", "tapa de valvulas",
                                       "sensor motor"}
                        << QStringLiteral("inyectores, bomba de aceite, culata, correa de distribución");
    QTest::newRow("57") << 57
                        << QStringList{"peaje", "garita", "ruta fija", "peaje recurrente", "peaje mensual", "via peaje",
                                       "concesion vial", "pago peaje", "peaje fijo de ruta", "telepeaje",
                                       "peaje electronico", "tag peaje"}
                        << QStringLiteral("peaje frecuente en ruta fija de la empresa");
    QTest::newRow("97") << 97
                        << QStringList{"interes", "rendimiento", "deposito", "deposito a plazo", "interes bancario",
                                       "cuentas de ahorro", "rendimiento financiero", "inversion financiera",
                                       "interes ganado"}
                        << QStringLiteral("intereses de depósitos a plazo, cuentas de ahorro o inversiones");
}

void TestEconomicoLogic::rowsGivenInFull()
{
    QFETCH(int, row);
    QFETCH(QStringList, keywords);
    QFETCH(QString, example);
    const EconomicoCatalogoEntry &r = economicoCatalogo().at(row - 1);
    // Lists are compared element by element, so moving a keyword fails too, not just adding or
    // changing one.
    QCOMPARE(r.keywords, keywords);
    QCOMPARE(r.example, example);
}

void TestEconomicoLogic::foldForSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    // Lower-casing has to work on accented capitals as well: "Á" becomes "a", and the outer blanks
    // go away.
    QTest::newRow("capitals with accents") << QStringLiteral("  ÁREA  ") << QStringLiteral("area");
    // Tabs, line breaks and runs of blanks inside the text shrink to one space, so text pasted
    // from elsewhere still matches a keyword of several words.
    QTest::newRow("blank runs") << QStringLiteral("Revisión\t  de\nllantas") << QStringLiteral("revision de llantas");
    QTest::newRow("every pair") << QStringLiteral("áàäâãåéèëêíìïîóòöôõúùüûñç") << QStringLiteral("aaaaaaeeeeiiiiooooouuuunc");
    QTest::newRow("upper ñ and ç") << QStringLiteral("CIGÜEÑAL Ç") << QStringLiteral("ciguenal c");
    // Letters that the folding does not cover are lower-cased but keep their form: "Ø" becomes
    // "ø", and "ý" stays as it is.
    QTest::newRow("letters outside the table") << QStringLiteral("Øý") << QStringLiteral("øý");
    // An accent stored as a separate combining character is not removed, so this spelling of "é"
    // does not fold to "e" as the single character does.
    QTest::newRow("decomposed accent stays") << QStringLiteral("e\u0301") << QStringLiteral("e\u0301");
    QTest::newRow("empty") << QString() << QString();
}

void TestEconomicoLogic::foldForSearch()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(EconomicoLogic::foldForSearch(text), folded);
    // An absent text must fold to the same empty text as an empty one, so callers can pass an
    // optional field straight in.
    QCOMPARE(EconomicoLogic::foldForSearch(std::nullopt), QString());
}

void TestEconomicoLogic::suggestions_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("leading");
    QTest::addColumn<int>("count"); // -1: not checked

    // Both rows score 151 and have the same names, so their order comes from the catalogue, where
    // the eventual row stands first. The count is left open because further matches may follow
    // these two.
    QTest::newRow("peaje: eventual before recurrent on equal keys")
        << QStringLiteral("peaje") << 15
        << QStringList{"peaje / Peajes y concesiones / Peaje / 151 / eventual",
                       "peaje / Peajes y concesiones / Peaje / 151 / recurrente"}
        << -1;
    QTest::newRow("soat") << QStringLiteral("soat") << 15
                          << QStringList{"soat / Gastos generales / Documentación vehicular / 70 / eventual",
                                         "soat anual / Gastos generales / Documentación vehicular / 70 / recurrente"}
                          << 2;
    QTest::newRow("Revisión folded") << QStringLiteral("Revisión") << 15
                                     << QStringList{"revision llantas / Mantenimiento preventivo / Revisión de llantas / 114 / recurrente"}
                                     << -1;
    // The first catalogue row has both "revision tecnica" and "rev tecnica" as keywords. The label
    // expected is the one that continues the typed text, and the two query words score 73 against
    // 70 for the single word "soat".
    QTest::newRow("rev tec") << QStringLiteral("rev tec") << 15
                             << QStringList{"rev tecnica / Gastos generales / Documentación vehicular / 73 / eventual"}
                             << -1;
    QTest::newRow("EsSalud") << QStringLiteral("EsSalud") << 15
                             << QStringList{"essalud / Gastos laborales / EsSalud / 139 / recurrente"} << -1;
    // No keyword matched, so the label is the específica and the score is 27, far below a keyword
    // match. With equal scores and the same genérica, the four rows come in order of their
    // específica.
    QTest::newRow("only through the genérica: específica as label")
        << QStringLiteral("combustibles") << 15
        << QStringList{"Aditivos / Combustibles / Aditivos / 27 / recurrente",
                       "Diésel / Combustibles / Diésel / 27 / recurrente",
                       "Gasolina / Combustibles / Gasolina / 27 / recurrente",
                       "GNV y GLP / Combustibles / GNV y GLP / 27 / recurrente"}
        << 4;
    // Matching ignores accents, but the label keeps the spelling of the keyword: typed without an
    // accent, it is shown as "neumático de carretera".
    QTest::newRow("label written as in the catalogue")
        << QStringLiteral("neumatico de c") << 15
        << QStringList{"neumático de carretera / Repuestos / Neumáticos / 76 / eventual"} << -1;
    QTest::newRow("capitals with accents")
        << QStringLiteral("ÁREA") << 15
        << QStringList{"limpieza de areas comunes / Servicios generales / Limpieza y mantenimiento / 70 / recurrente"} << 1;
    QTest::newRow("five words match only the whole phrase")
        << QStringLiteral("pago de impuesto a la") << 15
        << QStringList{"Impuestos y tributos / Gastos generales / Impuestos y tributos / 27 / eventual"} << -1;
    // The limit of 1 keeps the best match alone, and the count column confirms that the list was
    // cut.
    QTest::newRow("trimmed before folding")
        << QStringLiteral("  DIÉSEL ") << 1
        << QStringList{"diesel / Combustibles / Diésel / 139 / recurrente"} << 1;
    QTest::newRow("blanks") << QStringLiteral("   \t ") << 15 << QStringList{} << 0;
    QTest::newRow("empty") << QString() << 15 << QStringList{} << 0;
    QTest::newRow("in no row") << QStringLiteral("xylofono") << 15 << QStringList{} << 0;
}

void TestEconomicoLogic::suggestions()
{
    QFETCH(QString, query);
    QFETCH(int, limit);
    QFETCH(QStringList, leading);
    QFETCH(int, count);
    const QList<EconomicoSmartSuggestion> got = EconomicoLogic::suggestionsForQuery(query, limit);
    QStringList described;
    for (const EconomicoSmartSuggestion &s : got)
        described.append(describe(s));
    // Taking the leading part with mid is harmless when fewer suggestions come back: the shorter
    // list simply fails the comparison, whereas indexing would run past its end.
    QCOMPARE(described.mid(0, leading.size()), leading);
    if (count >= 0)
        QCOMPARE(got.size(), count);
    // Holds for every query in the table, including those whose exact count is not checked: a
    // suggestion may not score higher than the one before it.
    for (int i = 1; i < got.size(); ++i)
        QVERIFY(got.at(i - 1).score() >= got.at(i).score());
}

void TestEconomicoLogic::contextFiltersKeepOnlyTheirRows_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("ambito");
    QTest::addColumn<int>("eventual");
    QTest::addColumn<int>("esGasto");
    QTest::addColumn<QString>("context");
    // The third value is the eventual flag, so 0 asks for recurrent rows, in agreement with the
    // context text at the end of the row.
    QTest::newRow("administrative recurrent expenses")
        << QStringLiteral("pago") << int(Amb::administrativo) << 0 << 1 << QStringLiteral("recurrente administrativo gasto");
    QTest::newRow("operational eventual income")
        << QStringLiteral("carga") << int(Amb::operativo) << 1 << 0 << QStringLiteral("eventual operativo ingreso");
}

void TestEconomicoLogic::contextFiltersKeepOnlyTheirRows()
{
    QFETCH(QString, query);
    QFETCH(int, ambito);
    QFETCH(int, eventual);
    QFETCH(int, esGasto);
    QFETCH(QString, context);
    // The limit of 200 is well above the 97 catalogue rows, so the counts below reflect the
    // filters and not a cut list.
    const QList<EconomicoSmartSuggestion> unfiltered = EconomicoLogic::suggestionsForQuery(query, 200);
    const QList<EconomicoSmartSuggestion> got =
        EconomicoLogic::suggestionsForQuery(query, 200, ambitoFilter(ambito), flag(eventual), flag(esGasto));
    QVERIFY(!got.isEmpty());
    // Requires the filters to have removed something; without this, a query whose matches all
    // share one context would pass even if the filters were ignored.
    QVERIFY(got.size() < unfiltered.size());
    int expected = 0;
    for (const EconomicoSmartSuggestion &s : unfiltered) {
        const QString c = QStringLiteral("%1 %2 %3")
                              .arg(economicoFrecuenciaCatalogoName(s.frecuencia()), economicoAmbitoCatalogoName(s.ambito()),
                                   s.esGasto() ? QStringLiteral("gasto") : QStringLiteral("ingreso"));
        expected += c == context ? 1 : 0;
    }
    // The expected number is counted from the unfiltered result, so the filters must neither lose
    // a matching row nor add one. The loop below then checks the context of each remaining
    // suggestion.
    QCOMPARE(got.size(), expected);
    for (const EconomicoSmartSuggestion &s : got) {
        QCOMPARE(s.ambito(), static_cast<Amb>(ambito));
        QCOMPARE(s.frecuencia() == Frec::eventual, eventual == 1);
        QCOMPARE(s.esGasto(), esGasto == 1);
    }
}

void TestEconomicoLogic::limitCutsTheRankedList()
{
    const QList<EconomicoSmartSuggestion> all = EconomicoLogic::suggestionsForQuery(QStringLiteral("de"), 200);
    // With eight matches or fewer the comparison below would say nothing about cutting, so the
    // query must bring more.
    QVERIFY(all.size() > 8);
    const QList<EconomicoSmartSuggestion> eight = EconomicoLogic::suggestionsForQuery(QStringLiteral("de"), 8);
    QCOMPARE(eight.size(), 8);
    // The short list must equal the start of the long one, which shows that the cut comes after
    // ranking. Stopping at the first eight rows that match could give other suggestions.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(describe(eight.at(i)), describe(all.at(i)));
    QVERIFY(EconomicoLogic::suggestionsForQuery(QStringLiteral("de"), 0).isEmpty());
}

void TestEconomicoLogic::ties_data()
{
    // Rows that all score the same for "clave"; the expected order is by
    // ámbito index, then folded genérica, then folded específica by code unit,
    // then the rows' own order.
    QTest::addColumn<QStringList>("order");
    // A row is written as context|genérica|específica. The context starts with O or A for the
    // ámbito and may add E or R for the frequency.
    QTest::addColumn<QStringList>("expected");
    // Zeta comes first although Alfa precedes it in the alphabet, because the ámbito is compared
    // before any name.
    QTest::newRow("administrativo after operativo")
        << QStringList{"A|Alfa|Uno", "O|Zeta|Uno"} << QStringList{"Zeta/Uno", "Alfa/Uno"};
    // For sorting, names are lower-cased but keep their accents, unlike in foldForSearch. So
    // "Zeta" comes before "zona", while "Área" goes last because "á" has a higher code unit than
    // "z".
    QTest::newRow("case folded, accents by code unit")
        << QStringList{"O|Área|Uno", "O|zona|Uno", "O|Zeta|Uno", "O|alfa|Uno"}
        << QStringList{"alfa/Uno", "Zeta/Uno", "zona/Uno", "Área/Uno"};
    QTest::newRow("específica breaks a genérica tie")
        << QStringList{"O|Alfa|Zeta", "O|Alfa|beta"} << QStringList{"Alfa/beta", "Alfa/Zeta"};
    QTest::newRow("equal keys keep the rows' order (recurrent first)")
        << QStringList{"OR|Alfa|Uno", "OE|Alfa|Uno"} << QStringList{"Alfa/Uno/recurrente", "Alfa/Uno/eventual"};
    QTest::newRow("equal keys keep the rows' order (eventual first)")
        << QStringList{"OE|Alfa|Uno", "OR|Alfa|Uno"} << QStringList{"Alfa/Uno/eventual", "Alfa/Uno/recurrente"};
}

void TestEconomicoLogic::ties()
{
    QFETCH(QStringList, order);
    QFETCH(QStringList, expected);
    QList<EconomicoCatalogoEntry> rows;
    bool withFrecuencia = false;
    for (const QString &line : order) {
        const QStringList p = line.split(QLatin1Char('|'));
        const Amb a = p.at(0).startsWith(QLatin1Char('A')) ? Amb::administrativo : Amb::operativo;
        // A context of one letter ends in neither E nor R and therefore gives a recurrent row.
        const Frec f = p.at(0).endsWith(QLatin1Char('E')) ? Frec::eventual : Frec::recurrente;
        // When the context has a second letter, the frequency is added to the result text, since
        // rows with equal names could not be told apart without it.
        withFrecuencia = withFrecuencia || p.at(0).size() > 1;
        rows.append(row(f, a, p.at(1), p.at(2)));
    }
    QStringList got;
    for (const EconomicoSmartSuggestion &s : EconomicoLogic::suggestionsAmong(rows, QStringLiteral("clave"), 10)) {
        // The score must be 70 for each row. If the scores differed, the order would come from
        // them and the table would no longer test the tie rules.
        QCOMPARE(s.score(), 12 + 3 + 55);
        QString d = s.generica() + QLatin1Char('/') + s.especifica();
        if (withFrecuencia)
            d += QLatin1Char('/') + economicoFrecuenciaCatalogoName(s.frecuencia());
        got.append(d);
    }
    QCOMPARE(got, expected);
}

void TestEconomicoLogic::duplicateKeyTakenOnce()
{
    // Same pair after trimming, blank collapsing and lower-casing, same context.
    const QList<EconomicoCatalogoEntry> rows{
        row(Frec::eventual, Amb::operativo, QStringLiteral("Peajes"), QStringLiteral("Peaje  de ruta")),
        row(Frec::eventual, Amb::operativo, QStringLiteral(" peajes "), QStringLiteral("peaje de ruta")),
        row(Frec::recurrente, Amb::operativo, QStringLiteral("Peajes"), QStringLiteral("Peaje de ruta")),
    };
    // The first two rows count as one once blanks and case are levelled, and the third differs in
    // frequency and stays, so two suggestions remain.
    const QList<EconomicoSmartSuggestion> got = EconomicoLogic::suggestionsAmong(rows, QStringLiteral("clave"), 10);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).generica(), QStringLiteral("Peajes"));
    // The earlier row wins with its own spelling, double blank included: the levelled text serves
    // for comparison and is not what gets shown.
    QCOMPARE(got.at(0).especifica(), QStringLiteral("Peaje  de ruta"));
    QCOMPARE(got.at(1).frecuencia(), Frec::recurrente);
    // The skipped duplicate does not count towards the limit.
    QCOMPARE(EconomicoLogic::suggestionsAmong(rows, QStringLiteral("clave"), 2).size(), 2);
}

void TestEconomicoLogic::equalKeysKeepRowOrderInALongList()
{
    // Long enough that a sort which is not stable reorders equal rows.
    QList<EconomicoCatalogoEntry> rows;
    // The four rows share names and ámbito but differ in frequency or kind, so they tie in the
    // sort without being dropped as duplicates.
    const QList<QPair<Frec, bool>> equal{{Frec::recurrente, true}, {Frec::eventual, true}, {Frec::recurrente, false},
                                         {Frec::eventual, false}};
    int next = 0;
    for (int i = 0; i < 64; ++i) {
        // True for i = 5, 21, 37 and 53, which is four times, matching the four entries of the
        // list above. Changing the row count or the step could make next run past its end.
        if (i % 16 == 5) {
            EconomicoCatalogoEntry r = row(equal.at(next).first, Amb::operativo, QStringLiteral("G"), QStringLiteral("Igual"));
            r.esGasto = equal.at(next).second;
            // The number records the original place of the row and comes back as the label, which
            // makes the order after sorting visible.
            r.keywords = {QStringLiteral("clave %1").arg(next)};
            rows.append(r);
            ++next;
        } else {
            // The other rows run from E63 down to E00, the reverse of the order they must be
            // sorted into, so the sort has real work to do. Padding to two digits keeps the text
            // order equal to the number order.
            rows.append(row(Frec::recurrente, Amb::operativo, QStringLiteral("G"), QStringLiteral("E%1").arg(63 - i, 2, 10, QLatin1Char('0'))));
        }
    }
    QStringList order;
    // The limit of 100 is above the 64 rows, so none of the four can be missing because the list
    // was cut.
    for (const EconomicoSmartSuggestion &s : EconomicoLogic::suggestionsAmong(rows, QStringLiteral("clave"), 100)) {
        if (s.especifica() == QStringLiteral("Igual"))
            order.append(s.label());
    }
    QCOMPARE(order, (QStringList{"clave 0", "clave 1", "clave 2", "clave 3"}));
}

void TestEconomicoLogic::allowedGenericas_data()
{
    QTest::addColumn<int>("ambito");
    QTest::addColumn<bool>("eventual");
    QTest::addColumn<bool>("esGasto");
    QTest::addColumn<QString>("grupo");
    QTest::addColumn<QStringList>("expected");
    const int op = int(Amb::operativo);
    const int ad = int(Amb::administrativo);
    // The group name does not affect the result as long as it is not blank: the rows use
    // "Cualquiera" and "x" freely, while the last two show that a blank group gives an empty list.
    // Names come back sorted and without repeats.
    QTest::newRow("rec op gasto") << op << false << true << QStringLiteral("Cualquiera")
                                  << QStringList{"Combustibles", "Gastos generales", "Mantenimiento preventivo",
                                                 "Peajes y concesiones", "Repuestos", "Servicios personales"};
    QTest::newRow("rec op ingreso") << op << false << false << QStringLiteral("x") << QStringList{"Ingresos por servicio"};
    QTest::newRow("rec ad gasto") << ad << false << true << QStringLiteral("x")
                                  << QStringList{"Gastos generales", "Gastos laborales", "Servicios generales"};
    QTest::newRow("rec ad ingreso") << ad << false << false << QStringLiteral("x") << QStringList{"Ingresos financieros"};
    QTest::newRow("ev op gasto") << op << true << true << QStringLiteral("x")
                                 << QStringList{"Gastos generales", "Peajes y concesiones", "Reparaciones", "Repuestos",
                                                "Servicios personales"};
    QTest::newRow("ev op ingreso") << op << true << false << QStringLiteral("x") << QStringList{"Ingresos operativos"};
    QTest::newRow("ev ad gasto") << ad << true << true << QStringLiteral("x")
                                 << QStringList{"Gastos generales", "Servicios generales"};
    // Empty because the catalogue has no row in this context, as catalogueShape makes sure, and
    // not because the arguments are refused.
    QTest::newRow("ev ad ingreso") << ad << true << false << QStringLiteral("x") << QStringList{};
    QTest::newRow("empty group") << op << false << true << QString() << QStringList{};
    QTest::newRow("blank group") << ad << true << true << QStringLiteral("  \t") << QStringList{};
}

void TestEconomicoLogic::allowedGenericas()
{
    QFETCH(int, ambito);
    QFETCH(bool, eventual);
    QFETCH(bool, esGasto);
    QFETCH(QString, grupo);
    QFETCH(QStringList, expected);
    // The last two arguments are both bool, eventual first and expense second. Swapping them would
    // compile without complaint and ask for another context.
    QCOMPARE(EconomicoLogic::allowedGenericas(static_cast<Amb>(ambito), grupo, eventual, esGasto), expected);
}

void TestEconomicoLogic::especificasForGenerica_data()
{
    QTest::addColumn<int>("ambito");
    QTest::addColumn<bool>("eventual");
    QTest::addColumn<QString>("generica");
    QTest::addColumn<QString>("grupo");
    QTest::addColumn<QStringList>("expected");
    const int op = int(Amb::operativo);
    QTest::newRow("repuestos recurrent") << op << false << QStringLiteral("repuestos") << QStringLiteral("G")
                                         << QStringList{"Sistema eléctrico"};
    // The genérica is compared without regard to case or outer blanks, so this must give the same
    // list as the row above.
    QTest::newRow("REPUESTOS with blanks") << op << false << QStringLiteral("  REPUESTOS ") << QStringLiteral("G")
                                           << QStringList{"Sistema eléctrico"};
    // The double blank inside the name is levelled too, and the específicas come back sorted by
    // name.
    QTest::newRow("eventual peajes, sorted") << op << true << QStringLiteral("Peajes  y concesiones")
                                             << QStringLiteral("G")
                                             << QStringList{"Balanza y pesaje", "Cuota comunal", "Derecho de paso", "Peaje"};
    // Reparaciones exists for eventual operational expenses, but this row asks for recurrent ones,
    // so the genérica is known and still has nothing to offer here.
    QTest::newRow("another context's genérica") << op << false << QStringLiteral("Reparaciones") << QStringLiteral("G")
                                                << QStringList{};
    QTest::newRow("empty genérica") << op << false << QStringLiteral("  ") << QStringLiteral("G") << QStringList{};
    QTest::newRow("empty group") << op << false << QStringLiteral("Repuestos") << QStringLiteral(" ") << QStringList{};
}

void TestEconomicoLogic::especificasForGenerica()
{
    QFETCH(int, ambito);
    QFETCH(bool, eventual);
    QFETCH(QString, generica);
    QFETCH(QString, grupo);
    QFETCH(QStringList, expected);
    // The final true fixes the kind to expense, so no row of this table reaches the income part of
    // the catalogue.
    QCOMPARE(EconomicoLogic::especificasForGenerica(static_cast<Amb>(ambito), generica, grupo, eventual, true), expected);
}

void TestEconomicoLogic::isMaintenanceGenerica_data()
{
    QTest::addColumn<QString>("generica");
    QTest::addColumn<bool>("expected");
    QTest::newRow("REPUESTOS in blanks") << QStringLiteral("  REPUESTOS  ") << true;
    QTest::newRow("reparaciones") << QStringLiteral("reparaciones") << true;
    // Only case and outer blanks are forgiven. The singular forms, here and in the next row, must
    // not count as maintenance, so a test for a common beginning would be wrong.
    QTest::newRow("Reparación") << QStringLiteral("Reparación") << false;
    QTest::newRow("Repuesto") << QStringLiteral("Repuesto") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestEconomicoLogic::isMaintenanceGenerica()
{
    QFETCH(QString, generica);
    QFETCH(bool, expected);
    QCOMPARE(EconomicoLogic::isMaintenanceGenerica(generica), expected);
}

void TestEconomicoLogic::gruposPorDefecto_data()
{
    QTest::addColumn<int>("ambito");
    QTest::addColumn<bool>("eventual");
    QTest::addColumn<bool>("esGasto");
    QTest::addColumn<QStringList>("expected");
    const int op = int(Amb::operativo);
    const int ad = int(Amb::administrativo);
    // For eventual entries the default is "Gastos Eventual" or "Ingresos Eventual" depending on
    // the kind. One ámbito is tried for each of the two.
    QTest::newRow("eventual gasto") << ad << true << true << QStringList{"Gastos Eventual"};
    QTest::newRow("eventual ingreso") << op << true << false << QStringList{"Ingresos Eventual"};
    // Recurrent operational expenses have no default group, so a caller must be ready for an empty
    // list.
    QTest::newRow("op gasto") << op << false << true << QStringList{};
    QTest::newRow("op ingreso") << op << false << false << QStringList{"Ingresos por viaje"};
    // The text is compared exactly, so "Publicos" without its accent is part of what is expected;
    // correcting the spelling on one side alone would break the match.
    QTest::newRow("ad gasto, no accent") << ad << false << true << QStringList{"Servicios Publicos"};
    QTest::newRow("ad ingreso") << ad << false << false << QStringList{"Ingresos administrativos"};
}

void TestEconomicoLogic::gruposPorDefecto()
{
    QFETCH(int, ambito);
    QFETCH(bool, eventual);
    QFETCH(bool, esGasto);
    QFETCH(QStringList, expected);
    QCOMPARE(EconomicoLogic::gruposPorDefectoParaContexto(static_cast<Amb>(ambito), eventual, esGasto), expected);
}

void TestEconomicoLogic::mergeUniqueSorted_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("expected");
    // "Viajes" and "viajes" count as the same name, and the spelling that comes first is kept. The
    // entry made of blanks is dropped.
    QTest::newRow("first list's spelling wins")
        << QStringList{"Viajes", "  "} << QStringList{"viajes", "Alquiler"} << QStringList{"Alquiler", "Viajes"};
    // Names are trimmed before being sorted and returned. Plain code-unit order puts "Bote" before
    // "zona" and leaves "Área" last, where a Spanish dictionary would place it first.
    QTest::newRow("trimmed, code-unit order")
        << QStringList{" Área "} << QStringList{"zona", "", "Bote"} << QStringList{"Bote", "zona", "Área"};
    // An entry holding just a tab counts as blank, so merging it with an empty list gives an empty
    // list.
    QTest::newRow("both empty") << QStringList{} << QStringList{"\t"} << QStringList{};
}

void TestEconomicoLogic::mergeUniqueSorted()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, expected);
    QCOMPARE(EconomicoLogic::mergeUniqueSorted(first, second), expected);
}

KORVAN_TEST_MAIN(TestEconomicoLogic)

} // namespace tst_economico_logic

#include "tst_economico_logic.moc"
