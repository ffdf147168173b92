#include "features/modules/comprobantes/ui/comprobantes_screen.h"

#include "core/async/alive_guard.h"
#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ejecutora_scope.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/facet_kpi_strip.h"
#include "features/modules/comprobantes/controllers/comprobantes_banda_seleccion.h"
#include "features/modules/comprobantes/controllers/comprobantes_kpi.h"
#include "features/modules/comprobantes/ui/comprobantes_pago_mes_row.h"
#include "features/modules/comprobantes/ui/comprobantes_screen_parts.h"
#include "features/modules/comprobantes/ui/comprobantes_vista_fiscal_view.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/elided_combo_box.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/module_list_card_check.h"
#include "widgets/module_screen_parts.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTagPantalla = QStringLiteral("[ComprobantesScreen]");
const QString kSinValor = QStringLiteral("—");

facets::Argb argb(QColor c, qreal alpha = 1.0)
{
    c.setAlphaF(alpha * c.alphaF());
    return c.rgba();
}

// The text the row is kept by: its voucher, application line or expense.
QString claveFila(const ComprobantesListadoItem &item)
{
    if (const QJsonObject *c = item.comprobante()) {
        if (const std::optional<qint64> id = comprobantes_listado::idComprobanteDesdeMap(*c))
            return QStringLiteral("c:%1").arg(*id);
        return QStringLiteral("c?");
    }
    const GastoPendiente &g = *item.gasto();
    if (g.idAplicacionPago)
        return QStringLiteral("a:%1").arg(*g.idAplicacionPago);
    return QStringLiteral("g:%1").arg(g.idGasto);
}

bool esVoucherRendido(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item)
{
    if (m.estadoKpi != 3 || !item.comprobante())
        return false;
    const std::optional<qint64> id = comprobantes_listado::idComprobanteDesdeMap(*item.comprobante());
    return id && *id > 0;
}

QString conMayuscula(QString t)
{
    t = t.trimmed();
    if (!t.isEmpty())
        t[0] = t[0].toUpper();
    return t;
}

QColor colorEstado(const QString &estado)
{
    if (estado == QLatin1String("Por rendir") || estado == QLatin1String("Borrador"))
        return QColor(0xFFF59E0B);
    if (estado == QLatin1String("Parcial"))
        return QColor(0xFF0288D1);
    if (estado == QLatin1String("Rendido") || estado == QLatin1String("Confirmado"))
        return QColor(0xFF22C55E);
    return QColor(0xFF94A3B8);
}

// The state as text on the page: the chip colours are too light on a light
// background, so a light theme takes their darker shades.
QColor colorTextoEstado(const QString &estado, bool dark)
{
    const QColor c = colorEstado(estado);
    if (dark)
        return c;
    if (c == QColor(0xFFF59E0B))
        return QColor(0xFFB45309);
    if (c == QColor(0xFF0288D1))
        return QColor(0xFF01579B);
    if (c == QColor(0xFF22C55E))
        return QColor(0xFF15803D);
    return QColor(0xFF475569);
}

// The narrow list's card: what the row is and its state, the supplier and
// date, then paid and still to justify; a tick at the end where the row
// admits one. The last card keeps 80 px free below it, over which the
// selection bar may float.
class ComprobanteCardDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kAlto = 100;
    static constexpr int kAireFinal = 80;

    explicit ComprobanteCardDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}

    static QRect tarjeta(const QRect &r) { return QRect(r.left() + 12, r.top() + 4, r.width() - 24, kAlto - 8); }
    static QRect tick(const QRect &card) { return QRect(card.right() - 40, card.center().y() - 12, 24, 24); }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const bool ultima = index.row() == index.model()->rowCount() - 1;
        return QSize(std::max(0, m_view->viewport()->width() - 2), kAlto + (ultima ? kAireFinal : 0));
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = static_cast<const ComprobantesFilasModel *>(index.model());
        const ComprobantesListadoItem &item = model->recordAt(index.row()).item;
        const KorvanThemeData t = KorvanTheme::of(m_view);
        const QRect card = tarjeta(option.rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(t.scheme.outlineVariant, 1));
        p->setBrush(t.scheme.surfaceContainerLow);
        p->drawRoundedRect(card, 14, 14);

        const bool conTick = model->muestraCheckbox(item);
        const int left = card.left() + 16;
        const int right = card.right() - (conTick ? 56 : 16);
        QFont f = option.font;
        f.setBold(true);
        const QFontMetrics fmBold(f);
        QFont fs = option.font;
        const QFontMetrics fm(fs);

        // State chip at the end of the first line.
        const QString estado = model->textoEstado(item);
        const int chipW = fm.horizontalAdvance(estado) + 16;
        const QRect linea1(left, card.top() + 12, right - left, fmBold.height());
        const QRect chip(linea1.right() - chipW, linea1.top() - 2, chipW, fm.height() + 4);
        QColor fondo = colorEstado(estado);
        fondo.setAlphaF(0.18);
        p->setPen(Qt::NoPen);
        p->setBrush(fondo);
        p->drawRoundedRect(chip, 8, 8);
        p->setFont(fs);
        p->setPen(t.scheme.onSurface);
        p->drawText(chip, Qt::AlignCenter, estado);

        p->setFont(f);
        p->drawText(linea1.adjusted(0, 0, -chipW - 8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    fmBold.elidedText(model->textoGasto(item), Qt::ElideRight, std::max(0, linea1.width() - chipW - 8)));

        p->setFont(fs);
        p->setPen(t.scheme.onSurfaceVariant);
        const QRect linea2(left, linea1.bottom() + 6, right - left, fm.height());
        const QString sub = model->textoProveedor(item) + QStringLiteral(" · ") + model->textoFecha(item);
        p->drawText(linea2, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(sub, Qt::ElideRight, linea2.width()));

        const QRect linea3(left, linea2.bottom() + 6, right - left, fm.height());
        const QString montos = QStringLiteral("Pagado ") + model->textoImporte(item, ComprobantesFilasModel::pagado)
                               + QStringLiteral(" · Por rendir ")
                               + model->textoImporte(item, ComprobantesFilasModel::porRendir);
        p->setPen(t.scheme.onSurface);
        p->drawText(linea3, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(montos, Qt::ElideRight, linea3.width()));

        if (conTick)
            ModuleListCardPaint::paintCheck(p, tick(card), t, model->marcada(item), true);
        p->restore();
    }

