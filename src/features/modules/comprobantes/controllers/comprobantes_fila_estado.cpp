/*
 * Turns a listing row into plain display values: a state chip, a scope chip, an
 * outstanding-balance cell and a compact amounts line. The namespace functions hold the texts,
 * icons and tones for each Caso and choose between some of them from two amounts; the
 * ComprobantesListadoModel methods decide what applies to a given row. For a row with a voucher,
 * or for any row while estadoKpi is 3, voucher state and closures are looked at first. Paid and
 * justified amounts are compared last, when nothing earlier has settled the state.
 */
#include "features/modules/comprobantes/controllers/comprobantes_fila_estado.h"

#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"

namespace cj = comprobante_json;

namespace comprobantes_fila_estado {

namespace {

// One unit is a ten-thousandth, so 100 units are 0.01 and 5000 are 0.50. The code tests both
// limits with a strict greater-than, which puts an amount exactly on the limit on the lower side.
constexpr Decimal kEstadoCentavo = Decimal::fromUnits(100);      // 0.01
constexpr Decimal kEstadoSignificativo = Decimal::fromUnits(5000); // 0.50

} // namespace

std::optional<facets::Argb> argbFijo(Tono tono)
{
    switch (tono) {
    case Tono::pizarra:
        return 0xFF64748B;
    case Tono::cielo:
        return 0xFF0EA5E9;
    case Tono::verde:
        return 0xFF22C55E;
    case Tono::celeste:
        return 0xFF0288D1;
    case Tono::violeta:
        return 0xFF8B5CF6;
    // The theme roles are listed one by one instead of under a default, so a compiler that checks
    // enum switches can point out a new Tono that has no colour here.
    case Tono::pendienteTema:
    case Tono::neutroTablaTema:
    case Tono::errorTema:
        break;
    }
    return std::nullopt;
}

Presentacion presentacion(Caso caso, const QString &estadoComprobante)
{
    // The lambda captures caso, so the result reports the state that was asked for even where
    // several states share a label. "Confirmado" alone stands for four cases, which callers can
    // tell apart by caso, not by etiqueta. Labels and help go through UTF-8 because they hold
    // accents; icon names are plain ASCII.
    const auto p = [caso](const char *etiqueta, const char *icono, EstiloIcono estilo, Tono tono, const char *ayuda) {
        return Presentacion{caso, QString::fromUtf8(etiqueta), QString::fromLatin1(icono), estilo, tono, QString::fromUtf8(ayuda)};
    };
    const EstiloIcono r = EstiloIcono::rounded;
    switch (caso) {
    case Caso::porDefinir:
        return p("Por definir", "help_outline", r, Tono::pendienteTema,
                 "Tras registrar el pago se definirá si aplica comprobante fiscal.");
    case Caso::exento:
        return p("Exento", "remove_circle_outline", r, Tono::pizarra, "Sin comprobante fiscal");
    case Caso::cerradoExcepcion:
        return p("Confirmado", "check_circle", r, Tono::cielo,
                 "Rendición fiscal cerrada por excepción (auditoría en meta_json del gasto o del comprobante).");
    case Caso::cerradoSinSaldo:
        return p("Confirmado", "check_circle", r, Tono::cielo, "Rendición fiscal cerrada; ya no queda saldo por rendir.");
    case Caso::confirmadoEnFirme:
        return p("Confirmado", "check_circle", r, Tono::verde, "Comprobante confirmado en firme (fina_comprobantes.estado).");
    case Caso::borrador:
        return p("Borrador", "edit_note", r, Tono::celeste,
                 "Comprobante en borrador. Confírmalo en firme para cerrar el trámite.");
    case Caso::anulado:
        return p("Anulado", "cancel", EstiloIcono::outlined, Tono::errorTema, "Comprobante anulado (fina_comprobantes.estado).");
    // This label is known only at run time, so it bypasses the lambda, which takes literals. An
    // empty state shows as a dash in both the chip and its help text; any other text is shown as
    // received.
    case Caso::otroEstado: {
        const QString etiqueta = estadoComprobante.isEmpty() ? QStringLiteral("—") : estadoComprobante;
        return Presentacion{caso, etiqueta, QStringLiteral("info_outline"), r, Tono::neutroTablaTema,
                            QStringLiteral("Estado del comprobante: ") + etiqueta};
    }
    case Caso::sinRendido:
        return p("Por rendir", "schedule", r, Tono::neutroTablaTema, "Sin monto rendido registrado en comprobantes fiscales.");
    case Caso::rendidoNoCuadra:
        return p("Por rendir", "balance", r, Tono::pendienteTema,
                 "Hay rendido fiscal pero aún no cuadra con el pagado en tesorería (monto por rendir).");
    case Caso::rendidoCuadra:
        return p("Confirmado", "check_circle", r, Tono::verde,
                 "El monto rendido en comprobantes cuadra con el pagado en tesorería.");
    case Caso::borradorConSaldo:
        return p("Parcial", "edit_note", r, Tono::celeste,
                 "Comprobante en borrador con saldo por rendir respecto al pagado en tesorería.");
    case Caso::borradorCompleto:
        break;
    }
    // Drawn as the matching amounts' state, with its own help text.
    Presentacion c = presentacion(Caso::rendidoCuadra);
    // The recursion is one level deep, since rendidoCuadra returns from inside the switch. The
    // case must be set again afterwards, or the row would report rendidoCuadra.
    c.caso = Caso::borradorCompleto;
    c.ayuda = QStringLiteral(
        "Rendición fiscal completa respecto al pagado. Confirma el comprobante en firme para cerrar el trámite.");
    return c;
}

Presentacion desdeRendicionMontos(Decimal pagado, Decimal rendido)
{
    // The justified amount is tested before the difference, so a row with 0.50 justified is
    // sinRendido whatever was paid, even if both amounts are equal.
    if (!(rendido > kEstadoSignificativo))
        return presentacion(Caso::sinRendido);
    const Decimal d = comprobantes_listado::diffPagadoMenosRendidoCentavos(pagado, rendido);
    // The test is one-sided: a difference of 0.01 still matches, 0.02 does not, and a negative
    // difference counts as matching too.
    return presentacion(d > kEstadoCentavo ? Caso::rendidoNoCuadra : Caso::rendidoCuadra);
}

Presentacion borradorConMontos(Decimal pagado, Decimal rendido)
{
    const Decimal d = comprobantes_listado::diffPagadoMenosRendidoCentavos(pagado, rendido);
    // Both conditions are needed: with nothing paid and nothing justified the difference alone
    // would pass as complete, while the first test sends such a row to borradorConSaldo.
    if (pagado > kEstadoSignificativo && !(d > kEstadoCentavo)) {
        Presentacion c = presentacion(Caso::borradorCompleto);
        const Presentacion base = desdeRendicionMontos(pagado, rendido);
        // The look comes from what the amounts alone would give, while caso and ayuda stay those
        // of borradorCompleto. The base need not be rendidoCuadra: with 0.50 or less justified it
        // is sinRendido, and its label and icon are the ones copied.
        c.etiqueta = base.etiqueta;
        c.icono = base.icono;
        c.estiloIcono = base.estiloIcono;
        c.tono = base.tono;
        return c;
    }
    return presentacion(Caso::borradorConSaldo);
}

} // namespace comprobantes_fila_estado

