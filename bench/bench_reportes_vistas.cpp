// The services traceability view over 5,000 services (three recurring
// expenses each, two payments and a purchase voucher of one line): the model
// set and the first frame painted, one scroll step and opening one service,
// in the flat table, the hierarchical table and the cards.
#include "bench_median.h"
#include "features/modules/reportes/domain/reportes_servicios_config.h"
#include "features/modules/reportes/ui/servicios_jerarquia_view.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QTextStream>

namespace {

// Goes through JSON objects and fromJson, so the view gets models made by the decoder. All of it
// happens before any measurement.
QList<ServicioTrazabilidad> servicios(int n)
{
    QList<ServicioTrazabilidad> out;
    out.reserve(n);
    for (int s = 0; s < n; ++s) {
        QJsonArray gastos;
        for (int g = 0; g < 3; ++g) {
            // Unique across all services, and used for the voucher as well, so no two vouchers
            // share an id. Payment ids do repeat: each expense has payments 4 and 6, and its
            // voucher names payment 4.
            const int id = s * 3 + g;
            gastos.append(QJsonObject{
                {"id_gasto", id}, {"fecha_gasto", "2025-01-16"}, {"monto", 120.5}, {"economico_grupo", "Combustible"},
                {"economico_generica", "Bienes"}, {"economico_especifica", "Diésel"},
                {"pagos", QJsonArray{QJsonObject{{"id_pago", 4}, {"id_aplicacion", 5}, {"monto_aplicado", 100},
                                                 {"medio_pago", "transferencia"}, {"requiere_comprobante", true}},
                                     QJsonObject{{"id_pago", 6}, {"id_aplicacion", 7}, {"monto_aplicado", 0.5}}}},
                {"comprobantes",
                 QJsonArray{QJsonObject{{"id_comprobante", id}, {"serie_numero", "E001-9"}, {"total", 100}, {"id_pago", 4},
                                        {"items", QJsonArray{QJsonObject{{"id_item", 2}, {"descripcion", "Diésel B5"},
                                                                         {"cantidad", 10}, {"total", 100}}}}}}}});
        }
        out.append(ServicioTrazabilidad::fromJson(QJsonObject{
            {"id_servicio", s}, {"codigo", QStringLiteral("EXP-%1").arg(s)}, {"fecha_servicio", "2025-01-15"},
            {"cliente_nombre", QStringLiteral("Cliente %1").arg(s % 300)}, {"estado", "confirmado"},
            {"ejecutora_nombre", QStringLiteral("Unidad %1").arg(s % 12)}, {"ingreso_esperado", 1250.5},
            {"gastos_recurrentes", gastos}}));
    }
    return out;
}

ServiciosJerarquiaEntrada entrada(const QStringList &seleccion, bool tabla)
{
    const QStringList n = ReportesServiciosConfig::normalizarSeleccion(seleccion);
    ServiciosJerarquiaEntrada e;
    e.tokens = QSet<QString>(n.cbegin(), n.cend());
    // The order matters, because each level switches on the one above it: vouchers need payments,
    // and payments need expenses. A normalised list with only comprobantes_compra sets all three
    // flags. contains compares whole tokens, so "pagos.cuenta" does not count as "pagos".
    e.verComprobantes = n.contains("comprobantes_compra");
    e.verPagos = n.contains("pagos") || e.verComprobantes;
    e.verGastos = n.contains("gastos_recurrentes") || e.verPagos;
    e.vistaTabla = tabla;
    return e;
}

} // namespace

int main(int argc, char **argv)
{
    // Set without looking at the environment, so the bench runs offscreen whatever was asked for.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Comes before the first view is made: with animations scaled to zero, opening a service does
    // not spread over frames that the timed lambda would miss.
    ServiciosJerarquiaView::setEscalaAnimaciones(0);
    QTextStream out(stdout);
    const QList<ServicioTrazabilidad> datos = servicios(5000);
    const QStringList todo{"identificacion_servicio.estado", "gastos_recurrentes.monto", "pagos.cuenta",
                           "comprobantes_compra"};
    struct Caso
    {
        const char *nombre;
        ServiciosJerarquiaEntrada e;
        // Key of the service to open, or an empty string when the case has nothing to open. The
        // prefix differs between the hierarchical table and the cards.
        const char *abrir;
    };
    const QList<Caso> casos{{"plana", entrada({}, true), ""},
                            {"jerárquica", entrada(todo, true), "s:2500"},
                            {"tarjetas", entrada(todo, false), "sd:2500"}};
    for (const Caso &c : casos) {
        // A new view each pass, so its construction, the empty show and its destruction are part
        // of the figure along with the model and the first frame.
        const double primerCuadro = benchMedianMs(7, [&] {
            ServiciosJerarquiaView v;
            v.resize(1280, 900);
            v.show();
            QCoreApplication::processEvents();
            v.setDatos(datos, c.e);
            v.repaint();
        });
        // A second view, kept for both the scroll and the opening below, so these start from a
        // filled and settled list.
        ServiciosJerarquiaView v;
        v.resize(1280, 900);
        v.setDatos(datos, c.e);
        v.show();
        QCoreApplication::processEvents();
        QScrollBar *bar = v.lista()->verticalScrollBar();
        const double paso = benchMedianMs(51, [&] {
            // 51 passes move the bar by 6,120 in all, each showing fresh content; setValue stops
            // at the maximum, after which a pass would repaint the same place.
            bar->setValue(bar->value() + 120);
            v.lista()->viewport()->repaint();
        });
        double abrir = 0;
        // False for the flat table, whose 0 ms in the output means that nothing was opened.
        if (*c.abrir) {
            // Ids start at 0 and follow the list, so service 2500 is also the entry at index 2500.
            // It is brought into view first, or the repaint would not include the opened content.
            v.lista()->scrollTo(v.model()->index(2500));
            QCoreApplication::processEvents();
            abrir = benchMedianMs(7, [&] {
                // Each pass reverses the one before, so the seven samples mix four of one
                // direction with three of the other, and the median covers both.
                v.toggle(QString::fromLatin1(c.abrir));
                // Handles the events the toggle posted before the forced repaint, so that work is
                // timed too.
                QCoreApplication::processEvents();
                v.lista()->viewport()->repaint();
            });
        }
        out << c.nombre << ": model and first frame " << primerCuadro << " ms, scroll step " << paso
            << " ms, open or close one service " << abrir << " ms\n";
    }
    return 0;
}
