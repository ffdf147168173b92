/*
 * Shows the registered webhooks as a searchable, filterable table or card list and lets the user
 * create, edit, test, delete and inspect the deliveries of each. cargar() reads the list from the
 * repository into m_webhooks, and reconstruir() derives the rest from that list, the search text
 * and the two KPI filters. User actions run as detached coroutines that check the screen is still
 * alive after each wait; those that change data end by calling cargar() again. The KPI strip and
 * the cards remember what they were built from, so frequent redraws are cheap and a theme change
 * must clear both memories.
 */
#include "features/modules/facturacion/ui/operaciones/webhooks_screen.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/general/ui/module_data_list_search_bar.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"
#include "features/modules/facturacion/operaciones/domain/webhooks_kpi.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_kpi_ui.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_tabla_kit.h"
#include "features/modules/facturacion/ui/operaciones/webhook_form_sheet.h"
#include "features/modules/facturacion/ui/operaciones/webhooks_kpi_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_data_table.h"
#include "widgets/module_screen_parts.h"
#include "widgets/transparent_scroll_area.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tag handed to startDetached with each coroutine this screen launches.
const QString kEtiquetaWebhooks = QStringLiteral("[Webhooks]");
// Written as 0xAARRGGBB and read with QColor::fromRgba, so the leading FF is the alpha and keeps
// the green opaque. Shared by the active state and the "ok" send category, which therefore look
// the same in table and cards.
constexpr QRgb kWebhookVerde = 0xFF388E3C;

// Maps the category from webhookSyncCategoria to a colour. "ok" and "fallo" are matched literally;
// any other value falls to the neutral colour, so a new category shows in grey tones until it gets
// a branch here.
QColor webhookSyncColor(const QWidget *context, const QString &categoria)
{
    if (categoria == QLatin1String("ok"))
        return QColor::fromRgba(kWebhookVerde);
    if (categoria == QLatin1String("fallo"))
        return KorvanTheme::of(context).scheme.error;
    return KorvanTheme::of(context).scheme.onSurfaceVariant;
}

// A missing, empty or blank date gives a dash, so the card's date line is never left blank by
// absent data.
QString webhookFechaTexto(const std::optional<QString> &texto)
{
    if (!texto || texto->trimmed().isEmpty())
        return QStringLiteral("—");
    return formatAppDateFromIsoString(*texto);
}

// Gives cargar() and webhooksOpcionesAviso the same wording for a failure. It is a plain function
// so that it can be stored directly as the words callback.
QString webhooksSinPrefijo(const std::exception_ptr &e)
{
    return OperacionesController::fmtError(e);
}

// Options for the row actions: failures are worded and shown through these callbacks, so the
// callers just return when the outcome is not done. busy may be empty, as verEntregas passes it.
// cargar() builds its own options instead, because it chooses between an error page and a notice.
OperationOptions webhooksOpcionesAviso(std::function<void(bool)> busy)
{
    OperationOptions o;
    o.busy = std::move(busy);
    o.words = webhooksSinPrefijo;
    o.showFailure = [](const QString &t) { MirethFeedback::error(t); };
    return o;
}

