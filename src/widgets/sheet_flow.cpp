/*
 * Builds the frame around a sheet's content: `emptyFrame` prepares a column with a drag handle,
 * and `framed` later adds the content to it.
 */
#include "widgets/sheet_flow.h"

#include <QVBoxLayout>

namespace sheet_flow_detail {

QWidget *emptyFrame(SheetFrame frame)
{
    if (frame != SheetFrame::fill)
        return nullptr;
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(moduleMasterSheetDragHandle(column), 0, Qt::AlignHCenter);
    return column;
}

QWidget *framed(SheetFrame frame, QWidget *emptyFrame, QWidget *content)
{
    if (frame == SheetFrame::scrolling)
        return moduleMasterSheetScrollableFrame(content);
    // Needs the column from `emptyFrame`; stretch 1 gives the content all height below the handle.
    static_cast<QVBoxLayout *>(emptyFrame->layout())->addWidget(content, 1);
    return emptyFrame;
}

} // namespace sheet_flow_detail
