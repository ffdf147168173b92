/*
 * Holds the edited state of one service and turns it into the typed inputs of a save. Edits come
 * in through the text controllers or the setters, and both paths end in touch(), which sets the
 * dirty mark and emits changed(). On the way out, alta() builds the writes of a new service and
 * cambios() those of a stored one, both on top of generalInput(). Stage states and the saving mark
 * are kept apart from the dirty mark. Filling the form from code counts as editing too, so
 * markClean() has to come after a load.
 */
#include "features/modules/servicios/forms/servicio_form.h"

namespace {

// An absent number and a blank one both become empty, so the comparisons in cambios() treat them
// alike as no guide.
QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// The match is exact: "Virtual" or "virtual " is written as "automatico".
QString modoEscrito(const QString &modo)
{
    return modo == QLatin1String("virtual") ? QStringLiteral("virtual") : QStringLiteral("automatico");
}

// A stored service without a date counts as a different day, so a first date is sent.
bool otroDia(const std::optional<QDate> &stored, const QDate &fecha)
{
    return !stored || *stored != fecha;
}

} // namespace

// Only presence is tested, so an id of 0 counts as filled in. The secondary vehicle is not asked
// for.
QStringList servicioMissingLabelsForVirtualGuia(std::optional<qint64> idCliente, std::optional<qint64> idEjecutora,
                                                std::optional<qint64> idFlete, std::optional<qint64> idConductor,
                                                std::optional<qint64> idVehiculo)
{
    QStringList out;
    if (!idCliente)
        out.append(QStringLiteral("Cliente"));
    if (!idEjecutora)
        out.append(QStringLiteral("Ejecutora"));
    if (!idFlete)
        out.append(QStringLiteral("Flete"));
    if (!idConductor)
        out.append(QStringLiteral("Conductor"));
    if (!idVehiculo)
        out.append(QStringLiteral("Vehículo principal"));
    return out;
}

QList<ServicioRemitentePatch> ServicioCambiosGeneral::patchesRemitente() const
{
    QList<ServicioRemitentePatch> out;
    // Pointers to the members let the loop test them in write order without copying the optionals;
    // the list gets copies of the patches that are set.
    for (const std::optional<ServicioRemitentePatch> *patch : {&ruta, &espera, &remitente})
        if (*patch)
            out.append(**patch);
    return out;
}

ServicioForm::ServicioForm(QObject *parent)
    : QObject(parent)
{
    // The ticket date's text is left out of this list: setFechaTicket() marks the form through the
    // date itself, and a change of that text alone does not.
    for (ServicioTextController *text : {&m_codigo, &m_origen, &m_destino, &m_observaciones, &m_descripcionCarga,
                                         &m_numeroGuiaRemision, &m_numeroGuiaTransportista, &m_numeroTicket,
                                         &m_pesoTicket, &m_cantidadBolsas, &m_pesoBruto, &m_pesoTara})
        connect(text, &ServicioTextController::textChanged, this, &ServicioForm::touch);
}

// Setting the value a field already has neither marks the form dirty nor emits changed(), so a
// view may write back what it was just shown without starting a loop.
template<typename T>
void ServicioForm::assign(T &field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    touch();
}

// Emits on each change, also when the form is already dirty, so listeners can refresh what depends
// on the fields.
void ServicioForm::touch()
{
    m_dirty = true;
    emit changed();
}

void ServicioForm::tomarEstado(ServicioEtapa etapa, const QString &texto)
{
    // The stage's number is the index into the three states, so its enum values must stay within 0
    // to 2. Neither this nor pasarEstado() marks the form dirty or emits changed().
    m_estados[int(etapa)] = ServicioEtapaEstado::desdeWire(texto);
}

bool ServicioForm::pasarEstado(ServicioEtapa etapa, ServicioEtapaEstado hacia)
{
    // A reference into the array, so the assignment below changes the form's own state once the
    // move is allowed.
    ServicioEtapaEstado &estado = m_estados[int(etapa)];
    if (!servicioEtapaPuedePasar(etapa, estado, hacia))
        return false;
    estado = hacia;
    return true;
}

void ServicioForm::setUnidadTicket(QString unidad)
{
    assign(m_unidadTicket, std::move(unidad));
}

