/*
 * Shows the detractions of the chosen months as a table or as cards, with figures, filters and the
 * operations on them. A load fills m_listado; reconstruir derives m_vista from it, the filters and
 * the search text, and the bar, figures and buttons are drawn from that, so filtering needs no
 * request. Clicks start detached coroutines that work on a copy of the record and check that the
 * screen is alive after waiting. An operation whose answer was lost is kept in m_incierto, which
 * holds back repeats until its outcome is known.
 */
#include "features/modules/facturacion/ui/detracciones/detracciones_screen.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/detracciones/domain/detraccion_operaciones_reglas.h"
#include "features/modules/facturacion/detracciones/services/detraccion_conciliacion.h"
#include "features/modules/facturacion/detracciones/services/detraccion_envios.h"
#include "features/modules/facturacion/ui/detracciones/detraccion_ficha_dialog.h"
#include "features/modules/facturacion/ui/detracciones/detraccion_txt_guardado.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_panels.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"
#include "widgets/module_list_card_chips.h"
#include "widgets/module_screen_parts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString dsKTag = QStringLiteral("[DetraccionesScreen]");
// The bar gives this name to the period button and periodoAnchor looks the button up by it, so
// both have to use the same constant.
const QString dsKBotonPeriodo = QStringLiteral("DetraccionesPeriodo");
// tocarTarjeta takes these margins off a card's rectangle to find its chips, avatar and check;
// changing them moves the zones that answer to a click.
const QMargins dsKMargenTarjeta(16, 2, 16, 2);
// Cards narrower than this show the state chips as marks.
constexpr int kDetraccionesCardsCompactas = 480;
const QString dsKSinUbicacion = QStringLiteral("No se eligió ubicación para guardar el TXT");

QString dsTrim(const std::optional<QString> &s)
{
    return s.value_or(QString()).trimmed();
}

// Only a truly empty text becomes the dash, so callers trim first: a name of blanks passed through
// dsTrim shows "—".
QString dsGuion(const QString &s)
{
    return s.isEmpty() ? QStringLiteral("—") : s;
}

// fromRgba keeps the alpha byte, which QColor's constructor from a QRgb would ignore. 0xFF1565C0
// becomes opaque with red 21, green 101 and blue 192.
QColor dsColor(facets::Argb argb)
{
    return QColor::fromRgba(argb);
}

QVariantMap dsChipMapa(const DetraccionChip &c)
{
    return QVariantMap{{QStringLiteral("label"), c.label},
                       {QStringLiteral("icon"), c.icon},
                       {QStringLiteral("color"), dsColor(c.color)},
                       {QStringLiteral("tooltip"), c.tooltip}};
}

// The failure's own words (never an exception's class or Qt's English).
QString dsTexto(const std::exception_ptr &e)
{
    return textoPropioDelFallo(e);
}

// Multi-file open dialog, awaited rather than run in a nested loop.
QCoro::Task<QList<PlatformFile>> dsElegirArchivos(QWidget *context)
{
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr,
                                                   QStringLiteral("Constancias o reportes de detracción"), QString(),
                                                   QStringLiteral("Constancias o reportes (*.csv *.txt *.tsv *.xlsx *.xls *.pdf "
                                                                  "*.CSV *.TXT *.TSV *.XLSX *.XLS *.PDF)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->open();
    const QPointer<QFileDialog> watched = dialog;
    const std::optional<int> result = co_await awaitDialogFinished(dialog.data());
    QList<PlatformFile> out;
    // The paths are read from the dialog after it has finished, so it must still exist. A
    // cancelled or vanished dialog gives an empty list, on which conciliar stops.
    if (result == QDialog::Accepted && watched)
        for (const QString &path : watched->selectedFiles()) {
            // Only the name and the path are filled in here; the contents are not read.
            PlatformFile f;
            f.name = QFileInfo(path).fileName();
            f.path = path;
            out.append(f);
        }
    co_return out;
}

// The windows are opened through these functions, so each one can be replaced without touching the
// operations. Callers test the others before use, but generarTxt and descargarTxtAyuda call
// guardarTxt directly, so that one must be set.
DetraccionesAperturas dsAperturasReales()
{
    DetraccionesAperturas a;
    a.periodo = [](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
        showKorvanPeriodoPickerMultiDialog(anchor->window(), anchor, meses, std::move(elegido));
    };
    a.archivos = &dsElegirArchivos;
    a.guardarTxt = [](QWidget *context, QByteArray bytes, QString titulo, QString nombre) {
        return guardarTxtDetraccion(context, std::move(bytes), std::move(titulo), std::move(nombre));
    };
    a.modo = [](QWidget *context, DetraccionSpotItem item, DetraccionModoGuardar guardar) {
        return showDetraccionModoSheet(context, std::move(item), std::move(guardar));
    };
    a.ficha = [](QWidget *context, QString texto) { return showDetraccionFichaDialog(context, std::move(texto)); };
    a.constancia = [](QWidget *context, QString base, std::function<QCoro::Task<QByteArray>()> loader, QString titulo) {
        return abrirPreviewPdfComprobanteSunat(context, std::move(base), std::move(loader), std::move(titulo));
    };
    a.deposito = [](QWidget *context, DetraccionDepositoLoader loader) {
        return showDetraccionDepositoIndividualDialog(context, std::move(loader));
    };
    return a;
}

// Uses the given notifier, or makes one and leaves it in propio. The returned reference then lasts
// as long as propio, which is why the constructor passes a member and not a local.
ShellVariantNotifier &dsVariantDe(ShellVariantNotifier *dado, std::unique_ptr<ShellVariantNotifier> &propio)
{
    if (dado)
        return *dado;
    propio = std::make_unique<ShellVariantNotifier>();
    return *propio;
}

} // namespace

// ---- Model

DetraccionesListModel::DetraccionesListModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel([](const DetraccionSpotItem &d) { return d.idResolucion; }, Card + 1, defaultIdRole, parent)
    , m_context(context)
{
}

// widthChanged calls this on every change of width; the early return means the rows are redrawn
// only when the limit is crossed.
void DetraccionesListModel::setCompacta(bool compacta)
{
    if (compacta == m_compacta)
        return;
    m_compacta = compacta;
    rowsLookChanged();
}

// The selection and the row being opened are kept apart from the records, so a change of marks
// alters how the rows look without replacing them.
void DetraccionesListModel::setMarcas(QSet<qint64> seleccion, std::optional<qint64> abriendo)
{
    if (seleccion == m_seleccion && abriendo == m_abriendo)
        return;
    m_seleccion = std::move(seleccion);
    m_abriendo = abriendo;
    rowsLookChanged();
}

// The first entry is the state and a second one stands for the client's deposit file. cellData
// takes the first without a test, so the list must not be empty. The click handlers count the same
// list, which keeps what is painted and what a click does in step.
QList<DetraccionChip> DetraccionesListModel::chipsEstado(const DetraccionSpotItem &d)
{
    return detraccionChipsEstado(d, true);
}

QVariant DetraccionesListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The comparison with Constancia relies on the order of the columns: those from Constancia on
    // hold icons and are centred. A new text column has to go before it.
    if (role == Qt::TextAlignmentRole)
        return int(section >= Constancia ? Qt::AlignCenter
                   : section == Detraccion || section == Total ? Qt::AlignRight | Qt::AlignVCenter
                                                                : Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Expediente: return QStringLiteral("Expediente");
    case Fecha: return QStringLiteral("Fecha");
    case Ruc: return QStringLiteral("RUC");
    case Cliente: return QStringLiteral("Cliente");
    case Comprobante: return QStringLiteral("Comprobante");
    case Total: return QStringLiteral("Total");
    case Detraccion: return QStringLiteral("Detracción");
    case Asume: return QStringLiteral("Asume");
    case Pago: return QStringLiteral("Pago");
    case Estado: return QStringLiteral("Estado");
    case Constancia: return QStringLiteral("Constancia");
    case Detalle: return QStringLiteral("Detalle");
    default: return {};
    }
}

