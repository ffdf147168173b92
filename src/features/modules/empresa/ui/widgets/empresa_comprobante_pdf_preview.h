/*
 * Declares the widgets of the voucher PDF settings, from single tiles up to the group that owns
 * the workspace. The selectors and the options bar know nothing of the state object: they report
 * taps through callbacks and are told what to show through setters. The group ties them to the
 * state, and supplies the editor area, the save button and the fetch function used by the preview.
 * Setters can be called repeatedly, since the group calls them at every change of the state.
 */
#pragma once

#include "features/modules/empresa/models/empresa_comprobante_pdf.h"
#include "features/modules/empresa/ui/widgets/empresa_comprobante_pdf_engine_preview.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ModuleMasterChoiceChip;
class CircularProgressIndicator;

// The preview's view of a snapshot: the body, the pill and the ticket flag.
ComprobantePdfPreviewInput comprobantePdfPreviewInput(const EmpresaComprobantePdfPreviewSnapshot &snapshot);

// Voucher type chips and the print format segments.
class EmpresaComprobantePreviewSelectors : public QWidget
{
    Q_OBJECT
public:
    // Either callback may be empty; a tap is then not reported.
    EmpresaComprobantePreviewSelectors(std::function<void(EmpresaComprobantePreviewTipo)> onTipo,
                                       std::function<void(EmpresaComprobantePreviewFormato)> onFormato,
                                       QWidget *parent = nullptr);
    void setSnapshot(const EmpresaComprobantePdfPreviewSnapshot &snapshot);

    // Null when the type is not among the listed ones; formatoSegment does the same for formats.
    ModuleMasterChoiceChip *tipoChip(EmpresaComprobantePreviewTipo tipo) const;
    QPushButton *formatoSegment(EmpresaComprobantePreviewFormato formato) const;

private:
    std::function<void(EmpresaComprobantePreviewTipo)> m_onTipo;
    std::function<void(EmpresaComprobantePreviewFormato)> m_onFormato;
    // Indexed like empresaComprobantePreviewTipos(); m_segments follows the list of formats in the
    // same way.
    QList<ModuleMasterChoiceChip *> m_chips;
    QList<QPushButton *> m_segments;
    QButtonGroup *m_segmentGroup = nullptr;
};

// One section of the voucher: shown or hidden, open or closed.
class ComprobantePdfOpcionSquareTile : public QAbstractButton
{
    Q_OBJECT
public:
    ComprobantePdfOpcionSquareTile(ComprobantePdfSection section, QWidget *parent = nullptr);
    ComprobantePdfSection section() const { return m_section; }
    // Sets all three flags at once, so a change of several costs one repaint.
    void setState(bool shown, bool open, bool square);
    bool shown() const { return m_shown; }
    bool isOpen() const { return m_open; }
    bool square() const { return m_square; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ComprobantePdfSection m_section;
    bool m_shown = false;
    bool m_open = false;
    bool m_square = false;
};

// "Qué mostrar en el comprobante": one tile per section, in a scrolling row
// of squares when narrow, sharing the width when wide.
class EmpresaComprobantePdfOpcionesBar : public QWidget
{
    Q_OBJECT
public:
    // seccionActiva is called from the constructor and at each refresh, so it must be cheap and
    // must not depend on the bar being finished.
    EmpresaComprobantePdfOpcionesBar(std::function<bool(ComprobantePdfSection)> seccionActiva,
                                     std::function<void(ComprobantePdfSection)> onTap, QWidget *parent = nullptr);
    void setOpenSection(std::optional<ComprobantePdfSection> open);
    // Reads the shown state of every tile again.
    void refresh();

