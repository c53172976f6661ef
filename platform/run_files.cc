#include "platform/run_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/held_file.h"
#include "platform/replacement_file.h"
#include "platform/system.h"

namespace vestrak::platform {

namespace {

constexpr size_t kIdDigits = 16;
constexpr std::string_view kMarkerPrefix = "~vestrak-";
constexpr std::string_view kMarkerExtension = ".run";

std::string RandomId() {
  char digits[kIdDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx",
                static_cast<unsigned long long>(SystemRandom64()));
  return digits;
}

bool IsId(std::string_view text) {
  return text.size() == kIdDigits && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c));
         });
}

bool IsRunMarkerName(std::string_view name) {
  return name.size() == kMarkerPrefix.size() + kIdDigits + kMarkerExtension.size() &&
         EqualsIgnoringAsciiCase(name.substr(0, kMarkerPrefix.size()), kMarkerPrefix) &&
         IsId(name.substr(kMarkerPrefix.size(), kIdDigits)) &&
         EqualsIgnoringAsciiCase(name.substr(name.size() - kMarkerExtension.size()),
                                 kMarkerExtension);
}

// directory with a separator at its end, "" left as it is (the current one).
std::string AsFolder(const std::string& directory) {
  if (directory.empty() || IsSeparator(directory.back())) return directory;
  return directory + kSeparator;
}

}  // namespace

RunMarker::RunMarker(const std::string& directory) {
  file_ = CreateHeldFile(
      AsFolder(directory),
      [this] {
        id_ = RandomId();
        return RunMarkerName(id_);
      },
      directory.empty() ? CurrentDirectory() : directory);
}

RunMarker::~RunMarker() {
  const std::string path = file_->path();
  file_.reset();
  // Nothing to do when it fails: a marker that no process holds is a dead
  // run's to the next clean-up, which removes it.
  TryDeleteFile(path);
}

std::string RunMarker::FileName(std::string_view stem) const {
  return UniqueFileName(std::string(stem) + "-" + id_);
}

std::string RunMarkerName(std::string_view run_id) {
  return std::string(kMarkerPrefix) + std::string(run_id) + std::string(kMarkerExtension);
}

std::optional<RunFileName> ParseRunFileName(std::string_view name) {
  // <stem>-<run id>-<16 hex>.tmp, the stem not empty.
  constexpr size_t kTail = 1 + kIdDigits + 1 + kIdDigits + 4;
  if (name.size() <= kTail || name[name.size() - kTail] != '-') return std::nullopt;
  const std::string_view stem = name.substr(0, name.size() - kTail);
  const std::string_view run_id = name.substr(stem.size() + 1, kIdDigits);
  if (!IsId(run_id) || !IsUniqueFileName(name, std::string(stem) + "-" + std::string(run_id))) {
    return std::nullopt;
  }
  return RunFileName{std::string(stem), std::string(run_id)};
}

int RemoveDeadRunFiles(const std::string& directory,
                       const std::function<bool(std::string_view stem)>& is_run_stem) {
  const std::string folder = AsFolder(directory);
  const std::vector<std::string> names = FindFiles(folder + "~*");
  int removed = 0;
  // TryDeleteFile refuses a marker that a live run holds, which is all that
  // tells it apart from a dead run's.
  for (const std::string& name : names) {
    if (IsRunMarkerName(name) && TryDeleteFile(folder + name)) ++removed;
  }
  // The marker is checked per file, after the markers above: a run that
  // started meanwhile made its marker before any of its files.
  for (const std::string& name : names) {
    std::optional<RunFileName> parsed = ParseRunFileName(name);
    if (!parsed || !is_run_stem(parsed->stem)) continue;
    if (NameExists(folder + RunMarkerName(parsed->run_id))) continue;
    if (TryDeleteFile(folder + name)) ++removed;
  }
  return removed;
}

}  // namespace vestrak::platform
