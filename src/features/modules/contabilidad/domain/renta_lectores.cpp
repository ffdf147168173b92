/*
 * Turns loosely typed JSON about sales, expenses and form boxes into amounts, Spanish labels and
 * filtered lists. Small readers at the top (`num`, `presente`, `textoRecortado`,
 * `listaDetalleMes`) absorb odd values, and the functions below build on them instead of checking
 * JSON kinds themselves. For expenses, `agruparGastosPorGenerica` picks the raw lists of a box,
 * names each item's group, and lets the group drop near-zero and repeated items before totals are
 * compared. `tileGastoRenta` works on one item at a time and shares the same amount and label
 * helpers. The functions keep no state between calls apart from constant regular expressions.
 */
#include "features/modules/contabilidad/domain/renta_lectores.h"

#include "core/api/json_readers.h"
#include "core/formatting/app_format.h"
#include "features/general/periodo_filtro_utils.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace renta {

namespace {

QString clave(const char *key)
{
    return QString::fromLatin1(key);
}

// Shared threshold for dropping amounts. The limit is inclusive: 50 units are 0.005, so 0.005 and
// -0.005 both count as zero while 0.0051 does not.
bool cercaDeCero(Decimal d)
{
    return d.abs() <= Decimal::fromUnits(50);
}

} // namespace

