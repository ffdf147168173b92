/*
 * Builds the company screen as a two-page stack: a spinner while the company data loads, then a
 * scrolling column with title or header, error banner, group selector and the selected group. Just
 * one group exists as widgets at a time; changing group deletes it and builds the next, while the
 * data stays in state objects owned by the screen. Signals from those states, the shell variant
 * and the permissions lead to refresh(), which updates visibility without rebuilding the group.
 * Loads run as detached coroutines that start after the constructor returns. Anchors come from the
 * inputs or the navigation bus and are turned into a group and a finance tab over several
 * event-loop turns.
 */
#include "features/modules/empresa/ui/empresa_screen.h"

#include "features/modules/empresa/ui/empresa_acceso_roles_section.h"
#include "features/modules/empresa/ui/empresa_credenciales_sunat_card.h"
#include "features/modules/empresa/ui/empresa_datos_sections.h"
#include "features/modules/empresa/ui/empresa_facturacion_electronica_card.h"
#include "features/modules/empresa/ui/empresa_sucursales_section.h"
#include "features/modules/empresa/ui/empresa_aportes_section.h"
#include "features/modules/empresa/ui/empresa_billeteras_section.h"
#include "features/modules/empresa/ui/empresa_cuentas_section.h"
#include "features/modules/empresa/ui/empresa_finanzas_state.h"
#include "features/modules/empresa/ui/empresa_prestamos_section.h"
#include "features/modules/empresa/ui/empresa_tarjetas_section.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "features/modules/ingresos_financieros/ui/registrar_ingreso_financiero_sheet.h"

#include "core/async/async.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/ui/mireth_feedback.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/empresa/ui/empresa_finanzas_tab_bar.h"
#include "features/modules/empresa/ui/widgets/acceso_ui_parts.h"
#include "features/modules/empresa/ui/widgets/empresa_comprobante_pdf_preview.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sliding_pill_selector.h"
#include "widgets/sheet_layout_parts.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One entry of the group selector. Its position in kGroups is the group index that rebuildGroup(),
// navigateTo() and the anchor code compare with literal numbers, so moving a row means changing
// those too.
struct EmpresaGroup
{
    const char *icon;
    const char *wideLabel;
    const char *narrowLabel;
    // Key given to the help assistant's context by syncKorvanExpertSubpantalla(); it is separate
    // from the labels, which can be reworded freely.
    const char *subpantalla;
};

// The array size comes from groupCount. Raising that constant without adding a row still compiles
// and leaves null pointers in the last entry.
constexpr EmpresaGroup kGroups[EmpresaScreen::groupCount] = {
    {"apartment_outlined", "Empresa", "Empresa", "empresa"},
    {"account_balance_wallet_outlined", "Finanzas", "Finanz.", "finanzas"},
    {"gavel_outlined", "Fiscal", "Fiscal", "fiscal"},
    {"picture_as_pdf_outlined", "Comprobantes", "PDF", "comprobantes"},
};

// The style is a function of the widget, not a finished value, so font and colours are looked up
// from the label's own theme each time the theme callback runs.
QLabel *themedLabel(const QString &text, std::function<KorvanTextStyle(const QWidget *)> style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, style = std::move(style)] { style(label).applyTo(label); });
    return label;
}

// The Finanzas state's yes/no question, over the screen.
QCoro::Task<bool> confirmarConMensaje(QPointer<QWidget> host, QString titulo, QString texto, QString aceptar)
{
    // The question can be asked after the screen is gone; the weak pointer is then null and the
    // answer is no, so the action that asked does not go ahead.
    if (!host)
        co_return false;
    // A dialog that goes with its window counts as no.
    const bool yes = co_await acceso_ui::preguntar(host, std::move(titulo), std::move(texto), std::move(aceptar));
    co_return yes;
}

// Adapts the date picker to the callback the finance state expects: the three dates become its
// start value and bounds, and an empty result is passed on unchanged.
QCoro::Task<std::optional<QDate>> elegirFechaConSelector(QPointer<QWidget> host, QDate inicial, QDate primera,
                                                         QDate ultima)
{
    KorvanDatePickerOptions options;
    options.initial = inicial;
    options.first = primera;
    options.last = ultima;
    QCoro::Task<std::optional<QDate>> picking = pickKorvanDate(host, options);
    std::optional<QDate> elegida = co_await std::move(picking);
    co_return elegida;
}

