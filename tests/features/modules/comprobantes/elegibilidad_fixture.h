#pragma once

#include "listado_fixture.h"

#include <QStringList>

// Expenses, payments and vouchers where the action button and the closing
// by exception have each of their cases, for the listing and the screen.
namespace elegibilidad_fixture {

using listado_fixture::grupoJson;
using listado_fixture::Respuestas;

inline QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// A line of `total` with `pagado` applied by treasury.
inline QByteArray linea(qint64 gasto, qint64 aplicacion, const QByteArray &pagado, const QByteArray &total = {},
                 const QByteArray &extra = {})
{
    return "{\"id_gasto\":" + n(gasto) + ",\"id_aplicacion\":" + n(aplicacion) + ",\"monto_aplicado_en_pago\":" + pagado
           + ",\"monto_total\":" + (total.isEmpty() ? pagado : total)
           + ",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true" + extra + "}";
}

inline QByteArray base(qint64 gasto, const QByteArray &extra = {})
{
    return "{\"id_gasto\":" + n(gasto)
           + ",\"monto_total\":100,\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true,\"fecha_gasto\":\"2026-02-01\"" + extra + "}";
}

inline QByteArray pago(qint64 id, const QByteArray &meta)
{
    return "{\"id_pago\":" + n(id) + ",\"monto\":100,\"fecha_pago\":\"2026-02-20\",\"estado\":\"confirmado\",\"meta_json\":" + meta + "}";
}

inline QByteArray voucher(qint64 id, const QByteArray &enlace, const QByteArray &estado, const QByteArray &total,
                   const QByteArray &extra = {})
{
    return "{\"id_comprobante\":" + n(id) + "," + enlace + ",\"estado\":\"" + estado + "\",\"total\":" + total
           + ",\"tipo\":\"01\",\"serie\":\"F001\",\"numero\":\"" + n(id) + "\",\"fecha_emision\":\"2026-03-10\"" + extra + "}";
}

inline const QByteArray kCierre = R"(,"cierre_excepcion_rendicion":{"motivo":"Sin sustento","usuario":"caja"})";

// Payment 10 per expense: line 101 paid in full, 60 of 100 justified; 102
// paid in full, nothing registered; 103 paid 40 of 100 with 20 justified
// (covered only by a draft payment when `borradorPago`); 105 exempt.
// Payment 42 for all: lines 4201 and 4202 paid in full, a draft of 30.
// Payment 43 for all: one line, a draft of 10. With `lleno101` line 101 is
// justified in full and a draft is linked to it besides.
inline Respuestas escenario(const QStringList &variantes = {})
{
    const auto hay = [&](const char *v) { return variantes.contains(QLatin1String(v)); };
    Respuestas r;
    const QByteArray pago103 = hay("borradorPago") ? R"(,"pendiente":60,"id_pago_borrador":77)" : R"(,"pendiente":60)";
    for (qint64 g : {1, 2, 3, 4, 5, 6})
        r.pendientes << base(g, g == 3 ? pago103 : QByteArray());
    r.pendientes << base(7, R"(,"estado_comprobante":"no_aplica")");
    r.todos = r.pendientes;
    r.agrupados = {
        grupoJson(pago(10, R"({"comprobante_modo":"por_gasto"})"),
                  {linea(1, 101, "100"), linea(2, 102, "100"), linea(3, 103, "40", "100", pago103),
                   linea(7, 105, "100", "100", R"(,"estado_comprobante":"no_aplica")")}),
        grupoJson(pago(42, R"({"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":4,"monto_aplicado":50},{"id_gasto":5,"monto_aplicado":50}]})"),
                  {linea(4, 4201, "50"), linea(5, 4202, "50")}),
        grupoJson(pago(43, R"({"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":6,"monto_aplicado":40}]})"),
                  {linea(6, 4301, "40")}),
    };
    r.comprobantes = {
        voucher(1, R"("id_aplicacion":101,"id_pago":10,"id_gasto":1)", "confirmado", hay("lleno101") ? "100" : "60"),
        voucher(3, R"("id_aplicacion":103,"id_pago":10,"id_gasto":3)", "confirmado", "20"),
        voucher(43, R"("id_pago":43,"ids_gasto":[6])", "borrador", "10"),
    };
    if (!hay("sinBorrador42"))
        r.comprobantes << voucher(42, R"("id_pago":42,"ids_gasto":[4,5])", "borrador", "30",
                                  hay("borrador42Cerrado") ? kCierre : QByteArray());
    if (hay("lleno101"))
        r.comprobantes << voucher(8, R"("id_aplicacion":101,"id_pago":10,"id_gasto":1)", "borrador", "5");
    if (hay("borrador101Cerrado"))
        r.comprobantes << voucher(9, R"("id_aplicacion":101,"id_pago":10,"id_gasto":1)", "borrador", "5", kCierre);
    return r;
}

} // namespace elegibilidad_fixture
