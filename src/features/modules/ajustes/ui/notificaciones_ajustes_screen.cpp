/*
 * Builds the settings page on which the account holder turns the home cards on or off and picks
 * which kinds they include. The constructor lays out the rows once, then refresh() copies the
 * notifier's values into the switches and decides which of them react. A tap does not set a switch
 * here: it writes through NotificacionesPrefsNotifier, whose changed signal brings refresh() back
 * to show the new state. PermissionsNotifier drives the same refresh(), since the content is
 * hidden from other users. The first time the page shows, it also asks for the notification
 * permission and keeps the answer for its getters.
 */
#include "features/modules/ajustes/ui/notificaciones_ajustes_screen.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/ajustes/ui/widgets/ajustes_components.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QLabel>
#include <QVBoxLayout>

NotificacionesAjustesScreen::NotificacionesAjustesScreen(AjustesDeps deps, QWidget *parent)
    : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("notificacionesAjustesScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // All the content sits in this one child, so refresh() can hide it while the page itself stays
    // open.
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    QVBoxLayout *column = ajustesScrollPage(m_content, QStringLiteral("notificacionesScroll"));

    auto *info = new QWidget(m_content);
    info->setObjectName(QStringLiteral("notificacionesInfo"));
    info->setAttribute(Qt::WA_StyledBackground);
    auto *infoCol = new QVBoxLayout(info);
    infoCol->setContentsMargins(14, 12, 14, 12);
    infoCol->setSpacing(4);
    auto *infoTitle = new QLabel(QStringLiteral("Solo el titular recibe estos avisos"), info);
    infoTitle->setWordWrap(true);
    infoCol->addWidget(infoTitle);
    infoCol->addWidget(ajustesNota(QStringLiteral("En PC/web: tarjetas en la pantalla Inicio. Push nativo solo en Android/iPhone."), info));
    // Colours and font depend on the theme, so they are set in a callback and not once; the
    // #notificacionesInfo selector keeps the background off the labels inside.
    followKorvanTheme(info, [info, infoTitle] {
        const KorvanThemeData t = KorvanTheme::of(info);
        info->setStyleSheet(QStringLiteral("#notificacionesInfo { background: %1; border-radius: 12px; }")
                                .arg(korvan_color::cssColor(t.scheme.secondaryContainer)));
        t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSecondaryContainer).applyTo(infoTitle);
    });
    column->addWidget(info);
    column->addSpacing(20);

    column->addWidget(new AjustesSectionTitle(QStringLiteral("Al entrar a la app"), m_content));
    m_tarjetas = new AjustesSwitchRow(QStringLiteral("notifications_active_outlined"), QStringLiteral("Tarjetas en Inicio"),
                                      QStringLiteral("Avisos pendientes al abrir Inicio (máx. 5). X = leído · toque = ir al módulo."),
                                      m_content);
    m_tarjetas->setObjectName(QStringLiteral("notifTarjetas"));
    column->addWidget(new AjustesSettingsGroup({m_tarjetas}, m_content));
    column->addSpacing(20);

    column->addWidget(new AjustesSectionTitle(QStringLiteral("De qué te avisamos"), m_content));
    // Shown by refresh() only while the home cards are off, to tell why the two switches below do
    // nothing then.
    m_hint = ajustesNota(QStringLiteral("Activa las tarjetas en Inicio para elegir tipos."), m_content);
    m_hint->setContentsMargins(8, 0, 8, 8);
    column->addWidget(m_hint);
    m_actividad = new AjustesSwitchRow(QStringLiteral("person_outline"), QStringLiteral("Actividad del equipo"),
                                       QStringLiteral("Gasto/comprobante registrado o alta de secundario."), m_content);
    m_actividad->setObjectName(QStringLiteral("notifActividad"));
    m_vencimientos = new AjustesSwitchRow(QStringLiteral("event_outlined"), QStringLiteral("Vencimientos SUNAT (PDT 621)"),
                                          QStringLiteral("Aviso 7, 3 y 1 día antes (según dígito RUC)."), m_content);
    m_vencimientos->setObjectName(QStringLiteral("notifVencimientos"));
    column->addWidget(new AjustesSettingsGroup({m_actividad, m_vencimientos}, m_content));
    column->addSpacing(20);

    column->addWidget(new AjustesSectionTitle(QStringLiteral("Push del sistema"), m_content));
    auto *push = ajustesNota(QStringLiteral("No disponible en Windows/Chrome. Usa las tarjetas en Inicio o Android para push."), m_content);
    push->setContentsMargins(8, 0, 8, 0);
    column->addWidget(push);
    column->addStretch(1);

    NotificacionesPrefsNotifier *prefs = m_deps.notificacionesPrefs;
    if (prefs) {
        // Each row flips the notifier's current value, whatever the switch shows.
        m_tarjetas->setOnToggle([this] { startDetached(flipTarjetas(), QStringLiteral("[Notificaciones]")); });
        connect(prefs, &NotificacionesPrefsNotifier::changed, this, &NotificacionesAjustesScreen::refresh);
    }
    if (m_deps.permissions)
        connect(m_deps.permissions, &PermissionsNotifier::changed, this, &NotificacionesAjustesScreen::refresh);
    // Both signals report later changes only, so the first state is read here, once the rows
    // exist.
    refresh();
}

