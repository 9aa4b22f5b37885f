#include "frontends/terminal/typed_commands.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "frontends/common/exit_status.h"
#include "platform/text_encoding.h"
#include "ui/control_table.h"

namespace firmlink::frontends {
namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
}

// Why path cannot be chosen as an image, or empty when it names a regular file.
std::string WhyNotAFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::strerror(errno);
  if (S_ISDIR(status.st_mode)) return "is a folder, not a file";
  if (!S_ISREG(status.st_mode)) return "is not a regular file";
  return {};
}

// Why a line is refused for the bytes it holds, or nullptr. A path ends at a NUL byte on its way
// to the system, so the file chosen would not be the one typed; other control bytes are keys the
// terminal passed on, such as an arrow's ESC, and no command or path means them.
const char* ControlBytes(std::string_view line) {
  if (line.find('\0') != std::string_view::npos) return "a NUL byte in the line";
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) return "a control byte in the line";
  }
  return nullptr;
}

}  // namespace

TypedCommands::TypedCommands(DialogDriver& driver, int inputFd, Print print, std::ostream& err)
    : driver_(driver), inputFd_(inputFd), print_(std::move(print)), err_(err) {
  if (::pipe(wake_) != 0) failure_ = SetupFailure{"pipe", errno};
}

TypedCommands::~TypedCommands() {
  if (failure_) return;
  ::close(wake_[0]);
  ::close(wake_[1]);
}

int TypedCommands::Run() {
  if (failure_) {
    err_ << "firmlink: cannot read typed lines: " << Text(*failure_) << std::endl;
    driver_.Now(PressCloseBox);
    return kExitOsError;
  }
  std::jthread prompter([this] { PromptWhenIdle(); });
  std::string pending;
  bool reading = true;
  while (reading) {
    pollfd fds[] = {{inputFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;  // the dialog has ended
    char buffer[512];
    const ssize_t got = ::read(inputFd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // the end of input leaves nobody to type quit
      Execute("quit");
      break;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; reading && (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      reading = Execute(line);
    }
  }
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  asked_.notify_all();
  return 0;
}

bool TypedCommands::Execute(std::string_view line) {
  line = Trim(line);
  const std::size_t wordEnd = std::min(line.find_first_of(kBlanks), line.size());
  const std::string_view verb = line.substr(0, wordEnd);
  const std::string_view rest = Trim(line.substr(wordEnd));
  bool readOn = true;
  if (const char* refused = ControlBytes(line)) {
    err_ << "firmlink: '" << platform::PrintableText(line) << "': " << refused << std::endl;
  } else if ((verb == "upgrade" || verb == "u") && rest.empty()) {
    driver_.Now([this](ui::CFirmlinkDlg& dialog) { Click(dialog, ui::IDC_UPGRADE, "Upgrade"); });
  } else if ((verb == "cancel" || verb == "c") && rest.empty()) {
    driver_.Now(
        [this](ui::CFirmlinkDlg& dialog) { Click(dialog, ui::IDC_CANCEL_UPGRADE, "Cancel"); });
  } else if ((verb == "quit" || verb == "q") && rest.empty()) {
    driver_.Now(PressCloseBox);
    readOn = false;
  } else if ((verb == "browse" || verb == "b") && !rest.empty()) {
    // the file dialog answers with a full path
    std::error_code error;
    const std::string path = std::filesystem::absolute(rest, error).string();
    if (error) {
      err_ << "firmlink: " << platform::PrintableText(rest) << ": " << error.message() << std::endl;
    } else if (const std::string why = WhyNotAFile(path); !why.empty()) {
      // refused before Browse is clicked: a file dialog cannot answer with it, and the image
      // already chosen stays
      err_ << "firmlink: " << platform::PrintableText(std::string(rest)) << ": " << why
           << std::endl;
    } else {
      driver_.Now([this, path](ui::CFirmlinkDlg& dialog) {
        const platform::Control* browse = dialog.Controls().Item(ui::IDC_BROWSE);
        if (browse != nullptr && browse->Enabled()) driver_.Window().QueueFileDialogAnswer(path);
        Click(dialog, ui::IDC_BROWSE, "Browse File");
        // a click refused inside a running handler opened no file dialog: its answer, left
        // queued, would answer a later one
        driver_.Window().DropFileDialogAnswers();
      });
    }
  } else if (!line.empty()) {
    err_ << "firmlink: '" << platform::PrintableText(line)
         << "' is not upgrade, browse PATH, cancel or quit" << std::endl;
  }
  {
    const std::lock_guard lock(mutex_);
    ++lines_;
  }
  asked_.notify_all();
  return readOn;
}

void TypedCommands::Stop() {
  if (failure_) return;
  const char ended = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_[1], &ended, 1);
}

void TypedCommands::Click(ui::CFirmlinkDlg& dialog, int id, std::string_view name) {
  const platform::Control* button = dialog.Controls().Item(id);
  if (button == nullptr || !button->Enabled()) {
    print_(std::string(name) + " is not enabled now");
    return;
  }
  dialog.Route(platform::Message::Command(id));
}

void TypedCommands::PromptWhenIdle() {
  std::unique_lock lock(mutex_);
  // the first prompt comes once start-up is done
  bool due = true;
  while (true) {
    asked_.wait(lock, [this, due] { return stopping_ || due || lines_ != prompted_; });
    if (stopping_) return;
    const std::uint64_t answered = lines_;
    lock.unlock();
    const bool open = driver_.Settle();
    lock.lock();
    if (!open) break;
    // a line typed meanwhile asks again; one prompt answers all lines before it
    if (!stopping_ && lines_ == answered) print_(std::string(kTypedCommandsPrompt));
    prompted_ = answered;
    due = false;
  }
  lock.unlock();
  // the reading end wakes once the dialog has ended
  Stop();
}

}  // namespace firmlink::frontends