using namespace comprobantes_fila_estado;

namespace fila_estado_detalle {

bool exento(const GastoPendiente &g)
{
    return g.comprobanteNoAplica();
}

bool cerradoExcepcion(const GastoPendiente &g)
{
    return g.cierreExcepcionRendicionRegistrado();
}

// Trimming and lowercasing let callers compare with lowercase literals: " Confirmado " becomes
// "confirmado". The otroEstado chip therefore also shows the state in lowercase.
QString estadoVoucher(const QJsonObject &c)
{
    return cj::texto(c.value(QStringLiteral("estado"))).trimmed().toLower();
}

} // namespace fila_estado_detalle

using namespace fila_estado_detalle;

Presentacion ComprobantesListadoModel::presentacionEstadoItem(const ComprobantesListadoItem &item) const
{
    // An empty result from the rendido checks means undecided, not stateless, and control goes on
    // to the expense checks below.
    if (estadoKpi == 3 || item.comprobante())
        if (std::optional<Presentacion> r = presentacionEstadoRendidoItem(item))
            return *r;
    const GastoPendiente &g = *item.gasto();
    // The order sets the priority. An expense whose need for a voucher is still undefined reads
    // "Por definir" even if it is also exempt or closed, and amounts are fetched only once the
    // three flags have been ruled out.
    if (!g.requiereComprobanteDefinido)
        return presentacion(Caso::porDefinir);
    if (exento(g))
        return presentacion(Caso::exento);
    if (cerradoExcepcion(g))
        return presentacion(Caso::cerradoExcepcion);
    const Decimal pagado = pagadoFiscalTablaParaGasto(g);
    const Decimal rendido = rendidoFiscalTablaParaGasto(g);
    if (lineaTieneComprobantesBorradorPendientes(g))
        return borradorConMontos(pagado, rendido);
    return desdeRendicionMontos(pagado, rendido);
}

