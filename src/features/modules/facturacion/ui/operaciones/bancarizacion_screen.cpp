/*
 * Shows, for one month, how many sales documents above the payment threshold carry a payment
 * method, and lists those that do not. Choosing a month sets it in the controller and starts a
 * load; the controller's change signal then leads to reconstruir(), which picks the error page, a
 * placeholder or the result. Loaded data stays behind a placeholder until the user asks for the
 * result, and each new load hides it again. Search and filters live in this screen and redraw the
 * toolbar and table without loading. The summary cards and the payment-method block keep a
 * signature of what they show, so an unchanged one is not rebuilt.
 */
#include "features/modules/facturacion/ui/operaciones/bancarizacion_screen.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_screen.h"
#include "features/modules/facturacion/ui/operaciones/webhooks_screen.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/conciliacion_theme.h"
#include "widgets/module_data_table.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/window_resize_watcher.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kEtiquetaBancarizacion = QStringLiteral("[Bancarizacion]");
// These three are window widths in pixels, tested with "at least": at 559 the period block is
// compact, at 560 it is not.
constexpr int kBancarizacionCompactoBajo = 560;
constexpr int kBancarizacionTituloDesde = 500;
constexpr int kBancarizacionToolbarDesde = 900;
// The colours are written as alpha, red, green, blue, all opaque, and are read with
// QColor::fromRgba, which keeps the alpha byte.
constexpr QRgb kBancVerde = 0xFF2E7D32;
constexpr QRgb kBancRojo = 0xFFC62828;
constexpr QRgb kBancGris = 0xFF616161;
constexpr QRgb kBancAmbar = 0xFFD97706;
constexpr QRgb kBancCumple = 0xFF10B981;

// The values are positions in m_menus, so they must keep the order in which the constructor
// creates the filter buttons and lists their icons.
enum BancMenu { menuEstado, menuTipo, menuDia, menuLimite };

// The style is passed as a function and not as a value, so that it can be worked out again from
// the label's current theme. Plain text keeps names and descriptions that come with the data from
// being read as markup.
QLabel *bancLabel(QWidget *parent, const QString &texto, std::function<KorvanTextStyle(const QWidget *)> estilo,
                  bool wrap = true)
{
    auto *label = new QLabel(texto, parent);
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    followKorvanTheme(label, [label, estilo] { estilo(label).applyTo(label); });
    return label;
}

QString bancCss(const QColor &c)
{
    return korvan_color::cssColor(c);
}

// A framed box in the theme's surface; the look follows a theme swap.
QFrame *bancMarco(QWidget *parent, const QString &nombre)
{
    auto *marco = new QFrame(parent);
    marco->setObjectName(nombre);
    followKorvanTheme(marco, [marco, nombre] {
        const KorvanThemeData t = KorvanTheme::of(marco);
        QColor borde = t.scheme.outlineVariant;
        borde.setAlphaF(0.7f);
        // The rule is tied to the object name because QLabel is a QFrame too: a bare QFrame
        // selector would draw this border and background around each label inside the box.
        marco->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                                 .arg(nombre, bancCss(t.dark ? t.scheme.surfaceContainer : t.scheme.surfaceContainerLowest),
                                      bancCss(borde)));
    });
    return marco;
}

QString bancEtiquetaTipo(const QString &tipo)
{
    if (tipo == QLatin1String("factura"))
        return QStringLiteral("Factura");
    if (tipo == QLatin1String("boleta"))
        return QStringLiteral("Boleta");
    return QStringLiteral("Todos");
}

} // namespace

// ---- BancarizacionListModel

BancarizacionListModel::BancarizacionListModel(const QWidget *context, QObject *parent)
    : RecordSnapshotListModel<BancarizacionFila>([](const BancarizacionFila &f) { return f.posicion; }, columnas,
                                                 RecordListModelBase::defaultIdRole, parent)
    , m_context(context)
{
}

