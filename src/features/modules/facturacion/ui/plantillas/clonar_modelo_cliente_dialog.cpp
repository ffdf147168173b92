/*
 * Lets the user pick the client that will receive a copy of a template, in a modal panel that a
 * coroutine awaits. Typing in the search box rebuilds a standard item model from the clients the
 * controller holds, and a delegate paints each row from that model's roles. The chosen id is kept
 * apart from the rows, so it outlasts a rebuild, and it becomes a client again only through
 * elegido(). On Continue the client is copied into storage shared with the coroutine before the
 * route closes, because the route deletes itself on close.
 */
#include "features/modules/facturacion/ui/plantillas/clonar_modelo_cliente_dialog.h"

#include "core/ui/dialog_wait.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/facturacion/plantillas/domain/modelo_editor_reglas.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// This is also the role QStandardItem::setData uses when none is given, so a call without a role
// would overwrite the client id.
constexpr int kClonarIdRole = Qt::UserRole + 1;
constexpr int kClonarSubtituloRole = Qt::UserRole + 2;
constexpr int kClonarMarcadoRole = Qt::UserRole + 3;

// A compact radio row: the mark, the name and "RUC: …" under it, one line each.
class ClonarClienteDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Two text lines plus 16 px of padding: a font 17 px high gives a row of 50. The height
        // depends on the font alone, which the view's uniform item sizes rely on.
        return {option.rect.width(), option.fontMetrics.height() * 2 + 16};
    }

    // Paints the row without the base class, so the style's own selection and focus marks don't
    // appear. The painter is shared with the other rows, hence the save and restore around the
    // changes.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const KorvanThemeData t = KorvanTheme::of(option.widget);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, korvan_color::withAlpha(t.scheme.onSurface, 0.05));
        const bool marcado = index.data(kClonarMarcadoRole).toBool();
        const QRectF radio(option.rect.left() + 8, option.rect.center().y() - 9, 18, 18);
        p->setPen(QPen(marcado ? t.scheme.primary : t.scheme.onSurfaceVariant, 2));
        p->setBrush(Qt::NoBrush);
        // Drawn 1 px inside the 18 px square so that the 2 px pen stays within it.
        p->drawEllipse(radio.adjusted(1, 1, -1, -1));
        if (marcado) {
            p->setPen(Qt::NoPen);
            p->setBrush(t.scheme.primary);
            // Five pixels off each side of 18 leave a dot of 8 px.
            p->drawEllipse(radio.adjusted(5, 5, -5, -5));
        }
        const int left = int(radio.right()) + 12;
        // With a row from 0 to 299 the text starts at 8 + 18 + 12 = 38 and gets 299 - 38 - 8 = 253
        // px. Both lines are elided to this width.
        const int ancho = option.rect.right() - left - 8;
        const QFontMetrics fm(option.font);
        QRect titulo(left, option.rect.top() + 8, ancho, fm.height());
        p->setPen(t.scheme.onSurface);
        p->setFont(option.font);
        p->drawText(titulo, Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, ancho));
        QFont pequena = option.font;
        pequena.setPointSizeF(option.font.pointSizeF() * 0.88);
        const QFontMetrics pm(pequena);
        p->setFont(pequena);
        p->setPen(t.scheme.onSurfaceVariant);
        // QRect::bottom() is the last pixel inside the rectangle: a title at 8 with height 17 ends
        // at 24, so this line starts at 26.
        p->drawText(QRect(left, titulo.bottom() + 2, ancho, pm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    pm.elidedText(index.data(kClonarSubtituloRole).toString(), Qt::ElideRight, ancho));
        p->restore();
    }
};

} // namespace

