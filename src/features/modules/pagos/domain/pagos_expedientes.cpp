/*
 * Sorts expenses into dossier groups and paid lines into payment groups, and derives the keys and
 * labels both use. A dossier key comes from the trimmed service code, else from the id of an
 * "eventual" expense, else it is the shared no-dossier key. Grouping works on positions in the
 * caller's list, orders the groups once each has its sort data, and copies expenses only when full
 * groups are asked for. The paid listing instead finds a payment id for each line, gathers lines
 * by it and sorts the resulting rows by date. No state is kept between calls; payment data is read
 * through the lookup passed in.
 */
#include "features/modules/pagos/domain/pagos_expedientes.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Tests only the type and the id: callers must first have found the service code empty, as both
// key and text do.
bool esEventualSinCodigo(const GastoPendiente &gasto)
{
    return gasto.tipoGasto == QLatin1String("eventual") && gasto.idGasto > 0;
}

// Trimming makes a code of blanks count as no code.
QString codigoServicio(const GastoPendiente &gasto)
{
    return gasto.servicioCodigo ? gasto.servicioCodigo->trimmed() : QString();
}

// What a dossier is ordered by.
struct OrdenExpediente
{
    qint64 creacion = 0;
    QString etiqueta; // lower-cased
};

// Negative puts `a` first. The no-dossier key leads whatever its data; then the higher creation
// value comes first, so dossiers without a service id (0) go last; equal values fall back to the
// label.
int compararOrden(const QString &a, const OrdenExpediente &oa, const QString &b, const OrdenExpediente &ob)
{
    const bool sinA = a == kPagosSinExpediente;
    const bool sinB = b == kPagosSinExpediente;
    if (sinA || sinB)
        return sinA == sinB ? 0 : (sinA ? -1 : 1);
    if (oa.creacion != ob.creacion)
        return oa.creacion > ob.creacion ? -1 : 1;
    return oa.etiqueta.compare(ob.etiqueta);
}

// The smaller of `menor` and the expense's service id above 0 (`menor` 0: none yet).
qint64 menorServicio(qint64 menor, const GastoPendiente &g)
{
    // With `menor` 7 an id of 5 gives 5; with `menor` 0 an id of 9 gives 9; a missing, zero or
    // negative id leaves `menor` as it was.
    return g.idServicio && *g.idServicio > 0 && (menor == 0 || *g.idServicio < menor) ? *g.idServicio : menor;
}

// The result points into `gastos`, so it holds only while that list is alive and unchanged.
const GastoPendiente *primeroConKey(const QString &key, const QList<GastoPendiente> &gastos)
{
    for (const GastoPendiente &g : gastos)
        if (pagarExpedienteKey(g) == key)
            return &g;
    return nullptr;
}

} // namespace

QString codigoGastoEventual(qint64 idGasto)
{
    // Id 42 gives "EVE-00000042"; 8 is a minimum width, so longer ids are not cut.
    return QStringLiteral("EVE-") + QStringLiteral("%1").arg(idGasto, 8, 10, QLatin1Char('0'));
}

// Lower-casing makes "AB-1" and " ab-1" one dossier. The text shown must follow the same order of
// choices, or a label would not match its group.
QString pagarExpedienteKey(const GastoPendiente &gasto)
{
    const QString codigo = codigoServicio(gasto);
    if (!codigo.isEmpty())
        return QLatin1String("exp:") + codigo.toLower();
    if (esEventualSinCodigo(gasto))
        return QLatin1String("exp:") + codigoGastoEventual(gasto.idGasto).toLower();
    return kPagosSinExpediente;
}

QString textoExpedienteGasto(const GastoPendiente &gasto)
{
    const QString codigo = codigoServicio(gasto);
    if (!codigo.isEmpty())
        return codigo;
    if (esEventualSinCodigo(gasto))
        return codigoGastoEventual(gasto.idGasto);
    return QStringLiteral("—");
}

QString pagarExpedienteLabel(const QString &key, const QList<GastoPendiente> &gastos,
                             const QList<GastoPendiente> *itemsGrupo)
{
    if (key == kPagosSinExpediente)
        return QStringLiteral("Sin expediente");
    const GastoPendiente *g = itemsGrupo ? primeroConKey(key, *itemsGrupo) : nullptr;
    if (!g)
        g = primeroConKey(key, gastos);
    if (g)
        return textoExpedienteGasto(*g);
    // With no expense left to read the text from, the label is rebuilt from the key:
    // "exp:eve-00000042" gives "EVE-00000042", while other codes stay lower-cased because the key
    // has lost their case.
    if (key.startsWith(QLatin1String("exp:"))) {
        const QString resto = key.mid(4);
        return resto.startsWith(QLatin1String("eve-")) ? resto.toUpper() : resto;
    }
    return key;
}