// Fonts and colours are read from the context widget's theme on each request and not stored, so
// after a theme change the view only has to ask again.
QVariant BancarizacionListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    const KorvanThemeData t = KorvanTheme::of(m_context);
    switch (role) {
    case Qt::DisplayRole: {
        // The titles are looked up by column number, so their order must follow the model's
        // columns. value() gives an empty title for a section outside the list.
        static const QStringList titulos{QStringLiteral("Fecha"), QStringLiteral("Comprobante"), QStringLiteral("Cliente"),
                                         QStringLiteral("Monto"), QStringLiteral("Estado")};
        return titulos.value(section);
    }
    case Qt::FontRole: return t.text.labelLarge.merged(ConciliacionTheme::tableHeaderTextStyle(t)).font(m_context);
    case Qt::ForegroundRole: return ConciliacionTheme::tableHeaderTextStyle(t).color;
    case Qt::BackgroundRole: return ConciliacionTheme::tableHeadingColor(t);
    case Qt::TextAlignmentRole:
        return QVariant((section == monto ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant BancarizacionListModel::cellData(const BancarizacionFila &fila, int column, int role) const
{
    const DocumentoSinBancarizacion &d = fila.documento;
    const KorvanThemeData t = KorvanTheme::of(m_context);
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        // A document without an issue date shows a dash in place of an empty cell.
        case fecha: return d.fechaEmision.value_or(QStringLiteral("—"));
        case comprobante: return d.numeroCompleto;
        case cliente: return d.cliente;
        case monto: return formatAppCurrency(d.monto, d.moneda);
        // The text is fixed because the rows come from the controller's list of documents without
        // a payment method; documents that have one are only counted, not listed.
        case estado: return QStringLiteral("Sin sustento");
        default: return {};
        }
    case Qt::ForegroundRole: return ConciliacionTheme::tableTextColor(t);
    case Qt::BackgroundRole: return ConciliacionTheme::bancarizacionRowBackground(t, false);
    case Qt::FontRole: return t.text.bodyMedium.withWeight(column == estado ? 600 : 0).font(m_context);
    case Qt::TextAlignmentRole:
        return QVariant((column == monto ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // The client is the one column with a tooltip, which gives the whole name when the cell is too
    // narrow for it.
    case Qt::ToolTipRole: return column == cliente ? QVariant(d.cliente) : QVariant();
    default: return {};
    }
}

// ---- BancarizacionScreen

BancarizacionScreen::BancarizacionScreen(OperacionesController &controller, QWidget *parent)
    : QWidget(parent)
    , MonthListChrome(this, nullptr, QString())
    , m_ctrl(controller)
{
    setObjectName(QStringLiteral("BancarizacionScreen"));
    // The single-month picker behind the chrome's month sets.
    MonthListChrome::setPeriodoPicker(
        [this](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
            // The member is read when the picker opens and not when this lambda is made, so a
            // picker set later is the one used.
            if (!m_picker)
                return;
            // Translates between the two forms: the chrome works with an optional list of months,
            // the picker with one month. A list holding "2025-03" goes in as "2025-03" and a
            // chosen month comes back as a list of one; no choice comes back as no selection.
            m_picker(anchor, meses ? meses->value(0) : QString(),
                     [elegido = std::move(elegido)](const std::optional<QString> &valor) {
                         elegido(valor ? MesesSeleccion(QStringList{*valor}) : MesesSeleccion());
                     });
        });
    m_picker = [](QWidget *anchor, const QString &mes, std::function<void(const std::optional<QString> &)> elegido) {
        showKorvanPeriodoPickerDialog(anchor->window(), anchor, mes, std::move(elegido), false);
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_paginas = new QStackedWidget(this);
    layout->addWidget(m_paginas);

    // Built on the page stack, so it has to come after it, and before the first reconstruir(),
    // which uses it.
    m_estado = std::make_unique<OperacionesPaginasEstado>(m_paginas);

    auto *scroll = new QScrollArea(m_paginas);
    m_paginaContenido = scroll;
    scroll->setObjectName(QStringLiteral("BancarizacionScroll"));
    // The content takes the width of the viewport and never scrolls sideways; the table has a
    // horizontal scroll bar of its own for its wide columns.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The child selectors reach the content widget inside the viewport but nothing deeper, so the
    // cards keep their own backgrounds.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(0);

    // Header.
    col->addWidget(bancLabel(contenido, QStringLiteral("Ventas emitidas · D.L. 1529"), [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.labelLarge.withWeight(700).withColor(t.scheme.onSurfaceVariant);
    }));
    col->addSpacing(8);
    m_bloquePeriodo = bancMarco(contenido, QStringLiteral("BancarizacionPeriodoBloque"));
    auto *bcol = new QVBoxLayout(m_bloquePeriodo);
    bcol->addWidget(bancLabel(m_bloquePeriodo, QStringLiteral("Período a validar"), [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.titleSmall.withWeight(700).withColor(t.scheme.onSurface);
    }));
    auto *fila = new QHBoxLayout;
    m_periodo = new QPushButton(m_bloquePeriodo);
    m_periodo->setObjectName(QStringLiteral("BancarizacionPeriodo"));
    setKorvanStyleVariant(m_periodo, KorvanStyleVariant::outlinedButton);
    m_periodo->setFixedHeight(48);
    m_periodo->setCursor(Qt::PointingHandCursor);
    connect(m_periodo, &QPushButton::clicked, this, [this] { abrirPeriodo(); });
    m_verResultado = new QPushButton(QStringLiteral("Ver resultado"), m_bloquePeriodo);
    m_verResultado->setObjectName(QStringLiteral("BancarizacionVerResultado"));
    m_verResultado->setFixedHeight(48);
    m_verResultado->setCursor(Qt::PointingHandCursor);
    m_anillo = new CircularProgressIndicator(18, 2.5, m_verResultado);
    m_anillo->hide();
    // One button serves two steps. With nothing loaded a click starts the load; once the data is
    // there the next click shows the result. While a load runs a click does neither.
    connect(m_verResultado, &QPushButton::clicked, this, [this] {
        if (puedeVerResultado())
            mostrarResultado();
        else if (!m_ctrl.loadingBancarizacion() && !m_ctrl.bancarizacionLoaded())
            startDetached(cargarDatosPeriodo(), kEtiquetaBancarizacion);
    });
    fila->addWidget(m_periodo, 1);
    fila->addWidget(m_verResultado, 1);
    bcol->addLayout(fila);
    col->addWidget(m_bloquePeriodo);
    col->addSpacing(20);

    // Placeholder card.
    m_placeholder = bancMarco(contenido, QStringLiteral("BancarizacionPlaceholder"));
    auto *pcol = new QVBoxLayout(m_placeholder);
    pcol->setContentsMargins(20, 28, 20, 28);
    pcol->setSpacing(10);
    // The icon gets its picture in mostrarPlaceholder(), which reconstruir() calls again on a
    // theme change, so it needs no theme binding of its own.
    m_placeholderIcono = new QLabel(m_placeholder);
    m_placeholderIcono->setAlignment(Qt::AlignCenter);
    pcol->addWidget(m_placeholderIcono);
    m_placeholderTexto = bancLabel(m_placeholder, QString(), [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant);
    });
    m_placeholderTexto->setObjectName(QStringLiteral("BancarizacionPlaceholderTexto"));
    m_placeholderTexto->setAlignment(Qt::AlignCenter);
    pcol->addWidget(m_placeholderTexto);
    col->addWidget(m_placeholder);

    // Result.
    m_resultado = new QWidget(contenido);
    auto *rcol = new QVBoxLayout(m_resultado);
    rcol->setContentsMargins(0, 0, 0, 0);
    rcol->setSpacing(12);
    auto *titulo = new QHBoxLayout;
    m_tituloResultado = bancLabel(m_resultado, QString(), [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.titleMedium.withWeight(800).withColor(t.scheme.onSurface);
    }, false);
    titulo->addWidget(m_tituloResultado);
    m_info = new QToolButton(m_resultado);
    m_info->setObjectName(QStringLiteral("BancarizacionRequisitos"));
    m_info->setAutoRaise(true);
    followKorvanTheme(m_info, [this] { m_info->setIcon(MaterialIcons::icon(QStringLiteral("info_outline"), KorvanTheme::of(m_info).scheme.primary)); });
    connect(m_info, &QToolButton::clicked, this, [this] { setRequisitosVisibles(!m_requisitosVisibles); });
    titulo->addWidget(m_info);
    titulo->addStretch(1);
    rcol->addLayout(titulo);
    // This layout and the two other hosts stay empty here. They hold a fixed place in the column,
    // so a card that is thrown away and made again returns to the same position.
    m_cumplimientoHost = new QVBoxLayout;
    rcol->addLayout(m_cumplimientoHost);
    m_resumenHost = new QVBoxLayout;
    rcol->addLayout(m_resumenHost);

    // Toolbar: built once, so the search keeps its focus and caret.
    m_toolbar = bancMarco(m_resultado, QStringLiteral("BancarizacionToolbar"));
    // Its cells are placed for the width when the result is rebuilt.
    new QGridLayout(m_toolbar);
    m_buscar = new QLineEdit(m_toolbar);
    m_buscar->setObjectName(QStringLiteral("BancarizacionBuscar"));
    m_buscar->setPlaceholderText(QStringLiteral("Buscar comprobante, cliente…"));
    m_buscar->setClearButtonEnabled(true);
    m_buscar->setMinimumHeight(44);
    // Each change of the text, also one made through the clear button, filters the documents
    // already loaded; nothing is fetched.
    connect(m_buscar, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_filtros.busqueda = t;
        reconstruirResultado();
    });
    // One icon for each filter button, in the order of BancMenu.
    const QStringList iconos{QStringLiteral("filter_list"), QStringLiteral("receipt"), QStringLiteral("calendar_today"),
                             QStringLiteral("format_list_numbered")};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(m_toolbar);
        b->setObjectName(QStringLiteral("BancarizacionFiltro%1").arg(i));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setFixedHeight(48);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setKorvanStyleVariant(b, KorvanStyleVariant::outlinedButton);
        // Copied for each button because the theme callback can run again after the loop and this
        // list are gone.
        const QString icono = iconos[i];
        followKorvanTheme(b, [b, icono] { b->setIcon(MaterialIcons::icon(icono, KorvanTheme::of(b).scheme.primary)); });
        connect(b, &QToolButton::clicked, this, [this, i] { abrirMenu(i); });
        m_menus.append(b);
    }
    rcol->addWidget(m_toolbar);
    m_avisoLista = bancLabel(m_resultado, QString(), [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant);
    });
    m_avisoLista->setObjectName(QStringLiteral("BancarizacionAvisoLista"));
    rcol->addWidget(m_avisoLista);
    m_filas = bancLabel(m_resultado, QString(), [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); }, false);
    m_filas->setObjectName(QStringLiteral("BancarizacionFilas"));
    rcol->addWidget(m_filas);

    // The screen is given twice: as the widget whose theme the model reads, and as the parent that
    // deletes it.
    m_modelo = new BancarizacionListModel(this, this);
    m_tabla = KorvanTableViews::moduleRecordTable(QStringLiteral("BancarizacionTabla"), m_modelo, -1,
                                                  {140, 260, 280, 260, 280}, 44, 18);
    m_tabla->setMinimumHeight(200);
    m_tabla->horizontalHeader()->setFixedHeight(44);
    // On a window wider than the columns together, the last column takes up the rest so that no
    // empty strip is left.
    m_tabla->horizontalHeader()->setStretchLastSection(true);
    m_tablaMarco = new QFrame(m_resultado);
    m_tablaMarco->setObjectName(QStringLiteral("BancarizacionTablaMarco"));
    auto *tcol = new QVBoxLayout(m_tablaMarco);
    // The one-pixel margin leaves room for the frame's border, which the table would otherwise
    // cover.
    tcol->setContentsMargins(1, 1, 1, 1);
    // The table was created without being given a parent; from here the frame owns it.
    m_tabla->setParent(m_tablaMarco);
    tcol->addWidget(m_tabla);
    followKorvanTheme(m_tablaMarco, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_tablaMarco);
        m_tablaMarco->setStyleSheet(QStringLiteral("QFrame#BancarizacionTablaMarco { background: %1; border: 1px solid %2;"
                                                   " border-radius: 12px; }")
                                        .arg(bancCss(ConciliacionTheme::tableContainerColor(t)),
                                             bancCss(ConciliacionTheme::tableBorderColor(t))));
        // The style sheet covers the frame alone. The cell colours come from the model, so the
        // view has to be told to ask for them again.
        m_modelo->rowsLookChanged();
    });
    rcol->addWidget(m_tablaMarco);
    m_mediosHost = new QVBoxLayout;
    rcol->addLayout(m_mediosHost);
    col->addWidget(m_resultado);
    // Takes the spare height, so short content stays at the top and is not spread over the page.
    col->addStretch(1);
    scroll->setWidget(contenido);
    m_paginas->addWidget(scroll);

    // The screen is the connection's context, so the link ends with the tab while the controller
    // lives on.
    connect(&m_ctrl, &OperacionesController::changed, this, [this] { reconstruir(); });
    // Clearing the signature forces new summary cards even when the counts are the same. The
    // payment-method block does not depend on the width, so its signature stays.
    new WindowResizeWatcher(this, [this] {
        m_firmaResumen.clear();
        reconstruir();
    });
    // The icons inside the cards are painted when the cards are built and would keep the old
    // theme's colours, so both signatures are cleared. This binding comes last because
    // reconstruir() touches nearly every widget made above.
    followKorvanTheme(this, [this] {
        m_firmaResumen.clear();
        m_firmaMedios.clear();
        reconstruir();
    });
    reconstruir();
}

