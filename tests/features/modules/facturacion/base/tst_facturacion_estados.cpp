/*
 * Table-driven checks of the helpers behind invoice listings: the SUNAT state vocabulary,
 * observation summaries, month ranges, document filters and the pagination block. Qt calls each
 * _data slot before the slot of the same name, then runs that slot once per row; QFETCH reads the
 * columns back by name, so names and types must agree on both sides. Slots without a table run
 * once and build their own input. The class has no fields, so no slot depends on what another left
 * behind. JSON input passes through objetoDe, which lets the literals use single quotes.
 */
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_facturacion_estados {

namespace {

// Each single quote turns into a double one, so {'total': 130} is parsed as {"total": 130}, and a
// value cannot hold an apostrophe. Text that does not parse gives an empty object without a
// message, the same input as the defaults case in paginacion, so the literals must be valid JSON.
QJsonObject objetoDe(const char *jsonConComillasSimples)
{
    return QJsonDocument::fromJson(QByteArray(jsonConComillasSimples).replace('\'', '"')).object();
}

using Query = std::vector<std::pair<QString, QString>>;

} // namespace

} // namespace tst_facturacion_estados

// Q_DECLARE_METATYPE specialises a Qt template and has to stand at global scope, which is why the
// namespace closes above and opens again below. The Query alias is needed as well: written out,
// the comma in its pair type would split the macro's arguments.
Q_DECLARE_METATYPE(DocumentoFiltros)
Q_DECLARE_METATYPE(tst_facturacion_estados::Query)

namespace tst_facturacion_estados {

class TstFacturacionEstados : public QObject
{
    Q_OBJECT
private slots:
    void vocabulario_data();
    void vocabulario();
    void resumenObservacion_data();
    void resumenObservacion();
    void observacionDeDocumento_data();
    void observacionDeDocumento();
    void rangoDeMes_data();
    void rangoDeMes();
    void rangoDeVariosMeses();
    void fechaEnMeses_data();
    void fechaEnMeses();
    void queryDeFiltros_data();
    void queryDeFiltros();
    void copyWithYFiltrosActivos();
    void paginacion();
    void paginacionConValoresQueNoSonNumeros_data();
    void paginacionConValoresQueNoSonNumeros();
};

// Each spelling is checked against five functions at once. Phase 0 is a draft or unsent document,
// 1 is in process and 2 is final. Phase 1 is wider than "in transit": empty and unknown texts have
// it too while enTransito is false, so one cannot stand in for the other.
void TstFacturacionEstados::vocabulario_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("clave");
    QTest::addColumn<bool>("enTransito");
    QTest::addColumn<bool>("final");
    QTest::addColumn<int>("fase");
    QTest::newRow("EN_PROCESO") << "EN_PROCESO" << "en proceso" << "pendiente" << true << false << 1;
    QTest::newRow("Borrador with blanks") << "  Borrador " << "borrador" << "no_enviado" << false << false << 0;
    QTest::newRow("NO-ENVIADO") << "NO-ENVIADO" << "no enviado" << "no_enviado" << false << false << 0;
    QTest::newRow("sin estado") << "Sin  Estado" << "sin estado" << "no_enviado" << false << false << 0;
    // An empty state shares the key no_enviado with the drafts but has phase 1, not their 0.
    QTest::newRow("empty") << "" << "" << "no_enviado" << false << false << 1;
    QTest::newRow("Observado") << "Observado" << "observado" << "observado" << true << false << 1;
    QTest::newRow("ENVIADO") << "ENVIADO" << "enviado" << "pendiente" << true << false << 1;
    QTest::newRow("ACEPTADO") << "ACEPTADO" << "aceptado" << "aceptado" << false << true << 2;
    QTest::newRow("rechazado") << "rechazado" << "rechazado" << "rechazado" << false << true << 2;
    QTest::newRow("ANULADO") << "ANULADO" << "anulado" << "anulado" << false << true << 2;
    QTest::newRow("baja") << "Baja" << "baja" << "baja" << false << true << 2;
    // The whole text has to match a known state. One that merely begins with "aceptado" is
    // unknown: it is not final, and its key is its own normalised text with underscores for
    // blanks.
    QTest::newRow("unknown with blanks")
        << "Aceptado con observaciones" << "aceptado con observaciones" << "aceptado_con_observaciones" << false << false << 1;
    // A run of mixed separators shrinks to one blank: the two underscores become one, and so do
    // the tab and hyphen before x.
    QTest::newRow("mixed separators") << "en__proceso\t-x" << "en proceso x" << "en_proceso_x" << false << false << 1;
    // No second trim: the separators inside keep their blank.
    QTest::newRow("hyphen edge") << " -pendiente" << " pendiente" << "_pendiente" << false << false << 1;
}