// `primera` must belong to the group of `key`; this is not checked, and it spares the search
// through the lists.
QString pagarExpedienteLabelDeGrupo(const QString &key, const GastoPendiente &primera)
{
    return key == kPagosSinExpediente ? QStringLiteral("Sin expediente") : textoExpedienteGasto(primera);
}

qint64 ordenCreacionServicioExpediente(const QList<GastoPendiente> &gastos)
{
    qint64 menor = 0;
    for (const GastoPendiente &g : gastos)
        menor = menorServicio(menor, g);
    return menor;
}

int compareExpedienteKeysPorCreacion(const QString &a, const QString &b,
                                     const QHash<QString, QList<GastoPendiente>> &porKey,
                                     const QList<GastoPendiente> &todos)
{
    // A key absent from `porKey` yields an empty list and so creation 0. Each call scans lists for
    // both keys, which is why the full grouping below computes its sort data once per group.
    const auto orden = [&](const QString &k) {
        return OrdenExpediente{ordenCreacionServicioExpediente(porKey.value(k)),
                               pagarExpedienteLabel(k, todos).toLower()};
    };
    return compararOrden(a, orden(a), b, orden(b));
}

QList<PagosGrupoExpedienteIndices> gruposExpedienteOrdenados(const QList<GastoPendiente> &gastos)
{
    QList<PagosGrupoExpedienteIndices> grupos;
    // Key to position in `grupos`; positions stay valid while that list grows, as groups are only
    // appended until the sort is done.
    QHash<QString, qsizetype> lugar;
    // A dossier code as written names its group: most lines skip making their key.
    QHash<QString, qsizetype> porCodigo;
    for (qsizetype i = 0; i < gastos.size(); ++i) {
        const QString codigo = codigoServicio(gastos.at(i));
        auto grupo = codigo.isEmpty() ? porCodigo.cend() : porCodigo.constFind(codigo);
        qsizetype g = grupo == porCodigo.cend() ? -1 : *grupo;
        if (g < 0) {
            QString key = pagarExpedienteKey(gastos.at(i));
            const auto it = lugar.constFind(key);
            g = it == lugar.cend() ? grupos.size() : *it;
            if (it == lugar.cend()) {
                // The key is copied into the hash before being moved into the group; the other way
                // round the hash would store a moved-from string.
                lugar.insert(key, g);
                grupos.append({std::move(key), {}});
            }
            // Spellings such as "AB-1" and "ab-1" get an entry each, both leading to the same
            // group.
            if (!codigo.isEmpty())
                porCodigo.insert(codigo, g);
        }
        grupos[g].indices.append(i);
    }
    // The label of a key is its first expense's text: the group's first, as groups keep the input order.
    std::vector<OrdenExpediente> orden;
    orden.reserve(std::size_t(grupos.size()));
    for (const PagosGrupoExpedienteIndices &grupo : std::as_const(grupos)) {
        qint64 menor = 0;
        for (qsizetype i : grupo.indices)
            menor = menorServicio(menor, gastos.at(i));
        orden.push_back({menor, pagarExpedienteLabelDeGrupo(grupo.key, gastos.at(grupo.indices.first())).toLower()});
    }
    std::vector<qsizetype> indices(std::size_t(grupos.size()));
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = qsizetype(i);
    // Positions are sorted rather than groups, so `orden` stays parallel to `grupos`; ties keep
    // the order of first appearance.
    std::stable_sort(indices.begin(), indices.end(), [&](qsizetype x, qsizetype y) {
        return compararOrden(grupos.at(x).key, orden[std::size_t(x)], grupos.at(y).key, orden[std::size_t(y)]) < 0;
    });
    QList<PagosGrupoExpedienteIndices> out;
    out.reserve(grupos.size());
    for (qsizetype i : indices)
        out.append(std::move(grupos[i]));
    return out;
}

QList<PagosGrupoExpediente> orderedExpedienteGroups(const QList<GastoPendiente> &gastos)
{
    QList<PagosGrupoExpediente> out;
    for (PagosGrupoExpedienteIndices &grupo : gruposExpedienteOrdenados(gastos)) {
        QList<GastoPendiente> lineas;
        lineas.reserve(grupo.indices.size());
        for (qsizetype i : std::as_const(grupo.indices))
            lineas.append(gastos.at(i));
        out.append({std::move(grupo.key), std::move(lineas)});
    }
    return out;
}

QString pagoSubgrupoKey(const QString &expedienteKey, qint64 idPago)
{
    return expedienteKey + QLatin1String("::pago::") + QString::number(idPago);
}