// Measures the window and not this tab, so every breakpoint in this class refers to the window's
// width.
bool BancarizacionScreen::ancho(int desde) const
{
    return KorvanTheme::windowWidthAtLeast(this, desde);
}

QList<DocumentoSinBancarizacion> BancarizacionScreen::filtrados() const
{
    const QList<DocumentoSinBancarizacion> &todos = m_ctrl.documentosSinBancarizacion();
    QList<DocumentoSinBancarizacion> out;
    // The filter answers with positions in the full list, not with documents, so each one is
    // looked up here.
    for (int i : bancarizacionFiltrados(todos, m_filtros))
        out.append(todos.at(i));
    return out;
}

int BancarizacionScreen::diasEnMenu() const
{
    return bancarizacionDiasDelMes(m_ctrl.bancarizacionAnio(), m_ctrl.bancarizacionMes());
}

// Both conditions are needed: during a reload the flag of an earlier load may still be set, and
// its figures should not be offered as the new result.
bool BancarizacionScreen::puedeVerResultado() const
{
    return m_ctrl.bancarizacionLoaded() && !m_ctrl.loadingBancarizacion();
}

// Hides the result and redraws before the load starts, so that figures of the previous month are
// not left on screen. When the load ends the result stays hidden until the user asks for it again.
QCoro::Task<void> BancarizacionScreen::cargarDatosPeriodo()
{
    m_resultadoVisible = false;
    reconstruir();
    // The controller is the login's and outlives this tab.
    OperacionesController *ctrl = &m_ctrl;
    // Nothing of this object is used after the wait, so the tab may be closed while the load runs.
    // The screen learns of the outcome through the controller's change signal, not from this
    // coroutine.
    co_await ctrl->refreshBancarizacion(true);
}