// The card and the three chip columns are answered first, because they map roles in their own way.
// The remaining columns are then answered role by role.
QVariant DetraccionesListModel::cellData(const DetraccionSpotItem &d, int column, int role) const
{
    if (column == Card)
        return cardData(d, role);
    // The theme only where a colour is asked: it is read for every cell painted.
    const auto tema = [this] { return KorvanTheme::of(m_context.data()); };
    const auto chipRol = [&](const DetraccionChip &c) -> QVariant {
        switch (role) {
        case Qt::DisplayRole: return c.label;
        case Qt::ToolTipRole: return c.tooltip;
        case ModuleInlineStatusCellDelegate::StatusColorRole: return dsColor(c.color);
        case ModuleInlineStatusCellDelegate::StatusIconRole: return c.icon;
        case ModuleInlineStatusCellDelegate::StatusLabelColorRole: return tema().scheme.onSurface;
        default: return {};
        }
    };
    switch (column) {
    case Asume: return chipRol(detraccionChipAsume(d));
    case Pago: return chipRol(detraccionChipPago(d));
    case Estado: {
        const QList<DetraccionChip> chips = chipsEstado(d);
        DetraccionChip c = chips.first();
        // With two chips labelled A and B the cell reads "A · B": it keeps the colour and icon of
        // A and takes the tooltip of B, which explains what a click opens.
        if (chips.size() > 1) {
            // The client's deposit file is one tap away on the same cell.
            c.label += QStringLiteral(" · ") + chips.at(1).label;
            c.tooltip = chips.at(1).tooltip;
        }
        return chipRol(c);
    }
    default: break;
    }
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Expediente: return dsGuion(dsTrim(d.codigoServicio));
        case Fecha: return d.fecha ? formatAppDate(*d.fecha) : QStringLiteral("—");
        case Ruc: return dsGuion(dsTrim(d.clienteRuc));
        case Cliente: return dsGuion(dsTrim(d.clienteNombre));
        case Comprobante: return dsGuion(dsTrim(d.nroComprobante));
        case Total: return formatAppCurrency(d.montoTotal, QStringLiteral("PEN"));
        case Detraccion: return formatAppCurrency(d.montoDetraccion, QStringLiteral("PEN"));
        default: return {};
        }
    case Qt::DecorationRole: {
        // Columns without an icon leave before the theme is looked up, as this role is asked for
        // every cell painted.
        if (column != Seleccion && column != Constancia && column != Detalle)
            return {};
        const KorvanThemeData t = tema();
        switch (column) {
        case Seleccion:
            if (!d.puedeTxtMasivo())
                return {};
            return MaterialIcons::icon(seleccionada(d) ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"),
                                       seleccionada(d) ? t.scheme.primary : t.scheme.onSurfaceVariant);
        case Constancia:
            // An empty m_abriendo equals no id, so the hourglass appears only on the row whose
            // document is being opened.
            if (m_abriendo == d.idResolucion)
                return MaterialIcons::icon(QStringLiteral("hourglass_empty_rounded"), t.scheme.primary);
            return MaterialIcons::icon(QStringLiteral("picture_as_pdf_outlined"),
                                       d.tieneArchivoConstancia() ? t.scheme.primary : t.scheme.outlineVariant);
        case Detalle: return MaterialIcons::icon(QStringLiteral("visibility_outlined"), t.scheme.primary);
        default: return {};
        }
    }
    case Qt::ToolTipRole:
        if (column == Detalle)
            return QStringLiteral("Datos para el depósito");
        if (column == Constancia)
            return d.tieneArchivoConstancia() ? QStringLiteral("Ver constancia") : QStringLiteral("Sin constancia");
        if (column == Cliente)
            return dsTrim(d.clienteNombre);
        return {};
    case Qt::FontRole:
        if (column == Expediente || column == Detraccion) {
            // Starts from the screen's own font so that only the weight differs; without the
            // screen it falls back to the default font.
            QFont font = m_context ? m_context->font() : QFont();
            font.setWeight(column == Detraccion ? QFont::Bold : QFont::DemiBold);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == Total || column == Detraccion)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (column >= Constancia || column == Seleccion)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

// Gives the card delegate the same record that the table spreads over its columns, so both views
// share one model, one selection and one order of rows.
QVariant DetraccionesListModel::cardData(const DetraccionSpotItem &d, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return detraccionFacturaTitulo(d);
    case ModuleDataMasterListDelegate::TitleMetaRole: return formatAppCurrency(d.montoDetraccion, QStringLiteral("PEN"));
    case ModuleDataMasterListDelegate::ModuleIdRole: return DetraccionesScreen::periodScope;
    case ModuleDataMasterListDelegate::LeadingIconRole:
        if (m_abriendo == d.idResolucion)
            return QStringLiteral("hourglass_empty_rounded");
        return d.esEmpresa() ? QStringLiteral("account_balance_outlined") : QStringLiteral("person_outline");
    case ModuleDataMasterListDelegate::BelowTitleRole:
        return QStringList{detraccionClienteLinea(d),
                           (d.fecha ? formatAppDate(*d.fecha) : QStringLiteral("—")) + QStringLiteral(" · ")
                               + detraccionMetaSecundaria(d)};
    case ModuleDataMasterListDelegate::ChipsRole: {
        DetraccionChip pago = detraccionChipPago(d);
        if (m_compacta)
            pago.label.clear();
        // The order of the chips is a contract with tocarTarjeta, which acts by position: 0 is who
        // bears it, 1 the payment, 2 the state, then the client's file if there is one, and the
        // details chip last. A chip added in between would shift the actions of those after it.
        QVariantList chips{dsChipMapa(detraccionChipAsume(d)), dsChipMapa(pago)};
        for (DetraccionChip c : chipsEstado(d)) {
            // Narrow cards: the payment and state chips as their marks alone, their words in the tip.
            if (m_compacta)
                c.label.clear();
            chips << dsChipMapa(c);
        }
        // Narrow cards open the details from the card itself.
        if (!m_compacta)
            chips << dsChipMapa({QStringLiteral("Detalle"), 0xFF1565C0, QStringLiteral("visibility_outlined"),
                                 QStringLiteral("Datos para el depósito")});
        return chips;
    }
    case ModuleDataMasterListDelegate::TrailingCheckRole:
        // An invalid value, unlike Unchecked, tells that this item has no check at all, because it
        // cannot go into the bulk TXT.
        if (!d.puedeTxtMasivo())
            return {};
        return int(seleccionada(d) ? Qt::Checked : Qt::Unchecked);
    default: return {};
    }
}

// ---- Screen

DetraccionesScreen::DetraccionesScreen(CobrosRepository &repo, FinanzasPeriodoStore *periodo,
                                       ShellVariantNotifier *shellVariant, QWidget *parent)
    : MonthListScreen(periodo, periodScope, parent)
    , m_repo(repo)
    , m_aperturas(dsAperturasReales())
{
    setObjectName(QStringLiteral("fact_detracciones_screen"));
    // The widgets have to exist before the theme callback and the first reconstruir below, since
    // both use them.
    build(dsVariantDe(shellVariant, m_variantPropio));
    setPeriodoPicker([this](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> chosen) {
        if (m_aperturas.periodo)
            m_aperturas.periodo(anchor, meses, std::move(chosen));
    });
    if (periodoStore())
        connect(periodoStore(), &FinanzasPeriodoStore::changed, this, &DetraccionesScreen::seguirPeriodo);
    // The figures' signature knows only whether the theme is dark. Clearing it makes
    // reconstruirKpi go past its shortcut after any other change of theme too.
    followKorvanTheme(this, [this] {
        m_firmaKpi.clear();
        reconstruir();
    });
    // This first call only notes the current months. The reading itself waits for afterFirstFrame,
    // so the constructor starts no request.
    seguirPeriodo();
    reconstruir();
}

