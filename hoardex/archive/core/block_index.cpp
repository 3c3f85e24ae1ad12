#include "hoardex/archive/core/block_index.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace hoardex {

namespace {

constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

}  // namespace

// ---- visits, used by everything below ----

template <typename Fn>
bool BlockIndex::VisitFrom(std::int32_t node, std::int64_t from, Order order, Fn&& fn) const {
  while (node >= 0) {
    const Links& links = LinksOf(node, order);
    if (Position(node, order) < from) {
      node = links.right;  // this node and everything left of it come earlier
      continue;
    }
    if (!VisitFrom(links.left, from, order, fn)) return false;
    if (!fn(static_cast<std::size_t>(node))) return false;
    // Everything to the right is at or after this node, so at or after from.
    from = kLowest;
    node = links.right;
  }
  return true;
}

template <typename Fn>
void BlockIndex::ForEachCoveringIn(std::int32_t node, std::int64_t x, Fn&& fn) const {
  while (node >= 0) {
    const Block& b = blocks_[static_cast<std::size_t>(node)];
    if (b.maxEnd <= x) return;
    if (b.offset >= x) {
      node = b.byStart.left;
      continue;
    }
    if (std::int64_t{b.offset} + b.size > x) fn(static_cast<std::size_t>(node));
    ForEachCoveringIn(b.byStart.left, x, fn);
    node = b.byStart.right;
  }
}

// ---- placing blocks ----

void BlockIndex::Clear() {
  blocks_.clear();
  startRoot_ = endRoot_ = -1;
  gapTree_.clear();
  gapLeaves_ = 0;
}

void BlockIndex::Resize(std::size_t count) {
  for (std::size_t i = count; i < blocks_.size(); ++i) {
    if (blocks_[i].placed) Unplace(i);
  }
  blocks_.resize(count);
  GrowGapTree(count);
}

void BlockIndex::Reserve(std::size_t count) {
  try {
    blocks_.reserve(count);
  } catch (const std::bad_alloc&) {
    // Growing one entry at a time still works; only the spare room is lost.
  }
}

void BlockIndex::Place(std::size_t index, std::int64_t offset, std::int64_t size) {
  if (blocks_[index].placed) Unplace(index);
  Block& b = blocks_[index];
  b.offset = static_cast<std::int32_t>(offset);
  b.size = static_cast<std::int32_t>(size);
  b.placed = true;
  b.priority = NextPriority();
  const auto node = static_cast<std::int32_t>(index);
  Insert(startRoot_, node, Order::Start);
  Insert(endRoot_, node, Order::End);
  Touch(offset, offset + size);
  SetGap(index, GapAfter(index, index));
}

std::uint32_t BlockIndex::NextPriority() {
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 17;
  seed_ ^= seed_ << 5;
  return seed_;
}

void BlockIndex::Link() {
  std::vector<std::int32_t> byStart;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].placed) byStart.push_back(static_cast<std::int32_t>(i));
  }
  std::vector<std::int32_t> byEnd = byStart;
  // An archive's blocks mostly lie in table order already; otherwise the
  // keys are sorted, each with its node in the low half (a position, start
  // or end, is below 2^32), not looked up at every comparison.
  std::vector<std::uint64_t> keyed;
  auto sort = [&](std::vector<std::int32_t>& nodes, Order order) {
    auto less = [&](std::int32_t a, std::int32_t b) { return Less(a, b, order); };
    if (std::is_sorted(nodes.begin(), nodes.end(), less)) return;
    keyed.resize(nodes.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      keyed[k] = static_cast<std::uint64_t>(Position(nodes[k], order)) << 32 | static_cast<std::uint32_t>(nodes[k]);
    }
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t k = 0; k < nodes.size(); ++k) nodes[k] = static_cast<std::int32_t>(keyed[k] & 0xFFFFFFFFu);
  };
  sort(byStart, Order::Start);
  sort(byEnd, Order::End);
  keyed = {};
  startRoot_ = LinkTree(byStart, Order::Start);
  endRoot_ = LinkTree(byEnd, Order::End);

  // The gap behind each block: none when another block covers its end
  // (a block never covers its own end), else up to the first start at or
  // after its end other than its own. Ends taken in order meet those starts
  // in order, and the greatest end of the blocks starting before each.
  std::size_t before = 0;
  std::int64_t greatestEnd = kLowest;
  for (const std::int32_t node : byEnd) {
    const auto i = static_cast<std::size_t>(node);
    const std::int64_t end = End(i);
    for (; before < byStart.size() && blocks_[static_cast<std::size_t>(byStart[before])].offset < end; ++before) {
      greatestEnd = std::max(greatestEnd, End(static_cast<std::size_t>(byStart[before])));
    }
    std::int64_t gap = -1;
    if (greatestEnd <= end) {
      std::size_t next = before;
      if (next < byStart.size() && byStart[next] == node) ++next;
      if (next < byStart.size()) gap = blocks_[static_cast<std::size_t>(byStart[next])].offset - end;
    }
    gapTree_[gapLeaves_ + i] = static_cast<std::int32_t>(gap);
  }
  for (std::size_t n = gapLeaves_; n-- > 1;) gapTree_[n] = std::max(gapTree_[2 * n], gapTree_[2 * n + 1]);
}

