#include "features/modules/clientes/api/clientes_api.h"
#include "features/modules/clientes/controllers/clientes_controller.h"

#include <QtTest>

namespace {

// A list reply of `count` customers shaped like the service's.
QByteArray listReply(int count)
{
    QByteArray body = "{\"items\":[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            body += ',';
        body += QStringLiteral("{\"id_cliente\":%1,\"ruc_cliente\":\"20%2\",\"razon_social\":\"TRANSPORTES ANDINOS %1 S.A.C.\","
                               "\"nombre_comercial\":\"ANDINOS %1\",\"direccion\":\"AV. JAVIER PRADO ESTE %1, SAN ISIDRO\","
                               "\"telefono\":\"01 %1\",\"email\":\"contacto%1@andinos.pe\",\"es_activo\":%3,"
                               "\"fiscal_laravel_avanzado\":{\"fiscora_client_id\":%1,\"codigo_ubigeo\":\"150131\"}}")
                    .arg(i)
                    .arg(i, 9, 10, QLatin1Char('0'))
                    .arg(i % 10 == 0 ? "false" : "true")
                    .toUtf8();
    }
    return body + "]}";
}

} // namespace

class BenchClientes : public QObject
{
    Q_OBJECT
private slots:
    void decodeTenThousand()
    {
        const QByteArray body = listReply(10000);
        QList<Cliente> decoded;
        QBENCHMARK {
            decoded = ClientesApi::readList(body);
        }
        QCOMPARE(decoded.size(), 10000);
    }

    void filterPerKeystroke()
    {
        const QList<Cliente> items = ClientesApi::readList(listReply(10000));
        QList<Cliente> kept;
        QBENCHMARK {
            kept = ClientesController::filterActive(items, QStringLiteral("andinos 12"));
        }
        QVERIFY(!kept.isEmpty());
    }
};

QTEST_GUILESS_MAIN(BenchClientes)
#include "bench_clientes.moc"
