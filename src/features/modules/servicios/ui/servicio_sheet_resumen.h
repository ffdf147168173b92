#pragma once

#include "features/modules/servicios/ui/servicio_sheet_resumen_rules.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class ServicioSheet;

// A state chip: the "Automático" caption above it when the mode is automatic,
// then a pill in the state's colours with the state capitalised.
class ServicioEstadoChips : public QWidget
{
    Q_OBJECT
public:
    explicit ServicioEstadoChips(const QString &estadoYModo, QWidget *parent = nullptr);

    const servicio_resumen_tab::EstadoYAutomatico &estado() const { return m_estado; }
    // The caption, none when the mode is not automatic.
    QLabel *caption() const { return m_caption; }
    QLabel *chipLabel() const { return m_chipLabel; }

private:
    servicio_resumen_tab::EstadoYAutomatico m_estado;
    QLabel *m_caption = nullptr;
    QLabel *m_chipLabel = nullptr;
};

// The "Resumen" tab: five read-only cards of the service ("Servicio",
// "Remitente", "Transportista", "Ticket", "Total Servicio"). It keeps no data:
// it follows the sheet's rebuilds and the five registers' notifications, and
// makes its cards again only when what they show changed.
class ServicioSheetResumenTab : public QWidget
{
    Q_OBJECT
public:
    explicit ServicioSheetResumenTab(ServicioSheet &sheet, QWidget *parent = nullptr);

    void refresh();
    // What the cards are made of now.
    servicio_resumen_tab::ResumenFuentes fuentes() const;
    const QList<servicio_resumen_tab::ResumenCard> &cards() const { return m_cards; }
    // The view of the card with that key ("servicio", …, "total"), or none.
    QWidget *cardView(const QString &key) const;
    // Its "Ver detalle de la observación" button, or none when it has none.
    QPushButton *observacionButton(const QString &key) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildViews();
    QWidget *buildCard(const servicio_resumen_tab::ResumenCard &card);
    QWidget *buildRow(const servicio_resumen_tab::ResumenFila &fila, QWidget *parent);

    ServicioSheet &m_sheet;
    QVBoxLayout *m_column = nullptr;
    QList<servicio_resumen_tab::ResumenCard> m_cards;
    QList<QPointer<QWidget>> m_views;
};
