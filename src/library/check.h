// SPDX-License-Identifier: Apache-2.0
// Validation of a whole library image: everything a reader of the library relies on.
// Pure: the library's logical byte stream in memory, one text line per problem found.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr char kControlDocumentName[] = "!!ZRLPRT.DAT";
constexpr int kControlRecordSize = 38;
constexpr char kDefaultDriverFile[] = "P000000.GPD";

struct CheckOptions {
  // A destination library must carry the control document; one that holds it is checked
  // either way.
  bool destination = false;
  // Sizes of the volume files when the library is spread over several (empty: one file).
  std::vector<uint64_t> volume_sizes;
};

// Problems found, in the order met; empty when the library is sound. What is worth knowing
// but sound (a GPD file too short to name width tables, which the installer installs
// without any) goes to *notes when it is given.
std::vector<std::string> library_check(const uint8_t* data, size_t size,
                                       const CheckOptions& options,
                                       std::vector<std::string>* notes = nullptr);
