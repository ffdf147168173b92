// The services traceability reply of 10,000 services (three recurring
// expenses each, with payments and a purchase voucher), decoded against a
// bare QJsonDocument::fromJson of the same bytes, and the category donut
// over 10,000 rows.
#include "bench_median.h"
#include "features/modules/reportes/domain/reportes_kpi_categoria.h"
#include "features/modules/reportes/models/trazabilidad_reporte.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>

namespace {

// Joins the reply as raw bytes, so the text can mix what a decoder has to cope with: an amount as
// a string ("1250.50") beside amounts as numbers, and a second payment without
// requiere_comprobante. The line breaks inside the literals are plain JSON whitespace.
QByteArray respuesta(int servicios)
{
    QByteArray out = R"({"ok": true, "meses": ["2025-01"], "total": )" + QByteArray::number(servicios)
                     + R"(, "kpis": {"servicios": 1}, "servicios": [)";
    for (int s = 0; s < servicios; ++s) {
        // The comma goes before each element but the first, since JSON allows none after the last.
        if (s > 0)
            out += ',';
        out += R"({"id_servicio": )" + QByteArray::number(s) + R"(, "codigo": "EXP-)" + QByteArray::number(s)
               + R"(", "fecha_servicio": "2025-01-15", "cliente_nombre": "Cliente )" + QByteArray::number(s % 300)
               + R"(", "ejecutora_nombre": "Unidad )" + QByteArray::number(s % 12)
               + R"(", "monto_servicio": "1250.50", "igv": 225.09, "total_factura": 1475.59, "moneda": "PEN",
               "remitente": {"numero": "T001-1"}, "brechas": ["sin_cpe_venta"],
               "comprobante_venta": {"id_comprobante": 9, "serie_numero": "F001-1", "total": 1475.59,
               "items": [{"id_item": 1, "descripcion": "Flete", "cantidad": 1, "total": 1475.59}]},
               "cobros": [{"id_cobro": 1, "monto": 700, "medio_pago": "transferencia"}],
               "recorrido": [{"tipo": "servicio", "orden": 1}, {"tipo": "gasto_recurrente", "id_gasto": 3}],
               "gastos_recurrentes": [)";
        for (int g = 0; g < 3; ++g) {
            if (g > 0)
                out += ',';
            // s * 3 + g gives each expense its own id over the whole reply: service 2 holds 6, 7
            // and 8.
            out += R"({"id_gasto": )" + QByteArray::number(s * 3 + g)
                   + R"(, "fecha_gasto": "2025-01-16", "monto": 120.5, "economico_grupo": "Combustible",
                   "economico_generica": "Bienes", "economico_especifica": "Diésel", "pagado": 100,
                   "pendiente_pago": 20.5, "pagos": [{"id_pago": 4, "id_aplicacion": 5, "monto_aplicado": 100,
                   "requiere_comprobante": true}, {"id_pago": 6, "id_aplicacion": 7, "monto_aplicado": 0.5}],
                   "comprobantes": [{"id_comprobante": 8, "serie_numero": "E001-9", "total": 100,
                   "items": [{"id_item": 2, "descripcion": "Diésel B5", "cantidad": 10, "total": 100}]}]})";
        }
        // Closes the expenses array and the service; the same two characters after the loop close
        // the services array and the reply.
        out += "]}";
    }
    out += "]}";
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QByteArray bytes = respuesta(10000);
    // The floor for the next figure: the same bytes parsed and thrown away, with no model built.
    const double bare = benchMedianMs(7, [&] { (void)QJsonDocument::fromJson(bytes); });
    qsizetype n = 0;
    // Parses again and then decodes, so the ratio printed below includes the bare parse. With 200
    // ms bare and 500 ms here it reads 2.5x, of which 300 ms is building the models.
    const double decoded = benchMedianMs(7, [&] {
        n = TrazabilidadServiciosResponse::fromJson(QJsonDocument::fromJson(bytes).object()).servicios.size();
    });
    out << "reply " << bytes.size() / 1024 << " KB, " << n << " services\n";
    out << "bare fromJson: " << bare << " ms; decoded: " << decoded << " ms (" << decoded / bare << "x)\n";

    const auto etiqueta = [](const QString &k) { return ReportesKpiCategoria::labelOf(k, {}, QStringLiteral("Sin")); };
    const QList<facets::Argb> paleta{0xFFFF0000, 0xFFDC2626, 0xFFF87171, 0xFFB91C1C};
    // Two extremes for the grouping: with 300 keys each one gathers 33 or 34 rows, with 10,000
    // each row is a key of its own. Both have far more keys than the palette has colours.
    for (const int distintas : {300, 10000}) {
        QStringList claves;
        // Keys are made before the clock starts, so buildView is measured without the cost of
        // keyOf.
        for (int i = 0; i < 10000; ++i)
            claves << ReportesKpiCategoria::keyOf(QStringLiteral("Cliente %1").arg(i % distintas));
        const double sin = benchMedianMs(15, [&] {
            (void)ReportesKpiCategoria::buildView(0xFFFF0000, 0xFFCBD5E1, claves, etiqueta, paleta, std::nullopt);
        });
        // The same call with one key selected. Client 7 occurs in both rounds, as 7 is below 300
        // and 10,000, so the two selections are comparable.
        const double con = benchMedianMs(15, [&] {
            (void)ReportesKpiCategoria::buildView(0xFFFF0000, 0xFFCBD5E1, claves, etiqueta, paleta,
                                                  QStringLiteral("v:cliente 7"));
        });
        out << "buildView, 10,000 rows, " << distintas << " keys: " << sin << " ms; with a selection: " << con
            << " ms\n";
    }
    return 0;
}
