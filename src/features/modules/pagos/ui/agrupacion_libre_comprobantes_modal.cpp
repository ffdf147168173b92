/*
 * Lets the user split a list of expenses into numbered vouchers and hands back the resulting plan.
 * The state is a pool of unassigned ids, the list of vouchers and the number of the active one;
 * the expenses themselves are just looked up. A click on a tile or voucher changes that state and
 * then calls reconstruir, which discards both lists of widgets and builds them again from it.
 * Confirming stores a sorted plan and accepts the dialog, and the awaiting show coroutine returns
 * it.
 */
#include "features/modules/pagos/ui/agrupacion_libre_comprobantes_modal.h"

#include "core/formatting/app_format.h"
#include "core/ui/dialog_wait.h"
#include "features/modules/pagos/ui/altura_por_contenido.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_panels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Font and colours are taken from the parent's theme once, at creation. Text wraps by default, so
// callers that need a single line turn wrapping off afterwards.
QLabel *etiqueta(const QString &text, QWidget *parent, bool tenue, int peso = 400, bool pequeno = false)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    const KorvanThemeData t = KorvanTheme::of(parent);
    (pequeno ? t.text.bodySmall : t.text.bodyMedium)
        .withWeight(peso)
        .withColor(tenue ? t.scheme.onSurfaceVariant : t.scheme.onSurface)
        .applyTo(l);
    return l;
}

// Returns the scroll area to place in the dialog and, through lista, the layout inside it. The
// caller keeps that layout, since it is what gets emptied and refilled on each rebuild.
QScrollArea *listaDesplazable(QWidget *parent, QVBoxLayout *&lista)
{
    auto *contenido = new QWidget;
    contenido->setAutoFillBackground(false);
    lista = new QVBoxLayout(contenido);
    lista->setContentsMargins(0, 0, 0, 0);
    lista->setSpacing(6);
    auto *area = new QScrollArea(parent);
    // The area takes ownership of contenido, which is why it was created without a parent.
    area->setWidget(contenido);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    // The name limits the transparent background to this widget, so that the tiles placed inside
    // keep their own.
    contenido->setObjectName(QStringLiteral("listaContenido"));
    area->setStyleSheet(QStringLiteral("QScrollArea, QWidget#listaContenido { background: transparent; }"));
    return area;
}

// Takes items from the front until takeAt returns null, which also ends the loop at once for an
// empty layout.
void vaciar(QVBoxLayout *lista)
{
    while (QLayoutItem *item = lista->takeAt(0)) {
        // Later: the tile being tapped is among them.
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so the old widget is hidden now or it could still
            // show among the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt passes ownership of the item to the caller. Deleting it leaves the widget alone
        // and also disposes of stretches, which have no widget.
        delete item;
    }
}

} // namespace