std::optional<Presentacion> ComprobantesListadoModel::presentacionEstadoRendidoItem(const ComprobantesListadoItem &item) const
{
    // This comes before the voucher's estado, so under state 3 a row with a confirmed voucher and
    // an exception closure shows the exception. Both tests are needed: the first is met by a
    // single closed expense of a shared payment, the second asks whether the row as a whole is
    // closed.
    if (estadoKpi == 3 && itemTieneCierreExcepcionRendicionEnFila(item) && filaRendidoCerradaFiscalmente(item))
        return presentacion(Caso::cerradoExcepcion);
    if (const std::optional<QJsonObject> v = comprobanteMapVigenteParaFila(item)) {
        const QString estado = estadoVoucher(*v);
        if (estado == QLatin1String("confirmado"))
            return presentacion(Caso::confirmadoEnFirme);
        if (estado == QLatin1String("borrador"))
            return presentacion(Caso::borrador);
        if (estado == QLatin1String("anulado"))
            return presentacion(Caso::anulado);
        return presentacion(Caso::otroEstado, estado);
    }
    const GastoPendiente *g = item.gasto();
    if (!g)
        return std::nullopt;
    // Here an exempt expense reads as confirmed with no balance left, unlike the "Exento" chip of
    // presentacionEstadoItem. An exception closure takes precedence over the exemption because it
    // explains how the row was closed.
    if (exento(*g))
        return presentacion(cerradoExcepcion(*g) ? Caso::cerradoExcepcion : Caso::cerradoSinSaldo);
    if (cerradoExcepcion(*g))
        return presentacion(Caso::cerradoExcepcion);
    return std::nullopt;
}

// Answers whether an exception closure can be found anywhere around the row: on its current
// voucher, on one of the expenses of its payment, on the anchor expense or on its own. One hit is
// enough, and payment expenses not found locally are skipped.
bool ComprobantesListadoModel::itemTieneCierreExcepcionRendicionEnFila(const ComprobantesListadoItem &item) const
{
    if (const std::optional<QJsonObject> v = comprobanteMapVigenteParaFila(item); v && comprobanteTieneCierreExcepcionRendicion(*v))
        return true;
    if (const auto p = idPagoModoParaTodosEstrictoDesdeItem(item))
        for (qint64 id : idsGastoParaTodosDesdePago(*p))
            if (const auto local = gastoPendienteLocalParaId(id); local && cerradoExcepcion(*local))
                return true;
    if (const auto ancla = gastoAnclaTablaRendidos(item); ancla && cerradoExcepcion(*ancla))
        return true;
    return item.gasto() && cerradoExcepcion(*item.gasto());
}

bool ComprobantesListadoModel::filaRendidoCerradaFiscalmente(const ComprobantesListadoItem &item) const
{
    if (const std::optional<QJsonObject> v = comprobanteMapVigenteParaFila(item); v && estadoVoucher(*v) == QLatin1String("confirmado"))
        return true;
    if (const auto p = idPagoModoParaTodosEstrictoDesdeItem(item)) {
        const QList<qint64> ids = idsGastoParaTodosDesdePago(*p);
        bool todos = !ids.isEmpty();
        for (qint64 id : ids) {
            const auto local = gastoPendienteLocalParaId(id);
            if (!local || !(exento(*local) || cerradoExcepcion(*local))) {
                todos = false;
                break;
            }
        }
        if (todos)
            return true;
    }
    // A payment that is not fully closed does not end the search; the anchor and then the row's
    // own expense can still close the row.
    if (const auto ancla = gastoAnclaTablaRendidos(item); ancla && (exento(*ancla) || cerradoExcepcion(*ancla)))
        return true;
    return item.gasto() && (exento(*item.gasto()) || cerradoExcepcion(*item.gasto()));
}

std::optional<GastoPendiente> ComprobantesListadoModel::gastoParaCierreFiscalItemListado(const ComprobantesListadoItem &item) const
{
    // Under state 3 the anchor expense decides alone: if there is none the result is empty, even
    // when the item holds an expense of its own.
    if (estadoKpi == 3)
        return gastoAnclaTablaRendidos(item);
    if (const GastoPendiente *g = item.gasto())
        return *g;
    return gastoVinculadoPorComprobante(*item.comprobante());
}

