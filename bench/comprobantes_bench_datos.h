/*
 * Generates linked expenses, payments and vouchers as ready JSON text and registers them as whole,
 * unpaged lists on a fake service. datosGrandes() builds the rows, with ids computed so that the
 * three lists refer to one another, and servir() wraps each list in an "items" object. Everything
 * derives from running numbers, so each run gets the same data.
 */
#pragma once

// What the vouchers benches share: rows as the service writes them and the
// four lists the fake service answers.

#include "fake_service.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace comprobantes_bench {

inline QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// The rows must already be complete JSON objects. An empty list still gives a valid reply,
// {"items":[]}.
inline QByteArray lista(const QList<QByteArray> &filas)
{
    return "{\"items\":[" + filas.join(',') + "]}";
}

struct Datos
{
    QList<QByteArray> gastos;
    QList<QByteArray> agrupados;
    QList<QByteArray> comprobantes;
};

// The reply bodies are joined here, so rows added to the data afterwards do not reach the service.
// The plain payments list is always empty: payments come only through the grouped route.
inline void servir(FakeService &service, const Datos &d)
{
    service.on("GET", QStringLiteral("/api/auth/comprobantes/"), FakeResponse::json(200, lista(d.comprobantes)));
    service.on("GET", QStringLiteral("/api/auth/pagos/gastos"), FakeResponse::json(200, lista(d.gastos)));
    service.on("GET", QStringLiteral("/api/auth/pagos/agrupados-con-gastos"), FakeResponse::json(200, lista(d.agrupados)));
    service.on("GET", QStringLiteral("/api/auth/pagos/"), FakeResponse::json(200, lista({})));
}

inline constexpr int kGastosGrandes = 10550;
// Half the expenses, because each payment takes two; this keeps the highest expense id a payment
// names within the list.
inline constexpr int kPagosGrandes = kGastosGrandes / 2;
inline constexpr int kComprobantesGrandes = 2000;

// About 10,000 listing rows: 10,550 expenses, 5,275 payments of two lines each
// (one in ten for all its expenses), 2,000 vouchers, one in five in USD.
inline Datos datosGrandes()
{
    Datos d;
    for (int g = 1; g <= kGastosGrandes; ++g)
        d.gastos << "{\"id_gasto\":" + n(g) + ",\"monto_total\":" + n(50 + g % 70) + ",\"descripcion\":\"Combustible "
                        + n(g) + "\",\"economico_generica\":\"Generica " + n(g % 13)
                        + "\",\"economico_especifica\":\"Especifica " + n(g % 29) + "\",\"servicio_codigo\":\"S-"
                        + n(1 + g % 400) + "\",\"id_servicio\":" + n(1 + g % 400) + ",\"fecha_gasto\":\"2026-0"
                        + n(1 + g % 9) + "-1" + n(g % 10) + "\",\"requiere_comprobante\":true}";
    for (int p = 1; p <= kPagosGrandes; ++p) {
        // Payment p covers expenses 2p-1 and 2p, so each expense belongs to exactly one payment.
        // Payment 3 takes 5 and 6 with application ids 31 and 32; the last, 5275, takes 10549 and
        // 10550. Two lines of 40 make its amount of 80.
        const qint64 g1 = 2 * p - 1;
        const qint64 g2 = 2 * p;
        const QByteArray meta =
            p % 10 ? QByteArray(R"(,"meta_json":{"comprobante_modo":"por_gasto"})")
                  : ",\"meta_json\":{\"comprobante_modo\":\"para_todos\",\"comprobante_aplicaciones_snapshot\":[{\"id_gasto\":"
                        + n(g1) + ",\"monto_aplicado\":40},{\"id_gasto\":" + n(g2) + ",\"monto_aplicado\":40}]}";
        const auto linea = [&](qint64 g, qint64 ap) {
            return "{\"id_gasto\":" + n(g) + ",\"id_aplicacion\":" + n(ap)
                   + ",\"monto_aplicado_en_pago\":40,\"requiere_comprobante\":true}";
        };
        d.agrupados << "{\"pago\":{\"id_pago\":" + n(p) + ",\"monto\":80,\"estado\":\"confirmado\",\"fecha_pago\":\"2026-0"
                           + n(1 + p % 9) + "-2" + n(p % 8) + "\"" + meta + "},\"gastos\":[" + linea(g1, 10 * p + 1) + ","
                           + linea(g2, 10 * p + 2) + "]}";
    }
    for (int c = 1; c <= kComprobantesGrandes; ++c) {
        // Steps of 7 share no factor with 5275, so the 2,000 vouchers fall on different payments.
        // Voucher 1 goes to payment 8, expense 15, application 81.
        const qint64 p = 1 + (c * 7) % kPagosGrandes;
        const qint64 g = 2 * p - 1;
        // Every tenth payment is paid for all its expenses together, so its voucher names no
        // application: voucher 7 lands on payment 50 and leaves the field out.
        const QByteArray ap = p % 10 ? ",\"id_aplicacion\":" + n(10 * p + 1) : QByteArray();
        // The detail lines come out of order and one has no "orden", so a reader that sorts them
        // has work to do.
        d.comprobantes << "{\"id_comprobante\":" + n(c) + ",\"id_pago\":" + n(p) + ",\"id_gasto\":" + n(g) + ap
                              + ",\"estado\":\"" + (c % 4 ? "confirmado" : "borrador")
                              + "\",\"serie\":\"F001\",\"numero\":\"" + n(c) + "\",\"total\":" + n(30 + c % 20)
                              + ",\"moneda\":\"" + (c % 5 ? "PEN" : "USD") + "\",\"id_archivo\":" + n(5000 + c)
                              + ",\"fecha_emision\":\"2026-03-0" + n(1 + c % 9)
                              + "\",\"detalle_lineas\":[{\"descripcion\":\"Peaje\",\"orden\":2},{\"descripcion\":"
                                "\"Diesel\"},{\"descripcion\":\"Cochera\",\"orden\":1}]}";
    }
    return d;
}

} // namespace comprobantes_bench
