/*
 * Lists the administrative incomes as a table or as cards, and lets the user filter them, tick
 * drafts, open vouchers and start or edit an income. A change in the controller refreshes the
 * search index and the account box and then calls rebuild, which filters the incomes and passes
 * the rows to the one model both views share. Ticks and filters live in m_estado, which the model
 * and the card delegate read by reference, so code that changes them must call rebuild to show it.
 * Sheets, vouchers and loads are coroutines started through run, and they can outlast the click
 * that began them.
 */
#include "features/modules/ingresos_financieros/ui/ingresos_financieros_screen.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ui/finanzas_documento_item.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/general/ui/facet_kpi_strip.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/cobros/models/ingreso_administrativo.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "features/modules/ingresos_financieros/forms/registrar_ingreso_financiero_state.h"
#include "features/modules/ingresos_financieros/ui/registrar_ingreso_financiero_sheet.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "widgets/elided_combo_box.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card_check.h"
#include "widgets/module_screen_parts.h"
#include "theme/material_icons.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kTagPantalla = QStringLiteral("[IngresosFinancierosScreen]");
constexpr int kIconoSinCuentas = 56;

QString fechaTabla(const std::optional<QDate> &d)
{
    return d ? d->toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("—");
}

// Missing and blank text both show as a dash.
QString oGuion(const std::optional<QString> &t)
{
    const QString s = t.value_or(QString()).trimmed();
    return s.isEmpty() ? QStringLiteral("—") : s;
}

// The file id decides, not the PDF name, because the download goes by that id.
bool tieneVoucher(const Cobro &c)
{
    return !c.cobroFileId.value_or(QString()).trimmed().isEmpty();
}

// Draft is tested first, then annulled, and whatever is left counts as confirmed. The colour, icon
// and tooltip helpers follow the same order and must change together with this one.
QString operacionLabel(const Cobro &c)
{
    if (IngresosListado::esBorrador(c))
        return QStringLiteral("Borrador");
    return IngresosListado::esAnulado(c) ? QStringLiteral("Anulado") : QStringLiteral("Confirmado");
}

QColor operacionColor(const Cobro &c)
{
    if (IngresosListado::esBorrador(c))
        return QColor(0xFF3B82F6);
    return IngresosListado::esAnulado(c) ? QColor(0xFF94A3B8) : QColor(0xFF22C55E);
}

QString operacionIcon(const Cobro &c)
{
    if (IngresosListado::esBorrador(c))
        return QStringLiteral("edit_note");
    return IngresosListado::esAnulado(c) ? QStringLiteral("block") : QStringLiteral("check_circle");
}

QString operacionTooltip(const Cobro &c)
{
    if (IngresosListado::esBorrador(c))
        return QStringLiteral("Ingreso en borrador: selecciónalo con el checkbox y edítalo abajo.");
    return IngresosListado::esAnulado(c) ? QStringLiteral("Ingreso anulado en tesorería.")
                                         : QStringLiteral("Ingreso confirmado (ya no editable).");
}

// A present medioPago is used even when blank; the result is then empty and the card leaves the
// chip out.
QString metodoCard(const Cobro &c)
{
    QString t = c.medioPago.value_or(c.metodo).trimmed();
    if (!t.isEmpty())
        t[0] = t[0].toUpper();
    return t;
}

// Gives the voucher loader a task with no bytes to return when its controller is gone, so both
// branches have the same type.
QCoro::Task<std::optional<QByteArray>> sinVoucher()
{
    co_return std::nullopt;
}

facets::Argb argb(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c.rgba();
}

// The narrow list's card: concept and amount, the classification, date and
// subtype, method and state; a tick at the end for drafts, the voucher
// avatar at the start.
class IngresoCardDelegate : public QStyledItemDelegate
{
public:
    // Keeps references to the screen's state and the view, not copies, so both must outlive the
    // delegate. A tick is therefore seen at the next repaint without passing through the model.
    IngresoCardDelegate(const IngresosListadoEstado &estado, QWidget *view) : QStyledItemDelegate(view), m_estado(estado), m_view(view) {}

    // Includes the 4 pixels left free above and below, so the drawn card is 104 high.
    static constexpr int kAlto = 112;
    // This and tick are shared by paint and the screen's eventFilter, which keeps the touch areas
    // on top of what is drawn. Both expect the inset card rectangle, not the item's. For a card
    // whose right edge is 387, the tick starts at 343.
    static QRect avatar(const QRect &r) { return QRect(r.left() + 16, r.top() + 16, 40, 40); }
    static QRect tick(const QRect &r) { return QRect(r.right() - 44, r.center().y() - 12, 24, 24); }

