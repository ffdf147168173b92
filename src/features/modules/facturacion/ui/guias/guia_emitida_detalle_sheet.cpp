/*
 * Shows one issued guide in a sheet and redraws it as its data changes. The drawing goes through
 * reconstruir, which empties one column and fills it again from guia(): the detail when there is
 * one, otherwise the row given at opening. The detail comes from a read started after the first
 * show, and from the controller's rows when it signals a change. The flags m_cargando,
 * m_guardandoXml and m_corrigiendo are set before a redraw and read by it. The function at the end
 * opens the sheet and, when a correction is asked for, closes it before starting that flow on the
 * widget that opened it.
 */
#include "features/modules/facturacion/ui/guias/guia_emitida_detalle_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/base/models/facturacion_list_rows.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/guias/domain/guia_detalle_secciones.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/ui/guias/guia_emitida_comprobante_panel.h"
#include "features/modules/facturacion/ui/guias/guia_emitida_correccion_flow.h"
#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_sheet_buttons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTagGuiaDetalle = QStringLiteral("[GuiaEmitidaDetalle]");

// Drops one leading "Exception: " (11 characters, the space included), so "Exception: Sin red"
// shows as "Sin red". The match is case-sensitive and only at the start; other texts pass
// unchanged.
QString guiaDetalleSinException(QString text)
{
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    return text;
}

// A plain function, so that reconstruir can pass its address to guiaDetalleVista as the date
// formatter.
QString guiaDetalleFecha(const QString &raw)
{
    return formatAppDateFromIsoString(raw);
}

// Returns the widget, not its layout; callers add rows through layout(). The margins are zero, so
// the gaps inside come from the spacing alone.
QWidget *guiaDetalleColumna(QWidget *parent, int spacing)
{
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return w;
}

// A titled section, named after its title so its owner and tests find it.
QWidget *guiaDetalleSeccion(QWidget *context, QWidget *child, const QString &icon, const QString &title)
{
    QWidget *s = FinanzasSheetTheme::groupedSection(context, child, icon, title);
    s->setObjectName(QStringLiteral("guiaSeccion:") + title);
    return s;
}

} // namespace