// The follow-up income of a saved loan or contribution: the income
// controller's accounts are read first, then the sheet opens preset.
QCoro::Task<void> abrirIngresoPostInstrumento(QPointer<QWidget> screen, QPointer<IngresosFinancierosController> ingresos,
                                              EconomicosRepository *economicos, CuentasEmpresaSource *empresa,
                                              IngresoPostInstrumento datos)
{
    // The screen and the controller are weak pointers, but economicos is a plain one. This test
    // only catches null, so its owner must keep it alive for the whole flow.
    if (!screen || !ingresos || !economicos)
        co_return;
    QCoro::Task<void> cuentas = ingresos->loadCuentas();
    co_await std::move(cuentas);
    // The wait above gives other events time to destroy the screen or the controller, so both are
    // tested again before use.
    if (!screen || !ingresos)
        co_return;
    // The sheet gets at least one account to offer: when the controller has no active ones, the
    // account that came with the saved instrument is used.
    QList<CuentaBancaria> ofrecidas = empresa_finanzas::cuentasActivas(ingresos->cuentas());
    if (ofrecidas.isEmpty())
        ofrecidas.append(datos.cuenta);
    // The controller's copy of the account is preferred to the one in datos when the ids match,
    // since it was just loaded. Without a match the one in datos stays selected.
    CuentaBancaria elegida = datos.cuenta;
    for (const CuentaBancaria &c : ofrecidas)
        if (c.idCuenta == datos.cuenta.idCuenta)
            elegida = c;
    RegistrarIngresoFinancieroInputs inputs;
    inputs.cuentas = ofrecidas;
    inputs.cuentaInicial = elegida;
    // Runs when the sheet reports a save, possibly much later, so it holds the controller weakly
    // and skips the reload if it is gone.
    inputs.onGuardado = [ingresos] {
        if (ingresos)
            startDetached(ingresos->loadIngresos(), QStringLiteral("[EmpresaScreen]"));
    };
    inputs.conceptoInicial = datos.concepto;
    inputs.subtipoInicial = datos.subtipo;
    inputs.montoInicial = datos.monto.toString(2);
    // The instrument id is used only when present and at least 1, otherwise the account id stands
    // in. With idCuenta 5, an idInstrumento of 12 gives 12, while an empty one or 0 gives 5.
    inputs.idInstrumentoLibro =
        elegida.idInstrumento && *elegida.idInstrumento >= 1 ? *elegida.idInstrumento : elegida.idCuenta;
    inputs.naturalezaFija = true;
    QCoro::Task<void> sheet = abrirRegistrarIngresoFinancieroSheet(
        screen, RegistrarIngresoFinancieroDependencias{*ingresos, *economicos, empresa}, inputs);
    co_await std::move(sheet);
}

} // namespace

