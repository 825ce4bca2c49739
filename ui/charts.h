// SPDX-License-Identifier: MIT
// The Readers tab's charts, as Qt Charts draws them: a view that fills the
// room it is given, and bars along a category axis and a count axis.

#ifndef PELMORA_UI_CHARTS_H_
#define PELMORA_UI_CHARTS_H_

#include <cstddef>
#include <cstdint>

#include <QStringList>
#include <Qt>

class QAbstractBarSeries;
class QBarCategoryAxis;
class QChart;
class QChartView;
class QWidget;

// A chart of "parent" named "name", titled "accessible_name", as high as
// the room the charts have.
QChartView* chart_view(QWidget* parent, const char* name,
                       const char* accessible_name);

// The height the charts need for a bar of each of "readers" that leaves
// room for the reader's name beside it.
int chart_height(size_t readers);

// Empties "chart" of its series and axes.
void clear_chart(QChart* chart);

// Puts "bars" on "chart" in place of what it showed: their categories along
// "category_side", and along "count_side" the counts up to "most". Returns
// the categories' axis.
QBarCategoryAxis* show_bars(QChart* chart, QAbstractBarSeries* bars,
                            const QStringList& categories,
                            Qt::Alignment category_side,
                            Qt::Alignment count_side, uint64_t most);

#endif  // PELMORA_UI_CHARTS_H_
