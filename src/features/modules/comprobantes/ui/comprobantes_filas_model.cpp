/*
 * Turns the filtered voucher and expense items into the rows shown as a table or as cards, and
 * supplies the text, tooltips and check state of each cell. The mostrar method rebuilds
 * everything: a bar row first, then either flat data rows or group headers with the rows of the
 * open groups, each with an id derived from its key. Amounts, selection and open groups are read
 * from the listing model, while grouping comes from the agrupacion helpers. The cell methods then
 * work from the built rows, sending groups to textoGrupo and single items to textoDato. Missing
 * values are mostly shown as a dash.
 */
#include "features/modules/comprobantes/ui/comprobantes_filas_model.h"

#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace ag = comprobantes_agrupacion;
namespace tx = comprobantes_textos;
namespace cj = comprobante_json;

namespace {

const QString kSinValorFila = QStringLiteral("—");
const QString kVariosFila = QStringLiteral("Varios");

// The text the row is kept by: its voucher, application line or expense.
QString claveFila(const ComprobantesListadoItem &item)
{
    if (const QJsonObject *c = item.comprobante()) {
        if (const std::optional<qint64> id = comprobantes_listado::idComprobanteDesdeMap(*c))
            return QStringLiteral("c:%1").arg(*id);
        return QStringLiteral("c?");
    }
    const GastoPendiente &g = *item.gasto();
    if (g.idAplicacionPago)
        return QStringLiteral("a:%1").arg(*g.idAplicacionPago);
    return QStringLiteral("g:%1").arg(g.idGasto);
}

// The fixed seed makes equal texts give equal ids on every rebuild, and the mask clears the top
// bit so that the id is never negative.
qint64 idDeTexto(const QString &texto)
{
    return qint64(qHash(texto, 0x5eed) & 0x7fffffffffffffffULL);
}

QString conMayuscula(QString t)
{
    t = t.trimmed();
    if (!t.isEmpty())
        t[0] = t[0].toUpper();
    return t;
}

// "—" for no ids, else "id: " and the ids ascending.
QString textoIds(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ids.removeIf([](qint64 id) { return id < 1; });
    if (ids.isEmpty())
        return kSinValorFila;
    QStringList partes;
    for (qint64 id : std::as_const(ids))
        partes << QString::number(id);
    return QStringLiteral("id: ") + partes.join(QStringLiteral(", "));
}

// One amount per currency, soles first, then by code; "—" without any.
QString textoMapa(const QHash<QString, Decimal> &mapa)
{
    if (mapa.isEmpty())
        return kSinValorFila;
    QStringList monedas = mapa.keys();
    // When exactly one side is PEN it goes first, otherwise the codes decide: USD, PEN, EUR come
    // out as PEN, EUR, USD. The hash has no order of its own, so without this sort the text could
    // change between calls.
    std::sort(monedas.begin(), monedas.end(), [](const QString &a, const QString &b) {
        const bool penA = a == QLatin1String("PEN");
        const bool penB = b == QLatin1String("PEN");
        return penA != penB ? penA : a < b;
    });
    QStringList partes;
    for (const QString &m : std::as_const(monedas))
        partes << formatAppCurrency(mapa.value(m), m);
    return partes.join(tx::kSeparador);
}

// The rows' common text: "Varios" when they differ, "—" when it is empty.
template<typename F>
QString textoUniforme(const QList<ComprobantesListadoItem> &filas, F &&texto)
{
    if (filas.isEmpty())
        return kSinValorFila;
    const QString primero = texto(filas.first()).trimmed();
    for (qsizetype i = 1; i < filas.size(); ++i)
        if (texto(filas.at(i)).trimmed() != primero)
            return kVariosFila;
    return primero.isEmpty() ? kSinValorFila : primero;
}

} // namespace

// The comparison goes into contenido, so a change in a row nested inside a block also makes its
// header unequal. A field added to the struct has to be added here too, or a change in it alone
// will pass as no change.
bool ComprobantesFila::operator==(const ComprobantesFila &o) const
{
    return tipo == o.tipo && id == o.id && hijo == o.hijo && ultimo == o.ultimo && textoExpediente == o.textoExpediente
           && marcada == o.marcada && clave == o.clave && expansionKey == o.expansionKey
           && expandida == o.expandida && porExpediente == o.porExpediente && subgrupo == o.subgrupo && titulo == o.titulo
           && bloque == o.bloque && item == o.item && filasGrupo == o.filasGrupo && contenido == o.contenido;
}

