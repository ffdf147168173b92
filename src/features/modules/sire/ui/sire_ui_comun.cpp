/*
 * Builds themed plain-text labels and maps each notice type to its toast.
 */
#include "features/modules/sire/ui/sire_ui_comun.h"

#include "core/ui/mireth_feedback.h"
#include "theme/korvan_theme_binding.h"

#include <QLabel>

QLabel *sireLabel(QWidget *parent, const QString &nombre, std::function<KorvanTextStyle(const QWidget *)> estilo)
{
    auto *l = new QLabel(parent);
    l->setObjectName(nombre);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    // `estilo` is captured by copy because the callback can run again long after this function has
    // returned. It receives the label, so the style can be looked up for that widget.
    followKorvanTheme(l, [l, estilo] { estilo(l).applyTo(l); });
    return l;
}

void sireAvisar(SireAvisoTipo tipo, const QString &texto)
{
    switch (tipo) {
    case SireAvisoTipo::exito: MirethFeedback::success(texto); break;
    case SireAvisoTipo::info: MirethFeedback::info(texto); break;
    case SireAvisoTipo::error: MirethFeedback::error(texto); break;
    case SireAvisoTipo::advertencia: MirethFeedback::warning(texto); break;
    }
}
