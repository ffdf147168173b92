/*
 * Keeps the option lists and the typed texts of the advanced voucher options, checks them and
 * turns them into extra JSON keys for the voucher body. Amounts stay as text until they are
 * needed; validar, montoPercepcion and extrasPayload read them through the same parse, so they
 * agree on what counts as an amount. extrasPayload writes zero for a main amount it cannot read
 * instead of failing, so validar has to come back empty before its result is worth sending.
 * Perception and detraction exclude each other: validar refuses the pair, while tipoOperacion and
 * extrasPayload let detraction win.
 */
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_avanzado_controller.h"

namespace {

FacturacionEmisionAvanzadoOpcion opcion(const char *codigo, const char *etiqueta)
{
    // The labels hold accents and a long dash as UTF-8 bytes; a Latin-1 conversion would split
    // those into wrong characters.
    return {QString::fromUtf8(codigo), QString::fromUtf8(etiqueta)};
}

bool positivo(const std::optional<Decimal> &v)
{
    // A missing value fails just as zero or a negative one does, so validar gives one message for
    // blank, unreadable and non-positive text.
    return v && *v > Decimal();
}

Decimal oCero(const std::optional<Decimal> &v)
{
    return v.value_or(Decimal());
}

} // namespace

const QList<FacturacionEmisionAvanzadoOpcion> &EmitirComprobanteAvanzadoController::tiposOperacion()
{
    // Built on the first call and kept until the program ends, so a caller may hold on to the
    // returned reference. The other lists here work the same way.
    static const QList<FacturacionEmisionAvanzadoOpcion> list{
        opcion("0101", "Venta interna"),         opcion("0200", "Exportación de bienes"),
        opcion("0201", "Exportación de servicios"), opcion("0202", "Exportación de servicios – hospedaje a no domiciliados"),
        opcion("0203", "Exportación de servicios – transporte de navieras"),      opcion("0205", "Exportación de servicios – paquete turístico"),
        opcion("0401", "Ventas no domiciliados"),
    };
    return list;
}

const QList<FacturacionEmisionAvanzadoOpcion> &EmitirComprobanteAvanzadoController::regimenesPercepcion()
{
    static const QList<FacturacionEmisionAvanzadoOpcion> list{
        opcion("01", "Venta interna (2 %)"),
        opcion("02", "Combustible (1 %)"),
        opcion("03", "Agente tasa especial (0,5 %)"),
    };
    return list;
}

const QList<FacturacionEmisionAvanzadoOpcion> &EmitirComprobanteAvanzadoController::tiposDocAnticipo()
{
    static const QList<FacturacionEmisionAvanzadoOpcion> list{
        opcion("02", "Factura / doc. anticipo"), opcion("03", "Boleta"), opcion("12", "Ticket")};
    return list;
}

const QList<FacturacionEmisionAvanzadoOpcion> &EmitirComprobanteAvanzadoController::tiposDescuento()
{
    static const QList<FacturacionEmisionAvanzadoOpcion> list{
        opcion("02", "Descuento global afecta base IGV"), opcion("03", "Descuento global no afecta IGV")};
    return list;
}

const QList<FacturacionEmisionAvanzadoOpcion> &EmitirComprobanteAvanzadoController::codigosLeyenda()
{
    static const QList<FacturacionEmisionAvanzadoOpcion> list{
        opcion("1000", "Monto en letras"), opcion("2000", "Comprobante de percepción"),
        opcion("2001", "Bienes transferidos en la Amazonía para ser consumidos en la misma"),
        opcion("2002", "Servicios prestados en la Amazonía para ser consumidos en la misma")};
    return list;
}

const QStringList &EmitirComprobanteAvanzadoController::metodosPago()
{
    static const QStringList list{QStringLiteral("Efectivo"), QStringLiteral("Transferencia"),
                                  QStringLiteral("Tarjeta"),  QStringLiteral("Yape/Plin"),
                                  QStringLiteral("Cheque"),   QStringLiteral("Otro")};
    return list;
}

QString EmitirComprobanteAvanzadoController::porcentajeDefaultTexto(const QString &regimen)
{
    // A regime other than "03" and "02", the empty one included, ends at "2". The texts use a
    // decimal point, unlike the labels' comma, and must stay readable by parseMonto, because
    // porcentajePercepcion dereferences that result unchecked.
    if (regimen == QLatin1String("03"))
        return QStringLiteral("0.5");
    if (regimen == QLatin1String("02"))
        return QStringLiteral("1");
    return QStringLiteral("2");
}

std::optional<Decimal> EmitirComprobanteAvanzadoController::parse(const QString &texto)
{
    const QString t = texto.trimmed();
    // Blank, unreadable and oversized text all come back as no value, so callers cannot tell them
    // apart.
    if (t.isEmpty())
        return std::nullopt;
    const std::optional<Decimal> v = parseMonto(t);
    // Beyond this no voucher amount is meant, and products would leave Decimal's range.
    if (v && v->abs() > kMaximoImporte)
        return std::nullopt;
    return v;
}

