/*
 * Shows one quote read-only, starting from its list row and replacing that with the detail read
 * from the repository. All display goes through reconstruir, which derives a document from
 * m_detalle and lays the body out again; loading, theme changes and signals from the conversions
 * object change the state and then call it. The first show starts cargar, which leaves either a
 * new m_detalle or an m_error beside the old data. Conversion goes through its own sheet and comes
 * back as a reload or as detalleReleido. showCotizacionDetalleSheet wires the widget into a sheet
 * and waits for it to close.
 */
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_detalle_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/cotizaciones/controllers/cotizacion_conversiones.h"
#include "features/modules/facturacion/cotizaciones/domain/cotizacion_detalle_reglas.h"
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_comprobante_panel.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_convertir_sheet.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_estado_visuals.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/sheet_flow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString cotdKTagDetalle = QStringLiteral("[CotizacionDetalleSheet]");

// Cuts only the first "Exception: ", 11 characters, wherever it stands: "Exception: Sin red"
// becomes "Sin red". A text without it is returned as it came.
QString cotdSinPrimeraExcepcion(QString texto)
{
    const qsizetype at = texto.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        texto.remove(at, 11);
    return texto;
}

// The label has no parent yet; the layout it is added to gives it one. Its text can be selected
// with the mouse, so values can be copied out of the read-only sheet.
QLabel *cotdEtiquetaCon(const QString &texto, const KorvanTextStyle &estilo, bool envolver)
{
    auto *l = new QLabel(texto);
    estilo.applyTo(l);
    l->setWordWrap(envolver);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The rows of a section, each as the label and its value.
QWidget *cotdCuerpoDeFilas(QWidget *context, const QList<CotizacionDetalleFila> &filas)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const CotizacionDetalleFila &f : filas) {
        QLabel *label = cotdEtiquetaCon(f.etiqueta, KorvanTheme::cardMetaStyle(context), false);
        KorvanTextStyle estiloValor = KorvanTheme::cardTitleStyle(context);
        if (f.enfasis)
            estiloValor = estiloValor.withWeight(800);
        else
            estiloValor = estiloValor.withWeight(500);
        QLabel *valor = cotdEtiquetaCon(f.valor, estiloValor, f.apilado);
        valor->setObjectName(QStringLiteral("valor_") + f.etiqueta);
        auto *row = new QWidget;
        row->setProperty("etiqueta", f.etiqueta);
        row->setProperty("valor", f.valor);
        // A stacked row puts the value under its label over the full width, and its value was made
        // to wrap. The other kind keeps both on one line, with the stretch pushing the value to
        // the right edge.
        if (f.apilado) {
            auto *l = new QVBoxLayout(row);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(2);
            l->addWidget(label);
            l->addWidget(valor);
        } else {
            auto *l = new QHBoxLayout(row);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(label);
            l->addStretch(1);
            valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->addWidget(valor);
        }
        column->addWidget(row);
    }
    return box;
}

} // namespace

