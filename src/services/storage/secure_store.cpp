// Placeholder until the local stores land.
#include "services/storage/secure_store.h"
