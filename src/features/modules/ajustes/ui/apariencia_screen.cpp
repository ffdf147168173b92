/*
 * Lays out the appearance page of the settings once, and paints the miniature buttons that two of
 * its choice rows show. A click only starts a detached setter on a notifier; the page itself is
 * brought up to date by refresh(), which the constructor calls at its end and the shell notifier's
 * changed signal calls after that. The theme row stands apart: ajustesThemeChoices() ties it to
 * the theme notifier, so refresh() leaves it alone. Either notifier may be null, in which case
 * clicks set nothing and the page shows fixed defaults.
 */
#include "features/modules/ajustes/ui/apariencia_screen.h"

#include "core/async/async.h"
#include "features/modules/ajustes/ui/widgets/ajustes_components.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "services/preferences/theme_mode_notifier.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The help assistant's orbit ring, turned by 45 degrees.
QConicalGradient orbitRing(const QPointF &centre)
{
    // Qt runs a conical gradient counter-clockwise from its start angle, so the stop at 0.32 lies
    // at 45 + 115.2 = 160.2 degrees, near the left, and the one at 0.62 at 268.2 degrees, near the
    // bottom. Both ends are transparent, so no hard seam shows where the circle closes.
    QConicalGradient ring(centre, 45);
    ring.setColorAt(0, Qt::transparent);
    ring.setColorAt(0.32, ajustesAlpha(QColor::fromRgba(0xFF448AFF), 0.95));
    ring.setColorAt(0.62, ajustesAlpha(QColor::fromRgba(0xFF40C4FF), 0.9));
    ring.setColorAt(1, Qt::transparent);
    return ring;
}

