#pragma once

#include "core/ui/dialog_wait.h"
#include "widgets/module_sheets.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// What a sheet's content sits in under the drag handle.
enum class SheetFrame
{
    // A vertically scrolling body with insets 24 (forms).
    scrolling,
    // The rest of the sheet, for content that lays out and scrolls itself.
    fill,
};

struct SheetFlowOptions
{
    ModuleSheetOptions sheet;
    SheetFrame frame = SheetFrame::scrolling;
    // The dialog's object name, when it needs one.
    QString objectName;
};

namespace sheet_flow_detail {

// The frame of a `fill` sheet, ready before its content so the content is
// made inside it; none for a scrolling one.
QWidget *emptyFrame(SheetFrame frame);
// `content` put in its frame (`emptyFrame`'s, or a new one).
QWidget *framed(SheetFrame frame, QWidget *emptyFrame, QWidget *content);

template <typename Result, auto SavingSignal, typename MakeContent>
ModuleSheet<Result> *makeSheet(QWidget *context, const SheetFlowOptions &flow, MakeContent &makeContent)
{
    auto *sheet = new ModuleSheet<Result>(context, flow.sheet);
    if (!flow.objectName.isEmpty())
        sheet->setObjectName(flow.objectName);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QWidget *frame = emptyFrame(flow.frame);
    auto *content = [&] {
        if constexpr (std::is_invocable_v<MakeContent &, ModuleSheet<Result> &, QWidget *>)
            return makeContent(*sheet, frame);
        else
            return makeContent(*sheet);
    }();
    if constexpr (!std::is_same_v<decltype(SavingSignal), std::nullptr_t>) {
        // While saving, Escape, a drag, the barrier and the window's close wait.
        QObject::connect(content, SavingSignal, sheet, [sheet](bool saving) { sheet->setDismissible(!saving); });
    }
    sheet->setContent(framed(flow.frame, frame, content));
    return sheet;
}

} // namespace sheet_flow_detail

// The one way to open a sheet over the window of `context`: a
// ModuleSheet<Result> with `flow`'s options, deleted when it closes.
// `makeContent(sheet)` (or `makeContent(sheet, parent)`, to make the content
// inside a `fill` frame) builds the content, which closes the sheet with
// `closeWith`, `finish` or `reject`. `SavingSignal`, a signal of the content
// carrying its saving mark (`&Form::savingChanged`), keeps the sheet from being
// dismissed while it is true.
//
// This form returns at once and calls `done` with the result when the sheet
// closes (none when cancelled or dismissed).
template <typename Result, auto SavingSignal = nullptr, typename MakeContent>
ModuleSheet<Result> *openSheet(QWidget *context, const SheetFlowOptions &flow, MakeContent &&makeContent,
                               std::function<void(std::optional<Result>)> done)
{
    ModuleSheet<Result> *sheet = sheet_flow_detail::makeSheet<Result, SavingSignal>(context, flow, makeContent);
    QObject::connect(sheet, &QDialog::finished, sheet, [answer = sheet->sharedResult(), done = std::move(done)] {
        if (done)
            done(*answer);
    });
    sheet->open();
    return sheet;
}

// The awaited form: completes when the sheet closes, with its result or none
// (also when the sheet went first with its window). Never a nested event loop.
template <typename Result, auto SavingSignal = nullptr, typename MakeContent>
QCoro::Task<std::optional<Result>> openSheet(QWidget *context, SheetFlowOptions flow, MakeContent makeContent)
{
    ModuleSheet<Result> *sheet = sheet_flow_detail::makeSheet<Result, SavingSignal>(context, flow, makeContent);
    // The answer outlives the sheet: going with its window, the sheet reaches
    // finished() from QDialog's destructor, past its own.
    const std::shared_ptr<const std::optional<Result>> answer = sheet->sharedResult();
    co_await askDialog(sheet);
    co_return *answer;
}
