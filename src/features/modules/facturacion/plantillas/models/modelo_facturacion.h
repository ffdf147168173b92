#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// A client's billing template as the service stores it. The configuration is
// written and read by the template editor; here it is carried as it came.
struct ModeloFacturacion
{
    qint64 idModelo = 0;
    qint64 idCliente = 0;
    QString nombreModelo;
    QJsonObject configuracion;
    bool esPredeterminado = false;

    // An "id_modelo" or "id_cliente" that is present but no number (a text)
    // throws: the whole answer is unreadable rather than a template of id 0.
    static ModeloFacturacion fromApiRow(const QJsonObject &row);

    friend bool operator==(const ModeloFacturacion &, const ModeloFacturacion &) = default;
};
