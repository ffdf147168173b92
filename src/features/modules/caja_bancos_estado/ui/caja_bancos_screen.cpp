/*
 * Shows the statement of one bank account, with its filters, summary cards, movements and a button
 * to open a transfer. The controller holds the data: its changed signal leads to
 * controladorCambiado(), which rebuilds the searchable rows and then refreshes the widgets through
 * reconstruir(). Two nested stacks decide what is seen, the outer one by the accounts and the
 * selection, the inner one by the state of the movements. Typing in the search runs only the inner
 * choice again, while a change of width also moves the filters and, at the narrow limit, swaps the
 * table for a list.
 */
#include "features/modules/caja_bancos_estado/ui/caja_bancos_screen.h"

#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/glass_summary_card.h"
#include "features/modules/caja_bancos_estado/controllers/caja_bancos_controller.h"
#include "features/modules/caja_bancos_estado/ui/estado_cuenta_vistas.h"
#include "features/modules/caja_bancos_estado/ui/transferir_entre_cuentas_sheet.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/korvan_theme_data.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elided_combo_box.h"
#include "widgets/elided_text_label.h"
#include "widgets/module_screen_parts.h"
#include "widgets/themed_icon_view.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTagPantalla = QStringLiteral("[CajaBancosScreen]");

// Codes other than PEN and USD come back exactly as they were given, so the combo still shows
// something for them.
QString nombreMoneda(const QString &codigo)
{
    const QString c = codigo.trimmed().toUpper();
    if (c == QLatin1String("PEN"))
        return QStringLiteral("Soles");
    if (c == QLatin1String("USD"))
        return QStringLiteral("Dólares");
    return codigo;
}

// The colour is passed as a function of the widget rather than as a fixed value, so it is read
// from the theme in force for that widget.
QWidget *iconoMuted(const QString &icono, QWidget *parent)
{
    return new ThemedIconView(icono, 44, [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurfaceVariant; },
                              parent);
}

// Equal stretches above and below keep the block in the vertical middle. Without a second text no
// label is made for it, so it leaves no gap.
QWidget *mensajeCentrado(QWidget *parent, const QString &icono, const QString &titulo, const QString &texto = {})
{
    auto *w = new QWidget(parent);
    auto *lay = new QVBoxLayout(w);
    lay->setSpacing(8);
    lay->addStretch(1);
    lay->addWidget(iconoMuted(icono, w), 0, Qt::AlignHCenter);
    auto *t = new QLabel(titulo, w);
    t->setAlignment(Qt::AlignCenter);
    QFont f = t->font();
    f.setWeight(QFont::DemiBold);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    t->setFont(f);
    lay->addWidget(t);
    if (!texto.isEmpty()) {
        auto *m = new QLabel(texto, w);
        m->setAlignment(Qt::AlignCenter);
        m->setWordWrap(true);
        lay->addWidget(m);
    }
    lay->addStretch(1);
    return w;
}

} // namespace

// Takes its parts from the providers and then installs the real transfer sheet. The other
// constructor leaves the opener empty, and the Transferir button stays disabled until
// setTransferenciaOpener() is called.
CajaBancosScreen::CajaBancosScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant, QWidget *parent)
    : CajaBancosScreen(providers.get<CajaBancosController>(), providers.get<FinanzasPeriodoStore>(),
                       &providers.get<EconomicosRepository>(), shellVariant, parent)
{
    setTransferenciaOpener([](QWidget *context, CajaBancosController &controller) {
        TransferirEntreCuentasSheet::abrir(context, controller);
    });
}

