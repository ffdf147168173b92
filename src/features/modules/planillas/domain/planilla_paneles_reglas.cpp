/*
 * Turns the service's payroll records into what the tabs display: filtered lists, labels, grouped
 * rows, export buttons and totals. No function here keeps state or changes its caller's data;
 * results are new values, so calls can come in any order. Two fixed tables drive the box labels
 * and their grouping, and amounts in raw JSON pass through one number reader that tells a missing
 * figure from a real zero. Text searches trim and lower-case the query, then look for it inside
 * each field separately.
 */
#include "features/modules/planillas/domain/planilla_paneles_reglas.h"

#include "core/api/json_readers.h"
#include "features/modules/planillas/models/modalidades_laborales.h"

#include <QJsonValue>

#include <cmath>

namespace planilla_reglas {

namespace {

// An absent or null field becomes empty text, which a non-blank query can't match, so incomplete
// records drop out of a search without special handling.
QString textoDe(const QJsonObject &o, const char *clave)
{
    const QJsonValue v = o.value(QLatin1String(clave));
    return v.isNull() || v.isUndefined() ? QString() : json::text(v);
}

// `grupo` is an index into kGrupos. gruposCasillas walks only indexes 0 to 2, and a known code is
// also kept out of "OTRAS CASILLAS", so an entry with any other index would be shown nowhere.
struct CasillaConocida
{
    const char *codigo;
    const char *etiqueta;
    int grupo;
};

// The order of entries sets the row order inside each group. Labels hold non-ASCII characters and
// must be read with fromUtf8; the codes are plain ASCII, so a Latin-1 comparison is enough.
const CasillaConocida kCasillas[] = {
    {"0121", "Remuneración básica", 0},
    {"0201", "Asignación familiar", 0},
    {"0105", "Horas extra / feriado", 0},
    {"0601", "AFP — comisión", 1},
    {"0606", "AFP — prima", 1},
    {"0608", "AFP — aporte obligatorio", 1},
    {"0607", "ONP", 1},
    {"0804", "EsSalud (aporte 9%)", 2},
};

const char *const kGrupos[] = {"INGRESOS", "RETENCIONES / APORTE TRABAJADOR", "APORTES EMPLEADOR"};

// The pointer leads into the static table, so it stays valid; null means the code is unknown, and
// callers must test for it.
const CasillaConocida *casillaConocida(const QString &codigo)
{
    for (const CasillaConocida &c : kCasillas) {
        if (codigo == QLatin1String(c.codigo))
            return &c;
    }
    return nullptr;
}

// A number as JSON holds it; anything else none.
std::optional<double> numeroJson(const QJsonValue &v)
{
    // A number sent as text, such as "12.5", is not converted. Returning none instead of 0 lets
    // totalesBeneficio choose its own fallback.
    if (v.isDouble())
        return v.toDouble();
    return std::nullopt;
}

} // namespace

QString afpLabel(const std::optional<QString> &afp, const QString &regimen)
{
    if (regimen != QLatin1String("AFP") || !afp || afp->trimmed().isEmpty())
        return QStringLiteral("—");
    // Only the comparison uses the upper-cased copy: "habitat" gives "Hábitat", while an unlisted
    // "Otra" comes back with its own casing.
    const QString codigo = afp->toUpper();
    if (codigo == QLatin1String("HABITAT"))
        return QStringLiteral("Hábitat");
    if (codigo == QLatin1String("INTEGRA"))
        return QStringLiteral("Integra");
    if (codigo == QLatin1String("PRIMA"))
        return QStringLiteral("Prima");
    if (codigo == QLatin1String("PROFUTURO"))
        return QStringLiteral("Profuturo");
    return *afp;
}

bool coincideItem(const QJsonObject &item, const QString &busqueda)
{
    const QString q = busqueda.trimmed().toLower();
    if (q.isEmpty())
        return true;
    // The two fields are tested apart, so a query joining the end of a name to the start of a
    // document number matches nothing.
    return textoDe(item, "nombre_completo").toLower().contains(q) || textoDe(item, "numero_documento").toLower().contains(q);
}

QList<QJsonObject> filtrarItems(const QList<QJsonObject> &items, const QString &busqueda)
{
    QList<QJsonObject> out;
    for (const QJsonObject &i : items) {
        if (coincideItem(i, busqueda))
            out.append(i);
    }
    return out;
}

// Works on its own copy. Since `cantidad` and `totales` keep their values, exportsDeclaracion
// enables the same buttons for the narrowed declaration as for the full one, even when the search
// leaves no items.
DeclaracionPeriodo declaracionFiltrada(DeclaracionPeriodo d, const QString &busqueda)
{
    d.plame0601.items = filtrarItems(d.plame0601.items, busqueda);
    d.renta4ta.items = filtrarItems(d.renta4ta.items, busqueda);
    d.locacion.items = filtrarItems(d.locacion.items, busqueda);
    d.tRegistroPendientes.altas = filtrarItems(d.tRegistroPendientes.altas, busqueda);
    d.tRegistroPendientes.ceses = filtrarItems(d.tRegistroPendientes.ceses, busqueda);
    return d;
}

Decimal montoTotales(const QJsonObject &totales, const QString &clave)
{
    const std::optional<double> n = numeroJson(totales.value(clave));
    return n ? Decimal::fromDouble(*n) : Decimal();
}

QString etiquetaCasilla(const QString &codigo)
{
    const CasillaConocida *c = casillaConocida(codigo);
    return c ? QString::fromUtf8(c->etiqueta) : QStringLiteral("Casilla ") + codigo;
}

// With boxes 0999, 0607 and 0121, the result is "INGRESOS" holding 0121, then the retentions group
// holding 0607, then "OTRAS CASILLAS" holding 0999; the employer group has no rows and is skipped.
// A box whose amount is zero still gets its row.
QList<GrupoCasillas> gruposCasillas(const TotalesCasillas &casillas)
{
    QList<GrupoCasillas> out;
    for (int g = 0; g < 3; ++g) {
        GrupoCasillas grupo{QString::fromUtf8(kGrupos[g]), {}};
        for (const CasillaConocida &c : kCasillas) {
            if (c.grupo != g)
                continue;
            for (const auto &[codigo, monto] : casillas) {
                if (codigo == QLatin1String(c.codigo)) {
                    grupo.filas.append({codigo, QString::fromUtf8(c.etiqueta), monto, false});
                    // A known code yields at most one row, the first found; repeated unknown codes
                    // each get their own row below.
                    break;
                }
            }
        }
        if (!grupo.filas.isEmpty())
            out.append(grupo);
    }
    GrupoCasillas otras{QStringLiteral("OTRAS CASILLAS"), {}};
    for (const auto &[codigo, monto] : casillas) {
        if (!casillaConocida(codigo))
            otras.filas.append({codigo, QStringLiteral("Casilla ") + codigo, monto, false});
    }
    if (!otras.filas.isEmpty())
        out.append(otras);
    return out;
}

// For example, "plame_0601", "2024-05" and "plame" give "plame_0601_2024-05.txt".
QString nombreExportFamilia(const QString &prefijo, const QString &periodo, const QString &familia)
{
    const QString ext = familia == QLatin1String("plame") ? QStringLiteral("txt") : QStringLiteral("csv");
    return prefijo + QLatin1Char('_') + periodo + QLatin1Char('.') + ext;
}

QString ExportDeclaracion::nombreArchivo(const QString &periodo) const
{
    // The bank file has a fixed name, which is why its entry in exportsDeclaracion can leave
    // `familia` and `prefijo` empty.
    if (tipo == Tipo::banco)
        return QStringLiteral("archivo_banco_") + periodo + QStringLiteral(".csv");
    return nombreExportFamilia(prefijo, periodo, familia);
}

// The braces fill ExportDeclaracion in its declaration order. Several neighbouring fields are
// QString, so reordering them there could still compile while swapping texts here. Family buttons
// depend on `cantidad`, not on the item list; the bank button needs `a_pagar` to be a number above
// zero.
QList<ExportDeclaracion> exportsDeclaracion(const DeclaracionPeriodo &d)
{
    const QString titulo = QStringLiteral("Exportar declaración");
    QList<ExportDeclaracion> out;
    out.append({ExportDeclaracion::Tipo::familia, QStringLiteral("Exportar PLAME"), QStringLiteral("plame"), titulo,
                d.plame0601.cantidad > 0, QStringLiteral("plame_0601")});
    out.append({ExportDeclaracion::Tipo::familia, QStringLiteral("Exportar renta 4ta"), QStringLiteral("rh"), titulo,
                d.renta4ta.cantidad > 0, QStringLiteral("renta_4ta")});
    out.append({ExportDeclaracion::Tipo::familia, QStringLiteral("Exportar locación"), QStringLiteral("locacion"), titulo,
                d.locacion.cantidad > 0, QStringLiteral("locacion")});
    out.append({ExportDeclaracion::Tipo::banco, QStringLiteral("Archivo banco"), QString(),
                QStringLiteral("Guardar archivo banco"), montoTotales(d.totales, QStringLiteral("a_pagar")) > Decimal(),
                QString()});
    return out;
}

QList<CompensacionPeriodoItem> compensacionesFiltradas(const QList<CompensacionPeriodoItem> &items,
                                                       const std::optional<QString> &familia, const QString &busqueda)
{
    const QString q = busqueda.trimmed().toLower();
    QList<CompensacionPeriodoItem> out;
    for (const CompensacionPeriodoItem &i : items) {
        // The filter compares the family derived from the modality, not the stored modality
        // itself. An item must pass this test and the search below.
        if (familia && familiaDeModalidad(i.modalidadLaboral) != *familia)
            continue;
        if (!q.isEmpty() && !i.trabajadorNombre.value_or(QString()).toLower().contains(q)
            && !i.trabajadorDocumento.value_or(QString()).toLower().contains(q)
            && !i.conceptoCompensacion.toLower().contains(q))
            continue;
        out.append(i);
    }
    return out;
}

QString tituloCompensacion(const CompensacionPeriodoItem &item)
{
    const QString nombre = item.trabajadorNombre.value_or(QString()).trimmed();
    // A name made only of blanks counts as missing and falls through to the document.
    if (!nombre.isEmpty())
        return nombre;
    if (item.trabajadorDocumento && !item.trabajadorDocumento->isEmpty())
        return *item.trabajadorDocumento;
    return QStringLiteral("Sin titular");
}

QString palabraFamiliaCompensacion(const QString &modalidad)
{
    const QString f = familiaDeModalidad(modalidad);
    if (f == QLatin1String("rh"))
        return QStringLiteral("RH");
    if (f == QLatin1String("locacion"))
        return QStringLiteral("Locación");
    return QStringLiteral("PLAME");
}

QString textoHistoricoSincronizado(const QJsonObject &r)
{
    const auto contador = [&r](const char *clave) {
        const QJsonValue v = r.value(QLatin1String(clave));
        return v.isNull() || v.isUndefined() ? QStringLiteral("0") : json::text(v);
    };
    // The three-argument arg() replaces all the markers in one pass, so a percent sign inside a
    // counter's text can't be taken for a later marker.
    return QStringLiteral("Histórico sincronizado · %1 conductores · %2 gastos · %3 obligaciones")
        .arg(contador("conductores_vinculados"), contador("gastos_sincronizados"), contador("obligaciones_planilla"));
}

QString etiquetaTipoBeneficio(const QString &tipo)
{
    if (tipo == QLatin1String("cts"))
        return QStringLiteral("CTS");
    if (tipo == QLatin1String("cese"))
        return QStringLiteral("Cese");
    return QStringLiteral("Gratificación");
}

// Matches the kind exactly, so a run of an unrecognised kind is not listed under "Gratificación",
// although etiquetaTipoBeneficio would label it that way.
QList<BeneficioProceso> procesosDeTipo(const QList<BeneficioProceso> &procesos, const QString &tipo)
{
    QList<BeneficioProceso> out;
    for (const BeneficioProceso &p : procesos) {
        if (p.tipo == tipo)
            out.append(p);
    }
    return out;
}

std::optional<BeneficioProceso> procesoAbierto(const QList<BeneficioProceso> &procesos, const QString &tipo,
                                               const QString &periodoRef)
{
    for (const BeneficioProceso &p : procesos) {
        // Closed runs are passed over: a month with one closed and one open run returns the open
        // one, and a month with only closed runs returns none.
        if (p.tipo == tipo && p.periodoRef == periodoRef && !p.esCerrado())
            return p;
    }
    return std::nullopt;
}

QString textoSinProcesos(const QString &tipo)
{
    return QStringLiteral("Sin procesos de ") + etiquetaTipoBeneficio(tipo).toLower()
         + QStringLiteral(".\nElige período y pulsa Generar.");
}

// Each figure falls back by itself: a summary lacking only `trabajadores` still supplies the
// total. A total of 0 in the summary is a number and stands; only a missing or non-numeric one
// gives way to the run's own. EsSalud has no such substitute and becomes zero.
TotalesBeneficio totalesBeneficio(const BeneficioDetalle &d)
{
    TotalesBeneficio t;
    const std::optional<double> total = numeroJson(d.resumen.value(QStringLiteral("total_a_pagar")));
    t.total = total ? Decimal::fromDouble(*total) : d.proceso.totalAPagar();
    const std::optional<double> essalud = numeroJson(d.resumen.value(QStringLiteral("total_essalud")));
    t.essalud = essalud ? Decimal::fromDouble(*essalud) : Decimal();
    const std::optional<double> trabajadores = numeroJson(d.resumen.value(QStringLiteral("trabajadores")));
    // The fraction is dropped, not rounded: 12.9 counts as 12.
    t.trabajadores = trabajadores ? qint64(std::trunc(*trabajadores)) : d.proceso.trabajadoresCount();
    for (const BeneficioLinea &l : d.lineas) {
        // Lines whose concept begins with "ESSALUD", in capitals, are left out of the count, so
        // `lineas` can be lower than the size of the detail's list.
        if (!l.concepto.startsWith(QLatin1String("ESSALUD")))
            ++t.lineas;
    }
    return t;
}

// The worker count comes from the run itself, not from the summary that totalesBeneficio prefers,
// so the two can differ if the service's figures do.
QString textoBeneficioGenerado(const QString &tipo, const BeneficioDetalle &detalle, const QString &totalFormateado)
{
    return etiquetaTipoBeneficio(tipo) + QStringLiteral(" generada · ")
         + QString::number(detalle.proceso.trabajadoresCount()) + QStringLiteral(" trabajadores · ") + totalFormateado;
}

} // namespace planilla_reglas
