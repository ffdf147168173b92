#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The lines of the SUNAT filling guide: what to type box by box in SUNAT's
// form, beside SUNAT's own figure. Pure: the card draws what these say.

enum class GuiaColor { azul, verde, rojo, morado };

struct GuiaItem
{
    QString casilla; // empty for a total line
    QString etiqueta;
    std::optional<double> valor; // what to type
    std::optional<double> valorLibro;
    std::optional<double> valorSunat;
    bool tieneSunat = false;
    GuiaColor color = GuiaColor::azul;
    std::optional<QString> nota;
    bool esPorcentaje = false;

    // SUNAT has a figure and it differs: in whole soles, or beyond 0.000001 for a ratio.
    bool difiere() const;
    // Needs the user's eye: no SUNAT figure, or a different one.
    bool alerta() const { return !tieneSunat || difiere(); }
};

struct GuiaSeccion
{
    QString titulo;
    GuiaColor color = GuiaColor::azul;
    QList<GuiaItem> items;
    // SIRE mode: the book of the section (none in the accounting mode).
    std::optional<bool> compras;
    bool alerta = false;
};

struct GuiaLlenado
{
    bool sire = false;
    QString titulo;
    QList<GuiaSeccion> secciones;
    bool alerta = false;
};

bool guiaEsModoSire(const QJsonObject &datos);
// The accounting mode ("Declaración FV 621"): the boxes of form 621.
GuiaLlenado guiaContable(const QJsonObject &datos);
// The SIRE mode ("Declaración SIRE"): each book's base, IGV and total; the
// alert counts only the selected books (none: selected).
GuiaLlenado guiaSire(const QJsonObject &datos, std::optional<bool> incluyeVentas, std::optional<bool> incluyeCompras);

// A value as the guide reads it: a number as it is, else its text without
// commas; none and what does not read give 0.
double guiaNumero(const QJsonValue &valor);
// "S/ 1,234" for amounts, "2%" / "1.25%" for ratios.
QString guiaFormatoValor(const GuiaItem &item, const std::optional<double> &valor);
QString guiaFormatoPorcentaje(double ratio);
// The SUNAT column's tip of a line that differs.
QString guiaTextoDiferencia(const GuiaItem &item);
