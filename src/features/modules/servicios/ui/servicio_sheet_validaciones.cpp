/*
 * Turns validation records in JSON into readable observations grouped by stage, and lets the sheet
 * show them and act on them. For each record servicioObservacionesPorEtapa builds the message,
 * skips the record if there is none, and then files it under its stage. The dialog lists the
 * messages and can offer two actions for the transportista stage: omitting marks the stage
 * complete on the service, reads it again and refreshes the form, while correcting moves to
 * another tab. These sheet methods are coroutines that may outlast the sheet, hence the AliveGuard
 * taken before they wait.
 */
#include "features/modules/servicios/ui/servicio_sheet_validaciones.h"

#include "core/api/json_readers.h"
#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_codigos.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "theme/korvan_theme.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Stands in for a missing value in messages, and is compared against later to recognise that the
// service had none.
const QString kValidacionDash = QStringLiteral("—");

// Shared by the stage and message functions so that both treat the same records as route checks.
// `fuente` is expected in lower case, as fuenteDe returns it; `tipo` is matched exactly.
bool esControlDeRuta(const QString &tipo, const QString &fuente)
{
    return tipo == QLatin1String("transportista_vs_remitente") && fuente == QLatin1String("pdf_transportista");
}

QString fuenteDe(const QJsonObject &r)
{
    return json::text(r.value(QStringLiteral("fuente"))).toLower();
}

} // namespace

// Accepts only the four stage names as spelled here and gives an empty list for anything else.
// Aliases such as "ticket_peso" are resolved earlier, by servicioEtapaDeValidacion.
QStringList ServicioObservacionesPorEtapa::value(const QString &etapa) const
{
    if (etapa == QLatin1String("remitente"))
        return remitente;
    if (etapa == QLatin1String("transportista"))
        return transportista;
    if (etapa == QLatin1String("ticket"))
        return ticket;
    if (etapa == QLatin1String("servicio"))
        return servicio;
    return {};
}

// A recognised explicit stage wins, with "etapa" read before "stage". An absent or unknown one is
// worked out from the type and source, so a record always ends up in one of four stages, with
// "servicio" as the last resort.
QString servicioEtapaDeValidacion(const QJsonObject &r)
{
    std::optional<QString> etapa = json::optText(r.value(QStringLiteral("etapa")));
    if (!etapa)
        etapa = json::optText(r.value(QStringLiteral("stage")));
    const QString e = etapa.value_or(QString()).trimmed().toLower();
    if (e == QLatin1String("remitente") || e == QLatin1String("transportista") || e == QLatin1String("ticket")
        || e == QLatin1String("servicio"))
        return e;
    if (e == QLatin1String("ticket_peso"))
        return QStringLiteral("ticket");
    const QString tipo = json::text(r.value(QStringLiteral("tipo")));
    const QString fuente = fuenteDe(r);
    // Must come before the searches below: "transportista_vs_remitente" contains "remitente" and
    // would otherwise be filed under that stage.
    if (esControlDeRuta(tipo, fuente))
        return QStringLiteral("transportista");
    // Ticket is tested before remitente, so a record that mentions both goes to the ticket stage.
    if (tipo.contains(QLatin1String("ticket")) || fuente.contains(QLatin1String("ticket")))
        return QStringLiteral("ticket");
    if (tipo.contains(QLatin1String("remitente")) || fuente.contains(QLatin1String("remitente")))
        return QStringLiteral("remitente");
    return QStringLiteral("servicio");
}

