// SPDX-License-Identifier: Apache-2.0
// Source libraries of our own making for the whole-process benchmarks: GPD files whose
// reference tables name their width tables, width tables, packed by flib (the project's own
// library tool) and checked by it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "whole_process.h"

namespace bench {

inline void put_le16(std::vector<uint8_t>* b, size_t at, unsigned v) {
  (*b)[at] = static_cast<uint8_t>(v & 0xFF);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Bytes that differ from file to file, so that no layer below can take a shortcut.
inline void fill_noise(std::vector<uint8_t>* b, size_t from, uint64_t seed) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = from; i < b->size(); ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    (*b)[i] = static_cast<uint8_t>(x >> 24);
  }
}

// The names of the driver libraries' GPD files and width tables (install_all, update).
inline std::string gpd_name(int i) {
  char n[24];
  std::snprintf(n, sizeof n, "D%04d.GPD", i);
  return n;
}
inline std::string table_name(int i) {
  char n[24];
  std::snprintf(n, sizeof n, "W%03d.WID", i);
  return n;
}

// A GPD file as the installer reads it: a text line and Ctrl-Z, the word at 0x102 pointing
// at the reference table at 0x104, whose entries name the width tables, with one entry of
// another kind last, then the name records (3 bytes, the length, the name), then the bulk.
inline std::vector<uint8_t> gpd_bytes(const std::string& name,
                                      const std::vector<std::string>& tables, size_t size,
                                      uint64_t seed) {
  constexpr size_t kTable = 0x104;
  std::vector<uint8_t> b(kTable, 0);
  std::string head = "GPD benchmark driver " + name + "\r\n\x1a";
  std::copy(head.begin(), head.end(), b.begin());
  put_le16(&b, 0x102, kTable);
  const size_t entries = tables.size() + 1;
  b.resize(kTable + 2 + 4 * entries, 0);
  put_le16(&b, kTable, static_cast<unsigned>(entries));
  size_t record = b.size();
  for (size_t k = 0; k < tables.size(); ++k) {
    size_t entry = kTable + 2 + 4 * k;
    b[entry + 1] = 0x19;
    put_le16(&b, entry + 2, static_cast<unsigned>(record));
    record += 5 + tables[k].size();
  }
  b[kTable + 2 + 4 * tables.size() + 1] = 0x07;
  for (const std::string& w : tables) {
    b.insert(b.end(), {0, 0, 0, 0, 0});
    put_le16(&b, b.size() - 2, static_cast<unsigned>(w.size()));
    b.insert(b.end(), w.begin(), w.end());
  }
  size_t filled = b.size();
  if (size > filled) b.resize(size, 0);
  fill_noise(&b, filled, seed);
  return b;
}

inline std::vector<uint8_t> table_bytes(const std::string& name, size_t size, uint64_t seed) {
  std::string head = "Width table " + name + "\r\n\x1a";
  std::vector<uint8_t> b(head.begin(), head.end());
  size_t filled = b.size();
  if (size > filled) b.resize(size, 0);
  fill_noise(&b, filled, seed);
  return b;
}

// The driver set of install_all and update: GPD files 0 to kDriverGpds - 1, each naming
// three of the kDriverTables width tables of 2 KB (every table named by some file), then
// the tables. Member i of it, with GPD files of gpd_size bytes; the seeds make each
// benchmark's bytes its own.
constexpr int kDriverGpds = 2000;
constexpr int kDriverTables = 200;
constexpr int kDriverTablesPerGpd = 3;
inline std::pair<std::string, std::vector<uint8_t>> driver_member(int i, size_t gpd_size,
                                                                  uint64_t gpd_seed,
                                                                  uint64_t table_seed) {
  constexpr size_t kTableSize = 2048;
  if (i >= kDriverGpds) {
    const int t = i - kDriverGpds;
    return {table_name(t), table_bytes(table_name(t), kTableSize, table_seed + t)};
  }
  std::vector<std::string> tables;
  for (int k = 0; k < kDriverTablesPerGpd; ++k)
    tables.push_back(table_name((i * 3 + k * 67) % kDriverTables));
  return {gpd_name(i), gpd_bytes(gpd_name(i), tables, gpd_size, gpd_seed + i)};
}

inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Writes members 0 to count - 1 as files, one at a time, packs them into the library lib (a
// path under the fixture) with flib create in that order, removes the files, and has flib
// check read the library back, width-table references included.
inline bool pack_library(
    const Fixture& fx, const std::string& lib, int count,
    const std::function<std::pair<std::string, std::vector<uint8_t>>(int)>& member) {
  const std::string members = fx.path("members");
  std::filesystem::create_directories(members);
  std::filesystem::create_directories(std::filesystem::path(fx.path(lib)).parent_path());
  Command pack({DRVSET_BENCH_FLIB, "create", fx.path(lib)}, members);
  pack.err = fx.path("flib-create.err");
  for (int i = 0; i < count; ++i) {
    auto [name, bytes] = member(i);
    if (!write_file(members + "/" + name, bytes)) return false;
    pack.argv.push_back(name);
  }
  bool packed = run(pack).status == 0;
  std::error_code ec;
  std::filesystem::remove_all(members, ec);
  if (!packed) return false;
  Command check({DRVSET_BENCH_FLIB, "check", lib}, fx.dir());
  check.out = fx.path("flib-check.txt");
  return run(check).status == 0;
}

}  // namespace bench
