/*
 * Takes the month's sales and purchase registers through the SIRE steps up to the registered
 * preliminary and holds what is known of each book. cargar() reads both books and then starts a
 * phase refresh. ejecutarCompletarSeleccion() runs the ready books one by one through
 * completarLibro(), which sends with enviarUnaVez() and waits with esperarTicket(). Within a month
 * a phase does not move back, whether it was read or set locally. m_generacion changes with the
 * month, and code resuming from a wait compares it before changing a book, so late answers for
 * another month are dropped.
 */
#include "features/modules/declaraciones/controllers/sire_presentacion_controller.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/time/poll.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"

#include <QJsonValue>
#include <QVariant>

#include <vector>

namespace {

// Descriptions stored in des_estado_sunat when a step done here sets the phase, before a phase
// read brings SUNAT's own words.
const QString kEnProceso = QStringLiteral("Aceptada, SUNAT aún procesa el ticket");
const QString kAceptada = QStringLiteral("Aceptada");
const QString kPreliminarRegistrado = QStringLiteral("Preliminar registrado");

enum PasoSire { kAceptar = 0, kReemplazar = 1, kRegistrar = 2 };
// The phase ranks that show a step done: accepted (even in process), preliminary.
constexpr int kRangoAceptada = 1;
// Counted from propuesta as 0, aceptada_en_proceso is 1, aceptada 2 and preliminar 3. Both
// constants depend on the order kept by rangoFaseSire().
constexpr int kRangoPreliminar = 3;

// A book's step that did not end well, with the words its line shows.
struct FalloLibroSire
{
    QString texto;
    // Kept so completarLibro() can read the service's own refusal text, not just the words made
    // for the line.
    std::exception_ptr causa;
    // Set only for a definite refusal; the other ends leave it false.
    bool rehusado = false;
};

QString textoDe(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isUndefined() || v.isNull())
        return QString();
    // A value that is no text is converted, so a ticket sent as the number 123 reads "123".
    return v.toVariant().toString();
}

// A book without a phase counts as propuesta, the first one, so a run starts at its first step.
QString faseDe(const std::optional<QJsonObject> &registro)
{
    if (!registro)
        return QStringLiteral("propuesta");
    const QString f = textoDe(registro->value(QStringLiteral("fase")));
    return f.isEmpty() ? QStringLiteral("propuesta") : f;
}

int rangoDe(const QJsonObject &registro)
{
    return rangoFaseSire(textoDe(registro.value(QStringLiteral("fase"))).trimmed());
}

bool esCancelacion(const std::exception_ptr &e)
{
    return korvan::time::detail::isCancellation(e);
}

// A ticket answer's state: `estado_ticket`, else `estado`; none when neither.
std::optional<QString> estadoTicketDe(const QJsonObject &r)
{
    // The first key that is present and not null wins, even when its text is empty.
    for (const char *clave : {"estado_ticket", "estado"}) {
        const QJsonValue v = r.value(QLatin1String(clave));
        if (!v.isUndefined() && !v.isNull())
            return textoDe(v);
    }
    return std::nullopt;
}

// Only a JSON true counts; the text "true" or the number 1 does not.
bool verdadero(const QJsonValue &v)
{
    return v.isBool() && v.toBool();
}

// Any step other than register or replace falls through to accepting the proposal.
QCoro::Task<QJsonObject> operacionSire(ContabilidadRepository *repo, bool compras, int paso, QString periodo)
{
    if (paso == kRegistrar)
        return compras ? repo->registrarPreliminarCompras(periodo) : repo->registrarPreliminarVentas(periodo);
    if (paso == kReemplazar)
        return compras ? repo->reemplazarPropuestaCompras(periodo) : repo->reemplazarPropuestaVentas(periodo);
    return compras ? repo->aceptarPropuestaCompras(periodo) : repo->aceptarPropuestaVentas(periodo);
}

// The phase just before the send is the snapshot the look-up compares against.
QCoro::Task<QJsonObject> leerFaseEnvio(ContabilidadRepository *repo, bool compras, QString periodo,
                                       std::shared_ptr<std::optional<QJsonObject>> antes)
{
    QCoro::Task<QJsonObject> leyendo = repo->getFaseSire(compras, periodo);
    QJsonObject fase = co_await std::move(leyendo);
    // The first read alone fills the snapshot. Later look-ups use the same function and must not
    // overwrite what mandarOperacion() judges by.
    if (!*antes)
        *antes = fase;
    co_return fase;
}

QCoro::Task<SireEnvioLibro> mandarOperacion(ContabilidadRepository *repo, bool compras, int paso, QString periodo,
                                            std::shared_ptr<std::optional<QJsonObject>> antes, int rangoHecho)
{
    // SUNAT already holds the step (a late answer of an earlier send): it is not sent again.
    if (*antes && rangoDe(**antes) >= rangoHecho) {
        // The true marks the data as a phase and not as an operation's answer. An acceptance needs
        // rank 1, so a phase already in aceptada_en_proceso ends here without a send.
        SireEnvioLibro ya{**antes, true};
        co_return ya;
    }
    QCoro::Task<QJsonObject> enviando = operacionSire(repo, compras, paso, periodo);
    QJsonObject respuesta = co_await std::move(enviando);
    SireEnvioLibro out{respuesta, false};
    co_return out;
}

