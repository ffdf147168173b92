/*
 * Checks which voucher documents can be opened for a payment or an expense, under which key, title
 * and file name, and how thumbnails are cached. The opening functions return nothing when there is
 * no document to show; otherwise they give a title, an optional subtitle and a list of entries,
 * which the tests flatten to "key|title" strings. The thumbnail test drives one cache through
 * loading, failure, reload and full refresh, so its steps depend on their order and on a running
 * count of downloads. Nothing here needs a window.
 */
#include "features/modules/pagos/domain/pagos_vouchers_apertura.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include "pagos_test_rows.h"
#include "task_runner.h"
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_pagos_vouchers_apertura {

namespace {

using pagos_test_rows::gasto;
using test_support::runTask;

// The payment's own file goes in a field of its own, while the extra ones sit in the metadata
// under "vouchers_adicionales". Tests can so repeat an id in both places or leave either one
// empty.
Pago pagoConVouchers(qint64 id, const QString &propio, QJsonArray extra)
{
    Pago p;
    p.idPago = id;
    p.estado = QStringLiteral("confirmado");
    p.pagoFileId = propio;
    p.nombrePdfVoucher = QStringLiteral("propio.pdf");
    p.metaJson = QJsonObject{{QStringLiteral("vouchers_adicionales"), extra}};
    return p;
}

QJsonObject ref(const char *id, const char *nombre)
{
    return QJsonObject{{QStringLiteral("file_id"), QString::fromLatin1(id)},
                       {QStringLiteral("nombre"), QString::fromLatin1(nombre)}};
}

// Joins key and title so that one comparison covers the number of entries, their order and both
// texts.
QStringList claves(const PagoVoucherApertura &a)
{
    QStringList out;
    for (const PagoVoucherEntrada &e : a.entradas)
        out << e.clave + QLatin1Char('|') + e.titulo;
    return out;
}

} // namespace

class TstPagosVouchersApertura : public QObject
{
    Q_OBJECT
private slots:
    void nombreGuardar_data();
    void nombreGuardar();
    void entradasDePago();
    void voucherDeGasto();
    void miniaturas();
};

void TstPagosVouchersApertura::nombreGuardar_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("guardar");
    QTest::newRow("none") << QString() << "voucher.pdf";
    QTest::newRow("blank") << "   " << "voucher.pdf";
    // Blanks around the name go, and the extension is recognised in upper case, so no second
    // ".pdf" is added.
    QTest::newRow("upper-case extension kept") << " Recibo.PDF " << "Recibo.PDF";
    QTest::newRow("no extension") << "recibo" << "recibo.pdf";
    // Another extension is kept as part of the name: "foto.jpg" becomes "foto.jpg.pdf".
    QTest::newRow("other extension") << "foto.jpg" << "foto.jpg.pdf";
}

void TstPagosVouchersApertura::nombreGuardar()
{
    QFETCH(QString, nombre);
    QFETCH(QString, guardar);
    // A null string in the table stands for no name at all. The row of three blanks is not null,
    // so it reaches the function as a real value and checks the trimming.
    QCOMPARE(nombreGuardarVoucher(nombre.isNull() ? std::nullopt : std::optional(nombre)), guardar);
}

