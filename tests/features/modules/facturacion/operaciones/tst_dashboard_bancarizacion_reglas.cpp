/*
 * Checks the pure rules behind the billing dashboard and the bancarización filters, with no
 * service or widgets involved. Small builders make counts, rejections and documents with only the
 * fields that matter, and most tests are tables whose rows sit on the boundary between two
 * outcomes. The filter tests compare positions in the list made by mes(), so changing its order or
 * contents changes the expected results.
 */
#include "features/modules/facturacion/operaciones/domain/bancarizacion_filtros.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_dashboard_reglas.h"

#include <QTest>
#include "test_main.h"

// Lets a QTest column hold this list. The macro specialises a Qt template, so it has to stand
// outside any named namespace and before the first use of the type.
Q_DECLARE_METATYPE(QList<OperacionesRechazoReciente>)

namespace tst_dashboard_bancarizacion_reglas {

namespace {

// Four counts of the same type follow one another, so a swapped argument would compile; the order
// is accepted, rejected, pending, sent.
OperacionesKpis conteos(qint64 aceptados, qint64 rechazados, qint64 pendientes, qint64 enviados)
{
    OperacionesKpis k;
    k.aceptados = aceptados;
    k.rechazados = rechazados;
    k.pendientes = pendientes;
    k.enviados = enviados;
    return k;
}

// Code and motive are optional on their own, because the rules must recognise a permanent
// rejection from either one.
OperacionesRechazoReciente rechazo(const QString &numero, std::optional<QString> codigo, std::optional<QString> motivo)
{
    OperacionesRechazoReciente r;
    r.tipo = QStringLiteral("factura");
    r.numero = numero;
    r.codigoSunat = std::move(codigo);
    r.motivo = std::move(motivo);
    return r;
}

DocumentoSinBancarizacion doc(const QString &tipo, const QString &numero, const QString &cliente,
                              std::optional<QString> fecha)
{
    DocumentoSinBancarizacion d;
    d.tipoDocumento = tipo;
    d.numeroCompleto = numero;
    d.cliente = cliente;
    d.fechaEmision = std::move(fecha);
    return d;
}

// Twelve vouchers: even ones are invoices, a day per voucher from the 1st.
QList<DocumentoSinBancarizacion> mes()
{
    QList<DocumentoSinBancarizacion> out;
    // Position i carries number i + 1 and day i + 1: position 0 is Factura F001-1 of 2025-03-01,
    // position 7 is Boleta B001-8 of 2025-03-08. Position 7 also has the only client name with
    // accented capitals.
    for (int i = 0; i < 12; ++i) {
        const bool factura = i % 2 == 0;
        out.append(doc(factura ? QStringLiteral("Factura") : QStringLiteral("Boleta"),
                       (factura ? QStringLiteral("F001-") : QStringLiteral("B001-")) + QString::number(i + 1),
                       i == 7 ? QStringLiteral("Transportes ÑANDÚ SAC") : QStringLiteral("Cliente %1").arg(i),
                       QStringLiteral("2025-03-%1").arg(i + 1, 2, 10, QChar(u'0'))));
    }
    // Positions 12 and 13 are invoices without a usable day: one has no date, the other a date not
    // padded to two digits. They pass the type filter but must fail every day filter.
    out.append(doc(QStringLiteral("Factura"), QStringLiteral("F001-99"), QStringLiteral("Sin fecha"), std::nullopt));
    out.append(doc(QStringLiteral("Factura"), QStringLiteral("F001-98"), QStringLiteral("Fecha corta"),
                   QStringLiteral("2025-3-1")));
    return out;
}

} // namespace

class TstDashboardBancarizacionReglas : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix how the headline state is chosen. Rejected wins when there are rejections and
    // they at least equal both accepted and pending; 3 against 3 is enough, 3 against 4 is not.
    // Otherwise anything pending or sent gives pending, as does an empty month, and accepted is
    // what remains.
    void estadoTitular_data()
    {
        QTest::addColumn<qint64>("aceptados");
        QTest::addColumn<qint64>("rechazados");
        QTest::addColumn<qint64>("pendientes");
        QTest::addColumn<qint64>("enviados");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("nothing at all") << 0LL << 0LL << 0LL << 0LL << "pendiente";
        QTest::newRow("all accepted") << 10LL << 0LL << 0LL << 0LL << "aceptado";
        QTest::newRow("one sent keeps pending") << 10LL << 0LL << 0LL << 1LL << "pendiente";
        QTest::newRow("rejections tie accepted") << 3LL << 3LL << 0LL << 0LL << "rechazado";
        QTest::newRow("rejections below accepted") << 4LL << 3LL << 0LL << 0LL << "aceptado";
        QTest::newRow("rejections below pending") << 0LL << 2LL << 3LL << 0LL << "pendiente";
        QTest::newRow("rejections tie pending") << 1LL << 3LL << 3LL << 0LL << "rechazado";
        // The 5 sent ones aren't weighed against the 2 rejections, although a single sent one is
        // enough to turn "aceptado" into "pendiente" above.
        QTest::newRow("sent is not pending here") << 0LL << 2LL << 0LL << 5LL << "rechazado";
        QTest::newRow("accepted with a rejection") << 5LL << 1LL << 0LL << 0LL << "aceptado";
    }
    void estadoTitular()
    {
        QFETCH(qint64, aceptados);
        QFETCH(qint64, rechazados);
        QFETCH(qint64, pendientes);
        QFETCH(qint64, enviados);
        QFETCH(QString, esperado);
        QCOMPARE(dashboardEstadoTitular(conteos(aceptados, rechazados, pendientes, enviados)), esperado);
    }

