/*
 * Turns the refund report's data into what its screen shows: labels, tab and unit filters, KPI
 * texts, pre-check results, messages, table cells and row tints. The functions keep no state
 * between calls, so equal input gives equal output. Lines pass the tab and unit filters first,
 * then the closures built by reglasIsc turn each one into card and cell texts. The pre-check path
 * runs from ocultarEnAviso, which drops notices, through preflight, which sorts and sums up the
 * rest, to lineaProblema, which words one problem. Amounts are formatted by the Money function the
 * caller supplies.
 */
#include "features/modules/reportes/domain/reportes_devolucion_isc_vista.h"

#include "features/modules/reportes/domain/reportes_kpi_categoria.h"
#include "features/modules/reportes/models/reportes_lectura.h"

#include <QMetaType>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVariant>

#include <cmath>

namespace devolucion_isc_vista {

namespace {

// Stands for a value that is absent or can't be used. The KPI texts and the table cells share it,
// so a change here shows in both.
const QString kGuion = QStringLiteral("—");

// QVariantMap::value gives an invalid variant for a missing key, while a key stored with null is
// valid but null; both count as absent.
bool vistaAusente(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// A KPI: absent counts as 0; present and no number is none ("—").
std::optional<double> kpiNumero(const QVariantMap &kpis, const QString &key)
{
    const QVariant v = kpis.value(key);
    if (vistaAusente(v))
        return 0.0;
    if (!reportes_lectura::varianteEsNumero(v) || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

// The cast drops decimals instead of rounding: 7.9 shows as "7".
QString entero(const std::optional<double> &v)
{
    return v ? QString::number(qint64(*v)) : kGuion;
}

QString vistaTexto(const std::optional<QString> &v)
{
    // An empty text gets the dash as well, but one made only of spaces is shown as it is, since
    // nothing is trimmed here.
    return v && !v->isEmpty() ? *v : kGuion;
}

} // namespace

QString labelQuarter(int quarter)
{
    switch (quarter) {
    case 1:
        return QStringLiteral("Ene–Mar");
    case 2:
        return QStringLiteral("Abr–Jun");
    case 3:
        return QStringLiteral("Jul–Sep");
    case 4:
        return QStringLiteral("Oct–Dic");
    // A number outside 1 to 4 gives an empty text, not the dash.
    default:
        return {};
    }
}

QString labelTrimestre(const QString &key)
{
    // Static, so the pattern is compiled once. The key is trimmed and upper-cased before the
    // match, so " 2026q2 " also reads "Abr–Jun 2026"; on no match the caller gets its own text
    // back, spaces included.
    static const QRegularExpression re(QStringLiteral("^(\\d{4})Q([1-4])$"));
    const QRegularExpressionMatch m = re.match(key.trimmed().toUpper());
    if (!m.hasMatch())
        return key;
    return labelQuarter(m.captured(2).toInt()) + QLatin1Char(' ') + m.captured(1);
}

QList<int> TrimestreOferta::quarters(int anio) const
{
    // Only the current year is cut short. With a current quarter of 2, that year offers 1 and 2,
    // and any other year offers all four.
    const int hasta = anio == anioActual ? trimestreActual : 4;
    QList<int> out;
    for (int q = 1; q <= hasta; ++q)
        out << q;
    return out;
}

TrimestreOferta ofertaTrimestres(const QDateTime &ahora, const QString &trimestre)
{
    // The UTC date can differ from the local one near midnight: 20:00 on 31 December at UTC−5 is
    // already 1 January here, which moves both the year and the quarter on.
    const QDate hoy = ahora.toUTC().date();
    TrimestreOferta o;
    o.anioActual = hoy.year();
    // Whole-number division groups the months in threes: March gives 2 / 3 + 1 = 1, and May gives
    // 4 / 3 + 1 = 2.
    o.trimestreActual = (hoy.month() - 1) / 3 + 1;
    // 2026 is the earliest year offered, so a clock set before it still yields one year. This also
    // keeps ultimo at 2026 or more, which std::clamp below needs, because its lower bound must not
    // exceed its upper one.
    const int ultimo = hoy.year() > 2025 ? hoy.year() : 2026;
    for (int a = ultimo; a >= 2026; --a)
        o.anios << a;
    bool ok = false;
    // The year is the part before a capital Q: "2027Q3" gives 2027. An empty or unreadable text
    // falls back to the newest year, and a year outside the offer is pulled to its nearest end, so
    // "2024Q1" starts at 2026.
    const int antes = trimestre.section(QLatin1Char('Q'), 0, 0).toInt(&ok);
    o.anioInicial = std::clamp(ok ? antes : ultimo, 2026, ultimo);
    return o;
}

// Keys are compared exactly, case included. A key without a label of its own is shown as it came,
// so a new product stays visible until it gets one.
QString productoLabel(const QString &key)
{
    if (key == QLatin1String("diesel"))
        return QStringLiteral("Diésel");
    if (key == QLatin1String("urea_aditivo"))
        return QStringLiteral("Aditivos");
    if (key == QLatin1String("gasolina"))
        return QStringLiteral("Gasolina");
    if (key == QLatin1String("mixto"))
        return QStringLiteral("Diésel + Aditivos");
    if (key == QLatin1String("revisar"))
        return QStringLiteral("Por clasificar");
    if (key == QLatin1String("otro"))
        return QStringLiteral("Otros");
    if (key.isEmpty() || key == QLatin1String("pendiente"))
        return QStringLiteral("Por rendir");
    return key;
}

QStringList ejecutorasDeLinea(const SubsidioDieselLinea &linea)
{
    QStringList out;
    // Skips blanks and repeats while keeping first-seen order. The comparison is case-sensitive,
    // so two spellings of one name that differ in case both stay.
    const auto add = [&out](const std::optional<QString> &n) {
        const QString t = n.value_or(QString()).trimmed();
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    };
    add(linea.ejecutoraNombre);
    for (const SubsidioDieselItem &i : linea.items)
        add(i.ejecutoraNombre);
    return out;
}

QStringList textosBusqueda(const SubsidioDieselLinea &l)
{
    // Absent fields go in as empty texts, so the list has the same eight positions for every line.
    // The product goes in as its key, such as "urea_aditivo", not as the label on screen.
    return {l.serieNumero.value_or(QString()), l.proveedorNombre.value_or(QString()),
            l.proveedorRuc.value_or(QString()), l.placa.value_or(QString()), l.descripcion,
            ejecutorasDeLinea(l).join(QLatin1Char(' ')), l.producto(), l.estadoRendicion()};
}

bool pasaTab(const SubsidioDieselLinea &l, Tab tab)
{
    // The two narrow tabs read different things, a flag for pendientes and the state text for
    // rendidas, so nothing here makes one the exact opposite of the other.
    switch (tab) {
    case Tab::pendientes:
        return l.pendienteRendir;
    case Tab::rendidas:
        return l.estadoRendicion() == QLatin1String("rendido");
    case Tab::todos:
        break;
    }
    return true;
}

bool pasaEjecutora(const SubsidioDieselLinea &l, const std::optional<QString> &key)
{
    if (!key)
        return true;
    // One matching unit is enough, whether it comes from the line itself or from one of its items.
    // A line that names no unit passes only when no key is set.
    for (const QString &u : ejecutorasDeLinea(l))
        if (ReportesKpiCategoria::matches(u, key))
            return true;
    return false;
}

QString textoVacio(Tab tab)
{
    switch (tab) {
    case Tab::pendientes:
        return QStringLiteral("No hay facturas pendientes de rendir en el periodo seleccionado.");
    case Tab::rendidas:
        return QStringLiteral("No hay facturas rendidas en Comprobantes en el periodo seleccionado.");
    case Tab::todos:
        break;
    }
    return QStringLiteral("No hay facturas SIRE de proveedores grifo en el periodo seleccionado.");
}

KpiFila kpiFila(const QVariantMap &kpis, Tab tab, const Money &money)
{
    KpiFila f;
    // "lineas" stands in only when "facturas" is absent or null. A "facturas" that is present but
    // no number is not replaced; it stays without a value and shows the dash.
    const bool conFacturas = !vistaAusente(kpis.value(QStringLiteral("facturas")));
    const std::optional<double> facturas = kpiNumero(kpis, conFacturas ? QStringLiteral("facturas") : QStringLiteral("lineas"));
    const std::optional<double> pendientes = kpiNumero(kpis, QStringLiteral("facturas_pendientes"));
    const std::optional<double> rendidas = kpiNumero(kpis, QStringLiteral("facturas_rendidas"));
    std::optional<double> cobertura;
    // A coverage that comes with the KPIs wins, even if it turns out to be no number and shows the
    // dash. Otherwise it is worked out: 30 rendered of 40 invoices gives 30 * 100 / 40 = 75. With
    // no invoices it is 0, which avoids the division by zero.
    if (!vistaAusente(kpis.value(QStringLiteral("cobertura_pct"))))
        cobertura = kpiNumero(kpis, QStringLiteral("cobertura_pct"));
    else if (facturas && rendidas)
        cobertura = *facturas > 0 ? *rendidas * 100 / *facturas : 0.0;
    f.facturas = entero(facturas);
    f.pendientes = entero(pendientes);
    // llround rounds halves away from zero, so 62.5 shows as "63%".
    f.cobertura = cobertura ? QString::number(std::llround(*cobertura)) + QLatin1Char('%') : kGuion;
    f.grifos = entero(kpiNumero(kpis, QStringLiteral("proveedores")));
    const std::optional<double> galones = kpiNumero(kpis, QStringLiteral("galones"));
    f.galones = galones ? Decimal::fromDouble(*galones).toString(2) : kGuion;
    // Same fallback as for the invoices: "subsidio_estimado" is read only when
    // "devolucion_estimada" is absent or null.
    const bool conDevolucion = !vistaAusente(kpis.value(QStringLiteral("devolucion_estimada")));
    const std::optional<double> devolucion = kpiNumero(
        kpis, conDevolucion ? QStringLiteral("devolucion_estimada") : QStringLiteral("subsidio_estimado"));
    f.devolucion = devolucion ? money(Decimal::fromDouble(*devolucion)) : kGuion;
    if (facturas && *facturas > 0) {
        double share = 0;
        if (tab == Tab::pendientes && pendientes)
            share = *pendientes * 100 / *facturas;
        else if (tab == Tab::rendidas && rendidas)
            share = *rendidas * 100 / *facturas;
        else if (tab == Tab::todos && cobertura)
            share = *cobertura;
        f.sharePct = int(std::llround(share));
        // A count of zero leaves its slice unset, so the drawing code can tell "no slice" from a
        // number.
        if (rendidas && *rendidas > 0)
            f.rendidas = qint64(*rendidas);
        if (pendientes && *pendientes > 0)
            f.pendientesN = qint64(*pendientes);
    }
    return f;
}

QString dmy(const QString &text)
{
    // The parts are cut by position alone and the separators are not checked, so the text has to
    // start with year, month and day in that layout. Anything after the tenth character, such as a
    // time, is dropped.
    const QString t = text.trimmed();
    if (t.size() < 10)
        return t;
    return t.mid(8, 2) + QLatin1Char('/') + t.mid(5, 2) + QLatin1Char('/') + t.left(4);
}

QString normaChipIsc(const DevolucionIscBeneficioMeta &beneficio, const std::optional<DevolucionIscFiltro> &filtro)
{
    QStringList partes;
    const QString norma = beneficio.norma.trimmed();
    // A blank norm gets this fixed text, so the chip has at least one part.
    partes << (norma.isEmpty() ? QStringLiteral("DU 012-2019 / DS 419-2019-EF / Ley 32540") : norma);
    const DevolucionIscFiltro f = filtro.value_or(DevolucionIscFiltro{});
    // The range needs both ends; with only one date it is left out whole. The dates still go
    // through dmy, so the chip reads day first.
    if (!f.fechaDesde.trimmed().isEmpty() && !f.fechaHasta.trimmed().isEmpty())
        partes << QStringLiteral("Adquisiciones ") + dmy(f.fechaDesde) + QStringLiteral("–") + dmy(f.fechaHasta);
    const QString t = f.trimestre.trimmed();
    const QString p = f.per4949.trimmed();
    // The quarter and the PER4949 value form one part when both exist, and either can stand alone.
    // The separator inside that part is the one used by the join, so the chip reads as one even
    // list.
    if (!t.isEmpty())
        partes << QStringLiteral("Trimestre ") + t + (p.isEmpty() ? QString() : QStringLiteral(" · PER4949 ") + p);
    else if (!p.isEmpty())
        partes << QStringLiteral("PER4949 ") + p;
    return partes.join(QStringLiteral(" · "));
}

bool ocultarEnAviso(const DevolucionIscMacroProblema &p)
{
    // This test comes first so that a blocker is never hidden, whatever its code or message says.
    if (p.severidad == QLatin1String("blocker"))
        return false;
    if (p.codigo.trimmed().toLower() == QLatin1String("isc_estimado_requiere_sustento"))
        return true;
    // The message is lower-cased once, so the fragments below must be written in lower case to
    // match. They depend on the exact wording: a message that is reworded stops matching and is
    // shown again.
    const QString m = p.mensaje.toLower();
    for (const char *s : {"ciscprom se calcul", "contrástalo con el cpe", "confírmalo con el monto del comprobante",
                          "isc es un estimado", "isc estimado con el %"})
        if (m.contains(QString::fromUtf8(s)))
            return true;
    // Both pieces must be in the message; a missing line that has nothing to do with the ISC stays
    // visible.
    return m.contains(QString::fromUtf8("no hay línea")) && m.contains(QLatin1String("isc"));
}

Preflight preflight(const DevolucionIscPreflightMacro &pm)
{
    Preflight p;
    for (const DevolucionIscMacroProblema &x : pm.problemas) {
        // Hidden notices are dropped before sorting, so they count neither for the title nor for
        // the summary. A pack whose only problems are hidden ones shows as ready.
        if (ocultarEnAviso(x))
            continue;
        if (x.severidad == QLatin1String("blocker"))
            p.bloques << x;
        else if (!x.bloqueante())
            p.avisos << x;
    }
    // The gravest list that isn't empty decides colour, icon and title, so blockers win over
    // notices. The colours are ARGB with full opacity in the top byte.
    if (!p.bloques.isEmpty()) {
        p.color = 0xFFC62828u;
        p.icon = QStringLiteral("block");
        p.titulo = QStringLiteral("No se puede exportar a Macro SUNAT");
    } else if (!p.avisos.isEmpty()) {
        p.color = 0xFFB26A00u;
        p.icon = QStringLiteral("warning");
        p.titulo = QStringLiteral("Pack listo, con avisos de revisión");
    } else {
        p.color = 0xFF15803Du;
        p.icon = QStringLiteral("verified");
        p.titulo = QStringLiteral("Pack listo para pegar en la Macro");
    }
    // Two blockers and one notice give "2 bloqueos · 1 aviso"; a list that is empty adds no part.
    // With neither, the summary names the macro's quarter instead.
    QStringList partes;
    if (!p.bloques.isEmpty())
        partes << QString::number(p.bloques.size()) + (p.bloques.size() == 1 ? QStringLiteral(" bloqueo") : QStringLiteral(" bloqueos"));
    if (!p.avisos.isEmpty())
        partes << QString::number(p.avisos.size()) + (p.avisos.size() == 1 ? QStringLiteral(" aviso") : QStringLiteral(" avisos"));
    p.resumen = partes.isEmpty() ? QStringLiteral("Validado · Macro ") + pm.trimestre : partes.join(QStringLiteral(" · "));
    return p;
}

QString ref(const DevolucionIscMacroProblema &p)
{
    // The text "Fila sin referencia" counts as no reference, so the row number can take its place.
    // Rows count from 1: row 3 gives "Fila 3", and 0 or less gives "Sin referencia".
    const QString r = p.referencia.value_or(QString()).trimmed();
    if (!r.isEmpty() && r != QLatin1String("Fila sin referencia"))
        return r;
    return p.fila < 1 ? QStringLiteral("Sin referencia") : QStringLiteral("Fila ") + QString::number(p.fila);
}

QString lineaProblema(const DevolucionIscMacroProblema &p, bool bloqueo)
{
    // A blocker in row 3 without a reference starts "Bloqueo · Fila 3 · Anexo ", followed by the
    // annex, a dash and the message.
    return (bloqueo ? QStringLiteral("Bloqueo · ") : QStringLiteral("Revisar · ")) + ref(p) + QStringLiteral(" · Anexo ")
           + p.anexo + QStringLiteral(" — ") + p.mensaje;
}

Aviso avisoPackGuardado(const QVariantMap &kpis, bool macroIncluida)
{
    // Only a stored boolean true counts. toBool alone would also accept a number such as 1 or the
    // text "true", and a missing key reads as false.
    const auto verdad = [&kpis](const char *k) {
        const QVariant v = kpis.value(QString::fromLatin1(k));
        return v.typeId() == QMetaType::Bool && v.toBool();
    };
    // The cases are tried in order and the first that fits gives the message. A missing macro
    // comes before every flag, and only the enabled official export counts as a success, estimated
    // or not.
    if (!macroIncluida)
        return {false, QStringLiteral("Pack guardado sin Macro oficial empaquetada. Descárgala en SUNAT y pega los CSV.")};
    if (verdad("exportable_oficial_habilitado"))
        return {true, verdad("pack_con_estimado") ? QStringLiteral("Pack Macro guardado (ISC estimado con % SUNAT del mes).")
                                                  : QStringLiteral("Pack Macro ISC guardado")};
    if (verdad("pack_pct_provisional"))
        return {false, QStringLiteral("Pack Macro guardado: el % ISC de un mes es provisional (último mes publicado).")};
    const QVariant sin = kpis.value(QStringLiteral("pack_sin_isc"));
    // An absent or non-numeric count reads as 0, which leads to the plain message below.
    const qint64 m = reportes_lectura::varianteEsNumero(sin) ? qint64(sin.toDouble()) : 0;
    if (m < 1)
        return {false, QStringLiteral("Pack Macro guardado.")};
    return {false, QStringLiteral("Pack Macro guardado: ") + QString::number(m)
                       + (m == 1 ? QStringLiteral(" compra sin") : QStringLiteral(" compras sin"))
                       + QStringLiteral(" ISC (faltan galones o precio unitario).")};
}

QString avisoBloqueantes(qint64 n)
{
    // The text is built for whatever count comes in: 1 takes the singular, and 0 or 5 the plural.
    // Whether to show it is up to the caller.
    return QStringLiteral("Hay ") + QString::number(n)
           + (n == 1 ? QStringLiteral(" dato incorrecto") : QStringLiteral(" datos incorrectos"))
           + QStringLiteral(" que impiden exportar. Revísalos en el aviso Macro.");
}

QString keyOf(const SubsidioDieselLinea &l, int posicion)
{
    // The position keeps keys apart when lines share both ids or have no row id: voucher 12
    // without a row id at position 3 gives "f:0:12:3". It also means that a line's key changes
    // when the list is reordered.
    return QStringLiteral("f:") + QString::number(l.idSireRow.value_or(0)) + QLatin1Char(':')
           + QString::number(l.idComprobante) + QLatin1Char(':') + QString::number(posicion);
}

int LineasReglas::tableWidth() const
{
    // Starts from a fixed 40 on top of the columns. The refund columns add up to 1320, so their
    // table is 1360 wide; the item columns are not counted.
    int w = 40;
    for (const Columna &c : columnas)
        w += c.width;
    return w;
}

QString galonesTexto(const std::optional<Decimal> &g)
{
    return g ? g->toString(2) : kGuion;
}

QString galonesItem(const SubsidioDieselItem &i)
{
    // Gallons that are present win, even when they are zero. The quantity stands in only when it
    // is above zero, and otherwise the dash is shown.
    if (i.galones)
        return i.galones->toString(2);
    if (i.cantidad > Decimal())
        return i.cantidad.toString(2);
    return kGuion;
}

namespace {

// Joins the trimmed plates of the items that toma accepts, each once and in first-seen order. With
// none the result is an empty text, not the dash, so a caller that wants the dash must add it.
QString placasUnicas(const QList<SubsidioDieselItem> &items, const std::function<bool(const SubsidioDieselItem &)> &toma)
{
    QStringList out;
    for (const SubsidioDieselItem &i : items) {
        if (!toma(i))
            continue;
        const QString p = i.placa.value_or(QString()).trimmed();
        if (!p.isEmpty() && !out.contains(p))
            out << p;
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

// The closures hold their own copies of money and of the plate rule, so the returned rules can
// outlive this call.
LineasReglas reglasIsc(Money money)
{
    LineasReglas r;
    // The ids are the link to cell below: renaming one here without its branch there turns the
    // whole column into dashes. "pdf" has no branch, so cell answers it with the dash.
    r.columnas = {
        {QStringLiteral("fecha"), QStringLiteral("Fecha"), 100, false},
        {QStringLiteral("cpe"), QStringLiteral("Factura"), 110, false},
        {QStringLiteral("proveedor"), QStringLiteral("Proveedor"), 280, false},
        {QStringLiteral("placa"), QStringLiteral("Placa"), 90, false},
        {QStringLiteral("pdf"), QStringLiteral("PDF"), 56, false},
        {QStringLiteral("producto"), QStringLiteral("Clasificación"), 120, false},
        {QStringLiteral("total"), QStringLiteral("Total"), 100, true},
        {QStringLiteral("galones"), QStringLiteral("Galones"), 90, true},
        {QStringLiteral("pct_isc"), QStringLiteral("% ISC mes"), 96, true},
        {QStringLiteral("subsidio"), QStringLiteral("Devolución"), 110, true},
        {QStringLiteral("obs"), QStringLiteral("Acción"), 168, false},
    };
    // These ids pair with the branches of itemCell in the same way.
    r.columnasItem = {
        {QStringLiteral("doc"), QStringLiteral("Documento"), 110, false},
        {QStringLiteral("desc"), QStringLiteral("Descripción"), 240, false},
        {QStringLiteral("producto"), QStringLiteral("Clasificación"), 110, false},
        {QStringLiteral("gal"), QStringLiteral("Galones"), 90, true},
        {QStringLiteral("pu"), QStringLiteral("P.U."), 96, true},
        {QStringLiteral("total"), QStringLiteral("Total"), 100, true},
        {QStringLiteral("valido"), QStringLiteral("Válido subsidio"), 120, false},
    };
    // The line's own plate wins. Only when it is blank are plates gathered from the items, and
    // then just from those valid for the subsidy or classed as diesel.
    r.placaTabla = [](const SubsidioDieselLinea &l) {
        const QString p = l.placa.value_or(QString()).trimmed();
        if (!p.isEmpty())
            return p;
        return placasUnicas(l.items, [](const SubsidioDieselItem &i) {
            return i.validoSubsidio || i.producto == QLatin1String("diesel");
        });
    };
    // Unlike the table, the card gathers the plates of every item when the line has none of its
    // own.
    r.placaCard = [](const SubsidioDieselLinea &l) {
        const QString p = l.placa.value_or(QString()).trimmed();
        return p.isEmpty() ? placasUnicas(l.items, [](const SubsidioDieselItem &) { return true; }) : p;
    };
    // A line that isn't eligible shows the dash even if it carries an amount; the "subsidio" cell
    // follows the same rule, so change both together.
    r.montoCard = [money](const SubsidioDieselLinea &l) { return l.elegible ? money(l.montoSubsidio) : kGuion; };
    r.productoChip = [](const SubsidioDieselLinea &l) { return productoLabel(l.producto()); };
    // A copy of the function, because r is a local that is gone when cell runs. Replacing
    // placaTabla in the returned rules therefore doesn't change what the "placa" cell shows.
    const auto placa = r.placaTabla;
    r.cell = [money, placa](const SubsidioDieselLinea &l, const QString &id) -> QString {
        if (id == QLatin1String("fecha"))
            return vistaTexto(l.fechaEmision);
        if (id == QLatin1String("cpe"))
            return vistaTexto(l.serieNumero);
        if (id == QLatin1String("proveedor"))
            return vistaTexto(l.proveedorNombre);
        if (id == QLatin1String("placa")) {
            const QString p = placa(l);
            return p.isEmpty() ? kGuion : p;
        }
        if (id == QLatin1String("producto"))
            return productoLabel(l.producto());
        if (id == QLatin1String("total"))
            return money(l.cpeTotal);
        if (id == QLatin1String("galones"))
            return galonesTexto(l.galones);
        if (id == QLatin1String("pct_isc"))
            return l.iscPctLabel();
        if (id == QLatin1String("subsidio"))
            return l.elegible ? money(l.montoSubsidio) : kGuion;
        if (id == QLatin1String("obs"))
            return ReportesAccionRendicion::of(l).label;
        return kGuion;
    };
    // The line is passed along with the item because the document number belongs to the line and
    // is the same on each of its items.
    r.itemCell = [money](const SubsidioDieselLinea &l, const SubsidioDieselItem &i, const QString &id) -> QString {
        if (id == QLatin1String("doc"))
            return vistaTexto(l.serieNumero);
        if (id == QLatin1String("desc"))
            return i.descripcion.trimmed().isEmpty() ? kGuion : i.descripcion;
        if (id == QLatin1String("producto"))
            return productoLabel(i.producto);
        if (id == QLatin1String("gal"))
            return galonesItem(i);
        if (id == QLatin1String("pu"))
            return money(i.precioUnitario);
        if (id == QLatin1String("total"))
            return money(i.total);
        if (id == QLatin1String("valido"))
            return i.validoSubsidio ? QStringLiteral("Válido") : QStringLiteral("No válido");
        return kGuion;
    };
    return r;
}

Tinte rowTint(bool expandido, const ReportesAccionRendicion &accion, int posicion)
{
    // The order sets the priority: an expanded row hides its action colour, and an action colour
    // hides the striping. Stripes fall on the odd positions 1, 3, 5.
    if (expandido)
        return Tinte::expandido;
    if (accion.codigo == QLatin1String("sin_rendir"))
        return Tinte::sinRendir;
    if (accion.codigo == QLatin1String("falta_confirmar"))
        return Tinte::faltaConfirmar;
    return posicion % 2 == 1 ? Tinte::alterna : Tinte::ninguno;
}

int pillConteo(const SubsidioDieselLinea &l)
{
    // An id below 1 means there is no voucher, so the pill counts 0. A voucher without items still
    // counts as 1.
    if (l.idComprobante < 1)
        return 0;
    return l.items.isEmpty() ? 1 : int(l.items.size());
}

QString nombrePdfCpe(const SubsidioDieselLinea &l)
{
    // Named after the series and number when there is one. Otherwise the file id is used, and 0 if
    // that is missing too, which gives "comprobante_0.pdf".
    const QString s = l.serieNumero.value_or(QString()).trimmed();
    if (!s.isEmpty())
        return s + QStringLiteral(".pdf");
    return QStringLiteral("comprobante_") + QString::number(l.idArchivo.value_or(0)) + QStringLiteral(".pdf");
}

} // namespace devolucion_isc_vista
