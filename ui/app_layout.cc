// SPDX-License-Identifier: MIT
// App: the main window's widgets, as its constructor builds them.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "app.h"

namespace {

// Builds the main window's widgets under the root widget and stores the pointers that the run,
// drop, clipboard and menu code works through. The constructor calls one builder for each part,
// from top to bottom, and stacks the results in a single column. A widget pointer is not set until
// its builder has run, so the order of the calls matters. Button and menu signals are connected
// here; keys, right clicks and drops arrive through the event filter.
constexpr int kMargin = 8;
constexpr int kFieldCharacters = 80;

// The folder beside the executable, not the user's own downloads folder. It only makes up the
// paths the fields start with; nothing here checks that it exists.
QString default_downloads() {
  return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                  "/Downloads");
}

// The icon of the desktop entry, drawn at the sizes title and task bars ask
// for.
QIcon window_icon() {
  QSvgRenderer drawing(QStringLiteral(":/org.pelmora.Pelmora.svg"));
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128}) {
    QPixmap pixmap(size, size);
    // A new pixmap's pixels are undefined; without the fill, the parts the drawing leaves
    // uncovered could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawing.render(&painter);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

// build_context_menu() comes last because the menu's parent is the output widget, which
// build_output_area() creates.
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
  // The stretch of 1 gives the tabs the height left over; the other rows keep their own.
  column->addLayout(build_output_area(), 1);
  stats_var = new QLabel(root);
  stats_var->setObjectName("stats_var");
  // By default a label guesses whether its text is markup; the statistics are shown as they are.
  stats_var->setTextFormat(Qt::PlainText);
  column->addWidget(stats_var, 0, Qt::AlignHCenter);
  build_context_menu();
}

// Grid columns are label, field or switch, Browse button, and an empty fourth that takes the spare
// width.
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

// The grid must already belong to a widget, since that widget becomes the parent of the row's
// parts.
QLineEdit* App::add_path_row(QGridLayout* grid, int row, const char* label_text,
                             const char* name, const QString& path,
                             const char* browse_name,
                             void (App::*browse_command)()) {
  QWidget* panel = grid->parentWidget();
  auto* label = new QLabel(label_text, panel);
  auto* field = new QLineEdit(path, panel);
  field->setObjectName(name);
  // With an average character of 7 pixels this gives 7 * 80 + 2 * 8 = 576 pixels.
  field->setFixedWidth(
      field->fontMetrics().averageCharWidth() * kFieldCharacters + 2 * kMargin);
  // Lets eventFilter() take drags and drops of local files before the field does; others go on to
  // the field's own handling.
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

// The layout has no parent until the constructor adds it to the column; the button belongs to root
// from the start. Equal stretches on both sides keep it centred.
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
  // Key events arrive at the text widget but mouse presses at its viewport, so eventFilter() has
  // to watch both.
  output->installEventFilter(this);
  output->viewport()->installEventFilter(this);
  tabs->addTab(output, "Report");
  tabs->addTab(build_readers_tab(), "Readers");
  auto* output_box = new QVBoxLayout;
  output_box->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  output_box->addWidget(tabs);
  return output_box;
}

// The first two actions end in the same methods as the copy and select-all keys.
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
