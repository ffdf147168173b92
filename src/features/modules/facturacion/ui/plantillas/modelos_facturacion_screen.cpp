/*
 * Shows a searchable list of clients in which each one unfolds into a card with its billing
 * models, to be created, opened, cloned or deleted. Folded clients are rows painted by a delegate,
 * while an open client is a real widget set on its row, and both share one header drawing. The
 * screen owns the loaded models, their grouping by client and the set of open ids; the list model
 * reads the last two through pointers. Changes in the clients controller and finished model loads
 * both end in syncAccordions and then syncBody, which picks the page to show. Dialogs, loads and
 * deletions run as coroutines that check the screen still exists before they touch it again.
 */
#include "features/modules/facturacion/ui/plantillas/modelos_facturacion_screen.h"

#include "core/async/alive_guard.h"
#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/facturacion/plantillas/domain/modelo_editor_reglas.h"
#include "features/modules/facturacion/plantillas/repositories/plantillas_facturacion_repository.h"
#include "features/modules/facturacion/ui/plantillas/clonar_modelo_cliente_dialog.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_fields.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using korvan_color::withAlpha;

// Height of a folded row and of an open card's header. The drawing, the delegate's size hint and
// the header widget share it, so the header stays put when a card opens.
constexpr int kClienteCabeceraAlto = 84;
const QString kEtiquetaModelos = QStringLiteral("[ModelosFacturacion]");

QColor colorUnidadChip()
{
    return QColor::fromRgba(0xFF0891B2);
}

QColor colorDetraccionChip()
{
    return QColor::fromRgba(0xFFD97706);
}