void ServicioForm::setFechaTicket(std::optional<QDate> fecha)
{
    // The text goes first, so that whoever handles the changed() emitted by assign() finds text
    // and date already in step.
    m_fechaTicketTexto.setText(fecha ? servicioFechaPayload(*fecha) : QString());
    assign(m_fechaTicket, fecha);
}

void ServicioForm::setFechaServicio(std::optional<QDate> fecha)
{
    assign(m_fechaServicio, fecha);
}

void ServicioForm::setFechaGuiaRemision(std::optional<QDate> fecha)
{
    assign(m_fechaGuiaRemision, fecha);
}

void ServicioForm::setFechaGuiaTransportista(std::optional<QDate> fecha)
{
    assign(m_fechaGuiaTransportista, fecha);
}

void ServicioForm::setIdCliente(std::optional<qint64> id)
{
    assign(m_idCliente, id);
}

void ServicioForm::setIdConductor(std::optional<qint64> id)
{
    assign(m_idConductor, id);
}

void ServicioForm::setIdVehiculo(std::optional<qint64> id)
{
    assign(m_idVehiculo, id);
}

void ServicioForm::setIdVehiculoSecundario(std::optional<qint64> id)
{
    assign(m_idVehiculoSecundario, id);
}

void ServicioForm::setIdFlete(std::optional<qint64> id)
{
    assign(m_idFlete, id);
}

void ServicioForm::setIdEjecutora(std::optional<qint64> id)
{
    assign(m_idEjecutora, id);
}

QStringList ServicioForm::faltantesParaVirtual() const
{
    return servicioMissingLabelsForVirtualGuia(m_idCliente, m_idEjecutora, m_idFlete, m_idConductor, m_idVehiculo);
}

void ServicioForm::setGuardando(bool guardando)
{
    // The signal goes out only when setSaving() returns true.
    if (m_busy.setSaving(guardando))
        emit guardandoChanged(guardando);
}

ServicioGeneralInput ServicioForm::generalInput(bool nuevo, bool omiteDescripcionCarga,
                                                const QString &codigoPendiente) const
{
    ServicioGeneralInput in;
    // A new service without shipper's guide gets a unique pending code.
    const QString campo = m_codigo.text().trimmed();
    // The pending code wins even over a code typed in the form, as long as the new service has no
    // shipper's guide number. With a number, or on an update, a blank field leaves the code unset.
    if (nuevo && m_numeroGuiaRemision.text().trimmed().isEmpty())
        in.codigo = codigoPendiente;
    else if (!campo.isEmpty())
        in.codigo = campo;
    // For a new service the shipper's guide date takes precedence over the service date; an update
    // uses the service date whatever the guides say.
    in.fechaServicio = nuevo && m_fechaGuiaRemision ? m_fechaGuiaRemision : m_fechaServicio;
    in.idCliente = m_idCliente;
    in.idConductor = m_idConductor;
    in.idVehiculo = m_idVehiculo;
    in.idVehiculoSecundario = m_idVehiculoSecundario;
    in.idFlete = m_idFlete;
    in.idEjecutora = m_idEjecutora;
    // These texts go as typed, spaces included; only the code and guide numbers are trimmed.
    in.origen = m_origen.text();
    in.destino = m_destino.text();
    in.descripcionCarga = m_descripcionCarga.text();
    in.observaciones = m_observaciones.text();
    in.conDescripcionCarga = !omiteDescripcionCarga;
    return in;
}

ServicioGeneralInput ServicioForm::altaDesdeTicket() const
{
    ServicioGeneralInput in;
    in.fechaServicio = m_fechaServicio;
    in.idCliente = m_idCliente;
    in.idFlete = m_idFlete;
    in.idEjecutora = m_idEjecutora;
    return in;
}