DetraccionesScreen::~DetraccionesScreen() = default;

void DetraccionesScreen::build(ShellVariantNotifier &shellVariant)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ModuleScreenTitle *title = KorvanModuleViews::moduleScreenTitleSection(
        this, QStringLiteral("account_balance_outlined"), QStringLiteral("Detracciones"),
        shellVariant.showModuleScreenTitle());
    column->addWidget(title);
    followModuleScreenTitle(&shellVariant, title);
    // The bar and the figures get empty layouts of their own, so each can be replaced later
    // without disturbing its place in the column.
    m_barraLayout = new QVBoxLayout;
    m_barraLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    column->addLayout(m_barraLayout);
    m_kpiLayout = new QVBoxLayout;
    m_kpiLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_kpiLayout);
    m_buscar = new QLineEdit(this);
    m_buscar->setObjectName(QStringLiteral("DetraccionesBuscar"));

    // After a lost answer: the routine's words and "Comprobar de nuevo".
    m_avisoBox = new QWidget(this);
    m_avisoBox->setObjectName(QStringLiteral("detraccionesAvisoIncierto"));
    auto *avisoLayout = new QHBoxLayout(m_avisoBox);
    avisoLayout->setContentsMargins(16, 4, 16, 8);
    m_avisoTexto = new QLabel(m_avisoBox);
    m_avisoTexto->setWordWrap(true);
    avisoLayout->addWidget(m_avisoTexto, 1);
    m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"), m_avisoBox);
    m_comprobar->setObjectName(QStringLiteral("detraccionesComprobar"));
    avisoLayout->addWidget(m_comprobar, 0, Qt::AlignVCenter);
    connect(m_comprobar, &QPushButton::clicked, this, [this] { startDetached(comprobarDeNuevo(), dsKTag); });
    followKorvanTheme(m_avisoTexto, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_avisoTexto);
        t.text.bodyMedium.withColor(t.scheme.onSurface).applyTo(m_avisoTexto);
    });
    m_avisoBox->hide();
    column->addWidget(m_avisoBox);

    // The holder stays as the error page for good, while syncRows changes the panel inside it
    // whenever there is a new message.
    m_errorHolder = new QWidget;
    auto *errorLayout = new QVBoxLayout(m_errorHolder);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    FacturacionListadoEstadoPanel::Campos vacio;
    vacio.tipo = FacturacionListadoEstadoTipo::sinDatos;
    vacio.titulo = QStringLiteral("Sin detracciones");
    vacio.mensaje = QStringLiteral("No hay registros para esta vista o filtro.");
    vacio.moduloId = periodScope;
    m_sinDatos = new FacturacionListadoEstadoPanel(std::move(vacio));
    StatePages pages;
    pages.error = m_errorHolder;
    pages.empty = m_sinDatos;
    setStatePages(pages);
    // A failed reload keeps the rows shown; the error page only over none.
    setErrorRows(ErrorRows::kept);

    m_model = new DetraccionesListModel(this, this);
    using M = DetraccionesListModel;
    // Thirteen widths, one for each column shown in the table, in the order of the columns. They
    // add up to 1492 pixels. A new column needs its width at the same position.
    const QList<int> anchos{44, 108, 100, 116, 164, 116, 108, 108, 112, 136, 204, 100, 76};
    m_table = KorvanTableViews::moduleRecordTable(QStringLiteral("detraccionesTable"), m_model, M::Card, anchos, 60, 20);
    // Fixed widths: measuring thousands of cells on every keystroke costs more
    // than a frame; what does not fit scrolls sideways.
    m_table->horizontalHeader()->setFixedHeight(48);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setMinimumWidth(0);
    m_table->setWordWrap(true);
    // These three columns answer the status colour and icon roles in cellData, which this delegate
    // paints.
    for (int c : {int(DetraccionesListModel::Asume), int(DetraccionesListModel::Pago), int(DetraccionesListModel::Estado)})
        m_table->setItemDelegateForColumn(c, new ModuleInlineStatusCellDelegate(this, m_table));
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            tocarCelda(index.row(), index.column());
    });
    auto *tablePage = new QWidget;
    auto *tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(12, 8, 12, 8);
    tableLayout->addWidget(KorvanTableViews::moduleWideDataTableShell(tablePage, m_table));
    setListView(tablePage, m_model);

    m_cards = KorvanListViews::moduleRecordCards(QStringLiteral("detraccionesCards"), m_model,
                                                 DetraccionesListModel::Card);
    // A card is a single cell, so a plain click signal would not tell which part was hit. The
    // mouse events arrive at the viewport, and eventFilter takes the position from there.
    m_cards->viewport()->installEventFilter(this);
    // Cards and table read the same model; the width of the screen decides which one is shown,
    // with tableFromWidth as the limit.
    setSecondView(m_cards);
    setSecondViewBelowWidth(tableFromWidth);
    column->addWidget(listArea(), 1);

    m_fabConciliar = KorvanModuleViews::moduleCreateFab(
        this, QStringLiteral("Conciliar"), [this] { startDetached(conciliar(), dsKTag); },
        QStringLiteral("upload_file_outlined"));
    m_fabConciliar->setObjectName(QStringLiteral("DetraccionesConciliar"));
    // This button has no parent yet: it is handed to the selection band below and is shown with
    // it.
    m_fabTxt = KorvanModuleViews::moduleCreateFab(
        nullptr, QStringLiteral("Descargar TXT"), [this] { startDetached(generarTxt(), dsKTag); },
        QStringLiteral("download_rounded"));
    m_fabTxt->setObjectName(QStringLiteral("DetraccionesDescargarTxt"));
    m_banda = FinanzasSheetTheme::selectionGlassFabRow(this, QStringLiteral("—"), m_fabTxt, [this] { limpiarSeleccion(); },
                                                       0);
    m_banda->setObjectName(QStringLiteral("DetraccionesSeleccion"));
    m_banda->setParent(this);
    m_banda->hide();
    // Sets the first state of both buttons, so it has to come after the band and the two buttons
    // are made.
    reconstruirFab();
}

std::optional<QString> DetraccionesScreen::listError() const
{
    return m_error;
}

QString DetraccionesScreen::listSearch() const
{
    return m_buscar ? m_buscar->text() : QString();
}

void DetraccionesScreen::reloadList(bool)
{
    startDetached(load(), dsKTag);
}

void DetraccionesScreen::afterFirstFrame()
{
    // One load after the first frame; this screen has no self-refresh.
    reloadList(true);
}

QString DetraccionesScreen::avisoIncierto() const
{
    // isHidden tells whether the box itself was hidden, so the text is reported even while the
    // screen is not on display. puedeComprobar uses isVisible instead, which also needs the
    // parents to be shown.
    return m_avisoBox->isHidden() ? QString() : m_avisoTexto->text();
}

bool DetraccionesScreen::puedeComprobar() const
{
    return m_incierto.has_value() && m_comprobar->isVisible() && m_comprobar->isEnabled();
}

// ---- Period

void DetraccionesScreen::seguirPeriodo()
{
    // Compares keys of the months to tell who changed them. The first call only records the key. A
    // change made by this screen was already recorded by periodoPorGuardar and stops at the
    // comparison; a change from another place goes on to redraw and reload.
    const MesesSeleccion meses = mesesFiltro();
    const QString clave = periodoFiltroStoreKey(meses);
    if (!m_periodoLeido) {
        m_periodoLeido = true;
        m_periodoVisto = clave;
        m_listado.setMeses(meses);
        return;
    }
    if (clave == m_periodoVisto)
        return;
    m_periodoVisto = clave;
    m_listado.setMeses(meses);
    reconstruir();
    // Months changed elsewhere: read them once this event is over.
    const QPointer<DetraccionesScreen> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->reloadList(true);
        },
        Qt::QueuedConnection);
}

