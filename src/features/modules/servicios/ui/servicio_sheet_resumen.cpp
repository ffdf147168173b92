/*
 * Shows the whole service as a column of read-only cards. `fuentes` gathers the saved service, the
 * live form values and the register lists, `resumenCards` turns them into plain card data, and
 * `refresh` compares that with the cards on screen and builds new widgets only when something
 * differs. `m_cards` and `m_views` run in parallel, card by card, and `buildViews` is where the
 * views are replaced. A sheet rebuild or a register change goes through `refresh`, while a change
 * of theme or parent rebuilds the same cards, since only their looks are out of date.
 */
#include "features/modules/servicios/ui/servicio_sheet_resumen.h"

#include "core/async/async.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/clamped_text.h"
#include "widgets/korvan_panels.h"
#include "widgets/sheet_layout_parts.h"
#include "widgets/themed_icon_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace resumen_rules = servicio_resumen_tab;

namespace {

const QString kResumenTag = QStringLiteral("[ServicioSheetResumen]");

// The pill behind a state's label, in the state's colours.
class ResumenEstadoPill : public QWidget
{
public:
    // Keeps the state as it was given for the colour lookup and shows a capitalised copy in the
    // label.
    ResumenEstadoPill(const QString &estado, QWidget *parent)
        : QWidget(parent)
        , m_estado(estado)
    {
        // Fixed in both directions, so the pill stays as large as its label and margins and is not
        // stretched by the row.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 3, 10, 3);
        m_label = new QLabel(resumen_rules::capitalizeEstado(estado), this);
        m_label->setObjectName(QStringLiteral("servicioResumenChipLabel"));
        m_label->setTextFormat(Qt::PlainText);
        row->addWidget(m_label);
        // The label's style has to be applied again for a new theme. Fill and border are painted
        // by hand, so they need the explicit `update`.
        followKorvanTheme(this, [this] {
            korvanChipLabelStyle(KorvanTheme::statusChipColors(this, m_estado).text).applyTo(m_label);
            update();
        });
    }
    QLabel *label() const { return m_label; }

protected:
    // The colours are looked up at each paint, so no stored copy can fall behind the theme.
    void paintEvent(QPaintEvent *) override
    {
        const KorvanStatusChipColors c = KorvanTheme::statusChipColors(this, m_estado);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen of width 1 is centred on the outline, so half a pixel is taken off each side to
        // keep the border inside the widget. A pill of 60 by 22 gives a box of 59 by 21 and a
        // radius of 10.5, which makes both ends half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = box.height() / 2;
        painter.setPen(QPen(c.border, 1));
        painter.setBrush(c.fill);
        painter.drawRoundedRect(box, radius, radius);
    }

private:
    QString m_estado;
    QLabel *m_label;
};

// Plain text is set explicitly because a `QLabel` otherwise guesses the format and could render a
// text that looks like markup.
QLabel *resumenPlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Splits the combined state and mode text once. The state goes into the pill, and an automatic
// mode adds a small caption above it, both against the right edge.
ServicioEstadoChips::ServicioEstadoChips(const QString &estadoYModo, QWidget *parent)
    : QWidget(parent)
    , m_estado(resumen_rules::parseEstadoYAutomatico(estadoYModo))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    if (m_estado.automatico) {
        m_caption = resumenPlainLabel(QStringLiteral("Automático"), this);
        m_caption->setObjectName(QStringLiteral("servicioResumenChipAutomatico"));
        column->addWidget(m_caption, 0, Qt::AlignRight);
    }
    auto *pill = new ResumenEstadoPill(m_estado.estado, this);
    m_chipLabel = pill->label();
    column->addWidget(pill, 0, Qt::AlignRight);
    // Without an automatic mode there is no caption, so the theme callback that uses the pointer
    // is not registered at all. The pill follows the theme by itself.
    if (m_caption) {
        followKorvanTheme(this, [this] {
            const KorvanThemeData t = KorvanTheme::of(this);
            t.text.labelSmall.withWeight(600).withColor(t.scheme.onSurfaceVariant).applyTo(m_caption);
        });
    }
}