// The order here matters. The states and their callbacks come first, because the sections built by
// rebuildGroup() take references to them; then the widgets; then the signals that call refresh(),
// which touches nearly all of those widgets. Nothing is loaded until control is back in the event
// loop.
EmpresaScreen::EmpresaScreen(EmpresaScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_repository(inputs.repository)
    , m_permissions(inputs.permissions)
    , m_shellVariant(inputs.shellVariant)
    , m_onAnchorHandled(std::move(inputs.onAnchorHandled))
    , m_serviceBaseUrl(std::move(inputs.serviceBaseUrl))
    , m_anchor(std::move(inputs.scrollAnchor))
    , m_pages(new QStackedWidget(this))
    , m_scroll(new QScrollArea)
    , m_column(new QWidget)
    // Made before the states that read it and made a child after them (below), so it goes last.
    , m_datos(new EmpresaDatosState(inputs.repository, m_serviceBaseUrl))
    , m_fiscal(new EmpresaFiscalState(*m_datos, inputs.repository, inputs.ubigeos, this))
    , m_fiscalDialogs(std::move(inputs.fiscalDialogs))
{
    m_finanzas = new EmpresaFinanzasState(m_repository, *m_datos, this);
    m_comprobantePdf = new EmpresaComprobantePdfState(this);
    // m_pages has been a child since the initializer list, so the sections, which hold references
    // to the states, are destroyed before the states are.
    m_datos->setParent(this);
    connect(m_datos, &EmpresaDatosState::changed, this, &EmpresaScreen::refresh);
    // After the fiscal state's own follow-up, connected when it was made.
    connect(m_datos, &EmpresaDatosState::cargados, this, &EmpresaScreen::onDatosCargados);
    // The caller may supply its own way to choose a logo; the file dialog is the fallback. It
    // holds the screen weakly, so a late call gets a null parent instead of a dangling one.
    m_elegirLogo = inputs.elegirLogo;
    if (!m_elegirLogo) {
        QPointer<EmpresaScreen> owner(this);
        m_elegirLogo = [owner] { return elegirLogoConDialogo(owner.data()); };
    }
    // The preview prints the series of the branch form; they change as the user types.
    connect(m_fiscal, &EmpresaFiscalState::changed, m_comprobantePdf, [this] { actualizarIdentidadComprobantePdf(); });
    // Accounts and wallets flow one way, from the finance state to the PDF state. The receiver is
    // the connection's context, so the link ends when the receiver is destroyed.
    connect(m_finanzas, &EmpresaFinanzasState::cuentasEmpresaCargadas, m_comprobantePdf,
            [this] { m_comprobantePdf->setCuentasEmpresa(m_finanzas->cuentasEmpresa); });
    connect(m_finanzas, &EmpresaFinanzasState::billeterasDigitalesCargadas, m_comprobantePdf,
            [this] { m_comprobantePdf->setBilleterasDigitales(m_finanzas->billeterasDigitales); });
    {
        // The finance state draws no dialogs itself: it asks its questions, picks dates and opens
        // the income sheet through these three callbacks. They capture a weak pointer to the
        // screen and not this, because a coroutine that uses them may still be suspended when the
        // screen is closed.
        QPointer<QWidget> screen(this);
        m_finanzas->setConfirmar([screen](QString titulo, QString texto, QString aceptar) {
            return confirmarConMensaje(screen, std::move(titulo), std::move(texto), std::move(aceptar));
        });
        m_finanzas->setElegirFecha([screen](QDate inicial, QDate primera, QDate ultima) {
            return elegirFechaConSelector(screen, inicial, primera, ultima);
        });
        QPointer<IngresosFinancierosController> ingresos(inputs.ingresos);
        EconomicosRepository *economicos = inputs.economicos;
        CuentasEmpresaSource *empresa = &m_repository;
        m_finanzas->setAbrirIngreso([screen, ingresos, economicos, empresa](IngresoPostInstrumento datos) {
            return abrirIngresoPostInstrumento(screen, ingresos, economicos, empresa, std::move(datos));
        });
    }
    setObjectName(QStringLiteral("maes_empresa_screen"));
    KorvanTheme::setScope(this, KorvanThemeScope::empresaForms);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    // Loading: the whole body is the spinner.
    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    auto *spinner = new CircularProgressIndicator;
    spinner->setObjectName(QStringLiteral("empresaDatosSpinner"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // The order of the pages counts: refresh() selects index 0 while loading and index 1
    // otherwise, so the spinner has to be added before the scroll area.
    m_pages->addWidget(spinnerPage);

    m_scroll->setObjectName(QStringLiteral("empresaBodyScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("empresaBody"));
    content->setAutoFillBackground(false);
    auto *centring = new QHBoxLayout(content);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    // The stretches split the width about 1:100:1, so the column takes nearly all of it. Once it
    // reaches the maximum set in relayout(), the rest goes equally to both sides and the column
    // stays centred.
    centring->addWidget(m_column, 100);
    centring->addStretch(1);
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_pages->addWidget(m_scroll);

    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setSpacing(0);

    // Title and header exclude each other. Both are built here, and refresh() swaps them when the
    // shell variant changes. Without a notifier the header is shown.
    const bool showTitle = m_shellVariant && m_shellVariant->showModuleScreenTitle();
    m_title = KorvanModuleViews::moduleDataScreenTitle(m_column, QStringLiteral("apartment_outlined"),
                                                       QStringLiteral("Empresa"), showTitle);
    m_columnLayout->addWidget(m_title);
    // Gaps that come and go are widgets and not layout spacing, because refresh() hides them along
    // with their neighbour and relayout() changes the height of this one.
    m_titleGap = fixedGap(8);
    m_columnLayout->addWidget(m_titleGap);

    // The header when the shell draws the module's title itself.
    m_header = new QWidget(m_column);
    m_header->setObjectName(QStringLiteral("empresaHeader"));
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(14);
    auto *badge = new QLabel(m_header);
    badge->setFixedSize(48, 48);
    badge->setAlignment(Qt::AlignCenter);
    // The icon is a pixmap already tinted with the theme colour, so a theme change has to draw it
    // again. The radius is half of the 48 px side, which makes the badge a circle.
    followKorvanTheme(badge, [badge] {
        const KorvanColorScheme &s = KorvanTheme::of(badge).scheme;
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 24px;").arg(s.primaryContainer.name(QColor::HexArgb)));
        badge->setPixmap(MaterialIcons::pixmap(QStringLiteral("business_center_outlined"), 24, s.primary,
                                               badge->devicePixelRatioF()));
    });
    headerRow->addWidget(badge);
    headerRow->addWidget(themedLabel(QStringLiteral("Datos de la empresa"),
                                     [](const QWidget *w) {
                                         KorvanTextStyle s = KorvanTheme::of(w).text.titleLarge;
                                         s.weight = 700;
                                         s.letterSpacing = 0.2;
                                         return s;
                                     },
                                     m_header),
                         1);
    m_columnLayout->addWidget(m_header);
    m_headerGap = fixedGap(24);
    m_columnLayout->addWidget(m_headerGap);

    // The banner of a failed company-data load.
    auto *bannerContent = new QWidget;
    auto *banner = new QVBoxLayout(bannerContent);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(8);
    auto *bannerTitleRow = new QHBoxLayout;
    bannerTitleRow->setSpacing(10);
    auto *bannerIcon = new QLabel(bannerContent);
    followKorvanTheme(bannerIcon, [bannerIcon] {
        bannerIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("error_outline"), 22,
                                                    KorvanTheme::of(bannerIcon).scheme.onErrorContainer,
                                                    bannerIcon->devicePixelRatioF()));
    });
    bannerTitleRow->addWidget(bannerIcon);
    bannerTitleRow->addWidget(themedLabel(QStringLiteral("Error al cargar datos de la empresa"),
                                          [](const QWidget *w) {
                                              KorvanTextStyle s = KorvanTheme::of(w).text.titleSmall;
                                              s.weight = 600;
                                              return s.withColor(KorvanTheme::of(w).scheme.onErrorContainer);
                                          },
                                          bannerContent),
                              1);
    banner->addLayout(bannerTitleRow);
    // Starts empty; refresh() fills it with the state's error and shows or hides the whole banner.
    m_errorText = themedLabel(QString(),
                              [](const QWidget *w) {
                                  return KorvanTheme::of(w).text.bodyMedium.withColor(KorvanTheme::of(w).scheme.onErrorContainer);
                              },
                              bannerContent);
    m_errorText->setObjectName(QStringLiteral("empresaDatosErrorText"));
    // Lets the user select the message with the mouse and copy it.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    banner->addWidget(m_errorText);
    auto *retry = new QPushButton(QStringLiteral("&Reintentar"), bannerContent);
    retry->setObjectName(QStringLiteral("empresaDatosRetry"));
    setKorvanStyleVariant(retry, KorvanStyleVariant::filledButton);
    followKorvanTheme(retry, [retry] {
        retry->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), KorvanTheme::of(retry).scheme.onPrimary));
        retry->setIconSize(QSize(20, 20));
    });
    // Only the company data is requested again. The logo, accounts and instruments follow through
    // onDatosCargados() when the state signals cargados.
    connect(retry, &QPushButton::clicked, this,
            [this] { startDetached(m_datos->cargarDatos(), QStringLiteral("[EmpresaScreen]")); });
    banner->addWidget(retry, 0, Qt::AlignLeft);
    m_errorBanner = new KorvanSurface(bannerContent, QMargins(16, 14, 16, 14), [](const QWidget *w) {
        KorvanSurfaceLook look;
        look.fill = KorvanTheme::of(w).scheme.errorContainer;
        look.fill.setAlphaF(0.45);
        look.radius = 12;
        look.borderWidth = 0;
        return look;
    });
    m_errorBanner->setObjectName(QStringLiteral("empresaDatosErrorBanner"));
    m_columnLayout->addWidget(m_errorBanner);
    m_errorGap = fixedGap(18);
    m_columnLayout->addWidget(m_errorGap);

    // The selector and the group below are deleted and rebuilt during the screen's life. Each has
    // a fixed slot widget, so the replacement lands in the same place in the column.
    m_selectorSlot = new QWidget(m_column);
    auto *selectorLayout = new QVBoxLayout(m_selectorSlot);
    selectorLayout->setContentsMargins(0, 0, 0, 16);
    m_columnLayout->addWidget(m_selectorSlot);
    rebuildSelector();

    m_groupSlot = new QWidget(m_column);
    auto *groupLayout = new QVBoxLayout(m_groupSlot);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->addWidget(m_groupSlot);
    m_columnLayout->addSpacing(40);
    m_columnLayout->addStretch(1);
    rebuildGroup();

    if (m_shellVariant)
        connect(m_shellVariant, &ShellVariantNotifier::changed, this, &EmpresaScreen::refresh);
    if (m_permissions)
        connect(m_permissions, &PermissionsNotifier::changed, this, &EmpresaScreen::refresh);

    // Anchors of later navigations reach the screen through the bus: the
    // shell does not build a screen again while it is on show.
    m_seenAnchorRequest = ModuleNavigationBus::empresaScrollRequest();
    QPointer<EmpresaScreen> self(this);
    // The returned token is kept for the destructor, which uses it to unregister. The callback
    // holds the screen weakly as well.
    m_anchorListener = ModuleNavigationBus::setEmpresaAnchorListener([self](const QString &anchor, quint64 request) {
        // Takes only requests newer than the last one seen. If the counter stood at 7 when the
        // screen was built, a call with 7 is dropped, while 8 is accepted and becomes the new
        // mark.
        if (!self || request <= self->m_seenAnchorRequest)
            return;
        self->m_seenAnchorRequest = request;
        self->setScrollAnchor(anchor);
    });

    // Both calls need all the widgets above: refresh() sets visibility and texts, relayout() sets
    // margins, widths and the label variant for the current size.
    refresh();
    relayout();
    // As soon as the constructor returns: the start-up loads; after the
    // first frame: the anchor and the help assistant's sub-screen.
    QTimer::singleShot(0, this, [this] {
        startDetached(startUp(), QStringLiteral("[EmpresaScreen]"));
        // Runs one event-loop turn after the loads have been started. Both timers have the screen
        // as context, so they are dropped if it is destroyed first.
        QTimer::singleShot(0, this, [this] {
            syncKorvanExpertSubpantalla();
            scrollToAnchorIfNeeded();
        });
    });
}

