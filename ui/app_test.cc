// SPDX-License-Identifier: MIT
// Drives the real main window: its first state, runs, failures, Browse, the
// report's menu and keys, and dropped files.

#include "app.h"

#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "window_test.h"

namespace {

// The folder of inputs and expected results, set by the build. Names are joined to it with "/".
const QString kSamples = QStringLiteral(PELMORA_SAMPLES);

// Drops exactly one character at the end, so a sample compared with the window has to end in a
// single "\n": "a\nb\n" becomes "a\nb". Without that line end the last letter would go.
QString read_sample(const QString& name) {
  QFile file(kSamples + "/" + name);
  file.open(QIODevice::ReadOnly);
  QString text = QString::fromUtf8(file.readAll());
  text.chop(1);  // the window shows no line end after the last line
  return text;
}

}  // namespace

// Qt Test runs each private slot as a test, with init() before it and cleanup() after it. A slot
// ending in "_data" is no test but fills the rows for the slot of the same name, which then runs
// once for each row, again between init() and cleanup(). The helpers at the end are plain private
// methods, so that they are not run as tests. They find the widgets by object name, which makes
// those names part of what the window must keep.
class AppTest : public QObject {
  Q_OBJECT

 private slots:
  // A new window for every test and every data row, so boxes ticked or paths set by one never
  // reach the next.
  void init() {
    root = std::make_unique<QWidget>();
    app = new App(root.get());
    root->show();
    // The focus and keyboard tests need an active window. If it never becomes active, the test
    // itself is not run.
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
  }
  // Deletes the App too, as a child of root, so "app" points to nothing valid until the next
  // init().
  void cleanup() { root.reset(); }

