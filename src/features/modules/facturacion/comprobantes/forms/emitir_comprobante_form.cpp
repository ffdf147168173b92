/*
 * Keeps the state of a three-step voucher wizard (client and issue date, detail, options) and
 * turns it into the ordered JSON body to send. Setters store amounts as typed text; totals,
 * instalments and the detraction are worked out from it on each call, through number rules the
 * checks and the body share. nextStep() checks one step before moving on, and validar() runs all
 * three. The voucher type drives much of the rest: document codes, date window, default series and
 * detraction. iniciarCargaCatalogos() comes before aplicarCatalogos(), and buildPayloadV1() does
 * no checking of its own, so validar() belongs before it.
 */
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_form.h"

#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"
#include "features/modules/facturacion/base/domain/facturacion_detraccion_catalogo.h"
#include "features/modules/facturacion/base/domain/facturacion_plazo_emision.h"

#include <algorithm>

namespace {

// Prices are typed with IGV included, so dividing by this takes the 18% tax back out: 118 gives a
// base of 100. One whole is 10 000 units, hence 11800.
const Decimal kIgvDivisor = Decimal::fromUnits(11800); // 1.18
const Decimal kCien = Decimal::fromInteger(100);
// The smallest total that can carry a credit plan, and the floor the detraction amount is tested
// against.
const Decimal kCentavo = Decimal::fromUnits(100);  // 0.01
// Slack for comparing the fixed instalments with the total, small enough that a balance of a
// single cent still passes.
const Decimal kMilesima = Decimal::fromUnits(10);  // 0.001

// Gathers the fields the amount rules have in common; a rule that needs more, such as
// reglaDiasCuota(), sets the extra fields on the result.
NumberFieldRule regla(NumberFieldRule::Range range, std::optional<Decimal> maximo, const QString &invalido,
                      const QString &rango, const QString &mayor)
{
    NumberFieldRule r;
    r.range = range;
    r.maximum = maximo;
    r.invalidMessage = invalido;
    r.rangeMessage = rango;
    r.maximumMessage = mayor;
    return r;
}

// The value of a typed number as the wizard's totals count it: the field's
// reading when it passes the rule, else 0.
Decimal leido(const QString &texto, const NumberFieldRule &rule)
{
    return readMontoField(texto, rule).value.value_or(Decimal());
}

QString mensajeLongitudDocumento(bool dni)
{
    return dni ? QStringLiteral("El DNI debe tener 8 dígitos.") : QStringLiteral("El RUC debe tener 11 dígitos.");
}

// Keeps ASCII digits and drops everything else, so "20-123 456" becomes "20123456". isDigit()
// alone also accepts digits of other scripts, which the code test below 128 keeps out.
QString soloDigitos(const QString &texto)
{
    QString out;
    for (const QChar c : texto)
        if (c.isDigit() && c.unicode() < 128)
            out.append(c);
    return out;
}

// A body's entries as built, a none value standing for null.
using CamposJson = QList<std::pair<QString, std::optional<OrderedJsonValue>>>;

// The entries in their order without the null ones; nested values stay as they are.
OrderedJsonObject jsonOmitNulls(const CamposJson &campos)
{
    // Nulls are dropped at this level only, which is why buildPayloadV1() runs the client's
    // entries through here on their own before nesting them.
    OrderedJsonObject out;
    for (const auto &[clave, valor] : campos)
        if (valor)
            out.insert(clave, *valor);
    return out;
}

// Gives the trimmed text, or none when nothing but spaces is left, so that jsonOmitNulls() leaves
// the key out instead of sending an empty string.
std::optional<OrderedJsonValue> textoNoVacio(const QString &texto)
{
    const QString t = texto.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<OrderedJsonValue>(t);
}

} // namespace

// The rule is built on the first call and the same object is handed out by reference afterwards.
// The line check, the totals and the items all read quantities with it, so a change here reaches
// the three together.
const NumberFieldRule &EmitirComprobanteForm::reglaCantidad()
{
    static const NumberFieldRule r = regla(NumberFieldRule::Range::aboveZero, Decimal::fromInteger(1'000'000),
                                           QStringLiteral("Cantidad no válida."),
                                           QStringLiteral("La cantidad debe ser mayor a 0."),
                                           QStringLiteral("La cantidad no puede superar 1 000 000."));
    return r;
}

// Zero is a valid price, unlike a zero quantity, so the range starts at 0 inclusive.
const NumberFieldRule &EmitirComprobanteForm::reglaPrecio()
{
    static const NumberFieldRule r = regla(NumberFieldRule::Range::zeroOrMore, Decimal::fromInteger(10'000'000),
                                           QStringLiteral("Precio no válido."),
                                           QStringLiteral("El precio no puede ser negativo."),
                                           QStringLiteral("El precio no puede superar 10 000 000."));
    return r;
}

