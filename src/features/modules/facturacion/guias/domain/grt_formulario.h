#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the carrier-guide form holds, as typed values (texts trimmed), and the
// two flat maps written from it over the trip's data: a value of the form
// replaces the trip's key, a key the form does not hold stays the trip's.
struct GrtFormulario
{
    struct Parte
    {
        QString numero;
        QString nombre;
    };
    struct DocRelacionado
    {
        QString tipo;
        // In its canonical form when the type has one.
        QString numero;
        QString descripcion;
        // Only when it has 11 digits.
        std::optional<QString> rucEmisor;
    };
    struct Item
    {
        QString descripcion;
        Decimal cantidad;
        // A SUNAT unit code.
        QString unidad;
    };

    // ---- emission ----
    QString serie;
    QDate fechaEmision;
    QDate fechaTraslado;
    // ---- cargo ----
    std::optional<Decimal> peso;
    bool pesoEnToneladas = false;
    // ---- route ----
    std::optional<QString> partidaUbigeo;
    std::optional<QString> llegadaUbigeo;
    QString partidaDireccion;
    QString llegadaDireccion;
    // ---- parties and the related document ----
    Parte remitente;
    Parte destinatario;
    // Only the two carrier cases write the related document; with no number it is none.
    bool escribeDocRelacionado = false;
    std::optional<DocRelacionado> docRelacionado;
    // ---- the freight payer and subcontracting ----
    // "remitente", "subcontratador" or "tercero".
    QString pagadorFleteTipo;
    // A third party's, when it pays: what was typed of it.
    std::optional<QString> pagadorTerceroRuc;
    std::optional<QString> pagadorTerceroRazon;
    bool subcontratado = false;
    // Written only with an 11-digit number and a name.
    std::optional<Parte> subcontratador;
    // ---- indicators and remarks ----
    bool indicadorTransbordo = false;
    bool indicadorRetornoVacio = false;
    bool indicadorRetornoEnvases = false;
    QStringList indicadores;
    QString observacion;
    // The goods lines with a description and a quantity.
    QList<Item> items;
    // The own fleet's blocks as the logistics writer wrote them; in the
    // case's map only once the fleet was filled.
    QJsonObject logistica;
    bool logisticaHidratada = false;

    // For the case evaluation, the substitute panel and the fleet.
    QJsonObject datosParaCaso(const QJsonObject &viaje) const;
    // For the body.
    QJsonObject datosParaEmision(const QJsonObject &viaje) const;
};