// The lookup's expense, when found, is the base the line is merged onto. An applied amount above
// the threshold is then set again from the line, with its normalized type, so the line's values
// win over the merge.
GastoPendiente lineaDesdeBloquePago(const PagosCtrlLookup &ctrl, const GastoPendiente &linea, const Pago &pago)
{
    const GastoPendiente *base = ctrl.gastoPorId(linea.idGasto);
    GastoPendiente out = base ? mergeLineaGastoEnOperacion(*base, linea) : linea;
    if (linea.montoAplicadoEnPago && *linea.montoAplicadoEnPago > kPagosCentavo) {
        out.montoAplicadoEnPago = linea.montoAplicadoEnPago;
        const QString tipo = linea.tipoGasto.trimmed().toLower();
        if (!tipo.isEmpty())
            out.tipoGasto = tipo;
    }
    return out.conOperacionDePago(pago);
}

// The first source that gives an id wins: the draft, then the voucher reference, then the lookup,
// asked only when the line has an applied amount above the threshold. Without an id the line
// becomes a row of its own.
std::optional<qint64> idPagoGrupoDeLineaPagada(const PagosCtrlLookup &ctrl, const GastoPendiente &linea)
{
    if (linea.idPagoBorrador && *linea.idPagoBorrador >= 1)
        return linea.idPagoBorrador;
    if (linea.idPagoReferenciaComprobantes && *linea.idPagoReferenciaComprobantes >= 1)
        return linea.idPagoReferenciaComprobantes;
    if (linea.montoAplicadoEnPago && *linea.montoAplicadoEnPago > kPagosCentavo)
        if (const Pago *p = ctrl.pagoAplicadoPorGasto(linea.idGasto))
            return p->idPago;
    return std::nullopt;
}

std::optional<QDate> fechaGrupoPagadoListado(const PagosCtrlLookup &ctrl, const PagosGrupoPagoListado &grupo)
{
    if (grupo.gastos.isEmpty())
        return std::nullopt;
    return fechaPagoParaGasto(ctrl, grupo.gastos.first());
}

QList<PagosGrupoPagoListado> gruposPagadoListadoPlano(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &lineas)
{
    QHash<qint64, QList<GastoPendiente>> porPago;
    // Holds each payment id once, since the hash has no order to walk.
    QList<qint64> ids;
    QList<const GastoPendiente *> planos;
    for (const GastoPendiente &l : lineas) {
        if (const std::optional<qint64> id = idPagoGrupoDeLineaPagada(ctrl, l)) {
            auto it = porPago.find(*id);
            if (it == porPago.end()) {
                ids.append(*id);
                it = porPago.insert(*id, {});
            }
            it->append(l);
        } else {
            planos.append(&l);
        }
    }
    std::sort(ids.begin(), ids.end(), std::greater<qint64>());
    struct Fila
    {
        PagosGrupoPagoListado grupo;
        std::optional<QDate> fecha;
    };
    std::vector<Fila> filas;
    filas.reserve(std::size_t(ids.size() + planos.size()));
    for (qint64 id : ids) {
        QList<GastoPendiente> gs = porPago.take(id);
        // Must precede the date below, which is read from the group's first line, here the one
        // with the lowest expense id.
        std::stable_sort(gs.begin(), gs.end(),
                         [](const GastoPendiente &a, const GastoPendiente &b) { return a.idGasto < b.idGasto; });
        Fila f{{pagoSubgrupoKey(QStringLiteral("pagado"), id), id, std::move(gs), true}, std::nullopt};
        f.fecha = fechaGrupoPagadoListado(ctrl, f.grupo);
        filas.push_back(std::move(f));
    }
    for (const GastoPendiente *l : planos) {
        Fila f{{QLatin1String("plano:") + claveLineaOperacionGasto(*l), std::nullopt, {*l}, false}, std::nullopt};
        f.fecha = fechaGrupoPagadoListado(ctrl, f.grupo);
        filas.push_back(std::move(f));
    }
    // Dated rows come first, newest first. On the same date payments 12 and 9 go in that order,
    // then the plain rows, which count as 0 and keep their input order.
    std::stable_sort(filas.begin(), filas.end(), [](const Fila &a, const Fila &b) {
        if (a.fecha.has_value() != b.fecha.has_value())
            return a.fecha.has_value();
        if (a.fecha && *a.fecha != *b.fecha)
            return *a.fecha > *b.fecha;
        return a.grupo.idPago.value_or(0) > b.grupo.idPago.value_or(0);
    });
    QList<PagosGrupoPagoListado> out;
    out.reserve(qsizetype(filas.size()));
    for (Fila &f : filas)
        out.append(std::move(f.grupo));
    return out;
}
