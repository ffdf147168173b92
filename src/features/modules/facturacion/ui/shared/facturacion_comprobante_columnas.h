#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

// The columns the issued and the registered voucher tables open with, in this
// order; each table's own columns follow from `Propias`.
struct FacturacionComprobanteColumnas
{
    enum : int {
        Abrir,
        Tipo,
        Numero,
        Cliente,
        Fecha,
        Expediente,
        Condicion,
        Subtotal,
        Igv,
        DetPorcentaje,
        DetMonto,
        Propias,
    };

    // The heading of an opening column (none over "Abrir").
    static QString encabezadoComun(int section)
    {
        switch (section) {
        case Tipo: return QStringLiteral("Tipo");
        case Numero: return QStringLiteral("Número");
        case Cliente: return QStringLiteral("Cliente");
        case Fecha: return QStringLiteral("Fecha");
        case Expediente: return QStringLiteral("Expediente");
        case Condicion: return QStringLiteral("Condición");
        case Subtotal: return QStringLiteral("Subtotal");
        case Igv: return QStringLiteral("IGV");
        case DetPorcentaje: return QStringLiteral("Det. %");
        case DetMonto: return QStringLiteral("Det. monto");
        default: return {};
        }
    }

    // The bold of a row's key cells (number, dossier, total), from `context`'s font.
    static QFont fuenteDestacada(const QWidget *context)
    {
        QFont font = context ? context->font() : QFont();
        font.setWeight(QFont::DemiBold);
        return font;
    }
};