// The deliveries dialog: the history's rows in the order received, and
// "primeros 30" when the service's only page came back full.
void mostrarEntregasWebhook(QWidget *context, FacturacionWebhook webhook, FacturacionWebhookEntregas entregas)
{
    // Created without a parent because the dialog that will show it does not exist yet; it is
    // handed over as the body in the coroutine below.
    auto *cuerpo = new QWidget;
    cuerpo->setObjectName(QStringLiteral("WebhookEntregas"));
    cuerpo->setMinimumWidth(380);
    auto *col = new QVBoxLayout(cuerpo);
    col->setContentsMargins(0, 0, 0, 0);
    const KorvanThemeData t = KorvanTheme::of(context);
    if (entregas.entregas.isEmpty()) {
        auto *vacio = new QLabel(QStringLiteral("Sin entregas registradas."), cuerpo);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(vacio);
        col->addWidget(vacio);
    } else {
        // A full page cannot tell whether more deliveries exist, so the notice says the history
        // "may" have more. It sits outside the scroll area and stays visible while the rows move.
        if (entregas.enLimite()) {
            auto *corte = new QLabel(QStringLiteral("Se muestran las primeras %1 entregas; el historial puede tener más.")
                                         .arg(FacturacionWebhookEntregas::kPorPagina),
                                     cuerpo);
            corte->setObjectName(QStringLiteral("WebhookEntregasCortadas"));
            corte->setWordWrap(true);
            KorvanTheme::cardMetaStyle(context).applyTo(corte);
            col->addWidget(corte);
        }
        auto *scroll = new QScrollArea(cuerpo);
        // The fixed height keeps a long history from stretching the dialog; the rows scroll inside
        // it instead.
        scroll->setFixedHeight(320);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *lista = new QWidget;
        auto *lcol = new QVBoxLayout(lista);
        lcol->setContentsMargins(0, 0, 0, 0);
        lcol->setSpacing(8);
        for (const FacturacionWebhookDelivery &d : entregas.entregas) {
            auto *fila = new QWidget(lista);
            fila->setObjectName(QStringLiteral("WebhookEntregaFila"));
            auto *frow = new QHBoxLayout(fila);
            frow->setContentsMargins(0, 0, 0, 0);
            auto *textos = new QVBoxLayout;
            textos->setSpacing(1);
            auto *evento = new QLabel(d.event, fila);
            t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface).applyTo(evento);
            textos->addWidget(evento);
            // The error text is appended when there is one: status "failed" with error "timeout"
            // reads "failed · timeout", and without an error just "failed".
            QString sub = d.status;
            if (d.errorMessage)
                sub += QStringLiteral(" · ") + *d.errorMessage;
            auto *subtitulo = new QLabel(sub, fila);
            subtitulo->setWordWrap(true);
            KorvanTheme::cardSubtitleStyle(context).applyTo(subtitulo);
            textos->addWidget(subtitulo);
            frow->addLayout(textos, 1);
            // Keeps the first ten characters, so "2024-05-03T10:15:00" becomes "2024-05-03". A
            // missing or shorter value gives an empty label rather than a cut fragment.
            const QString fecha = d.createdAt && d.createdAt->size() >= 10 ? d.createdAt->left(10) : QString();
            auto *cuando = new QLabel(fecha, fila);
            cuando->setObjectName(QStringLiteral("WebhookEntregaFecha"));
            KorvanTheme::cardMetaStyle(context).applyTo(cuando);
            frow->addWidget(cuando, 0, Qt::AlignTop);
            lcol->addWidget(fila);
        }
        // Takes up the spare height, so a few rows stay at the top instead of spreading over the
        // fixed area.
        lcol->addStretch(1);
        scroll->setWidget(lista);
        col->addWidget(scroll);
    }
    startDetached(
        [context, webhook, cuerpo]() -> QCoro::Task<void> {
            // The inner coroutine takes its data as parameters and captures nothing. Parameters
            // are copied into the coroutine frame and survive the wait for the dialog, while
            // captures live in the lambda object, which may be gone by then.
            return [](QWidget *c, QString nombre, QWidget *b) -> QCoro::Task<void> {
                const QList<GlassPanelDialogButton> botones{{QStringLiteral("Cerrar"), QStringLiteral("WebhookEntregasCerrar"), true}};
                co_await glassPanelDialog(c, QStringLiteral("WebhookEntregasDialog"), QStringLiteral("Entregas · ") + nombre,
                                          b, botones);
            }(context, webhook.name, cuerpo);
        },
        kEtiquetaWebhooks);
}

// Takes the webhook by value, since a coroutine's reference parameter could dangle while the
// question is open. The answer is returned as is; the deletion itself belongs to eliminar().
QCoro::Task<bool> confirmarEliminarWebhook(QWidget *context, FacturacionWebhook webhook)
{
    GlassPanelPregunta p;
    p.objectName = QStringLiteral("WebhookEliminarPregunta");
    p.icon = QStringLiteral("delete_outline");
    p.tintError = true;
    p.title = QStringLiteral("Eliminar webhook");
    p.text = QStringLiteral("¿Eliminar «") + webhook.name + QStringLiteral("»?");
    p.confirmLabel = QStringLiteral("Eliminar");
    const bool si = co_await glassPanelPreguntar(context, p);
    co_return si;
}