CajaBancosScreen::CajaBancosScreen(CajaBancosController &controller, FinanzasPeriodoStore &periodo,
                                   EconomicosRepository *economicos, ShellVariantNotifier *shellVariant, QWidget *parent)
    : MonthListPage(&periodo, moduleId, parent), m_controller(controller), m_economicos(economicos)
{
    setObjectName(QStringLiteral("CajaBancosScreen"));
    // The widgets must exist before the signals are connected and before the first
    // controladorCambiado(), since those handlers use them without testing for null.
    build(shellVariant);
    connect(&m_controller, &CajaBancosController::changed, this, &CajaBancosScreen::controladorCambiado);
    // A new search text changes only which rows are shown; the cards, the account combo and the
    // banner do not depend on it.
    connect(m_buscar, &QLineEdit::textChanged, this, &CajaBancosScreen::mostrarEstado);
    auto *refrescar = new QAction(this);
    refrescar->setShortcut(QKeySequence::Refresh);
    // The shortcut works while the focus is in this screen or in one of its children, so it does
    // not fire from elsewhere in the window.
    refrescar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refrescar, &QAction::triggered, this, [this] { startDetached(m_controller.loadMovimientos(), kTagPantalla); });
    addAction(refrescar);
    // Paints what the controller already holds, so the screen is filled before the load below has
    // an answer.
    controladorCambiado();
    // After the first frame, and only while the screen still exists.
    QTimer::singleShot(0, this, [this] { startDetached(m_controller.loadCuentas(), kTagPantalla); });
}

// The refresh is needed because the Transferir button is enabled only when an opener exists.
void CajaBancosScreen::setTransferenciaOpener(TransferenciaOpener opener)
{
    m_abrirTransferencia = std::move(opener);
    reconstruir();
}