// The folded card and the open card's header are the same drawing.
void pintarClienteCabecera(QPainter *p, const QRect &rect, const QWidget *context, const QString &nombre,
                           const QString &ruc, int conteo, bool abierto, bool conFondo)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    const auto &s = t.scheme;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The open header passes false here because the accordion's style sheet already draws the
    // background and border around the whole card. The half pixel inset centres the 1 px pen on
    // the pixels and keeps it inside the rectangle.
    if (conFondo) {
        p->setPen(QPen(withAlpha(s.outlineVariant, 0.6), 1));
        p->setBrush(s.surfaceContainerLowest);
        p->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
    // Centred in the header height: (84 - 40) / 2 puts the 40 px circle 22 px below the top. The
    // 10 px inset further down leaves a 20 px icon inside it.
    const QRectF avatar(rect.left() + 16, rect.top() + (kClienteCabeceraAlto - 40) / 2.0, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(s.primary, 0.12));
    p->drawEllipse(avatar);
    MaterialIcons::paint(p, avatar.adjusted(10, 10, -10, -10), KorvanTheme::moduleIconOutlined(QStringLiteral("maes_clientes")),
                         KorvanTheme::brandIconColor(context));
    // Text runs from the avatar to just before the arrow. In a row 400 wide starting at 0, left is
    // 16 + 40 + 14 = 70 and right is 399 - 44 = 355, so 285 px remain, ending 8 px short of the
    // arrow at 363. The clamp to 0 keeps a very narrow row from giving a negative width.
    const int left = int(avatar.right()) + 14;
    const int right = rect.right() - 44;
    const int ancho = std::max(0, right - left);
    QFont titulo = t.text.titleSmall.withWeight(700).font(context);
    QFont sub = t.text.bodySmall.font(context);
    QFont conteoFont = sub;
    if (conteo > 0)
        conteoFont.setWeight(QFont::DemiBold);
    else
        conteoFont.setItalic(true);
    const QFontMetrics tm(titulo), sm(sub), cm(conteoFont);
    // The three lines are measured with their own fonts and centred as one block, so a theme with
    // other text sizes stays centred without changing fixed offsets. Each later step of y must add
    // the same height and 2 px gap that are summed here.
    const int alto = tm.height() + 2 + sm.height() + 2 + cm.height();
    int y = rect.top() + (kClienteCabeceraAlto - alto) / 2;
    p->setFont(titulo);
    p->setPen(s.onSurface);
    p->drawText(QRect(left, y, ancho, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(nombre, Qt::ElideRight, ancho));
    y += tm.height() + 2;
    p->setFont(sub);
    p->setPen(s.onSurfaceVariant);
    p->drawText(QRect(left, y, ancho, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(QStringLiteral("RUC: ") + ruc, Qt::ElideRight, ancho));
    y += sm.height() + 2;
    p->setFont(conteoFont);
    p->setPen(conteo > 0 ? s.primary : s.onSurfaceVariant);
    p->drawText(QRect(left, y, ancho, cm.height()), Qt::AlignLeft | Qt::AlignVCenter, textoConteoModelos(conteo));
    MaterialIcons::paint(p, QRectF(rect.right() - 36, rect.top() + (kClienteCabeceraAlto - 24) / 2.0, 24, 24),
                         abierto ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), s.onSurfaceVariant);
    p->restore();
}

// The error flag picks the title look, not an error colour; the empty page's title passes it too.
// Plain text format keeps a message that contains markup characters from being rendered as rich
// text.
QLabel *textoEstado(const QString &texto, QWidget *parent, bool error = false)
{
    auto *l = new QLabel(texto, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    followKorvanTheme(l, [l, error] {
        const KorvanThemeData t = KorvanTheme::of(l);
        (error ? t.text.titleSmall : t.text.bodyMedium).withColor(error ? t.scheme.onSurface : t.scheme.onSurfaceVariant)
            .applyTo(l);
    });
    return l;
}

// The colour and pixel ratio are baked into the pixmap, so it is rendered again inside the theme
// callback rather than once on creation.
QLabel *iconoEstado(const QString &icono, int size, bool error, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setAlignment(Qt::AlignCenter);
    followKorvanTheme(l, [l, icono, size, error] {
        const KorvanThemeData t = KorvanTheme::of(l);
        l->setPixmap(MaterialIcons::pixmap(icono, size, error ? t.scheme.error : t.scheme.onSurfaceVariant,
                                           l->devicePixelRatioF()));
    });
    return l;
}

// Centres the items vertically between two equal stretches. The layout makes the items children of
// the page; the page itself has no parent until the caller adds it to the stack.
QWidget *paginaEstado(const QList<QWidget *> &items)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    for (QWidget *w : items) {
        // A wrapping text takes the whole width: a box placed by alignment gets
        // the height of one line for a text that wraps into several.
        const auto *texto = qobject_cast<QLabel *>(w);
        column->addWidget(w, 0, texto && texto->wordWrap() ? Qt::Alignment() : Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

// The name is taken by value because a coroutine keeps its parameters in its own frame, whereas a
// reference could dangle while the question is open. The question data is a local for the same
// reason: it lives until the answer arrives.
QCoro::Task<bool> preguntarEliminarModelo(QWidget *context, QString nombre)
{
    GlassPanelPregunta q;
    q.objectName = QStringLiteral("EliminarModeloPregunta");
    q.icon = QStringLiteral("delete_outline");
    q.tintError = true;
    q.title = QStringLiteral("Eliminar modelo");
    q.text = QStringLiteral("¿Eliminar «") + nombre + QStringLiteral("»?");
    q.confirmLabel = QStringLiteral("Eliminar");
    QCoro::Task<bool> preguntando = glassPanelPreguntar(context, q);
    const bool si = co_await std::move(preguntando);
    co_return si;
}

} // namespace

// ---- ModelosClientesListModel

ModelosClientesListModel::ModelosClientesListModel(QObject *parent)
    : RecordSnapshotListModel<Cliente>([](const Cliente &c) { return c.idCliente; }, 1, defaultIdRole, parent)
{
}

// Keeps the pointer, not a copy, so the hash must outlive its use here. Calling it again with the
// same address is meaningful: that is how a load announces that the contents changed and the
// painted counts are stale.
void ModelosClientesListModel::setGrupos(const QHash<qint64, QList<ModeloFacturacion>> *grupos)
{
    m_grupos = grupos;
    rowsLookChanged();
}

// Does not announce a change, and neither does a later edit of the set. Whoever alters the set has
// to call rowsLookChanged() afterwards, as syncAccordions does.
void ModelosClientesListModel::setExpandidos(const QSet<qint64> *expandidos)
{
    m_expandidos = expandidos;
}

QVariant ModelosClientesListModel::cellData(const Cliente &c, int, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return c.displayName();
    case RucRole:
        return c.rucCliente;
    // A client without models has no entry in the groups and counts as 0, the same as before any
    // groups are set. A client whose list holds three models gives 3.
    case ConteoRole: {
        if (!m_grupos)
            return 0;
        const auto it = m_grupos->constFind(c.idCliente);
        return it == m_grupos->constEnd() ? 0 : int(it->size());
    }
    case ExpandidoRole:
        return m_expandidos && m_expandidos->contains(c.idCliente);
    default:
        return {};
    }
}

// ---- ModelosClienteCardDelegate

ModelosClienteCardDelegate::ModelosClienteCardDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}

void ModelosClienteCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // An open card covers its row, so painting beneath it would be wasted and could show around
    // its rounded corners. Both conditions are needed: a row marked open whose widget has not been
    // set yet is still painted instead of staying blank.
    if (index.data(ModelosClientesListModel::ExpandidoRole).toBool() && m_view->indexWidget(index))
        return;
    pintarClienteCabecera(p, option.rect.adjusted(0, 0, 0, -1), m_view, index.data(Qt::DisplayRole).toString(),
                          index.data(ModelosClientesListModel::RucRole).toString(),
                          index.data(ModelosClientesListModel::ConteoRole).toInt(),
                          false, true);
}

