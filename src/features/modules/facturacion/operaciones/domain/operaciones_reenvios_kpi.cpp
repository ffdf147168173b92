/*
 * Filters the resend queue and prepares its KPI cards, labels and empty banner. ReenviosBusqueda
 * reads each row's keys once in `cargar`, and `filtrar` then works on those lists by position for
 * each query. One predicate decides the KPI filters both there and in the list-based filter, so
 * the two agree. The cards take key lists rather than rows, and those keys are gathered before the
 * KPI filters, so choosing a slice does not shrink the donuts.
 */
#include "features/modules/facturacion/operaciones/domain/operaciones_reenvios_kpi.h"

#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace {

// These keys serve as row keys, as filter values and as card keys, so a chosen slice matches its
// rows by plain equality.
const QString kCorregir = QStringLiteral("corregir");
const QString kReenviar = QStringLiteral("reenviar");

// The KPI filters over a row's keys; the same test for the list and the pure filter.
bool pasaKpiReenvio(const QString &accion, const QString &tipo, const QString &claveEstado,
                    const std::optional<QString> &fAccion, const std::optional<QString> &fEstado,
                    const std::optional<QString> &fTipo)
{
    // An action other than the two known keys filters nothing, whereas an unknown type or state
    // below matches no row. An empty optional never equals a key, so the dereference is reached
    // only with a value.
    if ((fAccion == kCorregir || fAccion == kReenviar) && accion != *fAccion)
        return false;
    if (fTipo && !fTipo->isEmpty() && tipo != *fTipo)
        return false;
    // `claveEstado` must come from claveEstadoSunat; the status as received may not equal the
    // filter's key.
    if (fEstado && !fEstado->isEmpty() && claveEstado != *fEstado)
        return false;
    return true;
}

// The counted codes: the guides, then factura, boleta and the notes, then the others by text.
QStringList ordenTiposReenvio(const QStringList &tipos)
{
    QSet<QString> vistos;
    for (const QString &t : tipos)
        if (!t.isEmpty())
            vistos.insert(t);
    static const QStringList fijos{QStringLiteral("09"), QStringLiteral("31"), QStringLiteral("01"),
                                   QStringLiteral("03"), QStringLiteral("07"), QStringLiteral("08")};
    QStringList orden;
    // `remove` returns true only for a code that was present, so this loop orders the known codes
    // and leaves just the others in the set.
    for (const QString &f : fijos)
        if (vistos.remove(f))
            orden.append(f);
    QStringList otros(vistos.begin(), vistos.end());
    // A QSet has no stable order, so the rest is sorted to keep slices from changing places. Codes
    // "XX", "03", "09" and "03" come out as "09", "03", "XX".
    otros.sort();
    orden.append(otros);
    return orden;
}

} // namespace

bool reenvioEsGuia(const OperacionReenvioPendiente &fila)
{
    const QString t = fila.tipoCodigo.trimmed();
    return t == QLatin1String("09") || t == QLatin1String("31");
}

QString reenvioTipoLabel(const OperacionReenvioPendiente &fila)
{
    if (reenvioEsGuia(fila)) {
        if (fila.tipoCodigo == QLatin1String("31"))
            return QStringLiteral("GRT Transportista");
        if (fila.tipoCodigo == QLatin1String("09"))
            return QStringLiteral("GR Remitente");
        return QStringLiteral("Guía");
    }
    if (const std::optional<FactDocumentType> tipo = FactDocumentType::desdeCodigo(fila.tipoCodigo))
        return tipo->etiqueta();
    return fila.tipoCodigo.isEmpty() ? QStringLiteral("—") : fila.tipoCodigo;
}

QString reenvioAccionLabel(const OperacionReenvioPendiente &fila)
{
    return fila.accion == ReenvioAccion::corregir ? QStringLiteral("Corregir") : QStringLiteral("Reenviar");
}

QString reenvioAccionClave(const OperacionReenvioPendiente &fila)
{
    // Anything that is not `corregir` counts as a resend, here and in the label.
    return fila.accion == ReenvioAccion::corregir ? kCorregir : kReenviar;
}

QString textoBusquedaReenvio(const OperacionReenvioPendiente &fila)
{
    // Type and action go in as their visible labels, so a user can search for the words on screen.
    // Missing values leave only extra blanks.
    return QStringList{fila.numeroCompleto,
                       fila.cliente,
                       reenvioTipoLabel(fila),
                       fila.sunatStatus,
                       fila.sunatCode.value_or(QString()),
                       fila.sunatDescripcion.value_or(QString()),
                       reenvioAccionLabel(fila)}
        .join(QLatin1Char(' '));
}

QString reenvioTipoLabelKpi(const QString &codigo)
{
    // A row holding nothing but the code is enough to borrow `tipoLabel()`, which keeps the card's
    // wording equal to the row's.
    OperacionReenvioPendiente fila;
    fila.tipoCodigo = codigo.trimmed();
    return fila.tipoLabel();
}

