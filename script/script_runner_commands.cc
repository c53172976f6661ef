// The set-up commands (mountfs, mountbig, createbig, disablebh, fshhashing,
// gametype) and the immediate commands (copy, mkdir, rmdir, write).
#include <array>
#include <string_view>

#include "base/error.h"
#include "base/kept_spellings.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/mask.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "script/command_words.h"
#include "script/script_runner.h"
#include "script/text_helpers.h"

namespace vestrak {

// The builder records the normalized directory in the plan; until a mountfs line runs, the plan's
// fs_dir stays empty.
void ScriptRunner::RunMountFs(const std::string& argument) {
  builder_.MountFileSystem(platform::NormalizePath(argument, true));
}

// fields[0] is the BIG file and fields[1] its big_id; a missing field comes back empty, and text
// after the second comma is ignored.
void ScriptRunner::RunMountBig(const std::string& argument, bool is_new) {
  const std::array<std::string, 5> fields = SplitFields(argument, ',');
  const std::string file =
      is_new ? platform::FullPath(fields[0]) : platform::NormalizePath(fields[0], false);
  builder_.MountBig(file, fields[1], is_new);
}

void ScriptRunner::RunDisableBh() {
  plan.write_bh = false;
  Report(MessageKind::kNote, ".bh files disabled");
}

void ScriptRunner::RunCopy(const std::string& argument) {
  if (!immediate_commands) return;
  const std::array<std::string, 5> fields = SplitFields(argument, ',');
  const std::string source = platform::NormalizePath(fields[0], false);
  std::string destination = platform::NormalizePath(fields[1], false);
  // A destination such as "dir\*.dat" is cut back to its directory part, so the copy targets the
  // folder.
  if (platform::HasWildcards(destination)) destination = platform::DirectoryPart(destination);
  // An empty source or destination ends the line without any report, before a dry run could say
  // what it would do.
  if (source.empty() || destination.empty()) return;
  const std::string target_directory = platform::DirectoryPart(destination);
  // In a dry run this returns before the watcher is told and before any directory is made.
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

// Success is judged by whether the directory exists afterwards, so an existing directory reports
// success, and a failed creation can report two warnings.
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

// IsRootPath is tested at each step: a root or empty path skips the dry-run report and the watcher
// and ends in "Error deleting", in a dry run too.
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

// The argument must equal a keyword exactly, letter case included; the first match wins.
void ScriptRunner::RunFshHashing(const std::string& argument) {
  for (const FshModeKeyword& named : kFshModeKeywords) {
    if (argument != named.keyword) continue;
    builder_.SetFshHashing(named.mode);
    return;
  }
  // An unknown mode changes nothing but the generator's seed, as a known one does.
  platform::SeedRandomFromClock();
}

// An argument that matches no keyword exactly leaves game_type as it was and reports nothing.
void ScriptRunner::RunGameType(const std::string& argument) {
  for (const GameTypeKeyword& type : kGameTypeKeywords) {
    if (argument != type.keyword) continue;
    plan.game_type = std::string(type.keyword);
    Report(MessageKind::kNote, std::string(type.report));
    return;
  }
}

void ScriptRunner::RunWrite(const std::string& argument) {
  if (!immediate_commands) return;
  const std::array<std::string, 5> fields = SplitFields(argument, ',');
  // Only the lower-case word starts a target here, unlike in expressions.
  if (fields[0].rfind("registry", 0) != 0) return;
  // A target looks like "registry{HKEY_CURRENT_USER:key:value name}"; the brace text is cut at ':'
  // into upper-cased root, key and value name, and any other root ends the line silently.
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
  // The value is fields[1] evaluated as an expression; a refused write raises from
  // WriteRegistryString and is not caught here.
  const std::string value = Evaluate(fields[1]).Text();
  if (ReportsInstead("write \"" + value + "\" to " + root + "\\" + target[1] + ", " + target[2]))
    return;
  platform::WriteRegistryString(registry_root, target[1], target[2], value);
}

// Returns false outside a dry run; in a dry run the general note comes only while dry_run_noted_
// is clear, and every call adds its own "would" line.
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
