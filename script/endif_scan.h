// Where a false if stops skipping. Shared by the runner and the script check, so
// that the check finds the same endif the run would.
#ifndef VESTRAK_SCRIPT_ENDIF_SCAN_H_
#define VESTRAK_SCRIPT_ENDIF_SCAN_H_

#include <cstddef>
#include <string>
#include <vector>

namespace vestrak {

// Index of the "endif" line that ends the skip of a false if at line start, or
// lines.size() when there is none. Substring tests on the raw text, as the
// loader delivered it: a line counts as "if " even inside a word or a comment.
size_t SkipToEndif(const std::vector<std::string>& lines, size_t start);

// For every start line s, whether SkipToEndif(lines, s) finds an endif, in one
// pass over the list: asking SkipToEndif for each if would scan the rest of the
// list once for every if that no endif closes.
std::vector<bool> EndifFoundFrom(const std::vector<std::string>& lines);

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_ENDIF_SCAN_H_