AgrupacionLibreComprobantesModal::AgrupacionLibreComprobantesModal(
    QList<GastoPendiente> gastos, const std::optional<QList<ComprobanteGrupoAgrupacion>> &gruposIniciales,
    std::function<Decimal(qint64)> montoPorGasto, QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr)
    , m_gastos(std::move(gastos))
    , m_monto(std::move(montoPorGasto))
{
    setObjectName(QStringLiteral("agrupacionLibreModal"));
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // Every expense starts in the pool, and those already in an initial group are then taken out.
    // With expenses 4, 5 and 6 and an initial group 2 holding 5, the pool ends as 4 and 6 and
    // voucher 2 is active.
    for (const GastoPendiente &g : std::as_const(m_gastos))
        m_bolsa.insert(g.idGasto);
    // No groups and an empty list are treated alike: no voucher, none active, and the whole list
    // in the pool.
    if (gruposIniciales && !gruposIniciales->isEmpty()) {
        for (const ComprobanteGrupoAgrupacion &g : *gruposIniciales) {
            m_comprobantes.append(Comprobante{g.grupo, g.idsGasto});
            for (const qint64 id : g.idsGasto)
                m_bolsa.remove(id);
        }
        m_grupoActivo = m_comprobantes.first().grupo;
    }

    const KorvanThemeData t = KorvanTheme::of(this);
    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *cabecera = new QHBoxLayout;
    auto *icono = new QLabel(contenido);
    icono->setPixmap(MaterialIcons::icon(QStringLiteral("receipt_long"), t.scheme.primary).pixmap(22, 22));
    cabecera->addWidget(icono);
    auto *titulo = new QLabel(QStringLiteral("Comprobantes del pago"), contenido);
    t.text.titleMedium.withWeight(700).withColor(t.scheme.onSurface).applyTo(titulo);
    cabecera->addWidget(titulo, 1);
    m_cerrar = new QToolButton(contenido);
    m_cerrar->setObjectName(QStringLiteral("agrupacionCerrar"));
    m_cerrar->setToolTip(QStringLiteral("Cerrar"));
    m_cerrar->setAutoRaise(true);
    m_cerrar->setIcon(MaterialIcons::icon(QStringLiteral("close"), t.scheme.onSurfaceVariant));
    cabecera->addWidget(m_cerrar);
    col->addLayout(cabecera);
    col->addWidget(etiqueta(QStringLiteral("Agrega comprobantes, elige uno y asigna gastos con un clic."), contenido, true));
    col->addWidget(FinanzasSheetTheme::sectionLabel(contenido, QStringLiteral("Gastos sin asignar")));
    // The stretch factors share spare height 2 to 3 between the pool and the voucher list below.
    col->addWidget(listaDesplazable(contenido, m_bolsaLista), 2);
    auto *filaComprobantes = new QHBoxLayout;
    filaComprobantes->addWidget(FinanzasSheetTheme::sectionLabel(contenido, QStringLiteral("Comprobantes a rendir")), 1);
    m_agregar = new QPushButton(QStringLiteral("Agregar comprobante"), contenido);
    m_agregar->setObjectName(QStringLiteral("agrupacionAgregar"));
    m_agregar->setIcon(MaterialIcons::icon(QStringLiteral("add"), t.scheme.primary));
    setKorvanStyleVariant(m_agregar, KorvanStyleVariant::outlinedButton);
    filaComprobantes->addWidget(m_agregar);
    col->addLayout(filaComprobantes);
    col->addWidget(listaDesplazable(contenido, m_comprobantesLista), 3);
    auto *pie = new QHBoxLayout;
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), contenido);
    m_cancelar->setObjectName(QStringLiteral("agrupacionCancelar"));
    setKorvanStyleVariant(m_cancelar, KorvanStyleVariant::outlinedButton);
    m_confirmar = new QPushButton(QStringLiteral("Confirmar"), contenido);
    m_confirmar->setObjectName(QStringLiteral("agrupacionConfirmar"));
    setKorvanStyleVariant(m_confirmar, KorvanStyleVariant::filledButton);
    pie->addWidget(m_cancelar, 1);
    pie->addWidget(m_confirmar, 2);
    col->addLayout(pie);

    auto *marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(KorvanPanels::serviciosGlassPanelShell(this, contenido, QMargins(20, 18, 20, 16), t.scheme.primary));
    const QSize ventana = KorvanTheme::windowSize(parent ? parent : this);
    // Leaves 32 pixels of the window's width free, within 300 to 520: a 1000 pixel window gives
    // 520, a 400 pixel one 368, and a 310 pixel one 300.
    setFixedWidth(std::min(520, std::max(300, ventana.width() - 32)));
    // At most 82% of the window's height but never under 360. A height of 1000 allows 820 and the
    // dialog opens at 640; a height of 400 would give 328, so 360 applies to both.
    setMaximumHeight(std::max(360, int(ventana.height() * 0.82)));
    resize(width(), std::min(maximumHeight(), 640));

    connect(m_cerrar, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_agregar, &QPushButton::clicked, this, [this] { crearComprobante(); });
    connect(m_confirmar, &QPushButton::clicked, this, [this] { confirmar(); });
    // Has to come last: it fills both list layouts and sets the state of the confirm button, so
    // all three must exist.
    reconstruir();
}

