// Case-insensitive name look-up in host directories, with a small cache of
// folded listings (see FindCaseVariant in posix_support.h).
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/ascii_case.h"
#include "platform/posix_support.h"

namespace vestrak::platform {

namespace {

// Enough for the folders of one run (source folders, the FS directory, the
// working directory); the cache starts over when more are seen.
constexpr size_t kMaxCachedDirectories = 64;
// A listing taken within this many seconds of the folder's last change may
// miss a change made in the same tick of the file system's clock, so it is
// used once and not kept.
constexpr time_t kSettleSeconds = 2;

std::string Fold(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = ToLowerAscii(c);
  return folded;
}

struct Listing {
  timespec mtime{};
  std::unordered_map<std::string, std::string> by_folded_name;  // to the first in byte order
};

struct DirectoryKey {
  dev_t device;
  ino_t inode;
  bool operator==(const DirectoryKey& other) const {
    return device == other.device && inode == other.inode;
  }
};

struct DirectoryKeyHash {
  size_t operator()(const DirectoryKey& key) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(key.inode) * 31 +
                                 static_cast<uint64_t>(key.device));
  }
};

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool ReadListing(const std::string& directory, Listing* listing) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    auto [it, inserted] = listing->by_folded_name.try_emplace(Fold(name), name);
    if (!inserted && name < it->second) it->second = std::string(name);
  }
  return true;
}

}  // namespace

bool FindCaseVariant(const std::string& directory, const std::string& name, std::string* found) {
  static std::mutex mutex;
  static std::unordered_map<DirectoryKey, Listing, DirectoryKeyHash> cache;

  struct stat st;
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  DirectoryKey key{st.st_dev, st.st_ino};
  std::string folded = Fold(name);
  std::lock_guard<std::mutex> lock(mutex);

  auto cached = cache.find(key);
  if (cached == cache.end() || !SameTime(cached->second.mtime, st.st_mtim)) {
    if (cached != cache.end()) cache.erase(cached);
    Listing listing;
    listing.mtime = st.st_mtim;
    if (!ReadListing(directory, &listing)) return false;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    bool settled = now.tv_sec - st.st_mtim.tv_sec > kSettleSeconds;
    if (!settled) {
      auto it = listing.by_folded_name.find(folded);
      if (it == listing.by_folded_name.end()) return false;
      *found = it->second;
      return true;
    }
    if (cache.size() >= kMaxCachedDirectories) cache.clear();
    cached = cache.emplace(key, std::move(listing)).first;
  }
  auto it = cached->second.by_folded_name.find(folded);
  if (it == cached->second.by_folded_name.end()) return false;
  *found = it->second;
  return true;
}

}  // namespace vestrak::platform
