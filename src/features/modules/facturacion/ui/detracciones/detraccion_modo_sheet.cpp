/*
 * Lets the user choose who bears one detraction and saves the choice through a function given by
 * the caller. The constructor shows either the panel of modes or the reason the mode is locked. A
 * choice in the panel goes to guardar, which drops an unchanged mode, asks for confirmation where
 * the rules want it, and then awaits the save. Its signals drive the surrounding sheet: a saved
 * mode closes it with that value, an unchanged one rejects it, and a save in progress keeps it
 * from being dismissed.
 */
#include "features/modules/facturacion/ui/detracciones/detraccion_modo_sheet.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/async/alive_guard.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/facturacion/detracciones/domain/detraccion_operaciones_reglas.h"
#include "features/modules/finanzas/ui/detraccion_resolucion_panel.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/sheet_flow.h"

#include <QLabel>
#include <QVBoxLayout>

#include <exception>

namespace {

// The style comes as a function of the widget, not as a value, so it can be worked out again from
// whatever theme is in force.
QLabel *textoModo(QWidget *parent, const QString &text, std::function<KorvanTextStyle(const QWidget *)> style)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, style = std::move(style)] { style(label).applyTo(label); });
    return label;
}

// Picks the first text that is not blank: a voucher " F001-23 " gives "F001-23", a blank voucher
// with service "S-9" gives "S-9", and two blanks give "Servicio".
QString referencia(const DetraccionSpotItem &item)
{
    const QString comprobante = item.nroComprobante.value_or(QString()).trimmed();
    if (!comprobante.isEmpty())
        return comprobante;
    const QString servicio = item.codigoServicio.value_or(QString()).trimmed();
    return servicio.isEmpty() ? QStringLiteral("Servicio") : servicio;
}

} // namespace

