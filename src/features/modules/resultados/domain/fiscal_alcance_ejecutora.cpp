#include "features/modules/resultados/domain/fiscal_alcance_ejecutora.h"

#include "core/api/json_readers.h"
#include "features/modules/resultados/domain/egresos_periodo_context.h"
#include "features/modules/resultados/domain/rentabilidad_eventuales_clasificacion.h"

#include <QHash>

#include <cmath>

namespace {

using WideAlcance = __int128;

constexpr double kEscalaFactor = 1e12;

// num / den rounded half away from zero; den > 0.
WideAlcance cocienteRedondeado(WideAlcance num, WideAlcance den)
{
    WideAlcance q = num / den;
    const WideAlcance r = num % den;
    if ((r < 0 ? -r : r) * 2 >= den)
        q += num < 0 ? -1 : 1;
    return q;
}

// monto × factor in units of `paso` ten-thousandths (1: ten-thousandths, 100: cents).
Decimal productoRedondeado(Decimal monto, double factor, std::int64_t paso)
{
    if (!std::isfinite(factor))
        return Decimal();
    const WideAlcance f = static_cast<WideAlcance>(std::llround(factor * kEscalaFactor));
    const WideAlcance den = static_cast<WideAlcance>(1000000000000LL) * paso;
    const WideAlcance pasos = cocienteRedondeado(static_cast<WideAlcance>(monto.units()) * f, den);
    return Decimal::fromUnits(static_cast<std::int64_t>(pasos * paso));
}

} // namespace

Decimal redondeoDinero(Decimal monto)
{
    return monto.roundedToCents();
}

Decimal redondeoDinero(Decimal monto, double factor)
{
    return productoRedondeado(monto, factor, 100);
}

Decimal productoPorFactor(Decimal monto, double factor)
{
    return productoRedondeado(monto, factor, 1);
}

Decimal proporcionDe(Decimal monto, Decimal parte, Decimal total)
{
    if (total.units() == 0)
        return Decimal();
    WideAlcance num = static_cast<WideAlcance>(monto.units()) * parte.units();
    WideAlcance den = total.units();
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return Decimal::fromUnits(static_cast<std::int64_t>(cocienteRedondeado(num, den)));
}

// ---- Executing-unit alignment ----

