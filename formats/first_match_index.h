// A hash index from a key to the first position of a list that carries it: the
// answer of a linear scan from the front, in constant time. The list stays the
// owner's; the index notices a change in the list's length and a hit whose key
// no longer matches, and rebuilds itself then. Other edits in place (a key
// changed so that it now matches earlier) require Invalidate().
#ifndef VESTRAK_FORMATS_FIRST_MATCH_INDEX_H_
#define VESTRAK_FORMATS_FIRST_MATCH_INDEX_H_

#include <cstddef>
#include <unordered_map>

namespace vestrak {

template <typename Key>
class FirstMatchIndex {
 public:
  // First i with key_of(items[i]) == key, or -1.
  template <typename Items, typename KeyOf>
  int Find(const Items& items, const Key& key, KeyOf key_of) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!valid_ || count_ != items.size() || attempt == 1) Build(items, key_of);
      auto it = map_.find(key);
      if (it == map_.end()) return -1;
      if (key_of(items[static_cast<size_t>(it->second)]) == key) return it->second;
    }
    return -1;
  }

  // Takes note of items.back(), just appended, when the index was current.
  template <typename Items, typename KeyOf>
  void Appended(const Items& items, KeyOf key_of) {
    if (!valid_ || count_ + 1 != items.size()) {
      valid_ = false;
      return;
    }
    map_.emplace(key_of(items.back()), static_cast<int>(items.size() - 1));
    count_ = items.size();
  }

  void Invalidate() { valid_ = false; }

 private:
  template <typename Items, typename KeyOf>
  void Build(const Items& items, KeyOf key_of) {
    map_.clear();
    map_.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) map_.emplace(key_of(items[i]), static_cast<int>(i));
    count_ = items.size();
    valid_ = true;
  }

  std::unordered_map<Key, int> map_;
  size_t count_ = 0;
  bool valid_ = false;
};

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_FIRST_MATCH_INDEX_H_