private:
    QListView *m_view;
};

// The table's tick cells as the cards draw them; the rest as the style does.
class ComprobanteTablaDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (index.column() == ComprobantesFilasModel::seleccion)
            s = s.expandedTo(QSize(40, 40));
        return s;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() != ComprobantesFilasModel::seleccion) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        if (!index.flags().testFlag(Qt::ItemIsUserCheckable))
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r(option.rect.center().x() - 11, option.rect.center().y() - 11, 22, 22);
        ModuleListCardPaint::paintCheck(p, r, KorvanTheme::of(option.widget),
                                        index.data(Qt::CheckStateRole).toInt() == Qt::Checked, true);
        p->restore();
    }
};

// A receipt icon in a tinted circle, for the empty state.
QLabel *iconoEnCirculo(QWidget *parent)
{
    auto *icono = new QLabel(parent);
    icono->setObjectName(QStringLiteral("comprobantesVacioIcono"));
    icono->setAlignment(Qt::AlignCenter);
    icono->setFixedSize(96, 96);
    followKorvanTheme(icono, [icono] {
        const KorvanThemeData t = KorvanTheme::of(icono);
        const qreal dpr = icono->devicePixelRatioF();
        QPixmap pm(QSize(96, 96) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(korvan_color::withAlpha(t.scheme.primary, t.dark ? 0.18 : 0.10));
        p.drawEllipse(QRectF(0, 0, 96, 96));
        MaterialIcons::paint(&p, QRectF(24, 24, 48, 48), QStringLiteral("receipt_long"), t.scheme.primary);
        p.end();
        icono->setPixmap(pm);
    });
    return icono;
}

} // namespace

// ---- Rows

ComprobantesFilasModel::ComprobantesFilasModel(const ComprobantesListadoModel &listado, QObject *parent)
    : RecordSnapshotListModel<ComprobantesFila>([](const ComprobantesFila &f) { return f.id; }, columnas,
                                                RecordListModelBase::defaultIdRole, parent)
    , m_listado(listado)
{
}

QList<ComprobantesFila> ComprobantesFilasModel::filasConId(const QList<ComprobantesListadoItem> &items)
{
    QList<ComprobantesFila> out;
    out.reserve(items.size());
    QHash<QString, int> vistas;
    for (const ComprobantesListadoItem &item : items) {
        // A second row of the same key keeps an id of its own.
        const QString clave = claveFila(item);
        const int n = vistas[clave]++;
        const QString unica = n == 0 ? clave : clave + QLatin1Char('#') + QString::number(n);
        out.append({item, qint64(qHash(unica, 0x5eed) & 0x7fffffffffffffffULL)});
    }
    return out;
}

QVariant ComprobantesFilasModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((section == pagado || section == rendido || section == porRendir ? Qt::AlignRight : Qt::AlignLeft)
                   | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    static const QStringList titulos{QString(),
                                     QStringLiteral("Fecha"),
                                     QStringLiteral("Gasto / comprobante"),
                                     QStringLiteral("Proveedor"),
                                     QStringLiteral("Pagado"),
                                     QStringLiteral("Rendido"),
                                     QStringLiteral("Por rendir"),
                                     QStringLiteral("Estado")};
    return titulos.value(section);
}

Qt::ItemFlags ComprobantesFilasModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.isValid() && index.column() == seleccion && muestraCheckbox(recordAt(index.row()).item))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ComprobantesFilasModel::muestraCheckbox(const ComprobantesListadoItem &item) const
{
    // A confirmed voucher of the Rendido state is only consulted.
    if (m_listado.estadoKpi == 3 && item.comprobante()
        && item.comprobante()->value(QStringLiteral("estado")).toString().trimmed().toLower() == QLatin1String("confirmado"))
        return false;
    return !m_listado.comprobanteEstadoBloqueaSeleccion(item) && m_listado.itemPermiteCheckbox(item);
}

bool ComprobantesFilasModel::marcada(const ComprobantesListadoItem &item) const
{
    if (esVoucherRendido(m_listado, item))
        return m_listado.seleccionComprobantes.contains(*comprobantes_listado::idComprobanteDesdeMap(*item.comprobante()));
    const std::optional<QString> clave = m_listado.claveSeleccion(item);
    return clave && m_listado.seleccionGastos.contains(*clave);
}

QString ComprobantesFilasModel::textoFecha(const ComprobantesListadoItem &item) const
{
    if (const QJsonObject *c = item.comprobante()) {
        const std::optional<QDateTime> d = ComprobantesListadoModel::fechaComprobante(*c);
        return d ? formatAppDate(d->date()) : kSinValor;
    }
    const std::optional<QDate> d = m_listado.fechaListadoPorRendirEfectiva(*item.gasto());
    return d ? formatAppDate(*d) : kSinValor;
}

QString ComprobantesFilasModel::textoGasto(const ComprobantesListadoItem &item) const
{
    if (const QJsonObject *c = item.comprobante()) {
        const QString numero = comprobantes_listado::serieNumeroDocComprobante(*c);
        if (!numero.isEmpty())
            return numero;
        const std::optional<qint64> id = comprobantes_listado::idComprobanteDesdeMap(*c);
        return id ? QStringLiteral("Comprobante #%1").arg(*id) : QStringLiteral("Comprobante");
    }
    const GastoPendiente &g = *item.gasto();
    const QString d = g.descripcion.value_or(QString()).trimmed();
    return d.isEmpty() ? QStringLiteral("Gasto #%1").arg(g.idGasto) : d;
}

QString ComprobantesFilasModel::textoProveedor(const ComprobantesListadoItem &item) const
{
    const QString p = m_listado.proveedorTablaComprobantesItem(item).trimmed();
    return p.isEmpty() ? kSinValor : p;
}