// Creates the widgets once. Later changes go through reconstruir() and the methods it calls, which
// fill these same widgets; only the summary cards are made anew.
void CajaBancosScreen::build(ShellVariantNotifier *shellVariant)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a shell variant the title section is asked for with its title hidden.
    const bool conTitulo = shellVariant && shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *title = KorvanModuleViews::moduleScreenTitleSection(
        this, QStringLiteral("account_balance_outlined"), QStringLiteral("Caja y Bancos"), conTitulo);
    column->addWidget(title);
    followModuleScreenTitle(shellVariant, title);

    m_bannerPanel = new QWidget(this);
    // The style sheet set further down selects the panel by this name; if the two differ, the
    // banner loses its background and border.
    m_bannerPanel->setObjectName(QStringLiteral("CajaBancosBanner"));
    m_bannerPanel->setAttribute(Qt::WA_StyledBackground);
    auto *bannerRow = new QHBoxLayout(m_bannerPanel);
    bannerRow->setContentsMargins(14, 10, 14, 10);
    bannerRow->setSpacing(10);
    bannerRow->addWidget(new ThemedIconView(QStringLiteral("info_outline"), 20,
                                            [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; },
                                            m_bannerPanel),
                         0, Qt::AlignTop);
    m_banner = new QLabel(m_bannerPanel);
    m_banner->setWordWrap(true);
    bannerRow->addWidget(m_banner, 1);
    column->addWidget(m_bannerPanel);

    auto *barra = new QWidget(this);
    // The filters' widths follow the screen's; a stale one must never hold the screen wide.
    barra->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *barraLayout = new QVBoxLayout(barra);
    barraLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    m_buscar = new QLineEdit(barra);
    m_buscar->setObjectName(QStringLiteral("CajaBancosBuscar"));
    m_buscar->setClearButtonEnabled(true);
    m_filtros = new QWidget(barra);
    auto *filtros = new QHBoxLayout(m_filtros);
    filtros->setContentsMargins(0, 0, 0, 0);
    filtros->setSpacing(10);
    m_cuentas = new ElidedComboBox(m_filtros);
    m_cuentas->setObjectName(QStringLiteral("CajaBancosCuenta"));
    m_cuentas->setPlaceholderText(QStringLiteral("Seleccionar cuenta"));
    // Together with the policy below, the size hint counts six characters plus the icon rather
    // than the longest bank name. The actual width is fixed by colocarBarra().
    m_cuentas->setMinimumContentsLength(6);
    m_cuentas->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cuentas->setMinimumHeight(44);
    // activated comes only from the user's choice, so refilling the combo in llenarCuentas() does
    // not start a load. The id is read first because a changed signal refills the combo, and the
    // account is set before its movements are loaded.
    connect(m_cuentas, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        const QVariant id = m_cuentas->itemData(i);
        m_controller.setCuenta(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
        startDetached(m_controller.loadMovimientos(), kTagPantalla);
    });
    m_periodo = createPeriodoButton(
        QStringLiteral("CajaBancosPeriodo"),
        {.icon = QStringLiteral("calendar_month"), .tone = PeriodoFiltroButton::IconTone::onSurfaceVariant,
         .compactBelowWidth = anchoBarraCompacta},
        m_filtros);
    filtros->addWidget(m_cuentas);
    filtros->addWidget(m_periodo);
    // The search field and both filters are handed to the toolbar, which uses the same breakpoint
    // as colocarBarra() and the month button, so the three turn compact at one width.
    ExpandableSearchToolbarSettings ajustes;
    ajustes.controller = m_buscar;
    ajustes.hintText = QStringLiteral("Buscar movimientos…");
    ajustes.expandedHintText = QStringLiteral("Buscar movimiento o detalle...");
    ajustes.actions = {m_filtros};
    ajustes.compactBreakpoint = anchoBarraCompacta;
    ajustes.barHeight = 48;
    ajustes.actionsGap = 10;
    m_barraBusqueda = new ExpandableSearchToolbar(std::move(ajustes), barra);
    m_barraBusqueda->setObjectName(QStringLiteral("CajaBancosBarra"));
    barraLayout->addWidget(m_barraBusqueda);
    column->addWidget(barra);
    // Sets the widths of the combo, the month button and their container, so it can run only once
    // all three have been created.
    colocarBarra();

    // The outer stack: no accounts, no selection, or the content. reconstruir() chooses the page.
    m_cuerpo = new QStackedWidget(this);
    m_sinCuentas = mensajeCentrado(m_cuerpo, QStringLiteral("account_balance_outlined"),
                                   QStringLiteral("Sin cuentas configuradas"),
                                   QStringLiteral("Configura al menos una cuenta en Empresa para ver ingresos y salidas."));
    m_sinSeleccion = mensajeCentrado(m_cuerpo, QStringLiteral("account_balance_outlined"),
                                     QStringLiteral("Selecciona una cuenta"));
    m_contenido = new QWidget(m_cuerpo);
    auto *contenido = new QVBoxLayout(m_contenido);
    // The side margins are those of the toolbar, which keeps the cards and the table in line with
    // the search bar.
    contenido->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this).left(), 4,
                                  KorvanTheme::moduleToolbarBlockPadding(this).right(), 8);
    contenido->setSpacing(10);
    m_tarjetasLayout = new QGridLayout;
    m_tarjetasLayout->setSpacing(10);
    contenido->addLayout(m_tarjetasLayout);
    auto *cabecera = new QHBoxLayout;
    auto *titulo = new QLabel(QStringLiteral("Estado de cuenta"), m_contenido);
    QFont ft = titulo->font();
    ft.setWeight(QFont::DemiBold);
    ft.setPointSizeF(ft.pointSizeF() * 1.1);
    titulo->setFont(ft);
    cabecera->addWidget(titulo);
    cabecera->addStretch(1);
    m_transferir = new QPushButton(QStringLiteral("Transferir"), m_contenido);
    m_transferir->setMinimumHeight(40);
    m_transferir->setObjectName(QStringLiteral("CajaBancosTransferir"));
    connect(m_transferir, &QPushButton::clicked, this, [this] {
        // An empty std::function throws when called, so the opener is tested here as well as in
        // the button's enabled state.
        if (m_abrirTransferencia)
            m_abrirTransferencia(this, m_controller);
    });
    cabecera->addWidget(m_transferir);
    contenido->addLayout(cabecera);
    m_avisoCorte = new QLabel(m_contenido);
    m_avisoCorte->setObjectName(QStringLiteral("CajaBancosAvisoCorte"));
    m_avisoCorte->setWordWrap(true);
    contenido->addWidget(m_avisoCorte);

    // The inner stack: spinner, message, table or narrow list. mostrarEstado() chooses the page.
    // The message page serves both a failed load and a search without results, and holds an icon
    // for each, of which one is shown at a time.
    m_estado = new QStackedWidget(m_contenido);
    m_cargando = new QWidget(m_estado);
    auto *cargando = new QVBoxLayout(m_cargando);
    cargando->addStretch(1);
    cargando->addWidget(new CircularProgressIndicator(36, 4.0, m_cargando), 0, Qt::AlignHCenter);
    cargando->addStretch(1);
    m_estado->addWidget(m_cargando);
    m_paginaMensaje = new QWidget(m_estado);
    auto *pagina = new QVBoxLayout(m_paginaMensaje);
    pagina->setSpacing(8);
    pagina->addStretch(1);
    m_iconoSinCoincidencias = iconoMuted(QStringLiteral("search_off_outlined"), m_paginaMensaje);
    pagina->addWidget(m_iconoSinCoincidencias, 0, Qt::AlignHCenter);
    m_iconoFallo = new ThemedIconView(QStringLiteral("error_outline"), 44,
                                      [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }, m_paginaMensaje);
    pagina->addWidget(m_iconoFallo, 0, Qt::AlignHCenter);
    m_mensajeEstado = new QLabel(m_paginaMensaje);
    m_mensajeEstado->setObjectName(QStringLiteral("CajaBancosMensajeEstado"));
    m_mensajeEstado->setAlignment(Qt::AlignCenter);
    m_mensajeEstado->setWordWrap(true);
    pagina->addWidget(m_mensajeEstado);
    pagina->addStretch(1);
    m_estado->addWidget(m_paginaMensaje);
    // The table and the narrow list both live for as long as the screen does, but only the one
    // that suits the width receives the rows.
    m_tabla = new EstadoCuentaTabla(m_estado);
    m_tabla->setEconomicos(m_economicos);
    m_estado->addWidget(m_tabla);
    m_lista = new EstadoCuentaListaAngosta(m_estado);
    m_lista->setEconomicos(m_economicos);
    m_estado->addWidget(m_lista);
    contenido->addWidget(m_estado, 1);

    m_cuerpo->addWidget(m_sinCuentas);
    m_cuerpo->addWidget(m_sinSeleccion);
    m_cuerpo->addWidget(m_contenido);
    column->addWidget(m_cuerpo, 1);

    // Colours written into style sheets and icons are fixed values, so they are worked out again
    // here from the current theme.
    followKorvanTheme(this, [this] {
        const KorvanThemeData tema = KorvanTheme::of(this);
        QColor fondo = tema.scheme.error;
        // The error colour is laid thinly over the surface, at 22 % on a dark theme and 10 % on a
        // light one.
        fondo.setAlphaF(tema.dark ? 0.22 : 0.10);
        // HexArgb keeps the alpha of the background; the plain name() would drop it and paint the
        // banner in solid error colour. The text and border colours are opaque, so the short form
        // is enough for them.
        m_bannerPanel->setStyleSheet(
            QStringLiteral("#CajaBancosBanner { background: %1; border: 1px solid %3; border-radius: 12px; }"
                           "#CajaBancosBanner QLabel { color: %2; background: transparent; }")
                .arg(fondo.name(QColor::HexArgb), tema.scheme.onSurface.name(), tema.scheme.error.name()));
        m_avisoCorte->setStyleSheet(QStringLiteral("color: %1;").arg(tema.scheme.onSurfaceVariant.name()));
        // A tonal button: the secondary container, faded while fewer than two accounts exist.
        QColor apagado = tema.scheme.onSurface;
        apagado.setAlphaF(0.38);
        QColor fondoApagado = tema.scheme.onSurface;
        fondoApagado.setAlphaF(0.12);
        m_transferir->setIcon(MaterialIcons::icon(QStringLiteral("swap_horiz"), tema.scheme.onSecondaryContainer));
        m_transferir->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 20px; padding: 0 16px; min-height: 40px;"
                           " font-weight: 600; }"
                           "QPushButton:disabled { background: %3; color: %4; }")
                .arg(tema.scheme.secondaryContainer.name(), tema.scheme.onSecondaryContainer.name(),
                     fondoApagado.name(QColor::HexArgb), apagado.name(QColor::HexArgb)));
        // The month button's colours are in its style sheet: made again for the new theme.
        refreshPeriodoButton();
        colocarBarra();
        // The cards take their colours when they are created, so a new theme means new cards.
        llenarTarjetas();
    });
    auto *bannerFila = new QHBoxLayout;
    bannerFila->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this).left(), 8,
                                   KorvanTheme::moduleToolbarBlockPadding(this).right(), 0);
    // The banner moves from the column into a row of its own, which gives it the toolbar's side
    // margins. Index 1 puts that row under the title and above the search bar. removeWidget() does
    // not change the parent, so the panel still belongs to the screen.
    column->removeWidget(m_bannerPanel);
    bannerFila->addWidget(m_bannerPanel);
    column->insertLayout(1, bannerFila);
}

