/*
 * Implements the EngineTest helpers. MakeFs writes one BIG archive per map element under that
 * slot's default name, plus a fifa.fat whose records point into those archives. RunFs drives a
 * FileSystemEngine through mount, prepare, apply, FAT and header steps in that order. FileTask and
 * NameTask build tasks, and Logged and Log search and print the messages the engine sent to the
 * fixture's sink.
 */
#include "engine_fixture.h"

#include <cstdio>
#include <cstring>

#include "formats/name_hash.h"
#include "support/kind_name.h"

namespace vestrak::testing {

void EngineTest::MakeFs(const std::map<int, std::vector<BigFile>>& archives, int archive_count) {
  FatImage fat = DefaultFatNames(archive_count);
  for (const auto& [slot, files] : archives) {
    // fat.names.at throws for a slot at or past archive_count, so every map key must be below it.
    WriteBytes(Path(fat.names.at(slot)), MakeBig(files));
    for (size_t i = 0; i < files.size(); ++i) {
      // Each record gets the entry's position in its archive as index, its raw byte count as size,
      // the map key as archive slot and compression 0. For example, a slot 3 holding two files
      // adds records with indices 0 and 1 in slot 3.
      fat.records.push_back({NameHash(files[i].name), static_cast<int32_t>(i),
                             static_cast<uint32_t>(files[i].data.size()),
                             static_cast<uint8_t>(slot), 0});
    }
  }
  WriteBytes(Path("fifa.fat"), MakeFat(fat));
}

std::unique_ptr<FileSystemEngine> EngineTest::NewEngine(const std::string& fs_dir,
                                                        EngineOptions options) {
  return std::make_unique<FileSystemEngine>(fs_dir, &sink_, std::move(options));
}

void EngineTest::RunFs(TaskList tasks, const std::string& game_type) {
  EngineOptions options;
  options.game_type = game_type;
  auto engine = NewEngine(dir_, options);
  engine->MountFS();
  // MountBigs gets an empty list, so only the file system's archives can take tasks.
  engine->MountBigs({});
  engine->PrepareTasks(tasks);
  engine->ApplyTasks();
  engine->WriteFat();
  engine->WriteHeaderFiles();
}

Task EngineTest::FileTask(TaskOp op, const std::string& name, const std::string& file,
                          const Bytes* data) {
  // Without data no source file is written, which lets a test name a source that does not exist.
  if (data) WriteBytes(Path("src/" + file), *data);
  Task task;
  task.op = op;
  task.name = name;
  task.file_name = file;
  task.dir = Path("src/");
  return task;
}

Task EngineTest::NameTask(TaskOp op, const std::string& name) {
  Task task;
  task.op = op;
  task.name = name;
  return task;
}

bool EngineTest::Logged(MessageKind kind, const std::string& text) const {
  for (const auto& [k, t] : messages_) {
    if (k == kind && t == text) return true;
  }
  return false;
}

std::string EngineTest::Log() const {
  std::string log;
  for (const auto& [k, t] : messages_) log += KindName(k) + ": " + t + "\n";
  return log;
}

}  // namespace vestrak::testing
