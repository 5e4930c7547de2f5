// Base64 (RFC 4648, with padding) of the bytes a .kce keeps that are not
// UTF-8 text.
#pragma once

#include <optional>
#include <string>

namespace orvale {

std::string Base64Encode(const std::string& bytes);
// nullopt for any character outside the alphabet, wrong padding or a length
// that is not a multiple of 4.
std::optional<std::string> Base64Decode(const std::string& text);

}  // namespace orvale