// Still pictures of the help-assistant and hub buttons.
class StylePreview : public QWidget
{
public:
    // The KorvanExpert row uses the first two kinds and the hub row the other three, which share
    // one branch in paintEvent() and differ there in background, icon and foreground colour.
    enum class Kind { pill, compact, nova, pulse, dash };
    StylePreview(Kind kind, QWidget *parent = nullptr) : QWidget(parent), m_kind(kind)
    {
        // No colour is stored in the widget: paintEvent() reads the theme afresh, so a theme
        // change needs nothing more than a repaint.
        followKorvanTheme(this, [this] { update(); });
    }
    QSize sizeHint() const override
    {
        switch (m_kind) {
        case Kind::pill: return {100, 33};
        case Kind::compact: return {48, 27};
        // The three hub kinds are square because their drawing takes the side, the corner radius
        // and the icon size from the width alone.
        default: return {44, 44};
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        const KorvanColorScheme &s = t.scheme;
        const bool dark = t.dark;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        switch (m_kind) {
        case Kind::compact: {
            QLinearGradient g(r.topLeft(), r.topRight());
            g.setColorAt(0, QColor::fromRgba(dark ? 0xFF475569 : 0xFFF1F5F9));
            g.setColorAt(1, QColor::fromRgba(dark ? 0xFF020617 : 0xFFCBD5E1));
            p.setBrush(g);
            p.setPen(QPen(dark ? ajustesAlpha(Qt::white, 0.2) : ajustesAlpha(QColor::fromRgba(0xFF334155), 0.24), 1));
            // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole
            // outline inside the widget instead of having its outer half cut off.
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8.1, 8.1);
            const QColor fg = QColor::fromRgba(dark ? 0xFFF8FAFC : 0xFF020617);
            MaterialIcons::paint(&p, QRectF(8.1, (r.height() - 11.7) / 2, 11.7, 11.7), QStringLiteral("auto_awesome_rounded"), fg);
            QFont f = font();
            f.setPixelSize(9);
            f.setWeight(QFont::Bold);
            p.setFont(f);
            p.setPen(fg);
            // The text starts after the left margin, the icon and a gap: 8.1 + 11.7 + 3.6 = 23.4.
            // The rectangle runs past the right edge, which does not move the text because it is
            // aligned left.
            p.drawText(QRectF(8.1 + 11.7 + 3.6, 0, r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("IA"));
            break;
        }
        case Kind::pill: {
            const double h = r.height();
            const QConicalGradient ring = orbitRing(r.center());
            p.setPen(Qt::NoPen);
            p.setBrush(ring);
            p.drawRoundedRect(r, h / 2, h / 2);
            // The ring is a full pill with a slightly smaller one laid over it, leaving a rim of
            // height / 28: about 1.2 pixels at the hinted height of 33. The inner radius shrinks
            // by the same amount, so the rim keeps an even width round the ends. The cover is not
            // quite opaque and lets a trace of the ring through.
            const double in = h / 28;
            p.setBrush(ajustesAlpha(s.surface, dark ? 0.94 : 0.97));
            p.drawRoundedRect(r.adjusted(in, in, -in, -in), h / 2 - in, h / 2 - in);
            const QColor fg = dark ? QColor(Qt::white) : s.primary;
            // Sizes and offsets here are fractions of the height, so the picture scales as a
            // whole. At height 33 the icon is about 12.1 wide and starts at 12.7, the text starts
            // near 30.5, and the font size 8.88 is cut to 8 pixels.
            const double icon = 19 * h / 52;
            MaterialIcons::paint(&p, QRectF(5 * h / 13, (h - icon) / 2, icon, icon), QStringLiteral("auto_awesome_rounded"), fg);
            QFont f = font();
            f.setPixelSize(int(7 * h / 26));
            f.setWeight(QFont::Bold);
            p.setFont(f);
            p.setPen(fg);
            p.drawText(QRectF(5 * h / 13 + icon + 9 * h / 52, 0, r.width(), h), Qt::AlignVCenter | Qt::AlignLeft,
                       QStringLiteral("Ayuda IA"));
            break;
        }
        case Kind::nova:
        case Kind::pulse:
        case Kind::dash: {
            const double side = r.width();
            // With the hinted side of 44 the corner radius is about 14.9; the nova, pulse and dash
            // shapes all use it as their outer radius.
            const double radius = 19 * side / 56;
            QString icon = QStringLiteral("space_dashboard_rounded");
            QColor fg = dark ? QColor(Qt::white) : s.primary;
            if (m_kind == Kind::nova) {
                const QConicalGradient ring = orbitRing(r.center());
                p.setPen(Qt::NoPen);
                p.setBrush(ring);
                p.drawRoundedRect(r, radius, radius);
                const double in = side / 28;
                // As with the pill, the surface covers all but a thin rim of the ring, but it is
                // more transparent here, so more of the ring's colour shows through the middle.
                p.setBrush(ajustesAlpha(s.surface, dark ? 0.82 : 0.90));
                p.drawRoundedRect(r.adjusted(in, in, -in, -in), radius - in, radius - in);
            } else if (m_kind == Kind::pulse) {
                QLinearGradient g(r.topLeft(), r.bottomRight());
                g.setColorAt(0, dark ? ajustesAlpha(s.primary, 0.88) : s.primary);
                g.setColorAt(1, dark ? ajustesAlpha(s.primaryContainer, 0.62) : ajustesAlpha(s.primary, 0.78));
                p.setBrush(g);
                p.setPen(QPen(ajustesAlpha(Qt::white, dark ? 0.2 : 0.32), 1.1));
                // The inset of 1 leaves room for the outer half of the 1.1 pen, which is 0.55.
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
                fg = s.onPrimary;
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(ajustesAlpha(Qt::black, 0.15));
                // The shadow is the same shape as the face drawn after it, two pixels lower. At a
                // height of 44 it spans 2 to 44 and the face 0 to 42, so only a thin dark edge
                // remains visible below. The order matters: the face has to cover the shadow.
                p.drawRoundedRect(r.adjusted(1, 2, -1, 0), radius, radius);
                p.setBrush(s.primaryContainer);
                p.drawRoundedRect(r.adjusted(1, 0, -1, -2), radius, radius);
                icon = QStringLiteral("grid_view_rounded");
                fg = s.onPrimaryContainer;
            }
            // The icon is centred on both axes: with a side of 44 it measures about 18.9 and
            // starts about 12.6 from the left.
            const double is = 3 * side / 7;
            MaterialIcons::paint(&p, QRectF((side - is) / 2, (r.height() - is) / 2, is, is), icon, fg);
            break;
        }
        }
    }

private:
    Kind m_kind;
};

} // namespace

