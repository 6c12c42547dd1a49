// SPDX-License-Identifier: Apache-2.0
// The update benchmarks' fixture (update, unchanged): an installed library of 4,000
// printers (100 vendors "Vendor 000" to "Vendor 099", printers "Model 000-00" to "Model
// 099-39", whose names the control document cuts to "Vendor 000 Model 000", the same for
// the forty of a vendor), 2,000 GPD files of 120 KB shared by two printers each and 200
// width tables, 246 MB, made from the source library by the install-all form; and an update
// library with one new printer of Vendor 000.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "library_fixture.h"
#include "whole_process.h"

namespace bench::update_fixture {

constexpr int kFixtureVersion = 1;
constexpr int kGpds = bench::kDriverGpds;
constexpr int kTables = bench::kDriverTables;
constexpr int kVendors = 100;
constexpr int kPerVendor = 40;
constexpr int kPrinters = kVendors * kPerVendor;
constexpr size_t kGpdBytes = 120 * 1024;
constexpr int kControlRecord = 38;  // a line of the control document, CR LF included

inline std::pair<std::string, std::vector<uint8_t>> member(int i) {
  return bench::driver_member(i, kGpdBytes, 7, 200000);
}

// Printer p of vendor v uses GPD file (40 v + p) % 2000: the forty of a vendor have forty
// different files, so only the files tell the records of a vendor apart.
inline bool write_control_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "; Update benchmark catalogue, generated: %d printers under %d vendors\r\n",
               kPrinters, kVendors);
  for (int v = 0; v < kVendors; ++v) {
    std::fprintf(f, ".VENDOR \"Vendor %03d\"\r\n.PRINTERS\r\n", v);
    for (int p = 0; p < kPerVendor; ++p)
      std::fprintf(f, "\"Model %03d-%02d\" \"%s\"\r\n", v, p,
                   bench::gpd_name((v * kPerVendor + p) % kGpds).c_str());
  }
  std::fprintf(f, ".ENDLIST\r\n");
  return std::fclose(f) == 0;
}

inline bool write_text(const std::string& path, const std::string& text) {
  return bench::write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The source library and its catalogue, the update library (its control file inside it,
// with one new printer of Vendor 000 and its GPD file), and the library installed from the
// source library by the install-all form, kept in lib/ for every run to start from.
inline bool make_fixture(const bench::Fixture& fx) {
  std::filesystem::create_directories(fx.path("src"));
  std::filesystem::create_directories(fx.path("lib"));
  if (!write_control_file(fx.path("src/MAIN.CTL")) ||
      !bench::pack_library(fx, "src/MAIN.SLB", kGpds + kTables, member))
    return false;
  const std::string update_ctl =
      ".VENDOR \"Vendor 000\"\r\n.PRINTERS\r\n\"Model 000-40\" \"NEW.GPD\"\r\n.ENDLIST\r\n";
  if (!bench::pack_library(fx, "src/UPD.SLB", 2, [&](int i) {
        if (i == 0)
          return std::make_pair(std::string("UPD.CTL"),
                                std::vector<uint8_t>(update_ctl.begin(), update_ctl.end()));
        return std::make_pair(std::string("NEW.GPD"),
                              bench::gpd_bytes("NEW.GPD", {}, kGpdBytes, 99));
      }))
    return false;
  bench::Command install{{DRVSET_BENCH_DRVSET, "MAIN.CTL", "-MAIN", "BENCH.ZRL", "src/", "lib/"},
                         fx.dir()};
  install.err = fx.path("install.err");
  return bench::run(install).status == 32 && write_text(fx.path("lib/ok"), "installed\n");
}

// The fixture, made on first use.
inline Fixture ready() {
  Fixture fx("update-120k", kFixtureVersion);
  fx.make_once([&] { return make_fixture(fx); });
  return fx;
}

}  // namespace bench::update_fixture
