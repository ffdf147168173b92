#pragma once

#include "features/modules/economicos/models/economico.h"
#include "features/registers/ui/register_list_screen.h"

#include <QSet>

class EconomicoTreeView;
class EconomicosController;
class EconomicosFilterHeader;
class EconomicosRepository;
class QToolButton;
class ShellVariantNotifier;

// The economic catalogue: title and view toggle, the filter header, the list
// of concept cards or the hierarchy tree (both kept built), and the concept
// sheet to create or edit one.
class EconomicosScreen : public RegisterListScreen
{
    Q_OBJECT
public:
    EconomicosScreen(EconomicosController &controller, EconomicosRepository &repository,
                     ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);

    bool vistaJerarquia() const { return m_vistaJerarquia; }
    void setVistaJerarquia(bool jerarquia);
    const QSet<QString> &expandedKeys() const { return m_expandedKeys; }
    EconomicoTreeView *treeView() const { return m_tree; }
    EconomicosFilterHeader *filterHeader() const { return m_header; }
    QToolButton *listSegment() const { return m_listSegment; }
    QToolButton *treeSegment() const { return m_treeSegment; }

    // Opens the sheet for a listed concept: the full record first, the listed
    // copy when that fetch fails.
    void openEconomico(const Economico &economico);

protected:
    void openSheet(std::optional<int> recordIndex) override;
    bool secondViewShowsLoadingState() const override;
    std::optional<QString> emptyBodyText() const override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildTitleBlock(ShellVariantNotifier *shellVariant);
    void relabelSegments();
    void styleSegments();
    void rebuildTree();
    void syncKorvanExpertSubpantalla();
    void openSheetFor(std::optional<Economico> economico);

    EconomicosController &m_economicos;
    EconomicosRepository &m_repository;
    bool m_vistaJerarquia = false;
    QSet<QString> m_expandedKeys;
    EconomicoTreeView *m_tree = nullptr;
    EconomicosFilterHeader *m_header = nullptr;
    QWidget *m_segments = nullptr;
    QToolButton *m_listSegment = nullptr;
    QToolButton *m_treeSegment = nullptr;
    bool m_subpantallaSet = false;
    bool m_segmentsNarrow = false;
};
