/*
 * Builds the banner texts of a run; the version and build date come from the preprocessor, and a
 * build that defines neither still compiles with the fallback texts.
 */
#include "driver/banner.h"

#ifndef VESTRAK_VERSION
#define VESTRAK_VERSION "0.0.0"
#endif
#ifndef VESTRAK_BUILD_DATE
#define VESTRAK_BUILD_DATE "unknown date"
#endif

namespace vestrak {

// The adjacent string literals join at compile time, so the whole line is one constant and no
// formatting happens at run time.
std::string VersionLine() { return "Vestrak " VESTRAK_VERSION " (built " VESTRAK_BUILD_DATE ")"; }

std::vector<std::string> BannerLines() {
  return {
      VersionLine(),
      "Made by the Vestrak developers for the modders of the EA SPORTS football games",
      "Home: the Vestrak project repository, with its README and example scripts",
      "Contact: the Vestrak project's issue tracker",
      "",
      "",
  };
}

}  // namespace vestrak