void EmitirComprobanteAvanzadoController::setConPercepcion(bool on)
{
    conPercepcion = on;
    // Switching off leaves the percentage text as it is; switching on again overwrites it, so a
    // typed "1.5" under regime "01" becomes "2".
    if (on)
        pctPercepcion = porcentajeDefaultTexto(regimenPercepcion);
}

void EmitirComprobanteAvanzadoController::setRegimenPercepcion(const QString &regimen)
{
    // An empty selection keeps both the current regime and its percentage, so the two cannot drift
    // apart.
    if (regimen.isEmpty())
        return;
    regimenPercepcion = regimen;
    // Runs even when the same regime is chosen again or perception is off, so a typed percentage
    // is lost in those cases too.
    pctPercepcion = porcentajeDefaultTexto(regimen);
}

void EmitirComprobanteAvanzadoController::setConFechaVencimiento(bool on, QDate fechaEmision)
{
    conFechaVencimiento = on;
    // A date picked earlier survives switching off and on, and it does not follow a later change
    // of the issue date.
    if (on && !fechaVencimiento)
        fechaVencimiento = fechaEmision;
}

// Returns the first problem found, in the order of the checks, or nothing when all pass. Texts of
// options that are switched off are not looked at, so leftovers in a closed section do not block
// the voucher.
std::optional<QString> EmitirComprobanteAvanzadoController::validar(bool aplicaDetraccion, Decimal total) const
{
    if (conPercepcion && aplicaDetraccion)
        return QStringLiteral("No podés combinar percepción con detracción en el mismo comprobante.");
    if (conPercepcion) {
        if (!positivo(parse(basePercepcion)))
            return QStringLiteral("Indicá la base imponible de la percepción.");
        const std::optional<Decimal> pct = parse(pctPercepcion);
        // Exactly 100 passes and 0 does not. A blank percentage is refused here, although
        // porcentajePercepcion would replace it with the regime's default.
        if (!positivo(pct) || *pct > Decimal::fromInteger(100))
            return QStringLiteral("Indicá un porcentaje de percepción válido.");
    }
    if (conAnticipo) {
        if (serieAnticipo.trimmed().isEmpty() || correlativoAnticipo.trimmed().isEmpty())
            return QStringLiteral("Completá serie y correlativo del documento de anticipo.");
        const std::optional<Decimal> monto = parse(montoAnticipo);
        if (!positivo(monto))
            return QStringLiteral("Indicá el monto del anticipo.");
        // The advance may exceed the total by the margin added here, and one equal to total plus
        // margin still passes.
        if (*monto > total + Decimal::fromUnits(10))
            return QStringLiteral("El anticipo no puede superar el total del comprobante.");
    }
    if (conDescuentoGlobal && !positivo(parse(montoDescuento)))
        return QStringLiteral("Indicá el monto del descuento global.");
    if (conLeyenda && textoLeyenda.trimmed().isEmpty())
        return QStringLiteral("Escribí el texto de la leyenda o desactivá esa opción.");
    if (conPagoAlEmitir && !positivo(parse(montoPago)))
        return QStringLiteral("Indicá el monto del pago al emitir.");
    const QString local = codLocal.trimmed();
    // Blank means no local code and is accepted. The length is counted after trimming, so " 0001 "
    // passes and "001" is refused; extrasPayload trims the same way.
    if (!local.isEmpty() && local.size() != 4)
        return QStringLiteral("cod_local debe tener 4 caracteres.");
    return std::nullopt;
}

QString EmitirComprobanteAvanzadoController::tipoOperacion(bool aplicaDetraccion) const
{
    // The order decides: detraction comes first, then perception, then the user's choice. With
    // "0200" chosen and perception on, the result is "2001"; with detraction as well, it is
    // "1001".
    if (aplicaDetraccion)
        return QStringLiteral("1001");
    if (conPercepcion)
        return QStringLiteral("2001");
    const QString elegida = tipoOperacionElegida.trimmed();
    return elegida.isEmpty() ? QStringLiteral("0101") : elegida;
}

std::optional<QString> EmitirComprobanteAvanzadoController::fechaVencimientoIso(
    const std::optional<QString> &fechaUltimaCuota, bool esCredito) const
{
    // A due date the user switched on wins over the last instalment's date, even on credit. An
    // invalid date is passed over, so the instalment's date can still be used.
    if (conFechaVencimiento && fechaVencimiento && fechaVencimiento->isValid())
        return fechaVencimiento->toString(QStringLiteral("yyyy-MM-dd"));
    if (esCredito && fechaUltimaCuota && !fechaUltimaCuota->trimmed().isEmpty())
        return *fechaUltimaCuota;
    return std::nullopt;
}

