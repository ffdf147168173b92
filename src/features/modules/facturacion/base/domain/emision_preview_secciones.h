#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/facturacion/base/models/comprobante_emision_preview.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What the numbered preview sections say, decided apart from how they are drawn.
namespace emision_preview {

// "General" and "Detalle", then each asked-for section in its fixed order.
// A section's number is its position in this list, so numbers never skip.
QStringList titulosSecciones(bool detraccion, bool documentos, bool direccionEntrega, bool observaciones,
                             bool credito);

// (series, number) at the first "-"; "—" for a part that is not there.
std::pair<QString, QString> splitGuiaSerieNumero(const QString &numero);

// One instalment card of the credit section.
struct CuotaTarjeta
{
    QString titulo;
    Decimal monto;
    QString fecha;
    std::optional<int> dias;
    std::optional<QString> montoTexto;
    std::optional<QString> fechaTexto;
    bool resaltada = false;
    bool adelanto = false;
    friend bool operator==(const CuotaTarjeta &, const CuotaTarjeta &) = default;
};

// Only "Credito" (as the payload writes it) is a credit sale.
bool esCreditoPreview(const ComprobanteEmisionPreviewData &d);
// The instalment cards of a credit sale: the visible rows, else the advance
// and the balance left.
QList<CuotaTarjeta> tarjetasCredito(const ComprobanteEmisionPreviewData &d);
// "+30 d", or "Día 0".
QString textoPlazo(int dias);

// "6 · RUC", "1 · DNI"; any other code unchanged.
QString tipoDocConNombre(const QString &codigo);
// No decimals when whole, else two.
QString textoPeso(double peso);

} // namespace emision_preview