// The first lambda tells the base model which field identifies a record, which is why mostrar
// takes care that a row keeps the same id from one rebuild to the next.
ComprobantesFilasModel::ComprobantesFilasModel(const ComprobantesListadoModel &listado, QObject *parent)
    : RecordSnapshotListModel<ComprobantesFila>([](const ComprobantesFila &f) { return f.id; }, columnas,
                                                RecordListModelBase::defaultIdRole, parent)
    , m_listado(listado)
    , m_agrupacion(listado)
{
}

qint64 ComprobantesFilasModel::idBarra()
{
    return idDeTexto(QStringLiteral("barra"));
}

// Three columns depend on the state and the rest always appear. State 0 hides numero, state 1
// hides proveedor, numero and adjunto, state 2 hides proveedor, and state 3 shows them all. The
// result follows the order of the enum.
QList<ComprobantesFilasModel::Columna> ComprobantesFilasModel::columnasDeEstado(int estadoKpi)
{
    QList<Columna> out;
    for (int c = seleccion; c < columnas; ++c) {
        const bool mostrada = (c != proveedor || estadoKpi == 0 || estadoKpi == 3)
                              && (c != numero || estadoKpi == 2 || estadoKpi == 3) && (c != adjunto || estadoKpi != 1);
        if (mostrada)
            out << Columna(c);
    }
    return out;
}

// Returns one id per item, in the same order. When claves is given it receives the plain key of
// each item, without the repeat suffix, which is what mostrar needs to queue the ids by key.
QList<qint64> ComprobantesFilasModel::idsDeFilas(const QList<ComprobantesListadoItem> &items, QList<QString> *claves)
{
    QList<qint64> out;
    out.reserve(items.size());
    if (claves)
        claves->reserve(items.size());
    QHash<QString, int> vistas;
    vistas.reserve(items.size());
    for (const ComprobantesListadoItem &item : items) {
        // A second row of the same key keeps an id of its own.
        const QString clave = claveFila(item);
        // The counter gives the number of earlier rows with this key: the first c:7 hashes "c:7",
        // the second "c:7#1" and the third "c:7#2". Which of them gets the plain id therefore
        // depends on the order of the rows.
        const int n = vistas[clave]++;
        out.append(idDeTexto(n == 0 ? clave : clave + QLatin1Char('#') + QString::number(n)));
        if (claves)
            claves->append(clave);
    }
    return out;
}

// Builds the row of a single item. For rows inside a group, hijo is true, and ultimo marks the one
// that closes it.
ComprobantesFila ComprobantesFilasModel::dato(const ComprobantesListadoItem &item, qint64 id, bool hijo, bool ultimo,
                                              std::optional<QString> textoExpediente) const
{
    ComprobantesFila f;
    f.item = item;
    f.id = id;
    f.hijo = hijo;
    f.ultimo = ultimo;
    f.textoExpediente = std::move(textoExpediente);
    // Nothing ticked, nothing to ask each row.
    const bool haySeleccion = !m_listado.seleccionGastos.isEmpty() || !m_listado.seleccionComprobantes.isEmpty();
    // Both conditions are needed: a row whose key is still in the selection but which no longer
    // offers a checkbox isn't shown as ticked. The result is stored in the row, and cellData reads
    // it from there instead of asking the selection again.
    f.marcada = haySeleccion && marcada(item) && muestraCheckbox(item);
    return f;
}

// Builds a group header. Passing an expansionKey is what makes it a subgroup; a top-level group
// opens and folds by its own clave.
ComprobantesFila ComprobantesFilasModel::grupo(const ComprobantesListadoItem &primero, const QString &clave,
                                               const QList<ComprobantesListadoItem> &filas, bool porExpediente,
                                               const std::optional<QString> &expansionKey,
                                               const std::optional<QString> &titulo) const
{
    ComprobantesFila f;
    f.tipo = ComprobantesFila::Tipo::grupo;
    f.item = primero;
    f.clave = clave;
    f.expansionKey = expansionKey.value_or(clave);
    // The id comes from the expansion key and not from clave, so the same payment under two
    // expedientes gives two different headers. The "h:" prefix keeps headers apart from the keys
    // of data rows.
    f.id = idDeTexto(QStringLiteral("h:") + f.expansionKey);
    f.expandida = m_listado.pagosGrupoExpandidos.contains(f.expansionKey);
    f.porExpediente = porExpediente;
    f.subgrupo = expansionKey.has_value();
    f.titulo = titulo;
    f.filasGrupo = filas;
    return f;
}

