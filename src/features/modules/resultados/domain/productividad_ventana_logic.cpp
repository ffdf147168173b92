/*
 * Turns the ordered services and their windows into the rows and month bands of the timeline. Each
 * item yields up to two rows, a stoppage and a worked window, which are then sorted together. A
 * worked row keeps a pointer to its item while a stoppage row owns its values, and that pointer is
 * also what tells the two kinds apart.
 */
#include "features/modules/resultados/domain/productividad_ventana_logic.h"

#include "core/time/fecha_lima.h"

#include <algorithm>

using productividad_dias::diaCalendario;

ProductividadGanttFila ProductividadGanttFila::servicio(const ProductividadSecuenciaItem &item)
{
    return servicio(item, item.expedienteLabel());
}

// The window's own start stands in when there is no work start. That matters only through the
// public overload, since expandFilasGantt calls this with both work dates set.
ProductividadGanttFila ProductividadGanttFila::servicio(const ProductividadSecuenciaItem &item, QString label)
{
    ProductividadGanttFila f;
    f.m_item = &item;
    f.m_inicio = item.ventana.fechaInicioTrabajo.value_or(item.ventana.fechaDesde);
    f.m_inicioMs = f.m_inicio.toMSecsSinceEpoch();
    f.m_fin = item.finGantt();
    f.m_idEjecutora = item.servicio.idEjecutora;
    f.m_rowLabel = std::move(label);
    return f;
}

// m_item stays null, which is what esParalizacion() tests. The milliseconds are read from
// f.m_inicio because p.inicioGantt has already been moved from.
ProductividadGanttFila ProductividadGanttFila::paralizacion(ProductividadGanttFilaParalizacion p)
{
    ProductividadGanttFila f;
    f.m_inicio = std::move(p.inicioGantt);
    f.m_inicioMs = f.m_inicio.toMSecsSinceEpoch();
    f.m_fin = std::move(p.finGantt);
    f.m_idEjecutora = p.idEjecutora;
    f.m_rowLabel = QStringLiteral("Paralización");
    f.m_servicioLabel = std::move(p.servicioLabel);
    return f;
}

QList<ProductividadGanttFila> expandFilasGantt(const QList<ProductividadSecuenciaItem> &items)
{
    QList<ProductividadGanttFila> filas;
    filas.reserve(items.size() * 2);
    for (const ProductividadSecuenciaItem &item : items) {
        const ProductividadVentana &v = item.ventana;
        // A stoppage that starts and ends on the same day still gets a row; one that ends before
        // it starts gets none.
        const bool paralizada =
            v.paralizacionDesde && v.paralizacionHasta && !(*v.paralizacionHasta < *v.paralizacionDesde);
        const bool trabajada = v.fechaInicioTrabajo && v.fechaFinTrabajo;
        if (!paralizada && !trabajada)
            continue;
        // The same label names the worked row and becomes the stoppage's servicioLabel, since the
        // stoppage's own row label is fixed. A stoppage from 1 to 11 March with work from 12 to 20
        // gives two rows, the work sorted first as the newer start.
        const QString label = item.expedienteLabel();
        if (paralizada)
            filas.append(ProductividadGanttFila::paralizacion({diaCalendario(*v.paralizacionDesde),
                                                               diaCalendario(*v.paralizacionHasta),
                                                               item.servicio.idEjecutora, label}));
        if (trabajada)
            filas.append(ProductividadGanttFila::servicio(item, label));
    }
    // Starts compared as instants; labels by UTF-16 code units (QString's operator<).
    std::stable_sort(filas.begin(), filas.end(), [](const ProductividadGanttFila &a, const ProductividadGanttFila &b) {
        if (a.inicioMs() != b.inicioMs())
            return a.inicioMs() > b.inicioMs();
        return a.rowLabel() < b.rowLabel();
    });
    return filas;
}

QList<MonthBandLabel> monthsBand(const QDateTime &desde, const QDateTime &hasta)
{
    static const char *const nombres[] = {"Enero", "Febrero", "Marzo",     "Abril",   "Mayo",      "Junio",
                                          "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    const QDate from = fechaLima(desde);
    const QDate to = fechaLima(hasta);
    const bool unAnio = from.year() == to.year();
    // Comparing first days of months keeps the last month in, however early in it the range ends.
    const QDate ultimoMes(to.year(), to.month(), 1);

    QList<MonthBandLabel> bandas;
    for (QDate cursor(from.year(), from.month(), 1); !(cursor > ultimoMes); cursor = cursor.addMonths(1)) {
        const QString nombre = QString::fromUtf8(nombres[std::clamp(cursor.month() - 1, 0, 11)]);
        const QDate finMes(cursor.year(), cursor.month(), cursor.daysInMonth());
        // From 15 January to 10 March the bands are 15 to 31 January, the whole of February, and 1
        // to 10 March.
        bandas.append(MonthBandLabel{diaCalendario(cursor < from ? from : cursor), diaCalendario(to < finMes ? to : finMes),
                                     unAnio ? nombre : nombre + QLatin1Char(' ') + QString::number(cursor.year())});
    }
    return bandas;
}