void BancarizacionScreen::mostrarResultado()
{
    // The button has made this test already; it is repeated so that a call from elsewhere cannot
    // mark the result as visible before there is one.
    if (!puedeVerResultado())
        return;
    m_resultadoVisible = true;
    reconstruir();
}

// The month is not stored in this class: the chrome is given the controller's current month as a
// list of one.
MesesSeleccion BancarizacionScreen::mesesFiltro() const
{
    return QStringList{m_ctrl.bancarizacionMesYyyyMm()};
}

// Only the first month of the selection counts. No selection is passed on as none, and the return
// value is true also when aplicarPeriodo() leaves the month as it was.
bool BancarizacionScreen::guardarPeriodo(const MesesSeleccion &meses)
{
    aplicarPeriodo(meses ? std::optional<QString>(meses->value(0)) : std::nullopt);
    return true;
}

// A value that does not give a period leaves the month and the loaded data alone. Otherwise the
// period must be set before the load starts, because the load is given no month and takes it from
// the controller.
void BancarizacionScreen::aplicarPeriodo(const std::optional<QString> &valor)
{
    const std::optional<std::pair<int, int>> periodo = bancarizacionPeriodoElegido(valor);
    if (!periodo)
        return;
    m_ctrl.setBancarizacionPeriodo(periodo->first, periodo->second);
    startDetached(cargarDatosPeriodo(), kEtiquetaBancarizacion);
}

// Redraws the whole page because the change affects two places: the tooltip of the info button,
// set in reconstruir(), and the requirements card.
void BancarizacionScreen::setRequisitosVisibles(bool visibles)
{
    m_requisitosVisibles = visibles;
    reconstruir();
}

// No value means both states. Like the other filter setters, it stores the choice and redraws
// through reconstruirResultado(), which also updates the button texts.
void BancarizacionScreen::setFiltroEstado(const std::optional<QString> &estado)
{
    m_filtros.estado = estado;
    reconstruirResultado();
}

void BancarizacionScreen::setFiltroTipo(const QString &tipo)
{
    m_filtros.tipo = tipo;
    reconstruirResultado();
}

void BancarizacionScreen::setFiltroDia(std::optional<int> dia)
{
    m_filtros.dia = dia;
    reconstruirResultado();
}

// A limit below 1 is shown as "Todas"; the menu uses 0 for it.
void BancarizacionScreen::setLimite(int limite)
{
    m_filtros.limite = limite;
    reconstruirResultado();
}

// Opening or closing the list rebuilds this block alone and leaves the table and the cards
// untouched.
void BancarizacionScreen::setMediosExpandido(bool expandido)
{
    m_mediosExpandido = expandido;
    m_firmaMedios.clear();
    reconstruirMedios();
}

// The retry action goes through cargarDatosPeriodo(), so it asks for the month that is selected at
// that moment.
void BancarizacionScreen::mostrarError(const QString &error)
{
    m_seccion = Seccion::error;
    FacturacionListadoEstadoPanel::Campos c;
    c.onReintentar = [this] { startDetached(cargarDatosPeriodo(), kEtiquetaBancarizacion); };
    c.moduloId = QStringLiteral("fact_operaciones");
    m_estado->mostrarError(error, std::move(c));
}

