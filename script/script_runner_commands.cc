// The set-up commands (mountfs, mountbig, createbig, disablebh, fshhashing,
// gametype) and the immediate commands (copy, mkdir, rmdir, write).
#include <array>
#include <string_view>

#include "base/error.h"
#include "base/kept_spellings.h"
#include "image/texture_hash.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/mask.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "script/command_words.h"
#include "script/script_runner.h"
#include "script/text_helpers.h"

namespace vestrak {

void ScriptRunner::RunMountFs(const std::string& argument) {
  if (!fs_dir.empty()) {
    Report(MessageKind::kWarning, "FS already mounted");
    return;
  }
  // Whether the directory exists is the engine's question when it mounts.
  fs_dir = platform::NormalizePath(argument, true);
}

void ScriptRunner::RunMountBig(const std::string& argument, bool is_new) {
  const std::array<std::string, 5> fields = SplitFields(argument, ',');
  if (is_new) {
    const std::string file = platform::FullPath(fields[0]);
    if (platform::FileExists(file)) {
      Report(MessageKind::kWarning, file + " already exists");
      return;
    }
    AddBigMount(file, fields[1], true);
  } else {
    const std::string file = platform::NormalizePath(fields[0], false);
    if (!platform::FileExists(file)) {
      Report(MessageKind::kWarning, file + " not found");
      return;
    }
    AddBigMount(file, fields[1], false);
  }
}

void ScriptRunner::AddBigMount(const std::string& file_name, const std::string& big_id,
                               bool is_new) {
  bool taken = false;
  for (const BigMount& mount : big_mounts) {
    if (mount.file_name == file_name) {
      Report(MessageKind::kWarning, file_name + " was mounted earlier as " + mount.big_id);
      taken = true;
      break;
    }
  }
  for (const BigMount& mount : big_mounts) {
    if (mount.big_id == big_id) {
      Report(MessageKind::kWarning,
             "BigID '" + big_id + "' was used earlier for " + mount.file_name);
      taken = true;
      break;
    }
  }
  if (!taken) big_mounts.push_back(BigMount{file_name, big_id, is_new});
}

void ScriptRunner::RunDisableBh() {
  write_bh = false;
  Report(MessageKind::kNote, ".bh files disabled");
}

void ScriptRunner::RunCopy(const std::string& argument) {
  if (!immediate_commands) return;
  const std::array<std::string, 5> fields = SplitFields(argument, ',');
  const std::string source = platform::NormalizePath(fields[0], false);
  std::string destination = platform::NormalizePath(fields[1], false);
  if (platform::HasWildcards(destination)) destination = platform::DirectoryPart(destination);
  if (source.empty() || destination.empty()) return;
  const std::string target_directory = platform::DirectoryPart(destination);
  if (ReportsInstead("copy " + source + " to " + destination)) return;

  if (file_changes) file_changes->BeforeCopy(source, destination);
  Report(MessageKind::kStep, "Copying " + source + " to " + destination);
  if (!platform::DirectoryExists(target_directory)) {
    Report(MessageKind::kNote, target_directory + " does not exist. Creating...");
    try {
      platform::CreateDirectories(target_directory);
    } catch (const Error& e) {
      // The copy is still tried; it reports its own failure.
      Report(MessageKind::kWarning, "Failed creating " + target_directory + ": " + e.what());
    }
  }
  if (platform::CopyTree(source, destination)) {
    Report(MessageKind::kNote, kept::kCopyingSucceeded);
  } else {
    Report(MessageKind::kWarning, "Copying failed");
  }
}

void ScriptRunner::RunMkdir(const std::string& argument) {
  if (!immediate_commands) return;
  const std::string directory = platform::NormalizePath(argument, true);
  if (ReportsInstead("create " + directory)) return;
  try {
    platform::CreateDirectories(directory);
  } catch (const Error& e) {
    Report(MessageKind::kWarning, "Failed creating " + directory + ": " + e.what());
  }
  if (platform::DirectoryExists(directory)) {
    Report(MessageKind::kNote, directory + " successfully created");
  } else {
    Report(MessageKind::kWarning, "Error creating " + directory);
  }
}

void ScriptRunner::RunRmdir(const std::string& argument) {
  if (!immediate_commands) return;
  const std::string path = platform::NormalizePath(argument, true);
  // An argument that expanded to nothing (a game that is not installed) must not
  // reach the delete, nor may a whole drive.
  if (!IsRootPath(path) && ReportsInstead("delete " + path)) return;
  if (!IsRootPath(path) && file_changes) file_changes->BeforeDelete(path);
  if (!IsRootPath(path) && platform::DeleteTree(path)) {
    Report(MessageKind::kNote, path + " successfully deleted");
  } else {
    Report(MessageKind::kWarning, "Error deleting " + path);
  }
}

void ScriptRunner::RunFshHashing(const std::string& argument) {
  platform::SeedRandomFromClock();
  for (const FshModeKeyword& named : kFshModeKeywords) {
    if (argument != named.keyword) continue;
    if (IsGroupMode(named.mode)) fsh_hash = NewHashText();
    fsh_mode = named.mode;
    return;
  }
}

void ScriptRunner::RunGameType(const std::string& argument) {
  for (const GameTypeKeyword& type : kGameTypeKeywords) {
    if (argument != type.keyword) continue;
    game_type = std::string(type.keyword);
    Report(MessageKind::kNote, std::string(type.report));
    return;
  }
}

void ScriptRunner::RunWrite(const std::string& argument) {
  if (!immediate_commands) return;
  const std::array<std::string, 5> fields = SplitFields(argument, ',');
  // Only the lower-case word starts a target here, unlike in expressions.
  if (fields[0].rfind("registry", 0) != 0) return;
  const std::array<std::string, 5> target = SplitFields(BraceArgument(fields[0]), ':');
  const std::string root = platform::UpperCaseAscii(target[0]);
  platform::RegistryRoot registry_root;
  if (root == "HKEY_LOCAL_MACHINE") {
    registry_root = platform::RegistryRoot::kLocalMachine;
  } else if (root == "HKEY_CURRENT_USER") {
    registry_root = platform::RegistryRoot::kCurrentUser;
  } else {
    return;
  }
  const std::string value = Evaluate(fields[1]).Text();
  if (ReportsInstead("write \"" + value + "\" to " + root + "\\" + target[1] + ", " + target[2]))
    return;
  platform::WriteRegistryString(registry_root, target[1], target[2], value);
}

bool ScriptRunner::ReportsInstead(const std::string& what) {
  if (!dry_run) return false;
  if (!dry_run_noted_) {
    Report(MessageKind::kNote,
           "Dry run: copy, mkdir, rmdir and write are not run; conditions that depend on "
           "them may differ in the real run");
    dry_run_noted_ = true;
  }
  Report(MessageKind::kStep, "would " + what);
  return true;
}

}  // namespace vestrak
