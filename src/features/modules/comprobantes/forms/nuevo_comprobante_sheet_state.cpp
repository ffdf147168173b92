/*
 * Holds what the user types into a voucher form, derives tax and withholding amounts from the
 * total's text, and decides when the form may move between steps. The constructor turns the
 * opening data into a main expense plus related ids, applies a stored draft when one is edited,
 * and sets hooks to run after a load. User edits ignore an unchanged value; otherwise they store
 * it and mark the sheet as touched. A new total passes through the item lines before changed()
 * goes out, so listeners read settled amounts. Going forward depends on problemaPasoSiguiente()
 * returning no text, while going back checks no field.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "core/async/async.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_origen.h"

#include "core/formatting/app_format.h"
#include "core/formatting/number_field_rule.h"
#include "core/time/clock.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"

#include <QRegularExpression>

namespace {

using nuevo_comprobante_numeros::kCentimo;

// Position of the expense the voucher is built around: the first free-grouping group row, wherever
// it stands, else row 0. An empty list gives none, which leaves the sheet without a main expense
// until one is chosen.
std::optional<int> indiceBase(const QList<GastoPendiente> &iniciales)
{
    if (iniciales.isEmpty())
        return std::nullopt;
    for (int i = 0; i < iniciales.size(); ++i) {
        if (gastoEsFilaGrupoAgrupacionLibre(iniciales[i]))
            return i;
    }
    return 0;
}

} // namespace

NuevoComprobanteSheetState::NuevoComprobanteSheetState(NuevoComprobanteDependencias deps,
                                                       NuevoComprobanteEntrada entrada, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_entrada(std::move(entrada))
{
    // The first step's flows run after each load.
    m_origen = new NuevoComprobanteOrigen(*this);
    // The hooks capture this and run only when a load ends, so they may name state the constructor
    // has not filled yet. setTrasCarga() replaces the whole struct: a caller that leaves a hook
    // empty loses the default set here.
    m_trasCarga.prefillDesdeComprobanteExistente = [this] { m_origen->prefillDetalleDesdeComprobanteExistente(); };
    m_trasCarga.cargarHistorialEconomico = [this] {
        // Started without waiting for it, so the rest of the after-load work does not wait for the
        // history read.
        startDetached(m_origen->cargarHistorialEconomico(), QStringLiteral("comprobante: historial del económico"));
    };
    m_trasCarga.autoseleccionPago = [this] { m_origen->autoselectPagoSugerido(); };
    m_fechaEmision = hoy();
    const QList<GastoPendiente> &iniciales = m_entrada.gastosIniciales;
    // The base row becomes the main expense and the other rows give their ids once each, in list
    // order. With ids 4, 7, 9, 9 and the group row at index 1, the main expense is 7 and the
    // related ids are 4 and 9.
    if (const std::optional<int> base = indiceBase(iniciales)) {
        m_gastoPrincipal = iniciales[*base];
        for (int i = 0; i < iniciales.size(); ++i) {
            if (i != *base && !m_gastosRelacionadosIds.contains(iniciales[i].idGasto))
                m_gastosRelacionadosIds.append(iniciales[i].idGasto);
        }
        // The voucher names the application line of its one expense.
        const std::optional<qint64> ap = m_entrada.comprobanteInicial
                                             ? idAplicacionColumnaComprobanteCanonico(*m_entrada.comprobanteInicial)
                                             : std::nullopt;
        if (ap && *ap >= 1 && iniciales.size() == 1 && iniciales.first().idAplicacionPago == ap) {
            m_gastoPrincipal = iniciales.first();
            m_gastosRelacionadosIds.clear();
        }
        asegurarGastosExtraPlanAgrupacionLibre();
    }
    if (esBorradorEnEdicion()) {
        // A draft opens on the items step with the stored voucher in its fields.
        m_paso = NuevoComprobantePaso::items;
        // The opening rows stand in for the loaded lists and must be in place before the draft is
        // applied. The payments list is still empty at this point.
        m_gastos = m_entrada.gastosIniciales;
        m_comprobantesExistentes = m_entrada.comprobantes;
        aplicarBorradorCargado(*m_entrada.comprobanteInicial);
    }
    // Same condition as esNuevo(): only a new voucher is given a starting line, so a draft or a
    // consultation does not gain an extra one.
    if (!m_entrada.comprobanteBorradorId && !m_entrada.soloLectura)
        agregarDetalleInicial();
    // The after-load flows of the lines' suggestions (the unit prices come at the
    // end of the first step's supplier history); a caller's hooks replace them.
    m_trasCarga.sugerenciaDescripcion = [this] { aplicarSugerenciaDescripcionDesdeGastoSiAplica(); };
    m_trasCarga.detallePorGasto = [this] {
        aplicarDetalleUnicoSiPagoParaTodos();
        aplicarDetalleLineasSiPlanAgrupacionLibre();
    };
}

NuevoComprobanteSheetState::~NuevoComprobanteSheetState() = default;

bool NuevoComprobanteSheetState::esBorradorEnEdicion() const
{
    // The id alone is not enough: the constructor dereferences comprobanteInicial on the strength
    // of this test, so the row must be part of it.
    return m_entrada.comprobanteBorradorId && m_entrada.comprobanteInicial && !m_entrada.soloLectura;
}

QDate NuevoComprobanteSheetState::hoy() const
{
    // The day is taken in local time, since the UTC date may already be the next one: at 02:00
    // UTC, a machine five hours behind still gets the previous day. The injected clock lets a
    // caller fix the date.
    const Clock &reloj = m_deps.reloj ? *m_deps.reloj : appClock();
    return reloj.nowUtc().toLocalTime().date();
}

void NuevoComprobanteSheetState::marcarSucio()
{
    m_sucio = true;
}

// ---- typed fields ----

void NuevoComprobanteSheetState::setModo(NuevoComprobanteModo modo)
{
    // Picking the current origin again must stop here, because a real change clears the general
    // part of the voucher.
    if (m_modo == modo)
        return;
    m_modo = modo;
    marcarSucio();
    limpiarParteGeneral();
}

void NuevoComprobanteSheetState::setTipo(const QString &tipo)
{
    if (m_tipo == tipo)
        return;
    m_tipo = tipo;
    // The origin is written straight to the member instead of through setModo(), which would also
    // clear the general part while the user is only changing the type.
    if (comprobanteTipoSoloOperativo(tipo)) {
        // The purchase book holds no such documents.
        m_modo = NuevoComprobanteModo::escanear;
        m_compraLibroSel.reset();
    }
    // Leaving the fee receipt type drops the withholding mark, and coming back does not restore
    // it.
    if (!comprobanteEsRh(tipo))
        m_aplicaRetencionRh = false;
    marcarSucio();
    emit changed();
}

void NuevoComprobanteSheetState::setAplicaRetencionRh(bool aplica)
{
    // The mark is stored whatever the type is. The derived amounts test esRh() as well, so it has
    // no effect on them for other types.
    if (m_aplicaRetencionRh == aplica)
        return;
    m_aplicaRetencionRh = aplica;
    marcarSucio();
    emit changed();
}

void NuevoComprobanteSheetState::setMoneda(const QString &moneda)
{
    if (m_moneda == moneda)
        return;
    m_moneda = moneda;
    marcarSucio();
    emit changed();
}

void NuevoComprobanteSheetState::setFechaEmision(const QDate &fecha)
{
    // An invalid date is ignored and the last valid one stays, so the field cannot be emptied
    // through here.
    if (!fecha.isValid() || m_fechaEmision == fecha)
        return;
    m_fechaEmision = fecha;
    marcarSucio();
    emit changed();
}

namespace {

// Tells whether the text really changed. The setters stop on false, so a view that writes the same
// text back while handling changed() does not start another round of signals.
bool asignar(QString &campo, const QString &texto)
{
    if (campo == texto)
        return false;
    campo = texto;
    return true;
}

} // namespace

void NuevoComprobanteSheetState::setSerie(const QString &texto)
{
    if (!asignar(m_serie, texto))
        return;
    // The old message goes as soon as the text changes. The new text is not judged until
    // validarCamposPaso2() runs again.
    m_campos.clear(NuevoComprobanteCampo::serie);
    marcarSucio();
    emit changed();
}

void NuevoComprobanteSheetState::setNumero(const QString &texto)
{
    if (!asignar(m_numero, texto))
        return;
    m_campos.clear(NuevoComprobanteCampo::numero);
    marcarSucio();
    emit changed();
}

void NuevoComprobanteSheetState::setRuc(const QString &texto)
{
    if (!asignar(m_ruc, texto))
        return;
    marcarSucio();
    emit changed();
}

void NuevoComprobanteSheetState::setRazonSocial(const QString &texto)
{
    if (!asignar(m_razonSocial, texto))
        return;
    marcarSucio();
    emit changed();
}

void NuevoComprobanteSheetState::setTotalTexto(const QString &texto)
{
    if (!asignar(m_totalTexto, texto))
        return;
    m_campos.clear(NuevoComprobanteCampo::total);
    marcarSucio();
    // The lines are adjusted before changed() is sent; the other way round, listeners would read
    // lines that still match the old total.
    onTotalCambiado();
    emit changed();
}

void NuevoComprobanteSheetState::setTotal(Decimal monto)
{
    // Unlike setTotalTexto(), this leaves m_sucio and the field's message alone, because a write
    // by the program is not a user edit. It also has no check for an equal value, so the line
    // rules and changed() run on each call.
    m_totalTexto = monto > Decimal() ? monto.toString(2) : QString();
    onTotalCambiado();
    emit changed();
}

void NuevoComprobanteSheetState::onTotalCambiado()
{
    sincronizarLineaUnicaDesdeTotalComprobante();
    propagarSaldoALineaFija();
}

void NuevoComprobanteSheetState::setAdjunto(std::optional<qint64> idArchivo, std::optional<QString> nombre)
{
    // Only the id and the name change here. The thumbnail in m_archivoBytes is kept separately,
    // and the sheet is not marked as touched.
    m_idArchivo = idArchivo;
    m_nombreArchivo = std::move(nombre);
    emit changed();
}

const QList<std::pair<QString, QString>> &NuevoComprobanteSheetState::tiposComprobante()
{
    // The second text of each pair is the value kept in m_tipo and compared letter by letter,
    // accents included; the first is only for display. Changing a value here would cut its link
    // with types already stored.
    static const QList<std::pair<QString, QString>> tipos{
        {QStringLiteral("Factura"), QStringLiteral("factura")},
        {QStringLiteral("Boleta"), QStringLiteral("boleta")},
        {QStringLiteral("Recibo por honorarios"), QStringLiteral("recibo por honorarios")},
        {QStringLiteral("Nota de crédito"), QStringLiteral("nota de crédito")},
        {QStringLiteral("Nota de débito"), QStringLiteral("nota de débito")},
        {QStringLiteral("Ticket"), QStringLiteral("ticket")},
        {QStringLiteral("Virtual"), QStringLiteral("virtual")},
    };
    return tipos;
}

const QStringList &NuevoComprobanteSheetState::monedas()
{
    static const QStringList lista{QStringLiteral("PEN"), QStringLiteral("USD"), QStringLiteral("EUR")};
    return lista;
}

QString NuevoComprobanteSheetState::etiquetaTipo(const QString &valor)
{
    // The comparison is exact, so "factura" gives "Factura" but "FACTURA" is not found and comes
    // back unchanged.
    for (const auto &[etiqueta, v] : tiposComprobante()) {
        if (v == valor)
            return etiqueta;
    }
    return valor;
}

// ---- derived amounts ----

Decimal NuevoComprobanteSheetState::totalComprobante() const
{
    return nuevo_comprobante_numeros::leerMonto(m_totalTexto);
}

bool NuevoComprobanteSheetState::esRh() const
{
    return comprobanteEsRh(m_tipo);
}

bool NuevoComprobanteSheetState::usaIgvAutomatico() const
{
    return comprobanteTipoLlevaIgv(m_tipo);
}

Decimal NuevoComprobanteSheetState::subtotalCalculado() const
{
    const Decimal total = totalComprobante();
    if (total <= Decimal())
        return Decimal();
    // For types with IGV the typed total is the gross amount and the base is taken out of it. For
    // the others the total itself, rounded to cents, is the subtotal.
    return usaIgvAutomatico() ? baseDesdeBrutoConIgv(total) : total.roundedToCents();
}

Decimal NuevoComprobanteSheetState::igvCalculado() const
{
    const Decimal total = totalComprobante();
    return total > Decimal() && usaIgvAutomatico() ? igvDesdeBruto(total) : Decimal();
}

Decimal NuevoComprobanteSheetState::retencionRhCalculada() const
{
    // Worked out on the subtotal, and zero unless the type is a fee receipt and the mark is set.
    return esRh() && m_aplicaRetencionRh ? retencionRhDesdeSubtotal(subtotalCalculado()) : Decimal();
}

Decimal NuevoComprobanteSheetState::totalParaCuadrePago() const
{
    // The flag is the same condition that retencionRhCalculada() uses, so flag and amount cannot
    // disagree. Keep both in step if the rule changes.
    return importeRendicionFiscalComprobante(esRh() && m_aplicaRetencionRh, m_tipo, retencionRhCalculada(),
                                             subtotalCalculado(), totalComprobante());
}

std::optional<QString> NuevoComprobanteSheetState::mensajeSiRucClienteNoCoincideConEmpresa() const
{
    static const QRegularExpression rucPeru11(QStringLiteral("^\\d{11}$"));
    const QString c = m_rucClienteDocumento.trimmed();
    // Only two known numbers that differ are reported. A customer text that is not exactly 11
    // digits, or a company RUC that is absent or blank, gives no message and so does not block the
    // step.
    if (!rucPeru11.match(c).hasMatch())
        return std::nullopt;
    const QString empresa = m_rucEmpresa.value_or(QString()).trimmed();
    if (empresa.isEmpty() || empresa == c)
        return std::nullopt;
    // Both values go in through one arg() call, which replaces the markers in a single pass, so a
    // percent sign inside a value is not taken for a marker.
    return QStringLiteral("El RUC del cliente en el comprobante (%1) no coincide con el RUC de la empresa en "
                          "configuración (%2).")
        .arg(c, empresa);
}

// ---- field rules ----

NumberFieldRule NuevoComprobanteSheetState::reglaTotal()
{
    NumberFieldRule r;
    r.required = true;
    r.range = NumberFieldRule::Range::aboveZero;
    // Empty, unreadable and not above zero share one text, so the user sees the same request
    // whatever went wrong.
    r.requiredMessage = QStringLiteral("Mayor a 0");
    r.invalidMessage = QStringLiteral("Mayor a 0");
    r.rangeMessage = QStringLiteral("Mayor a 0");
    return r;
}

NumberFieldRule NuevoComprobanteSheetState::reglaUnitario()
{
    NumberFieldRule r;
    r.range = NumberFieldRule::Range::zeroOrMore;
    r.invalidMessage = QStringLiteral("Inválido");
    return r;
}

NumberFieldRule NuevoComprobanteSheetState::reglaCantidad()
{
    NumberFieldRule r;
    r.range = NumberFieldRule::Range::aboveZero;
    r.invalidMessage = QStringLiteral("Mayor a 0");
    return r;
}

std::optional<QString> NuevoComprobanteSheetState::problemaLinea(int indice) const
{
    // An index outside the list counts as having no problem. For a real line the quantity is read
    // first, so its message hides one about the price until it is corrected.
    if (indice < 0 || indice >= m_detalle.size())
        return std::nullopt;
    const NuevoComprobanteLinea &l = m_detalle[indice];
    if (auto e = readCantidadField(l.cantidadTexto, reglaCantidad()).error)
        return e;
    return readMontoField(l.unitarioTexto, reglaUnitario()).error;
}

// ---- steps ----

bool NuevoComprobanteSheetState::validarCamposPaso2()
{
    const auto requerido = [](const QString &t) {
        return t.trimmed().isEmpty() ? std::optional<QString>(QStringLiteral("Requerido")) : std::nullopt;
    };
    // The three fields are checked before ok() is asked, so each bad one gets its own message in
    // the same pass instead of one per attempt.
    m_campos.set(NuevoComprobanteCampo::serie, requerido(m_serie));
    m_campos.set(NuevoComprobanteCampo::numero, requerido(m_numero));
    m_campos.set(NuevoComprobanteCampo::total, readMontoField(m_totalTexto, reglaTotal()).error);
    return m_campos.ok();
}

std::optional<QString> NuevoComprobanteSheetState::problemaPasoSiguiente()
{
    // Reset on each call; otherwise a plain warning would still be shown as an error after an
    // earlier RUC mismatch.
    m_problemaEsError = false;
    switch (m_paso) {
    case NuevoComprobantePaso::origen:
        if (!m_gastoPrincipal)
            return QStringLiteral("Selecciona el gasto base para el comprobante");
        return std::nullopt;
    case NuevoComprobantePaso::datos: {
        const bool camposOk = validarCamposPaso2();
        // Sent before any return, because the field messages may have appeared or gone whatever
        // the later checks say.
        emit changed();
        if (!camposOk)
            return m_campos.first();
        if (m_ruc.trimmed().isEmpty() && m_razonSocial.trimmed().isEmpty())
            return QStringLiteral("Ingresa al menos RUC o razón social del proveedor");
        if (totalComprobante() <= Decimal())
            return QStringLiteral("Ingresa un total mayor a 0");
        if (auto m = mensajeSiRucClienteNoCoincideConEmpresa()) {
            m_problemaEsError = true;
            return m;
        }
        return std::nullopt;
    }
    case NuevoComprobantePaso::items:
        // pasoSiguiente() does not reach this case, since it returns early on the items step. It
        // serves callers that ask for the problem directly.
        for (int i = 0; i < m_detalle.size(); ++i) {
            if (auto p = problemaLinea(i))
                return p;
        }
        if (cargaImpideGuardar()) {
            m_problemaEsError = true;
            return textoCargaImpideGuardar();
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool NuevoComprobanteSheetState::pasoSiguiente()
{
    // The text of the problem is dropped here; a caller that wants to show it asks
    // problemaPasoSiguiente() itself. On the items step the checks are not run at all.
    if (m_paso == NuevoComprobantePaso::items || problemaPasoSiguiente())
        return false;
    // Adding one relies on the steps being declared in order with consecutive values. A step
    // inserted in the enum changes where this leads, and pasoAnterior() too.
    const auto siguiente = static_cast<NuevoComprobantePaso>(static_cast<int>(m_paso) + 1);
    if (!nuevoComprobantePasoPermitido(m_paso, siguiente))
        return false;
    m_paso = siguiente;
    // Into the items: one line per expense where the payment or plan asks for it.
    if (m_paso == NuevoComprobantePaso::items) {
        // The lines are built after m_paso changes but before the signals, so a view reacting to
        // pasoChanged() finds them ready.
        aplicarDetalleUnicoSiPagoParaTodos();
        aplicarDetalleLineasSiPlanAgrupacionLibre();
    }
    emit pasoChanged(m_paso);
    emit ajusteAlturaPedido(true);
    emit changed();
    return true;
}

bool NuevoComprobanteSheetState::pasoAnterior()
{
    if (m_paso == NuevoComprobantePaso::origen)
        return false;
    const auto anterior = static_cast<NuevoComprobantePaso>(static_cast<int>(m_paso) - 1);
    if (!nuevoComprobantePasoPermitido(m_paso, anterior))
        return false;
    m_paso = anterior;
    emit pasoChanged(m_paso);
    emit ajusteAlturaPedido(true);
    emit changed();
    return true;
}

bool NuevoComprobanteSheetState::listoParaGuardarBorradorNuevo() const
{
    // A silent check: it sets no field message and sends no signal, so it can be asked at any
    // time. It does not depend on the current step, and it does not ask for serie or número, which
    // leaving the data step does.
    if (!m_gastoPrincipal)
        return false;
    if (m_ruc.trimmed().isEmpty() && m_razonSocial.trimmed().isEmpty())
        return false;
    if (totalComprobante() <= Decimal())
        return false;
    if (mensajeSiRucClienteNoCoincideConEmpresa())
        return false;
    if (gastosSeleccionados().isEmpty())
        return false;
    if (detalleApiItems().isEmpty())
        return false;
    // A line whose text cannot be read counts nothing; it is fixed first.
    for (int i = 0; i < m_detalle.size(); ++i) {
        if (problemaLinea(i))
            return false;
    }
    return cuadraCorrectamente();
}

// ---- title ----

QString NuevoComprobanteSheetState::tituloComprobanteConfirmado() const
{
    const QString etiqueta = etiquetaTipo(m_tipo);
    const QString s = m_serie.trimmed();
    const QString n = m_numero.trimmed();
    if (!s.isEmpty() || !n.isEmpty()) {
        // Type "factura" with serie "F001" and número "25" gives "Factura · F001-25". The id is
        // used only when both texts are blank.
        const QString numero = s + QLatin1Char('-') + n;
        if (numero != QLatin1String("-"))
            return etiqueta + QStringLiteral(" · ") + numero;
    }
    std::optional<qint64> id = m_entrada.comprobanteBorradorId;
    // Without a draft id, the id is looked for in the opening row; if that gives none or one below
    // 1, a fixed title is used.
    if (!id && m_entrada.comprobanteInicial)
        id = comprobantes_listado::idComprobanteDesdeMap(*m_entrada.comprobanteInicial);
    if (!id || *id < 1)
        return QStringLiteral("Comprobante confirmado");
    // Padded with zeros to eight digits: id 42 gives "COMP-00000042". A longer id is written
    // whole.
    return QStringLiteral("COMP-%1").arg(*id, 8, 10, QLatin1Char('0'));
}

NuevoComprobanteSheetState::CabeceraConfirmado NuevoComprobanteSheetState::cabeceraConfirmado() const
{
    CabeceraConfirmado c;
    const QString etiqueta = etiquetaTipo(m_tipo);
    const QString razon = m_razonSocial.trimmed();
    const QString ruc = m_ruc.trimmed();
    // The type's label fills whichever line lacks data without appearing twice. Name and RUC fill
    // both lines; a RUC alone goes under the label; a name alone has the label below it; with
    // neither, the label stands above an empty second line.
    c.principal = razon.isEmpty() ? etiqueta : razon;
    if (!ruc.isEmpty())
        c.secundaria = QStringLiteral("RUC ") + ruc;
    else if (!razon.isEmpty())
        c.secundaria = etiqueta;
    c.fecha = formatAppDate(m_fechaEmision);
    return c;
}
