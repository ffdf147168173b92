#pragma once

#include "features/general/ui/flow_choice_segmented_button.h"
#include "features/modules/servicios/forms/servicio_form.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The two flows of the shipper's guide and the ticket: "Adjuntar" and "Virtual".
ServicioFlowChoiceSegmentedButton *flowChoiceSelector(const std::optional<QString> &selected, QWidget *context,
                                                      std::function<void(const QString &)> action);

// "Adjuntar" and "Virtual", the segments every stage offers.
QList<ServicioFlowChoiceSegment> serviciosFlowChoiceSegmentosBase();

// The text of the "missing data" dialog: one label per line, each after a dash.
QString servicioMinimosParaVirtualTexto(const QStringList &missing);
