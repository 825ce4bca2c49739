// SPDX-License-Identifier: MIT
// App's "Readers" tab: each reader's answers as a sortable tree and
// charts.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalStackedBarSeries>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedBarSeries>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <QWidget>

#include "app.h"
#include "charts.h"
#include "processing.h"

namespace {

// Shows a run's answers as a tree, with a row for each reader and child rows for its SIDs, above
// three bar charts. After a run, show_readers() rebuilds the tree and the chart of all readers;
// from then on a change of the current row redraws the other two charts. Rows hold no pointers to
// the data but their reader's index, which reader_of() looks up in last_run. So last_run must be
// replaced before show_readers() is called, and with the same answers.
enum Column {
  kReaderColumn,
  kAnswersColumn,
  kFoundColumn,
  kCacheColumn,
  kNotFoundColumn,
  kTimeoutColumn,
  kRejectedColumn,
  kOtherColumn,
  kAverageColumn,
  kMaxColumn,
  kChannelColumn,
  kColumns
};

// The answers by status, as the stacked bars show them, in their order.
struct StatusColumn {
  const char* name;
  // A pointer to member, so that the same kind of loop reads this count from a reader's, a SID's
  // or a time span's totals.
  uint64_t core::AnswerCounts::*count;
};
// Follows the columns from kFoundColumn to kOtherColumn: set_counts() finds a status's column by
// its place here, so a change of order has to be made in the enum and the header labels too.
constexpr std::array<StatusColumn, 6> kStatuses{{
    {"Found", &core::AnswerCounts::found},
    {"Cache", &core::AnswerCounts::cache},
    {"Not found", &core::AnswerCounts::not_found},
    {"Timeout", &core::AnswerCounts::timeout},
    {"Rejected", &core::AnswerCounts::rejected},
    {"Other", &core::AnswerCounts::other},
}};

// The sort key of a number column, kept beside the text it shows.
constexpr int kSortRole = Qt::UserRole;
// Which reader a row belongs to: its index in the answers, -1 for the
// answers that name none.
constexpr int kReaderRole = Qt::UserRole + 1;
// A row without the role would read as 0, the first reader, so reader_item() sets it on reader and
// SID rows alike.
constexpr int kNoReader = -1;

// A row that sorts its number columns as numbers, and keeps the "no
// reader" row last whichever way the column is sorted.
class AnswersItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;

  // Works only on items that are in a tree, as the sort column and direction come from there.
  bool operator<(const QTreeWidgetItem& other) const override {
    // SID rows of the answers naming no reader carry kNoReader too; the parent test leaves them to
    // the usual order.
    const bool last = data(0, kReaderRole).toInt() == kNoReader && !parent();
    const bool other_last =
        other.data(0, kReaderRole).toInt() == kNoReader && !other.parent();
    if (last != other_last) {
      const bool ascending =
          treeWidget()->header()->sortIndicatorOrder() == Qt::AscendingOrder;
      // A descending sort compares with the operands swapped, so there the row that is to come
      // last has to count as the smaller one.
      return ascending ? other_last : last;
    }
    const int column = treeWidget()->sortColumn();
    const QVariant key = data(column, kSortRole);
    if (key.isValid()) {
      // As numbers 9 comes before 10, which as text it would not. In the first column only SID
      // rows have a key; reader rows go on to compare their names.
      return key.toLongLong() < other.data(column, kSortRole).toLongLong();
    }
    return QTreeWidgetItem::operator<(other);
  }
};

// Fills the count columns of "item" from "counts".
void set_counts(QTreeWidgetItem* item, const core::AnswerCounts& counts) {
  // A missing value shows a dash and sorts as -1, below a real 0. The maximum is passed as missing
  // when no answer was found, since a 0 would read as a measured time.
  const auto set = [item](int column, std::optional<uint64_t> value) {
    item->setText(column, value ? QString::number(*value) : "-");
    item->setData(column, kSortRole,
                  value ? static_cast<qlonglong>(*value) : qlonglong{-1});
    item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  };
  set(kAnswersColumn, counts.answers);
  // Timeout, at index 3, goes to column 2 + 3 = 5, which is kTimeoutColumn.
  for (size_t i = 0; i < kStatuses.size(); ++i) {
    set(kFoundColumn + static_cast<int>(i), counts.*kStatuses[i].count);
  }
  set(kAverageColumn, counts.found_ms_average());
  set(kMaxColumn, counts.found == 0
                      ? std::nullopt
                      : std::optional<uint64_t>(counts.found_ms_max));
}

