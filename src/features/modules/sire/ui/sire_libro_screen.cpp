/*
 * Shows the SIRE book of purchases or sales for one month, and the flow that updates it from SIRE
 * or from a ZIP file. Widgets pass their input to SireLibroController, whose changed signal runs
 * reflejar(), and that writes the controller's state back into the widgets. With no mode chosen
 * the saved book is visible; choosing one swaps it for the body of that mode and, once there is a
 * result, the summary. The controller must exist before construir(), and the widgets before the
 * first reflejar(). Width takes a separate path, widthChanged(), which rearranges the bar, the
 * wheels and the metric chips.
 */
#include "features/modules/sire/ui/sire_libro_screen.h"

#include "core/async/async.h"
#include "core/io/save_file.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/save_file_dialog.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/sire/ui/sire_periodo_ruedas.h"
#include "features/modules/sire/ui/sire_registros_tabla.h"
#include "features/modules/sire/ui/sire_ui_comun.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_flow_layout.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/transparent_scroll_area.h"

#include <QScrollBar>
#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

namespace {

// Below this width the screen is compact: full-width period wheels, and metric chips in a row that
// scrolls sideways.
constexpr int kSireCompactoBajo = 600;
constexpr int kSireTokenEnFilaDesde = 720;
constexpr int kSireBusquedaAnchaDesde = 720;
// A fixed colour for the ready token, the same in the light and the dark theme.
constexpr QRgb kSireVerde700 = 0xFF388E3C;

QString sireCssColor(const QColor &c)
{
    return korvan_color::cssColor(c);
}

// Has the shape sireLabel() takes for a style, a function of the widget, so the colour is looked
// up in the theme and not frozen here.
KorvanTextStyle sireMuted(const QWidget *w)
{
    const KorvanThemeData t = KorvanTheme::of(w);
    return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant);
}

KorvanTextStyle sireError(const QWidget *w)
{
    const KorvanThemeData t = KorvanTheme::of(w);
    return t.text.bodyMedium.withColor(t.scheme.error);
}

// A framed surface; `elevado` for the raised flow card.
QFrame *sireMarco(QWidget *parent, const QString &nombre, bool elevado)
{
    auto *m = new QFrame(parent);
    m->setObjectName(nombre);
    // The selector uses the object name, so frames nested in this one keep their own border. The
    // name therefore has to be usable as a style sheet id.
    followKorvanTheme(m, [m, nombre, elevado] {
        const KorvanThemeData t = KorvanTheme::of(m);
        QColor borde = t.scheme.outlineVariant;
        borde.setAlphaF(0.7f);
        const QColor fondo = elevado ? (t.dark ? t.scheme.surfaceContainerHigh : t.scheme.surfaceContainerLowest)
                                     : (t.dark ? t.scheme.surfaceContainer : t.scheme.surfaceContainerLow);
        m->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                             .arg(nombre, sireCssColor(fondo), sireCssColor(borde)));
    });
    return m;
}

// A limit of 0 stands for no limit; 50 gives "50 filas".
QString sireEtiquetaFilas(int limite)
{
    return limite == 0 ? QStringLiteral("Todos") : QString::number(limite) + QStringLiteral(" filas");
}

} // namespace

// Supplies the file dialogs the controller calls, which keeps the controller itself free of
// widgets.
SireLibroDependencias SireLibroScreen::dependenciasReales(QWidget *owner)
{
    SireLibroDependencias d;
    // The dialogs open long after this function returns, so the owner is held by a QPointer, which
    // turns null if the widget is destroyed meanwhile.
    QPointer<QWidget> dueno(owner);
    d.elegirZip = [dueno]() -> std::optional<PlatformFile> {
        return chooseLocalFile(dueno, QStringLiteral("ZIP (*.zip *.ZIP)"));
    };
    d.elegirDestino = [dueno](QString titulo, QString nombre) {
        return pickSaveFilePath(dueno, std::move(titulo), std::move(nombre), QStringList{QStringLiteral("zip")});
    };
    return d;
}

// The order is fixed: the controller first, because construir() connects widgets to it and asks it
// for compras(); then the widgets; then the signals and the first reflejar(), which uses those
// widgets without checking them.
SireLibroScreen::SireLibroScreen(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos,
                                 ShellVariantNotifier *shellVariant, bool compras, SireLibroDependencias deps,
                                 QWidget *parent)
    : MonthListPage(periodos, compras ? QStringLiteral("stag_sire_compras") : QStringLiteral("stag_sire_ventas"), parent)
{
    setObjectName(compras ? QStringLiteral("stag_sire_compras_screen") : QStringLiteral("stag_sire_ventas_screen"));
    // The real dialogs step in only when neither dependency was given. A caller that passes just
    // one gets the other left empty.
    if (!deps.elegirZip && !deps.elegirDestino)
        deps = dependenciasReales(this);
    m_ctrl = std::make_unique<SireLibroController>(repo, periodos, compras, std::move(deps));
    // The one-month picker behind the chrome's month sets.
    setPeriodoPicker(pickerDeUnMes());
    construir(shellVariant);
    connect(m_ctrl.get(), &SireLibroController::changed, this, &SireLibroScreen::reflejar);
    connect(m_ctrl.get(), &SireLibroController::aviso, this, [](SireAvisoTipo tipo, const QString &texto) { sireAvisar(tipo, texto); });
    connect(m_ctrl.get(), &SireLibroController::periodoSireInferido, this, [this](int anio, int mes) {
        // Reads the member at the time of the signal, because ponerRuedas() replaces the wheels
        // when the width crosses the compact limit.
        if (m_ruedas)
            m_ruedas->mover(anio, mes);
    });
    // reflejar() picks the token button's icon colours from the theme, so a theme change has to
    // run it again.
    followKorvanTheme(this, [this] { reflejar(); });
    reflejar();
    // After the first frame, and only while the screen still exists.
    QTimer::singleShot(0, this, [this] { startDetached(m_ctrl->cargarLibroGuardado(), QStringLiteral("sire.libro")); });
}

