#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The readers of the income-tax answer the annual view draws: tolerant of
// every odd value (a missing key, a null, a number sent as text, a map key
// that holds something else), never failing. Sums are Decimal.
namespace renta {

// A JSON number, or a text that reads as one once trimmed; anything else
// (null, a boolean, a list, a map, an unreadable text) is 0.
Decimal numDinamico(const QJsonValue &v);
// A whole number written in ASCII digits with an optional sign; none otherwise.
std::optional<int> entero(QStringView texto);
// numDinamico of the member.
Decimal num(const QJsonObject &m, const char *key);
// The member when it is present and not null.
bool presente(const QJsonObject &m, const char *key);
// The member when it is an object; anything else (absent, null, another
// kind) is an empty map.
QJsonObject mapa(const QJsonObject &m, const char *key);
// The object elements of a list value, in order; anything else is none.
QList<QJsonObject> listaDetalleMes(const QJsonValue &v);
// The member's text (json::text), trimmed.
QString textoRecortado(const QJsonObject &m, const char *key);

// "YYYY-MM" → "Marzo 2025"; any other text comes back unchanged.
QString formatMonthLabel(const QString &mes);
// "YYYYMM" → the month's name; a text shorter than six characters, or whose
// fifth and sixth characters are no month, comes back unchanged.
QString labelMesDesdePeriodo(const QString &periodo);

// Sales documents and expense items.
QString tipoComprobanteCorto(const QJsonObject &doc);
QString labelComprobanteVenta(const QJsonObject &doc);
// The issue date as a short date, or "" when it is absent or null.
QString fechaComprobanteCorta(const QJsonObject &doc);
QString origenVentasLabel(const QString &origen);
// The month's sales documents whose base is above 0.005 in absolute value.
QList<QJsonObject> detalleVentasMes(const QJsonObject &mes);

Decimal montoItemGasto(const QJsonObject &item);
QString readEcoField(const QJsonObject &item, const char *snake, const char *camel);
QString formatEcoLabel(const QString &texto);
QString displayGenericaGasto(const QJsonObject &item);
QString badgeOrigenDocumento(const QString &origen);

// The three cost boxes of form 710, in this order.
enum class CasillaGastoRenta { costoVentas, operativos, administracion };
QList<QJsonObject> itemsRawCasillaMes(const QJsonObject &detalle, CasillaGastoRenta casilla);

// A voucher's "tipo|serie|numero" (lower case), else "gasto:<id>", else
// "comp:<id>"; none for an item that can never be a duplicate.
std::optional<QString> claveDedupeItemGasto(const QJsonObject &item);

// The expense items of one generic, each voucher once.
struct GrupoGenericaGasto
{
    QString nombre;
    QList<QJsonObject> items;
    QSet<QString> claves;

    // Adds the item unless its amount is within 0.005 of zero or its key is
    // already in the group.
    void addItem(const QJsonObject &item);
    Decimal monto() const;
};

// One group per generic (by its name, trimmed and lower-cased), in the
// order first seen; groups that cancel out within 0.005 are left out.
struct GrupoGenericaEntrada
{
    QString clave;
    GrupoGenericaGasto grupo;
};
QList<GrupoGenericaEntrada> agruparGastosPorGenerica(const QList<QJsonObject> &detalles, CasillaGastoRenta casilla);

// What one expense item's tile shows; the view formats the amount.
struct RentaDetalleTileDatos
{
    QString badge;
    quint32 accent = 0; // 0xAARRGGBB
    QString titulo;
    QString subtitulo;
    std::optional<QString> meta;
    Decimal monto;
    bool inferido = false;
};
inline constexpr quint32 kAzulRenta = 0xFF3B82F6;
inline constexpr quint32 kAmbarRenta = 0xFFD97706;
inline constexpr quint32 kVerdeRenta = 0xFF10B981;
RentaDetalleTileDatos tileGastoRenta(const QJsonObject &item);

// Form 710 box labels.
enum class RentaCasillaNivel { paso, fila, hero };
QString rentaCasillaNumero(const QString &casilla);
QString rentaCasillaTexto(const QString &casilla, RentaCasillaNivel nivel);
QString rentaCasillasGrupoTexto(const QStringList &casillas, RentaCasillaNivel nivel);

// The month's reconciliation warnings joined with " · ", the SIRE-book
// shortcut note, or none.
std::optional<QString> textoAvisoCuadreMes(const QJsonObject &mes);

} // namespace renta
