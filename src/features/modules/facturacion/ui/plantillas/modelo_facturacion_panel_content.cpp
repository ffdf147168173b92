/*
 * Lays out the configuration cards of the chosen panel and pairs them with previews of the
 * resulting document, either on the back of a flipping card or as a live section below. The inputs
 * point to a draft owned elsewhere, and an Estructura value summarises what the layout depends on:
 * if it changed, layoutPanel() builds new widgets, otherwise only previews and menus are updated.
 * Edits in the cards return through handleChanged(), which signals the host and queues one sync
 * for later. Flip previews show stored snapshots, while the live section reads the draft anew at
 * each render.
 */
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_panel_content.h"

#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"
#include "features/modules/facturacion/plantillas/models/modelo_plantilla_engine.h"
#include "features/modules/facturacion/ui/plantillas/plantilla_variable_menu_button.h"
#include "widgets/finanzas_sheet_theme.h"

#include <QVBoxLayout>

#include <algorithm>

namespace {

// Hides at once but deletes from the event loop, so a widget can be retired while one of its own
// signals is still being handled. Null is accepted.
void retirarPanel(QWidget *w)
{
    if (!w)
        return;
    w->hide();
    w->deleteLater();
}

} // namespace

ModeloFacturacionPanelContent::ModeloFacturacionPanelContent(QWidget *parent, int flipMs)
    : QWidget(parent)
    , m_flipMs(flipMs)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

// Collects what decides the layout, for comparison with m_estructura. seleccionadaActiva is
// included so that switching off the selected complement leads back to the hub.
ModeloFacturacionPanelContent::Estructura ModeloFacturacionPanelContent::estructura() const
{
    Estructura e;
    e.key.panel = m_in.panel;
    if (m_in.secciones.draft)
        e.key.flags = modeloPreviewFlags(*m_in.secciones.draft);
    e.seleccionada = m_in.seleccionada;
    if (m_in.seleccionada && m_in.secciones.draft)
        e.seleccionadaActiva = modelo_complemento::isActive(*m_in.secciones.draft, *m_in.seleccionada);
    return e;
}

// The callback that came with the inputs is replaced by one leading to handleChanged(). The
// QPointer turns it into a no-op if a control still holds it after this widget is gone.
void ModeloFacturacionPanelContent::setInputs(ModeloPanelInputs inputs)
{
    m_in = std::move(inputs);
    QPointer<ModeloFacturacionPanelContent> self(this);
    m_in.secciones.onChanged = [self] {
        if (self)
            self->handleChanged();
    };
    if (!m_estructura || !(*m_estructura == estructura()))
        layoutPanel();
    else
        refresh();
}

// Needs a draft, which it dereferences unchecked. Although const, it can modify that draft through
// the pointer when the instalments are synchronised.
ComprobanteEmisionPreviewData ModeloFacturacionPanelContent::snapshot() const
{
    ModeloFacturacionDraft &draft = *m_in.secciones.draft;
    // The instalment rules follow the lines before the preview reads them.
    draft.sincronizarCuotasPagoReglas();
    return ComprobanteEmisionPreviewData::fromDraft(draft, m_in.secciones.cliente, m_in.cuentaDetraccionBn,
                                                    m_in.secciones.valoresCuentas, m_in.contexto);
}