// The controller is a member and is destroyed before the child widgets, which QWidget's destructor
// deletes later. Code that runs while the children go must not use m_ctrl.
SireLibroScreen::~SireLibroScreen() = default;

// Stacks title, bar, flow card and book area in one scrolling column. Texts that depend on state
// are left empty here for reflejar() to fill.
void SireLibroScreen::construir(ShellVariantNotifier *shellVariant)
{
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    m_scroll = transparentVerticalScrollArea(this, QStringLiteral("SireLibroScroll"));
    raiz->addWidget(m_scroll);
    // Has no parent yet; setWidget() at the end hands it to the scroll area, which then owns it.
    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(14);

    const bool titulo = shellVariant && shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *t = KorvanModuleViews::moduleDataScreenTitle(
        contenido, QStringLiteral("menu_book_outlined"),
        m_ctrl->compras() ? QStringLiteral("Libro de compras") : QStringLiteral("Libro de ventas"), titulo);
    col->addWidget(t);
    followModuleScreenTitle(shellVariant, t);

    col->addWidget(construirBarra());
    col->addWidget(construirFlujo());

    // Error, counter and table of the saved book share one widget, so reflejarLibro() can hide
    // them together while a mode is chosen.
    m_areaLibro = new QWidget(contenido);
    auto *lcol = new QVBoxLayout(m_areaLibro);
    lcol->setContentsMargins(0, 0, 0, 0);
    lcol->setSpacing(8);
    m_errorLibro = sireLabel(m_areaLibro, QStringLiteral("SireErrorLibro"), sireError);
    lcol->addWidget(m_errorLibro);
    m_mostrando = sireLabel(m_areaLibro, QStringLiteral("SireMostrando"), sireMuted);
    lcol->addWidget(m_mostrando);
    m_tablaLibro = new SireRegistrosTabla(m_ctrl->compras(), true, m_areaLibro);
    lcol->addWidget(m_tablaLibro);
    col->addWidget(m_areaLibro);
    // Takes up the spare height, so a short page stays at the top.
    col->addStretch(1);
    m_scroll->setWidget(contenido);
}