void BancarizacionScreen::mostrarPlaceholder(const QString &icono, const QString &texto)
{
    // Drawn for the screen's pixel ratio so that the icon stays sharp on scaled displays.
    m_placeholderIcono->setPixmap(
        MaterialIcons::pixmap(icono, 40, KorvanTheme::of(this).scheme.primary, devicePixelRatioF()));
    m_placeholderTexto->setText(texto);
    // The placeholder and the result share the page, and one is always hidden when the other is
    // shown; reconstruir() does the reverse for the result.
    m_placeholder->show();
    m_resultado->hide();
}

// Runs at the start of each reconstruir(), before its early returns, so the month, the button and
// the margins are right in every state.
void BancarizacionScreen::actualizarBotones()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    m_periodo->setText(facturacionFormatMonthLabel(m_ctrl.bancarizacionMesYyyyMm()));
    m_periodo->setIcon(MaterialIcons::icon(QStringLiteral("calendar_month"), t.scheme.primary));
    const bool cargando = m_ctrl.loadingBancarizacion();
    const bool listo = puedeVerResultado();
    setKorvanStyleVariant(m_verResultado, listo ? KorvanStyleVariant::filledButton : KorvanStyleVariant::outlinedButton);
    const QIcon icono = listo ? MaterialIcons::icon(QStringLiteral("check_circle"), QColor::fromRgba(kBancVerde))
                              : MaterialIcons::icon(QStringLiteral("compare_arrows"), t.scheme.primary);
    // While loading, the ring takes the place of the icon, and the button is disabled below so
    // that a second load cannot be started from it.
    showBusyRingOverIcon(m_verResultado, m_anillo, cargando, icono, 18, t.scheme.primary);
    m_verResultado->setEnabled(!cargando);
    const bool compacto = !ancho(kBancarizacionCompactoBajo);
    m_bloquePeriodo->layout()->setContentsMargins(compacto ? QMargins(10, 10, 10, 10) : QMargins(16, 14, 16, 16));
    m_bloquePeriodo->layout()->setSpacing(compacto ? 6 : 10);
}

// Chooses the state by a fixed order of tests: error, then loading or not loaded, then loaded but
// not yet asked for, then result. Each of the first three returns early, so the rebuild methods at
// the end run only with statistics present and the result requested.
void BancarizacionScreen::reconstruir()
{
    actualizarBotones();
    const std::optional<QString> &error = m_ctrl.errorBancarizacion();
    // An error takes over the page only when there is no loaded data; with data present, the
    // content stays in view.
    if (error && !m_ctrl.bancarizacionLoaded()) {
        mostrarError(*error);
        return;
    }
    // Past this point there is no error to show, so the old one is dropped before the stack goes
    // back to the content page.
    m_estado->olvidarError();
    m_paginas->setCurrentWidget(m_paginaContenido);
    const std::optional<BancarizacionEstadisticas> &e = m_ctrl.bancarizacionEstadisticas();
    // The test for missing statistics also protects the lines below, which read them without
    // asking again.
    if (!m_ctrl.bancarizacionLoaded() || m_ctrl.loadingBancarizacion() || !e) {
        const bool cargando = m_ctrl.loadingBancarizacion();
        m_seccion = cargando ? Seccion::cargando : Seccion::invitacion;
        mostrarPlaceholder(QStringLiteral("account_balance"),
                           cargando ? QStringLiteral("Cargando datos del período…")
                                    : QStringLiteral("Carga los datos del período para ver comprobantes sobre umbral y "
                                                     "validar medios de pago."));
        return;
    }
    if (!m_resultadoVisible) {
        // A month without documents above the threshold gets its own message here, so the user is
        // not invited to open an empty result.
        const bool sinSujetos = e->totalSujetos == 0;
        m_seccion = sinSujetos ? Seccion::sinSujetos : Seccion::listo;
        mostrarPlaceholder(sinSujetos ? QStringLiteral("inbox") : QStringLiteral("compare_arrows"),
                           sinSujetos ? QStringLiteral("No hay comprobantes sujetos a bancarización en este período.")
                                      : QStringLiteral("Datos cargados. Presiona «Ver resultado» para mostrar la validación."));
        return;
    }
    m_seccion = Seccion::resultado;
    m_placeholder->hide();
    m_resultado->show();
    m_tituloResultado->setText(ancho(kBancarizacionTituloDesde) ? QStringLiteral("Resultado: validación de medios de pago")
                                                                 : QStringLiteral("Resultado"));
    m_info->setToolTip(m_requisitosVisibles ? QStringLiteral("Ocultar requisitos de bancarización")
                                            : QStringLiteral("Ver requisitos y umbrales"));
    reconstruirCumplimiento(*e);
    reconstruirResumen(*e);
    reconstruirResultado();
    reconstruirMedios();
}

