#pragma once

#include "features/general/ui/pdf_continuous_view.h"

// The continuous PDF view on Qt PDF Widgets.
const PdfContinuousViewPart &qtPdfViewPart();