    // As wide as the list: a card never scrolls sideways.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(m_view->width() - 2, kAlto);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The cast needs the view to hold this model directly; a proxy model in between would make
        // it invalid.
        const auto *model = static_cast<const IngresosFilasModel *>(index.model());
        const Cobro &c = model->recordAt(index.row());
        const KorvanThemeData t = KorvanTheme::of(m_view);
        // The same inset is repeated in eventFilter; changing one alone would shift the touch
        // areas away from the drawing.
        const QRect card = option.rect.adjusted(12, 4, -12, -4);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(t.scheme.outlineVariant, 1));
        p->setBrush(t.scheme.surfaceContainerLow);
        p->drawRoundedRect(card, 14, 14);
        const QRect av = avatar(card);
        ModuleListCardPaint::paintLeadingAvatar(p, av, t.scheme, QStringLiteral("receipt_long"),
                                                tieneVoucher(c) ? std::optional<QColor>(QColor(0xFF22C55E))
                                                                : std::nullopt,
                                                false, false);

        const bool borrador = IngresosListado::esBorrador(c);
        const int left = av.right() + 12;
        // Drafts give up 56 pixels for the tick. With a right edge of 387 the text ends at 331,
        // which is 12 before the tick at 343.
        const int right = card.right() - (borrador ? 56 : 16);
        QFont f = option.font;
        f.setBold(true);
        p->setFont(f);
        p->setPen(t.scheme.onSurface);
        // The amount is measured first because it is shown whole and the concept gets what
        // remains. On a line of 300 with an amount 80 wide, the concept is cut at 212.
        const QString montoText = formatAppCurrency(c.monto, c.moneda);
        const QFontMetrics fm(f);
        const int montoW = fm.horizontalAdvance(montoText);
        const QRect linea1(left, card.top() + 12, right - left, fm.height());
        p->drawText(linea1.adjusted(0, 0, -montoW - 8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(c.conceptoFinancieroLabel(), Qt::ElideRight, linea1.width() - montoW - 8));
        p->setPen(korvan_color::withAlpha(t.scheme.onSurface, IngresosFinancierosScreen::opacidadMontoTarjeta(t.dark)));
        p->drawText(linea1, Qt::AlignRight | Qt::AlignVCenter, montoText);
        f.setBold(false);
        p->setFont(f);
        const QFontMetrics fm2(f);
        p->setPen(t.scheme.onSurfaceVariant);
        // The second line shows the classification; without one it shows the reference, and
        // without that a dash.
        const QString sub = c.economicoChipLabel().value_or(QString()).trimmed().isEmpty()
                                ? oGuion(c.referencia)
                                : c.economicoChipLabel()->trimmed();
        const QRect linea2(left, linea1.bottom() + 4, right - left, fm2.height());
        p->drawText(linea2, Qt::AlignLeft | Qt::AlignVCenter, fm2.elidedText(sub, Qt::ElideRight, linea2.width()));
        const QString fecha = (c.fechaCobro ? formatAppDate(*c.fechaCobro) : QStringLiteral("—")) + QStringLiteral(" · ")
                              + ConceptoFinancieroAdministrativo::etiquetaSubtipoEnTabla(c.origenCobro, c.tipoCobro);
        const QRect linea3(left, linea2.bottom() + 4, right - left, fm2.height());
        p->drawText(linea3, Qt::AlignLeft | Qt::AlignVCenter, fm2.elidedText(fecha, Qt::ElideRight, linea3.width()));
        // Method and state chips.
        int x = left;
        const int y = linea3.bottom() + 8;
        // Draws one chip at x and moves x past it, so the calls run from left to right. Text 40
        // wide makes a chip of 56, and the next starts 62 further on.
        const auto chip = [&](const QString &text, QColor color) {
            const int w = fm2.horizontalAdvance(text) + 16;
            const QRect r(x, y, w, fm2.height() + 6);
            QColor fondo = color;
            fondo.setAlphaF(0.16);
            p->setPen(Qt::NoPen);
            p->setBrush(fondo);
            p->drawRoundedRect(r, 8, 8);
            p->setPen(t.scheme.onSurface);
            p->drawText(r, Qt::AlignCenter, text);
            x += w + 6;
        };
        if (const QString m = metodoCard(c); !m.isEmpty())
            chip(m, t.scheme.primary);
        chip(operacionLabel(c), operacionColor(c));
        // The tick is read from the selection by income id, so it survives new rows that carry the
        // same id.
        if (borrador)
            ModuleListCardPaint::paintCheck(p, tick(card), t, m_estado.seleccionados.contains(c.idCobro), true);
        p->restore();
    }

private:
    const IngresosListadoEstado &m_estado;
    QWidget *m_view;
};

// The wide table's tick and voucher cells: the same tick box as the cards and
// the PDF icon in place of text; every other cell as the style draws it.
class IngresoTablaDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The columns are sized to their contents and these two have no text to measure, so they are
    // given at least the minimum touch size.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (index.column() == IngresosFilasModel::voucher || index.column() == IngresosFilasModel::seleccion)
            s = s.expandedTo(QSize(IngresosFinancierosScreen::kToqueMinimo, IngresosFinancierosScreen::kToqueMinimo));
        return s;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int col = index.column();
        // Columns other than the tick and the voucher go to the base class untouched.
        if (col != IngresosFilasModel::voucher && col != IngresosFilasModel::seleccion) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const KorvanThemeData t = KorvanTheme::of(option.widget);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r(option.rect);
        if (col == IngresosFilasModel::seleccion) {
            // The model's flags mark the tick of a draft as checkable; other rows get the inactive
            // look.
            const bool activa = index.flags().testFlag(Qt::ItemIsUserCheckable);
            ModuleListCardPaint::paintCheck(p, r, t, index.data(Qt::CheckStateRole).toInt() == Qt::Checked, activa);
        } else {
            // A 24 pixel square centred in the cell, hence the 12 taken from the centre on both
            // axes.
            const QRectF icono(r.center().x() - 12, r.center().y() - 12, 24, 24);
            const auto *model = static_cast<const IngresosFilasModel *>(index.model());
            MaterialIcons::paint(p, icono, QStringLiteral("picture_as_pdf"),
                                 tieneVoucher(model->recordAt(index.row()))
                                     ? QColor(0xFF22C55E)
                                     : korvan_color::withAlpha(t.scheme.onSurfaceVariant, 0.72));
        }
        p->restore();
    }
};