QString ComprobantesFilasModel::textoEstado(const ComprobantesListadoItem &item) const
{
    if (const QJsonObject *c = item.comprobante()) {
        const QString e = conMayuscula(c->value(QStringLiteral("estado")).toString());
        return e.isEmpty() ? kSinValor : e;
    }
    switch (m_listado.estadoRendicionLineaAplicacionCodigo(*item.gasto()).value_or(0)) {
    case 1:
        return QStringLiteral("Por rendir");
    case 2:
        return QStringLiteral("Parcial");
    case 3:
        return QStringLiteral("Rendido");
    default:
        return kSinValor;
    }
}

QString ComprobantesFilasModel::textoImporte(const ComprobantesListadoItem &item, int columna) const
{
    const QString moneda = ComprobantesListadoModel::monedaFila(item);
    switch (columna) {
    case pagado:
        return formatAppCurrency(m_listado.pagadoTablaFila(item), moneda);
    case rendido:
        return formatAppCurrency(m_listado.rendidoCapadoFila(item), moneda);
    case porRendir:
        return formatAppCurrency(m_listado.saldoPorRendirFila(item), moneda);
    default:
        return {};
    }
}

QVariant ComprobantesFilasModel::cellData(const ComprobantesFila &f, int column, int role) const
{
    const ComprobantesListadoItem &item = f.item;
    if (role == Qt::CheckStateRole && column == seleccion)
        return muestraCheckbox(item) && marcada(item) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole)
        return int((column == pagado || column == rendido || column == porRendir ? Qt::AlignRight : Qt::AlignLeft)
                   | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && column == estado)
        return colorTextoEstado(textoEstado(item), KorvanTheme::of(qobject_cast<const QWidget *>(parent())).dark);
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case fecha:
        return textoFecha(item);
    case gasto:
        return textoGasto(item);
    case proveedor:
        return textoProveedor(item);
    case pagado:
    case rendido:
    case porRendir:
        return textoImporte(item, column);
    case estado:
        return textoEstado(item);
    default:
        return {};
    }
}

// ---- Screen

int ComprobantesScreen::kpiComprobantesCardWidth(int anchoVentana)
{
    return FinancialKpiTheme::cardSizes(anchoVentana).cardWidth;
}

