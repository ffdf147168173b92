/*
 * Builds the filling guide from the declaration's JSON, either as form-621 boxes or as the two
 * SIRE books. Each line keeps three figures apart: the one to type, the book's and SUNAT's.
 * Whether a line needs attention is worked out from the last two, and these alerts rise from line
 * to section to guide. Boxes are read through Casillas, while the SIRE totals come from
 * sireTotalesLibro(). The formatting functions at the end of the chain turn a finished line into
 * text.
 */
#include "features/modules/declaraciones/domain/guia_llenado_sunat_items.h"

#include "features/modules/contabilidad/utils/sire_declaracion_reglas.h"
#include "features/modules/contabilidad/utils/sunat_redondeo.h"
#include "features/modules/declaraciones/domain/declaracion_resumen.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace {

qint64 entero(const std::optional<double> &v)
{
    return roundSunatEntero(v);
}

bool presenteGuia(const QJsonObject &o, const QString &clave)
{
    const QJsonValue v = o.value(clave);
    return !v.isUndefined() && !v.isNull();
}

// Needs a real JSON true; the text "true" or the number 1 counts as false.
bool verdaderoGuia(const QJsonValue &v)
{
    return v.isBool() && v.toBool();
}

// The boxes of the summary, looked up by code: the first record wins.
class Casillas
{
public:
    explicit Casillas(const QJsonArray &lista) : m_lista(lista) {}

    // Codes are compared as text, so a box stored as the number 100 still matches "100". Each
    // lookup scans the list from the start and returns a copy, and entries that are not objects
    // are skipped.
    std::optional<QJsonObject> registro(const QString &codigo) const
    {
        for (const QJsonValue &v : m_lista) {
            if (!v.isObject())
                continue;
            const QJsonValue c = v.toObject().value(QStringLiteral("casilla"));
            const QString texto = c.isString() ? c.toString() : c.toVariant().toString();
            if (texto == codigo)
                return v.toObject();
        }
        return std::nullopt;
    }
    // The book's figure must be a JSON number; text such as "1200" counts as missing here, unlike
    // in sunat(), which also reads text. Callers use this form to tell a missing figure from a
    // real 0, which libro() merges.
    std::optional<double> libroOrNull(const QString &codigo) const
    {
        const std::optional<QJsonObject> r = registro(codigo);
        if (!r || !r->value(QStringLiteral("valor_local")).isDouble())
            return std::nullopt;
        return r->value(QStringLiteral("valor_local")).toDouble();
    }
    double libro(const QString &codigo) const { return libroOrNull(codigo).value_or(0); }
    // A missing "sunat_disponible" counts as available, and only an explicit false turns the
    // figure off. The value must also be there and not null, so a box without a SUNAT figure is
    // never shown as a 0 from SUNAT.
    bool sunatOk(const QString &codigo) const
    {
        const std::optional<QJsonObject> r = registro(codigo);
        if (!r)
            return false;
        const QJsonValue d = r->value(QStringLiteral("sunat_disponible"));
        return !(d.isBool() && !d.toBool()) && presenteGuia(*r, QStringLiteral("valor_sunat"));
    }
    std::optional<double> sunat(const QString &codigo) const
    {
        if (!sunatOk(codigo))
            return std::nullopt;
        // sunatOk() has already found this record, so the second lookup has a value to
        // dereference.
        return guiaNumero(registro(codigo)->value(QStringLiteral("valor_sunat")));
    }

private:
    QJsonArray m_lista;
};

// The figure to type and the book's figure are separate arguments because they can differ: for
// boxes 107 and 178 the guide proposes SUNAT's figure, yet the comparison still runs against the
// book.
GuiaItem linea(const QString &casilla, const QString &etiqueta, std::optional<double> valor,
               std::optional<double> libro, std::optional<double> sunat, bool tieneSunat, GuiaColor color,
               std::optional<QString> nota = std::nullopt, bool porcentaje = false)
{
    GuiaItem i;
    i.casilla = casilla;
    i.etiqueta = etiqueta;
    i.valor = valor;
    i.valorLibro = libro;
    i.valorSunat = sunat;
    i.tieneSunat = tieneSunat;
    i.color = color;
    i.nota = std::move(nota);
    i.esPorcentaje = porcentaje;
    return i;
}

bool algunaAlerta(const QList<GuiaItem> &items)
{
    for (const GuiaItem &i : items)
        if (i.alerta())
            return true;
    return false;
}

std::optional<double> comoDouble(const std::optional<Decimal> &d)
{
    return d ? std::optional<double>(d->toDouble()) : std::nullopt;
}

