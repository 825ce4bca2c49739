// SPDX-License-Identifier: MIT
// Drives the real main window's "Readers" tab: the table against what
// pelmora-report --stats --json gives, its sorting, the charts, and saving.

#include <csignal>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "app.h"
#include "window_test.h"

namespace {

// PELMORA_SAMPLES has to expand to a string literal, as QStringLiteral takes nothing else. Callers
// add the "/" before a sample's name themselves.
const QString kSamples = QStringLiteral(PELMORA_SAMPLES);

// A file that cannot be opened reads as empty bytes, so a missing output shows up as a difference
// from a sample that has content.
QByteArray read_file(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// WriteOnly truncates what was there. The destructor closes and flushes the file on return, so the
// bytes are on disk before a run opens it.
void write_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

// A number column's text as the command line's JSON has the value.
QString shown(const QJsonValue& value) {
  // Null becomes "-", which keeps "no value" apart from a count of 0, shown as "0". A key the
  // object lacks is undefined rather than null, so it also comes out as "0".
  return value.isNull() ? QString("-") : QString::number(value.toInteger());
}

// The counts of a row as the JSON has them, in the table's column order.
QStringList json_counts(const QJsonObject& counts) {
  QStringList row;
  // The order has to follow table columns 1 to 7, because the result is compared by position with
  // row_counts().
  for (const char* key : {"answers", "found", "cache", "not_found", "timeout",
                          "rejected", "other"}) {
    row << shown(counts[key]);
  }
  // The average and the maximum sit in one object that is null as a whole, so a null here has to
  // yield two "-" cells to keep the row nine cells long.
  const QJsonValue times = counts["found_ms"];
  row << shown(times.isNull() ? QJsonValue() : times.toObject()["avg"])
      << shown(times.isNull() ? QJsonValue() : times.toObject()["max"]);
  return row;
}

QStringList row_counts(const QTreeWidgetItem* item) {
  QStringList row;
  // Column 0 (the name) and column 10 (the channel) are left out; the tests compare those on their
  // own.
  for (int column = 1; column <= 9; ++column) row << item->text(column);
  return row;
}

QList<qreal> bar_values(const QChartView* view, int set) {
  // The chart must already hold a bar series: front() needs a non-empty list and the cast is
  // unchecked. "set" counts the bar sets in the order they were added to the series.
  const auto* series =
      static_cast<QAbstractBarSeries*>(view->chart()->series().front());
  QList<qreal> values;
  for (int i = 0; i < series->barSets()[set]->count(); ++i) {
    values << series->barSets()[set]->at(i);
  }
  return values;
}

// The categories of the chart in "view", from the first.
QStringList category_labels(const QChartView* view) {
  for (QAbstractAxis* axis : view->chart()->axes()) {
    // A chart filled by show_bars() has a count axis as well, so the type picks out the right one.
    // A chart without a category axis gives an empty list.
    if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis)) {
      return categories->categories();
    }
  }
  return {};
}

}  // namespace

