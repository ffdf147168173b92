/*
 * Builds the rows and columns of the payments table from a list of expense lines. tablaPagosUnica
 * picks one of three layouts: lines grouped by dossier, paid lines grouped by payment, or a flat
 * ordered list. Each layout emits headers followed by the rows of whatever is open, and ends in
 * the same line-row builder. Rows share the source lists and point into them by position, so
 * positions are valid only with the list stored beside them. An optional reuse object keeps
 * groups, order and partitions between calls, and must be emptied by its owner when the lines
 * change.
 */
#include "features/modules/pagos/domain/pagos_tabla_filas.h"

#include "features/modules/pagos/domain/pagos_compacta.h"
#include "features/modules/pagos/domain/pagos_expedientes.h"
#include "features/modules/pagos/domain/pagos_operaciones.h"

#include <QHash>

namespace {

using Fila = PagosTablaFila;

// Keeps the keys of one table apart: a line listed twice gets "#2".
class Claves
{
public:
    // The count is only a capacity hint that spares rehashing; more keys than that still work.
    explicit Claves(qsizetype filas = 0) { m_vistas.reserve(filas); }
    // Asking for "a" three times gives "a", "a#2" and "a#3". The suffix depends on the order of
    // calls, so rows must be built in a steady order for repeated lines to keep their keys.
    QString unica(QString clave)
    {
        const int n = ++m_vistas[clave];
        return n == 1 ? clave : clave + QLatin1Char('#') + QString::number(n);
    }

private:
    // How many times each base key, without suffix, has been asked for.
    QHash<QString, int> m_vistas;
};

// The row of `fuente`'s line `i`; the row shares the list.
Fila filaLinea(const PagosTablaEntrada &e, const QList<GastoPendiente> &fuente, qsizetype i, const QString &prefijo,
               std::optional<PagosTablaNivel> nivel, Claves &claves)
{
    const GastoPendiente &linea = fuente.at(i);
    Fila f;
    f.tipo = Fila::Tipo::linea;
    QString clave;
    clave.reserve(prefijo.size() + 40);
    // The prefix names the block the row sits in, so the same line under two different headers
    // gets two different keys.
    clave.append(prefijo).append(QLatin1Char('|'));
    agregarClaveLineaOperacionGasto(clave, linea);
    f.clave = claves.unica(std::move(clave));
    f.nivel = nivel;
    // QList is implicitly shared: this copies no expenses, and `indice` tells which line is the
    // row's own.
    f.lineas = fuente;
    f.indice = i;
    const Pago *pago = e.ctrl ? pagoOperacionDeLineaCached(*e.ctrl, linea) : nullptr;
    // Aliasing constructor: the pointer aims at the payment inside the controller's data while
    // sharing ownership of the whole lookup, so the payment lives as long as the row does.
    if (pago)
        f.pago = std::shared_ptr<const Pago>(e.ctrl, pago);
    // Without a selection rule no row can be marked.
    f.seleccionable = e.permiteSeleccion && e.permiteSeleccion(linea, pago);
    f.consulta = esLineaSoloLecturaPagoConfirmado(linea, pago, e.vista, e.pagadosPorOperacion);
    return f;
}

std::shared_ptr<const Pago> pagoDeGrupo(const PagosTablaEntrada &e, qint64 idPago)
{
    // A missing controller or an id not in its lists gives null, so a header may have an id and no
    // payment. The result shares ownership of the lookup, as in the line rows.
    const Pago *p = e.ctrl ? pagoDesdeListasPagos(*e.ctrl, idPago) : nullptr;
    return p ? std::shared_ptr<const Pago>(e.ctrl, p) : nullptr;
}

// Every line of `fuente` as rows, in `orden` when given.
void filasDeLineas(QList<Fila> &out, const PagosTablaEntrada &e, const QList<GastoPendiente> &fuente,
                   const QString &prefijo, std::optional<PagosTablaNivel> nivel, Claves &claves,
                   const QList<qsizetype> *orden = nullptr)
{
    // An order that is given but empty yields no rows; only a null one means the whole list.
    const qsizetype n = orden ? orden->size() : fuente.size();
    for (qsizetype i = 0; i < n; ++i)
        out.append(filaLinea(e, fuente, orden ? orden->at(i) : i, prefijo, nivel, claves));
}

} // namespace

// A header with no positions owns its whole list. With ten lines and positions 2 and 5, only those
// two are returned.
QList<GastoPendiente> PagosTablaFila::lineasDeFila() const
{
    if (!esCabecera())
        return {linea()};
    return posiciones.isEmpty() ? lineas : lineasEnPosiciones(lineas, posiciones);
}

