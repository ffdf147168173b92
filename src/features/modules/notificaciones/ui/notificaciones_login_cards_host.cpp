/*
 * Loads notifications once, filters them by the user's choices and floats them as cards over the
 * wrapped home content. The first show and later changes of permissions or preferences lead to
 * maybeLoad, which needs both loaded and takes m_attempted before its one request. m_items is the
 * shared state: maybeLoad, dismiss and dismissAll change it and then call rebuild, which brings
 * the cards in line. When cards are to be seen, rebuild goes on to placeLayer and that to
 * refreshBackdrops, because a card's place must be settled before the area behind it is pictured.
 */
#include "features/modules/notificaciones/ui/notificaciones_login_cards_host.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/modules/notificaciones/api/notificaciones_api.h"
#include "features/modules/notificaciones/controllers/notificaciones_controller.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_drop_shadow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kMaxCards = 5;
// More rows are requested than shown because visibleItems filters afterwards: with activity
// switched off and 12 activity rows in the reply, the other 8 of the 20 can still fill five cards.
constexpr int kPageSize = 20;
constexpr int kRadius = 24;
// Room around the cards for their shadows.
constexpr int kShadowRoom = 12;

// The types that the activity choice switches together. An activity type not listed here passes
// visibleItems whatever the choice.
bool esActividad(const QString &tipo)
{
    return tipo == QLatin1String("actividad_gasto") || tipo == QLatin1String("actividad_comprobante")
        || tipo == QLatin1String("subusuario_registrado");
}

// A strong blur that costs two scalings: the picture shrunk and grown back.
QPixmap blurred(const QPixmap &source)
{
    if (source.isNull())
        return source;
    const QSize size = source.size();
    // A 380 by 90 picture shrinks to 31 by 7 and grows back, which smears out its detail. The
    // floor of 1 keeps a side under 12 px from becoming zero.
    const QSize small(std::max(1, size.width() / 12), std::max(1, size.height() / 12));
    const QImage down = source.toImage().scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap out = QPixmap::fromImage(down.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    out.setDevicePixelRatio(source.devicePixelRatio());
    return out;
}

// Two-line text that elides its last line.
class ClampedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    int lines = 2;
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        const int w = std::max(1, width() > 0 ? width() : 260);
        const QRect r = fm.boundingRect(QRect(0, 0, w, fm.lineSpacing() * lines), Qt::TextWordWrap, text());
        return {QLabel::sizeHint().width(), std::min(r.height(), fm.lineSpacing() * lines)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const QFontMetrics fm(font());
        // Measured in a box tall enough not to limit the text, then capped: with rows of 16 px, a
        // text of three rows measures about 48 and gets 32.
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, w), 10000), Qt::TextWordWrap, text());
        return std::min(r.height(), fm.lineSpacing() * lines);
    }

protected:
    // Draws one row per turn: the layout is asked only for its first line, that many characters
    // are cut from the front of `rest`, and the next turn wraps what remains.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm(font());
        QString rest = text();
        int y = 0;
        for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
            QTextLayout layout(rest, font());
            layout.beginLayout();
            QTextLine tl = layout.createLine();
            tl.setLineWidth(width());
            layout.endLayout();
            const int len = tl.textLength();
            QString shown = rest.left(len);
            rest = rest.mid(len);
            // On the last row the shown part is joined with the remainder before eliding; the
            // wrapped part alone fits the width and would get no ellipsis.
            if (line == lines - 1 && !rest.isEmpty())
                shown = fm.elidedText(shown + rest, Qt::ElideRight, width());
            p.drawText(QRect(0, y, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, shown.trimmed());
            y += fm.lineSpacing();
        }
    }
};

} // namespace

