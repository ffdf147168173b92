/*
 * Asks for confirmation, resends one document and reports the outcome to the holder through
 * callbacks. A press runs ejecutar, which hands the work to seguir; when a resend ends unknown,
 * seguir keeps a reader in m_comprobarDeNuevo and later presses go to comprobarDeNuevo instead,
 * which also ends in seguir. actualizar derives the look of the button from m_busy, m_pulsado and
 * that reader, so a change to one of them shows once it runs.
 */
#include "features/modules/facturacion/ui/shared/reenvio_outlined_button.h"

#include "core/api/operation.h"
#include "core/async/async.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QLabel>

QCoro::Task<std::optional<bool>> showReenvioConfirmDialog(QWidget *context, QString numeroCompleto)
{
    auto *texto = new QLabel(QStringLiteral("¿Reenviar ") + numeroCompleto + QStringLiteral(" a SUNAT?"));
    texto->setWordWrap(true);
    // The position in this list is the answer: 0 is cancel and 1 is resend, so reordering the
    // buttons would swap their meaning below.
    QList<GlassPanelDialogButton> botones;
    botones.append({QStringLiteral("Cancelar"), QStringLiteral("reenvioCancelar"), false});
    botones.append({QStringLiteral("Reenviar"), QStringLiteral("reenvioConfirmar"), true});
    const int elegido = co_await glassPanelDialog(context, QStringLiteral("reenvioConfirmDialog"),
                                                  QStringLiteral("Reenviar comprobante"), texto, botones);
    std::optional<bool> out;
    // A negative index leaves the result empty, which keeps a dismissal apart from an explicit
    // cancel.
    if (elegido >= 0)
        out = elegido == 1;
    co_return out;
}

ReenvioOutlinedButton::ReenvioOutlinedButton(ReenvioUnDocumento &service, FactDocumentType tipo, qint64 id,
                                             QString numeroCompleto, std::function<void()> onSuccess,
                                             std::function<void(const QString &, bool)> onAviso,
                                             EmpresaRepository *empresa, QWidget *parent)
    : QPushButton(QStringLiteral("Reenviar a SUNAT"), parent)
    , m_service(service)
    , m_tipo(tipo)
    , m_id(id)
    , m_numero(std::move(numeroCompleto))
    , m_onSuccess(std::move(onSuccess))
    , m_onAviso(std::move(onAviso))
    , m_empresa(empresa)
{
    setObjectName(QStringLiteral("reenvioOutlinedButton"));
    setKorvanStyleVariant(this, KorvanStyleVariant::outlinedButton);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(44);
    setIconSize(QSize(20, 20));
    setToolTip(QStringLiteral("Reenviar a SUNAT"));
    m_spinner = new CircularProgressIndicator(18, 2, this);
    m_spinner->setFixedSize(18, 18);
    m_spinner->hide();
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_busy || m_pulsado)
            return;
        if (m_comprobarDeNuevo) {
            comprobarDeNuevo();
            return;
        }
        startDetached(ejecutar(), QStringLiteral("[Facturacion] reenvío"));
    });
    // The icon and spinner colours are computed from the theme in actualizar, so a theme change
    // has to run it again.
    followKorvanTheme(this, [this] { actualizar(); });
    actualizar();
}

void ReenvioOutlinedButton::showEvent(QShowEvent *event)
{
    QPushButton::showEvent(event);
    // The mode is read at the first show, and the flag goes up before the read starts so that
    // later shows do not repeat it. Without an EmpresaRepository the fixed tooltip stays.
    if (!m_tooltipPedido && m_empresa) {
        m_tooltipPedido = true;
        startDetached(leerTooltip(), QStringLiteral("[Facturacion] modo SUNAT"));
    }
}

QCoro::Task<void> ReenvioOutlinedButton::leerTooltip()
{
    // The button may be destroyed while the read is under way, so the guard is tested before the
    // tooltip is set.
    const AliveGuard alive(this);
    const QString texto = co_await facturacionSunatActionTooltip(*m_empresa);
    if (alive)
        setToolTip(texto);
}

