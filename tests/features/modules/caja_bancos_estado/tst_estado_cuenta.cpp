/*
 * Checks how collections, payments and transfers become statement rows with a running balance, how
 * those rows are ordered and how they are searched. Small builders make the records, fuente() sets
 * the opening balance, and estado_cuenta::construir() turns the filled source into rows that
 * resumen() flattens to text for comparison. The last balance is also held against the ledger's
 * closing calculation, so both must treat commissions and ITF alike. The search test hands the
 * built rows to Busqueda and expects them back with their balances unchanged.
 */
#include "features/modules/caja_bancos_estado/domain/estado_cuenta_movimientos.h"

#include "features/modules/finanzas/finanzas_saldo_cierre_cuenta.h"

#include <QTest>
#include "test_main.h"

#include <algorithm>
#include <random>

// Lets QtTest carry the type through addColumn and QFETCH. The macro specialises a Qt template, so
// it has to stand at global scope, before the test namespace opens.
Q_DECLARE_METATYPE(EstadoCuentaFuente)

namespace tst_estado_cuenta {

namespace {

// The text must be a valid decimal, because the result is dereferenced without a check.
Decimal d(const char *texto)
{
    return *Decimal::fromString(QString::fromLatin1(texto));
}

QDate dia(const char *iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// A null itf leaves the field unset, which is not the same as zero: unset prints as "-" in
// resumen(). The name set here becomes the row's description.
Cobro cobro(qint64 id, const char *fecha, const char *monto, const char *itf = nullptr, const char *metodo = "transferencia")
{
    Cobro c;
    c.idCobro = id;
    c.fechaCobro = dia(fecha);
    c.monto = d(monto);
    if (itf)
        c.itf = d(itf);
    c.metodo = QString::fromLatin1(metodo);
    c.terceroNombre = QStringLiteral("Cliente %1").arg(id);
    return c;
}

// A commission, when given and positive, produces a second row after the payment's own; a null one
// leaves the field unset.
Pago pago(qint64 id, const char *fecha, const char *monto, const char *comision = nullptr, const char *itf = nullptr)
{
    Pago p;
    p.idPago = id;
    p.fechaPago = dia(fecha);
    p.monto = d(monto);
    if (comision)
        p.comisionBancaria = d(comision);
    if (itf)
        p.itf = d(itf);
    p.descripcionPago = QStringLiteral("Pago proveedor %1").arg(id);
    return p;
}

// The destination has a blank alias and no bank, so an outgoing row must fall back to
// "Transferencia hacia Cuenta". The origin has both and gives "BCP · Caja chica" on an incoming
// one.
TransferenciaInternaLine transferencia(qint64 id, const char *fecha, const char *monto, bool entra,
                                       const char *itf = nullptr)
{
    TransferenciaInternaLine t;
    t.idTransferencia = id;
    t.fechaMovimiento = dia(fecha);
    t.monto = d(monto);
    t.esEntradaCuenta = entra;
    if (itf)
        t.itf = d(itf);
    t.aliasOrigen = QStringLiteral("Caja chica");
    t.bancoOrigen = QStringLiteral("BCP");
    t.aliasDestino = QStringLiteral("  ");
    return t;
}

EstadoCuentaFuente fuente(const char *apertura)
{
    EstadoCuentaFuente f;
    f.saldoApertura = d(apertura);
    return f;
}

// "descripción | saldo | itf" per row, the form the expected rows are written in.
QStringList resumen(const QList<MovimientoItem> &filas)
{
    // Two decimals are enough to compare by, so an opening balance of 200.004 appears as 200.00.
    QStringList out;
    for (const MovimientoItem &m : filas)
        out << QStringLiteral("%1 | %2 | %3")
                   .arg(m.descripcion, m.saldo ? m.saldo->toString(2) : QStringLiteral("-"),
                        m.itf ? m.itf->toString(2) : QStringLiteral("-"));
    return out;
}

} // namespace

class TstEstadoCuenta : public QObject
{
    Q_OBJECT
private slots:
    void filasYSaldo_data();
    void filasYSaldo();
    void ordenEsEstricto();
    void busqueda_data();
    void busqueda();
};

void TstEstadoCuenta::filasYSaldo_data()
{
    QTest::addColumn<EstadoCuentaFuente>("fuente");
    QTest::addColumn<QStringList>("filas");

    QTest::newRow("sin movimientos") << fuente("500") << QStringList{"Saldo inicial | 500.00 | -"};
    {
        EstadoCuentaFuente f = fuente("500");
        // ITF is taken on the payment's row and the commission on its own: 500 - 100 - 0.01 =
        // 399.99, then 399.99 - 2.50 = 397.49.
        f.pagos << pago(7, "2025-03-04", "100", "2.50", "0.01");
        QTest::newRow("pago con comisión e ITF")
            << f << QStringList{"Saldo inicial | 500.00 | -", "Pago proveedor 7 | 399.99 | 0.01", "Comisión bancaria | 397.49 | -"};
    }
    {
        EstadoCuentaFuente f = fuente("0");
        // The capital and the trailing space are deliberate input: the method must still be
        // recognised as cash. The 0.10 is then neither shown nor deducted, and the balance is a
        // full 50.
        f.cobros << cobro(1, "2025-03-04", "50", "0.10", "Efectivo ");
        QTest::newRow("cobro en efectivo sin ITF") << f << QStringList{"Saldo inicial | 0.00 | -", "Cliente 1 | 50.00 | -"};
    }
    {
        EstadoCuentaFuente f = fuente("100");
        // Both carry 0.30, but only the outgoing one pays it: 100 + 40 = 140, then 140 - 10 - 0.30
        // = 129.70.
        f.transferencias << transferencia(3, "2025-03-01", "40", true, "0.30")
                         << transferencia(4, "2025-03-02", "10", false, "0.30");
        QTest::newRow("transferencias: la entrada sin ITF, la salida con ITF")
            << f
            << QStringList{"Saldo inicial | 100.00 | -", "Transferencia desde BCP · Caja chica | 140.00 | -",
                           "Transferencia hacia Cuenta | 129.70 | 0.30"};
    }
    {
        // Same day: the one created first, then the smaller id; undated last.
        EstadoCuentaFuente f = fuente("0");
        Cobro tarde = cobro(1, "2025-03-05", "10");
        tarde.fechaCreacion = QDateTime(dia("2025-03-05"), QTime(18, 0), Qt::UTC);
        Pago temprano = pago(9, "2025-03-05", "3");
        temprano.fechaCreacion = QDateTime(dia("2025-03-05"), QTime(8, 0), Qt::UTC);
        Pago sinFecha = pago(2, "2025-03-01", "1");
        sinFecha.fechaPago.reset();
        // Collection 5 is added before 4 to show that the id decides and not the order of
        // insertion. Neither has a creation time.
        f.cobros << tarde << cobro(5, "2025-03-06", "1") << cobro(4, "2025-03-06", "1");
        // The undated payment comes last but still counts: the balance goes from 9 to 8.
        f.pagos << sinFecha << temprano;
        QTest::newRow("orden de cuatro claves")
            << f
            << QStringList{"Saldo inicial | 0.00 | -", "Pago proveedor 9 | -3.00 | -", "Cliente 1 | 7.00 | -",
                           "Cliente 4 | 8.00 | -", "Cliente 5 | 9.00 | -", "Pago proveedor 2 | 8.00 | -"};
    }
    {
        EstadoCuentaFuente f = fuente("10");
        // A commission below zero neither adds a row nor raises the balance: 10 - 5 = 5.
        f.pagos << pago(1, "2025-03-04", "5", "-2");
        QTest::newRow("comisión negativa sin fila") << f << QStringList{"Saldo inicial | 10.00 | -", "Pago proveedor 1 | 5.00 | -"};
    }
    {
        EstadoCuentaFuente f = fuente("200.004");
        f.usaSaldoAnteriorMes = true;
        f.cobros << cobro(1, "2025-01-10", "5") << cobro(2, "2025-02-10", "7") << cobro(3, "2025-03-10", "11");
        // February is left out between two visible months. Its 7 still enters the balance, so the
        // row after 205 shows 223: 200.004 + 5 + 7 + 11 = 223.004.
        f.mesesVisibles = QStringList{"2025-01", "2025-03"};
        QTest::newRow("mes intermedio cuenta en el saldo, sin fila")
            << f << QStringList{"Saldo anterior | 200.00 | -", "Cliente 1 | 205.00 | -", "Cliente 3 | 223.00 | -"};
    }
}

void TstEstadoCuenta::filasYSaldo()
{
    QFETCH(EstadoCuentaFuente, fuente);
    QFETCH(QStringList, filas);
    // The opening row is expected first in every case, even when there are no movements at all.
    const QList<MovimientoItem> construidas = estado_cuenta::construir(fuente);
    QCOMPARE(resumen(construidas), filas);
    QVERIFY(construidas.first().esSaldoInicial);
    QCOMPARE(construidas.first().tipo(), TipoMovimiento::saldoInicial);

    // The closing balance agrees with the last row when nothing is undated.
    const bool fechados = std::all_of(fuente.pagos.cbegin(), fuente.pagos.cend(), [](const Pago &p) { return p.fechaPago; });
    // Only payments are examined because the data rows leave no collection or transfer undated.
    // The case with an undated payment skips the comparison.
    if (fechados) {
        const Decimal cierre = calcularSaldoCierreCuentaLedger(fuente.cobros, fuente.pagos, fuente.transferencias,
                                                               fuente.saldoApertura);
        QCOMPARE(construidas.last().saldo->toString(2), cierre.toString(2));
    }
}

// Sorting any permutation gives an ordered statement; rows tied on every key
// keep their sources' order (collections, payments, transfers).
void TstEstadoCuenta::ordenEsEstricto()
{
    EstadoCuentaFuente f = fuente("0");
    // An undated payment with a commission: both of its rows have to end up after all the dated
    // ones.
    Pago sinFecha = pago(3, "2025-03-01", "1", "1");
    sinFecha.fechaPago.reset();
    f.pagos << pago(1, "2025-03-01", "4") << sinFecha << pago(2, "2025-03-01", "2", "1");
    f.cobros << cobro(1, "2025-03-01", "9") << cobro(2, "2025-02-28", "1");
    f.transferencias << transferencia(1, "2025-03-01", "3", false);
    const QList<MovimientoItem> fuentes = estado_cuenta::filasDeMovimientos(f);
    // std::stable_sort needs a strict order, and its behaviour is undefined without one. These
    // loops check two of the conditions: no row comes before itself, and no two rows each come
    // before the other.
    for (const MovimientoItem &a : fuentes) {
        QVERIFY(!estado_cuenta::antes(a, a));
        for (const MovimientoItem &b : fuentes)
            QVERIFY(!(estado_cuenta::antes(a, b) && estado_cuenta::antes(b, a)));
    }
    // The fixed seed makes a failing shuffle repeatable.
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i) {
        QList<MovimientoItem> mezcla = fuentes;
        std::shuffle(mezcla.begin(), mezcla.end(), rng);
        std::stable_sort(mezcla.begin(), mezcla.end(), estado_cuenta::antes);
        // Only neighbours in the wrong order count as a failure. Tied rows may land either way
        // after a shuffle, so the result is not compared with one fixed list.
        for (int j = 1; j < mezcla.size(); ++j)
            QVERIFY(!estado_cuenta::antes(mezcla.at(j), mezcla.at(j - 1)));
    }
    QStringList descripciones;
    for (const MovimientoItem &m : estado_cuenta::construir(f))
        descripciones << m.descripcion;
    // Here the sources are in their own order, so ties are settled: on 1 March the collection,
    // payment and transfer with id 1 follow one another, and payment 2 comes after them by its id.
    // Each commission stays right behind its payment.
    QCOMPARE(descripciones, (QStringList{"Saldo inicial", "Cliente 2", "Cliente 1", "Pago proveedor 1",
                                         "Transferencia hacia Cuenta", "Pago proveedor 2", "Comisión bancaria",
                                         "Pago proveedor 3", "Comisión bancaria"}));
}

void TstEstadoCuenta::busqueda_data()
{
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<QStringList>("filas");
    // A query of blanks filters nothing and even keeps the opening row, which the other queries
    // drop.
    QTest::newRow("vacía") << "  " << QStringList{"Saldo inicial", "Cliente 42", "Pago proveedor 42", "Comisión bancaria",
                                                  "Pago proveedor 5", "Comisión bancaria", "Transferencia hacia Cuenta"};
    // Case and the colon do not matter. The id is looked up in all three sources, and a commission
    // answers to the id of its payment.
    QTest::newRow("id") << "ID: 42" << QStringList{"Cliente 42", "Pago proveedor 42", "Comisión bancaria",
                                                 "Transferencia hacia Cuenta"};
    QTest::newRow("texto") << "Comisión" << QStringList{"Comisión bancaria", "Comisión bancaria"};
    // The commission row is found through its payment's text, since its own description does not
    // contain these words.
    QTest::newRow("detalle") << "proveedor 5" << QStringList{"Pago proveedor 5", "Comisión bancaria"};
    QTest::newRow("nada") << "zzz" << QStringList{};
}

void TstEstadoCuenta::busqueda()
{
    QFETCH(QString, consulta);
    QFETCH(QStringList, filas);
    EstadoCuentaFuente f = fuente("0");
    f.cobros << cobro(42, "2025-03-01", "10");
    f.pagos << pago(42, "2025-03-02", "1", "0.5") << pago(5, "2025-03-03", "1", "0.5");
    f.transferencias << transferencia(42, "2025-03-04", "2", false);
    const QList<MovimientoItem> todas = estado_cuenta::construir(f);
    estado_cuenta::Busqueda busqueda;
    busqueda.setFilas(todas);
    QStringList encontradas;
    // Filtering must not restart the balance. For "proveedor 5" the payment keeps 10 - 1 - 0.50 -
    // 1 = 7.50, so an equal row exists in the full statement.
    for (const MovimientoItem &m : busqueda.filtrar(consulta)) {
        encontradas << m.descripcion;
        // Balances are those of the whole statement.
        const auto igual = std::find_if(todas.cbegin(), todas.cend(), [&m](const MovimientoItem &t) { return t == m; });
        QVERIFY(igual != todas.cend());
    }
    QCOMPARE(encontradas, filas);
}

KORVAN_TEST_MAIN(TstEstadoCuenta)

} // namespace tst_estado_cuenta


#include "tst_estado_cuenta.moc"
