#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a voucher line may be, and the units each kind of line may carry.
struct FacturacionTipoItemOpcion
{
    QString valor;
    QString etiqueta;
    friend bool operator==(const FacturacionTipoItemOpcion &, const FacturacionTipoItemOpcion &) = default;
};

struct FacturacionUnidadOpcion
{
    QString codigo;
    // "NIU — Unidad".
    QString etiqueta;
    QString tipoItem;

    // The text after the first " — " of the label, trimmed.
    QString nombre() const;
    friend bool operator==(const FacturacionUnidadOpcion &, const FacturacionUnidadOpcion &) = default;
};

// Constant tables and pure rules: a stored or typed unit is never taken as
// it is, so forms always hold a unit the line's type allows.
class FacturacionDetalleCatalogo
{
public:
    static const QList<FacturacionTipoItemOpcion> &tiposItem();
    static const QList<FacturacionUnidadOpcion> &unidadesBien();
    static const QList<FacturacionUnidadOpcion> &unidadesServicio();

    // "bien" or "servicio"; anything else (none included) is "servicio".
    static QString normalizarTipoItem(const QString &tipo);
    static QString unidadDefault(const QString &tipo);
    static const QList<FacturacionUnidadOpcion> &unidadesParaTipo(const QString &tipo);
    // Trim, upper case, first 3 characters, the "TN"/"KG" aliases, then the
    // type's default when the type's list lacks it.
    static QString normalizarUnidad(const QString &unidad, const QString &tipo);
    static std::optional<FacturacionUnidadOpcion> buscarUnidad(const QString &unidad, const QString &tipo);
    static QString nombreUnidad(const QString &unidad, const QString &tipo);
    static QString etiquetaTipoItem(const QString &tipo);
    // For records saved before lines had a type: "tipo_item" when given,
    // otherwise guessed from "unidad_medida".
    static QString inferirTipoItemLegacy(const QJsonObject &registro);
    // The quote editor's line code mode: 2 goods, 1 and 3 services, else by unit.
    static QString tipoItemDesdeCodigoModo(int modo, const QString &unidad);
    // Trimmed, blanks dropped, repeats (any case) dropped, first casing kept.
    static QStringList descripcionesUnicas(const QStringList &descripciones);
    static QStringList ultimasDescripcionesUnicas(const QStringList &descripciones);
};
