#include "features/modules/comprobantes/controllers/comprobantes_toggle.h"
#include "listado_fixture.h"

#include <QTest>
#include "test_main.h"

// Which keys one tick takes along, over loads through the fake service.
namespace tst_comprobantes_toggle {

using namespace listado_fixture;

namespace {

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

QByteArray base(qint64 gasto, const QByteArray &meta = {})
{
    return "{\"id_gasto\":" + n(gasto)
           + ",\"monto_total\":50,\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true,"
             "\"fecha_gasto\":\"2026-02-01\""
           + (meta.isEmpty() ? QByteArray() : ",\"meta_json\":" + meta) + "}";
}

QByteArray linea(qint64 gasto, qint64 aplicacion, const QByteArray &meta = {})
{
    return "{\"id_gasto\":" + n(gasto) + ",\"id_aplicacion\":" + n(aplicacion)
           + ",\"monto_aplicado_en_pago\":50,\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true"
           + (meta.isEmpty() ? QByteArray() : ",\"meta_json\":" + meta) + "}";
}

// Payment 20, one voucher for all: line 2001 (expense 5) under the
// payment's key, and line 2002 (expense 6) of a numbered group of that
// payment, which has a key of its own. Payment 30 per expense: line 3001
// (expense 7), another operation.
Respuestas escenario()
{
    const QByteArray grupo = R"({"comprobante_grupo_pago":20,"comprobante_grupo":1,"comprobante_grupo_ids_gasto":[6]})";
    Respuestas r;
    r.pendientes = {base(5), base(6, grupo), base(7)};
    r.todos = r.pendientes;
    r.agrupados = {
        grupoJson(R"({"id_pago":20,"monto":100,"fecha_pago":"2026-02-20","estado":"confirmado","meta_json":{"comprobante_modo":"para_todos"}})",
                  {linea(5, 2001), linea(6, 2002, grupo)}),
        grupoJson(R"({"id_pago":30,"monto":50,"fecha_pago":"2026-02-21","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})",
                  {linea(7, 3001)}),
    };
    return r;
}

std::optional<GastoPendiente> lineaDe(const ComprobantesListadoModel &m, qint64 idAplicacion)
{
    for (const GastoPendiente &g : m.lineasAplicacionRequierenComprobante())
        if (g.idAplicacionPago == idAplicacion)
            return g;
    return std::nullopt;
}

} // namespace

class TstComprobantesToggle : public QObject
{
    Q_OBJECT
private slots:
    void arrastre_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<qint64>("aplicacion");
        QTest::addColumn<QStringList>("claves");
        QTest::newRow("Por rendir, a line paid for all takes the group row along")
            << 1 << qint64(2001) << QStringList{QStringLiteral("pago:20"), QStringLiteral("gr:20:1")};
        QTest::newRow("Parcial, the same") << 2 << qint64(2001)
                                           << QStringList{QStringLiteral("pago:20"), QStringLiteral("gr:20:1")};
        QTest::newRow("Todos, the line alone") << 0 << qint64(2001) << QStringList{QStringLiteral("pago:20")};
        QTest::newRow("Rendido, the line alone") << 3 << qint64(2001) << QStringList{QStringLiteral("pago:20")};
        QTest::newRow("Por rendir, a line paid per expense alone")
            << 1 << qint64(3001) << QStringList{QStringLiteral("ap:3001")};
    }

    // The tick's keys: the row's own, and only in "Por rendir" and "Parcial"
    // the other rows of a payment whose one voucher justifies all its expenses.
    void arrastre()
    {
        QFETCH(int, estado);
        QFETCH(qint64, aplicacion);
        QFETCH(QStringList, claves);
        Fixture f;
        f.cargar(escenario());
        ComprobantesListadoModel &m = *f.model;
        m.estadoKpi = estado;
        const std::optional<GastoPendiente> tocada = lineaDe(m, aplicacion);
        QVERIFY(tocada);
        QList<ComprobantesListadoItem> listado;
        for (qint64 a : {2001, 2002, 3001})
            if (const std::optional<GastoPendiente> g = lineaDe(m, a))
                listado << ComprobantesListadoItem::deGasto(*g);
        QCOMPARE(listado.size(), 3);
        QCOMPARE(comprobantes_toggle::clavesAfectadas(m, ComprobantesListadoItem::deGasto(*tocada), listado), claves);
        // A row the listing does not show is not taken along.
        listado.removeAt(1);
        QCOMPARE(comprobantes_toggle::clavesAfectadas(m, ComprobantesListadoItem::deGasto(*tocada), listado).size(), 1);
    }
};

KORVAN_TEST_MAIN(TstComprobantesToggle)

} // namespace tst_comprobantes_toggle

#include "tst_comprobantes_toggle.moc"
