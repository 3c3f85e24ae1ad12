/*
 * Answers which blocks overlap a range and where enough room lies free behind a block, without
 * scanning the whole table. Resize sets how many indexes exist and must come before Place. A
 * placed block stands in two ordered sets, by start and by end, and in a randomly balanced tree
 * that knows the greatest end in each subtree. Place and Unplace change these first; Touch then
 * recomputes the stored gaps the block decides, which FindGap searches.
 */
#include "hoardex/archive/block_index.h"

#include <algorithm>
#include <limits>

namespace hoardex {

namespace {

constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

}  // namespace

void BlockIndex::Clear() {
  blocks_.clear();
  byStart_.clear();
  byEnd_.clear();
  root_ = -1;
  gapTree_.clear();
  gapLeaves_ = 0;
}

// Dropped entries are unplaced while their records still exist, which also sets their gaps to -1;
// the gap tree does not shrink here, so old values would stay.
void BlockIndex::Resize(std::size_t count) {
  for (std::size_t i = count; i < blocks_.size(); ++i) {
    if (blocks_[i].placed) Unplace(i);
  }
  blocks_.resize(count);
  GrowGapTree(count);
}

void BlockIndex::Place(std::size_t index, std::int64_t offset, std::int64_t size) {
  // The old place must go before offset and size are overwritten, since the sets and the tree find
  // an entry by them.
  if (blocks_[index].placed) Unplace(index);
  Block& b = blocks_[index];
  b.offset = offset;
  b.size = size;
  b.placed = true;
  byStart_.insert({offset, static_cast<std::int64_t>(index)});
  byEnd_.insert({offset + size, static_cast<std::int64_t>(index)});
  TreeInsert(static_cast<std::int32_t>(index));
  Touch(offset, offset + size);
  // Touch stops before the end of a block that has a size, so the block's own gap is set here.
  SetGap(index, GapAfter(index, index));
}

void BlockIndex::Unplace(std::size_t index) {
  Block& b = blocks_[index];
  byStart_.erase({b.offset, static_cast<std::int64_t>(index)});
  byEnd_.erase({b.offset + b.size, static_cast<std::int64_t>(index)});
  TreeErase(static_cast<std::int32_t>(index));
  b.placed = false;
  SetGap(index, -1);
  Touch(b.offset, b.offset + b.size);
}

// A block over [offset, end) decides the gap of an entry i when it is the
// nearest start at or after i's end, or when it covers i's end. Both put
// i's end between the start before this block and the block's last byte.
void BlockIndex::Touch(std::int64_t offset, std::int64_t end) {
  const std::int64_t before = StartBefore(offset);
  const std::int64_t low = before < 0 ? kLowest : before;
  // An entry ending exactly at end is not covered, so the range stops one lower; max keeps offset
  // in it for a block of size 0, whose start still bounds a gap. With a block at [0, 100), placing
  // [160, 200) looks at ends from 0 to 199, finds 100 and stores gap 60.
  const std::int64_t high = std::max(offset, end - 1);
  for (auto it = byEnd_.lower_bound({low, kLowest}); it != byEnd_.end() && it->first <= high; ++it) {
    const auto i = static_cast<std::size_t>(it->second);
    SetGap(i, GapAfter(i, i));
  }
}

std::int64_t BlockIndex::StartBefore(std::int64_t offset) const {
  auto it = byStart_.lower_bound({offset, kLowest});
  if (it == byStart_.begin()) return -1;
  return std::prev(it)->first;
}

// Measures from i's end to the next start, leaving out i and skip: 0 when a block starts right
// there, -1 when another block covers that end or none starts later. Space behind the last block
// is therefore no gap.
std::int64_t BlockIndex::GapAfter(std::size_t i, std::size_t skip) const {
  const std::int64_t end = End(i);
  if (AnyCovering(end, i, skip)) return -1;
  auto it = byStart_.lower_bound({end, kLowest});
  while (it != byStart_.end() && (static_cast<std::size_t>(it->second) == i || static_cast<std::size_t>(it->second) == skip)) {
    ++it;
  }
  return it == byStart_.end() ? -1 : it->first - end;
}

// Among blocks sharing the greatest start, the lowest index wins. 0 also stands for no block, or
// no start above 0, so it need not mean entry 0.
std::size_t BlockIndex::LastBlock() const {
  if (byStart_.empty()) return 0;
  const std::int64_t greatest = byStart_.rbegin()->first;
  if (greatest <= 0) return 0;
  return static_cast<std::size_t>(byStart_.lower_bound({greatest, kLowest})->second);
}

bool BlockIndex::OthersUse(std::size_t self, std::int64_t begin, std::int64_t length) const {
  for (auto it = byStart_.lower_bound({begin, kLowest}); it != byStart_.end() && it->first < begin + length; ++it) {
    const auto j = static_cast<std::size_t>(it->second);
    if (j != self && blocks_[j].size > 0) return true;
  }
  return AnyCovering(begin, self, self);
}

// Gives the end of the lowest-indexed entry with length bytes free behind it, as if self were
// gone, or -1; the table's last entry is left out. With entries at [0, 100), [160, 200) and [200,
// 300), self 1 and length 80, entry 0's stored gap is 60 but grows to 100 without self, so the
// answer is 100. length must not be negative: unplaced entries are stored as -1.
std::int64_t BlockIndex::FindGap(std::size_t self, std::int64_t length) const {
  const std::size_t count = blocks_.size();
  if (count < 2) return -1;
  const std::size_t last = count - 2;

  // Stored gaps leave out only the entry itself. Leaving out self as well
  // can only widen a gap or lift a cover, and only for entries whose end
  // self's block decides; those are worked out here in full.
  std::size_t best = kNone;
  std::vector<std::size_t> decided;
  if (self < count && blocks_[self].placed) {
    const Block& s = blocks_[self];
    const std::int64_t before = StartBefore(s.offset);
    const std::int64_t low = before < 0 ? kLowest : before;
    const std::int64_t high = std::max(s.offset, s.offset + s.size - 1);
    for (auto it = byEnd_.lower_bound({low, kLowest}); it != byEnd_.end() && it->first <= high; ++it) {
      const auto i = static_cast<std::size_t>(it->second);
      if (i == self || i > last) continue;
      decided.push_back(i);
      const std::int64_t gap = GapAfter(i, self);
      if (gap >= 0 && gap >= length && i < best) best = i;
    }
    std::sort(decided.begin(), decided.end());
  }

  std::size_t from = 0;
  // Only an index below best can improve the answer. For best 0 the subtraction wraps, but the
  // loop then does not run.
  const std::size_t to = best == kNone ? last : best - 1;
  std::size_t found = kNone;
  while (best != 0 && from <= to) {
    const std::size_t i = static_cast<std::size_t>(FirstGapAtLeast(from, to, length));
    if (i == kNone) break;
    if (i == self || std::binary_search(decided.begin(), decided.end(), i)) {
      from = i + 1;
      continue;
    }
    found = i;
    break;
  }
  const std::size_t answer = std::min(found, best);
  return answer == kNone ? -1 : End(answer);
}

bool BlockIndex::Lowest(std::int64_t limit, std::size_t& index) const {
  if (byStart_.empty() || byStart_.begin()->first >= limit) return false;
  index = static_cast<std::size_t>(byStart_.begin()->second);
  return true;
}

// fn must not place or unplace blocks, as that could remove the set entry this walk stands on.
void BlockIndex::ForEachAt(std::int64_t offset, const std::function<void(std::size_t)>& fn) const {
  for (auto it = byStart_.lower_bound({offset, kLowest}); it != byStart_.end() && it->first == offset; ++it) {
    fn(static_cast<std::size_t>(it->second));
  }
}

void BlockIndex::ForEachOverlap(std::int64_t begin, std::int64_t end,
                                const std::function<void(std::int64_t, std::int64_t)>& fn) const {
  for (auto it = byStart_.lower_bound({begin, kLowest}); it != byStart_.end() && it->first < end; ++it) {
    const auto j = static_cast<std::size_t>(it->second);
    if (blocks_[j].size > 0) fn(it->first, std::min(end, End(j)));
  }
  // Blocks starting before begin come last, cut to begin; one starting exactly there was met
  // above, so none is told twice.
  ForEachCoveringIn(root_, begin, [&](std::size_t j) { fn(begin, std::min(end, End(j))); });
}

// ---- blocks by start, with the greatest end in each subtree ----

bool BlockIndex::Less(std::int32_t a, std::int32_t b) const {
  const Block& x = blocks_[static_cast<std::size_t>(a)];
  const Block& y = blocks_[static_cast<std::size_t>(b)];
  // The index breaks ties, so blocks with equal starts keep one fixed order and TreeErase can find
  // the exact node.
  return x.offset != y.offset ? x.offset < y.offset : a < b;
}

void BlockIndex::Update(std::int32_t node) {
  Block& b = blocks_[static_cast<std::size_t>(node)];
  b.maxEnd = b.offset + b.size;
  if (b.left >= 0) b.maxEnd = std::max(b.maxEnd, blocks_[static_cast<std::size_t>(b.left)].maxEnd);
  if (b.right >= 0) b.maxEnd = std::max(b.maxEnd, blocks_[static_cast<std::size_t>(b.right)].maxEnd);
}

void BlockIndex::Split(std::int32_t node, std::int32_t key, std::int32_t& left, std::int32_t& right) {
  if (node < 0) {
    left = right = -1;
    return;
  }
  Block& b = blocks_[static_cast<std::size_t>(node)];
  if (Less(node, key)) {
    Split(b.right, key, b.right, right);
    left = node;
  } else {
    Split(b.left, key, left, b.left);
    right = node;
  }
  Update(node);
}

// Everything in left must sort before everything in right. The higher priority stays on top, which
// keeps the tree shallow in expectation.
std::int32_t BlockIndex::Merge(std::int32_t left, std::int32_t right) {
  if (left < 0) return right;
  if (right < 0) return left;
  Block& l = blocks_[static_cast<std::size_t>(left)];
  Block& r = blocks_[static_cast<std::size_t>(right)];
  if (l.priority > r.priority) {
    l.right = Merge(l.right, right);
    Update(left);
    return left;
  }
  r.left = Merge(left, r.left);
  Update(right);
  return right;
}

void BlockIndex::TreeInsert(std::int32_t node) {
  Block& b = blocks_[static_cast<std::size_t>(node)];
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 17;
  seed_ ^= seed_ << 5;
  b.priority = seed_;
  b.left = b.right = -1;
  Update(node);
  std::int32_t left, right;
  Split(root_, node, left, right);
  root_ = Merge(Merge(left, node), right);
}

// The node must be in the tree, with the offset it was inserted with, or the walk runs off the
// tree.
void BlockIndex::TreeErase(std::int32_t node) {
  // Walk down to the node, remembering the link that points at it.
  std::int32_t* link = &root_;
  std::vector<std::int32_t> path;
  while (*link != node) {
    path.push_back(*link);
    Block& at = blocks_[static_cast<std::size_t>(*link)];
    link = Less(node, *link) ? &at.left : &at.right;
  }
  Block& b = blocks_[static_cast<std::size_t>(node)];
  *link = Merge(b.left, b.right);
  b.left = b.right = -1;
  // Bottom up, since each maxEnd is derived from the children's.
  for (auto it = path.rbegin(); it != path.rend(); ++it) Update(*it);
}

bool BlockIndex::AnyCovering(std::int64_t x, std::size_t skipA, std::size_t skipB) const {
  return AnyCoveringIn(root_, x, skipA, skipB);
}

// Looks for a block starting before x and ending after it; maxEnd rules out subtrees ending too
// early, and only left subtrees need a recursive call.
bool BlockIndex::AnyCoveringIn(std::int32_t node, std::int64_t x, std::size_t skipA, std::size_t skipB) const {
  while (node >= 0) {
    const Block& b = blocks_[static_cast<std::size_t>(node)];
    if (b.maxEnd <= x) return false;
    if (b.offset >= x) {
      node = b.left;  // everything to the right starts at or after x
      continue;
    }
    const auto index = static_cast<std::size_t>(node);
    if (b.offset + b.size > x && index != skipA && index != skipB) return true;
    if (AnyCoveringIn(b.left, x, skipA, skipB)) return true;
    node = b.right;
  }
  return false;
}

void BlockIndex::ForEachCoveringIn(std::int32_t node, std::int64_t x,
                                   const std::function<void(std::size_t)>& fn) const {
  while (node >= 0) {
    const Block& b = blocks_[static_cast<std::size_t>(node)];
    if (b.maxEnd <= x) return;
    if (b.offset >= x) {
      node = b.left;
      continue;
    }
    if (b.offset + b.size > x) fn(static_cast<std::size_t>(node));
    ForEachCoveringIn(b.left, x, fn);
    node = b.right;
  }
}

// ---- stored gaps by table index ----

void BlockIndex::GrowGapTree(std::size_t count) {
  if (count <= gapLeaves_) return;
  std::size_t leaves = std::max<std::size_t>(gapLeaves_, 64);
  while (leaves < count) leaves *= 2;
  // Node 1 is the root, node n has children 2n and 2n + 1, and entry i is at leaves + i; 100
  // entries give 128 leaves and 256 slots.
  std::vector<std::int64_t> tree(2 * leaves, -1);
  for (std::size_t i = 0; i < gapLeaves_; ++i) tree[leaves + i] = gapTree_[gapLeaves_ + i];
  for (std::size_t n = leaves - 1; n >= 1; --n) tree[n] = std::max(tree[2 * n], tree[2 * n + 1]);
  gapTree_ = std::move(tree);
  gapLeaves_ = leaves;
}

void BlockIndex::SetGap(std::size_t index, std::int64_t gap) {
  std::size_t n = gapLeaves_ + index;
  gapTree_[n] = gap;
  for (n /= 2; n >= 1; n /= 2) gapTree_[n] = std::max(gapTree_[2 * n], gapTree_[2 * n + 1]);
}

std::int64_t BlockIndex::FirstGapAtLeast(std::size_t from, std::size_t to, std::int64_t length) const {
  // Descend from the root, leftmost first, skipping ranges outside
  // [from, to] and ranges whose greatest gap is too small.
  struct Frame {
    std::size_t node, lo, hi;
  };
  std::vector<Frame> stack{{1, 0, gapLeaves_ - 1}};
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    if (f.hi < from || f.lo > to || gapTree_[f.node] < length) continue;
    if (f.lo == f.hi) return static_cast<std::int64_t>(f.lo);
    const std::size_t mid = (f.lo + f.hi) / 2;
    // The right half is pushed first so that the left is taken first, making the first leaf
    // reached the lowest index.
    stack.push_back({2 * f.node + 1, mid + 1, f.hi});
    stack.push_back({2 * f.node, f.lo, mid});
  }
  return -1;
}

}  // namespace hoardex
