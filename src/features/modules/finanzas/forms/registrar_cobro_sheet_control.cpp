/*
 * Carries out the writes of the collection sheet: saving drafts, confirming them, applying an
 * exception, deciding a detraction and uploading the voucher. Save, confirm and exception enter
 * through ejecutar, which checks the request and then runs conManejoCajaChica and persistir, one
 * service after another. Writes that must not be repeated go through issueOnce, with functions to
 * read the list, send the write and recognise it in a later reading. When the outcome stays
 * unknown, a check and a way to resume are stored, and comprobarDeNuevo uses them. After each wait
 * the sheet may be gone, so members are touched only after the alive check.
 */
#include "features/modules/finanzas/forms/registrar_cobro_sheet_control.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/api/operation.h"
#include "core/api/tesoreria_api_exception.h"
#include "core/async/alive_guard.h"
#include "core/errors/exception_text.h"
#include "features/modules/finanzas/forms/cobro_voucher_archivo.h"
#include "features/finance/cuentas_empresa_source.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/finanzas/cobros_controller.h"
#include "services/session/permissions_notifier.h"

#include <QPointer>

namespace {

const QString kVoucherSinRespuesta =
    QStringLiteral("No llegó la respuesta al subir el voucher y no sabemos si se guardó. Vuelve a adjuntarlo.");

// The collections of one account and month, as the service lists them now.
struct CobrosVistos
{
    QList<Cobro> items;
    // The answer reached its limit: an absence proves nothing.
    bool cortado = false;
};

// Only the month of fecha matters: 2024-03-15 reads the list of "2024-03". repo must be non-null
// and outlive the task.
QCoro::Task<CobrosVistos> leerCobrosDe(CobrosRepository *repo, qint64 idLibro, QDate fecha)
{
    CobrosListQuery q;
    q.idInstrumentoLibro = idLibro;
    q.mes = fecha.toString(QStringLiteral("yyyy-MM"));
    q.limit = CobrosController::kLimiteCobros;
    q.excluirFinanciero = true;
    QCoro::Task<QList<Cobro>> leyendo = repo->listCobros(q);
    CobrosVistos v;
    v.items = co_await std::move(leyendo);
    // A list exactly as long as the limit counts as cut, because it cannot be told from a longer
    // one.
    v.cortado = v.items.size() >= q.limit;
    co_return v;
}

// An absent text becomes an empty one, which equals none of the state names compared here; "
// Borrador" and "borrador" count as the same.
QString normal(const std::optional<QString> &t)
{
    return t.value_or(QString()).trimmed().toLower();
}

// Compares ids alone, so a draft that somebody edited between the two readings is still a known
// one.
bool conocido(const CobrosVistos &antes, qint64 idCobro)
{
    return std::any_of(antes.items.cbegin(), antes.items.cend(), [&](const Cobro &c) { return c.idCobro == idCobro; });
}

// A draft of this service and type that the snapshot did not hold.
IssueMatch<Cobro> borradorNuevoDe(qint64 idServicio, const QString &tipo, const CobrosVistos &antes,
                                  const CobrosVistos &ahora)
{
    // tipo must arrive trimmed and in lower case, as crearUnaVez passes it, because only the
    // listed side is normalised here.
    QList<Cobro> candidatos;
    for (const Cobro &c : ahora.items)
        if (!conocido(antes, c.idCobro) && c.idServicio == idServicio && normal(c.tipoCobro) == tipo
            && normal(c.estado) == QLatin1String("borrador"))
            candidatos << c;
    // With two new drafts, one may be somebody else's, and nothing here tells which belongs to
    // this write; claiming either could tie the sheet to the wrong collection.
    if (candidatos.size() > 1)
        return IssueMatch<Cobro>::cannotTell();
    if (candidatos.size() == 1)
        return IssueMatch<Cobro>::foundRecord(candidatos.first());
    return ahora.cortado ? IssueMatch<Cobro>::cannotTell() : IssueMatch<Cobro>::nothingNew();
}

std::optional<Cobro> cobroPorId(const CobrosVistos &vistos, qint64 idCobro)
{
    for (const Cobro &c : vistos.items)
        if (c.idCobro == idCobro)
            return c;
    return std::nullopt;
}

// The earlier reading is not needed, since the state itself gives the answer. A collection missing
// from the list leaves the question open, while one listed in another state shows that the
// confirmation has not taken place.
IssueMatch<Cobro> confirmadoDe(qint64 idCobro, const CobrosVistos &ahora)
{
    const std::optional<Cobro> c = cobroPorId(ahora, idCobro);
    if (!c)
        return IssueMatch<Cobro>::cannotTell();
    if (normal(c->estado) == QLatin1String("confirmado"))
        return IssueMatch<Cobro>::foundRecord(*c);
    return IssueMatch<Cobro>::nothingNew();
}

// An exception proves this write only if the earlier reading did not show it. One that was already
// there gives nothingNew, and a collection missing from the earlier reading counts as having had
// none.
IssueMatch<ExcepcionCobro> excepcionDe(qint64 idCobro, const CobrosVistos &antes, const CobrosVistos &ahora)
{
    const std::optional<Cobro> c = cobroPorId(ahora, idCobro);
    if (!c)
        return IssueMatch<ExcepcionCobro>::cannotTell();
    const std::optional<Cobro> previo = cobroPorId(antes, idCobro);
    if (c->excepcionCobro && !(previo && previo->excepcionCobro))
        return IssueMatch<ExcepcionCobro>::foundRecord(*c->excepcionCobro);
    return IssueMatch<ExcepcionCobro>::nothingNew();
}

// Rebuilds the decision from the row of the pending service, for when the direct answer was lost.
// A service that is not listed proves nothing either way, so the result is cannotTell rather than
// nothingNew.
IssueMatch<DetraccionResolverResult> decisionListadaDe(qint64 idServicio, const QList<ServicioPendiente> &ahora)
{
    for (const ServicioPendiente &s : ahora) {
        if (s.idServicio != idServicio)
            continue;
        // A resolution id of 0 is treated like an absent one: no decision yet.
        const bool resuelta = s.idResolucionDetraccion && *s.idResolucionDetraccion >= 1;
        if (!resuelta)
            return IssueMatch<DetraccionResolverResult>::nothingNew();
        DetraccionResolverResult r;
        r.idResolucion = *s.idResolucionDetraccion;
        r.modo = s.modoDetraccion.value_or(QString());
        r.idGasto = s.idGastoDetraccion;
        return IssueMatch<DetraccionResolverResult>::foundRecord(r);
    }
    return IssueMatch<DetraccionResolverResult>::cannotTell();
}

// The failure's own words: a treasury refusal's message, else its text.
QString textoDelFallo(const std::exception_ptr &e)
{
    // An exception_ptr does not show its type, so the failure is thrown again to be sorted by the
    // catch clauses. e must not be null here.
    try {
        std::rethrow_exception(e);
    } catch (const TesoreriaApiException &t) {
        return t.message();
    } catch (...) {
    }
    return textoPropioDelFallo(e);
}

// Unlike textoDelFallo this accepts null, because a Paso can end as refused without carrying a
// failure.
std::optional<TesoreriaApiException> tesoreriaDe(const std::exception_ptr &e)
{
    if (!e)
        return std::nullopt;
    try {
        std::rethrow_exception(e);
    } catch (const TesoreriaApiException &t) {
        return t;
    } catch (...) {
    }
    return std::nullopt;
}

// femenino must agree with sujeto: "el cobro" goes with false, "la excepción" with true. fromUtf8
// keeps the accents of the literals.
IssueWords palabras(const char *sujeto, const char *verbo, bool femenino)
{
    IssueWords w;
    w.subject = QString::fromUtf8(sujeto);
    w.place = QStringLiteral("Cobros");
    w.verb = QString::fromUtf8(verbo);
    w.feminine = femenino;
    return w;
}

// The QPointer turns null when the controller is destroyed, and the write then ends as cancelled
// instead of using a dead object. This function and the three after it are not coroutines: they
// pass on the controller's task, so the exception leaves at the call and not when the task is
// awaited.
QCoro::Task<Cobro> crear(QPointer<CobrosController> c, CobroNuevo cobro)
{
    if (!c)
        throw CancelledException();
    return c->registrarCobro(std::move(cobro));
}

QCoro::Task<Cobro> confirmarEn(QPointer<CobrosController> c, qint64 idCobro)
{
    if (!c)
        throw CancelledException();
    return c->confirmarCobroBorrador(idCobro);
}

QCoro::Task<ExcepcionCobro> excepcionEn(QPointer<CobrosController> c, qint64 idCobro, QString motivo)
{
    if (!c)
        throw CancelledException();
    return c->aplicarExcepcionCobro(idCobro, std::move(motivo));
}

QCoro::Task<DetraccionResolverResult> resolverEn(QPointer<CobrosController> c, qint64 idServicio, QString modo)
{
    if (!c)
        throw CancelledException();
    return c->resolverDetraccion(idServicio, std::move(modo));
}

// Gives an end that is already known the form of a task, which is what m_reanudar has to return.
QCoro::Task<RegistrarCobroFin> listo(RegistrarCobroFin fin)
{
    co_return fin;
}

// An upload that failed: the service's own words when it said no; an
// answer that came without the file's reference, the sheet's text; an
// answer lost on the way, a new pick.
QString textoFalloVoucher(const std::exception_ptr &fallo)
{
    if (writeOutcome(fallo) == WriteOutcome::refused)
        return textoSinException(clientRefusalText(fallo));
    try {
        std::rethrow_exception(fallo);
    } catch (const DecodeException &) {
        return cobro_voucher::kSinIdentificador;
    } catch (...) {
    }
    return kVoucherSinRespuesta;
}

// An empty text gives no notice whatever tipo says. A step that ends without words, such as a
// declined high-amount question, therefore closes in silence.
RegistrarCobroFin aviso(RegistrarCobroFin::Aviso tipo, const QString &texto)
{
    RegistrarCobroFin f;
    f.aviso = texto.isEmpty() ? RegistrarCobroFin::Aviso::ninguno : tipo;
    f.texto = texto;
    return f;
}

const QString kSinDerecho = QStringLiteral("Solo el titular o un usuario administrativo puede confirmar en firme.");

} // namespace

