// The sample corpus: files that other programs wrote (archives, compressed
// streams, textures), kept outside the repository. Its folder is the one the
// environment variable VESTRAK_CORPUS_DIR names at run time, else
// ../shared/corpus beside the source tree.
//
// A test that reads it starts with VESTRAK_REQUIRE_CORPUS(). Without the corpus
// the test is skipped with one line saying where it was looked for, so a fresh
// clone passes its own tests; with VESTRAK_CORPUS_REQUIRED=1 in the environment
// (as CI sets it) a missing corpus fails the test instead, so the corpus tests
// cannot silently stop running there.
#ifndef VESTRAK_TESTS_SUPPORT_CORPUS_DIR_H_
#define VESTRAK_TESTS_SUPPORT_CORPUS_DIR_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vestrak::testing {

inline std::string CorpusDir() {
  const char* named = std::getenv("VESTRAK_CORPUS_DIR");
  if (named != nullptr && *named != '\0') return named;
  return std::string(VESTRAK_SOURCE_DIR) + "/../shared/corpus";
}

// relative_path inside the corpus, such as "big/nfs_car.viv".
inline std::string CorpusFile(const std::string& relative_path) {
  return CorpusDir() + "/" + relative_path;
}

inline bool CorpusRequired() {
  const char* required = std::getenv("VESTRAK_CORPUS_REQUIRED");
  return required != nullptr && std::string(required) == "1";
}

}  // namespace vestrak::testing

#define VESTRAK_REQUIRE_CORPUS()                                                        \
  do {                                                                                  \
    const std::string corpus_dir_ = ::vestrak::testing::CorpusDir();                    \
    if (!std::filesystem::is_directory(corpus_dir_)) {                                  \
      if (::vestrak::testing::CorpusRequired()) {                                       \
        FAIL() << "sample corpus not found at " << corpus_dir_                          \
               << " (VESTRAK_CORPUS_REQUIRED=1; set VESTRAK_CORPUS_DIR to its folder)"; \
      }                                                                                 \
      GTEST_SKIP() << "sample corpus not found at " << corpus_dir_                      \
                   << " (set VESTRAK_CORPUS_DIR to its folder to run this test)";       \
    }                                                                                   \
  } while (false)

#endif  // VESTRAK_TESTS_SUPPORT_CORPUS_DIR_H_