// Each test works on a fresh window: Qt Test calls init() before and cleanup() after every test
// function, and for every row of a data-driven one. The tests set the path fields, click the real
// buttons and read the widgets back by object name, then compare them with the sample files. The
// one ReadersTest object lives through all of them, so save_path and proposed carry over and a
// test that saves sets save_path first.
class ReadersTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    root = std::make_unique<QWidget>();
    // root owns the App, so this pointer is good only until cleanup() destroys root.
    app = new App(root.get());
    // Takes the place of the file dialog: it records the name App::save proposes and answers with
    // save_path. An empty save_path acts as a cancelled dialog.
    app->set_save_chooser([this](QWidget*, const QString& name) {
      proposed = name;
      return save_path;
    });
    root->show();
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
  }
  void cleanup() { root.reset(); }

  void tabs_columns_and_controls_are_named() {
    auto* tabs = root->findChild<QTabWidget*>("tabs");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QString("Report"));
    QCOMPARE(tabs->tabText(1), QString("Readers"));
    QCOMPARE(tabs->currentIndex(), 0);
    QStringList headers;
    for (int i = 0; i < view()->columnCount(); ++i) {
      headers << view()->headerItem()->text(i);
    }
    QCOMPARE(headers, (QStringList{"Reader / SID", "Answers", "Found", "Cache",
                                   "Not found", "Timeout", "Rejected", "Other",
                                   "Avg ms", "Max ms", "Channel"}));
    QCOMPARE(chart("answers_chart")->accessibleName(),
             QString("Answers by reader"));
    QCOMPARE(chart("times_chart")->accessibleName(),
             QString("Found answer times"));
    QCOMPARE(chart("timeline_chart")->accessibleName(),
             QString("Answers over time"));
    QCOMPARE(button("save_services")->text(), QString("Save oscam.services…"));
    QCOMPARE(button("save_srvid2")->text(), QString("Save oscam.srvid2…"));
    for (auto* widget :
         {static_cast<QWidget*>(tabs), root->findChild<QWidget*>("readers_tab"),
          static_cast<QWidget*>(view()),
          static_cast<QWidget*>(button("save_services")),
          static_cast<QWidget*>(button("save_srvid2"))}) {
      QVERIFY(!widget->accessibleName().isEmpty());
    }
    // Nothing to save before a run.
    QVERIFY(!button("save_services")->isEnabled());
  }

  void table_holds_what_stats_json_gives() {
    run_on("answers.txt");
    const QJsonObject expected =
        QJsonDocument::fromJson(read_file(kSamples + "/expected_stats.json"))
            .object();
    const QJsonArray readers = expected["readers"].toArray();
    // One row more than the JSON has readers, for the answers that name no reader. It comes last,
    // which is why the loop below runs up to and including readers.size().
    QCOMPARE(view()->topLevelItemCount(), readers.size() + 1);
    for (int i = 0; i <= readers.size(); ++i) {
      const bool last = i == readers.size();
      const QJsonObject reader =
          last ? expected["no_reader"].toObject() : readers[i].toObject();
      const QTreeWidgetItem* row = view()->topLevelItem(i);
      QCOMPARE(row->text(0),
               last ? QString("no reader") : reader["reader"].toString());
      QCOMPARE(row_counts(row), json_counts(reader));
      QCOMPARE(row->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
      const QJsonArray sids = reader["sids"].toArray();
      QCOMPARE(row->childCount(), sids.size());
      for (int s = 0; s < sids.size(); ++s) {
        const QJsonObject sid = sids[s].toObject();
        const QTreeWidgetItem* sid_row = row->child(s);
        // SID 1 with hex "0001" has to read "1 0001".
        QCOMPARE(sid_row->text(0), QString("%1 %2")
                                       .arg(sid["sid"].toInt())
                                       .arg(sid["hex"].toString()));
        QCOMPARE(row_counts(sid_row), json_counts(sid));
        // toString() turns a null channel into an empty string, so a SID without a name is
        // expected to have an empty cell.
        QCOMPARE(sid_row->text(10), sid["channel"].toString());
      }
    }
  }

  void charts_hold_the_counts_and_times_add_up_to_the_found() {
    run_on("answers.txt");
    const int rows = view()->topLevelItemCount();
    // The chart lists the readers from the top as the table does, and its
    // categories go up from the first.
    QStringList names;
    // Prepending reverses the rows: a table of A, B, C has to match the categories C, B, A. The
    // expected counts below are reversed the same way, so bar and name stay paired.
    for (int i = 0; i < rows; ++i) {
      names.prepend(view()->topLevelItem(i)->text(0));
    }
    QCOMPARE(category_labels(chart("answers_chart")), names);
    // Bar sets 0 to 5 stand for columns 2 to 7, Found to Other, hence the 2 + set.
    for (int set = 0; set < 6; ++set) {
      QList<qreal> expected;
      for (int i = 0; i < rows; ++i) {
        expected.prepend(view()->topLevelItem(i)->text(2 + set).toDouble());
      }
      QCOMPARE(bar_values(chart("answers_chart"), set), expected);
    }
    for (int i = 0; i < rows; ++i) {
      QTreeWidgetItem* row = view()->topLevelItem(i);
      // A SID's row shows its reader's times.
      view()->setCurrentItem(row->childCount() > 0 ? row->child(0) : row);
      qreal sum = 0;
      for (const qreal count : bar_values(chart("times_chart"), 0))
        sum += count;
      // An answer left out of the bins, or counted in two of them, would make the sum differ from
      // the Found column.
      QCOMPARE(sum, row->text(2).toDouble());
    }
  }

  void answers_over_time_hold_what_timeline_json_gives() {
    run_on("timeline.txt");
    const QJsonObject expected =
        QJsonDocument::fromJson(read_file(kSamples + "/expected_timeline.json"))
            .object();
    // Index n here is bar set n of the timeline chart, so the order matters as much as the names.
    const char* const kStatusKeys[] = {"found",   "cache",    "not_found",
                                       "timeout", "rejected", "other"};
    // Each span's counts by status, summed over "readers" by start.
    const auto spans_of = [&](const QJsonArray& readers) {
      // QMap keeps its keys sorted, so keys() gives the starts in ascending text order, the order
      // the chart's labels are compared in.
      QMap<QString, QList<qreal>> spans;
      for (const QJsonValue& reader : readers) {
        for (const QJsonValue& value : reader.toObject()["spans"].toArray()) {
          const QJsonObject span = value.toObject();
          // A start seen for the first time gets an empty list, which resize() fills with six
          // zeros; for a known start it changes nothing. Two readers with 3 and 2 found in the
          // same span thus add up to 5.
          QList<qreal>& counts = spans[span["start"].toString()];
          counts.resize(6);
          for (int set = 0; set < 6; ++set) {
            counts[set] += span[kStatusKeys[set]].toDouble();
          }
        }
      }
      return spans;
    };
    // A failed QCOMPARE returns from this lambda only: the test is marked as failed but goes on
    // with the next chart.
    const auto expect_chart = [&](const QMap<QString, QList<qreal>>& spans) {
      QCOMPARE(category_labels(chart("timeline_chart")), spans.keys());
      for (int set = 0; set < 6; ++set) {
        QList<qreal> values;
        for (const QList<qreal>& counts : spans) values << counts[set];
        QCOMPARE(bar_values(chart("timeline_chart"), set), values);
      }
    };
    const QJsonArray readers = expected["readers"].toArray();
    // No reader chosen yet: all of them.
    expect_chart(spans_of(readers));
    QVERIFY(chart("timeline_chart")->chart()->title().contains("all readers"));
    for (int i = 0; i < readers.size(); ++i) {
      // Row i is readers[i] only while the table has not been sorted, so this test must not sort
      // it.
      QTreeWidgetItem* row = view()->topLevelItem(i);
      // A SID's row shows its reader's.
      view()->setCurrentItem(row->childCount() > 0 ? row->child(0) : row);
      expect_chart(spans_of(QJsonArray{readers[i]}));
      QVERIFY(chart("timeline_chart")
                  ->chart()
                  ->title()
                  .contains(readers[i].toObject()["reader"].toString() +
                            ", every 5m"));
    }
  }

  void sorting_by_a_number_column_orders_numerically() {
    QTemporaryDir dir;
    QByteArray log;
    // The counts are picked so that text order would betray itself: as text "10" < "100" < "9", as
    // numbers 9 < 10 < 100.
    for (const auto& [reader, answers] :
         {std::pair{"nine", 9}, {"hundred", 100}, {"ten", 10}}) {
      for (int i = 0; i < answers; ++i) {
        log += QByteArray("x (0500@032830/0000/1F57/8D:AB): found (") +
               QByteArray::number(i) + " ms) by " + reader + "\n";
      }
    }
    // No "by" part, so this answer goes to the "no reader" row. With a count of 1 it would come
    // first in ascending order, yet it has to stay last both ways.
    log += "x (0500@032830/0000/1F57/8D:AB): found (5 ms)\n";
    write_file(dir.filePath("log.txt"), log);
    run_on(dir.filePath("log.txt"));
    // Before any sorting the readers stand in the order the log first names them, neither by count
    // nor by name.
    QCOMPARE(readers(), (QStringList{"nine", "hundred", "ten", "no reader"}));
    view()->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(readers(), (QStringList{"nine", "ten", "hundred", "no reader"}));
    view()->sortByColumn(1, Qt::DescendingOrder);
    QCOMPARE(readers(), (QStringList{"hundred", "ten", "nine", "no reader"}));
  }

  void a_failed_run_leaves_the_tab_as_it_was() {
    run_on("answers.txt");
    const QStringList before = readers();
    field("log_path_var")->setText(kSamples + "/missing.txt");
    // The box must show, or the unchanged rows below would prove nothing about a failed run.
    QVERIFY(click_reading_error_box(button("run")).shown);
    QCOMPARE(readers(), before);
  }

  void saving_writes_what_the_command_line_writes_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("services") << "answers.txt"
                              << "save_services"
                              << "oscam.services"
                              << "expected_services.txt";
    QTest::newRow("srvid2") << "1.txt"
                            << "save_srvid2"
                            << "oscam.srvid2"
                            << "expected_srvid2.txt";
  }
  void saving_writes_what_the_command_line_writes() {
    QFETCH(QString, log);
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    save_path = dir.filePath(name);
    run_on(log);
    // The fetched "button" hides the member function of that name, hence this->.
    QVERIFY(!click_reading_error_box(this->button(button)).shown);
    QCOMPARE(proposed, name);
    QCOMPARE(read_file(save_path), read_file(kSamples + "/" + expected));
    // Cancelled: nothing written.
    save_path.clear();
    // With an empty path App::save returns before it opens a file, so there is no error to show
    // either.
    QVERIFY(!click_reading_error_box(this->button(button)).shown);
  }

  void saving_refuses_the_runs_inputs_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("services") << "save_services";
    QTest::newRow("srvid2") << "save_srvid2";
  }
  void saving_refuses_the_runs_inputs() {
    QFETCH(QString, button);
    QTemporaryDir dir;
    const QString log = dir.filePath("oscam.log");
    const QByteArray log_text = read_file(kSamples + "/answers.txt");
    write_file(log, log_text);
    // The run reads the log through a link and the save names the file itself. The two paths
    // differ as text, so the refusal has to come from recognising the same file.
    QFile::link(log, dir.filePath("link.log"));
    run_on(dir.filePath("link.log"));
    save_path = log;
    const ErrorBox box = click_reading_error_box(this->button(button));
    QVERIFY(box.shown);
    QCOMPARE(box.text, log + ": is also an input");
    // The check comes before the output file is opened, so the log has to keep every byte.
    QCOMPARE(read_file(log), log_text);
  }

  void saving_srvid2_writes_what_run_read() {
    QTemporaryDir dir;
    const QString log = dir.filePath("oscam.log");
    write_file(log, read_file(kSamples + "/1.txt"));
    run_on(log);
    // The log grows after the run: a line of a SID the page names.
    QFile grown(log);
    QVERIFY(grown.open(QIODevice::Append));
    // A new reader, "late", serves SID 000E here. Reading the log again at save time could
    // therefore change the output, while last_run.scan does not know the line.
    grown.write(
        "2024/03/02 20:15:07 4A3B2C1D c (ecm) u (0100@000000/0000/000E/93:6D): "
        "found (5 ms) by late (0100@000000/0000/000E/93:6D)\n");
    grown.close();
    save_path = dir.filePath("oscam.srvid2");
    QVERIFY(!click_reading_error_box(button("save_srvid2")).shown);
    // The output names the log it came from, so the sample's "1.txt" is replaced by this log's
    // name; everything else must match byte for byte.
    QCOMPARE(read_file(save_path),
             read_file(kSamples + "/expected_srvid2.txt")
                 .replace("from 1.txt", "from oscam.log"));
  }

  void a_sid_several_channels_share_is_each_readers_own() {
    run_on("shared_sids.txt", "shared_sids.htm");
    // In the order of the readers below: entry i is the channel that reader i must show for SID 1.
    const QStringList expected{"TVR 1", "Antena 1", "Kanal D", "Pink Plus"};
    QCOMPARE(readers(), (QStringList{"tvr_card", "freesat_card", "biss_feed",
                                     "pink_card"}));
    for (int i = 0; i < view()->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* sid_1 = view()->topLevelItem(i)->child(0);
      QCOMPARE(sid_1->text(0), QString("1 0001"));
      QCOMPARE(sid_1->text(10), expected[i]);
    }
    const QString report =
        root->findChild<QPlainTextEdit*>("output")->toPlainText();
    QVERIFY(report.startsWith("1 0001 TVR 1\n"));
    // The leading newline ties the match to the start of a line, so the report must list SID 1 a
    // second time under another channel.
    QVERIFY(report.contains("\n1 0001 Pink Plus"));
  }

  void a_failed_save_shows_the_error_and_keeps_the_old_file() {
    QTemporaryDir dir;
    save_path = dir.filePath("oscam.services");
    write_file(save_path, "old\n");
    // Owner read and write plus group read, set explicitly so that the check at the end can tell
    // whether the failed saves kept them.
    QFile::setPermissions(
        save_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    run_on("answers.txt");
    // A folder the user may not write to, where permissions hold (not for
    // root), and a file size limit, which holds for everyone.
    if (::geteuid() != 0) {
      ::chmod(QFile::encodeName(dir.path()).constData(), 0555);
      // The folder's mode is restored before anything is checked, because a failing QVERIFY
      // returns at once and QTemporaryDir could not then remove the file.
      const ErrorBox box = click_reading_error_box(button("save_services"));
      ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
      QVERIFY(box.shown);
      QCOMPARE(box.title, QString("Error"));
      QVERIFY(box.text.startsWith(save_path + ": "));
      QCOMPARE(read_file(save_path), QByteArray("old\n"));
    }
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit drops to 16 bytes. Keeping the hard limit lets the process raise the
    // soft one again afterwards.
    const struct rlimit small { 16, limit.rlim_max };
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it leaves
    // the write to fail with an error whose text is "File too large".
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const ErrorBox box = click_reading_error_box(button("save_services"));
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Handler and limit are both back in place before the checks, so a failure here cannot disturb
    // later tests.
    std::signal(SIGXFSZ, previous);
    QVERIFY(box.shown);
    QCOMPARE(box.text, save_path + ": File too large");
    QCOMPARE(read_file(save_path), QByteArray("old\n"));
    // Qt reports the current user's rights next to the owner's, so the User flags are expected
    // although only Owner and Group were set.
    QCOMPARE(QFile::permissions(save_path),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                 QFile::WriteUser | QFile::ReadGroup);
    // Hidden files are listed too, so a temporary file left behind by either failed save would be
    // noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"oscam.services"});
  }

 private:
  QTreeWidget* view() { return root->findChild<QTreeWidget*>("readers_view"); }
  // Gives null when root has no chart of that name, and the tests use the result unchecked, so the
  // names must match those the window sets.
  QChartView* chart(const char* name) {
    return root->findChild<QChartView*>(name);
  }
  QPushButton* button(const QString& name) {
    return root->findChild<QPushButton*>(name);
  }
  QLineEdit* field(const char* name) {
    return root->findChild<QLineEdit*>(name);
  }
  QStringList readers() {
    QStringList names;
    for (int i = 0; i < view()->topLevelItemCount(); ++i) {
      names << view()->topLevelItem(i)->text(0);
    }
    return names;
  }
  // Runs on the log "log" (a sample's name or a path) and the sample page
  // "page".
  void run_on(const QString& log, const QString& page = "2.htm") {
    // A slash marks a path to use as it is; "answers.txt" becomes kSamples + "/answers.txt". The
    // page is always taken from the samples.
    field("log_path_var")
        ->setText(log.contains('/') ? log : kSamples + "/" + log);
    field("html_path_var")->setText(kSamples + "/" + page);
    // A failing QVERIFY leaves only this helper. The calling test is marked as failed but carries
    // on.
    QVERIFY(!click_reading_error_box(button("run")).shown);
  }

  // Owns the window and, through it, the App and every widget the helpers find.
  std::unique_ptr<QWidget> root;
  App* app = nullptr;
  QString save_path;
  QString proposed;
};

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(ReadersTest)
#include "readers_test.moc"
