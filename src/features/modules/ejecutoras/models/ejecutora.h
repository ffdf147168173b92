#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One executing unit: a productive area and a unit within it, with its
// responsible driver and vehicles. Texts are kept as the service sent them.
struct Ejecutora
{
    qint64 idEjecutora = 0;
    QString nombre;
    QString areaProductiva;
    QString unidad;
    qint64 idResponsable = 0;
    qint64 idVehiculoPrincipal = 0;
    std::optional<qint64> idVehiculoSecundario;
    bool esActivo = false;
    // The service's copies of the driver's name and DNI and of the two plates; never sent.
    std::optional<QString> responsableNombre;
    std::optional<QString> responsableDni;
    std::optional<QString> vehiculoPrincipalPlaca;
    std::optional<QString> vehiculoSecundarioPlaca;

    // Throws DecodeException when one of the three required ids is a text
    // that is not an integer; a secondary vehicle id that is not one reads as none.
    static Ejecutora fromJson(const QJsonObject &json);
    // What a paged list tells records apart by.
    qint64 recordId() const { return idEjecutora; }

    // The name unless it only repeats "<area> - <unidad>"; else that pair, the
    // area, the unit, or "Ejecutora <id>". Blanks count as text.
    QString displayName() const;
    // The driver's name, else the DNI, else "ID <id_responsable>".
    QString displayResponsable() const;

    bool operator==(const Ejecutora &) const = default;
};

// The values of a create or update.
struct EjecutoraInput
{
    QString areaProductiva;
    qint64 idResponsable = 0;
    qint64 idVehiculoPrincipal = 0;
    std::optional<qint64> idVehiculoSecundario;
    std::optional<QString> nombre;
    QString unidad;
};
