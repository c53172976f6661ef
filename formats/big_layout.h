// Where the data of a BIG archive's entries lies, checked against the length of
// the file and against each other: what an archive that was cut short, or whose
// directory was damaged, looks like. Works on the directory alone; reads nothing.
#ifndef VESTRAK_FORMATS_BIG_LAYOUT_H_
#define VESTRAK_FORMATS_BIG_LAYOUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "formats/big_directory.h"

namespace vestrak {

enum class LayoutDamage {
  // The file ends inside (or just before) the data of the entries stored last:
  // they, and only they, lie past its end.
  kTruncated,
  // One entry's data lies past the end of the file while later data is there.
  kOutsideFile,
  // One entry's data begins inside the data of an entry stored before it.
  kOverlap,
};

struct LayoutProblem {
  LayoutDamage damage;
  int index;       // the entry (directory index); kTruncated: the first one cut off
  int other = -1;  // kOverlap: the entry whose data it begins in
  int count = 1;   // kTruncated: the entries cut off
};

// The problems of entries in the order of their data in the file (ties in
// directory order). Offsets and sizes count as unsigned 32-bit, as on disk; an
// empty entry lies inside when its offset is at most the file length and never
// overlaps anything.
std::vector<LayoutProblem> FindLayoutProblems(const std::vector<BigEntry>& entries,
                                              uint64_t file_length);

// What is wrong, for people: "entry 3 \"b.dat\" lies outside the file (offset
// 9000, size 700; the file has 4200 bytes)" and the like.
std::string DescribeLayoutProblem(const LayoutProblem& problem,
                                  const std::vector<BigEntry>& entries, uint64_t file_length);

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_BIG_LAYOUT_H_