// Connects the tab to what can change its content, then fills it. The cards themselves are not
// made here but by the first `refresh`.
ServicioSheetResumenTab::ServicioSheetResumenTab(ServicioSheet &sheet, QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet)
{
    setObjectName(QStringLiteral("servicioTabResumen"));
    m_column = scrollingColumn(this);
    m_column->setContentsMargins(0, 12, 0, 16);
    m_column->setSpacing(12);
    connect(&m_sheet, &ServicioSheet::rebuilt, this, &ServicioSheetResumenTab::refresh);
    // A register that loads or changes may name what was only an id before.
    const ServicioSheetDeps &deps = m_sheet.deps();
    // The registers have different types, so they are cast to their common base to share one loop.
    // One that the sheet was not given is null and is skipped.
    for (RegisterController *register_ :
         {static_cast<RegisterController *>(deps.clientes), static_cast<RegisterController *>(deps.ejecutoras),
          static_cast<RegisterController *>(deps.conductores), static_cast<RegisterController *>(deps.vehiculos),
          static_cast<RegisterController *>(deps.fletes)})
        if (register_)
            connect(register_, &RegisterController::changed, this, &ServicioSheetResumenTab::refresh);
    // Colours and fonts are the theme's: a light/dark swap lays the cards out again.
    followKorvanTheme(this, [this] {
        // Until the first `refresh` there are no cards, so a theme notice that comes earlier has
        // nothing to lay out.
        if (!m_cards.isEmpty())
            buildViews();
    });
    refresh();
}

// Takes a full copy of what the cards depend on. Saved service and form values are handed over
// side by side, and nothing is decided here about which of them a card shows.
resumen_rules::ResumenFuentes ServicioSheetResumenTab::fuentes() const
{
    const ServicioSheet &sh = m_sheet;
    resumen_rules::ResumenFuentes f;
    // The saved service goes in as the sheet holds it, while the observations further down are
    // worked out from the sheet's snapshot.
    f.servicio = sh.servicio();
    resumen_rules::ResumenFormulario &form = f.form;
    form.codigo = sh.form().codigo().text();
    form.fechaServicio = sh.form().fechaServicio();
    form.idCliente = sh.form().idCliente();
    form.idEjecutora = sh.form().idEjecutora();
    form.idConductor = sh.form().idConductor();
    form.idVehiculo = sh.form().idVehiculo();
    form.idVehiculoSecundario = sh.form().idVehiculoSecundario();
    form.idFlete = sh.form().idFlete();
    // Number, weight and bag count are passed as the text in their fields, unparsed, so an
    // unfinished entry reaches the card rules as it was typed.
    form.numeroGuiaRemision = sh.form().numeroGuiaRemision().text();
    form.fechaGuiaRemision = sh.form().fechaGuiaRemision();
    form.estadoRemitente = sh.estadoRemitente();
    form.modoRemitente = sh.modoRemitente();
    form.numeroGuiaTransportista = sh.form().numeroGuiaTransportista().text();
    form.fechaGuiaTransportista = sh.form().fechaGuiaTransportista();
    form.estadoTransportista = sh.estadoTransportista();
    form.modoTransportista = sh.modoTransportista();
    form.fechaTicket = sh.fechaTicket();
    form.estadoTicket = sh.estadoTicket();
    form.modoTicket = sh.modoTicket();
    form.unidadTicket = sh.unidadTicket();
    form.pesoTicket = sh.pesoTicketCtrl().text();
    form.cantidadBolsas = sh.cantidadBolsasCtrl().text();

    // Whole lists: a search typed in a register screen must not hide a party of this service.
    f.clientes = sh.deps().clientesCargados();
    f.ejecutoras = sh.deps().ejecutorasActivas();
    f.conductores = sh.deps().conductoresActivos();
    f.vehiculos = sh.deps().vehiculosActivos();
    f.fletes = sh.fletesActivos();

    f.observaciones = sh.observacionesValidacionesPorEtapa(sh.snapshot());
    f.requiereBolsas = sh.servicioTicketRequiereCantidadBolsas();
    f.requierePesaje = sh.servicioTicketRequierePesajeBal();
    f.tarifaLabel = sh.fleteTipoTarifaLabelEs();
    return f;
}

// The sheet and the registers signal far more often than the summary changes, so the new cards are
// compared by value first and equal ones leave the widgets alone.
void ServicioSheetResumenTab::refresh()
{
    QList<resumen_rules::ResumenCard> cards = resumen_rules::resumenCards(fuentes());
    // The count matters as well: equal card data is no reason to stop if the views for it have not
    // been built.
    if (cards == m_cards && m_views.size() == cards.size())
        return;
    // Stored before building, because `buildViews` reads `m_cards` and takes no argument.
    m_cards = std::move(cards);
    buildViews();
}

void ServicioSheetResumenTab::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Made before the sheet takes it in, the cards carry the looks of no
    // scope; inside the sheet they take the compact sheet's.
    if (event->type() == QEvent::ParentChange && !m_cards.isEmpty())
        buildViews();
}

// Finds a card's widget by its key through the shared index of both lists. The result is null for
// an unknown key, so callers have to test it.
QWidget *ServicioSheetResumenTab::cardView(const QString &key) const
{
    for (int i = 0; i < m_cards.size() && i < m_views.size(); ++i)
        if (m_cards.at(i).key == key)
            return m_views.at(i);
    return nullptr;
}

