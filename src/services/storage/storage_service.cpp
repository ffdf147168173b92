// Placeholder until the local stores land.
#include "services/storage/storage_service.h"
