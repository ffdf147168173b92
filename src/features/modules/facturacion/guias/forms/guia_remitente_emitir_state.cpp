// The shipper-guide form's lifecycle: start-up load, transport-step
// resources, route fills from the company's branches and closing.
#include "features/modules/facturacion/guias/forms/guia_remitente_emitir_state.h"

#include "core/api/json_readers.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/time/timers.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/empresa/models/empresa_fiscal_rules.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/guias/domain/guia_ubigeo_helpers.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "features/modules/facturacion/guias/services/guia_emision_control.h"
#include "core/api/operation.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Loads the form's company, branch, series and motive data, fills the route from a chosen branch,
// and sends the guide or its correction. inicializarFormulario must store the branches before
// route fills can find them, since sucursalPorCodigo searches the list it leaves. Field edits go
// through the post-frame queue, and slower work resumes from coroutines, so both ask m_activo, and
// the coroutines also ask an AliveGuard, before touching the form. revisionRuta discards route
// answers that arrive too late. crear and comprobarDeNuevo share alResultado, which decides
// whether the send action reopens or stays closed.
const QString kGuiaRemitenteTag = QStringLiteral("guia.remitente");

} // namespace

namespace {

// A QSet has no stable order, so sorting is what makes series.first() a repeatable default: T002
// and T001 come out as T001, T002.
QStringList seriesOrdenadas(const QSet<QString> &set)
{
    QStringList out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

QStringList GuiaRemitenteEmitirSheetState::parseSeriesField(const QJsonValue &valor)
{
    // Only a list or a text hold series; seriesListToText turns anything else into nothing.
    const std::optional<QStringList> partes = empresa_fiscal::parseSeriesField(empresa_fiscal::seriesListToText(valor));
    QStringList out;
    // An unreadable field counts as having no series rather than as an error, so one odd branch
    // does not stop the start-up load.
    if (!partes)
        return out;
    for (const QString &s : *partes)
        if (s.size() == 4)
            out << s;
    return out;
}

// Members are built in header order, so m_deps must stay declared before the lookups, the queue
// and m_recursos: they read m_deps because the deps parameter has already been moved from.
// m_recursos likewise needs m_postFrame built before it.
GuiaRemitenteEmitirSheetState::GuiaRemitenteEmitirSheetState(GuiaRemitenteDependencias deps,
                                                             GuiaCorreccionEntrada correccion, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_correccion(std::move(correccion))
    , m_destinatario(std::make_unique<PartyLookup>(m_deps.partes, PartyLookupOptions{}, m_deps.timers))
    , m_comprador(std::make_unique<PartyLookup>(m_deps.partes, PartyLookupOptions{}, m_deps.timers))
    , m_postFrame(this, m_deps.timers ? *m_deps.timers : appTimers())
    , m_recursos(this, m_postFrame, logisticaCatalogosSolicitados, descripcionesSolicitadas,
                 {m_deps.refrescarCatalogosLogistica, m_deps.descripcionesCarga, [this] { return m_activo; }, {},
                  [this](QStringList lista) {
                      descripcionesCarga = lista;
                      emit changed();
                  }})
{
    const QDate hoy = fechaHoyLima();
    fechaEmision = hoy;
    fechaTraslado = hoy;
    fechaEntregaBienes = hoy;
    // The built-in motives stand in until inicializarFormulario receives a non-empty list from the
    // service; an empty answer leaves them in place.
    motivos = GuiaRemisionCatalogo::motivosTraslado();
    transpRucTimer = (m_deps.timers ? *m_deps.timers : appTimers()).oneShot();
    connect(m_destinatario.get(), &PartyLookup::changed, this, &GuiaRemitenteEmitirSheetState::changed);
    connect(m_comprador.get(), &PartyLookup::changed, this, &GuiaRemitenteEmitirSheetState::changed);
}

GuiaRemitenteEmitirSheetState::~GuiaRemitenteEmitirSheetState()
{
    // Covers a form destroyed without an explicit close; after an earlier cerrar the call stops at
    // its first check.
    cerrar();
}

void GuiaRemitenteEmitirSheetState::cerrar()
{
    // The lookups' pauses and the carrier's pause stop with the form.
    if (!cerrarFormularioGuia(m_activo, m_generacion, this, {m_destinatario.get(), m_comprador.get()}))
        return;
    // The timer is destroyed, not just stopped, so transpRucTimer is null from here on and must
    // not be used after closing.
    transpRucTimer.reset();
    logisticaManual.clear();
}

void GuiaRemitenteEmitirSheetState::asignarTexto(QString &campo, const QString &texto)
{
    if (m_activo)
        campo = texto;
}

void GuiaRemitenteEmitirSheetState::postFrameSetState(std::function<void()> change)
{
    m_postFrame.post([this, change = std::move(change)] {
        // Checked when the change runs, not when it is posted, because the form may close between
        // the two. A closed form drops the change and emits nothing.
        if (!m_activo)
            return;
        change();
        emit changed();
    });
}

// ---- start-up ----

QCoro::Task<void> GuiaRemitenteEmitirSheetState::inicializarFormulario()
{
    // Each co_await can outlast the form. The guard tells whether the object still exists, and it
    // must be asked before m_activo, which is itself a member.
    const AliveGuard alive(this);
    cargando = true;
    errorCarga.reset();
    emit changed();
    std::exception_ptr fallo;
    try {
        // The four requests run side by side; the first failure in this order wins.
        QCoro::Task<EmpresaDatos> datosTask = m_deps.empresa.getDatos();
        QCoro::Task<QJsonObject> sucursalesTask = m_deps.empresa.listLaravelBranches();
        QCoro::Task<QList<GuiaCatalogoOpcion>> motivosTask = m_deps.guias.listarMotivosTraslado();
        QCoro::Task<std::optional<QJsonObject>> detalleTask = fetchDetalleCorreccion();
        // Each task gets its own try so that one failure does not skip awaiting the others. Only
        // the first is kept: if branches and motives both fail, the branches' error is the one
        // shown.
        std::exception_ptr primero;
        std::optional<EmpresaDatos> datos;
        std::optional<QJsonObject> respuestaSucursales;
        QList<GuiaCatalogoOpcion> motivosServicio;
        std::optional<QJsonObject> detalle;
        try {
            datos = co_await std::move(datosTask);
        } catch (...) {
            primero = std::current_exception();
        }
        try {
            respuestaSucursales = co_await std::move(sucursalesTask);
        } catch (...) {
            if (!primero)
                primero = std::current_exception();
        }
        try {
            motivosServicio = co_await std::move(motivosTask);
        } catch (...) {
            if (!primero)
                primero = std::current_exception();
        }
        try {
            detalle = co_await std::move(detalleTask);
        } catch (...) {
            if (!primero)
                primero = std::current_exception();
        }
        // Comes before the rethrow so that a form closed during the wait ends quietly, without an
        // error text.
        if (!alive || !m_activo)
            co_return;
        if (primero)
            std::rethrow_exception(primero);

        QStringList codigos;
        QList<QJsonObject> ramas;
        QSet<QString> seriesRamas;
        for (const QJsonObject &rama : empresa_fiscal::branchesDeRespuesta(*respuestaSucursales)) {
            const QString codigo = json::text(rama.value(QStringLiteral("codigo"))).trimmed();
            // A branch without a code cannot be chosen for the route, so it is left out of both
            // lists, which stay parallel. Its series are still collected below, because they can
            // be used for issuing all the same.
            if (!codigo.isEmpty()) {
                codigos << codigo;
                ramas << rama;
            }
            for (const QString &s : parseSeriesField(rama.value(QStringLiteral("series_guia_remision"))))
                seriesRamas.insert(s);
        }
        // Order of preference: a 4-character series already set on the form, then the series of
        // the row being corrected, then the first one in sorted order.
        std::optional<QString> preferida;
        if (serie && serie->size() == 4)
            preferida = serie;
        else if (m_correccion.inicial) {
            const QString s = json::text(m_correccion.inicial->value(QStringLiteral("serie"))).trimmed();
            if (s.size() == 4)
                preferida = s;
        }

        empresaRuc = datos->ruc.value_or(QString()).trimmed();
        // The trade name is used only when the legal name is absent; a legal name that is present
        // but blank still wins.
        empresaNombre = (datos->razonSocial ? *datos->razonSocial : datos->nombreComercial.value_or(QString())).trimmed();
        codigosSucursal = codigos;
        sucursales = ramas;
        if (!preferida) {
            series = seriesOrdenadas(seriesRamas);
            serie = series.isEmpty() ? std::nullopt : std::optional<QString>(series.first());
        } else {
            QSet<QString> todas = seriesRamas;
            // The preferred series is added even when no branch lists it, so the selected value is
            // always among the options. With branches giving T001 and a correction on T005, the
            // list is T001, T005 and T005 stays selected.
            todas.insert(*preferida);
            series = seriesOrdenadas(todas);
            serie = preferida;
        }
        if (!motivosServicio.isEmpty()) {
            motivos = motivosServicio;
            // The selected motive survives if the service still offers it; otherwise the first one
            // offered replaces it. With "01" selected and only "04" and "02" received, "04"
            // becomes the motive.
            const bool tiene = std::any_of(motivos.begin(), motivos.end(),
                                           [this](const GuiaCatalogoOpcion &o) { return o.codigo == motivo; });
            if (!tiene)
                motivo = motivos.first().codigo;
        }
        emit changed();

        // Tests the branches' series, not the final list, so the fallback is also read when the
        // only entry is the preferred series.
        if (seriesRamas.isEmpty())
            leerSeriesDeReserva();
        // The client list is requested only if still empty when the queue runs, and detached, so
        // the form's loading does not wait for it.
        m_postFrame.post([this] {
            if (m_activo && m_deps.clientes && m_deps.clientes->items().isEmpty())
                startDetached(m_deps.clientes->refresh(false), kGuiaRemitenteTag);
        });
        // The correction is applied last, over the company, series and motive values stored above,
        // and while cargando is still true.
        if (detalle) {
            QCoro::Task<void> hidratando = hydrateCorreccion(*detalle);
            co_await std::move(hidratando);
            if (!alive)
                co_return;
        }
    } catch (const CancelledException &) {
        // Own catch: a form opened again supersedes this load; a stop still closes it.
        if (!alive)
            co_return;
    } catch (...) {
        // Kept for after the try, where the alive check comes first and a single path ends the
        // loading state for success, failure and cancellation.
        fallo = std::current_exception();
    }
    if (!alive)
        co_return;
    // A failed load leaves no series selected. If the load runs again, the choice starts afresh
    // from the correction's row or the branches.
    if (fallo && m_activo) {
        errorCarga = textoFalloGuia(fallo);
        series.clear();
        serie.reset();
    }
    if (m_activo) {
        cargando = false;
        emit changed();
        emit cambioCargaOEnvio();
    }
}

void GuiaRemitenteEmitirSheetState::leerSeriesDeReserva()
{
    // The lambda takes the form as a parameter instead of capturing it: parameters are copied into
    // the coroutine frame, while a capture would live in the temporary lambda, gone once this
    // statement ends.
    startDetached(
        [](GuiaRemitenteEmitirSheetState *self) -> QCoro::Task<void> {
            const AliveGuard alive(self);
            QJsonObject respuesta;
            try {
                QCoro::Task<QJsonObject> leyendo = self->m_deps.empresa.listSeriesGuiaRemision();
                respuesta = co_await std::move(leyendo);
            } catch (...) {
                // The fallback fails silently.
                co_return;
            }
            if (!alive || !self->m_activo)
                co_return;
            QSet<QString> encontradas;
            for (const QJsonValue &v : respuesta.value(QStringLiteral("items")).toArray()) {
                // Trimmed and upper-cased before the length test, so " t001 " counts as T001 and
                // repeated spellings collapse in the set.
                const QString s = json::text(v).trimmed().toUpper();
                if (s.size() == 4)
                    encontradas.insert(s);
            }
            // With nothing usable the current list and selection stay untouched; it also
            // guarantees that first() below has an element.
            if (encontradas.isEmpty())
                co_return;
            // Read after the wait, so a series picked meanwhile is kept and added to the list
            // instead of being replaced by the default.
            const std::optional<QString> elegida = self->serie;
            if (elegida)
                encontradas.insert(*elegida);
            self->series = seriesOrdenadas(encontradas);
            self->serie = elegida ? elegida : std::optional<QString>(self->series.first());
            emit self->changed();
        }(this),
        kGuiaRemitenteTag);
}

void GuiaRemitenteEmitirSheetState::setStep(int step)
{
    m_recursos.setStep(step);
}

// ---- route from branches ----

std::optional<QJsonObject> GuiaRemitenteEmitirSheetState::sucursalPorCodigo(const QString &codigo) const
{
    // Both sides are trimmed before comparing. With duplicate codes the first branch wins, and an
    // unknown code gives nullopt.
    const QString buscado = codigo.trimmed();
    for (const QJsonObject &rama : sucursales)
        if (json::text(rama.value(QStringLiteral("codigo"))).trimmed() == buscado)
            return rama;
    return std::nullopt;
}

// Leaves out the departure branch so a transfer cannot end where it starts: with 0000, 0001 and
// departure 0000, only 0001 is offered. With no departure set, all codes are offered.
QStringList GuiaRemitenteEmitirSheetState::opcionesLocalLlegada() const
{
    QStringList out;
    const QString partida = partidaCodLocal.trimmed();
    for (const QString &c : codigosSucursal)
        if (c != partida)
            out << c;
    return out;
}

// The pick and its code are stored in the same deferred change, so listeners of changed() do not
// see one without the other.
void GuiaRemitenteEmitirSheetState::onRutaUbigeoChanged(const std::optional<QString> &codigo, bool partida,
                                                        const std::optional<UbigeoPick> &pick)
{
    postFrameSetState([this, codigo, partida, pick] {
        if (partida) {
            partidaPick = pick;
            partidaUbigeo = codigo;
        } else {
            llegadaPick = pick;
            llegadaUbigeo = codigo;
        }
    });
}

void GuiaRemitenteEmitirSheetState::onPartidaLocalChanged(const QString &codigo)
{
    postFrameSetState([this, codigo] {
        partidaCodLocal = codigo;
        const QString llegada = llegadaCodLocal.trimmed();
        // An arrival that is empty or equal to the new departure moves to the first other branch:
        // with 0000, 0001, 0002 and both points at 0000, arrival becomes 0001. With a single
        // branch there is no other, and the arrival keeps its value.
        if (llegada.isEmpty() || llegada == codigo) {
            for (const QString &c : codigosSucursal) {
                if (c != codigo) {
                    llegadaCodLocal = c;
                    break;
                }
            }
        }
    });
    // Posted separately and after the change above because it reads the arrival code that change
    // may have just moved; filling earlier would use the old branch.
    m_postFrame.post([this, codigo] {
        if (!m_activo)
            return;
        startDetached(aplicarSucursalARuta(codigo, true), kGuiaRemitenteTag);
        const QString llegada = llegadaCodLocal.trimmed();
        // Skips the arrival when it still equals the departure, which happens when the company has
        // a single branch.
        if (!llegada.isEmpty() && llegada != codigo)
            startDetached(aplicarSucursalARuta(llegada, false), kGuiaRemitenteTag);
    });
}

void GuiaRemitenteEmitirSheetState::onLlegadaLocalChanged(const QString &codigo)
{
    postFrameSetState([this, codigo] { llegadaCodLocal = codigo; });
    // Must follow the post above, so that the code is stored before the branch's address is
    // applied.
    m_postFrame.post([this, codigo] {
        if (m_activo)
            startDetached(aplicarSucursalARuta(codigo, false), kGuiaRemitenteTag);
    });
}

QCoro::Task<void> GuiaRemitenteEmitirSheetState::aplicarSucursalARuta(QString codigo, bool partida)
{
    // The departure is filled only for motive 04, the arrival for 02 and 04. Under motive 02,
    // choosing a departure branch can therefore fill the arrival while leaving the departure
    // address alone.
    if (partida ? !esTrasladoEntreEstablecimientos() : !llegadaDesdeEstablecimientoEmisor())
        co_return;
    // Snapshot of the route revision. If it moves while the lookups wait, the answer belongs to an
    // earlier route and is dropped.
    const int revision = revisionRuta;
    const std::optional<QJsonObject> rama = sucursalPorCodigo(codigo);
    if (!rama)
        co_return;
    const QString direccion = json::text(rama->value(QStringLiteral("direccion"))).trimmed();
    const QString ubigeo = json::text(rama->value(QStringLiteral("ubigeo"))).trimmed();
    const QString dep = json::text(rama->value(QStringLiteral("departamento"))).trimmed();
    const QString prov = json::text(rama->value(QStringLiteral("provincia"))).trimmed();
    const QString dist = json::text(rama->value(QStringLiteral("distrito"))).trimmed();
    std::optional<GuiaUbigeoResultado> resultado;
    UbigeosApi *ubigeos = m_deps.ubigeos;
    const AliveGuard alive(this);
    static const QRegularExpression seisDigitos(QStringLiteral("^\\d{6}$"));
    if (ubigeos && ubigeo.size() == 6 && seisDigitos.match(ubigeo).hasMatch()) {
        // A failing lookup abandons the whole application.
        try {
            QCoro::Task<std::optional<GuiaUbigeoResultado>> buscando =
                guiaUbigeoFromCodigo(*ubigeos, ubigeo, direccion);
            resultado = co_await std::move(buscando);
        } catch (...) {
            co_return;
        }
        if (!alive)
            co_return;
    }
    // Second attempt by place names, when the code is missing, malformed or finds nothing. All
    // three names are required.
    if (!resultado && ubigeos && !dep.isEmpty() && !prov.isEmpty() && !dist.isEmpty()) {
        QCoro::Task<std::optional<GuiaUbigeoResultado>> buscando =
            guiaUbigeoFromUbicacion(*ubigeos, dep, prov, dist, direccion);
        resultado = co_await std::move(buscando);
        if (!alive)
            co_return;
    }
    if (!m_activo || revisionRuta != revision)
        co_return;
    postFrameSetState([this, partida, direccion, resultado, revision] {
        // Compared again because the revision can also move between posting this change and
        // running it.
        if (revisionRuta != revision)
            return;
        QString &texto = partida ? partidaDireccion : llegadaDireccion;
        // Blank branch data does not erase what the form holds: an empty address keeps the current
        // text, and without a lookup result the current pick and code remain.
        if (!direccion.isEmpty())
            texto = direccion;
        if (resultado) {
            (partida ? partidaPick : llegadaPick) = resultado->pick;
            (partida ? partidaUbigeo : llegadaUbigeo) = resultado->codigo;
        }
    });
}

// ---- issuing ----

void GuiaRemitenteEmitirSheetState::setEnviando(bool valor)
{
    // The mark changes before the signals, so a listener that reads enviando() sees the new value.
    m_busy.setSaving(valor);
    emit changed();
    emit cambioCargaOEnvio();
}

void GuiaRemitenteEmitirSheetState::alResultado(const IssueResult<QJsonObject> &r, const QString &serie)
{
    // Each result starts by undoing an earlier unknown outcome, so a later check that ends in
    // refused or notIssued opens the action again.
    m_avisoEnvio.clear();
    m_comprobarDeNuevo = nullptr;
    m_bloqueado = false;
    switch (r.end) {
    case IssueEnd::issued: {
        // The number may be missing from the answer; the notice then names the series that was
        // sent, such as T001.
        const QString numero = r.record ? json::text(r.record->value(QStringLiteral("numero_completo"))).trimmed()
                                        : QString();
        emit mensaje(QStringLiteral("Guía %1 registrada. El envío a SUNAT continúa en segundo plano.")
                         .arg(numero.isEmpty() ? serie : numero),
                     false);
        emit changed();
        emit terminada();
        return;
    }
    case IssueEnd::refused:
    case IssueEnd::notIssued:
        emit mensaje(r.message, true);
        break;
    case IssueEnd::unknown:
        // The guide may already exist, so crear stays closed to avoid issuing a second one. The
        // stored checkAgain is what comprobarDeNuevo runs to settle it.
        m_bloqueado = true;
        m_avisoEnvio = r.message;
        m_comprobarDeNuevo = r.checkAgain;
        emit mensaje(r.message, true);
        break;
    }
    emit changed();
    emit cambioCargaOEnvio();
}

QCoro::Task<void> GuiaRemitenteEmitirSheetState::crear()
{
    // Turns away a second press while sending, and any press while an earlier outcome is still
    // unknown.
    if (enviando() || m_bloqueado || !m_activo)
        co_return;
    const GuiaRemitentePayload payload = buildPayload();
    if (!payload.body) {
        emit mensaje(payload.error.value_or(QString()), true);
        co_return;
    }
    const AliveGuard alive(this);
    GuiasController &guias = m_deps.guias;
    // The body and series are copied before the first wait, so edits made while sending change
    // neither what is sent nor the series named in the notice.
    const OrderedJsonObject body = *payload.body;
    const QString serieEnviada = serie.value_or(QString()).trimmed();
    OperationOptions options;
    // enviando() follows the operation through this callback, which is what closes the action for
    // crear and comprobarDeNuevo alike.
    options.busy = [this](bool valor) { setEnviando(valor); };
    options.words = &textoFalloGuia;
    options.showFailure = [this](const QString &texto) { emit mensaje(texto, true); };
    if (const std::optional<qint64> guiaId = m_correccion.guiaId) {
        // A correction changes a record and may go again: its answer read back as such.
        std::function<QCoro::Task<GuiaEnvioResultado>()> work = [&guias, body, id = *guiaId] {
            return guia_emision::actualizarGuiaUnaVez(guias, id, body);
        };
        const OperationOutcome<GuiaEnvioResultado> outcome =
            co_await runOperation<GuiaEnvioResultado>(alive, options, work);
        // An operation that did not finish has no value to read, so this must come before
        // outcome.value is dereferenced.
        if (!alive || !m_activo || !outcome.done())
            co_return;
        const GuiaEnvioResultado &r = *outcome.value;
        switch (r.estado) {
        case GuiaEnvioEstado::emitida:
            emit mensaje(QStringLiteral("Guía %1 corregida y enviada a SUNAT. Revisa el estado en el listado en unos "
                                        "segundos.")
                             .arg(json::text(r.respuesta.value(QStringLiteral("numero_completo"))).trimmed()),
                         false);
            emit terminada();
            break;
        case GuiaEnvioEstado::noEmitida:
            // m_bloqueado is left alone here, so the correction can be sent again.
            emit mensaje(guia_emision::textoCorreccionSinConfirmar(r.respuesta), true);
            break;
        case GuiaEnvioEstado::desconocida:
            // Closes the action as an unknown issue does, but sets no m_comprobarDeNuevo, so
            // comprobarDeNuevo has nothing to run for a correction.
            m_bloqueado = true;
            m_avisoEnvio = guia_emision::textoCorreccionSinRespuesta();
            emit mensaje(m_avisoEnvio, true);
            emit changed();
            emit cambioCargaOEnvio();
            break;
        }
        co_return;
    }
    const QString fecha = fechaIsoDia(fechaEmision);
    // Shows progress text in the same notice that alResultado clears or replaces once the outcome
    // is known.
    std::function<void(const QString &)> comprobando = [this](const QString &texto) {
        m_avisoEnvio = texto;
        emit changed();
    };
    std::function<QCoro::Task<IssueResult<QJsonObject>>()> work = [this, &guias, body, fecha, comprobando] {
        return guia_emision::crearGuiaRemisionUnaVez(this, guias, body, fecha, comprobando);
    };
    const OperationOutcome<IssueResult<QJsonObject>> outcome =
        co_await runOperation<IssueResult<QJsonObject>>(alive, options, work);
    if (!alive || !m_activo || !outcome.done())
        co_return;
    alResultado(*outcome.value, serieEnviada);
}

QCoro::Task<void> GuiaRemitenteEmitirSheetState::comprobarDeNuevo()
{
    // Does not ask m_bloqueado: this is the way forward while the action is closed, and it needs
    // only a stored check.
    if (enviando() || !m_comprobarDeNuevo || !m_activo)
        co_return;
    const AliveGuard alive(this);
    const QString serieEnviada = serie.value_or(QString()).trimmed();
    // A copy, because alResultado clears m_comprobarDeNuevo and may store a new one; the running
    // check must not depend on the member.
    auto comprobar = m_comprobarDeNuevo;
    OperationOptions options;
    options.busy = [this](bool valor) { setEnviando(valor); };
    options.words = &textoFalloGuia;
    options.showFailure = [this](const QString &texto) { emit mensaje(texto, true); };
    std::function<QCoro::Task<IssueResult<QJsonObject>>()> work = [this, comprobar] { return comprobar(this); };
    const OperationOutcome<IssueResult<QJsonObject>> outcome =
        co_await runOperation<IssueResult<QJsonObject>>(alive, options, work);
    if (!alive || !m_activo || !outcome.done())
        co_return;
    // The result goes through the same handling as a first send, so another unknown outcome closes
    // the action again and stores the next check.
    alResultado(*outcome.value, serieEnviada);
}
