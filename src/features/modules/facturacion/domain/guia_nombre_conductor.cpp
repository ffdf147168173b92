/*
 * Divides a full name into first names and surnames by the number of words alone, whatever the
 * words are.
 */
#include "features/modules/facturacion/domain/guia_nombre_conductor.h"

#include <QStringList>

NombreConductorPartes splitNombreConductor(const QString &nombreCompleto)
{
    const QStringList palabras = nombreCompleto.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    NombreConductorPartes partes;
    switch (palabras.size()) {
    case 0:
        break;
    case 1:
        partes.nombres = palabras.first();
        break;
    case 2:
        partes.nombres = palabras.at(0);
        partes.apellidos = palabras.at(1);
        break;
    default:
        // Words A B C D give "A B" as nombres and "C D" as apellidos; A B C leaves only "A" as
        // nombres.
        partes.nombres = palabras.mid(0, palabras.size() - 2).join(QLatin1Char(' '));
        partes.apellidos = palabras.mid(palabras.size() - 2).join(QLatin1Char(' '));
        break;
    }
    return partes;
}