void DetraccionesScreen::periodoPorGuardar(const MesesSeleccion &meses)
{
    // Kept before the store tells, so its notice starts no second load.
    m_periodoVisto = periodoFiltroStoreKey(meses);
    m_listado.setMeses(meses);
}

void DetraccionesScreen::periodoElegido(const MesesSeleccion &)
{
    // The argument is not needed, because the bar and leerLista take the months from mesesFiltro.
    // The redraw comes first so the new period shows while its rows are being read.
    reconstruir();
    reloadList(true);
}

QWidget *DetraccionesScreen::periodoAnchor() const
{
    return m_barra ? m_barra->findChild<QWidget *>(dsKBotonPeriodo) : nullptr;
}

// ---- Rebuild

void DetraccionesScreen::reconstruir()
{
    // Computed before anything is drawn, since the figures, the rows and the buttons all read
    // m_vista. Called on every keystroke, so the steps below compare signatures and skip what has
    // not changed.
    m_vista = m_listado.vista(m_filtros, m_buscar->text(), facturacionKpiDonutGray(this).rgba());
    reconstruirBarra();
    reconstruirKpi();
    updateListState();
    reconstruirFab();
}

void DetraccionesScreen::reconstruirBarra()
{
    const MesesSeleccion meses = mesesFiltro();
    const QString firma = periodoFiltroStoreKey(meses);
    // The signature holds only the months, so typing leaves the bar and its search field in place.
    // Building the bar again on each letter would disturb the field being typed in.
    if (m_barra && firma == m_firmaBarra)
        return;
    m_firmaBarra = firma;
    // Both search callbacks ignore the text they get: reconstruir reads it from m_buscar, and
    // onBuscar has nothing left to do.
    renovarFacturacionSearchPeriodFilterBar(this, m_barraLayout, m_barra, m_buscar,
                                            {.hintCorto = QStringLiteral("Buscar por cliente, comprobante, constancia..."),
                                             .hintLargo = QStringLiteral(
                                                 "Buscar por cliente, comprobante, expediente o constancia..."),
                                             .mes = mesApiUnicoDesdeMeses(meses),
                                             .meses = meses,
                                             .onPeriodo = [this] { abrirPeriodo(); },
                                             .onBuscar = [](const QString &) {},
                                             .botonObjectName = dsKBotonPeriodo},
                                            [this](const QString &) { reconstruir(); });
}

void DetraccionesScreen::reconstruirKpi()
{
    // Hidden while the first load runs, and after a failed one with nothing
    // shown: a failure never reads as figures.
    if (m_listado.items().isEmpty() && (m_loading || m_error)) {
        if (m_kpiToolbar)
            m_kpiToolbar->hide();
        return;
    }
    // Kept in a member so that widthChanged can tell whether a new window width really asks for
    // other card sizes.
    m_medidas = facturacionKpiMedidas(KorvanTheme::windowSize(this).width());
    const FacturacionKpiMedidas &m = m_medidas;
    const DetraccionesVistaDatos &v = m_vista;

    // Joins sizes, theme, figures and filters into one key that tells whether the strip can stay
    // as it is. A new figure on a card needs a place here, or a change in it alone would leave the
    // old value on screen. The dash stands for a filter that is not set.
    QStringList firma{QString::number(m.cardWidth), QString::number(m.cardHeight),
                      KorvanTheme::of(this).dark ? QStringLiteral("d") : QStringLiteral("l"), v.detracciones,
                      v.totalDetraccion, v.porDepositar, QString::number(int(m_filtros.vista)),
                      m_filtros.cliente.value_or(QStringLiteral("-")), m_filtros.pago.value_or(QStringLiteral("-")),
                      QString::number(v.vistaCard.nA), QString::number(v.vistaCard.nB),
                      v.pagoCard.leader ? v.pagoCard.leader->label + QString::number(v.pagoCard.leader->share) : QString(),
                      v.pagoCard.whole.toString()};
    // Each segment adds its colour and share: 0xFF1565C0 at 40 gives "4279592384@40". Clients
    // below add their document, count and name, so a corrected name also counts as a change.
    if (v.pagoCard.segments)
        for (const facets::Segment &s : *v.pagoCard.segments)
            firma << QString::number(s.color) + u'@' + QString::number(s.pct);
    for (const auto &[doc, n] : v.clientes.conteos)
        firma << doc + u'=' + QString::number(n) + u'=' + v.clientes.nombres.value(doc);
    const QString clave = firma.join(u'\n');
    // First of three levels of work: an equal key only shows the strip again, an equal structure
    // puts new values in the same cards, and anything else builds a new strip.
    if (m_kpiToolbar && clave == m_firmaKpi) {
        m_kpiToolbar->show();
        return;
    }
    m_firmaKpi = clave;

    struct Metrica
    {
        QString icon;
        quint32 color;
        QString titulo;
        QString valor;
        QString detalle;
    };
    const QList<Metrica> metricas{
        {QStringLiteral("receipt_long_outlined"), kDetraccionAzul, QStringLiteral("Detracciones"), v.detracciones,
         v.detraccionesDetalle.value_or(QString())},
        {QStringLiteral("payments_outlined"), kDetraccionAzul, QStringLiteral("Total detracción"), v.totalDetraccion,
         QStringLiteral("monto detracción")},
        {QStringLiteral("account_balance_wallet_outlined"), kDetraccionAmbar, QStringLiteral("Por depositar"),
         v.porDepositar, QStringLiteral("sin depósito BN")}};
    // The cards keep these callbacks, so they hold a guarded pointer and do nothing once the
    // screen has gone.
    const QPointer<DetraccionesScreen> self(this);
    FinancialKpiDonutFilterCardFields vistaCampos = facturacionKpiVistaListadoFields(
        m.compact, this, v.vistaCard, m.cardWidth, m.cardHeight, [self](int vista) {
            if (self)
                self->setVista(DetraccionVista(vista));
        });
    FinancialKpiDonutFilterCardFields pagoCampos =
        facturacionKpiDonutFields(v.pagoCard, m.compact, m.cardWidth, m.cardHeight, false, [self](const QVariant &valor) {
            if (self)
                self->setPagoFiltro(DetraccionesListado::facetPago().filterFrom(valor));
        });
    const auto onCliente = [self](const std::optional<QString> &c) {
        if (self)
            self->setClienteFiltro(c);
    };

    // Same sizes and theme: the cards keep their widgets and take the new
    // figures, so a keystroke builds no strip.
    const QString estructura = QStringList{QString::number(m.cardWidth), QString::number(m.cardHeight),
                                           QString::number(m.compact), QString::number(KorvanTheme::of(this).dark)}
                                   .join(u'|');
    const QList<FinancialKpiDonutFilterCard *> donas =
        m_kpiToolbar ? m_kpiToolbar->findChildren<FinancialKpiDonutFilterCard *>() : QList<FinancialKpiDonutFilterCard *>();
    // Updating in place needs exactly three donuts, taken by position as view, payment and client.
    // If a card is missing, the whole strip is built again instead of being filled halfway.
    bool enSuLugar = m_kpiToolbar && estructura == m_estructuraKpi && donas.size() == 3
                     && m_kpiMetricas.size() == metricas.size();
    // The tiles are guarded pointers, so one that was deleted reads as null and forces the
    // rebuild. The and-chain never turns true again after one failure.
    for (const QPointer<QWidget> &tile : std::as_const(m_kpiMetricas))
        enSuLugar = enSuLugar && tile && tile->findChild<FinancialKpiMetricContent *>();
    if (enSuLugar) {
        for (qsizetype i = 0; i < metricas.size(); ++i) {
            QWidget *tile = m_kpiMetricas.at(i);
            auto *contenido = tile->findChild<FinancialKpiMetricContent *>();
            contenido->setValue(metricas.at(i).valor);
            contenido->setDetail(metricas.at(i).detalle);
            // valorMetrica reads this property and not the label, so the two have to be set
            // together.
            tile->setProperty("kpiValor", metricas.at(i).valor);
            tile->setProperty("kpiDetalle", metricas.at(i).detalle);
        }
        // Moving the fields is allowed because this branch returns; the rebuild below moves the
        // same objects only when this branch was not taken.
        donas.at(0)->setFields(std::move(vistaCampos));
        donas.at(1)->setFields(std::move(pagoCampos));
        donas.at(2)->setFields(facturacionClienteKpiDonutFields(m.compact, this, v.clientes.conteos, m_filtros.cliente,
                                                                v.clientes.nombres, onCliente, m.cardWidth,
                                                                m.cardHeight));
        m_kpiToolbar->setFiltrosActivos(m_filtros.activos());
        m_kpiToolbar->show();
        return;
    }
    // Stored only on a rebuild, because an update in place has just found it equal.
    m_estructuraKpi = estructura;

    QList<QWidget *> tiles;
    // The list keeps the tiles of the strip being built. Leaving the old ones would make the size
    // check fail at the next update and rebuild the strip each time.
    m_kpiMetricas.clear();
    for (const Metrica &x : metricas) {
        QWidget *tile = facturacionKpiGlassMetric(this, m.compact, x.icon, QColor::fromRgba(x.color), x.titulo, x.valor,
                                                  m.cardWidth, m.cardHeight, false, x.detalle);
        tiles << tile;
        m_kpiMetricas << tile;
    }
    // The old strip goes in and the new one comes back, so m_kpiToolbar must take the result
    // before it is used again.
    m_kpiToolbar = reemplazarFacturacionKpiTira(
        m_kpiToolbar, m_kpiLayout, m,
        {tiles,
         {facturacionKpiDonutFilter(this, std::move(vistaCampos)), facturacionKpiDonutFilter(this, std::move(pagoCampos))},
         v.clientes, m_filtros.cliente, onCliente, m_filtros.activos(),
         [self] {
             if (self)
                 self->limpiarFiltrosKpi();
         },
         QStringLiteral("DetraccionesKpi")},
        this);
    m_kpiToolbar->show();
}

