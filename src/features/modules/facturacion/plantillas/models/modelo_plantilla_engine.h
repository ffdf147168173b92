#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A {variable} a template text may carry, with the label the editor shows.
struct ModeloPlantillaVariable
{
    QString clave;
    QString etiqueta;

    QString token() const { return QLatin1Char('{') + clave + QLatin1Char('}'); }
    friend bool operator==(const ModeloPlantillaVariable &, const ModeloPlantillaVariable &) = default;
};

// The {variable} markers of a template's texts, filled on the client only
// for the live preview and the variable menu.
class ModeloPlantillaEngine
{
public:
    // The variables a trip's context fills, in menu order.
    static const QList<ModeloPlantillaVariable> &variables();
    // The variables of the collection-accounts line.
    static const QList<ModeloPlantillaVariable> &variablesCuentas();
    // Shown when the company has no collection account.
    static const QMap<QString, QString> &cuentasEjemplo();

    // Every {name} (ASCII letters, digits, "_") with a value in `valores`
    // replaced, left to right; a name without one stays as written. The
    // values put in are never scanned again.
    static QString render(const QString &plantilla, const QMap<QString, QString> &valores);

    // Exactly the trip variables, each with its value trimmed, empty when
    // missing (or no context).
    static QMap<QString, QString> contextoParaUi(const std::optional<QMap<QString, QString>> &contexto);

    // The example shown next to a trip variable; "Sin servicios" without one.
    static QString valorEjemplo(const QMap<QString, QString> &valores, const QString &clave);
    // The example shown next to an account variable: the company's value,
    // else the example account; "Sin configurar" for another key.
    static QString valorEjemploCuenta(const QMap<QString, QString> &valores, const QString &clave);
};
