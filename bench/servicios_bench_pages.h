/*
 * Builds service rows as JSON text, cuts them into numbered pages and answers them from a fake
 * service, with a bare fetch loop as the baseline for fuller loads. pagesOf() makes the bodies,
 * servePages() hands them out by the "page" parameter, and fetchBare() requests them in order
 * through the API client.
 */
#pragma once

// Service list pages for the benchmarks: rows of some forty fields, as the
// service sends them, served by page number.

#include "core/api/api_client.h"
#include "fake_service.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QUrlQuery>
#include <qcoro/qcorotask.h>

namespace servicios_bench {

// Sets both how pagesOf() cuts the pages and what fetchBare() asks for. The fake service ignores
// the requested size, so the two agree only through this constant.
inline constexpr int kPageSize = 100;

inline QByteArray servicioRow(int i)
{
    // Repeated markers share one arg(), and the calls go in marker order. Row 10 gets month 11,
    // day 11 and, as every tenth row, es_activo false.
    return QStringLiteral(
               "{\"id_servicio\":%1,\"id_organizacion\":3,\"codigo\":\"EXP-%1\",\"fecha_servicio\":\"2026-%2-%3\","
               "\"id_cliente\":%4,\"id_conductor\":%5,\"id_vehiculo\":%6,\"id_flete\":%7,\"id_ejecutora\":2,"
               "\"cliente_nombre\":\"AGREGADOS DEL SUR %4 S.A.C.\",\"cliente_nro_doc\":\"2060%8\","
               "\"conductor_nombre\":\"QUISPE MAMANI ROSA %5\",\"conductor_dni\":\"4%8\",\"vehiculo_placa\":\"A%6-XY\","
               "\"vehiculo_secundario_placa\":\"C%6-ZZ\",\"flete_descripcion\":\"Lima - Ica\",\"flete_monto_base\":1850.5,"
               "\"flete_moneda\":\"PEN\",\"origen\":\"Lima\",\"destino\":\"Ica\",\"descripcion_carga\":\"Arena gruesa\","
               "\"numero_guia_remision\":\"T001-%1\",\"estado_remitente\":\"completo\",\"modo_remitente\":\"virtual\","
               "\"numero_guia_transportista\":\"V001-%1\",\"estado_transportista\":\"pendiente\",\"peso_ticket\":\"28.5\","
               "\"peso_bruto_kg\":42000,\"peso_tara_kg\":13500,\"numero_ticket_peso\":\"TK-%1\",\"base_imponible\":1568.22,"
               "\"igv\":282.28,\"total_factura\":1850.5,\"detraccion\":74.02,\"modo_detraccion\":\"cliente\","
               "\"estado\":\"borrador\",\"docs_json\":{\"validaciones\":[]},\"es_activo\":%9}")
        .arg(i)
        .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
        .arg(i % 40)
        .arg(i % 60)
        .arg(100 + i % 30)
        .arg(i % 25)
        .arg(i, 7, 10, QLatin1Char('0'))
        .arg(i % 10 == 0 ? "false" : "true")
        .toUtf8();
}

inline QList<QByteArray> pagesOf(int total)
{
    QList<QByteArray> out;
    // A total of 250 gives pages of 100, 100 and 50 rows, each stating the total of 250. A total
    // of 0 gives no pages.
    for (int first = 1; first <= total; first += kPageSize) {
        QByteArray body = "{\"items\":[";
        for (int i = first; i < first + kPageSize && i <= total; ++i)
            body += (i == first ? "" : ",") + servicioRow(i);
        out << body + "],\"total\":" + QByteArray::number(total) + "}";
    }
    return out;
}

inline void servePages(FakeService &service, QList<QByteArray> bodies)
{
    // The handler owns the bodies, since it answers requests long after this call has returned.
    service.on("GET", QStringLiteral("/api/auth/servicios/"), [bodies = std::move(bodies)](const FakeRequest &request) {
        const int page = QUrlQuery(request.query).queryItemValue(QStringLiteral("page")).toInt();
        // A missing or unreadable page number converts to 0 and gets the empty reply, as does a
        // page past the last.
        if (page < 1 || page > bodies.size())
            return FakeResponse::json(200, "{\"items\":[],\"total\":0}");
        return FakeResponse::json(200, bodies.at(page - 1));
    });
}

// The floor: the pages fetched one after another through the client stack, bare-parsed.
inline QCoro::Task<int> fetchBare(ApiClient *client, QString base, int count)
{
    // Counts the bodies that parse as a JSON object, so a result below `count` shows that some
    // page failed. Each page is requested only after the one before is parsed. `base` is taken by
    // value because the coroutine outlives its caller's arguments; the client must stay alive
    // until it ends.
    int parsed = 0;
    for (int page = 1; page <= count; ++page) {
        const QUrl url(base + QStringLiteral("/api/auth/servicios/?page=%1&page_size=%2").arg(page).arg(kPageSize));
        QCoro::Task<HttpResponse> sending = client->send("GET", url);
        const HttpResponse response = co_await std::move(sending);
        if (QJsonDocument::fromJson(response.body).isObject())
            ++parsed;
    }
    co_return parsed;
}

} // namespace servicios_bench