// Gives 18 columns, or 16 in "Pagados", where the committed and pending amounts are left out.
QList<PagosTablaColumnaDef> columnasTablaPagosAgrupadaAncha(PagosListadoVista vista, bool expedienteAnchoAgrupado)
{
    using C = PagosTablaColumna;
    const bool pagados = vista == PagosListadoVista::pagados;
    QList<PagosTablaColumnaDef> out{
        {C::leading, QString(), 54},
        {C::expediente, QStringLiteral("Expediente"), expedienteAnchoAgrupado ? 200 : 176},
        {C::fecha, QStringLiteral("Fecha")},
        {C::area, QStringLiteral("Área")},
        {C::tipo, QStringLiteral("Tipo")},
        {C::ejecutora, QStringLiteral("Ejecutora")},
        {C::grupoEconomico, QStringLiteral("Grupo económico")},
        {C::generica, QStringLiteral("Genérica"), 188},
        {C::especifica, QStringLiteral("Específica"), 200},
        {C::refGastos, QStringLiteral("Ref. gastos")},
    };
    if (!pagados)
        out.append({C::comprometido, QStringLiteral("Comprometido")});
    out.append({C::pagado, QStringLiteral("Pagado")});
    if (!pagados)
        out.append({C::porPagar, QStringLiteral("Por pagar")});
    out.append({C::voucher, QStringLiteral("Voucher"), 0, true});
    out.append({C::estadoPago, QStringLiteral("Estado pago")});
    out.append({C::spot, QStringLiteral("SPOT")});
    out.append({C::operacion, QStringLiteral("Operación")});
    out.append({C::comprobante, QStringLiteral("Comprobante")});
    return out;
}

QList<PagosTablaFila> filasTablaPagos(const PagosTablaEntrada &e, const QList<GastoPendiente> &lineas,
                                      const QList<qsizetype> *orden)
{
    QList<Fila> out;
    out.reserve(orden ? orden->size() : lineas.size());
    // Sized from the capacity just reserved, which covers one key per row.
    Claves claves(out.capacity());
    filasDeLineas(out, e, lineas, QStringLiteral("l"), std::nullopt, claves, orden);
    return out;
}

// Emits one header per dossier and, under an open one, first its payment subgroups and then its
// loose lines. Without a controller the headers still appear, but nothing is listed below them.
QList<PagosTablaFila> filasTablaPagosAgrupadaUnificada(const PagosTablaEntrada &e, const QList<GastoPendiente> &lineas,
                                                       PagosTablaReuso *reuso)
{
    QList<Fila> out;
    Claves claves(lineas.size() + 1000);
    // Without kept splits each expanded dossier is split anew, over one block index.
    PagosIndiceBloques indice;
    // Dereferences the controller when splitting anew, so it may be called only after the check
    // for `e.ctrl` in the loop below. The block index is built on the first such call and serves
    // the later ones.
    const auto particion = [&](const PagosGrupoExpedienteIndices &grupo) {
        if (reuso && reuso->particiones)
            return reuso->particiones->particionCached(e.ctrl, grupo.key, lineas, grupo.indices, e.vista);
        if (!indice.construido())
            indice.asegurar(e.ctrl);
        return particionHijosExpediente(*e.ctrl, indice, lineas, grupo.indices, e.vista);
    };
    QList<PagosGrupoExpedienteIndices> propios;
    // Computed only when nothing is kept, so groups left from another list would give wrong
    // positions.
    if (reuso && !reuso->grupos)
        reuso->grupos = gruposExpedienteOrdenados(lineas);
    else if (!reuso)
        propios = gruposExpedienteOrdenados(lineas);
    const QList<PagosGrupoExpedienteIndices> &grupos = reuso ? *reuso->grupos : propios;
    // Room for the headers and the expanded dossiers' lines (and some subgroup headers), so 10,000 rows grow once at most.
    qsizetype abiertas = 0;
    if (e.ctrl && !e.expedientesExpandidos.isEmpty())
        for (const PagosGrupoExpedienteIndices &grupo : grupos)
            if (e.expedientesExpandidos.contains(grupo.key))
                abiertas += grupo.indices.size();
    // The quarter is a guess at subgroup headers: 100 dossiers with 8,000 open lines reserve
    // 10,100 rows.
    out.reserve(grupos.size() + abiertas + abiertas / 4);
    for (const PagosGrupoExpedienteIndices &grupo : grupos) {
        Fila cabecera;
        cabecera.tipo = Fila::Tipo::expediente;
        cabecera.clave = claves.unica(QLatin1String("h:") + grupo.key);
        cabecera.nivel = PagosTablaNivel::expediente;
        // The header shares the full list and picks its lines by position, which is how
        // lineasDeFila resolves it.
        cabecera.lineas = lineas;
        cabecera.posiciones = grupo.indices;
        // Needs each group to have at least one position.
        cabecera.etiqueta = pagarExpedienteLabelDeGrupo(grupo.key, lineas.at(grupo.indices.first()));
        cabecera.grupo = grupo.key;
        cabecera.expandido = e.expedientesExpandidos.contains(grupo.key);
        // Copied out before the move, so the moved-from row is not read afterwards.
        const bool expandido = cabecera.expandido;
        out.append(std::move(cabecera));
        if (!expandido || !e.ctrl)
            continue;
        const PagosHijosExpediente hijos = particion(grupo);
        for (const PagosSubgrupoPago &sub : hijos.porPago) {
            // Made from both dossier and payment, because the collapsed state below is looked up
            // per subgroup.
            const QString key = pagoSubgrupoKey(grupo.key, sub.idPago);
            Fila s;
            s.tipo = Fila::Tipo::subgrupoPago;
            s.clave = claves.unica(QLatin1String("hp:") + key);
            s.nivel = PagosTablaNivel::subgrupoPago;
            s.lineas = sub.lineas;
            s.posiciones = sub.posiciones;
            s.idPago = sub.idPago;
            s.pago = pagoDeGrupo(e, sub.idPago);
            s.grupo = key;
            // Subgroups are open unless listed as collapsed, the reverse of dossiers, which are
            // closed unless listed as expanded.
            s.expandido = !e.subgruposPagoColapsados.contains(key);
            const bool abierto = s.expandido;
            out.append(std::move(s));
            if (!abierto)
                continue;
            // Empty positions mean the whole of `sub.lineas`, so null is passed; passing the empty
            // list would show no rows.
            filasDeLineas(out, e, sub.lineas, key, PagosTablaNivel::hijoSubgrupoPago, claves,
                          sub.posiciones.isEmpty() ? nullptr : &sub.posiciones);
        }
        // Here the list is passed even when empty, since no loose lines must mean no rows.
        filasDeLineas(out, e, hijos.fuente, grupo.key, PagosTablaNivel::hijoExpediente, claves, &hijos.sueltos);
    }
    return out;
}

