#pragma once

#include <QString>

#include <optional>

class AjustesLocalizacion;

// The small texts the settings pages show, as pure functions.
namespace ajustes_textos {

// The first user-perceived character of the trimmed text in upper case, or
// `fallback` when the trimmed text is empty.
QString initial(const QString &text, const QString &fallback = QStringLiteral("U"));
// The last part of a zone name after its last "/", every "_" a blank.
QString shortTimezoneLabel(const QString &zone);
// The name of a supported country, or the code itself.
QString countryNameFromCode(const QString &code);
// "<country>  •  <currency>  •  <zone>", or "Cargando..." without settings.
QString regionSubtitle(const std::optional<AjustesLocalizacion> &settings);
// "<currency>  ·  <zone>" for the operator's company row.
QString monedaYZona(const AjustesLocalizacion &settings);
// "Versión 1.0.0 (12)".
QString versionLabel(const QString &version, const QString &build);

} // namespace ajustes_textos