// The bus and the assistant's context live outside the screen, so both registrations are given
// back here by the tokens kept from registering.
EmpresaScreen::~EmpresaScreen()
{
    ModuleNavigationBus::clearEmpresaAnchorListener(m_anchorListener);
    KorvanExpertContext::instance().clearSubpantalla(m_subpantallaRegistration);
}

// The numbers must match the cases in buildFinanzasTabBody(). Loans and contributions share tab 2
// because that tab holds both sections. The comparison is exact and case-sensitive, and an anchor
// not listed gives no tab.
std::optional<int> EmpresaScreen::finanzasTabIndexForAnchor(const QString &anchor)
{
    if (anchor == QLatin1String("cuentas"))
        return 0;
    if (anchor == QLatin1String("tarjetas"))
        return 1;
    if (anchor == QLatin1String("prestamos") || anchor == QLatin1String("aportes"))
        return 2;
    if (anchor == QLatin1String("billeteras"))
        return 3;
    return std::nullopt;
}

bool EmpresaScreen::isFinanzasAnchor(const QString &anchor)
{
    return finanzasTabIndexForAnchor(anchor).has_value();
}

// An index out of range gives no key, whereas groupLabel() clamps it. For -1 this returns nothing,
// but groupLabel(-1, true) returns "Empresa".
std::optional<QString> EmpresaScreen::subpantallaForGroup(int index)
{
    if (index < 0 || index >= groupCount)
        return std::nullopt;
    return QString::fromUtf8(kGroups[index].subpantalla);
}