// Null both when the card does not exist and when it has no observation. The search goes by object
// name, so it depends on the name set in `buildCard`.
QPushButton *ServicioSheetResumenTab::observacionButton(const QString &key) const
{
    QWidget *view = cardView(key);
    return view ? view->findChild<QPushButton *>(QStringLiteral("servicioResumenVerObservacion")) : nullptr;
}

// Replaces all the views with new ones for the current `m_cards`; there is no update of single
// cards.
void ServicioSheetResumenTab::buildViews()
{
    // Old cards are hidden at once but deleted later, from the event loop, so a card whose button
    // is still handling a click is not destroyed under it. The pointers are guarded, so a view
    // that is already gone is skipped.
    for (const QPointer<QWidget> &view : std::as_const(m_views)) {
        if (view) {
            m_column->removeWidget(view);
            view->hide();
            view->deleteLater();
        }
    }
    // Emptied before the new views are appended, otherwise the positions would no longer match
    // those in `m_cards`.
    m_views.clear();
    // The stretch at the end goes too and comes back after the cards.
    while (QLayoutItem *item = m_column->takeAt(0))
        delete item;
    for (const resumen_rules::ResumenCard &card : std::as_const(m_cards)) {
        QWidget *view = buildCard(card);
        // A new card has no parent; adding it to the column gives it one, and with that an owner.
        m_column->addWidget(view);
        m_views.append(view);
    }
    // Takes up the spare height, so a few short cards stay together at the top and do not spread
    // out.
    m_column->addStretch(1);
}

// Builds the title line, the rows and, if there is one, the observation button into a body, then
// wraps that body in the glass surface that is returned.
QWidget *ServicioSheetResumenTab::buildCard(const resumen_rules::ResumenCard &card)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The theme is read from the tab and not from `body`, which has no parent yet and so does not
    // stand in the sheet's scope.
    const KorvanThemeData t = KorvanTheme::of(this);
    const KorvanColorScheme &s = t.scheme;
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    // An observed card gives up its own icon for the warning sign, which the callback below paints
    // in the error colour.
    const QString icon = card.observado ? QStringLiteral("warning_amber_rounded") : card.icon;
    const bool observado = card.observado;
    auto *iconView = new ThemedIconView(
        icon, 18,
        [observado](const QWidget *w) {
            const KorvanColorScheme &sc = KorvanTheme::of(w).scheme;
            return observado ? sc.error : sc.onSurfaceVariant;
        },
        body);
    iconView->setObjectName(QStringLiteral("servicioResumenCardIcon"));
    iconView->setFixedSize(18, 18);
    iconView->setToolTip(observado ? QStringLiteral("Observado") : QString());
    title->addWidget(iconView, 0, Qt::AlignVCenter);
    auto *titleLabel = new ClampedTextLabel(card.title, 1, body);
    titleLabel->setObjectName(QStringLiteral("servicioResumenCardTitle"));
    KorvanTheme::cardTitleStyle(this).withColor(s.onSurface).applyTo(titleLabel);
    // A trailing text shares the line with the title at 2 to 3: with 500 pixels to divide, about
    // 200 go to the title and 300 to the trailing text. Without one the title takes all of it.
    // Both are held to one line.
    if (card.trailing) {
        title->addWidget(titleLabel, 2, Qt::AlignVCenter);
        auto *trailing = new ClampedTextLabel(*card.trailing, 1, body);
        trailing->setObjectName(QStringLiteral("servicioResumenCardTrailing"));
        trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t.text.titleLarge.withSize(18).withWeight(800).withColor(s.onSurface).applyTo(trailing);
        title->addWidget(trailing, 3, Qt::AlignVCenter);
    } else {
        title->addWidget(titleLabel, 1, Qt::AlignVCenter);
    }
    column->addLayout(title);

    for (const resumen_rules::ResumenFila &fila : card.filas)
        column->addWidget(buildRow(fila, body));

    // Depends on the card having an observation to show, not on the `observado` flag, which
    // governs the icon and the border.
    if (card.observacion) {
        auto *button = new QPushButton(QStringLiteral("Ver detalle de la observación"), body);
        button->setObjectName(QStringLiteral("servicioResumenVerObservacion"));
        setKorvanStyleVariant(button, KorvanStyleVariant::textButton);
        button->setIcon(MaterialIcons::icon(QStringLiteral("info_outline"), s.primary));
        // Copied because `card` is only a reference into `m_cards`, which the next `refresh` may
        // replace while the button's handler still needs the texts.
        const resumen_rules::ResumenObservacion obs = *card.observacion;
        connect(button, &QPushButton::clicked, this, [this, obs] {
            startDetached(m_sheet.showObservacionesDetalleDialog(obs.textos, obs.titulo, obs.accionesTransportista),
                          kResumenTag);
        });
        column->addWidget(button, 0, Qt::AlignLeft);
    }

    // A card without a tint passes no colour on, which is different from passing a black or
    // transparent one.
    const std::optional<QColor> tint =
        card.tint ? std::optional<QColor>(QColor::fromRgba(*card.tint)) : std::nullopt;
    // The look is a callback and not a fixed value, so it can be worked out for the widget it is
    // drawn on. It captures by value, since it is used after this function has returned.
    auto *surface = new KorvanSurface(
        body, QMargins(16, 14, 16, 14),
        [tint, observado](const QWidget *context) {
            // The glass colours are the summary's: the tint normalised, over the
            // surface container, lighter at the top-left and darker at the bottom-right.
            const KorvanGlassColors c = KorvanPanels::glassPanelColors(context, tint);
            KorvanSurfaceLook look;
            look.fill = c.mid;
            look.gradient = {{0.0, c.start}, {0.62, c.mid}, {1.0, c.end}};
            // An observed card swaps the glass border for the error colour at 60 percent opacity;
            // its fill and gradient stay those of the other cards.
            look.border = observado ? korvan_color::withAlpha(KorvanTheme::of(context).scheme.error, 0.60) : c.border;
            look.borderWidth = 1;
            look.radius = 18;
            return look;
        });
    // The card's key is part of the object name, which tells the surfaces apart from outside.
    surface->setObjectName(QStringLiteral("servicioResumenCard_") + card.key);
    surface->setProperty("observado", card.observado);
    return surface;
}