std::optional<qint64> ComprobantesListadoModel::idGastoItemListado(const ComprobantesListadoItem &item) const
{
    if (const GastoPendiente *g = item.gasto())
        return g->idGasto;
    // An item without an expense must hold a voucher, as the pointer is dereferenced directly; the
    // last line of gastoParaCierreFiscalItemListado relies on the same rule.
    return primerIdGastoDesdeComprobanteCanonico(*item.comprobante());
}

PorRendirCelda ComprobantesListadoModel::porRendirCeldaTablaDesdeItem(const ComprobantesListadoItem &item) const
{
    // A document without a linked expense has no balance.
    if (!idGastoItemListado(item))
        return {};
    // A default cell has sinSaldo set, so an exempt or exception-closed expense shows no balance,
    // whatever the amounts say.
    if (const auto g = gastoParaCierreFiscalItemListado(item); g && (exento(*g) || cerradoExcepcion(*g)))
        return {};
    const Decimal s = saldoPorRendirFila(item);
    // Rounding comes before the comparison, so 0.004 becomes 0.00 and gives no balance, as do zero
    // and negative amounts. The cell itself carries the unrounded amount.
    if (s.rounded(2) < Decimal::fromUnits(100))
        return {};
    return {false, s};
}

// Rows without a balance also get a cell, so the result has the length and order of filas and can
// be read by the same index.
QList<PorRendirCelda> ComprobantesListadoModel::porRendirCeldaTablaSegmento(const QList<ComprobantesListadoItem> &filas) const
{
    QList<PorRendirCelda> out;
    out.reserve(filas.size());
    for (const ComprobantesListadoItem &f : filas)
        out.append(porRendirCeldaTablaDesdeItem(f));
    return out;
}

QString ComprobantesListadoModel::lineaPagadoPorRendirCompacta(const ComprobantesListadoItem &item) const
{
    const QString moneda = monedaFila(item);
    const PorRendirCelda saldo = porRendirCeldaTablaDesdeItem(item);
    return QStringLiteral("Pagado ") + formatAppCurrency(pagadoTablaFila(item), moneda) + QStringLiteral(" · Rendido ")
           + formatAppCurrency(rendidoCapadoFila(item), moneda) + QStringLiteral(" · Por rendir ")
           + (saldo.sinSaldo ? QStringLiteral("—") : formatAppCurrency(saldo.monto, moneda));
}

// The scope field economico_ambito is not among the keys: this is the fallback chipAmbito uses
// when that field is blank. One non-blank value suffices.
bool ComprobantesListadoModel::metaSnapshotTieneContextoEconomico(const QJsonObject &snapshot)
{
    for (const char *k : {"economico_grupo", "servicio_codigo", "economico_generica", "economico_especifica", "descripcion"})
        if (!cj::texto(snapshot.value(QLatin1String(k))).trimmed().isEmpty())
            return true;
    return false;
}

std::optional<ChipAmbito> ComprobantesListadoModel::chipAmbito(const GastoPendiente *gasto,
                                                               const std::optional<QJsonObject> &metaSnapshotGasto)
{
    QString a;
    // An expense takes full precedence: if its scope is blank the snapshot is not consulted and
    // there is no chip. Without an expense, a snapshot that holds just a descripcion is taken as
    // "operativo" and gets the Operaciones chip.
    if (gasto) {
        a = gasto->economicoAmbito.trimmed().toLower();
    } else if (metaSnapshotGasto) {
        a = cj::texto(metaSnapshotGasto->value(QStringLiteral("economico_ambito"))).trimmed().toLower();
        if (a.isEmpty() && metaSnapshotTieneContextoEconomico(*metaSnapshotGasto))
            a = QStringLiteral("operativo");
    }
    if (a.isEmpty())
        return std::nullopt;
    if (a == QLatin1String("administrativo"))
        return ChipAmbito{QStringLiteral("Administración"), QStringLiteral("corporate_fare"), EstiloIcono::rounded,
                          Tono::violeta, QStringLiteral("Ámbito: Administración")};
    // Any other non-empty scope lands here, not just "operativo".
    return ChipAmbito{QStringLiteral("Operaciones"), QStringLiteral("precision_manufacturing"), EstiloIcono::outlined,
                      Tono::cielo, QStringLiteral("Ámbito: Operaciones")};
}
