// SPDX-License-Identifier: Apache-2.0
// Reading the largest source index the format holds (2,621 items: the index length is
// 16-bit) and looking up 10,000 names, against the baseline of only reading the same bytes
// from the file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "library/format.h"
#include "library/index.h"
#include "library/volume.h"
#include "pc/streams.h"

namespace {

// Builds a library image of one-byte members in memory, writes it to a temporary directory, then
// times two ways of going through its index over several rounds. The reader takes its stream from
// the global run.src_stream and leaves its result in source_index, where find_source_item looks
// names up, so the stream has to be set before the read and the read has to precede the lookups.
// Each side keeps its fastest round, and the results are checked before any figure is printed.
constexpr int kItems = kMaxIndexItems;
constexpr int kLookups = 10000;
constexpr int kRounds = 40;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  std::vector<LibraryMember> members(kItems);
  for (int i = 0; i < kItems; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%06d.%s", i * 7, i % 3 == 0 ? "PWT" : "GPD");
    members[static_cast<size_t>(i)].name = name;
    members[static_cast<size_t>(i)].data.assign(1, static_cast<uint8_t>(i));
  }
  std::vector<std::string> queries;
  size_t expected = 0;
  for (int i = 0; i < kLookups; ++i) {
    std::string q = members[static_cast<size_t>(i % kItems)].name;
    // Half the queries in lower case, and a tenth of them for names that are not there.
    if (i % 2 == 1)
      for (char& c : q) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (i % 10 == 0) {
      q[1] = 'X';
    } else {
      ++expected;
    }
    queries.push_back(q);
  }
  std::shuffle(queries.begin(), queries.end(), std::mt19937(7));
  std::vector<uint8_t> image = library_image(members);

  std::filesystem::path dir = std::filesystem::temp_directory_path() / "drvset_bench_index";
  std::filesystem::create_directories(dir);
  std::string path = (dir / "BENCH.SLB").string();
  FILE* out = pc::dos_open(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size()) {
    std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
    return 1;
  }
  pc::dos_close(out);
  const size_t index_bytes = kFlibHeaderSize + static_cast<size_t>(kItems) * kIndexItemSize;

  double best_read = 1e9, best_index = 1e9;
  size_t found = 0;
  std::vector<uint8_t> buffer(index_bytes);
  for (int round = 0; round < kRounds; ++round) {
    // Baseline: the same bytes, read from the same file, nothing done with them.
    Clock::time_point t0 = Clock::now();
    FILE* f = pc::dos_open(path.c_str(), "rb");
    size_t got = std::fread(buffer.data(), 1, index_bytes, f);
    pc::dos_close(f);
    best_read = std::min(best_read, ms_since(t0));
    if (got != index_bytes) return 1;

    Clock::time_point t1 = Clock::now();
    src_stream_open(path.c_str());
    read_source_index();
    found = 0;
    for (const std::string& q : queries) found += find_source_item(q.c_str()) != nullptr;
    src_stream_close();
    best_index = std::min(best_index, ms_since(t1));
  }
  std::filesystem::remove_all(dir);
  if (source_index.item_count != kItems || found != expected) {
    std::fprintf(stderr, "bench: wrong results (%u items, %zu found)\n", source_index.item_count,
                 found);
    return 1;
  }
  std::printf(
      "library index: read %d items + %d lookups %.3f ms; fread of the index %.3f ms; "
      "ratio %.1f\n",
      kItems, kLookups, best_index, best_read, best_index / best_read);
  return 0;
}
