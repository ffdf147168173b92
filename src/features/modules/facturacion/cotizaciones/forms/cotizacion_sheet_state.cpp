/*
 * Holds what the quote editor's fields contain and decides what can be edited, what is wrong and
 * what is sent on saving. A new quote starts from the entry data; an edited one is filled by
 * iniciarCarga(), aplicarDetalle() and terminarCarga(), or ends in fallarCarga(). Numbers stay as
 * typed text in each line and are read through shared field rules whenever the summary, the
 * validation or the form needs them. validar() should pass before formulario() is used, because
 * formulario() replaces unreadable values with defaults and reports nothing. tomarAlta() then
 * takes in the outcome of the creation.
 */
#include "features/modules/facturacion/cotizaciones/forms/cotizacion_sheet_state.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_form.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>

namespace {

namespace cl = cotizacion_lectura;

const Decimal kCotUno = Decimal::fromInteger(1);
const Decimal kCotCien = Decimal::fromInteger(100);
// Units are ten-thousandths, so 11800 stands for 1.18.
const Decimal kCotIgvDivisor = Decimal::fromUnits(11800);  // 1.18
const Decimal kCotIgvTasa = Decimal::fromUnits(1800);      // 0.18
const Decimal kCotCentavo = Decimal::fromUnits(100);       // 0.01
// Used when a loaded quote gives no validity and when the typed days cannot be read.
constexpr int kCotDiasPorDefecto = 15;
constexpr int kCotDiasCuotaCredito = 30;

bool cotPresente(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// A number in its shortest decimal form ("118", "2.5").
QString cotNumeroTexto(double d)
{
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// A Decimal without trailing zeros ("118", "100.5").
QString cotDecimalTexto(Decimal d)
{
    QString t = d.toString(4);
    // Zeros are cut only after a decimal point, since otherwise "100" would shrink to "1".
    // "118.0000" loses its zeros and then the bare point.
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

QString cotTexto(const QJsonObject &m, const char *key)
{
    return cl::texto(m.value(QLatin1String(key))).value_or(QString());
}

// The rate of a row: a number, or a text read in the C locale; 18 otherwise.
Decimal cotPorcentajeIgv(const QJsonObject &row)
{
    const QJsonValue v = row.value(QStringLiteral("porcentaje_igv"));
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    if (v.isString()) {
        if (const std::optional<Decimal> d = Decimal::fromString(v.toString().trimmed()))
            return *d;
    }
    return Decimal::fromInteger(18);
}

// A row without a code counts as "10", the one code for which the price is taken to include IGV.
QString cotTipAfeIgv(const QJsonObject &row)
{
    return cl::texto(row.value(QStringLiteral("tip_afe_igv"))).value_or(QStringLiteral("10"));
}

// A rate of 18 gives 1 + 18 / 100 = 1.18.
Decimal cotFactor(Decimal porcentaje)
{
    return kCotUno + porcentaje.dividedBy(kCotCien);
}

// A typed number as the summary counts it: the field's reading, else 0.
Decimal cotLeido(const QString &texto, const NumberFieldRule &rule)
{
    return readMontoField(texto, rule).value.value_or(Decimal());
}

std::optional<QString> cotRechazo(const QString &texto, const NumberFieldRule &rule)
{
    const NumberFieldReading r = readMontoField(texto, rule);
    // A rejection may come with an empty text; the rule's general message then stands in, so the
    // caller gets something to show.
    if (r.error)
        return r.error->isEmpty() ? rule.invalidMessage : *r.error;
    return std::nullopt;
}

// A trimmed text, or none when it is empty.
std::optional<QString> cotNoVacio(const QString &texto)
{
    const QString t = texto.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

// ---- One line

CotizacionLineaDetalle::CotizacionLineaDetalle(const QString &cantidad_, const QString &codigo_, int codigoModo,
                                               const QString &descripcion_, const QString &precio_,
                                               const QString &unidad_)
    : codigo(codigo_)
    , descripcion(descripcion_)
    , cantidad(cantidad_)
    , precio(precio_)
    , m_codigoModo(codigoModo >= sinCodigo && codigoModo <= manual ? codigoModo : sinCodigo)
{
    // The unit depends on the item type, which depends on the mode, so it is settled here, after
    // the mode has been brought into range. The code text is kept as given, even when the mode
    // falls back to sinCodigo.
    unidad = FacturacionDetalleCatalogo::normalizarUnidad(
        unidad_, FacturacionDetalleCatalogo::tipoItemDesdeCodigoModo(m_codigoModo, unidad_));
}

QStringList CotizacionLineaDetalle::etiquetasModo()
{
    return {QStringLiteral("Sin código"), QStringLiteral("Servicio (SERV)"), QStringLiteral("Producto (PROD)"),
            QStringLiteral("Otros (ZZ)"), QStringLiteral("Manual…")};
}

// Case and outer spaces are ignored, so " serv " is servicio. An unknown code becomes manual, the
// mode in which aplicarCodigoPorModo() leaves the text alone.
int CotizacionLineaDetalle::inferCodigoModo(const QString &codigo)
{
    const QString c = codigo.trimmed().toUpper();
    if (c.isEmpty())
        return sinCodigo;
    if (c == QLatin1String("SERV"))
        return servicio;
    if (c == QLatin1String("PROD"))
        return producto;
    if (c == QLatin1String("ZZ"))
        return otros;
    return manual;
}

// The editor works with prices that include IGV. Such a price is used as it comes; otherwise it is
// derived from the value without IGV. A value of 100 at 18 % becomes "118" under code "10" and
// stays "100" under any other code. With neither present the field is left empty.
QString CotizacionLineaDetalle::precioConIgvDesdeMap(const QJsonObject &row)
{
    const QJsonValue conIgv = cl::primero(row, {"mto_precio_unitario", "precio_unitario"});
    if (cotPresente(conIgv))
        return conIgv.isDouble() ? cotNumeroTexto(conIgv.toDouble()) : json::text(conIgv);
    const QJsonValue valor = cl::primero(row, {"mto_valor_unitario", "valor_unitario"});
    if (!cotPresente(valor))
        return QString();
    const bool gravado = cotTipAfeIgv(row) == QLatin1String("10");
    const Decimal factor = cotFactor(cotPorcentajeIgv(row));
    if (valor.isDouble()) {
        if (!gravado)
            return cotNumeroTexto(valor.toDouble());
        return cotDecimalTexto(Decimal::fromDouble(valor.toDouble()) * factor);
    }
    const QString texto = json::text(valor);
    QString punto = texto;
    // A decimal comma is accepted in texts: "2,5" is read as 2.5 and, taxed at 18 %, gives "2.95".
    punto.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<Decimal> leido = Decimal::fromString(punto.trimmed());
    // Text that is not a number is handed on unchanged, so the field shows what was stored and the
    // price rule judges it.
    if (!leido)
        return texto;
    return cotDecimalTexto(gravado ? *leido * factor : *leido);
}

CotizacionLineaDetalle CotizacionLineaDetalle::fromMap(const QJsonObject &row)
{
    const QString codigo = cotTexto(row, "codigo");
    const QJsonValue cantidadValue = row.value(QStringLiteral("cantidad"));
    // Only an absent or null quantity becomes 1. A text is kept as it is, even an unreadable one,
    // for the quantity rule to judge.
    QString cantidad = QStringLiteral("1");
    if (cantidadValue.isDouble())
        cantidad = cotNumeroTexto(cantidadValue.toDouble());
    else if (cotPresente(cantidadValue))
        cantidad = json::text(cantidadValue);
    CotizacionLineaDetalle linea(cantidad, codigo, inferCodigoModo(codigo), cotTexto(row, "descripcion"),
                                 precioConIgvDesdeMap(row),
                                 cl::texto(row.value(QStringLiteral("unidad"))).value_or(QStringLiteral("NIU")));
    // The constructor takes no tax data, so both fields are set afterwards; detalle() needs them
    // to split the IGV from the price.
    linea.tipAfeIgv = cotTipAfeIgv(row);
    linea.porcentajeIgv = cotPorcentajeIgv(row);
    return linea;
}

QString CotizacionLineaDetalle::tipoItem() const
{
    return FacturacionDetalleCatalogo::tipoItemDesdeCodigoModo(m_codigoModo, unidad);
}

// The order matters: the code follows the new mode, and the unit is normalised last because the
// item type is derived from that mode together with the current unit.
void CotizacionLineaDetalle::aplicarCodigoModoYUnidad(int modo)
{
    m_codigoModo = modo >= sinCodigo && modo <= manual ? modo : sinCodigo;
    aplicarCodigoPorModo();
    unidad = FacturacionDetalleCatalogo::normalizarUnidad(unidad, tipoItem());
}

void CotizacionLineaDetalle::aplicarCodigoPorModo()
{
    switch (m_codigoModo) {
    case sinCodigo:
        codigo.clear();
        break;
    case servicio:
        codigo = QStringLiteral("SERV");
        break;
    case producto:
        codigo = QStringLiteral("PROD");
        break;
    case otros:
        codigo = QStringLiteral("ZZ");
        break;
    // In manual mode the code belongs to the user and is left untouched.
    default:
        break;
    }
}

// The unit that ends up stored may differ from the one passed in, since it is fitted to the line's
// item type.
void CotizacionLineaDetalle::setUnidad(const QString &nueva)
{
    unidad = FacturacionDetalleCatalogo::normalizarUnidad(nueva, tipoItem());
}

// An unreadable quantity counts as 0 here, so it adds nothing to the summary, whereas detalle()
// falls back to 1.
Decimal CotizacionLineaDetalle::cantidadEstimada() const
{
    return cotLeido(cantidad, CotizacionSheetState::reglaCantidad());
}

Decimal CotizacionLineaDetalle::precioConIgvIngresado() const
{
    return cotLeido(precio, CotizacionSheetState::reglaPrecio());
}

// A line without a description is neither summed nor sent, so its numbers are not judged and
// cannot block saving.
std::optional<QString> CotizacionLineaDetalle::errorCantidad() const
{
    return tieneDescripcion() ? cotRechazo(cantidad, CotizacionSheetState::reglaCantidad()) : std::nullopt;
}

std::optional<QString> CotizacionLineaDetalle::errorPrecio() const
{
    return tieneDescripcion() ? cotRechazo(precio, CotizacionSheetState::reglaPrecio()) : std::nullopt;
}

// Meant for lines that passed the field checks: an unreadable quantity becomes 1 and an unreadable
// price 0, without any notice.
CotizacionFormularioLinea CotizacionLineaDetalle::detalle() const
{
    CotizacionFormularioLinea l;
    l.codigo = codigo.trimmed();
    l.descripcion = descripcion.trimmed();
    l.unidad = unidad;
    l.cantidad = readMontoField(cantidad, CotizacionSheetState::reglaCantidad()).value.value_or(Decimal::fromInteger(1));
    const Decimal precioIgv = precioConIgvIngresado();
    // The service takes the value without IGV unrounded; only a taxed line carries IGV in its price.
    l.precio = precioIgv;
    // The price stays as typed and the divisor travels beside it, so nothing is rounded at this
    // point. A price of 118 at 18 % goes out as 118 with divisor 1.18, which stands for a value of
    // 100.
    if (tipAfeIgv == QLatin1String("10"))
        l.divisorIgv = cotFactor(porcentajeIgv);
    l.tipAfeIgv = tipAfeIgv;
    l.porcentajeIgv = porcentajeIgv;
    return l;
}

// ---- The editor

const NumberFieldRule &CotizacionSheetState::reglaCantidad()
{
    // Built once as a copy of the voucher form's rule, so its other limits stay shared; only the
    // obligation to fill the field and its message are changed here.
    static const NumberFieldRule r = [] {
        NumberFieldRule regla = EmitirComprobanteForm::reglaCantidad();
        regla.required = true;
        regla.requiredMessage = QStringLiteral("Indica la cantidad.");
        return regla;
    }();
    return r;
}

const NumberFieldRule &CotizacionSheetState::reglaPrecio()
{
    return EmitirComprobanteForm::reglaPrecio();
}

CotizacionSheetState::CotizacionSheetState(const Entradas &entradas, QDate hoy)
    : serie(QStringLiteral("COT1")), m_entradas(entradas), m_hoy(hoy)
{
    fechaEmision = hoy.toString(QStringLiteral("yyyy-MM-dd"));
    // The editor holds at least one line from the start; quitarLinea() and aplicarDetalle() keep
    // it that way.
    lineas.append(CotizacionLineaDetalle());
    // The entry defaults apply to a new quote only. A series that is not 4 characters long becomes
    // "COT1"; "usd" is taken as USD, and a currency other than USD or PEN becomes PEN.
    if (!esEdicion()) {
        const QString s = entradas.serieDefault.trimmed();
        serie = s.size() == 4 ? s : QStringLiteral("COT1");
        const QString m = entradas.monedaInicial.trimmed().toUpper();
        moneda = m == QLatin1String("USD") || m == QLatin1String("PEN") ? m : QStringLiteral("PEN");
    }
}

// Clears the earlier failure as the new read begins. Each start must be closed by terminarCarga()
// or fallarCarga(), which release the busy mark.
void CotizacionSheetState::iniciarCarga()
{
    m_busy.setLoading(true);
    m_errorCarga.reset();
}

// Overwrites the fields from the service's answer but leaves the read open: terminarCarga() must
// follow to open the filled sections and mark the detail as read.
void CotizacionSheetState::aplicarDetalle(const QJsonObject &row)
{
    m_editable = json::isTrue(row.value(QStringLiteral("puede_editarse")));
    m_enviable = json::isTrue(row.value(QStringLiteral("puede_enviarse")));
    m_aceptable = json::isTrue(row.value(QStringLiteral("puede_aceptarse")));
    m_numeroCompleto = cl::texto(cl::primero(row, {"numero_completo", "numero"})).value_or(QString());
    // An answer without a series keeps the one already held.
    if (const std::optional<QString> s = cl::texto(row.value(QStringLiteral("serie"))))
        serie = *s;
    // The creation date stands in for a missing issue date; with neither, the date set by the
    // constructor remains.
    QString fecha = cl::fechaCorta(row.value(QStringLiteral("fecha_emision")));
    if (fecha.isEmpty())
        fecha = cl::fechaCorta(row.value(QStringLiteral("creado_en")));
    if (!fecha.isEmpty())
        fechaEmision = fecha;
    diasValidez = QString::number(cotizacionDiasValidezDesdeMap(row).value_or(kCotDiasPorDefecto));
    moneda = cl::texto(row.value(QStringLiteral("moneda"))).value_or(QStringLiteral("PEN"));
    const QJsonValue formaPagoValue = row.value(QStringLiteral("forma_pago"));
    // The payment form changes only when the answer carries an object with a type; otherwise the
    // current one stays.
    if (formaPagoValue.isObject()) {
        if (const std::optional<QString> tipo = cl::texto(formaPagoValue.toObject().value(QStringLiteral("tipo"))))
            formaPago = *tipo;
    }
    const QJsonValue clienteValue = cl::primero(row, {"cliente", "client"});
    // Without a client object the client fields are left as they were, while an object that lacks
    // some keys empties those fields.
    if (clienteValue.isObject()) {
        const QJsonObject c = clienteValue.toObject();
        tipoDoc = cl::texto(cl::primero(c, {"tipo_documento", "tipo_doc"})).value_or(QStringLiteral("6"));
        numDoc = cl::texto(cl::primero(c, {"numero_documento", "num_doc"})).value_or(QString());
        razonSocial = cotTexto(c, "razon_social");
        direccion = cotTexto(c, "direccion");
        email = cotTexto(c, "email");
        telefono = cotTexto(c, "telefono");
    }
    const QJsonValue contactoValue = row.value(QStringLiteral("contacto"));
    if (contactoValue.isObject()) {
        const QJsonObject c = contactoValue.toObject();
        contactoNombre = cotTexto(c, "nombre");
        contactoTelefono = cotTexto(c, "telefono");
        contactoEmail = cotTexto(c, "email");
    }
    condiciones = cotTexto(row, "condiciones");
    notas = cotTexto(row, "notas");
    // The service keeps the merged texts under "observacion": reading them
    // back keeps a later save from erasing them.
    observaciones = cl::texto(cl::primero(row, {"observaciones", "observacion"})).value_or(QString());

    // The lines are replaced as a whole, so reading twice does not double them. "items" is
    // consulted only when "detalles" is missing or empty.
    lineas.clear();
    QJsonArray lista = row.value(QStringLiteral("detalles")).toArray();
    if (lista.isEmpty())
        lista = row.value(QStringLiteral("items")).toArray();
    // Entries that are not objects are skipped. If none is left, a blank line is added so the
    // editor still has one to fill.
    for (const QJsonValue &v : std::as_const(lista)) {
        if (v.isObject())
            lineas.append(CotizacionLineaDetalle::fromMap(v.toObject()));
    }
    if (lineas.isEmpty())
        lineas.append(CotizacionLineaDetalle());
}

void CotizacionSheetState::terminarCarga(const QList<Cliente> &clientes)
{
    // A section that holds text has to be opened, because formulario() leaves out hidden ones and
    // a save would drop their content. This is why the call comes after aplicarDetalle().
    contactoVisible = !contactoNombre.trimmed().isEmpty() || !contactoTelefono.trimmed().isEmpty() ||
                      !contactoEmail.trimmed().isEmpty();
    condicionesVisible = !condiciones.trimmed().isEmpty();
    notasVisible = !notas.trimmed().isEmpty();
    observacionesVisible = !observaciones.trimmed().isEmpty();
    sincronizarSeleccionDropdownConRuc(clientes);
    m_busy.setLoading(false);
    // From here on controles() can offer save, send and accept for an edited quote.
    m_detalleLeido = true;
}

// The detail is not marked as read, so an edited quote whose first read failed cannot be saved
// over with blank fields.
void CotizacionSheetState::fallarCarga(const QString &mensaje)
{
    m_busy.setLoading(false);
    m_errorCarga = mensaje;
}

void CotizacionSheetState::agregarDescripcionesHistoricas(const QStringList &nuevas)
{
    for (const QString &d : nuevas) {
        // The comparison is exact, so "Papel" and "papel" are both kept; the first occurrence
        // fixes the position.
        if (!m_descripciones.contains(d))
            m_descripciones.append(d);
    }
}

// Finds the typed text anywhere in a description, ignoring case: "pel" finds "Papel". Nothing
// typed gives no suggestions rather than the full list.
QStringList CotizacionSheetState::sugerenciasDescripcion(const QString &texto) const
{
    if (texto.isEmpty())
        return {};
    const QString buscado = texto.toLower();
    QStringList out;
    for (const QString &d : m_descripciones) {
        if (d.toLower().contains(buscado))
            out.append(d);
    }
    return out;
}

CotizacionSheetControles CotizacionSheetState::controles() const
{
    const bool ocupado_ = ocupado();
    // A new quote has nothing to read, so only an edited one waits for its detail.
    const bool leido = !esEdicion() || m_detalleLeido;
    CotizacionSheetControles c;
    c.emision = m_editable && !ocupado_;
    // Being writable depends on the quote alone and being enabled on the running work alone, so
    // texts are disabled during a save without turning read-only.
    c.textosEscribibles = m_editable;
    c.textosHabilitados = !ocupado_;
    c.selectoresCliente = m_editable && !ocupado_;
    c.contactoEscribible = m_editable;
    c.quitarContacto = m_editable;
    c.agregarLineaVisible = m_editable;
    c.agregarLinea = !ocupado_;
    // The last line cannot be removed, the same limit that quitarLinea() enforces.
    c.quitarLinea = m_editable && lineas.size() > 1;
    c.selectoresLinea = m_editable;
    c.informacionAdicional = m_editable;
    c.guardar = m_editable && !ocupado_ && leido;
    c.cancelar = !ocupado_;
    c.soloCerrar = esEdicion() && !m_editable;
    c.banner = esEdicion() && (m_enviable || m_aceptable);
    c.enviar = m_enviable && !ocupado_ && leido;
    c.aceptar = m_aceptable && !ocupado_ && leido;
    return c;
}

// Before a number is known the name is built from the id, such as "cotizacion-12", with 0 for a
// quote that has no id yet.
QString CotizacionSheetState::nombrePdf() const
{
    if (!m_numeroCompleto.trimmed().isEmpty())
        return cotizacionNumeroDisplay(m_numeroCompleto);
    return QStringLiteral("cotizacion-%1").arg(m_entradas.cotizacionId.value_or(0));
}

// ---- Client and contact

QList<Cliente> CotizacionSheetState::clientesActivosOrdenados(const QList<Cliente> &activos)
{
    QList<Cliente> out;
    for (const Cliente &c : activos) {
        if (c.esActivo)
            out.append(c);
    }
    // The stable sort keeps clients whose names differ only in case in the order they arrived.
    std::stable_sort(out.begin(), out.end(), [](const Cliente &a, const Cliente &b) {
        return a.displayName().toLower() < b.displayName().toLower();
    });
    return out;
}

// Replaces all the client's data together. A detail the chosen client lacks becomes empty, so
// nothing of the previous client remains beside the new number.
void CotizacionSheetState::aplicarClienteMaestro(const Cliente &cliente)
{
    if (!m_editable)
        return;
    idClienteSeleccionado = cliente.idCliente;
    tipoDoc = QStringLiteral("6");
    numDoc = cliente.rucCliente;
    const QString razon = cliente.razonSocial.value_or(QString()).trimmed();
    // A blank legal name gives way to the trade name, which may be empty too; validar() then asks
    // for it.
    razonSocial = razon.isEmpty() ? cliente.nombreComercial.value_or(QString()).trimmed() : razon;
    direccion = cliente.direccion.value_or(QString()).trimmed();
    email = cliente.email.value_or(QString()).trimmed();
    telefono = cliente.telefono.value_or(QString()).trimmed();
}

void CotizacionSheetState::onTipoDocChanged(const QString &codigo)
{
    // An empty code is ignored, so the document type already chosen survives.
    if (codigo.isEmpty() || !m_editable)
        return;
    tipoDoc = codigo;
}

void CotizacionSheetState::sincronizarSeleccionDropdownConRuc(const QList<Cliente> &clientes)
{
    // The old choice is dropped first, so that a number matching no client leaves none selected.
    // Among active clients with the same number the first one wins.
    idClienteSeleccionado.reset();
    const QString doc = numDoc.trimmed();
    if (doc.isEmpty())
        return;
    for (const Cliente &c : clientes) {
        if (c.esActivo && c.rucCliente.trimmed() == doc) {
            idClienteSeleccionado = c.idCliente;
            return;
        }
    }
}

void CotizacionSheetState::mostrarContacto()
{
    if (m_editable)
        contactoVisible = true;
}

void CotizacionSheetState::ocultarContacto()
{
    if (!m_editable)
        return;
    contactoVisible = false;
    // Hiding also clears the texts, so showing the section again starts from empty fields.
    contactoNombre.clear();
    contactoTelefono.clear();
    contactoEmail.clear();
}

// ---- Lines and summary

void CotizacionSheetState::agregarLinea()
{
    lineas.append(CotizacionLineaDetalle());
}

// Returns false and changes nothing for an index out of range or when a single line is left.
bool CotizacionSheetState::quitarLinea(int indice)
{
    if (lineas.size() <= 1 || indice < 0 || indice >= lineas.size())
        return false;
    lineas.removeAt(indice);
    return true;
}

// Adds quantity times price with IGV over the described lines: 2 at 59 gives 118. A number that
// cannot be read counts as 0, so the sum is usable while the user is still typing.
Decimal CotizacionSheetState::totalConIgvEstimado() const
{
    Decimal suma;
    for (const CotizacionLineaDetalle &l : lineas) {
        if (l.tieneDescripcion())
            suma += l.cantidadEstimada() * l.precioConIgvIngresado();
    }
    return suma;
}

// One rate of 18 % is applied to the whole sum, whatever the lines' own rates: 118 / 1.18 = 100.
Decimal CotizacionSheetState::baseImponibleEstimada() const
{
    return totalConIgvEstimado().dividedBy(kCotIgvDivisor);
}

Decimal CotizacionSheetState::igvEstimado() const
{
    // Taken from the base and not from the total: 100 * 0.18 = 18.
    return baseImponibleEstimada() * kCotIgvTasa;
}

Decimal CotizacionSheetState::totalEstimado() const
{
    // Added up from the two figures above, so the summary's parts match its total: 100 + 18 = 118.
    return baseImponibleEstimada() + igvEstimado();
}

// ---- Saving

std::optional<int> CotizacionSheetState::lineaConError() const
{
    for (int i = 0; i < lineas.size(); ++i) {
        if (lineas[i].errorCantidad() || lineas[i].errorPrecio())
            return i;
    }
    return std::nullopt;
}

// Returns the first failure only, in the order of the checks, or none when the form may be saved.
std::optional<QString> CotizacionSheetState::validar() const
{
    if (serie.trimmed().size() != 4)
        return QStringLiteral("La serie debe tener exactamente 4 caracteres (ej. COT1).");
    if (fechaEmision.trimmed().isEmpty())
        return QStringLiteral("Indica la fecha de emisión.");
    bool ok = false;
    const qint64 dias = diasValidez.trimmed().toLongLong(&ok);
    // Only a whole number of at least 1 passes; an empty text, "1.5" and "0" are refused.
    if (!ok || dias < 1)
        return QStringLiteral("Días de validez inválidos.");
    if (razonSocial.trimmed().isEmpty())
        return QStringLiteral("Indica la razón social del cliente.");
    if (numDoc.trimmed().isEmpty())
        return QStringLiteral("Indica el documento del cliente.");
    if (const std::optional<int> i = lineaConError()) {
        const CotizacionLineaDetalle &l = lineas[*i];
        // The quantity's reason goes before the price's. Lines are counted from 1 in the message,
        // so index 1 reads "Línea 2".
        const QString motivo = l.errorCantidad().value_or(l.errorPrecio().value_or(QString()));
        return QStringLiteral("Línea %1: %2").arg(*i + 1).arg(motivo);
    }
    // The line checks skip lines without a description, so a form with none would pass them. This
    // one demands a described line whose price gives a value.
    const bool alguna = std::any_of(lineas.cbegin(), lineas.cend(), [](const CotizacionLineaDetalle &l) {
        return l.tieneDescripcion() && readMontoField(l.precio, reglaPrecio()).value.has_value();
    });
    if (!alguna)
        return QStringLiteral("Añade al menos una línea con descripción y precio (incl. IGV).");
    // A sale on credit needs its instalment, and there is none for a total below 0.01.
    if (esCredito() && !cuotaCreditoPorDefecto())
        return QStringLiteral("Para crédito el total debe ser mayor a 0 (revisá cantidades y precios).");
    return std::nullopt;
}

std::optional<CotizacionFormularioCuota> CotizacionSheetState::cuotaCreditoPorDefecto() const
{
    const Decimal total = totalConIgvEstimado();
    if (total < kCotCentavo)
        return std::nullopt;
    // The due date counts from the issue date, or from the day the editor was given when that text
    // is not a date. An issue on 1 March falls due on 31 March.
    const QDate base = cl::fechaIso(fechaEmision.trimmed()).value_or(m_hoy);
    return CotizacionFormularioCuota{moneda, total.roundedToCents(),
                                     base.addDays(kCotDiasCuotaCredito).toString(QStringLiteral("yyyy-MM-dd"))};
}

// Builds the request data from the current fields, trimmed, with blank optional texts passed as
// none. It checks nothing itself.
CotizacionFormulario CotizacionSheetState::formulario() const
{
    CotizacionFormulario f;
    // Company, branch and operation type are filled in only when creating; an edit leaves them
    // unset.
    if (!esEdicion()) {
        f.companyId = m_entradas.companyId;
        f.branchId = m_entradas.branchId;
        f.tipoOperacion = QStringLiteral("0101");
    }
    f.serie = serie.trimmed();
    f.fechaEmision = fechaEmision.trimmed();
    bool ok = false;
    const qint64 dias = diasValidez.trimmed().toLongLong(&ok);
    f.diasValidez = ok ? dias : qint64(kCotDiasPorDefecto);
    f.moneda = moneda;
    f.formaPago = formaPago;
    // Worked out afresh from the lines, so the instalment matches the total at the moment of
    // saving.
    if (esCredito())
        f.cuota = cuotaCreditoPorDefecto();
    f.cliente.tipoDocumento = cotNoVacio(tipoDoc).value_or(QStringLiteral("6"));
    f.cliente.numeroDocumento = numDoc.trimmed();
    f.cliente.razonSocial = razonSocial.trimmed();
    f.cliente.direccion = cotNoVacio(direccion);
    f.cliente.email = cotNoVacio(email);
    f.cliente.telefono = cotNoVacio(telefono);
    // Only a visible contact is passed on; the same holds for the three text sections below.
    if (contactoVisible) {
        f.contactoNombre = cotNoVacio(contactoNombre);
        f.contactoTelefono = cotNoVacio(contactoTelefono);
        f.contactoEmail = cotNoVacio(contactoEmail);
    }
    for (const CotizacionLineaDetalle &l : lineas) {
        // Blank lines are left out without notice, so the empty line the editor keeps open never
        // reaches the service.
        if (l.tieneDescripcion())
            f.detalles.append(l.detalle());
    }
    if (condicionesVisible)
        f.condiciones = cotNoVacio(condiciones);
    if (notasVisible)
        f.notas = cotNoVacio(notas);
    if (observacionesVisible)
        f.observaciones = cotNoVacio(observaciones);
    return f;
}

bool CotizacionSheetState::tomarAlta(const IssueResult<CotizacionResumen> &resultado)
{
    // The way to check again is kept only while the outcome is unknown. Any other outcome clears
    // one left by an earlier attempt.
    m_comprobarAlta = resultado.end == IssueEnd::unknown ? resultado.checkAgain : nullptr;
    if (resultado.issued()) {
        m_errorGuardado.reset();
        // A creation can succeed without a record to read; the result is still true, but no id is
        // known.
        m_creada = resultado.record ? std::optional<qint64>(resultado.record->id) : std::nullopt;
        return true;
    }
    // Covers failed and unknown outcomes alike; the fields stay untouched, so the user's entries
    // are not lost.
    m_errorGuardado = resultado.message;
    return false;
}
