#pragma once

#include "core/formatting/decimal.h"
#include "core/formatting/number_field_rule.h"

#include <QList>
#include <QString>

// The detraction codes offered (a subset of SUNAT's catalogue 54).
struct FacturacionDetraccionOpcion
{
    QString codigo;
    QString descripcion;
    Decimal porcentaje;
    friend bool operator==(const FacturacionDetraccionOpcion &, const FacturacionDetraccionOpcion &) = default;
};

class FacturacionDetraccionCatalogo
{
public:
    static const QList<FacturacionDetraccionOpcion> &opciones();
    static QString codigoDefault() { return QStringLiteral("027"); }

    // The code trimmed when offered, "027" otherwise: codes are compared as
    // texts, so "21" or "999" never become "021".
    static QString normalizarCodigo(const QString &codigo);
    static FacturacionDetraccionOpcion opcion(const QString &codigo);
    static Decimal porcentajePara(const QString &codigo);
    // The transport codes carry the origin and destination.
    static bool requiereUbigeosRuta(const QString &codigo);
    // One route point: main and detail joined by " - ", else whichever is
    // given, else the fall-back.
    static QString formatUbicacion(const QString &principal, const QString &alterno, const QString &detalle);
    // How a typed percentage is read: the one amount reader, 0 to 100.
    static const NumberFieldRule &reglaPorcentaje();
    // A percentage as the forms write it: no decimals when whole, else two.
    static QString textoPorcentaje(Decimal porcentaje);
};

class FacturacionOperacionCatalogo
{
public:
    // The operation type a voucher goes with; no default of its own.
    static QString efectivo(bool sujetoDetraccion, const QString &tipoNormal, const QString &tipoDetraccion);
};