QFrame *SireLibroScreen::construirBarra()
{
    QFrame *barra = sireMarco(this, QStringLiteral("SireBarraLibro"), false);
    m_barra = new QGridLayout(barra);
    m_barra->setContentsMargins(10, 8, 10, 8);
    m_barra->setHorizontalSpacing(10);
    m_barra->setVerticalSpacing(8);
    m_busqueda = new QLineEdit(barra);
    m_busqueda->setObjectName(QStringLiteral("SireBusquedaLibro"));
    m_busqueda->setClearButtonEnabled(true);
    m_busqueda->setFixedHeight(48);
    m_busqueda->addAction(MaterialIcons::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    // The one link from the search to the controller. The compact field has none of its own and
    // reaches it by writing into this one.
    connect(m_busqueda, &QLineEdit::textChanged, m_ctrl.get(), &SireLibroController::setBusqueda);

    m_filas = new QPushButton(barra);
    m_filas->setObjectName(QStringLiteral("SireFilasBoton"));
    setKorvanStyleVariant(m_filas, KorvanStyleVariant::outlinedButton);
    m_filas->setFixedHeight(48);
    followKorvanTheme(m_filas, [this] { m_filas->setIcon(MaterialIcons::icon(QStringLiteral("layers"), KorvanTheme::brandIconColor(m_filas))); });
    connect(m_filas, &QPushButton::clicked, this, &SireLibroScreen::abrirMenuFilas);

    m_periodoBoton = createPeriodoButton(QStringLiteral("SirePeriodoLibro"),
                                         PeriodoFiltroButton::Look{QStringLiteral("calendar_month"),
                                                                   PeriodoFiltroButton::IconTone::primary, kSireCompactoBajo},
                                         barra);
    colocarBarra();
    return barra;
}

// Lays out the bar and builds the search layer for narrow windows. The layer is a child of the bar
// but not in its layout, so expandirBusqueda() and eventFilter() set its geometry by hand.
void SireLibroScreen::colocarBarra()
{
    m_barra->addWidget(m_busqueda, 0, 0);
    m_barra->addWidget(m_filas, 0, 1);
    m_barra->addWidget(m_periodoBoton, 0, 2);
    m_barra->setColumnStretch(0, 1);

    // Narrow windows: the search opens over the whole bar.
    m_busquedaCapa = new QFrame(m_barra->parentWidget());
    m_busquedaCapa->setObjectName(QStringLiteral("SireBusquedaCapa"));
    auto *fila = new QHBoxLayout(m_busquedaCapa);
    fila->setContentsMargins(10, 8, 10, 8);
    fila->setSpacing(8);
    m_busquedaCompacta = new QLineEdit(m_busquedaCapa);
    m_busquedaCompacta->setObjectName(QStringLiteral("SireBusquedaCompacta"));
    m_busquedaCompacta->setFixedHeight(48);
    m_busquedaCompacta->addAction(MaterialIcons::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_busquedaCompacta->setPlaceholderText(m_ctrl->compras() ? QStringLiteral("Buscar proveedor o documento...")
                                                             : QStringLiteral("Buscar cliente o documento..."));
    fila->addWidget(m_busquedaCompacta, 1);
    m_cerrarBusqueda = new QToolButton(m_busquedaCapa);
    m_cerrarBusqueda->setObjectName(QStringLiteral("SireCerrarBusqueda"));
    m_cerrarBusqueda->setToolTip(QStringLiteral("Cerrar"));
    m_cerrarBusqueda->setFixedSize(40, 40);
    fila->addWidget(m_cerrarBusqueda);
    followKorvanTheme(m_busquedaCapa, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_busquedaCapa);
        m_busquedaCapa->setStyleSheet(QStringLiteral("QFrame#SireBusquedaCapa { background: %1; border-radius: 14px; }")
                                          .arg(sireCssColor(t.dark ? t.scheme.surfaceContainer : t.scheme.surfaceContainerLow)));
        m_cerrarBusqueda->setIcon(MaterialIcons::icon(QStringLiteral("close"), t.scheme.onSurfaceVariant));
    });
    m_busquedaCapa->hide();
    // Both fields edit the one search text.
    connect(m_busquedaCompacta, &QLineEdit::textChanged, this, [this](const QString &texto) {
        // The comparison stops the two fields from answering each other endlessly. It also spares
        // the field being typed in a setText(), which would throw its cursor to the end.
        if (m_busqueda->text() != texto)
            m_busqueda->setText(texto);
    });
    connect(m_busqueda, &QLineEdit::textChanged, this, [this](const QString &texto) {
        if (m_busquedaCompacta->text() != texto)
            m_busquedaCompacta->setText(texto);
    });
    connect(m_cerrarBusqueda, &QToolButton::clicked, this, [this] { expandirBusqueda(false); });
    // Two objects are watched: the field, to open the layer, and the bar, to keep the layer at its
    // size.
    m_busqueda->installEventFilter(this);
    m_barra->parentWidget()->installEventFilter(this);
}

void SireLibroScreen::expandirBusqueda(bool expandir)
{
    // More than a shortcut: widthChanged() asks to close on each change at a wide width, and
    // without this return every such call would clear the search.
    if (expandir == m_busquedaExpandida)
        return;
    m_busquedaExpandida = expandir;
    if (expandir) {
        // The inset of 1 leaves the bar's border visible around the layer.
        m_busquedaCapa->setGeometry(m_barra->parentWidget()->rect().adjusted(1, 1, -1, -1));
        m_busquedaCapa->raise();
        m_busquedaCapa->show();
        m_busquedaCompacta->setFocus();
        return;
    }
    m_busquedaCapa->hide();
    // Closing the layer drops the search. Clearing this field is enough, since its textChanged
    // empties the compact one and informs the controller. The same happens when the window is
    // widened with the layer open.
    m_busqueda->clear();
    m_busquedaCompacta->clearFocus();
    m_busqueda->clearFocus();
}

bool SireLibroScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Focus is watched along with the mouse so that the Tab key opens the layer too. A click can
    // raise both events and queue two calls; the second finds the layer open and returns.
    if (watched == m_busqueda && width() < kSireBusquedaAnchaDesde
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn)) {
        // Deferred: the press that opens the layer must not land in the narrow field.
        QMetaObject::invokeMethod(this, [this] { expandirBusqueda(true); }, Qt::QueuedConnection);
    }
    if (m_busquedaCapa && watched == m_barra->parentWidget() && event->type() == QEvent::Resize)
        m_busquedaCapa->setGeometry(m_barra->parentWidget()->rect().adjusted(1, 1, -1, -1));
    // The event is observed and not consumed, so the base class and the field still get it.
    return MonthListPage::eventFilter(watched, event);
}

// Builds a new menu on each click, so the tick comes from the current limit, and WA_DeleteOnClose
// disposes of it afterwards.
void SireLibroScreen::abrirMenuFilas()
{
    auto *menu = new QMenu(m_filas);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int limite : SireLibroGuardado::opcionesLimite()) {
        QAction *a = menu->addAction(limite == 0 ? QStringLiteral("Mostrar todos")
                                                 : QStringLiteral("Mostrar ") + QString::number(limite));
        a->setCheckable(true);
        a->setChecked(limite == m_ctrl->limiteFilas());
        connect(a, &QAction::triggered, this, [this, limite] { m_ctrl->setLimiteFilas(limite); });
    }
    // popup() returns at once, unlike exec(); the choice arrives later through the actions'
    // triggered signal.
    menu->popup(m_filas->mapToGlobal(QPoint(0, m_filas->height())));
}

