/*
 * Works out which full paths a script's copy or delete will touch, so that the restore package can
 * save them before the change. It also checks the --backup folder before the run and completes the
 * package after it. CopyTargets and DeleteTargets resolve a wildcard in the last path part, then
 * walk folders through AddTreeFiles, which turns every file it finds into a target path.
 * RunBackup's BeforeCopy and BeforeDelete pass those lists to Keep, which saves each path into the
 * package and rewraps any failure. CheckBackupFolder must run before anything is written;
 * CompleteBackupFolder runs after, and finishes the package with RunSummary's text unless it is
 * already finished.
 */
#include "driver/run_backup.h"

#include "base/error.h"
#include "platform/file_system.h"
#include "platform/mask.h"

namespace vestrak {

namespace {

// Far deeper than any real folder tree; a link that loops back reaches it.
constexpr int kMaxTreeDepth = 64;

// Keeps a lone separator, so "/" stays "/", while "a/b//" becomes "a/b".
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && platform::IsSeparator(path.back())) path.pop_back();
  return path;
}

// Appends target for the file source, or a target below it for every file in
// the folder source.
void AddTreeFiles(const std::string& source, const std::string& target, int depth,
                  std::vector<std::string>& files) {
  if (!platform::DirectoryExists(source)) {
    if (platform::FileExists(source)) files.push_back(target);
    return;
  }
  // Depth counts folder levels below the first source, so a link that loops back ends here with an
  // Error instead of endless recursion.
  if (depth >= kMaxTreeDepth) {
    throw Error(source + ": folders nest more than " + std::to_string(kMaxTreeDepth) +
                " deep (a link that loops back?)");
  }
  for (const std::string& name : platform::FindFiles(source + platform::kSeparator + "*", true)) {
    AddTreeFiles(source + platform::kSeparator + name, target + platform::kSeparator + name,
                 depth + 1, files);
  }
}

}  // namespace

std::vector<std::string> CopyTargets(const std::string& source, const std::string& destination) {
  std::vector<std::string> files;
  if (source.empty() || destination.empty()) return files;
  const std::string full_source = WithoutTrailingSeparator(platform::FullPath(source));
  std::string full_destination = platform::FullPath(destination);
  // Read before the separator is stripped: "out/" names a folder even when it is absent, so the
  // source lands at "out/<source name>"; plain "out" that does not exist becomes the copied file's
  // own path.
  const bool named_folder = platform::IsSeparator(full_destination.back());
  full_destination = WithoutTrailingSeparator(full_destination);
  const std::string into = full_destination + platform::kSeparator;
  if (platform::HasWildcards(platform::FileNamePart(full_source))) {
    const std::string folder = platform::DirectoryPart(full_source);
    for (const std::string& name : platform::FindFiles(full_source, true))
      AddTreeFiles(folder + name, into + name, 0, files);
  } else if (named_folder || platform::DirectoryExists(full_destination)) {
    AddTreeFiles(full_source, into + platform::FileNamePart(full_source), 0, files);
  } else {
    AddTreeFiles(full_source, full_destination, 0, files);
  }
  return files;
}

std::vector<std::string> DeleteTargets(const std::string& path) {
  std::vector<std::string> files;
  if (path.empty()) return files;
  const std::string full = WithoutTrailingSeparator(platform::FullPath(path));
  if (platform::HasWildcards(platform::FileNamePart(full))) {
    const std::string folder = platform::DirectoryPart(full);
    for (const std::string& name : platform::FindFiles(full, true))
      AddTreeFiles(folder + name, folder + name, 0, files);
  } else {
    AddTreeFiles(full, full, 0, files);
  }
  return files;
}

void RunBackup::BeforeCopy(const std::string& source, const std::string& destination) {
  std::vector<std::string> paths = CopyTargets(source, destination);
  // The line makes the destination's folder even when the copy fails.
  const std::string folder = platform::DirectoryPart(destination);
  // A missing destination folder is put first, so the package gets it before any file that the
  // copy makes inside it.
  if (!platform::PathExists(folder)) paths.insert(paths.begin(), folder);
  Keep(paths);
}

void RunBackup::BeforeDelete(const std::string& path) { Keep(DeleteTargets(path)); }

void RunBackup::Keep(const std::vector<std::string>& paths) {
  try {
    for (const std::string& path : paths) package_.SaveFile(path);
  } catch (const Error& e) {
    // The package folder carries a trailing separator (CheckBackupFolder adds it), so
    // "restore.txt" joins it directly.
    throw Error(std::string(e.what()) + "; " + package_.dir() +
                "restore.txt takes back what the run changed before this line");
  }
}

std::string CheckBackupFolder(const std::string& given) {
  std::string dir = platform::FullPath(given);
  // The trailing separator lets later joins such as dir + "*" and dir + "restore.txt" work without
  // adding one.
  if (dir.empty() || !platform::IsSeparator(dir.back())) dir += platform::kSeparator;
  if (platform::FileExists(platform::FullPath(given))) {
    throw Error("--backup: " + given +
                " is a file; give a new or empty folder (nothing was changed)");
  }
  if (platform::DirectoryExists(dir) && !platform::FindFiles(dir + "*", true).empty()) {
    throw Error("--backup: " + dir +
                " is not empty; give a new or empty folder, so that no earlier package is "
                "mixed into this one (nothing was changed)");
  }
  const std::string problem = BackupPackage::PathProblem(dir);
  if (!problem.empty()) throw Error("--backup: " + dir + ": " + problem + " (nothing was changed)");
  return dir;
}

void CompleteBackupFolder(const RunContext& context) {
  if (!context.backup) return;
  BackupPackage& package = context.backup->package();
  if (package.finished()) return;
  // An operation that writes a package of its own (-compress) has written it.
  if (!package.holds_files() && platform::FileExists(package.dir() + "restore.txt")) return;
  package.Finish(RunSummary(context));
}

std::string RunSummary(const RunContext& context) {
  std::string summary = "vestrak";
  for (size_t i = 1; i < context.args.size(); ++i) {
    const std::string& arg = context.args[i];
    // Arguments containing a space are quoted: {"x", "-r", "my dir"} gives vestrak -r "my dir";
    // args[0] is always replaced by "vestrak".
    summary += arg.find(' ') == std::string::npos ? " " + arg : " \"" + arg + "\"";
  }
  // A comment line of restore.txt carries it: no line end may cut it.
  for (char& c : summary) {
    // Every byte below 0x20, tab, CR and LF included, becomes '?'.
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return summary;
}

}  // namespace vestrak
