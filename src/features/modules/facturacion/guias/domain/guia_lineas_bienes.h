#pragma once

#include "core/formatting/number_field_rule.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One goods line of a guide: a description, a quantity as typed and a unit.
// The key names the line's block on screen, so its editors stay with it when
// a line above goes.
struct GrrLineaItem
{
    quint64 key = 0;
    QString descripcion;
    QString cantidad = QStringLiteral("1");
    QString unidad = QStringLiteral("NIU");
};

// The goods of a guide form: never without a line. Removed lines are kept
// (with their keys) until the form goes, as the editors that showed them are.
class GuiaLineasBienes
{
public:
    // How many catalogue entries an empty description offers.
    static constexpr int sugerenciasVacias = 50;
    // The catalogue size the guide forms ask for.
    static constexpr int limiteCatalogo = 400;

    GuiaLineasBienes();

    const std::vector<GrrLineaItem> &lineas() const { return m_lineas; }
    const std::vector<GrrLineaItem> &lineasQuitadas() const { return m_quitadas; }
    int count() const { return int(m_lineas.size()); }
    // Lines show their delete button only while there are two or more.
    bool puedeQuitar() const { return m_lineas.size() >= 2; }

    void agregarLinea();
    // Only while two or more lines remain; false otherwise.
    bool quitarLinea(int index);
    void setDescripcion(int index, const QString &text);
    void setCantidad(int index, const QString &text);
    // A unit as the selector reports it, normalised for goods.
    void setUnidad(int index, const QString &unidad);
    // A unit stored as given (the carrier's form offers catalogue codes only).
    void setUnidadElegida(int index, const QString &unidad);
    int indexOfKey(quint64 key) const;

    // The quantity through the amount reader ("1,5" is 1.5; "1,250" is 1250);
    // a blank, unreadable or not positive one is refused.
    static NumberFieldReading cantidadDe(const GrrLineaItem &linea);
    // The first line without a description or a positive quantity, as the
    // issue check says it; none when every line is complete.
    std::optional<QString> validar() const;

    // The entries a typed description offers: the first 50 for an empty
    // text, every entry holding the text (in any case) otherwise, in order.
    static QStringList sugerencias(const QStringList &catalogo, const QString &typed);

private:
    GrrLineaItem nueva();

    std::vector<GrrLineaItem> m_lineas;
    std::vector<GrrLineaItem> m_quitadas;
    quint64 m_nextKey = 1;
};