// The header's tick column carries a real tick box: ticked when every draft
// of the table is selected.
class IngresoTablaHeader : public QHeaderView
{
public:
    explicit IngresoTablaHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override
    {
        // The styled section is painted first so that the tick box lies on top of it.
        QHeaderView::paintSection(p, rect, logicalIndex);
        if (logicalIndex != IngresosFilasModel::seleccion || !model())
            return;
        // With no drafts in the table the box is drawn inactive, since a click on it would have
        // nothing to tick.
        const bool hayBorradores = model()->headerData(logicalIndex, Qt::Horizontal, IngresosFilasModel::kHayBorradoresRole).toBool();
        // A partly ticked table shows an empty box here, as the comparison accepts just the fully
        // checked state.
        const bool marcado =
            model()->headerData(logicalIndex, Qt::Horizontal, Qt::CheckStateRole).toInt() == Qt::Checked;
        p->save();
        // The styled section leaves the painter clipped to nothing.
        p->setClipRect(rect);
        p->setRenderHint(QPainter::Antialiasing);
        ModuleListCardPaint::paintCheck(p, QRectF(rect), KorvanTheme::of(this), marcado, hayBorradores);
        p->restore();
    }
};

} // namespace

// ---- Rows

IngresosFilasModel::IngresosFilasModel(const IngresosListadoEstado &estado, QObject *parent)
    : RecordSnapshotListModel<Cobro>([](const Cobro &c) { return c.idCobro; }, columnas,
                                     RecordListModelBase::defaultIdRole, parent)
    , m_estado(estado)
{
}

QVariant IngresosFilasModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The header's state is counted from the rows at each request and stored nowhere. The rows are
    // the filtered ones, so a ticked draft hidden by a filter does not count.
    if (section == seleccion && (role == Qt::CheckStateRole || role == kHayBorradoresRole)) {
        int borradores = 0, marcados = 0;
        for (const Cobro &c : records())
            if (IngresosListado::esBorrador(c)) {
                ++borradores;
                marcados += m_estado.seleccionados.contains(c.idCobro) ? 1 : 0;
            }
        if (role == kHayBorradoresRole)
            return borradores > 0;
        // With three drafts, three ticks give checked, two give partly checked and none unchecked.
        // The test for more than zero keeps a table without drafts from showing as fully ticked.
        return borradores > 0 && marcados == borradores ? Qt::Checked : marcados > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
    }
    if (role == Qt::TextAlignmentRole && (section == voucher || section == seleccion))
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    // The titles are read by column number, so their order must match the model's columns. The
    // tick column has an empty title because the header paints a box there, and a section past the
    // end gives empty text.
    static const QStringList titulos{QString(),          QStringLiteral("Fecha"),      QStringLiteral("Referencia"),
                                     QStringLiteral("Concepto"), QStringLiteral("Rubro"), QStringLiteral("Genérica"),
                                     QStringLiteral("Específica"), QStringLiteral("Monto"), QStringLiteral("Método"),
                                     QStringLiteral("Voucher"), QStringLiteral("Operación")};
    return titulos.value(section);
}

// Rows that are not drafts stay enabled, so they are not greyed out, but they cannot be selected
// or checked.
Qt::ItemFlags IngresosFilasModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.isValid() && IngresosListado::esBorrador(recordAt(index.row())))
        f |= Qt::ItemIsSelectable | (index.column() == seleccion ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
    return f;
}

QVariant IngresosFilasModel::cellData(const Cobro &c, int column, int role) const
{
    // An id left in the selection shows no tick once its income has stopped being a draft.
    if (role == Qt::CheckStateRole && column == seleccion)
        return IngresosListado::esBorrador(c) && m_estado.seleccionados.contains(c.idCobro) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::ToolTipRole) {
        if (column == voucher)
            return tieneVoucher(c) ? QStringLiteral("Abrir voucher (PDF)") : QStringLiteral("Sin voucher adjunto");
        if (column == operacion)
            return operacionTooltip(c);
        return {};
    }
    if (role == Qt::ForegroundRole && column == voucher)
        return tieneVoucher(c) ? QColor(0xFF22C55E) : QColor(0xB894A3B8);
    if (column == operacion) {
        // These roles feed the status cell delegate set for this column; other roles fall through
        // to the general answers below.
        switch (role) {
        case ModuleInlineStatusCellDelegate::StatusColorRole:
            return operacionColor(c);
        case ModuleInlineStatusCellDelegate::StatusIconRole:
            return operacionIcon(c);
        case ModuleInlineStatusCellDelegate::StatusLabelColorRole:
            // The colour comes from the theme of the parent, so the model must be created with a
            // widget as its parent, as the screen does.
            return KorvanTheme::of(qobject_cast<const QWidget *>(parent())).scheme.onSurface;
        default:
            break;
        }
    }
    if (role == Qt::TextAlignmentRole && column == voucher)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case fecha:
        return fechaTabla(c.fechaCobro);
    case referencia:
        return oGuion(c.referencia);
    case concepto:
        return c.conceptoFinancieroLabel();
    case rubro:
        return oGuion(c.economicoChipLabel());
    case generica:
        return oGuion(c.economicoGenerica);
    case especifica:
        return oGuion(c.economicoEspecifica);
    case monto:
        return formatAppCurrency(c.monto, c.moneda);
    case metodo:
        return c.metodo.trimmed().isEmpty() ? QStringLiteral("—") : c.metodo;
    case operacion:
        return operacionLabel(c);
    // The tick and voucher columns end here without text, since the table's delegate draws them.
    default:
        return {};
    }
}

