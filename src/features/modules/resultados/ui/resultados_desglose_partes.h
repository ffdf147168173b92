#pragma once

#include "core/formatting/decimal.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// The colours that carry meaning in the results views.
namespace resultados_colores {
inline constexpr QRgb kVerde = 0xFF10B981;
inline constexpr QRgb kAmbar = 0xFFB45309;
inline constexpr QRgb kAmbarClaro = 0xFFF59E0B;
inline constexpr QRgb kIndigo = 0xFF6366F1;
inline constexpr QRgb kCielo = 0xFF0EA5E9;
inline constexpr QRgb kVioleta = 0xFF8B5CF6;
} // namespace resultados_colores

// The pieces the breakdown views of the results screens are drawn with:
// label-and-amount lines, tinted panels with an accent bar, collapsible
// cards and generic rows. Each view decides what goes in them.
namespace resultados_desglose {

// An amount counts only above half a cent.
inline bool presente(Decimal monto) { return monto > Decimal::fromUnits(50); }
inline bool bajoCero(Decimal monto) { return monto < Decimal::fromUnits(-50); }

// The colour of an amount: its own, or the theme's normal or secondary text colour.
struct TonoMonto
{
    enum Rol { propio, normal, secundario };
    Rol rol = normal;
    QColor color;

    static TonoMonto de(QColor c) { return {propio, c}; }
    static TonoMonto texto() { return {normal, {}}; }
    static TonoMonto atenuado() { return {secundario, {}}; }
    // Secondary below −0.005, normal otherwise.
    static TonoMonto porSigno(Decimal monto) { return bajoCero(monto) ? atenuado() : texto(); }
    QColor resolver(const QWidget *context) const;
};

// The money text of an amount; a deduction is written after "− ".
QString textoMonto(const QWidget *context, Decimal monto, bool deduccion = false);

// One line: the label at the start, the value at the end, one baseline.
class Fila : public QWidget
{
    Q_OBJECT
public:
    struct Estilo
    {
        bool destacado = false;
        // Smaller, muted label and amount.
        bool subfila = false;
        int sangria = 0;
        // The value at 11 pt (sub-rows).
        bool valorPequeno = false;
    };

    Fila(QString label, QString valor, TonoMonto tono, Estilo estilo, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    const QString &valor() const { return m_valor; }
    bool destacado() const { return m_estilo.destacado; }
    bool subfila() const { return m_estilo.subfila; }
    int sangria() const { return m_estilo.sangria; }
    const TonoMonto &tono() const { return m_tono; }
    QColor colorValor() const;
    QColor colorLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont fuenteLabel() const;
    QFont fuenteValor() const;

    QString m_label;
    QString m_valor;
    TonoMonto m_tono;
    Estilo m_estilo;
};

// A thin divider between rows and their total.
QWidget *divisor(QWidget *parent);
// Small muted text ("Sin registros", notes).
QWidget *textoAtenuado(const QString &texto, QWidget *parent);

// A lightly tinted panel with a bar in the accent on its left; children go in `columna()`.
class PanelBarra : public QWidget
{
    Q_OBJECT
public:
    explicit PanelBarra(QColor color, QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    QVBoxLayout *columna() const { return m_columna; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QVBoxLayout *m_columna;
};

// A record of a block's rows; a label starting with two spaces is a sub-row.
struct FilaDato
{
    QColor color;
    bool esDeduccion = false;
    QString label;
    Decimal monto;

    bool operator==(const FilaDato &) const = default;
};

// A titled block of rows with an optional total (shown only with both its label and amount).
struct BloqueDato
{
    QColor color;
    QList<FilaDato> filas;
    QString titulo;
    std::optional<QString> labelTotal;
    std::optional<Decimal> total;
    bool colorPorSigno = false;

    bool operator==(const BloqueDato &) const = default;
};

// The block's panel: the title, a line per record, and the total.
PanelBarra *bloqueFilas(const BloqueDato &bloque, QWidget *parent);

// A card whose header line (title, optional badge, total, chevron) opens and
// closes its content; the content is made when it first opens.
class Nivel2Card : public QWidget
{
    Q_OBJECT
public:
    Nivel2Card(QString titulo, Decimal total, std::optional<QString> chip, std::function<QWidget *()> contenido,
               QWidget *parent = nullptr);

    std::function<void()> onToggle;

    const QString &titulo() const { return m_titulo; }
    const std::optional<QString> &chip() const { return m_chip; }
    QColor colorChip() const;
    QString totalTexto() const;
    QColor colorTotal() const;
    bool abierto() const { return m_abierto; }
    void setAbierto(bool abierto);
    // Made when the card first opens.
    void setContenido(std::function<QWidget *()> contenido) { m_hacerContenido = std::move(contenido); }
    QWidget *cabecera() const { return m_cabecera; }
    QWidget *contenido() const { return m_contenido; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_titulo;
    Decimal m_total;
    std::optional<QString> m_chip;
    std::function<QWidget *()> m_hacerContenido;
    QWidget *m_cabecera;
    QWidget *m_contenido = nullptr;
    QVBoxLayout *m_columna;
    bool m_abierto = false;
};

// A generic row: the expand icon (or its empty space), the label and the total
// in the accent; taps reach `onToggle` only when it can open. The body is made
// when it first opens.
class GenericaNivel3 : public QWidget
{
    Q_OBJECT
public:
    GenericaNivel3(QString label, Decimal total, QColor color, bool expandible, std::function<QWidget *()> cuerpo,
                   QWidget *parent = nullptr);

    std::function<void()> onToggle;

    const QString &label() const { return m_label; }
    bool expandible() const { return m_expandible; }
    bool abierto() const { return m_abierto; }
    void setAbierto(bool abierto);
    // Made when the row first opens.
    void setCuerpo(std::function<QWidget *()> cuerpo) { m_hacerCuerpo = std::move(cuerpo); }
    QWidget *cabecera() const { return m_cabecera; }
    QWidget *cuerpo() const { return m_cuerpo; }

private:
    QString m_label;
    bool m_expandible;
    std::function<QWidget *()> m_hacerCuerpo;
    QWidget *m_cabecera;
    QWidget *m_cuerpo = nullptr;
    QVBoxLayout *m_columna;
    bool m_abierto = false;
};

} // namespace resultados_desglose
