/*
 * Finds the due date of a tax period from a yearly JSON schedule. A look-up takes the year's rows
 * from the preference store or, failing that, from a resource file, picks the row by month and the
 * column by RUC digit, and parses that text into a QDate. Text is read all or nothing: one bad row
 * empties the list, which is also what sends the look-up to the built-in schedule. Nothing is
 * cached, so each look-up reads and parses again.
 */
#include "features/modules/contabilidad/services/sunat_vencimientos_service.h"

#include "services/storage/preference_store.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// False means a value of the wrong type and leaves `out` untouched; a missing or null key counts
// as success.
bool leerEntero(const QJsonObject &json, const char *key, int &out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        out = 0;
        return true;
    }
    if (!v.isDouble())
        return false;
    // Cuts toward zero: 4.9 reads as 4.
    out = int(std::trunc(v.toDouble()));
    return true;
}

// Checks only that the value is a string; whether it is a date is settled later, in fechaDeTexto.
bool leerFecha(const QJsonObject &json, const char *key, QString &out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        out.clear();
        return true;
    }
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// A JSON list of rows; empty when anything in it does not read.
QList<SunatVencimientoRow> filasDeTexto(const QByteArray &texto)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(texto, &error);
    // Valid JSON whose top level is an object is turned down too.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QList<SunatVencimientoRow> filas;
    for (const QJsonValue &v : doc.array()) {
        if (!v.isObject())
            return {};
        const std::optional<SunatVencimientoRow> fila = SunatVencimientoRow::fromJson(v.toObject());
        if (!fila)
            return {};
        filas << *fila;
    }
    return filas;
}

// Maps a digit to its column: 5 gives ruc4y5 and 0 gives ruc0. The default branch also takes
// anything outside 0 to 9, so the caller has to pass a single digit.
QString columnaPorDigito(const SunatVencimientoRow &fila, int digito)
{
    switch (digito) {
    case 1:
        return fila.ruc1;
    case 2:
    case 3:
        return fila.ruc2y3;
    case 4:
    case 5:
        return fila.ruc4y5;
    case 6:
    case 7:
        return fila.ruc6y7;
    case 8:
    case 9:
        return fila.ruc8y9;
    default:
        return fila.ruc0;
    }
}

// A due date is a business day, never shifted by a zone: the date part of
// an ISO date or date-time.
std::optional<QDate> fechaDeTexto(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QDate fecha = QDate::fromString(t, Qt::ISODate);
    if (fecha.isValid())
        return fecha;
    const QDateTime instante = QDateTime::fromString(t, Qt::ISODateWithMs);
    // date() gives the day in the offset the text carries: 2026-02-17T23:00:00-05:00 is the 17th,
    // though it is already the 18th in UTC.
    if (instante.isValid())
        return instante.date();
    return std::nullopt;
}

} // namespace

std::optional<SunatVencimientoRow> SunatVencimientoRow::fromJson(const QJsonObject &json)
{
    SunatVencimientoRow r;
    // The && chain stops at the first bad value, and the half-filled row is then dropped.
    const bool ok = leerEntero(json, "anio", r.anio) && leerEntero(json, "mes", r.mes)
                    && leerFecha(json, "ruc0", r.ruc0) && leerFecha(json, "ruc1", r.ruc1)
                    && leerFecha(json, "ruc2y3", r.ruc2y3) && leerFecha(json, "ruc4y5", r.ruc4y5)
                    && leerFecha(json, "ruc6y7", r.ruc6y7) && leerFecha(json, "ruc8y9", r.ruc8y9)
                    && leerFecha(json, "buenos_contribuyentes", r.buenosContribuyentes);
    if (!ok)
        return std::nullopt;
    return r;
}

// Uses the keys fromJson reads; an empty date is written as "" and so reads back unchanged.
QJsonObject SunatVencimientoRow::toJson() const
{
    return QJsonObject{{QStringLiteral("anio"), anio},
                       {QStringLiteral("mes"), mes},
                       {QStringLiteral("ruc0"), ruc0},
                       {QStringLiteral("ruc1"), ruc1},
                       {QStringLiteral("ruc2y3"), ruc2y3},
                       {QStringLiteral("ruc4y5"), ruc4y5},
                       {QStringLiteral("ruc6y7"), ruc6y7},
                       {QStringLiteral("ruc8y9"), ruc8y9},
                       {QStringLiteral("buenos_contribuyentes"), buenosContribuyentes}};
}

QString SunatVencimientosService::keyForYear(int anio)
{
    return QStringLiteral("sunat_vencimientos_") + QString::number(anio);
}

QList<SunatVencimientoRow> SunatVencimientosService::getVencimientos(int anio)
{
    const std::optional<QString> guardado = PreferenceStore::getString(keyForYear(anio));
    if (!guardado || guardado->isEmpty())
        return {};
    return filasDeTexto(guardado->toUtf8());
}

QList<SunatVencimientoRow> SunatVencimientosService::cronogramaIncorporado(int anio)
{
    // The leading colon makes this a Qt resource path; for 2026 the file is
    // cronograma_sunat_2026.json.
    QFile archivo(QStringLiteral(":/korvan/contabilidad/cronograma_sunat_%1.json").arg(anio));
    if (!archivo.open(QIODevice::ReadOnly))
        return {};
    return filasDeTexto(archivo.readAll());
}

QList<SunatVencimientoRow> SunatVencimientosService::cronogramaDefault2026()
{
    return cronogramaIncorporado(2026);
}

// The choice is made for the whole year: stored rows are never completed with built-in ones, so a
// stored list lacking a month has no date for it.
QList<SunatVencimientoRow> SunatVencimientosService::getVencimientosOrDefault(int anio)
{
    const QList<SunatVencimientoRow> guardadas = getVencimientos(anio);
    if (!guardadas.isEmpty())
        return guardadas;
    return cronogramaIncorporado(anio);
}

std::optional<QDate> SunatVencimientosService::getFechaVencimiento(int anio, int mes, int digito)
{
    const QList<SunatVencimientoRow> filas = getVencimientosOrDefault(anio);
    for (const SunatVencimientoRow &fila : filas) {
        // Only the month is compared, since the year already chose the list. The first match
        // decides, even if its column is empty: month 3 and digit 7 read ruc6y7 of the first row
        // with mes 3.
        if (fila.mes == mes)
            return fechaDeTexto(columnaPorDigito(fila, digito));
    }
    return std::nullopt;
}
