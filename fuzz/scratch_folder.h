// The private scratch folder of a fuzz target: made under the system's
// temporary folder the first time it is asked for, once per process, and removed
// with everything in it when the process exits normally (libFuzzer ends its runs
// with exit(), the replay driver returns from main), so neither fuzzing nor the
// corpus replays of the test run leave folders behind. A crash keeps it for
// the post-mortem.
#ifndef VESTRAK_FUZZ_SCRATCH_FOLDER_H_
#define VESTRAK_FUZZ_SCRATCH_FOLDER_H_

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace vestrak_fuzz {

// <temporary folder>/<stem>_<random number>, created new (a folder of that name
// left by a crashed process is never taken over).
inline const std::filesystem::path& ScratchFolder(const std::string& stem) {
  struct Folder {
    explicit Folder(const std::string& stem) {
      std::random_device random;
      do {
        path = std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(random()));
      } while (!std::filesystem::create_directory(path));
    }
    ~Folder() {
      std::error_code ignored;  // at exit nothing is left to report to
      // A target may work inside the folder; leave it before removing it.
      std::filesystem::current_path(path.parent_path(), ignored);
      std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
  };
  static const Folder folder(stem);
  return folder.path;
}

}  // namespace vestrak_fuzz

#endif  // VESTRAK_FUZZ_SCRATCH_FOLDER_H_