// The search takes one share, the account and the months two each; on wide
// windows each filter is as wide as the bars' period buttons.
void CajaBancosScreen::colocarBarra()
{
    // The full width of a filter, and also the upper limit for both in the compact layout.
    const int ancho = KorvanTheme::periodFilterBarButtonWidth(this);
    int cuenta = ancho;
    int periodo = ancho;
    if (!KorvanTheme::windowWidthAtLeast(this, anchoBarraCompacta)) {
        // Beside the search icon (48, a gap of 10, the frame's 12 a side): the
        // account takes three fifths (its bank names are the longer texts),
        // the months the rest.
        const QMargins m = KorvanTheme::moduleToolbarBlockPadding(this);
        // The last 10 is the gap between the two filters. At a width of 400 with side margins of
        // 16, 400 - 32 - 24 - 48 - 10 - 10 leaves 276: 165 for the account and 111 for the months,
        // if the full width allows it. max() stops a very narrow screen from giving a negative
        // share.
        const int fila = std::max(0, width() - m.left() - m.right() - 2 * 12 - 48 - 10 - 10);
        // Neither filter goes below 48, so with no room left both still keep that width.
        cuenta = std::clamp(fila * 3 / 5, 48, ancho);
        periodo = std::clamp(fila - cuenta, 48, ancho);
    }
    m_cuentas->setFixedWidth(cuenta);
    m_periodo->setFixedWidth(periodo);
    // The container is as wide as both filters plus the gap of 10 between them: 165 + 111 + 10 =
    // 286 in the example above.
    m_filtros->setFixedWidth(cuenta + periodo + 10);
}