// Builds the panel from scratch. m_entries must be filled before the cards, because pairedRow()
// and renderLive() look their previews up in it.
void ModeloFacturacionPanelContent::layoutPanel()
{
    if (!m_in.secciones.draft)
        return;
    ++m_layouts;
    const Estructura e = estructura();
    // Other preview sections: what was taken for the old ones no longer holds.
    if (m_layoutKey && !(*m_layoutKey == e.key)) {
        m_snapshots.clear();
        m_abierta.reset();
    }
    // The key holds only panel and flags. Choosing another complement with the same flags changes
    // m_estructura but not this key, so the snapshots survive.
    m_layoutKey = e.key;
    m_estructura = e;
    retirarPanel(m_content);
    m_filas.clear();
    // The live widgets sit inside the content just retired, so the pointers are dropped before
    // renderLive() can use them again.
    m_live = nullptr;
    m_liveHost = nullptr;

    const ModeloPreviewFlags &f = e.key.flags;
    m_entries = ComprobanteEmisionPreviewSections::entries(this, f.detraccion, f.documentos, f.direccionEntrega,
                                                           f.observaciones, f.credito);
    const ModeloFacturacionConfigSections secciones(m_in.secciones);
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    switch (m_in.panel) {
    case ModeloEditorPanel::complementos: {
        const std::optional<ModeloComplementoOpcion> sel = m_in.seleccionada;
        // The hub is shown when nothing is selected and also when the selected complement is
        // inactive in the draft.
        if (!sel || !e.seleccionadaActiva) {
            column->addWidget(secciones.buildComplementosHub(content));
        } else {
            column->addSpacing(8);
            column->addWidget(pairedRow(secciones.buildComplementoEntry(content, *sel)));
        }
        break;
    }
    case ModeloEditorPanel::detalle: {
        const QList<ConfigSectionEntry> cards = secciones.buildEntriesForPanel(content, m_in.panel);
        QStringList titulos;
        for (const EmisionPreviewSectionEntry &x : std::as_const(m_entries))
            titulos << x.titulo;
        const int detalle = int(titulos.indexOf(QStringLiteral("Detalle")));
        if (!cards.isEmpty())
            column->addWidget(cards.first().toCard(content));
        // The arrow links the card to its preview, so it needs both.
        if (!cards.isEmpty() && detalle >= 0) {
            column->addSpacing(8);
            column->addWidget(new EditorSeccionFlecha(content), 0, Qt::AlignHCenter);
            column->addSpacing(8);
        }
        if (detalle >= 0) {
            auto *host = new QWidget;
            auto *hostColumn = new QVBoxLayout(host);
            hostColumn->setContentsMargins(0, 0, 0, 0);
            // Set before renderLive() runs, which does nothing without a host.
            m_liveHost = host;
            QWidget *seccion = FinanzasSheetTheme::groupedSection(content, host, QStringLiteral("visibility_outlined"),
                                                                  QStringLiteral("Vista previa"));
            seccion->setObjectName(QStringLiteral("ModeloVistaPreviaEnVivo"));
            column->addWidget(seccion);
            renderLive();
        }
        break;
    }
    case ModeloEditorPanel::general: {
        const QList<ConfigSectionEntry> cards = secciones.buildEntriesForPanel(content, m_in.panel);
        for (int i = 0; i < cards.size(); ++i) {
            if (i > 0)
                column->addSpacing(24);
            column->addWidget(pairedRow(cards.at(i)));
        }
        break;
    }
    }
    column->addStretch(1);
    // A preview whose card is no longer laid out is closed.
    if (m_abierta && std::none_of(m_filas.cbegin(), m_filas.cend(), [this](const Fila &f) { return f.titulo == *m_abierta; }))
        m_abierta.reset();
    // Assigned before syncMenus(), which searches this widget for its menus.
    m_content = content;
    m_column->addWidget(content);
    syncMenus();
}

// Builds a card that flips to its preview, or the plain card if it wants no preview or no entry
// matches its title.
QWidget *ModeloFacturacionPanelContent::pairedRow(const ConfigSectionEntry &card)
{
    QStringList titulos;
    for (const EmisionPreviewSectionEntry &x : std::as_const(m_entries))
        titulos << x.titulo;
    const int entrada = indicePreviewPara(titulos, card.titulo);
    if (!card.conVistaPrevia || entrada < 0)
        return card.toCard(this);

    Fila fila;
    fila.titulo = card.titulo;
    fila.entrada = entrada;
    auto *frente = new EditorSeccionPreviewTrigger;
    frente->setObjectName(QStringLiteral("ModeloPreviewTrigger"));
    fila.frente = frente;
    QWidget *front = card.toCard(this, frente);
    auto *dorsoHost = new QWidget;
    auto *dorsoColumn = new QVBoxLayout(dorsoHost);
    dorsoColumn->setContentsMargins(0, 0, 0, 0);
    fila.dorsoHost = dorsoHost;
    auto *flip = new EditorSeccionFlipPreview(front, dorsoHost, nullptr, m_flipMs);
    flip->setObjectName(QStringLiteral("ModeloFlip_") + card.titulo);
    fila.flip = flip;
    const QString titulo = card.titulo;
    // Captures the title and not the row, because appending to m_filas can move the rows in
    // memory.
    connect(frente, &QPushButton::clicked, this, [this, titulo] { togglePreview(titulo); });
    // A preview that was open before a new layout is opened again, provided its snapshot was kept.
    const bool abierta = m_abierta == titulo && m_snapshots.contains(titulo);
    frente->setShowing(abierta);
    // Appended before renderDorso(), which writes the back trigger into the stored row; a change
    // to the local copy afterwards would be lost.
    m_filas.append(fila);
    if (abierta) {
        renderDorso(m_filas.last());
        flip->setShowPreview(true);
    }
    return flip;
}

// Rebuilds the back of a card from its stored snapshot, not from the draft, so callers that want
// current data must insert a new snapshot first.
void ModeloFacturacionPanelContent::renderDorso(Fila &fila)
{
    if (!fila.dorsoHost || fila.entrada < 0 || fila.entrada >= m_entries.size())
        return;
    const auto it = m_snapshots.constFind(fila.titulo);
    if (it == m_snapshots.constEnd())
        return;
    QLayout *layout = fila.dorsoHost->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        retirarPanel(item->widget());
        delete item;
    }
    auto *dorso = new EditorSeccionPreviewTrigger;
    dorso->setObjectName(QStringLiteral("ModeloPreviewTriggerDorso"));
    dorso->setShowing(true);
    const QString titulo = fila.titulo;
    connect(dorso, &QPushButton::clicked, this, [this, titulo] { togglePreview(titulo); });
    fila.dorso = dorso;
    layout->addWidget(m_entries.at(fila.entrada).toCard(this, *it, dorso));
}