// Lays out one line with the label on the left and the value on the right, at 2 to 3. The kind of
// value decides which widgets stand on the right.
QWidget *ServicioSheetResumenTab::buildRow(const resumen_rules::ResumenFila &fila, QWidget *parent)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const KorvanColorScheme &s = t.scheme;
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("servicioResumenFila"));
    row->setProperty("label", fila.label);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto *label = new ClampedTextLabel(fila.label, 2, row);
    label->setObjectName(QStringLiteral("servicioResumenFilaLabel"));
    KorvanTheme::cardMetaStyle(this).applyTo(label);
    line->addWidget(label, 2, Qt::AlignTop);

    // Shared by the text and vehicle rows so that both are aligned and styled alike. It captures
    // by reference, which holds because it is called only within this function.
    const auto valueLabel = [&](const QString &text, int lines, int weight, const QColor &color) {
        auto *v = new ClampedTextLabel(text, lines, row);
        v->setAlignment(Qt::AlignRight | Qt::AlignTop);
        t.text.bodyMedium.withWeight(weight).withColor(color).applyTo(v);
        return v;
    };
    switch (fila.tipo) {
    case resumen_rules::ResumenValor::texto: {
        // The number of lines comes from the row itself, so a long value can be given more room
        // than a short one.
        ClampedTextLabel *value = valueLabel(fila.value, fila.maxLines, 700, s.onSurface);
        value->setObjectName(QStringLiteral("servicioResumenFilaValor"));
        line->addWidget(value, 3, Qt::AlignTop);
        break;
    }
    case resumen_rules::ResumenValor::vehiculo: {
        // The value holds the plate and the rest of the vehicle's text in one string. The plate
        // gets the heavier first line, and the second is added only when the rest is not blank, so
        // a bare plate leaves no empty line.
        const auto [placa, resto] = resumen_rules::splitCompuestoPlaca(fila.value);
        auto *values = new QVBoxLayout;
        values->setSpacing(1);
        ClampedTextLabel *plate = valueLabel(placa, 1, 800, s.onSurface);
        plate->setObjectName(QStringLiteral("servicioResumenFilaValor"));
        values->addWidget(plate);
        if (!resto.trimmed().isEmpty()) {
            ClampedTextLabel *second = valueLabel(resto, 1, 500, s.onSurfaceVariant);
            second->setObjectName(QStringLiteral("servicioResumenFilaSegunda"));
            values->addWidget(second);
        }
        line->addLayout(values, 3);
        break;
    }
    case resumen_rules::ResumenValor::chips: {
        // The row's value still holds state and mode together; the chips widget separates them
        // itself.
        auto *chips = new ServicioEstadoChips(fila.value, row);
        chips->setObjectName(QStringLiteral("servicioResumenChips"));
        line->addWidget(chips, 3, Qt::AlignTop | Qt::AlignRight);
        break;
    }
    }
    return row;
}

ServicioSheetResumenTab *ServicioSheet::resumenTab() const
{
    return m_resumenTab;
}
