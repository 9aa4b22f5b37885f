// The contract of the message loops behind a real window (Qt, Win32), written once: they tell the
// window when a modal run begins (it shows) and ends (it hides).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message.h"

namespace firmlink::test {

// Loop: a MessageLoop with SetModalListeners(started, ended).
template <class Loop>
class ModalListenerContract : public ::testing::Test {};

TYPED_TEST_SUITE_P(ModalListenerContract);

TYPED_TEST_P(ModalListenerContract, ListenersRunAsTheRunBeginsAndFromEndModal) {
  TypeParam loop;
  std::vector<std::string> trace;
  loop.SetModalListeners(
      [&] {
        trace.emplace_back("started");
        loop.Post(platform::Message::Command(1));
      },
      [&] { trace.emplace_back("ended"); });
  loop.SetDispatcher([&](const platform::Message&) {
    trace.emplace_back("message");
    loop.EndModal(7);
    trace.emplace_back("handler returns");
  });

  EXPECT_EQ(loop.RunModal(), 7);
  EXPECT_EQ(trace, (std::vector<std::string>{"started", "message", "ended", "handler returns"}));
}

REGISTER_TYPED_TEST_SUITE_P(ModalListenerContract, ListenersRunAsTheRunBeginsAndFromEndModal);

}  // namespace firmlink::test