// Resolves to the plan only after an accepted dialog. The context widget is used just to build the
// dialog, before the first suspension.
QCoro::Task<std::optional<QList<ComprobanteGrupoAgrupacion>>>
AgrupacionLibreComprobantesModal::show(QWidget *context, QList<GastoPendiente> gastos,
                                       std::optional<QList<ComprobanteGrupoAgrupacion>> gruposIniciales,
                                       std::function<Decimal(qint64)> montoPorGasto)
{
    auto *dialog = new AgrupacionLibreComprobantesModal(std::move(gastos), gruposIniciales, std::move(montoPorGasto), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog can be destroyed during the wait, for instance along with its parent window. The
    // guarded pointer is then null and the answer counts as a cancellation.
    const QPointer<AgrupacionLibreComprobantesModal> asked(dialog);
    const int code = co_await askDialog(dialog, QDialog::Rejected);
    if (code != QDialog::Accepted || !asked)
        co_return std::nullopt;
    co_return asked->resultado();
}

QList<qint64> AgrupacionLibreComprobantesModal::bolsa() const
{
    QList<qint64> ids(m_bolsa.cbegin(), m_bolsa.cend());
    // A QSet has no defined order; sorting keeps the tiles from changing places between rebuilds.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Appends an empty voucher and makes it active. Its number is one above the highest in use, so
// gaps stay open: after 1 and 3 comes 4, and with no vouchers the number is 1.
void AgrupacionLibreComprobantesModal::crearComprobante()
{
    qint64 numero = 1;
    for (const Comprobante &c : std::as_const(m_comprobantes))
        numero = std::max(numero, c.grupo + 1);
    m_comprobantes.append(Comprobante{numero, {}});
    m_grupoActivo = numero;
    reconstruir();
}

// Moves the expense into the active voucher from the pool or from another voucher, so that an id
// sits in one place only. Starting with 7 in the pool and no vouchers, voucher 1 is created and
// ends up holding 7.
void AgrupacionLibreComprobantesModal::asignarAComprobanteActivo(qint64 idGasto)
{
    // crearComprobante sets m_grupoActivo, which makes the dereferences below valid.
    if (!m_grupoActivo)
        crearComprobante();
    m_bolsa.remove(idGasto);
    for (Comprobante &c : m_comprobantes)
        if (c.grupo != *m_grupoActivo)
            c.idsGasto.removeAll(idGasto);
    // The contains test makes a repeated call for the same id harmless: it is not added twice, and
    // so not counted twice in the subtotal.
    for (Comprobante &c : m_comprobantes)
        if (c.grupo == *m_grupoActivo && !c.idsGasto.contains(idGasto))
            c.idsGasto.append(idGasto);
    reconstruir();
}

void AgrupacionLibreComprobantesModal::devolverABolsa(qint64 idGasto)
{
    // As long as there is a voucher, one of them is active. Having none active therefore means
    // there are no vouchers, and nothing to take the expense from.
    if (!m_grupoActivo)
        return;
    for (Comprobante &c : m_comprobantes)
        c.idsGasto.removeAll(idGasto);
    m_bolsa.insert(idGasto);
    reconstruir();
}

// Removes a voucher and puts its expenses back in the pool, so none drops out of the plan. An
// unknown number changes nothing.
void AgrupacionLibreComprobantesModal::eliminarComprobante(qint64 grupo)
{
    const auto it = std::find_if(m_comprobantes.begin(), m_comprobantes.end(),
                                 [grupo](const Comprobante &c) { return c.grupo == grupo; });
    if (it == m_comprobantes.end())
        return;
    // The ids are read before the erase, which invalidates the iterator.
    for (const qint64 id : std::as_const(it->idsGasto))
        m_bolsa.insert(id);
    m_comprobantes.erase(it);
    // Only the loss of the active voucher moves the selection, to the last one left. With 1, 2 and
    // 3 and 2 active, removing 2 activates 3, while removing 1 leaves 2 active.
    if (m_grupoActivo == grupo)
        m_grupoActivo = m_comprobantes.isEmpty() ? std::nullopt : std::optional<qint64>(m_comprobantes.last().grupo);
    reconstruir();
}

bool AgrupacionLibreComprobantesModal::puedeConfirmar() const
{
    // An empty pool is not enough: with no expenses at all it is empty from the start, so at least
    // one voucher must also hold something.
    return m_bolsa.isEmpty() && std::any_of(m_comprobantes.cbegin(), m_comprobantes.cend(),
                                            [](const Comprobante &c) { return !c.idsGasto.isEmpty(); });
}

void AgrupacionLibreComprobantesModal::confirmar()
{
    // Repeats the button's condition, since this method is public and can be called without a
    // click.
    if (!puedeConfirmar())
        return;
    // Empty vouchers are dropped, and both ids and vouchers are sorted, but the numbers stay.
    // Voucher 1 with 5 and 3, an empty 2, and 4 with 8 become 1 with 3 and 5, then 4 with 8.
    QList<ComprobanteGrupoAgrupacion> plan;
    for (const Comprobante &c : std::as_const(m_comprobantes)) {
        if (c.idsGasto.isEmpty())
            continue;
        QList<qint64> ids = c.idsGasto;
        std::sort(ids.begin(), ids.end());
        plan.append({c.grupo, ids});
    }
    std::sort(plan.begin(), plan.end(), [](const auto &a, const auto &b) { return a.grupo < b.grupo; });
    // Stored before accept, because show reads it once the dialog has finished.
    m_resultado = plan;
    accept();
}

// The pointer refers into m_gastos, which is not changed after construction, so it stays valid for
// the dialog's life. Null means the id is not in the list, and callers skip it.
const GastoPendiente *AgrupacionLibreComprobantesModal::gastoDeId(qint64 id) const
{
    for (const GastoPendiente &g : m_gastos)
        if (g.idGasto == id)
            return &g;
    return nullptr;
}

// One currency for the voucher subtotals, taken from the first expense. A missing or blank one
// falls back to PEN.
QString AgrupacionLibreComprobantesModal::moneda() const
{
    return m_gastos.isEmpty() || m_gastos.first().moneda.trimmed().isEmpty() ? QStringLiteral("PEN")
                                                                             : m_gastos.first().moneda.trimmed();
}

// Without an amount callback each expense counts as zero. Rounding is done once, on the sum, and
// not on the separate amounts.
Decimal AgrupacionLibreComprobantesModal::subtotalComprobante(const Comprobante &c) const
{
    Decimal s;
    for (const qint64 id : c.idsGasto)
        s += m_monto ? m_monto(id) : Decimal();
    return s.roundedToCents();
}

// Builds an expense as one large button that runs accion when clicked. It serves the pool at full
// size and the vouchers in compact form, and it is returned without a parent for the caller to
// place.
QWidget *AgrupacionLibreComprobantesModal::tileGasto(const GastoPendiente &g, const QString &icono,
                                                     std::function<void()> accion, bool compacto)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    auto *tile = new BotonConContenido;
    tile->setObjectName(QStringLiteral("tileGasto_%1").arg(g.idGasto));
    tile->setCursor(Qt::PointingHandCursor);
    // The selector uses the object name, which must therefore be set first; it keeps the border
    // and background on this one button.
    tile->setStyleSheet(QStringLiteral("QPushButton#%1 { text-align: left; border: 1px solid %2; border-radius: 12px; "
                                       "background: %3; padding: 0; }")
                            .arg(tile->objectName(), t.scheme.outlineVariant.name(QColor::HexArgb),
                                 t.scheme.surface.name(QColor::HexArgb)));
    auto *fila = new QHBoxLayout(tile);
    fila->setContentsMargins(compacto ? 8 : 12, compacto ? 6 : 10, compacto ? 8 : 12, compacto ? 6 : 10);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    const QString unidad = g.ejecutoraNombre.value_or(QString()).trimmed();
    QLabel *u = etiqueta(unidad.isEmpty() ? QStringLiteral("—") : unidad, tile, true, 600, true);
    u->setWordWrap(false);
    textos->addWidget(u);
    QLabel *d = etiqueta(g.descripcionCorta(), tile, false, 500, compacto);
    // Caps the description at 4 lines when compact and 6 otherwise, so a long text cannot stretch
    // the tile.
    d->setMaximumHeight(d->fontMetrics().lineSpacing() * (compacto ? 4 : 6));
    textos->addWidget(d);
    textos->addWidget(etiqueta(QStringLiteral("Gasto %1").arg(g.idGasto), tile, true, 400, true));
    fila->addLayout(textos, 1);
    auto *derecha = new QVBoxLayout;
    QLabel *monto = etiqueta(formatAppCurrency(m_monto ? m_monto(g.idGasto) : Decimal(), g.moneda), tile, false, 700,
                             compacto);
    monto->setWordWrap(false);
    derecha->addWidget(monto, 0, Qt::AlignRight);
    auto *accionIcono = new QLabel(tile);
    accionIcono->setPixmap(MaterialIcons::icon(icono, t.scheme.primary).pixmap(20, 20));
    derecha->addWidget(accionIcono, 0, Qt::AlignRight);
    fila->addLayout(derecha);
    // The labels let the mouse through, so a click on the text reaches the button. The loop must
    // follow the creation of the last label; the cast skips the layouts, which are children too.
    for (QObject *o : tile->children())
        if (auto *w = qobject_cast<QWidget *>(o))
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(tile, &QPushButton::clicked, this, std::move(accion));
    return tile;
}

// Builds a voucher as a button that selects it, with its expenses as nested buttons that return
// them to the pool.
QWidget *AgrupacionLibreComprobantesModal::contenedorComprobante(const Comprobante &c)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool activo = m_grupoActivo == c.grupo;
    auto *caja = new BotonConContenido;
    caja->setObjectName(QStringLiteral("comprobante_%1").arg(c.grupo));
    caja->setCursor(Qt::PointingHandCursor);
    caja->setStyleSheet(QStringLiteral("QPushButton#%1 { text-align: left; border: %2px solid %3; border-radius: 12px; "
                                       "background: %4; }")
                            .arg(caja->objectName())
                            .arg(activo ? 2 : 1)
                            .arg((activo ? t.scheme.primary : t.scheme.outlineVariant).name(QColor::HexArgb),
                                 (activo ? t.scheme.primaryContainer : t.scheme.surface).name(QColor::HexArgb)));
    auto *col = new QVBoxLayout(caja);
    col->setContentsMargins(10, 8, 10, 8);
    auto *fila = new QHBoxLayout;
    auto *radio = new QLabel(caja);
    radio->setPixmap(MaterialIcons::icon(activo ? QStringLiteral("radio_button_checked")
                                                : QStringLiteral("radio_button_unchecked"),
                                         activo ? t.scheme.primary : t.scheme.onSurfaceVariant)
                         .pixmap(20, 20));
    // Passed through label by label instead of in a loop over the children, because the remove
    // button and the expense tiles in this box must get their own clicks.
    radio->setAttribute(Qt::WA_TransparentForMouseEvents);
    fila->addWidget(radio);
    auto *titulos = new QVBoxLayout;
    QLabel *titulo = etiqueta(QStringLiteral("Comprobante %1").arg(c.grupo), caja, false, 700);
    titulo->setAttribute(Qt::WA_TransparentForMouseEvents);
    titulos->addWidget(titulo);
    if (c.idsGasto.isEmpty()) {
        QLabel *nota = etiqueta(activo ? QStringLiteral("Seleccionado — clic en un gasto arriba.")
                                       : QStringLiteral("Toca para seleccionar y asignar gastos."),
                                caja, true, 400, true);
        nota->setAttribute(Qt::WA_TransparentForMouseEvents);
        titulos->addWidget(nota);
    }
    fila->addLayout(titulos, 1);
    QLabel *subtotal = etiqueta(formatAppCurrency(subtotalComprobante(c), moneda()), caja, false, 700);
    subtotal->setWordWrap(false);
    subtotal->setAttribute(Qt::WA_TransparentForMouseEvents);
    fila->addWidget(subtotal);
    // Only an empty voucher offers removal here; one with expenses has to be emptied first.
    if (c.idsGasto.isEmpty()) {
        auto *quitar = new QToolButton(caja);
        quitar->setObjectName(QStringLiteral("quitarComprobante_%1").arg(c.grupo));
        quitar->setToolTip(QStringLiteral("Quitar comprobante vacío"));
        quitar->setAutoRaise(true);
        quitar->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), t.scheme.error));
        // Copied because c refers to an element of m_comprobantes, which the removal erases.
        const qint64 grupo = c.grupo;
        connect(quitar, &QToolButton::clicked, this, [this, grupo] { eliminarComprobante(grupo); });
        fila->addWidget(quitar);
    }
    col->addLayout(fila);
    for (const qint64 id : c.idsGasto) {
        const GastoPendiente *g = gastoDeId(id);
        if (!g)
            continue;
        QWidget *tile = tileGasto(*g, QStringLiteral("remove_circle_outline"), [this, id] { devolverABolsa(id); }, true);
        tile->setParent(caja);
        col->addWidget(tile);
    }
    const qint64 grupo = c.grupo;
    // Selecting rebuilds the lists while this very button is still emitting its signal, which
    // works because vaciar defers the deletion.
    connect(caja, &QPushButton::clicked, this, [this, grupo] {
        m_grupoActivo = grupo;
        reconstruir();
    });
    return caja;
}

