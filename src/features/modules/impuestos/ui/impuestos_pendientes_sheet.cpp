/*
 * Shows the services still to be invoiced, with a switch for each, and estimates their IGV and
 * total from those enabled. A user action changes m_habilitados or m_considerarDetraccion,
 * reflejar then copies that state to the widgets, and a signal reports it last. The widgets are
 * never the source of truth: reflejar sets the switches with their signals blocked, so it does not
 * trigger another change. The coroutine at the end connects the signals to the caller's callbacks
 * and waits for the sheet to finish; changes are reported as they happen, not on closing.
 */
#include "features/modules/impuestos/ui/impuestos_pendientes_sheet.h"

#include "core/formatting/app_format.h"
#include "features/modules/impuestos/ui/impuestos_ui_parts.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_list_card.h"
#include "widgets/sheet_flow.h"
#include "widgets/themed_icon_view.h"
#include "widgets/transparent_scroll_area.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using namespace igv_ui;

namespace {

// A toggle is a QCheckBox with another style variant, so toggled and setChecked work on it as
// usual.
QCheckBox *interruptor(QWidget *parent, const QString &nombre)
{
    auto *s = new QCheckBox(parent);
    s->setObjectName(nombre);
    setKorvanStyleVariant(s, KorvanStyleVariant::switchToggle);
    return s;
}

// A glass chip: the icon and a small muted label, the value in bold below.
QWidget *metricChip(QWidget *parent, const QString &icono, const QString &rotulo, QRgb tinte, QLabel *&valor,
                    const QString &nombre)
{
    // The content is built without a parent and handed to the glass card at the end, which
    // receives the real one.
    auto *c = new QWidget;
    auto *col = new QVBoxLayout(c);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(6);
    // The tint is captured by value because the icon outlives this call.
    fila->addWidget(new ThemedIconView(icono, 16, [tinte](const QWidget *) { return color(tinte); }, c));
    fila->addWidget(etiqueta(c, nombre + QStringLiteral("Rotulo"), [](const QWidget *w) { return estilo(w, 11, 600, apagado(w)); },
                             rotulo),
                    1);
    col->addLayout(fila);
    // `valor` is a reference to the caller's pointer, so this line fills the sheet's own member;
    // reflejar later writes the figure through it.
    valor = etiqueta(c, nombre, [](const QWidget *w) { return estilo(w, 13, 800); });
    col->addWidget(valor);
    return KorvanPanels::serviciosGlassCard(parent, c, QMargins(12, 10, 12, 10), 16, false, color(tinte));
}

} // namespace

