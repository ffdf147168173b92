#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One expense generic of the economic catalogue and the form-710 box it goes
// to, as the service lists them for the income-tax classification.
struct RentaGenericaCasillaItem
{
    QString generica;
    // Tells the items apart inside the dialog (`generica_key`, else `generica`).
    QString key;
    int cantidadRubros = 0;
    QList<qint64> idsEconomico;
    QString casillaActual;
    QString ambitoPredominante;

    // `cantidadNoEntera`: the raw answer wrote `cantidad_rubros` with a
    // fraction or an exponent (3.0), which is no whole number.
    static RentaGenericaCasillaItem fromJson(const QJsonObject &json, bool cantidadNoEntera = false);
    // The `items` of a raw answer (elements that are no object skipped);
    // none when it holds no list. Throws nothing.
    static QList<RentaGenericaCasillaItem> listaDesdeRespuesta(const QByteArray &body);
};

// The box keys, in the order the dialog shows them.
inline QStringList rentaCasillasClaves()
{
    return {QStringLiteral("462"), QStringLiteral("473"), QStringLiteral("468"), QStringLiteral("excluido")};
}

// One generic's box, as it is saved.
struct RentaGenericaAsignacion
{
    QString generica;
    QString casilla;
    QList<qint64> idsEconomico;
};

// {"asignaciones": [{"generica", "casilla", "ids_economico"}, …]} in the given order.
QByteArray cuerpoAsignacionesRenta(const QList<RentaGenericaAsignacion> &asignaciones);