// An open row is as tall as its accordion needs at the row width, a folded one has the fixed
// header height. The list spacing is taken off on both sides: a 700 px viewport with spacing 4
// gives 692. Since the answer depends on the widget's contents, the list must be laid out again
// whenever an open card's tiles change.
QSize ModelosClienteCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int ancho = m_view->viewport()->width() - 2 * m_view->spacing();
    if (QWidget *w = m_view->indexWidget(index); w && index.data(ModelosClientesListModel::ExpandidoRole).toBool())
        return {ancho, w->heightForWidth(ancho)};
    Q_UNUSED(option);
    return {ancho, kClienteCabeceraAlto};
}

// Gives the card the whole row. The base class would fit it to the item's text area instead.
void ModelosClienteCardDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                       const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

// ---- ModeloFacturacionTile

ModeloFacturacionTile::ModeloFacturacionTile(const ModeloFacturacion &modelo, QWidget *parent)
    : QFrame(parent), m_modelo(modelo)
{
    setObjectName(QStringLiteral("ModeloFacturacionTile"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 4, 8);
    row->setSpacing(4);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(6);
    auto *nombre = new QLabel(this);
    nombre->setObjectName(QStringLiteral("ModeloTileNombre"));
    nombre->setTextFormat(Qt::PlainText);
    nombre->setText(modelo.nombreModelo);
    // With the Ignored policy the name's own length no longer counts towards the tile's width, so
    // a long name cannot push the buttons out of view; it can shrink down to 40 px.
    nombre->setMinimumWidth(40);
    nombre->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    textos->addWidget(nombre);
    const ModeloTileDatos datos = modeloTileDatos(modelo.configuracion);
    auto *chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("ModeloTileChips"));
    auto *chipsRow = new QHBoxLayout(chips);
    chipsRow->setContentsMargins(0, 0, 0, 0);
    chipsRow->setSpacing(6);
    // The unit chip is present on every tile; the other two depend on the model's configuration,
    // as read by modeloTileDatos.
    chipsRow->addWidget(KorvanPanels::serviciosCompactStatusChip(chips, colorUnidadChip(), QStringLiteral("straighten"),
                                                                 datos.unidad, nullptr,
                                                                 QStringLiteral("Unidad de medida")));
    if (datos.detraccion)
        chipsRow->addWidget(KorvanPanels::serviciosCompactStatusChip(
            chips, colorDetraccionChip(), QStringLiteral("account_balance_wallet"), QStringLiteral("Detracción"), nullptr,
            QStringLiteral("Sujeta a detracción")));
    if (datos.credito) {
        auto *chip = KorvanPanels::serviciosCompactStatusChip(chips, KorvanTheme::of(this).scheme.primary,
                                                              QStringLiteral("calendar_month"), QStringLiteral("Crédito"),
                                                              nullptr, QStringLiteral("Forma de pago: crédito"));
        chipsRow->addWidget(chip);
    }
    chipsRow->addStretch(1);
    // The chips sit in a scroll area without bars so that a row of chips wider than the tile is
    // cut off instead of widening it.
    auto *chipsScroll = new QScrollArea(this);
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setWidget(chips);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come after the chips have been added, since the height is read from their size hint
    // once. Without a fixed height the scroll area would claim its own default height and make the
    // tile taller.
    chipsScroll->setFixedHeight(chips->sizeHint().height());
    // Has to follow setWidget(), which turns automatic background filling on for the widget it
    // receives. With both fills off, the tile's own background shows behind the chips.
    chipsScroll->viewport()->setAutoFillBackground(false);
    chips->setAutoFillBackground(false);
    textos->addWidget(chipsScroll);
    row->addLayout(textos, 1);
    m_clonar = new QToolButton(this);
    m_clonar->setObjectName(QStringLiteral("ModeloTileClonar"));
    m_clonar->setToolTip(QStringLiteral("Clonar"));
    m_clonar->setAccessibleName(QStringLiteral("Clonar"));
    m_eliminar = new QToolButton(this);
    m_eliminar->setObjectName(QStringLiteral("ModeloTileEliminar"));
    m_eliminar->setToolTip(QStringLiteral("Eliminar"));
    m_eliminar->setAccessibleName(QStringLiteral("Eliminar"));
    for (QToolButton *b : {m_clonar, m_eliminar}) {
        b->setAutoRaise(true);
        b->setIconSize(QSize(20, 20));
        row->addWidget(b);
    }
    auto *divisor = new QFrame(this);
    divisor->setFixedSize(1, 24);
    row->addWidget(divisor);
    auto *chevron = new QLabel(this);
    row->addWidget(chevron);
    // Icons and pixmaps carry their colour, so they are made again on a theme change. The selector
    // by object name keeps the border and background on the tile itself; a bare rule would be
    // inherited by its labels and buttons.
    followKorvanTheme(this, [this, nombre, divisor, chevron] {
        const KorvanThemeData t = KorvanTheme::of(this);
        setStyleSheet(QStringLiteral("#ModeloFacturacionTile { background: %1; border: 1px solid %2; border-radius: 12px; }")
                          .arg(korvan_color::cssColor(t.scheme.surfaceContainerLow),
                               korvan_color::cssColor(withAlpha(t.scheme.outlineVariant, 0.5))));
        t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface).applyTo(nombre);
        m_clonar->setIcon(MaterialIcons::icon(QStringLiteral("content_copy_outlined"), t.scheme.onSurfaceVariant));
        m_eliminar->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), t.scheme.error));
        divisor->setStyleSheet(QStringLiteral("background: %1;").arg(korvan_color::cssColor(t.scheme.outlineVariant)));
        chevron->setPixmap(MaterialIcons::pixmap(QStringLiteral("chevron_right"), 20, t.scheme.onSurfaceVariant,
                                                 devicePixelRatioF()));
    });
    // The buttons accept their own mouse events, so a click on one of them does not also reach the
    // tile's mouseReleaseEvent and open the model.
    connect(m_clonar, &QToolButton::clicked, this, &ModeloFacturacionTile::clonar);
    connect(m_eliminar, &QToolButton::clicked, this, &ModeloFacturacionTile::eliminar);
}