// The filters follow each change of width, but the cards and the movements are laid out again only
// when the width crosses anchoAngosto. That spares building new cards at each step of a resize.
void CajaBancosScreen::widthChanged()
{
    colocarBarra();
    const bool angosto = width() < anchoAngosto;
    if (angosto == m_angosto)
        return;
    // Stored before the two calls below, since llenarTarjetas() picks the grid by it and
    // mostrarEstado() the view.
    m_angosto = angosto;
    llenarTarjetas();
    mostrarEstado();
}

// The rows must be replaced first: reconstruir() counts them for the incomplete-list notice and
// filters them for the table.
void CajaBancosScreen::controladorCambiado()
{
    m_busqueda.setFilas(estado_cuenta::construir(m_controller.fuenteEstadoCuenta()));
    reconstruir();
}

// Brings the widgets in line with the controller without building the rows again, so it can also
// run when only the opener has changed.
void CajaBancosScreen::reconstruir()
{
    const std::optional<QString> &error = m_controller.error();
    m_bannerPanel->setVisible(error.has_value());
    m_banner->setText(error.value_or(QString()));
    llenarCuentas();
    const bool cargando = m_controller.loading();
    // An empty list counts as "no accounts" only once loading has ended. During the first load
    // neither condition holds, so the content page is shown and its inner stack can display the
    // spinner.
    if (m_controller.cuentas().isEmpty() && !cargando)
        m_cuerpo->setCurrentWidget(m_sinCuentas);
    else if (!m_controller.cuentaSeleccionada() && !m_controller.cuentas().isEmpty())
        m_cuerpo->setCurrentWidget(m_sinSeleccion);
    else
        m_cuerpo->setCurrentWidget(m_contenido);
    // A transfer needs two accounts, so with one or none the button is disabled.
    m_transferir->setEnabled(m_controller.cuentas().size() >= 2 && m_abrirTransferencia);
    m_avisoCorte->setVisible(m_controller.listasCortadas());
    // The opening row is not a movement, so it is taken off the count: 201 rows are announced as
    // 200 movements.
    m_avisoCorte->setText(QStringLiteral("Lista incompleta: se muestran los primeros %1 movimientos; el saldo no se calcula.")
                              .arg(m_busqueda.filas().size() - 1));
    llenarTarjetas();
    mostrarEstado();
}

