#pragma once

#include "features/general/record_list_model.h"
#include "features/general/ui/record_list_screen.h"

#include <QJsonObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class GuiasController;
class QLabel;
class QListView;
class QTableView;

// The issued guides, for the table and the cards alike, kept in place by guide.
class GuiasEmitidasListModel : public RecordSnapshotListModel<QJsonObject>
{
public:
    enum Column {
        Abrir,
        Numero,
        Tipo,
        Emision,
        Traslado,
        Ruc,
        Destinatario,
        Motivo,
        Modalidad,
        DocRelacionado,
        Transportista,
        Placas,
        Conductor,
        Peso,
        Estado,
        Pdf,
        Xml,
        TableColumns,
        Card = TableColumns,
    };
    static constexpr int EstadoRole = Qt::UserRole + 40;

    explicit GuiasEmitidasListModel(QWidget *context, QObject *parent = nullptr);

    // The file being opened ("<id>-pdf", "<id>-xml"), or empty.
    void setOcupado(const QString &clave);
    const QString &ocupado() const { return m_ocupado; }
    static QString claveArchivo(const QJsonObject &row, const QString &formato);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }
    QString cellTooltip(int row, int column) const { return cellData(recordAt(row), column, Qt::ToolTipRole).toString(); }

protected:
    QVariant cellData(const QJsonObject &row, int column, int role) const override;

private:
    QVariant cardData(const QJsonObject &row, int role) const;
    QString texto(const QJsonObject &row, int column) const;

    QPointer<QWidget> m_context;
    QString m_ocupado;
};

// The view "Emitidas" of the guides screen: the rows it is handed (already
// filtered), as a table from 800 px of list width and as cards below; a tap
// opens the guide, the file cells open its PDF or save its XML.
class GuiasEmitidasListSection : public RecordListScreen
{
    Q_OBJECT
public:
    static constexpr int tableFromWidth = 800;
    struct Deps
    {
        GuiasController &controller;
        std::function<void(const QJsonObject &)> abrir;
        std::function<void()> refrescar;
    };

    explicit GuiasEmitidasListSection(Deps deps, QWidget *parent = nullptr);

    // `enLimite`: the service's list came back full and may be cut.
    void setFilas(const QList<QJsonObject> &filas, bool enLimite);

    GuiasEmitidasListModel *listModel() const { return m_model; }
    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }
    bool showingCards() const { return showingSecondView(); }
    QLabel *avisoLimite() const { return m_limite; }
    QWidget *celda(int row, int column) const;

    QCoro::Task<void> abrirArchivoGuia(QJsonObject row, QString formato);
    void tocarTarjeta(int row, const QPointF &pos);

protected:
    bool listLoading() const override { return false; }
    std::optional<QString> listError() const override { return std::nullopt; }
    QString listSearch() const override { return {}; }
    void setListSearch(const QString &) override {}
    void reloadList(bool) override;
    EmptyState emptyState(bool searching) const override;
    void syncRows() override;
    void afterFirstFrame() override {}
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncCeldas();
    void abrirFila(const QModelIndex &index);

    Deps m_deps;
    QList<QJsonObject> m_filas;
    GuiasEmitidasListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    QWidget *m_vacio = nullptr;
    QLabel *m_limite = nullptr;
};