// m_detalle starts as a map made from the list row, so doc() has something to show before the
// first read answers. conversiones may be null, and then no conversion signals are connected.
CotizacionDetalleSheet::CotizacionDetalleSheet(CotizacionesFacturacionRepository &repository, CotizacionConversiones *conversiones,
                                               qint64 cotizacionId, const CotizacionResumen &fila, QWidget *parent)
    : FacturacionEmisionSheetShell(fila.codigoDisplay(), parent)
    , m_repository(repository)
    , m_conversiones(conversiones)
    , m_id(cotizacionId)
    , m_detalle(cotizacionMapDesdeResumen(fila))
{
    setObjectName(QStringLiteral("cotizacionDetalleSheet"));
    auto *soloLectura = new QLabel(QStringLiteral("Solo lectura — la cotización ya no admite edición."));
    soloLectura->setObjectName(QStringLiteral("cotizacionSoloLectura"));
    soloLectura->setWordWrap(true);
    followKorvanTheme(soloLectura, [soloLectura] {
        KorvanTheme::cardMetaStyle(soloLectura)
            .withColor(KorvanTheme::of(soloLectura).scheme.onSurfaceVariant)
            .applyTo(soloLectura);
    });
    addHeaderExtra(soloLectura);
    m_estadoChip = new QWidget;
    auto *chipLayout = new QHBoxLayout(m_estadoChip);
    chipLayout->setContentsMargins(8, 0, 0, 0);
    setTitleTrailing(m_estadoChip);

    m_cuerpo = new QWidget;
    m_cuerpoLayout = new QVBoxLayout(m_cuerpo);
    m_cuerpoLayout->setContentsMargins(16, 8, 16, 16);
    m_cuerpoLayout->setSpacing(16);
    setBody(m_cuerpo);

    // The PDF tile loads once for the quote and is kept across rebuilds.
    const QPointer<CotizacionDetalleSheet> self(this);
    // The panel is made without a parent; reconstruir puts it into a section. Its callback holds
    // the sheet weakly, so a call that comes after the sheet has gone does nothing.
    m_pdfPanel = new CotizacionComprobantePanel(m_id, m_repository, [self](const QByteArray &bytes) {
        if (self)
            startDetached(self->ampliarPdf(bytes), cotdKTagDetalle);
    });

    auto *bar = new QWidget;
    auto *barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 16, 16);
    m_cerrar = new QPushButton(QStringLiteral("&Cerrar"));
    m_cerrar->setObjectName(QStringLiteral("cotizacionDetalleCerrar"));
    applySheetFooterPlainOutlinedTextButtonStyle(m_cerrar);
    // The check repeats what the disabled button already says: no close is asked for while a read
    // is running.
    connect(m_cerrar, &QPushButton::clicked, this, [this] {
        if (!m_cargando)
            emit cerrarSolicitado();
    });
    barLayout->addWidget(m_cerrar);
    setBottomBar(bar);
    if (m_conversiones) {
        // After a conversion that did not answer a success, the detail read again decides.
        connect(m_conversiones, &CotizacionConversiones::detalleReleido, this,
                [this](qint64 id, const QJsonObject &detalle) {
                    // The conversions object is not tied to one quote, so details of other ids are
                    // dropped. Our own replaces the data and clears an earlier load error, which
                    // no longer describes what is shown.
                    if (id != m_id)
                        return;
                    m_detalle = detalle;
                    m_error.reset();
                    reconstruir();
                });
        // What the object offers, has pending or has under way may have changed, and the two
        // conversion buttons depend on it, so they are made again.
        connect(m_conversiones, &CotizacionConversiones::changed, this, [this] { reconstruir(); });
    }
    // reconstruir uses the chip's layout, the body layout, the PDF panel and the close button
    // without null checks. All four must exist before this point, so new set-up belongs above it.
    followKorvanTheme(this, [this] { reconstruir(); });
    reconstruir();
}

void CotizacionDetalleSheet::showEvent(QShowEvent *event)
{
    FacturacionEmisionSheetShell::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag keeps the automatic load to
    // the first one. Later loads come from the retry button or after a conversion.
    if (m_cargaPedida)
        return;
    m_cargaPedida = true;
    // The detail is read after the first frame.
    QTimer::singleShot(0, this, [this] { startDetached(cargar(), cotdKTagDetalle); });
}

// Derived anew from m_detalle on each call, so there is no second copy to keep in step. Code that
// reads several fields should take the result once, as reconstruir does.
CotizacionDocumento CotizacionDetalleSheet::doc() const
{
    return cotizacionDetalleDoc(m_detalle, m_id);
}

