#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A carrier guide registered for a transport service outside the app.
struct GuiaRegistradaExterna
{
    qint64 idServicio = 0;
    std::optional<QString> servicioCodigo;
    QString numeroGuia;
    // The sender guide the carrier guide covers.
    std::optional<QString> numeroGuiaRemision;
    // At most 10 characters.
    QString fechaGuia;
    std::optional<QString> clienteNroDoc;
    std::optional<QString> clienteNombre;
    std::optional<QString> vehiculoPlaca;
    bool tienePdf = false;
    std::optional<qint64> idArchivo;

    // Throws AppException when "id_servicio" or "id_archivo" is neither a number nor null.
    static GuiaRegistradaExterna fromApiRow(const QJsonObject &row);

    QString numeroDisplay() const { return numeroGuia.trimmed(); }

    friend bool operator==(const GuiaRegistradaExterna &, const GuiaRegistradaExterna &) = default;
};