// Shows one of two controls: the reconciliation button with nothing selected, or the band with the
// TXT button from the first selected item on. Both buttons show the same busy mark, as they share
// m_busy.
void DetraccionesScreen::reconstruirFab()
{
    const int n = int(m_vista.seleccionadasTxt.size());
    const bool banda = n > 0;
    m_fabConciliar->setLoading(m_busy);
    m_fabTxt->setLoading(m_busy);
    // After a lost answer the bulk actions wait for "Comprobar de nuevo".
    const bool cerradas = m_incierto && !m_incierto->idServicio;
    // Only a bulk operation leaves an outcome without idServicio. A doubtful mode change names its
    // service, so it blocks that service in guardarModo and leaves these buttons open.
    m_fabConciliar->setEnabled(!cerradas);
    m_fabTxt->setEnabled(!cerradas);
    if (banda)
        m_banda->setSelection(n, detraccionSumaSeleccion(m_vista.seleccionadasTxt, m_vista.sumaSeleccionadas));
    m_fabConciliar->setVisible(!banda);
    m_banda->setVisible(banda);
    // Only the control now visible is passed on as the floating one, so this has to change
    // together with the two visibilities above.
    setFabs({banda ? static_cast<QWidget *>(m_banda) : static_cast<QWidget *>(m_fabConciliar)});
}

QString DetraccionesScreen::valorMetrica(const QString &titulo) const
{
    return facturacionKpiMetricaTexto(m_kpiToolbar, titulo, "kpiValor");
}

RecordListScreen::EmptyState DetraccionesScreen::emptyState(bool) const
{
    return {.page = m_sinDatos};
}

// Gives the panel on display, or null while the rows are shown.
FacturacionListadoEstadoPanel *DetraccionesScreen::estadoPanel() const
{
    QWidget *current = statePages()->currentWidget();
    if (current == m_errorHolder)
        return m_errorPanel;
    return current == m_sinDatos ? m_sinDatos : nullptr;
}

void DetraccionesScreen::syncRows()
{
    m_model->setMarcas(m_listado.seleccion(), m_abriendo);
    m_model->setRecords(m_vista.filtrados);
    // With rows present the message is left out, so a failed reload does not replace data that can
    // still be read.
    const std::optional<QString> error = m_listado.items().isEmpty() ? m_error : std::nullopt;
    // The same message again keeps its panel; only a different text builds another.
    if (error && error != m_errorMostrado) {
        m_errorMostrado = error;
        // Deleted later: its own "Reintentar" may be what is running.
        if (m_errorPanel) {
            m_errorPanel->hide();
            m_errorPanel->deleteLater();
        }
        FacturacionListadoEstadoPanel::Campos campos;
        campos.tipo = FacturacionListadoEstadoTipo::errorGenerico;
        campos.titulo = QStringLiteral("No se pudo cargar");
        campos.mensaje = error;
        campos.onReintentar = [this] { reloadList(true); };
        campos.moduloId = QStringLiteral("fact_facturar");
        m_errorPanel = new FacturacionListadoEstadoPanel(campos, m_errorHolder);
        m_errorHolder->layout()->addWidget(m_errorPanel);
    }
}

void DetraccionesScreen::widthChanged()
{
    // A width of 479 turns the compact cards on and 480 turns them off.
    m_model->setCompacta(width() < kDetraccionesCardsCompactas);
    // The card sizes depend on the window and not on this widget, so most changes of width leave
    // the strip alone.
    if (m_kpiToolbar && !(facturacionKpiMedidas(KorvanTheme::windowSize(this).width()) == m_medidas))
        reconstruirKpi();
}

// ---- Filters and selection

void DetraccionesScreen::setVista(DetraccionVista vista)
{
    // Like the two filters below, this changes only what is derived from the rows already read; no
    // request is sent.
    m_filtros.vista = vista;
    reconstruir();
}

void DetraccionesScreen::setClienteFiltro(const std::optional<QString> &ruc)
{
    m_filtros.cliente = ruc;
    reconstruir();
}

void DetraccionesScreen::setPagoFiltro(const std::optional<QString> &pago)
{
    m_filtros.pago = pago;
    reconstruir();
}

void DetraccionesScreen::alternarSeleccion(const DetraccionSpotItem &d)
{
    // Repeats the condition that hides the check, because a click on a plain cell arrives here for
    // any item.
    if (!d.puedeTxtMasivo())
        return;
    m_listado.alternarSeleccion(d);
    reconstruir();
}

void DetraccionesScreen::limpiarSeleccion()
{
    m_listado.limpiarSeleccion();
    reconstruir();
}

void DetraccionesScreen::tocarCelda(int row, int column)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy and not a reference: the coroutines started below outlast this call, and a reload may
    // replace the records meanwhile.
    const DetraccionSpotItem d = m_model->recordAt(row);
    switch (column) {
    case DetraccionesListModel::Asume: startDetached(abrirModo(d), dsKTag); return;
    case DetraccionesListModel::Estado:
        // With one chip there is no client file to show, so the click goes on to toggle the
        // selection like one on an ordinary cell.
        if (DetraccionesListModel::chipsEstado(d).size() > 1) {
            startDetached(mostrarFicha(d), dsKTag);
            return;
        }
        break;
    case DetraccionesListModel::Constancia:
        // Without a document the click does nothing at all; it does not fall through to the
        // selection.
        if (d.tieneArchivoConstancia())
            startDetached(abrirConstancia(d), dsKTag);
        return;
    case DetraccionesListModel::Detalle: startDetached(onDetalle(d), dsKTag); return;
    default: break;
    }
    alternarSeleccion(d);
}

