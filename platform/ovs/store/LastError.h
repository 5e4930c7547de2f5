// The message of the last failure of opening or committing a store.
#pragma once

#include <string>

namespace ovs {

void SetLastErrorMessage(const std::string& message);
void ClearLastErrorMessage();

}  // namespace ovs
