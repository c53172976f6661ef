// The file-mask matcher: whole names, letter case ignored, "*" any run of
// characters ("/" included), "?" exactly one character, "[...]" one character
// of a set or range ("[a-c]", "[!x]" negates). Pure; the same on every platform.
// Letter case is folded for ASCII letters only. A "[" without a closing "]"
// stands for itself. Matching takes at most O(name * mask) steps whatever the mask.
#ifndef VESTRAK_PLATFORM_MASK_H_
#define VESTRAK_PLATFORM_MASK_H_

#include <string_view>

namespace vestrak::platform {

bool MatchesMask(std::string_view name, std::string_view mask);

// True when name holds "*" or "?".
bool HasWildcards(std::string_view name);

// The file search's pattern rules (last path component of FindFiles): only "*"
// and "?" are wildcards ("[" is an ordinary character), letter case ignored, and
// as on Windows a pattern ending in ".*" also matches the name without that
// extension ("*.*" matches every name, "readme.*" matches "readme").
bool MatchesSearchPattern(std::string_view name, std::string_view pattern);

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_MASK_H_