// One webhook's card: avatar, name and URL, date and meta line, the chips
// and the row menu.
class WebhookListCard : public QFrame
{
public:
    // Reads the webhook and theme once and keeps neither, so a changed record or theme needs a new
    // card; reconstruirTarjetas builds them afresh. onTap is stored for the mouse handler, while
    // onMenu moves into the button's connection.
    WebhookListCard(const FacturacionWebhook &w, std::function<void()> onTap,
                    std::function<void(QWidget *)> onMenu, QWidget *parent)
        : QFrame(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("WebhookListCard"));
        setCursor(Qt::PointingHandCursor);
        const KorvanThemeData t = KorvanTheme::of(parent);
        QColor fondo = t.scheme.primary;
        fondo.setAlphaF(t.dark ? 0.10f : 0.04f);
        QColor borde = t.scheme.primary;
        borde.setAlphaF(0.16f);
        // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule
        // would also draw the border and background around each label inside the card.
        setStyleSheet(QStringLiteral("QFrame#WebhookListCard { background: %1; border: 1px solid %2; border-radius: 18px; }")
                          .arg(korvan_color::cssColor(fondo), korvan_color::cssColor(borde)));
        auto *fila = new QHBoxLayout(this);
        fila->setContentsMargins(14, 12, 8, 12);
        fila->setSpacing(12);
        auto *avatar = new QLabel(this);
        // A radius of 20 on a 40 by 40 square draws a full circle; the two numbers have to change
        // together.
        avatar->setFixedSize(40, 40);
        avatar->setAlignment(Qt::AlignCenter);
        QColor aro = t.scheme.primary;
        aro.setAlphaF(0.12f);
        avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(korvan_color::cssColor(aro)));
        avatar->setPixmap(MaterialIcons::pixmap(QStringLiteral("webhook"), 20, t.scheme.primary, devicePixelRatioF()));
        fila->addWidget(avatar, 0, Qt::AlignTop);
        auto *col = new QVBoxLayout;
        col->setSpacing(3);
        auto *nombre = new QLabel(w.name, this);
        KorvanTheme::cardTitleStyle(parent).applyTo(nombre);
        col->addWidget(nombre);
        auto *url = new QLabel(w.url, this);
        url->setObjectName(QStringLiteral("WebhookCardUrl"));
        KorvanTheme::cardSubtitleStyle(parent).applyTo(url);
        url->setMinimumWidth(0);
        // With the Ignored policy the label's text no longer sets a minimum width, so a long URL
        // is cut off instead of widening the card past the list.
        url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(url);
        col->addWidget(new FacturacionLineaFechaMetaSecundaria(
            webhookFechaTexto(w.lastTriggeredAt), facturacionMetaSecundariaWebhook(int(w.events.size()), w.method), this));
        QList<QWidget *> chips;
        const QColor verde = QColor::fromRgba(kWebhookVerde);
        chips << (w.active ? KorvanPanels::serviciosCompactStatusChip(this, verde, QStringLiteral("check_circle"),
                                                                     QStringLiteral("Activo"), nullptr,
                                                                     QStringLiteral("Webhook activo"))
                           : KorvanPanels::serviciosCompactStatusChip(this, t.scheme.onSurfaceVariant, QStringLiteral("pause"),
                                                                     QStringLiteral("Inactivo"), nullptr,
                                                                     QStringLiteral("Webhook inactivo")));
        // Computed once so the chip's colour and its label come from the same category.
        const QString cat = webhookSyncCategoria(w);
        chips << KorvanPanels::serviciosCompactStatusChip(this, webhookSyncColor(parent, cat), QStringLiteral("sync"),
                                                          webhookSyncEtiqueta(cat), nullptr, QStringLiteral("Último envío"));
        // A webhook with no deliveries counted gets no chip. With 12 successes and 3 failures it
        // reads "✓12 · ✗3".
        if (w.successCount > 0 || w.failureCount > 0)
            chips << KorvanPanels::serviciosCompactStatusChip(
                this, t.scheme.primary, QStringLiteral("analytics"),
                QStringLiteral("✓%1 · ✗%2").arg(w.successCount).arg(w.failureCount), nullptr,
                QStringLiteral("Entregas exitosas y fallidas"));
        col->addWidget(KorvanPanels::moduleHorizontalChipRow(chips, this));
        fila->addLayout(col, 1);
        auto *menu = new QToolButton(this);
        menu->setObjectName(QStringLiteral("WebhookCardMenu"));
        menu->setAutoRaise(true);
        menu->setIcon(MaterialIcons::icon(QStringLiteral("more_vert"), t.scheme.onSurfaceVariant));
        menu->setToolTip(QStringLiteral("Acciones"));
        // Passes the button itself, so the screen can open the menu right below it.
        connect(menu, &QToolButton::clicked, this, [menu, onMenu = std::move(onMenu)] { onMenu(menu); });
        fila->addWidget(menu, 0, Qt::AlignTop);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The action fires on release, and only with the left button still inside the card, so
        // dragging off the card cancels the click. An empty onTap is tolerated.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// ---- WebhooksListModel

WebhooksListModel::WebhooksListModel(const QWidget *context, QObject *parent)
    : RecordSnapshotListModel<FacturacionWebhook>([](const FacturacionWebhook &w) { return w.id; }, columnas,
                                                  RecordListModelBase::defaultIdRole, parent)
    , m_context(context)
{
}

// Titles are looked up by section number, so their order must match the columns used in cellData.
// The last one is blank for the menu column, and value() returns an empty string for a section out
// of range.
QVariant WebhooksListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        static const QStringList titulos{QStringLiteral("Nombre"), QStringLiteral("URL"), QStringLiteral("Estado"),
                                         QStringLiteral("Último envío"), QStringLiteral("Éxitos"),
                                         QStringLiteral("Fallos"), QStringLiteral("Eventos"), QString()};
        return titulos.value(section);
    }
    if (role == Qt::FontRole)
        return KorvanTheme::of(m_context).text.labelLarge.withWeight(600).font(m_context);
    if (role == Qt::ForegroundRole)
        return KorvanTheme::of(m_context).scheme.onSurfaceVariant;
    return {};
}

