// Lines for standard error from any thread (a report log that stopped, say), printed so that none
// lands inside a line a front end draws: while the terminal front end runs, its view ends an open
// progress line first. Before and after, they go to the stream as they are.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace firmlink::frontends {

class ErrorLines {
 public:
  // Prints one line whole, its end included.
  using Printer = std::function<void(const std::string& line)>;

  explicit ErrorLines(std::ostream& err) : err_(err) {}

  // Any thread.
  void Print(const std::string& line) {
    const std::lock_guard lock(mutex_);
    if (printer_) {
      printer_(line);
    } else {
      err_ << line << std::endl;
    }
  }

  // While it lives, lines go to printer; it must outlive every thread that prints through it.
  class Route {
   public:
    Route(ErrorLines& lines, Printer printer) : lines_(lines) { lines_.Set(std::move(printer)); }
    ~Route() { lines_.Set({}); }
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;

   private:
    ErrorLines& lines_;
  };

 private:
  void Set(Printer printer) {
    const std::lock_guard lock(mutex_);
    printer_ = std::move(printer);
  }

  std::mutex mutex_;
  std::ostream& err_;
  Printer printer_;
};

}  // namespace firmlink::frontends
