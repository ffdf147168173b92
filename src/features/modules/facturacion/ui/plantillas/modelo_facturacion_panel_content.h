#pragma once

#include "features/modules/facturacion/base/models/comprobante_emision_preview.h"
#include "features/modules/facturacion/base/models/plantilla_contexto_ejemplo.h"
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_config_sections.h"
#include "features/modules/facturacion/ui/shared/emision_preview_cards.h"
#include "features/modules/facturacion/ui/shared/facturacion_opcion_cards.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <optional>

class EditorSeccionFlipPreview;
class EditorSeccionPreviewTrigger;
class QVBoxLayout;

// Everything the panel shows, owned by the editor.
struct ModeloPanelInputs
{
    ModeloEditorPanel panel = ModeloEditorPanel::general;
    // The sections' inputs; the panel puts its own change callback in.
    ModeloConfigSectionsInputs secciones;
    QString cuentaDetraccionBn;
    std::optional<PlantillaContextoEjemplo> contexto;
    std::optional<ModeloComplementoOpcion> seleccionada;
};

// The body of the template editor for the current panel: each configuration
// card beside the matching section of the voucher preview. A card flips to
// its preview over a snapshot of the draft taken when it opens; the detail
// panel's preview is live. Built once per layout (panel, preview sections,
// marked option); edits only refresh what shows the draft.
class ModeloFacturacionPanelContent : public QWidget
{
    Q_OBJECT
public:
    explicit ModeloFacturacionPanelContent(QWidget *parent = nullptr, int flipMs = kEditorSeccionFlipMs);

    // New inputs: laid out again when the layout changes, else refreshed.
    void setInputs(ModeloPanelInputs inputs);
    // Takes a new snapshot for the open preview and the live one; called by
    // the editor after a change it made to the draft.
    void refresh();

    std::optional<QString> previewAbierta() const { return m_abierta; }
    void togglePreview(const QString &titulo);
    // The trigger of a card's header; null when the card has none.
    EditorSeccionPreviewTrigger *trigger(const QString &titulo) const;
    EditorSeccionFlipPreview *flip(const QString &titulo) const;
    QWidget *vistaPreviaEnVivo() const { return m_live; }
    // How many times the panel was laid out; a refresh keeps the count.
    int layouts() const { return m_layouts; }

signals:
    // A section changed the draft.
    void draftEditado();

private:
    struct Estructura
    {
        ModeloPanelLayoutKey key;
        std::optional<ModeloComplementoOpcion> seleccionada;
        bool seleccionadaActiva = false;
        friend bool operator==(const Estructura &, const Estructura &) = default;
    };
    struct Fila
    {
        QString titulo;
        QPointer<EditorSeccionFlipPreview> flip;
        QPointer<EditorSeccionPreviewTrigger> frente;
        QPointer<EditorSeccionPreviewTrigger> dorso;
        QPointer<QWidget> dorsoHost;
        int entrada = -1;
    };

    Estructura estructura() const;
    ComprobanteEmisionPreviewData snapshot() const;
    void layoutPanel();
    void handleChanged();
    void syncAfterChange();
    QWidget *pairedRow(const ConfigSectionEntry &card);
    void renderDorso(Fila &fila);
    void renderLive();
    void syncMenus();

    ModeloPanelInputs m_in;
    int m_flipMs;
    std::optional<Estructura> m_estructura;
    std::optional<ModeloPanelLayoutKey> m_layoutKey;
    QMap<QString, ComprobanteEmisionPreviewData> m_snapshots;
    std::optional<QString> m_abierta;
    QList<EmisionPreviewSectionEntry> m_entries;
    QList<Fila> m_filas;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_live;
    QPointer<QWidget> m_liveHost;
    bool m_syncPending = false;
    int m_layouts = 0;
};
