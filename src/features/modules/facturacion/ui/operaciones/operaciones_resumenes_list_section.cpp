/*
 * Shows pending boletas or daily summaries, each with its own model and its own list, stacked so
 * that one is seen at a time. New data enters through the section's setDatos, which fills both
 * models first, then sets titles and banners, and last picks the page. A tap goes the other way:
 * the view's click becomes a row and a flag for the tick, the section looks the record up in the
 * model and calls the matching action. No tick changes here on a tap; it changes when the caller
 * passes a new set of ticked ids.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_resumenes_list_section.h"

#include "core/formatting/app_format.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_resumenes_kpi.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_tabla_kit.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_list_card.h"
#include "widgets/module_list_card_check.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Gives each summary the key its row is tracked by: its id, or a made-up negative number that
// cannot meet an id of zero or more. The hash is cut to 62 bits, negated and lowered by one, so 0
// gives -1, 5 gives -6 and the largest gives -2^62, with no overflow. The fixed seed keeps the key
// the same from one load to the next. Two rows without id that share identifier and reference date
// get the same key.
qint64 claveResumenRc(const OperacionResumen &r)
{
    if (r.id)
        return *r.id;
    // Without an id the identifier keeps the row apart from the others.
    return -qint64(qHash(r.identifier.value_or(QString()) + QLatin1Char('|') + r.fechaReferencia, 0x5eed) & 0x3fffffffffffffffULL) - 1;
}

QString iconoResumenRc(const OperacionResumen &r)
{
    return r.tipo == ResumenRcTipo::anulacion ? QStringLiteral("remove_circle_outline") : QStringLiteral("summarize_outlined");
}

// The title above a list: icon, title and the line under it.
class SeccionTituloResumenes : public QWidget
{
public:
    SeccionTituloResumenes(const QString &icono, QWidget *parent)
        : QWidget(parent)
    {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(16, 8, 16, 8);
        col->setSpacing(4);
        auto *fila = new QHBoxLayout;
        fila->setSpacing(8);
        auto *icon = new QLabel(this);
        m_titulo = new QLabel(this);
        m_titulo->setObjectName(QStringLiteral("resumenesSeccionTitulo"));
        m_subtitulo = new QLabel(this);
        m_subtitulo->setWordWrap(true);
        fila->addWidget(icon);
        // The stretch gives the title all the spare width, which keeps the icon at the left edge.
        fila->addWidget(m_titulo, 1);
        col->addLayout(fila);
        col->addWidget(m_subtitulo);
        // The icon is a pixmap already painted in the theme's primary colour, so it must be
        // rendered again for another theme; the label cannot recolour it.
        followKorvanTheme(this, [this, icon, icono] {
            icon->setPixmap(MaterialIcons::icon(icono, KorvanTheme::of(this).scheme.primary).pixmap(20, 20));
            KorvanTheme::cardTitleStyle(this).applyTo(m_titulo);
            KorvanTheme::cardMetaStyle(this).applyTo(m_subtitulo);
        });
    }
    void setTextos(const QString &titulo, const QString &subtitulo)
    {
        m_titulo->setText(titulo);
        m_subtitulo->setText(subtitulo);
    }
    QLabel *titulo() const { return m_titulo; }

private:
    QLabel *m_titulo;
    QLabel *m_subtitulo;
};

// The table's tick column, drawn as the cards draw their tick.
class MarcaTablaDelegate : public QStyledItemDelegate
{
public:
    explicit MarcaTablaDelegate(QWidget *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base paint is not called, so this delegate draws the tick and nothing else in the
        // cell. A cell with no check state stays blank, and the tick's enabled look comes from the
        // model's flags.
        const QVariant marca = index.data(Qt::CheckStateRole);
        if (marca.isValid())
            ModuleListCardPaint::paintCheck(painter, QRectF(option.rect), KorvanTheme::of(m_view),
                                            marca.toInt() == Qt::Checked, index.flags() & Qt::ItemIsEnabled);
    }
    // The tap is the list's to handle.
    bool editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &) override
    {
        return false;
    }

private:
    // Not owned; the view is also the delegate's parent, so the delegate is destroyed with it.
    QWidget *m_view;
};

// One list of the section on the voids lists' frame: a tap on the tick
// column (table) or on the tick box (cards) ticks, anywhere else opens.
class ResumenesSeccionLista : public OperacionesBajasSeccion
{
public:
    using Toque = std::function<void(int row, bool enMarca)>;

    ResumenesSeccionLista(QAbstractItemModel *model, int cardColumn, const QList<int> &cajas, int estadoColumn,
                          int estadoRole, const QString &icono, std::function<void()> refrescar, Toque toque,
                          QWidget *parent)
        : OperacionesBajasSeccion(parent)
        , m_refrescar(std::move(refrescar))
        , m_toque(std::move(toque))
    {
        // Must come first: the table, the cards view and the layout used below are taken from the
        // base after this call.
        construir({.model = model,
                   .cardColumn = cardColumn,
                   .cajas = cajas,
                   .estadoColumn = estadoColumn,
                   .estadoRole = estadoRole},
                  new QWidget);
        // Column 0 is Marca in both models, and the table's click handler below relies on the same
        // position. The view does not own a column delegate, so the parent passed here is what
        // frees it.
        table()->setItemDelegateForColumn(0, new MarcaTablaDelegate(table()));
        m_titulo = new SeccionTituloResumenes(icono, this);
        // The cast relies on the base having a vertical layout; index 0 puts the title above
        // whatever the base placed there.
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_titulo);
        connect(table(), &QTableView::clicked, this, [this](const QModelIndex &index) {
            if (index.isValid() && m_toque)
                m_toque(index.row(), index.column() == 0);
        });
        // A card is a single cell, so the index cannot tell the tick box from the rest. The last
        // mouse point, kept by eventFilter, is tested against the card's rectangle; both are in
        // viewport coordinates. The cast needs the cards view to keep a
        // ModuleDataMasterListDelegate.
        connect(cardsView(), &QListView::clicked, this, [this](const QModelIndex &index) {
            if (!index.isValid() || !m_toque)
                return;
            auto *delegate = static_cast<ModuleDataMasterListDelegate *>(cardsView()->itemDelegate());
            m_toque(index.row(), delegate->trailingAt(cardsView()->visualRect(index), index, m_ultimoToque));
        });
        // Mouse events of a scroll area arrive at its viewport, not at the view itself. The filter
        // installed last runs first, so the point is stored before the view emits clicked.
        cardsView()->viewport()->installEventFilter(this);
        updateListState();
    }

    // Takes the state that goes with rows already loaded in the model. Both subtitles are kept,
    // not just the one shown, because a later resize can switch between table and cards without
    // new data.
    void setEstado(bool vacia, const OperacionesVacioBanner &banner, const QString &titulo, const QString &subtitulo,
                   const QString &subtituloCards)
    {
        m_vacia = vacia;
        m_titulo->setVisible(!vacia);
        m_titulo->setTextos(titulo, showingCards() ? subtituloCards : subtitulo);
        m_subtitulo = subtitulo;
        m_subtituloCards = subtituloCards;
        m_tituloTexto = titulo;
        // The banner's texts go in before updateListState, so the empty page already has them when
        // the list state is worked out.
        mostrarVacio(banner.positivo, banner.titulo, banner.mensaje);
        updateListState();
    }
    SeccionTituloResumenes *tituloSeccion() const { return m_titulo; }

protected:
    // There is no loading or error state of its own: rows are pushed in, and an empty model simply
    // shows the banner.
    bool listLoading() const override { return false; }
    std::optional<QString> listError() const override { return std::nullopt; }
    // The force flag is ignored; every reload is handed to the caller's refresh, if there is one.
    void reloadList(bool) override
    {
        if (m_refrescar)
            m_refrescar();
    }
    EmptyState emptyState(bool) const override { return {.page = emptyPage()}; }
    // Left empty on purpose: this hook gets only a row, while a tap here also needs to know if it
    // fell on the tick. The clicked connections made in the constructor do that work, and acting
    // here too could run an action twice.
    void filaTocada(int) override {}
    void resizeEvent(QResizeEvent *event) override
    {
        // The base goes first so that showingCards() answers for the new width when the subtitle
        // is chosen.
        OperacionesBajasSeccion::resizeEvent(event);
        m_titulo->setTextos(m_tituloTexto, showingCards() ? m_subtituloCards : m_subtitulo);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Both press and release are recorded, and the release, which is when clicked fires,
        // leaves the final point. The event is only watched: it still goes on to the base, so
        // selection and clicks work as usual.
        if (watched == cardsView()->viewport()
            && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress))
            m_ultimoToque = static_cast<QMouseEvent *>(event)->position();
        return OperacionesBajasSeccion::eventFilter(watched, event);
    }

private:
    std::function<void()> m_refrescar;
    Toque m_toque;
    SeccionTituloResumenes *m_titulo = nullptr;
    // Last press or release over the cards, in viewport coordinates.
    QPointF m_ultimoToque;
    bool m_vacia = true;
    QString m_tituloTexto;
    QString m_subtitulo;
    QString m_subtituloCards;
};

} // namespace

// ---- boletas

const QList<int> &OperacionesResumenesBoletasModel::cajas()
{
    // One width per table column, in the order of the Column enum. cellData repeats several of
    // these numbers for its cells, so a changed width has to be changed in both places.
    static const QList<int> cajas{54, 140, 96, 220, 120, 128};
    return cajas;
}

// Card has the value of TableColumns, 6, so Card + 1 makes seven columns: 0 to 5 for the table and
// 6 for the cards.
OperacionesResumenesBoletasModel::OperacionesResumenesBoletasModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel([](const SunatDocumento &d) { return d.id; }, Card + 1, defaultIdRole, parent)
    , m_context(context)
{
}

// Replaces rows and ticks together. The sets are compared before the move, since the old ticks are
// lost after it, and the new ticks are in place before setRecords so that a cell read during the
// update sees them. Ticks are not part of a record, so a load with equal boletas and other ticks
// needs the extra rowsLookChanged to repaint.
void OperacionesResumenesBoletasModel::setDatos(QList<SunatDocumento> boletas, QSet<qint64> marcadas)
{
    const bool cambio = marcadas != m_marcadas;
    m_marcadas = std::move(marcadas);
    setRecords(std::move(boletas));
    if (cambio)
        rowsLookChanged();
}

QVariant OperacionesResumenesBoletasModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Same order as the Column enum. The list is built on the first call and reused, so the status
    // heading is also read just once.
    static const QStringList heads{QString(), QStringLiteral("Número"), QStringLiteral("Referencia"),
                                   QStringLiteral("Cliente"), QStringLiteral("Total"),
                                   FacturacionSunatEstadoActual::encabezadoTabla()};
    return operacionesEncabezadoTabla(heads, section, orientation, role);
}

QVariant OperacionesResumenesBoletasModel::cellData(const SunatDocumento &b, int column, int role) const
{
    const QWidget *context = m_context.data();
    const bool marcada = m_marcadas.contains(b.id);
    // Answered before looking at the column, so the status can be read from any cell of the row,
    // card included.
    if (role == EstadoRole)
        return b.sunatStatus;
    if (column == Card) {
        switch (role) {
        case Qt::DisplayRole: return b.numeroCompleto;
        case ModuleDataMasterListDelegate::LeadingIconRole: return QStringLiteral("receipt_outlined");
        case ModuleDataMasterListDelegate::BelowTitleRole:
            return QStringList{fechaBoletaResumen(b) + QStringLiteral(" · ") + b.cliente.displayNameTabla(),
                               formatAppCurrency(b.totales.total, b.moneda)};
        case ModuleDataMasterListDelegate::ChipsRole: return QVariantList{facturacionSunatChipDatos(context, b.sunatStatus)};
        case ModuleDataMasterListDelegate::TrailingCheckRole:
            // An invalid value means no tick box at all, which differs from Unchecked, a box that
            // is empty. The role below then also drops the trailing space's content when there are
            // no ticks.
            return m_conMarcas ? QVariant(int(marcada ? Qt::Checked : Qt::Unchecked)) : QVariant();
        case ModuleDataMasterListDelegate::NoTrailingRole: return !m_conMarcas;
        default: return {};
        }
    }
    switch (column) {
    case Marca:
        if (role == Qt::CheckStateRole)
            return int(marcada ? Qt::Checked : Qt::Unchecked);
        // Only a width is suggested, 54 as in cajas(); the height of 0 leaves the row height to
        // others.
        return role == Qt::SizeHintRole ? QVariant(QSize(54, 0)) : QVariant();
    case Numero: return operacionesCeldaTabla(context, b.numeroCompleto, 140).dato(role);
    case Referencia: return operacionesCeldaTabla(context, fechaBoletaResumen(b), 96).dato(role);
    case Cliente: return operacionesCeldaTabla(context, b.cliente.displayNameTabla(), 220).dato(role);
    case Total: return operacionesCeldaTabla(context, formatAppCurrency(b.totales.total, b.moneda), 120).dato(role);
    case Estado: return role == Qt::DisplayRole ? QVariant(b.sunatStatus) : QVariant();
    default: return {};
    }
}

// ---- summaries

const QList<int> &OperacionesResumenesRcModel::cajas()
{
    static const QList<int> cajas{54, 54, 140, 96, 96, 72, 128, 220};
    return cajas;
}

// Here Card is 8, so the model has nine columns. Rows are keyed by claveResumenRc because a
// summary may have no id.
OperacionesResumenesRcModel::OperacionesResumenesRcModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel(&claveResumenRc, Card + 1, defaultIdRole, parent)
    , m_context(context)
{
}

void OperacionesResumenesRcModel::setDatos(QList<OperacionResumen> resumenes, QSet<qint64> marcados)
{
    // Compared before the move and signalled after setRecords, for the same reasons as in the
    // boletas model.
    const bool cambio = marcados != m_marcados;
    m_marcados = std::move(marcados);
    setRecords(std::move(resumenes));
    if (cambio)
        rowsLookChanged();
}

QVariant OperacionesResumenesRcModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList heads{QString(),
                                   QString(),
                                   QStringLiteral("Identificador"),
                                   QStringLiteral("Referencia"),
                                   QStringLiteral("Tipo"),
                                   QStringLiteral("Docs"),
                                   FacturacionSunatEstadoActual::encabezadoTabla(),
                                   QStringLiteral("Detalle SUNAT")};
    return operacionesEncabezadoTabla(heads, section, orientation, role);
}

Qt::ItemFlags OperacionesResumenesRcModel::flags(const QModelIndex &index) const
{
    // Only the Marca cell loses the enabled flag; the other cells keep what the base gives, so the
    // row can still be opened. The tick delegate reads this flag to choose how the tick is drawn.
    Qt::ItemFlags f = RecordSnapshotListModel::flags(index);
    // A summary that cannot be sent can never be ticked.
    if (index.isValid() && index.column() == Marca && !recordAt(index.row()).puedeEnviar())
        f &= ~Qt::ItemIsEnabled;
    return f;
}

QVariant OperacionesResumenesRcModel::cellData(const OperacionResumen &r, int column, int role) const
{
    const QWidget *context = m_context.data();
    // Ticks are stored by real id, so a summary without one is never shown ticked. The made-up key
    // of claveResumenRc is not looked up here.
    const bool marcado = r.id && m_marcados.contains(*r.id);
    if (role == EstadoRole)
        return r.estado;
    // A missing description and one of only spaces both end up empty, so neither leaves a blank
    // note on the card or a blank tooltip in the table.
    const QString descripcion = r.sunatDescripcion.value_or(QString()).trimmed();
    if (column == Card) {
        switch (role) {
        case Qt::DisplayRole: return r.tituloListado();
        case ModuleDataMasterListDelegate::LeadingIconRole: return iconoResumenRc(r);
        case ModuleDataMasterListDelegate::BelowTitleRole: {
            // The first line reads, for 12 documents, as the kind followed by " · 12 doc(s)"; the
            // reference line is added only when there is a date.
            QStringList lineas{r.tipoLabel() + QStringLiteral(" · ") + QString::number(r.cantidadDocumentos)
                               + QStringLiteral(" doc(s)")};
            if (!r.fechaReferencia.isEmpty())
                lineas << QStringLiteral("Referencia ") + r.fechaReferencia;
            return lineas;
        }
        case ModuleDataMasterListDelegate::ChipsRole: return QVariantList{facturacionSunatChipDatos(context, r.estado)};
        case ModuleDataMasterListDelegate::NoteRole: return descripcion.isEmpty() ? QVariant() : QVariant(descripcion);
        case ModuleDataMasterListDelegate::TrailingCheckRole: return int(marcado ? Qt::Checked : Qt::Unchecked);
        // The card's tick is disabled through this role, because disabling its one cell in flags()
        // would affect the whole card. It also asks for an id, without which a tick could not be
        // kept.
        case ModuleDataMasterListDelegate::TrailingCheckEnabledRole: return bool(r.id) && r.puedeEnviar();
        case Qt::ToolTipRole: return QStringLiteral("Ver detalle");
        default: return {};
        }
    }
    switch (column) {
    case Marca:
        if (role == Qt::CheckStateRole)
            return int(marcado ? Qt::Checked : Qt::Unchecked);
        return role == Qt::SizeHintRole ? QVariant(QSize(54, 0)) : QVariant();
    case Abrir: return operacionesTablaCeldaLeading(context, true).dato(role);
    case Identificador: return operacionesCeldaTabla(context, r.tituloListado(), 140, 600).dato(role);
    case Referencia: return operacionesCeldaTabla(context, r.fechaReferencia, 96).dato(role);
    case Tipo: return operacionesCeldaTabla(context, r.tipoLabel(), 96).dato(role);
    case Docs: return operacionesCeldaTabla(context, QString::number(r.cantidadDocumentos), 72).dato(role);
    case Estado: return role == Qt::DisplayRole ? QVariant(r.estado) : QVariant();
    case Detalle: {
        OperacionesCeldaTexto celda = operacionesCeldaTabla(context, descripcion, 220);
        // This column always offers the whole text.
        if (!descripcion.isEmpty())
            celda.tooltip = descripcion;
        return celda.dato(role);
    }
    default: return {};
    }
}

// ---- section

OperacionesResumenesListSection::OperacionesResumenesListSection(Acciones acciones, QWidget *parent)
    : QWidget(parent)
    , m_acciones(std::move(acciones))
{
    setObjectName(QStringLiteral("operacionesResumenesListSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    // This widget is both the context for styles and the parent, so the models are freed with the
    // section.
    m_boletasModel = new OperacionesResumenesBoletasModel(this, this);
    m_resumenesModel = new OperacionesResumenesRcModel(this, this);
    // Looks the action up at the moment of the refresh, and one copy serves both lists.
    const auto refrescar = [this] {
        if (m_acciones.onRefresh)
            m_acciones.onRefresh();
    };
    m_boletas = new ResumenesSeccionLista(
        m_boletasModel, OperacionesResumenesBoletasModel::Card, OperacionesResumenesBoletasModel::cajas(),
        OperacionesResumenesBoletasModel::Estado, OperacionesResumenesBoletasModel::EstadoRole,
        QStringLiteral("receipt_long_outlined"), refrescar,
        [this](int row, bool) {
            // The whole boleta card ticks.
            if (row >= 0 && row < m_boletasModel->rowCount() && m_acciones.onToggleBoleta)
                m_acciones.onToggleBoleta(m_boletasModel->recordAt(row));
        },
        m_stack);
    m_boletas->setObjectName(QStringLiteral("operacionesResumenesBoletas"));
    m_boletas->table()->setObjectName(QStringLiteral("operacionesResumenesBoletasTabla"));
    m_boletas->cardsView()->setObjectName(QStringLiteral("operacionesResumenesBoletasCards"));
    m_resumenes = new ResumenesSeccionLista(
        m_resumenesModel, OperacionesResumenesRcModel::Card, OperacionesResumenesRcModel::cajas(),
        OperacionesResumenesRcModel::Estado, OperacionesResumenesRcModel::EstadoRole,
        QStringLiteral("summarize_outlined"), refrescar,
        [this](int row, bool enMarca) {
            // The row comes from a view, so it is checked against the model before recordAt is
            // called.
            if (row < 0 || row >= m_resumenesModel->rowCount())
                return;
            // A copy, so the record stays valid if the action loads new data into this model while
            // it runs.
            const OperacionResumen r = m_resumenesModel->recordAt(row);
            // A tap on the tick never falls through to the detail, even when no toggle action is
            // set.
            if (enMarca) {
                if (m_acciones.onToggleResumen)
                    m_acciones.onToggleResumen(r);
            } else if (m_acciones.onAbrirDetalle) {
                m_acciones.onAbrirDetalle(r);
            }
        },
        m_stack);
    m_resumenes->setObjectName(QStringLiteral("operacionesResumenesRc"));
    m_resumenes->table()->setObjectName(QStringLiteral("operacionesResumenesRcTabla"));
    m_resumenes->cardsView()->setObjectName(QStringLiteral("operacionesResumenesRcCards"));
    m_stack->addWidget(m_boletas);
    m_stack->addWidget(m_resumenes);
    // Starts from the defaults: no rows, and the boletas page with its empty banner. It has to be
    // last, since it uses both models, both lists and the stack.
    setDatos({});
}

OperacionesBajasSeccion *OperacionesResumenesListSection::seccionVisible() const
{
    // The cast holds because the two pages added in the constructor are both sections of this
    // type.
    return static_cast<OperacionesBajasSeccion *>(m_stack->currentWidget());
}

void OperacionesResumenesListSection::setDatos(Datos datos)
{
    m_datos = std::move(datos);
    // A list that is not to be shown is emptied, not just hidden, so its model holds no rows and
    // its title would count 0. The full list stays in m_datos.
    const QList<SunatDocumento> boletas = m_datos.mostrarBoletas ? m_datos.boletas : QList<SunatDocumento>();
    const QList<OperacionResumen> resumenes = m_datos.mostrarResumenes ? m_datos.resumenes : QList<OperacionResumen>();
    // The models are filled before setEstado, which refreshes the list state and should find the
    // new rows.
    m_boletasModel->setDatos(boletas, m_datos.boletasSeleccionadas);
    m_resumenesModel->setDatos(resumenes, m_datos.resumenesSeleccionados);
    // The members have the base type because the list class is local to this source file; both
    // were created as ResumenesSeccionLista, so the cast back is valid.
    auto *b = static_cast<ResumenesSeccionLista *>(m_boletas);
    auto *r = static_cast<ResumenesSeccionLista *>(m_resumenes);
    b->setEstado(boletas.isEmpty(), resumenesListaVaciaBanner(m_datos.hayFiltrosKpi, true),
                 QStringLiteral("Boletas sin resumen (") + QString::number(boletas.size()) + QLatin1Char(')'),
                 QStringLiteral("Marcá boletas del mismo día y creá el RC de envío."),
                 QStringLiteral("Marcá boletas del mismo día y creá el RC de envío."));
    r->setEstado(resumenes.isEmpty(), resumenesListaVaciaBanner(m_datos.hayFiltrosKpi, false),
                 QStringLiteral("Resúmenes RC (") + QString::number(resumenes.size()) + QLatin1Char(')'),
                 QStringLiteral("Marcá pendientes para enviar o abrí el detalle con ›."),
                 QStringLiteral("Marcá pendientes para enviar o abrí el detalle."));
    // Summaries win when both flags are set. With neither set, the boletas page is shown with no
    // rows.
    m_stack->setCurrentWidget(m_datos.mostrarResumenes ? m_resumenes : m_boletas);
}

QString avisoCorteBoletasPendientes(qsizetype n)
{
    // The number is written without thousands separators: 1500 gives "los primeros 1500
    // comprobantes".
    return QStringLiteral("Se muestran los primeros %1 comprobantes pendientes que envió el servicio.").arg(n);
}