// The initialisers read m_entrada, not the parameter, which has been moved from. This needs
// m_entrada to be declared before the other two members, since C++ initialises members in
// declaration order.
ImpuestosPendientesSheet::ImpuestosPendientesSheet(ImpuestosPendientesEntrada entrada, QWidget *parent)
    : QWidget(parent)
    , m_entrada(std::move(entrada))
    , m_habilitados(m_entrada.habilitados)
    , m_considerarDetraccion(m_entrada.considerarDetraccion)
{
    setObjectName(QStringLiteral("ImpuestosPendientesSheet"));
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(24, 8, 24, 0);
    raiz->setSpacing(12);

    // Header.
    auto *cab = new QHBoxLayout;
    auto *textos = new QVBoxLayout;
    textos->setSpacing(6);
    textos->addWidget(etiqueta(this, QStringLiteral("IgvProyeccionTitulo"),
                               [](const QWidget *w) { return KorvanTheme::moduleSheetTitleStyle(w); },
                               QStringLiteral("Proyección fiscal")));
    Etiqueta *sub = etiqueta(this, QStringLiteral("IgvProyeccionSubtitulo"),
                             [](const QWidget *w) { return estilo(w, 12.5, 500, apagado(w)); },
                             QStringLiteral("Habilita pendientes para estimar el IGV por pagar"));
    sub->setWordWrap(true);
    textos->addWidget(sub);
    cab->addLayout(textos, 1);
    auto *cerrarBoton = new QToolButton(this);
    cerrarBoton->setObjectName(QStringLiteral("IgvProyeccionCerrar"));
    cerrarBoton->setToolTip(QStringLiteral("Cerrar"));
    cerrarBoton->setAutoRaise(true);
    cerrarBoton->setIconSize(QSize(20, 20));
    // The icon is built with a fixed colour from the theme, so it is set inside the theme hook and
    // not just once.
    followKorvanTheme(cerrarBoton, [cerrarBoton] {
        cerrarBoton->setIcon(MaterialIcons::icon(QStringLiteral("close_rounded"), KorvanTheme::of(cerrarBoton).scheme.onSurfaceVariant));
    });
    // The button only emits the signal; closing is left to whoever hosts the sheet.
    connect(cerrarBoton, &QToolButton::clicked, this, &ImpuestosPendientesSheet::cerrar);
    cab->addWidget(cerrarBoton, 0, Qt::AlignTop);
    raiz->addLayout(cab);

    // The three chips at equal widths.
    auto *chips = new QHBoxLayout;
    chips->setSpacing(10);
    chips->addWidget(metricChip(this, QStringLiteral("pending_actions_rounded"), QStringLiteral("Habilitados"), 0xFF1565C0,
                                m_chipHabilitados, QStringLiteral("IgvChipHabilitados")),
                     1);
    chips->addWidget(metricChip(this, QStringLiteral("receipt_long_outlined"), QStringLiteral("IGV"), kAmbar, m_chipIgv,
                                QStringLiteral("IgvChipIgv")),
                     1);
    chips->addWidget(metricChip(this, QStringLiteral("payments_outlined"), QStringLiteral("Total"), 0xFF7C3AED, m_chipTotal,
                                QStringLiteral("IgvChipTotal")),
                     1);
    raiz->addLayout(chips);

    // The detraction card.
    auto *det = new QWidget;
    auto *dfila = new QHBoxLayout(det);
    dfila->setContentsMargins(0, 0, 0, 0);
    dfila->setSpacing(12);
    // The colour is chosen when the function runs, from the same flag that drives the text and the
    // switch of this card.
    dfila->addWidget(new ThemedIconView(QStringLiteral("account_balance_wallet_outlined"), 22, [this](const QWidget *w) {
        return m_considerarDetraccion ? color(kTeal) : apagado(w);
    }, det));
    auto *dtextos = new QVBoxLayout;
    dtextos->setSpacing(2);
    dtextos->addWidget(etiqueta(det, QStringLiteral("IgvDetraccionTitulo"), [](const QWidget *w) { return estilo(w, 13, 700); },
                                QStringLiteral("Considerar detracción")));
    // The label starts without text; reflejar writes it and restyles it, because weight and colour
    // depend on the flag.
    m_detraccionTexto = etiqueta(det, QStringLiteral("IgvDetraccionTexto"), [this](const QWidget *w) {
        return m_considerarDetraccion ? estilo(w, 12, 600) : estilo(w, 12, 500, apagado(w));
    });
    dtextos->addWidget(m_detraccionTexto);
    dfila->addLayout(dtextos, 1);
    m_detraccion = interruptor(det, QStringLiteral("IgvDetraccionSwitch"));
    // Connecting before the first value is set is harmless: reflejar blocks the switch while
    // setting it, so opening the sheet reports no change.
    connect(m_detraccion, &QCheckBox::toggled, this, &ImpuestosPendientesSheet::setConsiderarDetraccion);
    dfila->addWidget(m_detraccion);
    raiz->addWidget(KorvanPanels::serviciosGlassCard(this, det, QMargins(14, 12, 14, 12), 18, false, color(kTeal)));

    // "Servicios pendientes" and the switch for all.
    auto *todos = new QHBoxLayout;
    todos->addWidget(etiqueta(this, QStringLiteral("IgvServiciosTitulo"), [](const QWidget *w) { return estilo(w, 13, 800); },
                              QStringLiteral("Servicios pendientes")),
                     1);
    m_todosTexto = etiqueta(this, QStringLiteral("IgvTodosTexto"), [](const QWidget *w) { return estilo(w, 12, 600, apagado(w)); });
    todos->addWidget(m_todosTexto);
    m_todos = interruptor(this, QStringLiteral("IgvTodosSwitch"));
    // Just a change by the user gets through here, since reflejar sets this switch with its
    // signals blocked.
    connect(m_todos, &QCheckBox::toggled, this, &ImpuestosPendientesSheet::toggleGlobal);
    todos->addWidget(m_todos);
    raiz->addLayout(todos);

    // The services, or why there are none.
    const bool hay = !m_entrada.pendientes.isEmpty();
    // An error wins even if the list holds rows. In this branch no service switch is created, so
    // m_interruptores stays empty and the loop in reflejar has nothing to do.
    if (m_entrada.estado.error || !hay) {
        Etiqueta *vacio = etiqueta(this, QStringLiteral("IgvSinServicios"),
                                   [](const QWidget *w) { return estilo(w, 13, 500, apagado(w)); },
                                   m_entrada.estado.error ? *m_entrada.estado.error
                                                          : QStringLiteral("Sin servicios pendientes de facturar."));
        vacio->setAlignment(Qt::AlignCenter);
        vacio->setWordWrap(true);
        raiz->addSpacing(32);
        raiz->addWidget(vacio);
        raiz->addSpacing(32);
        // Takes up the remaining height, so the message stays below the header instead of being
        // spread over the sheet.
        raiz->addStretch(1);
    } else {
        if (m_entrada.estado.enLimite) {
            raiz->addWidget(etiqueta(this, QStringLiteral("IgvListaCortada"),
                                     [](const QWidget *w) { return estilo(w, 11.5, 600, color(kAmbar)); },
                                     QStringLiteral("Se muestran los primeros ") + QString::number(m_entrada.pendientes.size())
                                         + QStringLiteral(" servicios pendientes.")));
        }
        auto *scroll = transparentVerticalScrollArea(this, QStringLiteral("IgvServiciosScroll"));
        auto *lista = new QWidget;
        auto *lcol = new QVBoxLayout(lista);
        // The outer layout has no bottom margin, so the list scrolls to the edge; these 28 pixels
        // keep its last card clear of it.
        lcol->setContentsMargins(0, 0, 0, 28);
        lcol->setSpacing(12);
        for (const FacturacionPendiente &s : std::as_const(m_entrada.pendientes)) {
            // The id is copied into the handlers below, so each one keeps its own service after
            // the loop has moved on.
            const qint64 id = s.idServicio;
            // A code made of blanks counts as missing and becomes a dash; otherwise surrounding
            // spaces are dropped.
            const QString codigo = s.codigo.trimmed().isEmpty() ? QStringLiteral("—") : s.codigo.trimmed();
            auto *titulo = new QWidget;
            auto *tfila = new QHBoxLayout(titulo);
            tfila->setContentsMargins(0, 0, 0, 0);
            tfila->setSpacing(6);
            tfila->addWidget(etiqueta(titulo, QStringLiteral("IgvServicioCodigo"), [](const QWidget *w) {
                return estilo(w, 13.5, 800, KorvanTheme::of(w).scheme.primary);
            }, codigo));
            tfila->addWidget(etiqueta(titulo, QStringLiteral("IgvServicioSep"), [](const QWidget *w) { return estilo(w, 13, 500, apagado(w)); },
                                      QStringLiteral("·")));
            Etiqueta *cliente = etiqueta(titulo, QStringLiteral("IgvServicioCliente"),
                                         [](const QWidget *w) { return estilo(w, 13, 600); }, s.clienteDisplayTabla());
            // With the Ignored policy the name's natural width does not count, so a long client
            // name takes what is left instead of widening the row. The minimum of 20 keeps a
            // little of it visible.
            cliente->setMinimumWidth(20);
            cliente->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            tfila->addWidget(cliente, 1);
            // A blank currency is taken as PEN. The same value formats both amounts and names the
            // currency in the suffix, as in "· No suma (USD)".
            const QString moneda = s.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : s.moneda.trimmed();
            QString meta = QStringLiteral("IGV ") + formatAppCurrency(s.igv, moneda) + QStringLiteral(" · Total ")
                + formatAppCurrency(s.total, moneda);
            // Another currency is listed but never added to the soles.
            if (!igvPendienteSumaEnProyeccion(s))
                meta += QStringLiteral(" · No suma (") + moneda + QLatin1Char(')');
            Etiqueta *metaLabel = etiqueta(nullptr, QStringLiteral("IgvServicioMeta"),
                                           [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w).withSize(pt(w, 11)); }, meta);
            QCheckBox *sw = interruptor(nullptr, QStringLiteral("IgvServicioSwitch"));
            // reflejar finds the switches by service id, so ids must be distinct: a second insert
            // with the same id would replace the first pointer, and that switch would no longer be
            // updated.
            m_interruptores.insert(id, sw);
            connect(sw, &QCheckBox::toggled, this, [this, id](bool on) { toggle(id, on); });
            // A tap on the card inverts the stored state, not the switch. reflejar then moves the
            // switch silently, so one tap does not come back through toggled as a second change.
            ModuleDataMasterListCard *card = KorvanListViews::moduleDataMasterListCard(
                lista, QStringLiteral("oper_servicios"), [this, id] { toggle(id, !m_habilitados.contains(id)); }, titulo,
                {metaLabel}, QMargins(0, 0, 0, 0), sw);
            card->setObjectName(QStringLiteral("IgvServicioCard"));
            lcol->addWidget(card);
        }
        lcol->addStretch(1);
        scroll->setWidget(lista);
        raiz->addWidget(scroll, 1);
    }
    // Fills the texts and switches from the initial state, once the widgets it writes to exist.
    reflejar();
}

