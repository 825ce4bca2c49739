// SPDX-License-Identifier: MIT
// Giving up what a container holds, its room with it.

#ifndef PELMORA_CORE_BASE_STORAGE_H_
#define PELMORA_CORE_BASE_STORAGE_H_

namespace core {

// Frees "container"'s elements and its room: "container = {}" would not,
// as a vector or string assigned an empty list only clears it and keeps
// the room its largest size took.
template <typename Container>
void free_storage(Container& container) {
  Container().swap(container);
}

}  // namespace core

#endif  // PELMORA_CORE_BASE_STORAGE_H_
