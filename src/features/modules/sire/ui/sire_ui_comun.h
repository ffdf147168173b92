#pragma once

#include "features/modules/sire/controllers/sire_libro_controller.h"
#include "theme/korvan_text_style.h"

#include <QString>

#include <functional>

class QLabel;
class QWidget;

// What the SIRE screens share: a plain-text label in a theme-following
// style, and a state's notice shown as its toast.
QLabel *sireLabel(QWidget *parent, const QString &nombre, std::function<KorvanTextStyle(const QWidget *)> estilo);
void sireAvisar(SireAvisoTipo tipo, const QString &texto);