void DetraccionesScreen::tocarTarjeta(int row, const QPointF &pos)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const DetraccionSpotItem d = m_model->recordAt(row);
    const QModelIndex index = m_model->index(row, DetraccionesListModel::Card);
    const QRect rect = m_cards->visualRect(index);
    // The hit test needs the same rectangle, margins and index that describe the card, and gives
    // the position of the chip under the pointer, or none.
    const std::optional<int> chip = moduleDataMasterListChipAt(m_cards, dsKMargenTarjeta, rect, index, pos);
    if (chip) {
        const QList<DetraccionChip> estados = DetraccionesListModel::chipsEstado(d);
        // The position refers to the order built in cardData. The second state chip opens the
        // client's file, and only if the item has one; with a single state that same position is
        // the details chip, which the last branch handles along with the payment and the state.
        if (*chip == DetraccionesListModel::ChipAsume)
            startDetached(abrirModo(d), dsKTag);
        else if (*chip == DetraccionesListModel::ChipPrimerEstado + 1 && estados.size() > 1)
            startDetached(mostrarFicha(d), dsKTag);
        else
            startDetached(onDetalle(d), dsKTag);
        return;
    }
    // The avatar's zone starts after the margin and the inset and is leadingSize wide: for a card
    // at left 0 it begins at 16 plus the inset. Its height is not tested, so the whole strip down
    // the card counts.
    const double avatarLeft = rect.left() + dsKMargenTarjeta.left() + ModuleListCardLayout::insetHorizontal;
    if (pos.x() >= avatarLeft && pos.x() <= avatarLeft + ModuleListCardLayout::leadingSize) {
        if (d.tieneArchivoConstancia())
            startDetached(abrirConstancia(d), dsKTag);
        else
            startDetached(onDetalle(d), dsKTag);
        return;
    }
    // Measured back from the right edge, this marks where the check's zone begins; everything to
    // its right counts. For items without a check the same zone opens the details.
    const double trailingLeft = rect.right() - dsKMargenTarjeta.right() - ModuleListCardLayout::insetHorizontal
                                - ModuleListCardLayout::chevronSize - 8;
    if (d.puedeTxtMasivo() && pos.x() >= trailingLeft) {
        alternarSeleccion(d);
        return;
    }
    startDetached(onDetalle(d), dsKTag);
}

bool DetraccionesScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on the release of the left button only, and never consumes the event, so the list view
    // still does its own work with it.
    if (m_cards && watched == m_cards->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QModelIndex index = m_cards->indexAt(mouse->position().toPoint());
            if (index.isValid())
                tocarTarjeta(index.row(), mouse->position());
        }
    }
    return RecordListScreen::eventFilter(watched, event);
}

// ---- Loads

QCoro::Task<DetraccionesLista> DetraccionesScreen::leerLista()
{
    const MesesSeleccion meses = mesesFiltro();
    // With no months chosen the set stays unset and is not passed as an empty set. If no range
    // results, both dates go to the repository as empty strings.
    std::optional<QSet<QString>> set;
    if (meses && !meses->isEmpty())
        set = QSet<QString>(meses->cbegin(), meses->cend());
    const std::optional<RangoFechasMes> rango = rangoFechasDesdeMeses(set);
    const QString desde = rango ? rango->desde : QString();
    const QString hasta = rango ? rango->hasta : QString();
    // Named before the await: gcc 12 mishandles temporaries inside co_await.
    QCoro::Task<DetraccionesLista> leyendo = m_repo.listDetracciones(desde, hasta);
    DetraccionesLista lista = co_await std::move(leyendo);
    co_return lista;
}

// Gives the sending operations a way to read the list again without handing them the screen. It
// uses the months chosen when it runs, returns the rows without touching m_listado, and ends as
// cancelled if the screen has gone.
detraccion_envios::Recarga DetraccionesScreen::recarga()
{
    const QPointer<DetraccionesScreen> self(this);
    return [self]() -> QCoro::Task<DetraccionesLista> {
        if (!self)
            throw CancelledException();
        QCoro::Task<DetraccionesLista> leyendo = self->leerLista();
        DetraccionesLista lista = co_await std::move(leyendo);
        co_return lista;
    };
}

// Reads the list and redraws before and after. Several loads may overlap, and only the one with
// the highest number may write. If load 1 ends after load 2 has started, it returns without
// touching the rows, the error or m_loading, which by then belong to load 2.
QCoro::Task<void> DetraccionesScreen::load()
{
    const AliveGuard alive(this);
    const quint64 generacion = ++m_cargaGeneracion;
    m_loading = true;
    // Cleared before the first redraw, so an old message is not shown while the new reading runs.
    m_error.reset();
    reconstruir();
    std::function<QCoro::Task<DetraccionesLista>()> leer = [this] { return leerLista(); };
    OperationOptions opciones;
    opciones.words = [](const std::exception_ptr &e) { return dsTexto(e); };
    OperationOutcome<DetraccionesLista> lista = co_await runOperation<DetraccionesLista>(alive, opciones, leer);
    // A load started later decides the list, whatever order they end in.
    if (lista.stopped() || generacion != m_cargaGeneracion)
        co_return;
    // A failure sets only the message and leaves the previous items in m_listado, which is what
    // lets the old rows stay on display.
    if (lista.failed()) {
        m_error = lista.error;
        qWarning().noquote() << dsKTag << "load failed:" << *m_error;
    } else {
        m_listado.setItems(std::move(lista.value->items));
        m_error.reset();
    }
    m_loading = false;
    reconstruir();
}

// ---- Operations

void DetraccionesScreen::setBusy(bool busy)
{
    m_busy = busy;
    reconstruirFab();
}

// The single place where the doubtful outcome changes, so the notice, its button and the locked
// actions cannot drift apart. Passing nothing hides the notice and opens the actions again.
void DetraccionesScreen::mostrarIncierto(std::optional<Incierto> incierto)
{
    m_incierto = std::move(incierto);
    m_avisoBox->setVisible(m_incierto.has_value());
    if (m_incierto) {
        m_avisoTexto->setText(m_incierto->mensaje);
        // While an operation is still running its notice comes with text only; without a function
        // to call, the button has nothing to do and stays hidden.
        m_comprobar->setVisible(bool(m_incierto->comprobar));
        m_comprobar->setEnabled(true);
    }
    reconstruirFab();
}

namespace {

// An outcome kept for "Comprobar de nuevo", its record set aside.
template<typename Record>
std::function<QCoro::Task<IssueResult<bool>>(const QObject *)> dsComprobar(IssueResult<Record> r)
{
    // Turns a result of any record type into one that carries only a bool, so m_incierto can hold
    // outcomes of the TXT, the reconciliation and the mode change alike.
    auto again = r.checkAgain;
    // An empty function is the signal for mostrarIncierto to hide the button.
    if (!again)
        return {};
    return [again](const QObject *owner) -> QCoro::Task<IssueResult<bool>> {
        IssueResult<Record> otra = co_await again(owner);
        IssueResult<bool> out;
        out.end = otra.end;
        out.message = otra.message;
        out.answered = otra.answered;
        if (otra.record)
            out.record = true;
        // The new result brings its own way to ask, wrapped again, so the user can repeat the
        // check as long as the answer stays unknown.
        out.checkAgain = dsComprobar(std::move(otra));
        co_return out;
    };
}

} // namespace

