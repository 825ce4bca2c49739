// SPDX-License-Identifier: MIT
// pelmora: the window. Takes no arguments but --help and --version, which
// need no display: Qt gets the program's name alone, so that none of its own
// options (-qwindowtitle, -style ...) applies.

#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QWidget>

#include "app.h"
#include "session.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("pelmora " PELMORA_VERSION);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::puts(
        "usage: pelmora\n\n"
        "Shows which SIDs each reader of a card server's log served, with the\n"
        "channel names of a saved channel page, in a window. pelmora-report\n"
        "writes the same on the command line, without a display.");
    return 0;
  }
  if (!session::has_display()) {
    std::fputs(
        "pelmora: needs a graphical session (DISPLAY or WAYLAND_DISPLAY); "
        "pelmora-report gives the same report without one\n",
        stderr);
    return 1;
  }
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication application(qt_argc, qt_argv);
  QWidget root;
  new App(&root);  // owned by root
  root.show();
  return application.exec();
}