// Without the empty check, 0 of 0 would count as all enabled. Comparing sizes is enough as long as
// m_habilitados holds ids from this list and those ids are distinct.
bool ImpuestosPendientesSheet::todosHabilitados() const
{
    return !m_entrada.pendientes.isEmpty() && m_habilitados.size() == m_entrada.pendientes.size();
}

// Works on a copy so that emitHabilitados can compare it with the current set and stay silent when
// nothing changed, for example when an id is enabled twice.
void ImpuestosPendientesSheet::toggle(qint64 idServicio, bool habilitar)
{
    QSet<qint64> copia = m_habilitados;
    if (habilitar)
        copia.insert(idServicio);
    else
        copia.remove(idServicio);
    emitHabilitados(std::move(copia));
}

// Builds the whole set in one go, so switching five services on sends one signal instead of five.
void ImpuestosPendientesSheet::toggleGlobal(bool todos)
{
    emitHabilitados(todos ? igvIdsDe(m_entrada.pendientes) : QSet<qint64>());
}

// The flag is stored and shown before the signal leaves, so a listener that looks back at the
// sheet finds it up to date.
void ImpuestosPendientesSheet::setConsiderarDetraccion(bool considerar)
{
    if (considerar == m_considerarDetraccion)
        return;
    m_considerarDetraccion = considerar;
    reflejar();
    emit considerarDetraccionChanged(considerar);
}

