// The store's property identifiers of the board record's fields. "Int"
// properties carry a 32-bit integer, "text" properties a wide text.
#pragma once

#include <cstdint>

inline constexpr uint32_t kPropertyBoardNumber = 0x58C00013;  // int
inline constexpr uint32_t kPropertyProp14 = 0x58C00014;       // int
inline constexpr uint32_t kPropertyProp47Flag = 0x58C00047;   // int
inline constexpr uint32_t kPropertyNameText = 0xB8C00048;     // text
inline constexpr uint32_t kPropertyProp49 = 0x58C00049;       // int
inline constexpr uint32_t kPropertyProp4AFlag = 0x58C0004A;   // int
inline constexpr uint32_t kPropertyProp4B = 0x58C0004B;       // int
inline constexpr uint32_t kPropertyProp4C = 0x58C0004C;       // int
inline constexpr uint32_t kPropertyProp4DFlag = 0x58C0004D;   // int
inline constexpr uint32_t kPropertyProp4EFlag = 0x58C0004E;   // int
inline constexpr uint32_t kPropertyProp4FFlag = 0x58C0004F;   // int
inline constexpr uint32_t kPropertyProp50Flag = 0x58C00050;   // int
inline constexpr uint32_t kPropertyAddressText = 0xB8C00051;  // text
inline constexpr uint32_t kPropertyProp52 = 0x58C00052;       // int
inline constexpr uint32_t kPropertyProp53 = 0x58C00053;       // int
inline constexpr uint32_t kPropertyProp54 = 0x58C00054;       // int
inline constexpr uint32_t kPropertyProp55 = 0x58C00055;       // int
inline constexpr uint32_t kPropertyProp56Flag = 0x58C00056;   // int
inline constexpr uint32_t kPropertyProp57 = 0x58C00057;       // int
inline constexpr uint32_t kPropertyProp58Flag = 0x58C00058;   // int
inline constexpr uint32_t kPropertyProp59 = 0x58C00059;       // int
inline constexpr uint32_t kPropertyProp5A = 0x58C0005A;       // int
