#pragma once

#include "test_main.h"