// Checks the characters by hand, so blanks, separators and non-ASCII digits are refused before
// `toInt` sees them. What is left for `toInt` to decide is the range: "99999999999" passes the
// digit loop but overflows an int and gives none.
std::optional<int> entero(QStringView t)
{
    if (t.isEmpty())
        return std::nullopt;
    const qsizetype desde = (t.front() == u'-' || t.front() == u'+') ? 1 : 0;
    // A lone "-" or "+" has no digits after the sign, so the loop below would accept it without
    // checking anything.
    if (desde == t.size())
        return std::nullopt;
    for (qsizetype i = desde; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int n = t.toString().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Text goes to the Decimal parser first, so an ordinary amount sent as text does not pass through
// a binary double; the double is the second try.
Decimal numDinamico(const QJsonValue &v)
{
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    if (!v.isString())
        return Decimal();
    const QString t = v.toString().trimmed();
    if (const std::optional<Decimal> d = Decimal::fromString(t))
        return *d;
    // "1e3" and "+5" are numbers too.
    bool ok = false;
    const double x = t.toDouble(&ok);
    return ok && std::isfinite(x) ? Decimal::fromDouble(x) : Decimal();
}

Decimal num(const QJsonObject &m, const char *key)
{
    return numDinamico(m.value(clave(key)));
}

bool presente(const QJsonObject &m, const char *key)
{
    const QJsonValue v = m.value(clave(key));
    return !v.isUndefined() && !v.isNull();
}

QJsonObject mapa(const QJsonObject &m, const char *key)
{
    const QJsonValue v = m.value(clave(key));
    return v.isObject() ? v.toObject() : QJsonObject();
}

QList<QJsonObject> listaDetalleMes(const QJsonValue &v)
{
    QList<QJsonObject> out;
    if (!v.isArray())
        return out;
    const QJsonArray a = v.toArray();
    for (const QJsonValue &e : a) {
        if (e.isObject())
            out.append(e.toObject());
    }
    return out;
}

QString textoRecortado(const QJsonObject &m, const char *key)
{
    return json::text(m.value(clave(key))).trimmed();
}

QString formatMonthLabel(const QString &mes)
{
    return formatMesLabelLargo(mes);
}

// Characters five and six hold the month: "202503" gives "03", so 3. When they are not a number, 0
// goes to `nombreMesLargo` as a month that does not exist, with the original text as the fallback.
// "2025-03" takes that way too, since its "-0" reads as 0.
QString labelMesDesdePeriodo(const QString &periodo)
{
    if (periodo.size() < 6)
        return periodo;
    return nombreMesLargo(entero(QStringView(periodo).mid(4, 2)).value_or(0), periodo);
}

QString tipoComprobanteCorto(const QJsonObject &doc)
{
    // Padding makes "1" and "01" the same type. An empty text becomes "00" and ends in the last
    // return as "Tipo 00".
    const QString tipo = json::text(doc.value(QStringLiteral("tipo_comprobante"))).rightJustified(2, QLatin1Char('0'));
    if (tipo == QLatin1String("01"))
        return QStringLiteral("Factura");
    if (tipo == QLatin1String("03"))
        return QStringLiteral("Boleta");
    if (tipo == QLatin1String("07"))
        return QStringLiteral("N. crédito");
    if (tipo == QLatin1String("08"))
        return QStringLiteral("N. débito");
    return QStringLiteral("Tipo ") + tipo;
}

// Uses the best identification there is: "F001-123" when both parts exist, then whichever part is
// filled, and the padded type code when both are blank. Only the full pair gets the hyphen.
QString labelComprobanteVenta(const QJsonObject &doc)
{
    const QString serie = textoRecortado(doc, "serie");
    const QString numero = textoRecortado(doc, "numero");
    if (!serie.isEmpty() && !numero.isEmpty())
        return serie + QLatin1Char('-') + numero;
    if (!serie.isEmpty())
        return serie;
    if (!numero.isEmpty())
        return numero;
    return QStringLiteral("Comprobante ")
        + json::text(doc.value(QStringLiteral("tipo_comprobante"))).rightJustified(2, QLatin1Char('0'));
}

// The check comes first so that an absent or null date never reaches the date formatter.
QString fechaComprobanteCorta(const QJsonObject &doc)
{
    if (!presente(doc, "fecha_emision"))
        return QString();
    return formatAppDateFromIsoString(json::text(doc.value(QStringLiteral("fecha_emision"))));
}

QString origenVentasLabel(const QString &origen)
{
    if (origen == QLatin1String("conciliacion"))
        return QStringLiteral("Origen: conciliación SIRE");
    if (origen == QLatin1String("comprobantes"))
        return QStringLiteral("Origen: comprobantes locales");
    if (origen == QLatin1String("libro_ventas"))
        return QStringLiteral("Origen: libro de ventas SIRE");
    return QStringLiteral("Origen: ") + origen;
}

// A document with no readable `base` counts as 0 in `num`, so it is left out along with the
// near-zero ones. Negative bases beyond the threshold stay, since the test uses the absolute
// value.
QList<QJsonObject> detalleVentasMes(const QJsonObject &mes)
{
    QList<QJsonObject> out;
    const QList<QJsonObject> docs = listaDetalleMes(mes.value(QStringLiteral("detalle_ventas")));
    for (const QJsonObject &d : docs) {
        if (!cercaDeCero(num(d, "base")))
            out.append(d);
    }
    return out;
}

// `total` is used only when `base` is absent or null. A `base` of 0 beside a `total` of 118 gives
// 0, and `addItem` then skips the item.
Decimal montoItemGasto(const QJsonObject &item)
{
    return presente(item, "base") ? num(item, "base") : num(item, "total");
}

// The snake-case spelling wins; a blank value there counts as missing and lets the camel-case one
// answer.
QString readEcoField(const QJsonObject &item, const char *snake, const char *camel)
{
    const QString t = textoRecortado(item, snake);
    return t.isEmpty() ? textoRecortado(item, camel) : t;
}

// Collapses runs of white space and capitalises every word, so "SERVICIOS   de terceros" becomes
// "Servicios De Terceros". Blank text stays empty, which lets callers test the result with
// `isEmpty`.
QString formatEcoLabel(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return t;
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    QStringList palabras = t.split(blancos, Qt::SkipEmptyParts);
    for (QString &p : palabras)
        p = p.size() == 1 ? p.toUpper() : p.left(1).toUpper() + p.mid(1).toLower();
    return palabras.join(QLatin1Char(' '));
}

// The result is both the group's visible name and, lower-cased, its key in
// `agruparGastosPorGenerica`; changing a wording here can merge or split groups. The economic
// fields are tried in the order generic, group, specific, and the first filled one wins. `origen`
// matters only when all three are blank.
QString displayGenericaGasto(const QJsonObject &item)
{
    for (const auto &[snake, camel] : {std::pair{"economico_generica", "economicoGenerica"},
                                       std::pair{"economico_grupo", "economicoGrupo"},
                                       std::pair{"economico_especifica", "economicoEspecifica"}}) {
        const QString t = readEcoField(item, snake, camel);
        if (!t.isEmpty())
            return formatEcoLabel(t);
    }
    const QString origen = json::text(item.value(QStringLiteral("origen")));
    // The label passes through `formatEcoLabel`, so "N. crédito" becomes "N. Crédito" as a group
    // name.
    if (origen == QLatin1String("sire_compras"))
        return formatEcoLabel(tipoComprobanteCorto(item));
    if (origen == QLatin1String("planilla"))
        return QStringLiteral("Gastos administrativos");
    if (origen == QLatin1String("pago_peaje"))
        return QStringLiteral("Peajes");
    if (origen == QLatin1String("pago"))
        return QStringLiteral("Pagos operativos");
    if (origen.startsWith(QLatin1String("conciliacion_")))
        return QStringLiteral("Sin rubro");
    return QStringLiteral("Otros");
}

// The specific prefixes must be tested before the bare "conciliacion_", which matches them too and
// would label all of them "Conciliación". Prefixes rather than equality let a longer value, such
// as "conciliacion_ok" followed by a suffix, keep its badge.
QString badgeOrigenDocumento(const QString &origen)
{
    if (origen.startsWith(QLatin1String("conciliacion_ok")))
        return QStringLiteral("Conciliado");
    if (origen.startsWith(QLatin1String("conciliacion_solo_local")))
        return QStringLiteral("Solo local");
    if (origen.startsWith(QLatin1String("conciliacion_solo_sunat")))
        return QStringLiteral("Solo SIRE");
    if (origen.startsWith(QLatin1String("conciliacion_")))
        return QStringLiteral("Conciliación");
    if (origen == QLatin1String("pago_sin_comprobante"))
        return QStringLiteral("Pago");
    return QStringLiteral("Gasto");
}

QList<QJsonObject> itemsRawCasillaMes(const QJsonObject &detalle, CasillaGastoRenta casilla)
{
    const auto lista = [&detalle](const char *key) { return listaDetalleMes(detalle.value(clave(key))); };
    switch (casilla) {
    case CasillaGastoRenta::costoVentas: {
        // A filled `detalle_462` is used alone. The SIRE and payment lists are joined only when it
        // yields no objects, so the two sources are never added together.
        QList<QJsonObject> items = lista("detalle_462");
        if (!items.isEmpty())
            return items;
        items = lista("detalle_sire_462");
        items.append(lista("detalle_pagos_462"));
        return items;
    }
    case CasillaGastoRenta::operativos:
        return {};
    case CasillaGastoRenta::administracion: {
        QList<QJsonObject> items = lista("detalle_planilla");
        items.append(lista("detalle_pagos_admin"));
        return items;
    }
    }
    // Every enumerator returns inside the switch; this covers a value outside the enumeration.
    return {};
}

// Tries the identifiers from strongest to weakest. A voucher with type "01", series "F001" and
// number "123" gives "01|f001|123", and one of series or number is enough to take this branch. The
// "gasto:" and "comp:" prefixes keep an expense and a voucher that share id 7 apart.
std::optional<QString> claveDedupeItemGasto(const QJsonObject &item)
{
    const QString serie = textoRecortado(item, "serie");
    const QString numero = textoRecortado(item, "numero");
    if (!serie.isEmpty() || !numero.isEmpty())
        return (textoRecortado(item, "tipo_comprobante") + QLatin1Char('|') + serie + QLatin1Char('|') + numero).toLower();
    const QString gasto = textoRecortado(item, "id_gasto");
    if (!gasto.isEmpty())
        return QStringLiteral("gasto:") + gasto;
    const QString comp = textoRecortado(item, "id_comprobante");
    if (!comp.isEmpty())
        return QStringLiteral("comp:") + comp;
    return std::nullopt;
}

void GrupoGenericaGasto::addItem(const QJsonObject &item)
{
    // This test runs before the key is recorded, so a zero line does not claim it: if a voucher
    // comes first with 0 and then with 100, the second is kept.
    if (cercaDeCero(montoItemGasto(item)))
        return;
    const std::optional<QString> k = claveDedupeItemGasto(item);
    // The first item with a key wins and later ones are ignored. An item without a key is always
    // appended.
    if (k) {
        if (claves.contains(*k))
            return;
        claves.insert(*k);
    }
    items.append(item);
}

// Adds signed amounts afresh on each call, so 100 and -100 give 0 and the group is later removed.
Decimal GrupoGenericaGasto::monto() const
{
    Decimal suma;
    for (const QJsonObject &i : items)
        suma += montoItemGasto(i);
    return suma;
}

// A group gathers items from all the `detalles`, so a voucher repeated in two of them counts once
// within it. Keys are held per group, though, and the same voucher under two generics stays in
// both. The linear search over a list keeps the groups in first-seen order, and the spelling of
// the first item becomes the displayed name.
QList<GrupoGenericaEntrada> agruparGastosPorGenerica(const QList<QJsonObject> &detalles, CasillaGastoRenta casilla)
{
    QList<GrupoGenericaEntrada> grupos;
    for (const QJsonObject &d : detalles) {
        const QList<QJsonObject> items = itemsRawCasillaMes(d, casilla);
        for (const QJsonObject &item : items) {
            const QString nombre = displayGenericaGasto(item);
            const QString k = nombre.trimmed().toLower();
            auto at = std::find_if(grupos.begin(), grupos.end(), [&k](const GrupoGenericaEntrada &g) { return g.clave == k; });
            if (at == grupos.end()) {
                grupos.append({k, GrupoGenericaGasto{nombre, {}, {}}});
                // The append may move the list's storage and invalidate `at`, so the iterator is
                // taken again from the end.
                at = grupos.end() - 1;
            }
            at->grupo.addItem(item);
        }
    }
    // Can only be decided once every item is in, because later amounts may cancel earlier ones. It
    // also removes groups left empty when `addItem` refused their items.
    grupos.removeIf([](const GrupoGenericaEntrada &g) { return cercaDeCero(g.grupo.monto()); });
    return grupos;
}

// Builds one of three tiles: payroll, payment or voucher. The first two return early, so the code
// at the end handles vouchers only. `monto` and `inferido` are set before the split and are common
// to all, except that payroll clears `inferido`.
RentaDetalleTileDatos tileGastoRenta(const QJsonObject &item)
{
    RentaDetalleTileDatos t;
    const QString origen = json::text(item.value(QStringLiteral("origen")));
    t.monto = montoItemGasto(item);
    t.inferido = json::text(item.value(QStringLiteral("origen_rubro"))) == QLatin1String("inferido_historial");
    if (origen == QLatin1String("planilla")) {
        t.badge = QStringLiteral("Planilla");
        t.accent = kAzulRenta;
        t.titulo = textoRecortado(item, "nombre");
        if (t.titulo.isEmpty())
            t.titulo = textoRecortado(item, "razon_social");
        if (t.titulo.isEmpty())
            t.titulo = QStringLiteral("Trabajador");
        t.subtitulo = QStringLiteral("Neto + aporte empleador");
        t.inferido = false;
        return t;
    }
    const bool sinCpe = origen == QLatin1String("pago_sin_comprobante");
    // Reconciled and `sire_compras` items always get the voucher tile, and "pago_sin_comprobante"
    // always the payment one. Any other origin is decided by the series: "pago" with series "F001"
    // is drawn as a voucher, and without a series as a payment.
    if (!origen.startsWith(QLatin1String("conciliacion_")) && origen != QLatin1String("sire_compras")
        && (sinCpe || textoRecortado(item, "serie").isEmpty())) {
        t.badge = sinCpe ? QStringLiteral("Pago sin CPE") : QStringLiteral("Pago");
        t.accent = kAzulRenta;
        const QString razon = textoRecortado(item, "razon_social");
        t.titulo = textoRecortado(item, "descripcion");
        if (t.titulo.isEmpty())
            t.titulo = razon;
        if (t.titulo.isEmpty())
            t.titulo = QStringLiteral("Pago registrado");
        t.subtitulo = razon;
        // `meta` holds an empty text when there is no date, whereas on the payroll tile it stays
        // unset.
        t.meta = fechaComprobanteCorta(item);
        return t;
    }
    t.badge = tipoComprobanteCorto(item);
    t.accent = kAmbarRenta;
    t.titulo = labelComprobanteVenta(item);
    QStringList partes;
    // Blank parts are skipped so that no separator is left dangling: with no `razon_social` the
    // line reads, for instance, "Conciliado · Combustibles".
    for (const QString &p : {badgeOrigenDocumento(origen),
                             formatEcoLabel(readEcoField(item, "economico_especifica", "economicoEspecifica")),
                             textoRecortado(item, "razon_social")}) {
        if (!p.isEmpty())
            partes.append(p);
    }
    t.subtitulo = partes.join(QStringLiteral(" · "));
    t.meta = fechaComprobanteCorta(item);
    return t;
}

// Text made only of digits comes back whole, whatever its length. Otherwise the first run of two
// to four digits is taken, so "Casilla 462" gives "462", while "Cas. 7" has no such run and is
// returned trimmed.
QString rentaCasillaNumero(const QString &casilla)
{
    const QString t = casilla.trimmed();
    static const QRegularExpression soloDigitos(QStringLiteral("^[0-9]+$"));
    if (soloDigitos.match(t).hasMatch())
        return t;
    static const QRegularExpression corrida(QStringLiteral("([0-9]{2,4})"));
    const QRegularExpressionMatch m = corrida.match(t);
    return m.hasMatch() ? m.captured(1) : t;
}

QString rentaCasillaTexto(const QString &casilla, RentaCasillaNivel nivel)
{
    const QString n = rentaCasillaNumero(casilla);
    return nivel == RentaCasillaNivel::fila ? QStringLiteral("Cas. ") + n : QStringLiteral("Casilla Nro ") + n;
}

QString rentaCasillasGrupoTexto(const QStringList &casillas, RentaCasillaNivel nivel)
{
    QStringList numeros;
    for (const QString &c : casillas)
        numeros.append(rentaCasillaNumero(c));
    // Must come before `numeros.last()` below, which needs a non-empty list.
    if (numeros.isEmpty())
        return QString();
    if (nivel == RentaCasillaNivel::fila) {
        QStringList chips;
        for (const QString &n : numeros)
            chips.append(QStringLiteral("Cas. ") + n);
        return chips.join(QStringLiteral(" · "));
    }
    // The last number is joined with "y" and the earlier ones with commas: 462, 468 and 473 give
    // "Casillas Nro 462, 468 y 473", and 462 alone gives "Casilla Nro 462".
    QString unidas = numeros.last();
    if (numeros.size() > 1)
        unidas = QStringList(numeros.mid(0, numeros.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" y ") + numeros.last();
    return (numeros.size() == 1 ? QStringLiteral("Casilla Nro ") : QStringLiteral("Casillas Nro ")) + unidas;
}

std::optional<QString> textoAvisoCuadreMes(const QJsonObject &mes)
{
    QStringList textos;
    const QList<QJsonObject> avisos = listaDetalleMes(mes.value(QStringLiteral("avisos_cuadre")));
    for (const QJsonObject &a : avisos) {
        // `tipo` decides whenever it is present and not null, even if blank; `codigo` is read only
        // otherwise.
        const QString codigo = presente(a, "tipo") ? textoRecortado(a, "tipo") : textoRecortado(a, "codigo");
        const QString local = textoRecortado(a, "doc_local");
        const QString sunat = textoRecortado(a, "doc_sunat");
        // The special wording needs both document names. If one is missing, the warning falls
        // through to its own `mensaje`, and one without a message adds nothing.
        if (codigo == QLatin1String("posible_duplicado_serie_numero") && !local.isEmpty() && !sunat.isEmpty()) {
            // Passing both texts in a single `arg` call fills the two places in one pass, so a
            // "%2" inside the first document name is not replaced.
            textos.append(QStringLiteral("Posible venta duplicada: %1 en la app y %2 en SUNAT. Revisa la serie/número.")
                              .arg(local, sunat));
            continue;
        }
        const QString mensaje = textoRecortado(a, "mensaje");
        if (!mensaje.isEmpty())
            textos.append(mensaje);
    }
    if (!textos.isEmpty())
        return textos.join(QStringLiteral(" · "));
    // The shortcut note appears only when no warning produced text.
    if (textoRecortado(mes, "fuente_documental_462") == QLatin1String("libro_sire_fallback"))
        return QStringLiteral("Compras tomadas del libro SIRE: conciliación en modo atajo");
    return std::nullopt;
}

} // namespace renta