    // The total comes from the first source present. Fields are added from the weakest to the
    // strongest on the same object: 4 + 3 = 7 from the type counts, then documentosActuales
    // overrides that with 5, and totalDocumentos overrides both with 9.
    void totalEmitidos()
    {
        OperacionesKpis k;
        k.facturas.count = 4;
        k.boletas.count = 3;
        QCOMPARE(dashboardTotalEmitidos(k), 7);
        k.documentosActuales = 5;
        QCOMPARE(dashboardTotalEmitidos(k), 5);
        k.totalDocumentos = 9;
        QCOMPARE(dashboardTotalEmitidos(k), 9);
    }

    // Each row gives the counts and the recent rejections, then where the pending and rejected
    // tiles lead and which numbers need attention.
    void destinosDeLosTiles_data()
    {
        QTest::addColumn<qint64>("rechazados");
        QTest::addColumn<qint64>("pendientes");
        QTest::addColumn<qint64>("enviados");
        QTest::addColumn<QList<OperacionesRechazoReciente>>("recientes");
        QTest::addColumn<int>("destinoPendientes");
        QTest::addColumn<int>("destinoRechazados");
        QTest::addColumn<QStringList>("atencion");
        // Three kinds of rejection: permanent by its code, permanent by the wording of its motive
        // alone, and one that can be corrected.
        const auto fijo = rechazo(QStringLiteral("F001-1"), QStringLiteral("2108"), std::nullopt);
        const auto yaInformado = rechazo(QStringLiteral("F001-2"), std::nullopt, QStringLiteral("El comprobante ya fue informado"));
        const auto corregible = rechazo(QStringLiteral("F001-3"), QStringLiteral("3100"), QStringLiteral("RUC del receptor no válido"));
        // The destinations travel as int, so the enum needs no registration as a column type.
        const int ninguno = int(DashboardDestino::ninguno);
        const int emitidos = int(DashboardDestino::emitidos);
        const int reenvios = int(DashboardDestino::reenvios);
        QTest::newRow("quiet month") << 0LL << 0LL << 0LL << QList<OperacionesRechazoReciente>{} << ninguno << ninguno << QStringList{};
        // Documents already sent count as waiting, so the pending tile has a destination with no
        // pending ones at all.
        QTest::newRow("only sent ones wait") << 0LL << 0LL << 2LL << QList<OperacionesRechazoReciente>{} << emitidos << ninguno << QStringList{};
        QTest::newRow("permanent rejections only")
            << 2LL << 1LL << 0LL << QList{fijo, yaInformado} << emitidos << emitidos << QStringList{};
        // One correctable rejection among three is enough to lead the tile to resending, while the
        // attention list still leaves the two permanent ones out.
        QTest::newRow("a fixable one among them")
            << 3LL << 0LL << 0LL << QList{fijo, corregible, yaInformado} << ninguno << reenvios << QStringList{"F001-3"};
        // With a count but no details, nothing is known to be correctable, so the tile falls back
        // to the issued list.
        QTest::newRow("count without recent list")
            << 1LL << 0LL << 0LL << QList<OperacionesRechazoReciente>{} << ninguno << emitidos << QStringList{};
    }
    void destinosDeLosTiles()
    {
        QFETCH(qint64, rechazados);
        QFETCH(qint64, pendientes);
        QFETCH(qint64, enviados);
        QFETCH(QList<OperacionesRechazoReciente>, recientes);
        QFETCH(int, destinoPendientes);
        QFETCH(int, destinoRechazados);
        QFETCH(QStringList, atencion);
        OperacionesKpis k = conteos(0, rechazados, pendientes, enviados);
        k.ultimosRechazos = recientes;
        QCOMPARE(int(dashboardDestinoPendientes(k)), destinoPendientes);
        QCOMPARE(int(dashboardDestinoRechazados(k)), destinoRechazados);
        QStringList numeros;
        for (const auto &r : dashboardRechazosAtencion(k))
            numeros << r.numero;
        QCOMPARE(numeros, atencion);
    }

