#pragma once

#include "features/general/record_list_model.h"
#include "features/general/ui/record_list_screen.h"
#include "features/modules/facturacion/base/models/facturacion_emitido.h"
#include "features/modules/facturacion/ui/shared/facturacion_comprobante_columnas.h"

#include <QHash>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FacturacionListadoErrorPagina;
class FacturacionListadoEstadoPanel;
class FacturacionRepository;
class QLabel;
class QListView;
class QTableView;

// The vouchers registered outside the app, for the table and the cards
// alike, kept in place by voucher. The client shown takes the register's
// trade names.
class RegistradosExternosListModel : public RecordSnapshotListModel<FacturacionEmitido>,
                                     public FacturacionComprobanteColumnas
{
public:
    enum Column {
        Total = Propias,
        Pdf,
        Xml,
        Estado,
        TableColumns,
        Card = TableColumns,
    };

    explicit RegistradosExternosListModel(QWidget *context, QObject *parent = nullptr);

    void setNombres(const QHash<QString, QString> &nombres);
    // The file being fetched ("<service>-pdf", "<service>-xml"), or empty.
    void setOcupado(const QString &clave);
    const QString &ocupado() const { return m_ocupado; }
    static QString claveArchivo(const FacturacionEmitido &e, const QString &formato);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }
    // The client a voucher shows.
    QString cliente(const FacturacionEmitido &e) const;

protected:
    QVariant cellData(const FacturacionEmitido &e, int column, int role) const override;

private:
    QVariant cardData(const FacturacionEmitido &e, int role) const;

    QPointer<QWidget> m_context;
    QHash<QString, QString> m_nombres;
    QString m_ocupado;
};

// The texts of a registered voucher's cells, the same in the table and on its card.
namespace registrados_filas {
QString tipo(const FacturacionEmitido &e);
QString fecha(const FacturacionEmitido &e);
// The "Condición" pieces, one a line: "—", or the payment form and, for a
// credit with a due date, "Vence " and the date.
QStringList condicion(const FacturacionEmitido &e);
QString detraccionPorcentaje(const FacturacionEmitido &e);
QString detraccionMonto(const FacturacionEmitido &e);
bool conDetraccion(const FacturacionEmitido &e);
} // namespace registrados_filas

// The view "registrados" of the Facturar screen: the vouchers it is handed,
// as a 15-column table from 800 px and as cards below; the PDF opens and the
// XML saves from a row, and opening a voucher goes to the screen. A failed
// load shows its error and "Reintentar" (over the rows it still holds, or in
// their place), never the empty panel.
class RegistradosExternosListSection : public RecordListScreen
{
    Q_OBJECT
public:
    static constexpr int tableFromWidth = 800;
    struct Deps
    {
        FacturacionRepository &facturacion;
        std::function<void(const FacturacionEmitido &)> abrir;
        std::function<void()> reintentar;
    };
    struct Datos
    {
        QList<FacturacionEmitido> filas;
        QHash<QString, QString> nombres;
        std::optional<QString> error;
        bool cargando = false;
        // The service's list came back full: it may be cut.
        bool enLimite = false;
    };

    explicit RegistradosExternosListSection(Deps deps, QWidget *parent = nullptr);

    void setDatos(Datos datos);

    RegistradosExternosListModel *listModel() const { return m_model; }
    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }
    bool showingCards() const { return showingSecondView(); }
    // The panel in place of the rows (error or empty), none while rows show.
    FacturacionListadoEstadoPanel *estadoPanel() const;
    QLabel *avisoLimite() const { return m_limite; }
    // A table cell's widget (Pdf, Xml, Estado), none elsewhere.
    QWidget *celda(int row, int column) const;

    void abrirPdf(const FacturacionEmitido &e);
    void descargarXml(const FacturacionEmitido &e);
    // What a tap on a card at `pos` (in the cards' viewport) runs.
    void tocarTarjeta(int row, const QPointF &pos);

protected:
    bool listLoading() const override { return m_datos.cargando; }
    std::optional<QString> listError() const override { return m_datos.error; }
    QString listSearch() const override { return {}; }
    void setListSearch(const QString &) override {}
    void reloadList(bool) override;
    EmptyState emptyState(bool searching) const override;
    void syncRows() override;
    void afterFirstFrame() override {}
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void syncCeldas();
    void abrirFila(const QModelIndex &index);
    QCoro::Task<void> archivoTask(FacturacionEmitido e, QString formato);

    Deps m_deps;
    Datos m_datos;
    RegistradosExternosListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    FacturacionListadoErrorPagina *m_errorPagina = nullptr;
    FacturacionListadoEstadoPanel *m_sinDatos = nullptr;
    QLabel *m_limite = nullptr;
};