// Needs the controller to form the groups and returns no rows without it. Entries that are not
// payment groups become plain rows with no level and no header.
QList<PagosTablaFila> filasTablaPagadoListadoAgrupada(const PagosTablaEntrada &e, const QList<GastoPendiente> &lineas)
{
    QList<Fila> out;
    if (!e.ctrl)
        return out;
    Claves claves(2 * lineas.size());
    for (const PagosGrupoPagoListado &grupo : gruposPagadoListadoPlano(*e.ctrl, lineas)) {
        if (!grupo.esGrupoPago) {
            filasDeLineas(out, e, grupo.gastos, QStringLiteral("plano"), std::nullopt, claves);
            continue;
        }
        Fila cabecera;
        cabecera.tipo = Fila::Tipo::grupoPagado;
        cabecera.clave = claves.unica(grupo.clave);
        cabecera.nivel = PagosTablaNivel::expediente;
        cabecera.lineas = grupo.gastos;
        // Zero stands for a group without a payment id.
        cabecera.idPago = grupo.idPago.value_or(0);
        cabecera.pago = pagoDeGrupo(e, cabecera.idPago);
        cabecera.grupo = grupo.clave;
        cabecera.expandido = e.gruposPagadoExpandidos.contains(grupo.clave);
        // Appended as a copy, because `cabecera.expandido` is still read below.
        out.append(cabecera);
        if (!cabecera.expandido)
            continue;
        filasDeLineas(out, e, grupo.gastos, grupo.clave, PagosTablaNivel::hijoExpediente, claves);
    }
    return out;
}

// In "Pagados" listed by operation, the dossier grouping is ignored even when switched on.
bool usaVistaAgrupadaExpedienteEnListado(const PagosTablaEntrada &e)
{
    return e.vistaAgrupada && !(e.vista == PagosListadoVista::pagados && e.pagadosPorOperacion);
}

// True exactly when tablaPagosUnica reaches its last branch, so the two must change together.
bool tablaPagosEsPlana(const PagosTablaEntrada &e)
{
    return !usaVistaAgrupadaExpedienteEnListado(e) && e.vista != PagosListadoVista::pagados;
}

// The order of the tests matters: "Pagados" with grouping on and not by operation takes the first
// branch, while by operation it takes the second. Only the grouped and flat branches use `reuso`.
PagosTabla tablaPagosUnica(const PagosTablaEntrada &e, const QList<GastoPendiente> &lineas, PagosTablaReuso *reuso)
{
    PagosTabla t;
    if (usaVistaAgrupadaExpedienteEnListado(e)) {
        t.columnas = columnasTablaPagosAgrupadaAncha(e.vista, true);
        t.filas = filasTablaPagosAgrupadaUnificada(e, lineas, reuso);
    } else if (e.vista == PagosListadoVista::pagados) {
        t.columnas = columnasTablaPagosAgrupadaAncha(e.vista, true);
        t.filas = filasTablaPagadoListadoAgrupada(e, lineas);
    } else {
        t.columnas = columnasTablaPagosAgrupadaAncha(e.vista, false);
        // The flat order is computed once and kept; it holds positions, so it is valid only for
        // the same lines in the same order.
        if (reuso && !reuso->ordenFlat)
            reuso->ordenFlat = ordenIndicesPorExpedienteCreacion(lineas);
        const QList<qsizetype> orden = reuso ? *reuso->ordenFlat : ordenIndicesPorExpedienteCreacion(lineas);
        t.filas = filasTablaPagos(e, lineas, &orden);
    }
    return t;
}

QString tituloSubgrupoPagoEnTabla(qint64 idPago)
{
    return QLatin1String("Pago ") + QString::number(idPago);
}
