/*
 * Fills the shared register list with the executing units: its fixed texts, the builder of a row
 * and the sheet a row or the new button opens. Records travel from the controller's store through
 * rowOf into the list, and a sheet that ends with true leads back to a reload and a toast. The
 * first show schedules the "lista" registration with the help assistant, and the destructor takes
 * it back.
 */
#include "features/modules/ejecutoras/ui/ejecutoras_screen.h"

#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"

#include <QPointer>
#include <QTimer>

namespace {

RegisterListScreenTexts ejecutorasTexts()
{
    // The texts fill the struct by position, so their order must follow its fields.
    return {QStringLiteral("maes_ejecutoras"),
            QStringLiteral("Ejecutoras"),
            QStringLiteral("tune_outlined"),
            QStringLiteral("Buscar ejecutora…"),
            QStringLiteral("Buscar por nombre, área o responsable…"),
            QStringLiteral("Error al cargar ejecutoras"),
            QStringLiteral("No hay ejecutoras registradas"),
            QStringLiteral("Nueva ejecutora")};
}

} // namespace

EjecutorasScreen::EjecutorasScreen(EjecutorasController &controller, EjecutoraSheetPickers pickers,
                                   ShellVariantNotifier *shellVariant, QWidget *parent)
    : RegisterListScreen(controller,
                         std::make_unique<RegisterStoreListSource<Ejecutora>>(controller.store(), controller,
                                                                              &EjecutorasScreen::rowOf),
                         shellVariant, ejecutorasTexts(), parent)
    , m_ejecutoras(controller)
    , m_pickers(std::move(pickers))
{
}

EjecutorasScreen::~EjecutorasScreen()
{
    if (m_reported)
        KorvanExpertContext::instance().clearSubpantalla(m_subpantalla);
}

RegisterListRow EjecutorasScreen::rowOf(const Ejecutora &e)
{
    RegisterListRow row{e.displayName(), {}};
    const QString area = e.areaProductiva.trimmed();
    const QString unidad = e.unidad.trimmed();
    // "Norte" and "U1" give "Norte · U1"; with one of them blank the other stands alone, and with
    // both blank the row has no such line.
    if (!area.isEmpty() && !unidad.isEmpty())
        row.lines << area + QStringLiteral(" · ") + unidad;
    else if (!area.isEmpty() || !unidad.isEmpty())
        row.lines << (area.isEmpty() ? unidad : area);
    row.lines << QStringLiteral("Resp: ") + e.displayResponsable();
    return row;
}

void EjecutorasScreen::showEvent(QShowEvent *event)
{
    // Hiding and showing the screen again does not register it twice.
    if (!m_reported) {
        m_reported = true;
        // After the first frame, before the first forced check.
        QPointer<EjecutorasScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_subpantalla = KorvanExpertContext::instance().updateSubpantalla(QStringLiteral("lista"));
        });
    }
    RegisterListScreen::showEvent(event);
}

void EjecutorasScreen::openSheet(std::optional<int> recordIndex)
{
    std::optional<Ejecutora> ejecutora;
    // An index outside the current items opens the sheet empty, as for a new unit.
    if (recordIndex && *recordIndex >= 0 && *recordIndex < m_ejecutoras.items().size())
        ejecutora = m_ejecutoras.items().at(*recordIndex);
    const bool fromRow = ejecutora.has_value();
    // The sheet may report after this screen is gone, so the callback holds a guarded pointer and
    // does nothing once it is null.
    QPointer<EjecutorasScreen> self(this);
    showEjecutoraSheet(this, m_ejecutoras, m_pickers, std::move(ejecutora), [self, fromRow](bool saved) {
        if (!saved || !self)
            return;
        self->reloadThenToast(Toast::success,
                              fromRow ? QStringLiteral("Ejecutora actualizada") : QStringLiteral("Ejecutora guardada"));
    });
}
