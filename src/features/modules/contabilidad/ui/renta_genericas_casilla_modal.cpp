/*
 * Shows a dialog that sorts expense generics into income tax boxes and saves the result. The form
 * object holds the state: which generics are pending, which box each of the others is in, which
 * box is active and whether a save is running. Clicks call the form, and its changed signal leads
 * to reflejar, which rebuilds both lists from what the form then reports, so the widgets hold no
 * state of their own. Saving runs as a coroutine that may outlive the modal. The static show wraps
 * the modal in a route, turns its guardado and cerrado signals into exit codes and hands the
 * caller the outcome.
 */
#include "features/modules/contabilidad/ui/renta_genericas_casilla_modal.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/contabilidad/ui/renta_piezas.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_panels.h"
#include "widgets/themed_icon_view.h"
#include "widgets/transparent_scroll_area.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace renta_ui;

namespace {

// Builds a flat 28 by 28 button with a 22 pixel icon. The icon is made inside the theme callback
// because its colour comes from the theme, and the button itself is the widget the colour is
// looked up for.
QPushButton *botonIcono(QWidget *parent, const QString &objectName, const QString &icono, const QString &tip)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setToolTip(tip);
    b->setFixedSize(28, 28);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    followKorvanTheme(b, [b, icono] {
        b->setIcon(MaterialIcons::icon(icono, KorvanTheme::brandIconColor(b)));
        b->setIconSize(QSize(22, 22));
    });
    return b;
}

// A box container: its whole surface chooses the box.
class ContenedorCasilla : public RentaCaja
{
public:
    // The callback is handed in by the caller, so the class declares no signal of its own and can
    // do without Q_OBJECT.
    ContenedorCasilla(std::function<void()> alTocar, ColorOf fondo, ColorOf borde, QWidget *parent)
        : RentaCaja(std::move(fondo), std::move(borde), 14, parent)
        , m_alTocar(std::move(alTocar))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on the release, and only if the pointer is still inside: pressing the box and dragging
    // out of it before letting go chooses nothing. Buttons other than the left one are ignored.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_alTocar();
    }

private:
    std::function<void()> m_alTocar;
};

} // namespace

