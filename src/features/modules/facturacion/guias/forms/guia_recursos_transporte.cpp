/*
 * Loads the registers and cargo descriptions for a guide form's transport step. Reaching step 2
 * posts a callback that requests both, and two marks owned by the form hold each to a single
 * request. The loads run as detached coroutines with their own copies of the callbacks, and report
 * back only if the form still exists and is open.
 */
#include "features/modules/facturacion/guias/forms/guia_recursos_transporte.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"

namespace {

const QString kGuiaRecursosTag = QStringLiteral("guia.recursos");

// The callbacks are taken by value so that they live in the coroutine's frame across the wait,
// whatever happens to the object that started it.
QCoro::Task<void> refrescarCatalogosGuia(const QObject *form, std::function<QCoro::Task<void>()> refrescar,
                                         std::function<bool()> abierto, std::function<void()> listo)
{
    const AliveGuard alive(form);
    try {
        QCoro::Task<void> refrescando = refrescar();
        co_await std::move(refrescando);
    } catch (...) {
        // Without the registers the form keeps what it has.
        co_return;
    }
    // `alive` comes first, so that `abierto` is not called once the form is gone.
    if (alive && abierto() && listo)
        listo();
}

QCoro::Task<void> pedirDescripcionesGuia(const QObject *form, std::function<QCoro::Task<QStringList>()> pedir,
                                         std::function<bool()> abierto, std::function<void(QStringList)> listo)
{
    const AliveGuard alive(form);
    QStringList lista;
    try {
        QCoro::Task<QStringList> leyendo = pedir();
        lista = co_await std::move(leyendo);
    } catch (...) {
        // Unlike a failed register refresh, a failure here is still reported, as an empty list.
        lista.clear();
    }
    if (alive && abierto() && listo)
        listo(lista);
}

} // namespace

GuiaRecursosTransporte::GuiaRecursosTransporte(const QObject *form, GuiaPostFrameQueue &postFrame,
                                               bool &catalogosSolicitados, bool &descripcionesSolicitadas,
                                               Enlaces enlaces)
    : m_form(form)
    , m_postFrame(postFrame)
    , m_catalogosSolicitados(catalogosSolicitados)
    , m_descripcionesSolicitadas(descripcionesSolicitadas)
    , m_enlaces(std::move(enlaces))
{
}

void GuiaRecursosTransporte::setStep(int step)
{
    // True only on crossing: 1 to 2 or 0 to 3, but not 2 to 3. Going back and crossing again
    // schedules again, and the marks then stop a second load.
    const bool alcanza = step >= 2 && m_step < 2;
    m_step = step;
    if (alcanza)
        scheduleRecursosPasoTransporte();
}

void GuiaRecursosTransporte::scheduleRecursosPasoTransporte()
{
    m_postFrame.post([this] {
        // The form may have closed or stepped back between the post and this call.
        if (!m_enlaces.abierto() || m_step < 2)
            return;
        ensureLogisticaCatalogos();
        ensureDescripcionesCarga();
    });
}

void GuiaRecursosTransporte::ensureLogisticaCatalogos()
{
    if (m_catalogosSolicitados)
        return;
    // Set before the post, so a second call in the same frame adds no second load.
    m_catalogosSolicitados = true;
    m_postFrame.post([this] {
        if (m_enlaces.abierto() && m_enlaces.refrescarCatalogos)
            startDetached(refrescarCatalogosGuia(m_form, m_enlaces.refrescarCatalogos, m_enlaces.abierto,
                                                 m_enlaces.catalogosListos),
                          kGuiaRecursosTag);
    });
}

void GuiaRecursosTransporte::reintentarLogisticaCatalogos()
{
    // A failed load leaves its mark set, so without this reset the next call would return at once.
    m_catalogosSolicitados = false;
    ensureLogisticaCatalogos();
}

void GuiaRecursosTransporte::ensureDescripcionesCarga()
{
    if (m_descripcionesSolicitadas || !m_enlaces.descripciones)
        return;
    m_descripcionesSolicitadas = true;
    startDetached(pedirDescripcionesGuia(m_form, m_enlaces.descripciones, m_enlaces.abierto,
                                         m_enlaces.descripcionesListas),
                  kGuiaRecursosTag);
}
