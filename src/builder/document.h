// SPDX-License-Identifier: Apache-2.0
// The library control document "!!ZRLPRT.DAT": one fixed-width text line per installed
// printer, read back from an existing library to learn what it holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "library/check.h"  // kControlDocumentName, kControlRecordSize, kDefaultDriverFile

// A line: the printer's name (20 characters), its driver file (12), its number (4
// upper-case hexadecimal digits), CR LF.
constexpr int kControlNameWidth = 20;
constexpr int kControlFileWidth = 12;
constexpr uint8_t kControlEndMark = 0x1A;

struct ControlDocument {
  std::unique_ptr<char[]> buffer;  // rebuilt by each build
  size_t capacity = 0;
  int size = 0;  // bytes of the document, the end mark included
};

extern ControlDocument control_document;

// Formats one line into out (room for kControlRecordSize + 1 bytes); names longer than
// their fields are cut, shorter ones padded with blanks.
void control_record(char* line, const char* printer_name, const char* driver_file, uint16_t number);

// Builds the document from the marked printers of marked vendors, in catalogue order,
// sized by the file list's reference total. Shows the driver count in the current window.
void build_control_document();

// Releases the buffer (tests).
void control_document_free();
