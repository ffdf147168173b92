// The vouchers screen's selection band actions: the button by tab, the
// vouchers panel, the closing by exception and opening a draft.
#include "features/modules/comprobantes/ui/comprobantes_screen.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ui/excepcion_sheet.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/modules/comprobantes/controllers/comprobantes_banda_seleccion.h"
#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"
#include "features/modules/comprobantes/services/comprobantes_cierre_excepcion_control.h"
#include "features/modules/comprobantes/ui/comprobantes_barra_seleccion.h"
#include "features/modules/comprobantes/ui/comprobantes_borrador_menu.h"

#include <QPointer>

namespace banda = comprobantes_banda;

// The button's action follows from three facts about `gastos` and the tab: whether a balance is
// left to justify, whether there are vouchers to list, and whether closing by exception may be
// offered. All of them are read before the first suspension, so they describe the same moment.
QCoro::Task<void> ComprobantesScreen::abrirMenuBorradorOAltaNuevo(QList<GastoPendiente> gastos)
{
    // An empty list ends quietly here, while `abrirNuevo` warns about it.
    if (gastos.isEmpty())
        co_return;
    const bool puedeExcepcion = m_model->puedeMostrarCerrarSinComprobantePara(gastos);
    const bool haySaldo = m_model->haySaldoPorRendirParaListaGastos(gastos);
    QList<QJsonObject> menu = m_model->comprobantesParaMenuFabDesdeGastos(gastos);
    const int estado = m_model->estadoKpi;
    // Outside Parcial and Rendido with nothing left to justify, the button
    // shows for the drafts linked to the selection: their panel opens.
    if (estado != 2 && estado != 3 && !haySaldo && menu.isEmpty())
        menu = m_model->borradoresCompraVinculadosSeleccion();
    // The callbacks below run after the panel has closed, when the screen may already be
    // destroyed, so they hold a guarded pointer instead of `this`.
    const QPointer<ComprobantesScreen> self(this);
    const auto elegir = [self](QJsonObject c) -> QCoro::Task<void> {
        if (self)
            co_await self->abrirComprobanteDesdeMenuFab(std::move(c));
    };
    // The emptiness of `menu` is tested after the linked drafts were added. With no balance, no
    // vouchers for the expenses and one linked draft outside states 2 and 3, `haySaldo` is false
    // but the last argument is true.
    switch (banda::accionBoton(estado, false, haySaldo, !menu.isEmpty())) {
    case banda::Accion::nada:
        break;
    case banda::Accion::confirmarEnRendido: {
        QCoro::Task<void> confirmar = abrirComprobanteDirectoDesdeRendido(puedeExcepcion);
        co_await std::move(confirmar);
        break;
    }
    case banda::Accion::panelRegistrados: {
        // Captures its own copy of the expenses, so the new voucher is opened for those the panel
        // was built with, even if the ticks change while it is open. `haySaldo` decides whether
        // the panel offers this at all.
        const auto nuevo = [self, gastos]() -> QCoro::Task<void> {
            if (self)
                co_await self->abrirNuevo(gastos);
        };
        QCoro::Task<void> panel = mostrarMenuBorradorComprobantes(menu, haySaldo, puedeExcepcion, elegir, nuevo,
                                                                  std::nullopt, banda::kTituloRegistrados);
        co_await std::move(panel);
        break;
    }
    case banda::Accion::nuevoComprobante: {
        QCoro::Task<void> nuevo = abrirNuevo(gastos);
        co_await std::move(nuevo);
        break;
    }
    case banda::Accion::panelBorradoresVinculados: {
        // The panel is opened with its "new" entry off, so this only fills the parameter.
        const auto nada = []() -> QCoro::Task<void> { co_return; };
        QCoro::Task<void> panel = mostrarMenuBorradorComprobantes(menu, false, puedeExcepcion, elegir, nada,
                                                                  std::nullopt, banda::kTituloBorradores);
        co_await std::move(panel);
        break;
    }
    }
}

QCoro::Task<void> ComprobantesScreen::abrirNuevo(QList<GastoPendiente> gastos)
{
    if (gastos.isEmpty()) {
        MirethFeedback::warning(banda::kSeleccionaGastos);
        co_return;
    }
    ComprobanteSheetPeticion peticion;
    // The whole selection travels beside the expenses the sheet starts with. The two may differ,
    // because the selection is read now and `gastos` was fixed by the caller.
    peticion.seleccionGastos = m_model->seleccionGastos;
    peticion.seleccionComprobantes = m_model->seleccionComprobantes;
    peticion.estadoKpi = m_model->estadoKpi;
    peticion.gastosIniciales = std::move(gastos);
    peticion.contexto = banda::contextoPorPestana(m_model->estadoKpi);
    QCoro::Task<void> hoja = mostrarHoja(std::move(peticion));
    co_await std::move(hoja);
}