// The labels let mouse events through, so a click on icon or text reaches the card's
// mouseReleaseEvent, while the close button takes its own clicks and runs only onClose.
NotifBannerCard::NotifBannerCard(const NotificacionItem &item, std::function<void()> onClose, std::function<void()> onTap,
                                 QWidget *parent)
    : QWidget(parent), m_item(item), m_onTap(std::move(onTap)), m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("notifBannerCard"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titulo = new ClampedLabel(item.titulo, this);
    titulo->setObjectName(QStringLiteral("notifTitulo"));
    titulo->setTextFormat(Qt::PlainText);
    titulo->setWordWrap(true);
    titulo->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titulo);
    // Stays null when the body is blank, so the card gets no empty row; the theme callback below
    // has to test it.
    ClampedLabel *cuerpo = nullptr;
    if (!item.cuerpo.trimmed().isEmpty()) {
        cuerpo = new ClampedLabel(item.cuerpo, this);
        cuerpo->setObjectName(QStringLiteral("notifCuerpo"));
        cuerpo->setTextFormat(Qt::PlainText);
        cuerpo->setWordWrap(true);
        cuerpo->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(cuerpo);
    }
    row->addLayout(texts, 1);
    m_close->setObjectName(QStringLiteral("notifCerrar"));
    static_cast<QToolButton *>(m_close)->setAutoRaise(true);
    m_close->setAccessibleName(QStringLiteral("Marcar como leída"));
    m_close->setToolTip(QStringLiteral("Marcar como leída"));
    m_close->setIconSize(QSize(16, 16));
    row->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QToolButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    const QString iconName = NotificacionesLoginCardsHost::iconForItem(item);
    const QColor iconColor = NotificacionesLoginCardsHost::iconColorForItem(item);
    followKorvanTheme(this, [this, icon, titulo, cuerpo, iconName, iconColor] {
        const KorvanThemeData t = KorvanTheme::of(this);
        icon->setPixmap(MaterialIcons::pixmap(iconName, 18, iconColor, devicePixelRatioF()));
        KorvanTextStyle ts = t.text.bodyMedium.withSize(13).withWeight(600).withColor(t.scheme.onSurface);
        ts.applyTo(titulo);
        if (cuerpo)
            t.text.bodySmall.withSize(12).withWeight(500).withColor(t.scheme.onSurfaceVariant).applyTo(cuerpo);
        m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), t.scheme.onSurfaceVariant));
        update();
    });
}

void NotifBannerCard::setBackdrop(const QPixmap &blurredPicture)
{
    m_backdrop = blurredPicture;
    update();
}

void NotifBannerCard::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1 px border drawn along this rectangle covers whole pixels and
    // is not cut at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(r, kRadius, kRadius);
    p.setClipPath(clip);
    if (!m_backdrop.isNull())
        p.drawPixmap(rect(), m_backdrop);
    // A base under the tint, so the text reads over any content.
    QColor base = t.scheme.surface;
    base.setAlphaF(0.72);
    p.fillRect(rect(), base);
    QColor tint = Qt::white;
    tint.setAlphaF(t.dark ? 0.08 : 0.12);
    p.fillRect(rect(), tint);
    QLinearGradient sheen(r.topLeft(), QPointF(r.left(), r.top() + 10));
    QColor s0 = Qt::white;
    s0.setAlphaF(t.dark ? 0.10 : 0.35);
    sheen.setColorAt(0, s0);
    sheen.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 10), sheen);
    // The border is centred on the clip path, so with clipping still on, the outer half of its
    // stroke would be lost.
    p.setClipping(false);
    QColor border = Qt::white;
    border.setAlphaF(0.25);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, kRadius, kRadius);
}

void NotifBannerCard::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // A tap counts on release and only with the pointer still on the card, so dragging off cancels
    // it. The callback comes last because it can retire this very card through dismiss and
    // rebuild.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

// m_layer stays out of the fill layout, so it floats. It is created before m_child is added to the
// host, which leaves m_child stacked above it; rebuild therefore has to raise the layer.
NotificacionesLoginCardsHost::NotificacionesLoginCardsHost(QWidget *child, Deps deps, QWidget *parent)
    : QWidget(parent), m_child(child), m_deps(deps), m_layer(new QWidget(this))
{
    setObjectName(QStringLiteral("notificacionesLoginCardsHost"));
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    if (m_child)
        fill->addWidget(m_child);
    m_layer->setObjectName(QStringLiteral("notificacionesCardsLayer"));
    m_column = new QVBoxLayout(m_layer);
    m_column->setContentsMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom);
    m_column->setSpacing(8);
    m_column->setSizeConstraint(QLayout::SetFixedSize);
    auto *all = new QPushButton(QStringLiteral("Cerrar todas"), m_layer);
    all->setObjectName(QStringLiteral("notifCerrarTodas"));
    all->setFlat(true);
    all->setCursor(Qt::PointingHandCursor);
    connect(all, &QPushButton::clicked, this, [this] { startDetached(dismissAll(), QStringLiteral("[Notificaciones]")); });
    m_closeAll = all;
    m_column->addWidget(all, 0, Qt::AlignLeft);
    m_layer->hide();
    // Either notifier may be the last to become ready, so both do the same: rebuild applies the
    // change to cards already loaded, and queueLoad starts a load that was still waiting.
    if (m_deps.permissions)
        connect(m_deps.permissions, &PermissionsNotifier::changed, this, [this] {
            rebuild();
            queueLoad();
        });
    if (m_deps.prefs)
        connect(m_deps.prefs, &NotificacionesPrefsNotifier::changed, this, [this] {
            rebuild();
            queueLoad();
        });
}

