#pragma once

#include "core/io/zip_archive.h"

// The ZIP part on QuaZip.
const ZipPart &quazipPart();
