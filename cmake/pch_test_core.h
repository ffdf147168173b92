#pragma once
#include "pch_core.h"
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include "../tests/support/test_metatypes.h"