// Asks for the outcome of the kept operation without sending it again. Still unknown keeps the
// notice, done clears it and reloads, and anything else clears it with a warning.
QCoro::Task<void> DetraccionesScreen::comprobarDeNuevo()
{
    if (!m_incierto || !m_incierto->comprobar)
        co_return;
    const AliveGuard alive(this);
    // Blocks a second click while this check runs; mostrarIncierto enables the button again.
    m_comprobar->setEnabled(false);
    // Copied into this coroutine because the function's captures must outlive the wait, and
    // m_incierto may be replaced or emptied during it.
    auto comprobar = m_incierto->comprobar;
    // Kept aside for the same reason: it chooses the message and has to go back into the notice if
    // the answer is still unknown.
    const std::optional<qint64> idServicio = m_incierto->idServicio;
    IssueResult<bool> r = co_await comprobar(this);
    if (!alive)
        co_return;
    switch (r.end) {
    case IssueEnd::unknown:
        mostrarIncierto(Incierto{r.message, dsComprobar(r), idServicio});
        break;
    case IssueEnd::issued:
        mostrarIncierto(std::nullopt);
        MirethFeedback::success(idServicio ? QStringLiteral("Modo de detracción actualizado.")
                                           : QStringLiteral("El servicio registró la operación."));
        co_await load();
        break;
    default:
        // Known not made: the action opens again.
        mostrarIncierto(std::nullopt);
        MirethFeedback::warning(r.message);
        break;
    }
}

// Sends the selected items, then saves the file that comes back and reloads. Sending and saving
// are separate steps: a file that was made but not saved gives a warning and not an error.
QCoro::Task<void> DetraccionesScreen::generarTxt()
{
    const AliveGuard alive(this);
    // A copy of the ids as they are now, so changing the selection during the wait alters neither
    // what is sent nor the count in the final message.
    const QList<qint64> ids = m_vista.seleccionadasTxt;
    if (ids.isEmpty()) {
        MirethFeedback::warning(QStringLiteral("Seleccione ítems modo empresa pendientes"));
        co_return;
    }
    // Refuses to start while another operation runs or a bulk outcome is in doubt, since sending
    // again could repeat work the service has already done.
    if (m_busy || (m_incierto && !m_incierto->idServicio))
        co_return;
    const QPointer<DetraccionesScreen> self(this);
    std::function<QCoro::Task<void>()> work = [this, alive, ids, self]() -> QCoro::Task<void> {
        detraccion_envios::Recarga recargar = recarga();
        // Puts up the notice with no check to offer. Once the operation ends, the code below
        // either gives it one or takes it down.
        detraccion_envios::Aviso aviso = [self](const QString &texto) {
            if (self)
                self->mostrarIncierto(Incierto{texto, {}, std::nullopt});
        };
        QCoro::Task<IssueResult<ArchivoTxt>> enviando =
            detraccion_envios::generarTxtMasivo(this, m_repo, ids, std::move(recargar), std::move(aviso));
        IssueResult<ArchivoTxt> r = co_await std::move(enviando);
        if (!alive)
            throw CancelledException();
        // An unknown end is not reported as a failure, because the service may have registered it.
        // The notice stays with its check, and the work stops here.
        if (r.end == IssueEnd::unknown) {
            mostrarIncierto(Incierto{r.message, dsComprobar(r), std::nullopt});
            co_return;
        }
        mostrarIncierto(std::nullopt);
        // A result marked as issued but without its file is handled as a failure too, as there
        // would be nothing to save.
        if (!r.issued() || !r.record) {
            MirethFeedback::error(r.message);
            co_return;
        }
        QCoro::Task<bool> guardando = m_aperturas.guardarTxt(this, r.record->bytes,
                                                             QStringLiteral("Guardar TXT masivo de detracción"),
                                                             r.record->filename);
        const bool guardado = co_await std::move(guardando);
        if (!alive)
            throw CancelledException();
        if (!guardado) {
            MirethFeedback::warning(dsKSinUbicacion);
            co_return;
        }
        MirethFeedback::success(QStringLiteral("TXT guardado (") + QString::number(ids.size()) + QStringLiteral(" ítems)"));
        co_await load();
    };
    OperationOptions opciones;
    // The busy mark covers all of the work, including the save dialog and the reload, so neither
    // bulk action can start in between.
    opciones.busy = [this](bool on) { setBusy(on); };
    opciones.words = [](const std::exception_ptr &e) { return dsTexto(e); };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    co_await runOperation<void>(alive, opciones, work);
}

// Uploads the chosen files one result at a time and sums them up in one message. The files are
// picked before the operation begins, so the busy mark is not shown while the dialog is open.
QCoro::Task<void> DetraccionesScreen::conciliar()
{
    const AliveGuard alive(this);
    if (m_busy || (m_incierto && !m_incierto->idServicio) || !m_aperturas.archivos)
        co_return;
    QCoro::Task<QList<PlatformFile>> eligiendo = m_aperturas.archivos(this);
    QList<PlatformFile> archivos = co_await std::move(eligiendo);
    if (!alive || archivos.isEmpty())
        co_return;
    const QPointer<DetraccionesScreen> self(this);
    // The files whose answer was lost: the service may have kept them.
    auto inciertos = std::make_shared<QList<IssueResult<QJsonObject>>>();
    std::function<QCoro::Task<void>()> work = [this, alive, archivos, self, inciertos]() -> QCoro::Task<void> {
        // Turns each outcome into what the run expects: a value for a file that was accepted, an
        // exception for one that was not.
        DetraccionConciliarSubida subir = [self, inciertos](QByteArray bytes, QString nombre) -> QCoro::Task<QJsonObject> {
            if (!self)
                throw CancelledException();
            QCoro::Task<IssueResult<QJsonObject>> subiendo =
                detraccion_envios::conciliar(self, self->m_repo, bytes, nombre, self->recarga(), {});
            IssueResult<QJsonObject> r = co_await std::move(subiendo);
            // Noted before the throw below, which would otherwise make a lost answer look the same
            // as a refusal.
            if (r.end == IssueEnd::unknown)
                inciertos->append(r);
            if (!r.issued() || !r.record)
                throw AppException(r.message);
            co_return *r.record;
        };
        QCoro::Task<DetraccionConciliacionCorrida> subiendo = conciliarDetraccionArchivos(archivos, std::move(subir));
        DetraccionConciliacionCorrida corrida = co_await std::move(subiendo);
        if (!alive)
            throw CancelledException();
        // The notice holds one outcome, so with two lost answers it shows and checks the second.
        if (!inciertos->isEmpty())
            mostrarIncierto(Incierto{inciertos->last().message, dsComprobar(inciertos->last()), std::nullopt});
        const detraccion_operaciones::Mensaje m = detraccion_operaciones::mensajeConciliacion(
            corrida.elegidos, corrida.fallidos, corrida.total, corrida.subidos);
        switch (m.aviso) {
        case detraccion_operaciones::Aviso::exito: MirethFeedback::success(m.texto); break;
        case detraccion_operaciones::Aviso::advertencia: MirethFeedback::warning(m.texto); break;
        case detraccion_operaciones::Aviso::error: MirethFeedback::error(m.texto); break;
        }
        // The rules decide whether the figures can have changed. The reload is awaited inside the
        // work, so the busy mark lasts until the new rows are in.
        if (m.recargar)
            co_await load();
    };
    OperationOptions opciones;
    opciones.busy = [this](bool on) { setBusy(on); };
    opciones.words = [](const std::exception_ptr &e) { return dsTexto(e); };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    co_await runOperation<void>(alive, opciones, work);
}