ComprobantesScreen::ComprobantesScreen(Deps deps, QWidget *parent)
    : MonthListScreen(deps.periodo, moduleId, parent)
    , m_model(new ComprobantesListadoModel(deps.api, deps.fuente, this))
    , m_store(deps.periodo)
    , m_permisos(deps.permisos)
    , m_tesoreria(deps.tesoreria)
    , m_opener(std::move(deps.abrirComprobante))
{
    setObjectName(QStringLiteral("fina_comprobantes_screen"));
    m_model->setPeriodoStore(deps.periodo);
    leerPeriodo();
    if (m_permisos) {
        m_model->setEjecutorasPermitidas(EjecutoraScope::ejecutorasPermitidasDesde(m_permisos));
        EjecutoraScope::watch(*m_permisos, this, [this] {
            const EjecutorasPermitidas permitidas = EjecutoraScope::ejecutorasPermitidasDesde(m_permisos);
            if (permitidas == m_model->ejecutorasPermitidas())
                return;
            // The lists are cut to the units when they load: the new rights load them again.
            m_model->setEjecutorasPermitidas(permitidas);
            run(m_model->cargar());
        });
    }

    auto *column = new QVBoxLayout(this);
    m_columna = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<ShellVariantNotifier> variant(deps.shellVariant);
    m_title = KorvanModuleViews::moduleDataScreenTitle(this, QStringLiteral("receipt_long"), QStringLiteral("Comprobantes"),
                                                       !variant || variant->showModuleScreenTitle());
    column->addWidget(m_title);
    if (variant)
        connect(variant, &ShellVariantNotifier::changed, this, [this, variant] {
            if (variant)
                m_title->setShowModuleScreenTitle(variant->showModuleScreenTitle());
        });

    auto *avisos = new QWidget(this);
    auto *avisosLayout = new QVBoxLayout(avisos);
    avisosLayout->setSpacing(8);
    followKorvanTheme(avisos, [avisos, avisosLayout] {
        const QMargins m = KorvanTheme::moduleToolbarBlockPadding(avisos);
        avisosLayout->setContentsMargins(m.left(), 0, m.right(), 0);
    });
    m_avisoComprobantes = new ComprobantesAvisoBanner(QStringLiteral("comprobantesAvisoComprobantes"),
                                                      QStringLiteral("info_outline"), avisos);
    m_avisoGastos = new ComprobantesAvisoBanner(QStringLiteral("comprobantesAvisoGastos"), QStringLiteral("receipt_long"),
                                                avisos);
    avisosLayout->addWidget(m_avisoComprobantes);
    avisosLayout->addWidget(m_avisoGastos);
    column->addWidget(avisos);

    // The filter bar: toolbar, KPI row and, in Rendido, the view choice.
    m_barraFiltros = new QWidget(this);
    m_barraFiltros->setObjectName(QStringLiteral("comprobantesBarraFiltros"));
    auto *barra = new QVBoxLayout(m_barraFiltros);
    barra->setSpacing(10);
    followKorvanTheme(m_barraFiltros, [this, barra] {
        barra->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(m_barraFiltros));
    });
    auto *pago = new ElidedComboBox(m_barraFiltros);
    m_pago = pago;
    m_pago->setObjectName(QStringLiteral("comprobantesPagoCombo"));
    m_pago->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pago->setMinimumContentsLength(8);
    connect(m_pago, &QComboBox::activated, this, [this](int index) { elegirFiltroPago(m_pago->itemData(index).toString()); });
    m_periodo = createPeriodoButton(
        QStringLiteral("comprobantesPeriodoButton"),
        {QStringLiteral("calendar_month_rounded"), PeriodoFiltroButton::IconTone::onSurfaceVariant, 720}, m_barraFiltros);
    m_pagoMes = new ComprobantesPagoMesRow(pago, m_periodo,
                                           {.ciclarVista = [this] { ciclarVistaModo(); },
                                            .quitarFiltro = [this] { quitarFiltroPago(); }},
                                           m_barraFiltros);
    m_acciones = m_pagoMes;
    ExpandableSearchToolbarSettings settings;
    settings.hintText = QStringLiteral("Buscar comprobantes…");
    settings.expandedHintText = QStringLiteral("Buscar comprobante, tercero o documento...");
    settings.actions = {m_pagoMes};
    settings.compactBreakpoint = 720;
    settings.barHeight = 48;
    settings.actionsGap = 8;
    m_toolbar = createSearchToolbar(std::move(settings), m_barraFiltros);
    barra->addWidget(m_toolbar);
    // A list the service cut is said so beside the search, in every layout.
    m_notaCorte = new QLabel(m_barraFiltros);
    m_notaCorte->setObjectName(QStringLiteral("comprobantesNotaCorte"));
    m_notaCorte->setTextFormat(Qt::PlainText);
    m_notaCorte->setWordWrap(true);
    m_notaCorte->hide();
    followKorvanTheme(m_notaCorte, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_notaCorte);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_notaCorte);
    });
    barra->addWidget(m_notaCorte);
    m_kpi = new FacetKpiStrip(QStringLiteral("comprobantesKpi"), [this] { limpiarFiltrosKpi(); }, m_barraFiltros);
    barra->addWidget(m_kpi);
    m_vistaModo = new ComprobantesVistaModoBar([this](int modo) { elegirVistaModo(modo); }, m_barraFiltros);
    m_vistaModo->hide();
    barra->addWidget(m_vistaModo);
    column->addWidget(m_barraFiltros);

    m_filas = new ComprobantesFilasModel(*m_model, this);
    m_tabla = new QTableView(this);
    m_tabla->setObjectName(QStringLiteral("comprobantesTabla"));
    m_tabla->setModel(m_filas);
    m_tabla->setItemDelegate(new ComprobanteTablaDelegate(m_tabla));
    m_tabla->verticalHeader()->hide();
    m_tabla->setSelectionMode(QAbstractItemView::NoSelection);
    m_tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabla->setWordWrap(false);
    m_tabla->setTextElideMode(Qt::ElideRight);
    QHeaderView *cabecera = m_tabla->horizontalHeader();
    cabecera->setStretchLastSection(false);
    cabecera->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The supplier gives way first; the expense or voucher is never cut.
    cabecera->setSectionResizeMode(ComprobantesFilasModel::proveedor, QHeaderView::Stretch);
    connect(m_tabla, &QTableView::clicked, this, &ComprobantesScreen::pulsarCelda);

    // The narrow list scrolls as one with the filter bar as its first entry:
    // the cards' own view grows to its rows and the area around it scrolls.
    m_compacta = new QScrollArea(this);
    m_compacta->setObjectName(QStringLiteral("comprobantesCompacta"));
    m_compacta->setWidgetResizable(true);
    m_compacta->setFrameShape(QFrame::NoFrame);
    m_compacta->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *contenido = new QWidget(m_compacta);
    contenido->setObjectName(QStringLiteral("comprobantesCompactaContenido"));
    auto *contenidoLayout = new QVBoxLayout(contenido);
    contenidoLayout->setContentsMargins(0, 0, 0, 0);
    contenidoLayout->setSpacing(0);
    m_slotBarra = new QWidget(contenido);
    auto *slotLayout = new QVBoxLayout(m_slotBarra);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    contenidoLayout->addWidget(m_slotBarra);
    m_tarjetas = new QListView(contenido);
    m_tarjetas->setObjectName(QStringLiteral("comprobantesTarjetas"));
    m_tarjetas->setModel(m_filas);
    m_tarjetas->setModelColumn(ComprobantesFilasModel::gasto);
    m_tarjetas->setItemDelegate(new ComprobanteCardDelegate(m_tarjetas));
    m_tarjetas->setResizeMode(QListView::Adjust);
    m_tarjetas->setUniformItemSizes(false);
    m_tarjetas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tarjetas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tarjetas->setSelectionMode(QAbstractItemView::NoSelection);
    m_tarjetas->setFrameShape(QFrame::NoFrame);
    m_tarjetas->viewport()->installEventFilter(this);
    contenidoLayout->addWidget(m_tarjetas);
    contenidoLayout->addStretch(1);
    m_compacta->setWidget(contenido);

    StatePages pages;
    auto *errorTexto = new QLabel;
    errorTexto->setObjectName(QStringLiteral("comprobantesErrorTexto"));
    errorTexto->setWordWrap(true);
    errorTexto->setAlignment(Qt::AlignCenter);
    auto *reintentar = new QPushButton(QStringLiteral("Reintentar"));
    reintentar->setObjectName(QStringLiteral("comprobantesReintentar"));
    pages.error = statePage({stateIcon(QStringLiteral("info_outline"),
                                       [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }),
                             errorTexto, reintentar},
                            {12, 16, 0});
    pages.errorText = errorTexto;
    pages.retry = reintentar;
    auto *vacioTitulo = new QLabel;
    vacioTitulo->setObjectName(QStringLiteral("comprobantesVacioTitulo"));
    vacioTitulo->setAlignment(Qt::AlignCenter);
    vacioTitulo->setWordWrap(true);
    auto *vacioTexto = new QLabel;
    vacioTexto->setObjectName(QStringLiteral("comprobantesVacioTexto"));
    vacioTexto->setAlignment(Qt::AlignCenter);
    vacioTexto->setWordWrap(true);
    m_vacio = statePage({iconoEnCirculo(nullptr), vacioTitulo, vacioTexto}, {16, 6, 0});
    followKorvanTheme(m_vacio, [vacioTitulo, vacioTexto, errorTexto] {
        const KorvanThemeData t = KorvanTheme::of(vacioTitulo);
        t.text.titleMedium.withWeight(700).withColor(t.scheme.onSurface).applyTo(vacioTitulo);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(vacioTexto);
        t.text.bodyMedium.withColor(t.scheme.onSurface).applyTo(errorTexto);
    });
    pages.empty = m_vacio;
    pages.emptyTitle = vacioTitulo;
    pages.emptyBody = vacioTexto;
    setStatePages(pages);

    // The Rendido views per voucher and per payment, sharing one thumbnail
    // cache that every voucher reload empties.
    m_miniaturas = new ComprobantesMiniaturas(comprobantes_textos::descargaDelServicio(deps.api), this);
    connect(m_model, &ComprobantesListadoModel::cargaComprobantesIniciada, m_miniaturas, &ComprobantesMiniaturas::vaciar);
    m_vistaFiscal = new ComprobantesVistaFiscalView(
        *m_model, *m_miniaturas, comprobantes_textos::descargaDelServicio(deps.api),
        {.esConsulta = [this](const ComprobantesListadoItem &item) { return esConsultaSoloLectura(item); },
         .consultar = [this](const ComprobantesListadoItem &item) { run(abrirComprobanteConfirmadoSoloLecturaDesdeItem(item)); },
         .anchoVentana = [this] { return window()->width(); }},
        this);
    addStatePage(m_vistaFiscal);

    setListView(m_tabla, m_filas);
    setSecondView(m_compacta);
    setSecondViewBelowWidth(anchoTabla);
    setErrorRows(ErrorRows::replaced);
    column->addWidget(listArea(), 1);

    m_barra = new ComprobantesBarraSeleccion([this] { limpiarSeleccion(); }, [this] { run(abrirComprobante(std::nullopt)); },
                                             this);
    m_barra->hide();

    if (m_store)
        connect(m_store, &FinanzasPeriodoStore::changed, this, &ComprobantesScreen::periodoCambiado);
    connect(m_model, &ComprobantesListadoModel::changed, this, &ComprobantesScreen::rebuild);
    ajustarFiltros();
    rebuild();
}

