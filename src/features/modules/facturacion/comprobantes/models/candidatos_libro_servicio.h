#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One row of the SIRE sales register that may be a service's voucher.
struct CandidatoLibroSireVenta
{
    // 0: no register row.
    qint64 idRow = 0;
    QString tipoComprobante = QStringLiteral("01");
    QString serie;
    QString numero;
    std::optional<QString> numeroCompleto;
    std::optional<QString> fechaEmision;
    std::optional<Decimal> total;
    std::optional<QString> moneda;
    std::optional<QString> periodo;

    static CandidatoLibroSireVenta fromJson(const QJsonObject &o);

    // A full number, or both series and number.
    bool tieneNumero() const;
    // The candidates of type "01" or "03" equal to the service's expected
    // type (both padded to two digits), in order: notes and vouchers of the
    // other type are never offered.
    static QList<CandidatoLibroSireVenta> filtrarVinculables(const QList<CandidatoLibroSireVenta> &candidatos,
                                                             const QString &tipoEsperado);
    // The candidates a client may be linked to: a person with a RUC ("10",
    // 11 digits) is invoiced with either a factura or a boleta, so both types
    // are offered; any other client gets filtrarVinculables with the type its
    // document implies.
    static QList<CandidatoLibroSireVenta> filtrarVinculablesParaCliente(
        const QList<CandidatoLibroSireVenta> &candidatos, const QString &documentoCliente);

    friend bool operator==(const CandidatoLibroSireVenta &, const CandidatoLibroSireVenta &) = default;
};

// The answer of a service's sales-book candidates, read whole (not from a "data" envelope).
struct CandidatosLibroServicio
{
    QList<CandidatoLibroSireVenta> items;
    // The SIRE period searched (YYYYMM); empty when absent.
    QString periodo;
    QString tipoSugerido = QStringLiteral("01");

    static CandidatosLibroServicio fromJson(const QJsonObject &o);
    friend bool operator==(const CandidatosLibroServicio &, const CandidatosLibroServicio &) = default;
};
