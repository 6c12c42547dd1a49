// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as DOS names turned into host paths, over a small tree of our own with
// drive letters mapped into it and names that differ only in case. A first byte with bit 0
// set takes the first line as the DRVSET_DRIVES setting instead and looks up each drive.
#include <limits.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/drives.h"
#include "pc/test_hooks.h"

namespace {

std::string root;
std::string fixed_drives;

void make(const std::string& rel, bool dir) {
  std::filesystem::path p = root + "/" + rel;
  if (dir) {
    std::filesystem::create_directories(p);
    return;
  }
  std::filesystem::create_directories(p.parent_path());
  std::FILE* f = std::fopen(p.c_str(), "w");
  if (f == nullptr) std::abort();
  std::fclose(f);
}

void set_up_tree() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string tmpl =
      std::string(tmpdir != nullptr && *tmpdir != 0 ? tmpdir : "/tmp") + "/drvset_fuzz_dos_XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  root = tmpl;
  // Gone when the fuzzer stops at its time limit.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  });
  make("a/Drivers/PRN.GPD", false);
  make("a/drivers/prn.gpd", false);
  make("a/FILE.txt", false);
  make("a/file.TXT", false);
  make("a/Deep/er/still/X.ZRL", false);
  make("c/KORVEN/LIB.ZRL", false);
  make("cwd/SRC/DEMO.SLB", false);
  fixed_drives = "A=" + root + "/a; c = " + root + "/c/ ;Q=" + root + "/none;bad;9=x";
  if (chdir((root + "/cwd").c_str()) != 0) std::abort();
}

bool starts_with(const std::string& s, const std::string& head) {
  return s.compare(0, head.size(), head) == 0;
}

void check_drives(const std::string& setting) {
  setenv("DRVSET_DRIVES", setting.c_str(), 1);
  pc::dos_reload_drives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char name[3] = {letter, ':', 0};
    std::string host = pc::dos_to_host(name);
    if (host.size() > PATH_MAX - 1 || host.find(';') != std::string::npos) __builtin_trap();
  }
  setenv("DRVSET_DRIVES", fixed_drives.c_str(), 1);
  pc::dos_reload_drives();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (root.empty()) {
    set_up_tree();
    setenv("DRVSET_DRIVES", fixed_drives.c_str(), 1);
    pc::dos_reload_drives();
  }
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) != 0) {
    check_drives(text.substr(0, text.find('\n')));
    return 0;
  }
  // A name from the root of the host is taken on drive A:, so the search stays in the tree.
  std::string name = text.c_str();
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) name = "A:" + name;
  const std::string host = pc::dos_to_host(name.c_str());
  if (host.size() > PATH_MAX - 1) __builtin_trap();
  // A mapped drive's names lie in its directory; an unmapped drive gives none.
  if (name.size() >= 2 && name[1] == ':') {
    char letter = static_cast<char>(name[0] | 0x20);
    if (letter == 'a' && !host.empty() && !starts_with(host, root + "/a")) __builtin_trap();
    if (letter == 'c' && !host.empty() && !starts_with(host, root + "/c")) __builtin_trap();
    if (letter == 'q' && !host.empty() && !starts_with(host, root + "/none")) __builtin_trap();
    if (letter != 'a' && letter != 'c' && letter != 'q' && !host.empty() &&
        ((letter >= 'a' && letter <= 'z'))) {
      __builtin_trap();
    }
  }
  int64_t bytes = 0;
  pc::dos_find(name.c_str(), &bytes);
  return 0;
}