qint64 reenvioClaveFila(const OperacionReenvioPendiente &fila)
{
    // The bars keep the parts apart: without them type "1" with id 23 and type "12" with id 3
    // would run together. A row without an id takes −1 and is told apart by its number.
    const QString clave = fila.tipoCodigo.trimmed() + QLatin1Char('|') + QString::number(fila.id.value_or(-1))
                          + QLatin1Char('|') + fila.numeroCompleto;
    // The fixed seed makes equal rows give equal keys on every call. The mask clears the top bit,
    // so the result is never negative.
    return qint64(qHash(clave, 0x5eed) & 0x7fffffffffffffffULL);
}

QList<OperacionReenvioPendiente> filtrarReenviosKpi(const QList<OperacionReenvioPendiente> &filas,
                                                    const std::optional<QString> &accion,
                                                    const std::optional<QString> &estado,
                                                    const std::optional<QString> &tipo)
{
    QList<OperacionReenvioPendiente> out;
    for (const OperacionReenvioPendiente &f : filas)
        if (pasaKpiReenvio(reenvioAccionClave(f), f.tipoCodigo.trimmed(), claveEstadoSunat(f.sunatStatus), accion,
                           estado, tipo))
            out.append(f);
    return out;
}

ReenviosKpiClaves reenviosKpiClaves(const QList<OperacionReenvioPendiente> &filas)
{
    // The three lists run in parallel, one entry per row. `estados` keeps the status as received,
    // not its key, because the state card takes it in that form.
    ReenviosKpiClaves c;
    c.acciones.reserve(filas.size());
    c.tipos.reserve(filas.size());
    c.estados.reserve(filas.size());
    for (const OperacionReenvioPendiente &f : filas) {
        c.acciones.append(reenvioAccionClave(f));
        c.tipos.append(f.tipoCodigo.trimmed());
        c.estados.append(f.sunatStatus);
    }
    return c;
}

facets::FacetCard reenviosAccionKpiCard(const QStringList &acciones, const std::optional<QString> &filtro,
                                        facets::Argb neutral)
{
    FacturacionClavesPresentes d;
    d.key = QStringLiteral("accion");
    d.label = QStringLiteral("Acción");
    d.todosLabel = QStringLiteral("Todas");
    // Only actions that occur get a place, "corregir" first whatever the order of the rows.
    for (const QString &k : {kCorregir, kReenviar})
        if (acciones.contains(k))
            d.orden.append(k);
    d.etiqueta = [](const QString &k) {
        return k == kCorregir ? QStringLiteral("Corregir") : k == kReenviar ? QStringLiteral("Reenviar") : k;
    };
    // The colour follows the place in the card, not the key; the modulo keeps the index at 0 or 1.
    d.color = [](const QString &, qsizetype lugar) { return kReenviosPaletaAccion[lugar % 2]; };
    d.acentoSinFiltro = kReenviosPaletaAccion[0];
    d.vacio = kReenviosPaletaAccion[0];
    return facturacionClavesPresentesKpiCard(acciones, d, filtro, neutral);
}

facets::FacetCard reenviosTipoKpiCard(const QStringList &tipos, const std::optional<QString> &filtro,
                                      facets::Argb neutral)
{
    // Rows without a type code are dropped before the card sees them, so they form no slice.
    QStringList contados;
    contados.reserve(tipos.size());
    for (const QString &t : tipos)
        if (!t.isEmpty())
            contados.append(t);
    FacturacionClavesPresentes d;
    d.key = QStringLiteral("tipo");
    d.label = QStringLiteral("Tipo");
    d.orden = ordenTiposReenvio(contados);
    d.etiqueta = &reenvioTipoLabelKpi;
    d.color = [](const QString &, qsizetype lugar) { return kFacturacionTipoPalette[lugar % 5]; };
    d.acentoSinFiltro = kFacturacionTipoPalette[0];
    d.vacio = kFacturacionTipoPalette[0];
    return facturacionClavesPresentesKpiCard(contados, d, filtro, neutral);
}

facets::FacetCard reenviosEstadoKpiCard(const QStringList &estados, const std::optional<QString> &filtro,
                                        const std::function<facets::Argb(const QString &)> &colorDe,
                                        facets::Argb neutral)
{
    return facturacionEstadoSunatKpiCard(estados, filtro, colorDe, neutral);
}

std::optional<QString> reenviosFiltroDesdeMenu(const QString &valor)
{
    // The menu's "all" entry and an empty value both become no filter, so the filters never have
    // to know that entry.
    if (valor.isEmpty() || valor == kFacturacionKpiTodos)
        return std::nullopt;
    return valor;
}