// Builds the fixed frame once: header, intro, pending area, scrolling boxes and footer. What
// depends on the form is left empty or unset here and filled by reflejar. The form is a child of
// the modal and goes away with it.
RentaGenericasCasillaModal::RentaGenericasCasillaModal(QList<RentaGenericaCasillaItem> items, ContabilidadRepository &repo,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_form(new RentaGenericasCasillaForm(std::move(items), repo, this))
{
    setObjectName(QStringLiteral("RentaGenericasCasillaModal"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto *cab = new QHBoxLayout;
    cab->setSpacing(10);
    cab->addWidget(new ThemedIconView(QStringLiteral("receipt_long_outlined"), 22,
                                      [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; }, this));
    QLabel *titulo = texto(this, QStringLiteral("RentaGenericasTitulo"), [](const QWidget *w) { return estilo(w, 16, 700); },
                           QStringLiteral("Casillas renta · genéricas"));
    titulo->setWordWrap(true);
    cab->addWidget(titulo, 1);
    m_cerrar = new QPushButton(this);
    m_cerrar->setObjectName(QStringLiteral("RentaGenericasCerrar"));
    m_cerrar->setToolTip(QStringLiteral("Cerrar"));
    m_cerrar->setFlat(true);
    m_cerrar->setFixedSize(36, 36);
    followKorvanTheme(m_cerrar, [this] {
        m_cerrar->setIcon(MaterialIcons::icon(QStringLiteral("close"), KorvanTheme::of(m_cerrar).scheme.onSurfaceVariant));
    });
    connect(m_cerrar, &QPushButton::clicked, this, &RentaGenericasCasillaModal::cerrado);
    cab->addWidget(m_cerrar, 0, Qt::AlignTop);
    col->addLayout(cab);

    QLabel *intro = texto(this, QStringLiteral("RentaGenericasIntro"), [](const QWidget *w) {
        return estilo(w, 12.5, 500, apagado(w)).withHeight(1.3);
    }, QStringLiteral("Configuración de la organización: asigna cada genérica del catálogo de gastos a la casilla 462, 473 o 468 "
                      "del Form. 710. Los montos de Renta se calculan aparte (conciliación SIRE)."));
    intro->setWordWrap(true);
    col->addWidget(intro);

    col->addWidget(FinanzasSheetTheme::sectionLabel(this, QStringLiteral("Genéricas sin casilla")));
    m_pista = texto(this, QStringLiteral("RentaGenericasPista"), [](const QWidget *w) { return estilo(w, 12, 500, apagado(w)); });
    m_pista->setWordWrap(true);
    col->addWidget(m_pista);
    // Takes the place of the hint when nothing is pending; reflejar shows one or the other, never
    // both.
    m_todasAsignadas = new RentaCaja([](const QWidget *w) { return KorvanTheme::of(w).scheme.surfaceContainerLow; },
                                     [](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.3); }, 12,
                                     this);
    {
        auto *fila = new QHBoxLayout(m_todasAsignadas);
        fila->setContentsMargins(12, 10, 12, 10);
        fila->setSpacing(8);
        fila->addWidget(new ThemedIconView(QStringLiteral("check_circle"), 20,
                                           [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; }, m_todasAsignadas));
        QLabel *l = texto(m_todasAsignadas, QStringLiteral("RentaGenericasTodas"), [](const QWidget *w) { return estilo(w, 12.5, 500); },
                          QStringLiteral("Todas las genéricas están asignadas a una casilla."));
        l->setWordWrap(true);
        fila->addWidget(l, 1);
    }
    col->addWidget(m_todasAsignadas);
    m_pendientes = new QVBoxLayout;
    m_pendientes->setSpacing(6);
    col->addLayout(m_pendientes);

    col->addWidget(FinanzasSheetTheme::sectionLabel(this, QStringLiteral("Casillas Form. 710")));
    auto *scroll = transparentVerticalScrollArea(this, QStringLiteral("RentaGenericasScroll"));
    // Created without a parent because setWidget hands it to the scroll area. reflejar finds it
    // again through the layout's parentWidget and makes it the parent of the boxes.
    auto *lista = new QWidget;
    m_casillas = new QVBoxLayout(lista);
    m_casillas->setContentsMargins(0, 0, 4, 0);
    m_casillas->setSpacing(10);
    scroll->setWidget(lista);
    col->addWidget(scroll, 1);

    auto *pie = new QHBoxLayout;
    pie->setSpacing(12);
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancelar->setObjectName(QStringLiteral("RentaGenericasCancelar"));
    setKorvanStyleVariant(m_cancelar, KorvanStyleVariant::outlinedButton);
    connect(m_cancelar, &QPushButton::clicked, this, &RentaGenericasCasillaModal::cerrado);
    pie->addWidget(m_cancelar, 1);
    m_guardar = new QPushButton(QStringLiteral("Guardar y recalcular"), this);
    m_guardar->setObjectName(QStringLiteral("RentaGenericasGuardar"));
    setKorvanStyleVariant(m_guardar, KorvanStyleVariant::filledButton);
    // The ring is a child of the button but sits in no layout, so reflejar has to place it by hand
    // whenever it shows it.
    m_anillo = new CircularProgressIndicator(20, 2, m_guardar);
    m_anillo->hide();
    connect(m_guardar, &QPushButton::clicked, this, &RentaGenericasCasillaModal::confirmar);
    pie->addWidget(m_guardar, 2);
    col->addLayout(pie);

    // The form is already filled when the connection is made, so the first drawing is asked for
    // directly. It has to come last, since reflejar touches the labels, layouts and buttons
    // created above.
    connect(m_form, &RentaGenericasCasillaForm::changed, this, &RentaGenericasCasillaModal::reflejar);
    reflejar();
}

// Builds one generic's row in two forms. The compact one goes inside a box, has tighter margins
// and a button that returns the generic to the pending ones; the other goes in the pending list
// and its button assigns the generic to the active box.
QWidget *RentaGenericasCasillaModal::tileGenerica(const RentaGenericaCasillaItem &item, bool compacto, QWidget *parent)
{
    auto *tile = new RentaCaja([](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.surface, 0.7); },
                               [](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.25); },
                               10, parent);
    tile->setObjectName(QStringLiteral("RentaGenericaTile"));
    auto *fila = new QHBoxLayout(tile);
    fila->setContentsMargins(compacto ? 10 : 12, compacto ? 6 : 10, compacto ? 6 : 8, compacto ? 6 : 10);
    fila->setSpacing(8);
    auto *c = new QVBoxLayout;
    c->setSpacing(2);
    QLabel *nombre = texto(tile, QStringLiteral("RentaGenericaNombre"), [](const QWidget *w) { return estilo(w, 13, 600); }, item.generica);
    nombre->setWordWrap(true);
    // Limits a wrapped name to two lines plus 2 pixels of slack: with a line spacing of 17 the cap
    // is 36. The height is measured once, when the tile is built.
    nombre->setMaximumHeight(nombre->fontMetrics().lineSpacing() * 2 + 2);
    c->addWidget(nombre);
    c->addWidget(texto(tile, QStringLiteral("RentaGenericaRubros"), [](const QWidget *w) { return estilo(w, 11.5, 500, apagado(w)); },
                       RentaGenericasCasillaForm::textoRubros(item)));
    fila->addLayout(c, 1);
    // The handler needs its own copy: item refers to an element of a list local to reflejar, which
    // is gone by the time of a click.
    const QString key = item.key;
    QPushButton *accion = compacto
        ? botonIcono(tile, QStringLiteral("RentaGenericaQuitar"), QStringLiteral("remove_circle_outline"), QString())
        : botonIcono(tile, QStringLiteral("RentaGenericaAsignar"), QStringLiteral("add_circle_outline"), QString());
    accion->setEnabled(!m_form->guardando());
    // The enabled state above is fixed when the tile is built, so the handler asks the form again
    // at the moment of the click. The target box is also settled then, by the form, and not stored
    // in the tile.
    connect(accion, &QPushButton::clicked, this, [this, key, compacto] {
        if (m_form->guardando())
            return;
        if (compacto)
            m_form->devolverAPendientes(key);
        else
            m_form->asignarACasillaActiva(key);
    });
    fila->addWidget(accion, 0, Qt::AlignVCenter);
    return tile;
}