    void conteoYTintes()
    {
        QCOMPARE(dashboardConteo(0), QStringLiteral("—"));
        // Negative counts are shown as a dash, just like zero.
        QCOMPARE(dashboardConteo(-3), QStringLiteral("—"));
        QCOMPARE(dashboardConteo(12), QStringLiteral("12"));
        // Tints repeat, so an index past the end of the palette is still valid: 5 gives the same
        // one as 0.
        QCOMPARE(dashboardTintForIndex(5), dashboardTintForIndex(0));
        QVERIFY(dashboardTintForIndex(1) != dashboardTintForIndex(0));
        QCOMPARE(dashboardIconForTipoLabel(QStringLiteral("GRT transportista")), QStringLiteral("local_shipping_outlined"));
        // A label without an icon of its own gets the general document icon.
        QCOMPARE(dashboardIconForTipoLabel(QStringLiteral("Otro")), QStringLiteral("article_outlined"));
        QVERIFY(dashboardEsTipoGuia(QStringLiteral("GR remitente")));
        QVERIFY(!dashboardEsTipoGuia(QStringLiteral("Facturas")));
    }

    // The last column holds positions in mes(), not document numbers, so position 9 stands for
    // B001-10.
    void filtros_data()
    {
        QTest::addColumn<std::optional<QString>>("estado");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<std::optional<int>>("dia");
        QTest::addColumn<int>("limite");
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QList<int>>("esperado");
        // QTest requires the exact column type, so "no filter" is passed as a typed empty
        // optional; a bare std::nullopt would not match.
        const std::optional<QString> sinEstado;
        const std::optional<int> sinDia;
        QTest::newRow("default limit of 25 keeps all 14") << sinEstado << "todos" << sinDia << 25 << ""
                                                           << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        QTest::newRow("limit 10 keeps the first ten") << sinEstado << "todos" << sinDia << 10 << ""
                                                       << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        // Limit 0 means unlimited, not an empty list.
        QTest::newRow("no limit") << sinEstado << "Boleta" << sinDia << 0 << "" << QList<int>{1, 3, 5, 7, 9, 11};
        QTest::newRow("type is exact") << sinEstado << "factura" << sinDia << 25 << "" << QList<int>{};
        QTest::newRow("day 3, short and missing dates out")
            << sinEstado << "todos" << std::optional<int>(3) << 25 << "" << QList<int>{2};
        // Position 13 is an invoice dated "2025-3-1", so the type filter lets it through and only
        // the strict date reading keeps it out.
        QTest::newRow("day 1 ignores a short date")
            << sinEstado << "Factura" << std::optional<int>(1) << 25 << "" << QList<int>{0};
        // The blanks around the text are dropped, and lower-casing has to handle Ñ and Ú for
        // position 7 to match.
        QTest::newRow("search the client, trimmed and lower-cased")
            << sinEstado << "todos" << sinDia << 25 << "  ñandú " << QList<int>{7};
        // Matches part of the number: position 9 is B001-10 and position 11 is B001-12, while
        // F001-1 has the wrong prefix.
        QTest::newRow("search the number") << sinEstado << "todos" << sinDia << 25 << "b001-1" << QList<int>{9, 11};
        // The limit counts matches, not documents examined. Cutting first would leave positions 0
        // to 2, with a single receipt among them.
        QTest::newRow("search the type") << sinEstado << "todos" << sinDia << 3 << "BOLETA" << QList<int>{1, 3, 5};
        // The list holds only documents without a payment method, so this state empties it
        // whatever the other filters say.
        QTest::newRow("Bancarizado shows nothing")
            << std::optional<QString>(QStringLiteral("Bancarizado")) << "todos" << sinDia << 25 << "" << QList<int>{};
        QTest::newRow("Sin sustento keeps all")
            << std::optional<QString>(QStringLiteral("Sin sustento")) << "Factura" << std::optional<int>(5) << 25 << ""
            << QList<int>{4};
    }
    void filtros()
    {
        QFETCH(std::optional<QString>, estado);
        QFETCH(QString, tipo);
        QFETCH(std::optional<int>, dia);
        QFETCH(int, limite);
        QFETCH(QString, busqueda);
        QFETCH(QList<int>, esperado);
        BancarizacionFiltros f;
        f.estado = estado;
        f.tipo = tipo;
        f.dia = dia;
        f.limite = limite;
        f.busqueda = busqueda;
        QCOMPARE(bancarizacionFiltrados(mes(), f), esperado);
    }