QJsonObject mapaDe(const QJsonObject &datos, const char *clave)
{
    return datos.value(QLatin1String(clave)).toObject();
}

// One builder serves both books, so each pair of labels, codes and JSON keys must be kept in step
// on the compras flag. The base and IGV stay optional to the end: a missing figure stays empty
// instead of becoming 0.
GuiaSeccion seccionLibroSire(const QJsonObject &datos, bool compras)
{
    const SireTotalesLibro t =
        sireTotalesLibro(datos.value(QStringLiteral("casillas")).toArray(), compras,
                         mapaDe(datos, compras ? "contraste_compras" : "contraste_ventas"),
                         mapaDe(datos, compras ? "resumen_compras" : "resumen_ventas"), mapaDe(datos, "resumen_igv"));
    const GuiaColor color = compras ? GuiaColor::verde : GuiaColor::azul;
    GuiaSeccion s;
    s.titulo = compras ? QStringLiteral("REGISTRO DE COMPRAS") : QStringLiteral("REGISTRO DE VENTAS");
    s.color = color;
    s.compras = compras;
    const std::optional<double> base = comoDouble(t.libroBase);
    const std::optional<double> igv = comoDouble(t.libroIgv);
    s.items << linea(compras ? QStringLiteral("107") : QStringLiteral("100"),
                     compras ? QStringLiteral("Compras netas gravadas") : QStringLiteral("Ventas netas gravadas"), base,
                     base, comoDouble(t.sunatBase), t.tieneSunatBase, color);
    s.items << linea(compras ? QStringLiteral("178") : QStringLiteral("101"),
                     compras ? QStringLiteral("Crédito fiscal") : QStringLiteral("Débito fiscal"), igv, igv,
                     comoDouble(t.sunatIgv), t.tieneSunatIgv, color);
    // A total in whole soles adds the rounded parts.
    std::optional<double> totalLibro;
    // A base of 1000.4 and an IGV of 180.4 give 1000 + 180 = 1180, where rounding the sum of
    // 1180.8 would give 1181. One present part is enough for a total, the other counting as 0.
    if (base || igv)
        totalLibro = double(entero(base) + entero(igv));
    std::optional<double> totalSunat;
    if (t.tieneSunatBase || t.tieneSunatIgv)
        totalSunat = double(entero(comoDouble(t.sunatBase)) + entero(comoDouble(t.sunatIgv)));
    s.items << linea(QString(), compras ? QStringLiteral("Total compras") : QStringLiteral("Total ventas"), totalLibro,
                     totalLibro, totalSunat, totalSunat.has_value(), color);
    const QJsonObject resumen = mapaDe(datos, compras ? "resumen_compras" : "resumen_ventas");
    // Records found on one side only raise the alert even when the totals agree, since opposite
    // gaps can cancel out in a sum.
    s.alerta = algunaAlerta(s.items) || contadorConciliacion(resumen.value(QStringLiteral("cantidad_solo_local"))) >= 1
               || contadorConciliacion(resumen.value(QStringLiteral("cantidad_solo_sunat"))) >= 1;
    return s;
}

} // namespace

// A missing figure on either side is not a difference; a missing SUNAT figure is caught by
// alerta() through tieneSunat. Amounts of 1000.4 and 1000.2 agree because both are 1000 in whole
// soles, while ratios are compared unrounded, as rounding would turn 0.015 and 0.02 both into 0.
bool GuiaItem::difiere() const
{
    if (!tieneSunat || !valorLibro || !valorSunat)
        return false;
    if (esPorcentaje)
        return std::abs(*valorLibro - *valorSunat) > 0.000001;
    return entero(valorLibro) != entero(valorSunat);
}

double guiaNumero(const QJsonValue &valor)
{
    return numeroDeclaracion(valor);
}

// Takes a ratio, not a percentage: 0.02 gives "2%". Up to four decimals are kept and trailing
// zeros cut, so 0.0125 becomes 1.25, then "1.2500", then "1.25%".
QString guiaFormatoPorcentaje(double ratio)
{
    const double p = ratio * 100;
    // The margin absorbs floating-point noise, and is half a unit of the fourth decimal, the last
    // one printed below.
    if (std::abs(p - std::round(p)) < 0.00005)
        return QString::number(qint64(std::llround(p))) + QLatin1Char('%');
    QString t = QString::number(p, 'f', 4);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t + QLatin1Char('%');
}

// An empty figure prints as 0, so callers that must show "no figure" have to check for it first.
QString guiaFormatoValor(const GuiaItem &item, const std::optional<double> &valor)
{
    if (item.esPorcentaje)
        return guiaFormatoPorcentaje(valor.value_or(0));
    return formatSunatEntero(valor.value_or(0));
}

