// Installing everything from a generated source library of 2,000 files (60 MB: 1,500 GPD
// files naming 3 of 500 shared width tables each, 4,000 printers), against the baseline
// `dd bs=1M conv=fsync` copying the library written, side by side. Also the peak memory,
// which must not grow with the library: files are streamed in pieces.
//
//   bench_library_writer [DIR [FILES [FILE_KB]]]   (DIR defaults to ./drvset_bench_writer)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/windows.h"
#include "builder/filelist.h"
#include "builder/writer.h"
#include "catalogue/catalogue.h"
#include "library/format.h"
#include "library/gpd.h"
#include "library/index.h"
#include "library/locate.h"
#include "library/volume.h"
#include "pc/console.h"
#include "pc/dosfs.h"
#include "screen/util.h"
#include "screen/window.h"
#include "selection/marking.h"

namespace {

using Clock = std::chrono::steady_clock;

// Writes a synthetic source library once, then in each round resets the global settings, loads the
// index and catalogue, and times the real install code before timing dd. The stages talk through
// globals: run carries paths, stream and status, the catalogue holds the marked printers, and
// build_filedata_list leaves in filedata the list that create_install_library follows. Their order
// therefore matters. A round that does not end with the expected file count and status stops the
// program, so no figure comes from a partial install.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Nothing to show and no key to wait for: install-all asks for none.
class QuietConsole : public pc::Console {
 public:
  void present() override {}
  void pump() override {}
  // Exits instead of returning, because no key can ever arrive here and a caller waiting for one
  // could loop forever. Status 2 tells this case from the other failures, which return 1.
  void idle(int) override {
    std::fprintf(stderr, "bench: the install waited for a key\n");
    std::exit(2);
  }
  void sleep_ms(int) override {}
  void tone(uint16_t, uint32_t) override {}
  void bell() override {}
  void finish(int) override {}
};

// file_bytes is the size of every member, GPD file and width table alike, which lets write_source
// work out all offsets before it makes any data.
struct Plan {
  int gpds = 0, tables = 0;
  size_t file_bytes = 0;
};

std::string gpd_name(int i) {
  char n[16];
  std::snprintf(n, sizeof n, "D%06d.GPD", i);
  return n;
}
std::string table_name(int i) {
  char n[16];
  std::snprintf(n, sizeof n, "W%06d.PWT", i);
  return n;
}

// A GPD file of `size` bytes naming three width tables.
std::vector<uint8_t> gpd_bytes(int i, const Plan& p) {
  std::vector<uint8_t> g(p.file_bytes, static_cast<uint8_t>(i));
  const size_t table = 0x110;
  put_le16(g.data() + kGpdTableWordAt, static_cast<uint16_t>(table));
  put_le16(g.data() + table, 3);
  // The name records follow the count word and three 4-byte entries: 0x110 + 2 + 12 = 0x11E. With
  // 11-character names each record takes 16 bytes, so the last ends at 0x14E, inside the 0x200
  // bytes that main requires of a file.
  size_t record = table + 2 + 4 * 3;
  for (int k = 0; k < 3; ++k) {
    uint8_t* entry = g.data() + table + 2 + 4 * k;
    entry[1] = kGpdWidthTableKind;
    put_le16(entry + 2, static_cast<uint16_t>(record));
    // With 500 tables, file 0 names tables 0, 131 and 262. As 7 and 500 share no factor, the first
    // 500 GPD files already name every table, which the file count check in main depends on.
    std::string w = table_name((i * 7 + k * 131) % p.tables);
    put_le16(g.data() + record + 3, static_cast<uint16_t>(w.size()));
    std::copy(w.begin(), w.end(), g.begin() + static_cast<long>(record + 5));
    record += 5 + w.size();
  }
  return g;
}

// Writes the library a file at a time, so that making it costs no memory either.
bool write_source(const std::string& path, const Plan& p) {
  const int count = p.gpds + p.tables;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  uint8_t header[kFlibHeaderSize];
  header_encode(header_for(static_cast<uint16_t>(count)), header);
  std::fwrite(header, 1, sizeof header, out);
  // Data starts right after the header and the full index, and each item moves the offset on by
  // file_bytes. The second loop must therefore write the members in the same order and at exactly
  // that size. The 4 GB limit in main keeps the offset within 32 bits.
  uint32_t offset = kFlibHeaderSize + static_cast<uint32_t>(count) * kIndexItemSize;
  for (int i = 0; i < count; ++i) {
    index_item it;
    item_set_name(&it, (i < p.gpds ? gpd_name(i) : table_name(i - p.gpds)).c_str());
    it.data_offset = offset;
    it.data_length = static_cast<uint32_t>(p.file_bytes);
    offset += it.data_length;
    uint8_t bytes[kIndexItemSize];
    item_encode(it, bytes);
    std::fwrite(bytes, 1, sizeof bytes, out);
  }
  std::vector<uint8_t> table(p.file_bytes);
  for (int i = 0; i < count; ++i) {
    if (i < p.gpds) {
      std::vector<uint8_t> g = gpd_bytes(i, p);
      std::fwrite(g.data(), 1, g.size(), out);
    } else {
      std::fill(table.begin(), table.end(), static_cast<uint8_t>(i * 3));
      std::fwrite(table.data(), 1, table.size(), out);
    }
  }
  // On the disk before anything is timed, so that its write-back competes with neither run.
  bool synced = pc::dos_sync(out);
  // The close stands first in the condition, so the stream is closed even when the sync failed.
  return std::fclose(out) == 0 && synced;
}

void make_catalogue(const Plan& p, int printers) {
  catalogue_reset();
  for (int i = 0; i < printers; ++i) {
    char vendor[16], name[16];
    std::snprintf(vendor, sizeof vendor, "Vendor %02d", i % 40);
    std::snprintf(name, sizeof name, "Model %05d", i);
    // add_printer is given no vendor, so the vendor has to be named just before it. The 40 vendor
    // names keep coming round, and repeats are expected.
    add_vendor(vendor);
    // By default 4,000 printers share 1,500 GPD files: printers 0, 1500 and 3000 all use file 0.
    // The install must list such a file once for its count to match.
    add_printer(name, gpd_name(i % p.gpds).c_str());
  }
  mark_all();
}

// This is the highest resident size of the whole process so far, in kilobytes on Linux, with the
// making of the source library included. The dd child is not counted.
long peak_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = argc > 1 ? argv[1] : "drvset_bench_writer";
  Plan plan;
  const int files = argc > 2 ? std::atoi(argv[2]) : 2000;
  plan.file_bytes = (argc > 3 ? static_cast<size_t>(std::atoi(argv[3])) : 30) * 1024;
  plan.tables = files / 4;
  plan.gpds = files - plan.tables;
  // Text that is no number becomes 0 through atoi and is turned away here. The test on files + 1
  // leaves room in the index for one item beyond the generated files.
  if (files < 8 || files + 1 > kMaxIndexItems || plan.file_bytes < 0x200 ||
      static_cast<double>(files) * static_cast<double>(plan.file_bytes) > 4.0e9) {
    std::fprintf(stderr, "bench: FILES 8-%d, FILE_KB 1 and up, 4 GB at most\n", kMaxIndexItems - 1);
    return 1;
  }
  std::filesystem::create_directories(dir / "src");
  std::filesystem::create_directories(dir / "dst");
  const std::string src = (dir / "src").string() + "/";
  const std::string dst = (dir / "dst").string() + "/";
  if (!write_source(src + "BENCH.SLB", plan)) {
    std::fprintf(stderr, "bench: cannot write %sBENCH.SLB\n", src.c_str());
    return 1;
  }

