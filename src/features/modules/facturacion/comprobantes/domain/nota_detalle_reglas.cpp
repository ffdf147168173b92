/*
 * Turns a note's motive code and its credit or debit kind into a rule row, then uses that row to
 * form the note's lines, check the sheet's input and add up totals. The row's mode decides how
 * itemsParaEmitir builds lines, while its flags drive the checks in validarParaEmitir. Validation
 * ends by building the same lines, so input that would give an empty note is refused. Nothing is
 * stored between calls: the caller passes the drafts and texts each time.
 */
#include "features/modules/facturacion/comprobantes/domain/nota_detalle_reglas.h"

namespace {

// Base of every row: the flags keep their false defaults, so each caller turns on only what its
// motive needs. Both labels are filled even where the mode shows neither.
NotaDetalleRegla notaReglaFila(NotaDetalleModo modo, const char *etiquetaMonto = "Importe de la nota",
                             const char *etiquetaConcepto = "Descripción del concepto")
{
    NotaDetalleRegla s;
    s.modo = modo;
    s.etiquetaMonto = QString::fromUtf8(etiquetaMonto);
    s.etiquetaConcepto = QString::fromUtf8(etiquetaConcepto);
    return s;
}

// The checkbox and the line amount go together, because in this mode itemsParaEmitir needs both a
// ticked line and a positive amount.
NotaDetalleRegla notaReglaPorLinea(const char *etiquetaMonto)
{
    NotaDetalleRegla s = notaReglaFila(NotaDetalleModo::montoPorItem, etiquetaMonto);
    s.muestraCheckbox = true;
    s.muestraMontoLinea = true;
    return s;
}

// Showing the concept and requiring it are separate choices: credit "04" does neither, and the
// debit default row shows it but accepts it blank.
NotaDetalleRegla notaReglaGlobal(const char *etiquetaMonto, const char *etiquetaConcepto, bool conConcepto,
                               bool obligatorio)
{
    NotaDetalleRegla s = notaReglaFila(NotaDetalleModo::montoGlobal, etiquetaMonto, etiquetaConcepto);
    s.muestraMontoGlobal = true;
    s.muestraConcepto = conConcepto;
    s.conceptoObligatorio = obligatorio;
    return s;
}

NotaDetalleRegla notaReglaCredito(const QString &c)
{
    using M = NotaDetalleModo;
    // The lines go out whole; the corrected RUC travels in the text from observacionParaEmitir,
    // not in the lines.
    if (c == QLatin1String("02")) {
        NotaDetalleRegla s = notaReglaFila(M::documentoCompleto);
        s.muestraRucCorrecto = true;
        return s;
    }
    if (c == QLatin1String("03")) {
        NotaDetalleRegla s = notaReglaFila(M::soloDescripcion);
        s.muestraDescripcionEditable = true;
        return s;
    }
    if (c == QLatin1String("04"))
        return notaReglaGlobal("Importe del descuento", "Descripción del concepto", false, false);
    if (c == QLatin1String("05"))
        return notaReglaPorLinea("Descuento de la línea");
    if (c == QLatin1String("07")) {
        NotaDetalleRegla s = notaReglaFila(M::devolucionPorItem);
        s.muestraCheckbox = true;
        s.muestraCantidad = true;
        return s;
    }
    if (c == QLatin1String("08"))
        return notaReglaGlobal("Importe de la bonificación", "Concepto de la bonificación", true, true);
    if (c == QLatin1String("09"))
        return notaReglaPorLinea("Importe de la disminución");
    if (c == QLatin1String("10"))
        return notaReglaGlobal("Importe del concepto", "Concepto del ajuste", true, true);
    if (c == QLatin1String("11"))
        return notaReglaGlobal("Importe del ajuste", "Concepto del ajuste", true, true);
    if (c == QLatin1String("13"))
        return notaReglaGlobal("Importe de la percepción", "Concepto de la percepción", true, true);
    // "01", "06" and every code outside the catalogue: the whole document.
    return notaReglaFila(M::documentoCompleto);
}

NotaDetalleRegla notaReglaDebito(const QString &c)
{
    if (c == QLatin1String("01"))
        return notaReglaGlobal("Importe de intereses", "Concepto de los intereses", true, true);
    if (c == QLatin1String("02"))
        return notaReglaPorLinea("Importe del aumento");
    if (c == QLatin1String("03"))
        return notaReglaGlobal("Importe de la penalidad", "Concepto de la penalidad", true, true);
    // Unlike the credit side, an unknown debit code asks for one global amount rather than copying
    // the whole document.
    return notaReglaGlobal("Importe de la nota", "Descripción del concepto", true, false);
}

// Puts the whole amount in the price of a single unit. An adjustment of 59 on a line of 3 units
// becomes 1 × 59, not 3 × 59, and montoAjuste stays zero because the price already holds it.
NotaItemDraft notaLineaUnitaria(const QString &codigo, const QString &descripcion, const QString &tipAfeIgv,
                                Decimal precio)
{
    NotaItemDraft d;
    d.codigo = codigo;
    d.descripcion = descripcion;
    d.unidad = QStringLiteral("NIU");
    d.cantidad = Decimal::fromInteger(1);
    d.cantidadOriginal = Decimal::fromInteger(1);
    d.precioUnitario = precio;
    d.tipAfeIgv = tipAfeIgv;
    d.incluido = true;
    d.montoAjuste = Decimal();
    return d;
}

// The ASCII digits of a typed RUC; blanks, dashes and anything else go.
QString digitosRuc(const QString &texto)
{
    QString out;
    // The explicit range keeps ASCII digits only; QChar::isDigit would also accept digits of other
    // scripts.
    for (const QChar ch : texto)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            out += ch;
    return out;
}

} // namespace

