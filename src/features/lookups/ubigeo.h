#pragma once

#include <QJsonObject>
#include <QString>

// One ubigeo of the catalogue: the district's id and six-digit code with its
// department, province and district names.
struct UbigeoRecord
{
    qint64 idUbigeo = 0;
    QString codigoUbigeo;
    QString departamento;
    QString provincia;
    QString distrito;

    // Throws DecodeException when `id_ubigeo` is a text that is not an integer.
    static UbigeoRecord fromJson(const QJsonObject &json);
};

// The by-id and the by-code replies share one shape.
using UbigeoById = UbigeoRecord;
using UbigeoData = UbigeoRecord;