// Holds the two mode chips, one body per mode and the summary both modes share. Everything is
// created once and reflejar() shows the part that applies.
QFrame *SireLibroScreen::construirFlujo()
{
    QFrame *card = sireMarco(this, QStringLiteral("SireFlujoCard"), true);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(12);
    QLabel *titulo = sireLabel(card, QStringLiteral("SireFlujoTitulo"), [](const QWidget *w) {
        return KorvanTheme::cardMetaStyle(w).withWeight(900);
    });
    titulo->setText(m_ctrl->compras() ? QStringLiteral("ACTUALIZA LIBRO DE COMPRAS") : QStringLiteral("ACTUALIZA LIBRO DE VENTAS"));
    col->addWidget(titulo);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(10);
    // The mode string must match the ones reflejar() compares with, "sire" and "zip".
    const auto chip = [this, card](const QString &icono, const QString &texto, const QString &modo) {
        auto *b = new QPushButton(texto, card);
        b->setCheckable(true);
        b->setFixedHeight(48);
        setKorvanStyleVariant(b, KorvanStyleVariant::outlinedButton);
        followKorvanTheme(b, [b, icono] { b->setIcon(MaterialIcons::icon(icono, KorvanTheme::brandIconColor(b))); });
        // Connected to clicked and not to toggled: reflejar() calls setChecked(), and toggled
        // would send that back to the controller as a new choice.
        connect(b, &QPushButton::clicked, this, [this, modo] { m_ctrl->pickModo(modo); });
        return b;
    };
    m_chipSire = chip(QStringLiteral("download"), QStringLiteral("Desde SIRE"), QStringLiteral("sire"));
    m_chipSire->setObjectName(QStringLiteral("SireChipSire"));
    m_chipArchivo = chip(QStringLiteral("upload_file"), QStringLiteral("Desde Archivo"), QStringLiteral("zip"));
    m_chipArchivo->setObjectName(QStringLiteral("SireChipArchivo"));
    chips->addWidget(m_chipSire, 1);
    chips->addWidget(m_chipArchivo, 1);
    col->addLayout(chips);

    m_divisor = new QFrame(card);
    m_divisor->setFrameShape(QFrame::HLine);
    col->addWidget(m_divisor);

    // "Desde SIRE"
    m_cuerpoSire = new QWidget(card);
    auto *scol = new QVBoxLayout(m_cuerpoSire);
    scol->setContentsMargins(0, 0, 0, 0);
    scol->setSpacing(12);
    QLabel *periodoTitulo = sireLabel(m_cuerpoSire, QStringLiteral("SirePeriodoTitulo"), [](const QWidget *w) {
        return KorvanTheme::of(w).text.titleSmall;
    });
    periodoTitulo->setText(QStringLiteral("Período tributario para descargar desde SUNAT"));
    scol->addWidget(periodoTitulo);
    // A layout of its own for the wheels, so ponerRuedas() can swap them without losing their
    // place in the column.
    m_ruedasHost = new QVBoxLayout;
    scol->addLayout(m_ruedasHost);
    ponerRuedas();

    // A plain QBoxLayout, because widthChanged() turns it from a row into a column.
    m_filaToken = new QBoxLayout(QBoxLayout::LeftToRight);
    m_filaToken->setSpacing(12);
    m_token = new QPushButton(m_cuerpoSire);
    m_token->setObjectName(QStringLiteral("SireBotonToken"));
    m_token->setFixedHeight(56);
    setKorvanStyleVariant(m_token, KorvanStyleVariant::outlinedButton);
    // The job is started and not awaited, so the click returns at once; reflejar() shows its
    // progress from the controller's obteniendoToken() and tokenListo().
    connect(m_token, &QPushButton::clicked, this, [this] { startDetached(m_ctrl->obtenerTokenSire(), QStringLiteral("sire.token")); });
    m_ticket = new QLineEdit(m_cuerpoSire);
    m_ticket->setObjectName(QStringLiteral("SireTicket"));
    m_ticket->setPlaceholderText(QStringLiteral("Ticket existente (opcional)"));
    m_ticket->setFixedHeight(56);
    connect(m_ticket, &QLineEdit::textChanged, m_ctrl.get(), &SireLibroController::setTicket);
    m_filaToken->addWidget(m_token, 2);
    m_filaToken->addWidget(m_ticket, 1);
    scol->addLayout(m_filaToken);

    m_descargar = new BusyIconButton(QStringLiteral("download"), QString(), m_cuerpoSire);
    m_descargar->setObjectName(QStringLiteral("SireBotonDescargar"));
    m_descargar->setFixedHeight(48);
    connect(m_descargar, &QPushButton::clicked, this, [this] { startDetached(m_ctrl->descargarDesdeSire(), QStringLiteral("sire.descarga")); });
    scol->addWidget(m_descargar);
    m_notaDescarga = sireLabel(m_cuerpoSire, QStringLiteral("SireNotaDescarga"), sireMuted);
    scol->addWidget(m_notaDescarga);
    col->addWidget(m_cuerpoSire);

    // "Desde Archivo"
    m_cuerpoZip = new QWidget(card);
    auto *zcol = new QVBoxLayout(m_cuerpoZip);
    zcol->setContentsMargins(0, 0, 0, 0);
    m_cargarZip = new BusyIconButton(QStringLiteral("upload_file"), QStringLiteral("Cargar ZIP"), m_cuerpoZip);
    m_cargarZip->setObjectName(QStringLiteral("SireBotonCargarZip"));
    m_cargarZip->setFixedHeight(48);
    connect(m_cargarZip, &QPushButton::clicked, this, [this] { startDetached(m_ctrl->elegirYSubirZip(), QStringLiteral("sire.zip")); });
    zcol->addWidget(m_cargarZip);
    col->addWidget(m_cuerpoZip);

    col->addWidget(construirResumen());
    m_errorFlujo = sireLabel(card, QStringLiteral("SireErrorFlujo"), sireError);
    col->addWidget(m_errorFlujo);
    return card;
}