// Every change of state ends here, so the widgets hold no state of their own. It also re-evaluates
// whether confirming is allowed.
void AgrupacionLibreComprobantesModal::reconstruir()
{
    vaciar(m_bolsaLista);
    vaciar(m_comprobantesLista);
    if (m_bolsa.isEmpty()) {
        auto *listo = new QLabel(QStringLiteral("✓  Listo: todos los gastos tienen comprobante."));
        listo->setObjectName(QStringLiteral("agrupacionListo"));
        listo->setWordWrap(true);
        const KorvanThemeData t = KorvanTheme::of(this);
        listo->setStyleSheet(QStringLiteral("QLabel { border-radius: 10px; padding: 10px; background: %1; color: %2; }")
                                 .arg(t.scheme.surfaceContainer.name(QColor::HexArgb),
                                      t.scheme.onSurfaceVariant.name(QColor::HexArgb)));
        m_bolsaLista->addWidget(listo);
    } else {
        for (const qint64 id : bolsa())
            if (const GastoPendiente *g = gastoDeId(id))
                m_bolsaLista->addWidget(
                    tileGasto(*g, QStringLiteral("add_circle_outline"), [this, id] { asignarAComprobanteActivo(id); }, false));
    }
    // Keeps the tiles packed at the top when they do not fill the area. It has to be added again
    // each time, as vaciar removes it with the rest.
    m_bolsaLista->addStretch(1);
    if (m_comprobantes.isEmpty()) {
        m_comprobantesLista->addWidget(
            etiqueta(QStringLiteral("Cada comprobante agrupa los gastos que irán en una misma factura."), this, true));
    } else {
        for (const Comprobante &c : std::as_const(m_comprobantes))
            m_comprobantesLista->addWidget(contenedorComprobante(c));
    }
    m_comprobantesLista->addStretch(1);
    m_confirmar->setEnabled(puedeConfirmar());
}