namespace {

const Decimal kUmbralAlcance = Decimal::fromUnits(50);            // 0.005
const Decimal kUmbralDetraccionAlcance = Decimal::fromUnits(100); // 0.01
const Decimal kUmbralReparto = Decimal::fromUnits(5);             // 0.0005

// monto × parte / total rounded once to cents; total > 0.
Decimal proporcionEnCentavos(Decimal monto, Decimal parte, Decimal total)
{
    const WideAlcance num = static_cast<WideAlcance>(monto.units()) * parte.units();
    const WideAlcance den = static_cast<WideAlcance>(total.units()) * 100;
    return Decimal::fromUnits(static_cast<std::int64_t>(cocienteRedondeado(num, den) * 100));
}

GastoPendiente lineaSintetica(qint64 id, Decimal monto, std::optional<QDate> fecha)
{
    GastoPendiente g;
    g.idGasto = id;
    g.fechaGasto = fecha;
    g.montoTotal = monto;
    g.pendiente = monto;
    g.moneda = QStringLiteral("PEN");
    g.tipoGasto = QStringLiteral("recurrente");
    g.economicoAmbito = QStringLiteral("operativo");
    g.estadoComprobante = QStringLiteral("pendiente");
    return g;
}

GastoPendiente lineaCostoOperativo(qint64 idServicio, std::optional<qint64> idEjecutora, Decimal costo,
                                   std::optional<QDate> fecha, const QString &especifica)
{
    GastoPendiente g = lineaSintetica(idGastoCostoOperativo(idServicio), costo, fecha);
    g.descripcion = QStringLiteral("Costo operativo del servicio");
    g.idServicio = idServicio;
    g.idEjecutora = idEjecutora;
    g.economicoGenerica = QStringLiteral("Costo operativo");
    g.economicoEspecifica = especifica;
    return g;
}

QString especificaServicio(qint64 idServicio, const std::optional<QString> &codigo = std::nullopt)
{
    const QString c = codigo.value_or(QString()).trimmed();
    return c.isEmpty() ? QStringLiteral("Servicio #%1").arg(idServicio) : c;
}

// A complete service's operating cost line; none when it is not complete or costs nothing.
std::optional<GastoPendiente> costoOperativoDeServicio(const Servicio &s, const std::optional<QDate> &fechaPeriodo)
{
    if (!servicioCompletoParaRentabilidad(s))
        return std::nullopt;
    Decimal costo = s.montoRecurrenteProgramado.value_or(Decimal());
    const Decimal detraccion = s.montoDetraccionEmpresaEfectivo();
    if (detraccion > kUmbralDetraccionAlcance)
        costo += detraccion;
    costo = redondeoDinero(costo);
    if (costo <= kUmbralAlcance)
        return std::nullopt;
    return lineaCostoOperativo(s.idServicio, s.idEjecutora, costo, fechaPeriodo ? fechaPeriodo : s.fechaServicio,
                               especificaServicio(s.idServicio, s.codigo));
}

std::optional<qint64> enteroDeTexto(const QJsonValue &v)
{
    bool ok = false;
    const qint64 n = json::text(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString etiquetaORespaldo(const QJsonValue &v, const QString &respaldo)
{
    const QString t = json::text(v).trimmed();
    return t.isEmpty() ? respaldo : t;
}

GastoPendiente gastoDesdeEventualMap(const QJsonObject &row, std::optional<QDate> fecha, qint64 id, Decimal monto)
{
    GastoPendiente g = lineaSintetica(id, monto, fecha);
    const QString tipo = tipoGastoEgresoRentabilidad(row);
    g.tipoGasto = tipo.isEmpty() ? QStringLiteral("eventual") : tipo;
    const QString ambito = ambitoEgresoRentabilidad(row);
    g.economicoAmbito = ambito.isEmpty() ? QStringLiteral("operativo") : ambito;
    g.idServicio = enteroDeTexto(row.value(QLatin1String("id_servicio")));
    g.idEjecutora = enteroDeTexto(row.value(QLatin1String("id_ejecutora")));
    const QJsonValue descripcion = row.value(QLatin1String("descripcion"));
    if (!descripcion.isUndefined() && !descripcion.isNull())
        g.descripcion = json::text(descripcion).trimmed();
    g.economicoGenerica = etiquetaORespaldo(row.value(QLatin1String("economico_generica")), QStringLiteral("Sin genérica"));
    g.economicoEspecifica =
        etiquetaORespaldo(row.value(QLatin1String("economico_especifica")), QStringLiteral("Sin específica"));
    return g;
}

double centavos(Decimal d)
{
    return redondeoDinero(d).toDouble();
}

} // namespace

qint64 idGastoCostoOperativo(qint64 idServicio)
{
    return -(idServicio + 930000);
}

std::optional<QDate> fechaDesdePeriodo(const QString &periodo)
{
    if (periodo.size() != 6)
        return std::nullopt;
    bool okAnio = false;
    bool okMes = false;
    const int anio = periodo.left(4).toInt(&okAnio);
    const int mes = periodo.right(2).toInt(&okMes);
    const QDate fecha(anio, mes, 1);
    if (!okAnio || !okMes || !fecha.isValid())
        return std::nullopt;
    return fecha;
}

QMap<qint64, Decimal> repartirMontoPorFleteServicios(const QList<Servicio> &servicios, Decimal monto)
{
    QMap<qint64, Decimal> out;
    if (servicios.isEmpty() || monto.abs() <= kUmbralReparto)
        return out;
    Decimal pesoTotal;
    for (const Servicio &s : servicios)
        pesoTotal += s.totalFactura.value_or(Decimal());
    if (pesoTotal <= kUmbralAlcance)
        return out;
    Decimal repartido;
    for (qsizetype i = 0; i + 1 < servicios.size(); ++i) {
        const Decimal parte = proporcionEnCentavos(monto, servicios[i].totalFactura.value_or(Decimal()), pesoTotal);
        repartido += parte;
        out.insert(servicios[i].idServicio, parte);
    }
    out.insert(servicios.last().idServicio, redondeoDinero(monto - repartido));
    return out;
}

FiscalAlcanceEjecutora alinearEgresosConAnalitico(const ResumenEjecutorasResponse &resumen,
                                                  const QList<CompensacionPeriodoItem> &compensaciones,
                                                  const QList<GastoPendiente> &gastos, const QSet<qint64> &ejecutoras,
                                                  const QSet<qint64> &servicios, const QString &periodo,
                                                  const AlineacionAnaliticoOpciones &opciones)
{
    FiscalAlcanceEjecutora f;
    const std::optional<QDate> fecha = fechaDesdePeriodo(periodo);

    Decimal administracion;
    for (const EjecutoraResumenAnalitico &e : resumen.ejecutoras)
        administracion += e.administrativoProrrateado;
    administracion = redondeoDinero(administracion);

    if (!opciones.serviciosDelMes.isEmpty()) {
        for (const Servicio &s : opciones.serviciosDelMes) {
            if (!servicios.contains(s.idServicio))
                continue;
            if (auto linea = costoOperativoDeServicio(s, fecha))
                f.gastos.append(*linea);
        }
    } else {
        for (const EjecutoraResumenAnalitico &e : resumen.ejecutoras) {
            for (const ServicioResumenEjecutora &s : e.servicios) {
                const Decimal costo = redondeoDinero(s.costoOperativo);
                if (costo > kUmbralAlcance)
                    f.gastos.append(
                        lineaCostoOperativo(s.idServicio, e.idEjecutora, costo, fecha, especificaServicio(s.idServicio)));
            }
        }
    }

    for (const GastoPendiente &g : gastos) {
        bool enAlcance = false;
        if (g.idEjecutora)
            enAlcance = ejecutoras.contains(*g.idEjecutora);
        else if (!GenericaEgresoTotales::esAmbitoAdministrativo(g) && g.idServicio)
            enAlcance = servicios.contains(*g.idServicio);
        if (enAlcance && (GenericaEgresoTotales::esAmbitoAdministrativo(g) || GenericaEgresoTotales::esGastoEventual(g)))
            f.gastos.append(g);
    }

    if (administracion > kUmbralAlcance) {
        GastoPendiente g = lineaSintetica(kIdGastoAdministracionProrrateada, administracion, fecha);
        g.descripcion = QStringLiteral("Administración prorrateada (participación en flete)");
        g.economicoGenerica = QStringLiteral("Administración prorrateada");
        g.economicoEspecifica = QStringLiteral("Participación en flete");
        g.economicoAmbito = QStringLiteral("administrativo");
        f.gastos.append(g);
    }

    ResumenIgvEjecutora igv;
    Decimal base;
    Decimal adelanto;
    double tasa = 0;
    for (const EjecutoraResumenAnalitico &e : resumen.ejecutoras) {
        igv.ventasGravadas += e.resumenIgv.ventasGravadas;
        igv.igvDebito += e.resumenIgv.igvDebito;
        igv.comprasGravadas += e.resumenIgv.comprasGravadas;
        igv.igvCredito += e.resumenIgv.igvCredito;
        igv.detracciones += e.resumenIgv.detracciones;
        igv.igvPorPagar += e.resumenIgv.igvPorPagar;
        base += e.resumenRenta.baseImponible;
        adelanto += e.resumenRenta.pagoCuenta;
        if (e.resumenRenta.tasaAplicada > 0)
            tasa = e.resumenRenta.tasaAplicada;
    }

    const QHash<qint64, ServicioResumenEjecutora> porServicio = resumen.administrativoPorServicio();
    Decimal igvServicios;
    Decimal rentaServicios;
    for (const ServicioResumenEjecutora &s : porServicio) {
        igvServicios += s.igvPorPagar;
        rentaServicios += s.rentaPagoCuenta;
    }
    Decimal igvPorPagar = igv.igvPorPagar;
    if (igvServicios.abs() > kUmbralAlcance)
        igvPorPagar = igvServicios;
    if (rentaServicios > kUmbralAlcance) {
        adelanto = rentaServicios;
        if (base <= kUmbralAlcance)
            base = rentaServicios;
    }
    f.igvPorPagar = redondeoDinero(igvPorPagar);
    f.rentaMes = redondeoDinero(adelanto);
    if (!(tasa > 0))
        tasa = opciones.tasaRenta;

    f.resumenFv621 = QJsonObject{
        {QStringLiteral("resumen_igv"),
         QJsonObject{{QStringLiteral("ventas_gravadas"), centavos(igv.ventasGravadas)},
                     {QStringLiteral("igv_debito"), centavos(igv.igvDebito)},
                     {QStringLiteral("compras_gravadas"), centavos(igv.comprasGravadas)},
                     {QStringLiteral("igv_credito"), centavos(igv.igvCredito)},
                     {QStringLiteral("detracciones"), centavos(igv.detracciones)},
                     {QStringLiteral("igv_por_pagar"), f.igvPorPagar.toDouble()},
                     {QStringLiteral("igv_neto_operativo"), f.igvPorPagar.toDouble()}}},
        {QStringLiteral("resumen_renta"),
         QJsonObject{{QStringLiteral("base_imponible"), centavos(base)},
                     {QStringLiteral("tasa_aplicada"), tasa},
                     {QStringLiteral("pago_cuenta"), f.rentaMes.toDouble()}}}};

    const QJsonValue regimen = opciones.regimen ? QJsonValue(*opciones.regimen) : QJsonValue(QJsonValue::Null);
    const double coeficiente = opciones.coeficienteRenta.value_or(tasa);
    f.rentaEjercicio = QJsonObject{{QStringLiteral("regimen_tributario"), regimen},
                                   {QStringLiteral("tasa_coeficiente"), coeficiente},
                                   {QStringLiteral("empresa"),
                                    QJsonObject{{QStringLiteral("regimen_tributario"), regimen},
                                                {QStringLiteral("coeficiente_renta"), coeficiente},
                                                {QStringLiteral("tasa_renta"), tasa}}}};

    QList<CompensacionPeriodoItem> aportes;
    for (const CompensacionPeriodoItem &c : compensaciones) {
        if (!c.idServicio || !servicios.contains(*c.idServicio))
            continue;
        f.compensaciones.append(c);
        if (esConceptoCargaEmpleador(c.conceptoCompensacion))
            aportes.append(c);
    }
    f.gruposLabor = buildLaborGrupos(aportes, {}, {}, {}, false, mesYyyyMmDesdePeriodoYyyymm(periodo), {});
    f.laborDesglose = buildLaborRentabilidadDesglose(aportes, f.gruposLabor, {});
    f.cargasLaborales = f.laborDesglose ? redondeoDinero(f.laborDesglose->total()) : Decimal();
    f.gruposImpuestos = buildImpuestosGrupos(f.resumenFv621, periodo);
    return f;
}

FiscalAlcanceEjecutora alinearEgresosConSnapshot(const QString &periodo, const QList<Servicio> &servicios,
                                                 const RentabilidadPeriodoSnapshot &snapshot)
{
    FiscalAlcanceEjecutora f;
    const std::optional<QDate> fecha = fechaDesdePeriodo(periodo);
    for (const Servicio &s : servicios) {
        if (auto linea = costoOperativoDeServicio(s, fecha))
            f.gastos.append(*linea);
    }

    QList<GastoPendiente> eventuales;
    QList<GastoPendiente> administrativos;
    qint64 siguienteId = kIdGastoPrimeraFilaSnapshot;
    for (const QJsonObject &row : snapshot.egresosEventuales) {
        const Decimal monto = redondeoDinero(montoSoloNumero(row.value(QLatin1String("monto"))));
        if (monto <= kUmbralAlcance)
            continue;
        const GastoPendiente g = gastoDesdeEventualMap(row, fecha, siguienteId--, monto);
        if (debeExcluirDeEgresosEventualesRentabilidad(row))
            continue;
        (ambitoEgresoRentabilidad(row) == QLatin1String("administrativo") ? administrativos : eventuales).append(g);
    }
    f.gastos += eventuales;
    f.gastos += administrativos;

    f.igvPorPagar = redondeoDinero(snapshot.igvPorPagar);
    f.rentaMes = redondeoDinero(snapshot.rentaMes);
    f.cargasLaborales = redondeoDinero(snapshot.cargasLaborales);
    f.resumenFv621 = snapshot.resumenFv621;
    f.rentaEjercicio = snapshot.rentaEjercicio;
    f.gruposLabor = snapshot.gruposLabor;
    f.gruposImpuestos =
        snapshot.gruposImpuestos.isEmpty() ? buildImpuestosGrupos(snapshot.resumenFv621, periodo) : snapshot.gruposImpuestos;
    if (snapshot.laborDesglose) {
        f.laborDesglose = snapshot.laborDesglose;
    } else if (f.cargasLaborales > kUmbralAlcance) {
        LaborRentabilidadDesglose d;
        d.otrasCargas = f.cargasLaborales;
        f.laborDesglose = d;
    }
    return f;
}