// Does nothing outside the detail panel, since only that layout sets m_liveHost.
void ModeloFacturacionPanelContent::renderLive()
{
    if (!m_liveHost)
        return;
    QStringList titulos;
    for (const EmisionPreviewSectionEntry &x : std::as_const(m_entries))
        titulos << x.titulo;
    const int detalle = int(titulos.indexOf(QStringLiteral("Detalle")));
    if (detalle < 0)
        return;
    retirarPanel(m_live);
    QWidget *live = m_entries.at(detalle).body(this, snapshot());
    live->setObjectName(QStringLiteral("ModeloVistaPreviaDetalle"));
    m_liveHost->layout()->addWidget(live);
    m_live = live;
}

void ModeloFacturacionPanelContent::togglePreview(const QString &titulo)
{
    Fila *fila = nullptr;
    for (Fila &f : m_filas)
        if (f.titulo == titulo)
            fila = &f;
    if (!fila || !fila->flip)
        return;
    // A second toggle of the same title closes it. Its snapshot stays stored but is overwritten at
    // the next opening.
    if (m_abierta == titulo) {
        m_abierta.reset();
        fila->flip->setShowPreview(false);
        if (fila->frente)
            fila->frente->setShowing(false);
        return;
    }
    // One preview open at a time.
    for (Fila &otra : m_filas) {
        if (otra.titulo != titulo && otra.flip) {
            otra.flip->setShowPreview(false);
            if (otra.frente)
                otra.frente->setShowing(false);
        }
    }
    m_abierta = titulo;
    // The snapshot is stored and the back drawn before the flip starts, so the turn reveals
    // current content.
    m_snapshots.insert(titulo, snapshot());
    renderDorso(*fila);
    if (fila->frente)
        fila->frente->setShowing(true);
    fila->flip->setShowPreview(true);
}

void ModeloFacturacionPanelContent::refresh()
{
    if (!m_in.secciones.draft)
        return;
    if (!m_estructura || !(*m_estructura == estructura())) {
        layoutPanel();
        return;
    }
    // Unlike syncAfterChange(), this also takes a new snapshot for the open preview.
    if (m_abierta) {
        m_snapshots.insert(*m_abierta, snapshot());
        for (Fila &f : m_filas)
            if (f.titulo == *m_abierta)
                renderDorso(f);
    }
    renderLive();
    syncMenus();
}

void ModeloFacturacionPanelContent::handleChanged()
{
    emit draftEditado();
    // After the event: the control that reported may go with a new layout.
    if (m_syncPending)
        return;
    // Merges bursts of edits: three changes before the event loop runs emit three signals but
    // queue one sync. Having this widget as context cancels the call if it is destroyed first.
    m_syncPending = true;
    QMetaObject::invokeMethod(this, [this] { syncAfterChange(); }, Qt::QueuedConnection);
}

void ModeloFacturacionPanelContent::syncAfterChange()
{
    // Cleared first, so an edit reported during the sync can queue another one.
    m_syncPending = false;
    if (!m_in.secciones.draft)
        return;
    if (!m_estructura || !(*m_estructura == estructura())) {
        layoutPanel();
        return;
    }
    // An open preview keeps its snapshot until refresh or a new toggle.
    renderLive();
}

// Needed after each layout too, because the menus found there are new. The object name decides
// between account values and trip values.
void ModeloFacturacionPanelContent::syncMenus()
{
    if (!m_content)
        return;
    for (PlantillaVariableMenuButton *menu : m_content->findChildren<PlantillaVariableMenuButton *>()) {
        if (menu->objectName() == QLatin1String("ModeloCuentasVariables"))
            menu->setValores(m_in.secciones.valoresCuentas);
        else
            menu->setValores(m_in.secciones.valoresViaje);
    }
}

// Gives the trigger on the side facing the user: the back one while that preview is open,
// otherwise the front one. Null if the title has no flipping row.
EditorSeccionPreviewTrigger *ModeloFacturacionPanelContent::trigger(const QString &titulo) const
{
    for (const Fila &f : m_filas)
        if (f.titulo == titulo)
            return (m_abierta == titulo && f.dorso) ? f.dorso.data() : f.frente.data();
    return nullptr;
}

EditorSeccionFlipPreview *ModeloFacturacionPanelContent::flip(const QString &titulo) const
{
    for (const Fila &f : m_filas)
        if (f.titulo == titulo)
            return f.flip;
    return nullptr;
}