// Finds the chip row by object name and returns its labels that carry text, in order to leave out
// those without any, such as a label that holds just a pixmap.
QList<QLabel *> ModeloFacturacionTile::chips() const
{
    QList<QLabel *> labels;
    if (QWidget *row = findChild<QWidget *>(QStringLiteral("ModeloTileChips")))
        for (QLabel *l : row->findChildren<QLabel *>())
            if (!l->text().isEmpty())
                labels.append(l);
    return labels;
}

// Opens on release rather than on press, and only if the pointer is still inside, so dragging off
// the tile before letting go cancels the click.
void ModeloFacturacionTile::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit abrir();
}

// ---- ModelosClienteAccordion

namespace {

// Header of an open card, drawn by the same function as the folded row, with the arrow up and no
// background. It handles no clicks itself: the accordion listens through an event filter. Name and
// RUC are copied when it is made; the count can change later.
class ClienteCabecera : public QWidget
{
public:
    ClienteCabecera(const Cliente &c, QWidget *parent) : QWidget(parent), m_nombre(c.displayName()), m_ruc(c.rucCliente)
    {
        setFixedHeight(kClienteCabeceraAlto);
        setCursor(Qt::PointingHandCursor);
    }
    void setConteo(int conteo)
    {
        m_conteo = conteo;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        pintarClienteCabecera(&p, rect(), this, m_nombre, m_ruc, m_conteo, true, false);
    }

private:
    QString m_nombre;
    QString m_ruc;
    int m_conteo = 0;
};

} // namespace

// Stacks the header, the column of tiles and the footer with the create button. The tile column
// starts empty and setModelos must be called to fill it. The card only emits signals; the screen
// decides what folding, creating or deleting does.
ModelosClienteAccordion::ModelosClienteAccordion(const Cliente &cliente, QWidget *parent)
    : QFrame(parent), m_cliente(cliente)
{
    setObjectName(QStringLiteral("ModelosClienteAccordion"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    m_header = new ClienteCabecera(cliente, this);
    m_header->installEventFilter(this);
    column->addWidget(m_header);
    m_conteo = nullptr;
    m_lista = new QWidget(this);
    auto *lista = new QVBoxLayout(m_lista);
    lista->setContentsMargins(16, 0, 16, 0);
    lista->setSpacing(8);
    column->addWidget(m_lista);
    auto *pie = new QHBoxLayout;
    pie->setContentsMargins(16, 8, 16, 0);
    pie->addStretch(1);
    m_crear = new QPushButton(QStringLiteral("Crear modelo"), this);
    m_crear->setObjectName(QStringLiteral("ModelosCrearModelo"));
    m_crear->setAutoDefault(false);
    setKorvanStyleVariant(m_crear, KorvanStyleVariant::textButton);
    pie->addWidget(m_crear);
    column->addLayout(pie);
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        setStyleSheet(QStringLiteral("#ModelosClienteAccordion { background: %1; border: 1px solid %2; border-radius: 16px; }")
                          .arg(korvan_color::cssColor(t.scheme.surfaceContainerLowest),
                               korvan_color::cssColor(withAlpha(t.scheme.outlineVariant, 0.6))));
        m_crear->setIcon(MaterialIcons::icon(QStringLiteral("add"), t.scheme.primary));
    });
    connect(m_crear, &QPushButton::clicked, this, &ModelosClienteAccordion::crear);
}