    static bool useSquareTileFor(ComprobantePdfSection section, bool narrow);
    // Null when the section is not among the listed ones.
    ComprobantePdfOpcionSquareTile *tileFor(ComprobantePdfSection section) const;
    bool narrow() const { return m_narrow; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutTiles();
    int innerWidth() const;

    // Asked for the shown flag at every refresh; the bar keeps no copy beyond what the tiles hold.
    std::function<bool(ComprobantePdfSection)> m_seccionActiva;
    std::function<void(ComprobantePdfSection)> m_onTap;
    std::optional<ComprobantePdfSection> m_open;
    // Holds until the first resizeEvent measures the frame; the tiles are square until then.
    bool m_narrow = true;
    QFrame *m_frame = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QList<ComprobantePdfOpcionSquareTile *> m_tiles;
};

// The preview under the snapshot's cache key: a new key makes a new view.
class ComprobantePdfLivePreviewPanel : public QWidget
{
    Q_OBJECT
public:
    ComprobantePdfLivePreviewPanel(ComprobantePdfEnginePreview::Fetch fetch,
                                   std::chrono::milliseconds debounce = std::chrono::milliseconds(450),
                                   QWidget *parent = nullptr);
    void setSnapshot(const EmpresaComprobantePdfPreviewSnapshot &snapshot);
    // Null until the first setSnapshot. Do not keep the pointer across calls, because a snapshot
    // with another key deletes the view.
    ComprobantePdfEnginePreview *preview() const { return m_preview; }

private:
    // Kept for the panel's whole life, as each new view receives a copy.
    ComprobantePdfEnginePreview::Fetch m_fetch;
    std::chrono::milliseconds m_debounce;
    QVBoxLayout *m_layout = nullptr;
    // Clears itself when the view is deleted, so setSnapshot can test it safely.
    QPointer<ComprobantePdfEnginePreview> m_preview;
};

// The control panel and the preview side by side from 880 wide, stacked below.
class EmpresaComprobantePdfWorkspace : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of both panels, which must not be null.
    EmpresaComprobantePdfWorkspace(QWidget *controlPanel, ComprobantePdfLivePreviewPanel *livePanel,
                                   QWidget *parent = nullptr);
    bool sideBySide() const { return m_sideBySide; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int width);

    QWidget *m_control;
    ComprobantePdfLivePreviewPanel *m_live;
    QBoxLayout *m_layout = nullptr;
    QFrame *m_divider = nullptr;
    // The arrangement now in the layout, compared in arrange to skip needless rebuilding.
    bool m_sideBySide = false;
};

// What the "Comprobantes PDF" group holds inside the screen's header and glass
// panel: the workspace, whose control panel follows the state at every change.
class EmpresaComprobantePdfGrupo : public QWidget
{
    Q_OBJECT
public:
    using SectionBody = std::function<QWidget *(ComprobantePdfSection, QWidget *parent)>;
    // The state is held by reference and must outlive the group. The section body factory may be
    // empty, in which case no editor opens, and an empty onGuardar makes the save button do
    // nothing.
    EmpresaComprobantePdfGrupo(EmpresaComprobantePdfState &state, SectionBody sectionBody,
                               ComprobantePdfEnginePreview::Fetch fetch, std::function<void()> onGuardar,
                               std::chrono::milliseconds debounce = std::chrono::milliseconds(450),
                               QWidget *parent = nullptr);

    EmpresaComprobantePreviewSelectors *selectors() const { return m_selectors; }
    EmpresaComprobantePdfOpcionesBar *opcionesBar() const { return m_bar; }
    EmpresaComprobantePdfWorkspace *workspace() const { return m_workspace; }
    ComprobantePdfLivePreviewPanel *livePanel() const { return m_live; }
    QWidget *editorArea() const { return m_editorArea; }
    // Null when no section is open or when the factory returned nothing for the open one. It
    // points to the shell around the body, not to the body itself.
    QWidget *openEditor() const { return m_editor; }
    QPushButton *saveButton() const { return m_save; }

private:
    void rebuild();
    void showEditor();

    // Read afresh at each rebuild; taps on the selectors and tiles write to it.
    EmpresaComprobantePdfState &m_state;
    SectionBody m_sectionBody;
    std::function<void()> m_onGuardar;
    EmpresaComprobantePreviewSelectors *m_selectors = nullptr;
    EmpresaComprobantePdfOpcionesBar *m_bar = nullptr;
    QWidget *m_editorArea = nullptr;
    QVBoxLayout *m_editorLayout = nullptr;
    QPropertyAnimation *m_editorAnimation = nullptr;
    // Owned by the editor area and replaced whenever another section opens.
    QPointer<QWidget> m_editor;
    // The section showEditor last handled. It is kept apart from m_editor because a section can be
    // open without having an editor, and must not be tried again at every change.
    std::optional<ComprobantePdfSection> m_editorSection;
    QPushButton *m_save = nullptr;
    CircularProgressIndicator *m_saveSpinner = nullptr;
    // Created by the group but owned by the workspace; kept here to pass on snapshots.
    ComprobantePdfLivePreviewPanel *m_live = nullptr;
    EmpresaComprobantePdfWorkspace *m_workspace = nullptr;
};