QList<NotaMotivoCatalogo> NotaDocumentoCatalogo::motivos(bool credito)
{
    return credito ? NotaMotivoCatalogo::motivosCredito() : NotaMotivoCatalogo::motivosDebito();
}

std::optional<QString> NotaDocumentoCatalogo::descripcionMotivo(const QString &codigo, bool credito)
{
    const QString c = codigo.trimmed();
    for (const NotaMotivoCatalogo &m : motivos(credito))
        if (m.codigo == c)
            return m.descripcion;
    return std::nullopt;
}

// The flag matters as much as the code: "02" asks for a RUC on a credit note but for line amounts
// on a debit note. Trimming here lets both tables compare exactly.
NotaDetalleRegla NotaDetalleReglas::regla(const QString &codigo, bool credito)
{
    const QString c = codigo.trimmed();
    return credito ? notaReglaCredito(c) : notaReglaDebito(c);
}

QList<NotaItemDraft> NotaDetalleReglas::itemsParaEmitir(const QString &codigo, bool credito, const QString &motivoTexto,
                                                        const QString &conceptoTexto,
                                                        const QList<NotaItemDraft> &lineas, Decimal montoGlobal)
{
    const NotaDetalleRegla s = regla(codigo, credito);
    QList<NotaItemDraft> out;
    switch (s.modo) {
    case NotaDetalleModo::documentoCompleto:
    case NotaDetalleModo::soloDescripcion:
        // Quantity and tick are reset to the source's, whatever the draft holds: a line unticked
        // at 2 of 5 goes out with 5. The description is kept as edited, which is how credit "03"
        // carries its correction.
        for (const NotaItemDraft &l : lineas) {
            NotaItemDraft d = l;
            d.cantidad = l.cantidadOriginal;
            d.incluido = true;
            out.append(d);
        }
        break;
    case NotaDetalleModo::devolucionPorItem:
        for (const NotaItemDraft &l : lineas)
            if (l.incluido && l.cantidad > Decimal())
                out.append(l);
        break;
    case NotaDetalleModo::montoPorItem:
        for (const NotaItemDraft &l : lineas)
            if (l.incluido && l.montoAjuste > Decimal())
                out.append(notaLineaUnitaria(l.codigo, l.descripcion, l.tipAfeIgv, l.montoAjuste));
        break;
    case NotaDetalleModo::montoGlobal: {
        if (montoGlobal <= Decimal())
            break;
        QString descripcion = conceptoTexto.trimmed();
        // Only an optional concept falls back on the motive text; a required one left blank yields
        // no line.
        if (descripcion.isEmpty() && !s.conceptoObligatorio)
            descripcion = motivoTexto.trimmed();
        if (descripcion.isEmpty())
            break;
        // One line stands for the whole adjustment, with a fixed code and tipAfeIgv whatever the
        // source lines carry.
        out.append(notaLineaUnitaria(QStringLiteral("AJUSTE"), descripcion, QStringLiteral("10"), montoGlobal));
        break;
    }
    }
    return out;
}

