#pragma once

#include "features/modules/facturacion/operaciones/models/bancarizacion.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The bancarización screen's filters, without widgets. They only narrow the
// list already held: no filter asks the service for anything.
struct BancarizacionFiltros
{
    // "Bancarizado" shows no voucher (the list holds only those without
    // payment means); "Sin sustento" and none keep all.
    std::optional<QString> estado;
    QString tipo = QStringLiteral("todos");
    std::optional<int> dia;
    // 10, 25, 50, 100, or below 1 for every row.
    int limite = 25;
    QString busqueda;
};

// The places in `documentos` of the vouchers shown, in the order received:
// type compared exactly, the day read from characters 9 and 10 of a date of
// ten or more, the search (trimmed, lower-cased) in the number, client or
// type, then the row limit.
QList<int> bancarizacionFiltrados(const QList<DocumentoSinBancarizacion> &documentos, const BancarizacionFiltros &f);

// The days of a month: 28 to 31.
int bancarizacionDiasDelMes(int anio, int mes);

// A picker's "YYYY-MM" as year and month; none for a value without "-", of
// six characters or fewer, or whose parts are no year and month 1..12.
std::optional<std::pair<int, int>> bancarizacionPeriodoElegido(const std::optional<QString> &valor);
