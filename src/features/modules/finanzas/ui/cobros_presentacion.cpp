/*
 * Turns collection records and listing rows into what the views display: chips, titles, currency,
 * amounts and voucher documents. Small rules such as norm, metodoChip and etiquetaTipo feed the
 * larger ones, so that blanks and letter case are treated alike. Group functions walk the children
 * in their given order, and several pick one collection to stand for the whole group. Nothing here
 * changes the records it reads.
 */
#include "features/modules/finanzas/ui/cobros_presentacion.h"

#include "features/modules/cobros/models/cobros_listado_montos.h"
#include "features/modules/cobros/models/cobros_textos.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"

#include <QSet>

namespace cobros_presentacion {

namespace {

using korvan_color::argb;

const QString kGuion = QStringLiteral("—");
// detraccionMonto compares with a strict "greater than", so an amount equal to this does not count
// as a detraction.
constexpr Decimal kMinimoDetraccion = Decimal::fromUnits(100);

// State and mode comparisons go through this, so " Borrador " matches "borrador".
QString norm(const QString &t)
{
    return t.trimmed().toLower();
}

} // namespace

// The context widget supplies the theme. With chillCompact the chip takes the muted text colour
// instead of the pending one.
TesoreriaChipAspecto porCobrar(bool chillCompact, const QWidget *context)
{
    return {QStringLiteral("Por cobrar"), QStringLiteral("schedule_rounded"),
            chillCompact ? KorvanTheme::of(context).scheme.onSurfaceVariant : KorvanTheme::statusPendingBase(context),
            QStringLiteral("Aún no hay cobros registrados para este servicio.")};
}

// Matching uses the lowercased key, but an unknown type is shown as it was written, trimmed: "
// Parcial " gives a chip "Parcial". A missing or blank type gives the dash.
TesoreriaChipAspecto estadoDesdeTipoCobro(const std::optional<QString> &tipoCobro)
{
    const QString t = tipoCobro.value_or(QString()).trimmed();
    const QString k = t.toLower();
    if (k == QLatin1String("pago_total"))
        return {QStringLiteral("Pago total"), QStringLiteral("payments_rounded"), argb(0xFF22C55E),
                QStringLiteral("Cobro registrado como pago total del servicio.")};
    if (k == QLatin1String("adelanto"))
        return {QStringLiteral("Adelanto"), QStringLiteral("schedule_rounded"), argb(0xFF3B82F6),
                QStringLiteral("Cobro registrado como adelanto del servicio.")};
    if (k == QLatin1String("otros"))
        return {QStringLiteral("Otros"), QStringLiteral("category_rounded"), argb(0xFF8B5CF6),
                QStringLiteral("Cobro registrado con tipo «Otros».")};
    if (!t.isEmpty())
        return {t, QStringLiteral("payments_outlined"), argb(0xFF3B82F6), QStringLiteral("Tipo de cobro: ") + t + '.'};
    return {kGuion, QStringLiteral("help_outline_rounded"), argb(0xFF94A3B8), QStringLiteral("Tipo de cobro no informado.")};
}

// The row's own collection comes before the service's latest one, and with neither the row is
// still to be collected. Annulment is tested first, so an annulled collection without a service
// reads "Anulado". The missing service is tested on the row's own collection alone; a latest
// collection goes straight on to its type.
TesoreriaChipAspecto estadoCobranza(const CobrosListadoItem &item, bool chillCompact, const QWidget *context)
{
    const std::shared_ptr<const Cobro> &c = item.cobro ? item.cobro : item.ultimoCobro;
    if (!c)
        return porCobrar(chillCompact, context);
    if (CobrosListadoMontos::cobroEsAnulado(*c))
        return {QStringLiteral("Anulado"), QStringLiteral("block_rounded"), argb(0xFF94A3B8),
                QStringLiteral("Este cobro está anulado.")};
    if (item.cobro && !item.cobro->idServicio)
        return {QStringLiteral("Sin servicio"), QStringLiteral("info_outline_rounded"),
                KorvanTheme::statusPendingBase(context), QStringLiteral("Cobro sin servicio operativo vinculado.")};
    return estadoDesdeTipoCobro(c->tipoCobro);
}

// Any state other than draft or annulled, an empty one included, ends as "Confirmado".
// operacionCeldaTabla differs: it wants the exact word.
TesoreriaChipAspecto operacionTesoreria(const Cobro &cobro)
{
    const QString e = norm(cobro.estado);
    if (e == QLatin1String("borrador"))
        return {QStringLiteral("Borrador"), QStringLiteral("edit_note_rounded"), argb(0xFF0288D1),
                QStringLiteral("Cobro en borrador: selecciónalo y confirma desde el botón inferior.")};
    if (e == QLatin1String("anulado"))
        return {QStringLiteral("Anulado"), QStringLiteral("block_rounded"), argb(0xFF94A3B8),
                QStringLiteral("Este cobro está anulado en tesorería.")};
    return {QStringLiteral("Confirmado"), QStringLiteral("check_circle_rounded"), argb(0xFF22C55E),
            QStringLiteral("Cobro confirmado en tesorería (ya no editable).")};
}

// A pending choice wins over whatever mode is stored. A mode that is blank or unknown, with
// nothing pending, still counts as settled and gives "Definida".
TesoreriaChipAspecto detraccionResolucion(const std::optional<QString> &modo, bool pendienteDeElegir)
{
    if (pendienteDeElegir)
        return {QStringLiteral("Pendiente"), QStringLiteral("schedule_rounded"), argb(0xFF94A3B8),
                QStringLiteral("Falta elegir quién asume la detracción.")};
    const QString m = norm(modo.value_or(QString()));
    if (m == QLatin1String("cliente"))
        return {QStringLiteral("Cliente"), QStringLiteral("person_outline"), argb(0xFF3B82F6),
                QStringLiteral("Asumida por el cliente; el neto a cobrar es total − detracción.")};
    if (m == QLatin1String("empresa"))
        return {QStringLiteral("Empresa"), QStringLiteral("business_outlined"), argb(0xFFF59E0B),
                QStringLiteral("Asumida por la empresa; gasto registrado en Pagos.")};
    if (m == QLatin1String("exonerada"))
        return {QStringLiteral("Exonerada"), QStringLiteral("block_outlined"), argb(0xFF94A3B8),
                QStringLiteral("Detracción exonerada; el cliente debe el total.")};
    return {QStringLiteral("Definida"), QStringLiteral("check_circle_outline"), argb(0xFF22C55E),
            QStringLiteral("Resolución de detracción registrada.")};
}

// Just the two exact states get their own chip; any other value, an empty one included, is shown
// as "Por definir". The id goes into each tooltip.
TesoreriaChipAspecto operacionCeldaTabla(const Cobro &cobro, const QWidget *context)
{
    const QString e = norm(cobro.estado);
    const QString id = QString::number(cobro.idCobro);
    if (e == QLatin1String("borrador"))
        return {QStringLiteral("Borrador"), QStringLiteral("edit_note"), argb(0xFF0288D1),
                QStringLiteral("Cobro ") + id + QStringLiteral(" en borrador: aún editable")};
    if (e == QLatin1String("confirmado"))
        return {QStringLiteral("Confirmado"), QStringLiteral("check_circle"), argb(0xFF22C55E),
                QStringLiteral("Cobro ") + id + QStringLiteral(" confirmado (ya no editable)")};
    return {QStringLiteral("Por definir"), QStringLiteral("help_outline"), KorvanTheme::statusPendingBase(context),
            QStringLiteral("El cobro ") + id + QStringLiteral(" no tiene estado de operación definido")};
}

// The order of the chips is fixed: method, treasury operation, collection state, detraction. The
// collection state is always added, so the list is never empty; the others depend on the row
// having the data.
QList<TesoreriaChipAspecto> chipsFila(const CobrosListadoItem &item, const std::optional<QString> &metodo,
                                      const QString &tooltipMetodo, const QWidget *context)
{
    QList<TesoreriaChipAspecto> chips;
    const QString m = metodo.value_or(QString()).trimmed();
    if (!m.isEmpty())
        chips.append({m, QStringLiteral("payments_rounded"), argb(0xFF0EA5E9), tooltipMetodo});
    if (const std::shared_ptr<const Cobro> &c = item.cobro ? item.cobro : item.ultimoCobro)
        chips.append(operacionTesoreria(*c));
    chips.append(estadoCobranza(item, true, context));
    if (const std::optional<CobrosDetraccionContexto> d = item.detraccionResolucionContexto())
        chips.append(detraccionResolucion(d->modo, d->pendienteDeElegir));
    return chips;
}

// A blank method gives nullopt rather than an empty string, so callers can leave out the chip or
// fall back to another text.
std::optional<QString> metodoChip(const QString &metodo)
{
    const QString m = metodo.trimmed();
    if (m.isEmpty())
        return std::nullopt;
    return cobros_textos::capitalizar(m);
}

// The label's dash becomes an empty string, so that callers can test for "no type" and use their
// own fallback.
QString etiquetaTipo(const Cobro &cobro)
{
    const QString t = cobro.tipoCobroLabel().trimmed();
    return t == kGuion ? QString() : t;
}

QString moneda(const CobrosListadoItem &item)
{
    // The pending service decides when there is one, even if its currency is blank; the collection
    // is not tried then and the result is PEN. A value such as " usd " comes out as "USD".
    QString m = item.pendiente ? item.pendiente->moneda : (item.cobro ? item.cobro->moneda : QString());
    m = m.trimmed().toUpper();
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

// The collection holding the voucher goes first, then the row's own, then the latest. The result
// is null when the row has none of them.
std::shared_ptr<const Cobro> cobroRepresentante(const CobrosListadoItem &item)
{
    if (item.cobroVoucher)
        return item.cobroVoucher;
    return item.cobro ? item.cobro : item.ultimoCobro;
}

bool esBorrador(const Cobro &cobro)
{
    return norm(cobro.estado) == QLatin1String("borrador");
}

bool esConfirmado(const Cobro &cobro)
{
    return norm(cobro.estado) == QLatin1String("confirmado");
}

// Needs the row's own collection, confirmed and linked to a service; a latest collection does not
// count.
bool esConsultaSoloLectura(const CobrosListadoItem &item)
{
    return item.cobro && esConfirmado(*item.cobro) && item.cobro->idServicio;
}

// The guide is used when it is not blank. Otherwise service 42 gives "Servicio #42", and a
// collection without a service gives the dash.
QString tituloCobroCard(const Cobro &cobro)
{
    const QString guia = cobro.servicioGuia.value_or(QString()).trimmed();
    if (!guia.isEmpty())
        return guia;
    if (cobro.idServicio)
        return QStringLiteral("Servicio #%1").arg(*cobro.idServicio);
    return kGuion;
}

// Falls back to the collection type when the method is blank, and to nullopt when both are.
std::optional<QString> metodoChipCobro(const Cobro &cobro)
{
    if (std::optional<QString> m = metodoChip(cobro.metodo))
        return m;
    const QString tipo = etiquetaTipo(cobro);
    return tipo.isEmpty() ? std::nullopt : std::optional<QString>(tipo);
}

QString tooltipMetodoCobro(const Cobro &cobro)
{
    const QString m = cobros_textos::capitalizar(cobro.metodo);
    return cobro.tipoCobroLabel() + QStringLiteral(" · ") + (m.isEmpty() ? kGuion : m);
}

// Joins the generic and specific classification, skipping blank parts so that no loose separator
// appears. With neither it uses the type, and without a type the id, as in "Cobro 15".
QString tituloHijoGrupo(const Cobro &cobro)
{
    QStringList partes;
    for (const std::optional<QString> &t : {cobro.economicoGenerica, cobro.economicoEspecifica}) {
        const QString s = t.value_or(QString()).trimmed();
        if (!s.isEmpty())
            partes << s;
    }
    if (!partes.isEmpty())
        return partes.join(QStringLiteral(" · "));
    const QString tipo = etiquetaTipo(cobro);
    return tipo.isEmpty() ? QStringLiteral("Cobro %1").arg(cobro.idCobro) : tipo;
}

const CobrosListadoItem &cabeceraDe(const CobrosGrupoExpediente &grupo)
{
    // The function returns a reference, so an empty group needs an item that outlives the call. In
    // the other cases the reference points into the group, which the caller must keep alive.
    static const CobrosListadoItem vacio;
    if (grupo.cabecera)
        return *grupo.cabecera;
    return grupo.hijos.isEmpty() ? vacio : grupo.hijos.first();
}

// Children without a collection are ignored. Two children titled "Flete" give "Flete", "Flete" and
// "Peaje" give "Varios", and no titles at all give an empty string.
QString metaCabeceraGrupo(const CobrosGrupoExpediente &grupo)
{
    QSet<QString> titulos;
    QString primero;
    for (const CobrosListadoItem &h : grupo.hijos) {
        if (!h.cobro)
            continue;
        const QString t = tituloHijoGrupo(*h.cobro);
        if (titulos.isEmpty())
            primero = t;
        titulos.insert(t);
    }
    if (titulos.isEmpty())
        return {};
    return titulos.size() == 1 ? primero : QStringLiteral("Varios");
}

// Takes the first child whose representative collection has a voucher file id that is not blank.
// Each child offers just its representative, so a file on another of its collections is not seen.
std::shared_ptr<const Cobro> voucherRepresentanteGrupo(const CobrosGrupoExpediente &grupo)
{
    for (const CobrosListadoItem &h : grupo.hijos) {
        std::shared_ptr<const Cobro> c = cobroRepresentante(h);
        if (c && !c->cobroFileId.value_or(QString()).trimmed().isEmpty())
            return c;
    }
    return nullptr;
}

std::shared_ptr<const Cobro> primerBorrador(const CobrosGrupoExpediente &grupo)
{
    for (const CobrosListadoItem &h : grupo.hijos)
        if (h.cobro && esBorrador(*h.cobro))
            return h.cobro;
    return nullptr;
}

// A lower number is worse: "bor" gives 0, "fir" gives 1 and any other key gives 2.
int prioridadPeorPrimero(const Cobro &cobro)
{
    const QString k = CobrosListado::operacionTesoreriaKey(cobro);
    return k == QLatin1String("bor") ? 0 : k == QLatin1String("fir") ? 1 : 2;
}

std::shared_ptr<const Cobro> representanteOperacionGrupo(const QList<CobrosListadoItem> &hijos)
{
    std::shared_ptr<const Cobro> mejor;
    for (const CobrosListadoItem &h : hijos) {
        if (!h.cobro)
            continue;
        // The strict comparison keeps the earliest child on a tie. With keys "fir", "bor", "bor"
        // the second child stands for the group.
        if (!mejor || prioridadPeorPrimero(*h.cobro) < prioridadPeorPrimero(*mejor))
            mejor = h.cobro;
    }
    return mejor;
}

// Children without a collection or a date are skipped, so the result is empty when no child has a
// date.
std::optional<QDate> fechaUltimaGrupo(const QList<CobrosListadoItem> &hijos)
{
    std::optional<QDate> ultima;
    for (const CobrosListadoItem &h : hijos)
        if (h.cobro && h.cobro->fechaCobro && (!ultima || *h.cobro->fechaCobro > *ultima))
            ultima = h.cobro->fechaCobro;
    return ultima;
}

// The pending service is preferred to the collection's own. If that service is missing or its
// amount is not above the minimum, the amount stored on the collection is tried, provided it is
// linked to a service. The currency comes from the same record as the amount.
std::optional<std::pair<QString, Decimal>> detraccionMonto(const CobrosListadoItem &item)
{
    const std::shared_ptr<const ServicioPendiente> &s = item.pendiente ? item.pendiente : item.servicioDelCobro;
    if (s && s->montoDetraccion > kMinimoDetraccion)
        return std::pair(s->moneda, s->montoDetraccion);
    if (item.cobro && item.cobro->idServicio) {
        const Decimal m = item.cobro->servicioMontoDetraccion.value_or(Decimal());
        if (m > kMinimoDetraccion)
            return std::pair(item.cobro->moneda, m);
    }
    return std::nullopt;
}

// Builds one document for each distinct voucher file of the collection's service, or of the
// collection alone when it has no service. The list is empty when no file reference is found.
QList<FinanzasDocumentoItem> documentosVoucherDeCobro(const Cobro &cobro, const QList<Cobro> &periodo,
                                                      const DescargaVoucher &descargar)
{
    // File reference → the collection it is loaded for; the first position holds.
    QStringList orden;
    // The pointers refer to the arguments, so they hold just during this call.
    QHash<QString, const Cobro *> porReferencia;
    const auto considerar = [&](const Cobro &k) {
        const QString f = k.cobroFileId.value_or(QString()).trimmed();
        if (f.isEmpty())
            return;
        if (!porReferencia.contains(f))
            orden << f;
        // A repeated file keeps its first place but takes the later collection. With files A, B, A
        // the order is A, B, and A is loaded with the id and name of the third collection.
        porReferencia[f] = &k;
    };
    if (!cobro.idServicio)
        considerar(cobro);
    else
        for (const Cobro &k : periodo)
            if (k.idServicio == cobro.idServicio)
                considerar(k);
    // The period may hold no collection of this service with a file, so the given collection's own
    // voucher is the last resort.
    if (orden.isEmpty())
        considerar(cobro);

    QList<FinanzasDocumentoItem> docs;
    for (const QString &f : std::as_const(orden)) {
        const Cobro &k = *porReferencia.value(f);
        FinanzasDocumentoItem d;
        d.id = QStringLiteral("cobro_voucher_%1_%2").arg(k.idCobro).arg(f);
        d.titulo = orden.size() == 1 ? QStringLiteral("Voucher de tesorería")
                                     : QStringLiteral("Voucher · ") + k.tipoCobroLabel();
        d.subtitulo = k.nombrePdfVoucher;
        const qint64 id = k.idCobro;
        const std::optional<QString> nombre = k.nombrePdfVoucher;
        // The download runs later, when the collection may be gone, so the lambda holds copies of
        // the reference, id, name and download function instead of a reference to k.
        d.cargarBytes = [descargar, f, id, nombre] { return descargar(f, id, nombre); };
        // The hub reduces this to a safe base name when it saves.
        QString archivo = k.nombrePdfVoucher.value_or(QString()).trimmed();
        // A blank name becomes "voucher.pdf" and "recibo" becomes "recibo.pdf", while "A.PDF"
        // stays as it is because the ending is compared without case.
        if (archivo.isEmpty())
            archivo = QStringLiteral("voucher.pdf");
        if (!archivo.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            archivo += QStringLiteral(".pdf");
        d.nombreArchivo = archivo;
        d.dialogGuardarTitulo = QStringLiteral("Guardar voucher");
        docs << d;
    }
    return docs;
}

// Just a count of one gets the singular text; 3 gives "3 vouchers del servicio".
QString subtituloDocumentos(int documentos)
{
    return documentos == 1 ? QStringLiteral("Voucher de tesorería")
                           : QString::number(documentos) + QStringLiteral(" vouchers del servicio");
}

} // namespace cobros_presentacion
