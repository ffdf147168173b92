#pragma once

#include "features/modules/facturacion/guias/domain/grt_caso_flujo.h"

#include <QJsonObject>
#include <QLayout>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class BusyIconButton;
class QLabel;

// The fields a carrier's guide (or a substitute shipper's guide) still lacks,
// as a wrap of outlined chips; with none, the all-set line.
class GuiaGrtPendientesChipList : public QWidget
{
    Q_OBJECT
public:
    GuiaGrtPendientesChipList(QStringList campos, bool conTitulo, QWidget *parent = nullptr);

    const QStringList &campos() const { return m_campos; }
    // The chips' labels, in order.
    QStringList etiquetas() const;
    QLabel *tituloLabel() const { return m_titulo; }

private:
    QStringList m_campos;
    QLabel *m_titulo = nullptr;
    QList<QLabel *> m_chips;
};

// The one-line notice naming a trip's case.
class GuiaGrtCasoBanner : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaGrtCasoBanner(const GrtCasoEvaluacion &evaluacion, QWidget *parent = nullptr);

    GrtCasoFlujo flujo() const { return m_flujo; }
    QLabel *textoLabel() const { return m_texto; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GrtCasoFlujo m_flujo;
    QLabel *m_texto;
};

// Fields two to a row, of equal width and height, from 480 px of width; one
// column below, with a single field or when asked.
class GrrCampoGridLayout : public QLayout
{
public:
    static constexpr int dosColumnasDesde = 480;

    explicit GrrCampoGridLayout(bool unaColumna, QWidget *parent = nullptr);
    ~GrrCampoGridLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

    int columnasPara(int width) const;

private:
    int arrange(const QRect &rect, bool apply) const;

    bool m_unaColumna;
    QList<QLayoutItem *> m_items;
};

// What a shipper's guide holds to stand in for the carrier's: its fields,
// verified or missing, what SUNAT still needs, and the one action that
// closes the carrier stage with it. It changes no data: the confirmation
// is the caller's.
class GuiaGrrSustitutaPanel : public QWidget
{
    Q_OBJECT
public:
    GuiaGrrSustitutaPanel(const GrtCasoEvaluacion &evaluacion, const QJsonObject &datos, bool ocupado,
                          std::function<void()> onConfirmar, QWidget *parent = nullptr);

    bool listo() const { return m_listo; }
    BusyIconButton *confirmarButton() const { return m_confirmar; }
    // A section by its title, none when it is not shown.
    QWidget *seccion(const QString &titulo) const;
    QStringList titulosSecciones() const;
    // The field grid of a section, none when it has none.
    GrrCampoGridLayout *gridDe(const QString &titulo) const;

private:
    bool m_listo;
    BusyIconButton *m_confirmar = nullptr;
    QList<QPair<QString, QWidget *>> m_secciones;
    QList<QPair<QString, GrrCampoGridLayout *>> m_grids;
};