void ComprobantesScreen::run(QCoro::Task<void> task)
{
    startDetached(std::move(task), kTagPantalla);
}

void ComprobantesScreen::leerPeriodo()
{
    const MesesSeleccion meses = m_store ? m_store->mesesMultiYyyyMmPara(moduleId) : std::nullopt;
    m_model->mesesFiltro = meses;
    m_model->periodoFiltroKey = meses ? meses->join(QLatin1Char(',')) : QStringLiteral("*");
}

void ComprobantesScreen::periodoCambiado()
{
    const std::optional<QString> antes = m_model->periodoFiltroKey;
    leerPeriodo();
    refreshPeriodoButton();
    m_pagoMes->acomodar();
    if (m_model->periodoFiltroKey != antes)
        run(m_model->cargarGastos());
    // One revalidation per frame, however many notifications it had.
    if (m_normalizacionPendiente)
        return;
    m_normalizacionPendiente = true;
    QTimer::singleShot(0, this, [this] {
        m_normalizacionPendiente = false;
        m_model->normalizeFiltroPagoSiInvalido();
        rebuild();
    });
}

void ComprobantesScreen::afterFirstFrame()
{
    // Both loads at once; no self-refresh after them.
    run(m_model->cargar());
}

ComprobantesVistaFiscalView *ComprobantesScreen::vistaFiscal() const
{
    return static_cast<ComprobantesVistaFiscalView *>(m_vistaFiscal);
}

bool ComprobantesScreen::vistaFiscalActiva() const
{
    const int modo = m_model->vistaModo();
    return m_model->estadoKpi == 3 && (modo == 2 || modo == 3);
}

void ComprobantesScreen::rebuild()
{
    m_avisoComprobantes->setTexto(m_model->errorComprobantes());
    const std::optional<QString> errorGastos = m_model->errorGastos();
    m_avisoGastos->setTexto(errorGastos ? std::optional<QString>(kPrefijoErrorGastos + *errorGastos) : std::nullopt);

    const QList<ComprobantesListadoItem> filas = m_model->listadoComprobantes();
    const QList<ComprobantesListadoItem> base = m_model->listadoComprobantesSinFiltroPago();
    m_hayFilas = !filas.isEmpty();
    m_filas->setRecords(ComprobantesFilasModel::filasConId(filas));
    m_filas->rowsLookChanged();
    ajustarAltoTarjetas();
    m_tarjetas->viewport()->update();
    mostrarKpi();
    mostrarPago();
    mostrarToolbar(filas);
    const bool barraVista = m_model->estadoKpi == 3 && !base.isEmpty();
    if (barraVista)
        m_vistaModo->mostrar(m_model->vistaModo(), !m_model->listadoDocumentosFiscalesRendidosFiltrado().isEmpty());
    m_vistaModo->setVisible(barraVista);
    mostrarBarra();
    if (vistaFiscalActiva())
        vistaFiscal()->mostrar(m_model->vistaModo());
    updateListState();
    colocarBarraFiltros();
}

void ComprobantesScreen::ajustarAltoTarjetas()
{
    int alto = 0;
    const int filas = m_filas->rowCount();
    if (filas > 0)
        alto = filas * ComprobanteCardDelegate::kAlto + ComprobanteCardDelegate::kAireFinal;
    m_tarjetas->setFixedHeight(alto);
}

void ComprobantesScreen::colocarBarraFiltros()
{
    // In the cards the bar scrolls away with them; above every other page it stays.
    const bool enTarjetas = listState() == ListState::list && showingSecondView();
    QWidget *donde = enTarjetas ? m_slotBarra : this;
    if (m_barraFiltros->parentWidget() == donde)
        return;
    if (enTarjetas) {
        m_columna->removeWidget(m_barraFiltros);
        m_slotBarra->layout()->addWidget(m_barraFiltros);
    } else {
        m_slotBarra->layout()->removeWidget(m_barraFiltros);
        m_barraFiltros->setParent(this);
        m_columna->insertWidget(m_columna->indexOf(listArea()), m_barraFiltros);
    }
    m_barraFiltros->show();
}