// ---- Screen

IngresosFinancierosScreen::IngresosFinancierosScreen(Deps deps, QWidget *parent)
    : MonthListScreen(deps.periodo, moduleId, parent)
    , m_controller(deps.controller)
    , m_economicos(deps.economicos)
    , m_empresa(deps.empresa)
    , m_permisos(deps.permisos)
    , m_indice(IngresosListado::reglasBusqueda())
{
    setObjectName(QStringLiteral("fina_ingresos_administrativos_screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The title shows when there is no variant notifier, or when the notifier asks for it.
    QPointer<ShellVariantNotifier> variant(deps.shellVariant);
    m_title = KorvanModuleViews::moduleDataScreenTitle(this, QStringLiteral("savings_outlined"),
                                                       QStringLiteral("Ingresos administrativos"),
                                                       !variant || variant->showModuleScreenTitle());
    column->addWidget(m_title);
    followModuleScreenTitle(variant, m_title, [this] { rebuild(); });

    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setSpacing(10);
    followKorvanTheme(header, [header, headerLayout] {
        headerLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(header));
    });
    m_cuenta = new ElidedComboBox(header);
    m_cuenta->setObjectName(QStringLiteral("ingresosCuentaCombo"));
    // Keeps the box from growing with the longest bank name; its width is bounded later in
    // ajustarFiltros.
    m_cuenta->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cuenta->setMinimumContentsLength(8);
    m_cuenta->setPlaceholderText(QStringLiteral("Cuenta"));
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // refilling the box starts no load.
    connect(m_cuenta, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_cuenta->itemData(index);
        // The first entry, "Todas las cuentas", carries no data, and that turns into no account
        // filter.
        m_controller.setCuenta(v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt);
        run(m_controller.loadIngresos());
    });
    PeriodoFiltroButton *periodo = createPeriodoButton(
        QStringLiteral("ingresosPeriodoButton"),
        {QStringLiteral("calendar_month_rounded"), PeriodoFiltroButton::IconTone::onSurfaceVariant, 720}, header);
    auto *filtros = new QWidget(header);
    m_filtros = filtros;
    m_periodo = periodo;
    auto *filtrosRow = new QHBoxLayout(filtros);
    filtrosRow->setContentsMargins(0, 0, 0, 0);
    filtrosRow->setSpacing(8);
    filtrosRow->addWidget(m_cuenta, 1);
    filtrosRow->addWidget(periodo, 1);
    ExpandableSearchToolbarSettings settings;
    settings.hintText = QStringLiteral("Buscar ingresos…");
    settings.expandedHintText = QStringLiteral("Buscar por concepto, notas o monto...");
    // The account box and the period button go in as one action, so the toolbar places them
    // together and ajustarFiltros sizes them inside this widget.
    settings.actions = {filtros};
    settings.compactBreakpoint = 720;
    settings.barHeight = 48;
    settings.actionsGap = 8;
    m_toolbar = createSearchToolbar(std::move(settings), header);
    headerLayout->addWidget(m_toolbar);
    m_kpi = new FacetKpiStrip(QStringLiteral("ingresosKpi"), [this] { limpiarFiltrosKpi(); }, header);
    headerLayout->addWidget(m_kpi);
    m_avisoCorte = new QLabel(header);
    m_avisoCorte->setObjectName(QStringLiteral("ingresosAvisoCorte"));
    m_avisoCorte->setWordWrap(true);
    followKorvanTheme(m_avisoCorte, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_avisoCorte);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_avisoCorte);
    });
    m_avisoCorte->hide();
    headerLayout->addWidget(m_avisoCorte);
    column->addWidget(header);

    // One model serves both views, so ticks and rows stay the same when the width switches between
    // them.
    m_filas = new IngresosFilasModel(m_estado, this);
    m_tabla = new QTableView(this);
    m_tabla->setObjectName(QStringLiteral("ingresosTabla"));
    // The custom header goes in before the settings below, which apply to whichever header is
    // installed at the time.
    m_tabla->setHorizontalHeader(new IngresoTablaHeader(m_tabla));
    m_tabla->setModel(m_filas);
    m_tabla->setItemDelegate(new IngresoTablaDelegate(m_tabla));
    m_tabla->setItemDelegateForColumn(IngresosFilasModel::operacion, new ModuleInlineStatusCellDelegate(this, m_tabla));
    m_tabla->verticalHeader()->hide();
    // The ticks in m_estado are the selection; the view's own is switched off so that there are
    // not two.
    m_tabla->setSelectionMode(QAbstractItemView::NoSelection);
    m_tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabla->setWordWrap(true);
    m_tabla->horizontalHeader()->setStretchLastSection(false);
    // Needed because a header created by hand is not clickable by default, and without it
    // sectionClicked would not be emitted.
    m_tabla->horizontalHeader()->setSectionsClickable(true);
    m_tabla->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow setModel, since the section must exist before its mode can be set. This column
    // takes the width the others leave free.
    m_tabla->horizontalHeader()->setSectionResizeMode(IngresosFilasModel::rubro, QHeaderView::Stretch);
    connect(m_tabla->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section != IngresosFilasModel::seleccion)
            return;
        // A partly ticked table counts as not complete, so with two of three drafts ticked a click
        // ticks the third, and the next click clears the three.
        const bool todos =
            m_filas->headerData(IngresosFilasModel::seleccion, Qt::Horizontal, Qt::CheckStateRole).toInt() == Qt::Checked;
        toggleTodosBorradores(!todos);
    });
    connect(m_tabla, &QTableView::clicked, this, &IngresosFinancierosScreen::pulsarCelda);

    m_tarjetas = new QListView(this);
    m_tarjetas->setObjectName(QStringLiteral("ingresosTarjetas"));
    m_tarjetas->setModel(m_filas);
    // The card delegate reads the whole record by row, so this column affects just which index the
    // list hands over.
    m_tarjetas->setModelColumn(IngresosFilasModel::concepto);
    // The viewport is passed, not the list, so the card width leaves out a visible vertical scroll
    // bar.
    m_tarjetas->setItemDelegate(new IngresoCardDelegate(m_estado, m_tarjetas->viewport()));
    // Lays the cards out again when the list is resized, as their width depends on it.
    m_tarjetas->setResizeMode(QListView::Adjust);
    m_tarjetas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tarjetas->setSelectionMode(QAbstractItemView::NoSelection);
    m_tarjetas->setFrameShape(QFrame::NoFrame);
    // Mouse events of a list arrive at its viewport, so the filter that finds the avatar and the
    // tick is installed there.
    m_tarjetas->viewport()->installEventFilter(this);

    StatePages pages;
    pages.errorText = new QLabel;
    pages.errorText->setWordWrap(true);
    pages.errorText->setAlignment(Qt::AlignCenter);
    pages.error = pages.errorText;
    pages.emptyTitle = new QLabel;
    pages.emptyTitle->setAlignment(Qt::AlignCenter);
    pages.emptyTitle->setWordWrap(true);
    pages.emptyTitle->setObjectName(QStringLiteral("ingresosEmptyTitle"));
    pages.empty = pages.emptyTitle;
    setStatePages(pages);

    // No operative account: the bank notice.
    m_sinCuentas = new QWidget;
    m_sinCuentas->setObjectName(QStringLiteral("ingresosSinCuentas"));
    auto *sin = new QVBoxLayout(m_sinCuentas);
    sin->addStretch();
    auto *banco = new QLabel(m_sinCuentas);
    banco->setObjectName(QStringLiteral("ingresosSinCuentasIcono"));
    banco->setAlignment(Qt::AlignCenter);
    banco->setFixedHeight(kIconoSinCuentas);
    auto *titulo = new QLabel(QStringLiteral("Sin cuentas en Empresa"), m_sinCuentas);
    titulo->setAlignment(Qt::AlignCenter);
    auto *hint = new QLabel(QStringLiteral("Configura al menos una cuenta bancaria en el módulo Empresa para registrar "
                                           "ingresos administrativos."),
                            m_sinCuentas);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    // The icon is a pixmap with its colour drawn in, so it has to be made again when the theme
    // changes.
    followKorvanTheme(m_sinCuentas, [banco, titulo, hint] {
        const KorvanThemeData t = KorvanTheme::of(titulo);
        banco->setPixmap(MaterialIcons::pixmap(QStringLiteral("account_balance_outlined"), kIconoSinCuentas,
                                               t.scheme.onSurfaceVariant, banco->devicePixelRatioF()));
        t.text.titleMedium.withWeight(700).withColor(t.scheme.onSurface).applyTo(titulo);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(hint);
    });
    sin->addWidget(banco);
    sin->addSpacing(12);
    sin->addWidget(titulo);
    sin->addWidget(hint);
    sin->addStretch();
    // Registered as a page here so that emptyState can name it when there are no accounts.
    addStatePage(m_sinCuentas);

    setListView(m_tabla, m_filas);
    setSecondView(m_tarjetas);
    setSecondViewBelowWidth(anchoTabla);
    setErrorRows(ErrorRows::kept);
    column->addWidget(listArea(), 1);

    setPeriodoPicker([this](QWidget *anchor, const MesesSeleccion &meses,
                            std::function<void(const MesesSeleccion &)> chosen) {
        showKorvanPeriodoPickerMultiDialog(this, anchor, meses, std::move(chosen));
    });
    connect(&m_controller, &IngresosFinancierosController::changed, this, &IngresosFinancierosScreen::controladorCambiado);
    // Called once by hand to fill the screen before the first signal. It touches the account box,
    // the filters, the metrics and the lists, so it must stay after their creation.
    controladorCambiado();
}

