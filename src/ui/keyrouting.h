#pragma once

#include <QChar>
#include <Qt>

class QWidget;

namespace vorka::keys {

// The character a key press offers to the command buttons: a lower-case letter
// or a digit (top row or keypad), whatever Shift or Caps Lock say. Null for
// anything else and for Ctrl combinations, which type no character.
QChar acceleratorChar(int key, Qt::KeyboardModifiers modifiers);

// Text fields, text areas and lists keep plain letters and digits for themselves.
bool takesTypedCharacters(const QWidget *widget);

// Enter (without Shift, Ctrl or Alt) or Space: what clicks a focused push button.
bool isButtonClickKey(int key, Qt::KeyboardModifiers modifiers);

} // namespace vorka::keys