// Opens the panel, waits for one choice and carries it out once the panel has closed. The
// callbacks are taken by value: a lambda coroutine reads its captures from the lambda object, so
// that object has to live in this frame until the awaited callback ends.
QCoro::Task<void> ComprobantesScreen::mostrarMenuBorradorComprobantes(
    QList<QJsonObject> filas, bool mostrarNuevo, bool mostrarExcepcion,
    std::function<QCoro::Task<void>(QJsonObject)> onElegir, std::function<QCoro::Task<void>()> onNuevo,
    std::optional<QString> subtitulo, QString titulo)
{
    using Tipo = ComprobantesBorradorFabMenu::Eleccion::Tipo;
    // Taken before the wait on the panel and tested right after it, because every branch below
    // that acts may touch the screen.
    const AliveGuard alive(this);
    ComprobantesBorradorFabMenu::Campos campos;
    campos.comprobantes = std::move(filas);
    campos.mostrarNuevo = mostrarNuevo;
    // A closing whose end is not known keeps its button, closed, with its
    // text and the way to look again.
    campos.mostrarExcepcion = mostrarExcepcion || m_cierre->enDuda();
    // A snapshot from the moment of opening. `cerrarSinComprobante` tests both conditions again,
    // since they can change while the panel is open.
    campos.excepcionHabilitada = m_cierre->aplicarHabilitado() && !m_cerrandoExcepcion;
    campos.textoExcepcion = m_cierre->enDuda() ? m_cierre->textoResultado() : QString();
    campos.mostrarComprobar = m_cierre->enDuda();
    campos.titulo = std::move(titulo);
    campos.subtitulo = std::move(subtitulo);
    const QPointer<ComprobantesBarraSeleccion> barra(m_barra);
    // The corner is handed over as a function and so is read when the panel asks for it, with a
    // null point if the bar is gone by then. The band's width is read once, now.
    const auto esquina = [barra] { return barra ? barra->esquinaBoton() : QPoint(); };
    QCoro::Task<ComprobantesBorradorFabMenu::Eleccion> eligiendo =
        ComprobantesBorradorFabMenu::elegir(m_barra, esquina, m_barra->anchoBanda(), std::move(campos));
    const ComprobantesBorradorFabMenu::Eleccion e = co_await std::move(eligiendo);
    if (!alive)
        co_return;
    switch (e.tipo) {
    case Tipo::cerrar:
        break;
    case Tipo::elegir:
        // Both tests are needed: calling an empty `std::function` throws, and the choice may carry
        // no voucher to dereference.
        if (onElegir && e.comprobante) {
            QCoro::Task<void> abrir = onElegir(*e.comprobante);
            co_await std::move(abrir);
        }
        break;
    case Tipo::nuevo:
        if (onNuevo) {
            QCoro::Task<void> nuevo = onNuevo();
            co_await std::move(nuevo);
        }
        break;
    case Tipo::excepcion: {
        // The boolean result is dropped, as the user has been told the outcome inside the call.
        QCoro::Task<bool> cierre = cerrarSinComprobante();
        co_await std::move(cierre);
        break;
    }
    case Tipo::comprobar: {
        QCoro::Task<void> mirar = comprobarCierreDeNuevo();
        co_await std::move(mirar);
        break;
    }
    }
}