// Supplies text, icons, tooltips, colours and fonts for one cell. The theme is read on each call,
// so rowsLookChanged() after a theme change is enough to repaint without replacing the records.
QVariant WebhooksListModel::cellData(const FacturacionWebhook &w, int column, int role) const
{
    const KorvanThemeData t = KorvanTheme::of(m_context);
    if (role == Qt::DisplayRole) {
        switch (column) {
        case nombre: return w.name;
        case url: return w.url;
        case estado: return w.active ? QStringLiteral("Activo") : QStringLiteral("Inactivo");
        case ultimoEnvio: return webhookSyncEtiqueta(webhookSyncCategoria(w));
        case exitos: return QString::number(w.successCount);
        case fallos: return QString::number(w.failureCount);
        case eventos: return QString::number(w.events.size());
        // The menu column has no text; its content is the icon returned for DecorationRole below.
        default: return {};
        }
    }
    if (role == Qt::DecorationRole && column == menu)
        return MaterialIcons::icon(QStringLiteral("more_vert"), t.scheme.onSurfaceVariant);
    if (role == Qt::ToolTipRole && column == menu)
        return QStringLiteral("Acciones");
    // The column may be narrower than the address, so the tooltip carries the full URL.
    if (role == Qt::ToolTipRole && column == url)
        return w.url;
    if (role == Qt::ForegroundRole) {
        // The two status columns pick their own colour before the general one; moving the fallback
        // up would hide them.
        if (column == estado)
            return w.active ? QColor::fromRgba(kWebhookVerde) : t.scheme.onSurfaceVariant;
        if (column == ultimoEnvio)
            return webhookSyncColor(m_context, webhookSyncCategoria(w));
        return t.scheme.onSurface;
    }
    if (role == Qt::FontRole && (column == estado || column == ultimoEnvio))
        return t.text.bodyMedium.withWeight(500).font(m_context);
    if (role == Qt::FontRole)
        return t.text.bodyMedium.font(m_context);
    return {};
}

// ---- WebhooksScreen

WebhooksScreen::WebhooksScreen(OperacionesRepository &repository, QWidget *parent)
    : QWidget(parent), m_repository(repository), m_buscar(new QLineEdit(this))
{
    setObjectName(QStringLiteral("WebhooksScreen"));
    m_buscar->setObjectName(QStringLiteral("WebhooksBuscar"));
    m_buscar->hide();
    // The form, the delete question and the deliveries dialog are held as replaceable functions.
    // The coroutines that use them test for an empty one first and then do nothing, so clearing an
    // entry disables that step without a crash.
    m_aperturas.formulario = [this](QWidget *ctx, std::optional<FacturacionWebhook> w) {
        return abrirWebhookFormSheet(ctx, m_repository, std::move(w));
    };
    m_aperturas.confirmarEliminar = confirmarEliminarWebhook;
    m_aperturas.entregas = mostrarEntregasWebhook;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_barra = new QWidget(this);
    auto *barraLayout = new QVBoxLayout(m_barra);
    barraLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    // The field is the one source of the search, whoever changes its text.
    connect(m_buscar, &QLineEdit::textChanged, this, [this] { reconstruir(); });
    barraLayout->addWidget(new ModuleDataListSearchBar({m_buscar, [](const QString &) {}, {},
                                                        QStringLiteral("Buscar webhook..."),
                                                        QStringLiteral("Buscar por nombre, URL o evento...")},
                                                       m_barra));
    layout->addWidget(m_barra);
    // Reserves the strip's place between the search bar and the pages. It stays empty until
    // reconstruirKpi runs with at least one webhook loaded.
    m_kpiLayout = new QVBoxLayout;
    m_kpiLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_kpiLayout);

    m_paginas = new QStackedWidget(this);
    // Drives the loading and error pages on the same stack that holds the pages added below.
    m_estado = std::make_unique<OperacionesPaginasEstado>(m_paginas);

    m_paginaVacia = new QWidget(m_paginas);
    auto *vacia = new QVBoxLayout(m_paginaVacia);
    vacia->addStretch();
    auto *bloque = new QWidget(m_paginaVacia);
    bloque->setMinimumHeight(220);
    auto *bcol = new QVBoxLayout(bloque);
    bcol->addWidget(KorvanModuleViews::moduleEmptyStateCircularIconForModule(bloque, QStringLiteral("fact_operaciones")),
                    0, Qt::AlignHCenter);
    auto *titulo = new QLabel(QStringLiteral("Sin webhooks configurados"), bloque);
    titulo->setAlignment(Qt::AlignCenter);
    followKorvanTheme(titulo, [titulo] { KorvanModuleViews::moduleEmptyStateTitleStyle(titulo).applyTo(titulo); });
    bcol->addWidget(titulo);
    bcol->addWidget(centredThemedLabel(
        QStringLiteral("Registrá una URL para recibir notificaciones cuando SUNAT acepte o rechace comprobantes."),
        [](const QWidget *w) { return KorvanModuleViews::moduleEmptyStateBodyStyle(w); }));
    vacia->addWidget(bloque);
    vacia->addStretch();
    m_paginas->addWidget(m_paginaVacia);

    m_paginaSinResultados = new QWidget(m_paginas);
    auto *sin = new QVBoxLayout(m_paginaSinResultados);
    sin->setContentsMargins(16, 8, 16, 16);
    sin->addWidget(new ModuloAlDiaBanner(false, QStringLiteral("Sin resultados"),
                                         QStringLiteral("Ningún webhook coincide con la búsqueda o los filtros KPI."),
                                         std::nullopt, m_paginaSinResultados));
    sin->addStretch();
    m_paginas->addWidget(m_paginaSinResultados);

    m_modelo = new WebhooksListModel(this, this);
    // The widths follow the column order, from the name at 200 to the menu icon at 48; adding a
    // column means adding its width here as well as its title and its cell.
    m_tabla = KorvanTableViews::moduleRecordTable(QStringLiteral("WebhooksTabla"), m_modelo, -1,
                                                  operacionesAnchosColumnas({200, 220, 96, 110, 72, 72, 72, 48}), 52, 20);
    m_tabla->horizontalHeader()->setFixedHeight(44);
    m_tabla->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_tabla, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        // Takes a copy of the record, so a reload that replaces the model's rows does not affect
        // the menu or form opened from this click.
        const FacturacionWebhook w = m_modelo->recordAt(index.row());
        // A click in the last column opens the row menu and one anywhere else opens the form.
        // visualRect is in viewport coordinates, so the viewport, not the table, has to be the
        // anchor that maps the point to the screen.
        if (index.column() == WebhooksListModel::menu)
            abrirMenu(w, m_tabla->viewport(), m_tabla->visualRect(index).bottomLeft());
        else
            startDetached(abrirForm(w), kEtiquetaWebhooks);
    });
    m_paginaTabla = new QWidget(m_paginas);
    auto *tcol = new QVBoxLayout(m_paginaTabla);
    // The bottom margin of 80 leaves free space under the table, where the floating button lies
    // over the page.
    tcol->setContentsMargins(16, 8, 16, 80);
    tcol->addWidget(operacionesDataTableShell(m_paginaTabla, m_tabla, 0));
    m_paginas->addWidget(m_paginaTabla);

    m_scrollTarjetas = transparentVerticalScrollArea(m_paginas, QStringLiteral("WebhooksTarjetas"));
    m_paginas->addWidget(m_scrollTarjetas);
    layout->addWidget(m_paginas, 1);

    // The button belongs to no layout: resizeEvent places it in the corner, and raise() keeps it
    // above the pages.
    m_fab = KorvanModuleViews::moduleCreateFab(this, QStringLiteral("Nuevo webhook"),
                                               [this] { startDetached(abrirForm(std::nullopt), kEtiquetaWebhooks); },
                                               QStringLiteral("add_link"));
    m_fab->setObjectName(QStringLiteral("WebhooksNuevo"));
    m_fab->raise();

    // The strip and the cards hold colours fixed when they were built. Emptying their signatures
    // makes reconstruir() rebuild them; otherwise unchanged data would keep the widgets in the old
    // theme.
    followKorvanTheme(this, [this] {
        m_firmaKpi.clear();
        m_filasTarjetas.clear();
        m_modelo->rowsLookChanged();
        reconstruir();
    });
    attachEmbeddedTab(this);
    reconstruir();
}