// Replaces all tiles instead of comparing old and new. Hiding the old ones takes them out of the
// layout at once, so going from three tiles to two is measured as two even though the deletion is
// still pending. The deletion is deferred so that a tile whose signal is being handled is not
// destroyed under its own call.
void ModelosClienteAccordion::setModelos(const QList<ModeloFacturacion> &modelos)
{
    for (ModeloFacturacionTile *t : std::as_const(m_tiles)) {
        t->hide();
        t->deleteLater();
    }
    m_tiles.clear();
    for (const ModeloFacturacion &m : modelos) {
        auto *tile = new ModeloFacturacionTile(m, m_lista);
        // Each callback holds its own copy of the model, so it stays valid after the list passed
        // in is gone.
        connect(tile, &ModeloFacturacionTile::abrir, this, [this, m] { emit abrirModelo(m); });
        connect(tile, &ModeloFacturacionTile::clonar, this, [this, m] { emit clonarModelo(m); });
        connect(tile, &ModeloFacturacionTile::eliminar, this, [this, m] { emit eliminarModelo(m); });
        m_lista->layout()->addWidget(tile);
        // Shown now, not on the next turn: the list measures the card right away.
        tile->show();
        m_tiles.append(tile);
    }
    // The cast holds because the constructor always puts a ClienteCabecera in m_header. The count
    // comes from the same list as the tiles, so the two cannot disagree.
    static_cast<ClienteCabecera *>(m_header)->setConteo(int(modelos.size()));
    updateGeometry();
}

// Called by the delegate to size the row. When something in the layout wraps, the height depends
// on the width and the layout computes it, margins included; otherwise the plain size hint is
// enough.
int ModelosClienteAccordion::heightForWidth(int width) const
{
    QLayout *l = layout();
    return l->hasHeightForWidth() ? l->totalHeightForWidth(width) : sizeHint().height();
}

// Folding makes the screen remove this card from the list while the event is still being
// delivered. That works because the view deletes a replaced index widget later, not immediately,
// so the call to the base class still has an object to run on.
bool ModelosClienteAccordion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease)
        emit plegar();
    return QFrame::eventFilter(watched, event);
}

// ---- ModelosFacturacionScreen

ModelosFacturacionScreen::Aperturas ModelosFacturacionScreen::aperturasPorDefecto()
{
    // The three dialogs are reached through replaceable functions, so the second constructor can
    // run the screen with other ones. Each returns a task that the screen awaits: the editor
    // yields an optional bool, the client picker an optional client, and the question a bool.
    Aperturas a;
    a.editor = [](QWidget *c, ModeloFacturacionDeps d, ModeloFacturacionEditorScreen::Inputs in) {
        return showModeloFacturacionEditorSheet(c, d, std::move(in));
    };
    a.clonar = [](QWidget *c, qint64 origen, ClientesController &clientes, QString nombre) {
        return showSeleccionarClienteParaClonarModelo(c, origen, clientes, std::move(nombre));
    };
    a.confirmarEliminar = [](QWidget *c, QString nombre) { return preguntarEliminarModelo(c, std::move(nombre)); };
    return a;
}

ModelosFacturacionScreen::ModelosFacturacionScreen(ModeloFacturacionDeps deps, QWidget *parent)
    : ModelosFacturacionScreen(deps, aperturasPorDefecto(), parent)
{
}

