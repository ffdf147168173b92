#pragma once

#include "features/modules/empresa/controllers/empresa_datos_state.h"
#include "features/modules/empresa/ui/empresa_comprobante_pdf_editors.h"
#include "features/modules/empresa/ui/empresa_finanzas_tab_bar.h"
#include "features/modules/empresa/ui/empresa_fiscal_dialogs.h"
#include "features/modules/empresa/ui/empresa_fiscal_state.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "services/session/permissions_notifier.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class EconomicosRepository;
class EmpresaFinanzasState;
class EmpresaRepository;
class IngresosFinancierosController;
class ModuleScreenTitle;
class ModuleSlidingPillSelector;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ShellVariantNotifier;

// What the shell gives the company screen.
struct EmpresaScreenInputs
{
    EmpresaRepository &repository;
    // The user's rights, read again at start; none in screens built without a login.
    PermissionsNotifier *permissions = nullptr;
    ShellVariantNotifier *shellVariant = nullptr;
    // The anchor of the navigation that opened the screen.
    std::optional<QString> scrollAnchor;
    // Called once the screen has acted on an anchor, so whoever keeps it forgets it.
    std::function<void()> onAnchorHandled;
    // Where the user's profile is read (the app role).
    QString serviceBaseUrl;
    // The ubigeo catalogue of the login (the fiscal address and branch lists).
    UbigeosApi *ubigeos = nullptr;
    // The certificate picker and password prompt; the real dialogs when empty.
    EmpresaFiscalDialogs fiscalDialogs;
    // The income controller and the concepts the follow-up income sheet is
    // handed after a loan or a contribution; none: no sheet opens.
    IngresosFinancierosController *ingresos = nullptr;
    EconomicosRepository *economicos = nullptr;
    // The image picker of the voucher logo; the file-open dialog when empty.
    ElegirLogo elegirLogo;
};

// The "Mi Empresa" screen: title, a banner for a failed load, the selector of
// the four groups and the selected group. It takes the company anchors of the
// navigation bus, also while it is on show (the shell does not build it again).
// It composes the sections and observes the states they share: the company
// record (EmpresaDatosState), the Fiscal, Finanzas and voucher PDF states.
class EmpresaScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int groupCount = 4;
    static constexpr int wideLabelsWidth = 520;
    static constexpr int wideBodyWidth = 600;
    static constexpr int maxBodyWidth = 700;
    static constexpr int scrollToTopMs = 300;

    explicit EmpresaScreen(EmpresaScreenInputs inputs, QWidget *parent = nullptr);
    ~EmpresaScreen() override;

    // The Finanzas tab of an anchor ("cuentas" 0, "tarjetas" 1, "prestamos"
    // and "aportes" 2, "billeteras" 3); exact, lower case.
    static std::optional<int> finanzasTabIndexForAnchor(const QString &anchor);
    static bool isFinanzasAnchor(const QString &anchor);
    // The help assistant's sub-screen of a group; none for an unknown index.
    static std::optional<QString> subpantallaForGroup(int index);
    static QString groupLabel(int index, bool wide);

    // A tap on the group selector (the group shown included).
    void navigateTo(int index);
    // A new anchor from the navigation; none or empty changes nothing.
    void setScrollAnchor(const std::optional<QString> &anchor);

    int selectedGroup() const { return m_selectedGroup; }
    // The Finanzas tab shown, or none when the Finanzas tabs are not on screen.
    std::optional<int> finanzasTab() const;
    // The spinner stands for the body while the company record loads.
    bool loadingDatos() const { return m_datos->loading(); }
    // From the rights read from the profile only, never from a stored role.
    bool puedeGestionarUsuarios() const;
    // The company record, its field texts and the roles shown with it.
    EmpresaDatosState &datosState() const { return *m_datos; }
    EmpresaFiscalState &fiscalState() const { return *m_fiscal; }

    ModuleSlidingPillSelector *groupSelector() const { return m_selector; }
    EmpresaFinanzasTabBar *finanzasTabBar() const { return m_finanzasTabs; }
    QScrollArea *bodyScroll() const { return m_scroll; }
    QWidget *groupView() const { return m_groupView; }
    // The accounts, instruments, wallets, loans and contributions of the Finanzas tabs.
    EmpresaFinanzasState *finanzasState() const { return m_finanzas; }
    // The "Comprobantes PDF" group: its settings, editors' state and snapshot.
    EmpresaComprobantePdfState &comprobantePdfState() const { return *m_comprobantePdf; }
    // "Guardar cambios" of the group; never throws.
    QCoro::Task<void> guardarFiscalAvanzado();
    // The logo editor's button.
    void seleccionarYSubirLogoEmpresa();

signals:
    // The screen's state changed and its views were brought up to date.
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> startUp();
    // What the screen's own parts take from each successful load of the record.
    void onDatosCargados();
    void scrollToAnchorIfNeeded();
    void anchorHandled();
    void selectGroup(int index);
    void syncKorvanExpertSubpantalla();
    void rebuildSelector();
    void rebuildGroup();
    QWidget *buildGrupoEmpresa();
    QWidget *buildGrupoFinanzas();
    QWidget *buildGrupoFiscal();
    QWidget *buildGrupoComprobantes();
    QWidget *buildFinanzasTabBody(int index);
    QWidget *buildGroupFrame(const QString &icon, const QString &title, const QList<QWidget *> &sections);
    void showFinanzasTab(int index);
    void refresh();
    void relayout();

    EmpresaRepository &m_repository;
    QPointer<PermissionsNotifier> m_permissions;
    ShellVariantNotifier *m_shellVariant;
    std::function<void()> m_onAnchorHandled;
    QString m_serviceBaseUrl;
    std::optional<QString> m_anchor;
    quint64 m_seenAnchorRequest = 0;
    ModuleNavigationBus::Registration m_anchorListener = 0;
    quint64 m_subpantallaRegistration = 0;

    int m_selectedGroup = 0;

    QStackedWidget *m_pages;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    ModuleScreenTitle *m_title;
    QWidget *m_titleGap;
    QWidget *m_header;
    QWidget *m_headerGap;
    QWidget *m_errorBanner;
    QLabel *m_errorText;
    QWidget *m_errorGap;
    ModuleSlidingPillSelector *m_selector = nullptr;
    QWidget *m_selectorSlot;
    bool m_wideLabels = true;
    QWidget *m_groupView = nullptr;
    QWidget *m_groupSlot;
    QWidget *m_membersSection = nullptr;
    QPointer<EmpresaFinanzasTabBar> m_finanzasTabs;
    QStackedWidget *m_finanzasBody = nullptr;
    EmpresaDatosState *m_datos;
    EmpresaFiscalState *m_fiscal;
    EmpresaFinanzasState *m_finanzas = nullptr;
    EmpresaComprobantePdfState *m_comprobantePdf = nullptr;
    ElegirLogo m_elegirLogo;
    EmpresaFiscalDialogs m_fiscalDialogs;
    void actualizarIdentidadComprobantePdf();
    void onGrupoComprobantesMostrado();
};