// Has no signature: the card is removed on every call and made again only while the requirements
// are switched on.
void BancarizacionScreen::reconstruirCumplimiento(const BancarizacionEstadisticas &e)
{
    if (m_cumplimiento) {
        // deleteLater() waits for the event loop, so without hiding it first the old card could be
        // seen beside the new one.
        m_cumplimiento->hide();
        m_cumplimiento->deleteLater();
        m_cumplimiento = nullptr;
    }
    if (!m_requisitosVisibles)
        return;
    // A single document without a payment method is enough for the warning icon and amber accent;
    // with none, the check icon and green are used.
    const bool riesgo = e.sinBancarizacion > 0;
    const QColor acento = QColor::fromRgba(riesgo ? kBancAmbar : kBancCumple);
    auto *card = new QFrame(m_resultado);
    card->setObjectName(QStringLiteral("BancarizacionCumplimiento"));
    // Background and border are the accent at 8 and 35 percent opacity, so the same colour works
    // on light and dark surfaces.
    QColor fondo = acento;
    fondo.setAlphaF(0.08f);
    QColor borde = acento;
    borde.setAlphaF(0.35f);
    card->setStyleSheet(QStringLiteral("QFrame#BancarizacionCumplimiento { background: %1; border: 1px solid %2;"
                                       " border-radius: 14px; }")
                            .arg(bancCss(fondo), bancCss(borde)));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    auto *fila = new QHBoxLayout;
    auto *icono = new QLabel(card);
    icono->setPixmap(MaterialIcons::pixmap(riesgo ? QStringLiteral("warning") : QStringLiteral("check_circle"), 28, acento,
                                           devicePixelRatioF()));
    fila->addWidget(icono, 0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    textos->addWidget(bancLabel(card, QStringLiteral("Cumplimiento en riesgo"), [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.titleSmall.withWeight(800).withColor(t.scheme.onSurface);
    }));
    textos->addWidget(bancLabel(card,
                                riesgo ? QStringLiteral("Comprobantes sobre umbral sin medio de pago.")
                                       : QStringLiteral("Todos los comprobantes sujetos tienen medio de pago."),
                                [](const QWidget *w) { return KorvanTheme::cardSubtitleStyle(w); }));
    fila->addLayout(textos, 1);
    // The accent is captured by value because the style function can run again on a theme change,
    // after this method has returned.
    QLabel *tasa = bancLabel(card, e.tasaCumplimiento.toString(1) + QStringLiteral("%"), [acento](const QWidget *w) {
        return KorvanTheme::of(w).text.headlineSmall.withWeight(800).withColor(acento);
    }, false);
    tasa->setObjectName(QStringLiteral("BancarizacionTasa"));
    fila->addWidget(tasa, 0, Qt::AlignVCenter);
    col->addLayout(fila);
    QLabel *nota = bancLabel(card,
                             QStringLiteral("D.L. 1529: facturas y boletas por montos ≥ S/ 2,000 o US$ 500 deben registrar "
                                            "medio de pago en el comprobante electrónico. Umbrales: S/ ")
                                 + e.umbralPen.toString(0) + QStringLiteral(" · US$ ") + e.umbralUsd.toString(0)
                                 + QStringLiteral("."),
                             [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); });
    nota->setObjectName(QStringLiteral("BancarizacionNota"));
    col->addWidget(nota);
    m_cumplimiento = card;
    m_cumplimientoHost->addWidget(card);
}

void BancarizacionScreen::reconstruirResumen(const BancarizacionEstadisticas &e)
{
    const bool amplio = ancho(kBancarizacionTituloDesde);
    // With 8 documents that have a payment method, 2 that do not, 10 in total and a wide window,
    // the signature is "8|2|10|1". The width flag is part of it because captions, margins and
    // sizes depend on it.
    const QString firma = QStringLiteral("%1|%2|%3|%4").arg(e.conBancarizacion).arg(e.sinBancarizacion).arg(e.totalSujetos).arg(amplio);
    // The pointer is tested too, so the cards are built the first time whatever the signature
    // says.
    if (m_resumen && firma == m_firmaResumen)
        return;
    m_firmaResumen = firma;
    if (m_resumen) {
        m_resumen->hide();
        m_resumen->deleteLater();
    }
    m_resumen = new QWidget(m_resultado);
    m_resumen->setObjectName(QStringLiteral("BancarizacionResumen"));
    auto *fila = new QHBoxLayout(m_resumen);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(amplio ? 8 : 2);
    struct Tarjeta
    {
        // Each card has a long and a short caption; windows under 500 pixels use the short one so
        // that three cards fit in a row.
        QString largo, corto;
        qint64 valor;
        QRgb color;
        QString icono, tooltip;
    };
    const QList<Tarjeta> tarjetas{
        {QStringLiteral("Bancarizados"), QStringLiteral("Bancar."), e.conBancarizacion, kBancVerde, QStringLiteral("check_circle"),
         QStringLiteral("Comprobantes con medio de pago registrado.")},
        {QStringLiteral("Sin sustento"), QStringLiteral("Sin sust."), e.sinBancarizacion, kBancRojo, QStringLiteral("warning"),
         QStringLiteral("Sin medio de pago en el comprobante electrónico.")},
        {QStringLiteral("Total sobre umbral"), QStringLiteral("Total"), e.totalSujetos, kBancGris, QStringLiteral("receipt"),
         QStringLiteral("Total de comprobantes sobre umbral en el período.")},
    };
    for (const Tarjeta &t : tarjetas) {
        QFrame *card = bancMarco(m_resumen, QStringLiteral("BancarizacionTarjeta"));
        card->setToolTip(t.tooltip);
        auto *col = new QVBoxLayout(card);
        col->setContentsMargins(amplio ? 14 : 8, 10, amplio ? 14 : 8, 10);
        col->setSpacing(amplio ? 6 : 2);
        auto *cab = new QHBoxLayout;
        cab->setSpacing(6);
        auto *icono = new QLabel(card);
        icono->setPixmap(MaterialIcons::pixmap(t.icono, amplio ? 20 : 16, QColor::fromRgba(t.color), devicePixelRatioF()));
        cab->addWidget(icono);
        cab->addWidget(bancLabel(card, amplio ? t.largo : t.corto, [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); },
                                 false),
                       1);
        col->addLayout(cab);
        const QColor c = QColor::fromRgba(t.color);
        // Captures the colour and the width flag as copies, not the loop's card, because the
        // label's style can be worked out again after the loop has ended.
        QLabel *valor = bancLabel(card, QString::number(t.valor), [c, amplio](const QWidget *w) {
            const KorvanTextStyle base = amplio ? KorvanTheme::of(w).text.headlineSmall : KorvanTheme::of(w).text.titleLarge;
            return base.withWeight(800).withColor(c);
        }, false);
        valor->setObjectName(QStringLiteral("BancarizacionTarjetaValor"));
        col->addWidget(valor);
        fila->addWidget(card, 1);
    }
    m_resumenHost->addWidget(m_resumen);
}

