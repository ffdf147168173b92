#pragma once

#include "listado_fixture.h"

#include <QJsonDocument>
#include <QTest>

// Small builders of the service's rows, and the rows of a loaded listing
// picked by a short name ("linea:101", "gasto:8", "comp:21").
namespace listado_filas {

using namespace listado_fixture;

inline QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// An expense waiting for its voucher; `extra` adds fields ("\"k\":v,…").
inline QByteArray gasto(qint64 id, const QByteArray &extra = {})
{
    return "{\"id_gasto\":" + n(id)
           + ",\"monto_total\":100,\"moneda\":\"PEN\",\"requiere_comprobante\":true,"
             "\"requiere_comprobante_definido\":true"
           + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}

// The application line of an expense in a payment.
inline QByteArray linea(qint64 idGasto, qint64 idAplicacion, const QByteArray &extra = {})
{
    return "{\"id_gasto\":" + n(idGasto) + ",\"id_aplicacion\":" + n(idAplicacion)
           + ",\"monto_aplicado_en_pago\":100,\"moneda\":\"PEN\",\"requiere_comprobante\":true,"
             "\"requiere_comprobante_definido\":true"
           + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}

// A confirmed payment justified per expense, or one voucher for all of `paraTodos`.
inline QByteArray pago(qint64 id, const char *fecha, const QList<qint64> &paraTodos = {}, const QByteArray &extra = {})
{
    QByteArray meta = "{\"comprobante_modo\":\"por_gasto\"}";
    if (!paraTodos.isEmpty()) {
        QByteArray snap;
        for (qint64 g : paraTodos)
            snap += QByteArray(snap.isEmpty() ? "" : ",") + "{\"id_gasto\":" + n(g) + ",\"monto_aplicado\":100}";
        meta = "{\"comprobante_modo\":\"para_todos\",\"comprobante_aplicaciones_snapshot\":[" + snap + "]}";
    }
    return "{\"id_pago\":" + n(id) + ",\"monto\":100,\"fecha_pago\":\"" + fecha
           + "\",\"estado\":\"confirmado\",\"meta_json\":" + meta + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}

inline QJsonObject objeto(const QByteArray &json)
{
    const QJsonDocument d = QJsonDocument::fromJson(json);
    Q_ASSERT_X(d.isObject(), "objeto", json.constData());
    return d.object();
}

// The row of the loaded data that the name picks; QFAIL-style empty row
// when nothing matches is reported by the caller.
inline std::optional<ComprobantesListadoItem> fila(const ComprobantesListadoModel &m, const QString &nombre)
{
    const QStringList p = nombre.split(QLatin1Char(':'));
    const qint64 id = p.value(1).toLongLong();
    if (p.first() == QLatin1String("linea")) {
        for (const GastoPendiente &l : m.lineasAplicacionRequierenComprobante())
            if (l.idAplicacionPago == id)
                return ComprobantesListadoItem::deGasto(l);
    } else if (p.first() == QLatin1String("gasto")) {
        for (const GastoPendiente &g : m.gastosPendientesComprobante())
            if (g.idGasto == id)
                return ComprobantesListadoItem::deGasto(g);
    } else if (p.first() == QLatin1String("comp")) {
        for (const QJsonObject &c : m.comprobantes())
            if (c.value(QStringLiteral("id_comprobante")).toInteger() == id)
                return ComprobantesListadoItem::deComprobante(c);
    }
    return std::nullopt;
}

inline QList<ComprobantesListadoItem> filas(const ComprobantesListadoModel &m, const QStringList &nombres)
{
    QList<ComprobantesListadoItem> out;
    for (const QString &nombre : nombres) {
        std::optional<ComprobantesListadoItem> f = fila(m, nombre);
        if (!f)
            qWarning("no row %s", qPrintable(nombre));
        else
            out.append(*f);
    }
    return out;
}

} // namespace listado_filas
