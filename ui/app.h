// SPDX-License-Identifier: MIT
// App: the main window. It owns its widgets and the values bound to them and
// has one method per command or event.

#ifndef PELMORA_UI_APP_H_
#define PELMORA_UI_APP_H_

#include <functional>

#include <QObject>
#include <QString>

class QCheckBox;
class QEvent;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPlainTextEdit;
class QWidget;

class App : public QObject {
  Q_OBJECT

 public:
  // Builds the window's contents on "root", the top-level window, which
  // owns them and the App.
  explicit App(QWidget* root);

  // Asks for a file to open: its path, or "" when the user cancels. The
  // standard open-file dialog unless a test sets another.
  using FileChooser = std::function<QString(QWidget* parent)>;
  void set_file_chooser(FileChooser choose_file);

  void browse_log();
  void browse_html();
  // Runs the core on the fields' current values; on success replaces the
  // report and the statistics line, on failure shows the message in an
  // "Error" box and leaves the window as it was.
  void run_processing();

  void show_context_menu(QMouseEvent* event);
  // Puts the selected text on the clipboard; without a selection the
  // clipboard keeps what it had.
  void copy_selected();
  void copy_selected_event(QKeyEvent* event);
  // Selects the whole report, keeping focus and the scroll position.
  void select_all();
  void select_all_event(QKeyEvent* event);
  // Empties the report; the statistics line stays.
  void clear_output();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void browse(QLineEdit* field);
  // Puts the local path of a file dropped on "field" into it.
  bool drop_path(QLineEdit* field, QEvent* event);
  // The builders of the window, top to bottom.
  QWidget* build_top_panel();
  QLineEdit* add_path_row(QGridLayout* grid, int row, const char* label_text,
                          const char* name, const QString& path,
                          const char* browse_name,
                          void (App::*browse_command)());
  QCheckBox* add_switch(QGridLayout* grid, int row, const QString& text,
                        const char* name);
  QLayout* build_run_row();
  QLayout* build_output_area();
  void build_context_menu();

  QWidget* root;
  QLineEdit* log_path_var;
  QLineEdit* html_path_var;
  QCheckBox* group_var;
  QCheckBox* only_unresolved_var;
  QCheckBox* dreambox_mode_var;
  QCheckBox* group_hex_var;
  QCheckBox* group_dec_var;
  QPlainTextEdit* output;
  QMenu* context_menu;
  QLabel* stats_var;
  FileChooser choose_file;
};

#endif  // PELMORA_UI_APP_H_
