/*
 * Turns JSON text into expenses, payments and payments with their lines, and turns results back
 * into short text that a test table can compare. Expenses pass through gastoDe whether they are
 * read alone, in a list or inside a payment, so its treatment of blank modes holds everywhere. The
 * helpers keep no state.
 */
#pragma once

#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago.h"
#include "features/finance/models/pago_con_gastos_grupo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// Records of the voucher rules' tests, written as the service's JSON so a
// table row reads like the data it stands for.
namespace fiscal_fixtures {

// Text that does not parse, or is not an object, gives an empty object, so a typo in a table
// yields a default record and not a parse error.
inline QJsonObject objeto(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

inline QList<QJsonObject> objetos(const QByteArray &json)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out.append(v.toObject());
    return out;
}

// The JSON reader drops a blank voucher mode; a typed record may still
// carry one, so a blank `pago_comprobante_modo` is kept as written.
inline GastoPendiente gastoDe(const QJsonObject &o)
{
    GastoPendiente g = GastoPendiente::fromJson(o);
    const QJsonValue modo = o.value(QStringLiteral("pago_comprobante_modo"));
    // The isString test leaves absent and null modes as fromJson read them; only a written blank
    // such as " " is put back.
    if (modo.isString() && modo.toString().trimmed().isEmpty())
        g.pagoComprobanteModo = modo.toString();
    return g;
}

inline GastoPendiente gasto(const QByteArray &json)
{
    return gastoDe(objeto(json));
}

inline QList<GastoPendiente> gastosDe(const QJsonArray &array)
{
    QList<GastoPendiente> out;
    for (const QJsonValue &v : array)
        out.append(gastoDe(v.toObject()));
    return out;
}

inline QList<GastoPendiente> gastos(const QByteArray &json)
{
    return gastosDe(QJsonDocument::fromJson(json).array());
}

inline Pago pago(const QByteArray &json)
{
    return Pago::fromJson(objeto(json));
}

inline QList<Pago> pagos(const QByteArray &json)
{
    QList<Pago> out;
    for (const QJsonObject &o : objetos(json))
        out.append(Pago::fromJson(o));
    return out;
}

// [{"pago":{...},"gastos":[...]}, ...]
inline QList<PagoConGastosGrupo> pagosConLineas(const QByteArray &json)
{
    QList<PagoConGastosGrupo> out;
    for (const QJsonObject &o : objetos(json))
        out.append({Pago::fromJson(o.value(QStringLiteral("pago")).toObject()), gastosDe(o.value(QStringLiteral("gastos")).toArray())});
    return out;
}

// The dash keeps an absent id apart from 0, which prints as "0".
inline QString opt(const std::optional<qint64> &n)
{
    return n ? QString::number(*n) : QStringLiteral("-");
}

// An empty text prints as nothing and an absent one as a dash, so the two stay distinguishable.
inline QString opt(const std::optional<QString> &t)
{
    return t ? *t : QStringLiteral("-");
}

inline QString ids(const QList<qint64> &lista)
{
    QStringList out;
    for (const qint64 id : lista)
        out.append(QString::number(id));
    return out.join(QLatin1Char(','));
}

// The voucher-relevant state of an expense row, one line of text.
inline QString filaGasto(const GastoPendiente &g)
{
    QString meta;
    if (g.metaJson)
        meta = QString::fromUtf8(QJsonDocument(*g.metaJson).toJson(QJsonDocument::Compact));
    // Each arg call fills the lowest numbers still open, so the calls must keep this order: the id
    // for %1, four texts for %2 to %5, the flag for %6 and five texts for %7 to %11.
    return QStringLiteral("g%1 ap%2 ref%3 borr%4 modo=%5 req=%6 pagado=%7 aplicado=%8 suj=%9 nosuj=%10 meta=%11")
        .arg(g.idGasto)
        .arg(opt(g.idAplicacionPago), opt(g.idPagoReferenciaComprobantes), opt(g.idPagoBorrador), opt(g.pagoComprobanteModo))
        .arg(g.requiereComprobante ? 1 : 0)
        .arg(g.pagado.toString(), g.montoAplicadoEnPago ? g.montoAplicadoEnPago->toString() : QStringLiteral("-"),
             g.montoPagadoSujetoComprobante.toString(), g.montoPagadoNoSujetoComprobante.toString(), meta);
}

} // namespace fiscal_fixtures