// Starting clears the old error and draws the loading state. The answer then sets either m_error
// or m_detalle, and one last reconstruir shows it. The data already shown stays in place when the
// read fails.
QCoro::Task<void> CotizacionDetalleSheet::cargar()
{
    const AliveGuard alive(this);
    m_error.reset();
    // Taken out of the members so that the read itself does not go through the sheet, which may be
    // destroyed while the coroutine is suspended.
    CotizacionesFacturacionRepository &repository = m_repository;
    const qint64 id = m_id;
    OperationOptions opciones;
    // Lowered without a redraw: the one below shows the answer with it.
    opciones.busy = [this](bool on) {
        m_cargando = on;
        if (on)
            reconstruir();
    };
    // Turns the exception into the text to show: an AppException gives its own message, other
    // standard exceptions their what(), read as UTF-8.
    opciones.words = [](const std::exception_ptr &e) -> QString {
        try {
            std::rethrow_exception(e);
        } catch (const AppException &a) {
            return a.message();
        } catch (const std::exception &s) {
            return QString::fromUtf8(s.what());
        }
    };
    const std::function<QCoro::Task<QJsonObject>()> leer = [&repository, id] {
        return repository.cotizacionObtenerDetalle(id);
    };
    const OperationOutcome<QJsonObject> respuesta = co_await runOperation<QJsonObject>(alive, opciones, leer);
    // Leaves before any member is touched, since a stopped operation has no answer to show.
    if (respuesta.stopped())
        co_return;
    // A read that completed can still be refused: cotizacionDetalleRechazo gets the answer and the
    // id asked for, and a text from it counts as a failure just like a failed read. No text means
    // the answer is accepted.
    const std::optional<QString> fallo =
        respuesta.done() ? cotizacionDetalleRechazo(*respuesta.value, id) : std::optional<QString>(respuesta.error);
    // On failure m_detalle is left alone. If the list row was there, reconstruir puts the error as
    // a line above it; the full error panel is kept for when there is no data.
    if (fallo)
        m_error = cotdSinPrimeraExcepcion(*fallo);
    else
        m_detalle = *respuesta.value;
    reconstruir();
}

// Looks by the title stored as a property when the section was added, and returns the first match.
// The pointer is good only until the next reconstruir, which replaces the sections.
QWidget *CotizacionDetalleSheet::seccion(const QString &titulo) const
{
    for (const QPointer<QWidget> &w : m_secciones)
        if (w && w->property("seccionTitulo").toString() == titulo)
            return w;
    return nullptr;
}

QStringList CotizacionDetalleSheet::secciones() const
{
    QStringList out;
    for (const QPointer<QWidget> &w : m_secciones)
        if (w)
            out << w->property("seccionTitulo").toString();
    return out;
}

