// StartLinkThreads: create-once and the warnings for threads that cannot be made.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "link/transport.h"

namespace firmlink {
namespace {

// Counts its calls; the calls numbered in `errors` (1 = first) throw with that error number.
// Threads it does make run an empty body, so no worker touches the link.
struct ScriptedStarter {
  std::vector<std::pair<int, int>> errors;  // call number, error number
  int calls = 0;

  std::jthread operator()(const std::function<void(std::stop_token)>&) {
    ++calls;
    for (const auto& [call, error] : errors) {
      if (call == calls) throw std::system_error(error, std::generic_category());
    }
    return std::jthread([](std::stop_token) {});
  }
};

TEST(StartLinkThreads, WarnsOfEachThreadThatCannotBeMadeAndGoesOn) {
  struct Case {
    std::vector<std::pair<int, int>> errors;
    std::vector<std::string> warnings;
    bool readerRuns;
    bool writerRuns;
  };
  const Case cases[] = {
      {{{1, 1455}}, {"Error occured when creating Read thread (1455)\n"}, false, true},
      {{{2, 11}}, {"Error occured when creating Write thread (11)\n"}, true, false},
      {{{1, 12}, {2, 8}},
       {"Error occured when creating Read thread (12)\n",
        "Error occured when creating Write thread (8)\n"},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warnings.front());
    auto link = std::make_unique<LinkState>();
    ScriptedStarter starter{c.errors};
    std::vector<std::string> warnings;
    StartLinkThreads(
        *link, [&](const std::string& text) { warnings.push_back(text); }, std::ref(starter));

    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(starter.calls, 2);
    EXPECT_EQ(link->ReaderThread.joinable(), c.readerRuns);
    EXPECT_EQ(link->WriterThread.joinable(), c.writerRuns);
  }
}

TEST(StartLinkThreads, CreatesEachThreadOnce) {
  auto link = std::make_unique<LinkState>();
  ScriptedStarter starter;
  const auto noWarning = [](const std::string& text) { ADD_FAILURE() << text; };
  StartLinkThreads(*link, noWarning, std::ref(starter));
  const std::thread::id reader = link->ReaderThread.get_id();
  const std::thread::id writer = link->WriterThread.get_id();

  StartLinkThreads(*link, noWarning, std::ref(starter));
  EXPECT_EQ(starter.calls, 2);
  EXPECT_EQ(link->ReaderThread.get_id(), reader);
  EXPECT_EQ(link->WriterThread.get_id(), writer);
}

// The workers must end whenever the link goes, however their wake-up and the stop request
// interleave: one unlucky interleaving once left a worker, and the window thread joining it,
// waiting for ever. Many rounds give the interleavings their chance.
TEST(StartLinkThreads, TheWorkersEndWithTheLinkEveryTime) {
  for (int round = 0; round < 500; ++round) {
    auto link = std::make_unique<LinkState>();
    StartLinkThreads(*link, [](const std::string& text) { ADD_FAILURE() << text; });
    // the workers are woken just before the stop, as the last scan of a dialog wakes them
    SetDeviceHandle(*link, nullptr);
    link.reset();
  }
}

}  // namespace
}  // namespace firmlink