AjustesChoiceRow *ajustesThemeChoices(ThemeModeNotifier *themeMode, QWidget *parent)
{
    const QList<AjustesChoiceRow::Choice> choices{
        {QStringLiteral("light_mode_outlined"), QStringLiteral("Claro"), nullptr, QStringLiteral("temaClaro")},
        {QStringLiteral("dark_mode_outlined"), QStringLiteral("Oscuro"), nullptr, QStringLiteral("temaOscuro")},
        {QStringLiteral("brightness_auto_outlined"), QStringLiteral("Sistema"), nullptr, QStringLiteral("temaSistema")},
    };
    auto *row = new AjustesChoiceRow(choices, [themeMode](int i) {
        if (!themeMode)
            return;
        // The index comes from the position of the clicked choice, so this array must keep the
        // order of the list above and have one entry for each choice.
        const ThemeMode modes[] = {ThemeMode::light, ThemeMode::dark, ThemeMode::system};
        startDetached(themeMode->setThemeMode(modes[i]), QStringLiteral("[Ajustes] tema:"));
    }, parent);
    row->setObjectName(QStringLiteral("ajustesTema"));
    const auto sync = [row, themeMode] {
        // The enum's number serves directly as the button index, so the values of ThemeMode must
        // follow the order of the choices. Without a notifier the row shows the system choice.
        row->setSelected(themeMode ? int(themeMode->themeMode()) : int(ThemeMode::system));
    };
    sync();
    // The row is the context object of the connection, so Qt drops it when the row is destroyed
    // and sync never runs on a deleted row.
    if (themeMode)
        QObject::connect(themeMode, &ThemeModeNotifier::changed, row, sync);
    return row;
}