QString EmpresaScreen::groupLabel(int index, bool wide)
{
    const EmpresaGroup &g = kGroups[std::clamp(index, 0, groupCount - 1)];
    return QString::fromUtf8(wide ? g.wideLabel : g.narrowLabel);
}

// Without a permissions notifier the answer is no. The esTitular flag is enough by itself,
// whatever the specific right says.
bool EmpresaScreen::puedeGestionarUsuarios() const
{
    if (!m_permissions)
        return false;
    const UserPermissions &p = m_permissions->permissions();
    return p.esTitular || p.puedeGestionarUsuarios;
}

// Empty unless the Finanzas group is the one built, since the tab bar is deleted with its group.
std::optional<int> EmpresaScreen::finanzasTab() const
{
    if (!m_finanzasTabs || m_selectedGroup != 1)
        return std::nullopt;
    return m_finanzasTabs->currentIndex();
}

// Runs the start-up loads side by side and asks for the permissions once they have all finished.
// When the notifier then signals a change, refresh() can add the members section.
QCoro::Task<void> EmpresaScreen::startUp()
{
    // Made before the first wait, so that the code after it can tell whether the screen still
    // exists before it reads a member.
    const AliveGuard alive(this);
    // Done before any load is started, so cached roles are in place while the requests are
    // pending.
    m_datos->hydrateRolesFromCache();
    // The sections add their loaders to this batch; each handles its own failures.
    std::vector<QCoro::Task<void>> batch;
    batch.push_back(m_datos->cargarDatos());
    batch.push_back(m_fiscal->cargarCredencialesSunat());
    batch.push_back(m_fiscal->cargarFiscalEstado());
    batch.push_back(m_fiscal->cargarCredencialesTecnicasParaPanel());
    batch.push_back(m_finanzas->cargarCuentasEmpresa());
    batch.push_back(m_finanzas->cargarInstrumentosYBilleteras());
    co_await whenAll(std::move(batch));
    if (!alive || !m_permissions)
        co_return;
    // A local copy, so the last call does not go through a member of the screen.
    QPointer<PermissionsNotifier> permissions = m_permissions;
    co_await permissions->load();
}

void EmpresaScreen::onDatosCargados()
{
    actualizarIdentidadComprobantePdf();
    // Dereferences the optional, so cargados must only be signalled while the state holds data.
    m_comprobantePdf->applyFiscalAvanzadoFromDatos(*m_datos->datos());
    startDetached(cargarLogoEmpresa(*m_comprobantePdf, m_repository), QStringLiteral("[EmpresaScreen]"));
    // startUp() has these two loads in its batch as well, so they can be requested twice in a
    // short time. That is also true when the user switches groups.
    startDetached(m_finanzas->cargarCuentasEmpresa(), QStringLiteral("[EmpresaScreen]"));
    startDetached(m_finanzas->cargarInstrumentosYBilleteras(), QStringLiteral("[EmpresaScreen]"));
}

// An absent or empty anchor changes nothing: it does not cancel one that is still waiting.
void EmpresaScreen::setScrollAnchor(const std::optional<QString> &anchor)
{
    if (!anchor || anchor->isEmpty())
        return;
    m_anchor = anchor;
    QTimer::singleShot(0, this, &EmpresaScreen::scrollToAnchorIfNeeded);
}

// Works in steps, each one event-loop turn after the last: select the group, then move to the tab,
// then report the anchor as handled. For "prestamos" the tab is 2: the first step builds Finanzas,
// which opens on tab 0, and the next one animates to 2.
void EmpresaScreen::scrollToAnchorIfNeeded()
{
    const QString anchor = m_anchor.value_or(QString()).trimmed();
    if (anchor.isEmpty())
        return;
    const std::optional<int> tab = finanzasTabIndexForAnchor(anchor);
    // Anchor and tab are captured by value, because m_anchor may be replaced or reset before the
    // timer fires.
    QTimer::singleShot(0, this, [this, anchor, tab] {
        // Calls selectGroup() and not navigateTo(), so following an anchor neither starts the
        // extra reloads nor scrolls the page to the top.
        if (isFinanzasAnchor(anchor))
            selectGroup(1);
        // An anchor that names no finance tab leaves the selected group as it is, but still counts
        // as handled, so it is not kept for later.
        if (!tab) {
            anchorHandled();
            return;
        }
        QTimer::singleShot(0, this, [this, tab] {
            // While the data loads only the spinner is built: the tab stays on "Cuentas".
            if (m_finanzasTabs && !m_datos->loading() && m_selectedGroup == 1)
                m_finanzasTabs->animateTo(*tab);
            anchorHandled();
        });
    });
}

void EmpresaScreen::anchorHandled()
{
    // Cleared before the callback runs, so a new anchor set from inside the callback is not wiped
    // out.
    m_anchor.reset();
    if (m_onAnchorHandled)
        m_onAnchorHandled();
}

