#pragma once

#include "features/general/periodo_filtro_utils.h"

#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class ModalPanelRoute;
class QWidget;

struct KorvanPeriodoPickerOptions
{
    bool todosCodificaAnio = false;
    bool showVistaAcumuladaToggle = false;
    bool vistaAcumulada = false;
    std::function<void(bool)> onVistaAcumuladaChanged;
};

// Where the picker panel goes in a window of `windowSize`: the selector width
// (never wider than the window), centred across, its top 6 px under the
// anchor's bottom edge, or 120 px from the top when the anchor is not laid out
// in that window.
QRect korvanPeriodoPickerPanelRect(const QWidget *context, const QWidget *anchor, const QSize &windowSize,
                                   int panelHeight);

// The single-month picker dropping down under `anchor` over a dimmed screen.
// Returns at once; "Aplicar" and "Todos" call `onResult` (a month, "<year>-00"
// or none) and then close it; the close button, the barrier and Escape only close it.
ModalPanelRoute *showKorvanPeriodoPickerDialog(QWidget *context, QWidget *anchor, const std::optional<QString> &mesInicial,
                                               std::function<void(const std::optional<QString> &)> onResult,
                                               bool permitirTodos, KorvanPeriodoPickerOptions options = {});

// The month-set picker of list, report and result screens, with "Todos".
// "Aplicar" gives the chosen months and "Todos" none (all months), each
// before the panel closes.
ModalPanelRoute *showKorvanPeriodoPickerMultiDialog(QWidget *context, QWidget *anchor, const MesesSeleccion &mesesIniciales,
                                                    std::function<void(const MesesSeleccion &)> onResult);
