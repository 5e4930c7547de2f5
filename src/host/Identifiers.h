// Identifiers shared by several parts of the module and the host.
#pragma once

#include <windows.h>

// The item class of GPIB interfaces, the class of every board item.
// {DE003C84-A910-11D3-8C1D-0050049FD5A6}
inline constexpr GUID kGpibInterfaceClassId = {
    0xDE003C84, 0xA910, 0x11D3, {0x8C, 0x1D, 0x00, 0x50, 0x04, 0x9F, 0xD5, 0xA6}};

// The provider's data in a host stream and in its registration.
// {D0E55DC3-A916-11D3-8C1D-0050409FD5A6}
inline constexpr GUID kProviderDataId = {
    0xD0E55DC3, 0xA916, 0x11D3, {0x8C, 0x1D, 0x00, 0x50, 0x40, 0x9F, 0xD5, 0xA6}};

// The provider itself.
// {572F0786-9EEC-11D8-95F0-000795B9843F}
inline constexpr GUID kProviderId = {
    0x572F0786, 0x9EEC, 0x11D8, {0x95, 0xF0, 0x00, 0x07, 0x95, 0xB9, 0x84, 0x3F}};
