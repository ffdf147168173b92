#pragma once

#include <QString>

#include <functional>

class QWidget;

// The help assistant's own look: a blue light turning round the rim of its
// marks, a faint glass face and a sparkle. None of these views knows the
// chat; the buttons run the action they are given once per completed press.

// The pill "Ayuda IA" (object name "korvanExpertFabButton").
QWidget *createKorvanExpertFabButton(std::function<void()> onPressed, QWidget *parent = nullptr);
// The small IA chip (object name "korvan_expert_ia_chip_compact").
QWidget *createKorvanExpertIaChip(std::function<void()> onPressed, QWidget *parent = nullptr);
// The 44 × 44 mark at the head of the chat sheet.
QWidget *createKorvanExpertSheetBrandIcon(QWidget *parent = nullptr);

// The environment setting that turns the marks' animations off ("1").
inline constexpr char korvanReduceMotionVariable[] = "KORVAN_REDUCE_MOTION";
// Whether the user asked for no animations. Qt 6.4 has no platform query for
// it, so the setting above is what decides.
bool korvanExpertAnimationsDisabled();

// The tooltip of both buttons.
QString korvanExpertButtonTooltip();
