#pragma once

#include <QString>

#include <optional>

// The place texts of a route and the dossier text of a service, as the
// collections cards and table show them.
namespace cobros_textos {

// The first line of a place, up to its first comma or blank-surrounded hyphen,
// at most 35 characters (then "…").
QString soloLugar(const QString &lugar);
// "origen → destino", the one given alone, "—" without both.
QString ruta(const std::optional<QString> &origen, const std::optional<QString> &destino);
// The dossier code, else the guide number, else "Servicio #id", else "—".
QString expedienteDesdeServicio(const std::optional<QString> &codigo, const std::optional<QString> &guia,
                                std::optional<qint64> idServicio);
// A text's first character upper-cased.
QString capitalizar(const QString &texto);

} // namespace cobros_textos