Decimal EmitirComprobanteAvanzadoController::porcentajePercepcion() const
{
    const std::optional<Decimal> pct = parse(pctPercepcion);
    // A readable value is taken as it is, zero included; the default steps in just for text that
    // parse rejects. With regime "02", "0" gives 0 and a blank text gives 1.
    if (pct)
        return *pct;
    return *parseMonto(porcentajeDefaultTexto(regimenPercepcion));
}

Decimal EmitirComprobanteAvanzadoController::montoPercepcion() const
{
    // A percentage above 100, which validar refuses, yields zero instead of a meaningless amount
    // when this is called before validation.
    if (porcentajePercepcion() > Decimal::fromInteger(100))
        return Decimal();
    // Multiplies first and rounds once at the end, so no cents are lost midway: a base of 150.30
    // at 0.5 gives 75.15, then 0.7515, then 0.75.
    return (oCero(parse(basePercepcion)) * porcentajePercepcion()).dividedBy(Decimal::fromInteger(100)).roundedToCents();
}

QList<std::pair<QString, OrderedJsonValue>> EmitirComprobanteAvanzadoController::extrasPayload(bool aplicaDetraccion) const
{
    // A list of pairs keeps the keys in the order they are appended. An option that is off adds no
    // key at all, so the body carries neither null nor an empty list for it.
    QList<std::pair<QString, OrderedJsonValue>> out;
    const QString local = codLocal.trimmed();
    if (!local.isEmpty())
        out.append({QStringLiteral("cod_local"), local});
    // Applies the same precedence as tipoOperacion: with detraction the perception block is left
    // out, so the body does not contradict its operation type.
    if (conPercepcion && !aplicaDetraccion) {
        OrderedJsonObject percepcion;
        percepcion.insert(QStringLiteral("cod_regimen"), regimenPercepcion);
        percepcion.insert(QStringLiteral("porcentaje"), porcentajePercepcion());
        percepcion.insert(QStringLiteral("base"), oCero(parse(basePercepcion)));
        percepcion.insert(QStringLiteral("monto"), montoPercepcion());
        out.append({QStringLiteral("percepcion"), percepcion});
    }
    if (conAnticipo) {
        // Read once and used both in the entry and in total_anticipos; with a single advance the
        // two must be equal.
        const Decimal monto = oCero(parse(montoAnticipo));
        OrderedJsonObject anticipo;
        anticipo.insert(QStringLiteral("tipo_doc"), tipoDocAnticipo);
        anticipo.insert(QStringLiteral("serie"), serieAnticipo.trimmed());
        anticipo.insert(QStringLiteral("correlativo"), correlativoAnticipo.trimmed());
        anticipo.insert(QStringLiteral("monto"), monto);
        OrderedJsonArray lista;
        lista.append(anticipo);
        out.append({QStringLiteral("anticipos"), lista});
        out.append({QStringLiteral("total_anticipos"), monto});
    }
    if (conDescuentoGlobal) {
        const Decimal monto = oCero(parse(montoDescuento));
        OrderedJsonObject descuento;
        descuento.insert(QStringLiteral("cod_tipo"), tipoDescuento);
        descuento.insert(QStringLiteral("monto"), monto);
        const std::optional<Decimal> base = parse(baseDescuento);
        // The base is optional: blank, unreadable or non-positive text leaves the key out instead
        // of sending a zero base.
        if (positivo(base))
            descuento.insert(QStringLiteral("monto_base"), *base);
        OrderedJsonArray lista;
        lista.append(descuento);
        out.append({QStringLiteral("descuentos_globales"), lista});
        out.append({QStringLiteral("total_descuentos"), monto});
    }
    if (conLeyenda) {
        OrderedJsonObject leyenda;
        leyenda.insert(QStringLiteral("code"), codigoLeyenda);
        leyenda.insert(QStringLiteral("value"), textoLeyenda.trimmed());
        OrderedJsonArray lista;
        lista.append(leyenda);
        out.append({QStringLiteral("leyendas"), lista});
    }
    if (conPagoAlEmitir) {
        OrderedJsonObject pago;
        pago.insert(QStringLiteral("metodo"), metodoPago);
        pago.insert(QStringLiteral("monto"), oCero(parse(montoPago)));
        const QString referencia = referenciaPago.trimmed();
        // The reference is optional as well, and a blank one is left out rather than sent as an
        // empty text.
        if (!referencia.isEmpty())
            pago.insert(QStringLiteral("referencia"), referencia);
        OrderedJsonArray lista;
        lista.append(pago);
        out.append({QStringLiteral("pagos"), lista});
    }
    return out;
}