void ComprobantesScreen::mostrarKpi()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const facets::Argb gris = argb(t.scheme.outlineVariant, t.dark ? 0.5 : 0.42);
    const facets::Argb primario = argb(t.scheme.primary);
    const facets::Argb pendiente = argb(KorvanTheme::statusPendingBase(this));
    struct Estilo
    {
        QString icon;
        QColor color;
        bool destacado;
    };
    const QList<Estilo> estilos{{QStringLiteral("list_alt"), QColor(0xFF6366F1), false},
                                {QStringLiteral("paid_outlined"), QColor(0xFF22C55E), true},
                                {QStringLiteral("task_alt"), QColor(0xFF1565C0), true},
                                {QStringLiteral("receipt_long"), QColor(0xFFF59E0B), true}};
    QList<FacetKpiStrip::Metrica> metricas;
    const QList<ComprobantesListadoModel::TextoMetrica> textos = m_model->textosMetricas();
    for (qsizetype i = 0; i < textos.size() && i < estilos.size(); ++i) {
        FacetKpiStrip::Metrica m{estilos[i].icon, estilos[i].color, textos[i].titulo, textos[i].valor,
                                 estilos[i].destacado};
        m.detalle = textos[i].detalle;
        metricas << m;
    }
    ComprobantesListadoModel &m = *m_model;
    const auto luego = [this](auto elegir) {
        return [this, elegir](const QVariant &v) {
            elegir(v);
            rebuild();
        };
    };
    using comprobantes_kpi::Ranking;
    const auto ranking = [&](Ranking r) {
        return FacetKpiStrip::Donut{comprobantes_kpi::tarjetaRanking(m, r, gris),
                                    luego([this, r](const QVariant &v) { comprobantes_kpi::elegirRanking(*m_model, r, v.toString()); }),
                                    true};
    };
    QList<FacetKpiStrip::Donut> donuts{
        {comprobantes_kpi::tarjetaEstado(m, primario, gris),
         luego([this](const QVariant &v) { comprobantes_kpi::elegirEstado(*m_model, v.toInt()); }), true},
        {comprobantes_kpi::tarjetaAmbito(m, gris),
         luego([this](const QVariant &v) { comprobantes_kpi::elegirAmbito(*m_model, v.toInt()); }), true},
        {comprobantes_kpi::tarjetaTipo(m, gris),
         luego([this](const QVariant &v) { comprobantes_kpi::elegirTipo(*m_model, v.toInt()); }), true},
        {comprobantes_kpi::tarjetaEjecutora(m, gris),
         luego([this](const QVariant &v) { comprobantes_kpi::elegirEjecutora(*m_model, v.toLongLong()); }), true},
        ranking(Ranking::grupo),
        ranking(Ranking::generica),
        ranking(Ranking::especifica),
        ranking(Ranking::proveedor),
        {comprobantes_kpi::tarjetaOperacion(m, gris, pendiente),
         luego([this](const QVariant &v) { comprobantes_kpi::elegirOperacion(*m_model, v.toInt()); }), true},
    };
    // The cards' counts would read the emptied expense lists.
    if (m.errorGastos())
        donuts.clear();
    const bool activos = m.kpiProveedorKey || m.kpiTipoGasto || m.kpiAmbito || m.kpiGenericaKey || m.kpiEspecificaKey
                         || m.kpiGrupoKey || m.kpiIdEjecutora || m.kpiOperacionFiscal;
    m_kpi->mostrar(0, metricas, donuts, activos);
}

void ComprobantesScreen::mostrarPago()
{
    const QSignalBlocker block(m_pago);
    m_pago->clear();
    const QList<ComprobantesListadoModel::EntradaMenuPago> entradas =
        m_model->pagoFilterMenuEntries(m_model->listadoComprobantesBase());
    for (const ComprobantesListadoModel::EntradaMenuPago &e : entradas) {
        m_pago->addItem(e.etiqueta, e.valor);
        if (!e.habilitada)
            if (auto *items = qobject_cast<QStandardItemModel *>(m_pago->model()))
                if (QStandardItem *it = items->item(m_pago->count() - 1))
                    it->setEnabled(false);
    }
    const int actual = m_model->filtroPagoKey ? m_pago->findData(*m_model->filtroPagoKey)
                                              : m_pago->findData(ComprobantesListadoModel::kMenuPagoTodos);
    m_pago->setCurrentIndex(std::max(0, actual));
}

void ComprobantesScreen::elegirFiltroPago(const QString &valor)
{
    if (valor == ComprobantesListadoModel::kMenuPagoTodos || valor.isEmpty())
        m_model->filtroPagoKey.reset();
    else
        m_model->filtroPagoKey = valor;
    m_model->normalizeFiltroPagoSiInvalido();
    rebuild();
}

void ComprobantesScreen::mostrarToolbar(const QList<ComprobantesListadoItem> &filas)
{
    m_puedeAgruparPorPago = m_model->puedeMostrarControlAgruparPorPago(filas);
    const bool cargando = listLoading();
    m_periodo->setCargando(cargando);
    m_pagoMes->mostrar({.cargando = cargando,
                        .vistaModo = m_model->vistaModo(),
                        .puedeAgruparPorPago = m_puedeAgruparPorPago,
                        .filtroActivo = m_model->filtroPagoKey.has_value()});
    const QString corte = m_model->notaListasCortadas();
    m_notaCorte->setText(corte.isEmpty() ? QString() : QStringLiteral("Mostrando ") + corte);
    m_notaCorte->setVisible(!corte.isEmpty());
}

void ComprobantesScreen::ciclarVistaModo()
{
    if (!m_store || listLoading())
        return;
    const int nuevo = comprobantes_vista_ciclo::siguiente(m_model->vistaModo(), m_puedeAgruparPorPago);
    // A grouping chosen here starts with every group folded.
    if (nuevo == 1 || nuevo == 4)
        m_model->pagosGrupoExpandidos.clear();
    m_store->setVistaModoComprobantesPara(nuevo);
}

void ComprobantesScreen::quitarFiltroPago()
{
    m_model->filtroPagoKey.reset();
    rebuild();
}

void ComprobantesScreen::elegirVistaModo(int modo)
{
    if (!m_store)
        return;
    if (modo != 0 && modo != 2 && modo != 3)
        return;
    if (modo != 0 && m_model->listadoDocumentosFiscalesRendidosFiltrado().isEmpty())
        return;
    if (modo == 3 && m_model->vistaModo() != 3)
        m_model->pagosFiscalVistaExpandidos.clear();
    // The store notifies, and the screen is rebuilt after the frame.
    m_store->setVistaModoComprobantesPara(modo);
}