// Rebuilds the whole list in three possible shapes: flat, grouped by payment, or grouped by
// expediente with payment subgroups. The bar is always the first record, even when there are no
// items.
void ComprobantesFilasModel::mostrar(const QList<ComprobantesListadoItem> &filas, Forma forma, int columnas)
{
    m_forma = forma;
    // Only cards can sit side by side: a request for 5 columns becomes 3, one for 0 becomes 1, and
    // the table always uses 1.
    m_columnas = forma == Forma::tarjetas ? std::clamp(columnas, 1, 3) : 1;
    const int modo = m_listado.vistaModo();
    const bool conFilas = !filas.isEmpty();
    m_porExpediente = modo == 4 && conFilas;
    // The table groups by payment whenever the mode is 1, while cards also need the listing to
    // allow that grouping for these rows.
    const bool porPago = modo == 1
                         && (forma == Forma::tabla || m_listado.puedeMostrarControlAgruparPorPago(filas));
    m_agrupada = m_porExpediente || (porPago && conFilas);

    // The keys are only collected when grouping, since the flat path pairs ids with rows by
    // position.
    QList<QString> claves;
    const QList<qint64> ids = idsDeFilas(filas, m_agrupada ? &claves : nullptr);
    QList<ComprobantesFila> out;
    out.reserve(filas.size() + 1);
    ComprobantesFila barra;
    barra.tipo = ComprobantesFila::Tipo::barra;
    barra.id = idBarra();
    out << barra;
    // Counts the data rows actually placed in the list, so the bar, the headers and the rows of
    // folded groups aren't included.
    m_datos = 0;
    if (!m_agrupada) {
        for (qsizetype i = 0; i < filas.size(); ++i)
            out << dato(filas.at(i), ids.at(i), false, false);
        m_datos = int(filas.size());
        setRecords(std::move(out));
        return;
    }

    // The same row keeps its id in every form: groups take the flat rows' ids in order.
    QHash<QString, QList<qint64>> cola;
    // Repeated keys line up in their queue in flat order. If c:7 appears twice with ids A and B,
    // the first one placed in a group takes A and the second takes B.
    for (qsizetype i = 0; i < filas.size(); ++i)
        cola[claves.at(i)].append(ids.at(i));
    // Each call uses up one id, so it must run exactly once per item placed or skipped. It gives 0
    // when the queue of that key has run out.
    const auto idDe = [&](const ComprobantesListadoItem &item) {
        QList<qint64> &q = cola[claveFila(item)];
        return q.isEmpty() ? qint64(0) : q.takeFirst();
    };
    // Each group's entries go to `destino`: the list itself, or a block's content.
    QList<ComprobantesFila> *destino = &out;
    // Adds the rows of an open group. With cierra true the final row gets ultimo; false leaves the
    // group unclosed because more of it follows. An empty list adds nothing.
    const auto hijos = [&](const QList<ComprobantesListadoItem> &rows, bool cierra,
                           const std::function<std::optional<QString>(const ComprobantesListadoItem &)> &texto) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            ComprobantesFila f = dato(rows.at(i), idDe(rows.at(i)), true, cierra && i == rows.size() - 1, texto(rows.at(i)));
            // The card's classification reads its group's rows.
            f.filasGrupo = rows;
            *destino << std::move(f);
            ++m_datos;
        }
    };
    const bool enBloques = m_columnas > 1;
    // A group's header; in blocks its open content follows inside it.
    const auto abrirGrupo = [&](ComprobantesFila cabecera) {
        if (!enBloques) {
            out << std::move(cabecera);
            return;
        }
        cabecera.bloque = true;
        out << std::move(cabecera);
        // This points inside the last element of out, and appending to out could move that
        // element. So nothing may be added to out directly until cerrarGrupo has pointed destino
        // back at the list.
        destino = &out.last().contenido;
    };
    const auto cerrarGrupo = [&] { destino = &out; };
    // A folded group's rows still take their ids, so the ones after keep theirs.
    const auto saltar = [&](const QList<ComprobantesListadoItem> &rows) {
        for (const ComprobantesListadoItem &item : rows)
            idDe(item);
    };
    const auto sinTexto = [](const ComprobantesListadoItem &) { return std::optional<QString>(); };
    const QSet<QString> &abiertos = m_listado.pagosGrupoExpandidos;

    if (!m_porExpediente) {
        // Side by side, a payment seen once stays a full-width card above the groups.
        const QList<ag::Grupo> *grupos = &m_agrupacion.gruposPago(filas);
        // In blocks the planas of the partition are placed before any group, and they take their
        // ids from the same queues. With one column, the groups come from gruposPago and there are
        // no loose rows.
        if (enBloques) {
            const ag::ParticionPago &p = m_agrupacion.particionPago(filas);
            for (const ComprobantesListadoItem &item : p.planas) {
                out << dato(item, idDe(item), false, false);
                ++m_datos;
            }
            grupos = &p.grupos;
        }
        for (const ag::Grupo &g : *grupos) {
            abrirGrupo(grupo(g.filas.first(), g.clave, g.filas, false));
            if (abiertos.contains(g.clave))
                hijos(g.filas, true, sinTexto);
            else
                saltar(g.filas);
            cerrarGrupo();
        }
        setRecords(std::move(out));
        return;
    }

    // Each expediente holds its payment subgroups first and then the rows without a payment. A
    // folded expediente never gets partitioned, so its subgroups cost nothing.
    for (const ag::Grupo &g : m_agrupacion.gruposExpediente(filas)) {
        abrirGrupo(grupo(g.filas.first(), g.clave, g.filas, true));
        if (!abiertos.contains(g.clave)) {
            saltar(g.filas);
            cerrarGrupo();
            continue;
        }
        const ag::ParticionExpediente p = ag::particionExpedientePorPago(m_listado, g.filas);
        for (qsizetype s = 0; s < p.porPago.size(); ++s) {
            const ag::Grupo &sub = p.porPago.at(s);
            // The subgroup's open state is kept under a key made from both the expediente and the
            // payment, so opening a payment here leaves the same payment elsewhere as it was.
            const QString key = ag::claveExpansionSubgrupo(g.clave, sub.clave);
            *destino << grupo(sub.filas.first(), sub.clave, sub.filas, false, key, ag::tituloSubgrupoPago(sub.clave));
            const QString etiqueta = ComprobantesListadoModel::etiquetaFiltroPagoSoloId(sub.clave);
            if (abiertos.contains(key))
                hijos(sub.filas, p.sinPago.isEmpty() && s == p.porPago.size() - 1,
                      [&etiqueta](const ComprobantesListadoItem &) { return std::optional<QString>(etiqueta); });
            else
                saltar(sub.filas);
        }
        // These rows have no header of their own and no folding; they show whenever the expediente
        // is open, with "Sin pago" in place of the expediente text.
        hijos(p.sinPago, true, [](const ComprobantesListadoItem &) { return std::optional<QString>(QStringLiteral("Sin pago")); });
        cerrarGrupo();
    }
    setRecords(std::move(out));
}