DetraccionModoSheet::DetraccionModoSheet(DetraccionSpotItem item, DetraccionModoGuardar guardar, QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_guardar(std::move(guardar))
{
    setObjectName(QStringLiteral("detraccionModoSheet"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    QLabel *titulo = textoModo(this,
                           m_item.pendienteDesignacion ? QStringLiteral("¿Quién asume la detracción?")
                                                       : QStringLiteral("Corregir quién asume"),
                           [](const QWidget *w) { return KorvanTheme::moduleSheetTitleStyle(w).withWeight(700); });
    titulo->setObjectName(QStringLiteral("detraccionModoTitulo"));
    l->addWidget(titulo);
    QLabel *subtitulo =
        textoModo(this, referencia(m_item) + QStringLiteral(" · ") + formatAppCurrency(m_item.montoDetraccion, QStringLiteral("PEN")),
              [](const QWidget *w) {
                  const KorvanThemeData t = KorvanTheme::of(w);
                  return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant);
              });
    subtitulo->setObjectName(QStringLiteral("detraccionModoSubtitulo"));
    l->addWidget(subtitulo);
    l->addSpacing(16);

    // A pending item gets the panel even when puedeEditarModo is false; only a mode already
    // designated can be locked. In the locked case m_panel stays null.
    if (!m_item.pendienteDesignacion && !m_item.puedeEditarModo) {
        const QString motivo = m_item.motivoBloqueoModo.value_or(QString()).trimmed();
        QLabel *bloqueo = textoModo(this,
                                motivo.isEmpty() ? QStringLiteral("No se puede cambiar el modo: ya hay constancia o un "
                                                                  "movimiento de tesorería.")
                                                 : motivo,
                                [](const QWidget *w) {
                                    const KorvanThemeData t = KorvanTheme::of(w);
                                    return t.text.bodyMedium.withColor(t.scheme.onSurface);
                                });
        bloqueo->setObjectName(QStringLiteral("detraccionModoBloqueo"));
        l->addWidget(bloqueo);
    } else {
        // While the designation is pending, the item's modo is not passed on as the current
        // choice.
        const std::optional<QString> actual =
            m_item.pendienteDesignacion ? std::nullopt : std::optional<QString>(m_item.modo);
        m_panel = new DetraccionResolucionPanel([this](QString modo) { return this->guardar(std::move(modo)); }, actual, this);
        l->addWidget(m_panel);
    }
    l->addStretch(1);
}

// The panel and the sheet learn of the save together: the panel through setResolviendo, the sheet
// through the signal that switches its dismissal off and on.
void DetraccionModoSheet::setGuardando(bool guardando)
{
    m_guardando = guardando;
    if (m_panel)
        m_panel->setResolviendo(guardando);
    emit savingChanged(guardando);
}

QCoro::Task<void> DetraccionModoSheet::guardar(QString modo)
{
    if (m_guardando)
        co_return;
    const AliveGuard alive(this);
    // Both modes are normalized first, so two spellings of one mode count as no change and send
    // nothing. A pending item skips this test, since choosing its present modo still has to be
    // saved.
    if (!m_item.pendienteDesignacion
        && detraccion_operaciones::modoNormalizado(m_item.modo) == detraccion_operaciones::modoNormalizado(modo)) {
        emit cerrarSinCambio();
        co_return;
    }
    const bool confirmado = co_await confirmarCambio(modo);
    if (!alive || !confirmado)
        co_return;
    setGuardando(true);
    // The exception is held until after the try block, so the alive check and the end of the
    // saving state run the same way for success and failure.
    std::exception_ptr fallo;
    try {
        co_await m_guardar(modo);
    } catch (...) {
        fallo = std::current_exception();
    }
    // The sheet can be destroyed during the save; from here on no member may be touched unless it
    // is alive.
    if (!alive)
        co_return;
    setGuardando(false);
    if (fallo) {
        // The sheet stays open with the previous choice.
        MirethFeedback::error(textoPropioDelFallo(fallo));
        co_return;
    }
    emit guardado(modo);
}

// Answers true at once when the rules ask for no confirmation; otherwise the user's answer
// decides.
QCoro::Task<bool> DetraccionModoSheet::confirmarCambio(QString modo)
{
    if (!detraccion_operaciones::pideConfirmacion(m_item.pendienteDesignacion, m_item.modo, modo))
        co_return true;
    GlassPanelPregunta pregunta;
    pregunta.objectName = QStringLiteral("detraccionModoConfirmar");
    pregunta.icon = QStringLiteral("swap_horiz");
    pregunta.iconColor = KorvanTheme::of(this).scheme.primary;
    pregunta.title = detraccion_operaciones::tituloCambioModo(modo);
    pregunta.text = detraccion_operaciones::cuerpoCambioModo(modo);
    pregunta.confirmLabel = QStringLiteral("Cambiar");
    const bool si = co_await glassPanelPreguntar(this, pregunta);
    co_return si;
}

QCoro::Task<std::optional<QString>> showDetraccionModoSheet(QWidget *context, DetraccionSpotItem item,
                                                            DetraccionModoGuardar guardar)
{
    SheetFlowOptions flow;
    flow.sheet.heightFactor = 0.62;
    flow.objectName = QStringLiteral("detraccionModoDialog");
    // The references point to this coroutine's own parameters, which live until it ends. The body
    // takes them by move, so make can serve only one opening.
    auto make = [&item, &guardar](ModuleSheet<QString> &sheet) {
        auto *body = new DetraccionModoSheet(std::move(item), std::move(guardar));
        QObject::connect(body, &DetraccionModoSheet::guardado, &sheet,
                         [s = &sheet](const QString &modo) { s->closeWith(modo); });
        // Rejecting closes the sheet without a value, so the caller gets none and can tell this
        // from a saved mode.
        QObject::connect(body, &DetraccionModoSheet::cerrarSinCambio, &sheet, [s = &sheet] { s->reject(); });
        // While saving, Escape, a drag and the barrier wait.
        QObject::connect(body, &DetraccionModoSheet::savingChanged, &sheet,
                         [s = &sheet](bool saving) { s->setDismissible(!saving); });
        return FinanzasSheetTheme::wrapFormScope(&sheet, FinanzasSheetTheme::sheetShell(&sheet, body));
    };
    const std::optional<QString> modo = co_await openSheet<QString>(context, flow, make);
    co_return modo;
}