// Route checks get wording built from their field and ignore `detalle`. Other records use
// `detalle` when it has text, and otherwise a generic sentence. None means there is neither a
// detail nor a type to describe.
std::optional<QString> servicioMensajeLegibleValidacion(const QJsonObject &r)
{
    const QString tipo = json::text(r.value(QStringLiteral("tipo")));
    const QString fuente = fuenteDe(r);
    const QString campo = json::text(r.value(QStringLiteral("campo")));
    const QString esperado = json::optText(r.value(QStringLiteral("esperado"))).value_or(kValidacionDash);
    const QString encontrado = json::optText(r.value(QStringLiteral("encontrado"))).value_or(kValidacionDash);
    const QString detalle = json::text(r.value(QStringLiteral("detalle"))).trimmed();

    if (esControlDeRuta(tipo, fuente)) {
        const QString e = esperado.trimmed();
        // True for a blank value and for the dash put in above when "esperado" is missing. The
        // origin and destination messages then say that the service lacks the value, instead of
        // reporting a mismatch against a dash.
        const bool servicioSinValor = e.isEmpty() || e == kValidacionDash;
        if (campo == QLatin1String("numero_guia_remision"))
            return QStringLiteral("El número de guía remitente que figura en el PDF de transportista («") + encontrado
                   + QStringLiteral("») no coincide con el registrado en el servicio («") + esperado
                   + QStringLiteral("»). Comprueba que el documento corresponda a este expediente.");
        if (campo == QLatin1String("origen")) {
            if (servicioSinValor)
                return QStringLiteral("El PDF indica un punto de partida («") + encontrado
                       + QStringLiteral("») pero el servicio no tiene origen registrado. Complétalo en Operación o Remitente.");
            return QStringLiteral("El punto de partida en la guía de transportista no coincide con el origen del servicio.\n"
                                  "• En el servicio: ")
                   + esperado + QStringLiteral("\n• En el PDF: ") + encontrado;
        }
        if (campo == QLatin1String("destino")) {
            if (servicioSinValor)
                return QStringLiteral("El PDF indica un punto de llegada («") + encontrado
                       + QStringLiteral("») pero el servicio no tiene destino registrado. Complétalo en Operación o Remitente.");
            return QStringLiteral("El punto de llegada en la guía de transportista no coincide con el destino del servicio.\n"
                                  "• En el servicio: ")
                   + esperado + QStringLiteral("\n• En el PDF: ") + encontrado;
        }
        return QStringLiteral("Se detectó una diferencia en ") + campo + QStringLiteral(". Valor en el servicio: ")
               + esperado + QStringLiteral(". Valor en el PDF: ") + encontrado + QStringLiteral(".");
    }
    if (!detalle.isEmpty())
        return detalle;
    if (tipo.isEmpty())
        return std::nullopt;
    // With tipo "peso", campo "neto", expected "10" and found "12" this reads "Observación (peso)
    // — neto. En el servicio: 10. Detectado: 12."
    QString out = QStringLiteral("Observación (") + tipo + QStringLiteral(")");
    if (!campo.isEmpty())
        out += QStringLiteral(" — ") + campo;
    out += QStringLiteral(". En el servicio: ") + esperado + QStringLiteral(". Detectado: ") + encontrado
           + QStringLiteral(".");
    return out;
}

// Within a stage the messages keep the order of the records. `servicio` may be null and is
// consulted only when `validaciones` is empty.
ServicioObservacionesPorEtapa servicioObservacionesPorEtapa(const QList<QJsonObject> &validaciones,
                                                            const Servicio *servicio)
{
    ServicioObservacionesPorEtapa out;
    QList<QJsonObject> fuente = validaciones;
    // The list passed in takes precedence; the copy stored in the service's documents is a
    // fallback and the two are never merged.
    if (fuente.isEmpty()) {
        if (!servicio || !servicio->docsJson)
            return out;
        const QJsonValue lista = servicio->docsJson->value(QStringLiteral("validaciones"));
        if (!lista.isArray())
            return out;
        // Array entries that are not objects are skipped, as the functions below need named
        // fields.
        for (const QJsonValue &v : lista.toArray())
            if (v.isObject())
                fuente.append(v.toObject());
    }
    for (const QJsonObject &r : fuente) {
        const std::optional<QString> mensaje = servicioMensajeLegibleValidacion(r);
        if (!mensaje || mensaje->isEmpty())
            continue;
        // The result is one of four names, so the final else receives exactly the "servicio"
        // records.
        const QString etapa = servicioEtapaDeValidacion(r);
        if (etapa == QLatin1String("remitente"))
            out.remitente.append(*mensaje);
        else if (etapa == QLatin1String("transportista"))
            out.transportista.append(*mensaje);
        else if (etapa == QLatin1String("ticket"))
            out.ticket.append(*mensaje);
        else
            out.servicio.append(*mensaje);
    }
    return out;
}

// The sheet's side.

ServicioObservacionesPorEtapa ServicioSheet::observacionesValidacionesPorEtapa(const Servicio *servicio) const
{
    return servicioObservacionesPorEtapa(m_validaciones, servicio);
}

