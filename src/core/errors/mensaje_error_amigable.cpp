// Placeholder until the friendly-message rules land.
#include "core/errors/mensaje_error_amigable.h"