QList<NotifBannerCard *> NotificacionesLoginCardsHost::cards() const
{
    // Hidden cards are left out because a card retired by rebuild remains a child until its
    // deferred deletion runs.
    QList<NotifBannerCard *> out;
    for (NotifBannerCard *card : m_layer->findChildren<NotifBannerCard *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!card->isHidden())
            out.append(card);
    }
    return out;
}

QString NotificacionesLoginCardsHost::iconForItem(const NotificacionItem &item)
{
    // Tested first, so the alert flag beats the type. Only the JSON boolean true counts, not 1 or
    // a text.
    if (item.payload.value(QLatin1String("alerta_emision")) == QJsonValue(true))
        return QStringLiteral("warning_amber_rounded");
    if (item.tipo == QLatin1String("actividad_gasto"))
        return QStringLiteral("payments_outlined");
    if (item.tipo == QLatin1String("actividad_comprobante"))
        return QStringLiteral("receipt_long_outlined");
    if (item.tipo == QLatin1String("subusuario_registrado"))
        return QStringLiteral("person_add_alt_1_outlined");
    if (item.tipo == QLatin1String("vencimiento_impuesto"))
        return QStringLiteral("event_outlined");
    return QStringLiteral("notifications_outlined");
}

QColor NotificacionesLoginCardsHost::iconColorForItem(const NotificacionItem &item)
{
    const bool alerta = item.payload.value(QLatin1String("alerta_emision")) == QJsonValue(true);
    if (alerta || item.tipo == QLatin1String("vencimiento_impuesto"))
        return QColor::fromRgba(0xFFF59E0B);
    return QColor::fromRgba(0xFF22C55E);
}

QList<NotificacionItem> NotificacionesLoginCardsHost::visibleItems(const QList<NotificacionItem> &items, bool actividad,
                                                                   bool vencimientos)
{
    // Types outside both groups pass whatever the choices. The limit counts accepted items, so a
    // skipped one uses up no place.
    QList<NotificacionItem> out;
    for (const NotificacionItem &i : items) {
        if (esActividad(i.tipo) && !actividad)
            continue;
        if (i.tipo == QLatin1String("vencimiento_impuesto") && !vencimientos)
            continue;
        out.append(i);
        if (out.size() == kMaxCards)
            break;
    }
    return out;
}

void NotificacionesLoginCardsHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstFrameQueued)
        return;
    m_firstFrameQueued = true;
    // Right after the first frame.
    QMetaObject::invokeMethod(this, [this] { startDetached(maybeLoad(), QStringLiteral("[Notificaciones]")); },
                              Qt::QueuedConnection);
}

void NotificacionesLoginCardsHost::queueLoad()
{
    // Several loads may be queued before the first one runs; maybeLoad repeats these tests, so the
    // later ones end without a request.
    const bool ready = m_deps.permissions && m_deps.permissions->permissions().loaded && m_deps.prefs
        && m_deps.prefs->loaded();
    if (m_attempted || !ready)
        return;
    QMetaObject::invokeMethod(this, [this] { startDetached(maybeLoad(), QStringLiteral("[Notificaciones]")); },
                              Qt::QueuedConnection);
}

QCoro::Task<void> NotificacionesLoginCardsHost::maybeLoad()
{
    if (m_attempted || !m_deps.api)
        co_return;
    // Rights and choices not known yet: a later change asks again, so a
    // first frame before them does not use up the one load of this visit.
    const bool ready = m_deps.permissions && m_deps.permissions->permissions().loaded && m_deps.prefs
        && m_deps.prefs->loaded();
    if (!ready)
        co_return;
    // Set before the request, so the other triggers find it taken.
    m_attempted = true;
    const bool titular = m_deps.permissions && m_deps.permissions->permissions().esTitular;
    // Comes after m_attempted is set, so the attempt is spent even when nothing is requested:
    // switching showOnLogin on later loads no cards until the host is built anew.
    if (!titular || !m_deps.prefs || !m_deps.prefs->showOnLogin())
        co_return;
    const AliveGuard alive(this);
    NotificacionesApi *api = m_deps.api;
    NotificacionesLista lista;
    try {
        lista = co_await api->listar(kPageSize, true);
    } catch (...) {
        // No cards and no message; not retried in this visit.
        co_return;
    }
    // The host may have been destroyed during the request, so its members may be touched only
    // after this test.
    if (!alive)
        co_return;
    // The choices as they stand when the answer arrives.
    m_items = visibleItems(lista.items, m_deps.prefs->actividadEnabled(), m_deps.prefs->vencimientosEnabled());
    rebuild();
}