// The result is a row of the model, counting the bar and the headers, or -1 when nothing matches.
// Only top-level records are examined, so a row held in the contenido of a block isn't found, nor
// is one in a folded group.
int ComprobantesFilasModel::filaDe(const std::function<bool(const ComprobantesListadoItem &)> &pred) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (const ComprobantesFila &f = recordAt(i); f.esDato() && pred(f.item))
            return i;
    return -1;
}

QVariant ComprobantesFilasModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((esNumerica(section) ? Qt::AlignRight : section == adjunto ? Qt::AlignHCenter : Qt::AlignLeft)
                   | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case rendido:
            return QStringLiteral("Monto fiscal de comprobantes de esta línea/pago (no de otros pagos al mismo gasto).");
        case porRendir:
            return QStringLiteral("Pagado de esta línea − rendido de esta línea. Si es mayor que cero, falta cubrir ese "
                                  "saldo con comprobantes de este pago.");
        case adjunto:
            return QStringLiteral(
                "PDF/imagen del comprobante fiscal de esta fila (no el voucher del pago ni CPE de otro pago).");
        default:
            return {};
        }
    }
    if (role != Qt::DisplayRole)
        return {};
    // The titles are looked up by position, so their order must follow the column enum; inserting
    // a column means inserting its title at the same place. The empty first one belongs to the
    // checkbox column, and a section out of range gives an empty text.
    static const QStringList titulos{QString(),
                                     QStringLiteral("Expediente"),
                                     QStringLiteral("Fecha"),
                                     QStringLiteral("Área"),
                                     QStringLiteral("Tipo"),
                                     QStringLiteral("Ejecutora"),
                                     QStringLiteral("Proveedor"),
                                     QStringLiteral("Genérica"),
                                     QStringLiteral("Específica"),
                                     QStringLiteral("Nº comprobante"),
                                     QStringLiteral("Ref. gastos"),
                                     QStringLiteral("Ref. pagos"),
                                     QStringLiteral("Pagado"),
                                     QStringLiteral("Rendido"),
                                     QStringLiteral("Por rendir"),
                                     QStringLiteral("Adjunto"),
                                     QStringLiteral("Estado")};
    return titulos.value(section);
}

