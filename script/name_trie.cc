/*
 * Maps names to the indices added under them through a trie whose edges sit in one hash map keyed
 * by parent node and byte. Node 0 is the root, and ends_ holds, for each node, the indices of
 * names ending there.
 */
#include "script/name_trie.h"

#include <algorithm>

namespace vestrak {

void NameTrie::Add(std::string_view name, size_t index) {
  uint32_t node = 0;
  for (const char byte : name) {
    const auto [it, inserted] =
        children_.try_emplace(EdgeKey(node, byte), static_cast<uint32_t>(ends_.size()));
    // A new child's id is the size of ends_ before this push, so every node id indexes ends_.
    if (inserted) ends_.emplace_back();
    node = it->second;
  }
  // FirstNamed and lower_bound in FirstOccurring need each list ascending, so indices must be
  // added in nondecreasing order.
  ends_[node].push_back(index);
}

void NameTrie::Clear() {
  children_.clear();
  ends_.assign(1, {});
}

std::optional<uint32_t> NameTrie::Walk(std::string_view name) const {
  uint32_t node = 0;
  for (const char byte : name) {
    const auto it = children_.find(EdgeKey(node, byte));
    if (it == children_.end()) return std::nullopt;
    node = it->second;
  }
  return node;
}

std::optional<size_t> NameTrie::FirstNamed(std::string_view name) const {
  const std::optional<uint32_t> node = Walk(name);
  if (!node || ends_[*node].empty()) return std::nullopt;
  return ends_[*node].front();
}

std::optional<size_t> NameTrie::FirstOccurring(std::string_view text, size_t from) const {
  std::optional<size_t> best;
  for (size_t start = 0; start < text.size(); ++start) {
    uint32_t node = 0;
    for (size_t k = start; k < text.size(); ++k) {
      const auto it = children_.find(EdgeKey(node, text[k]));
      if (it == children_.end()) break;
      node = it->second;
      const std::vector<size_t>& ends = ends_[node];
      const auto at = std::lower_bound(ends.begin(), ends.end(), from);
      // Skip when no index here reaches from, or when an index already found is no later.
      if (at == ends.end() || (best && *best <= *at)) continue;
      best = *at;
      if (*best == from) return best;  // nothing can come earlier
    }
  }
  return best;
}

}  // namespace vestrak