bool ComprobantesScreen::barraSeleccionVisible() const
{
    return !m_model->seleccionGastos.isEmpty() || (m_model->estadoKpi == 3 && !m_model->seleccionComprobantes.isEmpty());
}

void ComprobantesScreen::mostrarBarra()
{
    const bool visible = barraSeleccionVisible();
    if (visible) {
        // Confirming drafts in Rendido, else registering a voucher for the selection.
        bool confirmar = false;
        if (m_model->estadoKpi == 3)
            for (qint64 id : std::as_const(m_model->seleccionComprobantes))
                if (const std::optional<QJsonObject> c = m_model->comprobantePorId(id))
                    confirmar = confirmar
                                || c->value(QStringLiteral("estado")).toString().trimmed().toLower()
                                       == QLatin1String("borrador");
        const QList<GastoPendiente> gastos = m_model->gastosSeleccionados();
        const auto [monto, operaciones] = ComprobantesBandaSeleccion(*m_model).resumen(gastos);
        m_barra->setResumen(monto, comprobantes_banda::subtituloMonto(gastos.isEmpty(), confirmar).value_or(QString()),
                            comprobantes_banda::boton(confirmar, operaciones).paraAncho(width()));
    }
    m_barra->setVisible(visible);
    if (visible) {
        colocarBarra();
        m_barra->raise();
    }
}

void ComprobantesScreen::colocarBarra()
{
    // Right-aligned over the bottom edge, narrowed to fit, never widened.
    const QSize hint = m_barra->sizeHint();
    const int w = std::min(hint.width(), std::max(0, width() - 16));
    m_barra->setGeometry(width() - w - 8, height() - hint.height() - 16, w, hint.height());
}

void ComprobantesScreen::ajustarFiltros()
{
    // Narrow: the payment and month row takes four shares of the search
    // row; wide: two period buttons' widths beside the search field.
    const bool compact = !KorvanTheme::windowWidthAtLeast(this, 720);
    m_pagoMes->setCompacto(compact);
    const int gap = m_pagoMes->separacion();
    int cada = KorvanTheme::periodFilterBarButtonWidth(this);
    if (compact) {
        const QMargins m = KorvanTheme::moduleToolbarBlockPadding(this);
        const int fila = std::max(0, width() - m.left() - m.right() - 48);
        cada = std::max(48, (fila * 4 / 5 - gap) / 2);
    }
    // An upper bound only: the screen must still narrow to the next width.
    m_pagoMes->setMinimumWidth(0);
    m_pagoMes->setMaximumWidth(2 * cada + gap);
    m_pagoMes->acomodar();
}

void ComprobantesScreen::widthChanged()
{
    ajustarFiltros();
    colocarBarraFiltros();
    // The band's labels narrow with the screen.
    if (m_barra->isVisible())
        mostrarBarra();
}

void ComprobantesScreen::toggleSeleccion(const ComprobantesListadoItem &item, bool marcar)
{
    if (marcar && !m_filas->muestraCheckbox(item)) {
        MirethFeedback::warning(QStringLiteral("Este comprobante ya está confirmado o no admite selección."));
        return;
    }
    // One thing to justify at a time: a new tick replaces the one before.
    if (esVoucherRendido(*m_model, item)) {
        const qint64 id = *comprobantes_listado::idComprobanteDesdeMap(*item.comprobante());
        if (marcar) {
            m_model->seleccionGastos.clear();
            m_model->seleccionComprobantes = {id};
        } else {
            m_model->seleccionComprobantes.remove(id);
        }
    } else {
        const std::optional<QString> clave = m_model->claveSeleccion(item);
        if (!clave)
            return;
        if (marcar) {
            m_model->seleccionComprobantes.clear();
            m_model->seleccionGastos = {*clave};
        } else {
            m_model->seleccionGastos.remove(*clave);
        }
    }
    rebuild();
}

void ComprobantesScreen::limpiarSeleccion()
{
    m_model->seleccionGastos.clear();
    m_model->seleccionComprobantes.clear();
    rebuild();
}

QCoro::Task<void> ComprobantesScreen::abrirComprobante(std::optional<ComprobantesListadoItem> fila)
{
    if (!m_opener)
        co_return;
    const AliveGuard alive(this);
    // The expenses the sheet justifies: the tapped row's, else the selection's.
    QList<GastoPendiente> gastos;
    if (fila && fila->gasto())
        gastos = {*fila->gasto()};
    else if (fila && fila->comprobante())
        gastos = m_model->gastosInicialesDesdeComprobante(*fila->comprobante());
    else
        gastos = m_model->gastosSeleccionados();
    if (gastos.isEmpty()) {
        MirethFeedback::error(QStringLiteral("No se pudieron cargar los gastos vinculados a este comprobante."));
        co_return;
    }
    ComprobanteSheetPeticion peticion{std::move(fila), m_model->seleccionGastos, m_model->seleccionComprobantes,
                                      m_model->estadoKpi};
    peticion.gastosIniciales = std::move(gastos);
    setCoveredBySheet(true);
    QCoro::Task<bool> hoja = m_opener(this, std::move(peticion));
    const bool guardado = co_await std::move(hoja);
    if (!alive)
        co_return;
    setCoveredBySheet(false);
    if (!guardado)
        co_return;
    QCoro::Task<void> refresco = refrescarTrasCambioRendicion();
    co_await std::move(refresco);
}

QCoro::Task<void> ComprobantesScreen::refrescarTrasCambioRendicion()
{
    const AliveGuard alive(this);
    m_model->seleccionGastos.clear();
    m_model->seleccionComprobantes.clear();
    m_model->reiniciarCachesListado();
    rebuild();
    QCoro::Task<void> recarga = recargarEnOrden();
    co_await std::move(recarga);
    if (!alive)
        co_return;
    if (m_tesoreria)
        m_tesoreria->marcarGastosActualizados();
}

bool ComprobantesScreen::esConsultaSoloLectura(const ComprobantesListadoItem &item) const
{
    const QJsonObject *c = item.comprobante();
    return m_model->estadoKpi == 3 && c
           && c->value(QStringLiteral("estado")).toString().trimmed().toLower() == QLatin1String("confirmado");
}