QCoro::Task<void> ComprobantesScreen::abrirComprobanteDesdeMenuFab(QJsonObject comprobante)
{
    // The voucher itself decides the route, not the tab. The tab only sets the context in which a
    // draft is edited, and it is read at this point, after the choice.
    switch (banda::eleccionPanel(comprobante)) {
    case banda::EleccionPanel::editarBorrador: {
        QCoro::Task<void> editar =
            abrirEdicionComprobanteBorradorCabecera(comprobante, banda::contextoPorPestana(m_model->estadoKpi));
        co_await std::move(editar);
        break;
    }
    case banda::EleccionPanel::consultarConfirmado: {
        QCoro::Task<void> consultar = abrirComprobanteConfirmadoSoloLectura(comprobante);
        co_await std::move(consultar);
        break;
    }
    case banda::EleccionPanel::documentos: {
        const comprobantes_textos::AperturaDocumentos a = comprobantes_textos::aperturaDocumentos(
            *m_model, ComprobantesListadoItem::deComprobante(comprobante), comprobantes_textos::descargaDelModelo(*m_model));
        QList<FinanzasDocumentoItem> items;
        for (const comprobantes_textos::DocumentoFila &d : a.documentos) {
            FinanzasDocumentoItem item;
            item.id = d.id;
            item.titulo = d.titulo;
            // An empty subtitle becomes an absent one, so the hub can tell "none" from a text.
            item.subtitulo = d.subtitulo.isEmpty() ? std::nullopt : std::optional<QString>(d.subtitulo);
            item.nombreArchivo = d.nombreArchivo;
            item.dialogGuardarTitulo = d.dialogGuardarTitulo;
            // Only the loader is copied; no document is fetched while the list is built.
            item.cargarBytes = d.cargarBytes;
            items << item;
        }
        QCoro::Task<void> hub = showFinanzasDocumentosHub(this, std::move(items), a.titulo, a.subtitulo);
        co_await std::move(hub);
        break;
    }
    }
}

QCoro::Task<void> ComprobantesScreen::abrirComprobanteDirectoDesdeRendido(bool puedeExcepcion)
{
    // Weighs the drafts inside the Rendido selection together with those linked to it, and answers
    // with a warning, a single draft or a list to choose from.
    const banda::AperturaRendido a = banda::aperturaEnRendido(m_model->borradoresEnSeleccionRendido(), puedeExcepcion,
                                                              m_model->borradoresCompraVinculadosSeleccion());
    switch (a.tipo) {
    case banda::AperturaRendido::Tipo::aviso:
        MirethFeedback::warning(a.texto);
        break;
    case banda::AperturaRendido::Tipo::abrir: {
        QCoro::Task<void> abrir = abrirEdicionComprobanteBorradorCabecera(a.borrador, banda::ContextoRegistro::rendido);
        co_await std::move(abrir);
        break;
    }
    case banda::AperturaRendido::Tipo::panel: {
        const QPointer<ComprobantesScreen> self(this);
        // Goes straight to editing, without the sorting by `eleccionPanel`, and keeps the Rendido
        // context whatever tab is current when the choice arrives.
        const auto elegir = [self](QJsonObject c) -> QCoro::Task<void> {
            if (self)
                co_await self->abrirEdicionComprobanteBorradorCabecera(std::move(c), banda::ContextoRegistro::rendido);
        };
        const auto nada = []() -> QCoro::Task<void> { co_return; };
        // Whether the exception is offered comes from the computed answer `a`, not directly from
        // the parameter.
        QCoro::Task<void> panel = mostrarMenuBorradorComprobantes(a.filas, false, a.mostrarExcepcion, elegir, nada,
                                                                  banda::kSubtituloElegirConfirmar, banda::kTituloBorradores);
        co_await std::move(panel);
        break;
    }
    }
}

QCoro::Task<void> ComprobantesScreen::abrirEdicionComprobanteBorradorCabecera(QJsonObject comprobante,
                                                                            banda::ContextoRegistro contexto)
{
    const banda::AperturaBorrador a = banda::aperturaBorrador(comprobante);
    // A second request while a draft is opening is dropped without a message. This comes before
    // the error checks, so a repeated click does not raise them either.
    if (a.tipo == banda::AperturaBorrador::Tipo::nada || m_abriendoBorrador)
        co_return;
    if (a.tipo == banda::AperturaBorrador::Tipo::sinIdentificador) {
        MirethFeedback::error(banda::kSinIdentificador);
        co_return;
    }
    // The sheet needs the draft's expenses to start with; when the model finds none, it is not
    // opened and an error is shown.
    QList<GastoPendiente> gastos = m_model->gastosInicialesDesdeComprobante(comprobante);
    if (gastos.isEmpty()) {
        MirethFeedback::error(banda::kErrorSinGastosBorrador);
        co_return;
    }
    ComprobanteSheetPeticion peticion;
    peticion.seleccionGastos = m_model->seleccionGastos;
    peticion.seleccionComprobantes = m_model->seleccionComprobantes;
    peticion.estadoKpi = m_model->estadoKpi;
    peticion.comprobante = comprobante;
    peticion.gastosIniciales = std::move(gastos);
    peticion.contexto = contexto;
    peticion.comprobanteBorradorId = a.idComprobante;
    OperationOptions opciones;
    // Sets the flag tested at the top, which is what holds back a second opening while this one
    // runs.
    opciones.busy = [this](bool abriendo) { m_abriendoBorrador = abriendo; };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    // Not a coroutine itself: it passes a copy of the request to `mostrarHoja` and returns that
    // task, which therefore does not depend on the lambda's captures.
    const std::function<QCoro::Task<void>()> abrir = [this, p = std::move(peticion)] { return mostrarHoja(p); };
    QCoro::Task<OperationOutcome<void>> corrida = runOperation<void>(AliveGuard(this), std::move(opciones), abrir);
    co_await std::move(corrida);
}

