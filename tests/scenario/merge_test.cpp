// SPDX-License-Identifier: Apache-2.0
// An installed library whose control document holds names cut to 20 characters that fit
// several printers of the catalogue: every installed printer is found again, by its driver
// file where the name alone cannot tell, and an update keeps them all.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scenario/harness.h"
#include "scenario/library_files.h"

namespace {

const std::string kFlib = std::string(DRVSET_BUILD_DIR) + "/flib";

// A GPD file without width tables: its reference table at 0x104 has no entries.
std::string gpd(const std::string& name) {
  std::string b = "GPD test driver " + name + "\r\n\x1a";
  b.resize(0x104, '\0');
  b[0x102] = 0x04;
  b[0x103] = 0x01;
  b += std::string(2, '\0');
  b += "bulk of " + name;
  return b;
}

// A control-document record, as an installed library holds it.
std::string record(const std::string& name, const std::string& driver, int number) {
  char line[64];
  std::snprintf(line, sizeof line, "%-20.20s%-12.12s%04X\r\n", name.c_str(), driver.c_str(),
                number);
  return line;
}

// A directory with src/ and dest/; libraries are packed from files written under files/.
class Libraries {
 public:
  Libraries() : dir_(scenario::make_temp_dir()) {
    for (const char* d : {"src", "dest", "tmp", "files"})
      std::filesystem::create_directories(path(d));
  }
  ~Libraries() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Libraries(const Libraries&) = delete;
  Libraries& operator=(const Libraries&) = delete;

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

  // Packs the files (name, bytes) into a library at rel.
  void pack(const std::string& rel, const std::map<std::string, std::string>& files) const {
    const std::string at = path("files/" + rel);
    std::filesystem::remove_all(at);
    std::filesystem::create_directories(at);
    std::vector<std::string> args = {"create", path(rel)};
    for (const auto& [name, bytes] : files) {
      scenario::write_file(at + "/" + name, bytes);
      args.push_back(name);
    }
    auto r = scenario::run(kFlib, args, {.cwd = at});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  scenario::Result drvset(const std::vector<std::string>& args, const std::string& keys) const {
    return scenario::run_drvset(
        args,
        {.keys = keys, .no_keys_file = keys.empty(), .env = {{"TMP", path("tmp")}}, .cwd = dir_});
  }

  // The installed library's control document and the bytes of its other items.
  std::map<std::string, std::string> installed(const std::string& rel = "dest/LIB.ZRL") const {
    const std::string out = path("extracted");
    std::filesystem::remove_all(out);
    auto r = scenario::run(kFlib, {"extract", path(rel), out});
    EXPECT_EQ(r.status, 0) << r.err;
    return scenario::dir_files(out);
  }

 private:
  std::string dir_;
};

// The records of a control document after the default one: name and driver fields.
std::vector<std::pair<std::string, std::string>> records(const std::string& doc) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t at = 38; at + 38 <= doc.size(); at += 38) {
    std::string name = doc.substr(at, 20), driver = doc.substr(at + 20, 12);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!driver.empty() && driver.back() == ' ') driver.pop_back();
    out.emplace_back(name, driver);
  }
  return out;
}

