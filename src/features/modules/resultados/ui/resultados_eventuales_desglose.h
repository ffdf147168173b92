#pragma once

#include "features/modules/resultados/ui/resultados_desglose_partes.h"

#include <QList>
#include <QString>

#include <optional>

struct EventualesEspecificaTotales
{
    QString label;
    Decimal monto;

    bool operator==(const EventualesEspecificaTotales &) const = default;
};

// One generic concept of the eventual or administrative expenses.
struct EventualesGrupoTotales
{
    QString label;
    Decimal total;
    QList<EventualesEspecificaTotales> especificas;

    bool operator==(const EventualesGrupoTotales &) const = default;
};

struct ResultadosEventualesDesgloseDatos
{
    QList<EventualesGrupoTotales> gruposEventuales;
    QList<EventualesGrupoTotales> gruposAdministrativos;
    Decimal totalEventuales;
    Decimal totalAdministrativos;
    // Between the two cards when administration was prorated to the services.
    std::optional<QString> nota;
};

// Opens onto its specifics only with two or more above 0.005, or one named
// otherwise than the generic.
bool eventualesGrupoExpandible(const EventualesGrupoTotales &grupo);

// The period's eventual ("Eventuales", keys "eventuales" and "ev-i") and
// administrative ("Administrativos", "admin" and "ad-i") expenses by generic
// and specific, and a "Resultado" block with their sum. It only shows what it
// is given; the open cards and rows outlive new data.
class ResultadosEventualesDesglose : public resultados_desglose::VistaDesglose
{
    Q_OBJECT
public:
    explicit ResultadosEventualesDesglose(ResultadosEventualesDesgloseDatos datos, QWidget *parent = nullptr);

    void setDatos(ResultadosEventualesDesgloseDatos datos);
    const ResultadosEventualesDesgloseDatos &datos() const { return m_datos; }
    QWidget *nota() const { return m_nota; }
    QWidget *resultado() const { return m_resultado; }

private:
    void construir();
    QWidget *lista(const QList<EventualesGrupoTotales> &grupos, QColor color, const QString &prefijo, QWidget *parent);

    ResultadosEventualesDesgloseDatos m_datos;
    QWidget *m_nota = nullptr;
    QWidget *m_resultado = nullptr;
};
