// SPDX-License-Identifier: MIT

#include "session.h"

#include <cstdlib>
#include <initializer_list>

namespace session {

// Answers from the environment alone, without connecting to a display; one non-empty variable is
// enough.
bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    // A variable set but empty, as with "DISPLAY=", counts as unset.
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace session
