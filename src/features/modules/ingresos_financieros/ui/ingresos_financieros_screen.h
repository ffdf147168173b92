#pragma once

#include "features/general/record_list_model.h"
#include "features/general/record_search_index.h"
#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_listado.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>

class CuentasEmpresaSource;
class EconomicosRepository;
class ExpandableSearchToolbar;
class FacetKpiStrip;
class IngresosFinancierosController;
class ModuleScreenTitle;
class ModulesProviders;
class PermissionsNotifier;
class QComboBox;
class QLabel;
class QListView;
class QTableView;
class ShellVariantNotifier;

// The rows of the income table and cards: one income each, by `id_cobro`.
class IngresosFilasModel : public RecordSnapshotListModel<Cobro>
{
public:
    enum Columna { seleccion, fecha, referencia, concepto, rubro, generica, especifica, monto, metodo, voucher,
                   operacion, columnas };
    // Header role of the tick column: whether the table holds any draft.
    static constexpr int kHayBorradoresRole = Qt::UserRole + 200;
    explicit IngresosFilasModel(const IngresosListadoEstado &estado, QObject *parent = nullptr);
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    QVariant cellData(const Cobro &c, int column, int role) const override;

private:
    const IngresosListadoEstado &m_estado;
};

// "Ingresos administrativos" ("fina_ingresos_administrativos"): the financial
// incomes of an account, or of all, for the module's months, with search,
// KPI donuts, a table from 800 px and cards below, draft selection and the
// floating action that registers an income or edits the one ticked draft.
class IngresosFinancierosScreen : public MonthListScreen
{
    Q_OBJECT
public:
    static inline const QString moduleId = QStringLiteral("fina_ingresos_administrativos");
    static constexpr int anchoTabla = 800;
    // The voucher button's and the tick's least tap area in the table.
    static constexpr int kToqueMinimo = 40;
    // The card amount's opacity over the on-surface colour.
    static constexpr double opacidadMontoTarjeta(bool dark) { return dark ? 0.94 : 0.88; }

    struct Deps
    {
        IngresosFinancierosController &controller;
        FinanzasPeriodoStore *periodo = nullptr;
        EconomicosRepository *economicos = nullptr;
        CuentasEmpresaSource *empresa = nullptr;
        ShellVariantNotifier *shellVariant = nullptr;
        const PermissionsNotifier *permisos = nullptr;
    };
    explicit IngresosFinancierosScreen(Deps deps, QWidget *parent = nullptr);

    const IngresosListadoEstado &estado() const { return m_estado; }
    // This rebuild's listing.
    IngresosListado listado() const { return IngresosListado(m_indice, m_estado); }

    void rebuild();
    void toggleSeleccion(const Cobro &c, bool on);
    // The header checkbox: every draft row shown ticked, or none.
    void toggleTodosBorradores(bool on);
    void clearSeleccion();
    void elegirOperacion(const QVariant &valor);
    void elegirGenerica(const QVariant &valor);
    void elegirEspecifica(const QVariant &valor);
    QCoro::Task<void> pulsarFab();
    QCoro::Task<void> abrirRegistrar(std::optional<Cobro> borrador);
    QCoro::Task<void> abrirVoucher(Cobro c);

    ExpandableSearchToolbar *searchToolbar() const { return m_toolbar; }
    QComboBox *cuentaCombo() const { return m_cuenta; }
    FacetKpiStrip *kpiStrip() const { return m_kpi; }
    QLabel *avisoCorte() const { return m_avisoCorte; }
    QTableView *tabla() const { return m_tabla; }
    QListView *tarjetas() const { return m_tarjetas; }
    IngresosFilasModel *filas() const { return m_filas; }
    QWidget *fab() const { return m_fab; }
    QString fabEtiqueta() const { return m_fabEtiqueta; }

protected:
    bool listLoading() const override;
    std::optional<QString> listError() const override;
    QString listSearch() const override { return m_estado.busqueda; }
    void setListSearch(const QString &text) override;
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override;
    void resetKpiFilters() override;
    void kpiFiltersCleared() override { rebuild(); }
    bool eventFilter(QObject *watched, QEvent *event) override;
    void widthChanged() override;

private:
    void controladorCambiado();
    void ajustarFiltros();
    void mostrarCuentas();
    void mostrarKpi(const IngresosListado &l);
    void mostrarFab(const IngresosListado &l);
    void pulsarCelda(const QModelIndex &index);
    void run(QCoro::Task<void> task);

    IngresosFinancierosController &m_controller;
    EconomicosRepository *m_economicos;
    CuentasEmpresaSource *m_empresa;
    const PermissionsNotifier *m_permisos;
    IngresosListadoEstado m_estado;
    RecordSearchIndex<Cobro> m_indice;
    QString m_fabEtiqueta;
    int m_fabClave = -1;

    ModuleScreenTitle *m_title = nullptr;
    ExpandableSearchToolbar *m_toolbar = nullptr;
    QComboBox *m_cuenta = nullptr;
    QWidget *m_filtros = nullptr;
    PeriodoFiltroButton *m_periodo = nullptr;
    FacetKpiStrip *m_kpi = nullptr;
    QLabel *m_avisoCorte = nullptr;
    QWidget *m_sinCuentas = nullptr;
    IngresosFilasModel *m_filas = nullptr;
    QTableView *m_tabla = nullptr;
    QListView *m_tarjetas = nullptr;
    QPointer<QWidget> m_fab;
};
