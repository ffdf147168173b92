#pragma once
#include "pch_ui.h"
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include "../tests/support/test_metatypes.h"
