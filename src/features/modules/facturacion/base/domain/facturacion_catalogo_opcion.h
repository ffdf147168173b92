#pragma once

#include <QString>

// One entry of a short SUNAT catalogue as a selector offers it.
struct FacturacionCatalogoOpcion
{
    QString codigo;
    QString descripcion;

    // The text after the first " — " of the description, else the whole, trimmed.
    QString nombre() const
    {
        const QString separador = QStringLiteral(" — ");
        const qsizetype at = descripcion.indexOf(separador);
        return (at < 0 ? descripcion : descripcion.mid(at + separador.size())).trimmed();
    }
    friend bool operator==(const FacturacionCatalogoOpcion &, const FacturacionCatalogoOpcion &) = default;
};