// Shared by the closing and by the later check, so both report an end in the same way. An end
// marked `ninguno` shows nothing.
void ComprobantesScreen::mostrarFin(const CierreExcepcionFin &fin)
{
    switch (fin.aviso) {
    case CierreExcepcionFin::Aviso::ninguno:
        break;
    case CierreExcepcionFin::Aviso::exito:
        MirethFeedback::success(fin.texto);
        break;
    case CierreExcepcionFin::Aviso::advertencia:
        MirethFeedback::warning(fin.texto);
        break;
    case CierreExcepcionFin::Aviso::error:
        MirethFeedback::error(fin.texto);
        break;
    }
}

QCoro::Task<bool> ComprobantesScreen::cerrarSinComprobante()
{
    if (m_cerrandoExcepcion || !m_cierre->aplicarHabilitado())
        co_return false;
    // The ids are fixed before the reason is asked. With three expenses selected and two eligible,
    // two ids are sent, even if the selection changes while the sheet is open.
    const QList<qint64> ids = m_model->idsGastoCerrarSinComprobanteElegibles();
    if (ids.isEmpty()) {
        MirethFeedback::warning(ComprobantesCierreExcepcionControl::kSinElegibles);
        co_return false;
    }
    OperationOptions opciones;
    // Because the reason sheet opens inside the operation, the flag covers the time spent typing
    // as well as the request, and another attempt meanwhile returns false.
    opciones.busy = [this](bool on) { m_cerrandoExcepcion = on; };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    const QPointer<ComprobantesScreen> self(this);
    const std::function<QCoro::Task<bool>()> cerrar = [self, ids]() -> QCoro::Task<bool> {
        std::optional<QString> motivo;
        {
            QCoro::Task<std::optional<QString>> hoja = ExcepcionSheet::show(self, ExcepcionSheetContexto::comprobantes);
            motivo = co_await std::move(hoja);
        }
        // A missing reason means no closing and no message. A reason that is present but empty
        // passes this test and reaches `aplicar`.
        if (!self || !motivo)
            co_return false;
        QCoro::Task<CierreExcepcionFin> aplicando = self->m_cierre->aplicar(ids, *motivo);
        const CierreExcepcionFin fin = co_await std::move(aplicando);
        // The screen can also vanish during the request; its result is then not shown and false is
        // returned, whatever the service did.
        if (!self)
            co_return false;
        self->mostrarFin(fin);
        co_return fin.exito();
    };
    QCoro::Task<OperationOutcome<bool>> corrida = runOperation<bool>(AliveGuard(this), std::move(opciones), cerrar);
    const OperationOutcome<bool> out = co_await std::move(corrida);
    // `done()` goes first because `value` is dereferenced only for a finished operation. A
    // finished one can still give false, as when the reason was not given or `fin` is no success.
    co_return out.done() && *out.value;
}

QCoro::Task<void> ComprobantesScreen::comprobarCierreDeNuevo()
{
    // Shares its flag with `cerrarSinComprobante`, so a closing and a check exclude each other.
    // The control's condition differs, though: here it is `comprobarHabilitado`, not
    // `aplicarHabilitado`.
    if (m_cerrandoExcepcion || !m_cierre->comprobarHabilitado())
        co_return;
    OperationOptions opciones;
    opciones.busy = [this](bool on) { m_cerrandoExcepcion = on; };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    const QPointer<ComprobantesScreen> self(this);
    const std::function<QCoro::Task<void>()> mirar = [self]() -> QCoro::Task<void> {
        QCoro::Task<CierreExcepcionFin> mirando = self->m_cierre->comprobarDeNuevo();
        const CierreExcepcionFin fin = co_await std::move(mirando);
        // The result is shown only if the screen outlived the check.
        if (self)
            self->mostrarFin(fin);
    };
    QCoro::Task<OperationOutcome<void>> corrida = runOperation<void>(AliveGuard(this), std::move(opciones), mirar);
    co_await std::move(corrida);
}
