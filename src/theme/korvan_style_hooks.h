#pragma once

class QWidget;

// The names the application style sheet keys on. Widgets take a variant to
// get the look of a Material component that Qt has no class for.
namespace KorvanStyleVariant {
inline constexpr char property[] = "korvanVariant";
// QPushButton (no variant: elevated button)
inline constexpr char filledButton[] = "filled";
inline constexpr char outlinedButton[] = "outlined";
inline constexpr char textButton[] = "text";
inline constexpr char chip[] = "chip";         // checkable QPushButton or QToolButton
inline constexpr char segment[] = "segment";   // checkable QPushButton in a row; see segmentPositionProperty
// QLineEdit
inline constexpr char amountField[] = "amount"; // the one amount a form asks for: large, bold, primary
// QCheckBox
inline constexpr char switchToggle[] = "switch";
// QFrame
inline constexpr char card[] = "card";
inline constexpr char drawer[] = "drawer";
inline constexpr char sheet[] = "sheet";           // bottom sheet: rounded top corners
inline constexpr char sideSheet[] = "sideSheet";   // side sheet: rounded leading corners
inline constexpr char dragHandle[] = "dragHandle";
inline constexpr char snackBar[] = "snackBar";

inline constexpr char segmentPositionProperty[] = "korvanSegment"; // "first", "middle", "last", "only"
inline constexpr char errorProperty[] = "korvanError";             // fields: "true" draws the error border
} // namespace KorvanStyleVariant

// Sets a style property and re-polishes the widget so the style sheet sees it.
void setKorvanStyleVariant(QWidget *widget, const char *variant);
void setKorvanSegmentPosition(QWidget *widget, const char *position);
void setKorvanFieldError(QWidget *widget, bool error);
