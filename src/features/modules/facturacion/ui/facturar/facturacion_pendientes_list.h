#pragma once

#include "features/general/record_list_model.h"
#include "features/general/ui/record_list_screen.h"
#include "features/modules/facturacion/base/domain/registro_externo_presentacion.h"
#include "features/modules/facturacion/base/models/facturacion_pendiente.h"

#include <QPointer>

#include <functional>

class ModuloAlDiaBanner;
class QListView;
class QTableView;

// The row tests the screen supplies: whether a new voucher may be issued for
// the service, and whether it offers the SIRE-register link.
struct FacturacionPendientesPruebas
{
    std::function<bool(const FacturacionPendiente &)> puedeEmitir;
    std::function<bool(const FacturacionPendiente &)> muestraRegistroExterno;
};

// The services waiting for their voucher, for the table and the cards alike,
// kept in place by service id. Every row is "no_enviado" at SUNAT.
class FacturacionPendientesListModel : public RecordSnapshotListModel<FacturacionPendiente>
{
public:
    enum Column { Accion, Codigo, Fecha, Cliente, Ruc, Subtotal, Igv, DetMonto, Total, Estado, Registro, Card };
    static constexpr int EstadoRole = Qt::UserRole + 40;

    FacturacionPendientesListModel(QWidget *context, FacturacionPendientesPruebas pruebas, QObject *parent = nullptr);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }

protected:
    QVariant cellData(const FacturacionPendiente &p, int column, int role) const override;

private:
    QVariant cardData(const FacturacionPendiente &p, int role) const;

    QPointer<QWidget> m_context;
    FacturacionPendientesPruebas m_pruebas;
};

// The view "por_facturar" of the Facturar screen: the rows it is handed as a
// table from 800 px and as cards below, one model for both. A row issues
// when it may, else links when it offers that, else does nothing; the
// registration cell and chip always link. It loads and filters nothing.
class FacturacionPendientesList : public RecordListScreen
{
    Q_OBJECT
public:
    static constexpr int tableFromWidth = 800;
    struct Acciones
    {
        std::function<void(const FacturacionPendiente &)> onEmitir;
        std::function<void(const FacturacionPendiente &)> onRegistroExterno;
    };

    FacturacionPendientesList(FacturacionPendientesPruebas pruebas, Acciones acciones, QWidget *parent = nullptr);

    // The rows in the order given; the tests are read anew for each.
    void setPendientes(QList<FacturacionPendiente> pendientes);

    static RegistroComprobanteExternoEstado estadoRegistro(const FacturacionPendiente &p);
    static bool mostrarChipRegistro(const FacturacionPendiente &p, bool muestraRegistroExterno);
    // The action a row's tap runs; none when the row does not react.
    std::function<void()> accionDeFila(const FacturacionPendiente &p) const;

    FacturacionPendientesListModel *listModel() const { return m_model; }
    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }
    ModuloAlDiaBanner *banner() const { return m_banner; }
    bool showingCards() const { return showingSecondView(); }
    // The registration cell of a table row, none when it is not shown.
    QWidget *celdaRegistro(int row) const;
    // The chip of a card under `pos` (in the cards' viewport): 0 the SUNAT
    // chip, 1 the registration chip.
    std::optional<int> chipDeTarjeta(int row, const QPointF &pos) const;
    // What a tap on a card at `pos` (in the cards' viewport) runs.
    void tocarTarjeta(int row, const QPointF &pos);

protected:
    bool listLoading() const override { return false; }
    std::optional<QString> listError() const override { return std::nullopt; }
    QString listSearch() const override { return {}; }
    void setListSearch(const QString &) override {}
    void reloadList(bool) override {}
    EmptyState emptyState(bool searching) const override;
    void syncRows() override;
    void afterFirstFrame() override {}
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tocarFila(int row);
    void syncCeldasRegistro();

    FacturacionPendientesPruebas m_pruebas;
    Acciones m_acciones;
    QList<FacturacionPendiente> m_pendientes;
    FacturacionPendientesListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    ModuloAlDiaBanner *m_banner = nullptr;
    QWidget *m_vacio = nullptr;
};