std::optional<QString> NotaDetalleReglas::validarParaEmitir(const QString &codigo, bool credito,
                                                            const QString &motivoTexto, const QString &conceptoTexto,
                                                            const QList<NotaItemDraft> &lineas,
                                                            const QString &rucCorrecto, Decimal montoGlobal)
{
    if (codigo.trimmed().isEmpty())
        return QStringLiteral("El motivo SUNAT es obligatorio.");
    // Checked before the lines are built because this text may become the description of a global
    // line.
    if (motivoTexto.trimmed().isEmpty())
        return QStringLiteral("La glosa del motivo es obligatoria.");
    const NotaDetalleRegla s = regla(codigo, credito);
    if (s.muestraDescripcionEditable)
        for (const NotaItemDraft &l : lineas)
            if (l.descripcion.trimmed().isEmpty())
                return QStringLiteral("La descripción corregida es obligatoria en cada línea.");
    if (s.conceptoObligatorio && conceptoTexto.trimmed().isEmpty())
        return s.etiquetaConcepto + QStringLiteral(" es obligatorio.");
    // Counts digits after separators are dropped, so "20-12345678-9" passes with 11.
    if (s.muestraRucCorrecto && digitosRuc(rucCorrecto).size() != 11)
        return QStringLiteral("El RUC del adquirente debe tener 11 dígitos.");
    // The earlier checks have already settled the texts, so in global mode an empty list can only
    // mean an amount of zero or less. In the whole-document modes it means there were no source
    // lines.
    if (itemsParaEmitir(codigo, credito, motivoTexto, conceptoTexto, lineas, montoGlobal).isEmpty()) {
        if (s.muestraCantidad)
            return QStringLiteral("Debe consignarse la cantidad a devolver en al menos una línea.");
        if (s.muestraMontoLinea)
            return QStringLiteral("Debe consignarse el importe de ajuste en al menos una línea.");
        if (s.muestraMontoGlobal)
            return s.etiquetaMonto + QStringLiteral(" es obligatorio.");
        return QStringLiteral("El documento origen no tiene líneas.");
    }
    return std::nullopt;
}

std::optional<QString> NotaDetalleReglas::observacionParaEmitir(const QString &codigo, bool credito,
                                                               const QString &rucCorrecto)
{
    // The digits are not counted here, so validarParaEmitir has to come first; a blank RUC would
    // leave the prefix alone.
    if (!muestraRucCorrecto(codigo, credito))
        return std::nullopt;
    return QStringLiteral("RUC correcto: ") + digitosRuc(rucCorrecto);
}

QString NotaDetalleReglas::formatearCantidad(Decimal cantidad)
{
    // Decimal holds four places: whole numbers go without a point, others
    // lose their trailing zeros.
    QString t = cantidad.toString(4);
    // Zeros are cut only after a point, otherwise "100" would shrink to "1". "2.5000" becomes
    // "2.5", and "3.0000" becomes "3." and then "3".
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    // A text such as "-0.0000" is cut down to "-0", which is shown as plain zero.
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

QString NotaDetalleReglas::formatearCantidad(double cantidad)
{
    return formatearCantidad(Decimal::fromDouble(cantidad));
}

NotaTotalesPreview NotaTotalesPreview::fromItems(const QList<NotaItemDraft> &items)
{
    NotaTotalesPreview t;
    for (const NotaItemDraft &l : items) {
        // Unticked lines and those without a positive quantity add nothing, so unfiltered drafts
        // can be passed too.
        if (!l.incluido || l.cantidad <= Decimal())
            continue;
        const Decimal bruto = l.precioUnitario * l.cantidad;
        const Decimal base = l.subtotalLinea();
        t.subtotal += base;
        // Taking the tax as the difference keeps subtotal plus igv equal to total on each line,
        // whatever rounding the base had. A taxed gross of 118 gives base 100 and igv 18.
        t.igv += bruto - base;
        t.total += bruto;
    }
    return t;
}