// Every function receives the raw text, not the result of normalizarEstadoSunat, so each must cope
// by itself with case, outer blanks and separators.
void TstFacturacionEstados::vocabulario()
{
    QFETCH(QString, estado);
    QFETCH(QString, normal);
    QFETCH(QString, clave);
    QFETCH(bool, enTransito);
    QFETCH(bool, final);
    QFETCH(int, fase);
    QCOMPARE(normalizarEstadoSunat(estado), normal);
    QCOMPARE(claveEstadoSunat(estado), clave);
    QCOMPARE(estadoSunatEsEnTransito(estado), enTransito);
    QCOMPARE(estadoSunatEsFinal(estado), final);
    QCOMPARE(faseProcesoSunat(estado), fase);
}

// A summary has up to two parts joined by " · ": the four-digit code, and either a fixed phrase or
// the text itself, shortened if long. Wording about instalments above the amount gives "cuotas ≠
// total" even without a code.
void TstFacturacionEstados::resumenObservacion_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("resumen");
    QTest::newRow("3265 pending net amount")
        << "Error 3265: el monto neto pendiente de pago no coincide" << "SUNAT 3265 · rechazo: cuotas ≠ total";
    // Same phrase as with 3265 but without "rechazo:", which appears here just in the rows that
    // carry 3265.
    QTest::newRow("4287 above the amount") << "Obs 4287 - cuota mayor al importe" << "SUNAT 4287 · cuotas ≠ total";
    QTest::newRow("no code") << "La cuota es mayor al importe" << "cuotas ≠ total";
    QTest::newRow("code alone marks the instalments") << "Código 3265" << "SUNAT 3265 · rechazo: cuotas ≠ total";
    // With a code present, the words "aceptado con observaciones" add nothing after it. The next
    // row has no code, and there the mention of an observation yields the fixed phrase.
    QTest::newRow("accepted with observations, code alone")
        << "El comprobante ha sido aceptado con observaciones 4252" << "SUNAT 4252";
    QTest::newRow("observation without code") << "Tiene  una\nobservación" << "con observación";
    // Runs of blanks shrink first, then the text is cut after 34 characters and an ellipsis is
    // added: "El documento electronico fue proce" is exactly 34 long.
    QTest::newRow("long text cut") << "El    documento electronico fue procesado correctamente por el sistema"
                                   << "El documento electronico fue proce…";
    // Here the 34th character is the blank after SUNAT. It is removed before the ellipsis, leaving
    // 33 characters and "…".
    QTest::newRow("trailing blank before the cut") << "Comprobante recibido por la SUNAT y en espera del CDR"
                                                   << "Comprobante recibido por la SUNAT…";
    // The limit of 34 applies to the text alone, not to the "SUNAT 2800 · " in front. The code
    // also stays inside the quoted text.
    QTest::newRow("long text with code") << "2800 El documento electronico fue procesado correctamente hoy"
                                         << "SUNAT 2800 · 2800 El documento electronico fue…";
    // 12345 must not be read as code 1234 with a digit left over.
    QTest::newRow("five digits are no code") << "Ticket 12345" << "Ticket 12345";
    QTest::newRow("short text kept") << "  Todo bien  " << "Todo bien";
    QTest::newRow("blank stays blank") << "   " << "";
}

