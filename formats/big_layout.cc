/*
 * Checks where each entry's data lies against the file length and against the other entries, and
 * turns each problem found into a sentence. FindLayoutProblems visits entries in offset order. It
 * reports either one truncation covering the last entries, or each entry that lies past the end,
 * and it also reports any data that starts inside the furthest-reaching data seen so far.
 * DescribeLayoutProblem reads a problem back against the entries and file length it was found
 * with.
 */
#include "formats/big_layout.h"

#include <algorithm>
#include <numeric>

#include "formats/big_format.h"

namespace vestrak {

namespace {

// Reinterpreted as unsigned 32-bit and then widened, so a size of -1 counts as 4294967295 and End
// never wraps.
uint64_t Offset(const BigEntry& entry) { return static_cast<uint32_t>(entry.offset); }
uint64_t Size(const BigEntry& entry) { return static_cast<uint32_t>(entry.size); }
uint64_t End(const BigEntry& entry) { return Offset(entry) + Size(entry); }

std::string Label(const std::vector<BigEntry>& entries, int index) {
  return "entry " + std::to_string(index) + " \"" + entries[static_cast<size_t>(index)].name + "\"";
}

std::string Placement(const BigEntry& entry) {
  return "offset " + std::to_string(Offset(entry)) + ", size " + std::to_string(Size(entry));
}

}  // namespace

std::vector<LayoutProblem> FindLayoutProblems(const std::vector<BigEntry>& entries,
                                              uint64_t file_length) {
  std::vector<int> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so entries at the same offset keep their directory order.
  std::stable_sort(order.begin(), order.end(), [&entries](int a, int b) {
    return Offset(entries[static_cast<size_t>(a)]) < Offset(entries[static_cast<size_t>(b)]);
  });
  auto outside = [&](int index) { return End(entries[static_cast<size_t>(index)]) > file_length; };

  // Cut short: the entries past the end are exactly the last ones in file
  // order, and the first of them begins before the end, or in the padding that
  // would have followed the data before it.
  auto first_cut = std::find_if(order.begin(), order.end(), outside);
  // Example: file length 1000 and entries at offset 0 size 600, offset 700 size 500 and offset
  // 1300 size 100. The first cut is the entry at 700, the entry after it is outside too, and 700
  // is at most 1256, so the result is one kTruncated with count 2.
  const bool truncated =
      first_cut != order.end() && std::all_of(first_cut, order.end(), outside) &&
      Offset(entries[static_cast<size_t>(*first_cut)]) <= file_length + kBigAlignment;

  std::vector<LayoutProblem> problems;
  int furthest = -1;  // the non-empty entry whose data reaches furthest so far
  for (auto it = order.begin(); it != order.end(); ++it) {
    const int index = *it;
    const BigEntry& entry = entries[static_cast<size_t>(index)];
    if (truncated && it == first_cut) {
      problems.push_back(
          {LayoutDamage::kTruncated, index, -1, static_cast<int>(order.end() - first_cut)});
    } else if (!truncated && outside(index)) {
      problems.push_back({LayoutDamage::kOutsideFile, index});
    }
    // Empty entries still get the outside check above, but they are never checked for overlap and
    // never become the furthest.
    if (Size(entry) == 0) continue;
    if (furthest >= 0 && Offset(entry) < End(entries[static_cast<size_t>(furthest)])) {
      problems.push_back({LayoutDamage::kOverlap, index, furthest});
    }
    if (furthest < 0 || End(entry) > End(entries[static_cast<size_t>(furthest)])) furthest = index;
  }
  return problems;
}

std::string DescribeLayoutProblem(const LayoutProblem& problem,
                                  const std::vector<BigEntry>& entries, uint64_t file_length) {
  const BigEntry& entry = entries[static_cast<size_t>(problem.index)];
  const std::string length = std::to_string(file_length);
  switch (problem.damage) {
    case LayoutDamage::kTruncated: {
      std::string text = "the file is cut short: it ends at byte " + length + ", but " +
                         Label(entries, problem.index) + " (" + Placement(entry) + ")";
      if (problem.count > 1) {
        text += " and " + std::to_string(problem.count - 1) + " more stored after it lie";
      } else {
        text += " lies";
      }
      return text + " past that";
    }
    case LayoutDamage::kOutsideFile:
      return Label(entries, problem.index) + " lies outside the file (" + Placement(entry) +
             "; the file has " + length + " bytes)";
    case LayoutDamage::kOverlap:
      return Label(entries, problem.index) + " (" + Placement(entry) + ") overlaps " +
             Label(entries, problem.other) + " (" +
             Placement(entries[static_cast<size_t>(problem.other)]) + ")";
  }
  // Reached only for a damage value outside the enum's three.
  return "";
}

}  // namespace vestrak