// Reads the client's file, shows it, and downloads the help TXT if that is how the dialog was
// closed.
QCoro::Task<void> DetraccionesScreen::mostrarFicha(DetraccionSpotItem d)
{
    const AliveGuard alive(this);
    CobrosRepository *repo = &m_repo;
    const qint64 id = d.idResolucion;
    // Lives in this coroutine and is written by the work through a reference, which is valid
    // because the work is awaited below before this function ends.
    bool descargar = false;
    std::function<QCoro::Task<void>()> work = [this, alive, repo, id, &descargar]() -> QCoro::Task<void> {
        QCoro::Task<QJsonObject> leyendo = repo->fichaClienteDetraccion(id);
        const QJsonObject ficha = co_await std::move(leyendo);
        if (!alive)
            throw CancelledException();
        if (!m_aperturas.ficha)
            co_return;
        QCoro::Task<bool> mostrando = m_aperturas.ficha(this, detraccion_operaciones::fichaClienteTexto(ficha));
        descargar = co_await std::move(mostrando);
    };
    OperationOptions opciones;
    opciones.busy = [this](bool on) { setBusy(on); };
    opciones.words = [](const std::exception_ptr &e) { return dsTexto(e); };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    const OperationOutcome<void> fin = co_await runOperation<void>(alive, opciones, work);
    // The download starts only after the work has finished, so the busy mark is already off by
    // then. A failed reading leaves the flag false and also stops here.
    if (!fin.done() || !alive || !descargar)
        co_return;
    QCoro::Task<void> descargando = descargarTxtAyuda(d);
    co_await std::move(descargando);
}

QCoro::Task<void> DetraccionesScreen::descargarTxtAyuda(DetraccionSpotItem d)
{
    const AliveGuard alive(this);
    CobrosRepository *repo = &m_repo;
    const qint64 id = d.idResolucion;
    // This download leaves the busy mark alone.
    std::function<QCoro::Task<void>()> work = [this, alive, repo, id]() -> QCoro::Task<void> {
        QCoro::Task<ArchivoTxt> pidiendo = repo->txtAyudaCliente(id);
        const ArchivoTxt txt = co_await std::move(pidiendo);
        if (!alive)
            throw CancelledException();
        // The name from the service goes on as received; guardarTxtDetraccion makes it fit for a
        // file when the usual opening is in use.
        QCoro::Task<bool> guardando =
            m_aperturas.guardarTxt(this, txt.bytes, QStringLiteral("TXT ayuda adquiriente"), txt.filename);
        const bool guardado = co_await std::move(guardando);
        if (!alive)
            throw CancelledException();
        if (guardado)
            MirethFeedback::success(QStringLiteral("TXT de ayuda guardado"));
        else
            MirethFeedback::warning(dsKSinUbicacion);
    };
    OperationOptions opciones;
    opciones.words = [](const std::exception_ptr &e) { return dsTexto(e); };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    co_await runOperation<void>(alive, opciones, work);
}

// Saves a mode on behalf of the sheet. A plain return means saved, and every other end is thrown,
// because the sheet shows the text of the exception and stays open for another try.
QCoro::Task<void> DetraccionesScreen::guardarModo(DetraccionSpotItem d, QString modo)
{
    const AliveGuard alive(this);
    // While the last change of this service is not known, nothing is sent again.
    if (m_incierto && m_incierto->idServicio == d.idServicio)
        throw AppException(m_incierto->mensaje);
    const QPointer<DetraccionesScreen> self(this);
    // Carries the service's id, so this notice blocks only that service and not the bulk actions.
    detraccion_envios::Aviso aviso = [self, d](const QString &texto) {
        if (self)
            self->mostrarIncierto(Incierto{texto, {}, d.idServicio});
    };
    QCoro::Task<IssueResult<DetraccionResolverResult>> enviando =
        detraccion_envios::asignarModo(this, m_repo, d.idServicio, modo, recarga(), std::move(aviso));
    IssueResult<DetraccionResolverResult> r = co_await std::move(enviando);
    if (!alive)
        throw CancelledException();
    // An unknown end does both: the notice keeps the check for later, and the exception stops the
    // sheet from closing as if the mode had been saved.
    if (r.end == IssueEnd::unknown) {
        mostrarIncierto(Incierto{r.message, dsComprobar(r), d.idServicio});
        throw AppException(r.message);
    }
    mostrarIncierto(std::nullopt);
    if (!r.issued())
        throw AppException(r.message);
}

// Opens the sheet of modes, lets it save through guardarModo, and reloads only when a mode was
// really saved.
QCoro::Task<void> DetraccionesScreen::abrirModo(DetraccionSpotItem d)
{
    const AliveGuard alive(this);
    if (!m_aperturas.modo)
        co_return;
    const QPointer<DetraccionesScreen> self(this);
    // The sheet holds this function while it is open, so it uses a guarded pointer and ends as
    // cancelled if the screen is gone.
    DetraccionModoGuardar guardar = [self, d](QString modo) -> QCoro::Task<void> {
        if (!self)
            throw CancelledException();
        QCoro::Task<void> guardando = self->guardarModo(d, std::move(modo));
        co_await std::move(guardando);
    };
    // Has to be paired with the call that sets it back to false after the wait, before any return
    // that leaves the screen alive.
    setCoveredBySheet(true);
    QCoro::Task<std::optional<QString>> abierta = m_aperturas.modo(this, d, std::move(guardar));
    const std::optional<QString> modo = co_await std::move(abierta);
    if (!alive)
        co_return;
    setCoveredBySheet(false);
    // No value means the sheet was dismissed or the mode was the same, so the rows are still
    // current.
    if (!modo)
        co_return;
    MirethFeedback::success(detraccion_operaciones::avisoModoGuardado(*modo));
    co_await load();
}

// Opens the stored document in a preview, marking its row while the work runs. It leaves m_busy
// alone, so the bulk actions stay available.
QCoro::Task<void> DetraccionesScreen::abrirConstancia(DetraccionSpotItem d)
{
    const AliveGuard alive(this);
    if (dsTrim(d.archivoConstanciaFileId).isEmpty() || !m_aperturas.constancia)
        co_return;
    const qint64 id = d.idResolucion;
    const QString titulo = detraccion_operaciones::tituloConstancia(d.nroConstancia.value_or(QString()),
                                                                    d.nroComprobante.value_or(QString()));
    const QString base = detraccion_operaciones::nombreBaseConstancia(d.nroConstancia.value_or(QString()), id);
    CobrosRepository *repo = &m_repo;
    // Captures the repository and the id, not the screen, so the loader does not depend on the
    // screen's life; the repository has to outlive it.
    std::function<QCoro::Task<QByteArray>()> cargar = [repo, id] {
        return cargarConstanciaDetraccion([repo, id] { return repo->downloadConstanciaDetraccion(id); });
    };
    std::function<QCoro::Task<void>()> work = [this, base, cargar, titulo] {
        return m_aperturas.constancia(this, base, cargar, titulo);
    };
    OperationOptions opciones;
    opciones.busy = [this, id](bool on) {
        // The last opening to end clears the mark.
        m_abriendo = on ? std::optional<qint64>(id) : std::nullopt;
        // Only the look of one row changes, so the marks go straight to the model without deriving
        // the whole view again.
        m_model->setMarcas(m_listado.seleccion(), m_abriendo);
    };
    opciones.words = [](const std::exception_ptr &e) {
        return QStringLiteral("No se pudo abrir la constancia: ") + dsTexto(e);
    };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    co_await runOperation<void>(alive, opciones, work);
}

// Opens what the item needs next: while nobody has been designated to bear the detraction, the
// sheet of modes takes the place of the deposit data.
QCoro::Task<void> DetraccionesScreen::onDetalle(DetraccionSpotItem d)
{
    if (d.pendienteDesignacion) {
        QCoro::Task<void> abriendo = abrirModo(std::move(d));
        co_await std::move(abriendo);
        co_return;
    }
    if (!m_aperturas.deposito)
        co_return;
    const AliveGuard alive(this);
    CobrosRepository *repo = &m_repo;
    const qint64 id = d.idResolucion;
    // Set only on this path, because abrirModo looks after its own covering.
    setCoveredBySheet(true);
    DetraccionDepositoLoader cargar = [repo, id] { return repo->depositoIndividualDetraccion(id); };
    QCoro::Task<void> mostrando = m_aperturas.deposito(this, std::move(cargar));
    co_await std::move(mostrando);
    // The screen may have been destroyed while the sheet was open, in which case there is nothing
    // to uncover.
    if (alive)
        setCoveredBySheet(false);
}