void TstFacturacionEstados::resumenObservacion()
{
    QFETCH(QString, texto);
    QFETCH(QString, resumen);
    QCOMPARE(resumenObservacionSunat(texto), resumen);
}

// An unset texto means there is nothing to show. The flag does not follow from the text: "OK" is
// shown yet is no observation, so a caller needs both functions.
void TstFacturacionEstados::observacionDeDocumento_data()
{
    QTest::addColumn<std::optional<QString>>("descripcion");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<std::optional<QString>>("texto");
    QTest::addColumn<bool>("tieneObservacion");
    const std::optional<QString> nada;
    // With an empty description the state alone supplies both the text and the flag, whatever its
    // case.
    QTest::newRow("observed state, no description") << std::optional<QString>("") << "OBSERVADO"
                                                    << std::optional<QString>("Con observación") << true;
    QTest::newRow("accepted, no description") << nada << "aceptado" << nada << false;
    // This wording has its own short form, "aceptado con obs.", instead of the "con observación"
    // given to other texts that mention one.
    QTest::newRow("description summarised") << std::optional<QString>("  aceptado con observaciones ") << "aceptado"
                                             << std::optional<QString>("aceptado con obs.") << true;
    // A rejection outranks the observation: the text still says "con observación", but the flag is
    // false.
    QTest::newRow("observed and rejected") << std::optional<QString>("Rechazado por observación grave") << "rechazado"
                                           << std::optional<QString>("con observación") << false;
    // Code 3265 turns the summary into a rejection, so the flag is false although the state is
    // aceptado and the text says "observación".
    QTest::newRow("observation with 3265") << std::optional<QString>("observación 3265") << "aceptado"
                                           << std::optional<QString>("SUNAT 3265 · rechazo: cuotas ≠ total") << false;
    QTest::newRow("plain description") << std::optional<QString>("OK") << "aceptado" << std::optional<QString>("OK") << false;
}

void TstFacturacionEstados::observacionDeDocumento()
{
    QFETCH(std::optional<QString>, descripcion);
    QFETCH(QString, estado);
    QFETCH(std::optional<QString>, texto);
    QFETCH(bool, tieneObservacion);
    QCOMPARE(textoObservacionSunatDocumento(descripcion, estado), texto);
    QCOMPARE(documentoTieneObservacionSunat(descripcion, estado), tieneObservacion);
}