OperacionesVacioBanner reenviosVacioBanner(const ReenvioColaResumen &cola, bool filtrosActivos)
{
    OperacionesVacioBanner b;
    // Tested before the queue's figures, so a fully accepted queue under an active filter still
    // reads "Sin resultados".
    if (filtrosActivos) {
        b.titulo = QStringLiteral("Sin resultados");
        b.mensaje = QStringLiteral("Ningún reenvío coincide con la búsqueda, el periodo o los filtros KPI.");
        return b;
    }
    // 5 accepted of 5 with nothing to act on is up to date; 4 of 5 is not. Asking for at least one
    // document keeps an empty queue from being announced as a success.
    const bool alDia = cola.totalAccionables == 0 && cola.total >= 1 && cola.aceptados >= cola.total;
    if (alDia) {
        b.positivo = true;
        b.titulo = QStringLiteral("Todo al día con SUNAT");
        b.mensaje = cola.cuerpoVacio();
        QString detalle = QString::number(cola.aceptados) + QStringLiteral(" aceptado(s)");
        // Each part is added only when it counts something: 5 accepted, 2 of them observed, give
        // "5 aceptado(s) · 2 con observación SUNAT".
        if (cola.aceptadosConObservacion >= 1)
            detalle += QStringLiteral(" · ") + QString::number(cola.aceptadosConObservacion)
                       + QStringLiteral(" con observación SUNAT");
        if (cola.rechazados >= 1)
            detalle += QStringLiteral(" · ") + QString::number(cola.rechazados) + QStringLiteral(" rechazado(s)");
        b.detalle = detalle;
        return b;
    }
    // `titulo` and `positivo` keep their defaults here; an empty queue and one with nothing to
    // resend differ only in the message.
    b.mensaje = cola.totalAccionables < 1 && cola.total == 0 ? QStringLiteral("Sin comprobantes emitidos")
                                                             : QStringLiteral("Sin pendientes de reenvío");
    b.detalle = cola.cuerpoVacio();
    return b;
}

ReenviosBusqueda::ReenviosBusqueda()
    : m_indice([] {
        // The index takes its rules on construction, so a lambda called in place builds them
        // inside the initialiser list. Each row supplies a single text, and the rows stay in the
        // order served.
        RecordSearchRules<OperacionReenvioPendiente> r;
        r.id = &reenvioClaveFila;
        r.order = RecordOrder::asServed;
        r.texts = [](const OperacionReenvioPendiente &f, const NoRelatedRecords &) {
            return QStringList{textoBusquedaReenvio(f)};
        };
        return r;
    }())
{
}

bool ReenviosBusqueda::cargar(const QList<OperacionReenvioPendiente> &filas)
{
    // Sharing is a cheap pointer comparison: an equal list built separately is loaded again. The
    // flag lets the first load through even when it is empty, as two empty lists can count as
    // shared.
    if (m_cargado && m_filas.isSharedWith(filas))
        return false;
    m_cargado = true;
    // Holding the list keeps its storage alive, so a later list cannot sit at the same address and
    // pass for this one.
    m_filas = filas;
    m_indice.setItems(filas);
    m_claves = reenviosKpiClaves(filas);
    // These lists are filled by appending, so they must be emptied first; entry i has to belong to
    // row i.
    m_meses.clear();
    m_clavesEstado.clear();
    m_meses.reserve(filas.size());
    m_clavesEstado.reserve(filas.size());
    for (const OperacionReenvioPendiente &f : filas) {
        // A date that gives no month is stored as an empty text, which holds its place in the
        // list.
        m_meses.append(mesDeFechaFiltro(f.fechaEmision).value_or(QString()));
        m_clavesEstado.append(claveEstadoSunat(f.sunatStatus));
    }
    return true;
}

ReenviosBusqueda::Resultado ReenviosBusqueda::filtrar(const QString &consulta, const MesesSeleccion &meses,
                                                      const std::optional<QString> &accion,
                                                      const std::optional<QString> &estado,
                                                      const std::optional<QString> &tipo) const
{
    Resultado r;
    // Blank months are dropped. If none remain, the set is empty and rows of every date pass, just
    // as with no selection.
    QSet<QString> enMeses;
    if (meses)
        for (const QString &m : *meses)
            if (!m.trimmed().isEmpty())
                enMeses.insert(m.trimmed());
    // The index answers with row positions, which also address `m_filas` and the key lists. That
    // holds because `cargar` replaces them all together.
    const QList<int> &encontrados = m_indice.matching(consulta);
    r.claves.acciones.reserve(encontrados.size());
    r.claves.tipos.reserve(encontrados.size());
    r.claves.estados.reserve(encontrados.size());
    for (int i : encontrados) {
        // An unreadable date ("—") is in no month.
        if (!enMeses.isEmpty() && !enMeses.contains(m_meses.at(i)))
            continue;
        const QString &acc = m_claves.acciones.at(i);
        // Keys are collected after the search and the months but before the KPI filters. With 10
        // such rows, 4 of them to correct, and the action filter on "corregir", `base` is 10,
        // `corregir` is 4 and `visibles` has 4 rows.
        r.claves.acciones.append(acc);
        r.claves.tipos.append(m_claves.tipos.at(i));
        r.claves.estados.append(m_claves.estados.at(i));
        r.corregir += acc == kCorregir ? 1 : 0;
        // The state filter is compared with the stored key, while the list for the card above took
        // the status as received.
        if (pasaKpiReenvio(acc, m_claves.tipos.at(i), m_clavesEstado.at(i), accion, estado, tipo))
            r.visibles.append(m_filas.at(i));
    }
    r.base = r.claves.acciones.size();
    return r;
}
