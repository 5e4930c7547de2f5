// Conversion between narrow text in a named code page and 16-bit wide text.
//
// Both directions allocate the result from the module's general allocator
// (kspalu); the caller releases it with _memDelete. The first output is the
// buffer, the second its terminating NUL.
#pragma once

#include <windows.h>

namespace ks::tvk::osdep {

// Converts [first, last). Throws exception::InvalidLocale for an unknown
// code-page name (even for empty input), WinError (with the thread's last
// error) when the system refuses the conversion, std::bad_alloc when the
// allocator has no buffer.
void AnsiToWide(const char* first, const char* last, const char* codePage, WCHAR** outBegin,
                WCHAR** outEnd);

// Converts [first, last). Never fails because of the text: what the code
// page cannot represent is substituted by the system, and a failed sizing
// gives an empty text. Throws InvalidLocale and std::bad_alloc as above.
void WideToAnsi(const WCHAR* first, const WCHAR* last, const char* codePage, char** outBegin,
                char** outEnd);

// Narrows a NUL-terminated wide text (null counts as empty) with the system
// ANSI code page into `buffer` of `size` bytes. The result is always a
// terminated text: cut at a character boundary to what fits when the whole
// text does not, empty when the conversion fails. Answers the bytes written
// without the terminator.
int NarrowIntoBuffer(const WCHAR* text, char* buffer, int size);

}  // namespace ks::tvk::osdep