void ReenvioOutlinedButton::comprobarDeNuevo()
{
    if (m_busy || m_pulsado || !m_comprobarDeNuevo)
        return;
    // The work carries its own copy of the reader, because seguir reassigns the member when the
    // outcome arrives.
    const std::function<QCoro::Task<Reenvio>(const QObject *)> mirar = m_comprobarDeNuevo;
    const QObject *dueno = this;
    avisar(issueCheckingText(reenvio::palabrasReenvio()), false);
    std::function<QCoro::Task<Reenvio>()> work = [mirar, dueno] { return mirar(dueno); };
    startDetached(seguir(std::move(work)), QStringLiteral("[Facturacion] reenvío"));
}

void ReenvioOutlinedButton::avisar(const QString &texto, bool error)
{
    m_ultimoAviso = texto;
    if (m_onAviso) {
        // Called through a local copy: if the holder destroys the button from inside the callback,
        // the function being run still exists.
        const std::function<void(const QString &, bool)> onAviso = m_onAviso;
        onAviso(texto, error);
    }
}

void ReenvioOutlinedButton::setBusy(bool busy)
{
    m_busy = busy;
    actualizar();
}

void ReenvioOutlinedButton::actualizar()
{
    setEnabled(!m_busy && !m_pulsado);
    setText(m_comprobarDeNuevo ? QStringLiteral("Comprobar de nuevo") : QStringLiteral("Reenviar a SUNAT"));
    const KorvanThemeData t = KorvanTheme::of(this);
    if (m_busy) {
        setIcon(QIcon());
        m_spinner->setColor(t.scheme.primary);
        // Centres the 18-pixel spinner vertically: at a height of 44 it sits at y = (44 - 18) / 2
        // = 13.
        m_spinner->move(14, (height() - 18) / 2);
        m_spinner->show();
    } else {
        m_spinner->hide();
        setIcon(MaterialIcons::icon(QStringLiteral("send_outlined"), t.scheme.primary));
    }
}

QCoro::Task<void> ReenvioOutlinedButton::ejecutar()
{
    const AliveGuard alive(this);
    // Raised before the dialog opens, so a second press cannot open another one while the first
    // awaits its answer.
    m_pulsado = true;
    actualizar();
    const std::optional<bool> confirmado = co_await showReenvioConfirmDialog(this, m_numero);
    if (!alive)
        co_return;
    if (!confirmado || !*confirmado) {
        m_pulsado = false;
        actualizar();
        co_return;
    }
    ReenvioUnDocumento &service = m_service;
    const qint64 id = m_id;
    const FactDocumentType tipo = m_tipo;
    const QObject *dueno = this;
    std::function<void(const QString &)> comprobando = [this](const QString &texto) { avisar(texto, false); };
    std::function<QCoro::Task<Reenvio>()> work = [&service, dueno, id, tipo, comprobando] {
        return service.reenviarUnaVez(dueno, id, tipo, comprobando);
    };
    // Cleared without calling actualizar, so the button stays disabled here; from now on m_busy,
    // set through the options in seguir, holds it.
    m_pulsado = false;
    QCoro::Task<void> siguiendo = seguir(std::move(work));
    co_await std::move(siguiendo);
}

QCoro::Task<void> ReenvioOutlinedButton::seguir(std::function<QCoro::Task<Reenvio>()> work)
{
    const AliveGuard alive(this);
    OperationOptions options;
    options.busy = [this](bool b) { setBusy(b); };
    // Only a failed read of the document before the resend ends here: nothing was sent.
    options.words = &clientRefusalText;
    options.showFailure = [this](const QString &texto) { avisar(texto, true); };
    QCoro::Task<OperationOutcome<Reenvio>> corriendo = runOperation<Reenvio>(alive, options, std::move(work));
    const OperationOutcome<Reenvio> outcome = co_await std::move(corriendo);
    // An operation that did not finish leaves m_comprobarDeNuevo as it was, so a failed check can
    // be tried again and does not turn back into a resend.
    if (!alive || !outcome.done())
        co_return;
    const Reenvio &r = *outcome.value;
    // Any known ending clears the reader, which returns the button to its resend label and action.
    m_comprobarDeNuevo = r.end == IssueEnd::unknown ? r.checkAgain : nullptr;
    actualizar();
    if (r.issued()) {
        // The holder usually closes the sheet with this button in it.
        const std::function<void()> onSuccess = m_onSuccess;
        if (onSuccess)
            onSuccess();
        // No member is touched after the callback, since the button may be gone by then.
        co_return;
    }
    avisar(r.message, true);
}