RegistrarCobroSheetControl::RegistrarCobroSheetControl(RegistrarCobroEscrituras escrituras,
                                                       RegistrarCobroSheetParams params, QDateTime ahora,
                                                       QObject *parent)
    : QObject(parent), m_w(escrituras), m_state(std::move(params), std::move(ahora))
{
    // The buttons depend on derechoConfirmar(), so a change of permissions must also reach whoever
    // listens to the sheet.
    if (m_w.deps.permisos)
        connect(m_w.deps.permisos, &PermissionsNotifier::changed, this, &RegistrarCobroSheetControl::changed);
}

RegistrarCobroSheetControl::~RegistrarCobroSheetControl() = default;

bool RegistrarCobroSheetControl::derechoConfirmar() const
{
    // Denied until the permissions are loaded.
    return m_w.deps.permisos && m_w.deps.permisos->permissions().puedeConfirmar;
}

RegistrarCobroPie RegistrarCobroSheetControl::pie() const
{
    RegistrarCobroPie p = m_state.pie(derechoConfirmar());
    // While a write is in doubt the three actions stay closed, because sending again could
    // register the same collection twice.
    if (enDuda()) {
        p.puedeGuardar = false;
        p.puedeConfirmar = false;
        p.puedeExcepcion = false;
    }
    return p;
}

