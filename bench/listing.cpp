// SPDX-License-Identifier: Apache-2.0
// The listing report of a control file of 20,000 printers under 200 vendors, no key pressed
// between vendors, against reading the same control file alone (read_control_file). Both
// run in turn, five times each, from the current directory as the listing form reads; the
// best time of each counts.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/outcome.h"
#include "base/progress.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/listing.h"
#include "catalogue/reader.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "screen/keys.h"
#include "screen/window.h"
#include "support/answering_console.h"

namespace {

constexpr int kVendors = 200;
constexpr int kPrintersPerVendor = 100;
constexpr int kMessages = 50;
constexpr int kRounds = 5;

// Nothing to show, and no key typed: the only key wait is the one after the summary.
using NullConsole = testsupport::AnsweringConsole;

// Every kind of entry the report checks: names long enough to need a profile text, short
// and long profile texts, one- and two-line messages, and messages nobody defined.
void write_control_file(const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    std::perror(path);
    std::exit(1);
  }
  for (int m = 1; m <= kMessages; ++m) {
    std::fprintf(f, ".INFO_MESSAGE %d\r\n\"Set switch %d to ON.\"\r\n", m, m);
    if (m % 2 == 0) std::fprintf(f, "\"Then reset the printer.\"\r\n");
    std::fprintf(f, ".ENDMSG\r\n");
  }
  for (int v = 0; v < kVendors; ++v) {
    int id = (v * 37) % kVendors;
    std::fprintf(f, ".VENDOR \"Vendor %03d\"\r\n.PRINTERS\r\n", id);
    for (int p = 0; p < kPrintersPerVendor; ++p) {
      switch (p % 4) {
        case 0:
          std::fprintf(f, "\"Model %d\" \"v%03dp%03d.gpd\"\r\n", p, id, p);
          break;
        case 1:
          std::fprintf(f, "\"Model %d LaserWriter Plus\" \"v%03dp%03d.gpd\" .INFOMSG %d\r\n", p, id,
                       p, p % (kMessages + 10) + 1);
          break;
        case 2:
          std::fprintf(f, "\"Model %d\" \"v%03dp%03d.gpd\" .PROFMSG \"V%d M%d\" .INFOMSG %d\r\n", p,
                       id, p, id, p, p % kMessages + 1);
          break;
        default:
          std::fprintf(f,
                       "\"Model %d\" \"v%03dp%03d.gpd\" .PROFMSG \"A profile text too long\"\r\n",
                       p, id, p);
          break;
      }
    }
  }
  std::fprintf(f, ".ENDLIST\r\n");
  std::fclose(f);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void fresh_run() {
  reset_run_state();
  std::strcpy(progress.ctlfile, "BENCH.CTL");
  define_windows();
  win_open(kWinTitle);
  win_open(kWinPrompt);
}

double time_read() {
  fresh_run();
  auto start = std::chrono::steady_clock::now();
  read_control_file();
  double t = seconds_since(start);
  long printers = 0;
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) ++printers;
  if (outcome.status != ExitCode::kNothingWritten || printers != kVendors * kPrintersPerVendor) {
    std::fprintf(stderr, "the reader did not take every printer\n");
    std::exit(1);
  }
  return t;
}

// The catalogue time_read left behind, listed.
double time_listing() {
  startup_settings().listing_mode = 1;
  auto start = std::chrono::steady_clock::now();
  write_listing("BENCH.TXT");
  return seconds_since(start);
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/drvset_bench_lst_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = tmpl;
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  write_control_file("BENCH.CTL");

  static NullConsole console;
  pc::console_install(&console);

  double best_read = 1e9, best_listing = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    best_read = std::min(best_read, time_read());
    best_listing = std::min(best_listing, time_listing());
  }
  const auto report_bytes = std::filesystem::file_size("BENCH.TXT");
  std::ifstream in("BENCH.TXT", std::ios::binary);
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string tail = report.substr(report.size() - std::min<size_t>(report.size(), 4096));
  if (tail.find("Summary:") == std::string::npos) {
    std::fprintf(stderr, "the report has no summary\n");
    return 1;
  }

  std::printf(
      "listing, %d printers under %d vendors (report %.1f MB): write_listing %.1f ms, "
      "read_control_file %.1f ms, ratio %.2f; the whole listing form %.1f ms\n",
      kVendors * kPrintersPerVendor, kVendors, static_cast<double>(report_bytes) / 1e6,
      best_listing * 1e3, best_read * 1e3, best_listing / best_read,
      (best_read + best_listing) * 1e3);

  catalogue_reset();
  windows_reset();
  std::filesystem::current_path(home);
  std::filesystem::remove_all(dir);
  return 0;
}
