// SPDX-License-Identifier: MIT
// Times the window's "Run" on a log and a page, through App::run_processing
// itself: the median of RUNS runs, in seconds.
//   window_run LOG PAGE RUNS

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include "app.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: window_run LOG PAGE RUNS\n", stderr);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QWidget root;
  App app(&root);
  root.findChild<QLineEdit*>("log_path_var")->setText(argv[1]);
  root.findChild<QLineEdit*>("html_path_var")->setText(argv[2]);
  std::vector<double> seconds;
  for (int run = 0; run < std::atoi(argv[3]); ++run) {
    const auto start = std::chrono::steady_clock::now();
    app.run_processing();
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.3f\n", seconds[seconds.size() / 2]);
  return 0;
}
