// The destination library as a file. It is written under a temporary name in the
// destination directory, created exclusively (so no file or link already there is written
// through, and nothing there is removed to make room), and takes the destination's name in
// one step only when it is complete and on the disk; a library file that is not committed
// is removed, so no failure leaves a half-written library and the previous one stays until
// the new one replaces it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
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
  // Writing in place: room for up to `want` of the next bytes in the staging buffer (*size
  // says how many fit: at least 1 when `want` is); filled(n) then takes the n bytes put
  // there, false once any write has failed. A copy reads straight into the room.
  uint8_t* room(size_t want, size_t* size);
  bool filled(size_t n);
  // Has the host set the room for a file of `bytes` bytes aside at once (nothing when it
  // cannot): cheaper than finding it page by page as the writes come.
  void reserve(uint64_t bytes);
  // Hands what is buffered to the host, so that a failure shows now; false on failure.
  bool flush();
  bool failed() const { return f_ == nullptr || std::ferror(f_) != 0 || stage_.failed; }
  // Flushes and has the host put the bytes on the disk; false on failure.
  bool sync();
  // Closes the file and renames it over the destination in one step; false on failure
  // (the file is then removed).
  bool commit(const char* destination);
  // Closes and removes the file, if there is one.
  void discard();

 private:
  // The bytes on their way to the file. The staging buffer stands for the stretch of the
  // file that starts at a multiple of its size, so that the host is handed whole aligned
  // blocks, each at the buffer's start, as a copy tool hands them; the host is asked to
  // start writing them out every few of those, so that the final sync waits for little.
  struct Staging {
    struct Free {
      void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Free> buffer;  // kept from the first write on
    uint64_t window = 0;                    // file offset of the buffer's first byte
    size_t begin = 0, end = 0;              // buffer[begin, end) is not handed on yet
    uint64_t writeback_from = 0;            // file offset not yet sent to the disk
    bool failed = false;
  };
  void hand_on();

  FILE* f_ = nullptr;
  std::string temp_;
  Staging stage_;
};