// Loads the wallets first, then aligns the context with the stored draft, then refreshes the
// service. A failed wallet load is kept in the state and does not stop the later steps.
QCoro::Task<void> RegistrarCobroSheetControl::arrancar()
{
    const AliveGuard alive(this);
    if (m_w.deps.empresa) {
        m_state.setCargandoBilleteras();
        emit changed();
        // The failure is held until after the alive check, because writing to m_state inside the
        // catch could touch a sheet already destroyed during the wait.
        std::exception_ptr fallo;
        QList<BilleteraDigital> billeteras;
        try {
            QCoro::Task<QList<BilleteraDigital>> leyendo = m_w.deps.empresa->listBilleterasInstrumentos();
            billeteras = co_await std::move(leyendo);
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            fallo = std::current_exception();
        }
        if (!alive)
            co_return;
        if (fallo)
            m_state.setErrorBilleteras(fallo);
        else
            m_state.setBilleteras(billeteras);
    }
    // A confirmed collection shows its own wallet and account, as a draft does.
    if (m_state.enEdicionBorrador() || m_state.soloLectura())
        m_state.alinearContextoDesdeBorradorReferencia();
    // With a single service, the copy the sheet was opened with is replaced by the one the
    // controller holds, if it holds one.
    if (m_state.singleServicio() && m_w.deps.controller) {
        const std::optional<ServicioPendiente> actual =
            m_w.deps.controller->servicioPendientePorId(m_state.params().servicios.first().idServicio);
        if (actual)
            m_state.setServicioRefrescado(*actual);
    }
    emit changed();
}

// Uploads the PDF and puts its reference in the state; the collection itself is not written here.
// A call during another upload, or without a controller, returns an empty result and sends
// nothing.
QCoro::Task<RegistrarCobroFin> RegistrarCobroSheetControl::subirVoucher(QByteArray pdf, QString nombre,
                                                                        std::optional<QByteArray> miniatura)
{
    using A = RegistrarCobroFin::Aviso;
    const AliveGuard alive(this);
    if (m_state.subiendoVoucher() || !m_w.deps.controller)
        co_return RegistrarCobroFin{};
    m_state.setSubiendoVoucher(true);
    emit changed();
    std::exception_ptr fallo;
    VoucherSubido subido;
    try {
        QCoro::Task<VoucherSubido> subiendo = m_w.deps.controller->uploadVoucherCobro(nombre, pdf);
        subido = co_await std::move(subiendo);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!alive)
        co_return RegistrarCobroFin{};
    // An answer with a blank reference is useless to a collection, so it is turned into a failure
    // and takes the same way out as a thrown one.
    if (!fallo && subido.fileId.trimmed().isEmpty())
        fallo = std::make_exception_ptr(DecodeException(cobro_voucher::kSinIdentificador));
    if (fallo) {
        m_state.setSubiendoVoucher(false);
        emit changed();
        co_return aviso(A::error, textoFalloVoucher(fallo));
    }
    // A thumbnail given by the caller is used as it is; a missing or empty one is drawn from the
    // PDF. The uploading mark stays on meanwhile, so a second upload cannot start before this one
    // is stored.
    if (!miniatura || miniatura->isEmpty()) {
        miniatura.reset();
        QCoro::Task<std::optional<QByteArray>> dibujando = miniaturaDe(pdf);
        miniatura = co_await std::move(dibujando);
        if (!alive)
            co_return RegistrarCobroFin{};
    }
    m_state.setVoucherSubido(subido.fileId.trimmed(), subido.nombrePdfVoucher, pdf, miniatura);
    m_state.setSubiendoVoucher(false);
    emit changed();
    co_return RegistrarCobroFin{};
}