void IngresosFinancierosScreen::ajustarFiltros()
{
    // The search takes one share, the account and the months two each; on
    // wide windows each control is as wide as the bars' period buttons.
    const bool compact = !KorvanTheme::windowWidthAtLeast(this, 720);
    const int gap = compact ? 10 : 8;
    int cada = KorvanTheme::periodFilterBarButtonWidth(this);
    if (compact) {
        const QMargins m = KorvanTheme::moduleToolbarBlockPadding(this);
        const int fila = std::max(0, width() - m.left() - m.right() - 48);
        // Four fifths of the row go to the two controls. With a width of 400 and side margins of
        // 16, the row is 320, its share 256, and each control gets (256 - 10) / 2 = 123. The floor
        // of 48 holds on very narrow windows.
        cada = std::max(48, (fila * 4 / 5 - gap) / 2);
    }
    qobject_cast<QHBoxLayout *>(m_filtros->layout())->setSpacing(gap);
    // Upper bounds only: the screen must still narrow to the next width.
    for (QWidget *w : {static_cast<QWidget *>(m_cuenta), static_cast<QWidget *>(m_periodo)}) {
        w->setMinimumWidth(48);
        w->setMaximumWidth(cada);
    }
    m_filtros->setMinimumWidth(0);
    // Bounds the box to its two controls and the gap: 2 x 123 + 10 = 256 in that example.
    m_filtros->setMaximumWidth(2 * cada + gap);
}

