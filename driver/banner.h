// The fixed texts of a run: the banner at its start and the dedication that ends
// the statistics block.
#ifndef VESTRAK_DRIVER_BANNER_H_
#define VESTRAK_DRIVER_BANNER_H_

#include <array>
#include <string>
#include <vector>

namespace vestrak {

// Name, version and build date, three lines about the maker, two empty lines.
std::vector<std::string> BannerLines();
// "Vestrak <version> (built <date>)", the banner's first line.
std::string VersionLine();

inline constexpr std::array<const char*, 3> kDedication = {
    "For everyone who keeps these games alive",
    "with new kits, faces, balls and stadiums,",
    "season after season.",
};

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_BANNER_H_
