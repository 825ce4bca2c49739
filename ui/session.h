// SPDX-License-Identifier: MIT
// What the window needs before Qt starts: a graphical session to show in.

#ifndef PELMORA_UI_SESSION_H_
#define PELMORA_UI_SESSION_H_

namespace session {

// Whether Qt has a display to show a window on: an X or Wayland session
// (DISPLAY, WAYLAND_DISPLAY), or a platform named outright
// (QT_QPA_PLATFORM, as the tests name "offscreen"). Without one, Qt aborts.
bool has_display();

}  // namespace session

#endif  // PELMORA_UI_SESSION_H_
