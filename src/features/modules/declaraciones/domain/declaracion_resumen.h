#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The figures the monthly declaration shows from the period's form-621
// summary, each in whole soles built from rounded parts.

// A summary number: null 0, a number itself, else its text without commas (0 when it does not read).
double numeroDeclaracion(const QJsonValue &valor);
// "resumen_igv" with the debit, the credit (SUNAT's when given), the IGV to
// pay and the net IGV written in, the other keys as they came.
QJsonObject resumenIgvVista(const QJsonObject &fv621);
QJsonArray casillasDeclaracion(const QJsonObject &fv621);

struct CifrasDeclaracion
{
    // Debit less credit, each rounded first; negative when the credit is larger.
    qint64 igv = 0;
    qint64 renta = 0;
    // What is paid: a balance in favour of IGV is carried forward, never
    // taken off the income-tax advance.
    qint64 total = 0;
};
CifrasDeclaracion cifrasDeclaracion(const QJsonObject &fv621);

// The last digit of the company's RUC (a letter counts 0); none without a RUC of two characters.
std::optional<int> digitoRucDeclaracion(const QJsonObject &fv621);
// "20-Abr-2026".
QString formatFechaLimite(const QDate &fecha);

enum class TonoVencimiento { aTiempo, vencido, sinFecha };
TonoVencimiento tonoVencimiento(const std::optional<QDate> &limite, const QDate &hoy);

// The metric cards' width and height for a window width.
int anchoTarjetaDeclaracion(int anchoVentana);
int altoTarjetaDeclaracion(int anchoVentana);