// Can run at any moment after construction and as often as needed. It first takes the old content
// down, then picks one of three results: the error panel, an empty body, or the sections with an
// optional error line. Pointers from the accessors to buttons, sections and error views must not
// be kept across a call.
void CotizacionDetalleSheet::reconstruir()
{
    const CotizacionDocumento d = doc();
    titleView()->setText(d.codigoDisplay());
    // The state chip follows the latest detail.
    if (QLayoutItem *old = m_estadoChip->layout()->takeAt(0)) {
        if (old->widget())
            old->widget()->deleteLater();
        delete old;
    }
    m_estadoChip->layout()->addWidget(new CotizacionEstadoChip(d.estado));
    setLoading(m_cargando);
    m_cerrar->setEnabled(!m_cargando);

    // The body is laid out anew; the PDF tile is moved over, never made again.
    m_pdfPanel->setParent(nullptr);
    if (m_errorPanel)
        m_errorPanel->deleteLater();
    m_errorPanel = nullptr;
    m_errorLinea = nullptr;
    m_convertir = nullptr;
    m_secciones.clear();
    // Widgets are hidden at once but deleted later, because this may run from a click on one of
    // them: "Comprobar de nuevo", for example, raises m_releyendo and so rebuilds the body that
    // holds it. Deleting it directly would pull it away during its own signal.
    while (QLayoutItem *item = m_cuerpoLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    // Both a missing detail and an empty JSON object count as no data.
    const bool sinDatos = !m_detalle || m_detalle->isEmpty();
    if (m_error && sinDatos && !m_cargando) {
        FacturacionListadoEstadoPanel::Campos c;
        c.tipo = FacturacionListadoEstadoTipo::errorGenerico;
        c.mensaje = m_error;
        c.onReintentar = [this] { startDetached(cargar(), cotdKTagDetalle); };
        c.moduloId = QStringLiteral("fact_facturar");
        m_errorPanel = new FacturacionListadoEstadoPanel(std::move(c));
        m_cuerpoLayout->addWidget(m_errorPanel);
        return;
    }
    // Reached without data while a read is running, or with no error to report: the body stays
    // empty.
    if (sinDatos)
        return;

    if (m_error && !m_cargando) {
        m_errorLinea = new QLabel(*m_error);
        m_errorLinea->setObjectName(QStringLiteral("cotizacionDetalleError"));
        m_errorLinea->setWordWrap(true);
        KorvanTheme::cardMetaStyle(this).withColor(KorvanTheme::of(this).scheme.error).applyTo(m_errorLinea);
        m_cuerpoLayout->addWidget(m_errorLinea);
    }
    // The title is stored on the section because seccion() and secciones() search by it, and the
    // order of these calls is the order both on screen and in secciones().
    const auto agregar = [this](QWidget *child, const QString &icon, const QString &titulo) {
        QWidget *s = FinanzasSheetTheme::groupedSection(this, child, icon, titulo);
        s->setProperty("seccionTitulo", titulo);
        m_secciones.append(s);
        m_cuerpoLayout->addWidget(s);
    };
    agregar(m_pdfPanel, QStringLiteral("folder_open_outlined"), QStringLiteral("Cotización PDF"));
    // Taking the parent away hid the panel, and a widget hidden that way does not come back by
    // being put into a layout.
    m_pdfPanel->show();
    agregar(cotdCuerpoDeFilas(this, cotizacionFilasCliente(d)), QStringLiteral("business_outlined"),
            QStringLiteral("Cliente"));
    agregar(cotdCuerpoDeFilas(this, cotizacionFilasVigencia(d)), QStringLiteral("event_outlined"),
            QStringLiteral("Vigencia"));
    // Lines, contact and additional information appear only when they have content; PDF, client,
    // validity and totals have a section in any case.
    if (!d.detalles.isEmpty()) {
        auto *lineas = new QWidget;
        auto *l = new QVBoxLayout(lineas);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        for (const QString &t : cotizacionLineasDetalle(d))
            l->addWidget(cotdEtiquetaCon(t, KorvanTheme::cardTitleStyle(this), true));
        agregar(lineas, QStringLiteral("list_outlined"), QStringLiteral("Detalle"));
    }
    agregar(cotdCuerpoDeFilas(this, cotizacionFilasTotales(d)), QStringLiteral("payments_outlined"),
            QStringLiteral("Totales"));
    if (d.contacto && d.contacto->tieneDatos())
        agregar(cotdCuerpoDeFilas(this, cotizacionFilasContacto(d)), QStringLiteral("contact_phone_outlined"),
                QStringLiteral("Contacto"));
    if (const QList<CotizacionDetalleFila> adicional = cotizacionFilasAdicional(d); !adicional.isEmpty())
        agregar(cotdCuerpoDeFilas(this, adicional), QStringLiteral("notes_outlined"), QStringLiteral("Información adicional"));
    m_comprobar = nullptr;
    // The detail decides whether the button exists, conversionAbierta whether it can be pressed.
    // It is therefore visible but disabled during a load.
    if (d.puedeConvertirse) {
        m_convertir = new QPushButton(MaterialIcons::icon(QStringLiteral("swap_horiz"), KorvanTheme::of(this).scheme.primary),
                                      QStringLiteral("Con&vertir a comprobante"));
        m_convertir->setObjectName(QStringLiteral("cotizacionDetalleConvertir"));
        applyEmpresaSectionSecondaryActionStyle(m_convertir);
        m_convertir->setEnabled(conversionAbierta());
        connect(m_convertir, &QPushButton::clicked, this, &CotizacionDetalleSheet::convertir);
        m_cuerpoLayout->addWidget(m_convertir);
        // Offered when a read of the detail is still owed for this quote and no conversion of it
        // is running. It is disabled while this sheet is already reading.
        if (m_conversiones && m_conversiones->lecturaPendiente(m_id) && !m_conversiones->enCurso(m_id)) {
            m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"));
            m_comprobar->setObjectName(QStringLiteral("cotizacionDetalleComprobar"));
            applyEmpresaSectionSecondaryActionStyle(m_comprobar);
            m_comprobar->setEnabled(!m_cargando && !m_releyendo);
            connect(m_comprobar, &QPushButton::clicked, this,
                    [this] { startDetached(comprobarConversion(), cotdKTagDetalle); });
            m_cuerpoLayout->addWidget(m_comprobar);
        }
    }
    m_cuerpoLayout->addStretch(1);
}

// Needs three things: no load running, a detail that allows conversion, and a conversions object,
// if there is one, that offers this quote.
bool CotizacionDetalleSheet::conversionAbierta() const
{
    return !m_cargando && doc().puedeConvertirse && (!m_conversiones || m_conversiones->puedeOfrecer(m_id));
}

// Asks again although the button is disabled in that case, since the method is public and can be
// called without the button.
void CotizacionDetalleSheet::convertir()
{
    if (conversionAbierta())
        startDetached(convertirTask(), cotdKTagDetalle);
}

QCoro::Task<void> CotizacionDetalleSheet::comprobarConversion()
{
    // m_releyendo is raised through busy below, so a second call while the first read is running
    // ends here.
    if (!m_conversiones || m_releyendo)
        co_return;
    const AliveGuard alive(this);
    CotizacionConversiones *conversiones = m_conversiones;
    const qint64 id = m_id;
    OperationOptions options;
    // Both changes redraw: raising it disables the button, lowering it enables the button again
    // even when the read failed and no new detail arrived.
    options.busy = [this](bool on) {
        m_releyendo = on;
        reconstruir();
    };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    // The detail read comes back through detalleReleido.
    std::function<QCoro::Task<QJsonObject>()> work = [conversiones, id] { return conversiones->releerDetalle(id); };
    co_await runOperation<QJsonObject>(alive, options, work);
}

QCoro::Task<void> CotizacionDetalleSheet::convertirTask()
{
    // conversionAbierta accepts a null object, so it is tested here before it is dereferenced.
    if (!m_conversiones)
        co_return;
    const QPointer<CotizacionDetalleSheet> self(this);
    // Named, not temporaries of the co_await: gcc 12 destroys such temporaries twice.
    const QString codigo = doc().codigoDisplay();
    // Runs after the conversion, possibly long after its sheet closed, so the detail sheet is held
    // weakly and reloaded only if it still exists.
    std::function<QCoro::Task<void>()> recargar = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->cargar();
    };
    co_await showCotizacionConvertirSheet(this, codigo, m_id, *m_conversiones, std::move(recargar));
}

