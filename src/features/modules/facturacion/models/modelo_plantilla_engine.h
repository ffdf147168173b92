#pragma once

#include <QMap>
#include <QString>

#include <optional>

// The {variable} markers of a template's texts.
class ModeloPlantillaEngine
{
public:
    // The variables a trip's context fills.
    static const QStringList &variables();

    // Every {name} (letters, digits, "_") with a value in `valores` replaced;
    // a name without one stays as written.
    static QString render(const QString &plantilla, const QMap<QString, QString> &valores);

    // Each variable with its value trimmed, empty when missing (or no context).
    static QMap<QString, QString> contextoParaUi(const std::optional<QMap<QString, QString>> &contexto);
};
