#pragma once
#include "pch_ui.h"
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
