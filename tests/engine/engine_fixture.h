// Shared helpers of the engine tests: a fresh working directory per test (the
// engine writes its temporary copies into the current directory), byte builders
// for BIG archives, fifa.fat and FSH textures that do not use the formats layer,
// independent parsers for checking what the engine wrote, and a message log.
#ifndef VESTRAK_TESTS_ENGINE_ENGINE_FIXTURE_H_
#define VESTRAK_TESTS_ENGINE_ENGINE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/events.h"
#include "engine/listing/file_system_listing.h"
#include "engine/run/file_system_engine.h"
#include "support/archive_bytes.h"
#include "support/scoped_temp_dir.h"
#include "tasks/task.h"

namespace vestrak::testing {

// Each test runs in a fresh working directory, dir_.
class EngineTest : public ::testing::Test {
 protected:
  // dir_ + relative name.
  std::string Path(const std::string& name) const { return dir_ + name; }
  // A file system in dir_: fifa.fat with archive_count name slots and one record
  // per entry (measured: raw, stored size), and one archive per map element.
  void MakeFs(const std::map<int, std::vector<BigFile>>& archives, int archive_count = 100);
  std::unique_ptr<FileSystemEngine> NewEngine(const std::string& fs_dir,
                                              EngineOptions options = {});
  // Runs mount, prepare, apply, fat and .bh on the file system in dir_.
  void RunFs(TaskList tasks, const std::string& game_type = "fifa06");

  // A replace/add task for a file of dir_ (written with data when given).
  Task FileTask(TaskOp op, const std::string& name, const std::string& file,
                const Bytes* data = nullptr);
  Task NameTask(TaskOp op, const std::string& name);

  bool Logged(MessageKind kind, const std::string& text) const;
  std::string Log() const;

  TempWorkingDirectory temp_;
  const std::string dir_ = temp_.path() + "/";
  std::vector<std::pair<MessageKind, std::string>> messages_;
  MessageSink sink_{
      [this](MessageKind kind, const std::string& text) { messages_.emplace_back(kind, text); }};
};

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_ENGINE_ENGINE_FIXTURE_H_