// Redraws everything that depends on the form. It can be called any number of times, as both lists
// are emptied before they are filled.
void RentaGenericasCasillaModal::reflejar()
{
    const bool guardando = m_form->guardando();
    const QList<RentaGenericaCasillaItem> pendientes = m_form->pendientes();
    m_pista->setText(QStringLiteral("Elige casilla abajo y toca ⊕ para asignar a «")
                     + RentaGenericasCasillaForm::tituloCasilla(m_form->casillaActiva()) + QStringLiteral("»."));
    m_pista->setVisible(!pendientes.isEmpty());
    m_todasAsignadas->setVisible(pendientes.isEmpty());
    // Deleting a layout item does not delete its widget, so both are handled. The widget goes
    // through deleteLater because the rebuild may have been set off by a click inside that very
    // tile or box, whose handler must return first. An item without a widget is the stretch at the
    // end of the boxes.
    const auto vaciar = [](QVBoxLayout *l) {
        while (QLayoutItem *item = l->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
    };
    vaciar(m_pendientes);
    for (const RentaGenericaCasillaItem &it : pendientes)
        m_pendientes->addWidget(tileGenerica(it, false, this));

    vaciar(m_casillas);
    QWidget *lista = m_casillas->parentWidget();
    for (const QString &casilla : rentaCasillasClaves()) {
        // The value is captured by the colour callbacks below, so a box keeps the look it was
        // built with; moving the selection means building the boxes again.
        const bool activa = casilla == m_form->casillaActiva();
        auto *caja = new ContenedorCasilla(
            [this, casilla] {
                if (!m_form->guardando())
                    m_form->elegirCasilla(casilla);
            },
            [activa](const QWidget *w) {
                const KorvanThemeData t = KorvanTheme::of(w);
                return activa ? korvan_color::withAlpha(KorvanTheme::brandIconColor(w), 0.08)
                              : korvan_color::withAlpha(t.scheme.surfaceContainerLow, 0.8);
            },
            [activa](const QWidget *w) {
                return activa ? KorvanTheme::brandIconColor(w)
                              : korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.35);
            },
            lista);
        caja->setObjectName(QStringLiteral("RentaCasilla_") + casilla);
        // The constructor takes a border colour but no width, so the border is set again here to
        // give the active box a width of 2 against 1 for the others.
        caja->setBorde(
            [activa](const QWidget *w) {
                return activa ? KorvanTheme::brandIconColor(w) : korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.35);
            },
            activa ? 2 : 1);
        auto *v = new QVBoxLayout(caja);
        v->setContentsMargins(12, 10, 12, 10);
        v->setSpacing(6);
        auto *cab = new QHBoxLayout;
        cab->setSpacing(8);
        cab->addWidget(new ThemedIconView(activa ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"), 20,
                                          [activa](const QWidget *w) { return activa ? KorvanTheme::brandIconColor(w) : apagado(w); },
                                          caja),
                       0, Qt::AlignTop);
        auto *tc = new QVBoxLayout;
        tc->setSpacing(1);
        QLabel *t = texto(caja, QStringLiteral("RentaCasillaTitulo"), [](const QWidget *w) { return estilo(w, 13.5, 700); },
                          RentaGenericasCasillaForm::tituloCasilla(casilla));
        t->setWordWrap(true);
        tc->addWidget(t);
        tc->addWidget(texto(caja, QStringLiteral("RentaCasillaSubtitulo"), [](const QWidget *w) { return estilo(w, 11.5, 500, apagado(w)); },
                            RentaGenericasCasillaForm::subtituloCasilla(casilla)));
        // One list feeds both the count and the tiles, so the number shown agrees with the rows
        // under it.
        const QList<RentaGenericaCasillaItem> dentro = m_form->enCasilla(casilla);
        tc->addWidget(texto(caja, QStringLiteral("RentaCasillaCantidad"), [](const QWidget *w) { return estilo(w, 11.5, 600, apagado(w)); },
                            RentaGenericasCasillaForm::textoCantidad(int(dentro.size()))));
        cab->addLayout(tc, 1);
        v->addLayout(cab);
        for (const RentaGenericaCasillaItem &it : dentro)
            v->addWidget(tileGenerica(it, true, caja));
        m_casillas->addWidget(caja);
    }
    // Keeps the boxes at the top when they are shorter than the visible area.
    m_casillas->addStretch(1);

    // While a save runs the dialog can be neither closed nor cancelled from its buttons, nor saved
    // a second time. The save button's text is emptied to leave room for the ring.
    m_cerrar->setEnabled(!guardando);
    m_cancelar->setEnabled(!guardando);
    m_guardar->setEnabled(!guardando && m_form->puedeConfirmar());
    m_guardar->setText(guardando ? QString() : QStringLiteral("Guardar y recalcular"));
    m_anillo->setVisible(guardando);
    // Centres the ring on the button's current size: a 20 by 20 ring on a 200 by 40 button lands
    // at 90, 10.
    if (guardando)
        m_anillo->move((m_guardar->width() - m_anillo->width()) / 2, (m_guardar->height() - m_anillo->height()) / 2);
}

