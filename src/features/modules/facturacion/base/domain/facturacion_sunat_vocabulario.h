#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The words, colours, icons and progress every billing view shows for a SUNAT
// state. Pure functions of the raw state text (any case, "_" or "-", repeated
// blanks): they compare its normal form (normalizarEstadoSunat), so a state
// key reads as its state too. Colours the theme decides are named by their
// role here and resolved by the views.

enum class ColorEstadoSunatRol {
    fijo,      // the fixed ARGB value
    error,     // the scheme's error colour
    primario,  // the scheme's primary colour
    pendiente, // the theme's pending amber
};

struct ColorEstadoSunat
{
    ColorEstadoSunatRol rol = ColorEstadoSunatRol::primario;
    quint32 argb = 0; // only for `fijo`
    bool operator==(const ColorEstadoSunat &) const = default;
};

QString etiquetaEstadoSunat(const QString &estado);
ColorEstadoSunat colorRolEstadoSunat(const QString &estado);
QString iconoEstadoSunat(const QString &estado);
QString iconoEstadoSunatTabla(const QString &estado);
// 0.15 before sending, 0.58 in transit, 1.0 final (by faseProcesoSunat).
double progresoEstadoSunat(const QString &estado);
bool estadoSunatEsAceptado(const QString &estado);
bool estadoSunatEsRechazado(const QString &estado);
// "pendiente" and "en proceso" spin; "enviado" and "observado" show a still arc.
bool estadoSunatChipSpinnerGirando(const QString &estado);
bool estadoSunatChipSpinnerEstatico(const QString &estado);

// Counts by state key, keys in order of first appearance.
using ConteoEstadosSunat = QList<std::pair<QString, int>>;
ConteoEstadosSunat contarPorEstadoSunat(const QStringList &estados);
int contarEstadosSunatAceptados(const QStringList &estados);
int contarEstadosSunatRechazados(const QStringList &estados);
int contarEstadosSunatDistintosDeAceptado(const QStringList &estados);
// "aceptado", "pendiente", "rechazado", "no_enviado" in that order, then the
// other keys by descending count (ties keep their first appearance).
QStringList estadosSunatOrdenados(const ConteoEstadosSunat &conteo);
