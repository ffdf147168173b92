#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A file the service returns: its bytes (maybe empty) and the name its
// Content-Disposition header gives, if any.
struct ArchivoDescargable
{
    QByteArray bytes;
    std::optional<QString> nombreArchivo;
};

// The counts and rows of one processed SIRE ZIP. Read leniently: "result"
// overrides "data", which overrides the top level; missing or mistyped keys
// give 0 or an empty list, never a failure.
struct SireProcesarResult
{
    int totalRaw = 0;
    int nuevos = 0;
    int duplicadosBd = 0;
    int errores = 0;
    int advertencias = 0;
    QList<QJsonObject> registros;
    QList<QJsonObject> registrosNuevos;
    QList<QJsonObject> registrosErrores;
    QList<QJsonObject> registrosAdvertencias;

    static SireProcesarResult fromJson(const QJsonObject &answer);
};

// The lenient whole-number reader of those counts: a JSON number with its
// fraction dropped, or a text that reads as a whole number once trimmed.
std::optional<qint64> enteroSireProcesar(const QJsonValue &value);