// The path taken when the user picks a group in the selector. Picking the current group again
// keeps its widgets, but still reloads the accounts and instruments for 1 and 3 and scrolls to the
// top.
void EmpresaScreen::navigateTo(int index)
{
    selectGroup(index);
    syncKorvanExpertSubpantalla();
    if (index == 1 || index == 3) {
        startDetached(m_finanzas->cargarCuentasEmpresa(), QStringLiteral("[EmpresaScreen]"));
        startDetached(m_finanzas->cargarInstrumentosYBilleteras(), QStringLiteral("[EmpresaScreen]"));
    }
    // The reloads of the accounts, instruments and logo on Finanzas and
    // Comprobantes come with those sections.
    if (m_scroll->verticalScrollBar()->value() != 0) {
        // No start value is given, so the animation begins at the current scroll position. It
        // deletes itself when it stops.
        auto *toTop = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
        toTop->setDuration(scrollToTopMs);
        toTop->setEasingCurve(QEasingCurve::OutCubic);
        toTop->setEndValue(0);
        toTop->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void EmpresaScreen::selectGroup(int index)
{
    const bool changed = index != m_selectedGroup;
    // Stored before rebuildGroup(), which reads it to decide what to build.
    m_selectedGroup = index;
    if (changed)
        rebuildGroup();
    if (changed && index == 3)
        onGrupoComprobantesMostrado();
    // Has to come after the rebuild: a new Empresa group starts with an empty members slot that
    // refresh() fills. It also runs when the index is unchanged, which brings the selector back in
    // line.
    refresh();
}

void EmpresaScreen::onGrupoComprobantesMostrado()
{
    // The logo, accounts and wallets may have changed elsewhere; each load reconciles its choice.
    startDetached(cargarLogoEmpresa(*m_comprobantePdf, m_repository), QStringLiteral("[EmpresaScreen]"));
    startDetached(m_finanzas->cargarCuentasEmpresa(), QStringLiteral("[EmpresaScreen]"));
    startDetached(m_finanzas->cargarInstrumentosYBilleteras(), QStringLiteral("[EmpresaScreen]"));
}

// Called after each load of the company data and on each change of the fiscal state, so the
// preview follows both. The whole identity is built anew and replaces the earlier one.
void EmpresaScreen::actualizarIdentidadComprobantePdf()
{
    const EmpresaCamposDatos &c = m_datos->campos();
    const std::optional<EmpresaDatos> &d = m_datos->datos();
    ComprobantePdfIdentidad id;
    id.ruc = c.ruc;
    id.razonSocial = c.razonSocial;
    id.nombreComercial = c.nombreComercial;
    id.domicilioFiscal = c.domicilioFiscal;
    id.emailContacto = c.emailContacto;
    id.telefonoContacto = c.telefonoContacto;
    // The location comes from the loaded data and not from the fields, and is set only if a ubigeo
    // id is present. A missing district or province becomes an empty text.
    if (d && d->idUbigeo)
        id.ubicacionFiscal = ComprobantePdfUbicacion{d->distrito.value_or(QString()), d->provincia.value_or(QString())};
    // The position decides the document: 0 invoice, 1 receipt, 2 credit note, 3 debit note. The
    // branch form has to keep this order.
    const auto &series = m_fiscal->sucursales.form.series;
    id.serieFactura = series[0];
    id.serieBoleta = series[1];
    id.serieNotaCredito = series[2];
    id.serieNotaDebito = series[3];
    m_comprobantePdf->setIdentidad(id);
}

QCoro::Task<void> EmpresaScreen::guardarFiscalAvanzado()
{
    const AliveGuard alive(this);
    // A second call while a save is running ends here, so a double click sends one save.
    if (m_comprobantePdf->saving())
        co_return;
    QCoro::Task<OperationOutcome<void>> saving = m_comprobantePdf->guardarFiscalAvanzado(m_repository);
    const OperationOutcome<void> outcome = co_await std::move(saving);
    // A stopped operation ends silently, with neither an error nor a success message. The alive
    // test comes first because the code below uses members.
    if (!alive || outcome.stopped())
        co_return;
    if (outcome.failed()) {
        MirethFeedback::error(outcome.error);
        co_return;
    }
    MirethFeedback::success(EmpresaComprobantePdfState::mensajeGuardado());
    // Reading the data again makes onDatosCargados() apply the advanced fiscal values as they were
    // stored, replacing what the form held.
    QCoro::Task<void> reload = m_datos->cargarDatos();
    co_await std::move(reload);
}

void EmpresaScreen::seleccionarYSubirLogoEmpresa()
{
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which takes no arguments.
    startDetached(::seleccionarYSubirLogoEmpresa(*m_comprobantePdf, m_repository, m_elegirLogo),
                  QStringLiteral("[EmpresaScreen]"));
}

void EmpresaScreen::syncKorvanExpertSubpantalla()
{
    // The token is replaced on every call, and the destructor passes the latest one to
    // clearSubpantalla().
    m_subpantallaRegistration = KorvanExpertContext::instance().updateSubpantalla(subpantallaForGroup(m_selectedGroup));
}

// The labels are handed over at construction, so a change between wide and narrow needs a new
// selector. The selected index is carried over, and the old widget is deleted first so that the
// slot never holds two.
void EmpresaScreen::rebuildSelector()
{
    delete m_selector;
    QList<SlidingPillOption> options;
    for (int i = 0; i < groupCount; ++i)
        options.append({QString::fromUtf8(kGroups[i].icon), groupLabel(i, m_wideLabels)});
    QPointer<EmpresaScreen> self(this);
    m_selector = new ModuleSlidingPillSelector(
        options,
        [self](int index) {
            if (self)
                self->navigateTo(index);
        },
        std::clamp(m_selectedGroup, 0, groupCount - 1), 18, m_selectorSlot);
    m_selector->setObjectName(QStringLiteral("empresaGroupSelector"));
    m_selectorSlot->layout()->addWidget(m_selector);
}

// Wraps the sections in a header and a glass panel. They arrive without a parent, and adding them
// to the layout makes them part of the returned widget, so deleting that one widget in
// rebuildGroup() frees them all.
QWidget *EmpresaScreen::buildGroupFrame(const QString &icon, const QString &title, const QList<QWidget *> &sections)
{
    auto *group = new QWidget;
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(KorvanPanels::serviciosSectionHeader(group, icon, title));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    for (QWidget *section : sections)
        column->addWidget(section);
    layout->addWidget(KorvanPanels::serviciosGlassPanelShell(group, content));
    // Room for the panel's shadow.
    layout->addSpacing(16);
    return group;
}

QWidget *EmpresaScreen::buildGrupoEmpresa()
{
    // The members section is made once the user's rights allow it (it loads as it is made).
    m_membersSection = new QWidget;
    m_membersSection->setObjectName(QStringLiteral("empresaAccesoRolesSlot"));
    // A layout built with a widget as parent installs itself on it, which is why the next line can
    // reach it through layout() and the pointer is not kept.
    new QVBoxLayout(m_membersSection);
    m_membersSection->layout()->setContentsMargins(0, 0, 0, 0);
    return buildGroupFrame(QStringLiteral("apartment_outlined"), QStringLiteral("Empresa"),
                           {new EmpresaIdentificacionSection(*m_datos), new EmpresaContactoSection(*m_datos),
                            m_membersSection});
}

QWidget *EmpresaScreen::buildGrupoFinanzas()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_finanzasTabs = new EmpresaFinanzasTabBar(content);
    column->addWidget(m_finanzasTabs);
    column->addSpacing(12);
    m_finanzasBody = new QStackedWidget(content);
    column->addWidget(m_finanzasBody);
    connect(m_finanzasTabs, &EmpresaFinanzasTabBar::currentChanged, this, &EmpresaScreen::showFinanzasTab);
    // The first body is built by this direct call, later ones through currentChanged.
    // m_finanzasBody must already be set, since showFinanzasTab() empties and fills it.
    showFinanzasTab(0);
    return buildGroupFrame(QStringLiteral("account_balance_wallet_outlined"), QStringLiteral("Finanzas"), {content});
}

QWidget *EmpresaScreen::buildFinanzasTabBody(int index)
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("empresaFinanzasTab%1").arg(index));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    // A negative index is treated as 0. The object name above keeps the index as it was passed.
    switch (std::clamp(index, 0, EmpresaFinanzasTabBar::tabCount - 1)) {
    case 0:
        column->addWidget(new EmpresaCuentasSection(*m_finanzas));
        break;
    case 1:
        column->addWidget(new EmpresaTarjetasSection(*m_finanzas));
        break;
    case 2:
        column->addWidget(new EmpresaPrestamosSection(*m_finanzas));
        column->addWidget(new EmpresaAportesSection(*m_finanzas));
        break;
    default:
        column->addWidget(new EmpresaBilleterasSection(*m_finanzas));
        break;
    }
    return body;
}

