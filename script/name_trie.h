// The names of a variable table as a byte trie, so that the names occurring in a
// text are found in one walk over the text instead of one search per name: a line
// of a script with thousands of set lines costs about its own length to expand.
#ifndef VESTRAK_SCRIPT_NAME_TRIE_H_
#define VESTRAK_SCRIPT_NAME_TRIE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vestrak {

class NameTrie {
 public:
  NameTrie() : ends_(1) {}

  // Records that the table's entry index is named name. Indexes are added in
  // increasing order; a name may be added more than once.
  void Add(std::string_view name, size_t index);
  void Clear();

  // The smallest index added for exactly this name; nullopt when there is none.
  std::optional<size_t> FirstNamed(std::string_view name) const;

  // The smallest index, at least from, of the non-empty names that occur
  // somewhere in text; nullopt when none does. The cost is the text's length
  // times the longest name prefix matched at one position.
  std::optional<size_t> FirstOccurring(std::string_view text, size_t from) const;

 private:
  static uint64_t EdgeKey(uint32_t node, char byte) {
    return (uint64_t{node} << 8) | static_cast<unsigned char>(byte);
  }
  // The node reached from the root along name; nullopt when the trie has none.
  std::optional<uint32_t> Walk(std::string_view name) const;

  std::unordered_map<uint64_t, uint32_t> children_;  // EdgeKey(parent, byte) -> child
  std::vector<std::vector<size_t>> ends_;            // per node (0: the root): the
                                                     // indexes of names ending there,
                                                     // ascending
};

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_NAME_TRIE_H_
