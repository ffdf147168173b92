#pragma once

#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// A month's first and last day, "YYYY-MM-DD".
struct RangoFechasMes
{
    QString desde;
    QString hasta;
    friend bool operator==(const RangoFechasMes &, const RangoFechasMes &) = default;
};

// "YYYY-MM" → the month's range; none for anything else (2023-13, 2024-02-01).
std::optional<RangoFechasMes> rangoFechasMesApi(const QString &mes);
// From the first month to the last (as texts), gaps included; none when the
// set is empty or either end is no month.
std::optional<RangoFechasMes> rangoFechasDesdeMeses(const std::optional<QSet<QString>> &meses);
// Whether a document's date falls in one of the months; an empty set takes
// every date, a date that does not read is in none.
bool fechaEnMesesFiltro(const QString &fecha, const QSet<QString> &meses);
// The "YYYY-MM" of a date written year-month-day or day/month/year; none when it does not parse.
std::optional<QString> mesDeFechaFiltro(const QString &fecha);

// The filters of the issued-documents list. The document type is held as its
// SUNAT code; it filters on the client only.
struct DocumentoFiltros
{
    std::optional<FactDocumentType> tipoDocumento;
    std::optional<QString> sunatStatus;
    std::optional<QString> clienteNumDoc;
    std::optional<QString> fechaDesde;
    std::optional<QString> fechaHasta;
    std::optional<QString> search;
    int porPagina = 20;
    int pagina = 1;

    struct Cambios
    {
        std::optional<FactDocumentType> tipoDocumento;
        std::optional<QString> sunatStatus;
        std::optional<QString> clienteNumDoc;
        std::optional<QString> fechaDesde;
        std::optional<QString> fechaHasta;
        std::optional<QString> search;
        std::optional<int> porPagina;
        std::optional<int> pagina;
        bool clearTipoDocumento = false;
        bool clearSunatStatus = false;
        bool clearClienteNumDoc = false;
        bool clearFechas = false;
        bool clearSearch = false;
    };
    DocumentoFiltros copyWith(const Cambios &cambios) const;

    // The keys the service filters by, in the order it documents them; the
    // paging keys are added by the list call.
    std::vector<std::pair<QString, QString>> toQueryParams() const;
    bool tieneAlgunFiltro() const;

    friend bool operator==(const DocumentoFiltros &, const DocumentoFiltros &) = default;
};

struct PaginacionMeta
{
    int paginaActual = 1;
    int ultimaPagina = 1;
    int total = 0;

    // Throws AppException when a present key holds no number.
    static PaginacionMeta fromJson(const QJsonObject &json);
    friend bool operator==(const PaginacionMeta &, const PaginacionMeta &) = default;
};

template<typename T>
struct PaginatedResult
{
    QList<T> items;
    PaginacionMeta paginacion;
};
