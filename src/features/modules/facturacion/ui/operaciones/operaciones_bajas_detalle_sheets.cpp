/*
 * Shows one communication in detail, RA or RC: its state, the vouchers it covers and SUNAT's
 * answer, with buttons to send it or to query its state. The shared base draws the listed record
 * at once, then loads the full one and runs the send and the query; the two derived sheets supply
 * the record, its permissions, its requests and the widgets to draw. Content is not updated in
 * place: reconstruir builds it again from the current record, m_cargando, m_ocupado and m_error,
 * so a change shows only after it runs. Requests end in guardarDetalle, which stores the answer
 * only while the sheet is alive. When the sheet closes, abrirDetalle has the tab's lists reloaded.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_detalle_sheets.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_baja_reglas.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_bajas_textos.h"
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"
#include "core/api/operation.h"
#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_comunicacion_detalle_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/sheet_flow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kEtiquetaDetalleBaja = QStringLiteral("[OperacionesBajas]");

// Missing, empty and whitespace-only texts count alike, so a false answer also means that the
// optional can be dereferenced.
bool textoEnBlanco(const std::optional<QString> &t)
{
    return !t || t->trimmed().isEmpty();
}

// An avatar with a short code, a number over its kind and the state chip.
QWidget *cabeceraComprobante(QWidget *context, const QString &codigo, const QString &numero, const QString &tipo,
                             const QString &estado)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *avatar = new QLabel(codigo);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(40, 40);
    // The colours are read inside the callback and not captured, so running it again uses the
    // scheme in force at that moment.
    followKorvanTheme(avatar, [avatar] {
        const KorvanColorScheme &s = KorvanTheme::of(avatar).scheme;
        // The 20 px radius is half of the fixed 40 px box, which makes the avatar a circle; the
        // two values must change together.
        avatar->setStyleSheet(QStringLiteral("QLabel { border-radius: 20px; background: %1; color: %2; font-size: 11pt;"
                                             " font-weight: 800; }")
                                  .arg(s.primaryContainer.name(), s.onPrimaryContainer.name()));
    });
    row->addWidget(avatar);
    auto *col = new QVBoxLayout;
    col->setSpacing(0);
    col->addWidget(operacionesEtiqueta(numero, [](const QWidget *c) { return KorvanTheme::moduleSheetTitleStyle(c).withSize(18).withHeight(1.2); }));
    col->addWidget(operacionesEtiqueta(tipo, [](const QWidget *c) { return KorvanTheme::cardMetaStyle(c); }));
    row->addLayout(col, 1);
    row->addSpacing(8);
    row->addWidget(new FacturacionSunatEstadoActual(estado, true, false, false, context));
    return w;
}

// The "Respuesta SUNAT" banners: SUNAT's rejection, or its answer when worth showing.
QWidget *bannerRespuesta(QWidget *context, const QString &estado, const std::optional<QString> &descripcion, bool rechazado)
{
    // A rejection without a description gives no banner at all, because the second branch is only
    // for communications that were not rejected.
    if (rechazado && !textoEnBlanco(descripcion))
        return GuiaEstadoAvisoBanner::rechazoSunat(descripcion->trimmed());
    // The description is dereferenced right after this test, so operacionesSunatDescripcionEsUtil
    // must answer false for a missing one.
    if (!rechazado && operacionesSunatDescripcionEsUtil(descripcion, estado))
        return new GuiaEstadoAvisoBanner(QStringLiteral("Respuesta SUNAT"), descripcion->trimmed(),
                                         QStringLiteral("info_outlined"), KorvanTheme::of(context).scheme.primary, false);
    return nullptr;
}

// The section is shown even without rows; a sentence then takes their place, so the sheet keeps
// the same shape before and after SUNAT has answered.
QWidget *seccionMeta(QWidget *context, const QList<std::pair<QString, QString>> &filas)
{
    auto *cuerpo = new QWidget;
    auto *l = new QVBoxLayout(cuerpo);
    l->setContentsMargins(0, 0, 0, 0);
    if (filas.isEmpty())
        l->addWidget(operacionesEtiqueta(QStringLiteral("Sin datos adicionales de SUNAT."),
                           [](const QWidget *c) { return KorvanTheme::cardMetaStyle(c); }));
    for (const auto &[etiqueta, valor] : filas)
        l->addWidget(operacionesComunicacionMetaRow(context, etiqueta, valor));
    return FinanzasSheetTheme::groupedSection(context, cuerpo, QStringLiteral("cloud_done_outlined"),
                                              QStringLiteral("Respuesta SUNAT"));
}

// The title, an optional second line and the state chip. `clave` becomes the chip's object name,
// and an empty `linea` adds no label.
QWidget *cabeceraComunicacion(QWidget *context, const QString &titulo, const QString &linea, const QString &estado,
                              const QString &clave)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto *col = new QVBoxLayout;
    col->addWidget(operacionesEtiqueta(titulo, [](const QWidget *c) { return KorvanTheme::moduleSheetTitleStyle(c); }));
    if (!linea.isEmpty())
        col->addWidget(operacionesEtiqueta(linea, [](const QWidget *c) { return KorvanTheme::cardMetaStyle(c); }));
    row->addLayout(col, 1);
    auto *chip = new FacturacionSunatEstadoActual(estado, false, false, true, context);
    chip->setObjectName(clave);
    row->addWidget(chip, 0, Qt::AlignTop);
    return w;
}

// Opens either detail sheet and waits for it to close. The record is taken by value, so the
// coroutine keeps its own copy while the caller goes on.
template<typename Sheet, typename Registro>
QCoro::Task<void> abrirDetalle(QWidget *context, Registro registro, OperacionesController &controller,
                               EmpresaRepository &empresa)
{
    if (!context)
        co_return;
    // The opening widget can be destroyed during the wait too, so it is tracked and tested again
    // before the lists are reloaded.
    const QPointer<QWidget> ctx(context);
    // The controller may go with the screen while the sheet is open.
    const QPointer<OperacionesController> ctrl(&controller);
    EmpresaRepository *emp = &empresa;
    const auto hacer = [registro, ctrl, emp](ModuleSheet<bool> &) { return new Sheet(registro, *ctrl, *emp); };
    SheetFlowOptions flow;
    flow.sheet.heightFactor = 0.72;
    flow.sheet.alwaysBottomSheet = true;
    flow.frame = SheetFrame::fill;
    // The sheet's closing value is not used; only the moment of closing matters here.
    QCoro::Task<std::optional<bool>> abierta = openSheet<bool>(context, flow, hacer);
    co_await std::move(abierta);
    // Whatever happened inside, the tab shows the state the service has now.
    if (ctx && ctrl)
        startDetached(ctrl->refreshBajas(true), kEtiquetaDetalleBaja);
}

} // namespace

// ---- cards

OperacionesRaComprobanteAnuladoCard::OperacionesRaComprobanteAnuladoCard(const OperacionBajaDetalleLinea &linea,
                                                                         bool comunicacionAceptada,
                                                                         const std::optional<QString> &estadoComunicacion,
                                                                         QWidget *context)
{
    setObjectName(QStringLiteral("OperacionesRaComprobanteAnuladoCard"));
    // A code that desdeCodigo does not know leaves `tipo` empty, and the label then shows the raw
    // code: "X9" would read "Tipo X9".
    const std::optional<FactDocumentType> tipo = FactDocumentType::desdeCodigo(linea.tipoDocumento);
    const QString etiquetaTipo = tipo ? tipo->etiqueta() : QStringLiteral("Tipo ") + linea.tipoDocumento;
    // Worked out once, from the communication's result and the line's own trimmed state, and kept
    // in m_estado; the header chip below shows this same value.
    m_estado = operacionesComunicacionEstadoChipBoleta(comunicacionAceptada, estadoComunicacion,
                                                       linea.estadoSunat ? std::optional<QString>(linea.estadoSunat->trimmed())
                                                                         : std::nullopt);
    // Rows appear in the order they are added here. Optional data is tested first, so a line with
    // little information gives a shorter card and not empty rows.
    QList<QWidget *> filas;
    if (!textoEnBlanco(linea.cliente))
        filas << operacionesComunicacionDetalleFila(context, QStringLiteral("Emitido a"), linea.cliente->trimmed(), false, true);
    if (!textoEnBlanco(linea.clienteDocumento))
        filas << operacionesComunicacionDetalleFila(context, QStringLiteral("RUC / DNI"), linea.clienteDocumento->trimmed());
    if (!textoEnBlanco(linea.fechaEmision))
        filas << operacionesComunicacionDetalleFila(context, QStringLiteral("Emisión"),
                                                    operacionesComunicacionFecha(linea.fechaEmision));
    // A missing, zero or very small total gets no row. The comparison uses the absolute value, so
    // a negative total is judged by its size.
    if (linea.total && linea.total->abs() > Decimal::fromUnits(50))
        filas << operacionesComunicacionDetalleFila(context, QStringLiteral("Total"),
                                                    formatAppCurrency(*linea.total, linea.moneda), true);
    filas << operacionesComunicacionDetalleFila(context, QStringLiteral("Tipo"), etiquetaTipo);
    // One of the two parts is enough for the row; it is left out only when both the series and the
    // number are empty.
    if (!linea.serie.isEmpty() || !linea.correlativo.isEmpty())
        filas << operacionesComunicacionDetalleFila(context, QStringLiteral("Serie / correlativo"), linea.referencia());
    if (!linea.motivo.trimmed().isEmpty())
        filas << operacionesComunicacionDetalleFila(context, QStringLiteral("Motivo de baja"), linea.motivo.trimmed(), false, true);
    QFrame *shell = operacionesComprobanteAnuladoCardShell(
        filas, context, cabeceraComprobante(context, bajaDocTipoCodigoCorto(tipo), linea.numeroDisplay(), etiquetaTipo, m_estado));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(shell);
}

// The card for one document of an RC. The badge "B" and the kind "Boleta" are fixed, and the total
// row is always added, since this record's total is not optional as the RA line's is.
OperacionesRcBoletaAnuladaCard::OperacionesRcBoletaAnuladaCard(const ResumenRcDocumento &documento, bool anulada,
                                                               const std::optional<QString> &estadoResumen,
                                                               QWidget *context)
{
    setObjectName(QStringLiteral("OperacionesRcBoletaAnuladaCard"));
    // A blank state of the document is passed on as none, so the chip's rule sees it as missing
    // and not as an empty text.
    const QString propio = documento.estadoSunat.trimmed();
    m_estado = operacionesComunicacionEstadoChipBoleta(anulada, estadoResumen,
                                                       propio.isEmpty() ? std::nullopt : std::optional<QString>(propio));
    QList<QWidget *> filas;
    if (!textoEnBlanco(documento.cliente))
        filas << operacionesComunicacionDetalleFila(context, QStringLiteral("Emitido a"), documento.cliente->trimmed(), false, true);
    if (!textoEnBlanco(documento.clienteDocumento))
        filas << operacionesComunicacionDetalleFila(context, QStringLiteral("RUC / DNI"), documento.clienteDocumento->trimmed());
    if (!textoEnBlanco(documento.fechaEmision))
        filas << operacionesComunicacionDetalleFila(context, QStringLiteral("Emisión"),
                                                    operacionesComunicacionFecha(documento.fechaEmision));
    filas << operacionesComunicacionDetalleFila(context, QStringLiteral("Total"),
                                                formatAppCurrency(documento.total, documento.moneda), true);
    QFrame *shell = operacionesComprobanteAnuladoCardShell(
        filas, context, cabeceraComprobante(context, QStringLiteral("B"), documento.numero, QStringLiteral("Boleta"), m_estado));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(shell);
}

// ---- shared sheet

OperacionesComunicacionDetalleSheet::OperacionesComunicacionDetalleSheet(OperacionesController &controller,
                                                                         EmpresaRepository &empresa, QWidget *parent)
    : QWidget(parent)
    , m_ctrl(controller)
    , m_empresa(empresa)
    , m_layout(new QVBoxLayout(this))
{
    // Nothing is drawn yet, because the hooks that reconstruir needs belong to the derived classes
    // and cannot be reached from this constructor. Each derived constructor calls iniciar itself.
    m_layout->setContentsMargins(0, 0, 0, 0);
}

// To be called at the end of a derived constructor, once its listed record is stored, since
// reconstruir reads that record through the hooks. The first drawing therefore shows the listed
// data without waiting for a request.
void OperacionesComunicacionDetalleSheet::iniciar()
{
    reconstruir();
    // After the first frame: the period's vouchers complete the lines, then the detail loads.
    QTimer::singleShot(0, this, [this] {
        // Vouchers already loaded are used again; only an empty list is requested. Both loads run
        // detached, so the detail does not wait for the vouchers. The timer is bound to the sheet,
        // so nothing starts if it is destroyed first.
        if (m_ctrl.comprobantesBajas().isEmpty())
            startDetached(m_ctrl.refreshComprobantesBajas(false), kEtiquetaDetalleBaja);
        startDetached(cargarDetalle(), kEtiquetaDetalleBaja);
    });
}

// Returns null while there is no error, which agregarCierre takes as nothing to add. Retry goes
// through cargarDetalle, which clears m_error before asking again.
QWidget *OperacionesComunicacionDetalleSheet::panelError()
{
    if (!m_error)
        return nullptr;
    FacturacionListadoEstadoPanel::Campos c;
    c.tipo = FacturacionListadoEstadoTipo::errorGenerico;
    c.titulo = QStringLiteral("No se pudo cargar el detalle");
    c.errorDetalle = *m_error;
    c.onReintentar = [this] { startDetached(cargarDetalle(), kEtiquetaDetalleBaja); };
    c.moduloId = QStringLiteral("fact_operaciones");
    auto *panel = new FacturacionListadoEstadoPanel(std::move(c));
    panel->setMinimumHeight(220);
    return panel;
}

// Adds the end that both sheets share, in a fixed order: SUNAT's banner if there is one, the load
// error if there is one, and the meta section in every case.
void OperacionesComunicacionDetalleSheet::agregarCierre(QList<QWidget *> &hijos, const QString &estado,
                                                        const std::optional<QString> &descripcion, bool rechazado,
                                                        const QList<std::pair<QString, QString>> &meta)
{
    if (QWidget *banner = bannerRespuesta(this, estado, descripcion, rechazado))
        hijos << banner;
    if (QWidget *panel = panelError())
        hijos << panel;
    hijos << seccionMeta(this, meta);
}

// Waits for a request and stores its answer in `destino`. That reference points to a member of the
// sheet, so the guard is taken before the wait and a sheet destroyed meanwhile leaves by
// exception, without the write.
template <typename Detalle>
QCoro::Task<void> OperacionesComunicacionDetalleSheet::guardarDetalle(QCoro::Task<Detalle> pidiendo,
                                                                      std::optional<Detalle> &destino)
{
    const AliveGuard alive(this);
    // If the request throws, the assignment below is not reached and the sheet keeps the detail it
    // had.
    const Detalle d = co_await std::move(pidiendo);
    if (!alive)
        throw CancelledException();
    destino = d;
}

// Queries the state, which also stores the fresh record, and returns the state read from it.
// consultarEstado uses it directly, and enviar hands it to the controller as the way to ask for
// the state.
QCoro::Task<QString> OperacionesComunicacionDetalleSheet::pedirEstado(qint64 id)
{
    const AliveGuard alive(this);
    QCoro::Task<void> consultando = pedirDetalle(id, true);
    co_await std::move(consultando);
    // estadoActual reads the sheet's members, so it may only run if the sheet survived the query.
    if (!alive)
        throw CancelledException();
    const QString estado = estadoActual();
    co_return estado;
}

// Builds the whole content again and swaps it in. The two button pointers are cleared first
// because the old buttons go away with the old content, so each is null when its button is not
// offered.
void OperacionesComunicacionDetalleSheet::reconstruir()
{
    QWidget *footer = nullptr;
    m_consultar = nullptr;
    m_enviar = nullptr;
    const std::optional<qint64> actual = id();
    OperacionesController::PieComunicacion pie;
    // The controller decides on the footer only when the communication has an id and no send or
    // query is running. The first permission passed is for sending (`false`) and the second for
    // querying (`true`); swapping them would offer the wrong button.
    if (actual && !m_ocupado)
        pie = m_ctrl.pieComunicacion(comunicacion(), *actual, estadoPermite(false), estadoPermite(true));
    const bool consultar = pie.consultar;
    const bool enviarOk = pie.enviar;
    if (consultar || enviarOk) {
        footer = new QWidget;
        auto *col = new QVBoxLayout(footer);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        // The notice belongs to the buttons: it is added only inside a footer that has at least
        // one of them.
        if (pie.aviso) {
            auto *aviso = operacionesEtiqueta(*pie.aviso,
                                [](const QWidget *c) { return KorvanTheme::cardMetaStyle(c); });
            aviso->setObjectName(QStringLiteral("OperacionesDetalleEnvioIncierto"));
            col->addWidget(aviso);
        }
        if (consultar) {
            m_consultar = new QPushButton(MaterialIcons::icon(QStringLiteral("refresh_outlined"), palette().color(QPalette::ButtonText)),
                                          QStringLiteral("Consultar estado SUNAT"));
            connect(m_consultar, &QPushButton::clicked, this, [this] { startDetached(consultarEstado(), kEtiquetaDetalleBaja); });
            col->addWidget(m_consultar);
        }
        if (enviarOk) {
            m_enviar = new FacturacionEmitFilledButton(m_empresa, QStringLiteral("Enviar a SUNAT"));
            m_enviar->setIconName(QStringLiteral("send_outlined"));
            m_enviar->setAction([this] { startDetached(enviar(), kEtiquetaDetalleBaja); });
            col->addWidget(m_enviar);
        }
    }
    QWidget *nuevo = operacionesComunicacionDetalleShell(construirHijos(), this, footer, m_cargando);
    // A click on a button inside the old content can lead here, so that content must not be
    // destroyed while its signal is still being handled. It is hidden at once, which takes it out
    // of the layout's arrangement, and deleted when control returns to the event loop.
    if (m_contenido) {
        m_contenido->hide();
        m_contenido->deleteLater();
    }
    m_contenido = nuevo;
    m_layout->addWidget(m_contenido);
}

// Loads the full record with the plain detail request, not the state query. A communication
// without an id has nothing to load, so the listed data stays as it is.
QCoro::Task<void> OperacionesComunicacionDetalleSheet::cargarDetalle()
{
    const std::optional<qint64> actual = id();
    if (!actual)
        co_return;
    const AliveGuard alive(this);
    // Cleared before the operation starts, so the rebuild made when loading begins no longer shows
    // the previous error.
    m_error.reset();
    OperationOptions opciones;
    // Loading has its own flag, separate from m_ocupado, so the footer can stay in place and a
    // load does not block a send or a query.
    opciones.busy = [this](bool on) {
        m_cargando = on;
        reconstruir();
    };
    opciones.words = &OperacionesController::textoUsuario;
    // Only stores the text; panelError turns it into a panel with a retry button at the next
    // rebuild.
    opciones.showFailure = [this](const QString &texto) { m_error = texto; };
    const std::function<QCoro::Task<void>()> pidiendo = [this, idActual = *actual] { return pedirDetalle(idActual, false); };
    co_await runOperation<void>(alive, opciones, pidiendo);
}

// Sends the communication through the controller, which receives `estado` to ask for its state. A
// second call while m_ocupado is set does nothing.
QCoro::Task<void> OperacionesComunicacionDetalleSheet::enviar()
{
    const std::optional<qint64> actual = id();
    if (!actual || m_ocupado)
        co_return;
    const AliveGuard alive(this);
    OperationOptions opciones;
    // The rebuild with m_ocupado set leaves the footer out, so neither button can be pressed until
    // the operation ends.
    opciones.busy = [this](bool b) {
        m_ocupado = b;
        reconstruir();
    };
    // The controller words how the send ended; the sheet only shows it.
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    const QPointer<OperacionesComunicacionDetalleSheet> self(this);
    const qint64 idActual = *actual;
    // The controller may call this after the sheet has closed, so the pointer is tested at each
    // call and a closed sheet ends the follow-up by exception. From there on pedirEstado uses its
    // own guard.
    std::function<QCoro::Task<QString>()> estado = [self, idActual]() -> QCoro::Task<QString> {
        if (!self)
            throw CancelledException();
        return self->pedirEstado(idActual);
    };
    OperacionesController *ctrl = &m_ctrl;
    const OperacionesController::Comunicacion tipo = comunicacion();
    // Captures the controller, the kind and the id, but not the sheet, which it reaches only
    // through `estado`.
    std::function<QCoro::Task<OperacionesController::EnvioComunicacion>()> trabajo = [ctrl, tipo, idActual, estado] {
        return ctrl->enviarComunicacion(tipo, idActual, estado);
    };
    QCoro::Task<OperationOutcome<OperacionesController::EnvioComunicacion>> operando =
        runOperation<OperacionesController::EnvioComunicacion>(alive, opciones, trabajo);
    const OperationOutcome<OperacionesController::EnvioComunicacion> fin = co_await std::move(operando);
    // A failure has already been shown through showFailure, so nothing more is said here.
    if (!alive || !fin.done())
        co_return;
    // The description is read only now, because the follow-up may have replaced the stored detail
    // while the send was running.
    MirethFeedback::tell(fin.value->avisoFinal(descripcionSunat()));
    reconstruir();
}

// Asks for the state once, under the same busy flag as enviar, so the two cannot run at the same
// time.
QCoro::Task<void> OperacionesComunicacionDetalleSheet::consultarEstado()
{
    const std::optional<qint64> actual = id();
    if (!actual || m_ocupado)
        co_return;
    const AliveGuard alive(this);
    OperationOptions opciones;
    opciones.busy = [this](bool b) {
        m_ocupado = b;
        reconstruir();
    };
    opciones.words = &OperacionesController::textoUsuario;
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    const qint64 idActual = *actual;
    // The returned text is not needed afterwards: pedirEstado has already stored the record that
    // the rebuild below reads.
    std::function<QCoro::Task<QString>()> trabajo = [this, idActual] { return pedirEstado(idActual); };
    QCoro::Task<OperationOutcome<QString>> operando = runOperation<QString>(alive, opciones, trabajo);
    const OperationOutcome<QString> fin = co_await std::move(operando);
    if (!alive || !fin.done())
        co_return;
    reconstruir();
    MirethFeedback::success(QStringLiteral("Estado actualizado."));
}

// ---- RA

OperacionesBajaDetalleSheet::OperacionesBajaDetalleSheet(OperacionBaja listada, OperacionesController &controller,
                                                         EmpresaRepository &empresa, QWidget *parent)
    : OperacionesComunicacionDetalleSheet(controller, empresa, parent)
    , m_listada(std::move(listada))
{
    setObjectName(QStringLiteral("OperacionesBajaDetalleSheet"));
    iniciar();
}

// The listed record until a detail arrives, then the two merged. The merge is made anew at each
// call and m_listada stays as it came, so a later detail is merged with the original and not with
// an earlier result.
OperacionBaja OperacionesBajaDetalleSheet::baja() const
{
    return m_detalle ? OperacionBaja::mergeListadoConDetalle(m_listada, *m_detalle) : m_listada;
}

// A blank identifier gives way to the description, so a communication that has not received one
// still has a heading.
QString OperacionesBajaDetalleSheet::titulo() const
{
    const OperacionBaja b = baja();
    const QString t = b.identifier.value_or(QString()).trimmed();
    return t.isEmpty() ? b.descripcion : t;
}

// Works in two steps: first the lines of the communication are settled, then they are completed
// from the period's vouchers. The voucher list is read at each call, so lines drawn before it
// arrived are completed at a later rebuild.
QList<OperacionBajaDetalleLinea> OperacionesBajaDetalleSheet::detallesEnriquecidos() const
{
    const QList<OperacionesBajaComprobante> &filas = m_ctrl.comprobantesBajas();
    return OperacionesBajaReglas::enriquecerDetallesRa(OperacionesBajaReglas::detallesRaResueltos(baja(), filas), filas);
}

// `true` asks whether the state may be queried, `false` whether the communication may be sent;
// reconstruir relies on this meaning.
bool OperacionesBajaDetalleSheet::estadoPermite(bool consulta) const
{
    const OperacionBaja b = baja();
    return consulta ? b.puedeConsultarEstado() : b.puedeEnviar();
}

// The plain detail and the state query return the same type and both land in m_detalle, so a query
// refreshes the whole record and not just its state.
QCoro::Task<void> OperacionesBajaDetalleSheet::pedirDetalle(qint64 id, bool consulta)
{
    return guardarDetalle(consulta ? m_ctrl.consultarEstadoBaja(id) : m_ctrl.obtenerDetalleBaja(id), m_detalle);
}

OperacionesController::Comunicacion OperacionesBajaDetalleSheet::comunicacion() const
{
    return OperacionesController::Comunicacion::ra;
}

// Returns new widgets in the order they are shown: kind, heading, accepted banner, vouchers and
// the shared end. They are made again at each rebuild, so nothing should keep a pointer to them.
QList<QWidget *> OperacionesBajaDetalleSheet::construirHijos()
{
    const OperacionBaja b = baja();
    const bool aceptada = operacionSunatAceptada(b.estado);
    const qint64 n = b.cantidadDocumentos;
    QList<QWidget *> hijos;
    hijos << operacionesComunicacionTipoChip(this, QStringLiteral("description_outlined"),
                                             QStringLiteral("Comunicación de baja (RA)"));
    // With 3 documents the second line reads "3 comprobante(s) en esta comunicación"; with 0 it is
    // left out. The chip's name joins id and state, so id 12 in state X gives "estado-12-X", and a
    // record without an id uses 0.
    hijos << cabeceraComunicacion(this, titulo(),
                                  n > 0 ? QString::number(n) + QStringLiteral(" comprobante(s) en esta comunicación") : QString(),
                                  b.estado, QStringLiteral("estado-%1-%2").arg(b.id.value_or(0)).arg(b.estado));
    // Only acceptance allows the text to say that the vouchers are voided. A count below 1 uses
    // the wording without a number.
    if (aceptada)
        hijos << operacionesComunicacionAceptadaBanner(
            n < 1 ? QStringLiteral("Los comprobantes incluidos quedaron anulados.")
                  : QStringLiteral("Los ") + QString::number(n) + QStringLiteral(" comprobante(s) incluidos quedaron anulados."),
            QStringLiteral("Comunicación aceptada por SUNAT"));
    const QList<OperacionBajaDetalleLinea> lineas = detallesEnriquecidos();
    QList<QWidget *> cards;
    // For an accepted communication the flag alone is passed; otherwise its state goes along, so
    // the card can work out a chip for a void that is not settled.
    for (const OperacionBajaDetalleLinea &l : lineas)
        cards << new OperacionesRaComprobanteAnuladoCard(l, aceptada, aceptada ? std::nullopt : std::optional<QString>(b.estado),
                                                         this);
    // `n` is the count the record carries, while the title counts the lines at hand, and the two
    // can differ before the detail arrives. Two lines give "Comprobantes anulados (2)"; one or
    // none gives the singular title.
    hijos << operacionesComprobantesAnuladosSection(
        n, cards, this, QStringLiteral("Sin comprobantes en esta comunicación."), cargando(),
        lineas.size() >= 2 ? QStringLiteral("Comprobantes anulados (") + QString::number(lineas.size()) + QLatin1Char(')')
                           : QStringLiteral("Comprobante anulado"));
    // Only data that is present becomes a row. If all of it is missing the list stays empty and
    // seccionMeta writes its sentence instead.
    QList<std::pair<QString, QString>> meta;
    if (!textoEnBlanco(b.fechaGeneracion))
        meta.append({QStringLiteral("Fecha generación"), operacionesComunicacionFecha(b.fechaGeneracion)});
    if (!textoEnBlanco(b.fechaComunicacion))
        meta.append({QStringLiteral("Fecha comunicación"), operacionesComunicacionFecha(b.fechaComunicacion)});
    if (!textoEnBlanco(b.ticket))
        meta.append({QStringLiteral("Ticket SUNAT"), *b.ticket});
    if (!textoEnBlanco(b.sunatCodigo))
        meta.append({QStringLiteral("Código SUNAT"), b.sunatCodigo->trimmed()});
    agregarCierre(hijos, b.estado, b.sunatDescripcion, b.esRechazado(), meta);
    return hijos;
}

// ---- RC

ResumenRcDetalleSheet::ResumenRcDetalleSheet(OperacionResumen listado, OperacionesController &controller,
                                             EmpresaRepository &empresa, QWidget *parent)
    : OperacionesComunicacionDetalleSheet(controller, empresa, parent)
    , m_listado(std::move(listado))
{
    setObjectName(QStringLiteral("ResumenRcDetalleSheet"));
    iniciar();
}

// The RC detail carries both a summary and its documents. Only the summary part is merged with the
// listed record here; documentosEnriquecidos reads the documents.
OperacionResumen ResumenRcDetalleSheet::resumen() const
{
    return m_detalle ? OperacionResumen::mergeListadoConDetalle(m_listado, m_detalle->resumen) : m_listado;
}

// Tells a voiding summary from the others. Besides the wording, it decides whether acceptance
// means that the boletas are voided.
bool ResumenRcDetalleSheet::esAnulacion() const
{
    return resumen().tipo == ResumenRcTipo::anulacion;
}

// Before the detail arrives an empty list stands in for the summary's own documents, and
// documentosRcResueltos has the summary and the period's vouchers to work with. The result is then
// completed from the same vouchers.
QList<ResumenRcDocumento> ResumenRcDetalleSheet::documentosEnriquecidos() const
{
    const QList<OperacionesBajaComprobante> &filas = m_ctrl.comprobantesBajas();
    const QList<ResumenRcDocumento> propios = m_detalle ? m_detalle->documentos : QList<ResumenRcDocumento>();
    return OperacionesBajaReglas::enriquecerDocumentosRc(OperacionesBajaReglas::documentosRcResueltos(resumen(), propios, filas),
                                                        filas);
}

bool ResumenRcDetalleSheet::estadoPermite(bool consulta) const
{
    const OperacionResumen r = resumen();
    return consulta ? r.puedeConsultarEstado() : r.puedeEnviar();
}

// As in the RA sheet, both requests fill the same m_detalle, here with the summary and its
// documents together.
QCoro::Task<void> ResumenRcDetalleSheet::pedirDetalle(qint64 id, bool consulta)
{
    return guardarDetalle(consulta ? m_ctrl.consultarEstadoResumen(id) : m_ctrl.obtenerDetalleResumen(id), m_detalle);
}

OperacionesController::Comunicacion ResumenRcDetalleSheet::comunicacion() const
{
    return OperacionesController::Comunicacion::rc;
}

// Draws voiding summaries and the others with one layout, in the same order as the RA sheet.
// `anulacion` selects the wording throughout, so a new text needs both versions.
QList<QWidget *> ResumenRcDetalleSheet::construirHijos()
{
    const OperacionResumen r = resumen();
    const QString s = r.estado;
    const bool aceptado = operacionSunatAceptada(s);
    const bool anulacion = esAnulacion();
    const qint64 n = r.cantidadDocumentos;
    QList<QWidget *> hijos;
    hijos << operacionesComunicacionTipoChip(this, QStringLiteral("receipt_long_outlined"),
                                             anulacion ? QStringLiteral("Anulación de boletas (RC)")
                                                       : QStringLiteral("Resumen diario (RC)"));
    hijos << cabeceraComunicacion(this, r.tituloListado(),
                                  r.tipoLabel() + QStringLiteral(" · ") + operacionesComunicacionFecha(r.fechaReferencia), s,
                                  QStringLiteral("estado-%1-%2").arg(r.id.value_or(0)).arg(s));
    if (aceptado) {
        // The kind and the count choose among four texts. A voiding summary with 5 documents reads
        // "Las 5 boleta(s) incluidas quedaron anuladas."; another summary with 0 says, without a
        // number, that its boletas were reported.
        QString mensaje;
        if (anulacion)
            mensaje = n < 1 ? QStringLiteral("Las boletas incluidas quedaron anuladas.")
                            : QStringLiteral("Las ") + QString::number(n) + QStringLiteral(" boleta(s) incluidas quedaron anuladas.");
        else
            mensaje = n < 1 ? QStringLiteral("Las boletas del resumen fueron informadas correctamente a SUNAT.")
                            : QStringLiteral("Las ") + QString::number(n)
                                  + QStringLiteral(" boleta(s) del resumen fueron informadas correctamente a SUNAT.");
        hijos << operacionesComunicacionAceptadaBanner(mensaje, QStringLiteral("Resumen aceptado por SUNAT"));
    }
    const QList<ResumenRcDocumento> docs = documentosEnriquecidos();
    // Acceptance alone is not enough: an accepted summary that is not a voiding one only reports
    // its boletas. In that case each card receives the summary's state and is not marked as
    // voided.
    const bool anulada = aceptado && anulacion;
    QList<QWidget *> cards;
    for (const ResumenRcDocumento &d : docs)
        cards << new OperacionesRcBoletaAnuladaCard(d, anulada, anulada ? std::nullopt : std::optional<QString>(s), this);
    const QString plural = anulacion ? QStringLiteral("Boletas anuladas (") : QStringLiteral("Boletas del resumen (");
    // The title counts the resolved documents and not `n`: two documents of a voiding summary give
    // "Boletas anuladas (2)", while one or none gives the singular form.
    hijos << operacionesComprobantesAnuladosSection(
        n, cards, this, QStringLiteral("Sin documentos en este resumen."), cargando(),
        docs.size() >= 2 ? plural + QString::number(docs.size()) + QLatin1Char(')')
                         : (anulacion ? QStringLiteral("Boleta anulada") : QStringLiteral("Boleta del resumen")));
    QList<std::pair<QString, QString>> meta;
    if (!textoEnBlanco(r.fechaEnvio))
        meta.append({QStringLiteral("Fecha envío"), operacionesComunicacionFecha(r.fechaEnvio)});
    if (!textoEnBlanco(r.ticket))
        meta.append({QStringLiteral("Ticket SUNAT"), *r.ticket});
    if (!textoEnBlanco(r.sunatCodigo))
        meta.append({QStringLiteral("Código SUNAT"), r.sunatCodigo->trimmed()});
    // The same shared end as for an RA, with the rejection judged here from the summary's state
    // text.
    agregarCierre(hijos, s, r.sunatDescripcion, operacionSunatRechazada(s), meta);
    return hijos;
}

// Ties the RA record to its sheet and leaves the rest to abrirDetalle. `empresa` is held by plain
// pointer there, so the repository must live until the sheet closes.
QCoro::Task<void> abrirDetalleBajaRa(QWidget *context, OperacionBaja baja, OperacionesController &controller,
                                     EmpresaRepository &empresa)
{
    return abrirDetalle<OperacionesBajaDetalleSheet>(context, std::move(baja), controller, empresa);
}

// The RC counterpart, with the same lifetime rule. The returned task ends when the sheet has
// closed and the reload has been started, not when that reload finishes.
QCoro::Task<void> abrirDetalleResumenRc(QWidget *context, OperacionResumen resumen, OperacionesController &controller,
                                        EmpresaRepository &empresa)
{
    return abrirDetalle<ResumenRcDetalleSheet>(context, std::move(resumen), controller, empresa);
}