void WebhooksScreen::loadEmbedded()
{
    startDetached(cargar(), kEtiquetaWebhooks);
}

// Applies just the search. The KPI strip counts over this list, so choosing a filter does not
// change its figures, while typing in the search does.
QList<FacturacionWebhook> WebhooksScreen::baseBusqueda() const
{
    return webhooksBuscados(m_webhooks, m_buscar->text());
}

// Gives the rows shown: search first, then both filters. reconstruir() does the same filtering on
// the base list it already has, so a change to the chain belongs in both places.
QList<FacturacionWebhook> WebhooksScreen::filtrados() const
{
    return filtrarWebhooksKpi(baseBusqueda(), m_filtroEstado, m_filtroEnvio);
}

// Loads the list and redraws at the start and at the end. Overlapping calls are allowed; the
// generation number decides which one may write its result.
QCoro::Task<void> WebhooksScreen::cargar()
{
    const AliveGuard alive(this);
    // Each call takes the next number. If load 1 is still waiting when load 2 starts, m_generacion
    // is 2, so the answer of load 1 is dropped and only load 2 writes.
    const quint64 generacion = ++m_generacion;
    // Clears the last failure before the redraw, so a retry with an empty list shows the loading
    // page rather than the old error.
    m_error.reset();
    OperationOptions opciones;
    // Only the newest load lowers the mark; the redraw below shows its end.
    opciones.busy = [this, generacion](bool on) {
        if (on || generacion == m_generacion)
            m_loading = on;
        // With an empty list this brings up the loading page; with rows already held they stay in
        // view during the reload.
        if (on)
            reconstruir();
    };
    // The repository is held by reference, so it has to outlive the screen. Capturing this pointer
    // keeps the read itself independent of the screen's members.
    OperacionesRepository *repo = &m_repository;
    const std::function<QCoro::Task<QList<FacturacionWebhook>>()> leer = [repo] { return repo->listarWebhooks(); };
    OperationOutcome<QList<FacturacionWebhook>> lista =
        co_await runOperation<QList<FacturacionWebhook>>(alive, opciones, leer);
    // Only the newest load writes: an older answer that ends later changes nothing.
    if (lista.stopped() || generacion != m_generacion)
        co_return;
    if (lista.done()) {
        // An empty answer is a success too: it replaces the rows and leads to the "no webhooks"
        // page, not to the error page.
        m_webhooks = std::move(*lista.value);
        m_cargadaUnaVez = true;
    } else {
        // m_webhooks is left untouched. With nothing held, reconstruir() shows m_error as a full
        // page with its retry action.
        m_error = webhooksSinPrefijo(lista.exception);
        // The rows held stay on screen; the failed reload is still told.
        if (!m_webhooks.isEmpty())
            MirethFeedback::error(*m_error);
    }
    reconstruir();
}