void IngresosFinancierosScreen::widthChanged()
{
    ajustarFiltros();
}

// Starts the task without waiting for it, so callers go on at once and must not expect its result.
void IngresosFinancierosScreen::run(QCoro::Task<void> task)
{
    startDetached(std::move(task), kTagPantalla);
}

void IngresosFinancierosScreen::controladorCambiado()
{
    // The index receives the new incomes before rebuild asks for the filtered list.
    m_indice.setItems(m_controller.ingresos());
    mostrarCuentas();
    refreshPeriodoButton();
    ajustarFiltros();
    rebuild();
}

// Empties and refills the box at each controller change, with its signals blocked so that the
// passing index changes are not reported.
void IngresosFinancierosScreen::mostrarCuentas()
{
    const QSignalBlocker block(m_cuenta);
    m_cuenta->clear();
    m_cuenta->addItem(QStringLiteral("Todas las cuentas"));
    for (const CuentaBancaria &c : m_controller.cuentas())
        m_cuenta->addItem(c.banco.trimmed() + QStringLiteral(" · ") + formatCurrencySymbolLabel(c.moneda), c.idCuenta);
    const std::optional<qint64> id = m_controller.idCuentaSeleccionada();
    // A chosen account that is no longer in the list gives -1, and the box then shows its
    // placeholder.
    m_cuenta->setCurrentIndex(id ? m_cuenta->findData(*id) : 0);
}

void IngresosFinancierosScreen::rebuild()
{
    // One listing feeds the rows, the metrics and the button, so the three agree.
    const IngresosListado l = listado();
    m_filas->setRecords(l.filtrados());
    // A tick changes m_estado and not the records, so the rows, the header's box and the cards are
    // told to redraw even if the incomes are the same.
    m_filas->rowsLookChanged();
    emit m_filas->headerDataChanged(Qt::Horizontal, IngresosFilasModel::seleccion, IngresosFilasModel::seleccion);
    m_tarjetas->viewport()->update();
    mostrarKpi(l);
    // A value here means that the service sent just the first incomes, and the notice tells the
    // user how many.
    if (const std::optional<int> n = m_controller.primerosIngresos()) {
        m_avisoCorte->setText(QStringLiteral("Se muestran los primeros %1 ingresos que envió el servicio.").arg(*n));
        m_avisoCorte->show();
    } else {
        m_avisoCorte->hide();
    }
    mostrarFab(l);
    updateListState();
}

void IngresosFinancierosScreen::mostrarKpi(const IngresosListado &l)
{
    // Loading also counts, so the strip is there before the accounts arrive and hides when a
    // finished load brought none.
    const bool visible = !m_controller.cuentas().isEmpty() || m_controller.loading();
    m_kpi->setVisible(visible);
    if (!visible)
        return;
    const KorvanThemeData t = KorvanTheme::of(this);
    const facets::Argb gris = argb(t.scheme.outlineVariant, t.dark ? 0.5 : 0.42);
    // The count and the sum come from the filtered rows, so they follow the search and the donut
    // filters.
    QList<FacetKpiStrip::Metrica> metricas{
        {QStringLiteral("list_alt"), QColor(0xFF6366F1), QStringLiteral("Registros"),
         QString::number(l.filtrados().size())},
        {QStringLiteral("savings"), QColor(0xFF059669), QStringLiteral("Total ingresos"),
         IngresosListado::sumaMontos(l.filtrados()), true}};
    QList<FacetKpiStrip::Donut> donuts{
        {l.cardOperacion(gris), [this](const QVariant &v) { elegirOperacion(v); }, true},
        {l.cardGenerica(gris), [this](const QVariant &v) { elegirGenerica(v); }, true},
        {l.cardEspecifica(gris), [this](const QVariant &v) { elegirEspecifica(v); }, true}};
    m_kpi->mostrar(0, metricas, donuts, m_estado.hayFiltrosKpi());
}

void IngresosFinancierosScreen::mostrarFab(const IngresosListado &l)
{
    const QList<Cobro> s = l.borradoresSeleccionados();
    const bool shown = !m_controller.cuentas().isEmpty();
    const IngresosFab f = l.fab();
    // The number of ticked drafts identifies the present button. A count cannot be negative, so -2
    // is free to mean that no button is shown.
    const int clave = shown ? int(s.size()) : -2;
    m_fabEtiqueta = shown ? f.etiqueta : QString();
    // The button is rebuilt when the count changes, or when one should be shown and none exists.
    // Otherwise a rebuild of the list leaves it in place.
    if (clave == m_fabClave && (m_fab || !shown))
        return;
    m_fabClave = clave;
    if (m_fab) {
        // Hidden at once so that the old and new buttons do not overlap, and deleted later because
        // the click being handled may come from this very button, through clearSeleccion and
        // rebuild.
        m_fab->hide();
        m_fab->deleteLater();
    }
    m_fab = FinanzasSheetTheme::listScreenRegistroFab(
        int(s.size()), this, shown, IngresosListado::sumaMontos(s), FinanzasModuloRegistro::ingresoAdministrativo,
        [this] { clearSeleccion(); }, [this] { run(pulsarFab()); }, nullptr, [this] { run(pulsarFab()); });
    if (m_fab) {
        m_fab->setObjectName(QStringLiteral("ingresosFab"));
        m_fab->setParent(this);
        m_fab->show();
        setFabs({m_fab.data()});
    } else {
        // The factory can return no button, and then the list is told that there is none.
        setFabs({});
    }
}

