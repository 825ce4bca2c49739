// SPDX-License-Identifier: MIT
// pelmora: the window. Takes no arguments of its own.

#include <QApplication>
#include <QWidget>

#include "app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget root;
  new App(&root);  // owned by root
  root.show();
  return application.exec();
}