// Builds the pages, wires the signals and shows the controller's present state; it starts no load,
// which is left to loadEmbedded(). The clients controller is a QObject and so cannot be copied
// with the deps: it belongs to the caller and must outlive the screen.
ModelosFacturacionScreen::ModelosFacturacionScreen(ModeloFacturacionDeps deps, Aperturas aperturas, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
    , m_aperturas(std::move(aperturas))
    , m_columna(new QWidget(this))
    , m_search(new QLineEdit)
    , m_clear(new QToolButton)
    , m_body(new QStackedWidget)
    , m_lista(new QListView)
    , m_modelo(new ModelosClientesListModel(this))
{
    setObjectName(QStringLiteral("ModelosFacturacionScreen"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_columna, 1);
    auto *column = new QVBoxLayout(m_columna);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(m_columna);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    m_search->setObjectName(QStringLiteral("ModelosBuscarCliente"));
    m_clear->setObjectName(QStringLiteral("ModelosLimpiarBusqueda"));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setToolTip(QStringLiteral("Limpiar búsqueda"));
    searchDecoration(m_search, QStringLiteral("Buscar cliente..."), m_clear);
    m_clear->hide();
    headerLayout->addWidget(m_search);
    column->addWidget(header);

    // The status pages are created without a parent and become owned when they are added to the
    // stacked widget below. Any new page has to be added there too, or syncBody cannot select it.
    m_spinner = paginaEstado({new CircularProgressIndicator(36, 4.0)});
    m_errorModelos = textoEstado(QString(), nullptr, false);
    m_errorModelos->setObjectName(QStringLiteral("ModelosErrorTexto"));
    auto *reintentarModelos = new QPushButton(QStringLiteral("Reintentar"));
    reintentarModelos->setObjectName(QStringLiteral("ModelosReintentar"));
    reintentarModelos->setAutoDefault(false);
    setKorvanStyleVariant(reintentarModelos, KorvanStyleVariant::filledButton);
    m_errorModelosPage = paginaEstado({iconoEstado(QStringLiteral("error_outline"), 48, true, nullptr), m_errorModelos,
                                       reintentarModelos});
    m_errorClientes = textoEstado(QString(), nullptr, false);
    auto *reintentarClientes = new QPushButton(QStringLiteral("Reintentar"));
    reintentarClientes->setObjectName(QStringLiteral("ModelosReintentarClientes"));
    reintentarClientes->setAutoDefault(false);
    setKorvanStyleVariant(reintentarClientes, KorvanStyleVariant::filledButton);
    m_errorClientesPage =
        paginaEstado({iconoEstado(QStringLiteral("error_outline"), 64, true, nullptr),
                      textoEstado(QStringLiteral("Error al cargar clientes"), nullptr, true), m_errorClientes,
                      reintentarClientes});
    m_vacioTitulo = textoEstado(QString(), nullptr, true);
    m_vacioTitulo->setObjectName(QStringLiteral("ModelosVacioTitulo"));
    m_vacioPage = paginaEstado({iconoEstado(QStringLiteral("people_outline"), 64, false, nullptr), m_vacioTitulo});

    m_lista->setObjectName(QStringLiteral("ModelosClientesLista"));
    m_lista->setModel(m_modelo);
    m_lista->setItemDelegate(new ModelosClienteCardDelegate(m_lista));
    m_lista->setFrameShape(QFrame::NoFrame);
    // The delegate reads this spacing back to work out the row width, so changing it here is
    // enough.
    m_lista->setSpacing(4);
    // Lays the rows out again on a resize. Row widths and the heights of open cards both derive
    // from the viewport width.
    m_lista->setResizeMode(QListView::Adjust);
    m_lista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lista->setSelectionMode(QAbstractItemView::NoSelection);
    m_lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lista->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The model keeps these addresses, so both containers have to stay members that are changed in
    // place.
    m_modelo->setGrupos(&m_grupos);
    m_modelo->setExpandidos(&m_expandidos);

    for (QWidget *page : {m_spinner, m_errorModelosPage, m_errorClientesPage, m_vacioPage,
                          static_cast<QWidget *>(m_lista)})
        m_body->addWidget(page);
    column->addWidget(m_body, 1);

    // textEdited is emitted for the user's typing but not for changes made by code, so clearing
    // the field does not come through here. The clear button's handler therefore hides itself and
    // resets the search on its own.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_clear->setVisible(!t.isEmpty());
        m_deps.clientes.setSearch(t);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_clear->hide();
        m_deps.clientes.setSearch(QString());
    });
    connect(reintentarModelos, &QPushButton::clicked, this,
            [this] { startDetached(cargarModelos(), kEtiquetaModelos); });
    connect(reintentarClientes, &QPushButton::clicked, this,
            [this] { startDetached(m_deps.clientes.refresh(true), kEtiquetaModelos); });
    // A click on a row can only open it. Folding comes from the open card's header, which covers
    // the row by then.
    connect(m_lista, &QListView::clicked, this, [this](const QModelIndex &index) {
        setExpandido(m_modelo->recordIdAt(index.row()), true);
    });
    connect(&m_deps.clientes, &ClientesController::changed, this, [this] { syncClientes(); });
    followKorvanTheme(m_clear, [this] {
        m_clear->setIcon(MaterialIcons::icon(QStringLiteral("close"), KorvanTheme::of(this).scheme.onSurfaceVariant));
        m_clear->setIconSize(QSize(20, 20));
    });
    // Shows whatever the controller already holds, so the screen is consistent before its first
    // change signal.
    syncClientes();
    attachEmbeddedTab(this);
}

void ModelosFacturacionScreen::loadEmbedded()
{
    startDetached(iniciarCarga(), kEtiquetaModelos);
}

// Null when the client is folded or when the current search leaves it out of the model.
ModelosClienteAccordion *ModelosFacturacionScreen::accordion(qint64 idCliente) const
{
    const QModelIndex index = m_modelo->indexById(idCliente);
    return index.isValid() ? qobject_cast<ModelosClienteAccordion *>(m_lista->indexWidget(index)) : nullptr;
}

// The side margins share out what exceeds 700 px: a width of 1000 gives 150 on each side. At 650
// the formula yields -25, which is raised to 0, and below 600 the column simply fills the width.
void ModelosFacturacionScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Centred at most 700 wide from 600 on.
    const int lado = width() >= 600 ? std::max(0, (width() - 700) / 2) : 0;
    layout()->setContentsMargins(lado, 0, lado, 0);
}

// The records go first: the accordions are looked up by their index in the model, and the page
// choice reads its row count.
void ModelosFacturacionScreen::syncClientes()
{
    m_modelo->setRecords(m_deps.clientes.activeFiltered());
    syncAccordions();
    syncBody();
}

// Open state is kept by client id, not by row, so it survives sorting, searching and reloading. A
// client that is filtered out has no index; then just the set changes.
void ModelosFacturacionScreen::setExpandido(qint64 idCliente, bool expandido)
{
    if (expandido)
        m_expandidos.insert(idCliente);
    else
        m_expandidos.remove(idCliente);
    const QModelIndex index = m_modelo->indexById(idCliente);
    // Setting a null widget makes the view drop and delete the card, and the row goes back to
    // being painted.
    if (index.isValid() && !expandido)
        m_lista->setIndexWidget(index, nullptr);
    syncAccordions();
}