// The texts are taken by value because a coroutine keeps its parameters in its own frame;
// references could dangle once it suspends and the caller's strings are gone.
QCoro::Task<void> ServicioSheet::showObservacionesDetalleDialog(QStringList observaciones, QString titulo,
                                                                bool accionesTransportista)
{
    if (observaciones.isEmpty())
        co_return;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("servicioObservacionesScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("servicioObservacionesColumna"));
    // The glass panel shows through the list.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                         " QWidget#servicioObservacionesColumna { background: transparent; }"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const KorvanThemeData t = KorvanTheme::of(this);
    for (const QString &texto : observaciones) {
        auto *label = new QLabel(texto, column);
        label->setObjectName(QStringLiteral("servicioObservacionTexto"));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        t.text.bodyMedium.withHeight(1.45).withColor(t.scheme.onSurface).applyTo(label);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    scroll->setWidget(column);
    scroll->viewport()->setAutoFillBackground(false);
    column->adjustSize();
    // Measured after all labels are in place. Content 150 high asks for 150; content 900 high asks
    // for 320 and the rest is reached by scrolling.
    scroll->setMinimumHeight(std::min(column->sizeHint().height(), 320));

    // The order of this list matters: the checks after the dialog take 1 as "Omitir" and 2 as
    // "Corregir". New buttons belong at the end, or those numbers must change too.
    QList<GlassPanelDialogButton> buttons{{QStringLiteral("Cerrar"), QStringLiteral("servicioObservacionesCerrar"), false}};
    // Both actions need a saved service, so without an id the dialog offers only "Cerrar".
    const bool acciones = accionesTransportista && m_form->idServicio().has_value();
    if (acciones) {
        buttons.append({QStringLiteral("Omitir"), QStringLiteral("servicioObservacionesOmitir"), false});
        buttons.append({QStringLiteral("Corregir"), QStringLiteral("servicioObservacionesCorregir"), true});
    }
    const AliveGuard alive(this);
    QCoro::Task<int> asking =
        glassPanelDialog(this, QStringLiteral("servicioObservacionesDialog"), titulo, scroll, buttons);
    const int pressed = co_await std::move(asking);
    // The sheet may have been destroyed while the dialog was open, so `alive` is tested before any
    // member is used.
    if (!alive || !acciones)
        co_return;
    if (pressed == 1) {
        QCoro::Task<void> omitting = omitirObservacionTransportista();
        co_await std::move(omitting);
    } else if (pressed == 2) {
        navegarCorregirObservacionTransportista();
    }
}

void ServicioSheet::navegarCorregirObservacionTransportista()
{
    // After the current frame, so the dialog is gone before the tab moves.
    QPointer<ServicioSheet> self(this);
    // The tab index is worked out inside the callback, from the sheet's state at that moment and
    // not when the button was pressed.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->goToTab(self->tabIndexCorregirRutaObservacion());
    });
}

QCoro::Task<void> ServicioSheet::omitirObservacionTransportista()
{
    // Does nothing without a saved service or while the form is saving, so the patch does not
    // overlap with that save.
    if (!m_form->idServicio() || m_form->guardando())
        co_return;
    const qint64 id = *m_form->idServicio();
    const AliveGuard alive(this);
    // Clears the message of an earlier attempt; a new failure sets it again through the callback
    // below.
    m_error.reset();
    const OperationOptions options = opcionesFlujo([this](const QString &text) { m_error = text; });
    // The id is captured by value, so the operation keeps working on the same service even if the
    // form changes meanwhile.
    std::function<QCoro::Task<void>()> work = [this, id] { return completarTransportistaYReleer(id); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// The order matters: patch first, then read, so that the form takes its values from the service as
// it stands after the change. An exception from either call leaves the form fields below
// untouched.
QCoro::Task<void> ServicioSheet::completarTransportistaYReleer(qint64 id)
{
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    ServicioTransportistaPatch patch;
    // The only field set here; the stage's other data is not filled in by this action.
    patch.estadoTransportista = ServicioEtapaEstado::completo;
    QCoro::Task<void> patching = servicios->patchTransportista(id, patch);
    co_await std::move(patching);
    if (!alive)
        co_return;
    QCoro::Task<bool> reading = releerConValidaciones(id);
    const bool leido = co_await std::move(reading);
    if (!leido)
        co_return;
    // Relies on a successful read having left a value in m_servicio. The copy keeps the values
    // below consistent with each other.
    const Servicio s = *m_servicio;
    m_form->tomarEstado(ServicioEtapa::transportista, s.estadoTransportista);
    m_modoTransportista = ServicioSheetCodigo::normModoForUi(s.modoTransportista);
    const QString numero = s.numeroGuiaTransportista ? s.numeroGuiaTransportista->trimmed() : QString();
    // A blank number does not wipe what is in the text field, whereas the date below is set even
    // when the service has none.
    if (!numero.isEmpty())
        m_form->numeroGuiaTransportista().setText(numero);
    m_form->setFechaGuiaTransportista(s.fechaGuiaTransportista);
    m_transportistaFlujo = m_modoTransportista;
    // Comes last so that the sheet is rebuilt from the updated state, mode and date.
    rebuild();
}
