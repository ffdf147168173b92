#pragma once

#include "features/modules/resultados/domain/egresos_generica_totales.h"
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"
#include "features/modules/resultados/ui/resultados_desglose_partes.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// What the taxes and labour block shows; the callers build it whole.
struct ResultadosImpuestosDesgloseDatos
{
    // Shown when there is no IGV breakdown.
    QList<GenericaEgresoTotales> gruposIgv;
    // Negative when the IGV is in the company's favour.
    Decimal montoIgv;
    QList<GenericaEgresoTotales> gruposLabor;
    Decimal montoLabor;
    Decimal montoRenta;
    std::optional<IgvRentabilidadDesglose> igvDesglose;
    std::optional<RentaRentabilidadDesglose> rentaDesglose;
    std::optional<LaborRentabilidadDesglose> laborDesglose;
    QList<GenericaEgresoTotales> gruposRenta;
    bool mostrarIgv = true;
    bool mostrarRenta = true;
};

// The rows of the block, without widgets.
namespace impuestos_desglose {

// An opened card's detail: "Sin registros", or its blocks and a closing note.
struct Detalle
{
    bool sinRegistros = false;
    QList<resultados_desglose::BloqueDato> bloques;
    std::optional<QString> nota;
};

Detalle igvDetalle(const IgvRentabilidadDesglose &d);
Detalle rentaDetalle(const RentaRentabilidadDesglose &d);
Detalle laborDetalle(const LaborRentabilidadDesglose &d);
// "Resultado": the shown amounts and their sum, coloured by sign.
resultados_desglose::BloqueDato bloqueResultado(const ResultadosImpuestosDesgloseDatos &datos);

std::optional<QString> chipIgv(const ResultadosImpuestosDesgloseDatos &datos);
std::optional<QString> chipRenta(const ResultadosImpuestosDesgloseDatos &datos);
std::optional<QString> chipLabor(const ResultadosImpuestosDesgloseDatos &datos);

} // namespace impuestos_desglose

// The period's taxes and labour charges: the cards "IGV", "Renta" and "Cargas
// laborales" and a "Resultado" block. It loads nothing; it keeps only which
// cards ("igv", "renta", "labor") and group rows ("igv-0", "ren-1", "lab-2")
// are open, and new data keep them.
class ResultadosImpuestosDesglose : public QWidget
{
    Q_OBJECT
public:
    explicit ResultadosImpuestosDesglose(ResultadosImpuestosDesgloseDatos datos, QWidget *parent = nullptr);

    void setDatos(ResultadosImpuestosDesgloseDatos datos);
    const ResultadosImpuestosDesgloseDatos &datos() const { return m_datos; }

    const QSet<QString> &abiertosNivel2() const { return m_abiertosNivel2; }
    const QSet<QString> &abiertosNivel3() const { return m_abiertosNivel3; }
    void toggle2(const QString &clave);
    void toggle3(const QString &clave);

    // The card of a key, while it is shown.
    resultados_desglose::Nivel2Card *card(const QString &clave) const { return m_cards.value(clave); }
    QWidget *resultado() const { return m_resultado; }

private:
    void construir();
    QWidget *listaGenericas(const QList<GenericaEgresoTotales> &grupos, QColor color, const QString &prefijo,
                            QWidget *parent);
    QWidget *detalle(const impuestos_desglose::Detalle &d, QWidget *parent);

    ResultadosImpuestosDesgloseDatos m_datos;
    QSet<QString> m_abiertosNivel2;
    QSet<QString> m_abiertosNivel3;
    QVBoxLayout *m_columna;
    QWidget *m_cuerpo = nullptr;
    QHash<QString, resultados_desglose::Nivel2Card *> m_cards;
    QHash<QString, resultados_desglose::GenericaNivel3 *> m_filas;
    QWidget *m_resultado = nullptr;
};