void TstPagosVouchersApertura::entradasDePago()
{
    // Its own file and an extra file with the same id: one entry.
    const Pago uno = pagoConVouchers(4, QStringLiteral("f1"), {ref("f1", "otro.pdf")});
    // Entries are keyed by file id, so "f1" appears once although the names differ. A single entry
    // has the plain title and no subtitle; with two, the titles are numbered and the subtitle
    // gives the count.
    const std::optional<PagoVoucherApertura> a = documentosVoucherDesdePago(uno);
    QVERIFY(a);
    QCOMPARE(claves(*a), QStringList{"pago_voucher_f1|Voucher de tesorería"});
    QCOMPARE(a->subtitulo, std::nullopt);
    QCOMPARE(a->titulo, QStringLiteral("Documentos del pago"));
    QCOMPARE(a->entradas.first().idPago, std::optional<qint64>(4));

    const Pago dos = pagoConVouchers(5, QStringLiteral("f1"), {ref("f2", "b.pdf")});
    const std::optional<PagoVoucherApertura> b = documentosVoucherDesdePago(dos);
    QCOMPARE(claves(*b), (QStringList{"pago_voucher_f1|Voucher 1", "pago_voucher_f2|Voucher 2"}));
    QCOMPARE(b->subtitulo, std::optional<QString>(QStringLiteral("2 comprobantes")));
    // From the payment's thumbnail the same entries, counted as vouchers.
    const std::optional<PagoVoucherApertura> g = vouchersDesdeGrupo(PagoConGastosGrupo{dos, {}});
    QCOMPARE(claves(*g), claves(*b));
    QCOMPARE(g->subtitulo, std::optional<QString>(QStringLiteral("2 vouchers")));
    const std::optional<PagoVoucherApertura> g1 = vouchersDesdeGrupo(PagoConGastosGrupo{uno, {}});
    // Opened from the group, a single voucher does get a subtitle, unlike the same payment opened
    // directly above.
    QCOMPARE(g1->subtitulo, std::optional<QString>(QStringLiteral("Voucher de tesorería")));

    // By payment id alone.
    const std::optional<PagoVoucherApertura> porId = voucherPagoPorFileId(QStringLiteral("  "), 15, std::nullopt);
    QCOMPARE(claves(*porId), QStringList{"pago_voucher_pago_15|Voucher de tesorería"});
    QCOMPARE(porId->entradas.first().nombreGuardar, QStringLiteral("voucher.pdf"));
    // With neither a file id nor a payment id above zero there is nothing to open; an empty
    // payment below gives the same.
    QVERIFY(!voucherPagoPorFileId(QString(), 0, std::nullopt));
    QVERIFY(!documentosVoucherDesdePago(Pago{}));
}

void TstPagosVouchersApertura::voucherDeGasto()
{
    using Tipo = PagoVoucherDeGasto::Tipo;
    PagosListas l;
    l.pagosAgrupados = {{pagoConVouchers(9, QStringLiteral("f9"), {}), {}}};
    const auto ctrl = PagosCtrlLookup::from(l);

    GastoPendiente enGrupo = gasto(1);
    enGrupo.idPagoReferenciaComprobantes = 9;
    // The expense carries another file id, but its payment is among the groups, so the group's
    // "f9" is expected to win.
    enGrupo.pagoVoucherFileId = QStringLiteral("otro");
    // The leading :: is needed because this test method has the same name as the free function and
    // would hide it.
    const PagoVoucherDeGasto a = ::voucherDeGasto(*ctrl, enGrupo);
    QCOMPARE(a.tipo, Tipo::tesoreria);
    QCOMPARE(claves(*a.apertura), QStringList{"pago_voucher_f9|Voucher de tesorería"});

    // Payment not among the groups: its own file id, downloaded with the draft id when no reference.
    GastoPendiente suelto = gasto(2);
    suelto.idPagoBorrador = 33;
    suelto.pagoVoucherFileId = QStringLiteral(" fx ");
    suelto.pagoVoucherNombre = QStringLiteral("Recibo.PDF");
    const PagoVoucherDeGasto b = ::voucherDeGasto(*ctrl, suelto);
    QCOMPARE(claves(*b.apertura), QStringList{"pago_voucher_fx|Voucher de tesorería"});
    QCOMPARE(b.apertura->entradas.first().idPago, std::optional<qint64>(33));
    QCOMPARE(b.apertura->entradas.first().nombreGuardar, QStringLiteral("Recibo.PDF"));

    // A payment reference and a file name are not enough here: payment 77 is in no group and the
    // file id is blank, so there is nothing to open.
    GastoPendiente sinArchivo = gasto(3);
    sinArchivo.idPagoReferenciaComprobantes = 77;
    sinArchivo.pagoVoucherFileId = QStringLiteral("  ");
    sinArchivo.pagoVoucherNombre = QStringLiteral("x.pdf");
    QVERIFY(!::voucherDeGasto(*ctrl, sinArchivo).apertura);

    // An attached fiscal document sets the type only; there is no treasury voucher to open. An
    // expense with neither kind gives ninguno.
    GastoPendiente fiscal = gasto(4);
    fiscal.estadoComprobante = QStringLiteral("adjunto");
    QCOMPARE(::voucherDeGasto(*ctrl, fiscal).tipo, Tipo::fiscal);
    QVERIFY(!::voucherDeGasto(*ctrl, fiscal).apertura);
    QCOMPARE(::voucherDeGasto(*ctrl, gasto(5)).tipo, Tipo::ninguno);
}

