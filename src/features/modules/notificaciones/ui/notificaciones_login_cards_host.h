#pragma once

#include "features/modules/notificaciones/models/notificacion_item.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class NotificacionesApi;
class NotificacionesController;
class NotificacionesPrefsNotifier;
class PermissionsNotifier;
class QAbstractButton;
class QVBoxLayout;

// One notification as a frosted card: icon, title over body, a close button.
class NotifBannerCard : public QWidget
{
    Q_OBJECT
public:
    NotifBannerCard(const NotificacionItem &item, std::function<void()> onClose, std::function<void()> onTap,
                    QWidget *parent = nullptr);
    const NotificacionItem &item() const { return m_item; }
    QAbstractButton *closeButton() const { return m_close; }
    // The picture of what lies behind the card, blurred; kept until the
    // card's size or the content changes.
    void setBackdrop(const QPixmap &blurred);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    NotificacionItem m_item;
    std::function<void()> m_onTap;
    QAbstractButton *m_close;
    QPixmap m_backdrop;
};

// Wraps the home module's content and shows, once per mount, up to five of
// the account holder's unread notifications as cards over its top left. The
// cards lie on a raised child sized to them, so the rest of the home keeps
// its clicks.
class NotificacionesLoginCardsHost : public QWidget
{
    Q_OBJECT
public:
    struct Deps
    {
        NotificacionesApi *api = nullptr;
        NotificacionesController *controller = nullptr;
        PermissionsNotifier *permissions = nullptr;
        NotificacionesPrefsNotifier *prefs = nullptr;
    };
    NotificacionesLoginCardsHost(QWidget *child, Deps deps, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    QWidget *layer() const { return m_layer; }
    bool attempted() const { return m_attempted; }
    const QList<NotificacionItem> &items() const { return m_items; }
    QList<NotifBannerCard *> cards() const;
    QAbstractButton *closeAllButton() const { return m_closeAll; }

    // The icon and its colour for a card.
    static QString iconForItem(const NotificacionItem &item);
    static QColor iconColorForItem(const NotificacionItem &item);
    // The items a card shows: those the choices allow, in order, at most five.
    static QList<NotificacionItem> visibleItems(const QList<NotificacionItem> &items, bool actividad, bool vencimientos);

    QCoro::Task<void> dismiss(NotificacionItem item, bool navigate = false);
    QCoro::Task<void> dismissAll();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void placeLayer();
    void queueLoad();
    QCoro::Task<void> maybeLoad();
    void refreshBackdrops();

    QWidget *m_child;
    Deps m_deps;
    QWidget *m_layer;
    QVBoxLayout *m_column;
    QAbstractButton *m_closeAll;
    QList<NotificacionItem> m_items;
    bool m_attempted = false;
    bool m_firstFrameQueued = false;
    bool m_shownCards = false;
};