  void first_start_shows_default_paths_and_nothing_else() {
    QCOMPARE(root->windowTitle(), QString("Pelmora"));
    QCOMPARE(root->size(), QSize(950, 750));
    // The icon is drawn, not an empty square, even at 16 pixels.
    const QImage icon = root->windowIcon().pixmap(16, 16).toImage();
    QCOMPARE(icon.size(), QSize(16, 16));
    // A point by the left edge at half height. On a blank transparent image its alpha would be 0.
    QCOMPARE(icon.pixelColor(1, 8).alpha(), 255);
    // The default paths start from the program's own folder, here the test's, and not from the
    // user's home.
    const QString downloads = QApplication::applicationDirPath() + "/Downloads";
    QCOMPARE(field("log_path_var")->text(), downloads + "/1.txt");
    QCOMPARE(field("html_path_var")->text(), downloads + "/2.htm");
    QCOMPARE(output()->toPlainText(), QString());
    QCOMPARE(stats()->text(), QString());
    QCOMPARE(output()->lineWrapMode(), QPlainTextEdit::NoWrap);
    // The texts as a user sees and a screen reader reads them.
    const struct {
      const char* name;
      QString text;
    } switches[] = {
        {"group_var", "Группировать по ридерам"},
        {"only_unresolved_var", "Показывать только SID без названия"},
        {"dreambox_mode_var", "Dreambox log mode (старый формат &)"},
        {"group_hex_var", "Сгрупировать HEX SID"},
        {"group_dec_var", "Сгрупировать DEC SID"},
    };
    for (const auto& s : switches) {
      QCheckBox* box = check_box(s.name);
      QVERIFY(!box->isChecked());
      // In a check box's text Qt takes a lone "&" as the mark of a shortcut key. The accessible
      // name has the text with such marks resolved, so this also checks that the "&" of the
      // Dreambox box reaches the user.
      QCOMPARE(
          QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name),
          s.text);
    }
    QStringList labels;
    // Only the labels inside "frm_top", in the order they were added there. The counts are a
    // QLabel too, and must stay out of this list.
    for (const QLabel* label :
         root->findChild<QWidget*>("frm_top")->findChildren<QLabel*>()) {
      labels << label->text();
    }
    QCOMPARE(labels, QStringList({"Log file:", "HTML (Lyngsat):"}));
    QCOMPARE(button("run")->text(), QString("Run"));
    QCOMPARE(button("browse_log")->text(), QString("Browse"));
  }

  // Each box ticked at least once, so that a box wired to the wrong switch
  // changes a row.
  void run_shows_the_report_and_the_counts_data() {
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("counts");
    // The counts add up: 9 translated and 2 not found make 11. The grouped lists count nothing, so
    // they come with three zeros.
    const QString all_counted = "Всего: 11 | Переведено: 9 | Не найдено: 2";
    const QString none_counted = "Всего: 0 | Переведено: 0 | Не найдено: 0";
    QTest::newRow("none") << QStringList() << read_sample("expected.txt")
                          << all_counted;
    // The filter hides rows but leaves the counts alone: two SIDs are shown while the total stays
    // 11. Each row has the SID in decimal and hex, as 104 is 0x68.
    QTest::newRow("only unresolved") << QStringList{"only_unresolved_var"}
                                     << "104 0068\n157 009D" << all_counted;
    QTest::newRow("old layout by reader")
        << QStringList{"dreambox_mode_var", "group_var"}
        << read_sample("expected_dreambox.txt")
        << "Всего: 3 | Переведено: 1 | Не найдено: 2";
    // The old layout's log has three SIDs, 5108, 4012 and 8023. The last has a name, so the filter
    // leaves it out, and the counts are 3, 1 and 2.
    QTest::newRow("old layout only unresolved")
        << QStringList{"dreambox_mode_var", "only_unresolved_var"}
        << "5108 13F4\n4012 0FAC"
        << "Всего: 3 | Переведено: 1 | Не найдено: 2";
    QTest::newRow("both lists")
        << QStringList{"group_hex_var", "group_dec_var", "group_var"}
        << read_sample("expected_grouped.txt") << none_counted;
    // Grouped by reader even though "group_var" is not ticked, and with 8023 in it, since this
    // list takes SIDs with a name as well.
    QTest::newRow("decimal list of the old layout")
        << QStringList{"group_dec_var", "dreambox_mode_var"}
        << "=== UNKNOWN - DEC SID ===\n5108\n=== gbox_peer - DEC SID ===\n"
           "8023\n=== my reader - DEC SID ===\n4012"
        << none_counted;
  }
  void run_shows_the_report_and_the_counts() {
    QFETCH(QStringList, ticked);
    QFETCH(QString, report);
    QFETCH(QString, counts);
    use_samples();
    // Every box starts unticked, so the row's list is the whole state of the switches when "Run"
    // is clicked.
    for (const QString& name : ticked) check_box(name)->setChecked(true);
    QCOMPARE(run().shown, false);
    QCOMPARE(output()->toPlainText(), report);
    QCOMPARE(stats()->text(), counts);
  }

  void failure_shows_its_message_and_keeps_the_report_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("message");
    const QString log = kSamples + "/1.txt";
    const QString missing = kSamples + "/missing.txt";
    // The message is the core's; the window adds the box and keeps what it
    // showed. The core's tests hold every kind of failure.
    QTest::newRow("missing log") << missing << missing << missing;
    // The page is a file that exists, so the failure can only come from the log's path. Its tags
    // must show as typed, which is why the test also checks for the plain text format: by default
    // a message box guesses whether its text is markup.
    QTest::newRow("markup in the path")
        << "<b>bold</b> & co.txt" << log << "<b>bold</b> & co.txt";
  }
  void failure_shows_its_message_and_keeps_the_report() {
    QFETCH(QString, log);
    QFETCH(QString, page);
    QFETCH(QString, message);
    use_samples();
    // A good run first, so that there is a report and counts to keep. With an empty window the
    // last two checks would prove little.
    run();
    const QString report = output()->toPlainText();
    const QString counts = stats()->text();
    field("log_path_var")->setText(log);
    field("html_path_var")->setText(page);
    const ErrorBox box = run();
    QVERIFY(box.shown);
    QCOMPARE(box.title, QString("Error"));
    QCOMPARE(box.text, message);
    QCOMPARE(box.format, Qt::PlainText);
    QCOMPARE(output()->toPlainText(), report);
    QCOMPARE(stats()->text(), counts);
  }

  void browse_puts_the_chosen_path_or_keeps_the_field() {
    QString answer = "/srv/logs/oscam 1.log";
    // Stands in for the file dialog, which would wait for a user. It captures "answer" by
    // reference, so each later change to it is what the next click on "Browse" gets.
    app->set_file_chooser([&](QWidget*) { return answer; });
    QTest::mouseClick(button("browse_log"), Qt::LeftButton);
    QCOMPARE(field("log_path_var")->text(), answer);
    const QString page = field("html_path_var")->text();
    answer.clear();  // cancelled
    QTest::mouseClick(button("browse_html"), Qt::LeftButton);
    QCOMPARE(field("html_path_var")->text(), page);
    answer = "/srv/pages/astra.htm";
    QTest::mouseClick(button("browse_html"), Qt::LeftButton);
    QCOMPARE(field("html_path_var")->text(), answer);
    // The page's button must not have touched the log's field.
    QCOMPARE(field("log_path_var")->text(), "/srv/logs/oscam 1.log");
  }

  void right_press_opens_the_menu_under_the_pointer() {
    QWidget* viewport = output()->viewport();
    const QPoint at(30, 40);
    // The menu has to open on the press, without waiting for the release, and without blocking: a
    // menu run in its own event loop would keep this call from returning.
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->objectName(), QString("context_menu"));
    // The pointer's place is relative to the viewport while a menu's is on the screen, hence the
    // mapping.
    QCOMPARE(menu->pos(), viewport->mapToGlobal(at));
    QVERIFY(!menu->isTearOffEnabled());
    QStringList entries;
    for (const QAction* action : menu->actions()) {
      entries << (action->isSeparator() ? "-" : action->text());
    }
    QCOMPARE(entries,
             QStringList({"Копировать", "Выделить всё", "-", "Очистить"}));
    menu->close();
  }

  void menu_copies_selects_and_clears() {
    use_samples();
    run();
    const QString counts = stats()->text();
    // The actions are triggered directly, as the menu exists before it is first opened.
    action("Выделить всё")->trigger();
    QCOMPARE(selected(), read_sample("expected.txt"));
    action("Копировать")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), read_sample("expected.txt"));
    action("Очистить")->trigger();
    QCOMPARE(output()->toPlainText(), QString());
    // Clearing empties the report only; the counts of the run stay.
    QCOMPARE(stats()->text(), counts);
  }

  void ctrl_a_then_ctrl_c_copies_the_whole_report() {
    use_samples();
    run();
    // The clipboard outlives a test's window and may still hold the same report from an earlier
    // test. A known text rules that out, and shows that Ctrl+C with nothing selected leaves the
    // clipboard alone.
    QApplication::clipboard()->setText("before");
    QTest::keyClick(output(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));
    QTest::keyClick(output(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(output(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), read_sample("expected.txt"));
  }

  void copy_takes_exactly_the_selection() {
    output()->setPlainText("175 00AF name\n456 01C8");
    QTextCursor cursor = output()->textCursor();
    // Positions lie between characters, and the line break takes one. Position 4 is before "00AF"
    // and 17 is after "456", so the selection is 13 characters across two lines.
    cursor.setPosition(4);
    cursor.setPosition(17, QTextCursor::KeepAnchor);
    output()->setTextCursor(cursor);
    QTest::keyClick(output(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("00AF name\n456"));
  }

  void select_all_keeps_focus_and_scroll_position() {
    QStringList lines;
    // Enough lines to scroll, so that the middle is neither the start nor the end, where a moving
    // cursor would take the view.
    for (int i = 0; i < 500; ++i) lines << QString::number(i);
    output()->setPlainText(lines.join('\n'));
    QScrollBar* bar = output()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    field("log_path_var")->setFocus();
    // The key goes straight to the report, although the log's field has the focus, so the focus
    // can be checked afterwards.
    QTest::keyClick(output(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selected(), lines.join('\n'));
    QCOMPARE(bar->value(), scrolled);
    QCOMPARE(QApplication::focusWidget(), field("log_path_var"));
  }

  void dropped_file_fills_the_path_field() {
    for (const char* name : {"log_path_var", "html_path_var"}) {
      QLineEdit* target = field(name);
      // The drop must replace this text; inserting the path into it would leave "old" in the
      // field.
      target->setText("old");
      QMimeData data;
      // The URL holds the space and the Cyrillic letters percent-encoded. The field must get the
      // local path, decoded.
      data.setUrls({QUrl::fromLocalFile("/home/ник/Downloads/my log.txt")});
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
      QApplication::sendEvent(target, &enter);
      // A widget that does not accept the drag's entry is sent no drop by a real drag. Here both
      // events are sent by hand, so this has to be checked separately.
      QVERIFY(enter.isAccepted());
      QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                      Qt::NoModifier);
      QApplication::sendEvent(target, &drop);
      QCOMPARE(target->text(), QString("/home/ник/Downloads/my log.txt"));
    }
  }

 private:
  QLineEdit* field(const char* name) {
    return root->findChild<QLineEdit*>(name);
  }
  QCheckBox* check_box(const QString& name) {
    return root->findChild<QCheckBox*>(name);
  }
  QPushButton* button(const char* name) {
    return root->findChild<QPushButton*>(name);
  }
  QPlainTextEdit* output() {
    return root->findChild<QPlainTextEdit*>("output");
  }
  QLabel* stats() { return root->findChild<QLabel*>("stats_var"); }
  // Looks for the exact text of a menu entry; null when there is none, and the callers use the
  // result unchecked.
  QAction* action(const QString& text) {
    for (QAction* a : root->findChild<QMenu*>("context_menu")->actions()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }
  // Qt separates the lines of a selection with U+2029 rather than "\n", so they are put back to
  // compare with a file's text.
  QString selected() {
    return output()->textCursor().selectedText().replace(
        QChar::ParagraphSeparator, '\n');
  }

  void use_samples() {
    field("log_path_var")->setText(kSamples + "/1.txt");
    field("html_path_var")->setText(kSamples + "/2.htm");
  }

  // Clicks "Run"; an error box it opens is read and closed.
  ErrorBox run() { return click_reading_error_box(button("run")); }

  // Owns the window and, through it, the App below.
  std::unique_ptr<QWidget> root;
  App* app = nullptr;
};

// Makes the QApplication and runs the slots. The moc file is included after it because the
// Q_OBJECT class is declared in this .cc file, not in a header.
QTEST_MAIN(AppTest)
#include "app_test.moc"