void ImpuestosPendientesSheet::emitHabilitados(QSet<qint64> habilitados)
{
    // An equal set sends no signal, but the widgets are still refreshed: a switch that was moved
    // without changing the set returns to the stored state.
    if (habilitados == m_habilitados) {
        reflejar();
        return;
    }
    m_habilitados = std::move(habilitados);
    reflejar();
    // Listeners receive the complete set, not the difference, so they can replace what they hold.
    emit habilitadosChanged(m_habilitados);
}

// Derives the display from the two state members and emits nothing itself. Code that changes
// either member must call it afterwards, or the chips and switches go stale.
void ImpuestosPendientesSheet::reflejar()
{
    const bool error = m_entrada.estado.error.has_value();
    const IgvProyeccion p = igvProyeccion(m_habilitados, m_entrada.pendientes);
    // With 2 of 5 services enabled the chip reads "2 / 5". After an error the three chips show a
    // dash, because zeros would look like a real result.
    m_chipHabilitados->setText(error ? QStringLiteral("—")
                                     : QString::number(m_habilitados.size()) + QStringLiteral(" / ")
                                           + QString::number(m_entrada.pendientes.size()));
    m_chipIgv->setText(error ? QStringLiteral("—") : monto(p.igv));
    m_chipTotal->setText(error ? QStringLiteral("—") : monto(p.total));
    m_detraccionTexto->setText(m_considerarDetraccion ? monto(m_entrada.detraccionMes)
                                                      : QStringLiteral("No descuenta del IGV por pagar"));
    // The style function depends on the flag, so changing the text alone would leave the previous
    // weight and colour.
    static_cast<Etiqueta *>(m_detraccionTexto)->reestilar();
    const bool todos = todosHabilitados();
    m_todosTexto->setText(todos ? QStringLiteral("Todos") : QStringLiteral("Ninguno"));
    {
        // setChecked emits toggled. Unblocked, switching off one service of five would set this
        // switch to off, call toggleGlobal(false) and clear the other four as well. The braces end
        // the block as soon as both switches are set.
        const QSignalBlocker b1(m_todos);
        const QSignalBlocker b2(m_detraccion);
        m_todos->setChecked(todos);
        m_todos->setEnabled(!m_entrada.pendientes.isEmpty());
        m_detraccion->setChecked(m_considerarDetraccion);
    }
    for (auto it = m_interruptores.cbegin(); it != m_interruptores.cend(); ++it) {
        // Blocked for the same reason: otherwise each correction would call toggle and start a
        // nested refresh during this loop.
        const QSignalBlocker b(it.value());
        it.value()->setChecked(m_habilitados.contains(it.key()));
    }
    // No call above addresses the wallet icon, although its colour depends on
    // m_considerarDetraccion; this queues a repaint of the sheet's area, children included.
    update();
}