AparienciaScreen::AparienciaScreen(AjustesDeps deps, QWidget *parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("aparienciaScreen"));
    QVBoxLayout *column = ajustesScrollPage(this, QStringLiteral("aparienciaScroll"));
    // Read from m_deps because the parameter has already been moved from. The click handlers below
    // capture this pointer by value and test it for null.
    ShellVariantNotifier *shell = m_deps.shellVariant;

    column->addWidget(new AjustesSectionTitle(QStringLiteral("Tema"), this));
    m_theme = ajustesThemeChoices(m_deps.themeMode, this);
    column->addWidget(m_theme);
    column->addSpacing(24);

    column->addWidget(new AjustesSectionTitle(QStringLiteral("Estilo de navegación"), this));
    m_style = new AjustesChoiceRow(
        {{QStringLiteral("view_sidebar_outlined"), QStringLiteral("Clásico"), nullptr, QStringLiteral("estiloClasico")},
         {QStringLiteral("dashboard_customize_outlined"), QStringLiteral("Moderno"), nullptr, QStringLiteral("estiloModerno")}},
        [shell](int i) {
            if (shell)
                startDetached(shell->setVariant(i == 0 ? ShellVariant::classic : ShellVariant::modern),
                              QStringLiteral("[Ajustes] estilo:"));
        },
        this);
    m_style->setObjectName(QStringLiteral("ajustesEstilo"));
    m_style->button(0)->setToolTip(QStringLiteral("Sidebar con lista de módulos"));
    m_style->button(1)->setToolTip(QStringLiteral("Dominios + rail"));
    column->addWidget(m_style);
    column->addSpacing(12);

    auto *options = new AjustesSettingsGroup({}, this);
    options->setObjectName(QStringLiteral("ajustesOpciones"));
    auto *head = new QWidget(options);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(16, 12, 16, 4);
    auto *headIcon = new QLabel(head);
    m_optionsHead = new QLabel(head);
    m_optionsHead->setObjectName(QStringLiteral("ajustesOpcionesTitulo"));
    headRow->addWidget(headIcon);
    headRow->addWidget(m_optionsHead, 1);
    // The callback uses m_optionsHead both to find the theme and to style it, so the label must
    // exist before the follower is registered.
    followKorvanTheme(head, [headIcon, this] {
        const KorvanThemeData t = KorvanTheme::of(m_optionsHead);
        headIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("tune_rounded"), 18, t.scheme.primary, devicePixelRatioF()));
        t.text.labelLarge.withWeight(600).withColor(t.scheme.primary).applyTo(m_optionsHead);
    });
    options->addRow(head);
    m_titleBar = new AjustesSwitchRow(
        QStringLiteral("route_outlined"), QStringLiteral("Barra de título, breadcrumb e inicio"),
        QStringLiteral("Incluye los botones de inicio y facturación rápida. Si la desactivas, esos iconos no se "
                       "muestran: usa el menú lateral para ir a Inicio."),
        options);
    m_iconsBar = new AjustesSwitchRow(QStringLiteral("layers_outlined"), QStringLiteral("Barra de iconos de módulos"),
                                      QString(), options);
    m_expertShown = new AjustesSwitchRow(QStringLiteral("auto_awesome_rounded"),
                                         QStringLiteral("Botón Ayuda IA (KorvanExpert)"), QString(), options);
    // Without a notifier the switches get no handler, and refresh() shows all three as on.
    if (shell) {
        // Each toggle sets the opposite of the notifier's value, not the switch's.
        m_titleBar->setOnToggle([shell] {
            startDetached(shell->setShowTitleBreadcrumbBar(!shell->showTitleBreadcrumbBar()), QStringLiteral("[Ajustes]"));
        });
        m_iconsBar->setOnToggle([shell] {
            startDetached(shell->setShowModuleIconsBar(!shell->showModuleIconsBar()), QStringLiteral("[Ajustes]"));
        });
        m_expertShown->setOnToggle([shell] {
            startDetached(shell->setShowKorvanExpertButton(!shell->showKorvanExpertButton()), QStringLiteral("[Ajustes]"));
        });
    }
    options->addRow(m_titleBar);
    options->addRow(m_iconsBar);
    options->addRow(m_expertShown);
    column->addWidget(options);
    column->addSpacing(24);

    m_expertTitle = new AjustesSectionTitle(QStringLiteral("Estilo del botón KorvanExpert"), this);
    column->addWidget(m_expertTitle);
    m_expert = new AjustesChoiceRow(
        {{QString(), QStringLiteral("Premium"), new StylePreview(StylePreview::Kind::pill), QStringLiteral("expertPremium")},
         {QString(), QStringLiteral("Compacto"), new StylePreview(StylePreview::Kind::compact), QStringLiteral("expertCompacto")}},
        [shell](int i) {
            if (shell)
                startDetached(shell->setKorvanExpertButtonStyle(i == 0 ? KorvanExpertButtonStyle::pill
                                                                       : KorvanExpertButtonStyle::compact),
                              QStringLiteral("[Ajustes]"));
        },
        this);
    m_expert->setObjectName(QStringLiteral("ajustesExpert"));
    column->addWidget(m_expert);
    column->addSpacing(24);

    m_hubTitle = new AjustesSectionTitle(QStringLiteral("Botón del menú hub"), this);
    column->addWidget(m_hubTitle);
    m_hub = new AjustesChoiceRow(
        {{QString(), QStringLiteral("NOVA"), new StylePreview(StylePreview::Kind::nova), QStringLiteral("hubNova")},
         {QString(), QStringLiteral("PULSE"), new StylePreview(StylePreview::Kind::pulse), QStringLiteral("hubPulse")},
         {QString(), QStringLiteral("DASH"), new StylePreview(StylePreview::Kind::dash), QStringLiteral("hubDash")}},
        [shell](int i) {
            // Positions match the three choices above: 0 is NOVA, 1 is PULSE and 2 is DASH.
            // refresh() goes the other way by casting the enum to an index, so a new style must be
            // added in the same place in both.
            const ModernHubFabStyle styles[] = {ModernHubFabStyle::orbitGlass, ModernHubFabStyle::gradientPulse,
                                                ModernHubFabStyle::dash};
            if (shell)
                startDetached(shell->setModernHubFabStyle(styles[i]), QStringLiteral("[Ajustes]"));
        },
        this);
    m_hub->setObjectName(QStringLiteral("ajustesHub"));
    m_hub->setLabelStyle(11, 1.8);
    column->addWidget(m_hub);
    column->addSpacing(24);

    column->addWidget(ajustesNota(QStringLiteral("Los cambios se aplican al instante."), this));
    column->addStretch(1);

    // Connected to the whole refresh() because the settings depend on each other: the variant
    // decides which switches, texts and sections are shown, and the expert switch decides whether
    // its style section is.
    if (shell)
        connect(shell, &ShellVariantNotifier::changed, this, &AparienciaScreen::refresh);
    refresh();
}

