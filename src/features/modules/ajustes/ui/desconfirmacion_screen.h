#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/general/ui/record_list_screen.h"
#include "features/modules/ajustes/api/desconfirmacion_api.h"
#include "features/modules/ajustes/ui/ajustes_deps.h"

#include <QHash>
#include <QSet>

#include <memory>

class DesconfirmacionListModel;
class QListView;
class QPushButton;
class QTableView;

// Finds a confirmed collection, payment, voucher or expense and returns it
// to draft after a question. The latest load started decides what shows;
// each movement's button stays closed until its own call (and, after a lost
// answer, the reload that tells what happened) has ended.
class DesconfirmacionScreen : public RecordListScreen
{
    Q_OBJECT
public:
    explicit DesconfirmacionScreen(AjustesDeps deps, QWidget *parent = nullptr);
    ~DesconfirmacionScreen() override;

    static constexpr int tableFromWidth = 800;

    const QString &modulo() const { return m_modulo; }
    const QString &tipoGasto() const { return m_tipoGasto; }
    const MesesSeleccion &meses() const { return m_meses; }
    const QList<MovimientoConfirmado> &items() const { return m_items; }
    // A movement's button is closed: its call runs, or its outcome is not known yet.
    bool ocupado(const MovimientoConfirmado &m) const;
    // The line over the rows: "primeros 200", and a lost answer's state.
    QLabel *nota() const { return m_nota; }
    QLabel *envio() const { return m_envio; }
    QTableView *table() const { return m_table; }
    QListView *cards() const { return m_cards; }
    QPushButton *periodoButton() const { return m_periodo; }
    DesconfirmacionListModel *model() const { return m_model; }

    // The filters, as the chips and the period picker set them.
    void elegirModulo(const QString &modulo);
    void elegirTipoGasto(const QString &tipo);
    void elegirMeses(const MesesSeleccion &meses);

    QCoro::Task<void> cargar();
    QCoro::Task<void> confirmarYDesconfirmar(MovimientoConfirmado m);

protected:
    bool listLoading() const override { return m_loading; }
    std::optional<QString> listError() const override { return m_error; }
    QString listSearch() const override { return {}; }
    void setListSearch(const QString &) override {}
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    void syncRows() override;
    void afterFirstFrame() override;

private:
    static QString clave(const MovimientoConfirmado &m);
    DesconfirmacionApi::Filtros filtros() const;
    void refreshChrome();
    void tapped(int row);

    AjustesDeps m_deps;
    std::unique_ptr<DesconfirmacionApi> m_api;
    QString m_modulo = QStringLiteral("cobros");
    QString m_tipoGasto = QStringLiteral("recurrente");
    MesesSeleccion m_meses;
    QList<MovimientoConfirmado> m_items;
    bool m_loading = false;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    QSet<QString> m_busy;
    // Sent, with their answer lost and not yet told by a reload.
    QHash<QString, MovimientoConfirmado> m_inciertos;
    DesconfirmacionListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    QList<QPushButton *> m_moduloChips;
    QList<QPushButton *> m_tipoChips;
    QWidget *m_tipoRow = nullptr;
    QPushButton *m_periodo = nullptr;
    QLabel *m_nota = nullptr;
    QLabel *m_envio = nullptr;
};