// Brings the cards in line with the open ids and the groups: creates the missing ones, refills
// them all and then has the list measured again. It is safe to call repeatedly, as an existing
// card is reused and its signals are connected once, on creation.
void ModelosFacturacionScreen::syncAccordions()
{
    // Only open cards are widgets; the rest are painted rows.
    for (const qint64 id : std::as_const(m_expandidos)) {
        const QModelIndex index = m_modelo->indexById(id);
        // An id hidden by the search stays in the set, so its card opens again once the client is
        // back in the list.
        if (!index.isValid())
            continue;
        auto *acc = qobject_cast<ModelosClienteAccordion *>(m_lista->indexWidget(index));
        if (!acc) {
            // Copied because the callbacks below outlive this pass, and the record's row may move
            // or vanish with the next search.
            const Cliente cliente = m_modelo->recordAt(index.row());
            acc = new ModelosClienteAccordion(cliente);
            connect(acc, &ModelosClienteAccordion::plegar, this, [this, id] { setExpandido(id, false); });
            connect(acc, &ModelosClienteAccordion::crear, this, [this, cliente] {
                startDetached(abrirEditor(cliente, std::nullopt, std::nullopt), kEtiquetaModelos);
            });
            connect(acc, &ModelosClienteAccordion::abrirModelo, this, [this, cliente](const ModeloFacturacion &m) {
                startDetached(abrirEditor(cliente, m, std::nullopt), kEtiquetaModelos);
            });
            connect(acc, &ModelosClienteAccordion::clonarModelo, this,
                    [this](const ModeloFacturacion &m) { startDetached(clonar(m), kEtiquetaModelos); });
            connect(acc, &ModelosClienteAccordion::eliminarModelo, this,
                    [this](const ModeloFacturacion &m) { startDetached(eliminar(m), kEtiquetaModelos); });
            m_lista->setIndexWidget(index, acc);
        }
        // Also runs for cards that already existed, which is how a reload reaches them. A client
        // with no group gets an empty list, leaving the header and the create button.
        acc->setModelos(m_grupos.value(id));
    }
    // Both calls come after the cards are filled. The layout asks the delegate for each height,
    // and the delegate measures the card as it is at that moment; done earlier, rows would keep
    // the height of the old tiles.
    m_modelo->rowsLookChanged();
    m_lista->doItemsLayout();
}

// The first matching case wins. A model load shows the spinner only while no models are held, so a
// reload after saving leaves the list in view. A model error hides even a good client list, and
// client errors come next. The empty page is reached only when nothing is loading for the first
// time and nothing failed.
void ModelosFacturacionScreen::syncBody()
{
    const ClientesController &c = m_deps.clientes;
    QWidget *page = m_lista;
    if (m_cargando && m_modelos.isEmpty()) {
        page = m_spinner;
    } else if (m_error) {
        m_errorModelos->setText(*m_error);
        page = m_errorModelosPage;
    } else if (c.loading() && c.items().isEmpty()) {
        page = m_spinner;
    } else if (c.error()) {
        m_errorClientes->setText(*c.error());
        page = m_errorClientesPage;
    } else if (m_modelo->rowCount() == 0) {
        // An empty result with a search text means that nothing matched; without one there are no
        // clients to show.
        m_vacioTitulo->setText(c.search().isEmpty() ? QStringLiteral("No hay clientes") : QStringLiteral("Sin resultados"));
        page = m_vacioPage;
    }
    m_body->setCurrentWidget(page);
}

// Loads the clients first and the models after them. The guard is checked between the two because
// the screen may have been closed during the first wait. A client error does not stop the second
// load; syncBody reads it from the controller.
QCoro::Task<void> ModelosFacturacionScreen::iniciarCarga()
{
    const AliveGuard alive(this);
    QCoro::Task<void> clientes = m_deps.clientes.refresh(true);
    co_await std::move(clientes);
    if (!alive)
        co_return;
    QCoro::Task<void> modelos = cargarModelos();
    co_await std::move(modelos);
}

