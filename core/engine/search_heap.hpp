// The binary min-heap of the graph searches: node numbers with their priorities in one flat
// array. Stale entries are not removed; the searches skip them when popped (lazy deletion).
//
// Tie behaviour is part of the contract, because it fixes which of two equal-cost paths a
// search returns:
//   push  appends and sifts up while the parent's priority is strictly greater;
//   pop   takes the root, moves the last entry to the root and sifts it down, choosing among
//         the entry, its left and its right child the smallest priority by strict comparison,
//         the left child tested first; it stops when the entry itself is the smallest.
// Equal priorities therefore come out in an order fixed by the order of pushes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvanta::engine {

class SearchHeap {
 public:
  static constexpr std::size_t kInitialCapacity = 1024;

  SearchHeap() : entries_(kInitialCapacity) {}

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return entries_.size(); }
  void clear() { size_ = 0; }
  // The smallest priority. Precondition: not empty.
  double topPriority() const { return entries_[0].priority; }

  void push(std::int32_t node, double priority) {
    if (size_ == entries_.size()) entries_.resize(entries_.size() * 2);
    std::size_t i = size_++;
    while (i > 0) {
      const std::size_t parent = (i - 1) / 2;
      if (!(entries_[parent].priority > priority)) break;
      entries_[i] = entries_[parent];
      i = parent;
    }
    entries_[i] = {priority, node};
  }

  // Removes and returns the node at the root. Precondition: not empty.
  std::int32_t pop() {
    const std::int32_t top = entries_[0].node;
    --size_;
    if (size_ == 0) return top;
    const Entry moving = entries_[size_];
    // The smaller child (the left one unless the right is strictly smaller) replaces the entry
    // when strictly smaller than it: the same choice as comparing entry, left and right in turn.
    std::size_t i = 0;
    for (std::size_t child = 1; child < size_; child = 2 * i + 1) {
      if (child + 1 < size_ && entries_[child + 1].priority < entries_[child].priority) ++child;
      if (!(entries_[child].priority < moving.priority)) break;
      entries_[i] = entries_[child];
      i = child;
    }
    entries_[i] = moving;
    return top;
  }

 private:
  // Node and priority side by side: a sift step reads one place, not two arrays.
  struct Entry {
    double priority;
    std::int32_t node;
  };
  std::vector<Entry> entries_;
  std::size_t size_ = 0;
};

}  // namespace korvanta::engine