// The base class is initialised before the members, so the title reads guia before m_listado takes
// it by move.
GuiaEmitidaDetalleSheet::GuiaEmitidaDetalleSheet(QJsonObject guia, GuiasController &controller, QWidget *parent)
    : FacturacionEmisionSheetShell(guiaDetalleTitulo(guia), parent)
    , m_listado(std::move(guia))
    , m_controller(controller)
{
    setObjectName(QStringLiteral("guiaEmitidaDetalleSheet"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(24, 8, 24, 24);
    col->setSpacing(0);
    auto *dinamico = guiaDetalleColumna(body, 20);
    m_dinamico = static_cast<QVBoxLayout *>(dinamico->layout());

    // This panel and the correction section below are built once and kept for the sheet's life;
    // reconstruir only takes them out of the column and puts them back.
    m_archivos = new GuiaEmitidaComprobantePanel(
        m_listado, m_controller, [this](const std::optional<QByteArray> &bytes) {
            startDetached(ampliarPdf(bytes), kTagGuiaDetalle);
        },
        body);
    m_seccionArchivos = guiaDetalleSeccion(body, m_archivos, QStringLiteral("folder_open_outlined"),
                                           QStringLiteral("Comprobante"));

    auto *correccion = guiaDetalleColumna(body, 12);
    auto *aviso = new QLabel(QStringLiteral("Esta guía puede corregirse y reenviarse a SUNAT."), correccion);
    aviso->setWordWrap(true);
    correccion->layout()->addWidget(aviso);
    m_corregir = new QPushButton(QStringLiteral("Corregir y reenviar"), correccion);
    m_corregir->setObjectName(QStringLiteral("guiaCorregirReenviar"));
    setKorvanStyleVariant(m_corregir, KorvanStyleVariant::filledButton);
    m_corregir->setMinimumHeight(44);
    // Kept as a child of the button with no member pointing at it; reconstruir finds it again with
    // findChild.
    auto *anillo = new CircularProgressIndicator(18, 2.0, m_corregir);
    anillo->hide();
    connect(m_corregir, &QPushButton::clicked, this, &GuiaEmitidaDetalleSheet::corregirYReenviar);
    correccion->layout()->addWidget(m_corregir);
    m_seccionCorreccion = guiaDetalleSeccion(body, correccion, QStringLiteral("edit_outlined"),
                                             QStringLiteral("Corrección SUNAT"));
    // Both are children of body but in no layout yet. Left visible, they would appear unplaced
    // over its top left corner until a redraw adds them.
    m_seccionArchivos->hide();
    m_seccionCorreccion->hide();

    col->addWidget(dinamico);
    col->addStretch(1);
    setBody(body);

    connect(&m_controller, &GuiasController::changed, this, &GuiaEmitidaDetalleSheet::syncEstadoDesdeController);
    // First drawing, from the given row alone, since m_detalle is still empty.
    reconstruir();
}

// A widget gets a show event again after being hidden, so m_iniciado limits the automatic read to
// the first one. Later reads come from the retry, which calls cargarDetalle directly.
void GuiaEmitidaDetalleSheet::showEvent(QShowEvent *event)
{
    FacturacionEmisionSheetShell::showEvent(event);
    if (m_iniciado)
        return;
    m_iniciado = true;
    // After the first frame: the given row is on screen before any request.
    QTimer::singleShot(0, this, [this] { startDetached(cargarDetalle(), kTagGuiaDetalle); });
}

// Reads the guide by its id: success replaces m_detalle, failure sets m_error and leaves an
// earlier detail in place. A guide without an id is not read and stays as the given row.
QCoro::Task<void> GuiaEmitidaDetalleSheet::cargarDetalle()
{
    const std::optional<qint64> id = guiaEmitidaId(guia());
    if (!id)
        co_return;
    // The sheet may be closed and destroyed while the read is awaited, so the guard has to be
    // checked before a member is touched again.
    const AliveGuard alive(this);
    // Cleared here because the success branch does not do it; otherwise a retry that works would
    // leave the old message set.
    m_error.reset();
    OperationOptions opciones;
    // Lowered without a redraw: the one below shows the answer with it.
    opciones.busy = [this](bool on) {
        m_cargando = on;
        if (on)
            reconstruir();
    };
    opciones.words = [](const std::exception_ptr &e) { return guiaDetalleSinException(textoFalloFacturacion(e)); };
    const std::function<QCoro::Task<QJsonObject>()> leer = [this, id = *id] { return m_controller.obtenerGuia(id); };
    OperationOutcome<QJsonObject> leido = co_await runOperation<QJsonObject>(alive, opciones, leer);
    if (!alive)
        co_return;
    // An outcome that is neither done nor failed changes neither the detail nor the error; the
    // sheet is just redrawn without its busy state.
    if (leido.done())
        m_detalle = std::move(*leido.value);
    else if (leido.failed())
        m_error = leido.error;
    reconstruir();
}

// Finds this guide among the controller's rows by id and merges its SUNAT state over what is
// shown. A guide without an id, or no longer in the list, keeps what it has.
void GuiaEmitidaDetalleSheet::syncEstadoDesdeController()
{
    const std::optional<qint64> id = guiaEmitidaId(m_listado);
    if (!id)
        return;
    const QJsonObject *vivo = nullptr;
    for (const QJsonObject &row : m_controller.guias()) {
        if (guiaEmitidaId(row) == id) {
            vivo = &row;
            break;
        }
    }
    if (!vivo)
        return;
    const QJsonObject base = m_detalle ? *m_detalle : m_listado;
    // The changed signal says nothing about which guide moved. Without this test, a change
    // elsewhere in the list would tear down and rebuild the whole column.
    if (!guiaSunatCambio(base, *vivo))
        return;
    // From here guia() returns the merged object, even if the detail read has not answered yet; a
    // later successful read replaces it.
    m_detalle = guiaFusionada(base, *vivo);
    reconstruir();
}

// Takes the bytes by value: the coroutine keeps its own copy in its frame, while a reference could
// dangle after the first suspension.
QCoro::Task<void> GuiaEmitidaDetalleSheet::ampliarPdf(std::optional<QByteArray> bytes)
{
    const QJsonObject g = guia();
    const std::optional<qint64> id = guiaEmitidaId(g);
    if (!id)
        co_return;
    const QString nombre = guiaArchivoNombre(g, *id);
    GuiasController &controller = m_controller;
    const qint64 guiaId = *id;
    // Captures the controller and the id but not the sheet, so running it needs only the
    // controller to be alive.
    FacturacionArchivoLoader loader = [&controller, guiaId] { return controller.descargarPdf(guiaId); };
    co_await abrirPreviewPdfComprobanteSunat(this, nombre, loader, nombre, bytes);
}

QCoro::Task<void> GuiaEmitidaDetalleSheet::descargarXml()
{
    const QJsonObject g = guia();
    const std::optional<qint64> id = guiaEmitidaId(g);
    if (!id)
        co_return;
    const AliveGuard alive(this);
    const QString nombre = guiaArchivoNombre(g, *id);
    // Raised and drawn before the download so that the files panel, which gets this flag through
    // setXml, can show it running.
    m_guardandoXml = true;
    reconstruir();
    GuiasController &controller = m_controller;
    const qint64 guiaId = *id;
    FacturacionArchivoLoader loader = [&controller, guiaId] { return controller.descargarXml(guiaId); };
    // The failure is held back so that the flag is lowered on both outcomes, then rethrown to
    // whoever runs the task. It lives in the coroutine frame, so it can still be rethrown when the
    // sheet is gone.
    std::exception_ptr fallo;
    try {
        co_await descargarComprobanteSunatEnDisco(this, QStringLiteral("xml"), nombre, loader);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (alive) {
        m_guardandoXml = false;
        reconstruir();
    }
    if (fallo)
        std::rethrow_exception(fallo);
}

// m_corrigiendo is not lowered again in this class, so the request goes out at most once per
// sheet.
void GuiaEmitidaDetalleSheet::corregirYReenviar()
{
    if (m_corrigiendo)
        return;
    m_corrigiendo = true;
    // Redrawn before the signal, because its receiver closes the sheet.
    reconstruir();
    emit correccionSolicitada(guia());
}

// Rebuilds the column from top to bottom: state chip, rejection notice, then either the error
// panel alone or the files, the detail sections and the correction. Apart from the two kept
// sections, its widgets are made anew, so pointers to them must not be held across a call.
void GuiaEmitidaDetalleSheet::reconstruir()
{
    const QJsonObject g = guia();
    setLoading(m_cargando);
    titleView()->setText(guiaDetalleTitulo(g));
    // takeAt passes the item to the caller, and deleting it does not delete its widget. Spacing
    // items have no widget. The others go with deleteLater because a redraw can start inside a
    // click on one of them, such as the error panel's retry, and that widget must outlive its own
    // handler.
    while (QLayoutItem *item = m_dinamico->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Only hidden, since members still point at them and they are added again below.
            if (w == m_seccionArchivos || w == m_seccionCorreccion)
                w->hide();
            else
                w->deleteLater();
        }
        delete item;
    }
    QWidget *host = m_dinamico->parentWidget();

    // The state chip, made anew when the state changes.
    const QString estado = estadoSunatRegistroEfectivo(g);
    auto *chipFila = new QWidget(host);
    auto *chipLayout = new QHBoxLayout(chipFila);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->addStretch(1);
    auto *chip = new FacturacionSunatEstadoActual(estado, false, false, true, chipFila);
    // Guide 57 in state S gives "guiaEstadoChip:57-S"; a guide without an id counts as 0.
    chip->setObjectName(QStringLiteral("guiaEstadoChip:") + QString::number(guiaEmitidaId(g).value_or(0))
                        + QLatin1Char('-') + estado);
    chipLayout->addWidget(chip);
    m_dinamico->addWidget(chipFila);

    // The notice appears only when there is a rejection text. When the carrier's guide turns out
    // not to be needed, a fixed blue explanation replaces SUNAT's text; otherwise that text shows
    // in the error colour.
    if (const std::optional<QString> rechazo = guiaSunatDetalleRechazo(g)) {
        GuiaEstadoAvisoBanner *banner =
            guiaSunatRechazoGrtNoNecesaria(g)
                ? new GuiaEstadoAvisoBanner(
                      QStringLiteral("No hace falta guía transportista"),
                      QStringLiteral("La guía remitente ya sustenta el traslado con vehículo y conductor. Confirmá el "
                                     "expediente con la GRR. Los datos quedan cargados abajo por si necesitás revisar o "
                                     "corregir algo."),
                      QStringLiteral("verified_outlined"), QColor::fromRgba(0xFF0EA5E9), false, host)
                : GuiaEstadoAvisoBanner::rechazoSunat(*rechazo, host);
        banner->setObjectName(QStringLiteral("guiaAvisoRechazo"));
        m_dinamico->addWidget(banner);
    }

    // Shown only when no detail is held and no read is running, so a failed reread does not remove
    // a detail already on screen. The early return leaves the files and correction sections
    // hidden, as the loop above left them.
    if (m_error && !m_detalle && !m_cargando) {
        FacturacionListadoEstadoPanel::Campos campos;
        campos.tipo = FacturacionListadoEstadoTipo::errorGenerico;
        campos.mensaje = m_error;
        campos.onReintentar = [this] { startDetached(cargarDetalle(), kTagGuiaDetalle); };
        auto *panel = new FacturacionListadoEstadoPanel(campos, host);
        panel->setObjectName(QStringLiteral("guiaDetalleError"));
        panel->setMinimumHeight(320);
        m_dinamico->addWidget(panel);
        return;
    }

    const GuiaDetalleVista vista = guiaDetalleVista(g, &guiaDetalleFecha);
    if (vista.comprobante) {
        m_archivos->setGuia(g);
        const bool conXml = guiaEmitidaTieneArchivo(g, QStringLiteral("xml"));
        // The action is passed only when the guide has an XML file; otherwise the panel gets an
        // empty function.
        m_archivos->setXml(conXml ? std::function<void()>([this] { startDetached(descargarXml(), kTagGuiaDetalle); })
                                  : std::function<void()>(),
                           m_guardandoXml);
        m_dinamico->addWidget(m_seccionArchivos);
        // The clearing loop hid the section explicitly, so adding it to the layout is not enough
        // to make it visible.
        m_seccionArchivos->show();
        // Comes on top of the column's own spacing of 20, so the gap below the files is 24.
        m_dinamico->addSpacing(4);
    }
    for (const GuiaDetalleSeccion &s : vista.secciones) {
        auto *lineas = guiaDetalleColumna(host, 10);
        for (const GuiaDetalleFila &f : s.filas) {
            if (f.divisorAntes) {
                auto *divisor = new QFrame(lineas);
                divisor->setFixedHeight(1);
                QColor c = KorvanTheme::of(this).scheme.outlineVariant;
                c.setAlphaF(0.5);
                // The name must include the alpha: half opacity gives "#80" followed by the
                // colour, while the default form would drop it and draw a solid line.
                divisor->setStyleSheet(QStringLiteral("background: %1;").arg(c.name(QColor::HexArgb)));
                lineas->layout()->addWidget(divisor);
            }
            QWidget *row = FinanzasSheetTheme::detalleConsultaFila(lineas, f.label, f.valor, f.enfasis, f.multilinea);
            row->setObjectName(QStringLiteral("guiaFila:") + f.label);
            row->setProperty("valor", f.valor);
            lineas->layout()->addWidget(row);
        }
        m_dinamico->addWidget(guiaDetalleSeccion(host, lineas, s.icono, s.titulo));
    }
    if (vista.correccion) {
        showBusyRingOverIcon(m_corregir, m_corregir->findChild<CircularProgressIndicator *>(), m_corrigiendo,
                             MaterialIcons::icon(QStringLiteral("edit_outlined"), QColor(Qt::white)), 18,
                             QColor(Qt::white));
        // Disabled together with the ring, so the button cannot be clicked while the correction is
        // being handed over.
        m_corregir->setEnabled(!m_corrigiendo);
        m_dinamico->addWidget(m_seccionCorreccion);
        m_seccionCorreccion->show();
    }
}

// Returns the opened sheet, which may be null, and puts its content in sheetOut when asked. An
// empty corregir is replaced by the normal correction flow.
ModuleSheet<bool> *showGuiaEmitidaDetalleSheet(QWidget *context, const FacturacionSheetScopeBag &bag,
                                               const QJsonObject &guia, std::function<void()> cerrado,
                                               GuiaEmitidaDetalleSheet **sheetOut, GuiaCorreccionApertura corregir)
{
    if (!corregir)
        corregir = [](QWidget *c, const FacturacionSheetScopeBag &b, const QJsonObject &g) {
            startGuiaEmitidaCorreccionFlow(c, b, g);
        };
    FacturacionEmisionSheetShell::Heights heights;
    heights.initial = 0.85;
    GuiaEmitidaDetalleSheet *made = nullptr;
    // The opener may be destroyed while the sheet is open, so it is held weakly and tested before
    // use.
    const QPointer<QWidget> opener(context);
    // Captures the locals by reference, so it may only be called while this function is running.
    auto make = [&](ModuleSheet<bool> &sheet) {
        auto *content = new GuiaEmitidaDetalleSheet(guia, bag.guiasController);
        // The sheet closes first; the correction opens over the screen that opened it.
        QObject::connect(content, &GuiaEmitidaDetalleSheet::correccionSolicitada, &sheet,
                         [&sheet, opener, bag, corregir](const QJsonObject &g) {
                             sheet.closeWith(false);
                             if (!corregir || !opener)
                                 return;
                             // Deferred to the next turn of the event loop, so the close call
                             // returns before the correction opens. With the opener as context,
                             // the timer is dropped if that widget is destroyed first.
                             QTimer::singleShot(0, opener.data(), [opener, bag, corregir, g] {
                                 if (opener)
                                     corregir(opener.data(), bag, g);
                             });
                         });
        made = content;
        return content;
    };
    ModuleSheet<bool> *sheet = openFacturacionEmisionSheet<bool>(
        context, make, [cerrado = std::move(cerrado)](std::optional<bool>) {
            if (cerrado)
                cerrado();
        },
        heights);
    if (sheet)
        closeFacturacionSheetWithScope(sheet, bag);
    if (sheetOut)
        *sheetOut = made;
    return sheet;
}