// Cells are enabled but not selectable through the view. The user can tick only in the seleccion
// column, and only where conCheckbox allows it.
Qt::ItemFlags ComprobantesFilasModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.isValid() && index.column() == seleccion) {
        const ComprobantesFila &fila = recordAt(index.row());
        if (conCheckbox(fila))
            f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

bool ComprobantesFilasModel::muestraCheckbox(const ComprobantesListadoItem &item) const
{
    // A confirmed voucher of the Rendido state is only consulted.
    if (m_listado.estadoKpi == 3 && item.comprobante()
        && item.comprobante()->value(QStringLiteral("estado")).toString().trimmed().toLower() == QLatin1String("confirmado"))
        return false;
    return !m_listado.comprobanteEstadoBloqueaSeleccion(item) && m_listado.itemPermiteCheckbox(item);
}

// There are two selections. In state 3 a voucher with a positive id is looked up by that id in
// seleccionComprobantes; everything else, including a voucher without a usable id, is looked up by
// its text key in seleccionGastos. An item without a key is never ticked.
bool ComprobantesFilasModel::marcada(const ComprobantesListadoItem &item) const
{
    if (m_listado.estadoKpi == 3 && item.comprobante()) {
        const std::optional<qint64> id = comprobantes_listado::idComprobanteDesdeMap(*item.comprobante());
        if (id && *id > 0)
            return m_listado.seleccionComprobantes.contains(*id);
    }
    const std::optional<QString> clave = m_listado.claveSeleccion(item);
    return clave && m_listado.seleccionGastos.contains(*clave);
}

// A voucher uses its own date and an expense the effective date worked out by the listing; either
// shows the dash when there is none.
QString ComprobantesFilasModel::textoFecha(const ComprobantesListadoItem &item) const
{
    if (const QJsonObject *c = item.comprobante()) {
        const std::optional<QDateTime> d = ComprobantesListadoModel::fechaComprobante(*c);
        return d ? formatAppDate(d->date()) : kSinValorFila;
    }
    const std::optional<QDate> d = m_listado.fechaListadoPorRendirEfectiva(*item.gasto());
    return d ? formatAppDate(*d) : kSinValorFila;
}

QString ComprobantesFilasModel::textoProveedor(const ComprobantesListadoItem &item) const
{
    const QString p = m_listado.proveedorTablaComprobantesItem(item).trimmed();
    return p.isEmpty() ? kSinValorFila : p;
}

QString ComprobantesFilasModel::textoEstado(const ComprobantesListadoItem &item) const
{
    const QString e = m_listado.presentacionEstadoItem(item).etiqueta.trimmed();
    return e.isEmpty() ? kSinValorFila : conMayuscula(e);
}

// Handles just the three amount columns, in the currency of the row. A balance flagged sinSaldo
// shows the dash instead of a zero amount, and any other column gives an empty text.
QString ComprobantesFilasModel::textoImporte(const ComprobantesListadoItem &item, int columna) const
{
    const QString moneda = ComprobantesListadoModel::monedaFila(item);
    switch (columna) {
    case pagado:
        return formatAppCurrency(m_listado.pagadoTablaFila(item), moneda);
    case rendido:
        return formatAppCurrency(m_listado.rendidoCapadoFila(item), moneda);
    case porRendir: {
        const comprobantes_fila_estado::PorRendirCelda saldo = m_listado.porRendirCeldaTablaDesdeItem(item);
        return saldo.sinSaldo ? kSinValorFila : formatAppCurrency(saldo.monto, moneda);
    }
    default:
        return {};
    }
}

// Tries three sources and takes the first name that isn't blank: the expense tied to the item,
// then the expense snapshot carried by the voucher, then the voucher's own field. An item that is
// itself an expense stops after the first.
QString ComprobantesFilasModel::textoEjecutora(const ComprobantesListadoItem &item) const
{
    if (const std::optional<GastoPendiente> e = m_listado.gastoParaFiltrosKpi(item)) {
        const QString n = e->ejecutoraNombre.value_or(QString()).trimmed();
        if (!n.isEmpty())
            return n;
    }
    const QJsonObject *c = item.comprobante();
    if (!c)
        return kSinValorFila;
    if (const std::optional<QJsonObject> s = comprobantes_listado::snapshotGastoRelacionadoEnriquecido(*c)) {
        const QString n = cj::texto(s->value(QStringLiteral("ejecutora_nombre"))).trimmed();
        if (!n.isEmpty())
            return n;
    }
    const QString n = cj::texto(c->value(QStringLiteral("ejecutora_nombre"))).trimmed();
    return n.isEmpty() ? kSinValorFila : n;
}

// For an expense, its own reference wins over the payment operation. For a voucher the order is
// the reference of its related expense, the payment id on the voucher, and last the operation of
// that expense.
std::optional<qint64> ComprobantesFilasModel::idPagoReferencia(const ComprobantesListadoItem &item) const
{
    // Ids below 1 count as absent, so the search moves on. With a voucher id of 12, an expense
    // reference of 9 gives 9, while a reference of 0 gives 12.
    const auto positivo = [](std::optional<qint64> v) { return v && *v >= 1 ? v : std::nullopt; };
    if (const GastoPendiente *g = item.gasto()) {
        if (const auto p = positivo(g->idPagoReferenciaComprobantes))
            return p;
        return positivo(m_listado.idPagoOperacionDeGasto(*g));
    }
    const std::optional<qint64> p = positivo(comprobantes_listado::idPagoDesdeComprobante(*item.comprobante()));
    const std::optional<GastoPendiente> e = m_listado.gastoParaFiltrosKpi(item);
    if (!e)
        return p;
    if (const auto r = positivo(e->idPagoReferenciaComprobantes))
        return r;
    if (p)
        return p;
    return positivo(m_listado.idPagoOperacionDeGasto(*e));
}

// An expense line looks its file up through the listing, a voucher in its own data. The item must
// be one of the two, since whatever isn't an expense is read as a voucher.
bool ComprobantesFilasModel::tieneDocumento(const ComprobantesListadoItem &item) const
{
    if (const GastoPendiente *g = item.gasto())
        return tx::idArchivoParaGastoLinea(m_listado, *g).has_value();
    return idArchivoDesdeComprobanteMapCanonico(*item.comprobante()).has_value();
}

bool ComprobantesFilasModel::grupoTieneDocumentos(const QList<ComprobantesListadoItem> &filas) const
{
    return std::any_of(filas.cbegin(), filas.cend(), [this](const ComprobantesListadoItem &f) { return tieneDocumento(f); });
}

// A given textoExpediente replaces the item's own expediente, which is how rows under a payment
// subgroup show the payment label. The checkbox and adjunto columns fall to the default and have
// no text.
QString ComprobantesFilasModel::textoDato(const ComprobantesListadoItem &item, int columna,
                                          const std::optional<QString> &textoExpediente) const
{
    switch (columna) {
    case expediente: {
        const QString t = (textoExpediente ? *textoExpediente
                                           : tx::expedienteItem(m_listado, item, m_listado.gastoParaFiltrosKpi(item)))
                              .trimmed();
        return t.isEmpty() ? kSinValorFila : t;
    }
    case fecha:
        return textoFecha(item);
    case area: {
        const std::optional<GastoPendiente> e = m_listado.gastoParaFiltrosKpi(item);
        std::optional<QJsonObject> s;
        if (item.comprobante())
            s = comprobantes_listado::snapshotGastoRelacionadoEnriquecido(*item.comprobante());
        // The chip can draw on the related expense, on the voucher's snapshot or on both. The
        // pointer refers to the local copy e, so it is only good within this case.
        const auto chip = ComprobantesListadoModel::chipAmbito(e ? &*e : nullptr, s);
        return chip ? chip->etiqueta : kSinValorFila;
    }
    case tipo:
        return ag::etiquetaTipo(item);
    case ejecutora:
        return textoEjecutora(item);
    case proveedor:
        return textoProveedor(item);
    case generica:
        return tx::genericaItem(m_listado, item);
    case especifica:
        return tx::especificaItem(m_listado, item);
    case numero:
        return m_listado.comprobantesTablaNumeroComprobante(item);
    case refGastos:
        return textoIds(tx::idsGastoReferenciaItem(m_listado, item));
    case refPagos: {
        const std::optional<qint64> p = idPagoReferencia(item);
        return p ? QStringLiteral("id: %1").arg(*p) : kSinValorFila;
    }
    case pagado:
    case rendido:
    case porRendir:
        return textoImporte(item, columna);
    case estado:
        return textoEstado(item);
    default:
        return {};
    }
}

// Sums up a group's rows in one cell. The group must have at least one row, because area and
// estado read the first one directly.
QString ComprobantesFilasModel::textoGrupo(const ComprobantesFila &f, int columna) const
{
    const QList<ComprobantesListadoItem> &filas = f.filasGrupo;
    switch (columna) {
    case expediente: {
        if (f.titulo)
            return *f.titulo;
        if (f.porExpediente)
            return ag::tituloExpediente(f.clave);
        const QString comun = textoUniforme(filas, [this](const ComprobantesListadoItem &i) {
            return tx::expedienteItem(m_listado, i, m_listado.gastoParaFiltrosKpi(i));
        });
        // Only the dash falls back to the payment title. Rows with different expedientes keep
        // "Varios", which still says something true about the group.
        return comun == kSinValorFila ? ag::tituloGrupoPago(m_listado, f.clave, filas) : comun;
    }
    case fecha:
        return ag::fechaResumen(m_listado, filas);
    case area: {
        QSet<QString> claves;
        for (const ComprobantesListadoItem &i : filas)
            claves.insert(textoDato(i, area).toLower());
        // Areas are compared in lowercase, so "Lima" and "LIMA" count as one and the first row's
        // spelling is shown.
        return claves.size() > 1 ? QStringLiteral("Varias") : textoDato(filas.first(), area);
    }
    case tipo:
        return textoUniforme(filas, [](const ComprobantesListadoItem &i) { return ag::etiquetaTipo(i); });
    case ejecutora:
        return textoUniforme(filas, [this](const ComprobantesListadoItem &i) { return textoEjecutora(i); });
    case proveedor:
        return textoUniforme(filas, [this](const ComprobantesListadoItem &i) { return textoProveedor(i); });
    case generica:
        return tx::economicosUnicosGrupo(m_listado, filas, tx::kClaveGenerica, tx::genericaDe);
    case especifica:
        return tx::economicosUnicosGrupo(m_listado, filas, tx::kClaveEspecifica, tx::especificaDe, true);
    case numero:
        return m_listado.numeroComprobanteResumenGrupoComprobantes(filas);
    case refGastos: {
        QList<qint64> ids;
        for (const ComprobantesListadoItem &i : filas)
            ids << tx::idsGastoReferenciaItem(m_listado, i);
        // Expenses shared by several rows are listed once, because textoIds removes repeats: rows
        // with 4, 2 and with 4 give "id: 2, 4".
        return textoIds(ids);
    }
    case refPagos: {
        QList<qint64> ids;
        for (const ComprobantesListadoItem &i : filas)
            if (const std::optional<qint64> p = idPagoReferencia(i))
                ids << *p;
        return textoIds(ids);
    }
    case pagado:
    case rendido:
    case porRendir: {
        // The totals come deduplicated from the listing and are kept per currency, so a group with
        // two currencies shows two amounts rather than one mixed sum.
        const ComprobantesListadoModel::TotalesGrupo t = m_listado.totalesGrupoDeduplicados(filas);
        return textoMapa(columna == pagado ? t.pagado : columna == rendido ? t.rendido : t.porRendir);
    }
    case estado: {
        QSet<QString> etiquetas;
        for (const ComprobantesListadoItem &i : filas)
            etiquetas.insert(textoEstado(i));
        return etiquetas.size() < 2 ? textoEstado(filas.first()) : kVariosFila;
    }
    default:
        return {};
    }
}

// Tooltips of a group header. In the tipo column an expediente is tested first, and after it a
// title marks a payment subgroup; what remains is a payment group at top level.
QString ComprobantesFilasModel::ayudaGrupo(const ComprobantesFila &f, int columna) const
{
    switch (columna) {
    case tipo:
        if (f.porExpediente)
            return QStringLiteral("Grupo por mismo expediente. Tipo de comprobante si coincide en todas las filas.");
        if (f.titulo)
            return QStringLiteral("Operación de pago bajo el expediente. Expandí para rendir.");
        return QStringLiteral("Grupo por misma operación de pago (id_pago). Tipo de comprobante si coincide en todas las filas.");
    case numero:
        // Tells a count from a single number by the ending of the cell's text. If the listing
        // words its summary differently, this test has to change with it.
        return textoGrupo(f, numero).endsWith(QStringLiteral(" comprobantes"))
                   ? QStringLiteral("Varios comprobantes en este grupo")
                   : QStringLiteral("Serie-número del comprobante fiscal");
    case refGastos:
        return QStringLiteral("Identificador(es) de gasto en tesorería");
    case refPagos:
        return QStringLiteral("Identificador(es) de operación de pago");
    case pagado:
        return QStringLiteral("Suma de pagado en tesorería (por fila).");
    case rendido:
        return f.porExpediente ? QStringLiteral("Suma del monto rendido fiscal de comprobantes de este expediente.")
                               : QStringLiteral("Suma del monto rendido fiscal de comprobantes de este pago/grupo.");
    case porRendir:
        return QStringLiteral(
            "Saldo del grupo: pagado de cada línea − rendido de cada línea (sin mezclar otros pagos al mismo gasto).");
    case adjunto:
        return grupoTieneDocumentos(f.filasGrupo) ? QStringLiteral("Abrir comprobantes (PDF) de este pago/grupo")
                                                  : QStringLiteral("Sin comprobante fiscal adjunto en este pago/grupo");
    default:
        return {};
    }
}

// Chooses by row kind; the bar is neither a group nor a data row, so it gives an empty text.
QString ComprobantesFilasModel::texto(const ComprobantesFila &f, int columna) const
{
    if (f.esGrupo())
        return textoGrupo(f, columna);
    if (f.esDato())
        return textoDato(f.item, columna, f.textoExpediente);
    return {};
}

// The expansion key is passed only for subgroups. A top-level group passes nullopt, since its
// expansionKey just repeats clave.
ag::CabeceraGrupo ComprobantesFilasModel::cabecera(const ComprobantesFila &f) const
{
    return ag::cabecera(m_listado, f.clave, f.filasGrupo, f.porExpediente, m_listado.pagosGrupoExpandidos,
                        f.subgrupo ? std::optional<QString>(f.expansionKey) : std::nullopt, f.titulo);
}

QVariant ComprobantesFilasModel::cellData(const ComprobantesFila &f, int column, int role) const
{
    // The bar answers nothing for any role, which also means the code below only has to deal with
    // groups and data rows.
    if (f.tipo == ComprobantesFila::Tipo::barra)
        return {};
    // Group headers don't get a check state: they fail this test and end with an empty value
    // further down.
    if (role == Qt::CheckStateRole && column == seleccion && f.esDato())
        return f.marcada ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole)
        return int((esNumerica(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) {
        if (f.esGrupo())
            return ayudaGrupo(f, column);
        if (column == adjunto)
            return tieneDocumento(f.item) ? QStringLiteral("Abrir comprobante adjunto")
                   : f.item.comprobante() ? QStringLiteral("Sin archivo de comprobante en esta fila")
                                          : QStringLiteral("Sin comprobante fiscal de este pago");
        // Explains why the box is missing in state 3. The adjunto column was answered above, so
        // the remaining columns of a data row have no tooltip.
        if (column == seleccion && f.item.comprobante() && m_listado.estadoKpi == 3 && !conCheckbox(f))
            return QStringLiteral("Ver comprobante (solo lectura)");
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    // These two columns carry no text, not even on group headers; their information goes through
    // the check state and the tooltips.
    if (column == seleccion || column == adjunto)
        return {};
    return texto(f, column);
}