// 100 vendors of 40 printers each, "Model 000-00" to "Model 099-39" under "Vendor 000" to
// "Vendor 099", the forty of a vendor with forty different driver files: every record's 20
// characters ("Vendor 000 Model 000") fit the forty printers of its vendor. All of them installed,
// then an update with one new printer, in the install-all form.
TEST(ScenarioMerge, AnUpdateKeepsEveryPrinterOfNamesThatFitForty) {
  Libraries libs;
  constexpr int kVendors = 100, kPerVendor = 40, kFiles = 2000;
  std::string ctl;
  std::multiset<std::pair<std::string, std::string>> printers;
  std::map<std::string, std::string> files;
  for (int v = 0; v < kVendors; ++v) {
    char line[64];
    std::snprintf(line, sizeof line, ".VENDOR \"Vendor %03d\"\r\n.PRINTERS\r\n", v);
    ctl += line;
    for (int p = 0; p < kPerVendor; ++p) {
      // An index holds at most 2,621 items: the printers share their files two by two.
      const int n = (v * kPerVendor + p) % kFiles;
      char file[16];
      std::snprintf(file, sizeof file, "D%04d.GPD", n);
      std::snprintf(line, sizeof line, "\"Model %03d-%02d\" \"%s\"\r\n", v, p, file);
      ctl += line;
      files[file] = gpd(file);
      std::snprintf(line, sizeof line, "Vendor %03d Model %03d", v, v);
      printers.emplace(line, file);
    }
  }
  ctl += ".ENDLIST\r\n";
  scenario::write_file(libs.path("src/MAIN.CTL"), ctl);
  libs.pack("src/MAIN.SLB", files);
  auto first = libs.drvset({"MAIN.CTL", "-MAIN", "LIB.ZRL", "src/", "dest/"}, "");
  ASSERT_EQ(first.status, 32) << first.err;
  const auto before = libs.installed();
  ASSERT_EQ(before.size(), files.size() + 1);

  libs.pack("src/UPD.SLB", {{"UPD.CTL",
                             ".UPDATE\r\n.VENDOR \"Vendor 000\"\r\n.PRINTERS\r\n"
                             "\"Model 000-40\" \"NEW.GPD\"\r\n.ENDLIST\r\n"},
                            {"NEW.GPD", gpd("NEW.GPD")}});
  auto update =
      libs.drvset({"MAIN.CTL", "-MAIN", "LIB.ZRL", "src/", "dest/", "NULL", "UPD", "UPD"}, "");
  ASSERT_EQ(update.status, 32) << update.err;
  EXPECT_EQ(update.err.find("NOT FOUND"), std::string::npos) << update.err;
  const auto after = libs.installed();
  EXPECT_EQ(after.size(), files.size() + 2);
  for (const auto& [name, bytes] : files) {
    ASSERT_EQ(after.count(name), 1u) << name;
    EXPECT_TRUE(after.at(name) == bytes) << name;
  }
  EXPECT_EQ(after.count("NEW.GPD"), 1u);
  // Every printer once, with its own driver file.
  const auto recs = records(after.at("!!ZRLPRT.DAT"));
  printers.emplace("Vendor 000 Model 000", "NEW.GPD");
  const std::multiset<std::pair<std::string, std::string>> written(recs.begin(), recs.end());
  EXPECT_TRUE(written == printers);
  EXPECT_TRUE(scenario::library_checks(libs.path("dest/LIB.ZRL")));
}

// Acme's "Laser 1000 Series" (A.GPD) and "Laser 1000 Series X" (B.GPD) share the record's
// 20 characters, "Acme Laser 1000 Seri"; only the second is installed. An update of another
// printer keeps the installed one, whether or not its twin's driver file is to be had.
TEST(ScenarioMerge, AnUpdateKeepsTheInstalledTwinNotTheFirst) {
  for (bool twin_file_in_update : {false, true}) {
    SCOPED_TRACE(twin_file_in_update ? "A.GPD in the update library" : "A.GPD nowhere");
    Libraries libs;
    scenario::write_file(libs.path("src/MAIN.CTL"),
                         ".VENDOR \"Acme\"\r\n.PRINTERS\r\n"
                         "\"Laser 1000 Series\" \"A.GPD\"\r\n"
                         "\"Laser 1000 Series X\" \"B.GPD\"\r\n.ENDLIST\r\n");
    libs.pack("dest/LIB.ZRL",
              {{"!!ZRLPRT.DAT", record("Printer not listed", "P000000.GPD", 0) +
                                    record("Acme Laser 1000 Series X", "B.GPD", 2) + "\x1a"},
               {"B.GPD", gpd("B.GPD")}});
    std::map<std::string, std::string> update = {{"UPD.CTL",
                                                  ".UPDATE\r\n.VENDOR \"Acme\"\r\n.PRINTERS\r\n"
                                                  "\"Jet 5\" \"JET5.GPD\"\r\n.ENDLIST\r\n"},
                                                 {"JET5.GPD", gpd("JET5.GPD")}};
    if (twin_file_in_update) update["A.GPD"] = gpd("A.GPD");
    libs.pack("src/UPD.SLB", update);
    auto r =
        libs.drvset({"MAIN.CTL", "-MAIN", "LIB.ZRL", "src/", "dest/", "NULL", "UPD", "UPD"}, "");
    ASSERT_EQ(r.status, 32) << r.err;
    EXPECT_EQ(r.err.find("NOT IN SOURCE LIBRARY"), std::string::npos) << r.err;
    const auto after = libs.installed();
    EXPECT_EQ(records(after.at("!!ZRLPRT.DAT")),
              (std::vector<std::pair<std::string, std::string>>{{"Acme Laser 1000 Seri", "B.GPD"},
                                                                {"Acme Jet 5", "JET5.GPD"}}));
    EXPECT_EQ(after.count("A.GPD"), 0u);
    EXPECT_TRUE(after.at("B.GPD") == gpd("B.GPD"));
  }
}

constexpr int kPrinterColumn = 41;  // window 3's left inner column

constexpr int kPrinterWidth = 38;

