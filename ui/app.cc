// SPDX-License-Identifier: MIT
// App: the main window's run command and the report's commands; its
// widgets are built in app_layout.cc.

#include "app.h"

#include <exception>
#include <future>
#include <string>
#include <system_error>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QUrl>
#include <QWidget>

#include "processing.h"

namespace {

// Gives the text in the 8-bit form Qt uses for file names, since the core takes its paths as
// std::string.
std::string path_of(const QLineEdit* field) {
  return QFile::encodeName(field->text()).toStdString();
}

// The channel page of a run, read on a thread of its own as the caller goes
// on; read when it asks for it where no thread can be started.
std::future<core::ChannelPage> read_page_aside(const std::string& path) {
  // Holds its own copy of the path, so the task does not depend on how long the caller's string
  // lives.
  const auto read = [path] {
    return core::read_channel_page(path, core::PageLayout::kAuto);
  };
  // Only a failure to start the thread is caught here. What the reading itself throws is kept in
  // the future and comes out of its get().
  try {
    return std::async(std::launch::async, read);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, read);
  }
}

// The busy cursor for as long as a run takes, however it ends.
class WaitCursor {
 public:
  // Qt keeps override cursors on a stack, so each push needs exactly one pop; the destructor makes
  // it even when an exception leaves the scope.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The chooser must hold a callable: browse() calls it unchecked, and an empty std::function throws
// when called.
void App::set_file_chooser(FileChooser chooser) {
  choose_file = std::move(chooser);
}

void App::set_save_chooser(SaveChooser chooser) {
  choose_save_file = std::move(chooser);
}

void App::browse(QLineEdit* field) {
  const QString path = choose_file(root);
  if (!path.isEmpty()) field->setText(path);
}

void App::browse_log() { browse(log_path_var); }

void App::browse_html() { browse(html_path_var); }

void App::run_processing() {
  std::string text;
  core::Stats stats;
  LastRun run{path_of(log_path_var),
              path_of(html_path_var),
              dreambox_mode_var->isChecked(),
              {},
              {},
              {},
              {}};
  try {
    const WaitCursor busy;
    // The page is read beside the log; a failure of the log's reading is
    // still the one shown when both fail.
    std::future<core::ChannelPage> page = read_page_aside(run.page_path);
    core::LogAndAnswers log =
        core::scan_log_and_answers(run.log_path, run.dreambox_mode);
    run.page = page.get();
    const core::Report report = core::build_results(
        log.scan.entries, core::reader_channels(run.page, log.scan.entries),
        group_var->isChecked(), only_unresolved_var->isChecked(),
        group_hex_var->isChecked(), group_dec_var->isChecked());
    for (size_t i = 0; i < report.lines.size(); ++i) {
      if (i > 0) text += '\n';
      text += report.lines[i];
    }
    stats = report.stats;
    run.answers = std::move(log.answers);
    core::caids_from_entries(log.scan.entries, core::shared_sids(run.page),
                             run.answers);
    run.scan = std::move(log.scan);
    run.timeline = std::move(log.timeline);
  } catch (const std::exception& failure) {
    show_error(failure);
    return;
  }
  output->setPlainText(QString::fromStdString(text));
  std::string stats_line = core::format_stats(stats);
  if (run.scan.shrank) {
    stats_line +=
        "  (the log shrank while it was read; the report covers the "
        "part read)";
  }
  stats_var->setText(QString::fromStdString(stats_line));
  last_run = std::move(run);
  show_readers(last_run.answers,
               core::reader_channels(last_run.page, last_run.answers));
}

void App::show_error(const std::exception& failure) {
  QMessageBox box(QMessageBox::Critical, "Error",
                  QString::fromUtf8(failure.what()), QMessageBox::Ok, root);
  box.setTextFormat(Qt::PlainText);  // a path may hold "<b>"
  box.exec();
}

void App::show_context_menu(QMouseEvent* event) {
  // popup() returns at once and takes screen coordinates, hence the global position.
  context_menu->popup(event->globalPosition().toPoint());
}

void App::copy_selected() {
  QString text = output->textCursor().selectedText();
  // A copy without a selection leaves the clipboard alone.
  if (text.isEmpty()) return;
  // selectedText() separates lines with U+2029 instead of a newline; other programs expect the
  // newline.
  text.replace(QChar::ParagraphSeparator, '\n');
  QApplication::clipboard()->setText(text);
}

void App::copy_selected_event(QKeyEvent* event) {
  copy_selected();
  event->accept();
}

void App::select_all() {
  // Selecting everything moves the text cursor and may scroll the view, so both positions are
  // saved and put back.
  const int horizontal = output->horizontalScrollBar()->value();
  const int vertical = output->verticalScrollBar()->value();
  output->selectAll();
  output->horizontalScrollBar()->setValue(horizontal);
  output->verticalScrollBar()->setValue(vertical);
}

void App::select_all_event(QKeyEvent* event) {
  select_all();
  event->accept();
}

// Only the text goes; last_run and the "Readers" tab keep the run's results.
void App::clear_output() { output->clear(); }

bool App::drop_path(QLineEdit* field, QEvent* event) {
  // Drag enter and drag move events derive from QDropEvent, so one cast serves all three types.
  auto* drop = static_cast<QDropEvent*>(event);
  const QList<QUrl> urls = drop->mimeData()->urls();
  // Only the first URL counts. Returning false hands the event on to the field's own handling, for
  // example when plain text is dragged.
  if (urls.isEmpty() || !urls.front().isLocalFile()) return false;
  // Enter and move events are merely accepted, which Qt needs before it will deliver a drop; the
  // field changes on the drop alone.
  if (event->type() == QEvent::Drop) {
    field->setText(QDir::toNativeSeparators(urls.front().toLocalFile()));
  }
  drop->acceptProposedAction();
  return true;
}

// Returning true ends an event's delivery, so the widget never sees it; whatever no branch takes
// goes to the base class.
bool App::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == output->viewport() && type == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      show_context_menu(mouse);
      return true;
    }
  }
  // The text area claims Ctrl+C and Ctrl+A through ShortcutOverride; taking
  // both the override and the key press keeps its own handling from running.
  if (watched == output &&
      (type == QEvent::ShortcutOverride || type == QEvent::KeyPress)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool copy = key->matches(QKeySequence::Copy);
    const bool all = key->matches(QKeySequence::SelectAll);
    if (copy || all) {
      // Accepting the override makes Qt send the combination as an ordinary key press instead of a
      // shortcut. The command runs on that press only, so one keystroke acts once.
      if (type == QEvent::ShortcutOverride) {
        event->accept();
      } else if (copy) {
        copy_selected_event(key);
      } else {
        select_all_event(key);
      }
      return true;
    }
  }
  if ((watched == log_path_var || watched == html_path_var) &&
      (type == QEvent::DragEnter || type == QEvent::DragMove ||
       type == QEvent::Drop)) {
    // The cast holds because watched was just compared with the two line edits.
    return drop_path(static_cast<QLineEdit*>(watched), event);
  }
  return QObject::eventFilter(watched, event);
}