// The bytes the tile already has are passed along with a loader that can download the PDF again by
// id. The loader captures the repository and the id, not the sheet, and bytes is a copy because
// the coroutine suspends.
QCoro::Task<void> CotizacionDetalleSheet::ampliarPdf(QByteArray bytes)
{
    CotizacionesFacturacionRepository *repository = &m_repository;
    const qint64 id = m_id;
    const QString nombre = doc().codigoDisplay();
    FacturacionArchivoLoader loader = [repository, id] { return repository->downloadCotizacionPdf(id); };
    co_await abrirPreviewPdfComprobanteSunat(this, nombre, loader, nombre, bytes);
}

// bag and fila are taken by value so that they live in the coroutine frame until the sheet closes;
// make captures them by reference and relies on that.
QCoro::Task<void> showCotizacionDetalleSheet(QWidget *context, FacturacionSheetScopeBag bag, qint64 cotizacionId,
                                             CotizacionResumen fila)
{
    CotizacionConversiones *conversiones =
        bag.providers ? &bag.providers->get<CotizacionConversiones>() : nullptr;
    FacturacionEmisionSheetShell::Heights heights;
    // Opens at full height from the start.
    heights.initial = heights.maximum;
    auto make = [&](ModuleSheet<bool> &sheet) {
        auto *content = new CotizacionDetalleSheet(bag.cotizacionesRepository, conversiones, cotizacionId, fila);
        // The value true has no meaning of its own: the result of openSheet is not read, and
        // closing is all that counts.
        QObject::connect(content, &CotizacionDetalleSheet::cerrarSolicitado, &sheet, [s = &sheet] { s->closeWith(true); });
        closeFacturacionSheetWithScope(&sheet, bag);
        return content;
    };
    co_await openSheet<bool, &FacturacionEmisionSheetShell::busyChanged>(
        context, FacturacionEmisionSheetShell::flowOptions(heights), make);
}
