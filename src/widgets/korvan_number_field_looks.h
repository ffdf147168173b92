#pragma once

class KorvanMoneyField;

// The money field without frame, label or error line: an amount typed
// inside a row, whose row is its decoration. Its reader stays parseMonto.
void setKorvanMoneyFieldInline(KorvanMoneyField *field);
