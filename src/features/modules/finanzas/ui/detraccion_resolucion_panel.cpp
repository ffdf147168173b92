/*
 * Builds one chip per entry of a fixed table and runs the caller's callback for the one tapped. A
 * tap goes through resolver, which notes the id in m_modoEnCurso while the callback runs and
 * clears it afterwards, also on failure. The caller reports its own progress through
 * setResolviendo, and refrescar derives every chip's look from both states and the initial mode.
 */
#include "features/modules/finanzas/ui/detraccion_resolucion_panel.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "widgets/module_master_choice_chip.h"

#include <QVBoxLayout>

namespace {

struct Modo
{
    const char *id;
    const char *label;
    const char *icon;
    QRgb accent;
};

// The table order is the order on screen. Ids must stay lower case, because refrescar lowers the
// current mode before comparing.
constexpr Modo kModos[] = {
    {"cliente", "Cliente", "person_outline", 0xFF3B82F6},
    {"empresa", "Empresa", "business_outlined", 0xFFF59E0B},
    {"exonerada", "Exonerada", "block_outlined", 0xFF94A3B8},
};

} // namespace

DetraccionResolucionPanel::DetraccionResolucionPanel(Resolver onResolver, std::optional<QString> modoActual,
                                                     QWidget *parent)
    : QWidget(parent), m_onResolver(std::move(onResolver)), m_modoActual(std::move(modoActual))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    for (const Modo &m : kModos) {
        const QString id = QString::fromLatin1(m.id);
        ModuleMasterChoiceChipFields f;
        f.label = QString::fromUtf8(m.label);
        f.icon = QString::fromLatin1(m.icon);
        f.iconColor = QColor::fromRgba(m.accent);
        f.onTap = [this, id] { startDetached(resolver(id), QStringLiteral("detraccion-panel")); };
        auto *chip = new ModuleMasterChoiceChip(f, this);
        chip->setObjectName(QStringLiteral("detraccionChip_") + id);
        col->addWidget(chip);
        m_chips.append({id, chip});
    }
    refrescar();
}

QString DetraccionResolucionPanel::etiqueta(const QString &modo)
{
    for (const Modo &m : kModos)
        if (modo == QLatin1String(m.id))
            return QString::fromUtf8(m.label);
    return modo;
}

ModuleMasterChoiceChip *DetraccionResolucionPanel::chip(const QString &modo) const
{
    for (const auto &[id, c] : m_chips)
        if (id == modo)
            return c;
    return nullptr;
}

void DetraccionResolucionPanel::setResolviendo(bool resolviendo)
{
    m_resolviendo = resolviendo;
    refrescar();
}

void DetraccionResolucionPanel::refrescar()
{
    const QString actual = m_modoActual.value_or(QString()).trimmed().toLower();
    for (const auto &[id, c] : m_chips) {
        // Loading needs both the tapped id and the caller's flag. With "cliente" current and
        // "empresa" tapped, "cliente" loses its highlight at once, and "empresa" shows as loading
        // and selected only while setResolviendo(true) holds.
        const bool ocupado = m_resolviendo && m_modoEnCurso == id;
        c->setLoading(ocupado);
        c->setSelected(ocupado || (!actual.isEmpty() && actual == id && !m_modoEnCurso));
        c->setEnabled(!m_resolviendo);
    }
}

QCoro::Task<void> DetraccionResolucionPanel::resolver(QString modo)
{
    const AliveGuard alive(this);
    if (m_resolviendo || !m_onResolver)
        co_return;
    m_modoEnCurso = modo;
    refrescar();
    std::exception_ptr fallo;
    try {
        QCoro::Task<void> resolviendo = m_onResolver(modo);
        co_await std::move(resolviendo);
    } catch (...) {
        // Kept rather than passed on here, so that the chips are reset first on success and
        // failure alike.
        fallo = std::current_exception();
    }
    if (alive) {
        // m_modoActual is untouched, so the highlight returns to the mode given at construction.
        m_modoEnCurso.reset();
        refrescar();
    }
    if (fallo)
        std::rethrow_exception(fallo);
}