// Window 3's text on a row, trailing blanks removed.
std::string printer_line(const scenario::Screen& s, int row) {
  std::string line;
  for (int col = kPrinterColumn; col < kPrinterColumn + kPrinterWidth; ++col)
    line += static_cast<char>(s.at(row, col));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Both start-up choices over one installed library: twins found by their driver files, twins
// whose driver files the catalogue has changed found in catalogue order, and names that fit
// one printer found as before, whatever their driver file.
TEST(ScenarioMerge, BothChoicesFlagTheInstalledPrinters) {
  Libraries libs;
  // Acme's twins are installed with their own files; Brightline's were installed with
  // files the catalogue no longer names; Ostrander's names are unique.
  scenario::write_file(libs.path("src/MAIN.CTL"),
                       ".VENDOR \"Acme\"\r\n.PRINTERS\r\n"
                       "\"Laser 1000 Series\" \"A.GPD\"\r\n"
                       "\"Laser 1000 Series X\" \"B.GPD\"\r\n"
                       "\"Laser 1000 Series XL\" \"C.GPD\"\r\n"
                       ".VENDOR \"Brightline\"\r\n.PRINTERS\r\n"
                       "\"Inkjet 2000 Model 1\" \"BL1NEW.GPD\"\r\n"
                       "\"Inkjet 2000 Model 2\" \"BL2NEW.GPD\"\r\n"
                       "\"Inkjet 2000 Model 3\" \"BL3NEW.GPD\"\r\n"
                       ".VENDOR \"Ostrander\"\r\n.PRINTERS\r\n"
                       "\"Daisy 15\" \"OSD15.GPD\"\r\n\"Daisy 35\" \"OSD35.GPD\"\r\n.ENDLIST\r\n");
  std::map<std::string, std::string> source;
  for (const char* f : {"A.GPD", "B.GPD", "C.GPD", "BL1NEW.GPD", "BL2NEW.GPD", "BL3NEW.GPD",
                        "OSD15.GPD", "OSD35.GPD"})
    source[f] = gpd(f);
  libs.pack("src/MAIN.SLB", source);
  // Recorded out of catalogue order: the XL before the first twin.
  libs.pack("dest/LIB.ZRL",
            {{"!!ZRLPRT.DAT", record("Printer not listed", "P000000.GPD", 0) +
                                  record("Acme Laser 1000 Series XL", "C.GPD", 3) +
                                  record("Acme Laser 1000 Series", "A.GPD", 1) +
                                  record("Brightline Inkjet 2000 Model 1", "BL1.GPD", 4) +
                                  record("Brightline Inkjet 2000 Model 3", "BL3.GPD", 6) +
                                  record("Ostrander Daisy 35", "OLD35.GPD", 8) + "\x1a"},
             {"A.GPD", gpd("A.GPD")},
             {"C.GPD", gpd("C.GPD")}});
  struct Flag {
    const char* vendor;  // the vendor line, for the keys that reach its printers
    const char* printer;
    bool flagged;
  } flags[] = {
      {"Acme", "Laser 1000 Series", true},
      {"Acme", "Laser 1000 Series X", false},
      {"Acme", "Laser 1000 Series XL", true},
      {"Brightline", "Inkjet 2000 Model 1", true},
      {"Brightline", "Inkjet 2000 Model 2", true},
      {"Brightline", "Inkjet 2000 Model 3", false},
      {"Ostrander", "Daisy 15", false},
      {"Ostrander", "Daisy 35", true},
  };
  for (const char* choice : {"1", "2"}) {
    SCOPED_TRACE(std::string("choice ") + choice);
    // Into the pick lists; each vendor in turn shows its printers; Esc, Esc, and q when
    // something is marked.
    auto r = libs.drvset({"MAIN.CTL", "MAIN", "LIB.ZRL", "src/", "dest/"},
                         std::string(choice) + " 1 Down Down Esc Esc q");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.screens.size(), 5u);
    EXPECT_EQ(r.screens[0].find("NOT FOUND").first, -1);
    for (const Flag& f : flags) {
      SCOPED_TRACE(f.printer);
      const std::string vendor = f.vendor;
      const scenario::Screen& s = r.screens[vendor == "Acme" ? 2 : vendor == "Brightline" ? 3 : 4];
      // The printer's line in window 3: its name, the star when it is in the library, and
      // with choice 2 the mark on the name.
      int row = -1;
      std::string line;
      for (int at = 4; at <= 15 && row < 0; ++at) {
        line = printer_line(s, at);
        if (line == std::string(" - ") + f.printer || line == std::string(" - ") + f.printer + " *")
          row = at;
      }
      ASSERT_GE(row, 0) << s.text(4) << "\n" << s.text(5);
      EXPECT_EQ(line.back() == '*', f.flagged) << line;
      const bool marked = std::string(choice) == "2" && f.flagged;
      EXPECT_EQ(s.attr(row, kPrinterColumn + 3), marked ? 112 : 7);
    }
  }
}

}  // namespace
