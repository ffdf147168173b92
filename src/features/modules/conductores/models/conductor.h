#pragma once

#include <QJsonObject>
#include <QString>

// One driver. Texts are kept as the service sent them (never trimmed).
struct Conductor
{
    qint64 idConductor = 0;
    QString dniConductor;
    QString nombreConductor;
    QString licenciaConductor;
    bool esActivo = false;

    // Throws DecodeException when `id_conductor` is a text that is not an integer.
    static Conductor fromJson(const QJsonObject &json);
    // What a paged list tells records apart by.
    qint64 recordId() const { return idConductor; }

    // The name, else "Conductor <id>"; a name of blanks still counts as a name.
    QString displayName() const;

    bool operator==(const Conductor &) const = default;
};
