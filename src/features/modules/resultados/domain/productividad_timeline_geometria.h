#pragma once

#include "features/modules/resultados/domain/productividad_ventana_logic.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The comparative timeline's geometry for one width, without painting: the
// axis' days, the track's pixels, the ticks and the month bands. Calendar days
// are Lima dates (no daylight saving there, so whole days are date differences).
namespace productividad_timeline {

inline constexpr int kFilaAlto = 18;
inline constexpr int kBarraAlto = 14;
inline constexpr int kFilasDibujadas = 60;
inline constexpr double kTrackMax = 14000.0;
inline constexpr int kCuerpoMin = 260;
inline constexpr int kCuerpoMax = kFilasDibujadas * kFilaAlto;
inline constexpr double kHolguraScroll = 10.0;

// Preferred pixels per day for the axis' initial day count.
double anchoDiaPreferido(qint64 dias, bool compacto);
// Every how many days a tick stands.
int pasoTicks(qint64 dias, bool compacto);

// Label column width: the widest measured label clamped to the column's limits.
double anchoColumnaExpediente(double medido, bool compacto);

// "EXP-" (upper-cased) and the rest of a label, or no prefix and the whole label.
struct PartesExpediente
{
    QString prefijo;
    QString resto;
};
PartesExpediente partesExpediente(const QString &label);

// A row on calendar days.
struct FilaDias
{
    QDate inicio;
    QDate fin;
};
QList<FilaDias> diasDeFilas(const QList<ProductividadGanttFila> &filas);

struct Layout
{
    QDate domainMin;
    QDate domainMax;
    qint64 dayCount = 1;
    double diaPreferido = 0;
    double trackWidth = 1;
    bool llena = false;
    double contentWidth = 0;
    int bodyHeight = kCuerpoMin;
    int paso = 1;
    QList<QDate> ticks;
    QList<MonthBandLabel> bandas;
    QSet<QDate> iniciosMes;

    double dayToX(const QDate &d) const;
    double segmentLeft(const QDate &d) const { return dayToX(d); }
    double dayWidthPx() const { return trackWidth / double(dayCount); }
    double dayColumnCenter(const QDate &d) const { return dayToX(d) + dayWidthPx() / 2.0; }
    double tickSpanWidthPx() const { return dayWidthPx() * paso; }
    // Both ends included.
    double segmentWidth(const QDate &a, const QDate &b) const;
};

struct Entrada
{
    QDate rangoDesde;
    QDate rangoHasta;
    // none: unbounded (the chart scrolls at its preferred width).
    std::optional<double> anchoDisponible;
    // The screen is narrower than 600 px.
    bool compacto = false;
    double anchoEtiquetas = 92;
    int filas = 0;
};

// The domain and scale of one build; `dias` are the rows' calendar days.
Layout calcular(const Entrada &entrada, const QList<FilaDias> &dias);

// A bar's left and width on the track: the end day's column included, never
// narrower than 2 px nor wider than the track.
struct Segmento
{
    double left = 0;
    double width = 0;
};
Segmento segmentRect(const Layout &layout, const QDate &inicio, const QDate &fin);

// A day number's box on the axis: its column's centre, at least 18 and at most
// 28 px wide, kept inside the track.
Segmento cajaDia(const Layout &layout, const QDate &d);

// The legend: unit keys (-1 for rows without unit) of every row, ascending.
struct Leyenda
{
    QList<qint64> unidades;
    bool paralizacion = false;
    bool mostrarUnidades() const { return unidades.size() >= 2; }
    bool visible() const { return mostrarUnidades() || paralizacion; }
};
Leyenda leyenda(const QList<ProductividadGanttFila> &filas);

} // namespace productividad_timeline
