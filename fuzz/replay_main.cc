// Runs saved inputs through a fuzz target without libFuzzer, so that any compiler
// builds the target and the sanitizer test run replays every committed corpus.
// Each argument is a file or a directory whose files (at any depth) are run, in
// name order, one call each. Exits 1 when the arguments name no input at all, so
// a corpus path that went wrong fails instead of passing empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> InputsOf(const fs::path& argument) {
  std::vector<fs::path> inputs;
  if (fs::is_directory(argument)) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argument)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
  } else if (fs::is_regular_file(argument)) {
    inputs.push_back(argument);
  } else {
    std::fprintf(stderr, "no such file or directory: %s\n", argument.string().c_str());
  }
  return inputs;
}

std::vector<uint8_t> ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::vector<fs::path> more = InputsOf(fs::absolute(argv[i]));
    inputs.insert(inputs.end(), more.begin(), more.end());
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s <corpus directory or input file>...: no inputs found\n",
                 argv[0]);
    return 1;
  }
  for (const fs::path& input : inputs) {
    // The name goes out before the run, so a crash report follows the input that caused it.
    std::printf("%s\n", input.string().c_str());
    std::fflush(stdout);
    const std::vector<uint8_t> data = ReadWhole(input);
    // libFuzzer hands an empty input a valid pointer too.
    static const uint8_t kNoByte = 0;
    LLVMFuzzerTestOneInput(data.empty() ? &kNoByte : data.data(), data.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}