// Incomes that are not drafts are ignored, so a tap on a confirmed row does nothing.
void IngresosFinancierosScreen::toggleSeleccion(const Cobro &c, bool on)
{
    if (!IngresosListado::esBorrador(c))
        return;
    if (on)
        m_estado.seleccionados.insert(c.idCobro);
    else
        m_estado.seleccionados.remove(c.idCobro);
    rebuild();
}

void IngresosFinancierosScreen::toggleTodosBorradores(bool on)
{
    // Goes through the rows on show, so drafts hidden by a filter keep their ticks. The ids are
    // changed directly to rebuild once at the end and not once per row.
    for (const Cobro &c : m_filas->records())
        if (IngresosListado::esBorrador(c)) {
            if (on)
                m_estado.seleccionados.insert(c.idCobro);
            else
                m_estado.seleccionados.remove(c.idCobro);
        }
    rebuild();
}

void IngresosFinancierosScreen::clearSeleccion()
{
    m_estado.seleccionados.clear();
    rebuild();
}

// A change of state filter also drops the ticks, which the two classification filters keep. A
// value other than the two known ones removes the filter.
void IngresosFinancierosScreen::elegirOperacion(const QVariant &valor)
{
    m_estado.seleccionados.clear();
    const QString v = valor.toString();
    m_estado.kpiOperacion = v == QLatin1String("borrador") || v == QLatin1String("confirmado") ? std::optional<QString>(v)
                                                                                              : std::nullopt;
    rebuild();
}

void IngresosFinancierosScreen::elegirGenerica(const QVariant &valor)
{
    const QString v = valor.toString();
    // The donut's keys carry a prefix. A value without it, such as an empty one, removes the
    // filter; elegirEspecifica works the same way with "esp:".
    m_estado.kpiGenericaKey = v.startsWith(QLatin1String("gen:")) ? std::optional<QString>(v) : std::nullopt;
    rebuild();
}

void IngresosFinancierosScreen::elegirEspecifica(const QVariant &valor)
{
    const QString v = valor.toString();
    m_estado.kpiEspecificaKey = v.startsWith(QLatin1String("esp:")) ? std::optional<QString>(v) : std::nullopt;
    rebuild();
}

// Clears the three donut filters but not the search text, and does not redraw: the caller has to
// rebuild.
void IngresosFinancierosScreen::resetKpiFilters()
{
    m_estado.kpiOperacion.reset();
    m_estado.kpiGenericaKey.reset();
    m_estado.kpiEspecificaKey.reset();
}

// The action comes from the current ticks at the moment of the press: a warning when the listing
// reports several, the editor for one draft, and a new income otherwise.
QCoro::Task<void> IngresosFinancierosScreen::pulsarFab()
{
    const IngresosFab f = listado().fab();
    switch (f.accion) {
    case IngresosFab::Accion::avisoVarios:
        MirethFeedback::warning(f.aviso);
        co_return;
    case IngresosFab::Accion::editarBorrador: {
        QCoro::Task<void> abriendo = abrirRegistrar(f.borrador);
        co_await std::move(abriendo);
        co_return;
    }
    case IngresosFab::Accion::registrar:
        break;
    }
    QCoro::Task<void> abriendo = abrirRegistrar(std::nullopt);
    co_await std::move(abriendo);
}

QCoro::Task<void> IngresosFinancierosScreen::abrirRegistrar(std::optional<Cobro> borrador)
{
    // Taken before the first wait, because the screen may be destroyed while the sheet is open and
    // its members must not be touched afterwards.
    const AliveGuard alive(this);
    const QList<CuentaBancaria> cuentas = m_controller.cuentas();
    // The test for accounts also protects the call to first() below.
    if (cuentas.isEmpty() || !m_economicos)
        co_return;
    if (borrador && !IngresosListado::esBorrador(*borrador))
        co_return;
    RegistrarIngresoFinancieroInputs in;
    in.cuentas = cuentas;
    // The first account is the default, and the one chosen in the filter replaces it when there is
    // one.
    in.cuentaInicial = cuentas.first();
    if (const std::optional<CuentaBancaria> elegida = m_controller.cuentaSeleccionada())
        in.cuentaInicial = *elegida;
    in.cobroBorrador = borrador;
    QPointer<IngresosFinancierosScreen> self(this);
    // The sheet calls this after a save, perhaps when the screen is gone, hence the guarded
    // pointer. The ticks are cleared first because a saved draft may have been confirmed, and the
    // reload then brings its new state.
    in.onGuardado = [self] {
        if (!self)
            return;
        self->clearSeleccion();
        self->run(self->m_controller.loadIngresos());
    };
    setCoveredBySheet(true);
    const RegistrarIngresoFinancieroDependencias deps{m_controller, *m_economicos, m_empresa, m_permisos};
    QCoro::Task<void> hoja = abrirRegistrarIngresoFinancieroSheet(this, deps, in);
    co_await std::move(hoja);
    if (!alive)
        co_return;
    // Undoes the mark set before the sheet opened; an early return added between the two would
    // leave the screen marked as covered.
    setCoveredBySheet(false);
}

