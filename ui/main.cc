// SPDX-License-Identifier: MIT
// pelmora: the window. Takes no arguments: Qt gets the program's name alone,
// so that none of its own options (-qwindowtitle, -style ...) applies.

#include <QApplication>
#include <QWidget>

#include "app.h"

int main(int, char** argv) {
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication application(qt_argc, qt_argv);
  QWidget root;
  new App(&root);  // owned by root
  root.show();
  return application.exec();
}
