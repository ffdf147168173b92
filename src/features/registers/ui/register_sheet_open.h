#pragma once

#include "widgets/module_sheets.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <utility>

// Opens a register's sheet over `context`: `makeForm(sheet)` builds the form
// for the sheet, which scrolls inside the sheet's frame, goes when it closes
// and calls `done` with its result (none when cancelled or dismissed).
// Returns at once.
template <typename Result, typename MakeForm>
ModuleSheet<Result> *openRegisterSheet(QWidget *context, const ModuleSheetOptions &options, MakeForm &&makeForm,
                                       std::function<void(std::optional<Result>)> done)
{
    auto *sheet = new ModuleSheet<Result>(context, options);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QWidget *form = std::forward<MakeForm>(makeForm)(*sheet);
    sheet->setContent(moduleMasterSheetScrollableFrame(form));
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet, done = std::move(done)] {
        if (done)
            done(sheet->result());
    });
    sheet->open();
    return sheet;
}