// The treap over nodes sorted by the order: each node goes on the right
// spine, below the last node of greater priority, taking the nodes of lower
// priority it passes as its left subtree. A node leaves the spine complete.
std::int32_t BlockIndex::LinkTree(const std::vector<std::int32_t>& sorted, Order order) {
  std::vector<std::int32_t> spine;
  for (const std::int32_t node : sorted) {
    std::int32_t passed = -1;
    while (!spine.empty() && blocks_[static_cast<std::size_t>(spine.back())].priority <
                                 blocks_[static_cast<std::size_t>(node)].priority) {
      passed = spine.back();
      spine.pop_back();
      Update(passed, order);
    }
    LinksOf(node, order) = Links{passed, -1};
    if (!spine.empty()) LinksOf(spine.back(), order).right = node;
    spine.push_back(node);
  }
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) Update(*it, order);
  return spine.empty() ? -1 : spine.front();
}

void BlockIndex::Unplace(std::size_t index) {
  const auto node = static_cast<std::int32_t>(index);
  Erase(startRoot_, node, Order::Start);
  Erase(endRoot_, node, Order::End);
  Block& b = blocks_[index];
  b.placed = false;
  SetGap(index, -1);
  Touch(b.offset, std::int64_t{b.offset} + b.size);
}

// A block over [offset, end) decides the gap of an entry i when it is the
// nearest start at or after i's end, or when it covers i's end. Both put
// i's end between the start before this block and the block's last byte.
void BlockIndex::Touch(std::int64_t offset, std::int64_t end) {
  const std::int64_t before = StartBefore(offset);
  const std::int64_t low = before < 0 ? kLowest : before;
  const std::int64_t high = std::max(offset, end - 1);
  std::vector<std::size_t> decided;
  VisitFrom(endRoot_, low, Order::End, [&](std::size_t i) {
    if (End(i) > high) return false;
    decided.push_back(i);
    return true;
  });
  for (const std::size_t i : decided) SetGap(i, GapAfter(i, i));
}

std::int64_t BlockIndex::StartBefore(std::int64_t offset) const {
  std::int64_t best = -1;
  for (std::int32_t node = startRoot_; node >= 0;) {
    const Block& b = blocks_[static_cast<std::size_t>(node)];
    if (b.offset < offset) {
      best = b.offset;
      node = b.byStart.right;
    } else {
      node = b.byStart.left;
    }
  }
  return best;
}

std::int64_t BlockIndex::GapAfter(std::size_t i, std::size_t skip) const {
  const std::int64_t end = End(i);
  if (AnyCovering(end, i, skip)) return -1;
  std::int64_t gap = -1;
  VisitFrom(startRoot_, end, Order::Start, [&](std::size_t j) {
    if (j == i || j == skip) return true;
    gap = blocks_[j].offset - end;
    return false;
  });
  return gap;
}

