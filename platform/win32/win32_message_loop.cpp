#include "platform/win32/win32_message_loop.h"

#include <algorithm>
#include <utility>

namespace firmlink::platform {
namespace {

constexpr UINT kPostedMessage = WM_APP + 1;
constexpr char kReceiverClass[] = "FirmlinkMessageReceiver";

void RegisterReceiverClass(WNDPROC procedure) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kReceiverClass;
  // a second loop in the same process finds the class registered already, which is fine
  RegisterClassExA(&windowClass);
}

// A key-down of Enter (either key) for the dialog window or one of its controls.
bool IsEnterFor(HWND dialog, const MSG& message) {
  return message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
         (message.hwnd == dialog || IsChild(dialog, message.hwnd));
}

}  // namespace

Win32MessageLoop::Win32MessageLoop() {
  RegisterReceiverClass(&Win32MessageLoop::ReceiverProc);
  receiver_ = CreateWindowExA(0, kReceiverClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), this);
  woken_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

Win32MessageLoop::~Win32MessageLoop() {
  if (woken_ != nullptr) CloseHandle(woken_);
  if (receiver_ != nullptr) DestroyWindow(receiver_);
}

LRESULT CALLBACK Win32MessageLoop::ReceiverProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == kPostedMessage) {
    // one message per notification, so that a modal run can end between two of them
    auto* loop = reinterpret_cast<Win32MessageLoop*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (loop != nullptr) {
      if (auto next = loop->TakePending()) loop->Run(*next);
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void Win32MessageLoop::SetDispatcher(Dispatcher dispatcher) {
  dispatcher_ = std::move(dispatcher);
  // what was posted before waits for it; the private messages that announced it may be gone
  if (!dispatcher_) return;
  std::size_t waiting = 0;
  {
    std::lock_guard lock(mutex_);
    waiting = queue_.size();
  }
  for (std::size_t n = 0; n < waiting; ++n) PostMessageA(receiver_, kPostedMessage, 0, 0);
}

void Win32MessageLoop::Post(const Message& message) {
  Enqueue({message, {}});
}

void Win32MessageLoop::PostTask(Task task) {
  Enqueue({{}, std::move(task)});
}

void Win32MessageLoop::PostTaskWhenModal(Task task) {
  if (modal_) {
    PostTask(std::move(task));
  } else {
    whenModal_.push_back(std::move(task));
  }
}

void Win32MessageLoop::Enqueue(Entry entry) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(entry));
  }
  // one private message per queued entry; should the thread's queue be full, the entry still
  // runs at the next pump
  PostMessageA(receiver_, kPostedMessage, 0, 0);
}

std::optional<Win32MessageLoop::Entry> Win32MessageLoop::TakePending() {
  std::lock_guard lock(mutex_);
  // a message waits for its dispatcher; a task runs without one
  if (queue_.empty() || (!queue_.front().task && !dispatcher_)) return std::nullopt;
  Entry entry = std::move(queue_.front());
  queue_.pop_front();
  return entry;
}

void Win32MessageLoop::Run(const Entry& entry) const {
  if (entry.task) {
    entry.task();
  } else {
    Dispatch(entry.message);
  }
}

void Win32MessageLoop::DispatchQueued() {
  while (auto entry = TakePending()) Run(*entry);
}

void Win32MessageLoop::Dispatch(const Message& message) const {
  if (dispatcher_) dispatcher_(message);
}

void Win32MessageLoop::Deliver(MSG& message) const {
  if (dialog_ != nullptr) {
    // taken before the keyboard handling, which would give a multi-line edit's Enter to the edit
    if (enter_ && IsEnterFor(dialog_, message)) return enter_();
    if (IsDialogMessageA(dialog_, &message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

void Win32MessageLoop::PumpPending() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) continue;
    Deliver(message);
  }
  DispatchQueued();
}

std::chrono::steady_clock::time_point Win32MessageLoop::SleepUntil(
    std::chrono::steady_clock::time_point deadline) {
  using std::chrono::milliseconds;
  const auto left = deadline - std::chrono::steady_clock::now();
  // rounded up: a wait that returned before the deadline would come straight back to sleep
  const auto whole = std::chrono::ceil<milliseconds>(std::max(left, decltype(left)::zero()));
  const auto timeout = static_cast<DWORD>(std::min<milliseconds::rep>(whole.count(), INFINITE - 1));
  // a message posted before the sleep is input that was there already: MWMO_INPUTAVAILABLE sees
  // it even after a PeekMessageA has looked at the queue
  MsgWaitForMultipleObjectsEx(1, &woken_, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  return std::chrono::steady_clock::now();
}

void Win32MessageLoop::Wake() {
  SetEvent(woken_);
}

int Win32MessageLoop::RunModal() {
  endResult_.reset();
  modal_ = true;
  if (started_) started_();
  for (Task& task : std::exchange(whenModal_, {})) PostTask(std::move(task));
  MSG message;
  while (!endResult_) {
    // only EndModal ends the run: a quit message does not
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) continue;
    Deliver(message);
  }
  modal_ = false;
  return *endResult_;
}

void Win32MessageLoop::EndModal(int result) {
  // the loop ends once the handler on its stack, which called this, has returned
  endResult_ = result;
  if (ended_) ended_();
}

void Win32MessageLoop::SetModalListeners(std::function<void()> started,
                                         std::function<void()> ended) {
  started_ = std::move(started);
  ended_ = std::move(ended);
}

}  // namespace firmlink::platform