// An empty desde marks a month that must be refused. For the others the last day follows the
// calendar, 29 for 2024-02 and 28 for 2023-02, and a one-digit month is padded, so 2024-4 starts
// on 2024-04-01.
void TstFacturacionEstados::rangoDeMes_data()
{
    QTest::addColumn<QString>("mes");
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    QTest::newRow("leap February") << "2024-02" << "2024-02-01" << "2024-02-29";
    QTest::newRow("February") << "2023-02" << "2023-02-01" << "2023-02-28";
    QTest::newRow("one-digit month") << "2024-4" << "2024-04-01" << "2024-04-30";
    QTest::newRow("December") << "2024-12" << "2024-12-01" << "2024-12-31";
    QTest::newRow("month 13") << "2023-13" << "" << "";
    QTest::newRow("month 0") << "2023-00" << "" << "";
    QTest::newRow("a whole date") << "2024-02-01" << "" << "";
    QTest::newRow("letters") << "2024-ab" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TstFacturacionEstados::rangoDeMes()
{
    QFETCH(QString, mes);
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    const std::optional<RangoFechasMes> r = rangoFechasMesApi(mes);
    if (desde.isEmpty()) {
        QVERIFY(!r);
        return;
    }
    // QVERIFY leaves the slot on failure, so r is dereferenced below only when it holds a value.
    QVERIFY(r);
    QCOMPARE(r->desde, desde);
    QCOMPARE(r->hasta, hasta);
}

// The range runs from the first day of the earliest month to the last day of the latest, whatever
// order the set yields. For January and March it also spans February, which nobody chose;
// fechaEnMesesFiltro is the check that goes by the exact month.
void TstFacturacionEstados::rangoDeVariosMeses()
{
    QCOMPARE(rangoFechasDesdeMeses(QSet<QString>{QStringLiteral("2024-03"), QStringLiteral("2024-01")}),
             (RangoFechasMes{QStringLiteral("2024-01-01"), QStringLiteral("2024-03-31")}));
    QVERIFY(!rangoFechasDesdeMeses(std::nullopt));
    QVERIFY(!rangoFechasDesdeMeses(QSet<QString>{}));
    // One invalid month voids the whole set; the result is not the range of March alone.
    QVERIFY(!rangoFechasDesdeMeses(QSet<QString>{QStringLiteral("2024-03"), QStringLiteral("2024-13")}));
}

// Dates come day first with slashes or in ISO order, the latter with or without a time. Text that
// is no date belongs to no month.
void TstFacturacionEstados::fechaEnMeses_data()
{
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<bool>("dentro");
    const QStringList febrero{QStringLiteral("2024-02")};
    const QStringList marzo{QStringLiteral("2024-03")};
    QTest::newRow("day first in February") << "05/02/2024" << febrero << true;
    QTest::newRow("date-time, other month") << "2024-02-05T10:00:00" << marzo << false;
    QTest::newRow("date-time, its month") << "2024-02-05T10:00:00" << febrero << true;
    // An empty set means no month filter, so it accepts the value without requiring a date.
    QTest::newRow("empty set takes anything") << "no es fecha" << QStringList() << true;
    // A day February lacks is no date: neither February nor March.
    QTest::newRow("31/02/2024 not in March") << "31/02/2024" << marzo << false;
    QTest::newRow("31/02/2024 not in February") << "31/02/2024" << febrero << false;
    // Both months are in the set, so the row fails if the day is rolled over to 1 March as well as
    // if only the month part is read.
    QTest::newRow("2024-02-30 is no date") << "2024-02-30" << (febrero + marzo) << false;
    QTest::newRow("ISO with blanks") << "  2024-03-01 " << marzo << true;
    QTest::newRow("two parts") << "05/2024" << febrero << false;
    QTest::newRow("letters") << "ab/cd/efgh" << febrero << false;
    QTest::newRow("blank") << "  " << febrero << false;
}

void TstFacturacionEstados::fechaEnMeses()
{
    QFETCH(QString, fecha);
    QFETCH(QStringList, meses);
    QFETCH(bool, dentro);
    // The table carries a list and the function takes a set, hence the conversion; the order of
    // the months has no effect.
    QCOMPARE(fechaEnMesesFiltro(fecha, QSet<QString>(meses.cbegin(), meses.cend())), dentro);
}

// Query is a vector of pairs, so QCOMPARE checks the order of the parameters as well as their
// values.
void TstFacturacionEstados::queryDeFiltros_data()
{
    QTest::addColumn<DocumentoFiltros>("filtros");
    QTest::addColumn<Query>("query");
    QTest::addColumn<bool>("tieneFiltro");
    // A fresh filter already has page 1 and 20 per page, yet the expected query is empty:
    // toQueryParams leaves paging out.
    DocumentoFiltros fresco;
    QTest::newRow("fresh") << fresco << Query{} << false;
    // Kind and customer count as active filters but add nothing to the query, so the two results
    // have to be checked separately.
    DocumentoFiltros soloCliente;
    soloCliente.tipoDocumento = FactDocumentType::factura;
    soloCliente.clienteNumDoc = QStringLiteral("20123456789");
    QTest::newRow("type and customer stay on the client") << soloCliente << Query{} << true;
    // The fields are set in another order than the expected one, to show that toQueryParams fixes
    // the order itself.
    DocumentoFiltros todos;
    todos.search = QStringLiteral("F001");
    todos.fechaHasta = QStringLiteral("2024-02-29");
    todos.fechaDesde = QStringLiteral("2024-02-01");
    todos.sunatStatus = QStringLiteral("aceptado");
    QTest::newRow("in the service's order") << todos
                                            << Query{{"sunat_status", "aceptado"},
                                                     {"fecha_desde", "2024-02-01"},
                                                     {"fecha_hasta", "2024-02-29"},
                                                     {"search", "F001"}}
                                            << true;
    // An optional holding an empty string differs from an unset one. For sunatStatus that
    // difference reaches the query as a pair with an empty value; for search it does not.
    DocumentoFiltros vacios;
    vacios.sunatStatus = QString();
    vacios.search = QString();
    vacios.clienteNumDoc = QString();
    QTest::newRow("an empty state is sent, an empty search not") << vacios << Query{{"sunat_status", ""}} << true;
}

void TstFacturacionEstados::queryDeFiltros()
{
    QFETCH(DocumentoFiltros, filtros);
    QFETCH(Query, query);
    QFETCH(bool, tieneFiltro);
    QCOMPARE(filtros.toQueryParams(), query);
    QCOMPARE(filtros.tieneAlgunFiltro(), tieneFiltro);
}

// copyWith keeps every field the changes leave unset. An unset field therefore cannot mean "remove
// this value", and removal needs the separate clear flags.
void TstFacturacionEstados::copyWithYFiltrosActivos()
{
    DocumentoFiltros f;
    QCOMPARE(f.porPagina, 20);
    QCOMPARE(f.pagina, 1);
    DocumentoFiltros::Cambios c;
    c.sunatStatus = QStringLiteral("pendiente");
    c.fechaDesde = QStringLiteral("2024-01-01");
    c.fechaHasta = QStringLiteral("2024-01-31");
    c.pagina = 3;
    const DocumentoFiltros g = f.copyWith(c);
    QCOMPARE(g.sunatStatus, std::optional<QString>(QStringLiteral("pendiente")));
    QCOMPARE(g.pagina, 3);
    QCOMPARE(g.porPagina, 20);

    // A clear flag wins over a value given with it; dates clear together.
    DocumentoFiltros::Cambios limpiar;
    limpiar.sunatStatus = QStringLiteral("aceptado");
    limpiar.clearSunatStatus = true;
    limpiar.clearFechas = true;
    const DocumentoFiltros h = g.copyWith(limpiar);
    QVERIFY(!h.sunatStatus);
    QVERIFY(!h.fechaDesde);
    QVERIFY(!h.fechaHasta);
    // Clearing the filters does not go back to page 1: the 3 set earlier stays, and a page number
    // alone is not an active filter.
    QCOMPARE(h.pagina, 3);
    QVERIFY(!h.tieneAlgunFiltro());
}

void TstFacturacionEstados::paginacion()
{
    QCOMPARE(PaginacionMeta::fromJson(QJsonObject()), (PaginacionMeta{1, 1, 0}));
    QCOMPARE(PaginacionMeta::fromJson(objetoDe("{'pagina_actual': 2, 'ultima_pagina': 7.9, 'total': 130}")),
             (PaginacionMeta{2, 7, 130}));
}

// Only a missing key gets a default. A key that is present with another type throws, and that
// includes null and a number written as text.
void TstFacturacionEstados::paginacionConValoresQueNoSonNumeros_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("number as text") << QByteArray("{'total': '130'}");
    QTest::newRow("null") << QByteArray("{'pagina_actual': null}");
    QTest::newRow("object") << QByteArray("{'ultima_pagina': {}}");
}

void TstFacturacionEstados::paginacionConValoresQueNoSonNumeros()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(AppException, PaginacionMeta::fromJson(objetoDe(json.constData())));
}

KORVAN_TEST_MAIN(TstFacturacionEstados)

} // namespace tst_facturacion_estados

#include "tst_facturacion_estados.moc"