// Replaces the wheels instead of adjusting them, because the compact form is a constructor
// argument. The new ones start from the controller's year and month, so the chosen period survives
// the swap. Needs m_cuerpoSire and m_ruedasHost in place.
void SireLibroScreen::ponerRuedas()
{
    if (m_ruedas) {
        // Gone from the layout at once; deleted once the event that asked for it ends.
        m_ruedas->hide();
        m_ruedasHost->removeWidget(m_ruedas);
        m_ruedas->deleteLater();
    }
    m_ruedas = new SirePeriodoRuedas(m_ctrl->anioSire(), m_ctrl->mesSire(), m_compacto, m_cuerpoSire);
    if (!m_compacto)
        m_ruedas->setFixedWidth(420);
    // Without an alignment the widget fills the layout's width, as compact wants; otherwise the
    // fixed 420 is centred.
    m_ruedasHost->addWidget(m_ruedas, 0, m_compacto ? Qt::Alignment() : Qt::AlignHCenter);
    m_ruedas->show();
    // Made again for each new set of wheels, since the old connection disappears with the old
    // widget.
    connect(m_ruedas, &SirePeriodoRuedas::periodoCambiado, m_ctrl.get(), &SireLibroController::setPeriodoSire);
}

// Builds the result card: metric chips that also act as filters, the table, and at the end either
// the save button or the note that there is nothing to save.
QFrame *SireLibroScreen::construirResumen()
{
    m_resumen = sireMarco(this, QStringLiteral("SireResumenCard"), false);
    auto *col = new QVBoxLayout(m_resumen);
    col->setContentsMargins(14, 12, 14, 14);
    col->setSpacing(10);
    QLabel *titulo = sireLabel(m_resumen, QStringLiteral("SireResumenTitulo"), [](const QWidget *w) {
        return KorvanTheme::of(w).text.titleMedium.withWeight(700);
    });
    titulo->setText(QStringLiteral("Resumen del procesamiento"));
    col->addWidget(titulo);

    auto *tira = sireMarco(m_resumen, QStringLiteral("SireMetricas"), false);
    m_filaMetricas = new QBoxLayout(QBoxLayout::LeftToRight, tira);
    m_filaMetricas->setContentsMargins(10, 8, 10, 8);
    // The chips have two homes, the wrapping block and the sideways row, of which
    // colocarMetricas() shows one. They are created in the wrapping block.
    m_filaMetricas->setSpacing(8);
    // From 600 the chips wrap; narrower they and "Guardar ZIP" scroll sideways as one row.
    m_chipsFlujo = new QWidget(tira);
    m_chipsFlujo->setObjectName(QStringLiteral("SireMetricasFlujo"));
    m_flujoMetricas = new KorvanFlowLayout(m_chipsFlujo, 8, 8);
    m_flujoMetricas->setContentsMargins(0, 0, 0, 0);
    auto *desliza = new QScrollArea(tira);
    m_deslizaMetricas = desliza;
    desliza->setObjectName(QStringLiteral("SireMetricasScroll"));
    desliza->setFrameShape(QFrame::NoFrame);
    desliza->setWidgetResizable(true);
    desliza->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desliza->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    desliza->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *chipsHost = new QWidget;
    m_filaDesliza = new QHBoxLayout(chipsHost);
    m_filaDesliza->setContentsMargins(0, 0, 0, 0);
    m_filaDesliza->setSpacing(8);
    // The order is a contract with reflejarResumen(), which pairs chip i with the i-th count and
    // compares i with the filter's numeric value. A new chip needs its place in the enum and in
    // that list of counts.
    const QList<std::pair<SireFiltroResumen, QString>> chips{
        {SireFiltroResumen::todos, QStringLiteral("Total procesado")},
        {SireFiltroResumen::nuevos, QStringLiteral("Nuevos a guardar")},
        {SireFiltroResumen::enBd, QStringLiteral("Ya en BD")},
        {SireFiltroResumen::errores, QStringLiteral("Errores")},
        {SireFiltroResumen::advertencias, QStringLiteral("Advertencias")}};
    for (const auto &[filtro, etiqueta] : chips) {
        auto *b = new QPushButton(m_chipsFlujo);
        b->setCheckable(true);
        // The bare label is stored apart because the visible text is rewritten with the count at
        // each update.
        b->setProperty("sireEtiqueta", etiqueta);
        setKorvanStyleVariant(b, KorvanStyleVariant::chip);
        // A copy for the lambda, which outlives this local list.
        const SireFiltroResumen f = filtro;
        connect(b, &QPushButton::clicked, this, [this, f] { m_ctrl->tocarFiltro(f); });
        m_flujoMetricas->addWidget(b);
        m_metricas.append(b);
    }
    // The stretch stays last in the row; colocarMetricas() inserts by index to keep the chips
    // ahead of it.
    m_filaDesliza->addStretch(1);
    desliza->setWidget(chipsHost);
    desliza->hide();
    m_filaMetricas->addWidget(m_chipsFlujo, 1);
    m_filaMetricas->addWidget(desliza, 1);
    m_guardarZip = new QPushButton(QStringLiteral("Guardar ZIP"), tira);
    m_guardarZip->setObjectName(QStringLiteral("SireGuardarZip"));
    setKorvanStyleVariant(m_guardarZip, KorvanStyleVariant::outlinedButton);
    followKorvanTheme(m_guardarZip, [this] {
        m_guardarZip->setIcon(MaterialIcons::icon(QStringLiteral("download"), KorvanTheme::brandIconColor(m_guardarZip)));
    });
    connect(m_guardarZip, &QPushButton::clicked, this,
            [this] { startDetached(m_ctrl->guardarZipDescargado(), QStringLiteral("sire.guardarzip")); });
    m_filaMetricas->addWidget(m_guardarZip, 0, Qt::AlignRight | Qt::AlignTop);
    col->addWidget(tira);

    m_subtitulo = sireLabel(m_resumen, QStringLiteral("SireResumenSubtitulo"), [](const QWidget *w) {
        return KorvanTheme::of(w).text.titleSmall;
    });
    col->addWidget(m_subtitulo);
    m_tablaResumen = new SireRegistrosTabla(m_ctrl->compras(), false, m_resumen);
    col->addWidget(m_tablaResumen);
    m_notaGuardar = sireLabel(m_resumen, QStringLiteral("SireNotaGuardar"), [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.bodyMedium.withColor(t.scheme.primary);
    });
    col->addWidget(m_notaGuardar);
    // Created without text: the label depends on the result and on whether a save is running.
    m_guardar = new BusyIconButton(QStringLiteral("save"), QString(), m_resumen);
    m_guardar->setObjectName(QStringLiteral("SireBotonGuardar"));
    m_guardar->setFixedHeight(48);
    connect(m_guardar, &QPushButton::clicked, this, [this] { startDetached(m_ctrl->guardarEnBd(), QStringLiteral("sire.guardar")); });
    col->addWidget(m_guardar);
    m_sinRegistros = sireLabel(m_resumen, QStringLiteral("SireSinRegistros"),
                               [](const QWidget *w) { return sireMuted(w).withItalic(); });
    m_sinRegistros->setText(QStringLiteral("No hay registros válidos para guardar."));
    col->addWidget(m_sinRegistros);
    return m_resumen;
}

