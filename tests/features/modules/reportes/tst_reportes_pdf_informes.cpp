/*
 * Feeds hand-made trace and account data to the three report builders and checks the PDFs they
 * return, read back as text and page sizes. The small factories at the top give fixed amounts, so
 * expected strings can be worked out by hand, and leer() turns the bytes into a Leido for the
 * tests to query. Most tests call the Bloqueante form directly; the others go through
 * test_support::runTask to cover the task form. Account reports take their annex pages ready made
 * in paginasVoucher, which rasterizarVoucherParaInforme can fill.
 */
#include "core/errors/app_exception.h"
#include "features/modules/reportes/ui/reportes_pdf_informes.h"

#include "features/general/media/ui/pdf_reader.h"
#include "features/modules/reportes/ui/reportes_pdf_kit.h"

#include "../../general/media/media_fixtures.h"
#include "hostile_files.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTest>
#include <QTimer>

namespace tst_reportes_pdf_informes {

namespace {

// Gives "PEN 8.00" for 8 in PEN: currency first, then two decimals. The expected strings in the
// tests are written in this form.
const FormatearMonto kMonto = [](Decimal v, const QString &m) { return m + QLatin1Char(' ') + v.toString(2); };

// The PDF read back: each page's size in points and its text, blanks folded.
struct Leido
{
    // Filled in step with textos, so the same index means the same page in both lists.
    QList<QSizeF> tamanos;
    QStringList textos;
    int paginas() const { return int(textos.size()); }
    // Page texts hold no line breaks once simplified, so joining them with one keeps a searched
    // phrase from matching across two pages.
    QString todo() const { return textos.join(QLatin1Char('\n')); }
};

// Line breaks inside a page become single spaces, which lets one expected string run over several
// printed lines. The buffer is declared before the document because the document reads from it and
// must be destroyed first. Bytes that don't load give no pages, so a page count check fails on
// them.
Leido leer(const QByteArray &pdf)
{
    Leido out;
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    for (int i = 0; i < doc.pageCount(); ++i) {
        out.tamanos << doc.pagePointSize(i);
        out.textos << doc.getAllText(i).text().simplified();
    }
    return out;
}

// A page as a picture for eyes, when KORVAN_SNAPSHOT_DIR is set.
void guardarPagina(const QByteArray &pdf, int pagina, const QString &nombre)
{
    const QString dir = qEnvironmentVariable("KORVAN_SNAPSHOT_DIR");
    if (dir.isEmpty())
        return;
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    const QSizeF pts = doc.pagePointSize(pagina);
    // One and a half pixels per point: an A4 page of 595.28 x 841.89 becomes 893 x 1263.
    QImage image = doc.render(pagina, (pts * 1.5).toSize());
    // The rendered page can have a transparent background, so it is laid over white before saving.
    QImage white(image.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    // The painter is a temporary and ends with this statement, which leaves the image free to be
    // saved.
    QPainter(&white).drawImage(0, 0, image);
    QDir().mkpath(dir);
    white.save(QDir(dir).filePath(nombre + QStringLiteral(".png")));
}

// Allows less than one point of difference on each side, so a page stored as 595 x 842 still
// counts as A4.
bool cerca(QSizeF a, QSizeF b) { return std::abs(a.width() - b.width()) < 1 && std::abs(a.height() - b.height()) < 1; }

// 210 x 297 mm at 72 points to the inch: 210 / 25.4 * 72 = 595.28.
const QSizeF kA4(595.28, 841.89);
const QSizeF kA4Apaisado(841.89, 595.28);

// Expects 20, has collected 10 and has 10 pending, all in the given currency. The code, charges
// and expenses stay empty, so reports title it "Servicio 7" for id 7 and count "Cobros (0)".
ServicioTrazabilidad servicio(qint64 id, const QString &moneda = QStringLiteral("PEN"))
{
    ServicioTrazabilidad s;
    s.idServicio = id;
    s.moneda = moneda;
    s.clienteNombre = QStringLiteral("Transportes Núñez S.A.C.");
    s.fechaServicio = QStringLiteral("2025-03-14");
    s.estado = QStringLiteral("cerrado");
    s.ingresoEsperado = Decimal::fromInteger(20);
    s.cobrado = Decimal::fromInteger(10);
    s.pendienteCobro = Decimal::fromInteger(10);
    return s;
}

// Commits 8 and pays 5. No pending amount is set here, and the eventuales test accordingly expects
// "Pendiente: PEN 0.00" rather than the 3 left between the two.
GastoTrazabilidad gasto(qint64 id)
{
    GastoTrazabilidad g;
    g.idGasto = id;
    g.economicoAmbito = QStringLiteral("operativo");
    g.monto = Decimal::fromInteger(8);
    g.pagado = Decimal::fromInteger(5);
    return g;
}

// An empty medio leaves the field as it was constructed, and the printed line then ends after the
// state. With requiere set, the line gains "req. CPE".
PagoTrazabilidad pago(bool requiere, const QString &medio = {})
{
    PagoTrazabilidad p;
    p.fechaPago = QStringLiteral("2025-03-15");
    p.montoAplicado = Decimal::fromInteger(5);
    p.moneda = QStringLiteral("PEN");
    p.estado = QStringLiteral("aplicado");
    p.requiereComprobante = requiere;
    if (!medio.isEmpty())
        p.medioPago = medio;
    return p;
}

// Keeps total = moved + pending by making the total twice the pending amount: 10 pending gives 20
// in total and 10 moved.
CuentaReporte cuenta(const QString &lado, qint64 id, const QString &moneda, int pendiente)
{
    CuentaReporte c;
    c.lado = lado;
    c.idRef = id;
    c.contraparte = QStringLiteral("Cliente %1").arg(id);
    c.moneda = moneda;
    c.montoTotal = Decimal::fromInteger(pendiente * 2);
    c.movido = Decimal::fromInteger(pendiente);
    c.pendiente = Decimal::fromInteger(pendiente);
    c.estado = QStringLiteral("pendiente");
    return c;
}

// The side label stays "Ambos" whatever lado says, so the tests tell sides apart by lado alone.
// labelEstado translates only "pendiente" and hands back other keys unchanged.
InformeCuentasEntrada entradaCuentas(QList<CuentaReporte> cuentas, const QString &lado)
{
    InformeCuentasEntrada e;
    e.cuentas = std::move(cuentas);
    e.lado = lado;
    e.ladoLabel = QStringLiteral("Ambos");
    e.periodoLabel = QStringLiteral("Marzo 2025");
    e.generadoEn = QStringLiteral("2025-04-01T10:00:00");
    e.labelEstado = [](const QString &k) { return k == QLatin1String("pendiente") ? QStringLiteral("Pendiente") : k; };
    e.formatearMonto = kMonto;
    return e;
}

// Stands in for one rasterized voucher page; the buffer writes straight into the returned array.
QByteArray jpegDe(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return out;
}

// The file name is set even when voucher is false. A line that reads "Voucher: no" therefore shows
// that the flag decides, not the name. Type and id together make the key used in paginasVoucher,
// as in "cobro:11".
MovimientoCuenta movimiento(qint64 id, bool voucher)
{
    MovimientoCuenta m;
    m.tipo = QStringLiteral("cobro");
    m.fecha = QStringLiteral("2025-03-20");
    m.monto = Decimal::fromInteger(3);
    m.moneda = QStringLiteral("PEN");
    m.estado = QStringLiteral("pendiente");
    m.medioPago = QStringLiteral("transferencia");
    m.idRef = id;
    m.tieneVoucher = voucher;
    m.nombreVoucher = QStringLiteral("voucher_%1.pdf").arg(id);
    return m;
}

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the one
// sharing its name. Shared state is avoided: each test builds its own input.
class TstReportesPdfInformes : public QObject
{
    Q_OBJECT

private slots:
    void serviciosFrontOnly()
    {
        // The fields in order are services, period, generation stamp, summary figures, chosen
        // blocks and formatter. With the figures left empty, the summary is expected to print
        // zeros in PEN and not to fail.
        InformeServiciosEntrada e{{}, QStringLiteral("Marzo 2025"), QStringLiteral("2025-04-01T10:00:00"), {}, {}, kMonto};
        const Leido pdf = leer(test_support::runTask(reporteServiciosToPdfInforme(e)));
        QCOMPARE(pdf.paginas(), 1);
        QVERIFY(cerca(pdf.tamanos.first(), kA4));
        QCOMPARE(pdf.textos.first(), QStringLiteral("Informe de trazabilidad de servicios Periodo: Marzo 2025 Generado: "
                                                    "2025-04-01T10:00:00 Resumen Servicios: 0 Cobrado: PEN 0.00 Pagado "
                                                    "recurrentes: PEN 0.00 Brechas: 0"));
    }

    // An empty selection means every block. The absent list matters as much as the present one,
    // because it catches a block that slips in unasked.
    void serviciosBlocks_data()
    {
        QTest::addColumn<QStringList>("bloques");
        QTest::addColumn<QStringList>("presentes");
        QTest::addColumn<QStringList>("ausentes");
        // The service carries no guide data, so the guide line is expected with "sin numero" and a
        // dash for each blank value.
        const QString s1 = QStringLiteral("1. Comprobante de venta"), s2 = QStringLiteral("2. Cobros (0)"),
                      s3 = QStringLiteral("3. Gastos recurrentes"), s4 = QStringLiteral("4. Cierre del expediente"),
                      guia = QStringLiteral("Guia remitente: sin numero - fecha - - estado - - modo -");
        QTest::newRow("every block") << QStringList{} << QStringList{s1, s2, s3, s4, guia} << QStringList{};
        QTest::newRow("only cobros") << QStringList{"cobros"} << QStringList{s2} << QStringList{s1, s3, s4, "Guia"};
        // A selection naming none of 1, 2 and 4 still prints them.
        QTest::newRow("only a guide") << QStringList{"remitente"} << QStringList{s1, s2, s4, guia}
                                      << QStringList{s3, "Guia transportista", "Ticket/peso"};
        // Asking for payments brings in section 3, where payments are listed under their expense,
        // while the guides stay out.
        QTest::newRow("only payments") << QStringList{"pagos"} << QStringList{s1, s2, s3, s4} << QStringList{"Guia"};
    }
    void serviciosBlocks()
    {
        QFETCH(QStringList, bloques);
        QFETCH(QStringList, presentes);
        QFETCH(QStringList, ausentes);
        InformeServiciosEntrada e{{servicio(7)}, "p", "g", {}, bloques, kMonto};
        const Leido pdf = leer(reporteServiciosToPdfInformeBloqueante(e));
        // One summary page plus one page for the single service; index 1 below is that service.
        QCOMPARE(pdf.paginas(), 2);
        const QString pagina = pdf.textos.at(1);
        QVERIFY2(pagina.startsWith(QStringLiteral("Expediente Servicio 7 Cliente: Transportes Nunez S.A.C.")), qPrintable(pagina));
        for (const QString &t : presentes)
            QVERIFY2(pagina.contains(t), qPrintable(t + " in " + pagina));
        for (const QString &t : ausentes)
            QVERIFY2(!pagina.contains(t), qPrintable(t + " in " + pagina));
        // The closing totals end the page in every row, even in "only cobros", where heading 4
        // must be missing. Committed and paid are zero because this service has no expenses.
        QVERIFY(pagina.endsWith(QStringLiteral("Cobrado PEN 10.00 de ingreso PEN 20.00. Pagado PEN 0.00 de comprometido PEN 0.00.")));
    }

    void serviciosCurrenciesAndExpenses()
    {
        ServicioTrazabilidad s = servicio(8, QStringLiteral("USD"));
        s.codigo = QStringLiteral("EXP-0008");
        // The first code has a label, "Sin CPE venta"; the second has none and is expected to
        // print as it is.
        s.brechas = {QStringLiteral("sin_cpe_venta"), QStringLiteral("otra")};
        CobroTrazabilidad cobro;
        cobro.fechaCobro = QStringLiteral("2025-03-16");
        cobro.monto = Decimal::fromInteger(10);
        // Differs from the service's USD on purpose of the check below: the charge line must show
        // its own PEN while the service totals stay in USD.
        cobro.moneda = QStringLiteral("PEN");
        cobro.tieneVoucher = true;
        s.cobros = {cobro};
        GastoTrazabilidad g = gasto(3);
        g.economicoLabel = QStringLiteral("Peaje — Lima");
        // Two payments of 5 add up to 10, yet the closing line is expected to say PEN 5.00, the
        // expense's own pagado. Totals are thus not summed again from the payments.
        g.pagos = {pago(false), pago(true)};
        s.gastosRecurrentes = {g};
        // Summary figures come from this map and not from the services: 12.5 prints as PEN 12.50
        // although each service has collected 10.
        InformeServiciosEntrada e{{s, servicio(9)}, "p", "g", {{"cobrado", 12.5}, {"servicios", 2}}, {}, kMonto};
        const Leido pdf = leer(reporteServiciosToPdfInformeBloqueante(e));
        QCOMPARE(pdf.paginas(), 3);
        QVERIFY(pdf.textos.at(0).contains(QStringLiteral("Servicios: 2 Cobrado: PEN 12.50")));
        const QString p = pdf.textos.at(1);
        QVERIFY2(p.contains(QStringLiteral("Expediente EXP-0008")), qPrintable(p));
        QVERIFY(p.contains(QStringLiteral("Ingreso esperado: USD 20.00 - Cobrado: USD 10.00 - Pendiente cobro: USD 10.00")));
        QVERIFY(p.contains(QStringLiteral("Alertas: Sin CPE venta - otra")));
        QVERIFY(p.contains(QStringLiteral("2. Cobros (1)")));
        QVERIFY(p.contains(QStringLiteral("2025-03-16 - cobro - PEN 10.00 - - - - - voucher si")));
        QVERIFY(p.contains(QStringLiteral("Peaje - Lima - comprometido PEN 8.00 - pagado PEN 5.00 - estado -")));
        QVERIFY(p.contains(QStringLiteral("Pago 2025-03-15 - PEN 5.00 - aplicado Pago 2025-03-15 - PEN 5.00 - aplicado - req. CPE")));
        QVERIFY(p.contains(QStringLiteral("Sin CPE de compra")));
        QVERIFY(p.endsWith(QStringLiteral("Cobrado USD 10.00 de ingreso USD 20.00. Pagado PEN 5.00 de comprometido PEN 8.00.")));
        QVERIFY(pdf.textos.at(2).startsWith(QStringLiteral("Expediente Servicio 9")));
        guardarPagina(reporteServiciosToPdfInformeBloqueante(e), 1, QStringLiteral("reporte_servicios_pagina"));
    }

    // A missing figure prints as zero, but one that is present and not a number, be it text or a
    // list, must raise AppException instead of passing for zero.
    void badSummaryAmountFails()
    {
        InformeServiciosEntrada e{{}, "p", "g", {{"cobrado", QStringLiteral("mucho")}}, {}, kMonto};
        QVERIFY_THROWS_EXCEPTION(AppException, reporteServiciosToPdfInformeBloqueante(e));
        InformeEventualesEntrada v{{}, {}, "p", "g", {{"pagado", QVariantList{}}}, {}, kMonto};
        QVERIFY_THROWS_EXCEPTION(AppException, reporteEventualesToPdfInformeBloqueante(v));
    }

    // Unlike the services report, headings are renumbered to close gaps, so the closing is 3, 2 or
    // 1 depending on what precedes it. Choosing comprobantes_compra brings the payments section
    // along as well.
    void eventualesNumbering_data()
    {
        QTest::addColumn<QStringList>("bloques");
        QTest::addColumn<QStringList>("secciones");
        QTest::newRow("every block") << QStringList{} << QStringList{"1. Pagos (2)", "2. Comprobantes (1)", "3. Cierre"};
        QTest::newRow("only payments") << QStringList{"pagos"} << QStringList{"1. Pagos (2)", "2. Cierre"};
        QTest::newRow("only vouchers") << QStringList{"comprobantes_compra"}
                                       << QStringList{"1. Pagos (2)", "2. Comprobantes (1)", "3. Cierre"};
        QTest::newRow("neither") << QStringList{"otro"} << QStringList{"1. Cierre"};
    }
    void eventualesNumbering()
    {
        QFETCH(QStringList, bloques);
        QFETCH(QStringList, secciones);
        GastoTrazabilidad g = gasto(41);
        g.pagos = {pago(false), pago(true, QStringLiteral(" yape "))};
        ComprobanteTrazabilidad v;
        v.serieNumero = QStringLiteral("F001-00000123");
        v.moneda = QStringLiteral("USD");
        v.total = Decimal::fromInteger(4);
        ComprobanteItemTrazabilidad item;
        item.total = Decimal::fromInteger(4);
        v.items = {item};
        g.comprobantes = {v};
        InformeEventualesEntrada e{{g}, QString(), "p", "g", {}, bloques, kMonto};
        const Leido pdf = leer(reporteEventualesToPdfInformeBloqueante(e));
        QCOMPARE(pdf.paginas(), 2);
        // Only the front page is checked, since the expense's own page has an "Ambito:" line
        // whatever the scope.
        QVERIFY(!pdf.textos.at(0).contains(QStringLiteral("Ambito")));
        const QString p = pdf.textos.at(1);
        QVERIFY2(p.startsWith(QStringLiteral("Gasto 41 Ambito: operativo Ejecutora: - Fecha gasto: - Estado: - Comprometido: PEN 8.00 - "
                                             "Pagado: PEN 5.00 - Pendiente: PEN 0.00")),
                 qPrintable(p));
        // Each search starts where the previous heading was found, so headings that are all
        // present but out of order fail too.
        qsizetype at = 0;
        for (const QString &s : secciones) {
            const qsizetype found = p.indexOf(s, at);
            QVERIFY2(found >= 0, qPrintable(s + " after " + QString::number(at) + " in " + p));
            at = found;
        }
        QVERIFY(p.endsWith(QStringLiteral("Pagado PEN 5.00 de comprometido PEN 8.00.")));
        // In these rows, more than one section means payments are printed, and three means
        // vouchers are printed as well.
        if (secciones.size() > 1)
            QVERIFY(p.contains(QStringLiteral("2025-03-15 - PEN 5.00 - aplicado 2025-03-15 - PEN 5.00 - aplicado - yape - req. CPE")));
        if (secciones.size() == 3) {
            QVERIFY(p.contains(QStringLiteral("F001-00000123 - - - USD 4.00 - -")));
            QVERIFY(p.contains(QStringLiteral("- item - USD 4.00")));
            guardarPagina(reporteEventualesToPdfInformeBloqueante(e), 1, QStringLiteral("reporte_eventuales_pagina"));
        }
    }

    // With no expenses there is just the front page, and a scope that isn't empty gets its line
    // between the period and the generation stamp.
    void eventualesScopeLine()
    {
        InformeEventualesEntrada e{{}, QStringLiteral("todos"), "p", "g", {}, {}, kMonto};
        const Leido pdf = leer(reporteEventualesToPdfInformeBloqueante(e));
        QCOMPARE(pdf.paginas(), 1);
        QVERIFY(pdf.textos.first().contains(QStringLiteral("Periodo: p Ambito: todos Generado: g Resumen Eventuales: 0 Operativos: 0")));
    }

    // The detail heading is numbered by the side asked for and not by what was found: 4 for both
    // sides, 3 for payables, 2 for an unknown side. The first row must show no "3. Cuentas" and
    // the second no "2. Cuentas", and the detail keeps its number all the same.
    void cuentasSections_data()
    {
        QTest::addColumn<QString>("lado");
        QTest::addColumn<QStringList>("presentes");
        QTest::addColumn<QStringList>("ausentes");
        // Amounts in different currencies are listed side by side, never added: 10 in PEN and 5 in
        // USD. With no payables, the net position equals the receivables.
        QTest::newRow("both, receivables only")
            << "ambos"
            << QStringList{"Cuentas: 2 (por cobrar: 2 - por pagar: 0)", "2. Cuentas que sustentan el saldo por cobrar",
                           "4. Detalle por cuenta", "Saldo por cobrar: PEN 10.00 - USD 5.00",
                           "Posicion neta: PEN 10.00 - USD 5.00", "Expediente", "#57"}
            << QStringList{"3. Cuentas", "Sin cuentas en el periodo filtrado."};
        // Both accounts in the test are receivables, so asking for payables filters them out and
        // leaves a count of 0.
        QTest::newRow("payables asked, none")
            << "cxp" << QStringList{"Cuentas por pagar: 0", "Saldo por pagar: PEN 0.00", "3. Detalle por cuenta",
                                    "Sin cuentas en el periodo filtrado."}
            << QStringList{"2. Cuentas"};
        // A side that is neither known value is expected to read as payables in its wording.
        QTest::newRow("unknown side")
            << "otro" << QStringList{"Cuentas por pagar: 0", "Saldo por pagar: PEN 0.00", "2. Detalle por cuenta",
                                     "Sin cuentas en el periodo filtrado."}
            << QStringList{"Cuentas que sustentan"};
    }
    void cuentasSections()
    {
        QFETCH(QString, lado);
        QFETCH(QStringList, presentes);
        QFETCH(QStringList, ausentes);
        const InformeCuentasEntrada e = entradaCuentas(
            {cuenta("cxc", 57, "PEN", 10), cuenta("cxc", 58, "USD", 5)}, lado);
        const Leido pdf = leer(reporteCuentasToPdfInformeBloqueante(e).pdf);
        // Without this check, the size loop below would pass on a document with no pages.
        QVERIFY(pdf.paginas() >= 1);
        for (const QSizeF &s : pdf.tamanos)
            QVERIFY(cerca(s, kA4Apaisado));
        const QString todo = pdf.todo();
        for (const QString &t : presentes)
            QVERIFY2(todo.contains(t), qPrintable(t + " in " + todo));
        for (const QString &t : ausentes)
            QVERIFY2(!todo.contains(t), qPrintable(t + " in " + todo));
    }

    // The row has 10 pending while the summary map says 99, and both the balance line and the
    // table's total must follow the map. A value there that isn't a number must throw, not fall
    // back to the rows.
    void cuentasServerBalanceWins()
    {
        InformeCuentasEntrada e = entradaCuentas({cuenta("cxc", 1, "PEN", 10)}, "cxc");
        e.kpis = {{"por_cobrar", 99}};
        const QString todo = leer(reporteCuentasToPdfInformeBloqueante(e).pdf).todo();
        QVERIFY(todo.contains(QStringLiteral("Saldo por cobrar: PEN 99.00")));
        QVERIFY(todo.contains(QStringLiteral("Total pendiente por cobrar (tabla): PEN 99.00")));
        e.kpis = {{"por_cobrar", QStringLiteral("x")}};
        QVERIFY_THROWS_EXCEPTION(AppException, reporteCuentasToPdfInformeBloqueante(e));
    }

    // A long table runs over pages, its header on top of each.
    void cuentasTableHeaderRepeats()
    {
        QList<CuentaReporte> cuentas;
        for (int i = 1; i <= 80; ++i)
            cuentas << cuenta("cxp", i, "PEN", i);
        const QByteArray bytes = reporteCuentasToPdfInformeBloqueante(entradaCuentas(cuentas, "cxp")).pdf;
        const Leido pdf = leer(bytes);
        // Counts pages that hold an early or late row and the column header as well. "Cliente 4"
        // also matches 40 to 49, and " 79 #79 " picks the end of the table. A continuation page
        // without its header isn't counted, so two are needed to show that it repeats.
        int conTabla = 0;
        for (const QString &t : pdf.textos)
            if (t.contains(QStringLiteral("Cliente 4")) || t.contains(QStringLiteral(" 79 #79 ")))
                if (t.contains(QStringLiteral("# Cuenta Razon social Fecha Total Pagado Pendiente Estado")))
                    ++conTabla;
        QVERIFY2(conTabla >= 2, qPrintable(pdf.todo().left(3000)));
        guardarPagina(bytes, 0, QStringLiteral("reporte_cuentas_pagina"));
    }

    // Annex pages are matched to movements by type and id, and their titles number each movement
    // by its place in the account: id 14 is the fourth, hence "Cobro 4".
    void cuentasAnnexPages()
    {
        CuentaReporte c = cuenta("cxc", 5, "PEN", 10);
        c.movimientos = {movimiento(11, true), movimiento(12, true), movimiento(13, false), movimiento(14, true)};
        InformeCuentasEntrada e = entradaCuentas({c}, "cxc");
        e.verMovimientos = true;
        // Movement 12 claims a voucher but has no pages here, and 13 has none at all, so only 11
        // and 14 make annex pages. The omitted count below is still 0, as it covers only what the
        // ceiling leaves out.
        e.paginasVoucher = {{"cobro:11", {jpegDe({200, 300}), jpegDe({300, 200}), jpegDe({100, 100})}},
                            {"cobro:14", {jpegDe({120, 160})}}};
        const InformeCuentasResultado r = reporteCuentasToPdfInformeBloqueante(e);
        QCOMPARE(r.vouchersOmitidos, 0);
        const Leido pdf = leer(r.pdf);
        const QString todo = pdf.todo();
        QVERIFY(todo.contains(QStringLiteral("1. 2025-03-20 | PEN 3.00 | Pendiente | Transferencia | Voucher: voucher_11.pdf")));
        QVERIFY(todo.contains(QStringLiteral("3. 2025-03-20 | PEN 3.00 | Pendiente | Transferencia | Voucher: no")));
        QStringList anexos;
        for (const QString &t : pdf.textos)
            if (t.startsWith(QStringLiteral("Anexo voucher")))
                anexos << t;
        // The "pag. 1/3" suffix appears only for a voucher with several pages; voucher 14 has one
        // and goes without.
        QCOMPARE(anexos, (QStringList{"Anexo voucher - #5 - Cobro 1 - 2025-03-20 - voucher_11.pdf - pag. 1/3",
                                      "Anexo voucher - #5 - Cobro 1 - 2025-03-20 - voucher_11.pdf - pag. 2/3",
                                      "Anexo voucher - #5 - Cobro 1 - 2025-03-20 - voucher_11.pdf - pag. 3/3",
                                      "Anexo voucher - #5 - Cobro 4 - 2025-03-20 - voucher_14.pdf"}));
        guardarPagina(r.pdf, pdf.paginas() - 1, QStringLiteral("reporte_cuentas_anexo"));

        // Movements off: no lines and no annex.
        e.verMovimientos = false;
        QVERIFY(!leer(reporteCuentasToPdfInformeBloqueante(e).pdf).todo().contains(QStringLiteral("Anexo")));

        // The ceiling (lowered here) leaves the rest out and counts it.
        e.verMovimientos = true;
        // The ceiling is set to the exact size of the first voucher's three pages. That voucher
        // must still fit, so reaching the limit is allowed, and the fourth movement's single page
        // goes over it: three annex pages and one voucher omitted.
        qint64 primero = 0;
        for (const QByteArray &p : e.paginasVoucher.value("cobro:11"))
            primero += p.size();
        e.anexosBytesMaximo = primero;
        const InformeCuentasResultado corto = reporteCuentasToPdfInformeBloqueante(e);
        QCOMPARE(corto.vouchersOmitidos, 1);
        QCOMPARE(leer(corto.pdf).todo().count(QStringLiteral("Anexo voucher")), 3);
        QVERIFY(textoVouchersOmitidos(1).startsWith(QStringLiteral("1 voucher no se incluyó")));
        // Nothing omitted gives an empty text, so a caller can test it before showing a message.
        QVERIFY(textoVouchersOmitidos(0).isEmpty());
    }

    // A looping PDF and a picture that declares 16,000 x 16,000 px end as empty
    // vouchers within their deadline; the good one still makes its annex page.
    void hostileVouchersLeaveTheReport()
    {
        QByteArray bueno;
        {
            // The inner scope ends the painter, then the writer, then the buffer, in that order.
            // The PDF is complete only after that, so the bytes must not be read sooner.
            QBuffer buffer(&bueno);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            QPainter painter(&writer);
            painter.fillRect(QRect(0, 0, 500, 500), Qt::black);
        }
        const QList<QPair<QString, QByteArray>> vouchers{
            {"cobro:11", test_support::loopingPageTreePdf()},
            {"cobro:12", media_fixtures::jpegDeclaring(QSize(16000, 16000))},
            {"cobro:13", bueno}};
        CuentaReporte c = cuenta("cxc", 5, "PEN", 10);
        c.movimientos = {movimiento(11, true), movimiento(12, true), movimiento(13, true)};
        InformeCuentasEntrada e = entradaCuentas({c}, "cxc");
        e.verMovimientos = true;
        QElapsedTimer clock;
        clock.start();
        for (const auto &[clave, bytes] : vouchers) {
            const QList<QByteArray> paginas = test_support::runTask(rasterizarVoucherParaInforme(bytes), 30000);
            // A voucher that yields no pages is left out of the map, so its keys show exactly
            // which ones were rasterized.
            if (!paginas.isEmpty())
                e.paginasVoucher.insert(clave, paginas);
        }
        // The clock covers all three vouchers together, so the limit is one deadline plus 15
        // seconds of slack, not a deadline for each.
        QVERIFY(clock.elapsed() < kPdfQuickDeadline.count() + 15000);
        QCOMPARE(e.paginasVoucher.keys(), QStringList{"cobro:13"});
        const Leido pdf = leer(test_support::runTask(reporteCuentasToPdfInforme(e), 30000).pdf);
        // The good voucher keeps its number 3 although the two before it have no annex.
        QCOMPARE(pdf.todo().count(QStringLiteral("Anexo voucher - #5 - Cobro 3")), 1);
        QVERIFY(!pdf.todo().contains(QStringLiteral("Cobro 1 - 2025")));
    }

    // A thousand services built on a worker while the window's loop turns.
    void thousandServicesOnAWorker()
    {
        QList<ServicioTrazabilidad> servicios;
        for (int i = 0; i < 1000; ++i) {
            ServicioTrazabilidad s = servicio(i + 1);
            s.gastosRecurrentes = {gasto(i)};
            s.gastosRecurrentes.first().pagos = {pago(true)};
            servicios << s;
        }
        int ticks = 0;
        QTimer tick;
        // The timer belongs to this thread, so it ticks only while the event loop runs here. A
        // build that held the thread would leave the count near zero.
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(16);
        QElapsedTimer clock;
        clock.start();
        const QByteArray pdf = test_support::runTask(
            reporteServiciosToPdfInforme({servicios, "p", "g", {}, {}, kMonto}), 240000);
        const qint64 ms = clock.elapsed();
        qInfo("1000 services: %lld ms, %lld bytes, %d ticks", ms, qint64(pdf.size()), ticks);
        // One front page and one page for each of the 1000 services.
        QCOMPARE(leer(pdf).paginas(), 1001);
        // Asks for more than a quarter of the ticks an idle loop would give: over 8000 ms that is
        // 500 ticks, so more than 125 must arrive. The margin allows for a busy machine.
        QVERIFY(ticks > ms / 16 / 4);
    }
};

KORVAN_UI_TEST_MAIN(TstReportesPdfInformes)

} // namespace tst_reportes_pdf_informes

#include "tst_reportes_pdf_informes.moc"