ClonarModeloClienteDialog::ClonarModeloClienteDialog(ClientesController &clientes, qint64 idOrigen,
                                                     const QString &nombreModelo, QWidget *parent)
    : QWidget(parent)
    , m_clientes(clientes)
    , m_idOrigen(idOrigen)
    , m_seleccionado(idOrigen)
    , m_busqueda(new QLineEdit(this))
    , m_area(new QStackedWidget(this))
    , m_lista(new QListView)
    , m_modelo(new QStandardItemModel(this))
    , m_vacio(new QLabel(QStringLiteral("Sin clientes que coincidan")))
{
    setObjectName(QStringLiteral("ClonarModeloClienteDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titulo = new QLabel(QStringLiteral("Clonar modelo"), this);
    auto *nombre = new QLabel(QStringLiteral("«") + nombreModelo + QStringLiteral("»"), this);
    nombre->setObjectName(QStringLiteral("ClonarModeloNombre"));
    // Plain text, so a name that contains markup is shown as it was typed.
    nombre->setTextFormat(Qt::PlainText);
    nombre->setWordWrap(true);
    auto *texto = new QLabel(QStringLiteral("Selecciona el cliente al que quieres copiar este modelo:"), this);
    texto->setWordWrap(true);
    column->addWidget(titulo);
    column->addSpacing(14);
    column->addWidget(nombre);
    column->addSpacing(8);
    column->addWidget(texto);
    column->addSpacing(12);
    m_busqueda->setObjectName(QStringLiteral("ClonarModeloBusqueda"));
    searchDecoration(m_busqueda, QStringLiteral("Buscar por nombre o RUC…"));
    column->addWidget(m_busqueda);
    column->addSpacing(8);
    m_lista->setObjectName(QStringLiteral("ClonarModeloLista"));
    m_lista->setModel(m_modelo);
    // A view doesn't own its delegate; the list as parent deletes it.
    m_lista->setItemDelegate(new ClonarClienteDelegate(m_lista));
    m_lista->setFrameShape(QFrame::NoFrame);
    m_lista->setUniformItemSizes(true);
    // Without tracking, mouse moves arrive only while a button is held, and the hover tint in the
    // delegate couldn't follow the pointer.
    m_lista->setMouseTracking(true);
    m_lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_vacio->setAlignment(Qt::AlignCenter);
    m_area->addWidget(m_lista);
    m_area->addWidget(m_vacio);
    // A fixed height keeps the dialog from changing size as the search shortens the list or swaps
    // it for the empty text.
    m_area->setFixedHeight(320);
    column->addWidget(m_area);
    column->addSpacing(12);
    auto *acciones = new QHBoxLayout;
    acciones->setSpacing(8);
    acciones->addStretch(1);
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancelar->setObjectName(QStringLiteral("ClonarModeloCancelar"));
    setKorvanStyleVariant(m_cancelar, KorvanStyleVariant::textButton);
    m_continuar = new QPushButton(QStringLiteral("Continuar"), this);
    m_continuar->setObjectName(QStringLiteral("ClonarModeloContinuar"));
    setKorvanStyleVariant(m_continuar, KorvanStyleVariant::filledButton);
    for (QPushButton *b : {m_cancelar, m_continuar}) {
        // Keeps Enter in the search box from pressing one of these buttons as the dialog's
        // automatic default.
        b->setAutoDefault(false);
        acciones->addWidget(b);
    }
    column->addLayout(acciones);
    followKorvanTheme(this, [this, titulo, nombre, texto] {
        const KorvanThemeData t = KorvanTheme::of(this);
        KorvanTheme::moduleSheetTitleStyle(this).withSize(t.text.titleMedium.size).withWeight(700)
            .withColor(t.scheme.onSurface).applyTo(titulo);
        t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface).applyTo(nombre);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(texto);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(m_vacio);
        m_lista->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    });

    connect(m_busqueda, &QLineEdit::textChanged, this, [this] { filtrar(); });
    connect(m_lista, &QListView::clicked, this,
            [this](const QModelIndex &index) { seleccionar(index.data(kClonarIdRole).toLongLong()); });
    connect(m_cancelar, &QPushButton::clicked, this, &ClonarModeloClienteDialog::cancelado);
    // When the chosen client isn't listed, the click does nothing and the dialog stays open.
    connect(m_continuar, &QPushButton::clicked, this, [this] {
        if (elegido())
            emit elegidoCliente();
    });
    // Fills the list for the first time; before this the model has no rows.
    filtrar();
}

// Rebuilds the rows from scratch and leaves m_seleccionado alone. If client 7 is chosen and the
// search hides it, no row is marked; when the search is cleared, 7 comes back marked.
void ClonarModeloClienteDialog::filtrar()
{
    // The clients the controller holds now; the dialog loads nothing.
    m_listados = clientesActivosParaClonar(m_clientes.items(), m_busqueda->text());
    m_modelo->clear();
    for (const Cliente &c : std::as_const(m_listados)) {
        auto *item = new QStandardItem(c.displayName());
        item->setData(c.idCliente, kClonarIdRole);
        item->setData(QStringLiteral("RUC: ") + c.rucCliente +
                          (c.idCliente == m_idOrigen ? QStringLiteral(" · origen") : QString()),
                      kClonarSubtituloRole);
        item->setData(c.idCliente == m_seleccionado, kClonarMarcadoRole);
        m_modelo->appendRow(item);
    }
    // The cast gives both branches of the conditional one common type, QWidget pointer.
    m_area->setCurrentWidget(m_listados.isEmpty() ? static_cast<QWidget *>(m_vacio) : m_lista);
}

// Takes the id as it comes, without checking that it is listed. Rewriting the mark on each row
// also clears the old one, and the model's change signals make the view repaint without a new
// filtrar().
void ClonarModeloClienteDialog::seleccionar(qint64 idCliente)
{
    m_seleccionado = idCliente;
    for (int i = 0; i < m_modelo->rowCount(); ++i) {
        QStandardItem *item = m_modelo->item(i);
        item->setData(item->data(kClonarIdRole).toLongLong() == idCliente, kClonarMarcadoRole);
    }
}

// Searches the listed clients, not the controller's, so a choice hidden by the search counts as
// none.
std::optional<Cliente> ClonarModeloClienteDialog::elegido() const
{
    for (const Cliente &c : m_listados)
        if (c.idCliente == m_seleccionado)
            return c;
    return std::nullopt;
}

// A coroutine: the name is taken by value so that it lives in the coroutine's frame. The
// controller is a reference and must stay alive until the dialog closes.
QCoro::Task<std::optional<Cliente>> showSeleccionarClienteParaClonarModelo(QWidget *context, qint64 idOrigen,
                                                                          ClientesController &clientes,
                                                                          QString nombreModelo)
{
    auto *content = new ClonarModeloClienteDialog(clientes, idOrigen, nombreModelo);
    KorvanSurface *panel = KorvanPanels::serviciosGlassPanelShell(nullptr, content, QMargins(24, 22, 24, 16));
    auto *route = new ModalPanelRoute(context, panel, [panel](const QSize &window) {
        // 420 px of content plus the panel's 24 px margins left and right, with 16 px free at each
        // side of the window. A 400 px window gives 368, and a tiny one gives 0 instead of a
        // negative width.
        const int width = std::max(0, std::min(420 + 48, window.width() - 32));
        // The wrapped labels make the height depend on the width, so the width is settled first.
        const int wanted = panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
        const int height = std::min(wanted, std::max(0, window.height() - 32));
        return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
    });
    route->setObjectName(QStringLiteral("ClonarModeloDialog"));
    route->setAttribute(Qt::WA_DeleteOnClose);
    // Owned by both the coroutine and the slot below, so the answer can still be read after the
    // route and its content are deleted.
    auto elegido = std::make_shared<std::optional<Cliente>>();
    QObject::connect(content, &ClonarModeloClienteDialog::cancelado, route, [route] { route->reject(); });
    // The signal is sent right after elegido() was found to hold a client, so the copy taken here
    // has a value. It must be taken before accept() starts the closing.
    QObject::connect(content, &ClonarModeloClienteDialog::elegidoCliente, route, [route, content, elegido] {
        *elegido = content->elegido();
        route->accept();
    });
    // Waits for the event loop, so the focus is set after the dialog has begun to open. The field
    // is the timer's context: if it is destroyed first, the call is dropped.
    QTimer::singleShot(0, content->busqueda(), [b = content->busqueda()] { b->setFocus(Qt::OtherFocusReason); });
    const int code = co_await askDialog(route, QDialog::Rejected);
    // Any result but Accepted counts as no choice, whichever way the dialog was closed.
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    std::optional<Cliente> r = *elegido;
    co_return r;
}
