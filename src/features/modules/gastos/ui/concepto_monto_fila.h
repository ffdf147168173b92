#pragma once

#include "features/modules/economicos/models/economico.h"

#include <QList>
#include <QString>

#include <functional>

class ConceptoMontoFoco;
class KorvanMoneyField;
class QCheckBox;
class QLineEdit;
class QWidget;

// The switch and the inline amount field of one concept's row, as the plan
// sheets (a service's recurring expenses, the administrative budget) draw
// them over their forms' shared amount fields.
struct ConceptoMontoFila
{
    Economico concepto;
    QCheckBox *sw = nullptr;
    KorvanMoneyField *monto = nullptr;
};

// The row of concept `id` among `filas`, or null.
template <class Fila>
const Fila *filaDeConcepto(const QList<Fila> &filas, qint64 id)
{
    for (const Fila &f : filas)
        if (f.concepto.idEconomico == id)
            return &f;
    return nullptr;
}

// A concept's inline amount field showing `texto`: thousands grouped as
// typed, its focus followed by `foco` under `id`, each edit handed to `onEdit`.
KorvanMoneyField *conceptoMontoField(QWidget *parent, ConceptoMontoFoco &foco, qint64 id, const QString &texto,
                                     std::function<void(const QString &)> onEdit);

// A switch toggle named `name`; each click hands its new state to `onClick`.
QCheckBox *conceptoMontoSwitch(QWidget *parent, const QString &name, std::function<void(bool)> onClick);

// Writes the form's text into a field the user is not typing in.
void mostrarTextoCampo(QLineEdit *edit, const QString &texto);