// Redraws the toolbar and the table from the current filters. The search field and the filter
// buttons are only placed again, never made again, so typing is not interrupted.
void BancarizacionScreen::reconstruirResultado()
{
    const std::optional<BancarizacionEstadisticas> &e = m_ctrl.bancarizacionEstadisticas();
    // The filter setters can be called while the result is hidden or nothing is loaded. The filter
    // is kept all the same, and the next reconstruir() that shows the result applies it.
    if (!e || !m_resultadoVisible)
        return;
    // The toolbar's layout: one row from 900 px, three rows below.
    auto *grid = static_cast<QGridLayout *>(m_toolbar->layout());
    const bool amplio = ancho(kBancarizacionToolbarDesde);
    // The items go; their widgets stay and are placed again below.
    while (QLayoutItem *item = grid->takeAt(0))
        delete item;
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(amplio ? 12 : 8);
    grid->setVerticalSpacing(8);
    // The grid remembers column stretches after its items are gone. Five columns are cleared
    // because the wide layout uses five, and a stretch left from one layout would distort the
    // other.
    for (int c = 0; c < 5; ++c)
        grid->setColumnStretch(c, 0);
    if (amplio) {
        grid->addWidget(m_buscar, 0, 0);
        grid->setColumnStretch(0, 3);
        const QList<int> anchos{160, 140, 100, 100};
        for (int i = 0; i < 4; ++i) {
            // A fixed width sets both the minimum and the maximum, which is why the narrow layout
            // has to undo both before its buttons can share the row.
            m_menus[i]->setFixedWidth(anchos[i]);
            grid->addWidget(m_menus[i], 0, i + 1);
        }
    } else {
        grid->addWidget(m_buscar, 0, 0, 1, 2);
        for (int i = 0; i < 4; ++i) {
            m_menus[i]->setMinimumWidth(0);
            m_menus[i]->setMaximumWidth(QWIDGETSIZE_MAX);
            // Puts the buttons two by two under the search field: 0 and 1 go to row 1, 2 and 3 to
            // row 2, in columns 0 and 1.
            grid->addWidget(m_menus[i], 1 + i / 2, i % 2);
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    }
    m_menus[menuEstado]->setText(m_filtros.estado.value_or(QStringLiteral("Todos")));
    m_menus[menuTipo]->setText(bancEtiquetaTipo(m_filtros.tipo));
    m_menus[menuDia]->setText(m_filtros.dia ? QString::number(*m_filtros.dia) : QStringLiteral("Todos"));
    m_menus[menuLimite]->setText(m_filtros.limite < 1 ? QStringLiteral("Todas") : QString::number(m_filtros.limite));

    const QList<DocumentoSinBancarizacion> &todos = m_ctrl.documentosSinBancarizacion();
    QString aviso;
    QList<BancarizacionFila> filas;
    // Three cases: no documents above the threshold gives a notice; the filter for documents with
    // a payment method gives only their count, since the controller's list holds the others;
    // anything else fills the table.
    if (e->totalSujetos == 0) {
        aviso = QStringLiteral("No hay comprobantes sobre el umbral en este período.");
    } else if (m_filtros.estado == QLatin1String("Bancarizado")) {
        aviso = QString::number(e->conBancarizacion) + QStringLiteral(" comprobante(s) con medio de pago registrado.");
    } else {
        // Each row keeps its position in the full list, which the model uses as the record's
        // identity. If the filter leaves documents 0 and 4, the rows are 0 and 1 but their
        // identities stay 0 and 4.
        for (int i : bancarizacionFiltrados(todos, m_filtros))
            filas.append({i, todos.at(i)});
        if (filas.isEmpty())
            aviso = QStringLiteral("No hay comprobantes que coincidan con el filtro.");
    }
    m_avisoLista->setText(aviso);
    // Only the "no match" notice is centred; the other two notices are aligned left.
    m_avisoLista->setAlignment(filas.isEmpty() && e->totalSujetos != 0 && m_filtros.estado != QLatin1String("Bancarizado")
                                   ? Qt::AlignCenter
                                   : Qt::AlignLeft);
    m_avisoLista->setVisible(!aviso.isEmpty());
    m_filas->setText(QString::number(filas.size()) + QStringLiteral(" filas"));
    m_filas->setVisible(!filas.isEmpty());
    m_modelo->setRecords(filas);
    m_tablaMarco->setVisible(!filas.isEmpty());
    // The table grows with its rows up to 12 and scrolls inside itself beyond that.
    const int visibles = int(qMin<qsizetype>(filas.size(), 12));
    // Header of 44, 2 extra pixels and 44 for each row, plus the scroll bar: 5 rows need 44 + 2 +
    // 220 = 266 and 12 rows 574 before the bar. Very short lists are raised to 200.
    m_tabla->setFixedHeight(qMax(200, 44 + 2 + visibles * 44 + m_tabla->horizontalScrollBar()->sizeHint().height()));
    m_tabla->setHorizontalScrollBarPolicy(ancho(600) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

// Rebuilds the list of payment methods only when its signature changes, because reconstruir()
// comes through here on every controller change and window resize.
void BancarizacionScreen::reconstruirMedios()
{
    const QList<BancarizacionMedioPago> &medios = m_ctrl.mediosPagoBancarizacion();
    QStringList firma{m_mediosExpandido ? QStringLiteral("1") : QStringLiteral("0")};
    for (const BancarizacionMedioPago &m : medios)
        firma << m.codigo + u'|' + m.descripcion;
    // The first line is the open or closed flag, followed by one line of code and description for
    // each method; two methods in the closed state make three lines.
    const QString clave = firma.join(u'\n');
    if (m_medios && clave == m_firmaMedios)
        return;
    m_firmaMedios = clave;
    if (m_medios) {
        m_medios->hide();
        // The header button inside this card can be what started the call, so the card must not be
        // deleted before the click handler has returned.
        m_medios->deleteLater();
        // The early return for an empty list follows, and without this reset the member would
        // point to a card about to be deleted.
        m_medios = nullptr;
    }
    if (medios.isEmpty())
        return;
    QFrame *card = bancMarco(m_resultado, QStringLiteral("BancarizacionMedios"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(14, 10, 14, 10);
    auto *cabecera = new QToolButton(card);
    cabecera->setObjectName(QStringLiteral("BancarizacionMediosCabecera"));
    cabecera->setAutoRaise(true);
    cabecera->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cabecera->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cabecera->setText(QStringLiteral("Medios de pago SUNAT\n") + QString::number(medios.size())
                      + QStringLiteral(" códigos de referencia"));
    cabecera->setIcon(MaterialIcons::icon(m_mediosExpandido ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                          KorvanTheme::of(this).scheme.onSurfaceVariant));
    connect(cabecera, &QToolButton::clicked, this, [this] { setMediosExpandido(!m_mediosExpandido); });
    col->addWidget(cabecera);
    // The rows exist only while the block is open; closed, the card holds just the header with the
    // count.
    if (m_mediosExpandido) {
        for (const BancarizacionMedioPago &m : medios) {
            // A method that needs an operation number and a bank reads "Requiere: Nº operación,
            // Banco" after its code; one that needs nothing shows the code alone.
            QStringList requiere;
            if (m.requiereNumeroOperacion)
                requiere << QStringLiteral("Nº operación");
            if (m.requiereBanco)
                requiere << QStringLiteral("Banco");
            if (m.requiereFecha)
                requiere << QStringLiteral("Fecha");
            auto *fila = new QWidget(card);
            fila->setObjectName(QStringLiteral("BancarizacionMedioFila"));
            auto *fcol = new QVBoxLayout(fila);
            fcol->setContentsMargins(4, 4, 4, 4);
            fcol->setSpacing(1);
            fcol->addWidget(bancLabel(fila, m.descripcion, [](const QWidget *w) {
                const KorvanThemeData t = KorvanTheme::of(w);
                return t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface);
            }));
            fcol->addWidget(bancLabel(fila,
                                      m.codigo + (requiere.isEmpty() ? QString()
                                                                     : QStringLiteral(" · Requiere: ") + requiere.join(QStringLiteral(", "))),
                                      [](const QWidget *w) { return KorvanTheme::cardSubtitleStyle(w); }));
            col->addWidget(fila);
        }
    }
    m_medios = card;
    m_mediosHost->addWidget(card);
}

// Builds the menu anew each time it opens, so the check mark and the days match the current
// filters and month.
void BancarizacionScreen::abrirMenu(int cual)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("BancarizacionMenu"));
    // The menu is shown without blocking and outlives this call, so it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor primario = KorvanTheme::of(this).scheme.primary;
    // This helper may capture by reference because it is used only during this call. The actions
    // it connects run later, so they carry their own copies of the values.
    const auto entrada = [&](const QString &label, bool actual, std::function<void()> elegir) {
        QAction *a = menu->addAction(actual ? MaterialIcons::icon(QStringLiteral("check"), primario) : QIcon(), label);
        connect(a, &QAction::triggered, this, std::move(elegir));
    };
    switch (cual) {
    case menuEstado:
        entrada(QStringLiteral("Todos"), !m_filtros.estado, [this] { setFiltroEstado(std::nullopt); });
        for (const QString &e : {QStringLiteral("Bancarizado"), QStringLiteral("Sin sustento")})
            entrada(e, m_filtros.estado == e, [this, e] { setFiltroEstado(e); });
        break;
    case menuTipo:
        for (const QString &t : {QStringLiteral("todos"), QStringLiteral("factura"), QStringLiteral("boleta")})
            entrada(bancEtiquetaTipo(t), m_filtros.tipo == t, [this, t] { setFiltroTipo(t); });
        break;
    case menuDia:
        entrada(QStringLiteral("Todos"), !m_filtros.dia, [this] { setFiltroDia(std::nullopt); });
        // The upper bound comes from the selected month, so the menu offers only days that month
        // has.
        for (int d = 1; d <= diasEnMenu(); ++d)
            entrada(QString::number(d), m_filtros.dia == d, [this, d] { setFiltroDia(d); });
        break;
    // Handles menuLimite. The 0 at the end stands for no limit and is labelled "Todas", the same
    // text the button shows for it.
    default:
        for (int l : {10, 25, 50, 100, 0})
            entrada(l == 0 ? QStringLiteral("Todas") : QString::number(l), m_filtros.limite == l, [this, l] { setLimite(l); });
        break;
    }
    QToolButton *b = m_menus.value(cual);
    // Opens the menu under the button, aligned with its lower left corner.
    menu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

// Registers how the tab at index 4 is built, without building it: the screen is created when the
// factory calls the function, with the controller and parent it passes. The webhooks tab is
// registered from here as well, so this one call covers both.
void registrarBancarizacionTab()
{
    OperacionesTabFactory::setBuilder(4, [](OperacionesController &ctrl, QWidget *parent) -> QWidget * {
        return new BancarizacionScreen(ctrl, parent);
    });
    registrarWebhooksTab();
}