// "channel_index" is the reader's index for "page": its index, or the
// readers' count for the answers naming none.
QTreeWidgetItem* reader_item(const core::ReaderAnswers& reader, int index,
                             uint32_t channel_index,
                             const core::ReaderChannels& page) {
  // Belongs to no tree yet; show_readers() hands it to the view, which then owns it and its SID
  // rows.
  auto* item = new AnswersItem;
  item->setText(kReaderColumn, index == kNoReader
                                   ? QString("no reader")
                                   : QString::fromStdString(reader.reader));
  item->setData(kReaderColumn, kReaderRole, index);
  set_counts(item, reader.counts);
  for (const core::SidAnswers& sid : reader.sids) {
    auto* row = new AnswersItem(item);
    row->setText(kReaderColumn,
                 QString("%1 %2").arg(sid.sid).arg(
                     QString::fromStdString(core::sid_hex(sid.sid))));
    row->setData(kReaderColumn, kSortRole, sid.sid);
    // A SID row keeps its reader's index itself, so reader_of() need not look at the parent.
    row->setData(kReaderColumn, kReaderRole, index);
    set_counts(row, sid.counts);
    // The lookup takes channel_index because index is -1 for the answers naming no reader. With
    // three readers, those answers have channel_index 3.
    row->setText(kChannelColumn, QString::fromStdString(std::string(
                                     page.channel(channel_index, sid.sid))));
  }
  return item;
}

// The readers in the order of their rows, the answers naming none last.
std::vector<const core::ReaderAnswers*> rows_of(
    const core::AnswerStats& answers) {
  // The pointers lead into the caller's answers and hold only while those stay unchanged. Position
  // i is readers[i], and a position equal to the readers' count is no_reader; show_readers()
  // derives its indexes from this.
  std::vector<const core::ReaderAnswers*> rows;
  for (const core::ReaderAnswers& reader : answers.readers) {
    rows.push_back(&reader);
  }
  if (answers.no_reader) rows.push_back(&*answers.no_reader);
  return rows;
}

// The reader of "item": its row's, or the one whose SID it is.
const core::ReaderAnswers* reader_of(const QTreeWidgetItem* item,
                                     const core::AnswerStats& answers) {
  if (item == nullptr) return nullptr;
  const int index = item->data(kReaderColumn, kReaderRole).toInt();
  if (index == kNoReader) {
    return answers.no_reader ? &*answers.no_reader : nullptr;
  }
  // The index is not checked here: the row must have been built from these same answers.
  return &answers.readers[static_cast<size_t>(index)];
}

// A bin by the time it starts at: "0", "100", ... "2000+".
QString bin_name(size_t bin) {
  const uint32_t from = static_cast<uint32_t>(bin) * core::kFoundTimeBinMs;
  return QString::number(from) + (bin + 1 == core::kFoundTimeBins ? "+" : "");
}

}  // namespace

