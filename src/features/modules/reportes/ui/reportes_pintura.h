#pragma once

#include "features/modules/reportes/domain/reportes_celdas.h"
#include "theme/korvan_theme_data.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QPainter;
class QWidget;

// One drawing step of a painted row, in the row's own coordinates; a row is
// laid out once (when it opens or its inputs change) and painted from these.
struct ReportesPieza
{
    enum class Tipo { relleno, caja, texto, icono, chevron, estado, comprobante, pill, chip, barra };
    enum class Fuente { cuerpo, cuerpoChico, etiquetaChica, tituloTarjeta, meta, tituloChico };
    Tipo tipo = Tipo::relleno;
    QRectF r;
    QColor color;
    QColor borde;
    double radio = 0;
    QString texto;
    QString icono;
    Fuente fuente = Fuente::cuerpo;
    int peso = 400;
    double tamano = 0; // logical pixels; 0: the style's own
    bool italica = false;
    double espaciado = 0;
    Qt::Alignment alineacion = Qt::AlignLeft | Qt::AlignVCenter;
    int lineas = 1;
    bool abierto = false;  // chevrons: turned half a turn
    QString clave;         // chevrons: the key whose animation turns it
    QString tooltip;       // shown after hovering 400 ms
    // Chip rows: one label, icon and colour per chip.
    QStringList textos;
    QStringList iconos;
    QList<QColor> colores;
};

// A tap target of a row and the key it toggles.
struct ReportesToque
{
    QRectF r;
    QString clave;
};

struct ReportesFilaLayout
{
    int alto = 0;
    int ancho = 0;
    QList<ReportesPieza> piezas;
    QList<ReportesToque> toques;
};

// The state colours of the financial tables, read once per theme.
struct ReportesColoresEstado
{
    QColor positivo;
    QColor pendiente;
    QColor parcial;
    QColor neutro;

    static ReportesColoresEstado de(const QWidget *context);
};

// The painting the report views share: their rows are laid out as pieces
// once and painted from them; the state, voucher-requirement and count-pill
// cells are drawn here for every report.
namespace reportes_pintura {

// Paints a layout; `animacion` (key, progress) turns that key's chevron.
void pintar(QPainter &p, const ReportesFilaLayout &l, const KorvanThemeData &t, const ReportesColoresEstado &colores,
            const std::optional<std::pair<QString, double>> &animacion);

QFont fuente(const KorvanThemeData &t, ReportesPieza::Fuente f, int peso, double tamano, bool italica, double espaciado);

// A 16-px icon, a 4-px gap and the text: a check when positive, a clock when pending, "—" alone when empty.
void pintarCeldaEstado(QPainter &p, const QRectF &r, const reportes_celdas::CeldaEstado &c, const QFont &f,
                       const KorvanThemeData &t, const ReportesColoresEstado &colores, Qt::Alignment alineacion);
// A green check with "Con comprobante", the neutral minus with "Sin comprobante", else the text.
void pintarCeldaComprobante(QPainter &p, const QRectF &r, const reportes_celdas::CeldaComprobante &c, const QFont &f,
                            const KorvanThemeData &t, const ReportesColoresEstado &colores);
// The count pill: the number in 10-point bold on a capsule tinted with the primary colour.
double anchoPillConteo(int n);
void pintarPillConteo(QPainter &p, const QRectF &r, int n, const KorvanThemeData &t);

} // namespace reportes_pintura