// Starts the save without waiting for it. The coroutine lambda captures nothing and gets the modal
// as a parameter: parameters are copied into the coroutine's frame, while captures would be lost
// with the local closure when this method returns.
void RentaGenericasCasillaModal::confirmar()
{
    const auto correr = [](QPointer<RentaGenericasCasillaModal> self) -> QCoro::Task<void> {
        const AliveGuard alive(self.data());
        QCoro::Task<RentaGenericasGuardado> guardando = self->m_form->confirmar();
        const RentaGenericasGuardado g = co_await std::move(guardando);
        // The modal may have been destroyed during the wait, so self must not be used before this
        // check.
        if (!alive)
            co_return;
        // A saved result ends the dialog through the guardado signal. A rejected one reports its
        // text and leaves the dialog open with the choices as they are. Any other ending passes
        // without a message.
        if (g.fin == RentaGenericasGuardado::Fin::guardado)
            emit self->guardado();
        else if (g.fin == RentaGenericasGuardado::Fin::rechazado)
            MirethFeedback::error(g.texto);
    };
    startDetached(correr(QPointer<RentaGenericasCasillaModal>(this)), QStringLiteral("renta.genericas"));
}

// Opens the dialog and waits for it. The result is true after a save and nullopt in the other
// cases; false is never returned.
QCoro::Task<std::optional<bool>> RentaGenericasCasillaModal::show(QWidget *context, QList<RentaGenericaCasillaItem> items,
                                                                  ContabilidadRepository &repo)
{
    auto *modal = new RentaGenericasCasillaModal(std::move(items), repo);
    KorvanSurface *panel = KorvanPanels::serviciosGlassPanelShell(nullptr, modal, QMargins(20, 18, 20, 14));
    // Centres the panel, at most 560 wide with 20 free on each side, and 82% of the window's
    // height unless that leaves less than 48 free. A window of 1280 by 790 gives 560 by 647 at
    // 360, 71. At a height of 240 the second limit wins: 192 instead of 196. The outer max keeps
    // tiny windows from producing negative sizes.
    auto *route = new ModalPanelRoute(context, panel, [](const QSize &window) {
        const int width = std::max(0, std::min(560, window.width() - 40));
        const int height = std::max(0, std::min(int(window.height() * 0.82), window.height() - 48));
        return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
    });
    route->setObjectName(QStringLiteral("RentaGenericasCasillaRoute"));
    route->setAttribute(Qt::WA_DeleteOnClose);
    // The route keeps this predicate and may outlast the modal, so it holds a guarded pointer and
    // answers false once the modal is gone.
    const QPointer<RentaGenericasCasillaModal> vista(modal);
    route->setDismissOnlyByPanel([vista] { return vista && vista->form().guardando(); });
    modal->setRoute(route);
    // Code 1 means saved. The close and cancel buttons both arrive as cerrado and give 0, the same
    // value askDialog receives as its second argument.
    connect(modal, &RentaGenericasCasillaModal::guardado, route, [route] { route->done(1); });
    connect(modal, &RentaGenericasCasillaModal::cerrado, route, [route] { route->done(0); });
    const int code = co_await askDialog(route, 0);
    // The route deletes itself on closing, so from here on only the code is used, not the route,
    // the panel or the modal.
    if (code == 1)
        co_return true;
    co_return std::nullopt;
}