void EmpresaScreen::showFinanzasTab(int index)
{
    // The content of a tab is built again when the tab changes, and fades in.
    while (m_finanzasBody->count() > 0) {
        QWidget *old = m_finanzasBody->widget(0);
        // removeWidget() takes the page out of the stack, which lets the loop end, but does not
        // delete it. Deletion is deferred so that an event handler still running inside the old
        // body can return first.
        m_finanzasBody->removeWidget(old);
        old->deleteLater();
    }
    QWidget *body = buildFinanzasTabBody(index);
    m_finanzasBody->addWidget(body);
    auto *fade = new QGraphicsOpacityEffect(body);
    // Set to zero before the body is painted, and with no explicit start value the animation runs
    // from 0 to 1 over 200 ms.
    fade->setOpacity(0);
    body->setGraphicsEffect(fade);
    // Both the effect and the animation belong to the body, so a quick tab change during the fade
    // removes them with it.
    auto *fadeIn = new QPropertyAnimation(fade, "opacity", body);
    fadeIn->setDuration(200);
    fadeIn->setEasingCurve(QEasingCurve::OutCubic);
    fadeIn->setEndValue(1.0);
    // The effect goes once the fade ends, so the glass panel below draws unaltered.
    connect(fadeIn, &QPropertyAnimation::finished, body, [body] { body->setGraphicsEffect(nullptr); });
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    emit stateChanged();
}

// The four sections share m_fiscal, which stays alive when the group is deleted. Series typed in
// the branch section reach the PDF preview through that state's changed signal, even though the
// preview is in another group.
QWidget *EmpresaScreen::buildGrupoFiscal()
{
    return buildGroupFrame(
        QStringLiteral("gavel_outlined"), QStringLiteral("Fiscal & SUNAT"),
        {new EmpresaSucursalesSection(*m_datos, *m_fiscal), new EmpresaRegimenTributarioSection(*m_datos, *m_fiscal),
         new EmpresaCredencialesSunatCard(*m_fiscal), new EmpresaFacturacionElectronicaCard(*m_fiscal, m_fiscalDialogs)});
}