void TstPagosVouchersApertura::miniaturas()
{
    PagosMiniaturasVoucher cache;
    int cargas = 0;
    AsyncResult<std::optional<QByteArray>> respuesta;
    // The captures live in the lambda object, not in the coroutine, so the lambda must outlive the
    // tasks. The load waits on respuesta, which lets the test look at the cache in the middle of a
    // download.
    const auto lenta = [&]() -> QCoro::Task<std::optional<QByteArray>> {
        ++cargas;
        co_return co_await respuesta;
    };
    // Two tiles of one payment share one download.
    QCoro::Task<std::optional<QByteArray>> a = cache.miniatura(7, lenta);
    QCoro::Task<std::optional<QByteArray>> b = cache.miniatura(7, lenta);
    QVERIFY(cache.pendiente(7));
    // A reload while it loads keeps it.
    cache.invalidar(false);
    QVERIFY(cache.contiene(7));
    // Empty bytes count as a failed thumbnail: both waiting tasks get nullopt rather than an empty
    // picture.
    respuesta.setValue(QByteArray());
    QCOMPARE(runTask(std::move(a)), std::nullopt);
    QCOMPARE(runTask(std::move(b)), std::nullopt);
    QCOMPARE(cargas, 1);

    // A failed thumbnail leaves at the next reload and is tried again.
    cache.invalidar(false);
    QVERIFY(!cache.contiene(7));
    const auto buena = [&]() -> QCoro::Task<std::optional<QByteArray>> {
        ++cargas;
        co_return QByteArray("png");
    };
    // The unreachable co_return makes the lambda a coroutine. Without it the exception would leave
    // the call itself rather than come out of the awaited task.
    const auto falla = [&]() -> QCoro::Task<std::optional<QByteArray>> {
        ++cargas;
        throw AppException(QStringLiteral("sin red"));
        co_return std::nullopt;
    };
    QCOMPARE(runTask(cache.miniatura(7, buena)), std::optional<QByteArray>("png"));
    QCOMPARE(runTask(cache.miniatura(8, falla)), std::nullopt);
    // One slow load, one good and one failed make three.
    QCOMPARE(cargas, 3);
    cache.invalidar(false);
    // The outer optional tells whether the load has finished, the inner one whether it gave a
    // picture. A good thumbnail survives the plain reload that drops the failed one for payment 8.
    QCOMPARE(cache.terminada(7), std::optional<std::optional<QByteArray>>(QByteArray("png")));
    QVERIFY(!cache.contiene(8));
    QCOMPARE(runTask(cache.miniatura(7, buena)), std::optional<QByteArray>("png"));
    // Still three, so the second request for payment 7 was answered from the cache.
    QCOMPARE(cargas, 3);
    // A pull-to-refresh clears the good ones too.
    cache.invalidar(true);
    QVERIFY(!cache.contiene(7));
}

KORVAN_TEST_MAIN(TstPagosVouchersApertura)

} // namespace tst_pagos_vouchers_apertura

#include "tst_pagos_vouchers_apertura.moc"
