// SPDX-License-Identifier: MIT
// App: the main window. It owns its widgets and the values bound to them and
// has one method per command or event.

#ifndef PELMORA_UI_APP_H_
#define PELMORA_UI_APP_H_

#include <exception>
#include <functional>
#include <string>

#include <QObject>
#include <QString>

#include "processing.h"

class QChartView;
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
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class App : public QObject {
  Q_OBJECT

 public:
  // What a successful run read, for the "Readers" tab and saving.
  struct LastRun {
    std::string log_path;
    std::string page_path;
    bool dreambox_mode = false;
    core::LogScan scan;  // for oscam.srvid2
    core::AnswerStats answers;
    core::ChannelPage page;
    core::Timeline timeline;  // of the answers
  };

  // Builds the window's contents on "root", the top-level window, which
  // owns them and the App.
  explicit App(QWidget* root);

  // Asks for a file to open: its path, or "" when the user cancels. The
  // standard open-file dialog unless a test sets another.
  using FileChooser = std::function<QString(QWidget* parent)>;
  void set_file_chooser(FileChooser choose_file);

  // Asks where to save a file, proposing "name": its path, or "" when the
  // user cancels. The standard save-file dialog unless a test sets another.
  using SaveChooser =
      std::function<QString(QWidget* parent, const QString& name)>;
  void set_save_chooser(SaveChooser choose_save_file);

  void browse_log();
  void browse_html();
  // Runs the core on the fields' current values; on success replaces the
  // report, the statistics line and the "Readers" tab, on failure shows the
  // message in an "Error" box and leaves the window as it was.
  void run_processing();

  // The "Readers" tab's commands: the charts of the reader of "item" (a
  // reader's row or one of its SIDs'), and saving the last run's
  // oscam.services or oscam.srvid2 where the user says, as pelmora-report
  // --services or --srvid2 writes it; a failure shows the "Error" box.
  void show_reader_times(QTreeWidgetItem* item);
  // "Answers over time" of the reader of "item", or of all readers without
  // one, in the spans choose_span() picks.
  void show_reader_timeline(QTreeWidgetItem* item);
  void save_services();
  void save_srvid2();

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
  QWidget* build_readers_tab();
  void build_context_menu();
  // Fills the "Readers" tab with "answers" and their channels in "page".
  void show_readers(const core::AnswerStats& answers,
                    const core::ReaderChannels& page);
  // Writes what write(sink) writes to a file the user picks, proposing
  // "name".
  void save(const QString& name,
            const std::function<void(core::OutputSink&)>& write);
  void show_error(const std::exception& failure);

  QWidget* root;
  QLineEdit* log_path_var;
  QLineEdit* html_path_var;
  QCheckBox* group_var;
  QCheckBox* only_unresolved_var;
  QCheckBox* dreambox_mode_var;
  QCheckBox* group_hex_var;
  QCheckBox* group_dec_var;
  QTabWidget* tabs;
  QPlainTextEdit* output;
  QMenu* context_menu;
  QLabel* stats_var;
  QTreeWidget* readers_view;
  QPushButton* save_services_button;
  QPushButton* save_srvid2_button;
  QWidget* charts;  // the three charts, in a scroll area
  QChartView* answers_chart;
  QChartView* times_chart;
  QChartView* timeline_chart;
  FileChooser choose_file;
  SaveChooser choose_save_file;
  LastRun last_run;
};

#endif  // PELMORA_UI_APP_H_
