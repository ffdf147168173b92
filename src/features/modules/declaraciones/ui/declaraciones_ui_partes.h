#pragma once

#include "features/modules/declaraciones/domain/guia_llenado_sunat_items.h"
#include "theme/korvan_text_style.h"

#include <QColor>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;
class KorvanSurface;

// The pieces the declaration's cards share: plain-text labels that follow
// the theme, the sections' colour pairs, the glass card and filled buttons.
namespace declaraciones_ui {

inline constexpr QRgb kVerde = 0xFF2E7D32;
inline constexpr QRgb kVerdeClaro = 0xFF22C55E;
inline constexpr QRgb kRojo = 0xFFC62828;
inline constexpr QRgb kAmbar = 0xFFFFA000;

using Estilo = std::function<KorvanTextStyle(const QWidget *)>;

QLabel *etiqueta(QWidget *parent, const QString &nombre, Estilo estilo, const QString &texto = {});
Estilo estiloCuerpo();
Estilo estiloSecundario();
Estilo estiloTitulo();
Estilo estiloColor(QColor color, bool negrita = false);
// A section's light and deep shade.
QColor colorClaro(GuiaColor c);
QColor colorFuerte(GuiaColor c);
// The design system's glass card around `contenido`, green-framed when `hecho`.
KorvanSurface *tarjeta(QWidget *parent, QWidget *contenido, bool hecho = false);
// Frames a card made by tarjeta() in green, or not.
void marcarHecho(QWidget *tarjeta, bool hecho);
QPushButton *botonLleno(QWidget *parent, const QString &nombre, const QString &texto, const QString &icono = {});

} // namespace declaraciones_ui
