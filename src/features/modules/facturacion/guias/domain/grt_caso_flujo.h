#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// How a trip's carrier stage is covered: the shipper's guide stands in for
// the carrier's guide, a carrier's guide cites the shipper's guide, or a
// carrier's guide is issued without one.
enum class GrtCasoFlujo { grrSustituta, grtConGrr, grtSinGrr };

// The case of flat guide data and, by key, what each path still lacks.
class GrtCasoEvaluacion
{
public:
    GrtCasoEvaluacion(GrtCasoFlujo flujo, QStringList faltantesGrrSustituta, QStringList faltantesGrt);

    // The shipper's guide evidence of `doc_evidencias` (applied over
    // extracted) is laid over the data first; `datos` is not changed.
    static GrtCasoEvaluacion evaluar(const QJsonObject &datos);

    GrtCasoFlujo flujo() const { return m_flujo; }
    // What the shipper's guide lacks to replace the carrier's guide; only for grtConGrr.
    const QStringList &faltantesGrrSustituta() const { return m_faltantesGrrSustituta; }
    // What a carrier's guide lacks; always empty for grrSustituta.
    const QStringList &faltantesGrt() const { return m_faltantesGrt; }

    // The user chose to issue a carrier's guide although the shipper's could replace it.
    GrtCasoEvaluacion comoEmisionGrtExplicita() const;
    bool puedeConfirmarGrrSustituta() const;

    friend bool operator==(const GrtCasoEvaluacion &, const GrtCasoEvaluacion &) = default;

private:
    GrtCasoFlujo m_flujo;
    QStringList m_faltantesGrrSustituta;
    QStringList m_faltantesGrt;
};

// The Spanish label of a missing-field key; an unknown key as it is.
QString etiquetaCampoGrt(const QString &clave);
