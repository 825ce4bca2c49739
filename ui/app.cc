// SPDX-License-Identifier: MIT
// App: the main window, its run command and the report's commands.

#include "app.h"

#include <exception>
#include <future>
#include <string>
#include <system_error>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "processing.h"

namespace {

constexpr int kMargin = 8;
constexpr int kFieldCharacters = 80;

QString default_downloads() {
  return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                  "/Downloads");
}

std::string path_of(const QLineEdit* field) {
  return QFile::encodeName(field->text()).toStdString();
}

// The icon of the desktop entry, drawn at the sizes title and task bars ask
// for.
QIcon window_icon() {
  QSvgRenderer drawing(QStringLiteral(":/org.pelmora.Pelmora.svg"));
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawing.render(&painter);
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The channel page of a run, read on a thread of its own as the caller goes
// on; read when it asks for it where no thread can be started.
std::future<core::ChannelPage> read_page_aside(const std::string& path) {
  const auto read = [path] {
    return core::read_channel_page(path, core::PageLayout::kAuto);
  };
  try {
    return std::async(std::launch::async, read);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, read);
  }
}

// The busy cursor for as long as a run takes, however it ends.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

App::App(QWidget* root_window)
    : QObject(root_window),
      root(root_window),
      choose_file(
          [](QWidget* parent) { return QFileDialog::getOpenFileName(parent); }),
      choose_save_file([](QWidget* parent, const QString& name) {
        return QFileDialog::getSaveFileName(parent, QString(), name);
      }) {
  root->setWindowTitle("Pelmora");
  root->resize(950, 750);
  root->setWindowIcon(window_icon());
  auto* column = new QVBoxLayout(root);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(build_top_panel());
  column->addLayout(build_run_row());
  column->addLayout(build_output_area(), 1);
  stats_var = new QLabel(root);
  stats_var->setObjectName("stats_var");
  stats_var->setTextFormat(Qt::PlainText);
  column->addWidget(stats_var, 0, Qt::AlignHCenter);
  build_context_menu();
}

QWidget* App::build_top_panel() {
  auto* frm_top = new QWidget(root);
  frm_top->setObjectName("frm_top");
  auto* grid = new QGridLayout(frm_top);
  grid->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  const QDir downloads(default_downloads());
  log_path_var =
      add_path_row(grid, 0, "Log file:", "log_path_var",
                   downloads.filePath("1.txt"), "browse_log", &App::browse_log);
  html_path_var = add_path_row(grid, 1, "HTML (Lyngsat):", "html_path_var",
                               downloads.filePath("2.htm"), "browse_html",
                               &App::browse_html);
  group_var = add_switch(grid, 2, "Группировать по ридерам", "group_var");
  only_unresolved_var = add_switch(
      grid, 3, "Показывать только SID без названия", "only_unresolved_var");
  // "&&" shows one "&"; a single one would mark a shortcut key.
  dreambox_mode_var = add_switch(
      grid, 4, "Dreambox log mode (старый формат &&)", "dreambox_mode_var");
  group_hex_var = add_switch(grid, 5, "Сгрупировать HEX SID", "group_hex_var");
  group_dec_var = add_switch(grid, 6, "Сгрупировать DEC SID", "group_dec_var");
  grid->setColumnStretch(3, 1);  // the grid keeps to the left
  return frm_top;
}

QLineEdit* App::add_path_row(QGridLayout* grid, int row, const char* label_text,
                             const char* name, const QString& path,
                             const char* browse_name,
                             void (App::*browse_command)()) {
  QWidget* panel = grid->parentWidget();
  auto* label = new QLabel(label_text, panel);
  auto* field = new QLineEdit(path, panel);
  field->setObjectName(name);
  field->setFixedWidth(
      field->fontMetrics().averageCharWidth() * kFieldCharacters + 2 * kMargin);
  field->installEventFilter(this);
  label->setBuddy(field);
  auto* browse_button = new QPushButton("Browse", panel);
  browse_button->setObjectName(browse_name);
  connect(browse_button, &QPushButton::clicked, this, browse_command);
  grid->addWidget(label, row, 0, Qt::AlignLeft);
  grid->addWidget(field, row, 1);
  grid->addWidget(browse_button, row, 2);
  return field;
}

QCheckBox* App::add_switch(QGridLayout* grid, int row, const QString& text,
                           const char* name) {
  auto* box = new QCheckBox(text, grid->parentWidget());
  box->setObjectName(name);
  grid->addWidget(box, row, 1, Qt::AlignLeft);
  return box;
}

QLayout* App::build_run_row() {
  auto* run_button = new QPushButton("Run", root);
  run_button->setObjectName("run");
  connect(run_button, &QPushButton::clicked, this, &App::run_processing);
  auto* run_row = new QHBoxLayout;
  run_row->setContentsMargins(0, 4, 0, 4);
  run_row->addStretch();
  run_row->addWidget(run_button);
  run_row->addStretch();
  return run_row;
}

QLayout* App::build_output_area() {
  tabs = new QTabWidget(root);
  tabs->setObjectName("tabs");
  tabs->setAccessibleName("Report and readers");
  output = new QPlainTextEdit(tabs);
  output->setObjectName("output");
  output->setLineWrapMode(QPlainTextEdit::NoWrap);
  output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The right button opens our menu, not the widget's own.
  output->setContextMenuPolicy(Qt::PreventContextMenu);
  output->installEventFilter(this);
  output->viewport()->installEventFilter(this);
  tabs->addTab(output, "Report");
  tabs->addTab(build_readers_tab(), "Readers");
  auto* output_box = new QVBoxLayout;
  output_box->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  output_box->addWidget(tabs);
  return output_box;
}

void App::build_context_menu() {
  context_menu = new QMenu(output);
  context_menu->setObjectName("context_menu");
  connect(context_menu->addAction("Копировать"), &QAction::triggered, this,
          &App::copy_selected);
  connect(context_menu->addAction("Выделить всё"), &QAction::triggered, this,
          &App::select_all);
  context_menu->addSeparator();
  connect(context_menu->addAction("Очистить"), &QAction::triggered, this,
          &App::clear_output);
}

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
  context_menu->popup(event->globalPosition().toPoint());
}

void App::copy_selected() {
  QString text = output->textCursor().selectedText();
  // A copy without a selection leaves the clipboard alone.
  if (text.isEmpty()) return;
  text.replace(QChar::ParagraphSeparator, '\n');
  QApplication::clipboard()->setText(text);
}

void App::copy_selected_event(QKeyEvent* event) {
  copy_selected();
  event->accept();
}

void App::select_all() {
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

void App::clear_output() { output->clear(); }

bool App::drop_path(QLineEdit* field, QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  const QList<QUrl> urls = drop->mimeData()->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) return false;
  if (event->type() == QEvent::Drop) {
    field->setText(QDir::toNativeSeparators(urls.front().toLocalFile()));
  }
  drop->acceptProposedAction();
  return true;
}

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
    return drop_path(static_cast<QLineEdit*>(watched), event);
  }
  return QObject::eventFilter(watched, event);
}