QWidget* App::build_readers_tab() {
  auto* tab = new QWidget(root);
  tab->setObjectName("readers_tab");
  tab->setAccessibleName("Readers");
  readers_view = new QTreeWidget(tab);
  readers_view->setObjectName("readers_view");
  readers_view->setAccessibleName("Answers of each reader");
  readers_view->setColumnCount(kColumns);
  readers_view->setHeaderLabels({"Reader / SID", "Answers", "Found", "Cache",
                                 "Not found", "Timeout", "Rejected", "Other",
                                 "Avg ms", "Max ms", "Channel"});
  readers_view->setUniformRowHeights(true);
  // Fires for keyboard moves as well as clicks. The item is null when there is no current row,
  // which both methods accept.
  connect(readers_view, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) {
            show_reader_times(item);
            show_reader_timeline(item);
          });
  answers_chart = chart_view(tab, "answers_chart", "Answers by reader");
  times_chart = chart_view(tab, "times_chart", "Found answer times");
  timeline_chart = chart_view(tab, "timeline_chart", "Answers over time");
  // The charts scroll when the readers need more height than the tab has,
  // so that every reader's name stays readable.
  charts = new QWidget(tab);
  charts->setObjectName("charts");
  auto* charts_row = new QHBoxLayout(charts);
  charts_row->setContentsMargins(0, 0, 0, 0);
  charts_row->addWidget(answers_chart, 3);
  charts_row->addWidget(times_chart, 2);
  charts_row->addWidget(timeline_chart, 3);
  auto* charts_scroll = new QScrollArea(tab);
  charts_scroll->setObjectName("charts_scroll");
  // The charts follow the tab's size down to the minimum height show_readers() sets; below that
  // the area scrolls.
  charts_scroll->setWidgetResizable(true);
  charts_scroll->setFrameShape(QFrame::NoFrame);
  charts_scroll->setWidget(charts);

  save_services_button = new QPushButton("Save oscam.services…", tab);
  save_services_button->setObjectName("save_services");
  save_services_button->setAccessibleName("Save oscam.services");
  connect(save_services_button, &QPushButton::clicked, this,
          &App::save_services);
  save_srvid2_button = new QPushButton("Save oscam.srvid2…", tab);
  save_srvid2_button->setObjectName("save_srvid2");
  save_srvid2_button->setAccessibleName("Save oscam.srvid2");
  connect(save_srvid2_button, &QPushButton::clicked, this, &App::save_srvid2);
  // Until a run has read a log, there is nothing to save.
  save_services_button->setEnabled(false);
  save_srvid2_button->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(save_services_button);
  buttons->addWidget(save_srvid2_button);

  auto* column = new QVBoxLayout(tab);
  column->addWidget(readers_view, 1);
  column->addWidget(charts_scroll, 2);
  column->addLayout(buttons);
  return tab;
}

void App::show_readers(const core::AnswerStats& answers,
                       const core::ReaderChannels& page) {
  // Sorting stays off while the rows go in, so that they keep the order of the answers.
  readers_view->setSortingEnabled(false);
  // The old rows go before anything else is built, since their indexes belong to the previous run.
  readers_view->clear();
  const std::vector<const core::ReaderAnswers*> readers = rows_of(answers);
  QList<QTreeWidgetItem*> rows;
  QStringList names;
  uint64_t most = 0;
  for (size_t i = 0; i < readers.size(); ++i) {
    const int index =
        i < answers.readers.size() ? static_cast<int>(i) : kNoReader;
    rows.append(
        reader_item(*readers[i], index, static_cast<uint32_t>(i), page));
    // Bars go up from the first category: the first reader goes last, so
    // that the chart lists the readers from the top as the table does.
    names.prepend(rows.back()->text(kReaderColumn));
    most = std::max(most, readers[i]->counts.answers);
  }
  readers_view->addTopLevelItems(rows);
  // In order of first answer until a header is clicked.
  readers_view->header()->setSortIndicator(-1, Qt::AscendingOrder);
  // Turning sorting on sorts at once by the indicator's column. Column -1, set just before, leaves
  // the rows as inserted; a column clicked in an earlier run would reorder them.
  readers_view->setSortingEnabled(true);
  for (int column = 0; column < kColumns; ++column) {
    readers_view->resizeColumnToContents(column);
  }

  auto* bars = new QHorizontalStackedBarSeries;
  for (const StatusColumn& status : kStatuses) {
    auto* set = new QBarSet(status.name);
    // Bars and names match by position alone. For readers A, B, C the names were prepended to C,
    // B, A, so the values are appended from the back as well.
    for (auto reader = readers.rbegin(); reader != readers.rend(); ++reader) {
      set->append(static_cast<qreal>((*reader)->counts.*status.count));
    }
    bars->append(set);
  }
  show_bars(answers_chart->chart(), bars, names, Qt::AlignLeft, Qt::AlignBottom,
            most);
  answers_chart->chart()->legend()->setAlignment(Qt::AlignBottom);
  charts->setMinimumHeight(chart_height(readers.size()));
  // No row is current yet, so the charts are filled by hand: the first reader's times, and the
  // timeline of all readers together.
  show_reader_times(rows.isEmpty() ? nullptr : rows.front());
  show_reader_timeline(nullptr);
  // The buttons stay enabled from here on: a later run that fails leaves last_run as it was, so
  // there is still something to save.
  save_services_button->setEnabled(true);
  save_srvid2_button->setEnabled(true);
}

