#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The three steps of the voucher sheet and the moves between them.
enum class NuevoComprobantePaso {
    origen = 0, // base and related expenses, origin of the voucher
    datos = 1,  // the supplier's document and its total
    items = 2,  // item lines, balance and attachment
};

// One step forward or one step back; nothing else (a draft opens on the
// items step without a move).
bool nuevoComprobantePasoPermitido(NuevoComprobantePaso desde, NuevoComprobantePaso hacia);

// The sheet's height as fractions of the window's.
namespace nuevo_comprobante_altura {

inline constexpr double kMinima = 0.42;
inline constexpr double kAbierta = 0.78;
inline constexpr double kMaxima = 0.98;
// A fitted sheet never takes less than this.
inline constexpr double kPisoAjuste = 0.72;
// Smaller differences leave the sheet as it is, so layout passes do not make it jitter.
inline constexpr double kUmbral = 0.012;
// Where the focused field is put within the visible area (0 top, 1 bottom).
inline constexpr double kAlineacionFoco = 0.42;

// The fraction that fits `contenido` px of content in a window `ventana` px
// high: (content + 24 + 148) / window + 0.035, clamped to 0.42–0.98 and
// raised to 0.72. None when nothing is to change: the keyboard is shown
// (`insetInferior` above 0; 0 on the desktop), the window or the content has
// no height yet, or `actual` is within the threshold of the target.
std::optional<double> ajusteAContenido(double contenido, double ventana, double insetInferior, double actual);
// Back to the open fraction: none while `actual` is within the threshold of it.
std::optional<double> restaurarAbierta(double actual);
// The scroll position that puts a field (its top at `campoY` in the content,
// `campoAlto` high) at 0.42 of a `visible` px high viewport, within 0 … `maximo`.
int desplazamientoFoco(int campoY, int campoAlto, int visible, int maximo);

} // namespace nuevo_comprobante_altura

// "2025-03-07".
QString nuevoComprobanteIsoDate(const QDate &fecha);
