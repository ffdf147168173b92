#pragma once

#include "features/modules/facturacion/detracciones/models/detraccion_conciliar_resultado.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The words and choices of the detraction operations, apart from their views.
namespace detraccion_operaciones {

enum class Aviso { exito, advertencia, error };

struct Mensaje
{
    Aviso aviso = Aviso::exito;
    QString texto;
    // Whether the list is read again after it.
    bool recargar = false;
};

// What a reconciliation of `elegidos` files tells the user, given the files
// that failed, the merged answers and how many uploads were read.
Mensaje mensajeConciliacion(int elegidos, const QStringList &fallidos, const DetraccionConciliarResultado &total,
                            int subidos);

// The suggested TXT name, with ".txt" appended unless it ends so in any case.
QString nombreTxt(const QString &nombre);

// "Cliente", "Empresa", "Exonerada", or the mode itself.
QString etiquetaModo(const QString &modo);
// The mode as compared: trimmed, lower-cased.
QString modoNormalizado(const QString &modo);
// A change of an already designated, non-empty mode to another asks first.
bool pideConfirmacion(bool pendienteDesignacion, const QString &modoActual, const QString &elegido);
QString tituloCambioModo(const QString &elegido);
QString cuerpoCambioModo(const QString &elegido);
// The success toast once a mode is saved.
QString avisoModoGuardado(const QString &modo);

// The client's deposit file as the dialog shows it: nine lines, values as sent.
QString fichaClienteTexto(const QJsonObject &ficha);

// The constancia preview's title and the base of its file name.
QString tituloConstancia(const QString &nroConstancia, const QString &nroComprobante);
QString nombreBaseConstancia(const QString &nroConstancia, qint64 idResolucion);

} // namespace detraccion_operaciones
