// Message boxes of the wizard: a string resource of the program, an OK button.
#pragma once

#include "win/types.h"

#include <string>

// The text of string resource id ("" when the program has none).
std::u16string LoadResourceText(UINT id);

// Shows string resource id, followed by detail when it is not empty, in a
// message box with an OK button and the icon of type (MB_ICON*).
void ShowMessage(UINT id, const std::u16string& detail = {}, UINT type = 0);
