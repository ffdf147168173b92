#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One tax period of SUNAT's yearly schedule and its due dates by the last
// digit of the RUC ("YYYY-MM-DD"; empty: no date).
struct SunatVencimientoRow
{
    int anio = 0;
    int mes = 0; // the period declared, not the month it falls due
    QString ruc0;
    QString ruc1;
    QString ruc2y3;
    QString ruc4y5;
    QString ruc6y7;
    QString ruc8y9;
    // Kept and written back, never used by the look-up.
    QString buenosContribuyentes;

    // Numbers truncated, missing or null as 0 or ""; none when a value has
    // another type (a damaged row).
    static std::optional<SunatVencimientoRow> fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// By which date a period's monthly declaration is due. A year's schedule is
// read from the preference store ("sunat_vencimientos_<año>", a JSON list of
// rows), which the program never writes; a year with nothing stored falls
// back to the schedule built in for it, if any (2026 today; a later year is
// one more resource file in that shape).
class SunatVencimientosService
{
public:
    // The due date of period (anio, mes) for a RUC ending in `digito`; none
    // when the month has no row, the column is empty or unreadable.
    static std::optional<QDate> getFechaVencimiento(int anio, int mes, int digito);
    // The stored schedule when it has a row, else the built-in one of the year, else empty.
    static QList<SunatVencimientoRow> getVencimientosOrDefault(int anio);
    // The stored schedule; empty when missing, empty or damaged.
    static QList<SunatVencimientoRow> getVencimientos(int anio);
    static QList<SunatVencimientoRow> cronogramaDefault2026();
    // The built-in schedule of a year; empty when none is built in.
    static QList<SunatVencimientoRow> cronogramaIncorporado(int anio);
    static QString keyForYear(int anio);
};