bool NotificacionesAjustesScreen::contentShown() const
{
    // isHidden() reads the content's own flag, so the answer is right even before the page is on
    // screen, when isVisible() would still be false.
    return !m_content->isHidden();
}

void NotificacionesAjustesScreen::refresh()
{
    const bool titular = m_deps.permissions && m_deps.permissions->permissions().esTitular;
    m_content->setVisible(titular);
    NotificacionesPrefsNotifier *prefs = m_deps.notificacionesPrefs;
    if (!prefs)
        return;
    m_tarjetas->setValue(prefs->showOnLogin());
    m_actividad->setValue(prefs->actividadEnabled());
    m_vencimientos->setValue(prefs->vencimientosEnabled());
    m_hint->setVisible(!prefs->showOnLogin());
    // The two kinds can change only while the cards are on. Their handlers are set again on each
    // refresh: with the cards on, a tap writes the opposite of the notifier's value at that
    // moment; with the cards off, an empty handler takes the earlier one away.
    if (prefs->showOnLogin()) {
        m_actividad->setOnToggle([prefs] {
            startDetached(prefs->setActividadEnabled(!prefs->actividadEnabled()), QStringLiteral("[Notificaciones]"));
        });
        m_vencimientos->setOnToggle([prefs] {
            startDetached(prefs->setVencimientosEnabled(!prefs->vencimientosEnabled()), QStringLiteral("[Notificaciones]"));
        });
    } else {
        m_actividad->setOnToggle({});
        m_vencimientos->setOnToggle({});
    }
}

QCoro::Task<void> NotificacionesAjustesScreen::flipTarjetas()
{
    const AliveGuard alive(this);
    NotificacionesPrefsNotifier *prefs = m_deps.notificacionesPrefs;
    // Fixed before the wait, so the message names the value this tap wrote even if the preference
    // changes again meanwhile. The notifier is not null here, as the constructor wires this call
    // only when it exists.
    const bool nuevo = !prefs->showOnLogin();
    co_await prefs->setShowOnLogin(nuevo);
    // Only after the write, and only while the page is still shown.
    if (!alive || !isVisible())
        co_return;
    MirethFeedback::info(nuevo ? QStringLiteral("Tarjetas en Inicio: activadas") : QStringLiteral("Tarjetas en Inicio: desactivadas"));
}

void NotificacionesAjustesScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page comes back, so the flag limits the question to once
    // per page object.
    if (m_asked)
        return;
    m_asked = true;
    startDetached(askPermission(), QStringLiteral("[Notificaciones] permiso:"));
}

QCoro::Task<void> NotificacionesAjustesScreen::askPermission()
{
    const AliveGuard alive(this);
    const NotifPermissionState state = co_await NotificacionesPermissionService::currentStatus();
    if (!alive)
        co_return;
    m_permission = state;
    m_checking = false;
}
