// The preview a billing template gives, built from the edited template,
// the client and an example trip.
#include "features/modules/facturacion/base/models/comprobante_emision_preview.h"

#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/base/domain/comprobante_emision_secciones.h"
#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"
#include "features/modules/facturacion/base/domain/facturacion_detraccion_catalogo.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"
#include "features/modules/facturacion/plantillas/models/modelo_plantilla_engine.h"
#include "features/modules/servicios/domain/servicios_unidad_peso.h"

#include <QDate>
#include <QStringList>

namespace {

// Used by fechaBasePlantilla when the trip gives no readable issue date, so the example's due
// dates stay the same whatever day the screen is opened.
const QDate kFechaBaseEjemplo(2026, 6, 17);

QString siNoPlantilla(bool condicion)
{
    return condicion ? QStringLiteral("Sí") : QStringLiteral("No");
}

// An amount divided by a quantity above 0, to ten-thousandths.
Decimal porCantidadPlantilla(Decimal monto, double cantidad)
{
    // A quantity of exactly 1 returns the amount untouched, without a trip through double.
    if (cantidad == 1.0)
        return monto;
    // The example total of 12345 over 45.558 gives 270.9733.
    return Decimal::fromDouble(monto.toDouble() / cantidad);
}

// percentage × total / 100 to ten-thousandths, half away from zero.
Decimal porcentajeDePlantilla(Decimal porcentaje, Decimal total)
{
    // The product still carries the factor 100 of the percentage. 4 % of 12345 is 493800000 units
    // here and 4938000 units, or 493.80, after the division below.
    const std::int64_t producto = (porcentaje * total).units();
    // Integer division cuts toward zero, so the half must carry the product's sign: -150 becomes
    // (-150 - 50) / 100 = -2, where adding 50 would give -1.
    const std::int64_t mitad = producto >= 0 ? 50 : -50;
    return Decimal::fromUnits((producto + mitad) / 100);
}

// Whole soles, a first decimal of 5 or more going up.
Decimal solesEnterosPlantilla(Decimal porcentaje, Decimal total)
{
    // The caller passes a percentage and a total that are both above 0; the rounding below only
    // ever goes up and relies on that.
    const std::int64_t producto = (porcentaje * total).units();
    const std::int64_t centavosPorSol = Decimal::kUnitsPerOne * 100;
    std::int64_t soles = producto / centavosPorSol;
    // Only the first decimal decides. 4 % of 12345 is 493.8: the whole part is 493, the digit is
    // 8, so the result is 494. With 493.49 the digit is 4 and 493 stays.
    const std::int64_t primerDecimal = (producto / (centavosPorSol / 10)) % 10;
    if (primerDecimal >= 5)
        ++soles;
    return Decimal::fromInteger(soles);
}

// Lines are split before they are tidied, because simplified() would turn the line breaks into
// spaces. " flete  lima ", a blank line and "gr 1" come out as "FLETE LIMA" and "GR 1" on two
// lines.
QString descripcionLimpiaPlantilla(const QString &texto)
{
    QStringList lineas;
    for (const QString &linea : texto.split(QLatin1Char('\n'))) {
        const QString limpia = linea.simplified();
        if (!limpia.isEmpty())
            lineas << limpia;
    }
    return lineas.join(QLatin1Char('\n')).toUpper();
}

// Counts calendar days from the base: 14 days after 17-06-2026 is 01-07-2026.
QString fechaCuotaPlantilla(const QDate &base, int dias)
{
    return base.addDays(dias).toString(QStringLiteral("dd-MM-yyyy"));
}

// Walks the rules in order while pagado holds what earlier ones took. With a total of 12345, a
// "monto" of 2000, a "porcentaje" of 50 and a last rule give 2000, 6172.50 and 4172.50: the
// percentage is of the whole total, not of what is left.
QList<ComprobanteCuotaPreview> cuotasPlantilla(const QList<ModeloCuotaPagoRegla> &reglas, Decimal total,
                                               const QDate &base, bool esEjemplo)
{
    QList<ComprobanteCuotaPreview> out;
    const qsizetype n = reglas.size();
    Decimal pagado;
    for (qsizetype i = 0; i < n; ++i) {
        const ModeloCuotaPagoRegla &r = reglas.at(i);
        const bool ultima = i == n - 1;
        Decimal monto;
        // The last rule takes the remainder whatever its mode says, so rounding in earlier
        // percentages is absorbed there.
        if (ultima)
            monto = total - pagado;
        else if (r.modo == QLatin1String("monto"))
            monto = r.valor.value_or(Decimal());
        else if (r.modo == QLatin1String("porcentaje"))
            monto = porcentajeDePlantilla(r.valor.value_or(Decimal()), total);
        else
            monto = total - pagado;
        // When earlier instalments already exceed the total, the remainder would be negative:
        // 13000 fixed against 12345 leaves -655, shown as 0.
        if (monto < Decimal())
            monto = Decimal();

        ComprobanteCuotaPreview c;
        c.monto = monto;
        c.fecha = fechaCuotaPlantilla(base, r.dias);
        c.dias = r.dias;
        // The order of these tests matters: a single rule at day 0 is "Cuota única", not
        // "Adelanto", and a last rule is "Saldo" only when neither earlier case applies.
        if (n == 1)
            c.etiqueta = QStringLiteral("Cuota única");
        else if (i == 0 && r.dias == 0)
            c.etiqueta = QStringLiteral("Adelanto");
        else if (ultima)
            c.etiqueta = QStringLiteral("Saldo");
        else
            c.etiqueta = QStringLiteral("Cuota %1").arg(i + 1);
        // The texts are added beside the computed amount and date, which stay filled. A middle
        // instalment gets only the date text.
        if (esEjemplo) {
            if (n == 1)
                c.montoTexto = QStringLiteral("Total al emitir");
            else if (ultima)
                c.montoTexto = QStringLiteral("Saldo restante");
            c.fechaTexto = ModeloFacturacionDraft::etiquetaFechaPagoModelo(r.dias);
        }
        // Added after the floor at 0, so a negative rule amount cannot enlarge the later balance.
        pagado += monto;
        out << c;
    }
    return out;
}

// Keeps the first ten characters, so a full ISO timestamp is read by its date part. A missing
// trip, an empty text or an impossible date all end in the fixed example date.
QDate fechaBasePlantilla(const std::optional<PlantillaContextoEjemplo> &x)
{
    const QString texto = x ? x->fechaEmision.value_or(QString()).trimmed().left(10) : QString();
    const QDate fecha = QDate::fromString(texto, Qt::ISODate);
    return fecha.isValid() ? fecha : kFechaBaseEjemplo;
}

} // namespace