// Opens the form for a new webhook when existente is empty, or to edit the one given.
QCoro::Task<void> WebhooksScreen::abrirForm(std::optional<FacturacionWebhook> existente)
{
    if (!m_aperturas.formulario)
        co_return;
    const AliveGuard alive(this);
    QCoro::Task<std::optional<bool>> abierta = m_aperturas.formulario(this, std::move(existente));
    const std::optional<bool> guardado = co_await std::move(abierta);
    // Comparing the optional with true treats both an empty result and false as "nothing saved",
    // so only a confirmed save triggers a reload.
    if (!alive || guardado != true)
        co_return;
    co_await cargar();
}

// Asks the service to test one webhook, tells the result and reloads. The webhook comes by value
// because the coroutine goes on after the menu callback that supplied it has ended.
QCoro::Task<void> WebhooksScreen::probar(FacturacionWebhook webhook)
{
    // Stops a second test while a test or a deletion is running, and skips a record whose id is
    // not positive.
    if (m_busy || webhook.id <= 0)
        co_return;
    const AliveGuard alive(this);
    OperacionesRepository *repo = &m_repository;
    const qint64 id = webhook.id;
    std::function<QCoro::Task<QJsonObject>()> trabajo = [repo, id] { return repo->probarWebhook(id); };
    const OperationOptions opciones = webhooksOpcionesAviso([this](bool b) { setBusy(b); });
    const OperationOutcome<QJsonObject> outcome = co_await runOperation(alive, opciones, trabajo);
    if (!alive || !outcome.done())
        co_return;
    const QJsonObject respuesta = *outcome.value;
    // A completed request is not yet a passed test: the answer must hold "success" as a real
    // boolean true. A missing key, the number 1 or the text "true" all count as a failure.
    if (respuesta.value(QStringLiteral("success")).toBool(false) && respuesta.value(QStringLiteral("success")).isBool()) {
        MirethFeedback::success(QStringLiteral("Webhook probado correctamente."));
    } else {
        const QString error = respuesta.value(QStringLiteral("error")).toString();
        // Shows the service's own explanation when it has one; a missing, blank or non-text
        // "error" gives the general message.
        MirethFeedback::error(error.trimmed().isEmpty() ? QStringLiteral("La prueba del webhook falló.") : error);
    }
    // Reloads after a failed test as well, so the rows show the send state and counts that the
    // service now reports.
    co_await cargar();
}

// Fetches the deliveries first and opens the dialog afterwards, so a failed read never shows an
// empty history. No busy callback is given: reading does not disable the create button or block a
// test.
QCoro::Task<void> WebhooksScreen::verEntregas(FacturacionWebhook webhook)
{
    const AliveGuard alive(this);
    OperacionesRepository *repo = &m_repository;
    const qint64 id = webhook.id;
    OperationOptions opciones = webhooksOpcionesAviso({});
    std::function<QCoro::Task<FacturacionWebhookEntregas>()> trabajo = [repo, id] {
        return repo->listarWebhookEntregas(id);
    };
    const OperationOutcome<FacturacionWebhookEntregas> outcome = co_await runOperation(alive, std::move(opciones), trabajo);
    if (!alive || !outcome.done() || !m_aperturas.entregas)
        co_return;
    m_aperturas.entregas(this, webhook, *outcome.value);
}

// Asks, deletes and reloads, in that order. The row disappears through the reload, not by editing
// m_webhooks here, so a failed deletion leaves the list as it was.
QCoro::Task<void> WebhooksScreen::eliminar(FacturacionWebhook webhook)
{
    if (!m_aperturas.confirmarEliminar)
        co_return;
    const AliveGuard alive(this);
    QCoro::Task<bool> preguntando = m_aperturas.confirmarEliminar(this, webhook);
    const bool si = co_await std::move(preguntando);
    // The screen may be closed while the question is open, so it is checked again before any
    // member is used.
    if (!alive || !si)
        co_return;
    OperacionesRepository *repo = &m_repository;
    const qint64 id = webhook.id;
    std::function<QCoro::Task<void>()> trabajo = [repo, id] { return repo->eliminarWebhook(id); };
    const OperationOptions opciones = webhooksOpcionesAviso([this](bool b) { setBusy(b); });
    const OperationOutcome<void> outcome = co_await runOperation(alive, opciones, trabajo);
    if (!alive || !outcome.done())
        co_return;
    MirethFeedback::success(QStringLiteral("Webhook eliminado."));
    co_await cargar();
}

// Called at the start and end of a test or deletion. m_busy is what probar() checks, and the
// create button is disabled for the same span.
void WebhooksScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_fab->setEnabled(!busy);
}

void WebhooksScreen::setFiltroEstado(const std::optional<QString> &filtro)
{
    m_filtroEstado = filtro;
    reconstruir();
}

void WebhooksScreen::setFiltroEnvio(const std::optional<QString> &filtro)
{
    m_filtroEnvio = filtro;
    reconstruir();
}

// Clears both filters without redrawing, unlike the setters above; the rows change at the next
// reconstruir().
void WebhooksScreen::resetKpiFilters()
{
    m_filtroEstado.reset();
    m_filtroEnvio.reset();
}