void ComprobantesScreen::abrirFila(const ComprobantesListadoItem &item)
{
    if (esConsultaSoloLectura(item))
        run(abrirComprobanteConfirmadoSoloLecturaDesdeItem(item));
    else
        run(abrirComprobante(item));
}

QCoro::Task<void> ComprobantesScreen::abrirComprobanteConfirmadoSoloLecturaDesdeItem(ComprobantesListadoItem item)
{
    if (m_abriendoConsulta || !esConsultaSoloLectura(item))
        co_return;
    const std::optional<QJsonObject> fila = m_model->comprobanteMapVigenteParaFila(item);
    if (!fila) {
        MirethFeedback::warning(QStringLiteral("No hay comprobante confirmado para consultar."));
        co_return;
    }
    OperationOptions opciones;
    opciones.busy = [this](bool abriendo) { m_abriendoConsulta = abriendo; };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    const std::function<QCoro::Task<void>()> consulta = [this, f = *fila] { return abrirComprobanteConfirmadoSoloLectura(f); };
    co_await runOperation<void>(AliveGuard(this), std::move(opciones), consulta);
}

QCoro::Task<void> ComprobantesScreen::abrirComprobanteConfirmadoSoloLectura(QJsonObject fila)
{
    if (fila.value(QStringLiteral("estado")).toString().trimmed().toLower() != QLatin1String("confirmado")) {
        MirethFeedback::warning(QStringLiteral("Solo se puede consultar comprobantes confirmados en firme."));
        co_return;
    }
    const std::optional<qint64> id = comprobantes_listado::idComprobanteDesdeMap(fila);
    if (!id) {
        MirethFeedback::error(QStringLiteral("Comprobante sin identificador."));
        co_return;
    }
    if (!m_opener)
        co_return;
    const AliveGuard alive(this);
    ComprobanteSheetPeticion peticion;
    peticion.estadoKpi = 3;
    peticion.soloLectura = true;
    peticion.comprobante = fila;
    peticion.gastosIniciales = m_model->gastosInicialesDesdeComprobante(fila);
    setCoveredBySheet(true);
    QCoro::Task<bool> hoja = m_opener(this, std::move(peticion));
    co_await std::move(hoja);
    if (!alive)
        co_return;
    setCoveredBySheet(false);
    // Consulting saves nothing; the row is only read again.
    run(m_model->refrescarComprobante(*id, fila));
}

void ComprobantesScreen::pulsarCelda(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const ComprobantesListadoItem item = m_filas->recordAt(index.row()).item;
    if (index.column() == ComprobantesFilasModel::seleccion) {
        if (m_filas->muestraCheckbox(item))
            toggleSeleccion(item, !m_filas->marcada(item));
        return;
    }
    abrirFila(item);
}

bool ComprobantesScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tarjetas->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        const QPoint pos = me->position().toPoint();
        const QModelIndex index = m_tarjetas->indexAt(pos);
        if (index.isValid()) {
            const ComprobantesListadoItem item = m_filas->recordAt(index.row()).item;
            const QRect card = ComprobanteCardDelegate::tarjeta(m_tarjetas->visualRect(index));
            if (!card.contains(pos))
                return true;
            if (m_filas->muestraCheckbox(item) && ComprobanteCardDelegate::tick(card).adjusted(-8, -8, 8, 8).contains(pos))
                toggleSeleccion(item, !m_filas->marcada(item));
            else
                abrirFila(item);
            return true;
        }
    }
    return MonthListScreen::eventFilter(watched, event);
}

bool ComprobantesScreen::listLoading() const
{
    return m_model->cargandoComprobantes() || m_model->cargandoGastos();
}

std::optional<QString> ComprobantesScreen::listError() const
{
    if (listLoading() || !m_model->errorGastos())
        return std::nullopt;
    // Nothing ever came: the vouchers' failure says it first.
    if (m_model->errorComprobantes() && m_model->comprobantes().isEmpty())
        return m_model->errorComprobantes();
    // A failed expense load empties the expense lists: whatever the listing
    // would compute from them is not the real figure, so it is not shown. A
    // failed voucher load alone keeps the rows it had under its banner.
    return kPrefijoErrorGastos + *m_model->errorGastos();
}

void ComprobantesScreen::setListSearch(const QString &text)
{
    if (text == m_model->busqueda)
        return;
    m_model->busqueda = text;
    m_model->normalizeFiltroPagoSiInvalido();
    rebuild();
}

void ComprobantesScreen::reloadList(bool)
{
    run(m_model->cargar());
}

void ComprobantesScreen::refreshByUser()
{
    run(recargarEnOrden());
}

QCoro::Task<void> ComprobantesScreen::recargarEnOrden()
{
    // Vouchers first, then expenses, one after the other.
    const AliveGuard alive(this);
    QCoro::Task<void> comprobantes = m_model->cargarComprobantes();
    co_await std::move(comprobantes);
    if (!alive)
        co_return;
    QCoro::Task<void> gastos = m_model->cargarGastos();
    co_await std::move(gastos);
}

bool ComprobantesScreen::loadingStateShown() const
{
    return m_model->cargandoComprobantes() && m_model->cargandoGastos() && m_model->comprobantes().isEmpty()
           && m_model->gastosPendientesComprobante().isEmpty();
}

int ComprobantesScreen::listRowCount() const
{
    return vistaFiscalActiva() ? 0 : m_filas->rowCount();
}

RecordListScreen::EmptyState ComprobantesScreen::emptyState(bool) const
{
    if (vistaFiscalActiva() && m_hayFilas)
        return {QString(), std::nullopt, m_vistaFiscal};
    return {QStringLiteral("Sin registros"),
            QStringLiteral("No hay registros para el listado actual con los filtros aplicados."), nullptr};
}

void ComprobantesScreen::resetKpiFilters()
{
    m_model->kpiProveedorKey.reset();
    m_model->kpiTipoGasto.reset();
    m_model->kpiAmbito.reset();
    m_model->kpiGenericaKey.reset();
    m_model->kpiEspecificaKey.reset();
    m_model->kpiGrupoKey.reset();
    m_model->kpiIdEjecutora.reset();
    m_model->kpiOperacionFiscal.reset();
}
