// Files the run writes, which none of its inputs may be: a report log that is also the image, a
// script or a recording would be read back while it is being written. A reader asks once it has
// opened its file, so the answer is about the open file (its device and inode), whatever name
// reached it: a symbolic link, a hard link, another folder's path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

namespace firmlink::platform {

// While it lives, the file open on `descriptor` is one the run writes. Any thread may create or
// destroy one; readers on any thread ask IsRunOutput meanwhile.
class RunOutputFile {
 public:
  // onReadAsInput runs once, on the thread of the first reader that finds the file among its
  // inputs, before that reader is answered: the writer takes back what it wrote and writes no
  // more, so that the refused input is left as it was. It must not open inputs itself. A file
  // whose identity the system cannot tell is not registered.
  RunOutputFile(int descriptor, std::function<void()> onReadAsInput);
  ~RunOutputFile();
  RunOutputFile(const RunOutputFile&) = delete;
  RunOutputFile& operator=(const RunOutputFile&) = delete;

 private:
  std::uint64_t key_ = 0;  // 0: not registered
};

// Whether the file open on `file` is one a live RunOutputFile names: an input that must be
// refused. False when the system cannot tell which file it is.
bool IsRunOutput(std::FILE* file);

}  // namespace firmlink::platform
