#include "features/modules/facturacion/ui/shared/reenvio_outlined_button.h"

#include "core/api/http.h"
#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "core/api/write_outcome.h"
#include "features/modules/facturacion/services/reenvio_service.h"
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
    QList<GlassPanelDialogButton> botones;
    botones.append({QStringLiteral("Cancelar"), QStringLiteral("reenvioCancelar"), false});
    botones.append({QStringLiteral("Reenviar"), QStringLiteral("reenvioConfirmar"), true});
    const int elegido = co_await glassPanelDialog(context, QStringLiteral("reenvioConfirmDialog"),
                                                  QStringLiteral("Reenviar comprobante"), texto, botones);
    std::optional<bool> out;
    if (elegido >= 0)
        out = elegido == 1;
    co_return out;
}

ReenvioOutlinedButton::ReenvioOutlinedButton(ReenvioService &service, FactDocumentType tipo, qint64 id,
                                             QString numeroCompleto, std::function<void()> onSuccess,
                                             std::function<void(std::exception_ptr)> onError,
                                             EmpresaRepository *empresa, QWidget *parent)
    : QPushButton(QStringLiteral("Reenviar a SUNAT"), parent)
    , m_service(service)
    , m_tipo(tipo)
    , m_id(id)
    , m_numero(std::move(numeroCompleto))
    , m_onSuccess(std::move(onSuccess))
    , m_onError(std::move(onError))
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
        if (m_busy || m_pulsado || m_esperaLectura)
            return;
        startDetached(ejecutar(), QStringLiteral("[Facturacion] reenvío"));
    });
    followKorvanTheme(this, [this] { actualizar(); });
    actualizar();
}

void ReenvioOutlinedButton::showEvent(QShowEvent *event)
{
    QPushButton::showEvent(event);
    if (!m_tooltipPedido && m_empresa) {
        m_tooltipPedido = true;
        startDetached(leerTooltip(), QStringLiteral("[Facturacion] modo SUNAT"));
    }
}

QCoro::Task<void> ReenvioOutlinedButton::leerTooltip()
{
    const AliveGuard alive(this);
    const QString texto = co_await facturacionSunatActionTooltip(*m_empresa);
    if (alive)
        setToolTip(texto);
}

void ReenvioOutlinedButton::documentoReleido()
{
    m_esperaLectura = false;
    actualizar();
}

void ReenvioOutlinedButton::setBusy(bool busy)
{
    m_busy = busy;
    actualizar();
}

void ReenvioOutlinedButton::actualizar()
{
    setEnabled(!m_busy && !m_pulsado && !m_esperaLectura);
    const KorvanThemeData t = KorvanTheme::of(this);
    if (m_busy) {
        setIcon(QIcon());
        m_spinner->setColor(t.scheme.primary);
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
    OperationOptions options;
    options.busy = [this](bool b) { setBusy(b); };
    ReenvioService &service = m_service;
    const qint64 id = m_id;
    const FactDocumentType tipo = m_tipo;
    std::function<QCoro::Task<QJsonObject>()> work = [&service, id, tipo] { return service.reenviarPorTipo(id, tipo); };
    const OperationOutcome<QJsonObject> outcome = co_await runOperation<QJsonObject>(alive, options, work);
    if (!alive)
        co_return;
    m_pulsado = false;
    if (outcome.exception && (writeOutcome(outcome.exception) == WriteOutcome::unknown))
        m_esperaLectura = true;
    actualizar();
    if (outcome.done()) {
        // The holder usually closes the sheet with this button in it.
        const std::function<void()> onSuccess = m_onSuccess;
        const std::function<void(std::exception_ptr)> onError = m_onError;
        try {
            if (onSuccess)
                onSuccess();
        } catch (...) {
            if (onError)
                onError(std::current_exception());
        }
        co_return;
    }
    if (outcome.failed() && m_onError) {
        const std::function<void(std::exception_ptr)> onError = m_onError;
        onError(outcome.exception);
    }
}