void CajaBancosScreen::llenarCuentas()
{
    // Clearing and filling move the current index; the blocker keeps the combo from announcing
    // those passing values.
    const QSignalBlocker quieto(m_cuentas);
    m_cuentas->clear();
    // Each item carries the account's own id, the one setCuenta() receives and
    // idCuentaSeleccionada() returns, not the ledger id used by the transfer form.
    for (const CuentaBancaria &c : m_controller.cuentas())
        m_cuentas->addItem(c.banco + QStringLiteral(" · ") + nombreMoneda(c.moneda), c.idCuenta);
    const std::optional<qint64> id = m_controller.idCuentaSeleccionada();
    // Index -1 shows the placeholder. It is used without a selection, and findData() also returns
    // it when the id is not in the list.
    m_cuentas->setCurrentIndex(id ? m_cuentas->findData(*id) : -1);
}

// Replaces the four cards with new ones built from the controller's current totals. It runs on a
// controller change, a theme change and a crossing of the narrow limit.
void CajaBancosScreen::llenarTarjetas()
{
    // Taking a widget out of the layout neither hides nor deletes it. The old card is hidden at
    // once because deleteLater() waits for the event loop, and until then it would still be drawn
    // beside the new ones.
    for (QWidget *w : std::as_const(m_tarjetas)) {
        m_tarjetasLayout->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    m_tarjetas.clear();
    const std::optional<CuentaBancaria> cuenta = m_controller.cuentaSeleccionada();
    const QString moneda = cuenta ? cuenta->moneda : QStringLiteral("PEN");
    // A total that is not known shows a dash, which keeps it apart from a real zero.
    const auto texto = [&moneda](const std::optional<Decimal> &v) {
        return v ? formatAppCurrency(*v, moneda) : QStringLiteral("—");
    };
    // mostrarEstado() makes the same choice for the statement's totals; change both together, or
    // the card and the table could show different income.
    const std::optional<Decimal> ingresos =
        cuenta ? m_controller.totalIngresosResumen(*cuenta) : m_controller.totalIngresos();
    const std::optional<Decimal> saldo = m_controller.saldoCierreKpiActual();
    const KorvanThemeData t = KorvanTheme::of(this);
    const QColor colorSaldo = saldo ? estado_cuenta_colores::saldo(this, *saldo) : t.scheme.onSurfaceVariant;
    // The icon takes the balance's colour only from zero upwards. With -50 the figure has the
    // colour for that balance while the icon stays muted, and with an unknown balance both are
    // muted.
    const QColor iconoSaldo = saldo && *saldo >= Decimal() ? colorSaldo : t.scheme.onSurfaceVariant;
    // The cards are created without a parent; adding them to the grid below gives them to the
    // widget that holds the layout.
    m_tarjetas << new GlassSummaryCard(QStringLiteral("Ingresos"), texto(ingresos), QStringLiteral("arrow_downward"),
                                       estado_cuenta_colores::positivo(this), estado_cuenta_colores::positivo(this))
               << new GlassSummaryCard(QStringLiteral("Salidas"), texto(m_controller.totalSalidas()),
                                       QStringLiteral("arrow_upward"), estado_cuenta_colores::negativo(this),
                                       estado_cuenta_colores::negativo(this))
               << new GlassSummaryCard(QStringLiteral("ITF"), texto(m_controller.totalItf()),
                                       QStringLiteral("receipt_long"), t.scheme.outline)
               << new GlassSummaryCard(QStringLiteral("Saldo"), texto(saldo), QStringLiteral("account_balance_wallet"),
                                       colorSaldo, colorSaldo, iconoSaldo);
    // One row of four from 600 px, a 2 × 2 grid below; in the row a long
    // figure takes a smaller type rather than an ellipsis.
    const bool dosColumnas = m_angosto;
    // In two columns, cards 0 and 1 fill the first row and 2 and 3 the second: card 3 goes to row
    // 3 / 2 = 1, column 3 % 2 = 1.
    for (int i = 0; i < m_tarjetas.size(); ++i) {
        m_tarjetas.at(i)->setObjectName(QStringLiteral("CajaBancosTarjeta%1").arg(i));
        // The cards share the row; their figures elide, they never widen the screen.
        m_tarjetas.at(i)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_tarjetas.at(i)->setMinimumWidth(0);
        // The cast holds because the list is filled just above with GlassSummaryCard objects and
        // nothing else.
        static_cast<GlassSummaryCard *>(m_tarjetas.at(i))->setValueFitsWidth(true);
        if (dosColumnas)
            m_tarjetasLayout->addWidget(m_tarjetas.at(i), i / 2, i % 2);
        else
            m_tarjetasLayout->addWidget(m_tarjetas.at(i), 0, i);
        // Must come after addWidget(): a card shown while it has no parent would open as a window
        // of its own.
        m_tarjetas.at(i)->show();
    }
}

// Chooses the inner page by order of precedence: first load, failure, search without results, and
// last the statement itself. The order matters, because after a failure the search could still
// find rows to show.
void CajaBancosScreen::mostrarEstado()
{
    // The spinner appears only when there is nothing to show yet. A reload over existing movements
    // leaves them on the screen instead of blanking it.
    const bool sinMovimientos =
        m_controller.cobros().isEmpty() && m_controller.pagos().isEmpty() && m_controller.transferencias().isEmpty();
    if (m_controller.loading() && sinMovimientos) {
        m_estado->setCurrentWidget(m_cargando);
        return;
    }
    // A failed load has no statement: its opening row would read as a real balance.
    if (m_controller.movimientosFallidos()) {
        // The controller's own message comes first; the general sentence is for a failure that
        // brings no text.
        m_mensajeEstado->setText(m_controller.error().value_or(QStringLiteral("No se pudieron cargar los movimientos.")));
        m_iconoFallo->show();
        m_iconoSinCoincidencias->hide();
        m_estado->setCurrentWidget(m_paginaMensaje);
        return;
    }
    QList<MovimientoItem> filas = m_busqueda.filtrar(m_buscar->text());
    if (filas.isEmpty()) {
        m_mensajeEstado->setText(QStringLiteral("Ningún movimiento coincide con la búsqueda"));
        m_iconoFallo->hide();
        m_iconoSinCoincidencias->show();
        m_estado->setCurrentWidget(m_paginaMensaje);
        return;
    }
    const std::optional<CuentaBancaria> cuenta = m_controller.cuentaSeleccionada();
    // The totals come from the controller, not from the filtered rows, so a search that leaves 3
    // of 50 movements does not alter them.
    EstadoCuentaTotales tot;
    tot.moneda = cuenta ? cuenta->moneda : QStringLiteral("PEN");
    tot.ingresos = cuenta ? m_controller.totalIngresosResumen(*cuenta) : m_controller.totalIngresos();
    tot.salidas = m_controller.totalSalidas();
    tot.itf = m_controller.totalItf();
    tot.saldo = m_controller.saldoCierreKpiActual();
    // The cast gives both branches of the conditional one common type. Only the view in use gets
    // data, which is why widthChanged() calls this method again when it swaps them.
    EstadoCuentaVistaBase *vista = m_angosto ? static_cast<EstadoCuentaVistaBase *>(m_lista) : m_tabla;
    // The rows are moved, not copied, so filas must not be read after this line.
    vista->setDatos(std::move(filas), tot);
    m_estado->setCurrentWidget(vista);
}
