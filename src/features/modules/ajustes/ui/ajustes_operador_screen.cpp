/*
 * Builds the drivers' settings page as one scrolling column and keeps its company section in step
 * with the region settings. The constructor creates all the widgets once; after that, only the
 * refresh changes that section, run at the end of construction and whenever the settings notifier
 * reports a change. The company section is read only and is hidden while there are no settings to
 * show. Logging out goes through the question shared with the other settings screen.
 */
#include "features/modules/ajustes/ui/ajustes_operador_screen.h"

#include "core/async/async.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/ajustes/models/ajustes_textos.h"
#include "features/modules/ajustes/ui/apariencia_screen.h"
#include "features/modules/ajustes/ui/widgets/ajustes_components.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Insets the note 8 pixels at the left, top and right, with nothing below, so the spacing after it
// is left to the caller.
QLabel *ajustesNotaInset(const QString &text, QWidget *parent)
{
    QLabel *l = ajustesNota(text, parent);
    l->setContentsMargins(8, 8, 8, 0);
    return l;
}

} // namespace

AjustesOperadorScreen::AjustesOperadorScreen(QString email, std::function<QCoro::Task<void>()> onLogout,
                                             AjustesDeps deps, QWidget *parent)
    : QWidget(parent), m_onLogout(std::move(onLogout)), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("ajustesOperadorScreen"));
    QVBoxLayout *column = ajustesScrollPage(this, QStringLiteral("ajustesOperadorScroll"));
    // An email that is empty or only blanks is replaced by "Conductor", so the header never has an
    // empty name.
    const QString nombre = email.trimmed().isEmpty() ? QStringLiteral("Conductor") : email.trimmed();
    m_header = new AjustesUserHeader(nombre, QStringLiteral("Conductor"), {}, this);
    m_header->setCompact(28, 22, false);
    // The header is for information only here: it takes no keyboard focus and lets mouse events
    // pass through.
    m_header->setFocusPolicy(Qt::NoFocus);
    m_header->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_header);
    column->addSpacing(24);

    column->addWidget(new AjustesSectionTitle(QStringLiteral("Pantalla"), this));
    m_theme = ajustesThemeChoices(m_deps.themeMode, this);
    column->addWidget(m_theme);
    column->addWidget(ajustesNotaInset(QStringLiteral("Claro u oscuro según manejes de día o de noche. Sistema sigue el teléfono."), this));
    column->addSpacing(24);

    // The 24 pixels below this section are its own bottom margin, not a spacing in the column, so
    // hiding the section takes the gap away too.
    m_empresa = new QWidget(this);
    auto *empresa = new QVBoxLayout(m_empresa);
    empresa->setContentsMargins(0, 0, 0, 24);
    empresa->setSpacing(0);
    empresa->addWidget(new AjustesSectionTitle(QStringLiteral("Empresa"), m_empresa));
    auto *row = new QWidget(m_empresa);
    row->setObjectName(QStringLiteral("operadorMonedaZona"));
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(16, 12, 16, 12);
    rl->setSpacing(16);
    auto *icon = new QLabel(row);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Moneda y zona"), row);
    m_monedaZona = new QLabel(row);
    // Plain text keeps Qt from reading anything in the settings as markup.
    m_monedaZona->setTextFormat(Qt::PlainText);
    texts->addWidget(title);
    texts->addWidget(m_monedaZona);
    rl->addWidget(icon);
    rl->addLayout(texts, 1);
    // The pixmap has its colour and pixel ratio baked in, so it is drawn again here along with the
    // label styles instead of being set once.
    followKorvanTheme(row, [row, icon, title, this] {
        const KorvanThemeData t = KorvanTheme::of(row);
        icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("payments_outlined"), 20, t.scheme.onSurfaceVariant,
                                              row->devicePixelRatioF()));
        t.text.bodyLarge.withWeight(700).withColor(t.scheme.onSurface).applyTo(title);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(m_monedaZona);
    });
    empresa->addWidget(new AjustesSettingsGroup({row}, m_empresa));
    empresa->addWidget(ajustesNotaInset(QStringLiteral("Lo define la oficina. Los montos de tus gastos se muestran así."), m_empresa));
    column->addWidget(m_empresa);

    QAbstractButton *logout = ajustesLogoutButton(this);
    // A click handler cannot await, so the logout coroutine is started detached, with a label for
    // its messages.
    connect(logout, &QAbstractButton::clicked, this, [this] {
        startDetached(ajustesPreguntarYCerrarSesion(this, m_onLogout), QStringLiteral("[AjustesOperador] logout:"));
    });
    column->addWidget(logout);
    column->addSpacing(24);
    column->addWidget(ajustesProductName(this));
    column->addSpacing(4);
    m_version = ajustesVersionLine(this);
    m_version->setText(ajustesVersionText(m_deps));
    m_version->show();
    column->addWidget(m_version);
    column->addStretch(1);

    // Without a notifier there is nothing to follow. The direct refresh below is still needed to
    // set the first state, and must come after the section and its label exist.
    if (m_deps.localizacion)
        connect(m_deps.localizacion, &AjustesLocalizacionNotifier::changed, this, &AjustesOperadorScreen::refresh);
    refresh();
}

QString AjustesOperadorScreen::monedaYZona() const
{
    // Asks for the section's own hidden flag, not its visibility, because a widget is not visible
    // until its window is shown. The text must be masked: the label keeps its last value while the
    // section is hidden.
    return m_empresa->isHidden() ? QString() : m_monedaZona->text();
}

bool AjustesOperadorScreen::empresaShown() const
{
    return !m_empresa->isHidden();
}

void AjustesOperadorScreen::refresh()
{
    // A missing notifier and a notifier without current settings are treated alike: both give no
    // value and hide the section.
    const std::optional<AjustesLocalizacion> s =
        m_deps.localizacion ? m_deps.localizacion->current() : std::optional<AjustesLocalizacion>();
    m_empresa->setVisible(bool(s));
    if (s)
        m_monedaZona->setText(ajustes_textos::monedaYZona(*s));
}
