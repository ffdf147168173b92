/*
 * Turns a service record, the form's values and the catalogues of clients, carriers, drivers,
 * vehicles and freights into the text rows of five summary cards. resumenCards is where it all
 * meets: it first settles each value, preferring the stored service over the form, then passes the
 * results to the label, route, currency and weight helpers and appends the cards in a fixed order.
 * The helpers keep no state between calls and depend only on their arguments. Two text formats tie
 * them together: " - " joins a code to a name and is split again later, and the state separator
 * joins a state to its mode so that parseEstadoYAutomatico can take them apart.
 */
#include "features/modules/servicios/ui/servicio_sheet_resumen_rules.h"

#include "core/formatting/app_format.h"
#include "features/modules/servicios/models/guia_extracted.h"
#include "features/modules/servicios/ui/servicio_sheet_codigos.h"
#include "features/modules/servicios/ui/servicio_sheet_general.h"
#include "features/modules/servicios/ui/servicio_sheet_persist.h"

#include <QRegularExpression>

namespace servicio_resumen_tab {

namespace {

// Stands in for a value that is missing when its row is still shown.
const QString kResumenSinValor = QStringLiteral("\u2014");
// Shared by the rows that join state and mode and by parseEstadoYAutomatico, which splits on it,
// spaces included; both sides must keep using the same text.
const QString kResumenSeparadorEstado = QStringLiteral(" \u00B7 ");

// Makes a missing text and a blank one look the same, so callers need only test isEmpty().
QString resumenTrim(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// "left - right" with either side alone when the other is empty.
QString resumenUnir(const QString &izquierda, const QString &derecha)
{
    if (!izquierda.isEmpty() && !derecha.isEmpty())
        return izquierda + QStringLiteral(" - ") + derecha;
    return izquierda.isEmpty() ? derecha : izquierda;
}

QString resumenFecha(const std::optional<QDate> &fecha)
{
    // An absent date and an invalid one both give the dash, so the optional is never dereferenced
    // empty.
    return fecha && fecha->isValid() ? servicioFechaPayload(*fecha) : kResumenSinValor;
}

// The guide's date is worth a row only when it is not the service's day.
bool resumenFechaDistinta(const std::optional<QDate> &guia, const std::optional<QDate> &servicio)
{
    // With no service date there is nothing to compare against, so a valid guide date is still
    // shown. An invalid guide date never earns a row.
    return guia && guia->isValid() && (!servicio || *guia != *servicio);
}

// Gives a detail block only when the state is observed and there are texts to show; an observed
// card without texts keeps its flag but gets no block. The stage goes in the title, as in "Detalle
// de la observación (ticket)".
std::optional<ResumenObservacion> resumenObservacion(bool observado, const QStringList &textos, const QString &etapa,
                                                     bool acciones = false)
{
    if (!observado || textos.isEmpty())
        return std::nullopt;
    return ResumenObservacion{QStringLiteral("Detalle de la observación (") + etapa + QLatin1Char(')'), textos,
                              acciones};
}

// Ignores case but not surrounding spaces, so callers pass a state that is already trimmed.
bool resumenObservado(const QString &estado)
{
    return estado.toLower() == QLatin1String("observado");
}

// Picks the service's field when it holds a value and the form's otherwise, one field at a time: a
// stored service with no date still shows the form's date. The member pointer lets one function
// serve dates and ids alike.
template <typename T>
std::optional<T> resumenDe(const Servicio *s, std::optional<T> Servicio::*campo, const std::optional<T> &form)
{
    if (s && (s->*campo).has_value())
        return s->*campo;
    return form;
}

// Text version of resumenDe. What counts is whether the stored optional has a value, not whether
// it has text: a stored blank string wins over the form and comes back empty.
QString resumenTextoDe(const Servicio *s, std::optional<QString> Servicio::*campo, const QString &form)
{
    if (s && (s->*campo).has_value())
        return (s->*campo)->trimmed();
    return form.trimmed();
}

} // namespace

// Reads back the joined "state · mode" text. "pendiente · automatico" gives the state "pendiente"
// and automatico true; "pendiente" alone gives the same state with automatico false.
EstadoYAutomatico parseEstadoYAutomatico(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QStringList parts = t.split(kResumenSeparadorEstado);
    EstadoYAutomatico out;
    out.estado = parts.first().trimmed();
    // The mode is compared without regard to case but in its unaccented spelling. Checking the
    // size first keeps at(1) in range when the text has no separator.
    out.automatico = parts.size() >= 2 && parts.at(1).trimmed().toLower() == QLatin1String("automatico");
    return out;
}

// Turns a stored state into display text: underscores and hyphens become spaces, runs of spaces
// collapse, and each word gets one capital. "en_proceso" becomes "En Proceso", and "OBSERVADO"
// becomes "Observado".
QString capitalizeEstado(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    const QStringList words = t.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList out;
    for (const QString &w : words)
        out.append(w.left(1).toUpper() + w.mid(1).toLower());
    return out.join(QLatin1Char(' '));
}

// Shortens a three-part code by dropping its middle part: "exp-2024-0015" becomes "EXP-0015". The
// middle part cannot contain a hyphen, so later hyphens stay in the remainder. A code of another
// shape, such as "EXP-0015", comes back merely trimmed.
QString expedienteDisplay(const QString &codigo)
{
    // Static, so the pattern is built once and reused by later calls.
    static const QRegularExpression re(QStringLiteral("^(EXP)-([A-Za-z0-9]+)-(.+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QString t = codigo.trimmed();
    const QRegularExpressionMatch m = re.match(t);
    if (m.hasMatch()) {
        const QString resto = m.captured(3).trimmed();
        if (!resto.isEmpty())
            return QStringLiteral("EXP-") + resto;
    }
    return t;
}

// Looks for a label in order of preference: the catalogue entry with that id, then the document
// and name held on the service, then "ID 15" for an id that neither can describe. Gives nothing
// only when there is no id and the service has no client text either.
std::optional<QString> clienteLabel(std::optional<qint64> idCliente, const QList<Cliente> &clientes,
                                    const Servicio *servicio)
{
    if (idCliente) {
        for (const Cliente &c : clientes) {
            if (c.idCliente != *idCliente)
                continue;
            const QString label = resumenUnir(c.rucCliente.trimmed(), c.displayShortName().trimmed());
            if (!label.isEmpty())
                return label;
            // The id has been found but its entry has no text; stop searching and fall through to
            // the service's own client data.
            break;
        }
    }
    const QString doc = servicio ? resumenTrim(servicio->clienteNroDoc) : QString();
    const QString nombre = servicio ? resumenTrim(servicio->clienteNombre) : QString();
    const QString label = resumenUnir(doc, nombre);
    if (!label.isEmpty())
        return label;
    if (idCliente)
        return QStringLiteral("ID ") + QString::number(*idCliente);
    return std::nullopt;
}

// Undoes the join made by clienteLabel, cutting at the first " - " so that a name containing the
// same separator stays whole: "20123 - Sur - Norte" gives "20123" and "Sur - Norte". An empty side
// becomes a dash.
std::pair<QString, QString> splitCliente(const QString &label)
{
    const qsizetype at = label.indexOf(QStringLiteral(" - "));
    const QString ruc = at < 0 ? QString() : label.left(at).trimmed();
    const QString nombre = at < 0 ? QString() : label.mid(at + 3).trimmed();
    if (!ruc.isEmpty() || !nombre.isEmpty())
        return {ruc.isEmpty() ? kResumenSinValor : ruc, nombre.isEmpty() ? kResumenSinValor : nombre};
    // Without a separator the whole label goes to the name side, so the fallback "ID 15" shows
    // under "Cliente" with a dash for the RUC.
    return {kResumenSinValor, label};
}

// No id means no row at all, while an id absent from the list still yields a row such as "ID 7",
// so the assignment stays visible. The driver and vehicle labels follow the same rule.
std::optional<QString> ejecutoraLabel(std::optional<qint64> id, const QList<Ejecutora> &ejecutoras)
{
    if (!id)
        return std::nullopt;
    for (const Ejecutora &e : ejecutoras)
        if (e.idEjecutora == *id)
            return e.displayName();
    return QStringLiteral("ID ") + QString::number(*id);
}

std::optional<QString> conductorDesdeEjecutora(std::optional<qint64> id, const QList<Conductor> &conductores)
{
    if (!id)
        return std::nullopt;
    for (const Conductor &c : conductores)
        if (c.idConductor == *id)
            return c.nombreConductor.trimmed().isEmpty() ? c.dniConductor.trimmed() : c.nombreConductor.trimmed();
    return QStringLiteral("ID ") + QString::number(*id);
}

// The separator is written even when the vehicle has no name, so a plate without one gives
// "ABC-123 - ", which splitCompuestoPlaca turns back into the plate and an empty second part.
std::optional<QString> vehiculoLabel(std::optional<qint64> id, const QList<Vehiculo> &vehiculos)
{
    if (!id)
        return std::nullopt;
    for (const Vehiculo &v : vehiculos)
        if (v.idVehiculo == *id)
            return v.placa + QStringLiteral(" - ") + v.nombreVehiculo.value_or(QString());
    return QStringLiteral("ID ") + QString::number(*id);
}

// Splits on a hyphen with spaces around it, so the hyphen inside a plate like "ABC-123" is left
// alone. Text without the separator, such as "ID 5", is returned whole in the first part.
std::pair<QString, QString> splitCompuestoPlaca(const QString &text)
{
    const qsizetype at = text.indexOf(QStringLiteral(" - "));
    if (at < 0)
        return {text.trimmed(), QString()};
    return {text.left(at).trimmed(), text.mid(at + 3).trimmed()};
}

// Keeps what follows the last " / ", the most specific part of a place: "Lima / Lima / Ate" gives
// "Ate". Text without the separator is only trimmed.
QString soloLugar(const QString &text)
{
    const qsizetype at = text.lastIndexOf(QStringLiteral(" / "));
    return (at < 0 ? text : text.mid(at + 3)).trimmed();
}

// Extracts origin and destination from free text and succeeds only when both sides have text.
// "Lima / Ate -> Ica / Pisco" gives "Ate" and "Pisco".
std::optional<std::pair<QString, QString>> trySplitRutaRaw(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const auto splitBy = [&t](const QString &sep) -> std::optional<std::pair<QString, QString>> {
        const qsizetype at = t.indexOf(sep);
        if (at < 0)
            return std::nullopt;
        const QString a = t.left(at).trimmed();
        const QString b = t.mid(at + sep.size()).trimmed();
        // One blank side counts as a failure of this separator, which lets the loop below try the
        // next one.
        if (a.isEmpty() || b.isEmpty())
            return std::nullopt;
        return std::pair{a, b};
    };
    // Order matters: the arrows come before " - " because a hyphen may be part of a place name.
    // "Lima - Ate -> Ica" is cut at the arrow and keeps "Lima - Ate" as the origin.
    for (const QString &sep : {QStringLiteral("\u2192"), QStringLiteral("->"), QStringLiteral(" - ")})
        if (const auto split = splitBy(sep))
            return std::pair{soloLugar(split->first), soloLugar(split->second)};
    return std::nullopt;
}

// The detailed place wins over the general one, and blank text counts as missing in both.
QString rutaLinea(const std::optional<QString> &lugar, const std::optional<QString> &lugarDetalle)
{
    if (const QString d = resumenTrim(lugarDetalle); !d.isEmpty())
        return d;
    if (const QString l = resumenTrim(lugar); !l.isEmpty())
        return l;
    return kResumenSinValor;
}

std::optional<Flete> fleteSel(std::optional<qint64> idFlete, const QList<Flete> &fletes)
{
    return servicio_general::findFleteById(fletes, idFlete);
}

// Chooses the route from the best source present: the freight from the catalogue, then the
// service's own origin and destination, then its freight description. An empty result means no
// route rows; a pair of dashes means a route is expected but unknown.
std::optional<std::pair<QString, QString>> rutaFilas(const std::optional<Flete> &flete, const Servicio *servicio,
                                                     bool hayIdFlete)
{
    const QString origen = servicio ? resumenTrim(servicio->origen) : QString();
    const QString destino = servicio ? resumenTrim(servicio->destino) : QString();
    const QString descripcion = servicio ? resumenTrim(servicio->fleteDescripcion) : QString();
    // hayIdFlete matters here: a freight id that was not found in the list still yields two rows
    // of dashes, whereas no id and no text yields none.
    if (!flete && origen.isEmpty() && destino.isEmpty() && descripcion.isEmpty() && !hayIdFlete)
        return std::nullopt;
    if (flete)
        return std::pair{rutaLinea(flete->origenLugar, flete->lugarOrigenDetalle),
                         rutaLinea(flete->destinoLugar, flete->lugarDestinoDetalle)};
    const auto oDash = [](const QString &t) { return t.isEmpty() ? kResumenSinValor : t; };
    // One known end is enough to use these texts; the other end shows a dash, and the description
    // is not consulted.
    if (!origen.isEmpty() || !destino.isEmpty())
        return std::pair{oDash(soloLugar(origen)), oDash(soloLugar(destino))};
    if (const auto split = trySplitRutaRaw(descripcion))
        return split;
    return std::pair{kResumenSinValor, kResumenSinValor};
}

// Prefers the freight's currency, then the one stored on the service, and falls back to PEN so
// that amounts are always formatted with some currency.
QString monedaResumen(const std::optional<Flete> &flete, const Servicio *servicio)
{
    if (flete && !flete->moneda.trimmed().isEmpty())
        return flete->moneda.trimmed();
    if (servicio && !resumenTrim(servicio->fleteMoneda).isEmpty())
        return resumenTrim(servicio->fleteMoneda);
    return QStringLiteral("PEN");
}

// Bags take precedence over weighing, and a ticket that needs neither says so along with its
// tariff label. Within each branch the stored figure comes first, then the form's text, then a
// "Pendiente" notice.
QString ticketPesoResumen(const TicketPesoDatos &d)
{
    if (d.requiereBolsas) {
        // A stored count of zero or less is treated as not entered, so the form's text is used:
        // with 0 stored and "12" typed, the result is "12 bolsas". The weight branch has no such
        // test and shows any stored weight.
        if (d.cantidadBolsasServicio && *d.cantidadBolsasServicio > 0)
            return guiaNumeroTexto(*d.cantidadBolsasServicio) + QStringLiteral(" bolsas");
        const QString campo = d.cantidadBolsasCampo.trimmed();
        if (campo.isEmpty())
            return QStringLiteral("Pendiente (cantidad de bolsas)");
        return campo + QStringLiteral(" bolsas");
    }
    if (!d.requierePesaje)
        return QStringLiteral("Sin pesaje (") + d.tarifaLabel + QLatin1Char(')');
    const QString unidad = d.unidad.trimmed().toUpper();
    // The space belongs to the unit, so a weight without a unit ends in no stray blank.
    const QString conUnidad = unidad.isEmpty() ? QString() : QLatin1Char(' ') + unidad;
    if (d.pesoServicio)
        return guiaNumeroTexto(*d.pesoServicio) + conUnidad;
    const QString campo = d.pesoCampo.trimmed();
    if (campo.isEmpty())
        return QStringLiteral("Pendiente (peso)");
    return campo + conUnidad;
}

// Builds the five cards, always all of them and in the same order, whether or not a stored service
// exists; only their rows vary.
QList<ResumenCard> resumenCards(const ResumenFuentes &f)
{
    // Borrowed from f, so it is valid only during this call; null means there is no stored service
    // and the form supplies the values.
    const Servicio *s = f.servicio ? &*f.servicio : nullptr;
    const ResumenFormulario &form = f.form;

    const QString codigo = resumenTextoDe(s, &Servicio::codigo, form.codigo);
    const std::optional<QDate> fechaServicio = resumenDe(s, &Servicio::fechaServicio, form.fechaServicio);
    // The form is not consulted for this state: without a stored service it is simply "pendiente".
    const QString estadoOperativo = s ? s->estadoServicioOperativo.trimmed() : QStringLiteral("pendiente");
    const auto idDe = [s](std::optional<qint64> Servicio::*campo, std::optional<qint64> formId) {
        return resumenDe(s, campo, formId);
    };
    const std::optional<qint64> idCliente = idDe(&Servicio::idCliente, form.idCliente);
    const std::optional<qint64> idEjecutora = idDe(&Servicio::idEjecutora, form.idEjecutora);
    const std::optional<qint64> idConductor = idDe(&Servicio::idConductor, form.idConductor);
    const std::optional<qint64> idVehiculo = idDe(&Servicio::idVehiculo, form.idVehiculo);
    const std::optional<qint64> idVehiculoSec = idDe(&Servicio::idVehiculoSecundario, form.idVehiculoSecundario);
    const std::optional<qint64> idFlete = idDe(&Servicio::idFlete, form.idFlete);
    // Resolved once and shared by the amount, the route and the currency, so the cards agree on
    // the same freight. It stays empty when the id is missing or not in the list.
    const std::optional<Flete> flete = fleteSel(idFlete, f.fletes);
    const QString moneda = monedaResumen(flete, s);

    QList<ResumenCard> cards;

    // Servicio.
    {
        ResumenCard c{QStringLiteral("servicio"), QStringLiteral("Servicio"), QStringLiteral("dashboard_outlined")};
        c.observado = resumenObservado(estadoOperativo);
        if (!codigo.isEmpty())
            c.filas.append({QStringLiteral("Expediente"), expedienteDisplay(codigo)});
        c.filas.append({QStringLiteral("Fecha"), resumenFecha(fechaServicio)});
        // The label is joined and then split again so that the catalogue, the service's own text
        // and the "ID" fallback all end up in the same two rows.
        if (const std::optional<QString> cliente = clienteLabel(idCliente, f.clientes, s);
            cliente && !cliente->trimmed().isEmpty()) {
            const auto [ruc, nombre] = splitCliente(*cliente);
            c.filas.append({QStringLiteral("RUC"), ruc});
            c.filas.append({QStringLiteral("Cliente"), nombre});
        }
        if (const auto e = ejecutoraLabel(idEjecutora, f.ejecutoras))
            c.filas.append({QStringLiteral("Ejecutora"), *e});
        if (const auto d = conductorDesdeEjecutora(idConductor, f.conductores))
            c.filas.append({QStringLiteral("Conductor"), *d, ResumenValor::texto, 1});
        if (const auto v = vehiculoLabel(idVehiculo, f.vehiculos))
            c.filas.append({QStringLiteral("Vehículo"), *v, ResumenValor::vehiculo, 1});
        if (const auto v = vehiculoLabel(idVehiculoSec, f.vehiculos))
            c.filas.append({QStringLiteral("Vehículo sec."), *v, ResumenValor::vehiculo, 1});
        // The row depends on the id, not on finding the freight: an id not in the list reads
        // "Pendiente" instead of vanishing.
        if (idFlete)
            c.filas.append({QStringLiteral("Flete"),
                            flete ? servicio_general::fleteMontoText(*flete) : QStringLiteral("Pendiente")});
        if (const auto ruta = rutaFilas(flete, s, idFlete.has_value())) {
            c.filas.append({QStringLiteral("Origen"), ruta->first, ResumenValor::texto, 1});
            c.filas.append({QStringLiteral("Destino"), ruta->second, ResumenValor::texto, 1});
        }
        // Written without a mode, so parsing it back never reports an automatic state.
        c.filas.append({QStringLiteral("Estado operativo"), estadoOperativo, ResumenValor::chips});
        c.observacion = resumenObservacion(c.observado, f.observaciones.servicio, QStringLiteral("servicio"));
        cards.append(c);
    }

    // Remitente and Transportista share their shape.
    const auto guiaCard = [&](const QString &key, const QString &title, const QString &icon, quint32 tint,
                              const QString &numero, const std::optional<QDate> &fecha, const QString &estado,
                              const QString &estadoChip, const QString &modo, bool acciones) {
        ResumenCard c{key, title, icon, tint};
        c.observado = resumenObservado(estado);
        c.filas.append({QStringLiteral("Nro"), numero.isEmpty() ? QStringLiteral("Pendiente") : numero});
        if (resumenFechaDistinta(fecha, fechaServicio))
            c.filas.append({QStringLiteral("Fecha"), resumenFecha(fecha)});
        c.filas.append({QStringLiteral("Estado"), estadoChip + kResumenSeparadorEstado + modo, ResumenValor::chips});
        c.observacion = resumenObservacion(c.observado, f.observaciones.value(key), key, acciones);
        return c;
    };
    // Takes the mode from the service whenever there is one, even if it is blank, because this
    // field is a plain string and not an optional. The states of both guides and of the ticket are
    // chosen the same way.
    const auto modoDe = [s](QString Servicio::*campo, const QString &formModo) {
        return ServicioSheetCodigo::normModoForUi((s ? s->*campo : formModo).trimmed()).trimmed();
    };
    {
        const QString estado = (s ? s->estadoRemitente : form.estadoRemitente).trimmed();
        cards.append(guiaCard(QStringLiteral("remitente"), QStringLiteral("Remitente"),
                              QStringLiteral("description_outlined"), 0xFF4D7C0F,
                              resumenTextoDe(s, &Servicio::numeroGuiaRemision, form.numeroGuiaRemision),
                              resumenDe(s, &Servicio::fechaGuiaRemision, form.fechaGuiaRemision), estado, estado,
                              modoDe(&Servicio::modoRemitente, form.modoRemitente), false));
    }
    {
        const QString estado = (s ? s->estadoTransportista : form.estadoTransportista).trimmed();
        const QString modo = modoDe(&Servicio::modoTransportista, form.modoTransportista);
        // The chip shows this label, while the raw state above still decides whether the card is
        // observed, so a change of wording here does not affect that flag.
        const QString chip = Servicio::etiquetaTransportistaUi(s, form.estadoTransportista).trimmed();
        cards.append(guiaCard(QStringLiteral("transportista"), QStringLiteral("Transportista"),
                              QStringLiteral("local_shipping_outlined"), 0xFF0EA5E9,
                              resumenTextoDe(s, &Servicio::numeroGuiaTransportista, form.numeroGuiaTransportista),
                              resumenDe(s, &Servicio::fechaGuiaTransportista, form.fechaGuiaTransportista), estado,
                              chip, modo, true));
    }

    // Ticket.
    {
        ResumenCard c{QStringLiteral("ticket"), QStringLiteral("Ticket"), QStringLiteral("receipt_long_outlined"),
                      0xFF6366F1};
        const QString estado = (s ? s->estadoTicketPeso : form.estadoTicket).trimmed();
        c.observado = resumenObservado(estado);
        TicketPesoDatos d;
        d.requiereBolsas = f.requiereBolsas;
        d.requierePesaje = f.requierePesaje;
        d.tarifaLabel = f.tarifaLabel;
        // Stored and typed figures are passed separately rather than merged with resumenDe,
        // because ticketPesoResumen must tell a stored zero count from typed text.
        d.cantidadBolsasServicio = s ? s->cantidadBolsasTicket : std::nullopt;
        d.cantidadBolsasCampo = form.cantidadBolsas;
        d.pesoServicio = s ? s->pesoTicket : std::nullopt;
        d.pesoCampo = form.pesoTicket;
        d.unidad = resumenTextoDe(s, &Servicio::unidadTicket, form.unidadTicket);
        // Tests the flags in the same order as ticketPesoResumen, bags before weighing, so the
        // label always matches the value beside it.
        const QString label = f.requiereBolsas   ? QStringLiteral("Bolsas")
                              : f.requierePesaje ? QStringLiteral("Peso")
                                                 : QStringLiteral("Conformidad");
        c.filas.append({label, ticketPesoResumen(d)});
        // Unlike a guide's date, this one is shown even when it equals the service's day; a
        // missing or invalid date leaves the row out instead of showing a dash.
        if (const std::optional<QDate> fecha = resumenDe(s, &Servicio::fechaTicketPeso, form.fechaTicket);
            fecha && fecha->isValid())
            c.filas.append({QStringLiteral("Fecha"), resumenFecha(fecha)});
        c.filas.append({QStringLiteral("Estado"),
                        estado + kResumenSeparadorEstado + modoDe(&Servicio::modoTicket, form.modoTicket),
                        ResumenValor::chips});
        c.observacion = resumenObservacion(c.observado, f.observaciones.ticket, QStringLiteral("ticket"));
        cards.append(c);
    }

    // Total Servicio.
    {
        ResumenCard c{QStringLiteral("total"), QStringLiteral("Total Servicio"),
                      QStringLiteral("account_balance_wallet_outlined"), 0xFF14B8A6};
        // The total comes only from the stored service; without one the card has neither a
        // trailing amount nor rows.
        if (s && s->totalFactura)
            c.trailing = formatAppCurrency(*s->totalFactura, moneda);
        // Skips an amount that is absent, while a stored zero still gets its row. It uses the same
        // currency as the total.
        const auto monto = [&](const char *label, const std::optional<Decimal> &value) {
            if (value)
                c.filas.append({QString::fromUtf8(label), formatAppCurrency(*value, moneda)});
        };
        if (s) {
            monto("Base imponible", s->baseImponible);
            monto("IGV", s->igv);
            monto("Detracción", s->detraccion);
        }
        cards.append(c);
    }
    return cards;
}

} // namespace servicio_resumen_tab