// Takes the income by value: the click handler's own copy dies when it returns, which can be while
// this coroutine is still waiting.
QCoro::Task<void> IngresosFinancierosScreen::abrirVoucher(Cobro c)
{
    const QString fileId = c.cobroFileId.value_or(QString()).trimmed();
    if (fileId.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Este ingreso no tiene voucher enlazado (falta cobro_file_id). Si el registro "
                                             "es antiguo, revisa los datos en el servidor."));
        co_return;
    }
    // The file name always ends in .pdf. A blank name becomes "voucher.pdf", "recibo" becomes
    // "recibo.pdf", and "RECIBO.PDF" stays because case is ignored.
    QString nombre = c.nombrePdfVoucher.value_or(QString()).trimmed();
    if (nombre.isEmpty())
        nombre = QStringLiteral("voucher.pdf");
    if (!nombre.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        nombre += QStringLiteral(".pdf");
    FinanzasDocumentoItem item;
    // Same pattern as idDocumentoVoucher in the form's state, so one voucher has the same id in
    // both places.
    item.id = QStringLiteral("ingreso_voucher_%1_%2").arg(c.idCobro).arg(fileId);
    item.titulo = QStringLiteral("Voucher de tesorería");
    item.tituloBanner = c.nombrePdfVoucher;
    QPointer<IngresosFinancierosController> controller(&m_controller);
    const qint64 id = c.idCobro;
    const std::optional<QString> guardado = c.nombrePdfVoucher;
    // The loader may run later, so it holds its own copies and a guarded pointer. If the
    // controller is gone it yields no bytes.
    item.cargarBytes = [controller, fileId, id, guardado] {
        return controller ? controller->downloadVoucher(fileId, id, guardado) : sinVoucher();
    };
    item.nombreArchivo = nombre;
    item.dialogGuardarTitulo = QStringLiteral("Guardar voucher");
    QList<FinanzasDocumentoItem> items{item};
    QCoro::Task<void> hub = showFinanzasDocumentosHub(this, items, QStringLiteral("Documentos del ingreso"),
                                                      QStringLiteral("Voucher de tesorería"));
    co_await std::move(hub);
}

void IngresosFinancierosScreen::pulsarCelda(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // A copy, because toggling rebuilds the list and replaces the rows it came from.
    const Cobro c = m_filas->recordAt(index.row());
    if (index.column() == IngresosFilasModel::voucher) {
        if (tieneVoucher(c))
            run(abrirVoucher(c));
        // The voucher column does not tick the draft, even when there is no voucher to open.
        return;
    }
    // A tap anywhere on a draft row ticks or unticks it.
    toggleSeleccion(c, !m_estado.seleccionados.contains(c.idCobro));
}

bool IngresosFinancierosScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tarjetas->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_tarjetas->indexAt(me->position().toPoint());
        if (index.isValid()) {
            const Cobro c = m_filas->recordAt(index.row());
            // Must match the inset used in the card's paint, since avatar and tick are measured
            // from this rectangle.
            const QRect card = m_tarjetas->visualRect(index).adjusted(12, 4, -12, -4);
            // The avatar opens a voucher if there is one. For drafts the touch area of the tick
            // reaches 8 pixels beyond the drawing on each side, 40 by 40 instead of 24 by 24.
            if (IngresoCardDelegate::avatar(card).contains(me->position().toPoint()) && tieneVoucher(c))
                run(abrirVoucher(c));
            else if (IngresosListado::esBorrador(c) && IngresoCardDelegate::tick(card).adjusted(-8, -8, 8, 8).contains(me->position().toPoint()))
                toggleSeleccion(c, !m_estado.seleccionados.contains(c.idCobro));
            // A release over a card ends here even if it hit neither area, so the list does not
            // handle it as well.
            return true;
        }
    }
    return MonthListScreen::eventFilter(watched, event);
}

bool IngresosFinancierosScreen::listLoading() const
{
    return m_controller.loading();
}

std::optional<QString> IngresosFinancierosScreen::listError() const
{
    return m_controller.error();
}

void IngresosFinancierosScreen::setListSearch(const QString &text)
{
    // The same text again would rebuild the list for nothing.
    if (text == m_estado.busqueda)
        return;
    m_estado.busqueda = text;
    rebuild();
}

void IngresosFinancierosScreen::reloadList(bool force)
{
    // Forced (first frame, the refresh key, "Reintentar"): the accounts too.
    run(force ? m_controller.loadCuentas() : m_controller.loadIngresos());
}

bool IngresosFinancierosScreen::loadingStateShown() const
{
    // Shown while there are no incomes yet; a reload with rows on screen leaves them visible.
    return m_controller.loading() && m_controller.ingresos().isEmpty();
}

RecordListScreen::EmptyState IngresosFinancierosScreen::emptyState(bool) const
{
    // The missing accounts are reported first because without them no income can be registered.
    // Loading is excluded so that the notice does not appear before the accounts arrive.
    if (m_controller.cuentas().isEmpty() && !m_controller.loading())
        return {QString(), std::nullopt, m_sinCuentas};
    if (m_controller.ingresos().isEmpty())
        return {QStringLiteral("No hay ingresos administrativos en este período."), std::nullopt, nullptr};
    // Reached when there are incomes but none passed the search or the donut filters.
    return {QStringLiteral("Nada coincide con la búsqueda."), std::nullopt, nullptr};
}