// The amount is SUNAT's less the book's, each rounded first: 1500 against 1480 shows 20, and a
// negative number means the book is larger.
QString guiaTextoDiferencia(const GuiaItem &item)
{
    if (item.esPorcentaje)
        return QStringLiteral("Diferencia con SUNAT: ") + guiaFormatoPorcentaje(item.valorSunat.value_or(0))
               + QStringLiteral(" vs ") + guiaFormatoPorcentaje(item.valorLibro.value_or(0));
    return QStringLiteral("Diferencia con SUNAT (enteros): ")
           + QString::number(entero(item.valorSunat) - entero(item.valorLibro));
}

bool guiaEsModoSire(const QJsonObject &datos)
{
    return datos.value(QStringLiteral("modo")).toString() == QLatin1String("sire");
}

// IGV amounts come from "resumen_igv" and the remaining boxes from "casillas". A SUNAT column
// counts as present when its flag is true and its value is not null; the credit also depends on
// the purchases column, so losing that one drops both.
GuiaLlenado guiaContable(const QJsonObject &datos)
{
    const QJsonObject r = mapaDe(datos, "resumen_igv");
    const Casillas cas(datos.value(QStringLiteral("casillas")).toArray());
    auto n = [&r](const char *clave) { return guiaNumero(r.value(QLatin1String(clave))); };
    auto hay = [&r](const char *clave) { return presenteGuia(r, QLatin1String(clave)); };
    const bool sunatVentas = verdaderoGuia(r.value(QStringLiteral("sunat_ventas_disponible"))) && hay("ventas_gravadas_sunat");
    const bool sunatCompras =
        verdaderoGuia(r.value(QStringLiteral("sunat_compras_disponible"))) && hay("compras_gravadas_sunat");
    const bool sunatCredito = sunatCompras && hay("igv_credito_sunat");

    GuiaSeccion igv;
    igv.titulo = QStringLiteral("IMPUESTO GENERAL (IGV)");
    igv.color = GuiaColor::azul;
    igv.items << linea("100", "Ventas Netas Gravadas", n("ventas_gravadas"), n("ventas_gravadas"),
                       n("ventas_gravadas_sunat"), sunatVentas, GuiaColor::azul);
    igv.items << linea("101", "Débito Fiscal", n("igv_debito"), n("igv_debito"), n("igv_debito_sunat"),
                       sunatVentas && hay("igv_debito_sunat"), GuiaColor::azul);
    if (cas.libro("102") > 0)
        igv.items << linea("102", "Descuento de la base imponible", cas.libro("102"), cas.libro("102"), cas.sunat("102"),
                           cas.sunatOk("102"), GuiaColor::azul);
    if (cas.libro("103") > 0)
        igv.items << linea("103", "Descuento del IGV", cas.libro("103"), cas.libroOrNull("103"), cas.sunat("103"),
                           cas.sunatOk("103"), GuiaColor::azul);
    // Once SUNAT's purchases are available they become the figure to type, and the book's stays
    // beside them for the comparison.
    igv.items << linea("107", "Compras Netas Gravadas", sunatCompras ? n("compras_gravadas_sunat") : n("compras_gravadas"),
                       n("compras_gravadas"), n("compras_gravadas_sunat"), sunatCompras, GuiaColor::verde);
    for (const QString &codigo : {QStringLiteral("120"), QStringLiteral("122")}) {
        // These boxes also appear when SUNAT alone has an amount: a book of 0 and a SUNAT figure
        // of 250 still give a line, so the purchase is not overlooked.
        if (cas.libro(codigo) > 0 || (cas.sunatOk(codigo) && cas.sunat(codigo).value_or(0) > 0))
            igv.items << linea(codigo,
                               codigo == QLatin1String("120") ? QStringLiteral("Compras internas no gravadas")
                                                              : QStringLiteral("Compras importadas no gravadas"),
                               cas.libro(codigo), cas.libroOrNull(codigo), cas.sunat(codigo), cas.sunatOk(codigo),
                               GuiaColor::verde);
    }
    igv.items << linea("178", "Crédito Fiscal", sunatCredito ? n("igv_credito_sunat") : n("igv_credito"),
                       n("igv_credito"), n("igv_credito_sunat"), sunatCredito, GuiaColor::verde);

    GuiaSeccion renta;
    renta.titulo = QStringLiteral("PAGO A CUENTA (RENTA)");
    renta.color = GuiaColor::rojo;
    renta.items << linea("301", "Ingresos Netos", cas.libro("301"), cas.libroOrNull("301"), cas.sunat("301"),
                         cas.sunatOk("301"), GuiaColor::rojo);
    const double c894 = cas.libro("894");
    if (c894 > 0) {
        // SUNAT sends no box 894: its coefficient is its advance over its income.
        std::optional<double> derivado;
        const std::optional<double> s301 = cas.sunat("301");
        const std::optional<double> s312 = cas.sunat("312");
        // An income of practically zero would make the division meaningless, so no coefficient is
        // derived and the configured one is used below.
        if (s301 && s312 && std::abs(*s301) > 0.005)
            derivado = *s312 / *s301;
        // The advance may already be rounded, so the derived ratio is rarely exact. With an income
        // of 10033 and an advance of 150 it is 0.01495, within 0.0001 of a configured 0.015, and
        // is taken as equal. Without this the 0.000001 limit in difiere() would flag the line.
        if (derivado && std::abs(*derivado - c894) <= 0.0001)
            derivado = c894;
        renta.items << linea("894", "Coeficiente / porcentaje", c894, c894, derivado.value_or(c894), true,
                             GuiaColor::rojo,
                             derivado ? QStringLiteral("SUNAT no envía la casilla 894. Se deduce del pago a cuenta (312) "
                                                       "sobre los ingresos (301).")
                                      : QStringLiteral("SUNAT no envía la casilla 894. Se usa el coeficiente "
                                                       "configurado en la empresa."),
                             true);
    }
    renta.items << linea("312", "Pago a Cuenta Renta", cas.libro("312"), cas.libroOrNull("312"), cas.sunat("312"),
                         cas.sunatOk("312"), GuiaColor::rojo,
                         QStringLiteral("SUNAT = pago esperado sobre la base SIRE (301) con tu coeficiente."));

    // Box 188 in whole soles: each part rounded before the difference.
    auto ent = [](double v) { return roundSunatEntero(std::optional<double>(v)); };
    const double credito = sunatCredito ? n("igv_credito_sunat") : n("igv_credito");
    // The sign picks the label and colour below: a debit of 180 less a credit of 200 gives -20, a
    // balance in favour, while 0 still reads as a debt.
    const double a188 = double(ent(n("igv_debito")) - ent(credito));
    std::optional<double> s188;
    if (sunatVentas && sunatCredito)
        s188 = double(ent(n("igv_debito_sunat")) - ent(n("igv_credito_sunat")));
    GuiaSeccion deuda;
    deuda.titulo = QStringLiteral("DETERMINACIÓN DE LA DEUDA");
    deuda.color = GuiaColor::morado;
    deuda.items << linea("188", a188 >= 0 ? QStringLiteral("Total deuda tributaria IGV") : QStringLiteral("Saldo a Favor IGV"),
                         a188, double(ent(n("igv_debito")) - ent(n("igv_credito"))), s188, s188.has_value(),
                         a188 >= 0 ? GuiaColor::verde : GuiaColor::azul,
                         QStringLiteral("A declarar: débito local − crédito SUNAT. Columna SUNAT: débito SIRE − crédito "
                                        "SIRE (140/184 con saldos previos en 0)."));
    deuda.items << linea("304", "Pago a Cuenta Renta", cas.libro("312"), cas.libroOrNull("312"), cas.sunat("312"),
                         cas.sunatOk("312"), GuiaColor::rojo);

    GuiaLlenado g;
    g.titulo = QStringLiteral("Declaración FV 621");
    // The alert must be set before the section is appended, because the list stores a copy.
    // Pointers are used so that the flag lands on the section itself.
    for (GuiaSeccion *s : {&igv, &renta, &deuda}) {
        s->alerta = algunaAlerta(s->items);
        g.alerta = g.alerta || s->alerta;
        g.secciones << *s;
    }
    return g;
}

GuiaLlenado guiaSire(const QJsonObject &datos, std::optional<bool> incluyeVentas, std::optional<bool> incluyeCompras)
{
    GuiaLlenado g;
    g.sire = true;
    g.titulo = QStringLiteral("Declaración SIRE");
    const GuiaSeccion ventas = seccionLibroSire(datos, false);
    const GuiaSeccion compras = seccionLibroSire(datos, true);
    // Both sections are listed whatever the selection; a book left out merely stops counting
    // towards the guide's alert, while its own section keeps its flag.
    g.alerta = (incluyeVentas.value_or(true) && ventas.alerta) || (incluyeCompras.value_or(true) && compras.alerta);
    g.secciones << ventas << compras;
    return g;
}
