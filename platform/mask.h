// The file-mask matcher: whole names, letter case ignored, "*" any run of
// characters ("/" included), "?" exactly one character, "[...]" one character
// of a set or range ("[a-c]", "[!x]" negates). Pure; the same on every platform.
#ifndef VESTRAK_PLATFORM_MASK_H_
#define VESTRAK_PLATFORM_MASK_H_

#include <string_view>

namespace vestrak::platform {

bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_MASK_H_