// The keys must match those abrirMenu puts in its entries; an unknown key does nothing. Each
// action starts detached, so this returns before the work is finished.
void WebhooksScreen::accionFila(const FacturacionWebhook &webhook, const QString &accion)
{
    if (accion == QLatin1String("edit"))
        startDetached(abrirForm(webhook), kEtiquetaWebhooks);
    else if (accion == QLatin1String("test"))
        startDetached(probar(webhook), kEtiquetaWebhooks);
    else if (accion == QLatin1String("deliveries"))
        startDetached(verEntregas(webhook), kEtiquetaWebhooks);
    else if (accion == QLatin1String("delete"))
        startDetached(eliminar(webhook), kEtiquetaWebhooks);
}

void WebhooksScreen::abrirMenu(const FacturacionWebhook &webhook, QWidget *anchor, const QPoint &at)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("WebhookFilaMenu"));
    // A new menu is made for each opening, so it deletes itself on closing; otherwise they would
    // pile up as children of the screen.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<std::pair<QString, QString>> entradas{{QStringLiteral("Editar"), QStringLiteral("edit")},
                                                      {QStringLiteral("Probar"), QStringLiteral("test")},
                                                      {QStringLiteral("Entregas"), QStringLiteral("deliveries")},
                                                      {QStringLiteral("Eliminar"), QStringLiteral("delete")}};
    for (const auto &[label, valor] : entradas) {
        QAction *a = menu->addAction(label);
        // The lambda keeps its own copies of the key and the webhook, because the entries list and
        // the reference are out of reach by the time the user picks an action.
        const QString accion = valor;
        connect(a, &QAction::triggered, this, [this, webhook, accion] { accionFila(webhook, accion); });
    }
    // popup() returns at once and does not wait for the choice, so nothing after it may rely on an
    // action having run.
    menu->popup(anchor->mapToGlobal(at));
}

void WebhooksScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_fab->adjustSize();
    // Keeps the button 16 pixels from the right and bottom edges: in a width of 900, a button 150
    // wide starts at 900 - 150 - 16 = 734.
    m_fab->move(width() - m_fab->width() - 16, height() - m_fab->height() - 16);
    m_fab->raise();
    // The new width can switch between table and cards or change the KPI card size. The checks in
    // the two rebuild methods avoid new widgets when neither matters.
    reconstruir();
}

// Reached from reconstruir() when no rows are held. The retry starts a fresh cargar(), which
// clears the error before it reads.
void WebhooksScreen::mostrarError(const QString &error)
{
    FacturacionListadoEstadoPanel::Campos c;
    c.onReintentar = [this] { startDetached(cargar(), kEtiquetaWebhooks); };
    c.moduloId = QStringLiteral("fact_operaciones");
    m_estado->mostrarError(error, std::move(c));
    m_vista = Vista::error;
}

// The single place that picks what is visible; it reads the current state and can be called at any
// time after construction. m_vista is set next to each page change so that it names the page on
// show.
void WebhooksScreen::reconstruir()
{
    const QList<FacturacionWebhook> base = baseBusqueda();
    const bool buscando = !m_buscar->text().trimmed().isEmpty();
    // Hidden when there is nothing to search, but kept while the field holds text, so the user can
    // still clear it.
    m_barra->setVisible(!m_webhooks.isEmpty() || buscando);
    if (m_webhooks.isEmpty()) {
        // The strip is hidden rather than deleted; reconstruirKpi shows the same one again if its
        // signature still matches.
        if (m_kpi)
            m_kpi->hide();
    } else {
        reconstruirKpi(base);
    }
    if (m_webhooks.isEmpty()) {
        // With no rows, loading wins over an error, and an error over the empty page, so "no
        // webhooks" is not shown while the answer is pending or after a failure.
        if (m_loading) {
            m_vista = Vista::cargando;
            m_estado->mostrarCarga();
        } else if (m_error) {
            mostrarError(*m_error);
        } else {
            m_vista = Vista::vacio;
            m_paginas->setCurrentWidget(m_paginaVacia);
        }
        return;
    }
    const QList<FacturacionWebhook> filas = filtrarWebhooksKpi(base, m_filtroEstado, m_filtroEnvio);
    // Webhooks exist but the search or filters leave none. The bar and the strip stay visible, so
    // the choice can be undone.
    if (filas.isEmpty()) {
        m_vista = Vista::sinResultados;
        m_paginas->setCurrentWidget(m_paginaSinResultados);
        return;
    }
    // Uses the screen's own width, with the limit itself counting as wide. Only the chosen view is
    // filled; the other keeps older rows until it is shown again.
    if (width() >= kTablaDesde) {
        m_vista = Vista::tabla;
        m_modelo->setRecords(filas);
        m_paginas->setCurrentWidget(m_paginaTabla);
    } else {
        m_vista = Vista::tarjetas;
        reconstruirTarjetas(filas);
        m_paginas->setCurrentWidget(m_scrollTarjetas);
    }
}