bool AparienciaScreen::expertSectionShown() const
{
    // isHidden() tells only whether this widget itself was hidden. isVisible() would also be false
    // while the page or one of its parents is not on screen. The title is switched together with
    // the row in refresh(), so testing the row is enough.
    return !m_expert->isHidden();
}

bool AparienciaScreen::hubSectionShown() const
{
    return !m_hub->isHidden();
}

void AparienciaScreen::refresh()
{
    const ShellVariantNotifier *shell = m_deps.shellVariant;
    // A missing notifier counts as the classic shell with every option on, which also keeps the
    // hub section hidden.
    const bool classic = !shell || shell->variant() == ShellVariant::classic;
    m_style->setSelected(classic ? 0 : 1);
    m_optionsHead->setText(classic ? QStringLiteral("Opciones del modo Clásico") : QStringLiteral("Opciones del modo Moderno"));
    // The title bar option belongs to the classic shell alone. Its value is still set while
    // hidden, so it is right when the row comes back.
    m_titleBar->setVisible(classic);
    m_titleBar->setValue(shell ? shell->showTitleBreadcrumbBar() : true);
    m_iconsBar->setValue(shell ? shell->showModuleIconsBar() : true);
    m_expertShown->setValue(shell ? shell->showKorvanExpertButton() : true);
    m_expertShown->setSubtitle(classic ? QStringLiteral("Con barra de título: junto al inicio en la AppBar. Sin barra de "
                                                        "título: en la fila del título del módulo (igual que moderno).")
                                       : QStringLiteral("Junto al título de cada módulo."));
    const bool expert = shell ? shell->showKorvanExpertButton() : true;
    m_expertTitle->setVisible(expert);
    m_expert->setVisible(expert);
    // The comparison binds tighter than the conditional, so 1 is chosen only when there is a
    // notifier and its style is compact; everything else selects 0.
    m_expert->setSelected(shell && shell->korvanExpertButtonStyle() == KorvanExpertButtonStyle::compact ? 1 : 0);
    // The hub button exists only in the modern shell's narrow layout.
    const bool hub = !classic && m_deps.hubButtonLayout;
    m_hubTitle->setVisible(hub);
    m_hub->setVisible(hub);
    // The number of the style is the index of the choice, so the enum has to run in the order
    // NOVA, PULSE, DASH. Nothing is selected without a notifier, where the section is hidden
    // anyway.
    if (shell)
        m_hub->setSelected(int(shell->modernHubFabStyle()));
}