ServicioAltaGeneral ServicioForm::alta(const ServicioModosEtapas &modos, bool omiteDescripcionCarga,
                                       const QString &codigoPendiente) const
{
    ServicioAltaGeneral alta;
    alta.servicio = generalInput(true, omiteDescripcionCarga, codigoPendiente);
    const QString numeroRem = m_numeroGuiaRemision.text().trimmed();
    const QString numeroTra = m_numeroGuiaTransportista.text().trimmed();
    // The shipper's mode is written even without a number or date, unlike the carrier's below.
    alta.remitente.modoRemitente = modoEscrito(modos.remitente);
    if (!numeroRem.isEmpty())
        alta.remitente.numeroGuiaRemision = numeroRem;
    alta.remitente.fechaGuiaRemision = m_fechaGuiaRemision;
    ServicioTransportistaPatch tra;
    // The carrier's mode goes only with a number. A date alone still makes a patch, but one
    // without a mode; with neither, no carrier patch is made.
    if (!numeroTra.isEmpty()) {
        tra.numeroGuiaTransportista = numeroTra;
        tra.modoTransportista = modoEscrito(modos.transportista);
    }
    tra.fechaGuiaTransportista = m_fechaGuiaTransportista;
    if (tra.numeroGuiaTransportista || tra.fechaGuiaTransportista)
        alta.transportista = tra;
    return alta;
}

ServicioCambiosGeneral ServicioForm::cambios(const std::optional<Servicio> &guardado, const ServicioModosEtapas &modos,
                                             bool omiteDescripcionCarga) const
{
    ServicioCambiosGeneral out;
    // The empty pending code is not read here, because generalInput() uses it only for a new
    // service.
    out.servicio = generalInput(false, omiteDescripcionCarga, QString());
    const QString numeroRem = m_numeroGuiaRemision.text().trimmed();
    const QString numeroTra = m_numeroGuiaTransportista.text().trimmed();
    const QString modoRem = modoEscrito(modos.remitente);
    const QString guardadoRem = guardado ? trimmedOrEmpty(guardado->numeroGuiaRemision) : QString();
    const QString guardadoTra = guardado ? trimmedOrEmpty(guardado->numeroGuiaTransportista) : QString();

    // The stored number counts first and the typed one only when none is stored, so clearing the
    // field of a service that has a guide still sends the route with the stage.
    if (!(guardadoRem.isEmpty() ? numeroRem : guardadoRem).isEmpty()) {
        // The route and the cargo travel with the shipper's stage then.
        out.servicio.conRuta = false;
        ServicioRemitentePatch ruta;
        ruta.origen = m_origen.text();
        ruta.destino = m_destino.text();
        if (!omiteDescripcionCarga)
            ruta.descripcionCarga = m_descripcionCarga.text();
        out.ruta = ruta;
    }

    const ServicioEtapaEstado estadoRem =
        guardado ? guardado->estadoEtapa(ServicioEtapa::remitente) : estado(ServicioEtapa::remitente);
    // While the stage is pending with no stored number, the date is sent with its mode on each
    // save, even if the day is unchanged. If the day did change, the patch below carries the same
    // date again.
    if (estadoRem == ServicioEtapaEstado::pendiente && guardadoRem.isEmpty() && m_fechaGuiaRemision) {
        ServicioRemitentePatch espera;
        espera.fechaGuiaRemision = m_fechaGuiaRemision;
        espera.modoRemitente = modoRem;
        out.espera = espera;
    }

    ServicioRemitentePatch difRem;
    // A blank field is no change, so clearing a number does not erase the stored one; the same
    // goes for a cleared date. Both sides are trimmed, so added spaces send nothing.
    if (!numeroRem.isEmpty() && numeroRem != guardadoRem)
        difRem.numeroGuiaRemision = numeroRem;
    if (m_fechaGuiaRemision
        && otroDia(guardado ? guardado->fechaGuiaRemision : std::nullopt, *m_fechaGuiaRemision))
        difRem.fechaGuiaRemision = m_fechaGuiaRemision;
    if (difRem.numeroGuiaRemision || difRem.fechaGuiaRemision)
        out.remitente = difRem;

    ServicioTransportistaPatch difTra;
    // The mode accompanies a new or changed number; when only the date differs, the patch leaves
    // the mode out.
    if (!numeroTra.isEmpty() && numeroTra != guardadoTra) {
        difTra.numeroGuiaTransportista = numeroTra;
        difTra.modoTransportista = modoEscrito(modos.transportista);
    }
    if (m_fechaGuiaTransportista
        && otroDia(guardado ? guardado->fechaGuiaTransportista : std::nullopt, *m_fechaGuiaTransportista))
        difTra.fechaGuiaTransportista = m_fechaGuiaTransportista;
    if (difTra.numeroGuiaTransportista || difTra.fechaGuiaTransportista)
        out.transportista = difTra;
    return out;
}