// The parameters are taken by value so that they live in the coroutine's frame while it is
// suspended; references to the caller's temporaries could dangle after the first co_await. Either
// callback may be empty.
QCoro::Task<void> showImpuestosPendientesSheet(QWidget *context, ImpuestosPendientesEntrada entrada,
                                               std::function<void(const QSet<qint64> &)> onHabilitados,
                                               std::function<void(bool)> onDetraccion)
{
    SheetFlowOptions flow;
    flow.frame = SheetFrame::fill;
    flow.objectName = QStringLiteral("ImpuestosPendientesDialog");
    flow.sheet.alwaysBottomSheet = true;
    flow.sheet.expandSheetToMaxHeight = true;
    // Captures by reference, which holds because the frame outlives the awaited sheet. It moves
    // the entry and both callbacks out, so it is meant for a single call; a second one would find
    // them moved from.
    auto make = [&entrada, &onHabilitados, &onDetraccion](ModuleSheet<bool> &sheet, QWidget *parent) {
        auto *body = new ImpuestosPendientesSheet(std::move(entrada), parent);
        // With `body` as context object, the connection and the callback stored in it go away
        // together with the sheet's content.
        QObject::connect(body, &ImpuestosPendientesSheet::habilitadosChanged, body,
                         [f = std::move(onHabilitados)](const QSet<qint64> &ids) {
                             if (f)
                                 f(ids);
                         });
        QObject::connect(body, &ImpuestosPendientesSheet::considerarDetraccionChanged, body, [f = std::move(onDetraccion)](bool on) {
            if (f)
                f(on);
        });
        // reject() serves as a plain close here: nothing is lost, since the callbacks have already
        // received the changes.
        QObject::connect(body, &ImpuestosPendientesSheet::cerrar, &sheet, [s = &sheet] { s->reject(); });
        return FinanzasSheetTheme::wrapFormScope(&sheet, FinanzasSheetTheme::sheetShell(&sheet, body));
    };
    // The bool result is dropped; awaiting it only tells the caller that the sheet is done.
    co_await openSheet<bool>(context, flow, make);
}