// An instalment of 0 is refused, since each fixed one has to pay something.
const NumberFieldRule &EmitirComprobanteForm::reglaMontoCuota()
{
    static const NumberFieldRule r = regla(NumberFieldRule::Range::aboveZero, Decimal::fromInteger(100'000'000'000),
                                           QStringLiteral("Monto no válido."),
                                           QStringLiteral("El monto debe ser mayor a 0."),
                                           QStringLiteral("Monto demasiado grande."));
    return r;
}

// Days count from 0, which means payment on the issue date itself and gives the "Adelanto" title
// in tituloCuota().
const NumberFieldRule &EmitirComprobanteForm::reglaDiasCuota()
{
    // The lambda runs at once so that the two fields regla() does not take are set before the
    // object becomes const. With them a blank text and a fractional number of days are both
    // refused.
    static const NumberFieldRule r = [] {
        NumberFieldRule rule = regla(NumberFieldRule::Range::zeroOrMore, Decimal::fromInteger(kMaxDiasCuota),
                                     QStringLiteral("Días no válidos."), QString(),
                                     QStringLiteral("Los días no pueden superar %1.").arg(kMaxDiasCuota));
        rule.required = true;
        rule.wholeNumber = true;
        return rule;
    }();
    return r;
}

const NumberFieldRule &EmitirComprobanteForm::reglaPorcentaje()
{
    return FacturacionDetraccionCatalogo::reglaPorcentaje();
}

// The currency is trimmed and upper-cased, so " usd " gives USD and anything unknown gives PEN.
// The date is stored as given, because no current day is available here to bound it;
// validarPaso0() checks it later. The form starts with one line, and quitarLinea() keeps at least
// one.
EmitirComprobanteForm::EmitirComprobanteForm(const QString &monedaInicial, QDate fechaEmision)
    : m_fechaEmision(fechaEmision)
{
    const QString m = monedaInicial.trimmed().toUpper();
    m_moneda = (m == QLatin1String("USD") || m == QLatin1String("PEN")) ? m : QStringLiteral("PEN");
    m_lineas.append(EmitirLineaItem());
    m_pctDetraccion = FacturacionDetraccionCatalogo::textoPorcentaje(
        FacturacionDetraccionCatalogo::porcentajePara(m_codigoDetraccion));
}

// ---- Type, steps and checks

bool EmitirComprobanteForm::onTipoChanged(FactDocumentType tipo, QDate hoy)
{
    if (tipo == m_tipo)
        return false;
    // The type has to be stored before the date is bounded, since acotarFechaEmision() reads
    // m_tipo to pick the window.
    m_tipo = tipo;
    const bool factura = tipo == FactDocumentType::factura;
    // Code 6 stands for RUC (11 digits) and 1 for DNI (8 digits), as validarPaso0() applies them.
    m_tipoDocCliente = factura ? QStringLiteral("6") : QStringLiteral("1");
    // The factura's detraction switch is dropped for a boleta, which has its own one in the
    // advanced options; see aplicaDetraccion().
    if (!factura)
        m_conDetraccion = false;
    // A hand-typed DNI cannot serve a factura, so it is emptied for the user to enter a RUC. A
    // number of 11 digits stays, and so does one that came from the catalogue.
    if (factura && m_clienteManual && m_numDocCliente.trimmed().size() != 11)
        m_numDocCliente.clear();
    m_fechaEmision = acotarFechaEmision(m_fechaEmision, hoy);
    m_paso = EmitirComprobantePaso::clienteYEmision;
    return true;
}

QString EmitirComprobanteForm::tituloPaso(int paso)
{
    switch (paso) {
    case 0:
        return QStringLiteral("Cliente y emisión");
    case 1:
        return QStringLiteral("Detalle del comprobante");
    case 2:
        return QStringLiteral("Opciones adicionales");
    default:
        return QString();
    }
}

// Returns the message that blocks the step, or none. None comes back both after moving on and when
// already on the last step, so the caller has to look at the step itself to tell the two apart.
std::optional<QString> EmitirComprobanteForm::nextStep(QDate hoy)
{
    if (const std::optional<QString> m = validateWizardStep(pasoIndex(), hoy))
        return m;
    if (m_paso == EmitirComprobantePaso::opciones)
        return std::nullopt;
    // The options step shows the instalment plan, so a credit sale gets at least one instalment
    // before that step opens.
    if (m_paso == EmitirComprobantePaso::detalle && esCredito())
        asegurarCuotasCredito();
    // The enum values must stay consecutive and in the order of the cases in validateWizardStep()
    // and tituloPaso(), because steps are reached by adding or taking away 1.
    m_paso = EmitirComprobantePaso(pasoIndex() + 1);
    return std::nullopt;
}

// Going back checks nothing and keeps everything typed; false means the wizard is already at its
// first step.
bool EmitirComprobanteForm::prevStep()
{
    if (m_paso == EmitirComprobantePaso::clienteYEmision)
        return false;
    m_paso = EmitirComprobantePaso(pasoIndex() - 1);
    return true;
}

std::optional<QString> EmitirComprobanteForm::validateWizardStep(int paso, QDate hoy) const
{
    switch (paso) {
    case 0:
        return validarPaso0(hoy);
    case 1:
        return validarPaso1();
    case 2:
        return validarPagoYDocumentos();
    default:
        return std::nullopt;
    }
}

// Checks every step whatever the current one is, since an earlier step can go stale: the date
// window moves with the day, and the type can change. The first message found wins.
std::optional<QString> EmitirComprobanteForm::validar(QDate hoy) const
{
    for (int paso = 0; paso < 3; ++paso)
        if (const std::optional<QString> m = validateWizardStep(paso, hoy))
            return m;
    return std::nullopt;
}

// Checks run in order and stop at the first problem, so each later one can count on the earlier
// ones having passed.
std::optional<QString> EmitirComprobanteForm::validarPaso0(QDate hoy) const
{
    if (m_serie.value_or(QString()).trimmed().size() != 4)
        return QStringLiteral("Seleccioná una serie válida (4 caracteres).");
    if (m_razonSocialCliente.trimmed().isEmpty())
        return QStringLiteral("Indicá la razón social del cliente.");
    // In catalogue mode a name and number are not enough: an actual client must have been picked,
    // which aplicarCliente() records by its id.
    if (!m_clienteManual && !m_idClienteSeleccionado)
        return QStringLiteral("Seleccioná un cliente del catálogo.");
    const QString codigo = m_tipoDocCliente.trimmed();
    const QString numero = m_numDocCliente.trimmed();
    if (numero.isEmpty())
        return QStringLiteral("Indicá el documento del cliente.");
    // Lengths are fixed for codes 6 and 1 only. With another code, possible on a boleta, it is
    // enough that the number is not empty.
    if (codigo == QLatin1String("6") && numero.size() != 11)
        return mensajeLongitudDocumento(false);
    if (codigo == QLatin1String("1") && numero.size() != 8)
        return mensajeLongitudDocumento(true);
    if (m_tipo == FactDocumentType::factura && codigo != QLatin1String("6"))
        return QStringLiteral("La factura requiere cliente con RUC (tipo 6).");
    // Compared with the current day passed in, because a date that was valid when chosen can fall
    // out of its window while the form stays open.
    if (!FacturacionPlazoEmision::fechaDentroDePlazo(m_fechaEmision, hoy, m_tipo))
        return FacturacionPlazoEmision::mensajeFueraDePlazo(m_tipo, hoy);
    return std::nullopt;
}

// Needs at least one line that counts, and a readable quantity on each of those. The item number
// in the message is the position among all lines, whereas itemsV1() numbers only the ones it
// sends.
std::optional<QString> EmitirComprobanteForm::validarPaso1() const
{
    bool alguna = false;
    for (int i = 0; i < m_lineas.size(); ++i) {
        if (!m_lineas[i].cuenta())
            continue;
        alguna = true;
        // A described line is sent with its quantity: one that does not read
        // above 0 is refused here, never sent as 1 while the totals count 0.
        if (!readMontoField(m_lineas[i].cantidad, reglaCantidad()).value)
            return QStringLiteral("Ítem %1: cantidad debe ser > 0.").arg(i + 1);
    }
    if (!alguna)
        return QStringLiteral("Añadí al menos una línea con descripción y precio (c/ IGV).");
    return std::nullopt;
}

std::optional<QString> EmitirComprobanteForm::validarPagoYDocumentos() const
{
    const Decimal tot = total();
    if (esCredito()) {
        if (m_cuotasCredito.isEmpty())
            return QStringLiteral("Indicá el plan de cuotas para el crédito.");
        // The plan is known to be credit and not empty at this point, so no payload can only mean
        // a total under 0.01.
        if (!cuotasCreditoPayload())
            return QStringLiteral("Para crédito el total debe ser mayor a 0 (revisá el detalle).");
        // The typed text is checked, not the stored days: setCuotaDiasTexto() keeps the last good
        // days when a text is refused, so looking at the days alone would hide the error.
        for (int i = 0; i < m_cuotasCredito.size(); ++i)
            if (const std::optional<QString> e = errorDiasCuota(i))
                return *e;
        // A single instalment is the whole balance and needs no amount. With several, all but the
        // last must have one.
        if (m_cuotasCredito.size() > 1) {
            for (int i = 0; i + 1 < m_cuotasCredito.size(); ++i) {
                const std::optional<Decimal> &m = m_cuotasCredito[i].monto;
                // Zero counts as missing, because setNumeroCuotas() fills new fixed instalments
                // with 0 until the user types an amount.
                if (!m || *m <= Decimal())
                    return QStringLiteral("Indicá el monto de la cuota %1.").arg(i + 1);
            }
            // The last instalment must be left with something to pay. For a total of 100.00, fixed
            // amounts of 99.99 pass and leave 0.01, while 100.00 reaches the limit of 99.999 and
            // is refused.
            if (sumaMontosFijos(int(m_cuotasCredito.size()) - 1) >= tot - kMilesima)
                return QStringLiteral("La suma de cuotas fijas supera el total del comprobante.");
        }
    }
    if (m_conDocumentosRelacionados && m_guiaRemitente.trimmed().isEmpty() && m_guiaTransportista.trimmed().isEmpty())
        return QStringLiteral("Indicá al menos una guía o desactivá documentos relacionados.");
    if (m_conObservacion && m_observacion.trimmed().isEmpty())
        return QStringLiteral("Escribí la observación o desactivá esa opción.");
    if (aplicaDetraccion()) {
        if (m_cuentaBnDetraccion.trimmed().isEmpty())
            return QStringLiteral("Configurá la cuenta detracciones (BN) en Empresa para emitir con detracción.");
        // porcentajeDetraccion() falls back to the catalogue's rate for a blank, unreadable or
        // out-of-range text, but gives a typed 0 back as 0, which is stopped here.
        const Decimal p = porcentajeDetraccion();
        if (p <= Decimal() || p > kCien)
            return QStringLiteral("Indicá un porcentaje de detracción entre 0 y 100.");
        // The detraction is a whole number, so under 0.01 means it came out as 0. A total of 4.00
        // at 12% is 0.48, which rounds down to 0 and is refused.
        if (montoDetraccion() < kCentavo)
            return QStringLiteral("El total debe ser mayor a 0 para calcular la detracción.");
        // Transport codes need both ends of the route, each with its ubigeo and its place, since
        // observacionPayload() writes them into the remark.
        if (FacturacionDetraccionCatalogo::requiereUbigeosRuta(m_codigoDetraccion)) {
            if (!m_ubigeoOrigenDet)
                return QStringLiteral("Seleccioná el ubigeo de origen para la detracción de transporte.");
            if (m_lugarOrigenDet.trimmed().isEmpty())
                return QStringLiteral("Indicá el lugar de origen para la detracción de transporte.");
            if (!m_ubigeoDestinoDet)
                return QStringLiteral("Seleccioná el ubigeo de destino para la detracción de transporte.");
            if (m_lugarDestinoDet.trimmed().isEmpty())
                return QStringLiteral("Indicá el lugar de destino para la detracción de transporte.");
        }
    }
    return m_avanzado.validar(aplicaDetraccion(), tot);
}

// ---- Catalogues, series and date

void EmitirComprobanteForm::iniciarCargaCatalogos()
{
    m_busy.setLoading(true);
    m_errorCatalogos.reset();
}

void EmitirComprobanteForm::aplicarCatalogos(const EmitirComprobanteCatalogos &c)
{
    // The series stand whatever happened to the descriptions: a failure of
    // the suggestions only leaves them empty and says so.
    m_registro = c.registro;
    // An empty list gets the type's default series. It is added to the register and not just
    // selected, so that setSerie() accepts it too.
    if (m_registro.series.isEmpty())
        m_registro.series.append(serieDefault());
    // Safe to take the first: the step above guarantees one. Each load therefore puts the
    // selection back on the first series.
    m_serie = m_registro.series.first();
    if (c.descripciones) {
        m_descripcionesHistoricas = FacturacionDetalleCatalogo::descripcionesUnicas(*c.descripciones);
    } else {
        m_descripcionesHistoricas.clear();
        m_errorCatalogos = c.errorDescripciones;
    }
    m_cuentaBnDetraccion = c.cuentaBn;
    m_busy.setLoading(false);
}

QString EmitirComprobanteForm::serieDefault() const
{
    return m_tipo == FactDocumentType::boleta ? QStringLiteral("B001") : QStringLiteral("F001");
}

// A series that is not in the register is ignored and the current one stays.
void EmitirComprobanteForm::setSerie(const QString &serie)
{
    if (m_registro.series.contains(serie))
        m_serie = serie;
}

QString EmitirComprobanteForm::previewNumeroComprobante() const
{
    return facturacion_series::previewNumeroComprobante(m_busy.loading(), m_serie.value_or(QString()), m_registro);
}

QString EmitirComprobanteForm::fechaIso() const
{
    return m_fechaEmision.toString(QStringLiteral("yyyy-MM-dd"));
}

// The window depends on the voucher type, so the same date can be bounded differently for a boleta
// and a factura.
QDate EmitirComprobanteForm::acotarFechaEmision(QDate fecha, QDate hoy) const
{
    return FacturacionPlazoEmision::acotarFecha(fecha, hoy, m_tipo);
}

void EmitirComprobanteForm::setFechaEmision(QDate fecha, QDate hoy)
{
    m_fechaEmision = acotarFechaEmision(fecha, hoy);
}

QString EmitirComprobanteForm::ayudaFecha() const
{
    return m_tipo == FactDocumentType::boleta ? QStringLiteral("Boleta — plazo SUNAT 5 días")
                                              : QStringLiteral("Factura — plazo SUNAT 3 días");
}

// Accepts the exact codes only, without the trimming and upper-casing of the constructor; anything
// else leaves the currency as it was.
void EmitirComprobanteForm::setMoneda(const QString &moneda)
{
    if (moneda == QLatin1String("PEN") || moneda == QLatin1String("USD"))
        m_moneda = moneda;
}

// ---- Client

void EmitirComprobanteForm::setNumDocCliente(const QString &numero)
{
    m_numDocCliente = soloDigitos(numero);
}

// The limit is 8 only for a DNI on a boleta. Other cases allow 11, the length of a RUC.
int EmitirComprobanteForm::maxDigitosDocumento() const
{
    return clienteEsDni() && m_tipo == FactDocumentType::boleta ? 8 : 11;
}

// Reports a number that is too long and stays silent on a short one, so that no error shows while
// the user is still typing. validarPaso0() catches the short ones.
std::optional<QString> EmitirComprobanteForm::errorNumDocCliente() const
{
    const int max = maxDigitosDocumento();
    if (m_numDocCliente.trimmed().size() <= max)
        return std::nullopt;
    return mensajeLongitudDocumento(max == 8);
}

QList<Cliente> EmitirComprobanteForm::clientesActivos(const QList<Cliente> &activos)
{
    QList<Cliente> out;
    for (const Cliente &c : activos)
        if (c.esActivo)
            out.append(c);
    // Ignores case, and the stable sort keeps clients with the same name in the order they came
    // in.
    std::stable_sort(out.begin(), out.end(), [](const Cliente &a, const Cliente &b) {
        return a.displayName().toLower() < b.displayName().toLower();
    });
    return out;
}

// Replaces all client fields with the picked client's, so nothing of an earlier client is left
// behind.
void EmitirComprobanteForm::aplicarCliente(const Cliente &cliente)
{
    m_clienteManual = false;
    m_idClienteSeleccionado = cliente.idCliente;
    const QString numero = cliente.rucCliente.trimmed();
    // A factura takes code 6 whatever the number, and validarPaso0() then refuses one that is not
    // 11 digits. On a boleta the length decides: 11 digits give code 6, any other length gives 1.
    m_tipoDocCliente = (m_tipo == FactDocumentType::factura || numero.size() == 11) ? QStringLiteral("6")
                                                                                    : QStringLiteral("1");
    m_numDocCliente = numero;
    const QString razon = cliente.razonSocial.value_or(QString()).trimmed();
    // The trade name stands in when the legal name is missing or blank.
    m_razonSocialCliente = razon.isEmpty() ? cliente.nombreComercial.value_or(QString()).trimmed() : razon;
    m_direccionCliente = cliente.direccion.value_or(QString()).trimmed();
    m_emailCliente = cliente.email.value_or(QString()).trimmed();
    m_telefonoCliente = cliente.telefono.value_or(QString()).trimmed();
}

void EmitirComprobanteForm::activarClienteManual()
{
    m_clienteManual = true;
    m_idClienteSeleccionado.reset();
    m_tipoDocCliente = m_tipo == FactDocumentType::factura ? QStringLiteral("6") : QStringLiteral("1");
    m_numDocCliente.clear();
    m_razonSocialCliente.clear();
    m_direccionCliente.clear();
    m_emailCliente.clear();
    m_telefonoCliente.clear();
}

// Borrows the clearing of activarClienteManual() and then turns the manual flag off. The order
// matters, as that call sets the flag. No client is selected afterwards, so the first step is
// blocked until one is picked.
void EmitirComprobanteForm::volverClienteCatalogo()
{
    activarClienteManual();
    m_clienteManual = false;
}

// On a factura the code stays at 6, so a change is ignored there, as it is while the form is
// locked.
void EmitirComprobanteForm::onTipoDocClienteChanged(const QString &codigo)
{
    if (codigo.isEmpty() || bloqueado() || m_tipo == FactDocumentType::factura)
        return;
    m_tipoDocCliente = codigo;
}

// ---- Lines and totals

void EmitirComprobanteForm::onTipoItemChanged(const QString &tipoItem)
{
    m_tipoItem = FacturacionDetalleCatalogo::normalizarTipoItem(tipoItem);
    for (EmitirLineaItem &l : m_lineas)
        l.unidad = FacturacionDetalleCatalogo::normalizarUnidad(l.unidad, m_tipoItem);
}

void EmitirComprobanteForm::setDescripcion(int linea, const QString &texto)
{
    if (lineaValida(linea))
        m_lineas[linea].descripcion = texto;
}

void EmitirComprobanteForm::setCantidad(int linea, const QString &texto)
{
    if (lineaValida(linea))
        m_lineas[linea].cantidad = texto;
}

void EmitirComprobanteForm::setUnidad(int linea, const QString &unidad)
{
    if (lineaValida(linea))
        m_lineas[linea].unidad = FacturacionDetalleCatalogo::normalizarUnidad(unidad, m_tipoItem);
}

void EmitirComprobanteForm::setPrecioConIgv(int linea, const QString &texto)
{
    if (lineaValida(linea))
        m_lineas[linea].precioConIgv = texto;
}

void EmitirComprobanteForm::agregarLinea()
{
    EmitirLineaItem l;
    l.unidad = FacturacionDetalleCatalogo::normalizarUnidad(FacturacionDetalleCatalogo::unidadDefault(m_tipoItem),
                                                            m_tipoItem);
    m_lineas.append(l);
}

// The last remaining line cannot be removed, so the detail has somewhere to type. False means
// nothing changed.
bool EmitirComprobanteForm::quitarLinea(int linea)
{
    if (m_lineas.size() < 2 || !lineaValida(linea))
        return false;
    m_lineas.removeAt(linea);
    return true;
}

// Puts the text in the first line without a description, even if that line already has a price,
// and adds a line only when there is none. Returns the index of the line used, or none for a blank
// text.
std::optional<int> EmitirComprobanteForm::aplicarDescripcionReciente(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (int i = 0; i < m_lineas.size(); ++i) {
        if (m_lineas[i].descripcion.trimmed().isEmpty()) {
            m_lineas[i].descripcion = t;
            return i;
        }
    }
    EmitirLineaItem l;
    l.descripcion = t;
    l.unidad = FacturacionDetalleCatalogo::unidadDefault(m_tipoItem);
    m_lineas.append(l);
    return int(m_lineas.size()) - 1;
}

QStringList EmitirComprobanteForm::descripcionesRecientes() const
{
    return FacturacionDetalleCatalogo::ultimasDescripcionesUnicas(m_descripcionesHistoricas);
}

// Matches the text anywhere in a description, ignoring case. An empty text gives no suggestions,
// since it would otherwise match the whole history.
QStringList EmitirComprobanteForm::sugerenciasDescripcion(const QString &texto) const
{
    QStringList out;
    if (texto.isEmpty())
        return out;
    const QString buscado = texto.toLower();
    for (const QString &d : m_descripcionesHistoricas)
        if (d.toLower().contains(buscado))
            out.append(d);
    return out;
}

Decimal EmitirComprobanteForm::precioConIgvLinea(int linea) const
{
    return lineaValida(linea) ? leido(m_lineas[linea].precioConIgv, reglaPrecio()) : Decimal();
}

Decimal EmitirComprobanteForm::cantidadLinea(int linea) const
{
    return lineaValida(linea) ? leido(m_lineas[linea].cantidad, reglaCantidad()) : Decimal();
}

// Lines that do not count are left out, and a quantity or price that fails its rule adds 0.
// Nothing is cached, so the sum follows each edit.
Decimal EmitirComprobanteForm::total() const
{
    Decimal suma;
    for (int i = 0; i < m_lineas.size(); ++i)
        if (m_lineas[i].cuenta())
            suma += cantidadLinea(i) * precioConIgvLinea(i);
    return suma;
}

// For 2.5 units at 11.80 the total is 29.50, the base 25.00 and the IGV 4.50.
Decimal EmitirComprobanteForm::baseImponible() const
{
    // base × 1.18 is the total: one division, so base and IGV add up to it.
    return total().dividedBy(kIgvDivisor);
}

Decimal EmitirComprobanteForm::igv() const
{
    return total() - baseImponible();
}

// ---- Payment form and instalments

void EmitirComprobanteForm::onFormaPagoChanged(const QString &formaPago)
{
    m_formaPago = formaPago;
    if (esCredito()) {
        asegurarCuotasCredito();
        if (m_cuotasCredito.size() == 1)
            m_cuotasCredito.first().monto.reset();
    } else {
        m_cuotasCredito.clear();
    }
}

void EmitirComprobanteForm::asegurarCuotasCredito()
{
    if (m_cuotasCredito.isEmpty())
        m_cuotasCredito.append(EmitirCuotaCredito(30));
}

// Brings the plan to the requested count, held between 1 and kMaxCuotas, adding or removing at the
// end. Going from one instalment at 30 days to three gives 30, 60 and 90.
void EmitirComprobanteForm::setNumeroCuotas(int cantidad)
{
    const int n = std::clamp(cantidad, 1, kMaxCuotas);
    while (m_cuotasCredito.size() < n) {
        const int dias = m_cuotasCredito.isEmpty() ? 30 : m_cuotasCredito.last().dias + 30;
        m_cuotasCredito.append(EmitirCuotaCredito(dias));
    }
    while (m_cuotasCredito.size() > n)
        m_cuotasCredito.removeLast();
    if (n == 1) {
        m_cuotasCredito.first().monto.reset();
        return;
    }
    // All but the last carry a fixed amount. The one that used to be last had none, so it gets 0
    // here when the plan grows, and the checks ask for a real amount.
    for (int i = 0; i + 1 < n; ++i)
        if (!m_cuotasCredito[i].monto)
            m_cuotasCredito[i].monto = Decimal();
    // The last instalment is the balance, worked out by saldoCuotasHasta(). An amount left from
    // when it was a fixed one, as after shrinking from three to two, must go.
    m_cuotasCredito.last().monto.reset();
}

void EmitirComprobanteForm::setCuotaDiasTexto(int indice, const QString &texto)
{
    if (indice < 0 || indice >= m_cuotasCredito.size())
        return;
    // The text is kept even when it is refused, so that errorDiasCuota() can read it again and
    // explain why.
    m_cuotasCredito[indice].diasTexto = texto;
    // A refused text leaves the stored days alone; the step check blocks it.
    if (const std::optional<Decimal> dias = readCantidadField(texto, reglaDiasCuota()).value)
        setCuotaDias(indice, static_cast<int>(dias->units() / Decimal::kUnitsPerOne));
}

std::optional<QString> EmitirComprobanteForm::errorDiasCuota(int indice) const
{
    if (indice < 0 || indice >= m_cuotasCredito.size())
        return std::nullopt;
    return readCantidadField(m_cuotasCredito[indice].diasTexto, reglaDiasCuota()).error;
}

// Keeps the days in ascending order: the value is held between the predecessor's days and the cap,
// and later instalments are pushed up where needed. With 30, 60 and 90, setting the first to 75
// gives 75, 75 and 90, provided the cap allows it.
void EmitirComprobanteForm::setCuotaDias(int indice, int dias)
{
    if (indice < 0 || indice >= m_cuotasCredito.size())
        return;
    const int minimo = indice == 0 ? 0 : m_cuotasCredito[indice - 1].dias;
    // Behind an instalment already past the cap the range is empty: the
    // predecessor's days hold, so the dates never run backwards.
    m_cuotasCredito[indice].dias = minimo > kMaxDiasCuota ? minimo : std::clamp(dias, minimo, kMaxDiasCuota);
    for (int i = indice + 1; i < m_cuotasCredito.size(); ++i) {
        if (m_cuotasCredito[i].dias < m_cuotasCredito[i - 1].dias) {
            m_cuotasCredito[i].dias = m_cuotasCredito[i - 1].dias;
            // The text follows the pushed days, since the field and errorDiasCuota() both work
            // from the text.
            m_cuotasCredito[i].diasTexto = QString::number(m_cuotasCredito[i].dias);
        }
    }
}

void EmitirComprobanteForm::setCuotaMontoTexto(int indice, const QString &texto)
{
    if (indice < 0 || indice >= m_cuotasCredito.size())
        return;
    m_cuotasCredito[indice].montoTexto = texto;
    // The last of several instalments is the balance, so its text is kept but no amount is stored
    // for it.
    if (m_cuotasCredito.size() >= 2 && indice == m_cuotasCredito.size() - 1)
        return;
    const NumberFieldReading r = readMontoField(texto, reglaMontoCuota());
    // A refused text stores no amount, replacing any earlier one, so the step check asks for it
    // again.
    m_cuotasCredito[indice].monto = r.value;
}

// Adds the instalments before position hasta, which is itself left out; a missing amount counts as
// 0.
Decimal EmitirComprobanteForm::sumaMontosFijos(int hasta) const
{
    Decimal suma;
    for (int i = 0; i < hasta && i < m_cuotasCredito.size(); ++i)
        suma += m_cuotasCredito[i].monto.value_or(Decimal());
    return suma;
}

// What is left for the instalment at indice after the ones before it. For a total of 1000.00 with
// 300.00 and 250.00 fixed, the third gets 450.00.
Decimal EmitirComprobanteForm::saldoCuotasHasta(int indice) const
{
    return (total() - sumaMontosFijos(indice)).roundedToCents();
}

// The order of the tests settles the overlaps: a single instalment has its own title even at 0
// days. Three instalments at 0, 30 and 60 days read "Adelanto", "Cuota 2" and "Saldo".
QString EmitirComprobanteForm::tituloCuota(int indice) const
{
    const int n = int(m_cuotasCredito.size());
    if (n <= 1)
        return QStringLiteral("Cuota única");
    if (indice == 0 && m_cuotasCredito.first().dias == 0)
        return QStringLiteral("Adelanto");
    if (indice == n - 1)
        return QStringLiteral("Saldo");
    return QStringLiteral("Cuota %1").arg(indice + 1);
}

// None means there is no plan to send: not credit, a total under 0.01, or no instalments.
// validarPagoYDocumentos() and fechaUltimaCuotaIso() rely on that answer as well.
std::optional<OrderedJsonArray> EmitirComprobanteForm::cuotasCreditoPayload() const
{
    if (!esCredito() || total() < kCentavo || m_cuotasCredito.isEmpty())
        return std::nullopt;
    OrderedJsonArray out;
    const int n = int(m_cuotasCredito.size());
    for (int i = 0; i < n; ++i) {
        const EmitirCuotaCredito &c = m_cuotasCredito[i];
        OrderedJsonObject cuota;
        // The last instalment takes the balance instead of a stored amount, so a later change to
        // the detail lands on it and the plan still follows the total.
        cuota.insert(QStringLiteral("monto"), i == n - 1 ? saldoCuotasHasta(i) : c.monto.value_or(Decimal()));
        cuota.insert(QStringLiteral("fecha_pago"), fechaCuota(c.dias).toString(QStringLiteral("yyyy-MM-dd")));
        out.append(cuota);
    }
    return out;
}

std::optional<QString> EmitirComprobanteForm::fechaUltimaCuotaIso() const
{
    if (!cuotasCreditoPayload())
        return std::nullopt;
    // The last instalment is also the latest, because setCuotaDias() and setNumeroCuotas() keep
    // the days in ascending order.
    return fechaCuota(m_cuotasCredito.last().dias).toString(QStringLiteral("yyyy-MM-dd"));
}

// ---- Options

void EmitirComprobanteForm::setConDetraccion(bool on)
{
    m_conDetraccion = on && m_tipo == FactDocumentType::factura;
}

// Code 09 marks the sender's guide and 31 the carrier's. Blank numbers are skipped, and with none
// left the result is none, not an empty array, so the key is left out of the body.
std::optional<OrderedJsonArray> EmitirComprobanteForm::guiasPayload() const
{
    if (!m_conDocumentosRelacionados)
        return std::nullopt;
    OrderedJsonArray out;
    const auto agregar = [&out](const char *tipo, const QString &numero) {
        const QString n = numero.trimmed();
        if (n.isEmpty())
            return;
        OrderedJsonObject g;
        g.insert(QStringLiteral("tipo_doc"), QString::fromLatin1(tipo));
        g.insert(QStringLiteral("nro_doc"), n);
        out.append(g);
    };
    agregar("09", m_guiaRemitente);
    agregar("31", m_guiaTransportista);
    if (out.size() == 0)
        return std::nullopt;
    return out;
}

// A new code brings its own rate and overwrites a percentage typed by hand.
void EmitirComprobanteForm::onCodigoDetraccionChanged(const QString &codigo)
{
    m_codigoDetraccion = codigo;
    m_pctDetraccion =
        FacturacionDetraccionCatalogo::textoPorcentaje(FacturacionDetraccionCatalogo::porcentajePara(codigo));
    // Codes without a route drop the places already entered, so a later return to a transport code
    // starts with them blank.
    if (!FacturacionDetraccionCatalogo::requiereUbigeosRuta(codigo)) {
        m_ubigeoOrigenDet.reset();
        m_ubigeoDestinoDet.reset();
        m_codigoUbigeoOrigenDet.clear();
        m_codigoUbigeoDestinoDet.clear();
        m_lugarOrigenDet.clear();
        m_lugarDestinoDet.clear();
    }
}

void EmitirComprobanteForm::onUbigeoDetraccionChanged(const QString &codigo, bool origen,
                                                      const std::optional<UbigeoPick> &pick)
{
    (origen ? m_ubigeoOrigenDet : m_ubigeoDestinoDet) = pick;
    (origen ? m_codigoUbigeoOrigenDet : m_codigoUbigeoDestinoDet) = codigo;
}

// Each voucher type has its own switch: the form's for a factura, the advanced options' for a
// boleta. Ask this method instead of reading either flag.
bool EmitirComprobanteForm::aplicaDetraccion() const
{
    return m_tipo == FactDocumentType::factura ? m_conDetraccion : m_avanzado.detraccionBoleta;
}

// A typed percentage counts only if it reads and lies between 0 and 100. "150" or a blank text
// gives the catalogue's rate for the current code.
Decimal EmitirComprobanteForm::porcentajeDetraccion() const
{
    const QString t = m_pctDetraccion.trimmed();
    const std::optional<Decimal> p = t.isEmpty() ? std::nullopt : parseMonto(t);
    if (p && *p >= Decimal() && *p <= kCien)
        return *p;
    return FacturacionDetraccionCatalogo::porcentajePara(m_codigoDetraccion);
}

// Rounds to a whole unit, halves up. A total of 1254.20 at 12% is 150.504: cut to 1505 tenths, its
// last digit 5 lifts 150 to 151. At 150.49 the tenths are 1504 and the result stays at 150.
Decimal EmitirComprobanteForm::montoDetraccionPara(Decimal total, Decimal porcentaje)
{
    if (total <= Decimal() || porcentaje <= Decimal())
        return Decimal();
    // Tenths of total × p / 100, cut; their last digit decides the unit.
    const __int128 num = static_cast<__int128>(total.units()) * porcentaje.units() * 10;
    // Both factors are in units of 1/10 000, so that scale is divided out twice, along with the
    // 100 of the percentage. The 128-bit type holds the product, which can pass 64 bits for large
    // totals.
    const __int128 den = static_cast<__int128>(Decimal::kUnitsPerOne) * Decimal::kUnitsPerOne * 100;
    const __int128 decimos = num / den;
    const __int128 unidades = decimos / 10 + (decimos % 10 >= 5 ? 1 : 0);
    return Decimal::fromInteger(static_cast<std::int64_t>(unidades));
}

Decimal EmitirComprobanteForm::montoDetraccion() const
{
    if (!aplicaDetraccion())
        return Decimal();
    return montoDetraccionPara(total(), porcentajeDetraccion());
}

QString EmitirComprobanteForm::detraccionSpotSubtitle() const
{
    const QString cuenta = m_cuentaBnDetraccion.trimmed();
    return cuenta.isEmpty() ? QStringLiteral("Sin cuenta detracciones — configúrala en Empresa")
                            : QStringLiteral("Cuenta detracciones: ") + cuenta;
}

QString EmitirComprobanteForm::textoUbicacionDetraccion(const std::optional<UbigeoPick> &pick, const QString &codigo,
                                                        const QString &lugar)
{
    // Without a picked ubigeo there is no location text, even if a place was typed.
    if (!pick)
        return QString();
    return FacturacionDetraccionCatalogo::formatUbicacion(codigo, pick->displayText(), lugar);
}

// None when no detraction applies or the account is blank; validarPagoYDocumentos() refuses the
// blank account, so the user hears of it before the key goes missing from the body.
std::optional<OrderedJsonObject> EmitirComprobanteForm::detraccionPayload() const
{
    if (!aplicaDetraccion() || m_cuentaBnDetraccion.trimmed().isEmpty())
        return std::nullopt;
    OrderedJsonObject d;
    d.insert(QStringLiteral("cod_bien"), FacturacionDetraccionCatalogo::normalizarCodigo(m_codigoDetraccion));
    d.insert(QStringLiteral("cod_medio_pago"), QStringLiteral("001"));
    d.insert(QStringLiteral("cta_banco"), m_cuentaBnDetraccion.trimmed());
    d.insert(QStringLiteral("porcentaje"), porcentajeDetraccion());
    d.insert(QStringLiteral("monto"), montoDetraccion());
    return d;
}

// ---- Voucher body

OrderedJsonArray EmitirComprobanteForm::itemsV1() const
{
    OrderedJsonArray out;
    int numero = 0;
    for (const EmitirLineaItem &l : m_lineas) {
        if (!l.cuenta())
            continue;
        // Counts only the lines sent, so the codes run without gaps: if the second of three lines
        // is skipped, the third goes as "2".
        ++numero;
        // The one amount reader: "2,5" is 2.5 and "1,250" is 1250. A quantity
        // that does not read goes as 1 (step 1 refuses it before any send).
        const Decimal cantidad = readMontoField(l.cantidad, reglaCantidad()).value.value_or(Decimal::fromInteger(1));
        const Decimal precio = leido(l.precioConIgv, reglaPrecio());
        OrderedJsonObject item;
        item.insert(QStringLiteral("codigo"), QString::number(numero));
        item.insert(QStringLiteral("descripcion"), l.descripcion.trimmed());
        item.insert(QStringLiteral("unidad"), FacturacionDetalleCatalogo::normalizarUnidad(l.unidad, m_tipoItem));
        item.insert(QStringLiteral("cantidad"), cantidad);
        // The unit value goes as an unrounded quotient because a Decimal holds four places, and 10
        // / 1.18 = 8.474576... does not fit in them.
        item.insert(QStringLiteral("mto_valor_unitario"), OrderedJsonValue::unroundedQuotient(precio, kIgvDivisor));
        item.insert(QStringLiteral("precio_unitario"), precio);
        item.insert(QStringLiteral("tip_afe_igv"), QStringLiteral("10"));
        item.insert(QStringLiteral("porcentaje_igv"), 18.0);
        out.append(item);
    }
    return out;
}

// Joins the user's remark and, for transport detractions, the route, one per line. None when
// neither has any text.
std::optional<QString> EmitirComprobanteForm::observacionPayload() const
{
    QStringList lineas;
    if (m_conObservacion && !m_observacion.trimmed().isEmpty())
        lineas.append(m_observacion.trimmed());
    if (aplicaDetraccion() && FacturacionDetraccionCatalogo::requiereUbigeosRuta(m_codigoDetraccion)) {
        const QString origen =
            textoUbicacionDetraccion(m_ubigeoOrigenDet, m_codigoUbigeoOrigenDet, m_lugarOrigenDet.trimmed());
        const QString destino =
            textoUbicacionDetraccion(m_ubigeoDestinoDet, m_codigoUbigeoDestinoDet, m_lugarDestinoDet.trimmed());
        // A remark that already names both ends is taken as the route, so it is not written twice.
        // The match is case-sensitive and needs both labels.
        const bool yaTieneRuta = std::any_of(lineas.cbegin(), lineas.cend(), [](const QString &l) {
            return l.contains(QLatin1String("Origen:")) && l.contains(QLatin1String("Destino:"));
        });
        // One known end is enough to write the line; the other shows as a dash.
        if ((!origen.isEmpty() || !destino.isEmpty()) && !yaTieneRuta)
            lineas.append(QStringLiteral("Origen: ") + (origen.isEmpty() ? QStringLiteral("—") : origen)
                          + QStringLiteral(" | Destino: ") + (destino.isEmpty() ? QStringLiteral("—") : destino));
    }
    if (lineas.isEmpty())
        return std::nullopt;
    return lineas.join(QLatin1Char('\n'));
}

// Builds the body from the current state, with keys in the order they are appended here and the
// advanced extras last. Optional parts come as none and are dropped by jsonOmitNulls().
OrderedJsonObject EmitirComprobanteForm::buildPayloadV1() const
{
    const bool detraccion = aplicaDetraccion();
    const QString tipoDoc = m_tipoDocCliente.trimmed();
    CamposJson cliente;
    cliente.append({QStringLiteral("tipo_doc"), tipoDoc.isEmpty() ? QStringLiteral("6") : tipoDoc});
    cliente.append({QStringLiteral("num_doc"), m_numDocCliente.trimmed()});
    cliente.append({QStringLiteral("razon_social"), m_razonSocialCliente.trimmed()});
    // These three are optional and vanish when blank, while the client's code, number and name are
    // sent in any case.
    cliente.append({QStringLiteral("direccion"), textoNoVacio(m_direccionCliente)});
    cliente.append({QStringLiteral("email"), textoNoVacio(m_emailCliente)});
    cliente.append({QStringLiteral("telefono"), textoNoVacio(m_telefonoCliente)});

    // Turns an optional of any of the payload types into an optional JSON value, so that text,
    // arrays and objects go through the same list.
    const auto opcional = [](const auto &v) -> std::optional<OrderedJsonValue> {
        if (!v)
            return std::nullopt;
        return OrderedJsonValue(*v);
    };
    CamposJson campos;
    campos.append({QStringLiteral("serie"), m_serie.value_or(QString()).trimmed()});
    campos.append({QStringLiteral("fecha_emision"), fechaIso()});
    // The due date is settled by the advanced options, which get the last instalment's date, or
    // none when there is no plan to send.
    campos.append({QStringLiteral("fecha_vencimiento"),
                   opcional(m_avanzado.fechaVencimientoIso(fechaUltimaCuotaIso(), esCredito()))});
    campos.append({QStringLiteral("tipo_moneda"), m_moneda});
    campos.append({QStringLiteral("tipo_operacion"), m_avanzado.tipoOperacion(detraccion)});
    campos.append({QStringLiteral("forma_pago"), m_formaPago});
    campos.append({QStringLiteral("cuotas"), opcional(cuotasCreditoPayload())});
    campos.append({QStringLiteral("cliente"), jsonOmitNulls(cliente)});
    campos.append({QStringLiteral("items"), itemsV1()});
    campos.append({QStringLiteral("guias"), opcional(guiasPayload())});
    campos.append({QStringLiteral("detraccion"), opcional(detraccionPayload())});
    campos.append({QStringLiteral("observacion"), opcional(observacionPayload())});
    campos.append({QStringLiteral("enviar_automatico"), true});
    OrderedJsonObject body = jsonOmitNulls(campos);
    for (const auto &[clave, valor] : m_avanzado.extrasPayload(detraccion))
        body.insert(clave, valor);
    return body;
}

// Takes a copy of the data that identifies the voucher, trimmed as in the body, so later edits to
// the form do not alter it.
ComprobanteEnviado EmitirComprobanteForm::comprobanteEnviado() const
{
    ComprobanteEnviado enviado;
    enviado.tipo = m_tipo;
    enviado.serie = m_serie.value_or(QString()).trimmed();
    enviado.fecha = fechaIso();
    enviado.numDocCliente = m_numDocCliente.trimmed();
    enviado.total = total();
    return enviado;
}

// None until the last emission succeeded. If it came back without a number, the text is the type's
// label followed by "emitida".
std::optional<QString> EmitirComprobanteForm::numeroEmitido() const
{
    if (!m_ultimaEmision || !m_ultimaEmision->emitido())
        return std::nullopt;
    const QString numero = m_ultimaEmision->numero.value_or(QString());
    return numero.isEmpty() ? tipo().etiqueta() + QStringLiteral(" emitida") : numero;
}

// Empty until the last emission succeeded; a success that brings no state of its own reads
// "Enviado".
QString EmitirComprobanteForm::estadoEmitido() const
{
    if (!m_ultimaEmision || !m_ultimaEmision->emitido())
        return {};
    return m_ultimaEmision->estado.isEmpty() ? QStringLiteral("Enviado") : m_ultimaEmision->estado;
}