QWidget *EmpresaScreen::buildGrupoComprobantes()
{
    // The fetch callback captures the repository's address and not the screen, so a preview
    // request does not depend on the screen, but the repository must outlive it.
    EmpresaRepository *repository = &m_repository;
    ComprobantePdfEnginePreview::Fetch fetch = [repository](OrderedJsonObject body) {
        return repository->fetchComprobantePdfPreviewBody(std::move(body));
    };
    // Capturing this is enough here, because the group that keeps the callback is a descendant of
    // the screen and goes away with it.
    EmpresaComprobantePdfGrupo::SectionBody sectionBody = [this](ComprobantePdfSection section, QWidget *parent) {
        return buildComprobantePdfSectionBody(section, *m_comprobantePdf, [this] { seleccionarYSubirLogoEmpresa(); },
                                              parent);
    };
    auto *grupo = new EmpresaComprobantePdfGrupo(*m_comprobantePdf, std::move(sectionBody), std::move(fetch), [this] {
        startDetached(guardarFiscalAvanzado(), QStringLiteral("[EmpresaScreen]"));
    });
    return buildGroupFrame(QStringLiteral("picture_as_pdf_outlined"), QStringLiteral("Comprobantes PDF"), {grupo});
}

void EmpresaScreen::rebuildGroup()
{
    // A group that is left loses its view state (the Finanzas tab goes back to "Cuentas").
    delete m_groupView;
    // These three pointed into the group just deleted. They must be null before the new group is
    // built, because refresh(), finanzasTab() and the anchor code test them to learn which group
    // is present.
    m_finanzasTabs = nullptr;
    m_finanzasBody = nullptr;
    m_membersSection = nullptr;
    // Any index other than 1, 2 or 3 builds the Empresa group, so m_groupView is set on every
    // path.
    switch (m_selectedGroup) {
    case 1:
        m_groupView = buildGrupoFinanzas();
        break;
    case 2:
        m_groupView = buildGrupoFiscal();
        break;
    case 3:
        m_groupView = buildGrupoComprobantes();
        break;
    default:
        m_groupView = buildGrupoEmpresa();
        break;
    }
    m_groupView->setObjectName(QStringLiteral("empresaGrupo%1").arg(m_selectedGroup));
    m_groupSlot->layout()->addWidget(m_groupView);
}

// Can be called at any time and as often as needed: it reads the current state and sets
// visibility, texts and selection, without rebuilding the group. The spinner covers the whole body
// while loading, so an error banner only appears once the load has ended.
void EmpresaScreen::refresh()
{
    m_pages->setCurrentIndex(m_datos->loading() ? 0 : 1);
    const bool showTitle = m_shellVariant && m_shellVariant->showModuleScreenTitle();
    m_title->setShowModuleScreenTitle(showTitle);
    m_title->setVisible(showTitle);
    m_titleGap->setVisible(showTitle);
    m_header->setVisible(!showTitle);
    m_headerGap->setVisible(!showTitle);
    const std::optional<QString> &error = m_datos->error();
    m_errorBanner->setVisible(error.has_value());
    m_errorGap->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));
    if (m_selector)
        m_selector->setSelectedIndex(std::clamp(m_selectedGroup, 0, groupCount - 1));
    // Not null only while the Empresa group is built.
    if (m_membersSection) {
        const bool permitido = puedeGestionarUsuarios();
        // The section is made once, on the first refresh that finds the right granted. If the
        // right is lost later, it is hidden and not deleted, so it comes back without being built
        // again.
        if (permitido && !m_membersSection->findChild<EmpresaAccesoRolesSection *>())
            m_membersSection->layout()->addWidget(new EmpresaAccesoRolesSection(
                acceso_ui::conexionAlmacenada(m_serviceBaseUrl), m_permissions.data(), m_membersSection));
        m_membersSection->setVisible(permitido);
    }
    emit stateChanged();
}

// Applies the width thresholds. The wide layout has larger margins and a capped column, the narrow
// one uses all the width it can get.
void EmpresaScreen::relayout()
{
    const int w = width();
    const bool wideLabels = w >= wideLabelsWidth;
    // The selector is rebuilt only when the width crosses the threshold, not on every step of a
    // window being dragged.
    if (wideLabels != m_wideLabels) {
        m_wideLabels = wideLabels;
        rebuildSelector();
    }
    if (w >= wideBodyWidth) {
        m_columnLayout->setContentsMargins(24, 24, 24, 24);
        // The added 48 is the two side margins of 24 px, so the content itself can still reach
        // maxBodyWidth.
        m_column->setMaximumWidth(maxBodyWidth + 48);
    } else {
        m_columnLayout->setContentsMargins(12, 16, 12, 16);
        m_column->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Depends on the width of the window and not on this widget's, unlike the two thresholds
    // above.
    m_titleGap->setFixedHeight(KorvanTheme::windowWidthAtLeast(this, KorvanBreakpoint::toolbarWidth) ? 8 : 4);
}

void EmpresaScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}