// Applies the width limits. At 700, for example, the wheels are the wide ones, "Guardar ZIP" sits
// under the chips, the ticket and the token are stacked, and the search is just its icon.
void SireLibroScreen::widthChanged()
{
    const int ancho = width();
    const bool compacto = ancho < kSireCompactoBajo;
    // The wheels are rebuilt only when the limit is crossed; doing it on every resize step would
    // interrupt whoever is turning them.
    if (compacto != m_compacto) {
        m_compacto = compacto;
        ponerRuedas();
    }
    refrescarPeriodo();
    colocarMetricas(ancho < kSireCompactoBajo ? FormaMetricas::desliza
                    : ancho < 840                ? FormaMetricas::botonDebajo
                                                 : FormaMetricas::enFila);
    // BottomToTop puts the first widget lowest, so in the narrow form the ticket field stands
    // above the token button.
    m_filaToken->setDirection(ancho >= kSireTokenEnFilaDesde ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
    m_busqueda->setMinimumWidth(ancho >= kSireBusquedaAnchaDesde ? 220 : 48);
    // No placeholder in the narrow field: at its minimum of 48 there is little room beside the
    // icon.
    m_busqueda->setPlaceholderText(ancho >= kSireBusquedaAnchaDesde ? QStringLiteral("Buscar...") : QString());
    if (ancho >= kSireBusquedaAnchaDesde)
        expandirBusqueda(false);
}

// Takes the chips and the ZIP button out of wherever they are and inserts them again for the new
// form, then restores visibility, which the change of parent disturbs.
void SireLibroScreen::colocarMetricas(FormaMetricas forma)
{
    if (forma == m_formaMetricas)
        return;
    m_formaMetricas = forma;
    const bool desliza = forma == FormaMetricas::desliza;
    // The chips (and, narrow, the button after them) move between the wrapping
    // block and the sideways row; a move to another parent hides a widget.
    const bool zipOculto = m_guardarZip->isHidden();
    // Removed from both layouts without asking which one holds it, because removing a widget a
    // layout does not have changes nothing.
    m_filaMetricas->removeWidget(m_guardarZip);
    m_filaDesliza->removeWidget(m_guardarZip);
    for (QPushButton *b : std::as_const(m_metricas)) {
        m_flujoMetricas->removeWidget(b);
        m_filaDesliza->removeWidget(b);
    }
    if (desliza) {
        // After the removal the row holds just its stretch, so the five chips take places 0 to 4,
        // the button 5, and the stretch ends up last.
        int i = 0;
        for (QPushButton *b : std::as_const(m_metricas))
            m_filaDesliza->insertWidget(i++, b);
        m_filaDesliza->insertWidget(i, m_guardarZip);
    } else {
        for (QPushButton *b : std::as_const(m_metricas))
            m_flujoMetricas->addWidget(b);
        m_filaMetricas->addWidget(m_guardarZip, 0, Qt::AlignRight | Qt::AlignTop);
    }
    // From 840 the wrapped chips and "Guardar ZIP" share a row, the button last;
    // narrower it sits under them on the right.
    m_filaMetricas->setDirection(forma == FormaMetricas::botonDebajo ? QBoxLayout::TopToBottom
                                                                     : QBoxLayout::LeftToRight);
    m_guardarZip->setHidden(zipOculto);
    // Chips are not hidden one by one anywhere here, so they can all be shown without remembering
    // a previous state, unlike the ZIP button.
    for (QPushButton *b : std::as_const(m_metricas))
        b->show();
    m_chipsFlujo->setVisible(!desliza);
    m_deslizaMetricas->setVisible(desliza);
    // The height includes the horizontal scroll bar, which would otherwise take its space from the
    // chips.
    if (desliza)
        m_deslizaMetricas->setFixedHeight(m_deslizaMetricas->widget()->sizeHint().height()
                                          + m_deslizaMetricas->horizontalScrollBar()->sizeHint().height());
}

void SireLibroScreen::refrescarPeriodo()
{
    m_periodoBoton->refresh();
    // Narrow: the month button takes what the rows button leaves on its line.
    if (m_compacto) {
        m_periodoBoton->setMinimumWidth(m_periodoBoton->minimumSizeHint().width());
        // QWIDGETSIZE_MAX is Qt's value for no upper limit, so the layout is free to widen the
        // button.
        m_periodoBoton->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

// A cancelled or empty selection changes nothing, and from a longer one the first month counts.
// The book is loaded only if the controller reports that it applied the month.
void SireLibroScreen::periodoElegido(const MesesSeleccion &meses)
{
    if (!meses || meses->isEmpty())
        return;
    if (m_ctrl->aplicarPeriodoLibro(meses->first()))
        startDetached(m_ctrl->cargarLibroGuardado(), QStringLiteral("sire.libro"));
}

// Rewrites the screen from the controller's state and keeps none of its own, so it can run at any
// time and any number of times. It must not ask the controller for changes: their signal would
// lead straight back here.
void SireLibroScreen::reflejar()
{
    const SireLibroController &c = *m_ctrl;
    const std::optional<QString> &modo = c.modo();
    const bool sire = modo && *modo == QLatin1String("sire");
    const bool zip = modo && *modo == QLatin1String("zip");
    m_chipSire->setChecked(sire);
    m_chipArchivo->setChecked(zip);
    for (QPushButton *b : {m_chipSire, m_chipArchivo}) {
        // Bold follows the check, so the chosen mode stands out by more than its colour.
        QFont f = b->font();
        f.setBold(b->isChecked());
        b->setFont(f);
    }
    m_divisor->setVisible(sire || zip);
    m_cuerpoSire->setVisible(sire);
    m_cuerpoZip->setVisible(zip);

    // The token button: obtaining, ready (asks again) or not yet.
    const KorvanThemeData t = KorvanTheme::of(this);
    // Checked before tokenListo(), so asking again with a token in hand shows the wait and not
    // "Token listo".
    if (c.obteniendoToken()) {
        m_token->setText(QStringLiteral("Obteniendo token..."));
        m_token->setIcon(MaterialIcons::icon(QStringLiteral("hourglass_top"), t.scheme.onSurfaceVariant));
    } else if (c.tokenListo()) {
        m_token->setText(QStringLiteral("Token listo"));
        m_token->setIcon(MaterialIcons::icon(QStringLiteral("check_circle"), QColor(kSireVerde700)));
    } else {
        m_token->setText(QStringLiteral("Obtener token"));
        m_token->setIcon(MaterialIcons::icon(QStringLiteral("key"), KorvanTheme::brandIconColor(this)));
    }
    m_token->setEnabled(!c.obteniendoToken());
    // The download button appears with the token; within that, a cooldown changes its icon and
    // descargaBloqueada() decides whether it can be pressed.
    m_descargar->setVisible(c.tokenListo());
    m_descargar->setText(c.etiquetaBotonDescargar());
    m_descargar->setIconName(c.cooldownSegundos() > 0 ? QStringLiteral("timer") : QStringLiteral("download"));
    m_descargar->setBusy(c.descargandoSire());
    m_descargar->setEnabled(!c.descargaBloqueada());
    const QString nota = c.tokenListo() ? c.notaDescarga() : QString();
    m_notaDescarga->setText(nota);
    m_notaDescarga->setVisible(!nota.isEmpty());
    m_cargarZip->setText(c.procesandoZip() ? QStringLiteral("Procesando...") : QStringLiteral("Cargar ZIP"));
    m_cargarZip->setBusy(c.procesandoZip());

    reflejarResumen();
    // One error, two places: here while a mode is chosen, and above the book in reflejarLibro()
    // when none is.
    const bool errorFlujo = (sire || zip) && c.error() && !c.error()->isEmpty();
    m_errorFlujo->setText(errorFlujo ? *c.error() : QString());
    m_errorFlujo->setVisible(errorFlujo);

    m_periodoBoton->setCargando(c.cargandoLibro());
    refrescarPeriodo();
    m_filas->setText(sireEtiquetaFilas(c.limiteFilas()));
    reflejarLibro();
}

void SireLibroScreen::reflejarResumen()
{
    const SireLibroController &c = *m_ctrl;
    const bool sire = c.modo() && *c.modo() == QLatin1String("sire");
    const bool zip = c.modo() && *c.modo() == QLatin1String("zip");
    // A result alone is enough in ZIP mode. In SIRE mode the download must also have succeeded, so
    // a result without it does not open the card.
    const bool visible = c.resultado() && ((sire && c.descargaSireOk()) || zip);
    m_resumen->setVisible(visible);
    // Also protects the lines below, which read the result without checking it again.
    if (!visible)
        return;
    const SireProcesarResult &r = *c.resultado();
    // Same order as the chips in construirResumen(); there must be at least as many counts as
    // chips, since they are read by index.
    const QList<int> valores{r.totalRaw, r.nuevos, r.duplicadosBd, r.errores, r.advertencias};
    for (int i = 0; i < m_metricas.size(); ++i) {
        QPushButton *b = m_metricas.at(i);
        b->setText(b->property("sireEtiqueta").toString() + QStringLiteral(": ") + QString::number(valores.at(i)));
        b->setChecked(int(c.filtroResumen()) == i);
    }
    // Sets the hidden flag that colocarMetricas() carries over when it moves the button.
    m_guardarZip->setVisible(!c.zipDescargado().isEmpty());
    m_subtitulo->setText(sireFiltroSubtitulo(c.filtroResumen()));
    m_tablaResumen->setFilas(c.filasResumen(), sireFiltroTextoVacio(c.filtroResumen()));
    // Decides the card's ending: the note and the save button, or the "no hay registros" text, but
    // not both.
    const bool hay = sireHayParaGuardar(r);
    m_notaGuardar->setVisible(hay);
    m_guardar->setVisible(hay);
    m_sinRegistros->setVisible(!hay);
    m_notaGuardar->setText(sireNotaGuardar(r));
    m_guardar->setText(c.guardandoBd() ? QStringLiteral("Guardando...") : sireEtiquetaGuardar(r));
    m_guardar->setBusy(c.guardandoBd());
    m_guardar->setEnabled(c.guardarAbierto());
}

// The saved book is visible only while no mode is chosen. The return skips filling a hidden table;
// leaving the mode runs reflejar() again and fills it then.
void SireLibroScreen::reflejarLibro()
{
    const SireLibroController &c = *m_ctrl;
    const bool visible = !c.modo();
    m_areaLibro->setVisible(visible);
    if (!visible)
        return;
    const bool error = c.error() && !c.error()->isEmpty();
    m_errorLibro->setText(error ? *c.error() : QString());
    m_errorLibro->setVisible(error);
    QList<SireFila> filas = c.filasLibro();
    const int total = c.libro().total();
    m_mostrando->setVisible(total > 0);
    // Needs the number of rows shown, so it comes before filas is moved into the table, which
    // leaves the list unspecified.
    m_mostrando->setText(SireLibroGuardado::textoMostrando(int(filas.size()), total));
    m_tablaLibro->setFilas(std::move(filas));
}

// Fixes the book to purchases. The empty dependencies make the base constructor install the real
// file dialogs.
SireComprasScreen::SireComprasScreen(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos,
                                     ShellVariantNotifier *shellVariant, QWidget *parent)
    : SireLibroScreen(repo, periodos, shellVariant, true, {}, parent)
{
}

// The sales counterpart: false selects the sales titles, object names and period key in the base
// class.
SireVentasScreen::SireVentasScreen(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos,
                                   ShellVariantNotifier *shellVariant, QWidget *parent)
    : SireLibroScreen(repo, periodos, shellVariant, false, {}, parent)
{
}
