// SPDX-License-Identifier: MIT
// App's saving of oscam.services and oscam.srvid2 from what Run read.

#include <exception>
#include <functional>
#include <string>

#include <QFile>
#include <QString>

#include "app.h"
#include "processing.h"

namespace {

// The program whose files the window writes, byte for byte.
constexpr char kWriter[] = "pelmora-report " PELMORA_VERSION;

}  // namespace

void App::save(const QString& name,
               const std::function<void(core::OutputSink&)>& write) {
  const QString path = choose_save_file(root, name);
  if (path.isEmpty()) return;
  try {
    const std::string file_path = QFile::encodeName(path).toStdString();
    // Never over the log or the page the run read, as -o refuses them.
    core::check_not_an_input(file_path, {last_run.log_path, last_run.page_path},
                             /*standard_input=*/false);
    core::OutputFile file(file_path);
    write(file);
    file.commit();
  } catch (const std::exception& failure) {
    show_error(failure);
  }
}

void App::save_services() {
  save("oscam.services", [this](core::OutputSink& out) {
    const core::ReaderChannels channels =
        core::reader_channels(last_run.page, last_run.answers);
    core::write_services(last_run.answers, &channels, kWriter,
                         core::file_name(last_run.log_path), out);
  });
}

void App::save_srvid2() {
  // What Run read, never a second reading of a log that may have grown.
  save("oscam.srvid2", [this](core::OutputSink& out) {
    out.write(core::format_srvid2(
                  last_run.scan,
                  core::reader_channels(last_run.page, last_run.scan.entries),
                  kWriter, core::file_name(last_run.log_path),
                  core::file_name(last_run.page_path))
                  .text);
  });
}
