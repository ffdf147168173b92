#include "features/modules/servicios/ui/servicio_sheet.h"

#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/servicios/ui/servicio_sheet_grt_datos.h"
#include "features/modules/servicios/ui/servicio_sheet_persist.h"

#include <utility>

// ---- The saving mark of the carrier's-guide flows ----

ServicioSheet::MarcaGuardando::MarcaGuardando(ServicioSheet *sheet)
    : m_sheet(sheet)
{
    m_sheet->setGuardando(true);
}

ServicioSheet::MarcaGuardando::MarcaGuardando(MarcaGuardando &&other) noexcept
    : m_sheet(std::exchange(other.m_sheet, nullptr))
{
}

ServicioSheet::MarcaGuardando &ServicioSheet::MarcaGuardando::operator=(MarcaGuardando &&other) noexcept
{
    if (this != &other) {
        soltar();
        m_sheet = std::exchange(other.m_sheet, nullptr);
    }
    return *this;
}

ServicioSheet::MarcaGuardando::~MarcaGuardando()
{
    soltar();
}

void ServicioSheet::MarcaGuardando::soltar()
{
    if (QPointer<ServicioSheet> sheet = std::exchange(m_sheet, nullptr))
        sheet->setGuardando(false);
}

// ---- The service the carrier's guide needs ----

GuiaDatosPlanos ServicioSheet::datosGrtDesdeServicioActual() const
{
    return servicio_grt_datos::datosGrtDesdeServicioActual(*m_form, m_servicio, m_remitenteExtraido);
}

QCoro::Task<std::optional<ServicioSheet::MarcaGuardando>> ServicioSheet::asegurarServicioParaTransportistaSunat()
{
    // A second choice or press while a flow holds the mark sends nothing.
    if (m_form->guardando())
        co_return std::nullopt;
    if (m_form->idServicio())
        co_return std::optional<MarcaGuardando>(std::in_place, this);
    if (!m_form->idFlete()) {
        MirethFeedback::error(QStringLiteral("Selecciona Flete antes de continuar con Transportista."));
        co_return std::nullopt;
    }
    if (!m_form->idCliente()) {
        MirethFeedback::error(QStringLiteral("Selecciona Cliente antes de continuar con Transportista."));
        co_return std::nullopt;
    }
    const AliveGuard alive(this);
    // Up before the creation's first wait, so no second service can be created meanwhile.
    std::optional<MarcaGuardando> marca(std::in_place, this);
    std::optional<QString> fallo;
    try {
        QCoro::Task<qint64> creating = ensureServiceExists();
        co_await std::move(creating);
    } catch (const CancelledException &) {
        co_return std::nullopt;
    } catch (...) {
        fallo = servicioFriendlyErrorText(servicioErrorMessage(std::current_exception()));
    }
    if (!alive)
        co_return std::nullopt;
    if (fallo) {
        if (isVisible())
            MirethFeedback::error(*fallo);
        co_return std::nullopt;
    }
    if (!m_form->idServicio())
        co_return std::nullopt;
    co_return std::move(marca);
}