std::optional<std::size_t> BlockIndex::LastBlock() const {
  if (startRoot_ < 0) return std::nullopt;
  std::int32_t node = startRoot_;
  while (blocks_[static_cast<std::size_t>(node)].byStart.right >= 0) node = blocks_[static_cast<std::size_t>(node)].byStart.right;
  const std::int64_t greatest = blocks_[static_cast<std::size_t>(node)].offset;
  if (greatest <= 0) return std::nullopt;
  std::size_t first = 0;
  VisitFrom(startRoot_, greatest, Order::Start, [&](std::size_t j) {
    first = j;
    return false;
  });
  return first;
}

bool BlockIndex::OthersUse(std::size_t self, std::int64_t begin, std::int64_t length) const {
  bool used = false;
  VisitFrom(startRoot_, begin, Order::Start, [&](std::size_t j) {
    if (blocks_[j].offset >= begin + length) return false;
    used = j != self && blocks_[j].size > 0;
    return !used;
  });
  return used || AnyCovering(begin, self, self);
}

std::int64_t BlockIndex::FindGap(std::size_t self, std::int64_t length, std::int64_t floor) const {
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
    const std::int64_t high = std::max<std::int64_t>(s.offset, std::int64_t{s.offset} + s.size - 1);
    VisitFrom(endRoot_, low, Order::End, [&](std::size_t i) {
      if (End(i) > high) return false;
      if (i == self || i > last) return true;
      decided.push_back(i);
      const std::int64_t gap = GapAfter(i, self);
      if (gap >= 0 && gap >= length && End(i) >= floor && i < best) best = i;
      return true;
    });
    std::sort(decided.begin(), decided.end());
  }

  std::size_t from = 0;
  const std::size_t to = best == kNone ? last : best - 1;
  std::size_t found = kNone;
  while (best != 0 && from <= to) {
    const std::size_t i = static_cast<std::size_t>(FirstGapAtLeast(from, to, length));
    if (i == kNone) break;
    if (i == self || End(i) < floor || std::binary_search(decided.begin(), decided.end(), i)) {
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
  if (startRoot_ < 0) return false;
  std::int32_t node = startRoot_;
  while (blocks_[static_cast<std::size_t>(node)].byStart.left >= 0) node = blocks_[static_cast<std::size_t>(node)].byStart.left;
  if (blocks_[static_cast<std::size_t>(node)].offset >= limit) return false;
  index = static_cast<std::size_t>(node);
  return true;
}

void BlockIndex::ForEachAt(std::int64_t offset, const std::function<void(std::size_t)>& fn) const {
  VisitFrom(startRoot_, offset, Order::Start, [&](std::size_t j) {
    if (blocks_[j].offset != offset) return false;
    fn(j);
    return true;
  });
}

void BlockIndex::ForEachOverlap(std::int64_t begin, std::int64_t end,
                                const std::function<void(std::int64_t, std::int64_t)>& fn) const {
  VisitFrom(startRoot_, begin, Order::Start, [&](std::size_t j) {
    if (blocks_[j].offset >= end) return false;
    if (blocks_[j].size > 0) fn(blocks_[j].offset, std::min(end, End(j)));
    return true;
  });
  ForEachCoveringIn(startRoot_, begin, [&](std::size_t j) { fn(begin, std::min(end, End(j))); });
}

// ---- the two trees ----

std::int64_t BlockIndex::Position(std::int32_t node, Order order) const {
  const Block& b = blocks_[static_cast<std::size_t>(node)];
  return order == Order::Start ? b.offset : std::int64_t{b.offset} + b.size;
}

BlockIndex::Links& BlockIndex::LinksOf(std::int32_t node, Order order) {
  Block& b = blocks_[static_cast<std::size_t>(node)];
  return order == Order::Start ? b.byStart : b.byEnd;
}

const BlockIndex::Links& BlockIndex::LinksOf(std::int32_t node, Order order) const {
  const Block& b = blocks_[static_cast<std::size_t>(node)];
  return order == Order::Start ? b.byStart : b.byEnd;
}

bool BlockIndex::Less(std::int32_t a, std::int32_t b, Order order) const {
  const std::int64_t x = Position(a, order), y = Position(b, order);
  return x != y ? x < y : a < b;
}

void BlockIndex::Update(std::int32_t node, Order order) {
  if (order != Order::Start) return;
  Block& b = blocks_[static_cast<std::size_t>(node)];
  b.maxEnd = std::int64_t{b.offset} + b.size;
  if (b.byStart.left >= 0) b.maxEnd = std::max(b.maxEnd, blocks_[static_cast<std::size_t>(b.byStart.left)].maxEnd);
  if (b.byStart.right >= 0) b.maxEnd = std::max(b.maxEnd, blocks_[static_cast<std::size_t>(b.byStart.right)].maxEnd);
}

void BlockIndex::Split(std::int32_t node, std::int32_t key, Order order, std::int32_t& left, std::int32_t& right) {
  if (node < 0) {
    left = right = -1;
    return;
  }
  Links& links = LinksOf(node, order);
  if (Less(node, key, order)) {
    Split(links.right, key, order, links.right, right);
    left = node;
  } else {
    Split(links.left, key, order, left, links.left);
    right = node;
  }
  Update(node, order);
}

std::int32_t BlockIndex::Merge(std::int32_t left, std::int32_t right, Order order) {
  if (left < 0) return right;
  if (right < 0) return left;
  if (blocks_[static_cast<std::size_t>(left)].priority > blocks_[static_cast<std::size_t>(right)].priority) {
    Links& l = LinksOf(left, order);
    l.right = Merge(l.right, right, order);
    Update(left, order);
    return left;
  }
  Links& r = LinksOf(right, order);
  r.left = Merge(left, r.left, order);
  Update(right, order);
  return right;
}

void BlockIndex::Insert(std::int32_t& root, std::int32_t node, Order order) {
  LinksOf(node, order) = Links{};
  Update(node, order);
  std::int32_t left, right;
  Split(root, node, order, left, right);
  root = Merge(Merge(left, node, order), right, order);
}

void BlockIndex::Erase(std::int32_t& root, std::int32_t node, Order order) {
  // Walk down to the node, remembering the link that points at it.
  std::int32_t* link = &root;
  std::vector<std::int32_t> path;
  while (*link != node) {
    path.push_back(*link);
    Links& at = LinksOf(*link, order);
    link = Less(node, *link, order) ? &at.left : &at.right;
  }
  Links& links = LinksOf(node, order);
  *link = Merge(links.left, links.right, order);
  links = Links{};
  for (auto it = path.rbegin(); it != path.rend(); ++it) Update(*it, order);
}

bool BlockIndex::AnyCovering(std::int64_t x, std::size_t skipA, std::size_t skipB) const {
  return AnyCoveringIn(startRoot_, x, skipA, skipB);
}

bool BlockIndex::AnyCoveringIn(std::int32_t node, std::int64_t x, std::size_t skipA, std::size_t skipB) const {
  while (node >= 0) {
    const Block& b = blocks_[static_cast<std::size_t>(node)];
    if (b.maxEnd <= x) return false;
    if (b.offset >= x) {
      node = b.byStart.left;  // everything to the right starts at or after x
      continue;
    }
    const auto index = static_cast<std::size_t>(node);
    if (std::int64_t{b.offset} + b.size > x && index != skipA && index != skipB) return true;
    if (AnyCoveringIn(b.byStart.left, x, skipA, skipB)) return true;
    node = b.byStart.right;
  }
  return false;
}

// ---- stored gaps by table index ----

void BlockIndex::GrowGapTree(std::size_t count) {
  if (count <= gapLeaves_) return;
  std::size_t leaves = std::max<std::size_t>(gapLeaves_, 64);
  while (leaves < count) leaves *= 2;
  decltype(gapTree_) tree(2 * leaves, -1);
  for (std::size_t i = 0; i < gapLeaves_; ++i) tree[leaves + i] = gapTree_[gapLeaves_ + i];
  for (std::size_t n = leaves - 1; n >= 1; --n) tree[n] = std::max(tree[2 * n], tree[2 * n + 1]);
  gapTree_ = std::move(tree);
  gapLeaves_ = leaves;
}

void BlockIndex::SetGap(std::size_t index, std::int64_t gap) {
  std::size_t n = gapLeaves_ + index;
  gapTree_[n] = static_cast<std::int32_t>(gap);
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
    stack.push_back({2 * f.node + 1, mid + 1, f.hi});
    stack.push_back({2 * f.node, f.lo, mid});
  }
  return -1;
}

}  // namespace hoardex
