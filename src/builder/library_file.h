// The destination library as a file. It is written under a temporary name in the
// destination directory, created exclusively (so no file or link already there is written
// through, and nothing there is removed to make room), and takes the destination's name in
// one step only when it is complete and on the disk; a library file that is not committed
// is removed, so no failure leaves a half-written library and the previous one stays until
// the new one replaces it.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// Name under which the library is written until it is complete (another when the
// destination itself is called so).
constexpr char kTempLibraryName[] = "ZRLNEW@.$$$";
constexpr char kTempLibraryNameAlt[] = "ZRLNEW#.$$$";

class LibraryFile {
 public:
  LibraryFile() = default;
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;
  ~LibraryFile() { discard(); }

  enum class Created {
    kYes,
    kNameTaken,  // something (a file, a directory, a link) is at the temporary name
    kNo,         // errno tells why
  };
  // Creates the temporary file for the library dstlib in dstpath. Its name is recorded in
  // run.tmp_library, for the exit routine.
  Created create(const char* dstpath, const char* dstlib);
  // The temporary name of the library dstlib in dstpath.
  static std::string temp_name(const char* dstpath, const char* dstlib);
  bool is_open() const { return f_ != nullptr; }

  // Writes the bytes; false once any write has failed.
  bool write(const void* bytes, size_t size);
  // Hands what is buffered to the host, so that a failure shows now; false on failure.
  bool flush();
  bool failed() const { return f_ == nullptr || std::ferror(f_) != 0; }
  // Flushes and has the host put the bytes on the disk; false on failure.
  bool sync();
  // Closes the file and renames it over the destination in one step; false on failure
  // (the file is then removed).
  bool commit(const char* destination);
  // Closes and removes the file, if there is one.
  void discard();

 private:
  FILE* f_ = nullptr;
  std::string temp_;
};
