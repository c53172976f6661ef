/*
 * Builds the restore package one line group at a time: set-up, mounts, deletions, put-backs and
 * whole-file copies, each in its own vector. SaveBytes copies stored bytes into numbered files
 * under entries/. Covers and BeginKeeping track the kept paths by a case-folded key, so each path
 * is saved at most once. Finish is called last. It joins the groups in a fixed order into
 * restore.txt, writes README.txt, and makes the names durable on disk.
 */
#include "engine/run/backup_package.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "base/error.h"
#include "platform/ascii_case.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace vestrak {

namespace {

// The variable restore.txt sets to the package's folder. Entry names holding
// "$" are refused, so no name can contain it.
constexpr const char* kPackageVariable = "$backup$";
constexpr const char* kEntriesFolder = "entries";

// Creates path (it must be new), writes text and flushes it to the disk.
void WriteNewFile(const std::string& path, const std::string& text) {
  // Sync after Write puts the text on disk before the caller goes on to change archives.
  auto file =
      platform::File::Open(path, platform::OpenMode::kCreateNew, platform::Share::kExclusive);
  file->Write(text.data(), text.size());
  file->Sync();
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  // Each line ends with CRLF: {"a","b"} gives "a\r\nb\r\n".
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && platform::IsSeparator(path.back())) path.pop_back();
  return path;
}

std::string KeyOf(const std::string& path) {
  // "c:\Game\" and "C:\GAME" both give the key "C:\GAME".
  return platform::UpperCaseAscii(WithoutTrailingSeparator(path));
}

bool IsInside(const std::string& key, const std::string& folder_key) {
  // The separator test keeps "C:\AB" from counting as inside "C:\A".
  return key.size() > folder_key.size() && key.compare(0, folder_key.size(), folder_key) == 0 &&
         platform::IsSeparator(key[folder_key.size()]);
}

}  // namespace

// Only the path is checked here; no folder is made until something is written.
BackupPackage::BackupPackage(std::string dir) : dir_(std::move(dir)) {
  const std::string problem = PathProblem(dir_);
  if (!problem.empty()) throw Error("--backup: " + dir_ + ": " + problem);
}

void BackupPackage::MakeFolders() {
  if (!platform::DirectoryExists(dir_ + kEntriesFolder))
    platform::CreateDirectories(dir_ + kEntriesFolder);
}

std::string BackupPackage::NameProblem(const std::string& name) {
  if (name.empty()) return "it is empty";
  if (name.front() == ' ' || name.back() == ' ') return "it begins or ends with a blank";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Also refuses DEL (0x7f).
    if (byte < 0x20 || byte == 0x7f) return "it holds a control character";
  }
  static constexpr std::array<std::string_view, 10> kRefused = {
      ",", "\"", "'", "*", "?", "|", "$", "[slash]", "[backslash]", "[colon]"};
  // A plain substring search, so the bracketed texts are matched as they are written.
  for (std::string_view text : kRefused) {
    if (name.find(text) != std::string::npos) return "it holds " + std::string(text);
  }
  return "";
}

std::string BackupPackage::PathProblem(const std::string& path) {
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return "the path holds a control character";
    if (c == ',' || c == '"' || c == '\'' || c == '$' || c == '*' || c == '?')
      return std::string("the path holds ") + c + ", which a script line cannot carry";
  }
  // A script line loses blanks at its ends.
  if (!path.empty() && (path.front() == ' ' || path.back() == ' '))
    return "the path begins or ends with a blank, which a script line cannot carry";
  return "";
}

void BackupPackage::UseFileSystem(const std::string& fs_dir, const std::string& game_type,
                                  bool write_headers) {
  const std::string problem = PathProblem(fs_dir);
  if (!problem.empty()) throw Error("--backup: " + fs_dir + ": " + problem);
  // Replaces any earlier set-up, so restore.txt has one mountfs line.
  setup_lines_ = {"mountfs " + fs_dir, "gametype " + game_type};
  if (!write_headers) setup_lines_.push_back("disablebh");
}

std::string BackupPackage::UseBig(const std::string& file_name) {
  const std::string problem = PathProblem(file_name);
  if (!problem.empty()) throw Error("--backup: " + file_name + ": " + problem);
  // Ids count the mount lines: the third call returns "big3".
  std::string id = "big" + std::to_string(mount_lines_.size() + 1);
  mount_lines_.push_back("mountbig " + file_name + ", " + id);
  return id;
}

