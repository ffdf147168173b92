/*
 * Checks the functions behind the invoicing views against fixed inputs: the emission context read
 * from a JSON answer, the payment and withholding texts, the empty-list notices, the filters, the
 * view figures and the row keys. Most checks take their inputs from a table of rows in a _data
 * slot, which Qt Test runs before the slot of the same name, once per row. The list checks share
 * one set of sample rows, built afresh for each run, so months set in one test do not reach
 * another. Filter results are reduced to ids before comparison, which makes both the content and
 * the order of the lists count.
 */
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "features/modules/facturacion/comprobantes/domain/emitidos_filas.h"
#include "features/modules/facturacion/comprobantes/domain/facturar_vistas.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_facturar_vistas {

namespace {

// Text that does not parse gives an empty object rather than an error, so a typing slip in a row's
// JSON would look the same as the "{}" case.
QJsonObject objeto(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The external detection stays unset unless a type is passed, so a service without one differs
// from a service whose detection has an empty type.
FacturacionPendiente pendiente(qint64 id, const QString &codigo, const QString &cliente, const QString &doc,
                               const QString &fecha, const QString &tipoExterno = QString())
{
    FacturacionPendiente p;
    p.idServicio = id;
    p.codigo = codigo;
    p.clienteNombre = cliente;
    p.clienteDocumento = doc;
    p.fechaGuiaRemision = fecha;
    if (!tipoExterno.isEmpty()) {
        RegistroExternoDeteccion d;
        d.tipoComprobante = tipoExterno;
        p.registroExterno = d;
    }
    return p;
}

// The service id is derived from the receipt id, so that the two are never equal: receipt 8
// belongs to service 108, which the "expediente" search row relies on.
FacturacionEmitido registrado(qint64 id, const QString &numero, const QString &cliente, const QString &doc,
                              const QString &fecha, const QString &tipo)
{
    FacturacionEmitido e;
    e.idComprobante = id;
    e.idServicio = id + 100;
    e.numeroCompleto = numero;
    e.terceroNombreSnapshot = cliente;
    e.terceroDocSnapshot = doc;
    e.fechaEmision = fecha;
    e.tipoDoc = tipo;
    return e;
}

// Keeps the order of the list, so a filter that returned the right rows in another order would
// fail the comparison.
QList<qint64> ids(const QList<FacturacionPendiente> &filas)
{
    QList<qint64> out;
    for (const FacturacionPendiente &p : filas)
        out << p.idServicio;
    return out;
}

// A receipt without an id shows up as 0, a value that no expected list contains.
QList<qint64> ids(const QList<FacturacionEmitido> &filas)
{
    QList<qint64> out;
    for (const FacturacionEmitido &e : filas)
        out << e.idComprobante.value_or(0);
    return out;
}

// Pending services use ids 1 to 3 and registered receipts 7 to 9, so a row from the wrong list is
// noticed at once. Services 1 and 3 share a client document but spell the name in different case,
// and fall in different months. Receipt 9 has an unreadable date and the type "99" to cover data
// that fits no month and no type. Changing a row here moves the expected ids and counts in several
// tests below.
FacturarBandejas bandejas()
{
    FacturarBandejas b;
    b.setPendientes({pendiente(1, QStringLiteral("SRV-1"), QStringLiteral("MINERA ANDES"), QStringLiteral("20100000001"),
                               QStringLiteral("2026-01-15")),
                     pendiente(2, QStringLiteral("SRV-2"), QStringLiteral("Agro Norte"), QStringLiteral("10456789012"),
                               QStringLiteral("2026-02-03"), QStringLiteral("03")),
                     pendiente(3, QStringLiteral("ABC-3"), QStringLiteral("Minera Andes"), QStringLiteral("20100000001"),
                               QStringLiteral("2026-02-20"))});
    b.setRegistrados({registrado(7, QStringLiteral("F001-00000045"), QStringLiteral("Minera Andes"),
                                 QStringLiteral("20100000001"), QStringLiteral("2026-01-10"), QStringLiteral("01")),
                      registrado(8, QStringLiteral("B001-00000009"), QStringLiteral("Agro Norte"),
                                 QStringLiteral("10456789012"), QStringLiteral("2026-02-11"), QStringLiteral("03")),
                      registrado(9, QStringLiteral("F001-00000046"), QStringLiteral("Agro Norte"),
                                 QStringLiteral("10456789012"), QStringLiteral("fecha rota"), QStringLiteral("99"))});
    return b;
}

// A type column: -1 for none.
std::optional<FactDocumentType> tipoDe(int valor)
{
    // The tables store the type as a plain int, and a negative one means that no type filter is
    // set. Other values are cast without a range check, so rows must pass a real enumerator.
    if (valor < 0)
        return std::nullopt;
    return FactDocumentType(FactDocumentType::Value(valor));
}

} // namespace

// Holds no fields, so the tests do not depend on the order they run in. As Q_OBJECT is used in a
// .cpp, the .moc include at the end of the file has to stay, or the class will not link.
class TstFacturarVistas : public QObject
{
    Q_OBJECT
private slots:
    void contextoEmision_data();
    void contextoEmision();
    void condicion_data();
    void condicion();
    void detraccion();
    void avisoSinPendientes_data();
    void avisoSinPendientes();
    void pendientesFiltrados_data();
    void pendientesFiltrados();
    void registradosFiltrados_data();
    void registradosFiltrados();
    void periodoSinMesesYConMeses();
    void kpiPorVista();
    void mensajesDeEmision();
    void huellaYClave();
};

// The rows fix the order of the checks: credentials first, then company, then branch. The flag
// rows carry valid ids and still expect the credentials message, and the company rows carry a
// valid branch. A blocked context gives out no ids at all: with company 3 and branch -1, the
// company is expected to be empty too.
void TstFacturarVistas::contextoEmision_data()
{
    QTest::addColumn<QString>("respuesta");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<std::optional<qint64>>("empresa");
    QTest::addColumn<std::optional<qint64>>("sucursal");
    // These texts are compared in full, so rewording a message in the domain code means changing
    // it here as well.
    const QString noLista = QStringLiteral("La facturación electrónica aún no está lista para operar. Revisá el estado "
                                           "en Mi Empresa › Facturación electrónica.");
    const QString sinEmpresa = QStringLiteral("Todavía no hay empresa fiscal vinculada a tu organización. Si acabás de "
                                              "dar de alta la cuenta, esperá unos minutos; si persiste, contactá soporte.");
    const QString sinSucursal = QStringLiteral("Falta una sucursal fiscal vinculada al emisor. En Mi Empresa › Fiscal › "
                                               "Sucursales registrá o actualizá una sucursal.");
    // A typed empty optional is needed because Qt Test checks each value against its column's
    // type, and a bare std::nullopt would not match.
    const std::optional<qint64> no;
    QTest::newRow("empty answer") << "{}" << noLista << no << no;
    // Only the JSON boolean true counts as having credentials; the text "true" and, in the next
    // row, the number 1 do not.
    QTest::newRow("flag as text") << "{\"tiene_credenciales\":\"true\",\"fiscora_company_id\":3,\"fiscora_branch_id\":4}"
                                  << noLista << no << no;
    QTest::newRow("flag as 1") << "{\"tiene_credenciales\":1,\"fiscora_company_id\":3,\"fiscora_branch_id\":4}" << noLista
                               << no << no;
    QTest::newRow("company 0") << "{\"tiene_credenciales\":true,\"fiscora_company_id\":0,\"fiscora_branch_id\":4}"
                               << sinEmpresa << no << no;
    QTest::newRow("company null") << "{\"tiene_credenciales\":true,\"fiscora_company_id\":null,\"fiscora_branch_id\":4}"
                                  << sinEmpresa << no << no;
    // Fractions are cut, not rounded: 0.7 becomes 0 and is treated as no company, where rounding
    // would give 1. The last row shows the same with 3.9, which gives 3.
    QTest::newRow("company 0.7 cut to 0") << "{\"tiene_credenciales\":true,\"fiscora_company_id\":0.7,\"fiscora_branch_id\":4}"
                                          << sinEmpresa << no << no;
    QTest::newRow("branch missing") << "{\"tiene_credenciales\":true,\"fiscora_company_id\":3}" << sinSucursal << no << no;
    QTest::newRow("branch -1") << "{\"tiene_credenciales\":true,\"fiscora_company_id\":3,\"fiscora_branch_id\":-1}"
                               << sinSucursal << no << no;
    // The extra member must not change the outcome, and an empty expected message stands for a
    // complete context.
    QTest::newRow("complete, ids cut") << "{\"tiene_credenciales\":true,\"fiscora_company_id\":3.9,\"fiscora_branch_id\":12,"
                                          "\"api_key\":\"secreto\"}"
                                       << QString() << std::optional<qint64>(3) << std::optional<qint64>(12);
}

void TstFacturarVistas::contextoEmision()
{
    QFETCH(QString, respuesta);
    QFETCH(QString, mensaje);
    QFETCH(std::optional<qint64>, empresa);
    QFETCH(std::optional<qint64>, sucursal);
    // The temporary from toUtf8 lives until the end of this statement, so the pointer stays valid
    // while objeto copies and parses it.
    const FacturarContextoEmision c = facturarContextoEmisionDe(objeto(respuesta.toUtf8().constData()));
    // An absent message is turned into an empty one, so a single text column covers both blocked
    // and complete rows.
    QCOMPARE(c.mensaje.value_or(QString()), mensaje);
    QCOMPARE(c.idEmpresa, empresa);
    QCOMPARE(c.idSucursal, sucursal);
    // Ties the two together: the context is complete exactly when the row expects no message.
    QCOMPARE(c.completo(), mensaje.isEmpty());
}

// The due date is added only when the form speaks of credit, in any case, and the date is not
// blank. Outer spaces are dropped but the form's own spelling is kept, and a blank form gives a
// dash even when there is a due date.
void TstFacturarVistas::condicion_data()
{
    QTest::addColumn<QString>("forma");
    QTest::addColumn<std::optional<QString>>("vence");
    QTest::addColumn<QString>("texto");
    QTest::newRow("credit with due date") << "Crédito" << std::optional<QString>("2026-03-05") << "Crédito · Vence {fecha}";
    QTest::newRow("lower-case credit") << " crédito 30 días " << std::optional<QString>("2026-03-05")
                                       << "crédito 30 días · Vence {fecha}";
    QTest::newRow("cash with due date") << "Contado" << std::optional<QString>("2026-03-05") << "Contado";
    QTest::newRow("credit, blank due date") << "Crédito" << std::optional<QString>("  ") << "Crédito";
    QTest::newRow("no payment form") << "  " << std::optional<QString>("2026-03-05") << "—";
}

void TstFacturarVistas::condicion()
{
    QFETCH(QString, forma);
    QFETCH(std::optional<QString>, vence);
    QFETCH(QString, texto);
    // The expected date goes through the application's own formatter, so the test does not fix a
    // date layout. It has to be the same day as in the rows; texts without the placeholder pass
    // through unchanged.
    texto.replace(QStringLiteral("{fecha}"), formatAppDateFromIsoString(QStringLiteral("2026-03-05")));
    QCOMPARE(emitidos_filas::condicionPago(forma, vence), texto);
}

void TstFacturarVistas::detraccion()
{
    // An amount of 0 with 4 % shows the percentage alone; an amount without one, the amount alone.
    QCOMPARE(emitidos_filas::detraccionPorcentajeTexto(Decimal::fromInteger(4)), QStringLiteral("4%"));
    // A default Decimal serves as the zero amount, which has to show as a dash and not as a zero
    // with its currency.
    QCOMPARE(emitidos_filas::detraccionMontoTexto(Decimal(), QStringLiteral("PEN")), QStringLiteral("—"));
    QCOMPARE(emitidos_filas::detraccionPorcentajeTexto(std::nullopt), QStringLiteral("—"));
    // Only the digits are looked for, which leaves the currency sign, spacing and decimals to the
    // formatter.
    QVERIFY(emitidos_filas::detraccionMontoTexto(Decimal::fromInteger(47), QStringLiteral("PEN")).contains(QStringLiteral("47")));
    // Halves round up.
    QCOMPARE(emitidos_filas::detraccionPorcentajeTexto(*Decimal::fromString(u"12.5")), QStringLiteral("13%"));
}

// The rows fix which reason wins when several apply: search text, then client, then months. The
// first row sets all three and expects the search message, with the text trimmed to "abc". Only
// the last two rows count as up to date, since there no filter explains the empty list.
void TstFacturarVistas::avisoSinPendientes_data()
{
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<std::optional<QString>>("cliente");
    QTest::addColumn<bool>("hayPendientes");
    QTest::addColumn<bool>("hayMeses");
    QTest::addColumn<bool>("algunoEnPeriodo");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<bool>("alDia");
    const std::optional<QString> ninguno;
    QTest::newRow("search") << " abc " << std::optional<QString>("20100000001") << true << true << false
                            << "No hay servicios que coincidan con «abc»." << false;
    QTest::newRow("client") << "" << std::optional<QString>("20100000001") << true << true << true
                            << "No hay servicios pendientes para el cliente seleccionado." << false;
    // Blank search and blank client both count as not set, so the notice falls through to the
    // months: services are pending, but none lies in the chosen period.
    QTest::newRow("blank client, outside the months") << "  " << std::optional<QString>(" ") << true << true << false
                                                      << "No hay servicios pendientes en el período seleccionado." << false;
    // With no months chosen, the flag for the period is not consulted, so its false value does not
    // produce the period message.
    QTest::newRow("all months") << "" << ninguno << true << false << false << "No hay servicios pendientes de facturar."
                                << true;
    // With nothing pending at all, the chosen months are not blamed for the empty list.
    QTest::newRow("nothing pending") << "" << ninguno << false << true << false
                                     << "No hay servicios pendientes de facturar." << true;
}

void TstFacturarVistas::avisoSinPendientes()
{
    QFETCH(QString, busqueda);
    QFETCH(std::optional<QString>, cliente);
    QFETCH(bool, hayPendientes);
    QFETCH(bool, hayMeses);
    QFETCH(bool, algunoEnPeriodo);
    QFETCH(QString, mensaje);
    QFETCH(bool, alDia);
    const FacturarAvisoSinPendientes a =
        facturarAvisoSinPendientes(busqueda, cliente, hayPendientes, hayMeses, algunoEnPeriodo);
    QCOMPARE(a.mensaje, mensaje);
    QCOMPARE(a.alDia, alDia);
}

// Each row sets one filter, except the code search in February, which shows that months and search
// are combined: "abc" and 2026-02 leave service 3 alone.
void TstFacturarVistas::pendientesFiltrados_data()
{
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<std::optional<QString>>("cliente");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<std::optional<QString>>("estado");
    QTest::addColumn<QList<qint64>>("esperados");
    const std::optional<QString> ninguno;
    const int sinTipo = -1;
    QTest::newRow("all") << QStringList() << "" << ninguno << sinTipo << ninguno << QList<qint64>{1, 2, 3};
    QTest::newRow("february") << QStringList{"2026-02"} << "" << ninguno << sinTipo << ninguno << QList<qint64>{2, 3};
    // Matches "MINERA ANDES" and "Minera Andes" alike. The trade name "MINANDES" also contains the
    // text, so this row does not tell which of the names was searched.
    QTest::newRow("search in any case") << QStringList() << "andes" << ninguno << sinTipo << ninguno
                                            << QList<qint64>{1, 3};
    QTest::newRow("search by code in february") << QStringList{"2026-02"} << "abc" << ninguno << sinTipo << ninguno
                                                << QList<qint64>{3};
    // The start of a document number is enough: "1045" is found in 10456789012 but not in
    // 20100000001.
    QTest::newRow("search by document") << QStringList() << "1045" << ninguno << sinTipo << ninguno << QList<qint64>{2};
    QTest::newRow("client trimmed") << QStringList() << "" << std::optional<QString>(" 20100000001 ") << sinTipo << ninguno
                                    << QList<qint64>{1, 3};
    // Service 2 is the one built with the external type "03"; the other two must not pass as
    // boletas.
    QTest::newRow("type boleta") << QStringList() << "" << ninguno
                                 << int(FactDocumentType::boleta) << ninguno
                                 << QList<qint64>{2};
    // A pending service counts as no_enviado, so this state keeps the whole list and any other,
    // such as aceptado in the next row, empties it.
    QTest::newRow("state no_enviado keeps all") << QStringList() << "" << ninguno << sinTipo
                                                << std::optional<QString>("no_enviado") << QList<qint64>{1, 2, 3};
    QTest::newRow("state aceptado keeps none") << QStringList() << "" << ninguno << sinTipo
                                               << std::optional<QString>("aceptado") << QList<qint64>{};
}

void TstFacturarVistas::pendientesFiltrados()
{
    QFETCH(QStringList, meses);
    QFETCH(QString, busqueda);
    QFETCH(std::optional<QString>, cliente);
    QFETCH(int, tipo);
    QFETCH(std::optional<QString>, estado);
    QFETCH(QList<qint64>, esperados);
    FacturarBandejas b = bandejas();
    // The months belong to the trays, while search, client, type and state are passed with each
    // call.
    b.setMeses(QSet<QString>(meses.cbegin(), meses.cend()));
    FacturarFiltros f;
    f.cliente = cliente;
    f.tipo = tipoDe(tipo);
    f.estadoSunat = estado;
    // Keyed by client document, so one entry renames services 1 and 3 however their names are
    // spelled. Service 2 has no entry and is skipped by the loop below.
    const QHash<QString, QString> nombres{{QStringLiteral("20100000001"), QStringLiteral("MINANDES")}};
    const QList<FacturacionPendiente> filas = b.pendientesFiltrados(busqueda, f, nombres);
    QCOMPARE(ids(filas), esperados);
    // The shown rows carry the register's trade name.
    for (const FacturacionPendiente &p : filas)
        if (p.clienteDocumento == QLatin1String("20100000001"))
            QCOMPARE(p.clienteDisplayTabla(), QStringLiteral("MINANDES"));
}

// There is no state column here, as the state is set to the same value for every row in the test
// itself.
void TstFacturarVistas::registradosFiltrados_data()
{
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<std::optional<QString>>("cliente");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QList<qint64>>("esperados");
    const std::optional<QString> ninguno;
    const int sinTipo = -1;
    QTest::newRow("all") << QStringList() << "" << ninguno << sinTipo << QList<qint64>{7, 8, 9};
    // A date that does not read is in no month.
    QTest::newRow("february") << QStringList{"2026-02"} << "" << ninguno << sinTipo << QList<qint64>{8};
    // The search ignores case and matches part of the number: "f001" finds F001-00000045 and
    // F001-00000046 but not B001-00000009.
    QTest::newRow("number") << QStringList() << "f001" << ninguno << sinTipo << QList<qint64>{7, 9};
    // The sample receipts are given no service code, so the match has to come from the service id:
    // 8 + 100 = 108, searched as "srv-108".
    QTest::newRow("expediente") << QStringList() << "srv-108" << ninguno << sinTipo << QList<qint64>{8};
    QTest::newRow("client") << QStringList() << "" << std::optional<QString>("10456789012") << sinTipo
                            << QList<qint64>{8, 9};
    // Receipt 9 has a number starting with F001 but the type "99", so it is left out: the type
    // field decides, not the series.
    QTest::newRow("factura") << QStringList() << "" << ninguno << int(FactDocumentType::factura)
                             << QList<qint64>{7};
}

void TstFacturarVistas::registradosFiltrados()
{
    QFETCH(QStringList, meses);
    QFETCH(QString, busqueda);
    QFETCH(std::optional<QString>, cliente);
    QFETCH(int, tipo);
    QFETCH(QList<qint64>, esperados);
    FacturarBandejas b = bandejas();
    b.setMeses(QSet<QString>(meses.cbegin(), meses.cend()));
    FacturarFiltros f;
    f.cliente = cliente;
    f.tipo = tipoDe(tipo);
    // The state filter has no say here.
    f.estadoSunat = QStringLiteral("aceptado");
    QCOMPARE(ids(b.registradosFiltrados(busqueda, f)), esperados);
}

// Choosing no months means no restriction, not an empty result. This is checked for the trays and
// for the separate function that slices the issued documents.
void TstFacturarVistas::periodoSinMesesYConMeses()
{
    FacturarBandejas b = bandejas();
    QCOMPARE(b.pendientesEnPeriodo().size(), 3);
    // Setting the months must slice both lists again, as the next two checks read one of each.
    b.setMeses({QStringLiteral("2026-01")});
    QCOMPARE(ids(b.pendientesEnPeriodo()), QList<qint64>{1});
    QCOMPARE(ids(b.registradosEnPeriodo()), QList<qint64>{7});
    // A new list is taken and sliced by the months held.
    QList<FacturacionPendiente> nueva{pendiente(5, QStringLiteral("SRV-5"), QStringLiteral("X"), QStringLiteral("1"),
                                                QStringLiteral("2026-01-02"))};
    // The months are not set again after this call, so service 5 appears only if the trays kept
    // January and applied it to the new list.
    b.setPendientes(nueva);
    QCOMPARE(ids(b.pendientesEnPeriodo()), QList<qint64>{5});
    QVERIFY(b.hayPendientes());

    SunatDocumento d1;
    d1.id = 1;
    d1.fechaEmision = QStringLiteral("2026-01-05");
    SunatDocumento d2;
    d2.id = 2;
    d2.fechaEmision = QStringLiteral("2026-02-05");
    // Only the February document remains; the next line passes an empty set and gets both back.
    QCOMPARE(facturarEmitidosEnPeriodo({d1, d2}, {QStringLiteral("2026-02")}).size(), 1);
    QCOMPARE(facturarEmitidosEnPeriodo({d1, d2}, {}).size(), 2);
    // No filter value gives an empty set, which the functions above read as every month.
    QVERIFY(facturarMesesFiltro(std::nullopt).isEmpty());
}

// Feeds the same lists to different views to separate the figures that stay the same from the
// states and types, which follow the view's own rows.
void TstFacturarVistas::kpiPorVista()
{
    const FacturarBandejas b = bandejas();
    SunatDocumento aceptado;
    aceptado.id = 1;
    aceptado.sunatStatus = QStringLiteral("ACEPTADO");
    aceptado.tipoDocumento = FactDocumentType::factura;
    // The type is left unset on purpose, so this document counts towards the states but not
    // towards the types.
    SunatDocumento rechazado;
    rechazado.id = 2;
    rechazado.sunatStatus = QStringLiteral("RECHAZADO");
    const QList<SunatDocumento> emitidos{aceptado, rechazado};

    const FacturarKpi pendientes = facturarKpi(FacturarVista::porFacturar, b.pendientesEnPeriodo(),
                                               b.registradosEnPeriodo(), emitidos, {});
    // The total adds all three lists, whatever the view: 3 pending, 3 registered and 2 issued make
    // 8.
    QCOMPARE(pendientes.comprobantes(), 3 + 3 + 2);
    // Accepted and rejected come from the issued documents, although the view is the pending one.
    QCOMPARE(pendientes.aceptadas, 1);
    QCOMPARE(pendientes.rechazadas, 1);
    // Each of the three pending services adds its own entry, so repeated states are kept.
    QCOMPARE(pendientes.estados, QStringList(3, QStringLiteral("no_enviado")));
    QCOMPARE(pendientes.tipos.size(), 3);

    const FacturarKpi registrados = facturarKpi(FacturarVista::registrados, b.pendientesEnPeriodo(),
                                                b.registradosEnPeriodo(), emitidos, {});
    // The same metric figures in every view; no states here, and the type "99" counts for no type.
    QCOMPARE(registrados.comprobantes(), pendientes.comprobantes());
    QCOMPARE(registrados.aceptadas, 1);
    QVERIFY(registrados.estados.isEmpty());
    // Receipts 7 and 8, with types "01" and "03", are the two that count.
    QCOMPARE(registrados.tipos.size(), 2);

    // The other two lists are empty, so the states and types can come only from the issued
    // documents.
    const FacturarKpi enEmitidos = facturarKpi(FacturarVista::emitidos, {}, {}, emitidos, {});
    // A document without a type is left out of the type count.
    QCOMPARE(enEmitidos.tipos.size(), 1);
    // Both issued documents have a state, so there are two states against one type.
    QCOMPARE(enEmitidos.estados.size(), 2);
    // A count of zero is shown as a dash, while 12 is shown as plain digits.
    QCOMPARE(facturarKpiConteo(0), QStringLiteral("—"));
    QCOMPARE(facturarKpiConteo(12), QStringLiteral("12"));
}

// Only the start of the longer messages is compared, so their endings may change without breaking
// the test.
void TstFacturarVistas::mensajesDeEmision()
{
    FacturacionPendiente p = pendiente(1, QStringLiteral("SRV-1"), QStringLiteral("X"), QStringLiteral("1"),
                                       QStringLiteral("2026-01-01"));
    RegistroExternoDeteccion d;
    d.vinculado = true;
    p.registroExterno = d;
    QVERIFY(facturarMensajeEmisionNoPermitida(p).startsWith(QStringLiteral("Este servicio ya tiene un comprobante vinculado.")));
    // The linked flag stays on, so this shows that a complete external record takes precedence
    // over a merely linked one.
    d.completo = true;
    // The service holds its own copy of the detection, so it has to be assigned again after the
    // change.
    p.registroExterno = d;
    QVERIFY(facturarMensajeEmisionNoPermitida(p).startsWith(QStringLiteral("Hay un comprobante en libro SIRE")));

    FacturarContextoEmision bloqueado;
    bloqueado.mensaje = QStringLiteral("Falta algo.");
    // The second argument says whether the check is still running; with false, the context's own
    // message is passed on as it is.
    QCOMPARE(facturarMensajeEmisionBloqueada(bloqueado, false), QStringLiteral("Falta algo."));
    // While the check runs there is no message of its own yet.
    QVERIFY(facturarMensajeEmisionBloqueada(bloqueado, true).startsWith(QStringLiteral("Completá el alta fiscal")));
}

// The fingerprint must change when a name changes, and the row key must be stable and distinct
// even for receipts without an id.
void TstFacturarVistas::huellaYClave()
{
    const QHash<QString, QString> a{{QStringLiteral("1"), QStringLiteral("A")}, {QStringLiteral("2"), QStringLiteral("B")}};
    QHash<QString, QString> b = a;
    QCOMPARE(huellaNombresComerciales(a), huellaNombresComerciales(b));
    // Inserting detaches b from the data it shares with a, so a keeps "B" and the two maps now
    // differ in one value under the same key.
    b.insert(QStringLiteral("2"), QStringLiteral("C"));
    QVERIFY(huellaNombresComerciales(a) != huellaNombresComerciales(b));
    // Even an empty map must give something other than 0, so a 0 cannot be mistaken for the
    // fingerprint of an empty map.
    QVERIFY(huellaNombresComerciales({}) != 0);

    FacturacionEmitido sinId = registrado(0, QStringLiteral("F001-1"), QString(), QString(), QString(), QString());
    // The helper always sets an id, here 0, so it has to be cleared to get a receipt that has
    // none.
    sinId.idComprobante.reset();
    FacturacionEmitido otro = sinId;
    // The number is the only difference between the two receipts, so it alone must lead to
    // different keys.
    otro.numeroCompleto = QStringLiteral("F001-2");
    // Keys made up for receipts without an id are negative, which keeps them apart from positive
    // ids, used as they are: receipt 7 has key 7.
    QVERIFY(facturacionEmitidoClave(sinId) < 0);
    QCOMPARE(facturacionEmitidoClave(sinId), facturacionEmitidoClave(sinId));
    QVERIFY(facturacionEmitidoClave(sinId) != facturacionEmitidoClave(otro));
    QCOMPARE(facturacionEmitidoClave(registrado(7, QString(), QString(), QString(), QString(), QString())), 7);
}

KORVAN_TEST_MAIN(TstFacturarVistas)

} // namespace tst_facturar_vistas

#include "tst_facturar_vistas.moc"