    // Month lengths include the leap year, and a chosen period is accepted only as four digits, a
    // dash and a two-digit month.
    void diasYPeriodo()
    {
        QCOMPARE(bancarizacionDiasDelMes(2024, 2), 29);
        QCOMPARE(bancarizacionDiasDelMes(2025, 2), 28);
        QCOMPARE(bancarizacionDiasDelMes(2025, 4), 30);
        QCOMPARE(bancarizacionDiasDelMes(2025, 12), 31);
        QCOMPARE(bancarizacionPeriodoElegido(QStringLiteral("2025-03")), (std::optional<std::pair<int, int>>{{2025, 3}}));
        QVERIFY(!bancarizacionPeriodoElegido(std::nullopt));
        QVERIFY(!bancarizacionPeriodoElegido(QStringLiteral("2025-3")));
        QVERIFY(!bancarizacionPeriodoElegido(QStringLiteral("202503")));
        // Well formed but not a month, so the value is checked as well as the shape.
        QVERIFY(!bancarizacionPeriodoElegido(QStringLiteral("2025-13")));
        QVERIFY(!bancarizacionPeriodoElegido(QStringLiteral("año-03")));
    }
};

KORVAN_TEST_MAIN(TstDashboardBancarizacionReglas)

} // namespace tst_dashboard_bancarizacion_reglas

#include "tst_dashboard_bancarizacion_reglas.moc"