std::string BackupPackage::Suffix(const std::string& big_id) const {
  // File-system lines carry no BigID field; a BIG line ends with, say, ", big2".
  return big_id.empty() ? "" : ", " + big_id;
}

std::string BackupPackage::SaveBytes(Stream& source, uint64_t offset, uint64_t size) {
  MakeFolders();
  char name[32];
  // Pre-increment makes the first file e000001.dat.
  std::snprintf(name, sizeof name, "e%06d.dat", ++saved_files_);
  auto file = platform::File::Open(dir_ + kEntriesFolder + platform::kSeparator + name,
                                   platform::OpenMode::kCreateNew, platform::Share::kExclusive);
  // Copies the entry's bytes exactly as stored, with no decompression.
  source.Seek(offset);
  CopyStream(source, *file, size);
  file->Sync();
  // The path goes through the variable, so if the package moves only the set line needs editing.
  return std::string(kPackageVariable) + platform::kSeparator + kEntriesFolder +
         platform::kSeparator + name;
}

void BackupPackage::SaveReplaced(Stream& archive, const BigEntry& entry,
                                 const std::string& big_id) {
  const std::string path =
      SaveBytes(archive, static_cast<uint64_t>(entry.offset), static_cast<uint64_t>(entry.size));
  put_back_lines_.push_back("-r " + entry.name + ", " + path + Suffix(big_id));
  ++replaced_;
}

void BackupPackage::SaveDeleted(Stream& archive, const BigEntry& entry, int slot,
                                const std::string& big_id) {
  const std::string path =
      SaveBytes(archive, static_cast<uint64_t>(entry.offset), static_cast<uint64_t>(entry.size));
  // An addition with an archive number lands in that archive of the file system.
  const std::string command = big_id.empty() ? "-a|" + std::to_string(slot) : "-a";
  put_back_lines_.push_back(command + " " + entry.name + ", " + path + Suffix(big_id));
  ++deleted_;
}

void BackupPackage::RemoveAdded(const std::string& name, const std::string& big_id) {
  delete_lines_.push_back("-del " + name + Suffix(big_id));
  ++added_;
}

bool BackupPackage::Covers(const std::string& path) const {
  const std::string key = KeyOf(path);
  // An exact match first, then any folder the run makes.
  if (kept_keys_.count(key) > 0) return true;
  for (const std::string& folder : made_folder_keys_) {
    if (IsInside(key, folder)) return true;
  }
  return false;
}

bool BackupPackage::KeepsFile(const std::string& path) const { return Covers(path); }

bool BackupPackage::BeginKeeping(const std::string& path) {
  // A covered path is skipped. The path check throws before anything is recorded.
  if (Covers(path)) return false;
  const std::string problem = PathProblem(path);
  if (!problem.empty()) {
    throw Error("--backup: " + path + ": " + problem +
                "; restore.txt could not give it back, so the run stops before it changes (rename "
                "it, or leave out what changes it, then run again)");
  }
  kept_keys_.insert(KeyOf(path));
  return true;
}

void BackupPackage::SaveFile(const std::string& path) {
  if (!BeginKeeping(path)) return;
  if (platform::PathExists(path)) {
    // A folder is no file of the run's: the copy onto it fails and leaves it alone.
    if (!platform::FileExists(path)) return;
    auto source = platform::File::Open(path, platform::OpenMode::kRead);
    file_lines_.push_back("copy " + SaveBytes(*source, 0, source->Size()) + ", " + path);
    ++files_;
    return;
  }
  // The copy that makes the file makes the folders on its way too.
  std::string made = WithoutTrailingSeparator(path);
  for (;;) {
    const std::string parent = WithoutTrailingSeparator(platform::DirectoryPart(made));
    if (parent.empty() || parent.size() >= made.size() || platform::PathExists(parent)) break;
    made = parent;
  }
  // What the run makes there, file or folder, goes with everything in it.
  kept_keys_.insert(KeyOf(made));
  made_folder_keys_.push_back(KeyOf(made));
  // after_finish false: Finish writes its rmdir only if the path exists by then.
  made_paths_.push_back({made, false});
}

