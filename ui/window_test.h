// SPDX-License-Identifier: MIT
// What the window's tests share: clicking a button whose command may open
// the "Error" box, which is read and closed.

#ifndef PELMORA_UI_WINDOW_TEST_H_
#define PELMORA_UI_WINDOW_TEST_H_

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QTimer>

struct ErrorBox {
  bool shown = false;
  QString title, text;
  Qt::TextFormat format = Qt::AutoText;
};

// Clicks "button"; a message box its command opens is read and closed.
inline ErrorBox click_reading_error_box(QAbstractButton* button) {
  ErrorBox box;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (shown == nullptr || !shown->isVisible()) return;
    box = {true, shown->windowTitle(), shown->text(), shown->textFormat()};
    shown->done(QMessageBox::Ok);
  });
  poll.start(10);
  QTest::mouseClick(button, Qt::LeftButton);
  return box;
}

#endif  // PELMORA_UI_WINDOW_TEST_H_