// The time bins are kept for a reader, not for a SID, so a SID's row shows the chart of its
// reader.
void App::show_reader_times(QTreeWidgetItem* item) {
  QChart* chart = times_chart->chart();
  const core::ReaderAnswers* reader = reader_of(item, last_run.answers);
  if (reader == nullptr) {
    clear_chart(chart);
    return;
  }
  auto* set = new QBarSet("Found answers");
  QStringList bins;
  uint64_t most = 0;
  for (size_t bin = 0; bin < core::kFoundTimeBins; ++bin) {
    set->append(static_cast<qreal>(reader->found_time_bins[bin]));
    bins.append(bin_name(bin));
    most = std::max(most, reader->found_time_bins[bin]);
  }
  auto* series = new QBarSeries;
  series->append(set);
  QBarCategoryAxis* bins_axis =
      show_bars(chart, series, bins, Qt::AlignBottom, Qt::AlignLeft, most);
  bins_axis->setTitleText("ms, from");
  bins_axis->setLabelsAngle(-90);
  chart->setTitle(QString("Found answer times: %1")
                      .arg(item->parent() ? item->parent()->text(kReaderColumn)
                                          : item->text(kReaderColumn)));
  chart->legend()->hide();
}

void App::show_reader_timeline(QTreeWidgetItem* item) {
  QChart* chart = timeline_chart->chart();
  const core::Timeline& timeline = last_run.timeline;
  const core::ReaderAnswers* reader = reader_of(item, last_run.answers);
  // Declared out here because shown may point into it until the end of the method.
  std::optional<core::ReaderTimeline> all;
  const core::ReaderTimeline* shown = nullptr;
  if (reader == nullptr) {
    all = core::all_readers(timeline);
    shown = &*all;
  } else if (last_run.answers.no_reader &&
             reader == &*last_run.answers.no_reader) {
    // The test above compares addresses, which works because reader_of() returns a pointer into
    // last_run.answers. It tells these answers apart without relying on a name.
    if (timeline.no_reader) shown = &*timeline.no_reader;
  } else {
    // Matched by name, so the timeline's readers need not be in the order of the answers. A reader
    // the timeline lacks leaves shown null, and the chart is cleared.
    for (const core::ReaderTimeline& timed : timeline.readers) {
      if (timed.reader == reader->reader) shown = &timed;
    }
  }
  if (shown == nullptr || shown->bins.empty()) {
    clear_chart(chart);
    chart->setTitle("Answers over time");
    return;
  }
  // Chosen from the whole timeline rather than the reader shown, so the span stays the same from
  // one reader to the next.
  const uint32_t width = core::choose_span(timeline);
  const std::vector<core::SpanAnswers> spans = core::spans_of(*shown, width);
  auto* bars = new QStackedBarSeries;
  for (const StatusColumn& status : kStatuses) {
    auto* set = new QBarSet(status.name);
    for (const core::SpanAnswers& span : spans) {
      set->append(static_cast<qreal>(span.counts.*status.count));
    }
    bars->append(set);
  }
  QStringList starts;
  uint64_t most = 0;
  for (const core::SpanAnswers& span : spans) {
    starts.append(
        QString::fromStdString(core::format_log_time(span.start, false)));
    // The total, not a single status, because the statuses of a span are stacked into one bar.
    most = std::max(most, span.counts.answers);
  }
  QBarCategoryAxis* time_axis =
      show_bars(chart, bars, starts, Qt::AlignBottom, Qt::AlignLeft, most);
  time_axis->setLabelsAngle(-90);
  // The item is read only when there is a reader; a null item gives a null reader and the title
  // "all readers".
  chart->setTitle(QString("Answers over time: %1, every %2")
                      .arg(reader == nullptr ? QString("all readers")
                           : item->parent()
                               ? item->parent()->text(kReaderColumn)
                               : item->text(kReaderColumn))
                      .arg(QString::fromStdString(core::span_name(width))));
  // The legend of the answers chart names the same statuses in the same order.
  chart->legend()->hide();
}