void BackupPackage::SaveFile(const std::string& path, Stream& content) {
  if (!BeginKeeping(path)) return;
  // The content is read from its first byte to its size.
  file_lines_.push_back("copy " + SaveBytes(content, 0, content.Size()) + ", " + path);
  ++files_;
}

void BackupPackage::RemoveLater(const std::string& path) {
  // after_finish true: Finish always writes the rmdir, since the file appears only later.
  if (BeginKeeping(path)) made_paths_.push_back({path, true});
}

void BackupPackage::ForgetEntries() {
  setup_lines_.clear();
  mount_lines_.clear();
  delete_lines_.clear();
  put_back_lines_.clear();
  replaced_ = deleted_ = added_ = 0;
  // Whole-file copies, SaveFile's made paths and files_ stay, so the script's own file changes are
  // still taken back.
  std::erase_if(made_paths_, [](const MadePath& made) { return made.after_finish; });
}

void BackupPackage::Finish(const std::string& summary) {
  std::vector<std::string> lines = {
      "; Vestrak restore script: takes back the run " + summary,
      "; made " + platform::LocalDateTimeText() + ". Run it with: vestrak \"" + dir_ +
          "restore.txt\"",
      "; It deletes the entries the run added and puts back, with their stored bytes,",
      "; the entries it replaced or deleted; fifa.fat and the .bh files are rebuilt.",
      "; If the FS folder (or the BIG archive) moved, edit its mountfs (mountbig) line.",
      "; If this folder moved, edit the set line below to its new place.",
  };
  if (!made_paths_.empty() || !file_lines_.empty()) {
    lines.push_back("; Whole files are copied back (copy) or removed (rmdir) by their full");
    lines.push_back("; paths first; edit those lines too if the files moved.");
  }
  // Comes before every line that uses the variable. The folder is given without its trailing
  // separator, because SaveBytes adds one.
  lines.push_back("set " + std::string(kPackageVariable) + ", " + WithoutTrailingSeparator(dir_));
  int made = 0;
  for (const MadePath& path : made_paths_) {
    // A path made during the run but gone by now gets no rmdir line.
    if (!path.after_finish && !platform::PathExists(path.path)) continue;
    lines.push_back("rmdir " + path.path);
    ++made;
  }
  // Copies go before mountfs and task lines, so whole archives and fifa.fat are back before any
  // name is looked up. Deletions of added entries come before put-backs.
  lines.insert(lines.end(), file_lines_.begin(), file_lines_.end());
  lines.insert(lines.end(), setup_lines_.begin(), setup_lines_.end());
  lines.push_back("fshhashing off");
  lines.insert(lines.end(), mount_lines_.begin(), mount_lines_.end());
  lines.insert(lines.end(), delete_lines_.begin(), delete_lines_.end());
  lines.insert(lines.end(), put_back_lines_.begin(), put_back_lines_.end());
  // Makes sure the package folder exists even when no bytes were saved.
  MakeFolders();
  WriteNewFile(dir_ + "restore.txt", JoinLines(lines));

  const std::vector<std::string> readme = {
      "Vestrak restore package",
      "",
      "Run:      " + summary,
      "Date:     " + platform::LocalDateTimeText(),
      "Replaced: " + std::to_string(replaced_) + " entries (their old bytes are in entries/)",
      "Deleted:  " + std::to_string(deleted_) + " entries (their bytes are in entries/)",
      "Added:    " + std::to_string(added_) + " entries",
      "Files:    " + std::to_string(files_) +
          " given back whole (their old bytes are in entries/), " + std::to_string(made) +
          " made by the run removed",
      "",
      "To take the run back: vestrak \"" + dir_ + "restore.txt\"",
  };
  WriteNewFile(dir_ + "README.txt", JoinLines(readme));
  // The archives change next: the saved files' names, and the folder's own
  // name when the run created it, must outlast a power cut as their bytes do.
  platform::MakeNamesDurable(dir_ + kEntriesFolder);
  platform::MakeNamesDurable(dir_);
  platform::MakeNamesDurable(platform::DirectoryPart(WithoutTrailingSeparator(dir_)));
  finished_ = true;
}

}  // namespace vestrak