// The draft is const, so nothing is normalised here: each part below checks the switches it
// depends on instead of counting on leftovers having been cleared.
ComprobanteEmisionPreviewData ComprobanteEmisionPreviewData::fromDraft(
    const ModeloFacturacionDraft &draft, const Cliente &cliente, const QString &cuentaDetraccion,
    const QMap<QString, QString> &cuentasCobro, const std::optional<PlantillaContextoEjemplo> &contexto)
{
    ComprobanteEmisionPreviewData d;

    // 1. example values
    const QMap<QString, QString> ctx =
        ModeloPlantillaEngine::contextoParaUi(contexto ? std::optional(contexto->contexto) : std::nullopt);
    // Trip data and a real total are judged apart: hasData governs texts such as guides and route,
    // realTotal governs amounts and quantity. The preview is marked as an example only when both
    // are missing.
    const bool hasData = contexto && contexto->tieneDatos();
    const ServicioImportesEjemplo &imp = contexto ? contexto->importes : ServicioImportesEjemplo::vacio();
    const bool realTotal = imp.totalFactura > Decimal();
    const bool esEjemplo = !hasData && !realTotal;

    // 2.-3. item type, unit and quantity
    const QString tipo = FacturacionDetalleCatalogo::normalizarTipoItem(draft.tipoItem());
    // The type is normalised first because the units are normalised against it.
    QString unidad = FacturacionDetalleCatalogo::normalizarUnidad(draft.unidadMedida(), tipo);
    double cantidad = 1;
    if (realTotal && imp.pesoTicket && *imp.pesoTicket > 0) {
        // The ticket's unit as the trip converts it: anything but kilograms is tonnes.
        const bool enToneladas = !servicios_unidad_peso::esKilos(imp.unidadTicket);
        // The quantity is kept in tonnes, so a ticket of 28450 kg counts as 28.45.
        cantidad = enToneladas ? *imp.pesoTicket : *imp.pesoTicket / 1000;
        if (enToneladas && (tipo == QLatin1String("bien") || unidad == QLatin1String("TNE")))
            unidad = QStringLiteral("TNE");
    } else if (tipo == QLatin1String("bien") && !realTotal) {
        // Goods get a sample weight while no real total exists; services keep a quantity of 1. The
        // quantity is thus above 0 on each path, as the divisions below need.
        cantidad = 45.558;
    }

    // 4. amounts
    const Decimal total = realTotal ? imp.totalFactura : Decimal::fromInteger(12345);
    // fromUnits counts ten-thousandths, so the example base is 10461.86.
    const Decimal base = realTotal ? imp.baseImponible : Decimal::fromUnits(104618600);
    d.valorUnitario = porCantidadPlantilla(base, cantidad);
    d.precioUnitario = porCantidadPlantilla(total, cantidad);
    d.total = total;

    // 5.-6. description and item code
    QString descripcion;
    // An enabled glosa wins even when it renders to nothing. Without it, the guide number is named
    // only if it comes from trip data, never from the example values.
    if (draft.glosaHabilitada())
        descripcion = ModeloPlantillaEngine::render(draft.plantillaDescripcion(), ctx);
    else if (hasData && !ctx.value(QStringLiteral("guia_remitente")).isEmpty())
        descripcion = QStringLiteral("SERVICIO DE TRANSPORTE — GR ") + ctx.value(QStringLiteral("guia_remitente"));
    else
        descripcion = QStringLiteral("SERVICIO DE TRANSPORTE");
    d.descripcion = descripcionLimpiaPlantilla(descripcion);
    const QString codigoItem = draft.detalleItemLiteral().trimmed();
    if (!codigoItem.isEmpty())
        d.codigoItem = codigoItem;

    // 7. observations
    if (draft.incluirObservaciones()) {
        // The fixed observation comes first, then the accounts, then the advance; blank texts add
        // no entry.
        const QString defecto = draft.observacionDefecto().trimmed();
        if (!defecto.isEmpty())
            d.observaciones << defecto;
        if (draft.incluyeCuentasCobroEnObs()) {
            const QString cuentas =
                ModeloPlantillaEngine::render(draft.plantillaCuentasCobro(),
                                              cuentasCobro.isEmpty() ? ModeloPlantillaEngine::cuentasEjemplo() : cuentasCobro)
                    .trimmed();
            if (!cuentas.isEmpty())
                d.observaciones << cuentas;
        }
        // The advance line appears only while the accounts text is left out of the observations.
        if (draft.adelantoObservacionesHabilitado() && draft.adelantoMonto() > Decimal()
            && !draft.incluyeCuentasCobroEnObs())
            d.observaciones << QStringLiteral("(ADELANTO DE S/. ") + draft.adelantoMonto().toString(2)
                                   + QLatin1Char(')');
    }

    // 8. advance and balance
    const bool credito = draft.formaPagoTipo() == QLatin1String("Credito");
    // A cash draft can still hold an amount until sincronizarComponentes clears it, so the payment
    // type is tested too.
    const Decimal adelanto = credito && draft.adelantoMonto() > Decimal() ? draft.adelantoMonto() : Decimal();
    d.adelanto = adelanto;
    d.saldoPorPagar = total - adelanto;

    // 9. detraction amount
    const bool sujeta = draft.sujetaDetraccion();
    if (sujeta) {
        // The trip's own detraction amount comes first; otherwise it is worked out from the
        // percentage, 4 % of the example total giving 494.
        if (realTotal && imp.detraccion > Decimal())
            d.detraccionMonto = imp.detraccion;
        else if (total > Decimal() && draft.porcentaje_detraccion > Decimal())
            d.detraccionMonto = solesEnterosPlantilla(draft.porcentaje_detraccion, total);
    }

    // 10.-11. instalments and the advance and balance dates
    const QDate fechaBase = fechaBasePlantilla(contexto);
    // The same base date serves the instalments and the two fixed dates below, which do not depend
    // on the rules: 7 and 14 days on.
    d.cuotas = cuotasPlantilla(draft.cuotasPago(), total, fechaBase, esEjemplo);
    d.fechaAdelanto = fechaCuotaPlantilla(fechaBase, 7);
    d.fechaSaldo = fechaCuotaPlantilla(fechaBase, 14);

    // 12. route
    const bool needsRoute = FacturacionDetraccionCatalogo::requiereUbigeosRuta(draft.codigoDetraccion());
    if (needsRoute && sujeta) {
        // Trip data decides the route ahead of the draft's own choice between guide and custom
        // places.
        if (hasData) {
            d.origen = ctx.value(QStringLiteral("origen"));
            d.destino = ctx.value(QStringLiteral("destino"));
        } else if (draft.detraccionUbigeoDesdeGuia()) {
            d.origenTexto = QStringLiteral("De la guía remitente");
            d.destinoTexto = QStringLiteral("De la guía remitente");
        } else {
            d.origenTexto = ModeloFacturacionDraft::ubigeoPersonalizadoPreview(
                draft.detraccion_ubigeo_origen_codigo, draft.detraccion_ubigeo_origen_etiqueta,
                draft.detraccion_lugar_origen);
            d.destinoTexto = ModeloFacturacionDraft::ubigeoPersonalizadoPreview(
                draft.detraccion_ubigeo_destino_codigo, draft.detraccion_ubigeo_destino_etiqueta,
                draft.detraccion_lugar_destino);
            // The custom places fill both the text and the plain field, the latter empty when
            // nothing was entered.
            d.origen = d.origenTexto.value_or(QString());
            d.destino = d.destinoTexto.value_or(QString());
        }
    }
    d.mostrarRuta = needsRoute && sujeta;

    // 13. detraction account
    if (sujeta) {
        // A blank account leaves detraccionCuenta unset and shows a text in its place.
        const QString cuenta = cuentaDetraccion.trimmed();
        if (cuenta.isEmpty())
            d.cuentaTexto = QStringLiteral("Sin configurar");
        else
            d.detraccionCuenta = cuenta;
        if (esEjemplo)
            d.montoDetraccionTexto = QStringLiteral("Calculado al emitir");
    }

    // 14. related guides
    const bool conGr = draft.incluirDocumentosRelacionados() && draft.incluirGuiaRemitente();
    const bool conGt = draft.incluirDocumentosRelacionados() && draft.incluirGuiaTransportista();
    if (conGr && hasData)
        d.guiaRemitente = ctx.value(QStringLiteral("guia_remitente")).trimmed();
    if (conGt && hasData)
        d.guiaTransportista = ctx.value(QStringLiteral("guia_transportista")).trimmed();
    d.incluirGuiaRemitente = conGr;
    d.incluirGuiaTransportista = conGt;

    // 15. the rest
    d.tipoComprobante = ModeloFacturacionDraft::inferirTipoComprobante(cliente.rucCliente);
    d.ruc = cliente.rucCliente;
    d.razonSocial = cliente.displayName();
    d.conDetraccion = siNoPlantilla(sujeta);
    d.direccionEntrega = siNoPlantilla(draft.mostrarFlagDireccionEntrega());
    d.conObservaciones = siNoPlantilla(draft.incluirObservaciones());
    d.conCredito = siNoPlantilla(credito);
    d.conDocumentos = siNoPlantilla(draft.incluirDocumentosRelacionados());
    d.tipoItem = FacturacionDetalleCatalogo::etiquetaTipoItem(tipo);
    d.cantidad = cantidad;
    d.unidad = unidad;
    d.detraccionAplica = sujeta;
    if (sujeta)
        d.detraccionCodigo = draft.codigoDetraccion();
    d.tipoOperacion = comprobante_secciones::operacionOpcion(draft.tipoOperacionEfectivo()).second;
    d.detraccionPorcentaje = draft.porcentajeDetraccion();
    d.formaPago = draft.formaPagoTipo();
    d.esEjemplo = esEjemplo;
    if (contexto)
        d.etiquetaFuente = contexto->etiquetaFuente();
    // The address is filled only when the delivery switch is on and the client has a non-blank
    // one.
    const QString direccion = cliente.direccion.value_or(QString()).trimmed();
    if (draft.mostrarFlagDireccionEntrega() && !direccion.isEmpty())
        d.direccionCliente = direccion;
    return d;
}
