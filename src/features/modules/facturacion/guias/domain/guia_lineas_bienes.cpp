/*
 * Keeps the editable goods lines of a guide in order, seeded with one line by the constructor and
 * never emptied by a removal. Each new line takes its key from a rising counter, so indexOfKey can
 * find a line again after its index has shifted. The setters address lines by index and ignore one
 * out of range. Quantities stay as typed text until cantidadDe reads them, which is what validar
 * relies on.
 */
#include "features/modules/facturacion/guias/domain/guia_lineas_bienes.h"

#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"

GuiaLineasBienes::GuiaLineasBienes()
{
    m_lineas.push_back(nueva());
}

GrrLineaItem GuiaLineasBienes::nueva()
{
    GrrLineaItem linea;
    // The first line gets 1 and a removed line's key is not handed out again; 0 is left to an item
    // built elsewhere.
    linea.key = m_nextKey++;
    return linea;
}

void GuiaLineasBienes::agregarLinea()
{
    m_lineas.push_back(nueva());
}

bool GuiaLineasBienes::quitarLinea(int index)
{
    if (m_lineas.size() < 2 || index < 0 || index >= count())
        return false;
    // Copied before the erase, which destroys the element and moves the later lines down one
    // index.
    m_quitadas.push_back(m_lineas.at(size_t(index)));
    m_lineas.erase(m_lineas.begin() + index);
    return true;
}

void GuiaLineasBienes::setDescripcion(int index, const QString &text)
{
    if (index >= 0 && index < count())
        m_lineas[size_t(index)].descripcion = text;
}

void GuiaLineasBienes::setCantidad(int index, const QString &text)
{
    if (index >= 0 && index < count())
        m_lineas[size_t(index)].cantidad = text;
}

void GuiaLineasBienes::setUnidad(int index, const QString &unidad)
{
    if (index >= 0 && index < count())
        m_lineas[size_t(index)].unidad = FacturacionDetalleCatalogo::normalizarUnidad(unidad, QStringLiteral("bien"));
}

void GuiaLineasBienes::setUnidadElegida(int index, const QString &unidad)
{
    if (index >= 0 && index < count())
        m_lineas[size_t(index)].unidad = unidad;
}

int GuiaLineasBienes::indexOfKey(quint64 key) const
{
    for (int i = 0; i < count(); ++i)
        if (m_lineas[size_t(i)].key == key)
            return i;
    return -1;
}

NumberFieldReading GuiaLineasBienes::cantidadDe(const GrrLineaItem &linea)
{
    NumberFieldRule rule;
    rule.required = true;
    rule.range = NumberFieldRule::Range::aboveZero;
    return readMontoField(linea.cantidad, rule);
}

std::optional<QString> GuiaLineasBienes::validar() const
{
    for (int i = 0; i < count(); ++i) {
        const GrrLineaItem &linea = m_lineas[size_t(i)];
        // A "0" or blank quantity reads as no value and stops here; the message counts from 1, so
        // index 0 is "línea 1".
        if (linea.descripcion.trimmed().isEmpty() || !cantidadDe(linea).value)
            return QStringLiteral("Revisa la línea %1 de bienes a trasladar.").arg(i + 1);
    }
    return std::nullopt;
}

QStringList GuiaLineasBienes::sugerencias(const QStringList &catalogo, const QString &typed)
{
    const QString query = typed.trimmed().toLower();
    if (query.isEmpty())
        return catalogo.mid(0, sugerenciasVacias);
    QStringList out;
    for (const QString &entry : catalogo)
        if (entry.toLower().contains(query))
            out << entry;
    return out;
}
