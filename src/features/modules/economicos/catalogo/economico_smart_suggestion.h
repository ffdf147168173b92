#pragma once

#include "features/modules/economicos/catalogo/economico_catalogo.h"

#include <QString>

// One ranked suggestion of the built-in catalogue. Only EconomicoLogic makes them.
class EconomicoSmartSuggestion
{
public:
    // The keyword that matched the query as a prefix, as the catalogue writes
    // it; the row's específica when none did.
    const QString &label() const { return m_label; }
    const QString &generica() const { return m_generica; }
    const QString &especifica() const { return m_especifica; }
    int score() const { return m_score; }
    EconomicoAmbitoCatalogo ambito() const { return m_ambito; }
    EconomicoFrecuenciaCatalogo frecuencia() const { return m_frecuencia; }
    bool esGasto() const { return m_esGasto; }

private:
    friend class EconomicoLogic;
    EconomicoSmartSuggestion(QString label, const EconomicoCatalogoEntry &row, int score)
        : m_label(std::move(label)), m_generica(row.generica), m_especifica(row.especifica), m_score(score),
          m_ambito(row.ambito), m_frecuencia(row.frecuencia), m_esGasto(row.esGasto)
    {
    }

    QString m_label;
    QString m_generica;
    QString m_especifica;
    int m_score = 0;
    EconomicoAmbitoCatalogo m_ambito = EconomicoAmbitoCatalogo::operativo;
    EconomicoFrecuenciaCatalogo m_frecuencia = EconomicoFrecuenciaCatalogo::recurrente;
    bool m_esGasto = true;
};
