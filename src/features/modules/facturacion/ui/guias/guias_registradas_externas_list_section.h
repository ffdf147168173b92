#pragma once

#include "features/general/record_list_model.h"
#include "features/general/ui/record_list_screen.h"
#include "features/modules/facturacion/guias/models/guia_registrada_externa.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

class FacturacionListadoEstadoPanel;
class QLabel;
class QListView;
class QTableView;
class ServiciosRepository;

// The carrier's guides registered outside the app, for the table and the
// cards alike, kept in place by service and number.
class GuiasRegistradasListModel : public RecordSnapshotListModel<GuiaRegistradaExterna>
{
public:
    enum Column { Abrir, Tipo, Guia, Expediente, Cliente, Fecha, Ruc, Grr, Estado, Pdf, TableColumns, Card = TableColumns };

    explicit GuiasRegistradasListModel(QWidget *context, QObject *parent = nullptr);

    // The service whose PDF is being fetched ("<service>-pdf"), or empty.
    void setOcupado(const QString &clave);
    const QString &ocupado() const { return m_ocupado; }
    static QString claveArchivo(const GuiaRegistradaExterna &g) { return QString::number(g.idServicio) + QStringLiteral("-pdf"); }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }

protected:
    QVariant cellData(const GuiaRegistradaExterna &g, int column, int role) const override;

private:
    QVariant cardData(const GuiaRegistradaExterna &g, int role) const;

    QPointer<QWidget> m_context;
    QString m_ocupado;
};

// The view "Registradas" of the guides screen: the guides it is handed
// (already filtered), as a table from 800 px of list width and as cards
// below; a guide with a PDF opens it from the service's attachments.
class GuiasRegistradasExternasListSection : public RecordListScreen
{
    Q_OBJECT
public:
    static constexpr int tableFromWidth = 800;
    struct Datos
    {
        QList<GuiaRegistradaExterna> guias;
        // None: the list's own empty text.
        std::optional<QString> mensajeVacio;
        bool cargando = false;
        // The service's list came back full: it may be cut.
        bool enLimite = false;
    };

    explicit GuiasRegistradasExternasListSection(ServiciosRepository &servicios, QWidget *parent = nullptr);

    void setDatos(Datos datos);

    GuiasRegistradasListModel *listModel() const { return m_model; }
    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }
    bool showingCards() const { return showingSecondView(); }
    FacturacionListadoEstadoPanel *panelVacio() const { return m_vacio; }
    QLabel *avisoLimite() const { return m_limite; }
    QWidget *celda(int row, int column) const;

    // A tap: opens the PDF when the guide has one.
    void tocar(const GuiaRegistradaExterna &g);
    QCoro::Task<void> abrirPdf(GuiaRegistradaExterna g);

protected:
    bool listLoading() const override { return m_datos.cargando; }
    std::optional<QString> listError() const override { return std::nullopt; }
    QString listSearch() const override { return {}; }
    void setListSearch(const QString &) override {}
    void reloadList(bool) override {}
    EmptyState emptyState(bool searching) const override;
    void syncRows() override;
    void afterFirstFrame() override {}
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncCeldas();
    void rehacerVacio();

    ServiciosRepository &m_servicios;
    Datos m_datos;
    std::optional<QString> m_vacioMostrado;
    bool m_vacioHecho = false;
    GuiasRegistradasListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    QWidget *m_vacioHolder = nullptr;
    FacturacionListadoEstadoPanel *m_vacio = nullptr;
    QLabel *m_limite = nullptr;
};
