/*
 * Answers constant texts and statuses, so nothing here can throw.
 */
#include "Exceptions.h"

namespace ks::tvk::exception {

const char* Exception::what() const noexcept { return "unspecified exception"; }

int32_t Exception::status() const noexcept { return -1; }

const char* InvalidLocale::what() const noexcept { return "Invalid locale"; }

// The value exceeds INT32_MAX, so the cast makes it negative.
int32_t InvalidLocale::status() const noexcept { return static_cast<int32_t>(0x8ABC7024u); }

}  // namespace ks::tvk::exception