void NotificacionesLoginCardsHost::rebuild()
{
    // m_items stays filled while the layer is hidden, so cards shown earlier can return without a
    // new request. The choices by type were applied in maybeLoad and are not read again here.
    const bool titular = m_deps.permissions && m_deps.permissions->permissions().esTitular;
    const bool visible = !m_items.isEmpty() && titular && m_deps.prefs && m_deps.prefs->showOnLogin();
    // Cards for the items not shown yet; cards of removed items go.
    QList<NotifBannerCard *> existing = cards();
    for (NotifBannerCard *card : existing) {
        const bool kept = std::any_of(m_items.begin(), m_items.end(), [card](const NotificacionItem &i) {
            return i.idNotificacion == card->item().idNotificacion;
        });
        if (!kept) {
            // Deletion is deferred because rebuild can run inside this card's own click handler;
            // hiding the card takes it out of cards() at once.
            m_column->removeWidget(card);
            card->deleteLater();
            card->hide();
        }
    }
    for (const NotificacionItem &i : m_items) {
        const bool present = std::any_of(existing.begin(), existing.end(), [&i](NotifBannerCard *c) {
            return c->item().idNotificacion == i.idNotificacion && !c->isHidden();
        });
        if (present)
            continue;
        // Each callback holds its own copy of the item, because dismiss erases the one in m_items.
        auto *card = new NotifBannerCard(
            i, [this, i] { startDetached(dismiss(i, false), QStringLiteral("[Notificaciones]")); },
            [this, i] { startDetached(dismiss(i, true), QStringLiteral("[Notificaciones]")); }, m_layer);
        m_column->addWidget(card);
        auto *shadow = new KorvanDropShadow(card);
        shadow->setColor(QColor::fromRgba(0x2E000000));
        shadow->setOffset(QPointF(0, 6));
        shadow->setBlurRadius(18);
        shadow->setCornerRadius(kRadius);
    }
    m_closeAll->setVisible(m_items.size() >= 2);
    // The layer is shown before placeLayer runs, since refreshBackdrops returns early while it is
    // not visible.
    m_layer->setVisible(visible);
    if (visible) {
        m_layer->raise();
        placeLayer();
    }
}

void NotificacionesLoginCardsHost::placeLayer()
{
    // Leaves 16 px on each side, within limits: a host 400 wide gives 368, one 1200 wide gives
    // 420, and one 300 wide gives 280 rather than 268.
    const int width = std::clamp(this->width() - 32, 280, 420);
    for (NotifBannerCard *card : cards())
        card->setFixedWidth(width);
    // The new widths must pass through the layout before the layer takes its size. Less the shadow
    // margin of 12, the layer then lands at 4, 44 and the cards at 16, 56.
    m_column->activate();
    m_layer->adjustSize();
    // The cards 16 px from the sides and 56 px from the top.
    m_layer->move(16 - kShadowRoom, 56 - kShadowRoom);
    refreshBackdrops();
}

void NotificacionesLoginCardsHost::refreshBackdrops()
{
    if (!m_child || !m_layer->isVisible())
        return;
    // Grabs m_child, not the host, so the cards stay out of their own backdrop. Host coordinates
    // serve for m_child too, because the fill layout has no margins.
    for (NotifBannerCard *card : cards()) {
        const QRect behind(card->mapTo(this, QPoint(0, 0)), card->size());
        card->setBackdrop(blurred(m_child->grab(behind)));
    }
}

void NotificacionesLoginCardsHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_layer->isVisible())
        placeLayer();
}

// The card goes before the service has answered, and a failed call does not restore it. The item
// is taken by value because it is needed after the await, when its card may be deleted.
QCoro::Task<void> NotificacionesLoginCardsHost::dismiss(NotificacionItem item, bool navigate)
{
    const AliveGuard alive(this);
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [&item](const NotificacionItem &i) { return i.idNotificacion == item.idNotificacion; }),
                  m_items.end());
    rebuild();
    NotificacionesApi *api = m_deps.api;
    try {
        co_await api->marcarLeida(item.idNotificacion);
        if (!alive)
            co_return;
        if (m_deps.controller)
            startDetached(m_deps.controller->refresh(), QStringLiteral("[Notificaciones] refresh:"));
    } catch (...) {
        // A failed mark goes straight to the jump; the card comes back next visit.
    }
    // Needed again for the way through the catch, which skips the test inside the try.
    if (!alive)
        co_return;
    if (navigate)
        NotificacionesController::navigateFrom(item);
}

QCoro::Task<void> NotificacionesLoginCardsHost::dismissAll()
{
    // Empties the list before the request, so the cards leave together. The call carries no ids,
    // so nothing here limits it to the cards on show.
    const AliveGuard alive(this);
    m_items.clear();
    rebuild();
    NotificacionesApi *api = m_deps.api;
    try {
        co_await api->marcarTodasLeidas();
        if (!alive)
            co_return;
        if (m_deps.controller)
            startDetached(m_deps.controller->refresh(), QStringLiteral("[Notificaciones] refresh:"));
    } catch (...) {
        // Ignored: the service still holds them as unread.
    }
}