void WebhooksScreen::reconstruirTarjetas(const QList<FacturacionWebhook> &filas)
{
    // Identical rows keep the existing cards, which saves rebuilding them on each resize step and
    // keeps the scroll position.
    if (m_tarjetas && filas == m_filasTarjetas)
        return;
    m_filasTarjetas = filas;
    // A card's own click may have led here: the old ones go after the event.
    if (m_tarjetas) {
        m_tarjetas->hide();
        m_tarjetas->deleteLater();
        // QScrollArea::setWidget deletes the widget it held at once. Taking the old one out first
        // leaves it to deleteLater, so a card still handling its click is not destroyed under it.
        m_scrollTarjetas->takeWidget();
    }
    m_tarjetas = new QWidget;
    auto *col = new QVBoxLayout(m_tarjetas);
    col->setContentsMargins(16, 4, 16, 80);
    col->setSpacing(8);
    // The callbacks hold a guarded pointer, so one that runs after the screen is gone does
    // nothing.
    const QPointer<WebhooksScreen> self(this);
    for (const FacturacionWebhook &w : filas) {
        col->addWidget(new WebhookListCard(
            w, [self, w] { if (self) startDetached(self->abrirForm(w), kEtiquetaWebhooks); },
            [self, w](QWidget *boton) {
                if (self)
                    self->abrirMenu(w, boton, QPoint(0, boton->height()));
            },
            m_tarjetas));
    }
    col->addStretch(1);
    m_scrollTarjetas->setWidget(m_tarjetas);
}

// Builds the strip of donuts and metrics for the searched webhooks, or shows the existing one when
// nothing it displays has changed.
void WebhooksScreen::reconstruirKpi(const QList<FacturacionWebhook> &base)
{
    // The card size follows the window's width, whereas the choice of table or cards follows the
    // screen's own width.
    const FacturacionKpiMedidas m = facturacionKpiMedidas(KorvanTheme::windowSize(this).width());
    QStringList firma{QString::number(m.cardWidth), m_filtroEstado.value_or(QStringLiteral("-")),
                      m_filtroEnvio.value_or(QStringLiteral("-"))};
    // One entry per webhook, with its active flag and send category. For card width 180, no
    // filters, an active "ok" and an inactive "fallo", the lines are 180, -, -, aok, ifallo. A new
    // figure in the strip that depends on other fields must be added here, or it will go stale.
    for (const FacturacionWebhook &w : base)
        firma << (w.active ? QStringLiteral("a") : QStringLiteral("i")) + webhookSyncCategoria(w);
    const QString clave = firma.join(u'\n');
    if (m_kpi && clave == m_firmaKpi) {
        m_kpi->show();
        return;
    }
    m_firmaKpi = clave;
    const WebhooksKpiMetricas met = webhooksKpiMetricas(base);
    // A count of zero is shown as a dash.
    const auto valor = [](int n) { return n > 0 ? QString::number(n) : QStringLiteral("—"); };
    QList<QWidget *> metricas{
        facturacionKpiGlassMetric(this, m.compact, QStringLiteral("webhook"), QColor::fromRgba(kWebhookColorRegistrados),
                                  QStringLiteral("Registrados"), valor(met.registrados), m.cardWidth, m.cardHeight, true),
        facturacionKpiGlassMetric(this, m.compact, QStringLiteral("check_circle"), QColor::fromRgba(0xFF2E7D32),
                                  QStringLiteral("Activos"), valor(met.activos), m.cardWidth, m.cardHeight, met.activos > 0),
        facturacionKpiGlassMetric(this, m.compact, QStringLiteral("error"), QColor::fromRgba(0xFF0D9488),
                                  QStringLiteral("Con fallo"), valor(met.conFallo), m.cardWidth, m.cardHeight,
                                  met.conFallo > 0)};
    // The cards and the clear action can fire from the old strip while it waits for deletion, so
    // they go through a guarded pointer too.
    const QPointer<WebhooksScreen> self(this);
    QList<QWidget *> filtros;
    for (QWidget *card : buildWebhooksFiltroKpiChildren(
             m.compact, this, base, m_filtroEstado, m_filtroEnvio,
             [self](const std::optional<QString> &f) { if (self) self->setFiltroEstado(f); },
             [self](const std::optional<QString> &f) { if (self) self->setFiltroEnvio(f); }, m.cardWidth, m.cardHeight))
        filtros << card;
    // The old strip may be the one whose menu chose: it goes once the event is over.
    if (m_kpi) {
        m_kpi->hide();
        m_kpi->deleteLater();
    }
    // The second argument tells the toolbar whether either filter is set, and the callback after
    // it clears them.
    m_kpi = new FacturacionKpiToolbar(facturacionKpiRowChildren(filtros, metricas, m.gap),
                                      m_filtroEstado || m_filtroEnvio,
                                      [self] { if (self) self->limpiarFiltrosKpi(); }, this);
    m_kpi->setObjectName(QStringLiteral("WebhooksKpi"));
    m_kpiLayout->addWidget(m_kpi);
    m_kpi->show();
}

// Registers the builder under tab index 5; no screen is created until the factory runs it. The
// screen keeps a reference to the controller's repository, so it must not outlive it.
void registrarWebhooksTab()
{
    OperacionesTabFactory::setBuilder(5, [](OperacionesController &ctrl, QWidget *parent) -> QWidget * {
        return new WebhooksScreen(ctrl.repository(), parent);
    });
}