  QuietConsole quiet;
  pc::console_install(&quiet);
  define_windows();
  constexpr int kRounds = 5;
  double best_install = 1e18, best_write = 1e18, best_dd = 1e18;
  for (int round = 0; round < kRounds; ++round) {
    // Both outputs go before each round, so the install and dd create new files every time and
    // neither meets an earlier copy.
    std::filesystem::remove(dst + "BENCH.ZRL");
    std::filesystem::remove(dst + "COPY.ZRL");
    // Clearing the settings also clears the last round's run_status, so the check below cannot
    // pass on an old success.
    run = RunSettings{};
    run.install_all = 1;
    txt_copy(run.srcpath, src.c_str(), kNameSize);
    txt_copy(run.srclib, "BENCH", sizeof run.srclib);
    txt_copy(run.dstpath, dst.c_str(), kNameSize);
    txt_copy(run.dstlib, "BENCH.ZRL", kNameSize);
    txt_copy(run.dstlib_path, (dst + "BENCH.ZRL").c_str(), kNameSize);
    volumes_reset();
    // The settings were just cleared, so locate has to fill in srclib_found before the open below
    // uses it.
    locate(run.srcpath, run.srclib);
    run.src_stream = pc::dos_open(run.srclib_found, "rb");
    if (run.src_stream == nullptr) return 1;
    // A stream's buffer may only be changed before the first read, so this comes ahead of
    // read_source_index.
    std::setvbuf(run.src_stream, nullptr, _IOFBF, 20480);
    read_source_index();
    make_catalogue(plan, files * 2);

    Clock::time_point t0 = Clock::now();
    build_filedata_list();
    Clock::time_point t1 = Clock::now();
    create_install_library();
    // t1 lies inside the span from t0, so the install time includes the write time. Each minimum
    // is kept on its own and the two may come from different rounds.
    best_write = std::min(best_write, ms_since(t1));
    best_install = std::min(best_install, ms_since(t0));
    pc::dos_close(run.src_stream);
    if (filedata.missing_files || filedata.file_count != files ||
        run.run_status != ExitCode::kLibraryWritten) {
      std::fprintf(stderr, "bench: the install did not complete (%d files)\n", filedata.file_count);
      return 1;
    }

    // Baseline: dd copying the source library, which holds the same file data, from the
    // same page cache to the same directory, with 1 MB blocks and an fsync at the end.
    std::string cmd =
        "dd if='" + src + "BENCH.SLB' of='" + dst + "COPY.ZRL' bs=1M conv=fsync status=none";
    Clock::time_point t2 = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "bench: dd failed\n");
      return 1;
    }
    best_dd = std::min(best_dd, ms_since(t2));
  }
  const auto size = std::filesystem::file_size(dst + "BENCH.ZRL");
  std::printf(
      "library_writer: %d files, %.1f MB, %d printers: write %.1f ms, compile+write %.1f ms, "
      "dd %.1f ms; ratio write/dd %.2f (target <= 1.5), compile+write/dd %.2f; "
      "peak memory %.1f MB (target < 16)\n",
      files, static_cast<double>(size) / 1e6, files * 2, best_write, best_install, best_dd,
      best_write / best_dd, best_install / best_dd, static_cast<double>(peak_kb()) / 1024.0);
  filedata_list_free();
  catalogue_reset();
  // All of DIR is removed, along with anything it held before the run.
  std::filesystem::remove_all(dir);
  // quiet is a local of main, so it is uninstalled before it goes out of scope.
  pc::console_install(nullptr);
  return 0;
}
