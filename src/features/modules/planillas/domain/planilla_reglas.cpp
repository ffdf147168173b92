/*
 * Turns payroll lines, the period summary and the service's JSON detail into what the screens
 * show: table rows, sorted and filtered lists, monthly totals, month labels, payslip rows and a
 * file name. The functions share no changing state and can be called in any order. The family of a
 * line (plame, rh or the rest), settled by familiaDeLinea, decides which amounts count in the row,
 * the monthly discounts and the payslip. Where a concept sum from the technical detail is above
 * zero it is often preferred, with a stored amount as the fallback.
 */
#include "features/modules/planillas/domain/planilla_reglas.h"

#include "features/modules/planillas/models/modalidades_laborales.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <vector>

namespace planilla_reglas {

namespace {

// The comparisons with these keys are case-sensitive, so a family has to arrive in lower case, the
// way familiaDeLinea leaves a line's own text.
const QString kPlame = QStringLiteral("plame");
const QString kRh = QStringLiteral("rh");

// Adds up every entry with this code, so a concept split over several entries counts in full. A
// missing detail, an absent code and a real zero all give zero, which is why callers with a
// fallback test the sum against zero before preferring it to a stored amount.
Decimal sumaIngreso(const std::optional<DetalleTecnicoPlanilla> &d, const QString &codigo)
{
    Decimal total;
    if (!d)
        return total;
    for (const DetalleIngresoItem &i : d->ingresos) {
        if (i.codigoConcepto == codigo)
            total += i.monto;
    }
    return total;
}

Decimal sumaDescuento(const std::optional<DetalleTecnicoPlanilla> &d, const QString &codigo)
{
    Decimal total;
    if (!d)
        return total;
    for (const DetalleDescuentoItem &i : d->descuentos) {
        if (i.codigoConcepto == codigo)
            total += i.monto;
    }
    return total;
}

// One entry carries both sides of a contribution and `empleador` picks the side that is summed:
// the payslip reads ONP with false and ESSALUD_EMPLEADOR with true.
Decimal sumaAporte(const std::optional<DetalleTecnicoPlanilla> &d, const QString &codigo, bool empleador)
{
    Decimal total;
    if (!d)
        return total;
    for (const DetalleAporteItem &i : d->aportes) {
        if (i.codigoConcepto == codigo)
            total += empleador ? i.montoEmpleador : i.montoTrabajador;
    }
    return total;
}

// A top-level amount of the period detail: a number or the text of one;
// otherwise the line's own value.
Decimal montoDelDetalle(const std::optional<QJsonObject> &detalle, const char *clave, Decimal deLaLinea)
{
    if (!detalle)
        return deLaLinea;
    // A missing key gives an undefined value and, like null or unreadable text, ends at the line's
    // amount. A 0 in the detail is still a number, so it wins over the line.
    const QJsonValue v = detalle->value(QLatin1String(clave));
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    if (v.isString()) {
        if (const std::optional<Decimal> d = Decimal::fromString(v.toString().trimmed()))
            return *d;
    }
    return deLaLinea;
}

// Lower ranks come first in ordenarLineas. Families other than plame and rh share rank 2, so among
// themselves they are ordered by name alone.
int rangoFamilia(const QString &familia)
{
    if (familia == kPlame)
        return 0;
    if (familia == kRh)
        return 1;
    return 2;
}

FilaBoleta fila(const QString &etiqueta, Decimal monto, bool destacada = false)
{
    FilaBoleta f;
    f.etiqueta = etiqueta;
    f.monto = monto;
    f.destacada = destacada;
    return f;
}

// The amount is handed over as a positive number; the flag alone marks it as subtracted.
FilaBoleta deduccion(const QString &etiqueta, Decimal monto, bool destacada = false)
{
    FilaBoleta f = fila(etiqueta, monto, destacada);
    f.deduccion = true;
    return f;
}

FilaBoleta noAplica(const QString &etiqueta)
{
    FilaBoleta f;
    f.etiqueta = etiqueta;
    f.texto = QStringLiteral("No aplica");
    return f;
}

// Drops zero and negative rows. The payslip's totals come from the stored amounts and not from the
// rows, so a dropped row changes no total.
void siPositiva(QList<FilaBoleta> &filas, FilaBoleta f)
{
    if (f.monto > Decimal())
        filas.append(std::move(f));
}

// Built once, on first use. The index is the month less one, so callers must check for 1 to 12
// before they call at().
const QStringList &nombresMes()
{
    static const QStringList nombres{
        QStringLiteral("Enero"),   QStringLiteral("Febrero"), QStringLiteral("Marzo"),     QStringLiteral("Abril"),
        QStringLiteral("Mayo"),    QStringLiteral("Junio"),   QStringLiteral("Julio"),     QStringLiteral("Agosto"),
        QStringLiteral("Septiembre"), QStringLiteral("Octubre"), QStringLiteral("Noviembre"), QStringLiteral("Diciembre")};
    return nombres;
}

} // namespace

// Only the length is checked: "202503" gives "2025-03", and six characters that are not digits
// would be split the same way.
std::optional<QString> periodoAMes(const QString &periodo)
{
    if (periodo.size() != 6)
        return std::nullopt;
    return periodo.left(4) + QLatin1Char('-') + periodo.mid(4, 2);
}

std::optional<QString> mesAPeriodo(const QString &mes)
{
    // At least seven characters are required, which "2025-03" has.
    if (mes.size() <= 6 || !mes.contains(QLatin1Char('-')))
        return std::nullopt;
    const QStringList partes = mes.split(QLatin1Char('-'));
    if (partes.size() != 2)
        return std::nullopt;
    bool okAnio = false;
    bool okMes = false;
    const int anio = partes.at(0).toInt(&okAnio);
    const int m = partes.at(1).toInt(&okMes);
    // The bounds keep the result at six digits: a year above 9999 would outgrow its four places
    // and break the length that periodoAMes and etiquetaPeriodo rely on.
    if (!okAnio || !okMes || m < 1 || m > 12 || anio < 0 || anio > 9999)
        return std::nullopt;
    // Both numbers are padded with zeros: "2025-03" is read as 2025 and 3 and comes out as
    // "202503".
    return QStringLiteral("%1%2").arg(anio, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

QString etiquetaPeriodo(const QString &periodo)
{
    if (periodo.size() != 6)
        return periodo;
    bool ok = false;
    const int m = periodo.mid(4, 2).toInt(&ok);
    // For "202503" the month is 3 and the name at index 2 is "Marzo". For "202513" the range test
    // fails and the label becomes "13 2025".
    const QString mes = ok && m >= 1 && m <= 12 ? nombresMes().at(m - 1) : periodo.mid(4, 2);
    return mes + QLatin1Char(' ') + periodo.left(4);
}

// The line's own text is not checked against the known families, so an unexpected one passes
// through and the callers treat it as neither plame nor rh.
QString familiaDeLinea(const MovimientoPlanilla &m)
{
    const QString propia = m.familia.value_or(QString()).trimmed().toLower();
    return propia.isEmpty() ? familiaDeModalidad(m.modalidadLaboral) : propia;
}

// Anything other than "rh" and "locacion", an empty text included, is labelled PLAME.
QString etiquetaFamiliaCorta(const QString &familia)
{
    if (familia == kRh)
        return QStringLiteral("RH / 4ta");
    if (familia == QLatin1String("locacion"))
        return QStringLiteral("Locación");
    return QStringLiteral("PLAME");
}

// Builds the row from the family outwards: the base first, then the extras, then the income, which
// may need both of them. Columns that do not belong to the family get zero and a false flag, so
// the view can tell "does not apply" from a real zero.
ValoresFila valoresFila(const MovimientoPlanilla &m)
{
    ValoresFila v;
    v.familia = familiaDeLinea(m);
    const Decimal basica = sumaIngreso(m.detalleJson, QStringLiteral("REMUNERACION_BASICA"));
    const Decimal honorario = sumaIngreso(m.detalleJson, QStringLiteral("HONORARIO"));
    const Decimal locacion = sumaIngreso(m.detalleJson, QStringLiteral("SERVICIO_LOCACION"));
    const Decimal asignacion = sumaIngreso(m.detalleJson, QStringLiteral("ASIGNACION_FAMILIAR"));
    const Decimal cero;
    const bool plame = v.familia == kPlame;
    const bool rh = v.familia == kRh;
    // The family's own concept wins when above zero. A plame line without one takes its income
    // less the family allowance, because the allowance has its own column: income 1600 with an
    // allowance of 100 gives a base of 1500 and extras of 100.
    if (rh)
        v.base = honorario > cero ? honorario : m.ingresos;
    else if (plame)
        v.base = basica > cero ? basica : m.ingresos - asignacion;
    else
        v.base = locacion > cero ? locacion : m.ingresos;
    v.adicionales = plame ? asignacion : cero;
    // With no stored income the two columns are added up: a base of 1500 and extras of 100 give
    // 1600.
    v.ingresos = m.ingresos > cero ? m.ingresos : v.base + v.adicionales;
    v.descuentos = m.descuentos;
    v.aporteTrabajador = plame || rh ? m.aporteTrabajador : cero;
    v.neto = m.netoAPagar;
    v.aporteEmpleador = plame ? m.aporteEmpleador : cero;
    v.costoTotal = m.costoEmpresa ? *m.costoEmpresa : m.ingresos + m.aporteEmpleador;
    v.muestraAdicionales = plame;
    v.muestraAporteTrabajador = plame || rh;
    v.muestraAporteEmpleador = plame;
    return v;
}

QList<MovimientoPlanilla> ordenarLineas(QList<MovimientoPlanilla> lineas)
{
    // The keys once per line, so a few thousand lines sort in one pass.
    struct Clave
    {
        int rango;
        QString nombre;
        qsizetype indice;
    };
    // The keys are sorted in place of the lines; `indice` leads each key back to its line
    // afterwards.
    std::vector<Clave> claves;
    claves.reserve(size_t(lineas.size()));
    for (qsizetype i = 0; i < lineas.size(); ++i) {
        const MovimientoPlanilla &m = lineas.at(i);
        claves.push_back({rangoFamilia(familiaDeModalidad(m.modalidadLaboral)), m.displayName().toLower(), i});
    }
    // Stable, so lines with the same rank and name keep the order they came in.
    std::stable_sort(claves.begin(), claves.end(), [](const Clave &a, const Clave &b) {
        if (a.rango != b.rango)
            return a.rango < b.rango;
        // Compares code units and not by locale, so a name starting with "á" comes after one
        // starting with "z".
        return QStringView(a.nombre).compare(QStringView(b.nombre), Qt::CaseSensitive) < 0;
    });
    QList<MovimientoPlanilla> out;
    out.reserve(lineas.size());
    // Each index occurs once, so no line is moved out twice. The list is the function's own copy,
    // and the non-const access detaches it from the caller's, whose lines stay intact.
    for (const Clave &c : claves)
        out.append(std::move(lineas[c.indice]));
    return out;
}

QList<MovimientoPlanilla> filtrarLineas(const QList<MovimientoPlanilla> &lineas, const QString &busqueda)
{
    const QString q = busqueda.trimmed().toLower();
    if (q.isEmpty())
        return lineas;
    QList<MovimientoPlanilla> out;
    for (const MovimientoPlanilla &m : lineas) {
        // A missing name or document is searched as empty text and cannot match. Accents count:
        // "perez" does not find "Pérez".
        if (m.nombreCompleto.value_or(QString()).toLower().contains(q)
            || m.numeroDocumento.value_or(QString()).toLower().contains(q))
            out.append(m);
    }
    return out;
}

Decimal descuentosDelMes(const QList<MovimientoPlanilla> &lineas)
{
    Decimal total;
    for (const MovimientoPlanilla &m : lineas) {
        total += m.descuentos;
        // Plame contributions are held apart from `descuentos` and must be added, as the payslip's
        // total does. A plame line with discounts of 50 and a contribution of 130 adds 180; a line
        // of another family adds its discounts alone.
        if (familiaDeLinea(m) == kPlame)
            total += m.aporteTrabajador;
    }
    return total;
}

Decimal costoLaboralTotal(const ResumenPeriodo &resumen)
{
    if (resumen.totalCostoEmpresa > Decimal())
        return resumen.totalCostoEmpresa;
    return resumen.totalIngresos + resumen.totalAporteEmpleador;
}

bool liquidacionVacia(const std::optional<ResumenPeriodo> &resumen, const QList<MovimientoPlanilla> &lineas)
{
    // A missing summary counts as empty too, and is tested first so that the later test does not
    // read an empty optional.
    return !resumen || lineas.isEmpty() || resumen->cantidadTrabajadores == 0;
}

QString textoGeneracion(const std::optional<QJsonObject> &respuesta, qsizetype lineas)
{
    qint64 personas = 0;
    if (respuesta) {
        const QJsonValue v = respuesta->value(QLatin1String("trabajadores_procesados"));
        // The value must be finite and at least 1 before it is converted, since turning an
        // infinite number into an integer is undefined. Fractions are cut off: 3.7 counts as 3. An
        // answer without a usable number leaves 0 and the text without people; `lineas` is not
        // consulted then.
        if (v.isDouble() && v.toDouble() >= 1 && std::isfinite(v.toDouble()))
            personas = qint64(v.toDouble());
    } else {
        personas = lineas;
    }
    if (personas <= 0)
        return QStringLiteral("Planilla generada (sin personas para este mes)");
    return QStringLiteral("Planilla generada (%1 persona%2)").arg(personas).arg(personas == 1 ? "" : "s");
}

bool asignacionFamiliarActual(const std::optional<QJsonObject> &detalle)
{
    if (!detalle)
        return false;
    const QJsonValue t = detalle->value(QLatin1String("trabajador"));
    if (!t.isObject())
        return false;
    const QJsonValue a = t.toObject().value(QLatin1String("asignacion_familiar"));
    return a.isBool() && a.toBool();
}

// Settles the family and the amounts first, then fills the rows in the order they are shown, with
// one branch per family. The plame and rh branches return early; what remains is the locacion
// payslip.
Boleta boleta(const MovimientoPlanilla &linea, const std::optional<QJsonObject> &detalle,
              const std::optional<DetalleTecnicoPlanilla> &tecnico)
{
    Boleta b;
    const QString familia = familiaDeLinea(linea);
    // An unknown family is shown as locacion, so `familia` holds one of three texts.
    b.familia = familia == kPlame || familia == kRh ? familia : QStringLiteral("locacion");
    const Decimal cero;
    const Decimal ingresos = montoDelDetalle(detalle, "ingresos", linea.ingresos);
    const Decimal descuentos = montoDelDetalle(detalle, "descuentos", linea.descuentos);
    const Decimal aporteTrabajador = montoDelDetalle(detalle, "aporte_trabajador", linea.aporteTrabajador);
    const Decimal aporteEmpleador = montoDelDetalle(detalle, "aporte_empleador", linea.aporteEmpleador);
    const Decimal neto = montoDelDetalle(detalle, "neto_a_pagar", linea.netoAPagar);
    b.ingresos = ingresos;
    b.aporteEmpleador = aporteEmpleador;
    b.costoEmpresa = linea.costoEmpresa ? *linea.costoEmpresa : linea.ingresos + linea.aporteEmpleador;
    // A stored or summed cost of zero or less is replaced by the sum of the period detail's
    // amounts, which may be filled where the line's are not.
    if (!(b.costoEmpresa > cero))
        b.costoEmpresa = ingresos + aporteEmpleador;

    const Decimal adelanto = sumaDescuento(tecnico, QStringLiteral("ADELANTO"));
    const Decimal otrosDescuentos = sumaDescuento(tecnico, QStringLiteral("OTROS_DESCUENTOS"));
    QList<FilaBoleta> &f = b.filas;
    if (b.familia == kPlame) {
        f.append(fila(QStringLiteral("Sueldo básico"), sumaIngreso(tecnico, QStringLiteral("REMUNERACION_BASICA"))));
        // Pairs of label and concept code, in the order of the rows. Unlike the basic salary above
        // them, they appear only when their sum is positive.
        const std::pair<const char *, const char *> conceptos[] = {
            {"Asignación familiar (10% RMV)", "ASIGNACION_FAMILIAR"},
            {"Horas extra 25%", "HORAS_EXTRA_25"},
            {"Horas extra 35%", "HORAS_EXTRA_35"},
            {"Trabajo feriado/descanso", "TRABAJO_FERIADO"},
            {"Vacaciones", "VACACIONES"},
            {"Bono", "BONO"},
            {"Otros ingresos", "OTROS_INGRESOS"},
        };
        for (const auto &[etiqueta, codigo] : conceptos)
            siPositiva(f, fila(QString::fromUtf8(etiqueta), sumaIngreso(tecnico, QString::fromLatin1(codigo))));
        // Taken from the income amount and not added up from the rows above, so a concept missing
        // from the table still counts here.
        FilaBoleta bruta = fila(QStringLiteral("Remuneración bruta"), ingresos, true);
        bruta.divisorDespues = true;
        f.append(bruta);
        siPositiva(f, deduccion(QStringLiteral("Adelanto"), adelanto));
        siPositiva(f, deduccion(QStringLiteral("Otros descuentos"), otrosDescuentos));
        siPositiva(f, deduccion(QStringLiteral("ONP"), sumaAporte(tecnico, QStringLiteral("ONP"), false)));
        const Decimal afpAporte = sumaAporte(tecnico, QStringLiteral("AFP_APORTE"), false);
        const Decimal afpPrima = sumaAporte(tecnico, QStringLiteral("AFP_PRIMA"), false);
        const Decimal afpComision = sumaAporte(tecnico, QStringLiteral("AFP_COMISION"), false);
        if (afpAporte + afpPrima + afpComision > cero) {
            siPositiva(f, deduccion(QStringLiteral("AFP aporte obligatorio"), afpAporte));
            siPositiva(f, deduccion(QStringLiteral("AFP prima de seguro"), afpPrima));
            siPositiva(f, deduccion(QStringLiteral("AFP comisión"), afpComision));
        } else {
            siPositiva(f, deduccion(QStringLiteral("Aporte pensionario"), aporteTrabajador));
        }
        FilaBoleta total = deduccion(QStringLiteral("Total descuentos"), descuentos + aporteTrabajador, true);
        total.divisorDespues = true;
        f.append(total);
        // Whatever the net differs from income less deductions. Income 1600, discounts 50 and a
        // contribution of 130 leave 1420; a net of 1421 gives an adjustment of 1.
        const Decimal ajuste = neto - (ingresos - (descuentos + aporteTrabajador));
        // On the scale where 8000 units are the 80% used in the rh branch, 100 units are 0.01, so
        // smaller differences either way show no row.
        if (ajuste >= Decimal::fromUnits(100) || ajuste <= Decimal::fromUnits(-100)) {
            FilaBoleta r = fila(QStringLiteral("Ajuste / redondeo"), ajuste);
            r.conSigno = true;
            f.append(r);
        }
        FilaBoleta netoFila = fila(QStringLiteral("Neto a pagar"), neto, true);
        netoFila.divisorDespues = true;
        f.append(netoFila);
        const Decimal essalud = sumaAporte(tecnico, QStringLiteral("ESSALUD_EMPLEADOR"), true);
        // Placed after the net and not marked as a deduction, because it does not lower what the
        // worker gets. The percentage is only label text; no rate is applied here.
        f.append(fila(QStringLiteral("EsSalud empleador (9%, piso S/ 92.25)"), essalud > cero ? essalud : aporteEmpleador,
                      true));
        return b;
    }
    if (b.familia == kRh) {
        const Decimal honorario = sumaIngreso(tecnico, QStringLiteral("HONORARIO"));
        const Decimal fee = honorario > cero ? honorario : ingresos;
        const Decimal retencion4ta = sumaDescuento(tecnico, QStringLiteral("RETENCION_4TA"));
        // Without its own concept the withholding is what remains of the discounts: 164 less an
        // advance of 100 leaves 64. The floor at zero turns a negative remainder into the "No
        // aplica" row.
        const Decimal retencion =
            retencion4ta > cero ? retencion4ta : std::max(cero, descuentos - adelanto - otrosDescuentos);
        f.append(fila(QStringLiteral("Honorario bruto"), fee, true));
        // Shown for information and used in no later sum: a fee of 1000 gives 800.
        f.append(fila(QStringLiteral("Renta neta 4ta (80%)"), fee * Decimal::fromUnits(8000)));
        if (retencion > cero)
            f.append(deduccion(QStringLiteral("Retención 4ta (8% s/ renta neta)"), retencion));
        else
            f.append(noAplica(QStringLiteral("Retención 4ta")));
        siPositiva(f, deduccion(QStringLiteral("Adelanto"), adelanto));
        siPositiva(f, deduccion(QStringLiteral("Otros descuentos"), otrosDescuentos));
        // The discounts alone, since the withholding is taken to be part of them, as its fallback
        // above shows.
        FilaBoleta total = deduccion(QStringLiteral("Total descuentos"), descuentos, true);
        total.divisorDespues = true;
        f.append(total);
        f.append(fila(QStringLiteral("Neto a pagar"), neto, true));
        f.append(noAplica(QStringLiteral("Aporte empleador / EsSalud")));
        return b;
    }
    const Decimal servicio = sumaIngreso(tecnico, QStringLiteral("SERVICIO_LOCACION"));
    f.append(fila(QStringLiteral("Monto del servicio"), servicio > cero ? servicio : ingresos, true));
    siPositiva(f, deduccion(QStringLiteral("Adelanto"), adelanto));
    siPositiva(f, deduccion(QStringLiteral("Otros descuentos"), otrosDescuentos));
    if (descuentos > cero)
        f.append(deduccion(QStringLiteral("Total descuentos"), descuentos, true));
    // The total row may be absent here, so the divider is a row of its own and not a flag on the
    // row before it.
    FilaBoleta divisor;
    divisor.soloDivisor = true;
    f.append(divisor);
    f.append(fila(QStringLiteral("Neto a pagar"), neto, true));
    f.append(noAplica(QStringLiteral("AFP/ONP · EsSalud")));
    return b;
}

// Keeps ASCII letters and digits only, so "12.345-678" becomes "12345678" and accented letters
// drop out. A missing document leaves the part empty, as in "boleta_202503_.pdf"; the period goes
// in unchanged.
QString nombreArchivoBoleta(const QString &periodo, const std::optional<QString> &documento)
{
    QString limpio;
    for (const QChar c : documento.value_or(QString())) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            limpio.append(c);
    }
    return QStringLiteral("boleta_") + periodo + QLatin1Char('_') + limpio + QStringLiteral(".pdf");
}

} // namespace planilla_reglas