// Yields no thumbnail when no drawing function is set or the drawing fails, so callers need no
// error path of their own. Only a cancellation passes through.
QCoro::Task<std::optional<QByteArray>> RegistrarCobroSheetControl::miniaturaDe(QByteArray pdf)
{
    if (!m_miniaturaDePdf)
        co_return std::nullopt;
    // A page that cannot be drawn leaves the tile with its PDF icon.
    try {
        QCoro::Task<std::optional<QByteArray>> dibujando = m_miniaturaDePdf(std::move(pdf));
        co_return co_await std::move(dibujando);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> RegistrarCobroSheetControl::precargarMiniaturaVoucher()
{
    const AliveGuard alive(this);
    if (!m_state.debePrecargarMiniaturaVoucher() || !m_w.deps.controller)
        co_return;
    // Noted before the first wait, so a download that fails still counts as an attempt.
    m_state.marcarPrecargaVoucherIntentada();
    m_state.setCargandoMiniaturaVoucher(true);
    emit changed();
    const std::optional<Cobro> enEdicion = m_state.borradorEnEdicionSingle();
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<std::optional<QByteArray>> bajando = m_w.deps.controller->downloadVoucherCobro(
            m_state.voucherFileId().value_or(QString()).trimmed(),
            enEdicion ? std::optional<qint64>(enEdicion->idCobro) : std::nullopt, m_state.nombrePdfVoucher());
        bytes = co_await std::move(bajando);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // The preview is optional: a failed download is treated like an empty one and gives no
        // notice.
        bytes.reset();
    }
    if (!alive)
        co_return;
    if (bytes && !bytes->isEmpty()) {
        QCoro::Task<std::optional<QByteArray>> dibujando = miniaturaDe(*bytes);
        const std::optional<QByteArray> miniatura = co_await std::move(dibujando);
        if (!alive)
            co_return;
        // The bytes are stored even when no thumbnail could be drawn from them.
        m_state.setVoucherDescargado(*bytes, miniatura);
    }
    m_state.setCargandoMiniaturaVoucher(false);
    emit changed();
}

RegistrarCobroFin RegistrarCobroSheetControl::finDe(const Paso &p)
{
    return aviso(RegistrarCobroFin::Aviso::error, p.texto);
}

// Adds what the writes have in common before giving the rules to issueOnce: the refusal text, the
// progress text and, when the dependencies set one, the waiting window. T is the record a write
// produces and L the reading in which it is looked for. If the sheet is gone the result is dropped
// and the task ends as cancelled.
template <typename T, typename L>
QCoro::Task<IssueResult<T>> RegistrarCobroSheetControl::emitir(IssueOnceRules<T, L> reglas)
{
    const AliveGuard alive(this);
    reglas.refusalText = [](const std::exception_ptr &e) { return textoDelFallo(e); };
    reglas.checking = [this](const QString &texto) {
        m_comprobando = texto;
        emit changed();
    };
    if (m_w.deps.plazoRespuestaPerdida)
        reglas.window = *m_w.deps.plazoRespuestaPerdida;
    QCoro::Task<IssueResult<T>> emision = issueOnce(this, std::move(reglas));
    IssueResult<T> r = co_await std::move(emision);
    if (!alive)
        throw CancelledException();
    // No signal is sent here: emitirPaso and decisionDe emit changed once they have stored the
    // rest of the outcome.
    m_comprobando.clear();
    co_return r;
}

// Turns a typed result into a plain Paso, so that persistir and ejecutar handle creations,
// confirmations and exceptions alike. The record reaches the state through aplicar, which runs
// only when the write was issued and a record came with it.
template <typename T>
RegistrarCobroSheetControl::Paso RegistrarCobroSheetControl::pasoDe(const IssueResult<T> &r,
                                                                    std::function<void(const T &)> aplicar)
{
    Paso p;
    p.fin = r.end;
    p.texto = r.message;
    p.fallo = r.failure;
    if (r.issued() && r.record)
        aplicar(*r.record);
    if (r.end == IssueEnd::unknown) {
        m_textoDuda = r.message;
        const auto otraVez = r.checkAgain;
        // The check keeps aplicar with it, so a record found later is stored just as if the answer
        // had arrived at once. The lambda also hides T, which lets one member serve different
        // kinds of write.
        m_comprobar = [this, otraVez, aplicar] { return comprobarCon<T>(otraVez, aplicar); };
    }
    return p;
}

template <typename T>
QCoro::Task<RegistrarCobroSheetControl::Paso>
RegistrarCobroSheetControl::comprobarCon(std::function<QCoro::Task<IssueResult<T>>(const QObject *)> otraVez,
                                         std::function<void(const T &)> aplicar)
{
    const AliveGuard alive(this);
    QCoro::Task<IssueResult<T>> mirando = otraVez(this);
    const IssueResult<T> r = co_await std::move(mirando);
    if (!alive)
        throw CancelledException();
    // Both are cleared before pasoDe runs, because pasoDe fills them again when the outcome is
    // still unknown. In the opposite order the new check would be wiped and the doubt could no
    // longer be settled.
    m_comprobar = nullptr;
    m_textoDuda.clear();
    const Paso p = pasoDe<T>(r, aplicar);
    co_return p;
}

template <typename T, typename L>
QCoro::Task<RegistrarCobroSheetControl::Paso>
RegistrarCobroSheetControl::emitirPaso(IssueOnceRules<T, L> reglas, std::function<void(const T &)> aplicar)
{
    const AliveGuard alive(this);
    QCoro::Task<IssueResult<T>> emision = emitir<T, L>(std::move(reglas));
    const IssueResult<T> r = co_await std::move(emision);
    if (!alive)
        throw CancelledException();
    // The record or the doubt is stored before changed is emitted, so listeners read the state as
    // the write left it.
    const Paso p = pasoDe<T>(r, aplicar);
    emit changed();
    co_return p;
}

// The id of a new collection is not known until the service answers, so a lost creation is
// recognised as the one draft of this service and type that was not listed before.
QCoro::Task<RegistrarCobroSheetControl::Paso>
RegistrarCobroSheetControl::crearUnaVez(ServicioPendiente servicio, CobroNuevo cobro, RegistrarCobroPreparado datos)
{
    const AliveGuard alive(this);
    CobrosRepository *repo = m_w.cobros;
    const QPointer<CobrosController> controller(m_w.deps.controller);
    const qint64 idLibro = datos.idLibro;
    // The reading goes by month, so it must use the date sent with the collection; with another
    // month the new draft would not be in the list.
    const QDate fecha = cobro.fechaCobro;
    const qint64 idServicio = servicio.idServicio;
    const QString tipo = cobro.tipoCobro.trimmed().toLower();
    IssueOnceRules<Cobro, CobrosVistos> reglas;
    // These functions capture values and not the sheet, so they do not depend on its members.
    // guardar does capture it, and is called only from pasoDe, after an alive check.
    reglas.read = [repo, idLibro, fecha] { return leerCobrosDe(repo, idLibro, fecha); };
    reglas.send = [controller, cobro] { return crear(controller, cobro); };
    reglas.match = [idServicio, tipo](const CobrosVistos &antes, const CobrosVistos &ahora) {
        return borradorNuevoDe(idServicio, tipo, antes, ahora);
    };
    reglas.words = palabras("el cobro", "registrar", false);
    const std::function<void(const Cobro &)> guardar = [this, idServicio](const Cobro &c) {
        m_state.guardarBorrador(c);
        // Marks the service as done, also when the record turns up in a later check, so that a
        // resumed run does not create it again.
        m_guardadosEnCorrida.insert(idServicio);
    };
    QCoro::Task<Paso> emision = emitirPaso<Cobro, CobrosVistos>(std::move(reglas), guardar);
    const Paso p = co_await std::move(emision);
    if (!alive)
        throw CancelledException();
    co_return p;
}

// Here the id is known, so a lost answer is settled by looking up that collection and reading its
// state. The month read is that of the sheet's collection date.
QCoro::Task<RegistrarCobroSheetControl::Paso> RegistrarCobroSheetControl::confirmarUnaVez(Cobro borrador,
                                                                                       RegistrarCobroPreparado datos)
{
    const AliveGuard alive(this);
    CobrosRepository *repo = m_w.cobros;
    const QPointer<CobrosController> controller(m_w.deps.controller);
    const qint64 idLibro = datos.idLibro;
    const QDate fecha = m_state.fechaCobro().date();
    const qint64 idCobro = borrador.idCobro;
    IssueOnceRules<Cobro, CobrosVistos> reglas;
    reglas.read = [repo, idLibro, fecha] { return leerCobrosDe(repo, idLibro, fecha); };
    reglas.send = [controller, idCobro] { return confirmarEn(controller, idCobro); };
    reglas.match = [idCobro](const CobrosVistos &, const CobrosVistos &ahora) { return confirmadoDe(idCobro, ahora); };
    reglas.words = palabras("la confirmación del cobro", "confirmar", true);
    const std::function<void(const Cobro &)> guardar = [this](const Cobro &c) { m_state.guardarBorrador(c); };
    QCoro::Task<Paso> emision = emitirPaso<Cobro, CobrosVistos>(std::move(reglas), guardar);
    const Paso p = co_await std::move(emision);
    if (!alive)
        throw CancelledException();
    co_return p;
}

// Saves the services in order and stops at the first step that was not issued; what was saved
// before stays saved. With services 1, 2 and 3, if the creation of 2 ends in doubt and a check
// then finds it, the resumed run skips 1 and 2 and goes on with 3.
QCoro::Task<RegistrarCobroSheetControl::Paso>
RegistrarCobroSheetControl::persistir(RegistrarCobroPreparado datos, bool confirmarMontoAlto, bool confirmarDespues)
{
    const AliveGuard alive(this);
    const QList<ServicioPendiente> servicios = m_state.params().servicios;
    for (const ServicioPendiente &s : servicios) {
        if (m_guardadosEnCorrida.contains(s.idServicio))
            continue;
        const CobroNuevo cobro = m_state.cobroPara(s, datos, confirmarMontoAlto);
        // A service that has its draft is updated, never created again; a
        // confirmed one is left as it is.
        const std::optional<Cobro> borrador = m_state.borradorParaServicioYTipo(s.idServicio, m_state.tipoCobro());
        if (borrador && normal(borrador->estado) == QLatin1String("confirmado"))
            continue;
        if (!borrador) {
            QCoro::Task<Paso> creando = crearUnaVez(s, cobro, datos);
            const Paso p = co_await std::move(creando);
            if (!alive)
                throw CancelledException();
            if (p.fin != IssueEnd::issued)
                co_return p;
            continue;
        }
        CobroBorradorCambio cambio;
        cambio.idCobro = borrador->idCobro;
        cambio.datos = cobro;
        cambio.limpiarVoucher = m_state.voucherQuitado();
        std::exception_ptr fallo;
        std::optional<Cobro> guardado;
        // An update bypasses issueOnce: it names an existing id, so sending it twice cannot
        // produce a second collection.
        try {
            QCoro::Task<Cobro> actualizando = m_w.deps.controller->actualizarCobroBorrador(cambio);
            guardado = co_await std::move(actualizando);
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            fallo = std::current_exception();
        }
        if (!alive)
            throw CancelledException();
        if (fallo) {
            // An update sent again changes nothing more: the action opens again.
            Paso p;
            p.fin = IssueEnd::refused;
            p.texto = textoDelFallo(fallo);
            p.fallo = fallo;
            co_return p;
        }
        m_state.guardarBorrador(*guardado);
        m_guardadosEnCorrida.insert(s.idServicio);
        emit changed();
    }
    // Confirming starts only when the loop above has gone through all the services, so a draft
    // that fails to save stops this run before it confirms any.
    if (confirmarDespues) {
        // The loop runs over its own list, because each confirmation writes the confirmed
        // collection back into the drafts of m_state.
        const QList<Cobro> borradores = m_state.borradoresPorId();
        for (const Cobro &c : borradores) {
            // A confirmation stopped half way goes on where it stopped.
            if (normal(c.estado) == QLatin1String("confirmado"))
                continue;
            QCoro::Task<Paso> confirmando = confirmarUnaVez(c, datos);
            const Paso p = co_await std::move(confirmando);
            if (!alive)
                throw CancelledException();
            if (p.fin != IssueEnd::issued)
                co_return p;
        }
    }
    co_return Paso{};
}

// The first try goes without accepting a high amount. If the service refuses and asks for that
// acceptance, the user is asked and the whole run is sent again with it. Services already saved
// are not written twice, since m_guardadosEnCorrida is kept between the two tries.
QCoro::Task<RegistrarCobroSheetControl::Paso> RegistrarCobroSheetControl::conManejoCajaChica(RegistrarCobroPreparado datos,
                                                                                          bool confirmarDespues)
{
    const AliveGuard alive(this);
    QCoro::Task<Paso> primero = persistir(datos, false, confirmarDespues);
    const Paso p = co_await std::move(primero);
    if (!alive)
        throw CancelledException();
    // Only a refusal may be sent again. After an unknown end the write may have gone through, so
    // that Paso is returned as it is.
    const std::optional<TesoreriaApiException> t =
        p.fin == IssueEnd::refused ? tesoreriaDe(p.fallo) : std::nullopt;
    if (!t || !t->requiereConfirmacionCajaChica() || !m_preguntaMontoAlto)
        co_return p;
    QCoro::Task<bool> pregunta = m_preguntaMontoAlto(t->message());
    const bool si = co_await std::move(pregunta);
    if (!alive)
        throw CancelledException();
    if (!si) {
        // A no from the user ends as refused without a text, which finDe turns into no notice at
        // all.
        Paso nada;
        nada.fin = IssueEnd::refused;
        co_return nada;
    }
    QCoro::Task<Paso> reenvio = persistir(datos, true, confirmarDespues);
    const Paso q = co_await std::move(reenvio);
    if (!alive)
        throw CancelledException();
    co_return q;
}

QCoro::Task<RegistrarCobroFin> RegistrarCobroSheetControl::guardar(bool formularioValido, bool economicoValido)
{
    return ejecutar(Accion::guardar, formularioValido, economicoValido);
}

QCoro::Task<RegistrarCobroFin> RegistrarCobroSheetControl::confirmar(bool formularioValido, bool economicoValido)
{
    return ejecutar(Accion::confirmar, formularioValido, economicoValido);
}

QCoro::Task<RegistrarCobroFin> RegistrarCobroSheetControl::aplicarExcepcion(bool formularioValido,
                                                                            bool economicoValido)
{
    return ejecutar(Accion::excepcion, formularioValido, economicoValido);
}

// The checks go from cheap to costly and send nothing: busy or in doubt, exception not applicable,
// missing right, warnings, then the form data. Only after them does the work run, as one operation
// that keeps the sheet busy.
QCoro::Task<RegistrarCobroFin> RegistrarCobroSheetControl::ejecutar(Accion accion, bool formularioValido,
                                                                    bool economicoValido, bool reanudando)
{
    const AliveGuard alive(this);
    using A = RegistrarCobroFin::Aviso;
    if (m_state.busy().busy() || enDuda())
        co_return RegistrarCobroFin{};
    if (accion == Accion::excepcion
        && (!m_state.contextoCobradoPagoTotalBorrador() || !m_state.hayDesfasePagoTotal()))
        co_return RegistrarCobroFin{};
    // Saving a draft needs no special right; confirming and applying an exception do.
    if (accion != Accion::guardar && !derechoConfirmar())
        co_return aviso(A::error, kSinDerecho);
    if (accion == Accion::confirmar) {
        if (const std::optional<QString> a = m_state.avisoConfirmar(true))
            co_return aviso(A::advertencia, *a);
    }
    if (accion == Accion::excepcion) {
        if (const std::optional<QString> a = m_state.avisoExcepcion())
            co_return aviso(A::advertencia, *a);
    }
    const RegistrarCobroPreparacion prep = m_state.prepararDatosCobro(formularioValido, economicoValido);
    if (!prep.datos) {
        RegistrarCobroFin f = aviso(A::advertencia, prep.aviso);
        f.irABilleteras = prep.irABilleteras;
        co_return f;
    }
    const RegistrarCobroPreparado datos = *prep.datos;
    // A new press starts with an empty list, so all the services are written again with the
    // present data. A resumed run keeps the list and skips those already saved.
    if (!reanudando)
        m_guardadosEnCorrida.clear();
    // An exception also saves first but does not confirm, because it has to be applied to a stored
    // draft and needs its id.
    const bool confirmarDespues = accion == Accion::confirmar;
    const RegistrarCobroOcupado etapa =
        confirmarDespues ? RegistrarCobroOcupado::confirmando : RegistrarCobroOcupado::guardando;
    // Read before the work starts, because the work itself changes the drafts held in m_state.
    const bool limpiaSubido = accion == Accion::guardar && m_state.enEdicionBorrador();
    OperationOptions opciones;
    opciones.busy = [this, etapa, limpiaSubido](bool on) {
        m_state.setOcupado(etapa, on);
        if (!on && limpiaSubido)
            m_state.setVoucherSubidoEnSesion(false);
        emit changed();
    };
    const std::function<QCoro::Task<Paso>()> trabajo = [this, datos, confirmarDespues] {
        return conManejoCajaChica(datos, confirmarDespues);
    };
    QCoro::Task<OperationOutcome<Paso>> corriendo = runOperation<Paso>(alive, opciones, trabajo);
    const OperationOutcome<Paso> out = co_await std::move(corriendo);
    if (!alive || out.stopped())
        co_return RegistrarCobroFin{};
    if (out.failed())
        co_return aviso(A::error, textoDelFallo(out.exception));
    const Paso p = *out.value;
    if (p.fin == IssueEnd::unknown) {
        // The form had already passed its checks when the doubt arose, so the action resumes with
        // both flags true. The last argument keeps the list of services already saved.
        m_reanudar = [this, accion] { return ejecutar(accion, true, true, true); };
        emit changed();
        co_return finDe(p);
    }
    if (p.fin != IssueEnd::issued)
        co_return finDe(p);

    if (accion == Accion::excepcion) {
        if (m_state.borradoresPorId().isEmpty() || !m_elegirMotivo)
            co_return RegistrarCobroFin{};
        // The exception goes to one collection, the first that borradoresPorId gives.
        const qint64 idCobro = m_state.borradoresPorId().first().idCobro;
        QCoro::Task<std::optional<QString>> eligiendo = m_elegirMotivo(m_state.esExceso());
        const std::optional<QString> motivo = co_await std::move(eligiendo);
        // Closing the question without a reason ends in silence, and the draft saved above stays
        // saved.
        if (!alive || !motivo)
            co_return RegistrarCobroFin{};
        QCoro::Task<RegistrarCobroFin> enviando = enviarExcepcion(idCobro, *motivo, datos);
        const RegistrarCobroFin f = co_await std::move(enviando);
        co_return f;
    }
    RegistrarCobroFin f;
    f.aviso = A::exito;
    f.cerrarGuardado = true;
    if (accion == Accion::confirmar)
        f.texto = m_state.textoConfirmado();
    else if (m_state.enEdicionBorrador())
        f.texto = QStringLiteral("Borrador actualizado");
    else
        f.texto = QStringLiteral("Cobro guardado. Confírmalo en Cobros › Cobrado cuando esté listo.");
    co_return f;
}

// Runs as an operation of its own, with its own busy stage, after the one that saved the draft has
// ended. A failure here therefore leaves the draft in place.
QCoro::Task<RegistrarCobroFin> RegistrarCobroSheetControl::enviarExcepcion(qint64 idCobro, QString motivo,
                                                                           RegistrarCobroPreparado datos)
{
    const AliveGuard alive(this);
    using A = RegistrarCobroFin::Aviso;
    CobrosRepository *repo = m_w.cobros;
    const QPointer<CobrosController> controller(m_w.deps.controller);
    const qint64 idLibro = datos.idLibro;
    const QDate fecha = m_state.fechaCobro().date();
    OperationOptions opciones;
    opciones.busy = [this](bool on) {
        m_state.setOcupado(RegistrarCobroOcupado::aplicandoExcepcion, on);
        emit changed();
    };
    const std::function<QCoro::Task<Paso>()> trabajo = [this, repo, controller, idLibro, fecha, idCobro, motivo] {
        IssueOnceRules<ExcepcionCobro, CobrosVistos> reglas;
        reglas.read = [repo, idLibro, fecha] { return leerCobrosDe(repo, idLibro, fecha); };
        reglas.send = [controller, idCobro, motivo] { return excepcionEn(controller, idCobro, motivo); };
        reglas.match = [idCobro](const CobrosVistos &antes, const CobrosVistos &ahora) {
            return excepcionDe(idCobro, antes, ahora);
        };
        reglas.words = palabras("la excepción", "aplicar", true);
        const std::function<void(const ExcepcionCobro &)> aplicar = [this](const ExcepcionCobro &e) {
            m_state.setExcepcionActual(e);
        };
        return emitirPaso<ExcepcionCobro, CobrosVistos>(std::move(reglas), aplicar);
    };
    QCoro::Task<OperationOutcome<Paso>> corriendo = runOperation<Paso>(alive, opciones, trabajo);
    const OperationOutcome<Paso> out = co_await std::move(corriendo);
    if (!alive || out.stopped())
        co_return RegistrarCobroFin{};
    if (out.failed())
        co_return aviso(A::error, textoDelFallo(out.exception));
    const Paso p = *out.value;
    const RegistrarCobroFin hecho =
        aviso(A::exito, QStringLiteral("Excepción registrada. Ya puedes confirmar el cobro."));
    if (p.fin == IssueEnd::unknown) {
        // Once the exception is found there is no work left, so resuming only gives the success
        // notice, whereas ejecutar stores a new run of the whole action.
        m_reanudar = [hecho] { return listo(hecho); };
        emit changed();
    }
    if (p.fin != IssueEnd::issued)
        co_return finDe(p);
    co_return hecho;
}

// Settles a write left in doubt without sending it again, then resumes what it interrupted. If the
// outcome is still unknown, pasoDe has stored a new check and m_reanudar is untouched, so the user
// can ask again.
QCoro::Task<RegistrarCobroFin> RegistrarCobroSheetControl::comprobarDeNuevo()
{
    const AliveGuard alive(this);
    using A = RegistrarCobroFin::Aviso;
    if (!m_comprobar || m_state.busy().busy())
        co_return RegistrarCobroFin{};
    // A copy is run, because comprobarCon empties m_comprobar while the check is still under way.
    const std::function<QCoro::Task<Paso>()> trabajo = m_comprobar;
    const std::function<QCoro::Task<RegistrarCobroFin>()> reanudar = m_reanudar;
    OperationOptions opciones;
    opciones.busy = [this](bool on) {
        m_state.setOcupado(RegistrarCobroOcupado::guardando, on);
        emit changed();
    };
    QCoro::Task<OperationOutcome<Paso>> corriendo = runOperation<Paso>(alive, opciones, trabajo);
    const OperationOutcome<Paso> out = co_await std::move(corriendo);
    if (!alive || out.stopped())
        co_return RegistrarCobroFin{};
    if (out.failed())
        co_return aviso(A::error, textoDelFallo(out.exception));
    const Paso p = *out.value;
    if (p.fin != IssueEnd::issued || !reanudar)
        co_return finDe(p);
    // Emptied before the call, because the resumed action may end in doubt itself and store a new
    // value that must survive.
    m_reanudar = nullptr;
    // Started after the operation above has ended, since ejecutar returns at once while the state
    // is busy.
    QCoro::Task<RegistrarCobroFin> siguiendo = reanudar();
    const RegistrarCobroFin f = co_await std::move(siguiendo);
    co_return f;
}

// Sends the decision for the active service and hands the result back as a Decision. Its doubt is
// kept in m_comprobarDecision, apart from that of the collections, and is settled through
// comprobarDecision. A sheet that goes away ends the task as cancelled.
QCoro::Task<RegistrarCobroSheetControl::Decision> RegistrarCobroSheetControl::resolverDetraccion(QString modo)
{
    const AliveGuard alive(this);
    CobrosRepository *repo = m_w.cobros;
    const QPointer<CobrosController> controller(m_w.deps.controller);
    const qint64 idServicio = m_state.servicioActivo().idServicio;
    IssueOnceRules<DetraccionResolverResult, QList<ServicioPendiente>> reglas;
    reglas.read = [repo] { return repo->listServiciosPendientes(QString(), true); };
    reglas.send = [controller, idServicio, modo] { return resolverEn(controller, idServicio, modo); };
    // The earlier reading is ignored: a resolution listed on the service now is enough, whoever
    // recorded it.
    reglas.match = [idServicio](const QList<ServicioPendiente> &, const QList<ServicioPendiente> &ahora) {
        return decisionListadaDe(idServicio, ahora);
    };
    reglas.words = palabras("la decisión de detracción", "registrar", true);
    QCoro::Task<IssueResult<DetraccionResolverResult>> emision =
        emitir<DetraccionResolverResult, QList<ServicioPendiente>>(std::move(reglas));
    IssueResult<DetraccionResolverResult> r = co_await std::move(emision);
    if (!alive)
        throw CancelledException();
    QCoro::Task<Decision> leyendo = decisionDe(std::move(r), modo);
    const Decision d = co_await std::move(leyendo);
    co_return d;
}

QCoro::Task<RegistrarCobroSheetControl::Decision> RegistrarCobroSheetControl::comprobarDecision()
{
    const AliveGuard alive(this);
    if (!m_comprobarDecision)
        co_return Decision{};
    // Copied because decisionDe replaces the member with the next check, or with none.
    const auto otraVez = m_comprobarDecision;
    QCoro::Task<IssueResult<DetraccionResolverResult>> mirando = otraVez(this);
    IssueResult<DetraccionResolverResult> r = co_await std::move(mirando);
    if (!alive)
        throw CancelledException();
    QCoro::Task<Decision> leyendo = decisionDe(std::move(r), QString());
    const Decision d = co_await std::move(leyendo);
    co_return d;
}

QCoro::Task<RegistrarCobroSheetControl::Decision>
RegistrarCobroSheetControl::decisionDe(IssueResult<DetraccionResolverResult> r, QString)
{
    Decision d;
    d.fin = r.end;
    d.texto = r.message;
    // Only an unknown end leaves a check behind; any other end removes the previous one.
    m_comprobarDecision = r.end == IssueEnd::unknown ? r.checkAgain : nullptr;
    if (r.issued() && r.record) {
        // The base is the reloaded copy of the service when the controller has it.
        ServicioPendiente base = m_state.servicioActivo();
        if (m_w.deps.controller) {
            for (const ServicioPendiente &s : m_w.deps.controller->pendientes())
                if (s.idServicio == base.idServicio) {
                    base = s;
                    break;
                }
        }
        d.resultado = r.record;
        // The expense id of the answer wins, and the service's own fills the gap: with none in the
        // answer and 7 in the service, the result carries 7.
        const std::optional<qint64> gasto = r.record->idGasto ? r.record->idGasto : base.idGastoDetraccion;
        // The updated service is only handed back in d; m_state is not changed here.
        d.servicio = base.copyWith(gasto, r.record->idResolucion, r.record->modo);
    }
    emit changed();
    co_return d;
}
