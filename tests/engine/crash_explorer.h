// The crash states of a recorded run: every prefix of its operations, the
// writes no sync has made durable yet kept or dropped in every combination
// (a seeded sample of 4,096 where they are more than 12), and the last write
// torn at each 512-byte boundary. Shared by the explorer's rows for the
// archive commands and for the mod switcher.
#ifndef HOARDEX_TESTS_ENGINE_CRASH_EXPLORER_H
#define HOARDEX_TESTS_ENGINE_CRASH_EXPLORER_H

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "hoardex/platform/platform_memory.h"

namespace hoardex::testing::crash {

namespace memory = platform::memory;
using Operation = memory::Operation;

// Writes the files below root of a failing state out below the test's
// output folder, with what was done to make it and how to replay it.
inline std::string WriteCase(const std::string& root, const std::string& label, std::size_t number,
                             const std::string& how, const std::string& replay) {
  const char* base = std::getenv("HOARDEX_CRASH_CASES");
  namespace fs = std::filesystem;
  std::string name = label;
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  const fs::path dir = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
                       ("hoardex-crash-" + name + "-" + std::to_string(number));
  fs::remove_all(dir);
  const std::size_t skip = root.size() + 1;
  for (const std::string& path : memory::ListTree(root)) {
    if (path.back() == '/') {
      fs::create_directories(dir / path.substr(skip));
    } else if (const std::optional<std::string> bytes = memory::ReadFile(path)) {
      fs::create_directories((dir / path.substr(skip)).parent_path());
      std::ofstream(dir / path.substr(skip), std::ios::binary) << *bytes;
    }
  }
  std::ofstream(dir / "CRASH-STATE.txt") << label << "\n" << how << "\nreplay: " << replay << "\n";
  return dir.string();
}

// The crash states of one recording: lists of operations to replay.
struct State {
  std::vector<Operation> ops;
  std::string how;
};

class Explorer {
 public:
  explicit Explorer(std::vector<Operation> log) : log_(std::move(log)) {}

  // Calls check on every distinct state.
  void ForEach(const std::function<void(const State&)>& check) {
    for (std::size_t k = 0; k <= log_.size(); ++k) {
      const std::vector<std::size_t> pending = Pending(k);
      Subsets(k, pending, check);
      if (k > 0 && log_[k - 1].kind == Operation::Kind::Write) Torn(k, check);
    }
  }

 private:
  // The writes among the first k operations that no later sync of their
  // file (within those k) has made durable.
  std::vector<std::size_t> Pending(std::size_t k) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < k; ++i) {
      if (log_[i].kind != Operation::Kind::Write) continue;
      bool synced = false;
      for (std::size_t j = i + 1; j < k && !synced; ++j) {
        synced = log_[j].kind == Operation::Kind::Sync && log_[j].file == log_[i].file;
      }
      if (!synced) out.push_back(i);
    }
    return out;
  }

  void Subsets(std::size_t k, const std::vector<std::size_t>& pending,
               const std::function<void(const State&)>& check) {
    const auto emit = [&](const std::vector<bool>& dropped) {
      State state;
      std::string droppedList;
      for (std::size_t i = 0; i < k; ++i) {
        const auto at = std::find(pending.begin(), pending.end(), i);
        if (at != pending.end() && dropped[static_cast<std::size_t>(at - pending.begin())]) {
          droppedList += " " + std::to_string(i);
          continue;
        }
        state.ops.push_back(log_[i]);
      }
      state.how = "first " + std::to_string(k) + " operations; writes dropped:" + (droppedList.empty() ? " none" : droppedList);
      check(state);
    };
    constexpr std::size_t kAll = 12;
    std::vector<bool> dropped(pending.size());
    if (pending.size() <= kAll) {
      for (std::uint32_t mask = 0; mask < (1u << pending.size()); ++mask) {
        for (std::size_t b = 0; b < pending.size(); ++b) dropped[b] = ((mask >> b) & 1u) != 0;
        emit(dropped);
      }
      return;
    }
    std::mt19937 random(static_cast<std::uint32_t>(k));
    for (int n = 0; n < 4096; ++n) {
      for (std::size_t b = 0; b < pending.size(); ++b) dropped[b] = (random() & 1u) != 0;
      emit(dropped);
    }
  }

  // The k-th write cut at each 512-byte boundary of the file inside it.
  void Torn(std::size_t k, const std::function<void(const State&)>& check) {
    const Operation& last = log_[k - 1];
    const std::int64_t end = last.position + static_cast<std::int64_t>(last.bytes.size());
    for (std::int64_t cut = (last.position / 512 + 1) * 512; cut < end; cut += 512) {
      State state;
      state.ops.assign(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(k));
      state.ops.back().bytes.resize(static_cast<std::size_t>(cut - last.position));
      state.how = "first " + std::to_string(k) + " operations; the last torn at " + std::to_string(cut);
      check(state);
    }
  }

  std::vector<Operation> log_;
};

// The files of the state as one string, to check each distinct state once.
inline std::string Fingerprint() {
  std::string all;
  for (const std::string& path : memory::ListTree("/")) {
    all += path;
    all += '\0';
    if (path.back() != '/') all += memory::ReadFile(path).value_or("") + '\0';
  }
  return all;
}


}  // namespace hoardex::testing::crash

#endif
