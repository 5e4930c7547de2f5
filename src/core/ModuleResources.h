// The module's resources: strings 151 to 153 from the resource module that
// Register chose, and the provider's icon 146 from the module itself.
#pragma once

#include <windows.h>

// "Use source settings for": the description of every conflict.
inline constexpr UINT kStringUseSourceSettings = 151;
// The refusal of an import into a live system without GPIB interfaces.
inline constexpr UINT kStringNoInterfaces = 152;
// The refusal of an import that the user's rights do not allow.
inline constexpr UINT kStringNoPermission = 153;

// The buffer the strings are loaded into, in wide characters.
inline constexpr int kResourceTextSize = 96;

// Loads string `id` into `text`, which is zeroed first: a string that cannot
// be loaded (no resource module yet, or no such string) leaves it empty.
void LoadResourceText(UINT id, WCHAR (&text)[kResourceTextSize]);

// The string as a new BSTR for the host (empty when it cannot be loaded);
// null only when the BSTR cannot be made.
BSTR LoadResourceMessage(UINT id);

// Icon 146 of the module itself, whatever the language (a shared icon;
// never freed).
HICON LoadProviderIcon();
