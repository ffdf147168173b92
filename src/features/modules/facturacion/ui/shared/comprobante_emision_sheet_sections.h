#pragma once

#include "features/modules/facturacion/base/models/comprobante_emision_preview.h"

#include <QList>

class QWidget;

// The read-only sections of a voucher about to be issued, in their order; the
// caller places them in its scrolling column. Nothing here changes anything.
class ComprobanteEmisionSheetSections
{
public:
    ComprobanteEmisionSheetSections() = delete;
    static QList<QWidget *> build(QWidget *context, const ComprobanteEmisionPreviewData &preview);
};
