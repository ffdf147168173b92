// A 10,000-row issued-documents list reply: decoded, every row normalised as
// the billing client does, read as documents and ordered newest first,
// against a bare QJsonDocument::fromJson of the same bytes.
// The rows are normalised and read on every core, as the client does.
//   build/bench/bench_facturacion

#include "features/modules/facturacion/base/models/facturacion_list_rows.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"
#include "core/async/worker.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

namespace {

// Current rows, with one in five in the older flat shape.
QByteArray listaDeEmitidos(int filas)
{
    QJsonArray items;
    for (int i = 0; i < filas; ++i) {
        const QString correlativo = QString::number(100000 + i);
        const QString fecha = QStringLiteral("2024-%1-%2T10:%3:00")
                                  .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                  .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0'));
        QJsonObject fila;
        if (i % 5 == 4) {
            fila = QJsonObject{{"external_id", i + 1}, {"tipo_doc", "01"}, {"serie", "F001"}, {"numero", correlativo},
                               {"fecha_emision", fecha}, {"moneda", "PEN"}, {"estado_sunat", "ACEPTADO"},
                               {"tercero_doc_snapshot", "20100070970"}, {"tercero_nombre_snapshot", "Cliente Bridge SAC"},
                               {"total", "1180.00"}, {"igv", "180.00"}, {"sub_total", "1000.00"}};
        } else {
            fila = QJsonObject{
                {"id", i + 1},
                {"tipo_documento", i % 3 ? "01" : "03"},
                {"serie", i % 3 ? "F001" : "B001"},
                {"correlativo", correlativo},
                {"numero_completo", (i % 3 ? "F001-" : "B001-") + correlativo},
                {"fecha_emision", fecha},
                {"tipo_moneda", "PEN"},
                {"forma_pago", QJsonObject{{"tipo", "Credito"}}},
                {"cliente", QJsonObject{{"tipo_doc", "6"}, {"num_doc", "20100070970"}, {"razon_social", "Transportes del Sur SAC"},
                                        {"direccion", "Av. Argentina 123, Lima"}}},
                {"totales", QJsonObject{{"gravadas", 1000}, {"igv", 180}, {"sub_total", 1000}, {"total", "1180.00"}}},
                {"sunat", QJsonObject{{"estado", i % 7 ? "aceptado" : "pendiente"}, {"descripcion", "La Factura ha sido aceptada"}}},
                {"archivos", QJsonObject{{"pdf", "docs/" + correlativo + ".pdf"}, {"xml", "docs/" + correlativo + ".xml"}}},
                {"detraccion", QJsonObject{{"monto", 47.2}, {"porcentaje", 4}}},
                {"puede_descargar_pdf", true},
                {"items", QJsonArray{QJsonObject{{"codigo", "FLT"}, {"descripcion", "Servicio de transporte de carga"},
                                                 {"cantidad", 1}, {"precio_unitario", "1180.00"}, {"valor_unitario", 1000},
                                                 {"total", 1180}}}},
            };
        }
        items.append(fila);
    }
    const QJsonObject respuesta{{"ok", true}, {"data", QJsonObject{{"items", items}, {"paginacion", QJsonObject{{"total", filas}}}}}};
    return QJsonDocument(respuesta).toJson(QJsonDocument::Compact);
}

QList<QJsonObject> filasDe(const QByteArray &bytes)
{
    const QJsonArray items = QJsonDocument::fromJson(bytes).object().value("data").toObject().value("items").toArray();
    QList<QJsonObject> filas;
    filas.reserve(items.size());
    for (const QJsonValue &v : items)
        filas.append(v.toObject());
    return filas;
}

// As the client and the issued-documents reading do: rows normalised and
// read on every core.
QList<SunatDocumento> leerLista(const QByteArray &bytes)
{
    const QList<QJsonObject> normalizadas = worker::mapInOrder(filasDe(bytes), &normalizeGuiaListRow);
    return ordenarEmitidosPorFechaYNumero(SunatDocumento::listFromJson(normalizadas));
}

// The same work on one thread.
QList<SunatDocumento> leerListaEnUnHilo(const QByteArray &bytes)
{
    QList<SunatDocumento> documentos;
    for (const QJsonObject &fila : filasDe(bytes))
        documentos.append(SunatDocumento::fromJson(normalizeGuiaListRow(fila)));
    return ordenarEmitidosPorFechaYNumero(std::move(documentos));
}

// The best of `veces` runs of `paso`. What it hands back is what a caller
// keeps (the documents of a list): it is let go after the clock stops.
double mejorDe(int veces, const auto &paso)
{
    double mejor = 1e18;
    for (int i = 0; i < veces; ++i) {
        QElapsedTimer t;
        t.start();
        [[maybe_unused]] const auto guardado = paso();
        mejor = std::min(mejor, t.nsecsElapsed() / 1e6);
    }
    return mejor;
}

} // namespace

class BenchFacturacion : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_bytes = listaDeEmitidos(10000); }

    void bareParse()
    {
        qsizetype filas = 0;
        QBENCHMARK {
            filas = QJsonDocument::fromJson(m_bytes).object().value("data").toObject().value("items").toArray().size();
        }
        QCOMPARE(filas, 10000);
    }

    void decodeNormaliseOrder()
    {
        qsizetype filas = 0;
        QBENCHMARK {
            filas = leerLista(m_bytes).size();
        }
        QCOMPARE(filas, 10000);
    }

    // Both, best of ten, with the budget's ratio.
    void budget()
    {
        // Kept: the document and the documents outlive the clock, as a caller keeps them.
        const double bare = mejorDe(10, [this] { return QJsonDocument::fromJson(m_bytes); });
        const double lista = mejorDe(10, [this] { return leerLista(m_bytes); });
        const double unHilo = mejorDe(10, [this] { return leerListaEnUnHilo(m_bytes); });
        // Dropped: both let go of what they made before the clock stops.
        const double bareSuelto = mejorDe(10, [this] { return QJsonDocument::fromJson(m_bytes).isObject(); });
        const double listaSuelta = mejorDe(10, [this] { return leerLista(m_bytes).size(); });
        const QList<QJsonObject> filas = filasDe(m_bytes);
        QList<QJsonObject> normalizadas;
        const double normalizar = mejorDe(5, [&] {
            normalizadas = worker::mapInOrder(filas, &normalizeGuiaListRow);
            return 0;
        });
        QList<SunatDocumento> docs;
        const double leer = mejorDe(5, [&] {
            docs = SunatDocumento::listFromJson(normalizadas);
            return 0;
        });
        const double ordenar = mejorDe(5, [&] { return ordenarEmitidosPorFechaYNumero(docs); });
        qInfo("stages: normalise %.2f ms, read %.2f ms, order %.2f ms (%d threads)", normalizar, leer, ordenar,
              QThread::idealThreadCount());
        qInfo("%.1f MB, kept: bare parse %.2f ms, decode+normalise+read+order %.2f ms, ratio %.2f; on one thread "
              "%.2f ms, ratio %.2f",
              m_bytes.size() / 1e6, bare, lista, lista / bare, unHilo, unHilo / bare);
        qInfo("dropped: bare parse %.2f ms, decode+normalise+read+order %.2f ms, ratio %.2f", bareSuelto, listaSuelta,
              listaSuelta / bareSuelto);
    }

private:
    QByteArray m_bytes;
};

QTEST_GUILESS_MAIN(BenchFacturacion)
#include "bench_facturacion.moc"
