#pragma once

#include "features/general/media/jpeg_codec_part.h"

// The JPEG part on libjpeg-turbo.
const JpegCodecPart &libjpegCodec();