QCoro::Task<void> ModelosFacturacionScreen::cargarModelos()
{
    const AliveGuard alive(this);
    // Numbers each load so that a late answer cannot overwrite a newer one. If load 1 is still
    // waiting when a deletion starts load 2, the counter is 2; when load 1 returns, 1 differs from
    // 2 and its result is dropped.
    const int generacion = ++m_cargaGen;
    // Cleared before the load starts, so pressing retry replaces the error page with the spinner
    // or the list straight away.
    m_error.reset();
    OperationOptions opciones;
    // Only the newest load lowers the mark; the redraw below shows its end.
    opciones.busy = [this, generacion](bool on) {
        // Any load may raise the mark, but an older one may not lower it: with loads 1 and 2 under
        // way, the end of load 1 leaves m_cargando true until load 2 finishes.
        if (on || generacion == m_cargaGen)
            m_cargando = on;
        if (on)
            syncBody();
    };
    // Kept in a named local so that the function stays in the coroutine's frame for the whole
    // wait.
    const std::function<QCoro::Task<QList<ModeloFacturacion>>()> leer = [this] {
        return m_deps.facturacion.obtenerModelosFacturacion();
    };
    OperationOutcome<QList<ModeloFacturacion>> leido =
        co_await runOperation<QList<ModeloFacturacion>>(alive, opciones, leer);
    // The stop check has to stay first: it avoids reading the member m_cargaGen when the operation
    // was stopped.
    if (leido.stopped() || generacion != m_cargaGen)
        co_return;
    if (leido.done()) {
        m_modelos = std::move(*leido.value);
        // Grouped once per load: a keystroke in the search only reads the groups.
        m_grupos = agruparModelosPorCliente(m_modelos);
        // The address is unchanged; the call is made for its side effect of marking the rows'
        // counts as changed.
        m_modelo->setGrupos(&m_grupos);
    } else {
        // The previous models and groups are kept on failure, but the error page takes precedence
        // over them until a new load begins.
        m_error = leido.error;
    }
    syncAccordions();
    syncBody();
}

// Serves three cases: neither optional set creates a model, modelo set edits it, and draftInicial
// set starts from a clone. The arguments are taken by value because they must last through the
// waits, after the card that supplied them may have been deleted.
QCoro::Task<void> ModelosFacturacionScreen::abrirEditor(Cliente cliente, std::optional<ModeloFacturacion> modelo,
                                                       std::optional<ModeloFacturacionDraft> draftInicial)
{
    const AliveGuard alive(this);
    ModeloFacturacionEditorScreen::Inputs in;
    in.cliente = cliente;
    in.modelo = modelo;
    in.draftInicial = draftInicial;
    // A copy of the models as they were when the editor opened; a load that finishes meanwhile
    // does not alter what the editor received.
    in.modelosConocidos = m_modelos;
    const bool conDraft = draftInicial.has_value();
    const bool conModelo = modelo.has_value();
    QCoro::Task<std::optional<bool>> abriendo = m_aperturas.editor(this, m_deps, std::move(in));
    const std::optional<bool> resultado = co_await std::move(abriendo);
    // The guard is tested before anything else. No result and a false result are treated alike: no
    // message and no reload.
    if (!alive || !resultado || !*resultado)
        co_return;
    MirethFeedback::success(textoModeloGuardado(conDraft, conModelo));
    QCoro::Task<void> recargando = cargarModelos();
    co_await std::move(recargando);
}

// Asks for the target client and then opens the editor on a draft made from the source model.
// Nothing is stored at this point: cancelling either step leaves everything as it was. The source
// goes in as a draft and not as modelo, so the original is not the one being edited.
QCoro::Task<void> ModelosFacturacionScreen::clonar(ModeloFacturacion modelo)
{
    const AliveGuard alive(this);
    QCoro::Task<std::optional<Cliente>> eligiendo =
        m_aperturas.clonar(this, modelo.idCliente, m_deps.clientes, modelo.nombreModelo);
    const std::optional<Cliente> destino = co_await std::move(eligiendo);
    if (!alive || !destino)
        co_return;
    QCoro::Task<void> abriendo = abrirEditor(*destino, std::nullopt, ModeloFacturacionDraft::clonarDesde(modelo));
    co_await std::move(abriendo);
}

// Deletes after confirmation and then loads the models again instead of removing the tile by hand,
// so tiles, counts and groups all come from the same fresh list. If the deletion fails, the
// message is shown and the list is left alone.
QCoro::Task<void> ModelosFacturacionScreen::eliminar(ModeloFacturacion modelo)
{
    const AliveGuard alive(this);
    QCoro::Task<bool> preguntando = m_aperturas.confirmarEliminar(this, modelo.nombreModelo);
    const bool si = co_await std::move(preguntando);
    if (!alive || !si)
        co_return;
    OperationOptions opciones;
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    // The id is copied into the function, which therefore needs no access to the model when it
    // runs.
    const std::function<QCoro::Task<void>()> eliminando = [this, id = modelo.idModelo] {
        return m_deps.facturacion.eliminarModeloFacturacion(id);
    };
    const OperationOutcome<void> hecho = co_await runOperation<void>(alive, opciones, eliminando);
    if (!hecho.done())
        co_return;
    MirethFeedback::success(QStringLiteral("Modelo eliminado"));
    // Started detached rather than awaited: the deletion is already complete, and the load keeps
    // its own guard and generation check.
    startDetached(cargarModelos(), kEtiquetaModelos);
}

QWidget *ModelosScreen::build(ModeloFacturacionDeps deps, QWidget *parent)
{
    return new ModelosFacturacionScreen(deps, parent);
}