QCoro::Task<QJsonObject> preguntarTicket(ContabilidadRepository *repo, QString ticket,
                                         std::shared_ptr<std::exception_ptr> ultimoFallo)
{
    try {
        QCoro::Task<QJsonObject> leyendo = repo->consultarTicketSire(ticket);
        QJsonObject r = co_await std::move(leyendo);
        co_return r;
    } catch (...) {
        // Kept so a wait with no answer at all words its last failure.
        *ultimoFallo = std::current_exception();
        // Still thrown on, so the poll sees the failed ask; the copy only serves the final
        // message.
        throw;
    }
}

// One phase read whose failure counts as no answer; a cancellation passes on.
QCoro::Task<std::optional<QJsonObject>> leerFaseSinFallo(ContabilidadRepository *repo, bool compras, QString periodo)
{
    std::optional<QJsonObject> fase;
    std::exception_ptr fallo;
    try {
        QCoro::Task<QJsonObject> leyendo = repo->getFaseSire(compras, periodo);
        fase = co_await std::move(leyendo);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (fallo && esCancelacion(fallo))
        std::rethrow_exception(fallo);
    co_return fase;
}

// A failed read of the close gives none, so it does not fail the book's load; a cancellation
// passes on.
QCoro::Task<std::optional<QJsonObject>> leerCierre(ContabilidadRepository *repo, bool compras, QString periodo)
{
    std::optional<QJsonObject> cierre;
    std::exception_ptr fallo;
    try {
        QCoro::Task<QJsonObject> leyendo =
            compras ? repo->getCierrePeriodoCompras(periodo) : repo->getCierrePeriodoVentas(periodo);
        cierre = co_await std::move(leyendo);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (fallo && esCancelacion(fallo))
        std::rethrow_exception(fallo);
    co_return cierre;
}

// The words from which the send's messages are built; the gender goes with "la operación".
IssueWords palabrasEnvio(bool compras)
{
    IssueWords w;
    w.subject = QStringLiteral("la operación SIRE del libro de ") + etiquetaLibroSire(compras);
    w.place = QStringLiteral("la fase SIRE");
    w.verb = QStringLiteral("enviar");
    w.feminine = true;
    return w;
}

} // namespace

// Tells by its wording whether a refusal means that SUNAT is still working. "Ticket en proceso"
// counts because both words are there; "ticket" alone does not. The accented and the plain
// spelling of "aún" are both looked for.
bool esErrorTicketEnProceso(const QString &texto)
{
    const QString t = texto.toLower();
    return t.contains(QStringLiteral("aún procesa")) || t.contains(QLatin1String("aun procesa"))
           || t.contains(QLatin1String("en unos minutos"))
           || (t.contains(QLatin1String("ticket")) && t.contains(QLatin1String("proceso")));
}

QString textoFalloSire(const std::exception_ptr &fallo)
{
    QString t = operationFailureText(fallo).trimmed();
    // The prefix has 11 characters, blank included: "Exception: sin red" becomes "sin red".
    if (t.startsWith(QLatin1String("Exception: ")))
        t = t.mid(11);
    return t;
}

// The outcome of one run, by book word: finished, still waiting on SUNAT, or failed with its text
// after the word.
struct SirePresentacionController::Corrida
{
    QStringList listos;
    QStringList pendientes;
    QStringList errores;
};

SirePresentacionController::SirePresentacionController(ContabilidadRepository &repo, QString periodo,
                                                       SirePresentacionPlazos plazos, QObject *parent)
    : QObject(parent), m_repo(repo), m_plazos(plazos), m_periodo(std::move(periodo))
{
}

SirePresentacionController::~SirePresentacionController() = default;

// ---- reading the state ----

QList<bool> SirePresentacionController::librosSeleccionados() const
{
    // Sales comes before purchases, which also decides whose wait textoEsperaGenerado() words
    // first.
    QList<bool> out;
    if (incluyeVentas())
        out << false;
    if (incluyeCompras())
        out << true;
    return out;
}

bool SirePresentacionController::seleccionCuadra() const
{
    // With no book chosen the loop leaves true, so a caller that needs a book has to test for one.
    for (bool b : librosSeleccionados())
        if (!libroConciliadoEn(b))
            return false;
    return true;
}

bool SirePresentacionController::periodoCerrado() const
{
    // One closed book is enough to close the period.
    for (bool b : librosSeleccionados())
        if (cerradoEn(b))
            return true;
    return false;
}

bool SirePresentacionController::sireCompleto() const
{
    const QList<bool> libros = librosSeleccionados();
    // Without this test an empty choice would count as complete.
    if (libros.isEmpty())
        return false;
    for (bool b : libros)
        if (!sireFlujoTerminado(faseSireEn(b)))
            return false;
    return true;
}

bool SirePresentacionController::esperaGenerado() const
{
    for (bool b : librosSeleccionados())
        if (sireEsperaGenerado(faseSireEn(b)))
            return true;
    return false;
}

QString SirePresentacionController::textoEsperaGenerado() const
{
    // Words the first chosen book that has its preliminary but has not finished; the general text
    // serves when there is none.
    for (bool b : librosSeleccionados()) {
        const QString f = faseSireEn(b);
        if (sireFaseYaPresentada(f) && !sireFlujoTerminado(f))
            return sireTextoEsperaGenerado(desEstadoSunatEn(b));
    }
    return sireTextoEsperaGenerado(std::nullopt);
}

const std::optional<QJsonObject> &SirePresentacionController::resumenActual() const
{
    // With both books chosen, this gives the sales summary.
    return m_alcance == SireAlcanceLibro::compras ? libro(true).resumen : libro(false).resumen;
}

QString SirePresentacionController::faseSireEn(bool compras) const
{
    return faseDe(libro(compras).fase);
}

QString SirePresentacionController::desEstadoSunatEn(bool compras) const
{
    const std::optional<QJsonObject> &f = libro(compras).fase;
    return f ? textoDe(f->value(QStringLiteral("des_estado_sunat"))).trimmed() : QString();
}

QList<SirePasoFlujo> SirePresentacionController::pasosEn(bool compras) const
{
    return sirePasosFlujo(faseSireEn(compras));
}

bool SirePresentacionController::libroConciliadoEn(bool compras) const
{
    return sireLibroConciliado(libro(compras).resumen);
}

std::optional<QString> SirePresentacionController::motivoPendienteEn(bool compras) const
{
    return sireMotivoPendienteConciliacion(libro(compras).resumen);
}

bool SirePresentacionController::estadoLibroListoEn(bool compras) const
{
    // A book is ready once it has a summary, or once a load has ended without bringing one, so a
    // book with no summary does not look unread for good.
    return libro(compras).resumen.has_value() || (m_cargado && !m_cargando);
}

bool SirePresentacionController::cerradoEn(bool compras) const
{
    // Either source is enough: the close answer's flag or the summary's state.
    const Libro &l = libro(compras);
    if (l.cierre && verdadero(l.cierre->value(QStringLiteral("cerrado"))))
        return true;
    return l.resumen
           && textoDe(l.resumen->value(QStringLiteral("estado"))).trimmed().toLower() == QLatin1String("cerrado");
}

bool SirePresentacionController::soloLecturaEn(bool compras) const
{
    // The mark may sit in the summary itself or inside its resumen_json object; without a summary
    // the book is not read-only.
    const std::optional<QJsonObject> &r = libro(compras).resumen;
    if (!r)
        return false;
    if (verdadero(r->value(QStringLiteral("solo_lectura"))))
        return true;
    const QJsonValue detalle = r->value(QStringLiteral("resumen_json"));
    return detalle.isObject() && verdadero(detalle.toObject().value(QStringLiteral("solo_lectura")));
}

std::optional<QJsonObject> SirePresentacionController::contrasteDe(bool compras) const
{
    return contrasteTotalesDe(libro(compras).resumen);
}

SireTotalesLibro SirePresentacionController::totalesEn(bool compras) const
{
    // The boxes and the IGV summary are those last given to setVistaDeclaracion(); absent parts go
    // in as empty objects.
    return sireTotalesLibro(m_casillas, compras, contrasteDe(compras).value_or(QJsonObject()),
                            libro(compras).resumen.value_or(QJsonObject()), m_resumenIgv);
}

bool SirePresentacionController::aceptaPorVista(bool compras) const
{
    const SireTotalesLibro t = totalesEn(compras);
    // SUNAT's totals decide when there are any, and the reconciliation summary only stands in for
    // them. A book amount of 1,000.40 against 1,000.00 is 1,000 on both sides and agrees.
    if (t.tieneSunatBase || t.tieneSunatIgv)
        return t.cuadra();
    return libroConciliadoEn(compras);
}

bool SirePresentacionController::reemplazaPorVista(bool compras) const
{
    // The counterpart of aceptaPorVista(): with SUNAT figures at hand a difference calls for
    // replacing, and without them the summary decides.
    const SireTotalesLibro t = totalesEn(compras);
    if (t.tieneSunatBase || t.tieneSunatIgv)
        return t.hayDiferencia();
    return conciliacionPuedeReemplazar(libro(compras).resumen);
}

bool SirePresentacionController::puedeCompletarEn(bool compras) const
{
    // A locked book is kept out whatever its phase says: its last send may have gone through, and
    // another could repeat it.
    if (bloqueadoEn(compras))
        return false;
    return sirePuedeCompletarFlujo(cerradoEn(compras), faseSireEn(compras), aceptaPorVista(compras),
                                   reemplazaPorVista(compras), soloLecturaEn(compras));
}

// ---- changes from the wizard ----

void SirePresentacionController::setPeriodo(const QString &periodo)
{
    // Setting the same month again keeps the books, their phases and any lock, so a reload does
    // not lose them.
    if (periodo == m_periodo)
        return;
    m_periodo = periodo;
    // Cuts off the work begun for the old month, so its late answers cannot fill the books emptied
    // below.
    ++m_generacion;
    m_cargado = false;
    m_compras = Libro();
    m_ventas = Libro();
    m_error.reset();
    m_alcance = SireAlcanceLibro::ambos;
    emit changed();
}

void SirePresentacionController::setVistaDeclaracion(const QJsonArray &casillas, const QJsonObject &resumenIgv)
{
    // QJsonArray and QJsonObject compare entry by entry, as the view's copies need.
    bool cambio = false;
    if (casillas != m_casillas) {
        m_casillas = casillas;
        cambio = true;
    }
    if (resumenIgv != m_resumenIgv) {
        m_resumenIgv = resumenIgv;
        cambio = true;
    }
    // Silent when nothing differs, so handing over equal figures again causes no redraw.
    if (cambio)
        emit changed();
}

void SirePresentacionController::setIncluyeCompras(bool incluir)
{
    // Adding purchases to a sales-only choice gives both; dropping them from both leaves sales.
    SireAlcanceLibro nuevo = m_alcance;
    if (incluir)
        nuevo = m_alcance == SireAlcanceLibro::compras ? SireAlcanceLibro::compras : SireAlcanceLibro::ambos;
    else if (m_alcance == SireAlcanceLibro::compras)
        return; // never leaves the choice empty
    else
        nuevo = SireAlcanceLibro::ventas;
    m_alcance = nuevo;
    emit changed();
}

void SirePresentacionController::setIncluyeVentas(bool incluir)
{
    // Mirror of setIncluyeCompras(): dropping sales while it is the only book is ignored, without
    // a signal.
    SireAlcanceLibro nuevo = m_alcance;
    if (incluir)
        nuevo = m_alcance == SireAlcanceLibro::ventas ? SireAlcanceLibro::ventas : SireAlcanceLibro::ambos;
    else if (m_alcance == SireAlcanceLibro::ventas)
        return;
    else
        nuevo = SireAlcanceLibro::compras;
    m_alcance = nuevo;
    emit changed();
}

// ---- phases ----

void SirePresentacionController::aplicarFaseRemota(bool compras, const QJsonObject &recibida)
{
    Libro &l = libro(compras);
    // Every other field comes from the new answer, and just the phase is merged. With preliminar
    // held, an answer of aceptada leaves the book at preliminar.
    QJsonObject copia = recibida;
    copia.insert(QStringLiteral("fase"),
                 sireFaseMasAvanzada(faseDe(l.fase), textoDe(recibida.value(QStringLiteral("fase")))));
    l.fase = copia;
}

void SirePresentacionController::aplicarFaseLocal(bool compras, const QString &descripcion, const QString &fase)
{
    Libro &l = libro(compras);
    // Starts from the record held, so fields such as the ticket survive a change made here.
    QJsonObject copia = l.fase.value_or(QJsonObject());
    copia.insert(QStringLiteral("fase"), sireFaseMasAvanzada(faseDe(l.fase), fase));
    // A blank description leaves the earlier one in place.
    if (!descripcion.trimmed().isEmpty())
        copia.insert(QStringLiteral("des_estado_sunat"), descripcion);
    l.fase = copia;
}

void SirePresentacionController::desbloquearSiHecho(bool compras)
{
    Libro &l = libro(compras);
    // Lifts the lock of an unclear send once the phase shows the step done. A look-up that is
    // under way is left alone, since comprobarDeNuevo() settles the lock itself.
    if (l.comprobar && !l.comprobando && l.fase && rangoDe(*l.fase) >= l.rangoHecho) {
        l.comprobar = nullptr;
        l.linea.reset();
    }
}

QCoro::Task<void> SirePresentacionController::refrescarFasesSunat()
{
    // One refresh at a time; a request made during another is dropped, not queued.
    if (m_refrescandoFases)
        co_return;
    const AliveGuard alive(this);
    m_refrescandoFases = true;
    const quint64 generacion = m_generacion;
    // Copied because the choice may change while the reads are out, and the answers are paired
    // with the books by position.
    const QList<bool> libros = librosSeleccionados();
    std::vector<QCoro::Task<std::optional<QJsonObject>>> lecturas;
    for (bool b : libros)
        lecturas.push_back(leerFaseSinFallo(&m_repo, b, m_periodo));
    QCoro::Task<std::vector<std::optional<QJsonObject>>> todas = whenAll(std::move(lecturas));
    const std::vector<std::optional<QJsonObject>> fases = co_await std::move(todas);
    if (!alive)
        co_return;
    // Lowered before the month is compared; otherwise a change of month during the wait would
    // block later refreshes.
    m_refrescandoFases = false;
    if (generacion == m_generacion) {
        for (int i = 0; i < libros.size(); ++i) {
            // A read that failed leaves the book's phase as it was.
            if (!fases[size_t(i)])
                continue;
            aplicarFaseRemota(libros[i], *fases[size_t(i)]);
            desbloquearSiHecho(libros[i]);
        }
    }
    emit changed();
}

QCoro::Task<void> SirePresentacionController::leerFaseConLimite(bool compras, quint64 generacion)
{
    const AliveGuard alive(this);
    ContabilidadRepository *repo = &m_repo;
    const QString periodo = m_periodo;
    // Captures copies and the repository, not the controller, so the request does not depend on
    // this object living on.
    auto leer = [repo, compras, periodo] { return repo->getFaseSire(compras, periodo); };
    std::optional<QJsonObject> fase;
    std::exception_ptr fallo;
    try {
        QCoro::Task<QJsonObject> leyendo =
            withTimeout(leer, m_plazos.lecturaFase, QStringLiteral("La fase SIRE no respondió a tiempo."));
        fase = co_await std::move(leyendo);
    } catch (...) {
        fallo = std::current_exception();
    }
    // Any other failure, the time limit included, is swallowed: the phase stays and the caller
    // judges by what it holds.
    if (!alive || (fallo && esCancelacion(fallo)))
        throw CancelledException();
    if (fase && generacion == m_generacion)
        aplicarFaseRemota(compras, *fase);
}

// ---- loading ----

QCoro::Task<void> SirePresentacionController::cargar()
{
    const AliveGuard alive(this);
    const quint64 generacion = m_generacion;
    // Two marks with different uses: generacion tells whether the month is still the same, carga
    // whether this is the newest load of it.
    const quint64 carga = ++m_cargas;
    m_cargando = true;
    m_error.reset();
    emit changed();
    std::vector<QCoro::Task<void>> libros;
    // Both books are loaded whatever the choice, so changing it later needs no new request.
    libros.push_back(cargarLibro(true, generacion));
    libros.push_back(cargarLibro(false, generacion));
    QCoro::Task<void> ambos = whenAll(std::move(libros));
    co_await std::move(ambos);
    if (!alive)
        co_return;
    // Only the newest load lowers the mark.
    if (carga == m_cargas) {
        m_cargando = false;
        if (generacion == m_generacion)
            m_cargado = true;
        emit changed();
    }
    // Runs detached, so cargar() ends without waiting for these phase reads.
    if (generacion == m_generacion)
        startDetached(refrescarFasesSunat(), QStringLiteral("sire.presentacion.fases"));
}

QCoro::Task<void> SirePresentacionController::cargarLibro(bool compras, quint64 generacion)
{
    const AliveGuard alive(this);
    ContabilidadRepository &repo = m_repo;
    const QString periodo = m_periodo;
    // The three requests go out together.
    QCoro::Task<QJsonObject> conciliacion =
        compras ? repo.getConciliacionCompras(periodo, 1) : repo.getConciliacionVentas(periodo, 1);
    QCoro::Task<QList<QJsonObject>> propuesta =
        compras ? repo.listarPropuestaCompras(periodo) : repo.listarPropuestaVentas(periodo);
    QCoro::Task<std::optional<QJsonObject>> cierreLeido = leerCierre(&repo, compras, periodo);
    QJsonObject respuesta;
    std::exception_ptr fallo;
    // Each answer is awaited in its own block, so one failure does not leave the others
    // uncollected; between the first two, the earlier failure is the one reported.
    try {
        respuesta = co_await std::move(conciliacion);
    } catch (...) {
        fallo = std::current_exception();
    }
    try {
        // The rows are not kept here; what counts is whether the list could be read.
        co_await std::move(propuesta);
    } catch (...) {
        if (!fallo)
            fallo = std::current_exception();
    }
    std::optional<QJsonObject> cierre;
    try {
        cierre = co_await std::move(cierreLeido);
    } catch (...) {
        fallo = std::current_exception(); // only a cancellation comes out of it
    }
    if (!alive || (fallo && esCancelacion(fallo)))
        throw CancelledException();
    // From here on members change, so an answer for another month stops at this point.
    if (generacion != m_generacion)
        co_return;
    const QJsonValue resumen = respuesta.value(QStringLiteral("resumen"));
    // A null or absent summary is valid and means there is none; any other value that is no
    // object, such as a list, is reported as unreadable.
    if (!fallo && !resumen.isObject() && !resumen.isNull() && !resumen.isUndefined()) {
        m_error = QStringLiteral("La conciliación del libro de ") + etiquetaLibroSire(compras)
                  + QStringLiteral(" llegó ilegible.");
        co_return;
    }
    // The book keeps its earlier data when a request fails. Both books share m_error, so the one
    // that fails last words it.
    if (fallo) {
        m_error = textoFalloSire(fallo);
        co_return;
    }
    Libro &l = libro(compras);
    l.resumen = resumen.isObject() ? std::optional<QJsonObject>(resumen.toObject()) : std::nullopt;
    const QJsonValue ultima = respuesta.value(QStringLiteral("ultima_operacion"));
    l.ultimaOperacion = ultima.isObject() ? std::optional<QJsonObject>(ultima.toObject()) : std::nullopt;
    l.cierre = cierre;
    if (const std::optional<QJsonObject> fase = faseSireDesdeRespuesta(respuesta.value(QStringLiteral("fase"))))
        aplicarFaseRemota(compras, *fase);
    // Has to come after the phase is merged, because the lock is judged by it.
    desbloquearSiHecho(compras);
    emit changed();
}

// ---- the run ----

void SirePresentacionController::guardarResultadoOp(bool compras, const QJsonObject &respuesta)
{
    Libro &l = libro(compras);
    // ticketDe() looks here first, so the ticket of a step just sent goes before older ones.
    l.ultimaOperacion = respuesta;
    // The key alone decides, whatever its value; cerradoEn() then reads the value.
    if (respuesta.contains(QStringLiteral("cerrado")))
        l.cierre = respuesta;
}

namespace {

bool esDePreliminar(const QJsonObject &respuesta)
{
    // Two signs count: the operation's own name, or a payload flag telling that the book was
    // already there.
    if (textoDe(respuesta.value(QStringLiteral("operacion"))) == QLatin1String("registrar_preliminar"))
        return true;
    const QJsonValue p = respuesta.value(QStringLiteral("payload_json"));
    return p.isObject() && verdadero(p.toObject().value(QStringLiteral("ya_en_preliminar")));
}

} // namespace

void SirePresentacionController::marcarPreliminarSiYaEsta(bool compras, const QJsonObject &respuesta)
{
    if (esDePreliminar(respuesta))
        aplicarFaseLocal(compras, kPreliminarRegistrado, QStringLiteral("preliminar"));
}

void SirePresentacionController::marcarFaseTrasAceptarOReemplazar(bool compras, const QJsonObject &respuesta)
{
    // An acceptance may find the preliminary already registered; the ticket no longer matters
    // then.
    if (esDePreliminar(respuesta)) {
        marcarPreliminarSiYaEsta(compras, respuesta);
        return;
    }
    QString ticket = textoDe(respuesta.value(QStringLiteral("ticket_id"))).trimmed();
    if (ticket.isEmpty())
        ticket = textoDe(respuesta.value(QStringLiteral("ticket"))).trimmed();
    // A ticket that has not ended means SUNAT is still working; no ticket, or one that ended,
    // counts as accepted.
    if (!ticket.isEmpty() && !sireTicketTerminado(estadoTicketDe(respuesta)))
        aplicarFaseLocal(compras, kEnProceso, QStringLiteral("aceptada_en_proceso"));
    else
        aplicarFaseLocal(compras, kAceptada, QStringLiteral("aceptada"));
}

QString SirePresentacionController::ticketDe(bool compras) const
{
    const Libro &l = libro(compras);
    // The phase's own ticket is the last resort, after those of the last operation and the
    // summary.
    const QString t = ticketDisponible(l.ultimaOperacion, l.resumen);
    if (!t.isEmpty())
        return t;
    return l.fase ? textoDe(l.fase->value(QStringLiteral("ticket"))).trimmed() : QString();
}

// Sends one step under the rules of issueOnce(): read takes the phase, send runs the operation
// unless it is already in place, and match tells from a later phase whether the step went through.
// Returns the record when the step is issued and throws FalloLibroSire on any other end.
QCoro::Task<SireEnvioLibro> SirePresentacionController::enviarUnaVez(bool compras, int paso, quint64 generacion)
{
    const AliveGuard alive(this);
    ContabilidadRepository *repo = &m_repo;
    const QString periodo = m_periodo;
    // Registering is done at rank 3, accepting or replacing at rank 1.
    const int rangoHecho = paso == kRegistrar ? kRangoPreliminar : kRangoAceptada;
    // Shared ownership lets the lambdas outlive this call, as they may when the book keeps the
    // look-up.
    auto antes = std::make_shared<std::optional<QJsonObject>>();
    IssueOnceRules<SireEnvioLibro, QJsonObject> reglas;
    reglas.read = [repo, compras, periodo, antes] { return leerFaseEnvio(repo, compras, periodo, antes); };
    reglas.send = [repo, compras, paso, periodo, antes, rangoHecho] {
        return mandarOperacion(repo, compras, paso, periodo, antes, rangoHecho);
    };
    // The earlier phase is ignored: reaching the rank is proof enough, so aceptada, rank 2, also
    // confirms an acceptance.
    reglas.match = [rangoHecho](const QJsonObject &, const QJsonObject &ahora) {
        if (rangoDe(ahora) >= rangoHecho)
            return IssueMatch<SireEnvioLibro>::foundRecord(SireEnvioLibro{ahora, true});
        return IssueMatch<SireEnvioLibro>::nothingNew();
    };
    reglas.words = palabrasEnvio(compras);
    reglas.refusalText = [](const std::exception_ptr &e) { return textoFalloSire(e); };
    reglas.checking = [this, compras, generacion](const QString &texto) {
        // Keeps a progress line of the old month from landing on the new month's book.
        if (generacion != m_generacion)
            return;
        libro(compras).linea = texto;
        emit changed();
    };
    QCoro::Task<IssueResult<SireEnvioLibro>> enviando = issueOnce(this, std::move(reglas));
    IssueResult<SireEnvioLibro> r = co_await std::move(enviando);
    if (!alive || generacion != m_generacion)
        throw CancelledException();
    switch (r.end) {
    case IssueEnd::issued: {
        libro(compras).linea.reset();
        SireEnvioLibro hecho = *r.record;
        co_return hecho;
    }
    case IssueEnd::refused:
        // Neither this end nor notIssued sets a lock, so the step may be tried again.
        throw FalloLibroSire{r.message, r.failure, true};
    case IssueEnd::notIssued:
        throw FalloLibroSire{r.message, r.failure, false};
    case IssueEnd::unknown:
        break;
    }
    // Locked until a look at the phase tells: "Comprobar de nuevo" or a refresh.
    Libro &l = libro(compras);
    // Kept with the lock so that a phase refresh can lift it through desbloquearSiHecho().
    l.rangoHecho = rangoHecho;
    l.comprobar = r.checkAgain;
    throw FalloLibroSire{r.message, r.failure, false};
}

// True when the ticket ended, false when the asks ran out first. When no answer came at all it
// throws, with the last failure if there is one.
QCoro::Task<bool> SirePresentacionController::esperarTicket(QString ticket)
{
    ContabilidadRepository *repo = &m_repo;
    auto ultimoFallo = std::make_shared<std::exception_ptr>();
    PollRules<QJsonObject> reglas;
    reglas.ask = [repo, ticket, ultimoFallo] { return preguntarTicket(repo, ticket, ultimoFallo); };
    reglas.isFinal = [](const QJsonObject &r) { return sireTicketTerminado(estadoTicketDe(r)); };
    reglas.schedule = PollSchedule{{m_plazos.entrePreguntasTicket}};
    reglas.maxAsks = m_plazos.preguntasTicket;
    // The asks end the wait; the deadline only has to lie beyond them.
    reglas.deadline = std::chrono::hours(1);
    QCoro::Task<PollResult<QJsonObject>> esperando = pollUntilFinal(this, std::move(reglas));
    const PollResult<QJsonObject> r = co_await std::move(esperando);
    if (r.outcome == PollOutcome::unknown) {
        if (*ultimoFallo)
            std::rethrow_exception(*ultimoFallo);
        throw AppException(QStringLiteral("No pudimos consultar el ticket SIRE."));
    }
    co_return r.outcome == PollOutcome::final;
}

QCoro::Task<SirePresentacionController::Completar> SirePresentacionController::completarLibro(bool compras,
                                                                                             quint64 generacion)
{
    // Picks up from the phase the book holds, so pressing the button again continues where the
    // last run stopped: accept or replace, wait for the ticket, register the preliminary.
    const AliveGuard alive(this);
    // Called after each wait. It tests alive first, so m_generacion is not read from a destroyed
    // controller.
    auto seguir = [&] {
        if (!alive || generacion != m_generacion)
            throw CancelledException();
    };
    if (sireFaseYaPresentada(faseSireEn(compras)))
        co_return Completar::listo;

    if (faseSireEn(compras) == QLatin1String("propuesta")) {
        // Matching figures accept SUNAT's proposal; otherwise the replacement is sent.
        const int paso = aceptaPorVista(compras) ? kAceptar : kReemplazar;
        QCoro::Task<SireEnvioLibro> enviando = enviarUnaVez(compras, paso, generacion);
        const SireEnvioLibro env = co_await std::move(enviando);
        seguir();
        // A phase and an operation's answer are different objects: the first is merged as it is,
        // the second is stored and its phase worked out.
        if (env.porFase) {
            aplicarFaseRemota(compras, env.datos);
        } else {
            guardarResultadoOp(compras, env.datos);
            marcarFaseTrasAceptarOReemplazar(compras, env.datos);
        }
        emit changed();
        // The answer may already show the preliminary, and then there is nothing to wait for or
        // register.
        if (sireFaseYaPresentada(faseSireEn(compras)))
            co_return Completar::listo;
    }

    const QString fase = faseSireEn(compras);
    if (fase != QLatin1String("aceptada") && fase != QLatin1String("aceptada_en_proceso")
        && fase != QLatin1String("propuesta"))
        co_return Completar::listo;

    const QString ticket = ticketDe(compras);
    // With no ticket to ask about, a single phase read with a time limit decides between ready and
    // pending.
    if (ticket.isEmpty()) {
        QCoro::Task<void> leyendo = leerFaseConLimite(compras, generacion);
        co_await std::move(leyendo);
        seguir();
        emit changed();
        co_return sireFaseYaPresentada(faseSireEn(compras)) ? Completar::listo : Completar::pendienteSunat;
    }

    QCoro::Task<bool> esperando = esperarTicket(ticket);
    const bool terminado = co_await std::move(esperando);
    seguir();
    if (!terminado) {
        // Cannot pull the phase back: if the book already holds aceptada, the merge keeps it.
        aplicarFaseLocal(compras, kEnProceso, QStringLiteral("aceptada_en_proceso"));
        emit changed();
        co_return Completar::pendienteSunat;
    }

    aplicarFaseLocal(compras, kAceptada, QStringLiteral("aceptada"));
    emit changed();
    std::optional<SireEnvioLibro> registro;
    try {
        // Sent after the ticket has ended, because SUNAT can refuse the registration while it
        // still works on it.
        QCoro::Task<SireEnvioLibro> registrando = enviarUnaVez(compras, kRegistrar, generacion);
        registro = co_await std::move(registrando);
    } catch (const FalloLibroSire &f) {
        // SUNAT still on the ticket: pending, not an error.
        if (!f.rehusado || !esErrorTicketEnProceso(clientRefusalText(f.causa)))
            throw;
    }
    seguir();
    // Empty only after the refusal let through above; the book waits, and a later run tries again.
    if (!registro) {
        aplicarFaseLocal(compras, kEnProceso, QStringLiteral("aceptada_en_proceso"));
        emit changed();
        co_return Completar::pendienteSunat;
    }
    if (registro->porFase) {
        aplicarFaseRemota(compras, registro->datos);
    } else {
        guardarResultadoOp(compras, registro->datos);
        marcarPreliminarSiYaEsta(compras, registro->datos);
    }
    // The send succeeded, so the phase is raised even when the answer does not name the
    // preliminary.
    if (!sireFaseYaPresentada(faseSireEn(compras)))
        aplicarFaseLocal(compras, kPreliminarRegistrado, QStringLiteral("preliminar"));
    emit changed();
    co_return Completar::listo;
}

QCoro::Task<SirePresentacionController::Corrida> SirePresentacionController::ejecutarLibros(QList<bool> libros,
                                                                                           quint64 generacion)
{
    const AliveGuard alive(this);
    Corrida corrida;
    // The books go one after another. A failure is written to its own book and the next still
    // runs; a cancellation ends the whole run.
    for (bool b : libros) {
        std::optional<Completar> estado;
        QString fallo;
        try {
            QCoro::Task<Completar> completando = completarLibro(b, generacion);
            estado = co_await std::move(completando);
        } catch (const CancelledException &) {
            throw;
        } catch (const FalloLibroSire &f) {
            fallo = f.texto;
        } catch (...) {
            fallo = textoFalloSire(std::current_exception());
        }
        if (!alive || generacion != m_generacion)
            throw CancelledException();
        const QString palabra = etiquetaLibroSire(b);
        if (estado) {
            // A locked book keeps its line, which explains the lock.
            if (!bloqueadoEn(b))
                libro(b).linea.reset();
            (*estado == Completar::listo ? corrida.listos : corrida.pendientes) << palabra;
        } else {
            libro(b).linea = fallo;
            corrida.errores << palabra + QStringLiteral(": ") + fallo;
        }
        emit changed();
    }
    co_return corrida;
}

QCoro::Task<void> SirePresentacionController::ejecutarCompletarSeleccion(QList<bool> libros)
{
    const AliveGuard alive(this);
    QList<bool> listos;
    // Filtered before the run begins, so closed, read-only or locked books are not sent.
    for (bool b : libros)
        if (puedeCompletarEn(b))
            listos << b;
    if (listos.isEmpty()) {
        emit aviso(SirePresentacionAviso::advertencia,
                   QStringLiteral("No hay libros listos para aceptar. Revisa la conciliación o la fase SIRE."));
        co_return;
    }
    // Taken when the run starts; a change of month later stops it before it touches the new books.
    const quint64 generacion = m_generacion;
    OperationOptions opciones;
    opciones.busy = [this](bool b) {
        m_ejecutando = b;
        emit changed();
    };
    std::function<QCoro::Task<Corrida>()> work = [this, listos, generacion] {
        return ejecutarLibros(listos, generacion);
    };
    QCoro::Task<OperationOutcome<Corrida>> corriendo = runOperation<Corrida>(alive, std::move(opciones), work);
    const OperationOutcome<Corrida> fin = co_await std::move(corriendo);
    // A stopped run gives no notice, since nobody is waiting for its result.
    if (fin.stopped() || !alive)
        co_return;
    // Asked for after failures too, because a step may have gone through before the run broke off.
    startDetached(refrescarFasesSunat(), QStringLiteral("sire.presentacion.fases"));
    if (fin.failed()) {
        emit aviso(SirePresentacionAviso::error, fin.error);
        co_return;
    }
    const Corrida &c = *fin.value;
    // One notice for the run, worst outcome first: with ventas done and compras pending, the
    // warning about compras is the one shown.
    if (!c.errores.isEmpty())
        emit aviso(SirePresentacionAviso::error, c.errores.join(QLatin1Char('\n')));
    else if (!c.pendientes.isEmpty())
        emit aviso(SirePresentacionAviso::advertencia,
                   QStringLiteral("Propuesta aceptada en ") + c.pendientes.join(QStringLiteral(" y "))
                       + QStringLiteral(", pero SUNAT aún no deja el preliminar listo. Vuelve a pulsar el botón en unos minutos."));
    else
        emit aviso(SirePresentacionAviso::exito, QStringLiteral("Preliminar listo en ") + c.listos.join(QStringLiteral(" y "))
                                                     + QStringLiteral(". Continúa con Generar."));
}

QCoro::Task<void> SirePresentacionController::comprobarDeNuevo(bool compras)
{
    const AliveGuard alive(this);
    Libro &l = libro(compras);
    // Needs a lock to settle, and a second press during a look-up does nothing.
    if (!l.comprobar || l.comprobando)
        co_return;
    // A copy, because setPeriodo() may replace the book during the wait and destroy the stored
    // function while it runs.
    const auto comprobar = l.comprobar;
    const quint64 generacion = m_generacion;
    l.comprobando = true;
    emit changed();
    QCoro::Task<IssueResult<SireEnvioLibro>> mirando = comprobar(this);
    const IssueResult<SireEnvioLibro> r = co_await std::move(mirando);
    // No need to lower comprobando after a change of month: the books were replaced by new ones.
    if (!alive || generacion != m_generacion)
        co_return;
    Libro &despues = libro(compras);
    despues.comprobando = false;
    switch (r.end) {
    case IssueEnd::issued:
        // The look-up's match returns the phase it found, so the record is merged as a phase.
        aplicarFaseRemota(compras, r.record->datos);
        despues.comprobar = nullptr;
        despues.linea.reset();
        break;
    case IssueEnd::notIssued:
    case IssueEnd::refused:
        // The step is known not to be in place: the lock goes and the message stays, so the user
        // may send again.
        despues.comprobar = nullptr;
        despues.linea = r.message;
        break;
    case IssueEnd::unknown:
        // Still in doubt: the lock stays, with the new look-up for the next try.
        despues.comprobar = r.checkAgain;
        despues.linea = r.message;
        break;
    }
    emit changed();
}
