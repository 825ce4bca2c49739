// SPDX-License-Identifier: MIT
// The Readers tab's charts.

#include "charts.h"

#include <algorithm>

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFont>
#include <QGraphicsLayout>
#include <QMargins>
#include <QPainter>
#include <QSizePolicy>
#include <QValueAxis>
#include <QWidget>

namespace {

// A count axis with whole numbers at round steps.
QValueAxis* count_axis(uint64_t largest) {
  auto* axis = new QValueAxis;
  axis->setLabelFormat("%d");
  axis->setRange(0, static_cast<qreal>(std::max<uint64_t>(largest, 1)));
  if (largest <= 4) {
    axis->setTickCount(static_cast<int>(std::max<uint64_t>(largest, 1)) + 1);
  } else {
    axis->applyNiceNumbers();
  }
  return axis;
}

// Axis labels small enough for a reader's name or a bin to fit.
void use_small_labels(QAbstractAxis* axis) {
  QFont font = axis->labelsFont();
  font.setPointSizeF(font.pointSizeF() * 0.8);
  axis->setLabelsFont(font);
}

}  // namespace

QChartView* chart_view(QWidget* parent, const char* name,
                       const char* accessible_name) {
  auto* view = new QChartView(new QChart, parent);
  view->setObjectName(name);
  view->setAccessibleName(accessible_name);
  view->setRenderHint(QPainter::Antialiasing);
  view->chart()->setTitle(accessible_name);
  // As high as the room the charts have, which grows with the readers.
  view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  // Room for bars rather than a frame around them.
  view->chart()->layout()->setContentsMargins(0, 0, 0, 0);
  view->chart()->setMargins(QMargins(4, 4, 4, 4));
  return view;
}

int chart_height(size_t readers) {
  constexpr int kBarHeight = 14, kAroundBars = 100;
  return kAroundBars + kBarHeight * static_cast<int>(readers);
}

void clear_chart(QChart* chart) {
  chart->removeAllSeries();
  for (QAbstractAxis* axis : chart->axes()) chart->removeAxis(axis);
}

QBarCategoryAxis* show_bars(QChart* chart, QAbstractBarSeries* bars,
                            const QStringList& categories,
                            Qt::Alignment category_side,
                            Qt::Alignment count_side, uint64_t most) {
  clear_chart(chart);
  chart->addSeries(bars);
  auto* category_axis = new QBarCategoryAxis;
  category_axis->append(categories);
  // Whole, however little room Qt Charts thinks they have.
  category_axis->setTruncateLabels(false);
  use_small_labels(category_axis);
  chart->addAxis(category_axis, category_side);
  bars->attachAxis(category_axis);
  QValueAxis* counts = count_axis(most);
  chart->addAxis(counts, count_side);
  bars->attachAxis(counts);
  return category_axis;
}
