#pragma once

#include "core/formatting/decimal.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The staff-compensation records. Loose rules never fail; a text key that
// holds something else fails the record (DecodeException).

// One compensation of a month.
struct CompensacionPeriodoItem
{
    QString conceptoCompensacion;
    QString modalidadLaboral = QStringLiteral("planilla");
    Decimal montoComprometido;
    Decimal montoPagado;
    std::optional<QString> trabajadorNombre;
    std::optional<QString> trabajadorDocumento;
    std::optional<qint64> idServicio;
    std::optional<qint64> idGasto;

    // `conFraccion`: the keys whose number the answer wrote with a fraction
    // (12.0): no integer, though the decoded value cannot tell.
    static CompensacionPeriodoItem fromJson(const QJsonObject &o, const QSet<QString> &conFraccion = {});
    bool operator==(const CompensacionPeriodoItem &) const = default;
};

// The compensations of one month.
struct CompensacionPeriodoResponse
{
    QList<CompensacionPeriodoItem> items;

    CompensacionPeriodoResponse() = default;
    explicit CompensacionPeriodoResponse(QList<CompensacionPeriodoItem> lista) : items(std::move(lista)) {}

    // With the answer's text, a whole number written with a fraction reads as none.
    static CompensacionPeriodoResponse fromJson(const QJsonObject &o, const QByteArray &document = {});
};

// Payroll against obligations against payments for one month.
struct CompensacionConciliacion
{
    Decimal planillaCalculada;
    Decimal obligacionesGeneradas;
    Decimal montoPagado;
    Decimal brechaPlanillaObligaciones;
    Decimal brechaObligacionesPagado;

    static CompensacionConciliacion fromJson(const QJsonObject &o);
    bool operator==(const CompensacionConciliacion &) const = default;
};

// The answer for one transport service: its presence is what counts.
struct CompensacionServicio
{
    static CompensacionServicio fromJson(const QJsonObject &o);
};

// Loose integer or none: the value's text form read as a whole number; a
// decimal text, or a number written with a fraction, gives none.
std::optional<qint64> enteroFlexibleONada(const QJsonValue &v, bool escritoConFraccion);
